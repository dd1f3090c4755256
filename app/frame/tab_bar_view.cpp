/*
 * Draws the two-tab strip and carries out the switch between the tabs. A click reaches WindowProc
 * as WM_TX_CLICKED and goes on to one of the Activate methods, which ask through the host whether
 * the screen may be left before they tear it down. currentTab_ is the record of which tab is
 * shown; the control's pictures are set again from it after a switch or a refusal.
 */
#include "app/frame/tab_bar_view.h"

#include <stdexcept>

#include "app/dialogs/alert_box.h"
#include "app/frame/view_host.h"
#include "shell/app_config.h"
#include "shell/app_log.h"
#include "controls/tx_messages.h"

namespace {

constexpr const char* kTabBarClass = "BrelixTabBarView";
constexpr ui::UINT kTabControlTemplate = 101;
constexpr int kTextMeterTab = 1170;
constexpr int kTextReportTab = 1239;
constexpr int kTextNoMeterTitle = 1568;
constexpr int kTextConnectForReports = 2771;
constexpr int kAlertOneButton = 3;

// Joins without adding a separator, so the configured path must already end in one.
std::string image(const char* name) { return GetAppConfigPath("imagePath") + name; }

}  // namespace

CTabBarView::CTabBarView(MainViewHost& host, std::function<bool()> leaveCheck)
    : host_(host), leaveCheck_(std::move(leaveCheck)) {}

// The tab control is a child of this window, so it goes first. Either window may be missing, for
// instance when creation failed.
CTabBarView::~CTabBarView() {
  if (tabs_ && tabs_->GetSafeHwnd()) tabs_->DestroyWindow();
  if (GetSafeHwnd()) DestroyWindow();
}

bool CTabBarView::CreateView(ui::Window& parent, const ui::Rect& rect) {
  // The class is registered once; a second view finds it and goes straight to Create.
  if (!ui::GetClassInfo(kTabBarClass) &&
      !ui::RegisterClass(ui::WindowClass {kTabBarClass, 0, ui::Cursor::Arrow, std::nullopt}))
    return false;
  if (!Create(kTabBarClass, "", ui::WS_CHILD | ui::WS_CLIPCHILDREN, rect, &parent, 0)) return false;
  ShowWindow(ui::SW_SHOWNORMAL);
  return true;
}

int CTabBarView::OnCreate(const ui::CREATESTRUCT& cs) {
  try {
    if (ui::View::OnCreate(cs) == -1) return -1;
    tabs_ = std::make_unique<CTxTabCtrl>(kTabControlTemplate, image("header-bk.PNG"), image("header-butterfly.PNG"),
                                         nullptr);
    // On failure tabs_ stays set but has no window, which is why OnSize tests the handle as well
    // as the pointer.
    if (!tabs_->Create(kTabControlTemplate, this)) throw std::runtime_error("tab control");
    tabs_->ShowWindow(ui::SW_SHOW);
    tabs_->SetButtonImages(CTxTabCtrl::TAB1, image("meter_active_left.png"), image("meter_active_mid.png"),
                           image("meter_active_right.png"), image("meter_inactive_left.png"),
                           image("meter_inactive_mid.png"), image("meter_inactive_right.png"));
    tabs_->SetButtonImages(CTxTabCtrl::TAB2, image("report_active_left.png"), image("report_active_mid.png"),
                           image("report_active_right.png"), image("report_inactive_left.png"),
                           image("report_inactive_mid.png"), image("report_inactive_right.png"));
    SetTabCaptions();
    tabs_->SetStateImages(currentTab_);
    // While no meter is attached the tabs are read-only: a click on the
    // report tab says why it does not open.
    tabs_->onReadOnlyClick = [this](ui::UINT tab) {
      if (tab == kReportTab && currentTab_ != kReportTab)
        ShowAlertBox(kTextNoMeterTitle, GetLocalizedString(kTextConnectForReports), kAlertOneButton, this);
    };
    return 1;
  } catch (const std::exception&) {
    LogMessage("Tab control are not located properly", 2);
    // Only -1 is passed on as a failure above; 0 lets the view exist without a working tab
    // control.
    return 0;
  }
}

// Reads the texts afresh at each call, so calling it again after a language change is enough.
// Before the control exists it does nothing.
void CTabBarView::SetTabCaptions() {
  if (!tabs_) return;
  tabs_->SetButtonCaption(CTxTabCtrl::TAB1, GetLocalizedString(kTextMeterTab));
  tabs_->SetButtonCaption(CTxTabCtrl::TAB2, GetLocalizedString(kTextReportTab));
  tabs_->Invalidate();
}

void CTabBarView::OnSize(ui::UINT type, int cx, int cy) {
  ui::View::OnSize(type, cx, cy);
  if (cx == 0 || !tabs_ || !tabs_->GetSafeHwnd()) return;
  int x = 0, y = 0, height = 0;
  tabs_->GetBtnPosition(x, y, height);
  // The tabs start where the navigation strip of the screens ends.
  tabs_->SetBtnPosition(static_cast<int>(0.18 * cx), cy - height);
  tabs_->MoveWindow(ui::Rect(0, 0, cx, cy), true);
}

ui::LRESULT CTabBarView::WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) {
  if (message == WM_TX_CLICKED) {
    const auto id = static_cast<ui::UINT>(wParam);
    if (id == kMeterTab && currentTab_ != kMeterTab)
      ActivateMeterTab(1);
    else if (id == kReportTab && currentTab_ != kReportTab)
      ActivateReportTab();
    else if (tabs_)
      tabs_->SetStateImages(currentTab_);  // a click on the current tab changes nothing
    return 1;
  }
  return ui::View::WindowProc(message, wParam, lParam);
}

void CTabBarView::MarkMeterTabCurrent() {
  currentTab_ = kMeterTab;
  if (tabs_) tabs_->SetStateImages(currentTab_);
}

void CTabBarView::MarkReportTabCurrent() {
  currentTab_ = kReportTab;
  if (tabs_) tabs_->SetStateImages(currentTab_);
}

void CTabBarView::ActivateMeterTab(int navigate) {
  // Comes before the leave query, so it runs even when the switch is then refused.
  host_.RefreshReportSettingsFileState();
  if (!host_.QueryLeave()) {
    if (tabs_) tabs_->SetStateImages(currentTab_);
    return;
  }
  if (host_.NavigatorReadOnly()) {
    if (tabs_) tabs_->SetStateImages(currentTab_);
    return;
  }
  // Changed only once both checks have passed, so the refusals above can restore the pictures from
  // the old value.
  currentTab_ = kMeterTab;
  host_.DestroyViews(1);
  // With navigate 0 the old screen is gone and none is built here; that is left to the caller.
  if (navigate) {
    host_.GoToScreen(kMeterGroup, kScreenSetUpHome, false);
    SetFocus();
  }
  if (tabs_) tabs_->SetStateImages(currentTab_);
  host_.SetCurrentMenuCode(0);
}

void CTabBarView::ActivateReportTab() {
  if (tabs_) tabs_->SetStateImages(kMeterTab);  // while it asks
  // Asked before the host's own query; a no from either leaves currentTab_ and the screen as they
  // were.
  if (leaveCheck_ && !leaveCheck_()) {
    if (tabs_) tabs_->SetStateImages(currentTab_);
    return;
  }
  if (!host_.QueryLeave()) {
    if (tabs_) tabs_->SetStateImages(currentTab_);
    return;
  }
  currentTab_ = kReportTab;
  host_.DestroyViews(1);
  host_.ShowReportTabFirstScreens();
  if (tabs_) tabs_->SetStateImages(currentTab_);
}
