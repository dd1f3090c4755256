/*
 * Checks the table that a frozen record builds from the meter's result columns. A test fills a
 * RecordBuilder, adjusts single columns or settings, calls Freeze() and reads the entries from the
 * end of the table, where the latest result stands. Changes made to the builder afterwards need
 * another Freeze() to show up. The cases cover sorting, the rules that blank or convert a column,
 * note lookup and the float to int helper.
 */
#include "reports/reading_table.h"

#include <gtest/gtest.h>

#include "reports/tests/report_test_support.h"

namespace {

// Results fill the table from the back: the latest is at kLast, and unused entries stay in front
// with a sort key of 0.
constexpr int kLast = kReportEntries - 1;

// The glucose values of table entries first..last.
std::vector<float> glucoseAt(const ReportReadingTable& t, int first, int last) {
  std::vector<float> out;
  for (int i = first; i <= last; ++i) out.push_back(t.entries[i].glucose);
  return out;
}

}  // namespace

TEST(ReadingTable, ARecordWithoutResultsGivesAnEmptyTable) {
  RecordBuilder b;
  const auto source = b.Freeze();
  for (int i = 0; i < kReportEntries; ++i) {
    EXPECT_EQ(source->table().sortKey[i], 0);
    const float* columns = &source->table().entries[i].kind;
    // Reads the entry as 22 floats in a row starting at kind, so the count and the field order of
    // ReportReading have to match this loop.
    for (int c = 0; c < 22; ++c) ASSERT_EQ(columns[c], 0.0f) << i << " " << c;
  }
}

TEST(ReadingTable, EntriesAreSortedByTimeWithTheirColumns) {
  RecordBuilder b;
  b.Glucose({2025, 6, 30, 8, 15}, 150, 1);  // the meter sends them in any order
  b.Glucose({2025, 6, 29, 7, 0}, 90);
  b.Insulin({2025, 6, 30, 8, 20}, 10, 8, 2);
  const auto source = b.Freeze();
  const auto& t = source->table();
  EXPECT_EQ(t.sortKey[kLast - 3], 0);
  EXPECT_EQ(t.entries[kLast - 2].glucose, 90);
  EXPECT_EQ(t.entries[kLast - 1].glucose, 150);
  EXPECT_EQ(t.entries[kLast - 1].mealMarker, 1);
  EXPECT_EQ(t.entries[kLast].kind, 1);
  EXPECT_EQ(t.entries[kLast].doseTotal, 10);
  // The key counts years from 2000 and gives every month 31 days: 2025-06-30 8:15 becomes
  // 13703535. That keeps the order of time, but the difference of two keys is not always the
  // minutes between them.
  EXPECT_EQ(t.sortKey[kLast - 1], ((((25 * 12 + 6) * 31 + 30) * 24 + 8) * 60 + 15));
  EXPECT_LT(t.sortKey[kLast - 2], t.sortKey[kLast - 1]);
}

TEST(ReadingTable, RunsOfEqualKeysAreReversedUnlessTheyReachTheLastTwoEntries) {
  // Three tests in one minute (sent A, B, C) and later results: the exchange
  // sort leaves C, B, A; the reversal puts them back to A, B, C.
  RecordBuilder twoLater;
  for (int g : {101, 102, 103}) twoLater.Glucose({2025, 6, 30, 9, 0}, g);
  twoLater.Glucose({2025, 6, 30, 10, 0}, 104);
  twoLater.Glucose({2025, 6, 30, 11, 0}, 105);
  // The run fills entries 1009 to 1011 and so ends before the last two entries, which is why it is
  // put back into the order sent.
  EXPECT_EQ(glucoseAt(twoLater.Freeze()->table(), kLast - 4, kLast), (std::vector<float> {101, 102, 103, 104, 105}));

  // With one later result the run ends at entry 1012 and keeps the sort's order.
  RecordBuilder oneLater;
  for (int g : {101, 102, 103}) oneLater.Glucose({2025, 6, 30, 9, 0}, g);
  oneLater.Glucose({2025, 6, 30, 10, 0}, 104);
  EXPECT_EQ(glucoseAt(oneLater.Freeze()->table(), kLast - 3, kLast), (std::vector<float> {103, 102, 101, 104}));
}

TEST(ReadingTable, InsulinColumnsFollowTheInsulinFeatureAndTheHostRecordStaysAsItWas) {
  RecordBuilder b;
  const int i = b.Insulin({2025, 6, 30, 8, 0}, 12, 8, 120, -2, 3, 45);
  // This switches the insulin feature off while the calculator mode stays 2. Only the dose total
  // survives; both parts, their adjustments and the carbohydrate read 0.
  b.record().insulinLock2 = 0;
  const auto source = b.Freeze();
  const ReportReading& e = source->table().entries[kLast];
  EXPECT_EQ(e.doseTotal, 12);
  EXPECT_EQ(e.dosePartA, 8);
  EXPECT_EQ(e.dosePartB, 0);
  EXPECT_EQ(e.dosePartAAdjust, 0);
  EXPECT_EQ(e.dosePartBOffset, 0);
  EXPECT_EQ(e.carbohydrate, 0);
  EXPECT_EQ(source->table().insulinMode, 2);
  // Nothing is written back: not the host's record, not the frozen copy.
  EXPECT_EQ(b.record().resultColumns[19][i], 120);
  EXPECT_EQ(b.record().insulinCalcActive, 2);
  // Series 19 holds the second dose part. Its 120 reads as 0 in the table, so finding 120 here
  // shows that the blanking touched the table alone.
  EXPECT_EQ(source->record().resultColumns[19][i], 120);
}

