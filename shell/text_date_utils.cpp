/*
 * Builds the short texts and values that screens and reports show, from language texts, report
 * settings, the device record and the configuration. The date writer is the base for
 * FormatTimeWithNames, and the BuildReportPdfName overloads narrow down to the one that takes four
 * plain texts and a date, where the name is put together. Inputs outside the known range end in a
 * default, an empty text or false. Results depend on the language texts and configuration loaded
 * at the time of the call.
 */
#include "shell/text_date_utils.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <initializer_list>

#include "shell/app_config.h"
#include "shell/app_paths.h"
#include "shell/checked_format.h"
#include "shell/device_object.h"
#include "shell/report_settings.h"
#include "shell/text_convert.h"

namespace {

constexpr int kTextAmountChoice = 1563;
constexpr int kTextLegacyMeter = 2060;
constexpr int kTextMeter = 1106;

// The buffer holds the longest int, "-2147483648" with its zero. The format is not a literal here,
// so the compiler can't check it: pass only patterns that take one int.
std::string number(const char* format, int value) {
  char buf[16];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  std::snprintf(buf, sizeof buf, format, value);
#pragma GCC diagnostic pop
  return buf;
}

// Weekday entry 1..7 (Sunday first) of a day number: day 1 is a Friday.
int weekdayEntry(uint16_t dayNumber) {
  // Adding 7 before the remainder keeps day 0 from going negative. Day 1 gives 0 + 6 = 6, Friday;
  // day 3 gives 2 + 6 = 8, which wraps to 1, Sunday.
  const int w = (dayNumber - 1 + 7) % 7 + 6;
  return w > 7 ? w - 7 : w;
}

bool validMonth(int month) { return month >= 1 && month <= 12; }

struct MeterPictures {
  const char* large;
  const char* small;
};
// The index is the model code, with the default meter in row 0. A new row also needs the upper
// bound in knownModel raised, or its code keeps showing the default.
constexpr MeterPictures kModelPictures[] = {
    {"MeterPNG.png", "small_meter.png"},
    {"QV_Harlune_Meter.png", "QV_Harlune_Meter_small.png"},
    {"QV_Mosk_Meter.png", "QV_Mosk_Meter_small.png"},
    {"Brimstead_Varlo_Meter.png", "Brimstead_Varlo_Meter_small.png"},
    {"QV_Harlune_Mosk_Meter-no_logo.png", "QV_Harlune_Mosk_Meter-small.png"},
    {"QV_Quask_Meter.png", "QV_Quask_Meter_small.png"},
};

bool knownModel(int modelCode) { return modelCode >= 1 && modelCode <= 5; }

}  // namespace

bool GetMonthAndDayNames(std::string_view pattern, const DATE_RECORD& date, std::string& out) {
  // Cleared before the pattern is read, so pattern must not be a view into out.
  out.clear();
  for (size_t pos = 0; pos < pattern.size();) {
    const size_t percent = pattern.find('%', pos);
    if (percent == std::string_view::npos) {
      out.append(pattern.substr(pos));
      break;
    }
    out.append(pattern.substr(pos, percent - pos));
    // A '%' as the last character has no directive after it; the test also keeps the switch below
    // from reading past the pattern.
    if (percent + 1 >= pattern.size()) {
      out.clear();
      return false;
    }
    switch (pattern[percent + 1]) {
      case '%': out += '%'; break;
      // The ids of the names are consecutive, so entry 1 is the first id itself. The weekday comes
      // from dayNumber alone, not from month, day and year.
      case 'A': out += GetLocalizedString(kTextWeekdayFirst + weekdayEntry(date.dayNumber) - 1); break;
      case 'b':
      case 'B':
        // The name tables have entries for the months 1..12 only.
        if (!validMonth(date.month)) {
          out.clear();
          return false;
        }
        out += GetLocalizedString((pattern[percent + 1] == 'b' ? kTextMonthShortFirst : kTextMonthFirst) +
                                  date.month - 1);
        break;
      case 'd': out += number("%d", date.day); break;
      case 'D': out += number("%02d", date.day); break;
      case 'm': out += number("%d", date.month); break;
      case 'M': out += number("%02d", date.month); break;
      case 'y': out += number("%02d", date.year % 100); break;
      case 'Y': out += number("%d", date.year); break;
      default:
        out.clear();
        return false;
    }
    // Steps over the '%' and its letter. For "%%" this also keeps the second '%' from starting a
    // directive.
    pos = percent + 2;
  }
  return true;
}

bool FormatTimeWithNames(std::string_view pattern, std::string& out, int64_t t) {
  DATE_RECORD date;
  const std::time_t time = static_cast<std::time_t>(t);
  std::tm local {};
  if (::localtime_r(&time, &local)) {
    // tm_mon counts from 0 and tm_year from 1900. If the conversion fails, the record keeps its
    // initial values and the pattern is still written.
    date.month = local.tm_mon + 1;
    date.day = local.tm_mday;
    date.year = local.tm_year + 1900;
  }
  date.dayNumber = GetDayNumber(date.month, date.day, date.year);
  return GetMonthAndDayNames(pattern, date, out);
}

