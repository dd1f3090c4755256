// The unpacking of meter records into the DeviceObject: every field lands
// where the readers expect it, and values a meter sends beyond what the
// record holds are cut, never written past an array.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "app/link/meter_unpack.h"
#include "platform/ui/tests/picture_fixtures.h"
#include "client/qelclient/tests/client_test_support.h"
#include "server/common/qel_common.h"

namespace {

std::unique_ptr<DeviceObject> freshRecord() { return std::make_unique<DeviceObject>(); }

MeterResult result(uint8_t kind, uint16_t number) {
  MeterResult r {};
  r.kind = kind;
  r.recordNumber = number;
  r.year = 24;
  r.month = 5;
  r.day = 17;
  r.hour = 8;
  r.minute = 30;
  return r;
}

// Result n of a full meter, n minutes after 8:00 on 1 May 2024 (n = 0 is
// the oldest), with record number 100 + n and glucose 60 + n % 300.
MeterResult timedResult(int n) {
  MeterResult r = result(0, static_cast<uint16_t>(100 + n));
  r.day = static_cast<uint8_t>(1 + (8 * 60 + n) / (24 * 60));
  r.hour = static_cast<uint8_t>((8 * 60 + n) / 60 % 24);
  r.minute = static_cast<uint8_t>(n % 60);
  r.setU16At(24, static_cast<uint16_t>(60 + n % 300));
  return r;
}

// Whichever end of the read the newest results stand at, the columns keep
// the newest kResultCapacity by date and time, in the order of the read,
// and the log says which were left out.
TEST(MeterUnpack, AFullReadKeepsTheNewestResultsInEitherOrder) {
  const int total = static_cast<int>(kFullResultCount);
  const int skipped = total - kResultCapacity;
  for (const bool newestFirst : {false, true}) {
    SCOPED_TRACE(newestFirst ? "newest first" : "oldest first");
    std::vector<MeterResult> results;
    for (int i = 0; i < total; ++i) results.push_back(timedResult(newestFirst ? total - 1 - i : i));
    auto d = freshRecord();
    // Sentinels just behind the first column and behind the last one.
    d->resultCount = -7;
    d->reserved220904[0] = 0x5A5A;
    qelclienttest::LogCapture log;
    EXPECT_EQ(processMeterResults(*d, results.data(), results.size()), kResultCapacity);
    flushQelLog();
    EXPECT_EQ(d->resultCount, kResultCapacity);
    EXPECT_EQ(d->reserved220904[0], 0x5A5A);

    int lowest = 1 << 30, highest = 0;
    for (int i = 0; i < kResultCapacity; ++i) {
      lowest = std::min(lowest, d->resultColumns[kColRecordNumber][i]);
      highest = std::max(highest, d->resultColumns[kColRecordNumber][i]);
    }
    EXPECT_EQ(lowest, 100 + skipped);
    EXPECT_EQ(highest, 100 + total - 1);
    // The kept results stay in the order of the read.
    const int firstKept = newestFirst ? total - 1 : skipped;
    EXPECT_EQ(d->resultColumns[kColRecordNumber][0], 100 + firstKept);
    EXPECT_EQ(d->resultColumns[kColGlucose][0], 60 + firstKept % 300);
    EXPECT_EQ(d->resultColumns[kColHour][0], timedResult(firstKept).hour);

    const std::string text = log.text();
    EXPECT_NE(text.find("1024 results read (" + std::string(newestFirst ? "newest" : "oldest") +
                        " first); the 10 oldest are not kept"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("from 5/1/24 8:00"), std::string::npos) << text;
    EXPECT_NE(text.find("to 5/1/24 8:09"), std::string::npos) << text;
  }
}

// Results of one minute that straddle the cut: those the read gives as the
// older ones go; a read that fits keeps everything as it came.
TEST(MeterUnpack, ResultsOfTheCutMinuteGoInTheOrderOfTheRead) {
  const int total = static_cast<int>(kFullResultCount);
  for (const bool newestFirst : {false, true}) {
    SCOPED_TRACE(newestFirst ? "newest first" : "oldest first");
    std::vector<MeterResult> results;
    for (int i = 0; i < total; ++i) {
      // 20 results share the oldest minute; 100 + n numbers them oldest first.
      const int n = newestFirst ? total - 1 - i : i;
      MeterResult r = timedResult(std::max(n - 19, 0));
      r.recordNumber = static_cast<uint16_t>(100 + n);
      results.push_back(r);
    }
    auto d = freshRecord();
    ASSERT_EQ(processMeterResults(*d, results.data(), results.size()), kResultCapacity);
    int lowest = 1 << 30;
    for (int i = 0; i < kResultCapacity; ++i) lowest = std::min(lowest, d->resultColumns[kColRecordNumber][i]);
    EXPECT_EQ(lowest, 100 + total - kResultCapacity);
  }

  std::vector<MeterResult> fits;
  for (int i = 0; i < 30; ++i) fits.push_back(timedResult(29 - i));
  auto d = freshRecord();
  EXPECT_EQ(processMeterResults(*d, fits.data(), fits.size()), 30);
  EXPECT_EQ(d->resultColumns[kColRecordNumber][0], 129);
  EXPECT_EQ(d->resultColumns[kColRecordNumber][29], 100);
}

// Each result kind fills its own columns; the others keep what they held.
TEST(MeterUnpack, ResultKindsFillTheirColumns) {
  struct Case {
    const char* name;
    uint8_t kind;
    std::vector<std::pair<size_t, uint8_t>> bytes;  // record offset, value
    std::vector<std::pair<int, int32_t>> columns;   // column, expected value
  };
  const Case cases[] = {
      {"glucose test", 0, {{19, 0}, {24, 0x2C}, {25, 0x01}, {26, 3}, {28, 7}},
       {{kColGlucose, 300}, {kColOtherTest, -1}, {kColNoteBits, 3}, {kColNoteTable, 7}, {kColTestFirst, 0}}},
      {"ketone test of value 0 is missing", 0, {{19, 1}, {24, 0}}, {{kColOtherTest, kMissingValue}, {kColGlucose, -1}}},
      {"ketone test", 0, {{19, 1}, {24, 9}}, {{kColOtherTest, 9}, {kColTestFirst, 1}}},
      {"insulin with signed bytes", 1, {{18, 4}, {19, 2}, {21, 0xFE}, {22, 5}, {26, 9}},
       {{kColByte18, 4}, {17, 2}, {19, -2}, {20, 5}, {24, 9}, {kColGlucose, -1}}},
      {"manual entry of type 1", 2, {{19, 1}, {20, 40}}, {{kColManualType, 1}, {kColManualType1, 40}, {kColManualOther, -1}}},
      {"manual entry of another type", 2, {{19, 3}, {20, 41}}, {{kColManualOther, 41}, {kColManualType1, -1}}},
      {"kind 4 with a 16-bit value", 4, {{19, 6}, {20, 0x10}, {21, 0x02}, {26, 8}}, {{34, 6}, {35, 0x210}, {40, 8}}},
      {"kind 5", 5, {{21, 3}, {22, 0x34}, {23, 0x12}}, {{43, 3}, {44, 0x1234}}},
      {"kind 6", 6, {{23, 11}}, {{49, 11}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto d = freshRecord();
    for (auto& column : d->resultColumns) column[0] = -1;
    MeterResult r = result(c.kind, 9);
    for (auto [offset, value] : c.bytes) r.setByteAt(offset, value);
    processMeterResults(*d, &r, 1);
    EXPECT_EQ(d->resultColumns[kColKind][0], c.kind);
    EXPECT_EQ(d->resultColumns[kColRecordNumber][0], 9);
    for (auto [column, value] : c.columns) EXPECT_EQ(d->resultColumns[column][0], value) << "column " << column;
  }
}

TEST(MeterUnpack, TagTextsLandInTheirTableRowAndOutOfRangeTablesAreDropped) {
  auto d = freshRecord();
  MeterTag tags[3] {};
  setRecordText(tags[0].text, "Gym");
  tags[0].tagTable = 5;
  setRecordText(tags[1].text, "Zero");
  tags[1].tagTable = 0;
  setRecordText(tags[2].text, "Far");
  tags[2].tagTable = 1025;
  const std::vector<char> before(reinterpret_cast<const char*>(d->noteTableTexts),
                                 reinterpret_cast<const char*>(d->noteTableTexts) + sizeof d->noteTableTexts);
  processMeterTags(*d, tags, 3);
  EXPECT_STREQ(d->noteTableTexts[4][0], "Gym");
  std::memset(d->noteTableTexts[4][0], 0, kNoteTextSize);
  EXPECT_EQ(std::memcmp(before.data(), d->noteTableTexts, before.size()), 0);

  MeterTagTable table {};
  table.tableNumber = 1024;
  table.tagStates[10] = 1;
  table.tagStates[2] = 0;
  std::memset(table.texts[10], 'x', sizeof table.texts[10]);  // no terminator
  setRecordText(table.texts[2], "absent");
  processMeterTagTables(*d, &table, 1);
  EXPECT_EQ(std::string(d->noteTableTexts[1023][10]), std::string(20, 'x'));
  EXPECT_STREQ(d->noteTableTexts[1023][2], "");
}

class MeterSecondUnpack : public ::testing::Test {
 protected:
  void SetUp() override { s_ = std::make_unique<MeterSecond>(); }
  std::unique_ptr<DeviceObject> d_ = freshRecord();
  std::unique_ptr<MeterSecond> s_;
  MeterTag tags_[kFullTagCount] {};
};

TEST_F(MeterSecondUnpack, OnlyOfferedLanguagesAreKeptPackedAndAtMostNine) {
  s_->languageCount = 32;
  for (int i = 0; i < 32; ++i) {
    s_->languageCodes[i] = static_cast<uint8_t>(i);
    s_->languageValues[i] = i % 2;  // every odd code is offered
  }
  unpackMeterSecond(*d_, *s_, tags_, kFullTagCount);
  EXPECT_EQ(d_->languageCount, kLanguageCapacity);
  for (int i = 0; i < kLanguageCapacity; ++i) EXPECT_EQ(d_->languageCodes[i], 2 * i + 1);
}

TEST_F(MeterSecondUnpack, NoteOrderAndRemindersAreBounded) {
  s_->tagOrderCount = 200;
  for (int i = 0; i < 11; ++i) s_->tagOrder[i] = static_cast<uint8_t>(11 - i);
  s_->tagOrder[1] = 0;   // no tag
  s_->tagOrder[2] = 30;  // names no tag record
  setRecordText(tags_[10].text, "Eleven");
  setRecordText(tags_[7].text, "Eight");
  s_->reminderOrderCount = 99;
  s_->tagLanguage = 15;
  unpackMeterSecond(*d_, *s_, tags_, kFullTagCount);
  EXPECT_EQ(d_->noteOrderCount, kNoteOrderCapacity);
  EXPECT_EQ(d_->noteOrder[0], 10);
  EXPECT_EQ(d_->noteOrder[1], -1);
  EXPECT_EQ(d_->noteOrder[2], 29);
  EXPECT_STREQ(d_->noteTexts[10], "Eleven");
  EXPECT_STREQ(d_->noteTexts[7], "Eight");
  EXPECT_EQ(d_->highestNoteSlot, 10);
  EXPECT_EQ(d_->reminderOrderCount, kReminderCapacity);
  EXPECT_EQ(d_->notesNeedDefaults, 0);  // the order is not empty

  MeterReminder reminders[20] {};
  for (int i = 0; i < 20; ++i) reminders[i].hour = static_cast<uint8_t>(i);
  processMeterReminders(*d_, reminders, 20);
  EXPECT_EQ(d_->reminderCount, kReminderCapacity);
  EXPECT_EQ(d_->reminderHour[11], 11);
}

TEST_F(MeterSecondUnpack, TextsAreTerminatedAndThePictureIsCutAndItsPaletteTurned) {
  std::memset(s_->patientName1, 'N', sizeof s_->patientName1);
  std::memset(s_->patientId, 'I', sizeof s_->patientId);
  std::memset(s_->reminderTexts[3], 'R', sizeof s_->reminderTexts[3]);
  s_->theme = 0;
  s_->customThemeSize = 20000;
  // A 160 x 165 picture of the meter's kind (118 bytes of headers and
  // palette, 4-bit rows).
  const uint8_t header[] = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 118, 0, 0, 0, 40, 0, 0, 0, 160, 0, 0, 0, 165, 0, 0, 0, 1, 0, 4};
  std::memcpy(s_->customTheme, header, sizeof header);
  for (int j = 0; j < 16; ++j) s_->customTheme[54 + 4 * j] = static_cast<uint8_t>(j);
  s_->tagLanguage = 15;
  s_->tagOrderCount = 0;
  unpackMeterSecond(*d_, *s_, tags_, kFullTagCount);
  EXPECT_EQ(std::string(d_->ptname1), std::string(58, 'N'));
  EXPECT_EQ(std::string(d_->ptid), std::string(128, 'I'));
  EXPECT_EQ(std::string(d_->reminderTexts[3]), std::string(20, 'R'));
  EXPECT_EQ(d_->reminderTextCount, 1);
  EXPECT_EQ(d_->customPictureSize, static_cast<int32_t>(MeterSecond::kCustomThemeCapacity));
  for (int j = 0; j < 16; ++j) EXPECT_EQ(d_->customPicture[54 + 4 * j], 15 - j);
  EXPECT_EQ(d_->customPicture[46], 16);
  EXPECT_EQ(d_->notesNeedDefaults, 1);
}

// A picture of another kind from a meter (or a meter file) is not kept: a
// run-length coded bitmap of 1,252 bytes claiming 10,950 x 10,950 pixels
// would decode to hundreds of megabytes wherever it were shown.
TEST_F(MeterSecondUnpack, APictureNotOfTheMetersKindIsNotKept) {
  const std::string claim = picturefixtures::RleBitmapClaiming(10950, 10950);
  s_->theme = 0;
  s_->customThemeSize = static_cast<uint16_t>(claim.size());
  std::memcpy(s_->customTheme, claim.data(), claim.size());
  qelclienttest::LogCapture log;
  unpackMeterSecond(*d_, *s_, tags_, kFullTagCount);
  flushQelLog();
  EXPECT_EQ(log.count("custom picture refused: 8 bits a pixel"), 1u) << log.text();
  EXPECT_EQ(d_->customPictureSize, 0);
  EXPECT_EQ(d_->customPicture[0], 0);
  EXPECT_EQ(d_->theme, 0);
}

TEST(MeterUnpack, TheTopRecordsTextsAreTerminated) {
  auto d = freshRecord();
  MeterTop top {};
  std::memset(top.serial, 'S', sizeof top.serial);
  std::memset(top.swVersion, 'V', sizeof top.swVersion);
  top.year = 24;
  top.clockType = 1;
  top.swVersionExtra = 42;
  unpackMeterTop(*d, top);
  EXPECT_EQ(std::string(d->serial), std::string(13, 'S'));
  EXPECT_EQ(std::string(d->softwareVersion), std::string(31, 'V'));
  EXPECT_EQ(d->year, 24);
  EXPECT_EQ(d->clktyp, 1);
  EXPECT_EQ(d->firmwareBuild, 42);
  EXPECT_EQ(d->setupDone, 1);
}

}  // namespace
