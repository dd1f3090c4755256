/*
 * Checks calendar arithmetic and the date texts built on it. Days are counted from 1 January 1875
 * as day 1, in 16 bits, where the count wraps, and in 32 bits, where it goes on. Date records
 * carry the 16-bit number next to month, day and year, and weekdays follow from it. Names come
 * from the loaded language and numeric order from the locale or a test setting, so a test sets
 * these before it formats.
 */
#include "shell/dates.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>

#include "platform/process.h"

#include "shell/app_config.h"
#include "shell/tests/test_support.h"

namespace {

// The number is the days of the earlier years plus the day within the year: 29 February 1876 is
// 365 + 31 + 29 = 425.
struct DayCase {
  int month, day, year;
  unsigned dayNumber;
};

// Day numbers across the origin, leap and non-leap century years and the end
// of the 16-bit range.
const DayCase kDays[] = {
    {1, 1, 1875, 1},         {12, 31, 1875, 365},    {1, 1, 1876, 366},
    {2, 29, 1876, 425},      {3, 1, 1876, 426},      {12, 31, 1876, 731},
    {1, 1, 1877, 732},       {2, 28, 1900, 9190},    {3, 1, 1900, 9191},
    {1, 1, 1901, 9497},      {2, 29, 2000, 45715},   {3, 1, 2000, 45716},
    {1, 1, 2001, 46022},     {9, 3, 2012, 50285},     {3, 9, 2012, 50107},    {6, 5, 2054, 65535},
};

}  // namespace

TEST(Dates, LeapYearsFollowTheGregorianRule) {
  EXPECT_TRUE(IsLeapYear(1876));
  EXPECT_FALSE(IsLeapYear(1875));
  EXPECT_FALSE(IsLeapYear(1900));
  EXPECT_TRUE(IsLeapYear(2000));
  EXPECT_TRUE(IsLeapYear(2012));
  EXPECT_FALSE(IsLeapYear(2100));
  EXPECT_TRUE(IsLeapYear(2400));
}

TEST(Dates, DayNumbersFromTheOrigin) {
  for (const DayCase& c : kDays) {
    EXPECT_EQ(GetDayNumber(c.month, c.day, c.year), c.dayNumber)
        << c.month << "/" << c.day << "/" << c.year;
    int m, d, y;
    DayNumberToDate(static_cast<uint16_t>(c.dayNumber), m, d, y);
    EXPECT_EQ(m, c.month) << c.dayNumber;
    EXPECT_EQ(d, c.day) << c.dayNumber;
    EXPECT_EQ(y, c.year) << c.dayNumber;
  }
}

TEST(Dates, LeapDaysCountOnlyInLeapYears) {
  EXPECT_EQ(GetDayNumber(3, 1, 1900) - GetDayNumber(2, 28, 1900), 1);
  EXPECT_EQ(GetDayNumber(3, 1, 2000) - GetDayNumber(2, 28, 2000), 2);
  EXPECT_EQ(GetDayNumber(1, 1, 2013) - GetDayNumber(1, 1, 2012), 366);
  EXPECT_EQ(GetDayNumber(1, 1, 2014) - GetDayNumber(1, 1, 2013), 365);
}

TEST(Dates, EveryDayNumberMapsBackToItsDate) {
  // Starts at 1 because 0 is reached only by wrapping. The counter is wider than 16 bits; in a
  // uint16_t, n <= 65535 would hold forever.
  for (unsigned n = 1; n <= 65535; ++n) {
    int m, d, y;
    DayNumberToDate(static_cast<uint16_t>(n), m, d, y);
    ASSERT_EQ(GetDayNumber(m, d, y), n) << m << "/" << d << "/" << y;
  }
}

TEST(Dates, DatesAfterJune2054Wrap) {
  // 6 June 2054 is day 65,536, which is 0 in 16 bits.
  EXPECT_EQ(GetDayNumber(6, 6, 2054), 0);
  EXPECT_EQ(GetDayNumber(6, 7, 2054), 1);
}

