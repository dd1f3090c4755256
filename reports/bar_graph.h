#pragma once
// Two chart primitives of the report pages: a vertical bar split into
// coloured segments by percentages (with an optional framed, shadowed box
// and percentage labels beside it), and the range-bar graph built on it,
// whose three segments are the ranges above, inside and below the glucose
// target band, with a value axis, a grid, markers and a line of points.

#include <cairo.h>

#include <cstdint>
#include <string>

#include "reports/report_drawing.h"

// One segment of a stacked bar; owned by the user.
struct BAR_SEGMENT {
  int usePattern = 0;   // nonzero: fill with `pattern`, else with `colour`
  int showLabel = 0;    // 1: draw the percentage label and caption
  std::string percentText;  // the percentage without its sign
  std::string captionText;  // caption under the percentage
  double percent = 0;       // share of the bar, 0 to 100
  REPORT_RGB colour;        // fill; first gradient colour of the range-bar graph
  REPORT_RGB colour2;       // second gradient colour of the range-bar graph
  // The user's. The range-bar graph stores the gradients it makes here, and
  // the user destroys them after the draw.
  cairo_pattern_t* pattern = nullptr;
};

struct BAR_CHART_SETTINGS {
  int drawShadow = 0;     // with drawBox: the box's soft shadow
  int noSeparators = 0;   // 0: a separator line between segments
  int drawBox = 0;        // a framed box around the bar
  int shadowSides = 0;    // 1000 left + 100 top + 10 right + 1 bottom
  int segmentCount = 0;
  double boxMargin = 0;   // the box reaches this far beyond the bar on every side
  double segmentGap = 0;  // vertical gap between segments
  REPORT_RGB boxStrokeColour, boxFillColour, separatorColour;
  double x = 0, y = 0, width = 0, height = 0;  // the bar's rectangle
  // The first of segmentCount consecutive segments, top first. Drawing walks
  // it forward: after DrawStackedBar it points past the last segment, so
  // users set it before every draw.
  BAR_SEGMENT* segments = nullptr;
};

// Process-wide: set while the modal-day summary draws its bar, whose
// separators are thinner and one unit lower.
extern uint8_t ModalDayGraphDrawing;

// Both flags 1, no segments, the rectangle (400, 20, 30, 70), the three
// colours white.
void InitBarChartSettings(BAR_CHART_SETTINGS& settings);

// Draws the bar. Returns 1, also after a failure.
int DrawStackedBar(cairo_t* cr, BAR_CHART_SETTINGS& settings);

// Shadow bands of width s outside the rectangle on the sides of the code,
// with a grey disc rounding each corner where two drawn bands meet. Returns 0.
int DrawBoxShadow(cairo_t* cr, int sides, double x, double y, double w, double h, double s);

// floor(v), or ceil(v) when the fraction is above 0.5 (0.5 itself goes down).
double RoundHalfDown(double v);

// Chart kinds of the range-bar graph.
enum LineGraphKind : int {
  kGraphValueAxis = 3001,  // value axis at the left, bar divided in thirds
  kGraphTimeGrid = 3002,   // time grid, value axis and markers
  kGraphBarOnly = 3003,    // the bar and the line of points only
};

class CLineGraph : public BAR_CHART_SETTINGS {
 public:
  CLineGraph();

  const double* markerTimes = nullptr;
  const double* markerValues = nullptr;
  int markerCount = 0;
  REPORT_RGB markerColour {0.2, 0.2, 0.2};
  REPORT_RGB gridColour {0.6, 0.6, 0.6};   // grid lines of kind 3002
  REPORT_RGB thirdsColour {1, 1, 1};       // division lines of kind 3001
  double markerRadius = 4.0;
  const double* lineTimes = nullptr;
  const double* lineValues = nullptr;
  int chartKind = 0;
  int linePointCount = 0;
  double scaleMin = 0, scaleMax = 0;  // value range of the bar
  double timeMin = 0, timeMax = 0;    // time range of the horizontal axis
  double targetLow = 0, targetHigh = 0;
  REPORT_RGB lineColour;
  double lineWidth = 0;
  REPORT_RGB pointInnerColour;
  double pointRadius = 4.5;   // the inner dot is 1 smaller
  double gridLineWidth = 1.0;
  int axisStyle = 1;          // 2: compact axis
  // The reading table's unit flag: nonzero mg/dL, 0 mmol/L (the user copies
  // it from its report source).
  int glucoseUnitFlag = 1;
  // Kind 3002 only: means at slot centres (times), drawn as rings joined by
  // a line over the markers; means of 0 or less are left out.
  const double* slotCentres = nullptr;
  const double* slotMeans = nullptr;
  int slotCount = 0;
  REPORT_RGB meanColour {0, 0, 0};
  double meanRadius = 6, meanRingWidth = 3, meanLineWidth = 1;
  // 0: the targets lie too close for a band; the ranges above and below
  // then meet at the low target.
  double targetBand = 2.0;

  // Draws the graph. `segments` must point at the three segments (above,
  // inside, below the band). Returns 3 (nothing drawn) when segmentCount is
  // below 3, else 0; a scale whose maximum is not above its minimum is
  // logged as a failure and nothing is drawn.
  int Draw(cairo_t* cr);

 private:
  void makeGradients(double y1, double h1);
  void drawValueAxis(cairo_t* cr, double y1, double h1) const;
  void drawTimeGrid(cairo_t* cr) const;
  void drawPointLine(cairo_t* cr) const;
  void drawMeans(cairo_t* cr) const;
  std::string valueText(double value) const;
  double timeX(double time) const;
  double valueY(double value) const;  // held at the scale's top
};
