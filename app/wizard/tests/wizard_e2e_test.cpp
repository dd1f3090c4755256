// The report wizard in the main program's window: the main frame with the
// program's own parts on its hooks, the server program of this build and the
// bundled sample meter (a ".qel" file put into the meters folder is a meter
// plugged in). A new user clicks the report tab, finds the report ready
// screen and its wizard button, and walks the wizard step by step with each
// step's own buttons (a name typed, reports chosen) to the ready step, which
// lists the choice; create shows the chosen reports in the viewer (their PDF
// names them, the viewer's Save proposes a name without an empty part) and
// writes the report-settings file; print, and the frame's Print command,
// send the same pages to the print stand-in whatever the working copy
// holds; the finish button ends on the report home, and a later visit of the
// report tab opens the create-reports page.
//
// The report tab offers the wizard until the user has finished it, saved
// from it or turned it down, whatever wrote the report-settings file before
// (the set-up's save, a profile save, a restore, closing the program); each
// of those is walked as the user does it, on the program's own meter link.

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "app/backup/backup_file.h"
#include "app/backup/restore_settings_dlg.h"
#include "app/dialogs/alert_box.h"
#include "app/dialogs/status_bar_view.h"
#include "app/dialogs/tests/dialogs_test_support.h"
#include "app/dialogs/tests/when_shown.h"
#include "app/frame/main_frame.h"
#include "app/frame/main_view.h"
#include "app/frame/program_parts.h"
#include "app/frame/renderer_host.h"
#include "app/frame/tests/program_e2e_fixture.h"
#include "app/frame/tab_bar_view.h"
#include "app/host/navigation.h"
#include "app/host/screen_plugs.h"
#include "app/host/tests/host_test_support.h"
#include "app/link/tv_qel_client.h"
#include "app/screens/backup_screen.h"
#include "app/screens/profile_screen.h"
#include "app/screens/setup_screens.h"
#include "app/screens/tests/screens_test_support.h"
#include "app/wizard/ready_to_create_step.h"
#include "app/wizard/report_select_screen.h"
#include "app/wizard/tests/popup_test_support.h"
#include "app/wizard/wizard_autosave_step.h"
#include "app/wizard/wizard_name_step.h"
#include "app/wizard/wizard_target_step.h"
#include "app/wizard/wizard_timeframe_step.h"
#include "controls/tx_edit.h"
#include "app/wizard/report_home_screen.h"
#include "app/wizard/report_screens.h"
#include "client/qelclient/tests/client_test_support.h"
#include "client/qelclient/tests/server_process.h"
#include "controls/tx_library.h"
#include "controls/tx_messages.h"
#include "reports/report_ctrl_panel.h"
#include "reports/report_viewer.h"
#include "server/drivers/quintara_family.h"
#include "shell/app_config.h"
#include "shell/app_paths.h"
#include "shell/dates.h"
#include "shell/report_settings.h"
#include "shell/tests/test_support.h"

using namespace qelclienttest;

namespace {

// What a command writes to its standard output.
std::string Output(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    std::array<char, 4096> buffer {};
    for (size_t n; (n = fread(buffer.data(), 1, buffer.size(), p)) > 0;) out.append(buffer.data(), n);
    pclose(p);
  }
  return out;
}

// Runs of blanks and line breaks made one blank.
std::string Squeeze(const std::string& text) {
  std::string out;
  for (char c : text) {
    const bool blank = c == ' ' || c == '\n' || c == '\r' || c == '\t';
    if (blank && (out.empty() || out.back() == ' ')) continue;
    out += blank ? ' ' : c;
  }
  return out;
}

class WizardWithServer : public programe2e::ProgramWithServer {
 protected:
  WizardWithServer() : ProgramWithServer("wizard_e2e") { hostUsed_ = renderer_.get(); }

