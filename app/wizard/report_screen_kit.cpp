#include "app/wizard/report_screen_kit.h"

#include "app/dialogs/status_bar_view.h"
#include "app/host/ui_renderer.h"
#include "controls/tx_container.h"
#include "shell/app_config.h"

namespace reportkit {

bool AnyLayout(std::initializer_list<const char*> codes) {
  for (const char* code : codes)
    if (IsLayoutLanguage(code)) return true;
  return false;
}

CUIRenderer* HostOf(const ui::Window& view) { return dynamic_cast<CUIRenderer*>(view.GetParent()); }

CTxGuidedDlg* MakeFormPanel(ui::Window& parent, const ui::Rect& area) {
  auto* panel = new CTxGuidedDlg(101, &parent, tx::PanelTemplate(area));
  panel->CreateContainer(parent);
  if (!panel->GetSafeHwnd()) {
    delete panel;
    return nullptr;
  }
  panel->MoveWindow(area, true);
  return panel;
}

bool MakeLabel(CTxStatic& label, const std::string& text, const ui::Rect& rect, ui::Window& parent, int height,
               ui::COLORREF color, int weight, bool fit) {
  if (!label.CreateStaticControl(text, rect, &parent, 0, 0, 0, 0)) return false;
  label.SetFontColor(height, "Arial", color, weight, fit, 0, 0);
  return true;
}

bool MakeTextWnd(CTxStaticWnd& text, const std::string& caption, const ui::Rect& rect, ui::Window& parent,
                 int height, int weight, ui::COLORREF color) {
  if (!text.CreateWnd(caption, rect, &parent, 0, false, 1, 1)) return false;
  text.SetFontColor(height, "Arial", weight, color, kWhite);
  return true;
}

void RefreshMeterStatusBar(CUIRenderer* host) {
  HostViewServices* services = host ? host->viewServices() : nullptr;
  CStatusBarView* bar = services ? services->GetStatusBarView() : nullptr;
  if (!bar) return;
  switch (bar->state()) {
    case 3: bar->ShowSyncProblem(); break;
    case 4: bar->ShowUpdateAvailable(); break;
    default: bar->ShowMeterConnected(); break;
  }
}

}  // namespace reportkit
