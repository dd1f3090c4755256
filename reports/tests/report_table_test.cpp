/*
 * Draws small tables with known geometry and checks the pixels and ink rectangles they leave,
 * along with the state Draw changes in the table itself. Each test sets rows and columns before
 * calling a setter, because the setters take their extent from them, and then draws. Source arrays
 * are laid out with kSourceStride entries per row, whatever the column count. Draw moves originY
 * below the table, so a test that draws the same table again first puts it back. The two fixtures
 * fix the font and size on the canvas, since text positions are compared with measured widths.
 */
#include "reports/report_table.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "reports/tests/drawing_test_support.h"

namespace {

// A one-cell table at (20, 20), 40 x 30, black borders two units wide so that
// a stroked side covers whole pixels.
std::unique_ptr<CReportTable> oneCell(int code, int dashedSide) {
  auto t = std::make_unique<CReportTable>();
  t->rows = t->columns = 1;
  t->originX = t->originY = 20;
  t->defaultWidth = 40;
  t->defaultHeight = 30;
  t->lineWidth = 2;
  t->borderColour = {0, 0, 0};
  t->cellBorder[0][0] = code;
  t->cellDashedSide[0][0] = dashedSide;
  return t;
}

// Which sides of the one-cell table are stroked, probed on each line clear of
// the corners where a dashed line is on.
struct Sides {
  bool left, top, right, bottom;
  bool operator==(const Sides&) const = default;
};
Sides strokedSides(const Canvas& c) {
  auto dark = [&](int x, int y) { return c.At(x, y).darkness() > 300; };
  // The sides lie at x = 20 and 60 and at y = 20 and 50. Probes 8 units from the top left corner
  // hit a dash, as 8 % 4 = 0. The bottom is probed at x = 30, which is a gap counted from the left
  // (10 % 4 = 2) but a dash counted from the right corner, 29 to 30 units along.
  return {dark(20, 28), dark(28, 20), dark(60, 28), dark(30, 50)};
}

}  // namespace

TEST(ReportTable, BorderCodesStrokeTheirSides) {
  const Sides none {}, l {true, false, false, false}, t {false, true, false, false}, r {false, false, true, false},
      b {false, false, false, true};
  // Union of two sets of sides, so that corner and box codes can be written as sums of the single
  // ones.
  auto both = [](Sides a, Sides s) {
    return Sides {a.left || s.left, a.top || s.top, a.right || s.right, a.bottom || s.bottom};
  };
  struct Case {
    // dashed 0 strokes all sides of the code; a side number leaves only that side, and only if the
    // code includes it.
    int code, dashed;
    Sides expected;
  };
  const Case cases[] = {
      {0, 0, none}, {1, 0, l}, {2, 0, t}, {3, 0, r}, {4, 0, b}, {5, 0, both(l, t)}, {6, 0, both(t, r)},
      {7, 0, both(r, b)}, {8, 0, both(b, l)}, {9, 0, both(t, b)}, {10, 0, both(l, r)},
      {11, 0, both(both(l, t), both(r, b))},
      {11, 2, t},     // only the dashed side
      {11, 4, b},
      {1, 2, none},   // the dashed side is not in the code
      {11, -1, none}, // negative: no side
      {12, 0, none},  // grid header codes are not table codes
  };
  for (const Case& k : cases) {
    // A new canvas and table for each case, or ink from the previous case would count as a stroked
    // side.
    Canvas c(100, 80);
    auto table = oneCell(k.code, k.dashed);
    EXPECT_EQ(table->Draw(c.cr()), 1);
    // Sides has no printer, so gtest shows only its bytes; the code and dashed side identify the
    // failing case.
    EXPECT_EQ(strokedSides(c), k.expected) << "code " << k.code << " dashed " << k.dashed;
  }
}

