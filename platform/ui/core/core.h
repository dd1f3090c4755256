#pragma once
// Internal: the state of the windowing layer on the GUI thread (window tree,
// handle table, queue, timers, focus, capture, tracking, painting) and the
// per-window data. Not for use outside platform/ui.

#include <cairo.h>

#include <array>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/ui/backends/backend.h"
#include "platform/ui/controls/menu.h"
#include "platform/ui/core/window.h"

namespace ui::detail {

// The window class of that name (classes live for the process); false when none.
bool FindClass(std::string_view name, WindowClass* out);

// Held by other threads while they post, and while the core is removed.
std::mutex& CoreMutex();

// Paints w's scroll bars on cr, whose origin is w's top-left corner
// (scroll_bars.cpp).
void PaintScrollBars(Window* w, cairo_t* cr);
// The default handling of a press on a scroll bar: tracks the mouse until
// the button is released, sending WM_VSCROLL or WM_HSCROLL (scroll_bars.cpp).
void TrackScrollBar(Window* w, LRESULT hit, Point client);

// Ends the program with a message (a broken rule of the layer, such as a
// window call off the GUI thread).
[[noreturn]] void Fatal(const char* what, const char* fn);

// Lives as long as the object or its last dispatch, whichever is later.
struct WindowLife {
  Window* window = nullptr;
  int depth = 0;            // messages of this object being handled now
  bool objectGone = false;  // the object was deleted
};

// Windows destroyed together, waiting until none of them handles a message.
struct DestroyGroup {
  std::vector<Window*> members;  // children before parents; null once deleted
  bool freeing = false;
};

struct TopLevelState {
  cairo_surface_t* surface = nullptr;  // RGB24, the window's size
  cairo_region_t* dirty = nullptr;     // to paint, top-level client coordinates
  TopLevelState();
  ~TopLevelState();
};

// One of a window's own scroll bars (shown while the style has WS_VSCROLL or
// WS_HSCROLL); the bars take a strip at the right and bottom of the window,
// outside its client area.
struct ScrollBarState {
  int min = 0;
  int max = 0;
  UINT page = 0;
  int pos = 0;
  int trackPos = 0;
  bool tracking = false;
  // The highest position the page allows.
  int Limit() const { return std::max(min, max - std::max(static_cast<int>(page) - 1, 0)); }
};

// The width of a vertical bar and the height of a horizontal one.
inline constexpr int kScrollBarSize = 17;

struct WindowData {
  enum class State { None, Alive, Destroying, Zombie };

  State state = State::None;
  std::atomic<HWND> hwnd{nullptr};
  bool child = false;  // a child window (else top-level): WS_CHILD, once it has a parent
  HWND createdUnder = nullptr;  // the parent given at creation
  std::string className;
  UINT classStyle = 0;
  Cursor classCursor = Cursor::Arrow;
  std::optional<COLORREF> background;
  std::string text;
  DWORD style = 0;
  DWORD exStyle = 0;
  UINT id = 0;
  Rect rect;  // parent client coordinates (child) or screen (top-level)
  std::optional<Region> region;
  std::optional<Font> font;
  Window* parent = nullptr;       // child windows
  Window* owner = nullptr;        // top-level windows
  std::vector<Window*> children;  // topmost first
  std::vector<Window*> owned;
  std::unique_ptr<TopLevelState> top;
  std::shared_ptr<DestroyGroup> group;
  uint64_t paintSerial = 0;
  bool deleteLater = false;
  ScrollBarState vbar, hbar;
  std::unique_ptr<Menu> menu;  // top-level windows: the menu bar
  HWND savedFocus = nullptr;   // top-level windows: the focus when it was last deactivated

  // Back to the state of a new object (keeps deleteLater).
  void Reset() {
    state = State::None;
    hwnd = nullptr;
    child = false;
    createdUnder = nullptr;
    className.clear();
    classStyle = 0;
    classCursor = Cursor::Arrow;
    background.reset();
    text.clear();
    style = exStyle = 0;
    id = 0;
    rect = Rect();
    region.reset();
    font.reset();
    parent = owner = nullptr;
    children.clear();
    owned.clear();
    top.reset();
    group.reset();
    paintSerial = 0;
    vbar = hbar = ScrollBarState();
    menu.reset();
    savedFocus = nullptr;
  }
};

struct SyncState {
  std::mutex m;
  std::condition_variable cv;
  bool done = false;
  bool ran = false;
};

struct RawInput {
  enum Kind { Move, Down, Up, Wheel, KeyDown, KeyUp, Char } kind = Move;
  Point pt;
  MouseButton button = MouseButton::Left;
  int delta = 0;
  UINT vk = 0;
  uint32_t ch = 0;
};

struct QueueItem {
  enum Kind { Post, Input, Task } kind = Post;
  HWND hwnd = nullptr;
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  RawInput input;
  std::function<void()> task;
  std::shared_ptr<SyncState> sync;  // signalled when the task ran or was dropped
  ~QueueItem();
  QueueItem() = default;
  QueueItem(QueueItem&&) = default;
  QueueItem& operator=(QueueItem&&) = default;
};

struct Timer {
  HWND hwnd = nullptr;
  UINT_PTR id = 0;
  UINT period = 0;
  int64_t due = 0;
  uint64_t seq = 0;
};

struct Tracking {
  HWND hwnd = nullptr;
  DWORD flags = 0;  // TME_HOVER | TME_LEAVE still armed
  DWORD hoverTime = kDefaultHoverTimeMs;
  Point anchor;
  int64_t hoverDue = 0;
};

class Core {
 public:
  explicit Core(std::unique_ptr<Backend> backend);
  ~Core();

