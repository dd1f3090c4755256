#include "shell/report_settings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <vector>

#include "shell/app_config.h"
#include "shell/app_log.h"
#include "shell/app_paths.h"
#include "shell/device_object.h"
#include "shell/glucose_units.h"
#include "shell/text_convert.h"

namespace {

// ---------------------------------------------------------------------------
// Numbers of the file: decimal, whatever the program's numeric locale.

std::string_view skipLeadingBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  return s;
}

// The leading decimal integer of the text; 0 when there is none or it does
// not fit.
int32_t readInt(std::string_view s) {
  s = skipLeadingBlanks(s);
  int32_t v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  (void)end;
  return ec == std::errc() ? v : 0;
}

// The leading decimal real number of the text; 0 when there is none or it
// is not finite.
double readReal(std::string_view s) {
  s = skipLeadingBlanks(s);
  double v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::fixed);
  (void)end;
  return ec == std::errc() && std::isfinite(v) ? v : 0;
}

// The auto-save naming choices (0 to 4) the settings can hold.
constexpr int32_t kReportNamingChoices = 5;

// A whole number of the file within [low, high]; out of that range it
// counts as not set (0).
int32_t readIntIn(std::string_view s, int32_t low, int32_t high) {
  const int32_t v = readInt(s);
  return v >= low && v <= high ? v : 0;
}

// A glucose value of the file (mg/dL): within 0 to kMaxGlucoseMgdl, or not
// set (0). Every later use may convert it to an int safely.
double readGlucose(std::string_view s) {
  const double v = readReal(s);
  return v >= 0 && v <= kMaxGlucoseMgdl ? v : 0;
}

std::string formatReal(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.0f", v);  // no decimal point: the locale does not enter
  return buf;
}

// A text field as written: tabs and line breaks would end the field or the
// line, so they become blanks.
std::string safeFieldText(const std::string& text) {
  std::string out = text;
  for (char& c : out)
    if (c == '\t' || c == '\r' || c == '\n') c = ' ';
  return out;
}

// The pieces of text ended by the separator; text after the last one is
// not a piece.
std::vector<std::string_view> pieces(std::string_view text, std::string_view separator) {
  std::vector<std::string_view> out;
  for (size_t at = 0, next; (next = text.find(separator, at)) != std::string_view::npos; at = next + separator.size())
    out.push_back(text.substr(at, next - at));
  return out;
}

// Line 2: groups of fields, each ended by "~": kind, then before-meal low
// and high, then after-meal low and high (a pair is taken only whole);
// further fields of a group are ignored. A group without fields makes no
// item; at most six items are taken.
void applyItems(const std::vector<std::string_view>& f, CReportSettings& r) {
  decltype(r.items) items;
  size_t slot = 0;
  REPORT_ITEM item;
  size_t g = 0;
  double pending = 0;
  auto endGroup = [&](size_t end) {
    if (end > g && slot < items.size()) items[slot++] = item;
    item = REPORT_ITEM {};
  };
  for (size_t i = 0; i < f.size(); ++i) {
    if (f[i] == "~") {
      endGroup(i);
      g = i + 1;
      continue;
    }
    switch (i - g) {
      case 0: item.kind = readInt(f[i]); break;
      case 1: pending = readGlucose(f[i]); break;
      case 2: item.beforeMealLow = pending; item.beforeMealHigh = readGlucose(f[i]); break;
      case 3: pending = readGlucose(f[i]); break;
      case 4: item.afterMealLow = pending; item.afterMealHigh = readGlucose(f[i]); break;
      default: break;
    }
  }
  endGroup(f.size());
  r.items = items;
}

