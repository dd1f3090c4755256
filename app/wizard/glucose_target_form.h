#pragma once
// The glucose-target form that the wizard's glucose-target step and the
// glucose-target preference share: the low and high target edits with the
// range dash, the meter's-range check box, the hypo threshold edit, the unit
// labels, two headings (target range, hypo threshold) and the error line;
// the values shown from and turned back into mg/dL; and the target rules in
// either screen's order. (No "Display options" heading: the form has no
// display option to put under it.)
//
// Values are held in mg/dL; on an mmol/L meter they are shown with one
// decimal, and a value still reading as it was loaded keeps its loaded
// mg/dL figure.

#include <cstdint>
#include <string>

#include "controls/tx_guided_dlg.h"
#include "controls/tx_selection.h"
#include "controls/tx_static.h"

class CUIRenderer;

// Control ids on the form (both screens).
inline constexpr ui::UINT kTargetLowEdit = 2006;
inline constexpr ui::UINT kTargetHighEdit = 2008;
inline constexpr ui::UINT kTargetHypoEdit = 2009;
inline constexpr ui::UINT kTargetMeterBox = 2019;

// The ids and the one length that differ between the two screens.
struct TargetFormIds {
  ui::UINT rangeHeading;    // "Target range", row 1
  ui::UINT hypoHeading;     // "Hypo threshold", row 5
  ui::UINT error;           // the error line
  int hypoDigitsMgdl;       // the hypo edit's length in whole mg/dL
};

// The order the rules run in: the step checks each range first (and puts
// the focus into the failing edit in mg/dL), the preference the order first.
enum class TargetRules { Step, Preference };

// What the rules found: an empty message when the values pass; focus is the
// edit to focus (0: none).
struct TargetProblem {
  std::string message;
  ui::UINT focus = 0;
};
// The first failing rule for low, high and hypo in the display unit.
TargetProblem CheckTargets(TargetRules rules, bool mmol, double low, double high, double hypo);
// The hypo threshold's rule alone (in mg/dL the step focuses its edit).
TargetProblem CheckHypoThreshold(TargetRules rules, bool mmol, double hypo);
// True when low and high, in the display unit, make a range the target
// rules accept as the user's own (both within the limits, low not above high).
bool TargetRangeAllowed(bool mmol, double low, double high);

// The limits of the hypo threshold in the display unit: the configured
// whole mg/dL values, for mmol/L converted and rounded to one decimal.
struct HypoLimits {
  double min = 0;
  double max = 0;
};
HypoLimits ReportHypoLimits(bool mmol);

class CGlucoseTargetForm {
 public:
  // Builds the form on the view at (1, top + 20), 0.98 W wide and 0.4 H
  // high (W x H the view's client size) with its controls, the error line
  // hidden; the edits take decimals when the host's unit is mmol/L. False
  // when the form could not be made (nothing else is then).
  bool Build(ui::Window& view, const CUIRenderer* host, int top, int w, int h, const TargetFormIds& ids);

  // The saved copy's targets into the edits, the loaded figures kept (for
  // mmol/L their shown form captured once); `failureLine` logged when they
  // cannot be shown. Then the check box shows the custom-targets flag
  // inverted, which is returned (1: use the meter's range).
  int Load(const CUIRenderer* host, const char* failureLine);
  // The range edits enabled (the user's own range) or disabled, showing the
  // two mg/dL values. A disabled range is the meter's or the configured one:
  // `Check` then leaves it out and checks the hypo threshold only.
  void ShowRange(bool editable, double lowMgdl, double highMgdl);

  // The edit's number in the display unit (either decimal separator is
  // read; an empty edit reads 0). Throws without the edit.
  double ValueOf(ui::UINT id) const;
  // What the edit stores in mg/dL: the loaded figure while an mmol/L edit
  // still reads as loaded, else the number converted.
  int32_t ToStored(ui::UINT id) const;
  // A mg/dL value as an edit shows it.
  std::string DisplayText(double mgdl) const;

  // The rules over the three edits: 1 when they pass; else 0 with the
  // message in the error line and the log and the rule's edit focused.
  // Values that cannot be read are refused with `failureLine` logged.
  int Check(TargetRules rules, const char* failureLine);
  // The two range edits read as a range the rules accept (see
  // TargetRangeAllowed); false when they cannot be read.
  bool RangeAllowed() const;
  // The edit focused with its whole text selected.
  void Focus(ui::UINT id);
  // The edit a Tab moves to from `from` (Shift: back); 0 for other ids.
  static ui::UINT NextEdit(ui::UINT from, bool back);
  // On Enter: an empty hypo edit takes its hint, and a value below 20 mg/dL
  // (1.1 mmol/L) becomes that floor.
  void RaiseHypoToFloor();

  CTxGuidedDlg* form() const { return form_; }
  CTxEdit* Edit(ui::UINT id) const;
  CTxCtrlCheckBox* meterBox() const { return meterBox_; }

 private:
  CTxStatic dash_, highUnit_, hypoUnit_;
  CTxGuidedDlg* form_ = nullptr;  // deletes itself with its window
  CTxEdit* low_ = nullptr;         // the form's controls
  CTxEdit* high_ = nullptr;
  CTxEdit* hypo_ = nullptr;
  CTxCtrlCheckBox* meterBox_ = nullptr;
  int unitIsMmol_ = 0;
  bool rangeEditable_ = true;
  int loadedCaptured_ = 0;
  int loadedLow_ = 0, loadedHigh_ = 0, loadedHypo_ = 0;
  double shownLow_ = 0, shownHigh_ = 0, shownHypo_ = 0;
  std::string hypoHint_;  // what an empty hypo edit stands for
};
