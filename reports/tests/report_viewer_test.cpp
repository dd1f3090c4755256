// The report viewer and its control panel on the headless screen, over a set
// built from the bundled sample meter (snapshot, logbook, daily statistics
// and a meal-event report whose model has no drawer here): pictures of each
// kind's page, the logbook column header and the panel; Page Down and Page
// Up; the page counter and its arrows, the report list, the buttons; Save as
// PDF through the scripted file chooser with the replace question; printing
// through the scripted print dialog; and the models going with the viewer.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "shell/app_config.h"
#include "shell/app_log.h"
#include "shell/app_paths.h"
#include "shell/report_settings.h"
#include "shell/text_convert.h"
#include "controls/tx_library.h"
#include "platform/ui/backends/headless_backend.h"
#include "reports/daily_statistics_model.h"
#include "reports/logbook_model.h"
#include "reports/report_builders.h"
#include "reports/report_build.h"
#include "reports/report_ctrl_panel.h"
#include "reports/report_viewer.h"
#include "reports/snapshot_report.h"
#include "reports/tests/logbook_test_support.h"
#include "reports/tests/report_test_support.h"
#include "tools/qelreport/meter_file.h"

namespace {

// The screen host stand-in: a white top-level window the viewer's windows
// are children of.
class Host : public ui::Window {
 public:
  bool CreateTop() { return Create("", "", ui::WS_POPUP | ui::WS_VISIBLE, {0, 0, 1014, 720}, nullptr); }

 protected:
  void OnPaint(ui::Painter& dc) override { dc.FillSolidRect(GetClientRect(), ui::RGB(255, 255, 255)); }
};

// Pixels of the area within 40 of the colour in each channel.
int CountNear(const ui::Image& image, ui::Rect area, ui::Argb colour) {
  int n = 0;
  for (int y = area.top; y < area.bottom && y < image.Height(); ++y)
    for (int x = area.left; x < area.right && x < image.Width(); ++x) {
      const ui::Argb p = image.GetPixel(x, y);
      bool near = true;
      for (int shift : {0, 8, 16}) near = near && std::abs(int((p >> shift) & 0xFF) - int((colour >> shift) & 0xFF)) <= 40;
      n += near ? 1 : 0;
    }
  return n;
}

const DATE_RECORD kStart = Date(2025, 6, 17), kEnd = Date(2025, 6, 30);
constexpr ui::Rect kViewerRect {0, 0, 1004, 720};

class ReportViewerTest : public LogBookTest {
 protected:
  void SetUp() override {
    LogBookTest::SetUp();
    const std::filesystem::path images = std::filesystem::path(QEL_PROGRAM_DIR) / "images";
    for (const char* name : {"CloseX_Button.png", "dropdownbutton.png"})
      if (std::filesystem::exists(images / name))
        std::filesystem::copy_file(images / name, programDir_.file("images/") + name,
                                   std::filesystem::copy_options::overwrite_existing);
    UnloadAppConfig();
    LoadConfig({{"imagePath", "images/"}, {"loglevel", "0"}, {"level0logfile", "test.log"}});
    std::filesystem::create_directories(GetSharedDataFolder());
    InitApplicationLog();
    InitStaticInstances();

    auto record = std::make_unique<DeviceObject>();
    std::string error;
    ASSERT_TRUE(LoadMeterFile(QEL_SAMPLE_FILE, *record, &error)) << error;
    source = ReportSource::Freeze(*record);

    settings.targets.useCustomTarget = 1;
    settings.targets.customTargetMin = 70;
    settings.targets.customTargetMax = 180;
    settings.targets.hypoThreshold = 70;
    settings.printColor = 1;
    settings.dateRange.start = kStart;
    settings.dateRange.end = kEnd;
    ASSERT_TRUE(host.CreateTop());
  }
  void TearDown() override {
    viewer.reset();
    ReleaseStaticInstances();
    LogBookTest::TearDown();
  }

