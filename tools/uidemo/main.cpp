// uidemo: a frame of the windowing layer (platform/ui) with a menu bar and
// accelerators, a view of painted children, an edit field, a label, an
// owner-drawn button, a drop-down list, a timer, a modal dialog, a dialog that
// a worker thread starts, and a shaped pop-up (a speech bubble).
//
//   uidemo [out.png]
//
// Without a display the layer runs headless: the demo moves the virtual
// clock on by three seconds (three timer ticks), clicks the button once,
// types into the field, opens and closes the dialog and then the worker's
// dialog from the menu, and writes the frame as a PNG snapshot (default
// "uidemo.png") and the whole screen, with the bubble, beside it
// ("uidemo-screen.png").
//
// With a display (the GTK backend) and no argument it shows the frame and
// runs until it is closed. Given a file name it runs by itself, with input
// sent through the display server (for a virtual X server; GTK needs
// GDK_CORE_DEVICE_EVENTS=1 to read it): after a timer tick it clicks the
// button, clicks the field and types into it, opens the dialog with its
// accelerator (Ctrl+D) and presses Enter to close it, opens the worker's
// dialog, writes a screenshot of the screen with the frame, the bubble and
// that dialog on it, presses Enter to close it, and ends (exit code 0 when all
// of that happened). When GTK was asked for (QEL_UI_BACKEND=gtk)
// but cannot run, it says so and ends with 77.

#include <cairo.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "platform/ui/ui.h"

