/*
 * Reduces a table of readings to the figures a report prints, in two passes started by the
 * constructor. The first covers the requested period and fills the glucose distribution, the fixed
 * constants and the insulin and carbohydrate rows. The second covers the 90 days ending today and
 * fills the window, 30-day and 90-day rows. Each pass collects values and days with data while
 * walking the entries, then derives its figures from them. The second pass reuses the glucose list
 * and hypo counter, so it must run after the first has stored its results.
 */
#include "reports/period_statistics.h"

#include <algorithm>
#include <cmath>

#include "shell/glucose_units.h"
#include "platform/local_time.h"
#include "reports/array_functions.h"

namespace {

// Six windows of 15 days make up the 90 days. The class holds exactly six window lists, so raising
// the count alone would index past them.
constexpr int kWindowDays = 15;
constexpr int kWindowCount = 6;
// Inclusive upper bound for a reading to enter the glucose lists, compared directly with the
// column whatever its unit.
constexpr float kGlucoseLimit = 600;

bool isGlucoseTest(const ReportReading& e) { return e.kind == 0 && e.testType == 0; }

// Mean, max, min (0 when none), SD, count, readings per day (the count itself
// when no day), days without glucose and hypo count into row[0..7].
void fillWindowRow(std::array<double, 20>& row, const std::vector<float>& values, int days, int windowDays,
                   int hypos) {
  const int n = static_cast<int>(values.size());
  row[0] = MeanOfValues(values.data(), n);
  row[1] = MaxOfValues(values.data(), n);
  row[2] = MinOfValues(values.data(), n);
  row[3] = StdDevOfValues(values.data(), n);
  row[4] = n;
  row[5] = days != 0 ? static_cast<double>(n) / days : n;
  row[6] = windowDays - days;
  row[7] = hypos;
}

// Subtracts on day ordinals, so month and year ends need no special case: 29 days before 30 June
// is 1 June, a span of 30 days with both ends.
DATE_RECORD daysBefore(const DATE_RECORD& day, int count) {
  DATE_RECORD d;
  DayOrdinalToDate(GetDayOrdinal(day.month, day.day, day.year) - count, d.month, d.day, d.year);
  return MakeDateRecord(d);
}

}  // namespace

DATE_RECORD ReportToday() {
  const platform::LocalTime now = platform::localNow();
  DATE_RECORD d;
  d.month = now.month;
  d.day = now.day;
  d.year = now.year;
  return MakeDateRecord(d);
}

CPeriodStatistics::CPeriodStatistics(const ReportSource& source, float targetLow_, float targetHigh_,
                                     float hypoThreshold_, float beforeMealLow_, float beforeMealHigh_,
                                     float afterMealLow_, float afterMealHigh_, DATE_RECORD start, DATE_RECORD end,
                                     DATE_RECORD today)
    : targetLow(targetLow_),
      targetHigh(targetHigh_),
      hypoThreshold(hypoThreshold_),
      beforeMealLow(beforeMealLow_),
      beforeMealHigh(beforeMealHigh_),
      afterMealLow(afterMealLow_),
      afterMealHigh(afterMealHigh_) {
  // Must precede the 90-day pass, which empties glucoseValues and resets hypoCount; row 0 needs
  // the period's versions of both.
  periodPass(source, MakeDateRecord(start), MakeDateRecord(end));
  ninetyDayPass(source, MakeDateRecord(today));
}

