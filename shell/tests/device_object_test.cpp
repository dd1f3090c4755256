/*
 * Pins down the device record as a byte image: where its fields lie, what a fresh, reset or copied
 * record contains, and which pictures it may hold. The field table is checked against the
 * compiler's layout and against itself for gaps, because backup files rely on these offsets.
 * Several tests compare whole images with memcmp, so padding bytes count as well. The record also
 * passes data between threads: the plain fields are written first, then a state word announces
 * them to the reader.
 */
#include "shell/device_object.h"
#include "platform/ui/tests/picture_fixtures.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace {

// Holds the compiler's offset and size beside the fixed ones, so a moved or resized member is
// reported by name.
struct FieldPlace {
  const char* name;
  size_t offset;    // offsetof in the record
  size_t size;      // sizeof the member
  size_t expectedOffset;
  size_t expectedSize;
};

// The offset and size come from the compiler; off and width are the written-out numbers they have
// to match.
#define FIELD(f, off, width) \
  FieldPlace { #f, offsetof(DeviceObject, f), sizeof(DeviceObject::f), off, width }

// Every field of the record with the offset and width that backup files rely on.
const FieldPlace kFields[] = {
    FIELD(state, 0, 4),
    FIELD(reserved4, 4, 4),
    FIELD(dataValid, 8, 4),
    FIELD(firmwareState, 12, 4),
    FIELD(firmwarePath, 16, 1024),
    FIELD(firmwarePercent, 1040, 4),
    FIELD(firmwareResult, 1044, 4),
    FIELD(reserved1048, 1048, 4),
    FIELD(busy, 1052, 4),
    FIELD(notesNeedDefaults, 1056, 4),
    FIELD(changeCount, 1060, 4),
    FIELD(changeCodes, 1064, 512),
    FIELD(changeResults, 1576, 512),
    FIELD(hour, 2088, 4),
    FIELD(minute, 2092, 4),
    FIELD(month, 2096, 4),
    FIELD(day, 2100, 4),
    FIELD(year, 2104, 4),
    FIELD(clockFlag, 2108, 4),
    FIELD(serial, 2112, 14),
    FIELD(ptname1, 2126, 59),
    FIELD(ptname2, 2185, 59),
    FIELD(ptname3, 2244, 9),
    FIELD(ptid, 2253, 129),
    FIELD(padding2382, 2382, 2),
    FIELD(lang, 2384, 4),
    FIELD(clktyp, 2388, 4),
    FIELD(theme, 2392, 4),
    FIELD(customPictureSize, 2396, 4),
    FIELD(customPicture, 2400, 14336),
    FIELD(noteOrderCount, 16736, 4),
    FIELD(noteOrder, 16740, 44),
    FIELD(reserved16784, 16784, 4),
    FIELD(noteTexts, 16788, 462),
    FIELD(padding17250, 17250, 2),
    FIELD(highestNoteSlot, 17252, 4),
    FIELD(addedNoteCount, 17256, 4),
    FIELD(addedNoteSlots, 17260, 44),
    FIELD(noteTable, 17304, 4),
    FIELD(noteLanguage, 17308, 4),
    FIELD(reserved17312, 17312, 4),
    FIELD(reminderTextCount, 17316, 4),
    FIELD(reminderTextLanguage, 17320, 48),
    FIELD(reminderTexts, 17368, 252),
    FIELD(reserved17620, 17620, 4),
    FIELD(reminderCount, 17624, 4),
    FIELD(reminderType, 17628, 48),
    FIELD(reminderTextIndex, 17676, 48),
    FIELD(reminderState, 17724, 48),
    FIELD(reminderHour, 17772, 48),
    FIELD(reminderMinute, 17820, 48),
    FIELD(noteSound, 17868, 4),
    FIELD(targetOn, 17872, 4),
    FIELD(targetLow, 17876, 4),
    FIELD(targetHigh, 17880, 4),
    FIELD(targetSetTime, 17884, 24),
    FIELD(foodUnits, 17908, 4),
    FIELD(carbRatioPerPeriod, 17912, 4),
    FIELD(carbRatio, 17916, 20),
    FIELD(servingsRatioPerPeriod, 17936, 4),
    FIELD(servingsRatio, 17940, 20),
    FIELD(correctionSetup, 17960, 4),
    FIELD(mealNumbers, 17964, 12),
    FIELD(mealSettings, 17976, 12),
    FIELD(doseIncrement, 17988, 4),
    FIELD(insulinLock1, 17992, 4),
    FIELD(insulinLock2, 17996, 4),
    FIELD(glucoseUnit, 18000, 4),
    FIELD(correctionType, 18004, 4),
    FIELD(bgDropPerPeriod, 18008, 4),
    FIELD(bgDrop, 18012, 20),
    FIELD(bgTargetPerPeriod, 18032, 4),
    FIELD(bgTarget, 18036, 20),
    FIELD(bgTargetRangePerPeriod, 18056, 4),
    FIELD(bgTargetRangeLow, 18060, 20),
    FIELD(bgTargetRangeHigh, 18080, 20),
    FIELD(resultColumns, 18100, 202800),
    FIELD(resultCount, 220900, 4),
    FIELD(reserved220904, 220904, 8),
    FIELD(insulinLogOn, 220912, 4),
    FIELD(insulinLogLong, 220916, 4),
    FIELD(insulinCalcActive, 220920, 4),
    FIELD(servingsDefault, 220924, 4),
    FIELD(reminderOrderCount, 220928, 4),
    FIELD(reminderOrder, 220932, 48),
    FIELD(iobStatus1, 220980, 4),
    FIELD(iobStatus2, 220984, 4),
    FIELD(buttonSound, 220988, 4),
    FIELD(reserved220992, 220992, 4),
    FIELD(softwareVersion, 220996, 32),
    FIELD(firmwareBuild, 221028, 4),
    FIELD(hardwareVersion, 221032, 4),
    FIELD(setupDone, 221036, 4),
    FIELD(reserved221040, 221040, 4),
    FIELD(languageCount, 221044, 4),
    FIELD(languageCodes, 221048, 36),
    FIELD(languageFlags, 221084, 36),
    FIELD(insulinCalcSetup1, 221120, 4),
    FIELD(insulinCalcSetup2, 221124, 4),
    FIELD(notesEnabled, 221128, 4),
    FIELD(reserved221132, 221132, 12),
    FIELD(reservedColumns, 221144, 194688),
    FIELD(reserved415832, 415832, 8),
    FIELD(noteTableTexts, 415840, 236544),
};

#undef FIELD

std::unique_ptr<DeviceObject> fresh() { return std::make_unique<DeviceObject>(); }

// Access through unsigned char is allowed by the aliasing rules, so the tests can compare and
// change raw bytes.
const unsigned char* bytes(const DeviceObject& r) { return reinterpret_cast<const unsigned char*>(&r); }
unsigned char* bytes(DeviceObject& r) { return reinterpret_cast<unsigned char*>(&r); }

// Copies the four bytes out instead of casting the address, so alignment and aliasing do not
// matter. The value is read in the machine's byte order.
void expectWord(const DeviceObject& r, size_t offset, int32_t value) {
  int32_t got;
  std::memcpy(&got, bytes(r) + offset, 4);
  EXPECT_EQ(got, value) << "word at " << offset;
}

}  // namespace

