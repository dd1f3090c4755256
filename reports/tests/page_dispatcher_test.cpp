// The page dispatcher: the page map (which report and which page inside it
// holds a page of the set), what a model is handed for its page (set-wide
// page number, total, host, flags, frames, labels, colour), the pages of
// real logbook and daily-statistics models, the meter-settings pagination,
// the scroll reset of a viewer and the page lock.

#include <gtest/gtest.h>

#include <cairo-pdf.h>

#include <memory>
#include <string>
#include <vector>

#include "shell/app_config.h"
#include "shell/report_settings.h"
#include "reports/daily_statistics_model.h"
#include "reports/logbook_model.h"
#include "reports/page_dispatcher.h"
#include "reports/tests/logbook_test_support.h"
#include "reports/tests/report_test_support.h"

namespace {

// An address to compare, not a renderer: nothing may call through it. The static gives the same
// pointer on each call, so a test can check that the host arrived unchanged.
CUIRenderer* fakeHost() {
  static int host;
  return reinterpret_cast<CUIRenderer*>(&host);
}

// Builds a map whose total is the sum of its reports' pages. A test that needs the two to disagree
// overwrites the total afterwards.
REPORT_PAGE_MAP MapOf(std::vector<int> pages) {
  REPORT_PAGE_MAP map;
  for (size_t i = 0; i < pages.size(); ++i) {
    map.pagesPerReport[i] = pages[i];
    map.totalPageCount += pages[i];
  }
  return map;
}

// Pages and reports count from 0, and -1 means no such page. With 1, 4 and 2 pages, page 4 is past
// the single page of report 0, which leaves 3 within report 1. Reports without pages are stepped
// over: in 0, 0, 1, 0, 0, 2, page 0 belongs to report 2 and pages 1 and 2 to report 5.
TEST(PageMap, ReportAndPageWithinReport) {
  const struct {
    std::vector<int> pages;
    int page, report, within;
  } cases[] = {
      {{1, 4, 2}, 0, 0, 0},
      {{1, 4, 2}, 1, 1, 0},
      {{1, 4, 2}, 4, 1, 3},
      {{1, 4, 2}, 5, 2, 0},
      {{1, 4, 2}, 6, 2, 1},
      {{1, 4, 2}, 7, -1, -1},   // the total: no page
      {{1, 4, 2}, -1, -1, -1},
      {{0, 3}, 0, 1, 0},        // a first item that built nothing
      {{0, 0, 1, 0, 0, 2}, 2, 5, 1},
      {{}, 0, -1, -1},          // an empty set
  };
  for (const auto& c : cases) {
    const REPORT_PAGE_MAP map = MapOf(c.pages);
    EXPECT_EQ(ReportOfPage(map, c.page), c.report) << c.page;
    EXPECT_EQ(PageWithinReport(map, c.page), c.within) << c.page;
  }
  // A map whose total claims more than its reports hold.
  REPORT_PAGE_MAP broken = MapOf({1, 1});
  // Page 3 lies below the claimed total of 5, yet the two reports hold just pages 0 and 1. The
  // search has to end with -1 when the reports run out, not go on past them.
  broken.totalPageCount = 5;
  EXPECT_EQ(ReportOfPage(broken, 3), -1);
  EXPECT_EQ(PageWithinReport(broken, 3), -1);
}

TEST(PageMap, CounterText) {
  REPORT_PAGE_MAP map = MapOf({1, 4});
  // The current page counts from 0 and the counter text from 1.
  map.currentPage = 2;
  EXPECT_EQ(PageCounterText(map), "3 / 5");
  EXPECT_EQ(PageCounterText(MapOf({})), "No data");
}

// What a kind drawer saw of one page.
struct Seen {
  // The page within the report and the current page both count from 1 here, unlike the results of
  // the page map functions.
  int kind, mode, colour, pageWithin;
  int32_t current, total;
  CUIRenderer* host;
  uint8_t legacy, pdfFlag;
  PAGE_FRAME frame;
  // Filled for the modal day alone, and the frame for the modal day and the meter settings. Other
  // kinds leave them at their defaults.
  std::vector<std::string> labels;
  // Copied from the global for each kind, but it has a meaning just for meter settings, where it
  // counts from 0.
  int32_t settingsIndex;
  bool lockHeld;
};

// Replaces the drawers of three report kinds with one that records what the dispatcher prepared.
// The model's fields and the globals are read while the page is being drawn, because that is when
// a real drawer would use them. Logbook and daily statistics keep their own drawing and are
// checked through their models and pixels.
class PageDispatcherTest : public LogBookTest {
 protected:
  void SetUp() override {
    LogBookTest::SetUp();
    for (int kind : {kReportModalDay, kReportMealEvent, kReportMeterSettings})
      SetReportKindPageDrawer(kind, [this, kind](CModel& model, cairo_surface_t*, const REPORT_KIND_PAGE& page) {
        // The values go in by position, so their order must follow the fields of Seen. The two
        // empty braces are the frame and the labels, filled below for the kinds that have them.
        Seen s {kind, page.mode, page.colour, page.pageWithin, model.currentPageNumber, model.totalPageCount,
                model.host, model.legacyMeterFlag, PdfPageFlag, {}, {}, MeterSettingsPageIndex, false};
        if (kind == kReportModalDay) {
          s.frame = ModalDayPageFrame;
          for (int i = 0; i < 6; ++i) s.labels.push_back(ModalDayLabels[i].text);
        }
        if (kind == kReportMeterSettings) {
          s.frame = MeterSettingsPageFrame;
          // A settings drawer reports how many pages it needs through this global. The test picks
          // the number beforehand, and 0 stands for nothing counted.
          MeterSettingsPageCount = settingsPages;
        }
        s.lockHeld = !ReportPageLock.try_lock();
        // A try that succeeded has taken the lock, so it is given back. Otherwise the next page
        // would wait for it.
        if (!s.lockHeld) ReportPageLock.unlock();
        seen.push_back(s);
      });
  }
  void TearDown() override {
    // The drawers are registered globally and hold a pointer to this fixture, so they have to go
    // before it does.
    for (int kind : {kReportModalDay, kReportMealEvent, kReportMeterSettings}) SetReportKindPageDrawer(kind, nullptr);
    LogBookTest::TearDown();
  }

