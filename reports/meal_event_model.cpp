/*
 * Draws the pages of a report that sets three parts of the day side by side, each with a table of
 * days and, on the first page, a graph above it. SetDateRange has to run first, because it builds
 * the per-window data that PageCount and DrawPage read. DrawPage condenses the source's settings
 * and the page request into a Page record and hands it to the heading, graph, table and legend
 * methods, around which it places the header, scale and title steps of screen, print or PDF. These
 * methods share one cairo context, so a font, colour or dash left by one carries into the next.
 */
#include "reports/meal_event_model.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <vector>

#include "shell/app_config.h"
#include "shell/app_log.h"
#include "shell/checked_format.h"
#include "shell/glucose_units.h"
#include "reports/bar_graph.h"
#include "reports/page_margin.h"
#include "reports/report_drawing.h"
#include "reports/report_grid.h"
#include "reports/report_output_state.h"
#include "reports/report_page_ending.h"
#include "reports/report_table.h"

namespace {

// Layout of the windows (page units before the page's scale).
constexpr double kColumnStep = 270;
constexpr double kPlotTop = 140;
constexpr double kPlotHeight = 130;
constexpr double kPlotWidth = 170;
constexpr double kTimeUnits = 4.0;
constexpr double kPointRadius = 3.0;
constexpr double kRowHeight = 15;
constexpr double kDateWidth = 60;

constexpr REPORT_RGB kGridGrey {0.49019607843137253, 0.49019607843137253, 0.49019607843137253};
constexpr REPORT_RGB kAxisGrey {0.5, 0.5, 0.5};
constexpr REPORT_RGB kMealLine {0.867, 0.361, 0.227};
constexpr REPORT_RGB kMealLineGrey {0.5490196078431373, 0.5411764705882353, 0.5490196078431373};
constexpr REPORT_RGB kMealLabel {0.910, 0.471, 0.263};
constexpr REPORT_RGB kBelowFill {0.6980392156862745, 0.6980392156862745, 0.6980392156862745};
constexpr REPORT_RGB kBelowFillGrey {0.5294117647058824, 0.5294117647058824, 0.5294117647058824};
constexpr REPORT_RGB kAboveFill {0.8549019607843137, 0.9098039215686274, 0.6980392156862745};
constexpr REPORT_RGB kAboveFillGrey {0.8156862745098039, 0.8156862745098039, 0.8156862745098039};
constexpr REPORT_RGB kTargetSquare {0.114, 0.443, 0.745};
constexpr REPORT_RGB kTargetSquareGrey {0.4235294117647059, 0.4235294117647059, 0.4235294117647059};
constexpr REPORT_RGB kLegendText {0.4196078431372549, 0.42745098039215684, 0.45098039215686275};
constexpr REPORT_RGB kMarkerGrey {0.2980392156862745, 0.3058823529411765, 0.2980392156862745};
constexpr double kHeaderGrey = 0.325;
// 44 / 7, slightly more than two pi, so an arc from 0 to this angle overlaps its own start and
// leaves no gap.
constexpr double kFullCircle = 6.285714285714286;
constexpr double kTriangleHalfWidth = 3.031088913245535;

// Language texts.
constexpr int kTextWindowNames[kMealWindowCount] = {1619, 1620, 1621};
// Fixed text, unlike the window names, which are looked up by id. The data is selected by
// kMealWindowStart and kMealWindowEnd, so a change of hours has to be made there and here
// together.
constexpr const char* kWindowBands[kMealWindowCount] = {"5am - 11am", "11am - 5pm", "5pm - 11pm"};
constexpr int kTextHour = 1457, kTextMeal = 1849;
constexpr int kTextBeforeMeal = 1365, kTextAfterMeal = 1366;
constexpr int kTextInsulin = 1141, kTextUnits = 1315, kTextMealInsulin = 1167, kTextBalance = 1058;
constexpr int kTextServingsShort = 1618, kTextTotal = 1519;
constexpr int kTextAboveTarget = 1373, kTextBelowTarget = 1374, kTextAverage = 1370, kTextGlucose = 1362;
constexpr int kTextReading = 1152, kTextAboveRangeMgdl = 1036, kTextAboveRangeMmol = 1557;
constexpr int kTextUnitMgdl = 1180, kTextUnitMmol = 1537;
constexpr size_t kHeaderTextBytes = 49;
constexpr size_t kHeadingTextBytes = 47;
constexpr size_t kLegendTextBytes = 99;

std::string text(int id) { return GetLocalizedString(id); }

// A failed format gives an empty string, which leaves the cell or label blank instead of stopping
// the page.
std::string format(const char* f, double v) { return FormatChecked(f, {v}).value_or(""); }

// Rounds halves away from zero in 32-bit arithmetic: 5.25 becomes 52.5, then 53, then 5.3, and
// -5.25 becomes -5.3. Values are passed through here before "%0.1f", which would otherwise settle
// such ties by its own rule.
float roundTenths(double v) {
  float f = static_cast<float>(v) * 10.0f;
  f = f > 0 ? std::floor(f + 0.5f) : std::ceil(f - 0.5f);
  return f / 10.0f;
}

// The same rule for whole numbers: 104.5 gives 105 and -104.5 gives -105.
double roundWhole(double v) {
  const float f = static_cast<float>(v);
  return f > 0 ? std::floor(f + 0.5f) : std::ceil(f - 0.5f);
}

void disc(cairo_t* cr, double x, double y, double r, const REPORT_RGB& colour) {
  SetSourceRgb(cr, colour);
  // Without a fresh path, cairo_arc would join any leftover current point to the start of the
  // circle with a straight line.
  cairo_new_path(cr);
  cairo_arc(cr, x, y, r, 0, kFullCircle);
  cairo_fill(cr);
}

// A marker of a reading above the scale: a white upward triangle inside.
void aboveTriangle(cairo_t* cr, double x, double y) {
  // The corners lie 2 units from the centre, within the disc of radius 3 that the caller has to
  // paint first; painted later, the disc would hide the triangle.
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_move_to(cr, x, y - 2);
  cairo_line_to(cr, x - 1.732, y + 1);
  cairo_line_to(cr, x + 1.732, y + 1);
  cairo_close_path(cr);
  cairo_fill(cr);
}

}  // namespace

