#include "app/wizard/report_target_pref_screen.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "app/host/ui_renderer.h"
#include "app/link/meter_link.h"
#include "app/wizard/report_screen_kit.h"
#include "controls/tx_container.h"
#include "controls/tx_messages.h"
#include "controls/tx_selection.h"
#include "shell/app_config.h"
#include "shell/app_log.h"
#include "shell/checked_format.h"
#include "shell/glucose_units.h"
#include "shell/report_settings.h"
#include "shell/text_date_utils.h"

using namespace reportkit;

namespace {

constexpr int kFormTemplate = 101;
constexpr int kTextTitle = 1113;
constexpr int kTextTitleMmol = 1696;
constexpr int kTextTitleMgdl = 1114;
constexpr int kTextSubtitle = 1256;
constexpr int kTextLabel = 1679;
constexpr int kTextRangeHeading = 1112;
constexpr int kTextHypoHeading = 1125;
constexpr int kTextDisplayHeading = 1602;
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

bool IsMmol(const CUIRenderer* host) { return host && host->meterData.glucoseUnit == 0; }

}  // namespace

HypoLimits ReportHypoLimits(bool mmol) {
  HypoLimits limits {static_cast<double>(ConfigInt("hypoThresholdMin")),
                     static_cast<double>(ConfigInt("hypoThresholdMax"))};
  if (mmol) {
    limits.min = RoundToOneDecimal(MgdlToMmol(static_cast<int>(limits.min)));
    limits.max = RoundToOneDecimal(MgdlToMmol(static_cast<int>(limits.max)));
  }
  return limits;
}

CTxEdit* CReportPreferencesGlucoseTargetView::Edit(ui::UINT id) const {
  switch (id) {
    case kTargetLowEdit: return low_;
    case kTargetHighEdit: return high_;
    case kTargetHypoEdit: return hypo_;
    default: return nullptr;
  }
}

std::string CReportPreferencesGlucoseTargetView::DisplayText(double mgdl) const {
  char text[32];
  const float shown = ToDisplayGlucose(static_cast<int32_t>(mgdl));
  std::snprintf(text, sizeof text, unitIsMmol_ ? "%.1f" : "%.0f", static_cast<double>(shown));
  return WithUserSeparator(text);
}

double CReportPreferencesGlucoseTargetView::ValueOf(ui::UINT id) const {
  CTxEdit* edit = Edit(id);
  if (!edit) throw std::runtime_error("no edit");
  std::string text = edit->GetWindowText();
  // Either separator is read as the decimal point.
  for (char& c : text)
    if (c == ',') c = '.';
  return std::strtod(text.c_str(), nullptr);
}

int32_t CReportPreferencesGlucoseTargetView::ToStored(ui::UINT id, int loaded, double displayedLoaded) const {
  const double value = ValueOf(id);
  if (unitIsMmol_ && value == displayedLoaded) return loaded;
  return ToMgdlGlucose(static_cast<float>(value));
}

int CReportPreferencesGlucoseTargetView::OnCreate(const ui::CREATESTRUCT& cs) {
  if (CScreenView::OnCreate(cs) == -1) return -1;
  host_ = HostOf(*this);
  const ui::Rect c = GetClientRect();
  const int w = c.Width();
  const int h = c.Height();
  const int a = Trunc(0.06 * h);
  CUIRenderer* host = host_;
  int titleText = kTextTitle;
  if (IsLayoutLanguage("ES_US")) titleText = IsMmol(host) ? kTextTitleMmol : kTextTitleMgdl;
  MakeLabel(title_, GetLocalizedString(titleText), ui::Rect(1, a - 5, w - Trunc(0.2 * w), a + 80), *this, 34, kGreen,
            400);
  top_ = a + 60;
  const int extra = AnyLayout({"FR_FR", "DE_DE", "ES_ES", "FR_CA", "ES_US", "NL_NL", "IT_IT", "IN_IN"}) ? 16 : 0;
  const ui::Rect subtitle(1, top_ + 15, 597, top_ + 35 + extra);
  MakeLabel(subtitle_, GetLocalizedString(kTextSubtitle), subtitle, *this, 16, kBody, 400);
  top_ = subtitle.bottom - 9;
  const ui::Rect label(1, top_ + 20, 597, top_ + 52);
  MakeLabel(label_, GetLocalizedString(kTextLabel), label, *this, 16, kBody, 400);
  top_ = label.bottom - 2;
  buildForm(w, h);
  loadTargets();
  showTargetSource();
  return 0;
}

