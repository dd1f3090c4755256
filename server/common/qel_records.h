#pragma once
// Meter records and the record set of one meter (MeterCollection).
//
// Every record is a fixed-size block that begins with a 6-byte header (u16
// size, u16 type, u16 version 1). On the wire and in ".qel" files records are
// little-endian and unpadded; they are read and written here field by field
// at their fixed offsets, so the file and wire forms never depend on the
// compiler's struct layout or on the host's byte order.
//
// In memory every record type below is a plain struct whose members cover
// each byte of the record once (gaps are kept as reserved bytes and passed
// through unchanged). Their natural layout happens to equal the wire layout,
// which the static_asserts pin, so a record set is one block of back-to-back
// records as the rest of the system expects.
//
// Texts are 8-bit characters in fixed fields, NUL-terminated within the field
// when shorter. A field that has no terminator is still read only within the
// field: use recordText() to read one and setRecordText() to fill one.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "server/common/qel_protocol.h"  // kMeterTopRecord ... kMeterTagTableRecord

// ---------------------------------------------------------------------------
// Sizes and header

inline constexpr uint16_t kMeterRecordVersion = 1;
inline constexpr size_t kMeterRecordHeaderSize = 6;

inline constexpr uint16_t kMeterTopSize = 288;
inline constexpr uint16_t kMeterSecondSize = 14240;
inline constexpr uint16_t kMeterResultSize = 118;
inline constexpr uint16_t kMeterEventSize = 118;
inline constexpr uint16_t kMeterTagSize = 34;
inline constexpr uint16_t kMeterReminderSize = 38;
inline constexpr uint16_t kMeterTagTableSize = 254;

// Capacities of a full meter's record set.
inline constexpr uint32_t kFullResultCount = 1024;
inline constexpr uint32_t kFullEventCount = 1024;
inline constexpr uint32_t kFullTagCount = 11;
inline constexpr uint32_t kFullReminderCount = 12;
inline constexpr uint32_t kFullTagTableCount = 1024;

// Record size of a type 1 to 7; 0 for any other type.
uint16_t meterRecordSize(uint16_t type);
// "MeterTop" ... "MeterTagTable"; "unknown" for any other type.
const char* meterRecordName(uint16_t type);

struct MeterRecordHeader {
  uint16_t size;
  uint16_t type;
  uint16_t version;
};
static_assert(sizeof(MeterRecordHeader) == kMeterRecordHeaderSize);

// Date and time of the PC, as getLocalDateTime gives it, in an 8-byte field.
struct MeterPcDateTime {
  uint16_t year;  // four digits
  uint8_t month;
  uint8_t day;
  uint8_t hour;
  uint8_t minute;
  uint8_t second;
  uint8_t reserved;
};
static_assert(sizeof(MeterPcDateTime) == 8);

// ---------------------------------------------------------------------------
// Change marks

// MeterTop change map.
inline constexpr uint32_t kTopChangeDateTime = 0x1;
inline constexpr uint32_t kTopChangeClockType = 0x2;
inline constexpr uint32_t kTopChangeTagCount = 0x8;
inline constexpr uint32_t kTopChangeInsulinCalcOff = 0x20;

// MeterSecond change word.
inline constexpr uint32_t kSecondChangePatientName = 0x1;
inline constexpr uint32_t kSecondChangePatientId = 0x2;
inline constexpr uint32_t kSecondChangeLanguageSounds = 0x4;
inline constexpr uint32_t kSecondChangeTheme = 0x8;
inline constexpr uint32_t kSecondChangeInsulinLog = 0x10;
inline constexpr uint32_t kSecondChangeReminders = 0x20;  // with every MeterReminder
inline constexpr uint32_t kSecondChangeTags = 0x40;       // with every MeterTag
inline constexpr uint32_t kSecondChangeInsulinCalc = 0x80;
inline constexpr uint32_t kSecondChangeInsulinDose = 0x100;
inline constexpr uint32_t kSecondChangeWeeklyTrend = 0x200;
inline constexpr uint32_t kSecondChangeFirstStart = 0x400;
inline constexpr uint32_t kSecondChangeTagLanguageByServer = 0x800;

// MeterResult kinds.
inline constexpr uint8_t kResultKindTest = 0;
inline constexpr uint8_t kResultKindInsulin = 1;
inline constexpr uint8_t kResultKindManual = 2;

// ---------------------------------------------------------------------------
// Texts in fixed fields

