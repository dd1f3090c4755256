/*
 * Plain calculations behind the form: typed texts become dates and numbers, and the results are
 * tested against the allowed ranges. Dates travel as local-midnight time values, with 0 standing
 * for no usable date, and a check reports the text id of the first rule broken. ReadDateText
 * splits and validates through ParseDateText before LocalMidnight builds the time value. No state
 * is kept between calls, but results depend on the local time zone and, for ReadDateText, on the
 * locale's date order.
 */
#include "app/wizard/create_reports_rules.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <vector>

#include "shell/app_config.h"
#include "shell/checked_format.h"
#include "shell/dates.h"

namespace createreports {

namespace {

// Seconds in a nominal day. A local day lasts 23 or 25 hours at a clock change, so code stepping
// by this value has to correct the result.
constexpr long kDay = 86400;

int DaysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month == 2 && IsLeapYear(year)) return 29;
  return kDays[month - 1];
}

int LeadingInt(std::string_view piece) {
  long value = 0;
  for (char c : piece) {
    if (c < '0' || c > '9') break;
    // Growth stops at nine digits, so the largest result is 999999999, which fits an int; further
    // digits are skipped.
    if (value < 100000000) value = value * 10 + (c - '0');
  }
  return static_cast<int>(value);
}

// A time without a local date gives year 0, which lies below kFirstRangeYear and so fails the year
// tests.
int YearOf(std::time_t t) {
  int y = 0, m = 0, d = 0;
  return LocalDate(t, y, m, d) ? y : 0;
}

long WholeHours(std::time_t from, std::time_t to) { return static_cast<long>((to - from) / 3600); }

}  // namespace

std::time_t LocalMidnight(int year, int month, int day) {
  std::tm tm {};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_isdst = -1;
  const std::time_t t = std::mktime(&tm);
  // mktime normalises impossible dates (February 30 becomes a March date) instead of failing, so
  // callers with typed input must validate the day first, as ParseDateText does.
  return t == static_cast<std::time_t>(-1) ? 0 : t;
}

bool LocalDate(std::time_t t, int& year, int& month, int& day) {
  std::tm tm {};
  if (!localtime_r(&t, &tm)) return false;
  year = tm.tm_year + 1900;
  month = tm.tm_mon + 1;
  day = tm.tm_mday;
  return true;
}

DATE_RECORD DateRecordOf(std::time_t t) {
  DATE_RECORD r;
  int y = 0, m = 0, d = 0;
  if (!LocalDate(t, y, m, d)) return r;
  r.month = m;
  r.day = d;
  r.year = y;
  r.dayNumber = GetDayNumber(m, d, y);
  return r;
}

