#pragma once
// The time picker: CTxDateTime, a row of small edit fields (hour, ":",
// minutes, AM/PM; each a CTxEditDT) followed by two stacked arrow buttons
// (CTxBtnUp, CTxBtnDn), in 12-hour or 24-hour mode. In the 24-hour layout the
// AM/PM field is hidden and a label (language text 1848) stands beside the
// arrows.
//
// The picker has no window of its own: its parts are children of the
// picker's parent, which receives their notifications:
// - WM_TX_TIME (picker id, 1 up / 0 down) when an arrow is clicked; the
//   parent answers by calling UpdateTime(lParam) on that picker.
// - WM_TX_TIMEMODIFIED (1, 0) when a field that was changed by typing or
//   stepping loses the focus (every later focus loss, too).
// Ids: the hour, separator and AM/PM fields carry the picker's id, the
// minutes field 0 (kMinutesId), the arrows the id plus 256 and 512. The
// parts tell themselves apart by object, never by id: GetDlgItem(id) finds
// the hour field, the first of them.

#include <string>

#include "controls/tx_static.h"
#include "platform/ui/controls/controls.h"

class CTxDateTime;

class CTxEditDT : public ui::Edit {
 public:
  enum TimeFormat { HOUR = 1, MINUTES = 2, AMPM = 3, SEPARATOR = 4 };

  // A visible child field at the rectangle (a tab stop, except the
  // separator), which shows ":" (1 character at most) for a separator and
  // takes 2 characters otherwise. Returns 1 when made, else 0.
  int CreateEditCtrl(TimeFormat format, ui::Rect rect, ui::Window* parent, ui::UINT id, int is24Hour);
  // The edge pictures (full paths) and the field's layout for that width
  // (15 for a separator): the window becomes right-end width + the
  // formatting rectangle's right edge wide and as high as the left end.
  void SetImage(int width, const std::string& top, const std::string& bottom, const std::string& left,
                const std::string& right);
  // Format and range: hours 0-23 with is24Hour 1, else 1-12; minutes 0-59.
  void SetControlAs(TimeFormat format, int is24Hour);
  // The window text, all of it selected.
  void SetText(const std::string& text);
  // Value and "%02d" text (hour and minutes alike); not a modification.
  void SetHour(int value);
  void SetMinutes(int value) { SetHour(value); }
  // 1 AM, 0 PM; an AM/PM field shows "AM" or "PM".
  void SetAMPM(int am);
  int GetHour() const { return value_; }
  int GetMinutes() const { return value_; }
  int GetAMPM() const { return am_; }
  // Whether the field takes typing and steps; disabling gives the keyboard
  // focus to the parent when the field has it. Repaints.
  void SetState(int enabled);
  int GetState() const { return enabled_; }
  // One step (1 up, 0 down), wrapping around the range; an AM/PM field
  // toggles, a separator does nothing. Marks the field modified.
  void UpdateTime(int up);
  // The field's width: right-end width + formatting rectangle's right edge.
  ui::UINT GetCtrlWidth() const;
  void ResizeWindow();
  int IsFocusAvailable() const { return hasFocus_; }
  int IsLastFocus() const { return lastFocus_; }
  void ClearLastFocus() { lastFocus_ = 0; }
  int IsModified() const { return modified_; }
  TimeFormat GetFormat() const { return format_; }
  static int IsValidRange(int value, int low, int high) { return low <= value && value <= high; }
  void SetDateTimeRef(CTxDateTime* picker) { picker_ = picker; }

  ui::LRESULT WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) override;

 protected:
  bool OnEraseBkgnd(ui::Painter& p) override;
  const ui::Brush* CtlColor(ui::Painter& dc, ui::UINT message) override;

 private:
  // Typing: a digit or backspace is kept when the number stays in range; a
  // digit typed over the selected field or into a full one replaces it.
  void validateInput(ui::UINT ch);
  // "a" or "p" (either case) typed into an AM/PM field.
  void typeAmPm(ui::UINT ch);
  bool inRange(int n) const;
  void gainFocus();
  void loseFocus();

  int value_ = 0;
  int min_ = 0;
  int max_ = 0;
  std::string ampmText_;
  TimeFormat format_ = HOUR;
  ui::Rect formatRect_;
  ui::Font font_{"Arial", 18, ui::FW_NORMAL};
  std::string top_, bottom_, left_, right_;
  ui::Rect leftPlace_, rightPlace_, topPlace_, bottomPlace_;
  int hasFocus_ = 0;
  int am_ = 0;
  int is24Hour_ = 0;
  int enabled_ = 1;
  int modified_ = 0;
  int lastFocus_ = 0;
  CTxDateTime* picker_ = nullptr;
  ui::Brush white_{ui::RGB(255, 255, 255)};
};

