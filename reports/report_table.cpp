/*
 * Draws a report table with cairo, cell by cell: fill, border, then text. Rows and columns must be
 * set before the SetCell methods, which copy that many cells from arrays laid out with
 * kSourceStride cells per row and copy nothing when the size is out of range. The last text setter
 * chooses the path in Draw: SetCellStrings leads to drawWideText, SetCellTextRefs to
 * drawNarrowText. Both start from the current point Draw places and partly rely on the font weight
 * and size left in the context by earlier cells. Draw finally moves originY below the table.
 */
#include "reports/report_table.h"

#include <cmath>
#include <cstring>
#include <stdexcept>

#include "shell/app_config.h"
#include "shell/app_log.h"
#include "reports/report_model.h"

namespace {

constexpr double kShade = 0.929;
constexpr REPORT_RGB kUnitGrey {0.2901960784313726, 0.30196078431372547, 0.2901960784313726};  // (74, 77, 74)

// Language texts the table's label rules compare cell texts with.
constexpr int kTextUnitLabel = 1047;
constexpr int kTextUnitLabel2 = 1570;
constexpr int kTextCarbCaptionUnits = 1616;
constexpr int kTextCarbCaptionGrams = 1735;
constexpr int kTextNoValue = 1519;
// Matched in drawWideText with two blanks in front of the language text.
constexpr int kIndentedLabelIds[] = {1167, 1058, 1613, 1385, 1617};

// Sides of the border codes 0..13, as bits: left 1, top 2, right 4, bottom 8.
constexpr int kLeft = 1, kTop = 2, kRight = 4, kBottom = 8;
// The index is the border code, so the order is fixed: code 5 is left and top, code 9 top and
// bottom, code 11 all four sides.
constexpr int kCodeSides[] = {0,
                              kLeft,
                              kTop,
                              kRight,
                              kBottom,
                              kLeft | kTop,
                              kTop | kRight,
                              kRight | kBottom,
                              kBottom | kLeft,
                              kTop | kBottom,
                              kLeft | kRight,
                              kLeft | kTop | kRight | kBottom,
                              kLeft | kRight | kBottom,
                              kLeft | kRight | kTop};
constexpr int kSideBits[] = {0, kLeft, kTop, kRight, kBottom};  // by CellSide

bool contains(const std::string& s, const char* part) { return s.find(part) != std::string::npos; }

std::string text(int id) { return GetLocalizedString(id); }

// The text's label before the blank that precedes its first "(".
std::string labelBeforeParenthesis(const std::string& s, size_t open) {
  // In "Carbs (g)" the parenthesis is at 6, so the first five characters remain. At position 0 the
  // label is empty rather than the count wrapping below zero.
  if (open == std::string::npos) return s;
  return s.substr(0, open > 0 ? open - 1 : 0);
}

// Does no bounds check of its own, so callers test SizeIsValid first. Cell (2, 1) comes from
// source[2 * kSourceStride + 1]; cells beyond rows and columns keep their former values.
template <typename T, typename Source>
void copyCells(T (&cells)[kTableCells][kTableCells], const Source* source, int rows, int columns) {
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < columns; ++c) cells[r][c] = source[r * kSourceStride + c];
}

}  // namespace

void REPORT_CELL_TEXT::Assign(std::string_view value) {
  // The bound leaves one byte for the terminating zero.
  const std::string bounded = BoundedText(value, sizeof buffer - 1);
  std::memcpy(buffer, bounded.data(), bounded.size());
  buffer[bounded.size()] = '\0';
  text = buffer;
}

