// FrameWindow, View and ScrollView.

#include "platform/ui/controls/frame.h"

#include <cairo.h>

#include <algorithm>
#include <cstdlib>

#include "platform/ui/core/core.h"
#include "platform/ui/gfx/painter.h"

namespace ui {

// ---------------------------------------------------------------------------
// Accelerators

bool TranslateAccelerator(Window* target, const std::vector<ACCEL>& table, const MSG* msg) {
  // Nothing but a key press can match, so for other messages the result is false and the caller
  // keeps the message.
  if (!target || (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN)) return false;
  BYTE mods = 0;
  if (GetKeyState(VK_SHIFT) < 0) mods |= FSHIFT;
  if (GetKeyState(VK_CONTROL) < 0) mods |= FCONTROL;
  if (GetKeyState(VK_MENU) < 0) mods |= FALT;
  for (const ACCEL& a : table) {
    if (!(a.fVirt & FVIRTKEY) || a.key != msg->wParam) continue;
    // The modifiers must match exactly. An entry with FCONTROL alone fires for Ctrl+S but not for
    // Ctrl+Shift+S, where mods is FCONTROL | FSHIFT.
    if ((a.fVirt & (FSHIFT | FCONTROL | FALT)) != mods) continue;
    auto* frame = dynamic_cast<FrameWindow*>(target);
    // Only a FrameWindow can be asked for a command's state; to another kind of target the command
    // is sent unasked.
    if (frame && !frame->IsCommandEnabled(a.cmd)) return true;  // swallowed, as for a greyed menu item
    // The lParam of 0 matters: FrameWindow::WindowProc offers only such commands to the active
    // view.
    target->SendMessage(WM_COMMAND, MAKEWPARAM(a.cmd, 1), 0);
    return true;
  }
  return false;
}

// ---------------------------------------------------------------------------
// View

FrameWindow* View::GetParentFrame() const {
  // Each window is tested before its style is looked at, so a top-level frame is found. The walk
  // ends at the first window without WS_CHILD, whatever GetParent would give for it.
  for (Window* p = GetParent(); p; p = p->GetParent()) {
    if (auto* f = dynamic_cast<FrameWindow*>(p)) return f;
    if (!(p->GetStyle() & WS_CHILD)) break;
  }
  return nullptr;
}

void View::OnDraw(Painter&) {}
void View::OnPrepareDC(Painter&) {}
void View::OnInitialUpdate() {}
void View::OnUpdateCmdUI(CmdUI&) {}

void View::OnPaint(Painter& dc) {
  // OnPrepareDC may move the painter's origin, as ScrollView does. The save and restore keep that
  // change from reaching whatever is painted next with the same painter.
  dc.SaveDC();
  OnPrepareDC(dc);
  OnDraw(dc);
  dc.RestoreDC(-1);
}

LRESULT View::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITIALUPDATE) {
    OnInitialUpdate();
    return 0;
  }
  return Window::WindowProc(message, wParam, lParam);
}

// ---------------------------------------------------------------------------
// FrameWindow

bool FrameWindow::CreateFrame(std::string_view title, DWORD style, const Rect& rect, const Menu* menu,
                              std::string_view className, Window* owner) {
  // The window is created hidden and shown last, so that it first appears with its menu already in
  // place.
  if (!Create(className, title, style & ~WS_VISIBLE, rect, owner, 0)) return false;
  if (menu) SetMenu(menu);
  if (style & WS_VISIBLE) ShowWindow(SW_SHOW);
  return true;
}

void FrameWindow::SetActiveView(View* view) {
  // The frame holds the view weakly and does not own it, so view_.get() can be null and must be
  // tested before use. The layout runs at once, without waiting for a WM_SIZE.
  view_ = WeakWindow<View>(view);
  RecalcLayout();
}

View* FrameWindow::GetActiveView() const { return view_.get(); }

void FrameWindow::RecalcLayout() {
  if (View* v = view_.get()) {
    Rect c = GetClientRect();
    if (v->GetRectInParent() != c) v->MoveWindow(c);
  }
}

void FrameWindow::InitialUpdateFrame() {
  // Views are picked by type, not through view_, so inactive ones get the message too. Nothing
  // records that it was sent: a second call runs OnInitialUpdate again.
  for (Window* w : GetChildren())
    if (dynamic_cast<View*>(w)) w->SendMessage(WM_INITIALUPDATE);
}

void FrameWindow::OnUpdateCmdUI(CmdUI&) {}

CmdUI FrameWindow::QueryCommand(UINT id) {
  CmdUI ui;
  ui.id = id;
  // The state starts from the menu item, so what a handler leaves unset keeps the item's value.
  // The fields are written directly because Enable or SetCheck would set handled.
  if (Menu* m = GetMenu())
    if (const Menu::Item* item = m->FindCommand(id)) {
      ui.enabled = item->enabled;
      ui.checked = item->checked;
    }
  if (View* v = view_.get()) v->OnUpdateCmdUI(ui);
  // One call by the view's handler is enough to keep the frame from being asked: a view that only
  // calls SetCheck leaves enabled as the menu item had it.
  if (!ui.handled) OnUpdateCmdUI(ui);
  return ui;
}

