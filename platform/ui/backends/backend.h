#pragma once
// The boundary between the windowing layer and what shows its windows.
//
// The layer owns the window tree, the message queue, timers, focus, capture,
// mouse tracking and painting: every top-level window is painted into a
// backing image surface of its own (ui::GetBackingSurface). A backend only
//   - gives the clock that timers run on and a way to wait for work,
//   - shows top-level windows (their surfaces) and follows their changes,
//   - feeds native input into the layer through ui::BackendInput,
//   - shows the cursor, the menu bars, the clipboard and the common dialogs.
// Two backends exist: the headless one (headless_backend.h: a virtual screen
// and clock for tests and snapshots) and the GTK 3 one (gtk_backend.h: one
// GtkWindow per top-level window drawing its surface, GTK's main loop).
//
// Every Backend member is called on the GUI thread, except Wake().

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/ui/core/messages.h"
#include "platform/ui/core/types.h"

typedef struct _cairo_surface cairo_surface_t;

namespace ui {

class CommonDialogs;
class Menu;
class Window;

// What changed about a top-level window (Backend::TopLevelChanged).
enum TopLevelChange : unsigned {
  kTopLevelGeometry = 1u << 0,    // position or size (a new backing surface on resize)
  kTopLevelVisibility = 1u << 1,  // shown or hidden
  kTopLevelText = 1u << 2,        // the title
  kTopLevelZOrder = 1u << 3,      // raised, lowered, topmost
  kTopLevelEnabled = 1u << 4,     // enabled or disabled (a modal loop's owner)
  kTopLevelStyle = 1u << 5,
  kTopLevelMenu = 1u << 6,        // the menu bar (Window::GetMenu) or its items
  kTopLevelShape = 1u << 7,       // the window region (Window::GetWindowRgn): its shape on the screen
};

class Backend {
 public:
  virtual ~Backend() = default;

  virtual std::string_view Name() const = 0;
  // The screen's size in pixels.
  virtual Size GetScreenSize() const = 0;
  // Milliseconds on the clock that timers, hover and double clicks use.
  virtual int64_t NowMs() const = 0;

  // Blocks until Wake() is called, native input was delivered, or the clock
  // reaches deadlineMs (-1: no deadline). May return early.
  virtual void WaitForEvents(int64_t deadlineMs) = 0;
  // Ends a WaitForEvents in progress or the next one. Any thread.
  virtual void Wake() = 0;

  // A top-level window was created (hidden or visible) or destroyed.
  virtual void TopLevelCreated(Window& top) = 0;
  virtual void TopLevelDestroyed(Window& top) = 0;
  virtual void TopLevelChanged(Window& top, unsigned changes) = 0;
  // The layer painted area (top-level client coordinates) of top's backing surface.
  virtual void SurfaceUpdated(Window& top, const Rect& area) = 0;

  virtual void SetCursor(Cursor cursor) = 0;
  // The layer's mouse capture moved to capture (nullptr: released), so that a
  // backend can grab the pointer natively.
  virtual void CaptureChanged(Window* capture) = 0;

  // The clipboard's text.
  virtual bool SetClipboardText(const std::string& text) = 0;
  virtual std::optional<std::string> GetClipboardText() = 0;
  // File and folder choosers, printing and message boxes (common_dialogs.h).
  virtual CommonDialogs& GetCommonDialogs() = 0;
  // Writes what the screen shows as a PNG file.
  virtual bool SaveScreenshot(const std::string& path, std::string* error) = 0;
};

enum class MouseButton { Left, Right, Middle };

// How a backend hands native input to the layer. The events are queued in
// order with posted messages; the target window is chosen when the event is
// taken from the queue (capture, hit testing), as on Windows. GUI thread.
namespace BackendInput {
// Pointer moved to a point in screen coordinates.
void MouseMove(Point screen);
void MouseButtonDown(Point screen, MouseButton button);
void MouseButtonUp(Point screen, MouseButton button);
void MouseWheel(Point screen, int delta);
// A key went down; keyChar is the character it types (0 for none), which
// TranslateMessage turns into WM_CHAR.
void KeyDown(UINT vk, uint32_t keyChar);
void KeyUp(UINT vk);
// Text committed without keys (an input method, or a test's typed text): one
// WM_CHAR per code point to the focus window.
void Text(std::string_view utf8);
// The user asked to close a top-level window (WM_SYSCOMMAND SC_CLOSE).
void CloseRequested(Window& top);
// The window manager activated a top-level window (nullptr: none of ours).
void Activated(Window* top);
// The window manager moved or resized a top-level window (screen rectangle of
// its client area). The layer applies it as SetWindowPos, so the backend gets
// TopLevelChanged back and ignores it when nothing differs from its own state.
void Moved(Window& top, const Rect& screen);
// A drop-down menu of top's menu bar is about to open: top gets
// WM_INITMENUPOPUP at once (its handlers update the items' states), and the
// backend shows the items as they are afterwards.
void MenuOpening(Window& top, Menu& popup, int index);
// The user chose an (enabled) menu item: WM_COMMAND (id, 0) is posted to top.
void MenuCommand(Window& top, UINT id);
}  // namespace BackendInput

// Installs the layer on the calling thread, which becomes the GUI thread.
// Returns false when the layer is already installed.
bool Initialize(std::unique_ptr<Backend> backend);
// Installs the layer with the backend the environment calls for: the
// QEL_UI_BACKEND variable ("headless" or "gtk") when set, else GTK when a
// display is available, else headless. When GTK cannot start (no display,
// or a build without GTK) the layer runs headless and says so on the debug
// output.
bool Initialize();
// Destroys every window and removes the layer; Initialize may follow again.
void Shutdown();
bool IsInitialized();
Backend* GetBackend();

// The backing surface a top-level window is painted into (null for child
// windows and before the first paint).
cairo_surface_t* GetBackingSurface(const Window& top);

}  // namespace ui
