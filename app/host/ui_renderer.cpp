/*
 * Runs the window that holds the meter and report screens, guards the way out of an open editor,
 * and passes the meter's flags from a poll thread to the GUI. A menu click arrives in
 * OnLabelClick, which questions the open screen and then hands the change to CActionController;
 * currentMenuCode remembers which item is open and so whom to ask next. BeginMeterRequest and
 * PublishPollFlags share a serial number that keeps an old answer from ending a new request. On
 * destruction the worker is joined and the semaphore taken before theScreenHost is cleared.
 */
#include "app/host/ui_renderer.h"

#include <chrono>
#include <ctime>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "app/dialogs/status_bar_view.h"
#include "app/host/navigation.h"
#include "app/host/screen_plugs.h"
#include "shell/app_log.h"
#include "shell/dates.h"
#include "shell/glucose_units.h"
#include "shell/text_convert.h"
#include "controls/tx_messages.h"

// Set in OnCreate and cleared in OnDestroy; outside that span it is null, so a reader has to test
// it.
std::atomic<CUIRenderer*> theScreenHost {nullptr};
// Made with one permit by the first OnCreate. OnDestroy takes the permit and keeps it.
std::binary_semaphore* hostSemaphore = nullptr;

namespace {

// The states the status bar is put back into after a short indication.
constexpr int kStatusConnected = 1;
constexpr int kStatusSyncProblem = 3;
constexpr int kStatusUpdateAvailable = 4;

// Ties a menu code to the screen it opens. The group also selects which leave checks OnLabelClick
// makes.
struct NavItem {
  int code;
  int group;
  int screen;
};

constexpr NavItem kNavItems[] = {
    {kNavProfile, kGroupMeter, kMeterProfile},
    {kNavMeterSettings, kGroupMeter, kMeterSettings},
    {kNavLogbookInsulin, kGroupMeter, kMeterLogBookInsulin},
    {kNavReminders, kGroupMeter, kMeterReminders},
    {kNavBackup, kGroupMeter, kMeterBackup},
    {kNavHomeScreen, kGroupMeter, kMeterExtrasHomeScreen},
    {kNavNotes, kGroupMeter, kMeterNotes},
    {kNavWeeklyPattern, kGroupMeter, kMeterWeeklyPattern},
    {kNavDoseIncrements, kGroupMeter, kMeterDoseIncrements},
    {kNavReportSet, kGroupReport, kReportSet},
    {kNavPrefTimeframe, kGroupReport, kReportPrefTimeframe},
    {kNavPrefAutoSave, kGroupReport, kReportPrefAutoSave},
    {kNavPrefPrintColor, kGroupReport, kReportPrefPrintColor},
    {kNavPrefQuickPrint, kGroupReport, kReportPrefQuickPrint},
    {kNavCreateReports, kGroupReport, kReportCreateReports},
    {kNavPrefGlucoseTarget, kGroupReport, kReportPrefGlucoseTarget},
};

const NavItem* FindNavItem(int code) {
  for (const NavItem& item : kNavItems)
    if (item.code == code) return &item;
  return nullptr;
}

// Moves a window that exists, with repaint.
void MoveIfThere(ui::Window* w, int left, int top, int width, int height) {
  // A slot can point to an object whose window does not exist, so the handle is tested as well as
  // the pointer.
  if (w && w->GetSafeHwnd()) w->MoveWindow(left, top, width, height, true);
}

int Trunc(double v) { return static_cast<int>(v); }

// The status bar state once more after a short indication.
void ShowStatusState(CStatusBarView& bar, int state) {
  switch (state) {
    case kStatusConnected: bar.ShowMeterConnected(); break;
    case kStatusSyncProblem: bar.ShowSyncProblem(); break;
    case kStatusUpdateAvailable: bar.ShowUpdateAvailable(); break;
    default: break;  // the indication stays
  }
}

// The worker of the saving-cancelled indication and the host it serves.
std::thread gCancelledWorker;
CUIRenderer* gCancelledHost = nullptr;
ui::Window* gCancelledMainView = nullptr;

}  // namespace

// The record's constructor clears the exchange header and resets the rest.
CUIRenderer::CUIRenderer() : meterData(*new DeviceObject()) { awaitingMeterData.store(1); }

CUIRenderer::~CUIRenderer() {
  if (navigationView) {
    // Its window went with the host's; the object is ours.
    delete navigationView;
    navigationView = nullptr;
  }
  // The constructor allocated the record and the member is only a reference to it, so it is freed
  // through its address. OnDestroy has withdrawn it from SetScreenHostRecord by then.
  delete &meterData;
}

