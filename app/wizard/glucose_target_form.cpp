/*
 * Shows glucose targets held in mg/dL as text in three edits, checks what is typed against the
 * range, order and hypo rules, and turns it back into mg/dL. Build comes first, as it makes the
 * controls that the other methods reach through Edit; Load then fills them and remembers the
 * loaded figures. Check and RangeAllowed read the edits through ValueOf and hand plain numbers to
 * the free rule functions, which touch no control. ToStored gives the figure to keep. unitIsMmol_
 * picks the text format, the limits and the conversions, so Build and Load both take it from the
 * host.
 */
#include "app/wizard/glucose_target_form.h"

#include <algorithm>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "app/host/ui_renderer.h"
#include "app/screens/screen_view.h"
#include "app/wizard/create_reports_rules.h"
#include "app/wizard/report_screen_kit.h"
#include "shell/app_config.h"
#include "shell/app_log.h"
#include "shell/checked_format.h"
#include "shell/glucose_units.h"
#include "shell/report_settings.h"
#include "shell/text_date_utils.h"

using namespace reportkit;

namespace {

constexpr int kTextRangeHeading = 1112;
// A line of the 18-pixel bold heading font, descenders included.
constexpr int kHeadingLineHeight = 22;
constexpr int kTextHypoHeading = 1125;
constexpr int kTextMeterBox = 2050;
constexpr int kTextMeterBoxSecond = 2051;
constexpr int kTextHighBelowLow = 1507;
constexpr int kTextRangeMgdl = 1508;
constexpr int kTextHypoMgdl = 1509;
constexpr int kTextRangeMmol = 1555;
constexpr int kTextHypoMmol = 1676;
constexpr int kTextUnitMgdl = 1180;
constexpr int kTextUnitMmol = 1537;
constexpr ui::COLORREF kBoxFill = ui::RGB(231, 231, 231);

// The range a target must lie in, in each unit.
constexpr int kTargetMinMgdl = 70, kTargetMaxMgdl = 180;
// These agree with MgdlToMmol of the mg/dL limits: 70 gives trunc(709 / 18) / 10 = 3.9 and 180
// gives trunc(1809 / 18) / 10 = 10.0.
constexpr double kTargetMinMmol = 3.9, kTargetMaxMmol = 10.0;
// The lowest hypo value an edit keeps on Enter: 20 mg/dL, or its mmol/L form.
constexpr int kHypoFloorMgdl = 20;

// trunc((10 v + 9) / 18) / 10: a whole mg/dL value in mmol/L.
double MgdlToMmol(int v) { return std::trunc((10.0 * v + 9.0) / 18.0) / 10.0; }

int ConfigInt(const char* key) { return StringToInt(GetAppConfigValue(key)); }

// The user's decimal separator in place of the point.
std::string WithUserSeparator(std::string text) {
  if (!CTxEdit::IsDecimal())
    for (char& c : text)
      if (c == '.') c = ',';
  return text;
}

std::string RangeMessage(bool mmol) {
  if (mmol)
    return FormatLanguageText(kTextRangeMmol, "Enter targets between %.1f and %.1f mmol/L.",
                              {kTargetMinMmol, kTargetMaxMmol});
  return FormatLanguageText(kTextRangeMgdl, "Enter targets between %d and %d mg/dL.",
                            {kTargetMinMgdl, kTargetMaxMgdl});
}

std::string HypoMessage(bool mmol, const HypoLimits& limits) {
  if (mmol)
    return FormatLanguageText(kTextHypoMmol, "The hypo threshold must not be above %.1f mmol/L.", {limits.max});
  // The limit is a double in both units, and %d needs an int; nothing is lost, as the mg/dL limits
  // come from whole numbers.
  return FormatLanguageText(kTextHypoMgdl, "The hypo threshold must not be above %d mg/dL.",
                            {static_cast<int>(limits.max)});
}

}  // namespace

