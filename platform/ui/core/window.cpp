/*
 * Connects window objects to the Core that holds the tree, focus, capture, timers and drawing. A
 * message sent through Core arrives at WindowProc, which unpacks it into an On handler; a handler
 * that is not overridden calls Default to ask Core for the stock treatment, and DefWindowProc
 * holds that behaviour. Most methods fetch the Core, return a neutral value when there is none or
 * the window is not alive, and otherwise pass the work on. Handlers may destroy windows, so code
 * that continues after running them keeps a WeakWindow and checks it. Registered window classes
 * live here too, behind their own mutex.
 */
#include "platform/ui/core/window.h"

#include <cairo.h>

#include <map>
#include <mutex>

#include "platform/ui/controls/menu.h"
#include "platform/ui/core/core.h"
#include "platform/ui/core/message_loop.h"
#include "platform/ui/gfx/painter.h"

namespace ui {

using detail::Core;
using detail::WindowData;

// ---------------------------------------------------------------------------
// Window classes (process-wide, as on Windows)

namespace {

std::mutex& classMutex() {
  static std::mutex m;
  return m;
}

// The map is allocated once and never freed, so it outlasts static destruction. Callers must hold
// classMutex while they use it. The transparent comparator lets find take a string_view without
// building a string.
std::map<std::string, WindowClass, std::less<>>& classes() {
  static auto* m = new std::map<std::string, WindowClass, std::less<>>{{"", WindowClass{}}};
  return *m;
}

Core* core(const char* fn) { return Core::Get(fn); }

}  // namespace

// The first registration of a name wins: emplace leaves an existing entry untouched and the result
// is false.
bool RegisterClass(const WindowClass& cls) {
  std::lock_guard<std::mutex> g(classMutex());
  return classes().emplace(cls.name, cls).second;
}

// Copies the class out while the lock is held, so the caller keeps no pointer into the map. A null
// out just asks whether the name is registered.
bool GetClassInfo(std::string_view name, WindowClass* out) {
  std::lock_guard<std::mutex> g(classMutex());
  auto it = classes().find(name);
  if (it == classes().end()) return false;
  if (out) *out = it->second;
  return true;
}

bool detail::FindClass(std::string_view name, WindowClass* out) { return GetClassInfo(name, out); }

// ---------------------------------------------------------------------------
// Window

Window::Window() : d_(std::make_unique<WindowData>()), life_(std::make_shared<detail::WindowLife>()) {
  // The life record is shared with weak references and can outlive the window, which is how they
  // learn that it has gone.
  life_->window = this;
}

Window::~Window() {
  if (Core* c = Core::GetAnyThread()) {
    // An object that was never created as a window may be deleted on any thread; once it has been
    // one, deletion belongs to the GUI thread.
    if (d_->state != WindowData::State::None && !c->IsGuiThread())
      detail::Fatal("a window object deleted off the GUI thread", "~Window");
    if (Core::Alive(this)) c->DestroyWindow(this);  // base-class handlers only, as MFC's ~CWnd
    c->ObjectDeleted(this);
  }
  // Done last, so weak references can still find the object while the destroy handlers above run.
  // Afterwards they read null from the surviving record.
  life_->objectGone = true;
  life_->window = nullptr;
}

bool Window::Create(std::string_view className, std::string_view text, DWORD style, const Rect& rect, Window* parent,
                    UINT id) {
  return CreateEx(0, className, text, style, rect, parent, id);
}

// Starts the library if nobody has yet, lets PreCreateWindow change or refuse the request, and
// then hands the result to Core. Nothing has been created when PreCreateWindow returns false.
bool Window::CreateEx(DWORD exStyle, std::string_view className, std::string_view text, DWORD style,
                      const Rect& rect, Window* parent, UINT id) {
  if (!Core::GetAnyThread()) ui::Initialize();
  Core* c = core("Window::Create");
  if (!c) return false;
  // CREATESTRUCT holds C strings, and a string_view need not end in a null character, so both are
  // copied first.
  std::string cls(className), name(text);
  CREATESTRUCT cs;
  cs.parent = parent;
  cs.id = id;
  cs.x = rect.left;
  cs.y = rect.top;
  cs.cx = rect.Width();
  cs.cy = rect.Height();
  cs.style = style;
  cs.exStyle = exStyle;
  cs.name = name.c_str();
  cs.className = cls.c_str();
  if (!PreCreateWindow(cs)) return false;
  // PreCreateWindow may have pointed these at other strings or at null, so they are read from cs
  // again and null becomes an empty string.
  std::string cls2 = cs.className ? cs.className : "";
  std::string name2 = cs.name ? cs.name : "";
  return c->CreateWindow(this, cs.exStyle, cls2, name2, cs.style, Rect::FromXYWH(cs.x, cs.y, cs.cx, cs.cy),
                         cs.parent, cs.id);
}

bool Window::PreCreateWindow(CREATESTRUCT&) { return true; }
void Window::PreSubclassWindow() {}

bool Window::DestroyWindow() {
  Core* c = core("Window::DestroyWindow");
  return c && c->DestroyWindow(this);
}

// Accepts a window in whatever state it is: a live one is marked and destroyed, and one that was
// never created is deleted on the spot. Callers must not use the object afterwards, and this
// method does not touch it after either step.
void Window::DeleteLater() {
  Core* c = core("Window::DeleteLater");
  if (!c) {
    delete this;
    return;
  }
  d_->deleteLater = true;
  if (Core::Alive(this)) {
    c->DestroyWindow(this);
  } else if (d_->state == WindowData::State::None) {
    delete this;
  }
  // A zombie is deleted when its group is freed.
}

// Needs no Core, unlike most getters here; the handle is loaded from the window's own data.
HWND Window::GetSafeHwnd() const { return d_->hwnd.load(); }

Window* Window::FromHandle(HWND hwnd) {
  Core* c = core("Window::FromHandle");
  return c ? c->Lookup(hwnd) : nullptr;
}

// --- Messages

LRESULT Window::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  Core* c = core("Window::SendMessage");
  return c ? c->Send(this, message, wParam, lParam) : 0;
}

