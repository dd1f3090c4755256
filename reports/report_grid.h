#pragma once
// A report table with a second, larger cell grid of its own: up to 25 x 25
// cells with per-cell widths, heights and border codes (12 and 13 for header
// cells that continue into the next row), filled dark-grey cells and white
// texts fitted into their cells by shrinking the font and breaking at word
// separators. DrawCells draws that grid; the CReportTable part draws as a
// table does.

#include <cairo.h>

#include "reports/report_table.h"

inline constexpr int kGridCells = 25;

// Where TextFitsBox places a text in its box.
enum class BoxPlace { kLeft, kRight, kCentre };
enum class BoxAlign { kTop, kBottom, kMiddle };

// Whether a text of these extents fits the box (advance at most w, height at
// most h) with its start point inside the box inset by 2 on every side;
// start receives the start point, placed in the inset box. Advance and
// height count in whole units (truncated).
bool TextFitsBox(int x, int y, int w, int h, BoxPlace place, BoxAlign align, const cairo_text_extents_t& extents,
                 double* startX, double* startY);

// Draws the text in the box at the largest size from largest down to
// smallest (steps of 0.5) at which it fits on one line (centred, at the
// bottom) or word by word (WrapWords). False, and nothing drawn, when it fits
// at no size, w or h is not above 0, or smallest is above largest.
bool FitTextInBox(cairo_t* cr, const std::string& text, int x, int y, int w, int h, double largest, double smallest);

// Splits the text into words at " ,.-" (separators are not drawn) and places
// them one under the other, each centred and from the top of what is left of
// the box. True when every word fits (also for a text without words); a word
// that does not fit ends it with false. Draws only when draw is set.
bool WrapWords(cairo_t* cr, const std::string& text, int x, int y, int w, int h, bool draw);

class CReportGrid : public CReportTable {
 public:
  CReportGrid() = default;

  int gridRows = 0;
  int gridColumns = 0;  // index of the last column drawn
  int gridBorder[kGridCells][kGridCells] {};
  int gridFilledOnly = 0;  // with gridHeaderMode: fill only cells whose border code is above 0
  int gridUseWidths = 0, gridUseHeights = 0;
  int gridHeaderMode = 0;  // 1: fitted white texts, borders 1 wide; 0: fixed texts, borders 0.5 wide
  double gridDefaultWidth = 0, gridDefaultHeight = 0;
  double gridCellWidth[kGridCells][kGridCells] {};
  double gridCellHeight[kGridCells][kGridCells] {};
  int gridOriginX = 0, gridOriginY = 0;
  const char* gridCellText[kGridCells][kGridCells] {};  // borrowed from the records; null: no text

  void SetCellMetrics(const double* widths);   // 625 widths, 25 to a row
  void SetCellMetrics2(const double* heights); // 625 heights
  // Takes the text reference of each of the 625 records; the texts must live
  // until the grid is drawn.
  void SetCellRecords(const REPORT_CELL_TEXT* records);

  // Draws gridRows rows of columns 0..gridColumns; afterwards the grid's and
  // the table's origins are (gridOriginX - 60, bottom of the last cell + 15).
  // Returns 1, or 0 after a failure (rows or columns beyond the grid).
  int DrawCells(cairo_t* cr);

 private:
  MeasureContext gridMeasure_;
};
