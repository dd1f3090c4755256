#include "controls/tx_dropdown.h"

#include <algorithm>

#include "controls/tx_library.h"
#include "controls/tx_messages.h"
#include "platform/ui/text/utf8.h"

using namespace ui;

namespace {

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kGradientBottom = 0xD3D3D3;
constexpr COLORREF kOutline = 0xDFDFDF;
constexpr COLORREF kDisabledText = 0x9A9A9A;
// How far above the button's bottom edge an upward list ends.
constexpr int kUpwardGap = 30;

// The text cut by characters to fit `room` pixels: its first
// trunc(room / width x length) - 3 characters and "...".
std::string fitted(const Painter& p, const std::string& text, int room) {
  const int width = p.GetTextExtent(text).cx;
  if (width <= room) return text;
  const double length = static_cast<double>(utf8::CharCount(text));
  const int keep = static_cast<int>(room * length / width) - 3;
  if (keep <= 0) return "...";
  return std::string(utf8::CutAt(text, static_cast<size_t>(keep))) + "...";
}

}  // namespace

// ---------------------------------------------------------------------------
// CTxListCtrl

bool CTxListCtrl::CreateListBox(CTxComboCtrl& combo, const Rect& screenRect, int columnWidth) {
  bool made = false;
  tx::Guarded("Bitmap not loaded properly", 2, [&] {
    combo_ = &combo;
    if (!Create(WS_BORDER | WS_CLIPSIBLINGS | WS_TABSTOP, screenRect, &combo, kListId)) return;
    SetColumnWidth(columnWidth);
    SetStateImage(tx::CheckMarkPicture());
    made = true;
  });
  return made;
}

void CTxListCtrl::Place(const Rect& screenRect) {
  shownRect_ = screenRect;
  MoveWindow(screenRect, true);
  Invalidate();
}

void CTxListCtrl::Open(const Rect& screenRect) {
  Place(screenRect);
  // The keyboard starts from the chosen row.
  if (selected_ >= 0) SetHot(selected_);
  BringWindowToTop();
  ShowWindow(SW_SHOW);
  SetCapture();
  shown_ = true;
}

void CTxListCtrl::Close() {
  PopupList::Close();
  SetHotItem(-1);
  shown_ = false;
  if (combo_) combo_->dropped_ = 0;
}

void CTxListCtrl::SelectRow(int row) {
  selected_ = row;
  for (int i = 0; i < GetItemCount(); ++i) SetItemStateImage(i, i == row ? 1 : 0);
}

void CTxListCtrl::RecomputeHeights() {
  if (GetItemCount() == 0) return;
  rowHeight_ = GetItemRect(0).Height() + 1;
  totalHeight_ = GetItemCount() * rowHeight_;
}

int CTxListCtrl::rowAt(Point p) const {
  const int rows = GetItemCount();
  if (rows == 0) return -1;
  // A list too low for its rows has no row under the pointer.
  const int pitch = GetClientRect().Height() / rows;
  if (pitch <= 0 || p.y < 0) return -1;
  return std::min(p.y / pitch, rows - 1);
}

void CTxListCtrl::OnMouseMove(UINT, Point p) {
  const int row = rowAt(p);
  if (row < 0) return;
  hot_ = row;
  SetHotItem(hot_);
}

void CTxListCtrl::SetHot(int row) {
  if (GetItemCount() == 0) return;
  hot_ = std::clamp(row, 0, GetItemCount() - 1);
  SetHotItem(hot_);
}

void CTxListCtrl::OnLButtonDown(UINT, Point p) {
  // A press outside the list (it has the mouse) only closes it. The list's
  // own client area decides, not the rectangle it was asked for: the window
  // system may have placed it elsewhere.
  if (!GetClientRect().Contains(p)) {
    Close();
    return;
  }
  // The row under the press, even when no mouse move came before it.
  if (const int row = rowAt(p); row >= 0) hot_ = row;
  pick(hot_);
}

void CTxListCtrl::PickHot() {
  if (shown_) pick(hot_);
}