bool Window::PostMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  return ui::PostMessage(d_->hwnd.load(), message, wParam, lParam);
}

// Translates the raw parameters into typed handler calls. Some messages carry pointers to objects
// of the sender, such as the Painter or the CREATESTRUCT, so handlers should use them only during
// the call.
LRESULT Window::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE:
      return OnCreate(*reinterpret_cast<const CREATESTRUCT*>(lParam));
    case WM_DESTROY:
      OnDestroy();
      return 0;
    case WM_PAINT:
      OnPaint(*reinterpret_cast<Painter*>(wParam));
      return 0;
    case WM_ERASEBKGND:
      return OnEraseBkgnd(*reinterpret_cast<Painter*>(wParam)) ? 1 : 0;
    case WM_SIZE:
      OnSize(static_cast<UINT>(wParam), LOWORD(lParam), HIWORD(lParam));
      return 0;
    case WM_MOVE:
      // Positions are unpacked as signed values because a window can lie left of or above its
      // origin: -5 travels as 0xFFFB, which LOWORD would read as 65531.
      OnMove(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
      return 0;
    case WM_TIMER:
      OnTimer(wParam);
      return 0;
    case WM_MOUSEMOVE:
      OnMouseMove(static_cast<UINT>(wParam), PointFromLParam(lParam));
      return 0;
    case WM_LBUTTONDOWN:
      OnLButtonDown(static_cast<UINT>(wParam), PointFromLParam(lParam));
      return 0;
    case WM_LBUTTONUP:
      OnLButtonUp(static_cast<UINT>(wParam), PointFromLParam(lParam));
      return 0;
    case WM_LBUTTONDBLCLK:
      OnLButtonDblClk(static_cast<UINT>(wParam), PointFromLParam(lParam));
      return 0;
    case WM_RBUTTONDOWN:
      OnRButtonDown(static_cast<UINT>(wParam), PointFromLParam(lParam));
      return 0;
    case WM_RBUTTONUP:
      OnRButtonUp(static_cast<UINT>(wParam), PointFromLParam(lParam));
      return 0;
    case WM_MOUSEHOVER:
      OnMouseHover(static_cast<UINT>(wParam), PointFromLParam(lParam));
      return 0;
    case WM_MOUSELEAVE:
      OnMouseLeave();
      return 0;
    case WM_CAPTURECHANGED:
      // The other window arrives as a handle, so the handler has to accept null when the lookup
      // finds no window.
      OnCaptureChanged(FromHandle(reinterpret_cast<HWND>(lParam)));
      return 0;
    case WM_SETFOCUS:
      OnSetFocus(FromHandle(reinterpret_cast<HWND>(wParam)));
      return 0;
    case WM_KILLFOCUS:
      OnKillFocus(FromHandle(reinterpret_cast<HWND>(wParam)));
      return 0;
    case WM_KEYDOWN:
      OnKeyDown(static_cast<UINT>(wParam), LOWORD(lParam), HIWORD(lParam));
      return 0;
    case WM_KEYUP:
      OnKeyUp(static_cast<UINT>(wParam), LOWORD(lParam), HIWORD(lParam));
      return 0;
    case WM_CHAR:
      OnChar(static_cast<UINT>(wParam), LOWORD(lParam), HIWORD(lParam));
      return 0;
    case WM_SETCURSOR:
      return OnSetCursor(FromHandle(reinterpret_cast<HWND>(wParam)), LOWORD(lParam), HIWORD(lParam)) ? 1 : 0;
    case WM_NCHITTEST:
      return OnNcHitTest(Point(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)));
    case WM_SHOWWINDOW:
      OnShowWindow(wParam != 0, static_cast<UINT>(lParam));
      return 0;
    case WM_ENABLE:
      OnEnable(wParam != 0);
      return 0;
    case WM_CLOSE:
      OnClose();
      return 0;
    case WM_COMMAND:
      // OnCommand returns whether it handled the command. False brings in the default treatment
      // here, which is why the base OnCommand does not call Default itself.
      return OnCommand(wParam, lParam) ? 1 : Default();
    case WM_VSCROLL:
      OnVScroll(LOWORD(wParam), HIWORD(wParam));
      return 0;
    case WM_HSCROLL:
      OnHScroll(LOWORD(wParam), HIWORD(wParam));
      return 0;
    case WM_MOUSEWHEEL:
      // The wheel distance needs the cast to short to keep its sign: 0xFF88 means -120, not 65416.
      return OnMouseWheel(LOWORD(wParam), static_cast<short>(HIWORD(wParam)),
                          Point(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)))
                 ? 1
                 : 0;
    case WM_GETDLGCODE:
      return static_cast<LRESULT>(OnGetDlgCode());
    default:
      return DefWindowProc(message, wParam, lParam);
  }
}

