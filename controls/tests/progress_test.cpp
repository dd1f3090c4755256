// The display controls: where the progress bar's end lies for each
// percentage (probed on headless snapshots of a 300 x 30 bar), its complete
// state and re-arming; the step indicator's geometry for one, two and many
// steps and its current step (probed on an off-screen painter); the picture
// control's sizing, stretching and click reports.

#include <gtest/gtest.h>

#include "controls/tests/test_support.h"
#include "controls/tx_messages.h"
#include "controls/tx_progress.h"

using namespace ui;
using txtest::Px;

namespace {

constexpr COLORREF kWhite = RGB(255, 255, 255);

// Whether a pixel is the bar's orange (red high, blue low).
bool orange(Argb px) {
  const int r = (px >> 16) & 0xFF, b = px & 0xFF;
  return r > 200 && b < 140;
}

class ProgressBar : public txtest::ControlsTest {
 protected:
  void SetUp() override {
    ControlsTest::SetUp();
    ASSERT_TRUE(parent.CreateTop(Rect::FromXYWH(20, 20, 400, 200)));
    ASSERT_TRUE(bar.Create(kTxProgressClass, "", WS_CHILD | WS_VISIBLE, Rect::FromXYWH(20, 20, 300, 30), &parent, 0));
  }
  // The first x (from the left) at the bar's middle row that is not orange.
  int BarEnd(const Image& shot) {
    int x = 8;
    while (x < shot.Width() && orange(shot.GetPixel(x, 15))) ++x;
    return x;
  }

  txtest::Parent parent;
  CTxProgressCtrl bar;
};

}  // namespace

TEST_F(ProgressBar, SetProgressMovesTheBarsEnd) {
  // Inner area (8, 8, 292, 22): length (284 - 14) / 100 per percent; the
  // bar is drawn x + 8 + 7 wide from x = 8 and stroked 7 wide, so its end
  // lies at 2.7 p + 23 + 3.5.
  const struct {
    int percent;
    int end;  // the first pixel that is no longer orange
  } cases[] = {{0, 26}, {10, 53}, {50, 161}, {99, 293}, {100, 296}, {150, 296}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.percent);
    bar.ResetProgress(1);
    bar.Invalidate();
    bar.UpdateWindow();
    bar.SetProgress(c.percent);
    EXPECT_EQ(bar.GetPosition(), c.percent);
    const Image shot = Snapshot(bar, "txprogress-" + std::to_string(c.percent));
    EXPECT_NEAR(BarEnd(shot), c.end, 1);
    EXPECT_FALSE(orange(shot.GetPixel(3, 15))) << "the bar starts inside the frame";
  }
}

TEST_F(ProgressBar, FrameRegionAndARepaintWithoutProgress) {
  Image shot = Snapshot(bar, "txprogress-empty");
  EXPECT_EQ(shot.GetPixel(0, 0), Px(parent.fill)) << "the rounded region";
  EXPECT_EQ(shot.GetPixel(150, 15), Px(kWhite));
  EXPECT_EQ(shot.GetPixel(150, 0), Px(RGB(230, 230, 230))) << "the light-grey frame";
  EXPECT_EQ(txtest::CountNear(shot, RGB(240, 140, 60), 60), 0);
  // SetProgress(0) draws a stub at once; a repaint with no bar length
  // draws none.
  bar.SetProgress(0);
  EXPECT_TRUE(orange(ui.ProbePixel(bar, Point(15, 15))));
  bar.Invalidate();
  EXPECT_FALSE(orange(ui.ProbePixel(bar, Point(15, 15))));
}

