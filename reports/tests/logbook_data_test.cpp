#include "reports/logbook_data.h"

#include <gtest/gtest.h>

#include "reports/tests/report_test_support.h"

namespace {

const DATE_RECORD kStart = Date(2025, 6, 1);
const DATE_RECORD kEnd = Date(2025, 6, 30);

CLogBookData build(const RecordBuilder& b, DATE_RECORD start = kStart, DATE_RECORD end = kEnd) {
  return CLogBookData(*b.Freeze(), start, end);
}

std::vector<double> hourValues(const CLogBookData& d, int day, int section, int hour, int count) {
  const auto& row = d.rows[LogBookHourRow(day, section, hour)];
  return std::vector<double>(row.begin(), row.begin() + count);
}

double total(const CLogBookData& d, int day, int section) { return d.rows[LogBookTotalRow(day, section)][0]; }

}  // namespace

TEST(LogBookData, ARangeWithoutQualifyingReadingsHoldsOnlyTheHeader) {
  RecordBuilder b;
  b.Glucose({2025, 6, 10, 8, 0}, 650);  // above 600: classified, nothing written
  b.Add(5, {2025, 6, 11, 8, 0});        // kinds 4 to 6 are never classified
  b.Glucose({2025, 7, 1, 8, 0}, 120);   // after the range
  const CLogBookData d = build(b);
  EXPECT_EQ(d.dayCount, 0);
  EXPECT_TRUE(d.dayEntries.empty());
  EXPECT_EQ(d.rows[0][0], 1);
  EXPECT_EQ(d.rows[0][1], 24);
  EXPECT_EQ(d.rows[0][2], 1);
  for (int r = 1; r < 400; ++r)
    for (double v : d.rows[r]) ASSERT_EQ(v, 0) << r;
  EXPECT_EQ(LogBookPageCount(d, false), 1);
}

TEST(LogBookData, GlucoseHoursTotalsAndReadingsOutsideTheDay) {
  RecordBuilder b;
  b.Glucose({2025, 6, 10, 7, 10}, 120);
  b.Glucose({2025, 6, 10, 7, 50}, 600);
  b.Glucose({2025, 6, 10, 12, 0}, 0);    // left out
  b.Glucose({2025, 6, 10, 25, 0}, 90);   // in the mean only
  b.Glucose({2025, 6, 10, 9, 60}, 150);  // in the mean only
  const CLogBookData d = build(b);
  ASSERT_EQ(d.dayCount, 1);
  EXPECT_EQ(d.rows[LogBookDayRow(0)][0], 6);
  EXPECT_EQ(d.rows[LogBookDayRow(0)][1], 10);
  EXPECT_EQ(d.rows[LogBookDayRow(0)][2], 2025);
  EXPECT_EQ(hourValues(d, 0, kSectionGlucose, 7, 3), (std::vector<double> {120, 600, 0}));
  EXPECT_EQ(hourValues(d, 0, kSectionGlucose, 9, 1), std::vector<double> {0});
  EXPECT_EQ(total(d, 0, kSectionGlucose), 240);
  EXPECT_EQ(d.rowCount, kLogBookDayRows);
  EXPECT_EQ(d.dayEntries[0].lineCount, 1);
}

TEST(LogBookData, DoseSections) {
  struct Case {
    int partA, partB, offset;
    double a, b;
  };
  const Case cases[] = {{4, 2, 5, 0.5, 0}, {4, 2, 0, 2, 1}, {2, 0, 10, -4, 0}};
  for (const Case& c : cases) {
    RecordBuilder b;
    b.Insulin({2025, 6, 10, 8, 0}, 12, c.partA, c.partB, -1, c.offset);
    b.Manual({2025, 6, 10, 8, 30}, 0, 4);  // manual subtype 0 joins part A
    b.Manual({2025, 6, 10, 22, 0}, 1, 40);
    b.Insulin({2025, 6, 10, 9, 0}, 0, 20, 20);  // no total: nothing
    const CLogBookData d = build(b);
    EXPECT_EQ(hourValues(d, 0, kSectionDosePartA, 8, 1)[0], c.a + 2) << c.offset;
    EXPECT_EQ(hourValues(d, 0, kSectionDosePartB, 8, 1)[0], c.b) << c.offset;
    EXPECT_EQ(hourValues(d, 0, kSectionAdjust, 8, 1)[0], -0.5);
    EXPECT_EQ(hourValues(d, 0, kSectionManual1, 22, 1)[0], 20);
    EXPECT_EQ(total(d, 0, kSectionDosePartA), c.a + 2);
  }
}

