/*
 * Lets the user choose the period the reports cover and keeps that choice in the host's saved
 * report settings. The working range lives in rangeStart_ and rangeEnd_: a preset computes it, a
 * typed date or a calendar pick changes one end, and ShowChoice writes it back into the two
 * fields. notADate_ records fields whose text could not be read, because the range then still
 * holds the earlier date. StoreToSettings is the gate for back, next and save: it checks the
 * flags, then the range, and only then touches the settings.
 */
#include "app/wizard/wizard_timeframe_step.h"

#include <utility>

#include "app/host/ui_renderer.h"
#include "app/wizard/create_reports_rules.h"
#include "app/wizard/daily_range_popup.h"
#include "app/wizard/report_screen_kit.h"
#include "controls/tx_messages.h"
#include "reports/report_output_state.h"
#include "shell/app_config.h"
#include "shell/app_log.h"
#include "shell/dates.h"
#include "shell/report_settings.h"

using namespace timeframestep;
using reportkit::AnyLayout;
using reportkit::Trunc;

namespace {

constexpr int kTextHeading = 1259;
constexpr int kTextLine = 1345;
constexpr int kTextPanelHeading = 1270;
// The position in this table is the time-frame code that gets stored: 0 to 3 are the presets and 4
// is kCustomRange. Reordering the texts would change the meaning of saved settings.
constexpr int kTextChoices[5] = {1444, 1445, 1446, 1447, 1521};
constexpr int kTextStartDate = 1108;
constexpr int kTextEndDate = 1308;
constexpr int kTextNotADate = 2864;
constexpr ui::COLORREF kErrorFill = 0xF1F1F1;

// The languages whose longer texts move the date row and the calendar.
bool WideLanguage() { return AnyLayout({"FR_FR", "ES_ES", "ES_US", "FR_CA", "IN_IN"}); }

// "Today" of the step's rules: the local midnight of the report clock's date.
std::time_t Today() { return createreports::MidnightOf(ReportNow()); }

// Gives an empty text when the time cannot be split into a local date.
std::string DateText(std::time_t t) {
  int y = 0, m = 0, d = 0;
  if (!createreports::LocalDate(t, y, m, d)) return {};
  return FormatLocaleDate(m, d, y);
}

}  // namespace

CReportTimeframeView::CReportTimeframeView() = default;

// The calendar buttons go with the view; the panel's own controls go with
// the panel.
CReportTimeframeView::~CReportTimeframeView() = default;

// The kinds must be asked for in the order 5, 6, 8, since each starts from the cursor the one
// before left. With the cursor at 100, a 40 high heading spans 123 to 163 and leaves 148; the
// explanation then spans 161 to 193 and leaves 191, so the panel starts at 211.
void CReportTimeframeView::GetSectionRect(int kind, ui::Rect& rect) {
  const ui::Rect c = GetClientRect();
  const int w = c.Width();
  const int h = c.Height();
  switch (kind) {
    case 5: {
      const int top = cursor_ + 23;
      const bool taller = AnyLayout({"FR_FR", "IT_IT", "ES_ES", "FR_CA", "ES_US", "NL_NL", "IN_IN"});
      rect = ui::Rect(1, top, w - Trunc(0.2 * w), top + (taller ? 73 : 40));
      cursor_ = rect.bottom - 15;
      break;
    }
    case 6: {
      // The rect is input as well here: its left edge is kept, while the other kinds overwrite the
      // whole rect.
      const int left = rect.left;
      const int top = cursor_ + 13;
      rect = ui::Rect(left, top, left + w - Trunc(0.2 * w) - 1, top + 32);
      cursor_ = rect.bottom - 2;
      break;
    }
    case 8: {
      const int top = cursor_ + 20;
      rect = ui::Rect(1, top, 1 + Trunc(0.98 * w), top + Trunc(0.28 * h));
      cursor_ = rect.bottom;
      break;
    }
    default: break;
  }
}

