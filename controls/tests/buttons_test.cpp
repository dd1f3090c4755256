// The picture buttons: which picture each state draws (probed on headless
// snapshots), the tile counts of the three-piece buttons, the sizing rules,
// and one WM_TX_CLICKED per click. The pictures are plain colour blocks made
// for the test, so a probe tells which one shows.

#include <gtest/gtest.h>

#include "controls/tests/test_support.h"
#include "controls/tx_buttons.h"
#include "controls/tx_library.h"
#include "controls/tx_messages.h"

using namespace ui;
using txtest::Px;

namespace {

// No two of these are equal, and none is pure black or white, so an exact pixel comparison names
// one picture and the captions can be counted separately.
constexpr COLORREF kRed = RGB(220, 30, 30), kGreen = RGB(30, 180, 60), kBlue = RGB(30, 60, 220);
constexpr COLORREF kYellow = RGB(240, 200, 20), kPurple = RGB(140, 40, 160), kTeal = RGB(20, 150, 150);
constexpr COLORREF kGrey = RGB(150, 150, 150), kOrange = RGB(240, 120, 20);

// The parent window is a fixture member while the buttons are locals of each test body, so the
// buttons are destroyed before the parent they were created in.
class PictureButtons : public txtest::ControlsTest {
 protected:
  void SetUp() override {
    // The base set-up runs first. A failed ASSERT here makes gtest skip the test body, so no test
    // runs without its parent window.
    ControlsTest::SetUp();
    ASSERT_TRUE(parent.CreateTop(Rect::FromXYWH(20, 20, 500, 300)));
  }
  // A solid picture in the scratch folder; returns its path.
  std::string Picture(const std::string& name, int w, int h, COLORREF c) {
    // The path is a plain concatenation, so programDir_ has to end in a separator. Two pictures of
    // one test need different names, or the second overwrites the first. The save is checked with
    // EXPECT because ASSERT cannot be used in a function that returns a value; after a failed save
    // the path is still returned.
    ImagePainter p(w, h);
    p.FillSolidRect(Rect(0, 0, w, h), c);
    const std::string path = programDir_ + name;
    EXPECT_TRUE(p.GetImage().SavePng(path));
    return path;
  }
  // Left end 10 wide, middle tile 4 wide, right end 10 wide, 30 high.
  std::vector<std::string> Pieces(const std::string& prefix, COLORREF l, COLORREF m, COLORREF r) {
    // The order left, middle, right is the argument order of the three-piece setters, so a test
    // can pass elements 0, 1 and 2 straight on.
    return {Picture(prefix + "_l.png", 10, 30, l), Picture(prefix + "_m.png", 4, 30, m),
            Picture(prefix + "_r.png", 10, 30, r)};
  }
  Argb At(Window& w, Point p) { return ui.ProbePixel(w, p); }

  txtest::Parent parent;
};

}  // namespace

