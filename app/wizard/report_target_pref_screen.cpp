/*
 * Edits the glucose targets that reports use and keeps them in both settings copies. OnCreate
 * stacks the labels and the target form, loads the form and lets showTargetSource pick which range
 * it shows. Committing, tabbing, toggling the meter box and destroying the view pass through
 * Validate first, and values that fail it are not stored. useMeterTargets_ holds the current
 * choice of source and reaches the settings through StoreTargets.
 */
#include "app/wizard/report_target_pref_screen.h"

#include "app/host/ui_renderer.h"
#include "app/link/meter_link.h"
#include "app/wizard/report_screen_kit.h"
#include "controls/tx_messages.h"
#include "shell/app_config.h"
#include "shell/app_log.h"
#include "shell/report_settings.h"

using namespace reportkit;

namespace {

constexpr int kTextTitle = 1113;
constexpr int kTextTitleMmol = 1696;
constexpr int kTextTitleMgdl = 1114;
constexpr int kTextSubtitle = 1256;
constexpr int kTextLabel = 1679;

constexpr TargetFormIds kFormIds {kTargetRangeHeading, kTargetHypoHeading, kTargetError, 3};
constexpr const char* kLoadFailure = "Minimum and Maximum values are not correct";

}  // namespace

int CReportPreferencesGlucoseTargetView::OnCreate(const ui::CREATESTRUCT& cs) {
  if (CScreenView::OnCreate(cs) == -1) return -1;
  host_ = HostOf(*this);
  const ui::Rect c = GetClientRect();
  const int w = c.Width();
  const int h = c.Height();
  const int a = Trunc(0.06 * h);
  CUIRenderer* host = host_;
  int titleText = kTextTitle;
  if (IsLayoutLanguage("ES_US"))
    titleText = host && host->meterData.glucoseUnit == 0 ? kTextTitleMmol : kTextTitleMgdl;
  MakeLabel(title_, GetLocalizedString(titleText), ui::Rect(1, a - 5, w - Trunc(0.2 * w), a + 80), *this, 34, kGreen,
            400);
  // Each block is placed from the bottom of the one before. With a client height of 1000, a is 60,
  // the subtitle runs from 135 to 155, the label from 166 to 198, and the form starts at 196; the
  // languages listed below add 16 to the subtitle and so push the rest down.
  int top = a + 60;
  const int extra = AnyLayout({"FR_FR", "DE_DE", "ES_ES", "FR_CA", "ES_US", "NL_NL", "IT_IT", "IN_IN"}) ? 16 : 0;
  const ui::Rect subtitle(1, top + 15, 597, top + 35 + extra);
  MakeLabel(subtitle_, GetLocalizedString(kTextSubtitle), subtitle, *this, 16, kBody, 400);
  top = subtitle.bottom - 9;
  const ui::Rect label(1, top + 20, 597, top + 52);
  MakeLabel(label_, GetLocalizedString(kTextLabel), label, *this, 16, kBody, 400);
  top = label.bottom - 2;
  if (!targets_.Build(*this, host, top, w, h, kFormIds)) {
    LogMessage(kLoadFailure, 2);
    return 0;
  }
  useMeterTargets_ = targets_.Load(host, kLoadFailure);
  showTargetSource();
  return 0;
}

void CReportPreferencesGlucoseTargetView::showTargetSource() {
  CUIRenderer* host = host_;
  if (!host) return;
  const REPORT_TARGETS& saved = host->reportSettings.targets;
  // The user's own range is the fallback: the meter's replaces it when the box is on, the meter is
  // not in mode 34 and its target is switched on.
  double low = saved.customTargetMin;
  double high = saved.customTargetMax;
  if (useMeterTargets_ && !IsMeterAttachedMode34() && host->meterData.targetOn != 0) {
    low = host->meterData.targetLow;
    high = host->meterData.targetHigh;
  }
  targets_.ShowRange(useMeterTargets_ == 0, low, high);
}

