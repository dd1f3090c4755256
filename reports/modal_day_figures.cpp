/*
 * Turns the statistics of a modal-day page into finished cell texts, cell fills and graph points,
 * so that the drawing code only has to place them. ModalDaySetup first settles the unit, the
 * calculator mode and the targets; BuildModalDayTexts then reads the row matrix of
 * CTransformerData by fixed row numbers and formats it under that setup. Statistic, carbohydrate
 * and insulin figures of zero become a dash. CollectModalDayPoints works from the same data but
 * keeps plain numbers for the graph. No state is kept between calls.
 */
#include "reports/modal_day_figures.h"

#include <cmath>

#include "shell/app_config.h"
#include "shell/checked_format.h"

namespace {

// Language texts of the page.
constexpr int kTextBandNames[kModalDayBands] = {1193, 1186, 1183, 1100, 1193};
constexpr int kTextHourlyGlucose = 1211;
constexpr int kTextGlucose = 1736;
constexpr int kTextStatisticLabels[kModalDayStatistics] = {1019, 1120, 1163, 1834, 1025};
constexpr int kTextCarbohydrates = 1047, kTextGrams = 1001, kTextServings = 1570, kTextServingsShort = 1618;
constexpr int kTextInsulinUnits = 1739;
constexpr int kTextRapidActing = 1385, kTextMealInsulin = 1167, kTextCorrection = 1058, kTextTotalInsulin = 1023;
constexpr int kTextCalculator = 1520;
constexpr int kTextRatioGrams = 1735, kTextRatioServings = 1616;
constexpr int kTextTarget = 1281, kTextCorrectionFactor = 1059;
constexpr int kTextInsulin = 1024;
constexpr int kTextTargetRange = 1283;
constexpr int kTextUnitMgdl = 1180, kTextUnitMmol = 1537;

constexpr const char* kHourTexts[kSlotCount] = {"   12a", "   2a", "   4a", "   6a", "   8a", "   10a",
                                                "   12p", "   2p", "   4p", "   6p", "   8p", "   10p"};

// Correction factors the meter stores as "not set" when the calculator is in
// mode 2: 255 mg/dL, or a mmol/L value whose integer part is 14.
constexpr double kUnsetCorrectionMgdl = 255;
// 255 mg/dL divided by about 18 is roughly 14.2 mmol/L, so the converted marker is recognised by
// its integer part: values from 14.0 to just under 15.0 read as not set.
constexpr int kUnsetCorrectionMmol = 14;

std::string text(int id) { return GetLocalizedString(id); }

// One number in one of the page's own formats.
std::string format(const char* f, double v) { return FormatChecked(f, {v}).value_or(""); }

// "-" for a value of exactly 0.
std::string orDash(double v, const std::string& formatted) { return v == 0 ? "-" : formatted; }

std::string tenths(const char* f, double v) { return format(f, ModalDayTenths(v)); }

// A glucose setting of the calculator (a band's target bound) in the unit.
std::string setting(double v, bool mgdl, const char* mgdlFormat, const char* mmolFormat) {
  return mgdl ? format(mgdlFormat, static_cast<float>(v)) : tenths(mmolFormat, v);
}

// A band's target: one value when the bounds are equal, else the low bound
// followed, when the range is shown, by the high bound.
std::string targetText(double low, double high, bool showHigh, bool mgdl) {
  // Bounds of 80 and 120 give "80 - 120" with showHigh and "80" without it.
  std::string s = setting(low, mgdl, "%0.0f", "%0.1f");
  if (low != high && showHigh) s += " - " + setting(high, mgdl, "%.0f", "%.1f");
  return s;
}

// A settings cell never reads as a bare zero.
std::string settingCell(std::string s) { return s == "0" || s == "0.0" ? "-" : s; }

}  // namespace

double ModalDayWhole(double v) {
  const float f = static_cast<float>(v);
  // Halves go away from zero: 112.5 gives 113 and -112.5 gives -113. A zero takes the second
  // branch and comes back as -0.0, which the statistic cells hide behind orDash.
  return f > 0 ? std::floor(f + 0.5f) : std::ceil(f - 0.5f);
}

float ModalDayTenths(double v) {
  float f = static_cast<float>(v);
  f = f * 10.0f;
  // The int holds the value in tenths, so 5.25 becomes 52.5, then 53, then 5.3.
  const int n = static_cast<int>(f > 0 ? std::floor(f + 0.5f) : std::ceil(f - 0.5f));
  return static_cast<float>(n) / 10.0f;
}

