#pragma once
// The pie chart panel of the snapshot page: how the period's insulin divides
// into the correction, the remaining and the manual-1 share, each wedge with
// a leader line and a label, and beside the pie the insulin and
// carbohydrate figures per day.
//
// Angles are cairo's (0 along +x, growing clockwise on the page); the pie
// takes 22/7 for pi, so a full circle is 44/7.

#include <cairo.h>

#include <array>
#include <string>

#include "shell/dates.h"
#include "platform/ui/core/types.h"
#include "reports/report_drawing.h"
#include "reports/snapshot_common.h"

struct PIE_COLOUR_STOP {
  double offset = 0, red = 0, green = 0, blue = 0, alpha = 0;
};

struct PIE_SLICE {
  int twoStops = 0;    // nonzero: the gradient has stop2 too
  std::string label;   // UTF-8; empty: no label
  double percent = 0;  // share of the full circle
  PIE_COLOUR_STOP stop1, stop2;
};

struct PIE_CHART_SETTINGS {
  double centreX = 200, centreY = 120, radius = 80;
  double outlineRed = 1, outlineGreen = 1, outlineBlue = 1;
  int sliceCount = 0;
  const PIE_SLICE* slices = nullptr;
};

// Draws the slices: style 1 black and white (each wedge gets a light rim),
// 2 colour. Drawing stops at a slice whose sweep is below 0 or above a full
// circle.
void DrawPieSlices(cairo_t* cr, const PIE_CHART_SETTINGS& pie, int style);

// The leader line and the label of the wedge from start to end.
void DrawPieSliceLabel(const PIE_CHART_SETTINGS& pie, cairo_t* cr, const std::string& label, double start, double end);

// The label angle of a wedge and the side its label goes to.
enum PieLabelSide { kPieUpperRight, kPieLowerRight, kPieLowerLeft, kPieUpperLeft };
double PieLabelAngle(double start, double end);
PieLabelSide PieLabelSideOf(double angle);

// A slice label: the caption, a blank, the share as a whole number, "%" and
// a blank.
std::string PieSliceLabel(const std::string& caption, double share);

class CPieChartPanel {
 public:
  // Draws the panel at (x, y) and moves y down by the figure rows. Returns 1.
  int Draw(double& x, double& y, cairo_t* cr, int bw, const CReportSettings* settings);

  DATE_RECORD startDate, endDate;
  PIE_CHART_SETTINGS pie;
  std::array<PIE_SLICE, 20> sliceStore;
  CReportBanner banner;
  ui::Rect panelRect;
  int outputMode = 1;
  const SNAPSHOT_DATA* data = nullptr;  // set by the page

 private:
  void drawFigureRows(cairo_t* cr, double x, double& y, int bw, const std::array<double, 20>& row6);
};
