#include "app/screens/dlg_holder.h"

#include <cairo.h>

#include "controls/tx_messages.h"
#include "platform/ui/gfx/surface.h"
#include "platform/ui/gfx/painter.h"

namespace {

// The pop-up's dialog: a borderless pop-up window, placed by OnInitDialog.
ui::DialogTemplate HolderTemplate() {
  ui::DialogTemplate t;
  t.rect = ui::Rect(0, 0, 10, 10);
  t.style = ui::WS_POPUP;
  return t;
}

}  // namespace

// ---------------------------------------------------------------------------
// CTxGuidedDlgOverlay

CTxGuidedDlgOverlay::CTxGuidedDlgOverlay(ui::UINT templateId, ui::Window* parent, ui::DialogTemplate formTemplate)
    : CTxGuidedDlg(templateId, parent, std::move(formTemplate)) {}

void CTxGuidedDlgOverlay::DrawDialog(ui::Painter& dc) {
  const ui::Rect c = GetClientRect();
  const int w = c.Width() - 3;
  const int h = c.Height() - 3;
  if (w <= 0 || h <= 0) return;
  const double right = w + 1;
  const double bottom = h;
  const double m = static_cast<int>(0.5 * (right - 1));
  cairo_surface_t* surface = ui::CreateCairoSurface(dc);
  cairo_t* cr = cairo_create(surface);
  cairo_set_line_width(cr, 1);
  // The body with rounded corners from y 22 down, the pointer on its top.
  cairo_move_to(cr, 1, 42);
  cairo_curve_to(cr, 1, 22, 1, 22, 21, 22);
  cairo_line_to(cr, m - 29, 22);
  cairo_line_to(cr, m, 0);
  cairo_line_to(cr, m + 29, 22);
  cairo_line_to(cr, right - 20, 22);
  cairo_curve_to(cr, right, 22, right, 22, right, 42);
  cairo_line_to(cr, right, bottom - 20);
  cairo_curve_to(cr, right, bottom, right, bottom, right - 20, bottom);
  cairo_line_to(cr, 21, bottom);
  cairo_curve_to(cr, 1, bottom, 1, bottom, 1, bottom - 20);
  cairo_close_path(cr);
  cairo_set_source_rgba(cr, 1, 1, 1, 1);
  cairo_fill_preserve(cr);
  dc.NoteDrawnFill(ui::Rect(1, 0, w + 2, h + 1));
  cairo_stroke(cr);
  DrawVectorShapes(cr);
  if (CTxButtonStatic* link = GetEditOptionLink()) link->SetBkColor(ui::RGB(255, 255, 255));
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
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
      if (reportEntriesValid != 0) {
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
