/*
 * Draws the glucose summary of the report period as one box. Draw computes the statistics once and
 * works from their first row: it paints the heading band, the stacked target bar and the chart of
 * half the mean beside the deviation, then the table and the legend line. The chart reports
 * whether it had no data, which decides where the table shows dashes and drops units. The table
 * moves y down so that the legend lands below it, and Draw finally sets x and y from the values it
 * was entered with. One banner serves both table and legend, so each sets its alignment and bold
 * flags before drawing.
 */
#include <cmath>
#include <exception>

#include "shell/app_config.h"
#include "shell/app_log.h"
#include "reports/period_statistics.h"
#include "reports/snapshot_panels.h"

namespace {

// Numbers of language texts for GetLocalizedString.
constexpr int kTextGlucose = 1111;
constexpr int kTextSummary = 1066;
constexpr int kTextTargetCaption = 1286;
constexpr int kTextDeviation = 1834;
constexpr int kTextAbove = 1009;
constexpr int kTextWithin = 1335;
constexpr int kTextBelow = 1034;
constexpr int kTextHalfMean = 1513;
constexpr int kTextDeviationBar = 1010;
constexpr int kTextMean = 1019;
constexpr int kTextHighest = 1120;
constexpr int kTextLowest = 1163;
constexpr int kTextReadings = 1310;
constexpr int kTextPerDay = 1026;
constexpr int kTextDaysWithout = 1074;
constexpr int kTextBelowHypo = 1123;
constexpr int kTextKetones = 2028;
constexpr int kTextLegendRange = 1283;
constexpr int kTextLegendTarget = 1284;
constexpr int kTextLegendHypo = 1124;
// Full height of the target bar and of the taller deviation bar. The mean line in
// drawDeviationChart uses half of it as the literal 62.5, so the two must change together.
constexpr double kBarHeight = 125;
constexpr REPORT_RGB kHeadingBlue {0.141, 0.353, 0.541};

// Each stop is offset, red, green, blue, alpha. The caller owns the returned pattern and must
// destroy it.
cairo_pattern_t* linear(double x0, double y0, double x1, double y1,
                        std::initializer_list<std::array<double, 5>> stops) {
  cairo_pattern_t* p = cairo_pattern_create_linear(x0, y0, x1, y1);
  for (const auto& s : stops) cairo_pattern_add_color_stop_rgba(p, s[0], s[1], s[2], s[3], s[4]);
  return p;
}

}  // namespace

// Draw sets position, size, gap and segments of the three bars on every call; whatever else their
// settings hold comes from here.
CSnapshotSummaryPanel::CSnapshotSummaryPanel() {
  InitBarChartSettings(targetBar);
  InitBarChartSettings(halfMeanBar);
  InitBarChartSettings(deviationBar);
}