bool CUIRenderer::CreateHost(ui::Window& parent, const ui::Rect& rect, HostViewServices* services) {
  // Stored before Create, which runs OnCreate before it returns. The host does not own the
  // services; they have to outlive it, as the saving-cancelled worker reaches the status bar
  // through them.
  services_ = services;
  if (!Create("", "", ui::WS_CHILD | ui::WS_VISIBLE, rect, &parent, 0)) return false;
  // The view's white: what a screen change leaves uncovered is erased.
  SetBackgroundColor(ui::RGB(255, 255, 255));
  ShowWindow(ui::SW_SHOW);
  return true;
}

int CUIRenderer::OnCreate(const ui::CREATESTRUCT& cs) {
  // A failed base creation returns before the host is published, so no global points to it.
  if (ui::View::OnCreate(cs) == -1) return -1;
  theScreenHost.store(this);
  if (!hostSemaphore) hostSemaphore = new std::binary_semaphore(1);
  SetScreenHostRecord(&meterData);
  SetDefaultReportTargets(reportSettings.targets);
  if (CheckReportSettingsFile(1)) InitReportSettings();
  parentView = GetParent();
  return 0;
}

void CUIRenderer::OnDestroy() {
  // The worker holds a bare pointer to this host, so it has to end while the object still exists.
  JoinSavingCancelled();
  if (hostSemaphore) {
    // The watcher of the meter information screen may hold it and show a
    // dialog meanwhile: wait while serving the GUI thread.
    ui::WaitServingMessages([] {
      hostSemaphore->acquire();
      return true;
    });
  }
  // Cleared only once the permit is held, so a thread that holds the semaphore does not see the
  // host go away meanwhile.
  theScreenHost.store(nullptr);
  // Withdraws the record only if it is still this host's; one set by another host stays.
  if (GetScreenHostRecord() == &meterData) SetScreenHostRecord(nullptr);
  ui::View::OnDestroy();
}

// The object ends with its window, so it must be made with new, and a pointer to it is dead once
// the window is destroyed.
void CUIRenderer::PostNcDestroy() { delete this; }

ui::LRESULT CUIRenderer::WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) {
  switch (message) {
    case kMsgHostNoOp: return 1;
    case WM_TX_LABELCLICK: return OnLabelClick(wParam, lParam);
    default: return ui::View::WindowProc(message, wParam, lParam);
  }
}

void CUIRenderer::OnSize(ui::UINT type, int cx, int cy) {
  ui::View::OnSize(type, cx, cy);
  // A zero width, as when minimised, leaves the children at their last places.
  if (cx == 0) return;
  if (meterPane && meterPane->GetSafeHwnd()) {
    // The pane is a child of the background panel: its place, given in the
    // host's coordinates, is moved into the panel's.
    ui::Point at(cx - Trunc(0.28 * cx), Trunc(0.07 * cy));
    if (ui::Window* panel = meterPane->GetParent(); panel && panel != this) {
      ClientToScreen(&at);
      panel->ScreenToClient(&at);
    }
    // For a host of 1024 x 640 the pane starts at 1024 - 286 = 738, 44 in the host's coordinates
    // and is 266 x 512, which leaves 20 pixels free at the right.
    meterPane->MoveWindow(at.x, at.y, Trunc(0.26 * cx), Trunc(0.8 * cy), true);
  }
  MoveIfThere(navigationView, 0, Trunc(0.04 * cy), Trunc(0.18 * cx), cy);
  // The left edge uses the same cut-off fraction as the strip's width, so the two meet without a
  // gap: both are 184 for a width of 1024.
  MoveIfThere(setupHomeView, Trunc(0.18 * cx), 0, Trunc(0.5 * cx), cy);
  MoveIfThere(setupNameView, Trunc(0.2 * cx), 0, Trunc(0.78 * cx), cy);
  MoveIfThere(reportView, 0, 0, cx - 10, cy);
}

