#pragma once
// CTxProgressDlg: the busy box shown while the program waits for a meter. A
// borderless white rounded dialog of 500 x 170 pixels with a bold message, a
// progress bar that grows by 4 % every 200 ms, a small butterfly flying above
// it and a grey cancel button. It watches the screen host's meter flags and
// closes itself when the meter question is settled:
//   - at any timer tick: a result is ready and no meter is present;
//   - mode 0: when the bar has made one pass (the message turns to text 1251
//     as it completes);
//   - other modes: when a meter is present and no longer awaited; the bar
//     starts again after each pass.
// DoModal gives IDCANCEL when it closed itself and IDOK when the user pressed
// its button. Windows live on the GUI thread: a worker runs it through
// ui::InvokeSync. Without its butterfly picture it works the same (logged).

#include <atomic>
#include <string>

#include "controls/tx_gradient_button.h"
#include "controls/tx_progress.h"
#include "controls/tx_static.h"
#include "platform/ui/ui.h"

// The screen host's copy of the meter link's flags, written by the
// device-poll thread every 100 ms.
struct HostMeterFlags {
  std::atomic<int> meterPresent {0};
  std::atomic<int> resultReady {0};
  std::atomic<int> awaitingMeterData {0};
};

inline constexpr ui::UINT_PTR kProgressTimerId = 1999;

class CTxProgressDlg : public ui::Dialog {
 public:
  // text: the message in the repeating modes (mode 0 shows text 1835 and
  // "..."); reserved has no effect.
  CTxProgressDlg(std::string text, int mode, int reserved, const HostMeterFlags& flags);

  int Percent() const { return percent_; }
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
  void moveButterfly();

  const HostMeterFlags& flags_;
  CTxProgressCtrl bar_;
  CTxGradiantButton cancel_;
  CTxPictureControl butterfly_;
  CTxStaticWnd message_;
  std::string text_;
  std::string picturePath_;
  int mode_;
  int languagePixels_ = 0;
  ui::Rect butterflyRect_;
  ui::Rect barRect_;
  int percent_ = 0;
  int reserved_;
};