namespace {

using namespace ui;

constexpr UINT kTickTimer = 1;
constexpr UINT kStep1Timer = 2;
constexpr UINT kStep2Timer = 3;
constexpr UINT kStep3Timer = 4;
constexpr UINT kWatchdogTimer = 5;
constexpr UINT kButtonId = 1001;
constexpr UINT kDropId = 1002;
constexpr UINT kEditId = 1003;
constexpr UINT kListId = 18;
constexpr UINT kCmdDialog = 32800;
constexpr UINT kCmdAbout = 32801;
constexpr UINT kCmdWorkerDialog = 32802;
constexpr UINT kCmdExit = 57665;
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

// A gradient push button with a hover look: an owner-drawn ui::Button that
// reports its clicks to its parent itself.
class GradientButton : public Button {
 protected:
  void PreSubclassWindow() override { ModifyStyle(BS_TYPEMASK, BS_OWNERDRAW | BS_NOTIFY); }
  void DrawItem(DRAWITEMSTRUCT* dis) override {
    Painter& p = *dis->dc;
    Rect c = dis->rcItem;
    SetWindowRgn(Region::FromRoundRect(c, 13, 13));
    const bool pressed = dis->itemState & ODS_SELECTED;
    Argb top = pressed ? 0xFF2474A2 : hover_ ? 0xFFA4D4F2 : 0xFFA9D1E9;
    Argb bottom = pressed ? 0xFF74B5DC : hover_ ? 0xFF41A1D4 : 0xFF3094C8;
    p.FillGradientVArgb(c, top, bottom);
    p.SelectFont(Font("Arial", 15, FW_BOLD));
    p.SetTextColor(RGB(255, 255, 255));
    p.SetBkMode(TRANSPARENT);
    p.DrawText(std::string_view(GetWindowText()), c, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  }
  void OnBnClicked() override { GetParent()->SendMessage(WM_DEMO_CLICKED, GetDlgCtrlID(), 0); }
  void OnMouseMove(UINT flags, Point p) override {
    if (!tracking_) {
      TRACKMOUSEEVENT tme;
      tme.dwFlags = TME_HOVER | TME_LEAVE;
      tme.hwndTrack = GetSafeHwnd();
      tme.dwHoverTime = 1;
      tracking_ = TrackMouseEvent(&tme);
    }
    Button::OnMouseMove(flags, p);
  }
  void OnMouseHover(UINT, Point) override {
    hover_ = true;
    Invalidate();
  }
  void OnMouseLeave() override {
    tracking_ = hover_ = false;
    Invalidate();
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

// A speech bubble: a pop-up shaped by a rounded box united with a pointer on
// top (a combined window region), painted with cairo through the surface of
// its paint.
class Bubble : public Window {
 public:
  bool Build(Window* owner, Point at) {
    const int w = 220, h = 110, m = w / 2;
    if (!CreateEx(WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE | WS_EX_TOPMOST, "", "", WS_POPUP, Rect::FromXYWH(at.x, at.y, w, h),
                  owner))
      return false;
    SetWindowRgn(Region::Combine(Region::FromRoundRect(Rect(0, 22, w, h), 20, 20),
                                 Region::FromPolygon({Point(m - 29, 22), Point(m, 0), Point(m + 29, 22)}, WINDING),
                                 RGN_OR));
    ShowWindow(SW_SHOWNA);
    return true;
  }

 protected:
  void OnPaint(Painter& p) override {
    Rect c = GetClientRect();
    cairo_surface_t* s = CreateCairoSurface(p);
    cairo_t* cr = cairo_create(s);
    cairo_pattern_t* g = cairo_pattern_create_linear(0, 0, 0, c.bottom);
    cairo_pattern_add_color_stop_rgb(g, 0, 1.0, 0.93, 0.75);
    cairo_pattern_add_color_stop_rgb(g, 1, 0.98, 0.75, 0.35);
    cairo_set_source(cr, g);
    cairo_paint(cr);
    cairo_pattern_destroy(g);
    cairo_destroy(cr);
    cairo_surface_destroy(s);
    p.SelectFont(Font("Arial", 15, FW_BOLD));
    p.SetTextColor(RGB(0x36, 0x36, 0x36));
    p.SetBkMode(TRANSPARENT);
    p.DrawText(std::string_view("A shaped pop-up: its corners show what lies under it."), Rect(14, 32, c.right - 14, c.bottom - 8),
               DT_WORDBREAK | DT_CENTER);
  }
};

// The drop-down's list: a press on a row picks it, a press elsewhere closes it.
class MealList : public PopupList {
 public:
  Window* notify = nullptr;

 protected:
  void OnLButtonDown(UINT, Point p) override {
    const int row = GetClientRect().Contains(p) ? HitTestRow(p) : -1;
    Close();
    if (row >= 0 && notify) notify->SendMessage(WM_DEMO_CLICKED, kListId, row);
  }
};

// The dialogs of the File menu: a label and an OK button.
class DemoDialog : public Dialog {
 public:
  std::string text;
  // Called by a timer after the dialog shows (the self-running demo).
  std::function<void(DemoDialog&)> onShown;

 protected:
  bool OnInitDialog() override {
    label_.Create(text, WS_VISIBLE | SS_LEFT, Rect(16, 16, 264, 60), this);
    label_.SetFont(Font::FromPointSize("Arial", 90));
    ok_.Create("OK", WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, Rect(184, 80, 264, 106), this, IDOK);
    ok_.SetFont(Font::FromPointSize("Arial", 90));
    if (onShown) SetTimer(1, 600);
    return true;
  }
  void OnTimer(UINT_PTR id) override {
    KillTimer(id);
    if (id == 1) {
      onShown(*this);
      SetTimer(2, 3000);
    } else {
      EndDialog(IDCANCEL);  // Enter did not arrive
    }
  }

 private:
  Static label_;
  Button ok_;
};

class DemoView : public View {
 public:
  int ticks = 0;
  int clicks = 0;
  std::string fieldText;  // kept: the window is gone when the loop ends
  Card card;
  Static clock;
  GradientButton button;
  Button drop;
  MealList list;
  Edit field;
  Picture picture;

  bool Build(Window* frame) {
    if (!Create("", "", WS_CHILD | WS_VISIBLE, frame->GetClientRect(), frame, 0xE900)) return false;
    card.caption =
        "The windowing layer paints parent first, then the children, each clipped to its rectangle and its "
        "region; a child that paints no background shows its parent.";
    card.Create("", "", WS_CHILD | WS_VISIBLE, Rect::FromXYWH(20, 70, 280, 110), this, 10);
    clock.Create("Tick 0", WS_VISIBLE | SS_CENTER | SS_CENTERIMAGE, Rect::FromXYWH(20, 195, 280, 30), this, 11);
    clock.SetFont(Font("Arial", 20, FW_BOLD));
    field.Create(WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL, Rect::FromXYWH(20, 240, 130, 26), this, kEditId);
    field.SetFont(Font("Arial", 20));
    field.SetWindowText("12.5");
    drop.Create("Breakfast", WS_VISIBLE | WS_TABSTOP, Rect::FromXYWH(170, 240, 130, 26), this, kDropId);
    drop.SetFont(Font("Arial", 15));
    button.Create("Click me", WS_VISIBLE | WS_TABSTOP, Rect::FromXYWH(330, 240, 130, 40), this, kButtonId);
    picture.image = makePicture();
    picture.Create("", "", WS_CHILD | WS_VISIBLE, Rect::FromXYWH(330, 70, 130, 130), this, 12);
    list.notify = this;
    list.Create(WS_BORDER, Rect(0, 0, 130, 60), this, kListId);
    for (const char* meal : {"Breakfast", "Lunch", "Dinner"}) list.InsertItem(list.GetItemCount(), meal);
    list.SetFont(Font("Arial", 15));
    SetTimer(kTickTimer, 1000);
    return true;
  }

 protected:
  void OnDraw(Painter& p) override {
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
    std::string status = "Clicks: " + std::to_string(clicks) + "   Field: " + field.GetWindowText();
    p.DrawText(std::string_view(status), Rect(20, 280, c.right, 310), DT_SINGLELINE | DT_VCENTER);
  }
  void OnTimer(UINT_PTR id) override {
    if (id != kTickTimer) return;
    ++ticks;
    clock.SetWindowText("Tick " + std::to_string(ticks));
  }
  bool OnCommand(WPARAM wp, LPARAM) override {
    if (LOWORD(wp) == kDropId && HIWORD(wp) == BN_CLICKED) {
      Rect r = drop.GetWindowRect();
      list.SetWindowPos(HWND_TOP, r.left, r.bottom + 1, r.Width(), 3 * list.GetRowHeight() + 2, SWP_SHOWWINDOW);
      list.SetCapture();
      return true;
    }
    if (LOWORD(wp) == kEditId && HIWORD(wp) == EN_CHANGE) {
      fieldText = field.GetWindowText();
      Invalidate();
    }
    return false;
  }
  LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override {
    if (msg == WM_DEMO_CLICKED && wp == kButtonId) {
      ++clicks;
      Invalidate();
      return 1;
    }
    if (msg == WM_DEMO_CLICKED && wp == kListId) {
      drop.SetWindowText(list.GetItemText(static_cast<int>(lp)));
      return 1;
    }
    return View::WindowProc(msg, wp, lp);
  }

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

class DemoFrame : public FrameWindow {
 public:
  DemoView view;
  Bubble bubble;
  int dialogs = 0;
  int workerDialogs = 0;
  // Called once a dialog shows (last: the worker's dialog, the last step).
  std::function<void(DemoDialog&, bool last)> onDialogShown;
  bool selfRunning = false;
  std::string screenshot;
  bool screenshotWritten = false;
  bool timedOut = false;

  bool Build() {
    Menu file, help, bar;
    file.AppendMenu(MF_STRING, kCmdDialog, "&Dialog...\tCtrl+D");
    file.AppendMenu(MF_STRING, kCmdWorkerDialog, "&Worker's dialog...");
    file.AppendMenu(MF_SEPARATOR);
    file.AppendMenu(MF_STRING, kCmdExit, "E&xit\tAlt+X");
    help.AppendMenu(MF_STRING, kCmdAbout, "&About");
    bar.AppendPopup("&File", file);
    bar.AppendPopup("&Help", help);
    if (!CreateFrame("uidemo", WS_CAPTION | WS_SYSMENU, Rect::FromXYWH(100, 100, 480, 320), &bar)) return false;
    SetAccelerators({{FVIRTKEY | FCONTROL, 'D', static_cast<WORD>(kCmdDialog)},
                     {FVIRTKEY | FALT, 'X', static_cast<WORD>(kCmdExit)}});
    if (!view.Build(this)) return false;
    SetActiveView(&view);
    SetMainWindow(this);
    ShowWindow(SW_SHOW);
    return bubble.Build(this, Point(480, 360));
  }

  void SelfRun(std::string path) {
    selfRunning = true;
    screenshot = std::move(path);
    onDialogShown = [this](DemoDialog& d, bool last) {
      if (last) {
        std::string error;
        screenshotWritten = GetBackend()->SaveScreenshot(screenshot, &error);
        if (!screenshotWritten) std::fprintf(stderr, "uidemo: cannot write %s: %s\n", screenshot.c_str(), error.c_str());
      }
      GtkSimulateKey(d, VK_RETURN, true);
      GtkSimulateKey(d, VK_RETURN, false);
    };
    SetTimer(kStep1Timer, 1300);
    SetTimer(kWatchdogTimer, 30000);
  }

 protected:
  intptr_t runDialog(const char* title, const char* text, bool last) {
    DialogTemplate t;
    t.rect = Rect(0, 0, 280, 122);
    t.title = title;
    DemoDialog dlg;
    dlg.SetTemplate(t);
    dlg.SetParentWindow(this);
    dlg.text = text;
    if (onDialogShown) dlg.onShown = [this, last](DemoDialog& d) { onDialogShown(d, last); };
    return dlg.DoModal();
  }

  bool OnCommand(WPARAM wp, LPARAM) override {
    switch (LOWORD(wp)) {
      case kCmdDialog:
        if (runDialog("Dialog", "A modal dialog: its owner is disabled while its own loop runs.", false) == IDOK)
          ++dialogs;
        if (selfRunning) PostMessage(WM_COMMAND, kCmdWorkerDialog);
        return true;
      case kCmdWorkerDialog: {
        // A worker thread runs a dialog on the GUI thread (InvokeSync) while
        // the GUI thread waits for the worker and serves its messages.
        intptr_t result = 0;
        std::thread worker([this, &result] {
          InvokeSync([this, &result] {
            result = runDialog("Worker's dialog", "Started by a worker thread; it runs on the GUI thread.", true);
          });
        });
        WaitServingMessages([&worker] {
          worker.join();
          return true;
        });
        if (result == IDOK) ++workerDialogs;
        if (selfRunning) PostMessage(WM_CLOSE);
        return true;
      }
      case kCmdAbout:
        MessageBox(this, "A demonstration of the windowing layer.", "About uidemo", MB_OK | MB_ICONINFORMATION);
        return true;
      case kCmdExit:
        PostMessage(WM_CLOSE);
        return true;
      default:
        return false;
    }
  }
  void OnTimer(UINT_PTR id) override {
    KillTimer(id);
    switch (id) {
      case kStep1Timer: {
        // A click on the button, a click at the end of the field, a digit;
        // once the window shows.
        if (!GtkSimulateClick(view.button, Point(20, 20))) {
          SetTimer(kStep1Timer, 300);
          break;
        }
        Rect f = view.field.GetClientRect();
        GtkSimulateClick(view.field, Point(f.right - 4, f.Height() / 2));
        GtkSimulateKey(*this, '0', true);
        GtkSimulateKey(*this, '0', false);
        SetTimer(kStep2Timer, 700);
        break;
      }
      case kStep2Timer:  // Ctrl+D opens the dialog
        GtkSimulateKey(*this, VK_CONTROL, true);
        GtkSimulateKey(*this, 'D', true);
        GtkSimulateKey(*this, 'D', false);
        GtkSimulateKey(*this, VK_CONTROL, false);
        SetTimer(kStep3Timer, 5000);
        break;
      case kStep3Timer:
        std::fprintf(stderr, "uidemo: the accelerator did not open the dialog\n");
        PostMessage(WM_CLOSE);
        break;
      default:
        timedOut = true;
        PostMessage(WM_CLOSE);
        break;
    }
  }
};

int runHeadless(DemoFrame& frame, HeadlessBackend& ui, const std::string& out) {
  ui.AdvanceClock(3000);
  ui.MouseMove(frame.view.button);
  ui.AdvanceClock(10);  // the hover look
  ui.Click(frame.view.button);
  ui.Click(frame.view.field);
  ui.PressKey(VK_END);
  ui.TypeText("0");
  ui.Click(frame.view.drop);
  ui.Click(frame.view.list, frame.view.list.GetItemRect(1).CenterPoint());
  const int ticks = frame.view.ticks;  // the dialogs' own timers move the clock on
  // The menu items open the dialogs; once shown, each gets Enter.
  frame.onDialogShown = [&ui](DemoDialog&, bool) { ui.PressKey(VK_RETURN); };
  ui.ChooseMenuItem(frame, kCmdDialog);
  ui.ChooseMenuItem(frame, kCmdWorkerDialog);
  ui.Pump();
  const std::string screen = out.substr(0, out.rfind(".png")) + "-screen.png";
  std::string error;
  if (!ui.SaveSnapshot(frame, out, &error) || !ui.SaveScreenshot(screen, &error)) {
    std::fprintf(stderr, "uidemo: cannot write %s: %s\n", out.c_str(), error.c_str());
    return 1;
  }
  std::printf(
      "uidemo: headless backend, %d ticks, %d click(s), field \"%s\", meal \"%s\", %d dialog(s), %d worker's dialog(s), "
      "wrote %s and %s\n",
      ticks, frame.view.clicks, frame.view.field.GetWindowText().c_str(), frame.view.drop.GetWindowText().c_str(),
      frame.dialogs, frame.workerDialogs, out.c_str(), screen.c_str());
  const bool ok = ticks == 3 && frame.view.clicks == 1 && frame.view.field.GetWindowText() == "12.50" &&
                  frame.view.drop.GetWindowText() == "Lunch" && frame.dialogs == 1 && frame.workerDialogs == 1;
  return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const bool outGiven = argc > 1;
  std::string out = outGiven ? argv[1] : "uidemo.png";
  if (!ui::Initialize()) {
    std::fprintf(stderr, "uidemo: the windowing layer could not start\n");
    return 1;
  }
  const char* want = std::getenv("QEL_UI_BACKEND");
  if (want && std::strcmp(want, "gtk") == 0 && ui::GetBackend()->Name() != "gtk") {
    std::printf("uidemo: skipped: the GTK backend cannot run here\n");
    ui::Shutdown();
    return 77;
  }
  int rc = 0;
  {
    DemoFrame frame;
    if (!frame.Build()) {
      std::fprintf(stderr, "uidemo: the window could not be created\n");
      ui::Shutdown();
      return 1;
    }
    if (ui::HeadlessBackend* headless = ui::GetHeadlessBackend()) {
      rc = runHeadless(frame, *headless, out);
    } else {
      if (outGiven) frame.SelfRun(out);
      rc = ui::RunMessageLoop();
      if (outGiven) {
        std::printf(
            "uidemo: %s backend, %d tick(s), %d click(s), field \"%s\", %d dialog(s), %d worker's dialog(s), "
            "screenshot %s\n",
            std::string(ui::GetBackend()->Name()).c_str(), frame.view.ticks, frame.view.clicks,
            frame.view.fieldText.c_str(), frame.dialogs, frame.workerDialogs,
            frame.screenshotWritten ? out.c_str() : "not written");
        if (frame.timedOut || !frame.screenshotWritten || frame.dialogs != 1 || frame.workerDialogs != 1 ||
            frame.view.ticks < 1 || frame.view.clicks != 1 || frame.view.fieldText != "12.50")
          rc = 1;
      }
    }
  }
  ui::Shutdown();
  return rc;
}