  // The installed core (null before Initialize), checked for the GUI thread.
  static Core* Get(const char* fn);
  // The same without the thread check (for code that runs on any thread).
  static Core* GetAnyThread();
  static void Install(Core* c);

  Backend& backend() { return *backend_; }
  bool IsGuiThread() const { return std::this_thread::get_id() == guiThread_; }

  // --- Handles
  Window* Lookup(HWND h) const;  // GUI thread
  bool Exists(HWND h) const;     // any thread
  // Every window of a class takes a new class style.
  void SetClassStyle(std::string_view cls, UINT style);

  // --- Messages
  LRESULT Send(Window* w, UINT msg, WPARAM wp, LPARAM lp);
  LRESULT Deliver(Window* w, UINT msg, WPARAM wp, LPARAM lp);
  bool Post(HWND h, UINT msg, WPARAM wp, LPARAM lp);  // any thread
  void PostFront(HWND h, UINT msg, WPARAM wp, LPARAM lp);
  void PostTask(std::function<void()> fn, std::shared_ptr<SyncState> sync);  // any thread
  void QueueInput(const RawInput& in);
  LRESULT DefaultOf(Window* w);
  bool TakeNext(MSG* out, bool remove);
  int64_t NextDeadline() const;
  // Whether a message is ready now (queued, a quit, a paint or a due timer):
  // what a foreign loop (a native dialog's) checks before pumping.
  bool HasWork();
  void RequestQuit(int code);
  bool PreTranslate(MSG* msg);
  LRESULT Dispatch(const MSG* msg);
  int Pump();

  // --- Tree
  bool CreateWindow(Window* w, DWORD exStyle, std::string_view cls, std::string_view text, DWORD style,
                    const Rect& rect, Window* parent, UINT id);
  bool DestroyWindow(Window* w);
  void ObjectDeleted(Window* w);  // from ~Window
  bool ShowWindow(Window* w, int cmd);
  bool EnableWindow(Window* w, bool enable);
  bool SetWindowPos(Window* w, HWND after, int x, int y, int cx, int cy, UINT flags);
  void SetRegion(Window* w, std::optional<Region> rgn, bool redraw);
  bool ModifyStyle(Window* w, bool ex, DWORD remove, DWORD add, UINT flags);
  // Moves w under another parent (SetParent): a window with WS_CHILD becomes
  // its child (a top-level window without a parent), another window its
  // owned top-level window. Returns the previous parent.
  Window* SetParent(Window* w, Window* parent);

  static bool Alive(const Window* w);
  static WindowData& D(const Window* w) { return *w->d_; }
  Window* TopOf(const Window* w) const;
  bool IsVisible(const Window* w) const;
  // w's client origin in its top-level window's client coordinates.
  Point OriginInTop(const Window* w) const;
  // The part of w that can show, in top-level coordinates (rectangles only).
  Rect VisibleRectInTop(const Window* w) const;
  // The size of w's client area: its rectangle less its scroll bars.
  Size ClientSize(const Window* w) const;
  // Which scroll bar of w holds the point (w's client coordinates): HTVSCROLL,
  // HTHSCROLL, or 0.
  LRESULT ScrollBarHit(const Window* w, Point client) const;
  // Shows or hides a scroll bar (the style bit); WM_SIZE follows a change.
  void ShowScrollBar(Window* w, int bar, bool show);
  void InvalidateScrollBars(Window* w);
  Point ScreenOrigin(const Window* w) const;
  bool IsDescendantOrSelf(const Window* ancestor, const Window* w) const;
  const std::vector<Window*>& TopLevels() const { return topLevels_; }

  // --- Painting
  void Invalidate(Window* w, const Rect* r);
  // Marks the whole window, scroll bars included.
  void InvalidateWindow(Window* w);
  void InvalidateInParent(Window* w);  // the area w covers, in what lies under it
  void PaintTopLevel(Window* top);
  void UpdateWindow(Window* w);
  // Sets clip and origin of cr for drawing on w (cr on w's top-level surface).
  void ClipTo(cairo_t* cr, const Window* w) const;
  void SurfaceUpdated(Window* top, const Rect& area);

