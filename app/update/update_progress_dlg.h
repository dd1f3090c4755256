#pragma once
// CTxUpdateProgressDlg: the box that shows the two long steps of an update:
// the download of the software package through the update library, and
// the sending of the package's firmware image to the meter. It looks like
// the progress dialog (a borderless white rounded box of 500 x 170 pixels,
// a message line, a progress bar, the flying butterfly and a grey cancel
// button shown only during a download).
//
// The step runs on a worker thread that makes only the library's or the
// meter link's call; everything on the window happens on the GUI thread: a
// 50 ms timer turns the bytes received or the link record's firmware
// progress into the bar and ends the box when the step ends. The caller
// learns the outcome through two ints:
//   *running    1 while the step runs; 0 when it failed (no image, an image
//               that is not the one the update verified, the meter reported
//               a failure or went away, the download failed)
//   *cancelled  the cancel flag after a download
// A firmware failure shows the alert 1523/1552 once the box is closed
// (RunUpdateProgressDialog).

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "shell/device_object.h"
#include "controls/tx_gradient_button.h"
#include "controls/tx_progress.h"
#include "controls/tx_static.h"
#include "platform/ui/ui.h"

class UpdateFlowHost;
class UpdatesComponent;

inline constexpr ui::UINT_PTR kUpdateProgressTimerId = 2001;
inline constexpr ui::UINT kUpdateProgressTimerMs = 50;

class CTxUpdateProgressDlg : public ui::Dialog {
 public:
  // Download mode (firmwareMode 0): the library downloads the package of
  // total bytes (startDownload 0: nothing is downloaded and the step counts
  // as done, but nothing is verified). Firmware mode: the one ".bin" image of
  // the unpacked package goes to the meter when it matches the digest
  // recorded when the package was verified (RecordVerifiedImage); library, startDownload and
  // total are not used.
  CTxUpdateProgressDlg(ui::Window* parent, UpdateFlowHost& host, UpdatesComponent* library, int startDownload,
                       uint64_t total, int firmwareMode, int* running, int* cancelled);
  ~CTxUpdateProgressDlg() override;

  // A download that the library received, verified and unpacked in this run.
  bool DownloadVerified() const { return verified_; }
  // The firmware step failed after it was handed to the meter link.
  bool FirmwareFailed() const { return firmwareFailed_; }
  int Percent() const { return percent_; }
  bool FirmwarePhase() const { return firmwarePhase_; }
  // The worker's call has returned.
  bool WorkerFinished() const { return workerFinished_.load(); }
  CTxStaticWnd& Message() { return message_; }
  CTxProgressCtrl& Bar() { return bar_; }
  CTxGradiantButton& CancelButton() { return cancel_; }
  CTxPictureControl& Butterfly() { return butterfly_; }

  ui::LRESULT WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) override;

 protected:
  bool OnInitDialog() override;
  void OnTimer(ui::UINT_PTR id) override;
  void OnClose() override;
  void OnPaint(ui::Painter& p) override;
  bool OnEraseBkgnd(ui::Painter&) override { return true; }

 private:
  bool startFirmwareSend();
  void workerDone();
  void endFirmware(bool ok);
  void moveButterfly();
  int32_t receivedNow() const;

  UpdateFlowHost& host_;
  UpdatesComponent* library_;
  int startDownload_;
  uint64_t total_;
  int firmwareMode_;
  int* running_;
  int* cancelled_;
  ui::Window* parent_;

  CTxProgressCtrl bar_;
  CTxGradiantButton cancel_;
  CTxPictureControl butterfly_;
  CTxStaticWnd message_;
  std::string picturePath_;
  ui::Rect butterflyRect_;
  ui::Rect barRect_;
  int percent_ = 0;
  bool firmwarePhase_ = false;
  bool verified_ = false;
  bool firmwareFailed_ = false;
  bool timerRunning_ = false;

  // Shared with the worker and the library.
  alignas(4) int32_t received_ = 0;
  alignas(4) int32_t cancel_flag_ = 0;
  std::unique_ptr<DeviceObject> request_;
  std::atomic<int> workerResult_ {0};
  std::atomic<bool> workerFinished_ {false};
  std::thread worker_;
};

// Runs the box modally and then, after a firmware failure, the alert
// 1523/1552 (owned by the main window). Returns *running as the box left it.
int RunUpdateProgressDialog(CTxUpdateProgressDlg& dlg, UpdateFlowHost& host, int* running);