// The configuration is read on each call, so a changed limit counts from the next check on.
HypoLimits ReportHypoLimits(bool mmol) {
  HypoLimits limits {static_cast<double>(ConfigInt("hypoThresholdMin")),
                     static_cast<double>(ConfigInt("hypoThresholdMax"))};
  if (mmol) {
    // A configured 60 becomes trunc(609 / 18) / 10 = 3.3, and 80 becomes trunc(809 / 18) / 10 =
    // 4.4. The cast back to int loses nothing, since the value was read as an int.
    limits.min = RoundToOneDecimal(MgdlToMmol(static_cast<int>(limits.min)));
    limits.max = RoundToOneDecimal(MgdlToMmol(static_cast<int>(limits.max)));
  }
  return limits;
}

// The first failing rule returns at once, so the order of the tests decides which message the user
// sees. All three values and the limits must be in the same unit, the one mmol names. Values equal
// to a limit pass.
TargetProblem CheckTargets(TargetRules rules, bool mmol, double low, double high, double hypo) {
  const HypoLimits limits = ReportHypoLimits(mmol);
  const bool hypoOk = hypo >= limits.min && hypo <= limits.max;
  auto inMgdl = [](double v) { return v >= kTargetMinMgdl && v <= kTargetMaxMgdl; };
  auto inMmol = [](double v) { return v >= kTargetMinMmol && v <= kTargetMaxMmol; };
  // For a low of 200 and a high of 100 mg/dL this branch reports the wrong order, while the step's
  // tests below report the range and name the low edit.
  if (rules == TargetRules::Preference) {
    if (low > high) return {GetLocalizedString(kTextHighBelowLow)};
    if (mmol ? !inMmol(low) || !inMmol(high) : !inMgdl(low) || !inMgdl(high)) return {RangeMessage(mmol)};
    if (!hypoOk) return {HypoMessage(mmol, limits)};
    return {};
  }
  if (!mmol) {
    // Low is tested before high, so when both are outside the range the focus goes to the low
    // edit.
    if (!inMgdl(low)) return {RangeMessage(false), kTargetLowEdit};
    if (!inMgdl(high)) return {RangeMessage(false), kTargetHighEdit};
    if (!hypoOk) return {HypoMessage(false, limits), kTargetHypoEdit};
  } else {
    // The order rule below covers a low above 10 or a high below 3.9.
    if (low < kTargetMinMmol || high > kTargetMaxMmol) return {RangeMessage(true)};
    if (!hypoOk) return {HypoMessage(true, limits)};
  }
  // Reached with a low of 150 and a high of 100 mg/dL, each fine alone, or with 11.0 and 9.0
  // mmol/L, which the shorter mmol/L test lets through. Equal values pass.
  if (low > high) return {GetLocalizedString(kTextHighBelowLow)};
  return {};
}

// Used when the range is not the user's to edit, so that a range outside the limits cannot block
// the hypo value.
TargetProblem CheckHypoThreshold(TargetRules rules, bool mmol, double hypo) {
  const HypoLimits limits = ReportHypoLimits(mmol);
  if (hypo >= limits.min && hypo <= limits.max) return {};
  return {HypoMessage(mmol, limits), rules == TargetRules::Step && !mmol ? kTargetHypoEdit : 0};
}

// Applies the same range limits as CheckTargets but gives only yes or no and leaves the hypo
// threshold out. A range of one value, such as 100 to 100, is accepted.
bool TargetRangeAllowed(bool mmol, double low, double high) {
  const bool inside = mmol ? low >= kTargetMinMmol && high <= kTargetMaxMmol && low <= kTargetMaxMmol &&
                                 high >= kTargetMinMmol
                           : low >= kTargetMinMgdl && low <= kTargetMaxMgdl && high >= kTargetMinMgdl &&
                                 high <= kTargetMaxMgdl;
  return inside && low <= high;
}

// Hands out the pointers that Build stored, so it gives null before Build, for an unknown id and
// for a control that could not be made.
CTxEdit* CGlucoseTargetForm::Edit(ui::UINT id) const {
  switch (id) {
    case kTargetLowEdit: return low_;
    case kTargetHighEdit: return high_;
    case kTargetHypoEdit: return hypo_;
    default: return nullptr;
  }
}

