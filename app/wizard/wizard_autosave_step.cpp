/*
 * Builds the wizard page that edits the auto-save choice and carries it between the form and the
 * host's in-memory report settings. OnCreate stacks the labels, the form and the buttons downwards
 * from a running top, then fills the form from the saved settings. Clicks and combo changes arrive
 * through WindowProc. The three step buttons share one path that validates, stores and then
 * navigates, in that order.
 */
#include "app/wizard/wizard_autosave_step.h"

#include <optional>

#include "app/host/ui_renderer.h"
#include "app/wizard/report_screen_kit.h"
#include "controls/tx_messages.h"
#include "shell/app_config.h"
#include "shell/app_log.h"
#include "shell/report_settings.h"

using namespace reportkit;

namespace {

constexpr int kCurrentStep = 4;
constexpr int kTextTitle = 1268;
constexpr int kTextSubtitle = 1089;
constexpr int kTextNote = 1130;

}  // namespace

int CReportAutoSaveView::OnCreate(const ui::CREATESTRUCT& cs) {
  if (CWizardStepView::OnCreate(cs) == -1) return -1;
  host_ = HostOf(*this);
  const ui::Rect c = GetClientRect();
  const int w = c.Width();
  const int h = c.Height();
  int top = InitSteps(kCurrentStep);
  const int titleExtra = AnyLayout({"DE_DE", "IN_IN"}) ? 33 : 0;
  const ui::Rect title(1, top + 23, w - Trunc(0.2 * w), top + 23 + 40 + titleExtra);
  MakeLabel(title_, GetLocalizedString(kTextTitle), title, *this, 34, kGreen, 400);
  // Each label starts at a fixed offset from the one above, so a taller translation pushes down
  // what follows. With the indicator ending at 60, the title spans 83 to 123 and the subtitle
  // starts at 121; with the extra 33 it starts at 154.
  top = title.bottom - 15;
  const int subtitleExtra =
      AnyLayout({"DE_DE", "FR_FR", "IT_IT", "FR_CA", "ES_ES", "ES_US", "NL_NL", "IN_IN"}) ? 16 : 0;
  const ui::Rect subtitle(1, top + 13, 597, top + 13 + 20 + subtitleExtra);
  MakeLabel(subtitle_, GetLocalizedString(kTextSubtitle), subtitle, *this, 16, kBody, 400);
  top = subtitle.bottom - 9;
  int noteExtra = 0;
  // The two language lists share no entry, so the second test cannot overwrite the first: the note
  // is 31, 47 or the plain 32 high.
  if (AnyLayout({"DE_DE", "IN_IN"})) noteExtra = -1;
  if (AnyLayout({"FR_FR", "FR_CA"})) noteExtra = 15;
  const ui::Rect note(1, top + 20, 597, top + 20 + 32 + noteExtra);
  MakeLabel(note_, GetLocalizedString(kTextNote), note, *this, 16, kBody, 400);
  top = note.bottom - 1;
  const AutoSaveFormLook look {kAutoSaveStepNaming, kAutoSaveStepOn, 100, 0, 17, kGrey, 100, 23, 5, 29, -10};
  const bool built = autoSave_.Build(*this, top, w, h, look);
  // A failed build is logged and creation goes on: the step buttons are still made, but the form
  // is not filled.
  if (!built) LogMessage("Combo control not listed out properly", 2);
  top += 20 + Trunc(0.3 * h);
  wizardkit::MakeStepButtons(*this, w, top, {&back_, kAutoSaveStepBack}, {&next_, kAutoSaveStepNext},
                             {&save_, kAutoSaveStepFinish});
  if (built) {
    autoSave_.browseButton().SetBtnAsGrey(1);
    loadControls();
  }
  return 0;
}

// Styles below 1 hide the preview. The file name call still runs for them, and its failure is just
// logged.
void CReportAutoSaveView::showPreviewFor(int style) {
  autoSave_.ShowPreview(style >= 1);
  if (!autoSave_.ShowFileNamePreview(host_, style, true)) LogMessage("File name display format are not proper", 2);
}