std::string TrimBlanks(const std::string& text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

std::time_t MidnightOf(std::time_t t) {
  int y = 0, m = 0, d = 0;
  return LocalDate(t, y, m, d) ? LocalMidnight(y, m, d) : 0;
}

bool SameLocalDate(std::time_t a, std::time_t b) {
  int ya = 0, ma = 0, da = 0, yb = 0, mb = 0, db = 0;
  if (!LocalDate(a, ya, ma, da) || !LocalDate(b, yb, mb, db)) return false;
  return ya == yb && ma == mb && da == db;
}

bool ParseDateText(std::string_view text, int order, int lastYear, int& year, int& month, int& day) {
  std::vector<std::string_view> pieces;
  size_t from = 0;
  // The bound includes text.size() so that a text ending in "/" finishes with an empty, skipped
  // piece. "3//5/2024" still yields three pieces.
  while (from <= text.size()) {
    const size_t slash = text.find('/', from);
    const size_t end = slash == std::string_view::npos ? text.size() : slash;
    if (end > from) pieces.push_back(text.substr(from, end - from));
    if (slash == std::string_view::npos) break;
    from = slash + 1;
  }
  if (pieces.size() != 3) return false;
  const int a = LeadingInt(pieces[0]), b = LeadingInt(pieces[1]), c = LeadingInt(pieces[2]);
  switch (order) {
    case 0: month = a, day = b, year = c; break;
    case 1: day = a, month = b, year = c; break;
    case 2: year = a, month = b, day = c; break;
    default: return false;
  }
  // The year and month are tested before DaysInMonth, which indexes its table with the month.
  // Two-digit years are rejected: "3/5/24" gives year 24. The output values are already
  // overwritten when a test fails.
  if (year < kFirstRangeYear || year > lastYear) return false;
  if (month < 1 || month > 12) return false;
  return day >= 1 && day <= DaysInMonth(year, month);
}

std::time_t ReadDateText(std::string_view text, std::time_t now) {
  int y = 0, m = 0, d = 0;
  if (!ParseDateText(text, GetLocaleDateOrder(), YearOf(now), y, m, d)) return 0;
  return LocalMidnight(y, m, d);
}

std::time_t TimeFrameStart(int code, std::time_t today) {
  static constexpr int kDays[] = {7, 14, 21, 28};
  if (code < 0 || code > 3) return 0;
  std::time_t s = today - static_cast<std::time_t>(kDays[code] - 1) * kDay;
  std::tm tm {};
  // With 7 days, 6 * 86400 seconds are taken off. If a 23-hour day lies between, that lands at
  // 23:00 one date too early, and the extra hour restores the right date. A 25-hour day lands at
  // 01:00 on the right date, which MidnightOf sets back.
  if (localtime_r(&s, &tm) && tm.tm_hour == 23) s += 3600;
  return MidnightOf(s);
}

int CheckDateRange(std::time_t start, std::time_t end, std::time_t today, int firstYear) {
  if (YearOf(start) < firstYear || YearOf(end) < firstYear) return -1;
  // Start: whole days from start to today; a lone extra hour (a
  // daylight-saving change) does not round up.
  {
    const long h = WholeHours(start, today);
    const double x = h / 24.0;
    const double d = (h - 24 * (h / 24) == 1) ? std::floor(x) : std::ceil(x);
    if (d < 0) return 1510;
  }
  {
    const long h = WholeHours(end, today);
    // Taking off a day for differing dates catches an end tomorrow even across a 23-hour day: -23
    // hours rounds up to 0, then becomes -1. An end yesterday gives 24 hours, 1 - 1 = 0, and
    // passes.
    const double d = std::ceil(h / 24.0) - (SameLocalDate(end, today) ? 0 : 1);
    if (d < 0) return 1511;
  }
  {
    const long h = WholeHours(start, end);
    const double d = std::ceil(h / 24.0) - (SameLocalDate(start, end) ? 0 : 1);
    if (d < 0) return 1790;
  }
  return 0;
}

double ReadTypedNumber(std::string_view text, bool decimalPoint) {
  std::string s;
  for (char c : text) {
    if (c == ' ' && s.empty()) continue;
    // The separator the field accepts is the decimal point; the other one
    // ends the number, as any other character does.
    if (c == (decimalPoint ? '.' : ','))
      s += '.';
    else if ((c >= '0' && c <= '9') || (c == '-' && s.empty()))
      s += c;
    else
      break;
  }
  double value = 0;
  // from_chars ignores the C locale, which is why the separator was turned into a point above. It
  // stops at a second point, so "1.2.3" reads as 1.2; a lone "-" fails and gives 0.
  const auto result = std::from_chars(s.data(), s.data() + s.size(), value);
  return result.ec == std::errc() ? value : 0;
}

std::string FormatTypedNumber(double value, int decimals, bool decimalPoint) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, decimals ? "%.1f" : "%.0f", value);
  std::string s = buffer;
  // Whatever the C library's numeric locale, the field shows the user's
  // separator, the one it reads back.
  for (char& c : s)
    if (c == '.' || c == ',') c = decimalPoint ? '.' : ',';
  return s;
}