TEST_F(PictureButtons, TheImageButtonShowsThePictureOfItsState) {
  const std::string normal = Picture("n.png", 60, 30, kRed), pressed = Picture("p.png", 60, 30, kGreen),
                    disabled = Picture("d.png", 60, 30, kBlue);
  // The last two cases leave out the picture of the state being shown and expect the normal red
  // one, which is the fallback for a picture that was never set.
  const struct {
    const char* name;
    bool withPressed, withDisabled, press, disable;
    COLORREF shows;
  } cases[] = {
      {"normal", true, true, false, false, kRed},
      {"pressed", true, true, true, false, kGreen},
      {"disabled", true, true, false, true, kBlue},
      {"pressed without a pressed picture", false, true, true, false, kRed},
      {"disabled without a disabled picture", true, false, false, true, kRed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CTxImageButton b;
    // Each case makes a new button, so no picture or state carries over. The zero right and bottom
    // let the button take the size of its 60 x 30 picture, which puts both (3, 3) and (30, 15)
    // inside it.
    ASSERT_TRUE(b.CreateButtonControl("", Rect(10, 10, 0, 0), &parent, 7));
    b.SetActiveStateImage(normal);
    if (c.withPressed) b.SetPressedStateImage(pressed);
    if (c.withDisabled) b.SetDisabledStateImage(disabled);
    // State 0 is the disabled state of these controls.
    if (c.disable) b.SetState(0);
    // The button is held down across the probe and released only afterwards, because the pressed
    // picture shows only while the press lasts.
    if (c.press) ui.MouseDown(b.ClientToScreen(Point(30, 15)));
    EXPECT_EQ(At(b, Point(3, 3)), Px(c.shows));
    if (c.press) ui.MouseUp(b.ClientToScreen(Point(30, 15)));
    if (c.disable) {
      // The two disabled cases get different names, so one snapshot does not replace the other.
      const std::string name = std::string("txbutton-image-") + (c.withDisabled ? "disabled" : "disabled-fallback");
      Snapshot(b, name);
    }
  }
}

TEST_F(PictureButtons, ImageButtonCaptionsAndMissingPictures) {
  CTxImageButton captionOnly, missing;
  ASSERT_TRUE(captionOnly.CreateButtonControl("Save", Rect(10, 10, 110, 40), &parent, 1));
  ASSERT_TRUE(missing.CreateButtonControl("Save", Rect(10, 50, 110, 80), &parent, 2));
  parent.fill = RGB(0, 0, 80);  // the white caption shows on dark blue
  parent.Invalidate();
  missing.SetActiveStateImage(Picture("ok.png", 100, 30, kPurple));
  const std::string gone = programDir_ + "gone.png";
  missing.SetPressedStateImage(gone);
  // No picture at all: the caption alone, white.
  const Image onlyCaption = Snapshot(captionOnly, "txbutton-image-caption-only");
  // Only a lower bound is checked, since the exact number of white pixels depends on how the font
  // is drawn.
  EXPECT_GT(txtest::CountNear(onlyCaption, RGB(255, 255, 255), 8), 10);
  // A missing file on SetActiveStateImage changes nothing; a paint with a
  // missing picture draws nothing, not even the caption.
  const Rect before = missing.GetRectInParent();
  missing.SetActiveStateImage(gone);
  EXPECT_EQ(missing.GetRectInParent(), before);
  // A pressed picture has been set here, though its file is missing, so the button does not fall
  // back to the purple one as it would with no pressed picture set. The zero purple count below
  // checks this.
  ui.MouseDown(missing.ClientToScreen(Point(50, 15)));
  const Image pressedMissing = ui.Snapshot(missing);
  ui.MouseUp(missing.ClientToScreen(Point(50, 15)));
  EXPECT_EQ(txtest::CountNear(pressedMissing, RGB(255, 255, 255), 8), 0);
  EXPECT_EQ(txtest::CountNear(pressedMissing, kPurple, 10), 0);
}

TEST_F(PictureButtons, ThreePieceButtonsTileTheirMiddle) {
  const auto active = Pieces("a", kRed, kGreen, kBlue);
  const auto pressed = Pieces("p", kYellow, kPurple, kTeal);
  const auto disabled = Pieces("d", kGrey, kOrange, kGrey);

  // Sized to its caption: 100 wide, so (100 - 2 x 10) / 4 = 20 tiles and the
  // right end at 10 + 80 = 90.
  CTxButtonControl sized;
  // Created at a point, the button stores a width, and the tile count is worked out from that.
  ASSERT_TRUE(sized.CreateButtonControl("OK", 10, 10, &parent, 1));
  sized.SetActiveStateImage(active[0], active[1], active[2]);
  sized.SetPressedStateImage(pressed[0], pressed[1], pressed[2]);
  sized.SetDisabledStateImage(disabled[0], disabled[1], disabled[2]);
  EXPECT_EQ(sized.GetWidth(), 100);
  EXPECT_EQ(sized.GetHeight(), 30);
  const struct {
    const char* state;
    COLORREF left, middle, right;
  } looks[] = {{"active", kRed, kGreen, kBlue}, {"pressed", kYellow, kPurple, kTeal}, {"disabled", kGrey, kOrange, kGrey}};
  // The disabled state has to come last: the press is undone within its own pass, but SetState(0)
  // is not.
  for (const auto& look : looks) {
    SCOPED_TRACE(look.state);
    const std::string state = look.state;
    if (state == "disabled") sized.SetState(0);
    if (state == "pressed") ui.MouseDown(sized.ClientToScreen(Point(50, 20)));
    const Image shot = Snapshot(sized, "txbutton-three-piece-" + state);
    if (state == "pressed") ui.MouseUp(sized.ClientToScreen(Point(50, 20)));
    // The left end covers columns 0 to 9 and the first tile 10 to 13. The twentieth tile starts at
    // 10 + 19 x 4 = 86 and covers 86 to 89, and the right end covers 90 to 99. The probes at 8,
    // 12, 88 and 92 therefore sit close to either side of both joins.
    EXPECT_EQ(shot.GetPixel(8, 15), Px(look.left));
    EXPECT_EQ(shot.GetPixel(12, 8), Px(look.middle));
    EXPECT_EQ(shot.GetPixel(88, 8), Px(look.middle)) << "the last tile";
    EXPECT_EQ(shot.GetPixel(92, 15), Px(look.right));
    // The rounded region (built from the picture's height) shows the parent
    // at the corners and hides everything below the pictures.
    EXPECT_EQ(shot.GetPixel(0, 0), Px(parent.fill));
    EXPECT_EQ(shot.GetPixel(50, 31), Px(parent.fill));
  }

  // Made at a rectangle: no stored width, so the two ends only.
  CTxButtonControl ends;
  ASSERT_TRUE(ends.CreateButtonControl("", Rect(10, 60, 110, 93), &parent, 2));
  ends.SetActiveStateImage(active[0], active[1], active[2]);
  const Image shot = Snapshot(ends, "txbutton-three-piece-ends-only");
  // With no tiles the right end starts directly after the left one and covers columns 10 to 19, so
  // column 15 is blue where a tiled button would be green.
  EXPECT_EQ(shot.GetPixel(15, 15), Px(kBlue));
  EXPECT_EQ(shot.GetPixel(50, 15), Px(kColorBtnFace)) << "the button's face between the ends";

  // Without pictures it draws nothing, not even its caption: only the face
  // the button is erased with.
  CTxButtonControl bare;
  ASSERT_TRUE(bare.CreateButtonControl("Caption", 10, 110, &parent, 3));
  const Image nothing = ui.Snapshot(bare);
  EXPECT_EQ(txtest::CountNear(nothing, RGB(255, 255, 255), 8), 0);
  EXPECT_EQ(nothing.GetPixel(50, 15), Px(kColorBtnFace));
}

TEST_F(PictureButtons, TheTabShowsItsActiveOrInactivePiecesAndItsCaptionInTheContextsColour) {
  const auto active = Pieces("ta", kRed, kGreen, kBlue);
  const auto inactive = Pieces("ti", kGrey, kOrange, kGrey);
  CTxTabButtonControl tab;
  ASSERT_TRUE(tab.CreateButtonControl("A", 10, 10, &parent, 0x10000));
  // A short caption gives the tab its minimum size, 121 x 39.
  EXPECT_EQ(tab.GetRectInParent(), Rect::FromXYWH(10, 10, 121, 39));
  EXPECT_EQ(tab.GetWidth(), 121);
  tab.SetActiveStateImage(active[0], active[1], active[2]);
  // For a tab, the disabled pieces serve as the look of the inactive state.
  tab.SetDisabledStateImage(inactive[0], inactive[1], inactive[2]);
  // 121 - 10 - 10 = 101: 25 tiles, the right end at 10 + 100.
  Image shot = Snapshot(tab, "txbutton-tab-active");
  EXPECT_EQ(shot.GetPixel(5, 5), Px(kRed));
  EXPECT_EQ(shot.GetPixel(105, 5), Px(kGreen));
  EXPECT_EQ(shot.GetPixel(115, 5), Px(kBlue));
  // 101 / 4 leaves a remainder of 1. The 25 tiles cover columns 10 to 109 and the right end 110 to
  // 119, so column 120, the tab's last, stays uncovered.
  EXPECT_EQ(shot.GetPixel(120, 5), Px(kColorBtnFace)) << "past the right end";
  EXPECT_EQ(shot.GetPixel(60, 35), Px(kColorBtnFace)) << "the pictures are 30 high";
  // The caption in the device context's current colour: a fresh context's
  // black.
  EXPECT_GT(txtest::CountNear(shot, RGB(0, 0, 0), 40), 5) << "the caption in the context's colour";
  tab.SetState(0);
  // The explicit repaint request means the next snapshot does not depend on the setter asking for
  // one.
  tab.Invalidate();
  shot = Snapshot(tab, "txbutton-tab-inactive");
  EXPECT_EQ(shot.GetPixel(5, 5), Px(kGrey));
  EXPECT_EQ(shot.GetPixel(105, 5), Px(kOrange));
  // A missing piece: nothing at all, not even the caption.
  tab.SetDisabledStateImage(inactive[0], programDir_ + "gone.png", inactive[2]);
  tab.Invalidate();
  shot = ui.Snapshot(tab);
  // Both grey ends still exist on disk, so a count of zero shows that one missing piece suppresses
  // the whole set.
  EXPECT_EQ(txtest::CountNear(shot, kGrey, 10), 0);
  EXPECT_EQ(txtest::CountNear(shot, RGB(0, 0, 0), 40), 0);
}

TEST_F(PictureButtons, TheUpDownButtonStretchesItsPictureOverItsOwnSize) {
  const std::string normal = Picture("up.png", 27, 27, kGreen), disabled = Picture("up_dis.png", 27, 27, kGrey);
  CTxUpDownButton up(normal, disabled);
  EXPECT_EQ(up.CreateControl("ignored", Rect(40, 30, 0, 0), parent, 5), 1);
  // The size is 24 x 24 although the pictures are 27 x 27: unlike the image button, this one does
  // not take its picture's size.
  EXPECT_EQ(up.GetRectInParent(), Rect::FromXYWH(40, 30, 24, 24));
  EXPECT_EQ(up.GetWindowText(), "");
  EXPECT_EQ(At(up, Point(12, 12)), Px(kGreen));
  EXPECT_EQ(At(up, Point(22, 12)), Px(kGreen)) << "stretched to the full width";
  EXPECT_EQ(At(up, Point(0, 0)), Px(parent.fill)) << "the rounded corner";
  up.SetState(0);
  EXPECT_EQ(up.GetState(), 0);
  Snapshot(up, "txbutton-updown-disabled");
  EXPECT_EQ(At(up, Point(12, 12)), Px(kGrey));
  // Disabled and pressed: the normal picture.
  up.SendMessage(BM_SETSTATE, 1);
  EXPECT_EQ(At(up, Point(12, 12)), Px(kGreen));
}

TEST_F(PictureButtons, SizingRules) {
  const int captionWidth = tx::CaptionWidth("Continue to the next step");
  // The caption must be wider than both minimum widths, 100 and 121. Otherwise the checks on the
  // wide button and the tab would meet the minimum instead of the caption's width.
  ASSERT_GT(captionWidth, 121);
  CTxImageButton zeroWidth, atPoint, pictured;
  ASSERT_TRUE(zeroWidth.CreateButtonControl("", Rect(10, 10, 0, 40), &parent, 1));
  // The right edge of 0 lies left of the button, and the result is a width of 1, from 10 to 11.
  // The given bottom edge is kept.
  EXPECT_EQ(zeroWidth.GetRectInParent(), Rect(10, 10, 11, 40)) << "no caption: not sized";
  ASSERT_TRUE(atPoint.CreateButtonControl("Go", 10, 50, &parent, 2));
  // At a point, an image button takes its caption's width without the minimum of 100, and is 1
  // high as long as it has no picture.
  EXPECT_EQ(atPoint.GetRectInParent(), Rect::FromXYWH(10, 50, tx::CaptionWidth("Go"), 1));
  ASSERT_TRUE(pictured.CreateButtonControl("Go", Rect(10, 60, 0, 0), &parent, 3));
  EXPECT_EQ(pictured.GetRectInParent(), Rect::FromXYWH(10, 60, 100, 33));
  pictured.SetActiveStateImage(Picture("big.png", 140, 44, kRed));
  // The picture's size replaces the 100 x 33 given at creation, and the top left corner stays put.
  EXPECT_EQ(pictured.GetRectInParent(), Rect::FromXYWH(10, 60, 140, 44));
  EXPECT_EQ(pictured.GetWidth(), 140);

  CTxButtonControl wide;
  ASSERT_TRUE(wide.CreateButtonControl("Continue to the next step", Rect(10, 120, 0, 0), &parent, 4));
  EXPECT_EQ(wide.GetRectInParent(), Rect::FromXYWH(10, 120, captionWidth, 33));
  CTxTabButtonControl tab;
  ASSERT_TRUE(tab.CreateButtonControl("Continue to the next step", Rect(10, 160, 0, 0), &parent, 5));
  EXPECT_EQ(tab.GetRectInParent(), Rect::FromXYWH(10, 160, captionWidth, 39));
  CTxTabButtonControl placed;
  ASSERT_TRUE(placed.CreateButtonControl("Meter", Rect(10, 210, 150, 250), &parent, 6));
  // A complete rectangle is kept as it is, here 140 x 40, with no minimum applied.
  EXPECT_EQ(placed.GetRectInParent(), Rect(10, 210, 150, 250));
  const Font* f = placed.GetFont();
  ASSERT_NE(f, nullptr);
  // 16 points at 96 dots per inch are 16 x 96 / 72 = 21.3, cut to 21. The minus sign asks for
  // character height rather than cell height.
  EXPECT_EQ(f->height, -21) << "16 points";
  EXPECT_EQ(f->weight, FW_BOLD);
}

TEST_F(PictureButtons, EachClickSendsOneClickedWithLParamZero) {
  const auto pieces = Pieces("c", kRed, kGreen, kBlue);
  CTxImageButton image;
  CTxButtonControl control;
  CTxTabButtonControl tab;
  CTxUpDownButton updown(Picture("u.png", 27, 27, kGreen), "");
  ASSERT_TRUE(image.CreateButtonControl("", Rect(10, 10, 0, 0), &parent, 11));
  image.SetActiveStateImage(Picture("i.png", 50, 30, kRed));
  ASSERT_TRUE(control.CreateButtonControl("OK", 10, 50, &parent, 12));
  control.SetActiveStateImage(pieces[0], pieces[1], pieces[2]);
  ASSERT_TRUE(tab.CreateButtonControl("Tab", 10, 100, &parent, 13));
  updown.CreateControl("", Rect(10, 150, 0, 0), parent, 14);
  for (Button* b : std::initializer_list<Button*>{&image, &control, &tab, &updown}) {
    parent.notes.clear();
    // (8, 8) lies inside all four buttons, the smallest of which is 24 x 24.
    ui.Click(*b, Point(8, 8));
    // ASSERT stops the test before notes[0] is read from an empty list. The count of one also
    // shows that press and release do not each send a message.
    ASSERT_EQ(parent.notes.size(), 1u) << b->GetDlgCtrlID();
    EXPECT_EQ(parent.notes[0].message, WM_TX_CLICKED);
    EXPECT_EQ(parent.notes[0].wParam, b->GetDlgCtrlID());
    EXPECT_EQ(parent.notes[0].lParam, 0);
  }
  // A tab that is already the active one reports its click too.
  parent.notes.clear();
  // The notes are cleared before this call, so the single note expected below also shows that
  // setting the state sends none itself.
  tab.SetState(1);
  ui.Click(tab, Point(8, 8));
  EXPECT_EQ(parent.notes.size(), 1u);
}
