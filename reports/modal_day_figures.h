#pragma once
// The figures of a modal-day page as the page shows them: every cell text of
// its table (hour row, band names, the five statistic rows with their
// colouring, the labels, the overall column, the carbohydrate, insulin and
// calculator-setting rows by day band with their totals), the legend's
// target line and the points of its graph. The page draws these texts and
// qelreport prints them, so both always agree.
//
// Usage:
//   const MODAL_DAY_SETUP setup = ModalDaySetup(source, legacyMeter, low, high);
//   const CTransformerData data(source, low, high, hypo, start, end);
//   const MODAL_DAY_TEXTS texts = BuildModalDayTexts(data, setup);

#include <array>
#include <string>
#include <vector>

#include "reports/reading_table.h"
#include "reports/transformer_data.h"

inline constexpr int kModalDayBands = 5;        // night, morning, midday, evening, night
inline constexpr int kModalDayStatistics = 5;   // mean, maximum, minimum, SD, readings per day
inline constexpr int kModalDayPointsPerSlot = 100;
inline constexpr int kModalDayPointCapacity = 2400;

// What the page's texts depend on besides the statistics.
struct MODAL_DAY_SETUP {
  bool mgdl = true;           // the reading table's unit
  bool calculatorOn = false;  // the record's insulin-calculator switch
  int insulinMode = 0;        // the calculator mode; 0 whenever the calculator is off
  int carbDecimals = 0;       // 1: carbohydrate in the second unit, with tenths; 0 grams
  bool legacyMeter = false;   // a meter of mode 3 or 4: no rows by band
  double targetLow = 0, targetHigh = 0;  // display unit
  std::string unitCaption;    // the glucose unit's text (1180 or 1537)
};

// The setup of a record: the calculator mode is taken as 0 when the
// record's calculator switch is off (the record is only read) and a
// carbohydrate unit flag other than 0 or 1 counts as 0.
MODAL_DAY_SETUP ModalDaySetup(const ReportSource& source, bool legacyMeter, double targetLow, double targetHigh);

// The colouring of a statistic cell against the target range: only a value
// above the high target or below the low target (and not 0) is coloured.
enum class ModalDayFill { kNone, kAbove, kBelow };

struct MODAL_DAY_TEXTS {
  std::array<std::string, kSlotCount> hours;             // "   12a" .. "   10p"
  std::array<std::string, kModalDayBands> bandNames;
  std::string heading;                                   // the heading row ("Hourly glucose")
  // [statistic][slot]; "-" for 0.
  std::array<std::array<std::string, kSlotCount>, kModalDayStatistics> statistics;
  std::array<std::array<ModalDayFill, kSlotCount>, 3> fills;  // mean, maximum, minimum
  // Row 0 names the glucose rows with the unit, rows 1 to 5 the statistics.
  std::array<std::string, 6> statisticLabels;
  std::array<std::string, kModalDayStatistics> overall;  // over all readings

  // The rows by band (not for a legacy meter).
  bool carbRow = false;                                  // calculator mode 2
  std::string carbLabel;                                 // e.g. "Carbohydrates (g)"
  std::array<std::string, kModalDayBands> carbohydrate;
  std::string carbTotal;
  std::string insulinHeading;                            // "Insulin (units)"
  std::vector<std::string> insulinLabels;                // one per insulin row
  std::vector<std::array<std::string, kModalDayBands>> insulin;
  std::string totalsHeading;                             // the overall column's heading ("Insulin")
  std::vector<std::array<std::string, 2>> insulinTotals; // per insulin row: per day, percentage
  std::string settingsHeading;                           // empty when the calculator is off
  std::vector<std::string> settingsLabels;
  std::vector<std::array<std::string, kModalDayBands>> settings;

  std::string legendTarget;  // "Target range (70-180) mg/dL"
};

MODAL_DAY_TEXTS BuildModalDayTexts(const CTransformerData& data, const MODAL_DAY_SETUP& setup);
// The legend's target line: text 1283 with the targets (whole numbers in
// mg/dL, one decimal in mmol/L) and the unit.
std::string ModalDayLegendTarget(const MODAL_DAY_SETUP& setup);

// The graph's points, slot by slot, at most 100 a slot (x the hour of day
// with the minutes as a fraction, y the value): slot 0 stops at its first
// value that is not above 0, the other slots at an hour that is not above 0.
struct MODAL_DAY_POINTS {
  std::vector<double> x, y;
  std::array<double, kSlotCount> centres {};  // 1, 3, .. 23
  std::array<double, kSlotCount> means {};
};
MODAL_DAY_POINTS CollectModalDayPoints(const CTransformerData& data);

// The number formats of the page, for a statistic value v: whole(v) and
// tenths(v) round the value held as a 32-bit float half away from zero
// (tenths multiplies by 10 as a float first).
double ModalDayWhole(double v);
float ModalDayTenths(double v);
