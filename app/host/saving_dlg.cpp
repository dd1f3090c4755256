/*
 * Sends a record's changes to the meter behind a modal wait dialog and tells the caller whether
 * they arrived. SaveRecordToMeter runs the dialog, whose initialization starts a worker thread;
 * the worker dispatches the request, animates the bar while it waits for the host's resultReady
 * flag, stores the outcome and closes the dialog. The worker hands its drawing to the GUI thread,
 * so that thread has to keep serving messages until the worker ends. Afterwards the record is read
 * back and the result of each requested change is checked.
 */
#include "app/host/saving_dlg.h"

#include <algorithm>
#include <chrono>

#include "app/dialogs/alert_box.h"
#include "app/dialogs/rounded_panel.h"
#include "app/dialogs/wait_box.h"
#include "app/dialogs/status_bar_view.h"
#include "app/link/meter_link.h"
#include "shell/app_config.h"
#include "shell/app_log.h"
#include "controls/tx_library.h"
#include "controls/tx_messages.h"

namespace {

constexpr int kTextSaving = 1835;
constexpr int kTextFinishing = 1251;
constexpr int kTextSaveFailed = 1512;
constexpr int kAlertOneButton = 3;

// The status bar states that are put back after the save.
bool IsMeterState(int state) { return state == 1 || state == 3 || state == 4; }

}  // namespace

CSavingDlg::CSavingDlg(CUIRenderer* host, DeviceObject* request) : CSavingDlg(host, request, Options {}) {}

CSavingDlg::CSavingDlg(CUIRenderer* host, DeviceObject* request, Options options)
    : ui::Dialog(WaitBoxTemplate(), host), host_(host), request_(request), options_(std::move(options)) {
  // Unset options get their defaults here, so the rest of the class uses them untested. A negative
  // stepMs becomes 0, which means running without pauses.
  if (!options_.dispatch) options_.dispatch = [](DeviceObject& r) { DispatchMeterRequest(r); };
  if (options_.picturePath.empty()) options_.picturePath = GetAppConfigPath("imagePath") + "butterfly.png";
  if (options_.timeoutMs <= 0) options_.timeoutMs = kSavingTimeoutMs;
  if (options_.stepMs < 0) options_.stepMs = 0;
}

CSavingDlg::~CSavingDlg() {
  // A plain join could hang: the GUI thread would wait for the worker while the worker waits for
  // the GUI thread to run its call.
  if (worker_.joinable()) {
    // The worker may still be handing its last call to the GUI thread.
    ui::WaitServingMessages([this] {
      worker_.join();
      return true;
    });
  }
}

bool CSavingDlg::OnInitDialog() {
  ui::Dialog::OnInitDialog();
  // Kept so that the worker can ask whether the window still exists before drawing.
  hwnd_ = GetSafeHwnd();
  ui::SetClassLong(hwnd_, ui::GCL_STYLE, ui::GetClassLong(hwnd_, ui::GCL_STYLE) | ui::CS_DROPSHADOW);
  const ui::Rect window = GetWindowRect();
  // The size is set before centering and before the client area is read, since both depend on it.
  MoveWindow(window.left, window.top, 500, 170, true);
  CenterWindow();
  client_ = GetClientRect();
  // In a client area 170 high, y is 85 - 17 = 68: the bar takes 68 to 98 and the caption the 20
  // pixels above it.
  const int y = static_cast<int>(client_.bottom / 2.0 - client_.bottom * 0.1);
  barRect_ = ui::Rect(client_.left + 30, y, client_.right - 30, y + 30);

  tx::Guarded("Saving dialog controls not properly created", 2, [&] {
    bar_.Create(kTxProgressClass, "", ui::WS_CHILD | ui::WS_VISIBLE, barRect_, this, 0);
    caption_.CreateWnd(GetLocalizedString(kTextSaving), ui::Rect(30, y - 20, client_.right - 30, y), this, 0, false, 0,
                       0);
    caption_.SetFontColor(16, "Arial", 700, ui::RGB(54, 54, 54), ui::RGB(255, 255, 255));
    // The picture only decorates the wait: without it the save runs the same.
    const int p = progress_.load();
    // The same formula as in movePicture below 70, so the first move continues from where the
    // picture was placed.
    pictureRect_ = ui::Rect(ui::Point(p + client_.right - 180, client_.bottom - p / 2 - 80), ui::Size(50, 50));
    pictureLoaded_ = CreateFlyingPicture(picture_, *this, pictureRect_, options_.picturePath, kSavingPictureId);
    if (!pictureLoaded_) {
      LogMessage("Saving dialog: the picture \"" + options_.picturePath + "\" cannot be loaded", 2);
    }
  });
  SetWindowRgn(ui::Region::FromRoundRect(ui::Rect(0, 0, client_.right, client_.bottom), 15, 15));
  // Started last, because the worker reads hwnd_, client_ and pictureRect_ without a lock; they
  // have to be final by now.
  worker_ = std::thread([this] { SaveToMeterThreadProc(); });
  return true;
}

