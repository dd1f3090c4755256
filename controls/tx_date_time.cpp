/*
 * Builds and runs a time picker from a row of small edit fields (hour, ":", minutes, AM/PM) and
 * two arrow buttons. Each field filters its own keys, keeps its number in range and tells the
 * picker when it gains the focus; on losing it, a changed field sends WM_TX_TIMEMODIFIED. An arrow
 * click only sends WM_TX_TIME, and CTxDateTime::UpdateTime does the step on the field that had the
 * focus last. Layout depends on order: a field must be created and given its pictures before its
 * width can place the next one, and overlaps are clipped once the positions are final.
 */
#include "controls/tx_date_time.h"

#include <algorithm>
#include <cstdio>

#include "controls/tx_library.h"
#include "controls/tx_messages.h"

using namespace ui;

namespace {

// COLORREF stores blue, green and red from the high byte down; these are greys with three equal
// bytes, so the order makes no difference.
constexpr COLORREF kFieldText = 0x363636;
constexpr COLORREF kFieldTextDisabled = 0x9A9A9A;
constexpr COLORREF kLabelDisabled = 0x7D7D7D;

// 7 becomes "07" and 12 stays "12". The width is a minimum, so a longer number is not cut, and 16
// bytes hold any 32-bit int.
std::string twoDigits(int value) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d", value);
  return text;
}

// The number of a field's leading digits; 0 when it has none.
int leadingNumber(const std::string& text) {
  int n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') break;
    n = n * 10 + (c - '0');
  }
  return n;
}

}  // namespace

// ---------------------------------------------------------------------------
// CTxEditDT

int CTxEditDT::CreateEditCtrl(TimeFormat format, Rect rect, Window* parent, UINT id, int is24Hour) {
  formatRect_ = rect;
  // ES_MULTILINE is needed although one line is shown: an edit control accepts a formatting
  // rectangle, which SetImage and ResizeWindow set, only when it is multiline.
  DWORD style = WS_CHILD | WS_VISIBLE | ES_MULTILINE | ES_AUTOHSCROLL;
  if (format != SEPARATOR) style |= WS_TABSTOP;
  if (!Create(style, rect, parent, id)) return 0;
  // The format has to be known before SetImage runs, since it decides the field's width and
  // whether the font is narrowed.
  SetControlAs(format, is24Hour);
  if (format == SEPARATOR) {
    SetWindowText(":");
    LimitText(1);
  } else {
    LimitText(2);
  }
  return 1;
}

void CTxEditDT::SetImage(int width, const std::string& top, const std::string& bottom, const std::string& left,
                         const std::string& right) {
  top_ = top;
  bottom_ = bottom;
  left_ = left;
  right_ = right;
  if (format_ == SEPARATOR) width = 15;
  tx::Guarded("Image attributes not properly set", 2, [&] {
    // Started from 7 each time, because an earlier call may have narrowed the font for AM/PM.
    font_.width = 7;
    SetFont(font_);
    // A picture that does not load ends the layout there.
    const Image l = tx::LoadPicture(left);
    if (!l) return;
    leftPlace_ = Rect::FromXYWH(0, 0, l.Width(), l.Height());
    const Image r = tx::LoadPicture(right);
    if (!r) return;
    // The right end stops one pixel short of the width: with width 25 and a picture 6 wide it
    // covers x = 18 to 24.
    rightPlace_ = Rect::FromXYWH(width - r.Width() - 1, 0, r.Width(), r.Height());
    const Image t = tx::LoadPicture(top);
    if (!t) return;
    topPlace_ = Rect::FromXYWH(0, 0, width, t.Height());
    const Image b = tx::LoadPicture(bottom);
    if (!b) return;
    bottomPlace_ = Rect::FromXYWH(0, l.Height() - b.Height(), width - 1, b.Height());
    // The text area lies between the left end and the right edge, below the top edge. GetCtrlWidth
    // and ResizeWindow take the window's size from its right and bottom, so changing it moves the
    // neighbouring fields too.
    formatRect_ = Rect(l.Width(), t.Height(), format_ == AMPM ? 30 : width - 1, l.Height());
    if (format_ == AMPM) {
      // "AM" and "PM" keep a pixel off the right end: the letters are
      // narrowed where the font is wider than the field.
      const int room = rightPlace_.left - 1 - formatRect_.left;
      while (font_.width > 4 && std::max(GetTextExtent(font_, "AM").cx, GetTextExtent(font_, "PM").cx) > room)
        --font_.width;
      SetFont(font_);
    }
    // This must come before the centring below: ResizeWindow sets the full formatting rectangle
    // and would overwrite the lowered one.
    ResizeWindow();
    // The line in the middle between the top and the bottom edge.
    const int inside = l.Height() - b.Height() - t.Height();
    const int drop = (inside - GetTextMetrics(font_).height) / 2;
    if (drop > 0) {
      Rect line = formatRect_;
      line.top += drop;
      SetRect(&line);
    }
  });
}