bool FrameWindow::IsCommandEnabled(UINT id) {
  Menu* m = GetMenu();
  Menu::Item* item = m ? m->FindCommand(id) : nullptr;
  // A command that is not on the menu bar counts as enabled, and its handlers are not asked.
  if (!item) return true;
  CmdUI ui = QueryCommand(id);
  // The answer is stored in the item, so the menu and the accelerator agree. Without a handler the
  // item's own state decides, for example MF_GRAYED given to AppendMenu.
  if (ui.handled) {
    item->enabled = ui.enabled;
    if (ui.checkSet) {
      item->checked = ui.checked;
      item->checkable = true;
    }
  }
  return item->enabled;
}

void FrameWindow::updateMenu(Menu& menu) {
  // Going by position reaches this very item, while a search by id would stop at the first item
  // with that id. Only this level is updated, not the menus below it.
  for (int i = 0; i < menu.GetMenuItemCount(); ++i) {
    const Menu::Item& it = menu.Items()[i];
    if (it.popup || it.separator) continue;
    CmdUI ui = QueryCommand(it.id);
    if (!ui.handled) continue;
    menu.EnableMenuItem(i, MF_BYPOSITION | (ui.enabled ? MF_ENABLED : MF_GRAYED));
    // Only a handler that sets the check changes it (and makes the item a
    // check item); enabling alone leaves the check as it is.
    if (ui.checkSet) menu.CheckMenuItem(i, MF_BYPOSITION | (ui.checked ? MF_CHECKED : MF_UNCHECKED));
    if (ui.text) menu.SetMenuItemText(i, MF_BYPOSITION, *ui.text);
  }
}

bool FrameWindow::PreTranslateMessage(MSG* msg) {
  // The base class sees the message first; an accelerator is tried only when it did not take it.
  if (Window::PreTranslateMessage(msg)) return true;
  return !accel_.empty() && TranslateAccelerator(this, accel_, msg);
}

LRESULT FrameWindow::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITMENUPOPUP:
      // Here wParam carries a pointer to the Menu itself, which is updated in place.
      if (wParam) updateMenu(*reinterpret_cast<Menu*>(wParam));
      return 0;
    // A view whose OnCommand returns nonzero ends the routing; otherwise the command goes on to
    // the base class. A command with a nonzero lParam skips the view.
    case WM_COMMAND:
      // Menu items and accelerators (lParam 0) go to the active view first.
      if (lParam == 0)
        if (View* v = view_.get())
          if (v->OnCommand(wParam, lParam)) return 1;
      return Window::WindowProc(message, wParam, lParam);
    case WM_SIZE: {
      LRESULT r = Window::WindowProc(message, wParam, lParam);
      RecalcLayout();
      return r;
    }
    default:
      return Window::WindowProc(message, wParam, lParam);
  }
}

// ---------------------------------------------------------------------------
// ScrollView

void ScrollView::SetScrollSizes(int, Size total, Size page, Size line) {
  total_ = Size(std::max(0, total.cx), std::max(0, total.cy));
  page_ = page;
  line_ = line;
  // The page must be settled before the line, which is derived from it. A total height of 2000
  // with no page or line given makes a page of 200 and a line of 20.
  if (page_.cx == 0) page_.cx = total_.cx / 10;
  if (page_.cy == 0) page_.cy = total_.cy / 10;
  if (line_.cx == 0) line_.cx = page_.cx / 10;
  if (line_.cy == 0) line_.cy = page_.cy / 10;
  updateBars();
  Invalidate();
}

Point ScrollView::GetScrollPosition() const { return Point(GetScrollPos(SB_HORZ), GetScrollPos(SB_VERT)); }

void ScrollView::ScrollToPosition(Point p) {
  Point cur = GetScrollPosition();
  // The point need not be in range: OnScrollBy clamps it to the nearest edge.
  OnScrollBy(Size(p.x - cur.x, p.y - cur.y));
}