// Settled once per DrawPage call, so that headings, graphs, tables and legend agree on unit,
// colours and columns. Without a source the unit falls back to mg/dL and the calculator counts as
// off.
struct CMealEvent_ReportModel::Page {
  ReportOutputMode mode;
  bool bw;
  int pageWithin;
  bool mgdl;
  int insulinMode;  // 0 when the calculator is off
  bool servings;    // carbohydrate in the second unit, with tenths
  bool calculatorOn;
  std::string unit;
  double valueMax;  // the graph's scale
};

// Both comparisons are strict, so a value equal to a limit gets no fill: with limits 70 and 130,
// 69 is below, 131 is above, and 70 and 130 return false. On false the fill argument is left
// untouched, so callers must look at the result before using the colour. Zero counts as a low
// value here, which is why callers test for a missing reading themselves.
bool ShadeCellByRange(float value, float low, float high, bool blackAndWhite, REPORT_RGB& fill) {
  if (value < low) {
    fill = blackAndWhite ? kBelowFillGrey : kBelowFill;
    return true;
  }
  if (value > high) {
    fill = blackAndWhite ? kAboveFillGrey : kAboveFill;
    return true;
  }
  return false;
}

// The old windows are dropped before the new source is looked at, so a null source leaves an empty
// report that still counts as one page. With a source, the three windows are built over the same
// dates and differ in their hours. The shared pointer keeps the source alive, since DrawPage goes
// back to it for the unit and insulin settings.
int CMealEvent_ReportModel::SetDateRange(std::shared_ptr<const ReportSource> source, DATE_RECORD start,
                                         DATE_RECORD end) {
  for (auto& w : windows_) w.reset();
  source_ = std::move(source);
  if (!source_) return 1;
  for (int k = 0; k < kMealWindowCount; ++k)
    windows_[static_cast<size_t>(k)] =
        std::make_unique<CMealWindowData>(*source_, kMealWindowStart[k], kMealWindowEnd[k], start, end);
  return PageCount();
}

// The first window's day count stands for all three, and drawTable uses the same count to find the
// last page. Before any data is set the count is taken as 0 days.
int CMealEvent_ReportModel::PageCount() const { return MealEventPageCount(windows_[0] ? windows_[0]->dayCount : 0); }

void CMealEvent_ReportModel::SetTitles(const std::string& title, const std::string& subtitle) {
  title_ = title;
  subtitle_ = subtitle;
}