void CTxEditDT::ResizeWindow() {
  // Without a window or with an empty text area there is no size to derive, so nothing moves.
  if (!GetSafeHwnd() || formatRect_.IsEmpty()) return;
  const Rect at = GetRectInParent();
  MoveWindow(at.left, at.top, static_cast<int>(GetCtrlWidth()), formatRect_.bottom, true);
  SetRect(&formatRect_);
}

// For a width of 25 and a right end 6 wide this is 24 + 6 = 30. The picker subtracts an overlap
// from it to place the next field.
UINT CTxEditDT::GetCtrlWidth() const { return static_cast<UINT>(rightPlace_.Width() + formatRect_.right); }

// Only the value 1 selects hours 0 to 23; any other gives 1 to 12. Just the limits change: the
// number held and the text shown are not converted. inRange repeats these limits for typed input,
// so the two have to be changed together.
void CTxEditDT::SetControlAs(TimeFormat format, int is24Hour) {
  format_ = format;
  is24Hour_ = is24Hour;
  if (format == HOUR) {
    min_ = is24Hour == 1 ? 0 : 1;
    max_ = is24Hour == 1 ? 23 : 12;
  } else if (format == MINUTES) {
    min_ = 0;
    max_ = 59;
  } else if (format == AMPM) {
    ampmText_ = "AM";  // shown from the first SetAMPM or step on
  }
}

void CTxEditDT::SetText(const std::string& text) {
  SetWindowText(text);
  SetSel(0, -1);
}

// The value is stored as given, without a range check, and modified_ is not set, so a time set by
// the program does not count as an edit.
void CTxEditDT::SetHour(int value) {
  value_ = value;
  SetWindowText(twoDigits(value));
}

void CTxEditDT::SetAMPM(int am) {
  am_ = am;
  if (format_ != AMPM) return;
  ampmText_ = am ? "AM" : "PM";
  SetWindowText(ampmText_);
}

// The window itself is not disabled; WindowProc turns input away while enabled_ is 0. That flag is
// cleared before the focus moves to the parent, so the WM_KILLFOCUS that follows skips loseFocus:
// the text is not padded and no change is reported.
void CTxEditDT::SetState(int enabled) {
  enabled_ = enabled;
  if (!enabled) {
    hasFocus_ = 0;
    if (GetFocus() == this && GetParent()) GetParent()->SetFocus();
  }
  Invalidate(true);
}

void CTxEditDT::UpdateTime(int up) {
  tx::Guarded("Time not set properly", 2, [&] {
    if (format_ == SEPARATOR) return;
    if (format_ == AMPM) {
      // The shown text is the source, not am_: "AM" gives 0 and so "PM", anything else gives "AM".
      // Both directions do the same.
      am_ = ampmText_ == "AM" ? 0 : 1;
      ampmText_ = am_ ? "AM" : "PM";
      SetText(ampmText_);
    } else {
      // Wraps at the limits: minutes go from 59 up to 00 and from 00 down to 59, with the hour
      // untouched. Because of >=, a value left above a lowered limit returns to range: 18 with a
      // limit of 12 steps up to 1.
      if (up)
        value_ = value_ >= max_ ? min_ : value_ + 1;
      else
        value_ = value_ <= min_ ? max_ : value_ - 1;
      SetText(twoDigits(value_));
    }
    modified_ = 1;
  });
}

bool CTxEditDT::inRange(int n) const {
  if (format_ == HOUR) return is24Hour_ == 1 ? IsValidRange(n, 0, 23) : IsValidRange(n, 1, 12);
  if (format_ == MINUTES) return IsValidRange(n, 0, 59);
  return false;
}

