// The report preferences on the host fixture, reached as a user does (the
// report home, then the report menu): what each writes into both report
// settings copies and the report-settings file when it goes away, the
// host's leave check, the auto-save navigation lock, the glucose target
// rules, and snapshots of each screen in English and German.

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <ctime>
#include <string>

#include "app/host/navigation.h"
#include "app/wizard/report_prefs_screens.h"
#include "app/wizard/report_target_pref_screen.h"
#include "app/wizard/tests/popup_test_support.h"
#include "app/wizard/tests/report_screens_test_support.h"
#include "controls/tx_dropdown.h"
#include "controls/tx_messages.h"
#include "controls/tx_selection.h"
#include "platform/process.h"
#include "platform/ui/controls/common_dialogs.h"
#include "shell/tests/test_support.h"

namespace {

using wizardtest::DateText;
using wizardtest::LocalNoon;
using wizardtest::ReportScreensTest;
using wizardtest::ShownError;

// Drives each report preference screen the way a user would and checks what leaving it stores.
// ShowFromMenu reaches a screen through the report home, Pick clicks another menu item so that the
// host's leave check runs, and the checks then read the settings file by line and the host's two
// settings copies. The accessors look in the host's screen slot on each call and give null when
// that screen is not there, so a view pointer must not be kept across a change of screen.
class ReportPrefs : public ReportScreensTest {
 protected:
  CReportPreferencesTimeframeView* Timeframe() { return Slot<CReportPreferencesTimeframeView>(kReportPrefTimeframe); }
  CReportPreferencesAutoSaveView* AutoSave() { return Slot<CReportPreferencesAutoSaveView>(kReportPrefAutoSave); }
  CReportPreferencesPrintColorView* PrintColour() {
    return Slot<CReportPreferencesPrintColorView>(kReportPrefPrintColor);
  }
  CReportPreferencesQuickPrintView* QuickPrint() {
    return Slot<CReportPreferencesQuickPrintView>(kReportPrefQuickPrint);
  }
  CReportPreferencesGlucoseTargetView* Targets() {
    return Slot<CReportPreferencesGlucoseTargetView>(kReportPrefGlucoseTarget);
  }
  // Also false when the host has no navigation strip, so only a true result proves that a strip is
  // there.
  bool NavigationLocked() {
    return host_->navigationView && host_->navigationView->pane() &&
           host_->navigationView->pane()->GetReadOnly() != 0;
  }
};

// ---------------------------------------------------------------------------
// Time frame

TEST_F(ReportPrefs, TheTimeFrameWrittenOnLeavingEndsToday) {
  // The fixed clock makes the expected dates constant; the fixture's TearDown clears it again.
  SetReportClockForTesting([] { return LocalNoon(2025, 3, 10); });
  ShowFromMenu(kNavPrefTimeframe);
  ASSERT_NE(Timeframe(), nullptr);
  ASSERT_NE(Timeframe()->choice(), nullptr);
  EXPECT_EQ(Timeframe()->choice()->GetSelection(), 1);  // the default 14 days
  // Index 0 is the seven-day choice: with today counted in, 10 March goes back to 4 March.
  Timeframe()->choice()->SetSelection(0);
  Pick(kNavPrefQuickPrint);
  EXPECT_EQ(Current(), "2.17");
  // Line counts from 0, so this is the file's second line: the index of the time frame, closed by
  // a tab.
  EXPECT_EQ(Line(1), "0\t");
  // Leaving the screen must bring both copies into step with the file, so each is checked.
  for (const CReportSettings* s : {&host_->reportSettings, &host_->reportSettingsCopy}) {
    EXPECT_EQ(s->dateRange.timeFrame, 0);
    EXPECT_EQ(DateText(s->dateRange.start), "2025-3-4");
    EXPECT_EQ(DateText(s->dateRange.end), "2025-3-10");
  }
  // 28 days: today and the 27 days before it.
  Pick(kNavPrefTimeframe);
  Timeframe()->choice()->SetSelection(3);
  Pick(kNavPrefQuickPrint);
  EXPECT_EQ(Line(1), "3\t");
  // 27 days back from 10 March: ten reach 28 February, the other 17 reach 11 February.
  EXPECT_EQ(DateText(host_->reportSettingsCopy.dateRange.start), "2025-2-11");
}

TEST_F(ReportPrefs, ACustomRangeShowsAsFourteenDaysAndEveryLeaveWritesTheFile) {
  // Index 3 is the longest choice the test above picks; a stored 4 stands for a custom range and
  // the screen falls back to index 1.
  host_->reportSettings.dateRange.timeFrame = 4;
  // SetUp has already written the file. With it removed, the line read below must come from a
  // write made after this point.
  RemoveSettingsFile();
  ShowFromMenu(kNavPrefTimeframe);
  EXPECT_EQ(Timeframe()->choice()->GetSelection(), 1);
  SnapshotMain("wizard-pref-timeframe-en");
  Pick(kNavPrefPrintColor);
  // Nothing was chosen on the screen, yet leaving it replaced the stored 4 with the 1 it showed.
  EXPECT_EQ(Line(1), "1\t");
  Language("DE_DE");
  ShowFromMenu(kNavPrefTimeframe);
  // The German screen shows the 14 days just written.
  ASSERT_NE(Timeframe(), nullptr);
  EXPECT_EQ(Timeframe()->choice()->GetSelection(), 1);
  SnapshotMain("wizard-pref-timeframe-de");
}

// ---------------------------------------------------------------------------
// Auto-save

TEST_F(ReportPrefs, AutoSaveOnWithoutAFolderKeepsTheUserUntilOneIsChosen) {
  ShowFromMenu(kNavPrefAutoSave);
  CReportPreferencesAutoSaveView* view = AutoSave();
  ASSERT_NE(view, nullptr);
  auto* box = dynamic_cast<CTxCtrlCheckBox*>(view->form()->GetControl(kAutoSaveOn));
  auto* naming = dynamic_cast<CTxComboCtrl*>(view->form()->GetControl(kAutoSaveNaming));
  ASSERT_NE(box, nullptr);
  ASSERT_NE(naming, nullptr);
  // Auto-save starts switched off here, so one click turns it on; the ASSERT below stops the test
  // if that ever changes, as the error expected later depends on it.
  ui_.Click(*box);
  ui_.Pump();
  ASSERT_EQ(box->GetState(), 1);
  naming->SetSelection(2);
  // The view learns of the new naming style from this message, which carries the control's id and
  // the chosen index.
  view->SendMessage(WM_TX_COMBOSELCHANGED, kAutoSaveNaming, 2);
  // With a naming style chosen, only the folder is missing, which is text 1753; a missing naming
  // style gives 1752.
  EXPECT_EQ(ShownError(view->form()), GetLocalizedString(1753));
  // The host's leave check keeps the user here.
  Pick(kNavPrefPrintColor);
  EXPECT_EQ(Current(), "2.15");
  // Still the same view object, so the refused leave did not rebuild the screen and the pointers
  // taken above can still be used.
  EXPECT_EQ(AutoSave(), view);

  // A 60-character folder: shown as its first 45 characters and "...", kept whole.
  const std::string folder = "/home/alex/documents/reports/glucose/2025/march/every-day-xx";
  ASSERT_EQ(folder.size(), 60u);
  // The folder dialog's answer has to be queued before the click that opens the dialog.
  ui_.Dialogs().QueueFolder(folder);
  ui_.Click(view->browseButton());
  ui_.Pump();
  EXPECT_EQ(view->folderLabel().GetText(), folder.substr(0, 45) + "...");
  EXPECT_EQ(ShownError(view->form()), "");
  // Choosing the folder mends the last error, so the strip and the host's tabs must both be free
  // again.
  EXPECT_FALSE(NavigationLocked());
  EXPECT_EQ(services_.tabsReadOnly, 0);
  // The file name preview starts with the patient id that AttachMeter put in the meter record.
  EXPECT_TRUE(view->preview().GetText().find("ID-4711_") == 0) << view->preview().GetText();
  SnapshotMain("wizard-pref-autosave-en");

  Pick(kNavPrefPrintColor);
  EXPECT_EQ(Current(), "2.16");
  // The fifth line holds the on flag, the naming style and the folder, each closed by a tab. The
  // folder is the full path, not the shortened label.
  EXPECT_EQ(Line(4), "1\t2\t" + folder + "\t");
  EXPECT_EQ(host_->reportSettingsCopy.autoSave.folder, folder);
}

TEST_F(ReportPrefs, AutoSaveOffTakesAnyChoice) {
  // The fields are the on flag, the naming style and the folder. With the flag at 1, this missing
  // style and folder would be refused; with 0 neither is asked for.
  host_->reportSettings.autoSave = {0, 0, ""};
  ShowFromMenu(kNavPrefAutoSave);
  EXPECT_EQ(AutoSave()->Validate(), 1);
  Pick(kNavPrefQuickPrint);
  EXPECT_EQ(Current(), "2.17");
  // An empty folder still writes its tab, hence the two tabs at the end.
  EXPECT_EQ(Line(4), "0\t0\t\t");
}

TEST_F(ReportPrefs, TheNavigationLockGoesWithTheAutoSaveScreen) {
  // Auto-save is stored as on without a folder, so once the naming style goes as well, both are
  // missing. The error expected below is the naming one, which shows that it is checked first.
  host_->reportSettings.autoSave = {1, 2, ""};
  ShowFromMenu(kNavPrefAutoSave);
  // The naming style taken away: the screen locks the navigation.
  dynamic_cast<CTxComboCtrl*>(AutoSave()->form()->GetControl(kAutoSaveNaming))->SetSelection(0);
  AutoSave()->SendMessage(WM_TX_COMBOSELCHANGED, kAutoSaveNaming, 0);
  EXPECT_EQ(ShownError(AutoSave()->form()), GetLocalizedString(1752));
  EXPECT_TRUE(NavigationLocked());
  EXPECT_EQ(services_.tabsReadOnly, 1);
  // The screen goes another way (a meter pulled out, say): the lock goes too,
  // and auto-save is not stored as on without a folder.
  Show(kReportReadyScreen);
  // Show goes straight to the screen instead of through a menu click, so the leave check does not
  // hold the user and the old screen has to release its lock as it goes.
  EXPECT_EQ(services_.tabsReadOnly, 0);
  EXPECT_EQ(Line(4), "0\t0\t\t");
  EXPECT_EQ(host_->reportSettings.autoSave.enabled, 0);
}

TEST_F(ReportPrefs, AutoSaveInGerman) {
  Language("DE_DE");
  host_->reportSettings.autoSave = {1, 4, "/home/alex/Berichte"};
  ShowFromMenu(kNavPrefAutoSave);
  ASSERT_NE(AutoSave(), nullptr);
  EXPECT_EQ(AutoSave()->Validate(), 1);
  // The stored choice is what the German screen shows.
  auto* naming = dynamic_cast<CTxComboCtrl*>(AutoSave()->form()->GetControl(kAutoSaveNaming));
  ASSERT_NE(naming, nullptr);
  EXPECT_EQ(naming->GetSelection(), 4);
  // At 19 characters the path is under the 45 that the label shows, so it appears whole and
  // without dots.
  EXPECT_EQ(AutoSave()->folderLabel().GetText(), "/home/alex/Berichte");
  EXPECT_EQ(ShownError(AutoSave()->form()), "");
  SnapshotMain("wizard-pref-autosave-de");
}

// ---------------------------------------------------------------------------
// Print colour and quick print

TEST_F(ReportPrefs, AnyStoredColourValueSelectsTheColourTileAndIsWrittenAsOne) {
  // A value other than 0 and 1, to show that the screen does not compare with 1 alone; leaving it
  // then writes a plain 1.
  host_->reportSettings.printColor = 2;
  ShowFromMenu(kNavPrefPrintColor);
  ASSERT_NE(PrintColour(), nullptr);
  EXPECT_EQ(PrintColour()->colourTile().GetState(), 1);
  EXPECT_EQ(PrintColour()->blackWhiteTile().GetState(), 0);
  SnapshotMain("wizard-pref-printcolour-en");
  Pick(kNavPrefQuickPrint);
  // The sixth line holds the print colour and then the quick print flag, so each of these two
  // screens must keep the other's figure.
  EXPECT_EQ(Line(5), "1\t0\t");
  EXPECT_EQ(host_->reportSettingsCopy.printColor, 1);

  Pick(kNavPrefPrintColor);
  ui_.Click(PrintColour()->blackWhiteTile());
  ui_.Pump();
  // The two tiles exclude each other: choosing one clears the other.
  EXPECT_EQ(PrintColour()->colourTile().GetState(), 0);
  EXPECT_EQ(PrintColour()->blackWhiteTile().GetState(), 1);
  Pick(kNavPrefQuickPrint);
  EXPECT_EQ(Line(5), "0\t0\t");
  Language("DE_DE");
  ShowFromMenu(kNavPrefPrintColor);
  // The German screen shows the black-and-white choice just written.
  ASSERT_NE(PrintColour(), nullptr);
  EXPECT_EQ(PrintColour()->colourTile().GetState(), 0);
  EXPECT_EQ(PrintColour()->blackWhiteTile().GetState(), 1);
  SnapshotMain("wizard-pref-printcolour-de");
}

TEST_F(ReportPrefs, QuickPrintIsWrittenAndTheAutomaticPrintWaitsForTheNextMeter) {
  ShowFromMenu(kNavPrefQuickPrint);
  ASSERT_NE(QuickPrint(), nullptr);
  EXPECT_EQ(QuickPrint()->checkBox().GetState(), 0);
  ui_.Click(QuickPrint()->checkBox());
  ui_.Pump();
  SnapshotMain("wizard-pref-quickprint-en");
  // Cleared just before leaving, so the 1 found below can only have been set by the leave. It
  // holds back an automatic print for the meter that is already connected.
  host_->quickPrintSuppressed = 0;
  Pick(kNavPrefPrintColor);
  EXPECT_EQ(Line(5), "0\t1\t");
  EXPECT_EQ(host_->reportSettingsCopy.quickPrint, 1);
  EXPECT_EQ(host_->quickPrintSuppressed, 1);
  Language("DE_DE");
  ShowFromMenu(kNavPrefQuickPrint);
  EXPECT_EQ(QuickPrint()->checkBox().GetState(), 1);
  SnapshotMain("wizard-pref-quickprint-de");
}

// ---------------------------------------------------------------------------
// Glucose targets

class TargetPrefs : public ReportPrefs {
 protected:
  // Stores the targets before the screen is shown, because the form loads them as it opens. The
  // figures are in mg/dL even when the meter shows mmol/L; custom 1 means the user's own range, 0
  // the meter's.
  void Open(double low, double high, double hypo, int custom) {
    SaveTargets(low, high, hypo, custom);
    ShowFromMenu(kNavPrefGlucoseTarget);
    ASSERT_NE(Targets(), nullptr);
  }
  std::string Text(ui::UINT id) { return Targets()->Edit(id)->GetWindowText(); }
  void Type(ui::UINT id, const std::string& text) { Targets()->Edit(id)->SetText(text); }
  // Enter in an edit.
  int Commit() { return static_cast<int>(Targets()->SendMessage(WM_TX_EDITCTRLKILLFOCUS, kTargetLowEdit, 0)); }
  std::string Error() { return ShownError(Targets()->form()); }
};

TEST_F(TargetPrefs, TheRulesInTheirOrderInMilligrams) {
  Open(90, 150, 70, 1);
  // The rows stand on and just outside the limits: 70 to 180 for the range, 50 to 90 for the hypo
  // threshold, ends included. The last row also shows that a hypo threshold of 90 may lie above
  // the low target of 70. A threshold that is too low gets the same message as one that is too
  // high.
  const struct {
    const char* low;
    const char* high;
    const char* hypo;
    std::string message;
  } cases[] = {
      {"150", "120", "70", GetLocalizedString(1507)},  // before the range rule
      {"69", "180", "70", "Enter targets between 70 and 180 mg/dL."},
      {"70", "181", "70", "Enter targets between 70 and 180 mg/dL."},
      {"80", "150", "95", "The hypo threshold is outside the allowed range (at most 90 mg/dL)."},
      {"80", "150", "49", "The hypo threshold is outside the allowed range (at most 90 mg/dL)."},
      {"70", "180", "50", ""},
      {"70", "180", "90", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.low) + " " + c.high + " " + c.hypo);
    Type(kTargetLowEdit, c.low);
    Type(kTargetHighEdit, c.high);
    Type(kTargetHypoEdit, c.hypo);
    EXPECT_EQ(Targets()->Validate(), c.message.empty() ? 1 : 0);
    // The passing rows come after failing ones, so they also prove that an old error is cleared.
    EXPECT_EQ(Error(), c.message);
  }
}

