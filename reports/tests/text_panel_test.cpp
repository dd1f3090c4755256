// The observation lines (which sentences appear for which figures), the
// comparison period, the cutting of long lines, the panel's rules, and the
// pie chart's label angles and label texts.

#include "reports/text_panel.h"

#include <gtest/gtest.h>

#include <functional>

#include "shell/app_config.h"
#include "reports/period_statistics.h"
#include "reports/pie_chart.h"
#include "reports/tests/drawing_test_support.h"
#include "reports/tests/report_test_support.h"
#include "reports/tests/snapshot_test_support.h"

namespace {

// With this kind the panel builds the observation lines; the next one makes it draw ruled rows for
// notes.
constexpr int kSnapshotKind = 6110;
constexpr int kMeterSettingsKind = 6115;
const DATE_RECORD kStart = Date(2025, 6, 11);
const DATE_RECORD kEnd = Date(2025, 6, 20);  // ten days; the comparison period is June 1 .. 10

// Runs the real panel drawing over a built record and looks at the sentences it leaves in the
// request. They are whole sentences, not yet cut to the panel's width.
class ObservationLines : public DrawingTest {
 protected:
  void SetUp() override {
    DrawingTest::SetUp();
    LoadAssetLanguage("EN_US");
    SetAppLanguage("EN_US");
    // Range 70 to 180, hypo threshold 70, before-meal target 70 to 130, after-meal target 100 to
    // 180. The readings in the cases are chosen against these numbers.
    settings_.Set(70, 180, 70, {70, 130, 100, 180});
  }

  // The lines the text panel builds for the record over kStart .. kEnd.
  std::vector<std::string> lines(const RecordBuilder& b, bool legacy = false) {
    SNAPSHOT_DATA data;
    data.source = b.Freeze();
    data.today = kEnd;
    data.legacyMeter = legacy;
    Canvas canvas(400, 900);
    // The panel takes its position through pointers, so both variables must live until the call
    // returns.
    double x = 10, y = 30;
    TEXT_PANEL_REQUEST request;
    request.kind = kSnapshotKind;
    request.height = 850;
    request.x = &x;
    request.y = &y;
    request.startDate = kStart;
    request.endDate = kEnd;
    // The picture itself is thrown away; the call is needed because it fills request.lines.
    DrawReportTextPanel(request, canvas.cr(), settings_.get(), &data);
    return request.lines;
  }

  SnapshotTestSettings settings_;
};

// Readings of the value, `perDay[d]` on day d of the range starting at `first`.
void readings(RecordBuilder& b, DATE_RECORD first, const std::vector<int>& perDay, int value, int mealMarker = 0) {
  // Reading k of a day is taken at 8 + 2k o'clock, so the times differ and up to eight fit into a
  // day. The day is added without carrying into the next month, so a run must end within the month
  // of first.
  for (size_t d = 0; d < perDay.size(); ++d)
    for (int k = 0; k < perDay[d]; ++k)
      b.Glucose({first.year, first.month, first.day + static_cast<int>(d), 8 + 2 * k, 0}, value, mealMarker);
}

std::vector<int> days(int count, int each) { return std::vector<int>(static_cast<size_t>(count), each); }

// The part must lie within one line; a phrase spread over two isn't found.
bool has(const std::vector<std::string>& lines, const std::string& part) {
  for (const std::string& l : lines)
    if (l.find(part) != std::string::npos) return true;
  return false;
}

// Fragments that tell the sentences apart, whatever wording surrounds them. kMeanMgdl carries the
// bounds that the mean cases below probe.
const char* const kClosing = "Talk to your healthcare team";
const char* const kMeanMgdl = "outside 110 - 180 mg/dL";
const char* const kFew = "Fewer than 5 readings";
const char* const kVary = "vary widely";

}  // namespace