MODAL_DAY_SETUP ModalDaySetup(const ReportSource& source, bool legacyMeter, double targetLow, double targetHigh) {
  const ReportReadingTable& t = source.table();
  MODAL_DAY_SETUP s;
  s.mgdl = t.glucoseUnitFlag != 0;
  s.calculatorOn = source.record().insulinLock2 != 0;
  // Mode 0 while the switch is off lets later code test the mode alone.
  s.insulinMode = s.calculatorOn ? t.insulinMode : 0;
  s.carbDecimals = t.carbUnitFlag == 1 ? 1 : 0;
  s.legacyMeter = legacyMeter;
  s.targetLow = targetLow;
  s.targetHigh = targetHigh;
  s.unitCaption = text(s.mgdl ? kTextUnitMgdl : kTextUnitMmol);
  return s;
}

MODAL_DAY_TEXTS BuildModalDayTexts(const CTransformerData& d, const MODAL_DAY_SETUP& s) {
  MODAL_DAY_TEXTS t;
  const bool mgdl = s.mgdl;
  // Rows used here: 2 overall figures, 3 to 7 the slot statistics, 8 carbohydrate, 9 and 10
  // insulin per day and percentage, 11 to 14 insulin by band, 15 to 18 the calculator settings.
  const auto& rows = d.rows;
  for (int i = 0; i < kSlotCount; ++i) t.hours[i] = kHourTexts[i];
  for (int b = 0; b < kModalDayBands; ++b) t.bandNames[b] = text(kTextBandNames[b]);
  t.heading = text(kTextHourlyGlucose);

  for (int k = 0; k < kModalDayStatistics; ++k) {
    for (int slot = 0; slot < kSlotCount; ++slot) {
      const double v = rows[3 + k][slot];
      std::string cell;
      if (k < 3) {
        cell = mgdl ? format("%.0f", ModalDayWhole(v)) : tenths("%.1f", v);
        // The fill compares the unrounded value, so 180.4 against a high target of 180 is filled
        // as above although its cell reads 180. A slot at 0 has nothing to show and stays
        // unfilled.
        t.fills[k][slot] = v > s.targetHigh               ? ModalDayFill::kAbove
                           : v < s.targetLow && v != 0     ? ModalDayFill::kBelow
                                                           : ModalDayFill::kNone;
      } else {
        cell = tenths("%.1f", v);
      }
      // The dash depends on the raw value: 0.02 still prints as "0.0".
      t.statistics[k][slot] = orDash(v, cell);
    }
  }
  t.statisticLabels[0] = text(kTextGlucose) + " (" + s.unitCaption + ")";
  for (int k = 0; k < kModalDayStatistics; ++k) t.statisticLabels[k + 1] = text(kTextStatisticLabels[k]);
  for (int r = 0; r < kModalDayStatistics; ++r) {
    const double v = rows[2][r];
    // The overall figures are formatted from the float as it is, without
    // the half-up rounding of the slot cells.
    const std::string cell = r < 3 && mgdl ? format("%0.0f", static_cast<float>(v)) : tenths("%0.1f", v);
    t.overall[r] = orDash(v, cell);
  }

  t.legendTarget = ModalDayLegendTarget(s);

  // For a legacy meter the fields below keep their defaults: carbRow stays false and the row
  // vectors stay empty.
  if (s.legacyMeter) return t;

  const int m = s.calculatorOn ? s.insulinMode : 0;
  const bool servings = s.carbDecimals == 1;
  auto carbCell = [servings](double v) {
    return orDash(v, servings ? tenths("%0.1f", v) : format("%0.0f", static_cast<float>(v)));
  };
  if (m == 2) {
    t.carbRow = true;
    t.carbLabel = servings ? text(kTextServings) + " (" + text(kTextServingsShort) + ")"
                           : text(kTextCarbohydrates) + " " + text(kTextGrams);
    // Column 0 of row 8 holds the total, so band b is read from column b + 1.
    for (int b = 0; b < kModalDayBands; ++b) t.carbohydrate[b] = carbCell(rows[8][b + 1]);
    t.carbTotal = carbCell(rows[8][0]);
  }

  // Insulin rows by band: rapid-acting, meal insulin, correction (only with
  // the calculator on) and the total, each with its per-day figure.
  t.insulinHeading = text(kTextInsulinUnits);
  t.totalsHeading = text(kTextInsulin);
  const int insulinTexts[4] = {kTextRapidActing, kTextMealInsulin, kTextCorrection, kTextTotalInsulin};
  for (int r = 0; r < 4; ++r) {
    // Skipping the row here keeps the labels, rows and totals at equal length, three without the
    // calculator and four with it.
    if (r == 2 && !s.calculatorOn) continue;
    t.insulinLabels.push_back(text(insulinTexts[r]));
    std::array<std::string, kModalDayBands> row;
    for (int b = 0; b < kModalDayBands; ++b) row[b] = orDash(rows[11 + r][b], tenths("%.1f", rows[11 + r][b]));
    t.insulin.push_back(row);
    const double perDay = rows[9][r];
    std::array<std::string, 2> total;
    total[0] = orDash(perDay, tenths("%0.1f", perDay));
    // The total row has no share of its own, so its percentage text stays empty.
    if (r < 3) total[1] = perDay != 0 ? format("%0.0f%%", rows[10][r]) : "-";
    t.insulinTotals.push_back(total);
  }
  if (!s.calculatorOn) return t;

  // The calculator's settings by band.
  const bool range = d.targetRangeMode == 1;
  t.settingsHeading = text(kTextCalculator);
  const std::string unit = " (" + s.unitCaption + ")";
  std::array<std::string, kModalDayBands> ratio, target, correction;
  for (int b = 0; b < kModalDayBands; ++b) {
    const double low = rows[16][b], high = rows[17][b], v = rows[18][b], r = rows[15][b];
    if (m == 2) {
      ratio[b] = settingCell(orDash(r, servings ? tenths("1:%0.1f", r) : format("1:%0.0f", r)));
      target[b] = settingCell(targetText(low, high, range, mgdl));
      // The mmol/L value is cut to its integer part, so 14.15 matches the marker 14.
      const bool unset = mgdl ? v == kUnsetCorrectionMgdl : static_cast<int>(v) == kUnsetCorrectionMmol;
      correction[b] = settingCell(unset ? "-" : orDash(v, setting(v, mgdl, "%0.0f", "%0.1f")));
    } else {
      // Mode 1 shows both bounds whatever the range mode says; mode 2 above shows the high bound
      // only when targetRangeMode is 1.
      target[b] = settingCell(targetText(low, high, range || m == 1, mgdl));
      correction[b] = settingCell(orDash(v, setting(v, mgdl, "%0.0f", "%0.1f")));
    }
  }
  // Labels and rows are pushed in pairs, because the page matches them by position.
  if (m == 2) {
    t.settingsLabels.push_back(text(servings ? kTextRatioServings : kTextRatioGrams));
    t.settings.push_back(ratio);
  }
  t.settingsLabels.push_back(text(kTextTarget) + unit);
  t.settings.push_back(target);
  t.settingsLabels.push_back(text(kTextCorrectionFactor) + unit);
  t.settings.push_back(correction);
  return t;
}

