// The date writer with the language's names, report file names, meter
// pictures by model, target ranges, the amount choice with its English
// fallback, and the bounded 8-bit copy.

#include "shell/text_date_utils.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "shell/app_config.h"
#include "shell/checked_format.h"
#include "shell/device_object.h"
#include "shell/report_settings.h"
#include "shell/tests/test_support.h"

namespace {

// Fixture shared by the tests below. Expected names are mostly looked up with GetLocalizedString
// rather than spelled out, so these checks pin the text ids and not the wording of the language
// file.
class TextDateUtilsTest : public ShellServicesTest {
 protected:
  void SetUp() override {
    // The base fixture is set up first, and the language texts are loaded on top of it. A test
    // that replaces them, as the amount test does, affects only itself because SetUp runs again
    // for the next one.
    ShellServicesTest::SetUp();
    LoadAssetLanguage("EN_US");
  }
  // Fills both halves of the record: "%A" reads only dayNumber, while the other directives read
  // month, day and year. Deriving the number from the same date keeps the two in step.
  static DATE_RECORD date(int month, int day, int year) {
    DATE_RECORD d;
    d.month = month;
    d.day = day;
    d.year = year;
    d.dayNumber = GetDayNumber(month, day, year);
    return d;
  }
};

TEST_F(TextDateUtilsTest, PatternsWriteDatesWithTheLanguageNames) {
  // When ok is false, expected is empty, because a refused pattern must leave nothing behind, not
  // even the part written before the bad directive. "%d %a" has already produced "5 " when "%a" is
  // refused.
  struct Case {
    const char* pattern;
    DATE_RECORD date;
    bool ok;
    std::string expected;
  };
  const DATE_RECORD march5 = date(3, 5, 2024);
  const Case cases[] = {
      {"%d/%M/%Y", march5, true, "5/03/2024"},
      {"%D.%m.%y", march5, true, "05.3.24"},
      {"%B %d", march5, true, GetLocalizedString(1401) + " 5"},
      {"%b", march5, true, GetLocalizedString(1700)},
      {"%A, 100%%", march5, true, GetLocalizedString(1413) + ", 100%"},  // a Tuesday
      {"", march5, true, ""},
      {"plain", march5, true, "plain"},
      {"%d %a", march5, false, ""},
      {"%Q", march5, false, ""},
      {"trailing %", march5, false, ""},
      // Months outside 1..12 have no name: refused instead of read past the table.
      {"%B", date(0, 5, 2024), false, ""},
      {"%b %d", date(13, 5, 2024), false, ""},
      {"%M/%d", date(13, 5, 2024), true, "13/5"},
  };
  for (const Case& c : cases) {
    // Starts with a leftover text so that the comparison also shows that out is replaced, not
    // appended to, on success and on failure.
    std::string out = "old";
    EXPECT_EQ(GetMonthAndDayNames(c.pattern, c.date, out), c.ok) << c.pattern;
    EXPECT_EQ(out, c.expected) << c.pattern;
  }
}

TEST_F(TextDateUtilsTest, WeekdaysFollowTheDayNumber) {
  // Day 1 is a Friday, text 1416. Day 3 wraps to Sunday, 1411, and day 9 is a Saturday like day 2.
  // Day 0 checks the step below the first day, which must give Thursday, 1415, and not a negative
  // index.
  const std::pair<uint16_t, int> cases[] = {{1, 1416}, {2, 1417}, {3, 1411}, {9, 1417}, {0, 1415}};
  for (auto [dayNumber, textId] : cases) {
    DATE_RECORD d;
    d.dayNumber = dayNumber;
    std::string out;
    ASSERT_TRUE(GetMonthAndDayNames("%A", d, out));
    EXPECT_EQ(out, GetLocalizedString(textId)) << dayNumber;
  }
}

TEST_F(TextDateUtilsTest, ReportFileNamesByStyle) {
  CReportProfile profile;
  const std::string date = "_030524.pdf";
  // Captures profile by reference, so each later SetString call shows in the next name without
  // building the lambda again.
  auto name = [&](int style) { return BuildReportPdfName(style, profile, "SN123", 3, 5, 2024); };
  EXPECT_EQ(name(1), "SN123" + date);
  EXPECT_EQ(name(2), "SN123" + date);
  EXPECT_EQ(name(3), "SN123" + date);
  EXPECT_EQ(name(4), "SN123" + date);
  // Style 5 is not a known style: the base stays empty and the serial does not stand in, so the
  // name starts with the separator.
  EXPECT_EQ(name(5), date);
  // A part without a text leaves no empty part between the separators.
  profile.SetString0("Ann");
  EXPECT_EQ(name(1), "Ann" + date);
  profile.SetString2("Lee");
  EXPECT_EQ(name(1), "Lee_Ann" + date);
  // Text 3 is still empty here, so style 3 is left with text 2 alone. Once "ID7" is set below, the
  // same style gives both parts.
  EXPECT_EQ(name(3), "Lee" + date);
  profile.SetString1("B");
  profile.SetString3("ID7");
  EXPECT_EQ(name(1), "Lee_Ann_B" + date);
  EXPECT_EQ(name(2), "ID7" + date);
  EXPECT_EQ(name(3), "ID7_Lee" + date);
  EXPECT_EQ(name(0), date);
}

TEST_F(TextDateUtilsTest, MeterPicturesAndNamesByModelCode) {
  struct Case {
    int model;
    const char* large;
    const char* small;
    int nameId;
  };
  // Codes 1 and 5 are the ends of the range with pictures of their own. 0, 6, 255 and -1 lie
  // outside it and must all land on the default pair and text 1106.
  const Case cases[] = {
      {0, "MeterPNG.png", "small_meter.png", 1106},
      {1, "QV_Harlune_Meter.png", "QV_Harlune_Meter_small.png", 2060},
      {2, "QV_Mosk_Meter.png", "QV_Mosk_Meter_small.png", 2060},
      {3, "Brimstead_Varlo_Meter.png", "Brimstead_Varlo_Meter_small.png", 2060},
      {4, "QV_Harlune_Mosk_Meter-no_logo.png", "QV_Harlune_Mosk_Meter-small.png", 2060},
      {5, "QV_Quask_Meter.png", "QV_Quask_Meter_small.png", 2060},
      {6, "MeterPNG.png", "small_meter.png", 1106},
      {255, "MeterPNG.png", "small_meter.png", 1106},
      {-1, "MeterPNG.png", "small_meter.png", 1106},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MeterPictureFileName(true, c.model), c.large) << c.model;
    EXPECT_EQ(MeterPictureFileName(false, c.model), c.small) << c.model;
    EXPECT_EQ(MeterModelName(c.model), GetLocalizedString(c.nameId)) << c.model;
  }
}

