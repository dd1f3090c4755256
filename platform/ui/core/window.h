#pragma once
// ui::Window: a window with a handle, a place in the window tree, a message
// procedure and the Win32/MFC operations the program calls on windows.
//
// Model
// - A top-level window (no WS_CHILD) is one surface on the screen; its
//   rectangle is in screen coordinates. A child window is an object inside
//   its parent, its rectangle in the parent's client coordinates. A window's
//   only non-client parts are its own scroll bars (WS_VSCROLL at the right,
//   WS_HSCROLL at the bottom); otherwise its window rectangle is its client
//   area. A top-level window's caption and menu bar are the backend's.
// - Siblings are kept in z-order, topmost first, as Win32's GetWindow(GW_CHILD)
//   gives them; a new child goes to the bottom of its siblings. Painting runs
//   parent first, then the children from the bottom one up, each clipped to
//   its rectangle, its ancestors' rectangles and regions, and its own region.
//   A window that paints no background shows what is painted under it.
// - Mouse input goes to the capture window, else to the deepest visible window
//   under the point whose WM_NCHITTEST does not answer HTTRANSPARENT; a
//   disabled window takes the input from its children and gets none itself
//   (the point goes to its parent, as WindowFromPoint does).
// - Every member runs on the GUI thread only (checked: a call from another
//   thread ends the program), except PostMessage and GetSafeHwnd. Worker
//   threads reach windows by handle (ui::SendMessage, ui::PostMessage) or
//   run code on the GUI thread with InvokeSync (message_loop.h).
// - Destruction: DestroyWindow unlinks the window and its descendants at once
//   (WM_DESTROY parent first), then WM_NCDESTROY and PostNcDestroy run, child
//   first, as soon as no message of any of those windows is being handled.
//   So a window may destroy its own screen from its click handler: the
//   objects stay valid until the handler has returned. IsWindow(handle) and
//   WeakWindow tell whether a window is still alive.
//
// Handlers: override WindowProc (and call the base for what you do not
// handle), or the On... members, whose default is Default(): DefWindowProc of
// the message being handled.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/core/messages.h"
#include "platform/ui/core/types.h"
#include "platform/ui/gfx/font.h"
#include "platform/ui/gfx/region.h"

namespace ui {

class Menu;
class Painter;
// A mouse hook (SetMouseHook): the press's message and screen point.
using MouseHook = std::function<void(UINT message, const Point* screen)>;
class WeakWindowBase;
struct Brush;

namespace detail {
struct WindowData;
struct WindowLife;
class Core;
}  // namespace detail

// A window class (RegisterClass): the defaults windows of the class take.
struct WindowClass {
  std::string name;
  UINT style = 0;                        // CS_DBLCLKS, CS_PARENTDC...
  Cursor cursor = Cursor::Arrow;         // the class cursor (WM_SETCURSOR's default)
  std::optional<COLORREF> background;    // WM_ERASEBKGND's default fill; none: nothing is erased
};
// Registers a class; false when a class of that name exists already. The
// class "" (the default) exists from the start: arrow cursor, no background.
bool RegisterClass(const WindowClass& cls);
// Whether a class of that name exists; fills *out when given.
bool GetClassInfo(std::string_view name, WindowClass* out = nullptr);

class Window {
 public:
  Window();
  virtual ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // --- Creation and destruction
  // Creates the window: a child of parent with WS_CHILD, else a top-level
  // window owned by parent (which may be null). rect is in the parent's client
  // coordinates for a child, in screen coordinates otherwise. Sends WM_CREATE
  // (creation fails when it answers -1), then WM_SIZE and WM_MOVE; shows the
  // window when style has WS_VISIBLE. False when the class is unknown, the
  // object already has a window, or WM_CREATE refused.
  //
  // Before the window exists PreCreateWindow may change the creation
  // parameters (false cancels the creation); once it has its handle, and
  // before WM_CREATE, PreSubclassWindow runs (a control adds its styles there).
  bool Create(std::string_view className, std::string_view text, DWORD style, const Rect& rect, Window* parent,
              UINT id = 0);
  bool CreateEx(DWORD exStyle, std::string_view className, std::string_view text, DWORD style, const Rect& rect,
                Window* parent, UINT id = 0);
  virtual bool PreCreateWindow(CREATESTRUCT& cs);
  virtual void PreSubclassWindow();
  // Destroys the window, its children and the top-level windows it owns.
  // False when it has no window (or is being destroyed already).
  bool DestroyWindow();
  // Destroys the window and deletes the object once no message of it (or of
  // its descendants) is being handled. The object must have been made with new.
  void DeleteLater();

