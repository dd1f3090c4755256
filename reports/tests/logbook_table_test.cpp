// The logbook's parts: the span list and note lines of the notes strip, the
// glucose cell colours, the week caption, the per-page inputs, and pages of
// small meters read back as pixels and as PDF text.

#include <gtest/gtest.h>

#include "shell/app_config.h"
#include "shell/text_convert.h"
#include "reports/logbook_model.h"
#include "reports/tests/logbook_test_support.h"
#include "reports/tests/report_test_support.h"

namespace {

TEST(CellSpanList, SpansMeetOnlyOnTheirOwnLine) {
  CCellSpanList spans;
  EXPECT_EQ(spans.LastEnd(), -1.0);
  EXPECT_EQ(spans.LastValue(), -1.0);
  EXPECT_EQ(spans.AddSpan(100, 180, 20), 0);  // the first span is added
  EXPECT_EQ(spans.LastEnd(), 180);
  EXPECT_EQ(spans.LastValue(), 20);

  struct Case {
    double start, end, line, result;
  } cases[] = {
      {150, 260, 20, 180},  // starts inside the first span
      {180, 200, 20, 180},  // starts on its end
      {150, 260, 37, 0},    // another line never meets
      {190, 240, 20, 0},    // after the first span: added
      {200, 220, 20, 240},  // inside the span just added
  };
  for (const Case& c : cases) {
    EXPECT_EQ(spans.AddSpan(c.start, c.end, c.line), c.result) << c.start << ".." << c.end << " on " << c.line;
    if (c.result > 0) {
      EXPECT_EQ(spans.matchedValue(), c.line);
    }
  }
  EXPECT_EQ(spans.LastEnd(), 240);  // a meeting span is not added
}

TEST(CellSpanList, AFullListAddsNothingMore) {
  CCellSpanList spans;
  for (int i = 0; i < CCellSpanList::kCapacity + 10; ++i) EXPECT_EQ(spans.AddSpan(i * 10, i * 10 + 5, 1), 0);
  EXPECT_EQ(spans.LastEnd(), (CCellSpanList::kCapacity - 1) * 10 + 5);
}

TEST(LogBookNoteLine, TwelveHourTimesAndACutAtFortyNineCharacters) {
  struct Case {
    int minute;
    const char* line;
  } cases[] = {{0, "12:00a Run"}, {719, "11:59a Run"}, {720, "12:00p Run"}, {780, "1:00p Run"}, {1439, "11:59p Run"}};
  for (const Case& c : cases) EXPECT_EQ(LogBookNoteLine(c.minute, "Run"), c.line);

  // Characters, not bytes: a text of two-byte characters keeps 49 of them,
  // none cut in half.
  std::string accents;
  for (int i = 0; i < 60; ++i) accents += "\xC3\xA9";
  const std::string line = LogBookNoteLine(8 * 60, accents);
  EXPECT_EQ(Utf8Length(line), kLogBookNoteLineCharacters);
  EXPECT_EQ(line.substr(0, 6), "8:00a ");
  EXPECT_EQ(line.size(), 6 + 2 * (kLogBookNoteLineCharacters - 6));
  EXPECT_EQ(LogBookNoteLine(8 * 60, std::string(80, 'x')).size(), kLogBookNoteLineCharacters);
}

TEST(LogBookCellColour, ValuesAreComparedAsTheirThirtyTwoBitFloats) {
  struct Case {
    int colour;
    double low, high;
    float value;
    bool filled;
    REPORT_RGB fill;
  } cases[] = {
      {1, 70, 180, 180, false, {}},  // equal to a target: not coloured
      {1, 70, 180, 70, false, {}},
      {1, 70, 180, 181, true, kLogBookAboveColour},
      {0, 70, 180, 181, true, kLogBookAboveGrey},
      {1, 70, 180, 69, true, kLogBookBelowColour},
      {0, 70, 180, 69, true, kLogBookBelowGrey},
      {1, 5.6, 10.1, 10.1f, true, kLogBookAboveColour},  // 10.100000381469727
      {1, 5.6, 10.1, 5.6f, true, kLogBookBelowColour},   // 5.599999904632568
      {1, 5.6, 10.1, 7.5f, false, {}},
  };
  for (const Case& c : cases) {
    LogBookColour = c.colour;
    LogBookTargetLow = c.low;
    LogBookTargetHigh = c.high;
    REPORT_RGB fill {-1, -1, -1};
    EXPECT_EQ(GetLogBookCellColour(c.value, &fill), c.filled) << c.value;
    if (c.filled) {
      EXPECT_EQ(fill.red, c.fill.red) << c.value;
      EXPECT_EQ(fill.green, c.fill.green) << c.value;
    }
  }
  LogBookColour = 0;
  LogBookTargetLow = LogBookTargetHigh = 0;
}

class LogBookPartsTest : public LogBookTest {};

TEST_F(LogBookPartsTest, WeekCaptionsOfTheRange) {
  RecordBuilder b;
  b.Glucose({2025, 6, 2, 8, 0}, 120);
  auto model = MakeModel(b.Freeze(), Date(2025, 6, 2), Date(2025, 6, 20));
  ASSERT_TRUE(model->data());
  EXPECT_EQ(FormatWeekCaption(*model->data(), 1), "Week 1: Monday, June 02 - Sunday, June 08, 2025");
  EXPECT_EQ(FormatWeekCaption(*model->data(), 3), "Week 3: Monday, June 16 - Sunday, June 22, 2025");
  EXPECT_EQ(FormatWeekCaption(*model->data(), 4), "");  // starts after the range
}

TEST_F(LogBookPartsTest, PageInputsFollowTheDaysOfEachPage) {
  RecordBuilder b;
  for (int d = 1; d <= 7; ++d) b.Glucose({2025, 6, d, 8, 0}, 100 + d);
  auto model = MakeModel(b.Freeze(), Date(2025, 6, 1), Date(2025, 6, 30));
  ASSERT_EQ(model->data()->dayCount, 7);
  ASSERT_EQ(model->PageCount(), 3);
  struct Case {
    int page, days, firstDay;
  } cases[] = {{0, 3, 0}, {1, 3, 3}, {2, 1, 6}};
  for (const Case& c : cases) {
    LogBookPageSetup setup(*model, c.page, 1, kOutputPdf);
    EXPECT_EQ(LogBookDayStyleCount, c.days);
    EXPECT_EQ(model->tableView.firstDay, c.firstDay);
    EXPECT_EQ(model->tableView.firstDataRow, 1 + 176 * c.firstDay);
    EXPECT_EQ(LogBookDayStyles[0].heading, " Day totals");
    EXPECT_EQ(LogBookLabels[1].text, "Above target");
  }
  EXPECT_EQ(LogBookDayStyles, nullptr);  // cleared with the page
}

TEST_F(LogBookPartsTest, NoDaysGiveOnePageWithAnUndatedBar) {
  RecordBuilder b;
  auto model = MakeModel(b.Freeze(), Date(2025, 6, 1), Date(2025, 6, 30));
  EXPECT_EQ(model->PageCount(), 1);
  Canvas canvas(843, 597);
  DrawLogBookPage(*model, 0, canvas, 1);
  ASSERT_EQ(model->tableView.dayCaptions.size(), 1u);  // the loop ends at the undated first block
  EXPECT_EQ(model->tableView.dayCaptions[0], "");
  // The bar of the undated day is drawn in the day colour under the hour header.
  const Rgb bar = canvas.At(static_cast<int>(300 * 0.8), static_cast<int>(124 * 0.8));
  EXPECT_EQ(bar.r, 145);
  EXPECT_EQ(bar.b, 229);
}

TEST_F(LogBookPartsTest, MarginBlockScaleAndCursorPerOutputMode) {
  RecordBuilder b;
  b.Glucose({2025, 6, 4, 8, 0}, 120);
  auto model = MakeModel(b.Freeze(), Date(2025, 6, 1), Date(2025, 6, 30));
  struct Call {
    int calls = 0;
    double x = 0, y = 0, h = 0;
    int printFlag = -1;
    double scale = 0;
  } call;
  model->frameworks.drawMarginBlock = [&](CModel& m, cairo_surface_t*, ReportOutputMode, double x, double y,
                                          double h) {
    EXPECT_EQ(&m, model.get());
    call = {call.calls + 1, x, y, h, PrintPageFlag, 0};
    return x + 58;
  };
  model->frameworks.printScaleX = 1.5;
  model->frameworks.printScaleY = 1.5;
  struct Case {
    ReportOutputMode mode;
    int calls;
    double x, y, h;
    int printFlag;
    double contentX;  // the day tables' left edge
  } cases[] = {
      {kOutputScreen, 0, 0, 0, 0, -1, 20},
      {kOutputPdf, 1, 30, 70, 715, 0, 68},
      {kOutputPrint, 1, 30, 130, 679, 1, 68},
  };
  for (const Case& c : cases) {
    call = {};
    Canvas canvas(1700, 1200);  // the print page at its scale of 1.5 fits
    {
      LogBookPageSetup setup(*model, 0, 1, c.mode, 1100, 900);
      model->DrawPage(canvas.surface(), c.mode);
      EXPECT_EQ(PrintPageFlag, c.mode == kOutputPrint ? 1 : 0) << c.mode;
    }
    EXPECT_EQ(call.calls, c.calls) << c.mode;
    if (c.calls > 0) {
      EXPECT_EQ(call.x, c.x) << c.mode;
      EXPECT_EQ(call.y, c.y) << c.mode;
      EXPECT_EQ(call.h, c.h) << c.mode;
      EXPECT_EQ(call.printFlag, c.printFlag) << c.mode;
    }
    EXPECT_EQ(LogBookCursorX, c.contentX) << c.mode;
    const char* names[] = {"", "screen", "pdf", "print"};
    cairo_surface_write_to_png(canvas.surface(),
                               (LogBookSamplesDir() + "logbook-page-" + names[c.mode] + ".png").c_str());
  }
}

// One day with readings above, below and inside the target, two hours of
// notes, an insulin dose with carbohydrate: the cells' fills as pixels.
TEST_F(LogBookPartsTest, GlucoseCellsAreFilledAgainstTheTargets) {
  RecordBuilder b;
  b.Glucose({2025, 6, 4, 8, 10}, 250);   // above
  b.Glucose({2025, 6, 4, 8, 40}, 150);   // inside, second row of hour 8
  b.Glucose({2025, 6, 4, 12, 0}, 55);    // below
  b.Glucose({2025, 6, 4, 18, 0}, 180);   // equal to the high target
  b.Insulin({2025, 6, 4, 12, 5}, 8, 8, 0, 0, 0, 45);
  auto model = MakeModel(b.Freeze(), Date(2025, 6, 1), Date(2025, 6, 30));

  struct Case {
    int colour;
    Rgb above, below;
  } cases[] = {{1, {218, 232, 178}, {178, 178, 178}}, {0, {208, 208, 208}, {135, 135, 135}}};
  for (const Case& c : cases) {
    const double scale = 2;
    Canvas canvas(static_cast<int>(843 * scale), static_cast<int>(597 * scale));
    DrawLogBookPage(*model, 0, canvas, scale, c.colour);
    // Page units (after the page's 0.8) of the cell (row, hour): the first
    // day's glucose rows start at y 137 below its bar, hour columns at x 203.
    auto cell = [&](int row, int hour) {
      const double x = 203 + hour * 26.25 + 3, y = 137 + row * 18 + 3;
      return canvas.At(static_cast<int>(x * 0.8 * scale), static_cast<int>(y * 0.8 * scale));
    };
    auto same = [](const Rgb& a, const Rgb& e) { return a.r == e.r && a.g == e.g && a.b == e.b; };
    EXPECT_TRUE(same(cell(0, 8), c.above)) << c.colour << ": " << cell(0, 8).r << "," << cell(0, 8).g;
    EXPECT_TRUE(same(cell(0, 12), c.below)) << c.colour << ": " << cell(0, 12).r;
    EXPECT_TRUE(cell(1, 8).white());   // 150 lies inside
    EXPECT_TRUE(cell(0, 18).white());  // 180 equals the target
    EXPECT_TRUE(cell(0, 3).white());   // no reading
  }
  EXPECT_EQ(model->tableView.dayCaptions[0], "  Wednesday, June 4, 2025");
}

class LogBookNotesTest : public LogBookTest {
 protected:
  // One day whose glucose readings carry one note each.
  std::string NotesPageText(const std::vector<std::pair<When, const char*>>& notes) {
    RecordBuilder b;
    int bit = 0;
    for (const auto& [when, note] : notes) {
      const int i = b.Glucose(when, 120);
      b.SetNote(1, bit, note);
      b.Set(kColNoteTable, i, 1);
      b.Set(kColNoteBits, i, 1 << bit);
      ++bit;
    }
    auto model = MakeModel(b.Freeze(), Date(2025, 6, 1), Date(2025, 6, 30));
    const std::string path = LogBookSamplesDir() + "logbook-notes-" +
                             ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".pdf";
    WriteLogBookPdf(*model, path);
    return PdfText(path);
  }
};

TEST_F(LogBookNotesTest, NotesAreWrittenInTheirHourOrShownAsAnAsterisk) {
  if (!HavePoppler()) GTEST_SKIP() << "poppler-utils are not installed";
  // Five notes in one hour: four lines, the fifth only as "*".
  const std::string sameHour = NotesPageText({{{2025, 6, 4, 9, 0}, "Alpha"},
                                              {{2025, 6, 4, 9, 10}, "Bravo"},
                                              {{2025, 6, 4, 9, 20}, "Charlie"},
                                              {{2025, 6, 4, 9, 30}, "Delta"},
                                              {{2025, 6, 4, 9, 40}, "Echo"}});
  for (const char* line : {"9:00a Alpha", "9:10a Bravo", "9:20a Charlie", "9:30a Delta", "Notes (5)"})
    EXPECT_NE(sameHour.find(line), std::string::npos) << line << "\n" << sameHour;
  EXPECT_EQ(sameHour.find("Echo"), std::string::npos);
  EXPECT_NE(sameHour.find('*'), std::string::npos);

  // After four notes in four hours the fifth starts on the first line again,
  // where the first note's long text is in its way.
  const std::string meeting = NotesPageText({{{2025, 6, 4, 8, 0}, "A long note of text"},
                                             {{2025, 6, 4, 9, 0}, "Two"},
                                             {{2025, 6, 4, 10, 0}, "Three"},
                                             {{2025, 6, 4, 11, 0}, "Four"},
                                             {{2025, 6, 4, 12, 0}, "Five"}});
  EXPECT_NE(meeting.find("8:00a A long note of text"), std::string::npos) << meeting;
  EXPECT_NE(meeting.find("11:00a Four"), std::string::npos);
  EXPECT_EQ(meeting.find("Five"), std::string::npos);
  EXPECT_NE(meeting.find('*'), std::string::npos);
}

TEST_F(LogBookNotesTest, MeasuringOutlivesEveryModel) {
  if (!HavePoppler()) GTEST_SKIP() << "poppler-utils are not installed";
  // Models come and go while others still measure: the measuring context
  // they share is never released by one of them.
  RecordBuilder b;
  b.Glucose({2025, 6, 4, 8, 0}, 120);
  auto first = MakeModel(b.Freeze(), Date(2025, 6, 1), Date(2025, 6, 30));
  auto second = MakeModel(b.Freeze(), Date(2025, 6, 1), Date(2025, 6, 30));
  first.reset();
  const std::string text = NotesPageText({{{2025, 6, 4, 8, 0}, "Kept"}, {{2025, 6, 4, 8, 5}, "Also"}});
  EXPECT_NE(text.find("8:05a Also"), std::string::npos);
  Canvas canvas(10, 10);
  SelectArial(canvas.cr(), false);
  EXPECT_GT(SharedMeasureContext().Advance(canvas.cr(), "Kept"), 0);
}

}  // namespace
