/*
 * Checks CPeriodStatistics on small hand-made records. A test fills a RecordBuilder, stats()
 * freezes it and builds the statistics, and the figures are read back by position from rows or
 * from named members. Row 0 and the insulin figures follow the period from start to end, while
 * rows 3 to 5 look back from a separate today. Unit changes have to reach the builder before
 * stats() is called, since the figures come from the frozen record.
 */
#include "reports/period_statistics.h"

#include <gtest/gtest.h>

#include "reports/tests/report_test_support.h"

namespace {

const DATE_RECORD kStart = Date(2025, 6, 1);
const DATE_RECORD kEnd = Date(2025, 6, 30);
// By default today is the last day of the period, so June 1 to 30 is also the last 30 days; a test
// that must tell the two apart passes its own dates.
const DATE_RECORD kToday = Date(2025, 6, 30);

// One meal value sets all four meal targets: 90 gives 90..180 before and after meals, and the
// default 0 leaves all four unset.
CPeriodStatistics stats(const RecordBuilder& b, float low = 70, float high = 180, float hypo = 60,
                        DATE_RECORD start = kStart, DATE_RECORD end = kEnd, DATE_RECORD today = kToday,
                        float meal = 0) {
  return CPeriodStatistics(*b.Freeze(), low, high, hypo, meal, meal * 2, meal, meal * 2, start, end, today);
}

}  // namespace

TEST(PeriodStatistics, NoGlucoseInThePeriod) {
  RecordBuilder b;
  b.Glucose({2025, 5, 31, 8, 0}, 120);  // the day before the period
  const CPeriodStatistics s = stats(b);
  for (int e : {0, 1, 2, 3, 4, 5, 7, 8, 9, 10, 11}) EXPECT_EQ(s.rows[0][e], 0) << e;
  // Both end days belong to the period, so June 1 to 30 is 30 days, and the reading of May 31
  // takes none of them away from the days without glucose.
  EXPECT_EQ(s.rows[0][12], 30);
  EXPECT_EQ(s.periodDays, 30);
  EXPECT_EQ(s.rows[1][1], 350);
  EXPECT_EQ(s.rows[2][1], 90);
}

// The three shares are whole percents that add up to 100 once a value counts. For 200, 50 and 100
// each share is 33.3: above and below become 33, and within gets the remaining 34. Without a
// countable value all three stay 0, as do maximum and minimum.
TEST(PeriodStatistics, GlucoseDistributionAgainstTheTargets) {
  struct Case {
    std::vector<int> values;
    double above, within, below, count, max, min;
  };
  const Case cases[] = {
      {{600, 601, 180}, 50, 50, 0, 2, 600, 180},       // 600 counts, 601 not; 180 is within
      {{100}, 0, 100, 0, 1, 100, 100},                 // one reading
      {{200, 50, 100}, 33, 34, 33, 3, 200, 50},        // 33 / 34 / 33
      {{0, -5}, 0, 0, 0, 0, 0, 0},                     // no value above 0
  };
  for (const Case& c : cases) {
    RecordBuilder b;
    for (int v : c.values) b.Glucose({2025, 6, 10, 8, 0}, v);
    const CPeriodStatistics s = stats(b);
    EXPECT_EQ(s.rows[0][0], c.above) << c.values[0];
    EXPECT_EQ(s.rows[0][1], c.within) << c.values[0];
    EXPECT_EQ(s.rows[0][2], c.below) << c.values[0];
    EXPECT_EQ(s.rows[0][10], c.count) << c.values[0];
    EXPECT_EQ(s.rows[0][7], c.max) << c.values[0];
    EXPECT_EQ(s.rows[0][8], c.min) << c.values[0];
  }
}

TEST(PeriodStatistics, MeanDeviationPerDayAndHypos) {
  RecordBuilder b;
  b.Glucose({2025, 6, 10, 8, 0}, 50);   // below and a hypo
  b.Glucose({2025, 6, 10, 9, 0}, 65);   // below, not a hypo
  b.Glucose({2025, 6, 12, 9, 0}, 150);
  b.Ketone({2025, 6, 12, 9, 5}, 0);     // a ketone test without a value
  b.Ketone({2025, 6, 12, 9, 6}, 5);
  const CPeriodStatistics s = stats(b);
  // (50 + 65 + 150) / 3 = 265 / 3; the ketone results do not enter the mean.
  EXPECT_FLOAT_EQ(static_cast<float>(s.rows[0][5]), 88.333336f);
  EXPECT_EQ(s.rows[0][5], s.rows[0][6]);
  EXPECT_FLOAT_EQ(static_cast<float>(s.rows[0][3]), 44.166668f);
  EXPECT_EQ(s.rows[0][4], s.rows[0][9]);
  EXPECT_EQ(s.rows[0][11], 1.5);  // 3 values on 2 days
  // Glucose was measured on June 10 and 12, which leaves 30 - 2 days. The next two figures are the
  // one value under the hypo limit of 60 and both ketone tests, the one without a value included.
  EXPECT_EQ(s.rows[0][12], 28);
  EXPECT_EQ(s.rows[0][13], 1);
  EXPECT_EQ(s.rows[0][14], 2);
}