  // A set of plain models of the kinds with the pages given.
  void MakeSet(std::vector<std::pair<int, int>> kindPages) {
    // Tests call this repeatedly, so items and set start empty each time. Item i and report i must
    // describe the same report, and one with 0 pages gets no model. A dispatcher sees the new set
    // after the next SetReportSet.
    settings.items = {};
    set = REPORT_SET {};
    for (size_t i = 0; i < kindPages.size(); ++i) {
      settings.items[i] = REPORT_ITEM {kindPages[i].first};
      BUILT_REPORT report;
      report.pages = kindPages[i].second;
      if (kindPages[i].second > 0) report.model = std::make_shared<CModel>();
      set.totalPages += report.pages;
      set.reports.push_back(report);
    }
  }

  // Handed to the dispatcher by address. As a member it outlives the dispatchers, which are locals
  // of the tests.
  CReportSettings settings;
  REPORT_SET set;
  std::vector<Seen> seen;
  int settingsPages = 0;
};

TEST_F(PageDispatcherTest, ModelsGetTheirPageWithinTheWholeSet) {
  MakeSet({{kReportModalDay, 1}, {kReportMealEvent, 3}, {kReportMeterSettings, 3}});
  // The opposite of the colour argument in the screen calls below, which shows that screen pages
  // follow the argument and PDF pages this preference.
  settings.printColor = 0;
  CReportPageDispatcher pages;
  pages.SetReportSet(set, &settings, false);
  pages.SetHost(fakeHost());
  EXPECT_EQ(pages.pageMap().totalPageCount, 7);
  EXPECT_EQ(pages.pageMap().printPageCount, 7);
  EXPECT_EQ(pages.meterSettingsItem(), 2);
  // The first page of the settings report, counted from 0: one modal-day page and three meal pages
  // come before it.
  EXPECT_EQ(pages.meterSettingsAnchor(), 4);

  Canvas canvas(400, 300);
  // Runs past both ends on purpose. Pages -1, 7 and 8 must draw nothing, which leaves seven
  // records from ten calls.
  for (int page = -1; page <= 8; ++page) pages.DrawReportPage(page, canvas.surface(), kOutputScreen, 1);
  ASSERT_EQ(seen.size(), 7u);
  for (int page = 0; page < 7; ++page) {
    SCOPED_TRACE(page);
    const Seen& s = seen[static_cast<size_t>(page)];
    EXPECT_EQ(s.current, page + 1);
    EXPECT_EQ(s.total, 7);
    EXPECT_EQ(s.host, fakeHost());
    EXPECT_EQ(s.pdfFlag, 0);
    EXPECT_EQ(s.colour, 1);
    EXPECT_TRUE(s.lockHeld);
  }
  EXPECT_EQ(seen[0].kind, kReportModalDay);
  EXPECT_EQ(seen[0].pageWithin, 1);
  // The screen frame of the modal day from the surface's size (no viewer).
  EXPECT_DOUBLE_EQ(seen[0].frame.width, 380);
  EXPECT_DOUBLE_EQ(seen[0].frame.height, 300);
  ASSERT_EQ(seen[0].labels.size(), 6u);
  EXPECT_EQ(seen[0].labels[0], GetLocalizedString(1152));
  EXPECT_EQ(seen[0].labels[5], GetLocalizedString(1036));
  EXPECT_EQ(seen[3].kind, kReportMealEvent);
  EXPECT_EQ(seen[3].pageWithin, 3);
  EXPECT_EQ(seen[6].kind, kReportMeterSettings);
  // The third settings page, as this index starts at 0.
  EXPECT_EQ(seen[6].settingsIndex, 2);
  // The settings frame does not follow the surface, which is 400 wide.
  EXPECT_DOUBLE_EQ(seen[6].frame.width, 1200);

  // PDF pages: the print-colour preference decides, the PDF flag is set and
  // the PDF frames are used; a legacy meter's flag reaches the model.
  seen.clear();
  pages.SetLegacyMeter(true);
  pages.DrawReportPage(0, canvas.surface(), kOutputPdf, 1);
  pages.DrawReportPage(6, canvas.surface(), kOutputPrint, 0);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].colour, 0);
  EXPECT_EQ(seen[0].pdfFlag, 1);
  EXPECT_EQ(seen[0].legacy, 1);
  EXPECT_DOUBLE_EQ(seen[0].frame.y, 60);
  EXPECT_EQ(seen[0].mode, kOutputPdf);
  EXPECT_EQ(seen[1].pdfFlag, 0);
  EXPECT_DOUBLE_EQ(seen[1].frame.x, 20);
  // Both flags are global, so they must be back at 0 after a draw, or a later screen page would be
  // taken for a PDF or print page.
  EXPECT_EQ(PdfPageFlag, 0);
  EXPECT_EQ(PrintPageFlag, 0);
}

