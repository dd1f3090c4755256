// The parts of a daily-statistics page: the time and tenths texts, the
// shortening of notes, the timed reading list (read back from a PDF), the
// slots of the day graph's markers (pixels of an image surface), the day
// graph's height and the statistics blocks' split of a day's readings.

#include <gtest/gtest.h>

#include <cairo-pdf.h>

#include <string>
#include <vector>

#include "shell/app_config.h"
#include "reports/daily_statistics_graph.h"
#include "reports/daily_statistics_model.h"
#include "reports/daily_statistics_table.h"
#include "reports/tests/logbook_test_support.h"
#include "reports/tests/report_test_support.h"

namespace {

using DailyStatisticsPartsTest = LogBookTest;

TEST_F(DailyStatisticsPartsTest, MinuteOfDayAndTenthsTexts) {
  const struct {
    double minutes;
    const char* text;
  } times[] = {{0, "12:00 am"}, {65, "1:05 am"}, {719, "11:59 am"}, {750, "12:30 pm"}, {780, "1:00 pm"},
               {1439, "11:59 pm"}};
  for (const auto& t : times) EXPECT_EQ(FormatMinuteOfDay(t.minutes), t.text) << t.minutes;

  const struct {
    double value;
    const char* text;
  } tenths[] = {{5.25, "5.3"}, {5.24, "5.2"}, {-0.25, "-0.3"}, {0.05, "0.1"}, {12, "12.0"}, {3.5, "3.5"}};
  for (const auto& t : tenths) EXPECT_EQ(FormatTenths(t.value), t.text) << t.value;
}

TEST_F(DailyStatisticsPartsTest, NotesAreShortenedBelowNinetyPercentOfTheColumn) {
  Canvas canvas(200, 100);
  cairo_t* cr = canvas.cr();
  SelectArial(cr, true);
  cairo_set_font_size(cr, 11);
  auto advance = [&](const std::string& s) {
    cairo_text_extents_t e;
    cairo_text_extents(cr, s.c_str(), &e);
    return e.x_advance;
  };
  EXPECT_EQ(FitTextToWidth(cr, "Run", 56), "Run");
  const std::string fitted = FitTextToWidth(cr, "Long walk after dinner", 56);
  ASSERT_GE(fitted.size(), 4u);
  EXPECT_EQ(fitted.substr(fitted.size() - 3), "...");
  EXPECT_LT(advance(fitted), 0.9 * 56);
  EXPECT_EQ(fitted.substr(0, fitted.size() - 3), std::string("Long walk after dinner").substr(0, fitted.size() - 3));
  // Characters, not bytes, are dropped: a text of accented letters stays
  // valid UTF-8.
  const std::string accented = FitTextToWidth(cr, "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", 30);
  EXPECT_EQ(accented.substr(accented.size() - 3), "...");
  EXPECT_EQ((accented.size() - 3) % 2, 0u);
  EXPECT_EQ(FitTextToWidth(cr, "Long walk after dinner", 5), "...");
}

TEST_F(DailyStatisticsPartsTest, TimedReadingListShowsElevenRowsAndTheAverageOfAll) {
  if (!HavePoppler()) GTEST_SKIP() << "poppler-utils are not installed";
  const std::string pdf = LogBookSamplesDir() + "daily-statistics-reading-list.pdf";
  cairo_surface_t* surface = cairo_pdf_surface_create(pdf.c_str(), 400, 400);
  cairo_t* cr = cairo_create(surface);
  CTimedReadingList list;
  list.title = "Glucose";
  list.subtitle = " (mmol/L)";
  list.showAverage = true;
  double sum = 0;
  for (int i = 0; i < 15; ++i) {
    const double v = 5 + i * 0.1;
    list.entries.emplace(60.0 * i, v);
    sum += v;
  }
  list.entries.emplace(60.0, 9.9);  // the same minute as 5.1: listed after it
  sum += 9.9;
  list.Draw(cr, 1, 20, 20, 200);
  cairo_show_page(cr);
  cairo_destroy(cr);
  cairo_surface_finish(surface);
  cairo_surface_destroy(surface);

  const std::string text = PdfText(pdf);
  EXPECT_NE(text.find("Glucose (mmol/L)"), std::string::npos) << text;
  EXPECT_NE(text.find("Average(16)"), std::string::npos) << text;
  EXPECT_NE(text.find(FormatTenths(sum / 16)), std::string::npos) << text;
  EXPECT_LT(text.find("5.1"), text.find("9.9"));
  EXPECT_NE(text.find("9:00 am"), std::string::npos) << text;  // the eleventh row
  EXPECT_EQ(text.find("10:00 am"), std::string::npos) << text;
}

// An event chart box of the PDF page's day graph, on an image surface.
class MarkerTest : public DailyStatisticsPartsTest {
 protected:
  static constexpr double kX = 100, kY = 20, kW = 480, kH = 180;
  CDayEventChart chart;
  std::vector<double> times, zero, carbs, dose, partB, adjust;

