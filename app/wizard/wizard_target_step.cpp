/*
 * Lays out the glucose-target page of the report wizard and carries its values between the form
 * and the host's saved settings copy. OnCreate stacks the notes, form and buttons under a running
 * top, loads the form, and lets showTargetSource display the range that useMeterTargets_ selects.
 * WindowProc routes clicks, tabs and focus losses to code that runs Validate before acting. Back,
 * next and save call StoreTargets ahead of the screen change, since that change destroys the view.
 */
#include "app/wizard/wizard_target_step.h"

#include <stdexcept>

#include "app/host/ui_renderer.h"
#include "app/wizard/report_screen_kit.h"
#include "controls/tx_messages.h"
#include "shell/app_config.h"
#include "shell/app_log.h"
#include "shell/report_settings.h"
#include "shell/text_date_utils.h"

using namespace reportkit;

namespace {

// Zero-based, so 3 highlights the fourth of the six steps.
constexpr int kCurrentStep = 3;
constexpr int kTextTitle = 1257;
constexpr int kTextRangeNote = 1088;
constexpr int kTextHypoNote = 1136;
constexpr int kTextDisplayNote = 1679;

constexpr TargetFormIds kFormIds {kTargetStepRangeHeading, kTargetStepHypoHeading, kTargetStepError, 2};

}  // namespace

int CReportGlucoseTargetView::OnCreate(const ui::CREATESTRUCT& cs) {
  if (CWizardStepView::OnCreate(cs) == -1) return -1;
  host_ = HostOf(*this);
  const ui::Rect c = GetClientRect();
  const int w = c.Width();
  const int h = c.Height();
  int top = InitSteps(kCurrentStep);
  MakeLabel(title_, GetLocalizedString(kTextTitle), ui::Rect(1, top + 23, w - Trunc(0.2 * w), top + 103), *this,
            34, kGreen, 400);
  top += 88;
  MakeLabel(rangeNote_, GetLocalizedString(kTextRangeNote), ui::Rect(1, top + 13, 597, top + 59), *this, 16, kBody,
            400);
  top += 56;
  // The height is 16 for Dutch and 32 otherwise. With top at 200 the other languages get 220 to
  // 252, and the next note is measured from 247.
  const ui::Rect hypoNote(1, top + 20, 597, top + (IsLayoutLanguage("NL_NL") ? 36 : 52));
  MakeLabel(hypoNote_, GetLocalizedString(kTextHypoNote), hypoNote, *this, 16, kBody, 400);
  top = hypoNote.bottom - 5;
  const ui::Rect displayNote(1, top + 20, 597, top + (AnyLayout({"DE_DE", "IN_IN"}) ? 36 : 52));
  MakeLabel(displayNote_, GetLocalizedString(kTextDisplayNote), displayNote, *this, 16, kBody, 400);
  top = displayNote.bottom - 2;
  const bool built = targets_.Build(*this, host_, top, w, h, kFormIds);
  // The room for the form is reserved even when Build failed, so the buttons keep their place.
  top += 20 + Trunc(0.4 * h);
  wizardkit::MakeStepButtons(*this, w, top, {&back_, kTargetStepBack}, {&next_, kTargetStepNext},
                             {&save_, kTargetStepSave});
  if (!built) {
    LogMessage("Values that are set are not valid", 2);
    return 0;
  }
  // Load yields the source flag, so it has to run before showTargetSource reads it.
  useMeterTargets_ = targets_.Load(host_, "Values that are set are not valid");
  showTargetSource();
  return 0;
}