TEST_F(ObservationLines, WhichSentencesTheFiguresTrigger) {
  // fill adds readings to an empty record; present and absent are parts of sentences that must or
  // must not come out. Sentences in neither list don't matter to a case.
  struct Case {
    const char* name;
    std::function<void(RecordBuilder&)> fill;
    std::vector<const char*> present, absent;
  };
  // The mean cases stand on both sides of the bounds: 110 and 180 themselves still count as
  // inside.
  const Case cases[] = {
      {"mean 110: no mean line",
       [](RecordBuilder& b) { readings(b, kStart, days(10, 1), 110); },
       {},
       {kMeanMgdl, kFew}},
      {"mean 180: no mean line", [](RecordBuilder& b) { readings(b, kStart, days(10, 1), 180); }, {}, {kMeanMgdl}},
      {"mean 109.5: mean line and the closing line",
       [](RecordBuilder& b) {
         // (5 x 109 + 5 x 110) / 10 = 109.5, just under the lower bound.
         readings(b, kStart, days(5, 1), 109);
         readings(b, Date(2025, 6, 16), days(5, 1), 110);
       },
       {kMeanMgdl, kClosing},
       {}},
      {"mean 180.5: mean line",
       [](RecordBuilder& b) {
         // Five readings of 180 and five of 181 give 180.5, just over the upper bound.
         readings(b, kStart, days(5, 1), 180);
         readings(b, Date(2025, 6, 16), days(5, 1), 181);
       },
       {kMeanMgdl},
       {}},
      {"four readings inside the bounds: few-readings line, no rule-6 notes",
       [](RecordBuilder& b) {
         // The mean is 600 / 4 = 150, inside the bounds, so the few-readings line comes. The
         // spread from 60 to 300 then brings no note.
         b.Glucose({2025, 6, 12, 8, 0}, 60);
         b.Glucose({2025, 6, 12, 9, 0}, 300);
         b.Glucose({2025, 6, 13, 8, 0}, 65);
         b.Glucose({2025, 6, 13, 9, 0}, 175);
       },
       {kFew},
       {kMeanMgdl, kVary}},
      {"four readings with mean 200: mean line, no few-readings line, rule-6 notes follow",
       [](RecordBuilder& b) {
         // The mean is 800 / 4 = 200, so the mean line comes and the few-readings line doesn't,
         // though there are again four readings. They lie at 8 and 9 o'clock, hence the note for
         // the morning.
         b.Glucose({2025, 6, 12, 8, 0}, 40);
         b.Glucose({2025, 6, 12, 9, 0}, 360);
         b.Glucose({2025, 6, 13, 8, 0}, 40);
         b.Glucose({2025, 6, 13, 9, 0}, 360);
       },
       {kMeanMgdl, "Morning: your readings vary widely."},
       {kFew}},
      {"one reading below the hypo threshold: no glucose-point line",
       [](RecordBuilder& b) {
         // The ten readings of 120 lift the count above the few-readings limit and leave the 50 as
         // the single value under 70.
         readings(b, kStart, days(10, 1), 120);
         b.Glucose({2025, 6, 12, 20, 0}, 50);
       },
       {},
       {"below the hypo"}},
      {"two readings below the hypo threshold in one band: its glucose-point line",
       [](RecordBuilder& b) {
         // 20:00 and 21:00 fall into the same band, and two readings in it are enough for the
         // line.
         readings(b, kStart, days(10, 1), 120);
         b.Glucose({2025, 6, 12, 20, 0}, 50);
         b.Glucose({2025, 6, 13, 21, 0}, 55);
       },
       {"Evening: 2 readings were below the hypo threshold of 70 mg/dL."},
       {}},
      {"five before-meal readings, two in range: 40%",
       [](RecordBuilder& b) {
         // Meal marker 1 is before the meal. The two values of 100 lie within 70 to 130, the three
         // of 150 don't: 2 / 5 = 40%.
         readings(b, kStart, {1, 1}, 100, 1);
         readings(b, Date(2025, 6, 13), {1, 1, 1}, 150, 1);
       },
       {"40% of your before-meal readings (2 of 5) were within the before-meal target."},
       {}},
      {"before-meal readings none in range: no meal line",
       [](RecordBuilder& b) { readings(b, kStart, days(5, 1), 150, 1); },
       {},
       {"before-meal"}},
      {"4.0 readings a day before, 4.5 now: up by 12 (a half goes down)",
       [](RecordBuilder& b) {
         // 40 readings before and 45 now, over ten days in both periods: 12.5% more, written as
         // 12.
         readings(b, Date(2025, 6, 1), days(10, 4), 120);
         readings(b, kStart, {5, 4, 5, 4, 5, 4, 5, 4, 5, 4}, 120);
       },
       {"Your testing frequency increased by 12% compared with the previous period.", kClosing},
       {}},
      {"4.0 before, 3.5 now: down by 12",
       [](RecordBuilder& b) {
         // 35 readings now against 40: 12.5% fewer, again written as 12.
         readings(b, Date(2025, 6, 1), days(10, 4), 120);
         readings(b, kStart, {3, 4, 3, 4, 3, 4, 3, 4, 3, 4}, 120);
       },
       {"Your testing frequency decreased by 12%"},
       {}},
      {"4.0 before, 4.4 now: no frequency line",
       [](RecordBuilder& b) {
         // 44 readings now against 40: 10% more, which isn't enough for a line.
         readings(b, Date(2025, 6, 1), days(10, 4), 120);
         readings(b, kStart, {5, 5, 5, 5, 4, 4, 4, 4, 4, 4}, 120);
       },
       {},
       {"testing frequency"}},
      {"no readings before: no frequency line",
       [](RecordBuilder& b) { readings(b, kStart, days(10, 4), 120); },
       {},
       {"testing frequency"}},
  };
  for (const Case& c : cases) {
    RecordBuilder b;
    c.fill(b);
    const std::vector<std::string> got = lines(b);
    std::string all;
    for (const std::string& l : got) all += "\n  " + l;
    for (const char* p : c.present) EXPECT_TRUE(has(got, p)) << c.name << ": missing \"" << p << "\"" << all;
    for (const char* a : c.absent) EXPECT_FALSE(has(got, a)) << c.name << ": has \"" << a << "\"" << all;
  }
}

