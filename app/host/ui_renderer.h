#pragma once
// CUIRenderer: the screen host. The one view that fills the screen area of
// the main view and owns every window of the screen being shown. Each screen
// of the meter tab and of the report tab is a child window of the host held
// in a slot of its own; the next screen change destroys them through
// DestroyViews. Besides the windows the host keeps the navigation state
// (group, screen, menu item), the two report-settings records, its own copy
// of the meter record (`meterData`) that every screen reads and edits, and
// the flags through which the meter link, the timers and the screens talk.
//
// There is one host per process: its WM_CREATE publishes it in
// `theScreenHost` (cleared again by its WM_DESTROY).
//
// Threads. Every operation runs on the GUI thread. Flags that another thread
// writes or reads are atomics: the device-poll thread writes `meterPresent`,
// `meterBusy` and `resultReady` (through PublishPollFlags, see there), the
// saving dialog's worker clears and polls `resultReady`, the firmware worker
// writes `firmwareSending`/`firmwareUpdated`, the meter information screen's
// watcher writes `informaticsRedirect` and reads flags under `hostSemaphore`,
// the saving-cancelled worker writes `savedStatusState`.
//
// Screen slots are plain window pointers (`ui::Window*`): the windows are
// owned by the window system and delete themselves when destroyed, except
// the navigation strip, which DestroyViews(1) deletes. A screen reaches its
// own class with dynamic_cast; the host asks the editors through the
// interfaces of screen_plugs.h.

#include <atomic>
#include <cstdint>
#include <ctime>
#include <mutex>
#include <semaphore>
#include <string>

#include "app/dialogs/progress_dlg.h"
#include "shell/device_object.h"
#include "shell/report_settings.h"
#include "platform/ui/ui.h"

class CEditorLeave;
class CNavigationView;
class CStatusBarView;
class CUIRenderer;

// Screen groups.
inline constexpr int kGroupMeter = 1;
inline constexpr int kGroupReport = 2;

// Meter screens (group 1).
inline constexpr int kMeterSetupHome = 1;
inline constexpr int kMeterSetupName = 2;
inline constexpr int kMeterSetupTime = 3;
inline constexpr int kMeterSetupReadyToSave = 4;
inline constexpr int kMeterReady = 5;
inline constexpr int kMeterProfile = 6;
inline constexpr int kMeterNotes = 7;
inline constexpr int kMeterReminders = 8;
inline constexpr int kMeterExtrasHomeScreen = 9;
inline constexpr int kMeterDoseIncrements = 10;
inline constexpr int kMeterWeeklyPattern = 11;
inline constexpr int kMeterLogBookInsulin = 12;
inline constexpr int kMeterBackup = 13;
inline constexpr int kMeterSettings = 14;
inline constexpr int kMeterSaveSettings = 15;
inline constexpr int kMeterConnected = 16;
inline constexpr int kMeterOutOfSync = 17;
inline constexpr int kMeterUpdate = 18;
inline constexpr int kMeterInformatics = 19;  // the no-meter screen, also the first at start-up
inline constexpr int kMeterUpdatedFirmware = 20;
inline constexpr int kMeterUpdated = 21;

// Report screens (group 2); there is no 11.
inline constexpr int kReportReady = 1;
inline constexpr int kReportConfirmName = 2;
inline constexpr int kReportTimeFrame = 3;
inline constexpr int kReportSelect = 4;
inline constexpr int kReportGlucoseTarget = 5;
inline constexpr int kReportAutoSave = 6;
inline constexpr int kReportReadyToCreate = 7;
inline constexpr int kReportViewer = 8;
inline constexpr int kReportReadyScreen = 9;
inline constexpr int kReportCreateReports = 10;
inline constexpr int kReportSet = 12;
inline constexpr int kReportPrefTimeframe = 13;
inline constexpr int kReportPrefGlucoseTarget = 14;
inline constexpr int kReportPrefAutoSave = 15;
inline constexpr int kReportPrefPrintColor = 16;
inline constexpr int kReportPrefQuickPrint = 17;