// Lets the edit control apply the key, then reads the text back and undoes it if the number is out
// of range. In a 12-hour field holding "1" with the caret at its end, typing 5 makes "15", which
// is taken back to "1"; typing 2 makes "12", which is kept and selected.
void CTxEditDT::validateInput(UINT ch) {
  const std::string before = GetWindowText();
  int selStart = 0, selEnd = 0;
  // Read before the whole field may be selected below, so that an undo brings back the caret the
  // user had.
  GetSel(selStart, selEnd);
  // A digit that no longer fits a full field starts the field again, as a
  // click on it would have: typing replaces the value.
  if (ch != VK_BACK && LineLength() >= 2 && selStart == selEnd) SetSel(0, -1);
  // Goes straight to the base class: the field's own WindowProc would send WM_CHAR back here
  // without end.
  Edit::WindowProc(WM_CHAR, ch, 1);
  const std::string after = GetWindowText();
  // An emptied field counts as 0, so Backspace may clear minutes or a 24-hour hour, but is undone
  // in a 12-hour field, whose range starts at 1.
  const int n = leadingNumber(after);
  if (!inRange(n)) {
    // Undone: the text and the selection as they were, so that the next
    // digit replaces what was selected.
    SetWindowText(before);
    SetSel(selStart, selEnd);
    return;
  }
  modified_ = 1;
  value_ = n;
  // A complete value stays selected: the next digit starts a new one.
  const int end = LineLength();
  if (ch != VK_BACK && end >= 2)
    SetSel(0, -1);
  else
    SetSel(end, end);
}

void CTxEditDT::typeAmPm(UINT ch) {
  const bool am = ch == 'a' || ch == 'A';
  if (!am && ch != 'p' && ch != 'P') return;
  SetAMPM(am ? 1 : 0);
  SetSel(0, -1);
  modified_ = 1;
}

// lastFocus_ is not cleared by loseFocus. It has to outlast the focus, because clicking an arrow
// can take the focus away before UpdateTime looks for the field to step.
void CTxEditDT::gainFocus() {
  SetSel(0, -1);
  hasFocus_ = 1;
  lastFocus_ = 1;
  if (picker_) picker_->FieldFocused(format_);
}

void CTxEditDT::loseFocus() {
  // Nothing to finish when gainFocus never ran or SetState has already cleared the flag.
  if (!hasFocus_) return;
  // Padded on the left with zeros to two characters ("5" shows "05", an
  // emptied field "00").
  std::string text = GetWindowText();
  if (text.size() < 2) text.insert(0, 2 - text.size(), '0');
  SetWindowText(text);
  // Sent after the padding, so a receiver that reads the field finds the two-character text.
  if (modified_) tx::SendTxNotification(*this, WM_TX_TIMEMODIFIED, 1, 0);
  hasFocus_ = 0;
}

LRESULT CTxEditDT::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_SETFOCUS: {
      // The base class is not told, so a disabled field or the ":" gets no caret, no selection and
      // no hasFocus_, which the keyboard cases below depend on.
      if (!enabled_ || format_ == SEPARATOR) return 0;
      const LRESULT r = Edit::WindowProc(message, wParam, lParam);
      gainFocus();
      return r;
    }
    case WM_KILLFOCUS:
      if (enabled_) loseFocus();
      break;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      // A click takes the whole field, as a picker's part: what is typed
      // next replaces it.
      if (!enabled_ || format_ == SEPARATOR) return 0;
      // SetFocus runs the WM_SETFOCUS case before it returns, so hasFocus_ is already up to date
      // on the next line.
      if (GetFocus() != this) SetFocus();
      if (hasFocus_) SetSel(0, -1);
      return 0;
    case WM_CHAR: {
      if (!enabled_ || !hasFocus_) return 0;
      const UINT ch = static_cast<UINT>(wParam);
      if (format_ == AMPM && ch != VK_TAB) {
        typeAmPm(ch);
        return 0;
      }
      if ((ch >= '0' && ch <= '9') || ch == VK_BACK) {
        validateInput(ch);
        return 0;
      }
      // Tab is left to the base class; every other character that got this far is dropped.
      if (ch == VK_TAB) break;
      return 0;
    }
    case WM_KEYUP:
      if (!enabled_) return 0;
      // Steps on release, so holding an arrow key down changes the value once, not repeatedly.
      if (hasFocus_ && (wParam == VK_DOWN || wParam == VK_UP)) UpdateTime(wParam == VK_UP ? 1 : 0);
      break;
    default:
      break;
  }
  return Edit::WindowProc(message, wParam, lParam);
}

