#include "app/screens/dlg_holder.h"

#include "controls/tx_messages.h"
#include "platform/ui/gfx/painter.h"

int PopupInputAccepted = 1;

namespace {

// The pop-up's dialog: a borderless pop-up window, placed by OnInitDialog.
ui::DialogTemplate HolderTemplate() {
  ui::DialogTemplate t;
  t.rect = ui::Rect(0, 0, 10, 10);
  t.style = ui::WS_POPUP;
  return t;
}

constexpr ui::COLORREF kOverlayFill = 0xF7F7F7;

}  // namespace

// ---------------------------------------------------------------------------
// CTxGuidedDlgOverlay

CTxGuidedDlgOverlay::CTxGuidedDlgOverlay(ui::UINT templateId, ui::Window* parent, ui::DialogTemplate formTemplate,
                                         ui::Rect overlayPercent)
    : CTxGuidedDlg(templateId, parent, std::move(formTemplate)), overlay_(overlayPercent) {}

void CTxGuidedDlgOverlay::DrawDialog(ui::Painter& dc) {
  CTxGuidedDlg::DrawDialog(dc);
  const ui::Rect c = GetClientRect();
  const ui::Rect r(c.Width() * overlay_.left / 100, c.Height() * overlay_.top / 100,
                   c.Width() * overlay_.right / 100, c.Height() * overlay_.bottom / 100);
  if (r.Width() <= 0 || r.Height() <= 0) return;
  dc.FillRoundRect(r, ui::Size(12, 12), kOverlayFill);
}

// ---------------------------------------------------------------------------
// CDlgHolder

CDlgHolder::CDlgHolder(ui::Window* ownerWindow) : ui::Dialog(HolderTemplate(), ownerWindow), owner(ownerWindow) {}

ui::Region CDlgHolder::BubbleRegion(int width, int height) {
  const ui::Region body =
      ui::Region::FromRoundRect(ui::Rect(0, kPointerHeight, width, height), kCornerRadius, kCornerRadius);
  const int centre = width / 2;
  const ui::Region pointer = ui::Region::FromPolygon(
      {ui::Point(centre, 0), ui::Point(centre - kPointerHalfBase, kPointerHeight),
       ui::Point(centre + kPointerHalfBase, kPointerHeight)});
  return ui::Region::Combine(body, pointer, ui::RGN_OR);
}

bool CDlgHolder::OnInitDialog() {
  ui::Dialog::OnInitDialog();
  ui::Rect place = screenRect;
  if (child && child->GetSafeHwnd()) {
    // The panel fills the bubble's body: above it only the pointer shows,
    // and the panel's caption and confirm link would be cut off there. The
    // body grows to the panel's own height, so its last row still shows.
    const int height = child->GetWindowRect().Height();
    if (place.Height() < kPointerHeight + height) place.bottom = place.top + kPointerHeight + height;
    home_ = child->GetParent();
    child->SetParent(this);
    lent_ = true;
    child->SetDisableAutoHighlight(true);
    child->MoveWindow(ui::Rect(0, kPointerHeight, place.Width(), place.Height()), true);
    child->ShowWindow(ui::SW_SHOW);
  }
  MoveWindow(place, false);
  SetWindowRgn(BubbleRegion(place.Width(), place.Height()), true);
  return true;
}

void CDlgHolder::OnPaint(ui::Painter& p) {
  const ui::Rect c = GetClientRect();
  p.FillRect(c, ui::Brush(ui::RGB(255, 255, 255)));
  // The pointer's two sides in the grey of a panel's edge, just inside the
  // bubble's outline: white on a white page it would not show.
  const int centre = c.Width() / 2;
  p.SelectPen(ui::Pen(ui::PS_SOLID, 1, kPointerEdge));
  p.Polyline({ui::Point(centre - kPointerHalfBase + 2, kPointerHeight), ui::Point(centre, 1),
              ui::Point(centre + kPointerHalfBase - 2, kPointerHeight)});
}

void CDlgHolder::giveBack() {
  if (!lent_ || !child) return;
  lent_ = false;
  child->ShowWindow(ui::SW_HIDE);
  ui::Window* back = home_ && ui::IsWindow(home_->GetSafeHwnd()) ? home_ : owner;
  if (back && ui::IsWindow(back->GetSafeHwnd())) child->SetParent(back);
}

void CDlgHolder::OnOK() { SendMessage(WM_TX_LABELCLICK, 0, static_cast<ui::LPARAM>(linkId)); }

void CDlgHolder::OnCancel() {
  giveBack();
  EndDialog(ui::IDCANCEL);
}

void CDlgHolder::OnDestroy() {
  // Closed some other way (its owner went): the panel still goes back when
  // there is a window to take it; else it goes with the holder.
  giveBack();
  ui::Dialog::OnDestroy();
}

ui::LRESULT CDlgHolder::WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) {
  switch (message) {
    case WM_TX_LABELCLICK: {
      if (!owner) return 0;
      owner->SendMessage(message, wParam, lParam);
      if (PopupInputAccepted != 0) {
        giveBack();
        EndDialog(ui::IDOK);
      }
      return 1;
    }
    case WM_TX_SELECTMONTHCAL:
    case WM_TX_CLICKED:
    case WM_TX_TABEDITCTRL:
    case WM_TX_EDITEDCTRL:
    case WM_TX_EDITCTRLCLICK:
    case WM_TX_EDITCTRLKILLFOCUS: return owner ? owner->SendMessage(message, wParam, lParam) : 0;
    default: return ui::Dialog::WindowProc(message, wParam, lParam);
  }
}
