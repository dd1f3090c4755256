// The modal-day page of the bundled sample meter and of the same meter in
// mmol/L, built as the program builds it and drawn through the page
// dispatcher on screen, into a PDF file and for printing: the PDF's texts
// hold every cell the figures give, and PNGs of the pages are written beside
// the other report samples for a person to look at.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <set>
#include <sstream>
#include <vector>

#include "shell/app_config.h"
#include "reports/bar_graph.h"
#include "reports/modal_day_model.h"
#include "reports/page_dispatcher.h"
#include "reports/report_build_request.h"
#include "reports/report_output.h"
#include "reports/report_output_state.h"
#include "reports/tests/logbook_test_support.h"
#include "reports/tests/report_set_test_support.h"
#include "reports/tests/report_test_support.h"
#include "tools/qelreport/meter_file.h"

namespace {

CUIRenderer* fakeHost() {
  static int host;
  return reinterpret_cast<CUIRenderer*>(&host);
}

std::set<std::string> tokens(const std::string& text) {
  std::set<std::string> out;
  std::istringstream in(text);
  for (std::string word; in >> word;) out.insert(word);
  return out;
}

std::string trimmed(const std::string& s) {
  const size_t a = s.find_first_not_of(' ');
  return a == std::string::npos ? "" : s.substr(a, s.find_last_not_of(' ') - a + 1);
}

int colourBlocks(const Canvas& canvas, int n) {
  int blocks = 0;
  for (int by = 0; by + n <= canvas.height(); by += n)
    for (int bx = 0; bx + n <= canvas.width(); bx += n) {
      int sum[3] = {0, 0, 0};
      for (int y = by; y < by + n; ++y)
        for (int x = bx; x < bx + n; ++x) {
          const Rgb p = canvas.At(x, y);
          sum[0] += p.r, sum[1] += p.g, sum[2] += p.b;
        }
      if ((std::max({sum[0], sum[1], sum[2]}) - std::min({sum[0], sum[1], sum[2]})) / (n * n) > 24) ++blocks;
    }
  return blocks;
}

class ModalDayPage : public LogBookTest {
 protected:
  void SetUp() override {
    LogBookTest::SetUp();
    SetTestReportClock(true);
    SetTestMarginSource(true);
    record_ = std::make_unique<DeviceObject>();
    std::string error;
    ASSERT_TRUE(LoadMeterFile(QEL_SAMPLE_FILE, *record_, &error)) << error;
    settings_.dateRange.start = {0, 6, 3, 2025};
    settings_.dateRange.end = {0, 6, 30, 2025};
    settings_.targets.useCustomTarget = 1;
    settings_.targets.customTargetMin = 70;
    settings_.targets.customTargetMax = 180;
    settings_.targets.hypoThreshold = 70;
    settings_.printColor = 1;
    settings_.items[0] = REPORT_ITEM {kReportModalDay};
    samples_ = LogBookSamplesDir();
  }
  void TearDown() override {
    SetTestMarginSource(false);
    SetTestReportClock(false);
    LogBookTest::TearDown();
  }

  std::optional<REPORT_SET> Build(const DeviceObject& record) {
    return BuildReports(MakeReportBuildRequest(&settings_, ReportSource::Freeze(record), false, false));
  }

