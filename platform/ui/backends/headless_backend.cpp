/*
 * Drives the layer without a display: test calls become the input a user would give, time is a
 * number that moves only when told to, and windows are read back as text or pictures. Injected
 * input goes through BackendInput and then afterInput, which pumps the messages unless auto-pump
 * is off. Time moves in AdvanceClock, or in WaitForEvents when a blocked loop has a deadline.
 * Pictures are taken from the top-level windows' backing surfaces after pending painting is done.
 * The mutex guards only the wake flag shared with posting threads, while the clock is atomic.
 */
#include "platform/ui/backends/headless_backend.h"

#include <cairo.h>

#include <cstdio>
#include <sstream>

#include "platform/ui/controls/menu.h"
#include "platform/ui/core/core.h"
#include "platform/ui/core/message_loop.h"

namespace ui {

using detail::Core;

HeadlessBackend::HeadlessBackend(Size screen) : screen_(screen) {}

HeadlessBackend::~HeadlessBackend() = default;

// A negative deadline means there is none. The wake flag is looked at first and used up, so a Wake
// that came before the wait is not lost and the clock stays put for it. With auto-advance off the
// deadline does not end the wait; only Wake does.
void HeadlessBackend::WaitForEvents(int64_t deadlineMs) {
  std::unique_lock<std::mutex> lk(m_);
  if (woken_) {
    woken_ = false;
    return;
  }
  if (deadlineMs >= 0 && autoAdvance_) {
    // The clock only moves forward: at 300, a deadline of 500 sets it to 500, while a deadline of
    // 200 leaves it at 300.
    if (deadlineMs > now_.load()) now_.store(deadlineMs);
    return;
  }
  cv_.wait(lk, [this] { return woken_; });
  woken_ = false;
}

void HeadlessBackend::Wake() {
  {
    // Setting the flag under the mutex keeps a waiter from missing it between testing the flag and
    // going to sleep. Several wakes before one wait count as one.
    std::lock_guard<std::mutex> g(m_);
    woken_ = true;
  }
  cv_.notify_all();
}

int HeadlessBackend::Pump() { return PumpMessages(); }

// Steps from due time to due time instead of jumping. From 1000 with ms = 500 the target is 1500;
// a timer due at 1200 runs with the clock at 1200, and if it sets another for 1400, that one runs
// in the same call. A negative ms counts as 0.
void HeadlessBackend::AdvanceClock(int64_t ms) {
  Core* c = Core::Get("HeadlessBackend::AdvanceClock");
  if (!c) return;
  const int64_t target = now_.load() + std::max<int64_t>(0, ms);
  // Messages already waiting are handled at the old time first, since they may set timers that
  // belong in the loop below.
  Pump();
  while (true) {
    std::optional<int64_t> due = c->NextTimerDue();
    if (!due || *due > target) break;
    if (*due > now_.load()) now_.store(*due);
    Pump();
    // A timer still due after the pump would be found again on every turn, so without this check
    // the loop would not end.
    std::optional<int64_t> after = c->NextTimerDue();
    if (after && *after <= now_.load()) break;  // nothing more can run (a quit is pending)
  }
  // A modal loop run by one of these pumps may have moved the clock past
  // the target while it waited: the clock never goes back, or every timer
  // set meanwhile would fall due only that much later.
  if (now_.load() < target) now_.store(target);
  Pump();
}

void HeadlessBackend::afterInput() {
  if (autoPump_) Pump();
}

void HeadlessBackend::MouseMove(Point screen) {
  BackendInput::MouseMove(screen);
  afterInput();
}

void HeadlessBackend::MouseDown(Point screen, MouseButton b) {
  BackendInput::MouseButtonDown(screen, b);
  afterInput();
}

void HeadlessBackend::MouseUp(Point screen, MouseButton b) {
  BackendInput::MouseButtonUp(screen, b);
  afterInput();
}

// All three events go in before the single pump, so a tracking loop started by the press finds the
// release already given.
void HeadlessBackend::Click(Point screen, MouseButton b) {
  BackendInput::MouseMove(screen);
  BackendInput::MouseButtonDown(screen, b);
  BackendInput::MouseButtonUp(screen, b);
  afterInput();
}

void HeadlessBackend::DoubleClick(Point screen) {
  BackendInput::MouseMove(screen);
  BackendInput::MouseButtonDown(screen, MouseButton::Left);
  BackendInput::MouseButtonUp(screen, MouseButton::Left);
  BackendInput::MouseButtonDown(screen, MouseButton::Left);
  BackendInput::MouseButtonUp(screen, MouseButton::Left);
  afterInput();
}

// Without a point the centre of the client area is used: a 100 x 40 client area gives (50, 20),
// which is then turned into screen coordinates.
void HeadlessBackend::MouseMove(const Window& w, std::optional<Point> client) {
  Point p = client ? *client : w.GetClientRect().CenterPoint();
  MouseMove(w.ClientToScreen(p));
}

void HeadlessBackend::Click(const Window& w, std::optional<Point> client, MouseButton b) {
  Point p = client ? *client : w.GetClientRect().CenterPoint();
  Click(w.ClientToScreen(p), b);
}

void HeadlessBackend::Wheel(Point screen, int delta) {
  BackendInput::MouseWheel(screen, delta);
  afterInput();
}

// Returns 0 for a key that types nothing. Ctrl changes letters only and wins over Shift there;
// digits and punctuation look at Shift alone.
uint32_t HeadlessBackend::charFor(UINT vk) const {
  if (vk == VK_MENU || vk == VK_LMENU || vk == VK_RMENU) return 0;
  if (vk >= 'A' && vk <= 'Z') {
    // Ctrl+C gives 67 - 65 + 1 = 3, the control character; plain C gives 'c' and Shift+C gives
    // 'C'.
    if (ctrl_) return vk - 'A' + 1;
    return shift_ ? vk : vk - 'A' + 'a';
  }
  if (vk >= '0' && vk <= '9') {
    static const char kShifted[] = ")!@#$%^&*(";
    return shift_ ? static_cast<uint32_t>(kShifted[vk - '0']) : vk;
  }
  if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD0 + 9) return '0' + (vk - VK_NUMPAD0);
  switch (vk) {
    case VK_SPACE:
      return ' ';
    case VK_RETURN:
      return '\r';
    case VK_TAB:
      return '\t';
    case VK_BACK:
      return '\b';
    case VK_ESCAPE:
      return 0x1B;
    case VK_DECIMAL:
      return '.';
    case VK_OEM_PERIOD:
      return shift_ ? '>' : '.';
    case VK_OEM_COMMA:
      return shift_ ? '<' : ',';
    case VK_OEM_MINUS:
      return shift_ ? '_' : '-';
    case VK_OEM_PLUS:
      return shift_ ? '+' : '=';
    case VK_OEM_2:
      return shift_ ? '?' : '/';
    case VK_OEM_1:
      return shift_ ? ':' : ';';
    case VK_ADD:
      return '+';
    case VK_SUBTRACT:
      return '-';
    case VK_MULTIPLY:
      return '*';
    case VK_DIVIDE:
      return '/';
    default:
      return 0;
  }
}