// The stock behaviour behind the handlers. Messages without a case here or in WindowProc end with
// 0.
LRESULT Window::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  Core* c = core("Window::DefWindowProc");
  if (!c) return 0;
  WindowData& d = *d_;
  switch (message) {
    case WM_ERASEBKGND:
      // With no background colour set, the answer 0 tells the sender that nothing was erased.
      if (d.background && wParam) {
        Painter& p = *reinterpret_cast<Painter*>(wParam);
        p.FillSolidRect(GetClientRect(), *d.background);
        return 1;
      }
      return 0;
    case WM_SETTEXT:
      d.text = lParam ? reinterpret_cast<const char*>(lParam) : "";
      // Only a top-level window reports its text to the backend; a child's text is just stored.
      if (!d.child && Core::Alive(this)) c->backend().TopLevelChanged(*this, kTopLevelText);
      return 1;
    case WM_GETTEXT:
      // Here lParam points to a std::string, not to a character buffer with a size in wParam as on
      // Windows. Null is allowed and still yields the length, counted in bytes.
      if (lParam) *reinterpret_cast<std::string*>(lParam) = d.text;
      return static_cast<LRESULT>(d.text.size());
    case WM_GETTEXTLENGTH:
      return static_cast<LRESULT>(d.text.size());
    case WM_SETFONT:
      // The font is copied into the window, so the caller's object need not outlive the message. A
      // null wParam removes the window's own font.
      if (wParam)
        d.font = *reinterpret_cast<const Font*>(wParam);
      else
        d.font.reset();
      if (lParam) c->Invalidate(this, nullptr);
      return 0;
    case WM_GETFONT:
      // The result points into this window's data, so it should not be kept across another
      // WM_SETFONT or the window's deletion.
      return d.font ? reinterpret_cast<LRESULT>(&*d.font) : 0;
    case WM_NCHITTEST: {
      // The point arrives in screen coordinates. ScrollBarHit gives 0 away from the bars, and the
      // rest of the window then counts as client area.
      LRESULT hit = c->ScrollBarHit(this, ScreenToClient(Point(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam))));
      return hit ? hit : HTCLIENT;
    }
    case WM_NCLBUTTONDOWN:
      // The call returns only when the press on the bar has ended, because TrackScrollBar runs its
      // own message loop.
      if (static_cast<LRESULT>(wParam) == HTVSCROLL || static_cast<LRESULT>(wParam) == HTHSCROLL)
        detail::TrackScrollBar(this, static_cast<LRESULT>(wParam),
                               ScreenToClient(Point(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam))));
      return 0;
    case WM_SETCURSOR: {
      // The parent first; then the class cursor of the window under the mouse.
      if (d.child && Core::Alive(d.parent) && c->Send(d.parent, WM_SETCURSOR, wParam, lParam)) return 1;
      if (static_cast<int16_t>(LOWORD(lParam)) == HTCLIENT) {
        // A parent often answers for a window below it, so the cursor comes from the window named
        // in wParam rather than from this one.
        Window* under = c->Lookup(reinterpret_cast<HWND>(wParam));
        c->SetCursor(under ? under->d_->classCursor : d.classCursor);
        return 1;
      }
      c->SetCursor(Cursor::Arrow);
      return 0;
    }
    case WM_CLOSE:
      DestroyWindow();
      return 0;
    case WM_SYSCOMMAND:
      // Windows uses the low four bits of a system command internally, so they are masked off
      // before comparing.
      if ((wParam & 0xFFF0) == SC_CLOSE) SendMessage(WM_CLOSE);
      return 0;
    case WM_CANCELMODE:
      // Losing the capture also ends a scroll bar drag, whose loop runs only while its window
      // holds it.
      if (c->Capture() == this) c->ReleaseCapture();
      return 0;
    case WM_MOUSEWHEEL:
    case WM_CONTEXTMENU:
      // Unhandled wheel and context menu messages climb from child to parent until a window deals
      // with them or a top-level window is reached.
      if (d.child && Core::Alive(d.parent)) return c->Send(d.parent, message, wParam, lParam);
      return 0;
    case WM_RBUTTONUP: {
      // The button message has client coordinates, while WM_CONTEXTMENU is sent with screen
      // coordinates.
      Point s = ClientToScreen(PointFromLParam(lParam));
      SendMessage(WM_CONTEXTMENU, reinterpret_cast<WPARAM>(GetSafeHwnd()), MAKELPARAM(s.x, s.y));
      return 0;
    }
    case WM_ACTIVATE:
      // Focus already inside this window is left alone, so activation does not take it from a
      // child that was just given it.
      if (LOWORD(wParam) != WA_INACTIVE && Core::Alive(this) &&
          !(c->Focus() && c->IsDescendantOrSelf(this, c->Focus()))) {
        // The focus goes back where it was when the window was deactivated.
        Window* saved = c->Lookup(d.savedFocus);
        // The remembered handle is used for one activation only. Handles are not reused, so a
        // window destroyed in the meantime cannot be confused with a newer one.
        d.savedFocus = nullptr;
        // The old focus must still be inside this window, visible and enabled; otherwise the
        // window takes the focus itself.
        if (saved && c->IsDescendantOrSelf(this, saved) && c->IsVisible(saved) && !(saved->d_->style & WS_DISABLED))
          c->SetFocus(saved);
        else
          c->SetFocus(this);
      }
      return 0;
    case WM_MOUSEACTIVATE:
      return 1;  // MA_ACTIVATE
    default:
      return 0;
  }
}

// Takes no message or parameters, so Core has to know which message this window is handling. Call
// it only from within a handler.
LRESULT Window::Default() {
  Core* c = core("Window::Default");
  return c ? c->DefaultOf(this) : 0;
}

bool Window::PreTranslateMessage(MSG*) { return false; }
void Window::PostNcDestroy() {}

// --- Handlers' defaults

int Window::OnCreate(const CREATESTRUCT&) { return static_cast<int>(Default()); }
void Window::OnDestroy() { Default(); }
void Window::OnPaint(Painter&) { Default(); }
bool Window::OnEraseBkgnd(Painter&) { return Default() != 0; }
void Window::OnSize(UINT, int, int) { Default(); }
void Window::OnMove(int, int) { Default(); }
void Window::OnTimer(UINT_PTR) { Default(); }
void Window::OnMouseMove(UINT, Point) { Default(); }
void Window::OnLButtonDown(UINT, Point) { Default(); }
void Window::OnLButtonUp(UINT, Point) { Default(); }
void Window::OnLButtonDblClk(UINT, Point) { Default(); }
void Window::OnRButtonDown(UINT, Point) { Default(); }
void Window::OnRButtonUp(UINT, Point) { Default(); }
void Window::OnMouseHover(UINT, Point) { Default(); }
void Window::OnMouseLeave() { Default(); }
void Window::OnCaptureChanged(Window*) { Default(); }
void Window::OnSetFocus(Window*) { Default(); }
void Window::OnKillFocus(Window*) { Default(); }
void Window::OnKeyDown(UINT, UINT, UINT) { Default(); }
void Window::OnKeyUp(UINT, UINT, UINT) { Default(); }
void Window::OnChar(UINT, UINT, UINT) { Default(); }
bool Window::OnSetCursor(Window*, UINT, UINT) { return Default() != 0; }
bool Window::OnCommand(WPARAM, LPARAM) { return false; }
const Brush* Window::CtlColor(Painter&, UINT) { return nullptr; }