  void SetUp() override {
    ProgramWithServer::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    // The program's parts: every screen registered, the frame's Print.
    FillProgramHooks(hooks_);
  }
  void TearDown() override {
    StopProgram();
    hosttest::FreeHostSemaphore();
    screenstest::UnregisterMeterScreens();
    for (const char* name : {"ReportViewer", "CreateReports"}) RegisterScreenBuilder(kGroupReport, name, nullptr);
    for (const std::string& name : ReportScreenNames()) RegisterScreenBuilder(kGroupReport, name, nullptr);
    ProgramWithServer::TearDown();
  }

  // The sample meter plugged in and the program's window started; true once
  // the meter timer has seen the meter and its set-up is done.
  bool StartWithTheSampleMeter() {
    plugTheSampleMeter();
    StartOnOwnClient(true);
    if (HasFatalFailure()) return false;
    return runUntilMeter(1) && host() && host()->meterData.setupDone == 1;
  }
  CUIRenderer* host() { return renderer_->Renderer(); }
  std::string Current() {
    return std::to_string(host()->currentGroup) + "." + std::to_string(host()->currentScreen);
  }

  // A click on a tab (kMeterTab or kReportTab) of the main window.
  void ClickTab(ui::UINT tab) {
    CTxTabCtrl* tabs = frame_->MainView()->TabBar()->TabControl();
    ASSERT_NE(tabs, nullptr);
    ui::Window* button = tabs->GetDlgItem(tab);
    ASSERT_NE(button, nullptr);
    ui_.Click(*button);
    ui_.Pump();
    ASSERT_EQ(frame_->MainView()->TabBar()->CurrentTab(), tab);
  }
  // The report ready screen's wizard button: the wizard's first step
  // (report screen 2).
  void ClickTheWizardButton() {
    ASSERT_EQ(Current(), "2.1");
    auto* ready = dynamic_cast<CReportReadyView*>(host()->reportReadyView);
    ASSERT_NE(ready, nullptr);
    ui_.Click(ready->wizardButton());
    ui_.Pump();
    ASSERT_EQ(Current(), "2.2");
  }
  // The way a new user takes into the wizard: a click on the report tab
  // shows the report ready screen, whose wizard button starts the wizard.
  void StartTheWizardAsANewUser() {
    ClickTab(kMeterTab);
    ClickTab(kReportTab);
    ASSERT_EQ(Current(), "2.1");
    EXPECT_TRUE(fs::exists(GetReportSettingsPath()));
    Picture("report-ready");
    ClickTheWizardButton();
  }
  // The wizard once more for the same user (the report ready screen opens
  // by itself only until the wizard was finished or saved from).
  void StartTheWizardAgain() {
    CActionController::GetInstance().GoToScreen(kGroupReport, kReportReady, false, host());
    ui_.Pump();
    ClickTheWizardButton();
  }
  // The working copy holding another choice than the wizard's (the modal
  // day alone), as the create-reports page may have left it.
  void ChangeTheWorkingCopy() {
    CReportSettings& copy = host()->reportSettingsCopy;
    copy.items = {};
    copy.items[0] = REPORT_ITEM {kReportModalDay};
  }
  // The kinds the viewer built, in order.
  std::vector<int> BuiltKinds() {
    std::vector<int> kinds;
    if (Viewer() && Viewer()->HasReportSet())
      for (const BUILT_REPORT& r : Viewer()->reportSet().reports) kinds.push_back(r.kind);
    return kinds;
  }
  // The view of report screen `screen` (null when it is not shown).
  template <typename V>
  V* Step(int screen) {
    ui::Window** slot = host()->ScreenSlot(kGroupReport, screen);
    return slot ? dynamic_cast<V*>(*slot) : nullptr;
  }
  // From the wizard's first step on to the ready step (report screen 7) by
  // each step's next button: the patient ID typed on the name step, the
  // report step's tiles `places` clicked (the snapshot stays chosen), the
  // time frame, targets and auto-save choice as the saved settings hold them.
  void WalkToTheReadyStep(const std::string& patientId, const std::vector<size_t>& places, bool pictures) {
    ASSERT_EQ(Current(), "2.2");
    auto* name = Step<CReportConfirmNameView>(kReportConfirmName);
    ASSERT_NE(name, nullptr);
    ASSERT_NO_FATAL_FAILURE(wizardtest::TypeAsUser(ui_, name->Field(namestep::kPatientId), patientId));
    if (pictures) Picture("step-name");
    PressOnStep(kReportConfirmName, namestep::kNext);
    ASSERT_EQ(Current(), "2.3");
    if (pictures) Picture("step-timeframe");
    PressOnStep(kReportTimeFrame, timeframestep::kNext);
    ASSERT_EQ(Current(), "2.4");
    auto* select = Step<CReportSelectView>(kReportSelect);
    ASSERT_NE(select, nullptr);
    for (size_t place : places) ASSERT_NO_FATAL_FAILURE(wizardtest::ClickTile(ui_, select->tiles().At(place)));
    if (pictures) Picture("step-reports");
    PressOnStep(kReportSelect, reportselect::kNextButton);
    ASSERT_EQ(Current(), "2.5");
    if (pictures) Picture("step-targets");
    PressOnStep(kReportGlucoseTarget, kTargetStepNext);
    ASSERT_EQ(Current(), "2.6");
    if (pictures) Picture("step-autosave");
    PressOnStep(kReportAutoSave, kAutoSaveStepNext);
    ASSERT_EQ(Current(), "2.7");
  }
  // Clicks the button with control id on the view of report screen `screen`.
  void PressOnStep(int screen, ui::UINT id) {
    ui::Window** slot = host()->ScreenSlot(kGroupReport, screen);
    ASSERT_TRUE(slot && *slot);
    ui::Window* button = (*slot)->GetDlgItem(id);
    ASSERT_NE(button, nullptr) << "no control " << id << " on report screen " << screen;
    ui_.Click(*button);
    ui_.Pump();
  }
  CReportView* Viewer() { return dynamic_cast<CReportView*>(host()->reportView); }
  // The kinds the report-settings file holds, in item order.
  std::vector<int> KindsInTheFile() {
    const std::string bytes = ReadBinaryFile(GetReportSettingsPath());
    std::string text;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
      const unsigned u = static_cast<unsigned char>(bytes[i]) | static_cast<unsigned char>(bytes[i + 1]) << 8;
      if (u != 0xFEFF) text += u < 0x80 ? static_cast<char>(u) : '?';
    }
    CReportSettings read;
    std::vector<int> kinds;
    if (!ParseReportSettings(text, read)) return kinds;
    for (const auto& item : read.items)
      if (item && item->kind != 0) kinds.push_back(item->kind);
    return kinds;
  }
  void Picture(const std::string& name) {
    ui_.Pump();
    ui_.SaveSnapshot(*frame_, "wizard-e2e-" + name + ".png");
  }

  // The program on its own meter link (the screens' writes to the meter go
  // there, as in the program), the meters plugged in before; true once the
  // meter is read.
  bool StartOnTheProgramLink() {
    startOnProgramLink();
    return !HasFatalFailure() && runUntilMeter(1) && host();
  }
  // The program closed as the user closes it, then started again for the
  // same user (the same report-settings and user-settings files) with the
  // meter still plugged in; true once the meter is read again.
  bool CloseAndStartAgain() {
    // The window closes as the user closes it; it is no longer the main
    // window, whose end would end this test's message loop too (a program
    // started again has a loop of its own).
    ui::SetMainWindow(nullptr);
    frame_->SendMessage(ui::WM_CLOSE);
    ui_.Pump();
    frame_.reset();
    stopProgramLink();
    hosttest::FreeHostSemaphore();
    renderer_ = std::make_unique<RendererHost>();
    hostUsed_ = renderer_.get();
    return StartOnTheProgramLink();
  }
  // The report tab visited afresh, from the meter tab.
  void VisitTheReportTab() {
    ASSERT_NO_FATAL_FAILURE(ClickTab(kMeterTab));
    ASSERT_NO_FATAL_FAILURE(ClickTab(kReportTab));
  }
  // After a path that wrote the report settings: the report tab, visited
  // from the meter tab, still opens on the wizard's offer.
  void ExpectTheWizardOffered() {
    EXPECT_TRUE(fs::exists(GetReportSettingsPath()));
    ASSERT_NO_FATAL_FAILURE(VisitTheReportTab());
    EXPECT_EQ(Current(), "2.1");
  }
  // A click on an item of the meter menu.
  void MeterMenu(int code) {
    host()->SendMessage(WM_TX_LABELCLICK, 0, code);
    ui_.Pump();
  }
  // A click on a button of the status bar.
  void ClickBarButton(ui::UINT id) {
    ui::Window* button = BarButton(id);
    ASSERT_NE(button, nullptr) << id;
    ui_.Click(*button);
    ui_.Pump();
  }

  std::unique_ptr<RendererHost> renderer_ = std::make_unique<RendererHost>();
};

