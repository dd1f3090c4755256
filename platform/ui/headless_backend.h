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
//
// Every input call and AdvanceClock handle all messages that are ready
// afterwards (PumpMessages), unless SetAutoPump(false).

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>

#include "platform/ui/backend.h"
#include "platform/ui/image.h"
#include "platform/ui/window.h"

namespace ui {

class HeadlessBackend : public Backend {
 public:
  explicit HeadlessBackend(Size screen = Size(1024, 768));
  ~HeadlessBackend() override;

  // --- Backend
  std::string_view Name() const override { return "headless"; }
  Size GetScreenSize() const override { return screen_; }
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

  // --- The virtual clock
  // Moves the clock forward by ms; whatever falls due on the way (timers,
  // hover reports) runs with the clock at its due time, earliest first, and
  // the messages that follow from it are handled in between.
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
  bool SaveScreenshot(const std::string& path, std::string* error = nullptr);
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
