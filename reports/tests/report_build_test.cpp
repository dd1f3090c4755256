// Building a report set: which items are walked and built for current and
// legacy meters, what each build reads, the refused range, the automatic
// save, a worker whose builder fails, and the page counts of the daily
// statistics and logbook reports.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <stdexcept>

#include "reports/report_build.h"
#include "reports/report_output_state.h"
#include "reports/tests/drawing_test_support.h"

// Made where the model base is known (report_build_models.cpp).
std::shared_ptr<CModel> MakeTestModel();

namespace {

// The fixture replaces the real builders: each fake build records its item index and inputs in
// built and returns a model with the page count from pagesOfKind, so a test can compare what
// BuildReports asked for with the set it returned.
class ReportBuild : public DrawingTest {
 protected:
  CReportSettings settings;
  REPORT_BUILD_REQUEST request;
  std::vector<std::pair<int, REPORT_BUILD_INPUTS>> built;  // item index, inputs
  std::map<int, int> pagesOfKind = {{kReportSnapshot, 1}, {kReportModalDay, 1}, {kReportLogBook, 4},
                                    {kReportDailyStatistics, 5}, {kReportMealEvent, 2}, {kReportMeterSettings, 3}};

  void SetUp() override {
    DrawingTest::SetUp();
    LoadAssetLanguage("EN_US");
    // The date is pinned because it ends up in the automatic file name: tm_year counts from 1900
    // and tm_mon from 0, so 101, 1 and 3 become 020301.
    SetReportClockForTesting([] {
      std::tm t {};
      t.tm_year = 101, t.tm_mon = 1, t.tm_mday = 3, t.tm_hour = 12, t.tm_isdst = -1;
      return std::mktime(&t);  // 3 February 2001, local
    });
    settings.dateRange.start = {0, 3, 1, 2025};
    settings.dateRange.end = {0, 3, 14, 2025};
    request.settings = &settings;
    request.builderFor = [this](int kind) -> ReportItemBuilder {
      // A kind missing from the table, such as 7000, gets an empty builder, which BuildReports has
      // to skip rather than call.
      if (!pagesOfKind.count(kind)) return {};
      return [this, kind](int index, const REPORT_ITEM&, const REPORT_BUILD_INPUTS& inputs) {
        built.emplace_back(index, inputs);
        return BUILT_REPORT {MakeTestModel(), "Title " + std::to_string(kind), pagesOfKind[kind]};
      };
    };
  }
  void TearDown() override {
    SetReportClockForTesting({});
    DrawingTest::TearDown();
  }
  void setItems(std::initializer_list<int> kinds) {
    size_t i = 0;
    // Old items go first: the walk ends at the first empty item, so leftovers of a longer list
    // would be built too. The kinds must fit in settings.items, as the index is not checked.
    for (auto& item : settings.items) item.reset();
    for (int kind : kinds) settings.items[i++] = REPORT_ITEM {kind};
  }
};

// A legacy meter's walk covers four places but builds just 6110 and 6112, 1 + 4 pages; 6113 and
// 6111 are not reached. A current meter builds all six, where 6114 and 6115 add 5 together: 1 + 4
// + 5 + 5 + 1 = 16.
TEST_F(ReportBuild, WalksTheItemsThatTheMeterGets) {
  struct Case {
    const char* name;
    bool legacy;
    std::initializer_list<int> kinds;
    std::vector<int> builtItems;
    size_t walked;
    int pages;
  } cases[] = {
      {"a legacy meter walks four items", true, {6110, 6112, 6114, 6115, 6113, 6111}, {0, 1}, 4, 1 + 4},
      {"a current meter walks six", false, {6110, 6112, 6114, 6115, 6113, 6111}, {0, 1, 2, 3, 4, 5}, 6, 16},
      {"an unknown kind builds nothing", false, {6110, 7000, 6111}, {0, 2}, 3, 2},
      {"the list ends at the first empty item", false, {6113}, {0}, 1, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    built.clear();
    setItems(c.kinds);
    request.legacyMeter = c.legacy;
    const std::optional<REPORT_SET> set = BuildReports(request);
    ASSERT_TRUE(set);
    std::vector<int> items;
    for (const auto& [index, inputs] : built) items.push_back(index);
    EXPECT_EQ(items, c.builtItems);
    // A walked item that builds nothing still takes a place in reports but adds no title: 6110,
    // 7000, 6111 gives three reports and two titles.
    EXPECT_EQ(set->reports.size(), c.walked);
    EXPECT_EQ(set->titles.size(), c.builtItems.size());
    EXPECT_EQ(set->totalPages, c.pages);
  }
}

TEST_F(ReportBuild, EachBuildReadsTheRangeTargetsAndItsFirstPage) {
  setItems({6112, 6110, 6113});
  request.targetLow = 70, request.targetHigh = 180, request.hypoThreshold = 60;
  const std::optional<REPORT_SET> set = BuildReports(request);
  ASSERT_TRUE(set);
  EXPECT_EQ(set->rangeText, "Mar 01, 2025 - Mar 14, 2025 (14 days)");
  ASSERT_EQ(built.size(), 3u);
  // A report starts after the pages of those before it: 6112 has 4 pages, so 6110 starts at 4, and
  // its single page puts 6113 at 5.
  const int firstPages[] = {0, 4, 5};
  for (size_t i = 0; i < built.size(); ++i) {
    const REPORT_BUILD_INPUTS& inputs = built[i].second;
    EXPECT_EQ(inputs.firstPage, firstPages[i]);
    EXPECT_EQ(inputs.rangeText, set->rangeText);
    EXPECT_EQ(inputs.start.dayNumber, GetDayNumber(3, 1, 2025));
    EXPECT_EQ(inputs.targetHigh, 180);
    EXPECT_EQ(inputs.hypoThreshold, 60);
  }
  EXPECT_EQ(set->titles, (std::vector<std::string> {"Title 6112", "Title 6110", "Title 6113"}));
}

TEST_F(ReportBuild, NothingIsBuiltWithoutSettingsItemsOrAPossibleRange) {
  setItems({});
  EXPECT_FALSE(BuildReports(request));
  setItems({6110});
  settings.dateRange.start.year = 1899;
  EXPECT_FALSE(BuildReports(request));
  EXPECT_TRUE(built.empty());
  request.settings = nullptr;
  EXPECT_FALSE(BuildReports(request));
}

TEST_F(ReportBuild, AutoSaveWritesTheSetUnderItsSafeName) {
  ScratchDir out;
  setItems({6110, 6112});
  settings.autoSave = {1, 2, out.path() + "reports"};
  // Name style 2 uses this string, and its slash becomes an underscore; with the pinned date the
  // file is .._id_020301.pdf, directly inside the folder.
  request.nameSource.strings[3] = "../id";
  int drawn = 0;
  request.pageDrawer = [&drawn](const REPORT_SET&) -> ReportPageDrawer {
    return [&drawn](int, cairo_surface_t* surface, int, int) {
      ++drawn;
      cairo_t* cr = cairo_create(surface);
      cairo_show_page(cr);
      cairo_destroy(cr);
    };
  };
  ASSERT_TRUE(BuildReports(request));
  EXPECT_EQ(drawn, 5);
  EXPECT_TRUE(std::filesystem::exists(out.path() + "reports/.._id_020301.pdf"));
}

TEST_F(ReportBuild, TheWorkerEndsDoneEvenWhenABuildFails) {
  setItems({6110});
  // Starting at 1 lets the builder's check prove that the worker lowered the flag first; the 1 at
  // the end then shows it was raised again although the builder threw.
  std::atomic<int> done {1};
  request.builderFor = [&done](int) -> ReportItemBuilder {
    return [&done](int, const REPORT_ITEM&, const REPORT_BUILD_INPUTS&) -> BUILT_REPORT {
      EXPECT_EQ(done.load(), 0);
      throw std::runtime_error("no data");
    };
  };
  EXPECT_FALSE(RunReportCreation(request, done));
  EXPECT_EQ(done.load(), 1);
}

TEST(ReportPages, DailyStatisticsDaysAndLogBooks) {
  // The first page holds 8 points and each further page 30: 38 = 8 + 30 still fits two pages, 39
  // needs a third, and 69 is one more than 8 + 30 + 30.
  const std::pair<int, int> days[] = {{0, 1}, {8, 1}, {9, 2}, {38, 2}, {39, 3}, {40, 3}, {68, 3}, {69, 4}};
  for (const auto& [points, pages] : days) EXPECT_EQ(DailyStatisticsDayPages(points), pages) << points;
  struct Case {
    int days, pages, lastPageDays;
  } books[] = {{10, 4, 1}, {9, 3, 0}, {0, 1, 0}, {1, 1, 1}, {5, 2, 2}};
  // A logbook page holds three days, and no days still give one page. lastPageDays is the
  // remainder: 10 = 3 x 3 + 1 gives 4 pages and 1, while 9 gives 3 pages and 0, so 0 can also mean
  // a full last page.
  for (const Case& c : books) {
    SCOPED_TRACE(c.days);
    EXPECT_EQ(LogBookPages(c.days).pages, c.pages);
    EXPECT_EQ(LogBookPages(c.days).lastPageDays, c.lastPageDays);
  }
}

}  // namespace
