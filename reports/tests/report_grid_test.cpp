#include "reports/report_grid.h"

#include <gtest/gtest.h>

#include <memory>

#include "reports/tests/drawing_test_support.h"

namespace {

// A grid of header cells at (10, 10), white borders (so that probes of the
// fill see only grey and the texts only white), rows x (lastColumn + 1)
// cells of w x h.
std::unique_ptr<CReportGrid> headerGrid(int rows, int lastColumn, double w, double h) {
  auto g = std::make_unique<CReportGrid>();
  g->gridRows = rows;
  g->gridColumns = lastColumn;
  g->gridHeaderMode = 1;
  g->gridDefaultWidth = w;
  g->gridDefaultHeight = h;
  g->gridOriginX = g->gridOriginY = 10;
  g->borderColour = {0, 0, 0};
  return g;
}

bool whiteText(const Rgb& p) { return p.r > 200; }

// Rows of the area that hold white (text) pixels, as separate runs.
int whiteLines(const Canvas& c, const ui::Rect& area) {
  int lines = 0;
  bool inLine = false;
  for (int y = area.top; y < area.bottom; ++y) {
    const bool white = c.Count({area.left, y, area.right, y + 1}, whiteText) > 0;
    lines += white && !inLine;
    inLine = white;
  }
  return lines;
}

}  // namespace

TEST(ReportGrid, TextFitsBoxPlacesInTheInsetBox) {
  cairo_text_extents_t e {};
  e.x_advance = 20.7;
  e.height = 8.9;
  struct Case {
    int w, h;
    BoxPlace place;
    BoxAlign align;
    bool fits;
    double x, y;
  };
  const Case cases[] = {
      {40, 30, BoxPlace::kCentre, BoxAlign::kBottom, true, 2 + 8, 28},  // (36 - 20) / 2 = 8
      {40, 30, BoxPlace::kCentre, BoxAlign::kTop, true, 10, 2 + 8},
      {40, 30, BoxPlace::kLeft, BoxAlign::kMiddle, true, 2, 2 + 9},     // (26 - 8) / 2 = 9
      {40, 30, BoxPlace::kRight, BoxAlign::kTop, true, 2 + 36 - 20, 10},
      {23, 30, BoxPlace::kCentre, BoxAlign::kBottom, true, 2, 28},      // (19 - 20) / 2 = 0
      {22, 30, BoxPlace::kCentre, BoxAlign::kBottom, false, 0, 0},      // starts left of the inset box
      {19, 30, BoxPlace::kLeft, BoxAlign::kTop, false, 0, 0},           // wider than the box
      {40, 11, BoxPlace::kLeft, BoxAlign::kTop, false, 0, 0},           // 2 + 8 below the inset bottom 9
      {40, 12, BoxPlace::kLeft, BoxAlign::kTop, true, 2, 10},
  };
  for (const Case& c : cases) {
    double x = -1, y = -1;
    EXPECT_EQ(TextFitsBox(0, 0, c.w, c.h, c.place, c.align, e, &x, &y), c.fits) << c.w << "x" << c.h;
    if (!c.fits) continue;
    EXPECT_EQ(x, c.x) << c.w << "x" << c.h;
    EXPECT_EQ(y, c.y) << c.w << "x" << c.h;
  }
}

TEST(ReportGrid, FitTextInBoxRefusesEmptyBoxesAndReversedSizes) {
  Canvas c(100, 100);
  EXPECT_FALSE(FitTextInBox(c.cr(), "Text", 0, 0, 0, 50, 10, 7));
  EXPECT_FALSE(FitTextInBox(c.cr(), "Text", 0, 0, 50, 0, 10, 7));
  EXPECT_FALSE(FitTextInBox(c.cr(), "Text", 0, 0, 50, 50, 7, 10));
  EXPECT_TRUE(c.Ink().IsEmpty());
}

TEST(ReportGrid, WrapWordsSucceedsForATextWithoutWords) {
  Canvas c(100, 100);
  EXPECT_TRUE(WrapWords(c.cr(), "", 0, 0, 50, 50, true));
  EXPECT_TRUE(WrapWords(c.cr(), " ,.- ", 0, 0, 50, 50, true));
  EXPECT_TRUE(c.Ink().IsEmpty());
}

TEST(ReportGrid, ARowHasItsLastColumnIndexPlusOneCells) {
  Canvas c(400, 60);
  auto g = headerGrid(1, 7, 40, 30);
  g->borderColour = {1, 1, 1};
  EXPECT_EQ(g->DrawCells(c.cr()), 1);
  for (int col = 0; col < 8; ++col) EXPECT_EQ(c.At(10 + 40 * col + 20, 25).r, 83) << col;  // 0.325 grey
  EXPECT_TRUE(c.At(10 + 40 * 8 + 20, 25).white());
}

