/*
 * Implements three owner-drawn buttons, a check box, a radio button and an on/off switch, which
 * keep their state in members and paint it from picture files. A click arrives in OnBnClicked,
 * which sends the control's id and state through SendTxNotification. The check box and the switch
 * flip their state before they report it; the radio button reports the state it has and leaves the
 * change to SetState. Drawing happens in DrawItem, which loads the picture each time and paints
 * neither picture nor caption when it is missing.
 */
#include "controls/tx_selection.h"

#include <algorithm>

#include "controls/tx_library.h"
#include "controls/tx_messages.h"

using namespace ui;

namespace {

constexpr COLORREF kDisabledText = 0x9A9A9A;
constexpr int kKnobWidth = 22;

// Repaints the part of the parent under a control that paints no background.
void invalidateUnder(Window& control) {
  Window* parent = control.GetParent();
  if (!parent) return;
  const Rect r = control.GetRectInParent();
  // The captions are drawn with a transparent background, so the parent has to erase what was
  // there before.
  parent->InvalidateRect(&r, true);
}

}  // namespace

// ---------------------------------------------------------------------------
// CTxCtrlCheckBox

void CTxCtrlCheckBox::PreSubclassWindow() {
  Button::PreSubclassWindow();
  // Replaces the BS_CHECKBOX type given at creation. An owner-drawn button has no check mark of
  // its own, so the state lives in checked_.
  ModifyStyle(BS_TYPEMASK, BS_OWNERDRAW);
}

bool CTxCtrlCheckBox::CreateCheckBoxControl(const std::string& caption, Rect rect, Window* parent, UINT id) {
  caption_ = caption;
  rect_ = rect;
  // The window has to exist before setImage, which moves it to its final height.
  if (!Create(caption, WS_CHILD | WS_VISIBLE | BS_CHECKBOX, rect, parent, id)) return false;
  setImage(tx::GetImagePath("checked_active.PNG"), tx::GetImagePath("unchecked_active.PNG"));
  return true;
}

void CTxCtrlCheckBox::setImage(const std::string& checked, const std::string& unchecked) {
  checkedPath_ = checked;
  uncheckedPath_ = unchecked;
  // The picture decides the height, whatever the caller gave: a picture 24 high makes the box 32
  // high, or 42 when multiline. Without a picture the given height stays.
  if (const Image picture = tx::LoadPicture(checked)) rect_.bottom = rect_.top + picture.Height() + 8;
  if (multiline_) rect_.bottom += 10;
  MoveWindow(rect_, true);
  Invalidate(true);
}

void CTxCtrlCheckBox::SetBkColor(COLORREF color) {
  background_ = color;
  Invalidate(true);
}

void CTxCtrlCheckBox::SetFontColor(int height, const std::string& face, int weight, COLORREF color) {
  // normalColor_ remembers the colour so that EnableWnd can bring it back after the grey of the
  // disabled state.
  textColor_ = normalColor_ = color;
  const Font font(face, height, weight);
  SetFont(font, true);
  // A one-line box whose caption has line breaks grows to hold its lines.
  if (multiline_ || caption_.find('\n') == std::string::npos) return;
  // Two line breaks make three lines; at 18 pixels each the box needs 3 * 18 + 4 = 58. It only
  // grows here, so a higher box keeps its height.
  const int lines = 1 + static_cast<int>(std::count(caption_.begin(), caption_.end(), '\n'));
  const int needed = lines * GetTextMetrics(font).height + 4;
  if (needed > rect_.Height()) {
    rect_.bottom = rect_.top + needed;
    MoveWindow(rect_, true);
  }
}

void CTxCtrlCheckBox::EnableWnd(int enable) {
  if (enable) {
    checkedPath_ = tx::GetImagePath("checked_active.PNG");
    uncheckedPath_ = tx::GetImagePath("unchecked_active.PNG");
    textColor_ = normalColor_;
  } else {
    checkedPath_ = tx::GetImagePath("checked_inactive.PNG");
    uncheckedPath_ = tx::GetImagePath("unchecked_inactive.PNG");
    // With keepColor_ set, only the pictures show that the box is disabled.
    if (!keepColor_) textColor_ = kDisabledText;
  }
  EnableWindow(enable != 0);
  Invalidate(true);
}

void CTxCtrlCheckBox::SetState(int checked) {
  checked_ = checked;
  Invalidate(true);
}