TEST_F(WizardWithServer, WalkingTheWizardCreatesAndPrintsTheChosenReports) {
  ASSERT_TRUE(StartWithTheSampleMeter());
  ASSERT_NO_FATAL_FAILURE(StartTheWizardAsANewUser());
  // What an earlier visit left: a custom range over two weeks the sample
  // meter has readings in, the modal day chosen, no automatic save.
  CReportSettings& saved = host()->reportSettings;
  saved.items = {};
  saved.items[0] = REPORT_ITEM {kReportModalDay};
  saved.dateRange.timeFrame = 4;
  saved.dateRange.start = {0, 6, 17, 2025};
  saved.dateRange.end = {0, 6, 30, 2025};
  saved.autoSave.enabled = 0;
  saved.quickPrint = 0;
  // The names without a middle initial.
  auto* name = Step<CReportConfirmNameView>(kReportConfirmName);
  ASSERT_NE(name, nullptr);
  ASSERT_NO_FATAL_FAILURE(wizardtest::TypeAsUser(ui_, name->Field(namestep::kMiddleName), ""));
  // The report step: the modal day dropped, the logbook and the meter
  // settings chosen beside the snapshot.
  WalkToTheReadyStep("PID42", {1, 2, 5}, true);
  Picture("ready-to-create");
  // The step lists the choice to check.
  auto* readyStep = Step<CReportReadyToCreateView>(kReportReadyToCreate);
  ASSERT_NE(readyStep, nullptr);
  EXPECT_EQ(readyStep->reportsLine().GetText(), "Reports: Snapshot, Logbook, Meter settings");
  EXPECT_EQ(readyStep->timeFrameLine().GetText(),
            "Time frame: " + FormatLocaleDate(6, 17, 2025) + " to " + FormatLocaleDate(6, 30, 2025));
  EXPECT_EQ(host()->reportsChosen, 1);
  EXPECT_EQ(saved.profile.text(3), "PID42");
  // The frame offers Print while the create-reports command is open.
  EXPECT_EQ(host()->createReportsOpened, 1);
  ASSERT_TRUE(hooks_.canPrint);
  EXPECT_TRUE(hooks_.canPrint());

  // Create: the file holds the chosen entries and the viewer their reports.
  std::remove(GetReportSettingsPath().c_str());
  ChangeTheWorkingCopy();
  PressOnStep(kReportReadyToCreate, kReadyToCreateCreate);
  EXPECT_EQ(Current(), "2.8");
  const std::vector<int> chosen {kReportSnapshot, kReportLogBook, kReportMeterSettings};
  EXPECT_EQ(KindsInTheFile(), chosen);
  ASSERT_NE(Viewer(), nullptr);
  ASSERT_TRUE(Viewer()->HasReportSet());
  EXPECT_EQ(BuiltKinds(), chosen);
  Picture("created");
  const int pages = Viewer()->pages().pageMap().printPageCount;
  ASSERT_GT(pages, 2);
  // Its PDF names each report and carries the patient ID typed in the wizard.
  const std::string pdf = (folder_.path() / "created.pdf").string();
  ui_.Dialogs().QueueFile(pdf);
  ui_.Click(Viewer()->panel().saveButton());
  ui_.Pump();
  ASSERT_TRUE(fs::exists(pdf));
  // The name the Save proposed: last and first name and the date, with no
  // empty part where the middle initial would stand.
  ASSERT_FALSE(ui_.Dialogs().fileRequests.empty());
  EXPECT_EQ(saved.profile.text(1), "");
  const std::string proposed = ui_.Dialogs().fileRequests.back().fileName;
  EXPECT_TRUE(std::regex_match(proposed, std::regex(saved.profile.text(2) + "_" + saved.profile.text(0) +
                                                    "_[0-9]{6}\\.pdf")))
      << proposed;
  const std::string text = Squeeze(Output("pdftotext -raw '" + pdf + "' -"));
  ASSERT_EQ(Viewer()->reportSet().titles.size(), 3u);
  for (const std::string& title : Viewer()->reportSet().titles) EXPECT_NE(text.find(title), std::string::npos) << title;
  EXPECT_NE(text.find("PID42"), std::string::npos);

  // The wizard walked again, leaving the choice as it is, and the step's
  // print, then the main window's Print on the step: each time the same
  // pages reach the print stand-in, whatever the working copy holds.
  ui::PrintSettings settings;
  settings.dpiX = settings.dpiY = 96;
  const struct {
    const char* way;
    bool framePrint;
  } prints[] = {{"the step's print", false}, {"the main window's Print", true}};
  for (const auto& print : prints) {
    SCOPED_TRACE(print.way);
    ASSERT_NO_FATAL_FAILURE(StartTheWizardAgain());
    ASSERT_NO_FATAL_FAILURE(WalkToTheReadyStep("PID42", {}, false));
    ChangeTheWorkingCopy();
    ui_.Dialogs().printedPages.clear();
    ui_.Dialogs().printJobs.clear();
    ui_.Dialogs().QueuePrint(settings);
    if (print.framePrint) {
      ASSERT_TRUE(frame_->IsCommandEnabled(ID_FILE_PRINT_REPORTS));
      frame_->SendMessage(ui::WM_COMMAND, ID_FILE_PRINT_REPORTS, 0);
      ui_.Pump();
    } else {
      PressOnStep(kReportReadyToCreate, kReadyToCreatePrint);
    }
    EXPECT_EQ(Current(), "2.8");
    EXPECT_EQ(BuiltKinds(), chosen);
    EXPECT_EQ(ui_.Dialogs().printJobs, (std::vector<std::string> {"Reports"}));
    ASSERT_EQ(static_cast<int>(ui_.Dialogs().printedPages.size()), pages);
    for (int i = 0; i < pages; ++i) EXPECT_EQ(ui_.Dialogs().printedPages[i].index, i);
  }

  // The finish button ends the wizard on the report home; a later visit of
  // the report tab opens the create-reports page, as before.
  ASSERT_NO_FATAL_FAILURE(StartTheWizardAgain());
  ASSERT_NO_FATAL_FAILURE(WalkToTheReadyStep("PID42", {}, false));
  PressOnStep(kReportReadyToCreate, kReadyToCreateFinish);
  EXPECT_EQ(Current(), "2.9");
  EXPECT_EQ(KindsInTheFile(), chosen);
  Picture("finished");
  ClickTab(kMeterTab);
  ClickTab(kReportTab);
  EXPECT_EQ(Current(), "2.10");

  frame_->SendMessage(ui::WM_CLOSE);
  frame_.reset();
}

