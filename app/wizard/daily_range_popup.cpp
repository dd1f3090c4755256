/*
 * Builds a panel with two date fields and their calendar buttons, captions, link and error line,
 * then reads and updates it by control id. Create comes first: it stores the caller's ids in ids_
 * and the panel in panel_, and the later calls look each control up through these two. While
 * panel_ is null, before Create or after Forget, field gives null, the Show calls do nothing and
 * CalendarPlace gives an empty point.
 */
#include "app/wizard/daily_range_popup.h"

#include <algorithm>

#include "app/wizard/create_reports_rules.h"
#include "app/wizard/meal_target_popup.h"
#include "app/wizard/report_screen_kit.h"
#include "app/wizard/report_tiles.h"
#include "controls/tx_guided_dlg.h"
#include "shell/app_config.h"
#include "shell/app_log.h"
#include "shell/text_date_utils.h"

using reportkit::kGrey;
using reportkit::Trunc;

namespace {

constexpr int kTextStartDate = 1108;
constexpr int kTextEndDate = 1308;

// A field reaches past its width by its border pictures: its calendar
// button goes beside its real right edge, centred on it, so that it shows.
void PlaceBesideField(ui::Window& button, const ui::Window* field) {
  if (!field) return;
  const ui::Rect f = field->GetRectInParent();
  const ui::Rect b = button.GetRectInParent();
  // The button is only ever pushed right: with a field ending at 262 and a button at 250 it goes
  // to 266, while one already at 280 stays there.
  const int left = std::max(b.left, f.right + 4);
  // A field at 40 that is 40 high and a button 20 high give 40 + 10 = 50.
  const int top = f.top + (f.Height() - b.Height()) / 2;
  button.MoveWindow(ui::Rect::FromXYWH(left, top, b.Width(), b.Height()), true);
}

}  // namespace

std::unique_ptr<CTxImageButton> dailypopup::MakeCalendarButton(ui::Window& parent, ui::UINT id, const ui::Rect& rect,
                                                               const ui::Window* field) {
  auto button = std::make_unique<CTxImageButton>();
  if (!button->CreateButtonControl("", rect, &parent, id)) return nullptr;
  button->SetActiveStateImage(reporttiles::Image("CalSelection_active.PNG"));
  button->SetDisabledStateImage(reporttiles::Image("CalSelection.PNG"));
  PlaceBesideField(*button, field);
  return button;
}

