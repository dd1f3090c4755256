/*
 * Supplies the glucose targets, rounding, number texts and flat fills that report drawing shares.
 * Targets are chosen in mg/dL and then converted to the record's display unit. The functions keep
 * no state of their own, but some read the program's configuration or its localized texts.
 */
#include "reports/snapshot_common.h"

#include <cmath>
#include <cstdlib>

#include "shell/app_config.h"
#include "shell/checked_format.h"
#include "shell/glucose_units.h"
#include "shell/report_settings.h"

namespace {

constexpr int kTextUnitMgdl = 1180;
constexpr int kTextUnitMmol = 1537;

// A glucose value of the configuration (mg/dL); beyond what a meter
// measures (or not finite) it counts as not set.
double configNumber(const char* key) {
  const std::string text = GetAppConfigValue(key);
  const double v = text.empty() ? 0 : std::strtod(text.c_str(), nullptr);
  // NaN fails both comparisons and so gives 0 as well.
  return v >= 0 && v <= kMaxGlucoseMgdl ? v : 0;
}

}  // namespace

// The first source that applies wins: custom settings, then the record, then the configuration.
// The custom limits are taken as they are, even when 0, while the record's count only if both are
// above 0.
void GetGlucoseTargetRange(const CReportSettings* settings, const DeviceObject& record, double& low, double& high) {
  if (settings && settings->targets.useCustomTarget != 0) {
    low = settings->targets.customTargetMin;
    high = settings->targets.customTargetMax;
  } else if (record.targetOn != 0 && record.targetLow > 0 && record.targetHigh > 0) {
    low = record.targetLow;
    high = record.targetHigh;
  } else {
    low = configNumber("customGlucoseTargetMin");
    high = configNumber("customGlucoseTargetMax");
  }
}

float DisplayGlucose(const DeviceObject& record, double mgdl) {
  // The fraction is dropped before any conversion, so 126.9 is shown as 126 mg/dL or converted
  // from 126.
  const float whole = static_cast<float>(static_cast<int>(mgdl));
  return record.glucoseUnit != 0 ? whole : ConvertMgdlToMmol(whole);
}

SNAPSHOT_TARGETS GetSnapshotTargets(const CReportSettings* settings, const DeviceObject& record) {
  double low = 0, high = 0;
  GetGlucoseTargetRange(settings, record, low, high);
  SNAPSHOT_TARGETS t;
  t.low = DisplayGlucose(record, low);
  t.high = DisplayGlucose(record, high);
  t.hypo = DisplayGlucose(record, settings ? settings->targets.hypoThreshold : 0);
  return t;
}

float Round0(double value) {
  const float u = static_cast<float>(value);
  // Halves go away from zero: 2.5 gives 3 and -2.5 gives -3. The value must fit an int.
  return static_cast<float>(static_cast<int>(u > 0 ? std::floor(u + 0.5f) : std::ceil(u - 0.5f)));
}

float Round1(double value) {
  // Rounds in tenths: 7.26 becomes 72.6, then 73, then 7.3.
  const float u = static_cast<float>(value) * 10;
  return static_cast<float>(static_cast<int>(u > 0 ? std::floor(u + 0.5f) : std::ceil(u - 0.5f))) / 10;
}

std::string FormatNumber(const char* format, double value) { return FormatChecked(format, {value}).value_or(""); }

std::string FormatInteger(const char* format, int value) { return FormatChecked(format, {value}).value_or(""); }

std::string GlucoseFigureText(double value, bool mgdl, bool mean) {
  if (value == 0) return "-";
  if (!mgdl) return FormatNumber("%.1f", Round1(value));
  // In mg/dL a mean is rounded and a single value is cut: 154.7 gives "155" as a mean, otherwise
  // "154".
  return mean ? FormatNumber("%.0f", value) : std::to_string(static_cast<int>(value));
}

std::string ReportUnitLabel(const ReportReadingTable& table) {
  return GetLocalizedString(table.glucoseUnitFlag != 0 ? kTextUnitMgdl : kTextUnitMmol);
}

std::string UpperCaseText(std::string text) {
  // Changes ASCII letters only; the bytes of other characters stay as they are.
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

void FillFlatRect(cairo_t* cr, double x, double y, double width, double height, double red, double green, double blue,
                  double alpha) {
  cairo_pattern_t* p = cairo_pattern_create_linear(0, 0, 0, 256);
  cairo_pattern_add_color_stop_rgba(p, 1, red, green, blue, alpha);
  // The context keeps this colour as its source after the call, so the caller must set its own
  // before drawing on.
  cairo_set_source(cr, p);
  cairo_rectangle(cr, x, y, width, height);
  cairo_fill(cr);
  cairo_pattern_destroy(p);
}