int CSnapshotSummaryPanel::Draw(double& x, double& y, cairo_t* cr, int bw, const CReportSettings* settings) {
  // Kept because drawRows moves y by reference, while the end position has to depend on the entry
  // position alone.
  const double entryX = x, entryY = y;
  const double W = panelRect.Width(), H = panelRect.Height();
  const ReportSource& source = *data->source;
  const SNAPSHOT_TARGETS targets = GetSnapshotTargets(settings, source.record());
  hypoThreshold = targets.hypo;
  const CPeriodStatistics stats(source, targets.low, targets.high, hypoThreshold, 0, 0, 0, 0, startDate, endDate,
                                data->today);
  // The period's row as used here: 0 to 2 are the shares above, within and below target, 3 and 4
  // half the mean and the deviation for the chart, 5 the mean at its dashed line, and 6 to 14 the
  // table figures in row order.
  const auto& r0 = stats.rows[0];
  banner.panelRect = panelRect;
  const std::string unit = ReportUnitLabel(source.table());

  // Heading band and box.
  if (bw)
    FillFlatRect(cr, x, y, 0.68 * W, 0.0038 * H, 0.325, 0.325, 0.333, 0.9);
  else
    FillFlatRect(cr, x, y, 0.68 * W, 0.0038 * H, 0.129, 0.471, 0.761, 0.9);
  if (bw)
    FillFlatRect(cr, x, y + 0.0045 * H - 1, 0.68 * W, 0.028 * H, 0.533, 0.537, 0.545);
  else
    FillFlatRect(cr, x, y + 0.0045 * H - 1, 0.68 * W, 0.028 * H, 0.486, 0.702, 0.875);
  FillFlatRect(cr, x, y + 0.03 * H, 0.68 * W, 0.32 * H, 0.898, 0.898, 0.898);

  SelectArial(cr, false);
  cairo_set_font_size(cr, 18);
  cairo_set_source_rgb(cr, 1, 1, 1);
  ShowTextAt(cr, x + 0.01 * W, y + 0.022 * H + 1,
             BoundedText(GetLocalizedString(kTextGlucose) + " (" + unit + ")", kTitleTextBytes));
  SelectArial(cr, true);
  cairo_set_font_size(cr, 16);
  SetSourceRgb(cr, bw ? REPORT_RGB {} : kHeadingBlue);
  ShowTextAt(cr, x + 0.01 * W, y + 0.048 * H,
             BoundedText(UpperCaseText(GetLocalizedString(kTextSummary)), kTitleTextBytes));
  SelectArial(cr, false);
  cairo_set_font_size(cr, 12);
  cairo_set_source_rgb(cr, 0, 0, 0);
  ShowTextAt(cr, x + 0.02 * W, y + 0.07 * H, BoundedText(GetLocalizedString(kTextTargetCaption), kTitleTextBytes));
  ShowTextAt(cr, x + 0.18 * W, y + 0.07 * H, BoundedText(GetLocalizedString(kTextDeviation), kTitleTextBytes));

  // Target bar.
  const double barX = x + 0.02 * W;
  // False when no share is above 0; the bar is then drawn as one grey piece instead of three.
  const bool anyShare = r0[0] > 0 || r0[1] > 0 || r0[2] > 0;
  cairo_pattern_t* a =
      linear(barX, y + 0.11 * H, barX + 45, y + 0.11 * H, {{0, 0.686, 1.0, 0.412, 0.9}, {1, 0.467, 0.678, 0.0196, 1}});
  cairo_pattern_t* b = linear(barX, y + 0.11 * H - 1, barX + 45, y + 0.11 * H,
                              {{0, 0.525, 0.745, 0.898, 1}, {0.9, 0.0039, 0.525, 0.796, 1}});
  const std::initializer_list<std::array<double, 5>> cStops = {{0, 0.5, 0.5, 0.5, 0.7}, {1, 0, 0, 0, 0.65}};
  cairo_pattern_t* c = anyShare ? linear(barX, y + 0.11 * H, barX + 45, y + 0.11 * H, cStops)
                                : linear(barX, y + 0.105 * H, barX + 45, y + 0.11 * H, cStops);
  BAR_SEGMENT segments[3];
  const int labels[3] = {kTextAbove, kTextWithin, kTextBelow};
  const REPORT_RGB greys[3] = {{0.698, 0.698, 0.698}, {0.4, 0.4, 0.4}, {0, 0, 0}};
  cairo_pattern_t* patterns[3] = {a, b, c};
  for (int i = 0; i < 3; ++i) {
    segments[i].percent = r0[i];
    segments[i].percentText = FormatNumber("%.0f", r0[i]);
    segments[i].captionText = GetLocalizedString(labels[i]);
    segments[i].showLabel = 1;
    // In black and white the flat greys are used, but the patterns have been created all the same
    // and still need the release below.
    segments[i].usePattern = bw ? 0 : 1;
    segments[i].colour = greys[i];
    segments[i].pattern = patterns[i];
  }
  targetBar.width = 55;
  targetBar.height = kBarHeight;
  targetBar.drawBox = 0;
  targetBar.x = barX;
  if (anyShare) {
    targetBar.y = y + 0.11 * H;
    targetBar.segmentCount = 3;
    // With less than 2 percent within target the gap between the pieces is 2 instead of 1.
    targetBar.segmentGap = r0[1] < 2 ? 2 : 1;
  } else {
    // The single piece takes the grey pattern even in black and white, which is why usePattern is
    // set again.
    segments[0].pattern = c;
    segments[0].usePattern = 1;
    targetBar.y = y + 0.105 * H;
    targetBar.segmentCount = 1;
    targetBar.segmentGap = 1;
  }
  targetBar.segments = segments;
  DrawStackedBar(cr, targetBar);
  // Released through the patterns array and not through the segments: without shares, segments[0]
  // and segments[2] both hold c, which would then be destroyed twice.
  for (cairo_pattern_t* p : patterns) cairo_pattern_destroy(p);

  bool noFigures = true;
  // Figure 12, the days without readings, is skipped: it can be above 0 just because the period is
  // empty, and would then hide the "NO DATA" note.
  for (int k = 0; k <= 14; ++k)
    if (k != 12 && r0[k] != 0) noFigures = false;
  if (noFigures) {
    SelectArial(cr, true);
    cairo_set_font_size(cr, 10);
    cairo_set_source_rgb(cr, 0, 0, 0);
    ShowTextAt(cr, x + 0.177 * W, y + 0.048 * H, "- NO DATA");
    SelectArial(cr, false);
  }

  // The chart has to come before the table, which needs its result.
  const bool noDeviationData = drawDeviationChart(cr, x, y, bw, r0);
  // Moves y down by 21 + 9 x 21.25 = 212.25 on the 1050 x 850 page; the legend bullet and texts
  // below are placed from that new y.
  drawRows(cr, x, y, bw, r0, noDeviationData, unit);

  // Legend bullet.
  FillFlatRect(cr, x + 0.015 * W, y + 0.073 * H, 0.012 * W, 0.015 * H, bw ? 0.4 : 0.129, bw ? 0.4 : 0.471,
               bw ? 0.4 : 0.761);
  cairo_set_source_rgb(cr, 0, 0, 0);
  // A legend that fails is logged and left out; the panel still moves the position on and returns
  // 1.
  try {
    drawLegend(cr, x, y, targets, unit);
  } catch (const std::exception&) {
    LogMessage("Not able to get the readings from UI", 2);
  }

  // Example: an entry at y = 83.8 ends at trunc(83.8 + 272) = 355, however far the table reached.
  x = std::trunc(entryX);
  y = std::trunc(entryY + 0.32 * H);
  return 1;
}

