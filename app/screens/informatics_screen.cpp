#include "app/screens/informatics_screen.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "app/dialogs/progress_dlg.h"
#include "app/dialogs/status_bar_view.h"
#include "app/host/ui_renderer.h"
#include "app/screens/support_block.h"
#include "shell/app_config.h"
#include "shell/app_log.h"
#include "controls/tx_messages.h"

namespace {

constexpr int kTextTitle = 1328;
constexpr int kTextSubtitle = 1146;
constexpr int kTextPanelHeading = 1601;
constexpr int kTextPanelText = 1134;
constexpr int kTextHiddenButton = 1151;
constexpr int kTextPleaseWait = 1547;
constexpr ui::UINT kPanelHeadingId = 122;
constexpr ui::UINT kMeterPictureId = 0xFFFF;
constexpr ui::COLORREF kGreen = ui::RGB(120, 174, 5);
constexpr ui::COLORREF kBody = ui::RGB(54, 54, 54);
constexpr ui::COLORREF kGrey = ui::RGB(125, 125, 125);

// The watcher's pace: a host wait of at most 500 ms (looked at in slices, so
// that a stop is seen at once) and a pause of 200 ms between its looks.
constexpr auto kHostWaitSlice = std::chrono::milliseconds(50);
constexpr int kHostWaitSlices = 10;
constexpr auto kWatcherPause = std::chrono::milliseconds(200);

int Trunc(double v) { return static_cast<int>(v); }

// The screen's background: "background.png" over the view's whole client
// area (from its left edge: nothing white is left down that side), drawn
// for a window at origin in the view; false when it cannot be loaded.
bool DrawBackground(ui::Painter& p, const ui::Size& view, const ui::Point& origin) {
  const ui::Image picture = ui::LoadImageCached(GetAppConfigPath("imagePath") + "background.png");
  if (!picture) return false;
  p.DrawImage(picture, ui::Rect(-origin.x, -origin.y, view.cx - origin.x, view.cy - origin.y));
  return true;
}

// What the view's background shows under w, one of its children (the view
// clips its children, so each paints what lies under it itself).
void PaintBackdrop(ui::Painter& p, const ui::Window& w) {
  p.FillSolidRect(w.GetClientRect(), ui::RGB(255, 255, 255));
  if (const ui::Window* view = w.GetParent())
    DrawBackground(p, view->GetClientRect().GetSize(), w.GetRectInParent().TopLeft());
}

// The one watcher of the process. Made once and never freed: a thread object
// left behind at exit must not end the program.
struct Watch {
  std::mutex m;
  std::condition_variable cv;
  std::thread thread;
  std::thread::id current;  // the watcher that serves the screens now
  bool running = false;     // the current watcher has not decided to end yet
  bool retiring = false;    // a screen joins it: no other screen takes it over
  std::shared_ptr<std::atomic<int>> stop;  // the flag of the screen it serves
};

Watch& TheWatch() {
  static Watch* watch = new Watch();
  return *watch;
}

// Set while the busy box is up or was answered with OK in this busy period.
std::atomic<int> progressShown {0};
// The busy box while it is up (GUI thread only).
CTxProgressDlg* busyDialog = nullptr;

// The stop flag the watcher self serves; null once another watcher has
// taken its place.
std::shared_ptr<std::atomic<int>> StopFor(std::thread::id self) {
  Watch& w = TheWatch();
  std::lock_guard<std::mutex> lock(w.m);
  return w.current == self ? w.stop : nullptr;
}

enum class HostWait { Held, Stopped, Failed };

// Takes the host semaphore within 500 ms; Stopped as soon as the screen's
// flag is set. Without a semaphore the host itself must exist.
HostWait TakeHost(const std::atomic<int>& stop) {
  if (!hostSemaphore) return theScreenHost.load() ? HostWait::Held : HostWait::Failed;
  for (int i = 0; i < kHostWaitSlices; ++i) {
    if (hostSemaphore->try_acquire_for(kHostWaitSlice)) return HostWait::Held;
    if (stop.load() != 0) return HostWait::Stopped;
  }
  return HostWait::Failed;
}

void GiveHost(HostWait& held) {
  if (held == HostWait::Held && hostSemaphore) hostSemaphore->release();
  held = HostWait::Stopped;
}

// Whether the watcher really ends: a stop is overruled when a new screen has
// taken the watcher over meanwhile (its own flag is not set).
bool Finish(bool hostGone, std::thread::id self) {
  Watch& w = TheWatch();
  std::lock_guard<std::mutex> lock(w.m);
  if (w.current != self) return true;
  if (!hostGone && !w.retiring && w.stop && w.stop->load() == 0) return false;
  w.running = false;
  return true;
}

// Shows the busy box on the GUI thread; true once a box was shown and has
// ended.
bool RunBusyDialog(const std::shared_ptr<std::atomic<int>>& stop) {
  bool ended = false;
  ui::InvokeSync([&] {
    CUIRenderer* host = theScreenHost.load();
    // The screen or the host may have gone while the call waited its turn.
    if (!host || stop->load() != 0 || progressShown.load() != 0) return;
    CloseAlertBox();
    progressShown.store(1);
    CTxProgressDlg dialog(GetLocalizedString(kTextPleaseWait), 1, 1, *host);
    busyDialog = &dialog;
    const intptr_t result = dialog.DoModal();
    busyDialog = nullptr;
    ended = true;
    if (result == ui::IDOK) {
      // The host may have been torn down while the box was up.
      if (theScreenHost.load() == host) host->informaticsRedirect.store(1);
    } else {
      progressShown.store(0);
    }
  });
  return ended;
}

// Joins the watcher thread that ended with id (GUI thread, posted by it).
void JoinEndedWatcher(std::thread::id id) {
  Watch& w = TheWatch();
  std::thread ended;
  {
    std::lock_guard<std::mutex> lock(w.m);
    if (w.thread.get_id() != id || w.running) return;
    ended = std::move(w.thread);
  }
  // It has nothing left to do but return.
  ended.join();
}

void StartWatcher(const std::shared_ptr<std::atomic<int>>& stop) {
  Watch& w = TheWatch();
  std::thread finished;
  {
    std::lock_guard<std::mutex> lock(w.m);
    w.stop = stop;
    if (w.running && !w.retiring) return;  // taken over: still one watcher
    finished = std::move(w.thread);
    w.running = true;
    w.retiring = false;
    w.thread = std::thread([] { InformaticsWatcherThreadProc(); });
    w.current = w.thread.get_id();
  }
  if (finished.joinable()) ui::WaitServingMessages([&] {
      finished.join();
      return true;
    });
}

// The screen's end: stop, then join while serving the GUI thread; when the
// busy box is up under this very call the box is closed instead (the watcher
// ends once the box's loop is left).
void StopWatcher(const std::shared_ptr<std::atomic<int>>& stop) {
  Watch& w = TheWatch();
  stop->store(1);
  w.cv.notify_all();
  if (CTxProgressDlg* box = busyDialog) {
    if (box->GetSafeHwnd()) box->SendMessage(ui::WM_CLOSE);
    return;
  }
  std::thread watcher;
  {
    std::lock_guard<std::mutex> lock(w.m);
    if (w.stop != stop) return;  // another screen's watcher now
    w.retiring = true;
    watcher = std::move(w.thread);
  }
  if (watcher.joinable()) ui::WaitServingMessages([&] {
      watcher.join();
      return true;
    });
}

}  // namespace