TEST_F(PageDispatcherTest, PagesWithoutAModelOrAKnownKindDrawNothing) {
  // Three pages in all: none for the first report, two of an unknown kind and one that loses its
  // model. Page 0 therefore belongs to report 1.
  MakeSet({{kReportMealEvent, 0}, {9999, 2}, {kReportModalDay, 1}});
  set.reports[2].model.reset();  // counted in pages, but nothing was built
  CReportPageDispatcher pages;
  pages.SetReportSet(set, &settings, false);
  Canvas canvas(100, 100);
  for (int page = 0; page < 3; ++page) pages.DrawReportPage(page, canvas.surface(), kOutputScreen, 1);
  EXPECT_TRUE(seen.empty());
  EXPECT_EQ(pages.ReportOfPage(0), 1);
  EXPECT_FALSE(pages.CanDrawReport(1));
  EXPECT_FALSE(pages.CanDrawReport(2));
  EXPECT_EQ(pages.meterSettingsItem(), -1);

  // A kind whose drawer is not installed: its pages stay blank.
  MakeSet({{kReportModalDay, 1}});
  pages.SetReportSet(set, &settings, false);
  EXPECT_TRUE(pages.CanDrawReport(0));
  // CanDrawReport looks the drawer up when asked, so its answer changes without a new
  // SetReportSet.
  SetReportKindPageDrawer(kReportModalDay, nullptr);
  EXPECT_FALSE(pages.CanDrawReport(0));
  pages.DrawReportPage(0, canvas.surface(), kOutputScreen, 1);
  EXPECT_TRUE(seen.empty());
}

