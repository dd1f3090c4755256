/*
 * Turns a source's reading table and device settings into figures per two-hour slot and per band
 * of the day, and into observation lines. The constructor reads the settings, then scans the
 * entries, then fills the rows, and this order matters because the rows are computed from what the
 * first two steps stored. The Append methods run later on the counters left by the scan and format
 * their results in the language set at that moment. When a text does not take its arguments they
 * log the problem instead of passing an exception on.
 */
#include "reports/transformer_data.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <optional>
#include <stdexcept>

#include "shell/app_config.h"
#include "shell/app_log.h"
#include "shell/checked_format.h"
#include "shell/glucose_units.h"
#include "reports/array_functions.h"

namespace {

// Both limits are inclusive: 600 and 550 still count.
constexpr float kGlucoseLimit = 600;
constexpr float kCarbLimit = 550;
// Has the same value as kMaxPanelLines, which the panel checks before calling in here; the two
// have to be changed together.
constexpr size_t kMaxObservationLines = 6;

// Text ids of the band names and of the observation lines.
constexpr int kTextBandNames[kBandCount] = {1186, 1183, 1100, 1193};  // morning, midday, evening, night
// The texts come in pairs by unit because the mg/dL ones are given whole numbers and the mmol ones
// doubles.
constexpr int kTextHypoPointsMgdl = 1496;
constexpr int kTextHypoPointsMmol = 1691;
constexpr int kTextRuleMgdl = 1500;
constexpr int kTextRuleMmol = 1501;
constexpr int kTextRule6 = 1423;

// Slots of each band, in the order their counts are added up.
const std::vector<int> kBandSlots[kBandCount] = {{3, 4}, {5, 6, 7}, {8, 9, 10}, {11, 2, 1, 0}};

// Band rows run night, morning, midday, evening, night.
constexpr int kBandRowOrder[5] = {kBandNight, kBandMorning, kBandMidday, kBandEvening, kBandNight};

int count(const std::vector<float>& v) { return static_cast<int>(v.size()); }
double sum(const std::vector<float>& v) { return SumValues(v.data(), count(v)); }
// A sum without entries or days yields 0, so empty bands appear as 0 in the rows.
double divided(double total, int by) { return by != 0 ? total / by : 0.0; }

// Looked up at each call and not stored, so a language switched after construction applies to the
// next lines.
std::string bandName(int band) { return GetLocalizedString(kTextBandNames[band]); }

}  // namespace

// Slots are two hours long, so 13:45 falls in slot 6. The -1 for a time outside the day must be
// checked before it is used as an index.
int SlotOfTime(int hour, int minute) {
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59) return -1;
  return hour / 2;
}

// Night is the fallback for whatever is outside 3 to 10, including -1, so callers have to sort out
// invalid slots beforehand.
DayBand BandOfSlot(int slot) {
  if (slot >= 3 && slot <= 4) return kBandMorning;
  if (slot >= 5 && slot <= 7) return kBandMidday;
  if (slot >= 8 && slot <= 10) return kBandEvening;
  return kBandNight;
}

// The borders 6, 10, 16 and 22 are even hours and coincide with the starts of slots 3, 5, 8 and
// 11. That is why this and BandOfSlot agree for a given time; a border at an odd hour would split
// a slot between two bands.
int BandOfTime(int hour, int minute) {
  const int slot = SlotOfTime(hour, minute);
  if (slot < 0) return -1;
  if (hour >= 6 && hour < 10) return kBandMorning;
  if (hour >= 10 && hour < 16) return kBandMidday;
  if (hour >= 16 && hour < 22) return kBandEvening;
  return kBandNight;
}

void BandedValues::Add(float value, int band) {
  all.push_back(value);
  // An entry with band -1 stays in the overall list, so the band lists together can hold fewer
  // values than that list.
  if (band >= 0) bands[band].push_back(value);
}