TEST_F(ObservationLines, MmolMeanLineUsesTheMmolBounds) {
  RecordBuilder b;
  // Must be set before lines() freezes the record. The value is still given in mg/dL: 108 / 18 =
  // 6.0, just under the 6.1 that stands for 110 mg/dL.
  b.record().glucoseUnit = 0;
  readings(b, kStart, days(10, 1), 108);  // 6.0 mmol/L
  EXPECT_TRUE(has(lines(b), "outside 6.1 - 10.0 mmol/L"));
}

TEST_F(ObservationLines, CorrectionShareMustExceedAFifthOfTheDailyTotal) {
  // One day: a total of 10 units; the correction part 2 units (20 %) or 2.5 (25 %).
  for (const auto& [partB, line] : {std::pair {4, false}, std::pair {5, true}}) {
    RecordBuilder b;
    readings(b, kStart, days(10, 1), 120);
    // Insulin is given in half units: 20 is the total of 10 units, and a part of 5 is 2.5 units,
    // 25% of it.
    b.Insulin({2025, 6, 12, 12, 0}, 20, 20 - partB, partB);
    EXPECT_EQ(has(lines(b), "25% of your daily insulin was correction insulin."), line) << partB;
  }
}

TEST_F(ObservationLines, SixLinesLeaveNoRoomForTheClosingLine) {
  RecordBuilder b;
  readings(b, kStart, days(10, 1), 120);
  // Two readings below the threshold in each of the four bands, and meal
  // readings in range before and after meals.
  for (int hour : {7, 12, 18, 23})
    for (int day : {12, 13}) b.Glucose({2025, 6, day, hour, 0}, 50);
  // Markers 1 and 2 stand for before and after a meal, and 100 and 150 lie within their targets.
  // With the four bands that makes at least six sentences due.
  b.Glucose({2025, 6, 14, 8, 0}, 100, 1);
  b.Glucose({2025, 6, 14, 14, 0}, 150, 2);
  const std::vector<std::string> got = lines(b);
  EXPECT_EQ(got.size(), 6u);
  EXPECT_FALSE(has(got, kClosing));
}

TEST_F(ObservationLines, KetoneLinesOnlyForALegacyMeter) {
  RecordBuilder b;
  readings(b, kStart, days(10, 1), 120);
  b.Ketone({2025, 6, 12, 9, 0}, 10);  // 1.0 mmol/L
  // The same record is used twice, so the legacy flag is the sole difference.
  EXPECT_FALSE(has(lines(b, false), "Moderate ketone"));
  EXPECT_TRUE(has(lines(b, true), "Moderate ketone"));
}