// The modifier state lasts until the matching KeyUp, so KeyDown(VK_SHIFT), PressKey('A'),
// KeyUp(VK_SHIFT) types 'A' where PressKey alone types 'a'. Left, right and generic keys share one
// flag.
void HeadlessBackend::KeyDown(UINT vk) {
  if (vk == VK_SHIFT || vk == VK_LSHIFT || vk == VK_RSHIFT) shift_ = true;
  if (vk == VK_CONTROL || vk == VK_LCONTROL || vk == VK_RCONTROL) ctrl_ = true;
  BackendInput::KeyDown(vk, charFor(vk));
  afterInput();
}

void HeadlessBackend::KeyUp(UINT vk) {
  if (vk == VK_SHIFT || vk == VK_LSHIFT || vk == VK_RSHIFT) shift_ = false;
  if (vk == VK_CONTROL || vk == VK_LCONTROL || vk == VK_RCONTROL) ctrl_ = false;
  BackendInput::KeyUp(vk);
  afterInput();
}

// Leaves the Shift and Ctrl flags as they are, so pressing VK_SHIFT this way does not affect later
// characters; hold it with KeyDown instead.
void HeadlessBackend::PressKey(UINT vk) {
  BackendInput::KeyDown(vk, charFor(vk));
  BackendInput::KeyUp(vk);
  afterInput();
}

void HeadlessBackend::TypeText(std::string_view utf8) {
  BackendInput::Text(utf8);
  afterInput();
}

void HeadlessBackend::CloseWindow(Window& top) {
  BackendInput::CloseRequested(top);
  afterInput();
}