// The thresholds are compared with the readings as they stand and must be in the same unit as the
// table.
CTransformerData::CTransformerData(const ReportSource& source, float targetLow_, float targetHigh_,
                                   float hypoThreshold_, DATE_RECORD start, DATE_RECORD end)
    : targetLow(targetLow_), targetHigh(targetHigh_), hypoThreshold(hypoThreshold_), rows(kTransformerRows) {
  const ReportReadingTable& t = source.table();
  // Kept for the Append methods, which run after construction without access to the table.
  glucoseUnitFlag_ = t.glucoseUnitFlag;
  readSettings(source.record(), t.glucoseUnitFlag, t.insulinMode, t.carbUnitFlag);
  scan(t, MakeDateRecord(start), MakeDateRecord(end));
  fillRows(t);
}

void CTransformerData::readSettings(const DeviceObject& r, int glucoseUnitFlag, int insulinMode, int carbUnitFlag) {
  // Targets and correction factors are stored in mg/dL and converted here, so that they can stand
  // beside the readings in the rows.
  auto w = [glucoseUnitFlag](int32_t mgdl) {
    return glucoseUnitFlag == 1 ? static_cast<float>(mgdl) : ConvertMgdlToMmol(static_cast<float>(mgdl));
  };
  // Entry 0 of a setting is its single value, entries 1..4 the bands.
  auto byBand = [](std::array<float, kBandCount>& out, const int32_t (&values)[kPeriodValues], bool perBand,
                   auto convert) {
    // The shift by one skips the single value: band 0 takes entry 1 and band 3 takes entry 4.
    for (int b = 0; b < kBandCount; ++b) out[b] = convert(values[perBand ? b + 1 : 0]);
  };
  // Ratios and correction factors depend on this switch; the targets do not.
  const bool doseAdviceOn = r.insulinLock2 == 1;

  if (doseAdviceOn && insulinMode == 2) {
    if (carbUnitFlag == 1)
      byBand(bandRatio, r.servingsRatio, r.servingsRatioPerPeriod != 0,
             [](int32_t v) { return static_cast<float>(v) * 0.5f; });
    else if (carbUnitFlag == 0)
      byBand(bandRatio, r.carbRatio, r.carbRatioPerPeriod == 1, [](int32_t v) { return static_cast<float>(v); });
  }
  targetRangeMode = r.correctionType;
  if (targetRangeMode == 0 && insulinMode != 0) byBand(bandTarget, r.bgTarget, r.bgTargetPerPeriod != 0, w);
  // With insulin mode 1 the range is read even if the correction type is 0. It then overwrites the
  // single target set just before, so the two steps must stay in this order; if the range is not
  // accepted, the single target remains.
  if ((targetRangeMode == 1 && insulinMode != 0) || insulinMode == 1) {
    // Checked on the stored mg/dL values before conversion, and just for the single pair; ranges
    // per band are taken as they are. Both ends must pass, so 65 to 140 is dropped as a whole.
    auto plausible = [](int32_t v) { return v >= 70 && v <= 180; };
    if (r.bgTargetRangePerPeriod != 0) {
      byBand(bandTarget, r.bgTargetRangeLow, true, w);
      byBand(bandTargetHigh, r.bgTargetRangeHigh, true, w);
    } else if (plausible(r.bgTargetRangeLow[0]) && plausible(r.bgTargetRangeHigh[0])) {
      byBand(bandTarget, r.bgTargetRangeLow, false, w);
      byBand(bandTargetHigh, r.bgTargetRangeHigh, false, w);
    }
  }
  if (doseAdviceOn && insulinMode != 0) {
    if (r.bgDropPerPeriod != 0) byBand(bandCorrection, r.bgDrop, true, w);
    else if (r.bgDrop[0] >= 1 && r.bgDrop[0] <= 99) byBand(bandCorrection, r.bgDrop, false, w);
  }
}