std::string CGlucoseTargetForm::DisplayText(double mgdl) const {
  char text[32];
  // The cast drops any fraction of a mg/dL before the conversion. unitIsMmol_ only sets the number
  // of decimals here; the conversion is left to ToDisplayGlucose.
  const float shown = ToDisplayGlucose(static_cast<int32_t>(mgdl));
  std::snprintf(text, sizeof text, unitIsMmol_ ? "%.1f" : "%.0f", static_cast<double>(shown));
  return WithUserSeparator(text);
}

double CGlucoseTargetForm::ValueOf(ui::UINT id) const {
  CTxEdit* edit = Edit(id);
  // Callers must expect this: Check catches it, RangeAllowed and RaiseHypoToFloor test their edits
  // beforehand, and ToStored lets it through to its own caller.
  if (!edit) throw std::runtime_error("no edit");
  // Either separator is taken, and the number is read the same whatever the
  // C library's numeric locale is (German uses the comma there).
  std::string text = edit->GetWindowText();
  for (char& c : text)
    if (c == ',') c = '.';
  return createreports::ReadTypedNumber(text, true);
}

int32_t CGlucoseTargetForm::ToStored(ui::UINT id) const {
  const double value = ValueOf(id);
  // Falling through to the hypo figure is right for the one id left, because ValueOf above has
  // already thrown for an unknown id.
  const int loaded = id == kTargetLowEdit ? loadedLow_ : id == kTargetHighEdit ? loadedHigh_ : loadedHypo_;
  const double shown = id == kTargetLowEdit ? shownLow_ : id == kTargetHighEdit ? shownHigh_ : shownHypo_;
  // One decimal of mmol/L stands for more than one mg/dL figure: 100 and 101 both read 5.6.
  // Converting an untouched 5.6 back could therefore change the stored value, so the loaded figure
  // is returned instead.
  if (unitIsMmol_ && value == shown) return loaded;
  return ToMgdlGlucose(static_cast<float>(value));
}