TEST(ReportGrid, HeaderTextFittingCases) {
  struct Case {
    const char* text;
    double w, h;
    int lines;  // 0: not drawn
  };
  const Case cases[] = {
      {"Mean", 60, 30, 1},
      {"Before meal", 50, 40, 2},  // too wide at 10 on one line, fits as two
      {"Pre-meal", 40, 40, 2},
      {"Extraordinarily", 30, 40, 0},  // no size down to 7 fits it
  };
  for (const Case& k : cases) {
    Canvas c(200, 100);
    SelectArial(c.cr(), true);
    auto g = headerGrid(1, 0, k.w, k.h);
    REPORT_CELL_TEXT records[kGridCells * kGridCells];
    records[0].Assign(k.text);
    g->SetCellRecords(records);
    g->DrawCells(c.cr());
    const ui::Rect cell(11, 11, static_cast<int>(10 + k.w) - 1, static_cast<int>(10 + k.h) - 1);
    EXPECT_EQ(whiteLines(c, cell), k.lines) << k.text;
    if (k.lines == 1) {
      const ui::Rect box = c.Box(cell, whiteText);
      EXPECT_EQ(box.bottom, static_cast<int>(10 + k.h - 4)) << k.text;  // baseline at y + h - 4
      EXPECT_NEAR((box.left + box.right) / 2.0, 10 + k.w / 2, 1.5) << k.text;
    }
    if (k.lines == 2) { EXPECT_LT(c.Box(cell, whiteText).top, 10 + 15) << k.text; }  // from the top
  }
}

TEST(ReportGrid, HyphenSeparatesWordsAndIsNotDrawn) {
  auto draw = [](const char* text) {
    auto c = std::make_unique<Canvas>(200, 100);
    SelectArial(c->cr(), true);
    auto g = headerGrid(1, 0, 40, 40);
    REPORT_CELL_TEXT records[kGridCells * kGridCells];
    records[0].Assign(text);
    g->SetCellRecords(records);
    g->DrawCells(c->cr());
    return c;
  };
  EXPECT_TRUE(draw("Pre-meal")->SameAs(*draw("Pre meal")));
  EXPECT_FALSE(draw("Pre-meal")->SameAs(*draw("Pre me")));
}

TEST(ReportGrid, OpenHeaderBordersAndModeZero) {
  struct Case {
    int mode, code;
    bool top, bottom, left;
  };
  const Case cases[] = {
      {1, kBorderOpenTop, false, true, true},
      {1, kBorderOpenBottom, true, false, true},
      {1, kBorderAll, true, true, true},
      {0, kBorderOpenTop, false, false, false},
      {0, kBorderOpenBottom, false, false, false},
  };
  for (const Case& k : cases) {
    Canvas c(100, 80);
    auto g = headerGrid(1, 0, 40, 30);
    g->gridHeaderMode = k.mode;
    g->gridBorder[0][0] = k.code;
    g->DrawCells(c.cr());
    // The fill is grey 83; a border one unit wide on the cell edge darkens
    // the pixel row or column across the edge toward black.
    auto edge = [&](int x, int y) { return c.At(x, y).r < 70; };
    EXPECT_EQ(edge(30, 9) || edge(30, 10), k.top) << k.mode << " " << k.code;
    EXPECT_EQ(edge(30, 39) || edge(30, 40), k.bottom) << k.mode << " " << k.code;
    EXPECT_EQ(edge(9, 25) || edge(10, 25), k.left) << k.mode << " " << k.code;
  }
}

TEST(ReportGrid, AHeaderCellOfHeightZeroHasNoBorder) {
  Canvas c(100, 80);
  auto g = headerGrid(1, 0, 40, 0);
  g->gridBorder[0][0] = kBorderAll;
  g->DrawCells(c.cr());
  EXPECT_TRUE(c.Ink(1).IsEmpty());
}

TEST(ReportGrid, DrawCellsMovesBothOrigins) {
  Canvas c(300, 200);
  auto g = headerGrid(2, 2, 30, 20);
  g->gridUseHeights = 1;
  for (int col = 0; col < 3; ++col) g->gridCellHeight[0][col] = g->gridCellHeight[1][col] = 20.7;
  EXPECT_EQ(g->DrawCells(c.cr()), 1);
  // Row 0 advances by its last cell with a height; the last cell drawn is
  // in row 1 at y = 10 + 20.7 and reaches 10 + 41.4.
  EXPECT_EQ(g->gridOriginX, 10 - 60);
  EXPECT_EQ(g->originX, 10 - 60);
  EXPECT_EQ(g->gridOriginY, 51 + 15);
  EXPECT_EQ(g->originY, 51 + 15);
  g->gridRows = 26;
  EXPECT_EQ(g->DrawCells(c.cr()), 0);
  EXPECT_EQ(g->gridOriginY, 66);
}