void CSavingDlg::OnOK() {
  // Until the worker allows it, the user cannot end the wait with a key or button; OnCancel keeps
  // the same rule.
  if (closeAllowed_.load()) ui::Dialog::OnOK();
}

void CSavingDlg::OnCancel() {
  if (closeAllowed_.load()) ui::Dialog::OnCancel();
}

void CSavingDlg::OnClose() { ui::Dialog::OnClose(); }

ui::LRESULT CSavingDlg::WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) {
  return ui::Dialog::WindowProc(message, wParam, lParam);
}

void CSavingDlg::OnPaint(ui::Painter& p) { PaintRoundedPanel(p, GetClientRect().GetSize()); }

void CSavingDlg::sleepStep() {
  if (options_.stepMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(options_.stepMs));
}

// Worker side: the bar is drawn on the GUI thread.
void CSavingDlg::setProgress(int value, bool reset) {
  ui::InvokeSync([&] {
    // The window or the bar may be missing by the time the GUI thread gets here; the step is then
    // skipped.
    if (!ui::IsWindow(hwnd_) || !bar_.GetSafeHwnd()) return;
    if (reset) bar_.ResetProgress(1);
    bar_.SetProgress(value);
  });
}

// Worker side: the picture climbs while the bar fills to 70, then drops.
void CSavingDlg::movePicture() {
  // Measured from the bottom edge, the top is at -80 for 0, -114 for 68, -84 for 72 and -56 for
  // 100, while the left edge moves one pixel right per point.
  const int p = progress_.load();
  const int left = p + client_.right - 180;
  const int top = p >= 70 ? p + client_.bottom - 156 : client_.bottom - p / 2 - 80;
  ui::InvokeSync([&] {
    if (ui::IsWindow(hwnd_)) MoveFlyingPicture(picture_, *this, pictureRect_, left, top);
  });
  sleepStep();
}

int CSavingDlg::SaveToMeterThreadProc() {
  closeAllowed_.store(0);
  HostViewServices* services = host_ ? host_->viewServices() : nullptr;
  if (statusBarFlag_) {
    ui::InvokeSync([&] {
      if (CStatusBarView* bar = services ? services->GetStatusBarView() : nullptr) {
        // Remembered before ShowSaving replaces it, so that the meter's state can be put back
        // after the save.
        statusState_ = bar->state();
        bar->ShowSaving();
      }
    });
  }
  // Must come before the dispatch: an answer left from an earlier request would otherwise end the
  // wait at once.
  if (host_) host_->resultReady.store(0);
  if (saveFlag_ && request_) options_.dispatch(*request_);
  // From here on only poll rounds that began after the hand-over count.
  if (host_) host_->BeginMeterRequest();

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(options_.timeoutMs);
  // Holds whenever the loop ends through its own condition, including when it is never entered
  // because there is no host.
  Outcome outcome = Outcome::MeterGone;
  while (host_ && host_->meterPresent.load() == 1 && statusBarFlag_) {
    // The bar advances by 4 and starts over instead of reaching 100: 96 is followed by 0 with a
    // reset. It shows activity, not real progress.
    int p = progress_.load() + 4;
    bool reset = false;
    if (p >= 100) {
      p = 0;
      reset = true;
    }
    progress_.store(p);
    setProgress(p, reset);
    sleepStep();
    movePicture();
    // A result does not count while firmware is being sent; the wait then goes on, up to the
    // deadline.
    if (host_->resultReady.load() == 1 && host_->firmwareSending.load() == 0) {
      // A detach wakes the GUI with a result too: the meter must still be there.
      outcome = host_->meterPresent.load() == 1 ? Outcome::Answered : Outcome::MeterGone;
      break;
    }
    // Tested after the result, so an answer found in the last round still wins over the timeout.
    if (std::chrono::steady_clock::now() >= deadline) {
      outcome = Outcome::TimedOut;
      break;
    }
    sleepStep();
  }
  outcome_.store(outcome);

  if (outcome == Outcome::Answered) {
    finish();
  } else {
    LogMessage(outcome == Outcome::TimedOut ? "Saving to the meter: no answer in time"
                                            : "Saving to the meter: the meter is gone",
               2);
    // A meter still attached keeps its state in the bar.
    if (outcome == Outcome::TimedOut && statusBarFlag_ && IsMeterState(statusState_)) {
      ui::InvokeSync([&] {
        CStatusBarView* bar = services ? services->GetStatusBarView() : nullptr;
        if (!bar) return;
        if (statusState_ == 1) bar->ShowMeterConnected();
        if (statusState_ == 3) bar->ShowSyncProblem();
        if (statusState_ == 4) bar->ShowUpdateAvailable();
      });
    }
  }
  // Has to precede the close message, because OnOK and OnCancel do nothing while this is 0.
  closeAllowed_.store(1);
  ui::SendMessage(hwnd_, ui::WM_CLOSE);
  return 1;
}

