// The report preferences and their file: the exact bytes the writer
// produces, the reader's treatment of every line, and a writer that never
// leaves a damaged file behind.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>

#include "shell/device_object.h"
#include "shell/glucose_units.h"
#include "shell/report_settings.h"
#include "shell/tests/test_support.h"

namespace {

// Fills the record with values that the file format changes: a tab inside a field, a letter beyond
// ASCII, and fractions such as 90.4 and 3.9 that are written as whole numbers.
CReportSettings sampleSettings() {
  CReportSettings s;
  s.profile.SetString0("Zoë");
  s.profile.SetString1("B");
  s.profile.SetString2("C");
  s.profile.SetString3("ID\t7");  // a tab would split the field
  s.profile.value = 3;
  s.dateRange.timeFrame = 2;
  s.items[0] = REPORT_ITEM {kReportMealEvent, 70, 180, 90.4, 200.6};
  s.items[1] = REPORT_ITEM {kReportSnapshot};
  // The custom target switch is the last member here but the first field of its line in the file.
  s.targets = REPORT_TARGETS {70, 180, 3.9, 10, 60, 1};
  s.autoSave = REPORT_AUTO_SAVE {1, 2, "/home/u/Reports"};
  s.printColor = 1;
  s.quickPrint = 0;
  return s;
}

// Six lines in fixed order: profile, time frame, report items, targets, auto-save and print
// choices. Every field ends with a tab, also the last one, and every line with CR LF. An item is
// its kind and four numbers closed by "~", so 90.4 and 200.6 appear as 90 and 201, and the tab in
// "ID\t7" has become a blank.
constexpr const char* kSampleText =
    "Zoë\tB\tC\tID 7\t3\t\r\n"
    "2\t\r\n"
    "6114\t70\t180\t90\t201\t~\t6110\t0\t0\t0\t0\t~\t\r\n"
    "1\t70\t180\t4\t10\t60\t\r\n"
    "1\t2\t/home/u/Reports\t\r\n"
    "1\t0\t\r\n";

class ReportSettingsFile : public ::testing::Test {
 protected:
  ScratchDir dir_;
  std::string path_ = dir_.file(kReportSettingsFileName);
};

TEST_F(ReportSettingsFile, TheWriterProducesTheGoldenUtf16Bytes) {
  ASSERT_TRUE(SaveReportSettings(path_, sampleSettings()));
  EXPECT_EQ(ReadBinaryFile(path_), Utf16Le(kSampleText));
  // No byte-order mark: the first unit is the first letter.
  EXPECT_EQ(ReadBinaryFile(path_).substr(0, 2), std::string("Z\0", 2));
  struct stat st {};
  ASSERT_EQ(::stat(path_.c_str(), &st), 0);
  // The saved file is read-only for everyone, its owner included.
  EXPECT_EQ(st.st_mode & 0777, 0444u);

  CReportSettings empty;
  empty.items = {};
  // With no items the third line keeps its CR LF, so the lines behind it stay at their positions.
  EXPECT_NE(BuildReportSettingsText(empty).find("\r\n\r\n"), std::string::npos);  // an empty item line
}

TEST_F(ReportSettingsFile, WhatIsWrittenIsReadBackAndReplacesAReadOnlyFile) {
  WriteTextFile(path_, "old");
  ::chmod(path_.c_str(), 0444);
  const CReportSettings written = sampleSettings();
  ASSERT_TRUE(SaveReportSettings(path_, written));
  CReportSettings reader, target;
  target.isNew = 1;
  // Load fills the record passed to it, not the object it is called on.
  reader.Load(target, path_);
  EXPECT_EQ(target.profile.GetString0(), "Zoë");
  EXPECT_EQ(target.profile.GetString3(), "ID 7");
  EXPECT_EQ(target.profile.value, 3);
  EXPECT_EQ(target.dateRange.timeFrame, 2);
  ASSERT_TRUE(target.items[0] && target.items[1]);
  EXPECT_EQ(*target.items[0], (REPORT_ITEM {kReportMealEvent, 70, 180, 90, 201}));
  EXPECT_EQ(*target.items[1], REPORT_ITEM {kReportSnapshot});
  EXPECT_FALSE(target.items[2]);
  // The file held 3.9 as 4, so the fraction is lost on the way back.
  EXPECT_EQ(target.targets.meterTargetLow, 4);
  EXPECT_EQ(target.targets.hypoThreshold, 60);
  EXPECT_EQ(target.autoSave.folder, "/home/u/Reports");
  EXPECT_EQ(target.printColor, 1);
  EXPECT_EQ(target.isNew, 1);  // not part of the file

  // Nothing happens for an empty path or a missing file.
  CReportSettings untouched;
  untouched.printColor = 7;
  reader.Load(untouched, "");
  reader.Load(untouched, dir_.file("missing.zrv"));
  EXPECT_EQ(untouched.printColor, 7);
}

TEST_F(ReportSettingsFile, AFullDiskLeavesTheOldFileWhole) {
  ASSERT_TRUE(SaveReportSettings(path_, sampleSettings()));
  const std::string before = ReadBinaryFile(path_);
  CReportSettings changed = sampleSettings();
  // 500 letters take 1000 bytes in UTF-16, far beyond the limit of 100 bytes below.
  changed.autoSave.folder = std::string(500, 'f');
  // Starts as true so that the check fails if the save never runs.
  bool saved = true;
  WithFileSizeLimit(100, [&] { saved = SaveReportSettings(path_, changed); });
  EXPECT_FALSE(saved);
  EXPECT_EQ(ReadBinaryFile(path_), before);
  size_t files = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir_.path())) ++files;
  // The one file is the old one, so a failed save must also remove whatever it had begun to write.
  EXPECT_EQ(files, 1u);  // no scratch file left

  // The writer does not create missing folders; it reports failure with 0.
  EXPECT_EQ(WriteReportSettingsFile("x", dir_.file("no/such/folder/f.zrv")), 0);
}