// Asks the control itself first and then its parent, which gets the painter in wParam and the
// control's handle in lParam. The brush comes back as a pointer inside the LRESULT, so it must
// outlive the handler that returned it.
const Brush* Window::QueryCtlColor(Painter& dc, UINT message) {
  if (const Brush* b = CtlColor(dc, message)) return b;
  Window* parent = GetParent();
  // The style is checked as well because GetParent also returns the owner of a popup, which should
  // not be asked.
  if (!parent || !(GetStyle() & WS_CHILD)) return nullptr;
  return reinterpret_cast<const Brush*>(
      parent->SendMessage(message, reinterpret_cast<WPARAM>(&dc), reinterpret_cast<LPARAM>(GetSafeHwnd())));
}

void Window::NotifyParent(UINT code) {
  Window* parent = GetParent();
  if (!parent || !(GetStyle() & WS_CHILD)) return;
  // Both the id and the code are cut to 16 bits by MAKEWPARAM: an id of 70000 would arrive as
  // 4464.
  parent->SendMessage(WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(), code), reinterpret_cast<LPARAM>(GetSafeHwnd()));
}
void Window::OnVScroll(UINT, UINT) { Default(); }
void Window::OnHScroll(UINT, UINT) { Default(); }
bool Window::OnMouseWheel(UINT, short, Point) { return Default() != 0; }
UINT Window::OnGetDlgCode() { return static_cast<UINT>(Default()); }
LRESULT Window::OnNcHitTest(Point) { return Default(); }
void Window::OnShowWindow(bool, UINT) { Default(); }
void Window::OnEnable(bool) { Default(); }
void Window::OnClose() { Default(); }

// --- The tree

Window* Window::GetParent() const {
  if (!core("Window::GetParent") || !Core::Alive(this)) return nullptr;
  // A child has a parent. Among top-level windows only a popup reports its owner here; the others
  // get null, and GetOwner has to be used for them.
  if (d_->child) return d_->parent;
  return (d_->style & WS_POPUP) ? d_->owner : nullptr;
}

Window* Window::SetParent(Window* newParent) {
  Core* c = core("Window::SetParent");
  return c ? c->SetParent(this, newParent) : nullptr;
}

Window* Window::GetOwner() const {
  if (!core("Window::GetOwner") || !Core::Alive(this)) return nullptr;
  return d_->child ? nullptr : d_->owner;
}

Window* Window::GetTopLevelParent() {
  Core* c = core("Window::GetTopLevelParent");
  if (!c || !Core::Alive(this)) return nullptr;
  return c->TopOf(this);
}

bool Window::IsChild(const Window* w) const {
  Core* c = core("Window::IsChild");
  // A window is not its own child, but the Core test below would accept it, so that case is ruled
  // out first.
  if (!c || !Core::Alive(this) || !Core::Alive(w) || w == this) return false;
  return c->IsDescendantOrSelf(this, w);
}

// Searches the direct children only. If several share an id, the first in the list is returned.
Window* Window::GetDlgItem(UINT id) const {
  if (!core("Window::GetDlgItem") || !Core::Alive(this)) return nullptr;
  for (Window* ch : d_->children)
    if (ch->d_->id == id) return ch;
  return nullptr;
}

UINT Window::GetDlgCtrlID() const { return core("Window::GetDlgCtrlID") ? d_->id : 0; }

void Window::SetDlgCtrlID(UINT id) {
  if (core("Window::SetDlgCtrlID")) d_->id = id;
}

// Children are ordered by their parent's list and top-level windows by Core's list, so next and
// previous mean neighbours there. The ends return null instead of wrapping round.
Window* Window::GetWindow(UINT relation) const {
  Core* c = core("Window::GetWindow");
  if (!c || !Core::Alive(this)) return nullptr;
  const WindowData& d = *d_;
  if (relation == GW_CHILD) return d.children.empty() ? nullptr : d.children.front();
  if (relation == GW_OWNER) return d.child ? nullptr : d.owner;
  const std::vector<Window*>& sib = d.child ? d.parent->d_->children : c->TopLevels();
  auto it = std::find(sib.begin(), sib.end(), this);
  if (it == sib.end()) return nullptr;
  switch (relation) {
    case GW_HWNDFIRST:
      return sib.front();
    case GW_HWNDLAST:
      return sib.back();
    case GW_HWNDNEXT:
      return it + 1 == sib.end() ? nullptr : *(it + 1);
    case GW_HWNDPREV:
      return it == sib.begin() ? nullptr : *(it - 1);
    default:
      return nullptr;
  }
}

std::vector<Window*> Window::GetChildren() const {
  if (!core("Window::GetChildren") || !Core::Alive(this)) return {};
  // Returns a copy, so the caller may destroy or move children while walking it. The pointers
  // themselves can still go stale that way.
  return d_->children;
}

const std::string& Window::GetClassName() const { return d_->className; }

// --- Styles and state

DWORD Window::GetStyle() const { return core("Window::GetStyle") ? d_->style : 0; }
DWORD Window::GetExStyle() const { return core("Window::GetExStyle") ? d_->exStyle : 0; }

bool Window::ModifyStyle(DWORD remove, DWORD add, UINT flags) {
  Core* c = core("Window::ModifyStyle");
  // The second argument chooses the style word: false for the ordinary style, true in
  // ModifyStyleEx for the extended one.
  return c && c->ModifyStyle(this, false, remove, add, flags);
}

