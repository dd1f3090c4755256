#pragma once
// The glucose-target preference (report screen 14, "ReportPreferencesGlucoseTarget",
// report menu item 1011): the low and high targets of the reports, the hypo
// threshold and whether the reports take the meter's own target range. It
// works on both report settings copies and writes the report-settings file
// whenever valid values are committed (Enter, leaving an edit, the screen
// going away). The host asks Validate before a report menu move.
//
// Values are held in mg/dL; on an mmol/L meter they are shown with one
// decimal, and a value still reading as it was loaded keeps its loaded mg/dL
// figure.

#include "app/host/screen_plugs.h"
#include "app/screens/screen_view.h"
#include "app/wizard/glucose_target_form.h"
#include "controls/tx_static.h"

class CUIRenderer;

// Control ids of this screen's headings and error line.
inline constexpr ui::UINT kTargetRangeHeading = 2017;
inline constexpr ui::UINT kTargetHypoHeading = 2016;
inline constexpr ui::UINT kTargetError = 2014;

class CReportPreferencesGlucoseTargetView : public CScreenView, public CReportPreferenceCheck {
 public:
  // 1 when the three values are acceptable; else 0 with the first failing
  // rule's message in the error line and the log.
  int Validate() override;
  // The edits into both copies (the range only when it is the user's own,
  // or on a legacy meter), with the meter's targets.
  void StoreTargets();

  CTxGuidedDlg* form() const { return targets_.form(); }
  CTxEdit* Edit(ui::UINT id) const { return targets_.Edit(id); }
  int useMeterTargets() const { return useMeterTargets_; }

  ui::LRESULT WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) override;

 protected:
  int OnCreate(const ui::CREATESTRUCT& cs) override;
  void OnDestroy() override;

 private:
  void showTargetSource();
  int onCommit();
  int onTab(ui::UINT from, bool back);
  void onMeterBox();

  CTxStatic title_, subtitle_, label_;
  CGlucoseTargetForm targets_;
  CUIRenderer* host_ = nullptr;    // the host the view was made in
  int useMeterTargets_ = 0;
  ui::UINT lastEdited_ = 0;
};

class CReportPreferencesGlucoseTargetModel : public CScreenModel {
 public:
  using CScreenModel::CScreenModel;
  CReportPreferencesGlucoseTargetView* CreateView();
};
