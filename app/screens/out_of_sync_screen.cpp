/*
 * Shows the meter's clock beside the computer's and, on a button press, writes the computer's time
 * to the meter and moves to the next screen. OnCreate builds from top to bottom and takes each
 * place from LayoutRect, whose running y_ makes the order title, subtitle, form binding. The form
 * is a child panel that stays hidden until its labels and button exist. A click is posted back to
 * the view, and SetClockAndMoveOn then writes the clock, updates the status bar and changes the
 * screen, after which the view must not be used.
 */
#include "app/screens/out_of_sync_screen.h"

#include <ctime>
#include <stdexcept>

#include "app/dialogs/status_bar_view.h"
#include "app/host/navigation.h"
#include "app/host/ui_renderer.h"
#include "app/screens/meter_clock.h"
#include "app/screens/support_block.h"
#include "shell/app_config.h"
#include "shell/app_log.h"
#include "controls/tx_container.h"
#include "controls/tx_messages.h"

namespace {

constexpr int kTextTitle = 1353;
constexpr int kTextSubtitle = 1304;
constexpr int kTextFormHeading = 2013;
constexpr int kTextFormText = 2014;
constexpr int kTextMeter = 1170;
constexpr int kTextComputer = 2023;
constexpr int kTextSetClock = 2003;
constexpr ui::UINT kHeadingId = 10003;
constexpr ui::UINT kTextId = 10004;
constexpr ui::COLORREF kGreen = ui::RGB(120, 174, 5);
constexpr ui::COLORREF kBody = ui::RGB(54, 54, 54);
// The rectangles placed on the form in OnCreate reach 440 across and 240 down, so they depend on
// this fixed size.
constexpr int kFormWidth = 454;
constexpr int kFormHeight = 243;
// Posted to itself by the button, so that the click has returned before the
// screen change destroys the view and its form.
constexpr ui::UINT kMsgSetClock = ui::WM_APP + 0x153;

int Trunc(double v) { return static_cast<int>(v); }

bool WideTitleLanguage() { return AnyLayoutLanguage({"FR_FR", "FR_CA", "NL_NL", "IT_IT", "ES_ES", "ES_US"}); }

// Points to a pixel height as the font mapping asks (96 pixels an inch).
int PointsToHeight(int points) { return -ui::MulDiv(points, 96, 72); }

// Throws when the control cannot be created, so that one catch in OnCreate ends the build at the
// first failed label.
void Label(CTxStatic& label, const std::string& text, const ui::Rect& r, ui::Window* parent, ui::UINT id, int height,
           int weight, ui::COLORREF colour) {
  if (!label.CreateStaticControl(text, r, parent, id, 0, 0, 0)) throw std::runtime_error("label");
  label.SetFontColor(height, "Arial", colour, weight, false, 0, 0);
}

}  // namespace

CMeterOutOfSyncView::CMeterOutOfSyncView() = default;
CMeterOutOfSyncView::~CMeterOutOfSyncView() = default;

// Call it with 0, 1 and 2 in that order. With a client of 1010 by 610 and no special language, x0
// is 46 and top 36: the title spans 36 to 76 and leaves y_ at 61, the subtitle spans 74 to 134 and
// leaves y_ at 109, and the form starts at 149.
ui::Rect CMeterOutOfSyncView::LayoutRect(int kind) {
  const ui::Rect c = GetClientRect();
  const int w = c.Width();
  const int h = c.Height();
  const int x0 = Trunc(w * 0.05) - 4;
  const int top = Trunc(h * 0.06);
  switch (kind) {
    case 0: {
      const bool german = IsLayoutLanguage("DE_DE");
      const bool wide = WideTitleLanguage();
      const int a = german ? 40 : wide ? 27 : 0;
      const int cExtra = german || wide ? 6 : 0;
      // Set from top and not added to, so a call for the title starts the layout afresh; a
      // repeated call for the subtitle would move the form 48 pixels down.
      y_ = top + a + cExtra + 25;
      return ui::Rect(x0, top, w, top + 40 + a);
    }
    case 1: {
      const ui::Rect r(x0, y_ + 13, w, y_ + 73);
      y_ += 48;
      return r;
    }
    default: {
      const int formTop = y_ + (IsLayoutLanguage("FR_FR") || IsLayoutLanguage("FR_CA") ? 59 : 40);
      return ui::Rect(x0, formTop, x0 + kFormWidth, formTop + kFormHeight);
    }
  }
}