  // The kinds in item order; every report gets its model (a plain one for
  // the kinds this library draws nothing of).
  REPORT_SET MakeSet(std::vector<int> kinds) {
    REPORT_SET set;
    set.rangeText = kStart.FormatDate(1, false) + " - " + kEnd.FormatDate(1, false);
    settings.items = {};
    for (size_t i = 0; i < kinds.size(); ++i) {
      settings.items[i] = REPORT_ITEM {kinds[i]};
      BUILT_REPORT report;
      report.kind = kinds[i];
      report.title = GetLocalizedString(FindReportKind(kinds[i])->titleTextId);
      switch (kinds[i]) {
        case kReportSnapshot: {
          auto model = std::make_shared<CSnapshot_ReportModel>();
          model->SetDates(kStart, kEnd);
          model->rangeText = set.rangeText;
          model->reportSettings = &settings;
          model->data.source = source;
          model->data.today = kEnd;
          report.model = model;
          report.pages = 1;
          break;
        }
        case kReportLogBook: {
          auto model = MakeModel(source, kStart, kEnd);
          report.pages = model->PageCount();
          report.model = std::move(model);
          break;
        }
        case kReportDailyStatistics: {
          auto model = std::make_shared<DailyStatisticsReportModel>();
          model->Generate(source, kStart, kEnd);
          model->targetLow = 70;
          model->targetHigh = 180;
          report.pages = model->PageCount();
          report.model = model;
          break;
        }
        case kReportModalDay: {
          // Built as the program builds it, which also installs its page
          // drawer.
          REPORT_BUILD_INPUTS in;
          in.start = kStart;
          in.end = kEnd;
          in.rangeText = set.rangeText;
          in.targetLow = 70;
          in.targetHigh = 180;
          in.hypoThreshold = 70;
          in.source = source;
          report = ReportBuilderFor(kReportModalDay)(static_cast<int>(i), *settings.items[i], in);
          break;
        }
        default:
          report.model = std::make_shared<CModel>();
          report.pages = 1;
          break;
      }
      set.titles.push_back(report.title);
      set.totalPages += report.pages;
      set.reports.push_back(report);
    }
    return set;
  }

  CReportView& Show(std::vector<int> kinds) {
    viewer = std::make_unique<CReportView>();
    EXPECT_TRUE(viewer->Create(&host));
    viewer->ShowReportSet(MakeSet(kinds), &settings, false, kViewerRect);
    screen.Pump();
    return *viewer;
  }
  CReportCtrlPanel& panel() { return viewer->panel(); }
  REPORT_PAGE_MAP& map() { return viewer->pages().pageMap(); }
  std::string Counter() { return panel().pageCounterText(); }
  // The counter's previous (left quarter) and next (right quarter) arrows.
  void Previous() {
    screen.Click(panel().pageCounter(), ui::Point(4, 16));
  }
  void Next() {
    CTxGradiantButton& counter = panel().pageCounter();
    screen.Click(counter, ui::Point(counter.GetClientRect().Width() - 4, 16));
  }
  std::string Snapshot(ui::Window& w, const std::string& name) {
    const std::string path = LogBookSamplesDir() + name;
    EXPECT_TRUE(screen.SaveSnapshot(w, path)) << path;
    return path;
  }
  std::string LogText() {
    const std::string bytes = ReadBinaryFile(GetLogFilePath());
    std::u16string units(bytes.size() / 2, u'\0');
    for (size_t i = 0; i < units.size(); ++i)
      units[i] = static_cast<char16_t>(static_cast<uint8_t>(bytes[2 * i]) | static_cast<uint8_t>(bytes[2 * i + 1]) << 8);
    return WideToUtf8(units);
  }

  ui::HeadlessSession session;
  ui::HeadlessBackend& screen = session.backend();
  std::shared_ptr<const ReportSource> source;
  CReportSettings settings;
  Host host;
  std::unique_ptr<CReportView> viewer;
};

TEST_F(ReportViewerTest, EachKindOfPageInTheViewer) {
  CReportView& v = Show({kReportSnapshot, kReportModalDay, kReportLogBook, kReportDailyStatistics, kReportMealEvent});
  EXPECT_EQ(v.GetRectInParent(), (ui::Rect {0, 80, 1004, 720}));
  EXPECT_TRUE(v.IsWindowVisible());
  EXPECT_TRUE(panel().IsWindowVisible());
  EXPECT_FALSE(v.logHeader().IsWindowVisible());
  EXPECT_EQ(panel().reportList().GetCount(), 5);
  EXPECT_EQ(panel().reportList().GetSelection(), 0);

  // One picture per kind: the first page of each report, chosen in the list.
  const struct {
    int row;
    const char* name;
    const char* title;
  } kinds[] = {{0, "snapshot", "Snapshot"}, {1, "modal-day", "Modal"}, {2, "logbook", "Logbook"},
               {3, "daily-statistics", "Daily"}, {4, "placeholder", "Meal"}};
  for (const auto& k : kinds) {
    SCOPED_TRACE(k.name);
    panel().reportList().SetSelection(k.row);
    panel().OnTxClicked(kReportListId, k.row);
    EXPECT_EQ(map().currentPage, FirstPageOfReport(map(), k.row));
    const ui::Image page = screen.Snapshot(host);
    Snapshot(host, std::string("viewer-") + k.name + ".png");
    // Every page, the placeholder too, shows its report's title in the
    // title blue at the top left of the viewer.
    EXPECT_GT(CountNear(page, {0, 80, 500, 180}, 0xFF2787C4), 50);
  }
}

}  // namespace

