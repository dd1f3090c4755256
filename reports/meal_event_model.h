#pragma once
// The meal-event report: three meal windows (breakfast 5am-11am, lunch
// 11am-5pm, dinner 5pm-11pm) side by side on every page, each with its
// heading, on the first page its graph of the readings around the meal,
// and its table of days (14 on the first page, 24 on each later one) with
// the summary row on the last page; then the legend and, on PDF and print
// pages, the margin block, the title and the banner.
//
//   auto model = std::make_shared<CMealEvent_ReportModel>();
//   model->SetTargets(targets);                          // display unit
//   const int pages = model->SetDateRange(source, start, end);
//   model->SetTitles(title, rangeText);
//   ... model->DrawPage(surface, {mode, colour, page});   // under the page lock

#include <cairo.h>

#include <array>
#include <memory>
#include <string>

#include "reports/meal_window_data.h"
#include "reports/report_drawing.h"
#include "reports/report_model.h"

// The meal targets and the hypo threshold, in the display unit.
struct MEAL_TARGETS {
  double beforeLow = 0, beforeHigh = 0, afterLow = 0, afterHigh = 0;
  float threshold = 0;
};

// What one page is drawn with.
struct MEAL_EVENT_PAGE {
  ReportOutputMode mode = kOutputScreen;
  int colour = 1;      // 0: black and white
  int pageWithin = 1;  // 1-based page within the report
};

// The shading of a glucose cell: below the low target grey, above the high
// target green (grey shades in black and white); within, none. The values
// are compared as 32-bit floats.
bool ShadeCellByRange(float value, float low, float high, bool blackAndWhite, REPORT_RGB& fill);

class CMealEvent_ReportModel : public CModel {
 public:
  void SetTargets(const MEAL_TARGETS& targets) { targets_ = targets; }
  const MEAL_TARGETS& targets() const { return targets_; }
  // Gathers the three windows of start .. end; returns the report's pages.
  int SetDateRange(std::shared_ptr<const ReportSource> source, DATE_RECORD start, DATE_RECORD end);
  void SetTitles(const std::string& title, const std::string& subtitle);
  const CMealWindowData* window(int k) const { return windows_[static_cast<size_t>(k)].get(); }
  int PageCount() const;

  // Draws one page. Returns 0.
  int DrawPage(cairo_surface_t* surface, const MEAL_EVENT_PAGE& page);

 private:
  struct Page;
  void drawHeadings(cairo_t* cr, const Page& p) const;
  void drawGraph(cairo_t* cr, const Page& p, int k, double x0) const;
  void drawTable(cairo_t* cr, const Page& p, int k, double x0) const;
  void drawLegend(cairo_t* cr, const Page& p, double x, double y) const;

  MEAL_TARGETS targets_;
  std::string title_, subtitle_;
  std::shared_ptr<const ReportSource> source_;
  std::array<std::unique_ptr<CMealWindowData>, kMealWindowCount> windows_;
};
