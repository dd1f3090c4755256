/*
 * Runs a two-tab bar as a modeless panel stretched across its parent. Create builds the dialog
 * template in memory, and OnInitDialog strips the caption, sizes the panel and makes both tabs. A
 * tab's click arrives in WindowProc, which switches the active tab before passing the click on. No
 * size message is handled here, so the owner has to call ChangeDlgSize when the parent's width
 * changes.
 */
#include "controls/tx_tab_ctrl.h"

#include "controls/tx_library.h"
#include "controls/tx_messages.h"

using namespace ui;

CTxTabCtrl::CTxTabCtrl(UINT, std::string backgroundPicture, std::string endPicture, Window* parent)
    : tabFont_("Arial", 17, FW_BOLD),
      endPicture_(std::move(endPicture)),
      backgroundPicture_(std::move(backgroundPicture)),
      parent_(parent) {}

bool CTxTabCtrl::Create(UINT, Window* parent) {
  // A parent given here replaces the constructor's for good; null keeps the earlier one.
  if (parent) parent_ = parent;
  DialogTemplate t;
  // A captioned pop-up, as the program's panel templates are; OnInitDialog
  // turns it into a panel of the parent.
  t.style = WS_POPUP | WS_CAPTION;
  t.exStyle = WS_EX_DLGMODALFRAME;
  // The width of 1 is only a placeholder, since ChangeDlgSize sets the real one during
  // OnInitDialog.
  t.rect = Rect(0, 0, 1, height_);
  return Dialog::Create(t, parent_);
}

bool CTxTabCtrl::OnInitDialog() {
  Dialog::OnInitDialog();
  ModifyStyle(WS_CAPTION, WS_CHILD);
  ModifyStyleEx(WS_EX_DLGMODALFRAME, 0);
  // SWP_FRAMECHANGED makes the window recompute its frame for the styles just changed; the other
  // flags keep position, size and z-order.
  SetWindowPos(nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
  tabFont_ = Font("Arial", 17, FW_BOLD);
  ChangeDlgSize();
  tab1_.CreateButtonControl("", 160, 25, this, kTab1Id);
  tab1_.SetFont(tabFont_);
  // Tab 1 must exist by now, because its width places tab 2: a width of 120 gives x = 280.
  tab2_.CreateButtonControl("", 160 + tab1_.GetWidth(), 25, this, kTab2Id);
  tab2_.SetFont(tabFont_);
  SetStateImages(kTab1Id);
  return true;
}

void CTxTabCtrl::ChangeDlgSize() {
  Window* parent = GetParent();
  const int width = parent ? parent->GetClientRect().Width() : GetClientRect().Width();
  MoveWindow(0, 0, width, height_, true);
}

void CTxTabCtrl::SetTabCtrlHeight(int height) {
  height_ = height;
  ChangeDlgSize();
  RedrawWindow(nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
}

// Null for an unknown value, which the callers test so that they do nothing.
CTxTabButtonControl* CTxTabCtrl::tab(int which) {
  if (which == TAB1) return &tab1_;
  if (which == TAB2) return &tab2_;
  return nullptr;
}

void CTxTabCtrl::SetButtonImages(TABBUTTONS which, const std::string& activeLeft, const std::string& activeMiddle,
                                 const std::string& activeRight, const std::string& inactiveLeft,
                                 const std::string& inactiveMiddle, const std::string& inactiveRight) {
  if (CTxTabButtonControl* t = tab(which)) {
    t->SetActiveStateImage(activeLeft, activeMiddle, activeRight);
    t->SetDisabledStateImage(inactiveLeft, inactiveMiddle, inactiveRight);
  }
}

void CTxTabCtrl::SetButtonCaption(TABBUTTONS which, const std::string& caption) {
  if (CTxTabButtonControl* t = tab(which)) t->SetCaption(caption);
}

// Sets both tabs together, which is what keeps exactly one active.
void CTxTabCtrl::setActive(bool firstActive) {
  tab1_.SetState(firstActive ? 1 : 0);
  tab2_.SetState(firstActive ? 0 : 1);
}

void CTxTabCtrl::SetStateImages(UINT tabId) {
  if (tabId == kTab1Id || tabId == kTab2Id) setActive(tabId == kTab1Id);
  tab1_.Invalidate(true);
  tab2_.Invalidate(true);
}

void CTxTabCtrl::SetActiveTab(int which) { setActive(which == TAB1); }

void CTxTabCtrl::SetBtnPosition(int x, int y) {
  const Rect c = tab1_.GetClientRect();
  tab1_.MoveWindow(x, y, c.Width(), c.Height(), true);
  tab2_.MoveWindow(x + c.Width(), y, c.Width(), c.Height(), true);
}

void CTxTabCtrl::GetBtnPosition(int& x, int& y, int& height) const {
  const Rect r = tab1_.GetRectInParent();
  x = r.left;
  y = r.top;
  height = r.Height();
}

LRESULT CTxTabCtrl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_TX_CLICKED) {
    // Returns before any state changes, so the active tab stays and the parent hears nothing.
    if (readOnly_) {
      if (onReadOnlyClick) onReadOnlyClick(static_cast<UINT>(wParam));
      return 0;
    }
    SetStateImages(static_cast<UINT>(wParam));
    tx::SendTxNotification(*this, WM_TX_CLICKED, wParam, lParam);
    return 1;
  }
  return Dialog::WindowProc(message, wParam, lParam);
}

void CTxTabCtrl::OnPaint(Painter& p) {
  tx::Guarded("Image loading problem", 2, [&] {
    const Rect c = GetClientRect();
    const int width = c.Width(), height = c.bottom;
    const Image end = tx::LoadPicture(endPicture_);
    if (!end) return;  // no end picture: the bar paints nothing at all
    const int endWidth = end.Width();
    p.DrawImage(end, Rect::FromXYWH(width - endWidth - 10, 0, endWidth, height));
    const Image background = tx::LoadPicture(backgroundPicture_);
    const int tile = background.Width();
    // A zero tile width would never reduce room, and the loop below would not end.
    if (!background || tile == 0) return;
    // Whole copies from the left, then the last one squeezed into what is
    // left before the end picture (nothing when no room is left).
    int room = width - endWidth - 10;
    int x = 0;
    // With a width of 1000, an end picture of 90 and a tile of 200, room starts at 900: four
    // copies go at 0, 200, 400 and 600, and the last is squeezed into 100 pixels at x = 800.
    for (; room >= tile; room -= tile, x += tile) p.DrawImage(background, Rect::FromXYWH(x, 0, tile, height));
    if (room > 0) p.DrawImage(background, Rect::FromXYWH(x, 0, room, height));
  });
}