void CReportPreferencesGlucoseTargetView::buildForm(int w, int h) {
  const int formWidth = Trunc(0.98 * w);
  const ui::Rect area(1, top_ + 20, 1 + formWidth, top_ + 20 + Trunc(0.4 * h));
  auto* form = new CTxGuidedDlg(kFormTemplate, this, tx::PanelTemplate(area));
  form->CreateContainer(*this);
  if (!form->GetSafeHwnd()) {
    delete form;
    LogMessage("Minimum and Maximum values are not correct", 2);
    return;
  }
  form_ = form;
  form_->MoveWindow(area, true);
  form_->SetSetting(0, 6, eThreeSections);
  top_ += 20 + Trunc(0.4 * h);
  const CUIRenderer* host = host_;
  unitIsMmol_ = IsMmol(host) ? 1 : 0;
  const int shift = AnyLayout({"FR_FR", "ES_ES", "DE_DE", "ES_US", "NL_NL", "FR_CA", "IT_IT"}) ? 15 : 0;

  ui::Rect cell;
  form_->AddHeading(GetLocalizedString(kTextRangeHeading), "Arial", 18, 700, 1, eFirstSection, kTargetRangeHeading, 0,
                    0, 0, 0);
  if (ui::Window* heading = form_->GetControl(kTargetRangeHeading)) {
    form_->GetLocation(cell, 1, 0, 1);
    heading->MoveWindow(AnyLayout({"ES_ES", "NL_NL", "ES_US", "IT_IT", "IN_IN"})
                            ? ui::Rect(22, 20, 192, 60)
                            : ui::Rect(22, 20, cell.right, cell.bottom),
                        true);
  }
  form_->AddHeading(GetLocalizedString(kTextHypoHeading), "Arial", 18, 700, 5, eFirstSection, kTargetHypoHeading, 1,
                    0, 0, 0);
  if (ui::Window* heading = form_->GetControl(kTargetHypoHeading)) {
    form_->GetLocation(cell, 5, 0, 1);
    heading->MoveWindow(ui::Rect(22, cell.top - 15, cell.right, cell.bottom), true);
  }
  form_->GetLocation(cell, 6, 0, 1);
  form_->AddHeading(GetLocalizedString(kTextDisplayHeading), "Arial", 16, 400,
                    ui::Rect(22, cell.top, formWidth, cell.top + 30), kTargetDisplayHeading, 0, 0, 0);

  // The hints: the configured values in the display unit.
  auto hint = [&](const char* key) {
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
  int dashLeft = 287;
  if (ui::Window* low = form_->GetControl(kTargetLowEdit))
    if (ui::Window* high = form_->GetControl(kTargetHighEdit)) {
      const int gapLeft = low->GetRectInParent().right;
      const int gapRight = high->GetRectInParent().left;
      if (gapRight > gapLeft) dashLeft = (gapLeft + gapRight) / 2 - 6;
    }
  if (dash_.CreateStaticControl("-", ui::Rect(dashLeft, cell.top + shift + 6, dashLeft + 14, cell.bottom), form_, 0,
                                0, 0, 0))
    dash_.SetFontColor(34, "Arial", kBody, 400, true, 0, 0);
  form_->GetLocation(cell, 3, 1, 1);
  form_->AddCheckBoxCtrl(GetLocalizedString(kTextMeterBox) + "\n" + GetLocalizedString(kTextMeterBoxSecond),
                         ui::Rect(cell.left, cell.top - 20, cell.left + 500, cell.bottom - 20), kBoxFill,
                         kTargetMeterBox);
  meterBox_ = dynamic_cast<CTxCtrlCheckBox*>(form_->GetControl(kTargetMeterBox));
  if (meterBox_) {
    meterBox_->SetFontColor(17, "Arial", 100, kBody);
    meterBox_->SetBkColor(kFormFill);
  }
  hypoHint_ = hint("hypoThreshold");
  form_->AddEditCtrl(hypoHint_, editWidth, 4, eSecondSection, kTargetHypoEdit, 3.6f, 0, 9, true);
  for (ui::UINT id : {kTargetLowEdit, kTargetHighEdit, kTargetHypoEdit})
    if (auto* edit = dynamic_cast<CTxEdit*>(form_->GetControl(id))) {
      edit->SetValidation(CTxEdit::kDigits, id == kTargetHypoEdit ? 3 : (unitIsMmol_ ? 4 : 3));
      edit->SetHintAsDefault(1);
      edit->EnableHintedText(0);
      // A narrow field: "10.0" fits in the library's 20-pixel type, not its default 26.
      edit->SetEditFont(20, 400);
    }
  low_ = dynamic_cast<CTxEdit*>(form_->GetControl(kTargetLowEdit));
  high_ = dynamic_cast<CTxEdit*>(form_->GetControl(kTargetHighEdit));
  hypo_ = dynamic_cast<CTxEdit*>(form_->GetControl(kTargetHypoEdit));
  form_->ShowWindow(ui::SW_SHOW);

  const std::string unit = GetLocalizedString(unitIsMmol_ ? kTextUnitMmol : kTextUnitMgdl);
  auto unitLabel = [&](CTxStatic& label, ui::UINT editId, double share, int nudge) {
    CTxEdit* edit = Edit(editId);
    if (!edit) return;
    const ui::Rect e = edit->GetRectInParent();
    const int left = e.left + Trunc(1.2 * e.Width());
    const int top = e.bottom - Trunc(share * e.Height()) + nudge;
    if (label.CreateStaticControl(unit, ui::Rect(left, top, left + 150, top + 18), form_, 0, 0, 0, 0))
      label.SetFontColor(18, "Arial", kGrey, 400, false, 0, 0);
  };
  unitLabel(highUnit_, kTargetHighEdit, 0.8, 2);
  unitLabel(hypoUnit_, kTargetHypoEdit, 0.6, -2);

  form_->AddErrorCtrl("", formWidth - 30, 6, eFirstSection, kTargetError, 1.5f, 0, -16, 0);
  if (CTxErrorCtrl* error = form_->GetErrorCtrl()) {
    error->SetFontColor(15, "Arial", 700);
    error->ShowWindow(ui::SW_HIDE);
  }
  if (unitIsMmol_)
    for (ui::UINT id : {kTargetLowEdit, kTargetHighEdit, kTargetHypoEdit})
      if (CTxEdit* edit = Edit(id)) edit->SetValidation(CTxEdit::kDecimal, 4);
}

void CReportPreferencesGlucoseTargetView::loadTargets() {
  CUIRenderer* host = host_;
  CTxCtrlCheckBox* box = meterBox_;
  try {
    if (!host || !form_) throw std::runtime_error("no host");
    const REPORT_TARGETS& saved = host->reportSettings.targets;
    unitIsMmol_ = IsMmol(host) ? 1 : 0;
    const struct {
      ui::UINT id;
      double value;
      int* loaded;
    } rows[] = {{kTargetLowEdit, saved.customTargetMin, &loadedLow_},
                {kTargetHighEdit, saved.customTargetMax, &loadedHigh_},
                {kTargetHypoEdit, saved.hypoThreshold, &loadedHypo_}};
    for (const auto& row : rows) {
      if (CTxEdit* edit = Edit(row.id)) edit->SetText(DisplayText(row.value));
      *row.loaded = static_cast<int>(row.value);
    }
    if (!loadedCaptured_ && unitIsMmol_) {
      loadedCaptured_ = 1;
      shownLow_ = RoundToOneDecimal(ToDisplayGlucose(loadedLow_));
      shownHigh_ = RoundToOneDecimal(ToDisplayGlucose(loadedHigh_));
      shownHypo_ = RoundToOneDecimal(ToDisplayGlucose(loadedHypo_));
    }
  } catch (const std::exception&) {
    LogMessage("Minimum and Maximum values are not correct", 2);
  }
  if (host) useMeterTargets_ = host->reportSettings.targets.useCustomTarget == 0 ? 1 : 0;
  if (box) box->SetState(useMeterTargets_);
}

void CReportPreferencesGlucoseTargetView::showTargetSource() {
  CUIRenderer* host = host_;
  CTxEdit* low = Edit(kTargetLowEdit);
  CTxEdit* high = Edit(kTargetHighEdit);
  if (!host || !low || !high) return;
  const REPORT_TARGETS& saved = host->reportSettings.targets;
  double lowValue = saved.customTargetMin;
  double highValue = saved.customTargetMax;
  if (useMeterTargets_ && !IsMeterAttachedMode34() && host->meterData.targetOn != 0) {
    lowValue = host->meterData.targetLow;
    highValue = host->meterData.targetHigh;
  }
  low->SetState(useMeterTargets_ ? 0 : 1);
  high->SetState(useMeterTargets_ ? 0 : 1);
  low->SetText(DisplayText(lowValue));
  high->SetText(DisplayText(highValue));
}

void CReportPreferencesGlucoseTargetView::StoreTargets() {
  CUIRenderer* host = host_;
  if (!host) return;
  const int32_t low = ToStored(kTargetLowEdit, loadedLow_, shownLow_);
  const int32_t high = ToStored(kTargetHighEdit, loadedHigh_, shownHigh_);
  const int32_t hypo = ToStored(kTargetHypoEdit, loadedHypo_, shownHypo_);
  const bool range = useMeterTargets_ == 0 || IsMeterAttachedMode34();
  for (CReportSettings* s : {&host->reportSettings, &host->reportSettingsCopy}) {
    REPORT_TARGETS& t = s->targets;
    t.useCustomTarget = useMeterTargets_ == 0 ? 1 : 0;
    if (range) {
      t.customTargetMin = low;
      t.customTargetMax = high;
    }
    t.hypoThreshold = hypo;
    t.meterTargetLow = host->meterData.targetLow;
    t.meterTargetHigh = host->meterData.targetHigh;
  }
}

int CReportPreferencesGlucoseTargetView::Validate() {
  CTxErrorCtrl* error = form_ ? form_->GetErrorCtrl() : nullptr;
  try {
    if (!form_) throw std::runtime_error("no form");
    if (error) error->ShowWindow(ui::SW_HIDE);
    const double low = ValueOf(kTargetLowEdit);
    const double high = ValueOf(kTargetHighEdit);
    const double hypo = ValueOf(kTargetHypoEdit);
    const HypoLimits limits = ReportHypoLimits(unitIsMmol_ != 0);
    std::string message;
    if (low > high) {
      message = GetLocalizedString(kTextHighBelowLow);
    } else if (!unitIsMmol_) {
      auto inRange = [](double v) { return v >= kTargetMinMgdl && v <= kTargetMaxMgdl; };
      if (!inRange(low) || !inRange(high))
        message = FormatLanguageText(kTextRangeMgdl, "Enter targets between %d and %d mg/dL.",
                                     {kTargetMinMgdl, kTargetMaxMgdl});
      else if (hypo < limits.min || hypo > limits.max)
        message = FormatLanguageText(kTextHypoMgdl, "The hypo threshold must not be above %d mg/dL.",
                                     {static_cast<int>(limits.max)});
    } else {
      auto inRange = [](double v) { return v >= kTargetMinMmol && v <= kTargetMaxMmol; };
      if (!inRange(low) || !inRange(high))
        message = FormatLanguageText(kTextRangeMmol, "Enter targets between %.1f and %.1f mmol/L.",
                                     {kTargetMinMmol, kTargetMaxMmol});
      else if (hypo < limits.min || hypo > limits.max)
        message = FormatLanguageText(kTextHypoMmol, "The hypo threshold must not be above %.1f mmol/L.",
                                     {limits.max});
    }
    if (message.empty()) return 1;
    if (error) {
      error->SetText(message);
      error->ShowWindow(ui::SW_SHOW);
    }
    LogMessage(message, 2);
    return 0;
  } catch (const std::exception&) {
    // Values that cannot be checked are not taken.
    LogMessage("User entered values doesn't suit the condition", 2);
    return 0;
  }
}

int CReportPreferencesGlucoseTargetView::onCommit() {
  CTxEdit* hypo = Edit(kTargetHypoEdit);
  if (hypo) {
    hypo->SetHintAsDefault(1);
    if (hypo->GetWindowText().empty()) hypo->SetText(hypoHint_);
    const double floor = unitIsMmol_ ? MgdlToMmol(kHypoFloorMgdl) : kHypoFloorMgdl;
    if (ValueOf(kTargetHypoEdit) < floor) hypo->SetText(unitIsMmol_ ? WithUserSeparator("1.1") : "20");
  }
  if (Validate()) {
    StoreTargets();
    if (CUIRenderer* host = host_) SaveReportSettings(GetReportSettingsPath(), host->reportSettings);
    lastEdited_ = 0;
    return 1;
  }
  if (CTxEdit* edit = lastEdited_ ? Edit(lastEdited_) : nullptr) {
    edit->SetFocus();
    edit->SetSel(0, -1);
  }
  return 0;
}

int CReportPreferencesGlucoseTargetView::onTab(ui::UINT from, bool back) {
  if (!Validate()) return 0;
  ui::UINT to = 0;
  switch (from) {
    case kTargetLowEdit: to = back ? kTargetHypoEdit : kTargetHighEdit; break;
    case kTargetHighEdit: to = back ? kTargetLowEdit : kTargetHypoEdit; break;
    case kTargetHypoEdit: to = back ? kTargetHighEdit : kTargetLowEdit; break;
    default: return 1;
  }
  if (CTxEdit* edit = Edit(to)) {
    edit->SetFocus();
    edit->SetSel(0, -1);
  }
  return 1;
}

void CReportPreferencesGlucoseTargetView::onMeterBox() {
  CTxCtrlCheckBox* box = meterBox_;
  if (!Validate()) {
    if (box) box->SetState(useMeterTargets_);
    return;
  }
  useMeterTargets_ = useMeterTargets_ ? 0 : 1;
  showTargetSource();
}

ui::LRESULT CReportPreferencesGlucoseTargetView::WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) {
  const auto id = static_cast<ui::UINT>(wParam);
  switch (message) {
    case WM_TX_CLICKED:
      if (id == kTargetMeterBox) onMeterBox();
      return 1;
    case WM_TX_EDITEDCTRL:
      if (id == kTargetLowEdit || id == kTargetHighEdit || id == kTargetHypoEdit) lastEdited_ = id;
      return 0;
    case WM_TX_TABEDITCTRL: return onTab(id, lParam == 1);
    case WM_TX_EDITCTRLKILLFOCUS: return onCommit();
    default: return CScreenView::WindowProc(message, wParam, lParam);
  }
}

void CReportPreferencesGlucoseTargetView::OnDestroy() {
  CScreenView::OnDestroy();
  CUIRenderer* host = host_;
  if (!host || !form_ || !Validate()) return;
  StoreTargets();
  SaveReportSettings(GetReportSettingsPath(), host->reportSettings);
}

CReportPreferencesGlucoseTargetView* CReportPreferencesGlucoseTargetModel::CreateView() {
  if (!host) return nullptr;
  return CreateScreenWindow(new CReportPreferencesGlucoseTargetView(), *host, Place(ScreenPlace::Form));
}
