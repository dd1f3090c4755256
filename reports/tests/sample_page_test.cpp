// The sample page: every drawing primitive of the report pages on one page of
// 843 x 597 points, drawn through the windowing layer's page surface (as the
// report pages are) into a PNG and a PDF file of the build output
// (reports-samples/), for a person to look at.

#include <cairo-pdf.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/ui/gfx/surface.h"
#include "reports/bar_graph.h"
#include "reports/report_grid.h"
#include "reports/report_model.h"
#include "reports/tests/drawing_test_support.h"

namespace {

constexpr double kPngScale = 2;  // pixels per point of the PNG

// The draw functions share one cairo context, so the font, size and colour left by one carry over
// to the next. That is why the font is selected again ahead of text.
void drawCaptions(cairo_t* cr) {
  DrawReportTitle(cr, "Snapshot", "June 1, 2025 - June 30, 2025", 1, 40, 50);
  double y = 80;
  const double x = 40;
  DrawTwoLineCaption(cr, ui::Rect(0, 0, 843, 597), y, {"Glucose summary", "30 days, 212 readings", ""}, x, 0, 14, 10);

  CReportBanner banner;
  banner.panelRect = ui::Rect(40, 120, 400, 300);
  // The panel runs from x 40 to 400, which puts this edge 10 points inside its right side.
  banner.thirdRightEdge = 390;
  SelectArial(cr, false);
  banner.DrawPanelCaptions(cr, {"Summary", "Readings", "In target"}, 0, 1, 40, 150, 12, 110, 0);

  SelectArial(cr, false);
  cairo_set_source_rgb(cr, 0, 0, 0);
  DrawWrappedText(cr, "A wrapped note: the caption text breaks at blanks to stay inside its box.", 430, 110, 160,
                  40, 9);
}

void drawTable(cairo_t* cr) {
  CReportTable table;
  table.rows = 5;
  table.columns = 3;
  table.originX = 40;
  table.originY = 170;
  table.useCellWidths = 1;
  table.defaultHeight = 20;
  table.shadeOddRows = 1;
  table.unitCaptionMode = 1;
  table.borderColour = {0.6, 0.6, 0.6};
  // Texts and borders are flat arrays with kSourceStride entries per row, wider than the three
  // columns in use. Cell (r, c) is at r * kSourceStride + c; indexing by the column count instead
  // would shift each row after the first.
  std::string texts[5 * kSourceStride];
  int borders[5 * kSourceStride] = {};
  const char* cells[5][3] = {{"Average (mg/dL)MakeBold", "Day", "Night"},
                             {"Mean", "142", "128"},
                             {"Standard deviation", "38", "31"},
                             {"Highest (mg/dL)", "287", "241"},
                             {"Readings (per day)SeperateUnits", "4.2", "1.1"}};
  for (int r = 0; r < 5; ++r)
    for (int c = 0; c < 3; ++c) {
      texts[r * kSourceStride + c] = cells[r][c];
      // The row test comes first, so the corner cell (0, 0) gets the bottom line, not the right
      // one. Below the header, column 0 gets a right line and the other cells none.
      borders[r * kSourceStride + c] = r == 0 ? kBorderBottom : (c == 0 ? kBorderRight : kBorderNone);
      // The widths add up to 160 + 60 + 60 = 280 points, so from x 40 the table ends at x 320.
      table.cellWidth[r][c] = c == 0 ? 160 : 60;
    }
  table.SetCellFlags(borders);
  table.SetCellStrings(texts);
  table.cellDashedSide[4][0] = kSideRight;
  SelectArial(cr, false);
  cairo_set_font_size(cr, 11);
  table.Draw(cr);

  // A narrow table of numbers aligned on a character grid.
  CReportTable numbers;
  numbers.rows = 3;
  numbers.columns = 1;
  numbers.originX = 40;
  numbers.originY = table.originY + 10;
  numbers.defaultWidth = 90;
  numbers.defaultHeight = 18;
  numbers.fillBackground = 1;
  numbers.backgroundColour = {0.93, 0.96, 1};
  REPORT_CELL_TEXT records[3 * kSourceStride];
  // The digit counts differ and "125" has no decimal point, so the effect of decimalAlign shows in
  // the column.
  const char* values[3] = {"12.5", "125", "7.4"};
  int all[3 * kSourceStride];
  for (int r = 0; r < 3; ++r) {
    records[r * kSourceStride].Assign(values[r]);
    all[r * kSourceStride] = kBorderAll;
  }
  numbers.SetCellFlags(all);
  numbers.SetCellTextRefs(records);
  numbers.decimalAlign = 1;
  numbers.rightInset = 7;
  numbers.charWidth = 6;
  numbers.pointWidth = 2;
  numbers.Draw(cr);
}

void drawGrid(cairo_t* cr) {
  CReportGrid grid;
  grid.gridRows = 1;
  grid.gridColumns = 3;
  grid.gridHeaderMode = 1;
  grid.gridDefaultWidth = 55;
  grid.gridDefaultHeight = 32;
  grid.gridOriginX = 40;
  grid.gridOriginY = 390;
  grid.borderColour = {1, 1, 1};
  REPORT_CELL_TEXT records[kGridCells * kGridCells];
  // The labels range from one short word to a long phrase, against cells 55 points wide, so the
  // picture shows how the header text is fitted.
  const char* headers[] = {"Mean", "Before meal", "Pre-meal", "Extraordinarily long"};
  for (int c = 0; c < 4; ++c) {
    records[c].Assign(headers[c]);
    grid.gridBorder[0][c] = kBorderAll;
  }
  grid.SetCellRecords(records);
  SelectArial(cr, true);
  grid.DrawCells(cr);
}

void drawBars(cairo_t* cr) {
  BAR_SEGMENT segments[3];
  const char* percents[] = {"18", "64", "18"};
  const char* captions[] = {"Above target", "Within target", "Below target"};
  // The shares add up to 100. The printed percentages are separate strings, so a change here must
  // be repeated in percents by hand.
  const double shares[] = {18, 64, 18};
  const REPORT_RGB colours[] = {{0.98, 0.75, 0.2}, {0.35, 0.7, 0.35}, {0.85, 0.25, 0.25}};
  for (int i = 0; i < 3; ++i) {
    segments[i].percent = shares[i];
    segments[i].percentText = percents[i];
    segments[i].captionText = captions[i];
    segments[i].colour = colours[i];
    segments[i].showLabel = 1;
  }
  BAR_CHART_SETTINGS bar;
  // This runs before the assignments below, so the values set there are the ones that reach the
  // drawing.
  InitBarChartSettings(bar);
  bar.x = 460;
  bar.y = 190;
  bar.width = 40;
  bar.height = 160;
  bar.drawBox = 1;
  bar.shadowSides = 11;
  bar.boxMargin = 4;
  bar.boxStrokeColour = {0.7, 0.7, 0.7};
  bar.noSeparators = 0;
  bar.segmentCount = 3;
  bar.segments = segments;
  DrawStackedBar(cr, bar);
}

void drawGraphs(cairo_t* cr) {
  const REPORT_RGB light[] = {{1, 0.95, 0.8}, {0.85, 0.95, 0.85}, {1, 0.85, 0.85}};
  const REPORT_RGB dark[] = {{0.98, 0.75, 0.2}, {0.35, 0.7, 0.35}, {0.85, 0.25, 0.25}};
  const double markerTimes[] = {1.5, 4, 7.5, 9, 12.5, 15, 18.5, 21};
  // The 420 at hour 9 is the marker beyond scaleMax, which is 350 below.
  const double markerValues[] = {98, 162, 231, 420, 140, 75, 188, 120};
  const double lineTimes[] = {1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 21, 23};
  // The 0 at hour 5 is the point without a value.
  const double lineValues[] = {110, 126, 0, 180, 205, 150, 132, 96, 141, 170, 152, 118};

  struct Graph {
    int kind;
    double x, y, w, h;
  };
  // All three graphs have y 420 and height 140 and get the same scale and target range in the
  // loop, so a value sits at the same level in each.
  const Graph graphs[] = {{kGraphValueAxis, 330, 420, 36, 140},
                          {kGraphTimeGrid, 440, 420, 300, 140},
                          {kGraphBarOnly, 770, 420, 30, 140}};
  for (const Graph& g : graphs) {
    BAR_SEGMENT segments[3];
    for (int i = 0; i < 3; ++i) {
      segments[i].usePattern = 1;
      segments[i].colour = light[i];
      segments[i].colour2 = dark[i];
    }
    CLineGraph graph;
    graph.chartKind = g.kind;
    graph.x = g.x;
    graph.y = g.y;
    graph.width = g.w;
    graph.height = g.h;
    graph.segmentCount = 3;
    graph.segments = segments;
    graph.scaleMin = 0;
    graph.scaleMax = 350;
    graph.targetLow = 70;
    graph.targetHigh = 180;
    graph.timeMin = 0;
    graph.timeMax = 24;
    graph.lineColour = {0.1, 0.3, 0.6};
    graph.lineWidth = 1.5;
    graph.pointInnerColour = {1, 1, 1};
    graph.pointRadius = 3;
    graph.boxMargin = 3;
    if (g.kind == kGraphTimeGrid) {
      // Markers (one above the scale) and a line of points (one without a value).
      graph.markerTimes = markerTimes;
      graph.markerValues = markerValues;
      // The arrays are passed as bare pointers, so this count and linePointCount must follow the
      // lengths of the arrays above: 8 markers and 12 line points.
      graph.markerCount = 8;
      graph.markerRadius = 3.5;
      graph.gridLineWidth = 0.5;
      graph.lineTimes = lineTimes;
      graph.lineValues = lineValues;
      graph.linePointCount = 12;
    }
    SelectArial(cr, false);
    graph.Draw(cr);
    // The pattern references are released only after Draw has used them. The segments array ends
    // with this pass, and the next graph starts with new ones.
    for (BAR_SEGMENT& s : segments) cairo_pattern_destroy(s.pattern);
  }
}

// The page, drawn the way report pages are: on a context made on the
// layer's surface for the page's context.
void drawSamplePage(cairo_t* page) {
  cairo_surface_t* surface = ui::CreateCairoSurface(page);
  // A new cairo context starts with an identity matrix, so a scale set on the page's context, as
  // the PNG pass does, takes effect only as far as the surface carries it over.
  cairo_t* cr = cairo_create(surface);
  drawCaptions(cr);
  drawTable(cr);
  drawGrid(cr);
  drawBars(cr);
  drawGraphs(cr);
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
}

// The fixture loads the texts and creates the output folder before the test body runs, because
// cairo does not create missing folders when it writes a file.
class SamplePage : public DrawingTest {
 protected:
  void SetUp() override {
    DrawingTest::SetUp();
    LoadTexts({{"1000", "EN_US"}, {"1020", "Summary"}});
    std::filesystem::create_directories(kFolder);
  }
  const std::string kFolder = QEL_REPORT_SAMPLES_DIR;
};

}  // namespace