// Only a failure of the base class stops the window. A later failure is logged and the view opens
// with the parts made so far.
int CMeterOutOfSyncView::OnCreate(const ui::CREATESTRUCT& cs) {
  if (CScreenView::OnCreate(cs) == -1) return -1;
  auto* host = dynamic_cast<CUIRenderer*>(GetParent());
  try {
    if (!CreateSupportBlock(support_, *this, ui::Rect(21, cs.cy - 139, 521, cs.cy - 20)))
      throw std::runtime_error("support block");
    Label(title_, GetLocalizedString(kTextTitle), LayoutRect(0), this, 0, 34, 400, kGreen);
    Label(subtitle_, GetLocalizedString(kTextSubtitle), LayoutRect(1), this, 0, 20, 700, kBody);

    const ui::Rect formRect = LayoutRect(2);
    form_ = new CTxGuidedDlg(101, this, tx::PanelTemplate(formRect));
    {
      ui::DialogTemplate t = form_->GetTemplate();
      t.style &= ~ui::WS_VISIBLE;  // shown once it is complete
      form_->SetTemplate(t);
    }
    form_->CreateContainer(*this);
    // Deleting the form and clearing the pointer makes form() return null instead of an object
    // without a window.
    if (!form_->GetSafeHwnd()) {
      delete form_;
      form_ = nullptr;
      throw std::runtime_error("form");
    }
    form_->MoveWindow(formRect, false);
    Label(formHeading_, GetLocalizedString(kTextFormHeading), ui::Rect(14, 12, 440, 36), form_, kHeadingId,
          PointsToHeight(16), 700, kBody);
    Label(formText_, GetLocalizedString(kTextFormText), ui::Rect(14, 38, 440, 116), form_, kTextId,
          PointsToHeight(12), 400, kBody);

    const std::string computerLabel = GetLocalizedString(kTextComputer);
    // Right edge of the label column, chosen by the byte length of the computer label; the clock
    // values start 10 pixels after it, at 130 or 160.
    const int l = computerLabel.size() < 11 ? 120 : 150;
    const int64_t now = std::time(nullptr);
    int64_t meterTime = now;
    std::string meterText;
    if (host && MeterClockToTime(host->meterData, meterTime))
      meterText = FormatClockWithDate(host->meterData, meterTime);
    else
      meterText = GetLocalizedString(kTextClockNotSet);
    const std::string pcText = host ? FormatClockWithDate(host->meterData, now) : "";
    // These four labels share their id with the form text, so an id does not tell them apart; the
    // accessors go by index, 1 for the meter and 3 for the computer.
    Label(clockTexts_[0], GetLocalizedString(kTextMeter), ui::Rect(14, 116, l, 136), form_, kTextId,
          PointsToHeight(12), 400, kBody);
    Label(clockTexts_[1], meterText, ui::Rect(l + 10, 116, 440, 156), form_, kTextId, PointsToHeight(12), 700,
          kBody);
    Label(clockTexts_[2], computerLabel, ui::Rect(14, 159, l, 199), form_, kTextId, PointsToHeight(12), 400, kBody);
    Label(clockTexts_[3], pcText, ui::Rect(l + 10, 159, 440, 199), form_, kTextId, PointsToHeight(12), 700, kBody);

    if (!button_.CreateButtonControl(GetLocalizedString(kTextSetClock), ui::Rect(345, 210, 440, 240), form_,
                                     kOutOfSyncSetClockButton, 1, 0))
      throw std::runtime_error("button");
    button_.SetBtnFont(14, "Arial", 700);
    button_.SetState(1);
    // Reached only when each part above was made: after an exception the form stays hidden.
    form_->ShowWindow(ui::SW_SHOW);

    HostViewServices* services = host ? host->viewServices() : nullptr;
    if (CStatusBarView* bar = services ? services->GetStatusBarView() : nullptr) bar->ShowSyncProblem();
  } catch (const std::exception&) {
    LogMessage("Support Icon not created properly", 2);
  }
  return 0;
}

ui::LRESULT CMeterOutOfSyncView::WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) {
  if (message == WM_TX_CLICKED) {
    // setting_ drops further clicks while a request is under way, so the clock is not written
    // twice; a failed write clears it again.
    if (static_cast<ui::UINT>(wParam) == kOutOfSyncSetClockButton && !setting_) {
      setting_ = true;
      PostMessage(kMsgSetClock, 0, 0);
    }
    return 1;
  }
  if (message == kMsgSetClock) {
    SetClockAndMoveOn();
    return 1;
  }
  return CScreenView::WindowProc(message, wParam, lParam);
}

void CMeterOutOfSyncView::SetClockAndMoveOn() {
  CUIRenderer* host = dynamic_cast<CUIRenderer*>(GetParent());
  if (!host) host = theScreenHost.load();
  if (!host) return;
  // The time is read again here, since the one shown on the form dates from when the screen was
  // built.
  if (!SetMeterClockToPCTime(*host, std::time(nullptr))) {
    // Nothing was written: the screen stays for another try.
    setting_ = false;
    return;
  }
  // This view is destroyed by the screen change below: nothing of it is
  // used after the call.
  HostViewServices* services = host->viewServices();
  if (CStatusBarView* bar = services ? services->GetStatusBarView() : nullptr) bar->ShowMeterConnected();
  // The host's record of the current screen is set before the change, so code run by GoToScreen
  // already finds the new values.
  host->currentGroup = kGroupMeter;
  host->currentScreen = kMeterUpdated;
  CActionController::GetInstance().GoToScreen(kGroupMeter, kMeterUpdated, true, host);
}

CMeterOutOfSyncView* CMeterOutOfSyncModel::CreateView() {
  if (!host) return nullptr;
  return CreateScreenWindow(new CMeterOutOfSyncView(), *host, Place(ScreenPlace::Status));
}
