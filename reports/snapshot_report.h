#pragma once
// The snapshot report: one page that shows the report period at a glance
// (summary panel), the last 90 days (graph panel), the period's insulin
// (pie chart, not for a meter of mode 3 or 4) and the observation lines
// (text panel). Everything is computed while the page is drawn.

#include <cairo.h>

#include <string>

#include "shell/dates.h"
#include "platform/ui/core/types.h"
#include "reports/report_output_state.h"
#include "reports/report_model.h"
#include "reports/snapshot_common.h"

// The rectangle every panel of the page lays itself out in.
inline constexpr ui::Rect kSnapshotPageRect {0, 0, 1050, 850};

// The page's margin block (who the report is for, the meter, the page
// number and date), drawn by the report framework on PDF and print pages:
// the model, the page's surface, the output mode, x, y and the block's
// height. None: no margin block.
using SnapshotMarginBlock = void (*)(CModel& model, cairo_surface_t* surface, int mode, int x, int y, int height);
extern SnapshotMarginBlock SnapshotMarginBlockDrawer;

class CSnapshot_ReportModel : public CModel {
 public:
  CSnapshot_ReportModel() = default;

  // Stores month, day and year of both dates and computes their day numbers
  // again.
  void SetDates(DATE_RECORD start, DATE_RECORD end);

  // Draws the page on the surface in the output mode (any mode but PDF and
  // print is drawn as on screen); PDF and print pages are ended with
  // cairo_show_page.
  void DrawPage(cairo_surface_t* surface, int mode);

  int32_t colourFlag = 1;  // 1 colour, 0 black and white
  DATE_RECORD startDate, endDate;
  const CReportSettings* reportSettings = nullptr;
  std::string rangeText;  // the date-range line, UTF-8
  // The meter data of the page: the frozen copy of the screen host's record
  // (never null while a page is drawn), today's date, and the attached
  // meter's kind; set before each drawing.
  SNAPSHOT_DATA data;
};