TEST(Dates, YearsBeforeTheOriginCountOnlyTheirOwnDays) {
  EXPECT_EQ(GetDayNumber(1, 1, 1870), 1);
  // Nothing is subtracted for the years up to 1875, but the leap day of the year itself counts,
  // giving 61.
  EXPECT_EQ(GetDayNumber(3, 1, 1872), 31 + 29 + 1);
}

TEST(Dates, MakeAndCompareDateRecords) {
  DATE_RECORD a;
  a.month = 3;
  a.day = 1;
  a.year = 2000;
  // This number does not fit the date; MakeDateRecord replaces it with one computed from month,
  // day and year.
  a.dayNumber = 7;
  DATE_RECORD made = MakeDateRecord(a);
  EXPECT_EQ(made.dayNumber, 45716);
  EXPECT_EQ(made.month, 3);

  DATE_RECORD b = made;
  EXPECT_EQ(CompareDateRecords(made, b), 0);
  b.day = 2;
  EXPECT_EQ(CompareDateRecords(made, b), -1);
  EXPECT_EQ(CompareDateRecords(b, made), 1);
  b = made;
  // December 1999 against March 2000: the year decides, although the month is larger.
  b.year = 1999;
  b.month = 12;
  EXPECT_EQ(CompareDateRecords(made, b), 1);
  b = made;
  b.dayNumber = 1;  // not consulted
  EXPECT_EQ(CompareDateRecords(made, b), 0);
}

// The arguments are seconds. The span is rounded to whole days before 1 is added: 23 h and 25 h
// both round to 1 and give 2, where a plain division would turn 23 h into 0 days.
TEST(Dates, DayCountCountsBothEndsAndIgnoresOneDaylightSavingHour) {
  const int64_t h = 3600;
  EXPECT_EQ(GetDayCount(1000, 1000), 1);
  EXPECT_EQ(GetDayCount(0, 25 * h), 2);
  EXPECT_EQ(GetDayCount(0, 23 * h), 2);
  EXPECT_EQ(GetDayCount(0, 24 * h), 2);
  EXPECT_EQ(GetDayCount(0, 48 * h), 3);
  EXPECT_EQ(GetDayCount(0, 7 * 24 * h + h), 8);
}

// 0 is month first, 1 day first and 2 year first. In these formats the first conversion settles
// it; %D stands for %m/%d/%y and %F for %Y-%m-%d, and an empty format falls back to 0.
TEST(Dates, LocaleDateOrderFromTheLocaleFormat) {
  EXPECT_EQ(LocaleDateOrderFromFormat("%m/%d/%y"), 0);
  EXPECT_EQ(LocaleDateOrderFromFormat("%D"), 0);
  EXPECT_EQ(LocaleDateOrderFromFormat("%d.%m.%Y"), 1);
  EXPECT_EQ(LocaleDateOrderFromFormat("%d/%m/%y"), 1);
  EXPECT_EQ(LocaleDateOrderFromFormat("%e. %B %Y"), 1);
  EXPECT_EQ(LocaleDateOrderFromFormat("%Y-%m-%d"), 2);
  EXPECT_EQ(LocaleDateOrderFromFormat("%F"), 2);
  EXPECT_EQ(LocaleDateOrderFromFormat("%Ey/%m/%d"), 2);
  EXPECT_EQ(LocaleDateOrderFromFormat(""), 0);
}

class DateTexts : public ShellServicesTest {};

