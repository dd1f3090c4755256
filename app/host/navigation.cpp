#include "app/host/navigation.h"

CActionMap::CActionMap() {}
void CActionMap::CollectActionNames(int) {}
void CActionMap::LoadScreens(int) {}
void CActionMap::FillMeterScreens() {}
void CActionMap::FillReportScreens() {}
std::string CActionMap::ScreenName(int) const { return {}; }
CActionController& CActionController::GetInstance() { static CActionController c; return c; }
void CActionController::ReleaseInstance() {}
void CActionController::GoToScreen(int, int, bool, CUIRenderer*) {}
void CActionController::RunAction(int, int, CUIRenderer*) {}
CNavigationView::CNavigationView() = default;
CNavigationView::~CNavigationView() = default;
bool CNavigationView::CreateStrip(ui::Window&, const ui::Rect&) { return false; }
void CNavigationView::FillMeterMenu() {}
void CNavigationView::FillReportMenu() {}
void CNavigationView::SetReadOnly(int, int) {}
ui::LRESULT CNavigationView::WindowProc(ui::UINT m, ui::WPARAM w, ui::LPARAM l) { return ui::Window::WindowProc(m, w, l); }
int CNavigationView::OnCreate(const ui::CREATESTRUCT& cs) { return ui::Window::OnCreate(cs); }
void CNavigationView::OnSize(ui::UINT t, int cx, int cy) { ui::Window::OnSize(t, cx, cy); }
CNavigationView* CreateNavigationView(CUIRenderer&) { return nullptr; }
CNavigationView* CreateMeterNavigationView(CUIRenderer&) { return nullptr; }
CNavigationView* CreateReportNavigationView(CUIRenderer&) { return nullptr; }