// The text of a field: up to its first NUL, never beyond the field.
template <size_t N>
std::string_view recordText(const char (&field)[N]) {
  size_t n = 0;
  while (n < N && field[n] != '\0') ++n;
  return {field, n};
}

// Fills a field with at most N - 1 characters of text and NUL-pads it.
template <size_t N>
void setRecordText(char (&field)[N], std::string_view text) {
  size_t n = text.size() < N - 1 ? text.size() : N - 1;
  if (n) std::memcpy(field, text.data(), n);
  std::memset(field + n, 0, N - n);
}

// ---------------------------------------------------------------------------
// The seven record types. Comments give each field's byte offset. Make them
// with braces (MeterTop top {};): every field is then 0 and the header is the
// type's own.

// Type 1: identity, clock, counts and change map.
struct MeterTop {
  static constexpr uint16_t kType = kMeterTopRecord;
  static constexpr uint16_t kSize = kMeterTopSize;

  MeterRecordHeader header {kSize, kType, kMeterRecordVersion};  // 0
  char serial[14];              // 6   "$serlnum"
  uint8_t hour;                 // 20  meter clock
  uint8_t minute;               // 21
  uint8_t clockType;            // 22  "$clktyp"
  uint8_t reserved23;           // 23
  uint16_t year;                // 24  counted from 2000
  uint8_t month;                // 26
  uint8_t day;                  // 27
  uint8_t dateSource;           // 28  0 Quintara driver, 1 legacy driver
  uint8_t reserved29[3];        // 29
  uint32_t resultCount;         // 32  MeterResult records in the set
  uint32_t eventCount;          // 36  MeterEvent records
  uint16_t tagCount;            // 40  MeterTag records
  uint16_t reminderCount;       // 42  MeterReminder records
  char swVersion[32];           // 44  "$swver"
  uint16_t meterType;           // 76  "$metertype"
  uint8_t reserved78[2];        // 78
  uint32_t capabilities;        // 80
  uint32_t changeMap;           // 84  kTopChange...
  uint8_t family;               // 88  set by the legacy drivers
  uint8_t swVersionExtra;       // 89  number on the version answer's second line
  uint8_t reserved90[2];        // 90
  MeterPcDateTime pcDateTime;   // 92  PC date and time when the driver was made
  uint16_t tagTableCount;       // 100 MeterTagTable records
  uint8_t reserved102[186];     // 102
};

// Type 2: the meter's settings. Meter words name the command of each field.
struct MeterSecond {
  static constexpr uint16_t kType = kMeterSecondRecord;
  static constexpr uint16_t kSize = kMeterSecondSize;
  static constexpr size_t kCustomThemeCapacity = 13328;

