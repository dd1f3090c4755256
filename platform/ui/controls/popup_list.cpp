// PopupList: the list of a drop-down.

#include <algorithm>

#include "platform/ui/controls/controls.h"
#include "platform/ui/core/core.h"
#include "platform/ui/text/utf8.h"

namespace ui {

namespace {

void registerPopupListClass() {
  // The static's initializer runs once, so the class is registered only for the first list
  // created.
  static const bool done = [] {
    WindowClass cls;
    cls.name = kPopupListClass;
    RegisterClass(cls);
    return true;
  }();
  (void)done;
}

}  // namespace

bool PopupList::Create(DWORD style, const Rect& screenRect, Window* owner, UINT id) {
  registerPopupListClass();
  // The list is owned by the top-level window around the owner, or by none when owner is null.
  // WS_VISIBLE is stripped below, so the list starts hidden and the caller has to show it.
  Window* top = owner ? owner->GetTopLevelParent() : nullptr;
  // It never takes the activation or the keyboard focus from its owner: the
  // owner's control keeps the keys while the list is open.
  return CreateEx(WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, kPopupListClass, "", (style & ~(WS_CHILD | WS_VISIBLE)) | WS_POPUP, screenRect,
                  top, id);
}

Font PopupList::font() const {
  const Font* f = GetFont();
  return f ? *f : Font::System();
}

int PopupList::GetRowHeight() const {
  // Rows share one height, the larger of font and state image plus 1: a font of 15 and an image of
  // 13 give 16. Painting and hit testing both depend on it.
  int h = GetTextMetrics(font()).height;
  if (stateImage_) h = std::max(h, stateImage_.Height());
  return h + 1;
}

int PopupList::InsertItem(int index, std::string_view text) {
  if (index < 0) return -1;
  // An index past the end appends: 99 in a list of three rows inserts at 3 and returns 3.
  index = std::min(index, GetItemCount());
  rows_.insert(rows_.begin() + index, Row{std::string(text), 0});
  // The highlight stays with its row: with row 2 hot, an insertion at 1 makes it row 3.
  if (hot_ >= index) ++hot_;
  Invalidate();
  return index;
}

bool PopupList::DeleteItem(int index) {
  if (index < 0 || index >= GetItemCount()) return false;
  rows_.erase(rows_.begin() + index);
  // Deleting the hot row clears the highlight; deleting a row above it moves the index up with its
  // row.
  if (hot_ == index)
    hot_ = -1;
  else if (hot_ > index)
    --hot_;
  Invalidate();
  return true;
}

bool PopupList::DeleteAllItems() {
  rows_.clear();
  hot_ = -1;
  Invalidate();
  return true;
}

std::string PopupList::GetItemText(int index) const {
  return index >= 0 && index < GetItemCount() ? rows_[index].text : std::string();
}

bool PopupList::SetItemText(int index, std::string_view text) {
  if (index < 0 || index >= GetItemCount()) return false;
  rows_[index].text = std::string(text);
  InvalidateRect(nullptr);
  return true;
}

int PopupList::FindItemExact(std::string_view text, int start) const {
  const std::string want = CaseFold(text);
  // The search begins after start, so -1 covers the whole list, and it does not wrap round to
  // earlier rows.
  for (int i = std::max(0, start + 1); i < GetItemCount(); ++i)
    if (CaseFold(rows_[i].text) == want) return i;
  return -1;
}

bool PopupList::SetItemStateImage(int index, int state) {
  if (index < 0 || index >= GetItemCount()) return false;
  if (rows_[index].state != state) {
    rows_[index].state = state;
    Rect r = GetItemRect(index);
    InvalidateRect(&r);
  }
  return true;
}

int PopupList::GetItemStateImage(int index) const {
  return index >= 0 && index < GetItemCount() ? rows_[index].state : 0;
}

void PopupList::SetStateImage(const Image& image, const ImageAttributes& attributes) {
  stateImage_ = image;
  stateAttrs_ = attributes;
  Invalidate();
}

void PopupList::SetHotItem(int index) {
  if (index < -1 || index >= GetItemCount()) index = -1;
  if (index == hot_) return;
  // Both the old and the new row need repainting, and the old one must be invalidated while hot_
  // still names it.
  if (hot_ >= 0) {
    Rect r = GetItemRect(hot_);
    InvalidateRect(&r);
  }
  hot_ = index;
  if (hot_ >= 0) {
    Rect r = GetItemRect(hot_);
    InvalidateRect(&r);
  }
}

Rect PopupList::GetItemRect(int index) const {
  if (index < 0 || index >= GetItemCount()) return Rect();
  const int b = (GetStyle() & WS_BORDER) ? 1 : 0;
  const int h = GetRowHeight();
  const int w = columnWidth_ > 0 ? columnWidth_ : GetClientRect().Width() - 2 * b;
  // The border lies inside the client area, so rows start below it. With a border and a row height
  // of 16, row 2 runs from 33 to 49.
  return Rect(b, b + index * h, b + w, b + (index + 1) * h);
}

int PopupList::HitTestRow(Point client) const {
  const int b = (GetStyle() & WS_BORDER) ? 1 : 0;
  // The border must be ruled out before the division, which rounds toward zero: y = 0 with a
  // border of 1 would give -1 / 16 = 0 and hit row 0.
  if (client.y < b || client.x < 0 || client.x >= GetClientRect().Width()) return -1;
  const int row = (client.y - b) / GetRowHeight();
  return row < GetItemCount() ? row : -1;
}

void PopupList::Close() {
  // A hidden window that kept the capture would go on receiving the mouse. The list is only
  // hidden, so its rows and hot item remain.
  if (ui::GetCapture() == this) ReleaseCapture();
  ShowWindow(SW_HIDE);
}

void PopupList::paint(Painter& p) {
  const Font f = font();
  p.SelectFont(f);
  p.SetBkMode(TRANSPARENT);
  const Rect c = GetClientRect();
  const int imageWidth = stateImage_ ? stateImage_.Width() : 0;
  for (int i = 0; i < GetItemCount(); ++i) {
    Rect r = GetItemRect(i);
    if (!r.Intersects(p.GetClipBox())) continue;
    const bool hot = i == hot_;
    if (hot) p.FillSolidRect(r, kColorHighlight);
    int x = r.left + 2;
    if (stateImage_) {
      // Any positive state draws the same whole image. A row without one still leaves the space
      // free, so that the texts line up.
      if (rows_[i].state > 0) {
        Rect dest = Rect::FromXYWH(x, r.top + (r.Height() - stateImage_.Height()) / 2, imageWidth,
                                   stateImage_.Height());
        p.DrawImage(stateImage_, dest, stateAttrs_);
      }
      x += imageWidth + 2;
    }
    p.SetTextColor(hot ? kColorHighlightText : kColorWindowText);
    // DT_NOPREFIX shows an ampersand in a row as it is, not as a mnemonic mark.
    p.DrawText(std::string_view(rows_[i].text), Rect(x, r.top, r.right, r.bottom),
               DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
  }
  // The frame is drawn last, so that no row's highlight covers it.
  if (GetStyle() & WS_BORDER) p.FrameRect(c, RGB(130, 135, 144));
}

LRESULT PopupList::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_KILLFOCUS:
      Close();
      return 0;
    case WM_MOUSEMOVE: {
      int row = HitTestRow(PointFromLParam(lParam));
      // Off the rows the last highlight stays; it is not cleared.
      if (row >= 0) SetHotItem(row);
      return 0;
    }
    case WM_SETFONT: {
      // The base class handles the new font first; everything is then redrawn, since the row
      // height depends on the font.
      LRESULT r = Window::DefWindowProc(message, wParam, lParam);
      Invalidate();
      return r;
    }
    case WM_ERASEBKGND: {
      // Here wParam carries the Painter. The fill is needed because paint gives a background only
      // to the hot row.
      Painter& p = *reinterpret_cast<Painter*>(wParam);
      p.FillSolidRect(GetClientRect(), kColorWindow);
      return 1;
    }
    case WM_PAINT:
      paint(*reinterpret_cast<Painter*>(wParam));
      return 0;
    default:
      return Window::DefWindowProc(message, wParam, lParam);
  }
}

}  // namespace ui