// The picker's arrow buttons: owner-drawn, their picture in its own size at
// the top-left corner (the disabled, pressed or normal one), nothing around
// it. A click sends WM_TX_TIME (picker id, 1 up / 0 down) to the parent.
class CTxDateTimeArrow : public ui::Button {
 public:
  void SetImage(const std::string& normal, const std::string& pressed, const std::string& disabled);
  void SetDateTimeRef(CTxDateTime* picker) { picker_ = picker; }
  // Moves the button to the rectangle's top-left corner, sized to its
  // normal picture.
  void AdjustPosition(ui::Rect rect);
  int GetBtnHeight() const;
  // Enables or disables the button and repaints; returns the flag.
  int SetState(int enabled);

  void PreSubclassWindow() override;
  void OnBnClicked() override;
  void DrawItem(ui::DRAWITEMSTRUCT* dis) override;

 protected:
  explicit CTxDateTimeArrow(int up) : up_(up) {}
  bool OnEraseBkgnd(ui::Painter&) override { return true; }

 private:
  int up_;
  std::string normal_, pressed_, disabled_;
  CTxDateTime* picker_ = nullptr;
  int enabled_ = 1;
};

class CTxBtnUp : public CTxDateTimeArrow {
 public:
  CTxBtnUp() : CTxDateTimeArrow(1) {}
};

class CTxBtnDn : public CTxDateTimeArrow {
 public:
  CTxBtnDn() : CTxDateTimeArrow(0) {}
};

class CTxDateTime {
 public:
  static constexpr ui::UINT kUpIdOffset = 256;
  static constexpr ui::UINT kDownIdOffset = 512;
  static constexpr ui::UINT kMinutesId = 0;

  CTxDateTime() = default;
  CTxDateTime(const CTxDateTime&) = delete;
  CTxDateTime& operator=(const CTxDateTime&) = delete;

  // Builds the row at the rectangle's top-left corner as children of parent.
  void CreateDateTimeCtrl(ui::Rect rect, ui::Window* parent, ui::UINT id, int is24Hour);
  // hide 1: the 24-hour layout (AM/PM field hidden, the label shown, the
  // arrows moved left); hide 0: the 12-hour layout. The hour range follows
  // is24Hour. A layout already shown is left as it is, and hide 0 then
  // clears the AM/PM-shown flag (set by the building of the row) too.
  // Whether the field is shown is read from its own style, so the flag
  // changes nothing while the parent is hidden.
  void ShowAmPmWindow(int hide, int is24Hour);
  // Steps the field last focused in this picker (the hour unless the
  // minutes or AM/PM field was), 1 up, 0 down, and gives it the focus.
  void UpdateTime(int up);
  // Forgets which field was last focused.
  void ResetFocus();
  // 12-hour mode: 0 shows 12, 13-23 show h - 12 and set PM.
  void SetHour(int hour);
  void SetMinutes(int minutes) { minutes_.SetMinutes(minutes); }
  void SetAMPM(int am) { ampm_.SetAMPM(am); }
  int GetHour() const { return hour_.GetHour(); }
  int GetMinutes() const { return minutes_.GetMinutes(); }
  int GetAMPM() const { return ampm_.GetAMPM(); }
  void SetState(int enabled);
  void SetControlAs(CTxEditDT::TimeFormat format, int is24Hour) { hour_.SetControlAs(format, is24Hour); }
  void InvalidateWnd();
  ui::UINT GetId() const { return id_; }
  // The field a step went to last (1 hour, 2 minutes, 3 AM/PM).
  int GetStepTarget() const { return stepTarget_; }

  // Called by a field of this picker when it gains the focus.
  void FieldFocused(CTxEditDT::TimeFormat format) { lastFocusedFormat_ = format; }

  CTxEditDT& HourField() { return hour_; }
  CTxEditDT& MinutesField() { return minutes_; }
  CTxEditDT& AmPmField() { return ampm_; }
  CTxEditDT& SeparatorField() { return separator_; }
  CTxBtnUp& UpButton() { return up_; }
  CTxBtnDn& DownButton() { return down_; }
  // The AM/PM-shown flag: set by building the row, cleared by every switch.
  int AmPmShownFlag() const { return ampmShown_; }
  CTxStatic& Label() { return label_; }

 private:
  void placeArrows(const ui::Rect& upRect);
  void clipOverlaps();

  CTxEditDT hour_, minutes_, ampm_;
  ui::UINT id_ = 0;
  int stepTarget_ = 1;
  ui::Window* parent_ = nullptr;
  CTxStatic label_;
  CTxEditDT separator_;
  CTxBtnUp up_;
  CTxBtnDn down_;
  int is24Hour_ = 0;
  int is12Hour_ = 1;
  int ampmShown_ = 0;
  // The format of this picker's field that last gained the focus (kept per
  // picker: two pickers on one screen do not steer each other's steps).
  int lastFocusedFormat_ = 0;
};
