/*
 * Holds what the screens have in common: how a view finds its host and frees itself, how a model
 * turns the host's present size into rectangles, and helpers that make panels and texts. The
 * helpers throw when a window cannot be made, so a panel they return has one.
 */
#include "app/screens/screen_view.h"

#include <stdexcept>

#include "app/host/ui_renderer.h"
#include "controls/tx_container.h"
#include "controls/tx_guided_dlg.h"
#include "controls/tx_static.h"

CUIRenderer* CScreenView::Host() const {
  if (auto* host = dynamic_cast<CUIRenderer*>(GetParent())) return host;
  return theScreenHost.load();
}

void CScreenView::PostNcDestroy() {
  // The flag is set only after a successful creation. Deleting without it would free the object a
  // second time, because CreateScreenWindow deletes a failed view itself.
  if (ownsSelf_) delete this;
}

ui::Rect CScreenModel::Place(ScreenPlace place) const { return ScreenRect(place, HostWidth(), HostHeight()); }

int CScreenModel::HostWidth() const { return host ? host->GetClientRect().Width() : 0; }

int CScreenModel::HostHeight() const { return host ? host->GetClientRect().Height() : 0; }

CTxGuidedDlg* MakeFormPanel(ui::Window& parent, const ui::Rect& rect, bool visible) {
  ui::DialogTemplate t = tx::PanelTemplate(rect);
  // The style is cleared before creation, so a hidden panel does not flash up while its controls
  // are added.
  if (!visible) t.style &= ~ui::WS_VISIBLE;
  auto* panel = new CTxGuidedDlg(101, &parent, t);
  panel->CreateContainer(parent);
  if (!panel->GetSafeHwnd()) {
    delete panel;
    throw std::runtime_error("panel");
  }
  panel->MoveWindow(rect, visible);
  return panel;
}

CTxGuidedDlg* MakeOneSectionPanel(ui::Window& parent, const ui::Rect& rect) {
  CTxGuidedDlg* panel = MakeFormPanel(parent, rect, false);
  panel->SetSetting(65, 3, eOneSection);
  return panel;
}

void ScreenText(CTxStaticWnd& text, const std::string& value, const ui::Rect& r, ui::Window* parent, ui::UINT id,
                int height, int weight, ui::COLORREF colour) {
  if (!text.CreateWnd(value, r, parent, id, false, 1, 1)) throw std::runtime_error("text");
  text.SetFontColor(height, "Arial", weight, colour, ui::RGB(255, 255, 255));
}