namespace {

// The menus from the bar down to the one holding the command, with each
// one's position in its parent.
bool menuPath(Menu& m, UINT id, std::vector<std::pair<Menu*, int>>* path) {
  for (int i = 0; i < m.GetMenuItemCount(); ++i) {
    const Menu::Item& it = m.Items()[i];
    if (it.popup) {
      // Pushed before the descent and popped when it fails, so on success the path holds only the
      // menus that lead to the command. A command directly on the bar leaves it empty.
      path->push_back({it.popup.get(), i});
      if (menuPath(*it.popup, id, path)) return true;
      path->pop_back();
    } else if (!it.separator && it.id == id) {
      return true;
    }
  }
  return false;
}

}  // namespace

bool HeadlessBackend::ChooseMenuItem(Window& top, UINT id) {
  Menu* bar = top.GetMenu();
  std::vector<std::pair<Menu*, int>> path;
  // The menu bar of a window disabled by a modal loop cannot be used.
  if (!bar || !top.IsWindowEnabled() || !menuPath(*bar, id, &path)) return false;
  // The program's handlers run while the menus open and may destroy the window, so it is checked
  // after each one.
  WeakWindow<Window> weak(&top);
  for (auto& [menu, index] : path) {
    BackendInput::MenuOpening(top, *menu, index);
    if (!weak.get()) return false;
  }
  Menu* holder = nullptr;
  // Looked up afresh because the handlers may have changed the menu or the item's state; whether
  // it is enabled counts only now. False can therefore be returned after menus were already
  // opened.
  Menu::Item* item = top.GetMenu() ? top.GetMenu()->FindCommand(id, &holder) : nullptr;
  if (!item || !item->enabled) return false;
  BackendInput::MenuCommand(top, id);
  afterInput();
  return true;
}

bool HeadlessBackend::SetClipboardText(const std::string& text) {
  clipboard_ = text;
  return true;
}

// Holds nothing until the first SetClipboardText; an empty text set there comes back as an empty
// string, not as nullopt.
std::optional<std::string> HeadlessBackend::GetClipboardText() { return clipboard_; }

// ---------------------------------------------------------------------------
// Reading back

namespace {

// Writes a window, then its children two spaces further in, with rectangles relative to the
// parent.
void describe(const Window* w, int depth, std::ostringstream& out) {
  Rect r = w->GetRectInParent();
  out << std::string(depth * 2, ' ') << (w->GetClassName().empty() ? "Window" : w->GetClassName()) << " id="
      << w->GetDlgCtrlID() << " \"" << w->GetWindowText() << "\" (" << r.left << "," << r.top << "," << r.right
      << "," << r.bottom << ")";
  // Tests the window's own style bit, so a child of a hidden parent is not marked hidden itself.
  if (!(w->GetStyle() & WS_VISIBLE)) out << " hidden";
  if (!w->IsWindowEnabled()) out << " disabled";
  if (GetFocus() == w) out << " focus";
  if (GetCapture() == w) out << " capture";
  if (GetActiveWindow() == w) out << " active";
  out << "\n";
  for (const Window* c : w->GetChildren()) describe(c, depth + 1, out);
}

// The text must match exactly, and a window is tested before its children, so a parent wins over a
// child with the same text.
Window* findByText(Window* w, std::string_view text) {
  if (w->GetWindowText() == text) return w;
  for (Window* c : w->GetChildren())
    if (Window* f = findByText(c, text)) return f;
  return nullptr;
}

}  // namespace

std::string HeadlessBackend::DescribeTree(const Window* root) const {
  std::ostringstream out;
  if (root) {
    describe(root, 0, out);
  } else if (Core* c = Core::Get("HeadlessBackend::DescribeTree")) {
    for (const Window* t : c->TopLevels()) describe(t, 0, out);
  }
  return out.str();
}

Window* HeadlessBackend::FindWindowByText(std::string_view text, const Window* root) const {
  if (root) return findByText(const_cast<Window*>(root), text);
  Core* c = Core::Get("HeadlessBackend::FindWindowByText");
  if (!c) return nullptr;
  for (Window* t : c->TopLevels())
    if (Window* f = findByText(t, text)) return f;
  return nullptr;
}

// ---------------------------------------------------------------------------
// Pictures