void CReportPreferencesGlucoseTargetView::StoreTargets() {
  CUIRenderer* host = host_;
  if (!host) return;
  const int32_t low = targets_.ToStored(kTargetLowEdit);
  const int32_t high = targets_.ToStored(kTargetHighEdit);
  const int32_t hypo = targets_.ToStored(kTargetHypoEdit);
  // With the meter's range in use the edits may show the meter's figures, and storing them would
  // overwrite the user's own range. Say 80 to 140 is saved and the meter has 70 to 130: the edits
  // read 70 and 130, and 80 to 140 stays saved for when the box is cleared. In mode 34 the edits
  // show the custom range even with the box on, so it can be stored.
  const bool range = useMeterTargets_ == 0 || IsMeterAttachedMode34();
  ForBothCopies(host, [&](CReportSettings& s) {
    REPORT_TARGETS& t = s.targets;
    t.useCustomTarget = useMeterTargets_ == 0 ? 1 : 0;
    if (range) {
      t.customTargetMin = low;
      t.customTargetMax = high;
    }
    t.hypoThreshold = hypo;
    t.meterTargetLow = host->meterData.targetLow;
    t.meterTargetHigh = host->meterData.targetHigh;
  });
}

int CReportPreferencesGlucoseTargetView::Validate() {
  return targets_.Check(TargetRules::Preference, "User entered values doesn't suit the condition");
}

int CReportPreferencesGlucoseTargetView::onCommit() {
  // Done before the check, so that the check and the store both read the adjusted hypo value.
  targets_.RaiseHypoToFloor();
  if (Validate()) {
    StoreTargets();
    SaveSavedCopy(host_);
    lastEdited_ = 0;
    return 1;
  }
  // After a failed check the focus goes back to the edit changed last; the settings keep their
  // former values.
  if (lastEdited_) targets_.Focus(lastEdited_);
  return 0;
}

int CReportPreferencesGlucoseTargetView::onTab(ui::UINT from, bool back) {
  // Returning 0 without moving the focus keeps the user at the values that failed.
  if (!Validate()) return 0;
  if (const ui::UINT to = CGlucoseTargetForm::NextEdit(from, back)) targets_.Focus(to);
  return 1;
}

void CReportPreferencesGlucoseTargetView::onMeterBox() {
  if (!Validate()) {
    // The choice has not changed, so the box is set back to match it.
    if (CTxCtrlCheckBox* box = targets_.meterBox()) box->SetState(useMeterTargets_);
    return;
  }
  // The new source is shown but not yet stored; the next valid commit or the closing of the screen
  // does that.
  useMeterTargets_ = useMeterTargets_ ? 0 : 1;
  showTargetSource();
}

ui::LRESULT CReportPreferencesGlucoseTargetView::WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) {
  const auto id = static_cast<ui::UINT>(wParam);
  switch (message) {
    case WM_TX_CLICKED:
      if (id == kTargetMeterBox) onMeterBox();
      return 1;
    case WM_TX_EDITEDCTRL:
      if (id == kTargetLowEdit || id == kTargetHighEdit || id == kTargetHypoEdit) lastEdited_ = id;
      return 0;
    case WM_TX_TABEDITCTRL: return onTab(id, lParam == 1);
    case WM_TX_EDITCTRLKILLFOCUS: return onCommit();
    default: return CScreenView::WindowProc(message, wParam, lParam);
  }
}

void CReportPreferencesGlucoseTargetView::OnDestroy() {
  CScreenView::OnDestroy();
  CUIRenderer* host = host_;
  // Values that fail the check are dropped here, and the settings keep what was last committed.
  if (!host || !targets_.form() || !Validate()) return;
  StoreTargets();
  SaveSavedCopy(host);
}

CReportPreferencesGlucoseTargetView* CReportPreferencesGlucoseTargetModel::CreateView() {
  if (!host) return nullptr;
  return CreateScreenWindow(new CReportPreferencesGlucoseTargetView(), *host, Place(ScreenPlace::Form));
}