void CTransformerData::scan(const ReportReadingTable& t, const DATE_RECORD& start, const DATE_RECORD& end) {
  // Each average has a day count of its own, so that, for example, carbohydrates are divided by
  // days with carbohydrates and not by days with readings.
  DayCounter glucoseDay, carbDay, manual1Day, correctionDay, mealDay, insulinDay;
  for (const ReportReading& e : t.entries) {
    if (!PassesEntryFilter(e)) continue;
    const DATE_RECORD date = EntryDate(e);
    if (!DateInRange(date, start, end)) continue;
    const int hour = TruncToInt(e.hour), minute = TruncToInt(e.minute);
    const int band = BandOfTime(hour, minute);

    if (e.kind == 0 && e.testType == 0 && e.glucose > 0 && e.glucose <= kGlucoseLimit) {
      const float v = e.glucose;
      // These three lists grow together; fillRows reads the value, hour and minute of a reading at
      // the same index.
      allValues.push_back(v);
      allHours.push_back(hour);
      allMinutes.push_back(minute);
      glucoseDay.Count(date);
      const int slot = SlotOfTime(hour, minute);
      if (slot >= 0) {
        slotValues[slot].push_back(v);
        slotHours[slot].push_back(static_cast<float>(hour));
        slotMinutes[slot].push_back(static_cast<float>(minute));
        bandValues[BandOfSlot(slot)].push_back(v);
        // Both comparisons are strict: a reading equal to the threshold is not below it, and one
        // equal to the upper target is not above it.
        if (v < hypoThreshold) ++slotBelowHypo[slot];
        if (v > targetHigh) ++slotAboveHigh[slot];
      }
    } else if (e.kind == 1) {
      if (e.doseTotal > 0) {
        // Stored amounts are halved, so a stored 10 enters the sums as 5.
        doseValues.Add(e.doseTotal * 0.5f, band);
        insulinDay.Count(date);
      }
      const float a = e.dosePartAAdjust + e.dosePartA;
      const float b = e.dosePartB - e.dosePartBOffset;
      if (a > 0) {
        // A negative second part reduces the meal part. With a = 10 and b = -4 the value is (10 -
        // 4) x 0.5 = 3.
        mealPartValues.Add((a + std::min(b, 0.0f)) * 0.5f, band);
        mealDay.Count(date);
      }
      if (e.carbohydrate > 0 && e.carbohydrate <= kCarbLimit) {
        carbValues.Add(e.carbohydrate, band);
        carbDay.Count(date);
      }
      // The mirror case of the meal part: a negative first part reduces the correction. With a =
      // -4 and b = 10 it is (10 - 4) x 0.5 = 3, and no meal part is added.
      const float correction = std::max(b, 0.0f) + std::min(a, 0.0f);
      // The stored second part must itself be nonzero, so a correction that results from the
      // offset alone is not counted.
      if (e.dosePartB != 0 && correction > 0) {
        correctionValues.Add(correction * 0.5f, band);
        correctionDay.Count(date);
      }
    } else if (e.kind == 2) {
      if (e.manualType == 1 && e.manualAmount1 != 0) {
        manual1Values.Add(e.manualAmount1 * 0.5f, band);
        manual1Day.Count(date);
        insulinDay.Count(date);
      } else if (e.manualType == 0) {
        // A zero amount is kept here, unlike in the branch above, and adds to the counts that the
        // band averages divide by.
        manual0Values.Add(e.manualAmount0 * 0.5f, band);
        mealDay.Count(date);
        insulinDay.Count(date);
      }
    } else if (e.kind == 3) {
      kind3Values.Add(e.kind3Amount * 0.5f, band);
      mealDay.Count(date);
      insulinDay.Count(date);
    }
  }
  glucoseDays = glucoseDay.count();
  carbDays = carbDay.count();
  manual1Days = manual1Day.count();
  correctionDays = correctionDay.count();
  mealDays = mealDay.count();
  insulinDays = insulinDay.count();
}

