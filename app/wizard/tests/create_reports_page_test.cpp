// The create-reports page on the screen host's test fixture: the page built
// through the report action with a meter record in the host, typing and
// choosing in its panels, the checks that keep the status bar's Print and
// Create usable only while the page is valid, and what leaving the page
// writes into the working report settings. Snapshots in English and German.
// Also the page's rules without windows (dates, ranges, targets, numbers).

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "app/dialogs/status_bar_view.h"
#include "app/host/tests/host_test_support.h"
#include "app/wizard/create_reports_page.h"
#include "app/wizard/create_reports_rules.h"
#include "app/wizard/report_viewer_screen.h"
#include "app/wizard/tests/popup_test_support.h"
#include "controls/tx_library.h"
#include "controls/tx_messages.h"
#include "platform/ui/core/message_loop.h"
#include "platform/ui/text/decimal_separator.h"
#include "reports/report_ctrl_panel.h"
#include "reports/report_output_state.h"
#include "shell/app_config.h"
#include "shell/checked_format.h"
#include "shell/dates.h"
#include "shell/text_date_utils.h"
#include "tools/qelreport/meter_file.h"

using namespace createreports;
using wizardtest::HolderOf;
using wizardtest::LocalNoon;
using wizardtest::WhenOpen;

namespace {

class CreateReportsPage : public hosttest::HostTest, public ::testing::WithParamInterface<const char*> {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    InitStaticInstances();
    if (Lang() != "EN_US") LoadAssetLanguage(Lang());
    SetDLLLanguageFile(AssetsFolder() + "lang/" + Lang() + "_App_Strings.xml");
    SetAppLanguage(Lang());
    SetLocaleDateOrderForTesting(0);
    ui::SetDecimalSeparatorOverride(".");
    SetReportClockForTesting([] { return LocalNoon(2025, 6, 30); });
    RegisterCreateReportsScreen();
    registered_.emplace_back(kGroupReport, "CreateReports");
    CreateHost();
    DeviceObject& r = host_->meterData;
    r.glucoseUnit = 1;
    r.targetOn = 1;
    r.targetLow = 80;
    r.targetHigh = 160;
    std::strcpy(r.serial, "QT1234567");
    CReportSettings& s = host_->reportSettingsCopy;
    s.profile.SetString0("Alex");
    s.profile.SetString1("J");
    s.profile.SetString2("Sample");
    s.profile.SetString3("");
    s.dateRange.timeFrame = 1;
    s.targets.useCustomTarget = 1;
    s.targets.customTargetMin = 72;
    s.targets.customTargetMax = 170;
    s.targets.hypoThreshold = 60;
    s.autoSave = {};
    s.items = {};
    s.items[0] = REPORT_ITEM {kReportSnapshot};
    s.items[1] = REPORT_ITEM {kReportLogBook};
    host_->reportCopyStale = 0;
    // The settings file stands, so the page's opening keeps the working copy.
    s.CopyTo(host_->reportSettings);
    ASSERT_TRUE(SaveReportSettings(GetReportSettingsPath(), host_->reportSettings));
  }
  void TearDown() override {
    HostTest::TearDown();
    SetReportClockForTesting({});
    SetLocaleDateOrderForTesting(-1);
    ui::SetDecimalSeparatorOverride(std::nullopt);
    ReleaseStaticInstances();
    SetAppLanguage("EN_US");
    LoadAssetLanguage("EN_US");
  }
  std::string Lang() const { return GetParam(); }

  CReportCreateReportsView* Open() {
    host_->currentGroup = kGroupReport;
    host_->currentScreen = kReportCreateReports;
    CActionController::GetInstance().RunAction(kGroupReport, kReportCreateReports, host_);
    ui_.Pump();
    return dynamic_cast<CReportCreateReportsView*>(host_->createReportsView);
  }
  // Leaves the page for another report screen (the report set keeps the strip).
  void Leave() {
    host_->currentScreen = kReportSet;
    CActionController::GetInstance().RunAction(kGroupReport, kReportSet, host_);
    ui_.Pump();
  }
  // The status bar's button with that id.
  CTxGradiantButton* Button(ui::UINT id) { return dynamic_cast<CTxGradiantButton*>(Find(*bar_, id)); }
  static ui::Window* Find(ui::Window& root, ui::UINT id) {
    for (ui::Window* child : root.GetChildren()) {
      if (child->GetDlgCtrlID() == id) return child;
      if (ui::Window* found = Find(*child, id)) return found;
    }
    return nullptr;
  }
  bool ButtonsEnabled() {
    CTxGradiantButton* print = Button(kStatusReportsFirst);
    CTxGradiantButton* create = Button(kStatusReportsSecond);
    EXPECT_NE(print, nullptr);
    EXPECT_NE(create, nullptr);
    if (!print || !create) return false;
    EXPECT_EQ(print->GetBtnState(), create->GetBtnState());
    return print->GetBtnState() != 0;
  }
  // Types into a field as the user does: focus, everything selected, keys
  // (the characters, then one key's release).
  void Type(CReportCreateReportsView* view, ui::UINT id, const std::string& text) {
    wizardtest::TypeAsUser(ui_, view->ControlAs<CTxEdit>(id), text);
  }
  // A row picked in a drop-down list: the list takes it, then tells the page.
  void Pick(CReportCreateReportsView* view, ui::UINT id, int row) {
    auto* list = view->ControlAs<CTxComboCtrl>(id);
    ASSERT_NE(list, nullptr);
    list->SetSelection(row);
    view->SendMessage(WM_TX_CLICKED, id, row);
    view->SendMessage(WM_TX_COMBOSELCHANGED, id, row);
    ui_.Pump();
  }
  // A click on the picture of the tile at that place (0 to 5).
  void ClickTile(CReportCreateReportsView* view, int place) { wizardtest::ClickTile(ui_, view->Tile(kTileIds[place])); }
  std::string FieldText(CReportCreateReportsView* view, ui::UINT id) {
    ui::Window* w = view->Control(id);
    return w ? w->GetWindowText() : "?";
  }
  static std::string ErrorText(CTxGuidedDlg* panel) { return wizardtest::ShownError(panel); }
};

