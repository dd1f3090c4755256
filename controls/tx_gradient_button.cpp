/*
 * Paints two clickable controls: a gradient button, which can carry an arrow zone at each end, and
 * a plain text label. In the button, mouse and key messages only update zone_ and hover_ and ask
 * for a repaint; DrawItem turns that state into colours and sets m_bLeftArrow and m_bRightArrow,
 * so those flags tell the zone as of the last paint. rect_ holds the placement that later resizing
 * starts from, and caption widths are measured with the current font, so a font has to be set
 * before the caption is fitted. The label keeps its own text and colours and reports clicks
 * through a notification.
 */
#include "controls/tx_gradient_button.h"

#include <algorithm>

#include "controls/tx_library.h"
#include "controls/tx_messages.h"

using namespace ui;

namespace {

struct Face {
  Argb top, bottom;
};
// By state (pressed, hover, enabled, disabled) and scheme (normal, grey).
constexpr Face kFaces[4][2] = {
    {{0xFF2474A2, 0xFF74B5DC}, {0xFF6F6F71, 0xFFAEAEAF}},
    {{0xFFA4D4F2, 0xFF41A1D4}, {0xFFE0E0E0, 0xFF7B7B7C}},
    {{0xFFA9D1E9, 0xFF3094C8}, {0xFFC9C9C9, 0xFF7E7E80}},
    {{0xFFB8D8EE, 0xFF9AC9E3}, {0xFFC1C1C1, 0xFFBFBFBF}},
};
// These values are the row numbers of kFaces, so both must keep the same order.
enum { kPressed, kHover, kEnabled, kDisabled };

constexpr COLORREF kOuterRing = RGB(238, 238, 238);
// Rings 3, 4 and 5 by [enabled ? 0 : 1][grey].
constexpr COLORREF kInnerRings[2][2][3] = {
    {{RGB(91, 169, 209), RGB(91, 169, 209), RGB(91, 169, 209)},
     {RGB(123, 123, 125), RGB(123, 123, 125), RGB(123, 123, 125)}},
    {{RGB(175, 213, 234), RGB(184, 214, 230), RGB(142, 195, 227)},
     {RGB(183, 183, 183), RGB(183, 183, 183), RGB(183, 183, 183)}},
};
// Dividers of arrow mode by scheme: darker, lighter.
constexpr COLORREF kDividers[2][2] = {{RGB(93, 182, 227), RGB(135, 206, 250)},
                                      {RGB(123, 123, 125), RGB(183, 183, 183)}};

const Font kCaptionFont("Arial", 15, FW_BOLD);

}  // namespace

// ---------------------------------------------------------------------------
// CTxGradiantButton

int CTxGradiantButton::CreateButtonControl(const std::string& caption, Rect rect, Window* parent, UINT id,
                                           int rightAnchored, int arrowMode) {
  int made = 0;
  tx::Guarded("Button creation problem", 2, [&] {
    rightAnchored_ = rightAnchored;
    arrowMode_ = arrowMode;
    caption_ = caption;
    width_ = rect.Width();
    if (!Create(caption, WS_CHILD | WS_VISIBLE, rect, parent, id)) return;
    made = 1;
    CreateFontW();
    const int captionWidth = GetCaptionWidth();
    // The button only grows here, never shrinks. A caption needing 70 in a 60 wide rectangle gives
    // 80, the minimum; one needing 120 gives 120. The anchored edge stays where the caller put it.
    if (captionWidth > rect.Width()) {
      const int width = std::max(captionWidth, 80);
      if (rightAnchored_)
        rect.left = rect.right - width;
      else
        rect.right = rect.left + width;
    }
    rect_ = rect;
    width_ = rect.Width();
    height_ = rect.Height();
    MoveWindow(rect, true);
  });
  return made;
}

void CTxGradiantButton::CreateFontW() { SetFont(kCaptionFont, true); }

// Leaves the window's size alone; a caption that must fit the new font needs SetCaption with
// resize afterwards.
void CTxGradiantButton::SetBtnFont(int height, const std::string& face, int weight) {
  SetFont(Font(face, height, weight), true);
}

// The 20 pixels are room for the frame: DrawItem insets the text by 6 on both sides, which leaves
// 8 spare.
int CTxGradiantButton::GetCaptionWidth() const {
  const Font* f = GetFont();
  return GetTextExtent(f ? *f : kCaptionFont, caption_).cx + 20;
}

void CTxGradiantButton::SetCaption(const std::string& caption, int resize) {
  caption_ = caption;
  if (resize) {
    width_ = GetCaptionWidth();
    if (rightAnchored_)
      rect_.left = rect_.right - width_;
    else
      rect_.right = rect_.left + width_;
    // In arrow mode only the stored rectangle changes, and the window keeps its place and width.
    if (!arrowMode_) MoveWindow(rect_, true);
  }
  Invalidate(true);
}

