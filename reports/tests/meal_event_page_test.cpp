// The meal-event pages of the bundled sample meter, of an mmol/L copy of it
// and of a generated 60-day meter, built as the program builds them and
// drawn through the page dispatcher: page counts, window headings, legend,
// the summary row on the last page only, and pictures of the pages.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <regex>

#include "shell/app_config.h"
#include "reports/meal_event_model.h"
#include "reports/page_dispatcher.h"
#include "reports/report_build_request.h"
#include "reports/report_output.h"
#include "reports/report_output_state.h"
#include "reports/tests/logbook_test_support.h"
#include "reports/tests/report_set_test_support.h"
#include "reports/tests/report_test_support.h"
#include "tools/qelreport/meter_file.h"
#include "tools/qelsample/sample_meter.h"

namespace {

// Gives the dispatcher a non-null host without a real renderer. It points to a plain int, so it
// serves as an address only.
CUIRenderer* fakeHost() {
  static int host;
  return reinterpret_cast<CUIRenderer*>(&host);
}

// Sets the test clock, the test margin source and one meal-event report item on top of the logbook
// fixture. The clock and the source are switched off again before the base teardown, in reverse
// order.
class MealEventPages : public LogBookTest {
 protected:
  void SetUp() override {
    LogBookTest::SetUp();
    SetTestReportClock(true);
    SetTestMarginSource(true);
    // Targets and item limits are given in mg/dL for every meter, including the one that shows
    // mmol/L.
    settings_.targets.useCustomTarget = 1;
    settings_.targets.customTargetMin = 70;
    settings_.targets.customTargetMax = 180;
    settings_.targets.hypoThreshold = 70;
    settings_.printColor = 1;
    // The 70 and 130 return in the legend as the range before a meal. For the mmol/L meter they
    // are divided by about 18 and print as 3.9 and 7.2.
    settings_.items[0] = REPORT_ITEM {kReportMealEvent, 70, 130, 100, 180};
  }
  void TearDown() override {
    SetTestMarginSource(false);
    SetTestReportClock(false);
    LogBookTest::TearDown();
  }
  // The build request and the dispatcher receive a pointer to these settings, so they are a member
  // that outlives both. Only the date range changes from meter to meter.
  CReportSettings settings_;
};

// Runs the same checks over three meters: the bundled sample, a copy that differs only in its
// unit, and a generated one with a fixed seed. The text is read back from a PDF file, so the test
// is skipped without poppler.
TEST_F(MealEventPages, PagesHeadingsLegendAndTotal) {
  if (!HavePoppler()) GTEST_SKIP() << "poppler-utils are not installed";
  auto sample = std::make_unique<DeviceObject>();
  std::string error;
  ASSERT_TRUE(LoadMeterFile(QEL_SAMPLE_FILE, *sample, &error)) << error;
  auto mmol = std::make_unique<DeviceObject>();
  CopyDeviceObject(*mmol, *sample);
  mmol->glucoseUnit = 0;
  auto sixty = std::make_unique<DeviceObject>();
  SampleOptions options;
  options.seed = 60;
  options.days = 60;
  options.end = {2025, 6, 30};
  MeterCollectionPtr generated = makeSampleMeter(options);
  ASSERT_TRUE(generated);
  FillReportRecord(*generated, *sixty);
  struct Meter {
    const char* name;
    const DeviceObject* record;
    int days;
    const char* before;
  } meters[] = {{"sample", sample.get(), 28, "Before meal: 70 - 130 mg/dL"},
                {"mmol", mmol.get(), 28, "Before meal: 3.9 - 7.2 mmol/L"},
                {"sixty", sixty.get(), 60, "Before meal: 70 - 130 mg/dL"}};
  for (const Meter& m : meters) {
    SCOPED_TRACE(m.name);
    DATE_RECORD start;
    // Both ends of the range count, hence the minus one: 28 days ending on June 30 start on June
    // 3, and 60 days start on May 2.
    DayOrdinalToDate(GetDayOrdinal(6, 30, 2025) - (m.days - 1), start.month, start.day, start.year);
    settings_.dateRange.start = start;
    settings_.dateRange.end = {0, 6, 30, 2025};
    const std::optional<REPORT_SET> set =
        BuildReports(MakeReportBuildRequest(&settings_, ReportSource::Freeze(*m.record), false, false));
    ASSERT_TRUE(set);
    auto* model = dynamic_cast<CMealEvent_ReportModel*>(set->reports[0].model.get());
    ASSERT_TRUE(model);
    // The expected page count comes from the days the built window holds, not from the length of
    // the range asked for.
    const int n = model->window(0)->dayCount;
    EXPECT_EQ(set->totalPages, MealEventPageCount(n));
    EXPECT_EQ(set->titles, std::vector<std::string> {"Meal event"});

    CReportPageDispatcher pages;
    pages.SetReportSet(*set, &settings_, false);
    pages.SetHost(fakeHost());
    EXPECT_TRUE(pages.CanDrawReport(0));
    const std::string base = LogBookSamplesDir() + "meal-event-" + m.name;
    ASSERT_TRUE(SaveAsPdf(base + ".pdf", set->totalPages, pages.PageDrawer()));
    // Must hold before the loop, which asks poppler for each page up to totalPages by number.
    ASSERT_EQ(PdfPageCount(base + ".pdf"), set->totalPages);
    for (int page = 1; page <= set->totalPages; ++page) {
      SCOPED_TRACE(page);
      // Each page is read alone, so a heading missing from one page cannot be covered by its
      // neighbour.
      const std::string text = PdfText(base + ".pdf", page, page);
      for (const char* must : {"Meal event", "Breakfast", "Lunch", "Dinner", "5am - 11am", "Legend",
                               "Above target", "Below target", m.before})
        EXPECT_NE(text.find(must), std::string::npos) << must;
      // The first page's graphs label their hours after the meal.
      if (page == 1) {
        for (const char* must : {"-1 hr", "1 hr", "2 hr", "3 hr"})
          EXPECT_NE(text.find(must), std::string::npos) << must;
      }
      // The summary row (its label, then the first window's mean) closes the last page only.
      EXPECT_EQ(std::regex_search(text, std::regex("Average +[0-9]")), page == set->totalPages);
      // Pictures are kept of the first and last page only; -singlefile stops pdftoppm from adding
      // a page number of its own to the name.
      if (page == 1 || page == set->totalPages)
        RunCommand("pdftoppm -png -r 100 -f " + std::to_string(page) + " -l " + std::to_string(page) +
                   " -singlefile '" + base + ".pdf' '" + base + "-" + std::to_string(page) + "'");
    }
    // The tool reads the sample file itself, so its figures can be compared with this meter only.
    if (m.record == sample.get()) {
      // qelreport counts the same pages and gives the day rows the table shows.
      const std::string figures = RunCommand(std::string("'") + QEL_QELREPORT + "' meals '" + QEL_SAMPLE_FILE +
                                             "' --today 2025-06-30");
      // The newline ends the number: without it, an expected 3 would also match 30.
      EXPECT_NE(figures.find("pages.pages " + std::to_string(set->totalPages) + "\n"), std::string::npos)
          << figures.substr(0, 400);
      const size_t at = figures.find("breakfast.day0_pre_glucose ");
      ASSERT_NE(at, std::string::npos);
      // The key with its trailing space is 27 characters long, and the value runs from there to
      // the line's end. A key at 100 with the newline at 130 leaves 130 - 100 - 27 = 3 characters.
      const std::string value = figures.substr(at + 27, figures.find('\n', at) - at - 27);
      EXPECT_NE(PdfText(base + ".pdf", 1, 1).find(value), std::string::npos) << value;
    }
    // Written for viewing only; no pixel of it is checked.
    Canvas screen(1100, 800);
    pages.DrawReportPage(0, screen.surface(), kOutputScreen, 1);
    cairo_surface_write_to_png(screen.surface(), (base + "-screen.png").c_str());
  }
}

// Both limits belong to the range: 70 and 130 stay unshaded while 69 and 131 are shaded. The greys
// are 135/255 below and 208/255 above, so a low value is the darker one.
TEST(MealShading, OnlyValuesOutsideTheTargetsAreShaded) {
  struct Case {
    float value;
    bool shaded;
    double grey;  // the black-and-white shade
  } cases[] = {{70, false, 0}, {130, false, 0}, {69, true, 0.5294117647058824}, {131, true, 0.8156862745098039}};
  for (const Case& c : cases) {
    REPORT_RGB fill {1, 1, 1};
    EXPECT_EQ(ShadeCellByRange(c.value, 70, 130, true, fill), c.shaded) << c.value;
    if (c.shaded) {
      EXPECT_DOUBLE_EQ(fill.red, c.grey);
    }
  }
}

}  // namespace