TEST_P(CreateReportsPage, OpensFromTheWorkingCopyWithTheButtonsUsable) {
  CReportCreateReportsView* view = Open();
  ASSERT_NE(view, nullptr);
  // The host's placeholder is gone; the report menu stands beside the page.
  ASSERT_NE(host_->navigationView, nullptr);
  EXPECT_EQ(FieldText(view, kFirstName), "Alex");
  EXPECT_EQ(FieldText(view, kLastName), "Sample");
  EXPECT_EQ(FieldText(view, kRangeStartField), "6/17/2025");
  EXPECT_EQ(FieldText(view, kRangeEndField), "6/30/2025");
  EXPECT_EQ(FieldText(view, kLowTarget), "72");
  EXPECT_EQ(FieldText(view, kHighTarget), "170");
  EXPECT_EQ(FieldText(view, kHypoThreshold), "60");
  EXPECT_EQ(view->meterRangeLabel().GetText(), "80 - 160");
  EXPECT_TRUE(view->IsChosen(kReportSnapshot));
  EXPECT_TRUE(view->IsChosen(kReportLogBook));
  EXPECT_FALSE(view->IsChosen(kReportModalDay));
  EXPECT_EQ(host_->reportsChosen, 1);
  EXPECT_TRUE(ButtonsEnabled());
  Snapshot(*host_, "create-reports-" + Lang());

  // The title is 130 pixels wider with the German layout.
  ui::Rect title;
  view->GetSectionRect(title, 1);
  const int w = view->GetClientRect().Width();
  EXPECT_EQ(title.right, w - static_cast<int>(0.2 * w) + (Lang() == "DE_DE" ? 130 : 0));
  // A view shrunk to no width leaves its panels where they were.
  const ui::Rect before = view->datePanel()->GetRectInParent();
  const ui::Rect place = view->GetRectInParent();
  view->MoveWindow(ui::Rect(place.left, place.top, place.left, place.bottom), true);
  EXPECT_EQ(view->datePanel()->GetRectInParent(), before);
  view->MoveWindow(place, true);

  // No report chosen: both buttons unusable although every panel is valid.
  ClickTile(view, 0);
  ClickTile(view, 2);
  EXPECT_EQ(host_->reportsChosen, 0);
  EXPECT_FALSE(ButtonsEnabled());
}

TEST_P(CreateReportsPage, AnImpossibleDateMarksTheFieldAndDisablesTheButtons) {
  CReportCreateReportsView* view = Open();
  ASSERT_NE(view, nullptr);
  auto* start = view->ControlAs<CTxEdit>(kRangeStartField);
  ASSERT_NE(start, nullptr);
  Type(view, kRangeStartField, "2/30/2020");
  EXPECT_EQ(start->GetErrorState(), 1);
  EXPECT_EQ(view->rangeStart(), 0);
  EXPECT_FALSE(ButtonsEnabled());
  EXPECT_EQ(ErrorText(view->datePanel()), "");  // no message, only the look

  // A leap day is a date; typing one switches the list to the custom range.
  Type(view, kRangeStartField, "2/29/2024");
  EXPECT_EQ(start->GetErrorState(), 0);
  EXPECT_TRUE(ButtonsEnabled());
  EXPECT_EQ(view->ControlAs<CTxComboCtrl>(kTimeFrameList)->GetSelection(), 4);
  EXPECT_EQ(host_->reportSettingsCopy.dateRange.start.year, 2024);  // stored at once
  Snapshot(*host_, "create-reports-custom-range-" + Lang());

  // A year before 1990 fails without a message.
  Type(view, kRangeStartField, "2/28/1989");
  EXPECT_EQ(start->GetErrorState(), 1);
  EXPECT_FALSE(ButtonsEnabled());
  EXPECT_EQ(ErrorText(view->datePanel()), "");
}

TEST_P(CreateReportsPage, RangeErrorsAppearInThePartsOrder) {
  CReportCreateReportsView* view = Open();
  ASSERT_NE(view, nullptr);
  const struct {
    const char* start;
    const char* end;
    int text;  // 0: valid
  } cases[] = {
      {"6/30/2025", "6/30/2025", 0},  // one day, today
      {"6/1/2025", "6/29/2025", 0},
      {"6/5/2025", "6/4/2025", 1790},  // end before start
  };
  for (const auto& c : cases) {
    Type(view, kRangeStartField, c.start);
    Type(view, kRangeEndField, c.end);
    EXPECT_EQ(ErrorText(view->datePanel()), c.text ? GetLocalizedString(c.text) : "") << c.start << " " << c.end;
    EXPECT_EQ(ButtonsEnabled(), c.text == 0) << c.start << " " << c.end;
  }
  // Dates after today cannot be typed (the field takes no later year), but
  // a later clock makes them so: a start and an end after today.
  SetReportClockForTesting([] { return LocalNoon(2025, 6, 20); });
  Type(view, kRangeStartField, "6/21/2025");
  view->UpdateCreateButtons();
  EXPECT_EQ(ErrorText(view->datePanel()), GetLocalizedString(1510));
  Type(view, kRangeStartField, "6/1/2025");
  Type(view, kRangeEndField, "6/25/2025");
  EXPECT_EQ(ErrorText(view->datePanel()), GetLocalizedString(1511));
  Snapshot(*host_, "create-reports-invalid-range-" + Lang());
  EXPECT_FALSE(ButtonsEnabled());
}

TEST_P(CreateReportsPage, TimeFramesShowTheirDates) {
  CReportCreateReportsView* view = Open();
  ASSERT_NE(view, nullptr);
  const struct {
    int code;
    const char* start;
  } frames[] = {{0, "6/24/2025"}, {1, "6/17/2025"}, {2, "6/10/2025"}, {3, "6/3/2025"}};
  for (const auto& f : frames) {
    Pick(view, kTimeFrameList, f.code);
    EXPECT_EQ(FieldText(view, kRangeStartField), f.start) << f.code;
    EXPECT_EQ(FieldText(view, kRangeEndField), "6/30/2025") << f.code;
    EXPECT_EQ(view->ControlAs<CTxComboCtrl>(kTimeFrameList)->GetText(), GetLocalizedString(1444 + f.code));
  }
  // The custom range keeps what is shown.
  Pick(view, kTimeFrameList, 4);
  EXPECT_EQ(FieldText(view, kRangeStartField), "6/3/2025");
  EXPECT_TRUE(ButtonsEnabled());
}

TEST_P(CreateReportsPage, AfterAWizardSaveTheListShowsAndHoldsFourteenDays) {
  host_->reportSettingsCopy.dateRange.timeFrame = 3;
  host_->reportSettingsWritten = 1;
  CReportCreateReportsView* view = Open();
  ASSERT_NE(view, nullptr);
  auto* list = view->ControlAs<CTxComboCtrl>(kTimeFrameList);
  EXPECT_EQ(list->GetText(), GetLocalizedString(1445));
  EXPECT_EQ(list->GetSelection(), 1);  // the choice follows what is shown
  EXPECT_EQ(FieldText(view, kRangeStartField), "6/17/2025");
  Leave();
  EXPECT_EQ(host_->reportSettingsCopy.dateRange.timeFrame, 1);
}

