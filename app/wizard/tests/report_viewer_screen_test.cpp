// The report viewer as the screen host's report screen 8: opened through the
// action controller with the bundled sample meter present, it builds the set
// behind the creation dialog and shows it below its panel; the next screen
// change takes it and its models away; without a meter it stays hidden and
// empty. Its Save proposes the naming style's file name and writes what the
// viewer shows (an mmol/L meter's modal day in mmol/L, the meter-settings
// pages counted as the viewer and the printer count them).

#include <gtest/gtest.h>

#include <cairo-pdf.h>

#include <cstring>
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
#include "reports/meter_settings_model.h"
#include "reports/report_ctrl_panel.h"
#include "reports/report_drawing.h"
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

// The viewer the report tab shows for the host's meter and report settings,
// built as the program builds it.
CReportView* OpenViewer(CUIRenderer* host, ui::HeadlessBackend& screen) {
  host->meterPresent.store(1);
  CActionController::GetInstance().GoToScreen(kGroupReport, kReportViewer, false, host);
  screen.Pump();
  auto* viewer = dynamic_cast<CReportView*>(host->reportView);
  return viewer && viewer->HasReportSet() ? viewer : nullptr;
}

// Save proposes the file name of the automatic save's naming style (the
// names' style while none is chosen), here with every name present.
TEST_F(ReportViewerScreenTest, SaveProposesTheNamingStylesFileName) {
  CReportSettings& settings = *host->activeReportSettings;
  settings.profile.setText(0, "Alex");
  settings.profile.setText(1, "M");
  settings.profile.setText(2, "Silva");
  settings.profile.setText(3, "CT-624939");
  const struct {
    int naming;
    const char* proposed;
  } cases[] = {{0, "Silva_Alex_M_063025.pdf"},
               {1, "Silva_Alex_M_063025.pdf"},
               {2, "CT-624939_063025.pdf"},
               {3, "CT-624939_Silva_063025.pdf"},
               {4, "QN42153406_063025.pdf"}};
  ui::ScriptedDialogs& dialogs = screen.Dialogs();
  ScratchDir out;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.naming);
    settings.autoSave.namingChoice = c.naming;
    CReportView* viewer = OpenViewer(host, screen);
    ASSERT_NE(viewer, nullptr);
    // The user takes the proposed name.
    dialogs.QueueFile(out.file(c.proposed));
    screen.Click(viewer->panel().saveButton());
    ASSERT_FALSE(dialogs.fileRequests.empty());
    EXPECT_EQ(dialogs.fileRequests.back().fileName, c.proposed);
    EXPECT_TRUE(std::filesystem::exists(out.file(c.proposed)));
    screen.Click(viewer->panel().backButton());
    screen.Pump();
  }
}

// The modal day of an mmol/L meter names its above-range marker in mmol/L.
TEST_F(ReportViewerScreenTest, AnMmolMetersModalDaySaysItsRangeInMmol) {
  if (!HavePoppler()) GTEST_SKIP() << "poppler-utils are not installed";
  host->meterData.glucoseUnit = 0;
  CReportSettings& settings = *host->activeReportSettings;
  settings.items = {};
  settings.items[0] = REPORT_ITEM {kReportModalDay};
  CReportView* viewer = OpenViewer(host, screen);
  ASSERT_NE(viewer, nullptr);
  ScratchDir out;
  screen.Dialogs().QueueFile(out.file("modal-day.pdf"));
  screen.Click(viewer->panel().saveButton());
  const std::string text = PdfText(out.file("modal-day.pdf"));
  EXPECT_NE(text.find("Above 19.4 mmol/L"), std::string::npos) << text;
  EXPECT_EQ(text.find("350"), std::string::npos);
  EXPECT_EQ(text.find("mg/dL"), std::string::npos);
}

// Whether the value takes two lines in the meter-settings table when its
// text is measured on the surface: it does not fit between the value column
// (325 in English) and the table's right edge.
bool WrapsOn(cairo_surface_t* surface, const std::string& value) {
  cairo_t* cr = cairo_create(surface);
  SelectArial(cr, true);
  cairo_set_font_size(cr, 14);
  cairo_text_extents_t extents;
  cairo_text_extents(cr, value.c_str(), &extents);
  cairo_destroy(cr);
  return 325 + extents.x_advance >= kSettingsTableWidth;
}