  std::unique_ptr<DeviceObject> record_;
  CReportSettings settings_;
  std::string samples_;
};

TEST_F(ModalDayPage, TheSampleAndAnMmolMeterShowEveryFigure) {
  if (!HavePoppler()) GTEST_SKIP() << "poppler-utils are not installed";
  auto mmol = std::make_unique<DeviceObject>();
  CopyDeviceObject(*mmol, *record_);
  mmol->glucoseUnit = 0;
  // The sample with its calculator in mode 2: carbohydrate and ratio rows.
  auto mode2 = std::make_unique<DeviceObject>();
  CopyDeviceObject(*mode2, *record_);
  mode2->insulinCalcActive = 2;
  mode2->carbRatioPerPeriod = 1;
  for (int band = 1; band <= 4; ++band) mode2->carbRatio[band] = 8 + 2 * band;
  // The legend's above-range marker names the range in the meter's unit.
  struct Meter {
    const char* name;
    const DeviceObject* record;
    const char* legendTarget;
    const char* legendAbove;
  } meters[] = {{"sample", record_.get(), "Target range (70-180) mg/dL", "Above 350 mg/dL"},
                {"mmol", mmol.get(), "Target range (3.9-10.0) mmol/L", "Above 19.4 mmol/L"},
                {"mode2", mode2.get(), "Target range (70-180) mg/dL", "Above 350 mg/dL"}};
  for (const Meter& m : meters) {
    SCOPED_TRACE(m.name);
    const std::optional<REPORT_SET> set = Build(*m.record);
    ASSERT_TRUE(set);
    ASSERT_EQ(set->totalPages, 1);
    EXPECT_EQ(set->titles, std::vector<std::string> {"Modal day"});
    auto* model = dynamic_cast<CModalDayReportModel*>(set->reports[0].model.get());
    ASSERT_TRUE(model);
    ASSERT_TRUE(model->data());
    const MODAL_DAY_TEXTS texts = BuildModalDayTexts(*model->data(), model->Setup());

    CReportPageDispatcher pages;
    pages.SetReportSet(*set, &settings_, false);
    pages.SetHost(fakeHost());
    EXPECT_TRUE(pages.CanDrawReport(0));
    const std::string base = samples_ + "modal-day-" + m.name;
    ASSERT_TRUE(SaveAsPdf(base + ".pdf", 1, pages.PageDrawer()));
    EXPECT_EQ(ModalDayGraphDrawing, 0);
    RunCommand("pdftoppm -png -r 100 -singlefile '" + base + ".pdf' '" + base + "'");
    EXPECT_TRUE(std::filesystem::exists(base + ".png"));

    const std::string text = PdfText(base + ".pdf");
    for (const char* must : {"Modal day", "Hourly glucose", "Standard deviation", "Highest", "Lowest",
                             "Readings per day", "Night", "Morning", "Midday", "Evening", "Insulin calculator",
                             "Total insulin", "Page 1 of 1", "Anna", "PX-4711", "SN0042", m.legendTarget,
                             m.legendAbove})
      EXPECT_NE(text.find(must), std::string::npos) << must;
    EXPECT_EQ(text.find(m.record->glucoseUnit ? "mmol" : "mg/dL"), std::string::npos);
    EXPECT_NE(text.find(set->rangeText), std::string::npos);
    const std::set<std::string> words = tokens(text);
    for (const std::string& hour : texts.hours) EXPECT_TRUE(words.count(trimmed(hour))) << hour;
    for (const auto& row : texts.statistics)
      for (const std::string& cell : row) EXPECT_TRUE(words.count(cell)) << cell;
    for (const std::string& cell : texts.overall) EXPECT_TRUE(words.count(cell)) << cell;
    for (const auto& row : texts.insulin)
      for (const std::string& cell : row) EXPECT_TRUE(words.count(cell)) << cell;
    if (texts.carbRow) {
      EXPECT_NE(text.find(texts.carbLabel), std::string::npos);
      for (const std::string& cell : texts.carbohydrate) EXPECT_TRUE(words.count(cell)) << cell;
    }
    for (const auto& row : texts.settings)
      for (const std::string& cell : row)
        for (const std::string& part : tokens(cell)) EXPECT_TRUE(words.count(part)) << cell;

    // The screen page and the print page, as images.
    Canvas screen(1100, 1000);
    pages.DrawReportPage(0, screen.surface(), kOutputScreen, 1);
    cairo_surface_write_to_png(screen.surface(), (base + "-screen.png").c_str());
    EXPECT_EQ(ModalDayGraphDrawing, 0);
    // The screen title in the title blue at its baseline (42).
    EXPECT_FALSE(screen.Box({20, 20, 300, 45}, [](const Rgb& p) { return p.b > 150 && p.r < 100; }).IsEmpty());
    Canvas print(1200, 900);
    pages.DrawReportPage(0, print.surface(), kOutputPrint, 0);
    cairo_surface_write_to_png(print.surface(), (base + "-print-bw.png").c_str());
    // Print pages draw text with subpixel anti-aliasing, whose fringes have
    // colour even on a grey page; blocks of colour come from a colour page.
    Canvas printColour(1200, 900);
    pages.DrawReportPage(0, printColour.surface(), kOutputPrint, 1);
    EXPECT_GT(colourBlocks(printColour, 4), 10 * colourBlocks(print, 4) + 20);
  }
}

// The sample's page holds every cell text qelreport prints for the same
// period and targets.
TEST_F(ModalDayPage, ThePageHoldsTheCellsQelreportPrints) {
  if (!HavePoppler()) GTEST_SKIP() << "poppler-utils are not installed";
  const std::optional<REPORT_SET> set = Build(*record_);
  ASSERT_TRUE(set);
  CReportPageDispatcher pages;
  pages.SetReportSet(*set, &settings_, false);
  pages.SetHost(fakeHost());
  const std::string pdf = samples_ + "modal-day-qelreport-check.pdf";
  ASSERT_TRUE(SaveAsPdf(pdf, 1, pages.PageDrawer()));
  const std::set<std::string> words = tokens(PdfText(pdf));

  std::istringstream lines(RunCommand(std::string("'") + QEL_QELREPORT + "' modalday '" + QEL_SAMPLE_FILE +
                                      "' --today 2025-06-30 --targets 70,180 --hypo 70"));
  int cells = 0;
  for (std::string line; std::getline(lines, line);) {
    const size_t blank = line.find(' ');
    if (blank == std::string::npos) continue;
    const std::string key = line.substr(0, blank), value = line.substr(blank + 1);
    const bool drawn = key.rfind("table.", 0) == 0 || key.rfind("bands.", 0) == 0 || key.rfind("legend.", 0) == 0;
    if (!drawn || (key.size() > 5 && key.substr(key.size() - 5) == "_fill")) continue;
    for (const std::string& word : tokens(value)) {
      EXPECT_TRUE(words.count(word)) << key << " " << value;
      ++cells;
    }
  }
  EXPECT_GT(cells, 150);
}

// The German pages of the sample and of the same meter in mmol/L: their
// texts, and pictures to look at.
TEST_F(ModalDayPage, TheGermanPageReads) {
  if (!HavePoppler()) GTEST_SKIP() << "poppler-utils are not installed";
  LoadAssetLanguage("DE_DE");
  SetAppLanguage("DE_DE");
  auto mmol = std::make_unique<DeviceObject>();
  CopyDeviceObject(*mmol, *record_);
  mmol->glucoseUnit = 0;
  const struct {
    const char* name;
    const DeviceObject* record;
    std::vector<const char*> unitTexts;
  } meters[] = {{"", record_.get(), {"Zielbereich (70-180) mg/dl", "Über 350 mg/dl"}},
                {"-mmol", mmol.get(), {"Über 19,4 mmol/l"}}};
  for (const auto& m : meters) {
    SCOPED_TRACE(m.name);
    const std::optional<REPORT_SET> set = Build(*m.record);
    ASSERT_TRUE(set);
    CReportPageDispatcher pages;
    pages.SetReportSet(*set, &settings_, false);
    pages.SetHost(fakeHost());
    const std::string base = samples_ + "modal-day-de" + m.name;
    ASSERT_TRUE(SaveAsPdf(base + ".pdf", 1, pages.PageDrawer()));
    RunCommand("pdftoppm -png -r 100 -singlefile '" + base + ".pdf' '" + base + "'");
    const std::string text = PdfText(base + ".pdf");
    for (const char* must :
         {"Modaler Tag", "Glukose pro Stunde", "Standardabweichung", "Insulinrechner", "Morgen", "Abend",
          "Messwerte pro Tag"})
      EXPECT_NE(text.find(must), std::string::npos) << must;
    for (const char* must : m.unitTexts) EXPECT_NE(text.find(must), std::string::npos) << must;
  }
}

// Two modal-day reports of one set each keep their own figures: the first
// one going does not take the second one's away.
TEST_F(ModalDayPage, EachModelOwnsItsFigures) {
  settings_.items[1] = REPORT_ITEM {kReportModalDay};
  std::optional<REPORT_SET> set = Build(*record_);
  ASSERT_TRUE(set);
  ASSERT_EQ(set->totalPages, 2);
  auto* first = dynamic_cast<CModalDayReportModel*>(set->reports[0].model.get());
  auto* second = dynamic_cast<CModalDayReportModel*>(set->reports[1].model.get());
  ASSERT_TRUE(first && second);
  ASSERT_TRUE(first->data() && second->data());
  EXPECT_NE(first->data(), second->data());
  const double mean = second->data()->rows[2][0];
  set->reports[0].model.reset();
  EXPECT_EQ(second->data()->rows[2][0], mean);
  CReportPageDispatcher pages;
  pages.SetReportSet(*set, &settings_, false);
  Canvas canvas(1100, 1000);
  pages.DrawReportPage(1, canvas.surface(), kOutputScreen, 1);
  EXPECT_GT(canvas.InkCount({200, 100, 800, 300}), 100);
}

// The table's closing line lies under its last label row, level with the
// bottom of the last band row, whatever rows the calculator gives; nothing
// crosses the band cells one row higher.
TEST_F(ModalDayPage, TheTableIsClosedUnderItsLastRow) {
  const auto source = ReportSource::Freeze(*record_);
  const CTransformerData data(*source, 70, 180, 70, Date(2025, 6, 3), Date(2025, 6, 30));
  const struct {
    const char* name;
    bool calculatorOn;
    int mode;
    int rowsBelowStatistics;  // rows from the last statistic row's bottom to the table's bottom
  } cases[] = {{"calculator off", false, 0, 4},  // heading, three insulin rows
               {"mode 1", true, 1, 8},           // heading, four insulin rows, heading, two settings rows
               {"mode 2", true, 2, 11}};         // heading, carbohydrate, heading, four insulin, heading, three
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MODAL_DAY_SETUP setup = ModalDaySetup(*source, false, 70, 180);
    setup.calculatorOn = c.calculatorOn;
    setup.insulinMode = c.mode;
    const MODAL_DAY_TEXTS texts = BuildModalDayTexts(data, setup);
    Canvas canvas(920, 560);
    MODAL_DAY_PAGE page;
    page.cr = canvas.cr();
    page.mode = kOutputPdf;
    page.width = 890;
    page.x = 10;
    page.y = 10;
    page.data = &data;
    page.setup = &setup;
    page.texts = &texts;
    CModalDayTableView table;
    table.Draw(page);
    const int bottom = 10 + 36 + 108 + 18 * c.rowsBelowStatistics;
    // A strip inside the first band cell, clear of its centred text.
    const int x = static_cast<int>(10 + 0.2 * 890) + 6;
    EXPECT_GT(canvas.Darkest({x, bottom - 1, x + 20, bottom + 1}).darkness(), 60);
    EXPECT_TRUE(canvas.Darkest({x, bottom - 18 - 1, x + 20, bottom - 18 + 1}).white());
    EXPECT_TRUE(canvas.Darkest({x, bottom + 2, x + 20, bottom + 60}).white());
  }
}