void CPeriodStatistics::periodPass(const ReportSource& source, const DATE_RECORD& start, const DATE_RECORD& end) {
  const ReportReadingTable& t = source.table();
  // One target of 0 or less switches off all meal-marker counting, before and after meals alike.
  const bool mealTargets = beforeMealLow > 0 && beforeMealHigh > 0 && afterMealLow > 0 && afterMealHigh > 0;
  DayCounter glucoseDay, therapyDay, mealPartDay, correctionDay, manual1Day, carbDay;

  for (const ReportReading& e : t.entries) {
    if (!PassesEntryFilter(e)) continue;
    const DATE_RECORD date = EntryDate(e);
    if (!DateInRange(date, start, end)) continue;

    if (isGlucoseTest(e) && e.glucose > 0 && e.glucose <= kGlucoseLimit) {
      const float v = e.glucose;
      glucoseValues.push_back(v);
      glucoseDay.Count(date);
      // Both target limits belong to the range. With targets 70 to 180 and a hypo threshold of 60,
      // 70 is in range, 65 is below, and 55 is below and also a hypo. A threshold above the low
      // target adds no hypos, since the test is nested.
      if (v > targetHigh) ++aboveCount;
      if (v < targetLow) {
        ++belowCount;
        if (v < hypoThreshold) ++hypoCount;
      }
      if (targetLow <= v && v <= targetHigh) ++inRangeCount;
      if (mealTargets && e.mealMarker == 1) {
        ++beforeMealCount;
        if (beforeMealLow <= v && v <= beforeMealHigh) ++beforeMealInRange;
      } else if (mealTargets && e.mealMarker == 2) {
        ++afterMealCount;
        if (afterMealLow <= v && v <= afterMealHigh) ++afterMealInRange;
      }
    }
    // An entry holding the missing-value marker counts as a ketone test too; a value of 0 does
    // not.
    if (e.kind == 0 && e.testType == 1 && (e.ketone > 0 || e.ketone == kReportMissingValue)) ++ketoneCount;

    if (e.kind == 1 && e.doseTotal > 0) {
      // Stored insulin amounts are halved on the way into the lists, so 7 becomes 3.5.
      doseValues.push_back(e.doseTotal * 0.5f);
      therapyDay.Count(date);
      // A negative part is charged against the positive one instead of being listed itself. With a
      // = 10 and b = -4 the meal part is (10 - 4) x 0.5 = 3 and no correction is stored; with a =
      // -2 and b = 6 the correction is 2. When both are positive, each is stored in full.
      const float a = e.dosePartA + e.dosePartAAdjust;
      const float b = e.dosePartB - e.dosePartBOffset;
      if (a > 0) {
        mealPartValues.push_back((a + std::min(b, 0.0f)) * 0.5f);
        mealPartDay.Count(date);
      }
      if (b > 0) {
        correctionValues.push_back((b + std::min(a, 0.0f)) * 0.5f);
        correctionDay.Count(date);
      }
      // Carbohydrate is collected only from entries of kind 1 with a positive total dose.
      if (e.carbohydrate > 0) {
        carbValues.push_back(e.carbohydrate);
        carbDay.Count(date);
      }
      if (e.dosePartAAdjust != 0) ++adjustCount;
    } else if (e.kind == 2) {
      if (e.manualType == 1 && e.manualAmount1 > 0) {
        manual1Values.push_back(e.manualAmount1 * 0.5f);
        manual1Day.Count(date);
        therapyDay.Count(date);
      } else if (e.manualType == 0) {
        manual0Values.push_back(e.manualAmount0 * 0.5f);
        // These amounts, like those of kind 3, are added to the meal part in row 6, so their days
        // must count in its divisor too.
        mealPartDay.Count(date);
        therapyDay.Count(date);
      }
    } else if (e.kind == 3) {
      kind3Values.push_back(e.kind3Amount * 0.5f);
      mealPartDay.Count(date);
      therapyDay.Count(date);
    }
  }
  glucoseDays = glucoseDay.count();
  therapyDays = therapyDay.count();
  mealPartDays = mealPartDay.count();
  correctionPartDays = correctionDay.count();
  manual1Days = manual1Day.count();
  carbDays = carbDay.count();

  // Both end dates belong to the period: 1 to 30 June gives 30 days, and a single date gives 1.
  periodDays = GetDayOrdinal(end.month, end.day, end.year) - GetDayOrdinal(start.month, start.day, start.year) + 1;
  noTherapyDays = periodDays - therapyDays;

  const int n = static_cast<int>(glucoseValues.size());
  const float mean = MeanOfValues(glucoseValues.data(), n);
  const float sd = StdDevOfValues(glucoseValues.data(), n);
  auto& r0 = rows[0];
  if (n > 0) {
    // The outer shares are rounded half up and the middle takes the remainder, so the three add up
    // to 100. With 1 above, 1 below and 6 within out of 8, the shares are 13, 13 and 74, although
    // 6 of 8 is 75. Without readings all three stay 0.
    r0[0] = std::floor(aboveCount * 100.0 / n + 0.5);
    r0[2] = std::floor(belowCount * 100.0 / n + 0.5);
    r0[1] = 100 - r0[0] - r0[2];
  }
  r0[3] = static_cast<float>(mean * 0.5);
  r0[4] = sd;
  r0[5] = r0[6] = mean;
  r0[7] = MaxOfValues(glucoseValues.data(), n);
  r0[8] = MinOfValues(glucoseValues.data(), n);
  r0[9] = sd;
  r0[10] = n;
  r0[11] = glucoseDays != 0 ? static_cast<double>(n) / glucoseDays : n;
  r0[12] = periodDays - glucoseDays;
  r0[13] = hypoCount;
  r0[14] = ketoneCount;

  rows[1] = {};
  rows[1][1] = t.glucoseUnitFlag != 0 ? 350 : ConvertMgdlToMmol(350);
  rows[1][2] = t.glucoseUnitFlag != 0 ? 70 : ConvertMgdlToMmol(70);
  rows[2][0] = 1;
  rows[2][1] = 90;
  rows[2][2] = kWindowDays;

  auto sum = [](const std::vector<float>& v) { return SumValues(v.data(), static_cast<int>(v.size())); };
  // Each average divides by the days that had that kind of entry, not by the length of the period;
  // no such days gives 0.
  auto perDay = [](double total, int days) { return days != 0 ? total / days : 0.0; };
  const double manual1Sum = sum(manual1Values), correctionSum = sum(correctionValues);
  const double total = sum(doseValues) + manual1Sum + sum(manual0Values) + sum(kind3Values);
  double carbSum = sum(carbValues);
  // Halves only the sum for this combination of settings; carbValues keeps the figures as read.
  if (t.insulinMode == 2 && t.carbUnitFlag == 1) carbSum *= 0.5;
  auto& r6 = rows[6];
  r6[0] = perDay(total, therapyDays);
  r6[1] = perDay(sum(mealPartValues) + sum(manual0Values) + sum(kind3Values), mealPartDays);
  r6[2] = perDay(correctionSum, correctionPartDays);
  r6[3] = perDay(manual1Sum, manual1Days);
  r6[4] = perDay(carbSum, carbDays);
  if (total != 0) {
    // The remainder again closes the sum to 100 and covers the meal part, manual type 0 and kind 3
    // amounts. A total of 40 with 10 manual-1 and 5 correction gives 25, 13 and 62.
    r6[6] = std::floor(manual1Sum * 100 / total + 0.5);
    r6[7] = std::floor(correctionSum * 100 / total + 0.5);
    r6[5] = 100 - r6[6] - r6[7];
  }
  averageDailyTotal = static_cast<float>(r6[0]);
}

