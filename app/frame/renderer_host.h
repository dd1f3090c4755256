#pragma once
// The program's screen host behind the main view: the screen host window
// (CUIRenderer) with its navigation, seen through MainViewHost, and the main
// view's services that the screen host asks for.
#include <memory>

#include "app/frame/view_host.h"
#include "app/host/ui_renderer.h"

class CBrelixView;

class RendererHost : public MainViewHost, public HostViewServices {
 public:
  RendererHost();
  ~RendererHost() override;

  // The screen host (null before CreateHost and after its window is gone).
  CUIRenderer* Renderer() const { return renderer_.get(); }

  // MainViewHost
  bool CreateHost(ui::Window& parent, const ui::Rect& rect) override;
  ui::Window* HostWindow() override { return renderer_.get(); }
  void PollLinkRecord(const DeviceObject* linkRecord) override;
  int Flag(HostFlag flag) const override;
  void SetFlag(HostFlag flag, int value) override;
  DeviceObject& Record() override;
  void KeepInsulinCalcActive(int32_t value) override;
  int CurrentGroup() const override;
  int CurrentScreen() const override;
  void SetCurrentScreen(int group, int screen) override;
  void RunActions(int group, int screen) override;
  void GoToScreen(int group, int screen, bool forced) override;
  int ChooseMeterScreen(bool consume, int* group) override;
  bool CanLeaveCurrentScreen() override;
  bool CanLeaveEditorState() override;
  bool QueryLeave() override;
  bool NavigatorReadOnly() const override;
  void DestroyViews(int withNavigation) override;
  void EnsureReportSettingsFile() override;
  void RefreshReportSettingsFileState() override;
  void ShowReportTabFirstScreens() override;
  void SetCurrentMenuCode(int code) override;
  void ShowScreenAgain(int group, int screen) override;
  void SaveCurrentEditor() override;
  void CancelCurrentEditor() override;
  void OpenReportViewer() override;

  // HostViewServices (the main view's side)
  int ReadMeterData(int ignoreFailures) override;
  int CheckMeterClock() override;
  CStatusBarView* GetStatusBarView() override;
  void FocusTabBar() override;
  void SetTabsReadOnly(int readOnly) override;
  int WriteMeterDataAndWait(DeviceObject& request) override;
  void MarkMeterTab() override;
  void MarkReportTab() override;
  void StartUpdateFlow() override;

 private:
  ui::WeakWindow<CUIRenderer> renderer_;
  CBrelixView* view_ = nullptr;
  // Stands in for the host's record while there is no host window.
  std::unique_ptr<DeviceObject> spare_;
};
