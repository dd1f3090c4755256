/*
 * Draws the settings rows in a window of its own and keeps two positions: the selected row and the
 * first row shown. Clicks and keys go through select, which clamps the row and scrolls it into
 * view; the scroll bar and the wheel go through scrollTo, which leaves the selection where it is.
 * Both measure the page with visibleRows, so they agree on the last position. SetRows replaces the
 * rows and returns to the top.
 */
#include "app/backup/restore_settings_list_view.h"

#include <algorithm>

using namespace ui;

namespace {

constexpr const char* kListClass = "RestoreSettingsList";
constexpr int kTextInset = 6;

}  // namespace

bool CRestoreSettingsListView::Create(const ui::Rect& rect, ui::Window* parent, int labelWidth, int valueWidth) {
  ui::RegisterClass(ui::WindowClass {kListClass, 0, ui::Cursor::Arrow, RGB(0xFF, 0xFF, 0xFF)});
  // Set before the window is created, so the first paint already finds the column widths.
  labelWidth_ = labelWidth;
  valueWidth_ = valueWidth;
  return ui::Window::Create(kListClass, "", WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL | WS_TABSTOP, rect, parent,
                            kRestoreSettingsListId);
}

void CRestoreSettingsListView::SetRows(std::vector<RestoreSettingsRow> rows) {
  rows_ = std::move(rows);
  selected_ = rows_.empty() ? -1 : 0;
  top_ = 0;
  updateScrollBar();
  Invalidate();
}

// Counts whole rows only: a height of 190 gives 9. The minimum of 1 keeps paging moving in a
// window lower than one row.
int CRestoreSettingsListView::visibleRows() const { return std::max(GetClientRect().Height() / kRowHeight, 1); }

void CRestoreSettingsListView::updateScrollBar() {
  if (!GetSafeHwnd()) return;
  ui::SCROLLINFO info;
  info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
  // The range's upper end is inclusive, hence the index of the last row. With 30 rows and a page
  // of 9 the thumb stops at 29 - 9 + 1 = 21, the same limit that scrollTo computes as 30 - 9.
  info.nMax = std::max(static_cast<int>(rows_.size()) - 1, 0);
  info.nPage = static_cast<UINT>(visibleRows());
  info.nPos = top_;
  SetScrollInfo(SB_VERT, info);
}

void CRestoreSettingsListView::scrollTo(int top) {
  const int last = std::max(static_cast<int>(rows_.size()) - visibleRows(), 0);
  top = std::clamp(top, 0, last);
  if (top == top_) return;
  top_ = top;
  updateScrollBar();
  Invalidate();
}

void CRestoreSettingsListView::select(int row) {
  // Without rows the upper bound of the clamp below would be -1, under its lower bound, which
  // std::clamp does not allow.
  if (rows_.empty()) return;
  selected_ = std::clamp(row, 0, static_cast<int>(rows_.size()) - 1);
  if (selected_ < top_) scrollTo(selected_);
  // Puts the row on the last whole line: row 12 with 9 visible rows scrolls to 4, which shows rows
  // 4 to 12.
  if (selected_ >= top_ + visibleRows()) scrollTo(selected_ - visibleRows() + 1);
  // Needed even after scrollTo, which does not repaint when the first row stays the same.
  Invalidate();
}

void CRestoreSettingsListView::OnPaint(ui::Painter& dc) {
  const ui::Rect client = GetClientRect();
  dc.FillSolidRect(client, RGB(0xFF, 0xFF, 0xFF));
  dc.SelectFont(ui::Font("Arial", -12));
  dc.SetBkMode(TRANSPARENT);
  const int count = static_cast<int>(rows_.size());
  // Runs until y passes the client height, so a row cut off by the bottom edge is still drawn.
  for (int i = top_, y = 0; i < count && y < client.Height(); ++i, y += kRowHeight) {
    const RestoreSettingsRow& row = rows_[i];
    const ui::Rect line(0, y, client.Width(), y + kRowHeight);
    COLORREF text = RGB(0, 0, 0);
    // Selection wins over heading colours and fills the full width, not just the two cells.
    if (i == selected_) {
      dc.FillSolidRect(line, kSelectedBack);
      text = kHeadingText;
    } else if (row.heading) {
      // Heading rows colour their two cells.
      dc.FillSolidRect(ui::Rect(0, y, labelWidth_ + valueWidth_, y + kRowHeight), kHeadingBack);
      text = kHeadingText;
    }
    dc.SetTextColor(text);
    const UINT format = DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX;
    dc.DrawText(row.label, ui::Rect(kTextInset, y, labelWidth_ - kTextInset, y + kRowHeight), format);
    dc.DrawText(row.value, ui::Rect(labelWidth_ + kTextInset, y, labelWidth_ + valueWidth_ - kTextInset, y + kRowHeight),
                format);
  }
  dc.FrameRect(client, RGB(0x80, 0x80, 0x80));  // the list's border
}

void CRestoreSettingsListView::OnLButtonDown(UINT, ui::Point p) {
  SetFocus();
  const int row = top_ + p.y / kRowHeight;
  // A click below the last row takes the focus but keeps the selection.
  if (row < static_cast<int>(rows_.size())) select(row);
}

void CRestoreSettingsListView::OnKeyDown(UINT vk, UINT, UINT) {
  switch (vk) {
    case VK_UP: select(selected_ - 1); break;
    case VK_DOWN: select(selected_ + 1); break;
    // May ask for a row before the first; select clamps it, so a page key near an end lands on
    // that end.
    case VK_PRIOR: select(selected_ - visibleRows()); break;
    case VK_NEXT: select(selected_ + visibleRows()); break;
    case VK_HOME: select(0); break;
    case VK_END: select(static_cast<int>(rows_.size()) - 1); break;
    default: break;
  }
}

void CRestoreSettingsListView::OnVScroll(UINT code, UINT pos) {
  switch (code) {
    case SB_LINEUP: scrollTo(top_ - 1); break;
    case SB_LINEDOWN: scrollTo(top_ + 1); break;
    case SB_PAGEUP: scrollTo(top_ - visibleRows()); break;
    case SB_PAGEDOWN: scrollTo(top_ + visibleRows()); break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: scrollTo(static_cast<int>(pos)); break;
    default: break;
  }
}

bool CRestoreSettingsListView::OnMouseWheel(UINT, short delta, ui::Point) {
  // One wheel notch, a delta of 120, moves three rows; a positive delta moves towards the top.
  scrollTo(top_ - 3 * delta / WHEEL_DELTA);
  return true;
}

void CRestoreSettingsListView::OnSize(UINT, int, int) {
  // A taller window lowers the last allowed position, so the current one is clamped again. The
  // scroll bar is updated separately because scrollTo returns early when the position holds,
  // although the page size may have changed.
  scrollTo(top_);
  updateScrollBar();
}