TEST_F(DateTexts, LocaleDateInEachOrder) {
  SetLocaleDateOrderForTesting(0);
  EXPECT_EQ(FormatLocaleDate(3, 5, 2012), "3/5/2012");
  SetLocaleDateOrderForTesting(1);
  EXPECT_EQ(FormatLocaleDate(3, 5, 2012), "5/3/2012");
  SetLocaleDateOrderForTesting(2);
  EXPECT_EQ(FormatLocaleDate(3, 5, 2012), "2012/3/5");
  // An order outside 0 to 2 gives an empty text, not a default order.
  SetLocaleDateOrderForTesting(7);
  EXPECT_EQ(FormatLocaleDate(3, 5, 2012), "");
}

TEST_F(DateTexts, FormatDateStylesInEnglish) {
  LoadAssetLanguage("EN_US");
  // Style 2 is the numeric date and follows this order; styles 1 and 3 spell out names.
  SetLocaleDateOrderForTesting(0);
  DATE_RECORD origin = MakeDateRecord(DATE_RECORD{0, 1, 1, 1875});
  EXPECT_EQ(origin.FormatDate(1, true), "Friday, January 1, 1875");
  EXPECT_EQ(origin.FormatDate(1, false), "Friday, January 1, 1875");
  EXPECT_EQ(origin.FormatDate(2, true), "1/1/1875");
  EXPECT_EQ(origin.FormatDate(3, true), "Fri Jan 1");
  EXPECT_EQ(origin.FormatDate(4, true), "");
  EXPECT_EQ(DATE_RECORD{}.FormatDate(1, true), "");

  // 9 March 2012 was a Friday, 10 March a Saturday, 11 March a Sunday.
  EXPECT_EQ(MakeDateRecord(DATE_RECORD{0, 3, 9, 2012}).FormatDate(1, true), "Friday, March 9, 2012");
  EXPECT_EQ(MakeDateRecord(DATE_RECORD{0, 3, 10, 2012}).FormatDate(3, true), "Sat Mar 10");
  EXPECT_EQ(MakeDateRecord(DATE_RECORD{0, 3, 11, 2012}).FormatDate(3, true), "Sun Mar 11");
}

TEST_F(DateTexts, WeekdaysFollowTheDayNumber) {
  LoadAssetLanguage("EN_US");
  // Day 1 is a Friday and the names repeat after seven days. 9 March 2012 is day 50,107, which
  // leaves 1 when divided by 7, so it is a Friday too.
  const char* names[] = {"Fri", "Sat", "Sun", "Mon", "Tue", "Wed", "Thu", "Fri"};
  for (int i = 0; i < 8; ++i) {
    DATE_RECORD d = MakeDateRecord(DATE_RECORD{0, 1, 1 + i, 1875});
    EXPECT_EQ(d.FormatDate(3, true).substr(0, 3), names[i]) << i;
  }
}

TEST_F(DateTexts, ShortDatesAndMonthNames) {
  LoadAssetLanguage("EN_US");
  EXPECT_EQ(FormatShortDate(3, 5, 2012), "Mar 05, 2012");
  EXPECT_EQ(FormatShortDate(12, 25, 2013), "Dec 25, 2013");
  // A month outside 1 to 12 has an empty name; the rest of the date is still written.
  EXPECT_EQ(FormatShortDate(13, 5, 2012), " 05, 2012");
  EXPECT_EQ(GetMonthName(1), "January");
  EXPECT_EQ(GetMonthName(12), "December");
  EXPECT_EQ(GetMonthName(0), "");
  EXPECT_EQ(GetMonthName(13), "");
}

TEST_F(DateTexts, NamesFollowTheLanguageFile) {
  LoadAssetLanguage("DE_DE");
  DATE_RECORD d = MakeDateRecord(DATE_RECORD{0, 3, 9, 2012});
  EXPECT_EQ(d.FormatDate(1, true), "Freitag, März 9, 2012");
  // Three characters, not three bytes: "Mär" keeps its umlaut whole.
  EXPECT_EQ(d.FormatDate(3, true), "Fr Mär 9");
  // FormatShortDate does not cut names to three characters: German gives März where English gives
  // Mar.
  EXPECT_EQ(FormatShortDate(3, 5, 2012), "März 05, 2012");
}