void applyLine(size_t number, const std::vector<std::string_view>& f, CReportSettings& r) {
  auto has = [&](size_t i) { return i < f.size(); };
  switch (number) {
    case 0:
      for (int i = 0; i < 4; ++i)
        if (has(static_cast<size_t>(i))) r.profile.setText(i, std::string(f[static_cast<size_t>(i)]));
      if (has(4)) r.profile.value = readInt(f[4]);
      break;
    case 1:
      if (has(0)) {
        // The codes are 0 to 3; any other (4 among them) reads as the default.
        const int32_t code = readInt(f[0]);
        r.dateRange.timeFrame = code >= 0 && code <= 3 ? code : 1;
      }
      break;
    case 2:
      if (!f.empty()) applyItems(f, r);
      break;
    case 3: {
      if (has(0)) r.targets.useCustomTarget = readInt(f[0]) != 0 ? 1 : 0;
      double* reals[] = {&r.targets.customTargetMin, &r.targets.customTargetMax, &r.targets.meterTargetLow,
                         &r.targets.meterTargetHigh, &r.targets.hypoThreshold};
      for (size_t i = 0; i < std::size(reals); ++i)
        if (has(i + 1)) *reals[i] = readGlucose(f[i + 1]);
      break;
    }
    case 4:
      if (has(0)) r.autoSave.enabled = readInt(f[0]);
      if (has(1)) r.autoSave.namingChoice = readIntIn(f[1], 0, kReportNamingChoices - 1);
      if (has(2)) r.autoSave.folder = std::string(f[2]);
      break;
    case 5:
      if (has(0)) r.printColor = readInt(f[0]) == 1 ? 1 : 0;
      if (has(1)) r.quickPrint = readInt(f[1]) == 1 ? 1 : 0;
      break;
    default:
      break;
  }
}

