#pragma once
// The summary and graph panels of the snapshot page. Each builds its
// statistics from the meter data every time it draws, and draws relative to
// the running position (x, y) the page hands from panel to panel.

#include <cairo.h>

#include "shell/dates.h"
#include "platform/ui/core/types.h"
#include "reports/bar_graph.h"
#include "reports/report_drawing.h"
#include "reports/snapshot_common.h"

// The period at a glance: the heading band with the unit, the target bar,
// the chart of the standard deviation against half of the mean, nine rows
// of figures and the legend line.
class CSnapshotSummaryPanel {
 public:
  CSnapshotSummaryPanel();

  // Leaves x at its whole-number part and y at that of y + 0.32 H. Returns 1.
  int Draw(double& x, double& y, cairo_t* cr, int bw, const CReportSettings* settings);

  DATE_RECORD startDate, endDate;
  float hypoThreshold = 0;
  CAPTION_TEXTS captions;
  BAR_CHART_SETTINGS targetBar, halfMeanBar, deviationBar;
  CReportBanner banner;
  ui::Rect panelRect;
  int outputMode = 1;
  const SNAPSHOT_DATA* data = nullptr;  // set by the page

 private:
  bool drawDeviationChart(cairo_t* cr, double x, double y, int bw, const std::array<double, 20>& r0);
  void drawRows(cairo_t* cr, double x, double& y, int bw, const std::array<double, 20>& r0, bool noDeviationData,
                const std::string& unit);
  void drawLegend(cairo_t* cr, double x, double y, const SNAPSHOT_TARGETS& targets, const std::string& unit);
};

// The last 90 days up to today: the mean of each 15-day window as a line
// graph over the target band, and the last 30 days against the last 90 in a
// table.
class CSnapshotGraphPanel {
 public:
  // Leaves x at its whole-number part and y at that of y + 0.23 H and
  // returns 1; after a failure returns 0 with x and y as they were.
  int Draw(cairo_t* cr, double& x, double& y, int bw, const CReportSettings* settings);

  const CReportSettings* reportSettings = nullptr;
  CAPTION_TEXTS captions;
  CLineGraph graph;
  CReportBanner banner;
  ui::Rect panelRect;
  int outputMode = 1;
  const SNAPSHOT_DATA* data = nullptr;  // set by the page
};
