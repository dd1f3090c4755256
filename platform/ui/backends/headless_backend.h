#pragma once
// The headless backend: top-level windows on a virtual screen (1024 x 768 by
// default), timers on a virtual clock that the test moves forward, input
// injected by the test, and PNG snapshots of any window. The layer chooses it
// when there is no display; tests install it with a HeadlessSession.
//
// A test drives it like this:
//
//   ui::HeadlessSession ui;                 // installs the layer, GUI thread = this one
//   MyFrame frame;  frame.Create(...);      // windows as the program makes them
//   ui->Click(frame.button, {5, 5});        // move, press, release; then pumps
//   ui->TypeText("12.5");                   // WM_CHAR per character to the focus
//   ui->AdvanceClock(1000);                 // WM_TIMER and hover reports fall due, in order
//   EXPECT_EQ(label.GetWindowText(), "...");
//   EXPECT_EQ(ui->ProbePixel(panel, {10, 10}), 0xFF336699u);
//   ui->SaveSnapshot(frame, "frame.png");
//   ui->ChooseMenuItem(frame, ID_FILE_PRINT);  // as the user picking it
//   ui->Dialogs().QueueFile("/tmp/out.pdf");  // the next file chooser's answer
//
// Every input call and AdvanceClock handle all messages that are ready
// afterwards (PumpMessages), unless SetAutoPump(false).
//
// Modal loops (DoModal, message boxes) block the calling thread, which is the
// test's: queue what the user does in the loop beforehand with ui::PostTask
// (each task runs inside the loop, in order), or let timers do it. A press on
// a scroll bar runs its tracking loop until the release, so press and
// release come together (Click).

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>

#include "platform/ui/backends/backend.h"
#include "platform/ui/controls/common_dialogs.h"
#include "platform/ui/core/window.h"
#include "platform/ui/gfx/image.h"

namespace ui {

class HeadlessBackend : public Backend {
 public:
  explicit HeadlessBackend(Size screen = Size(1024, 768));
  ~HeadlessBackend() override;

  // --- Backend
  std::string_view Name() const override { return "headless"; }
  Size GetScreenSize() const override { return screen_; }
  // Another screen size from now on (windows keep their places).
  void SetScreenSize(Size screen) { screen_ = screen; }
  int64_t NowMs() const override { return now_.load(); }
  // Returns at once when woken. With nothing to wait for but a deadline and
  // auto-advance on, the virtual clock jumps to the deadline; otherwise it
  // waits for a post from another thread.
  void WaitForEvents(int64_t deadlineMs) override;
  void Wake() override;
  void TopLevelCreated(Window&) override {}
  void TopLevelDestroyed(Window&) override {}
  void TopLevelChanged(Window&, unsigned) override {}
  void SurfaceUpdated(Window&, const Rect&) override {}
  void SetCursor(Cursor c) override { cursor_ = c; }
  void CaptureChanged(Window*) override {}
  // The clipboard is a string of the backend.
  bool SetClipboardText(const std::string& text) override;
  std::optional<std::string> GetClipboardText() override;
  CommonDialogs& GetCommonDialogs() override { return dialogs_; }
  // The whole virtual screen (Screenshot).
  bool SaveScreenshot(const std::string& path, std::string* error) override;

  // --- The virtual clock
  // Moves the clock forward by ms; whatever falls due on the way (timers,
  // hover reports) runs with the clock at its due time, earliest first, and
  // the messages that follow from it are handled in between. A modal loop
  // run meanwhile (auto-advance) may take the clock further; it stays there.
  void AdvanceClock(int64_t ms);
  // Whether a blocking wait (GetMessage in a loop) jumps the clock to the
  // next timer instead of waiting. On by default.
  void SetAutoAdvance(bool on) { autoAdvance_ = on; }

  // --- Injected input (screen coordinates unless a window is given)
  void SetAutoPump(bool on) { autoPump_ = on; }
  void MouseMove(Point screen);
  void MouseDown(Point screen, MouseButton b = MouseButton::Left);
  void MouseUp(Point screen, MouseButton b = MouseButton::Left);
  // Move, press, release.
  void Click(Point screen, MouseButton b = MouseButton::Left);
  void DoubleClick(Point screen);
  // The same at a point of a window's client area (its centre by default).
  void MouseMove(const Window& w, std::optional<Point> client = std::nullopt);
  void Click(const Window& w, std::optional<Point> client = std::nullopt, MouseButton b = MouseButton::Left);
  void Wheel(Point screen, int delta);
  void KeyDown(UINT vk);
  void KeyUp(UINT vk);
  // Down (typing its character, from a US layout and the Shift and Ctrl keys
  // held down) and up.
  void PressKey(UINT vk);
  // One WM_CHAR per character, to the focus window.
  void TypeText(std::string_view utf8);
  // The window manager's close button (WM_SYSCOMMAND SC_CLOSE).
  void CloseWindow(Window& top);
  // The user opens the menu of top's menu bar that holds the command and
  // picks it: WM_INITMENUPOPUP for each menu on the way (the program updates
  // the items' states), then, when the item is enabled, WM_COMMAND. False when
  // the menu has no such item or it is disabled, and while top itself is
  // disabled (a modal dialog runs in front of it).
  bool ChooseMenuItem(Window& top, UINT id);

  // --- The answers of the common dialogs (file and folder choosers,
  // printing, message boxes) and what was asked of them.
  ScriptedDialogs& Dialogs() { return dialogs_; }

  // --- Reading back
  Cursor GetCursor() const { return cursor_; }
  int Pump();
  // One line per window: class, id, text, rectangle, state.
  std::string DescribeTree(const Window* root = nullptr) const;
  // The first window (depth first, top-level windows topmost first) with that text.
  Window* FindWindowByText(std::string_view text, const Window* root = nullptr) const;

  // --- Pictures (painting what is pending first)
  // The window as it shows: its part of its top-level window's surface.
  Image Snapshot(Window& w);
  bool SaveSnapshot(Window& w, const std::string& path, std::string* error = nullptr);
  // The whole virtual screen with the visible top-level windows.
  Image Screenshot();
  // One pixel of a window as it shows (0xAARRGGBB), client coordinates.
  Argb ProbePixel(Window& w, Point client);

 private:
  void afterInput();
  uint32_t charFor(UINT vk) const;

  Size screen_;
  std::atomic<int64_t> now_{0};
  std::mutex m_;
  std::condition_variable cv_;
  bool woken_ = false;
  bool autoAdvance_ = true;
  bool autoPump_ = true;
  bool shift_ = false;
  bool ctrl_ = false;
  Cursor cursor_ = Cursor::Arrow;
  std::optional<std::string> clipboard_;
  ScriptedDialogs dialogs_;
};

// The installed headless backend; nullptr when the layer runs another one.
HeadlessBackend* GetHeadlessBackend();

// Installs the layer with a fresh headless backend for its lifetime.
class HeadlessSession {
 public:
  explicit HeadlessSession(Size screen = Size(1024, 768));
  ~HeadlessSession();
  HeadlessSession(const HeadlessSession&) = delete;
  HeadlessSession& operator=(const HeadlessSession&) = delete;

  HeadlessBackend& backend() { return *backend_; }
  HeadlessBackend* operator->() { return backend_; }

 private:
  HeadlessBackend* backend_;
};

}  // namespace ui