int InformaticsWatcherThreadProc() {
  Watch& w = TheWatch();
  const std::thread::id self = std::this_thread::get_id();
  int shown = 0;
  for (;;) {
    const std::shared_ptr<std::atomic<int>> stop = StopFor(self);
    if (!stop) break;
    HostWait held = TakeHost(*stop);
    if (held != HostWait::Held) {
      if (Finish(held == HostWait::Failed, self)) break;
      continue;
    }
    CUIRenderer* host = theScreenHost.load();
    if (!host || stop->load() != 0) {
      GiveHost(held);
      if (Finish(!host, self)) break;
      continue;
    }
    const int busy = host->meterBusy.load();
    if (busy == 1 && shown == 0 && host->connectWatch.load() == 1) {
      // The box runs on the GUI thread, which may tear the host down from
      // inside its loop: the host is let go of meanwhile.
      GiveHost(held);
      if (RunBusyDialog(stop)) shown = 1;
      held = TakeHost(*stop);
      if (held != HostWait::Held) {
        if (Finish(held == HostWait::Failed, self)) break;
        continue;
      }
    } else if (busy == 0) {
      shown = 0;
      progressShown.store(0);
    }
    // The pause is taken without the host: a semaphore is not fair, and the
    // host's WM_DESTROY must get it between two looks.
    GiveHost(held);
    {
      std::unique_lock<std::mutex> lock(w.m);
      w.cv.wait_for(lock, kWatcherPause, [&] { return w.stop && w.stop->load() != 0; });
    }
  }
  // The GUI thread joins this thread once it has returned.
  ui::PostTask([id = std::this_thread::get_id()] { JoinEndedWatcher(id); });
  return 1;
}

