#pragma once
// The daily-statistics report: for each day of the range that has data one
// page or more, with the day graph at the top of the day's first page, the
// time-axis ruler and the statistics blocks below it and a legend of the
// graph's symbols at the bottom. A meter of mode 3 or 4 gets two days a page,
// each with its graph and its timed reading lists.

#include <cairo.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "reports/daily_statistics_data.h"
#include "reports/daily_statistics_graph.h"
#include "reports/daily_statistics_table.h"
#include "reports/report_model.h"

// What a daily-statistics page takes from the PDF and print framework: the
// margin block (who, which meter, page number, date) and the print canvas's
// scale and paper. Without a margin block the page has none.
struct DailyStatisticsPageFrameworks {
  std::function<double(CModel& model, cairo_surface_t* surface, ReportOutputMode mode, double x, double y,
                       double height)>
      drawMarginBlock;
  double printScaleX = 1, printScaleY = 1;
  bool printLetterPaper = false;
};

class DailyStatisticsReportModel : public CModel {
 public:
  DailyStatisticsReportModel();

  PAGE_EDGES frame;
  PAGE_EDGES captionRect;
  DAY_GRAPH_PARAMS graphParams;
  CDailyStatisticsTable statsTable;
  std::string rangeCaption;  // legacy meters: the report range line
  int day = 0, month = 0, year = 0;
  int pdfOutput = 0, printOutput = 0;
  int colour = 1;
  double x = 0, y = 0, width = 0, height = 0;
  cairo_surface_t* pdfSurface = nullptr;
  double targetHigh = 0, targetLow = 0;
  int secondDay = 0, secondMonth = 0, secondYear = 0;
  bool hasSecondDay = false;
  int pageInDay = 1;
  // A legacy meter's ketone rows and lists are shown: generation sets it
  // from IsMeterSerialNotExcluded, as it sets legacyMeterFlag from
  // IsMeterAttachedMode34.
  bool serialNotExcluded = true;
  DailyStatisticsPageFrameworks frameworks;

  // Generation: the day list of start .. end and each day's pages, from the
  // frozen source; the legacy flag is set beforehand. The range caption of a
  // legacy meter is set here.
  void Generate(std::shared_ptr<const ReportSource> source, DATE_RECORD start, DATE_RECORD end);
  const CDailyStatisticsData* data() const { return data_.get(); }
  const std::vector<int>& pagesPerDay() const { return pagesPerDay_; }
  int PageCount() const;

  // Dispatch: fills the page members for page q (0-based within the
  // report) in the output mode; the page's frame comes from the mode. The
  // day is found in the per-day page counts, which are as long as the day
  // list; a page past them gets the empty day.
  void SelectPage(int q, int pageColour, ReportOutputMode mode, cairo_surface_t* pdf = nullptr);

  void UpdateSecondDayFlag() { hasSecondDay = secondMonth > 0 && secondYear > 0; }
  // Draws the page the members describe.
  void DrawPage(cairo_surface_t* surface);

 private:
  void drawLegend(cairo_t* cr);
  std::shared_ptr<const ReportSource> source_;
  std::unique_ptr<CDailyStatisticsData> data_;
  std::vector<int> pagesPerDay_;
};
