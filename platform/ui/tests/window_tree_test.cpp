// The window tree: creation, styles, geometry, z-order, show and enable,
// ownership, re-entrant sending and deferred destruction.

#include <cairo.h>

#include <thread>

#include "platform/ui/tests/test_support.h"

namespace uitest {
namespace {

// Drives windows on the fixture's headless session and checks where they stand in the tree, what
// messages they get and when their objects go. A typical test builds a small tree of TestWindow
// objects, performs one operation, then compares the shared log, the geometry or the handles with
// what it expects. What happens inside a handler is reached through a window's hook, and ui.Click,
// ui.Pump and ui.AdvanceClock bring the input, paints and time that set it off. Windows on the
// stack go in reverse order of declaration, so a top declared first outlasts its children. Windows
// that delete themselves are made with new.
class WindowTree : public UiTest {};

TEST_F(WindowTree, CreationSendsCreateSizeMoveAndShowsVisibleWindows) {
  TestWindow top("top", &log);
  // Inserted beside the messages logged by default, because the expected lines also hold WM_CREATE
  // and WM_SETFOCUS. Assigning a new set would lose those two.
  top.logged.insert({WM_SIZE, WM_MOVE});
  ASSERT_TRUE(top.CreateTop(Rect(100, 50, 500, 350)));
  // Shown and activated: the activation gives it the focus.
  EXPECT_EQ(log.lines,
            (std::vector<std::string>{"top:WM_CREATE", "top:WM_SIZE", "top:WM_MOVE", "top:WM_SETFOCUS(null)"}));
  EXPECT_TRUE(IsWindow(top.GetSafeHwnd()));
  EXPECT_TRUE(top.IsWindowVisible());
  EXPECT_EQ(top.GetWindowRect(), Rect(100, 50, 500, 350));
  // The client area starts at its own origin: 500 - 100 by 350 - 50 gives 400 by 300, the whole
  // window, as this style has no frame.
  EXPECT_EQ(top.GetClientRect(), Rect(0, 0, 400, 300));
  EXPECT_EQ(GetActiveWindow(), &top);
  EXPECT_EQ(top.GetWindowText(), "top");
}

TEST_F(WindowTree, CreateFailsForUnknownClassesRefusedCreateAndChildrenWithoutParent) {
  TestWindow a("a");
  EXPECT_FALSE(a.CreateTop(Rect(0, 0, 10, 10), WS_POPUP, nullptr, "NoSuchClass"));
  EXPECT_FALSE(a.CreateChild(nullptr, Rect(0, 0, 10, 10)));
  TestWindow refuse("refuse", &log);
  refuse.hook = [](UINT m, WPARAM, LPARAM, LRESULT* r) {
    // Returning false passes every other message on to the normal handling. For WM_CREATE the hook
    // answers -1, which refuses the creation and makes CreateTop fail.
    if (m != WM_CREATE) return false;
    *r = -1;
    return true;
  };
  EXPECT_FALSE(refuse.CreateTop(Rect(0, 0, 10, 10)));
  EXPECT_EQ(refuse.GetSafeHwnd(), nullptr);
  // The window already existed when WM_CREATE refused it, so it is taken down with one WM_DESTROY,
  // and the object's handle is null again.
  EXPECT_EQ(log.Matching("refuse:WM_DESTROY").size(), 1u);
  // The object can make a window again.
  refuse.hook = nullptr;
  EXPECT_TRUE(refuse.CreateTop(Rect(0, 0, 10, 10)));
}

TEST_F(WindowTree, ClassesGiveCursorBackgroundAndDoubleClicks) {
  EXPECT_TRUE(RegisterClass(WindowClass{"TreeTestClass", CS_DBLCLKS, Cursor::IBeam, RGB(1, 2, 3)}));
  // A class name can be registered once. The second call fails although its attributes differ, and
  // the lookup below still finds the first one's IBeam cursor.
  EXPECT_FALSE(RegisterClass(WindowClass{"TreeTestClass", 0, Cursor::Arrow, std::nullopt}));
  WindowClass info;
  ASSERT_TRUE(GetClassInfo("TreeTestClass", &info));
  EXPECT_EQ(info.cursor, Cursor::IBeam);
  TestWindow top("top");
  ASSERT_TRUE(top.CreateTop(Rect(0, 0, 50, 50), WS_POPUP | WS_VISIBLE, nullptr, "TreeTestClass"));
  EXPECT_EQ(top.GetClassName(), "TreeTestClass");
  EXPECT_EQ(top.GetBackgroundColor(), RGB(1, 2, 3));
}

TEST_F(WindowTree, ChildrenParentsIdsAndCoordinates) {
  TestWindow top("top"), panel("panel"), button("button");
  ASSERT_TRUE(top.CreateTop(Rect(100, 100, 600, 500)));
  ASSERT_TRUE(panel.CreateChild(&top, Rect(10, 20, 210, 220), 7));
  ASSERT_TRUE(button.CreateChild(&panel, Rect(5, 6, 55, 26), 8));
  EXPECT_EQ(panel.GetParent(), &top);
  EXPECT_EQ(button.GetParent(), &panel);
  EXPECT_EQ(top.GetParent(), nullptr);
  EXPECT_EQ(top.GetDlgItem(7), &panel);
  EXPECT_EQ(top.GetDlgItem(8), nullptr);  // direct children only
  EXPECT_EQ(panel.GetDlgItem(8), &button);
  EXPECT_EQ(button.GetDlgCtrlID(), 8u);
  EXPECT_EQ(button.GetTopLevelParent(), &top);
  EXPECT_TRUE(top.IsChild(&button));
  EXPECT_FALSE(button.IsChild(&top));
  // Each level adds its offset: 100 + 10 + 5 = 115 across and 100 + 20 + 6 = 126 down. The
  // button's 50 by 20 size then gives 165 and 146.
  EXPECT_EQ(button.GetWindowRect(), Rect(115, 126, 165, 146));
  EXPECT_EQ(button.GetRectInParent(), Rect(5, 6, 55, 26));
  EXPECT_EQ(button.ClientToScreen(Point(1, 2)), Point(116, 128));
  EXPECT_EQ(button.ScreenToClient(Point(116, 128)), Point(1, 2));
  Rect r(0, 0, 10, 10);
  // The rectangle form converts in place, shifting both corners by the panel's screen origin (110,
  // 120).
  panel.ClientToScreen(&r);
  EXPECT_EQ(r, Rect(110, 120, 120, 130));
}

TEST_F(WindowTree, PopupsAreOwnedAndGoWithTheirOwner) {
  TestWindow frame("frame", &log);
  // On the heap because it deletes itself in PostNcDestroy; a local object would be destroyed a
  // second time at the end of the test.
  auto* popup = new TestWindow("popup", &log);
  popup->deleteOnNcDestroy = true;
  ASSERT_TRUE(frame.CreateTop(Rect(0, 0, 300, 300)));
  ASSERT_TRUE(popup->CreateTop(Rect(50, 50, 100, 100), WS_POPUP | WS_VISIBLE, &frame));
  EXPECT_EQ(popup->GetParent(), &frame);  // GetParent of a WS_POPUP window is its owner
  EXPECT_EQ(popup->GetOwner(), &frame);
  EXPECT_EQ(GetActiveWindow(), popup);
  log.Clear();
  frame.DestroyWindow();
  // An owned window gets its WM_DESTROY before its owner does. Children differ: there the parent's
  // comes first, as the screen test below shows.
  EXPECT_EQ(log.Matching("WM_DESTROY"), (std::vector<std::string>{"popup:WM_DESTROY", "frame:WM_DESTROY"}));
  EXPECT_EQ(log.Matching("PostNcDestroy").size(), 2u);  // the popup deleted itself
}

TEST_F(WindowTree, ZOrderNewChildrenGoToTheBottomAndSetWindowPosReorders) {
  TestWindow top("top"), a("a"), b("b"), c("c");
  ASSERT_TRUE(top.CreateTop(Rect(0, 0, 100, 100)));
  a.CreateChild(&top, Rect(0, 0, 10, 10));
  b.CreateChild(&top, Rect(0, 0, 10, 10));
  c.CreateChild(&top, Rect(0, 0, 10, 10));
  // The list runs from the top of the z-order to the bottom, so the oldest child comes first, and
  // GW_HWNDNEXT steps downwards.
  EXPECT_EQ(top.GetChildren(), (std::vector<Window*>{&a, &b, &c}));
  EXPECT_EQ(top.GetWindow(GW_CHILD), &a);
  EXPECT_EQ(a.GetWindow(GW_HWNDNEXT), &b);
  // The four zeros are ignored because SWP_NOMOVE and SWP_NOSIZE are set; only the z-order
  // changes.
  c.SetWindowPos(HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  EXPECT_EQ(top.GetChildren(), (std::vector<Window*>{&c, &a, &b}));
  // The handle names the window to stand directly below, not the one to replace: with c, a, b,
  // placing c after a gives a, c, b.
  c.SetWindowPos(a.GetSafeHwnd(), 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  EXPECT_EQ(top.GetChildren(), (std::vector<Window*>{&a, &c, &b}));
  a.SetWindowPos(HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  EXPECT_EQ(top.GetChildren(), (std::vector<Window*>{&c, &b, &a}));
}

TEST_F(WindowTree, MoveWindowSendsSizeAndMove) {
  TestWindow top("top", &log), child("child", &log);
  // Assigned, not inserted: this replaces the default set, so the exact comparison below sees size
  // and move messages from the child and nothing else.
  child.logged = {WM_SIZE, WM_MOVE};
  top.CreateTop(Rect(0, 0, 300, 300));
  child.CreateChild(&top, Rect(10, 10, 60, 40));
  log.Clear();
  // MoveWindow takes a position and a size, unlike the Rect used for creation. The child was made
  // 60 - 10 = 50 wide and 40 - 10 = 30 high, so this call moves it without resizing.
  child.MoveWindow(20, 30, 50, 30);  // same size: only WM_MOVE
  child.MoveWindow(20, 30, 80, 30);  // same place: only WM_SIZE
  EXPECT_EQ(log.lines, (std::vector<std::string>{"child:WM_MOVE", "child:WM_SIZE"}));
  EXPECT_EQ(child.GetRectInParent(), Rect(20, 30, 100, 60));
}

TEST_F(WindowTree, VisibilityFollowsAncestorsAndEnableSendsWmEnable) {
  TestWindow top("top", &log), panel("panel", &log), child("child", &log);
  top.CreateTop(Rect(0, 0, 100, 100));
  panel.CreateChild(&top, Rect(0, 0, 50, 50));
  child.CreateChild(&panel, Rect(0, 0, 10, 10));
  EXPECT_TRUE(child.IsWindowVisible());
  log.Clear();
  // ShowWindow returns whether the window was visible before the call, so hiding gives true here
  // and showing it again gives false.
  EXPECT_TRUE(panel.ShowWindow(SW_HIDE));  // it was visible
  EXPECT_FALSE(child.IsWindowVisible());
  // Hiding the panel leaves the child's own WS_VISIBLE bit set. IsWindowVisible depends on the
  // ancestors too, which is why the child reappears with the panel without being shown itself.
  EXPECT_TRUE(child.GetStyle() & WS_VISIBLE);
  EXPECT_FALSE(panel.ShowWindow(SW_SHOW));
  EXPECT_TRUE(child.IsWindowVisible());
  // Two lines in a log that all three windows share: one for each ShowWindow call on the panel,
  // and none for the child whose visibility changed with it.
  EXPECT_EQ(log.Matching("SHOWWINDOW").size(), 2u);
  // EnableWindow returns whether the window was disabled before the call: false the first time,
  // true when it is enabled again.
  EXPECT_FALSE(child.EnableWindow(false));  // was not disabled
  EXPECT_FALSE(child.IsWindowEnabled());
  EXPECT_TRUE(child.GetStyle() & WS_DISABLED);
  EXPECT_TRUE(child.EnableWindow(true));
  EXPECT_EQ(log.Matching("WM_ENABLE").size(), 2u);
}

TEST_F(WindowTree, ModifyStyleChangesBitsButNotVisibility) {
  TestWindow top("top");
  top.CreateTop(Rect(0, 0, 10, 10), WS_POPUP | WS_BORDER | WS_SYSMENU | WS_VISIBLE);
  // WS_VISIBLE is among the bits to remove, yet the next check expects it to remain: ModifyStyle
  // leaves visibility alone, and ShowWindow changes it.
  EXPECT_TRUE(top.ModifyStyle(WS_BORDER | WS_SYSMENU | WS_VISIBLE, WS_CAPTION, SWP_FRAMECHANGED));
  EXPECT_EQ(top.GetStyle() & (WS_BORDER | WS_SYSMENU | WS_CAPTION | WS_VISIBLE), WS_CAPTION | WS_VISIBLE);
  EXPECT_TRUE(top.ModifyStyleEx(0, WS_EX_TOOLWINDOW));
  EXPECT_TRUE(top.GetExStyle() & WS_EX_TOOLWINDOW);
}

// A dialog template made a panel: PreSubclassWindow trades WS_POPUP for
// WS_CHILD, and the window is a child of the parent it was created under.
class TemplatePanel : public TestWindow {
 public:
  using TestWindow::TestWindow;
  void PreSubclassWindow() override { ModifyStyle(WS_POPUP | WS_BORDER, WS_CHILD); }
};

TEST_F(WindowTree, WsChildAndTheParentChangeAfterCreation) {
  TestWindow top("top"), view("view"), other("other");
  // A colour unlike the panel's, so that the probes below tell the panel's own painting from the
  // top's.
  top.fill = RGB(200, 200, 200);
  top.CreateTop(Rect(100, 100, 500, 400));
  view.CreateChild(&top, Rect(50, 50, 350, 250));
  other.CreateChild(&top, Rect(360, 10, 390, 40));

  // Made a child before WM_CREATE.
  TemplatePanel panel("panel");
  panel.fill = RGB(10, 120, 10);
  ASSERT_TRUE(panel.CreateTop(Rect(10, 10, 110, 60), WS_POPUP | WS_BORDER | WS_VISIBLE, &view));
  EXPECT_EQ(panel.GetParent(), &view);
  EXPECT_TRUE(top.IsChild(&panel));
  // As a child, the panel's rectangle counts from the view's client area: top 100, view 50 and its
  // own 10 make 160. The screen point (165, 165) probed below is therefore (5, 5) inside it.
  EXPECT_EQ(panel.GetWindowRect(), Rect(100 + 50 + 10, 100 + 50 + 10, 100 + 50 + 110, 100 + 50 + 60));
  EXPECT_EQ(ui.ProbePixel(panel, Point(5, 5)), Px(RGB(10, 120, 10)));
  EXPECT_EQ(WindowFromPoint(Point(165, 165)), &panel);

  // Made a child after creation (a bar dialog that drops its caption).
  TestWindow bar("bar");
  bar.CreateTop(Rect(0, 0, 100, 20), WS_POPUP | WS_CAPTION | WS_VISIBLE, &view);
  // The view passed as owner is itself a child, so ownership goes to its top-level window.
  EXPECT_EQ(bar.GetOwner(), &top);
  bar.ModifyStyle(WS_CAPTION, WS_CHILD, SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER);
  EXPECT_EQ(bar.GetParent(), &view);
  EXPECT_EQ(bar.GetOwner(), nullptr);
  // The bar keeps its numbers (0, 0), but they now count from the view, whose screen origin is 100
  // + 50 = 150.
  EXPECT_EQ(bar.GetWindowRect().TopLeft(), Point(150, 150));

  // Made without a parent: WS_CHILD alone keeps it top-level; SetParent
  // places it, and moves it again.
  TestWindow pane("pane");
  pane.CreateTop(Rect(0, 0, 0, 0), WS_POPUP | WS_BORDER | WS_VISIBLE);
  pane.ModifyStyle(WS_BORDER, WS_CHILD);
  EXPECT_EQ(pane.GetParent(), nullptr);
  EXPECT_TRUE(pane.GetTopLevelParent() == &pane);
  // SetParent returns the former parent, or null when there was none.
  EXPECT_EQ(pane.SetParent(&view), nullptr);
  EXPECT_EQ(pane.GetParent(), &view);
  EXPECT_EQ(pane.SetParent(&other), &view);
  EXPECT_EQ(pane.GetParent(), &other);
  // Null also means a refusal here, so the result alone does not tell the two cases apart; the
  // parent checked next is unchanged.
  EXPECT_EQ(pane.SetParent(&pane), nullptr);  // never its own ancestor
  EXPECT_EQ(pane.GetParent(), &other);

  // WS_CHILD taken away: a top-level window owned by its parent's top-level
  // window, on the screen at the same numbers.
  panel.ModifyStyle(WS_CHILD, WS_POPUP);
  EXPECT_EQ(panel.GetParent(), &top);  // a pop-up's parent is its owner
  EXPECT_FALSE(top.IsChild(&panel));
  EXPECT_EQ(panel.GetWindowRect(), Rect(10, 10, 110, 60));
  EXPECT_EQ(ui.ProbePixel(panel, Point(5, 5)), Px(RGB(10, 120, 10)));
  // Destroying the top destroys what it owns and holds.
  top.DestroyWindow();
  // The panel goes because the top owns it, and the pane because it is a child of other, which is
  // a child of the top.
  EXPECT_FALSE(IsWindow(panel.GetSafeHwnd()));
  EXPECT_FALSE(IsWindow(pane.GetSafeHwnd()));
}

TEST_F(WindowTree, SendMessageIsSynchronousAndReentrant) {
  TestWindow top("top"), a("a"), b("b");
  top.CreateTop(Rect(0, 0, 100, 100));
  a.CreateChild(&top, Rect(0, 0, 10, 10));
  b.CreateChild(&top, Rect(0, 0, 10, 10));
  std::vector<std::string> trace;
  // A value of 0 sends on to b, while any other value is returned as it is. That ends the
  // recursion when b calls back.
  a.hook = [&](UINT m, WPARAM w, LPARAM, LRESULT* r) {
    if (m != WM_APP + 1) return false;
    trace.push_back("a" + std::to_string(w));
    *r = w == 0 ? 100 + b.SendMessage(WM_APP + 1, w + 1) : static_cast<LRESULT>(w);
    trace.push_back("a" + std::to_string(w) + " done");
    return true;
  };
  b.hook = [&](UINT m, WPARAM w, LPARAM, LRESULT* r) {
    if (m != WM_APP + 1) return false;
    trace.push_back("b" + std::to_string(w));
    *r = 10 * a.SendMessage(WM_APP + 1, w + 1);  // back into a while a handles its message
    trace.push_back("b" + std::to_string(w) + " done");
    return true;
  };
  // Worked from the inside out: a answers 2 to the value 2, b returns 10 * 2 = 20, and the outer
  // call returns 100 + 20 = 120.
  EXPECT_EQ(a.SendMessage(WM_APP + 1, 0), 120);
  EXPECT_EQ(trace, (std::vector<std::string>{"a0", "b1", "a2", "a2 done", "b1 done", "a0 done"}));
  // Sending by handle reaches the same hook: b passes 6 to a, which returns it unchanged, and 10 *
  // 6 = 60.
  EXPECT_EQ(SendMessage(b.GetSafeHwnd(), WM_APP + 1, 5), 60);
}

// A screen: a self-deleting panel holding a button, as the shell's screens.
struct Screen {
  TestWindow* panel;
  TestWindow* button;
};

// Every screen's panel gets the id 100 and its button 101, so GetDlgItem(100) on the parent finds
// whichever screen is current. Both objects delete themselves, so the returned pointers are good
// only while their windows live.
Screen makeScreen(Window* parent, const std::string& name, Log* log) {
  Screen s;
  s.panel = new TestWindow(name, log);
  s.panel->deleteOnNcDestroy = true;
  s.panel->CreateChild(parent, Rect(0, 0, 200, 200), 100);
  s.button = new TestWindow(name + ".button", log);
  s.button->deleteOnNcDestroy = true;
  s.button->CreateChild(s.panel, Rect(10, 10, 60, 40), 101);
  return s;
}

TEST_F(WindowTree, AChildDestroysItsParentsScreenFromAClick) {
  TestWindow frame("frame", &log);
  frame.CreateTop(Rect(0, 0, 300, 300));
  Screen first = makeScreen(&frame, "first", &log);
  Screen second;
  bool firstButtonGone = false, firstPanelGone = false;
  first.button->deletedFlag = &firstButtonGone;
  first.panel->deletedFlag = &firstPanelGone;
  // Handles are kept in locals because the objects give them up on destruction, and the handler
  // must still check that the old values no longer name a window.
  HWND firstPanelHwnd = first.panel->GetSafeHwnd();
  HWND firstButtonHwnd = first.button->GetSafeHwnd();
  WeakWindow<TestWindow> weakButton(first.button);

  // The hook is a member of the button it destroys, so the running lambda and its captures exist
  // only as long as the button object. Deferring the deletion until the handler returns is what
  // lets the lines after DestroyWindow run.
  first.button->hook = [&, self = first.button](UINT m, WPARAM, LPARAM, LRESULT*) {
    if (m != WM_LBUTTONUP) return false;
    // The click switches screens: the screen holding this button goes.
    EXPECT_TRUE(self->GetParent()->DestroyWindow());
    // Unlinked at once, still an object until this handler returns.
    EXPECT_FALSE(IsWindow(firstPanelHwnd));
    EXPECT_FALSE(IsWindow(firstButtonHwnd));
    EXPECT_EQ(Window::FromHandle(firstButtonHwnd), nullptr);
    EXPECT_FALSE(weakButton);
    EXPECT_EQ(frame.GetDlgItem(100), nullptr);
    EXPECT_FALSE(firstButtonGone);
    EXPECT_EQ(self->name, "first.button");  // the object is intact
    EXPECT_EQ(self->GetParent(), nullptr);
    log.Add("handler end");
    // The new panel can take the id 100 at once: the old one is already unlinked, though its
    // object still exists.
    second = makeScreen(&frame, "second", &log);
    return true;
  };
  ui.Click(*first.button);
  EXPECT_TRUE(firstButtonGone);
  EXPECT_TRUE(firstPanelGone);
  // WM_DESTROY parent first; the rest only after the handler returned, child first.
  std::vector<std::string> order;
  // Keeps the teardown lines of the first screen, whose button's name starts with "first" as well,
  // and the marker showing where the handler ended. Searching for "DESTROY" matches both
  // WM_DESTROY and WM_NCDESTROY.
  for (const auto& l : log.lines)
    if (l.rfind("first", 0) == 0 && (l.find("DESTROY") != std::string::npos || l.find("PostNc") != std::string::npos))
      order.push_back(l);
    else if (l == "handler end")
      order.push_back(l);
  EXPECT_EQ(order, (std::vector<std::string>{"first:WM_DESTROY", "first.button:WM_DESTROY", "handler end",
                                             "first.button:WM_NCDESTROY", "first.button:PostNcDestroy",
                                             "first:WM_NCDESTROY", "first:PostNcDestroy"}));
  // The new screen works.
  ASSERT_EQ(frame.GetDlgItem(100), second.panel);
  log.Clear();
  ui.Click(*second.button);
  EXPECT_EQ(log.Matching("second.button:WM_LBUTTONUP").size(), 1u);
}

TEST_F(WindowTree, AWindowDestroyedInsideItsOwnHandlerIsFreedAfterwards) {
  TestWindow top("top", &log);
  top.CreateTop(Rect(0, 0, 100, 100));
  auto* popup = new TestWindow("popup", &log);
  popup->deleteOnNcDestroy = true;
  bool gone = false;
  popup->deletedFlag = &gone;
  popup->CreateTop(Rect(10, 10, 50, 50), WS_POPUP | WS_VISIBLE, &top);
  popup->hook = [&, popup](UINT m, WPARAM, LPARAM, LRESULT*) {
    if (m != WM_LBUTTONDOWN) return false;
    popup->DestroyWindow();
    EXPECT_FALSE(gone);
    // The object still exists, so the call itself is valid, but the message must not reach
    // WindowProc; the count of received messages stays 0.
    popup->SendMessage(WM_APP);  // a destroyed window takes no more messages
    EXPECT_EQ(popup->Count(WM_APP), 0);
    return true;
  };
  // The point lies inside the popup (10 to 50), which stands above the top, so the popup gets the
  // button press.
  ui.Click(Point(20, 20));
  EXPECT_TRUE(gone);
}

TEST_F(WindowTree, DeleteLaterDestroysNowAndDeletesWhenIdle) {
  TestWindow top("top", &log);
  top.CreateTop(Rect(0, 0, 100, 100));
  // deleteOnNcDestroy stays false here: DeleteLater alone has to free the object.
  auto* child = new TestWindow("child", &log);
  bool gone = false;
  child->deletedFlag = &gone;
  child->CreateChild(&top, Rect(0, 0, 50, 50));
  child->hook = [&, child](UINT m, WPARAM, LPARAM, LRESULT*) {
    if (m != WM_LBUTTONUP) return false;
    child->DeleteLater();
    EXPECT_FALSE(gone);
    EXPECT_FALSE(IsWindow(child->GetSafeHwnd()));
    return true;
  };
  ui.Click(Point(10, 10));
  EXPECT_TRUE(gone);
}

TEST_F(WindowTree, DeletingAnObjectInsideItsOwnHandlerIsSafeForTheLayer) {
  TestWindow top("top");
  top.CreateTop(Rect(0, 0, 100, 100));
  auto* child = new TestWindow("child");
  child->CreateChild(&top, Rect(0, 0, 50, 50));
  // Deleting the child also destroys this lambda, which is stored in it. After the delete the
  // handler may return a constant but must not read its capture.
  child->hook = [child](UINT m, WPARAM, LPARAM, LRESULT*) {
    if (m != WM_LBUTTONUP) return false;
    delete child;  // nothing of the object is touched afterwards
    return true;
  };
  ui.Click(Point(10, 10));
  EXPECT_EQ(top.GetChildren().size(), 0u);
}

TEST_F(WindowTree, MessagesAndTimersOfADestroyedWindowAreDropped) {
  TestWindow top("top"), child("child");
  top.CreateTop(Rect(0, 0, 100, 100));
  child.CreateChild(&top, Rect(0, 0, 50, 50));
  // The clock is advanced by 500 below, five times this period, so a surviving timer would have
  // come due.
  child.SetTimer(1, 100);
  EXPECT_TRUE(child.PostMessage(WM_APP + 3));
  child.DestroyWindow();
  // PostMessage reports whether the message was accepted: true while the window exists, false once
  // it is destroyed. The one accepted earlier is dropped from the queue too.
  EXPECT_FALSE(child.PostMessage(WM_APP + 3));
  ui.AdvanceClock(500);
  EXPECT_EQ(child.Count(WM_APP + 3), 0);
  EXPECT_EQ(child.Count(WM_TIMER), 0);
}

TEST_F(WindowTree, DeletingAParentObjectDestroysItsChildWindows) {
  // Declared outside the block so that the child object outlives its parent's. Its window goes
  // with the parent, and its handle must then read null.
  TestWindow child("child", &log);
  {
    TestWindow top("top", &log);
    top.CreateTop(Rect(0, 0, 100, 100));
    child.CreateChild(&top, Rect(0, 0, 50, 50));
  }
  EXPECT_EQ(child.GetSafeHwnd(), nullptr);
  EXPECT_EQ(log.Matching("child:WM_DESTROY").size(), 1u);
}

TEST_F(WindowTree, TheCloseButtonDestroysTheWindowByDefault) {
  TestWindow top("top", &log), keep("keep", &log);
  top.CreateTop(Rect(0, 0, 100, 100));
  keep.CreateTop(Rect(200, 0, 300, 100));
  // Returning true ends the handling of WM_CLOSE, so the default that destroys the window is not
  // reached.
  keep.hook = [](UINT m, WPARAM, LPARAM, LRESULT*) { return m == WM_CLOSE; };  // OnClose doing nothing
  ui.CloseWindow(keep);
  EXPECT_TRUE(IsWindow(keep.GetSafeHwnd()));
  ui.CloseWindow(top);
  EXPECT_FALSE(IsWindow(top.GetSafeHwnd()));
  EXPECT_EQ(GetActiveWindow(), &keep);  // the next window is activated
}

TEST_F(WindowTree, TheWindowManagerMovesAndResizesTopLevelWindows) {
  TestWindow top("top");
  top.CreateTop(Rect(0, 0, 100, 100));
  // Reports the new place as the window system would, instead of asking for it through MoveWindow.
  BackendInput::Moved(top, Rect(50, 60, 250, 160));
  ui.Pump();
  EXPECT_EQ(top.GetWindowRect(), Rect(50, 60, 250, 160));
  // One from the creation and one from the change from 100 by 100 to 200 by 100. The backing
  // surface has to follow, hence its width of 200 below.
  EXPECT_EQ(top.Count(WM_SIZE), 2);
  cairo_surface_t* s = GetBackingSurface(top);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(cairo_image_surface_get_width(s), 200);
}

TEST_F(WindowTree, AWindowMayDestroyItselfWhilePainting) {
  TestWindow top("top");
  top.CreateTop(Rect(0, 0, 100, 100));
  auto* child = new TestWindow("child");
  child->deleteOnNcDestroy = true;
  bool gone = false;
  child->deletedFlag = &gone;
  child->CreateChild(&top, Rect(0, 0, 50, 50));
  TestWindow after("after");
  after.fill = RGB(1, 2, 3);
  after.CreateChild(&top, Rect(20, 20, 70, 70));  // painted before the child (it is below it)
  // Returns false even after destroying the window, so the normal handling of WM_PAINT still runs
  // on the object. It must stay alive until that has finished.
  child->hook = [child](UINT m, WPARAM, LPARAM, LRESULT*) {
    if (m == WM_PAINT) child->DestroyWindow();
    return false;
  };
  ui.Pump();
  EXPECT_TRUE(gone);
  // The point (30, 30) lies in both children. The lower one's colour shows there, so the rest of
  // the paint survived the destruction.
  EXPECT_EQ(ui.ProbePixel(top, Point(30, 30)), Px(RGB(1, 2, 3)));
}

// A plain TEST without the fixture: the session is created inside the death statement, so it and
// its GUI thread belong to the process that is expected to die.
TEST(WindowTreeThreads, WindowCallsOffTheGuiThreadEndTheProgram) {
  // In this style GoogleTest runs the statement in a freshly started copy of the test program
  // instead of a bare fork, which suits a statement that starts threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        HeadlessSession session;
        TestWindow top("top");
        top.CreateTop(Rect(0, 0, 10, 10));
        std::thread t([&] { top.SetTimer(1, 100); });
        t.join();
      },
      "off the GUI thread");
}

}  // namespace
}  // namespace uitest