bool IsInformaticsWatcherRunning() {
  Watch& w = TheWatch();
  std::lock_guard<std::mutex> lock(w.m);
  return w.running;
}

CTxProgressDlg* InformaticsBusyDialog() { return busyDialog; }

int InformaticsProgressShown() { return progressShown.load(); }

// ---- The view ----

CMeterClarivaneInformaticsView::CMeterClarivaneInformaticsView()
    : watcherStop_(std::make_shared<std::atomic<int>>(0)) {}

CMeterClarivaneInformaticsView::~CMeterClarivaneInformaticsView() = default;

int CMeterClarivaneInformaticsView::ContentLeft() const {
  const ui::Window* host = GetParent();
  const int w = host ? host->GetClientRect().Width() : 0;
  return Trunc(0.2 * w) - Trunc(0.18 * w);
}

ui::Rect CMeterClarivaneInformaticsView::LayoutItem(int item) {
  const int left = ContentLeft();
  const ui::Rect c = GetClientRect();
  const int w = c.Width() - left;
  const int h = c.Height();
  const int e1 = AnyLayoutLanguage({"DE_DE", "IN_IN", "FR_CA"}) ? 33 : 0;
  const int e2 = AnyLayoutLanguage({"DE_DE", "IN_IN"}) ? 39 : 0;
  ui::Rect r;
  switch (item) {
    case 1:
      r = ui::Rect(1, Trunc(0.06 * h) - 5, w - Trunc(0.5 * w) + 60, Trunc(0.06 * h) + 40 + e1);
      layoutY_ = Trunc(0.06 * h) + 20 + e1;
      break;
    case 2:
      r = ui::Rect(1, layoutY_ + 13, 597, layoutY_ + 33);
      layoutY_ += 28;
      break;
    case 3: r = ui::Rect(1, layoutY_ + 40, 348, layoutY_ + 40 + 166 + e2); break;
    case 4: r = ui::Rect(348 + 20, layoutY_ + 40, 348 + 367, layoutY_ + 40 + 166 + e2); break;
    default: return ui::Rect();
  }
  return r.Offsetted(left, 0);
}