// The reader, line by line; each case starts from a record whose fields
// all differ from what the text holds.
TEST(ReportSettingsParser, EdgeCases) {
  struct Case {
    const char* name;
    std::string text;
    std::function<void(const CReportSettings&)> check;
  };
  // One complete item group; six of them fill the list, so the 6115 behind them has to be dropped.
  const std::string six = "6110\t1\t2\t3\t4\t~\t";
  // The reader knows a line by its position alone, so each leading CR LF in a text skips one line:
  // one leads to the time frame, two to the items, three to the targets, four to auto-save and
  // five to the print choices.
  const Case cases[] = {
      {"time frame 4 reads as 1", "\r\n4\t\r\n", [](auto& r) { EXPECT_EQ(r.dateRange.timeFrame, 1); }},
      {"time frame 2", "\r\n2\t\r\n", [](auto& r) { EXPECT_EQ(r.dateRange.timeFrame, 2); }},
      {"an unknown time frame reads as 1", "\r\n-3\t\r\n", [](auto& r) { EXPECT_EQ(r.dateRange.timeFrame, 1); }},
      {"two items", "\r\n\r\n6114\t70\t180\t90\t200\t~\t6110\t0\t0\t0\t0\t~\t\r\n",
       [](auto& r) {
         ASSERT_TRUE(r.items[0] && r.items[1]);
         EXPECT_EQ(*r.items[0], (REPORT_ITEM {6114, 70, 180, 90, 200}));
         EXPECT_EQ(*r.items[1], REPORT_ITEM {6110});
         EXPECT_FALSE(r.items[2]);
       }},
      {"three numbers give the before-meal pair only", "\r\n\r\n6114\t70\t80\t90\t~\t\r\n",
       [](auto& r) { EXPECT_EQ(*r.items[0], (REPORT_ITEM {6114, 70, 80, 0, 0})); }},
      {"one number gives no pair", "\r\n\r\n6114\t70\t~\t\r\n",
       [](auto& r) { EXPECT_EQ(*r.items[0], REPORT_ITEM {6114}); }},
      {"a line that begins with ~ empties the list", "\r\n\r\n~\t\r\n", [](auto& r) { EXPECT_FALSE(r.items[0]); }},
      {"seven groups give six items", "\r\n\r\n" + six + six + six + six + six + six + "6115\t~\t\r\n",
       [](auto& r) {
         for (const auto& item : r.items) ASSERT_TRUE(item && item->kind == 6110);
       }},
      {"print choices are 1 only when 1", "\r\n\r\n\r\n\r\n\r\n2\t1\t\r\n",
       [](auto& r) {
         // The record starts with printColor 1, so the 2 in the text is seen to be written as 0
         // rather than skipped.
         EXPECT_EQ(r.printColor, 0);
         EXPECT_EQ(r.quickPrint, 1);
       }},
      {"a last line without CR LF and a field after the last tab are ignored",
       "N0\tN1\tN2\tN3\t5\textra\r\n9\t",
       [](auto& r) {
         // A field counts when a tab ends it and a line when CR LF ends it. So "extra" is dropped,
         // and the 9 of the unfinished second line leaves the time frame at 0.
         EXPECT_EQ(r.profile.GetString0(), "N0");
         EXPECT_EQ(r.profile.value, 5);
         EXPECT_EQ(r.dateRange.timeFrame, 0);
       }},
      {"a short line changes only its fields", "only\tx",
       [](auto& r) { EXPECT_EQ(r.profile.GetString1(), "old1"); }},
      {"target switch and numbers", "\r\n\r\n\r\n-7\t70.6\tabc\t1e3\t+12\t inf\t\r\n",
       [](auto& r) {
         // Any nonzero number such as -7 turns the switch on. The numbers take a sign and a
         // fraction but no exponent, so "1e3" stops at the e and reads as 1; "abc" and " inf" have
         // no digits to read and give 0.
         EXPECT_EQ(r.targets.useCustomTarget, 1);
         EXPECT_DOUBLE_EQ(r.targets.customTargetMin, 70.6);
         EXPECT_EQ(r.targets.customTargetMax, 0);
         EXPECT_EQ(r.targets.meterTargetLow, 1);
         EXPECT_EQ(r.targets.meterTargetHigh, 12);
         EXPECT_EQ(r.targets.hypoThreshold, 0);
       }},
      {"glucose values beyond what a meter measures read as not set",
       "\r\n\r\n6114\t-1\t600\t" + std::string(301, '9') + "\t70\t~\t\r\n1\t1" + std::string(300, '0') +
           "\t601\t-70\t600.5\t599.9\t\r\n",
       [](auto& r) {
         EXPECT_EQ(*r.items[0], (REPORT_ITEM {6114, 0, 600, 0, 70}));
         EXPECT_EQ(r.targets.customTargetMin, 0);
         EXPECT_EQ(r.targets.customTargetMax, 0);
         EXPECT_EQ(r.targets.meterTargetLow, 0);
         EXPECT_EQ(r.targets.meterTargetHigh, 0);
         EXPECT_DOUBLE_EQ(r.targets.hypoThreshold, 599.9);
       }},
      {"a naming choice beyond the five reads as not set", "\r\n\r\n\r\n\r\n1\t5\t/f\t\r\n",
       [](auto& r) { EXPECT_EQ(r.autoSave.namingChoice, 0); }},
      {"the last naming choice", "\r\n\r\n\r\n\r\n1\t4\t/f\t\r\n",
       [](auto& r) { EXPECT_EQ(r.autoSave.namingChoice, 4); }},
      {"auto-save and numbers too large", "\r\n\r\n\r\n\r\n99999999999\t2\t/f\t\r\n",
       [](auto& r) {
         // 99999999999 does not fit in 32 bits and reads as 0 instead of a wrapped number; the
         // fields behind it are read as usual.
         EXPECT_EQ(r.autoSave.enabled, 0);
         EXPECT_EQ(r.autoSave.namingChoice, 2);
         EXPECT_EQ(r.autoSave.folder, "/f");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CReportSettings r;
    for (int i = 0; i < 4; ++i) r.profile.setText(i, "old" + std::to_string(i));
    r.dateRange.timeFrame = 0;
    // Gives the case that begins with "~" an item to remove.
    r.items[0] = REPORT_ITEM {1, 1, 1, 1, 1};
    r.printColor = 1;
    r.targets = REPORT_TARGETS {9, 9, 9, 9, 9, 0};
    r.autoSave = REPORT_AUTO_SAVE {7, 7, "old"};
    // Damaged fields do not make the reader fail; it returns true for all of these texts.
    EXPECT_TRUE(ParseReportSettings(c.text, r));
    c.check(r);
  }
}

TEST_F(ReportSettingsFile, AFileThatIsNoUtf16TextChangesNothing) {
  // The bytes are the units 0xD800 and 0x0041 in little-endian order. The length is given because
  // the text contains zero bytes.
  WriteTextFile(path_, std::string("\x00\xD8\x41\x00", 4));  // an unpaired surrogate
  CReportSettings reader, target;
  target.quickPrint = 5;
  reader.Load(target, path_);
  EXPECT_EQ(target.quickPrint, 5);
}

TEST(ReportSettingsCopy, CopiesAllButTheFlagAndTheFrameworkDates) {
  CReportSettings source = sampleSettings();
  source.isNew = 1;
  // The day number is left at 0 on purpose: the copy must work it out from month, day and year.
  source.dateRange.start = DATE_RECORD {0, 3, 17, 2012};
  source.dateRange.date3 = DATE_RECORD {0, 1, 1, 2013};
  CReportSettings target;
  // The source has no fifth item, so the copy has to clear this one rather than merge the lists.
  target.items[4] = REPORT_ITEM {6115};
  ASSERT_TRUE(source.CopyTo(target));
  EXPECT_EQ(target.isNew, 0);
  EXPECT_EQ(target.profile.GetString0(), "Zoë");
  EXPECT_EQ(target.dateRange.start.dayNumber, GetDayNumber(3, 17, 2012));
  EXPECT_EQ(target.dateRange.date3.year, 0);
  EXPECT_FALSE(target.items[4]);
  ASSERT_TRUE(target.items[0]);
  source.items[0]->afterMealHigh = 1;  // items are the target's own
  // Still 200.6 and not 201: a copy keeps the fraction that the file would round away.
  EXPECT_EQ(target.items[0]->afterMealHigh, 200.6);
  // The result points into the array that was passed in, so it is valid only as long as that item
  // is.
  EXPECT_EQ(FindReportItem6114(target.items), &*target.items[0]);
  target.items[0]->kind = kReportSnapshot;
  EXPECT_EQ(FindReportItem6114(target.items), nullptr);
}

class ReportSettingsDefaults : public ShellServicesTest {
 protected:
  void SetUp() override {
    ShellServicesTest::SetUp();
    const char* tz = std::getenv("TZ");
    // Copied into a string, because setenv may invalidate the text that getenv returned.
    oldTz_ = tz ? tz : "";
    hadTz_ = tz != nullptr;
    setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    // Makes the C library take up the new zone before the test converts any time.
    tzset();
  }
  void TearDown() override {
    SetScreenHostRecord(nullptr);
    if (hadTz_)
      setenv("TZ", oldTz_.c_str(), 1);
    else
      unsetenv("TZ");
    // Needed after the restore as well, or later tests could still run with the zone set here.
    tzset();
    ShellServicesTest::TearDown();
  }
  std::string oldTz_;
  bool hadTz_ = false;
};

TEST_F(ReportSettingsDefaults, TheResetTakesConfiguredTargetsAndFourteenDaysAcrossASummerTimeChange) {
  LoadConfig({{"customGlucoseTargetMin", "72"}, {"customGlucoseTargetMax", "181"}, {"hypoThreshold", "65"}});
  auto host = std::make_unique<DeviceObject>();
  host->glucoseUnit = 0;  // mmol/L
  host->targetLow = 90;
  host->targetHigh = 180;
  SetScreenHostRecord(host.get());

  std::tm noon {};
  // std::tm counts years from 1900 and months from 0, so this is 30 March 2012. Summer time began
  // on 25 March, inside the range, which makes one of its days 23 hours long.
  noon.tm_year = 112;
  noon.tm_mon = 2;
  noon.tm_mday = 30;
  noon.tm_hour = 12;
  // Leaves it to mktime to find out whether summer time applies.
  noon.tm_isdst = -1;
  REPORT_DATE_RANGE range;
  range.timeFrame = 3;
  SetDefaultReportDateRange(range, std::mktime(&noon));
  EXPECT_EQ(range.timeFrame, 1);
  EXPECT_EQ(range.start.month, 3);
  // 17 to 30 March are fourteen days with both ends counted, so the start lies 13 days before the
  // end.
  EXPECT_EQ(range.start.day, 17);
  EXPECT_EQ(range.end.day, 30);
  EXPECT_EQ(range.end.dayNumber, GetDayNumber(3, 30, 2012));

  CReportSettings s = sampleSettings();
  s.isNew = 1;
  s.Reset();
  EXPECT_EQ(s.isNew, 1);
  EXPECT_EQ(s.profile.GetString0(), "");
  EXPECT_EQ(s.targets.useCustomTarget, 1);
  EXPECT_EQ(s.targets.customTargetMin, 72);
  EXPECT_EQ(s.targets.customTargetMax, 181);
  EXPECT_EQ(s.targets.hypoThreshold, 65);
  // The host's limits are converted to its unit, 90 / 18 = 5.0 and 180 / 18 = 10.0, while the
  // configured targets above stay as they were written. The comparison is made in float because
  // the conversion yields a float.
  EXPECT_FLOAT_EQ(static_cast<float>(s.targets.meterTargetLow), 5.0f);
  EXPECT_FLOAT_EQ(static_cast<float>(s.targets.meterTargetHigh), 10.0f);
  ASSERT_TRUE(s.items[0]);
  EXPECT_EQ(s.items[0]->kind, kReportSnapshot);
  EXPECT_FALSE(s.items[1]);
  EXPECT_EQ(s.printColor, 0);
}

}  // namespace