// Each path that writes the report-settings file before a user ever comes to
// the report tab: the report tab still offers the wizard afterwards.

TEST_F(WizardWithServer, AfterTheSetUpsSaveTheReportTabOffersTheWizardUntilSavedFromIt) {
  // A meter never set up, holding no names.
  plug("fresh", 5, [](MeterCollection& set) {
    set.second->firstStart = 0;
    std::memset(set.second->patientName1, 0, sizeof set.second->patientName1);
    std::memset(set.second->patientName2, 0, sizeof set.second->patientName2);
    std::memset(set.second->patientName3, 0, sizeof set.second->patientName3);
  });
  ASSERT_TRUE(StartOnTheProgramLink()) << server_.output();
  ASSERT_EQ(host()->meterData.setupDone, 0);
  auto* home = dynamic_cast<CCenterScreenView*>(host()->setupHomeView);
  ASSERT_NE(home, nullptr);
  ui_.Click(home->startButton());
  ui_.Pump();
  auto* name = dynamic_cast<CMeterGuidedSetupEnterNameView*>(host()->setupNameView);
  ASSERT_NE(name, nullptr);
  ASSERT_NO_FATAL_FAILURE(wizardtest::TypeAsUser(ui_, name->Edit(kSetupFirstName), "Alex"));
  ASSERT_NO_FATAL_FAILURE(wizardtest::TypeAsUser(ui_, name->Edit(kSetupLastName), "Silva"));
  ui_.Click(name->button(kSetupNextButton));
  ui_.Pump();
  auto* time = dynamic_cast<CMeterGuidedSetupTimeView*>(host()->setupTimeView);
  ASSERT_NE(time, nullptr);
  ui_.Click(time->button(kSetupNextButton));
  ui_.Pump();
  auto* ready = dynamic_cast<CMeterGuidedSetupReadyToSaveView*>(host()->setupReadyView);
  ASSERT_NE(ready, nullptr);
  ui_.Click(ready->button(kSetupNextButton));  // save
  ui_.Pump();
  ASSERT_EQ(host()->meterData.setupDone, 1);
  EXPECT_EQ(Current(), "2.9");
  ASSERT_NO_FATAL_FAILURE(ExpectTheWizardOffered());
  Picture("way-in-after-set-up");
  // Saved from the wizard's first step: later visits open as before.
  ASSERT_NO_FATAL_FAILURE(ClickTheWizardButton());
  PressOnStep(kReportConfirmName, namestep::kSave);
  EXPECT_EQ(Current(), "2.9");
  ASSERT_NO_FATAL_FAILURE(VisitTheReportTab());
  EXPECT_EQ(Current(), "2.10");
}