TEST_F(TextDateUtilsTest, TargetRangeTakesCustomThenWeeklyPatternThenConfiguration) {
  // The three sources get different numbers, so each result shows which one was used. 72.5 also
  // shows that the configured text is read as a decimal number, and it has an exact binary form,
  // so comparing with equality works.
  LoadConfig({{"customGlucoseTargetMin", "72.5"}, {"customGlucoseTargetMax", "170"}});
  CReportSettings settings;
  settings.targets.useCustomTarget = 0;
  settings.targets.customTargetMin = 80;
  settings.targets.customTargetMax = 160;
  auto record = std::make_unique<DeviceObject>();
  record->targetLow = 90;
  record->targetHigh = 140;
  double low = 0, high = 0;

  GetGlucoseTargetRange(settings, record.get(), low, high);
  EXPECT_EQ(std::make_pair(low, high), std::make_pair(72.5, 170.0));
  // The record held 90 and 140 during the first call too. Only this switch brings them into use.
  record->targetOn = 1;
  GetGlucoseTargetRange(settings, record.get(), low, high);
  EXPECT_EQ(std::make_pair(low, high), std::make_pair(90.0, 140.0));
  settings.targets.useCustomTarget = 1;
  GetGlucoseTargetRange(settings, record.get(), low, high);
  EXPECT_EQ(std::make_pair(low, high), std::make_pair(80.0, 160.0));
  // With the custom range off again and no record, the call must skip the weekly pattern without
  // touching the null pointer and fall through to the configuration.
  settings.targets.useCustomTarget = 0;
  GetGlucoseTargetRange(settings, nullptr, low, high);
  EXPECT_EQ(std::make_pair(low, high), std::make_pair(72.5, 170.0));
}