int CUIRenderer::DestroyViews(int withNavigation) {
  auto destroy = [](ui::Window*& slot) {
    if (!slot) return;
    ui::Window* w = slot;
    // The slot is emptied before the window goes, so code that runs during the destruction finds
    // null and not a dying window.
    slot = nullptr;
    w->DestroyWindow();
  };
  try {
    // The pane goes before the background panel, its parent: destroying the panel first would take
    // the pane along and leave this pointer dangling.
    destroy(meterPane);
    if (withNavigation && navigationView) {
      CNavigationView* strip = navigationView;
      navigationView = nullptr;
      // Deleted once no message of it is being handled: a click in the strip
      // may be what destroys it.
      strip->DeleteLater();
    }
    destroy(setupHomeView);
    if (setupNameView && setupNameView->GetSafeHwnd()) destroy(setupNameView);
    for (ui::Window** slot : {&setupTimeView, &setupReadyView, &readyView, &profileView, &backupView, &remindersView,
                              &meterSettingsView, &reportReadyView, &confirmNameView, &timeFrameView,
                              &reportSelectView, &readyToCreateView, &glucoseTargetView, &autoSaveView,
                              &reportReadyScreenView, &createReportsView, &notesView, &logbookInsulinView,
                              &doseIncrementView, &backgroundPanel, &reportSetView, &prefTimeframeView,
                              &prefAutoSaveView, &prefGlucoseTargetView, &prefPrintColorView, &prefQuickPrintView,
                              &weeklyPatternView, &homeScreenView, &headerView, &saveSettingsView,
                              &meterConnectedView, &outOfSyncView, &updateView, &meterInfoView,
                              &updatedFirmwareView, &reportView})
      destroy(*slot);
  } catch (...) {
    // An exception ends the sweep and leaves the remaining slots as they are; the caller still
    // gets 1.
    LogMessage("Problem in destroying views", 2);
  }
  return 1;
}

// Gives the address of the slot, so a caller can fill or empty it as well as read it. Null means
// the pair has no slot, while a valid slot may itself hold null; callers have to test both.
ui::Window** CUIRenderer::ScreenSlot(int group, int screen) {
  if (group == kGroupMeter) {
    switch (screen) {
      case kMeterSetupHome: return &setupHomeView;
      case kMeterSetupName: return &setupNameView;
      case kMeterSetupTime: return &setupTimeView;
      case kMeterSetupReadyToSave: return &setupReadyView;
      case kMeterReady:
      // Both screens share one slot, so only one of them can be held at a time.
      case kMeterUpdated: return &readyView;
      case kMeterProfile: return &profileView;
      case kMeterNotes: return &notesView;
      case kMeterReminders: return &remindersView;
      case kMeterExtrasHomeScreen: return &homeScreenView;
      case kMeterDoseIncrements: return &doseIncrementView;
      case kMeterWeeklyPattern: return &weeklyPatternView;
      case kMeterLogBookInsulin: return &logbookInsulinView;
      case kMeterBackup: return &backupView;
      case kMeterSettings: return &meterSettingsView;
      case kMeterSaveSettings: return &saveSettingsView;
      case kMeterConnected: return &meterConnectedView;
      case kMeterOutOfSync: return &outOfSyncView;
      case kMeterUpdate: return &updateView;
      case kMeterInformatics: return &meterInfoView;
      case kMeterUpdatedFirmware: return &updatedFirmwareView;
      default: return nullptr;
    }
  }
  if (group == kGroupReport) {
    switch (screen) {
      case kReportReady: return &reportReadyView;
      case kReportConfirmName: return &confirmNameView;
      case kReportTimeFrame: return &timeFrameView;
      case kReportSelect: return &reportSelectView;
      case kReportGlucoseTarget: return &glucoseTargetView;
      case kReportAutoSave: return &autoSaveView;
      case kReportReadyToCreate: return &readyToCreateView;
      case kReportViewer: return &reportView;
      case kReportReadyScreen: return &reportReadyScreenView;
      case kReportCreateReports: return &createReportsView;
      case kReportSet: return &reportSetView;
      case kReportPrefTimeframe: return &prefTimeframeView;
      case kReportPrefGlucoseTarget: return &prefGlucoseTargetView;
      case kReportPrefAutoSave: return &prefAutoSaveView;
      case kReportPrefPrintColor: return &prefPrintColorView;
      case kReportPrefQuickPrint: return &prefQuickPrintView;
      default: return nullptr;
    }
  }
  return nullptr;
}

// ---- Navigation and the leave protocol ----