// With the targets at 0 even marked readings are left out of the meal counts. At 90..180 the
// reading of 100 with marker 1 is in range before a meal, and 250 with marker 2 counts after a
// meal but lies outside.
TEST(PeriodStatistics, MealTargetsCountOnlyWhenAllFourAreSet) {
  RecordBuilder b;
  b.Glucose({2025, 6, 10, 8, 0}, 100, 1);
  b.Glucose({2025, 6, 10, 10, 0}, 250, 2);
  const CPeriodStatistics none = stats(b);
  EXPECT_EQ(none.beforeMealCount + none.afterMealCount, 0);
  const CPeriodStatistics set = stats(b, 70, 180, 60, kStart, kEnd, kToday, 90);  // 90..180 both
  EXPECT_EQ(set.beforeMealCount, 1);
  EXPECT_EQ(set.beforeMealInRange, 1);
  EXPECT_EQ(set.afterMealCount, 1);
  EXPECT_EQ(set.afterMealInRange, 0);
}

// Stored parts are in half units, so a total of 10 is a dose of 5. A is partA + adjust and B is
// partB - offset; a negative one is taken off the other. In the fourth case A = 2 - 4 = -2 and the
// correction is (6 - 2) x 0.5 = 2; in the last B = -2 and the meal part is (6 - 2) x 0.5 = 2. A
// part that is absent adds no entry to its list.
TEST(PeriodStatistics, InsulinParts) {
  struct Case {
    int partA, partB, adjust, offset;
    std::vector<float> meal, correction;
  };
  const Case cases[] = {
      {4, -6, 0, 0, {-1}, {}},     // meal part (4 - 6) x 0.5, no correction
      {0, 3, 0, 0, {}, {1.5f}},    // correction only
      {4, 2, 0, 0, {2}, {1}},
      {2, 6, -4, 0, {}, {2}},      // A = -2: the correction gives up 1
      {6, 4, 0, 6, {2}, {}},       // B = 4 - 6
  };
  for (const Case& c : cases) {
    RecordBuilder b;
    b.Insulin({2025, 6, 10, 8, 0}, 10, c.partA, c.partB, c.adjust, c.offset);
    const CPeriodStatistics s = stats(b);
    EXPECT_EQ(s.mealPartValues, c.meal) << c.partA << " " << c.partB;
    EXPECT_EQ(s.correctionValues, c.correction) << c.partA << " " << c.partB;
    EXPECT_EQ(s.doseValues, std::vector<float> {5});
  }
}

TEST(PeriodStatistics, InsulinFiguresPerDayAndShares) {
  RecordBuilder b;
  b.Insulin({2025, 6, 10, 8, 0}, 20, 16, 4, 0, 0, 60);   // dose 10, meal 8, correction 2, 60 g
  b.Insulin({2025, 6, 11, 8, 0}, 10, 10, 0, 2, 0, 30);   // dose 5, meal 6, adjusted
  b.Manual({2025, 6, 11, 22, 0}, 1, 30);                 // long-acting 15
  b.Manual({2025, 6, 12, 15, 0}, 0, 0);                  // subtype 0 of 0 still counts its day
  const CPeriodStatistics s = stats(b);
  EXPECT_EQ(s.therapyDays, 3);
  EXPECT_EQ(s.mealPartDays, 3);
  EXPECT_EQ(s.noTherapyDays, 27);
  EXPECT_EQ(s.adjustCount, 1);
  EXPECT_DOUBLE_EQ(s.rows[6][0], 30.0 / 3);        // T = 10 + 5 + 15 + 0
  // Meal parts 8 + 6 are spread over all 3 meal part days, including June 12 with its dose of 0.
  // Carbohydrate is averaged over the two days that have some: (60 + 30) / 2 = 45.
  EXPECT_DOUBLE_EQ(s.rows[6][1], 14.0 / 3);
  EXPECT_DOUBLE_EQ(s.rows[6][2], 2.0);
  EXPECT_DOUBLE_EQ(s.rows[6][3], 15.0);
  EXPECT_DOUBLE_EQ(s.rows[6][4], 45.0);
  EXPECT_EQ(s.rows[6][6], 50);                     // 15 of 30
  EXPECT_EQ(s.rows[6][7], 7);                      // 2 of 30 = 6.67
  // The meal share is what the other two leave, 100 - 50 - 7 = 43. Worked out directly, 14 of 30
  // would give 47, because the adjusted meal part of 6 exceeds its dose of 5.
  EXPECT_EQ(s.rows[6][5], 43);
  EXPECT_FLOAT_EQ(s.averageDailyTotal, 10);
}