// A viewer that records the dispatcher's calls.
struct FakeView : ReportPageView {
  int scroll = 0, resets = 0, totalChanges = 0;
  int VerticalScrollPosition() override { return scroll; }
  // Moves the position as well as counting, so that the next page finds the viewer at the top and
  // asks for no second reset.
  void ResetVerticalScroll() override {
    scroll = 0;
    ++resets;
  }
  void ClientSize(double& w, double& h) override {
    w = 990;
    h = 600;
  }
  void TotalPageCountChanged() override { ++totalChanges; }
};

TEST_F(PageDispatcherTest, MeterSettingsPaginationCorrectsTheMap) {
  // The set reserves 1 + 2 + 3 = 6 pages. Counting 5 settings pages on screen replaces the
  // reserved 3, so the total becomes 6 - 3 + 5 = 8 while the print count stays 6. A print pass
  // does the reverse: it moves the print count to 8 and leaves the total and the report's own
  // pages alone.
  const struct {
    int found, mode;
    int total, print, reportPages, totalChanges;
  } cases[] = {
      {5, kOutputScreen, 8, 6, 5, 1},  // two more than the three reserved
      {1, kOutputPdf, 4, 6, 1, 1},
      {3, kOutputScreen, 6, 6, 3, 0},  // as reserved: the counter stays
      {0, kOutputScreen, 6, 6, 3, 0},  // nothing counted: nothing changes
      {5, kOutputPrint, 6, 8, 3, 0},   // the print pass: only the print count
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.found);
    SCOPED_TRACE(c.mode);
    MakeSet({{kReportSnapshot, 1}, {kReportMealEvent, 2}, {kReportMeterSettings, 3}});
    CReportPageDispatcher pages;
    FakeView view;
    // Attached before the set is handed over, so the cases that expect no change also show that
    // SetReportSet does not notify the viewer by itself.
    pages.SetView(&view);
    pages.SetReportSet(set, &settings, false);
    settingsPages = c.found;
    Canvas canvas(50, 50);
    pages.PaginateSettingsReport(pages.meterSettingsAnchor(), canvas.surface(), c.mode);
    // One draw is enough to count all pages, because the drawer returns the number.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].mode, kOutputScreen);  // counted as on screen
    EXPECT_EQ(seen[0].settingsIndex, 0);
    if (c.mode == kOutputScreen) {
      EXPECT_DOUBLE_EQ(seen[0].frame.width, kMeterSettingsPaginationFrame.width);
    }
    EXPECT_EQ(pages.pageMap().totalPageCount, c.total);
    EXPECT_EQ(pages.pageMap().printPageCount, c.print);
    EXPECT_EQ(pages.pageMap().pagesPerReport[2], c.reportPages);
    EXPECT_EQ(view.totalChanges, c.totalChanges);
    if (c.totalChanges) {
      // The model was given its total earlier, so a corrected count has to reach it too, or its
      // page line would show the old one.
      EXPECT_EQ(pages.ModelOfReport(2)->totalPageCount, c.total);
    }
    seen.clear();
  }

  // Without a meter-settings report nothing is counted.
  MakeSet({{kReportMealEvent, 2}});
  CReportPageDispatcher pages;
  pages.SetReportSet(set, &settings, false);
  Canvas canvas(50, 50);
  pages.PaginateSettingsReport(0, canvas.surface(), kOutputScreen);
  EXPECT_TRUE(seen.empty());
}

