// The gradient push button and the link button: the face each state and
// scheme draws and the rings around it (probed on headless snapshots), the
// sizing rules, the arrow zones at their edges, and one message per click.

#include <gtest/gtest.h>

#include "controls/tests/test_support.h"
#include "controls/tx_gradient_button.h"
#include "controls/tx_messages.h"

using namespace ui;
using txtest::Px;

namespace {

// Compares the three low bytes one by one, so the top byte of an Argb is ignored. The tolerance is
// inclusive: with tol 3, channels 0xA9 and 0xAC still match, while 0xA9 and 0xAD do not.
bool near(Argb a, Argb b, int tol) {
  for (int shift : {0, 8, 16})
    if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > tol) return false;
  return true;
}

// A parent that notes the arrow flags of the button at each click.
class PageWindow : public txtest::Parent {
 public:
  // Not owned. While it is null no flags are recorded, so a test has to set it before clicking,
  // and the button must be alive whenever a click arrives.
  CTxGradiantButton* watched = nullptr;
  std::vector<std::pair<int, int>> arrows;
  LRESULT WindowProc(UINT m, WPARAM w, LPARAM l) override {
    // The flags are read while the click message is being handled, so they show what a real page
    // would see at that moment, not what the button holds after the click.
    if (m == WM_TX_CLICKED && watched) arrows.emplace_back(watched->m_bLeftArrow, watched->m_bRightArrow);
    return Parent::WindowProc(m, w, l);
  }
};

class GradientButtons : public txtest::ControlsTest {
 protected:
  void SetUp() override {
    ControlsTest::SetUp();
    ASSERT_TRUE(page.CreateTop(Rect::FromXYWH(20, 20, 600, 300)));
  }
  // A fixture member outlives the buttons, which are locals of the test bodies, so each button is
  // destroyed before its parent.
  PageWindow page;
};

}  // namespace

TEST_F(GradientButtons, TheFaceAndRingsOfEachStateAndScheme) {
  const struct {
    const char* state;
    int grey;
    Argb top, bottom;
    // Expected at x = 4, halfway down the left side. Being a COLORREF, it goes through Px before
    // it is compared with a pixel.
    COLORREF ring4;
  } cases[] = {
      {"enabled", 0, 0xFFA9D1E9, 0xFF3094C8, RGB(91, 169, 209)},
      {"hover", 0, 0xFFA4D4F2, 0xFF41A1D4, RGB(91, 169, 209)},
      {"pressed", 0, 0xFF2474A2, 0xFF74B5DC, RGB(91, 169, 209)},
      {"disabled", 0, 0xFFB8D8EE, 0xFF9AC9E3, RGB(184, 214, 230)},
      {"enabled", 1, 0xFFC9C9C9, 0xFF7E7E80, RGB(123, 123, 125)},
      {"hover", 1, 0xFFE0E0E0, 0xFF7B7B7C, RGB(123, 123, 125)},
      {"pressed", 1, 0xFF6F6F71, 0xFFAEAEAF, RGB(123, 123, 125)},
      {"disabled", 1, 0xFFC1C1C1, 0xFFBFBFBF, RGB(183, 183, 183)},
      {"disabled-after-hover", 0, 0xFFB8D8EE, 0xFF9AC9E3, RGB(184, 214, 230)},
  };
  for (const auto& c : cases) {
    const std::string state = c.state;
    SCOPED_TRACE(state + (c.grey ? " grey" : " normal"));
    // Screen point (0, 0) lies outside the page, which starts at (20, 20), so the pointer position
    // left by the previous case cannot make the new button look hovered.
    ui.MouseMove(Point(0, 0));
    CTxGradiantButton b;
    ASSERT_TRUE(b.CreateButtonControl("Save", Rect(20, 20, 180, 140), &page, 7, 0, 0));
    b.SetBtnAsGrey(c.grey);
    const Point centre = b.ClientToScreen(Point(100, 60));
    // The hover comes before SetState(0). The disabled-after-hover row expects the same colours as
    // the disabled one, which proves that an earlier hover leaves no trace in the disabled look.
    if (state == "hover" || state == "disabled-after-hover") {
      ui.MouseMove(centre);
      ui.AdvanceClock(10);
    }
    if (state == "disabled" || state == "disabled-after-hover") b.SetState(0);
    // The button is held down across the snapshot and released only afterwards, so the next case
    // starts with the mouse up.
    if (state == "pressed") ui.MouseDown(centre);
    b.Invalidate();
    const Image shot = Snapshot(b, "txgradient-" + state + (c.grey ? "-grey" : ""));
    if (state == "pressed") ui.MouseUp(centre);
    // The gradient runs from y = 5 to y = 115 over the face.
    EXPECT_TRUE(near(shot.GetPixel(30, 5), c.top, 3)) << std::hex << shot.GetPixel(30, 5);
    // Row 114 is the last one of the face: the button is 120 high and 5 rows at the bottom belong
    // to the rings.
    EXPECT_TRUE(near(shot.GetPixel(30, 114), c.bottom, 3)) << std::hex << shot.GetPixel(30, 114);
    EXPECT_EQ(shot.GetPixel(4, 60), Px(c.ring4));
    EXPECT_EQ(shot.GetPixel(1, 60), Px(RGB(238, 238, 238)));
    EXPECT_EQ(shot.GetPixel(0, 0), Px(page.fill)) << "the rounded region";
    EXPECT_GT(txtest::CountNear(shot, RGB(255, 255, 255), 8), 10) << "the white caption";
  }
}