bool CGlucoseTargetForm::Build(ui::Window& view, const CUIRenderer* host, int top, int w, int h,
                               const TargetFormIds& ids) {
  const int formWidth = Trunc(0.98 * w);
  const ui::Rect area(1, top + 20, 1 + formWidth, top + 20 + Trunc(0.4 * h));
  form_ = reportkit::MakeFormPanel(view, area);
  if (!form_) return false;
  form_->SetSetting(0, 6, eThreeSections);
  // Unit 0 is mmol/L; without a host the form falls back to mg/dL. This must be set before the
  // hints, the validation and the unit labels below, which all depend on it.
  unitIsMmol_ = host && host->meterData.glucoseUnit == 0 ? 1 : 0;
  // Goes into both range edits and the dash between them, so that the three move down together.
  const int shift = AnyLayout({"FR_FR", "ES_ES", "DE_DE", "ES_US", "NL_NL", "FR_CA", "IT_IT"}) ? 15 : 0;

  ui::Rect cell;
  form_->AddHeading(GetLocalizedString(kTextRangeHeading), "Arial", 18, 700, 1, eFirstSection, ids.rangeHeading, 0, 0,
                    0, 0);
  if (ui::Window* heading = form_->GetControl(ids.rangeHeading)) {
    form_->GetLocation(cell, 1, 0, 1);
    heading->MoveWindow(AnyLayout({"ES_ES", "NL_NL", "ES_US", "IT_IT", "IN_IN"})
                            ? ui::Rect(22, 20, 192, 60)
                            : ui::Rect(22, 20, cell.right, std::max(cell.bottom, 20 + kHeadingLineHeight)),
                        true);
  }
  form_->AddHeading(GetLocalizedString(kTextHypoHeading), "Arial", 18, 700, 5, eFirstSection, ids.hypoHeading, 1, 0,
                    0, 0);
  if (ui::Window* heading = form_->GetControl(ids.hypoHeading)) {
    form_->GetLocation(cell, 5, 0, 1);
    heading->MoveWindow(ui::Rect(22, cell.top - 15, cell.right, cell.bottom), true);
  }

  // The hints: the configured values in the display unit.
  auto hint = [&](const char* key) {
    // The hints come from the configuration, not from the host's saved targets, which Load puts
    // into the edits later.
    const float shown = ToDisplayGlucose(ConfigInt(key));
    char text[32];
    if (unitIsMmol_)
      std::snprintf(text, sizeof text, "%2.1f", static_cast<double>(shown));
    else
      std::snprintf(text, sizeof text, "%d", static_cast<int>(shown));
    return WithUserSeparator(text);
  };
  const int editWidth = Trunc(0.06 * formWidth);
  form_->AddEditCtrl(hint("customGlucoseTargetMin"), editWidth, 1, eSecondSection, kTargetLowEdit, 3.6f, 0, 9 + shift,
                     true);
  form_->AddEditCtrl(hint("customGlucoseTargetMax"), editWidth, 1, eSecondSection, kTargetHighEdit, 4.8f, 1,
                     9 + shift, true);
  // The range dash between the two edits (an edit reaches past its field by
  // its border pictures, so the dash goes into the gap they leave).
  form_->GetLocation(cell, 1, 1, 1);
  // Used when an edit is missing or the two frames leave no gap.
  int dashLeft = 287;
  if (ui::Window* low = form_->GetControl(kTargetLowEdit))
    if (ui::Window* high = form_->GetControl(kTargetHighEdit)) {
      const int gapLeft = low->GetRectInParent().right;
      const int gapRight = high->GetRectInParent().left;
      // Half of the 14-pixel label is taken off, less one: a gap from 280 to 300 puts it at 290 -
      // 6 = 284.
      if (gapRight > gapLeft) dashLeft = (gapLeft + gapRight) / 2 - 6;
    }
  if (dash_.CreateStaticControl("-", ui::Rect(dashLeft, cell.top + shift + 6, dashLeft + 14, cell.bottom), form_, 0,
                                0, 0, 0))
    dash_.SetFontColor(34, "Arial", kBody, 400, true, 0, 0);
  form_->GetLocation(cell, 3, 1, 1);
  // Under the range's fields, clear of their frames (they stand lower in
  // the languages with longer headings).
  int boxTop = cell.top - 20;
  // The box takes the lowest position needed: with the cell at 120 it starts from 100, and an edit
  // ending at 110 pushes it to 114.
  for (ui::UINT id : {kTargetLowEdit, kTargetHighEdit})
    if (ui::Window* edit = form_->GetControl(id)) boxTop = std::max(boxTop, edit->GetRectInParent().bottom + 4);
  form_->AddCheckBoxCtrl(GetLocalizedString(kTextMeterBox) + "\n" + GetLocalizedString(kTextMeterBoxSecond),
                         ui::Rect(cell.left, boxTop, cell.left + 500, boxTop + cell.Height()), kBoxFill,
                         kTargetMeterBox);
  // May be null, so each later use of meterBox_ tests it first.
  meterBox_ = dynamic_cast<CTxCtrlCheckBox*>(form_->GetControl(kTargetMeterBox));
  if (meterBox_) {
    meterBox_->SetFontColor(17, "Arial", 100, kBody);
    meterBox_->SetBkColor(kFormFill);
  }
  // Kept as a member because RaiseHypoToFloor puts the same text into an edit left empty.
  hypoHint_ = hint("hypoThreshold");
  form_->AddEditCtrl(hypoHint_, editWidth, 4, eSecondSection, kTargetHypoEdit, 3.6f, 0, 9, true);
  for (ui::UINT id : {kTargetLowEdit, kTargetHighEdit, kTargetHypoEdit})
    if (auto* edit = dynamic_cast<CTxEdit*>(form_->GetControl(id))) {
      // mmol/L values take a decimal (four characters); mg/dL ones are whole.
      if (unitIsMmol_)
        edit->SetValidation(CTxEdit::kDecimal, 4);
      else
        edit->SetValidation(CTxEdit::kDigits, id == kTargetHypoEdit ? ids.hypoDigitsMgdl : 3);
      edit->SetHintAsDefault(1);
      edit->EnableHintedText(0);
      // A narrow field: "10.0" fits in the library's 20-pixel type, not its default 26.
      edit->SetEditFont(20, 400);
    }
  // Must come before the unit labels, which find their edits through Edit and are left out while
  // these pointers are null.
  low_ = dynamic_cast<CTxEdit*>(form_->GetControl(kTargetLowEdit));
  high_ = dynamic_cast<CTxEdit*>(form_->GetControl(kTargetHighEdit));
  hypo_ = dynamic_cast<CTxEdit*>(form_->GetControl(kTargetHypoEdit));
  form_->ShowWindow(ui::SW_SHOW);

  const std::string unit = GetLocalizedString(unitIsMmol_ ? kTextUnitMmol : kTextUnitMgdl);
  // Places the unit to the right of its edit, measured from the edit's real frame. For an edit at
  // 300, 60 wide and 40 high, ending at 100, a share of 0.8 and a nudge of 2 give left 300 + 72 =
  // 372 and top 100 - 32 + 2 = 70.
  auto unitLabel = [&](CTxStatic& label, ui::UINT editId, double share, int nudge) {
    CTxEdit* edit = Edit(editId);
    if (!edit) return;
    const ui::Rect e = edit->GetRectInParent();
    const int left = e.left + Trunc(1.2 * e.Width());
    const int labelTop = e.bottom - Trunc(share * e.Height()) + nudge;
    if (label.CreateStaticControl(unit, ui::Rect(left, labelTop, left + 150, labelTop + 18), form_, 0, 0, 0, 0))
      label.SetFontColor(18, "Arial", kGrey, 400, false, 0, 0);
  };
  unitLabel(highUnit_, kTargetHighEdit, 0.8, 2);
  unitLabel(hypoUnit_, kTargetHypoEdit, 0.6, -2);

  form_->AddErrorCtrl("", formWidth - 30, 6, eFirstSection, ids.error, 1.5f, 0, -16, 0);
  if (CTxErrorCtrl* error = form_->GetErrorCtrl()) {
    error->SetFontColor(15, "Arial", 700);
    error->ShowWindow(ui::SW_HIDE);
  }
  return true;
}

