// Installing the layer, the backends' input entry points, and the message
// loop functions.

#include "platform/ui/backends/backend.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <thread>

#include "platform/debug_output.h"
#include "platform/ui/backends/gtk_backend.h"
#include "platform/ui/backends/headless_backend.h"
#include "platform/ui/core/core.h"
#include "platform/ui/core/message_loop.h"
#include "platform/ui/text/utf8.h"

namespace ui {

using detail::Core;

// ---------------------------------------------------------------------------
// Installing

bool Initialize(std::unique_ptr<Backend> backend) {
  // Refusing leaves the installed layer as it is; the backend passed in is then destroyed with the
  // parameter. On success the new Core takes the backend over, and the Core itself lives until
  // Shutdown deletes it.
  if (!backend || Core::GetAnyThread()) return false;
  Core::Install(new Core(std::move(backend)));
  return true;
}

bool Initialize() {
  // Tested before a backend is made: a second GtkBackend would take over current_ in its
  // constructor and clear it again in its destructor, leaving the running one without it.
  if (Core::GetAnyThread()) return false;
  const char* want = std::getenv("QEL_UI_BACKEND");
  bool display = (std::getenv("DISPLAY") && *std::getenv("DISPLAY")) ||
                 (std::getenv("WAYLAND_DISPLAY") && *std::getenv("WAYLAND_DISPLAY"));
  // A variable that is set decides alone: any value other than "gtk" gives the headless backend,
  // even when a display is there.
  bool gtk = want ? std::strcmp(want, "gtk") == 0 : display;
  if (gtk) {
    std::string why;
    if (std::unique_ptr<Backend> b = CreateGtkBackend(&why)) return Initialize(std::move(b));
    platform::debugOutput("ui: the GTK backend cannot start (" + why + "); running headless\n");
  }
  return Initialize(std::make_unique<HeadlessBackend>());
}

void Shutdown() {
  Core* c = Core::Get("Shutdown");
  if (!c) return;
  // The windows go while the Core is still installed, so code that runs during their destruction
  // can still reach it. It is uninstalled before the delete, so that lookups find no Core while it
  // is being taken apart.
  c->DestroyAll();
  Core::Install(nullptr);
  delete c;
}

bool IsInitialized() { return Core::GetAnyThread() != nullptr; }

Backend* GetBackend() {
  Core* c = Core::GetAnyThread();
  return c ? &c->backend() : nullptr;
}

cairo_surface_t* GetBackingSurface(const Window& top) {
  Core* c = Core::Get("GetBackingSurface");
  if (!c || !Core::Alive(&top)) return nullptr;
  detail::WindowData& d = Core::D(&top);
  // The surface is lent, with no reference added for the caller. A resize brings a new one, so ask
  // again for each use, as the GTK backend's onDraw does.
  return d.top ? d.top->surface : nullptr;
}

// ---------------------------------------------------------------------------
// Input from backends

namespace BackendInput {

namespace {
// Input is only recorded here, and dropped when there is no Core. fn names the public entry point
// for Core::Get.
void queue(const detail::RawInput& in, const char* fn) {
  if (Core* c = Core::Get(fn)) c->QueueInput(in);
}
}  // namespace

void MouseMove(Point screen) {
  detail::RawInput in;
  in.kind = detail::RawInput::Move;
  in.pt = screen;
  queue(in, "BackendInput::MouseMove");
}

void MouseButtonDown(Point screen, MouseButton button) {
  detail::RawInput in;
  in.kind = detail::RawInput::Down;
  in.pt = screen;
  in.button = button;
  queue(in, "BackendInput::MouseButtonDown");
}

void MouseButtonUp(Point screen, MouseButton button) {
  detail::RawInput in;
  in.kind = detail::RawInput::Up;
  in.pt = screen;
  in.button = button;
  queue(in, "BackendInput::MouseButtonUp");
}

// delta counts WHEEL_DELTA per notch, positive for up: the GTK backend sends +WHEEL_DELTA for one
// notch up.
void MouseWheel(Point screen, int delta) {
  detail::RawInput in;
  in.kind = detail::RawInput::Wheel;
  in.pt = screen;
  in.delta = delta;
  queue(in, "BackendInput::MouseWheel");
}

// The character travels with its key instead of as an event of its own, so when PreTranslate takes
// the key in a message loop, no WM_CHAR is made for it either.
void KeyDown(UINT vk, uint32_t keyChar) {
  detail::RawInput in;
  in.kind = detail::RawInput::KeyDown;
  in.vk = vk;
  in.ch = keyChar;
  queue(in, "BackendInput::KeyDown");
}

void KeyUp(UINT vk) {
  detail::RawInput in;
  in.kind = detail::RawInput::KeyUp;
  in.vk = vk;
  queue(in, "BackendInput::KeyUp");
}

void Text(std::string_view utf8) {
  // For example the bytes C3 A9 21 are queued as two events, with ch 0xE9 and then 0x21.
  for (uint32_t cp : utf8::Decode(utf8)) {
    detail::RawInput in;
    in.kind = detail::RawInput::Char;
    in.ch = cp;
    queue(in, "BackendInput::Text");
  }
}

void CloseRequested(Window& top) {
  // Posted, so the window deals with the request from the message loop and not inside the native
  // callback that reported it.
  if (Core* c = Core::Get("BackendInput::CloseRequested")) c->Post(top.GetSafeHwnd(), WM_SYSCOMMAND, SC_CLOSE, 0);
}

void Activated(Window* top) {
  Core* c = Core::Get("BackendInput::Activated");
  if (!c) return;
  // The window may be destroyed before the task runs. The task therefore tests the raw pointer
  // only for null and reaches the window through weak.
  WeakWindow<Window> weak(top);
  c->PostTask(
      [c, weak, top] {
        if (!top) {
          // Another program took the activation: a press outside the program.
          if (c->Active()) c->CallMouseHooks(WM_LBUTTONDOWN, nullptr);
          // None of the program's windows is active: the focus leaves too
          // (and comes back with the next activation).
          c->SetActive(nullptr);
          c->SetFocus(nullptr);
          return;
        }
        Window* t = weak.get();
        if (!t) return;
        if (!t->IsWindowEnabled()) {
          // A window disabled by a modal loop passes the activation to the
          // topmost enabled window it owns (the dialog in front of it).
          for (Window* o : c->TopLevels())
            if (o != t && o->GetOwner() == t && o->IsWindowVisible() && o->IsWindowEnabled()) {
              c->SetActive(o);
              // Tells the backend to bring the dialog forward again, since the window manager has
              // just activated the disabled window behind it.
              c->backend().TopLevelChanged(*o, kTopLevelZOrder);
              return;
            }
          // With no enabled window to pass it to, the layer's active window stays what it was.
          return;
        }
        c->SetActive(t);
      },
      nullptr);
}

// A window disabled by a modal loop takes no input, its menu bar included:
// neither its menus nor their commands act behind the dialog in front.
void MenuOpening(Window& top, Menu& popup, int index) {
  Core* c = Core::Get("BackendInput::MenuOpening");
  if (!c || !Core::Alive(&top) || !top.IsWindowEnabled()) return;
  // Sent and not posted: the handlers must have run when this returns, because the backend reads
  // the items' states right afterwards.
  c->Send(&top, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(&popup), index);
}

void MenuCommand(Window& top, UINT id) {
  Core* c = Core::Get("BackendInput::MenuCommand");
  if (!c || !Core::Alive(&top) || !top.IsWindowEnabled()) return;
  c->Post(top.GetSafeHwnd(), WM_COMMAND, MAKEWPARAM(id, 0), 0);
}

void Moved(Window& top, const Rect& screen) {
  Core* c = Core::Get("BackendInput::Moved");
  if (!c) return;
  // The move is applied later as a task, by which time the window may be gone; the rectangle is
  // captured by value.
  WeakWindow<Window> weak(&top);
  c->PostTask(
      [c, weak, screen] {
        if (Window* t = weak.get())
          c->SetWindowPos(t, nullptr, screen.left, screen.top, screen.Width(), screen.Height(),
                          SWP_NOZORDER | SWP_NOACTIVATE);
      },
      nullptr);
}

}  // namespace BackendInput

// ---------------------------------------------------------------------------
// Loops

bool GetMessage(MSG* msg) {
  Core* c = Core::Get("GetMessage");
  // False means that WM_QUIT was taken or that there is no Core. WaitForEvents may return early,
  // so the loop looks at the queue again after each wait and asks for the deadline anew.
  if (!c) return false;
  while (!c->TakeNext(msg, true)) c->backend().WaitForEvents(c->NextDeadline());
  return msg->message != WM_QUIT;
}

bool PeekMessage(MSG* msg, bool remove) {
  Core* c = Core::Get("PeekMessage");
  return c && c->TakeNext(msg, remove);
}

bool PreTranslate(MSG* msg) {
  Core* c = Core::Get("PreTranslate");
  return c && c->PreTranslate(msg);
}

bool TranslateMessage(const MSG* msg) {
  Core* c = Core::Get("TranslateMessage");
  if (!c || (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN) || !msg->keyChar) return false;
  // The character goes to the front of the queue so that it follows its own key. With the keys A
  // and B both queued, A's WM_CHAR would otherwise come after B's WM_KEYDOWN.
  c->PostFront(msg->hwnd, msg->message == WM_KEYDOWN ? WM_CHAR : WM_SYSCHAR, msg->keyChar, msg->lParam);
  return true;
}

LRESULT DispatchMessage(const MSG* msg) {
  Core* c = Core::Get("DispatchMessage");
  return c ? c->Dispatch(msg) : 0;
}

int RunMessageLoop() {
  MSG msg;
  while (GetMessage(&msg)) {
    if (!PreTranslate(&msg)) {
      TranslateMessage(&msg);
      DispatchMessage(&msg);
    }
  }
  return static_cast<int>(msg.wParam);
}

bool RunModalLoop(const std::function<bool()>& done) {
  MSG msg;
  // done is tested between messages only. Whatever makes it true must come with a message or a
  // task, or the loop stays blocked in GetMessage.
  while (!done()) {
    if (!GetMessage(&msg)) {
      // This loop has taken the quit message out of the queue; it is posted again so that the loop
      // outside ends too.
      PostQuitMessage(static_cast<int>(msg.wParam));
      return false;
    }
    if (!PreTranslate(&msg)) {
      TranslateMessage(&msg);
      DispatchMessage(&msg);
    }
  }
  return true;
}

bool WaitServingMessages(const std::function<bool()>& wait) {
  // Other threads have no messages to serve, so they simply wait in place.
  if (!IsGuiThread()) return wait();
  struct State {
    std::atomic<bool> done{false};
    bool answer = false;
  };
  auto st = std::make_shared<State>();
  std::thread helper([st, wait] {
    st->answer = wait();
    // done must be set before the task is posted. The other way round, the loop could wake, still
    // see false and block again with nothing left to wake it.
    st->done = true;
    PostTask([] {});  // wakes the loop below: a task counts as a message
  });
  std::optional<int> quit;
  MSG msg;
  while (!st->done) {
    if (!GetMessage(&msg)) {
      // The quit is kept aside until the helper has finished. Posting it back at once would make
      // GetMessage return it again and again while the wait goes on.
      quit = static_cast<int>(msg.wParam);
      continue;
    }
    if (!PreTranslate(&msg)) {
      TranslateMessage(&msg);
      DispatchMessage(&msg);
    }
  }
  // Needed before helper goes out of scope, since destroying a joinable std::thread terminates the
  // program.
  helper.join();
  if (quit) PostQuitMessage(*quit);
  return st->answer;
}

void PostQuitMessage(int exitCode) {
  if (Core* c = Core::Get("PostQuitMessage")) c->RequestQuit(exitCode);
}

int PumpMessages() {
  Core* c = Core::Get("PumpMessages");
  return c ? c->Pump() : 0;
}

bool IsGuiThread() {
  // Without a Core the answer is false on every thread, so WaitServingMessages then waits in place
  // and InvokeSync returns false.
  Core* c = Core::GetAnyThread();
  return c && c->IsGuiThread();
}

// ---------------------------------------------------------------------------
// Any thread

bool PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // The lock covers both the lookup and the post, so they are one step towards other code that
  // takes CoreMutex.
  std::lock_guard<std::mutex> g(detail::CoreMutex());
  Core* c = Core::GetAnyThread();
  return c && c->Post(hwnd, message, wParam, lParam);
}

void PostTask(std::function<void()> fn) {
  std::lock_guard<std::mutex> g(detail::CoreMutex());
  if (Core* c = Core::GetAnyThread()) c->PostTask(std::move(fn), nullptr);
}

bool InvokeSync(const std::function<void()>& fn) {
  // The GUI thread would wait for itself if it queued the call. Other callers block until the GUI
  // thread gets to the task, so they must not hold a lock that it needs to get there.
  if (IsGuiThread()) {
    fn();
    return true;
  }
  // Shared, so that the state lasts as long as either the caller or the queued task still refers
  // to it.
  auto sync = std::make_shared<detail::SyncState>();
  {
    std::lock_guard<std::mutex> g(detail::CoreMutex());
    Core* c = Core::GetAnyThread();
    if (!c) return false;
    c->PostTask(fn, sync);
  }
  std::unique_lock<std::mutex> lk(sync->m);
  // Waits after CoreMutex has been released, so other threads can go on posting. done ends the
  // wait; ran tells whether fn was really called.
  sync->cv.wait(lk, [&] { return sync->done; });
  return sync->ran;
}

}  // namespace ui
