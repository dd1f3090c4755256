#pragma once
// The text panel of the snapshot page's right-hand column: a heading and the
// observation lines about the report period, each under a thin grey rule,
// the rest of the column filled with rules. With any other report kind the
// panel is a notes area: the heading and blank ruled rows.

#include <cairo.h>

#include <string>
#include <vector>

#include "shell/dates.h"
#include "reports/snapshot_common.h"

class CPeriodStatistics;
class CTransformerData;
class CDailyStatisticsData;

struct TEXT_PANEL_REQUEST {
  int kind = 0;           // 6110 computes and draws observation lines
  int left = 0, top = 0;  // the panel's start as integers
  int width = 0, height = 0;
  double* x = nullptr;  // the caller's running position: x is kept,
  double* y = nullptr;  // y ends below the last rule
  int monochrome = 0;   // nonzero: the heading in black
  int pdfOutput = 0;
  DATE_RECORD startDate, endDate;
  int firstLine = 0;
  std::vector<std::string> lines;  // filled with the observation lines (kind 6110)
};

// The longest piece of a panel line; longer lines are drawn in pieces.
inline constexpr size_t kPanelLineChars = 38;
inline constexpr size_t kMaxPanelLines = 6;

// Computes the figures of the observation lines (for kind 6110) and draws
// the panel at the request's running position. `data` is the snapshot's meter
// data; the notes area needs none.
void DrawReportTextPanel(TEXT_PANEL_REQUEST& request, cairo_t* cr, const CReportSettings* settings,
                         const SNAPSHOT_DATA* data);

// Clears the lines and appends the observation lines in their order.
void BuildObservationLines(std::vector<std::string>& lines, const CPeriodStatistics& period,
                           CTransformerData& transformer, bool insulin, float previousReadingsPerDay,
                           const CDailyStatisticsData& daily, const ReportReadingTable& table, bool legacyMeter);

void AppendMealTargetLines(const CPeriodStatistics& period, std::vector<std::string>& lines);
void AppendCorrectionShareLine(const CPeriodStatistics& period, std::vector<std::string>& lines);
void AppendDoseAdjustmentLine(const CPeriodStatistics& period, std::vector<std::string>& lines);

// The comparison period: as many days as the report period, ending the day
// before its start (whole calendar days).
void ComparisonPeriod(const DATE_RECORD& start, const DATE_RECORD& end, DATE_RECORD& previousStart,
                      DATE_RECORD& previousEnd);

// The pieces a panel line is drawn in: a line of up to 38 characters (bytes)
// whole; a longer one cut before the last blank of each 38-character window,
// the next piece starting with that blank; a window without a blank past its
// first character is cut after 38 characters.
std::vector<std::string> SplitPanelLine(const std::string& line);

// One rule of the panel under the baseline y: 225 long for the snapshot,
// 245 for the meter-settings report, 295 for other kinds.
void DrawTextPanelRule(cairo_t* cr, const TEXT_PANEL_REQUEST& request, double x, double y);