TEST(ComparisonPeriod, WholeCalendarDaysAcrossClockChangesAndYears) {
  struct Case {
    DATE_RECORD start, end, previousStart, previousEnd;
  };
  // The comparison period has as many days as the period itself: March 31 to April 13 is 14 days,
  // and so is March 17 to 30. The last case steps back from March 1 to February 29 of a leap year.
  const Case cases[] = {
      // The day before the start is 23 hours long (clocks forward on 30 March):
      // the comparison period still ends the day before the start.
      {Date(2025, 3, 31), Date(2025, 4, 13), Date(2025, 3, 17), Date(2025, 3, 30)},
      {Date(2025, 11, 3), Date(2025, 11, 9), Date(2025, 10, 27), Date(2025, 11, 2)},
      {Date(2026, 1, 1), Date(2026, 1, 28), Date(2025, 12, 4), Date(2025, 12, 31)},
      {Date(2024, 3, 1), Date(2024, 3, 1), Date(2024, 2, 29), Date(2024, 2, 29)},
  };
  for (const Case& c : cases) {
    DATE_RECORD s, e;
    ComparisonPeriod(c.start, c.end, s, e);
    EXPECT_EQ(CompareDateRecords(s, c.previousStart), 0) << s.year << "-" << s.month << "-" << s.day;
    EXPECT_EQ(CompareDateRecords(e, c.previousEnd), 0) << e.year << "-" << e.month << "-" << e.day;
    // The day number is a stored field of its own, so it is checked besides the calendar date.
    EXPECT_EQ(e.dayNumber, c.previousEnd.dayNumber);
  }
}

TEST(SplitPanelLine, CutsBeforeTheLastBlankAndHardCutsAWindowWithoutOne) {
  const std::string x38(38, 'x');
  struct Case {
    std::string line;
    std::vector<std::string> pieces;
  };
  // In the third case 39 characters don't fit into 38; the cut goes before the blank at index 20,
  // which then opens the next piece. In the last one a cut before the blank that begins the rest
  // would give an empty piece and no progress, so 38 characters are taken: the blank and 37 of the
  // 60, with 23 left.
  const Case cases[] = {
      {"", {""}},
      {x38, {x38}},
      {std::string(20, 'a') + " " + std::string(18, 'b'), {std::string(20, 'a'), " " + std::string(18, 'b')}},
      // No blank at all: pieces of 38.
      {std::string(80, 'z'), {std::string(38, 'z'), std::string(38, 'z'), "zzzz"}},
      // The only blank begins the continuation: hard cut after it.
      {"a " + std::string(60, 'c'), {"a", " " + std::string(37, 'c'), std::string(23, 'c')}},
  };
  for (const Case& c : cases) {
    const std::vector<std::string> got = SplitPanelLine(c.line);
    EXPECT_EQ(got, c.pieces) << c.line;
    std::string joined;
    for (const std::string& p : got) {
      EXPECT_LE(p.size(), kPanelLineChars);
      joined += p;
    }
    // No character may get lost, the blanks at the cuts included.
    EXPECT_EQ(joined, c.line);
  }
}

TEST_F(ObservationLines, NotesAreaHasEightRowsThirtyApartAndOneFillRule) {
  Canvas canvas(400, 400);
  double x = 20, y = 40;
  TEXT_PANEL_REQUEST request;
  request.kind = kMeterSettingsKind;
  request.x = &x;
  request.y = &y;
  // This kind needs neither settings nor data, so null is passed for both.
  DrawReportTextPanel(request, canvas.cr(), nullptr, nullptr);
  EXPECT_EQ(x, 20);
  EXPECT_EQ(y, 40 + 24 + 8 * 30 + 30);  // heading, eight rows, one fill rule
  // The first rule lies 35 below the heading's baseline and is 245 long.
  const auto ruled = [](const Rgb& p) { return !p.white(); };
  // The baseline is at 40, so the rule lies at 75, within the strip from 74 to 76. Starting at x
  // 20 it ends at 265: ink up to 264, none from 267.
  EXPECT_GT(canvas.Count({30, 74, 260, 76}, ruled), 200);
  EXPECT_EQ(canvas.Count({30, 66, 260, 73}, ruled), 0);
  EXPECT_GT(canvas.Count({260, 74, 264, 76}, ruled), 0);
  EXPECT_EQ(canvas.Count({267, 74, 300, 76}, ruled), 0);
}

