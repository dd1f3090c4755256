// uidemo: a window of the windowing layer (platform/ui) with a few painted
// children and a timer.
//
//   uidemo [snapshot.png]
//
// Without a display the layer runs headless: the demo moves the virtual
// clock on by three seconds (three timer ticks), clicks the button once and
// writes the window as a PNG snapshot (default "uidemo.png"). With another
// backend it shows the window and runs the message loop until it is closed.

#include <cstdio>
#include <string>

#include "platform/ui/ui.h"

namespace {

using namespace ui;

constexpr UINT kTickTimer = 1;
constexpr UINT kButtonId = 1001;
constexpr UINT WM_DEMO_CLICKED = WM_APP + 3;  // as the control library's WM_TX_CLICKED

// A rounded card with a gradient, a border and a word-wrapped caption.
class Card : public Window {
 public:
  std::string caption;

 protected:
  void OnPaint(Painter& p) override {
    Rect c = GetClientRect();
    SetWindowRgn(Region::FromRoundRect(c, 16, 16));  // the same region every paint: set once
    p.FillGradientV(c, RGB(255, 255, 255), RGB(225, 230, 238));
    p.SelectPen(Pen(PS_SOLID, 1, RGB(56, 166, 224)));
    p.SelectBrush(Brush::Null());
    p.RoundRect(Rect(0, 0, c.right - 1, c.bottom - 1), Size(16, 16));
    p.SelectFont(Font("Arial", 15));
    p.SetTextColor(RGB(0x36, 0x36, 0x36));
    p.SetBkMode(TRANSPARENT);
    Rect text = c;
    text.Deflate(12, 10);
    p.DrawText(std::string_view(caption), text, DT_WORDBREAK | DT_END_ELLIPSIS);
  }
};

// A label that paints no background: its parent shows through.
class Label : public Window {
 protected:
  void OnPaint(Painter& p) override {
    p.SelectFont(Font("Arial", 20, FW_BOLD));
    p.SetTextColor(RGB(5, 136, 202));
    p.SetBkMode(TRANSPARENT);
    p.DrawText(std::string_view(GetWindowText()), GetClientRect(), DT_SINGLELINE | DT_VCENTER | DT_CENTER);
  }
};

// A gradient push button with a hover look; a click goes to the parent.
class Button : public Window {
 protected:
  void OnPaint(Painter& p) override {
    Rect c = GetClientRect();
    SetWindowRgn(Region::FromRoundRect(c, 13, 13));
    bool pressed = GetCapture() == this;
    Argb top = pressed ? 0xFF2474A2 : hover_ ? 0xFFA4D4F2 : 0xFFA9D1E9;
    Argb bottom = pressed ? 0xFF74B5DC : hover_ ? 0xFF41A1D4 : 0xFF3094C8;
    p.FillGradientVArgb(c, top, bottom);
    p.SelectFont(Font("Arial", 15, FW_BOLD));
    p.SetTextColor(RGB(255, 255, 255));
    p.SetBkMode(TRANSPARENT);
    p.DrawText(std::string_view(GetWindowText()), c, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  }
  void OnMouseMove(UINT, Point) override {
    if (tracking_) return;
    TRACKMOUSEEVENT tme;
    tme.dwFlags = TME_HOVER | TME_LEAVE;
    tme.hwndTrack = GetSafeHwnd();
    tme.dwHoverTime = 1;
    tracking_ = TrackMouseEvent(&tme);
  }
  void OnMouseHover(UINT, Point) override {
    hover_ = true;
    Invalidate();
  }
  void OnMouseLeave() override {
    tracking_ = hover_ = false;
    Invalidate();
  }
  void OnLButtonDown(UINT, Point) override {
    SetCapture();
    Invalidate();
  }
  void OnLButtonUp(UINT, Point p) override {
    if (GetCapture() != this) return;
    ReleaseCapture();
    Invalidate();
    if (GetClientRect().Contains(p)) GetParent()->SendMessage(WM_DEMO_CLICKED, GetDlgCtrlID(), 0);
  }

 private:
  bool tracking_ = false;
  bool hover_ = false;
};

// A picture drawn stretched, its black parts keyed out.
class Picture : public Window {
 public:
  Image image;

 protected:
  void OnPaint(Painter& p) override { p.DrawImage(image, GetClientRect(), ImageAttributes::BlackKey()); }
};

class Frame : public Window {
 public:
  int ticks = 0;
  int clicks = 0;
  Card card;
  Label clock;
  Button button;
  Picture picture;

