// The frame with the program's own parts on its hooks, over the program's
// screen host holding the bundled sample meter (its readings end in 2025):
// when Print may be chosen, what Print does with a set that can be made and
// with one that cannot, the backup save, and the restore after an update at
// the next attach.

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <tuple>
#include <vector>

#include "app/backup/backup_file.h"
#include "app/backup/screen_host_services.h"
#include "app/dialogs/tests/alert_answerer.h"
#include "app/dialogs/tests/dialogs_test_support.h"
#include "app/frame/main_frame.h"
#include "app/frame/main_view.h"
#include "app/frame/program_parts.h"
#include "app/frame/renderer_host.h"
#include "app/host/navigation.h"
#include "app/host/tests/host_test_support.h"
#include "app/host/ui_renderer.h"
#include "app/link/tv_qel_client.h"
#include "app/update/update_files.h"
#include "app/wizard/create_reports_page.h"
#include "app/wizard/create_reports_rules.h"
#include "controls/tx_library.h"
#include "controls/tx_messages.h"
#include "reports/report_build.h"
#include "reports/report_build_request.h"
#include "reports/reading_table.h"
#include "reports/report_viewer.h"
#include "shell/app_config.h"
#include "shell/app_paths.h"
#include "shell/text_convert.h"
#include "tools/qelreport/meter_file.h"

namespace fs = std::filesystem;

namespace {

class ProgramParts : public dialogtest::DialogsTest {
 protected:
  void SetUp() override {
    DialogsTest::SetUp();
    UseProgramFolder();
    InitStaticInstances();
    SetDLLLanguageFile(AssetsFolder() + "lang/EN_US_App_Strings.xml");
    SetAppLanguage("EN_US");
    FillProgramHooks(hooks_);
    frame_ = std::make_unique<CMainFrame>(renderer_, hooks_);
    ASSERT_TRUE(frame_->CreateMainFrame([this] { return client_.get(); }));
    frame_->ShowWindow(ui::SW_SHOW);
    host_ = renderer_.Renderer();
    ASSERT_NE(host_, nullptr);
    std::string error;
    ASSERT_TRUE(LoadMeterFile(QEL_SAMPLE_FILE, host_->meterData, &error)) << error;
    host_->meterData.setupDone = 1;
    // The working copy the frame's print builds from: readings there.
    CReportSettings& copy = host_->reportSettingsCopy;
    copy.items = {};
    copy.items[0] = REPORT_ITEM {kReportSnapshot};
    copy.dateRange.start = {0, 6, 17, 2025};
    copy.dateRange.end = {0, 6, 30, 2025};
    copy.autoSave.enabled = 0;
    copy.quickPrint = 0;
    // The saved copy holds the same (the wizard's last step prints that).
    copy.CopyTo(host_->reportSettings);
    host_->reportCopyStale = 0;
    host_->reportSettingsChanged = 0;
  }
  void TearDown() override {
    frame_.reset();
    // The host's destruction keeps the host semaphore (one host per
    // program); the next test's host needs it free.
    hosttest::FreeHostSemaphore();
    ReleaseStaticInstances();
    DialogsTest::TearDown();
  }

  // The meter is present for the screen host, as the poll thread would say;
  // the poll thread and the meter timer (whose link has no meter) stop, so
  // that the modal loops' clock does not take the meter away again.
  void meterPresent() {
    frame_->MainView()->StopPolling();
    frame_->MainView()->KillTimer(kMeterTimerId);
    renderer_.SetFlag(HostFlag::MeterData, 1);
    host_->meterPresent.store(1);
  }
  // The View menu's command of a language, 0 when there is none.
  ui::UINT languageCommand(const std::string& code) const {
    for (ui::UINT id = ID_LANGUAGE_FIRST; id <= ID_LANGUAGE_LAST; ++id)
      if (frame_->LanguageCode(id) == code) return id;
    return 0;
  }
  // Goes to a report screen with a menu code, as the navigation does.
  void onReportScreen(int screen, int menuCode) {
    host_->currentGroup = kGroupReport;
    host_->currentScreen = screen;
    host_->currentMenuCode = menuCode;
  }

