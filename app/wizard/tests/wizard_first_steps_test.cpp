// The wizard's first two steps on the host fixture, reached as navigation
// shows them: the confirm-name step (what every click stores in the saved
// profile, that only the save button writes the file, the Tab ring, the
// layout languages) and the time-frame step (the choices and their stored
// range, the calendar, the range rules, the buttons' ways on), with
// snapshots in English, German and a layout language with a taller title.

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "app/wizard/create_reports_rules.h"
#include "app/wizard/tests/report_screens_test_support.h"
#include "app/wizard/wizard_name_step.h"
#include "app/wizard/wizard_timeframe_step.h"
#include "controls/tx_messages.h"
#include "controls/tx_selection.h"
#include "shell/dates.h"

namespace {

using wizardtest::ReportScreensTest;

using wizardtest::DateText;

DATE_RECORD Date(int year, int month, int day) {
  DATE_RECORD d;
  d.year = year;
  d.month = month;
  d.day = day;
  d.dayNumber = GetDayNumber(month, day, year);
  return d;
}

class WizardFirstSteps : public ReportScreensTest {
 protected:
  void SetUp() override {
    ReportScreensTest::SetUp();
    SetReportClockForTesting([] { return wizardtest::LocalNoon(2025, 3, 10); });
  }
  CReportConfirmNameView* NameStep() { return Slot<CReportConfirmNameView>(kReportConfirmName); }
  CReportTimeframeView* TimeStep() { return Slot<CReportTimeframeView>(kReportTimeFrame); }
  CReportProfile& Saved() { return host_->reportSettings.profile; }
  bool FileExists() { return !ReadBinaryFile(GetReportSettingsPath()).empty(); }
  // A control's click as the form passes it on to the step.
  void Press(ui::Window* view, ui::UINT id) {
    view->SendMessage(WM_TX_CLICKED, id, 0);
    ui_.Pump();
  }
  void Type(CTxEdit* edit, const std::string& text) { wizardtest::TypeAsUser(ui_, edit, text); }
  // The step built anew (showing the screen already shown changes nothing).
  void Reopen(int id) {
    Show(kReportReadyScreen);
    Show(id);
  }
  // A row picked in the time frame list: the list takes it, then tells the step.
  void Choose(CReportTimeframeView* view, int row) {
    ASSERT_NE(view->choice(), nullptr);
    view->choice()->SetSelection(row);
    view->SendMessage(WM_TX_COMBOSELCHANGED, timeframestep::kChoice, row);
    ui_.Pump();
  }
  // The time-frame step opened on the 7 days, then the custom range chosen:
  // it keeps the range shown before, now editable. Null when not shown.
  CReportTimeframeView* OpenOnTheCustomRange() {
    host_->reportSettings.dateRange.timeFrame = 0;
    Show(kReportTimeFrame);
    CReportTimeframeView* view = TimeStep();
    if (view) Choose(view, timeframestep::kCustomRange);
    return view;
  }
  void PickDate(CReportTimeframeView* view, ui::UINT button, int year, int month, int day) {
    ui::Window* b = button == timeframestep::kStartButton ? static_cast<ui::Window*>(view->startButton())
                                                         : static_cast<ui::Window*>(view->endButton());
    ASSERT_NE(b, nullptr);
    ui_.Click(*b);
    ASSERT_NE(view->calendar().GetSafeHwnd(), nullptr);
    TxPickedDate picked;
    picked.year = year;
    picked.month = month;
    picked.day = day;
    view->SendMessage(WM_TX_SELECTMONTHCAL, 0, reinterpret_cast<ui::LPARAM>(&picked));
    if (view->calendar().GetSafeHwnd()) view->calendar().DestroyWindow();
    ui_.Pump();
  }
  std::string FieldText(CReportTimeframeView* view, ui::UINT id) {
    CTxEdit* f = view->Field(id);
    return f ? f->GetWindowText() : "?";
  }
  // The English texts under a layout language code (text 1000).
  void LayoutLanguage(const std::string& code) {
    std::string xml = ReadBinaryFile(AssetsFolder() + "lang/EN_US_App_Strings.xml");
    const std::string from = "Id=\"1000\" Value=\"EN_US\"";
    const size_t at = xml.find(from);
    ASSERT_NE(at, std::string::npos);
    xml.replace(at, from.size(), "Id=\"1000\" Value=\"" + code + "\"");
    const std::string path = (std::filesystem::current_path() / ("wizard-layout-" + code + ".xml")).string();
    WriteTextFile(path, xml);
    ClearLocalizationMap();
    LoadLocalizationMap(path, kLanguageXPath, kKeyAttribute, kValueAttribute);
  }
};

// ---------------------------------------------------------------------------
// Confirm name

TEST_F(WizardFirstSteps, TheNameStepShowsTheSavedProfileAndStoresItTrimmedOnNext) {
  Saved().setText(0, "  Alex ");
  Saved().setText(1, "");
  Saved().setText(2, "Sample");
  Saved().setText(3, "ID4711 ");
  Saved().value = 1;
  // From the report home: the step replaces the report menu with an empty
  // strip and has no side panel.
  Show(kReportReadyScreen);
  ASSERT_NE(host_->navigationView, nullptr);
  EXPECT_NE(host_->navigationView->pane()->FindLink(kNavPrefTimeframe), nullptr);
  Show(kReportConfirmName);
  CReportConfirmNameView* view = NameStep();
  ASSERT_NE(view, nullptr);
  ASSERT_NE(host_->navigationView, nullptr);
  ASSERT_NE(host_->navigationView->pane(), nullptr);
  EXPECT_EQ(host_->navigationView->pane()->FindLink(kNavPrefTimeframe), nullptr);
  EXPECT_EQ(host_->backgroundPanel, nullptr);
  EXPECT_EQ(host_->meterPane, nullptr);
  // An empty name shows its hint; the first name has the focus.
  ASSERT_NE(view->Field(namestep::kMiddleName), nullptr);
  EXPECT_EQ(view->Field(namestep::kMiddleName)->IsHintedText(), 1);
  EXPECT_EQ(view->Field(namestep::kFirstName)->IsHintedText(), 0);
  EXPECT_EQ(ui::GetFocus(), view->Field(namestep::kFirstName));
  ASSERT_NE(view->initialsBox(), nullptr);
  EXPECT_EQ(view->initialsBox()->GetState(), 1);
  RemoveSettingsFile();
  Press(view, namestep::kNext);
  EXPECT_EQ(Current(), "2.3");
  EXPECT_EQ(Saved().text(0), "Alex");
  EXPECT_EQ(Saved().text(1), "");
  EXPECT_EQ(Saved().text(2), "Sample");
  EXPECT_EQ(Saved().text(3), "ID4711");
  EXPECT_EQ(Saved().value, 1);
  // Next changes the saved copy in memory only.
  EXPECT_FALSE(FileExists());
  EXPECT_EQ(host_->reportSettingsCopy.profile.text(0), "");
}

TEST_F(WizardFirstSteps, TheCheckBoxStoresWhatWasTypedWithoutWritingTheFile) {
  Show(kReportConfirmName);
  CReportConfirmNameView* view = NameStep();
  ASSERT_NE(view, nullptr);
  Type(view->Field(namestep::kFirstName), "Robin");
  Type(view->Field(namestep::kMiddleName), "Q7");  // one letter; digits refused
  Type(view->Field(namestep::kPatientId), "AB12");
  RemoveSettingsFile();
  ui_.Click(*view->initialsBox());
  ui_.Pump();
  EXPECT_EQ(Current(), "2.2");
  EXPECT_EQ(Saved().text(0), "Robin");
  EXPECT_EQ(Saved().text(1), "Q");
  EXPECT_EQ(Saved().text(3), "AB12");
  EXPECT_EQ(Saved().value, 1);
  EXPECT_FALSE(FileExists());
  // Leaving through the report menu drops what was typed since.
  Type(view->Field(namestep::kLastName), "Lost");
  Show(kReportReadyScreen);
  EXPECT_NE(Saved().text(2), "Lost");
  EXPECT_FALSE(FileExists());
  // The next visit shows what the click stored.
  Show(kReportConfirmName);
  EXPECT_EQ(NameStep()->Field(namestep::kFirstName)->GetWindowText(), "Robin");
}

TEST_F(WizardFirstSteps, ANameThatReadsLikeItsHintIsKept) {
  // "Nachname" is the German last-name field's hint and a name one can type.
  Language("DE_DE");
  Show(kReportConfirmName);
  CReportConfirmNameView* view = NameStep();
  ASSERT_NE(view, nullptr);
  Type(view->Field(namestep::kLastName), "Nachname");
  Press(view, namestep::kNext);
  EXPECT_EQ(Saved().text(2), "Nachname");
}

TEST_F(WizardFirstSteps, TheNameStepsSaveWritesTheFileAndFinishes) {
  Show(kReportConfirmName);
  CReportConfirmNameView* view = NameStep();
  ASSERT_NE(view, nullptr);
  Type(view->Field(namestep::kLastName), "Morgan");
  RemoveSettingsFile();
  host_->reportSettingsWritten = 0;
  ui_.Click(view->saveButton());
  ui_.Pump();
  EXPECT_EQ(Current(), "2.9");
  EXPECT_EQ(host_->reportSettingsWritten, 1);
  EXPECT_EQ(Saved().text(2), "Morgan");
  ASSERT_TRUE(FileExists());
  const std::vector<std::string> lines = FileLines();
  ASSERT_FALSE(lines.empty());
  EXPECT_NE(lines[0].find("\tMorgan\t"), std::string::npos) << lines[0];
}

TEST_F(WizardFirstSteps, TabAndShiftTabRingTheFourFields) {
  Show(kReportConfirmName);
  CReportConfirmNameView* view = NameStep();
  ASSERT_NE(view, nullptr);
  using namespace namestep;
  // Shift+Tab from the first name: the patient ID.
  view->Field(kFirstName)->SetFocus();
  ui_.KeyDown(ui::VK_SHIFT);
  ui_.PressKey(ui::VK_TAB);
  ui_.KeyUp(ui::VK_SHIFT);
  ui_.Pump();
  EXPECT_EQ(ui::GetFocus(), view->Field(kPatientId));
  const struct {
    ui::UINT from;
    int shift;
    ui::UINT to;
  } cases[] = {{kFirstName, 0, kMiddleName}, {kMiddleName, 0, kLastName}, {kLastName, 0, kPatientId},
               {kPatientId, 0, kFirstName},  {kPatientId, 1, kLastName},  {kLastName, 1, kMiddleName},
               {kMiddleName, 1, kFirstName}};
  for (const auto& c : cases) {
    view->SendMessage(WM_TX_TABEDITCTRL, c.from, c.shift);
    EXPECT_EQ(ui::GetFocus(), view->Field(c.to)) << c.from << " shift " << c.shift;
  }
}

TEST_F(WizardFirstSteps, TheNameStepInEnglishGermanAndATallerLayout) {
  Saved().setText(0, "Alex");
  Saved().setText(2, "Sample");
  Saved().setText(3, "ID4711");
  Show(kReportConfirmName);
  ASSERT_NE(NameStep(), nullptr);
  const int englishFormTop = NameStep()->form()->GetRectInParent().top;
  SnapshotMain("wizard-step-name-en");
  // Empty names show their hints.
  Saved().setText(0, "");
  Saved().setText(2, "");
  Reopen(kReportConfirmName);
  SnapshotMain("wizard-step-name-hints-en");
  Language("DE_DE");
  Reopen(kReportConfirmName);
  ASSERT_NE(NameStep(), nullptr);
  SnapshotMain("wizard-step-name-de");
  // German takes 33 more pixels for the title and 16 for the subtitle.
  EXPECT_EQ(NameStep()->form()->GetRectInParent().top, englishFormTop + 33 + 16);
  LayoutLanguage("IT_IT");
  Reopen(kReportConfirmName);
  ASSERT_NE(NameStep(), nullptr);
  EXPECT_EQ(NameStep()->form()->GetRectInParent().top, englishFormTop + 33);
  SnapshotMain("wizard-step-name-it-layout");
}

// ---------------------------------------------------------------------------
// Time frame

TEST_F(WizardFirstSteps, EachChoiceStoresItsRangeEndingTodayOnNext) {
  const struct {
    int row;
    const char* start;
  } cases[] = {{0, "2025-3-4"}, {1, "2025-2-25"}, {2, "2025-2-18"}, {3, "2025-2-11"}};
  const int workingBefore = host_->reportSettingsCopy.dateRange.timeFrame;
  for (const auto& c : cases) {
    Reopen(kReportTimeFrame);
    CReportTimeframeView* view = TimeStep();
    ASSERT_NE(view, nullptr);
    Choose(view, c.row);
    EXPECT_FALSE(view->Field(timeframestep::kStartField)->IsWindowEnabled());
    Press(view, timeframestep::kNext);
    EXPECT_EQ(Current(), "2.4") << c.row;
    const REPORT_DATE_RANGE& r = host_->reportSettings.dateRange;
    EXPECT_EQ(r.timeFrame, c.row);
    EXPECT_EQ(DateText(r.start), c.start);
    EXPECT_EQ(DateText(r.end), "2025-3-10");
    EXPECT_EQ(r.start.dayNumber, GetDayNumber(r.start.month, r.start.day, r.start.year));
  }
  // The working copy is not the step's.
  EXPECT_EQ(host_->reportSettingsCopy.dateRange.timeFrame, workingBefore);
}

TEST_F(WizardFirstSteps, AStoredCodeShowsItsRangeAndBackReturnsToTheName) {
  host_->reportSettings.dateRange.timeFrame = 1;
  Show(kReportTimeFrame);
  CReportTimeframeView* view = TimeStep();
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->choice()->GetSelection(), 1);
  EXPECT_EQ(FieldText(view, timeframestep::kStartField), FormatLocaleDate(2, 25, 2025));
  EXPECT_EQ(FieldText(view, timeframestep::kEndField), FormatLocaleDate(3, 10, 2025));
  RemoveSettingsFile();
  Press(view, timeframestep::kBack);
  EXPECT_EQ(Current(), "2.2");
  EXPECT_FALSE(FileExists());
  // Next from the name step and on from the time frame.
  Press(NameStep(), namestep::kNext);
  ASSERT_NE(TimeStep(), nullptr);
  Press(TimeStep(), timeframestep::kNext);
  EXPECT_EQ(Current(), "2.4");
}

