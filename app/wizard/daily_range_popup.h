#pragma once
// The daily-statistics report's own date range as a pop-up under its tile
// (the create-reports page and the wizard's report step): a start and an end
// date field, each with a calendar button and a caption under it, the
// "done" link and an error line. The screen keeps the two dates and their
// rules; the pop-up shows them.

#include <ctime>
#include <memory>
#include <string>

#include "app/screens/dlg_holder.h"
#include "controls/tx_buttons.h"
#include "controls/tx_edit.h"
#include "controls/tx_static.h"

namespace dailypopup {

// The ids a screen gives the pop-up's controls.
struct Ids {
  ui::UINT link;
  ui::UINT startField;
  ui::UINT endField;
  ui::UINT startButton;
  ui::UINT endButton;
  ui::UINT caption;  // both captions under the fields
  ui::UINT error;
};

// A calendar button (the calendar pictures) under parent in rect, moved
// beside the field it belongs to; null when its window could not be made.
std::unique_ptr<CTxImageButton> MakeCalendarButton(ui::Window& parent, ui::UINT id, const ui::Rect& rect,
                                                   const ui::Window* field);

}  // namespace dailypopup

class CDailyRangePopup {
 public:
  // Builds the pop-up under parent at the anchor (a screen point) with the
  // title text. Typed dates (editable: date keys, the fields report to
  // handler) or dates picked with the calendar only (read-only fields).
  // False when its window could not be made.
  bool Create(ui::Window& parent, ui::Window* handler, ui::Point anchor, ui::Size size, int titleText,
              const dailypopup::Ids& ids, bool editable);
  // Forgets the panel (its window went with its parent); the calendar
  // buttons go.
  void Forget();
  CTxGuidedDlgOverlay* panel() const { return panel_; }
  CTxEdit* field(bool start) const;
  CTxImageButton* button(bool start) const { return (start ? startButton_ : endButton_).get(); }

  // The fields show the local dates of the two times (a time without a
  // local date leaves its field as it is).
  void ShowDates(std::time_t start, std::time_t end);
  // The error line: hidden for an empty text, else showing it.
  void ShowError(const std::string& text);
  // Where the month calendar opens for a calendar button: left of the
  // field by half a date cell, its top `above` pixels over the field.
  ui::Point CalendarPlace(ui::UINT buttonId, int above) const;

 private:
  CTxGuidedDlgOverlay* panel_ = nullptr;
  dailypopup::Ids ids_ {};
  std::unique_ptr<CTxImageButton> startButton_;
  std::unique_ptr<CTxImageButton> endButton_;
  CTxStatic startCaption_;
  CTxStatic endCaption_;
};