void CPeriodStatistics::ninetyDayPass(const ReportSource& source, const DATE_RECORD& today) {
  const ReportReadingTable& t = source.table();
  // Window k holds today - 14 - 15k .. today - 15k.
  std::array<DATE_RECORD, kWindowCount> windowStart;
  for (int k = 0; k < kWindowCount; ++k) windowStart[k] = daysBefore(today, kWindowDays * k + kWindowDays - 1);
  // Today counts as one of the 30 days. This is also the start of window 1, so the 30-day list
  // holds the readings of windows 0 and 1.
  const DATE_RECORD first30 = daysBefore(today, 29);

  // Only the glucose list and hypo count start over; the above, below and in-range counts and
  // glucoseDays keep describing the period.
  glucoseValues.clear();
  hypoCount = 0;
  DayCounter day90, day30;
  for (const ReportReading& e : t.entries) {
    if (!PassesEntryFilter(e) || !isGlucoseTest(e)) continue;
    const DATE_RECORD date = EntryDate(e);
    if (!DateInRange(date, windowStart[kWindowCount - 1], today)) continue;
    const bool last30 = CompareDateRecords(date, first30) >= 0;
    const float v = e.glucose;
    if (v > 0 && v <= kGlucoseLimit) {
      glucoseValues.push_back(v);
      day90.Count(date);
      // Finds the most recent window that has begun by this date. A reading 20 days old is before
      // window 0 (today - 14) but not before window 1 (today - 29), so k is 1. The range check
      // above ensures that the loop stops by the last window.
      int k = 0;
      while (CompareDateRecords(date, windowStart[k]) < 0) ++k;
      windowValues[k].push_back(v);
      if (last30) {
        glucose30Values.push_back(v);
        day30.Count(date);
      }
    }
    if (v > 0 && v < targetLow && v < hypoThreshold) {
      ++hypoCount;
      if (last30) ++hypoCount30;
    }
  }
  glucoseDays90 = day90.count();
  glucoseDays30 = day30.count();

  // Whole numbers for unit flag 1, one decimal otherwise. Only the window means are rounded here;
  // the 30-day and 90-day rows keep their unrounded values.
  const int decimals = t.glucoseUnitFlag == 1 ? 0 : 1;
  for (int k = 0; k < kWindowCount; ++k)
    rows[3][k] = RoundToDecimals(decimals, MeanOfValues(windowValues[k].data(), static_cast<int>(windowValues[k].size())));
  fillWindowRow(rows[4], glucose30Values, glucoseDays30, 30, hypoCount30);
  fillWindowRow(rows[5], glucoseValues, glucoseDays90, 90, hypoCount);
}
