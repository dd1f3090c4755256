#pragma once
// DeviceObject: the main program's one record of everything known about the
// attached meter, and the mailbox between the GUI and the QEL connection
// thread.
//
// The layout is a file format: a backup file holds this record byte for byte,
// so offsets, reserved words and padding are fixed (652,384 bytes, every
// integer 32-bit signed little-endian, texts 8-bit Windows-1252 (the Windows
// build's ANSI code page), zero-terminated inside their field). It holds no
// pointers and is copied whole with a byte copy (CopyDeviceObject). At 637 KiB
// it belongs on the heap, never on a thread's stack.
//
// Threads: the record has no lock. The exchange words below (state, dataValid,
// busy and the firmware progress) are handed between threads with atomic
// loads and stores on the record's own storage (std::atomic_ref), so the
// layout stays plain: the writer stores a result's fields first and
// publishes `state` last with release ordering; the reader loads `state`
// first with acquire ordering and copies the record only after it has seen 8
// (with the device-poll thread paused).
//
// Field names. The code uses the names below. Other documents of the program
// name some of these fields differently; where one of them is met, it means
// the field on the right:
//
//   meter link and meter screens        | this record
//   ------------------------------------+---------------------------------
//   stateWord                           | state
//   tagsNotSetUp                        | notesNeedDefaults
//   clockHour, clockMinute, clockMonth, | hour, minute, month, day, year
//     clockDay, clockYear               |
//   clockSeconds                        | clockFlag (the top record's +28)
//   serialNumber                        | serial
//   patientName1 / 2 / 3, patientId     | ptname1 / ptname2 / ptname3, ptid
//   meterLanguage, clockType            | lang, clktyp
//   tagOrderCount, tagOrder             | noteOrderCount, noteOrder
//   tagNames                            | noteTexts
//   maxTagIndex                         | highestNoteSlot
//   noteCount, noteOrder (at +17260)    | addedNoteCount, addedNoteSlots
//   tagTableNumber, tagLanguage         | noteTable, noteLanguage
//   reminderStringCount                 | reminderTextCount
//   reminderStringLanguage              | reminderTextLanguage
//   reminderStrings                     | reminderTexts
//   reminderStringIndex                 | reminderTextIndex
//   weeklyTrendOn / Low / High          | targetOn / targetLow / targetHigh
//   weeklyTrendMonth ... Second         | targetSetTime[0..5]
//   carbRatioMode, carbRatios           | carbRatioPerPeriod, carbRatio
//   servingsRatioMode, servingsRatios   | servingsRatioPerPeriod, servingsRatio
//   mealCalculatorIds / Values          | mealNumbers / mealSettings
//   insulinDoseIncrement                | doseIncrement
//   insulinCalculatorLock / On          | insulinLock1 / insulinLock2
//   bgDropMode, bgDrops                 | bgDropPerPeriod, bgDrop
//   bgTargetMode, bgTargets             | bgTargetPerPeriod, bgTarget
//   bgTargetRangeMode                   | bgTargetRangePerPeriod
//   resultSeries                        | resultColumns
//   activeInsulinCalculator             | insulinCalcActive
//   servingsDefinition                  | servingsDefault
//   iobStatus, insulinDuration          | iobStatus1, iobStatus2
//   softwareVersionExtra                | firmwareBuild
//   setupComplete                       | setupDone
//   languageIds, languageValues         | languageCodes, languageFlags
//   tagsEnabled                         | notesEnabled
//   tagTableTexts                       | noteTableTexts
//   reports: glucoseUnit                | glucoseUnit
//   reports: carbUnit, carbohydrate     | foodUnits
//     unit, carbohydrate-decimals       |
//   reports: insulinFeature,            | insulinLock2
//     calculator switch                 |
//   reports: insulinMode, calculator    | insulinCalcActive
//     mode                              |
//   reports: doseAdviceOn               | insulinLock2 (given without offset;
//                                       |   read as the calculator switch)
//   reports: ratioWhole(ByBand),        | carbRatio[0] ([1..4]),
//     ratioPerBandWhole, gram ratio     |   carbRatioPerPeriod
//   reports: ratioHalf(ByBand),         | servingsRatio[0] ([1..4]),
//     ratioPerBandHalf, portion ratio   |   servingsRatioPerPeriod
//   reports: targetRangeMode,           | correctionType
//     target kind                       |
//   reports: target(ByBand),            | bgTarget[0] ([1..4]),
//     targetPerBand                     |   bgTargetPerPeriod
//   reports: rangeLow/rangeHigh(ByBand),| bgTargetRangeLow/High[0] ([1..4]),
//     rangePerBand                      |   bgTargetRangePerPeriod
//   reports: correctionFactor(ByBand),  | bgDrop[0] ([1..4]),
//     correctionFactorPerBand           |   bgDropPerPeriod
//   reports: amounts 1 to 3             | mealSettings[0..2]
//   reports: mode-1 correction switch   | correctionSetup
//   reports: portion size               | servingsDefault
//   reports: active time                | iobStatus2
//   reports: calculator option          | iobStatus1
//   reports: meter target switch /      | targetOn / targetLow / targetHigh
//     low / high, the meter's targets   |
//   reports: result series k            | resultColumns[k]
//   reports: note texts (1024 tables)   | noteTableTexts

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

