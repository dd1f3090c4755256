// The no-meter screen on the screen host's test fixture: its windows and
// their places (English and German), what it does to the host and the tabs,
// and its watcher's busy box, which runs on the GUI thread while the test's
// loop sits in the box's modal loop (a helper thread acts inside it).

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "app/dialogs/progress_dlg.h"
#include "app/host/tests/host_test_support.h"
#include "app/screens/connected_screen.h"
#include "app/screens/informatics_screen.h"
#include "app/screens/meter_screens.h"
#include "app/screens/tests/screens_test_support.h"
#include "shell/app_config.h"
#include "controls/tx_library.h"
#include "controls/tx_messages.h"

namespace {


class NoMeterScreen : public screenstest::MeterScreensTest {
 protected:
  CMeterClarivaneInformaticsView* View() {
    return host_ ? dynamic_cast<CMeterClarivaneInformaticsView*>(host_->meterInfoView) : nullptr;
  }
  // Runs the loop (the virtual clock and real time, for the watcher) until
  // done answers true; false after about five seconds.
  bool RunUntil(const std::function<bool()>& done) {
    for (int i = 0; i < 500; ++i) {
      if (done()) return true;
      ui_.AdvanceClock(50);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done();
  }
  // Runs the loop for about ms of real time.
  void RunFor(int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
      ui_.AdvanceClock(50);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
};

// What the screen shows and where, in a host of 1024 x 640 (the view reaches
// from the strip's edge, 184, to the host's; its content starts 20 pixels in,
// at 0.2 W of the host as on the other screens), and what it does to the
// host and to the tabs.
TEST_F(NoMeterScreen, ItsWindowsAndWhatItDoesToTheHost) {
  host_->quickPrintArmed = 0;
  host_->reportCopyStale = 0;
  host_->viewerRequested = 1;
  host_->currentMenuCode = kNavNotes;
  host_->restoreCompleted = 1;
  const int marks = services_.meterTabMarks;
  Show(kMeterInformatics);
  CMeterClarivaneInformaticsView* view = View();
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->GetRectInParent(), ui::Rect(184, 0, 1024, 640));
  EXPECT_EQ(view->ContentLeft(), 20);
  const auto in = [](int left, int top, int right, int bottom) { return ui::Rect(left + 20, top, right + 20, bottom); };
  EXPECT_NE(host_->navigationView, nullptr);

  EXPECT_EQ(view->title().GetText(), GetLocalizedString(1328));
  EXPECT_EQ(view->subtitle().GetText(), GetLocalizedString(1146));
  EXPECT_EQ(view->panelText().GetText(), GetLocalizedString(1134));
  // Title (1, 0.06 H - 5, W - 0.5 W + 60, 0.06 H + 40) but ending where the
  // subtitle starts, 13 below the running position; the panels 40 below the
  // next.
  EXPECT_EQ(view->title().GetRectInParent(), in(1, 33, 470, 71));
  EXPECT_EQ(view->subtitle().GetRectInParent(), in(1, 71, 597, 91));
  ASSERT_NE(view->leftPanel(), nullptr);
  ASSERT_NE(view->rightPanel(), nullptr);
  EXPECT_EQ(view->leftPanel()->GetRectInParent(), in(1, 126, 348, 292));
  EXPECT_EQ(view->rightPanel()->GetRectInParent(), in(368, 126, 715, 292));
  EXPECT_EQ(view->supportBlock().GetRectInParent(), in(1, 481, 551, 600));
  EXPECT_EQ(view->panelText().GetParent(), view->leftPanel());
  EXPECT_EQ(view->panelText().GetDlgCtrlID(), static_cast<int>(kInformaticsPanelTextId));
  EXPECT_EQ(view->panelText().GetRectInParent(), ui::Rect(22, 41, 297, 111));
  EXPECT_EQ(view->hiddenButton().GetDlgCtrlID(), static_cast<int>(kInformaticsHiddenButtonId));
  EXPECT_FALSE(view->hiddenButton().IsWindowVisible());
  EXPECT_EQ(view->meterPicture().GetParent(), view->rightPanel());
  EXPECT_TRUE(view->meterPicture().IsWindowVisible());

  EXPECT_EQ(host_->quickPrintArmed, 1);
  EXPECT_EQ(host_->reportCopyStale, 1);
  EXPECT_EQ(host_->viewerRequested, 0);
  EXPECT_EQ(host_->currentMenuCode, 0);
  EXPECT_EQ(host_->restoreCompleted, 0);
  EXPECT_EQ(host_->meterInfoShown.load(), 1);
  EXPECT_EQ(services_.tabsReadOnly, 1);
  EXPECT_EQ(services_.meterTabMarks, marks + 1);
  EXPECT_TRUE(IsInformaticsWatcherRunning());
  Snapshot(main_, "screens-no-meter");

  // A click on a control of the screen changes nothing.
  view->SendMessage(WM_TX_CLICKED, kInformaticsHiddenButtonId, 0);
  EXPECT_EQ(Current(), "1.19");

  // The next screen gives the tabs back and the watcher has ended.
  ui::Rect third;
  view->leftPanel()->GetLocation(third, 3, eFirstSection, 1);
  EXPECT_EQ(view->hiddenButton().GetRectInParent(), ui::Rect(22, third.top, 142, third.top + 30));
  Show(kMeterConnected);
  EXPECT_EQ(host_->meterInfoView, nullptr);
  EXPECT_EQ(services_.tabsReadOnly, 0);
  EXPECT_EQ(host_->meterInfoShown.load(), 0);
  EXPECT_FALSE(IsInformaticsWatcherRunning());

  // German: the title band 33 higher, both panels 39 taller, the heading
  // 16 taller (the text with it) and the hidden button 13 lower.
  LoadAssetLanguage("DE_DE");
  Show(kMeterInformatics);
  view = View();
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->title().GetRectInParent(), in(1, 33, 470, 104));
  EXPECT_EQ(view->subtitle().GetRectInParent(), in(1, 104, 597, 124));
  EXPECT_EQ(view->leftPanel()->GetRectInParent(), in(1, 159, 348, 364));
  EXPECT_EQ(view->rightPanel()->GetRectInParent(), in(368, 159, 715, 364));
  EXPECT_EQ(view->panelText().GetRectInParent(), ui::Rect(22, 57, 297, 127));
  view->leftPanel()->GetLocation(third, 3, eFirstSection, 1);
  EXPECT_EQ(view->hiddenButton().GetRectInParent().top, third.top + 13);
  Snapshot(main_, "screens-no-meter-de");
}

// The background picture covers the whole view, from the strip's edge: down
// its left side and behind the user's-guide block nothing white is left, the
// picture shows.
TEST_F(NoMeterScreen, TheBackgroundPictureShowsDownTheLeftSideAndBehindTheUsersGuide) {
  Show(kMeterInformatics);
  CMeterClarivaneInformaticsView* view = View();
  ASSERT_NE(view, nullptr);
  const ui::Image picture = ui::LoadImageCached(GetAppConfigPath("imagePath") + "background.png");
  ASSERT_TRUE(picture);
  const ui::Size size = view->GetClientRect().GetSize();
  ui::ImagePainter painter(size.cx, size.cy);
  painter.DrawImage(picture, ui::Rect(0, 0, size.cx, size.cy));
  const ui::Image expected = painter.GetImage();
  const ui::Rect block = view->supportBlock().GetRectInParent();
  // Down the left side (clear of the panels), and in the block's corners
  // away from its texts.
  EXPECT_EQ(view->GetRectInParent().left, host_->navigationView->GetRectInParent().right);
  for (const ui::Point at : {ui::Point(1, 400), ui::Point(40, 100), ui::Point(block.right - 8, block.bottom - 8),
                             ui::Point(block.left + 4, block.bottom - 4)}) {
    SCOPED_TRACE(std::to_string(at.x) + "," + std::to_string(at.y));
    const ui::Argb shown = ui_.ProbePixel(*view, at);
    const ui::Argb want = expected.GetPixel(at.x, at.y);
    EXPECT_NE(shown, 0xFFFFFFFFu);
    for (int shift : {0, 8, 16})
      EXPECT_NEAR(static_cast<int>((shown >> shift) & 0xFF), static_cast<int>((want >> shift) & 0xFF), 2);
  }
  Snapshot(main_, "screens-no-meter-background");
}

// The busy box: shown once per busy period while connectWatch is 1; a box
// that closes itself leaves the period marked, the box's OK sets the host's
// redirect; without connectWatch nothing is shown however long the meter is
// busy.
TEST_F(NoMeterScreen, TheBusyBoxOncePerBusyPeriod) {
  Show(kMeterInformatics);
  int boxes = 0;
  bool pictured = false;
  // Inside the box's loop: the first box is pictured and then sees the meter
  // read (it closes itself), the second is answered with its button.
  hosttest::ModalHelper helper([&] {
    CTxProgressDlg* box = InformaticsBusyDialog();
    if (!box || !box->GetSafeHwnd() || box->Percent() < 8) return false;
    if (box->Percent() >= 8 && !pictured) {
      ++boxes;
      pictured = true;
      EXPECT_EQ(box->Message().GetText(), GetLocalizedString(1547));
      EXPECT_EQ(InformaticsProgressShown(), 1);
      ui_.SaveScreenshot("host-screens-no-meter-busy.png", nullptr);
      ui_.SaveSnapshot(main_, "host-screens-no-meter-under-busy.png");
      if (boxes == 1) {
        host_->meterPresent.store(1);
        host_->awaitingMeterData.store(0);
      } else {
        box->SendMessage(WM_TX_CLICKED, 0, 0);
      }
    }
    return false;
  });
  host_->connectWatch.store(1);
  host_->awaitingMeterData.store(1);
  host_->meterBusy.store(1);
  ASSERT_TRUE(RunUntil([&] { return boxes == 1 && InformaticsBusyDialog() == nullptr; }));
  EXPECT_EQ(InformaticsProgressShown(), 0);  // it closed itself
  EXPECT_EQ(host_->informaticsRedirect.load(), 0);
  // Still the same busy period: no second box.
  RunFor(700);
  EXPECT_EQ(boxes, 1);

  // The meter idle, then busy again: the box once more; its button.
  host_->meterBusy.store(0);
  host_->meterPresent.store(0);
  host_->awaitingMeterData.store(1);
  RunFor(500);
  pictured = false;
  host_->meterBusy.store(1);
  ASSERT_TRUE(RunUntil([&] { return boxes == 2 && InformaticsBusyDialog() == nullptr; }));
  EXPECT_EQ(host_->informaticsRedirect.load(), 1);
  EXPECT_EQ(InformaticsProgressShown(), 1);
  RunFor(500);
  EXPECT_EQ(boxes, 2);
  host_->meterBusy.store(0);
  ASSERT_TRUE(RunUntil([&] { return InformaticsProgressShown() == 0; }));

  // Without connectWatch the meter may be busy as long as it likes.
  host_->connectWatch.store(0);
  pictured = false;
  host_->meterBusy.store(1);
  RunFor(800);
  EXPECT_EQ(boxes, 2);
  EXPECT_EQ(InformaticsBusyDialog(), nullptr);
  helper.Stop();
  host_->meterBusy.store(0);
}

// The screen destroyed from inside its box's loop, as a timer tick that
// builds the next screen does: the box closes, the watcher ends, and the
// meter timer's next screen stands. The same with the host itself torn down
// inside the box's loop (the program's close).
TEST_F(NoMeterScreen, DestroyedWhileItsBoxIsUp) {
  for (bool wholeHost : {false, true}) {
    SCOPED_TRACE(wholeHost);
    Show(kMeterInformatics);
    bool acted = false;
    hosttest::ModalHelper helper([&] {
      CTxProgressDlg* box = InformaticsBusyDialog();
      if (acted || !box || !box->GetSafeHwnd()) return false;
      acted = true;
      if (wholeHost) {
        main_.DestroyWindow();
        host_ = nullptr;
      } else {
        screenstest::ShowMeterScreen(host_, ui_, kMeterConnected);
      }
      return true;
    });
    if (host_) {
      host_->connectWatch.store(1);
      host_->meterBusy.store(1);
    }
    ASSERT_TRUE(RunUntil([&] { return acted && InformaticsBusyDialog() == nullptr; }));
    ASSERT_TRUE(RunUntil([&] { return !IsInformaticsWatcherRunning(); }));
    helper.Stop();
    RunFor(50);  // the ended watcher is joined on the GUI thread
    if (wholeHost) {
      EXPECT_EQ(theScreenHost.load(), nullptr);
    } else {
      EXPECT_NE(dynamic_cast<CMeterConnectedView*>(host_->meterConnectedView), nullptr);
      EXPECT_EQ(host_->meterInfoView, nullptr);
      EXPECT_EQ(host_->informaticsRedirect.load(), 0);
      host_->meterBusy.store(0);
    }
  }
}

}  // namespace