  HWND GetSafeHwnd() const;
  // The live window of a handle; nullptr for a destroyed or unknown handle.
  static Window* FromHandle(HWND hwnd);

  // --- Messages
  LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
  // Queues the message for the window; safe from any thread while the object
  // exists (use ui::PostMessage with the handle when it may not). False when
  // the window does not exist.
  bool PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
  // The window procedure: dispatches to the On... members.
  virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
  // The default processing of every message: the window class's own
  // procedure. The standard controls and dialogs override it with their
  // behaviour (as the Win32 control classes), so that Default() and the base
  // On... handlers of a subclass reach it.
  virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
  // DefWindowProc of the message being handled (MFC's CWnd::Default).
  LRESULT Default();
  // Called for a queued message addressed to this window or a descendant,
  // before it is dispatched, from the target window up to its top-level
  // window; true means it was handled and is not dispatched.
  virtual bool PreTranslateMessage(MSG* msg);
  // Called after WM_NCDESTROY, when the window is gone for good: a window
  // object that owns itself deletes itself here.
  virtual void PostNcDestroy();

  // --- The tree
  // The parent of a child window; the owner of a WS_POPUP top-level window
  // (as Win32's GetParent); nullptr for others.
  Window* GetParent() const;
  Window* GetOwner() const;
  // Moves the window under another parent (SetParent): with WS_CHILD it
  // becomes newParent's child (no parent: a top-level window), else a
  // top-level window owned by newParent's top-level window. Its rectangle
  // keeps its numbers, now in the new parent's coordinates. Returns the
  // previous parent or owner.
  Window* SetParent(Window* newParent);
  Window* GetTopLevelParent();  // the top-level window holding this one (itself for a top-level)
  bool IsChild(const Window* w) const;  // whether w is a descendant
  // The first direct child (topmost) with that control id.
  Window* GetDlgItem(UINT id) const;
  UINT GetDlgCtrlID() const;
  void SetDlgCtrlID(UINT id);
  // GetWindow(GW_CHILD, GW_HWNDNEXT, GW_HWNDPREV, GW_HWNDFIRST, GW_HWNDLAST, GW_OWNER).
  Window* GetWindow(UINT relation) const;
  // The direct children, topmost first.
  std::vector<Window*> GetChildren() const;
  const std::string& GetClassName() const;

  // --- Styles and state
  DWORD GetStyle() const;
  DWORD GetExStyle() const;
  // Changes style bits (WS_VISIBLE and WS_DISABLED through ShowWindow and
  // EnableWindow). Adding WS_CHILD makes a top-level window a child of the
  // parent it was created under (in PreSubclassWindow or later: a dialog
  // template made a panel; its rectangle keeps its numbers, now in the
  // parent's client coordinates); without such a parent it stays top-level
  // until SetParent. Removing WS_CHILD makes a child a top-level window owned
  // by its parent's top-level window. Sends WM_STYLECHANGING/WM_STYLECHANGED;
  // flags as SetWindowPos's (frame change).
  bool ModifyStyle(DWORD remove, DWORD add, UINT flags = 0);
  bool ModifyStyleEx(DWORD remove, DWORD add, UINT flags = 0);
  // SW_HIDE, SW_SHOW, SW_SHOWNORMAL, SW_SHOWNA... Returns whether it was visible.
  bool ShowWindow(int cmd);
  // Whether the window and all its ancestors are visible.
  bool IsWindowVisible() const;
  // Returns whether it was disabled before.
  bool EnableWindow(bool enable = true);
  bool IsWindowEnabled() const;

