#include "app/screens/screen_view.h"

#include <stdexcept>

#include "app/host/ui_renderer.h"
#include "controls/tx_container.h"
#include "controls/tx_guided_dlg.h"

CUIRenderer* CScreenView::Host() const {
  if (auto* host = dynamic_cast<CUIRenderer*>(GetParent())) return host;
  return theScreenHost.load();
}

void CScreenView::PostNcDestroy() {
  if (ownsSelf_) delete this;
}

ui::Rect CScreenModel::Place(ScreenPlace place) const { return ScreenRect(place, HostWidth(), HostHeight()); }

int CScreenModel::HostWidth() const { return host ? host->GetClientRect().Width() : 0; }

int CScreenModel::HostHeight() const { return host ? host->GetClientRect().Height() : 0; }

CTxGuidedDlg* MakeFormPanel(ui::Window& parent, const ui::Rect& rect, bool visible) {
  ui::DialogTemplate t = tx::PanelTemplate(rect);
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