TEST(LogBookData, CarbohydrateByUnit) {
  for (int unit : {0, 1}) {
    RecordBuilder b;
    b.record().foodUnits = unit;
    const int i = b.Insulin({2025, 6, 10, 8, 0}, 12, 8, 0, 0, 0, 45);
    b.Set(18, i, 45);
    const CLogBookData d = build(b);
    EXPECT_EQ(total(d, 0, kSectionCarbohydrate), unit == 0 ? 45 : 22.5) << unit;
  }
}

TEST(LogBookData, KetoneOnlyDaysAndTheMissingValueMark) {
  RecordBuilder b;
  b.Ketone({2025, 6, 10, 8, 0}, 0);
  b.Ketone({2025, 6, 10, 8, 5}, 27);
  const CLogBookData d = build(b);
  ASSERT_EQ(d.dayCount, 1);
  EXPECT_EQ(d.dayEntries[0].lineCount, 2);
  EXPECT_EQ(hourValues(d, 0, kSectionGlucose, 8, 1)[0], 0);
  const auto& row = d.rows[LogBookHourRow(0, kSectionKetone, 8)];
  EXPECT_EQ(row[0], kReportMissingValue);
  EXPECT_FLOAT_EQ(static_cast<float>(row[1]), 1.5f);
  EXPECT_FLOAT_EQ(static_cast<float>(total(d, 0, kSectionKetone)), kReportMissingValue + 1.5f);
}

TEST(LogBookData, KetoneHourMeansLeaveMarksOutOfTheirCount) {
  struct Case {
    std::vector<double> entries;
    int tests, values;
    float mean;
  };
  const Case cases[] = {
      {{0.5, kReportMissingValue, 0}, 2, 1, 0.5f},  // the mark is a test without a value
      {{kReportMissingValue}, 1, 0, 0},
      {{0.4, 0.7}, 2, 2, 0.6f},  // 0.55 rounds up
      {{}, 0, 0, 0},
  };
  for (const Case& c : cases) {
    std::array<double, kLogBookColumns> row {};
    std::copy(c.entries.begin(), c.entries.end(), row.begin());
    const KetoneHour hour = LogBookKetoneHour(row);
    EXPECT_EQ(hour.tests, c.tests);
    EXPECT_EQ(hour.values, c.values);
    EXPECT_FLOAT_EQ(hour.mean, c.mean);
  }
}

TEST(LogBookData, WeeksOfTheRange) {
  RecordBuilder b;
  for (int day : {2, 5, 8, 22}) b.Glucose({2025, 6, day, 8, 0}, 120);
  const CLogBookData d = build(b);
  ASSERT_EQ(d.dayEntries.size(), 4u);
  std::vector<bool> weeks;
  for (const auto& e : d.dayEntries) weeks.push_back(e.newWeek);
  EXPECT_EQ(weeks, (std::vector<bool> {true, false, true, true}));  // 8 June is 7 days after the start
  EXPECT_EQ(d.dayEntries[2].date.dayNumber, GetDayNumber(6, 8, 2025));

  // Across the 16-bit day-number wrap of 6 June 2054.
  RecordBuilder late;
  for (int day : {1, 7, 8}) late.Glucose({2054, 6, day, 8, 0}, 120);
  const CLogBookData w = build(late, Date(2054, 6, 1), Date(2054, 6, 30));
  ASSERT_EQ(w.dayEntries.size(), 3u);
  EXPECT_FALSE(w.dayEntries[1].newWeek);
  EXPECT_TRUE(w.dayEntries[2].newWeek);
}