TEST_F(ProgressBar, TheBarStopsAtOneHundredUntilRearmed) {
  bar.SetProgress(100);
  bar.SetProgress(30);
  EXPECT_EQ(bar.GetPosition(), 30);
  bar.Invalidate();
  EXPECT_NEAR(BarEnd(ui.Snapshot(bar)), 296, 1) << "complete: only the position changed";

  // ResetProgress(0) clears the window but still blocks progress.
  bar.ResetProgress(0);
  EXPECT_FALSE(orange(ui.ProbePixel(bar, Point(150, 15))));
  bar.SetProgress(30);
  EXPECT_FALSE(orange(ui.ProbePixel(bar, Point(20, 15))));

  // Re-armed: the stored bar shows again at a repaint, a smaller value is
  // drawn over it at once and replaces it at the next repaint.
  bar.ResetProgress(1);
  bar.Invalidate();
  EXPECT_NEAR(BarEnd(ui.Snapshot(bar)), 296, 1);
  bar.SetProgress(30);
  EXPECT_NEAR(BarEnd(ui.Snapshot(bar)), 296, 1);
  bar.Invalidate();
  EXPECT_NEAR(BarEnd(ui.Snapshot(bar)), 107, 1);
}

// ---------------------------------------------------------------------------
// CTxSequenceIndicator

namespace {

constexpr COLORREF kCurrentFill = 0xB2E8D9, kOtherFill = 0xF8F8F8, kCurrentText = 0x229E77, kOtherText = 0x989898,
                   kOutline = 0xDEDEDE;

int initSteps(CTxSequenceIndicator& steps, UINT count, UINT length, Point origin) {
  return steps.Init(count, 36, 20, length, origin, kCurrentFill, kOtherFill, kCurrentText, kOtherText, kOutline);
}

}  // namespace