TEST_F(TargetPrefs, InvalidValuesKeepTheUserAndAreNotStored) {
  Open(90, 150, 70, 1);
  Type(kTargetLowEdit, "150");
  Type(kTargetHighEdit, "120");
  // With the file gone, the empty line expected below proves that neither Enter nor the refused
  // leave wrote anything.
  RemoveSettingsFile();
  EXPECT_EQ(Commit(), 0);
  EXPECT_EQ(Error(), GetLocalizedString(1507));  // both in range, in the wrong order
  Pick(kNavPrefQuickPrint);
  EXPECT_EQ(Current(), "2.14");
  EXPECT_EQ(host_->reportSettings.targets.customTargetMin, 90);
  EXPECT_EQ(Line(3), "");
  SnapshotMain("wizard-pref-targets-error-en");
}

TEST_F(TargetPrefs, EnterWritesBothCopiesAndTheFile) {
  Open(90, 150, 70, 1);
  SnapshotMain("wizard-pref-targets-en");
  Type(kTargetLowEdit, "80");
  Type(kTargetHighEdit, "170");
  Type(kTargetHypoEdit, "60");
  EXPECT_EQ(Commit(), 1);
  // The fourth line holds the custom flag, the user's low and high, the meter's low and high (80
  // and 160 from AttachMeter) and the hypo threshold.
  EXPECT_EQ(Line(3), "1\t80\t170\t80\t160\t60\t");
  EXPECT_EQ(host_->reportSettingsCopy.targets.customTargetMax, 170);
  // A hypo value below 20 is raised to 20 and then fails against the minimum.
  Type(kTargetHypoEdit, "10");
  EXPECT_EQ(Commit(), 0);
  EXPECT_EQ(Text(kTargetHypoEdit), "20");
  EXPECT_EQ(Error(), "The hypo threshold is outside the allowed range (at most 90 mg/dL).");
}

