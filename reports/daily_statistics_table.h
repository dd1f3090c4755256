#pragma once
// The lower part of a daily-statistics page: the time-axis ruler under the
// day graph, the statistics table of the day's readings in blocks of up to
// ten readings with the day's summary and totals in its last block, and for
// a legacy meter the timed reading lists that stand in for the table.

#include <cairo.h>

#include <map>
#include <memory>
#include <string>

#include "reports/reading_table.h"
#include "reports/report_table.h"

// Hour, colon, two-digit minute, a blank and the morning or afternoon text
// (an hour of 0 shows as 12, afternoon hours above 12 lose 12).
std::string FormatMinuteOfDay(double minutes);

// The value brought to one decimal through 32-bit floats, halves away from
// zero, as "%0.1f".
std::string FormatTenths(double value);

// The text shortened with "..." until its advance in the context's current
// font is below 0.9 x width (or it is "..." and still does not fit).
std::string FitTextToWidth(cairo_t* cr, std::string text, double width);

// A list of minute-of-day and value pairs with a title line and an optional
// average row.
class CTimedReadingList {
 public:
  std::multimap<double, double> entries;  // equal minutes keep their insertion order
  std::string title, subtitle;            // UTF-8
  bool showAverage = false;

  // Draws the title line, the first eleven entries and, when set and there
  // are entries, the average of all of them. decimals 1: one decimal.
  void Draw(cairo_t* cr, int decimals, int left, int top, int right) const;
};

class CDailyStatisticsTable : public CReportTable {
 public:
  int day = 0, month = 0, year = 0;
  double* x = nullptr;  // left edge of the content area
  double* y = nullptr;  // the page's running position; the ruler advances it
  double width = 0, height = 0;
  int more = 0;         // set to 1 when another block of the day follows on the page
  uint8_t pdfOrPrint = 0;
  double bottom = 0;    // one below the block's closing rule
  int colour = 1;
  int block = 1;        // from 1
  int legacy = 0;
  // The frozen meter data and whether a legacy meter's ketone list is shown.
  std::shared_ptr<const ReportSource> source;
  bool serialNotExcluded = true;

  // Draws one block: the ruler when due, then the table (or the legacy
  // lists); sets `more` and `bottom`.
  void DrawStatisticsBlock(cairo_t* cr);
  // The hour labels, ticks and (current meters) the day-band row at
  // (x0, y0); advances *y by 60 (legacy meter: 20).
  void DrawTimeAxis(cairo_t* cr, int x0, int y0, double c);
};