// Navigation codes: the text ids of the menu items.
inline constexpr int kNavProfile = 1528;
inline constexpr int kNavMeterSettings = 1529;
inline constexpr int kNavLogbookHeading = 1530;
inline constexpr int kNavLogbookInsulin = 1531;
inline constexpr int kNavReminders = 1532;
inline constexpr int kNavExtrasHeading = 1533;
inline constexpr int kNavBackup = 1534;
inline constexpr int kNavHomeScreen = 1535;
inline constexpr int kNavNotes = 1536;
inline constexpr int kNavWeeklyPattern = 1537;
inline constexpr int kNavDoseIncrements = 1538;
inline constexpr int kNavReportSet = 1004;
inline constexpr int kNavPrefTimeframe = 1005;
inline constexpr int kNavPrefAutoSave = 1007;
inline constexpr int kNavPrefPrintColor = 1008;
inline constexpr int kNavPrefQuickPrint = 1009;
inline constexpr int kNavCreateReports = 1010;
inline constexpr int kNavPrefGlucoseTarget = 1011;
// Not a menu item: asks whether the current screen may be left (wParam
// points to the int that receives the answer).
inline constexpr int kNavQueryLeave = 4097;

// A message the host answers with 1 and otherwise ignores.
inline constexpr ui::UINT kMsgHostNoOp = ui::WM_APP + 0x1000;

// What the host asks of the main view, its parent (CBrelixView). The main
// view gives it with SetViewServices before the first screen is built.
// Without one the host reads the meter link's record itself, finds the
// clock in sync, has no status bar and moves no focus.
class HostViewServices {
 public:
  virtual ~HostViewServices() = default;
  // Copies the meter link's record over the host's `meterData` with the
  // poll thread paused; 1 when the copy holds a result (state 8) and, unless
  // ignoreFailures, none of the first 43 change results failed.
  virtual int ReadMeterData(int ignoreFailures) = 0;
  // Refreshes the meter clock in `meterData`; 1 when it is out of sync
  // (also kept in `clockOutOfSync`).
  virtual int CheckMeterClock() = 0;
  // The status bar view, or null.
  virtual CStatusBarView* GetStatusBarView() = 0;
  // Gives the keyboard focus to the tab bar view.
  virtual void FocusTabBar() = 0;
  // Makes the tab control read-only (1) or usable (0).
  virtual void SetTabsReadOnly(int readOnly) = 0;
  // Hands the request (a record with its change list, normally the host's
  // `meterData`) to the meter link and waits behind the saving dialog (the
  // window serves its messages meanwhile) until the meter answered, copying
  // the answer into `meterData`; 1 when an answer arrived in time.
  virtual int WriteMeterDataAndWait(DeviceObject& request) = 0;
  // Marks the meter tab current (its pictures) without building a screen.
  virtual void MarkMeterTab() = 0;
  // Marks the report tab current (its pictures) without building a screen:
  // the report home shows the report tab whichever way it was reached.
  virtual void MarkReportTab() = 0;
  // Starts the main frame's online update flow, as its menu command does.
  virtual void StartUpdateFlow() = 0;
};

// The process-wide host: set by its WM_CREATE, null again after WM_DESTROY.
extern std::atomic<CUIRenderer*> theScreenHost;
// Count 1, maximum 1; made by the first host's WM_CREATE and never freed. The
// meter information screen's watcher holds it for each pass; the host's
// WM_DESTROY takes it for good.
extern std::binary_semaphore* hostSemaphore;

class CUIRenderer : public ui::View, public HostMeterFlags {
 public:
  CUIRenderer();
  ~CUIRenderer() override;
  CUIRenderer(const CUIRenderer&) = delete;
  CUIRenderer& operator=(const CUIRenderer&) = delete;

  // Creates the host window (WS_CHILD | WS_VISIBLE, id 0) in the main view at
  // the rectangle. The host object deletes itself after its window is
  // destroyed, so it is made with new.
  bool CreateHost(ui::Window& parent, const ui::Rect& rect, HostViewServices* services = nullptr);
  void SetViewServices(HostViewServices* services) { services_ = services; }
  HostViewServices* viewServices() const { return services_; }

