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

#include <string>

#include "app/host/screen_plugs.h"
#include "app/screens/screen_view.h"
#include "controls/tx_guided_dlg.h"
#include "controls/tx_selection.h"
#include "controls/tx_static.h"

class CUIRenderer;

// Control ids.
inline constexpr ui::UINT kTargetLowEdit = 2006;
inline constexpr ui::UINT kTargetHighEdit = 2008;
inline constexpr ui::UINT kTargetHypoEdit = 2009;
inline constexpr ui::UINT kTargetRangeHeading = 2017;
inline constexpr ui::UINT kTargetHypoHeading = 2016;
inline constexpr ui::UINT kTargetDisplayHeading = 2018;
inline constexpr ui::UINT kTargetMeterBox = 2019;
inline constexpr ui::UINT kTargetError = 2014;

class CReportPreferencesGlucoseTargetView : public CScreenView, public CReportPreferenceCheck {
 public:
  // 1 when the three values are acceptable; else 0 with the first failing
  // rule's message in the error line and the log.
  int Validate() override;
  // The edits into both copies (the range only when it is the user's own,
  // or on a legacy meter), with the meter's targets.
  void StoreTargets();

  CTxGuidedDlg* form() const { return form_; }
  CTxEdit* Edit(ui::UINT id) const;
  int useMeterTargets() const { return useMeterTargets_; }

  ui::LRESULT WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) override;

 protected:
  int OnCreate(const ui::CREATESTRUCT& cs) override;
  void OnDestroy() override;

 private:
  void buildForm(int w, int h);
  void loadTargets();
  void showTargetSource();
  int onCommit();
  int onTab(ui::UINT from, bool back);
  void onMeterBox();
  // The edit's number in the display unit (its hint when it is empty).
  double ValueOf(ui::UINT id) const;
  std::string DisplayText(double mgdl) const;
  int32_t ToStored(ui::UINT id, int loaded, double displayedLoaded) const;

  CTxStatic title_, subtitle_, label_, dash_, highUnit_, hypoUnit_;
  CTxGuidedDlg* form_ = nullptr;  // deletes itself with its window
  CTxEdit* low_ = nullptr;         // the form's controls
  CTxEdit* high_ = nullptr;
  CTxEdit* hypo_ = nullptr;
  CTxCtrlCheckBox* meterBox_ = nullptr;
  CUIRenderer* host_ = nullptr;    // the host the view was made in
  int top_ = 0;
  int useMeterTargets_ = 0;
  int unitIsMmol_ = 0;
  int loadedCaptured_ = 0;
  int loadedLow_ = 0, loadedHigh_ = 0, loadedHypo_ = 0;
  double shownLow_ = 0, shownHigh_ = 0, shownHypo_ = 0;
  ui::UINT lastEdited_ = 0;
  std::string hypoHint_;  // what an empty hypo edit stands for
};

class CReportPreferencesGlucoseTargetModel : public CScreenModel {
 public:
  using CScreenModel::CScreenModel;
  CReportPreferencesGlucoseTargetView* CreateView();
};

// The limits of the hypo threshold in the display unit: the configured
// whole mg/dL values, for mmol/L converted and rounded to one decimal.
struct HypoLimits {
  double min = 0;
  double max = 0;
};
HypoLimits ReportHypoLimits(bool mmol);