TEST_F(GradientButtons, SizingRules) {
  CTxGradiantButton grows, anchored, narrow, arrows;
  const int caption = GetTextExtent(Font("Arial", 15, FW_BOLD), "Check for updates now").cx + 20;
  // Guards the checks below: with a caption width of 80 or less, the minimum of 80 could decide
  // the result instead of the text.
  ASSERT_GT(caption, 80);
  ASSERT_TRUE(grows.CreateButtonControl("Check for updates now", Rect(10, 10, 60, 40), &page, 1, 0, 0));
  EXPECT_EQ(grows.GetRectInParent(), Rect(10, 10, 10 + caption, 40));
  EXPECT_EQ(grows.GetCaptionWidth(), caption);
  ASSERT_TRUE(anchored.CreateButtonControl("Check for updates now", Rect(300, 50, 350, 80), &page, 2, 1, 0));
  // With the sixth argument 1 the right edge stays at 350 and the growth moves the left edge.
  EXPECT_EQ(anchored.GetRectInParent(), Rect(350 - caption, 50, 350, 80));
  ASSERT_TRUE(narrow.CreateButtonControl("OK", Rect(10, 90, 60, 120), &page, 3, 0, 0));
  EXPECT_EQ(narrow.GetRectInParent(), Rect(10, 90, 60, 120)) << "a short caption keeps the rectangle";
  CTxGradiantButton tiny;
  ASSERT_TRUE(tiny.CreateButtonControl("Go", Rect(10, 130, 20, 160), &page, 4, 0, 0));
  EXPECT_EQ(tiny.GetRectInParent().Width(), 80) << "growing gives at least 80";

  // SetCaption with resize: the caption width, no minimum; arrow mode keeps the window.
  narrow.SetCaption("No", 1);
  // The same button kept its 50 pixels at creation because "OK" fitted. Here the width follows the
  // caption exactly, even below 80.
  EXPECT_EQ(narrow.GetRectInParent().Width(), GetTextExtent(Font("Arial", 15, FW_BOLD), "No").cx + 20);
  EXPECT_LT(narrow.GetRectInParent().Width(), 80);
  ASSERT_TRUE(arrows.CreateButtonControl("Page 1 of 4", Rect(10, 170, 210, 200), &page, 5, 0, 1));
  arrows.SetCaption("Page 10 of 40 pages in all", 1);
  EXPECT_EQ(arrows.GetRectInParent().Width(), 200);
  // In arrow mode the stored width and the window width can differ: GetWidth follows the new
  // caption while the window stays 200 wide.
  EXPECT_EQ(arrows.GetWidth(), arrows.GetCaptionWidth());
  arrows.SetWidth(240);
  // SetWidth does resize an arrow button: the left edge stays at 10, so the right one becomes 10 +
  // 240 = 250.
  EXPECT_EQ(arrows.GetRectInParent(), Rect(10, 170, 250, 200));
  arrows.SetSize(Rect(10, 210, 110, 240));
  EXPECT_EQ(arrows.GetWidth(), 240) << "SetSize stores nothing";
}

TEST_F(GradientButtons, ArrowZonesAtTheirEdges) {
  CTxGradiantButton b;
  ASSERT_TRUE(b.CreateButtonControl("Page 2 of 5", Rect(10, 10, 210, 50), &page, 9, 0, 1));
  page.watched = &b;
  // A quarter of the 200 pixel width. The left zone includes x = 50 and the right zone begins at x
  // = 150, which leaves 51 to 149 without a flag.
  const int q = 50;
  const struct {
    int x;
    int left, right;
  } presses[] = {{0, 1, 0}, {q, 1, 0}, {q + 1, 0, 0}, {3 * q - 1, 0, 0}, {3 * q, 0, 1}, {199, 0, 1}};
  for (const auto& press : presses) {
    SCOPED_TRACE(press.x);
    page.arrows.clear();
    ui.Click(b, Point(press.x, 20));
    ASSERT_EQ(page.arrows.size(), 1u) << "one message per click";
    EXPECT_EQ(page.arrows[0], std::make_pair(press.left, press.right));
    EXPECT_EQ(page.notes.back().lParam, 0);
  }
  // A Space press has no zone, whatever the pointer did before.
  ui.Click(b, Point(10, 20));
  // The click before this left the pointer in the left zone and recorded (1, 0). Clearing that
  // entry leaves only what the Space press adds.
  page.arrows.clear();
  ui.PressKey(VK_SPACE);
  ASSERT_EQ(page.arrows.size(), 1u);
  EXPECT_EQ(page.arrows[0], std::make_pair(0, 0));
}