int CGlucoseTargetForm::Load(const CUIRenderer* host, const char* failureLine) {
  try {
    // Leaves through the catch below, so a missing host or form is logged and the edits stay as
    // they are.
    if (!host || !form_) throw std::runtime_error("no host");
    const REPORT_TARGETS& saved = host->reportSettings.targets;
    // Taken again here because DisplayText and the capture below depend on the unit, and the
    // host's unit may differ from the one at Build.
    unitIsMmol_ = host->meterData.glucoseUnit == 0 ? 1 : 0;
    const struct {
      ui::UINT id;
      double value;
      int* loaded;
    } rows[] = {{kTargetLowEdit, saved.customTargetMin, &loadedLow_},
                {kTargetHighEdit, saved.customTargetMax, &loadedHigh_},
                {kTargetHypoEdit, saved.hypoThreshold, &loadedHypo_}};
    // The figure is remembered even when its edit is missing. The cast drops a fraction, just as
    // DisplayText does, so the text and the loaded figure belong to the same whole mg/dL.
    for (const auto& row : rows) {
      if (CTxEdit* edit = Edit(row.id)) edit->SetText(DisplayText(row.value));
      *row.loaded = static_cast<int>(row.value);
    }
    if (!loadedCaptured_ && unitIsMmol_) {
      loadedCaptured_ = 1;
      // Rounded to the single decimal that DisplayText writes, because ToStored compares with ==.
      // For 100 mg/dL the edit reads 5.6, and an unrounded 5.55… would not match it.
      shownLow_ = RoundToOneDecimal(ToDisplayGlucose(loadedLow_));
      shownHigh_ = RoundToOneDecimal(ToDisplayGlucose(loadedHigh_));
      shownHypo_ = RoundToOneDecimal(ToDisplayGlucose(loadedHypo_));
    }
  } catch (const std::exception&) {
    LogMessage(failureLine, 2);
  }
  // Outside the try, so the check box is set and a result returned even after a failure; without a
  // host the result is 0.
  const int useMeter = host && host->reportSettings.targets.useCustomTarget == 0 ? 1 : 0;
  if (meterBox_) meterBox_->SetState(useMeter);
  return useMeter;
}

