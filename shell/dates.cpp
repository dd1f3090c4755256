#include "shell/dates.h"

#include <langinfo.h>
#include <locale.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <cmath>
#include <cstdio>

#include "shell/app_config.h"
#include "shell/text_convert.h"

namespace {

// Short weekday names, Sunday .. Saturday: not every language shortens its
// names to their first three letters.
constexpr int kTextWeekdayShortFirst = 2820;
constexpr int kFirstYear = 1875;
constexpr int kLastYear = 9999;
constexpr int kYearCount = kLastYear - kFirstYear + 1;  // 8,125 entries

constexpr int kMonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

int monthLength(int month, int year) {
  return month == 2 && IsLeapYear(year) ? 29 : kMonthDays[month - 1];
}

// Entry k: days from 1 January 1875 to the end of year 1875 + k. Day numbers
// take these totals modulo 65,536. Built once, on first use (thread-safe
// static initialisation).
const std::array<uint32_t, kYearCount>& yearTable() {
  static const std::array<uint32_t, kYearCount> table = [] {
    std::array<uint32_t, kYearCount> t{};
    uint32_t total = 0;
    for (int k = 0; k < kYearCount; ++k) {
      total += IsLeapYear(kFirstYear + k) ? 366 : 365;
      t[k] = total;
    }
    return t;
  }();
  return table;
}

// Days from 1 January 1875 to the first of the month, before any wrap.
uint32_t daysBeforeMonth(int month, int year) {
  const auto& table = yearTable();
  uint32_t before = 0;
  if (year > kFirstYear) before = table[std::min(year, kLastYear + 1) - kFirstYear - 1];
  for (int m = 1; m < month && m <= 12; ++m) before += monthLength(m, year);
  return before;
}

std::atomic<int> gDateOrderOverride{-1};
std::atomic<int> gLanguageDateOrder{-1};

}  // namespace

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

uint16_t GetDayNumber(int month, int day, int year) {
  return static_cast<uint16_t>(static_cast<uint16_t>(daysBeforeMonth(month, year)) + day);
}

int32_t GetDayOrdinal(int month, int day, int year) {
  return static_cast<int32_t>(daysBeforeMonth(month, year)) + day;
}

void DayOrdinalToDate(int32_t ordinal, int& month, int& day, int& year) {
  const auto& table = yearTable();
  int k = 0;
  while (k < kYearCount - 1 && static_cast<int64_t>(table[k]) < ordinal) ++k;
  year = kFirstYear + k;
  int rest = ordinal - static_cast<int>(k > 0 ? table[k - 1] : 0);
  month = 1;
  while (month < 12 && rest > monthLength(month, year)) {
    rest -= monthLength(month, year);
    ++month;
  }
  day = rest;
}

void DayNumberToDate(uint16_t dayNumber, int& month, int& day, int& year) {
  // The first year whose total reaches the number. The totals are compared
  // before they wrap, so the last days of the range (2054 up to 5 June) find
  // their own year rather than a later one whose wrapped total is larger.
  DayOrdinalToDate(dayNumber, month, day, year);
}

DATE_RECORD MakeDateRecord(const DATE_RECORD& date) {
  DATE_RECORD r;
  r.month = date.month;
  r.day = date.day;
  r.year = date.year;
  r.dayNumber = GetDayNumber(r.month, r.day, r.year);
  return r;
}

int CompareDateRecords(const DATE_RECORD& a, const DATE_RECORD& b) {
  if (a.year != b.year) return a.year < b.year ? -1 : 1;
  if (a.month != b.month) return a.month < b.month ? -1 : 1;
  if (a.day != b.day) return a.day < b.day ? -1 : 1;
  return 0;
}

std::string GetMonthName(int month) {
  if (month < 1 || month > 12) return {};
  return GetLocalizedString(kTextMonthFirst + month - 1);
}

std::string DATE_RECORD::FormatDate(int style, bool /*plain*/) const {
  if (month == 0 && day == 0 && year == 0) return {};
  // 1 is Sunday .. 7 Saturday; day number 1 (a Friday) gives 6.
  int w = (static_cast<int>(dayNumber) - 1) % 7 + 6;
  if (w > 7) w -= 7;
  const std::string weekday = GetLocalizedString(kTextWeekdayFirst + w - 1);
  const std::string monthName = GetMonthName(month);
  switch (style) {
    case 1:
      return weekday + ", " + monthName + " " + std::to_string(day) + ", " + std::to_string(year);
    case 2:
      return FormatLocaleDate(month, day, year);
    case 3: {
      std::string shortWeekday = GetLocalizedString(kTextWeekdayShortFirst + w - 1);
      if (shortWeekday.empty()) shortWeekday = Utf8Prefix(weekday, 3);
      return shortWeekday + " " + Utf8Prefix(monthName, 3) + " " + std::to_string(day);
    }
    default:
      return {};
  }
}