bool CTxEditDT::OnEraseBkgnd(Painter& p) {
  tx::Guarded("Image attributes not properly set", 2, [&] {
    // The fill must come first, as the end and edge pictures are drawn over it.
    p.FillSolidRect(GetClientRect(), RGB(255, 255, 255));
    // The left end closes the hour field, the right end the AM/PM field; the
    // edges run along every field, so the row reads as one box.
    if (format_ == HOUR) p.DrawImage(tx::LoadPicture(left_), leftPlace_);
    if (format_ == AMPM) p.DrawImage(tx::LoadPicture(right_), rightPlace_);
    p.DrawImage(tx::LoadPicture(top_), topPlace_);
    p.DrawImage(tx::LoadPicture(bottom_), bottomPlace_);
  });
  return true;
}

const Brush* CTxEditDT::CtlColor(Painter& dc, UINT) {
  // This is where a disabled field turns grey: SetState only asks for a repaint. The text
  // background matches the brush, and the brush is a member because the caller uses the pointer
  // after the return.
  dc.SetTextColor(enabled_ ? kFieldText : kFieldTextDisabled);
  dc.SetBkColor(white_.color);
  return &white_;
}

// ---------------------------------------------------------------------------
// CTxDateTimeArrow

void CTxDateTimeArrow::PreSubclassWindow() {
  Button::PreSubclassWindow();
  ModifyStyle(BS_TYPEMASK, BS_OWNERDRAW | BS_NOTIFY);
}

void CTxDateTimeArrow::SetImage(const std::string& normal, const std::string& pressed, const std::string& disabled) {
  normal_ = normal;
  pressed_ = pressed;
  disabled_ = disabled;
}

// Only the rectangle's corner counts; the size is that of the normal picture, so SetImage has to
// be called first.
void CTxDateTimeArrow::AdjustPosition(Rect rect) {
  const Image picture = tx::LoadPicture(normal_);
  MoveWindow(rect.left, rect.top, picture.Width(), picture.Height(), true);
}

int CTxDateTimeArrow::GetBtnHeight() const { return tx::LoadPicture(normal_).Height(); }

int CTxDateTimeArrow::SetState(int enabled) {
  enabled_ = enabled;
  Invalidate(true);
  EnableWindow(enabled != 0);
  return enabled_;
}

// The arrow changes no time itself. It passes on the picker's id, or 0 without a picker, and its
// direction.
void CTxDateTimeArrow::OnBnClicked() {
  tx::SendTxNotification(*this, WM_TX_TIME, picker_ ? picker_->GetId() : 0, up_);
}

void CTxDateTimeArrow::DrawItem(DRAWITEMSTRUCT* dis) {
  tx::Guarded("Image not loaded properly", 2, [&] {
    // Disabled goes before pressed here, and there is no fallback to the normal picture: an arrow
    // whose chosen picture does not load draws nothing.
    const std::string& path = (dis->itemState & ODS_DISABLED)   ? disabled_
                              : (dis->itemState & ODS_SELECTED) ? pressed_
                                                                : normal_;
    const Image picture = tx::LoadPicture(path);
    if (picture) dis->dc->DrawImage(picture, 0, 0);
  });
}

// ---------------------------------------------------------------------------
// CTxDateTime

