/*
 * Shows a progress box with a moving bar and butterfly while a meter is read or data is saved. The
 * bar measures no real work: a timer adds 4 to percent_ at each tick, and the same number places
 * the butterfly. Mode 0 runs through once and closes; in other modes the bar starts again until
 * the host's flags say that the wait is over. OnTimer polls those flags, and the timer starts only
 * after the controls are built.
 */
#include "app/dialogs/progress_dlg.h"

#include <cmath>

#include "app/dialogs/rounded_panel.h"
#include "app/dialogs/wait_box.h"
#include "shell/app_config.h"
#include "shell/app_log.h"
#include "controls/tx_library.h"
#include "controls/tx_messages.h"

namespace {

constexpr int kTextCancel = 1042;
constexpr int kTextSaving = 1835;
constexpr int kTextFinishing = 1251;

}  // namespace

// The flags are read at each timer tick, so they must live as long as the timer runs.
CTxProgressDlg::CTxProgressDlg(std::string text, int mode, int reserved, const HostMeterFlags& flags)
    : ui::Dialog(WaitBoxTemplate(), nullptr),
      flags_(flags),
      text_(std::move(text)),
      picturePath_(GetAppConfigPath("imagePath") + "butterfly.png"),
      mode_(mode),
      reserved_(reserved) {}

bool CTxProgressDlg::OnInitDialog() {
  ui::Dialog::OnInitDialog();
  ui::SetClassLong(GetSafeHwnd(), ui::GCL_STYLE, ui::GetClassLong(GetSafeHwnd(), ui::GCL_STYLE) | ui::CS_DROPSHADOW);
  LogMessage("Meter connecting operation started", 2);
  // French and German get 20 more pixels for the message, and what lies below moves down by as
  // much. The value is kept because moveButterfly needs the same shift.
  const int a = languagePixels_ =
      IsLayoutLanguage("FR_FR") || IsLayoutLanguage("FR_CA") || IsLayoutLanguage("DE_DE") ? 20 : 0;

  const ui::Rect window = GetWindowRect();
  MoveWindow(window.left, window.top, 500, 170, true);
  CenterWindow();
  const ui::Rect client = GetClientRect();
  const int R = client.right;
  const int B = client.bottom;

  const bool built = tx::Guarded("Progress control not properly loaded", 2, [&] {
    // Mode 0 shows the saving text and ignores the text given to the constructor.
    message_.CreateWnd(mode_ ? text_ : GetLocalizedString(kTextSaving) + "...", ui::Rect(30, 30, R - 40, a + 50), this,
                       0, false, 1, 0);
    message_.SetFontColor(18, "Arial", 700, 0x363636, 0xFFFFFF);

    // This is 0.3 of the height plus the language shift: a client height of 200 gives 100 - 40 =
    // 60.
    const int top = static_cast<int>(B / 2.0 - 0.2 * B + a);
    barRect_ = ui::Rect(30, top, R - 30, top + 30);
    bar_.Create(kTxProgressClass, "", ui::WS_CHILD | ui::WS_VISIBLE, barRect_, this, 0);

    // Centres a button 0.26 of the width wide: for R = 500, x1 is 250 - 65 = 185 and x2 is 130 +
    // 185 = 315.
    const int h = R / 2;
    const int x1 = static_cast<int>(h - 0.13 * R);
    const int x2 = static_cast<int>(2 * 0.13 * R + x1);
    const int y = static_cast<int>(a + B - 0.35 * B);
    cancel_.CreateButtonControl(GetLocalizedString(kTextCancel), ui::Rect(x1, y, x2, y + 30), this, 0, 0, 0);
    cancel_.SetBtnAsGrey(1);

    // The butterfly only decorates the wait: without its picture the dialog
    // still runs its timer, so that it closes as it should.
    butterflyRect_ = ui::Rect(ui::Point(R + percent_ - 180, B - percent_ / 2 + a - 80), ui::Size(50, 50));
    if (!CreateFlyingPicture(butterfly_, *this, butterflyRect_, picturePath_, 0xFFFF)) {
      LogMessage("Progress dialog: the picture \"" + picturePath_ + "\" cannot be loaded", 2);
    }
  });
  if (!built) return false;

  SetWindowRgn(ui::Region::FromRoundRect(ui::Rect(0, 0, R, B), 15, 15));
  SetTimer(kProgressTimerId, 200);
  if (ui::Window* main = ui::GetMainWindow()) main->ShowWindow(ui::SW_RESTORE);
  return true;
}

