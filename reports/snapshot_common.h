#pragma once
// What the panels of the snapshot page share: the meter data they read, the
// glucose targets in the display unit, the one-decimal rounding of the
// figures and the flat fills of the panel boxes.

#include <cairo.h>

#include <memory>
#include <string>

#include "shell/dates.h"
#include "reports/reading_table.h"

// Held by pointer only here.
class CReportSettings;

// The meter data of one snapshot drawing: the frozen copy of the screen
// host's record with its reading table, the "today" of the 90-day figures
// and what the attached meter is.
struct SNAPSHOT_DATA {
  std::shared_ptr<const ReportSource> source;
  DATE_RECORD today;
  bool legacyMeter = false;  // a meter of mode 3 or 4 is attached
  bool ketoneMeter = false;  // ... and its serial number is not excluded from the ketone rows
};

// Target low and high in mg/dL: the settings' own targets when their custom
// flag is set; else the meter's own targets when the meter has them set;
// else "customGlucoseTargetMin" and "customGlucoseTargetMax" of the
// configuration. Without settings the meter's or the configuration's.
void GetGlucoseTargetRange(const CReportSettings* settings, const DeviceObject& record, double& low, double& high);

// The targets and the hypo threshold of the settings, each truncated to a
// whole mg/dL value and then taken into the meter's display unit.
struct SNAPSHOT_TARGETS {
  float low = 0, high = 0, hypo = 0;
};
SNAPSHOT_TARGETS GetSnapshotTargets(const CReportSettings* settings, const DeviceObject& record);

// A whole mg/dL value in the meter's display unit (trunc((v x 10 + 9) / 18)
// / 10 for an mmol/L meter).
float DisplayGlucose(const DeviceObject& record, double mgdl);

// The value as a float, times 10, rounded half away from zero, truncated and
// divided by 10.
float Round1(double value);
// The value as a float rounded half away from zero to a whole number.
float Round0(double value);

// A glucose figure: "-" for 0; for mg/dL the mean with "%.0f" and other
// values as their integer part; for mmol/L Round1 with one decimal.
std::string GlucoseFigureText(double value, bool mgdl, bool mean);

// One number in a format of the program's own (through the checked formatter).
std::string FormatNumber(const char* format, double value);
std::string FormatInteger(const char* format, int value);

// The unit label of the reading table's unit: text 1180 (mg/dL) or 1537.
std::string ReportUnitLabel(const ReportReadingTable& table);

// The language text in capitals (ASCII letters; other characters as they are).
std::string UpperCaseText(std::string text);

// Fills the rectangle through a linear pattern (0, 0)-(0, 256) with one
// colour stop at offset 1: a flat colour.
void FillFlatRect(cairo_t* cr, double x, double y, double width, double height, double red, double green, double blue,
                  double alpha = 1);