void CTransformerData::fillRows(const ReportReadingTable& t) {
  const bool mgdl = t.glucoseUnitFlag != 0;
  rows[0][1] = mgdl ? 350 : ConvertMgdlToMmol(350);
  rows[0][2] = mgdl ? 50 : ConvertMgdlToMmol(50);
  rows[1][1] = 24;
  rows[1][2] = 2;

  auto figures = [](const std::vector<float>& v, double& mean, double& max, double& min, double& sd) {
    mean = MeanOfValues(v.data(), count(v));
    max = MaxOfValues(v.data(), count(v));
    min = MinOfValues(v.data(), count(v));
    sd = StdDevOfValues(v.data(), count(v));
  };
  figures(allValues, rows[2][0], rows[2][1], rows[2][2], rows[2][3]);
  rows[2][4] = divided(count(allValues), glucoseDays);
  for (int s = 0; s < kSlotCount; ++s) {
    figures(slotValues[s], rows[3][s], rows[4][s], rows[5][s], rows[6][s]);
    // Divided by the days with any accepted reading, not by those with one in this slot: 5
    // readings in a slot over 10 such days give 0.5.
    rows[7][s] = divided(count(slotValues[s]), glucoseDays);
  }

  // Matches the servings ratio in readSettings: in this mode and unit the carbohydrate figure is
  // in half steps.
  const double carbFactor = t.insulinMode == 2 && t.carbUnitFlag == 1 ? 0.5 : 1.0;
  const double manual1Sum = sum(manual1Values.all), correctionSum = sum(correctionValues.all);
  // Meal and correction parts are left out, because they come from the same entries as doseValues
  // and would be counted twice.
  const double total = sum(doseValues.all) + manual1Sum + sum(manual0Values.all) + sum(kind3Values.all);
  rows[8][0] = divided(sum(carbValues.all) * carbFactor, carbDays);
  rows[9][0] = divided(manual1Sum, manual1Days);
  rows[9][1] = divided(sum(kind3Values.all) + sum(manual0Values.all) + sum(mealPartValues.all), mealDays);
  rows[9][2] = divided(correctionSum, correctionDays);
  rows[9][3] = divided(total, insulinDays);
  if (total != 0) {
    rows[10][0] = std::floor(manual1Sum * 100 / total + 0.5);
    rows[10][2] = std::floor(correctionSum * 100 / total + 0.5);
    // The middle share is the remainder, which makes the three add up to 100 after rounding. With
    // a total of 30, a manual sum of 10 and corrections of 5 they are 33, 50 and 17.
    rows[10][1] = 100 - rows[10][0] - rows[10][2];
  }
  for (int k = 0; k < 5; ++k) {
    const int b = kBandRowOrder[k];
    const auto& carbs = carbValues.bands[b];
    // Column 0 of this row holds the daily average, so the bands start at column 1. The band
    // averages divide by the number of entries, not by days.
    rows[8][k + 1] = divided(sum(carbs) * carbFactor, count(carbs));
    rows[11][k] = divided(sum(manual1Values.bands[b]), count(manual1Values.bands[b]));
    const int mealCount = count(mealPartValues.bands[b]) + count(manual0Values.bands[b]) + count(kind3Values.bands[b]);
    rows[12][k] = divided(sum(mealPartValues.bands[b]) + sum(manual0Values.bands[b]) + sum(kind3Values.bands[b]),
                          mealCount);
    rows[13][k] = divided(sum(correctionValues.bands[b]), count(correctionValues.bands[b]));
    const int allCount = count(doseValues.bands[b]) + count(manual1Values.bands[b]) +
                         count(manual0Values.bands[b]) + count(kind3Values.bands[b]);
    rows[14][k] = divided(sum(doseValues.bands[b]) + sum(manual1Values.bands[b]) + sum(manual0Values.bands[b]) +
                              sum(kind3Values.bands[b]),
                          allCount);
    rows[15][k] = bandRatio[b];
    rows[16][k] = bandTarget[b];
    rows[17][k] = bandTargetHigh[b];
    rows[18][k] = bandCorrection[b];
  }
  // One row per reading, as far as the fixed number of rows reaches. Readings beyond that are
  // missing from the rows but are included in the figures above.
  for (size_t i = 0; i < allValues.size() && kTransformerFirstValueRow + i < rows.size(); ++i) {
    auto& row = rows[kTransformerFirstValueRow + i];
    row[0] = allValues[i];
    row[1] = allHours[i];
    row[2] = allMinutes[i];
  }
}

