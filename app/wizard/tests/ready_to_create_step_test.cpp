// The wizard's ready-to-create step (report screen 7) on the host fixture:
// its buttons of one width in English and German, print and create shut
// while no report is chosen, and the four ways on. Create and print both
// write the saved settings and have the viewer build from them, over the
// bundled sample meter; print sends the very pages create shows to the
// print stand-in.

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "app/host/navigation.h"
#include "app/wizard/ready_to_create_step.h"
#include "app/wizard/report_tiles.h"
#include "app/wizard/report_viewer_screen.h"
#include "app/wizard/tests/report_screens_test_support.h"
#include "reports/report_ctrl_panel.h"
#include "reports/report_viewer.h"
#include "shell/dates.h"
#include "tools/qelreport/meter_file.h"

namespace {

using wizardtest::ReportScreensTest;

class ReadyToCreate : public ReportScreensTest {
 protected:
  void SetUp() override {
    ReportScreensTest::SetUp();
    RegisterReportViewerScreen();
    host_->reportsChosen = 1;
  }
  void TearDown() override {
    RegisterScreenBuilder(kGroupReport, "ReportViewer", nullptr);
    ReportScreensTest::TearDown();
  }

  CReportReadyToCreateView* Step() { return Slot<CReportReadyToCreateView>(kReportReadyToCreate); }
  CReportView* Viewer() { return dynamic_cast<CReportView*>(host_->reportView); }

  // The bundled sample meter (its readings end on 30 June 2025, the report
  // clock's today). The saved settings ask for the snapshot and the
  // logbook; the working copy still holds an older choice, the modal day.
  void SampleMeterWithTwoSavedReports() {
    std::string error;
    ASSERT_TRUE(LoadMeterFile(QEL_SAMPLE_FILE, host_->meterData, &error)) << error;
    host_->meterData.setupDone = 1;
    host_->meterPresent.store(1);
    SetReportClockForTesting([] { return std::time_t {1751284800}; });  // 30 June 2025, 12:00 UTC
    for (CReportSettings* s : {&host_->reportSettings, &host_->reportSettingsCopy}) {
      s->items = {};
      s->dateRange.start = {0, 6, 17, 2025};
      s->dateRange.end = {0, 6, 30, 2025};
      s->autoSave.enabled = 0;
      s->quickPrint = 0;
    }
    host_->reportSettings.items[0] = REPORT_ITEM {kReportSnapshot};
    host_->reportSettings.items[1] = REPORT_ITEM {kReportLogBook};
    host_->reportSettingsCopy.items[0] = REPORT_ITEM {kReportModalDay};
  }
  // The kinds of the reports the viewer built, in order.
  std::vector<int> ViewerKinds() {
    std::vector<int> kinds;
    if (CReportView* v = Viewer())
      for (const BUILT_REPORT& r : v->reportSet().reports) kinds.push_back(r.kind);
    return kinds;
  }
  // The report-settings file's item line starts with the saved first kind
  // and names the second.
  void ExpectFileHoldsTheSavedItems() {
    const std::vector<std::string> lines = FileLines();
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[2].rfind("6110\t", 0), 0u) << lines[2];
    EXPECT_NE(lines[2].find("~\t6112\t"), std::string::npos) << lines[2];
  }
};

// The four buttons after the equal-width rule: back, print and create side
// by side from x = 1 (in German back and print share the wider of their two
// widths, create the widest), the finish button as wide as the widest and
// moved left by what it grew and by the language's own shift.
TEST_F(ReadyToCreate, ButtonsTakeOneWidthInEnglishAndGerman) {
  const struct {
    const char* language;
    int finishShift;
  } cases[] = {{"EN_US", 0}, {"DE_DE", 55}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.language);
    Language(c.language);
    Show(kReportReadyToCreate);
    CReportReadyToCreateView* step = Step();
    ASSERT_NE(step, nullptr);
    // Host 1024 x 640: the view at (0.2 W, 0), 0.78 W wide.
    EXPECT_EQ(InHost(step), ui::Rect(204, 0, 1002, 640));
    // Each button's width before the rule: its place, or its caption when
    // that is wider (at least 80).
    auto made = [](CTxGradiantButton& b, int place) {
      const int caption = b.GetCaptionWidth();
      return caption > place ? std::max(caption, 80) : place;
    };
    const int back = made(step->backButton(), 120), print = made(step->printButton(), 120);
    const int create = made(step->createButton(), 140), finish = made(step->finishButton(), 120);
    const int widest = std::max({back, print, create, finish});
    const bool german = std::string(c.language) == "DE_DE";
    const int pair = german ? std::max(back, print) : widest;
    const ui::Rect b = step->backButton().GetRectInParent();
    const ui::Rect p = step->printButton().GetRectInParent();
    const ui::Rect k = step->createButton().GetRectInParent();
    const ui::Rect f = step->finishButton().GetRectInParent();
    EXPECT_EQ(b, ui::Rect(1, b.top, 1 + pair, b.top + 30));
    EXPECT_EQ(p, ui::Rect(b.right + 20, b.top, b.right + 20 + pair, b.top + 30));
    EXPECT_EQ(k, ui::Rect(p.right + 20, b.top, p.right + 20 + widest, b.top + 30));
    // The finish place's right edge is 0.98 W + 1 = 783 (view 798 wide).
    EXPECT_EQ(f, ui::Rect(783 - c.finishShift - widest, b.top, 783 - c.finishShift, b.top + 30));
    EXPECT_EQ(f.top, b.top);
    if (!german) {
      // The English captions fit their places: all four become 140 wide.
      EXPECT_EQ(widest, 140);
      EXPECT_EQ(p.left, 161);
      EXPECT_EQ(k.left, 321);
      EXPECT_EQ(f.left, 663 - 20);
    }
    EXPECT_TRUE(step->printButton().IsWindowEnabled());
    EXPECT_TRUE(step->createButton().IsWindowEnabled());
    // The texts under the indicator, the buttons below the last one.
    EXPECT_LT(step->text().GetRectInParent().bottom, b.top);
    SnapshotMain(german ? "wizard-ready-to-create-de" : "wizard-ready-to-create-en");
    Show(kReportReadyScreen);
  }
}