  MeterRecordHeader header {kSize, kType, kMeterRecordVersion};  // 0
  char patientName1[59];              // 6     "$ptname"
  char patientName2[59];              // 65
  char patientName3[9];               // 124
  char patientId[129];                // 133   "$ptid"
  uint8_t languageCount;              // 262   "$alllang", at most 32 pairs
  uint8_t languageCodes[32];          // 263   first value of each pair
  uint8_t languageValues[32];         // 295   second value of each pair
  uint8_t language;                   // 327   "$lang"
  uint8_t theme;                      // 328   "$actthm", 0 = custom picture
  uint8_t reserved329;                // 329
  uint16_t customThemeSize;           // 330   bytes of the custom picture
  uint8_t customTheme[kCustomThemeCapacity];  // 332 "$custthm", a BMP file image
  uint8_t reserved13660[2];           // 13660
  uint16_t tagTableNumber;            // 13662 "$tagorder", "$taglang"
  uint8_t tagOrder[11];               // 13664 tag numbers
  uint8_t tagOrderCount;              // 13675
  uint8_t tagLanguage;                // 13676 "$taglang", 15 = the meter language
  uint8_t tagsEnabled;                // 13677 "$tagsenbl"
  uint8_t reserved13678[2];           // 13678
  uint8_t noteSound;                  // 13680 "$ntsound"
  uint8_t reminderOrderCount;         // 13681 "$rmdstrorder"
  uint8_t reminderOrder[12];          // 13682
  uint8_t reminderTextLanguage[12];   // 13694 "$rmndrstr"
  char reminderTexts[12][21];         // 13706
  // Weekly trend ("$wktrend"): the meter's answer and the write carry
  // on, low, high, i.e. the bytes at 13958, 13967, 13966, in that order.
  uint8_t weeklyTrendOn;              // 13958
  uint8_t weeklyTrendHour;            // 13959 time stamp of the last setting
  uint8_t weeklyTrendMinute;          // 13960
  uint8_t weeklyTrendSecond;          // 13961
  uint16_t weeklyTrendYear;           // 13962 four digits
  uint8_t weeklyTrendMonth;           // 13964
  uint8_t weeklyTrendDay;             // 13965
  uint8_t weeklyTrendHigh;            // 13966 target high
  uint8_t weeklyTrendLow;             // 13967 target low
  uint8_t foodUnits;                  // 13968 "$foodunits"
  uint8_t carbRatioSetting;           // 13969 "$carbratio"
  uint8_t carbRatios[5];              // 13970
  uint8_t servingsRatioSetting;       // 13975 "$svgsratio"
  uint8_t servingsRatios[5];          // 13976
  uint8_t servingsDefinition;         // 13981 "$svgsdef"
  uint8_t correctionSetup;            // 13982 "$corsetup"
  uint8_t mealCalculator[3];          // 13983 "$mlcalset"
  uint8_t insulinDoseIncrement;       // 13986 "$insdose"
  uint8_t insulinCalcLock;            // 13987 "$inslock", first value
  uint8_t insulinCalcOn;              // 13988 second value; 1: calculator settings go with it
  uint8_t insulinCalcSetup1;          // 13989 "$inscalsetup"
  uint8_t insulinCalcSetup2;          // 13990
  uint8_t activeInsulinCalc;          // 13991 "$actinscal"
  uint8_t iobStatus;                  // 13992 "$iobstatus"
  uint8_t insulinDuration;            // 13993
  uint8_t correctionTargetType;       // 13994 "$cttype"
  uint8_t glucoseUnits;               // 13995 "$gunits": 0 mmol/L, 1 mg/dL
  uint8_t reserved13996;              // 13996
  uint8_t bgDropSetting;              // 13997 "$bgdrop"
  uint8_t bgDrops[5];                 // 13998
  uint8_t bgTargetSetting;            // 14003 "$bgtrgt"
  uint8_t bgTargets[5];               // 14004
  uint8_t bgTargetRangeSetting;       // 14009 "$bgtgrng"
  uint8_t bgTargetRangeLow[5];        // 14010
  uint8_t bgTargetRangeHigh[5];       // 14015
  uint8_t firstStart;                 // 14020 "$frststrt"
  uint8_t buttonSound;                // 14021 "$btsound"
  uint8_t insulinLogOn;               // 14022 "$inslog"
  uint8_t insulinLogLong;             // 14023
  uint8_t reserved14024[8];           // 14024
  uint32_t changeWord;                // 14032 kSecondChange...
  uint32_t changeWord2;               // 14036 nonzero counts as a change
  uint8_t reserved14040[200];         // 14040

  // The custom picture's bytes: customThemeSize of them, never more than
  // the field holds.
  std::span<const uint8_t> customThemeBytes() const {
    size_t n = customThemeSize < kCustomThemeCapacity ? customThemeSize : kCustomThemeCapacity;
    return {customTheme, n};
  }
};

// Types 3 and 4: one stored reading. MeterEvent has the same layout.
template <uint16_t Type>
struct MeterReading {
  static constexpr uint16_t kType = Type;
  static constexpr uint16_t kSize = kMeterResultSize;
  static constexpr size_t kDataOffset = 19;

  MeterRecordHeader header {kSize, kType, kMeterRecordVersion};  // 0
  uint16_t recordNumber;  // 6   the meter's record number
  uint8_t kind;           // 8   kResultKind..., 3 to 6 further kinds
  uint8_t changeMark;     // 9   0 in every record a driver builds
  uint8_t hour;           // 10
  uint8_t minute;         // 11
  uint16_t year;          // 12  counted from 2000
  uint8_t month;          // 14
  uint8_t day;            // 15
  uint8_t reserved16[2];  // 16
  uint8_t common8;        // 18  the reading's eighth common value
  uint8_t data[99];       // 19  kind-specific data