// Returns 0 both after drawing and for a null surface, so the result does not tell the two apart.
// The order of steps matters: the header goes on before the PDF is scaled down, the windows and
// legend follow, and the print and PDF title comes last at its own scale.
int CMealEvent_ReportModel::DrawPage(cairo_surface_t* surface, const MEAL_EVENT_PAGE& page) {
  if (!surface) return 0;
  Page p;
  p.mode = page.mode;
  p.bw = page.colour == 0;
  p.pageWithin = page.pageWithin;
  const ReportReadingTable* table = source_ ? &source_->table() : nullptr;
  p.mgdl = !table || table->glucoseUnitFlag != 0;
  p.calculatorOn = source_ && source_->record().insulinLock2 != 0;
  // With the calculator off the mode is forced to 0, so the carbohydrate column, which needs mode
  // 2, disappears whatever the table says.
  p.insulinMode = p.calculatorOn && table ? table->insulinMode : 0;
  p.servings = table && table->carbUnitFlag == 1;
  p.unit = text(p.mgdl ? kTextUnitMgdl : kTextUnitMmol);
  // The scale is fixed rather than fitted to the data: 350 mg/dL, or the same level in mmol/L,
  // about 19.4. Higher readings are held at the top edge by drawGraph.
  p.valueMax = p.mgdl ? 350 : ConvertMgdlToMmol(350);

  CurrentReportName.clear();
  cairo_t* cr = cairo_create(surface);
  const bool pdf = p.mode == kOutputPdf, print = p.mode == kOutputPrint;
  if (!print) cairo_scale(cr, 1.1, 1.1);
  BeginReportPage(cr, p.mode);
  if (pdf) {
    DrawPageHeaderFooter(*this, surface, kOutputPdf, 30, 70, 715);
    // Scales multiply: after the 1.1 above, this brings the PDF body to 0.825, and the 32 / 33
    // before the title brings it to 0.8. Moving a drawing call across one of these lines changes
    // both its size and its place.
    cairo_scale(cr, 0.75, 0.75);
  } else if (print) {
    // Once: the margin block is drawn here only.
    DrawPageHeaderFooter(*this, surface, kOutputPrint, 30, 109, 700);
  } else {
    SelectArial(cr, true);
    cairo_set_font_size(cr, 25);
    if (p.bw)
      cairo_set_source_rgb(cr, 0, 0, 0);
    else
      cairo_set_source_rgb(cr, kTitleRed, kTitleGreen, kTitleBlue);
    ShowTextAt(cr, 40, 50, BoundedText(title_, kTitleTextBytes));
    SelectArial(cr, false);
    cairo_set_font_size(cr, 15);
    cairo_set_source_rgb(cr, 0, 0, 0);
    ShowTextAt(cr, 40, 74, BoundedText(subtitle_, kTitleTextBytes));
  }

  drawHeadings(cr, p);
  // drawHeadings works out the same origin for itself, so the two must be changed together or the
  // headings drift off their columns.
  const double origin = pdf ? 160 : 120;
  // drawGraph and the first parts of drawTable catch their own exceptions; what arrives here comes
  // from the page-day setup or the summary row. The remaining windows are then skipped, but the
  // legend and title are still drawn.
  try {
    for (int k = 0; k < kMealWindowCount; ++k) {
      if (!windows_[static_cast<size_t>(k)]) continue;
      const double x0 = origin + kColumnStep * k;
      if (p.pageWithin == 1) drawGraph(cr, p, k, x0);
      drawTable(cr, p, k, x0);
    }
  } catch (const std::exception&) {
    LogMessage("Days count is not proper", 2);
  }
  drawLegend(cr, p, print ? 55 : 65, 620);

  if (pdf || print) {
    if (pdf) cairo_scale(cr, 32.0 / 33.0, 32.0 / 33.0);
    DrawReportTitle(cr, title_, subtitle_, p.bw ? 0 : 1, 60, pdf ? 40 : 60);
    EndReportPageWithBanner(cr, p.mode, !p.bw);
  }
  // Releases the context created above; the surface remains the caller's.
  cairo_destroy(cr);
  return 0;
}

// The texts sit at y 105 and 120, above both things that can follow: the plot at 140 on the first
// page and the table header at 130 on later ones. The x positions are tuned per window and are not
// computed from the text width, so a long translated name is not centred.
void CMealEvent_ReportModel::drawHeadings(cairo_t* cr, const Page& p) const {
  const double x0 = p.mode == kOutputPdf ? 160 : 120;
  const double headingX[kMealWindowCount] = {x0 + kPlotWidth / 2.5 + (p.mode == kOutputPrint ? 10 : 0),
                                             x0 + kColumnStep + kPlotWidth / 2.3,
                                             x0 + 2 * kColumnStep + kPlotWidth / 2.5};
  const double bandShift[kMealWindowCount] = {18, 13, 18};
  for (int k = 0; k < kMealWindowCount; ++k) {
    const std::string name = (k == 2 ? " " : "") + text(kTextWindowNames[k]);
    SelectArial(cr, true);
    cairo_set_font_size(cr, 14);
    if (p.bw)
      cairo_set_source_rgb(cr, 0, 0, 0);
    else
      cairo_set_source_rgb(cr, kTitleRed, kTitleGreen, kTitleBlue);
    ShowTextAt(cr, headingX[k], kPlotHeight - 25, BoundedText(name, kHeadingTextBytes));
    SelectArial(cr, false);
    cairo_set_font_size(cr, 12);
    cairo_set_source_rgb(cr, 0, 0, 0);
    ShowTextAt(cr, headingX[k] + bandShift[k], kPlotHeight - 10, kWindowBands[k]);
  }
}

