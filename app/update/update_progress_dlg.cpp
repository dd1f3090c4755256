/*
 * Shows a borderless wait box while one worker thread runs either a package download or the
 * handing over of a firmware image. OnInitDialog builds the controls, starts the timer and then
 * the worker, which stores its result, sets workerFinished_ and posts a message to the window. A
 * download ends in workerDone when that message arrives; a firmware transfer goes on after the
 * worker's call, so OnTimer follows the link's record and ends it through endFirmware. Both ends
 * send WM_CLOSE, and OnClose lets the box go only when its conditions show that the step may be
 * left.
 */
#include "app/update/update_progress_dlg.h"

#include <algorithm>
#include <cstring>

#include "app/dialogs/rounded_panel.h"
#include "app/dialogs/wait_box.h"
#include "shell/app_config.h"
#include "shell/app_log.h"
#include "shell/app_paths.h"
#include "app/update/update_component.h"
#include "app/update/update_files.h"
#include "app/update/update_host.h"
#include "controls/tx_library.h"
#include "controls/tx_messages.h"

namespace {

constexpr int kTextCancel = 1042;
constexpr int kTextErrorTitle = 1523;
constexpr int kTextPleaseWait = 1547;
constexpr int kTextSendingFirmware = 1548;
constexpr int kTextUpdateFailed = 1552;
constexpr int kTextFinishing = 1853;

// Posted by the worker when its call has returned.
constexpr ui::UINT kMsgWorkerDone = ui::WM_APP + 0x1040;

}  // namespace

CTxUpdateProgressDlg::CTxUpdateProgressDlg(ui::Window* parent, UpdateFlowHost& host, UpdatesComponent* library,
                                           int startDownload, uint64_t total, int firmwareMode, int* running,
                                           int* cancelled)
    : ui::Dialog(WaitBoxTemplate(), parent),
      host_(host),
      library_(library),
      startDownload_(startDownload),
      total_(total),
      firmwareMode_(firmwareMode),
      running_(running),
      cancelled_(cancelled),
      parent_(parent),
      picturePath_(GetAppConfigPath("imagePath") + "butterfly.png") {}

CTxUpdateProgressDlg::~CTxUpdateProgressDlg() {
  // A download still running when the box goes (the program is quitting)
  // is stopped rather than waited for to its end.
  if (!workerFinished_.load()) std::atomic_ref<int32_t>(cancel_flag_).store(1);
  // The worker uses members of this object, so it must have ended before they are destroyed;
  // destroying a joinable std::thread would also terminate the program. A firmware dispatch does
  // not look at the cancel flag, so the join waits until that call returns.
  if (worker_.joinable()) worker_.join();
}

// The library writes the count through a plain pointer from the worker, hence the atomic read.
// Callers clamp negative values to 0.
int32_t CTxUpdateProgressDlg::receivedNow() const {
  return std::atomic_ref<const int32_t>(received_).load();
}

