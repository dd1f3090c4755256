/*
 * Turns a reading table into the matrix of meal figures for one time-of-day window, and splits a
 * report's days over its pages. The constructor does all the gathering: it first marks entries
 * with an unusable date, then walks the table and calls collectDay for each new date in the range,
 * and last writes the axis, day, summary and curve rows. collectDay asks findMealTime for the meal
 * minute and measures readings and doses against it. Both skip what the first pass marked, so that
 * pass has to run before them.
 */
#include "reports/meal_window_data.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "shell/app_log.h"
#include "shell/glucose_units.h"
#include "reports/array_functions.h"

namespace {

constexpr int kPreMealMinutes = 45;    // a pre-meal reading: up to 45 minutes before the meal
// Three of these make the 180 minutes that collectDay and the time axis in row 0 write out as a
// number, so a change here has to reach those too.
constexpr int kAfterMealMinutes = 60;  // each of the three after-meal intervals
constexpr int kDoseAfterMinutes = 15;  // insulin and carbohydrate up to 15 minutes after
constexpr int kMinutesPerDay = 1440;

bool sameDate(const DATE_RECORD& a, const DATE_RECORD& b) {
  return a.year == b.year && a.month == b.month && a.day == b.day;
}

bool validDate(const DATE_RECORD& d) { return d.year >= 1900 && d.month >= 1 && d.month <= 12 && d.day >= 1 && d.day <= 31; }

int count(const std::vector<float>& v) { return static_cast<int>(v.size()); }
double sum(const std::vector<float>& v) { return SumValues(v.data(), count(v)); }

// The sum of the non-zero values over their number; 0 when there are none.
double meanOfNonZero(const std::vector<double>& values) {
  double total = 0;
  int n = 0;
  for (double v : values) {
    total += v;
    // A 0 counts as no figure: 100, 0 and 140 give 240 / 2 = 120, not 80.
    n += v != 0;
  }
  return n > 0 ? total / n : 0;
}

}  // namespace

// Has the column layout of a matrix row (MealDayColumn), so a day is copied into its row whole. It
// starts as zeros, which is what a day without a meal keeps.
struct CMealWindowData::DayFigures {
  std::array<double, 20> data {};
};

// Rounds the days beyond the first page up to whole pages: 38 days give 1 + (24 + 23) / 24 = 2,
// and 39 give 1 + (25 + 23) / 24 = 3.
int MealEventPageCount(int days) {
  if (days <= kMealFirstPageDays) return 1;
  return 1 + (days - kMealFirstPageDays + kMealLaterPageDays - 1) / kMealLaterPageDays;
}

// For 40 days, page 3 starts at day index 14 + 24 = 38 and holds 2 days. A page past the end gets
// a count of 0, though first then lies beyond the last day, so check the count before using it.
void MealEventPageDays(int days, int page, int& first, int& count) {
  first = page <= 1 ? 0 : kMealFirstPageDays + kMealLaterPageDays * (page - 2);
  const int most = page <= 1 ? kMealFirstPageDays : kMealLaterPageDays;
  count = std::clamp(days - first, 0, most);
}