std::string BuildReportPdfName(int style, const std::string (&texts)[4], std::string_view serial, int month, int day,
                               int year) {
  // The parts that have a text, joined by "_" (an empty part leaves no
  // "__" behind); the serial when none has.
  auto join = [&](std::initializer_list<int> parts) {
    // With the order 2, 0, 1 and the texts "Ann", "", "Lee", the result is "Lee_Ann": the
    // separator goes in only once something is already there.
    std::string joined;
    for (int i : parts) {
      if (texts[i].empty()) continue;
      if (!joined.empty()) joined += "_";
      joined += texts[i];
    }
    return joined.empty() ? std::string(serial) : joined;
  };
  std::string base;
  switch (style) {
    case 1: base = join({2, 0, 1}); break;
    case 2: base = join({3}); break;
    case 3: base = join({3, 2}); break;
    // Takes the serial directly, whatever the profile texts hold. A style without a case leaves
    // base empty, and the name then begins with "_".
    case 4: base = serial; break;
    default: break;
  }
  // Applied to the finished name, so the serial is covered as well as the profile texts. March 5,
  // 2024 gives "030524".
  return MakeFileNameSafe(base + "_" + number("%02d", month) + number("%02d", day) + number("%02d", year % 100) +
                          ".pdf");
}

std::string BuildReportPdfName(int style, const CReportProfile& profile, std::string_view serial, int month,
                               int day, int year) {
  const std::string texts[4] = {profile.text(0), profile.text(1), profile.text(2), profile.text(3)};
  return BuildReportPdfName(style, texts, serial, month, day, year);
}

std::string BuildReportPdfName(int style, const CReportProfile& profile, std::string_view serial) {
  const std::time_t now = std::time(nullptr);
  std::tm local {};
  ::localtime_r(&now, &local);
  return BuildReportPdfName(style, profile, serial, local.tm_mon + 1, local.tm_mday, local.tm_year + 1900);
}

std::string MeterPictureFileName(bool large, int modelCode) {
  // Any code outside 1..5, negative ones included, is turned into row 0 before it is used as an
  // index.
  const MeterPictures& p = kModelPictures[knownModel(modelCode) ? modelCode : 0];
  return large ? p.large : p.small;
}

std::string MeterModelName(int modelCode) {
  return GetLocalizedString(knownModel(modelCode) ? kTextLegacyMeter : kTextMeter);
}

void GetGlucoseTargetRange(const CReportSettings& settings, const DeviceObject* record, double& low, double& high) {
  // The first source that is switched on supplies both limits; low and high are never taken from
  // different sources.
  if (settings.targets.useCustomTarget) {
    low = settings.targets.customTargetMin;
    high = settings.targets.customTargetMax;
  } else if (record && record->targetOn) {
    low = record->targetLow;
    high = record->targetHigh;
  } else {
    // strtod gives 0 for a text that does not start with a number, an empty one included.
    low = std::strtod(GetAppConfigValue("customGlucoseTargetMin").c_str(), nullptr);
    high = std::strtod(GetAppConfigValue("customGlucoseTargetMax").c_str(), nullptr);
  }
}

std::string FormatAmountChoice(int choice) {
  constexpr const char* kEnglish = "%d g per serving";
  // Choices 0, 1 and 2 give 10, 12 and 15 and go through FormatLanguageText, which falls back to
  // kEnglish when the translation does not fit one integer.
  if (choice >= 0 && choice <= 2)
    return FormatLanguageText(kTextAmountChoice, kEnglish, {choice == 0 ? 10 : choice == 1 ? 12 : 15});
  if (choice != 3) return {};
  // The half-gram amount: the pattern's "%d" becomes "%.1f".
  auto oneDecimal = [](std::string format) {
    // Changes only the first "%d". A translation without one is returned as it is, and the check
    // in FormatChecked then decides whether it can take 12.5.
    if (const size_t at = format.find("%d"); at != std::string::npos) format.replace(at, 2, "%.1f");
    return format;
  };
  // The translated pattern is tried first, then the English one, and an empty text is the last
  // resort.
  return FormatChecked(oneDecimal(GetLocalizedString(kTextAmountChoice)), {12.5})
      .value_or(FormatChecked(oneDecimal(kEnglish), {12.5}).value_or(""));
}

void CopyToNarrowBuffer(std::string_view utf8, char* dst, size_t size) {
  // Without this return, size - 1 would wrap to a huge value and the copy would run past the
  // field.
  if (size == 0) return;
  const std::string ansi = Utf8ToAnsi(utf8);
  // The cut is made after the conversion, where each character is one byte, so it can't leave half
  // a character.
  const size_t n = std::min(ansi.size(), size - 1);
  std::memcpy(dst, ansi.data(), n);
  // Since n is at most size - 1, at least one zero is written. Clearing the rest also removes what
  // a longer earlier text left in the field.
  std::memset(dst + n, 0, size - n);
}

int StringToInt(std::string_view text) {
  // strtol needs a terminating zero, which a string_view does not promise, hence the copy.
  const std::string s(text);
  const long value = std::strtol(s.c_str(), nullptr, 10);
  // Matters where long is wider than int: 99999999999 fits a 64-bit long and would be altered by
  // the cast. Where they are equally wide, strtol itself already stops at the limits.
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}