// Adds to the current path without stroking it. Side 0 takes all sides of the code, a positive
// side takes that one if the code has it: code 5 (left and top) with the top side gives the top
// line alone, with the right side nothing.
void AddBorderSegments(cairo_t* cr, int code, int side, double x, double y, double w, double h) {
  if (code < 0 || code >= static_cast<int>(std::size(kCodeSides)) || side < 0) return;
  int sides = kCodeSides[code];
  if (side > 0) sides &= side < static_cast<int>(std::size(kSideBits)) ? kSideBits[side] : 0;
  if (sides & kTop) {
    cairo_move_to(cr, x, y);
    cairo_line_to(cr, x + w, y);
  }
  if (sides & kRight) {
    cairo_move_to(cr, x + w, y);
    cairo_line_to(cr, x + w, y + h);
  }
  if (sides & kBottom) {
    cairo_move_to(cr, x + w, y + h);
    cairo_line_to(cr, x, y + h);
  }
  if (sides & kLeft) {
    cairo_move_to(cr, x, y + h);
    cairo_line_to(cr, x, y);
  }
}

CReportTable::CReportTable() = default;

bool CReportTable::SizeIsValid() const {
  return rows >= 0 && rows <= kTableCells && columns >= 0 && columns <= kTableCells;
}

// Returns the position after the rows read, so that several tables can be filled from one array in
// turn: three rows advance it by 3 * kSourceStride, whatever the column count. An empty or invalid
// size leaves it where it was.
const int* CReportTable::SetCellFlags(const int* source) {
  if (!SizeIsValid() || rows <= 0) return source;
  copyCells(cellBorder, source, rows, columns);
  return source + rows * kSourceStride;
}

void CReportTable::SetCellFillColors(const int* filled, const REPORT_RGB* colours) {
  if (!SizeIsValid()) return;
  copyCells(cellFilled, filled, rows, columns);
  copyCells(cellFillColour, colours, rows, columns);
}

// Draw reads these heights only while useCellHeights is set, which is not done here.
void CReportTable::SetCellNumbers(const double* heights) {
  if (SizeIsValid()) copyCells(cellHeight, heights, rows, columns);
}

void CReportTable::SetCellTextColors(const REPORT_RGB* colours) {
  if (SizeIsValid()) copyCells(cellTextColour, colours, rows, columns);
}

void CReportTable::SetCellStrings(const std::string* source) {
  if (!SizeIsValid()) return;
  copyCells(cellString, source, rows, columns);
  useCellStrings = 1;
}

// Stores pointers into the records' buffers, not copies. The records must outlive the drawing, and
// a later Assign to one shows in the next Draw.
void CReportTable::SetCellTextRefs(const REPORT_CELL_TEXT* records) {
  if (!SizeIsValid()) return;
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < columns; ++c) cellTextRef[r][c] = records[r * kSourceStride + c].buffer;
  useCellStrings = 0;
}

int CReportTable::DrawCellBorder(cairo_t* cr, int code, int w, int h, int dashedSide, double x, double y) const {
  cairo_set_line_width(cr, lineWidth);
  SetSourceRgb(cr, borderColour);
  // Clears a dash pattern left on the context by an earlier cell.
  cairo_set_dash(cr, nullptr, 0, 0);
  if (dashedSide > 0) {
    const double dashes[] = {2, 2};
    cairo_set_dash(cr, dashes, 2, 0);
  }
  if (code <= kBorderAll) AddBorderSegments(cr, code, dashedSide, x, y, w, h);  // 12 and 13 are grid codes
  cairo_stroke(cr);
  return 1;
}

// The text's length is counted in bytes. For "5.4" in a field of 5 with an advance of 6, pad is 2
// and the text starts at x + 12 - 3 = x + 9. A text that fills the field or exceeds it starts at
// fallbackX, which is a position and not an offset.
void CReportTable::DrawFieldText(cairo_t* cr, const std::string& text, double x, int charAdvance, int fieldWidth,
                                 double fallbackX, double y) {
  const int n = static_cast<int>(text.size());
  const int pad = fieldWidth - n;
  ShowTextAt(cr, pad > 0 ? x + pad * charAdvance - n : fallbackX, y, text);
}