void CMeterClarivaneInformaticsView::buildControls(int cy) {
  const int left = ContentLeft();
  if (!CreateSupportBlock(support_, *this, ui::Rect(left + 1, cy - 159, left + 551, cy - 40)))
    throw std::runtime_error("support block");

  // The title's band reaches a few pixels into the subtitle's: the title
  // ends where the subtitle starts, so that neither paints over the other.
  ui::Rect titleRect = LayoutItem(1);
  const ui::Rect subtitleRect = LayoutItem(2);
  titleRect.bottom = std::min(titleRect.bottom, subtitleRect.top);
  if (!title_.CreateStaticControl(GetLocalizedString(kTextTitle), titleRect, this, 0, 0, 0, 0))
    throw std::runtime_error("title");
  title_.SetFontColor(34, "Arial", kGreen, 400, false, 0, 0);
  if (!subtitle_.CreateStaticControl(GetLocalizedString(kTextSubtitle), subtitleRect, this, 0, 0, 0, 0))
    throw std::runtime_error("subtitle");
  subtitle_.SetFontColor(18, "Arial", kBody, 700, false, 0, 0);

  // The left panel: heading, text and the button that is never shown.
  leftPanel_ = MakeOneSectionPanel(*this, LayoutItem(3));
  const int e3 = AnyLayoutLanguage({"DE_DE", "IT_IT", "FR_FR", "FR_CA", "IN_IN"}) ? 16 : 0;
  const ui::Rect heading(22, 20, 22 + 260, 20 + 20 + e3);
  leftPanel_->AddHeading(GetLocalizedString(kTextPanelHeading), "Arial", 16, 700, heading, kPanelHeadingId, 0, 0, 0);
  if (!panelText_.CreateStaticControl(GetLocalizedString(kTextPanelText),
                                      ui::Rect(22, heading.bottom + 1, 297, heading.bottom + 71), leftPanel_,
                                      kInformaticsPanelTextId, 0, 0, 0))
    throw std::runtime_error("panel text");
  panelText_.SetFontColor(16, "Arial", kGrey, 400, false, 0, 0);
  ui::Rect third;
  leftPanel_->GetLocation(third, 3, eFirstSection, 1);
  const int e4 = AnyLayoutLanguage({"DE_DE", "IN_IN"}) ? 13 : 0;
  if (!hidden_.CreateButtonControl(GetLocalizedString(kTextHiddenButton),
                                   ui::Rect(22, third.top + e4, 142, third.top + e4 + 30), leftPanel_,
                                   kInformaticsHiddenButtonId, 0, 0))
    throw std::runtime_error("button");
  hidden_.SetBtnAsGrey(1);
  hidden_.ShowWindow(ui::SW_HIDE);
  leftPanel_->ShowWindow(ui::SW_SHOW);

  // The right panel: the meter's picture.
  rightPanel_ = MakeOneSectionPanel(*this, LayoutItem(4));
  ui::Rect first;
  rightPanel_->GetLocation(first, 1, eFirstSection, 1);
  if (!picture_.CreatePictureControl(ui::Rect(first.left + 60, 7, 0, 0), rightPanel_, 0, kMeterPictureId))
    throw std::runtime_error("picture");
  picture_.SetImageFilePath(GetAppConfigPath("imagePath") + "meter.png");
  rightPanel_->ShowWindow(ui::SW_SHOW);
}

int CMeterClarivaneInformaticsView::OnCreate(const ui::CREATESTRUCT& cs) {
  if (CScreenView::OnCreate(cs) == -1) return -1;
  try {
    buildControls(cs.cy);
  } catch (const std::exception&) {
    LogMessage("Datas not retrieved properly  ", 2);
  }
  auto* host = dynamic_cast<CUIRenderer*>(GetParent());
  HostViewServices* services = host ? host->viewServices() : nullptr;
  if (host) {
    host->quickPrintArmed = 0;
    host->reportCopyStale = 1;
    host->viewerRequested = 0;
    host->currentMenuCode = 0;
    host->restoreCompleted = 0;
    RefreshReportSettingsFileState(host);
    // The meter tab is marked current through the host (no tab click: this
    // runs inside a screen change) and the tabs cannot be used meanwhile.
    if (services) {
      services->MarkMeterTab();
      services->SetTabsReadOnly(1);
    }
    host->meterInfoShown.store(1);
    host->quickPrintArmed = 1;
  }
  if (CStatusBarView* bar = services ? services->GetStatusBarView() : nullptr) bar->ShowNoMeter();
  StartWatcher(watcherStop_);
  return 0;
}

void CMeterClarivaneInformaticsView::OnDestroy() {
  // Nothing to give back once the host itself is going.
  if (CUIRenderer* host = theScreenHost.load()) {
    if (HostViewServices* services = host->viewServices()) services->SetTabsReadOnly(0);
    host->meterInfoShown.store(0);
  }
  StopWatcher(watcherStop_);
  CScreenView::OnDestroy();
}

void CMeterClarivaneInformaticsView::OnDraw(ui::Painter& p) {
  DrawBackground(p, GetClientRect().GetSize(), ui::Point(0, 0));
}

void CBackdropSupportIcon::PaintBackground(ui::Painter& p) { PaintBackdrop(p, *this); }

bool CBackdropStatic::OnEraseBkgnd(ui::Painter& p) {
  PaintBackdrop(p, *this);
  return true;
}

ui::LRESULT CMeterClarivaneInformaticsView::WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) {
  if (message == WM_TX_CLICKED) return 1;
  return CScreenView::WindowProc(message, wParam, lParam);
}

CMeterClarivaneInformaticsView* CMeterClarivaneInformaticsModel::CreateView() {
  if (!host) return nullptr;
  return CreateScreenWindow(new CMeterClarivaneInformaticsView(), *host, Place(ScreenPlace::WideForm));
}
