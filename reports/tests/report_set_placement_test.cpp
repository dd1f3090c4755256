// What the viewer shows of a built set: the logbook's column header goes only
// when a logbook was built without a snapshot or modal day; the viewer sits
// below the panel; the counter starts at the first page or says "No data".

#include <gtest/gtest.h>

#include "reports/report_model.h"
#include "reports/report_set_placement.h"

namespace {

REPORT_SET setOf(std::initializer_list<std::pair<int, bool>> reports) {  // kind, built
  REPORT_SET set;
  for (const auto& [kind, built] : reports) {
    BUILT_REPORT report;
    report.kind = kind;
    if (built) {
      report.model = std::make_shared<CModel>();
      report.title = std::to_string(kind);
      report.pages = 2;
      set.titles.push_back(report.title);
    }
    set.totalPages += report.pages;
    set.reports.push_back(report);
  }
  return set;
}

TEST(ReportSetPlacement, LogBookHeaderViewerAndCounter) {
  struct Case {
    const char* name;
    REPORT_SET set;
    bool hideHeader;
    const char* counter;
  } cases[] = {
      {"a logbook alone", setOf({{kReportLogBook, true}, {kReportDailyStatistics, true}}), true, "1 / 4"},
      {"a logbook after a snapshot", setOf({{kReportSnapshot, true}, {kReportLogBook, true}}), false, "1 / 4"},
      {"a modal day that built nothing keeps no header",
       setOf({{kReportModalDay, false}, {kReportLogBook, true}}), true, "1 / 2"},
      {"a logbook that built nothing", setOf({{kReportLogBook, false}}), false, "No data"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const REPORT_SET_PLACEMENT placement = PlaceReportSet(c.set, ui::Rect(10, 20, 900, 700));
    EXPECT_EQ(placement.hideLogBookHeader, c.hideHeader);
    EXPECT_EQ(placement.counterText, c.counter);
    EXPECT_EQ(placement.titles, c.set.titles);
    EXPECT_EQ(placement.viewerRect, ui::Rect(10, 100, 900, 700));
  }
}

}  // namespace