CMealWindowData::CMealWindowData(const ReportSource& source, int startMinute, int endMinute, DATE_RECORD start,
                                 DATE_RECORD end)
    : startMinute_(startMinute), endMinute_(endMinute) {
  const ReportReadingTable& t = source.table();
  start = MakeDateRecord(start);
  end = MakeDateRecord(end);
  // Runs parallel to the table's entries; findMealTime and collectDay index it with their own loop
  // counter.
  invalidDate_.assign(t.entries.size(), false);
  for (size_t i = 0; i < t.entries.size(); ++i) {
    const ReportReading& e = t.entries[i];
    if (PassesEntryFilter(e) && e.day >= 1 && !validDate(EntryDate(e))) {
      invalidDate_[i] = true;
      // Counts over the whole table, not just start .. end.
      ++skippedEntries;
    }
  }
  if (skippedEntries > 0)
    LogMessage("Meal event: " + std::to_string(skippedEntries) + " results without a valid date left out", 2);

  std::vector<DayFigures> collected;
  DATE_RECORD last;
  for (size_t i = 0; i < t.entries.size(); ++i) {
    const ReportReading& e = t.entries[i];
    if (!PassesEntryFilter(e) || invalidDate_[i]) continue;
    const DATE_RECORD date = EntryDate(e);
    // Compares with the last gathered date only, so each day comes out once as long as its entries
    // stand together in the table.
    if (!sameDate(date, last) && DateInRange(date, start, end)) {
      days.push_back(MakeDateRecord(date));
      collected.push_back(collectDay(t, date));
      last = date;
    }
    // Relies on the table being in ascending date order: the first usable entry after the end date
    // stops the walk.
    if (CompareDateRecords(date, end) > 0 || e.day < 1) break;
  }
  dayCount = static_cast<int>(collected.size());

  // The means over the days.
  std::vector<double> pre, carbs, insulin, balance, afterGlucose, afterOffset;
  for (const DayFigures& d : collected) {
    pre.push_back(d.data[kMealPreGlucose]);
    carbs.push_back(d.data[kMealCarbohydrate]);
    insulin.push_back(d.data[kMealInsulin]);
    balance.push_back(d.data[kMealBalance]);
    // Each day adds its three hourly means, so the overall mean weighs hours equally, however many
    // readings each hour had.
    for (int k = 0; k < 3; ++k) {
      afterOffset.push_back(d.data[kMealOffset1 + 2 * k]);
      afterGlucose.push_back(d.data[kMealGlucose1 + 2 * k]);
    }
  }

  // With no days this still leaves four rows, the summary at 2 and the curve at 3, so Summary and
  // AverageCurve stay valid.
  rows.assign(4 + 2 * static_cast<size_t>(dayCount), {});
  rows[0][0] = -60;
  rows[0][1] = 180;
  rows[0][2] = 60;
  const bool mgdl = t.glucoseUnitFlag != 0;
  rows[1][1] = mgdl ? 350 : ConvertMgdlToMmol(350);
  rows[1][2] = mgdl ? 50 : ConvertMgdlToMmol(50);
  for (int i = 0; i < dayCount; ++i) {
    std::array<double, 20> data = collected[static_cast<size_t>(i)].data;
    if (data[kMealPreOffset] < -60) data[kMealPreOffset] = data[kMealPreGlucose] = 0;
    for (int c : {kMealPreGlucose, kMealGlucose1, kMealGlucose2, kMealGlucose3}) data[c] = std::max(data[c], 0.0);
    auto& date = rows[2 + 2 * static_cast<size_t>(i)];
    date[0] = days[static_cast<size_t>(i)].month;
    date[1] = days[static_cast<size_t>(i)].day;
    date[2] = days[static_cast<size_t>(i)].year;
    rows[3 + 2 * static_cast<size_t>(i)] = data;
  }
  const double meanPre = std::max(meanOfNonZero(pre), 0.0);
  auto& summary = rows[2 + 2 * static_cast<size_t>(dayCount)];
  summary[kMealMeanPreGlucose] = meanPre;
  summary[kMealMeanCarbohydrate] = meanOfNonZero(carbs);
  summary[kMealMeanInsulin] = meanOfNonZero(insulin);
  summary[kMealMeanBalance] = meanOfNonZero(balance);
  summary[kMealMeanAfterGlucose] = meanOfNonZero(afterGlucose);
  auto& curve = rows[3 + 2 * static_cast<size_t>(dayCount)];
  // Place 0 stays 0, the meal itself; the curve runs from there to the mean after-meal point.
  curve[1] = meanPre;
  curve[2] = meanOfNonZero(afterOffset);
  curve[3] = summary[kMealMeanAfterGlucose];
}

bool CMealWindowData::inWindow(int t) const {
  // The first window takes its start minute too, so 660 belongs to it.
  return (startMinute_ == kMealWindowStart[0] ? t >= startMinute_ : t > startMinute_) && t <= endMinute_;
}

// Takes the latest of three kinds of evidence: a glucose reading tagged as before a meal, a
// meal-side dose, and carbohydrate. With a tag at 720 and a dose at 735 the meal is at 735.
int CMealWindowData::findMealTime(const ReportReadingTable& t, const DATE_RECORD& date) const {
  std::vector<float> tagged, doses, carbs;
  for (size_t i = 0; i < t.entries.size(); ++i) {
    const ReportReading& e = t.entries[i];
    if (e.day < 0) break;
    if (invalidDate_[i] || !PassesEntryFilter(e) || !sameDate(EntryDate(e), date)) continue;
    const int minute = EntryMinuteOfDay(e);
    if (!inWindow(minute)) continue;
    const auto time = static_cast<float>(minute);
    if (e.kind == 0 && e.testType == 0 && e.mealMarker == 1 && e.glucose > 0) tagged.push_back(time);
    if (e.kind == 1 && e.doseTotal > 0) {
      if (e.dosePartA + e.dosePartAAdjust > 0) doses.push_back(time);
      if (e.carbohydrate > 0 && TruncToInt(e.carbohydrate) > 0) carbs.push_back(time);
    }
  }
  const float latest = std::max({MaxOfValues(tagged.data(), count(tagged)), MaxOfValues(doses.data(), count(doses)),
                                 MaxOfValues(carbs.data(), count(carbs))});
  return TruncToInt(latest);
}

