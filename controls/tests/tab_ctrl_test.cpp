// The tab bar: the tiling of its background (probed on headless snapshots),
// which tab shows active after clicks and calls, read-only clicks, and the
// tabs' placement. The pictures are colour blocks made for the test.

#include <gtest/gtest.h>

#include "controls/tests/solid_picture.h"
#include "controls/tests/test_support.h"
#include "controls/tx_messages.h"
#include "controls/tx_tab_ctrl.h"

using namespace ui;
using txtest::Px;

namespace {

constexpr COLORREF kEnd = RGB(200, 40, 40), kTileLeft = RGB(30, 160, 60), kTileRight = RGB(30, 60, 200);
constexpr COLORREF kActive = RGB(240, 200, 20), kInactive = RGB(120, 120, 120);
constexpr COLORREF kDialogFace = kColorBtnFace;

class TabBar : public txtest::ControlsTest {
 protected:
  // A parent of the given client width holding a bar with a 200-pixel end
  // picture and a 30-pixel background picture (left half green, right half
  // blue, so a squeezed copy tells itself from a cut one).
  void Make(int width, bool withEnd = true) {
    ASSERT_TRUE(parent.CreateTop(Rect::FromXYWH(10, 10, width, 120)));
    const std::string end =
        withEnd ? txtest::SolidPicture(programDir_, "end.png", 200, 55, {kEnd}) : programDir_ + "missing.png";
    const std::string tile = txtest::SolidPicture(programDir_, "tile.png", 30, 55, {kTileLeft, kTileRight});
    bar = std::make_unique<CTxTabCtrl>(101, tile, end, &parent);
    ASSERT_TRUE(bar->Create(101));
    bar->ShowWindow(SW_SHOW);
    const std::string on = txtest::SolidPicture(programDir_, "on.png", 10, 39, {kActive});
    const std::string off = txtest::SolidPicture(programDir_, "off.png", 10, 39, {kInactive});
    for (auto which : {CTxTabCtrl::TAB1, CTxTabCtrl::TAB2}) bar->SetButtonImages(which, on, on, on, off, off, off);
  }
  // Which tab shows its active pictures: 1, 2, or 0 when not exactly one.
  int ActiveTab() {
    const bool first = ui.ProbePixel(*bar, Point(165, 30)) == Px(kActive);
    const bool second = ui.ProbePixel(*bar, Point(285, 30)) == Px(kActive);
    return first == second ? 0 : first ? 1 : 2;
  }

  txtest::Parent parent;
  std::unique_ptr<CTxTabCtrl> bar;
};

}  // namespace

TEST_F(TabBar, TilesTheBackgroundAndSqueezesTheLastCopyBeforeTheEndPicture) {
  Make(800);
  EXPECT_EQ(bar->GetRectInParent(), Rect(0, 0, 800, 55));
  EXPECT_EQ(bar->GetStyle() & (WS_CHILD | WS_CAPTION), WS_CHILD);
  const Image shot = Snapshot(*bar, "txtabctrl-tiling");
  // The end picture at 800 - 200 - 10 = 590 .. 789, the dialog's own face
  // in the last 10 pixels.
  EXPECT_EQ(shot.GetPixel(590, 5), Px(kEnd));
  EXPECT_EQ(shot.GetPixel(789, 50), Px(kEnd));
  EXPECT_EQ(shot.GetPixel(790, 5), Px(kDialogFace));
  EXPECT_EQ(shot.GetPixel(799, 54), Px(kDialogFace));
  // 19 whole copies over 0 .. 569 (above the tabs), each green then blue.
  for (int copy : {0, 5, 18}) {
    SCOPED_TRACE(copy);
    EXPECT_EQ(shot.GetPixel(copy * 30 + 2, 5), Px(kTileLeft));
    EXPECT_EQ(shot.GetPixel(copy * 30 + 27, 5), Px(kTileRight));
  }
  // The twentieth squeezed into 570 .. 589: blue from 580 on, not from 585.
  EXPECT_EQ(shot.GetPixel(578, 5), Px(kTileLeft));
  EXPECT_EQ(shot.GetPixel(582, 5), Px(kTileRight));
  EXPECT_EQ(shot.GetPixel(589, 5), Px(kTileRight));

  // A taller bar stretches both pictures to its height.
  bar->SetTabCtrlHeight(70);
  EXPECT_EQ(bar->GetRectInParent(), Rect(0, 0, 800, 70));
  EXPECT_EQ(ui.ProbePixel(*bar, Point(700, 68)), Px(kEnd));
  EXPECT_EQ(ui.ProbePixel(*bar, Point(10, 68)), Px(kTileLeft));
}

