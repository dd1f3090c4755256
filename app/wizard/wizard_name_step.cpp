/*
 * Lets the user edit the names and patient ID in the host's report profile, with a check box for
 * initials only. OnCreate lays the page out with GetStepRect, builds the form, adds captions
 * measured from the finished controls and then loads the profile. Clicks go through onClicked,
 * which stores the fields before it looks at the button, so navigation and saving work on current
 * values. Controls are found by id through Field and initialsBox, which give null for a missing
 * one.
 */
#include "app/wizard/wizard_name_step.h"

#include <exception>

#include "app/host/ui_renderer.h"
#include "app/wizard/report_screen_kit.h"
#include "controls/tx_messages.h"
#include "controls/tx_selection.h"
#include "shell/app_config.h"
#include "shell/app_log.h"
#include "shell/report_settings.h"

using namespace namestep;
using reportkit::AnyLayout;
using reportkit::Trunc;

namespace {

constexpr int kTextTitle = 1056;
constexpr int kTextSubtitle = 1138;
constexpr int kTextHeading = 1188;
constexpr int kTextFirstName = 1105;
constexpr int kTextMiddleName = 1182;
constexpr int kTextLastName = 1150;
constexpr int kTextPatientId = 1209;
constexpr int kTextOptional = 1189;
constexpr int kTextInitialsOnly = 1119;

// This order is shared: addCaptions pairs it by index with its texts, indents and captions_, and
// the Tab ring in WindowProc follows it.
constexpr ui::UINT kFieldIds[4] = {kFirstName, kMiddleName, kLastName, kPatientId};

}  // namespace

// Each call moves top_, so the areas must be asked for once each and in the order Title, Subtitle,
// Form. With top_ at 60 and no extra height, the title spans 83 to 123 and leaves 108, the
// subtitle spans 121 to 153 and leaves 151, and the form starts at 171.
ui::Rect CReportConfirmNameView::GetStepRect(Area area) {
  const ui::Rect c = GetClientRect();
  const int w = c.Width();
  const int h = c.Height();
  ui::Rect r;
  switch (area) {
    case Area::Title: {
      // The longer languages wrap the title onto a second line.
      const int taller = AnyLayout({"DE_DE", "ES_ES", "ES_US", "NL_NL", "IT_IT", "IN_IN"}) ? 33 : 0;
      r = ui::Rect(1, top_ + 23, w - Trunc(0.2 * w) + 20, top_ + 23 + 40 + taller);
      top_ = r.bottom - 15;
      break;
    }
    case Area::Subtitle: {
      const int taller = AnyLayout({"DE_DE", "NL_NL", "IN_IN"}) ? 16 : 0;
      r = ui::Rect(1, top_ + 13, w - Trunc(0.252 * w), top_ + 13 + 32 + taller);
      top_ = r.bottom - 2;
      break;
    }
    case Area::Form:
      r = ui::Rect(1, top_ + 20, 1 + Trunc(0.98 * w), top_ + 20 + Trunc(0.28 * h));
      top_ = r.bottom;
      break;
  }
  return r;
}

int CReportConfirmNameView::OnCreate(const ui::CREATESTRUCT& cs) {
  if (CWizardStepView::OnCreate(cs) == -1) return -1;
  host_ = reportkit::HostOf(*this);
  top_ = InitSteps(0);
  reportkit::MakeLabel(title_, GetLocalizedString(kTextTitle), GetStepRect(Area::Title), *this, 34, reportkit::kGreen,
                       400);
  reportkit::MakeLabel(subtitle_, GetLocalizedString(kTextSubtitle), GetStepRect(Area::Subtitle), *this, 16,
                       reportkit::kBody, 400);
  form_ = reportkit::MakeFormPanel(*this, GetStepRect(Area::Form), false);
  if (!form_) {
    LogMessage("Adding Controls problem ", 2);
  } else {
    form_->SetSetting(0, 3, eThreeSections);
    // Controls added before an exception stay in the form; the lookups that follow test for null,
    // so a partly built form is still shown.
    try {
      buildFormControls();
    } catch (const std::exception&) {
      LogMessage("Adding Controls problem ", 2);
    }
    form_->ShowWindow(ui::SW_SHOW);
    addCaptions();
  }
  // The first step has no way back: next takes the left place.
  wizardkit::MakeStepButtons(*this, GetClientRect().Width(), top_, {nullptr, 0}, {&next_, kNext}, {&save_, kSave});
  // LoadProfile clears the selections, so focusField has to come after it for the first name to
  // end up fully selected.
  LoadProfile();
  focusField(kFirstName);
  return 0;
}