TEST_F(GradientButtons, ThePressedZoneShowsAndTheRestFillsTheFaceWithoutOverrunning) {
  CTxGradiantButton b;
  // Wide enough (above about 136) that filling "W - 38" from the quarter ran
  // past the face into the rings.
  ASSERT_TRUE(b.CreateButtonControl("Page 2 of 5", Rect(10, 10, 250, 60), &page, 9, 0, 1));
  // The top colours of the normal scheme's pressed and enabled faces, as in the table of the first
  // test.
  const Argb pressedTop = 0xFF2474A2, restTop = 0xFFA9D1E9;
  // The button is 240 wide, so its quarter is 60: x = 20 presses the left zone, and x = 200
  // further down lies past 180 in the right one.
  ui.MouseDown(b.ClientToScreen(Point(20, 25)));
  const Image left = Snapshot(b, "txgradient-arrow-left-pressed");
  ui.MouseUp(b.ClientToScreen(Point(20, 25)));
  EXPECT_TRUE(near(left.GetPixel(30, 5), pressedTop, 3));
  EXPECT_TRUE(near(left.GetPixel(120, 5), restTop, 3));
  EXPECT_TRUE(near(left.GetPixel(234, 5), restTop, 3)) << "the face's last column";
  EXPECT_EQ(left.GetPixel(236, 25), Px(RGB(91, 169, 209))) << "the rings untouched";
  EXPECT_EQ(left.GetPixel(238, 25), Px(RGB(238, 238, 238)));
  EXPECT_EQ(left.GetPixel(60, 25), Px(RGB(93, 182, 227))) << "the divider at the quarter";

  ui.MouseDown(b.ClientToScreen(Point(200, 25)));
  const Image right = Snapshot(b, "txgradient-arrow-right-pressed");
  ui.MouseUp(b.ClientToScreen(Point(200, 25)));
  EXPECT_TRUE(near(right.GetPixel(220, 5), pressedTop, 3));
  EXPECT_TRUE(near(right.GetPixel(30, 5), restTop, 3));

  // A repaint with the pointer elsewhere keeps what the press recorded only
  // while it lasts; an unrelated repaint without a press shows no zone.
  ui.MouseMove(Point(0, 0));
  b.Invalidate();
  const Image rest = ui.Snapshot(b);
  EXPECT_TRUE(near(rest.GetPixel(30, 5), restTop, 3));
  EXPECT_TRUE(near(rest.GetPixel(220, 5), restTop, 3));
}

TEST_F(GradientButtons, TheLinkReportsItselfAndTakesTheFontsHeight) {
  CTxButtonStatic link;
  ASSERT_TRUE(link.CreateButtonControl(Rect(10, 10, 110, 40), "Edit", &page, 31));
  // The caption "Edit" was passed at creation, yet the window text is empty, so GetWindowText
  // cannot be used to read a link's caption.
  EXPECT_EQ(link.GetWindowText(), "");
  link.SetFontColor(15, "Arial", RGB(0x2F, 0x93, 0xC7), FW_BOLD);
  // Only the height changes: the bottom edge moves from 40 to the top plus the font's height, and
  // the width of 100 stays.
  EXPECT_EQ(link.GetRectInParent(), Rect(10, 10, 110, 10 + GetTextMetrics(Font("Arial", 15, FW_BOLD)).height));
  const Image shot = Snapshot(link, "txbuttonstatic-link");
  EXPECT_EQ(shot.GetPixel(95, 3), Px(0xD3D3D3)) << "its flat light grey ground";
  EXPECT_GT(txtest::CountNear(shot, RGB(0x2F, 0x93, 0xC7), 30), 5);
  ui.Click(link);
  ASSERT_EQ(page.notes.size(), 1u);
  EXPECT_EQ(page.notes[0].message, WM_TX_LABELCLICK);
  // The link sends its own address in wParam and its id in lParam, whereas the push button sends
  // its id in wParam and 0 in lParam. A handler must not treat the two messages alike.
  EXPECT_EQ(page.notes[0].wParam, reinterpret_cast<WPARAM>(&link));
  EXPECT_EQ(page.notes[0].lParam, 31);
}

TEST_F(GradientButtons, EachClickSendsOneClickedWithLParamZero) {
  CTxGradiantButton b;
  ASSERT_TRUE(b.CreateButtonControl("Next", Rect(10, 10, 110, 40), &page, 12, 0, 0));
  ui.Click(b);
  ui.Click(b);
  // The exact count matters: a second message for one click would make it fail.
  ASSERT_EQ(page.notes.size(), 2u);
  for (const auto& n : page.notes) {
    EXPECT_EQ(n.message, WM_TX_CLICKED);
    EXPECT_EQ(n.wParam, 12u);
    EXPECT_EQ(n.lParam, 0);
  }
}