  // A byte or little-endian u16 of the kind-specific data, by record offset
  // (19 to 117); 0 outside the data.
  uint8_t byteAt(size_t offset) const {
    if (offset == 18) return common8;
    return offset >= kDataOffset && offset < kSize ? data[offset - kDataOffset] : 0;
  }
  uint16_t u16At(size_t offset) const {
    if (offset < kDataOffset || offset + 2 > kSize) return 0;
    return static_cast<uint16_t>(data[offset - kDataOffset] | data[offset - kDataOffset + 1] << 8);
  }
  void setByteAt(size_t offset, uint8_t v) {
    if (offset == 18) common8 = v;
    else if (offset >= kDataOffset && offset < kSize) data[offset - kDataOffset] = v;
  }
  void setU16At(size_t offset, uint16_t v) {
    if (offset < kDataOffset || offset + 2 > kSize) return;
    data[offset - kDataOffset] = static_cast<uint8_t>(v);
    data[offset - kDataOffset + 1] = static_cast<uint8_t>(v >> 8);
  }

  // Kind 0 (test result) fields.
  uint8_t ketoneFlag() const { return byteAt(19); }   // nonzero: a ketone reading
  uint8_t mealMarker() const { return byteAt(22); }   // 1 before, 2 after a meal
  uint8_t controlFlag() const { return byteAt(23); }  // control-solution test
  uint16_t value() const { return u16At(24); }        // mg/dL, or the ketone value
  uint16_t tagMask() const { return u16At(26); }
  uint16_t tagTable() const { return u16At(28); }
};
using MeterResult = MeterReading<kMeterResultRecord>;
using MeterEvent = MeterReading<kMeterEventRecord>;

// Type 5: one tag of the smart tag table in use.
struct MeterTag {
  static constexpr uint16_t kType = kMeterTagRecord;
  static constexpr uint16_t kSize = kMeterTagSize;

  MeterRecordHeader header {kSize, kType, kMeterRecordVersion};  // 0
  uint16_t tagTable;     // 6
  uint8_t reserved8;     // 8
  uint8_t changeMark;    // 9  nonzero: write the tag to the meter
  uint16_t tagNumber;    // 10
  char text[21];         // 12
  uint8_t reserved33;    // 33
};

// Type 6: one reminder.
struct MeterReminder {
  static constexpr uint16_t kType = kMeterReminderRecord;
  static constexpr uint16_t kSize = kMeterReminderSize;

  MeterRecordHeader header {kSize, kType, kMeterRecordVersion};  // 0
  uint8_t order;          // 6
  uint8_t type;           // 7   0: no reminder in this place
  uint16_t textIndex;     // 8   reminder text 1 to 12
  uint8_t status;         // 10
  uint8_t hour;           // 11
  uint8_t minute;         // 12
  uint8_t language;       // 13  language of the reminder text
  uint8_t reserved14[2];  // 14
  uint8_t changeMark;     // 16
  char text[21];          // 17
};

// Type 7: one tag table of the meter.
struct MeterTagTable {
  static constexpr uint16_t kType = kMeterTagTableRecord;
  static constexpr uint16_t kSize = kMeterTagTableSize;

  MeterRecordHeader header {kSize, kType, kMeterRecordVersion};  // 0
  uint16_t tableNumber;   // 6
  uint16_t tagMask;       // 8   bit i for tag i + 1
  uint8_t tableValue;     // 10  the table's own value from the meter's answer
  uint8_t tagStates[11];  // 11  1: the tag text is written with the table
  char texts[11][21];     // 22  tag i + 1 at 22 + 21 * i
  uint8_t reserved253;    // 253
};

static_assert(sizeof(MeterTop) == 288 && alignof(MeterTop) <= 4);
static_assert(sizeof(MeterSecond) == 14240 && alignof(MeterSecond) <= 4);
static_assert(sizeof(MeterResult) == 118 && sizeof(MeterEvent) == 118);
static_assert(sizeof(MeterTag) == 34);
static_assert(sizeof(MeterReminder) == 38);
static_assert(sizeof(MeterTagTable) == 254);
static_assert(offsetof(MeterTop, tagTableCount) == 100 && offsetof(MeterTop, pcDateTime) == 92);
static_assert(offsetof(MeterSecond, customTheme) == 332 && offsetof(MeterSecond, changeWord) == 14032);
static_assert(offsetof(MeterSecond, weeklyTrendYear) == 13962 && offsetof(MeterSecond, firstStart) == 14020);
static_assert(offsetof(MeterResult, data) == 19 && offsetof(MeterTagTable, texts) == 22);
static_assert(offsetof(MeterReminder, text) == 17 && offsetof(MeterTag, text) == 12);

// ---------------------------------------------------------------------------
// Byte codec

