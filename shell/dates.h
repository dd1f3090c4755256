#pragma once
// Calendar day numbers counted from 1875 and the date texts built on them.
//
// A day number is an unsigned 16-bit count of days with 1 = 1 January 1875
// (a Friday). It covers dates up to 5 June 2054 (day number 65,535); later
// dates wrap, as the stored report settings expect.

#include <cstdint>
#include <string>
#include <string_view>

// Text ids of the date names in the language files.
inline constexpr int kTextMonthFirst = 1399;       // January .. 1410 December
inline constexpr int kTextWeekdayFirst = 1411;     // Sunday .. 1417 Saturday
inline constexpr int kTextMonthShortFirst = 1698;  // Jan .. 1709 Dec

struct DATE_RECORD {
  uint16_t dayNumber = 0;
  int32_t month = 0;  // 1..12
  int32_t day = 0;    // 1..31
  int32_t year = 0;   // four digits
  bool operator==(const DATE_RECORD&) const = default;

  // The date as text; empty when month, day and year are all 0.
  //   style 1: weekday name, ", ", month name, " ", day, ", ", year
  //   style 2: FormatLocaleDate(month, day, year)
  //   style 3: first three characters of the weekday and month names, then
  //            the day ("Fri Jan 1")
  //   other styles: empty.
  // Names come from the language texts by the day number's weekday. Texts
  // are UTF-8, which is already the form cairo draws, so `plain` (the
  // drawing form when false) gives the same text either way.
  std::string FormatDate(int style, bool plain) const;
};

// Gregorian leap years: divisible by 4 and not by 100, or divisible by 400.
bool IsLeapYear(int year);

// day + ((days from 1 January 1875 to 1 January of the year; 0 for years up
// to 1875) + (days of the months before month)) mod 65,536.
uint16_t GetDayNumber(int month, int day, int year);

// The year is the first from 1875 whose days from the origin to its end reach
// the number; the rest is split by that year's months. (Comparing the totals
// after their 16-bit wrap would send the days of 2054 before 6 June to a
// later year.)
void DayNumberToDate(uint16_t dayNumber, int& month, int& day, int& year);

// Day arithmetic without the 16-bit wrap: the same count as GetDayNumber
// (1 January 1875 is 1) held in 32 bits, for differences between dates and
// for stepping back whole days across June 2054. Month and day are taken as
// GetDayNumber takes them.
int32_t GetDayOrdinal(int month, int day, int year);
// The date of a day ordinal of 1 or more (years up to 9999).
void DayOrdinalToDate(int32_t ordinal, int& month, int& day, int& year);

// Copies month, day and year and recomputes the day number.
DATE_RECORD MakeDateRecord(const DATE_RECORD& date);

// -1, 0 or 1 by year, then month, then day (the day number is not consulted).
int CompareDateRecords(const DATE_RECORD& a, const DATE_RECORD& b);

// Month abbreviation, " ", two-digit day, ", ", year ("Mar 05, 2012").
std::string FormatShortDate(int month, int day, int year);

// The month's name (texts 1399..1410); empty for other months.
std::string GetMonthName(int month);

// The user's short-date order: 0 month-day-year, 1 day-month-year,
// 2 year-month-day: that of the language shown when UseLanguageLocale found
// its locale, else read once from the LC_TIME locale of the environment.
int GetLocaleDateOrder();

// Numbers and numeric dates follow the language shown: with the locale
// named after the language code ("DE_DE": de_DE.UTF-8) installed, it
// becomes the C run time's numeric locale (the decimal separator of printed
// numbers and of number fields) and gives the short-date order; without it
// the user's own locale (the environment's) serves, as at start-up.
// Returns the locale used, "" for the user's own.
std::string UseLanguageLocale(std::string_view languageCode);
// The order of a strftime date format (the locale's D_FMT): the order in
// which the day, month and year conversions appear; 0 when unclear.
int LocaleDateOrderFromFormat(const std::string& format);

// "%d/%d/%d" in the locale's order; empty for any other order value.
std::string FormatLocaleDate(int month, int day, int year);

// Days from start to end (seconds), counting both ends: h whole hours,
// x = h / 24; x rounded down when h mod 24 is exactly 1, else up; plus 1. So
// a daylight-saving hour between two midnights does not add a day.
int GetDayCount(int64_t startSeconds, int64_t endSeconds);

// Test seam: a fixed locale date order (-1 restores the locale's).
void SetLocaleDateOrderForTesting(int order);