void CReportConfirmNameView::buildFormControls() {
  CTxGuidedDlg& f = *form_;
  // The same width GetStepRect gives the form, such as 980 for a view 1000 wide.
  const int fw = Trunc(0.98 * GetClientRect().Width());
  f.AddHeading(GetLocalizedString(kTextHeading), "Arial", 18, 700, 1, eFirstSection, kHeading, 0, 1, 0, 0);
  if (ui::Window* heading = f.GetControl(kHeading)) {
    ui::Rect cell;
    f.GetLocation(cell, 1, 0, 1);
    heading->MoveWindow(ui::Rect(cell.left - 9, cell.top + 7, cell.right, cell.bottom), true);
  }
  f.AddEditCtrl(GetLocalizedString(kTextFirstName), 1, eSecondSection, kFirstName, 6.2f, 0, 6, false);
  f.AddEditCtrl(GetLocalizedString(kTextMiddleName), Trunc(0.05 * fw), 1, eThirdSection, kMiddleName, 7.5f, 0, 6,
                false);
  f.AddEditCtrl(GetLocalizedString(kTextLastName), 1, eThirdSection, kLastName, -0.3f, 0, 6, false);
  f.AddEditCtrl("", 2, eSecondSection, kPatientId, 6.2f, 0, 7, false);
  // Letters for the names, letters and digits for the ID. The middle name's limit is 1, against 30
  // for the other two names.
  const struct {
    ui::UINT id;
    CTxEdit::Validation mode;
    int limit;
  } rules[] = {{kFirstName, CTxEdit::kLetters, 30},
               {kMiddleName, CTxEdit::kLetters, 1},
               {kLastName, CTxEdit::kLetters, 30},
               {kPatientId, CTxEdit::kLettersDigits, 16}};
  for (const auto& rule : rules)
    if (CTxEdit* edit = Field(rule.id)) edit->SetValidation(rule.mode, rule.limit);

  // The box is measured from a grid cell and shifted left by 11 plus 4.8 % of the form's width:
  // with fw at 980 that is 11 + 47 = 58.
  ui::Rect cell;
  f.GetLocation(cell, 3, eSecondSection, 3);
  const int left = cell.left - 11 - Trunc(0.048 * fw);
  f.AddCheckBoxCtrl(GetLocalizedString(kTextInitialsOnly), ui::Rect(left, cell.top + 13, left + 500, cell.bottom),
                    0xEFEFEF, kInitialsOnly);
  if (CTxCtrlCheckBox* box = initialsBox()) box->SetFontColor(14, "Arial", 400, reportkit::kBody);
}

// Needs form_ and must run after buildFormControls, since the positions come from the placed
// heading and edits.
void CReportConfirmNameView::addCaptions() {
  // "(optional)" beside the heading's text.
  if (auto* heading = dynamic_cast<CTxStatic*>(form_->GetControl(kHeading))) {
    const ui::Rect at = heading->GetRectInParent();
    const ui::Rect r(at.left + heading->GetTextSize().cx + 5, at.top + 6, at.right, at.bottom);
    if (note_.CreateStaticControl(GetLocalizedString(kTextOptional), r, form_, 0, 0, 0, 0))
      note_.SetFontColor(15, "Arial", reportkit::kBody, 400, false, 0, 0);
  }
  // What each field is for, in grey under it.
  static constexpr int kCaptionTexts[4] = {kTextFirstName, kTextMiddleName, kTextLastName, kTextPatientId};
  // Fractions of the edit's width: for edits 200 wide the captions start 6 in from the left edge,
  // the middle name's 40.
  static constexpr double kIndent[4] = {0.03, 0.2, 0.03, 0.03};
  for (size_t i = 0; i < 4; ++i) {
    const CTxEdit* edit = Field(kFieldIds[i]);
    if (!edit) continue;
    const ui::Rect e = edit->GetRectInParent();
    const ui::Rect r(e.left + Trunc(kIndent[i] * e.Width()), e.bottom + 2, e.right, e.bottom + 18);
    if (captions_[i].CreateStaticControl(GetLocalizedString(kCaptionTexts[i]), r, form_, 0, 0, 0, 0))
      captions_[i].SetFontColor(15, "Arial", reportkit::kGrey, 400, false, 0, 0);
  }
}