// Short weekday names are the language's own, not the first three letters
// of the full names (German writes "Di", not "Die").
TEST_F(DateTexts, ShortWeekdaysAreTheLanguagesOwn) {
  const struct {
    const char* language;
    const char* names[7];  // 11 .. 17 March 2012, Sunday .. Saturday
  } cases[] = {{"EN_US", {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"}},
               {"DE_DE", {"So", "Mo", "Di", "Mi", "Do", "Fr", "Sa"}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.language);
    LoadAssetLanguage(c.language);
    for (int i = 0; i < 7; ++i) {
      const std::string text = MakeDateRecord(DATE_RECORD{0, 3, 11 + i, 2012}).FormatDate(3, true);
      // Cut at the first space, because the short names differ in length: Sun against So.
      EXPECT_EQ(text.substr(0, text.find(' ')), c.names[i]) << i;
    }
  }
}

// Numbers and numeric dates follow the language shown when its locale is
// installed (here built into a folder of the test's own), else the user's.
TEST(Dates, NumbersAndNumericDatesFollowTheLanguageShown) {
  ScratchDir dir;
  for (const char* name : {"de_DE", "en_US"})
    if (platform::runAndWait({"localedef", "-i", name, "-f", "UTF-8", dir.file(std::string(name) + ".UTF-8")},
                             60000) != 0)
      GTEST_SKIP() << "localedef could not build " << name << ".UTF-8";
  // glibc looks for locales in LOCPATH, so the ones just built are found. LC_ALL makes C the
  // user's own locale, which the last two cases fall back to.
  setenv("LOCPATH", dir.path().c_str(), 1);
  setenv("LC_ALL", "C", 1);
  // snprintf takes its decimal separator from the locale in force at the call, so this shows
  // whether LC_NUMERIC really changed.
  auto number = [] {
    char text[16];
    std::snprintf(text, sizeof text, "%.1f", 54.8);
    return std::string(text);
  };
  const struct {
    const char* language;
    const char* locale;
    const char* date;
    const char* number;
  } cases[] = {
      {"DE_DE", "de_DE.UTF-8", "18/12/2026", "54,8"},
      {"EN_US", "en_US.UTF-8", "12/18/2026", "54.8"},
      {"XX_NOWHERE", "", "12/18/2026", "54.8"},  // not installed: the user's own (C here)
      {"../DE", "", "12/18/2026", "54.8"},       // no language code
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.language);
    EXPECT_EQ(UseLanguageLocale(c.language), c.locale);
    EXPECT_EQ(FormatLocaleDate(12, 18, 2026), c.date);
    EXPECT_EQ(number(), c.number);
  }
  // The locale and the environment belong to the whole process and would otherwise carry over into
  // later tests.
  std::setlocale(LC_NUMERIC, "C");
  unsetenv("LC_ALL");
  unsetenv("LOCPATH");
}

TEST(Dates, DayOrdinalsGoOnPastTheSixteenBitRange) {
  for (const DayCase& c : kDays) EXPECT_EQ(GetDayOrdinal(c.month, c.day, c.year), static_cast<int32_t>(c.dayNumber));
  EXPECT_EQ(GetDayOrdinal(6, 6, 2054), 65536);
  EXPECT_EQ(GetDayNumber(6, 6, 2054), 0);
  const int32_t firstOf2060 = GetDayOrdinal(1, 1, 2060);
  int month = 0, day = 0, year = 0;
  DayOrdinalToDate(firstOf2060 - 1, month, day, year);
  // Year, month and day are packed into one number, so a single comparison checks the three.
  EXPECT_EQ(year * 10000 + month * 100 + day, 20591231);
  DayOrdinalToDate(GetDayOrdinal(2, 29, 2056), month, day, year);
  EXPECT_EQ(year * 10000 + month * 100 + day, 20560229);
}