bool CTxUpdateProgressDlg::OnInitDialog() {
  ui::Dialog::OnInitDialog();
  ui::SetClassLong(GetSafeHwnd(), ui::GCL_STYLE, ui::GetClassLong(GetSafeHwnd(), ui::GCL_STYLE) | ui::CS_DROPSHADOW);
  const ui::Rect window = GetWindowRect();
  MoveWindow(window.left, window.top, 500, 170, true);
  CenterWindow(parent_);
  const ui::Rect client = GetClientRect();
  const int R = client.right;
  const int B = client.bottom;
  // German and French texts get 20 more pixels for the message line, and the bar moves down by the
  // same amount.
  const int a = IsLayoutLanguage("DE_DE") || IsLayoutLanguage("FR_FR") || IsLayoutLanguage("FR_CA") ? 20 : 0;
  const int h = R / 2;
  // For a client area of 500 x 170 the cancel button spans x 185 to 315 from y 110, centred under
  // a bar that runs from 51 to 81 when a is 0.
  const int x1 = static_cast<int>(h - 0.13 * R);
  const int x2 = static_cast<int>(2 * 0.13 * R + x1);
  const int y = static_cast<int>(B - 0.35 * B);

  const bool built = tx::Guarded("Progress control not properly loaded", 2, [&] {
    message_.CreateWnd(GetLocalizedString(kTextPleaseWait), ui::Rect(30, 30, R - 30, a + 50), this, 0, false, 1, 0);
    message_.SetFontColor(16, "Arial", 700, 0x363636, 0xFFFFFF);
    const int top = B / 2 - static_cast<int>(0.2 * B) + a;
    barRect_ = ui::Rect(30, top, R - 30, top + 30);
    bar_.Create(kTxProgressClass, "", ui::WS_CHILD | ui::WS_VISIBLE, barRect_, this, 0);
    cancel_.CreateButtonControl(GetLocalizedString(kTextCancel), ui::Rect(x1, y, x2, y + 30), this, 0, 0, 0);
    cancel_.SetBtnAsGrey(1);
    cancel_.ShowWindow(ui::SW_HIDE);
    // The butterfly only decorates the wait; the box works without it.
    butterflyRect_ = ui::Rect(ui::Point(R + percent_ - 180, B - percent_ / 2 - 80), ui::Size(50, 50));
    if (!CreateFlyingPicture(butterfly_, *this, butterflyRect_, picturePath_, 0xFFFF)) {
      LogMessage("Update progress: the picture \"" + picturePath_ + "\" cannot be loaded", 2);
    }
  });
  if (!built) {
    // Nothing would ever end the box: it closes at once as failed.
    if (running_) *running_ = 0;
    // Posted rather than sent, because the dialog is still being initialised; the close is handled
    // once this method has returned. With *running already 0, OnClose accepts it.
    PostMessage(ui::WM_CLOSE);
    return false;
  }
  SetWindowRgn(ui::Region::FromRoundRect(ui::Rect(0, 0, R, B), 10, 10));

  if (running_) *running_ = 1;
  SetTimer(kUpdateProgressTimerId, kUpdateProgressTimerMs);
  timerRunning_ = true;
  if (firmwareMode_ == 0) {
    // The download: only the library's call runs on the worker.
    cancel_.ShowWindow(ui::SW_SHOW);
    // The handle is read on the GUI thread and copied into the worker, which then needs no call on
    // the window object.
    const ui::HWND self = GetSafeHwnd();
    worker_ = std::thread([this, self] {
      // A missing library gives 0, which workerDone treats as a failed download.
      const int result = library_ ? library_->DownloadSoftwareUpdate(&received_, &cancel_flag_, startDownload_) : 0;
      workerResult_ = result;
      // Set after the result, so code that sees the flag also sees the final result. The message
      // is posted, not sent: a send would wait for the GUI thread, which may itself be waiting in
      // the destructor's join.
      workerFinished_ = true;
      ui::PostMessage(self, kMsgWorkerDone);
    });
  } else if (!startFirmwareSend()) {
    if (running_) *running_ = 0;
    PostMessage(ui::WM_CLOSE);
  }
  return true;
}

// Returns false when there is no image or it is not the verified one; the caller then sets
// *running to 0 and closes the box. The phase flag is set first, so OnClose accepts that close,
// and the host's sending flag is raised only after both checks, so these early returns have
// nothing to undo.
bool CTxUpdateProgressDlg::startFirmwareSend() {
  firmwarePhase_ = true;
  message_.SetText(GetLocalizedString(kTextSendingFirmware));
  message_.Invalidate();
  const std::optional<std::string> image =
      FindUpdateImage(GetSharedDataFilePath(kUpdatePackFolder), sizeof(DeviceObject::firmwarePath));
  if (!image) return false;
  if (!IsVerifiedImage(*image)) {
    LogMessage("The firmware image is not the one the update verified; it is not sent", 2);
    return false;
  }
  // The request is the screen host's record with the firmware asked for;
  // the worker hands it to the meter link, which reads and sends the image.
  request_ = std::make_unique<DeviceObject>();
  CopyDeviceObject(*request_, host_.HostRecord());
  request_->firmwareState = kFirmwareRequested;
  // Clearing the whole field first leaves zeros after a shorter path. The copy has no check of its
  // own, so the path must fit in firmwarePath, whose size was passed to FindUpdateImage.
  std::memset(request_->firmwarePath, 0, sizeof request_->firmwarePath);
  std::memcpy(request_->firmwarePath, image->data(), image->size());
  host_.SetFirmwareSending(true);
  const ui::HWND self = GetSafeHwnd();
  worker_ = std::thread([this, self] {
    host_.DispatchFirmwareRequest(*request_);
    workerResult_ = 1;
    workerFinished_ = true;
    ui::PostMessage(self, kMsgWorkerDone);
  });
  return true;
}

void CTxUpdateProgressDlg::workerDone() {
  if (firmwareMode_ != 0) return;  // the timer follows the meter from here on
  const int result = workerResult_.load();
  const int cancel = std::atomic_ref<int32_t>(cancel_flag_).load();
  if (cancelled_) *cancelled_ = cancel;
  // A result of 1 alone is not enough: with startDownload 0 nothing was fetched, and a cancelled
  // download does not count. In both cases *running stays 1 and only verified_ remains false.
  verified_ = result == 1 && startDownload_ != 0 && cancel == 0;
  if (result == 0 && running_) *running_ = 0;
  SendMessage(ui::WM_CLOSE);
}