TEST_F(TargetPrefs, TheMetersRangeShowsDisabledAndTheStoredRangeStays) {
  Open(90, 150, 70, 1);
  ui_.Click(*Targets()->form()->GetControl(kTargetMeterBox));
  ui_.Pump();
  EXPECT_EQ(Targets()->useMeterTargets(), 1);
  EXPECT_EQ(Text(kTargetLowEdit), "80");
  EXPECT_EQ(Text(kTargetHighEdit), "160");
  EXPECT_FALSE(Targets()->Edit(kTargetLowEdit)->IsWindowEnabled());
  Pick(kNavPrefQuickPrint);
  // The flag is now 0 for the meter's range, while the user's own 90 to 150 is kept for when the
  // box is cleared.
  EXPECT_EQ(Line(3), "0\t90\t150\t80\t160\t70\t");
  // A stored flag of 0 shows the box checked when the screen opens again.
  Pick(kNavPrefGlucoseTarget);
  auto* box = dynamic_cast<CTxCtrlCheckBox*>(Targets()->form()->GetControl(kTargetMeterBox));
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->GetState(), 1);
}

// The meter's own range outside the target rules: the box ticked, the
// report menu leaves and stores; the box can be cleared.
TEST_F(TargetPrefs, AMetersRangeOutsideTheRulesLeavesAWayOn) {
  // A low of 60 would fail the 70 to 180 rule if the user had typed it. The record must be filled
  // before Open, as the form shows the meter's figures from the start.
  host_->meterData.targetOn = 1;
  host_->meterData.targetLow = 60;
  host_->meterData.targetHigh = 140;
  Open(90, 150, 70, 0);
  EXPECT_EQ(Text(kTargetLowEdit), "60");
  Type(kTargetHypoEdit, "65");
  // The range rule is passed over while the meter's range is in use; the hypo threshold of 65 is
  // within its own limits and is stored.
  EXPECT_EQ(Commit(), 1);
  Pick(kNavPrefQuickPrint);
  EXPECT_EQ(Current(), "2.17");
  EXPECT_EQ(Line(3), "0\t90\t150\t60\t140\t65\t");
  Pick(kNavPrefGlucoseTarget);
  ui_.Click(*Targets()->form()->GetControl(kTargetMeterBox));
  ui_.Pump();
  EXPECT_EQ(Targets()->useMeterTargets(), 0);
  // Clearing the box brings back the user's stored low in place of the meter's 60.
  EXPECT_EQ(Text(kTargetLowEdit), "90");
  EXPECT_TRUE(Targets()->Edit(kTargetLowEdit)->IsWindowEnabled());
}