void CTxListCtrl::pick(int row) {
  if (row < 0 || row >= GetItemCount()) {
    Close();
    return;
  }
  tx::Guarded("Problem in dropdown index ", 2, [&] {
    const int picked = row;
    previous_ = selected_ >= 0 ? selected_ : picked;
    SelectRow(picked);
    // The drop-down's parent may close the screen on a pick: nothing of
    // this list is touched once it is gone.
    WeakWindow<CTxListCtrl> self(this);
    combo_->SendMessage(WM_TX_LISTITEMCLICK, static_cast<WPARAM>(picked), previous_);
    if (!self.get()) return;
    combo_->SendMessage(WM_TX_CLICKED, kListId, picked);
    if (!self.get()) return;
    previous_ = picked;
  });
}

// ---------------------------------------------------------------------------
// CTxComboCtrl

CTxComboCtrl::CTxComboCtrl() : font_("Arial", 24, FW_NORMAL) {}

bool CTxComboCtrl::CreateComboCtrl(const std::string& picture, Rect rect, Window* parent, UINT id,
                                   const std::string& defaultText) {
  bool made = false;
  tx::Guarded("Problem in listing out the items", 2, [&] {
    picture_ = picture;
    // Without its picture the button still shows a line of text.
    const Image image = tx::LoadPicture(picture);
    rect.bottom = rect.top + (image ? image.Height() : GetTextMetrics(font_).height + 8);
    if (!Create("", WS_CHILD | WS_VISIBLE | WS_TABSTOP, rect, parent, id)) return;
    SetFont(font_);
    Rect listRect = Rect(rect.left + 2, rect.bottom, rect.right, rect.bottom + 100);
    if (parent) parent->ClientToScreen(&listRect);
    if (!list_.CreateListBox(*this, listRect, rect.right - (rect.left + 2) - 6)) return;
    list_.SetFont(font_);
    defaultText_ = defaultText;
    text_ = defaultText;
    made = true;
  });
  return made;
}

void CTxComboCtrl::PreSubclassWindow() {
  Button::PreSubclassWindow();
  ModifyStyle(BS_TYPEMASK, BS_OWNERDRAW | BS_NOTIFY);
}

void CTxComboCtrl::SetCtrlFont(UINT height, UINT weight) {
  font_ = Font("Arial", static_cast<int>(height), static_cast<int>(weight));
  SetFont(font_);
  list_.SetFont(font_);
  list_.RecomputeHeights();
}

void CTxComboCtrl::InsertString(int index, const std::string& text, bool unique) {
  if (text.empty()) return;
  if (unique && list_.FindItemExact(text) >= 0) return;
  list_.InsertItem(index, text);
  list_.RecomputeHeights();
}

void CTxComboCtrl::AddString(const std::string& text) {
  tx::Guarded("Item not listed properly", 2, [&] {
    items_.push_back(text);
    list_.DeleteAllItems();
    for (size_t i = 0; i < items_.size(); ++i) list_.InsertItem(static_cast<int>(i), items_[i]);
    list_.RecomputeHeights();
  });
}

void CTxComboCtrl::DeleteString(int index) {
  list_.DeleteItem(index);
  list_.RecomputeHeights();
}

void CTxComboCtrl::DeleteAllString() { list_.DeleteAllItems(); }

void CTxComboCtrl::SetSelection(int index) {
  list_.SelectRow(index);
  text_ = index == -1 ? defaultText_ : list_.GetItemText(index);
  Invalidate(true);
}

void CTxComboCtrl::SetState(int enabled) {
  textColor_ = enabled ? normalTextColor_ : kDisabledText;
  Invalidate(true);
  EnableWindow(enabled != 0);
}

Rect CTxComboCtrl::listRect() {
  const Rect b = GetWindowRect();
  // The rows take the box's width as it is now: a box widened after it was
  // made shows its rows whole.
  list_.SetColumnWidth(b.Width() - 8);
  const int total = list_.GetTotalHeight();
  int top = b.bottom + 1;
  int bottom = b.bottom + total;
  // Upwards only when the list would pass the screen's bottom edge and
  // there is more room above the box than below it.
  const int screenBottom = GetSystemMetrics(SM_CYSCREEN);
  if (bottom > screenBottom && b.bottom - kUpwardGap > screenBottom - top) {
    bottom = b.bottom - kUpwardGap;
    top = bottom - total;
  }
  return Rect(b.left, top, b.right, bottom);
}

void CTxComboCtrl::ShowComboBox(int show) {
  dropped_ = show;
  if (show)
    list_.Open(listRect());
  else
    closeList();
}