void CTxProgressDlg::OnTimer(ui::UINT_PTR id) {
  // Checked for a tick of any timer and in every mode: a result is ready and the meter is gone.
  if (flags_.resultReady.load() == 1 && flags_.meterPresent.load() == 0) SendMessage(ui::WM_CLOSE);
  if (id == kProgressTimerId) {
    bar_.SetProgress(percent_);
    // In the waiting modes a present meter with no more data awaited ends the box.
    if (mode_ != 0 && flags_.meterPresent.load() == 1 && flags_.awaitingMeterData.load() == 0)
      SendMessage(ui::WM_CLOSE);
    // Counted from 0 in steps of 4, the 27th tick is the first to find more than 100 (104), about
    // 5.4 seconds after the start at 200 ms a tick.
    if (percent_ > 100) {
      if (mode_ != 0) {
        percent_ = 0;
        bar_.ResetProgress(1);
      } else {
        SendMessage(ui::WM_CLOSE);
      }
    }
    percent_ += 4;
    moveButterfly();
  }
  ui::Dialog::OnTimer(id);
}

void CTxProgressDlg::moveButterfly() {
  const int p = percent_;
  const ui::Rect client = GetClientRect();
  const int a = languagePixels_;
  const int left = client.right + p - 180;
  // The butterfly climbs half a pixel per percent up to 70, then sinks a full one. The two parts
  // meet: 68 gives -34 - 80 = -114 and 72 gives 72 - 186 = -114, both from the bottom edge.
  const int top = p < 70 ? client.bottom - p / 2 + a - 80 : client.bottom + p + a - 186;
  // In steps of 4 this is first true at 100, shortly before mode 0 closes.
  if (p >= 99 && mode_ == 0) {
    message_.SetText(GetLocalizedString(kTextFinishing));
    message_.Invalidate();
  }
  MoveFlyingPicture(butterfly_, *this, butterflyRect_, left, top);
}

void CTxProgressDlg::OnClose() {
  LogMessage("Meter connecting operation finished", 2);
  // A closed box reads the host's flags no more: whoever closed it may be
  // about to tear the host down before the box's loop is left.
  KillTimer(kProgressTimerId);
  ui::Dialog::OnClose();
}

ui::LRESULT CTxProgressDlg::WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) {
  // The id is not looked at, since Cancel is the only button the dialog creates.
  if (message == WM_TX_CLICKED) {
    EndDialog(ui::IDOK);
    return 1;
  }
  return ui::Dialog::WindowProc(message, wParam, lParam);
}

void CTxProgressDlg::OnPaint(ui::Painter& p) {
  PaintRoundedPanel(p, GetClientRect().GetSize());
  // A light frame round the bar.
  const int x = barRect_.left + 2, y = barRect_.top + 2;
  const int w = barRect_.Width() - 4, h = barRect_.Height() - 4;
  if (w <= 0 || h <= 0) return;
  cairo_surface_t* surface = ui::CreateCairoSurface(p);
  cairo_t* cr = cairo_create(surface);
  RoundedBoxPath(cr, x, y, x + w, y + h);
  cairo_set_line_width(cr, 2);
  cairo_set_source_rgb(cr, 0.9, 0.9, 0.9);
  cairo_stroke(cr);
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
}