TEST_F(TabBar, NoRoomOrNoEndPictureLeavesTheBackgroundOut) {
  {
    SCOPED_TRACE("a bar narrower than its end picture");
    Make(150);
    // 150 - 200 - 10 < 0: the end picture from x = -60, no background copy.
    const Image shot = ui.Snapshot(*bar);
    EXPECT_EQ(shot.GetPixel(0, 5), Px(kEnd));
    EXPECT_EQ(shot.GetPixel(139, 5), Px(kEnd));
    EXPECT_EQ(shot.GetPixel(145, 5), Px(kDialogFace));
    EXPECT_EQ(txtest::CountNear(shot, kTileLeft, 10) + txtest::CountNear(shot, kTileRight, 10), 0);
  }
  bar.reset();
  parent.DestroyWindow();
  {
    SCOPED_TRACE("an exact fit");
    Make(810);
    const Image shot = ui.Snapshot(*bar);
    EXPECT_EQ(shot.GetPixel(598, 5), Px(kTileRight));
    EXPECT_EQ(shot.GetPixel(600, 5), Px(kEnd));
    EXPECT_EQ(shot.GetPixel(805, 5), Px(kDialogFace));
  }
  bar.reset();
  parent.DestroyWindow();
  {
    SCOPED_TRACE("a missing end picture");
    Make(800, false);
    const Image shot = ui.Snapshot(*bar);
    EXPECT_EQ(txtest::CountNear(shot, kTileLeft, 10) + txtest::CountNear(shot, kTileRight, 10), 0);
    EXPECT_EQ(shot.GetPixel(5, 5), Px(kDialogFace));
  }
}

TEST_F(TabBar, ClicksMakeTheTabActiveAndReachTheParentUnlessReadOnly) {
  Make(800);
  EXPECT_EQ(ActiveTab(), 1);
  EXPECT_EQ(bar->GetReadOnly(), 0);

  bar->SetReadOnly(1);
  ui.Click(*bar, Point(300, 40));
  EXPECT_EQ(ActiveTab(), 1);
  EXPECT_TRUE(parent.notes.empty()) << "read-only: nothing reaches the parent";

  bar->SetReadOnly(0);
  ui.Click(*bar, Point(300, 40));
  EXPECT_EQ(ActiveTab(), 2);
  ASSERT_EQ(parent.notes.size(), 1u);
  EXPECT_EQ(parent.notes[0].message, WM_TX_CLICKED);
  EXPECT_EQ(parent.notes[0].wParam, CTxTabCtrl::kTab2Id);
  EXPECT_EQ(parent.notes[0].lParam, 0);

  ui.Click(*bar, Point(200, 40));
  EXPECT_EQ(ActiveTab(), 1);
  ASSERT_EQ(parent.notes.size(), 2u);
  EXPECT_EQ(parent.notes[1].wParam, CTxTabCtrl::kTab1Id);
}

TEST_F(TabBar, TheOwnerChoosesTheActiveTab) {
  Make(800);
  const struct {
    const char* call;
    int arg;
    bool stateImages;  // SetStateImages, else SetActiveTab
    int active;
  } steps[] = {
      {"SetStateImages(0x1001)", 0x1001, true, 2},  {"SetStateImages(5) keeps tab 2", 5, true, 2},
      {"SetStateImages(0x10000)", 0x10000, true, 1}, {"SetActiveTab(2)", 2, false, 2},
      {"SetActiveTab(1)", 1, false, 1},              {"SetActiveTab(7) is tab 2", 7, false, 2},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.call);
    if (s.stateImages) {
      bar->SetStateImages(s.arg);
    } else {
      bar->SetActiveTab(s.arg);
      bar->Invalidate();  // SetActiveTab does not repaint
    }
    EXPECT_EQ(ActiveTab(), s.active);
  }
  EXPECT_TRUE(parent.notes.empty());
}

TEST_F(TabBar, TabsSitAt160By25AndMoveTogether) {
  Make(800);
  CTxTabButtonControl* tab1 = static_cast<CTxTabButtonControl*>(bar->GetDlgItem(CTxTabCtrl::kTab1Id));
  CTxTabButtonControl* tab2 = static_cast<CTxTabButtonControl*>(bar->GetDlgItem(CTxTabCtrl::kTab2Id));
  ASSERT_TRUE(tab1 && tab2);
  EXPECT_EQ(tab1->GetRectInParent(), Rect::FromXYWH(160, 25, 121, 39));
  EXPECT_EQ(tab2->GetRectInParent(), Rect::FromXYWH(281, 25, 121, 39));
  ASSERT_NE(tab1->GetFont(), nullptr);
  EXPECT_EQ(*tab1->GetFont(), Font("Arial", 17, FW_BOLD));
  bar->SetBtnPosition(10, 8);
  EXPECT_EQ(tab1->GetRectInParent(), Rect::FromXYWH(10, 8, 121, 39));
  EXPECT_EQ(tab2->GetRectInParent(), Rect::FromXYWH(131, 8, 121, 39));
  int x = 0, y = 0, h = 0;
  bar->GetBtnPosition(x, y, h);
  EXPECT_EQ(x, 10);
  EXPECT_EQ(y, 8);
  EXPECT_EQ(h, 39);
  // Escape does not end the bar.
  bar->SendMessage(WM_COMMAND, IDCANCEL);
  EXPECT_TRUE(bar->IsWindowVisible());
}
