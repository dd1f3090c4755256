#pragma once
// The program's frame: FrameWindow (CFrameWnd) with a menu bar, accelerators
// and command routing; View (CView), the window that fills it; ScrollView
// (CScrollView), a view that scrolls a larger drawing.
//
// Commands: a menu item or an accelerator sends WM_COMMAND (id) to the
// frame, which offers it to its active view first (the view's OnCommand) and
// then handles it itself (the frame's OnCommand). Before a drop-down menu
// opens, and before an accelerator fires, each command's state is asked for
// with OnUpdateCmdUI (the view first, then the frame): a disabled command is
// greyed in the menu and its accelerator does nothing.

#include <optional>
#include <string>
#include <vector>

#include "platform/ui/controls/menu.h"
#include "platform/ui/core/window.h"

namespace ui {

class FrameWindow;
class Painter;

// The state of one command, as MFC's CCmdUI: handlers call Enable,
// SetCheck and SetText; a handler that calls any of them has handled it.
struct CmdUI {
  UINT id = 0;
  bool enabled = true;
  bool checked = false;
  bool checkSet = false;  // SetCheck was called: the command carries a check
  std::optional<std::string> text;
  bool handled = false;

  void Enable(bool on = true) {
    enabled = on;
    handled = true;
  }
  void SetCheck(int check = 1) {
    checked = check != 0;
    checkSet = true;
    handled = true;
  }
  void SetText(std::string t) {
    text = std::move(t);
    handled = true;
  }
};

// Win32's TranslateAccelerator: a WM_KEYDOWN or WM_SYSKEYDOWN whose key and
// Shift, Ctrl and Alt state match an entry (FVIRTKEY entries) sends
// WM_COMMAND (MAKEWPARAM(cmd, 1), 0) to target; true when an entry matched.
bool TranslateAccelerator(Window* target, const std::vector<ACCEL>& table, const MSG* msg);

class View : public Window {
 public:
  FrameWindow* GetParentFrame() const;

 protected:
  friend class FrameWindow;
  // Paints the view; called by WM_PAINT after OnPrepareDC.
  virtual void OnDraw(Painter& dc);
  // Sets up the painter (a scroll view moves its origin).
  virtual void OnPrepareDC(Painter& dc);
  // Once, when the frame starts (FrameWindow::InitialUpdateFrame).
  virtual void OnInitialUpdate();
  // The view's part of a command's state (see FrameWindow).
  virtual void OnUpdateCmdUI(CmdUI& ui);

  void OnPaint(Painter& dc) override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
};

class FrameWindow : public Window {
 public:
  // A top-level frame window; with a menu, the menu bar shows it.
  bool CreateFrame(std::string_view title, DWORD style, const Rect& rect, const Menu* menu = nullptr,
                   std::string_view className = "", Window* owner = nullptr);
  // The accelerator table (LoadAccelTable).
  void SetAccelerators(std::vector<ACCEL> table) { accel_ = std::move(table); }
  const std::vector<ACCEL>& GetAccelerators() const { return accel_; }
  void SetActiveView(View* view);
  View* GetActiveView() const;
  // The active view fills the client area.
  virtual void RecalcLayout();
  // Sends WM_INITIALUPDATE to the frame's child views.
  void InitialUpdateFrame();
  // Asks the view and the frame for a command's state.
  CmdUI QueryCommand(UINT id);
  // Whether a command may run now: a command on the menu bar must be enabled.
  bool IsCommandEnabled(UINT id);

 protected:
  virtual void OnUpdateCmdUI(CmdUI& ui);
  // Accelerators (and the base class's handling).
  bool PreTranslateMessage(MSG* msg) override;
  // Routes a command to the active view first.
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  void updateMenu(Menu& menu);

  std::vector<ACCEL> accel_;
  WeakWindow<View> view_;
};

// The mapping mode of ScrollView (pixels; the only one).
inline constexpr int MM_TEXT = 1;

// A view that shows part of a drawing of a given total size, with scroll bars
// (WS_VSCROLL, WS_HSCROLL) that appear when the drawing is larger than the
// view. OnDraw paints in drawing coordinates (the painter's origin follows
// the scroll position); child windows move with the drawing.
class ScrollView : public View {
 public:
  // The total size, the distance of a page and of a line; a zero page is a
  // tenth of the total and a zero line a tenth of the page (MFC's defaults).
  void SetScrollSizes(int mapMode, Size total, Size page = Size(), Size line = Size());
  Size GetTotalSize() const { return total_; }
  Size GetPageSize() const { return page_; }
  Size GetLineSize() const { return line_; }
  // The scroll position, read from the scroll bars.
  Point GetScrollPosition() const;
  Point GetDeviceScrollPosition() const { return GetScrollPosition(); }
  void ScrollToPosition(Point p);

 protected:
  void OnPrepareDC(Painter& dc) override;
  void OnSize(UINT type, int cx, int cy) override;
  void OnVScroll(UINT code, UINT pos) override;
  void OnHScroll(UINT code, UINT pos) override;
  bool OnMouseWheel(UINT flags, short delta, Point screen) override;
  // Scrolls one bar by a scroll code (CScrollView::OnScroll); true when it moved.
  virtual bool OnScroll(int bar, UINT code, UINT pos);
  // Scrolls by a distance, clamped to the drawing; true when it moved.
  virtual bool OnScrollBy(Size delta);

 private:
  void updateBars();

  Size total_;
  Size page_;
  Size line_;
  bool updating_ = false;
};

}  // namespace ui
