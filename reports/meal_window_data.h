#pragma once
// The meals of one time-of-day window over a date range: for every date
// that has results, the latest meal in the window, the glucose reading
// before it and the readings of the three hours after it, the carbohydrate
// and the insulin entered around it; and the means over all days. The
// meal-event report builds three (5am-11am, 11am-5pm, 5pm-11pm) and draws
// its graphs and day tables from them.
//
// Which reading-table columns the meal gathering reads (ReportReading):
//   record kind          kind (0 test, 1 calculator entry, 2 logged dose, 3 further dose)
//   test kind            testType (0 glucose)
//   meal tag             mealMarker (1 before a meal, 2 after)
//   entry valid          doseTotal (a calculator entry counts when above 0)
//   dose parts A and B   dosePartA, dosePartAAdjust: the meal side, S = A + B
//   dose parts C and D   dosePartB, dosePartBOffset: the balance side, R = C - D
//   insulin type         manualType (a logged dose counts when it is 0)
//   logged dose          manualAmount0 (halves)
//   further dose         kind3Amount (halves)
//
// Usage:
//   const CMealWindowData lunch(source, 660, 1020, start, end);
//   for (int i = 0; i < lunch.dayCount; ++i) ... lunch.Day(i) ...

#include <array>
#include <vector>

#include "shell/dates.h"
#include "reports/reading_table.h"

inline constexpr int kMealWindowCount = 3;
// The windows in minutes after midnight: start (exclusive but for the
// first window) .. end (inclusive).
inline constexpr int kMealWindowStart[kMealWindowCount] = {300, 660, 1020};
inline constexpr int kMealWindowEnd[kMealWindowCount] = {660, 1020, 1380};
// Day rows of the meal-event pages: page 1 holds 14, each later page 24.
inline constexpr int kMealFirstPageDays = 14;
inline constexpr int kMealLaterPageDays = 24;

// The columns of a day's data row (row 3 + 2i of the matrix).
enum MealDayColumn : int {
  kMealPreOffset = 0,  // minutes from the meal to the pre-meal reading (-45 .. 0)
  kMealPreGlucose,
  kMealCarbohydrate,   // whole units
  kMealInsulin,        // meal-time insulin
  kMealBalance,        // balance insulin
  kMealOffset1, kMealGlucose1,  // the means of the first hour after the meal
  kMealOffset2, kMealGlucose2,  // the second hour
  kMealOffset3, kMealGlucose3,  // the third hour
};
// The summary row (2 + 2n).
enum MealSummaryColumn : int {
  kMealMeanPreGlucose = 0,
  kMealMeanCarbohydrate,
  kMealMeanInsulin,
  kMealMeanBalance,
  kMealMeanAfterGlucose,
};

class CMealWindowData {
 public:
  // Gathers the window startMinute .. endMinute over start .. end
  // (inclusive) from the source's reading table. Glucose values are in the
  // table's display unit. A result whose date is no calendar date is left
  // out (and logged) instead of failing the whole window.
  CMealWindowData(const ReportSource& source, int startMinute, int endMinute, DATE_RECORD start, DATE_RECORD end);

  // The report matrix, 4 + 2n rows of 20 (places not filled are 0):
  //  0: -60, 180, 60 (the time axis, minutes from the meal)
  //  1: 0, 350, 50 (mmol/L: 0, 19.4, 2.8)
  //  2 + 2i: the date of day i (month, day, year)
  //  3 + 2i: the data of day i (MealDayColumn)
  //  2 + 2n: the summary (MealSummaryColumn)
  //  3 + 2n: the average curve: 0, mean pre-meal glucose, mean after-meal offset, mean after-meal glucose
  std::vector<std::array<double, 20>> rows;
  std::vector<DATE_RECORD> days;  // the dates gathered, in order
  int dayCount = 0;
  int skippedEntries = 0;         // results left out for a date that is no calendar date

  const std::array<double, 20>& Day(int i) const { return rows[3 + 2 * static_cast<size_t>(i)]; }
  const std::array<double, 20>& Summary() const { return rows[2 + 2 * static_cast<size_t>(dayCount)]; }
  const std::array<double, 20>& AverageCurve() const { return rows[3 + 2 * static_cast<size_t>(dayCount)]; }

 private:
  struct DayFigures;
  int findMealTime(const ReportReadingTable& t, const DATE_RECORD& date) const;
  DayFigures collectDay(const ReportReadingTable& t, const DATE_RECORD& date);
  bool inWindow(int minute) const;

  int startMinute_, endMinute_;
  std::vector<bool> invalidDate_;  // per table entry
};

// Pages of a meal-event report whose first window has `days` days: 1 up to
// 14 days, then one more for each 24 further days begun.
int MealEventPageCount(int days);
// The first day and the number of days of page `page` (1-based).
void MealEventPageDays(int days, int page, int& first, int& count);
