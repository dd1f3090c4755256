// The meter screens in the main program's window: the main frame on the
// program's screen host with the meter screens and the report viewer
// registered, the server program of this build and the bundled sample meter
// (a ".qel" file put into the meters folder is a meter plugged in). The
// meter tab shows the background panel and the meter pane; the pane's edit
// button leads to the profile editor; the status bar's Save, Cancel and
// report buttons reach what they stand for through the real main view.

#include <cstring>
#include <functional>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <iterator>
#include <limits>
#include <mutex>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/dialogs/status_bar_view.h"
#include "app/dialogs/tests/dialogs_test_support.h"
#include "app/dialogs/tests/when_shown.h"
#include "app/frame/main_frame.h"
#include "app/frame/main_view.h"
#include "app/frame/renderer_host.h"
#include "app/frame/tests/program_e2e_fixture.h"
#include "app/frame/tab_bar_view.h"
#include "app/host/navigation.h"
#include "app/host/placeholder_screen.h"
#include "app/host/saving_dlg.h"
#include "app/host/screen_plugs.h"
#include "app/host/tests/host_test_support.h"
#include "app/link/meter_link.h"
#include "app/link/tv_qel_client.h"
#include "app/backup/backup_file.h"
#include "app/backup/restore_settings_dlg.h"
#include "app/screens/backup_screen.h"
#include "app/screens/dose_increment_screen.h"
#include "app/screens/home_screen_picture.h"
#include "app/screens/insulin_log_screen.h"
#include "app/screens/picture_cropping.h"
#include "app/screens/informatics_screen.h"
#include "app/screens/update_screens.h"
#include "app/dialogs/progress_dlg.h"
#include "app/screens/meter_screens.h"
#include "app/screens/tests/screens_test_support.h"
#include "app/screens/meter_view.h"
#include "app/screens/notes_screen.h"
#include "app/screens/out_of_sync_screen.h"
#include "app/screens/profile_screen.h"
#include "app/screens/ready_screen.h"
#include "app/screens/reminders_screen.h"
#include "app/screens/settings_screen.h"
#include "app/screens/setup_screens.h"
#include "app/screens/weekly_pattern_screen.h"
#include "app/wizard/report_home_screen.h"
#include "app/wizard/report_screens.h"
#include "app/wizard/report_viewer_screen.h"
#include "controls/tx_dropdown.h"
#include "controls/tx_edit.h"
#include "controls/tx_selection.h"
#include "platform/ui/tests/picture_fixtures.h"
#include "platform/ui/text/decimal_separator.h"
#include "server/common/qel_common.h"
#include "server/common/qel_records.h"
#include "shell/app_config.h"
#include "shell/app_paths.h"
#include "shell/device_object.h"
#include "client/qelclient/tests/client_test_support.h"
#include "client/qelclient/tests/server_process.h"
#include "controls/tx_library.h"
#include "controls/tx_messages.h"
#include "server/drivers/quintara_family.h"
#include "app/dialogs/alert_box.h"
#include "server/common/qel_file.h"
#include "shell/report_settings.h"
#include "shell/text_date_utils.h"
#include "tools/legacysim/legacy_sim.h"
#include "tools/legacysim/simulated_cables.h"
#include "tools/qelsample/sample_meter.h"

using namespace qelclienttest;
using programe2e::kLongWaitMs;

namespace {

// An editor of the meter menu that records what the host asks of it.
class RecordingEditor : public CPlaceholderScreen, public CEditorLeave {
 public:
  RecordingEditor(std::vector<std::string>* calls) : CPlaceholderScreen(kGroupMeter, kMeterProfile, "MeterProfile"),
                                                      calls_(calls) {}
  int CanLeave(int saveNoAsk, int discard) override {
    calls_->push_back("CanLeave " + std::to_string(saveNoAsk) + " " + std::to_string(discard));
    return discard ? 0 : 1;
  }
  int SaveFromStatusBar() override {
    calls_->push_back("Save");
    return 1;
  }

 private:
  std::vector<std::string>* calls_;
};

class ScreensWithServer : public programe2e::ProgramWithServer {
 protected:
  ScreensWithServer() : ProgramWithServer("screens_e2e") { hostUsed_ = &host_; }

  void SetUp() override {
    ProgramWithServer::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    RegisterMeterScreens();
    RegisterReportViewerScreen();
    RegisterReportScreens();
  }
  void TearDown() override {
    if (onProgramLink_) stopProgramLink();
    StopProgram();
    hosttest::FreeHostSemaphore();
    screenstest::UnregisterMeterScreens();
    RegisterScreenBuilder(kGroupReport, "ReportViewer", nullptr);
    for (const std::string& name : ReportScreenNames()) RegisterScreenBuilder(kGroupReport, name, nullptr);
    ProgramWithServer::TearDown();
  }

  // The frame on this test's client, the program's main window.
  void start() { StartOnOwnClient(true); }

  // The meter tab shown (a click on its tab when another is shown).
  void ShowMeterTab() {
    if (frame_->MainView()->TabBar()->CurrentTab() != kMeterTab)
      frame_->MainView()->TabBar()->SendMessage(WM_TX_CLICKED, kMeterTab, 0);
    ui_.Pump();
  }
  // A sample meter whose clock is the computer's now, plugged in.
  void plugMeterOfNow(const std::string& name, uint64_t seed) {
    plug(name, seed, [](MeterCollection& set) {
      const std::time_t now = std::time(nullptr);
      std::tm local {};
      localtime_r(&now, &local);
      set.top->year = static_cast<uint16_t>(local.tm_year + 1900 - 2000);
      set.top->month = static_cast<uint8_t>(local.tm_mon + 1);
      set.top->day = static_cast<uint8_t>(local.tm_mday);
      set.top->hour = static_cast<uint8_t>(local.tm_hour);
      set.top->minute = static_cast<uint8_t>(local.tm_min);
    });
  }
  // Runs the program's loop for a while (virtual clock, real threads).
  void runFor(int ms) {
    for (int t = 0; t < ms; t += 20) {
      ui_.AdvanceClock(20);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }

  // The sample meter plugged in, the frame started and the meter menu's
  // item navCode clicked: the host shows screen.
  void openEditorOfTheSampleMeter(int navCode, int screen) {
    plugTheSampleMeter();
    start();
    ASSERT_TRUE(runUntilMeter(1));
    CUIRenderer* h = host_.Renderer();
    ASSERT_NE(h, nullptr);
    ShowMeterTab();
    ASSERT_NE(h->navigationView, nullptr);
    ASSERT_NE(h->navigationView->pane()->FindLink(navCode), nullptr);
    h->SendMessage(WM_TX_LABELCLICK, 0, navCode);  // the menu item's click
    ui_.Pump();
    ASSERT_EQ(h->currentScreen, screen);
  }
  // An editor's save through the saving dialog to this test's client (the
  // program's meter link).
  std::function<int(DeviceObject*, CUIRenderer*)> saverThroughTheClient() {
    return [this](DeviceObject* record, CUIRenderer* host) {
      CSavingDlg::Options o;
      o.dispatch = [this](DeviceObject& request) { DispatchMeterRequest(*client_, request); };
      return SaveRecordToMeter(record, host, o);
    };
  }

  void Picture(const std::string& name) {
    ui_.Pump();
    ui_.SaveSnapshot(*frame_, "screens-" + name + ".png");
  }

  RendererHost host_;
};

TEST_F(ScreensWithServer, SampleMeterPaneEditButtonAndStatusBarButtons) {
  plugTheSampleMeter();
  start();
  ASSERT_TRUE(runUntilMeter(1));
  CUIRenderer* h = host_.Renderer();
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(h->meterData.setupDone, 1);

  // The meter tab shows a status screen: the panel on the right with the
  // meter pane filled from the meter's record, the meter menu on the left.
  ShowMeterTab();
  EXPECT_EQ(h->currentGroup, kGroupMeter);
  ASSERT_NE(h->backgroundPanel, nullptr);
  auto* pane = dynamic_cast<CMeterView*>(h->meterPane);
  ASSERT_NE(pane, nullptr);
  EXPECT_EQ(pane->GetParent(), h->backgroundPanel);
  ASSERT_NE(pane->panel(), nullptr);
  ASSERT_NE(h->navigationView, nullptr);
  EXPECT_NE(h->navigationView->pane()->FindLink(kNavProfile), nullptr);
  Picture("e2e-meter-tab");

  // A follow-up request through the host's service: the clock is read again
  // behind the saving dialog, and the answer lands in the host's record.
  DeviceObject& record = h->meterData;
  record.changeCount = 2;
  record.changeCodes[0] = 1;
  record.changeCodes[1] = 3;
  record.changeResults[0] = record.changeResults[1] = 0;
  ASSERT_NE(h->viewServices(), nullptr);
  EXPECT_EQ(h->viewServices()->WriteMeterDataAndWait(record), 1);
  EXPECT_EQ(h->meterData.state, kStateResultReady);
  EXPECT_EQ(h->meterData.year, 25);

  // The pane's edit button: the profile editor with its menu item marked.
  ui_.Click(pane->panel()->EditProfileButton());
  ui_.Pump();
  EXPECT_EQ(h->currentScreen, kMeterProfile);
  EXPECT_EQ(h->currentMenuCode, kNavProfile);
  EXPECT_EQ(h->meterPane, nullptr);
  ASSERT_NE(h->navigationView, nullptr);
  EXPECT_EQ(h->navigationView->pane()->GetSelLabel(), static_cast<ui::UINT>(kNavProfile));
  EXPECT_EQ(frame_->MainView()->TabBar()->CurrentTab(), kMeterTab);
  ui::Window* save = BarButton(kStatusSave);
  ui::Window* cancel = BarButton(kStatusCancel);
  ASSERT_NE(save, nullptr);
  ASSERT_NE(cancel, nullptr);
  EXPECT_TRUE(save->IsWindowVisible());
  EXPECT_TRUE(cancel->IsWindowVisible());
  Picture("e2e-profile");

  // Save and Cancel on the real status bar reach the profile editor.
  std::vector<std::string> calls;
  auto* editor = new RecordingEditor(&calls);
  ASSERT_TRUE(editor->Create("", "MeterProfile", ui::WS_CHILD | ui::WS_VISIBLE,
                             h->profileView->GetRectInParent(), h, 0));
  h->profileView->DestroyWindow();
  h->profileView = editor;
  ui_.Click(*save);
  EXPECT_EQ(calls, std::vector<std::string>({"Save"}));
  ui_.Click(*cancel);
  h->JoinSavingCancelled();
  EXPECT_EQ(calls, std::vector<std::string>({"Save", "CanLeave 1 1"}));

  // The report tab's create-reports screen relabels the two buttons: the
  // first now prints (5200), no longer saves.
  int prints = 0;
  bool viewerOpenWhenPrinting = false;
  hooks_.printReports = [&] {
    ++prints;
    viewerOpenWhenPrinting = h->reportView != nullptr;
  };
  h->reportsChosen = 1;
  // The working copy the print builds from, as the create-reports screen
  // leaves it: a report over days the sample meter has readings on.
  CReportSettings& copy = h->reportSettingsCopy;
  copy.items = {};
  copy.items[0] = REPORT_ITEM {kReportSnapshot};
  copy.dateRange.start = {0, 6, 17, 2025};
  copy.dateRange.end = {0, 6, 30, 2025};
  copy.autoSave.enabled = 0;
  copy.quickPrint = 0;
  h->reportCopyStale = 0;
  // A user with report settings of their own who is done with the report
  // wizard (the report tab would offer it first otherwise).
  ASSERT_TRUE(SaveReportSettings(GetReportSettingsPath(), h->reportSettings));
  ASSERT_TRUE(MarkReportWizardDone());
  frame_->MainView()->TabBar()->SendMessage(WM_TX_CLICKED, kReportTab, 0);
  ui_.Pump();
  ASSERT_EQ(h->currentMenuCode, kNavCreateReports);
  EXPECT_EQ(BarButton(kStatusSave), nullptr);
  ui::Window* print = BarButton(kStatusReportsFirst);
  ASSERT_NE(print, nullptr);
  EXPECT_EQ(print, save);
  EXPECT_NE(BarButton(kStatusReportsSecond), nullptr);
  Picture("e2e-create-reports");
  const size_t before = calls.size();
  ui_.Click(*print);
  ui_.Pump();
  EXPECT_EQ(calls.size(), before);  // the editor is gone and nothing saved
  EXPECT_EQ(prints, 1);
  EXPECT_TRUE(viewerOpenWhenPrinting);
  EXPECT_EQ(h->currentGroup, kGroupReport);
  EXPECT_EQ(h->currentScreen, kReportViewer);
  EXPECT_EQ(h->viewerRequested, 1);
  Picture("e2e-report-viewer");

  frame_->SendMessage(ui::WM_CLOSE);
  frame_.reset();
}


// ---------------------------------------------------------------------------
// The clock screens with the sample meter, whose clock is behind the
// computer's: the out-of-sync screen first, the settings editor's set-clock
// button and Save, a meter that refuses a setting, and a legacy meter.

// Answers each alert box that shows with OK, recording "title | message".
class AlertAnswerer {
 public:
  AlertAnswerer()
      : thread_([this] {
          while (!stop_.load()) {
            ui::InvokeSync([this] {
              auto* box = dynamic_cast<CTxAlertBox*>(ui::GetActiveWindow());
              if (!box || !box->GetSafeHwnd()) return;
              {
                std::lock_guard<std::mutex> g(m_);
                alerts_.push_back(box->TitleLabel().GetText() + " | " + box->MessageLabel().GetText());
              }
              box->EndDialog(ui::IDOK);
            });
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
          }
        }) {}
  ~AlertAnswerer() {
    stop_.store(true);
    ui::WaitServingMessages([this] {
      thread_.join();
      return true;
    });
  }
  std::vector<std::string> Alerts() {
    std::lock_guard<std::mutex> g(m_);
    return alerts_;
  }