TEST_P(CreateReportsPage, TargetRulesInTheirOrder) {
  CReportCreateReportsView* view = Open();
  ASSERT_NE(view, nullptr);
  const struct {
    const char* low;
    const char* high;
    const char* hypo;
    int text;
  } cases[] = {
      {"150", "100", "60", 1507},  // the order before any range
      {"69", "180", "60", 1508},   {"70", "181", "60", 1508}, {"70", "180", "90", 0},
      {"70", "180", "91", 1509},  {"70", "180", "49", 1509}, {"70", "180", "50", 0},
  };
  for (const auto& c : cases) {
    view->ControlAs<CTxEdit>(kLowTarget)->SetText(c.low);
    view->ControlAs<CTxEdit>(kHighTarget)->SetText(c.high);
    view->ControlAs<CTxEdit>(kHypoThreshold)->SetText(c.hypo);
    view->SendMessage(WM_TX_EDITEDCTRL, kHypoThreshold, 0);
    std::string expected;
    if (c.text == 1507) expected = GetLocalizedString(1507);
    if (c.text == 1508) expected = FormatLanguageText(1508, "", {70, 180});
    if (c.text == 1509) expected = FormatLanguageText(1509, "", {90});
    EXPECT_EQ(ErrorText(view->targetsPanel()), expected) << c.low << " " << c.high << " " << c.hypo;
    EXPECT_EQ(ButtonsEnabled(), c.text == 0);
  }
  // The message names the range: no printf conversion is left in it.
  EXPECT_EQ(FormatLanguageText(1508, "", {70, 180}).find('%'), std::string::npos);

  // A hypo threshold below 20 is raised to 20 when a field is left (and then
  // still fails against the minimum).
  view->ControlAs<CTxEdit>(kHypoThreshold)->SetText("15");
  view->SendMessage(WM_TX_EDITCTRLKILLFOCUS, kHypoThreshold, 0);
  EXPECT_EQ(FieldText(view, kHypoThreshold), "20");
  EXPECT_EQ(ErrorText(view->targetsPanel()), FormatLanguageText(1509, "", {90}));
  // Tab stays in a field that fails.
  view->SendMessage(WM_TX_TABEDITCTRL, kHypoThreshold, 0);
  EXPECT_EQ(ui::GetFocus(), view->Control(kHypoThreshold));
  view->ControlAs<CTxEdit>(kHypoThreshold)->SetText("70");
  view->SendMessage(WM_TX_TABEDITCTRL, kHypoThreshold, 0);
  EXPECT_EQ(ui::GetFocus(), view->Control(kLowTarget));
}

TEST_P(CreateReportsPage, MmolTargetsReadTheUsersDecimalSeparator) {
  ui::SetDecimalSeparatorOverride(",");
  host_->meterData.glucoseUnit = 0;
  host_->reportSettingsCopy.targets.customTargetMin = 100;  // 5,6 mmol/L
  CReportCreateReportsView* view = Open();
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(FieldText(view, kLowTarget), "5,6");
  EXPECT_EQ(FieldText(view, kHypoThreshold), "3,3");
  EXPECT_TRUE(ButtonsEnabled());
  const struct {
    const char* low;
    const char* high;
    int text;
  } cases[] = {{"3,9", "10", 0}, {"3,8", "10", 1555}, {"6,5", "5,6", 1507}, {"5,6", "9,4", 0}};
  for (const auto& c : cases) {
    view->ControlAs<CTxEdit>(kLowTarget)->SetText(c.low);
    view->ControlAs<CTxEdit>(kHighTarget)->SetText(c.high);
    view->UpdateCreateButtons();
    const std::string expected = c.text == 1555   ? FormatLanguageText(1555, "", {3.9, 10.0})
                                 : c.text == 1507 ? GetLocalizedString(1507)
                                                  : "";
    EXPECT_EQ(ErrorText(view->targetsPanel()), expected) << c.low << " " << c.high;
  }
  // A raised hypo threshold is written with the user's separator.
  view->ControlAs<CTxEdit>(kHypoThreshold)->SetText("0,5");
  view->SendMessage(WM_TX_EDITCTRLKILLFOCUS, kLowTarget, 0);
  EXPECT_EQ(FieldText(view, kHypoThreshold), "1,1");
  view->ControlAs<CTxEdit>(kHypoThreshold)->SetText("3,3");
  view->ControlAs<CTxEdit>(kHighTarget)->SetText("9,5");
  Leave();
  // Fields showing their loaded texts keep their mg/dL values (100 shows as
  // 5,6, which would read back as 101); "9,5" is 171 mg/dL, not 9 mmol/L.
  EXPECT_EQ(host_->reportSettingsCopy.targets.customTargetMin, 100);
  EXPECT_EQ(host_->reportSettingsCopy.targets.customTargetMax, 171);
  EXPECT_EQ(host_->reportSettingsCopy.targets.hypoThreshold, 60);
}

TEST_P(CreateReportsPage, AMeterWithoutTargetsShowsTheHeadingAndUsesCustomTargets) {
  host_->meterData.targetOn = 0;
  host_->reportSettingsCopy.targets.useCustomTarget = 0;
  CReportCreateReportsView* view = Open();
  ASSERT_NE(view, nullptr);
  EXPECT_TRUE(view->Control(kTargetRangeHeading)->IsWindowVisible());
  EXPECT_FALSE(view->Control(kMeterTargetsRadio)->IsWindowVisible());
  EXPECT_FALSE(view->meterRangeLabel().IsWindowVisible());
  Leave();
  EXPECT_EQ(host_->reportSettingsCopy.targets.useCustomTarget, 1);
}