int CReportTimeframeView::OnCreate(const ui::CREATESTRUCT& cs) {
  if (CWizardStepView::OnCreate(cs) == -1) return -1;
  host_ = reportkit::HostOf(*this);
  cursor_ = InitSteps(1);
  ui::Rect r;
  GetSectionRect(5, r);
  reportkit::MakeLabel(heading_, GetLocalizedString(kTextHeading), r, *this, 34, reportkit::kGreen, 400);
  // The next section takes its left edge from this rect. Client coordinates start at 0, and the
  // fallback for a label without a window starts there too, so the explanation begins at 0 either
  // way.
  r = heading_.GetSafeHwnd() ? heading_.GetClientRect() : ui::Rect(0, 0, r.Width(), r.Height());
  GetSectionRect(6, r);
  reportkit::MakeLabel(line_, GetLocalizedString(kTextLine), r, *this, 16, reportkit::kBody, 400);
  r = line_.GetSafeHwnd() ? line_.GetClientRect() : ui::Rect(0, 0, r.Width(), r.Height());
  GetSectionRect(8, r);
  panel_ = reportkit::MakeFormPanel(*this, r, false);
  if (panel_)
    buildPanel();
  else
    LogMessage("Time frame panel not created", 2);
  // The cursor now stands at the panel's bottom edge. The buttons are made even when the panel is
  // null, as the section's height was already counted.
  wizardkit::MakeStepButtons(*this, GetClientRect().Width(), cursor_, {&back_, kBack}, {&next_, kNext},
                             {&save_, kSave});
  // Runs after the panel is built, because it fills the drop-down and the date fields.
  LoadFromSettings();
  return 0;
}

void CReportTimeframeView::buildPanel() {
  CTxGuidedDlg& p = *panel_;
  p.SetSetting(35, 3, eTwoSections);
  p.AddHeading(GetLocalizedString(kTextPanelHeading), "Arial", 18, 700, 1, eFirstSection, kPanelHeading, 0, 1, 0, 0);
  if (ui::Window* heading = p.GetControl(kPanelHeading)) {
    // The heading is moved out of its grid cell, 9 to the left and 7 down, with its size
    // unchanged.
    ui::Rect cell;
    p.GetLocation(cell, 1, 0, 1);
    heading->MoveWindow(ui::Rect(cell.left - 9, cell.top + 7, cell.right - 9, cell.bottom + 7), true);
  }
  p.AddDropDownCtrl(1, eSecondSection, kChoice, 0, 90, WideLanguage() ? 1.0f : 11.0f, 9);
  if (CTxComboCtrl* list = choice()) {
    // Inserting at i makes the list index equal the time-frame code, which LoadFromSettings and
    // StoreToSettings pass on without converting.
    for (int i = 0; i < 5; ++i) list->InsertString(i, GetLocalizedString(kTextChoices[i]), false);
    list->HideComboBox();
  }
  buildDateRow();
  // The error line is created empty and hidden; showError gives it a text when a check fails.
  p.AddErrorCtrl("", p.GetClientRect().Width(), 3, eFirstSection, kError, 1.5f, 0, 20, 0);
  if (CTxErrorCtrl* error = p.GetErrorCtrl()) {
    error->SetFontColor(15, "Arial", 700);
    error->SetBkColor(kErrorFill);
    error->ShowWindow(ui::SW_HIDE);
  }
  p.ShowWindow(ui::SW_SHOW);
}

