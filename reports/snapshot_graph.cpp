/*
 * Draws the 90-day trend box: a line of six 15-day glucose means over the target band and, beside
 * it, a table that sets the last 30 days against the last 90. Draw works out its targets and
 * statistics afresh on each call, fills the box, writes the captions and the point legend, runs
 * the line graph and then writes the table through the banner. A failure in the captions or the
 * graph is logged and ends the drawing before x and y are moved. The owner must set panelRect and
 * data first, with a source that is not null.
 */
#include <cmath>
#include <exception>
#include <stdexcept>

#include "shell/app_config.h"
#include "shell/app_log.h"
#include "reports/period_statistics.h"
#include "reports/snapshot_panels.h"

namespace {

// Numbers of language texts for GetLocalizedString. Those from kTextMean to kTextBelowHypo have
// the same values in the summary panel, so both tables label a figure alike; change them together.
constexpr int kTextTrend = 1121;
constexpr int kTextNinetyDays = 1149;
constexpr int kTextDays = 1073;
constexpr int kTextReading = 1035;
constexpr int kTextMean = 1019;
constexpr int kTextHighest = 1120;
constexpr int kTextLowest = 1163;
constexpr int kTextDeviation = 1834;
constexpr int kTextReadings = 1310;
constexpr int kTextPerDay = 1026;
constexpr int kTextDaysWithout = 1074;
constexpr int kTextBelowHypo = 1123;
// 44 / 7 is 6.2857, slightly more than two pi (6.2832), so an arc of this length closes without a
// gap.
constexpr double kFullCircle = 44.0 / 7;
// Middles of the six 15-day windows on a 90-day axis: the first covers 0 to 15 and sits at 7.5,
// the last covers 75 to 90 and sits at 82.5.
constexpr double kWindowMiddles[6] = {7.5, 22.5, 37.5, 52.5, 67.5, 82.5};

// The 30-day or 90-day figure e of a comparison row ("-" where it is missing).
std::string figureText(const std::array<double, 20>& row, int e, bool mgdl) {
  const double v = row[e];
  switch (e) {
    case 0:
    case 1:
    case 2: return GlucoseFigureText(v, mgdl, e == 0);
    // A deviation of 0 is a real result once there are readings, so the count in row[4] decides: a
    // count of 1 with v = 0 gives "0.0", a count of 0 gives "-".
    case 3: return row[4] == 0 ? "-" : FormatNumber("%.1f", Round1(v));
    case 4: return v == 0 ? "-" : std::to_string(static_cast<int>(v));
    case 5: return v == 0 ? "-" : FormatNumber("%.1f", Round1(v));
    // No dash here: 0 days without a reading is an answer in itself.
    case 6: return std::to_string(static_cast<int>(v));
    default: return row[4] == 0 ? "-" : std::to_string(static_cast<int>(v));
  }
}

}  // namespace

