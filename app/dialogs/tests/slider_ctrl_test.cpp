// The zoom slider headless: positions from clicks and drags on the bar, the
// buttons' steps and their limits, the thumb's place, the read-only slider,
// and missing pictures and a narrow bar (snapshot "dialogs-slider.png").

#include "app/dialogs/slider_ctrl.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "app/dialogs/tests/dialogs_test_support.h"
#include "shell/app_config.h"
#include "shell/app_paths.h"

namespace {

using namespace dialogtest;

// Records the positions the slider reports.
class ZoomParent : public ui::Window {
 public:
  std::vector<int> reported;
  ui::LRESULT WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) override {
    if (message == kMsgCropZoom) reported.push_back(static_cast<int>(wParam));
    return ui::Window::WindowProc(message, wParam, lParam);
  }
};

class SliderTest : public DialogsTest {
 protected:
  void SetUp() override {
    DialogsTest::SetUp();
    UseProgramFolder();
    ASSERT_TRUE(ui::RegisterClass(ui::WindowClass {"SliderTestParent", 0, ui::Cursor::Arrow, ui::RGB(0xFF, 0xFF, 0xFF)}) ||
                ui::GetClassInfo("SliderTestParent"));
    ASSERT_TRUE(parent_.Create("SliderTestParent", "", ui::WS_POPUP | ui::WS_VISIBLE, ui::Rect(0, 0, 400, 100), nullptr, 0));
  }
  void TearDown() override {
    parent_.DestroyWindow();
    DialogsTest::TearDown();
  }
  void make(CTxSliderCtrl& slider) {
    slider.spacing = 20;
    slider.reportThreshold = 0;
    ASSERT_TRUE(slider.Create("", ui::WS_CHILD | ui::WS_VISIBLE | ui::SS_NOTIFY, ui::Rect(10, 30, 310, 54), &parent_,
                              0));
    slider.UpdateWindow();
  }
  // A click at a point of the bar, level with its middle.
  void clickBar(CTxSliderCtrl& s, int xFromBarLeft) {
    ui_.Click(s, ui::Point {s.BarRect().left + xFromBarLeft, s.BarRect().CenterPoint().y});
  }

  ZoomParent parent_;
};

TEST_F(SliderTest, ClicksDragsAndButtonsMoveTheThumbWithinTheBar) {
  CTxSliderCtrl slider(GetAppConfigPath("imagePath"), 0);
  make(slider);
  // A 200-pixel bar: two pixels a step, positions 0 to 100.
  ASSERT_EQ(slider.BarRect().Width(), 200);
  EXPECT_EQ(slider.StepWidth(), 2.0f);
  EXPECT_EQ(slider.BarRect().left, 20 / 2 + slider.MinusButton().GetRectInParent().Width());
  EXPECT_EQ(slider.ThumbRect().left, slider.BarRect().left);
  EXPECT_EQ(parent_.reported.back(), 0);
  const size_t paints = parent_.reported.size();

  clickBar(slider, 61);
  EXPECT_EQ(slider.position, 30);
  EXPECT_EQ(parent_.reported.back(), 30);
  EXPECT_EQ(slider.ThumbRect().left, slider.BarRect().left + 60 - slider.ThumbRect().Width() / 2);
  Snapshot(parent_, "slider");

  // Dragging along the bar follows the pointer.
  ui_.MouseDown(slider.ClientToScreen(ui::Point {slider.BarRect().left + 100, slider.BarRect().CenterPoint().y}));
  ui_.MouseMove(slider.ClientToScreen(ui::Point {slider.BarRect().left + 150, slider.BarRect().CenterPoint().y}));
  ui_.MouseUp(slider.ClientToScreen(ui::Point {slider.BarRect().left + 150, slider.BarRect().CenterPoint().y}));
  EXPECT_EQ(slider.position, 75);

  // The plus button stops at the last position, the thumb flush with the bar's end.
  slider.position = 98;
  ui_.Click(slider.PlusButton());
  EXPECT_EQ(slider.position, 100);
  ui_.Click(slider.PlusButton());
  EXPECT_EQ(slider.position, 100);
  EXPECT_EQ(slider.ThumbRect().right, slider.BarRect().right);
  slider.position = 2;
  ui_.Click(slider.MinusButton());
  EXPECT_EQ(slider.position, 0);
  // Every paint reports, also without a change.
  slider.Invalidate();
  slider.UpdateWindow();
  EXPECT_GT(parent_.reported.size(), paints + 5);
  EXPECT_EQ(parent_.reported.back(), 0);
}