void CReportTimeframeView::buildDateRow() {
  CTxGuidedDlg& p = *panel_;
  ui::Rect cell;
  p.GetLocation(cell, 2, 1, 1);
  const int cw = cell.Width();
  const bool wide = WideLanguage();
  // Wide languages push the two fields apart: the start field's offset goes from 9 to 4.4 and the
  // end field's from 15 to 19.6.
  const double a = wide ? -4.6 : 0, v = wide ? 4.6 : 0;
  // Here t is negative and is subtracted below, so the start caption moves right: its left edge is
  // cell.left - 69 normally and cell.left - 33 for wide languages.
  const int s = wide ? 36 : 0, t = wide ? -36 : 0, u = wide ? 84 : 0;

  // Date fields as on the create-reports page: digits and "/" only, ten
  // characters, no hint.
  auto asDateField = [](CTxEdit* field) {
    if (!field) return;
    field->SetValidation(CTxEdit::kDate, 10);
    field->EnableHintedText(0);
    field->SetState(0);
  };
  // Each field is added before its calendar button, since MakeCalendarButton is handed the field's
  // control.
  p.AddEditCtrl("", Trunc(0.55 * cw), 2, eSecondSection, kStartField, static_cast<float>(9 + a), 0, 13, false);
  asDateField(Field(kStartField));
  const int startLeft = cell.left + s + Trunc(0.261 * cw);
  startButton_ = dailypopup::MakeCalendarButton(
      p, kStartButton, ui::Rect(startLeft, cell.top + 12, startLeft + 10, cell.bottom), p.GetControl(kStartField));
  if (!startButton_) LogMessage("Calendar image not loaded properly", 2);
  const ui::Rect caption(cell.left - 69 - t, cell.top + 49, cell.right, cell.bottom);
  if (startCaption_.CreateStaticControl(GetLocalizedString(kTextStartDate), caption, &p, kCaption, 0, 0, 0))
    startCaption_.SetFontColor(15, "Arial", reportkit::kGrey, 700, true, 0, 0);

  p.AddEditCtrl("", Trunc(0.55 * cw), 2, eSecondSection, kEndField, static_cast<float>(15 + v), 1, 13, false);
  ui::Rect e;
  if (CTxEdit* field = Field(kEndField)) {
    asDateField(field);
    e = field->GetRectInParent();
  }
  // This button is placed from the end field's actual rectangle in the panel, whereas the start
  // button is placed from the grid cell.
  const int endLeft = e.left + Trunc(0.55 * cw);
  endButton_ = dailypopup::MakeCalendarButton(p, kEndButton, ui::Rect(endLeft, e.top - 1, endLeft + 110, e.bottom),
                                              p.GetControl(kEndField));
  if (!endButton_) LogMessage("Calendar image not loaded properly", 2);
  ui::Rect endCaption = caption;
  endCaption.left = Trunc(1.35 * caption.Width() + 3 + u);
  if (endCaption_.CreateStaticControl(GetLocalizedString(kTextEndDate), endCaption, &p, kCaption, 0, 0, 0))
    endCaption_.SetFontColor(15, "Arial", reportkit::kGrey, 700, true, 0, 0);
}

// Null without a panel, or when the control has another type; callers have to test the result.
CTxComboCtrl* CReportTimeframeView::choice() const {
  return panel_ ? dynamic_cast<CTxComboCtrl*>(panel_->GetControl(kChoice)) : nullptr;
}

CTxEdit* CReportTimeframeView::Field(ui::UINT id) const {
  return panel_ ? dynamic_cast<CTxEdit*>(panel_->GetControl(id)) : nullptr;
}

std::string CReportTimeframeView::ShownError() const {
  CTxErrorCtrl* error = panel_ ? panel_->GetErrorCtrl() : nullptr;
  return error && error->IsWindowVisible() ? error->GetText() : "";
}

// Reads the stored dates into the range first and applies the code last. For a preset that last
// step replaces the stored dates with a range ending today, so a preset saved last week moves
// along with the calendar; only the custom range keeps its stored dates.
void CReportTimeframeView::LoadFromSettings() {
  if (!host_) return;
  const REPORT_DATE_RANGE& stored = host_->reportSettings.dateRange;
  int code = stored.timeFrame;
  // Only a damaged file holds another code: it shows as the 14 days.
  if (code < 0 || code > kCustomRange) code = 1;
  if (CTxComboCtrl* list = choice()) list->SetSelection(code);
  const DATE_RECORD dates[2] = {stored.start, stored.end};
  std::time_t* const targets[2] = {&rangeStart_, &rangeEnd_};
  const ui::UINT fields[2] = {kStartField, kEndField};
  for (int i = 0; i < 2; ++i) {
    const DATE_RECORD& d = dates[i];
    if (CTxEdit* field = Field(fields[i])) field->SetText(FormatLocaleDate(d.month, d.day, d.year));
    // Year 0 stands for a date that was not stored: that end of the range keeps its value, nothing
    // is logged and the other date is still read.
    if (d.year == 0) continue;
    // Converting to a midnight and back shows whether the day exists. A stored 31 February can
    // never come back as 31 February, so one of the comparisons below fails and the date is
    // refused.
    const std::time_t t = createreports::LocalMidnight(d.year, d.month, d.day);
    int y = 0, m = 0, day = 0;
    // A date the calendar does not know (a damaged file) keeps the earlier
    // value, and so do the dates after it.
    if (d.year < 1900 || !createreports::LocalDate(t, y, m, day) || y != d.year || m != d.month || day != d.day) {
      LogMessage("Time and date are not in correct format", 2);
      break;
    }
    *targets[i] = t;
  }
  SetCustomFieldsState(code);
}