  // --- Scroll bars of the window itself: a bar shows while the style has
  // WS_VSCROLL (right edge) or WS_HSCROLL (bottom edge) and takes its strip
  // from the client area. Setting a range the page covers hides the bar
  // (unless SIF_DISABLENOSCROLL), a larger one shows it; a change of the
  // client size sends WM_SIZE. Pressing the bar's arrows, track or thumb sends
  // WM_VSCROLL / WM_HSCROLL to the window, as Win32 does.
  int SetScrollInfo(int bar, const SCROLLINFO& info, bool redraw = true);  // returns the position
  bool GetScrollInfo(int bar, SCROLLINFO* info, UINT mask = SIF_ALL) const;
  int SetScrollPos(int bar, int pos, bool redraw = true);  // returns the previous position
  int GetScrollPos(int bar) const;
  void SetScrollRange(int bar, int minPos, int maxPos, bool redraw = true);
  void GetScrollRange(int bar, int* minPos, int* maxPos) const;
  int GetScrollLimit(int bar) const;  // the highest position the page allows
  void ShowScrollBar(int bar, bool show = true);
  // Moves the children by (dx, dy) (when scrollRect is null) and repaints
  // the client area: the content scrolls by that amount.
  void ScrollWindow(int dx, int dy, const Rect* scrollRect = nullptr, const Rect* clipRect = nullptr);

  // --- The menu bar of a top-level window: the window keeps a copy of the
  // menu; change it through GetMenu and show the changes with DrawMenuBar.
  void SetMenu(const Menu* menu);
  Menu* GetMenu() const;
  void DrawMenuBar();

  // --- Geometry
  void MoveWindow(int x, int y, int width, int height, bool repaint = true);
  void MoveWindow(const Rect& r, bool repaint = true);
  // insertAfter: a sibling, HWND_TOP, HWND_BOTTOM, HWND_TOPMOST, HWND_NOTOPMOST.
  bool SetWindowPos(HWND insertAfter, int x, int y, int cx, int cy, UINT flags);
  void BringWindowToTop();
  // Centres a top-level window over another (its owner by default, else the
  // screen), keeping it on the screen.
  void CenterWindow(Window* alternate = nullptr);
  // The window rectangle in screen coordinates.
  Rect GetWindowRect() const;
  // (0, 0, width, height).
  Rect GetClientRect() const;
  // The window rectangle in its parent's client coordinates (screen for top-level windows).
  Rect GetRectInParent() const;
  void ClientToScreen(Point* p) const;
  void ClientToScreen(Rect* r) const;
  void ScreenToClient(Point* p) const;
  void ScreenToClient(Rect* r) const;
  Point ClientToScreen(Point p) const;
  Point ScreenToClient(Point p) const;

  // --- Regions: the window keeps a copy; std::nullopt removes it. Setting the
  // region it already has does nothing.
  void SetWindowRgn(std::optional<Region> region, bool redraw = true);
  const Region* GetWindowRgn() const;

  // --- Painting
  // Marks the client area (or a part) for painting. With the composed
  // painting model every repaint of a window erases it first (WM_ERASEBKGND),
  // so erase is accepted for fidelity only.
  void Invalidate(bool erase = true);
  void InvalidateRect(const Rect* r, bool erase = true);
  // Paints what is marked in this window's top-level window now.
  void UpdateWindow();
  // RDW_INVALIDATE and RDW_UPDATENOW (r: client coordinates, null for all).
  bool RedrawWindow(const Rect* r = nullptr, UINT flags = RDW_INVALIDATE | RDW_ERASE);
  // The colour WM_ERASEBKGND's default fills the window with (none: nothing).
  void SetBackgroundColor(std::optional<COLORREF> color);
  std::optional<COLORREF> GetBackgroundColor() const;

  // --- Text and font
  void SetWindowText(std::string_view text);  // sends WM_SETTEXT
  std::string GetWindowText() const;          // sends WM_GETTEXT
  int GetWindowTextLength() const;
  void SetFont(const Font& font, bool redraw = true);  // sends WM_SETFONT
  const Font* GetFont() const;                         // sends WM_GETFONT