TEST_F(SamplePage, WritesEveryPrimitiveAsPngAndPdf) {
  // Text widths depend on the font, so the test stops here when another one would be used.
  ASSERT_TRUE(CheckReportFont()) << "\"Arial\" must resolve to Liberation Sans";
  const std::string png = kFolder + "/report-primitives.png", pdf = kFolder + "/report-primitives.pdf";

  {
    // The canvas has kPngScale pixels per point in each direction: a page of 843 x 597 points
    // gives 1686 x 1194 pixels. The scale set next lets the drawing code keep working in points.
    Canvas image(static_cast<int>(kPdfPageWidth * kPngScale), static_cast<int>(kPdfPageHeight * kPngScale));
    cairo_scale(image.cr(), kPngScale, kPngScale);
    drawSamplePage(image.cr());
    ASSERT_EQ(cairo_surface_write_to_png(image.surface(), png.c_str()), CAIRO_STATUS_SUCCESS);
    // Spot checks, in points of the page: the table's shaded row 1, the
    // grid's grey header.
    EXPECT_EQ(image.At(250 * kPngScale, 200 * kPngScale).r, 237);
    // The grid starts at (40, 390), so this point is 2 points inside the first header cell on both
    // axes.
    EXPECT_EQ(image.At(42 * kPngScale, 392 * kPngScale).r, 83);
  }

  cairo_surface_t* document = cairo_pdf_surface_create(pdf.c_str(), kPdfPageWidth, kPdfPageHeight);
  cairo_t* cr = cairo_create(document);
  drawSamplePage(cr);
  cairo_show_page(cr);
  cairo_destroy(cr);
  // Finishing writes out the rest of the PDF, so it must come before the status check and before
  // the file is read back. The surface is destroyed last because the status is read from it.
  cairo_surface_finish(document);
  EXPECT_EQ(cairo_surface_status(document), CAIRO_STATUS_SUCCESS);
  cairo_surface_destroy(document);

  std::ifstream in(pdf, std::ios::binary);
  // The buffer starts as zero bytes, so a missing or empty file fails the comparison below.
  std::string head(5, '\0');
  in.read(head.data(), 5);
  EXPECT_EQ(head, "%PDF-");
}