void CReportTimeframeView::SetCustomFieldsState(int code) {
  for (ui::UINT id : {kStartField, kEndField})
    if (CTxEdit* field = Field(id)) field->SetState(code == kCustomRange ? 1 : 0);
  ShowChoice(code);
}

void CReportTimeframeView::ShowChoice(int code) {
  // The custom code skips this block and keeps the current range, so switching from a preset to
  // custom starts with the preset's dates in the fields.
  if (code >= 0 && code < kCustomRange) {
    const std::time_t today = Today();
    rangeStart_ = createreports::TimeFrameStart(code, today);
    rangeEnd_ = today;
  }
  const std::pair<ui::UINT, std::time_t> shown[] = {{kEndField, rangeEnd_}, {kStartField, rangeStart_}};
  for (const auto& [id, t] : shown)
    if (CTxEdit* field = Field(id)) {
      field->SetText(DateText(t));
      field->SetErrorState(0);
    }
  // Both fields have just been overwritten from the range, so the flags are cleared along with the
  // error marks; left set, they would make StoreToSettings refuse dates that are no longer shown.
  notADate_[0] = notADate_[1] = false;
}

void CReportTimeframeView::ReadTypedDate(ui::UINT fieldId) {
  CTxEdit* field = Field(fieldId);
  if (!field || (fieldId != kStartField && fieldId != kEndField)) return;
  const bool start = fieldId == kStartField;
  // A result of 0 means the text is no date. After the start field is emptied, for example,
  // rangeStart_ keeps its earlier value and notADate_[0] becomes true.
  const std::time_t typed = createreports::ReadDateText(field->GetWindowText(), ReportNow());
  notADate_[start ? 0 : 1] = typed == 0;
  if (typed != 0) (start ? rangeStart_ : rangeEnd_) = typed;
  field->SetErrorState(typed == 0 ? 1 : 0);
  // A reason shown before is out of date once both fields hold dates; the
  // buttons check the range again.
  if (!notADate_[0] && !notADate_[1]) showError(0);
}

void CReportTimeframeView::showError(int textId) {
  CTxErrorCtrl* error = panel_ ? panel_->GetErrorCtrl() : nullptr;
  if (!error) return;
  if (textId == 0) {
    error->ShowWindow(ui::SW_HIDE);
    return;
  }
  error->SetText(GetLocalizedString(textId));
  error->ShowWindow(ui::SW_SHOW);
}

int CReportTimeframeView::ValidateRange(std::time_t start, std::time_t end) {
  showError(0);
  // The step has no earliest year: the three rules alone decide.
  const int verdict = createreports::CheckDateRange(start, end, Today(), 0);
  if (verdict == 0) return 1;
  if (verdict > 0) showError(verdict);
  return 0;
}