Image HeadlessBackend::Snapshot(Window& w) {
  Core* c = Core::Get("HeadlessBackend::Snapshot");
  if (!c || !Core::Alive(&w)) return Image();
  Window* top = c->TopOf(&w);
  c->PaintTopLevel(top);
  cairo_surface_t* s = GetBackingSurface(*top);
  if (!s) return Image();
  Rect r(c->OriginInTop(&w), w.GetClientRect().GetSize());
  // Cut to the surface: a child 50 wide at x = 380 in a surface 400 wide gives a picture 20 wide.
  // The result can thus be smaller than the client area, or null when nothing is left.
  r = r.Intersect(Rect(0, 0, cairo_image_surface_get_width(s), cairo_image_surface_get_height(s)));
  if (r.IsEmpty()) return Image();
  cairo_surface_t* out = cairo_image_surface_create(CAIRO_FORMAT_RGB24, r.Width(), r.Height());
  cairo_t* cr = cairo_create(out);
  // The negative offset brings the surface's pixel at (r.left, r.top) to (0, 0) of the picture.
  cairo_set_source_surface(cr, s, -r.left, -r.top);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr);
  cairo_destroy(cr);
  Image img = Image::FromSurface(out);
  cairo_surface_destroy(out);
  return img;
}

bool HeadlessBackend::SaveSnapshot(Window& w, const std::string& path, std::string* error) {
  Image img = Snapshot(w);
  if (img.IsNull()) {
    if (error) *error = "the window does not show";
    return false;
  }
  return img.SavePng(path, error);
}

Image HeadlessBackend::Screenshot() {
  Core* c = Core::Get("HeadlessBackend::Screenshot");
  cairo_surface_t* out = cairo_image_surface_create(CAIRO_FORMAT_RGB24, screen_.cx, screen_.cy);
  cairo_t* cr = cairo_create(out);
  cairo_set_source_rgb(cr, 58 / 255.0, 110 / 255.0, 165 / 255.0);  // the desktop
  cairo_paint(cr);
  if (c) {
    std::vector<Window*> tops = c->TopLevels();
    // The list runs from the topmost window down, so it is drawn in reverse for upper windows to
    // cover lower ones.
    for (auto it = tops.rbegin(); it != tops.rend(); ++it) {
      Window* t = *it;
      if (!t->IsWindowVisible()) continue;
      c->PaintTopLevel(t);
      if (cairo_surface_t* s = GetBackingSurface(*t)) {
        Rect r = t->GetWindowRect();
        // Save and restore keep one window's offset and clip from carrying over to the next.
        cairo_save(cr);
        cairo_translate(cr, r.left, r.top);
        if (const Region* shape = t->GetWindowRgn()) shape->Clip(cr);  // a shaped window shows its region only
        cairo_set_source_surface(cr, s, 0, 0);
        cairo_paint(cr);
        cairo_restore(cr);
      }
    }
  }
  cairo_destroy(cr);
  Image img = Image::FromSurface(out);
  cairo_surface_destroy(out);
  return img;
}

bool HeadlessBackend::SaveScreenshot(const std::string& path, std::string* error) {
  return Screenshot().SavePng(path, error);
}

// Returns 0 when there is no pixel to read. A pixel that was read has its top byte set to 0xFF, so
// even black (0xFF000000) differs from that.
Argb HeadlessBackend::ProbePixel(Window& w, Point client) {
  Core* c = Core::Get("HeadlessBackend::ProbePixel");
  if (!c || !Core::Alive(&w)) return 0;
  Window* top = c->TopOf(&w);
  c->PaintTopLevel(top);
  cairo_surface_t* s = GetBackingSurface(*top);
  if (!s) return 0;
  Point p = client + c->OriginInTop(&w);
  // The limits are those of the whole top-level surface, so a point outside w but inside that
  // surface reads whatever shows there.
  if (p.x < 0 || p.y < 0 || p.x >= cairo_image_surface_get_width(s) || p.y >= cairo_image_surface_get_height(s))
    return 0;
  // cairo requires a flush before the pixel memory is read directly, so that pending drawing is in
  // it.
  cairo_surface_flush(s);
  const unsigned char* data = cairo_image_surface_get_data(s);
  // The stride is in bytes, so the row is added before the cast and the column after it: with a
  // stride of 1600, point (10, 2) is at byte 3200 + 40.
  uint32_t v = reinterpret_cast<const uint32_t*>(data + p.y * cairo_image_surface_get_stride(s))[p.x];
  return v | 0xFF000000u;
}

// ---------------------------------------------------------------------------

HeadlessBackend* GetHeadlessBackend() {
  Backend* b = GetBackend();
  return dynamic_cast<HeadlessBackend*>(b);
}

// The raw pointer is taken before the move hands ownership to the layer, so it is meant for use
// only until the destructor calls Shutdown.
HeadlessSession::HeadlessSession(Size screen) {
  auto b = std::make_unique<HeadlessBackend>(screen);
  backend_ = b.get();
  if (!Initialize(std::move(b))) detail::Fatal("the windowing layer is installed already", "HeadlessSession");
}

HeadlessSession::~HeadlessSession() { Shutdown(); }

}  // namespace ui
