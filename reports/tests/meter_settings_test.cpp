// The meter-settings report: the rows of made-up meters (value forms, bounds
// of the meter's counts and indexes, the meal ranges' sources), the
// pagination rule, and the pages of the bundled sample meter and of a meter
// without the calculator built as the program builds them, checked against
// qelreport, read back with poppler and pictured.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <sstream>

#include "shell/app_config.h"
#include "reports/meal_event_model.h"
#include "reports/meter_settings_model.h"
#include "reports/page_margin.h"
#include "reports/page_dispatcher.h"
#include "reports/report_build_request.h"
#include "reports/report_output.h"
#include "reports/report_output_state.h"
#include "reports/tests/logbook_test_support.h"
#include "reports/tests/report_set_test_support.h"
#include "server/common/qel_file.h"
#include "tools/qelreport/meter_file.h"
#include "tools/qelsample/sample_meter.h"

namespace {

CUIRenderer* fakeHost() {
  static int host;
  return reinterpret_cast<CUIRenderer*>(&host);
}

class MeterSettings : public LogBookTest {
 protected:
  void SetUp() override {
    LogBookTest::SetUp();
    UnloadAppConfig();
    LoadConfig({{"imagePath", "images/"},
                {"1", "English (UK)"},
                {"4", "Deutsch"},
                {"beforeMealTargetMin", "80"},
                {"beforeMealTargetMax", "140"},
                {"afterMealTargetMin", "110"},
                {"afterMealTargetMax", "190"}});
    SetTestReportClock(true);
    SetTestMarginSource(true);
    record_ = std::make_unique<DeviceObject>();
    settings_.targets.useCustomTarget = 1;
    settings_.targets.customTargetMin = 70;
    settings_.targets.customTargetMax = 180;
    settings_.printColor = 1;
  }
  void TearDown() override {
    SetTestMarginSource(false);
    SetTestReportClock(false);
    PrintScaleX = PrintScaleY = 1;
    LogBookTest::TearDown();
  }

  // The value of the row under the label (the first such row).
  std::string valueOf(const std::string& label) {
    data_ = BuildSettingsReportData(*record_, &settings_, saved_.get());
    const std::vector<std::string> labels = BuildSettingsLabels(*data_, *record_);
    size_t l = 0, v = 0;
    for (int k = 0; k < data_->SectionCount(); ++k) {
      ++l;  // the heading
      for (int r = 0; r < data_->rowCounts[static_cast<size_t>(k)]; ++r, ++l, ++v)
        if (labels[l] == label) return data_->values[v];
    }
    ADD_FAILURE() << "no row " << label;
    return {};
  }