TEST(LogBookData, NotesOfAReading) {
  RecordBuilder b;
  const int g = b.Glucose({2025, 6, 10, 8, 15}, 120);
  b.Set(kColNoteBits, g, 0b1001);  // notes 0 and 3; only text 0 is set
  b.Set(kColNoteTable, g, 2);
  b.SetNote(2, 0, "Before run");
  const int outside = b.Glucose({2025, 6, 10, 9, 0}, 130);
  b.Set(kColNoteBits, outside, 1);
  b.Set(kColNoteTable, outside, 5000);  // no such note table
  const CLogBookData d = build(b);
  ASSERT_TRUE(d.dayNotes[0]);
  EXPECT_EQ(d.dayNotes[0]->count, 1);
  EXPECT_EQ(d.dayNotes[0]->minuteOfDay[0], 8 * 60 + 15);
  EXPECT_EQ(d.dayNotes[0]->text[0], "Before run");
  EXPECT_EQ(hourValues(d, 0, kSectionGlucose, 9, 1)[0], 130);
}

TEST(LogBookData, NotesStopAtFortyEightADayAndEveryListedDayKeepsItsNotes) {
  RecordBuilder b;
  for (int t = 0; t < 11; ++t) b.SetNote(0, t, "Note");
  b.SetNote(0, 1, "Snack");
  for (int i = 0; i < 5; ++i) b.Set(kColNoteBits, b.Glucose({2025, 1, 1, 8 + i, 0}, 120), 0x7FF);  // 55 notes
  // 199 more days, each with one note at 8:00 and, every third day, a day
  // without any (a reading without note bits).
  for (int day = 0; day < 199; ++day) {
    const int g = b.Glucose({2025, 2 + day / 28, 1 + day % 28, 8, 0}, 120);
    if (day % 3 != 2) b.Set(kColNoteBits, g, day % 2 ? 1 : 2);
  }
  const CLogBookData d = build(b, Date(2025, 1, 1), Date(2025, 12, 31));
  ASSERT_EQ(d.dayCount, 200);
  ASSERT_EQ(d.dayEntries.size(), 200u);
  ASSERT_TRUE(d.dayNotes[0]);
  EXPECT_EQ(d.dayNotes[0]->count, kDayNoteCapacity);
  for (int k = 1; k < d.dayCount; ++k) {
    SCOPED_TRACE(k);
    const int day = k - 1;
    const DayNoteList* notes = k < static_cast<int>(d.dayNotes.size()) ? d.dayNotes[static_cast<size_t>(k)].get() : nullptr;
    if (day % 3 == 2) {
      EXPECT_EQ(notes, nullptr);
      continue;
    }
    ASSERT_NE(notes, nullptr);
    EXPECT_EQ(notes->count, 1);
    EXPECT_EQ(notes->minuteOfDay[0], 8 * 60);
    EXPECT_EQ(notes->text[0], day % 2 ? "Note" : "Snack");
  }
}

TEST(LogBookData, TheOldestDayOfAFullTableIsNotClassified) {
  // A full table: its first entry (1 June) only seeds the remembered date,
  // and the second entry of that date is taken as the same day.
  RecordBuilder b;
  b.Glucose({2025, 6, 1, 7, 0}, 120);
  b.Glucose({2025, 6, 1, 9, 0}, 130);
  for (int i = 2; i < kReportEntries; ++i) b.Glucose({2025, 6, 2 + i / 40, (i % 40) / 2, (i % 2) * 30}, 110);
  const CLogBookData d = build(b);
  ASSERT_EQ(d.dayCount, 26);
  EXPECT_EQ(d.dayEntries[0].date.day, 2);

  // One result fewer: the first entry is empty and 1 June is classified.
  RecordBuilder less;
  less.Glucose({2025, 6, 1, 7, 0}, 120);
  for (int i = 2; i < kReportEntries; ++i) less.Glucose({2025, 6, 2 + i / 40, (i % 40) / 2, (i % 2) * 30}, 110);
  const CLogBookData l = build(less);
  ASSERT_EQ(l.dayCount, 27);
  EXPECT_EQ(l.dayEntries[0].date.day, 1);
}