void CTransformerData::AppendGlucosePointLines(std::vector<std::string>& lines) {
  try {
    for (int b = 0; b < kBandCount; ++b) {
      // Reset first, so that a second call does not add the slot counts again. The counts of all
      // bands are complete before any text is formatted and thus do not depend on the language
      // text.
      bandBelowHypo[b] = 0;
      for (int slot : kBandSlots[b]) bandBelowHypo[b] += slotBelowHypo[slot];
    }
    for (int b = 0; b < kBandCount; ++b) {
      if (bandBelowHypo[b] < 2) continue;
      std::optional<std::string> line;
      if (glucoseUnitFlag_ == 1)
        line = FormatChecked(GetLocalizedString(kTextHypoPointsMgdl),
                             {bandName(b), bandBelowHypo[b], static_cast<int>(hypoThreshold)});
      else
        line = FormatChecked(GetLocalizedString(kTextHypoPointsMmol),
                             {bandName(b), bandBelowHypo[b], static_cast<double>(hypoThreshold)});
      // Leaves the loop for good: the remaining bands get no line, while lines already appended
      // stay.
      if (!line) throw std::invalid_argument("format");
      lines.push_back(*line);
    }
  } catch (const std::exception&) {
    LogMessage("Problem in getting graph glucose points", 2);
  }
}

void CTransformerData::AppendRuleLines(std::vector<std::string>& lines) {
  try {
    for (int b = 0; b < kBandCount; ++b) {
      int above = 0, readings = 0;
      for (int slot : kBandSlots[b]) {
        above += slotAboveHigh[slot];
        readings += count(slotValues[slot]);
      }
      // The percentage is rounded before it is compared, so 50.4 becomes 50 and gives no line,
      // while 2 of 3 become 67 and do. The check avoids dividing by 0 for a band without readings.
      if (readings > 0) bandAbovePercent[b] = RoundToDecimals(0, static_cast<float>(above * 100.0 / readings));
    }
    const bool mgdl = glucoseUnitFlag_ == 1;
    for (int b = 0; b < kBandCount; ++b) {
      if (!(bandAbovePercent[b] > 50) || lines.size() >= kMaxObservationLines) continue;
      const int percent = static_cast<int>(bandAbovePercent[b]);
      const FormatArg low = mgdl ? FormatArg(static_cast<int>(targetLow)) : FormatArg(static_cast<double>(targetLow));
      const FormatArg high =
          mgdl ? FormatArg(static_cast<int>(targetHigh)) : FormatArg(static_cast<double>(targetHigh));
      const std::string name = bandName(b);
      std::vector<FormatArg> args;
      // The argument order follows the sentence of the language; a text with its placeholders in
      // another order needs a branch here.
      if (IsAppLanguage("DE_DE")) args = {percent, name, low, high};
      else if (IsAppLanguage("TR_TR")) args = {name, percent, low, high};
      else args = {percent, low, high, name};
      const auto line = FormatChecked(GetLocalizedString(mgdl ? kTextRuleMgdl : kTextRuleMmol), args);
      if (!line) throw std::invalid_argument("format");
      lines.push_back(*line);
    }
  } catch (const std::exception&) {
    LogMessage("Rules are not displayed", 2);
  }
}

void CTransformerData::AppendRule6Notes(std::vector<std::string>& lines) {
  try {
    for (int b = 0; b < kBandCount; ++b) {
      const float mean = MeanOfValues(bandValues[b].data(), count(bandValues[b]));
      const float sd = StdDevOfValues(bandValues[b].data(), count(bandValues[b]));
      // The note is due when the spread exceeds half the mean, for a mean of 160 above 80. A band
      // without readings has 0 on both sides and fails the strict comparison.
      if (!(mean * 0.5f < sd) || lines.size() >= kMaxObservationLines) continue;
      const auto line = FormatChecked(GetLocalizedString(kTextRule6), {bandName(b)});
      if (!line) throw std::invalid_argument("format");
      lines.push_back(*line);
    }
  } catch (const std::exception&) {
    LogMessage("Problem in getting Rule-6 Notes Information", 2);
  }
}
