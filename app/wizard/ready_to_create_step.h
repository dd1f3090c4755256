#pragma once
// The report wizard's last step ("ReadyToCreateReport", report screen 7):
// the wizard's choices are complete, and the step shows the chosen reports
// and the time frame for the user to check. Four ways on: back to the
// auto-save step (report screen 6), print the reports, create them in the
// report viewer (report screen 8), or finish the wizard at the report home
// (report screen 9). Print, create and finish write the saved report
// settings to the report-settings file; the step edits no setting itself.
//
// Print and create both have the viewer copy the saved settings into the
// working copy before it builds, so that print puts on paper the very
// reports that create shows; the main window's Print on this step does
// the same (`BuildFromSavedChoice`).

#include <string>

#include "app/wizard/wizard_step_kit.h"
#include "controls/tx_gradient_button.h"
#include "controls/tx_static.h"
#include "shell/report_settings.h"

// Control ids.
inline constexpr ui::UINT kReadyToCreateFinish = 2001;
inline constexpr ui::UINT kReadyToCreatePrint = 2002;
inline constexpr ui::UINT kReadyToCreateBack = 2003;
inline constexpr ui::UINT kReadyToCreateCreate = 2004;

class CReportReadyToCreateView : public CWizardStepView {
 public:
  CTxStatic& title() { return title_; }
  CTxStatic& subtitle() { return subtitle_; }
  CTxStatic& text() { return text_; }
  CTxStatic& reportsLine() { return reports_; }
  CTxStatic& timeFrameLine() { return timeFrame_; }
  CTxGradiantButton& backButton() { return back_; }
  CTxGradiantButton& printButton() { return print_; }
  CTxGradiantButton& createButton() { return create_; }
  CTxGradiantButton& finishButton() { return finish_; }

  ui::LRESULT WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) override;

 protected:
  int OnCreate(const ui::CREATESTRUCT& cs) override;

 private:
  // The labels from the running top y; returns the running top below them.
  int buildTexts(int y);
  // The four buttons below the running top y.
  void buildButtons(int y);
  // Back, print and create of one width (in German back and print share the
  // wider of their two), the finish button as wide as the widest.
  void equalWidths();
  void onClicked(ui::UINT id);

  CTxStatic title_, subtitle_, reports_, timeFrame_, text_;
  CTxGradiantButton back_, print_, create_, finish_;
};

// The step's summary lines from the saved settings: "Reports: " and the
// chosen reports' names in list order (none of a legacy meter's meal-event
// and meter-settings reports), or text 2124 when none is chosen; "Time
// frame: " and the preset's days or the custom range's two dates.
std::string ChosenReportsLine(const CReportSettings& saved, bool legacyMeter);
std::string TimeFrameLine(const REPORT_DATE_RANGE& range);

// What print and create of this step do before the viewer builds: the saved
// settings written to the report-settings file and marked for copying into
// the working copy, so that the viewer builds the wizard's choice. True when
// the host shows this step (nothing is done otherwise).
bool BuildFromSavedChoice(CUIRenderer& host);

class CReportReadyToCreateModel : public CScreenModel {
 public:
  using CScreenModel::CScreenModel;
  // The view at the wizard's place; null when it could not be made.
  CReportReadyToCreateView* CreateView();
};
