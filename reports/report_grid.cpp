/*
 * Fits texts into boxes and draws the header grid cell by cell. DrawCells walks the rows and, for
 * each cell, fills it, strokes its border and lays its text on top, an order that keeps the text
 * visible. In header mode the text goes through FitTextInBox, which tries falling font sizes and
 * asks TextFitsBox for one line, then WrapWords for a stack of words. Sizes, texts and origins
 * must be set before DrawCells, which moves the origins on when it succeeds.
 */
#include "reports/report_grid.h"

#include <stdexcept>

#include "shell/app_log.h"

namespace {

constexpr double kHeaderGrey = 0.325;
constexpr const char* kWordSeparators = " ,.-";

}  // namespace

bool TextFitsBox(int x, int y, int w, int h, BoxPlace place, BoxAlign align, const cairo_text_extents_t& extents,
                 double* startX, double* startY) {
  const int advance = static_cast<int>(extents.x_advance);
  const int height = static_cast<int>(extents.height);
  // Tested against the full box, before the inset; the start points are not written in this case.
  if (advance > w || height > h) return false;
  x += 2;
  y += 2;
  w -= 4;
  h -= 4;
  int sx = x, sy = y;
  switch (place) {
    case BoxPlace::kLeft: sx = x; break;
    case BoxPlace::kRight: sx = x + w - advance; break;
    case BoxPlace::kCentre: sx = x + (w - advance) / 2; break;
  }
  switch (align) {
    case BoxAlign::kTop: sy = y + height; break;
    case BoxAlign::kBottom: sy = y + h; break;
    case BoxAlign::kMiddle: sy = y + (h - height) / 2; break;
  }
  *startX = sx;
  *startY = sy;
  // Refuses texts that fit the full box but start outside the inset one. Centred in a width of 50,
  // an advance of 48 gives (46 - 48) / 2 = -1 and fails, while 47 truncates to 0 and passes.
  return sx >= x && sx <= x + w && sy >= y && sy <= y + h;
}

bool WrapWords(cairo_t* cr, const std::string& text, int x, int y, int w, int h, bool draw) {
  size_t at = text.find_first_not_of(kWordSeparators);
  while (at != std::string::npos) {
    const size_t end = text.find_first_of(kWordSeparators, at);
    const std::string word = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
    cairo_text_extents_t e;
    cairo_text_extents(cr, word.c_str(), &e);
    double sx = 0, sy = 0;
    // When drawing, the words before a failing one are already on the page, which is why
    // FitTextInBox makes a pass without drawing first.
    if (!TextFitsBox(x, y, w, h, BoxPlace::kCentre, BoxAlign::kTop, e, &sx, &sy)) return false;
    if (draw) ShowTextAt(cr, sx, sy, word);
    // The next word's box starts at this word's baseline. From y 100 with words 7 high, the
    // baselines are 109 and 118.
    y = static_cast<int>(sy);
    h -= static_cast<int>(e.height);
    at = end == std::string::npos ? end : text.find_first_not_of(kWordSeparators, end);
  }
  return true;
}

bool FitTextInBox(cairo_t* cr, const std::string& text, int x, int y, int w, int h, double largest, double smallest) {
  if (w <= 0 || h <= 0 || smallest > largest) return false;
  // Steps of 0.5 are exact in binary, so 10 down to 7 tries seven sizes including 7. The size that
  // ended the search stays set on the context.
  for (double size = largest; size >= smallest; size -= 0.5) {
    cairo_set_font_size(cr, size);
    cairo_text_extents_t e;
    cairo_text_extents(cr, text.c_str(), &e);
    double sx = 0, sy = 0;
    if (TextFitsBox(x, y, w, h, BoxPlace::kCentre, BoxAlign::kBottom, e, &sx, &sy)) {
      ShowTextAt(cr, sx, sy, text);
      return true;
    }
    // Tried at each size before going smaller, so words stacked at 10 win over a single line at
    // 9.5.
    if (WrapWords(cr, text, x, y, w, h, false)) {
      WrapWords(cr, text, x, y, w, h, true);
      return true;
    }
  }
  return false;
}

void CReportGrid::SetCellMetrics(const double* widths) {
  // The source is read row by row, so cell [2][3] comes from index 53. All 625 entries are read,
  // whatever gridRows and gridColumns say.
  for (int r = 0; r < kGridCells; ++r)
    for (int c = 0; c < kGridCells; ++c) gridCellWidth[r][c] = widths[r * kGridCells + c];
}