TEST(PieChart, LabelAnglesAndSides) {
  // Shares 60, 30 and 10: the first wedge is centred on 4.725.
  const double sweep = 60 * 2 * 22 / 7.0 / 100;
  // A full circle is 2 * 22 / 7 here, about 6.2857, so 60% sweeps 3.7714. Cairo's angles grow
  // clockwise from the right, so 4.725, just past three quarters of a turn, points up and slightly
  // to the right.
  EXPECT_NEAR(sweep / 2, 1.885714, 1e-6);
  EXPECT_EQ(PieLabelSideOf(PieLabelAngle(4.725 - sweep / 2, 4.725 + sweep / 2)), kPieUpperRight);
  struct Case {
    double start, end;
    PieLabelSide side;
  };
  // The side follows from the middle of start and end: 0.55 lies in the first quarter, 2.5 in the
  // second, 4.0 in the third. A middle of 6.7 is past the full circle and becomes 0.4 once 6.3 is
  // taken off.
  const Case cases[] = {
      {4.725 - 22 / 7.0, 4.725 + 22 / 7.0, kPieUpperRight},  // one slice of 100 %
      {0.1, 1.0, kPieLowerRight},
      {2.0, 3.0, kPieLowerLeft},
      {3.5, 4.5, kPieUpperLeft},
      {6.4, 7.0, kPieLowerRight},  // both past a full circle
      {6.0, 6.5, kPieUpperRight},  // across it: the middle 6.25 stays
  };
  for (const Case& c : cases) EXPECT_EQ(PieLabelSideOf(PieLabelAngle(c.start, c.end)), c.side) << c.start;
  EXPECT_NEAR(PieLabelAngle(6.2, 6.5), 0.05, 1e-9);  // the middle 6.35 less 6.3
  // Taking 6.3 off 6.29 would give -0.01; the angle becomes 0 instead.
  EXPECT_EQ(PieLabelAngle(6.2, 6.38), 0);            // the middle 6.29 lies from 44/7 to 6.3
}

TEST(PieChart, LabelKeepsALongCaptionWhole) {
  const std::string caption(120, 'k');
  // The share is rounded, 59.6 to 60, and the label ends in a blank.
  EXPECT_EQ(PieSliceLabel(caption, 59.6), caption + " 60% ");
  EXPECT_EQ(PieSliceLabel("Correction", 1), "Correction 1% ");
}

TEST(PieChart, ASweepBeyondAFullCircleStopsTheDrawing) {
  PIE_SLICE slices[2];
  // 101% alone is more than a full circle, so the first slice stops the loop and the second isn't
  // drawn either.
  slices[0].percent = 101;
  slices[1].percent = 10;
  for (PIE_SLICE& s : slices) s.stop1 = {0, 0, 0, 0, 1};
  PIE_CHART_SETTINGS pie;
  // pie refers to the local array, so swapping its entries below changes what the second call
  // draws.
  pie.slices = slices;
  pie.sliceCount = 2;
  Canvas canvas(400, 300);
  DrawPieSlices(canvas.cr(), pie, 2);
  EXPECT_EQ(canvas.InkCount({0, 0, 400, 300}, 1), 0);
  // With the slices swapped the first one is drawn, the second stops it.
  std::swap(slices[0], slices[1]);
  // The canvas was still blank, so this ink comes from the 10% slice.
  DrawPieSlices(canvas.cr(), pie, 2);
  EXPECT_GT(canvas.InkCount({0, 0, 400, 300}, 100), 100);
}

TEST_F(ObservationLines, DoseAdjustmentLineOnlyFromATextThatTakesTheCount) {
  RecordBuilder b;
  // One dose is adjusted up and the next one down. They are counted, not summed, so the result is
  // 2 and not 0.
  b.Insulin({2025, 6, 12, 12, 0}, 10, 8, 0, 2);
  b.Insulin({2025, 6, 13, 12, 0}, 10, 8, 0, -2);
  const auto source = b.Freeze();
  const CPeriodStatistics period(*source, 70, 180, 70, 0, 0, 0, 0, kStart, kEnd, kEnd);
  ASSERT_EQ(period.adjustCount, 2);
  std::vector<std::string> got;
  // Text 2600 is the format of the sentence; loading it here makes the check independent of the
  // language file's wording.
  LoadTexts({{"1000", "EN_US"}, {"2600", "The dose was adjusted %d times."}});
  AppendDoseAdjustmentLine(period, got);
  EXPECT_EQ(got, std::vector<std::string> {"The dose was adjusted 2 times."});
  // A text without the count's conversion is not used as its format.
  LoadTexts({{"1000", "EN_US"}, {"2600", "Meter connected"}});
  got.clear();
  AppendDoseAdjustmentLine(period, got);
  EXPECT_TRUE(got.empty());
}