void CTxCtrlCheckBox::OnBnClicked() {
  // Flipped before the notification so that the receiver gets the new state; any nonzero value
  // counts as checked.
  checked_ = checked_ == 0 ? 1 : 0;
  // The receiver may destroy this control while it handles the click. The weak reference is then
  // null and the repaint is skipped.
  WeakWindow<CTxCtrlCheckBox> self(this);
  tx::SendTxNotification(*this, WM_TX_CLICKED, GetDlgCtrlID(), checked_);
  if (self) invalidateUnder(*this);
}

void CTxCtrlCheckBox::DrawItem(DRAWITEMSTRUCT* dis) {
  tx::Guarded("Check box image not loaded properly", 2, [&] {
    const Image picture = tx::LoadPicture(checked_ ? checkedPath_ : uncheckedPath_);
    if (!picture) return;
    const int w = dis->rcItem.Width(), h = dis->rcItem.Height();
    // In a box 32 high a picture of 24 starts at 16 - 12 = 4; a multiline box keeps it near the
    // top, beside the first line.
    const int y = multiline_ ? 2 : h / 2 - picture.Height() / 2;
    Painter& p = *dis->dc;
    p.DrawImage(picture, 0, y);
    p.SetTextColor(textColor_);
    p.SetBkMode(TRANSPARENT);
    const std::string text = " " + caption_ + " ";
    if (multiline_) {
      p.DrawText(std::string_view(text), Rect(picture.Width() + 2, 0, w, h + 10), DT_WORDBREAK);
    } else if (caption_.find('\n') != std::string::npos) {
      // A caption with a line break keeps it: its lines centred beside the
      // picture, one blank before each.
      std::string lines;
      for (char c : text) {
        lines += c;
        if (c == '\n') lines += ' ';
      }
      Rect block(picture.Width() + 2, 0, w, h);
      // DT_CALCRECT draws nothing and only fits the rectangle to the text, whose height is needed
      // for centring.
      p.DrawText(std::string_view(lines), block, DT_CALCRECT);
      const int top = std::max(0, (h - block.Height()) / 2);
      p.DrawText(std::string_view(lines), Rect(picture.Width() + 2, top, w, h), 0);
    } else {
      p.DrawText(std::string_view(text), Rect(picture.Width() + 2, y, w, h), DT_VCENTER | DT_SINGLELINE);
    }
  });
}

// ---------------------------------------------------------------------------
// CTxRadioCtrl

void CTxRadioCtrl::PreSubclassWindow() {
  Button::PreSubclassWindow();
  // Replaces BS_RADIOBUTTON, so the selection is kept in selected_ and drawn here.
  ModifyStyle(BS_TYPEMASK, BS_OWNERDRAW);
}

bool CTxRadioCtrl::CreateRadioButtonControl(const std::string& caption, Rect rect, Window* parent, UINT id,
                                            int multiline) {
  caption_ = caption;
  rect_ = rect;
  multiline_ = multiline;
  return Create(caption, WS_CHILD | WS_VISIBLE | BS_RADIOBUTTON, rect, parent, id);
}

void CTxRadioCtrl::SetImage(const std::string& selected, const std::string& unselected, COLORREF background) {
  selectedPath_ = selected;
  unselectedPath_ = unselected;
  disabledPath_ = tx::GetImagePath("radio_btn_disabled.png");
  background_ = background;
  const Image picture = tx::LoadPicture(selected);
  // The height is raised only if the picture plus 8 needs more. The given width counts as the
  // caption's, so the picture's is added: 100 and a picture of 24 make 124.
  rect_.bottom = std::max(rect_.bottom, rect_.top + picture.Height() + 8);
  rect_.right += picture.Width();
  MoveWindow(rect_, true);
  Invalidate(true);
}

void CTxRadioCtrl::SetState(int selected) {
  selected_ = selected;
  // Repaints by way of the parent, so the background under the transparent caption is renewed too.
  invalidateUnder(*this);
}

void CTxRadioCtrl::SetFontColor(int height, const std::string& face, int weight) {
  SetFont(Font(face, height, weight), true);
}

void CTxRadioCtrl::EnableWnd(int enable) {
  // Stored first, because DrawItem picks the picture and text colour from it when the window
  // repaints.
  enabled_ = enable;
  EnableWindow(enable != 0);
}

// Neither selects this button nor clears others of its group: the receiver does that through
// SetState.
void CTxRadioCtrl::OnBnClicked() { tx::SendTxNotification(*this, WM_TX_CLICKED, GetDlgCtrlID(), selected_); }