namespace {

TEST_F(ReportViewerTest, PageDownAndUpScrollThePageAndAnotherPageStartsAtTheTop) {
  CReportView& v = Show({kReportLogBook});
  ASSERT_GE(map().totalPageCount, 3);
  EXPECT_EQ(v.GetTotalSize(), (ui::Size {kReportPageWidth, kReportPageHeight}));
  const int page = v.GetPageSize().cy, line = v.GetLineSize().cy;
  EXPECT_EQ(page, kReportPageHeight / 10);
  screen.Click(v, ui::Point(300, 300));  // the view takes the keyboard
  screen.PressKey(ui::VK_NEXT);
  EXPECT_EQ(v.GetScrollPosition().y, page);
  screen.PressKey(ui::VK_NEXT);
  screen.PressKey(ui::VK_DOWN);
  EXPECT_EQ(v.GetScrollPosition().y, 2 * page + line);
  const ui::Image scrolled = screen.Snapshot(host);
  Snapshot(host, "viewer-logbook-scrolled.png");
  screen.PressKey(ui::VK_PRIOR);
  screen.PressKey(ui::VK_UP);
  EXPECT_EQ(v.GetScrollPosition().y, page);
  screen.PressKey(ui::VK_HOME);  // not a scrolling key here
  EXPECT_EQ(v.GetScrollPosition().y, page);

  // The page drawn scrolled: the logbook title has left the top of the view,
  // where it stands unscrolled.
  screen.PressKey(ui::VK_PRIOR);
  const ui::Image top = screen.Snapshot(host);
  EXPECT_GT(CountNear(top, {0, 80, 400, 160}, 0xFF2787C4), 50);
  EXPECT_EQ(CountNear(scrolled, {0, 80, 400, 160}, 0xFF2787C4), 0);

  // Through the pages with the counter's next arrow: each new page starts at
  // the top of the view.
  for (int p = 1; p < map().totalPageCount; ++p) {
    screen.Click(v, ui::Point(300, 300));
    screen.PressKey(ui::VK_NEXT);
    ASSERT_GT(v.GetScrollPosition().y, 0);
    Next();
    EXPECT_EQ(map().currentPage, p);
    EXPECT_EQ(v.GetScrollPosition().y, 0) << p;
  }
}

TEST_F(ReportViewerTest, CounterArrowsListAndButtons) {
  Show({kReportSnapshot, kReportLogBook, kReportDailyStatistics});
  const int total = map().totalPageCount;
  const int logbookPages = map().pagesPerReport[1];
  EXPECT_EQ(Counter(), "1 / " + std::to_string(total));

  Previous();  // on page 0 the previous arrow does nothing
  EXPECT_EQ(map().currentPage, 0);
  Next();
  EXPECT_EQ(map().currentPage, 1);
  EXPECT_EQ(Counter(), "2 / " + std::to_string(total));
  EXPECT_EQ(panel().reportList().GetSelection(), 1);  // the logbook holds page 1
  EXPECT_EQ(panel().selectedReport(), 1);
  Previous();
  EXPECT_EQ(map().currentPage, 0);
  EXPECT_EQ(panel().reportList().GetSelection(), 0);

  // The third report in the list: the page after the snapshot's and the
  // logbook's pages.
  panel().reportList().SetSelection(2);
  panel().OnTxClicked(kReportListId, 2);
  EXPECT_EQ(map().currentPage, 1 + logbookPages);
  EXPECT_EQ(Counter(), std::to_string(2 + logbookPages) + " / " + std::to_string(total));

  // On the last page the next arrow does nothing.
  map().currentPage = total - 1;
  panel().OnPageChanged();
  Next();
  EXPECT_EQ(map().currentPage, total - 1);
  EXPECT_EQ(Counter(), std::to_string(total) + " / " + std::to_string(total));

  // Back and close reach the screen host.
  int back = 0, close = 0;
  viewer->actions.back = [&] { ++back; };
  viewer->actions.close = [&] { ++close; };
  screen.Click(panel().backButton());
  screen.Click(panel().closeButton());
  EXPECT_EQ(panel().OnTxClicked(kCloseCommandId, 0), 1);
  EXPECT_EQ(back, 1);
  EXPECT_EQ(close, 2);
  Snapshot(panel(), "report-panel.png");
}

TEST_F(ReportViewerTest, AnEmptySetShowsNoDataAndTheArrowsDoNothing) {
  CReportView& v = Show({});
  EXPECT_EQ(map().totalPageCount, 0);
  EXPECT_EQ(Counter(), "No data");
  Next();
  Previous();
  EXPECT_EQ(map().currentPage, 0);
  EXPECT_EQ(Counter(), "No data");
  EXPECT_EQ(CountNear(screen.Snapshot(v), v.GetClientRect(), 0xFF2787C4), 0);
}

TEST_F(ReportViewerTest, TheListNamesTheReportsThatWereBuilt) {
  // The first item built nothing: the list's rows and the items differ.
  REPORT_SET set = MakeSet({kReportMealEvent, kReportSnapshot, kReportLogBook});
  set.reports[0].model.reset();
  set.reports[0].pages = 0;
  set.titles.erase(set.titles.begin());
  viewer = std::make_unique<CReportView>();
  ASSERT_TRUE(viewer->Create(&host));
  viewer->ShowReportSet(std::move(set), &settings, false, kViewerRect);
  EXPECT_EQ(panel().reportList().GetCount(), 2);
  panel().reportList().SetSelection(1);
  panel().OnTxClicked(kReportListId, 1);
  EXPECT_EQ(map().currentPage, 1);  // the logbook's first page, after the snapshot
  EXPECT_EQ(viewer->pages().KindOfReport(panel().selectedReport()), kReportLogBook);
  Previous();
  EXPECT_EQ(panel().reportList().GetSelection(), 0);
}

TEST_F(ReportViewerTest, LogBookColumnHeaderStrip) {
  Show({kReportLogBook});
  CLogHeaderView& header = viewer->logHeader();
  EXPECT_FALSE(header.IsWindowVisible());
  EXPECT_EQ(header.GetRectInParent(), (ui::Rect {0, 80, 1014, 118}));
  header.ShowWindow(ui::SW_SHOW);
  header.BringWindowToTop();
  const ui::Image strip = screen.Snapshot(header);
  Snapshot(header, "logbook-column-header.png");
  // All 25 hour labels: ink in the first and in the 25th label's cell; the
  // grid's 24 cells: 25 lines.
  auto inkIn = [&](ui::Rect area) {
    int n = 0;
    for (int y = area.top; y < area.bottom; ++y)
      for (int x = area.left; x < area.right; ++x) n += (strip.GetPixel(x, y) & 0xFF) < 160 ? 1 : 0;
    return n;
  };
  EXPECT_GT(inkIn({150, 0, 178, 14}), 5);
  EXPECT_GT(inkIn({829, 0, 858, 14}), 5);
  int lines = 0;
  bool onLine = false;
  for (int x = 100; x < 1000; ++x) {
    const bool dark = (strip.GetPixel(x, 22) & 0xFF) < 220;
    if (dark && !onLine) ++lines;
    onLine = dark;
  }
  EXPECT_EQ(lines, 25);
  // The shadow below is light.
  EXPECT_EQ(inkIn({0, 27, 100, 38}), 0);
}

TEST_F(ReportViewerTest, ModelsGoWithTheViewer) {
  Show({kReportSnapshot, kReportLogBook});
  std::weak_ptr<CModel> snapshot = viewer->reportSet().reports[0].model;
  std::weak_ptr<CModel> logbook = viewer->reportSet().reports[1].model;
  EXPECT_FALSE(snapshot.expired());
  viewer.reset();
  EXPECT_TRUE(snapshot.expired());
  EXPECT_TRUE(logbook.expired());
  EXPECT_TRUE(host.GetChildren().empty());
}

}  // namespace