TEST(ReportTable, ADashedSideIsDashedTwoOnTwoOff) {
  Canvas c(100, 80);
  auto table = oneCell(kBorderAll, kSideTop);
  table->Draw(c.cr());
  // The top from x = 20: dark over [20, 22), white over [22, 24), and so on.
  for (int x = 20; x < 60; ++x) EXPECT_EQ(c.At(x, 20).darkness() > 300, (x - 20) % 4 < 2) << x;
}

TEST(ReportTable, ACellOfWidthZeroHasNoBorderButItsText) {
  Canvas c(100, 80);
  auto table = oneCell(kBorderAll, 0);
  table->defaultWidth = 0;
  REPORT_CELL_TEXT records[kSourceStride];
  records[0].Assign("HH");
  table->SetCellTextRefs(records);
  table->Draw(c.cr());
  const ui::Rect ink = c.Ink();
  EXPECT_FALSE(ink.IsEmpty());
  // The cell is 30 high, so a stroked left or right side would make the ink far taller than 12.
  EXPECT_LT(ink.Height(), 12);  // the text alone, no sides
}

TEST(ReportTable, OddRowsAreShadedInsideHalfTheLineWidth) {
  Canvas c(100, 120);
  CReportTable t;
  t.rows = 4;
  t.columns = 1;
  t.originX = t.originY = 10;
  t.defaultWidth = 60;
  t.defaultHeight = 20;
  t.lineWidth = 4;
  t.shadeOddRows = 1;
  t.Draw(c.cr());
  for (int row = 0; row < 4; ++row) {
    // Half the line width of 4 is an inset of 2: row 1 spans y = 30 to 50, so its shading starts
    // at y = 32 and x = 12. Rows count from 0, which shades the second and fourth.
    const int top = 10 + 20 * row;
    EXPECT_EQ(c.At(40, top + 10).r, row % 2 ? 237 : 255) << row;
    EXPECT_TRUE(c.At(11, top + 10).white()) << row;   // inside the inset
    EXPECT_TRUE(c.At(40, top + 1).white()) << row;
  }
  // The first shaded column, next to the white one at x = 11 checked above; y = 40 is the middle
  // of row 1.
  EXPECT_EQ(c.At(12, 40).r, 237);
}

TEST(ReportTable, DrawLeavesOriginYBelowTheRowsLastCells) {
  Canvas c(200, 100);
  CReportTable t;
  t.rows = 3;
  t.columns = 2;
  t.originY = 7;
  t.defaultWidth = 30;
  t.useCellHeights = 1;
  double heights[3 * kSourceStride] = {};
  // Values that would show up if the wrong column were counted: they add up to 56, against 31.2
  // for the last cells.
  const double firstCells[3] = {5, 50, 1};
  for (int r = 0; r < 3; ++r) {
    heights[r * kSourceStride] = firstCells[r];
    heights[r * kSourceStride + 1] = 10.4;
  }
  t.SetCellNumbers(heights);
  EXPECT_EQ(t.Draw(c.cr()), 1);
  // The heights are summed before truncation; cutting each 10.4 to 10 first would give 30.
  EXPECT_EQ(t.originY, 7 + 31);  // 31.2 truncated; each row counts its last cell
}

