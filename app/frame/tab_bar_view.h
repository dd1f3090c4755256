#pragma once
// CTabBarView: the strip at the top of the main view with the program's two
// tabs, the meter tab (the meter screens) and the report tab (the report
// wizard and viewer). A thin view around the control library's tab bar. A
// click on the tab that is not current asks whether the current screen may
// be left, destroys it and builds the first screen of the other tab; the
// main view's timer and the meter information screen use the same switches.
#include <memory>
#include "controls/tx_tab_ctrl.h"
#include "platform/ui/ui.h"

class MainViewHost;

inline constexpr ui::UINT kMeterTab = CTxTabCtrl::kTab1Id;   // 0x10000
inline constexpr ui::UINT kReportTab = CTxTabCtrl::kTab2Id;  // 0x1001

class CTabBarView : public ui::View {
 public:
  // leaveCheck: the main frame's leave check, asked before the report tab
  // opens (empty: may always leave).
  CTabBarView(MainViewHost& host, std::function<bool()> leaveCheck);
  ~CTabBarView() override;

  bool CreateView(ui::Window& parent, const ui::Rect& rect);

  // Switches to the meter tab; with navigate the first meter screen is built.
  void ActivateMeterTab(int navigate);
  void ActivateReportTab();
  // The captions of both tabs from the language texts (1170, 1239).
  void SetTabCaptions();

  ui::UINT CurrentTab() const { return currentTab_; }
  // Marks the meter tab current without building a screen (the meter
  // pane's edit button).
  void MarkMeterTabCurrent();
  // Marks the report tab current without building a screen (the report
  // home).
  void MarkReportTabCurrent();
  CTxTabCtrl* TabControl() { return tabs_.get(); }

  ui::LRESULT WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) override;

 protected:
  int OnCreate(const ui::CREATESTRUCT& cs) override;
  void OnSize(ui::UINT type, int cx, int cy) override;
  void OnDraw(ui::Painter&) override {}

 private:
  MainViewHost& host_;
  std::function<bool()> leaveCheck_;
  std::unique_ptr<CTxTabCtrl> tabs_;
  ui::UINT currentTab_ = kMeterTab;
};