// The windows are 15 days long and window 0 begins with today, so a reading n days back falls into
// window n / 15: 14 gives 0, 15 and 29 give 1, 89 gives 5, and 90 is out.
TEST(PeriodStatistics, NinetyDayFiguresFollowTodayNotThePeriod) {
  RecordBuilder b;
  b.Glucose({2025, 6, 30, 8, 0}, 100);  // window 0
  b.Glucose({2025, 6, 16, 8, 0}, 109);  // today - 14: window 0
  b.Glucose({2025, 6, 15, 8, 0}, 50);   // today - 15: window 1, a hypo in the last 30 days
  b.Glucose({2025, 6, 1, 8, 0}, 50);    // today - 29: last 30 days
  b.Glucose({2025, 5, 31, 8, 0}, 55);   // today - 30: a 90-day hypo only
  b.Glucose({2025, 4, 2, 8, 0}, 200);   // today - 89: window 5
  b.Glucose({2025, 4, 1, 8, 0}, 300);   // today - 90: outside
  // A period a year before: its own figures are empty, the 90-day ones are not.
  const CPeriodStatistics s = stats(b, 70, 180, 60, Date(2024, 6, 1), Date(2024, 6, 30));
  EXPECT_EQ(s.rows[0][10], 0);
  EXPECT_EQ(s.rows[3][0], 105);  // (100 + 109) / 2 = 104.5
  EXPECT_EQ(s.rows[3][1], 50);
  EXPECT_EQ(s.rows[3][2], 55);
  EXPECT_EQ(s.rows[3][5], 200);
  EXPECT_EQ(s.rows[4][4], 4);     // values of the last 30 days
  EXPECT_EQ(s.rows[4][7], 2);     // their hypos
  EXPECT_EQ(s.rows[5][4], 6);
  EXPECT_EQ(s.rows[5][6], 90 - 6);
  EXPECT_EQ(s.rows[5][7], 3);
  // hypoCount and glucoseValues cover the 90 days too, so they are filled although the period
  // itself has no reading.
  EXPECT_EQ(s.hypoCount, 3);
  EXPECT_EQ(s.glucoseValues.size(), 6u);
}

// Targets are passed in the record's own unit. The mean of 6.2 and 6.3 is 6.25 and rounds up to
// 6.3, and the 350 seen in mg/dL appears here as 19.4.
TEST(PeriodStatistics, MmolWindowMeansKeepOneDecimal) {
  RecordBuilder b;
  b.record().glucoseUnit = 0;
  b.Glucose({2025, 6, 30, 8, 0}, 112);  // 6.2
  b.Glucose({2025, 6, 30, 9, 0}, 113);  // 6.3
  const CPeriodStatistics s = stats(b, 3.9f, 10, 3.3f);
  EXPECT_FLOAT_EQ(static_cast<float>(s.rows[3][0]), 6.3f);  // 6.25
  EXPECT_FLOAT_EQ(static_cast<float>(s.rows[1][1]), 19.4f);
  EXPECT_FLOAT_EQ(static_cast<float>(s.rows[1][2]), 3.9f);
}

// The period has one reading on either side of the wrap, so a wrapped day number would upset its
// length, the 10 - 2 days without glucose and the look-back from today.
TEST(PeriodStatistics, DaysAcrossJune2054) {
  // Day numbers of 16 bits wrap on 6 June 2054; the figures must not.
  RecordBuilder b;
  b.Glucose({2054, 6, 1, 8, 0}, 120);
  b.Glucose({2054, 6, 10, 8, 0}, 140);
  const CPeriodStatistics s = stats(b, 70, 180, 60, Date(2054, 6, 1), Date(2054, 6, 10), Date(2054, 6, 10));
  EXPECT_EQ(s.periodDays, 10);
  EXPECT_EQ(s.rows[0][12], 8);
  EXPECT_EQ(s.rows[3][0], 130);  // both lie in the last 15 days
  EXPECT_EQ(s.rows[5][4], 2);
}