void CReportGrid::SetCellMetrics2(const double* heights) {
  for (int r = 0; r < kGridCells; ++r)
    for (int c = 0; c < kGridCells; ++c) gridCellHeight[r][c] = heights[r * kGridCells + c];
}

void CReportGrid::SetCellRecords(const REPORT_CELL_TEXT* records) {
  for (int r = 0; r < kGridCells; ++r)
    for (int c = 0; c < kGridCells; ++c) gridCellText[r][c] = records[r * kGridCells + c].text;
}

int CReportGrid::DrawCells(cairo_t* cr) {
  try {
    // gridColumns is an inclusive index, so 25 is already too large, while gridRows is a count and
    // may be 25. The throw comes before any drawing and leaves the origins as they were.
    if (gridRows < 0 || gridRows > kGridCells || gridColumns >= kGridCells)
      throw std::out_of_range("grid size");
    const bool header = gridHeaderMode == 1;
    double y = gridOriginY, bottom = gridOriginY;
    for (int r = 0; r < gridRows; ++r) {
      double x = gridOriginX, rowAdvance = 0;
      for (int c = 0; c <= gridColumns; ++c) {
        const double w = gridUseWidths ? gridCellWidth[r][c] : gridDefaultWidth;
        const double h = gridUseHeights ? gridCellHeight[r][c] : gridDefaultHeight;
        const int code = gridBorder[r][c];
        const bool secondOfFirstRow = r == 0 && c == 1;
        if (!(gridFilledOnly && gridHeaderMode && code <= 0)) {
          cairo_pattern_t* fill = cairo_pattern_create_linear(0, 0, 0, 256);
          // With a single stop the gradient is one flat grey, wherever the cell lies.
          cairo_pattern_add_color_stop_rgba(fill, 1, kHeaderGrey, kHeaderGrey, kHeaderGrey, 1);
          cairo_set_source(cr, fill);
          cairo_rectangle(cr, x, y, w, h);
          cairo_fill(cr);
          // The context holds its own reference to the pattern, so this releases only the local
          // one.
          cairo_pattern_destroy(fill);
        }
        if ((h > 0 && header) || (w != 0 && gridHeaderMode == 0)) {
          cairo_set_line_width(cr, header ? 1 : 0.5);
          SetSourceRgb(cr, borderColour);
          // Turns off a dash pattern the context may still carry.
          cairo_set_dash(cr, nullptr, 0, 0);
          if (header || code <= kBorderAll) AddBorderSegments(cr, code, 0, x, y, w, h);
          cairo_stroke(cr);
        }
        // The last cell in the row with a height above 0 decides where the next row starts. The
        // halving therefore counts only if no later cell of the first row has a height.
        if (h > 0) rowAdvance = secondOfFirstRow ? h / 2 : h;
        const char* text = gridCellText[r][c];
        if (header && text) {
          cairo_set_source_rgb(cr, 1, 1, 1);
          // The second cell of the first row gets a text box twice as high: 36 instead of 18 for a
          // height of 20.
          const int boxHeight = static_cast<int>(secondOfFirstRow ? 2 * (h - 2) : h - 2);
          FitTextInBox(cr, text, static_cast<int>(x), static_cast<int>(y), static_cast<int>(w), boxHeight, 10, 7);
        } else if (!header && w != 0 && text) {
          cairo_set_font_size(cr, 9);
          cairo_set_source_rgb(cr, 1, 1, 1);
          const std::string s = text;
          const double tw = rightAlign ? gridMeasure_.Advance(cr, s) : 0;
          // The text is laid down twice; the second time a plain cell's text
          // starts a ninth of the cell in instead of a fifth.
          for (double part : {5.0, 9.0}) {
            if (rightAlign)
              ShowTextAt(cr, x + w / 5 - tw, y + h / 1.5, s);
            else if (secondOfFirstRow)
              ShowTextAt(cr, x + w / 13, y + h / 2.5, s);
            else
              ShowTextAt(cr, x + w / part, y + h / 1.5, s);
          }
          cairo_set_source_rgb(cr, 0, 0, 0);
        }
        // Ends up as the lower edge of the last cell visited, not of the tallest one.
        bottom = y + h;
        x += w;
      }
      y += rowAdvance;
    }
    // Drawing again without setting the origin continues from here. From (100, 50), two rows 20
    // high end at 90 and leave (40, 105).
    gridOriginX = originX = static_cast<int>(gridOriginX - 60);
    gridOriginY = originY = static_cast<int>(bottom) + 15;
    return 1;
  } catch (const std::exception&) {
    LogMessage("Cell not properly created", 2);
    return 0;
  }
}