TEST_F(WizardFirstSteps, ACustomRangeTakesThePickedDatesAndItsRules) {
  CReportTimeframeView* view = OpenOnTheCustomRange();
  ASSERT_NE(view, nullptr);
  using namespace timeframestep;
  EXPECT_TRUE(view->Field(kStartField)->IsWindowEnabled());
  EXPECT_EQ(FieldText(view, kStartField), FormatLocaleDate(3, 4, 2025));
  PickDate(view, kStartButton, 2025, 1, 5);
  EXPECT_EQ(FieldText(view, kStartField), FormatLocaleDate(1, 5, 2025));
  // The end tomorrow, then an end before the start: the step stays.
  const struct {
    int month, day;
    int text;
  } refused[] = {{3, 11, 1511}, {1, 4, 1790}};
  for (const auto& r : refused) {
    PickDate(view, kEndButton, 2025, r.month, r.day);
    Press(view, kNext);
    EXPECT_EQ(Current(), "2.3");
    EXPECT_EQ(view->ShownError(), GetLocalizedString(r.text));
  }
  // Start and end both today pass.
  PickDate(view, kStartButton, 2025, 3, 10);
  PickDate(view, kEndButton, 2025, 3, 10);
  RemoveSettingsFile();
  ui_.Click(view->saveButton());
  ui_.Pump();
  EXPECT_EQ(Current(), "2.9");
  EXPECT_EQ(host_->reportSettingsWritten, 1);
  const REPORT_DATE_RANGE& r = host_->reportSettings.dateRange;
  EXPECT_EQ(r.timeFrame, kCustomRange);
  EXPECT_EQ(DateText(r.start), "2025-3-10");
  EXPECT_EQ(DateText(r.end), "2025-3-10");
  const std::vector<std::string> lines = FileLines();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[1], "4\t");
}