 private:
  std::mutex m_;
  std::vector<std::string> alerts_;
  std::atomic<bool> stop_ {false};
  std::thread thread_;
};

// The screens write through the process-wide meter link, as in the
// program: the frame runs on that link, pointed at this test's server.
class ClockScreensWithServer : public ScreensWithServer {
 protected:
  // The simulated meter's saved state (its records after the writes).
  MeterCollectionPtr SavedState() {
    return MeterCollectionPtr(readQelBinaryFile((meters_ / "sample.state").c_str()));
  }
  // Seconds between the meter clock of the state and now (the meter keeps
  // minutes only); a large number without a state.
  static long ClockLag(const MeterCollection* state) {
    if (!state || !state->top) return 1L << 30;
    std::tm tm {};
    tm.tm_year = state->top->year + 2000 - 1900;
    tm.tm_mon = state->top->month - 1;
    tm.tm_mday = state->top->day;
    tm.tm_hour = state->top->hour;
    tm.tm_min = state->top->minute;
    tm.tm_isdst = -1;
    return static_cast<long>(std::time(nullptr) - std::mktime(&tm));
  }
  void Attach(const std::string& faults = {}) {
    plugTheSampleMeter();
    if (!faults.empty()) std::ofstream(meters_ / "sample.faults") << faults;
    startOnProgramLink();
    ASSERT_TRUE(runUntilMeter(1));
    ShowMeterTab();
  }
  // The meter settings editor, as its menu item opens it.
  CMeterSettingsView* OpenSettings() {
    CUIRenderer* h = host_.Renderer();
    CActionController::GetInstance().GoToScreen(kGroupMeter, kMeterSettings, false, h);
    h->currentMenuCode = kNavMeterSettings;
    ui_.Pump();
    return dynamic_cast<CMeterSettingsView*>(h->meterSettingsView);
  }
  // Runs the loop until the posted work of a click is done.
  void Settle() {
    for (int i = 0; i < 20; ++i) {
      ui_.Pump();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
};

// Whether a window under w (w included) shows text.
bool ShowsText(ui::Window* w, const std::string& text) {
  if (!w) return false;
  if (w->GetWindowText() == text) return true;
  for (ui::Window* c : w->GetChildren())
    if (ShowsText(c, text)) return true;
  return false;
}

// The sample meter's 12-hour clock is written one way on the screens that
// show it side by side: the out-of-sync screen and the meter pane beside it,
// and the meter settings editor.
TEST_F(ClockScreensWithServer, TheMetersTimeIsWrittenOneWayOnItsScreens) {
  Attach();
  CUIRenderer* h = host_.Renderer();
  ASSERT_NE(h, nullptr);
  const DeviceObject& r = h->meterData;
  ASSERT_NE(r.clktyp, 0);
  char time[32];
  std::snprintf(time, sizeof time, "%02d:%02d %s", r.hour % 12 == 0 ? 12 : r.hour % 12, r.minute,
                r.hour < 12 ? "am" : "pm");
  ASSERT_EQ(h->currentScreen, kMeterOutOfSync);
  auto* outOfSync = dynamic_cast<CMeterOutOfSyncView*>(h->outOfSyncView);
  ASSERT_NE(outOfSync, nullptr);
  EXPECT_EQ(outOfSync->meterClock().GetText().substr(0, std::strlen(time) + 1), std::string(time) + " ");
  auto* pane = dynamic_cast<CMeterView*>(h->meterPane);
  ASSERT_NE(pane, nullptr);
  EXPECT_TRUE(ShowsText(pane->panel(), time)) << time;
  Picture("e2e-clock-style-out-of-sync");
  h->SendMessage(WM_TX_LABELCLICK, 0, kNavMeterSettings);
  ui_.Pump();
  auto* settings = dynamic_cast<CMeterSettingsView*>(h->meterSettingsView);
  ASSERT_NE(settings, nullptr);
  EXPECT_EQ(settings->meterTime().GetText(), time);
  Picture("e2e-clock-style-settings");
  frame_->SendMessage(ui::WM_CLOSE);
  frame_.reset();
}

TEST_F(ClockScreensWithServer, OutOfSyncThenSetClockAndSaveTheSettings) {
  Attach();
  CUIRenderer* h = host_.Renderer();
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(h->meterData.setupDone, 1);
  ASSERT_GT(ClockLag(SavedState() ? SavedState().get() : nullptr), 300);  // no state yet: the file's clock

  // The sample meter's clock is in 2025: the out-of-sync screen.
  EXPECT_EQ(h->currentScreen, kMeterOutOfSync);
  auto* outOfSync = dynamic_cast<CMeterOutOfSyncView*>(h->outOfSyncView);
  ASSERT_NE(outOfSync, nullptr);
  EXPECT_NE(outOfSync->meterClock().GetText().find("2025"), std::string::npos);
  Picture("e2e-out-of-sync");

  // Its button sets the meter's clock and moves on.
  {
    AlertAnswerer alerts;
    ui_.Click(outOfSync->setClockButton());
    Settle();
    EXPECT_TRUE(alerts.Alerts().empty());
  }
  MeterCollectionPtr state = SavedState();
  ASSERT_TRUE(state);
  EXPECT_LT(std::labs(ClockLag(state.get())), 90);
  EXPECT_EQ(h->currentScreen, kMeterUpdated);
  EXPECT_EQ(h->outOfSyncView, nullptr);
  Picture("e2e-clock-set");

  // The meter's clock put back a year: the settings editor shows it out
  // of step, and its set-clock button mends it at once.
  h->meterData.year -= 1;
  h->meterData.changeCount = 2;
  h->meterData.changeCodes[0] = 2;
  h->meterData.changeCodes[1] = 4;
  EXPECT_EQ(SaveRecordToMeter(&h->meterData, h), 1);
  CMeterSettingsView* settings = OpenSettings();
  ASSERT_NE(settings, nullptr);
  EXPECT_EQ(settings->clockOutOfStep(), 1);
  EXPECT_EQ(settings->limitedMode(), 0);
  EXPECT_TRUE(settings->outOfStepBand().IsWindowVisible());
  Picture("e2e-settings-out-of-step");
  // An unsaved choice stays unsaved through the clock's write.
  settings->SendMessage(WM_TX_CLICKED, kSettingsNoteSoundOff, 1);
  ui_.Click(settings->setClockButton());
  Settle();
  EXPECT_EQ(settings->clockOutOfStep(), 0);
  EXPECT_FALSE(settings->outOfStepBand().IsWindowVisible());
  EXPECT_EQ(settings->settingsDirty(), 1);
  EXPECT_EQ(h->currentScreen, kMeterSettings);
  state = SavedState();
  ASSERT_TRUE(state);
  EXPECT_LT(std::labs(ClockLag(state.get())), 90);
  ASSERT_TRUE(state->second);
  const int noteSoundBefore = state->second->noteSound;

  // Edit and Save: the clock type, the language and both sounds reach the
  // meter.
  const int clockType = h->meterData.clktyp ? 0 : 1;
  settings->SendMessage(WM_TX_CLICKED, clockType ? kSettingsTwelveHour : kSettingsTwentyFourHour, 1);
  CTxComboCtrl* list = settings->languageList();
  ASSERT_NE(list, nullptr);
  ASSERT_GE(list->GetCount(), 4);
  list->SetSelection(3);
  const int language = settings->languagePositions()[3];
  ASSERT_NE(language, h->meterData.lang);
  settings->SendMessage(WM_TX_CLICKED, kSettingsLanguage, 3);
  const int buttonSound = h->meterData.buttonSound ? 0 : 1;
  settings->SendMessage(WM_TX_CLICKED, buttonSound ? kSettingsButtonSoundOn : kSettingsButtonSoundOff, 1);
  Picture("e2e-settings-edited");
  ui::Window* save = BarButton(kStatusSave);
  ASSERT_NE(save, nullptr);
  EXPECT_TRUE(save->IsWindowVisible());
  {
    AlertAnswerer alerts;
    ui_.Click(*save);
    Settle();
    EXPECT_TRUE(alerts.Alerts().empty());
  }
  EXPECT_EQ(settings->settingsDirty(), 0);
  state = SavedState();
  ASSERT_TRUE(state && state->top && state->second);
  EXPECT_EQ(state->top->clockType, clockType);
  EXPECT_EQ(state->second->language, language);
  EXPECT_EQ(state->second->buttonSound, buttonSound);
  EXPECT_EQ(state->second->noteSound, 0);
  EXPECT_NE(noteSoundBefore, 0);  // the sample meter's sound was on
  EXPECT_EQ(h->meterData.lang, language);

  frame_->SendMessage(ui::WM_CLOSE);
  frame_.reset();
}

TEST_F(ClockScreensWithServer, AMeterThatRefusesTheLanguageGetsTheFollowUpRequest) {
  Attach("query $lang, fail -1\n");
  CUIRenderer* h = host_.Renderer();
  ASSERT_NE(h, nullptr);
  CMeterSettingsView* settings = OpenSettings();
  ASSERT_NE(settings, nullptr);
  const int language = h->meterData.lang;
  CTxComboCtrl* list = settings->languageList();
  ASSERT_NE(list, nullptr);
  ASSERT_GE(list->GetCount(), 3);
  list->SetSelection(2);
  ASSERT_NE(settings->languagePositions()[2], language);
  settings->SendMessage(WM_TX_CLICKED, kSettingsLanguage, 2);
  {
    AlertAnswerer alerts;
    EXPECT_EQ(settings->SaveFromStatusBar(), 0);
    EXPECT_EQ(alerts.Alerts(), std::vector<std::string>({GetLocalizedString(1835) + " | " + GetLocalizedString(1512)}));
  }
  // The follow-up request asked the meter again: its answer is the host's
  // record, the meter's language unchanged; the choice stays unsaved.
  EXPECT_EQ(h->meterData.changeCount, 5);
  EXPECT_EQ(h->meterData.changeCodes[0], 15);
  EXPECT_EQ(h->meterData.changeCodes[4], 72);
  EXPECT_EQ(h->meterData.lang, language);
  EXPECT_EQ(settings->settingsDirty(), 1);
  EXPECT_EQ(list->GetSelection(), 2);
  MeterCollectionPtr state = SavedState();
  if (state && state->second) {
    EXPECT_EQ(state->second->language, language);
  }
  // Closing would ask about the unsaved choice: it is dropped first.
  EXPECT_EQ(settings->CanLeave(1, 1), 0);
  EXPECT_EQ(settings->settingsDirty(), 0);
  EXPECT_EQ(list->GetSelection(), list->GetCount() > 0 ? 0 : -1);

  frame_->SendMessage(ui::WM_CLOSE);
  frame_.reset();
}

TEST_F(ClockScreensWithServer, ALegacyMeterShowsTheClocksOnly) {
  startOnProgramLink();
  TVQELClient* link = GetMeterLinkClient();
  ASSERT_NE(link, nullptr);
  SampleOptions o;
  o.seed = 53;
  o.maxResults = 10;
  MeterCollectionPtr set = makeSampleMeter(o);
  ASSERT_TRUE(set);
  set->top->meterType = kMeterTypeVarlo;
  const fs::path file = folder_.path() / "legacy.qel";
  ASSERT_TRUE(writeQelFileTo(set.get(), file.c_str()));
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kLongWaitMs);
  while (!link->isLoggedIn() && std::chrono::steady_clock::now() < end) {
    ui_.AdvanceClock(100);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_EQ(link->loadQelFile(file.c_str()), 0);
  ASSERT_TRUE(runUntilMeter(1));
  ShowMeterTab();
  ASSERT_TRUE(IsMeterAttachedMode34());
  CMeterSettingsView* settings = OpenSettings();
  ASSERT_NE(settings, nullptr);
  EXPECT_EQ(settings->limitedMode(), 1);
  EXPECT_TRUE(settings->clockPanel()->IsWindowVisible());
  EXPECT_TRUE(settings->setClockButton().IsWindowVisible());
  EXPECT_FALSE(settings->languagePanel()->IsWindowVisible());
  EXPECT_FALSE(settings->soundPanel()->IsWindowVisible());
  EXPECT_FALSE(settings->Radio(kSettingsTwelveHour)->IsWindowVisible());
  // No Save or Cancel for a legacy meter.
  ui::Window* save = BarButton(kStatusSave);
  EXPECT_TRUE(save == nullptr || !save->IsWindowVisible());
  Picture("e2e-settings-legacy");

  frame_->SendMessage(ui::WM_CLOSE);
  frame_.reset();
}

// A legacy meter on a simulated cable (a Varlo meter behind a
// pseudo-terminal, its clock now): the meter tab's ready screen says what
// such a meter can do (message 2002).
TEST_F(ClockScreensWithServer, ALegacyMeterOnASimulatedCableGetsItsOwnReadyMessage) {
  const fs::path cables = folder_.path() / "cables";
  fs::create_directories(cables);
  setenv(kSimulatedCablesVariable, cables.c_str(), 1);
  serialsim::PtyCable cable;
  legacysim::VarloMeter varlo(cable, "VAM00012345");
  const std::time_t now = std::time(nullptr);
  std::tm local {};
  localtime_r(&now, &local);
  varlo.setClock({local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, 0});
  varlo.addResult({1, 1, {2013, 7, 23, 8, 15, 0}, 120, 0});
  varlo.start();
  startOnProgramLink();
  const fs::path scratch = folder_.path() / "varlo.tmp";
  std::ofstream(scratch) << legacysim::cableFileText(cable.slavePath(), 0x3420);
  fs::rename(scratch, cables / "varlo.cable");
  ASSERT_TRUE(runUntilMeter(1)) << server_.output();
  ASSERT_TRUE(IsMeterAttachedMode34());
  ShowMeterTab();
  CUIRenderer* h = host_.Renderer();
  EXPECT_EQ(h->currentScreen, kMeterReady);
  auto* ready = dynamic_cast<CMeteReadyView*>(h->readyView);
  ASSERT_NE(ready, nullptr);
  EXPECT_EQ(ready->message().GetText(), GetLocalizedString(2002));
  Picture("e2e-ready-legacy");

  frame_->SendMessage(ui::WM_CLOSE);
  frame_.reset();
  varlo.stop();
  unsetenv(kSimulatedCablesVariable);
}

// The notes editor with the sample meter: a note deleted, one moved past it,
// one added and the notes switched off; Save on the status bar writes them,
// and the meter's saved state holds the notes in their new order.
TEST_F(ScreensWithServer, NotesSavedToTheSampleMeter) {
  ASSERT_NO_FATAL_FAILURE(openEditorOfTheSampleMeter(kNavNotes, kMeterNotes));
  CUIRenderer* h = host_.Renderer();
  auto* view = dynamic_cast<CMeterLogBkNotesView*>(h->notesView);
  ASSERT_NE(view, nullptr);
  std::vector<std::string> texts;
  for (const NoteEntry& n : view->notes()) texts.push_back(n.text);
  ASSERT_GE(texts.size(), 3u);
  ASSERT_LT(texts.size(), 11u);
  Picture("e2e-notes");
  view->SetSaver(saverThroughTheClient());

  view->SendMessage(WM_TX_CLICKED, kNotesDeleteButton + 1, 0);
  view->SendMessage(WM_TX_CLICKED, kNotesDownButton + 0, 0);  // past the deleted note
  view->SendMessage(WM_TX_CLICKED, kNotesAddId, 0);
  const int added = view->rowCount() - 1;
  view->RowEdit(added)->SetWindowText("Exercise");
  view->SendMessage(WM_TX_CLICKED, kNotesNewRowButton + added, 0);
  ASSERT_EQ(view->editState(), 2);
  auto* header = dynamic_cast<CHeaderView*>(h->headerView);
  ASSERT_NE(header, nullptr);
  ui_.Click(header->toggle());
  EXPECT_EQ(header->toggle().GetState(), 0);
  Picture("e2e-notes-edited");

  std::vector<std::string> expected {texts[2], texts[0]};
  for (size_t i = 3; i < texts.size(); ++i) expected.push_back(texts[i]);
  expected.push_back("Exercise");

  ui::Window* save = BarButton(kStatusSave);
  ASSERT_NE(save, nullptr);
  ui_.Click(*save);
  ui_.Pump();

  // The meter holds the notes in their order, switched off.
  std::vector<std::string> held;
  int enabled = -1;
  const bool written = RecordingClient::waitUntil(
      [&] {
        Bytes bytes = readBytes(meters_ / "sample.state");
        MeterCollectionPtr set(bytes.empty() ? nullptr
                                             : parseMeterRecords(bytes.data(), bytes.size(), kParseQuiet));
        if (!set || !set->second) return false;
        held.clear();
        const uint32_t tags = meterTagCount(set.get());
        for (int i = 0; i < set->second->tagOrderCount && i < 11; ++i) {
          const int number = set->second->tagOrder[i];
          for (uint32_t t = 0; t < tags; ++t)
            if (set->tags[t].tagNumber == number) held.emplace_back(recordText(set->tags[t].text));
        }
        enabled = set->second->tagsEnabled;
        return held == expected && enabled == 0;
      },
      kLongWaitMs);
  EXPECT_TRUE(written) << server_.output();
  EXPECT_EQ(held, expected);
  EXPECT_EQ(enabled, 0);

  // The screen was built again from the meter's answer.
  auto* again = dynamic_cast<CMeterLogBkNotesView*>(h->notesView);
  ASSERT_NE(again, nullptr);
  std::vector<std::string> shown;
  for (const NoteEntry& n : again->notes()) shown.push_back(n.text);
  EXPECT_EQ(shown, expected);
  EXPECT_EQ(again->changed(), 0);
  EXPECT_EQ(h->meterData.notesEnabled, 0);
  Picture("e2e-notes-saved");

  frame_->SendMessage(ui::WM_CLOSE);
  frame_.reset();
}

// The reminders editor with the sample meter: a reminder deleted, one moved
// past it, one added with a standard text and one of the meter's own texts
// switched off; Save on the status bar writes them, and the meter's saved
// state holds the reminders in their new order with their texts and times.
TEST_F(ScreensWithServer, RemindersSavedToTheSampleMeter) {
  ASSERT_NO_FATAL_FAILURE(openEditorOfTheSampleMeter(kNavReminders, kMeterReminders));
  CUIRenderer* h = host_.Renderer();
  auto* view = dynamic_cast<CMeterReminderView*>(h->remindersView);
  ASSERT_NE(view, nullptr);
  ASSERT_GE(view->rowCount(), 3);
  std::vector<std::string> texts;
  std::vector<int> hours;
  for (int r = 0; r < view->rowCount(); ++r) {
    texts.push_back(view->RowValues(r).text);
    hours.push_back(h->meterData.reminderHour[r]);
    ASSERT_FALSE(texts.back().empty()) << r;
  }
  Picture("e2e-reminders");
  view->SetSaver(saverThroughTheClient());

  view->SendMessage(WM_TX_CLICKED, kRemindersDelete + 1, 0);
  view->SendMessage(WM_TX_CLICKED, kRemindersDown + 0, 0);  // past the deleted reminder
  view->Switch(0)->SetState(0);  // as the switch's own click leaves it
  view->SendMessage(WM_TX_CLICKED, kRemindersSwitch + 0, 0);
  view->SendMessage(WM_TX_CLICKED, kRemindersAddId, 0);
  const int added = view->rowCount() - 1;
  view->KindList(added)->SetSelection(1);
  view->SendMessage(WM_TX_CLICKED, kRemindersKindList + added, 1);
  const int eat = view->TextList(added)->GetListCtrl().FindItemExact(GetLocalizedString(1584));
  ASSERT_GE(eat, 0);
  view->TextList(added)->SetSelection(eat);
  view->SendMessage(WM_TX_CLICKED, kRemindersTextList + added, eat);
  view->Time(added)->SetHour(21);
  view->Time(added)->SetMinutes(40);
  view->SendMessage(WM_TX_CLICKED, kRemindersDoneId, 0);
  ASSERT_EQ(view->newRowState(), 2);
  Picture("e2e-reminders-edited");

  // The new row's hour as the record keeps it (21 in either clock form).
  const int addedHour = ReminderHourForRecord(1, view->Time(added)->GetHour(), view->Time(added)->GetAMPM(),
                                              view->twelveHourClock());
  std::vector<std::string> expected {texts[2], texts[0]};
  std::vector<int> expectedHours {hours[2], hours[0]};
  for (size_t i = 3; i < texts.size(); ++i) {
    expected.push_back(texts[i]);
    expectedHours.push_back(hours[i]);
  }

  ui::Window* save = BarButton(kStatusSave);
  ASSERT_NE(save, nullptr);
  ui_.Click(*save);
  ui_.Pump();

  // The meter holds the reminders in their order: the meter's own texts in
  // its text slots, the new one with the third standard text.
  std::vector<std::string> held;
  std::vector<int> heldHours;
  int lastIndex = 0, lastType = 0, lastHour = -1, lastMinute = 0, firstStatus = -1, count = 0;
  const bool written = RecordingClient::waitUntil(
      [&] {
        Bytes bytes = readBytes(meters_ / "sample.state");
        MeterCollectionPtr set(bytes.empty() ? nullptr
                                             : parseMeterRecords(bytes.data(), bytes.size(), kParseQuiet));
        if (!set || !set->second) return false;
        held.clear();
        heldHours.clear();
        count = static_cast<int>(meterReminderCount(set.get()));
        for (int i = 0; i + 1 < count; ++i) {
          const MeterReminder& r = set->reminders[i];
          held.push_back(r.textIndex >= 1 && r.textIndex <= 9 ? std::string(recordText(set->second->reminderTexts[r.textIndex - 1]))
                                                              : "#" + std::to_string(r.textIndex));
          heldHours.push_back(r.hour);
        }
        if (count == 0) return false;
        const MeterReminder& last = set->reminders[count - 1];
        lastIndex = last.textIndex;
        lastType = last.type;
        lastHour = last.hour;
        lastMinute = last.minute;
        firstStatus = set->reminders[0].status;
        return held == expected && lastIndex == 12;
      },
      kLongWaitMs);
  EXPECT_TRUE(written) << server_.output();
  EXPECT_EQ(held, expected);
  EXPECT_EQ(heldHours, expectedHours);
  EXPECT_EQ(count, static_cast<int>(expected.size()) + 1);
  EXPECT_EQ(lastIndex, 12);
  EXPECT_EQ(lastType, 2);
  EXPECT_EQ(addedHour, 21);
  EXPECT_EQ(lastHour, 21);
  EXPECT_EQ(lastMinute, 40);
  EXPECT_EQ(firstStatus, 0);

  // The screen was built again from the meter's answer.
  auto* again = dynamic_cast<CMeterReminderView*>(h->remindersView);
  ASSERT_NE(again, nullptr);
  std::vector<std::string> shown;
  for (int r = 0; r < again->rowCount(); ++r) shown.push_back(again->RowValues(r).text);
  expected.push_back(GetLocalizedString(1584));
  EXPECT_EQ(shown, expected);
  EXPECT_EQ(again->dirty(), 0);
  Picture("e2e-reminders-saved");

  frame_->SendMessage(ui::WM_CLOSE);
  frame_.reset();
}

// ---------------------------------------------------------------------------
// The guided set-up with a meter never set up

class SetupWithServer : public ScreensWithServer {
 protected:
  // A copy of the sample meter whose set-up was never done: no names, no
  // id, the 24-hour clock and the first language.
  void PlugFreshMeter() {
    plug("fresh", SampleOptions {}.seed, [](MeterCollection& set) {
      set.second->firstStart = 0;
      std::memset(set.second->patientName1, 0, sizeof set.second->patientName1);
      std::memset(set.second->patientName2, 0, sizeof set.second->patientName2);
      std::memset(set.second->patientName3, 0, sizeof set.second->patientName3);
      std::memset(set.second->patientId, 0, sizeof set.second->patientId);
      set.top->clockType = 0;
      set.second->language = 1;
    });
  }
  // The meter's state as the simulated meter keeps it, once condition holds.
  MeterCollectionPtr HeldStateWhen(const std::function<bool(const MeterCollection&)>& condition) {
    MeterCollectionPtr held;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kLongWaitMs);
    while (std::chrono::steady_clock::now() < end) {
      std::ifstream in(meters_ / "fresh.state", std::ios::binary);
      std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      held.reset(bytes.empty() ? nullptr : parseMeterRecords(bytes.data(), bytes.size(), kParseQuiet));
      if (held && condition(*held)) return held;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return held;
  }
  CUIRenderer* StartOnSetupHome() {
    PlugFreshMeter();
    return StartWithTheMeterPlugged();
  }
  // The program on its link with the meter plugged in, the meter tab shown.
  CUIRenderer* StartWithTheMeterPlugged() {
    startOnProgramLink();
    if (!runUntilMeter(1)) return nullptr;
    CUIRenderer* h = host_.Renderer();
    if (!h) return nullptr;
    ShowMeterTab();
    return h;
  }
  // The set-up home's start button: the name page (null when not shown).
  CMeterGuidedSetupEnterNameView* OpenNamePage(CUIRenderer* h) {
    auto* home = dynamic_cast<CCenterScreenView*>(h->setupHomeView);
    if (!home) return nullptr;
    ui_.Click(home->startButton());
    ui_.Pump();
    return dynamic_cast<CMeterGuidedSetupEnterNameView*>(h->setupNameView);
  }
  void Type(CTxEdit* e, const std::string& text) {
    ASSERT_NE(e, nullptr);
    ui_.Click(*e);
    ui_.TypeText(text);
    ui_.Pump();
  }
  void Press(ui::Window* page, ui::UINT id) {
    ASSERT_NE(page, nullptr);
    page->SendMessage(WM_TX_CLICKED, id, 0);
    ui_.Pump();
  }
};

// Answers the leave question with save (IDOK), discard (IDOK, second
// choice) or stay (IDCANCEL).
class LeaveAnswer {
 public:
  explicit LeaveAnswer(std::string answer)
      : helper_([this, answer] {
          auto* box = dynamic_cast<CTxAlertBox*>(ui::GetActiveWindow());
          if (!box || !box->GetSafeHwnd()) return false;
          ++asked;
          if (answer == "discard") box->secondChoice = 1;
          box->EndDialog(answer == "stay" ? ui::IDCANCEL : ui::IDOK);
          return false;
        }) {}
  std::atomic<int> asked {0};

 private:
  hosttest::ModalHelper helper_;
};

TEST_F(SetupWithServer, WalkEveryPageAndSaveWritesTheSetUpAndOpensTheReportTab) {
  CUIRenderer* h = StartOnSetupHome();
  ASSERT_NE(h, nullptr) << server_.output();
  ASSERT_EQ(h->meterData.setupDone, 0);
  EXPECT_EQ(h->currentGroup, kGroupMeter);
  EXPECT_EQ(h->currentScreen, kMeterSetupHome);
  auto* home = dynamic_cast<CCenterScreenView*>(h->setupHomeView);
  ASSERT_NE(home, nullptr);
  Picture("e2e-setup-home");

  ui_.Click(home->startButton());
  ui_.Pump();
  auto* name = dynamic_cast<CMeterGuidedSetupEnterNameView*>(h->setupNameView);
  ASSERT_NE(name, nullptr);
  Type(name->Edit(kSetupFirstName), "Jonas");
  Type(name->Edit(kSetupInitial), "K");
  Type(name->Edit(kSetupLastName), "Lindqvist");
  Type(name->Edit(kSetupPatientId), "PT2024");
  Picture("e2e-setup-name");
  Press(name, kSetupNextButton);

  auto* time = dynamic_cast<CMeterGuidedSetupTimeView*>(h->setupTimeView);
  ASSERT_NE(time, nullptr);
  auto* twelve = dynamic_cast<CTxRadioCtrl*>(time->clockPanel()->GetControl(kSetupRadio12Hour));
  ASSERT_NE(twelve, nullptr);
  ui_.Click(*twelve);
  ui_.Pump();
  auto* list = dynamic_cast<CTxComboCtrl*>(time->languagePanel()->GetControl(kSetupLanguageList));
  ASSERT_NE(list, nullptr);
  ASSERT_GE(list->GetCount(), 4);
  list->SetSelection(3);  // the meter's fourth language, code 4
  Picture("e2e-setup-time");
  Press(time, kSetupNextButton);

  auto* ready = dynamic_cast<CMeterGuidedSetupReadyToSaveView*>(h->setupReadyView);
  ASSERT_NE(ready, nullptr);
  Picture("e2e-setup-ready");
  ui_.Click(ready->button(kSetupNextButton));
  ui_.Pump();

  // The meter holds the set-up.
  MeterCollectionPtr held = HeldStateWhen([](const MeterCollection& m) { return m.second->firstStart == 1; });
  ASSERT_TRUE(held) << server_.output();
  EXPECT_EQ(held->second->firstStart, 1);
  EXPECT_EQ(recordText(held->second->patientName1), "Jonas");
  EXPECT_EQ(recordText(held->second->patientName3), "K");
  EXPECT_EQ(recordText(held->second->patientName2), "Lindqvist");
  EXPECT_EQ(recordText(held->second->patientId), "PT2024");
  EXPECT_EQ(held->top->clockType, 1);
  EXPECT_EQ(held->second->language, 4);
  // The host's record was read back, the report tab's ready screen follows
  // and the report settings file holds the names. The meter's clock was set:
  // the meter pane and the status bar both say so.
  EXPECT_EQ(h->clockOutOfSync, 0);
  EXPECT_EQ(frame_->MainView()->StatusBar()->state(), 1);
  EXPECT_EQ(h->meterData.setupDone, 1);
  EXPECT_EQ(h->currentGroup, kGroupReport);
  EXPECT_EQ(h->currentScreen, kReportReadyScreen);
  EXPECT_NE(dynamic_cast<CReportMeterConnectedView*>(h->reportReadyScreenView), nullptr);
  CReportSettings file;
  CReportSettings loaded;
  file.Load(loaded, GetReportSettingsPath());
  EXPECT_EQ(loaded.profile.GetString0(), "Jonas");
  EXPECT_EQ(loaded.profile.GetString2(), "Lindqvist");
  EXPECT_EQ(loaded.profile.GetString3(), "PT2024");
  Picture("e2e-setup-saved");

  // Set up: the meter tab no longer offers the set-up.
  frame_->MainView()->TabBar()->SendMessage(WM_TX_CLICKED, kMeterTab, 0);
  ui_.Pump();
  EXPECT_EQ(h->setupHomeView, nullptr);
  frame_->SendMessage(ui::WM_CLOSE);
  frame_.reset();
}

TEST_F(SetupWithServer, LeavingByTheTabBarAsksAndDiscardingDropsTheNames) {
  CUIRenderer* h = StartOnSetupHome();
  ASSERT_NE(h, nullptr) << server_.output();
  auto* home = dynamic_cast<CCenterScreenView*>(h->setupHomeView);
  ASSERT_NE(home, nullptr);
  ui_.Click(home->startButton());
  ui_.Pump();
  auto* name = dynamic_cast<CMeterGuidedSetupEnterNameView*>(h->setupNameView);
  ASSERT_NE(name, nullptr);
  Type(name->Edit(kSetupFirstName), "Jonas");
  Press(name, kSetupNextButton);
  ASSERT_STREQ(h->meterData.ptname1, "Jonas");

  // The tab bar: the question stays first, then discards.
  {
    LeaveAnswer stay("stay");
    frame_->MainView()->TabBar()->SendMessage(WM_TX_CLICKED, kReportTab, 0);
    ui_.Pump();
    EXPECT_EQ(stay.asked.load(), 1);
  }
  EXPECT_EQ(h->currentGroup, kGroupMeter);
  EXPECT_NE(h->setupTimeView, nullptr);
  {
    LeaveAnswer discard("discard");
    frame_->MainView()->TabBar()->SendMessage(WM_TX_CLICKED, kReportTab, 0);
    ui_.Pump();
    EXPECT_EQ(discard.asked.load(), 1);
  }
  EXPECT_EQ(h->currentGroup, kGroupReport);
  EXPECT_EQ(h->setupDirty, 0);
  // The record is the meter's again: no name, set-up still not done.
  EXPECT_STREQ(h->meterData.ptname1, "");
  EXPECT_EQ(h->meterData.setupDone, 0);
  Picture("e2e-setup-discarded");
  frame_->SendMessage(ui::WM_CLOSE);
  frame_.reset();
}

// A meter not set up has no patient ID or clock to show: the report tab's
// meter pane leaves those rows out rather than showing them empty.
TEST_F(SetupWithServer, TheReportTabsPaneOfAMeterNotSetUpShowsNoEmptyRows) {
  CUIRenderer* h = StartOnSetupHome();
  ASSERT_NE(h, nullptr) << server_.output();
  ASSERT_EQ(h->meterData.setupDone, 0);
  frame_->MainView()->TabBar()->SendMessage(WM_TX_CLICKED, kReportTab, 0);
  ui_.Pump();
  ASSERT_EQ(h->currentGroup, kGroupReport);
  auto* pane = dynamic_cast<CMeterView*>(h->meterPane);
  ASSERT_NE(pane, nullptr);
  ASSERT_EQ(pane->panel()->GetMeterStatus(), 1);
  EXPECT_TRUE(ShowsText(pane->panel(), GetLocalizedString(1305)));
  EXPECT_TRUE(ShowsText(pane->panel(), GetLocalizedString(1262)));
  for (int title : {1209, 1178, 1173}) {
    const std::string shown = GetLocalizedString(title) + (title == 1209 ? "#:" : ":");
    EXPECT_FALSE(ShowsText(pane->panel(), shown)) << shown;
  }
  Picture("e2e-report-tab-not-set-up");
  frame_->SendMessage(ui::WM_CLOSE);
  frame_.reset();
}

// On a screen with room below it (1280 x 1024), with the window where a
// window manager put it (its title bar and menu bar above it: the box lies
// lower than in the layer's own placement, so that the open list reaches
// past screen row 750), the date page's language list opens under its box.
TEST_F(SetupWithServer, TheLanguageListOpensBelowItsBoxWhenThereIsRoom) {
  ui_.SetScreenSize(ui::Size(1280, 1024));
  CUIRenderer* h = StartOnSetupHome();
  ASSERT_NE(h, nullptr) << server_.output();
  Press(OpenNamePage(h), kSetupNextButton);
  auto* time = dynamic_cast<CMeterGuidedSetupTimeView*>(h->setupTimeView);
  ASSERT_NE(time, nullptr);
  auto* language = dynamic_cast<CTxComboCtrl*>(time->languagePanel()->GetControl(kSetupLanguageList));
  ASSERT_NE(language, nullptr);
  const int total = language->GetListCtrl().GetTotalHeight();
  const ui::Rect frame = frame_->GetWindowRect();
  frame_->MoveWindow(frame.left, frame.top + 800 - (language->GetWindowRect().bottom + total), frame.Width(),
                     frame.Height());
  ui_.Pump();
  ASSERT_GT(language->GetWindowRect().bottom + total, 750);
  ui_.Click(*language, ui::Point(20, 16));
  CTxListCtrl& list = language->GetListCtrl();
  ASSERT_TRUE(list.IsWindowVisible());
  const ui::Rect box = language->GetWindowRect();
  const ui::Rect shown = list.GetWindowRect();
  EXPECT_EQ(shown.top, box.bottom + 1);
  EXPECT_LE(shown.bottom, 1024);
  ui_.SaveSnapshot(list, "screens-e2e-setup-language-list.png");
  ui_.PressKey(ui::VK_ESCAPE);
  EXPECT_FALSE(list.IsWindowVisible());
  LeaveAnswer discard("discard");
  frame_->SendMessage(ui::WM_CLOSE);
  frame_.reset();
}

// A meter whose set-up was never done but which already holds a name: every
// way out of the name page (and the save from the date page and from the tab
// bar's question) leaves the program's record with the names the meter holds,
// so no later save can write blank names over the meter's.
enum class NamePath { DiscardAfterStoring, FailedSave, SaveOnNamePage, SaveOnDatePage, SaveFromTabBar };
struct NamePathCase {
  const char* label;
  NamePath path;
  const char* faults;      // the meter's faults, read when it is plugged in
  const char* meterFirst;  // the first name the meter holds afterwards
};

class SetupNamesWithServer : public SetupWithServer, public ::testing::WithParamInterface<NamePathCase> {
 protected:
  CUIRenderer* StartOnNamedMeter(const std::string& faults) {
    if (!faults.empty()) std::ofstream(meters_ / "fresh.faults") << faults;
    plug("fresh", SampleOptions {}.seed, [](MeterCollection& set) {
      set.second->firstStart = 0;
      setRecordText(set.second->patientName1, "Ada");
      setRecordText(set.second->patientName3, "B");
      setRecordText(set.second->patientName2, "Lovelace");
      setRecordText(set.second->patientId, "ID-7");
    });
    return StartWithTheMeterPlugged();
  }
  void Retype(CTxEdit* e, const std::string& text) {
    ASSERT_NE(e, nullptr);
    ui_.Click(*e);
    e->SetSel(0, -1);
    ui_.TypeText(text);
    ui_.Pump();
    ASSERT_EQ(e->GetWindowText(), text);
  }
  void Answer(const std::string& answer, const std::function<void()>& ask) {
    LeaveAnswer leave(answer);
    ask();
    ui_.Pump();
    EXPECT_GE(leave.asked.load(), 1);
  }
};

TEST_P(SetupNamesWithServer, TheMetersNamesAreNeverLost) {
  const NamePathCase& c = GetParam();
  CUIRenderer* h = StartOnNamedMeter(c.faults);
  ASSERT_NE(h, nullptr) << server_.output();
  ASSERT_EQ(h->meterData.setupDone, 0);
  ASSERT_STREQ(h->meterData.ptname1, "Ada");
  CMeterGuidedSetupEnterNameView* name = OpenNamePage(h);
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(name->Edit(kSetupFirstName)->GetWindowText(), "Ada");
  Retype(name->Edit(kSetupFirstName), "Changed");

  switch (c.path) {
    case NamePath::DiscardAfterStoring: {
      // Stored in the record by the way to the date page and back.
      Press(name, kSetupNextButton);
      Press(h->setupTimeView, kSetupBackButton);
      ASSERT_STREQ(h->meterData.ptname1, "Changed");
      Answer("discard", [&] { Press(h->setupNameView, kSetupFinishButton); });
      break;
    }
    case NamePath::FailedSave:
    case NamePath::SaveOnNamePage: Answer("save", [&] { Press(name, kSetupFinishButton); }); break;
    case NamePath::SaveOnDatePage:
      Press(name, kSetupNextButton);
      Answer("save", [&] { Press(h->setupTimeView, kSetupFinishButton); });
      break;
    case NamePath::SaveFromTabBar:
      Answer("save", [&] { frame_->MainView()->TabBar()->SendMessage(WM_TX_CLICKED, kReportTab, 0); });
      EXPECT_EQ(h->currentGroup, kGroupReport);
      break;
  }
  Picture(std::string("e2e-setup-names-") + c.label);

  // The program's record holds the meter's names (the first name, the
  // initial and the last name alike); after a write the meter holds the
  // expected name.
  const std::string first = c.meterFirst;
  MeterCollectionPtr held;
  if (c.path != NamePath::DiscardAfterStoring) {
    held = HeldStateWhen([&](const MeterCollection& m) { return recordText(m.second->patientName1) == first; });
    ASSERT_TRUE(held) << server_.output();
    EXPECT_EQ(recordText(held->second->patientName1), first);
    EXPECT_EQ(recordText(held->second->patientName3), "B");
    EXPECT_EQ(recordText(held->second->patientName2), "Lovelace");
  }
  if (c.path != NamePath::SaveOnDatePage) {
    EXPECT_EQ(h->setupDirty, 0);
  }
  EXPECT_EQ(std::string(h->meterData.ptname1), first);
  EXPECT_STREQ(h->meterData.ptname3, "B");
  EXPECT_STREQ(h->meterData.ptname2, "Lovelace");
  EXPECT_STREQ(h->meterData.ptid, "ID-7");

  if (c.path == NamePath::SaveOnNamePage || c.path == NamePath::SaveOnDatePage ||
      c.path == NamePath::SaveFromTabBar) {
    // Saved: the meter is set up and the report settings file has the name.
    EXPECT_EQ(held->second->firstStart, 1);
    CReportSettings file;
    CReportSettings loaded;
    file.Load(loaded, GetReportSettingsPath());
    EXPECT_EQ(loaded.profile.GetString0(), first);
  } else if (h->meterData.setupDone == 0) {
    // Not saved: the set-up walked again without an edit and saved writes the
    // meter's own names back, not blank ones.
    ShowMeterTab();
    name = OpenNamePage(h);
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->Edit(kSetupFirstName)->GetWindowText(), "Ada");
    Press(name, kSetupNextButton);
    Press(h->setupTimeView, kSetupNextButton);
    ASSERT_NE(h->setupReadyView, nullptr);
    {
      // A meter that refuses names still refuses them: its alert is answered.
      AlertAnswerer alerts;
      ui_.Click(dynamic_cast<CMeterGuidedSetupReadyToSaveView*>(h->setupReadyView)->button(kSetupNextButton));
      ui_.Pump();
    }
    held = HeldStateWhen([](const MeterCollection& m) { return m.second->firstStart == 1; });
    ASSERT_TRUE(held) << server_.output();
    EXPECT_EQ(recordText(held->second->patientName1), "Ada");
    EXPECT_EQ(recordText(held->second->patientName3), "B");
    EXPECT_EQ(recordText(held->second->patientName2), "Lovelace");
  }
  frame_->SendMessage(ui::WM_CLOSE);
  frame_.reset();
}

INSTANTIATE_TEST_SUITE_P(
    Paths, SetupNamesWithServer,
    ::testing::Values(NamePathCase {"discard", NamePath::DiscardAfterStoring, "", "Ada"},
                      NamePathCase {"failed-save", NamePath::FailedSave, "query $ptname, fail -1\n", "Ada"},
                      NamePathCase {"save-name-page", NamePath::SaveOnNamePage, "", "Changed"},
                      NamePathCase {"save-date-page", NamePath::SaveOnDatePage, "", "Changed"},
                      NamePathCase {"save-tab-bar", NamePath::SaveFromTabBar, "", "Changed"}),
    [](const ::testing::TestParamInfo<NamePathCase>& param) {
      std::string n = param.param.label;
      for (char& ch : n)
        if (ch == '-') ch = '_';
      return n;
    });

// The set-up walked on a fresh meter with faults (read when it is plugged in)
// up to the ready page's Save; the time page reads the computer's clock from
// clock when one is given.
class SetupSavesWithServer : public SetupWithServer {
 protected:
  CUIRenderer* WalkToSave(const std::string& faults, std::function<int64_t()> clock = nullptr) {
    std::ofstream(meters_ / "fresh.faults") << faults;
    CUIRenderer* h = StartOnSetupHome();
    if (!h) return nullptr;
    CMeterGuidedSetupEnterNameView* name = OpenNamePage(h);
    if (!name) return nullptr;
    Type(name->Edit(kSetupFirstName), "Jonas");
    Type(name->Edit(kSetupPatientId), "PT2024");
    Press(name, kSetupNextButton);
    auto* time = dynamic_cast<CMeterGuidedSetupTimeView*>(h->setupTimeView);
    if (!time) return nullptr;
    if (clock) time->SetClock(std::move(clock));
    ui_.Click(*dynamic_cast<CTxRadioCtrl*>(time->clockPanel()->GetControl(kSetupRadio12Hour)));
    ui_.Pump();
    Press(time, kSetupNextButton);
    auto* ready = dynamic_cast<CMeterGuidedSetupReadyToSaveView*>(h->setupReadyView);
    if (!ready) return nullptr;
    ui_.Click(ready->button(kSetupNextButton));
    ui_.Pump();
    return h;
  }
};

// A meter that refuses the names takes the rest of the write, yet it is not
// marked as set up: the program reads it back not set up and offers the
// set-up again at once.
TEST_F(SetupSavesWithServer, ASetUpTheMeterRefusesLeavesItNotSetUp) {
  AlertAnswerer alerts;
  CUIRenderer* h = WalkToSave("query $ptname, fail -1\n");
  ASSERT_NE(h, nullptr) << server_.output();
  EXPECT_EQ(alerts.Alerts(), std::vector<std::string>({GetLocalizedString(1835) + " | " + GetLocalizedString(1512)}));
  // The program's record is the meter's as read after the refusal.
  EXPECT_EQ(h->meterData.setupDone, 0);
  // The meter took the clock format (written before the names) but no
  // first-start flag.
  MeterCollectionPtr held = HeldStateWhen([](const MeterCollection& m) { return m.top->clockType == 1; });
  ASSERT_TRUE(held) << server_.output();
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  held = HeldStateWhen([](const MeterCollection&) { return true; });
  ASSERT_TRUE(held);
  EXPECT_EQ(held->second->firstStart, 0);
  EXPECT_EQ(recordText(held->second->patientName1), "");
  EXPECT_EQ(h->currentGroup, kGroupMeter);
  EXPECT_EQ(h->currentScreen, kMeterSetupHome);
  EXPECT_NE(h->setupHomeView, nullptr);
  Picture("e2e-setup-refused");
  frame_->SendMessage(ui::WM_CLOSE);
  frame_.reset();
}

// Without the computer's local time the set-up sends no clock: a meter that
// refuses clock changes takes the set-up whole and keeps its clock.
TEST_F(SetupSavesWithServer, WithoutLocalTimeTheSetUpLeavesTheMetersClockAlone) {
  AlertAnswerer alerts;
  CUIRenderer* h = WalkToSave("query $date, fail -1\nquery $time, fail -1\n",
                              [] { return std::numeric_limits<int64_t>::max(); });
  ASSERT_NE(h, nullptr) << server_.output();
  // Told once, on the date page; the save went through.
  EXPECT_EQ(alerts.Alerts(), std::vector<std::string>({GetLocalizedString(1353) + " | " + GetLocalizedString(2091)}));
  MeterCollectionPtr held = HeldStateWhen([](const MeterCollection& m) { return m.second->firstStart == 1; });
  ASSERT_TRUE(held) << server_.output();
  EXPECT_EQ(held->second->firstStart, 1);
  EXPECT_EQ(recordText(held->second->patientName1), "Jonas");
  EXPECT_EQ(held->top->clockType, 1);
  const MeterCollectionPtr plugged(readQelBinaryFile((meters_ / "fresh.qel").c_str()));
  ASSERT_TRUE(plugged);
  EXPECT_EQ(std::vector<int>({held->top->year, held->top->month, held->top->day, held->top->hour, held->top->minute}),
            std::vector<int>({plugged->top->year, plugged->top->month, plugged->top->day, plugged->top->hour,
                              plugged->top->minute}));
  EXPECT_EQ(h->meterData.setupDone, 1);
  EXPECT_EQ(h->currentGroup, kGroupReport);
  frame_->SendMessage(ui::WM_CLOSE);
  frame_.reset();
}

// The screens the program chooses by itself: without a meter the no-meter
// screen (tabs read-only, its watcher running; the busy box, should the
// read last long enough for it, is pictured); a meter whose clock is now
// goes to the report tab and the meter tab shows the ready screen; the
// meter pulled out brings the no-meter screen back; a second meter with an
// update offered at its attach gets the offer.
TEST_F(ScreensWithServer, StatusScreensTheProgramChooses) {
  start();
  runFor(500);
  CUIRenderer* h = host_.Renderer();
  ASSERT_NE(h, nullptr);
  CTxTabCtrl* tabs = frame_->MainView()->TabBar()->TabControl();
  ASSERT_NE(tabs, nullptr);
  EXPECT_EQ(h->currentScreen, kMeterInformatics);
  EXPECT_NE(dynamic_cast<CMeterClarivaneInformaticsView*>(h->meterInfoView), nullptr);
  EXPECT_EQ(tabs->GetReadOnly(), 1);
  EXPECT_EQ(h->meterInfoShown.load(), 1);
  EXPECT_TRUE(IsInformaticsWatcherRunning());
  Picture("e2e-no-meter");

  std::atomic<int> boxes {0};
  hosttest::ModalHelper helper([&] {
    CTxProgressDlg* box = InformaticsBusyDialog();
    if (box && box->GetSafeHwnd() && boxes.fetch_add(1) == 0) ui_.SaveScreenshot("screens-e2e-no-meter-busy.png", nullptr);
    return false;
  });
  plugMeterOfNow("now", 71);
  ASSERT_TRUE(runUntilMeter(1));
  ASSERT_EQ(h->meterData.setupDone, 1);
  EXPECT_EQ(h->clockOutOfSync, 0);
  EXPECT_EQ(frame_->MainView()->TabBar()->CurrentTab(), kReportTab);
  // The read ended any busy box; the tabs are usable again.
  EXPECT_EQ(InformaticsBusyDialog(), nullptr);
  EXPECT_EQ(tabs->GetReadOnly(), 0);
  EXPECT_EQ(h->meterInfoView, nullptr);
  EXPECT_FALSE(IsInformaticsWatcherRunning());
  frame_->MainView()->TabBar()->SendMessage(WM_TX_CLICKED, kMeterTab, 0);
  ui_.Pump();
  EXPECT_EQ(h->currentScreen, kMeterReady);
  auto* ready = dynamic_cast<CMeteReadyView*>(h->readyView);
  ASSERT_NE(ready, nullptr);
  EXPECT_EQ(ready->message().GetText(), GetLocalizedString(1341));
  EXPECT_NE(h->meterPane, nullptr);
  Picture("e2e-ready");

  // Pulled out: the timer's detach path builds the no-meter screen.
  unplug("now");
  ASSERT_TRUE(runUntilMeter(0)) << "last " << frame_->MainView()->LastMeterData() << " data "
                                << host_.Flag(HostFlag::MeterData) << " skipped "
                                << frame_->MainView()->SkippedTimerTicks() << " screen " << h->currentScreen
                                << " busybox " << (InformaticsBusyDialog() != nullptr) << " boxes " << boxes.load();
  EXPECT_NE(dynamic_cast<CMeterClarivaneInformaticsView*>(h->meterInfoView), nullptr)
      << "ready " << (h->readyView != nullptr) << " screen " << h->currentScreen << " info " << h->meterInfoView
      << " placeholder " << (dynamic_cast<CPlaceholderScreen*>(h->meterInfoView) != nullptr);
  EXPECT_EQ(tabs->GetReadOnly(), 1);
  EXPECT_EQ(frame_->MainView()->TabBar()->CurrentTab(), kMeterTab);

  // A second meter, with an update offered at its attach.
  hooks_.checkUpdateAtAttach = [] { return true; };
  plugMeterOfNow("second", 72);
  ASSERT_TRUE(runUntilMeter(1));
  EXPECT_EQ(h->currentGroup, kGroupMeter);
  EXPECT_EQ(h->currentScreen, kMeterUpdate);
  EXPECT_NE(dynamic_cast<CMeterUpdateView*>(h->updateView), nullptr);
  EXPECT_EQ(h->meterInfoView, nullptr);
  EXPECT_EQ(tabs->GetReadOnly(), 0);
  Picture("e2e-update-offer");
  helper.Stop();

  frame_->SendMessage(ui::WM_CLOSE);
  frame_.reset();
}

// ---------------------------------------------------------------------------
// The profile editor and the insulin logbook editor against the sample meter

// The editors save through the program's meter link (as the program does),
// so here the frame is given that link instead of a client of the test's.
class EditorsWithServer : public ScreensWithServer {
 protected:
  // The sample meter plugged in (with the query faults given), the meter
  // tab shown.
  CUIRenderer* Attach(const std::string& faults = {}) {
    // The faults first: they are read when the meter is plugged in.
    if (!faults.empty()) std::ofstream(meters_ / "sample.faults") << faults;
    plugTheSampleMeter();
    return StartOnMeterTab();
  }
  // The program started on the meter plugged in, the meter tab shown.
  CUIRenderer* StartOnMeterTab() {
    startOnProgramLink();
    if (!runUntilMeter(1)) return nullptr;
    ShowMeterTab();
    return host_.Renderer();
  }
  // A click on an item of the meter menu.
  void Menu(CUIRenderer* h, int code) {
    h->SendMessage(WM_TX_LABELCLICK, 0, code);
    ui_.Pump();
  }
  CMeterProfileView* Profile(CUIRenderer* h) { return dynamic_cast<CMeterProfileView*>(h->profileView); }
  CMeterSetUpLogBookInsulinView* Insulin(CUIRenderer* h) {
    return dynamic_cast<CMeterSetUpLogBookInsulinView*>(h->logbookInsulinView);
  }
  // Replaces the edit's text by typing.
  void TypeInto(CTxEdit* edit, const std::string& text) {
    ASSERT_NE(edit, nullptr);
    edit->SetFocus();
    edit->SetSel(0, -1);
    ui_.TypeText(text);
    ui_.Pump();
  }
  // What the simulated meter saved once it matches (it writes its state
  // every 200 ms after a change); the last state seen otherwise.
  MeterCollectionPtr MeterState(const std::function<bool(const MeterSecond&)>& match) {
    MeterCollectionPtr held;
    RecordingClient::waitUntil(
        [&] {
          Bytes bytes = readBytes(meters_ / "sample.state");
          held.reset(bytes.empty() ? nullptr : parseMeterRecords(bytes.data(), bytes.size(), kParseQuiet));
          return held && held->second && match(*held->second);
        },
        5000);
    return held;
  }
  void Save() {
    ui::Window* save = BarButton(kStatusSave);
    ASSERT_NE(save, nullptr);
    ui_.Click(*save);
    ui_.Pump();
  }
};

// Answers every alert box with its second choice (Discard) or its Cancel.
class AlertChooser {
 public:
  explicit AlertChooser(bool discard)
      : helper_([this, discard] {
          auto* box = dynamic_cast<CTxAlertBox*>(ui::GetActiveWindow());
          if (!box || !box->GetSafeHwnd()) return false;
          ++shown;
          if (discard)
            box->SendMessage(ui::WM_COMMAND, kAlertSecondButton, 0);
          else
            box->EndDialog(ui::IDCANCEL);
          return false;
        }) {}
  std::atomic<int> shown {0};