// The whole file as UTF-8 text; none when it cannot be read.
std::optional<std::string> readSettingsFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string bytes(kReportSettingsMaxFileBytes, '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  bytes.resize(static_cast<size_t>(in.gcount()));
  std::u16string units(bytes.size() / 2, u'\0');
  for (size_t i = 0; i < units.size(); ++i)
    units[i] = static_cast<char16_t>(static_cast<uint8_t>(bytes[2 * i]) | static_cast<uint8_t>(bytes[2 * i + 1]) << 8);
  try {
    return WideToUtf8(units);
  } catch (const std::range_error&) {
    LogMessage("Not able to get all the fields", 2);
    return std::nullopt;
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Defaults and copies

void SetDefaultReportTargets(REPORT_TARGETS& t) {
  t.useCustomTarget = 1;
  t.customTargetMin = readInt(GetAppConfigValue("customGlucoseTargetMin"));
  t.customTargetMax = readInt(GetAppConfigValue("customGlucoseTargetMax"));
  t.hypoThreshold = readInt(GetAppConfigValue("hypoThreshold"));
  const DeviceObject* host = GetScreenHostRecord();
  t.meterTargetLow = host ? ToDisplayGlucose(host->targetLow) : 0.0f;
  t.meterTargetHigh = host ? ToDisplayGlucose(host->targetHigh) : 0.0f;
}

void SetDefaultReportDateRange(REPORT_DATE_RANGE& range, std::time_t now) {
  range.timeFrame = 1;
  std::tm today {};
  localtime_r(&now, &today);
  today.tm_hour = today.tm_min = today.tm_sec = 0;
  today.tm_isdst = -1;
  const std::time_t t0 = std::mktime(&today);
  std::time_t t = t0 - 13 * 24 * 3600;
  std::tm start {};
  localtime_r(&t, &start);
  if (start.tm_hour == 23) {  // a daylight-saving change lies between
    t += 3600;
    localtime_r(&t, &start);
  }
  auto date = [](const std::tm& tm) {
    DATE_RECORD d;
    d.month = tm.tm_mon + 1;
    d.day = tm.tm_mday;
    d.year = tm.tm_year + 1900;
    return MakeDateRecord(d);
  };
  range.start = date(start);
  range.end = date(today);
}

void CReportSettings::Reset() {
  profile = CReportProfile {};
  autoSave = REPORT_AUTO_SAVE {};
  SetDefaultReportTargets(targets);
  SetDefaultReportDateRange(dateRange);
  items = {};
  items[0] = REPORT_ITEM {kReportSnapshot};
  printColor = 0;
  quickPrint = 0;
}

bool CReportSettings::CopyTo(CReportSettings& target) const {
  if (&target == this) return true;
  target.profile = profile;
  target.dateRange.timeFrame = dateRange.timeFrame;
  target.dateRange.start = dateRange.GetStart();
  target.dateRange.end = dateRange.GetEnd();
  target.items = {};
  for (size_t i = 0; i < items.size() && items[i]; ++i) target.items[i] = items[i];
  target.targets = targets;
  target.autoSave = autoSave;
  target.printColor = printColor;
  target.quickPrint = quickPrint;
  return true;
}

void CReportSettings::Load(CReportSettings& target, const std::string& path) {
  if (path.empty()) return;
  const std::optional<std::string> text = readSettingsFile(path);
  if (!text) return;
  ParseReportSettings(*text, *this);
  CopyTo(target);
}

const REPORT_ITEM* FindReportItem6114(const std::array<std::optional<REPORT_ITEM>, kReportItemCapacity>& items) {
  for (const auto& item : items) {
    if (!item) break;
    if (item->kind == kReportMealEvent) return &*item;
  }
  return nullptr;
}

std::array<double, 4> MealTargetsOf(const REPORT_ITEM* item) {
  static constexpr const char* kKeys[4] = {"beforeMealTargetMin", "beforeMealTargetMax", "afterMealTargetMin",
                                           "afterMealTargetMax"};
  std::array<double, 4> targets {};
  if (item) targets = {item->beforeMealLow, item->beforeMealHigh, item->afterMealLow, item->afterMealHigh};
  for (size_t i = 0; i < targets.size(); ++i)
    if (targets[i] == 0) targets[i] = readInt(GetAppConfigValue(kKeys[i]));
  return targets;
}

// ---------------------------------------------------------------------------
// The file

std::string BuildReportSettingsText(const CReportSettings& s) {
  std::string t;
  auto field = [&](const std::string& v) { t += v + "\t"; };
  auto endLine = [&] { t += "\r\n"; };
  for (int i = 0; i < 4; ++i) field(safeFieldText(s.profile.text(i)));
  field(std::to_string(s.profile.value));
  endLine();
  field(std::to_string(s.dateRange.timeFrame));
  endLine();
  for (const auto& item : s.items) {
    if (!item) break;
    field(std::to_string(item->kind));
    for (double v : {item->beforeMealLow, item->beforeMealHigh, item->afterMealLow, item->afterMealHigh})
      field(formatReal(v));
    field("~");
  }
  endLine();
  field(std::to_string(s.targets.useCustomTarget));
  for (double v : {s.targets.customTargetMin, s.targets.customTargetMax, s.targets.meterTargetLow,
                   s.targets.meterTargetHigh, s.targets.hypoThreshold})
    field(formatReal(v));
  endLine();
  field(std::to_string(s.autoSave.enabled));
  field(std::to_string(s.autoSave.namingChoice));
  field(safeFieldText(s.autoSave.folder));
  endLine();
  field(std::to_string(s.printColor));
  field(std::to_string(s.quickPrint));
  endLine();
  return t;
}

bool ParseReportSettings(std::string_view text, CReportSettings& record) {
  const std::vector<std::string_view> lines = pieces(text, "\r\n");
  for (size_t n = 0; n < lines.size() && n < 6; ++n) applyLine(n, pieces(lines[n], "\t"), record);
  return true;
}

int WriteReportSettingsFile(std::string_view text, const std::string& path) {
  std::string bytes;
  AppendUtf16Le(text, bytes);
  switch (ReplaceFileContents(path, bytes, 0444)) {
    case ReplaceResult::Written:
      return 1;
    case ReplaceResult::NotCreated:
      LogMessage("File is empty", 0);
      return 0;
    case ReplaceResult::NotWritten:
      break;
  }
  LogMessage("Exception is thrown while writing in file", 2);
  return 0;
}

bool SaveReportSettings(const std::string& path, const CReportSettings& settings) {
  return WriteReportSettingsFile(BuildReportSettingsText(settings), path) == 1;
}

std::string GetReportSettingsPath() {
  const std::string folder = GetCommonDataFolder();
  return folder.empty() ? std::string() : folder + kReportSettingsFileName;
}

namespace {
constexpr const char* kWizardDoneKey = "ReportWizardDone";
}  // namespace

bool ReportWizardStillOffered() { return ReadUserSetting(kWizardDoneKey) != "1"; }

bool MarkReportWizardDone() { return !ReportWizardStillOffered() || WriteUserSetting(kWizardDoneKey, "1"); }
