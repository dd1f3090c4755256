// The progress dialog on the virtual clock: one pass that ends by itself, a
// settled meter question, the repeating wait, the cancel button, and the same
// without the butterfly picture (snapshots "dialogs-progress*.png").

#include "app/dialogs/progress_dlg.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/dialogs/tests/dialogs_test_support.h"
#include "shell/app_config.h"

namespace {

using namespace dialogtest;

// Records the percent and the message after every tick; onTick may act.
class WatchedProgressDlg : public CTxProgressDlg {
 public:
  using CTxProgressDlg::CTxProgressDlg;
  struct Tick {
    int percent;
    std::string message;
  };
  std::vector<Tick> ticks;
  std::function<void(WatchedProgressDlg&)> onTick;

 protected:
  void OnTimer(ui::UINT_PTR id) override {
    CTxProgressDlg::OnTimer(id);
    ticks.push_back({Percent(), Message().GetText()});
    if (onTick) onTick(*this);
  }
};

class ProgressDlgTest : public DialogsTest {
 protected:
  void SetUp() override {
    DialogsTest::SetUp();
    UseProgramFolder();
  }
  HostMeterFlags flags_;
};

TEST_F(ProgressDlgTest, OnePassEndsByItselfWithTheFinishingMessage) {
  WatchedProgressDlg dlg("unused", 0, 1, flags_);
  dlg.onTick = [&](WatchedProgressDlg& d) {
    if (d.ticks.size() == 13) {
      const ui::Image picture = Snapshot(d, "progress");
      // The bar has grown to about half its length; its right half is still white.
      const ui::Rect bar = d.Bar().GetRectInParent();
      EXPECT_NE(ui_.ProbePixel(d, {bar.left + bar.Width() / 4, bar.top + 15}), 0xFFFFFFFFu);
      EXPECT_EQ(ui_.ProbePixel(d, {bar.right - 40, bar.top + 15}), 0xFFFFFFFFu);
      EXPECT_GT(CountNear(ui_.Snapshot(d.Message()), 0x363636, 40), 30);
      EXPECT_TRUE(d.Butterfly().IsWindowVisible());
      EXPECT_EQ(picture.Width(), 500);
    }
  };
  const int64_t start = ui_.NowMs();
  EXPECT_EQ(dlg.DoModal(), ui::IDCANCEL);
  // 27 ticks: the percent passes 100 at the 27th and the dialog closes.
  EXPECT_EQ(ui_.NowMs() - start, 27 * 200);
  ASSERT_EQ(dlg.ticks.size(), 27u);
  EXPECT_EQ(dlg.ticks[0].message, GetLocalizedString(1835) + "...");
  EXPECT_EQ(dlg.ticks[23].message, GetLocalizedString(1835) + "...");  // percent 96
  EXPECT_EQ(dlg.ticks[24].message, GetLocalizedString(1251));          // percent 100
  const std::string log = LogText();
  EXPECT_NE(log.find("Meter connecting operation started"), std::string::npos);
  EXPECT_NE(log.find("Meter connecting operation finished"), std::string::npos);
}

TEST_F(ProgressDlgTest, TheMeterFlagsEndTheWait) {
  struct Case {
    int mode;
    int meterPresent, resultReady, awaiting;
    size_t ticksBeforeFlags;  // the flags are set after this many ticks
    size_t closesAfter;       // ticks until the dialog is gone (0: still open at 60)
  };
  const Case cases[] = {
      {0, 0, 1, 0, 0, 1},   // a result without a meter: the next tick closes it
      {1, 0, 1, 0, 5, 6},
      {1, 1, 0, 0, 3, 4},   // repeating: the meter is there and read
      {1, 1, 0, 1, 0, 0},   // repeating: present but still awaited keeps it open
      {1, 0, 0, 0, 0, 0},   // repeating without a meter: keeps going round
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " after " << c.ticksBeforeFlags);
    HostMeterFlags flags;
    WatchedProgressDlg dlg("Waiting for the meter", c.mode, 1, flags);
    auto setFlags = [&] {
      flags.meterPresent = c.meterPresent;
      flags.resultReady = c.resultReady;
      flags.awaitingMeterData = c.awaiting;
    };
    if (c.ticksBeforeFlags == 0) setFlags();
    dlg.onTick = [&](WatchedProgressDlg& d) {
      if (d.ticks.size() == c.ticksBeforeFlags) setFlags();
      if (d.ticks.size() == 60) d.EndDialog(ui::IDRETRY);
    };
    const int result = static_cast<int>(dlg.DoModal());
    if (c.closesAfter) {
      EXPECT_EQ(result, ui::IDCANCEL);
      EXPECT_EQ(dlg.ticks.size(), c.closesAfter);
    } else {
      EXPECT_EQ(result, ui::IDRETRY);
      // The bar went round: back to the start after passing 100.
      EXPECT_EQ(dlg.ticks[26].percent, 4);
      EXPECT_EQ(dlg.ticks[26].message, "Waiting for the meter");
    }
  }
}

TEST_F(ProgressDlgTest, TheCancelButtonEndsItWithOk) {
  WatchedProgressDlg dlg("Waiting", 1, 1, flags_);
  dlg.onTick = [&](WatchedProgressDlg& d) {
    if (d.ticks.size() == 3) ui_.Click(d.CancelButton());
  };
  EXPECT_EQ(dlg.DoModal(), ui::IDOK);
  EXPECT_EQ(dlg.ticks.size(), 3u);
}

TEST_F(ProgressDlgTest, WithoutItsButterflyItStillEndsByItself) {
  UseFolderWithoutPictures();
  WatchedProgressDlg dlg("unused", 0, 1, flags_);
  dlg.onTick = [&](WatchedProgressDlg& d) {
    if (d.ticks.size() == 20) Snapshot(d, "progress-no-picture");
  };
  EXPECT_EQ(dlg.DoModal(), ui::IDCANCEL);
  EXPECT_EQ(dlg.ticks.size(), 27u);
  EXPECT_NE(LogText().find("butterfly.png"), std::string::npos);
}

}  // namespace