bool CDailyRangePopup::Create(ui::Window& parent, ui::Window* handler, ui::Point anchor, ui::Size size, int titleText,
                              const dailypopup::Ids& ids, bool editable) {
  ids_ = ids;
  // The old buttons go before the new panel is made, so a failed Create leaves no button from an
  // earlier one.
  startButton_.reset();
  endButton_.reset();
  panel_ = mealpopup::MakeTilePopup(parent, anchor, size, "Calendar control issues");
  if (!panel_) return false;
  CTxGuidedDlg& p = *panel_;
  p.SetSetting(0, 5, eTwoSections);
  mealpopup::SetTitleAndDoneLink(p, titleText, ids.link);

  auto setUp = [&](ui::UINT id) {
    auto* field = dynamic_cast<CTxEdit*>(p.GetControl(id));
    if (!field) return field;
    // A date of two-digit month and day fills the field in a smaller font.
    field->SetEditFont(17, 400);
    if (editable) {
      field->SetMessageHandler(handler);
      field->SetValidation(CTxEdit::kDate, 10);
    } else {
      field->SetReadOnly(1);
    }
    return field;
  };
  auto makeButton = [&](ui::UINT id, ui::UINT fieldId, const ui::Rect& rect) {
    // The field must already be on the panel here, since its real edge decides where the button
    // ends up; rect gives the size and a first place.
    std::unique_ptr<CTxImageButton> button = dailypopup::MakeCalendarButton(p, id, rect, p.GetControl(fieldId));
    if (button)
      button->SetState(1);
    else
      LogMessage("Button creation problem", 2);
    return button;
  };
  ui::Rect c0;
  p.GetLocation(c0, 3, eFirstSection, 1);
  const int w0 = c0.Width();
  p.AddEditCtrl("", Trunc(0.9 * w0), 3, eFirstSection, ids.startField, 0.0f, 1, 0, false);
  CTxEdit* start = setUp(ids.startField);
  int l = c0.left + Trunc(0.9 * w0);
  startButton_ = makeButton(ids.startButton, ids.startField, ui::Rect(l - 1, c0.top, l + 20, c0.bottom));
  // Without a field the height counts as 0, and the caption starts at the top of the cell.
  const int h0 = start ? start->GetClientRect().Height() : 0;
  if (startCaption_.CreateStaticControl(GetLocalizedString(kTextStartDate),
                                        ui::Rect(c0.left + 2, c0.top + h0, c0.right, c0.bottom), &p, ids.caption, 0u))
    startCaption_.SetFontColor(15, "Arial", kGrey, 700, true, 0, 0);

  ui::Rect c1;
  p.GetLocation(c1, 3, eSecondSection, 1);
  p.AddEditCtrl("", Trunc(0.9 * c1.Width()), 3, eThirdSection, ids.endField, 30.0f, 0, 0, false);
  CTxEdit* end = setUp(ids.endField);
  // The width was taken from the second section's cell but the field went into the third, so its
  // place is read back from the control; c1 stands in when there is none.
  const ui::Rect r = end ? end->GetRectInParent() : c1;
  // For a field from 300 to 480 this gives 462, inside the field; PlaceBesideField then moves the
  // button to 484.
  l = r.left + Trunc(0.9 * r.Width());
  endButton_ = makeButton(ids.endButton, ids.endField, ui::Rect(l - 1, r.top, l + 20, r.bottom));
  const int h1 = end ? end->GetClientRect().Height() : 0;
  if (endCaption_.CreateStaticControl(GetLocalizedString(kTextEndDate),
                                      ui::Rect(c1.left + 37, r.top + h1, c1.right, c1.bottom), &p, ids.caption, 0u))
    endCaption_.SetFontColor(15, "Arial", kGrey, 700, true, 0, 0);

  p.AddErrorCtrl("", p.GetClientRect().Width() - 16, 5, eFirstSection, ids.error, 0.0f, 0, 5, 0);
  mealpopup::StyleErrorLine(p, 0xF4F4F4);
  return true;
}

void CDailyRangePopup::Forget() {
  panel_ = nullptr;
  startButton_.reset();
  endButton_.reset();
}

// Looked up afresh on each call, so no field pointer is kept that could outlive the panel.
CTxEdit* CDailyRangePopup::field(bool start) const {
  return panel_ ? dynamic_cast<CTxEdit*>(panel_->GetControl(start ? ids_.startField : ids_.endField)) : nullptr;
}

void CDailyRangePopup::ShowDates(std::time_t start, std::time_t end) {
  for (const bool isStart : {true, false}) {
    int y = 0, m = 0, d = 0;
    // LocalDate fills year, month, day, but FormatLocaleDate takes month, day, year.
    if (CTxEdit* f = field(isStart); f && createreports::LocalDate(isStart ? start : end, y, m, d))
      f->SetText(FormatLocaleDate(m, d, y));
  }
}

void CDailyRangePopup::ShowError(const std::string& text) {
  CTxErrorCtrl* error = panel_ ? panel_->GetErrorCtrl() : nullptr;
  if (!error) return;
  if (text.empty()) {
    error->ShowWindow(ui::SW_HIDE);
    return;
  }
  error->SetText(text);
  error->ShowWindow(ui::SW_SHOW);
}

ui::Point CDailyRangePopup::CalendarPlace(ui::UINT buttonId, int above) const {
  // Any id other than the start button's selects the end field.
  ui::Window* f = panel_ ? panel_->GetControl(buttonId == ids_.startButton ? ids_.startField : ids_.endField) : nullptr;
  if (!f) return {};
  ui::Rect cell;
  panel_->GetLocation(cell, 2, eSecondSection, 1);
  const ui::Rect r = f->GetWindowRect();
  // In screen coordinates: a field at (400, 300), a cell 100 wide and above = 180 give (350, 120).
  return ui::Point(r.left - Trunc(0.5 * cell.Width()), r.top - above);
}
