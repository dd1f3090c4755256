/*
 * Wraps the window text to a fixed column, tells ScrollView how tall the result is, and draws the
 * text at the same width. Measuring and drawing have to agree on font, width and wrapping flags,
 * or the scroll range no longer fits what is drawn. layout() does the measuring after creation,
 * after a size change and after a text or font message; OnDraw only reads the total size it
 * stored. Keys become scroll bar codes passed to OnScroll.
 */
#include "platform/ui/controls/text_view.h"

#include <algorithm>

#include "platform/ui/controls/controls.h"
#include "platform/ui/core/core.h"

namespace ui {

bool TextView::Create(DWORD style, const Rect& rect, Window* parent, UINT id) {
  if (!Window::Create("", "", style | WS_CHILD | WS_VSCROLL, rect, parent, id)) return false;
  layout();
  return true;
}

Font TextView::font() const {
  const Font* f = GetFont();
  return f ? *f : Font::DefaultGui();
}

// The text wraps inside the margins and beside the scroll bar's strip,
// which is kept whether the bar shows or not, so showing it never re-wraps.
int TextView::wrapWidth() const {
  // A window 200 wide leaves 200 - 17 - 12 = 171 for the text. The floor of 1 keeps a very narrow
  // window from giving a zero or negative width.
  return std::max(1, GetWindowRect().Width() - detail::kScrollBarSize - 2 * kMargin);
}

void TextView::layout() {
  Rect r(0, 0, wrapWidth(), 0);
  ImagePainter measure;
  measure.SelectFont(font());
  const std::string text = GetWindowText();
  const int height = text.empty() ? 0 : measure.DrawText(std::string_view(text), r, DT_WORDBREAK | DT_CALCRECT |
                                                                                      DT_NOPREFIX | DT_EXPANDTABS);
  const int line = std::max(1, GetTextMetrics(font()).height);
  const int view = std::max(1, GetClientRect().Height());
  // A page step keeps one line in sight: with a line of 16 and a view of 100 it is 84. A view
  // shorter than two lines steps by a whole line instead.
  SetScrollSizes(MM_TEXT, Size(1, height + 2 * kMargin), Size(0, std::max(line, view - line)), Size(0, line));
  Invalidate();
}

void TextView::OnDraw(Painter& p) {
  const Rect client = GetClientRect();
  const Size total = GetTotalSize();
  // The larger of view and content is filled, so the area below a short text is painted too.
  p.FillSolidRect(Rect(0, 0, std::max(client.right, total.cx), std::max(client.bottom, total.cy)), kColorWindow);
  p.SelectFont(font());
  p.SetTextColor(kColorWindowText);
  p.SetBkMode(TRANSPARENT);
  const std::string text = GetWindowText();
  p.DrawText(std::string_view(text), Rect(kMargin, kMargin, kMargin + wrapWidth(), total.cy),
             DT_WORDBREAK | DT_NOPREFIX | DT_EXPANDTABS);
}

void TextView::OnSize(UINT type, int cx, int cy) {
  ScrollView::OnSize(type, cx, cy);
  layout();
}

void TextView::OnLButtonDown(UINT flags, Point p) {
  SetFocus();  // for the keys
  ScrollView::OnLButtonDown(flags, p);
}

void TextView::OnKeyDown(UINT vk, UINT repeat, UINT flags) {
  UINT code;
  switch (vk) {
    case VK_UP:
      code = SB_LINEUP;
      break;
    case VK_DOWN:
      code = SB_LINEDOWN;
      break;
    case VK_PRIOR:
      code = SB_PAGEUP;
      break;
    case VK_NEXT:
      code = SB_PAGEDOWN;
      break;
    case VK_HOME:
      code = SB_TOP;
      break;
    case VK_END:
      code = SB_BOTTOM;
      break;
    default:
      ScrollView::OnKeyDown(vk, repeat, flags);
      return;
  }
  OnScroll(SB_VERT, code, 0);
}

LRESULT TextView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT r = ScrollView::WindowProc(message, wParam, lParam);
  // The base class goes first, so that layout() measures with the new text or font already in
  // place.
  if (message == WM_SETTEXT || message == WM_SETFONT) layout();
  return r;
}

}  // namespace ui