// The viewer, the printer and the viewer's Save count the meter-settings
// pages alike, as the saved page lays them out. The patient's name here is
// as wide as its row allows on a PDF page, where text is unhinted; with
// advances hinted to whole pixels (an image's or a window's surface) it
// would take two lines, and the 20 they add would start a second page.
TEST_F(ReportViewerScreenTest, TheViewerPrinterAndSaveCountTheSettingsPagesAlike) {
  if (!HavePoppler()) GTEST_SKIP() << "poppler-utils are not installed";
  const std::string name = "Maria Alexandra Carolina M Santos-Villanueva";
  DeviceObject& meter = host->meterData;
  std::memset(meter.ptname1, 0, sizeof meter.ptname1);
  std::memset(meter.ptname2, 0, sizeof meter.ptname2);
  std::memset(meter.ptname3, 0, sizeof meter.ptname3);
  std::strcpy(meter.ptname1, "Maria Alexandra Carolina");
  std::strcpy(meter.ptname3, "M");
  std::strcpy(meter.ptname2, "Santos-Villanueva");
  meter.insulinLock2 = 0;  // no calculator section
  meter.noteOrderCount = 4;
  meter.reminderCount = 2;
  CReportSettings& settings = *host->activeReportSettings;
  settings.items = {};
  settings.items[0] = REPORT_ITEM {kReportSnapshot};
  settings.items[1] = REPORT_ITEM {kReportMeterSettings};

  // The name wraps when measured with hinted advances and not on a PDF page.
  cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 10, 10);
  cairo_surface_t* pdf = cairo_pdf_surface_create_for_stream(
      [](void*, const unsigned char*, unsigned int) { return CAIRO_STATUS_SUCCESS; }, nullptr, 100, 100);
  const bool wrapsOnImage = WrapsOn(image, name), wrapsOnPdf = WrapsOn(pdf, name);
  cairo_surface_destroy(image);
  cairo_surface_destroy(pdf);
  ASSERT_TRUE(wrapsOnImage);
  ASSERT_FALSE(wrapsOnPdf);

  CReportView* viewer = OpenViewer(host, screen);
  ASSERT_NE(viewer, nullptr);
  auto* model = dynamic_cast<CMeterSettingsReportModel*>(viewer->reportSet().reports[1].model.get());
  ASSERT_NE(model, nullptr);
  ASSERT_EQ(model->data()->values[0], name);
  // One page as the PDF lays it out; the 20 of a wrapped name would make two.
  const SETTINGS_SECTION_HEIGHTS nominal = NominalSettingsSectionHeights(*model->data());
  SETTINGS_SECTION_HEIGHTS wrapped = nominal;
  wrapped[0] += 20;
  ASSERT_EQ(CountSettingsPages(nominal), 1);
  ASSERT_EQ(CountSettingsPages(wrapped), 2);

  // The viewer (which has shown its first page) and the printer.
  const REPORT_PAGE_MAP& map = viewer->pages().pageMap();
  EXPECT_EQ(viewer->panel().pageCounterText(), "1 / 2");
  EXPECT_EQ(map.printPageCount, 2);
  ui::ScriptedDialogs& dialogs = screen.Dialogs();
  dialogs.QueuePrint(ui::PrintSettings {});
  screen.Click(viewer->panel().printButton());
  EXPECT_EQ(dialogs.printedPages.size(), 2u);

  // The viewer's Save: two pages, the second the whole settings table.
  ScratchDir out;
  dialogs.QueueFile(out.file("settings.pdf"));
  screen.Click(viewer->panel().saveButton());
  ASSERT_EQ(PdfPageCount(out.file("settings.pdf")), 2);
  const std::string page2 = PdfText(out.file("settings.pdf"), 2, 2);
  for (const char* must : {"Page 2 of 2", "Profile", "Notes", "Reminders", "Weekly pattern", "Dose increment"})
    EXPECT_NE(page2.find(must), std::string::npos) << must << "\n" << page2;
  // The saved page drew the name on one line.
  EXPECT_EQ(model->tableView.heights(kOutputPdf)[0], nominal[0]);
  RunCommand("pdftoppm -png -r 80 -f 2 -l 2 -singlefile '" + out.file("settings.pdf") + "' '" +
             LogBookSamplesDir() + "viewer-settings-one-page'");
  // The page in the viewer, from the counter's next arrow.
  CTxGradiantButton& counter = viewer->panel().pageCounter();
  screen.Click(counter, ui::Point(counter.GetClientRect().Width() - 4, 16));
  screen.Pump();
  EXPECT_EQ(viewer->panel().pageCounterText(), "2 / 2");
  screen.SaveSnapshot(main, LogBookSamplesDir() + "viewer-settings-one-page-screen.png");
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