 private:
  hosttest::ModalHelper helper_;
};

TEST_F(EditorsWithServer, SavedFromTheStatusBarAndWhenLeavingByTheMenu) {
  CUIRenderer* h = Attach();
  ASSERT_NE(h, nullptr);
  const std::string meterName = h->meterData.ptname1;

  // The profile: four new texts, saved with the status bar's Save.
  Menu(h, kNavProfile);
  CMeterProfileView* profile = Profile(h);
  ASSERT_NE(profile, nullptr);
  EXPECT_EQ(profile->Edit(kProfileFirstName)->GetWindowText(), meterName);
  TypeInto(profile->Edit(kProfileFirstName), "Maria");
  TypeInto(profile->Edit(kProfileMiddleInitial), "K");
  TypeInto(profile->Edit(kProfileLastName), "Jansen");
  TypeInto(profile->Edit(kProfilePatientId), "P4711");
  EXPECT_EQ(profile->profileDirty(), 1);
  Picture("e2e-profile-editor");
  {
    hosttest::AlertAnswerer alerts;
    Save();
    EXPECT_TRUE(alerts.Alerts().empty());
  }
  EXPECT_EQ(profile->profileDirty(), 0);
  MeterCollectionPtr held = MeterState([](const MeterSecond& m) { return recordText(m.patientName1) == "Maria"; });
  ASSERT_TRUE(held && held->second);
  EXPECT_EQ(recordText(held->second->patientName1), "Maria");
  EXPECT_EQ(recordText(held->second->patientName3), "K");
  EXPECT_EQ(recordText(held->second->patientName2), "Jansen");
  EXPECT_EQ(recordText(held->second->patientId), "P4711");
  EXPECT_EQ(std::string(h->meterData.ptname2), "Jansen");
  EXPECT_EQ(h->activeReportSettings->profile.GetString0(), "Maria");
  EXPECT_EQ(h->reportSettings.profile.GetString2(), "Jansen");

  // Cancel drops an unsaved edit and the meter keeps its name.
  TypeInto(profile->Edit(kProfileFirstName), "Nobody");
  ui_.Click(*BarButton(kStatusCancel));
  h->JoinSavingCancelled();
  EXPECT_EQ(profile->Edit(kProfileFirstName)->GetWindowText(), "Maria");
  EXPECT_EQ(profile->profileDirty(), 0);

  // Leaving by the menu with an unsaved edit asks: Cancel stays on the
  // screen with the edit, Discard leaves without saving.
  TypeInto(profile->Edit(kProfileFirstName), "Else");
  {
    AlertChooser stay(false);
    Menu(h, kNavLogbookInsulin);
    EXPECT_EQ(stay.shown.load(), 1);
  }
  EXPECT_EQ(h->currentMenuCode, kNavProfile);
  ASSERT_EQ(Profile(h), profile);
  EXPECT_EQ(profile->Edit(kProfileFirstName)->GetWindowText(), "Else");
  {
    AlertChooser discard(true);
    Menu(h, kNavLogbookInsulin);
    EXPECT_EQ(discard.shown.load(), 1);
  }
  EXPECT_EQ(h->currentMenuCode, kNavLogbookInsulin);
  EXPECT_EQ(recordText(MeterState([](const MeterSecond&) { return false; })->second->patientName1), "Maria");

  // The insulin logbook: logging switched over and long-acting insulin
  // chosen; the first check box stays checked.
  CMeterSetUpLogBookInsulinView* insulin = Insulin(h);
  ASSERT_NE(insulin, nullptr);
  const int wasOn = h->meterData.insulinLogOn != 0;
  EXPECT_EQ(insulin->logSwitch().GetState(), wasOn);
  ui_.Click(insulin->logSwitch());
  if (wasOn) ui_.Click(insulin->logSwitch());  // off and on again: logging on
  const int wasLong = insulin->longBox().GetState();
  ui_.Click(insulin->longBox());
  ui_.Click(insulin->rapidBox());
  ui_.Pump();
  EXPECT_EQ(insulin->rapidBox().GetState(), 1);
  EXPECT_EQ(insulin->changed(), 1);
  Picture("e2e-insulin-logbook");

  // Leaving by the menu and agreeing to save writes the options.
  {
    hosttest::AlertAnswerer alerts;
    Menu(h, kNavProfile);
    EXPECT_EQ(alerts.Alerts(), std::vector<std::string>({GetLocalizedString(1082) + " | " + GetLocalizedString(1348)}));
  }
  EXPECT_EQ(h->currentMenuCode, kNavProfile);
  held = MeterState([&](const MeterSecond& m) { return m.insulinLogOn == 1 && m.insulinLogLong == (wasLong ? 0 : 1); });
  ASSERT_TRUE(held && held->second);
  EXPECT_EQ(held->second->insulinLogOn, 1);
  EXPECT_EQ(held->second->insulinLogLong, wasLong ? 0 : 1);
  EXPECT_EQ(recordText(held->second->patientName1), "Maria");

  frame_->SendMessage(ui::WM_CLOSE);
  frame_.reset();
}

using dialogtest::WhenShown;

// The sample meter as an mmol/L meter whose insulin calculator is set up:
// the weekly pattern on from 100 to 180 mg/dL, the dose increment 1 unit.
class MmolMeterWithServer : public EditorsWithServer {
 protected:
  void TearDown() override {
    ui::SetDecimalSeparatorOverride(std::nullopt);
    EditorsWithServer::TearDown();
  }
  CUIRenderer* AttachMmolMeter() {
    const bool plugged = plugTheSampleMeter([](MeterCollection& set) {
      set.second->glucoseUnits = 0;
      set.second->weeklyTrendOn = 1;
      set.second->weeklyTrendLow = 100;
      set.second->weeklyTrendHigh = 180;
      set.second->insulinCalcOn = 1;
      set.second->insulinDoseIncrement = 1;
    });
    return plugged ? StartOnMeterTab() : nullptr;
  }
  bool BarButtonShown(ui::UINT id) {
    ui::Window* b = BarButton(id);
    return b && b->IsWindowVisible();
  }
};

TEST_F(MmolMeterWithServer, WeeklyPatternDoseIncrementBackupAndRestore) {
  // The user writes decimals with a comma: the edits take it, and the
  // values are read with it.
  ui::SetDecimalSeparatorOverride(std::string(","));
  CUIRenderer* h = AttachMmolMeter();
  ASSERT_NE(h, nullptr) << server_.output();
  ASSERT_EQ(h->meterData.glucoseUnit, 0);

  // The weekly pattern: 100 mg/dL shows 5,6; typed 5,7 and back to 5,6 it
  // stays 100; the high target typed as 8,0 is 144 mg/dL.
  Menu(h, kNavWeeklyPattern);
  auto* pattern = dynamic_cast<CMeterSetUpExtrasWPView*>(h->weeklyPatternView);
  ASSERT_NE(pattern, nullptr);
  EXPECT_EQ(pattern->lowEdit().GetWindowText(), "5,6");
  EXPECT_EQ(pattern->highEdit().GetWindowText(), "10,0");
  EXPECT_EQ(pattern->unitLabel().GetText(), GetLocalizedString(1537));
  TypeInto(&pattern->lowEdit(), "5,7");
  TypeInto(&pattern->lowEdit(), "5,6");
  TypeInto(&pattern->highEdit(), "8,0");
  EXPECT_EQ(pattern->dirty(), 1);
  Picture("e2e-weekly-pattern");
  {
    hosttest::AlertAnswerer alerts;
    Save();
    EXPECT_TRUE(alerts.Alerts().empty());
  }
  EXPECT_EQ(pattern->dirty(), 0);
  MeterCollectionPtr held =
      MeterState([](const MeterSecond& m) { return m.weeklyTrendHigh == 144 && m.weeklyTrendLow == 100; });
  ASSERT_TRUE(held && held->second);
  EXPECT_EQ(held->second->weeklyTrendOn, 1);
  EXPECT_EQ(held->second->weeklyTrendLow, 100);
  EXPECT_EQ(held->second->weeklyTrendHigh, 144);
  EXPECT_EQ(h->reportSettings.targets.customTargetMax, 144);

  // The dose increment: locked until the access code, then 0.5 unit saved.
  Menu(h, kNavDoseIncrements);
  auto* dose = dynamic_cast<CDoseIncreamentsView*>(h->doseIncrementView);
  ASSERT_NE(dose, nullptr);
  EXPECT_EQ(dose->lockRequired(), 1);
  EXPECT_FALSE(BarButtonShown(kStatusSave));
  Picture("e2e-dose-increment-locked");
  TypeInto(&dose->codeEdit(), "RWT4M");
  ui_.Click(dose->unlockButton());
  ui_.Pump();
  ASSERT_EQ(dose->unlocked(), 1);
  EXPECT_TRUE(BarButtonShown(kStatusSave));
  EXPECT_EQ(dose->oneUnit().GetState(), 1);
  ui_.Click(dose->halfUnit());
  Picture("e2e-dose-increment-unlocked");
  Save();
  EXPECT_EQ(dose->incrementDirty(), 0);
  held = MeterState([](const MeterSecond& m) { return m.insulinDoseIncrement == 0; });
  ASSERT_TRUE(held && held->second);
  EXPECT_EQ(held->second->insulinDoseIncrement, 0);

  // A backup of these settings, through the save-file chooser.
  Menu(h, kNavBackup);
  auto* backup = dynamic_cast<CMeterBackupView*>(h->backupView);
  ASSERT_NE(backup, nullptr);
  Picture("e2e-backup");
  const std::string file = GetBackupFolder() + "/e2e-backup";
  const std::string backedUpName = h->meterData.ptname1;
  ui_.Dialogs().QueueFile(file);
  {
    // The user learns that the backup was saved, and where.
    AlertAnswerer alerts;
    ui_.Click(backup->saveButton());
    ui_.Pump();
    ASSERT_EQ(alerts.Alerts().size(), 1u);
    EXPECT_NE(alerts.Alerts()[0].find(file + ".zrv"), std::string::npos) << alerts.Alerts()[0];
  }
  ASSERT_TRUE(fs::exists(file + ".zrv"));

  // Another name saved to the meter: the reports take it.
  Menu(h, kNavProfile);
  ASSERT_NE(Profile(h), nullptr);
  TypeInto(Profile(h)->Edit(kProfileFirstName), "Renamed");
  Save();
  ASSERT_STREQ(h->meterData.ptname1, "Renamed");
  ASSERT_EQ(h->reportSettings.profile.GetString0(), "Renamed");

  // The pattern switched off on the meter...
  Menu(h, kNavWeeklyPattern);
  pattern = dynamic_cast<CMeterSetUpExtrasWPView*>(h->weeklyPatternView);
  ASSERT_NE(pattern, nullptr);
  ui_.Click(pattern->patternSwitch());
  Save();
  held = MeterState([](const MeterSecond& m) { return m.weeklyTrendOn == 0; });
  ASSERT_TRUE(held && held->second);
  ASSERT_EQ(held->second->weeklyTrendOn, 0);

  // ...and back on from the backup: the restore dialog, its confirmation,
  // then the firmware-updated screen.
  Menu(h, kNavBackup);
  backup = dynamic_cast<CMeterBackupView*>(h->backupView);
  ASSERT_NE(backup, nullptr);
  ui_.Dialogs().QueueFile(file + ".zrv");
  bool listed = false;
  WhenShown<CRestoreMeterSettingsDlg>([&](CRestoreMeterSettingsDlg& d) {
    listed = true;
    ui_.Click(d.RestoreButton());
    WhenShown<CTxAlertBox>([&](CTxAlertBox&) { ui_.PressKey(ui::VK_RETURN); });
  });
  ui_.Click(backup->restoreButton());
  ui_.Pump();
  EXPECT_TRUE(listed);
  held = MeterState([](const MeterSecond& m) { return m.weeklyTrendOn == 1; });
  ASSERT_TRUE(held && held->second);
  EXPECT_EQ(held->second->weeklyTrendOn, 1);
  EXPECT_EQ(held->second->weeklyTrendLow, 100);
  EXPECT_EQ(held->second->weeklyTrendHigh, 144);
  EXPECT_EQ(h->currentScreen, kMeterUpdatedFirmware);
  // The backup's name is the meter's again, and the reports follow it as
  // they follow a profile save.
  held = MeterState([&](const MeterSecond& m) { return recordText(m.patientName1) == backedUpName; });
  ASSERT_TRUE(held && held->second);
  EXPECT_EQ(recordText(held->second->patientName1), backedUpName);
  EXPECT_EQ(std::string(h->meterData.ptname1), backedUpName);
  EXPECT_EQ(h->reportSettings.profile.GetString0(), backedUpName);
  EXPECT_EQ(h->activeReportSettings->profile.GetString0(), backedUpName);
  Picture("e2e-restored");

  frame_->SendMessage(ui::WM_CLOSE);
  frame_.reset();
}

// A backup restored through the backup screen, on a meter whose insulin
// calculator is on and on one where it is set up but off: the restore's list
// and its question say what becomes of the calculator (switched off, or it
// stays off), and afterwards the meter has it off.
struct CalculatorCase {
  const char* label;
  uint8_t active;    // the meter's calculator mode before the restore
  int heading;       // the text beside the list's calculator heading
  int question;      // the text after the question
};

class RestoreCalculatorWithServer : public EditorsWithServer,
                                    public ::testing::WithParamInterface<CalculatorCase> {};

TEST_P(RestoreCalculatorWithServer, TheRestoreSaysWhatBecomesOfTheInsulinCalculator) {
  const CalculatorCase& c = GetParam();
  ASSERT_TRUE(plugTheSampleMeter([&](MeterCollection& set) {
    set.second->insulinCalcOn = 1;
    set.second->activeInsulinCalc = c.active;
  }));
  CUIRenderer* h = StartOnMeterTab();
  ASSERT_NE(h, nullptr) << server_.output();
  ASSERT_EQ(h->meterData.insulinCalcActive, c.active);
  Menu(h, kNavBackup);
  auto* backup = dynamic_cast<CMeterBackupView*>(h->backupView);
  ASSERT_NE(backup, nullptr);
  const std::string file = GetBackupFolder() + "/calculator";
  ui_.Dialogs().QueueFile(file);
  {
    AlertAnswerer saved;
    ui_.Click(backup->saveButton());
    ui_.Pump();
  }
  ASSERT_TRUE(fs::exists(file + ".zrv"));

  ui_.Dialogs().QueueFile(file + ".zrv");
  std::string heading;
  std::string question;
  WhenShown<CRestoreMeterSettingsDlg>([&](CRestoreMeterSettingsDlg& d) {
    for (const auto& row : d.List().rows())
      if (row.label == GetLocalizedString(1645)) heading = row.value;
    ui_.SaveSnapshot(d, std::string("screens-e2e-restore-calculator-") + c.label + ".png");
    ui_.Click(d.RestoreButton());
    WhenShown<CTxAlertBox>([&](CTxAlertBox& box) {
      question = box.MessageLabel().GetText();
      ui_.SaveSnapshot(box, std::string("screens-e2e-restore-question-") + c.label + ".png");
      ui_.PressKey(ui::VK_RETURN);
    });
  });
  ui_.Click(backup->restoreButton());
  ui_.Pump();
  EXPECT_EQ(heading, GetLocalizedString(c.heading));
  EXPECT_EQ(question, GetLocalizedString(1235) + "\n\n" + GetLocalizedString(c.question));
  if (c.active) {
    // Switched off on the meter.
    MeterCollectionPtr held = MeterState([](const MeterSecond& m) { return m.activeInsulinCalc == 0; });
    ASSERT_TRUE(held && held->second);
    EXPECT_EQ(held->second->activeInsulinCalc, 0);
  }
  frame_->SendMessage(ui::WM_CLOSE);
  frame_.reset();
}

INSTANTIATE_TEST_SUITE_P(Meters, RestoreCalculatorWithServer,
                         ::testing::Values(CalculatorCase {"on", 1, 2840, 2841}, CalculatorCase {"off", 0, 2763, 2762}),
                         [](const ::testing::TestParamInfo<CalculatorCase>& param) { return param.param.label; });

// The home-screen picture: a built-in picture, then a picture cropped from a
// JPEG through the cropping dialog, each saved with the status bar's Save;
// the meter's saved state holds the theme and the 16-grey picture of the
// frame's size (its palette in the meter's order).
TEST_F(EditorsWithServer, HomeScreenPicturesSavedToTheSampleMeter) {
  CUIRenderer* h = Attach();
  ASSERT_NE(h, nullptr);
  Menu(h, kNavHomeScreen);
  auto* v = dynamic_cast<CMeterExtrasHomeScreenView*>(h->homeScreenView);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->selection(), kHomeTileBase + static_cast<ui::UINT>(h->meterData.theme));
  Picture("e2e-home-screen");

