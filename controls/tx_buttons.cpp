/*
 * Creates owner-drawn buttons, paints them from picture files and reports their clicks. Creation
 * can size a window to its caption, and the width found is kept in width_, from which the
 * three-piece buttons later work out how many middle tiles to draw. The setters store file paths,
 * and DrawItem loads the pictures again on every paint, choosing them by the item state or, for
 * the tab, by its active flag. Painting runs inside tx::Guarded, so an early return ends just that
 * paint and whatever was drawn before it stays.
 */
#include "controls/tx_buttons.h"

#include <algorithm>
#include <optional>

#include "controls/tx_library.h"
#include "controls/tx_messages.h"

using namespace ui;

namespace {

constexpr COLORREF kWhite = RGB(255, 255, 255);

// The picture set a three-piece button draws for a paint.
const TxPictureSet& chooseSet(const DRAWITEMSTRUCT& dis, const TxPictureSet& active, const TxPictureSet& pressed,
                              const TxPictureSet& disabled) {
  // Pressed is looked at first and keeps disabled out: an item that is both selected and disabled,
  // with no pressed set, gets the active set. The result refers to one of the arguments, so those
  // must outlive its use; the caller passes members.
  if ((dis.itemState & ODS_SELECTED) && !pressed.empty()) return pressed;
  if (!(dis.itemState & ODS_SELECTED) && (dis.itemState & ODS_DISABLED) && !disabled.empty()) return disabled;
  return active;
}

// A zero bottom or right becomes top + 1 or left + 1; says whether one did.
bool widenEmpty(Rect& r) {
  // The test is for a coordinate of 0, not for an empty area: (10, 20, 0, 0) becomes (10, 20, 11,
  // 21) and gives true, while (10, 20, 10, 20) is left alone and gives false. One zero edge is
  // enough for true, which the callers take as a request for automatic size.
  bool zero = false;
  if (r.bottom == 0) {
    r.bottom = r.top + 1;
    zero = true;
  }
  if (r.right == 0) {
    r.right = r.left + 1;
    zero = true;
  }
  return zero;
}

// Left end, `count` middle tiles, right end, side by side from x = 0 at the
// left end's height.
void drawPieces(Painter& p, const Image& left, const Image& middle, const Image& right, int count, int y) {
  // The left end's height is used for the three pieces, so a middle or right picture of another
  // height is stretched to it. The right end follows the last tile directly, wherever that ends.
  const int h = left.Height();
  p.DrawImage(left, Rect::FromXYWH(0, y, left.Width(), h));
  int x = left.Width();
  for (int i = 0; i < count; ++i, x += middle.Width()) p.DrawImage(middle, Rect::FromXYWH(x, y, middle.Width(), h));
  p.DrawImage(right, Rect::FromXYWH(x, y, right.Width(), h));
}

// Whole tiles only: a span of 75 with a middle 10 wide gives 7 tiles, and the 5 pixels over stay
// uncovered. A middle without width would divide by zero, and a span below zero (ends wider than
// the button) gives no tiles.
int tileCount(int span, const Image& middle) {
  if (middle.Width() <= 0) return 0;
  return std::max(0, span / middle.Width());
}

// The caption centred on one line, on a transparent background, in the
// colour given or, without one, in the device context's current colour.
void drawCaption(Painter& p, const std::string& caption, const Rect& r, std::optional<COLORREF> color) {
  p.SetBkMode(TRANSPARENT);
  if (color) p.SetTextColor(*color);
  p.DrawText(std::string_view(caption), r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
}

}  // namespace

// ---------------------------------------------------------------------------
// CTxButtonBase

void CTxButtonBase::PreSubclassWindow() {
  Button::PreSubclassWindow();
  // The button type is one value within BS_TYPEMASK, not a set of flags, so the old type is
  // cleared before BS_OWNERDRAW goes in. Without that style the DrawItem methods would not be
  // asked to paint.
  ModifyStyle(BS_TYPEMASK, BS_OWNERDRAW | BS_NOTIFY);
}

void CTxButtonBase::OnBnClicked() { tx::SendTxNotification(*this, WM_TX_CLICKED, GetDlgCtrlID(), 0); }

// Three outcomes share the result: -1 when the window could not be created, 0 when it keeps the
// given rectangle, and otherwise the new width. Callers therefore test >= 0 for success and > 0
// before storing a width, which relies on minWidth being at least 1.
int CTxButtonBase::createSized(const std::string& caption, const Rect& rect, Window* parent, UINT id, bool autoSize,
                               int minWidth, int height) {
  if (!Create(caption, WS_CHILD | WS_VISIBLE, rect, parent, id)) return -1;
  if (!autoSize) return 0;
  const int width = std::max(minWidth, tx::CaptionWidth(caption));
  MoveWindow(rect.left, rect.top, width, height, true);
  return width;
}

// ---------------------------------------------------------------------------
// CTxButtonControl

bool CTxButtonControl::CreateButtonControl(const std::string& caption, Rect rect, Window* parent, UINT id) {
  autoSize_ = widenEmpty(rect);
  caption_ = caption;
  const int width = createSized(caption, rect, parent, id, autoSize_, 100, 33);
  if (width > 0) width_ = width;
  return width >= 0;
}

bool CTxButtonControl::CreateButtonControl(const std::string& caption, int x, int y, Window* parent, UINT id) {
  autoSize_ = true;
  caption_ = caption;
  // A caption measuring 60 gives a button 100 x 33, one measuring 140 gives 140 x 33.
  const int width = createSized(caption, Rect::FromXYWH(x, y, 1, 1), parent, id, true, 100, 33);
  if (width > 0) width_ = width;
  return width >= 0;
}

void CTxButtonControl::SetActiveStateImage(const std::string& left, const std::string& middle,
                                           const std::string& right) {
  height_ = tx::LoadPicture(left).Height();
  active_ = {left, middle, right};
}

// The paint takes its text from caption_, so a repaint is enough to show the new one; the button
// is not resized to it.
void CTxThreePieceButton::SetCaption(const std::string& caption) {
  caption_ = caption;
  Invalidate(true);
}

void CTxButtonControl::DrawItem(DRAWITEMSTRUCT* dis) {
  tx::Guarded("Button image loading problem", 1, [&] {
    const TxPictureSet& set = chooseSet(*dis, active_, pressed_, disabled_);
    // The pieces are read by index below, so a set that was never given, or has another size, must
    // stop here.
    if (set.size() != 3) return;
    const Image left = tx::LoadPicture(set[0]);
    if (!left) return;
    // GetHeight follows the set painted last, as the pressed or disabled left end may differ in
    // height from the active one.
    height_ = left.Height();
    const Rect& item = dis->rcItem;
    // The rounded region once the height is known: made from a height of 0
    // it would hide the whole button.
    SetWindowRgn(Region::FromRoundRect(Rect(item.left, item.top, item.right - 1, item.top + height_ - 1), 20, 20));
    if (left.Width() == 0) return;
    const Image middle = tx::LoadPicture(set[1]);
    const Image right = tx::LoadPicture(set[2]);
    Painter& p = *dis->dc;
    // The right end is taken to be as wide as the left one. With width_ 140, a left end of 10 and
    // a middle of 9, the span is 120, so 13 tiles cover 117 pixels and the right end starts at x =
    // 127.
    drawPieces(p, left, middle, right, tileCount(width_ - 2 * left.Width(), middle), item.top - 1);
    drawCaption(p, caption_, item, kWhite);
  });
}

// ---------------------------------------------------------------------------
// CTxImageButton

bool CTxImageButton::CreateButtonControl(const std::string& caption, Rect rect, Window* parent, UINT id) {
  bool made = false;
  tx::Guarded("Button creation problem", 2, [&] {
    autoSize_ = widenEmpty(rect);
    caption_ = caption;
    // Without a caption there is nothing to measure, so the window keeps its rectangle until
    // SetActiveStateImage gives it the picture's size.
    const int width = createSized(caption, rect, parent, id, autoSize_ && !caption.empty(), 100, 33);
    made = width >= 0;
    if (width > 0) width_ = width;
  });
  return made;
}

bool CTxImageButton::CreateButtonControl(const std::string& caption, int x, int y, Window* parent, UINT id) {
  autoSize_ = true;
  caption_ = caption;
  const int width = createSized(caption, Rect::FromXYWH(x, y, 1, 1), parent, id, !caption.empty(), 1, 1);
  if (width > 0) width_ = width;
  return width >= 0;
}

void CTxImageButton::SetActiveStateImage(const std::string& path) {
  const Image picture = tx::LoadPicture(path);
  if (!picture) return;
  width_ = picture.Width();
  height_ = picture.Height();
  // The current position in the parent is read back so that only the size changes. The picture
  // itself is not kept: the path is stored and DrawItem loads it again.
  const Rect r = GetRectInParent();
  MoveWindow(r.left, r.top, width_, height_, true);
  normal_ = path;
  Invalidate(true);
}

void CTxImageButton::SetDisabledStateImage(const std::string& path) {
  disabled_ = path;
  Invalidate(true);
}

void CTxImageButton::SetCaption(const std::string& caption) {
  caption_ = caption;
  Invalidate(true);
}

void CTxImageButton::DrawItem(DRAWITEMSTRUCT* dis) {
  tx::Guarded("Image not loaded properly", 2, [&] {
    // Pressed goes before disabled, and either one falls back to the normal picture when it has no
    // path of its own.
    std::string path = normal_;
    if (dis->itemState & ODS_SELECTED)
      path = pressed_.empty() ? normal_ : pressed_;
    else if (dis->itemState & ODS_DISABLED)
      path = disabled_.empty() ? normal_ : disabled_;
    Painter& p = *dis->dc;
    // No path at all still draws the caption, whereas a path that does not load leaves the paint
    // before the caption.
    if (!path.empty()) {
      const Image picture = tx::LoadPicture(path);
      if (!picture) return;
      height_ = picture.Height();
      if (picture.Width() == 0) return;
      p.DrawImage(picture, 0, 0);
    }
    drawCaption(p, caption_, dis->rcItem, kWhite);
  });
}

// ---------------------------------------------------------------------------
// CTxTabButtonControl

void CTxTabButtonControl::makeFont() { SetFont(Font("Arial", -MulDiv(16, 96, 72), FW_BOLD), true); }

bool CTxTabButtonControl::CreateButtonControl(const std::string& caption, Rect rect, Window* parent, UINT id) {
  autoSize_ = widenEmpty(rect);
  caption_ = caption;
  if (!Create(caption, WS_CHILD | WS_VISIBLE, rect, parent, id)) return false;
  // Only the sizing is guarded. The window exists by now, so the method goes on to the font and
  // returns true whether or not a size was set.
  tx::Guarded("Button control creates a problem", 2, [&] {
    if (!autoSize_) return;
    width_ = std::max(121, tx::CaptionWidth(caption));
    MoveWindow(rect.left, rect.top, width_, 39, true);
  });
  // makeFont turns 16 points at 96 dots per inch into pixels: 16 * 96 / 72 is 21.33, which MulDiv
  // rounds to 21. The minus sign asks for character height rather than cell height.
  makeFont();
  return true;
}

bool CTxTabButtonControl::CreateButtonControl(const std::string& caption, int x, int y, Window* parent, UINT id) {
  autoSize_ = true;
  caption_ = caption;
  const int width = createSized(caption, Rect::FromXYWH(x, y, 1, 1), parent, id, true, 121, 39);
  if (width < 0) return false;
  width_ = width;
  makeFont();
  return true;
}

void CTxTabButtonControl::SetActiveStateImage(const std::string& left, const std::string& middle,
                                              const std::string& right) {
  activeSet_ = {left, middle, right};
}

void CTxTabButtonControl::DrawItem(DRAWITEMSTRUCT* dis) {
  tx::Guarded("Image not loaded properly", 2, [&] {
    // A tab that is not the current one is drawn with the set given to SetDisabledStateImage; the
    // item state plays no part.
    const TxPictureSet& set = active_ ? activeSet_ : disabled_;
    Painter& p = *dis->dc;
    if (set.size() == 3) {
      const Image left = tx::LoadPicture(set[0]);
      const Image middle = tx::LoadPicture(set[1]);
      const Image right = tx::LoadPicture(set[2]);
      if (!left || !middle || !right) return;  // a missing piece: nothing at all
      // Here both ends are measured. A width_ of 121 with ends of 8 and a middle of 10 leaves 105,
      // so 10 tiles are drawn.
      drawPieces(p, left, middle, right, tileCount(width_ - left.Width() - right.Width(), middle), 0);
    }
    drawCaption(p, caption_, dis->rcItem, std::nullopt);
  });
}

// ---------------------------------------------------------------------------
// CTxUpDownButton

CTxUpDownButton::CTxUpDownButton(const std::string& normal, const std::string& disabled)
    : normal_(normal), disabled_(disabled), picture_(tx::LoadPicture(normal).GetSize()) {}

int CTxUpDownButton::CreateControl(const std::string&, Rect rect, Window& parent, UINT id) {
  // The size comes from the picture read in the constructor, so 40 x 30 gives a window of 37 x 27;
  // the right and bottom of the rectangle passed in are ignored.
  rect = Rect::FromXYWH(rect.left, rect.top, picture_.cx - 3, picture_.cy - 3);
  Create("", WS_CHILD | WS_VISIBLE, rect, &parent, id);
  return 1;
}

// Nothing is repainted here: the new pictures appear with the next paint, for instance the one
// SetState asks for.
void CTxUpDownButton::SetImage(const std::string& normal, const std::string& disabled) {
  normal_ = normal;
  disabled_ = disabled;
}

void CTxUpDownButton::SetState(int enabled) {
  enabled_ = enabled;
  EnableWindow(enabled != 0);
  Invalidate(true);
}

void CTxUpDownButton::DrawItem(DRAWITEMSTRUCT* dis) {
  tx::Guarded("Image not loaded properly", 2, [&] {
    const Rect& item = dis->rcItem;
    SetWindowRgn(Region::FromRoundRect(item, 20, 20));
    Painter& p = *dis->dc;
    // White goes down first, so it shows through transparent parts of the picture and is all that
    // is seen when the picture has no height.
    p.FillSolidRect(item, kWhite);
    // While the button is held down the normal picture is used, even if the item is also marked
    // disabled.
    const bool showDisabled = (dis->itemState & ODS_DISABLED) && !(dis->itemState & ODS_SELECTED);
    const std::string& path = showDisabled ? disabled_ : normal_;
    const Image picture = tx::LoadPicture(path);
    if (picture.Height() == 0) return;
    // Stretched over the button: its width and height, not its right and bottom edges.
    p.DrawImage(picture, item);
  });
}