TEST_F(TargetPrefs, MillimolesKeepTheLoadedFigureWhileTheTextIsUnchanged) {
  // Replaces the mg/dL meter from SetUp; the unit has to be in the record before the form opens.
  AttachMeter(0);
  Open(100, 180, 70, 1);
  // One mmol/L is about 18 mg/dL, so 100 gives 5.56, shown as 5.6.
  EXPECT_EQ(Text(kTargetLowEdit), "5.6");
  EXPECT_EQ(Text(kTargetHighEdit), "10.0");
  SnapshotMain("wizard-pref-targets-mmol-en");
  EXPECT_EQ(Commit(), 1);
  // Reading the shown 5.6 back would give about 101. The stored 100 must survive as long as nobody
  // changes the text.
  EXPECT_EQ(host_->reportSettings.targets.customTargetMin, 100);
  Type(kTargetLowEdit, "5.7");
  EXPECT_EQ(Commit(), 1);
  // 5.7 times 18 is 102.6, stored as the whole number 103.
  EXPECT_EQ(host_->reportSettings.targets.customTargetMin, 103);
  // Typed with a comma: read with it.
  Type(kTargetLowEdit, "4,5");
  EXPECT_EQ(Commit(), 1);
  EXPECT_EQ(host_->reportSettings.targets.customTargetMin, 81);
  // Below 1.1 becomes 1.1, which still fails against the minimum of 2.8.
  Type(kTargetHypoEdit, "1.0");
  EXPECT_EQ(Commit(), 0);
  EXPECT_EQ(Text(kTargetHypoEdit), "1.1");
  EXPECT_EQ(Error(), "The hypo threshold is outside the allowed range (at most 5.0 mmol/L).");
  // 12 over 9 names the order first.
  Type(kTargetHypoEdit, "3.9");
  Type(kTargetLowEdit, "12");
  Type(kTargetHighEdit, "9");
  EXPECT_EQ(Targets()->Validate(), 0);
  EXPECT_EQ(Error(), GetLocalizedString(1507));
  Type(kTargetLowEdit, "3.8");
  EXPECT_EQ(Targets()->Validate(), 0);
  EXPECT_EQ(Error(), "Enter targets between 3.9 and 10.0 mmol/L.");
}

