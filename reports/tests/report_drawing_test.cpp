/*
 * Draws report text onto small off-screen canvases and checks where the ink begins and ends and
 * whether it is blue, instead of comparing whole images. The first tests cover the font, cutting
 * text to a byte limit, titles, two-line captions and wrapping. The panel tests share a banner
 * whose fields steer DrawPanelCaptions, together with loaded texts that set the layout language
 * and the bold heading. The expected positions rely on the font that the first test checks.
 */
#include "reports/report_drawing.h"

#include <gtest/gtest.h>

#include "reports/report_model.h"
#include "reports/tests/drawing_test_support.h"

namespace {

// Whether the pixel is the caption or title blue rather than a grey.
bool bluish(const Rgb& p) { return p.b - p.r > 60; }

}  // namespace

TEST(ReportFont, ArialResolvesToLiberationSans) {
  ASSERT_EQ(ResolveReportFontFamily(), "Liberation Sans")
      << "the report pages are laid out for Arial's metrics: install fonts-liberation";
  EXPECT_TRUE(CheckReportFont());
}

TEST(ReportDrawing, BoundedTextCutsAtACharacterBoundary) {
  struct Case {
    const char* text;
    size_t max;
    const char* expected;
  };
  // The limit counts bytes, and a character that would be split is dropped whole: two euro signs
  // take 6 bytes, so a limit of 5 leaves one sign of 3 bytes.
  const Case cases[] = {
      {"abc", 3, "abc"}, {"abcd", 3, "abc"}, {"ab\xC3\xA9", 3, "ab"},  // "é" takes two bytes
      {"ab\xC3\xA9", 4, "ab\xC3\xA9"}, {"\xE2\x82\xAC\xE2\x82\xAC", 5, "\xE2\x82\xAC"}, {"", 0, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(BoundedText(c.text, c.max), c.expected) << c.text << " " << c.max;
  EXPECT_EQ(BoundedText(std::string(400, 'x'), kTitleTextBytes).size(), 259u);
}

TEST(ReportDrawing, TitleInBlueOrBlackWithTheSubtitle24Below) {
  // Any colour other than 0 makes the title blue, 7 included, while the subtitle stays black or
  // grey.
  for (int colour : {0, 1, 7}) {
    Canvas c(400, 120);
    DrawReportTitle(c.cr(), "HHHH", "HHHH", colour, 20, 50);
    const ui::Rect title = c.Ink({0, 0, 400, 55});
    const ui::Rect subtitle = c.Ink({0, 55, 400, 120});
    // "H" has nothing below its baseline, so the exclusive bottom of the ink equals the y passed
    // in; row 55 separates the two lines.
    EXPECT_EQ(title.bottom, 50) << colour;     // "H" sits on its baseline
    EXPECT_EQ(subtitle.bottom, 74) << colour;  // 24 below
    EXPECT_NEAR(title.left, 20, 3);
    EXPECT_EQ(bluish(c.Darkest(title)), colour != 0) << colour;
    EXPECT_FALSE(bluish(c.Darkest(subtitle)));
    EXPECT_GT(title.Height(), subtitle.Height());  // 28 against 18
  }
}

TEST(ReportDrawing, TwoLineCaptionByFractionsOfThePageHeight) {
  Canvas c(300, 200);
  double y = 100;
  const double x = 10;
  CAPTION_TEXTS texts {"HHH", "HHH", "third"};
  // The page rectangle is 1000 high, so the baselines at 130 and 160 are y + 0.03 and y + 0.06 of
  // the height, and y itself moves on by 0.075, from 100 to 175.
  EXPECT_EQ(DrawTwoLineCaption(c.cr(), ui::Rect(0, 20, 400, 1020), y, texts, x, 0, 14, 10), 1);
  EXPECT_DOUBLE_EQ(y, 175);
  EXPECT_EQ(c.Ink({0, 0, 300, 145}).bottom, 130);
  EXPECT_EQ(c.Ink({0, 145, 300, 200}).bottom, 160);
  EXPECT_TRUE(bluish(c.Darkest({0, 0, 300, 145})));
  EXPECT_FALSE(bluish(c.Darkest({0, 145, 300, 200})));
}

TEST(ReportDrawing, WrappedTextBreaksAtBlanksWithinItsBox) {
  Canvas c(300, 200);
  SelectArial(c.cr(), false);
  EXPECT_FALSE(DrawWrappedText(c.cr(), "text", 10, 10, 0, 50, 10));
  EXPECT_FALSE(DrawWrappedText(c.cr(), "text", 10, 10, 50, 0, 10));
  EXPECT_TRUE(c.Ink().IsEmpty());

  // One word too wide for its box is drawn whole on one line beyond it.
  EXPECT_TRUE(DrawWrappedText(c.cr(), "Unbreakablewordhere", 10, 10, 30, 60, 10));
  const ui::Rect word = c.Ink({0, 0, 300, 40});
  EXPECT_GT(word.right, 40);
  EXPECT_LT(word.Height(), 12);

  // Three words in a box one word wide: three lines, the current point at
  // the end of the last.
  EXPECT_TRUE(DrawWrappedText(c.cr(), "HHH HHH HHH", 10, 60, 30, 100, 10));
  double px = 0, py = 0;
  cairo_get_current_point(c.cr(), &px, &py);
  int lines = 0;
  // A line is counted where an inked row follows an empty one; inLine remembers the row before.
  // This works because blank rows separate the lines of capitals.
  for (int y = 60, inLine = 0; y < 200; ++y) {
    const bool ink = !c.Ink({0, y, 300, y + 1}).IsEmpty();
    lines += ink && !inLine;
    inLine = ink;
  }
  EXPECT_EQ(lines, 3);
  EXPECT_EQ(c.Ink({0, 60, 300, 200}).bottom, static_cast<int>(py));
  EXPECT_LE(c.Ink({0, 60, 300, 200}).right, 45);
}

class PanelCaptions : public DrawingTest {
 protected:
  void SetUp() override {
    DrawingTest::SetUp();
    LoadTexts({{"1000", "EN_US"}, {"1020", "Summary"}});
    // The width of 500 feeds the expected numbers below: the rule is 0.3 of it long, and the
    // heading limit comes from 0.22 of it.
    banner.panelRect = ui::Rect(0, 0, 500, 200);
  }
  CReportBanner banner;
};

TEST_F(PanelCaptions, EmptyTextsDrawOnlyTheRuleUnlessTheRuleIsOff) {
  Canvas c(400, 100);
  // A third argument of 1 turns the rule off, and 0 draws it; the result is 1 even when nothing is
  // drawn.
  EXPECT_EQ(banner.DrawPanelCaptions(c.cr(), {}, 1, 1, 20, 40, 12, 100, 200), 1);
  EXPECT_TRUE(c.Ink(1).IsEmpty());
  EXPECT_EQ(banner.DrawPanelCaptions(c.cr(), {}, 0, 1, 20.7, 40.2, 12, 100, 200), 1);
  // A grey half-pixel line at floor(y + 5) + 0.5 from floor(x) to floor(x + 0.3 w).
  EXPECT_EQ(c.Ink(1), ui::Rect(20, 45, 170, 46));
  EXPECT_FALSE(bluish(c.At(100, 45)));
}

TEST_F(PanelCaptions, HeadingIsBoldOnlyWhenItIsTheBoldHeadingText) {
  auto headingWidth = [&](const char* heading) {
    Canvas c(400, 100);
    SelectArial(c.cr(), false);
    banner.DrawPanelCaptions(c.cr(), {heading, "", ""}, 1, 1, 20, 40, 12, 0, 0);
    return c.Ink().Width();
  };
  const int bold = headingWidth("Summary");
  const int other = headingWidth("summary");
  // A capital S is itself wider than a small one, hence the margin of 3. The last check compares
  // the same word under another loaded text, so there the weight alone differs.
  EXPECT_GT(bold, other + 3);
  LoadTexts({{"1000", "EN_US"}, {"1020", "Overview"}});
  EXPECT_LT(headingWidth("Summary"), bold);
}

TEST_F(PanelCaptions, ColourOneIsBlueAnyOtherValueBlack) {
  // Unlike DrawReportTitle, where 7 is blue too, a panel heading is blue for 1 alone.
  for (int colour : {0, 1, 2}) {
    Canvas c(400, 100);
    banner.DrawPanelCaptions(c.cr(), {"Heading", "second", "third"}, 1, colour, 20, 40, 12, 100, 200);
    EXPECT_EQ(bluish(c.Darkest({0, 0, 400, 100})), colour == 1) << colour;
  }
}

TEST_F(PanelCaptions, FittedHeadingEndsAtTheHeadingLimit) {
  banner.fitHeading = true;
  const MeasureContext measure;
  for (const char* heading : {"Short", "A much longer heading than the panel allows"}) {
    Canvas c(600, 100);
    SelectArial(c.cr(), false);
    const double w = measure.Advance(c.cr(), heading);
    banner.DrawPanelCaptions(c.cr(), {heading, "", ""}, 1, 1, 200, 40, 12, 0, 0);
    EXPECT_DOUBLE_EQ(banner.headingLimit, 90);  // floor(0.22 x 500) - 20
    // A heading wider than the limit is moved left until it ends at 200 + 90 = 290: one 230 wide
    // would start at 60. A shorter one stays at x = 200.
    const double start = w > 90 ? 90 + 200 - w : 200;
    EXPECT_NEAR(c.Ink().left, start, 2) << heading;
  }
}

TEST_F(PanelCaptions, SecondAndThirdTextPlacement) {
  struct Case {
    bool wide;
    int thirdRightEdge;
    int expectedLeft, expectedRight;  // -1: not checked
  };
  const Case cases[] = {
      {false, 0, 20 + 200 + 20, -1},
      {true, 0, 20 + 200 + 40, -1},
      {false, -5, 20 + 200 + 20, -1},
      {false, 380, -1, 380},
  };
  // The third text starts 20 after x + 200, or 40 after it in the wide layout. A positive
  // thirdRightEdge makes it end there instead; 0 and -5 leave it left-aligned.
  for (const Case& k : cases) {
    Canvas c(400, 100);
    banner.wideLayout = k.wide;
    banner.thirdRightEdge = k.thirdRightEdge;
    banner.DrawPanelCaptions(c.cr(), {"", "", "HHH"}, 1, 1, 20, 40, 12, 100, 200);
    const ui::Rect ink = c.Ink();
    if (k.expectedLeft >= 0) { EXPECT_NEAR(ink.left, k.expectedLeft, 2) << k.wide << " " << k.thirdRightEdge; }
    if (k.expectedRight >= 0) { EXPECT_NEAR(ink.right, k.expectedRight, 2) << k.thirdRightEdge; }
  }
  // A right-aligned second text ends at its edge.
  Canvas c(400, 100);
  banner.secondAlignRight = 1;
  banner.secondRightEdge = 300;
  banner.DrawPanelCaptions(c.cr(), {"", "HHH", ""}, 1, 1, 20, 40, 12, 100, 200);
  EXPECT_NEAR(c.Ink().right, 300, 2);
}

TEST_F(PanelCaptions, LayoutLanguageShifts) {
  struct Case {
    const char* layout;
    bool wide, extraShift;
    int pdf;
    double headingStart;  // of a heading wider than its limit of 90, when fitted
    int ruleStart;
  };
  const MeasureContext measure;
  Canvas probe(10, 10);
  SelectArial(probe.cr(), false);
  const std::string longHeading = "A much longer heading than the panel allows";
  const double w = measure.Advance(probe.cr(), longHeading);
  // The ES_US shift of 60 needs the wide layout and takes the rule along. The further 20 for a
  // fitted DE_DE heading needs both extraHeadingShift and the PDF flag, and leaves the rule at
  // 200.
  const Case cases[] = {
      {"ES_US", true, false, 0, 140, 140},               // unfitted: x - 60, and the rule with it
      {"ES_US", false, false, 0, 200, 200},
      {"DE_DE", true, true, 1, 90 + 200 - w - 20, 200},  // fitted, 20 further on a PDF page
      {"DE_DE", true, true, 0, 90 + 200 - w, 200},
      {"DE_DE", true, false, 1, 90 + 200 - w, 200},
  };
  for (const Case& k : cases) {
    LoadTexts({{"1000", k.layout}, {"1020", "Summary"}});
    PdfPageFlag = static_cast<uint8_t>(k.pdf);
    banner.wideLayout = k.wide;
    banner.extraHeadingShift = k.extraShift;
    banner.fitHeading = k.layout == std::string("DE_DE");
    Canvas c(600, 100);
    SelectArial(c.cr(), false);
    banner.DrawPanelCaptions(c.cr(), {banner.fitHeading ? longHeading : "HHH", "", ""}, 0, 1, 200, 40, 12, 0, 0);
    // Heading and rule are measured apart: the tails of letters below the baseline at 40 end above
    // row 44, and the rule lies in row 40 + 5 = 45.
    EXPECT_NEAR(c.Ink({0, 0, 600, 44}).left, k.headingStart, 2) << k.layout << k.wide << k.pdf;
    EXPECT_EQ(c.Ink({0, 45, 600, 46}, 1).left, k.ruleStart) << k.layout << k.wide << k.pdf;
  }
  // The flag lives outside the fixture, so it is put back for the tests that follow.
  PdfPageFlag = 0;
}
