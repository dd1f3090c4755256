// The report viewer as the screen host's report screen 8: opened through the
// action controller with the bundled sample meter present, it builds the set
// behind the creation dialog and shows it below its panel; the next screen
// change takes it and its models away; without a meter it stays hidden and
// empty.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "app/dialogs/tests/alert_answerer.h"
#include "app/host/navigation.h"
#include "app/host/screen_plugs.h"
#include "app/host/tests/host_test_support.h"
#include "app/host/ui_renderer.h"
#include "shell/app_config.h"
#include "shell/app_paths.h"
#include "controls/tx_library.h"
#include "platform/ui/backends/headless_backend.h"
#include "reports/report_build.h"
#include "reports/report_ctrl_panel.h"
#include "reports/report_output_state.h"
#include "app/wizard/report_viewer_screen.h"
#include "reports/tests/logbook_test_support.h"
#include "tools/qelreport/meter_file.h"

namespace {

// The main view stand-in the host lives in.
class MainView : public ui::Window {
 protected:
  void OnPaint(ui::Painter& dc) override { dc.FillSolidRect(GetClientRect(), ui::RGB(255, 255, 255)); }
};

class ReportViewerScreenTest : public LogBookTest {
 protected:
  void SetUp() override {
    LogBookTest::SetUp();
    const std::filesystem::path images = std::filesystem::path(QEL_PROGRAM_DIR) / "images";
    for (const char* name : {"CloseX_Button.png", "dropdownbutton.png", "butterfly.png"})
      if (std::filesystem::exists(images / name))
        std::filesystem::copy_file(images / name, programDir_.file("images/") + name,
                                   std::filesystem::copy_options::overwrite_existing);
    InitStaticInstances();
    RegisterReportViewerScreen();
    ASSERT_TRUE(main.Create("", "", ui::WS_POPUP | ui::WS_VISIBLE, {0, 0, 1024, 700}, nullptr));
    host = new CUIRenderer();  // goes with its window
    ASSERT_TRUE(host->CreateHost(main, {0, 0, 1024, 700}));
    std::string error;
    ASSERT_TRUE(LoadMeterFile(QEL_SAMPLE_FILE, host->meterData, &error)) << error;
    CReportSettings& settings = *host->activeReportSettings;
    settings.items = {};
    settings.items[0] = REPORT_ITEM {kReportSnapshot};
    settings.items[1] = REPORT_ITEM {kReportLogBook};
    settings.items[2] = REPORT_ITEM {kReportMealEvent};
    settings.dateRange.start = {0, 6, 17, 2025};
    settings.dateRange.end = {0, 6, 30, 2025};
    settings.targets.useCustomTarget = 1;
    settings.targets.customTargetMin = 70;
    settings.targets.customTargetMax = 180;
    settings.targets.hypoThreshold = 70;
    settings.autoSave.enabled = 0;
    // Today is the range's last day.
    SetReportClockForTesting([] { return std::time_t {1751284800}; });  // 30 June 2025, 12:00 UTC
    settings.quickPrint = 0;
  }
  void TearDown() override {
    if (ui::IsWindow(main.GetSafeHwnd())) main.DestroyWindow();
    screen.Pump();
    hosttest::FreeHostSemaphore();
    CActionController::ReleaseInstance();
    SetReportClockForTesting({});
    RegisterScreenBuilder(kGroupReport, "ReportViewer", nullptr);
    ReleaseStaticInstances();
    LogBookTest::TearDown();
  }

  ui::HeadlessSession session;
  ui::HeadlessBackend& screen = session.backend();
  MainView main;
  CUIRenderer* host = nullptr;
};

TEST_F(ReportViewerScreenTest, OpenedWithAMeterItShowsTheBuiltSet) {
  host->meterPresent.store(1);
  CActionController::GetInstance().GoToScreen(kGroupReport, kReportViewer, false, host);
  auto* viewer = dynamic_cast<CReportView*>(host->reportView);
  ASSERT_NE(viewer, nullptr);
  ASSERT_TRUE(viewer->HasReportSet());
  EXPECT_TRUE(viewer->IsWindowVisible());
  EXPECT_EQ(viewer->GetRectInParent(), (ui::Rect {0, 80, 1014, 700}));
  EXPECT_EQ(viewer->panel().reportList().GetCount(), 3);
  const REPORT_PAGE_MAP& map = viewer->pages().pageMap();
  EXPECT_EQ(map.pagesPerReport[0], 1);
  EXPECT_GT(map.pagesPerReport[1], 1);
  EXPECT_EQ(map.pagesPerReport[2], 1);  // the meal event: 14 days on one page
  EXPECT_EQ(viewer->panel().pageCounterText(), "1 / " + std::to_string(map.totalPageCount));
  EXPECT_EQ(viewer->pages().host(), host);
  screen.SaveSnapshot(main, LogBookSamplesDir() + "viewer-in-host.png");

  // The back button leads to the report start screen, which takes the
  // viewer and its models away.
  std::weak_ptr<CModel> model = viewer->reportSet().reports[0].model;
  ui::WeakWindow<CReportView> alive(viewer);
  screen.Click(viewer->panel().backButton());
  screen.Pump();
  EXPECT_FALSE(alive);
  EXPECT_EQ(host->reportView, nullptr);
  EXPECT_EQ(host->currentScreen, kReportCreateReports);
  EXPECT_EQ(host->currentMenuCode, kNavCreateReports);
  EXPECT_TRUE(model.expired());
}

TEST_F(ReportViewerScreenTest, WithoutAMeterTheViewerStaysHiddenAndEmpty) {
  host->meterPresent.store(0);
  CActionController::GetInstance().GoToScreen(kGroupReport, kReportViewer, false, host);
  auto* viewer = dynamic_cast<CReportView*>(host->reportView);
  ASSERT_NE(viewer, nullptr);
  EXPECT_FALSE(viewer->HasReportSet());
  EXPECT_FALSE(viewer->IsWindowVisible());
  EXPECT_FALSE(viewer->panel().IsWindowVisible());
}

}  // namespace