  // ---- Host record (declaration order of the original record) ----
  int32_t settingsSaved = 0;
  int32_t currentGroup = 0;
  int32_t currentScreen = 0;
  int32_t quickPrintArmed = 1;
  int32_t reportCopyStale = 1;
  int32_t meterMenuShown = 0;
  ui::Window* backgroundPanel = nullptr;
  std::atomic<int32_t> savedStatusState {0};
  ui::Window* meterPane = nullptr;
  CNavigationView* navigationView = nullptr;
  // Meter screen slots.
  ui::Window* setupHomeView = nullptr;
  ui::Window* setupNameView = nullptr;
  ui::Window* setupTimeView = nullptr;
  ui::Window* setupReadyView = nullptr;
  ui::Window* readyView = nullptr;
  ui::Window* profileView = nullptr;
  ui::Window* notesView = nullptr;
  ui::Window* doseIncrementView = nullptr;
  ui::Window* logbookInsulinView = nullptr;
  ui::Window* backupView = nullptr;
  ui::Window* weeklyPatternView = nullptr;
  ui::Window* remindersView = nullptr;
  ui::Window* meterSettingsView = nullptr;
  ui::Window* homeScreenView = nullptr;
  ui::Window* saveSettingsView = nullptr;
  ui::Window* meterConnectedView = nullptr;
  ui::Window* outOfSyncView = nullptr;
  ui::Window* updateView = nullptr;
  ui::Window* updatedFirmwareView = nullptr;
  ui::Window* meterInfoView = nullptr;
  ui::Window* headerView = nullptr;
  // Report screen slots.
  ui::Window* reportReadyView = nullptr;
  ui::Window* confirmNameView = nullptr;
  ui::Window* timeFrameView = nullptr;
  ui::Window* reportSelectView = nullptr;
  ui::Window* readyToCreateView = nullptr;
  ui::Window* glucoseTargetView = nullptr;
  ui::Window* autoSaveView = nullptr;
  ui::Window* reportReadyScreenView = nullptr;
  ui::Window* createReportsView = nullptr;
  ui::Window* reportSetView = nullptr;
  ui::Window* prefTimeframeView = nullptr;
  ui::Window* prefAutoSaveView = nullptr;
  ui::Window* prefGlucoseTargetView = nullptr;
  ui::Window* prefPrintColorView = nullptr;
  ui::Window* prefQuickPrintView = nullptr;
  ui::Window* parentView = nullptr;
  int32_t currentMenuCode = 0;
  CReportSettings reportSettings;
  CReportSettings* activeReportSettings = &reportSettings;
  CReportSettings reportSettingsCopy;
  // The report viewer (report screen 8, CReportView).
  ui::Window* reportView = nullptr;
  DeviceObject& meterData;  // on the heap beside the host (637 KiB)
  // meterPresent: inherited from HostMeterFlags.
  int32_t quickPrintSuppressed = 0;
  std::atomic<int32_t> meterBusy {0};
  // resultReady: inherited from HostMeterFlags.
  int32_t updateAvailable = 0;
  int32_t clockOutOfSync = 0;
  int32_t reportsChosen = 0;
  int32_t reportSettingsWritten = 0;
  int32_t setupDirty = 0;
  // Set when the set-up's date page could not read the computer's local time:
  // the record keeps the meter's clock, and the set-up's save leaves the
  // meter's clock alone. Cleared by the next store of the page and by a save.
  int32_t setupClockUnread = 0;
  int32_t createReportsOpened = 0;
  int32_t createReportsReset = 0;
  std::atomic<int32_t> informaticsRedirect {0};
  std::atomic<int32_t> meterInfoShown {0};
  // awaitingMeterData: inherited from HostMeterFlags (starts at 1).
  std::atomic<int32_t> firmwareUpdated {0};
  std::atomic<int32_t> firmwareSending {0};
  int32_t attachPending = 0;
  int32_t viewerRequested = 0;
  // Set by the report viewer's back action when it returns to the
  // create-reports page; that page then keeps the daily-statistics range it
  // stored and clears the flag.
  int32_t returnFromViewer = 0;
  // Set while the current screen is built again in place (after a language
  // switch): the screen opens on what it stored when it closed, as it was.
  int32_t screenShownAgain = 0;
  int32_t reportSettingsChanged = 0;
  int32_t restoreCompleted = 0;
  std::atomic<int32_t> connectWatch {1};
  int32_t savedInsulinCalculator = -1;

  // ---- Screen host (windows) ----
  // Destroys the windows of the current screen and empties their slots
  // (the navigation strip only with withNavigation, and then also deletes
  // it). 1.
  int DestroyViews(int withNavigation);
  void OnSize(ui::UINT type, int cx, int cy) override;
  // The slot of a screen (group, id), or null for an unknown screen. Screen 8
  // of the report group is `reportView`; meter screens 5 and 21 share
  // `readyView`.
  ui::Window** ScreenSlot(int group, int screen);

  // ---- Navigation and leave protocol ----
  // WM_TX_LABELCLICK: wParam is passed on to the navigation strip, or for
  // kNavQueryLeave points to the int that receives the answer.
  ui::LRESULT OnLabelClick(ui::WPARAM wParam, ui::LPARAM code);
  // 0 while the current screen holds an unfinished entry that forbids
  // leaving it now; 1 otherwise.
  int IsScreenSettled();
  // The status bar's Cancel (and Save) path: asks the editor of the menu
  // item code.
  int LeaveEditor(int code, int saveNoAsk, int discard);
  // The CanLeave answer of the editor of menu item code (1 when the code has
  // no editor or its screen is not built).
  int EditorCanLeave(int code, int saveNoAsk, int discard);
  // Waits (serving the GUI thread) until a saving-cancelled indication that
  // LeaveEditor started has ended.
  void JoinSavingCancelled();
  // The status bar's Save (5203): nothing while no menu item is current or
  // the screen is not settled; else the current editor saves its changes
  // without leaving (CEditorLeave::SaveFromStatusBar).
  void SaveCurrentEditor();
  // The status bar's Cancel (5204): the current editor drops its changes
  // (LeaveEditor with saveNoAsk 1 and discard 1).
  int CancelCurrentEditor() { return LeaveEditor(currentMenuCode, 1, 1); }