  std::unique_ptr<DeviceObject> record_;
  CReportSettings settings_;
  std::unique_ptr<CReportSettings> saved_;
  std::unique_ptr<SETTINGS_REPORT_DATA> data_;
};

TEST_F(MeterSettings, ValueFormsAndBounds) {
  struct Case {
    const char* what;
    std::function<void(DeviceObject&)> set;
    const char* label;
    std::string value;
  } cases[] = {
      {"amount 101", [](DeviceObject& r) { r.insulinLock2 = 1, r.insulinCalcActive = 1, r.mealSettings[0] = 101; },
       "Breakfast", ""},
      {"amount 100", [](DeviceObject& r) { r.insulinLock2 = 1, r.insulinCalcActive = 1, r.mealSettings[0] = 100; },
       "Breakfast", "50.0 units"},
      {"correction 0", [](DeviceObject& r) { r.insulinLock2 = 1, r.insulinCalcActive = 1, r.correctionSetup = 1; },
       "Correction factor", "Not set"},
      {"correction 99",
       [](DeviceObject& r) { r.insulinLock2 = 1, r.insulinCalcActive = 1, r.correctionSetup = 1, r.bgDrop[0] = 99; },
       "Correction factor", "1 unit lowers by 99 mg/dL"},
      {"correction 100",
       [](DeviceObject& r) { r.insulinLock2 = 1, r.insulinCalcActive = 2, r.bgDrop[0] = 100; }, "Correction factor",
       "Not set"},
      {"active 11", [](DeviceObject& r) { r.insulinLock2 = 1, r.insulinCalcActive = 2, r.iobStatus2 = 11; },
       "Active insulin time", ""},
      {"active 33", [](DeviceObject& r) { r.insulinLock2 = 1, r.insulinCalcActive = 2, r.iobStatus2 = 33; },
       "Active insulin time", ""},
      {"active 12", [](DeviceObject& r) { r.insulinLock2 = 1, r.insulinCalcActive = 2, r.iobStatus2 = 12; },
       "Active insulin time", "3:00 hours"},
      {"active 13", [](DeviceObject& r) { r.insulinLock2 = 1, r.insulinCalcActive = 2, r.iobStatus2 = 13; },
       "Active insulin time", "3:15 hours"},
      {"mode 0", [](DeviceObject& r) { r.insulinLock2 = 1, r.insulinCalcActive = 0; }, "Insulin calculator", "Off"},
      {"12:00 on a 12-hour clock",
       [](DeviceObject& r) { r.clktyp = 1, r.hour = 12, r.minute = 0, r.month = 6, r.day = 30, r.year = 25; },
       "Date and time", "Monday, June 30, 2025 12:00 pm"},
      {"0:05 on a 12-hour clock", [](DeviceObject& r) { r.clktyp = 1, r.hour = 0, r.minute = 5, r.month = 0; },
       "Date and time", "12:05 am"},
      {"7:05 on a 24-hour clock", [](DeviceObject& r) { r.clktyp = 0, r.hour = 7, r.minute = 5, r.month = 0; },
       "Date and time", "07:05"},
      {"hour 25", [](DeviceObject& r) { r.clktyp = 0, r.hour = 25, r.month = 0; }, "Date and time", ""},
      {"language 4", [](DeviceObject& r) { r.lang = 4; }, "Meter language", "Deutsch"},
      {"language 9", [](DeviceObject& r) { r.lang = 9; }, "Meter language", ""},
      {"mmol/L range", [](DeviceObject& r) { r.glucoseUnit = 0, r.targetOn = 1, r.targetLow = 70, r.targetHigh = 180; },
       "Meter target range", "3.9 - 10.0 mmol/L"},
      {"servings 12.5",
       [](DeviceObject& r) { r.insulinLock2 = 1, r.insulinCalcActive = 2, r.foodUnits = 1, r.servingsDefault = 3; },
       "Serving size", "12.5 g per serving"},
      {"no reminder", [](DeviceObject& r) { r.reminderCount = 1, r.reminderType[0] = 7; }, "Reminders set", ""},
      // The sounds are on (1) or off (0); any other byte names no setting.
      {"note sound 1", [](DeviceObject& r) { r.noteSound = 1; }, "Notification sound", "On"},
      {"note sound 0", [](DeviceObject& r) { r.noteSound = 0; }, "Notification sound", "Off"},
      {"note sound 2", [](DeviceObject& r) { r.noteSound = 2; }, "Notification sound", ""},
      {"button sound 255", [](DeviceObject& r) { r.buttonSound = 255; }, "Button sound", ""},
      {"button sound -1", [](DeviceObject& r) { r.buttonSound = -1; }, "Button sound", ""},
      {"button sound 1", [](DeviceObject& r) { r.buttonSound = 1; }, "Button sound", "On"},
      // Indexes from the meter outside the record's slots name no text.
      {"reminder text index 40",
       [](DeviceObject& r) {
         r.clktyp = 0, r.reminderCount = 1, r.reminderType[0] = 1, r.reminderTextIndex[0] = 40,
         r.reminderState[0] = 1, r.reminderHour[0] = 7, r.reminderMinute[0] = 0;
       },
       "Reminders set", "On - 07:00 - Test - "},
      {"reminder text index 11, timer",
       [](DeviceObject& r) {
         r.reminderCount = 1, r.reminderType[0] = 3, r.reminderTextIndex[0] = 11, r.reminderHour[0] = 1,
         r.reminderMinute[0] = 30;
       },
       "Reminders set", "Off - 01:30 Hrs - Timer - Take insulin"},
      {"reminder text index 2",
       [](DeviceObject& r) {
         r.clktyp = 1, r.reminderCount = 1, r.reminderType[0] = 2, r.reminderTextIndex[0] = 2,
         r.reminderState[0] = 1, r.reminderHour[0] = 13, r.reminderMinute[0] = 7;
         std::strcpy(r.reminderTexts[1], "Walk");
       },
       "Reminders set", "On - 01:07 pm - Alarm - Walk"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetDeviceObject(*record_);
    record_->glucoseUnit = 1;
    c.set(*record_);
    EXPECT_EQ(valueOf(c.label), c.value);
  }
}

TEST_F(MeterSettings, SectionsNotesRemindersAndLabelsMatch) {
  // Without the calculator: eight sections, the logbook is section 1, and
  // the record keeps its calculator mode.
  ResetDeviceObject(*record_);
  record_->insulinCalcActive = 2;
  auto data = BuildSettingsReportData(*record_, &settings_, nullptr);
  EXPECT_EQ(data->SectionCount(), 8);
  EXPECT_EQ(BuildSettingsLabels(*data, *record_)[data->FirstValueOfSection(1) + 1], "Insulin logbook");
  EXPECT_EQ(record_->insulinCalcActive, 2);

  // The insulin logbook's row is labelled as the notes' row is, not with
  // its value.
  record_->insulinLogOn = 1;
  EXPECT_EQ(valueOf("Insulins logged"), "Rapid-acting insulin");

  // Notes on, three counted, only the text with index 1 set: one note.
  record_->notesEnabled = 1;
  record_->noteOrderCount = 3;
  std::strcpy(record_->noteTexts[1], "After sport");
  EXPECT_EQ(valueOf("Notes in use"), "After sport");
  EXPECT_EQ(data_->noteRows, 1);
  std::memset(record_->noteTexts, 0, sizeof record_->noteTexts);
  EXPECT_EQ(valueOf("Notes in use"), "None");
  // A count beyond the record's slots is bounded by them.
  record_->noteOrderCount = 5000;
  record_->reminderCount = -4;
  EXPECT_EQ(valueOf("Notes in use"), "None");
  record_->reminderCount = 5000;
  for (int i = 0; i < kReminderCapacity; ++i) record_->reminderType[i] = 1;
  valueOf("Reminders set");
  EXPECT_EQ(data_->reminderRows, kReminderCapacity);

  // Every label keeps one value; the headings have none.
  struct Meter {
    const char* what;
    std::function<void(DeviceObject&)> set;
  } meters[] = {
      {"mode 1", [](DeviceObject& r) { r.insulinLock2 = 1, r.insulinCalcActive = 1; }},
      {"mode 2 grams by band",
       [](DeviceObject& r) {
         r.insulinLock2 = 1, r.insulinCalcActive = 2, r.carbRatioPerPeriod = 1, r.correctionType = 1,
         r.bgTargetRangePerPeriod = 1, r.bgDropPerPeriod = 1;
       }},
      {"mode 2 servings by band",
       [](DeviceObject& r) { r.insulinLock2 = 1, r.insulinCalcActive = 2, r.foodUnits = 1, r.servingsRatioPerPeriod = 1; }},
      {"logbook and target on",
       [](DeviceObject& r) { r.insulinLogOn = 1, r.insulinLogLong = 1, r.targetOn = 1, r.notesEnabled = 1; }},
  };
  for (const Meter& m : meters) {
    SCOPED_TRACE(m.what);
    ResetDeviceObject(*record_);
    m.set(*record_);
    data = BuildSettingsReportData(*record_, &settings_, nullptr);
    const auto labels = BuildSettingsLabels(*data, *record_);
    EXPECT_EQ(labels.size(), data->values.size() + static_cast<size_t>(data->SectionCount()));
  }
  ResetDeviceObject(*record_);
  record_->insulinLock2 = 1, record_->insulinCalcActive = 2, record_->carbRatioPerPeriod = 1;
  data = BuildSettingsReportData(*record_, &settings_, nullptr);
  EXPECT_EQ(data->rowCounts[1], 1 + 1 + 1 + 5 + 1 + 1 + 1 + 1 + 1);  // on, mode, unit, ratio by band, ...
}

TEST_F(MeterSettings, MealRangesComeFromTheSettingsInUseThenTheSavedOnesThenTheConfiguration) {
  ResetDeviceObject(*record_);
  record_->glucoseUnit = 1;
  EXPECT_EQ(valueOf("Before meal"), "80 - 140 mg/dL");
  EXPECT_EQ(valueOf("After meal"), "110 - 190 mg/dL");
  saved_ = std::make_unique<CReportSettings>();
  saved_->items[0] = REPORT_ITEM {kReportSnapshot};
  saved_->items[1] = REPORT_ITEM {kReportMealEvent, 75, 135, 95, 175};
  EXPECT_EQ(valueOf("Before meal"), "75 - 135 mg/dL");
  settings_.items[0] = REPORT_ITEM {kReportMealEvent, 72.9, 125, 100, 160};
  EXPECT_EQ(valueOf("Before meal"), "72 - 125 mg/dL");
  EXPECT_EQ(valueOf("After meal"), "100 - 160 mg/dL");
  // The report's target range: the custom one, or the meter's when the
  // custom one is off and the meter's is on.
  EXPECT_EQ(valueOf("Target range"), "70 - 180 mg/dL");
  settings_.targets.useCustomTarget = 0;
  record_->targetOn = 1, record_->targetLow = 90, record_->targetHigh = 150;
  EXPECT_EQ(valueOf("Target range"), "90 - 150 mg/dL");
}

// A meal target left at 0 was never set: the settings page and the
// meal-event report of the same set both take the configured one.
TEST_F(MeterSettings, AMealTargetOfZeroTakesTheConfiguredOneInBothReports) {
  std::string error;
  ASSERT_TRUE(LoadMeterFile(QEL_SAMPLE_FILE, *record_, &error)) << error;
  record_->glucoseUnit = 1;
  const struct {
    REPORT_ITEM item;
    const char* before;
    const char* after;
    MEAL_TARGETS meal;
  } cases[] = {
      {REPORT_ITEM {kReportMealEvent, 0, 0, 0, 0}, "80 - 140 mg/dL", "110 - 190 mg/dL", {80, 140, 110, 190, 0}},
      {REPORT_ITEM {kReportMealEvent, 0, 125, 100, 0}, "80 - 125 mg/dL", "100 - 190 mg/dL", {80, 125, 100, 190, 0}},
      {REPORT_ITEM {kReportMealEvent, 75, 135, 95, 175}, "75 - 135 mg/dL", "95 - 175 mg/dL", {75, 135, 95, 175, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.before);
    settings_.items = {};
    settings_.items[0] = REPORT_ITEM {kReportMeterSettings};
    settings_.items[1] = c.item;
    settings_.dateRange.start = {0, 6, 17, 2025};
    settings_.dateRange.end = {0, 6, 30, 2025};
    EXPECT_EQ(valueOf("Before meal"), c.before);
    EXPECT_EQ(valueOf("After meal"), c.after);
    const std::optional<REPORT_SET> set =
        BuildReports(MakeReportBuildRequest(&settings_, ReportSource::Freeze(*record_), false, false));
    ASSERT_TRUE(set);
    ASSERT_EQ(set->reports.size(), 2u);
    auto* meals = dynamic_cast<CMealEvent_ReportModel*>(set->reports[1].model.get());
    ASSERT_TRUE(meals);
    EXPECT_DOUBLE_EQ(meals->targets().beforeLow, c.meal.beforeLow);
    EXPECT_DOUBLE_EQ(meals->targets().beforeHigh, c.meal.beforeHigh);
    EXPECT_DOUBLE_EQ(meals->targets().afterLow, c.meal.afterLow);
    EXPECT_DOUBLE_EQ(meals->targets().afterHigh, c.meal.afterHigh);
  }
}

TEST(MeterSettingsPagination, SectionsNeverSplit) {
  SETTINGS_SECTION_HEIGHTS h {180, 308, 128, 218, 158, 98, 68, 188, 128, 0};
  EXPECT_EQ(CountSettingsPages(h), 2);
  EXPECT_EQ(SettingsPageOfSection(h, 4), 1);
  EXPECT_EQ(SettingsPageOfSection(h, 5), 2);
  const SETTINGS_PAGE_SECTIONS one = FindSettingsPageSections(h, 1), two = FindSettingsPageSections(h, 2);
  EXPECT_EQ(one.first, 0);
  EXPECT_EQ(one.last, 4);
  EXPECT_EQ(two.first, 5);
  EXPECT_EQ(two.last, 9);
  EXPECT_EQ(FindSettingsPageSections(h, 3).first, -1);
  // A first section of 1113 or more leaves page 1 empty.
  const SETTINGS_SECTION_HEIGHTS tall {1113, 98};
  EXPECT_EQ(CountSettingsPages(tall), 3);
  EXPECT_EQ(FindSettingsPageSections(tall, 1).first, -1);
  EXPECT_EQ(FindSettingsPageSections(tall, 2).first, 0);
  EXPECT_EQ(FindSettingsPageSections(tall, 2).last, 0);
  const SETTINGS_SECTION_HEIGHTS fits {1112};
  EXPECT_EQ(CountSettingsPages(fits), 1);
}


// The figure qelreport printed under the name.
std::string figure(const std::string& figures, const std::string& name) {
  const size_t at = figures.find("\n" + name + " ");
  if (at == std::string::npos) return {};
  const size_t from = at + name.size() + 2;
  return figures.substr(from, figures.find('\n', from) - from);
}

constexpr const char* kLongFirstName = "Annabellamariajosefinekatharinaelisabethsophiaxy";  // 48
constexpr const char* kLongPatientId = "PX4711ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789XYZ";      // 45

// A ".qel" file of the meter: the sample as it is, the sample with long
// patient texts, and a meter of a legacy family that holds no settings.
std::string writeMeter(const std::string& folder, const std::string& name) {
  const std::string path = folder + name + ".qel";
  if (name == "sample") return QEL_SAMPLE_FILE;
  MeterCollectionPtr set;
  if (name == "legacy") {
    set.reset(allocMeterCollection(false, 0, 0, 0, 0, 0));
    std::memcpy(set->top->serial, "LG0000123", 10);
    set->top->meterType = 3;
    set->top->hour = 9;
    set->top->minute = 41;
    set->top->year = 25;
    set->top->month = 6;
    set->top->day = 30;
  }
  if (name == "long-values") {
    // The sample with a 48-character first name and a patient ID of 45
    // characters without a blank.
    set.reset(readQelBinaryFile(QEL_SAMPLE_FILE));
    if (set && set->second) {
      std::memset(set->second->patientName1, 0, sizeof set->second->patientName1);
      std::memcpy(set->second->patientName1, kLongFirstName, std::strlen(kLongFirstName));
      std::memset(set->second->patientId, 0, sizeof set->second->patientId);
      std::memcpy(set->second->patientId, kLongPatientId, std::strlen(kLongPatientId));
    }
  }
  EXPECT_TRUE(set && writeQelFileTo(set.get(), path.c_str()));
  return path;
}

// A word's box on a PDF page, as pdftotext -bbox gives it.
struct WordBox {
  std::string text;
  double xMin, yMin, xMax, yMax;
};

std::vector<WordBox> pdfWords(const std::string& pdf, int page) {
  const std::string html = RunCommand("pdftotext -bbox -f " + std::to_string(page) + " -l " + std::to_string(page) +
                                      " '" + pdf + "' - 2>/dev/null");
  std::vector<WordBox> words;
  for (size_t at = html.find("<word "); at != std::string::npos; at = html.find("<word ", at + 1)) {
    WordBox w {};
    const size_t open = html.find('>', at), close = html.find("</word>", at);
    if (open == std::string::npos || close == std::string::npos) break;
    if (std::sscanf(html.c_str() + at, "<word xMin=\"%lf\" yMin=\"%lf\" xMax=\"%lf\" yMax=\"%lf\"", &w.xMin,
                    &w.yMin, &w.xMax, &w.yMax) != 4)
      continue;
    w.text = html.substr(open + 1, close - open - 1);
    words.push_back(w);
  }
  return words;
}

TEST_F(MeterSettings, PagesEqualQelreportsAndHoldTheRows) {
  if (!HavePoppler()) GTEST_SKIP() << "poppler-utils are not installed";
  const std::string folder = LogBookSamplesDir();
  for (const char* name : {"sample", "legacy"}) {
    SCOPED_TRACE(name);
    const std::string file = writeMeter(folder, name);
    std::string error;
    ASSERT_TRUE(LoadMeterFile(file, *record_, &error)) << error;
    const std::string figures =
        "\n" + RunCommand(std::string("'") + QEL_QELREPORT + "' settings '" + file + "'");
    const bool legacy = std::string(name) == "legacy";
    EXPECT_EQ(figure(figures, "input.legacy"), legacy ? "1" : "0") << figures.substr(0, 300);
    EXPECT_EQ(figure(figures, "pages.pages"), legacy ? "0" : figure(figures, "pages.table_pages"));
    // The modal day and the meal events take the file's meter as the
    // settings do, without --legacy.
    const std::string modal = "\n" + RunCommand(std::string("'") + QEL_QELREPORT + "' modalday '" + file + "'");
    EXPECT_EQ(figure(modal, "input.legacy_meter"), legacy ? "1" : "0") << modal.substr(0, 300);
    const std::string meals = "\n" + RunCommand(std::string("'") + QEL_QELREPORT + "' meals '" + file + "'");
    EXPECT_EQ(figure(meals, "input.legacy"), legacy ? "1" : "0") << meals.substr(0, 300);
    EXPECT_EQ(figure(meals, "pages.pages"), legacy ? "0" : figure(meals, "pages.table_pages"));

    // The report of the meter as a current-family meter; a legacy meter's
    // set builds none.
    settings_.items = {};
    settings_.items[0] = REPORT_ITEM {kReportMeterSettings};
    settings_.items[1] = REPORT_ITEM {kReportMealEvent, 70, 130, 100, 180};
    settings_.dateRange.start = {0, 6, 17, 2025};
    settings_.dateRange.end = {0, 6, 30, 2025};
    const auto source = ReportSource::Freeze(*record_);
    // (A meter without readings in the range gives no set at all.)
    const std::optional<REPORT_SET> legacySet = BuildReports(MakeReportBuildRequest(&settings_, source, true, false));
    ASSERT_EQ(legacySet.has_value(), !legacy);
    if (legacySet) {
      EXPECT_EQ(legacySet->reports[0].pages, 0);
    }

    // The meal ranges as qelreport takes them, from the saved settings.
    settings_.items[1].reset();
    CReportSettings savedSettings;
    savedSettings.items[0] = REPORT_ITEM {kReportMealEvent, 70, 130, 100, 180};
    settings_.autoSave.enabled = 1;
    settings_.autoSave.namingChoice = 4;
    settings_.autoSave.folder = folder + "settings-auto-" + name;
    std::filesystem::remove_all(settings_.autoSave.folder);
    REPORT_BUILD_REQUEST request = MakeReportBuildRequest(&settings_, source, false, false, 0, fakeHost());
    request.savedSettings = &savedSettings;
    const std::optional<REPORT_SET> set = BuildReports(request);
    settings_.autoSave.enabled = 0;
    ASSERT_TRUE(set);
    auto* model = dynamic_cast<CMeterSettingsReportModel*>(set->reports[0].model.get());
    ASSERT_TRUE(model);
    const int pages = set->reports[0].pages;
    EXPECT_EQ(std::to_string(pages), figure(figures, "pages.table_pages"));
    EXPECT_EQ(set->titles, std::vector<std::string> {"Meter settings"});

    // The heights the table measures are those of the layout rule.
    const SETTINGS_SECTION_HEIGHTS nominal = NominalSettingsSectionHeights(*model->data());
    for (int k = 0; k < model->data()->SectionCount(); ++k) {
      EXPECT_DOUBLE_EQ(model->tableView.heights(kOutputScreen)[static_cast<size_t>(k)],
                       nominal[static_cast<size_t>(k)])
          << k;
      std::ostringstream h;
      h << nominal[static_cast<size_t>(k)];
      EXPECT_EQ(figure(figures, "heights.section" + std::to_string(k)), h.str()) << k;
    }

    // The automatic save, the viewer's pagination and the PDF have the
    // same pages.
    std::vector<std::string> saved;
    for (const auto& entry : std::filesystem::directory_iterator(settings_.autoSave.folder))
      saved.push_back(entry.path().string());
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(PdfPageCount(saved[0]), pages);
    CReportPageDispatcher dispatcher;
    dispatcher.SetReportSet(*set, &settings_, false);
    dispatcher.SetHost(fakeHost());
    Canvas like(10, 10);
    for (int mode : {kOutputPrint, kOutputScreen, kOutputPdf})
      dispatcher.PaginateSettingsReport(dispatcher.meterSettingsAnchor(), like.surface(), mode);
    EXPECT_EQ(dispatcher.pageMap().totalPageCount, pages);
    EXPECT_EQ(dispatcher.pageMap().printPageCount, pages);

    const std::string base = folder + "meter-settings-" + name;
    ASSERT_TRUE(SaveAsPdf(base + ".pdf", pages, dispatcher.PageDrawer()));
    ASSERT_EQ(PdfPageCount(base + ".pdf"), pages);
    std::string all;
    for (int p = 1; p <= pages; ++p) {
      const std::string text = squeeze(PdfText(base + ".pdf", p, p));
      for (const std::string& must : {std::string("Meter settings"), std::string("Notes"),
                                      "Page " + std::to_string(p) + " of " + std::to_string(pages), std::string("SERIAL NUMBER"),
                                      std::string("Sample meter"), std::string("Anna Berg"), std::string("ID# PX-4711")})
        EXPECT_NE(text.find(must), std::string::npos) << must << " on page " << p << "\n" << text;
      all += text;
      RunCommand("pdftoppm -png -r 80 -f " + std::to_string(p) + " -l " + std::to_string(p) + " -singlefile '" +
                 base + ".pdf' '" + base + "-" + std::to_string(p) + "'");
    }
    // Every label and value qelreport prints stands on a page.
    std::istringstream lines(figures);
    std::string line;
    int checked = 0;
    while (std::getline(lines, line)) {
      if (line.rfind("rows.", 0) != 0) continue;
      const std::string text = line.substr(line.find(' ') + 1);
      if (text.empty()) continue;
      // Units stand apart from their numbers on the page.
      const std::string head = text.substr(0, std::min(text.find(" mg/dL"), text.find(" mmol/L")));
      EXPECT_NE(all.find(squeeze(head)), std::string::npos) << line;
      ++checked;
    }
    EXPECT_GT(checked, legacy ? 15 : 30);

    // Black and white, the screen and a printed page.
    settings_.printColor = 0;
    ASSERT_TRUE(SaveAsPdf(base + "-bw.pdf", pages, dispatcher.PageDrawer()));
    RunCommand("pdftoppm -png -r 80 -f 1 -l 1 -singlefile '" + base + "-bw.pdf' '" + base + "-bw-1'");
    settings_.printColor = 1;
    Canvas screen(1100, 900);
    dispatcher.DrawReportPage(0, screen.surface(), kOutputScreen, 1);
    cairo_surface_write_to_png(screen.surface(), (base + "-screen.png").c_str());
    Canvas printed(1123, 794);
    dispatcher.DrawReportPage(0, printed.surface(), kOutputPrint, 1);
    cairo_surface_write_to_png(printed.surface(), (base + "-printed.png").c_str());
  }
}

// Long values without blanks stay inside the table (wrapped, a word broken
// where it must be) and inside the header (cut before the serial number's
// label); the wrapped rows move the sections below down, and qelreport
// prints the heights and pages the PDF has.
TEST_F(MeterSettings, LongValuesStayInsideAndQelreportCountsThemAsThePdfDoes) {
  if (!HavePoppler()) GTEST_SKIP() << "poppler-utils are not installed";
  ASSERT_EQ(std::strlen(kLongFirstName), 48u);
  ASSERT_EQ(std::strlen(kLongPatientId), 45u);
  const std::string folder = LogBookSamplesDir();
  const std::string file = writeMeter(folder, "long-values");
  std::string error;
  ASSERT_TRUE(LoadMeterFile(file, *record_, &error)) << error;
  const std::string figures = "\n" + RunCommand(std::string("'") + QEL_QELREPORT + "' settings '" + file + "'");
  // The header's patient ID is as long.
  SetPageMarginSource([](const CUIRenderer&) {
    PAGE_MARGIN_SOURCE source;
    source.firstName = "Anna";
    source.patientId = kLongPatientId;
    source.serialNumber = "SN0042";
    source.meterModelName = "Sample meter";
    return source;
  });

  settings_.items = {};
  settings_.items[0] = REPORT_ITEM {kReportMeterSettings};
  settings_.items[1] = REPORT_ITEM {kReportMealEvent, 70, 130, 100, 180};
  settings_.dateRange.start = {0, 6, 17, 2025};
  settings_.dateRange.end = {0, 6, 30, 2025};
  const std::optional<REPORT_SET> set =
      BuildReports(MakeReportBuildRequest(&settings_, ReportSource::Freeze(*record_), false, false));
  ASSERT_TRUE(set);
  auto* model = dynamic_cast<CMeterSettingsReportModel*>(set->reports[0].model.get());
  ASSERT_TRUE(model);
  const int pages = set->reports[0].pages;

  // Both profile values wrap: the name's row moves the ID's 20 down, and
  // the profile ends at the baseline of the ID's second line.
  const SETTINGS_SECTION_HEIGHTS nominal = NominalSettingsSectionHeights(*model->data());
  const SETTINGS_SECTION_HEIGHTS measured = MeasureSettingsSections(*model->data(), *record_);
  EXPECT_GT(measured[0], nominal[0] + 20);
  for (int k = 0; k < model->data()->SectionCount(); ++k) {
    std::ostringstream h;
    h << measured[static_cast<size_t>(k)];
    EXPECT_EQ(figure(figures, "heights.section" + std::to_string(k)), h.str()) << k;
  }
  EXPECT_EQ(figure(figures, "pages.table_pages"), std::to_string(pages));

  CReportPageDispatcher dispatcher;
  dispatcher.SetReportSet(*set, &settings_, false);
  dispatcher.SetHost(fakeHost());
  const std::string base = folder + "meter-settings-long-values";
  ASSERT_TRUE(SaveAsPdf(base + ".pdf", pages, dispatcher.PageDrawer()));
  ASSERT_EQ(PdfPageCount(base + ".pdf"), pages);

  // The reminders stand on the page qelreport gives them.
  const std::vector<std::string> labels = BuildSettingsLabels(*model->data(), *record_);
  int reminders = -1;
  for (int k = 0; k < model->data()->SectionCount(); ++k)
    if (labels[static_cast<size_t>(k + model->data()->FirstValueOfSection(k))] == "Reminders") reminders = k;
  ASSERT_GE(reminders, 0);
  const std::string reminderPage = figure(figures, "heights.section" + std::to_string(reminders) + "_page");
  ASSERT_FALSE(reminderPage.empty());
  for (int p = 1; p <= pages; ++p)
    EXPECT_EQ(PdfText(base + ".pdf", p, p).find("Reminders") != std::string::npos, std::to_string(p) == reminderPage)
        << "page " << p;

  // On the turned page the table's right edge lies at page y
  // 10 + 0.6 * (35 - 10 + 636); the header (page x above 700) has the
  // serial number's label on the ID's line.
  const double tableEdge = 10 + 0.6 * (35 - 10 + 636);
  const std::vector<WordBox> words = pdfWords(base + ".pdf", 1);
  double serialLabel = 0;
  for (const WordBox& w : words)
    if (w.text == "SERIAL") serialLabel = w.yMin;
  ASSERT_GT(serialLabel, 0);
  std::string tableId, headerId;
  bool name = false;
  for (const WordBox& w : words) {
    const bool header = w.xMin > 700;
    if (!header && w.yMin > 150 && w.yMin < tableEdge && w.xMin > 600) {
      // The profile's value rows: every piece inside the table.
      EXPECT_LE(w.yMax, tableEdge) << w.text;
      if (w.text.find("Annabella") == 0) name = true;
    }
    if (!header && (w.text.rfind("PX4711", 0) == 0 || w.text.find("6789XYZ") != std::string::npos)) {
      EXPECT_LE(w.yMax, tableEdge) << w.text;
      tableId += w.text;
    }
    if (header && w.text.rfind("PX4711", 0) == 0) {
      EXPECT_LT(w.yMax, serialLabel) << w.text;
      headerId = w.text;
    }
  }
  EXPECT_TRUE(name);
  // The table shows the whole ID over two lines; the header cuts it.
  EXPECT_EQ(tableId, kLongPatientId);
  EXPECT_GT(headerId.size(), 10u);
  EXPECT_NE(headerId.find("\xE2\x80\xA6"), std::string::npos) << headerId;
  SetTestMarginSource(true);
  RunCommand("pdftoppm -png -r 80 -f 1 -l 1 -singlefile '" + base + ".pdf' '" + base + "-1'");
}

// In German the values stand at x 375 and the texts are German; pictured
// on screen and as a PDF page.
TEST_F(MeterSettings, GermanPages) {
  if (!HavePoppler()) GTEST_SKIP() << "poppler-utils are not installed";
  LoadAssetLanguage("DE_DE");
  SetAppLanguage("DE_DE");
  std::string error;
  ASSERT_TRUE(LoadMeterFile(QEL_SAMPLE_FILE, *record_, &error)) << error;
  settings_.items[0] = REPORT_ITEM {kReportMeterSettings};
  settings_.dateRange.start = {0, 6, 17, 2025};
  settings_.dateRange.end = {0, 6, 30, 2025};
  const std::optional<REPORT_SET> set =
      BuildReports(MakeReportBuildRequest(&settings_, ReportSource::Freeze(*record_), false, false));
  ASSERT_TRUE(set);
  EXPECT_EQ(set->titles, std::vector<std::string> {"Messgeräteinstellungen"});
  CReportPageDispatcher dispatcher;
  dispatcher.SetReportSet(*set, &settings_, false);
  dispatcher.SetHost(fakeHost());
  const std::string base = LogBookSamplesDir() + "meter-settings-german";
  ASSERT_TRUE(SaveAsPdf(base + ".pdf", set->totalPages, dispatcher.PageDrawer()));
  const std::string text = squeeze(PdfText(base + ".pdf", 1, 1));
  for (const char* must : {"Messgeräteinstellungen", "Profil", "Insulinrechner", "Feste Mahlzeitendosen",
                           "Seite 1 von 2", "SERIENNUMMER", "Notizen", "Erfasste Insuline"})
    EXPECT_NE(text.find(must), std::string::npos) << must << "\n" << text;
  RunCommand("pdftoppm -png -r 80 -f 1 -l 1 -singlefile '" + base + ".pdf' '" + base + "-1'");
  Canvas screen(1100, 900);
  dispatcher.DrawReportPage(0, screen.surface(), kOutputScreen, 1);
  cairo_surface_write_to_png(screen.surface(), (base + "-screen.png").c_str());
  SetAppLanguage("EN_US");
}

}  // namespace