// Paints from back to front: after-meal panel, axes, before-meal panel, meal and hour lines,
// single readings, then the averages on top. The caller has already checked that the window
// exists. An exception ends this graph only, and the table below it is still drawn.
void CMealEvent_ReportModel::drawGraph(cairo_t* cr, const Page& p, int k, double x0) const {
  try {
    const CMealWindowData& d = *windows_[static_cast<size_t>(k)];
    const double m = p.valueMax;
    // The target bands behind the panels: after the meal, then before it.
    auto panel = [&](double x, double width, double low, double high) {
      BAR_SEGMENT segments[3];
      const REPORT_RGB lightGrey {0.92, 0.92, 0.92}, bandBlue {0.525, 0.745, 0.898},
          bandBlue2 {0.0039, 0.525, 0.796}, bwGrey {0.906, 0.906, 0.906}, bwBand {0.4235, 0.4235, 0.4235};
      // Segment 1 is the target band and segments 0 and 2 are the areas on either side. In colour
      // each is given a pair of colours for a pattern; in black and white the pattern is off and
      // one flat grey is used.
      for (int s = 0; s < 3; ++s) {
        segments[s].usePattern = p.bw ? 0 : 1;
        segments[s].colour = p.bw ? (s == 1 ? bwBand : bwGrey) : (s == 1 ? bandBlue : REPORT_RGB {0, 0, 0});
        segments[s].colour2 = p.bw ? REPORT_RGB {0, 0, 0} : (s == 1 ? bandBlue2 : lightGrey);
      }
      CLineGraph graph;
      graph.chartKind = kGraphBarOnly;
      graph.drawBox = 1;
      graph.shadowSides = 1111;
      graph.segmentCount = 3;
      graph.boxMargin = 1.5;
      // The limit is a plain difference in the unit shown: 70 to 130 gives 1, while 4.4 to 7.2
      // differs by only 2.8 and gives 0.
      graph.targetBand = high - low >= 3 ? 1.0 : 0;
      graph.x = x;
      graph.y = kPlotTop;
      graph.width = width;
      graph.height = kPlotHeight;
      graph.scaleMin = d.rows[1][0];
      graph.scaleMax = d.rows[1][1];
      graph.timeMin = d.rows[0][0];
      graph.timeMax = d.rows[0][1];
      graph.targetLow = low;
      graph.targetHigh = high;
      graph.lineColour = {0, 0, 0};
      graph.lineWidth = 2.0;
      graph.boxStrokeColour = graph.separatorColour = graph.gridColour = kGridGrey;
      graph.glucoseUnitFlag = p.mgdl ? 1 : 0;
      graph.segments = segments;
      graph.Draw(cr);
      // The segments are local to this call, so a pattern still held in one has to be released
      // here or it would leak with each panel drawn.
      for (BAR_SEGMENT& s : segments)
        if (s.pattern) cairo_pattern_destroy(s.pattern);
    };
    panel(x0 + 60, kPlotWidth, targets_.afterLow, targets_.afterHigh);

    // The glucose axis.
    SelectArial(cr, false);
    cairo_set_line_width(cr, 1);
    SetSourceRgb(cr, kAxisGrey);
    cairo_set_font_size(cr, 10);
    const double step = p.mgdl ? 50 : 2.8;
    // Both units come to 7 steps: 350 / 50 = 7, and for mmol/L 19 / 2.8 truncates to 6, plus 1.
    // The label formula below counts down from 7 and depends on this.
    const int ticks = static_cast<int>(std::trunc(std::trunc(m) / step)) + (p.mgdl ? 0 : 1);
    double y = kPlotTop;
    for (int i = 0; i <= ticks; ++i) {
      y = kPlotTop + i * step * kPlotHeight / m;
      cairo_move_to(cr, x0 + 5, y);
      cairo_line_to(cr, x0 + 9, y);
      // Labels run from 350 at the top (i = 0) to 50 (i = 6). The last step adds its tick but
      // leaves the loop before a label, so that the stroke after the loop draws the tick and the
      // unit name takes the place of a zero, using the y left by this step.
      if (i == ticks) break;
      const int mgdl = (7 - i) * 50;
      const std::string label = p.mgdl ? std::to_string(mgdl) : format("%.1f", ConvertMgdlToMmol(mgdl));
      // The measured width is subtracted from x0 so that the labels are right-aligned and end at
      // the axis whatever their number of digits.
      const double advance = SharedMeasureContext().Advance(cr, label);
      cairo_stroke(cr);
      ShowTextAt(cr, x0 - advance, y + 4, label);
    }
    cairo_stroke(cr);
    ShowTextAt(cr, x0 - 25, y + 4, BoundedText(p.unit, kHeaderTextBytes));

    // The time axis.
    const double baseline = kPlotTop + kPlotHeight + 15;
    auto hours = [](int n) { return std::to_string(n) + " " + text(kTextHour); };
    SetSourceRgb(cr, kAxisGrey);
    ShowTextAt(cr, x0 + 8, baseline, hours(-1));
    SetSourceRgb(cr, p.bw ? kAxisGrey : kMealLabel);
    ShowTextAt(cr, x0 + 45, baseline, BoundedText(text(kTextMeal), kHeaderTextBytes));
    SetSourceRgb(cr, kAxisGrey);
    ShowTextAt(cr, x0 + 108, baseline, hours(1));
    ShowTextAt(cr, x0 + 163, baseline, hours(2));
    ShowTextAt(cr, x0 + 213, baseline, hours(3));

    panel(x0 + 10, kPlotWidth / 3 - 10, targets_.beforeLow, targets_.beforeHigh);

    // The meal line and the hour lines after it.
    cairo_set_line_width(cr, 3);
    SetSourceRgb(cr, p.bw ? kMealLineGrey : kMealLine);
    // The line is centred at about x0 + 58.7 and is 3 wide, so it covers most of the gap between
    // the before-meal panel, ending at x0 + 56.7, and the after-meal panel, starting at x0 + 60.
    // It has to follow both panels.
    cairo_move_to(cr, x0 + 3 + kPlotWidth / 3 - 1, kPlotTop);
    cairo_line_to(cr, x0 + 3 + kPlotWidth / 3 - 1, kPlotTop + kPlotHeight);
    cairo_stroke(cr);
    const double dashes[] = {3, 3};
    cairo_set_dash(cr, dashes, 2, 0);
    cairo_set_line_width(cr, 0.5);
    SetSourceRgb(cr, kGridGrey);
    for (double x : {x0 + 3 + 2 * kPlotWidth / 3, x0 + 3 + kPlotWidth}) {
      cairo_move_to(cr, x, kPlotTop);
      cairo_line_to(cr, x, kPlotTop + kPlotHeight);
    }
    cairo_stroke(cr);
    // Dashes stay set on the context, so without this reset the average curve below would be
    // dashed too.
    cairo_set_dash(cr, nullptr, 0, 0);

    // The days' readings.
    auto px = [&](double time) { return x0 + kPlotWidth * time / kTimeUnits; };
    auto py = [&](double value) { return kPlotTop + kPlotHeight - value * kPlotHeight / m; };
    // Zero stands for no reading. A value over the scale is drawn at the top edge with the
    // triangle added: on a scale of 350, 400 lands at y 140, while 175 lands at y 205.
    auto point = [&](double time, double value) {
      if (time == 0 || value == 0) return;
      const double x = px(time), yy = py(std::min(value, m));
      disc(cr, x, yy, kPointRadius, {0, 0, 0});
      if (value > m) aboveTriangle(cr, x, yy);
    };
    for (int i = 0; i < d.dayCount; ++i) {
      const auto& v = d.Day(i);
      // Offsets are in minutes, and the factors fit each reading to the drawn lines. Before the
      // meal, -60 gives 0.3 units and 0 gives 1.3, just left of the meal line. After it, 60 in the
      // first slot gives 2.75 units, or x0 + 116.9, beside the first dashed line at x0 + 116.3;
      // 120 in the second gives 4.1, or x0 + 174.3, beside the second at x0 + 173.
      point(v[kMealPreGlucose] != 0 ? (v[kMealPreOffset] + 60) / 60 + 0.3 : 0, v[kMealPreGlucose]);
      point(v[kMealOffset1] / 60 * 1.4 + 1.35, v[kMealGlucose1]);
      point(v[kMealOffset2] / 60 * 1.4 + 1.3, v[kMealGlucose2]);
      point(v[kMealOffset3] / 60 * 1.32 + 1.4, v[kMealGlucose3]);
    }

    // The average curve.
    const auto& curve = d.AverageCurve();
    // An average over the scale is drawn a little below the top edge, at y 143.7 instead of 140,
    // and gets no triangle. The limit itself is not lowered: 345 is still drawn at 345.
    const double top = p.mgdl ? 340 : ConvertMgdlToMmol(340);
    const double averages[2][2] = {{1.4, curve[1]}, {curve[2] / 60 * 1.32 + 1.4, curve[3]}};
    bool first = true;
    double lastX = 0, lastY = 0;
    for (const auto& a : averages) {
      const double value = a[1] > m ? top : a[1];
      // A missing average is skipped without touching first, lastX or lastY, so a single remaining
      // average is drawn as a lone circle with no line.
      if (a[0] == 0 || value == 0) continue;
      const double x = px(a[0]), yy = py(value);
      cairo_set_source_rgb(cr, 0, 0, 0);
      cairo_set_line_width(cr, 1.5);
      // The joining line is stroked before the second circle, whose white filling then hides the
      // end of the line.
      if (!first) {
        cairo_move_to(cr, lastX, lastY);
        cairo_line_to(cr, x, yy);
        cairo_stroke(cr);
      }
      cairo_new_path(cr);
      cairo_arc(cr, x, yy, 5, 0, kFullCircle);
      cairo_set_source_rgb(cr, 1, 1, 1);
      cairo_fill_preserve(cr);
      cairo_set_source_rgb(cr, 0, 0, 0);
      cairo_set_line_width(cr, first ? 1.5 : 0.5);
      cairo_stroke(cr);
      first = false;
      lastX = x;
      lastY = yy;
    }
  } catch (const std::exception&) {
    LogMessage("Graph component is not drawn properly", 2);
  }
}