// The first matching case wins: a literal unit, the SeperateUnits marker, the MakeBold marker, a
// language unit label, then plain text. Each piece begins where the previous one ended, because
// showing text advances cairo's current point.
void CReportTable::DrawCellText(cairo_t* cr, const std::string& s) const {
  auto showBounded = [cr](const std::string& t) { ShowText(cr, BoundedText(t, kCellTextBytes)); };
  // The unit part: normal weight, one size smaller, grey-green.
  auto showUnit = [&](const std::string& unit, double size) {
    SelectArial(cr, false);
    cairo_set_font_size(cr, size);
    SetSourceRgb(cr, kUnitGrey);
    showBounded(unit);
    // The size is put back, but the normal weight and the grey stay on the context; Draw sets the
    // colour again before the next cell's text.
    cairo_set_font_size(cr, fontSize);
  };

  for (const char* unit : {"(mg/dL)", "(mmol/L)"}) {
    const size_t at = s.find(unit);
    if (at == std::string::npos) continue;
    if (contains(s, "MakeBold")) SelectArial(cr, true);
    // What follows the unit is not drawn, which keeps a MakeBold marker placed after it off the
    // page.
    showBounded(s.substr(0, at));
    showUnit(unit, fontSize - 1);
    return;
  }
  if (contains(s, "SeperateUnits")) {
    const size_t open = s.find('(');
    std::string unit;
    if (open != std::string::npos) {
      const size_t close = s.find(')', open);
      // "Carbs (g)SeperateUnits" yields the unit " (g)" and the label "Carbs"; the marker after
      // the closing parenthesis is dropped.
      unit = " " + s.substr(open, close == std::string::npos ? std::string::npos : close - open + 1);
    }
    SelectArial(cr, true);
    showBounded(open == std::string::npos ? s.substr(0, s.find("SeperateUnits")) : labelBeforeParenthesis(s, open));
    showUnit(unit, fontSize - 1);
    return;
  }
  if (const size_t marker = s.find("MakeBold"); marker != std::string::npos) {
    SelectArial(cr, true);
    showBounded(s.substr(0, marker));
    SelectArial(cr, false);
    return;
  }
  const std::string unitLabel = text(kTextUnitLabel), unitLabel2 = text(kTextUnitLabel2);
  // An empty language text is excluded because a search for it would succeed in every cell.
  const bool hasUnitLabel =
      (!unitLabel.empty() && contains(s, unitLabel.c_str())) || (!unitLabel2.empty() && contains(s, unitLabel2.c_str()));
  if (hasUnitLabel && s != text(kTextCarbCaptionUnits)) {
    const size_t open = s.find('(');
    SelectArial(cr, true);
    if (IsLayoutLanguage("ES_ES") || IsLayoutLanguage("ES_US") || IsLayoutLanguage("DE_DE"))
      cairo_set_font_size(cr, fontSize - 2);
    showBounded(labelBeforeParenthesis(s, open));
    const bool english = IsLayoutLanguage("EN_US") || IsLayoutLanguage("EN_GB");
    // Called even when the unit is empty, since showUnit also restores the font size that may have
    // been reduced above.
    showUnit(open == std::string::npos ? std::string() : " " + s.substr(open), english ? fontSize : fontSize - 2);
    return;
  }
  cairo_set_font_size(cr, fontSize);
  if ((IsLayoutLanguage("ES_ES") || IsLayoutLanguage("ES_US")) && s == text(kTextCarbCaptionUnits))
    cairo_set_font_size(cr, fontSize - 1);
  showBounded(s);
  cairo_set_font_size(cr, fontSize);
}