TEST(SequenceIndicator, StepGeometry) {
  const struct {
    const char* name;
    UINT count, length;
    Point origin;
    Rect first, last;
  } cases[] = {
      {"one step: the whole row", 1, 200, Point(10, 5), Rect(10, 5, 210, 41), Rect(10, 5, 210, 41)},
      {"two steps", 2, 200, Point(10, 5), Rect(10, 5, 110, 41), Rect(110, 5, 210, 41)},
      {"five steps from 0", 5, 600, Point(0, 0), Rect(0, 0, 300, 36), Rect(300, 0, 600, 36)},
      {"six steps from x = 101: split in the row's middle", 6, 500, Point(101, 20), Rect(101, 20, 351, 56),
       Rect(351, 20, 601, 56)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CTxSequenceIndicator steps;
    ASSERT_EQ(initSteps(steps, c.count, c.length, c.origin), 1);
    EXPECT_EQ(steps.GetStepRect(0), c.first);
    EXPECT_EQ(steps.GetStepRect(c.count - 1), c.last);
    EXPECT_TRUE(steps.GetStepRect(c.count).IsEmpty());
    EXPECT_TRUE(steps.GetStepOutline(0).empty());
  }
  // The middle steps of five over 600: 120 wide chevrons with a notch of 20.
  CTxSequenceIndicator five;
  ASSERT_EQ(initSteps(five, 5, 600, Point(0, 0)), 1);
  EXPECT_EQ(five.GetStepRect(1), Rect(120, 0, 240, 36));
  EXPECT_EQ(five.GetStepRect(3), Rect(360, 0, 480, 36));
  const std::vector<Point> chevron = {{110, 0}, {230, 0}, {250, 18}, {230, 35}, {110, 35}, {130, 18}, {110, 0}};
  EXPECT_EQ(five.GetStepOutline(1), chevron);

  CTxSequenceIndicator none;
  EXPECT_EQ(initSteps(none, 0, 600, Point(0, 0)), 0);
  ImagePainter p(50, 50);
  EXPECT_EQ(none.Draw(p), 1) << "no steps: nothing to draw";
}

TEST(SequenceIndicator, DrawShowsTheCurrentStep) {
  ui::HeadlessSession session;
  CTxSequenceIndicator steps;
  ASSERT_EQ(initSteps(steps, 5, 600, Point(0, 0)), 1);
  const char* captions[] = {"Reports", "Options", "Time frame", "Target", "Create"};
  for (UINT i = 0; i < 5; ++i) EXPECT_EQ(steps.SetString(i, captions[i]), 1);
  EXPECT_EQ(steps.SetString(9, "ignored"), 1);

  // Which step shows the current fill, probed near each step's top edge
  // (clear of the captions and the chevrons' points).
  const int probeX[] = {40, 180, 300, 420, 560};
  auto currentSteps = [&](const char* name) {
    ImagePainter p(600, 36);
    p.FillSolidRect(Rect(0, 0, 600, 36), kWhite);
    EXPECT_EQ(steps.Draw(p), 1);
    const Image shot = p.GetImage();
    shot.SavePng(std::string("txsteps-") + name + ".png");
    std::vector<int> current;
    for (int i = 0; i < 5; ++i) {
      const Argb px = shot.GetPixel(probeX[i], 5);
      if (px == Px(kCurrentFill)) current.push_back(i);
      else EXPECT_EQ(px, Px(kOtherFill)) << "step " << i;
    }
    return current;
  };
  EXPECT_EQ(currentSteps("initial"), std::vector<int>{2}) << "step 2 until told otherwise";
  steps.Prev();
  steps.Prev();
  EXPECT_EQ(currentSteps("first"), std::vector<int>{0});
  EXPECT_EQ(steps.Prev(), 1);
  EXPECT_EQ(currentSteps("first-again"), std::vector<int>{0});
  steps.SetPosition(4);
  EXPECT_EQ(steps.Next(), 1);
  EXPECT_EQ(currentSteps("last"), std::vector<int>{4});
  steps.SetPosition(7);
  EXPECT_EQ(currentSteps("none"), std::vector<int>{}) << "a step that does not exist marks none";

  // The current caption is drawn in the current text colour, bold, inside
  // its own step only.
  steps.SetPosition(1);
  ImagePainter p(600, 36);
  p.FillSolidRect(Rect(0, 0, 600, 36), kWhite);
  steps.Draw(p);
  const Image shot = p.GetImage();
  const Rect ink = txtest::InkBounds(shot, Px(kCurrentFill), 40, Rect(130, 8, 240, 30));
  EXPECT_FALSE(ink.IsEmpty());
  EXPECT_EQ(txtest::CountNear(shot.Cropped(Rect(0, 0, 120, 36)), kCurrentText, 30), 0);
  EXPECT_GT(txtest::CountNear(shot.Cropped(Rect(130, 0, 240, 36)), kCurrentText, 30), 10);
}

TEST(SequenceIndicator, OneStepDrawsOneRoundedStepWithItsCaptionCentred) {
  ui::HeadlessSession session;
  CTxSequenceIndicator one;
  ASSERT_EQ(initSteps(one, 1, 300, Point(50, 2)), 1);
  one.SetString(0, "Only");
  one.SetPosition(0);
  ImagePainter p(400, 40);
  p.FillSolidRect(Rect(0, 0, 400, 40), kWhite);
  ASSERT_EQ(one.Draw(p), 1);
  const Image shot = p.GetImage();
  shot.SavePng("txsteps-one.png");
  EXPECT_EQ(shot.GetPixel(200, 6), Px(kCurrentFill));
  EXPECT_EQ(shot.GetPixel(340, 20), Px(kCurrentFill)) << "the step spans the whole row";
  EXPECT_EQ(shot.GetPixel(360, 20), Px(kWhite));
  const Rect ink = txtest::InkBounds(shot, Px(kCurrentFill), 60, Rect(52, 5, 348, 35));
  ASSERT_FALSE(ink.IsEmpty());
  EXPECT_NEAR((ink.left + ink.right) / 2, 200, 3) << "centred in the one step";
}

// ---------------------------------------------------------------------------
// CTxPictureControl

namespace {

class PictureControl : public txtest::ControlsTest {
 protected:
  void SetUp() override {
    ControlsTest::SetUp();
    ASSERT_TRUE(parent.CreateTop(Rect::FromXYWH(20, 20, 400, 300)));
    // Left half red, right half blue, 40 x 20.
    ImagePainter p(40, 20);
    p.FillSolidRect(Rect(0, 0, 20, 20), RGB(220, 30, 30));
    p.FillSolidRect(Rect(20, 0, 40, 20), RGB(30, 60, 220));
    picture = programDir_ + "halves.png";
    ASSERT_TRUE(p.GetImage().SavePng(picture));
  }

  txtest::Parent parent;
  std::string picture;
};

}  // namespace

TEST_F(PictureControl, SizesItselfWhenThePictureIsSetAndStretchesOtherwise) {
  CTxPictureControl own, stretched, missing, oneHigh;
  ASSERT_TRUE(own.CreatePictureControl(Rect(10, 10, 0, 0), &parent, 0, 1));
  ASSERT_TRUE(stretched.CreatePictureControl(Rect(10, 50, 110, 90), &parent, 0, 2));
  ASSERT_TRUE(missing.CreatePictureControl(Rect(10, 100, 0, 0), &parent, 0, 3));
  ASSERT_TRUE(oneHigh.CreatePictureControl(Rect(10, 120, 90, 121), &parent, 0, 4));
  EXPECT_EQ(own.GetStyle() & SS_TYPEMASK, static_cast<DWORD>(SS_OWNERDRAW));
  own.SetImageFilePath(picture);
  stretched.SetImageFilePath(picture);
  missing.SetImageFilePath(programDir_ + "gone.png");
  oneHigh.SetImageFilePath(picture);

  // Sized before any paint.
  EXPECT_EQ(own.GetRectInParent(), Rect(10, 10, 50, 30));
  EXPECT_EQ(own.GetRealWidth(), 40);
  EXPECT_EQ(own.GetRealHeight(), 20);
  EXPECT_EQ(stretched.GetRectInParent(), Rect(10, 50, 110, 90));
  EXPECT_EQ(missing.GetRectInParent(), Rect(10, 100, 11, 101));
  EXPECT_EQ(missing.GetRealWidth(), 0);
  EXPECT_EQ(oneHigh.GetRectInParent(), Rect(10, 120, 90, 140)) << "one pixel high: the picture's height";

  const Image shot = Snapshot(parent, "txpicture-controls");
  EXPECT_EQ(shot.GetPixel(12, 20), Px(RGB(220, 30, 30)));
  EXPECT_EQ(shot.GetPixel(48, 20), Px(RGB(30, 60, 220)));
  EXPECT_EQ(shot.GetPixel(12, 70), Px(RGB(220, 30, 30)));
  EXPECT_EQ(shot.GetPixel(100, 70), Px(RGB(30, 60, 220))) << "stretched to 100 wide";
  EXPECT_EQ(shot.GetPixel(80, 130), Px(RGB(30, 60, 220)));

  // A paint never moves the window: the owner's new size stays, stretched.
  own.MoveWindow(Rect(200, 10, 280, 50));
  own.Invalidate();
  EXPECT_EQ(ui.ProbePixel(own, Point(70, 35)), Px(RGB(30, 60, 220)));
  EXPECT_EQ(own.GetRectInParent(), Rect(200, 10, 280, 50));
}

TEST_F(PictureControl, ClicksReachTheNotifyWindowOnlyWhenAskedFor) {
  CTxPictureControl quiet, loud;
  ASSERT_TRUE(quiet.CreatePictureControl(Rect(10, 10, 0, 0), &parent, 0, 21));
  ASSERT_TRUE(loud.CreatePictureControl(Rect(10, 50, 0, 0), &parent, 1, 22));
  quiet.SetImageFilePath(picture);
  loud.SetImageFilePath(picture);
  ui.Click(quiet, Point(5, 5));
  EXPECT_TRUE(parent.notes.empty()) << "no WM_COMMAND either";
  ui.Click(loud, Point(5, 5));
  ASSERT_EQ(parent.notes.size(), 1u);
  EXPECT_EQ(parent.notes[0].message, WM_TX_CLICKED);
  EXPECT_EQ(parent.notes[0].wParam, 22u);
  EXPECT_EQ(parent.notes[0].lParam, 0);
}