TEST_P(CreateReportsPage, AutoSaveMessagesAndTheExampleName) {
  CReportCreateReportsView* view = Open();
  ASSERT_NE(view, nullptr);
  auto* box = view->ControlAs<CTxCtrlCheckBox>(kAutoSaveCheck);
  auto* list = view->ControlAs<CTxComboCtrl>(kNamingList);
  ASSERT_NE(box, nullptr);
  ASSERT_NE(list, nullptr);
  // Off: list and browse button shown but unusable; the check passes.
  EXPECT_TRUE(list->IsWindowVisible());
  EXPECT_FALSE(list->IsWindowEnabled());
  EXPECT_FALSE(view->browseButton().IsWindowEnabled());
  // On without a naming style: 1752; with a style and no folder: 1753.
  ui_.Click(*box);
  EXPECT_EQ(box->GetState(), 1);
  EXPECT_TRUE(list->IsWindowEnabled());
  EXPECT_EQ(ErrorText(view->autoSavePanel()), GetLocalizedString(1752));
  EXPECT_FALSE(ButtonsEnabled());
  Pick(view, kNamingList, 1);
  EXPECT_EQ(ErrorText(view->autoSavePanel()), GetLocalizedString(1753));
  EXPECT_FALSE(ButtonsEnabled());
  EXPECT_EQ(view->nameExample().GetText(), "Sample_Alex_J_063025.pdf");
  // The example follows every key typed in the profile (stored at once).
  Type(view, kFirstName, "Maria");
  EXPECT_EQ(FieldText(view, kFirstName), "Maria");
  EXPECT_EQ(view->ControlAs<CTxEdit>(kFirstName)->IsHintedText(), 0);
  EXPECT_EQ(host_->reportSettingsCopy.profile.GetString0(), "Maria");
  EXPECT_EQ(view->nameExample().GetText(), "Sample_Maria_J_063025.pdf");
  // A chosen folder: valid; the box shows it shortened, the path stays whole.
  const std::string folder = "/home/someone/Documents/Reports of the clinic";
  ui_.Dialogs().QueueFolder(folder);
  ui_.Click(view->browseButton());
  ui_.Pump();
  EXPECT_EQ(view->folderPath(), folder);
  EXPECT_EQ(view->folderBox().GetText(), "...rts of the clinic");
  EXPECT_EQ(ErrorText(view->autoSavePanel()), "");
  EXPECT_TRUE(ButtonsEnabled());
  Snapshot(*host_, "create-reports-auto-save-" + Lang());
  // A long name: 42 characters and "...".
  Type(view, kLastName, "Abcdefghijklmnopqrstuvwxyzabcdefghij");
  const std::string shown = view->nameExample().GetText();
  EXPECT_EQ(shown.size(), 45u);
  EXPECT_EQ(shown.substr(42), "...");
  Leave();
  const REPORT_AUTO_SAVE& a = host_->reportSettingsCopy.autoSave;
  EXPECT_EQ(a.enabled, 1);
  EXPECT_EQ(a.namingChoice, 1);
  EXPECT_EQ(a.folder, folder);
}

TEST_P(CreateReportsPage, APageOpenedInvalidStartsWithTheButtonsUnusable) {
  // Auto-save on without a naming style: the page's own check wins over the
  // chosen reports when the buttons are first shown.
  host_->reportSettingsCopy.autoSave.enabled = 1;
  host_->reportSettingsCopy.autoSave.namingChoice = 0;
  CReportCreateReportsView* view = Open();
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(host_->reportsChosen, 1);
  EXPECT_EQ(ErrorText(view->autoSavePanel()), GetLocalizedString(1752));
  EXPECT_FALSE(ButtonsEnabled());
}

TEST_P(CreateReportsPage, TheCalendarPicksADayForEitherEnd) {
  CReportCreateReportsView* view = Open();
  ASSERT_NE(view, nullptr);
  ui::Window* button = view->Control(kStartCalendarButton);
  ASSERT_NE(button, nullptr);
  ui_.Click(*button);
  ASSERT_NE(view->calendar().GetSafeHwnd(), nullptr);
  ui_.SaveSnapshot(main_, "host-create-reports-with-buttons-" + Lang() + ".png");
  ui_.SaveSnapshot(view->calendar(), "host-create-reports-calendar-" + Lang() + ".png");
  TxPickedDate picked;
  picked.year = 2025;
  picked.month = 6;
  picked.day = 2;
  view->SendMessage(WM_TX_SELECTMONTHCAL, 0, reinterpret_cast<ui::LPARAM>(&picked));
  EXPECT_EQ(FieldText(view, kRangeStartField), "6/2/2025");
  EXPECT_EQ(view->rangeStart(), LocalMidnight(2025, 6, 2));
  EXPECT_EQ(view->ControlAs<CTxComboCtrl>(kTimeFrameList)->GetSelection(), 4);
  // A pick without a calendar target changes nothing.
  picked.day = 3;
  view->SendMessage(WM_TX_SELECTMONTHCAL, 0, reinterpret_cast<ui::LPARAM>(&picked));
  EXPECT_EQ(FieldText(view, kRangeStartField), "6/2/2025");
  if (view->calendar().GetSafeHwnd()) view->calendar().DestroyWindow();
  ui_.Click(*view->Control(kEndCalendarButton));
  picked.day = 20;
  view->SendMessage(WM_TX_SELECTMONTHCAL, 0, reinterpret_cast<ui::LPARAM>(&picked));
  EXPECT_EQ(FieldText(view, kRangeEndField), "6/20/2025");
  EXPECT_TRUE(ButtonsEnabled());
}

TEST_P(CreateReportsPage, TabRingsOfTheProfile) {
  CReportCreateReportsView* view = Open();
  ASSERT_NE(view, nullptr);
  view->SendMessage(WM_TX_TABEDITCTRL, kFirstName, 1);
  EXPECT_EQ(ui::GetFocus(), view->Control(kPatientId));
  view->SendMessage(WM_TX_TABEDITCTRL, kPatientId, 0);
  EXPECT_EQ(ui::GetFocus(), view->Control(kFirstName));
  view->SendMessage(WM_TX_TABEDITCTRL, kMiddleInitial, 1);
  EXPECT_EQ(ui::GetFocus(), view->Control(kFirstName));
}

