#pragma once
// What the main view, the main frame and the tab bar view ask of the screen
// host, the window in the middle of the main view that shows one screen at a
// time and keeps its own copy of the meter's record. The program gives the
// view its host through this interface, so the view, its poll thread and its
// timer can be run against a scripted host in tests.
//
// Every member runs on the GUI thread except PollLinkRecord, which the
// view's poll thread calls every 100 ms.
#include <cstdint>
#include "platform/ui/ui.h"

struct DeviceObject;

// The host's flags that the main view reads and writes.
enum class HostFlag {
  MeterData,            // 1 while the meter link holds valid meter data (poll thread)
  ClientBusy,           // the link is busy (poll thread)
  ResultReady,          // the link's record holds an answer (poll thread)
  UpdateAvailable,      // an update was offered at the attach
  ClockOutOfSync,       // the meter's clock differs from the computer's
  FirstEvaluation,      // the screens have not yet looked at a new meter
  PromptShown,          // the update or clock prompt was shown for this meter
  MeterGone,            // the meter left, or its read failed
  NeedsReading,         // the meter has to be read again before it is shown
  InformationHold,      // the meter information screen finished reading a meter
  CameFromInformation,  // the next screen follows the meter information screen
  FirmwareUpdated,      // the meter's firmware was just updated
  FirmwareSendRunning,  // a firmware image is being sent
  TabsLocked,           // the meter information screen shows (tabs read-only)
  PrintRequested,       // the report viewer prints once it is open
};

// Screens are (group, screen): group 1 the meter tab, group 2 the report tab.
inline constexpr int kMeterGroup = 1;
inline constexpr int kReportGroup = 2;
inline constexpr int kScreenSetUpHome = 1;
inline constexpr int kScreenMeterReady = 5;
inline constexpr int kScreenMeterInformation = 19;
inline constexpr int kScreenReportViewer = 8;

class MainViewHost {
 public:
  virtual ~MainViewHost() = default;

  // The host's window as a child of the main view at the rectangle.
  virtual bool CreateHost(ui::Window& parent, const ui::Rect& rect) = 0;
  virtual ui::Window* HostWindow() = 0;

  // Poll thread: the link record's data-valid, busy and result-ready state
  // into the host's MeterData, ClientBusy and ResultReady flags (all 0
  // without a record).
  virtual void PollLinkRecord(const DeviceObject* linkRecord) = 0;

  virtual int Flag(HostFlag flag) const = 0;
  virtual void SetFlag(HostFlag flag, int value) = 0;

  // The host's own copy of the meter's record.
  virtual DeviceObject& Record() = 0;
  // Keeps `insulinCalcActive` of the last complete read for the backup writer.
  virtual void KeepInsulinCalcActive(int32_t value) = 0;

  virtual int CurrentGroup() const = 0;
  virtual int CurrentScreen() const = 0;
  // Records (group, screen) as the current screen.
  virtual void SetCurrentScreen(int group, int screen) = 0;
  // Builds the screen's actions (the screen itself) without further checks.
  virtual void RunActions(int group, int screen) = 0;
  // The navigation's go-to-screen step (nothing when not forced and already
  // shown; the no-meter redirect; the screen after an attach).
  virtual void GoToScreen(int group, int screen, bool forced) = 0;
  // The screen that a meter attach calls for: 18 update offered, 17 clock
  // out of sync, 20 firmware updated, or the report viewer (group 2, 8);
  // 0 for none. consume: the answer is acted on (the one-shot reasons are
  // used up and *group may become kReportGroup).
  virtual int ChooseMeterScreen(bool consume, int* group) = 0;

  // May the user leave the current screen (the guided set-up page or the
  // current editor asks the user when it holds changes).
  virtual bool CanLeaveCurrentScreen() = 0;
  // The current editor is settled (no edit in progress that forbids a
  // switch); false: stay.
  virtual bool CanLeaveEditorState() = 0;
  // The navigation's leave question for a tab switch; false: stay.
  virtual bool QueryLeave() = 0;
  // The navigation strip is read-only (a tab switch then changes nothing).
  virtual bool NavigatorReadOnly() const = 0;
  // Destroys every screen window (with the navigation view for 1).
  virtual void DestroyViews(int withNavigation) = 0;

  // Report settings: writes the file when it is missing (before a tab change
  // and at close); refreshes the host's idea of whether the file exists.
  virtual void EnsureReportSettingsFile() = 0;
  virtual void RefreshReportSettingsFileState() = 0;
  // The first screens of the report tab (the report settings file written
  // with its defaults when missing; the create-reports screen, or, until
  // the user has finished the report wizard, saved from it or turned it
  // down, the report ready screen with the way into the wizard).
  virtual void ShowReportTabFirstScreens() = 0;
  // The navigation code of the current menu item (0 none).
  virtual void SetCurrentMenuCode(int code) = 0;
  // After a language switch: the current screen again in the new texts.
  virtual void ShowScreenAgain(int group, int screen) = 0;

  // The status bar's buttons. Save (5203): the current editor saves its
  // changes without leaving; Cancel (5204): it drops them. The report
  // buttons open the report viewer as a command does (the host records the
  // request) and then print it (5200) or not (5201).
  virtual void SaveCurrentEditor() = 0;
  virtual void CancelCurrentEditor() = 0;
  virtual void OpenReportViewer() = 0;
};
