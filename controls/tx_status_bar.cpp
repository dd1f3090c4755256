/*
 * Lays out and paints a two-pane bar that covers its parent's client area. The light left pane
 * holds two buttons; the blue right pane holds a meter picture, a state picture with its text, and
 * a third button. SetFirstPaneWidth works out both panes from the parent's width, and the placing
 * methods read them, so the panes must be current before anything is placed. In the right pane
 * each x follows from the widths of the items before it. Clicks reported to the bar are passed on
 * as notifications of its own.
 */
#include "controls/tx_status_bar.h"

#include <cairo.h>

#include <optional>

#include "controls/tx_library.h"
#include "controls/tx_messages.h"
#include "platform/ui/gfx/surface.h"

using namespace ui;

namespace {

// Both pictures share this id, so they are reached through their members and cannot be told apart
// by id.
constexpr UINT kPictureId = 0xFFFF;
constexpr COLORREF kLineBlue = 0xC7932F;
constexpr COLORREF kLineGrey = 0xD2D2D2;

// The picture's size, or nothing when the file cannot be loaded (whatever
// the reason: missing, unreadable, not a picture).
std::optional<Size> pictureSize(const std::string& path) {
  const Image picture = tx::LoadPicture(path);
  if (!picture) return std::nullopt;
  return Size(picture.Width(), picture.Height());
}

}  // namespace

CTxStatusBar::CTxStatusBar(DialogTemplate panelTemplate, int height, std::string meterPicture, Window* parent)
    : Dialog(std::move(panelTemplate), parent), barHeight_(height), meterPicturePath_(std::move(meterPicture)) {}

CTxStatusBar::~CTxStatusBar() = default;

int CTxStatusBar::CreateContainer(Window& parent) {
  Create(GetTemplate(), &parent);
  return 1;
}

bool CTxStatusBar::OnInitDialog() {
  Dialog::OnInitDialog();
  font_ = GetTemplate().font;
  font_.face = "Arial";
  font_.height = 16;
  font_.weight = FW_BOLD;
  // The order matters: the bar takes its final size first, because the panes are computed from it,
  // and the meter picture is then placed by the panes. RefreshDetails does nothing during this
  // call, as there is no meter picture yet, so the panes need the separate call below.
  ChangeDlgSize();
  SetFirstPaneWidth(72);
  SetMeterImage(meterPicturePath_);
  return true;
}

void CTxStatusBar::ChangeDlgSize() {
  Window* parent = GetParent();
  if (!parent) return;
  const Rect c = parent->GetClientRect();
  MoveWindow(0, 0, c.Width(), c.Height(), true);
  barHeight_ = c.Height();
  RefreshDetails();
}

