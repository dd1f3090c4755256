/*
 * Draws and sizes three kinds of text control. The label holds both a window text and a stored
 * text, and a flag set by SetText decides which one is painted. Creators can mark a label for
 * fitting; SetFontColor then measures the text and moves the window, and a selection message runs
 * that same path to switch between normal and bold. The plain text window paints from its fields,
 * so its setters store a value and invalidate. The error line is an owner-drawn button that takes
 * a new height with each new message.
 */
#include "controls/tx_static.h"

#include <algorithm>

#include "controls/tx_library.h"
#include "controls/tx_messages.h"

using namespace ui;

namespace {

constexpr COLORREF kDisabledText = 0x9A9A9A;

// Measures text in a font as DrawText with DT_CALCRECT does.
DrawTextResult measure(const Font& font, std::string_view text, const Rect& r, UINT format) {
  // An ImagePainter needs no window, so text can be measured outside a paint. DT_CALCRECT draws
  // nothing and only works out the space needed.
  ImagePainter p;
  p.SelectFont(font);
  return p.DrawTextEx(text, r, format | DT_CALCRECT);
}

}  // namespace

// ---------------------------------------------------------------------------
// CTxStatic

CTxStatic::CTxStatic() : font_("Arial", 15, FW_THIN) {}

bool CTxStatic::createIn(const std::string& text, Rect rect, Window* parent, UINT id, DWORD style) {
  // The test is for a coordinate of 0, not for an empty rectangle: Rect(10, 20, 0, 0) becomes 10,
  // 20, 11, 21 and is marked for fitting, while top 20 with bottom 20 is created as it stands.
  if (rect.bottom == 0) {
    rect.bottom = rect.top + 1;
    fit_ = true;
  }
  if (rect.right == 0) {
    rect.right = rect.left + 1;
    fit_ = true;
  }
  return Create(text, style | WS_CHILD | WS_VISIBLE, rect, parent, id);
}

void CTxStatic::sizeToCharacters(const std::string& text, int x, int y) {
  MoveWindow(x, y, std::max(50, tx::CaptionWidth(text)), 22);
}

bool CTxStatic::CreateStaticControl(const std::string& text, int x, int y, Window* parent, UINT id) {
  readOnly_ = false;
  fit_ = true;
  if (!Create(text, WS_CHILD | WS_VISIBLE | SS_NOTIFY, Rect::FromXYWH(x, y, 1, 1), parent, id)) return false;
  // hasStoredText_ stays 0, so painting still uses the window text; this copy serves SetFontColor
  // when the window text is empty.
  storedText_ = text;
  sizeToCharacters(text, x, y);
  return true;
}

bool CTxStatic::CreateStaticControl(const std::string& text, Rect rect, Window* parent, UINT id, UINT ellipsis) {
  ellipsis_ = static_cast<int>(ellipsis);
  if (!createIn(text, rect, parent, id, SS_NOTIFY)) return false;
  storedText_ = text;
  return true;
}

bool CTxStatic::CreateStaticControl(const std::string& text, int x, int y, DWORD style, Window* parent, UINT id) {
  readOnly_ = false;
  fit_ = true;
  // WS_VISIBLE is not added here: the caller's style must include it for the label to show at
  // once.
  if (!Create(text, style | WS_CHILD, Rect::FromXYWH(x, y, 1, 1), parent, id)) return false;
  sizeToCharacters(text, x, y);
  return true;
}

bool CTxStatic::CreateStaticControl(const std::string& text, Rect rect, Window* parent, UINT id, int rightAligned,
                                    int oneLine, int ellipsis) {
  oneLine_ = oneLine;
  ellipsis_ = ellipsis;
  rightAligned_ = rightAligned;
  return createIn(text, rect, parent, id, 0);
}

void CTxStatic::SetText(const std::string& text) {
  storedText_ = text;
  hasStoredText_ = 1;
}

std::string CTxStatic::GetText() const { return hasStoredText_ ? storedText_ : GetWindowText(); }

void CTxStatic::SetColor(COLORREF color) {
  textColor_ = color;
  Invalidate(true);
}

void CTxStatic::SetBkColor(COLORREF color) {
  background_ = color;
  hasBackground_ = 1;
}

Size CTxStatic::GetTextSize() const { return ui::GetTextExtent(font_, GetWindowText()); }

Size CTxStatic::GetSize() {
  size_ = GetClientRect().GetSize();
  return size_;
}