// Decodes one record from its bytes (header first). Fails when fewer than 6
// bytes are given or the header's type is not the record's. A record shorter
// than its type is read as far as it goes and the rest is zero; bytes beyond
// the type's size are ignored. The decoded header is always the type's own
// (size, type, version 1).
bool decodeMeterRecord(std::span<const uint8_t> bytes, MeterTop* out);
bool decodeMeterRecord(std::span<const uint8_t> bytes, MeterSecond* out);
bool decodeMeterRecord(std::span<const uint8_t> bytes, MeterResult* out);
bool decodeMeterRecord(std::span<const uint8_t> bytes, MeterEvent* out);
bool decodeMeterRecord(std::span<const uint8_t> bytes, MeterTag* out);
bool decodeMeterRecord(std::span<const uint8_t> bytes, MeterReminder* out);
bool decodeMeterRecord(std::span<const uint8_t> bytes, MeterTagTable* out);

// Encodes a record into exactly R::kSize bytes, header (size, type, version
// 1) first. Fails, writing nothing, when out is shorter.
bool encodeMeterRecord(const MeterTop& r, std::span<uint8_t> out);
bool encodeMeterRecord(const MeterSecond& r, std::span<uint8_t> out);
bool encodeMeterRecord(const MeterResult& r, std::span<uint8_t> out);
bool encodeMeterRecord(const MeterEvent& r, std::span<uint8_t> out);
bool encodeMeterRecord(const MeterTag& r, std::span<uint8_t> out);
bool encodeMeterRecord(const MeterReminder& r, std::span<uint8_t> out);
bool encodeMeterRecord(const MeterTagTable& r, std::span<uint8_t> out);

// Appends the encoded record to a byte vector.
template <class R>
void appendMeterRecord(std::vector<uint8_t>& out, const R& r) {
  size_t at = out.size();
  out.resize(at + R::kSize);
  encodeMeterRecord(r, std::span<uint8_t>(out).subspan(at));
}

// One record of a byte stream, as MeterRecordWalker finds it.
struct MeterRecordView {
  size_t offset = 0;  // of its first byte in the stream
  uint16_t size = 0;
  uint16_t type = 0;
  uint16_t version = 0;
  std::span<const uint8_t> bytes;  // size bytes, header first
};

enum class MeterStreamError {
  None,
  Empty,        // no bytes at all
  Truncated,    // a header or a record reaches past the end
  BadSize,      // a size field below 6
  UnknownType,  // a type outside 1 to 7
  NoMemory,
  NoMeterTop,   // a ".qel" file without MeterTop
  FileError,    // a ".qel" file that cannot be opened, read or is too large
};

// Walks records back to back by their own size fields, never reading past
// the end of the bytes. The type is not checked here.
class MeterRecordWalker {
 public:
  explicit MeterRecordWalker(std::span<const uint8_t> stream) : stream_(stream) {}
  // The next record; false at the end of the stream or when the stream is
  // damaged (error() then says how, errorOffset() where).
  bool next(MeterRecordView& out);
  MeterStreamError error() const { return error_; }
  size_t errorOffset() const { return errorOffset_; }
  size_t position() const { return pos_; }

 private:
  std::span<const uint8_t> stream_;
  size_t pos_ = 0;
  MeterStreamError error_ = MeterStreamError::None;
  size_t errorOffset_ = 0;
};

// ---------------------------------------------------------------------------
// MeterCollection: the record set of one meter.
//
// How many records of each array are valid is stated in the MeterTop's
// counts, never more than the array's capacity. Use the meter...Count()
// helpers below, which bound the counts by the capacities.

struct MeterCollection {
  MeterTop* top;           // none only in a set parsed from a stream without one
  MeterSecond* second;     // none when absent
  uint32_t resultCapacity;
  uint32_t eventCapacity;
  uint32_t tagCapacity;
  uint32_t reminderCapacity;
  uint32_t tagTableCapacity;
  MeterResult* results;    // none for capacity 0; records back to back
  MeterEvent* events;
  MeterTag* tags;
  MeterReminder* reminders;
  MeterTagTable* tagTables;
  // How the set was allocated (one block, or records taken one by one by
  // allocQelData); freeMeterCollection goes by it.
  uint32_t allocation;
};