CMealWindowData::DayFigures CMealWindowData::collectDay(const ReportReadingTable& t, const DATE_RECORD& date) {
  DayFigures day;
  const int meal = findMealTime(t, date);
  // A day without a meal still gets its row and counts in dayCount, but its zeros stay out of the
  // means.
  if (meal <= 0) return day;

  std::vector<float> preValues, preTimes, carbs, mealSide, balance, logged, further;
  std::array<std::vector<float>, 3> afterValues, afterOffsets;
  const bool evening = startMinute_ == kMealWindowStart[2];
  const int32_t dayOrdinal = GetDayOrdinal(date.month, date.day, date.year);
  const bool carbHalves = t.insulinMode == 2 && t.carbUnitFlag == 1;
  bool nextDay = true;
  for (size_t i = 0; i < t.entries.size(); ++i) {
    const ReportReading& e = t.entries[i];
    if (invalidDate_[i] || !PassesEntryFilter(e)) continue;
    const DATE_RECORD rowDate = EntryDate(e);
    bool following = false;
    if (!sameDate(rowDate, date)) {
      // The evening window looks into the next day while its last interval
      // passes midnight.
      if (!(evening && nextDay && e.day >= 1 &&
            GetDayOrdinal(rowDate.month, rowDate.day, rowDate.year) - dayOrdinal == 1))
        continue;
      following = true;
    }
    int minute = EntryMinuteOfDay(e);
    if (e.kind == 0 && e.testType == 0) {
      if (following) {
        // A meal at 1320 reaches minute 60 of the next day, so a reading at 00:30 becomes 1470,
        // 150 minutes after the meal. The first glucose reading beyond that limit ends the look
        // into the next day.
        if (meal + 180 < kMinutesPerDay || minute > meal + 180 - kMinutesPerDay) {
          nextDay = false;
          continue;
        }
        minute += kMinutesPerDay;
      }
      if (!(e.glucose > 0)) continue;
      // A reading in the very minute of the meal counts as before it; the first after-meal hour
      // starts one minute later.
      if (minute >= meal - kPreMealMinutes && minute <= meal) {
        preValues.push_back(e.glucose);
        preTimes.push_back(static_cast<float>(minute));
      }
      for (int k = 0; k < 3; ++k) {
        // For a meal at 720, a reading at 780 falls in the first hour and one at 781 in the
        // second, so none counts twice.
        if (minute > meal + k * kAfterMealMinutes && minute <= meal + (k + 1) * kAfterMealMinutes) {
          afterValues[k].push_back(e.glucose);
          afterOffsets[k].push_back(static_cast<float>(minute - meal));
        }
      }
      continue;
    }
    if (minute < meal - kPreMealMinutes || minute > meal + kDoseAfterMinutes) continue;
    if (e.kind == 1 && e.doseTotal > 0) {
      if (e.carbohydrate > 0) carbs.push_back(carbHalves ? e.carbohydrate * 0.5f : e.carbohydrate);
      const float s = e.dosePartA + e.dosePartAAdjust;
      const float r = e.dosePartB - e.dosePartBOffset;
      // A negative side reduces the other instead of being listed itself: s = 8 and r = -2 give 3
      // for the meal and no balance, while s = -2 and r = 6 give 2 for the balance only.
      if (s > 0) mealSide.push_back(0.5f * (s + std::min(r, 0.0f)));
      if (r > 0) balance.push_back(0.5f * (r + std::min(s, 0.0f)));
    } else if (e.kind == 2 && e.manualType == 0 && e.manualAmount0 > 0) {
      logged.push_back(e.manualAmount0 * 0.5f);
    } else if (e.kind == 3 && e.kind3Amount > 0) {
      further.push_back(e.kind3Amount * 0.5f);
    }
  }

  auto& d = day.data;
  if (!preTimes.empty()) {
    // The latest pre-meal time; of readings at that time the first.
    const auto latest = std::max_element(preTimes.begin(), preTimes.end());
    const auto at = std::find(preTimes.begin(), preTimes.end(), *latest);
    d[kMealPreOffset] = *latest - meal;
    // preValues and preTimes are filled in step, so the position of the time also finds its
    // glucose value.
    d[kMealPreGlucose] = preValues[static_cast<size_t>(at - preTimes.begin())];
  }
  for (int k = 0; k < 3; ++k) {
    d[kMealOffset1 + 2 * k] = MeanOfValues(afterOffsets[k].data(), count(afterOffsets[k]));
    d[kMealGlucose1 + 2 * k] = MeanOfValues(afterValues[k].data(), count(afterValues[k]));
  }
  // Truncates the sum, not its parts, so two halved entries of 7.5 give 15 rather than 14.
  d[kMealCarbohydrate] = std::trunc(sum(carbs));
  d[kMealInsulin] = sum(mealSide) + sum(logged) + sum(further);
  d[kMealBalance] = sum(balance);
  return day;
}