  // A built-in picture: only the theme changes.
  ASSERT_NE(h->meterData.theme, 7);
  ui_.Click(*v->Tile(kHomeTileBase + 7));
  EXPECT_EQ(v->dirty(), 1);
  {
    hosttest::AlertAnswerer alerts;
    Save();
    EXPECT_TRUE(alerts.Alerts().empty());
  }
  MeterCollectionPtr held = MeterState([](const MeterSecond& m) { return m.theme == 7; });
  ASSERT_TRUE(held && held->second);
  EXPECT_EQ(held->second->theme, 7);
  EXPECT_EQ(h->meterData.theme, 7);

  // A crop of a JPEG made here, chosen in the cropping dialog.
  v = dynamic_cast<CMeterExtrasHomeScreenView*>(h->homeScreenView);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->dirty(), 0);
  const std::string photo = (folder_.path() / "photo.jpg").string();
  {
    ui::ImagePainter p(800, 600);
    p.FillSolidRect(ui::Rect(0, 0, 400, 600), ui::RGB(0, 0, 255));
    p.FillSolidRect(ui::Rect(400, 0, 800, 600), ui::RGB(255, 255, 255));
    ASSERT_TRUE(p.GetImage().Save(photo, ui::ImageFileFormat::Jpeg, nullptr, 95));
  }
  int dialogs = 0;
  std::function<void(int)> inDialog = [&](int tries) {
    ui::PostTask([&, tries] {
      auto* dlg = dynamic_cast<CHomeScreenCroppingDlg*>(ui::GetActiveWindow());
      if (!dlg) {
        if (tries > 0) inDialog(tries - 1);
        return;
      }
      ++dialogs;
      ui_.Dialogs().QueueFile(photo);
      dlg->SendMessage(WM_TX_CLICKED, kCropBrowseId, 0);
      Picture("e2e-home-screen-crop");
      ui_.SaveSnapshot(*dlg, "screens-e2e-home-screen-crop-dialog.png");
      dlg->SendMessage(WM_TX_CLICKED, kCropSaveId, 0);
    });
  };
  inDialog(200);
  if (v->noCustomPicture()) {
    v->Tile(kHomeCustomTile)->SetState(1);
    v->SendMessage(WM_TX_IMAGEBTNCLICKED, kHomeCustomTile, 1);
  } else {
    v->SendMessage(WM_TX_CLICKEDITHOMESCREEN, kHomeCustomTile, 0);
  }
  ASSERT_EQ(dialogs, 1);
  EXPECT_EQ(v->selection(), kHomeCustomTile);
  const std::string crop = ReadBinaryFile(GetCommonDataFolder() + "hs17.bmp");
  ASSERT_EQ(crop.size(), 13318u);
  {
    hosttest::AlertAnswerer alerts;
    Save();
    EXPECT_TRUE(alerts.Alerts().empty());
  }
  held = MeterState([](const MeterSecond& m) { return m.theme == 0 && m.customThemeSize == 13318; });
  ASSERT_TRUE(held && held->second);
  const MeterSecond& m = *held->second;
  EXPECT_EQ(m.theme, 0);
  ASSERT_EQ(m.customThemeSize, 13318);
  auto le32 = [&](size_t at) {
    return static_cast<uint32_t>(m.customTheme[at]) | (static_cast<uint32_t>(m.customTheme[at + 1]) << 8) |
           (static_cast<uint32_t>(m.customTheme[at + 2]) << 16) | (static_cast<uint32_t>(m.customTheme[at + 3]) << 24);
  };
  EXPECT_EQ(m.customTheme[0], 'B');
  EXPECT_EQ(m.customTheme[1], 'M');
  EXPECT_EQ(le32(18), 160u);
  EXPECT_EQ(le32(22), 165u);
  EXPECT_EQ(m.customTheme[28], 4);
  EXPECT_EQ(le32(46), 16u);
  // The meter's palette runs from white to black.
  for (uint32_t i = 0; i < 16; ++i) EXPECT_EQ(le32(54 + 4 * i), 17u * (15 - i) * 0x010101u) << i;
  EXPECT_EQ(std::memcmp(m.customTheme + 118, crop.data() + 118, 13200), 0);
  // The frame lay over blue and white: both grey levels are in the picture
  // (pure blue is grey 28, index 1).
  const std::string rows = crop.substr(118);
  EXPECT_NE(rows.find('\x11'), std::string::npos);
  EXPECT_NE(rows.find('\xFF'), std::string::npos);
  EXPECT_EQ(h->meterData.theme, 0);
  EXPECT_EQ(h->meterData.customPictureSize, 13318);