TEST_F(WizardWithServer, AfterAProfileSaveTheReportTabOffersTheWizard) {
  plugTheSampleMeter();
  ASSERT_TRUE(StartOnTheProgramLink()) << server_.output();
  ASSERT_EQ(frame_->MainView()->TabBar()->CurrentTab(), kMeterTab);
  MeterMenu(kNavProfile);
  auto* profile = dynamic_cast<CMeterProfileView*>(host()->profileView);
  ASSERT_NE(profile, nullptr);
  ASSERT_NO_FATAL_FAILURE(wizardtest::TypeAsUser(ui_, profile->Edit(kProfileFirstName), "Renamed"));
  ASSERT_NO_FATAL_FAILURE(ClickBarButton(kStatusSave));
  ASSERT_STREQ(host()->meterData.ptname1, "Renamed");
  ASSERT_NO_FATAL_FAILURE(ExpectTheWizardOffered());
}

TEST_F(WizardWithServer, AfterARestoreTheReportTabOffersTheWizard) {
  plugTheSampleMeter();
  ASSERT_TRUE(StartOnTheProgramLink()) << server_.output();
  // A backup of the meter's settings, then the meter's settings restored
  // from it: the restore dialog, its confirmation, the updated screen.
  MeterMenu(kNavBackup);
  auto* backup = dynamic_cast<CMeterBackupView*>(host()->backupView);
  ASSERT_NE(backup, nullptr);
  const std::string file = GetBackupFolder() + "/way-in";
  ui_.Dialogs().QueueFile(file);
  {
    hosttest::AlertAnswerer saved;
    ui_.Click(backup->saveButton());
    ui_.Pump();
    EXPECT_EQ(saved.Alerts().size(), 1u);
  }
  ASSERT_TRUE(fs::exists(file + ".zrv"));
  ui_.Dialogs().QueueFile(file + ".zrv");
  dialogtest::WhenShown<CRestoreMeterSettingsDlg>([&](CRestoreMeterSettingsDlg& d) {
    ui_.Click(d.RestoreButton());
    dialogtest::WhenShown<CTxAlertBox>([&](CTxAlertBox&) { ui_.PressKey(ui::VK_RETURN); });
  });
  ui_.Click(backup->restoreButton());
  ui_.Pump();
  ASSERT_EQ(host()->currentScreen, kMeterUpdatedFirmware);
  ASSERT_NO_FATAL_FAILURE(ExpectTheWizardOffered());
}