std::string FormatShortDate(int month, int day, int year) {
  std::string abbreviation;
  if (month >= 1 && month <= 12) abbreviation = GetLocalizedString(kTextMonthShortFirst + month - 1);
  char rest[48];
  std::snprintf(rest, sizeof rest, " %02d, %d", day, year);
  return abbreviation + rest;
}

int LocaleDateOrderFromFormat(const std::string& format) {
  std::string order;  // 'D', 'M', 'Y' in order of appearance
  for (size_t i = 0; i + 1 < format.size(); ++i) {
    if (format[i] != '%') continue;
    char c = format[++i];
    if (c == 'E' || c == 'O') {  // modifiers
      if (i + 1 >= format.size()) break;
      c = format[++i];
    }
    switch (c) {
      case 'd': case 'e': order += 'D'; break;
      case 'm': case 'b': case 'B': case 'h': order += 'M'; break;
      case 'y': case 'Y': case 'C': order += 'Y'; break;
      case 'D': order += "MDY"; break;
      case 'F': order += "YMD"; break;
      default: break;
    }
  }
  if (order.rfind("DM", 0) == 0) return 1;
  if (order.rfind("Y", 0) == 0) return 2;
  return 0;
}

int GetLocaleDateOrder() {
  if (int o = gDateOrderOverride.load(std::memory_order_relaxed); o >= 0) return o;
  if (int o = gLanguageDateOrder.load(std::memory_order_relaxed); o >= 0) return o;
  // The environment's locale is the process's for its whole run: it is
  // looked up once (loading a locale costs more than a page of dates).
  static const int order = [] {
    locale_t loc = newlocale(LC_TIME_MASK, "", static_cast<locale_t>(0));
    if (loc == static_cast<locale_t>(0)) return 0;
    const int o = LocaleDateOrderFromFormat(nl_langinfo_l(D_FMT, loc));
    freelocale(loc);
    return o;
  }();
  return order;
}

std::string UseLanguageLocale(std::string_view languageCode) {
  // "DE_DE" names de_DE: the language in lower case, the country in upper.
  std::string base;
  for (size_t i = 0; i < languageCode.size(); ++i) {
    const char c = languageCode[i];
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (c == '_' && i > 0 && base.find('_') == std::string::npos) {
      base += '_';
      continue;
    }
    if (!letter) {
      base.clear();
      break;
    }
    const bool country = base.find('_') != std::string::npos;
    base += country ? static_cast<char>(std::toupper(static_cast<unsigned char>(c)))
                    : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  if (!base.empty() && base.find('_') != std::string::npos && base.back() != '_') {
    for (const std::string& name : {base + ".UTF-8", base + ".utf8", base}) {
      locale_t loc = newlocale(LC_NUMERIC_MASK | LC_TIME_MASK, name.c_str(), static_cast<locale_t>(0));
      if (loc == static_cast<locale_t>(0)) continue;
      gLanguageDateOrder.store(LocaleDateOrderFromFormat(nl_langinfo_l(D_FMT, loc)), std::memory_order_relaxed);
      freelocale(loc);
      if (std::setlocale(LC_NUMERIC, name.c_str())) return name;
      break;
    }
  }
  gLanguageDateOrder.store(-1, std::memory_order_relaxed);
  std::setlocale(LC_NUMERIC, "");
  return {};
}

std::string FormatLocaleDate(int month, int day, int year) {
  int a = 0, b = 0, c = 0;
  switch (GetLocaleDateOrder()) {
    case 0: a = month, b = day, c = year; break;
    case 1: a = day, b = month, c = year; break;
    case 2: a = year, b = month, c = day; break;
    default: return {};
  }
  char text[48];
  std::snprintf(text, sizeof text, "%d/%d/%d", a, b, c);
  return text;
}

int GetDayCount(int64_t startSeconds, int64_t endSeconds) {
  const int64_t h = (endSeconds - startSeconds) / 3600;
  const float x = static_cast<float>(h) / 24.0f;
  const float days = (h % 24 == 1) ? std::floor(x) : std::ceil(x);
  return static_cast<int>(days) + 1;
}

void SetLocaleDateOrderForTesting(int order) { gDateOrderOverride.store(order, std::memory_order_relaxed); }
