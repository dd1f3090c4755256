#include "reports/daily_statistics_data.h"

#include <gtest/gtest.h>

#include "reports/tests/report_test_support.h"

namespace {

const DATE_RECORD kStart = Date(2025, 6, 1);
const DATE_RECORD kEnd = Date(2025, 6, 30);
const DATE_RECORD kDay = Date(2025, 6, 10);
const When kMorning {2025, 6, 10, 8, 0};

CDailyStatisticsData build(const RecordBuilder& b, DATE_RECORD start = kStart, DATE_RECORD end = kEnd) {
  return CDailyStatisticsData(b.Freeze(), start, end);
}

std::vector<double> point(const CDailyStatisticsData& d, int j) {
  const auto& row = d.dayPoints[kDayPointFirstRow + j];
  return std::vector<double>(row.begin(), row.begin() + 7);
}

}  // namespace

TEST(DailyStatisticsData, GlucoseLimitsAndDaysWithoutCollectedValues) {
  RecordBuilder b;
  b.Glucose(kMorning, 600);
  b.Glucose({2025, 6, 10, 9, 0}, 601);
  b.Glucose({2025, 6, 11, 9, 0}, 601);  // a day with rows but no collected value
  b.Glucose({2025, 6, 12, 9, 0}, 0);
  b.Insulin({2025, 6, 13, 9, 0}, 0, 8, 4, 2, 0, 40);  // no total: nothing
  const CDailyStatisticsData d = build(b);
  ASSERT_EQ(d.dayCount, 1);
  EXPECT_EQ(d.days[0].day, 10);
  EXPECT_EQ(d.days[0].year, 2025);
}