// Takes one block through QelAlloc: the header, the MeterTop, the MeterSecond
// when asked for, then the arrays of results, events, tags, reminders and tag
// tables. Note the argument order: reminders before tags. Every record is
// cleared and has its header; capacities are the counts given; the MeterTop's
// counts are 0. Returns none, logging "QelAlloc error MeterCollection\n",
// when the block cannot be had.
MeterCollection* allocMeterCollection(bool withSecond, uint32_t results, uint32_t events, uint32_t reminders,
                                      uint32_t tags, uint32_t tagTables);

// Fills a caller-owned header with records taken one by one through QelAlloc:
// MeterTop, MeterSecond, 1024 results, 1024 events, 11 tags, 12 reminders,
// no tag tables. Returns the header, or none (logging "malloc error MeterTop\n"
// or "malloc error allocQelData\n") after giving back what it took. Release
// the records with freeQelData; the header stays the caller's.
MeterCollection* allocQelData(MeterCollection* header);
void freeQelData(MeterCollection* header);

// Releases a set made by allocMeterCollection or parseMeterRecords. Given a
// header filled by allocQelData it releases only the records (as
// freeQelData). Accepts none.
void freeMeterCollection(MeterCollection* set);

struct MeterCollectionDeleter {
  void operator()(MeterCollection* set) const { freeMeterCollection(set); }
};
using MeterCollectionPtr = std::unique_ptr<MeterCollection, MeterCollectionDeleter>;

// Valid records of each array: the MeterTop's count bounded by the capacity
// (0 without MeterTop).
uint32_t meterResultCount(const MeterCollection* set);
uint32_t meterEventCount(const MeterCollection* set);
uint32_t meterTagCount(const MeterCollection* set);
uint32_t meterReminderCount(const MeterCollection* set);
uint32_t meterTagTableCount(const MeterCollection* set);

// The records of a set back to back, as ".qel" files and the record stream
// carry them: the MeterTop, the MeterSecond when present, then the results,
// events, tags, reminders and tag tables as many as the counts say. Empty
// for a set without MeterTop.
std::vector<uint8_t> encodeMeterCollection(const MeterCollection* set);

// What parseMeterRecords found. The error is None when a set was returned;
// the message says in plain words what was wrong (the first problem).
struct MeterParseStatus {
  MeterStreamError error = MeterStreamError::None;
  size_t errorOffset = 0;
  uint32_t headerMismatches = 0;  // records taken although size or version differed
  uint32_t countMismatches = 0;   // MeterTop counts that disagreed with the records
  std::string message;
};

// Modes of parseMeterRecords.
inline constexpr int kParseQuiet = 0;     // logs problems only
inline constexpr int kParseLogAll = 1;    // logs every record
inline constexpr int kParseDumpMeter = 2; // logs the records as meter commands

// Builds a new set from records back to back. The records are copied into
// the set, so the bytes need not outlive it. Returns none, logging the
// problem, for an empty stream, an unknown type (1 to 7 are known), a size
// field below 6 or a record that reaches past the end. A record whose size
// or version differs from its type's is logged and still taken (read as far
// as it goes). Capacities are the numbers of records found; MeterTop counts
// that disagree are logged, and a count above the records found is lowered
// to it. With several MeterTop or MeterSecond records the last one counts.
MeterCollection* parseMeterRecords(const uint8_t* bytes, size_t length, int mode,
                                   MeterParseStatus* status = nullptr);

// Copies the bytes after the header from source to destination, as many as
// the smaller of the two header sizes (never more than the record type's own
// size) minus 6; the destination's header stays. Returns 0, -3 without
// source, -4 without destination or when the two types differ.
int copyMeterRecordBytes(void* destination, size_t destinationSize, const void* source, size_t sourceSize);

template <class D, class S>
  requires requires { D::kType; S::kType; }
int copyMeterRecord(D* destination, const S* source) {
  return copyMeterRecordBytes(destination, sizeof(D), source, sizeof(S));
}

// The tag's text as a terminated text, valid until this thread's next call.
const char* getTagName(const MeterTag* tag);

// The record in the meter's own command words, one line per entry, each
// ending "\r\n" (result lines end "\n"). Results of kinds other than 0, 1
// and 2 give no line.
std::vector<std::string> meterTopCommandLines(const MeterTop& r);
std::vector<std::string> meterSecondCommandLines(const MeterSecond& r);
std::vector<std::string> meterResultCommandLines(const MeterResult& r);

// Log the command lines above, one log line each; accept none.
void dumpMeterTop(const MeterTop* r);
void dumpMeterSecond(const MeterSecond* r);
void dumpMeterResult(const MeterResult* r);