TEST_F(WizardFirstSteps, TheCustomRangeTakesTypedDatesAndRefusesWhatIsNoDate) {
  CReportTimeframeView* view = OpenOnTheCustomRange();
  ASSERT_NE(view, nullptr);
  using namespace timeframestep;
  CTxEdit* start = view->Field(kStartField);
  CTxEdit* end = view->Field(kEndField);
  ASSERT_TRUE(start && end);
  // Digits and "/" are taken, letters are not.
  Type(start, "1/5/2025abc");
  EXPECT_EQ(start->GetWindowText(), "1/5/2025");
  Type(end, "abc");
  EXPECT_EQ(end->GetWindowText(), "");
  // A field without a date: the field shows the error, and back, next and
  // save keep the step with the reason.
  const char* notDates[] = {"", "6/17", "2/30/2025", "30/2/2025", "1/5/1989"};
  for (const char* text : notDates) {
    SCOPED_TRACE(text);
    Type(end, text);
    EXPECT_EQ(end->GetErrorState(), 1);
    for (CTxGradiantButton* button : {&view->nextButton(), &view->backButton(), &view->saveButton()}) {
      ui_.Click(*button);
      ui_.Pump();
      EXPECT_EQ(Current(), "2.3");
      EXPECT_EQ(view->ShownError(), GetLocalizedString(2864));
    }
  }
  SnapshotMain("wizard-step-timeframe-not-a-date-en");
  // Two typed dates: Next stores them as the custom range.
  RemoveSettingsFile();
  Type(start, FormatLocaleDate(12, 28, 2024));
  Type(end, FormatLocaleDate(2, 20, 2025));
  EXPECT_EQ(view->ShownError(), "");
  SnapshotMain("wizard-step-timeframe-typed-en");
  EXPECT_EQ(start->GetErrorState(), 0);
  EXPECT_EQ(end->GetErrorState(), 0);
  Press(view, kNext);
  EXPECT_EQ(Current(), "2.4");
  const REPORT_DATE_RANGE& r = host_->reportSettings.dateRange;
  EXPECT_EQ(r.timeFrame, kCustomRange);
  EXPECT_EQ(DateText(r.start), "2024-12-28");
  EXPECT_EQ(DateText(r.end), "2025-2-20");
  EXPECT_FALSE(FileExists());

  // A typed range the rules refuse says which rule; a preset chosen over a
  // field without a date shows the preset's range and goes on.
  Reopen(kReportTimeFrame);
  view = TimeStep();
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(FieldText(view, kEndField), FormatLocaleDate(2, 20, 2025));
  Type(view->Field(kEndField), FormatLocaleDate(12, 27, 2024));
  Press(view, kNext);
  EXPECT_EQ(view->ShownError(), GetLocalizedString(1790));
  Type(view->Field(kStartField), "");
  Choose(view, 0);
  EXPECT_EQ(view->Field(kStartField)->GetErrorState(), 0);
  EXPECT_EQ(FieldText(view, kStartField), FormatLocaleDate(3, 4, 2025));
  Press(view, kNext);
  EXPECT_EQ(Current(), "2.4");
  EXPECT_EQ(host_->reportSettings.dateRange.timeFrame, 0);

  // The reason in German.
  Language("DE_DE");
  Reopen(kReportTimeFrame);
  view = TimeStep();
  ASSERT_NE(view, nullptr);
  Choose(view, kCustomRange);
  Type(view->Field(kEndField), "");
  Press(view, kNext);
  EXPECT_EQ(view->ShownError(), GetLocalizedString(2864));
  SnapshotMain("wizard-step-timeframe-not-a-date-de");
}