TEST(ReportTable, SettersAndDrawRefuseSizesBeyondTheTable) {
  // The sources are 26 rows long, so that reading 25 rows would still stay inside them.
  std::vector<int> codes(26 * kSourceStride, kBorderAll);
  const std::vector<double> numbers(26 * kSourceStride, 9);
  const std::vector<REPORT_RGB> colours(26 * kSourceStride, REPORT_RGB {1, 0, 0});
  const std::vector<int> filled(26 * kSourceStride, 1);
  CReportTable t;
  t.rows = 2;
  t.columns = 3;
  // The returned pointer is just past the rows consumed, in whole strides: two rows advance it by
  // 2 * kSourceStride although only three columns are copied. The cells beside and below the 2 x 3
  // area stay 0.
  EXPECT_EQ(t.SetCellFlags(codes.data()), codes.data() + 2 * kSourceStride);
  EXPECT_EQ(t.cellBorder[1][2], kBorderAll);
  EXPECT_EQ(t.cellBorder[1][3], 0);
  EXPECT_EQ(t.cellBorder[2][0], 0);

  for (auto [rows, columns] : {std::pair {25, 3}, std::pair {3, 25}, std::pair {-1, 3}}) {
    CReportTable big;
    big.rows = rows;
    big.columns = columns;
    big.originY = 11;
    // A refused call consumes nothing and gives its argument back.
    EXPECT_EQ(big.SetCellFlags(codes.data()), codes.data());
    big.SetCellNumbers(numbers.data());
    big.SetCellFillColors(filled.data(), colours.data());
    big.SetCellTextColors(colours.data());
    EXPECT_EQ(big.cellBorder[0][0], 0);
    EXPECT_EQ(big.cellHeight[0][0], 0);
    EXPECT_EQ(big.cellFilled[0][0], 0);
    EXPECT_EQ(big.cellTextColour[0][0].red, 0);
    Canvas c(50, 50);
    // Draw reports refusal with 0 and leaves originY alone, so whatever follows the table would
    // not shift.
    EXPECT_EQ(big.Draw(c.cr()), 0);
    EXPECT_EQ(big.originY, 11);
  }
}

TEST(ReportTable, FilledCellsAndBackground) {
  Canvas c(120, 40);
  CReportTable t;
  t.rows = 1;
  t.columns = 3;
  t.defaultWidth = 40;
  t.defaultHeight = 40;
  t.fillBackground = 1;
  t.backgroundColour = {0, 0, 1};
  const int filled[3] = {1, 0, 1};
  // The middle cell has a green of its own although its flag is 0, so the blue found there shows
  // that the flag decides and not the colour.
  const REPORT_RGB colours[3] = {{1, 0, 0}, {0, 1, 0}, {0, 1, 0}};
  t.SetCellFillColors(filled, colours);
  t.Draw(c.cr());
  EXPECT_EQ(c.At(20, 20).r, 255);
  EXPECT_EQ(c.At(20, 20).g, 0);
  EXPECT_EQ(c.At(60, 20).b, 255);  // not filled: the background
  EXPECT_EQ(c.At(60, 20).g, 0);
  EXPECT_EQ(c.At(100, 20).g, 255);
  EXPECT_EQ(c.At(100, 20).r, 0);
}

// Four rows of one cell, 100 wide and 30 high, on a canvas 300 wide, so that a text running out of
// its cell is still seen.
class NarrowTexts : public DrawingTest {
 protected:
  void SetUp() override {
    DrawingTest::SetUp();
    // Text 1000 is the layout that affects the start points, and 1519 is the no-value text.
    LoadTexts({{"1000", "EN_US"}, {"1519", "--"}});
    table.rows = 4;
    table.columns = 1;
    table.originX = 20;
    table.defaultWidth = 100;
    table.defaultHeight = 30;
    // Drawn at the measuring size, so that measured widths are drawn widths.
    SelectArial(canvas.cr(), false);
    cairo_set_font_size(canvas.cr(), 10);
  }
  // Puts one text in the first column of each successive row. Takes at most four, the rows that
  // records has; rows not given keep their earlier text.
  void setTexts(std::initializer_list<const char*> texts) {
    int r = 0;
    for (const char* t : texts) records[r++ * kSourceStride].Assign(t);
    table.SetCellTextRefs(records);
  }
  // The full canvas width is searched, so ink outside the cell counts too.
  ui::Rect rowInk(int row) const { return canvas.Ink({0, 30 * row, 300, 30 * row + 30}); }

  Canvas canvas {300, 130};
  CReportTable table;
  REPORT_CELL_TEXT records[4 * kSourceStride];
};

