#include "app/host/ui_renderer.h"

std::atomic<CUIRenderer*> theScreenHost {nullptr};
std::binary_semaphore* hostSemaphore = nullptr;

CUIRenderer::CUIRenderer() : meterData(*new DeviceObject()) {
  ResetDeviceObject(meterData);
  awaitingMeterData.store(1);
}
CUIRenderer::~CUIRenderer() { delete &meterData; }
bool CUIRenderer::CreateHost(ui::Window&, const ui::Rect&, HostViewServices* services) {
  services_ = services;
  return false;
}
int CUIRenderer::DestroyViews(int) { return 1; }
void CUIRenderer::OnSize(ui::UINT type, int cx, int cy) { ui::View::OnSize(type, cx, cy); }
ui::Window** CUIRenderer::ScreenSlot(int, int) { return nullptr; }
ui::LRESULT CUIRenderer::OnLabelClick(ui::WPARAM, ui::LPARAM) { return 0; }
int CUIRenderer::IsScreenSettled() { return 1; }
int CUIRenderer::LeaveEditor(int, int, int) { return 1; }
int CUIRenderer::EditorCanLeave(int, int, int) { return 1; }
int CUIRenderer::CheckReportSettingsFile(int) { return 0; }
int CUIRenderer::InitReportSettings() { return 1; }
int CUIRenderer::LoadReportSettings() { return 1; }
void CUIRenderer::CopyProfileToReportSettings() {}
void CUIRenderer::PublishPollFlags(int, int, int, uint32_t) {}
void CUIRenderer::BeginMeterRequest() {}
ui::LRESULT CUIRenderer::WindowProc(ui::UINT m, ui::WPARAM w, ui::LPARAM l) { return ui::View::WindowProc(m, w, l); }
int CUIRenderer::OnCreate(const ui::CREATESTRUCT& cs) { return ui::View::OnCreate(cs); }
void CUIRenderer::OnDestroy() { ui::View::OnDestroy(); }
void CUIRenderer::PostNcDestroy() { delete this; }
int CanSaveGuidedSetup(CUIRenderer*) { return 1; }
bool IsCurrentMeterScreen(int) { return false; }
int SavingCancelledThreadProc(CUIRenderer*) { return 1; }
