/*
 * Lets the user set insulin logging in the meter's log book: an on/off switch, a rapid-acting box
 * held ticked and a long-acting box. The settings live in the host's `meterData`; LoadOptions
 * copies them into the controls, and StoreOptions copies them back. A click only marks the view as
 * changed, and the record stays untouched until CanLeave stores and saves it, or drops the edits
 * by loading again.
 */
#include "app/screens/insulin_log_screen.h"

#include <stdexcept>

#include "app/host/ui_renderer.h"
#include "app/screens/editor_ask.h"
#include "controls/tx_messages.h"
#include "shell/app_config.h"
#include "shell/app_log.h"
#include "shell/device_object.h"

namespace {

constexpr int kTextTitle = 2017;
constexpr int kTextOn = 1203;
constexpr int kTextOff = 1201;
constexpr int kTextLine1 = 1334;
constexpr int kTextLine2 = 1156;
constexpr int kTextRapid = 1222;
constexpr int kTextLong = 1158;
constexpr int kSaveCode = 65;
constexpr int kFollowUpCode = 64;
constexpr ui::COLORREF kGreen = ui::RGB(120, 174, 5);
constexpr ui::COLORREF kBody = ui::RGB(54, 54, 54);
constexpr ui::COLORREF kWhite = ui::RGB(255, 255, 255);

int Trunc(double v) { return static_cast<int>(v); }

// Null when the parent is not a CUIRenderer, so callers test the result before they touch the
// record.
CUIRenderer* HostOf(ui::Window& view) { return dynamic_cast<CUIRenderer*>(view.GetParent()); }

// Replaces the whole list with one entry; a code set earlier is lost.
void SetChangeList(DeviceObject& record, int code) {
  record.changeCount = 1;
  record.changeCodes[0] = code;
}

}  // namespace

int CMeterSetUpLogBookInsulinView::OnCreate(const ui::CREATESTRUCT& cs) {
  if (CScreenView::OnCreate(cs) == -1) return -1;
  const int w = GetClientRect().Width();
  // For a client width of 1000 the texts end at 1000 - 400 + 102 = 702.
  const int x1 = w - Trunc(0.4 * w) + 102;
  if (title_.CreateWnd(GetLocalizedString(kTextTitle), ui::Rect(0, 30, w - Trunc(0.2 * w) - 1, 70), this, 0, false,
                       1, 1))
    title_.SetFontColor(34, "Arial", 400, kGreen, kWhite);
  layoutY_ = 55;
  switch_.CreateButtonControl(0, layoutY_ + 18, GetLocalizedString(kTextOn), GetLocalizedString(kTextOff), this,
                              kInsulinSwitchId);
  switch_.SetState(0);
  if (line1_.CreateWnd(GetLocalizedString(kTextLine1), ui::Rect(103, layoutY_ + 15, x1, layoutY_ + 50), this, 0,
                       false, 1, 1))
    line1_.SetFontColor(16, "Arial", 400, kBody, kWhite);
  layoutY_ += 42;
  if (line2_.CreateWnd(GetLocalizedString(kTextLine2), ui::Rect(103, layoutY_ + 20, x1, layoutY_ + 40), this, 0,
                       false, 1, 1))
    line2_.SetFontColor(16, "Arial", 700, kBody, kWhite);
  layoutY_ += 30;
  try {
    if (!rapid_.CreateCheckBoxControl(GetLocalizedString(kTextRapid), ui::Rect(103, layoutY_ + 20, x1, layoutY_ + 37),
                                      this, kInsulinRapidBoxId))
      throw std::runtime_error("rapid-acting check box");
    rapid_.SetFontColor(16, "Arial", 400, kBody);
    rapid_.SetState(1);
    layoutY_ += 29;
    if (!long_.CreateCheckBoxControl(GetLocalizedString(kTextLong), ui::Rect(103, layoutY_ + 20, x1, layoutY_ + 37),
                                     this, kInsulinLongBoxId))
      throw std::runtime_error("long-acting check box");
    long_.SetFontColor(16, "Arial", 400, kBody);
  } catch (const std::exception&) {
    LogMessage("", 2);
  }
  // Comes last because it puts the record's values into the controls made above.
  LoadOptions();
  return 0;
}