int CReportTimeframeView::StoreToSettings() {
  if (!host_) return 0;
  // This has to come before the range check: an unreadable field leaves the earlier date in the
  // range, which could pass ValidateRange although the user no longer sees it.
  if (notADate_[0] || notADate_[1]) {
    LogMessage("Date entered are not valid", 2);
    showError(kTextNotADate);
    return 0;
  }
  if (ValidateRange(rangeStart_, rangeEnd_) == 0) return 0;
  // Writing starts only after both checks, so a refusal leaves the stored choice and dates as they
  // were. Without a drop-down the stored code is kept.
  REPORT_DATE_RANGE& stored = host_->reportSettings.dateRange;
  if (CTxComboCtrl* list = choice()) stored.timeFrame = list->GetSelection();
  stored.start = createreports::DateRecordOf(rangeStart_);
  stored.end = createreports::DateRecordOf(rangeEnd_);
  return 1;
}

void CReportTimeframeView::openCalendar(ui::UINT buttonId) {
  CTxImageButton* button = buttonId == kStartButton ? startButton_.get() : endButton_.get();
  if (!button || !button->GetSafeHwnd() || !panel_) return;
  ui::Rect cell;
  panel_->GetLocation(cell, 2, 1, 1);
  const ui::Rect b = button->GetWindowRect();
  // The popup opens half a date cell to the left of the button, directly under it. With the button
  // at 600 and a cell 300 wide, x is 450, or 438 for wide languages.
  const int x = b.left - (WideLanguage() ? 12 : 0) - Trunc(0.5 * cell.Width());
  if (!calendar_.GetSafeHwnd() && calendar_.CreatePopup(x, b.bottom, this))
    calendar_.SetSelectedDate(buttonId == kStartButton ? rangeStart_ : rangeEnd_);
  // Set even when the popup was already open, so a pick goes to the end whose button was pressed
  // last.
  pickingStart_ = buttonId == kStartButton;
  Invalidate();
}

ui::LRESULT CReportTimeframeView::onSelectMonthCal(const TxPickedDate* date) {
  if (!date) return 0;
  // Years before 1900 become 0 rather than being converted.
  const std::time_t picked = date->year < 1900 ? 0 : createreports::LocalMidnight(date->year, date->month, date->day);
  (pickingStart_ ? rangeStart_ : rangeEnd_) = picked;
  // A preset keeps showing its own range; the custom range shows the pick.
  if (const CTxComboCtrl* list = choice(); list && list->GetSelection() == kCustomRange) ShowChoice(kCustomRange);
  return 1;
}

ui::LRESULT CReportTimeframeView::onClicked(ui::UINT id) {
  switch (id) {
    case kStartButton:
    case kEndButton: openCalendar(id); return 1;
    case kBack:
    case kNext:
      if (!StoreToSettings()) return 0;
      // StoreToSettings returned 1, so host_ is not null here. The screen change can destroy this
      // view, which is why nothing but a constant is used after it; the same holds for the save
      // branch.
      wizardkit::GoToReportScreen(host_, id == kBack ? kReportConfirmName : kReportSelect);
      return 1;
    case kSave:
      if (!StoreToSettings()) return 0;
      wizardkit::SaveAndFinish(host_, "Report time frame saved successfully");
      return 1;
    default: return 1;
  }
}

ui::LRESULT CReportTimeframeView::WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) {
  switch (message) {
    case WM_TX_CLICKED: return onClicked(static_cast<ui::UINT>(wParam));
    case WM_TX_SELECTMONTHCAL: return onSelectMonthCal(reinterpret_cast<const TxPickedDate*>(lParam));
    case WM_TX_COMBOSELCHANGED:
      // The lParam carries the new list index, which is the time-frame code. Going through
      // SetCustomFieldsState updates the fields' usability and the range together.
      SetCustomFieldsState(static_cast<int>(lParam));
      if (panel_) panel_->Invalidate();
      return 1;
    case WM_TX_EDITEDCTRL:
      ReadTypedDate(static_cast<ui::UINT>(wParam));
      return 0;
    default: return CWizardStepView::WindowProc(message, wParam, lParam);
  }
}

CReportTimeframeView* CReportTimeframeModel::CreateView() {
  // Without a host there is nothing to place the view in, so the caller gets null.
  if (!host) return nullptr;
  return CreateScreenWindow(new CReportTimeframeView(), *host, Place(ScreenPlace::Form));
}