TEST_F(WizardWithServer, AfterClosingTheReportTabOffersTheWizardUntilTurnedDown) {
  plugTheSampleMeter();
  ASSERT_TRUE(StartOnTheProgramLink()) << server_.output();
  EXPECT_FALSE(fs::exists(GetReportSettingsPath()));
  // Closed on the meter tab: closing writes the report settings.
  ASSERT_TRUE(CloseAndStartAgain()) << server_.output();
  ASSERT_NO_FATAL_FAILURE(ExpectTheWizardOffered());
  Picture("way-in-after-a-start");

  // The meter's settings instead of the wizard: the wizard turned down, so
  // later visits open the create-reports page, also after another start.
  auto* ready = dynamic_cast<CReportReadyView*>(host()->reportReadyView);
  ASSERT_NE(ready, nullptr);
  ui_.Click(ready->meterButton());
  ui_.Pump();
  EXPECT_EQ(host()->currentGroup, kGroupMeter);
  EXPECT_EQ(frame_->MainView()->TabBar()->CurrentTab(), kMeterTab);
  ASSERT_NO_FATAL_FAILURE(VisitTheReportTab());
  EXPECT_EQ(Current(), "2.10");
  ASSERT_TRUE(CloseAndStartAgain()) << server_.output();
  ASSERT_NO_FATAL_FAILURE(VisitTheReportTab());
  EXPECT_EQ(Current(), "2.10");
}

