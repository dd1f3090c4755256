/*
 * Shows the meter information screen, made of a title, two panels and a support block, and tells
 * the user when the meter is busy. OnCreate builds the controls, marks the host's state and starts
 * a watcher thread; OnDestroy takes the tab and shown marks back and ends the thread. The watcher
 * reads the host under the host semaphore and posts a message to the view, whose handler runs the
 * busy box on the GUI thread. The two sides share the Watch object, which carries the stop flag
 * one way and the box's answer the other.
 */
#include "app/screens/info_screen.h"

#include <chrono>
#include <stdexcept>

#include "app/dialogs/progress_dlg.h"
#include "app/dialogs/status_bar_view.h"
#include "app/host/ui_renderer.h"
#include "app/screens/support_block.h"
#include "shell/app_config.h"
#include "shell/app_log.h"
#include "controls/tx_container.h"
#include "controls/tx_messages.h"

namespace {

constexpr int kTextTitle = 1328;
constexpr int kTextSubtitle = 1146;
constexpr int kTextPanelHeading = 1601;
constexpr int kTextPanelText = 1134;
constexpr int kTextHiddenButton = 1151;
constexpr int kTextMeterBusy = 1547;
constexpr ui::COLORREF kGreen = ui::RGB(120, 174, 5);
constexpr ui::COLORREF kBody = ui::RGB(54, 54, 54);
constexpr ui::COLORREF kGrey = ui::RGB(125, 125, 125);
constexpr int kPanelTemplate = 101;
constexpr int kWatchPassMs = 200;
constexpr int kSemaphoreWaitMs = 500;

int Trunc(double v) { return static_cast<int>(v); }

bool AnyLayout(std::initializer_list<const char*> codes) {
  for (const char* code : codes)
    if (IsLayoutLanguage(code)) return true;
  return false;
}

// Sleeps in slices of 20 ms, so the 200 ms between passes is ten slices and a stop is noticed
// after one at most.
void PauseUnlessStopped(const std::atomic<bool>& stop, int ms) {
  for (int waited = 0; waited < ms && !stop.load(); waited += 20)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

HostViewServices* ServicesOf(CUIRenderer* host) { return host ? host->viewServices() : nullptr; }

// A form panel of the view at rect; null when its window could not be made.
CTxGuidedDlg* MakePanel(ui::Window& view, const ui::Rect& rect) {
  auto* panel = new CTxGuidedDlg(kPanelTemplate, &view, tx::PanelTemplate(rect));
  panel->CreateContainer(view);
  if (!panel->GetSafeHwnd()) {
    delete panel;
    // A panel without a window is reported by throwing, so callers get a usable pointer. The
    // exception ends buildControls and is caught in OnCreate.
    throw std::runtime_error("panel");
  }
  panel->MoveWindow(rect, true);
  panel->SetSetting(65, 3, eOneSection);
  return panel;
}

}  // namespace

CMeterClarivaneInformaticsView::CMeterClarivaneInformaticsView() : watch_(std::make_shared<Watch>()) {}

CMeterClarivaneInformaticsView::~CMeterClarivaneInformaticsView() {
  // OnDestroy normally joins the thread. This covers a view deleted while it still runs, as
  // destroying a joinable std::thread ends the program; stop is set first so that the join can
  // return.
  if (watcher_.joinable()) {
    watch_->stop = true;
    watcher_.join();
  }
}

// y carries the height reached from one item to the next, so items 1 and 2 must be asked for in
// order before the panels. For a height of 520 without language extras the title starts at 26 and
// leaves y = 51, the subtitle starts at 64 and leaves 79, and both panels start at 119.
ui::Rect CMeterClarivaneInformaticsView::LayoutItem(int item, int& y) const {
  const ui::Rect c = GetClientRect();
  const int w = c.Width();
  const int h = c.Height();
  const int e1 = AnyLayout({"DE_DE", "IN_IN", "FR_CA"}) ? 33 : 0;
  const int e2 = AnyLayout({"DE_DE", "IN_IN"}) ? 39 : 0;
  switch (item) {
    case 1: {
      const ui::Rect r(1, Trunc(0.06 * h) - 5, w - Trunc(0.5 * w) + 60, Trunc(0.06 * h) + 40 + e1);
      y = Trunc(0.06 * h) + 20 + e1;
      return r;
    }
    case 2: {
      const ui::Rect r(1, y + 13, 597, y + 33);
      y += 28;
      return r;
    }
    case 3: return ui::Rect(1, y + 40, 348, y + 40 + 166 + e2);
    case 4: return ui::Rect(348 + 20, y + 40, 348 + 367, y + 40 + 166 + e2);
    default: return ui::Rect();
  }
}

// A missing support block, text or panel throws and skips what follows; the hidden button and the
// meter picture are merely left out when they cannot be made.
void CMeterClarivaneInformaticsView::buildControls(int cy) {
  // Placed from the bottom edge, unlike the rest: with cy = 520 it takes 361 to 480.
  if (!CreateSupportBlock(support_, *this, ui::Rect(1, cy - 159, 551, cy - 40)))
    throw std::runtime_error("support block");
  int y = 0;
  const ui::Rect title = LayoutItem(1, y);
  if (!title_.CreateStaticControl(GetLocalizedString(kTextTitle), title, this, 0, 0, 0, 0))
    throw std::runtime_error("title");
  title_.SetFontColor(34, "Arial", kGreen, 400, false, 0, 0);
  const ui::Rect subtitle = LayoutItem(2, y);
  if (!subtitle_.CreateStaticControl(GetLocalizedString(kTextSubtitle), subtitle, this, 0, 0, 0, 0))
    throw std::runtime_error("subtitle");
  subtitle_.SetFontColor(18, "Arial", kBody, 700, false, 0, 0);

  left_ = MakePanel(*this, LayoutItem(3, y));
  const int e3 = AnyLayout({"DE_DE", "IT_IT", "FR_FR", "FR_CA", "IN_IN"}) ? 16 : 0;
  const ui::Rect heading(22, 20, 22 + 260, 20 + 20 + e3);
  left_->AddHeading(GetLocalizedString(kTextPanelHeading), "Arial", 16, 700, heading, 0, 0, 0, 0);
  if (!panelText_.CreateStaticControl(GetLocalizedString(kTextPanelText),
                                      ui::Rect(22, heading.bottom + 1, 297, heading.bottom + 71), left_,
                                      kInfoPanelTextId, 0, 0, 0))
    throw std::runtime_error("panel text");
  panelText_.SetFontColor(16, "Arial", kGrey, 400, false, 0, 0);
  ui::Rect third;
  left_->GetLocation(third, 3, eFirstSection, 1);
  const int e4 = AnyLayout({"DE_DE", "IN_IN"}) ? 13 : 0;
  if (hiddenButton_.CreateButtonControl(GetLocalizedString(kTextHiddenButton),
                                        ui::Rect(22, third.top + e4, 142, third.top + e4 + 30), left_,
                                        kInfoHiddenButtonId, 0, 0)) {
    hiddenButton_.SetBtnAsGrey(1);
    hiddenButton_.ShowWindow(ui::SW_HIDE);
  }
  left_->ShowWindow(ui::SW_SHOW);

  right_ = MakePanel(*this, LayoutItem(4, y));
  ui::Rect first;
  right_->GetLocation(first, 1, eFirstSection, 1);
  if (meterPicture_.CreatePictureControl(ui::Rect(first.left + 60, 7, 0, 0), right_, 0, 0))
    meterPicture_.SetImageFilePath(GetAppConfigPath("imagePath") + "meter.png");
  right_->ShowWindow(ui::SW_SHOW);
}

int CMeterClarivaneInformaticsView::OnCreate(const ui::CREATESTRUCT& cs) {
  if (CScreenView::OnCreate(cs) == -1) return -1;
  // A failure in here leaves a screen with the controls made so far. The host's marks and the
  // watcher below are set up regardless.
  try {
    buildControls(cs.cy);
  } catch (const std::exception&) {
    LogMessage("Datas not retrieved properly  ", 2);
  }
  // Null when the parent is no CUIRenderer; the marks are then skipped and showBusyBox answers
  // with a cancel.
  host_ = dynamic_cast<CUIRenderer*>(GetParent());
  if (CUIRenderer* host = host_) {
    host->reportCopyStale = 1;
    host->viewerRequested = 0;
    host->currentMenuCode = 0;
    host->restoreCompleted = 0;
    // The meter tab is marked through the host: clicking the tab bar from
    // here would build screens while this one is being built.
    if (HostViewServices* services = ServicesOf(host)) {
      services->MarkMeterTab();
      services->SetTabsReadOnly(1);
      if (CStatusBarView* bar = services->GetStatusBarView()) bar->ShowNoMeter();
    }
    host->meterInfoShown.store(1);
    host->quickPrintArmed = 1;
  }
  // The thread gets the window handle and a share of the Watch, not the view itself, so it has no
  // pointer to a view that may be gone.
  watcher_ = std::thread(InformaticsWatcherThreadProc, GetSafeHwnd(), watch_);
  return 0;
}

void CMeterClarivaneInformaticsView::OnDestroy() {
  CUIRenderer* host = host_;
  // The stored pointer is used only while it is still the current screen host, since the host may
  // be going away too.
  if (host && theScreenHost.load() == host) {
    if (HostViewServices* services = ServicesOf(host)) services->SetTabsReadOnly(0);
    host->meterInfoShown.store(0);
  }
  // Set before the box is ended and the thread joined: the watcher's loops test it, and
  // showBusyBox opens no new box once it is set.
  watch_->stop = true;
  // A busy box still up ends; the watcher ends within one wait.
  if (busyBox_ && busyBox_->GetSafeHwnd()) busyBox_->EndDialog(ui::IDCANCEL);
  // The join is short: the watcher's longest single wait is about 500 ms for the semaphore, and
  // its other waits look at stop every 20 ms.
  if (watcher_.joinable())
    ui::WaitServingMessages([this] {
      watcher_.join();
      return true;
    });
  CScreenView::OnDestroy();
}

void CMeterClarivaneInformaticsView::OnDraw(ui::Painter& p) {
  const ui::Rect c = GetClientRect();
  // The picture starts at x = 80 and may fail to load, so the whole area is painted white first.
  p.FillSolidRect(c, ui::RGB(255, 255, 255));
  const ui::Image picture = ui::LoadImageCached(GetAppConfigPath("imagePath") + "background.png");
  if (picture) p.DrawImage(picture, ui::Rect(80, 0, 80 + c.Width(), c.Height()));
}

void CMeterClarivaneInformaticsView::showBusyBox() {
  // The state outlives this view: the box's loop may see the view destroyed.
  const std::shared_ptr<Watch> watch = watch_;
  CUIRenderer* host = host_;
  // An answer is given even without a box, because the watcher waits until it is no longer 0.
  if (watch->stop || !host) {
    watch->answer = ui::IDCANCEL;
    return;
  }
  CloseAlertBox();
  CTxProgressDlg box(GetLocalizedString(kTextMeterBusy), 1, 1, *host);
  // Points at a local object while its loop runs, which lets OnDestroy end the box from inside
  // that loop.
  busyBox_ = &box;
  const int result = box.DoModal();
  busyBox_ = nullptr;
  if (result == ui::IDOK && !watch->stop) host->informaticsRedirect.store(1);
  // Any result but OK becomes IDCANCEL, so the watcher finds a value other than 0.
  watch->answer = result == ui::IDOK ? ui::IDOK : ui::IDCANCEL;
}

ui::LRESULT CMeterClarivaneInformaticsView::WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) {
  switch (message) {
    case kMsgShowMeterBusy: showBusyBox(); return 0;
    // Clicks from the controls are answered as handled and have no further effect here.
    case WM_TX_CLICKED: return 1;
    default: return CScreenView::WindowProc(message, wParam, lParam);
  }
}

