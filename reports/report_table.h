#pragma once
// The grid renderer behind every tabular block of the report pages. A user
// fills the per-cell arrays through the setters and the fields, places the
// table with its origin and calls Draw, which paints fills, borders and texts
// cell by cell, row by row, and leaves originY at the bottom of the last row
// so that the caller can continue below it.
//
// A table has at most 24 rows and 24 columns. The setters read their sources
// with a row stride of 25 (the callers' arrays are 25 wide) and copy the
// first `columns` entries of each of the first `rows` rows; a setter copies
// nothing, and Draw draws nothing, while rows or columns lie outside 0..24.

#include <cairo.h>

#include <cstdint>
#include <string>

#include "reports/report_drawing.h"

inline constexpr int kTableCells = 24;   // rows and columns of a table at most
inline constexpr int kSourceStride = 25; // row stride of the setters' sources

// Border codes: which sides of a cell are stroked.
enum CellBorderCode : int {
  kBorderNone = 0,
  kBorderLeft = 1,
  kBorderTop = 2,
  kBorderRight = 3,
  kBorderBottom = 4,
  kBorderLeftTop = 5,
  kBorderTopRight = 6,
  kBorderRightBottom = 7,
  kBorderBottomLeft = 8,
  kBorderTopBottom = 9,
  kBorderLeftRight = 10,
  kBorderAll = 11,
  kBorderOpenTop = 12,     // grid header cells only: left, right and bottom
  kBorderOpenBottom = 13,  // grid header cells only: left, right and top
};

// The dashed side of a cell (cellDashedSide): 0 all sides of the border code
// solid; 1 left, 2 top, 3 right, 4 bottom: only that side, dashed, when the
// code has it; negative: no side.
enum CellSide : int { kSideLeft = 1, kSideTop = 2, kSideRight = 3, kSideBottom = 4 };

// A cell text of the narrow path: `text` points at the text to draw (often
// this record's own buffer) or is null for none.
struct REPORT_CELL_TEXT {
  const char* text = nullptr;
  char buffer[260] = {};

  // Copies the text into the buffer (cut at a character boundary to fit)
  // and points `text` at it.
  void Assign(std::string_view value);
};

class CReportTable {
 public:
  CReportTable();
  virtual ~CReportTable() = default;
  CReportTable(const CReportTable&) = delete;
  CReportTable& operator=(const CReportTable&) = delete;

  // Per-cell arrays, [row][column].
  int cellBorder[kTableCells][kTableCells] {};
  int cellDashedSide[kTableCells][kTableCells] {};
  int cellFilled[kTableCells][kTableCells] {};
  double cellWidth[kTableCells][kTableCells] {};
  double cellHeight[kTableCells][kTableCells] {};
  REPORT_RGB cellFillColour[kTableCells][kTableCells] {};
  REPORT_RGB cellTextColour[kTableCells][kTableCells] {};
  const char* cellTextRef[kTableCells][kTableCells] {};  // narrow path; borrowed, may be null
  std::string cellString[kTableCells][kTableCells];       // wide path

  int rows = 0, columns = 0;
  int originX = 0, originY = 0;  // Draw leaves originY at the bottom of the last row
  double defaultWidth = 0, defaultHeight = 0;
  int useCellWidths = 0, useCellHeights = 0;
  double lineWidth = 1.0;                  // borders, and the inset of row shading
  REPORT_RGB borderColour {0.5, 0.5, 0.5};
  int fillBackground = 0;                  // fill cells not cellFilled with backgroundColour
  REPORT_RGB backgroundColour {1, 1, 1};
  int shadeOddRows = 0;                    // shade rows 1, 3, 5, ...
  double fontSize = 11.0;
  int applyFontSize = 0;                   // Draw sets fontSize before the first cell
  int useCellStrings = 0;                  // 1: cellString (wide path); 0: cellTextRef (narrow path)
  int textAtFortyPercent = 0;
  int textHigher = 0;                      // default baseline at h / 1.3 instead of h / 1.5
  int rightAlign = 0;
  int firstColumnRight = 0;                // narrow path: column 0 right-aligned, the others centred
  int centreText = 0;
  int resetAtFirstColumn = 0;              // column 0 clears rightAlign (wide) or decimalAlign (narrow)
  int rightInset = 0;                      // right-align gap; decimal mode: field width in characters
  int decimalAlign = 0;                    // narrow path: numbers in a character grid
  int charWidth = 0;
  int pointWidth = 0;
  int unitCaptionMode = 0;                 // wide path: texts through DrawCellText's markup
  int indentedLabelMode = 0;               // wide path: indented statistics labels in normal weight
  int labelRowsNormal = 0;                 // narrow path: column-0 labels of the label rows in normal weight
  bool smallNarrowText = false;            // narrow path: plain texts at size 10

  // The reading table's words that steer the label rules (the user copies
  // them from its report source).
  int insulinMode = 0;
  int carbUnitFlag = 0;

  // cellBorder from the source. Returns the source position after the last
  // row copied (the source itself when nothing is copied).
  const int* SetCellFlags(const int* source);
  // cellFilled and cellFillColour from two sources laid out alike.
  void SetCellFillColors(const int* filled, const REPORT_RGB* colours);
  void SetCellNumbers(const double* heights);  // cellHeight
  void SetCellTextColors(const REPORT_RGB* colours);
  // Copies the strings into cellString; selects the wide path.
  void SetCellStrings(const std::string* source);
  // Points each cell's cellTextRef at its record's text; selects the narrow
  // path. The records must live until the table is drawn.
  void SetCellTextRefs(const REPORT_CELL_TEXT* records);

  // Returns 1, or 0 after a failure (cells already drawn stay, originY keeps
  // its old value).
  int Draw(cairo_t* cr);
  // Strokes the sides of the border code (or the one dashed side) of the
  // cell at (x, y) of size w x h. Returns 1.
  int DrawCellBorder(cairo_t* cr, int code, int w, int h, int dashedSide, double x, double y) const;
  // Draws one wide-path text with the markup rules from the current point.
  void DrawCellText(cairo_t* cr, const std::string& text) const;
  // The decimal placement of one text: pad = fieldWidth - length; at
  // (x + pad * charAdvance - length, y) when pad > 0, else at (fallbackX, y).
  static void DrawFieldText(cairo_t* cr, const std::string& text, double x, int charAdvance, int fieldWidth,
                            double fallbackX, double y);

 protected:
  bool SizeIsValid() const;
  const MeasureContext& measure() const { return measure_; }

 private:
  void drawWideText(cairo_t* cr, int row, int column, double xi, double w, double yb);
  void drawNarrowText(cairo_t* cr, int row, int column, double x, double xi, double w, double yb);

  MeasureContext measure_;
};

// Adds the segments of the border code's sides for the cell (x, y, w, h);
// with a side above 0 only that side, when the code has it.
void AddBorderSegments(cairo_t* cr, int code, int side, double x, double y, double w, double h);