// Draws half the mean and the deviation as two bars centred on one height, the larger at full
// height and the other in proportion, so their lengths can be compared directly. Returns true when
// both values are 0 or less; the bars are then drawn at full height without figures or mean line.
bool CSnapshotSummaryPanel::drawDeviationChart(cairo_t* cr, double x, double y, int bw,
                                               const std::array<double, 20>& r0) {
  const double W = panelRect.Width(), H = panelRect.Height();
  const double a = std::max(r0[3], 0.0), b = std::max(r0[4], 0.0);
  double aH = kBarHeight, bH = kBarHeight;
  const bool noData = a == 0 && b == 0;
  // With a = 40 and b = 50, aH is 125 x 40 / 50 = 100 and yA moves down by 12.5 to keep the bar
  // centred. The divisor is the larger value, so it is above 0; equal values leave both bars at
  // 125.
  if (a < b)
    aH = kBarHeight * a / b;
  else if (a > b)
    bH = kBarHeight * b / a;
  const double centre = y + 0.106 * H;
  const double yA = centre + (kBarHeight - aH) / 2, yB = centre + (kBarHeight - bH) / 2;

  SelectArial(cr, false);
  cairo_set_font_size(cr, 9);
  cairo_set_source_rgb(cr, 0, 0, 0);
  const std::string half = BoundedText(GetLocalizedString(kTextHalfMean), kTitleTextBytes);
  cairo_text_extents_t e;
  // Measured so that the caption can end at a fixed x and grow to the left, away from the caption
  // of the second bar. The font must be set before this, as the width depends on it.
  cairo_text_extents(cr, half.c_str(), &e);
  ShowTextAt(cr, x + 0.182 * W + 35 - e.x_advance, yA - 16, half);
  if (!noData)
    ShowTextAt(cr, x + 0.232 * W - 3, yB - 20, BoundedText(GetLocalizedString(kTextDeviationBar), kTitleTextBytes));

  struct Bar {
    // A reference, so the loop below writes into the panel's own halfMeanBar and deviationBar.
    BAR_CHART_SETTINGS& settings;
    double x, y, height;
    REPORT_RGB grey;
    cairo_pattern_t* pattern;
  };
  Bar bars[2] = {
      {halfMeanBar,
       x + 0.176 * W,
       yA,
       aH,
       {0.3255, 0.3294, 0.3373},
       linear(x + 0.18 * W, y + 0.11 * H, x + 0.18 * W + 80, y + 0.11 * H,
              {{1, 0, 0, 0, 0.65}, {0, 0.5, 0.5, 0.5, 0.987}})},
      {deviationBar,
       x + 0.22 * W,
       yB,
       bH,
       {0.553, 0.561, 0.565},
       linear(x + 0.2298 * W, y + 0.135 * H, x + 0.2298 * W + 40, y + 0.135 * H,
              {{1, 0.678, 0.090, 0.435, 1}, {0, 0.867, 0.392, 0.655, 1}})},
  };
  for (Bar& bar : bars) {
    BAR_SEGMENT segment;
    // One segment fills the whole bar; the value shows in the bar's height and not in the
    // percentage.
    segment.percent = 100;
    segment.showLabel = 0;
    segment.usePattern = bw ? 0 : 1;
    segment.colour = bar.grey;
    segment.pattern = bar.pattern;
    BAR_CHART_SETTINGS& s = bar.settings;
    s.x = bar.x;
    s.y = bar.y;
    s.width = 45;
    s.height = bar.height;
    s.drawBox = 0;
    s.segmentCount = 1;
    s.segmentGap = bw ? 0 : 1;
    // Points to a local of this loop pass, so the bar has to be drawn before the pass ends.
    s.segments = &segment;
    DrawStackedBar(cr, s);
    cairo_pattern_destroy(bar.pattern);
  }
  if (noData) return true;

  SelectArial(cr, true);
  cairo_set_font_size(cr, bw ? 9 : 10);
  cairo_set_source_rgb(cr, 0, 0, 0);
  // The signs read as distances from the mean: plus above the bar, minus below it, with the mean
  // itself at the dashed line.
  ShowTextAt(cr, x + 0.184 * W, yA - 4, FormatNumber("+%.1f", Round1(a)));
  ShowTextAt(cr, x + 0.184 * W, yA + aH + 12, FormatNumber("-%.1f", Round1(a)));
  ShowTextAt(cr, x + 0.224 * W, yB - 4, FormatNumber("+%.1f", Round1(b)));
  ShowTextAt(cr, x + 0.224 * W, yB + bH + 14, FormatNumber("-%.1f", Round1(b)));
  cairo_new_path(cr);
  const double dashes[] = {2, 2, 3, 2, 3, 2};
  cairo_set_dash(cr, dashes, 6, 1);
  cairo_set_line_width(cr, 1);
  // Half of the bar height below centre, which is the middle of both bars whatever their heights.
  cairo_move_to(cr, x + 0.176 * W, centre + 62.5);
  cairo_line_to(cr, x + 0.176 * W + 90, centre + 62.5);
  cairo_stroke(cr);
  // Back to solid lines, since the dash pattern would otherwise stay on cr for later strokes.
  cairo_set_dash(cr, nullptr, 0, 0);
  SelectArial(cr, true);
  cairo_set_font_size(cr, 11);
  const bool mmol = data->source->table().glucoseUnitFlag == 0;
  ShowTextAt(cr, x + 0.18 * W + 94, y + 0.11 * H + 66.5,
             mmol ? FormatNumber("%0.1f ", Round1(r0[5])) : FormatNumber("%0.0f ", r0[5]));
  SelectArial(cr, false);
  cairo_set_font_size(cr, 10);
  // Continues at the current point left by the number, so it follows a number of any width; the
  // blank at the end of the format separates the two.
  ShowText(cr, BoundedText(GetLocalizedString(kTextMean), kTitleTextBytes));
  return false;
}

