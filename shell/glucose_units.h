#pragma once
// Glucose unit conversion and rounding. Values are held in mg/dL; the display
// unit is the `glucoseUnit` of the screen host's DeviceObject copy (0 means
// mmol/L, any other value mg/dL).

#include <cstdint>
#include <string>

struct DeviceObject;

// The highest glucose value a meter measures (mg/dL); a glucose value read
// from a file beyond it (or below 0) is not a value.
inline constexpr double kMaxGlucoseMgdl = 600;

// The missing-value mark as the float of report data.
inline constexpr float kMissingValueFloat = -19237292.0f;

// mg/dL to mmol/L rounded half up to one decimal: trunc((v * 10 + 9) / 18) / 10,
// the quotient held as a 32-bit float; the missing-value mark passes
// unchanged.
float ConvertMgdlToMmol(float value);

// The value in the display unit: itself for mg/dL (and while there is no
// screen host), else the formula of ConvertMgdlToMmol (the missing-value mark
// is not special here).
float ToDisplayGlucose(int32_t mgdl);

// A value typed in the display unit as mg/dL: 0 when there is no screen host;
// for mg/dL the value truncated toward zero; for mmol/L floor(value * 18 + 0.5).
int32_t ToMgdlGlucose(float displayValue);

// decimals 0: rounded half away from zero; 1: value * 10 (held as a 32-bit
// float) rounded half away from zero, divided by 10; other decimals: 0.
float RoundToDecimals(int decimals, float value);

// value * 10 rounded half away from zero to an integer, divided by 10.
double RoundToOneDecimal(double value);

// The record whose `glucoseUnit` is the display unit: the screen host sets
// its own copy when it is made and clears it (nullptr) when it goes. The
// pointer is read without a lock by any thread; the record outlives it.
void SetScreenHostRecord(const DeviceObject* record);
const DeviceObject* GetScreenHostRecord();

// The printf format of a glucose value in the record's unit: "%.1f" for
// mmol/L (glucoseUnit 0), "%.0f" for mg/dL.
const char* GlucoseFormat(const DeviceObject& record);
// The name of the record's unit in the current language: text 1537 (mmol/L)
// or text 1180 (mg/dL).
std::string GlucoseUnitText(const DeviceObject& record);