// The mark of a missing value in the result columns (and, as a float, in
// report data). Unit conversions pass it unchanged where they say so.
inline constexpr int32_t kMissingValue = -19237292;

inline constexpr size_t kDeviceObjectSize = 652384;
inline constexpr int kMaxChangeCodes = 128;
inline constexpr int kResultCapacity = 1014;      // entries per result column
inline constexpr int kResultColumnCount = 50;
inline constexpr int kReservedColumnCount = 48;
inline constexpr int kNoteTextSize = 21;          // 20 characters and a zero
inline constexpr int kNoteSlotCount = 22;
inline constexpr int kNoteOrderCapacity = 11;
inline constexpr int kReminderCapacity = 12;
inline constexpr int kLanguageCapacity = 9;
inline constexpr int kNoteTableCount = 1024;      // table number n uses row n - 1
inline constexpr int kNoteTableTexts = 11;
inline constexpr int kCustomPictureCapacity = 14336;
inline constexpr int kPeriodValues = 5;           // entry 0 whole day, 1..4 periods

// Values of the exchange word `state`.
inline constexpr int32_t kStateReading = 4;
inline constexpr int32_t kStateResultReady = 8;
inline constexpr int32_t kStateHandled = 2;

// Values of `firmwareState`.
inline constexpr int32_t kFirmwareNone = 0;
inline constexpr int32_t kFirmwareRequested = 1;
inline constexpr int32_t kFirmwareRunning = 2;
inline constexpr int32_t kFirmwareDone = 3;
inline constexpr int32_t kFirmwareFailed = 4;

// Columns of `resultColumns`; entry i of every column belongs to result i.
// Column 0 decides which of the later columns a result uses.
enum ResultColumn : int {
  kColKind = 0,           // 0 glucose test, 1 insulin, 2 manual entry, 3..6 others
  kColRecordNumber = 1,
  kColMonth = 2,
  kColDay = 3,
  kColYear = 4,           // two digits
  kColHour = 5,
  kColMinute = 6,
  kColByte18 = 7,         // kinds 0, 1, 2
  kColTestFirst = 8,      // kind 0: bytes 19..23 in columns 8..12
  kColGlucose = 13,       // kind 0 with byte 19 = 0: the glucose value, mg/dL
  kColOtherTest = 14,     // kind 0 with byte 19 != 0 (a stored 0 is kMissingValue)
  kColNoteBits = 15,
  kColNoteTable = 16,
  kColInsulinFirst = 17,  // kind 1: columns 17..24
  kColManualType = 25,    // kind 2
  kColManualType1 = 26,
  kColManualOther = 27,
  kColKind3First = 28,    // kind 3: 28..33
  kColKind4First = 34,    // kind 4: 34..40
  kColKind5First = 41,    // kind 5: 41..44
  kColKind6First = 45,    // kind 6: 45..49
};

struct DeviceObject {
  // Exchange header.
  int32_t state;              // 4 reading, 8 result ready, 2 handled
  int32_t reserved4;
  int32_t dataValid;
  int32_t firmwareState;      // 0 none, 1 requested, 2 running, 3 done, 4 failed
  char firmwarePath[1024];
  int32_t firmwarePercent;
  int32_t firmwareResult;
  int32_t reserved1048;
  int32_t busy;
  int32_t notesNeedDefaults;
  int32_t changeCount;        // 0..128
  int32_t changeCodes[kMaxChangeCodes];
  int32_t changeResults[kMaxChangeCodes];  // 0 not failed, -1 failed