  frame_->SendMessage(ui::WM_CLOSE);
  frame_.reset();
}

// A meter (here a meter file) whose custom picture is not the meter's
// 16-level bitmap: a run-length coded bitmap of 1,252 bytes claiming 10,950
// x 10,950 pixels, which decodes to 460 MB. The link refuses it and logs
// why; the chooser's custom tile shows what it shows for a meter without a
// custom picture (the default picture and "Add picture"), and nothing ever
// decodes the claim.
TEST_F(EditorsWithServer, AMetersPictureOfAnotherKindIsRefused) {
  const std::string claim = picturefixtures::RleBitmapClaiming(10950, 10950);
  ASSERT_TRUE(plugTheSampleMeter([&](MeterCollection& set) {
    set.second->theme = 0;
    set.second->customThemeSize = static_cast<uint16_t>(claim.size());
    std::memcpy(set.second->customTheme, claim.data(), claim.size());
  }));
  LogCapture log;
  CUIRenderer* h = StartOnMeterTab();
  ASSERT_NE(h, nullptr);
  flushQelLog();
  EXPECT_EQ(log.count("custom picture refused: 8 bits a pixel"), 1u);
  EXPECT_EQ(h->meterData.theme, 0);
  EXPECT_EQ(h->meterData.customPictureSize, 0);
  Menu(h, kNavHomeScreen);
  auto* v = dynamic_cast<CMeterExtrasHomeScreenView*>(h->homeScreenView);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->noCustomPicture(), 1);
  ASSERT_NE(v->Tile(kHomeCustomTile), nullptr);
  EXPECT_EQ(ReadBinaryFile(GetCommonDataFolder() + "hs17.bmp"),
            ReadBinaryFile(GetAppConfigPath("imagePath") + "hs.JPG"));
  Picture("e2e-home-screen-refused-picture");