void CReportGlucoseTargetView::showTargetSource() {
  CUIRenderer* host = host_;
  if (!host) return;
  const REPORT_TARGETS& saved = host->reportSettings.targets;
  // The user's own saved range stands unless the meter box is on; then both ends are replaced
  // together, so low and high come from one source.
  double low = saved.customTargetMin;
  double high = saved.customTargetMax;
  if (useMeterTargets_) {
    // The meter's own range when it has one set, else the configured defaults.
    if (host->meterData.targetOn != 0) {
      low = host->meterData.targetLow;
      high = host->meterData.targetHigh;
    } else {
      low = StringToInt(GetAppConfigValue("customGlucoseTargetMin"));
      high = StringToInt(GetAppConfigValue("customGlucoseTargetMax"));
    }
  }
  targets_.ShowRange(useMeterTargets_ == 0, low, high);
}

int CReportGlucoseTargetView::Validate() { return targets_.Check(TargetRules::Step, "Values are not valid"); }

void CReportGlucoseTargetView::StoreTargets() {
  CUIRenderer* host = host_;
  if (!host) return;
  REPORT_TARGETS& t = host->reportSettings.targets;
  // The two flags are opposites: useMeterTargets_ 0 is stored as useCustomTarget 1.
  t.useCustomTarget = useMeterTargets_ == 0 ? 1 : 0;
  // The range shown goes in as the targets; a meter's range the target
  // rules refuse would become an own range the user could not keep, so the
  // stored one stays then.
  if (useMeterTargets_ == 0 || targets_.RangeAllowed()) {
    t.customTargetMin = targets_.ToStored(kTargetLowEdit);
    t.customTargetMax = targets_.ToStored(kTargetHighEdit);
  }
  t.hypoThreshold = targets_.ToStored(kTargetHypoEdit);
  // The meter's values are copied whichever source is in use, and even when targetOn is 0.
  t.meterTargetLow = host->meterData.targetLow;
  t.meterTargetHigh = host->meterData.targetHigh;
}

// Validation comes first for every id, so a refused click stores nothing, stays on the screen and
// returns 0.
int CReportGlucoseTargetView::onClicked(ui::UINT id) {
  if (!Validate()) {
    // The check box flipped itself: it goes back to the source in use.
    if (id == kTargetMeterBox)
      if (CTxCtrlCheckBox* box = targets_.meterBox()) box->SetState(useMeterTargets_);
    return 0;
  }
  CUIRenderer* host = host_;
  // A screen change destroys this view: only locals after it.
  switch (id) {
    case kTargetMeterBox:
      // The flag flips only after the values passed. Turning the box off takes the range from the
      // saved copy again, not one typed earlier and never stored.
      useMeterTargets_ = useMeterTargets_ ? 0 : 1;
      showTargetSource();
      break;
    case kTargetStepBack:
      StoreTargets();
      wizardkit::GoToReportScreen(host, kReportSelect);
      break;
    case kTargetStepNext:
      StoreTargets();
      wizardkit::GoToReportScreen(host, kReportAutoSave);
      break;
    case kTargetStepSave:
      StoreTargets();
      wizardkit::SaveAndFinish(host, "Report Glucose target options saved successfully");
      break;
    default: break;
  }
  return 1;
}

int CReportGlucoseTargetView::onTab(ui::UINT from, bool back) {
  // Invalid values keep the focus in the edit the Tab came from.
  const ui::UINT to = Validate() ? CGlucoseTargetForm::NextEdit(from, back) : from;
  targets_.Focus(to);
  return 1;
}

ui::LRESULT CReportGlucoseTargetView::WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) {
  const auto id = static_cast<ui::UINT>(wParam);
  switch (message) {
    case WM_TX_CLICKED: return onClicked(id);
    // An lParam of 1 means the Tab goes backwards; other values go forwards.
    case WM_TX_TABEDITCTRL: return onTab(id, lParam == 1);
    case WM_TX_EDITCTRLKILLFOCUS: return Validate();
    default: return CWizardStepView::WindowProc(message, wParam, lParam);
  }
}

CReportGlucoseTargetView* CReportGlucoseTargetModel::CreateView() {
  if (!host) return nullptr;
  return CreateScreenWindow(new CReportGlucoseTargetView(), *host, Place(ScreenPlace::Form));
}