  void SetPoints(std::vector<double> hours) {
    times = std::move(hours);
    const size_t n = times.size();
    zero.assign(n, 0);
    carbs = dose = partB = adjust = zero;
    chart.x = kX;
    chart.y = kY;
    chart.width = kW;
    chart.height = kH;
    chart.timeMin = 0;
    chart.timeMax = 24;
    chart.lineTimes = times.data();
    chart.linePointCount = static_cast<int>(n);
    chart.carbs = carbs.data();
    chart.dose = dose.data();
    chart.partB = partB.data();
    chart.manual1 = zero.data();
    chart.adjust = adjust.data();
    chart.colourFlag = 1;
  }
  // Rows of the column at x that hold the colour's pixels, each run of
  // rows counted once; their tops are returned.
  static std::vector<int> RunTops(const Canvas& canvas, int x, const Canvas::PixelTest& test) {
    std::vector<int> tops;
    bool inside = false;
    for (int y = 0; y < canvas.height(); ++y) {
      const bool hit = test(canvas.At(x, y));
      if (hit && !inside) tops.push_back(y);
      inside = hit;
    }
    return tops;
  }
};

TEST_F(MarkerTest, CarbohydrateBoxesTakeTheTopRowSlotsInTurn) {
  SetPoints({8, 8.02, 8.04, 8.06});
  carbs = {45.5, 20, 30, 10};
  chart.carbs = carbs.data();
  chart.markerCarbUnit = 0;
  Canvas canvas(700, 260);
  carbsRender(chart, canvas.cr());
  cairo_surface_flush(canvas.surface());
  const int x = static_cast<int>(chart.TimeX(8)) + 1;
  auto yellow = [](const Rgb& c) { return c.r > 200 && c.g > 150 && c.b < 120; };
  // Slots Y + 24, Y + 44, Y + 4, then Y + 24 again (overlapping the first).
  const std::vector<int> tops = RunTops(canvas, x, yellow);
  ASSERT_GE(tops.size(), 3u);
  EXPECT_EQ(tops[0], static_cast<int>(kY + 4));
  EXPECT_EQ(tops[1], static_cast<int>(kY + 24));
  EXPECT_EQ(tops[2], static_cast<int>(kY + 44));
}

TEST_F(MarkerTest, InsulinBoxesOnlyForPositiveAmounts) {
  SetPoints({6, 12});
  adjust[0] = -2;  // a negative adjust alone: no box
  dose[1] = 2;
  partB[1] = 1.5;
  chart.markerCarbUnit = -1;
  Canvas canvas(700, 260);
  insulinRender(chart, canvas.cr());
  cairo_surface_flush(canvas.surface());
  auto green = [](const Rgb& c) { return c.g > c.r && c.g > 150 && c.b < 130; };
  const int x6 = static_cast<int>(chart.TimeX(6));
  EXPECT_EQ(canvas.Count({x6 - 2, 0, x6 + 34, 260}, green), 0);
  const std::vector<int> tops = RunTops(canvas, static_cast<int>(chart.TimeX(12)) + 1, green);
  ASSERT_EQ(tops.size(), 1u);
  EXPECT_EQ(tops[0], static_cast<int>(kY + kH - 149));  // the first slot without the carbohydrate row
}

TEST_F(MarkerTest, NoteFlagsPerClockHourByRowMode) {
  SetPoints({});
  DayNoteList notes;
  for (int i = 0; i < 7; ++i) notes.Add(9 * 60 + 5 * i, "note");
  chart.notes = &notes;
  chart.markerCarbUnit = 0;
  const struct {
    int rowMode;
    size_t flags;
  } cases[] = {{2, 4}, {1, 6}};
  for (const auto& c : cases) {
    chart.rowMode = c.rowMode;
    Canvas canvas(700, 260);
    notesRender(chart, canvas.cr());
    cairo_surface_flush(canvas.surface());
    // Each flag of the hour takes its own slot: count the runs of rows
    // that hold flag pixels.
    const int left = static_cast<int>(9 * 60 * kW / 1440 + kX);
    int flags = 0;
    bool inside = false;
    for (int y = 0; y < canvas.height(); ++y) {
      const bool hit =
          canvas.Count({left, y, left + 20, y + 1}, [](const Rgb& p) { return p.r > 120 && p.g < 80 && p.b > 60; }) > 0;
      flags += hit && !inside;
      inside = hit;
    }
    EXPECT_EQ(static_cast<size_t>(flags), c.flags) << c.rowMode;
  }
}

TEST_F(DailyStatisticsPartsTest, DayGraphAdvancesByBothChartHeights) {
  RecordBuilder b;
  b.Glucose({2025, 6, 10, 8, 0}, 140);
  b.Glucose({2025, 6, 10, 12, 0}, 420);  // above the chart: drawn on its top edge
  const auto source = b.Freeze();
  for (int legacy : {0, 1}) {
    Canvas canvas(1100, 700);
    DAY_GRAPH_PARAMS p;
    p.day = 10;
    p.month = 6;
    p.year = 2025;
    p.x = 30;
    p.y = 70;
    p.width = 840;
    p.legacy = legacy;
    p.targetLow = 70;
    p.targetHigh = 180;
    p.source = source;
    DrawDayGraph(canvas.cr(), p);
    EXPECT_DOUBLE_EQ(p.y, 70 + (legacy ? 240 : 392)) << legacy;
  }
}

TEST_F(DailyStatisticsPartsTest, BlocksSplitTheDayAndCarryTheTotalsLast) {
  // Days of 7, 10 and 25 readings: which blocks ask for another on the page.
  const struct {
    int points, block;
    int more;
  } cases[] = {{7, 1, 0}, {10, 1, 0}, {10, 2, 0}, {25, 2, 1}, {25, 3, 0}};
  for (const auto& c : cases) {
    RecordBuilder b;
    for (int i = 0; i < c.points; ++i) b.Glucose({2025, 6, 10, i / 2, (i % 2) * 30}, 100 + i);
    Canvas canvas(1100, 900);
    CDailyStatisticsTable table;
    double x = 30, y = 470;
    table.source = b.Freeze();
    table.x = &x;
    table.y = &y;
    table.width = 840;
    table.pdfOrPrint = 1;
    table.day = 10;
    table.month = 6;
    table.year = 2025;
    table.block = c.block;
    table.DrawStatisticsBlock(canvas.cr());
    EXPECT_EQ(table.more, c.more) << c.points << " " << c.block;
    EXPECT_GT(table.bottom, y) << c.points << " " << c.block;
  }
}

}  // namespace