void CTxStatusBar::SetStatusCtrlHeight(int height) {
  barHeight_ = height;
  ChangeDlgSize();
  RedrawWindow(nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
}

void CTxStatusBar::SetFirstPaneWidth(int percent) {
  Window* parent = GetParent();
  const int parentWidth = parent ? parent->GetClientRect().Width() : 0;
  // The division rounds down and the second pane takes the rest, so no gap is left: a parent 333
  // wide at 72 percent gives panes 0 to 239 and 239 to 333. Without a parent both panes have no
  // width.
  pane1_ = Rect(0, 0, parentWidth * percent / 100, GetWindowRect().Height());
  pane2_ = Rect(pane1_.right, 0, parentWidth, GetClientRect().Height());
}

void CTxStatusBar::RefreshDetails() {
  if (!meterPicture_.GetSafeHwnd()) return;
  SetFirstPaneWidth(72);
  meterX_ = pane2_.left;
  meterPicture_.MoveWindow(pane2_.left + 10, 0, meterPicture_.GetRealWidth(), meterPicture_.GetRealHeight(), true);
  // With the pane starting at 720 and a meter 60 wide, the state picture goes to 720 + 10 + 60 + 5
  // = 795. If that picture is 20 wide and its text 50, the button lands at 875.
  const int x2 = pane2_.left + 10 + meterPicture_.GetRealWidth() + 5;
  if (statePicture_.GetSafeHwnd())
    statePicture_.MoveWindow(x2, pane2_.Height() / 2 - statePicture_.GetRealHeight() / 2,
                             statePicture_.GetRealWidth(), statePicture_.GetRealHeight(), true);
  SetBtnPosition(BUTTON1, x2 + statePicture_.GetRealWidth() + stateTextWidth_ + 10);
}

void CTxStatusBar::SetMeterImage(const std::string& path) {
  tx::Guarded("Meter Image not properly set", 2, [&] {
    meterX_ = pane2_.left;
    // The picture is loaded for its size before the control is touched, so a file that cannot be
    // loaded leaves the present picture in place.
    const std::optional<Size> size = pictureSize(path);
    if (!size) return;
    // The picture stands on the bar's lower edge: a client height of 60 and a picture 50 high give
    // a top of 10.
    const int top = GetClientRect().bottom - size->cy;
    if (meterPicture_.GetSafeHwnd())
      meterPicture_.MoveWindow(meterX_ + 10, top, size->cx, size->cy, true);
    else
      meterPicture_.CreatePictureControl(Rect(meterX_ + 10, top, 0, 0), this, 0, kPictureId);
    meterPicture_.SetImageFilePath(path);
  });
}

void CTxStatusBar::ShowMeterImage(bool show) {
  if (!meterPicture_.GetSafeHwnd()) return;
  meterPicture_.ShowWindow(show ? SW_SHOWNORMAL : SW_HIDE);
  meterPicture_.Invalidate(true);
}

// A button that already has a window is reused with a new id, caption and place, so AttachButton
// can be called again for the same button.
void CTxStatusBar::attach(CTxGradiantButton& button, const std::string& caption, const Rect& r, UINT id) {
  if (!button.GetSafeHwnd()) {
    button.CreateButtonControl(caption, r, this, id, 0, 0);
    return;
  }
  button.SetDlgCtrlID(id);
  button.SetCaption(caption, 0);
  button.MoveWindow(r, true);
  button.SetWidth(r.Width());
}

void CTxStatusBar::AttachButton(STATUSBUTTONS which, const std::string& caption, int width, int height, UINT id) {
  // One top is shared by all three buttons: SetBtnPosition uses the value of the latest
  // AttachButton call, whichever button that was for. A pane 60 high and a button 30 high give 15.
  buttonsTop_ = pane2_.Height() / 2 - height / 2;
  switch (which) {
    case BUTTON1: {
      Rect r;
      // The place and the 80 by 30 size come from GetLocation; the width argument is not used for
      // this button.
      GetLocation(r);
      attach(button1_, caption, r, id);
      button1_.SetBtnFont(14, "Arial", FW_NORMAL);
      r.right = r.left + 80;
      button1_.SetSize(r);
      button1_.ShowWindow(SW_HIDE);
      break;
    }
    case BUTTON2: {
      const int x = static_cast<int>(pane1_.right * 0.26);
      button2Rect_ = Rect(x, buttonsTop_, x + width, buttonsTop_ + height);
      attach(button2_, caption, button2Rect_, id);
      button2_.SetBtnFont(15, "Arial", FW_BOLD);
      break;
    }
    case BUTTON3: {
      // The place depends on the second button's present width, so that button must be attached
      // first. With the left pane ending at 720 and a second button 100 wide, 187.2 + 100 + 10 is
      // cut to 297.
      const int x = static_cast<int>(pane1_.right * 0.26 + button2_.GetWidth() + 10);
      attach(button3_, caption, Rect(x, buttonsTop_, x + width, buttonsTop_ + height), id);
      button3_.SetBtnFont(15, "Arial", FW_BOLD);
      break;
    }
  }
}

void CTxStatusBar::SetButtonCaption(STATUSBUTTONS which, const std::string& caption, UINT id) {
  CTxGradiantButton* button = GetControl(which);
  if (!button || !button->GetSafeHwnd()) return;
  if (which == BUTTON1) {
    button->SetArrowMode(1);
    // Only this button takes the new id, so its clicks can be reported under another id as its
    // caption changes; for the other two the id argument is ignored.
    button->SetDlgCtrlID(id);
  } else if (which == BUTTON3) {
    button->SetBtnAsGrey(1);
  }
  button->SetCaption(caption, 1);
}

void CTxStatusBar::SetSameSize() {
  if (!button2_.GetSafeHwnd() || !button3_.GetSafeHwnd()) return;
  if (button2_.GetWidth() < button3_.GetWidth())
    button2_.SetWidth(button3_.GetWidth());
  else if (button3_.GetWidth() < button2_.GetWidth())
    button3_.SetWidth(button2_.GetWidth());
  // The second button may just have grown, so the third is placed again from its new width, 20
  // pixels after it: left 187 and width 100 give 307.
  button3_.MoveWindow(button2Rect_.left + button2_.GetWidth() + 20, button2Rect_.top, button3_.GetWidth(),
                      button3_.GetHeight(), true);
}

void CTxStatusBar::EnableButton(STATUSBUTTONS which, bool show) {
  CTxGradiantButton* button = GetControl(which);
  if (!button || !button->GetSafeHwnd()) return;
  // show counts only for the second and third buttons; BUTTON1 is hidden either way.
  button->ShowWindow(which != BUTTON1 && show ? SW_SHOWNORMAL : SW_HIDE);
}

void CTxStatusBar::SetBtnPosition(STATUSBUTTONS which, int x) {
  CTxGradiantButton* button = GetControl(which);
  if (!button || !button->GetSafeHwnd()) return;
  const Rect c = button->GetClientRect();
  button->MoveWindow(x, buttonsTop_, c.Width(), c.Height(), true);
}

CTxGradiantButton* CTxStatusBar::GetControl(STATUSBUTTONS which) {
  switch (which) {
    case BUTTON1:
      return &button1_;
    case BUTTON2:
      return &button2_;
    case BUTTON3:
      return &button3_;
  }
  return nullptr;
}

// More than a query: once the first button has a window, this also moves it there. A right pane
// ending at 1000 and 60 high gives 890, 17, 970, 47.
void CTxStatusBar::GetLocation(Rect& r) {
  r.left = pane2_.right - 110;
  r.top = pane2_.Height() / 2 - 13;
  r.bottom = r.top + 30;
  // The button is 80 pixels wide wherever it is placed.
  r.right = r.left + 80;
  if (button1_.GetSafeHwnd()) button1_.MoveWindow(r, true);
}

void CTxStatusBar::SetStateImageAndText(const std::string& path, const std::string& text) {
  tx::Guarded("Image text not properly set", 2, [&] {
    const std::optional<Size> size = pictureSize(path);
    if (!size) return;
    // The 15 is the 10 before the meter plus the 5 after it in RefreshDetails. Change both
    // together, or the state picture will jump at the next resize.
    const int x = meterX_ + meterPicture_.GetRealWidth() + 15;
    const int y = pane2_.Height() / 2 - size->cy / 2;
    if (statePicture_.GetSafeHwnd())
      statePicture_.MoveWindow(x, y, size->cx, size->cy, true);
    else
      statePicture_.CreatePictureControl(Rect(x, y, 0, 0), this, 0, kPictureId);
    stateText_ = text;
    // Measured now because RefreshDetails needs the width to place the first button, possibly
    // before the next paint.
    stateTextWidth_ = GeTextLength(text);
    statePicture_.SetImageFilePath(path);
    // The next paint draws the text over a fresh pane: drawn at once, a new
    // state's text would stand over the old one.
    Invalidate();
  });
}

void CTxStatusBar::SetStateImage(const std::string& path) {
  // Neither creates nor moves the control: SetStateImageAndText must have made it first.
  if (statePicture_.GetSafeHwnd()) statePicture_.SetImageFilePath(path);
}

void CTxStatusBar::SetText(const std::string& text) {
  stateText_ = text;
  Invalidate(true);
}

int CTxStatusBar::GeTextLength(const std::string& text) const { return GetTextExtent(font_, text).cx; }

void CTxStatusBar::SetStateText(Painter& dc, const std::string& text) {
  if (!statePicture_.GetSafeHwnd()) return;
  dc.SelectFont(font_);
  const Rect r = statePicture_.GetRectInParent();
  const int x = r.left + statePicture_.GetRealWidth() + 3;
  const int y = r.top + statePicture_.GetRealHeight() / 2 - fontHeight_ / 2;
  dc.SetBkMode(TRANSPARENT);
  dc.SetTextColor(RGB(255, 255, 255));
  dc.TextOut(x, y, text);
  // SetText changes the text without measuring it, so the width is brought up to date here, at the
  // paint.
  stateTextWidth_ = GeTextLength(text);
}

LRESULT CTxStatusBar::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_TX_CLICKED) {
    tx::SendTxNotification(*this, WM_TX_CLICKED, wParam, lParam);
    return 1;
  }
  return Dialog::WindowProc(message, wParam, lParam);
}