int CSnapshotGraphPanel::Draw(cairo_t* cr, double& x, double& y, int bw, const CReportSettings* settings) {
  const double W = panelRect.Width(), H = panelRect.Height();
  // Truncated to whole units: 0.025 x 850 = 21.25 gives 21, so the nine table lines take 189
  // units.
  const int rowStep = static_cast<int>(0.025 * H);
  const ReportSource& source = *data->source;
  const SNAPSHOT_TARGETS targets = GetSnapshotTargets(settings, source.record());
  reportSettings = settings;
  // The report period is left out as two empty date records, so choosing another period does not
  // change this panel. Rows 1 to 5 are used below: glucose scale, time axis, window means, 30-day
  // figures and 90-day figures.
  const CPeriodStatistics stats(source, targets.low, targets.high, targets.hypo, 0, 0, 0, 0, DATE_RECORD {},
                                DATE_RECORD {}, data->today);
  const auto& rows = stats.rows;
  banner.panelRect = panelRect;

  FillFlatRect(cr, x, y + 0.034 * H, 0.68 * W, 0.24 * H, 0.898, 0.898, 0.898);
  try {
    SelectArial(cr, true);
    cairo_set_font_size(cr, 16);
    if (bw)
      cairo_set_source_rgb(cr, 0, 0, 0);
    else
      cairo_set_source_rgb(cr, 0.141, 0.353, 0.541);
    const std::string heading =
        GetLocalizedString(kTextTrend) + (bw ? "(" : " (") + GetLocalizedString(kTextNinetyDays) + ")";
    ShowTextAt(cr, x + 0.02 * W, y + 0.06 * H, BoundedText(heading, kTitleTextBytes));
    SelectArial(cr, false);

    cairo_set_font_size(cr, 10);
    cairo_set_source_rgb(cr, 0, 0, 0);
    const std::string days = GetLocalizedString(kTextDays);
    ShowTextAt(cr, x + 0.07 * W, y + 0.09 * H, BoundedText("90 " + days, kTitleTextBytes));
    ShowTextAt(cr, x + 0.165 * W, y + 0.09 * H, BoundedText("60 " + days, kTitleTextBytes));
    ShowTextAt(cr, x + 0.26 * W, y + 0.09 * H, BoundedText("30 " + days, kTitleTextBytes));

    // Showing text leaves a current point behind; without a new sub-path the arc would be joined
    // to it by a line.
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + 0.03 * W, y + 0.255 * H, 5.5, 0, kFullCircle);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 1, 1, 1);
    // A white disc of 4.5 on the black one of 5.5 leaves a ring, matching the white-centred points
    // of the graph.
    cairo_arc(cr, x + 0.03 * W, y + 0.255 * H, 4.5, 0, kFullCircle);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    ShowTextAt(cr, x + 0.04 * W, y + 0.26 * H, BoundedText(GetLocalizedString(kTextReading), kTitleTextBytes));
  } catch (const std::exception&) {
    LogMessage("Average values are not properly set", 2);
    return 0;
  }

  BAR_SEGMENT segments[3];
  try {
    double lineValues[15] = {};
    double lineTimes[15] = {};
    for (int i = 0; i < 6; ++i) {
      lineTimes[i] = kWindowMiddles[i];
      // The order is turned round because the axis captions run from 90 days on the left to 30 on
      // the right: the point at 7.5 takes rows[3][5], the one at 82.5 takes rows[3][0]. A mean
      // that is not above 0 is passed as 0.
      lineValues[i] = rows[3][5 - i] > 0 ? rows[3][5 - i] : 0;
    }
    const REPORT_RGB colours[3][2] = {{{0.467, 0.678, 0.0196}, {0.686, 1.0, 0.412}},
                                      {{0.525, 0.745, 0.898}, {0.0039, 0.525, 0.796}},
                                      {{0, 0, 0}, {0.5, 0.5, 0.5}}};
    const REPORT_RGB greys[3] = {{0.733, 0.741, 0.749}, {0.4, 0.4, 0.4}, {0.733, 0.733, 0.733}};
    for (int i = 0; i < 3; ++i) {
      segments[i].usePattern = bw ? 0 : 1;
      segments[i].colour = bw ? greys[i] : colours[i][0];
      segments[i].colour2 = colours[i][1];
    }
    graph.x = x + 0.04 * W;
    graph.y = y + 0.1 * H;
    graph.width = 0.291 * W;
    graph.height = 0.12 * H;
    graph.drawBox = 0;
    graph.boxMargin = graph.segmentGap = bw ? 0 : 1;
    graph.segmentCount = 3;
    // The graph member gets pointers to arrays of this call (segments, lineTimes, lineValues), so
    // they are set again for each drawing and must not be followed after it.
    graph.segments = segments;
    graph.chartKind = kGraphValueAxis;
    graph.linePointCount = 6;
    graph.lineTimes = lineTimes;
    graph.lineValues = lineValues;
    graph.scaleMin = rows[1][0];
    graph.scaleMax = rows[1][1];
    graph.timeMin = rows[2][0];
    graph.timeMax = rows[2][1];
    graph.targetLow = targets.low;
    graph.targetHigh = targets.high;
    graph.lineColour = {0, 0, 0};
    graph.lineWidth = 2;
    graph.pointInnerColour = {1, 1, 1};
    graph.pointRadius = 4.5;
    graph.glucoseUnitFlag = source.table().glucoseUnitFlag;
    graph.Draw(cr);
    // The segments' patterns are released here after a normal drawing and in the handler after a
    // failed one, so neither path leaks them.
    for (BAR_SEGMENT& s : segments) cairo_pattern_destroy(s.pattern);
  } catch (const std::exception&) {
    for (BAR_SEGMENT& s : segments) cairo_pattern_destroy(s.pattern);
    LogMessage("Line graph values are not properly set", 2);
    return 0;
  }

  const bool mgdl = source.table().glucoseUnitFlag == 1;
  const int headings[9] = {0,           kTextMean,        kTextHighest,  kTextLowest, kTextDeviation, kTextReadings,
                           kTextPerDay, kTextDaysWithout, kTextBelowHypo};
  double rowY = y;
  for (int i = 0; i < 9; ++i) {
    const int xi = static_cast<int>(x), yi = static_cast<int>(rowY);
    if (i == 0)
      captions = {"", "30 " + GetLocalizedString(kTextDays) + " ", " 90 " + GetLocalizedString(kTextDays)};
    else
      captions = {GetLocalizedString(headings[i]), figureText(rows[4], i - 1, mgdl), figureText(rows[5], i - 1, mgdl)};
    banner.secondRightEdge = static_cast<int>(xi + 0.55 * W);
    banner.thirdRightEdge = static_cast<int>(xi + 0.65 * W);
    banner.secondAlignRight = 4;
    banner.boldSecond = banner.boldThird = i != 0;
    banner.largeText = i == 0;
    // The third argument is 1 for the heading and the last line; the summary panel keeps the same
    // flag in its noRule table.
    banner.DrawPanelCaptions(cr, captions, i == 0 || i == 8 ? 1 : 0, 0, xi + 0.365 * W, yi + 0.05 * H, i == 0 ? 8 : 9,
                             0.12 * W, 0.2 * W);
    rowY += rowStep;
  }
  banner.largeText = false;

  x = std::trunc(x);
  // Counted from y and not from rowY, so the table's length does not move the next panel: y = 355
  // gives trunc(355 + 195.5) = 550.
  y = std::trunc(y + 0.23 * H);
  return 1;
}