  frame_->SendMessage(ui::WM_CLOSE);
  frame_.reset();
}

// The home-screen picture on a meter that refuses every picture: the refusal
// is told and the tiles show the meter's picture again, so leaving asks
// nothing; a change saved from the leave question and refused again keeps
// the user on the screen; a cropping dialog cancelled is no change.
TEST_F(EditorsWithServer, ARefusedPictureLeavesNoChangeBehindAndKeepsTheUserOnTheScreen) {
  CUIRenderer* h = Attach("query $actthm, fail -1\n");
  ASSERT_NE(h, nullptr) << server_.output();
  const std::string refused = GetLocalizedString(1835) + " | " + GetLocalizedString(1512);
  const std::string unsaved = GetLocalizedString(1082) + " | " + GetLocalizedString(1348);
  auto view = [h] { return dynamic_cast<CMeterExtrasHomeScreenView*>(h->homeScreenView); };
  Menu(h, kNavHomeScreen);
  ASSERT_NE(view(), nullptr);
  const ui::UINT meters = kHomeTileBase + static_cast<ui::UINT>(h->meterData.theme);
  const ui::UINT other = kHomeTileBase + (h->meterData.theme == 7 ? 8 : 7);

  // Saved with the status bar's Save and refused.
  ui_.Click(*view()->Tile(other));
  EXPECT_EQ(view()->dirty(), 1);
  {
    AlertAnswerer alerts;
    Save();
    EXPECT_EQ(alerts.Alerts(), std::vector<std::string>({refused}));
  }
  ASSERT_NE(view(), nullptr);
  EXPECT_EQ(view()->selection(), meters);
  EXPECT_EQ(view()->Tile(meters)->GetState(), 1);
  EXPECT_EQ(view()->Tile(other)->GetState(), 0);
  EXPECT_EQ(view()->dirty(), 0);
  Picture("e2e-home-screen-refused");
  {
    AlertAnswerer alerts;
    Menu(h, kNavProfile);
    EXPECT_TRUE(alerts.Alerts().empty());
  }
  EXPECT_EQ(h->currentScreen, kMeterProfile);

  // Left by the menu with a change: Save in the question is refused again,
  // and the user stays, with the meter's picture shown.
  Menu(h, kNavHomeScreen);
  ASSERT_NE(view(), nullptr);
  ui_.Click(*view()->Tile(other));
  {
    AlertAnswerer alerts;
    Menu(h, kNavProfile);
    EXPECT_EQ(alerts.Alerts(), std::vector<std::string>({unsaved, refused}));
  }
  EXPECT_EQ(h->currentScreen, kMeterExtrasHomeScreen);
  ASSERT_NE(view(), nullptr);
  EXPECT_EQ(view()->selection(), meters);
  EXPECT_EQ(view()->dirty(), 0);

  // The cropping dialog opened from the custom tile's edit link and
  // cancelled: nothing changed.
  int dialogs = 0;
  dialogtest::WhenShown<CHomeScreenCroppingDlg>([&](CHomeScreenCroppingDlg& dlg) {
    ++dialogs;
    dlg.SendMessage(WM_TX_CLICKED, kCropCancelId, 0);
  });
  if (view()->noCustomPicture()) {
    view()->Tile(kHomeCustomTile)->SetState(1);
    view()->SendMessage(WM_TX_IMAGEBTNCLICKED, kHomeCustomTile, 1);
  } else {
    view()->SendMessage(WM_TX_CLICKEDITHOMESCREEN, kHomeCustomTile, 0);
  }
  ui_.Pump();
  EXPECT_EQ(dialogs, 1);
  EXPECT_EQ(view()->dirty(), 0);
  {
    AlertAnswerer alerts;
    Menu(h, kNavProfile);
    EXPECT_TRUE(alerts.Alerts().empty());
  }
  EXPECT_EQ(h->currentScreen, kMeterProfile);
  frame_->SendMessage(ui::WM_CLOSE);
  frame_.reset();
}