  // Meter clock (from the meter's top record).
  int32_t hour;
  int32_t minute;
  int32_t month;
  int32_t day;
  int32_t year;               // years since 2000
  int32_t clockFlag;

  // Identity, profile and home screen.
  char serial[14];
  char ptname1[59];
  char ptname2[59];
  char ptname3[9];
  char ptid[129];
  uint8_t padding2382[2];     // not set by the reset; readers ignore it
  int32_t lang;               // -1 unknown
  int32_t clktyp;
  int32_t theme;              // 0 means the custom picture
  int32_t customPictureSize;  // 0..14,336
  uint8_t customPicture[kCustomPictureCapacity];

  // Notes (the meter calls them tags).
  int32_t noteOrderCount;
  int32_t noteOrder[kNoteOrderCapacity];
  int32_t reserved16784;
  char noteTexts[kNoteSlotCount][kNoteTextSize];
  uint8_t padding17250[2];    // not set by the reset; readers ignore it
  int32_t highestNoteSlot;    // -1 when none
  int32_t addedNoteCount;
  int32_t addedNoteSlots[kNoteOrderCapacity];
  int32_t noteTable;
  int32_t noteLanguage;       // 15 means not set
  int32_t reserved17312;

  // Reminders.
  int32_t reminderTextCount;
  int32_t reminderTextLanguage[kReminderCapacity];
  char reminderTexts[kReminderCapacity][kNoteTextSize];
  int32_t reserved17620;
  int32_t reminderCount;
  int32_t reminderType[kReminderCapacity];
  int32_t reminderTextIndex[kReminderCapacity];
  int32_t reminderState[kReminderCapacity];
  int32_t reminderHour[kReminderCapacity];
  int32_t reminderMinute[kReminderCapacity];

  // Meter settings.
  int32_t noteSound;
  int32_t targetOn;
  int32_t targetLow;          // mg/dL
  int32_t targetHigh;         // mg/dL
  int32_t targetSetTime[6];   // month, day, four-digit year, hour, minute, second
  int32_t foodUnits;
  int32_t carbRatioPerPeriod;
  int32_t carbRatio[kPeriodValues];
  int32_t servingsRatioPerPeriod;
  int32_t servingsRatio[kPeriodValues];  // half units
  int32_t correctionSetup;
  int32_t mealNumbers[3];
  int32_t mealSettings[3];    // half units
  int32_t doseIncrement;
  int32_t insulinLock1;
  int32_t insulinLock2;       // 1: the insulin calculator settings are in use
  int32_t glucoseUnit;        // 0 mmol/L, any other value mg/dL
  int32_t correctionType;
  int32_t bgDropPerPeriod;
  int32_t bgDrop[kPeriodValues];
  int32_t bgTargetPerPeriod;
  int32_t bgTarget[kPeriodValues];
  int32_t bgTargetRangePerPeriod;
  int32_t bgTargetRangeLow[kPeriodValues];
  int32_t bgTargetRangeHigh[kPeriodValues];

  // Results.
  int32_t resultColumns[kResultColumnCount][kResultCapacity];

  // Meter information.
  int32_t resultCount;
  int32_t reserved220904[2];
  int32_t insulinLogOn;
  int32_t insulinLogLong;
  int32_t insulinCalcActive;  // 0 when insulinLock2 is 0
  int32_t servingsDefault;
  int32_t reminderOrderCount;
  int32_t reminderOrder[kReminderCapacity];
  int32_t iobStatus1;
  int32_t iobStatus2;         // 1 after the reset
  int32_t buttonSound;
  int32_t reserved220992;     // 1 after the reset
  char softwareVersion[32];
  int32_t firmwareBuild;
  int32_t hardwareVersion;
  int32_t setupDone;
  int32_t reserved221040;
  int32_t languageCount;      // 0..9
  int32_t languageCodes[kLanguageCapacity];
  int32_t languageFlags[kLanguageCapacity];
  int32_t insulinCalcSetup1;
  int32_t insulinCalcSetup2;
  int32_t notesEnabled;
  int32_t reserved221132[3];
  int32_t reservedColumns[kReservedColumnCount][kResultCapacity];
  int32_t reserved415832[2];
  char noteTableTexts[kNoteTableCount][kNoteTableTexts][kNoteTextSize];