TEST_P(CreateReportsPage, LeavingFillsTheWorkingCopy) {
  CReportCreateReportsView* view = Open();
  ASSERT_NE(view, nullptr);
  Type(view, kFirstName, "  Ann ");
  view->ControlAs<CTxEdit>(kPatientId)->SetText("");
  view->ControlAs<CTxEdit>(kPatientId)->EnableHintedText(1);
  ui_.Click(*view->ControlAs<CTxCtrlCheckBox>(kInitialsOnly));
  Pick(view, kTimeFrameList, 0);
  view->ControlAs<CTxEdit>(kLowTarget)->SetText("75");
  view->ControlAs<CTxEdit>(kHighTarget)->SetText("175");
  view->ControlAs<CTxEdit>(kHypoThreshold)->SetText("65");
  view->SendMessage(WM_TX_CLICKED, kMeterTargetsRadio, 0);
  ClickTile(view, 0);
  ClickTile(view, 1);
  ClickTile(view, 5);
  host_->reportSettingsCopy.items[2] = REPORT_ITEM {kReportMealEvent};  // replaced by the page's choice
  Leave();
  EXPECT_EQ(host_->createReportsView, nullptr);
  const CReportSettings& s = host_->reportSettingsCopy;
  EXPECT_EQ(s.profile.GetString0(), "Ann");
  EXPECT_EQ(s.profile.GetString3(), "");
  EXPECT_EQ(s.profile.value, 1);
  EXPECT_EQ(s.dateRange.timeFrame, 0);
  EXPECT_EQ(s.dateRange.start.month, 6);
  EXPECT_EQ(s.dateRange.start.day, 24);
  EXPECT_EQ(s.dateRange.end.day, 30);
  EXPECT_EQ(s.dateRange.start.dayNumber, GetDayNumber(6, 24, 2025));
  EXPECT_EQ(s.targets.useCustomTarget, 0);
  EXPECT_EQ(s.targets.customTargetMin, 75);
  EXPECT_EQ(s.targets.customTargetMax, 175);
  EXPECT_EQ(s.targets.hypoThreshold, 65);
  EXPECT_EQ(s.targets.meterTargetLow, 80);
  EXPECT_EQ(host_->reportSettings.targets.meterTargetHigh, 160);
  // The chosen reports in tile order, then nothing: no hole, no stale entry.
  ASSERT_TRUE(s.items[0] && s.items[1] && s.items[2]);
  EXPECT_EQ(s.items[0]->kind, kReportModalDay);
  EXPECT_EQ(s.items[1]->kind, kReportLogBook);
  EXPECT_EQ(s.items[2]->kind, kReportMeterSettings);
  for (size_t i = 3; i < s.items.size(); ++i) EXPECT_FALSE(s.items[i]) << i;

  // Coming back shows what was left.
  view = Open();
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(FieldText(view, kFirstName), "Ann");
  EXPECT_EQ(FieldText(view, kRangeStartField), "6/24/2025");
  EXPECT_TRUE(view->IsChosen(kReportModalDay));
  EXPECT_FALSE(view->IsChosen(kReportSnapshot));
}

// A page left while its targets or its auto-save choice fail their checks
// keeps the working copy's last valid values for them (what it showed is
// not taken); the other panels are stored as usual.
TEST_P(CreateReportsPage, LeavingAnInvalidPageKeepsTheLastValidValues) {
  CReportCreateReportsView* view = Open();
  ASSERT_NE(view, nullptr);
  EXPECT_TRUE(view->CanCreate());
  view->ControlAs<CTxEdit>(kLowTarget)->SetText("150");
  view->ControlAs<CTxEdit>(kHighTarget)->SetText("100");
  ui_.Click(*view->ControlAs<CTxCtrlCheckBox>(kAutoSaveCheck));
  Type(view, kFirstName, "Ann");
  EXPECT_FALSE(ButtonsEnabled());
  EXPECT_FALSE(view->CanCreate());
  Leave();
  const CReportSettings& s = host_->reportSettingsCopy;
  EXPECT_EQ(s.targets.customTargetMin, 72);
  EXPECT_EQ(s.targets.customTargetMax, 170);
  EXPECT_EQ(s.autoSave.enabled, 0);
  EXPECT_EQ(s.autoSave.namingChoice, 0);
  EXPECT_EQ(s.autoSave.folder, "");
  EXPECT_EQ(s.profile.GetString0(), "Ann");

  // Valid again: what the page shows is taken.
  view = Open();
  ASSERT_NE(view, nullptr);
  view->ControlAs<CTxEdit>(kLowTarget)->SetText("100");
  view->ControlAs<CTxEdit>(kHighTarget)->SetText("150");
  view->UpdateCreateButtons();
  EXPECT_TRUE(view->CanCreate());
  Leave();
  EXPECT_EQ(host_->reportSettingsCopy.targets.customTargetMin, 100);
  EXPECT_EQ(host_->reportSettingsCopy.targets.customTargetMax, 150);
}

TEST_P(CreateReportsPage, WithoutUsableItemsTheSnapshotIsChosen) {
  host_->reportSettingsCopy.items = {};
  host_->reportSettingsCopy.items[0] = REPORT_ITEM {0};
  CReportCreateReportsView* view = Open();
  ASSERT_NE(view, nullptr);
  EXPECT_TRUE(view->IsChosen(kReportSnapshot));
  EXPECT_EQ(host_->reportsChosen, 1);
}

// --- Report tiles and their pop-ups

std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

CTxGuidedDlg* Daily(CReportCreateReportsView* view) { return view->dailyPopup(); }
CTxGuidedDlg* Meal(CReportCreateReportsView* view) { return view->mealPopup(); }

TEST_P(CreateReportsPage, TilesTwoAndSixGiveTheirItemsInTileOrder) {
  CReportCreateReportsView* view = Open();
  ASSERT_NE(view, nullptr);
  ClickTile(view, 0);  // snapshot off
  ClickTile(view, 2);  // logbook off
  EXPECT_FALSE(ButtonsEnabled());
  ClickTile(view, 5);
  ClickTile(view, 1);
  EXPECT_TRUE(ButtonsEnabled());
  EXPECT_EQ(view->TileCaption(kTileIds[1])->GetColor(), 0xDDB05Au);
  EXPECT_EQ(view->TileCaption(kTileIds[0])->GetColor(), 0x7D7D7Du);
  Snapshot(*host_, "create-reports-tiles-" + Lang());
  Leave();
  const CReportSettings& s = host_->reportSettingsCopy;
  ASSERT_TRUE(s.items[0] && s.items[1]);
  EXPECT_EQ(s.items[0]->kind, kReportModalDay);
  EXPECT_EQ(s.items[1]->kind, kReportMeterSettings);
  for (size_t i = 2; i < s.items.size(); ++i) EXPECT_FALSE(s.items[i]) << i;
}

// Create after choosing: the viewer builds the two chosen reports, in tile
// order, from what the page left in the working copy.
TEST_P(CreateReportsPage, CreateBuildsTheChosenReports) {
  std::string error;
  ASSERT_TRUE(LoadMeterFile(QEL_SAMPLE_FILE, host_->meterData, &error)) << error;
  host_->meterPresent.store(1);
  RegisterReportViewerScreen();
  registered_.emplace_back(kGroupReport, "ReportViewer");
  CReportCreateReportsView* view = Open();
  ASSERT_NE(view, nullptr);
  ClickTile(view, 0);
  ClickTile(view, 2);
  ClickTile(view, 5);
  ClickTile(view, 1);
  ASSERT_TRUE(ButtonsEnabled());
  // What the status bar's Create does.
  host_->viewerRequested = 1;
  CActionController::GetInstance().GoToScreen(kGroupReport, kReportViewer, false, host_);
  ui_.Pump();
  auto* viewer = dynamic_cast<CReportView*>(host_->reportView);
  ASSERT_NE(viewer, nullptr);
  ASSERT_TRUE(viewer->HasReportSet());
  const auto& reports = viewer->reportSet().reports;
  ASSERT_EQ(viewer->panel().reportList().GetCount(), 2);
  EXPECT_EQ(reports[0].kind, kReportModalDay);
  EXPECT_EQ(reports[1].kind, kReportMeterSettings);
  EXPECT_GT(viewer->pages().pageMap().pagesPerReport[0], 0);
  EXPECT_GT(viewer->pages().pageMap().pagesPerReport[1], 0);
}