TEST_F(WizardFirstSteps, APickWithAPresetIsStoredWhileThePresetStaysShown) {
  host_->reportSettings.dateRange.timeFrame = 0;
  Show(kReportTimeFrame);
  CReportTimeframeView* view = TimeStep();
  ASSERT_NE(view, nullptr);
  using namespace timeframestep;
  PickDate(view, kStartButton, 2025, 3, 12);
  EXPECT_EQ(FieldText(view, kStartField), FormatLocaleDate(3, 4, 2025));
  Press(view, kNext);
  EXPECT_EQ(Current(), "2.3");
  EXPECT_EQ(view->ShownError(), GetLocalizedString(1510));
}

TEST_F(WizardFirstSteps, AStoredCustomRangeOrADamagedCodeLoads) {
  REPORT_DATE_RANGE& r = host_->reportSettings.dateRange;
  r.timeFrame = 4;
  r.start = Date(2025, 1, 2);
  r.end = Date(2025, 1, 31);
  Show(kReportTimeFrame);
  CReportTimeframeView* view = TimeStep();
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->choice()->GetSelection(), 4);
  EXPECT_EQ(FieldText(view, timeframestep::kStartField), FormatLocaleDate(1, 2, 2025));
  EXPECT_EQ(FieldText(view, timeframestep::kEndField), FormatLocaleDate(1, 31, 2025));
  EXPECT_EQ(view->rangeStart(), createreports::LocalMidnight(2025, 1, 2));
  // A code only a damaged file holds reads as the 14 days, which pass.
  r.timeFrame = 9;
  Reopen(kReportTimeFrame);
  view = TimeStep();
  EXPECT_EQ(view->choice()->GetSelection(), 1);
  Press(view, timeframestep::kNext);
  EXPECT_EQ(Current(), "2.4");
  EXPECT_EQ(host_->reportSettings.dateRange.timeFrame, 1);
  EXPECT_EQ(DateText(host_->reportSettings.dateRange.start), "2025-2-25");
}

