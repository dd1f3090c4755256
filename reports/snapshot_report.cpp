/*
 * Puts the snapshot page together on a cairo surface for screen, PDF or print. DrawPage picks the
 * scale and start position for the mode, then lets the summary, graph and pie chart panels draw
 * one below the other, each moving the shared x and y on for the next. The text panel follows in a
 * column to the right. PDF and print pages also get the margin block, a title and a logo at a
 * scale of their own, and are then ended. The model's data must be filled before the call, since
 * the panels read it through a pointer.
 */
#include "reports/snapshot_report.h"

#include <algorithm>

#include "shell/app_config.h"
#include "reports/pie_chart.h"
#include "reports/report_drawing.h"
#include "reports/report_pictures.h"
#include "reports/snapshot_panels.h"
#include "reports/text_panel.h"

SnapshotMarginBlock SnapshotMarginBlockDrawer = nullptr;

namespace {

// The panels fill 850 page units from the top of the page rectangle; on a
// PDF page they are drawn at 0.74 unless that would run past the page's
// lower edge, then at the scale that keeps the lowest panel on the page
// with a small margin.
constexpr double kPanelsHeight = kSnapshotPageRect.bottom;
constexpr double kPdfBottomMargin = 8;
// 0.74 x 850 is 629, so 0.74 holds for a page height of 637 or more; a height of 612, for example,
// would give 604 / 850 = 0.71.
constexpr double kPdfScale = std::min(0.74, (kPdfPageHeight - kPdfBottomMargin) / kPanelsHeight);
constexpr double kPrintScale = 0.91;
constexpr double kTitleScale = 0.8;

}  // namespace

void CSnapshot_ReportModel::SetDates(DATE_RECORD start, DATE_RECORD end) {
  startDate = MakeDateRecord(start);
  endDate = MakeDateRecord(end);
}

void CSnapshot_ReportModel::DrawPage(cairo_surface_t* surface, int mode) {
  // Folding unknown modes into the screen mode here lets the plain else branches below stand for
  // the screen.
  if (mode != kOutputPdf && mode != kOutputPrint) mode = kOutputScreen;
  const int bw = colourFlag == 0 ? 1 : 0;
  CSnapshotSummaryPanel summary;
  CSnapshotGraphPanel graph;
  CPieChartPanel pieChart;
  TEXT_PANEL_REQUEST request;

  cairo_t* cr = cairo_create(surface);
  SelectArial(cr, false);
  double s = 1;
  if (mode == kOutputPdf) {
    s = kPdfScale;
    cairo_scale(cr, s, s);
    PrintPageFlag = 0;
  } else if (mode == kOutputPrint) {
    // The current options are read first so that only the antialiasing changes; cairo copies them
    // when they are set, so they can be destroyed at once.
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_get_font_options(cr, options);
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_SUBPIXEL);
    cairo_set_font_options(cr, options);
    cairo_font_options_destroy(options);
    s = kPrintScale;
    cairo_scale(cr, s * PrintScaleX, s * PrintScaleY);
    PrintPageFlag = 1;
  } else {
    PrintPageFlag = 0;
  }
  // The drawer receives the surface and not cr, so the scale set on cr above is not passed on to
  // it.
  if (SnapshotMarginBlockDrawer && mode == kOutputPdf) SnapshotMarginBlockDrawer(*this, surface, mode, 30, 70, 715);
  if (SnapshotMarginBlockDrawer && mode == kOutputPrint) SnapshotMarginBlockDrawer(*this, surface, mode, 30, 110, 699);

  const std::string title = GetLocalizedString(kTextTitleSnapshot);
  // The running position. On a PDF page y goes from 83.8 to trunc(83.8 + 272) = 355 after the
  // summary and to 550 after the graph, and the pie chart starts at 605.25.
  double x = 30, y = 20;
  if (mode == kOutputPdf) {
    x = 68;
    y = 83.8;
  } else if (mode == kOutputPrint) {
    x = 68;
    y = 118.8;
  } else {
    CurrentReportName.clear();
    DrawTwoLineCaption(cr, kSnapshotPageRect, y, {title, rangeText, ""}, x, bw, 30, 16);
  }

  summary.outputMode = graph.outputMode = pieChart.outputMode = mode;
  summary.panelRect = graph.panelRect = pieChart.panelRect = kSnapshotPageRect;
  // The panels point into this model and are locals, so they do not outlive the data. The graph
  // gets no dates because it counts back from data.today.
  summary.data = graph.data = pieChart.data = &data;
  summary.startDate = pieChart.startDate = startDate;
  summary.endDate = pieChart.endDate = endDate;
  summary.Draw(x, y, cr, bw, reportSettings);
  graph.Draw(cr, x, y, bw, reportSettings);
  if (!data.legacyMeter) {
    y += mode == kOutputPrint ? 50.25 : 55.25;
    pieChart.Draw(x, y, cr, bw, reportSettings);
  }

  // Moves to the right-hand column: without a pie chart on a PDF page, x = 68 becomes 792.5 and
  // left is 792. y is set anew, so the height of the panels does not matter here.
  x += 724.5;
  y = mode == kOutputPrint ? 137 : 102;
  request.kind = kReportSnapshot;
  request.left = static_cast<int>(x);
  request.top = static_cast<int>(y);
  request.width = 1050;
  request.height = data.legacyMeter ? 680 : 850;
  request.x = &x;
  request.y = &y;
  request.monochrome = bw;
  request.pdfOutput = mode == kOutputPdf ? 1 : 0;
  request.startDate = startDate;
  request.endDate = endDate;
  request.firstLine = 0;
  DrawReportTextPanel(request, cr, reportSettings, &data);

  if (mode == kOutputPdf || mode == kOutputPrint) {
    // cairo_scale multiplies the scale in force, so dividing by s cancels the panels' scale: PDF
    // ends at 0.8, print at PrintScaleX and PrintScaleY alone.
    if (mode == kOutputPdf)
      cairo_scale(cr, kTitleScale / s, kTitleScale / s);
    else
      cairo_scale(cr, 1 / s, 1 / s);
    DrawReportTitle(cr, title, rangeText, colourFlag, 60, mode == kOutputPdf ? 40 : 60);
    const std::string logoPath = GetAppConfigPath("imagePath") +
                                 (colourFlag == 0 ? "Report_Banner_Logo_BW.png" : "Report_Banner_Logo_Color.png");
    cairo_surface_t* logo = LoadReportPicture(logoPath);
    if (mode == kOutputPdf)
      cairo_rectangle(cr, 778, 0, 560, 120);
    else
      cairo_rectangle(cr, 798, 0, 560, 120);
    // Keeps the logo inside its rectangle. The clip stays in force until cr is destroyed, so
    // anything drawn later on this page would be cut off too.
    cairo_clip(cr);
    cairo_new_path(cr);
    // A logo that did not load is left out; the page is still ended.
    if (cairo_surface_status(logo) == CAIRO_STATUS_SUCCESS) {
      if (mode == kOutputPdf)
        cairo_set_source_surface(cr, logo, 771, -15);
      else
        cairo_set_source_surface(cr, logo, PrintLetterPaperFlag ? 779.2 : 838.2, 1);
      cairo_paint(cr);
    }
    cairo_show_page(cr);
    // Drops this function's own reference; cr holds one of its own while the logo is its source.
    cairo_surface_destroy(logo);
  }
  cairo_destroy(cr);
}