void CTxRadioCtrl::DrawItem(DRAWITEMSTRUCT* dis) {
  tx::Guarded("Image not loaded properly", 2, [&] {
    // The disabled picture is for a selected button only; an unselected one keeps its picture when
    // disabled and changes just its text colour.
    const std::string& path = !selected_ ? unselectedPath_ : enabled_ ? selectedPath_ : disabledPath_;
    const Image picture = tx::LoadPicture(path);
    if (!picture) return;
    const int w = dis->rcItem.Width(), h = dis->rcItem.Height();
    Painter& p = *dis->dc;
    p.SetTextColor(enabled_ ? enabledColor_ : disabledColor_);
    p.DrawImage(picture, 0, multiline_ ? 2 : h / 2 - picture.Height() / 2 + 1);
    p.SetBkMode(TRANSPARENT);
    if (multiline_)
      p.DrawText(std::string_view(caption_), Rect(picture.Width() + 7, 0, w, h), DT_WORDBREAK);
    else
      p.DrawText(std::string_view(" " + caption_ + " "), Rect(picture.Width() + 2, 0, w, h),
                 DT_VCENTER | DT_SINGLELINE);
  });
}

// ---------------------------------------------------------------------------
// CTxInsulinButtonControl

bool CTxInsulinButtonControl::CreateButtonControl(int x, int y, const std::string& onCaption,
                                                  const std::string& offCaption, Window* parent, UINT id) {
  onPath_ = tx::GetImagePath("Btn_Toggle_On.png");
  offPath_ = tx::GetImagePath("Btn_Toggle_Off.png");
  onDisabledPath_ = tx::GetImagePath("Btn_Toggle_On_dis.png");
  offDisabledPath_ = tx::GetImagePath("Btn_Toggle_Off_dis.png");
  onCaption_ = onCaption;
  offCaption_ = offCaption;
  // The "on" picture sets the window's size, and the other three are stretched to it when drawn.
  const Image picture = tx::LoadPicture(onPath_);
  if (!picture) return false;
  if (!Create("", WS_CHILD | WS_VISIBLE, Rect::FromXYWH(x, y, picture.Width(), picture.Height()), parent, id))
    return false;
  SetFont(Font("Arial", 15, FW_BOLD), true);
  return true;
}

// A switch whose picture was missing has no window: nothing to repaint.
void CTxInsulinButtonControl::repaint() {
  if (GetSafeHwnd()) Invalidate(true);
}

void CTxInsulinButtonControl::SetCaption(const std::string& onCaption, const std::string& offCaption) {
  onCaption_ = onCaption;
  offCaption_ = offCaption;
  repaint();
}

void CTxInsulinButtonControl::SetState(int on) {
  on_ = on;
  repaint();
}

int CTxInsulinButtonControl::SetEnableWindow(int enable) {
  // The state is kept even without a window, and the result is the stored value, not the window's
  // earlier state.
  enabled_ = enable;
  repaint();
  if (GetSafeHwnd()) EnableWindow(enable != 0);
  return enabled_;
}

void CTxInsulinButtonControl::OnBnClicked() {
  on_ = on_ ? 0 : 1;
  tx::SendTxNotification(*this, WM_TX_CLICKED, GetDlgCtrlID(), on_);
}

// The caller uses the brush after this returns, so it is a member and not a local.
const Brush* CTxInsulinButtonControl::CtlColor(Painter&, UINT) { return &white_; }

void CTxInsulinButtonControl::DrawItem(DRAWITEMSTRUCT* dis) {
  tx::Guarded("Insulin button image not loaded properly", 2, [&] {
    const std::string& caption = on_ ? onCaption_ : offCaption_;
    const std::string& path = enabled_ ? (on_ ? onPath_ : offPath_) : (on_ ? onDisabledPath_ : offDisabledPath_);
    const Image picture = tx::LoadPicture(path);
    if (!picture) return;
    const Rect& item = dis->rcItem;
    Painter& p = *dis->dc;
    p.DrawImage(picture, Rect(0, 0, item.Width(), item.Height()));
    // Centred in the part the knob does not cover: the knob is at the right
    // when on, at the left when off.
    const int c = p.GetTextExtent(caption).cx;
    // With a picture 70 wide and a caption of 20, x is 24 - 10 = 14 when on; when off the knob's
    // 22 are added, giving 36.
    const int x = (picture.Width() - kKnobWidth) / 2 - c / 2 + (on_ ? 0 : kKnobWidth);
    p.SetTextColor(RGB(255, 255, 255));
    p.SetBkMode(TRANSPARENT);
    p.DrawText(std::string_view(caption), Rect(x, 0, item.right, item.bottom), DT_SINGLELINE | DT_VCENTER | DT_LEFT);
  });
}