void CTxDateTime::CreateDateTimeCtrl(Rect rect, Window* parent, UINT id, int is24Hour) {
  id_ = id;
  parent_ = parent;
  is24Hour_ = is24Hour;
  is12Hour_ = is24Hour ? 0 : 1;
  const int top = rect.top, bottom = rect.bottom;
  int x = rect.left;
  const std::string left = tx::GetImagePath("left.png"), right = tx::GetImagePath("right.png");
  const std::string top1 = tx::GetImagePath("top1.png"), bottom1 = tx::GetImagePath("bottom1.png");
  tx::Guarded("DateTime control is not in correct format", 2, [&] {
    for (CTxEditDT* field : {&hour_, &separator_, &minutes_, &ampm_}) field->SetDateTimeRef(this);
    hour_.CreateEditCtrl(CTxEditDT::HOUR, rect, parent, id, is24Hour);
    hour_.SetImage(25, tx::GetImagePath("top.png"), tx::GetImagePath("bottom.png"), left, right);
    // Each x is the previous one plus the field's width less an overlap. With a right end 6 wide
    // and rect.left 100, the widths are 30, 20, 30 and 36, so ":" starts at 124, minutes at 134,
    // AM/PM at 158 and the arrows at 194 (195 in 24-hour mode).
    x = rect.left + static_cast<int>(hour_.GetCtrlWidth()) - 6;
    separator_.CreateEditCtrl(CTxEditDT::SEPARATOR, Rect(x, top, x + 1, bottom), parent, id, is24Hour);
    separator_.SetImage(15, top1, bottom1, left, right);
    x += static_cast<int>(separator_.GetCtrlWidth()) - 10;
    minutes_.CreateEditCtrl(CTxEditDT::MINUTES, Rect(x, top, x + 1, bottom), parent, kMinutesId, is24Hour);
    minutes_.SetImage(25, top1, bottom1, left, right);
    // Puts the field right behind the hour in the window order, which is also the order Tab
    // follows; AM/PM is put behind the minutes in the same way.
    minutes_.SetWindowPos(hour_.GetSafeHwnd(), 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    x += static_cast<int>(minutes_.GetCtrlWidth()) - 6;
    ampm_.CreateEditCtrl(CTxEditDT::AMPM, Rect(x, top, x + 1, bottom), parent, id, is24Hour);
    ampm_.SetImage(35, top1, bottom1, left, right);
    ampm_.SetWindowPos(minutes_.GetSafeHwnd(), 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    ampm_.ShowWindow(SW_SHOW);
    ampmShown_ = 1;
    // In 24-hour mode the field stays visible but takes no input until ShowAmPmWindow hides it.
    if (is24Hour) ampm_.SetState(0);
    x += static_cast<int>(ampm_.GetCtrlWidth()) - 2 + (is24Hour ? 1 : 0) + 2;
  });
  up_.SetImage(tx::GetImagePath("upArw_active.PNG"), tx::GetImagePath("upArw_pressed.PNG"),
               tx::GetImagePath("upArw_active_dis.PNG"));
  down_.SetImage(tx::GetImagePath("dwnarw_active.PNG"), tx::GetImagePath("dwnarw_pressed.PNG"),
                 tx::GetImagePath("dwnarw_active_dis.PNG"));
  up_.SetDateTimeRef(this);
  down_.SetDateTimeRef(this);
  up_.Create("-", WS_CHILD | WS_VISIBLE, Rect::FromXYWH(x, top, 1, 1), parent, id + kUpIdOffset);
  down_.Create("-", WS_CHILD | WS_VISIBLE, Rect::FromXYWH(x, top, 1, 1), parent, id + kDownIdOffset);
  // Both arrows are created 1 x 1 and get their real size here, from the pictures set above.
  placeArrows(Rect::FromXYWH(x, top, 1, 1));
  clipOverlaps();
}

void CTxDateTime::clipOverlaps() {
  // Neighbouring fields overlap by a few pixels: a field shows only up to
  // where the next one starts, so that the ":" and the AM/PM letters under
  // it are not hidden.
  auto clip = [](CTxEditDT& field, CTxEditDT* next) {
    if (!field.GetSafeHwnd()) return;
    // A region is in the window's own coordinates, hence the difference of the two left edges: an
    // hour field at 100 with ":" at 124 shows its first 24 pixels.
    const Rect at = field.GetRectInParent();
    if (!next || !next->GetSafeHwnd()) {
      field.SetWindowRgn(std::nullopt);
      return;
    }
    field.SetWindowRgn(Region::FromRect(Rect(0, 0, next->GetRectInParent().left - at.left, at.Height())));
  };
  clip(hour_, &separator_);
  // The AM/PM field's own visibility decides (the AM/PM-shown flag is
  // cleared by every switch, also when the field comes back).
  clip(minutes_, (ampm_.GetStyle() & WS_VISIBLE) ? &ampm_ : nullptr);
}

void CTxDateTime::placeArrows(const Rect& upRect) {
  up_.AdjustPosition(upRect);
  // The down arrow sits directly under the up arrow: at top 10 with a picture 12 high, it starts
  // at 22.
  down_.AdjustPosition(Rect::FromXYWH(upRect.left, upRect.top + up_.GetBtnHeight(), 1, 1));
}

void CTxDateTime::ShowAmPmWindow(int hide, int is24Hour) {
  is24Hour_ = is24Hour;
  Rect arrows = up_.GetRectInParent();
  // The distance the arrows travel, left when the field goes and right when it comes back. Both
  // branches must use the same amount, or the arrows would drift with each switch.
  const int shift = static_cast<int>(ampm_.GetCtrlWidth()) - 6;
  // The field's own visibility: the parent may be hidden while the screen
  // is being built.
  const bool fieldShown = (ampm_.GetStyle() & WS_VISIBLE) != 0;
  if (hide) {
    // A repeated hide has to stop here, otherwise the arrows would move left a second time.
    if (!fieldShown && !ampmShown_) return;
    const Rect before = arrows;
    arrows.Offset(-shift, 0);
    ampm_.ShowWindow(SW_HIDE);
    ampm_.SetState(0);
    if (label_.GetSafeHwnd()) {
      label_.ShowWindow(SW_SHOW);
    } else {
      // Placed from where the arrows stood before the move, as they have just made room. The label
      // is created on the first hide and afterwards only shown or hidden.
      const int labelLeft = before.left - 5;
      label_.CreateStaticControl(tx::GetLocalizedString(1848), Rect(labelLeft, before.top + 5, labelLeft + 50,
                                                                    before.top + 27),
                                 parent_, 0, 0, 0, 0);
      // Fitted to its text: no box of the label's own past it.
      label_.SetFontColor(17, "Arial", kFieldText, FW_THIN, true, 0, 0);
    }
    ampmShown_ = 0;
  } else {
    // With the field still in place the arrows must not move right; only the flag is cleared.
    if (fieldShown || ampmShown_) {
      ampmShown_ = 0;
      return;
    }
    arrows.Offset(shift, 0);
    ampm_.SetState(is24Hour ? 0 : 1);
    ampm_.ShowWindow(SW_SHOW);
    if (label_.GetSafeHwnd()) label_.ShowWindow(SW_HIDE);
  }
  placeArrows(arrows);
  clipOverlaps();
  hour_.SetControlAs(CTxEditDT::HOUR, is24Hour);
}

// A field other than the hour is stepped only when the format reported last and the field's own
// lastFocus_ agree; otherwise the hour is taken. Since losing the focus leaves lastFocus_ set,
// several fields can carry it, and the branches clear it on those not chosen.
void CTxDateTime::UpdateTime(int up) {
  CTxEditDT* field = &hour_;
  int target = CTxEditDT::HOUR;
  if (lastFocusedFormat_ == CTxEditDT::MINUTES && minutes_.IsLastFocus()) {
    field = &minutes_;
    target = CTxEditDT::MINUTES;
    hour_.ClearLastFocus();
  } else if (lastFocusedFormat_ == CTxEditDT::AMPM && ampm_.IsLastFocus()) {
    field = &ampm_;
    target = CTxEditDT::AMPM;
    hour_.ClearLastFocus();
    minutes_.ClearLastFocus();
  } else {
    minutes_.ClearLastFocus();
  }
  if (target != CTxEditDT::AMPM) ampm_.ClearLastFocus();
  field->UpdateTime(up);
  // Returns the focus the arrow took; in an enabled field this also selects the new value.
  field->SetFocus();
  stepTarget_ = target;
}

// With no field marked, the next arrow step goes to the hour.
void CTxDateTime::ResetFocus() {
  hour_.ClearLastFocus();
  minutes_.ClearLastFocus();
  ampm_.ClearLastFocus();
}

// Takes an hour counted from 0 to 23. In 12-hour mode 15 becomes 3 and sets PM, and 0 becomes 12;
// in 24-hour mode the hour passes unchanged.
void CTxDateTime::SetHour(int hour) {
  if (!is24Hour_) {
    if (hour == 0) {
      hour = 12;
    } else if (hour > 12) {
      hour -= 12;
      ampm_.SetAMPM(0);
    }
  }
  hour_.SetHour(hour);
}

void CTxDateTime::SetState(int enabled) {
  up_.SetState(enabled);
  down_.SetState(enabled);
  hour_.SetState(enabled);
  minutes_.SetState(enabled);
  // In 24-hour mode AM/PM has to stay disabled, even when the rest of the picker is enabled.
  if (!is24Hour_) ampm_.SetState(enabled);
  // The label exists only after AM/PM has been hidden once. Its new text colour travels in the
  // message's first parameter.
  if (label_.GetSafeHwnd())
    label_.SendMessage(WM_TX_RESETSELECTION, enabled ? kFieldText : kLabelDisabled, 0);
}

void CTxDateTime::InvalidateWnd() {
  for (Window* part : std::initializer_list<Window*>{&hour_, &separator_, &minutes_, &up_, &down_})
    part->Invalidate(true);
}
