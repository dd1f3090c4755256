/*
 * Converts glucose values between mg/dL and the display unit, and rounds them. The display
 * conversions read the unit through one shared atomic pointer, so their results change with the
 * record set there. The format and unit text follow the record passed in instead.
 */
#include "shell/glucose_units.h"

#include <atomic>
#include <cmath>

#include "shell/app_config.h"
#include "shell/device_object.h"

namespace {

std::atomic<const DeviceObject*> gHostRecord{nullptr};

float mmolFormula(float value) {
  const float quotient = (value * 10.0f + 9.0f) / 18.0f;  // stored as a float before the cut
  // 100 mg/dL gives 1009 / 18 = 56.06, cut to 56, so 5.6.
  return std::trunc(quotient) / 10.0f;
}

// Rounded half away from zero: floor(v + 0.5) for v >= 0, -floor(0.5 - v) below.
double roundHalfAway(double v) { return v >= 0 ? std::floor(v + 0.5) : -std::floor(0.5 - v); }

}  // namespace

float ConvertMgdlToMmol(float value) {
  // Without this test the mark would be scaled and no longer compare equal to kMissingValueFloat.
  if (value == kMissingValueFloat) return value;
  return mmolFormula(value);
}

float ToDisplayGlucose(int32_t mgdl) {
  const DeviceObject* host = GetScreenHostRecord();
  const float value = static_cast<float>(mgdl);
  if (!host || host->glucoseUnit != 0) return value;
  return mmolFormula(value);
}

int32_t ToMgdlGlucose(float displayValue) {
  const DeviceObject* host = GetScreenHostRecord();
  if (!host) return 0;
  if (host->glucoseUnit != 0) return static_cast<int32_t>(displayValue);
  // A round trip can drift: 100 mg/dL shows as 5.6, which comes back as floor(101.3) = 101.
  return static_cast<int32_t>(std::floor(static_cast<double>(displayValue) * 18.0 + 0.5));
}

float RoundToDecimals(int decimals, float value) {
  switch (decimals) {
    case 0:
      return static_cast<float>(roundHalfAway(value));
    case 1: {
      const float tenfold = value * 10.0f;
      // 2.25 becomes 22.5, then 23, then 2.3; -2.25 gives -2.3.
      return static_cast<float>(roundHalfAway(tenfold) / 10.0);
    }
    default:
      return 0.0f;
  }
}

double RoundToOneDecimal(double value) {
  const double tenfold = std::trunc(roundHalfAway(value * 10.0));
  return tenfold / 10.0;
}

// Release pairs with the acquire load, so fields filled in before this call are visible to
// readers.
void SetScreenHostRecord(const DeviceObject* record) { gHostRecord.store(record, std::memory_order_release); }

const DeviceObject* GetScreenHostRecord() { return gHostRecord.load(std::memory_order_acquire); }

const char* GlucoseFormat(const DeviceObject& record) { return record.glucoseUnit == 0 ? "%.1f" : "%.0f"; }

std::string GlucoseUnitText(const DeviceObject& record) {
  return GetLocalizedString(record.glucoseUnit == 0 ? 1537 : 1180);
}
