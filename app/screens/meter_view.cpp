/*
 * Shows the attached meter in a child panel and turns a click on its edit button into a change of
 * screen. The panel is kept in panel_ only once it has really been created, so the code that
 * resizes it tests for null first. A click arrives in WindowProc, which finds the host and passes
 * it to OnMeterEditButton; that function picks the screen from the meter's type and set-up state.
 * It works on the host alone, because the pane may be gone by the time the screen has changed.
 */
#include "app/screens/meter_view.h"

#include "app/dialogs/meter_model.h"
#include "app/host/navigation.h"
#include "app/host/ui_renderer.h"
#include "app/link/meter_link.h"
#include "shell/app_config.h"
#include "shell/app_log.h"
#include "controls/tx_container.h"
#include "controls/tx_messages.h"

namespace {

constexpr int kTextDetails = 1078;

// Marks a menu item in the navigation strip the host has now (if any).
CTxNavigatorPane* StripPane(CUIRenderer& host) {
  return host.navigationView ? host.navigationView->pane() : nullptr;
}

}  // namespace

CMeterView::CMeterView() = default;

CMeterView::~CMeterView() = default;

int CMeterView::OnCreate(const ui::CREATESTRUCT& cs) {
  if (CScreenView::OnCreate(cs) == -1) return -1;
  auto panel = std::make_unique<CTxMeter>(tx::PanelTemplate(ui::Rect(0, 0, cs.cx, cs.cy)), this);
  panel->SetIsLegacy(IsMeterAttachedMode34() ? 1 : 0);
  if (panel->CreateContainer(*this) != 1 || !panel->GetSafeHwnd()) {
    LogMessage("Meter panel not created", 2);
    // Returning 0 and not -1 keeps the pane itself alive without a panel. The local pointer
    // deletes the failed panel and panel_ stays null.
    return 0;
  }
  panel->SetDlgCtrlID(kMeterPanelId);
  panel->SetSize(0, 0, cs.cx, cs.cy);
  panel->SetPicture(GetMeterImagePath(true));
  panel->SetMeterButtonCaption(CTxMeter::eMS_CONNECT, GetLocalizedString(kTextDetails));
  panel->ShowWindow(ui::SW_SHOW);
  panel->SetMeterHeaderStatus(CTxMeter::eMS_CONNECTED);
  // Stored last, so a size message that arrives during the steps above finds panel_ null and is
  // ignored.
  panel_ = std::move(panel);
  return 0;
}

void CMeterView::OnSize(ui::UINT type, int cx, int cy) {
  CScreenView::OnSize(type, cx, cy);
  // A width of 0 is skipped, so the panel keeps its last size.
  if (cx == 0 || !panel_ || !panel_->GetSafeHwnd()) return;
  panel_->MoveWindow(0, 0, cx, cy, true);
}

void CMeterView::OnDraw(ui::Painter& p) {
  const ui::Rect c = GetClientRect();
  const int w = c.Width();
  const int h = c.Height();
  auto block = [&p](const ui::Rect& r, ui::COLORREF colour) {
    p.SelectPen(ui::Pen(ui::PS_SOLID, 1, colour));
    p.SelectBrush(ui::Brush(colour));
    p.Rectangle(r);
  };
  // In a pane of 400 by 300 this covers x 200 to 400 and y 0 to 150; the next block fills the area
  // below it.
  block(ui::Rect(w / 2, 0, w, h / 2), ui::RGB(250, 235, 146));
  block(ui::Rect(w / 2, h / 2, w, h), ui::RGB(252, 243, 194));
  block(ui::Rect(0, 0, 50, 50), ui::RGB(254, 252, 238));
}

ui::LRESULT CMeterView::WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) {
  if (message == WM_TX_CLICKED) {
    if (static_cast<ui::UINT>(wParam) == kMeterEditButton) {
      // The pane sits in the background panel, a child of the host.
      ui::Window* panel = GetParent();
      CUIRenderer* host = panel ? dynamic_cast<CUIRenderer*>(panel->GetParent()) : nullptr;
      // Reached when the pane has no parent or the grandparent is not the host; the global host
      // pointer may be null too, hence the test below.
      if (!host) host = theScreenHost.load();
      // Nothing of this pane is used after this call: the new screen
      // destroys it.
      if (host) OnMeterEditButton(*host);
    }
    // Clicks from the panel's other buttons are also reported as handled and go no further.
    return 1;
  }
  return CScreenView::WindowProc(message, wParam, lParam);
}

void OnMeterEditButton(CUIRenderer& host) {
  CActionController& controller = CActionController::GetInstance();
  // Cleared before the screen change, because Build reads it to decide whether the profile editor
  // needs a new menu strip.
  host.meterMenuShown = 0;
  if (IsMeterAttachedMode34()) {
    controller.GoToScreen(kGroupMeter, kMeterSettings, false, &host);
    host.currentMenuCode = kNavMeterSettings;
    // The strip may have been replaced by the screen change: ask the host.
    if (CTxNavigatorPane* pane = StripPane(host)) {
      pane->SendMessage(WM_TX_NOTIFYSELECTION, 0, kNavMeterSettings);
      // The old entries go first, so that filling the menu again does not double them.
      pane->DeleteAllLabels();
      host.navigationView->FillMeterMenu();
    }
  } else if (host.meterData.setupDone != 0) {
    controller.GoToScreen(kGroupMeter, kMeterProfile, false, &host);
    // Set after the screen change, since building the profile editor resets this code to 0.
    host.currentMenuCode = kNavProfile;
    if (CTxNavigatorPane* pane = StripPane(host)) pane->SendMessage(WM_TX_NOTIFYSELECTION, 0, kNavProfile);
  } else {
    // No menu item is marked here: the name page comes with the empty strip.
    controller.GoToScreen(kGroupMeter, kMeterSetupName, false, &host);
  }
  if (HostViewServices* services = host.viewServices()) services->MarkMeterTab();
}