// Worker side: the bar fills, the final text shows, the status bar says
// saved and then goes back to the meter's state.
void CSavingDlg::finish() {
  // Runs only after an answer, so host_ is not null here. Starting from 40, sixteen steps lead
  // through 44 to 104, which ends the loop. A meter that leaves cuts the filling short, but the
  // outcome stays Answered.
  while (progress_.load() <= 100 && host_->meterPresent.load() == 1) {
    const int p = progress_.load() + 4;
    progress_.store(p);
    setProgress(p, false);
    sleepStep();
    movePicture();
  }
  HostViewServices* services = host_->viewServices();
  ui::InvokeSync([&] {
    if (CStatusBarView* bar = services ? services->GetStatusBarView() : nullptr) {
      bar->ShowSavingComplete();
      bar->Invalidate();
    }
    if (!ui::IsWindow(hwnd_)) return;
    if (caption_.GetSafeHwnd()) {
      caption_.SetText(GetLocalizedString(kTextFinishing));
      caption_.Invalidate();
      // The dialog's area under the caption is repainted too, not just the caption itself.
      const ui::Rect area = caption_.GetRectInParent();
      InvalidateRect(&area);
    }
  });
  // Leaves the final text up for four steps; a stepMs of 50 gives 200 ms.
  std::this_thread::sleep_for(std::chrono::milliseconds(options_.stepMs > 0 ? 4 * options_.stepMs : 0));
  // For any other earlier state the bar is left showing that saving is complete.
  if (IsMeterState(statusState_)) {
    ui::InvokeSync([&] {
      CStatusBarView* bar = services ? services->GetStatusBarView() : nullptr;
      if (!bar) return;
      if (statusState_ == 1) bar->ShowMeterConnected();
      if (statusState_ == 3) bar->ShowSyncProblem();
      if (statusState_ == 4) bar->ShowUpdateAvailable();
    });
  }
}

int SaveRecordToMeter(DeviceObject* record, CUIRenderer* host) {
  return SaveRecordToMeter(record, host, CSavingDlg::Options {});
}

int SaveRecordToMeter(DeviceObject* record, CUIRenderer* host, const CSavingDlg::Options& options) {
  if (!host) host = theScreenHost.load();
  if (!host) return 0;
  if (!record) record = &host->meterData;
  // Taken before the save, because reading the record back below overwrites host->meterData, which
  // may be this very record. The clamp keeps the loop over changeResults within kMaxChangeCodes.
  const int count = std::clamp(record->changeCount, 0, kMaxChangeCodes);
  CSavingDlg::Outcome outcome = CSavingDlg::Outcome::Pending;
  {
    // The inner scope destroys the dialog, and thereby waits for the worker to end, before the
    // record is read back.
    CSavingDlg dlg(host, record, options);
    dlg.DoModal();
    outcome = dlg.outcome();
  }
  // The record as the meter link holds it now (the request and its results).
  if (HostViewServices* services = host->viewServices())
    services->ReadMeterData(1);
  else
    CopyOutDeviceObject(&host->meterData);
  bool failed = false;
  // Results are taken from the host's record even when the caller passed one of its own, since
  // that is where the read-back lands. A single -1 fails the whole save.
  for (int i = 0; i < count; ++i)
    if (host->meterData.changeResults[i] == -1) failed = true;
  // Without an answer the results prove nothing, even if none is -1. A request with no changes has
  // nothing to lose and still returns 1.
  if (outcome != CSavingDlg::Outcome::Answered && count > 0) {
    // The meter left during the save or never answered: nothing says the
    // changes arrived.
    LogMessage(outcome == CSavingDlg::Outcome::TimedOut ? "Save to meter failed: no answer"
                                                         : "Save to meter failed: no meter",
               2);
    failed = true;
  }
  if (!failed) return 1;
  const bool offset = IsLayoutLanguage("DE_DE") || IsLayoutLanguage("FR_CA") || IsLayoutLanguage("FR_FR") ||
                      IsLayoutLanguage("IT_IT");
  CTxAlertBox box(GetLocalizedString(kTextSaving), GetLocalizedString(kTextSaveFailed), kAlertOneButton, host,
                  offset ? 10 : 0, offset ? 1 : 0);
  box.DoModal();
  // Reached once the user has closed the box; the other way to get 0, having no host, shows no
  // message.
  return 0;
}