TEST(DeviceObject, SizeIsTheBackupImage) {
  EXPECT_EQ(sizeof(DeviceObject), 652384u);
  EXPECT_EQ(offsetof(DeviceObject, resultColumns) + sizeof(DeviceObject::resultColumns), 220900u);
  EXPECT_EQ(offsetof(DeviceObject, noteTableTexts) + sizeof(DeviceObject::noteTableTexts), sizeof(DeviceObject));
}

TEST(DeviceObject, EveryFieldSitsAtItsOffset) {
  for (const FieldPlace& f : kFields) {
    EXPECT_EQ(f.offset, f.expectedOffset) << f.name;
    EXPECT_EQ(f.size, f.expectedSize) << f.name;
  }
}

TEST(DeviceObject, FieldsTileTheRecordWithoutGapsOrOverlap) {
  // next is the first byte not yet covered: ptid ends at 2253 + 129 = 2382, where the two padding
  // bytes must start. Only the written-out numbers are used, so a row left out or out of order
  // shows up here even if the other rows are right.
  size_t next = 0;
  for (const FieldPlace& f : kFields) {
    EXPECT_EQ(f.expectedOffset, next) << "gap or overlap before " << f.name;
    next = f.expectedOffset + f.expectedSize;
  }
  EXPECT_EQ(next, sizeof(DeviceObject));
}