ui::LRESULT CUIRenderer::OnLabelClick(ui::WPARAM wParam, ui::LPARAM lParam) {
  const int code = static_cast<int>(lParam);
  createReportsOpened = 0;
  const int cur = currentMenuCode;
  // A query, not a move: wParam carries the address of an int for the answer, or null. With no
  // item open the answer is 1.
  if (code == kNavQueryLeave) {
    int answer = 1;
    if (cur != 0) answer = IsScreenSettled() == 0 ? 0 : EditorCanLeave(cur, 0, 0);
    if (int* out = reinterpret_cast<int*>(wParam)) *out = answer;
    // A granted query also forgets the open item, so the next click does not ask the same editor
    // again.
    if (answer != 0) currentMenuCode = 0;
    return 0;
  }
  // Clicking the open item again changes nothing, which keeps what was typed there.
  if (code == cur) return 0;
  const NavItem* item = FindNavItem(code);
  if (!item) return 0;
  if (item->group == kGroupReport) {
    if (code == kNavCreateReports) createReportsOpened = 1;
    if (IsScreenSettled() == 0) return 1;
  } else if (cur != 0) {
    if (IsScreenSettled() == 0) return 1;
    // Asked only once the entries are settled. From notes to profile, notesView must first be
    // settled, then answer CanLeave(0, 0) with non-zero; otherwise the click ends here with notes
    // still current.
    if (EditorCanLeave(cur, 0, 0) == 0) return 1;
  }
  CActionController::GetInstance().GoToScreen(item->group, item->screen, false, this);
  // Set after the change, so while GoToScreen runs the code still names the item being left.
  currentMenuCode = code;
  // The strip is tested only now because DestroyViews can clear navigationView. Its pane is told
  // last, so a refused click leaves the old selection marked.
  if (navigationView && navigationView->pane()) navigationView->pane()->SendMessage(WM_TX_NOTIFYSELECTION, wParam, code);
  return 1;
}

int CUIRenderer::IsScreenSettled() {
  // Before the meter is set up there is nothing to hold back, so the open screen is not asked.
  if (meterData.setupDone == 0) return 1;
  auto entrySettled = [](ui::Window* view) {
    auto* editor = dynamic_cast<CEditorLeave*>(view);
    // An empty slot, or a window without this interface, fails the cast and counts as settled; a
    // missing screen never blocks navigation.
    return editor ? editor->IsEntrySettled() : 1;
  };
  auto preferenceValid = [](ui::Window* view) {
    auto* check = dynamic_cast<CReportPreferenceCheck*>(view);
    return check ? check->Validate() : 1;
  };
  switch (currentMenuCode) {
    case kNavNotes: return entrySettled(notesView);
    case kNavReminders: return entrySettled(remindersView);
    case kNavWeeklyPattern: return entrySettled(weeklyPatternView);
    case kNavPrefTimeframe: return preferenceValid(prefTimeframeView);
    case kNavPrefAutoSave: return preferenceValid(prefAutoSaveView);
    case kNavPrefGlucoseTarget: return preferenceValid(prefGlucoseTargetView);
    default: return 1;
  }
}

CEditorLeave* CUIRenderer::EditorOf(int code) {
  ui::Window* view = nullptr;
  switch (code) {
    case kNavProfile: view = profileView; break;
    case kNavMeterSettings: view = meterSettingsView; break;
    case kNavLogbookInsulin: view = logbookInsulinView; break;
    case kNavReminders: view = remindersView; break;
    case kNavHomeScreen: view = homeScreenView; break;
    case kNavNotes: view = notesView; break;
    case kNavWeeklyPattern: view = weeklyPatternView; break;
    case kNavDoseIncrements: view = doseIncrementView; break;
    default: return nullptr;
  }
  // Null covers a code without an editor, an empty slot and a window without the interface alike.
  // EditorCanLeave turns it into 1, and SaveCurrentEditor does nothing.
  return dynamic_cast<CEditorLeave*>(view);
}

int CUIRenderer::EditorCanLeave(int code, int saveNoAsk, int discard) {
  CEditorLeave* editor = EditorOf(code);
  return editor ? editor->CanLeave(saveNoAsk, discard) : 1;
}

int CUIRenderer::LeaveEditor(int code, int saveNoAsk, int discard) {
  if (currentMenuCode == 0) return 1;
  // Discarding skips this check, since half-made entries are about to be thrown away anyway.
  if (discard == 0 && IsScreenSettled() == 0) return 0;
  const int result = EditorCanLeave(code, saveNoAsk, discard);
  // With discard set, 0 means the changes were dropped, not that leaving was refused: the status
  // bar shows the cancellation and the caller still receives 0. A missing editor gives 1 and
  // starts no worker.
  if (discard != 0 && result == 0) {
    // Assigning to a std::thread that is still joinable ends the program, so the previous worker
    // is joined first.
    JoinSavingCancelled();
    gCancelledHost = this;
    gCancelledMainView = parentView;
    gCancelledWorker = std::thread([host = this] { SavingCancelledThreadProc(host); });
  }
  return result;
}

