#pragma once
// CSavingDlg: the modal dialog shown while edited meter settings are written
// to the meter. Its worker thread hands the request to the meter link, then
// animates a progress bar and a small butterfly until the link reports the
// result (the host's `resultReady`), shows the final text and closes the
// dialog. The user cannot close it (Enter and Esc do nothing while the
// worker runs).
//
// The worker ends the dialog in one of three ways (outcome()):
//   - Answered: the meter link answered the request;
//   - MeterGone: the meter left during the save (`meterPresent` dropped);
//   - TimedOut: no answer within the time-out (kSavingTimeoutMs unless
//     the options give another).
// It works without its picture (the load failure is logged).
//
// Threads: the worker never touches a window itself; the bar, the picture,
// the caption, the status bar and the final WM_CLOSE go through
// ui::InvokeSync / PostMessage to the GUI thread.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "app/host/ui_renderer.h"
#include "controls/tx_progress.h"
#include "controls/tx_static.h"
#include "platform/ui/ui.h"

// How long the dialog waits for the meter's answer. A full settings write
// with a re-read after a failure takes well under this.
inline constexpr int kSavingTimeoutMs = 60000;
inline constexpr ui::UINT kSavingPictureId = 0xFFFF;

class CSavingDlg : public ui::Dialog {
 public:
  enum class Outcome { Pending, Answered, MeterGone, TimedOut };

  struct Options {
    // Hands the request to the meter link (DispatchMeterRequest by default).
    std::function<void(DeviceObject&)> dispatch;
    int timeoutMs = kSavingTimeoutMs;
    // The picture; empty: the image folder's "butterfly.png".
    std::string picturePath;
    // Pause of one animation step (50 ms); tests shorten it.
    int stepMs = 50;
  };

  CSavingDlg(CUIRenderer* host, DeviceObject* request);
  CSavingDlg(CUIRenderer* host, DeviceObject* request, Options options);
  ~CSavingDlg() override;

  Outcome outcome() const { return outcome_.load(); }
  int Progress() const { return progress_.load(); }
  bool PictureLoaded() const { return pictureLoaded_; }
  CTxProgressCtrl& Bar() { return bar_; }
  CTxStaticWnd& Caption() { return caption_; }
  CTxPictureControl& Picture() { return picture_; }

  // The worker's body (public for the thread); returns 1.
  int SaveToMeterThreadProc();

  ui::LRESULT WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) override;

 protected:
  bool OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  void OnClose() override;
  void OnPaint(ui::Painter& p) override;
  bool OnEraseBkgnd(ui::Painter&) override { return true; }

 private:
  void setProgress(int value, bool reset);
  void movePicture();
  void sleepStep();
  void finish();

  CUIRenderer* host_;
  DeviceObject* request_;
  Options options_;
  int saveFlag_ = 1;
  int statusBarFlag_ = 1;
  std::atomic<int> closeAllowed_ {0};
  int statusState_ = 0;
  CTxProgressCtrl bar_;
  CTxStaticWnd caption_;
  CTxPictureControl picture_;
  std::atomic<int> progress_ {0};
  ui::Rect barRect_;
  ui::Rect pictureRect_;
  ui::Rect client_;
  bool pictureLoaded_ = false;
  std::atomic<Outcome> outcome_ {Outcome::Pending};
  std::thread worker_;
  ui::HWND hwnd_ {};
};

// SaveRecordToMeter with the saving dialog's options (tests).
int SaveRecordToMeter(DeviceObject* record, CUIRenderer* host, const CSavingDlg::Options& options);