TEST(DailyStatisticsData, ReadingsOfOneMinuteShareAPointAndNotesMakeTheirOwn) {
  RecordBuilder b;
  const int g = b.Glucose(kMorning, 140);
  b.Set(kColNoteBits, g, 0b1011);  // notes 0, 1 and 3; text 3 is empty
  b.Set(kColNoteTable, g, 4);
  b.SetNote(4, 0, "Sport");
  b.SetNote(4, 1, "Ill");
  b.Insulin(kMorning, 12, 8, 4, 2, 0, 40);
  b.Glucose({2025, 6, 10, 12, 30}, 90);
  const CDailyStatisticsData d = build(b);
  ASSERT_EQ(d.PointCount(), 3);
  // Glucose, carbohydrate, part A (8 x 0.5), part B (4 x 0.5), adjustment.
  EXPECT_EQ(point(d, 0), (std::vector<double> {140, 40, 4, 2, 0, 1, 0}));
  EXPECT_EQ(point(d, 1), std::vector<double>(7, 0.0));
  EXPECT_EQ(point(d, 2), (std::vector<double> {90, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(d.dayPoints[3][0], 8 * 60);
  EXPECT_EQ(d.dayPoints[3][2], 12 * 60 + 30);
  EXPECT_EQ(d.pointNotes, (std::vector<std::string> {"Sport", "Ill", ""}));
  ASSERT_TRUE(d.dayNotes);
  EXPECT_EQ(d.dayNotes->count, 2);
  const auto& totals = d.dayPoints[kDayPointFirstRow + 3];
  EXPECT_EQ(totals[0], 115);
  EXPECT_EQ(totals[1], 40);
  EXPECT_EQ(totals[2], 4);
  EXPECT_EQ(totals[6], 2);
  EXPECT_EQ(d.dayPoints[0][1], 24);
  EXPECT_EQ(d.dayPoints[1][1], 350);
}

TEST(DailyStatisticsData, DoseParts) {
  struct Case {
    int partA, partB, offset;
    double a, b;
  };
  const Case cases[] = {
      {6, 4, 4, 3, 0},    // B equals its offset: no part B
      {6, 4, 6, 2, 0},    // B - C = -2: part A (6 - 2) x 0.5
      {6, 7, 2, 3, 2.5},  // B - C = 5
  };
  for (const Case& c : cases) {
    RecordBuilder b;
    b.Insulin(kMorning, 12, c.partA, c.partB, 0, c.offset);
    const CDailyStatisticsData d = build(b);
    EXPECT_EQ(point(d, 0)[2], c.a) << c.partB << " " << c.offset;
    EXPECT_EQ(point(d, 0)[3], c.b) << c.partB << " " << c.offset;
  }
}

TEST(DailyStatisticsData, KetoneValuesAndFlags) {
  struct Case {
    int stored;
    float value;
    bool moderate, high;
  };
  const Case cases[] = {
      {0, kReportMissingValue, false, false},  // a test without a value
      {11, 0.6f, true, false},
      {27, 1.5f, true, false},
      {29, 1.6f, false, true},
      {5, 0.3f, false, false},
  };
  for (const Case& c : cases) {
    RecordBuilder b;
    b.Ketone(kMorning, c.stored);
    const CDailyStatisticsData d = build(b);
    ASSERT_EQ(d.ketone.count(), 1) << c.stored;
    EXPECT_FLOAT_EQ(d.ketone.values[0], c.value) << c.stored;
    EXPECT_EQ(d.moderateKetoneSeen, c.moderate) << c.stored;
    EXPECT_EQ(d.highKetoneSeen, c.high) << c.stored;
  }
}

TEST(DailyStatisticsData, TheOldestDayOfAFullTableIsNotListed) {
  // 1,014 results: the first two table entries are the oldest readings, of
  // 1 June, a day the meter may have lost earlier readings of. The first
  // entry only seeds the previous date, so 1 June is not listed although it
  // lies in the range.
  RecordBuilder b;
  b.Glucose({2025, 6, 1, 7, 0}, 120);
  b.Glucose({2025, 6, 1, 9, 0}, 130);
  for (int i = 2; i < kReportEntries; ++i) b.Glucose({2025, 6, 2 + i / 40, (i % 40) / 2, (i % 2) * 30}, 100 + i % 50);
  const CDailyStatisticsData d = build(b);
  ASSERT_EQ(d.dayCount, 26);  // 2..27 June
  EXPECT_EQ(d.days[0].day, 2);
  for (int k = 0; k < d.dayCount; ++k) EXPECT_NE(d.days[k].day, 1) << k;

  // One result fewer: the first table entry is empty and 1 June is listed.
  RecordBuilder less;
  less.Glucose({2025, 6, 1, 7, 0}, 120);
  for (int i = 2; i < kReportEntries; ++i) less.Glucose({2025, 6, 2 + i / 40, (i % 40) / 2, (i % 2) * 30}, 110);
  const CDailyStatisticsData l = build(less);
  ASSERT_EQ(l.dayCount, 27);
  EXPECT_EQ(l.days[0].day, 1);
}

TEST(DailyStatisticsData, AMmolMeterHasItsGlucoseAxis) {
  RecordBuilder b;
  b.record().glucoseUnit = 0;
  b.Glucose(kMorning, 100);
  const CDailyStatisticsData d = build(b);
  EXPECT_FLOAT_EQ(static_cast<float>(d.dayPoints[1][1]), 19.4f);
  EXPECT_FLOAT_EQ(static_cast<float>(d.dayPoints[1][2]), 3.9f);
  EXPECT_FLOAT_EQ(static_cast<float>(point(d, 0)[0]), 5.6f);
}

TEST(DailyStatisticsData, ADayFullerThanTheTableKeepsWhatFits) {
  // Every result of the meter on one day, each glucose reading with 11 notes:
  // the times and the points stop at the table's size.
  RecordBuilder b;
  for (int t = 0; t < 11; ++t) b.SetNote(0, t, "Note");
  for (int i = 0; i < kReportEntries; ++i) {
    const int g = b.Glucose({2025, 6, 10, i / 60 % 24, i % 60}, 100);
    b.Set(kColNoteBits, g, 0x7FF);
  }
  // A full table's first day is not listed: collect it directly.
  CDailyStatisticsData d = build(b);
  EXPECT_EQ(d.dayCount, 0);
  ASSERT_TRUE(d.CollectDay(kDay));
  EXPECT_EQ(d.PointCount(), kMaxDayPoints);
  EXPECT_EQ(d.glucose.count(), kReportEntries);
  EXPECT_LE(static_cast<int>(d.allTimes.size()), kDayListCapacity);
  EXPECT_EQ(d.dayNotes->count, kDayNoteCapacity);
}

// A day far past the 90th listed one keeps its notes: a reading with two
// notes is two points there too, and the day's pages are counted with them
// (eight readings and a second note: the totals go on a second page).
TEST(DailyStatisticsData, ADayPastTheNinetiethKeepsItsNotesAndItsPages) {
  RecordBuilder b;
  b.SetNote(0, 0, "Sport");
  b.SetNote(0, 1, "Ill");
  for (int day = 0; day < 120; ++day) b.Glucose({2025, 1 + day / 28, 1 + day % 28, 7, 0}, 110);
  for (int i = 0; i < 8; ++i) {
    const int g = b.Glucose({2025, 6, 10, 6 + i, 0}, 120);
    if (i == 3) b.Set(kColNoteBits, g, 0b11);
  }
  CDailyStatisticsData range = build(b, Date(2025, 1, 1), Date(2025, 6, 30));
  ASSERT_EQ(range.dayCount, 121);
  CDailyStatisticsData one = build(b, kDay, kDay);
  ASSERT_EQ(one.PointCount(), 9);
  ASSERT_TRUE(range.CollectDay(kDay));
  EXPECT_EQ(range.PointCount(), 9);
  ASSERT_TRUE(range.dayNotes);
  EXPECT_EQ(range.dayNotes->count, 2);
  EXPECT_EQ(range.dayNotes->text[1], "Ill");
  const std::vector<int> pages = DailyStatisticsPagesPerDay(range);
  ASSERT_EQ(pages.size(), 121u);
  EXPECT_EQ(pages.back(), 2);
}

TEST(DailyStatisticsData, PagesPerDayAndReport) {
  const std::pair<int, int> cases[] = {{0, 1}, {8, 1}, {9, 2}, {38, 2}, {39, 3}, {68, 3}, {69, 4}, {98, 4}, {99, 5}};
  for (auto [points, pages] : cases) EXPECT_EQ(DailyStatisticsPagesOfDay(points), pages) << points;
  EXPECT_EQ(DailyStatisticsPageCount({}, false), 1);
  EXPECT_EQ(DailyStatisticsPageCount({1, 2, 1}, false), 4);
  EXPECT_EQ(DailyStatisticsPageCount({1, 2, 1, 1, 3}, true), 3);

  RecordBuilder b;
  for (int i = 0; i < 9; ++i) b.Glucose({2025, 6, 10, 6 + i, 0}, 120);
  b.Glucose({2025, 6, 12, 6, 0}, 120);
  CDailyStatisticsData d = build(b);
  EXPECT_EQ(DailyStatisticsPagesPerDay(d), (std::vector<int> {2, 1}));
}