TEST_P(CreateReportsPage, TheDailyPopupPutsItsRangeAndDayCountOnTheTile) {
  CReportCreateReportsView* view = Open();
  ASSERT_NE(view, nullptr);
  bool opened = false;
  WhenOpen([&] { return Daily(view); }, [&] {
    CTxGuidedDlg* popup = view->dailyPopup();
    ui::Window* holder = HolderOf(popup);
    ASSERT_NE(holder, nullptr);
    opened = holder->GetWindowRgn() != nullptr && popup->IsWindowVisible();
    // An end before the start keeps the pop-up open with the reason.
    view->ControlAs<CTxEdit>(kDailyStartField)->SetText("6/9/2025");
    view->SendMessage(WM_TX_EDITEDCTRL, kDailyStartField, 0);
    view->ControlAs<CTxEdit>(kDailyEndField)->SetText("6/7/2025");
    view->SendMessage(WM_TX_EDITEDCTRL, kDailyEndField, 0);
    holder->SendMessage(WM_TX_LABELCLICK, 0, kDailyLink);
    EXPECT_EQ(reportEntriesValid, 0);
    EXPECT_EQ(ErrorText(popup), GetLocalizedString(1790));
    ui_.SaveSnapshot(*holder, "host-create-reports-daily-popup-error-" + Lang() + ".png");
    view->ControlAs<CTxEdit>(kDailyStartField)->SetText("6/1/2025");
    view->SendMessage(WM_TX_EDITEDCTRL, kDailyStartField, 0);
    EXPECT_EQ(ErrorText(popup), "");
    ui_.SaveSnapshot(*holder, "host-create-reports-daily-popup-" + Lang() + ".png");
    holder->SendMessage(ui::WM_COMMAND, ui::IDOK, 0);  // Enter
  });
  ClickTile(view, 3);
  ASSERT_TRUE(opened);
  EXPECT_TRUE(view->IsChosen(kReportDailyStatistics));
  EXPECT_FALSE(view->dailyPopup()->IsWindowVisible());
  EXPECT_EQ(view->dailyStart(), LocalMidnight(2025, 6, 1));
  EXPECT_EQ(view->dailyEnd(), LocalMidnight(2025, 6, 7));
  Snapshot(*host_, "create-reports-daily-tile-" + Lang());
  ui_.SaveSnapshot(*view->Tile(kDailyTile), "host-create-reports-daily-tile-" + Lang() + ".png");

  Leave();
  const CReportSettings& s = host_->reportSettingsCopy;
  EXPECT_EQ(s.dateRange.date3.day, 1);
  EXPECT_EQ(s.dateRange.date4.day, 7);
  ASSERT_TRUE(s.items[2]);
  EXPECT_EQ(s.items[2]->kind, kReportDailyStatistics);
  ASSERT_TRUE(s.items[2]->range);
  EXPECT_EQ(s.items[2]->range->start.day, 1);
  EXPECT_EQ(s.items[2]->range->end.day, 7);
  EXPECT_EQ(s.items[2]->range->start.dayNumber, GetDayNumber(6, 1, 2025));

  // Back from the viewer the daily range stays; opened any other way it
  // starts again from the page's range.
  host_->returnFromViewer = 1;
  view = Open();
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(host_->returnFromViewer, 0);
  EXPECT_EQ(view->dailyStart(), LocalMidnight(2025, 6, 1));
  EXPECT_TRUE(view->IsChosen(kReportDailyStatistics));
  Leave();
  view = Open();
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->dailyStart(), LocalMidnight(2025, 6, 17));
  EXPECT_EQ(view->dailyEnd(), LocalMidnight(2025, 6, 30));
}

TEST_P(CreateReportsPage, CancellingADailyPopupDeselectsOnlyAFirstOpening) {
  CReportCreateReportsView* view = Open();
  ASSERT_NE(view, nullptr);
  auto cancelNext = [&] {
    WhenOpen([&] { return Daily(view); }, [&] {
      if (ui::Window* holder = HolderOf(view->dailyPopup())) holder->SendMessage(ui::WM_COMMAND, ui::IDCANCEL, 0);
    });
  };
  cancelNext();
  ClickTile(view, 3);
  EXPECT_FALSE(view->IsChosen(kReportDailyStatistics));
  WhenOpen([&] { return Daily(view); }, [&] { HolderOf(view->dailyPopup())->SendMessage(ui::WM_COMMAND, ui::IDOK, 0); });
  ClickTile(view, 3);
  EXPECT_TRUE(view->IsChosen(kReportDailyStatistics));
  cancelNext();
  view->SendMessage(WM_TX_CLICKEDITHOMESCREEN, kDailyTile, 0);
  EXPECT_TRUE(view->IsChosen(kReportDailyStatistics));
  // Deselecting never opens the pop-up and gives back the plain picture.
  ClickTile(view, 3);
  EXPECT_FALSE(view->IsChosen(kReportDailyStatistics));
}