void ScrollView::updateBars() {
  // Showing or hiding a bar can change the client size and bring OnSize back here while the bars
  // are being set; the nested call ends at once.
  if (updating_) return;
  updating_ = true;
  // SetScrollInfo can lead to this window's destruction. The weak reference shows that, and the
  // function then returns without touching a member.
  WeakWindow<ScrollView> self(this);
  // The room without bars; a bar takes its strip only when the drawing needs it.
  Rect wr = GetWindowRect();
  Size avail = wr.GetSize();
  // One bar can make the other necessary. With bars of, say, 16, a drawing of 500 x 300 in a room
  // of 500 x 290 needs the vertical bar; that leaves a width of 484, so the horizontal one is
  // needed too.
  bool needH = total_.cx > avail.cx, needV = total_.cy > avail.cy;
  if (needV) needH = total_.cx > avail.cx - detail::kScrollBarSize;
  if (needH) needV = total_.cy > avail.cy - detail::kScrollBarSize;
  Size client(avail.cx - (needV ? detail::kScrollBarSize : 0), avail.cy - (needH ? detail::kScrollBarSize : 0));
  const Point before = GetScrollPosition();
  for (int bar : {SB_HORZ, SB_VERT}) {
    const bool need = bar == SB_HORZ ? needH : needV;
    const int total = bar == SB_HORZ ? total_.cx : total_.cy;
    const int room = bar == SB_HORZ ? client.cx : client.cy;
    SCROLLINFO si;
    si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    si.nMin = 0;
    // The range is inclusive, as in Win32: a total of 1000 in a room of 300 gives nMax 999 and a
    // last position of 999 - 300 + 1 = 700. A bar that is not needed gets an empty range.
    si.nMax = need ? total - 1 : 0;
    si.nPage = need ? static_cast<UINT>(std::max(0, room)) : 0;
    si.nPos = need ? GetScrollPos(bar) : 0;
    SetScrollInfo(bar, si, true);
    if (!self.get()) return;
  }
  // New ranges can pull the position back. If the room above grows to 400, position 700 becomes
  // 600, and the picture must move down by 100 to match.
  const Point after = GetScrollPosition();
  if (after != before) ScrollWindow(before.x - after.x, before.y - after.y);
  updating_ = false;
}

void ScrollView::OnPrepareDC(Painter& dc) {
  Point p = GetScrollPosition();
  // At scroll position 200 a point at 250 in the drawing is painted at 50 in the view.
  cairo_translate(dc.cr(), -p.x, -p.y);
}

void ScrollView::OnSize(UINT type, int cx, int cy) {
  View::OnSize(type, cx, cy);
  updateBars();
}

bool ScrollView::OnScroll(int bar, UINT code, UINT pos) {
  const bool horz = bar == SB_HORZ;
  const int cur = GetScrollPos(bar);
  const int page = horz ? page_.cx : page_.cy;
  const int line = horz ? line_.cx : line_.cy;
  // The target may lie outside the range, as when a line of 20 is taken from position 10;
  // OnScrollBy clamps it.
  int target = cur;
  switch (code) {
    case SB_TOP:
      target = 0;
      break;
    case SB_BOTTOM:
      target = GetScrollLimit(bar);
      break;
    case SB_LINEUP:
      target = cur - line;
      break;
    case SB_LINEDOWN:
      target = cur + line;
      break;
    case SB_PAGEUP:
      target = cur - page;
      break;
    case SB_PAGEDOWN:
      target = cur + page;
      break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: {
      SCROLLINFO si;
      GetScrollInfo(bar, &si, SIF_TRACKPOS);
      target = code == SB_THUMBTRACK ? si.nTrackPos : static_cast<int>(pos);
      break;
    }
    default:
      return false;
  }
  return OnScrollBy(horz ? Size(target - cur, 0) : Size(0, target - cur));
}

bool ScrollView::OnScrollBy(Size delta) {
  const Point cur = GetScrollPosition();
  // std::clamp needs its lower bound not to exceed the upper one, so a negative limit is raised to
  // 0.
  const int x = std::clamp(cur.x + delta.cx, 0, std::max(0, GetScrollLimit(SB_HORZ)));
  const int y = std::clamp(cur.y + delta.cy, 0, std::max(0, GetScrollLimit(SB_VERT)));
  if (x == cur.x && y == cur.y) return false;
  // The bars are set before the window scrolls, because OnPrepareDC reads the position from them
  // when the uncovered part is painted. Going from 100 to 140 moves the picture by -40, that is,
  // up.
  if (x != cur.x) SetScrollPos(SB_HORZ, x);
  if (y != cur.y) SetScrollPos(SB_VERT, y);
  ScrollWindow(cur.x - x, cur.y - y);
  return true;
}

void ScrollView::OnVScroll(UINT code, UINT pos) { OnScroll(SB_VERT, code, pos); }
void ScrollView::OnHScroll(UINT code, UINT pos) { OnScroll(SB_HORZ, code, pos); }

bool ScrollView::OnMouseWheel(UINT flags, short delta, Point screen) {
  // Three lines a notch, at most a page (CScrollView's wheel).
  const int bar = (GetStyle() & WS_VSCROLL) ? SB_VERT : (GetStyle() & WS_HSCROLL) ? SB_HORZ : -1;
  if (bar < 0) return View::OnMouseWheel(flags, delta, screen);  // nothing to scroll: the parent may
  const int line = bar == SB_VERT ? line_.cy : line_.cx;
  const int page = bar == SB_VERT ? page_.cy : page_.cx;
  // Turning the wheel forward gives a positive delta and must lower the position, hence the minus.
  // With a line of 20, a delta of 120 moves by -60, and a delta of 40 by one line, -20.
  int move = MulDiv(-delta, 3, WHEEL_DELTA) * line;
  // The bounds are in order only while the page is not negative. A page of 50 cuts a move of -60
  // to -50.
  move = std::clamp(move, -page, page);
  return OnScrollBy(bar == SB_VERT ? Size(0, move) : Size(move, 0));
}

}  // namespace ui