// The step lists what the user chose: the saved reports in list order (a
// slot left empty by the report step skipped, a legacy meter's meal-event
// and meter-settings reports left out) and the time frame.
TEST_F(ReadyToCreate, TheStepListsTheChosenReportsAndTheTimeFrame) {
  const auto item = [](int32_t kind) { return std::optional<REPORT_ITEM>(REPORT_ITEM {kind}); };
  const struct {
    const char* name;
    std::vector<std::optional<REPORT_ITEM>> items;
    bool legacy;
    std::string reports;
  } cases[] = {
      {"two reports", {item(kReportSnapshot), item(kReportLogBook)}, false, "Reports: Snapshot, Logbook"},
      {"a slot left empty", {item(kReportModalDay), item(0), item(kReportMeterSettings)}, false,
       "Reports: Modal day, Meter settings"},
      {"a legacy meter", {item(kReportMealEvent), item(kReportDailyStatistics), item(kReportMeterSettings)}, true,
       "Reports: Daily statistics"},
      {"none", {}, false, GetLocalizedString(2124)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CReportSettings s;
    for (size_t i = 0; i < c.items.size(); ++i) s.items[i] = c.items[i];
    EXPECT_EQ(ChosenReportsLine(s, c.legacy), c.reports);
  }
  const struct {
    int code;
    std::string line;
  } frames[] = {{0, "Time frame: 7 days"},
                {3, "Time frame: 28 days"},
                {4, "Time frame: " + FormatLocaleDate(6, 17, 2025) + " to " + FormatLocaleDate(6, 30, 2025)}};
  for (const auto& f : frames) {
    REPORT_DATE_RANGE range;
    range.timeFrame = f.code;
    range.start = {0, 6, 17, 2025};
    range.end = {0, 6, 30, 2025};
    EXPECT_EQ(TimeFrameLine(range), f.line) << f.code;
  }
}

// Every report chosen, in German: the list takes two lines, and the lines,
// the text and the buttons follow one another.
TEST_F(ReadyToCreate, TheChoiceStandsAboveTheTextAndTheButtonsInGerman) {
  Language("DE_DE");
  host_->reportSettings.items = {};
  for (size_t i = 0; i < 6; ++i) host_->reportSettings.items[i] = REPORT_ITEM {reporttiles::kKinds[i]};
  host_->reportSettings.dateRange.timeFrame = 4;
  host_->reportSettings.dateRange.start = {0, 6, 17, 2025};
  host_->reportSettings.dateRange.end = {0, 6, 30, 2025};
  Show(kReportReadyToCreate);
  CReportReadyToCreateView* step = Step();
  ASSERT_NE(step, nullptr);
  EXPECT_EQ(step->reportsLine().GetText(), "Berichte: Überblick, Modaler Tag, Tagebuch, Tagesstatistik, "
                                           "Mahlzeitenbericht, Messgeräteinstellungen");
  EXPECT_EQ(step->timeFrameLine().GetText(),
            "Zeitraum: " + FormatLocaleDate(6, 17, 2025) + " bis " + FormatLocaleDate(6, 30, 2025));
  const ui::Rect subtitle = step->subtitle().GetRectInParent();
  const ui::Rect reports = step->reportsLine().GetRectInParent();
  const ui::Rect frame = step->timeFrameLine().GetRectInParent();
  const ui::Rect text = step->text().GetRectInParent();
  EXPECT_GE(reports.Height(), 2 * step->timeFrameLine().GetRectInParent().Height() - 4);
  EXPECT_LE(subtitle.bottom, reports.top);
  EXPECT_LE(reports.bottom, frame.top);
  EXPECT_LE(frame.bottom, text.top);
  EXPECT_LT(text.bottom, step->backButton().GetRectInParent().top);
  SnapshotMain("wizard-ready-to-create-all-de");
}

// With no report chosen print and create are shut; back and finish work.
TEST_F(ReadyToCreate, NoReportChosenShutsPrintAndCreate) {
  host_->reportsChosen = 0;
  Show(kReportReadyToCreate);
  CReportReadyToCreateView* step = Step();
  ASSERT_NE(step, nullptr);
  EXPECT_EQ(step->printButton().GetBtnState(), 0);
  EXPECT_EQ(step->createButton().GetBtnState(), 0);
  EXPECT_FALSE(step->printButton().IsWindowEnabled());
  EXPECT_FALSE(step->createButton().IsWindowEnabled());
  EXPECT_TRUE(step->backButton().IsWindowEnabled());
  EXPECT_TRUE(step->finishButton().IsWindowEnabled());
  SnapshotMain("wizard-ready-to-create-none-chosen");
  Press(step->createButton());
  EXPECT_EQ(Current(), "2.7");
  EXPECT_EQ(host_->reportSettingsChanged, 0);
  Press(Step()->finishButton());
  EXPECT_EQ(Current(), "2.9");
}

// Back leads to the auto-save step and takes the Print command away.
TEST_F(ReadyToCreate, BackClearsThePrintCommandAndGoesToTheAutoSaveStep) {
  Show(kReportReadyToCreate);
  host_->createReportsOpened = 1;
  RemoveSettingsFile();
  Press(Step()->backButton());
  EXPECT_EQ(Current(), "2.6");
  EXPECT_EQ(host_->createReportsOpened, 0);
  EXPECT_EQ(Step(), nullptr);
  EXPECT_FALSE(PathExists(GetReportSettingsPath()));  // back writes nothing
}

// Finish writes the saved settings and ends the wizard at the report home.
TEST_F(ReadyToCreate, FinishWritesTheFileAndGoesToTheReportHome) {
  host_->reportSettings.items = {};
  host_->reportSettings.items[0] = REPORT_ITEM {kReportSnapshot};
  host_->reportSettings.items[1] = REPORT_ITEM {kReportLogBook};
  Show(kReportReadyToCreate);
  RemoveSettingsFile();
  Press(Step()->finishButton());
  EXPECT_EQ(Current(), "2.9");
  EXPECT_EQ(host_->reportSettingsWritten, 1);
  EXPECT_EQ(host_->reportSettingsChanged, 0);
  ExpectFileHoldsTheSavedItems();
}

// Create writes the file and the viewer shows the saved settings' reports,
// not the working copy's; print then builds the same set and sends every
// one of its pages to the print stand-in.
TEST_F(ReadyToCreate, CreateShowsTheSavedReportsAndPrintPrintsTheSamePages) {
  SampleMeterWithTwoSavedReports();
  Show(kReportReadyToCreate);
  RemoveSettingsFile();
  Press(Step()->createButton());
  EXPECT_EQ(Current(), "2.8");
  ExpectFileHoldsTheSavedItems();
  ASSERT_NE(Viewer(), nullptr);
  ASSERT_TRUE(Viewer()->HasReportSet());
  EXPECT_EQ(ViewerKinds(), (std::vector<int> {kReportSnapshot, kReportLogBook}));
  // The viewer took the saved copy into the working copy and consumed the flag.
  EXPECT_EQ(host_->reportSettingsChanged, 0);
  ASSERT_TRUE(host_->reportSettingsCopy.items[1].has_value());
  EXPECT_EQ(host_->reportSettingsCopy.items[1]->kind, kReportLogBook);
  const int createdPages = Viewer()->pages().pageMap().printPageCount;
  ASSERT_GT(createdPages, 1);
  EXPECT_TRUE(ui_.Dialogs().printJobs.empty());  // create prints nothing
  SnapshotMain("wizard-ready-to-create-created");

  // Print after a later change of the working copy: still the saved reports.
  host_->reportSettingsCopy.items = {};
  host_->reportSettingsCopy.items[0] = REPORT_ITEM {kReportModalDay};
  Show(kReportReadyToCreate);
  RemoveSettingsFile();
  ui::PrintSettings settings;
  settings.dpiX = settings.dpiY = 96;
  ui_.Dialogs().QueuePrint(settings);
  Press(Step()->printButton());
  EXPECT_EQ(Current(), "2.8");
  ExpectFileHoldsTheSavedItems();
  EXPECT_EQ(ViewerKinds(), (std::vector<int> {kReportSnapshot, kReportLogBook}));
  EXPECT_EQ(ui_.Dialogs().printJobs, (std::vector<std::string> {"Reports"}));
  ASSERT_EQ(static_cast<int>(ui_.Dialogs().printedPages.size()), createdPages);
  for (int i = 0; i < createdPages; ++i) EXPECT_EQ(ui_.Dialogs().printedPages[i].index, i);
}

// Print without a meter: the switch leads to no viewer and nothing is
// printed; the file is written all the same.
TEST_F(ReadyToCreate, PrintWithoutAMeterPrintsNothing) {
  Show(kReportReadyToCreate);
  host_->meterPresent.store(0);
  RemoveSettingsFile();
  Press(Step()->printButton());
  EXPECT_TRUE(PathExists(GetReportSettingsPath()));
  EXPECT_FALSE(Viewer() && Viewer()->HasReportSet());
  EXPECT_TRUE(ui_.Dialogs().printJobs.empty());
}

}  // namespace