// Three parts stacked downwards: a 60 high header, the day rows of this page and, on the last
// page, one row of means. The header is drawn cell by cell, while the rows go through
// CReportTable, so the column widths are written twice and must add up alike: 260 for the header,
// plus the 60 wide date column for the rows.
void CMealEvent_ReportModel::drawTable(cairo_t* cr, const Page& p, int k, double x0) const {
  const CMealWindowData& d = *windows_[static_cast<size_t>(k)];
  const int n = windows_[0]->dayCount;
  int firstDay = 0, days = 0;
  MealEventPageDays(n, p.pageWithin, firstDay, days);
  // Paging follows the first window, so a window with fewer days is cut to what it has, and to 0
  // when it ends before this page. This keeps d.Day within the window's own days.
  days = std::min(days, std::max(d.dayCount - firstDay, 0));
  const bool last = firstDay + days >= n;
  const bool mode2 = p.insulinMode == 2;
  const int X = static_cast<int>(p.mode == kOutputPrint ? x0 - 10 : x0 - 29);
  // On the first page the table starts at 310, below the plot and its time axis; on later pages
  // there is no graph and it moves up to 130.
  const int Y = p.pageWithin == 1 ? static_cast<int>(2 * kPlotHeight + 50) : 130;
  const int T = X - 60;
  // Limits are narrowed to float because the readings are compared as float. A reading of 10.1
  // then equals a limit of 10.1; against the double it would count as above, since 10.1 rounds up
  // when narrowed.
  const auto beforeLow = static_cast<float>(targets_.beforeLow), beforeHigh = static_cast<float>(targets_.beforeHigh);
  const auto afterLow = static_cast<float>(targets_.afterLow), afterHigh = static_cast<float>(targets_.afterHigh);

  // The header: dark grey cells with white texts fitted into them.
  try {
    struct Cell {
      double x, y, w, h;
      std::string text;
      int border;
    };
    // In mode 2 the 83.2 wide glucose column is split into two halves of 41.6, the second for
    // carbohydrate, so the columns to its right keep their places.
    const double glucoseWidth = mode2 ? 41.6 : 83.2;
    std::vector<Cell> cells {
        {0, 0, 208, 30, text(kTextBeforeMeal), kBorderAll},
        {208, 0, 52, 60, text(kTextAfterMeal) + " (" + p.unit + ")", kBorderOpenBottom},
        {0, 30, glucoseWidth, 30, p.unit, kBorderAll},
        {83.2, 30, 124.8, 15, text(kTextInsulin) + " (" + text(kTextUnits) + ")", kBorderAll},
        {83.2, 45, 52, 15, text(kTextMealInsulin), kBorderAll},
        {135.2, 45, 72.8, 15, p.calculatorOn ? text(kTextBalance) : "  ", kBorderAll},
    };
    if (mode2) cells.push_back({41.6, 30, 41.6, 30, p.servings ? text(kTextServingsShort) : "g", kBorderAll});
    SelectArial(cr, true);
    for (const Cell& c : cells) {
      const double x = X + c.x, y = Y + c.y;
      cairo_set_source_rgb(cr, kHeaderGrey, kHeaderGrey, kHeaderGrey);
      cairo_rectangle(cr, x, y, c.w, c.h);
      cairo_fill(cr);
      cairo_set_line_width(cr, 1);
      SetSourceRgb(cr, kGridGrey);
      AddBorderSegments(cr, c.border, 0, x, y, c.w, c.h);
      cairo_stroke(cr);
      cairo_set_source_rgb(cr, 1, 1, 1);
      FitTextInBox(cr, BoundedText(c.text, kHeaderTextBytes), static_cast<int>(x), static_cast<int>(y),
                   static_cast<int>(c.w), static_cast<int>(c.h - 2), 10, 7);
    }
  } catch (const std::exception&) {
    LogMessage("Meal event attributes are not written properly", 2);
  }

  // The day rows.
  std::vector<double> widths {kDateWidth, mode2 ? 41.6 : 83.2};
  if (mode2) widths.push_back(41.6);
  widths.insert(widths.end(), {52, 72.8, 52});
  const int columns = static_cast<int>(widths.size());
  const double mealLineX = static_cast<int>(T + 60 + 260 * 0.8);
  const REPORT_RGB& mealLine = p.bw ? kMealLineGrey : kMealLine;
  // Set before the table is attempted, so that the summary row still has a position directly under
  // the header if the day rows fail.
  int bottom = Y + 60;
  try {
    auto table = std::make_unique<CReportTable>();
    // A flat grid with kSourceStride entries per row: the cell at row r and column col is r *
    // kSourceStride + col, however few columns are used.
    auto records = std::make_unique<REPORT_CELL_TEXT[]>(kSourceStride * kSourceStride);
    table->rows = std::min(days, kTableCells);
    table->columns = columns;
    table->originX = T;
    table->originY = Y + 60;
    table->defaultWidth = 30;
    table->defaultHeight = kRowHeight;
    table->useCellWidths = table->useCellHeights = 1;
    table->borderColour = kGridGrey;
    table->firstColumnRight = 1;
    table->rightInset = 3;
    table->fontSize = 9;
    table->applyFontSize = 1;
    for (int r = 0; r < table->rows; ++r) {
      const int i = firstDay + r;
      const auto& v = d.Day(i);
      // Rows 0 and 1 hold the graph's ranges, and the dates follow on every second row: day 0 is
      // row 2, day 1 is row 4.
      const auto& date = d.rows[2 + 2 * static_cast<size_t>(i)];
      std::vector<std::string> cellTexts(static_cast<size_t>(columns), "  ");
      // The date is shown for the first window only, and only when month and day are in range. The
      // other windows keep the column but leave it blank and without a border, because it lies
      // over the last column of their left neighbour: tables are 320 wide and windows 270 apart.
      if (k == 0 && date[0] >= 1 && date[0] <= 12 && date[1] >= 1 && date[1] <= 31) {
        DATE_RECORD day;
        day.month = static_cast<int>(date[0]);
        day.day = static_cast<int>(date[1]);
        day.year = static_cast<int>(date[2]);
        cellTexts[0] = MakeDateRecord(day).FormatDate(3, false);
      } else {
        cellTexts[0].clear();
      }
      int c = 1;
      const double pre = v[kMealPreGlucose];
      if (pre > 0) cellTexts[1] = format(p.mgdl ? "%.0f" : "%.1f", pre);
      if (pre != 0)
        table->cellFilled[r][c] =
            ShadeCellByRange(static_cast<float>(pre), beforeLow, beforeHigh, p.bw, table->cellFillColour[r][c]);
      ++c;
      if (mode2) {
        const double carbs = v[kMealCarbohydrate];
        // Servings keep one decimal, while grams are cut rather than rounded, so 45.9 shows as 45.
        if (carbs > 0) cellTexts[c] = p.servings ? format("%.1f", carbs) : std::to_string(static_cast<int>(carbs));
        ++c;
      }
      if (v[kMealInsulin] > 0) cellTexts[c] = format("%0.1f", v[kMealInsulin]);
      ++c;
      if (v[kMealBalance] > 0) cellTexts[c] = format("%0.1f", v[kMealBalance]);
      else if (v[kMealBalance] < 0) cellTexts[c] = format("%.1f", v[kMealBalance]);
      ++c;
      float afterSum = 0;
      int afterCount = 0;
      // The mean covers just the readings present: 150, none and 181 give 331 / 2 = 165.5, shown
      // as 166.
      for (int g : {kMealGlucose1, kMealGlucose2, kMealGlucose3})
        if (v[g] > 0) {
          afterSum += static_cast<float>(v[g]);
          ++afterCount;
        }
      if (afterCount > 0) {
        const float mean = afterSum / static_cast<float>(afterCount);
        cellTexts[c] = p.mgdl ? format("%0.0f", roundWhole(mean)) : format("%0.1f", roundTenths(mean));
        // Shading uses the unrounded mean, so the colour can differ from what the printed number
        // suggests: 180, 180 and 181 average 180.33, print as 180 and are filled as above a limit
        // of 180.
        table->cellFilled[r][c] = ShadeCellByRange(mean, afterLow, afterHigh, p.bw, table->cellFillColour[r][c]);
      }
      for (int col = 0; col < columns; ++col) {
        table->cellWidth[r][col] = widths[static_cast<size_t>(col)];
        table->cellHeight[r][col] = kRowHeight;
        table->cellBorder[r][col] = col == 0 ? (k == 0 ? kBorderBottom : kBorderNone) : kBorderAll;
        records[static_cast<size_t>(r * kSourceStride + col)].Assign(cellTexts[static_cast<size_t>(col)]);
      }
    }
    table->SetCellTextRefs(records.get());
    SelectArial(cr, false);
    cairo_set_source_rgb(cr, 0, 0, 0);
    table->Draw(cr);
    // Draw moves originY to the end of the rows, and the meal line and the summary row both start
    // from there. Reading it before Draw would give the top of the rows instead.
    bottom = table->originY;
    // The meal line between the before-meal and after-meal columns, through
    // the day rows and the header.
    SetSourceRgb(cr, mealLine);
    cairo_set_line_width(cr, 3);
    cairo_move_to(cr, mealLineX, bottom);
    // The 4 extra rows are the header, 60 / 15. With 10 day rows the line rises 14 * 15 = 210 and
    // ends at Y.
    cairo_line_to(cr, mealLineX, bottom - kRowHeight * (table->rows + 4));
    cairo_stroke(cr);
    cairo_set_dash(cr, nullptr, 0, 0);
  } catch (const std::exception&) {
    LogMessage("Not able to retrieve meal event attributes", 2);
  }

  // The summary row, on the last page.
  if (!last || days < 1) return;
  const auto& u = d.Summary();
  auto table = std::make_unique<CReportTable>();
  auto records = std::make_unique<REPORT_CELL_TEXT[]>(kSourceStride * kSourceStride);
  table->rows = 1;
  table->columns = 8;
  table->originX = T;
  table->originY = bottom;
  table->defaultHeight = kRowHeight;
  table->useCellWidths = table->useCellHeights = 1;
  table->borderColour = kGridGrey;
  table->centreText = 1;
  table->fontSize = 9;
  table->applyFontSize = 1;
  auto glucose = [&p](double v) { return p.mgdl ? format("%0.0f", v) : format("%0.1f", roundTenths(v)); };
  std::vector<std::string> cellTexts(8);
  cellTexts[0] = k == 0 ? text(kTextTotal) : "";
  int c = 1;
  // An empty mean stays white, as an empty day cell does: its grey would
  // mark a mean below the target that there is not.
  cellTexts[c] = u[kMealMeanPreGlucose] != 0 ? glucose(u[kMealMeanPreGlucose]) : "";
  table->cellFilled[0][c] = u[kMealMeanPreGlucose] != 0 &&
                            ShadeCellByRange(static_cast<float>(u[kMealMeanPreGlucose]), beforeLow, beforeHigh, p.bw,
                                             table->cellFillColour[0][c]);
  ++c;
  if (mode2) {
    const double carbs = u[kMealMeanCarbohydrate];
    cellTexts[c] = carbs == 0 ? "" : p.servings ? format("%0.1f", roundTenths(carbs)) : format("%0.0f", carbs);
    ++c;
  }
  // Zero is left blank but a negative balance is printed, rounded away from zero: -1.25 becomes
  // -1.3.
  for (int s : {kMealMeanInsulin, kMealMeanBalance}) {
    cellTexts[c] = u[s] != 0 ? format("%0.1f", roundTenths(u[s])) : "";
    ++c;
  }
  cellTexts[c] = u[kMealMeanAfterGlucose] != 0 ? glucose(u[kMealMeanAfterGlucose]) : "";
  table->cellFilled[0][c] = u[kMealMeanAfterGlucose] != 0 &&
                            ShadeCellByRange(static_cast<float>(u[kMealMeanAfterGlucose]), afterLow, afterHigh, p.bw,
                                             table->cellFillColour[0][c]);
  // The row is declared with 8 columns while the day rows have 5 or 6; the surplus ones get width
  // 0 and empty text, so the visible cells line up with the rows above.
  for (int col = 0; col < 8; ++col) {
    table->cellWidth[0][col] = col < columns ? widths[static_cast<size_t>(col)] : 0;
    table->cellHeight[0][col] = kRowHeight;
    table->cellBorder[0][col] = col == 0 ? kBorderRight : kBorderAll;
    records[static_cast<size_t>(col)].Assign(cellTexts[static_cast<size_t>(col)]);
  }
  table->SetCellTextRefs(records.get());
  SelectArial(cr, true);
  cairo_set_source_rgb(cr, 0, 0, 0);
  table->Draw(cr);
  SetSourceRgb(cr, mealLine);
  cairo_set_line_width(cr, 3);
  // Carries the meal line down through the summary row, which the line drawn with the day rows
  // stopped short of.
  cairo_move_to(cr, mealLineX, table->originY);
  cairo_line_to(cr, mealLineX, table->originY - kRowHeight);
  cairo_stroke(cr);
  // Puts back black and the regular face, as the next window or the legend draws on the same
  // context.
  cairo_set_source_rgb(cr, 0, 0, 0);
  SelectArial(cr, false);
}