// Fits in two steps: a label marked for fitting first takes the font's height + 2, then the text
// is measured from the resulting rectangle. The first mode that is set wins, in the order one
// line, centred, fit; with none of them the second step is skipped.
void CTxStatic::SetFontColor(int height, const std::string& face, COLORREF color, int weight, bool fit,
                             int oneLineEllipsis, int centred) {
  oneLineEllipsis_ = oneLineEllipsis;
  // resetSelection passes font_.face itself as face. That works because the new Font is complete
  // before it replaces font_, and face is not read afterwards.
  font_ = Font(face, height, weight);
  textColor_ = color;
  centred_ = centred;
  selected_ = weight == FW_BOLD;
  if (fit_) {
    const Rect r = GetRectInParent();
    MoveWindow(r.left, r.top, r.Width(), height + 2, true);
  }

  std::string text = GetWindowText();
  if (text.empty()) text = storedText_;
  const Rect r = GetRectInParent();
  Rect c = r;
  if (oneLineEllipsis_) {
    c = measure(font_, text, c, DT_SINGLELINE).rect;
    // The first measure gives the full width of the line. If a label ends at 110 and its text
    // would reach 150, the right edge goes back to 110 and the text is measured again with the
    // ellipsis.
    if (c.right > r.right) {
      c.right = r.right;
      c = measure(font_, text, c, DT_SINGLELINE | DT_WORD_ELLIPSIS).rect;
    }
  } else if (centred_) {
    // Only the height is taken from the measure. The width stays the label's, since the text is
    // centred within it.
    c.bottom = measure(font_, text, c, DT_WORDBREAK | DT_CENTER).rect.bottom;
    c.right = r.right;
  } else if (fit) {
    c = measure(font_, text, c, DT_WORDBREAK).rect;
    if (c.right > r.right) {
      // Wrapped text is wider than the label only when a single word does not fit. OnPaint reads
      // this flag, so it cuts the word as the second measure does.
      ellipsis_ = 1;
      c.right = r.right;
      c = measure(font_, text, c, DT_WORDBREAK | DT_WORD_ELLIPSIS).rect;
    }
  } else {
    return;
  }
  MoveWindow(c, true);
}

// Only a change of state alters the size: a repeated message with the same state sets the colour
// again but does not add another 20 pixels. A read-only label ignores the message altogether.
void CTxStatic::resetSelection(COLORREF color, bool select) {
  if (readOnly_) return;
  textColor_ = color;
  if (select != selected_) {
    // The cut belonged to the old weight and width; SetFontColor sets it again if it is still
    // needed. The width must change before that call, which measures within the current rectangle.
    ellipsis_ = 0;
    Rect r = GetRectInParent();
    r.right += select ? 20 : -20;
    MoveWindow(r, false);
    SetFontColor(font_.height, font_.face, color, select ? FW_BOLD : FW_NORMAL, oneLine_ == 1, oneLineEllipsis_,
                 centred_);
    selected_ = select;
  }
  Invalidate();
}

LRESULT CTxStatic::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_TX_RESETSELECTION) {
    resetSelection(static_cast<COLORREF>(wParam), lParam == 1);
    return 0;
  }
  return Static::WindowProc(message, wParam, lParam);
}

void CTxStatic::OnStnClicked() {
  clickedId_ = GetDlgCtrlID();
  // The message carries a pointer to this label, so the receiver may use it only while the label
  // exists.
  if (!readOnly_) tx::SendTxNotification(*this, WM_TX_LABELCLICK, reinterpret_cast<WPARAM>(this), labelId_);
}

bool CTxStatic::OnEraseBkgnd(Painter& p) {
  if (hasBackground_) p.FillSolidRect(GetClientRect(), background_);
  return Default() != 0;
}

void CTxStatic::OnPaint(Painter& p) {
  p.SelectFont(font_);
  p.SetBkMode(TRANSPARENT);
  // This must be a copy: DT_MODIFYSTRING below writes the ellipsis into it, and the full text is
  // needed again if the label gets wider.
  std::string text = hasStoredText_ ? storedText_ : GetWindowText();
  Rect r = GetClientRect();
  p.SetTextColor(textColor_);
  if (hasBackground_) {
    p.FillSolidRect(r, background_);
    r.Deflate(10, 10);
  }
  UINT format;
  if (oneLineEllipsis_) {
    // Shortened at a word to the label's width; the rectangle shrinks to it.
    p.DrawText(text, r, DT_SINGLELINE | DT_WORD_ELLIPSIS | DT_MODIFYSTRING | DT_CALCRECT);
    // The calculation shrank the rectangle to the line's height, so the bottom is restored for
    // DT_VCENTER to work. With a background, a client height of 40 gives 30, keeping the 10 pixel
    // margin.
    r.bottom = GetClientRect().bottom - (hasBackground_ ? 10 : 0);
    format = DT_SINGLELINE | DT_VCENTER | DT_LEFT;
  } else if (rightAligned_ == 1) {
    format = DT_WORDBREAK | DT_RIGHT;
  } else if (oneLine_) {
    format = DT_SINGLELINE | DT_VCENTER | DT_LEFT | (ellipsis_ ? DT_END_ELLIPSIS : 0);
  } else {
    format = DT_WORDBREAK | (centred_ ? DT_CENTER : DT_LEFT) | (ellipsis_ ? DT_WORD_ELLIPSIS : 0);
  }
  p.DrawText(std::string_view(text), r, format);
}

