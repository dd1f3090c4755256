#pragma once
// Statistics of a period and of the 90 days up to today: the glucose
// distribution against the targets, meal markers, ketone and insulin
// figures, left in the matrix `rows` and in counters that the snapshot
// report reads. An object is built, read and destroyed; nothing recomputes
// it.

#include <array>
#include <vector>

#include "shell/dates.h"
#include "reports/reading_table.h"

// Today's local date, the "today" of the 90-day figures.
DATE_RECORD ReportToday();

class CPeriodStatistics {
 public:
  // Targets in the unit of the glucose column. Callers without meal figures
  // pass 0 for the four meal targets. `today` decides the 90-day windows
  // (ReportToday() in the program; tests fix it).
  CPeriodStatistics(const ReportSource& source, float targetLow, float targetHigh, float hypoThreshold,
                    float beforeMealLow, float beforeMealHigh, float afterMealLow, float afterMealHigh,
                    DATE_RECORD start, DATE_RECORD end, DATE_RECORD today);

  float targetLow, targetHigh, hypoThreshold;
  float beforeMealLow, beforeMealHigh, afterMealLow, afterMealHigh;

  // The result matrix; elements not named below stay 0.
  //  row 0: the period's glucose: 0 % above, 1 % within, 2 % below, 3 mean x 0.5,
  //         4 SD, 5 and 6 mean, 7 max, 8 min, 9 SD, 10 count, 11 readings per
  //         day, 12 days without glucose, 13 hypo count, 14 ketone count
  //  row 1: 0, 350, 70 (mmol/L: 0, 19.4, 3.9); row 2: 1, 90, 15
  //  row 3: means of the six 15-day windows, most recent first
  //  row 4: last 30 days: mean, max, min, SD, count, per day, days without, hypos
  //  row 5: last 90 days: the same eight figures
  //  row 6: 0 average daily total, 1 meal part per day, 2 correction per day,
  //         3 manual-1 per day, 4 carbohydrate per day, 5 % other insulin,
  //         6 % manual-1 insulin, 7 % correction insulin
  std::array<std::array<double, 20>, 20> rows {};

  // After construction the 90-day glucose values and hypo count.
  std::vector<float> glucoseValues;
  std::array<std::vector<float>, 6> windowValues;
  std::vector<float> glucose30Values, mealPartValues, doseValues, manual1Values, carbValues, correctionValues,
      manual0Values, kind3Values;

  int ketoneCount = 0, aboveCount = 0, belowCount = 0, inRangeCount = 0, hypoCount = 0, hypoCount30 = 0;
  int noTherapyDays = 0;
  float averageDailyTotal = 0;
  int periodDays = 0;
  int carbDays = 0, manual1Days = 0, therapyDays = 0, glucoseDays = 0, glucoseDays90 = 0, glucoseDays30 = 0,
      mealPartDays = 0, correctionPartDays = 0;
  int beforeMealCount = 0, beforeMealInRange = 0, afterMealCount = 0, afterMealInRange = 0;
  int adjustCount = 0;

 private:
  void periodPass(const ReportSource& source, const DATE_RECORD& start, const DATE_RECORD& end);
  void ninetyDayPass(const ReportSource& source, const DATE_RECORD& today);
};