void CGlucoseTargetForm::ShowRange(bool editable, double lowMgdl, double highMgdl) {
  // Set before the test for the edits, so Check follows the new mode even when there is nothing to
  // show it in.
  rangeEditable_ = editable;
  if (!low_ || !high_) return;
  low_->SetState(editable ? 1 : 0);
  high_->SetState(editable ? 1 : 0);
  // Only the text changes; the figures remembered by Load stay as they were.
  low_->SetText(DisplayText(lowMgdl));
  high_->SetText(DisplayText(highMgdl));
}

int CGlucoseTargetForm::Check(TargetRules rules, const char* failureLine) {
  // May be null; a failing rule is then still logged and refused, just not shown.
  CTxErrorCtrl* error = form_ ? form_->GetErrorCtrl() : nullptr;
  try {
    if (!form_) throw std::runtime_error("no form");
    // Hidden before the rules run, so a message from an earlier check is gone when the values now
    // pass.
    if (error) error->ShowWindow(ui::SW_HIDE);
    // The meter's range is the meter's: only the user's own range answers
    // to the target rules.
    const TargetProblem problem =
        rangeEditable_ ? CheckTargets(rules, unitIsMmol_ != 0, ValueOf(kTargetLowEdit), ValueOf(kTargetHighEdit),
                                      ValueOf(kTargetHypoEdit))
                       : CheckHypoThreshold(rules, unitIsMmol_ != 0, ValueOf(kTargetHypoEdit));
    if (problem.message.empty()) return 1;
    // Zero means that the rule names no edit, and the focus stays where it is.
    if (problem.focus) Focus(problem.focus);
    if (error) {
      error->SetText(problem.message);
      error->ShowWindow(ui::SW_SHOW);
    }
    LogMessage(problem.message, 2);
    return 0;
  } catch (const std::exception&) {
    // Values that cannot be checked are not taken.
    LogMessage(failureLine, 2);
    return 0;
  }
}

bool CGlucoseTargetForm::RangeAllowed() const {
  // Without this test ValueOf would throw for a missing edit, and nothing here would catch it.
  if (!low_ || !high_) return false;
  return TargetRangeAllowed(unitIsMmol_ != 0, ValueOf(kTargetLowEdit), ValueOf(kTargetHighEdit));
}

void CGlucoseTargetForm::Focus(ui::UINT id) {
  if (CTxEdit* edit = Edit(id)) {
    edit->SetFocus();
    edit->SetSel(0, -1);
  }
}

// Runs in a ring, low to high to hypo and on to low again, and the other way round for back. It
// needs no form, only the ids.
ui::UINT CGlucoseTargetForm::NextEdit(ui::UINT from, bool back) {
  switch (from) {
    case kTargetLowEdit: return back ? kTargetHypoEdit : kTargetHighEdit;
    case kTargetHighEdit: return back ? kTargetLowEdit : kTargetHypoEdit;
    case kTargetHypoEdit: return back ? kTargetHighEdit : kTargetLowEdit;
    default: return 0;
  }
}

void CGlucoseTargetForm::RaiseHypoToFloor() {
  if (!hypo_) return;
  hypo_->SetHintAsDefault(1);
  // Has to come before the comparison: an empty edit reads as 0 and would otherwise get the floor
  // instead of its hint.
  if (hypo_->GetWindowText().empty()) hypo_->SetText(hypoHint_);
  // In mmol/L this is trunc(209 / 18) / 10 = 1.1, the same number as the text set below; the two
  // must be changed together.
  const double floor = unitIsMmol_ ? MgdlToMmol(kHypoFloorMgdl) : kHypoFloorMgdl;
  // A typed 15 mg/dL becomes 20, while 20 itself stays. Only the floor is applied here; the
  // configured limits are left to Check.
  if (ValueOf(kTargetHypoEdit) < floor) hypo_->SetText(unitIsMmol_ ? WithUserSeparator("1.1") : "20");
}