TEST(DeviceObject, ResultColumnsAreLaidOutByColumn) {
  auto r = fresh();
  r->resultColumns[kColOtherTest][3] = kMissingValue;
  // A column is 1,014 words or 4,056 bytes, and its rows lie together: column 14, row 3 is at
  // 18100 + 56784 + 12 = 74896.
  expectWord(*r, 18100 + 4056 * 14 + 4 * 3, -19237292);
  r->noteTableTexts[1][2][0] = 'x';  // table number 2, third text
  // A table has 11 texts of 21 bytes, 231 in total, so this text starts at 415840 + 231 + 42 =
  // 416113.
  EXPECT_EQ(bytes(*r)[415840 + (11 * 21) + 2 * 21], 'x');
}

TEST(DeviceObject, FreshRecordHasTheResetValuesAndZeroElsewhere) {
  auto r = fresh();
  EXPECT_EQ(r->LoadState(), kStateReading);
  EXPECT_EQ(r->lang, -1);
  EXPECT_EQ(r->highestNoteSlot, -1);
  EXPECT_EQ(r->iobStatus2, 1);
  EXPECT_EQ(r->reserved220992, 1);

  // Byte for byte: only those five words are not 0 (padding included, so
  // that two fresh records have the same image).
  std::vector<unsigned char> expected(sizeof(DeviceObject), 0);
  auto put = [&](size_t off, int32_t v) { std::memcpy(expected.data() + off, &v, 4); };
  put(0, 4);
  put(2384, -1);
  put(17252, -1);
  put(220984, 1);
  put(220992, 1);
  EXPECT_EQ(std::memcmp(bytes(*r), expected.data(), expected.size()), 0);
}

TEST(DeviceObject, ResetRestoresEveryFieldAndLeavesThePaddingAlone) {
  auto r = fresh();
  // Fills the record with a value that the reset does not use, so a field it forgets stands out in
  // the comparison.
  std::memset(bytes(*r), 0x5A, sizeof(DeviceObject));
  r->padding2382[0] = 0xAB;
  r->padding2382[1] = 0xCD;
  r->padding17250[0] = 0xEF;
  r->padding17250[1] = 0x12;

  ResetDeviceObject(*r);

  auto clean = fresh();
  // The fresh record gets the same padding marks, so the images are equal only if the reset left
  // those four bytes as they were.
  clean->padding2382[0] = 0xAB;
  clean->padding2382[1] = 0xCD;
  clean->padding17250[0] = 0xEF;
  clean->padding17250[1] = 0x12;
  EXPECT_EQ(std::memcmp(bytes(*r), bytes(*clean), sizeof(DeviceObject)), 0);
  // The reset's own values.
  EXPECT_EQ(r->LoadState(), 4);
  EXPECT_EQ(r->LoadDataValid(), 0);
  EXPECT_EQ(r->LoadBusy(), 0);
  EXPECT_EQ(r->LoadFirmwareState(), kFirmwareNone);
  EXPECT_EQ(r->firmwarePath[0], '\0');
  EXPECT_EQ(r->changeCount, 0);
  EXPECT_EQ(r->resultColumns[kResultColumnCount - 1][kResultCapacity - 1], 0);
  EXPECT_EQ(r->noteTableTexts[kNoteTableCount - 1][10][20], '\0');
}

