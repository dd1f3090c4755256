// What the controls, dialogs and frames rely on in the window layer itself:
// a window's own scroll bars outside its client area, focus coming back with
// the activation, Alt keys as system keys, creation hooks, and modal loops
// that notice a task ended them.

#include <thread>

#include "platform/ui/tests/test_support.h"

namespace uitest {
namespace {

class OwnScrollBars : public UiTest {
 protected:
  TestWindow top{"top", &log};
  TestWindow win{"win", &log};
  TestWindow child{"child", &log};
  std::vector<Size> sizes;

  void SetUp() override {
    top.CreateTop(Rect(0, 0, 300, 300));
    win.hook = [this](UINT m, WPARAM, LPARAM lp, LRESULT*) {
      if (m == WM_SIZE) sizes.push_back(Size(LOWORD(lp), HIWORD(lp)));
      return false;
    };
    win.CreateChild(&top, Rect(10, 10, 210, 110), 1);
    win.fill = RGB(0, 200, 0);
    child.CreateChild(&win, Rect(150, 0, 200, 100), 2);  // reaches under the bar's strip
    child.fill = RGB(200, 0, 0);
    sizes.clear();
  }
};

TEST_F(OwnScrollBars, ARangeLargerThanThePageShowsTheBarOutsideTheClientArea) {
  SCROLLINFO si;
  si.fMask = SIF_RANGE | SIF_PAGE;
  si.nMax = 299;
  si.nPage = 100;
  win.SetScrollInfo(SB_VERT, si);
  EXPECT_TRUE(win.GetStyle() & WS_VSCROLL);
  EXPECT_EQ(win.GetClientRect(), Rect(0, 0, 183, 100));
  EXPECT_EQ(sizes, std::vector<Size>{Size(183, 100)});
  // The bar's strip shows the bar, not the child under it; the child is
  // clipped to the client area, and the mouse there is the window's.
  EXPECT_EQ(ui.ProbePixel(win, Point(190, 50)), Px(RGB(240, 240, 240)));
  EXPECT_EQ(ui.ProbePixel(win, Point(170, 50)), Px(RGB(200, 0, 0)));
  EXPECT_EQ(WindowFromPoint(win.ClientToScreen(Point(190, 50))), &win);
  EXPECT_EQ(win.DefWindowProc(WM_NCHITTEST, 0, LParamFromPoint(win.ClientToScreen(Point(190, 50)))), HTVSCROLL);
  // Positions stay within the range the page leaves.
  EXPECT_EQ(win.SetScrollPos(SB_VERT, 500), 0);
  EXPECT_EQ(win.GetScrollPos(SB_VERT), 200);
  // A range the page covers hides the bar again.
  win.SetScrollRange(SB_VERT, 0, 50);
  si.fMask = SIF_PAGE;
  si.nPage = 100;
  win.SetScrollInfo(SB_VERT, si);
  EXPECT_FALSE(win.GetStyle() & WS_VSCROLL);
  EXPECT_EQ(win.GetClientRect(), Rect(0, 0, 200, 100));
  EXPECT_EQ(ui.ProbePixel(win, Point(190, 50)), Px(RGB(200, 0, 0)));
}

TEST_F(OwnScrollBars, ScrollWindowMovesTheChildren) {
  win.ScrollWindow(-20, 5);
  EXPECT_EQ(child.GetRectInParent(), Rect(130, 5, 180, 105));
}

TEST(Activation, TheFocusComesBackWhenAWindowIsActivatedAgain) {
  HeadlessSession session;
  TestWindow a{"a"}, b{"b"}, field{"field"}, other{"other"};
  a.CreateTop(Rect(0, 0, 200, 200));
  field.CreateChild(&a, Rect(10, 10, 100, 30), 1);
  b.CreateTop(Rect(300, 0, 500, 200));
  other.CreateChild(&b, Rect(10, 10, 100, 30), 2);
  field.SetFocus();
  other.SetFocus();  // activates b
  EXPECT_EQ(GetActiveWindow(), &b);
  SetActiveWindow(&a);
  EXPECT_EQ(GetFocus(), &field);
  SetActiveWindow(&b);
  EXPECT_EQ(GetFocus(), &other);
}

TEST(Keys, AltMakesSystemKeysAndCharacters) {
  HeadlessSession session;
  TestWindow top{"top"};
  top.CreateTop(Rect(0, 0, 100, 100));
  top.SetFocus();
  session->KeyDown(VK_MENU);
  session->PressKey('X');
  session->KeyUp(VK_MENU);
  session->PressKey('X');
  std::vector<UINT> keys;
  for (UINT m : top.received)
    if (m >= WM_KEYDOWN && m <= WM_SYSCHAR) keys.push_back(m);
  EXPECT_EQ(keys, (std::vector<UINT>{WM_SYSKEYDOWN, WM_SYSKEYDOWN, WM_SYSCHAR, WM_SYSKEYUP, WM_SYSKEYUP, WM_KEYDOWN,
                                     WM_CHAR, WM_KEYUP}));
}

// A window whose creation hooks change what is made.
class HookedWindow : public TestWindow {
 public:
  using TestWindow::TestWindow;
  DWORD styleAtCreate = 0;
  bool PreCreateWindow(CREATESTRUCT& cs) override {
    cs.style |= WS_TABSTOP;
    cs.cx = 77;
    return cs.id != 99;  // id 99: refused
  }
  void PreSubclassWindow() override { ModifyStyle(0, WS_GROUP); }
  LRESULT WindowProc(UINT m, WPARAM wp, LPARAM lp) override {
    if (m == WM_CREATE) styleAtCreate = GetStyle();
    return TestWindow::WindowProc(m, wp, lp);
  }
};

TEST(Creation, PreCreateWindowChangesTheParametersAndPreSubclassWindowRunsBeforeCreate) {
  HeadlessSession session;
  TestWindow top{"top"};
  top.CreateTop(Rect(0, 0, 200, 200));
  HookedWindow w{"w"}, refused{"refused"};
  ASSERT_TRUE(w.CreateChild(&top, Rect(0, 0, 10, 10), 1));
  EXPECT_EQ(w.GetClientRect().Width(), 77);
  EXPECT_TRUE(w.styleAtCreate & WS_TABSTOP);
  EXPECT_TRUE(w.styleAtCreate & WS_GROUP);
  EXPECT_FALSE(refused.CreateChild(&top, Rect(0, 0, 10, 10), 99));
  EXPECT_FALSE(IsWindow(refused.GetSafeHwnd()));
}

TEST(Loops, AModalLoopEndedByATaskDoesNotWaitForAnotherMessage) {
  HeadlessSession session;
  bool done = false;
  std::thread worker([&] { InvokeSync([&] { done = true; }); });
  EXPECT_TRUE(RunModalLoop([&] { return done; }));
  worker.join();
}

}  // namespace
}  // namespace uitest