  std::unique_ptr<DeviceObject> record_ = std::make_unique<DeviceObject>();
  std::unique_ptr<TVQELClient> client_ = std::make_unique<TVQELClient>(record_.get());
  RendererHost renderer_;
  FrameHooks hooks_;
  std::unique_ptr<CMainFrame> frame_;
  CUIRenderer* host_ = nullptr;
};

// Print may be chosen while a report view exists, the report menu's create
// link was the last one chosen or the create-reports command is open (the
// wizard's last step), never on the glucose target screen.
TEST_F(ProgramParts, PrintIsOfferedWhereAReportSetCanBeShown) {
  meterPresent();
  const struct {
    const char* name;
    int screen, menuCode;
    bool viewer;
    int opened;
    bool enabled;
  } cases[] = {
      {"another link chosen", kReportCreateReports, 0, false, 0, false},
      {"the create link chosen", kReportCreateReports, kNavCreateReports, false, 0, true},
      {"the glucose target screen", kReportGlucoseTarget, kNavCreateReports, false, 0, false},
      {"a report view open", kReportCreateReports, 0, true, 0, true},
      {"the wizard's last step, the command open", kReportReadyToCreate, 0, false, 1, true},
      {"the wizard's last step after its back button", kReportReadyToCreate, 0, false, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    onReportScreen(c.screen, c.menuCode);
    host_->createReportsOpened = c.opened;
    ui::Window openView;  // stands for the viewer: only its presence counts
    host_->reportView = c.viewer ? &openView : nullptr;
    // The menu offers Print or not (offered, it meets a cancelled dialog).
    EXPECT_EQ(ui_.ChooseMenuItem(*frame_, ID_FILE_PRINT_REPORTS), c.enabled);
    if (host_->reportView == &openView) host_->reportView = nullptr;
  }
  // The command left open when the user went to the meter tab offers nothing there.
  host_->currentGroup = kGroupMeter;
  host_->currentScreen = kMeterReady;
  host_->currentMenuCode = 0;
  host_->createReportsOpened = 1;
  EXPECT_FALSE(ui_.ChooseMenuItem(*frame_, ID_FILE_PRINT_REPORTS));
}

// On the create-reports page Print is offered only while the page could
// create: its values valid and a report chosen.
TEST_F(ProgramParts, PrintIsOfferedOnTheCreateReportsPageOnlyWhileItIsValid) {
  meterPresent();
  CActionController::GetInstance().GoToScreen(kGroupReport, kReportCreateReports, false, host_);
  ui_.Pump();
  host_->currentMenuCode = kNavCreateReports;
  auto* page = dynamic_cast<CReportCreateReportsView*>(host_->createReportsView);
  ASSERT_NE(page, nullptr);
  auto* low = page->ControlAs<CTxEdit>(createreports::kLowTarget);
  auto* high = page->ControlAs<CTxEdit>(createreports::kHighTarget);
  ASSERT_TRUE(low && high);
  const struct {
    const char* low;
    const char* high;
    bool offered;
  } cases[] = {{"150", "100", false}, {"100", "150", true}, {"60", "150", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.low) + "-" + c.high);
    low->SetText(c.low);
    high->SetText(c.high);
    page->UpdateCreateButtons();
    EXPECT_EQ(frame_->IsCommandEnabled(ID_FILE_PRINT_REPORTS), c.offered);
  }
}

// Print opens the viewer, builds the set and prints its pages.
TEST_F(ProgramParts, PrintBuildsTheSetAndPrintsItsPages) {
  meterPresent();
  onReportScreen(kReportCreateReports, kNavCreateReports);
  ui::PrintSettings settings;
  settings.dpiX = settings.dpiY = 96;
  ui_.Dialogs().QueuePrint(settings);
  EXPECT_TRUE(ui_.ChooseMenuItem(*frame_, ID_FILE_PRINT_REPORTS));
  ui_.Pump();
  auto* viewer = dynamic_cast<CReportView*>(host_->reportView);
  ASSERT_NE(viewer, nullptr);
  EXPECT_TRUE(viewer->HasReportSet());
  EXPECT_EQ(ui_.Dialogs().printJobs, (std::vector<std::string> {"Reports"}));
  ASSERT_EQ(ui_.Dialogs().printedPages.size(), 1u);
  EXPECT_EQ(ui_.Dialogs().printedPages[0].index, 0);
}

// A set that cannot be made ends with the alert that says why; no print
// dialog opens and the report start screen is shown again.
TEST_F(ProgramParts, PrintOfASetThatCannotBeMadeSaysWhyAndOpensNoPrintDialog) {
  meterPresent();
  onReportScreen(kReportCreateReports, kNavCreateReports);
  CReportSettings& copy = host_->reportSettingsCopy;
  copy.dateRange.start = {0, 12, 1, 2026};
  copy.dateRange.end = {0, 12, 14, 2026};
  // The create-reports page opened again afterwards reloads the working copy.
  const DATE_RECORD start = copy.dateRange.start;
  const DATE_RECORD end = copy.dateRange.end;
  dialogtest::AlertAnswerer alerts(ui_);
  EXPECT_TRUE(ui_.ChooseMenuItem(*frame_, ID_FILE_PRINT_REPORTS));
  ui_.Pump();
  ASSERT_EQ(alerts.seen.size(), 1u);
  EXPECT_EQ(alerts.seen[0].title, GetLocalizedString(kTextReportsTitle));
  EXPECT_EQ(alerts.seen[0].message,
            ReportBuildFailureAlert(ReportBuildFailure::kNoData, start, end).message);
  EXPECT_TRUE(ui_.Dialogs().printJobs.empty());
  EXPECT_EQ(host_->reportView, nullptr);
  EXPECT_EQ(host_->currentScreen, kReportCreateReports);
}

// A language switch builds the create-reports page again in the new
// language and changes no report setting: the daily-statistics report keeps
// its own 7 days, the page's range and the saved settings stay, and the set
// has the same pages.
TEST_F(ProgramParts, ALanguageSwitchKeepsTheReportSettingsOfTheCreateReportsPage) {
  meterPresent();
  CReportSettings& copy = host_->reportSettingsCopy;
  copy.dateRange.timeFrame = 4;  // the page's own dates, 14 days
  REPORT_ITEM daily {kReportDailyStatistics};
  daily.range = REPORT_DATE_RANGE {};
  daily.range->start = daily.range->date3 = MakeDateRecord({0, 6, 24, 2025});
  daily.range->end = daily.range->date4 = MakeDateRecord({0, 6, 30, 2025});
  copy.items[1] = daily;
  copy.dateRange.date3 = daily.range->start;
  copy.dateRange.date4 = daily.range->end;
  copy.CopyTo(host_->reportSettings);
  ASSERT_TRUE(SaveReportSettings(GetReportSettingsPath(), host_->reportSettings));
  const std::string savedFile = ReadBinaryFile(GetReportSettingsPath());
  const CReportSettings& saved = host_->reportSettings;
  const REPORT_DATE_RANGE savedRange = saved.dateRange;
  const std::array<std::optional<REPORT_ITEM>, 6> savedItems = saved.items;
  auto pages = [&](const CReportSettings& s) {
    const REPORT_BUILD_REQUEST request =
        MakeReportBuildRequest(&s, ReportSource::Freeze(host_->meterData), false, false, 1);
    const std::optional<REPORT_SET> set = BuildReports(request);
    return set ? set->totalPages : -1;
  };
  const int32_t pagesBefore = pages(copy);
  ASSERT_GT(pagesBefore, 0);

  // The page shows the daily report's own range (as after the viewer).
  host_->returnFromViewer = 1;
  CActionController::GetInstance().GoToScreen(kGroupReport, kReportCreateReports, false, host_);
  ui_.Pump();
  auto page = [&] { return dynamic_cast<CReportCreateReportsView*>(host_->createReportsView); };
  ASSERT_NE(page(), nullptr);
  ASSERT_EQ(page()->dailyStart(), createreports::LocalMidnight(2025, 6, 24));

  // A wizard save before: a page opened afresh would show 14 days ending today.
  host_->reportSettingsWritten = 1;

  const ui::UINT german = languageCommand("DE_DE"), english = languageCommand("EN_US");
  ASSERT_TRUE(german && english);
  // What the page closed with (stored into the working copy) is what it had.
  auto expectUnchanged = [&] {
    EXPECT_EQ(copy.dateRange.timeFrame, 4);
    EXPECT_EQ(copy.dateRange.start, MakeDateRecord({0, 6, 17, 2025}));
    EXPECT_EQ(copy.dateRange.end, MakeDateRecord({0, 6, 30, 2025}));
    EXPECT_EQ(copy.dateRange.date3, daily.range->start);
    EXPECT_EQ(copy.dateRange.date4, daily.range->end);
    ASSERT_TRUE(copy.items[1]);
    EXPECT_EQ(copy.items[1]->kind, kReportDailyStatistics);
    EXPECT_EQ(copy.items[1]->range, daily.range);
    EXPECT_EQ(pages(copy), pagesBefore);
    EXPECT_EQ(saved.dateRange, savedRange);
    EXPECT_EQ(saved.items, savedItems);
    EXPECT_EQ(ReadBinaryFile(GetReportSettingsPath()), savedFile);
  };
  for (const auto& [code, id] : {std::pair {"DE_DE", german}, {"EN_US", english}}) {
    SCOPED_TRACE(code);
    ASSERT_TRUE(frame_->SwitchLanguageByCommand(id));
    ui_.Pump();
    ASSERT_EQ(GetAppLanguage(), code);
    ASSERT_NE(page(), nullptr);
    EXPECT_EQ(page()->dailyStart(), createreports::LocalMidnight(2025, 6, 24));
    EXPECT_EQ(page()->dailyEnd(), createreports::LocalMidnight(2025, 6, 30));
    EXPECT_EQ(page()->rangeStart(), createreports::LocalMidnight(2025, 6, 17));
    ui_.SaveSnapshot(*page(), std::string("parts-create-reports-after-switch-") + code + ".png");
    expectUnchanged();
  }
  // The page last built stores the same when it closes.
  CActionController::GetInstance().GoToScreen(kGroupReport, kReportReadyScreen, false, host_);
  ui_.Pump();
  expectUnchanged();
}

// Every text a language switch leaves on show is read again in the new
// language: the strip's links (kept by the report screens) and the status
// bar's state text. The screen, the current link and the state stay.
TEST_F(ProgramParts, ALanguageSwitchShowsTheStripAndTheStatusTextInTheNewLanguage) {
  meterPresent();
  const ui::UINT german = languageCommand("DE_DE"), english = languageCommand("EN_US");
  ASSERT_TRUE(german && english);
  CStatusBarView* bar = frame_->MainView()->StatusBar();
  ASSERT_NE(bar, nullptr);
  auto* panel = dynamic_cast<LibraryStatusPanel*>(bar->panel());
  ASSERT_TRUE(panel && panel->bar());

  // The link texts by language, as the language files word them.
  struct Link {
    ui::UINT id;
    const char* english;
    const char* german;
  };
  const struct {
    const char* name;
    std::function<void()> show;
    int group, screen;
    std::vector<Link> links;
  } pages[] = {
      {"create-reports",
       [&] {
         // As the report tab opens for a user with report settings.
         CActionController::GetInstance().GoToScreen(kGroupReport, kReportReadyScreen, false, host_);
         CActionController::GetInstance().GoToScreen(kGroupReport, kReportCreateReports, false, host_);
         host_->OnLabelClick(0, kNavCreateReports);
       },
       kGroupReport, kReportCreateReports,
       {{1010, "Create reports", "Berichte erstellen"}, {1003, "Report settings", "Einstellungen"},
        {1004, "Report profile", "Berichtsprofil"}}},
      {"meter-profile",
       [&] {
         // As the meter tab opens the profile editor: its link current.
         CActionController::GetInstance().GoToScreen(kGroupMeter, kMeterProfile, false, host_);
         host_->navigationView->pane()->SendMessage(WM_TX_NOTIFYSELECTION, 0, 1528);
       },
       kGroupMeter, kMeterProfile,
       {{1528, "Profile", "Profil"}, {1529, "Meter settings", "Geräteeinstellungen"}, {1001, "Logbook", "Tagebuch"}}},
  };
  for (const auto& p : pages) {
    SCOPED_TRACE(p.name);
    p.show();
    ui_.Pump();
    bar->ShowSyncProblem();
    ASSERT_EQ(host_->currentScreen, p.screen);
    ASSERT_NE(host_->navigationView, nullptr);
    CTxNavigatorPane* pane = host_->navigationView->pane();
    ASSERT_NE(pane, nullptr);
    const ui::UINT current = pane->GetSelLabel();
    ASSERT_NE(current, 0u);
    for (const auto& [code, id, inEnglish] : {std::tuple {"DE_DE", german, false}, {"EN_US", english, true}}) {
      SCOPED_TRACE(code);
      ASSERT_TRUE(frame_->SwitchLanguageByCommand(id));
      ui_.Pump();
      EXPECT_EQ(host_->currentGroup, p.group);
      EXPECT_EQ(host_->currentScreen, p.screen);
      ASSERT_NE(host_->navigationView, nullptr);
      pane = host_->navigationView->pane();
      ASSERT_NE(pane, nullptr);
      EXPECT_EQ(pane->GetSelLabel(), current);
      for (const Link& link : p.links) {
        const CTxNavigationLink* shown = pane->FindLink(link.id);
        ASSERT_NE(shown, nullptr) << link.id;
        EXPECT_EQ(shown->label.GetWindowText(), inEnglish ? link.english : link.german);
      }
      EXPECT_EQ(bar->state(), 3);
      EXPECT_EQ(panel->bar()->GetStateText(), inEnglish ? "Meter clock out of sync" : "Gerätezeit weicht ab");
      ui_.SaveSnapshot(*frame_, std::string("parts-switch-") + p.name + "-" + code + ".png");
    }
  }
}

// The backup command writes the screen host's record to the file chosen.
TEST_F(ProgramParts, SaveBackupWritesTheHostsRecordToTheChosenFile) {
  meterPresent();
  const std::string path = dataDir_.file("mine.zrv");
  ui_.Dialogs().QueueFile(path);
  {
    // The user learns where the backup went.
    dialogtest::AlertAnswerer alerts(ui_);
    frame_->SendMessage(ui::WM_COMMAND, ID_SAVE_BACKUP, 0);
    ui_.Pump();
    ASSERT_EQ(alerts.seen.size(), 1u);
    EXPECT_NE(alerts.seen[0].message.find(path), std::string::npos) << alerts.seen[0].message;
  }
  ASSERT_TRUE(PathExists(path)) << LogText();
  EXPECT_TRUE(VerifyBackupChecksum(path));
  EXPECT_NE(LogText().find("Successfully saved backup."), std::string::npos);
  // Cancelled: nothing is written.
  ui_.Dialogs().QueueFile(std::nullopt);
  frame_->SendMessage(ui::WM_COMMAND, ID_SAVE_BACKUP, 0);
  EXPECT_NE(LogText().find("Saving backup unsuccessful."), std::string::npos);
}

// After an update the next attach finds the marker, consumes it and sends
// the settings saved before the update to the meter (here the meter has
// gone again meanwhile: the save fails and says so).
TEST_F(ProgramParts, TheSettingsSavedBeforeAnUpdateGoBackToTheMeterAtTheAttach) {
  meterPresent();
  EXPECT_FALSE(hooks_.updateMarkerPresent());
  auto services = MakeScreenHostServices(*host_);
  const std::string backup = GetBackupFolder() + "/" + kDefaultBackupFileName;
  ASSERT_TRUE(WriteBackupFile(host_->meterData, *services, backup, true));
  ASSERT_TRUE(hooks_.updateMarkerPresent());
  renderer_.SetFlag(HostFlag::MeterData, 0);
  host_->meterPresent.store(0);
  dialogtest::AlertAnswerer alerts(ui_);
  hooks_.restoreAfterUpdate();
  ui_.Pump();
  EXPECT_FALSE(hooks_.updateMarkerPresent());
  EXPECT_NE(LogText().find("Save to meter failed"), std::string::npos) << LogText();
  ASSERT_EQ(alerts.seen.size(), 1u);
  EXPECT_EQ(alerts.seen[0].message, GetLocalizedString(1512));
  // Without a marker nothing happens.
  hooks_.restoreAfterUpdate();
  EXPECT_EQ(alerts.seen.size(), 1u);
}

}  // namespace