std::string ShortenText(const std::string& text, size_t limit, size_t keep) {
  // UTF-8 continuation bytes have the form 10xxxxxx; counting the other bytes counts characters,
  // and cutting only at such a byte never splits one.
  auto isLead = [](unsigned char c) { return (c & 0xC0) != 0x80; };
  size_t characters = 0;
  for (unsigned char c : text) characters += isLead(c) ? 1 : 0;
  if (characters <= limit) return text;
  size_t seen = 0, at = 0;
  for (; at < text.size(); ++at) {
    if (isLead(static_cast<unsigned char>(text[at]))) {
      if (seen == keep) break;
      ++seen;
    }
  }
  return text.substr(0, at) + "...";
}

TargetProblem CheckTargets(bool mgdl, double low, double high, double hypo, int hypoMinMgdl, int hypoMaxMgdl) {
  TargetProblem p;
  if (mgdl) {
    // The comparisons are negated so that a NaN, which fails every comparison, is rejected too.
    if (!(low <= high)) {
      p.textId = 1507;
    } else if (!(low >= 70 && low <= 180) || !(high >= 70 && high <= 180)) {
      p.textId = 1508;
      p.message = FormatLanguageText(1508, "Enter targets between %d and %d mg/dL.", {70, 180});
    } else if (!(hypo >= hypoMinMgdl && hypo <= hypoMaxMgdl)) {
      p.textId = 1509;
      p.message = FormatLanguageText(1509, "The hypo threshold must not be above %d mg/dL.", {hypoMaxMgdl});
    }
  } else {
    // Converts mg/dL to mmol/L at 18 to 1, rounded to a tenth; the 9 is half the divisor. For 70:
    // 709 / 18 = 39.4, cut to 39, giving 3.9.
    auto display = [](int v) { return std::trunc((10.0 * v + 9) / 18) / 10; };
    auto oneDecimal = [](double v) { return std::floor(10 * v + 0.5) / 10; };
    const double minimum = oneDecimal(display(hypoMinMgdl));
    const double maximum = oneDecimal(display(hypoMaxMgdl));
    if (!(low <= high)) {
      p.textId = 1507;
    } else if (!(low >= 3.9 && low <= 10) || !(high >= 3.9 && high <= 10)) {
      p.textId = 1555;
      p.message = FormatLanguageText(1555, "Enter targets between %.1f and %.1f mmol/L.", {3.9, 10.0});
    } else if (!(hypo >= minimum && hypo <= maximum)) {
      p.textId = 1676;
      p.message = FormatLanguageText(1676, "The hypo threshold must not be above %.1f mmol/L.", {maximum});
    }
  }
  if (p.textId == 1507) p.message = GetLocalizedString(1507);
  return p;
}

int DailyDayCount(std::time_t start, std::time_t end) {
  const long long hours = static_cast<long long>(std::difftime(end, start) / 3600);
  const double days = static_cast<double>(hours) / 24;
  const long long whole = hours / 24;
  // Six calendar days apart is normally 144 hours, giving 7 days. With a 25-hour day it is 145,
  // one over, so floor keeps 6; with a 23-hour day it is 143, and ceil brings 5.96 up to 6.
  const long long d = hours - 24 * whole == 1 ? static_cast<long long>(std::floor(days))
                                              : static_cast<long long>(std::ceil(days));
  return static_cast<int>(d + 1);
}

MealTargetProblem CheckMealTargets(bool mgdl, double beforeLow, double beforeHigh, double afterLow, double afterHigh) {
  if (beforeLow == 0 && beforeHigh == 0 && afterLow == 0 && afterHigh == 0) return {1571, false};
  // Only the outer limits are tested here; the order test below closes the gap. Low 140 with high
  // 120 passes this line in mg/dL but then fails with 1507.
  const bool beforeInRange = mgdl ? beforeLow >= 70 && beforeHigh <= 130 : beforeLow >= 3.9 && beforeHigh <= 7.2;
  if (!beforeInRange) return {mgdl ? 1585 : 1586, true};
  if (beforeLow > beforeHigh) return {1507, true};
  const bool afterInRange = mgdl ? afterLow >= 100 && afterHigh <= 180 : afterLow >= 5.5 && afterHigh <= 10;
  if (!afterInRange) return {mgdl ? 1587 : 1588, true};
  if (afterLow > afterHigh) return {1507, true};
  return {};
}

}  // namespace createreports