// German shows its numbers with the comma once its locale is set: what is
// typed is read the same under it, with either separator.
TEST_F(TargetPrefs, MillimolesAreReadTheSameUnderACommaLocale) {
  ScratchDir dir;
  // The comma locale is built in the scratch folder, so the test does not depend on the machine
  // having German installed; where the tool fails, the test is skipped.
  if (platform::runAndWait({"localedef", "-i", "de_DE", "-f", "UTF-8", dir.file("de_DE.UTF-8")}, 60000) != 0)
    GTEST_SKIP() << "localedef could not build de_DE.UTF-8";
  // Must come before setlocale, which finds the freshly built locale through this variable.
  setenv("LOCPATH", dir.path().c_str(), 1);
  ASSERT_NE(std::setlocale(LC_NUMERIC, "de_DE.UTF-8"), nullptr);
  // The numeric locale belongs to the whole process, so it is put back however the rest of the
  // test ends. Declared after the scratch folder, this object is destroyed first, while the
  // locale's files still exist.
  struct Restore {
    ~Restore() {
      std::setlocale(LC_NUMERIC, "C");
      unsetenv("LOCPATH");
    }
  } restore;
  AttachMeter(0);
  Open(100, 180, 70, 1);
  // The same inputs and results as in the test above, which runs without the comma locale.
  for (const auto& [typed, stored] : {std::pair {"4,5", 81}, std::pair {"5.7", 103}}) {
    SCOPED_TRACE(typed);
    Type(kTargetLowEdit, typed);
    EXPECT_EQ(Commit(), 1);
    EXPECT_EQ(host_->reportSettings.targets.customTargetMin, stored);
  }
}