TEST(DeviceObject, CopyIsTheWholeRecord) {
  auto a = fresh();
  auto b = fresh();
  a->PublishState(kStateResultReady);
  a->StoreDataValid(1);
  std::strcpy(a->serial, "QV1234567");
  // The last row of a column and, below, the last note table: a copy that stops short would miss
  // them.
  a->resultColumns[kColGlucose][1013] = 123;
  a->noteTableTexts[1023][10][0] = 'z';
  a->padding17250[1] = 7;
  CopyDeviceObject(*b, *a);
  EXPECT_EQ(std::memcmp(bytes(*a), bytes(*b), sizeof(DeviceObject)), 0);
  CopyDeviceObject(*b, *b);  // copying onto itself changes nothing
  EXPECT_EQ(std::memcmp(bytes(*a), bytes(*b), sizeof(DeviceObject)), 0);
  // Every byte, the exchange words and their neighbours too (the exchange
  // words are copied on their own, as atomics).
  auto* all = reinterpret_cast<unsigned char*>(a.get());
  // The i / 251 term keeps the pattern from repeating every 256 bytes: byte 0 is 0, but byte 256
  // is 1792 + 1, which is stored as 1.
  for (size_t i = 0; i < sizeof(DeviceObject); ++i) all[i] = static_cast<unsigned char>(i * 7 + i / 251);
  CopyDeviceObject(*b, *a);
  EXPECT_EQ(std::memcmp(bytes(*a), bytes(*b), sizeof(DeviceObject)), 0);
}

TEST(DeviceObject, AResultPublishedWithStateIsSeenWholeByTheReader) {
  // The connection thread's rule: fields first, `state` 8 last (release); the
  // GUI's: `state` first (acquire), then the fields.
  auto r = fresh();
  // Gives the reader a state other than ready before the writer starts, so its wait cannot end
  // early.
  r->PublishState(kStateReading);
  std::thread writer([&] {
    for (int i = 0; i < kResultCapacity; ++i) r->resultColumns[kColGlucose][i] = 100 + i;
    r->resultCount = kResultCapacity;
    r->StoreBusy(0);
    r->StoreDataValid(1);
    r->PublishState(kStateResultReady);
  });
  while (r->LoadState() != kStateResultReady) std::this_thread::yield();
  // Read before the join, so what makes the plain fields visible is the release store of state and
  // the acquire load that saw it, not the end of the thread.
  EXPECT_EQ(r->LoadDataValid(), 1);
  EXPECT_EQ(r->LoadBusy(), 0);
  EXPECT_EQ(r->resultCount, kResultCapacity);
  for (int i = 0; i < kResultCapacity; ++i) ASSERT_EQ(r->resultColumns[kColGlucose][i], 100 + i);
  writer.join();
}

TEST(DeviceObject, FirmwareProgressWordsAreSharedWords) {
  auto r = fresh();
  r->StoreFirmwareState(kFirmwareRunning);
  r->StoreFirmwarePercent(42);
  r->StoreFirmwareResult(-3);
  EXPECT_EQ(r->firmwareState, 2);
  EXPECT_EQ(r->LoadFirmwarePercent(), 42);
  EXPECT_EQ(r->LoadFirmwareResult(), -3);
  expectWord(*r, 12, 2);
  expectWord(*r, 1040, 42);
  expectWord(*r, 1044, -3);
}

namespace {

// The meter's 16-level bitmap (the picture fixture) as bytes.
std::vector<uint8_t> meterPicture(int w, int h) {
  const std::string b = picturefixtures::MeterPicture(w, h);
  return std::vector<uint8_t>(b.begin(), b.end());
}

}  // namespace

