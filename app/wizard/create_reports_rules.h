#pragma once
// The rules of the create-reports page that need no window: local dates as
// time values, the date field's text, the time frames, the range check, the
// target check, reading a typed number with the user's decimal separator and
// shortening a text for a small label.

#include <ctime>
#include <string>
#include <string_view>

#include "shell/dates.h"

namespace createreports {

// The local midnight of a calendar date (daylight saving left to the
// system); 0 when the date has no local time.
std::time_t LocalMidnight(int year, int month, int day);
// The local calendar date of t; false when it has none.
bool LocalDate(std::time_t t, int& year, int& month, int& day);
// The local midnight of t's local date (0 when it has none).
std::time_t MidnightOf(std::time_t t);
// The stored form of t's local date with its day number; 0/0/0 when t has
// no local date.
DATE_RECORD DateRecordOf(std::time_t t);
// Whether two times fall on the same local date.
bool SameLocalDate(std::time_t a, std::time_t b);

// A date field's text: split at each "/" (empty pieces skipped), exactly three
// pieces read as integers (their leading digits; none read as 0) in the
// order (0 month-day-year, 1 day-month-year, 2 year-month-day). True for a
// real date with 1990 <= year <= lastYear.
bool ParseDateText(std::string_view text, int order, int lastYear, int& year, int& month, int& day);
// A date field's text as the user types it: ParseDateText in the user's
// date order (GetLocaleDateOrder) with the local year of now as the last
// year; the local midnight of that date, or 0 when the text is no such date.
std::time_t ReadDateText(std::string_view text, std::time_t now);

// The first day of time frame code 0..3 (7, 14, 21, 28 days ending today,
// today being a local midnight): today less n - 1 days, an hour later when
// that lands at 23 o'clock (a daylight-saving change lies between), taken
// at its local midnight. Other codes give 0.
std::time_t TimeFrameStart(int code, std::time_t today);

// The check of a report range against today (a local midnight): 0 when it
// may be used; -1 when start or end lies before firstYear (no message); else
// the text id of the first failing rule: 1510 start after today, 1511 end
// after today, 1790 end before start.
inline constexpr int kFirstRangeYear = 1990;
int CheckDateRange(std::time_t start, std::time_t end, std::time_t today, int firstYear = kFirstRangeYear);

// A number as typed in a decimal field: the user's separator ("." when
// decimalPoint, else ",") is read as the decimal point; the leading number
// of the text, 0 when there is none.
double ReadTypedNumber(std::string_view text, bool decimalPoint);
// A value formatted for such a field: "%.0f" or "%.1f" with the user's
// separator.
std::string FormatTypedNumber(double value, int decimals, bool decimalPoint);

// text without the blanks at both ends.
std::string TrimBlanks(const std::string& text);

// text when it has at most `limit` characters (UTF-8), else its first `keep`
// characters followed by "...".
std::string ShortenText(const std::string& text, size_t limit, size_t keep);

// The glucose-target check. Values in the display unit; the hypo limits in
// mg/dL as configured. The first failing rule wins: the order of the low
// and high targets (1507), the low target's range, the high target's range
// (1508 mg/dL, 1555 mmol/L, both naming the range), the hypo threshold's
// range (1509 or 1676 naming the maximum).
struct TargetProblem {
  int textId = 0;  // 0: the values may be used
  std::string message;
};
TargetProblem CheckTargets(bool mgdl, double low, double high, double hypo, int hypoMinMgdl, int hypoMaxMgdl);

// The days a daily range covers, both ends included: the whole hours between
// the two times, in days rounded up, except that one hour over a whole
// number of days (a daylight-saving change) rounds down; then one more.
int DailyDayCount(std::time_t start, std::time_t end);

// The meal-target check, values in the display unit (before-meal low and
// high, after-meal low and high). The first failing rule wins: all four 0
// (1571, not logged), the before-meal range (1585 mg/dL, 1586 mmol/L), the
// before-meal order (1507), the after-meal range (1587, 1588), the
// after-meal order (1507).
struct MealTargetProblem {
  int textId = 0;  // 0: the values may be used
  bool logged = false;
};
MealTargetProblem CheckMealTargets(bool mgdl, double beforeLow, double beforeHigh, double afterLow, double afterHigh);

}  // namespace createreports