TEST_F(SliderTest, AReadOnlySliderIgnoresTheMouseButItsOwnerMayMoveIt) {
  CTxSliderCtrl slider(GetAppConfigPath("imagePath"), 1);
  make(slider);
  clickBar(slider, 80);
  EXPECT_EQ(slider.position, 0);
  EXPECT_FALSE(slider.PlusButton().IsWindowEnabled());
  EXPECT_FALSE(slider.MinusButton().IsWindowEnabled());
  ui_.Click(slider.PlusButton());
  EXPECT_EQ(slider.position, 0);
  slider.position = 50;
  slider.Invalidate();
  slider.UpdateWindow();
  EXPECT_EQ(parent_.reported.back(), 50);
}

// A missing picture ends the paint at its piece: without the thumb the
// position is not reported; each missing picture is logged once, never shown
// in a message box.
TEST_F(SliderTest, AMissingPictureEndsThePaintAndNothingIsReportedWithoutTheThumb) {
  const std::string images = GetAppConfigPath("imagePath");
  const struct {
    const char* missing;
    bool barDrawn;
    bool plusMade;
  } cases[] = {
      {"Minus.png", false, false},
      {"SliderBar.png", false, false},
      {"Plus.png", true, false},
      {"Slider.png", true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.missing);
    const std::string folder = programDir_.path() + "without-" + c.missing + "/";
    std::filesystem::create_directories(folder);
    for (const char* name : {"Minus.png", "SliderBar.png", "Plus.png", "Slider.png"})
      if (std::string(name) != c.missing) std::filesystem::copy_file(images + name, folder + name);
    parent_.reported.clear();
    const size_t logBefore = LogText().size();
    {
      CTxSliderCtrl slider(folder, 0);
      make(slider);
      slider.position = 7;
      for (int i = 0; i < 3; ++i) {
        slider.Invalidate();
        slider.UpdateWindow();
      }
      EXPECT_TRUE(parent_.reported.empty());
      EXPECT_EQ(slider.BarRect().Width() > 0, c.barDrawn);
      EXPECT_EQ(slider.PlusButton().GetSafeHwnd() != nullptr, c.plusMade);
      if (!c.barDrawn) {
        // No bar: a click anywhere leaves the position alone.
        ui_.Click(slider, ui::Point {50, 12});
        EXPECT_EQ(slider.position, 7);
      }
      slider.DestroyWindow();
    }
    EXPECT_TRUE(ui_.Dialogs().messageBoxes.empty());
    const std::string log = LogText().substr(logBefore);
    const size_t first = log.find(c.missing);
    EXPECT_NE(first, std::string::npos);
    EXPECT_EQ(log.find(c.missing, first + 1), std::string::npos);
  }
}

TEST_F(SliderTest, ABarNarrowerThanAHundredPixelsHasNoStepsToDivideBy) {
  const std::string folder = programDir_.path() + "narrow/";
  std::filesystem::create_directories(folder);
  const std::string images = GetAppConfigPath("imagePath");
  for (const char* name : {"Minus.png", "Plus.png", "Slider.png"})
    ASSERT_TRUE(ui::Image::Load(images + name).SavePng(folder + name)) << name;
  ASSERT_TRUE(ui::Image::Load(images + "SliderBar.png").Scaled(60, 8).SavePng(folder + "SliderBar.png"));
  CTxSliderCtrl slider(folder, 0);
  make(slider);
  EXPECT_EQ(slider.StepWidth(), 0.0f);
  slider.position = 5;
  clickBar(slider, 30);
  EXPECT_EQ(slider.position, 5);
  ui_.Click(slider.PlusButton());
  EXPECT_EQ(slider.position, 5);
  ui_.Click(slider.MinusButton());
  EXPECT_EQ(slider.position, 1);
}

}  // namespace