TEST_F(NarrowTexts, DefaultStartPoints) {
  struct Case {
    const char* layout;
    int fortyPercent, higher;
    int left, baseline;
  };
  // With a 30 high cell the baselines are 30 / 1.5 = 20 and 30 / 1.3 = 23.08, seen as 23. The last
  // case sets both flags and still expects 20: the forty-percent start overrides the higher one.
  const Case cases[] = {
      {"EN_US", 0, 0, 20, 20},      // (x, y + h / 1.5)
      {"EN_US", 0, 1, 20, 23},      // h / 1.3
      {"EN_US", 1, 0, 20 + 40, 20}, // x + 0.4 w
      {"NL_NL", 1, 1, 20 + 15, 20}, // 25 further left; h / 1.5 with the forty-percent start
  };
  for (const Case& k : cases) {
    LoadTexts({{"1000", k.layout}});
    Canvas c(300, 60);
    SelectArial(c.cr(), false);
    cairo_set_font_size(c.cr(), 10);
    table.rows = 1;
    // The previous round's Draw has moved originY below the row.
    table.originY = 0;
    table.textAtFortyPercent = k.fortyPercent;
    table.textHigher = k.higher;
    setTexts({"HH"});
    table.Draw(c.cr());
    const ui::Rect ink = c.Ink();
    EXPECT_NEAR(ink.left, k.left, 2) << k.layout << k.fortyPercent << k.higher;
    // H has no descender, so the ink ends exactly on the baseline; the left edge needs a tolerance
    // for the letter's side bearing.
    EXPECT_EQ(ink.bottom, k.baseline) << k.layout << k.fortyPercent << k.higher;
  }
}

TEST_F(NarrowTexts, RightAlignmentAndItsLimits) {
  table.rightAlign = 1;
  table.rightInset = 3;
  // One row for each outcome: a text that fits, one wider than the cell, an empty one and the
  // no-value text.
  setTexts({"HHH", "HHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHH", "", "--"});
  table.Draw(canvas.cr());
  EXPECT_NEAR(rowInk(0).right, 20 + 100 - 3, 2);
  EXPECT_NEAR(rowInk(1).left, 20, 2);  // wider than its cell: from the left edge
  EXPECT_TRUE(rowInk(2).IsEmpty());
  EXPECT_TRUE(rowInk(3).IsEmpty());  // the no-value text is not drawn right-aligned
}

TEST_F(NarrowTexts, DecimalAlignmentOnACharacterGrid) {
  table.decimalAlign = 1;
  table.rightInset = 7;
  table.charWidth = 6;
  table.pointWidth = 2;
  // All three texts begin with the same digit, so its side bearing cancels out in the differences
  // below and they can be compared exactly; only the absolute position needs a tolerance.
  setTexts({"12.5", "125", "1"});
  table.Draw(canvas.cr());
  // "12.5" starts at xi + 4 + 3 x 6 - 4, "125" at xi + 4 x 6 - 3, "1" at xi + 6 x 6 - 1.
  EXPECT_EQ(rowInk(1).left - rowInk(0).left, 21 - 18);
  EXPECT_EQ(rowInk(2).left - rowInk(0).left, 35 - 18);
  EXPECT_NEAR(rowInk(0).left, 20 + 18, 2);
}

TEST_F(NarrowTexts, ResetAtFirstColumnClearsDecimalAlignment) {
  table.decimalAlign = 1;
  table.resetAtFirstColumn = 1;
  setTexts({"HH"});
  table.Draw(canvas.cr());
  // Draw clears the flag in the table itself, so a caller that wants decimal alignment in a later
  // draw must set it again.
  EXPECT_EQ(table.decimalAlign, 0);
  EXPECT_NEAR(rowInk(0).left, 20, 2);
}

TEST_F(NarrowTexts, CentredAndFirstColumnRight) {
  table.columns = 2;
  table.firstColumnRight = 1;
  table.rightInset = 0;
  records[0].Assign("HH");
  // Index 1 is the second column of row 0; the next row would begin at kSourceStride.
  records[1].Assign("HH");
  table.SetCellTextRefs(records);
  table.Draw(canvas.cr());
  const ui::Rect first = canvas.Ink({0, 0, 120, 30}), second = canvas.Ink({120, 0, 300, 30});
  EXPECT_NEAR(first.right, 120, 2);
  // The second cell spans x = 120 to 220, so a centred text has its middle at 170.
  EXPECT_NEAR((second.left + second.right) / 2.0, 170, 2);
}