TEST_F(PageDispatcherTest, AnotherPageScrollsTheViewerBackToTheTop) {
  MakeSet({{kReportMealEvent, 3}});
  CReportPageDispatcher pages;
  FakeView view;
  pages.SetView(&view);
  pages.SetReportSet(set, &settings, false);
  Canvas canvas(50, 50);
  // The position starts at 0, so this draw needs no reset, whichever page was drawn last before. A
  // reset takes both another page and a position away from the top.
  pages.DrawReportPage(0, canvas.surface(), kOutputScreen, 1);
  view.scroll = 120;
  pages.DrawReportPage(0, canvas.surface(), kOutputScreen, 1);  // the same page: stays
  EXPECT_EQ(view.resets, 0);
  pages.DrawReportPage(1, canvas.surface(), kOutputScreen, 1);
  EXPECT_EQ(view.resets, 1);
  EXPECT_EQ(view.scroll, 0);
  pages.DrawReportPage(2, canvas.surface(), kOutputScreen, 1);  // at the top already
  EXPECT_EQ(view.resets, 1);
  EXPECT_EQ(LastDrawnPage, 2);
}

TEST_F(PageDispatcherTest, LogBookPagesAndTheirLastPage) {
  // One reading a day on 7 days: pages of 3, 3 and 1 day.
  RecordBuilder meter;
  for (int day = 1; day <= 7; ++day) meter.Glucose({2025, 6, day, 8, 0}, 100 + day);
  auto logbook = MakeModel(meter.Freeze(), Date(2025, 6, 1), Date(2025, 6, 7));
  // The page count is read while the local still owns the logbook, which moves into the set next
  // and replaces the plain model made here. The empty first report puts the logbook at item 1
  // while its pages still start at 0.
  MakeSet({{kReportSnapshot, 0}, {kReportLogBook, logbook->PageCount()}});
  set.reports[1].model = std::move(logbook);
  CReportPageDispatcher pages;
  pages.SetReportSet(set, &settings, false);
  EXPECT_EQ(pages.pageMap().totalPageCount, 3);
  EXPECT_EQ(pages.logBookItem(), 1);
  EXPECT_EQ(pages.logBookLastPage(), 2);
  EXPECT_EQ(pages.logBookLastPageDays(), 1);

  // Each page drawn in full through the dispatcher: the day bars (blue, or
  // grey at the weekend) stand three on the first page, one on the last.
  auto dayBars = [](const Canvas& c) {
    // Walks down one pixel column and counts runs of dark rows. A run counts at the moment it
    // reaches 15 rows, so a taller bar counts once and thin lines or text do not count.
    int bars = 0, run = 0;
    for (int y = 0; y < c.height(); ++y) {
      run = c.At(200, y).darkness() > 60 ? run + 1 : 0;
      if (run == 15) ++bars;
    }
    return bars;
  };
  Canvas first(1000, 1100), last(1000, 1100);
  pages.DrawReportPage(0, first.surface(), kOutputScreen, 1);
  pages.DrawReportPage(2, last.surface(), kOutputScreen, 1);
  cairo_surface_write_to_png(first.surface(), (LogBookSamplesDir() + "dispatch-logbook-page1.png").c_str());
  cairo_surface_write_to_png(last.surface(), (LogBookSamplesDir() + "dispatch-logbook-page3.png").c_str());
  EXPECT_EQ(dayBars(first), 3);
  EXPECT_EQ(dayBars(last), 1);
}

