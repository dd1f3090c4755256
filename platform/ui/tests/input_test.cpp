// Input: focus order, capture, hover and leave, the cursor, hit testing
// (transparent statics, disabled and hidden windows, regions), keys.

#include <memory>
#include <thread>

#include "platform/ui/tests/test_support.h"

namespace uitest {
namespace {

class Focus : public UiTest {
 protected:
  TestWindow top{"top", &log}, a{"a", &log}, b{"b", &log}, c{"c", &log};
  void SetUp() override {
    top.CreateTop(Rect(0, 0, 300, 300));
    a.CreateChild(&top, Rect(0, 0, 50, 50));
    b.CreateChild(&top, Rect(60, 0, 110, 50));
    c.CreateChild(&b, Rect(0, 0, 20, 20));
    log.Clear();
  }
};

TEST_F(Focus, KillFocusGoesToTheOldWindowBeforeSetFocusToTheNewOne) {
  EXPECT_EQ(a.SetFocus(), &top);  // activation gave the top-level window the focus
  std::vector<std::string> during;
  a.hook = [&](UINT m, WPARAM, LPARAM, LRESULT*) {
    if (m == WM_KILLFOCUS) during.push_back(std::string("kill: focus=") + (GetFocus() == &a ? "a" : "?"));
    return false;
  };
  b.hook = [&](UINT m, WPARAM, LPARAM, LRESULT*) {
    if (m == WM_SETFOCUS) during.push_back(std::string("set: focus=") + (GetFocus() == &b ? "b" : "?"));
    return false;
  };
  log.Clear();
  EXPECT_EQ(b.SetFocus(), &a);
  EXPECT_EQ(log.lines, (std::vector<std::string>{"a:WM_KILLFOCUS(b)", "b:WM_SETFOCUS(a)"}));
  EXPECT_EQ(during, (std::vector<std::string>{"kill: focus=a", "set: focus=b"}));
  EXPECT_EQ(GetFocus(), &b);
  log.Clear();
  b.SetFocus();  // no change, no messages
  EXPECT_TRUE(log.lines.empty());
  SetFocus(nullptr);
  EXPECT_EQ(log.lines, (std::vector<std::string>{"b:WM_KILLFOCUS(null)"}));
  EXPECT_EQ(GetFocus(), nullptr);
}

TEST_F(Focus, AKillFocusHandlerThatMovesTheFocusWins) {
  a.SetFocus();
  a.hook = [&](UINT m, WPARAM, LPARAM, LRESULT*) {
    if (m == WM_KILLFOCUS) c.SetFocus();  // a field that sends the focus elsewhere on leaving
    return false;
  };
  log.Clear();
  b.SetFocus();
  EXPECT_EQ(log.lines, (std::vector<std::string>{"a:WM_KILLFOCUS(b)", "c:WM_SETFOCUS(a)"}));
  EXPECT_EQ(GetFocus(), &c);
}

TEST_F(Focus, HidingOrDestroyingTheFocusGivesItToTheParentDisablingDropsIt) {
  c.SetFocus();
  log.Clear();
  c.ShowWindow(SW_HIDE);
  EXPECT_EQ(log.Matching("FOCUS"), (std::vector<std::string>{"c:WM_KILLFOCUS(b)", "b:WM_SETFOCUS(c)"}));
  EXPECT_EQ(GetFocus(), &b);
  log.Clear();
  b.EnableWindow(false);
  EXPECT_EQ(log.Matching("FOCUS"), (std::vector<std::string>{"b:WM_KILLFOCUS(null)"}));
  EXPECT_EQ(GetFocus(), nullptr);
  b.EnableWindow(true);
  c.ShowWindow(SW_SHOW);
  c.SetFocus();
  log.Clear();
  b.DestroyWindow();  // the focus was in a child of the destroyed window
  EXPECT_EQ(log.Matching("FOCUS"), (std::vector<std::string>{"c:WM_KILLFOCUS(null)"}));
  EXPECT_EQ(GetFocus(), nullptr);
}

TEST_F(Focus, KeysGoToTheFocusWindowElseToTheActiveWindow) {
  b.SetFocus();
  log.Clear();
  ui.PressKey(VK_RETURN);
  EXPECT_EQ(log.lines, (std::vector<std::string>{"b:WM_KEYDOWN(13)", "b:WM_CHAR(13)", "b:WM_KEYUP"}));
  SetFocus(nullptr);
  log.Clear();
  ui.PressKey(VK_LEFT);
  EXPECT_EQ(log.lines, (std::vector<std::string>{"top:WM_KEYDOWN(37)", "top:WM_KEYUP"}));
}

TEST_F(Focus, ShiftStateIsReadWithGetKeyState) {
  b.SetFocus();
  bool shiftSeen = false;
  b.hook = [&](UINT m, WPARAM, LPARAM, LRESULT*) {
    if (m == WM_KEYDOWN && (GetKeyState(VK_SHIFT) & 0x8000)) shiftSeen = true;
    return false;
  };
  ui.KeyDown(VK_SHIFT);
  ui.PressKey(VK_TAB);
  ui.KeyUp(VK_SHIFT);
  EXPECT_TRUE(shiftSeen);
  EXPECT_FALSE(GetKeyState(VK_SHIFT) & 0x8000);
}

class Mouse : public UiTest {
 protected:
  TestWindow top{"top", &log}, button{"button", &log}, other{"other", &log};
  void SetUp() override {
    top.CreateTop(Rect(100, 100, 500, 400));
    button.CreateChild(&top, Rect(10, 10, 110, 40));
    other.CreateChild(&top, Rect(200, 10, 300, 40));
    log.Clear();
  }
};

TEST_F(Mouse, CaptureKeepsTheMouseUntilReleased) {
  button.hook = [&](UINT m, WPARAM, LPARAM, LRESULT*) {
    if (m == WM_LBUTTONDOWN) button.SetCapture();
    if (m == WM_LBUTTONUP) ReleaseCapture();
    return false;
  };
  ui.MouseDown(Point(120, 120));
  EXPECT_EQ(GetCapture(), &button);
  log.Clear();
  ui.MouseMove(Point(320, 120));  // over "other": still the button's
  EXPECT_EQ(button.Count(WM_MOUSEMOVE), 1);
  EXPECT_EQ(other.Count(WM_MOUSEMOVE), 0);
  ui.MouseUp(Point(50, 50));  // outside the top-level window altogether
  EXPECT_EQ(log.lines, (std::vector<std::string>{"button:WM_LBUTTONUP(-60,-60)", "button:WM_CAPTURECHANGED"}));
  EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(Mouse, TheTargetIsChosenWhenTheInputIsTakenOut) {
  button.hook = [&](UINT m, WPARAM, LPARAM, LRESULT*) {
    if (m == WM_LBUTTONDOWN) button.SetCapture();
    return false;
  };
  ui.SetAutoPump(false);
  ui.MouseDown(Point(120, 120));
  ui.MouseUp(Point(320, 120));  // queued before the press was handled
  ui.SetAutoPump(true);
  ui.Pump();
  EXPECT_EQ(log.lines, (std::vector<std::string>{"button:WM_LBUTTONDOWN(10,10)", "button:WM_LBUTTONUP(210,10)"}));
  EXPECT_EQ(other.Count(WM_LBUTTONUP), 0);
}

TEST_F(Mouse, SetCaptureTellsThePreviousCaptureWindow) {
  button.SetCapture();
  log.Clear();
  EXPECT_EQ(other.SetCapture(), &button);
  EXPECT_EQ(log.lines, (std::vector<std::string>{"button:WM_CAPTURECHANGED"}));
  other.DestroyWindow();
  EXPECT_EQ(GetCapture(), nullptr);
}

// Arms hover and leave tracking on its first mouse move, as the gradient
// button and the picture tile do.
void trackOnMove(TestWindow& w, DWORD hoverMs) {
  auto tracking = std::make_shared<bool>(false);
  w.hook = [&w, hoverMs, tracking](UINT m, WPARAM, LPARAM, LRESULT*) {
    if (m == WM_MOUSEMOVE && !*tracking) {
      TRACKMOUSEEVENT tme;
      tme.dwFlags = TME_HOVER | TME_LEAVE;
      tme.hwndTrack = w.GetSafeHwnd();
      tme.dwHoverTime = hoverMs;
      *tracking = TrackMouseEvent(&tme);
      EXPECT_TRUE(*tracking);
    }
    if (m == WM_MOUSELEAVE) *tracking = false;
    return false;
  };
}

TEST_F(Mouse, HoverAfterTheHoverTimeAndLeaveWhenThePointerGoes) {
  trackOnMove(button, 1);
  ui.MouseMove(Point(120, 120));
  EXPECT_TRUE(log.Matching("HOVER").empty());
  ui.AdvanceClock(1);
  EXPECT_EQ(log.Matching("HOVER"), (std::vector<std::string>{"button:WM_MOUSEHOVER(10,10)"}));
  log.Clear();
  button.hook = nullptr;
  ui.MouseMove(Point(320, 120));
  // The leave comes before the other window's move.
  EXPECT_EQ(log.lines, (std::vector<std::string>{"button:WM_MOUSELEAVE"}));
  EXPECT_EQ(other.Count(WM_MOUSEMOVE), 1);
  ui.MouseMove(Point(121, 121));
  ui.AdvanceClock(1000);  // not tracking any more: no report
  EXPECT_TRUE(log.Matching("HOVER").empty());
}

TEST_F(Mouse, HoverWaitsUntilThePointerRests) {
  trackOnMove(button, HOVER_DEFAULT);  // 400 ms
  ui.MouseMove(Point(120, 120));
  ui.AdvanceClock(300);
  ui.MouseMove(Point(121, 121));  // within the hover square: the time runs on
  ui.AdvanceClock(99);
  EXPECT_TRUE(log.Matching("HOVER").empty());
  ui.AdvanceClock(1);
  EXPECT_EQ(log.Matching("HOVER"), (std::vector<std::string>{"button:WM_MOUSEHOVER(11,11)"}));
  log.Clear();
  ui.MouseMove(Point(320, 120));  // leave ends the tracking
  ui.MouseMove(Point(130, 120));  // back: armed again
  ui.AdvanceClock(300);
  ui.MouseMove(Point(140, 120));  // out of the square: the time starts again
  ui.AdvanceClock(300);
  EXPECT_TRUE(log.Matching("HOVER").empty());
  ui.AdvanceClock(100);
  EXPECT_EQ(log.Matching("HOVER"), (std::vector<std::string>{"button:WM_MOUSEHOVER(30,10)"}));
}

TEST_F(Mouse, TrackingAWindowThePointerIsNotOverReportsLeaveAtOnce) {
  ui.MouseMove(Point(320, 120));
  TRACKMOUSEEVENT tme;
  tme.dwFlags = TME_LEAVE;
  tme.hwndTrack = button.GetSafeHwnd();
  EXPECT_TRUE(TrackMouseEvent(&tme));
  ui.Pump();
  EXPECT_EQ(log.Matching("LEAVE"), (std::vector<std::string>{"button:WM_MOUSELEAVE"}));
}

TEST_F(Mouse, MovingOntoAChildLeavesTheParent) {
  TestWindow inner("inner", &log);
  inner.CreateChild(&button, Rect(50, 0, 100, 30));
  trackOnMove(button, 1000);
  ui.MouseMove(Point(115, 115));
  log.Clear();
  ui.MouseMove(Point(165, 115));
  EXPECT_EQ(log.Matching("LEAVE"), (std::vector<std::string>{"button:WM_MOUSELEAVE"}));
}

// The month calendar's shape: a topmost pop-up with a mouse hook closes on
// a press outside its rectangle (on the program's windows, on no window, or
// in another program, seen as the loss of activation) and stays for a press
// inside; the hook sees the press before the window under it does.
TEST_F(Mouse, AMouseHookSeesEveryPressFirstSoAPopupClosesOnAPressOutside) {
  top.logged.insert(WM_LBUTTONDOWN);
  struct Case {
    const char* where;
    std::function<void(HeadlessBackend&)> press;
    bool closes;
    bool ownerGetsIt;  // the press reaches the owner after the hook
  };
  const Case cases[] = {
      {"inside the pop-up, on its edge", [](HeadlessBackend& u) { u.Click(Point(600, 100)); }, false, false},
      {"on the owner", [](HeadlessBackend& u) { u.Click(Point(450, 300)); }, true, true},
      {"on no window", [](HeadlessBackend& u) { u.Click(Point(900, 700), MouseButton::Right); }, true, false},
      {"in another program", [](HeadlessBackend& u) {
         BackendInput::Activated(nullptr);
         u.Pump();
       }, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    top.SetFocus();
    TestWindow popup("popup", &log);
    popup.CreateTop(Rect(600, 100, 860, 346), WS_POPUP | WS_VISIBLE, &top);
    std::vector<std::string> seen;
    const HWND popupHwnd = popup.GetSafeHwnd();
    int hook = SetMouseHook([&](UINT msg, const Point* screen) {
      seen.push_back(msg == WM_RBUTTONDOWN ? "right" : screen ? "press" : "elsewhere");
      if (IsWindow(popupHwnd) && (!screen || !popup.GetWindowRect().Contains(*screen))) popup.DestroyWindow();
    });
    log.Clear();
    c.press(ui);
    EXPECT_EQ(IsWindow(popupHwnd), !c.closes);
    EXPECT_EQ(seen.size(), 1u);
    EXPECT_EQ(log.Matching("top:WM_LBUTTONDOWN").size(), c.ownerGetsIt ? 1u : 0u);
    EXPECT_TRUE(UnhookMouseHook(hook));
    EXPECT_FALSE(UnhookMouseHook(hook));
    ui.Click(Point(450, 300));
    EXPECT_EQ(seen.size(), 1u);  // unhooked
  }
}

// The application's wait cursor covers every window, whatever their
// WM_SETCURSOR sets, until every begin has its end; a worker sets it too.
TEST_F(Mouse, TheWaitCursorCoversEveryWindowUntilItsLastEnd) {
  other.hook = [](UINT m, WPARAM, LPARAM, LRESULT* r) {
    if (m != WM_SETCURSOR) return false;
    SetCursor(Cursor::Hand);
    *r = 1;
    return true;
  };
  ui.MouseMove(Point(320, 120));
  EXPECT_EQ(ui.GetCursor(), Cursor::Hand);
  BeginWaitCursor();
  EXPECT_EQ(ui.GetCursor(), Cursor::Wait);
  std::thread([] { BeginWaitCursor(); }).join();
  ui.Pump();
  ui.MouseMove(Point(120, 120));
  ui.MouseMove(Point(320, 120));
  EXPECT_EQ(ui.GetCursor(), Cursor::Wait);
  EndWaitCursor();
  EXPECT_EQ(ui.GetCursor(), Cursor::Wait);  // one begin left
  std::thread([] { EndWaitCursor(); }).join();
  ui.Pump();
  EXPECT_EQ(ui.GetCursor(), Cursor::Hand);
  EndWaitCursor();  // one end too many changes nothing
  EXPECT_EQ(ui.GetCursor(), Cursor::Hand);
}

TEST_F(Mouse, TheCursorComesFromSetCursorHandlersElseTheClass) {
  RegisterClass(WindowClass{"IBeamClass", 0, Cursor::IBeam, std::nullopt});
  TestWindow edit("edit");
  edit.CreateChild(&top, Rect(10, 100, 110, 130), 0, WS_CHILD | WS_VISIBLE, "IBeamClass");
  other.hook = [](UINT m, WPARAM, LPARAM, LRESULT* r) {
    if (m != WM_SETCURSOR) return false;
    SetCursor(Cursor::Hand);
    *r = 1;
    return true;
  };
  ui.MouseMove(Point(120, 120));
  EXPECT_EQ(ui.GetCursor(), Cursor::Arrow);
  ui.MouseMove(Point(320, 120));
  EXPECT_EQ(ui.GetCursor(), Cursor::Hand);
  EXPECT_EQ(GetCursor(), Cursor::Hand);
  ui.MouseMove(Point(120, 210));
  EXPECT_EQ(ui.GetCursor(), Cursor::IBeam);
  ui.MouseMove(Point(5, 5));  // over no window
  EXPECT_EQ(ui.GetCursor(), Cursor::Arrow);
  EXPECT_EQ(GetCursorPos(), Point(5, 5));
}

TEST_F(Mouse, DoubleClicksOnlyForClassesThatAskForThem) {
  RegisterClass(WindowClass{"DblClass", CS_DBLCLKS, Cursor::Arrow, std::nullopt});
  TestWindow dbl("dbl", &log);
  dbl.CreateChild(&top, Rect(10, 100, 110, 130), 0, WS_CHILD | WS_VISIBLE, "DblClass");
  log.Clear();
  ui.DoubleClick(Point(120, 210));
  ui.DoubleClick(Point(120, 120));
  EXPECT_EQ(log.Matching("dbl:"), (std::vector<std::string>{"dbl:WM_LBUTTONDOWN(10,10)", "dbl:WM_LBUTTONUP(10,10)",
                                                            "dbl:WM_LBUTTONDBLCLK(10,10)", "dbl:WM_LBUTTONUP(10,10)"}));
  EXPECT_EQ(button.Count(WM_LBUTTONDOWN), 2);
  EXPECT_EQ(button.Count(WM_LBUTTONDBLCLK), 0);
}

// A class style changed through one window (SetClassLong) is the class's:
// every window of it takes it, and the drop shadow is accepted and changes
// nothing else.
TEST_F(Mouse, AClassStyleChangeReachesEveryWindowOfTheClass) {
  RegisterClass(WindowClass{"PlainClass", 0, Cursor::Arrow, std::nullopt});
  TestWindow first("first", &log), second("second", &log);
  first.CreateChild(&top, Rect(10, 100, 110, 130), 0, WS_CHILD | WS_VISIBLE, "PlainClass");
  second.CreateChild(&top, Rect(10, 150, 110, 180), 0, WS_CHILD | WS_VISIBLE, "PlainClass");
  const HWND h = first.GetSafeHwnd();
  EXPECT_EQ(SetClassLong(h, GCL_STYLE, GetClassLong(h, GCL_STYLE) | CS_DBLCLKS | CS_DROPSHADOW), 0u);
  EXPECT_EQ(GetClassLong(second.GetSafeHwnd(), GCL_STYLE), CS_DBLCLKS | CS_DROPSHADOW);
  ui.DoubleClick(Point(120, 265));
  EXPECT_EQ(second.Count(WM_LBUTTONDBLCLK), 1);
  WindowClass cls;
  ASSERT_TRUE(GetClassInfo("PlainClass", &cls));
  EXPECT_EQ(cls.style, CS_DBLCLKS | CS_DROPSHADOW);
  EXPECT_EQ(GetClassLong(h, -12), 0u);  // other indexes are not kept
}

class HitTesting : public UiTest {
 protected:
  TestWindow top{"top", &log}, button{"button", &log}, label{"label", &log};
  void SetUp() override {
    top.CreateTop(Rect(0, 0, 400, 300));
    // The label is created first, so it lies over the button.
    label.CreateChild(&top, Rect(0, 0, 200, 100));
    button.CreateChild(&top, Rect(50, 20, 150, 60));
    label.hitTest = HTTRANSPARENT;  // a static control without the notify style
    log.Clear();
  }
};

TEST_F(HitTesting, ClicksPassThroughTransparentStatics) {
  EXPECT_EQ(WindowFromPoint(Point(60, 30)), &button);
  ui.Click(Point(60, 30));
  EXPECT_EQ(log.Matching("LBUTTONDOWN"), (std::vector<std::string>{"button:WM_LBUTTONDOWN(10,10)"}));
  // Where nothing is under the label, the click goes to the parent.
  log.Clear();
  ui.Click(Point(10, 90));
  EXPECT_EQ(log.Matching("LBUTTONDOWN"), (std::vector<std::string>{"top:WM_LBUTTONDOWN(10,90)"}));
  // With the notify style the label takes the click itself.
  label.hitTest = HTCLIENT;
  log.Clear();
  ui.Click(Point(60, 30));
  EXPECT_EQ(log.Matching("LBUTTONDOWN"), (std::vector<std::string>{"label:WM_LBUTTONDOWN(60,30)"}));
}

TEST_F(HitTesting, DisabledWindowsGiveThePointToTheirParentAndHiddenOnesAreSkipped) {
  label.ShowWindow(SW_HIDE);
  button.EnableWindow(false);
  EXPECT_EQ(WindowFromPoint(Point(60, 30)), &top);
  TestWindow inner("inner", &log);
  inner.CreateChild(&button, Rect(0, 0, 10, 10));
  EXPECT_EQ(WindowFromPoint(Point(52, 22)), &top);  // the disabled button's child gets nothing
  button.EnableWindow(true);
  EXPECT_EQ(WindowFromPoint(Point(52, 22)), &inner);
  button.ShowWindow(SW_HIDE);
  EXPECT_EQ(WindowFromPoint(Point(52, 22)), &top);
}

TEST_F(HitTesting, RegionsLimitWhereAWindowTakesTheMouse) {
  label.ShowWindow(SW_HIDE);
  // A triangle: (0,0) (100,0) (0,40) in the button's coordinates.
  button.SetWindowRgn(Region::FromPolygon({Point(0, 0), Point(100, 0), Point(0, 40)}));
  EXPECT_EQ(WindowFromPoint(Point(55, 25)), &button);
  EXPECT_EQ(WindowFromPoint(Point(145, 55)), &top);
  // A rounded rectangle: the corner pixel is outside, the middle inside.
  button.SetWindowRgn(Region::FromRoundRect(Rect(0, 0, 100, 40), 20, 20));
  EXPECT_EQ(WindowFromPoint(Point(50, 20)), &top);
  EXPECT_EQ(WindowFromPoint(Point(100, 40)), &button);
  button.SetWindowRgn(std::nullopt);
  EXPECT_EQ(WindowFromPoint(Point(50, 20)), &button);
}

TEST_F(HitTesting, ADisabledTopLevelWindowTakesNoInput) {
  label.ShowWindow(SW_HIDE);
  top.EnableWindow(false);
  ui.Click(Point(60, 30));
  EXPECT_TRUE(log.Matching("LBUTTON").empty());
}

}  // namespace
}  // namespace uitest