TEST_F(WizardFirstSteps, TheTimeFrameStepInEnglishGermanAndATallerLayout) {
  host_->reportSettings.dateRange.timeFrame = 1;
  Show(kReportTimeFrame);
  ASSERT_NE(TimeStep(), nullptr);
  const int englishPanelTop = TimeStep()->panel()->GetRectInParent().top;
  SnapshotMain("wizard-step-timeframe-en");
  Choose(TimeStep(), timeframestep::kCustomRange);
  PickDate(TimeStep(), timeframestep::kEndButton, 2025, 3, 11);
  Press(TimeStep(), timeframestep::kNext);
  // An end after today keeps the step, with its error shown.
  EXPECT_EQ(Current(), "2.3");
  EXPECT_EQ(TimeStep()->ShownError(), GetLocalizedString(1511));
  SnapshotMain("wizard-step-timeframe-error-en");
  ui_.Click(*TimeStep()->startButton());
  ui_.Pump();
  ASSERT_NE(TimeStep()->calendar().GetSafeHwnd(), nullptr);
  ui_.SaveSnapshot(TimeStep()->calendar(), "host-wizard-step-timeframe-calendar-en.png");
  if (TimeStep()->calendar().GetSafeHwnd()) TimeStep()->calendar().DestroyWindow();
  Language("DE_DE");
  Reopen(kReportTimeFrame);
  ASSERT_NE(TimeStep(), nullptr);
  // German keeps the English heading's height on this step.
  EXPECT_EQ(TimeStep()->panel()->GetRectInParent().top, englishPanelTop);
  SnapshotMain("wizard-step-timeframe-de");
  LayoutLanguage("IT_IT");
  Reopen(kReportTimeFrame);
  ASSERT_NE(TimeStep(), nullptr);
  EXPECT_EQ(TimeStep()->panel()->GetRectInParent().top, englishPanelTop + 33);
  ASSERT_NE(TimeStep()->startButton(), nullptr);
  const int italianStartLeft = TimeStep()->startButton()->GetRectInParent().left;
  SnapshotMain("wizard-step-timeframe-it-layout");
  // French takes the taller heading too, and its longer texts move the
  // date row's calendar buttons 36 pixels right.
  LayoutLanguage("FR_FR");
  Reopen(kReportTimeFrame);
  ASSERT_NE(TimeStep(), nullptr);
  EXPECT_EQ(TimeStep()->panel()->GetRectInParent().top, englishPanelTop + 33);
  ASSERT_NE(TimeStep()->startButton(), nullptr);
  EXPECT_EQ(TimeStep()->startButton()->GetRectInParent().left, italianStartLeft + 36);
  SnapshotMain("wizard-step-timeframe-fr-layout");
}

}  // namespace