TEST_F(TargetPrefs, TabMovesAroundTheEditsOnlyWhileTheValuesAreValid) {
  Open(90, 150, 70, 1);
  // The table goes once round the three edits forward and once back. Each message names the edit
  // it starts from, and the focus must land on that edit's neighbour.
  for (const wizardtest::TabMove& m : wizardtest::kTargetTabMoves) {
    SCOPED_TRACE(std::to_string(m.from) + (m.shift ? " back" : ""));
    EXPECT_EQ(Targets()->SendMessage(WM_TX_TABEDITCTRL, m.from, m.shift), 1);
    EXPECT_EQ(ui::GetFocus(), Targets()->Edit(m.to));
  }
  // Invalid values: the focus stays and the meter box keeps its state.
  Targets()->Edit(kTargetLowEdit)->SetFocus();
  // 200 is above both the high target of 150 and the upper limit of 180, so the form stays invalid
  // for the Tab and the box click that follow.
  Type(kTargetLowEdit, "200");
  EXPECT_EQ(Targets()->SendMessage(WM_TX_TABEDITCTRL, kTargetLowEdit, 0), 0);
  EXPECT_EQ(ui::GetFocus(), Targets()->Edit(kTargetLowEdit));
  auto* box = dynamic_cast<CTxCtrlCheckBox*>(Targets()->form()->GetControl(kTargetMeterBox));
  ui_.Click(*box);
  ui_.Pump();
  EXPECT_EQ(box->GetState(), 0);
  EXPECT_EQ(Targets()->useMeterTargets(), 0);
}

TEST_F(TargetPrefs, InGerman) {
  Language("DE_DE");
  Open(90, 150, 70, 1);  // the user's own range: the edits take typing
  SnapshotMain("wizard-pref-targets-de");
  // Below the minimum of 70 but still under the high target of 150, so the range rule answers and
  // not the order rule.
  Type(kTargetLowEdit, "60");
  EXPECT_EQ(Targets()->Validate(), 0);
  EXPECT_EQ(Error(), "Geben Sie Zielwerte zwischen 70 und 180 mg/dl ein.");
}

}  // namespace