namespace {

// A set that cannot be made says why in an alert and leaves for the report
// start screen; nothing is left of the viewer.
TEST_F(ReportViewerScreenTest, ASetThatCannotBeMadeSaysWhy) {
  CReportSettings& settings = *host->activeReportSettings;
  const struct {
    const char* name;
    DATE_RECORD start, end;
    bool noItems;
    int title;
    std::string message;
    const char* snapshot;
  } cases[] = {
      // The sample meter's readings end in 2025.
      {"no readings in the range", {0, 12, 1, 2026}, {0, 12, 14, 2026}, false, kTextReportsTitle,
       "The meter holds no readings from Dec 01, 2026 to Dec 14, 2026. Please choose another date range.",
       "report-alert-no-data.png"},
      {"a range that cannot be read", {0, 13, 1, 2025}, {0, 6, 30, 2025}, false, kTextReportsTitle,
       GetLocalizedString(kTextReportsInvalidRange), "report-alert-range.png"},
      {"no report chosen", {0, 6, 17, 2025}, {0, 6, 30, 2025}, true, kTextReportsTitle,
       GetLocalizedString(kTextReportsNoneChosen), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    settings.dateRange.start = c.start;
    settings.dateRange.end = c.end;
    if (c.noItems) settings.items = {};
    host->meterPresent.store(1);
    dialogtest::AlertAnswerer alerts(screen, c.snapshot[0] ? LogBookSamplesDir() + c.snapshot : "");
    CActionController::GetInstance().GoToScreen(kGroupReport, kReportViewer, false, host);
    screen.Pump();
    ASSERT_EQ(alerts.seen.size(), 1u);
    EXPECT_EQ(alerts.seen[0].title, GetLocalizedString(c.title));
    EXPECT_EQ(alerts.seen[0].message, c.message);
    EXPECT_EQ(host->reportView, nullptr);
    EXPECT_EQ(host->currentScreen, kReportCreateReports);
    EXPECT_EQ(host->currentMenuCode, kNavCreateReports);
    for (ui::Window* child : host->GetChildren())
      EXPECT_EQ(dynamic_cast<CReportView*>(child), nullptr);
  }
}

// A set whose automatic PDF cannot be written still shows; the user is told
// that the file was not saved.
TEST_F(ReportViewerScreenTest, AnAutomaticSaveThatFailsIsTold) {
  ScratchDir out;
  WriteTextFile(out.file("blocked"), "a file where the folder should be");
  CReportSettings& settings = *host->activeReportSettings;
  settings.autoSave.enabled = 1;
  settings.autoSave.namingChoice = 4;
  settings.autoSave.folder = out.file("blocked") + "/reports";
  host->meterPresent.store(1);
  dialogtest::AlertAnswerer alerts(screen, LogBookSamplesDir() + "report-alert-pdf.png");
  CActionController::GetInstance().GoToScreen(kGroupReport, kReportViewer, false, host);
  screen.Pump();
  ASSERT_EQ(alerts.seen.size(), 1u);
  EXPECT_EQ(alerts.seen[0].title, GetLocalizedString(kTextReportErrorTitle));
  EXPECT_EQ(alerts.seen[0].message, GetLocalizedString(kTextReportPdfNotSaved));
  auto* viewer = dynamic_cast<CReportView*>(host->reportView);
  ASSERT_NE(viewer, nullptr);
  EXPECT_TRUE(viewer->HasReportSet());
}

TEST_F(ReportViewerScreenTest, ACancelledCreationLeavesForTheReportStart) {
  // The automatic save waits for the page lock, which the test holds until
  // the user has cancelled: the cancel comes while the set is being built.
  ScratchDir out;
  CReportSettings& settings = *host->activeReportSettings;
  settings.autoSave.enabled = 1;
  settings.autoSave.namingChoice = 4;
  settings.autoSave.folder = out.path();
  host->meterPresent.store(1);
  ReportPageLock.lock();
  ui::PostTask([] {
    if (ui::Window* dialog = ui::GetActiveWindow()) dialog->SendMessage(ui::WM_CLOSE);
    ReportPageLock.unlock();
  });
  CActionController::GetInstance().GoToScreen(kGroupReport, kReportViewer, false, host);
  screen.Pump();
  EXPECT_EQ(host->reportView, nullptr);
  EXPECT_EQ(host->currentGroup, kGroupReport);
  EXPECT_EQ(host->currentScreen, kReportCreateReports);
  EXPECT_EQ(host->currentMenuCode, kNavCreateReports);
  // Generation went on to its end: the automatic PDF was written.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(out.path()), {}), 1);
  for (ui::Window* child : host->GetChildren())
    EXPECT_EQ(dynamic_cast<CReportView*>(child), nullptr);
}

}  // namespace