// The timer is stopped first so that no further tick can end the step a second time. On success
// *running stays 1; on failure it becomes 0 and firmwareFailed_ makes RunUpdateProgressDialog show
// the alert.
void CTxUpdateProgressDlg::endFirmware(bool ok) {
  KillTimer(kUpdateProgressTimerId);
  timerRunning_ = false;
  host_.SetFirmwareSending(false);
  if (ok) {
    bar_.SetProgress(100);
    host_.SetFirmwareUpdated(true);
    host_.CopyLinkRecordToHost();
  } else {
    firmwareFailed_ = true;
    if (running_) *running_ = 0;
  }
  SendMessage(ui::WM_CLOSE);
}

void CTxUpdateProgressDlg::OnTimer(ui::UINT_PTR id) {
  if (id != kUpdateProgressTimerId) return ui::Dialog::OnTimer(id);
  if (!firmwarePhase_) {
    const uint64_t received = static_cast<uint64_t>(std::max<int32_t>(receivedNow(), 0));
    // Multiplied in 64 bits, since 30,000,000 bytes times 100 no longer fits in 32. With a total
    // of 40,000,000 that gives 75. A total of 0 stays at 0% instead of dividing by zero.
    percent_ = total_ == 0 ? 0 : static_cast<int>(std::min<uint64_t>(received * 100 / total_, 100));
  } else if (workerFinished_.load()) {
    // The request has been handed to the meter link: its record tells the
    // progress and the end.
    const DeviceObject* link = host_.LinkRecord();
    if (!link) return endFirmware(false);
    percent_ = std::clamp(link->LoadFirmwarePercent(), 0, 100);
    const int32_t state = link->LoadFirmwareState();
    // Tested before the failure conditions, so a finished transfer counts as success even if the
    // link's data is no longer valid at this tick.
    if (state == kFirmwareDone) {
      percent_ = 100;
      return endFirmware(true);
    }
    // A failure the meter reported, or the meter gone before the end.
    if (link->LoadFirmwareResult() != 0 || state == kFirmwareFailed || link->LoadDataValid() == 0) {
      LogMessage("The firmware update did not complete", 2);
      return endFirmware(false);
    }
  }
  bar_.SetProgress(percent_);
  moveButterfly();
}

// The picture moves right by one pixel per percent, rises until 70% and then sinks. With a client
// area of 500 x 170 it goes from (320, 90) at 0 to (390, 54) at 70 and (420, 84) at 100.
void CTxUpdateProgressDlg::moveButterfly() {
  const int p = percent_;
  const ui::Rect client = GetClientRect();
  const int left = client.right + p - 180;
  const int top = p < 70 ? client.bottom - p / 2 - 80 : client.bottom + p - 186;
  if (p > 98 && firmwarePhase_) {
    message_.SetText(GetLocalizedString(kTextFinishing));
    message_.Invalidate();
  }
  MoveFlyingPicture(butterfly_, *this, butterflyRect_, left, top);
}

void CTxUpdateProgressDlg::OnClose() {
  // The box cannot be closed in the middle of a download.
  const bool downloadOver = workerFinished_.load() ||
                            (total_ != 0 && static_cast<uint64_t>(std::max<int32_t>(receivedNow(), 0)) >= total_);
  if (firmwarePhase_ || downloadOver || (running_ && *running_ == 0) || (cancelled_ && *cancelled_ != 0)) {
    if (timerRunning_) KillTimer(kUpdateProgressTimerId);
    timerRunning_ = false;
    ui::Dialog::OnClose();
  }
}

ui::LRESULT CTxUpdateProgressDlg::WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) {
  if (message == WM_TX_CLICKED) {
    // The click only raises the flag that the library was given. The box stays open until the
    // download call returns and workerDone closes it.
    std::atomic_ref<int32_t>(cancel_flag_).store(1);
    return 0;
  }
  if (message == kMsgWorkerDone) {
    workerDone();
    return 0;
  }
  return ui::Dialog::WindowProc(message, wParam, lParam);
}

void CTxUpdateProgressDlg::OnPaint(ui::Painter& p) { PaintRoundedPanel(p, GetClientRect().GetSize()); }

int RunUpdateProgressDialog(CTxUpdateProgressDlg& dlg, UpdateFlowHost& host, int* running) {
  dlg.DoModal();
  // Only endFirmware sets this flag, so an image that was missing or refused before sending gives
  // a result of 0 without this alert.
  if (dlg.FirmwareFailed()) host.ShowAlert(kTextErrorTitle, GetLocalizedString(kTextUpdateFailed));
  return running ? *running : 0;
}