// ---------------------------------------------------------------------------
// CTxStaticWnd

bool CTxStaticWnd::CreateWnd(const std::string& text, Rect rect, Window* parent, UINT id, bool verticalCentre,
                             int wrap, int transparent) {
  if (!GetClassInfo(kTxStaticWndClass)) {
    WindowClass cls;
    cls.name = kTxStaticWndClass;
    cls.style = CS_PARENTDC;
    cls.cursor = Cursor::Arrow;
    cls.background = RGB(255, 255, 255);
    if (!RegisterClass(cls)) {
      tx::ReportFailure("CTxStaticWnd::CreateWnd Window class \"sstw\" not registered", 2);
      return false;
    }
  }
  if (!Create(kTxStaticWndClass, "", WS_CHILD | WS_VISIBLE, rect, parent, id)) {
    tx::ReportFailure("CTxStaticWnd::CreateWnd Text window not created", 2);
    return false;
  }
  ShowWindow(SW_SHOW);
  text_ = text;
  verticalCentre_ = verticalCentre;
  wrap_ = wrap;
  transparent_ = transparent;
  return true;
}

void CTxStaticWnd::SetText(const std::string& text) {
  text_ = text;
  Invalidate(true);
}

void CTxStaticWnd::SetFontColor(int height, const std::string& face, int weight, COLORREF text,
                                COLORREF background) {
  font_ = Font(face, height, weight);
  // Setting both colours means that a call made while the text is grey also ends the grey look.
  textColor_ = normalColor_ = text;
  background_ = background;
  Invalidate(true);
}

void CTxStaticWnd::EnableWnd(bool enable) {
  textColor_ = enable ? normalColor_ : kDisabledText;
  Invalidate(true);
}

bool CTxStaticWnd::OnEraseBkgnd(Painter& p) {
  if (transparent_) return true;  // the parent shows through
  return Window::OnEraseBkgnd(p);
}

void CTxStaticWnd::OnPaint(Painter& p) {
  // Until SetFontColor is called there is no font of its own, and the System font is used.
  p.SelectFont(font_ ? *font_ : Font::System());
  p.SetBkMode(TRANSPARENT);
  p.SetTextColor(textColor_);
  // The current client size: the window may have been moved or resized
  // since it was made.
  const Rect c = GetClientRect();
  // Centres a line about 16 pixels high: a client height of 40 gives a top of 12. Wrapped text
  // starts there too and runs on downwards.
  const int top = verticalCentre_ ? c.Height() / 2 - 8 : 0;
  p.DrawText(std::string_view(text_), Rect(0, top, c.Width(), c.Height() + top),
             DT_NOPREFIX | (wrap_ ? DT_WORDBREAK : DT_SINGLELINE));
}

// ---------------------------------------------------------------------------
// CTxErrorCtrl

bool CTxErrorCtrl::CreateErrorControl(const std::string& text, Rect rect, Window* parent, UINT id, COLORREF color,
                                      bool small, bool large) {
  text_ = text;
  color_ = color;
  // small wins when both flags are set.
  if (small)
    rect.bottom = rect.top + 15;
  else if (large)
    rect.bottom = rect.top + 40;
  return Create(text, WS_CHILD | WS_VISIBLE, rect, parent, id);
}

// Replacing the button type with BS_OWNERDRAW is what routes painting to DrawItem.
void CTxErrorCtrl::PreSubclassWindow() { ModifyStyle(BS_TYPEMASK, BS_OWNERDRAW); }

void CTxErrorCtrl::SetText(const std::string& text) {
  text_ = text;
  const Font* f = GetFont();
  const Rect r = GetRectInParent();
  // Only the width limits the text here; the rectangle's height of 0 does not, because the measure
  // extends downwards as lines wrap.
  const int height = measure(f ? *f : Font::System(), " " + text + " ", Rect(0, 0, r.Width(), 0), DT_WORDBREAK).height;
  MoveWindow(r.left, r.top, r.Width(), height, false);
  Invalidate(true);
}

void CTxErrorCtrl::SetFontColor(int height, const std::string& face, int weight) {
  SetFont(Font(face, height, weight), true);
}

void CTxErrorCtrl::DrawItem(DRAWITEMSTRUCT* dis) {
  tx::Guarded("Image not loaded properly", 2, [&] {
    Painter& p = *dis->dc;
    p.SetBkMode(TRANSPARENT);
    p.SetTextColor(color_);
    p.DrawText(std::string_view(text_ + " "), dis->rcItem, DT_WORDBREAK | DT_LEFT | DT_TOP);
  });
}