namespace {

// The page hands the framework's margin block its place per output mode, and
// a range without data still has its one page.
TEST_F(DailyStatisticsPartsTest, MarginBlockPlaceAndTheEmptyRange) {
  RecordBuilder b;
  b.Glucose({2025, 6, 10, 8, 0}, 140);
  DailyStatisticsReportModel model;
  model.Generate(b.Freeze(), Date(2025, 7, 1), Date(2025, 7, 7));
  EXPECT_EQ(model.PageCount(), 1);
  struct Call {
    ReportOutputMode mode;
    double x, y, height;
  };
  std::vector<Call> calls;
  model.frameworks.drawMarginBlock = [&](CModel&, cairo_surface_t*, ReportOutputMode mode, double x, double y,
                                         double height) {
    calls.push_back({mode, x, y, height});
    return x;
  };
  for (ReportOutputMode mode : {kOutputScreen, kOutputPdf, kOutputPrint}) {
    Canvas canvas(1100, 900);
    model.SelectPage(0, 1, mode, canvas.surface());
    EXPECT_EQ(model.day, 0);
    model.DrawPage(canvas.surface());
    cairo_surface_flush(canvas.surface());
    EXPECT_GT(canvas.InkCount({100, 100, 900, 500}), 100) << mode;  // the day graph's frame and captions
  }
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].mode, kOutputPdf);
  EXPECT_EQ(calls[0].y, 70);
  EXPECT_EQ(calls[0].height, 715);
  EXPECT_EQ(calls[1].mode, kOutputPrint);
  EXPECT_EQ(calls[1].y, 109);
  EXPECT_EQ(calls[1].height, 700);
}

}  // namespace