TEST_F(TextDateUtilsTest, AmountChoicesAndTheEnglishFallback) {
  EXPECT_EQ(FormatAmountChoice(0), "10 g per serving");
  EXPECT_EQ(FormatAmountChoice(2), "15 g per serving");
  EXPECT_EQ(FormatAmountChoice(3), "12.5 g per serving");
  EXPECT_EQ(FormatAmountChoice(4), "");
  EXPECT_EQ(FormatAmountChoice(-1), "");

  // A translation whose conversions differ from the caller's arguments is
  // never used as a format: the English text stands in.
  WriteTextFile(programDir_.file("bad.xml"), LanguageXml({{"1563", "%s Gramm"}, {"1640", "%d %d"}}));
  // Drops the texts loaded in SetUp, so that 1563 and 1640 come from bad.xml and other ids have no
  // text.
  ClearLocalizationMap();
  LoadLocalizationMap(programDir_.file("bad.xml"), kLanguageXPath, kKeyAttribute, kValueAttribute);
  EXPECT_EQ(FormatAmountChoice(1), "12 g per serving");
  // "%s Gramm" has no "%d" to turn into "%.1f", so it stays as it is, does not fit the number
  // 12.5, and the English pattern is used.
  EXPECT_EQ(FormatAmountChoice(3), "12.5 g per serving");
  // "%d %d" asks for two values and only one is passed, so the English text is formatted instead.
  EXPECT_EQ(FormatLanguageText(1640, "1 unit per %d g", {12}), "1 unit per 12 g");
  EXPECT_EQ(FormatLanguageText(9999, "missing %d", {3}), "missing 3");
  // Neither the translation nor the English text fits one integer, so the result is empty.
  EXPECT_EQ(FormatLanguageText(1640, "%s", {12}), "");
}

TEST_F(TextDateUtilsTest, NarrowCopiesStayInsideTheirField) {
  char field[8];
  // The filler makes every byte that the copy writes, or leaves alone, visible in the checks.
  std::memset(field, 'x', sizeof field);
  CopyToNarrowBuffer("Müller-Lüdenscheidt", field, 6);
  // With size 6 there is room for five characters and the zero. The two UTF-8 bytes of "ü" become
  // the single byte FC, so "Müller" is cut after "Mülle" in 8-bit characters, and byte 6 keeps its
  // filler.
  EXPECT_EQ(std::string(field, 6), std::string("M\xFCller", 5) + '\0');
  EXPECT_EQ(field[6], 'x');
  CopyToNarrowBuffer("ab", field);
  // The array overload takes the size 8 from the field itself, and all six bytes after "ab" are
  // zero, with no remains of the longer text.
  EXPECT_EQ(std::string(field, 8), std::string("ab\0\0\0\0\0\0", 8));
  CopyToNarrowBuffer("never", field, 0);
  // Size 0 leaves the field untouched, so the 'a' of the previous copy is still there.
  EXPECT_EQ(field[0], 'a');

  EXPECT_EQ(StringToInt("  -42abc"), -42);
  EXPECT_EQ(StringToInt("+7"), 7);
  EXPECT_EQ(StringToInt("abc"), 0);
  EXPECT_EQ(StringToInt("99999999999"), INT32_MAX);
}

}  // namespace