  bool Build() {
    if (!Create("", "uidemo", WS_POPUP | WS_VISIBLE, Rect::FromXYWH(100, 100, 480, 320), nullptr)) return false;
    card.caption =
        "The windowing layer paints parent first, then the children, each clipped to its rectangle and its "
        "region; a child that paints no background shows its parent.";
    card.Create("", "", WS_CHILD | WS_VISIBLE, Rect::FromXYWH(20, 70, 280, 110), this, 10);
    clock.Create("", "Tick 0", WS_CHILD | WS_VISIBLE, Rect::FromXYWH(20, 200, 280, 40), this, 11);
    button.Create("", "Click me", WS_CHILD | WS_VISIBLE, Rect::FromXYWH(330, 250, 130, 40), this, kButtonId);
    picture.image = makePicture();
    picture.Create("", "", WS_CHILD | WS_VISIBLE, Rect::FromXYWH(330, 70, 130, 130), this, 12);
    SetTimer(kTickTimer, 1000);
    return true;
  }

 protected:
  void OnPaint(Painter& p) override {
    Rect c = GetClientRect();
    p.FillSolidRect(c, RGB(0xEF, 0xEF, 0xEF));
    p.FillGradientV(Rect(0, 0, c.right, 50), RGB(135, 202, 236), RGB(80, 177, 227));
    p.SelectFont(Font("Arial", 22, FW_BOLD));
    p.SetTextColor(RGB(255, 255, 255));
    p.SetBkMode(TRANSPARENT);
    p.DrawText(std::string_view("Windowing layer demo"), Rect(0, 0, c.right, 50), DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    p.Line(Point(0, 50), Point(c.right, 50), Pen(PS_SOLID, 3, RGB(47, 147, 199)));
    p.SelectFont(Font("Arial", 14));
    p.SetTextColor(RGB(0x7D, 0x7D, 0x7D));
    std::string status = "Clicks: " + std::to_string(clicks);
    p.DrawText(std::string_view(status), Rect(20, 250, 300, 290), DT_SINGLELINE | DT_VCENTER);
  }
  void OnTimer(UINT_PTR id) override {
    if (id != kTickTimer) return;
    ++ticks;
    clock.SetWindowText("Tick " + std::to_string(ticks));
    clock.Invalidate();
  }
  LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override {
    if (msg == WM_DEMO_CLICKED && wp == kButtonId) {
      ++clicks;
      Invalidate();
      return 1;
    }
    return Window::WindowProc(msg, wp, lp);
  }
  void OnDestroy() override { PostQuitMessage(0); }

 private:
  static Image makePicture() {
    ImagePainter p(64, 64);
    p.FillSolidRect(Rect(0, 0, 64, 64), RGB(0, 0, 0));  // keyed out when drawn
    p.SelectPen(Pen::Null());
    p.SelectBrush(Brush(RGB(255, 142, 29)));
    p.Ellipse(Rect(8, 8, 56, 56));
    p.SelectBrush(Brush(RGB(20, 160, 90)));
    p.Polygon({Point(32, 14), Point(50, 46), Point(14, 46)});
    return p.GetImage();
  }
};

}  // namespace

int main(int argc, char** argv) {
  std::string out = argc > 1 ? argv[1] : "uidemo.png";
  if (!ui::Initialize()) {
    std::fprintf(stderr, "uidemo: the windowing layer could not start\n");
    return 1;
  }
  int rc = 0;
  {
    Frame frame;
    if (!frame.Build()) {
      std::fprintf(stderr, "uidemo: the window could not be created\n");
      ui::Shutdown();
      return 1;
    }
    if (ui::HeadlessBackend* headless = ui::GetHeadlessBackend()) {
      headless->AdvanceClock(3000);
      headless->MouseMove(frame.button);
      headless->AdvanceClock(10);  // the hover look
      headless->Click(frame.button);
      std::string error;
      if (!headless->SaveSnapshot(frame, out, &error)) {
        std::fprintf(stderr, "uidemo: cannot write %s: %s\n", out.c_str(), error.c_str());
        rc = 1;
      } else {
        std::printf("uidemo: %s backend, %d ticks, %d click(s), wrote %s (%dx%d)\n",
                    std::string(ui::GetBackend()->Name()).c_str(), frame.ticks, frame.clicks, out.c_str(),
                    frame.GetClientRect().Width(), frame.GetClientRect().Height());
      }
      if (frame.ticks != 3 || frame.clicks != 1) rc = 1;
    } else {
      rc = ui::RunMessageLoop();
    }
  }
  ui::Shutdown();
  return rc;
}