  // --- Input
  // Kill-focus to the old window, then set-focus to this one. Returns the
  // window that had the focus.
  Window* SetFocus();
  // The mouse goes to this window until ReleaseCapture (WM_CAPTURECHANGED to
  // the previous capture window). Returns the previous capture window.
  Window* SetCapture();

  // --- Timers (on the backend's clock): WM_TIMER with wParam = id every
  // elapseMs (at least USER_TIMER_MINIMUM). The same id replaces the timer.
  UINT_PTR SetTimer(UINT_PTR id, UINT elapseMs);
  bool KillTimer(UINT_PTR id);

 protected:
  // Message handlers (MFC's names); each defaults to Default().
  virtual int OnCreate(const CREATESTRUCT& cs);
  virtual void OnDestroy();
  virtual void OnPaint(Painter& painter);
  virtual bool OnEraseBkgnd(Painter& painter);
  virtual void OnSize(UINT type, int cx, int cy);
  virtual void OnMove(int x, int y);
  virtual void OnTimer(UINT_PTR id);
  virtual void OnMouseMove(UINT flags, Point p);
  virtual void OnLButtonDown(UINT flags, Point p);
  virtual void OnLButtonUp(UINT flags, Point p);
  virtual void OnLButtonDblClk(UINT flags, Point p);
  virtual void OnRButtonDown(UINT flags, Point p);
  virtual void OnRButtonUp(UINT flags, Point p);
  virtual void OnMouseHover(UINT flags, Point p);
  virtual void OnMouseLeave();
  virtual void OnCaptureChanged(Window* newCapture);
  virtual void OnSetFocus(Window* oldFocus);
  virtual void OnKillFocus(Window* newFocus);
  virtual void OnKeyDown(UINT vk, UINT repeat, UINT flags);
  virtual void OnKeyUp(UINT vk, UINT repeat, UINT flags);
  virtual void OnChar(UINT ch, UINT repeat, UINT flags);
  // Return true to stop further processing (the cursor was set).
  virtual bool OnSetCursor(Window* w, UINT hitTest, UINT message);
  virtual LRESULT OnNcHitTest(Point screen);
  virtual void OnShowWindow(bool show, UINT status);
  virtual void OnEnable(bool enable);
  virtual void OnClose();
  // WM_COMMAND; true when handled (MFC's CWnd::OnCommand).
  virtual bool OnCommand(WPARAM wParam, LPARAM lParam);
  virtual void OnVScroll(UINT code, UINT pos);
  virtual void OnHScroll(UINT code, UINT pos);
  // WM_MOUSEWHEEL (delta in WHEEL_DELTA units, the point in screen
  // coordinates); true when handled. The default passes it to the parent.
  virtual bool OnMouseWheel(UINT flags, short delta, Point screen);
  virtual UINT OnGetDlgCode();
  // A control's colours (MFC's reflected WM_CTLCOLOR, "CtlColor"): message is
  // WM_CTLCOLOREDIT, WM_CTLCOLORSTATIC, WM_CTLCOLORBTN... Set the text and
  // background colours on dc and answer the brush to fill the background
  // with (kept alive by the window), or nullptr to let the parent answer
  // (WM_CTLCOLOR... to the parent) and, failing that, the control's default.
  virtual const Brush* CtlColor(Painter& dc, UINT message);
  // Asks for the colours of a control's paint as above: the control itself,
  // then its parent; nullptr when neither answered.
  const Brush* QueryCtlColor(Painter& dc, UINT message);
  // Sends WM_COMMAND (id, code) to the parent, with this window's handle.
  void NotifyParent(UINT code);