// While an alert is up the whole window waits for it, its menu bar too:
// View > Reports does not switch the tab behind it and the Help menu opens
// nothing on top of it. Once it is answered the menus work again.
TEST_F(EditorsWithServer, AnAlertIsModalForTheWholeWindowItsMenusIncluded) {
  CUIRenderer* h = Attach("query $actthm, fail -1\n");
  ASSERT_NE(h, nullptr) << server_.output();
  Menu(h, kNavHomeScreen);
  auto* v = dynamic_cast<CMeterExtrasHomeScreenView*>(h->homeScreenView);
  ASSERT_NE(v, nullptr);
  ui_.Click(*v->Tile(kHomeTileBase + (h->meterData.theme == 7 ? 8 : 7)));
  std::vector<std::string> chosen;
  bool alertStillInFront = false;
  // A window that came up on top of the alert (the About box, another
  // alert) is closed as a user would close it, and counted, so the test goes
  // on to its checks.
  std::atomic<ui::Window*> inFront {nullptr};
  std::atomic<int> onTop {0};
  hosttest::ModalHelper closer([&] {
    ui::Window* active = ui::GetActiveWindow();
    auto* dialog = dynamic_cast<ui::Dialog*>(active);
    if (!dialog || !inFront.load() || active == inFront.load() || !dialog->IsModal()) return false;
    ++onTop;
    dialog->EndDialog(ui::IDCANCEL);
    return false;
  });
  dialogtest::WhenShown<CTxAlertBox>([&](CTxAlertBox& box) {
    inFront = &box;
    for (ui::UINT id : {ID_VIEW_REPORTS, ID_VIEW_METER, ID_HELP_ABOUT, ID_HELP_CHECK_UPDATES, ID_FILE_EXPORT_DATA})
      if (ui_.ChooseMenuItem(*frame_, id)) chosen.push_back(std::to_string(id));
    ui_.Pump();
    alertStillInFront = ui::GetActiveWindow() == &box;
    inFront = nullptr;
    box.EndDialog(ui::IDOK);
  });
  Save();
  closer.Stop();
  EXPECT_TRUE(chosen.empty()) << chosen.front();
  EXPECT_TRUE(alertStillInFront);
  EXPECT_EQ(onTop.load(), 0);
  EXPECT_EQ(frame_->MainView()->TabBar()->CurrentTab(), kMeterTab);
  EXPECT_EQ(h->currentScreen, kMeterExtrasHomeScreen);
  EXPECT_TRUE(ui_.ChooseMenuItem(*frame_, ID_VIEW_REPORTS));
  ui_.Pump();
  EXPECT_EQ(frame_->MainView()->TabBar()->CurrentTab(), kReportTab);
  frame_->SendMessage(ui::WM_CLOSE);
  frame_.reset();
}

TEST_F(EditorsWithServer, ARefusedProfileKeepsTheEditsAndTheMetersNamesInTheReports) {
  // The meter refuses every new name.
  CUIRenderer* h = Attach("query $ptname, fail -1\n");
  ASSERT_NE(h, nullptr);
  const std::string meterName = h->meterData.ptname1;
  ASSERT_NE(meterName, "Refused");
  Menu(h, kNavProfile);
  CMeterProfileView* profile = Profile(h);
  ASSERT_NE(profile, nullptr);
  TypeInto(profile->Edit(kProfileFirstName), "Refused");
  {
    hosttest::AlertAnswerer alerts;
    Save();
    EXPECT_EQ(alerts.Alerts(),
              std::vector<std::string>({GetLocalizedString(1835) + " | " + GetLocalizedString(1512)}));
  }
  // The follow-up request went to the link (only a request handed over
  // changes the link's record) and was answered: the host's record is the
  // meter's.
  const DeviceObject* link = GetMeterLinkRecord();
  ASSERT_NE(link, nullptr);
  EXPECT_EQ(link->changeCount, 2);
  EXPECT_EQ(link->changeCodes[0], 9);
  EXPECT_EQ(link->changeCodes[1], 11);
  EXPECT_EQ(h->meterData.changeCount, 2);
  EXPECT_EQ(h->meterData.changeCodes[0], 9);
  EXPECT_EQ(h->meterData.changeCodes[1], 11);
  // The meter kept its name.
  MeterCollectionPtr held = MeterState([](const MeterSecond&) { return false; });
  if (held && held->second) {
    EXPECT_EQ(recordText(held->second->patientName1), meterName);
  }
  EXPECT_EQ(std::string(h->meterData.ptname1), meterName);
  // The typed text stays to be saved again; the reports keep the meter's
  // name, not the refused one.
  EXPECT_EQ(profile->profileDirty(), 1);
  EXPECT_EQ(profile->Edit(kProfileFirstName)->GetWindowText(), "Refused");
  EXPECT_EQ(h->activeReportSettings->profile.GetString0(), std::string(h->meterData.ptname1));
  EXPECT_EQ(h->reportSettings.profile.GetString0(), std::string(h->meterData.ptname1));
  EXPECT_NE(h->reportSettings.profile.GetString0(), "Refused");
  Picture("e2e-profile-refused");

  // The edits are still unsaved: closing the program asks about them, and
  // the second choice drops them.
  {
    AlertChooser discard(true);
    frame_->SendMessage(ui::WM_CLOSE);
    EXPECT_EQ(discard.shown.load(), 1);
  }
  frame_.reset();
}

// ---------------------------------------------------------------------------
// Meter writes reached by the user's own clicks: notes up to the meter's
// eleven tag positions, and saves the meter refuses on every screen that
// saves.

class MeterWritesWithServer : public EditorsWithServer {
 protected:
  // A click on the meter menu's item, its group opened first when it is
  // closed.
  void ClickMenu(CUIRenderer* h, int code) {
    ASSERT_NE(h->navigationView, nullptr);
    CTxNavigatorPane* pane = h->navigationView->pane();
    CTxNavigationLink* link = pane->FindLink(static_cast<ui::UINT>(code));
    ASSERT_NE(link, nullptr) << code;
    if (!link->label.IsWindowVisible()) {
      CTxNavigationLink* parent = pane->FindLink(link->parentId);
      ASSERT_NE(parent, nullptr) << code;
      ui_.Click(parent->label);
      ui_.Pump();
    }
    ASSERT_TRUE(link->label.IsWindowVisible()) << code;
    ui_.Click(link->label);
    ui_.Pump();
  }
  void ClickTab(ui::UINT tab) {
    ui::Window* button = screenstest::ChildWithId(frame_->MainView()->TabBar(), tab);
    ASSERT_NE(button, nullptr);
    ui_.Click(*button);
    ui_.Pump();
  }
  // The view scrolled with the mouse wheel until the control shows whole
  // in it (the notes editor scrolls once it has more than five rows).
  void WheelIntoView(ui::Window& view, ui::Window& control) {
    for (int turn = 0; turn < 40; ++turn) {
      const ui::Rect shown = view.GetWindowRect();
      const ui::Rect at = control.GetWindowRect();
      if (at.top >= shown.top && at.bottom <= shown.bottom) return;
      const ui::Point centre((shown.left + shown.right) / 2, (shown.top + shown.bottom) / 2);
      ui_.Wheel(centre, at.top < shown.top ? 120 : -120);
      ui_.Pump();
    }
    ADD_FAILURE() << "not scrolled into view";
  }
  CMeterLogBkNotesView* Notes(CUIRenderer* h) { return dynamic_cast<CMeterLogBkNotesView*>(h->notesView); }
  static std::vector<std::string> Shown(const CMeterLogBkNotesView* view) {
    std::vector<std::string> texts;
    for (const NoteEntry& n : view->notes())
      if (n.active) texts.push_back(n.text);
    return texts;
  }
  // A note added with the editor's Add, its text typed and committed.
  void AddNote(CMeterLogBkNotesView* view, const std::string& text) {
    ASSERT_TRUE(view->addButton().IsWindowVisible());
    WheelIntoView(*view, view->addButton());
    ui_.Click(view->addButton());
    ui_.Pump();
    const int row = view->rowCount() - 1;
    ASSERT_EQ(view->editState(), 1);
    WheelIntoView(*view, *view->RowButton(row));
    TypeInto(view->RowEdit(row), text);
    ui_.Click(*view->RowButton(row));
    ui_.Pump();
    ASSERT_EQ(view->editState(), 2);
  }
  // The notes the meter holds, in its order.
  static std::vector<std::string> NotesOf(const MeterCollection& m) {
    std::vector<std::string> texts;
    const uint32_t tags = meterTagCount(&m);
    for (int i = 0; i < m.second->tagOrderCount && i < 11; ++i) {
      const int number = m.second->tagOrder[i];
      std::string text = "(no tag " + std::to_string(number) + ")";
      for (uint32_t t = 0; t < tags; ++t)
        if (m.tags[t].tagNumber == number) text = recordText(m.tags[t].text);
      texts.push_back(text);
    }
    return texts;
  }
  // The meter's notes once they are the expected ones (the last seen
  // otherwise).
  std::vector<std::string> MeterNotesOnceThey(const std::vector<std::string>& expected) {
    std::vector<std::string> held;
    RecordingClient::waitUntil(
        [&] {
          Bytes bytes = readBytes(meters_ / "sample.state");
          MeterCollectionPtr set(bytes.empty() ? nullptr : parseMeterRecords(bytes.data(), bytes.size(), kParseQuiet));
          if (!set || !set->second) return false;
          held = NotesOf(*set);
          return held == expected;
        },
        kLongWaitMs);
    return held;
  }
  // The meter pulled out and plugged in again as it now is (its saved
  // state): the program reads it afresh.
  void PlugInAgainAsItIs() {
    const fs::path state = meters_ / "sample.state";
    ASSERT_TRUE(fs::exists(state));
    const fs::path scratch = folder_.path() / "again.tmp";
    fs::copy_file(state, scratch, fs::copy_options::overwrite_existing);
    unplug("sample");
    ASSERT_TRUE(runUntilMeter(0)) << server_.output();
    fs::remove(state);
    fs::rename(scratch, meters_ / "sample.qel");
    ASSERT_TRUE(runUntilMeter(1)) << server_.output();
    ShowMeterTab();
  }
};