// One wide cell with red text, so that label and unit can be told apart by colour as well as by
// position.
class WideTexts : public DrawingTest {
 protected:
  void SetUp() override {
    DrawingTest::SetUp();
    LoadTexts({{"1000", "EN_US"}});
    table.rows = 1;
    table.columns = 1;
    table.originX = 10;
    table.defaultWidth = 280;
    table.defaultHeight = 30;
    table.unitCaptionMode = 1;
    table.cellTextColour[0][0] = {1, 0, 0};
  }
  std::unique_ptr<Canvas> draw(const std::string& text) {
    auto c = std::make_unique<Canvas>(300, 40);
    SelectArial(c->cr(), false);
    cairo_set_font_size(c->cr(), 11);
    // Lives until after Draw, so the text is valid for the whole drawing.
    std::string texts[1] = {text};
    table.SetCellStrings(texts);
    table.originY = 0;  // Draw leaves it below the table
    table.Draw(c->cr());
    return c;
  }
  CReportTable table;
};

TEST_F(WideTexts, UnitMarkupDrawsABoldLabelAndASmallerGreyUnit) {
  const auto markedCanvas = draw("Average (mg/dL)MakeBold");
  const auto plainCanvas = draw("Average (mg/dL)");
  const Canvas& marked = *markedCanvas;
  const Canvas& plain = *plainCanvas;
  const MeasureContext measure;
  Canvas probe(10, 10);
  SelectArial(probe.cr(), true);
  const double boldLabel = measure.Advance(probe.cr(), "Average ") * 1.1;  // drawn at 11
  // The cell starts at x = 10; the checks below keep a few pixels clear of this point, so that
  // smoothed edges of one part are not taken for the other.
  const int unitStart = static_cast<int>(10 + boldLabel) + 1;

  // The label in the cell's (red) text colour, the unit in grey-green.
  EXPECT_GT(marked.Darkest({0, 0, unitStart - 2, 40}).r, 200);
  const Rgb unit = marked.Darkest({unitStart, 0, 300, 40});
  EXPECT_LT(unit.r, 120);
  EXPECT_LE(unit.r, unit.g);
  // The marked label is bold, the plain one keeps the caller's face; the
  // marker itself is not drawn.
  const ui::Rect label {0, 0, unitStart - 4, 40};
  // At least half as much ink again is what bold has to add over the same label area.
  EXPECT_GT(marked.InkCount(label, 450), plain.InkCount(label, 450) * 3 / 2);
  Canvas whole(10, 10);
  SelectArial(whole.cr(), false);
  cairo_set_font_size(whole.cr(), 11);
  cairo_text_extents_t e;
  cairo_text_extents(whole.cr(), "Average (mg/dL)MakeBold", &e);
  // x_advance covers the whole string with its marker, so ink ending 30 short of it shows that the
  // marker was left out.
  EXPECT_LT(marked.Ink().right, 10 + e.x_advance - 30);
}

TEST_F(WideTexts, SeparateUnitsAndPlainBold) {
  const auto separate = draw("Readings (per day)SeperateUnits");
  const auto bold = draw("ReadingsMakeBold");
  const auto plain = draw("Readings");
  EXPECT_GT(bold->Ink().Width(), plain->Ink().Width());
  // "Readings" in bold, then " (per day)" smaller; nothing after the ")".
  EXPECT_EQ(separate->Ink().left, bold->Ink().left);
  // Bounds on both sides: at least 20 more shows that the unit is drawn, less than 70 that the
  // marker after it is not.
  EXPECT_GT(separate->Ink().right, bold->Ink().right + 20);
  EXPECT_LT(separate->Ink().right, bold->Ink().right + 70);
}