void CMealEvent_ReportModel::drawLegend(cairo_t* cr, const Page& p, double x, double y) const {
  try {
    const bool english = IsLayoutLanguage("EN_US") || IsLayoutLanguage("EN_GB");
    cairo_set_source_rgb(cr, 0, 0, 0);
    SelectArial(cr, true);
    cairo_set_font_size(cr, p.mode == kOutputPdf ? 10 : 11);
    ShowTextAt(cr, english ? x : x - 10, y, BoundedText(text(kTextReading), kLegendTextBytes));
    SelectArial(cr, false);
    cairo_set_font_size(cr, 10);
    auto square = [&](double sx, double baseline, const REPORT_RGB& colour) {
      SetSourceRgb(cr, colour);
      cairo_rectangle(cr, sx, baseline - 11, 12, 12);
      cairo_fill(cr);
    };
    auto label = [&](double lx, double baseline, const std::string& s) {
      SetSourceRgb(cr, kLegendText);
      ShowTextAt(cr, lx, baseline, BoundedText(s, kLegendTextBytes));
    };
    // The trailing space separates the range from the unit appended by the caller. In mg/dL the
    // limits are cut to integers to suit "%d": 70 and 130 give "70 - 130 ".
    auto range = [&p](double low, double high) {
      if (!p.mgdl) return FormatChecked("%0.1f - %0.1f ", {low, high}).value_or("");
      return FormatChecked("%d - %d ", {static_cast<int>(low), static_cast<int>(high)}).value_or("");
    };
    const REPORT_RGB& target = p.bw ? kTargetSquareGrey : kTargetSquare;
    square(x + 80, y, target);
    label(x + 100, y, text(kTextBeforeMeal) + ": " + range(targets_.beforeLow, targets_.beforeHigh) + p.unit);
    square(x + 330, y, p.bw ? kAboveFillGrey : kAboveFill);
    label(x + 350, y, text(kTextAboveTarget));
    const double y2 = y + 20, y3 = y + 40;
    square(x + 80, y2, target);
    label(x + 100, y2, text(kTextAfterMeal) + ": " + range(targets_.afterLow, targets_.afterHigh) + p.unit);
    square(x + 330, y2, p.bw ? kBelowFillGrey : kBelowFill);
    label(x + 350, y2, text(kTextBelowTarget));

    disc(cr, x + 86, y3 - 4, 5.5, {0, 0, 0});
    // The smaller white disc over the black one leaves a ring 1 unit wide, matching the outlined
    // circles of the average curve.
    disc(cr, x + 86, y3 - 4, 4.5, {1, 1, 1});
    label(x + 100, y3, text(kTextAverage));
    disc(cr, x + 335, y3 - 4, 3.5, {0, 0, 0});
    label(x + 350, y3, text(kTextGlucose));
    const double cx = x + 585, cy = y3 - 5;
    disc(cr, cx, cy, 4.5, kMarkerGrey);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_move_to(cr, cx, cy - 3.5);
    cairo_line_to(cr, cx - kTriangleHalfWidth, cy + 2);
    cairo_line_to(cr, cx + kTriangleHalfWidth, cy + 2);
    cairo_line_to(cr, cx, cy - 3.25);
    // cairo_fill closes an open outline by itself, so the path needs no cairo_close_path.
    cairo_fill(cr);
    // The marker's caption names the unit the meter shows.
    label(x + 600, y3, text(p.mgdl ? kTextAboveRangeMgdl : kTextAboveRangeMmol));
  } catch (const std::exception&) {
    LogMessage("Meal event legend is not drawn", 2);
  }
}