// Writes nine table rows through the banner and leaves y below the last. The strings are all made
// first, so the rules for dashes stand together in one table.
void CSnapshotSummaryPanel::drawRows(cairo_t* cr, double x, double& y, int bw, const std::array<double, 20>& r0,
                                     bool noDeviationData, const std::string& unit) {
  const double W = panelRect.Width(), H = panelRect.Height();
  const bool mgdl = data->source->table().glucoseUnitFlag == 1;
  const bool noCount = r0[10] == 0;
  // Without chart data the glucose figures stand without a unit.
  const std::string glucoseUnit = noDeviationData ? "" : unit;
  const bool ketones = data->legacyMeter && data->ketoneMeter;
  // A zero counts as missing only when other figures confirm it. One reading with deviation 0 and
  // half its mean above 0 shows "0.0", while no readings show "-". Days without readings do not
  // depend on the count: 14 of them show as 14 even when there are no readings at all. Without
  // ketones the ninth row is empty but still takes its height, so the legend stays in place.
  const CAPTION_TEXTS rows[9] = {
      {GetLocalizedString(kTextMean), GlucoseFigureText(r0[6], mgdl, true), glucoseUnit},
      {GetLocalizedString(kTextHighest), GlucoseFigureText(r0[7], mgdl, false), glucoseUnit},
      {GetLocalizedString(kTextLowest), GlucoseFigureText(r0[8], mgdl, false), glucoseUnit},
      {GetLocalizedString(kTextDeviation),
       noCount || (r0[9] == 0 && noDeviationData) ? "-" : FormatNumber("%.1f", Round1(r0[9])), ""},
      {GetLocalizedString(kTextReadings), noCount ? "-" : std::to_string(static_cast<int>(r0[10])), ""},
      {GetLocalizedString(kTextPerDay), r0[11] == 0 ? "-" : FormatNumber("%0.1f", Round1(r0[11])), ""},
      {GetLocalizedString(kTextDaysWithout),
       r0[12] == 0 && noDeviationData ? "-" : std::to_string(static_cast<int>(r0[12])), ""},
      {GetLocalizedString(kTextBelowHypo),
       noCount || (r0[13] == 0 && noDeviationData) ? "-" : std::to_string(static_cast<int>(r0[13])), ""},
      ketones ? CAPTION_TEXTS {GetLocalizedString(kTextKetones), std::to_string(static_cast<int>(r0[14])), ""}
              : CAPTION_TEXTS {},
  };
  // Set for the last row before the gap and for the final two rows.
  const int noRule[9] = {0, 0, 0, 1, 0, 0, 0, 1, 1};
  banner.secondRightEdge = static_cast<int>(x + 0.6 * W);
  banner.thirdRightEdge = static_cast<int>(x + 0.65 * W);
  banner.secondAlignRight = 5;
  banner.boldSecond = true;
  banner.boldThird = false;
  for (int i = 0; i < 9; ++i) {
    // Gap between the glucose figures and the counts. It is taken from the width: 0.02 x 1050 = 21
    // units.
    if (i == 4) y += 0.02 * W;
    captions = rows[i];
    banner.DrawPanelCaptions(cr, captions, noRule[i], 0, x + 0.365 * W, y + 0.08 * H, bw ? 9 : 10, 0, 0);
    y += 0.025 * H;
  }
}

