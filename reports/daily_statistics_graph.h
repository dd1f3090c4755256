#pragma once
// The day graph of a daily-statistics page: the glucose chart of one day
// over the three target bands, the event chart under it with its captioned
// rows, and the markers of the event chart (carbohydrate boxes, insulin
// boxes, note flags and the ketone diamonds of a legacy meter), staggered in
// slots so that markers of close times do not cover each other.

#include <cairo.h>

#include <memory>

#include "reports/bar_graph.h"
#include "reports/daily_statistics_data.h"
#include "reports/report_model.h"

// What the page hands the day graph; DrawDayGraph advances y.
struct DAY_GRAPH_PARAMS {
  int day = 0, month = 0, year = 0;  // four-digit year
  double x = 0, y = 0, width = 0, height = 0;
  uint8_t pdf = 0, print = 0;
  PAGE_EDGES page;                   // the page frame (not used by the graph)
  int colour = 1;
  int legacy = 0;
  double targetHigh = 0, targetLow = 0;
  // The frozen meter data the day is collected from, and whether the
  // legacy meter's serial allows its ketone row.
  std::shared_ptr<const ReportSource> source;
  bool serialNotExcluded = true;
};

enum DayChartMode : int { kDayChartGlucose = 1, kDayChartEvents = 2 };
inline constexpr int kChartKindDayGraph = 3002;
inline constexpr int kDayGraphPoints = 150;

class CDayChart : public BAR_CHART_SETTINGS {
 public:
  CDayChart();
  virtual ~CDayChart() = default;

  REPORT_RGB chartColour {0.2, 0.2, 0.2};
  const double* lineTimes = nullptr;   // hours since midnight
  const double* lineValues = nullptr;  // display unit
  int chartKind = kChartKindDayGraph;
  int linePointCount = 0;
  double scaleMin = 0, scaleMax = 0;
  double timeMin = 0, timeMax = 0;
  double targetLow = 0, targetHigh = 0;
  REPORT_RGB lineColour;
  double lineWidth = 0;
  REPORT_RGB pointColour;
  double pointRadius = 4.5;
  int mode = kDayChartGlucose;
  int rowMode = 0;       // the reading table's insulin mode; 2 adds the carbohydrate row
  int carbUnitFlag = 0;  // 0 grams, 1 servings
  uint8_t pdf = 0, print = 0, legacy = 0;
  double floorValue = 26;  // smallest glucose drawn, mg/dL
  // The reading table's words and labels the chart draws with.
  int glucoseUnitFlag = 1;   // the reading table's: nonzero mg/dL
  int recordGlucoseUnit = 1; // the record's glucoseUnit word: 0 mmol/L
  std::string unitLabel;

  // Draws the chart; returns 1, also after a failure (logged).
  int Draw(cairo_t* cr);

  double TimeX(double hours) const { return hours * width / (timeMax - timeMin) + x; }
};

// The event chart with what its markers read.
class CDayEventChart : public CDayChart {
 public:
  const double* dose = nullptr;    // column 2, dose sum
  const double* partB = nullptr;   // column 3
  const double* manual1 = nullptr; // column 4
  const double* carbs = nullptr;   // column 1
  const double* ketoneValues = nullptr;
  int ketoneCount = 0;
  const double* adjust = nullptr;  // column 5
  const DayNoteList* notes = nullptr;
  int markerCarbUnit = -1;         // -1 when the carbohydrate row is absent
  int colourFlag = 1;
};

void carbsRender(CDayEventChart& chart, cairo_t* cr);
void insulinRender(CDayEventChart& chart, cairo_t* cr);
void notesRender(CDayEventChart& chart, cairo_t* cr);
void ketonesRender(CDayEventChart& chart, cairo_t* cr);

// Draws the day graph of params' date at params' position and adds the
// heights of both charts to params.y (392; legacy 240).
void DrawDayGraph(cairo_t* cr, DAY_GRAPH_PARAMS& params);