// The sample meter holds nine notes. A tenth and an eleventh added on the
// notes screen reach the meter and come back from a fresh read; with eleven
// the editor offers no twelfth; an edit, a delete and a move saved together
// reach it too.
TEST_F(MeterWritesWithServer, NotesUpToTheMetersElevenReachItAndComeBackFromAFreshRead) {
  CUIRenderer* h = Attach();
  ASSERT_NE(h, nullptr) << server_.output();
  ASSERT_NO_FATAL_FAILURE(ClickMenu(h, kNavNotes));
  CMeterLogBkNotesView* view = Notes(h);
  ASSERT_NE(view, nullptr);
  std::vector<std::string> expected = Shown(view);
  ASSERT_EQ(expected.size(), 9u);

  for (const std::string text : {"Pump change", "Bolus"}) {
    SCOPED_TRACE(text);
    ASSERT_NO_FATAL_FAILURE(AddNote(view, text));
    expected.push_back(text);
    {
      hosttest::AlertAnswerer alerts;
      Save();
      EXPECT_TRUE(alerts.Alerts().empty());
    }
    EXPECT_EQ(MeterNotesOnceThey(expected), expected) << server_.output();
    view = Notes(h);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(Shown(view), expected);
    EXPECT_EQ(view->changed(), 0);
  }
  // Eleven notes fill the meter's tag positions: no twelfth can be added.
  EXPECT_FALSE(view->addButton().IsWindowVisible());
  WheelIntoView(*view, *view->RowButton(10));
  Picture("e2e-notes-eleven");

  ASSERT_NO_FATAL_FAILURE(PlugInAgainAsItIs());
  ASSERT_NO_FATAL_FAILURE(ClickMenu(h, kNavNotes));
  view = Notes(h);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(Shown(view), expected);
  EXPECT_FALSE(view->addButton().IsWindowVisible());

  // The second note edited, the fourth deleted, the first moved down.
  WheelIntoView(*view, *view->RowButton(0));
  ui_.Click(*view->RowButton(1));  // Edit
  ui_.Pump();
  ASSERT_EQ(view->editState(), 3);
  TypeInto(view->RowEdit(1), "Before lunch");
  ui_.Click(*view->RowButton(1));  // Done
  ui_.Pump();
  ui_.Click(*view->DeleteButton(3));
  ui_.Pump();
  ui_.Click(*view->DownButton(0));
  ui_.Pump();
  std::vector<std::string> edited {"Before lunch", expected[0], expected[2]};
  edited.insert(edited.end(), expected.begin() + 4, expected.end());
  EXPECT_EQ(Shown(view), edited);
  {
    hosttest::AlertAnswerer alerts;
    Save();
    EXPECT_TRUE(alerts.Alerts().empty());
  }
  EXPECT_EQ(MeterNotesOnceThey(edited), edited) << server_.output();

  ASSERT_NO_FATAL_FAILURE(PlugInAgainAsItIs());
  ASSERT_NO_FATAL_FAILURE(ClickMenu(h, kNavNotes));
  view = Notes(h);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(Shown(view), edited);
  EXPECT_TRUE(view->addButton().IsWindowVisible());
  Picture("e2e-notes-fresh-read");

  frame_->SendMessage(ui::WM_CLOSE);
  frame_.reset();
}

// Every screen that saves, with a meter that refuses every write: the
// refusal is told, and afterwards the meter is still shown (its screen, not
// the no-meter screen; the status bar names the meter) and usable (the
// report tab opens). Each screen is reached, changed and saved by clicks.
enum class RefusedOn {
  OutOfSyncClock,     // the out-of-sync screen's set-clock button
  SettingsClock,      // the meter settings editor's set-clock button
  MeterSettings,      // the clock type, saved with the status bar's Save
  Profile,
  Notes,
  Reminders,
  InsulinLogbook,
  WeeklyPattern,
  DoseIncrement,
  HomeScreenPicture,
  LeaveQuestion,      // the profile left by the menu, "save" answered
  TabBarQuestion,     // the profile left by the report tab, "save" answered
  Restore,            // the backup screen's restore
  GuidedSetup,        // a meter never set up: the set-up's Finish, "save" answered
};
struct RefusedSaveCase {
  const char* label;
  RefusedOn screen;
};

void PrintTo(const RefusedSaveCase& c, std::ostream* os) { *os << c.label; }

class RefusedSavesWithServer : public MeterWritesWithServer,
                               public ::testing::WithParamInterface<RefusedSaveCase> {
 protected:
  // Opens the screen, changes it and saves, as the user does.
  void ChangeAndSave(CUIRenderer* h, RefusedOn screen) {
    switch (screen) {
      case RefusedOn::OutOfSyncClock: {
        auto* v = dynamic_cast<CMeterOutOfSyncView*>(h->outOfSyncView);
        ASSERT_NE(v, nullptr) << h->currentScreen;
        ui_.Click(v->setClockButton());
        break;
      }
      case RefusedOn::SettingsClock:
      case RefusedOn::MeterSettings: {
        ASSERT_NO_FATAL_FAILURE(ClickMenu(h, kNavMeterSettings));
        auto* v = dynamic_cast<CMeterSettingsView*>(h->meterSettingsView);
        ASSERT_NE(v, nullptr);
        if (screen == RefusedOn::SettingsClock) {
          ui_.Click(v->setClockButton());
        } else {
          ui_.Click(*v->Radio(h->meterData.clktyp ? kSettingsTwentyFourHour : kSettingsTwelveHour));
          ASSERT_EQ(v->settingsDirty(), 1);
          Save();
        }
        break;
      }
      case RefusedOn::Profile:
      case RefusedOn::LeaveQuestion:
      case RefusedOn::TabBarQuestion:
        ASSERT_NO_FATAL_FAILURE(ClickMenu(h, kNavProfile));
        ASSERT_NE(Profile(h), nullptr);
        TypeInto(Profile(h)->Edit(kProfileFirstName), "Refused");
        ASSERT_EQ(Profile(h)->profileDirty(), 1);
        if (screen == RefusedOn::Profile) Save();
        if (screen == RefusedOn::LeaveQuestion) ClickMenu(h, kNavLogbookInsulin);
        if (screen == RefusedOn::TabBarQuestion) ClickTab(kReportTab);
        break;
      case RefusedOn::Notes: {
        ASSERT_NO_FATAL_FAILURE(ClickMenu(h, kNavNotes));
        CMeterLogBkNotesView* v = Notes(h);
        ASSERT_NE(v, nullptr);
        ui_.Click(*v->DownButton(0));
        ASSERT_EQ(v->changed(), 1);
        Save();
        break;
      }
      case RefusedOn::Reminders: {
        ASSERT_NO_FATAL_FAILURE(ClickMenu(h, kNavReminders));
        auto* v = dynamic_cast<CMeterReminderView*>(h->remindersView);
        ASSERT_NE(v, nullptr);
        ASSERT_GE(v->rowCount(), 1);
        ui_.Click(*v->Switch(0));
        ASSERT_EQ(v->dirty(), 1);
        Save();
        break;
      }
      case RefusedOn::InsulinLogbook: {
        ASSERT_NO_FATAL_FAILURE(ClickMenu(h, kNavLogbookInsulin));
        ASSERT_NE(Insulin(h), nullptr);
        ui_.Click(Insulin(h)->logSwitch());
        ASSERT_EQ(Insulin(h)->changed(), 1);
        Save();
        break;
      }
      case RefusedOn::WeeklyPattern: {
        ASSERT_NO_FATAL_FAILURE(ClickMenu(h, kNavWeeklyPattern));
        auto* v = dynamic_cast<CMeterSetUpExtrasWPView*>(h->weeklyPatternView);
        ASSERT_NE(v, nullptr);
        ui_.Click(v->patternSwitch());
        ASSERT_EQ(v->dirty(), 1);
        Save();
        break;
      }
      case RefusedOn::DoseIncrement: {
        ASSERT_NO_FATAL_FAILURE(ClickMenu(h, kNavDoseIncrements));
        auto* v = dynamic_cast<CDoseIncreamentsView*>(h->doseIncrementView);
        ASSERT_NE(v, nullptr);
        if (v->lockRequired()) {
          TypeInto(&v->codeEdit(), "RWT4M");
          ui_.Click(v->unlockButton());
          ui_.Pump();
          ASSERT_EQ(v->unlocked(), 1);
        }
        ui_.Click(v->oneUnit().GetState() ? v->halfUnit() : v->oneUnit());
        ASSERT_EQ(v->incrementDirty(), 1);
        Save();
        break;
      }
      case RefusedOn::HomeScreenPicture: {
        ASSERT_NO_FATAL_FAILURE(ClickMenu(h, kNavHomeScreen));
        auto* v = dynamic_cast<CMeterExtrasHomeScreenView*>(h->homeScreenView);
        ASSERT_NE(v, nullptr);
        ui_.Click(*v->Tile(kHomeTileBase + (h->meterData.theme == 7 ? 6 : 7)));
        ASSERT_EQ(v->dirty(), 1);
        Save();
        break;
      }
      case RefusedOn::Restore: {
        ASSERT_NO_FATAL_FAILURE(ClickMenu(h, kNavBackup));
        auto* v = dynamic_cast<CMeterBackupView*>(h->backupView);
        ASSERT_NE(v, nullptr);
        const std::string file = GetBackupFolder() + "/refused-restore";
        ui_.Dialogs().QueueFile(file);
        ui_.Click(v->saveButton());
        ui_.Pump();
        ASSERT_TRUE(fs::exists(file + ".zrv"));
        ui_.Dialogs().QueueFile(file + ".zrv");
        WhenShown<CRestoreMeterSettingsDlg>([&](CRestoreMeterSettingsDlg& d) { ui_.Click(d.RestoreButton()); });
        ui_.Click(v->restoreButton());
        break;
      }
      case RefusedOn::GuidedSetup: {
        auto* home = dynamic_cast<CCenterScreenView*>(h->setupHomeView);
        ASSERT_NE(home, nullptr) << h->currentScreen;
        ui_.Click(home->startButton());
        ui_.Pump();
        auto* name = dynamic_cast<CMeterGuidedSetupEnterNameView*>(h->setupNameView);
        ASSERT_NE(name, nullptr);
        TypeInto(name->Edit(kSetupFirstName), "Refused");
        ui_.Click(name->button(kSetupFinishButton));
        break;
      }
    }
    ui_.Pump();
  }
};

TEST_P(RefusedSavesWithServer, TheMeterStaysShownAndUsable) {
  const RefusedSaveCase& c = GetParam();
  std::ofstream(meters_ / "sample.faults") << "writes fail\n";
  if (c.screen == RefusedOn::GuidedSetup) {
    ASSERT_TRUE(plugTheSampleMeter([](MeterCollection& set) { set.second->firstStart = 0; }));
  } else {
    plugTheSampleMeter();
  }
  CUIRenderer* h = StartOnMeterTab();
  ASSERT_NE(h, nullptr) << server_.output();
  std::vector<std::string> alerts;
  {
    hosttest::AlertAnswerer answer;
    ASSERT_NO_FATAL_FAILURE(ChangeAndSave(h, c.screen));
    alerts = answer.Alerts();
  }
  const std::string refused = GetLocalizedString(1835) + " | " + GetLocalizedString(1512);
  EXPECT_NE(std::find(alerts.begin(), alerts.end(), refused), alerts.end()) << ::testing::PrintToString(alerts);
  // The meter read again after the refusal; a while for anything to follow.
  runFor(3000);
  Picture(std::string("e2e-refused-") + c.label);

  EXPECT_EQ(h->meterPresent.load(), 1);
  EXPECT_EQ(frame_->MainView()->LastMeterData(), 1);
  EXPECT_NE(h->currentScreen, kMeterInformatics);
  EXPECT_EQ(h->meterInfoShown.load(), 0);
  EXPECT_NE(frame_->MainView()->StatusBar()->state(), 0);  // not "No meter connected"
  // Usable: the report tab opens (unsaved edits the refusal left are dropped
  // when asked).
  {
    AlertChooser discard(true);
    ClickTab(kReportTab);
  }
  EXPECT_EQ(h->currentGroup, kGroupReport);
  EXPECT_EQ(h->meterPresent.load(), 1);

  frame_->SendMessage(ui::WM_CLOSE);
  frame_.reset();
}

INSTANTIATE_TEST_SUITE_P(
    Screens, RefusedSavesWithServer,
    ::testing::Values(RefusedSaveCase {"out_of_sync_clock", RefusedOn::OutOfSyncClock},
                      RefusedSaveCase {"settings_clock", RefusedOn::SettingsClock},
                      RefusedSaveCase {"meter_settings", RefusedOn::MeterSettings},
                      RefusedSaveCase {"profile", RefusedOn::Profile},
                      RefusedSaveCase {"notes", RefusedOn::Notes},
                      RefusedSaveCase {"reminders", RefusedOn::Reminders},
                      RefusedSaveCase {"insulin_logbook", RefusedOn::InsulinLogbook},
                      RefusedSaveCase {"weekly_pattern", RefusedOn::WeeklyPattern},
                      RefusedSaveCase {"dose_increment", RefusedOn::DoseIncrement},
                      RefusedSaveCase {"home_screen_picture", RefusedOn::HomeScreenPicture},
                      RefusedSaveCase {"leave_question", RefusedOn::LeaveQuestion},
                      RefusedSaveCase {"tab_bar_question", RefusedOn::TabBarQuestion},
                      RefusedSaveCase {"restore", RefusedOn::Restore},
                      RefusedSaveCase {"guided_setup", RefusedOn::GuidedSetup}),
    [](const ::testing::TestParamInfo<RefusedSaveCase>& param) { return std::string(param.param.label); });

}  // namespace
