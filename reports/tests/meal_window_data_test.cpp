#include "reports/meal_window_data.h"

#include <gtest/gtest.h>

#include "shell/tests/test_support.h"
#include "reports/tests/report_test_support.h"

namespace {

const DATE_RECORD kStart = Date(2025, 6, 1);
const DATE_RECORD kEnd = Date(2025, 6, 30);

CMealWindowData window(const RecordBuilder& b, int w) {
  return CMealWindowData(*b.Freeze(), kMealWindowStart[w], kMealWindowEnd[w], kStart, kEnd);
}

}  // namespace

TEST(MealWindowData, ARangeWithoutResultsHasOnlyItsAxes) {
  RecordBuilder b;
  b.Glucose({2025, 7, 2, 8, 0}, 120, 1);  // after the range
  const CMealWindowData d = window(b, 0);
  EXPECT_EQ(d.dayCount, 0);
  ASSERT_EQ(d.rows.size(), 4u);
  EXPECT_EQ(d.rows[0][0], -60);
  EXPECT_EQ(d.rows[0][1], 180);
  EXPECT_EQ(d.rows[1][1], 350);
  for (double v : d.Summary()) EXPECT_EQ(v, 0);
}

TEST(MealWindowData, ABreakfastWithItsReadingsInsulinAndCarbohydrate) {
  RecordBuilder b;
  b.Glucose({2025, 6, 10, 7, 30}, 110);           // 30 minutes before the meal
  b.Glucose({2025, 6, 10, 8, 0}, 120, 1);         // tagged before a meal: the meal at 8:00
  b.Insulin({2025, 6, 10, 7, 55}, 8, 4, -2, 0, 0, 45);  // S = 4, R = -2: 1.0 meal side, no balance
  b.Manual({2025, 6, 10, 8, 10}, 0, 4);           // a logged dose of 2 units
  b.Glucose({2025, 6, 10, 8, 40}, 160);           // hour 1
  b.Glucose({2025, 6, 10, 9, 20}, 180);           // hour 2
  b.Glucose({2025, 6, 10, 10, 30}, 140);          // hour 3
  b.Glucose({2025, 6, 11, 12, 0}, 100);           // a day without a breakfast
  const CMealWindowData d = window(b, 0);
  ASSERT_EQ(d.dayCount, 2);
  EXPECT_EQ(d.days[0].day, 10);
  const auto& day = d.Day(0);
  EXPECT_EQ(day[kMealPreOffset], 0);
  EXPECT_EQ(day[kMealPreGlucose], 120);
  EXPECT_EQ(day[kMealCarbohydrate], 45);
  EXPECT_DOUBLE_EQ(day[kMealInsulin], 1.0 + 2.0);
  EXPECT_EQ(day[kMealBalance], 0);
  EXPECT_EQ(day[kMealOffset1], 40);
  EXPECT_EQ(day[kMealGlucose1], 160);
  EXPECT_EQ(day[kMealGlucose2], 180);
  EXPECT_EQ(day[kMealOffset3], 150);
  EXPECT_EQ(day[kMealGlucose3], 140);
  // The day without a meal: a row of zeros.
  for (int c = 0; c <= kMealGlucose3; ++c) EXPECT_EQ(d.Day(1)[c], 0) << c;
  EXPECT_EQ(d.rows[2 + 2][1], 11);  // its date row
  // Means over the days with a value; the after-meal mean over the interval means.
  EXPECT_EQ(d.Summary()[kMealMeanPreGlucose], 120);
  EXPECT_DOUBLE_EQ(d.Summary()[kMealMeanAfterGlucose], (160 + 180 + 140) / 3.0);
  EXPECT_DOUBLE_EQ(d.AverageCurve()[2], (40 + 80 + 150) / 3.0);
}

TEST(MealWindowData, MinuteSixHundredSixtyBelongsToTheFirstWindow) {
  RecordBuilder b;
  b.Glucose({2025, 6, 10, 11, 0}, 120, 1);
  EXPECT_EQ(window(b, 0).Day(0)[kMealPreGlucose], 120);
  EXPECT_EQ(window(b, 1).Day(0)[kMealPreGlucose], 0);
}

TEST(MealWindowData, TheEveningWindowLooksIntoTheNextDay) {
  struct Case {
    const char* name;
    int mealHour;
    double glucose3;  // the third after-meal hour
  } cases[] = {{"a meal at 22:00 takes the reading at 0:30", 22, 200}, {"a meal at 20:00 takes none", 20, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordBuilder b;
    b.Glucose({2025, 6, 10, c.mealHour, 0}, 120, 1);
    b.Glucose({2025, 6, 11, 0, 30}, 200);
    b.Glucose({2025, 6, 11, 1, 30}, 250);  // past the look-ahead: it ends it
    b.Glucose({2025, 6, 11, 0, 50}, 300);  // sent later, but earlier in the table's time order
    const CMealWindowData d = window(b, 2);
    ASSERT_GE(d.dayCount, 1);
    EXPECT_EQ(d.Day(0)[kMealGlucose3], c.mealHour == 22 ? (200 + 300) / 2.0 : 0);
  }
}

TEST(MealWindowData, ResultsWithoutACalendarDateAreLeftOut) {
  RecordBuilder b;
  b.Glucose({2025, 6, 10, 8, 0}, 120, 1);
  const int bad = b.Glucose({2025, 6, 12, 8, 0}, 130, 1);
  b.Set(kColMonth, bad, 13);
  const CMealWindowData d = window(b, 0);
  EXPECT_EQ(d.skippedEntries, 1);
  ASSERT_EQ(d.dayCount, 1);
  EXPECT_EQ(d.Day(0)[kMealPreGlucose], 120);
}

TEST(MealWindowData, PagesHoldFourteenThenTwentyFourDays) {
  const struct {
    int days, pages;
  } cases[] = {{0, 1}, {14, 1}, {15, 2}, {38, 2}, {39, 3}, {60, 3}, {62, 3}, {63, 4}};
  for (const auto& c : cases) EXPECT_EQ(MealEventPageCount(c.days), c.pages) << c.days;
  int first = 0, count = 0;
  MealEventPageDays(15, 2, first, count);
  EXPECT_EQ(first, 14);
  EXPECT_EQ(count, 1);
  MealEventPageDays(15, 1, first, count);
  EXPECT_EQ(count, 14);
}
