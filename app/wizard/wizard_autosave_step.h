#pragma once
// The wizard's auto-save step (report screen 6, "AutoSaveScreen", the fifth
// step of the indicator): whether every built report set is also saved as
// a PDF file, the naming style of that file and its folder, on the saved
// report settings copy. Back goes to the glucose-target step (5), next to
// the ready-to-create step (7) with the main window's Print command kept
// available, save writes the report-settings file and leaves the wizard
// for the report home (9). While auto-save is on with no naming style or no
// folder none of the three buttons leaves; leaving any other way drops the
// changes.

#include <string>

#include "app/screens/screen_view.h"
#include "app/wizard/autosave_form.h"
#include "app/wizard/wizard_step_kit.h"
#include "controls/tx_gradient_button.h"
#include "controls/tx_static.h"

class CUIRenderer;

// Control ids.
inline constexpr ui::UINT kAutoSaveStepFinish = 2001;
inline constexpr ui::UINT kAutoSaveStepNext = 2002;
inline constexpr ui::UINT kAutoSaveStepBack = 2003;
inline constexpr ui::UINT kAutoSaveStepOn = 2004;
inline constexpr ui::UINT kAutoSaveStepNaming = 2005;

class CReportAutoSaveView : public CWizardStepView {
 public:
  // 1 when auto-save is off or its choice is complete; else 0 with the
  // reason (no naming style, no folder) shown and logged.
  int Validate();
  // The choice into the saved copy.
  void StoreControls();

  CAutoSaveForm& autoSave() { return autoSave_; }
  CTxGradiantButton& backButton() { return back_; }
  CTxGradiantButton& nextButton() { return next_; }
  CTxGradiantButton& saveButton() { return save_; }

  ui::LRESULT WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) override;

 protected:
  int OnCreate(const ui::CREATESTRUCT& cs) override;

 private:
  void loadControls();
  int onClicked(ui::UINT id);
  void onNamingChanged(int style);
  void showPreviewFor(int style);

  CTxStatic title_, subtitle_, note_;
  CAutoSaveForm autoSave_;
  CTxGradiantButton back_, next_, save_;
  CUIRenderer* host_ = nullptr;  // the host the view was made in
};

class CReportAutoSaveModel : public CScreenModel {
 public:
  using CScreenModel::CScreenModel;
  CReportAutoSaveView* CreateView();
};