void CTxGradiantButton::SetWidth(int width) {
  // Starts from the window's real placement, not from rect_, and keeps the left edge even on a
  // right anchored button.
  Rect r = GetRectInParent();
  r.right = r.left + width;
  rect_ = r;
  width_ = width;
  MoveWindow(r, true);
}

void CTxGradiantButton::SetState(int enabled) {
  enabled_ = enabled;
  EnableWindow(enabled != 0);
  Invalidate(true);
}

// The outer quarters count as zones, the middle half as none. For a width of 103 the quarter is
// 25: 0 to 25 is left, 75 to 100 is right, and the two pixels left over by the division belong to
// no zone.
CTxGradiantButton::Zone CTxGradiantButton::zoneAt(int x) const {
  const int q = GetClientRect().Width() / 4;
  if (x <= q) return Zone::Left;
  if (x >= 3 * q && x <= 4 * q) return Zone::Right;
  return Zone::None;
}

LRESULT CTxGradiantButton::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // The zone belongs to the press: a mouse press records where it was, a
  // key press has none.
  if (message == WM_LBUTTONDOWN || message == WM_LBUTTONDBLCLK) zone_ = zoneAt(GET_X_LPARAM(lParam));
  if (message == WM_KEYDOWN && wParam == VK_SPACE) zone_ = Zone::None;
  return CTxButtonBase::WindowProc(message, wParam, lParam);
}

void CTxGradiantButton::OnMouseMove(UINT flags, Point p) {
  // Between presses the zone follows the pointer (the hover look of a zone).
  if (GetCapture() != this) {
    const Zone zone = zoneAt(p.x);
    // Repaints only when the pointer crosses a zone border, not on each move.
    if (arrowMode_ && zone != zone_) Invalidate(true);
    zone_ = zone;
  }
  // One tracking request lasts until OnMouseLeave clears tracking_; a request that failed is tried
  // again on the next move. The hover time of 1 ms makes the hover look appear almost at once.
  if (!tracking_ && enabled_) {
    TRACKMOUSEEVENT tme;
    tme.dwFlags = TME_HOVER | TME_LEAVE;
    tme.hwndTrack = GetSafeHwnd();
    tme.dwHoverTime = 1;
    tracking_ = TrackMouseEvent(&tme) ? 1 : 0;
  }
  CTxButtonBase::OnMouseMove(flags, p);
}

void CTxGradiantButton::OnMouseHover(UINT, Point p) {
  if (GetClientRect().Contains(p)) hover_ = 1;
  Invalidate(true);
}

void CTxGradiantButton::OnMouseLeave() {
  tracking_ = hover_ = 0;
  // During a press the zone stays as recorded, even with the pointer outside the button.
  if (GetCapture() != this) zone_ = Zone::None;
  Invalidate(true);
}

void CTxGradiantButton::drawRings(Painter& p, const Rect& item) const {
  const int disabled = enabled_ ? 0 : 1;
  for (int k = 0; k < 6; ++k) {
    const COLORREF c = k < 3 ? kOuterRing : kInnerRings[disabled][grey_ ? 1 : 0][k - 3];
    p.SelectPen(Pen(PS_SOLID, 1, c));
    // Each ring lies one pixel further in, with its corner size reduced from 10 to 5 to match.
    p.RoundRect(Rect(item).Deflate(k, k), Size(10 - k, 10 - k));
  }
}

// Gives the state's colours to the zone's quarter and the resting colours to the remainder. With w
// = 160 the quarter is 40: a left highlight spans 5 to 40, a right one 120 to 155. quarter_ must
// be current.
void CTxGradiantButton::drawArrowFace(Painter& p, int w, int h, Argb top, Argb bottom, Argb restTop,
                                      Argb restBottom) {
  const int q = quarter_;
  if (zone_ == Zone::Left) {
    m_bLeftArrow = 1;
    // Must come before the rest of the face. At w = 163 this strip ends at 43, and the rest,
    // starting at 40, covers the surplus.
    p.FillGradientVArgb(Rect::FromXYWH(5, 5, w - 3 * q - 5, h - 10), top, bottom);
    // The rest of the face, up to its inner edge.
    p.FillGradientVArgb(Rect(q, 5, w - 5, h - 5), restTop, restBottom);
  } else if (zone_ == Zone::Right) {
    m_bRightArrow = 1;
    p.FillGradientVArgb(Rect::FromXYWH(3 * q, 5, w - 3 * q - 5, h - 10), top, bottom);
    p.FillGradientVArgb(Rect::FromXYWH(5, 5, 3 * q - 5, h - 10), restTop, restBottom);
  } else {
    p.FillGradientVArgb(Rect::FromXYWH(5, 5, w - 10, h - 10), restTop, restBottom);
  }
}

