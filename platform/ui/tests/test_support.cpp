/*
 * Support code for the UI tests: a window that records its messages, a text log, a colour
 * comparison and a temporary directory. Messages enter TestWindow::WindowProc, which counts them,
 * logs the chosen ones by MessageName, offers them to the test's hook and only then handles them.
 * Windows can share one Log, so its lines show the order of messages between them; the Log must
 * outlive those windows, because their destruction is logged too.
 */
#include "platform/ui/tests/test_support.h"

#include <cstdlib>
#include <filesystem>
#include <sstream>

namespace uitest {

std::string MessageName(UINT msg) {
  switch (msg) {
// #m takes the argument as written, so the text is the message's name even if the name is itself a
// macro.
#define N(m) \
  case m:    \
    return #m;
    N(WM_CREATE) N(WM_DESTROY) N(WM_NCDESTROY) N(WM_MOVE) N(WM_SIZE) N(WM_ACTIVATE) N(WM_SETFOCUS) N(WM_KILLFOCUS)
    N(WM_ENABLE) N(WM_SETTEXT) N(WM_PAINT) N(WM_CLOSE) N(WM_ERASEBKGND) N(WM_SHOWWINDOW) N(WM_CANCELMODE)
    N(WM_SETCURSOR) N(WM_KEYDOWN) N(WM_KEYUP) N(WM_CHAR) N(WM_TIMER) N(WM_MOUSEMOVE) N(WM_LBUTTONDOWN)
    N(WM_LBUTTONUP) N(WM_LBUTTONDBLCLK) N(WM_RBUTTONDOWN) N(WM_RBUTTONUP) N(WM_CAPTURECHANGED) N(WM_MOUSEHOVER)
    N(WM_MOUSELEAVE) N(WM_NCHITTEST) N(WM_MOUSEWHEEL) N(WM_CONTEXTMENU) N(WM_SYSCOMMAND)
#undef N
    default: {
      char buf[16];
      // Other messages come out in hex, 1024 as 0x0400. Eight digits, the prefix and the final
      // null need 11 of the 16 bytes.
      std::snprintf(buf, sizeof buf, "0x%04X", msg);
      return buf;
    }
  }
}

std::vector<std::string> Log::Matching(const std::string& text) const {
  std::vector<std::string> r;
  for (const auto& l : lines)
    if (l.find(text) != std::string::npos) r.push_back(l);
  return r;
}

std::string Log::Joined() const {
  std::string r;
  for (const auto& l : lines) r += l + "\n";
  return r;
}

// Sets only what goes into the log. Frequent messages such as WM_PAINT and WM_MOUSEMOVE are left
// out but still counted in received.
TestWindow::TestWindow(std::string n, Log* l) : name(std::move(n)), log(l) {
  logged = {WM_CREATE,      WM_DESTROY,     WM_NCDESTROY,      WM_SETFOCUS,    WM_KILLFOCUS,  WM_LBUTTONDOWN,
            WM_LBUTTONUP,   WM_CAPTURECHANGED, WM_MOUSEHOVER,  WM_MOUSELEAVE,  WM_KEYDOWN,    WM_KEYUP,
            WM_CHAR,        WM_TIMER,       WM_ENABLE,         WM_SHOWWINDOW,  WM_LBUTTONDBLCLK};
}

TestWindow::~TestWindow() {
  if (deletedFlag) *deletedFlag = true;
  // Done here rather than left to the base class, while WindowProc still resolves to TestWindow
  // and can log WM_DESTROY.
  DestroyWindow();
}

bool TestWindow::CreateChild(Window* parent, Rect r, UINT id, DWORD style, std::string_view cls) {
  return Create(cls, name, style, r, parent, id);
}

bool TestWindow::CreateTop(Rect r, DWORD style, Window* owner, std::string_view cls) {
  return Create(cls, name, style, r, owner, 0);
}

int TestWindow::Count(UINT msg) const {
  int n = 0;
  for (UINT m : received) n += m == msg;
  return n;
}

LRESULT TestWindow::WindowProc(UINT msg, WPARAM wp, LPARAM lp) {
  received.push_back(msg);
  if (log && logged.count(msg)) {
    std::string line = name + ":" + MessageName(msg);
    if (msg == WM_SETFOCUS || msg == WM_KILLFOCUS) {
      // wp is the other window in the focus change, giving "a:WM_SETFOCUS(b)". A window that is no
      // TestWindow is logged as ?, none at all as null.
      Window* other = Window::FromHandle(reinterpret_cast<HWND>(wp));
      auto* t = dynamic_cast<TestWindow*>(other);
      line += "(" + (t ? t->name : std::string(other ? "?" : "null")) + ")";
    }
    if (msg == WM_TIMER) line += "(" + std::to_string(wp) + ")";
    if (msg == WM_CHAR || msg == WM_KEYDOWN) line += "(" + std::to_string(wp) + ")";
    if (msg == WM_LBUTTONDOWN || msg == WM_LBUTTONUP || msg == WM_LBUTTONDBLCLK || msg == WM_MOUSEHOVER) {
      Point p = PointFromLParam(lp);
      line += "(" + std::to_string(p.x) + "," + std::to_string(p.y) + ")";
    }
    log->Add(line);
  }
  LRESULT r = 0;
  // Runs after logging, so a message is on record even when the hook swallows it, and ahead of any
  // messages the hook causes.
  if (hook && hook(msg, wp, lp, &r)) return r;
  switch (msg) {
    case WM_PAINT:
      if (fill) reinterpret_cast<Painter*>(wp)->FillSolidRect(GetClientRect(), *fill);
      return 0;
    case WM_NCHITTEST:
      return hitTest;
    default:
      return Window::WindowProc(msg, wp, lp);
  }
}

void TestWindow::PostNcDestroy() {
  if (log) log->Add(name + ":PostNcDestroy");
  // Needs a window made with new. It must stay the last statement, as no member may be touched
  // afterwards.
  if (deleteOnNcDestroy) delete this;
}

bool Near(Argb a, Argb b, int tol) {
  // Compares all four channels, alpha included. The tolerance is inclusive: 100 and 103 are near
  // with tol 3 but not with 2.
  for (int s = 0; s < 32; s += 8) {
    int x = (a >> s) & 0xFF, y = (b >> s) & 0xFF;
    if (std::abs(x - y) > tol) return false;
  }
  return true;
}

TempDir::TempDir() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "qelui-XXXXXX").string();
  // mkdtemp replaces the XXXXXX inside tmpl and creates the directory; it returns null on failure.
  char* p = mkdtemp(tmpl.data());
  path_ = p ? p : tmpl;
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code form reports a failed removal without throwing, which a destructor must not do.
  std::filesystem::remove_all(path_, ec);
}

}  // namespace uitest