  // Sets `state` 4 and every other field to its reset value
  // (ResetDeviceObject); the padding gaps are cleared too, so that a fresh
  // record's image is the same every time.
  DeviceObject() noexcept;

  // Exchange words. Stores of `state` release and loads acquire: a result's
  // fields are written before PublishState(8) and read after LoadState()
  // returned 8. The other words are atomic so that the poll thread and the
  // progress dialog may read them at any time.
  int32_t LoadState() const noexcept { return load(state, std::memory_order_acquire); }
  void PublishState(int32_t value) noexcept { store(state, value, std::memory_order_release); }
  int32_t LoadDataValid() const noexcept { return load(dataValid, std::memory_order_acquire); }
  void StoreDataValid(int32_t v) noexcept { store(dataValid, v, std::memory_order_release); }
  int32_t LoadBusy() const noexcept { return load(busy, std::memory_order_acquire); }
  void StoreBusy(int32_t v) noexcept { store(busy, v, std::memory_order_release); }
  int32_t LoadFirmwareState() const noexcept { return load(firmwareState, std::memory_order_acquire); }
  void StoreFirmwareState(int32_t v) noexcept { store(firmwareState, v, std::memory_order_release); }
  int32_t LoadFirmwarePercent() const noexcept { return load(firmwarePercent, std::memory_order_acquire); }
  void StoreFirmwarePercent(int32_t v) noexcept { store(firmwarePercent, v, std::memory_order_release); }
  int32_t LoadFirmwareResult() const noexcept { return load(firmwareResult, std::memory_order_acquire); }
  void StoreFirmwareResult(int32_t v) noexcept { store(firmwareResult, v, std::memory_order_release); }

 private:
  static int32_t load(const int32_t& field, std::memory_order order) noexcept {
    // The record is never a const object: the const is the reader's view.
    return std::atomic_ref<int32_t>(const_cast<int32_t&>(field)).load(order);
  }
  static void store(int32_t& field, int32_t value, std::memory_order order) noexcept {
    std::atomic_ref<int32_t>(field).store(value, order);
  }
};

static_assert(sizeof(DeviceObject) == kDeviceObjectSize, "DeviceObject is a file format");
static_assert(alignof(DeviceObject) == 4);
static_assert(std::atomic_ref<int32_t>::required_alignment <= alignof(DeviceObject));
static_assert(std::atomic_ref<int32_t>::is_always_lock_free);
static_assert(offsetof(DeviceObject, lang) == 2384);
static_assert(offsetof(DeviceObject, highestNoteSlot) == 17252);
static_assert(offsetof(DeviceObject, resultColumns) == 18100);
static_assert(offsetof(DeviceObject, resultCount) == 220900);
static_assert(offsetof(DeviceObject, noteTableTexts) == 415840);

// Brings every field to its reset value: `state` 4, `lang` -1,
// `highestNoteSlot` -1, `iobStatus2` 1, the reserved word at 220992 1, every
// other field 0; the two padding gaps are left as they are. The exchange
// words are stored atomically, `state` last (release).
void ResetDeviceObject(DeviceObject& record) noexcept;

// Why the bytes are not the meter's custom picture, "" when they are: a
// bitmap file of at most kCustomPictureCapacity bytes with a 40-byte
// information header, 4 bits a pixel (at most 16 palette entries, which
// with the headers take 118 bytes), not compressed, a positive width, rows
// going up or down, and all its rows within the bytes. Such a picture is at
// most 28,436 pixels, so it is cheap to show whatever its width and height.
std::string CustomPictureFault(const uint8_t* bytes, size_t size);

// Clears the record's custom picture (size 0, bytes 0) when it is there and
// is not the meter's (CustomPictureFault); why, or "" when it stays.
std::string RefuseForeignCustomPicture(DeviceObject& record);

// The whole-record copy, byte for byte; there is no partial copy. The
// exchange words are copied atomically, `state` last (release), so that a
// thread polling the target's exchange words may run meanwhile.
void CopyDeviceObject(DeviceObject& target, const DeviceObject& source) noexcept;