// Writes the target range, the target text and the hypo threshold side by side on one line, each
// starting where the one before it ended.
void CSnapshotSummaryPanel::drawLegend(cairo_t* cr, double x, double y, const SNAPSHOT_TARGETS& t,
                                       const std::string& unit) {
  const double H = panelRect.Height();
  const int unitFlag = data->source->table().glucoseUnitFlag;
  // The targets are already in the display unit. Targets of 70 and 180 mg/dL on an mmol/L meter
  // arrive as 3.9 and 10.0 and give " 3.9-10.0 ", whose blanks separate it from the colon and the
  // unit.
  const std::string range =
      unitFlag == 0 ? FormatNumber(" %0.1f", t.low) + FormatNumber("-%0.1f ", t.high)
                    : std::to_string(static_cast<int>(t.low)) + "-" + std::to_string(static_cast<int>(t.high)) + " ";
  const std::string hypo = unitFlag == 1 ? std::to_string(static_cast<int>(t.hypo)) : FormatNumber("%.1f", t.hypo);
  const std::string items[3] = {GetLocalizedString(kTextLegendRange) + ":" + range + unit,
                                GetLocalizedString(kTextLegendTarget),
                                GetLocalizedString(kTextLegendHypo) + ": " + hypo + " " + unit};
  // Clears the column edges and bold flags that drawRows left in the shared banner.
  banner.secondRightEdge = banner.thirdRightEdge = banner.secondAlignRight = 0;
  banner.boldSecond = banner.boldThird = false;
  banner.smallText = true;
  double itemX = std::trunc(x + 30);
  for (const std::string& item : items) {
    captions = {item, "", ""};
    banner.DrawPanelCaptions(cr, captions, 1, 0, itemX, y + 0.085 * H, 9, 0, 0);
    cairo_text_extents_t e;
    // Uses the font that is current on cr after the banner call, and the same bounded text length
    // as the other captions.
    cairo_text_extents(cr, BoundedText(item, kTitleTextBytes).c_str(), &e);
    // Example: from itemX = 98, a text 120.6 wide puts the next item at trunc(218.6) + 30 = 248.
    itemX = std::trunc(itemX + e.x_advance) + 30;
  }
  // Reset because the banner is a member and would carry the small text into the table of the next
  // Draw.
  banner.smallText = false;
}