  // --- Input state
  Window* Focus() const { return focus_; }
  Window* SetFocus(Window* w);
  Window* Capture() const { return capture_; }
  Window* SetCapture(Window* w);
  bool ReleaseCapture();
  Window* Active() const { return active_; }
  Window* SetActive(Window* top);
  bool TrackMouseEvent(TRACKMOUSEEVENT* tme);
  Window* HitTest(Point screen);
  Point CursorPos() const { return cursorPos_; }
  Cursor SetCursor(Cursor c);
  Cursor CurrentCursor() const { return waitCursors_ > 0 ? Cursor::Wait : cursor_; }
  // The application's wait cursor, counted (begin: +1, else -1).
  void WaitCursor(bool begin);
  // Mouse hooks: see every button press first (screen null: the program lost
  // the activation to another program).
  int AddMouseHook(MouseHook hook);
  bool RemoveMouseHook(int id);
  void CallMouseHooks(UINT msg, const Point* screen);
  short KeyState(UINT vk) const;

  // --- The main window (AfxGetMainWnd): its destruction ends the message loop.
  Window* MainWindow() const { return Lookup(mainWindow_); }
  void SetMainWindow(Window* w) { mainWindow_ = w ? w->GetSafeHwnd() : nullptr; }

  // --- Timers
  UINT_PTR SetTimer(Window* w, UINT_PTR id, UINT ms);
  bool KillTimer(Window* w, UINT_PTR id);
  std::optional<int64_t> NextTimerDue() const;

  void DestroyAll();

 private:
  struct CurrentMessage {
    Window* w;
    UINT msg;
    WPARAM wp;
    LPARAM lp;
  };
  struct PaintPass {
    Window* top = nullptr;
    cairo_region_t* dirty = nullptr;
    uint64_t serial = 0;
  };
  struct LastClick {
    HWND hwnd = nullptr;
    UINT msg = 0;
    int64_t time = 0;
    Point pt;
  };

  HWND newHandle(Window* w);
  void dropHandle(HWND h);
  bool takeQueued(MSG* out);
  bool takePaint(MSG* out);
  bool takeTimer(MSG* out);
  bool routeInput(const RawInput& in, MSG* out);
  void requeueFront(QueueItem item);
  Window* hitChild(Window* w, Point screen, Point origin);
  bool containsPoint(const Window* w, Point inParent) const;
  void sendSetCursor(Window* w, LRESULT hit, UINT msg);
  UINT mouseKeyFlags() const;
  // Adds area (top-level client coordinates) to top's marked area.
  void markDirty(Window* top, const Rect& area);
  void tryFree(const std::shared_ptr<DestroyGroup>& g);
  void collectSubtree(Window* w, std::vector<Window*>* preorder);
  void killTimersOf(HWND h);
  void paintWindow(Window* w, cairo_t* cr, Point origin, const Rect& clip,
                   std::vector<std::pair<Region, Point>>* regions, const PaintPass& pass);
  void sendSize(Window* w);
  void reorderSibling(Window* w, HWND after);
  void reorderTopLevel(Window* w, HWND after);
  void newSurface(Window* top);
  // Makes w a child of parent (child) or a top-level window owned by
  // parent's top-level window; its rectangle keeps its numbers, now in the
  // new parent's client coordinates or on the screen.
  void relink(Window* w, Window* parent, bool child);
  void activateAnother(Window* leaving);

  std::unique_ptr<Backend> backend_;
  std::thread::id guiThread_;

  mutable std::mutex handleMutex_;
  std::unordered_map<HWND, Window*> handles_;
  uintptr_t nextHandle_ = 0x10000;

  std::mutex queueMutex_;
  std::deque<QueueItem> queue_;
  std::optional<MSG> peeked_;
  bool quit_ = false;
  int exitCode_ = 0;
  // Paint passes since the last change made outside painting (a message,
  // a timer, a mark made by anything but a paint): a window that marks
  // itself in every paint is stopped after a few.
  int paintsInARow_ = 0;

  std::vector<CurrentMessage> current_;
  std::vector<Window*> topLevels_;  // topmost first
  Window* focus_ = nullptr;
  Window* killing_ = nullptr;  // the window getting WM_KILLFOCUS now
  Window* capture_ = nullptr;
  Window* active_ = nullptr;
  HWND mainWindow_ = nullptr;
  Tracking tracking_;
  Point cursorPos_;
  Cursor cursor_ = Cursor::Arrow;  // as set (WM_SETCURSOR's handlers)
  Cursor shownCursor_ = Cursor::Arrow;
  int waitCursors_ = 0;
  std::vector<std::pair<int, MouseHook>> mouseHooks_;
  int nextMouseHook_ = 1;
  std::array<bool, 256> keys_{};
  UINT buttons_ = 0;  // MK_LBUTTON | MK_RBUTTON | MK_MBUTTON
  LastClick lastClick_;

  std::vector<Timer> timers_;
  uint64_t timerSeq_ = 0;

  PaintPass pass_;
  uint64_t paintSerial_ = 0;
};

}  // namespace ui::detail