// Only the meter's own kind of picture is taken as its custom picture:
// every picture a decoder would have to be careful with (run-length coding,
// more bits, a size its bytes cannot hold, another format) is refused, and a
// refused picture leaves the record without one.
TEST(DeviceObject, OnlyTheMetersSixteenLevelBitmapIsACustomPicture) {
  // Writes a 32-bit value low byte first, as bitmap headers store it: 1078 becomes 36 04 00 00.
  auto put32 = [](std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
  };
  // The statements after the table alter single rows by their index, so a case inserted in the
  // middle shifts those numbers.
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* fault;  // "" when the picture is the meter's
  } cases[] = {
      {"the meter's crop, 160 x 165", meterPicture(160, 165), ""},
      {"96 x 64", meterPicture(96, 64), ""},
      {"rows top-down", meterPicture(160, -165), ""},
      {"with bytes after its rows (a meter sends 16 a line)", meterPicture(160, 165), ""},
      {"claiming 10,950 x 10,950 pixels", meterPicture(160, 165), "10950 x 10950 pixels in 13318 bytes"},
      {"its rows one byte short", meterPicture(160, 165), "160 x 165 pixels in 13317 bytes"},
      {"run-length coded 8 bits", meterPicture(160, 165), "8 bits a pixel"},
      {"run-length coded 4 bits", meterPicture(160, 165), "compressed"},
      {"24 bits", meterPicture(160, 165), "24 bits a pixel"},
      {"256 colours", meterPicture(160, 165), "256 colours"},
      {"an information header of 108 bytes", meterPicture(160, 165), "an information header of 108 bytes"},
      {"its pixels elsewhere", meterPicture(160, 165), "its pixels at byte 1078"},
      {"no width", meterPicture(160, 165), "no pixels"},
      {"a JPEG", std::vector<uint8_t>(3000, 0xFF), "not a bitmap"},
      {"shorter than its headers", meterPicture(4, 4), "shorter than its headers"},
      {"larger than the record holds", meterPicture(160, 180), "larger than 14336 bytes"},
  };
  // Ten bytes more than the 13,318 needed, which fills 833 lines of 16. Trailing bytes are
  // accepted.
  cases[3].bytes.resize(13328, 0xFF);
  // Bytes 18 and 22 hold width and height. A picture of that size would need about 60 million
  // bytes, so the claim has to be measured against the bytes present.
  put32(cases[4].bytes, 18, 10950), put32(cases[4].bytes, 22, 10950);
  cases[5].bytes.pop_back();
  // Byte 28 holds the bits a pixel and byte 30 the compression. Both are changed here and the
  // expected fault names the bits; the next case keeps 4 bits, so there the compression is
  // reported.
  cases[6].bytes[28] = 8, put32(cases[6].bytes, 30, 1);
  put32(cases[7].bytes, 30, 2);
  cases[8].bytes[28] = 24;
  // Byte 46 holds the number of palette colours, byte 14 the size of the information header and
  // byte 10 the place of the pixels.
  put32(cases[9].bytes, 46, 256);
  put32(cases[10].bytes, 14, 108);
  put32(cases[11].bytes, 10, 1078);
  put32(cases[12].bytes, 18, 0);
  // 100 bytes end inside the 118 of headers and palette.
  cases[14].bytes.resize(100);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_LE(c.bytes.size(), sizeof DeviceObject::customPicture + 200);
    EXPECT_EQ(CustomPictureFault(c.bytes.data(), c.bytes.size()), c.fault);
    // A picture over 14,336 bytes does not fit the field, and copying it would overwrite the
    // members behind it, so only the check above applies to it.
    if (c.bytes.size() > static_cast<size_t>(kCustomPictureCapacity)) continue;
    auto r = fresh();
    r->customPictureSize = static_cast<int32_t>(c.bytes.size());
    std::memcpy(r->customPicture, c.bytes.data(), c.bytes.size());
    EXPECT_EQ(RefuseForeignCustomPicture(*r), c.fault);
    if (*c.fault) {
      EXPECT_EQ(r->customPictureSize, 0);
      // The refusal clears picture bytes as well as the size. The refused pictures do not start
      // with 0, so a leftover would show.
      EXPECT_EQ(r->customPicture[0], 0);
    } else {
      // An accepted picture stays as it was, including the ten bytes after its rows in the fourth
      // case.
      EXPECT_EQ(r->customPictureSize, static_cast<int32_t>(c.bytes.size()));
      EXPECT_EQ(std::memcmp(r->customPicture, c.bytes.data(), c.bytes.size()), 0);
    }
  }
  // No picture: nothing to refuse.
  auto none = fresh();
  EXPECT_EQ(RefuseForeignCustomPicture(*none), "");
}