void CUIRenderer::JoinSavingCancelled() {
  // True when no worker was started or it was already joined, so this may be called repeatedly.
  if (!gCancelledWorker.joinable()) return;
  // The worker reaches the status bar through the GUI thread: wait serving it.
  ui::WaitServingMessages([] {
    gCancelledWorker.join();
    return true;
  });
}

void CUIRenderer::SaveCurrentEditor() {
  if (currentMenuCode == 0 || IsScreenSettled() == 0) return;
  // The backup screen and the report items have nothing to save here.
  if (CEditorLeave* editor = EditorOf(currentMenuCode)) editor->SaveFromStatusBar();
}

// Runs on the worker thread. Host and status bar are touched only inside InvokeSync, on the GUI
// thread, where theScreenHost is compared first so that a host already gone is not used.
int SavingCancelledThreadProc(CUIRenderer* host) {
  ui::BeginWaitCursor();
  HostViewServices* services = nullptr;
  ui::InvokeSync([&] {
    if (theScreenHost.load() != host) return;
    services = host->viewServices();
    CStatusBarView* bar = services ? services->GetStatusBarView() : nullptr;
    if (!bar) return;
    // Must be read before ShowSavingCancelled, so that the state to return to is the one from
    // before the indication.
    host->savedStatusState.store(bar->state());
    bar->ShowSavingCancelled();
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ui::InvokeSync([&] {
    // services is still null if the first step found no host, and then there is nothing to put
    // back. A saved state other than 1, 3 or 4 leaves the indication standing.
    if (theScreenHost.load() != host || !services) return;
    if (CStatusBarView* bar = services->GetStatusBarView()) ShowStatusState(*bar, host->savedStatusState.load());
  });
  ui::EndWaitCursor();
  return 1;
}

int CanSaveGuidedSetup(CUIRenderer* host) {
  if (!host) host = theScreenHost.load();
  // A finished set-up, or no host at all, has nothing to confirm and answers 1.
  if (!host || host->meterData.setupDone == 1) return 1;
  for (ui::Window* page : {host->setupNameView, host->setupTimeView, host->setupReadyView}) {
    if (!page) continue;
    auto* leave = dynamic_cast<CGuidedSetupLeave*>(page);
    if (!leave) return 1;
    // The first page that exists, in the order name, time, ready, decides alone. An answer of 1 or
    // more becomes 1; zero or a negative one becomes 0.
    return leave->ConfirmLeave(0) >= 1 ? 1 : 0;
  }
  return 1;
}

bool IsCurrentMeterScreen(int screen) {
  CUIRenderer* host = theScreenHost.load();
  return host && host->currentGroup == kGroupMeter && host->currentScreen == screen;
}

// ---- Meter flags ----

void CUIRenderer::PublishPollFlags(int present, int busy, int stateIsResult, uint32_t seen) {
  // The lock makes comparing the serial and storing the result one step. Without it a request
  // could begin in between, and its freshly cleared resultReady would be set by the old answer.
  std::lock_guard<std::mutex> lock(flagMutex_);
  meterPresent.store(present ? 1 : 0);
  meterBusy.store(busy);
  // If a poll round read serial 4 and a request then raised it to 5, that round still updates
  // present and busy, but its result is dropped. The next round reads 5 and may publish.
  if (requestSerial_.load(std::memory_order_relaxed) == seen) resultReady.store(stateIsResult ? 1 : 0);
}

void CUIRenderer::BeginMeterRequest() {
  std::lock_guard<std::mutex> lock(flagMutex_);
  // Raising the serial under the same lock makes poll rounds that started earlier fail the
  // comparison, so resultReady stays 0 until a later round reports.
  requestSerial_.fetch_add(1, std::memory_order_acq_rel);
  resultReady.store(0);
}

void PollMeterFlags(CUIRenderer& host, const DeviceObject& linkRecord) {
  // Read before the state. The other way round, a state 8 left from the last request could be
  // paired with the new serial and pass as its answer.
  const uint32_t seen = host.MeterRequestSerial();
  const int ready = linkRecord.LoadState() == 8 ? 1 : 0;
  host.PublishPollFlags(linkRecord.LoadDataValid() == 1 ? 1 : 0, linkRecord.LoadBusy(), ready, seen);
}