TEST_F(PageDispatcherTest, DailyStatisticsPagesFindTheirDay) {
  // Days of 5, 20 and 3 readings: 1, 2 and 1 pages.
  RecordBuilder meter;
  const int readings[] = {5, 20, 3};
  // Readings lie half an hour apart from 6:00, so even the 20 of the second day end at 15:30 and
  // stay on their date.
  for (int d = 0; d < 3; ++d)
    for (int i = 0; i < readings[d]; ++i) meter.Glucose({2025, 6, 10 + d, 6 + i / 2, (i % 2) * 30}, 90 + i);
  auto model = std::make_shared<DailyStatisticsReportModel>();
  model->Generate(meter.Freeze(), Date(2025, 6, 10), Date(2025, 6, 12));
  ASSERT_EQ(model->pagesPerDay(), (std::vector<int> {1, 2, 1}));

  MakeSet({{kReportSnapshot, 1}, {kReportDailyStatistics, model->PageCount()}});
  // Page 0 stays counted but has no model, so the daily statistics start at page 1 and their days
  // must be found from that offset.
  set.reports[0].model.reset();
  set.reports[1].model = model;
  CReportPageDispatcher pages;
  pages.SetReportSet(set, &settings, false);
  EXPECT_EQ(pages.pageMap().dailyStatisticsItem, 1);
  EXPECT_EQ(pages.pageMap().pagesPerDay, (std::vector<int32_t> {1, 2, 1}));
  const struct {
    // Page 3 is the report's page 2. June 10 takes one page, which leaves page 1 of June 11, the
    // second of that day. The page in the day counts from 1.
    int page, day, pageInDay;
  } cases[] = {{1, 10, 1}, {2, 11, 1}, {3, 11, 2}, {4, 12, 1}};
  Canvas canvas(1000, 1000);
  for (const auto& c : cases) {
    pages.DrawReportPage(c.page, canvas.surface(), kOutputScreen, 1);
    EXPECT_EQ(model->day, c.day) << c.page;
    EXPECT_EQ(model->pageInDay, c.pageInDay) << c.page;
    // Counts through the whole set, including the page of the first report.
    EXPECT_EQ(model->currentPageNumber, c.page + 1);
  }
}

}  // namespace

namespace {

TEST_F(PageDispatcherTest, LegacyMeterDailyStatisticsTakeTwoDaysAPage) {
  RecordBuilder meter;
  for (int d = 0; d < 5; ++d) meter.Glucose({2025, 6, 10 + d, 9, 0}, 100 + d);
  auto model = std::make_shared<DailyStatisticsReportModel>();
  // Set before Generate, so that the five days are paged in pairs: 2, 2 and 1 make three pages.
  model->legacyMeterFlag = 1;
  model->Generate(meter.Freeze(), Date(2025, 6, 10), Date(2025, 6, 14));
  ASSERT_EQ(model->PageCount(), 3);
  MakeSet({{kReportDailyStatistics, 3}});
  set.reports[0].model = model;
  CReportPageDispatcher pages;
  // The dispatcher hands its own legacy flag to the model with each page, so it has to be on here
  // too for the model to keep pairing days.
  pages.SetReportSet(set, &settings, true);
  // The last page has June 14 alone. Its second day must be 0 again, not the 13 left from the page
  // before.
  const struct {
    int page, day, secondDay;
    bool hasSecond;
  } cases[] = {{0, 10, 11, true}, {1, 12, 13, true}, {2, 14, 0, false}};
  Canvas canvas(1000, 1000);
  for (const auto& c : cases) {
    pages.DrawReportPage(c.page, canvas.surface(), kOutputScreen, 1);
    EXPECT_EQ(model->day, c.day) << c.page;
    EXPECT_EQ(model->secondDay, c.secondDay) << c.page;
    EXPECT_EQ(model->hasSecondDay, c.hasSecond) << c.page;
    EXPECT_EQ(model->legacyMeterFlag, 1);
  }
}

}  // namespace