std::string ModalDayLegendTarget(const MODAL_DAY_SETUP& s) {
  // A mg/dL bound is cut to a whole number, not rounded.
  auto number = [&s](double v) { return s.mgdl ? std::to_string(static_cast<int>(v)) : format("%0.1f", v); };
  return text(kTextTargetRange) + " (" + number(s.targetLow) + "-" + number(s.targetHigh) + ") " + s.unitCaption;
}

MODAL_DAY_POINTS CollectModalDayPoints(const CTransformerData& d) {
  MODAL_DAY_POINTS p;
  for (int slot = 0; slot < kSlotCount; ++slot) {
    // The middle of a two-hour slot: slot 6 covers 12 to 14 and gives 13.
    p.centres[slot] = 2 * slot + 1;
    p.means[slot] = d.rows[3][slot];
    const auto& values = d.slotValues[slot];
    const auto& hours = d.slotHours[slot];
    const auto& minutes = d.slotMinutes[slot];
    for (size_t i = 0; i < values.size() && i < static_cast<size_t>(kModalDayPointsPerSlot); ++i) {
      // Hour 0 is a real time in slot 0, so there the value marks the end of the list; in later
      // slots an hour of 0 does.
      if (slot == 0 ? !(hours[i] >= 0 && values[i] > 0) : !(hours[i] > 0)) break;
      // A reading at 13:30 gets x = 13.5.
      p.x.push_back(hours[i] + minutes[i] / 60.0);
      p.y.push_back(values[i]);
    }
  }
  return p;
}