TEST_P(CreateReportsPage, TheMealPopupChecksStoresAndRestoresItsTargets) {
  // A saved copy with a meal item: a confirmation writes the file at once.
  host_->meterPresent.store(1);
  host_->reportSettings.items[2] = REPORT_ITEM {kReportMealEvent, 80, 120, 110, 170};
  const std::string before = ReadWholeFile(GetReportSettingsPath());
  CReportCreateReportsView* view = Open();
  ASSERT_NE(view, nullptr);
  WhenOpen([&] { return Meal(view); }, [&] {
    CTxGuidedDlg* popup = view->mealPopup();
    ui::Window* holder = HolderOf(popup);
    ASSERT_NE(holder, nullptr);
    // No working meal item: the configured targets.
    EXPECT_EQ(FieldText(view, kBeforeMealLow), GetAppConfigValue("beforeMealTargetMin"));
    view->ControlAs<CTxEdit>(kBeforeMealLow)->SetText("69");
    holder->SendMessage(WM_TX_LABELCLICK, 0, kMealLink);
    EXPECT_EQ(ErrorText(popup), GetLocalizedString(1585));
    ui_.SaveSnapshot(*holder, "host-create-reports-meal-popup-error-" + Lang() + ".png");
    view->ControlAs<CTxEdit>(kBeforeMealLow)->SetText("75");
    holder->SendMessage(WM_TX_LABELCLICK, 0, kMealLink);
    EXPECT_EQ(ErrorText(popup), "");
  });
  ClickTile(view, 4);
  EXPECT_TRUE(view->IsChosen(kReportMealEvent));
  // Confirmed: the working items are rebuilt at once, in tile order.
  const CReportSettings& s = host_->reportSettingsCopy;
  ASSERT_TRUE(s.items[2]);
  EXPECT_EQ(s.items[2]->kind, kReportMealEvent);
  EXPECT_EQ(s.items[2]->beforeMealLow, 75);
  EXPECT_EQ(s.items[2]->afterMealHigh, StringToInt(GetAppConfigValue("afterMealTargetMax")));
  EXPECT_EQ(host_->reportSettings.items[2]->beforeMealLow, 75);
  EXPECT_NE(ReadWholeFile(GetReportSettingsPath()), before);
  ui_.SaveSnapshot(*view->Tile(kMealTile), "host-create-reports-meal-tile-" + Lang() + ".png");

  // A reopening cancelled keeps the tile and refills the stored targets.
  WhenOpen([&] { return Meal(view); }, [&] {
    view->ControlAs<CTxEdit>(kBeforeMealLow)->SetText("90");
    ui_.SaveSnapshot(*HolderOf(view->mealPopup()), "host-create-reports-meal-popup-" + Lang() + ".png");
    HolderOf(view->mealPopup())->SendMessage(ui::WM_COMMAND, ui::IDCANCEL, 0);
  });
  view->SendMessage(WM_TX_CLICKEDITHOMESCREEN, kMealTile, 0);
  EXPECT_TRUE(view->IsChosen(kReportMealEvent));
  EXPECT_EQ(FieldText(view, kBeforeMealLow), "75");

  // Without a meter a cancel changes nothing: the typed value stays.
  host_->meterPresent.store(0);
  WhenOpen([&] { return Meal(view); }, [&] {
    view->ControlAs<CTxEdit>(kBeforeMealLow)->SetText("90");
    HolderOf(view->mealPopup())->SendMessage(ui::WM_COMMAND, ui::IDCANCEL, 0);
  });
  view->SendMessage(WM_TX_CLICKEDITHOMESCREEN, kMealTile, 0);
  EXPECT_EQ(FieldText(view, kBeforeMealLow), "90");
  host_->meterPresent.store(1);
}

TEST_P(CreateReportsPage, WithoutASavedMealItemAConfirmationLeavesTheFileAlone) {
  CReportCreateReportsView* view = Open();
  ASSERT_NE(view, nullptr);
  const std::string before = ReadWholeFile(GetReportSettingsPath());
  WhenOpen([&] { return Meal(view); }, [&] { HolderOf(view->mealPopup())->SendMessage(ui::WM_COMMAND, ui::IDOK, 0); });
  ClickTile(view, 4);
  EXPECT_TRUE(view->IsChosen(kReportMealEvent));
  EXPECT_EQ(ReadWholeFile(GetReportSettingsPath()), before);
  ASSERT_TRUE(view->spareMealItem());
  EXPECT_EQ(view->spareMealItem()->kind, kReportMealEvent);
}

TEST_P(CreateReportsPage, UntouchedMmolMealFieldsStoreTheirExactStartingValues) {
  host_->meterData.glucoseUnit = 0;
  host_->reportSettingsCopy.items[1] = REPORT_ITEM {kReportMealEvent, 100, 130, 100, 180};  // 5.6 mmol/L
  CReportCreateReportsView* view = Open();
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(FieldText(view, kBeforeMealLow), "5.6");
  EXPECT_TRUE(view->IsChosen(kReportMealEvent));
  Leave();
  const REPORT_ITEM* item = FindReportItem6114(host_->reportSettingsCopy.items);
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->beforeMealLow, 100);  // not 101, the value 5.6 reads back as
  EXPECT_EQ(item->afterMealLow, 100);
}

TEST_P(CreateReportsPage, MealTargetsThatCannotBeStoredTakeNoPlace) {
  // Meal targets that fail their check with none stored before: the meal
  // report is left out and the reports after it keep their places.
  host_->reportSettingsCopy.items = {};
  host_->reportSettingsCopy.items[0] = REPORT_ITEM {kReportMealEvent, 70, 130, 100, 180};
  host_->reportSettingsCopy.items[1] = REPORT_ITEM {kReportMeterSettings};
  host_->reportSettingsCopy.items[2] = REPORT_ITEM {kReportModalDay};
  CReportCreateReportsView* view = Open();
  ASSERT_NE(view, nullptr);
  EXPECT_TRUE(view->IsChosen(kReportMealEvent));
  view->ControlAs<CTxEdit>(kBeforeMealLow)->SetText("50");
  Leave();
  const CReportSettings& s = host_->reportSettingsCopy;
  ASSERT_TRUE(s.items[0] && s.items[1]);
  EXPECT_EQ(s.items[0]->kind, kReportModalDay);
  EXPECT_EQ(s.items[1]->kind, kReportMeterSettings);
  EXPECT_FALSE(s.items[2]);
}

TEST_P(CreateReportsPage, TabInTheMealPopup) {
  host_->reportSettingsCopy.items[1] = REPORT_ITEM {kReportMealEvent, 70, 130, 100, 180};
  CReportCreateReportsView* view = Open();
  ASSERT_NE(view, nullptr);
  const struct {
    ui::UINT from;
    bool back;
    ui::UINT to;
  } cases[] = {{kBeforeMealLow, false, kBeforeMealHigh}, {kAfterMealHigh, false, kBeforeMealLow},
               {kBeforeMealLow, true, kAfterMealLow},    {kAfterMealLow, true, kAfterMealHigh},
               {kAfterMealHigh, true, kBeforeMealHigh}};
  view->mealPopup()->ShowWindow(ui::SW_SHOW);
  for (const auto& c : cases) {
    view->SendMessage(WM_TX_TABEDITCTRL, c.from, c.back ? 1 : 0);
    EXPECT_EQ(ui::GetFocus(), view->Control(c.to)) << c.from << (c.back ? " back" : "");
  }
}

INSTANTIATE_TEST_SUITE_P(Languages, CreateReportsPage, ::testing::Values("EN_US", "DE_DE"));

// ---------------------------------------------------------------------------
// The rules without windows.