// The main job's meter (tools/run-meter.sh, as tools/run-main.sh makes it)
// fills the reports' default time frame, the 14 days ending today: the
// wizard walked with its choices as they come creates the reports without
// a "no readings" alert.
TEST_F(WizardWithServer, TheMainJobsMeterHasReadingsInTheDefaultTimeFrame) {
  const fs::path made = folder_.path() / "main-job-meter.qel";
  const std::string command = std::string(QEL_SOURCE_DIR) + "/tools/run-meter.sh '" + made.string() + "' '" +
                              AssetsFolder() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  fs::rename(made, meters_ / "main-job.qel");
  StartOnOwnClient(true);
  ASSERT_TRUE(runUntilMeter(1) && host() && host()->meterData.setupDone == 1);
  ASSERT_NO_FATAL_FAILURE(StartTheWizardAsANewUser());
  ASSERT_NO_FATAL_FAILURE(WalkToTheReadyStep("", {}, false));
  EXPECT_EQ(host()->reportSettings.dateRange.timeFrame, 1);
  hosttest::AlertAnswerer alerts;
  PressOnStep(kReportReadyToCreate, kReadyToCreateCreate);
  EXPECT_TRUE(alerts.Alerts().empty()) << alerts.Alerts().front();
  EXPECT_EQ(Current(), "2.8");
  ASSERT_NE(Viewer(), nullptr);
  ASSERT_TRUE(Viewer()->HasReportSet());
  EXPECT_GT(Viewer()->pages().pageMap().printPageCount, 0);
  Picture("main-job-meter-created");
  frame_->SendMessage(ui::WM_CLOSE);
  frame_.reset();
}

}  // namespace