namespace {

TEST_F(ReportViewerTest, SaveAsPdfThroughTheFileChooser) {
  if (!HavePoppler()) GTEST_SKIP() << "poppler-utils are not installed";
  Show({kReportSnapshot, kReportLogBook});
  const int total = map().totalPageCount;
  ui::ScriptedDialogs& dialogs = screen.Dialogs();
  ScratchDir out;

  // A name typed without the suffix: ".pdf" is added; the file is new.
  dialogs.QueueFile(out.file("report"));
  screen.Click(panel().saveButton());
  ASSERT_EQ(dialogs.fileRequests.size(), 1u);
  EXPECT_TRUE(dialogs.fileRequests[0].save);
  EXPECT_TRUE(dialogs.fileRequests[0].overwritePrompt);
  EXPECT_EQ(dialogs.fileRequests[0].filter, kPdfFilter);
  EXPECT_TRUE(dialogs.messageBoxes.empty());
  EXPECT_EQ(PdfPageCount(out.file("report.pdf")), total);
  EXPECT_NE(PdfText(out.file("report.pdf"), 1).find("Snapshot"), std::string::npos);
  EXPECT_NE(PdfText(out.file("report.pdf"), 2).find("Logbook"), std::string::npos);

  // The same name again: the replace question; No keeps the file.
  WriteTextFile(out.file("report.pdf"), "kept");
  dialogs.QueueFile(out.file("report"));
  dialogs.QueueMessageBox(ui::IDNO);
  screen.Click(panel().saveButton());
  ASSERT_EQ(dialogs.messageBoxes.size(), 1u);
  EXPECT_EQ(dialogs.messageBoxes[0].text, out.file("report.pdf") + " already exists.\r\nDo you want to replace it?");
  EXPECT_EQ(dialogs.messageBoxes[0].caption, "Save As");
  EXPECT_EQ(dialogs.messageBoxes[0].type, ui::MB_YESNO | ui::MB_ICONWARNING);
  EXPECT_EQ(ReadBinaryFile(out.file("report.pdf")), "kept");
  EXPECT_NE(LogText().find(kPdfExistsMessage), std::string::npos);
  // Yes replaces it.
  dialogs.QueueFile(out.file("report"));
  dialogs.QueueMessageBox(ui::IDYES);
  screen.Click(panel().saveButton());
  EXPECT_EQ(PdfPageCount(out.file("report.pdf")), total);

  // A name that ends in the suffix (any case) relies on the chooser's own
  // question; one that only holds ".pdf" inside gets the suffix.
  dialogs.messageBoxes.clear();
  WriteTextFile(out.file("Upper.PDF"), "old");
  dialogs.QueueFile(out.file("Upper.PDF"));
  screen.Click(panel().saveButton());
  EXPECT_TRUE(dialogs.messageBoxes.empty());
  EXPECT_EQ(PdfPageCount(out.file("Upper.PDF")), total);
  dialogs.QueueFile(out.file("my.pdf.notes"));
  screen.Click(panel().saveButton());
  EXPECT_EQ(PdfPageCount(out.file("my.pdf.notes.pdf")), total);

  // A cancelled chooser writes nothing; a path past 259 characters is
  // refused.
  const size_t files = std::distance(std::filesystem::directory_iterator(out.path()), {});
  screen.Click(panel().saveButton());
  dialogs.QueueFile(out.file(std::string(300 - out.path().size(), 'x')));
  screen.Click(panel().saveButton());
  EXPECT_EQ(static_cast<size_t>(std::distance(std::filesystem::directory_iterator(out.path()), {})), files);
  EXPECT_NE(LogText().find(kInvalidPdfNameMessage), std::string::npos);
}

// A PDF file that cannot be written ends with the viewer's alert; without a
// built set no print dialog opens.
TEST_F(ReportViewerTest, FailedSavesAreToldAndNothingIsPrintedWithoutASet) {
  std::vector<std::pair<int, std::string>> alerts;
  auto listen = [&alerts](CReportView& v) {
    v.actions.alert = [&alerts](int title, const std::string& message) { alerts.emplace_back(title, message); };
  };
  {
    viewer = std::make_unique<CReportView>();
    ASSERT_TRUE(viewer->Create(&host));
    listen(*viewer);
    panel().PrintReports();
    EXPECT_TRUE(screen.Dialogs().printJobs.empty());
    EXPECT_TRUE(alerts.empty());
  }
  Show({kReportSnapshot});
  listen(*viewer);
  ScratchDir out;
  WriteTextFile(out.file("blocked"), "a file where the folder should be");
  screen.Dialogs().QueueFile(out.file("blocked/report.pdf"));
  screen.Click(panel().saveButton());
  screen.Dialogs().QueueFile(out.file(std::string(300 - out.path().size(), 'x')));
  screen.Click(panel().saveButton());
  ASSERT_EQ(alerts.size(), 2u);
  EXPECT_EQ(alerts[0], (std::pair<int, std::string> {kTextReportErrorTitle, GetLocalizedString(kTextReportPdfNotSaved)}));
  EXPECT_EQ(alerts[1],
            (std::pair<int, std::string> {kTextReportErrorTitle, GetLocalizedString(kTextReportPdfPathTooLong)}));
}

TEST_F(ReportViewerTest, PrintThroughThePrintDialog) {
  Show({kReportSnapshot, kReportDailyStatistics});
  ui::PrintSettings chosen;
  chosen.fromPage = 2;
  chosen.toPage = 3;
  chosen.orientation = ui::Orientation::Landscape;
  screen.Dialogs().QueuePrint(chosen);
  screen.Click(panel().printButton());
  ASSERT_EQ(screen.Dialogs().printedPages.size(), 2u);
  EXPECT_EQ(screen.Dialogs().printedPages[0].index, 1);
  EXPECT_EQ(screen.Dialogs().printedPages[1].index, 2);
  EXPECT_EQ(map().currentPage, 0);  // the viewer stays on its page
}

}  // namespace