void CTxStatusBar::OnPaint(Painter& p) {
  const Rect c = GetClientRect();
  const int h = pane1_.bottom / 2;
  p.FillGradientVArgb(Rect::FromXYWH(0, 0, pane1_.Width(), h + 5), 0xFFFBFBFB, 0xFFF6F6F6);
  // Covers the gradient's last 5 rows, so it must come second. The extra 2 rows make up for the
  // halving: a pane 61 high gives h = 30, and the fill reaches row 62.
  p.FillSolidRect(Rect::FromXYWH(0, h, pane1_.Width(), h + 2), RGB(0xEF, 0xEF, 0xEF));
  if (pane2_.IsEmpty()) return;

  cairo_surface_t* surface = CreateCairoSurface(p);
  cairo_t* cr = cairo_create(surface);
  cairo_rectangle(cr, pane2_.left, pane2_.top, pane2_.Width(), pane2_.Height());
  cairo_pattern_t* gradient = cairo_pattern_create_linear(0, 0, 0, pane2_.Height());
  cairo_pattern_add_color_stop_rgba(gradient, 0, 135 / 255.0, 202 / 255.0, 236 / 255.0, 0.6);
  cairo_pattern_add_color_stop_rgba(gradient, 0.6, 80 / 255.0, 177 / 255.0, 227 / 255.0, 1);
  cairo_set_source(cr, gradient);
  // Keeps the path, which the stroke below uses for the outline; a plain cairo_fill would clear
  // it.
  cairo_fill_preserve(cr);
  p.NoteDrawnFill(pane2_);
  // The context holds its own reference to the gradient, so this one can be released while it is
  // still the source.
  cairo_pattern_destroy(gradient);
  cairo_set_source_rgba(cr, 80 / 255.0, 177 / 255.0, 227 / 255.0, 0.8);
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);
  cairo_destroy(cr);
  cairo_surface_destroy(surface);

  // The lines come after the fills, which would cover them. The grey line is last and runs the
  // full width, so it lies over the thicker blue one in the top row.
  p.Line(Point(pane1_.right, 0), Point(pane1_.right, h), Pen(PS_SOLID, 1, kLineBlue));
  p.Line(Point(pane2_.left, c.top), Point(c.right, c.top), Pen(PS_SOLID, 3, kLineBlue));
  p.Line(Point(0, 0), Point(c.right, 0), Pen(PS_SOLID, 1, kLineGrey));
  SetStateText(p, stateText_);
}