// Both limits, -100 and 100, are still valid. A value beyond them is dropped, not clamped: 101
// gives 0 and not 100.
TEST(ReadingTable, SecondDosePartOutsideTheRangeReadsAsZero) {
  struct Case {
    int partB;
    float expected;
  };
  for (const Case& c : {Case {120, 0}, Case {101, 0}, Case {100, 100}, Case {-100, -100}, Case {-101, 0}}) {
    RecordBuilder b;
    b.Insulin({2025, 6, 30, 8, 0}, 12, 8, c.partB);
    EXPECT_EQ(b.Freeze()->table().entries[kLast].dosePartB, c.expected) << c.partB;
  }
}

TEST(ReadingTable, CarbohydrateByUnitAndMode) {
  struct Case {
    int carbUnit, insulinMode, entered;
    float expected;
  };
  const Case cases[] = {
      {0, 2, 1, 45},  // grams from series 24
      {1, 2, 1, 6},   // halves of the second unit from series 18, where series 17 is 1
      {1, 2, 0, 0},   // series 17 not 1: nothing
      {0, 1, 1, 0},   // another calculator mode: nothing
      {2, 2, 1, 0},   // an unknown unit: nothing
  };
  for (const Case& c : cases) {
    RecordBuilder b;
    // Each case stores 45 in series 24 and 6 in series 18, so the expected number tells which
    // series was read. The 6 is passed on as halves, without conversion.
    const int i = b.Insulin({2025, 6, 30, 8, 0}, 12, 8, 0, 0, 0, 45);
    b.Set(17, i, c.entered);
    b.Set(18, i, 6);
    b.record().foodUnits = c.carbUnit;
    b.record().insulinCalcActive = c.insulinMode;
    EXPECT_EQ(b.Freeze()->table().entries[kLast].carbohydrate, c.expected) << c.carbUnit << " " << c.insulinMode;
  }
}

TEST(ReadingTable, KetoneMarksExclusionAndMmolValues) {
  RecordBuilder b;
  b.Ketone({2025, 6, 30, 7, 0}, 0);
  const int excluded = b.Glucose({2025, 6, 30, 8, 0}, 120, 2);
  b.Set(12, excluded, 1);
  b.Glucose({2025, 6, 30, 9, 0}, 100);
  const auto source = b.Freeze();
  const auto& t = source->table();
  // A ketone test without a value gets a marker of its own, because 0 already means that the entry
  // has no ketone test.
  EXPECT_EQ(t.entries[kLast - 2].ketone, kReportMissingValue);
  // A 1 in series 12 blanks the glucose value only; the entry keeps its place, time and meal
  // marker.
  EXPECT_EQ(t.entries[kLast - 1].glucose, 0);
  EXPECT_EQ(t.entries[kLast - 1].ketone, 0);
  EXPECT_EQ(t.entries[kLast - 1].mealMarker, 2);
  EXPECT_EQ(t.entries[kLast - 1].hour, 8);
  EXPECT_EQ(t.entries[kLast].glucose, 100);

  b.record().glucoseUnit = 0;
  const auto mmolSource = b.Freeze();
  const auto& mmol = mmolSource->table();
  // 100 / 18 = 5.56, kept to one decimal.
  EXPECT_FLOAT_EQ(mmol.entries[kLast].glucose, 5.6f);
  EXPECT_EQ(mmol.glucoseUnitFlag, 0);
}

// Table numbers run from 0 to 1023. The note bit stays set throughout, so for 1024, -1 and 70000
// it is the table number alone that yields an empty text.
TEST(ReadingTable, NoteTextsAreLookedUpOnlyInsideTheNoteTables) {
  RecordBuilder b;
  const int i = b.Glucose({2025, 6, 30, 8, 0}, 120);
  b.Set(kColNoteBits, i, 1);
  b.SetNote(1023, 0, "Last table");
  for (int table : {1023, 1024, -1, 70000}) {
    b.Set(kColNoteTable, i, table);
    EXPECT_EQ(b.Freeze()->table().NoteText(kLast, 0), table == 1023 ? "Last table" : "") << table;
  }
  EXPECT_EQ(b.Freeze()->table().NoteText(kLast, 11), "");
}

// The fraction is cut towards zero on both sides. 3e9 does not fit an int, and a plain cast of
// such a float is undefined in C++, so the result stops at the nearest limit.
TEST(ReadingTable, FloatsBecomeIntsWithoutOverflow) {
  EXPECT_EQ(TruncToInt(2.9f), 2);
  EXPECT_EQ(TruncToInt(-2.9f), -2);
  EXPECT_EQ(TruncToInt(3e9f), INT_MAX);
  EXPECT_EQ(TruncToInt(-3e9f), INT_MIN);
}