bool Window::ModifyStyleEx(DWORD remove, DWORD add, UINT flags) {
  Core* c = core("Window::ModifyStyleEx");
  return c && c->ModifyStyle(this, true, remove, add, flags);
}

bool Window::ShowWindow(int cmd) {
  Core* c = core("Window::ShowWindow");
  return c && c->ShowWindow(this, cmd);
}

bool Window::IsWindowVisible() const {
  Core* c = core("Window::IsWindowVisible");
  return c && Core::Alive(this) && c->IsVisible(this);
}

bool Window::EnableWindow(bool enable) {
  Core* c = core("Window::EnableWindow");
  return c && c->EnableWindow(this, enable);
}

bool Window::IsWindowEnabled() const {
  // Looks only at this window's own flag; a disabled parent does not make the answer false.
  return core("Window::IsWindowEnabled") && Core::Alive(this) && !(d_->style & WS_DISABLED);
}

// --- Geometry

void Window::MoveWindow(int x, int y, int width, int height, bool repaint) {
  Core* c = core("Window::MoveWindow");
  if (c) c->SetWindowPos(this, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

void Window::MoveWindow(const Rect& r, bool repaint) { MoveWindow(r.left, r.top, r.Width(), r.Height(), repaint); }

bool Window::SetWindowPos(HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
  Core* c = core("Window::SetWindowPos");
  return c && c->SetWindowPos(this, insertAfter, x, y, cx, cy, flags);
}

void Window::BringWindowToTop() { SetWindowPos(HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE); }

// Centres over the given window, else over the parent or owner, else on the screen. All of it is
// worked out in screen coordinates first.
void Window::CenterWindow(Window* alternate) {
  Core* c = core("Window::CenterWindow");
  if (!c || !Core::Alive(this)) return;
  Window* over = alternate ? alternate : (d_->child ? d_->parent : d_->owner);
  Size screen = c->backend().GetScreenSize();
  // A window that is hidden or no longer alive is no use as a reference, so the whole screen takes
  // its place.
  Rect area = over && Core::Alive(over) && over->IsWindowVisible() ? over->GetWindowRect()
                                                                  : Rect(0, 0, screen.cx, screen.cy);
  Rect r = GetWindowRect();
  // An area starting at 100 and 800 wide with a window 300 wide gives 100 + 500 / 2 = 350.
  int x = area.left + (area.Width() - r.Width()) / 2;
  int y = area.top + (area.Height() - r.Height()) / 2;
  if (!d_->child) {
    // Keeps a top-level window on the screen. The inner max stops the upper bound from falling
    // below 0 when the window is larger than the screen; it then sits at 0.
    x = std::clamp(x, 0, std::max(0, screen.cx - r.Width()));
    y = std::clamp(y, 0, std::max(0, screen.cy - r.Height()));
  } else {
    // A child is positioned relative to its parent, so the parent's screen origin is taken off
    // again.
    Point o = d_->parent->ClientToScreen(Point());
    x -= o.x;
    y -= o.y;
  }
  SetWindowPos(nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

Rect Window::GetWindowRect() const {
  Core* c = core("Window::GetWindowRect");
  if (!c || !Core::Alive(this)) return Rect();
  // The same origin serves ClientToScreen, so window and client area share their top left corner;
  // scroll bars take their room at the right and bottom.
  return Rect(c->ScreenOrigin(this), d_->rect.GetSize());
}

Rect Window::GetClientRect() const {
  Core* c = core("Window::GetClientRect");
  if (!c || !Core::Alive(this)) return Rect();
  return Rect(Point(), c->ClientSize(this));
}

Rect Window::GetRectInParent() const {
  if (!core("Window::GetRectInParent") || !Core::Alive(this)) return Rect();
  return d_->rect;
}

Point Window::ClientToScreen(Point p) const {
  Core* c = core("Window::ClientToScreen");
  if (!c || !Core::Alive(this)) return p;
  return p + c->ScreenOrigin(this);
}

Point Window::ScreenToClient(Point p) const {
  Core* c = core("Window::ScreenToClient");
  if (!c || !Core::Alive(this)) return p;
  return p - c->ScreenOrigin(this);
}

void Window::ClientToScreen(Point* p) const { *p = ClientToScreen(*p); }
void Window::ScreenToClient(Point* p) const { *p = ScreenToClient(*p); }

void Window::ClientToScreen(Rect* r) const {
  // Only the origin is converted and the rectangle is shifted by it, so its size is unchanged. For
  // a window that is not alive the shift is zero.
  Point o = ClientToScreen(Point());
  r->Offset(o);
}

void Window::ScreenToClient(Rect* r) const {
  // Converting (0, 0) gives the negated screen origin, which is just the shift needed.
  Point o = ScreenToClient(Point());
  r->Offset(o);
}

// --- Scroll bars

namespace {

// Any other bar value gives null, and callers then return 0 or false without changing anything.
detail::ScrollBarState* barOf(WindowData& d, int bar) {
  if (bar == SB_VERT) return &d.vbar;
  if (bar == SB_HORZ) return &d.hbar;
  return nullptr;
}

}  // namespace

// Applies range, page and position in that order, because each is limited by the ones before it.
// Fields not named in fMask keep their old values. Returns the position after limiting, not the
// previous one.
int Window::SetScrollInfo(int bar, const SCROLLINFO& info, bool redraw) {
  Core* c = core("Window::SetScrollInfo");
  if (!c || !Core::Alive(this)) return 0;
  detail::ScrollBarState* sb = barOf(*d_, bar);
  if (!sb) return 0;
  if (info.fMask & SIF_RANGE) {
    sb->min = info.nMin;
    // A maximum below the minimum becomes an empty range, which keeps the clamps below valid.
    sb->max = std::max(info.nMin, info.nMax);
  }
  // A page cannot exceed the number of positions: range 0 to 9 with page 50 stores 10.
  if (info.fMask & SIF_PAGE) sb->page = std::min<UINT>(info.nPage, static_cast<UINT>(sb->max - sb->min + 1));
  if (info.fMask & SIF_POS) sb->pos = info.nPos;
  // Done whatever the mask says, since a smaller range or larger page can leave the old position
  // out of bounds.
  sb->pos = std::clamp(sb->pos, sb->min, sb->Limit());
  if (info.fMask & (SIF_RANGE | SIF_PAGE)) {
    // A range the page covers needs no bar.
    const bool needed = sb->max > sb->min && (sb->page == 0 || static_cast<int>(sb->page) <= sb->max - sb->min);
    // Showing or hiding the bar changes the client area and may run handlers that delete this
    // window, so sb and this are not used again until the check.
    WeakWindow<Window> weak(this);
    c->ShowScrollBar(this, bar, needed || (info.fMask & SIF_DISABLENOSCROLL));
    if (!weak.get()) return 0;
  }
  if (redraw) c->InvalidateScrollBars(this);
  return sb->pos;
}

bool Window::GetScrollInfo(int bar, SCROLLINFO* info, UINT mask) const {
  if (!core("Window::GetScrollInfo") || !Core::Alive(this) || !info) return false;
  const detail::ScrollBarState* sb = barOf(*d_, bar);
  if (!sb) return false;
  info->fMask = mask;
  if (mask & SIF_RANGE) info->nMin = sb->min, info->nMax = sb->max;
  if (mask & SIF_PAGE) info->nPage = sb->page;
  if (mask & SIF_POS) info->nPos = sb->pos;
  // Outside a drag the track position equals the normal one. During a drag this gives the full
  // int, where the scroll message has room for only 16 bits.
  if (mask & SIF_TRACKPOS) info->nTrackPos = sb->tracking ? sb->trackPos : sb->pos;
  return true;
}

int Window::SetScrollPos(int bar, int pos, bool redraw) {
  Core* c = core("Window::SetScrollPos");
  if (!c || !Core::Alive(this)) return 0;
  detail::ScrollBarState* sb = barOf(*d_, bar);
  if (!sb) return 0;
  // Returns the position from before the call, unlike SetScrollInfo, and repaints only if limiting
  // left a real change.
  int old = sb->pos;
  sb->pos = std::clamp(pos, sb->min, sb->Limit());
  if (redraw && old != sb->pos) c->InvalidateScrollBars(this);
  return old;
}

int Window::GetScrollPos(int bar) const {
  if (!core("Window::GetScrollPos") || !Core::Alive(this)) return 0;
  const detail::ScrollBarState* sb = barOf(*d_, bar);
  return sb ? sb->pos : 0;
}

void Window::SetScrollRange(int bar, int minPos, int maxPos, bool redraw) {
  SCROLLINFO si;
  // With only the range bit set, page and position are kept, though SetScrollInfo still limits
  // them to the new range.
  si.fMask = SIF_RANGE;
  si.nMin = minPos;
  si.nMax = maxPos;
  SetScrollInfo(bar, si, redraw);
}

void Window::GetScrollRange(int bar, int* minPos, int* maxPos) const {
  SCROLLINFO si;
  GetScrollInfo(bar, &si, SIF_RANGE);
  if (minPos) *minPos = si.nMin;
  if (maxPos) *maxPos = si.nMax;
}

int Window::GetScrollLimit(int bar) const {
  if (!core("Window::GetScrollLimit") || !Core::Alive(this)) return 0;
  const detail::ScrollBarState* sb = barOf(*d_, bar);
  return sb ? sb->Limit() : 0;
}

void Window::ShowScrollBar(int bar, bool show) {
  Core* c = core("Window::ShowScrollBar");
  if (c) c->ShowScrollBar(this, bar, show);
}

// Copies no pixels: it moves the children and has the area repainted in full. The last parameter
// is ignored.
void Window::ScrollWindow(int dx, int dy, const Rect* scrollRect, const Rect*) {
  Core* c = core("Window::ScrollWindow");
  if (!c || !Core::Alive(this) || (dx == 0 && dy == 0)) return;
  // Children move only when the whole window scrolls; with a rectangle given they stay where they
  // are.
  if (!scrollRect) {
    // Moving one child can run handlers that destroy another or change the child list, so the loop
    // walks its own list of weak references.
    std::vector<WeakWindow<Window>> kids;
    for (Window* ch : d_->children) kids.emplace_back(ch);
    for (auto& k : kids)
      if (Window* ch = k.get()) {
        Rect r = ch->d_->rect;
        c->SetWindowPos(ch, nullptr, r.left + dx, r.top + dy, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
      }
  }
  c->Invalidate(this, scrollRect);
}

// --- The menu bar

void Window::SetMenu(const Menu* menu) {
  Core* c = core("Window::SetMenu");
  if (!c || !Core::Alive(this) || d_->child) return;
  // The window keeps its own copy, so later changes to the caller's menu do not show. Null removes
  // the menu.
  d_->menu = menu ? std::make_unique<Menu>(*menu) : nullptr;
  c->backend().TopLevelChanged(*this, kTopLevelMenu);
}

Menu* Window::GetMenu() const {
  if (!core("Window::GetMenu") || !Core::Alive(this)) return nullptr;
  // Points to the window's copy, which the next SetMenu replaces. After changing it, call
  // DrawMenuBar to tell the backend.
  return d_->menu.get();
}

void Window::DrawMenuBar() {
  Core* c = core("Window::DrawMenuBar");
  if (c && Core::Alive(this) && !d_->child) c->backend().TopLevelChanged(*this, kTopLevelMenu);
}

// --- Regions

void Window::SetWindowRgn(std::optional<Region> region, bool redraw) {
  Core* c = core("Window::SetWindowRgn");
  if (c) c->SetRegion(this, std::move(region), redraw);
}

const Region* Window::GetWindowRgn() const {
  if (!core("Window::GetWindowRgn") || !Core::Alive(this) || !d_->region) return nullptr;
  // The pointer refers to the window's stored region, so it should not be kept across
  // SetWindowRgn.
  return &*d_->region;
}

// --- Painting

void Window::Invalidate(bool) {
  Core* c = core("Window::Invalidate");
  // The unnamed parameter has no effect here or in InvalidateRect; a null rectangle stands for the
  // whole window.
  if (c) c->Invalidate(this, nullptr);
}

void Window::InvalidateRect(const Rect* r, bool) {
  Core* c = core("Window::InvalidateRect");
  if (c) c->Invalidate(this, r);
}

void Window::UpdateWindow() {
  Core* c = core("Window::UpdateWindow");
  if (c) c->UpdateWindow(this);
}

bool Window::RedrawWindow(const Rect* r, UINT flags) {
  Core* c = core("Window::RedrawWindow");
  if (!c || !Core::Alive(this)) return false;
  // Invalidation comes first, so that an update asked for in the same call already includes the
  // new area.
  if (flags & RDW_INVALIDATE) c->Invalidate(this, r);
  if (flags & (RDW_UPDATENOW | RDW_ERASENOW)) c->UpdateWindow(this);
  return true;
}

void Window::SetBackgroundColor(std::optional<COLORREF> color) {
  // Only stores the colour; it shows at the next WM_ERASEBKGND, so callers wanting it at once must
  // invalidate.
  if (core("Window::SetBackgroundColor")) d_->background = color;
}

std::optional<COLORREF> Window::GetBackgroundColor() const { return d_->background; }

// --- Text and font

void Window::SetWindowText(std::string_view text) {
  // The message needs a null-terminated string, which a string_view does not promise. Sending it,
  // rather than storing the text, lets a window's own WindowProc take part.
  std::string copy(text);
  SendMessage(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(copy.c_str()));
}

std::string Window::GetWindowText() const {
  std::string s;
  // The cast is needed because SendMessage is not const; a window that handles WM_GETTEXT itself
  // decides what is returned.
  const_cast<Window*>(this)->SendMessage(WM_GETTEXT, 0, reinterpret_cast<LPARAM>(&s));
  return s;
}

int Window::GetWindowTextLength() const {
  return static_cast<int>(const_cast<Window*>(this)->SendMessage(WM_GETTEXTLENGTH));
}

void Window::SetFont(const Font& font, bool redraw) {
  SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(&font), redraw ? 1 : 0);
}

const Font* Window::GetFont() const {
  return reinterpret_cast<const Font*>(const_cast<Window*>(this)->SendMessage(WM_GETFONT));
}

// --- Input

Window* Window::SetFocus() {
  Core* c = core("Window::SetFocus");
  return c ? c->SetFocus(this) : nullptr;
}

Window* Window::SetCapture() {
  Core* c = core("Window::SetCapture");
  return c ? c->SetCapture(this) : nullptr;
}

// --- Timers

UINT_PTR Window::SetTimer(UINT_PTR id, UINT elapseMs) {
  Core* c = core("Window::SetTimer");
  return c ? c->SetTimer(this, id, elapseMs) : 0;
}

bool Window::KillTimer(UINT_PTR id) {
  Core* c = core("Window::KillTimer");
  return c && c->KillTimer(this, id);
}

// ---------------------------------------------------------------------------
// Free functions

bool IsWindow(HWND hwnd) {
  // Uses the lookup open to any thread, so this check is not limited to the GUI thread.
  Core* c = Core::GetAnyThread();
  return c && c->Exists(hwnd);
}

LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (!IsGuiThread()) {
    // Another thread's send is handled on the GUI thread by whatever loop
    // runs there; the sender waits for the answer.
    LRESULT r = 0;
    // Capturing r by reference works because the call waits for the answer, and pointers in the
    // parameters stay valid for the same reason. If the GUI thread is itself waiting for this
    // thread, neither can go on.
    InvokeSync([&] { r = SendMessage(hwnd, message, wParam, lParam); });
    return r;
  }
  Core* c = core("SendMessage");
  return c ? c->Send(c->Lookup(hwnd), message, wParam, lParam) : 0;
}

Window* GetFocus() {
  Core* c = core("GetFocus");
  return c ? c->Focus() : nullptr;
}

Window* SetFocus(Window* w) {
  Core* c = core("SetFocus");
  return c ? c->SetFocus(w) : nullptr;
}

Window* GetCapture() {
  Core* c = core("GetCapture");
  return c ? c->Capture() : nullptr;
}

bool ReleaseCapture() {
  Core* c = core("ReleaseCapture");
  return c && c->ReleaseCapture();
}

Window* GetActiveWindow() {
  Core* c = core("GetActiveWindow");
  return c ? c->Active() : nullptr;
}

Window* SetActiveWindow(Window* top) {
  Core* c = core("SetActiveWindow");
  return c ? c->SetActive(top) : nullptr;
}

bool TrackMouseEvent(TRACKMOUSEEVENT* tme) {
  Core* c = core("TrackMouseEvent");
  return c && c->TrackMouseEvent(tme);
}

Window* WindowFromPoint(Point screen) {
  Core* c = core("WindowFromPoint");
  return c ? c->HitTest(screen) : nullptr;
}

Point GetCursorPos() {
  Core* c = core("GetCursorPos");
  return c ? c->CursorPos() : Point();
}

Cursor SetCursor(Cursor cursor) {
  Core* c = core("SetCursor");
  return c ? c->SetCursor(cursor) : Cursor::Arrow;
}

namespace {

// The wait cursor changes on the GUI thread: at once there, else posted.
void waitCursor(bool begin) {
  // begin is captured by value because a posted task runs after this function has returned.
  auto change = [begin] {
    if (Core* c = core("BeginWaitCursor")) c->WaitCursor(begin);
  };
  if (IsGuiThread())
    change();
  else
    PostTask(change);
}

}  // namespace

void BeginWaitCursor() { waitCursor(true); }
void EndWaitCursor() { waitCursor(false); }

int SetMouseHook(MouseHook hook) {
  Core* c = core("SetMouseHook");
  // An empty hook is not added and gives 0, as does a missing Core.
  return c && hook ? c->AddMouseHook(std::move(hook)) : 0;
}

bool UnhookMouseHook(int id) {
  Core* c = core("UnhookMouseHook");
  return c && c->RemoveMouseHook(id);
}

Cursor GetCursor() {
  Core* c = core("GetCursor");
  return c ? c->CurrentCursor() : Cursor::Arrow;
}

void SetMainWindow(Window* w) {
  if (Core* c = core("SetMainWindow")) c->SetMainWindow(w);
}

Window* GetMainWindow() {
  Core* c = core("GetMainWindow");
  return c ? c->MainWindow() : nullptr;
}

bool SetClipboardText(std::string_view text) {
  Core* c = core("SetClipboardText");
  return c && c->backend().SetClipboardText(std::string(text));
}

std::optional<std::string> GetClipboardText() {
  Core* c = core("GetClipboardText");
  if (!c) return std::nullopt;
  return c->backend().GetClipboardText();
}

short GetKeyState(UINT vk) {
  Core* c = core("GetKeyState");
  return c ? c->KeyState(vk) : 0;
}

COLORREF GetSysColor(int index) {
  // Only two colours have their own value; any other index gives black.
  switch (index) {
    case COLOR_BTNHIGHLIGHT:
      return RGB(255, 255, 255);
    case COLOR_3DDKSHADOW:
      return RGB(105, 105, 105);
    default:
      return RGB(0, 0, 0);
  }
}

DWORD GetClassLong(HWND hwnd, int index) {
  Core* c = core("GetClassLong");
  Window* w = c ? c->Lookup(hwnd) : nullptr;
  // The class style is the only class value that can be read; other indexes give 0.
  return w && index == GCL_STYLE ? Core::D(w).classStyle : 0;
}

// Changes the style in two places: the registered class, and through Core under the same class
// name. Returns the old style of the given window, so 0 can mean either an empty style or a
// failure.
DWORD SetClassLong(HWND hwnd, int index, DWORD value) {
  Core* c = core("SetClassLong");
  Window* w = c ? c->Lookup(hwnd) : nullptr;
  if (!w || index != GCL_STYLE) return 0;
  const DWORD old = Core::D(w).classStyle;
  {
    // The inner block releases the lock before Core is called. The mutex is not recursive, so a
    // class lookup made from there with the lock held would deadlock.
    std::lock_guard<std::mutex> g(classMutex());
    auto it = classes().find(Core::D(w).className);
    if (it != classes().end()) it->second.style = value;
  }
  c->SetClassStyle(Core::D(w).className, value);
  return old;
}

int GetSystemMetrics(int index) {
  Core* c = core("GetSystemMetrics");
  // Without a Core a nominal screen size is used, so callers still get usable numbers.
  Size screen = c ? c->backend().GetScreenSize() : Size(1024, 768);
  switch (index) {
    case SM_CXSCREEN:
      return screen.cx;
    case SM_CYSCREEN:
      return screen.cy;
    case SM_CXDOUBLECLK:
    case SM_CYDOUBLECLK:
      return kDoubleClickSize;
    case SM_CXVSCROLL:
    case SM_CYHSCROLL:
    case SM_CYVSCROLL:
    case SM_CXHSCROLL:
      return detail::kScrollBarSize;
    case SM_CYVTHUMB:
    case SM_CXHTHUMB:
      return detail::kScrollBarSize;
    case SM_CYCAPTION:
      return 23;
    case SM_CYMENU:
      return 20;
    default:
      return 0;
  }
}

// ---------------------------------------------------------------------------
// WeakWindow

WeakWindowBase::WeakWindowBase(Window* w) {
  if (w) {
    // Holds the life record weakly, so the reference does not keep it in memory. The handle is
    // remembered too, to tell one life of the object from another.
    life_ = w->life_;
    hwnd_ = w->GetSafeHwnd();
  }
}

// Gives the window only if the object still exists, is alive as a window and has the handle it had
// when the reference was made. An object destroyed and created again under a new handle therefore
// counts as gone to old references.
Window* WeakWindowBase::getWindow() const {
  std::shared_ptr<detail::WindowLife> l = life_.lock();
  if (!l || l->objectGone || !l->window) return nullptr;
  Window* w = l->window;
  if (!Core::Alive(w) || w->GetSafeHwnd() != hwnd_) return nullptr;
  return w;
}

// ---------------------------------------------------------------------------
// ClientPainter

namespace {

// Makes a drawing context that callers can use without a null check. With a visible window it
// draws into the top-level window's backing surface, clipped to w; otherwise top stays null and
// drawing goes to a scratch image.
cairo_t* clientContext(Window* w, Window** top, Rect* area) {
  *top = nullptr;
  Core* c = Core::Get("ClientPainter");
  if (c && Core::Alive(w) && c->IsVisible(w)) {
    Window* t = c->TopOf(w);
    if (cairo_surface_t* s = GetBackingSurface(*t)) {
      cairo_t* cr = cairo_create(s);
      c->ClipTo(cr, w);
      *top = t;
      *area = c->VisibleRectInTop(w);
      return cr;
    }
  }
  cairo_surface_t* scratch = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
  cairo_t* cr = cairo_create(scratch);
  // The context holds its own reference to the image, so this gives up only the local one; the
  // image is freed along with the context.
  cairo_surface_destroy(scratch);
  return cr;
}

}  // namespace

ClientPainter::ClientPainter(Window* w) : Painter(clientContext(w, &top_, &area_)) {}

ClientPainter::~ClientPainter() {
  RestoreDC(1);
  // The surface is borrowed from the context, so it must be fetched and flushed before the context
  // is destroyed.
  cairo_surface_t* s = cairo_get_target(cr());
  cairo_surface_flush(s);
  cairo_destroy(cr());
  if (top_)
    if (Core* c = Core::Get("ClientPainter")) c->SurfaceUpdated(top_, area_);
}

}  // namespace ui