// Asks once for each busy spell. After the box, shown stays 1 until a pass finds the meter idle,
// so a cancelled box does not return while the same spell lasts.
int InformaticsWatcherThreadProc(ui::HWND view, std::shared_ptr<CMeterClarivaneInformaticsView::Watch> watch) {
  int shown = 0;
  int progressShown = 0;
  for (;;) {
    // Failing to get the semaphore in time ends the watcher for good; it does not try again.
    if (!hostSemaphore || !hostSemaphore->try_acquire_for(std::chrono::milliseconds(kSemaphoreWaitMs))) return 1;
    // The host is looked up afresh on each pass and read while the semaphore is held, and the
    // pointer is not used after the release.
    CUIRenderer* host = theScreenHost.load();
    if (!host || watch->stop) {
      hostSemaphore->release();
      return 1;
    }
    const bool busy = host->meterBusy.load() == 1;
    bool ask = false;
    if (busy && shown == 0 && host->connectWatch.load() == 1 && progressShown == 0) {
      progressShown = 1;
      ask = true;
    }
    if (!busy) {
      shown = 0;
      progressShown = 0;
    }
    hostSemaphore->release();
    if (ask) {
      // The box runs on the GUI thread, in the view; the semaphore is not
      // held meanwhile, so the host's destruction never waits on the box.
      watch->answer = 0;
      // A failed post means no box will ever answer, so the thread ends instead of waiting.
      if (!ui::PostMessage(view, kMsgShowMeterBusy, 0, 0)) return 1;
      while (watch->answer.load() == 0 && !watch->stop) std::this_thread::sleep_for(std::chrono::milliseconds(20));
      if (watch->stop) return 1;
      if (watch->answer.load() != ui::IDOK) progressShown = 0;
      shown = 1;
    }
    PauseUnlessStopped(watch->stop, kWatchPassMs);
  }
}

CMeterClarivaneInformaticsView* CMeterClarivaneInformaticsModel::CreateView() {
  if (!host) return nullptr;
  return CreateScreenWindow(new CMeterClarivaneInformaticsView(), *host, Place(ScreenPlace::WideForm));
}