// Null when there is no form, no control with this id, or a control of another type.
CTxEdit* CReportConfirmNameView::Field(ui::UINT id) const {
  return form_ ? dynamic_cast<CTxEdit*>(form_->GetControl(id)) : nullptr;
}

CTxCtrlCheckBox* CReportConfirmNameView::initialsBox() const {
  return form_ ? dynamic_cast<CTxCtrlCheckBox*>(form_->GetControl(kInitialsOnly)) : nullptr;
}

void CReportConfirmNameView::LoadProfile() {
  if (!host_ || !form_) {
    LogMessage("problem in setting values for name object", 2);
    return;
  }
  const CReportProfile& profile = host_->reportSettings.profile;
  reportkit::LoadProfileFields(profile, {Field(kFirstName), Field(kMiddleName), Field(kLastName), Field(kPatientId)});
  // By the Windows edit convention a start of -1 removes the selection.
  for (ui::UINT id : kFieldIds)
    if (CTxEdit* edit = Field(id)) edit->SetSel(-1, 0);
  // The profile field named value holds the state of the initials-only box.
  if (CTxCtrlCheckBox* box = initialsBox()) box->SetState(profile.value);
}

void CReportConfirmNameView::StoreProfile() {
  if (!host_ || !form_) {
    LogMessage("Problem in getting values for fields ", 2);
    return;
  }
  CReportProfile& profile = host_->reportSettings.profile;
  reportkit::StoreProfileFields(profile, {Field(kFirstName), Field(kMiddleName), Field(kLastName), Field(kPatientId)});
  for (ui::UINT id : {kFirstName, kLastName, kPatientId})
    if (CTxEdit* edit = Field(id)) edit->SetSel(0, 0);
  if (CTxCtrlCheckBox* box = initialsBox()) profile.value = box->GetState();
}

void CReportConfirmNameView::focusField(ui::UINT id) {
  CTxEdit* edit = Field(id);
  if (!edit) return;
  edit->SetFocus();
  // From 0 to -1 selects the whole text, so typing replaces it.
  edit->SetSel(0, -1);
}

// The store comes first because a screen change destroys the view and SaveAndFinish writes the
// profile to the file. Both wizardkit calls do nothing when host_ is null.
ui::LRESULT CReportConfirmNameView::onClicked(ui::UINT id) {
  // Every click keeps what was typed, the check box's too; only the save
  // button writes the file.
  StoreProfile();
  if (id == kNext) {
    wizardkit::GoToReportScreen(host_, kReportTimeFrame);
  } else if (id == kSave) {
    wizardkit::SaveAndFinish(host_, "Report name information saved successfully");
  }
  return 1;
}

ui::LRESULT CReportConfirmNameView::WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) {
  switch (message) {
    case WM_TX_CLICKED: return onClicked(static_cast<ui::UINT>(wParam));
    case WM_TX_TABEDITCTRL:
      // A 0 from NextInRing means there is no field to move to, so the focus stays.
      if (const ui::UINT next = reportkit::NextInRing(kFieldIds, static_cast<ui::UINT>(wParam), lParam != 0))
        focusField(next);
      return 1;
    default: return CWizardStepView::WindowProc(message, wParam, lParam);
  }
}

CReportConfirmNameView* CReportConfirmNameModel::CreateView() {
  if (!host) return nullptr;
  return CreateScreenWindow(new CReportConfirmNameView(), *host, Place(ScreenPlace::Form));
}