void CTxComboCtrl::closeList() {
  list_.Close();
  if (text_.empty()) {
    text_ = defaultText_;
    Invalidate(true);
  }
}

void CTxComboCtrl::HideComboBox() {
  dropped_ = 0;
  closeList();
  Invalidate(true);
}

void CTxComboCtrl::MoveDropDown() { list_.Place(listRect()); }

void CTxComboCtrl::OnBnClicked() {
  dropped_ = !dropped_;
  const int opened = dropped_;
  if (opened)
    list_.Open(listRect());
  else
    list_.Close();
  tx::SendTxNotification(*this, WM_TX_COMBODROPPED, static_cast<WPARAM>(opened), reinterpret_cast<LPARAM>(this));
}

void CTxComboCtrl::onListPick(int row) {
  text_ = list_.GetItemText(row);
  dropped_ = 0;
  Invalidate(true);
  WeakWindow<CTxComboCtrl> self(this);
  tx::SendTxNotification(*this, WM_TX_CLICKED, GetDlgCtrlID(), row);
  if (self.get()) list_.Close();
}

bool CTxComboCtrl::listKey(UINT vk) {
  const int last = list_.GetItemCount() - 1;
  switch (vk) {
    case VK_DOWN:
      list_.SetHot(list_.GetHotItem() < 0 ? 0 : list_.GetHot() + 1);
      return true;
    case VK_UP:
      list_.SetHot(list_.GetHotItem() < 0 ? last : list_.GetHot() - 1);
      return true;
    case VK_HOME:
      list_.SetHot(0);
      return true;
    case VK_END:
      list_.SetHot(last);
      return true;
    case VK_RETURN:
      if (list_.GetHotItem() >= 0)
        list_.PickHot();
      else
        closeList();
      return true;
    case VK_ESCAPE:
      dropped_ = 0;
      closeList();
      return true;
    default:
      return false;
  }
}

UINT CTxComboCtrl::OnGetDlgCode() {
  // The open list's keys are the drop-down's, not the dialog's navigation.
  const UINT code = static_cast<UINT>(Default());
  return list_.IsShown() ? code | DLGC_WANTALLKEYS | DLGC_WANTMESSAGE : code;
}

LRESULT CTxComboCtrl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_KEYDOWN && list_.IsShown() && listKey(static_cast<UINT>(wParam))) return 0;
  // The list goes with the keyboard focus (another window or control took it).
  if (message == WM_KILLFOCUS && list_.IsShown()) {
    dropped_ = 0;
    closeList();
  }
  if (message == WM_TX_LISTITEMCLICK) {
    onListPick(static_cast<int>(wParam));
    return 0;
  }
  if (message == WM_TX_CLICKED && wParam == CTxListCtrl::kListId) {
    // Cleared first: the parent may delete the drop-down while it handles the message.
    dropped_ = 0;
    tx::SendTxNotification(*this, WM_TX_COMBOSELCHANGED, GetDlgCtrlID(), lParam);
    return 0;
  }
  return Button::WindowProc(message, wParam, lParam);
}

void CTxComboCtrl::DrawItem(DRAWITEMSTRUCT* dis) {
  tx::Guarded("List box coordinates not defined properly", 2, [&] {
    Painter& p = *dis->dc;
    const Rect item = dis->rcItem;
    const int w = item.Width(), h = item.Height();
    p.FillSolidRect(Rect::FromXYWH(0, 0, w, h / 3), kWhite);
    p.FillGradientV(Rect::FromXYWH(0, h / 4, w, h), kWhite, kGradientBottom);
    const Image picture = tx::LoadPicture(picture_);
    p.SelectFont(font_);
    // The default text while nothing is chosen; the current text stays as it is.
    const std::string text = "  " + (text_.empty() ? defaultText_ : text_);
    p.SetBkMode(TRANSPARENT);
    p.SetTextColor(textColor_);
    p.DrawText(std::string_view(fitted(p, text, item.Width() - picture.Width())), item,
               DT_SINGLELINE | DT_VCENTER | DT_LEFT);
    if (picture) p.DrawImage(picture, Rect::FromXYWH(w - picture.Width(), 0, picture.Width() - 2, picture.Height()));
    p.FrameRect(Rect(0, 0, w, h), kOutline);
    p.FrameRect(Rect(1, 1, w - 1, h - 1), kOutline);
  });
}