void CReportAutoSaveView::loadControls() {
  CUIRenderer* host = host_;
  if (!host || !autoSave_.naming() || !autoSave_.autoSaveBox()) {
    LogMessage("Controls not retrieved properly", 2);
    return;
  }
  const REPORT_AUTO_SAVE& saved = host->reportSettings.autoSave;
  showPreviewFor(saved.namingChoice);
  autoSave_.Fill(saved);
}

// With auto-save off nothing is required, so an error left from earlier is hidden and the step
// passes; otherwise the form's own check decides.
int CReportAutoSaveView::Validate() {
  if (!autoSave_.AutoSaveChecked()) {
    autoSave_.HideError();
    return 1;
  }
  return autoSave_.Check();
}

// Changes the host's settings in memory; the file is written later, by SaveAndFinish.
void CReportAutoSaveView::StoreControls() {
  CUIRenderer* host = host_;
  if (!host || !autoSave_.form()) {
    LogMessage("Problem in getting control values ", 2);
    return;
  }
  REPORT_AUTO_SAVE& saved = host->reportSettings.autoSave;
  saved.namingChoice = autoSave_.NamingChoice();
  saved.enabled = autoSave_.AutoSaveChecked();
  saved.folder = autoSave_.folder();
}

void CReportAutoSaveView::onNamingChanged(int style) {
  showPreviewFor(style);
  // Validate is called here for its effect on the error display; its result is not used, as the
  // step is not being left.
  if (autoSave_.AutoSaveChecked()) Validate();
  if (CTxGuidedDlg* form = autoSave_.form()) form->Invalidate(true);
}

int CReportAutoSaveView::onClicked(ui::UINT id) {
  CUIRenderer* host = host_;
  switch (id) {
    case kAutoSaveStepBack:
    case kAutoSaveStepNext:
    case kAutoSaveStepFinish:
      // A refused check returns before StoreControls, so the saved copy keeps its former values.
      // Storing must come before SaveAndFinish, which writes that copy to the file.
      if (!Validate()) return 0;
      StoreControls();
      // A screen change destroys this view: only locals after it.
      if (id == kAutoSaveStepBack) {
        wizardkit::GoToReportScreen(host, kReportGlucoseTarget);
      } else if (id == kAutoSaveStepNext) {
        // The main window's Print command stays available on the next step.
        if (host) host->createReportsOpened = 1;
        wizardkit::GoToReportScreen(host, kReportReadyToCreate);
      } else {
        wizardkit::SaveAndFinish(host, "Report autosave setting saved successfully");
      }
      return 1;
    case kAutoSaveBrowse: {
      const std::optional<std::string> chosen = CAutoSaveForm::BrowseFolder(*this);
      if (!chosen) return 0;  // cancelled: nothing changes
      autoSave_.TakeFolder(*chosen);
      if (!autoSave_.folder().empty()) autoSave_.HideError();
      if (CTxGuidedDlg* form = autoSave_.form()) form->Invalidate(true);
      return 1;
    }
    case kAutoSaveStepOn: {
      // The state is read from the form, not toggled here, so a click message sent by code just
      // reapplies the current state.
      const int on = autoSave_.AutoSaveChecked();
      autoSave_.EnableControls(on);
      if (CTxGuidedDlg* form = autoSave_.form()) form->Invalidate(true);
      if (on) {
        LogMessage("Report Auto save option enabled", 2);
      } else {
        Validate();
        LogMessage("Report Auto save option disenabled", 2);
      }
      return 1;
    }
    default: return 1;
  }
}

ui::LRESULT CReportAutoSaveView::WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) {
  switch (message) {
    case WM_TX_CLICKED: return onClicked(static_cast<ui::UINT>(wParam));
    case WM_TX_COMBOSELCHANGED: onNamingChanged(static_cast<int>(lParam)); return 1;
    default: return CWizardStepView::WindowProc(message, wParam, lParam);
  }
}

CReportAutoSaveView* CReportAutoSaveModel::CreateView() {
  if (!host) return nullptr;
  CReportAutoSaveView* view = CreateScreenWindow(new CReportAutoSaveView(), *host, Place(ScreenPlace::Form));
  // The check box's handler gives the controls the look of the loaded state.
  if (view && view->autoSave().form()) view->autoSave().form()->SendMessage(WM_TX_CLICKED, kAutoSaveStepOn, 0);
  return view;
}