void CTxGradiantButton::drawArrows(Painter& p, int w, int h) const {
  const int q = quarter_;
  const int scheme = grey_ ? 1 : 0;
  for (int x : {q, 3 * q}) {
    p.Line(Point(x, 5), Point(x, h - 4), Pen(PS_SOLID, 1, kDividers[scheme][0]));
    p.Line(Point(x + 1, 5), Point(x + 1, h - 4), Pen(PS_SOLID, 1, kDividers[scheme][1]));
  }
  // A picture that does not load is left out. With w = 160 and h = 40, a 10 by 10 left arrow lands
  // at 13, 15.
  if (const Image left = tx::LoadPicture(tx::GetImagePath("leftArrow.png")))
    p.DrawImage(left, q / 3 - left.Width() / 2 + 5, (h - 10) / 2 - left.Height() / 2 + 5);
  if (const Image right = tx::LoadPicture(tx::GetImagePath("rightArrow.png")))
    p.DrawImage(right, (w - 3 * q - 5) / 2 - right.Width() / 2 + 3 * q + 4, (h - 10) / 2 - right.Height() / 2 + 5);
}

void CTxGradiantButton::DrawItem(DRAWITEMSTRUCT* dis) {
  if (!IsWindowVisible()) return;
  m_bLeftArrow = m_bRightArrow = 0;
  Painter& p = *dis->dc;
  const Rect item = dis->rcItem;
  const int w = item.Width(), h = item.Height();
  const int scheme = grey_ ? 1 : 0;
  // Pressed wins over hover, and hover counts only while enabled.
  const int state = (dis->itemState & ODS_SELECTED) ? kPressed
                    : (hover_ && enabled_)          ? kHover
                    : enabled_                      ? kEnabled
                                                    : kDisabled;
  const Face face = kFaces[state][scheme];
  tx::Guarded("Button coordinates are not set properly", 2, [&] { drawRings(p, item); });
  // Set before the arrow drawing, which takes its borders from it.
  quarter_ = w / 4;
  if (arrowMode_) {
    const Face rest = kFaces[kEnabled][scheme];
    drawArrowFace(p, w, h, face.top, face.bottom, rest.top, rest.bottom);
  } else {
    p.FillGradientVArgb(Rect::FromXYWH(5, 5, w - 10, h - 10), face.top, face.bottom);
  }
  p.SetTextColor(RGB(255, 255, 255));
  p.SetBkMode(TRANSPARENT);
  p.DrawText(std::string_view(caption_), Rect(6, 7, w - 6, h - 9), DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  // Clips the window to rounded corners; done on each paint, so the shape follows a changed size.
  SetWindowRgn(Region::FromRoundRect(item, 13, 13));
  if (arrowMode_) drawArrows(p, w, h);
}

// ---------------------------------------------------------------------------
// CTxButtonStatic

bool CTxButtonStatic::CreateButtonControl(Rect rect, const std::string& text, Window* parent, UINT id) {
  rect_ = rect;
  text_ = text;
  // The window text stays empty because DrawItem paints text_ instead.
  return Create("", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, rect, parent, id);
}

void CTxButtonStatic::SetText(const std::string& text) {
  text_ = text;
  Invalidate(true);
}

void CTxButtonStatic::SetFontColor(int height, const std::string& face, COLORREF color, int weight, bool) {
  const Font font(face, height, weight);
  textColor_ = color;
  SetFont(font, true);
  // The label becomes exactly one line of the new font high; its top and width stay.
  rect_.bottom = rect_.top + GetTextMetrics(font).height;
  MoveWindow(rect_, true);
  Invalidate(true);
}

void CTxButtonStatic::OnBnClicked() {
  // The first parameter is the label object itself and the id comes second, whereas the button's
  // siblings in the edit field pass the id first.
  tx::SendTxNotification(*this, WM_TX_LABELCLICK, reinterpret_cast<WPARAM>(this), GetDlgCtrlID());
}

void CTxButtonStatic::DrawItem(DRAWITEMSTRUCT* dis) {
  Painter& p = *dis->dc;
  // The background must be filled first: text is drawn transparently and would otherwise land on
  // top of the old text.
  p.FillSolidRect(dis->rcItem, background_);
  p.SetTextColor(textColor_);
  p.SetBkMode(TRANSPARENT);
  p.DrawText(std::string_view(text_), dis->rcItem, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
}
