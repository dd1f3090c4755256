/*
 * Passes the panel operations on to a CTxStatusBar that CreateContainer makes. Until that has
 * succeeded bar_ is null and the other operations do nothing, so callers need not check first.
 */
#include "app/dialogs/status_bar_panel.h"

#include "controls/tx_container.h"

namespace {

// A plain cast with no check: the numbers in StatusBarPanel::Position have to stay equal to those
// of STATUSBUTTONS.
CTxStatusBar::STATUSBUTTONS which(int position) { return static_cast<CTxStatusBar::STATUSBUTTONS>(position); }

}  // namespace

bool LibraryStatusPanel::CreateContainer(ui::Window& parent, int height) {
  const ui::Rect client = parent.GetClientRect();
  bar_ = std::make_unique<CTxStatusBar>(tx::PanelTemplate(ui::Rect(0, 0, client.Width(), height)), height,
                                        std::string(), &parent);
  // Success needs both the result 1 and a window. After a failure the bar is dropped, so that
  // later calls find null and not a half-made bar.
  if (bar_->CreateContainer(parent) != 1 || !bar_->GetSafeHwnd()) {
    bar_.reset();
    return false;
  }
  return true;
}

void LibraryStatusPanel::AttachButton(int position, const std::string& caption, int width, int height, ui::UINT id) {
  if (bar_) bar_->AttachButton(which(position), caption, width, height, id);
}

void LibraryStatusPanel::SetButtonCaption(int position, const std::string& caption, ui::UINT id) {
  if (!bar_) return;
  bar_->SetButtonCaption(which(position), caption, id);
  // The bar keeps the ids of buttons 2 and 3; a relabelled button must
  // report its new meaning (Print is not Save).
  if (CTxGradiantButton* b = bar_->GetControl(which(position)); b && b->GetSafeHwnd()) b->SetDlgCtrlID(id);
}

void LibraryStatusPanel::EnableButton(int position, bool show) {
  if (bar_) bar_->EnableButton(which(position), show);
}

void LibraryStatusPanel::SetButtonState(int position, bool enabled) {
  if (!bar_) return;
  // The button can be null or have no window yet; the state is then dropped, not kept for later.
  if (CTxGradiantButton* b = bar_->GetControl(which(position)); b && b->GetSafeHwnd()) b->SetState(enabled);
}

void LibraryStatusPanel::SetButtonGrey(int position, bool grey) {
  if (!bar_) return;
  if (CTxGradiantButton* b = bar_->GetControl(which(position)); b && b->GetSafeHwnd()) {
    b->SetBtnAsGrey(grey ? 1 : 0);
    // Asks for a repaint so that the changed colour scheme is shown.
    b->Invalidate();
  }
}

void LibraryStatusPanel::SetSameSize() {
  if (bar_) bar_->SetSameSize();
}

void LibraryStatusPanel::SetStateImageAndText(const std::string& picture, const std::string& text) {
  if (bar_) bar_->SetStateImageAndText(picture, text);
}

void LibraryStatusPanel::SetMeterImage(const std::string& path) {
  if (bar_) bar_->SetMeterImage(path);
}

void LibraryStatusPanel::ShowMeterImage(bool show) {
  if (bar_) bar_->ShowMeterImage(show);
}