  // ---- Report settings ----
  int CheckReportSettingsFile(int seed);
  int InitReportSettings();
  int LoadReportSettings();
  void CopyProfileToReportSettings();

  // ---- Meter flags shared with the device-poll thread ----
  // The poll thread's round, without a lock:
  //   uint32_t seen = host->MeterRequestSerial();   // first
  //   ... read the link record's dataValid, busy and state ...
  //   host->PublishPollFlags(dataValid == 1, busy, state == 8, seen);
  // PublishPollFlags stores meterPresent and meterBusy always and
  // resultReady only when no request was handed to the meter link since
  // `seen` was taken, so a state read before a request cannot report that
  // request as answered.
  uint32_t MeterRequestSerial() const { return requestSerial_.load(std::memory_order_acquire); }
  void PublishPollFlags(int present, int busy, int stateIsResult, uint32_t seen);
  // The saving worker, after the request was handed to the meter link:
  // counts a new request and clears resultReady (one step with respect to
  // PublishPollFlags).
  void BeginMeterRequest();

  ui::LRESULT WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) override;

 protected:
  int OnCreate(const ui::CREATESTRUCT& cs) override;
  void OnDestroy() override;
  void OnDraw(ui::Painter&) override {}
  void PostNcDestroy() override;

 private:
  // The editor in the slot of a menu item's screen; null for an item without
  // one or while its screen is not built.
  CEditorLeave* EditorOf(int code);

  HostViewServices* services_ = nullptr;
  std::atomic<uint32_t> requestSerial_ {0};
  std::mutex flagMutex_;
};

// One round of the device-poll thread (every 100 ms): the link record's
// data-valid, busy and result flags into the host, in the order that
// PublishPollFlags asks for.
void PollMeterFlags(CUIRenderer& host, const DeviceObject& linkRecord);

// ---- Navigation (free operations) ----
// The leave test of the guided set-up pages.
int CanSaveGuidedSetup(CUIRenderer* host);
// Whether the process-wide host shows meter screen `screen`.
bool IsCurrentMeterScreen(int screen);
// Runs on a worker thread (about 200 ms): the status bar shows the
// saving-cancelled state, then the state it had. Returns 1.
int SavingCancelledThreadProc(CUIRenderer* host);

// ---- Host services ----
// The date range of a time-frame code ending on the local date of now: 7,
// 14, 21 or 28 days for 0 to 3 (across a daylight-saving change the start
// keeps its calendar date); codes of 4 and more start today.
void ComputeReportDateRange(REPORT_DATE_RANGE& range, std::time_t now);
// 1 when the file exists; else 0 and, with seed, the defaults and the
// profile texts in `reportSettings`. Also keeps the new-file flag.
void RefreshReportSettingsFileState(CUIRenderer* host);
// Writes record (the host's own when null) to the meter behind the saving
// dialog and reads the record back into the host. 1 when the meter took
// every change; 0 (after one notice) when a change failed, the meter left
// during the save, or the meter did not answer in time.
int SaveRecordToMeter(DeviceObject* record, CUIRenderer* host);
// The screen after an attach: a meter screen id, 8 with *group set to 2 for
// the report viewer, or 0.
int ChooseScreenAfterAttach(CUIRenderer* host, int* group, int consume, int clockAndUpdateOnly);
int HasPrintableReportItem(CUIRenderer* host);
// The change lists of a guided set-up save, on the host's record, in two
// writes: first the settings (names 10 and id 12 when set, the clock 2 and 4
// unless `setupClockUnread`, clock type 16 and language 14), then, only once
// the meter has taken them, the first-start flag (79, `setupDone` 1). A meter
// goes on with the rest of a write after refusing one setting, so a flag
// sent with them would mark the meter set up while the set-up failed.
void BuildSetupChangeList(CUIRenderer* host);
void BuildSetupDoneChangeList(CUIRenderer* host);
// Sends WM_CLOSE to every pop-up of the main window, last active first. 1.
int CloseAllPopups();
// Closes the topmost alert box of the main window (only that one).
void CloseAlertBox();