namespace {

TEST_F(ReportViewerTest, PageZeroPaginatesTheMeterSettingsReportFirst) {
  // A meter-settings drawer that needs five pages where three were reserved;
  // the pagination draws on a scratch surface of 1100 x 1200.
  int paginations = 0, pages = 0;
  SetReportKindPageDrawer(kReportMeterSettings, [&](CModel&, cairo_surface_t* surface, const REPORT_KIND_PAGE&) {
    const bool scratch = cairo_image_surface_get_width(surface) == kPaginationSurfaceWidth &&
                         cairo_image_surface_get_height(surface) == kPaginationSurfaceHeight;
    if (scratch) {
      ++paginations;
      MeterSettingsPageCount = 5;
    } else {
      ++pages;
    }
  });
  REPORT_SET set = MakeSet({kReportSnapshot, kReportMeterSettings});
  set.reports[1].pages = 3;
  set.totalPages = 4;
  viewer = std::make_unique<CReportView>();
  ASSERT_TRUE(viewer->Create(&host));
  viewer->ShowReportSet(std::move(set), &settings, false, kViewerRect);
  screen.Pump();
  EXPECT_EQ(paginations, 2);  // the print pass and the screen pass
  EXPECT_EQ(pages, 0);
  EXPECT_EQ(map().totalPageCount, 6);
  EXPECT_EQ(map().printPageCount, 6);
  EXPECT_EQ(Counter(), "1 / 6");

  paginations = 0;
  Next();
  EXPECT_EQ(paginations, 0);
  EXPECT_EQ(pages, 1);
  EXPECT_EQ(MeterSettingsPageIndex, 0);
  Next();
  EXPECT_EQ(MeterSettingsPageIndex, 1);
  SetReportKindPageDrawer(kReportMeterSettings, nullptr);
}

TEST_F(ReportViewerTest, PanelLayoutByLanguage) {
  const struct {
    const char* language;
    int shift;
  } cases[] = {{"EN_US", 0}, {"DE_DE", 0}, {"FR_CA", 10}, {"FR_FR", 10}, {"SV_SE", 10}};
  std::vector<std::pair<std::string, ui::Rect>> base;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.language);
    SetAppLanguage(c.language);
    Show({kReportSnapshot});
    CReportCtrlPanel& p = panel();
    const ui::Rect list = p.reportList().GetRectInParent();
    EXPECT_EQ(list.left, 23);
    EXPECT_EQ(list.right, 243 + c.shift);
    EXPECT_EQ(p.pageCounter().GetRectInParent().left, 268 + c.shift);
    EXPECT_EQ(p.printButton().GetRectInParent().left, 428 + c.shift);
    EXPECT_EQ(p.saveButton().GetRectInParent().left,
              p.printButton().GetRectInParent().left + p.printButton().GetWidth() + 10);
    EXPECT_EQ(p.backButton().GetRectInParent().left,
              p.saveButton().GetRectInParent().left + p.saveButton().GetWidth() + 10);
    EXPECT_EQ(p.closeButton().GetRectInParent().left, 948 + c.shift);
    EXPECT_EQ(p.divider(0), 416 + c.shift);
    EXPECT_EQ(p.printButton().GetRectInParent().top, 24);  // (80 - 32) / 2
  }
  SetAppLanguage("EN_US");
}

}  // namespace
