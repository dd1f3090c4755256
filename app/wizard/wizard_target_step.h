#pragma once
// The wizard's glucose-target step (report screen 5, "GlucoseTargetScreen",
// the fourth step of the indicator): the low and high targets of the
// reports, the hypo threshold and whether the reports take the meter's own
// target range, on the saved report settings copy. Back goes to the report
// choice (4), next to auto-save (6), save writes the report-settings file
// and leaves the wizard for the report home (9); each button checks the
// values first and stores them. Leaving any other way drops what was typed.

#include "app/screens/screen_view.h"
#include "app/wizard/glucose_target_form.h"
#include "app/wizard/wizard_step_kit.h"
#include "controls/tx_gradient_button.h"
#include "controls/tx_static.h"

class CUIRenderer;

// Control ids.
inline constexpr ui::UINT kTargetStepSave = 2003;
inline constexpr ui::UINT kTargetStepNext = 2002;
inline constexpr ui::UINT kTargetStepBack = 2001;
inline constexpr ui::UINT kTargetStepRangeHeading = 2014;
inline constexpr ui::UINT kTargetStepHypoHeading = 2013;
inline constexpr ui::UINT kTargetStepError = 2011;

class CReportGlucoseTargetView : public CWizardStepView {
 public:
  // 1 when the three values pass the rules; else 0 with the first failing
  // rule's message shown and logged (in mg/dL the failing edit focused).
  int Validate();
  // The edits into the saved copy: the custom-targets flag, the range, the
  // hypo threshold and the meter's own targets.
  void StoreTargets();

  CGlucoseTargetForm& targets() { return targets_; }
  CTxGradiantButton& backButton() { return back_; }
  CTxGradiantButton& nextButton() { return next_; }
  CTxGradiantButton& saveButton() { return save_; }
  int useMeterTargets() const { return useMeterTargets_; }

  ui::LRESULT WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) override;

 protected:
  int OnCreate(const ui::CREATESTRUCT& cs) override;

 private:
  void showTargetSource();
  int onClicked(ui::UINT id);
  int onTab(ui::UINT from, bool back);

  CTxStatic title_, rangeNote_, hypoNote_, displayNote_;
  CGlucoseTargetForm targets_;
  CTxGradiantButton back_, next_, save_;
  CUIRenderer* host_ = nullptr;  // the host the view was made in
  int useMeterTargets_ = 0;
};

class CReportGlucoseTargetModel : public CScreenModel {
 public:
  using CScreenModel::CScreenModel;
  CReportGlucoseTargetView* CreateView();
};