TEST(CreateReportsRules, DateTexts) {
  const struct {
    const char* text;
    int order;
    bool valid;
    int y, m, d;
  } cases[] = {
      {"2/30/2020", 0, false, 0, 0, 0}, {"2/29/2020", 0, true, 2020, 2, 29}, {"2/29/2019", 0, false, 0, 0, 0},
      {"1//5/2020", 0, true, 2020, 1, 5}, {"30/6/2025", 1, true, 2025, 6, 30}, {"2025/6/30", 2, true, 2025, 6, 30},
      {"6/30/2026", 0, false, 0, 0, 0},  // after the last year
      {"12/31/1989", 0, false, 0, 0, 0}, {"1/1/1990", 0, true, 1990, 1, 1}, {"6/30", 0, false, 0, 0, 0},
      {"1/2/3/2020", 0, false, 0, 0, 0}, {"6/30/2025", 3, false, 0, 0, 0},
  };
  for (const auto& c : cases) {
    int y = 0, m = 0, d = 0;
    EXPECT_EQ(ParseDateText(c.text, c.order, 2025, y, m, d), c.valid) << c.text;
    if (c.valid) {
      EXPECT_EQ(y * 10000 + m * 100 + d, c.y * 10000 + c.m * 100 + c.d) << c.text;
    }
  }
}

TEST(CreateReportsRules, RangesAgainstToday) {
  const std::time_t today = LocalMidnight(2025, 6, 30);
  const struct {
    std::time_t start, end;
    int verdict;
  } cases[] = {
      {LocalMidnight(2025, 6, 30), today, 0},
      {LocalMidnight(2025, 7, 1), today, 1510},
      {LocalMidnight(2025, 6, 1), LocalMidnight(2025, 7, 1), 1511},
      {LocalMidnight(2025, 6, 2), LocalMidnight(2025, 6, 1), 1790},
      {LocalMidnight(1989, 12, 31), today, -1},
      {0, today, -1},
  };
  for (const auto& c : cases) EXPECT_EQ(CheckDateRange(c.start, c.end, today), c.verdict);
}

// The process's time zone set for a scope and put back after it.
class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const char* zone) {
    if (const char* old = std::getenv("TZ")) old_ = old;
    setenv("TZ", zone, 1);
    tzset();
  }
  ~ScopedTimeZone() {
    if (old_)
      setenv("TZ", old_->c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }
  ScopedTimeZone(const ScopedTimeZone&) = delete;
  ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

 private:
  std::optional<std::string> old_;
};

TEST(CreateReportsRules, SevenDaysAcrossASpringChangeStartAtMidnight) {
  const ScopedTimeZone berlin("Europe/Berlin");
  // Clocks went forward on 30 March 2025.
  const std::time_t today = LocalMidnight(2025, 4, 2);
  const std::time_t start = TimeFrameStart(0, today);
  EXPECT_EQ(start, LocalMidnight(2025, 3, 27));
  EXPECT_EQ(TimeFrameStart(1, LocalMidnight(2025, 3, 31)), LocalMidnight(2025, 3, 18));
  std::tm tm {};
  localtime_r(&start, &tm);
  EXPECT_EQ(tm.tm_hour, 0);
  EXPECT_EQ(CheckDateRange(start, today, today), 0);
}

TEST(CreateReportsRules, NumbersAndShortTexts) {
  EXPECT_DOUBLE_EQ(ReadTypedNumber("5,6", false), 5.6);
  EXPECT_DOUBLE_EQ(ReadTypedNumber("5.6", true), 5.6);
  EXPECT_DOUBLE_EQ(ReadTypedNumber("5.6", false), 5);  // not the user's separator
  EXPECT_DOUBLE_EQ(ReadTypedNumber("", true), 0);
  EXPECT_EQ(FormatTypedNumber(5.55, 1, false), "5,5");
  EXPECT_EQ(FormatTypedNumber(100, 0, false), "100");
  EXPECT_EQ(ShortenText(std::string(45, 'a'), 45, 42), std::string(45, 'a'));
  EXPECT_EQ(ShortenText(std::string(46, 'a'), 45, 42), std::string(42, 'a') + "...");
  // Characters, not bytes.
  EXPECT_EQ(ShortenText("Müller_Jörg_Ärztin_Überweisung_Straße_Grün_x", 45, 42),
            "Müller_Jörg_Ärztin_Überweisung_Straße_Grün_x");
  EXPECT_EQ(ShortenText("/home/ü/abcdefghijklmnopqrstuvwxyz", 25, 25), "/home/ü/abcdefghijklmnopq...");
}

TEST(CreateReportsRules, DailyDayCountsIncludeBothEndsAcrossDaylightSaving) {
  const ScopedTimeZone berlin("Europe/Berlin");
  const struct {
    int m1, d1, m2, d2, days;
  } cases[] = {{6, 1, 6, 7, 7},      // an ordinary week
               {3, 27, 4, 2, 7},     // clocks forward on 30 March: 143 hours
               {10, 23, 10, 29, 7},  // clocks back on 26 October: 145 hours
               {6, 5, 6, 5, 1}};
  for (const auto& c : cases)
    EXPECT_EQ(DailyDayCount(LocalMidnight(2025, c.m1, c.d1), LocalMidnight(2025, c.m2, c.d2)), c.days)
        << c.m1 << "/" << c.d1;
}

TEST(CreateReportsRules, MealTargetRulesInTheirOrder) {
  const struct {
    bool mgdl;
    double bl, bh, al, ah;
    int text;
    bool logged;
  } cases[] = {
      {true, 0, 0, 0, 0, 1571, false},       // nothing entered: not logged
      {true, 70, 130, 100, 180, 0, false},   // the limits themselves pass
      {true, 69, 130, 100, 180, 1585, true},
      {true, 70, 131, 100, 180, 1585, true},
      {true, 120, 90, 100, 180, 1507, true},  // before-meal order after its range
      {true, 70, 130, 99, 180, 1587, true},
      {true, 70, 130, 160, 150, 1507, true},
      {true, 0, 0, 0, 180, 1585, true},       // not all four 0: the range rule
      {false, 3.9, 7.2, 5.5, 10, 0, false},
      {false, 3.8, 7.2, 5.5, 10, 1586, true},
      {false, 3.9, 7.2, 5.5, 10.1, 1588, true},
      {false, 3.9, 7.2, 9, 8, 1507, true},
  };
  for (const auto& c : cases) {
    const MealTargetProblem p = CheckMealTargets(c.mgdl, c.bl, c.bh, c.al, c.ah);
    EXPECT_EQ(p.textId, c.text) << c.bl << " " << c.bh << " " << c.al << " " << c.ah;
    EXPECT_EQ(p.logged, c.logged) << c.bl;
  }
}

}  // namespace
