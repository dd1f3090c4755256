/*
 * Paints the page's own layer from back to front, from the background and bands to the outlines
 * and captions, and keeps a range of control messages from the default handling.
 */
#include "tools/controlsgallery/gallery.h"

#include "controls/tx_messages.h"

using namespace ui;

namespace gallery {

void Page::OnPaint(Painter& p) {
  p.FillSolidRect(GetClientRect(), kPageColor);
  for (const Fill& b : bands_) p.FillSolidRect(b.rect, b.color);
  p.SetBkMode(TRANSPARENT);
  p.SelectFont(Font("Arial", 18, FW_BOLD));
  p.SetTextColor(RGB(0x36, 0x36, 0x36));
  for (const Text& h : headings_) p.TextOut(h.at.x, h.at.y, h.text);
  p.SelectFont(Font("Arial", 13));
  p.SetTextColor(RGB(0x7D, 0x7D, 0x7D));
  for (const Item& item : items_) {
    // The control's rectangle as it is now (controls fit themselves).
    const Rect r = item.control->GetSafeHwnd() ? item.control->GetRectInParent() : item.rect;
    // One pixel outside the control, whose own window would otherwise cover the line. The outline
    // follows a control that resized itself, while the caption stays at the requested place.
    p.FrameRect(Rect(r).Inflate(1, 1), RGB(0xD0, 0xD0, 0xD0));
    p.TextOut(item.rect.left, item.rect.top - 16, item.caption);
  }
}

LRESULT Page::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // A range test with both ends included, so the message numbers between these two must stay
  // reserved for the controls.
  if (message >= WM_TX_RESETSELECTION && message <= WM_TX_LISTITEMCLICK) {
    ++notifications_;
    return 0;
  }
  return Window::WindowProc(message, wParam, lParam);
}

}  // namespace gallery
