#pragma once
// A screen host that shows which screen would be built: a white area with the
// screen's title. The main view runs on it where the meter and report screens
// are not part of the program (tests of the frame, and builds without them).
#include <array>
#include <atomic>
#include <memory>
#include <string>

#include "app/frame/view_host.h"
#include "shell/device_object.h"

class PlaceholderHost : public MainViewHost, public ui::Window {
 public:
  PlaceholderHost();
  ~PlaceholderHost() override;

  bool CreateHost(ui::Window& parent, const ui::Rect& rect) override;
  ui::Window* HostWindow() override { return GetSafeHwnd() ? this : nullptr; }
  void PollLinkRecord(const DeviceObject* linkRecord) override;
  int Flag(HostFlag flag) const override;
  void SetFlag(HostFlag flag, int value) override;
  DeviceObject& Record() override { return *record_; }
  void KeepInsulinCalcActive(int32_t value) override { keptInsulinCalc_ = value; }
  int CurrentGroup() const override { return group_; }
  int CurrentScreen() const override { return screen_; }
  void SetCurrentScreen(int group, int screen) override;
  void RunActions(int group, int screen) override;
  void GoToScreen(int group, int screen, bool forced) override;
  int ChooseMeterScreen(bool consume, int* group) override;
  bool CanLeaveCurrentScreen() override { return !refuseLeave; }
  bool CanLeaveEditorState() override { return true; }
  bool QueryLeave() override { return true; }
  bool NavigatorReadOnly() const override { return false; }
  void DestroyViews(int) override { shown_ = {0, 0}; }
  void EnsureReportSettingsFile() override {}
  void RefreshReportSettingsFileState() override {}
  void ShowReportTabFirstScreens() override;
  void SetCurrentMenuCode(int code) override { menuCode_ = code; }
  void ShowScreenAgain(int group, int screen) override { RunActions(group, screen); }
  void SaveCurrentEditor() override { ++saves; }
  void CancelCurrentEditor() override { ++cancels; }
  void OpenReportViewer() override { GoToScreen(kReportGroup, kScreenReportViewer, false); }

  // The current screen holds changes the user keeps (leave checks refuse).
  bool refuseLeave = false;
  // The status bar's Save and Cancel clicks that reached the host.
  int saves = 0;
  int cancels = 0;

  // The screen whose actions ran last (group, screen).
  std::pair<int, int> Shown() const { return shown_; }
  int KeptInsulinCalc() const { return keptInsulinCalc_; }

 protected:
  void OnPaint(ui::Painter& p) override;
  bool OnEraseBkgnd(ui::Painter&) override { return true; }

 private:
  std::unique_ptr<DeviceObject> record_;
  std::array<std::atomic<int>, 15> flags_ {};
  int group_ = 0;
  int screen_ = 0;
  std::pair<int, int> shown_ {0, 0};
  int menuCode_ = 0;
  int keptInsulinCalc_ = 0;
  ui::Font titleFont_;
  ui::Font bodyFont_;
};

// The title of a screen as the placeholder shows it.
std::string PlaceholderScreenTitle(int group, int screen);