// The window checks matter because a failed check box ends the building early, and the rest of the
// screen still stands.
void CMeterSetUpLogBookInsulinView::enableTypes(int on) {
  if (line2_.GetSafeHwnd()) line2_.EnableWnd(on != 0);
  if (rapid_.GetSafeHwnd()) rapid_.EnableWnd(on);
  if (long_.GetSafeHwnd()) long_.EnableWnd(on);
}

void CMeterSetUpLogBookInsulinView::LoadOptions() {
  if (CUIRenderer* host = HostOf(*this)) {
    const DeviceObject& r = host->meterData;
    const int on = r.insulinLogOn != 0 ? 1 : 0;
    switch_.SetState(on);
    enableTypes(on);
    long_.SetState(r.insulinLogLong != 0 ? 1 : 0);
  }
  rapid_.SetState(1);
  // The controls now match the record, so CanLeave has nothing to ask about.
  changed_ = 0;
}

void CMeterSetUpLogBookInsulinView::StoreOptions() {
  CUIRenderer* host = HostOf(*this);
  if (!host) return;
  host->meterData.insulinLogOn = switch_.GetState() ? 1 : 0;
  host->meterData.insulinLogLong = long_.GetState() ? 1 : 0;
}

// Sends the record as it stands, so StoreOptions must run first. When the save fails, the record
// is written again under the other code, but the result still reports the first attempt.
int CMeterSetUpLogBookInsulinView::SaveOptions() {
  CUIRenderer* host = HostOf(*this);
  if (!host) return 0;
  SetChangeList(host->meterData, kSaveCode);
  const int ok = SaveRecordToMeter(&host->meterData, host);
  if (!ok) {
    SetChangeList(host->meterData, kFollowUpCode);
    if (HostViewServices* services = host->viewServices()) services->WriteMeterDataAndWait(host->meterData);
  }
  return ok;
}

// Returns 1 to let the screen go and 0 to keep it. `discard` is looked at before `saveNoAsk`, so
// it wins when both are set; it reloads the record and stays, whereas Discard in the question box
// reloads and leaves.
int CMeterSetUpLogBookInsulinView::CanLeave(int saveNoAsk, int discard) {
  if (!changed_) return 1;
  if (discard) {
    LoadOptions();
    LogMessage("Insulin changes cancelled successfully", 2);
    return 0;
  }
  if (!saveNoAsk) {
    switch (AskAboutUnsavedChanges(this)) {
      case UnsavedAnswer::Stay: return 0;
      case UnsavedAnswer::Discard:
        LoadOptions();
        LogMessage("Insulin changes cancelled successfully", 2);
        return 1;
      case UnsavedAnswer::Save: break;
    }
  }
  StoreOptions();
  if (SaveOptions()) {
    changed_ = 0;
    LogMessage("Insulin changes saved successfully", 2);
  }
  return 1;
}

ui::LRESULT CMeterSetUpLogBookInsulinView::WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) {
  if (message != WM_TX_CLICKED) return CScreenView::WindowProc(message, wParam, lParam);
  // Set even when a click ends with the old value, so switching on and off again still counts as a
  // change.
  changed_ = 1;
  if (wParam == kInsulinSwitchId)
    enableTypes(switch_.GetState());
  else
    rapid_.SetState(1);  // rapid-acting insulin is always logged
  return 1;
}

CMeterSetUpLogBookInsulinView* CMeterSetUpLogBookInsulinModel::CreateView() {
  if (!host) return nullptr;
  return CreateScreenWindow(new CMeterSetUpLogBookInsulinView(), *host, Place(ScreenPlace::Form));
}