TEST(LogBookData, EveryDayOfALongRangeIsKeptAndAFullHourLeavesValuesOut) {
  // 200 days with a reading each, and one more day with 65 readings in one
  // hour: the table grows past its first 127 blocks and keeps every day.
  RecordBuilder b;
  DATE_RECORD day = Date(2025, 1, 1);
  for (int i = 0; i < 200; ++i) {
    b.Glucose({day.year, day.month, day.day, 8, 0}, 100 + i % 50);
    DayOrdinalToDate(GetDayOrdinal(day.month, day.day, day.year) + 1, day.month, day.day, day.year);
  }
  for (int i = 0; i < 65; ++i) b.Glucose({2025, 12, 1, 10, i % 60}, 130);
  const CLogBookData d = build(b, Date(2025, 1, 1), Date(2025, 12, 31));
  ASSERT_EQ(d.dayCount, 201);
  ASSERT_EQ(d.dayEntries.size(), 201u);
  EXPECT_EQ(d.rowCount, 201 * kLogBookDayRows);
  EXPECT_GE(d.rows.size(), static_cast<size_t>(d.rowCount + 1));
  // The newest days are there, in order, with their figures.
  EXPECT_EQ(d.dayEntries[199].date.month, 7);
  EXPECT_EQ(d.dayEntries[199].date.day, 19);
  EXPECT_EQ(d.rows[LogBookDayRow(199)][1], 19);
  EXPECT_EQ(total(d, 199, kSectionGlucose), 100 + 199 % 50);
  EXPECT_EQ(d.dayEntries[200].date.month, 12);
  EXPECT_EQ(d.dayEntries[200].date.day, 1);
  EXPECT_EQ(total(d, 200, kSectionGlucose), 130);
  EXPECT_EQ(d.hourValuesLeftOut, 5);
  EXPECT_EQ(LogBookPageCount(d, false), 67);

  RecordBuilder hour;
  for (int i = 0; i < 65; ++i) hour.Glucose({2025, 6, 10, 10, i % 60}, 100 + i);
  const CLogBookData h = build(hour);
  EXPECT_EQ(h.hourValuesLeftOut, 5);
  // In time order: two values in each of minutes 0..4, then 105 .. 154.
  EXPECT_EQ(h.rows[LogBookHourRow(0, kSectionGlucose, 10)][kLogBookColumns - 1], 154);
  EXPECT_EQ(total(h, 0, kSectionGlucose), 132);  // the day's mean keeps all 65
}

TEST(LogBookData, PageCounts) {
  struct Case {
    int days;
    int pages;
  };
  for (const Case& c : {Case {6, 2}, Case {7, 3}, Case {1, 1}}) {
    RecordBuilder b;
    for (int i = 0; i < c.days; ++i) b.Glucose({2025, 6, 1 + i, 8, 0}, 120);
    EXPECT_EQ(LogBookPageCount(build(b), false), c.pages) << c.days;
  }
  // Legacy pages: days of two lines, only the first opening a week: ten
  // days fill 24 lines, the eleventh starts page 2; a one-line day that opens
  // a week needs 5.
  std::deque<LogBookDayEntry> entries(11);
  for (auto& e : entries) e.lineCount = 2;
  entries[0].newWeek = true;
  auto pages = CountLegacyLogBookPages(entries);
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(pages[0].days, 10);
  EXPECT_EQ(pages[0].lines, 24);
  entries.push_back({DATE_RECORD {}, 1, true});
  pages = CountLegacyLogBookPages(entries);
  EXPECT_EQ(pages.back().lines, 2 + 5);
  EXPECT_TRUE(CountLegacyLogBookPages({}).empty());
}