// Returns 1 when the table was drawn. An exception is logged and gives 0, with originY unchanged,
// though cells already painted stay on the page.
int CReportTable::Draw(cairo_t* cr) {
  try {
    if (!SizeIsValid()) throw std::out_of_range("table size");
    double y = originY;
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_set_line_width(cr, lineWidth);
    if (applyFontSize) cairo_set_font_size(cr, fontSize);
    for (int r = 0; r < rows; ++r) {
      double x = originX, h = 0;
      for (int c = 0; c < columns; ++c) {
        const double w = useCellWidths ? cellWidth[r][c] : defaultWidth;
        h = useCellHeights ? cellHeight[r][c] : defaultHeight;
        // Shades the second, fourth and further even-numbered rows, inset by half a line so the
        // borders stay clear: a 50 x 20 cell with line width 1 gets a 49 x 19 rectangle.
        if (shadeOddRows && r % 2 == 1) {
          cairo_rectangle(cr, x + lineWidth / 2, y + lineWidth / 2, w - lineWidth, h - lineWidth);
          cairo_set_source_rgb(cr, kShade, kShade, kShade);
          cairo_fill(cr);
        }
        // Painted after the shading and before the border and text, so it covers the first and
        // leaves the others visible. A cell's own colour takes precedence over the table
        // background.
        if (cellFilled[r][c] || fillBackground) {
          cairo_rectangle(cr, x, y, w, h);
          SetSourceRgb(cr, cellFilled[r][c] ? cellFillColour[r][c] : backgroundColour);
          cairo_fill(cr);
        }
        // A column of width 0 would otherwise still show its vertical borders as a line.
        if (w != 0)
          DrawCellBorder(cr, cellBorder[r][c], static_cast<int>(w), static_cast<int>(h), cellDashedSide[r][c], x, y);
        const double xi = static_cast<int>(x);
        SetSourceRgb(cr, cellTextColour[r][c]);
        // Sets the start point for texts drawn without alignment. With x 100 and w 50 the forty
        // percent start is 120, or 95 in Dutch. For h 30 the baseline lies 20 below the cell's
        // top, or about 23 when textHigher is set.
        if (textAtFortyPercent)
          cairo_move_to(cr, x + 0.4 * w - (IsLayoutLanguage("NL_NL") ? 25 : 0), y + h / 1.5);
        else
          cairo_move_to(cr, x, y + h / (textHigher ? 1.3 : 1.5));
        const double yb = y + h / 1.5;
        if (useCellStrings == 1)
          drawWideText(cr, r, c, xi, w, yb);
        else
          drawNarrowText(cr, r, c, x, xi, w, yb);
        cairo_set_source_rgb(cr, 0, 0, 0);
        x += w;
      }
      // h still holds the height of the row's last column, and that alone sets the step: heights
      // 20, 20 and 24 move the next row down by 24.
      y += h;
    }
    // The fraction is dropped, so 145.5 becomes 145. Another Draw without a new originY continues
    // below this table.
    originY = static_cast<int>(y);
    return 1;
  } catch (const std::exception&) {
    LogMessage("Coordinates are not set properly", 2);
    return 0;
  }
}

// The current point is the cell's default start point on entry.
void CReportTable::drawWideText(cairo_t* cr, int row, int column, double xi, double w, double yb) {
  const std::string s = BoundedText(cellString[row][column], kCellTextBytes);
  // Changes the member itself, so right alignment is also off for the columns that follow.
  if (resetAtFirstColumn && column == 0) rightAlign = 0;
  if (rightAlign || centreText) {
    const double tw = measure_.Advance(cr, s);
    // With w 100, a text 40 wide and rightInset 5, right alignment gives 55 and centring 30. Right
    // alignment wins if both are set; a text as wide as the cell or wider starts at its left edge.
    const double offset = rightAlign ? (w - tw) - rightInset : (w - tw) / 2;
    ShowTextAt(cr, tw < w ? xi + offset : xi, yb, s);
  } else if (unitCaptionMode) {
    std::string caption;
    if (insulinMode == 2 && carbUnitFlag == 0) caption = text(kTextCarbCaptionGrams);
    if (insulinMode == 2 && carbUnitFlag == 1) caption = text(kTextCarbCaptionUnits);
    if ((s == caption && IsLayoutLanguage("EN_GB")) || IsLayoutLanguage("ES_ES") || IsLayoutLanguage("ES_US")) {
      cairo_set_font_size(cr, fontSize - 1);
      DrawCellText(cr, s);
      cairo_set_font_size(cr, fontSize);
    } else {
      DrawCellText(cr, s);
    }
  } else if (indentedLabelMode) {
    bool indented = false;
    // The whole cell must equal two blanks plus the text in the current language; a partial match
    // does not count.
    for (int id : kIndentedLabelIds) indented = indented || s == "  " + text(id);
    if (indented) {
      if (row == 5 && column == 0 && PdfPageFlag != 0 && (IsLayoutLanguage("FR_FR") || IsLayoutLanguage("FR_CA")))
        cairo_set_font_size(cr, 10);
      SelectArial(cr, false);
      ShowText(cr, s);
      cairo_set_font_size(cr, fontSize);
      // Bold is selected again for the cells after an indented label, since the other branch draws
      // in whatever weight it finds.
      SelectArial(cr, true);
    } else {
      cairo_set_font_size(cr, fontSize);
      ShowText(cr, s);
    }
  } else {
    ShowText(cr, s);
  }
}