 private:
  friend class detail::Core;
  friend struct detail::WindowData;
  friend class WeakWindowBase;
  std::unique_ptr<detail::WindowData> d_;
  std::shared_ptr<detail::WindowLife> life_;
};

// --- Handle-based calls (any thread)
bool IsWindow(HWND hwnd);
// From another thread the message is handled on the GUI thread, served by
// every loop there (modal loops and WaitServingMessages included), and the
// caller waits for the answer; 0 when the window is gone.
LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
// Any thread; false when the window does not exist (any more).
bool PostMessage(HWND hwnd, UINT message, WPARAM wParam = 0, LPARAM lParam = 0);

// --- Focus, capture, activation, mouse tracking, cursor
Window* GetFocus();
Window* SetFocus(Window* w);  // nullptr: no window has the focus
Window* GetCapture();
bool ReleaseCapture();
Window* GetActiveWindow();
Window* SetActiveWindow(Window* top);
// Win32's TrackMouseEvent: TME_LEAVE posts WM_MOUSELEAVE when the pointer
// leaves the window (at once when it is not over it), TME_HOVER posts
// WM_MOUSEHOVER when it rests hoverTime ms within a 4-pixel square; each
// report ends its tracking. TME_CANCEL ends it, TME_QUERY fills *tme.
bool TrackMouseEvent(TRACKMOUSEEVENT* tme);
// The deepest window under a screen point that takes mouse input there.
Window* WindowFromPoint(Point screen);
Point GetCursorPos();
// Shows a cursor (WM_SETCURSOR handlers call it); returns the previous one.
Cursor SetCursor(Cursor cursor);
Cursor GetCursor();
// The application's wait cursor (MFC's BeginWaitCursor/EndWaitCursor),
// counted: while on, every window shows the wait cursor whatever
// WM_SETCURSOR sets. Any thread: a worker's call is handed to the GUI thread.
void BeginWaitCursor();
void EndWaitCursor();

// A mouse hook (the low-level mouse hook of a pop-up that closes on a press
// elsewhere): called on the GUI thread for every button press the program
// gets, before the press is handled, with its screen point, on a window of the
// program or outside all of them; and with a null point when the program loses
// the activation to another program (a press the program cannot see). On GTK
// presses outside the program's windows reach it while one of its windows has
// the capture (a pointer grab). Returns the hook's id (never 0).
int SetMouseHook(MouseHook hook);
bool UnhookMouseHook(int id);
// The state of a key as of the message being handled: bit 15 set while down.
short GetKeyState(UINT vk);
// A system colour (COLOR_BTNHIGHLIGHT white, COLOR_3DDKSHADOW dark grey, as
// the default desktop theme has them); black for others.
COLORREF GetSysColor(int index);
// The class style of a window's class (GCL_STYLE; 0 for other indexes), and
// its change, which the class and every window of it take (as Win32's class
// long). Returns the previous style.
DWORD GetClassLong(HWND hwnd, int index);
DWORD SetClassLong(HWND hwnd, int index, DWORD value);
// SM_CXSCREEN, SM_CYSCREEN, the double-click square, the scroll bars' sizes
// (17), the caption (23) and menu bar (20) heights the frame layout counts on.
int GetSystemMetrics(int index);

// --- The program's main window (AfxGetMainWnd): when it is destroyed the
// message loop ends (PostQuitMessage(0)); modal dialogs without an owner are
// owned by it.
void SetMainWindow(Window* w);
Window* GetMainWindow();

// --- The clipboard's text (UTF-8); nullopt when it holds no text.
bool SetClipboardText(std::string_view text);
std::optional<std::string> GetClipboardText();

// --- A weak reference to a window object: get() is null once its window is
// destroyed or the object deleted.
class WeakWindowBase {
 public:
  WeakWindowBase() = default;
  explicit WeakWindowBase(Window* w);
  Window* getWindow() const;
  bool alive() const { return getWindow() != nullptr; }

 private:
  std::weak_ptr<detail::WindowLife> life_;
  HWND hwnd_ = nullptr;
};

template <typename T>
class WeakWindow : public WeakWindowBase {
 public:
  WeakWindow() = default;
  explicit WeakWindow(T* w) : WeakWindowBase(w) {}
  T* get() const { return static_cast<T*>(getWindow()); }
  T* operator->() const { return get(); }
  explicit operator bool() const { return get() != nullptr; }
};

}  // namespace ui