// Without statistics the page still has its title and legend; a frame
// without size draws nothing.
TEST_F(ModalDayPage, AModelWithoutFiguresDrawsTitleAndLegend) {
  CModalDayReportModel model;
  model.SetTitles("Modal day", "Jun 03, 2025 - Jun 30, 2025");
  model.SetTargets(70, 180, 70);
  REPORT_LABEL labels[6];
  for (int i = 0; i < 6; ++i) labels[i].text = "Label " + std::to_string(i);
  ModalDayLabels = labels;
  ModalDayColour = 1;
  ModalDayPageFrame = ModalDayFrame(kOutputScreen, 900, 700);
  Canvas canvas(900, 700);
  model.DrawPage(canvas.surface(), kOutputScreen);
  EXPECT_GT(canvas.InkCount({20, 20, 400, 80}), 50);   // title and range line
  EXPECT_GT(canvas.InkCount({20, 90, 900, 150}), 50);  // the legend under the title
  EXPECT_EQ(canvas.InkCount({20, 160, 900, 700}), 0);  // no graph, no table
  EXPECT_EQ(ModalDayGraphDrawing, 0);

  Canvas empty(900, 700);
  ModalDayPageFrame.width = 0;
  model.DrawPage(empty.surface(), kOutputScreen);
  EXPECT_EQ(empty.InkCount({0, 0, 900, 700}, 1), 0);
  ModalDayLabels = nullptr;
}

}  // namespace