// The current point is the cell's default start point on entry. A cell
// without a text draws nothing.
void CReportTable::drawNarrowText(cairo_t* cr, int row, int column, double x, double xi, double w, double yb) {
  if (resetAtFirstColumn && column == 0) decimalAlign = 0;
  const char* ref = cellTextRef[row][column];
  if (!ref) return;
  const std::string p = ref;
  const bool columnZeroRight = firstColumnRight && column == 0;
  if (rightAlign || columnZeroRight) {
    const double tw = measure_.Advance(cr, p);
    if (p != text(kTextNoValue)) ShowTextAt(cr, tw > 0 && tw < w ? xi + (w - tw) - rightInset : xi, yb, p);
  }
  if (decimalAlign) {
    // A text with a point is moved right by the difference between a character's and the point's
    // width, which keeps it in line with texts without one. In this mode rightInset is the field
    // width in characters: "5.4" with charWidth 6, pointWidth 3 and rightInset 5 starts at xi + 3
    // + 12 - 3 = xi + 12.
    const double x0 = xi + (pointWidth > 0 && contains(p, ".") ? charWidth - pointWidth : 0);
    if (row == 0 && column == 0 && (IsLayoutLanguage("DE_DE") || IsLayoutLanguage("NL_NL"))) {
      DrawFieldText(cr, p, x0, charWidth, rightInset, x0 - 10, yb);
    } else {
      const int n = static_cast<int>(p.size());
      const int pad = rightInset - n;
      ShowTextAt(cr, pad > 0 ? x0 + pad * charWidth - n : x0, yb, p);
    }
  } else if (centreText || (firstColumnRight && column > 0)) {
    double x0 = xi;
    // Outside English the no-value text is centred from a point further left: for x 100 that is 87
    // in German and 95 in other languages.
    if (!IsLayoutLanguage("EN_US") && !IsLayoutLanguage("EN_GB") && p == text(kTextNoValue))
      x0 = static_cast<int>(IsLayoutLanguage("DE_DE") ? x - 13 : x - 5);
    const double tw = measure_.Advance(cr, p);
    ShowTextAt(cr, tw < w ? x0 + (w - tw) / 2 : x0, yb, p);
  } else if (rightAlign || columnZeroRight) {
    // drawn above
  } else if (labelRowsNormal) {
    // The four label rows are 3 to 6 with insulinMode 2 and 2 to 5 otherwise. They are drawn in
    // normal weight, after which bold is selected for the cells that follow.
    const int firstLabelRow = insulinMode == 2 ? 3 : 2;
    if (column == 0 && row >= firstLabelRow && row < firstLabelRow + 4) {
      SelectArial(cr, false);
      ShowText(cr, p);
      SelectArial(cr, true);
    } else {
      if (smallNarrowText && !IsLayoutLanguage("FR_FR")) cairo_set_font_size(cr, 10);
      ShowText(cr, p);
    }
  } else {
    ShowText(cr, p);
  }
}
