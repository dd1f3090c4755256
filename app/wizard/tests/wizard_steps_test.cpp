// The wizard's glucose-target and auto-save steps on the host fixture: the
// target rules in their order with their texts and where the focus goes,
// the meter's-range check box, mmol/L values keeping their loaded figure,
// the auto-save choice that must be complete before a button leaves, the
// ways out (back, next, save) and what each stores and writes, and
// snapshots of both steps in English and German with an error shown.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/host/navigation.h"
#include "app/wizard/tests/report_screens_test_support.h"
#include "app/wizard/wizard_autosave_step.h"
#include "app/wizard/wizard_target_step.h"
#include "controls/tx_dropdown.h"
#include "controls/tx_messages.h"
#include "controls/tx_selection.h"
#include "controls/tx_static.h"
#include "platform/ui/controls/common_dialogs.h"

namespace {

using wizardtest::ReportScreensTest;
using wizardtest::ShownError;

class WizardSteps : public ReportScreensTest {
 protected:
  CReportGlucoseTargetView* Target() { return Slot<CReportGlucoseTargetView>(kReportGlucoseTarget); }
  CReportAutoSaveView* AutoSave() { return Slot<CReportAutoSaveView>(kReportAutoSave); }

  // ---- the glucose-target step ----
  void OpenTarget(double low, double high, double hypo, int custom) {
    SaveTargets(low, high, hypo, custom);
    Show(kReportGlucoseTarget);
    ASSERT_NE(Target(), nullptr);
  }
  CTxEdit* Edit(ui::UINT id) { return Target()->targets().Edit(id); }
  std::string Text(ui::UINT id) { return Edit(id)->GetWindowText(); }
  void Type(ui::UINT id, const std::string& text) { Edit(id)->SetText(text); }
  void TypeAll(const std::string& low, const std::string& high, const std::string& hypo) {
    Type(kTargetLowEdit, low);
    Type(kTargetHighEdit, high);
    Type(kTargetHypoEdit, hypo);
  }
  std::string TargetError() { return ShownError(Target()->targets().form()); }
  CTxCtrlCheckBox* MeterBox() { return Target()->targets().meterBox(); }

  // ---- the auto-save step ----
  void OpenAutoSave(int enabled, int naming, const std::string& folder) {
    host_->reportSettings.autoSave = {enabled, naming, folder};
    Show(kReportAutoSave);
    ASSERT_NE(AutoSave(), nullptr);
  }
  CAutoSaveForm& Form() { return AutoSave()->autoSave(); }
  std::string AutoSaveError() { return ShownError(Form().form()); }
  void ChooseNaming(int item) {
    Form().naming()->SetSelection(item);
    AutoSave()->SendMessage(WM_TX_COMBOSELCHANGED, kAutoSaveStepNaming, item);
  }
};

// ---------------------------------------------------------------------------
// Glucose target

TEST_F(WizardSteps, TheTargetRulesRunInTheirOrderAndFocusTheFailingEdit) {
  OpenTarget(90, 150, 70, 1);
  const std::string range = "Enter targets between 70 and 180 mg/dL.";
  const std::string hypo = "The hypo threshold is outside the allowed range (at most 90 mg/dL).";
  const struct {
    const char* low;
    const char* high;
    const char* hypo;
    std::string message;
    ui::UINT focus;  // 0: not moved
  } cases[] = {
      {"69", "180", "70", range, kTargetLowEdit},
      {"200", "100", "95", range, kTargetLowEdit},  // each range before the order
      {"70", "181", "70", range, kTargetHighEdit},
      {"80", "150", "95", hypo, kTargetHypoEdit},
      {"80", "150", "49", hypo, kTargetHypoEdit},
      {"150", "120", "70", GetLocalizedString(1507), 0},  // both in range, in the wrong order
      {"70", "180", "50", "", 0},
      {"180", "180", "90", "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.low) + " " + c.high + " " + c.hypo);
    Target()->nextButton().SetFocus();
    TypeAll(c.low, c.high, c.hypo);
    EXPECT_EQ(Target()->Validate(), c.message.empty() ? 1 : 0);
    EXPECT_EQ(TargetError(), c.message);
    if (c.focus) EXPECT_EQ(ui::GetFocus(), Edit(c.focus));
    else EXPECT_EQ(ui::GetFocus(), &Target()->nextButton());
  }
  EXPECT_NE(LogText().find(hypo), std::string::npos);
}

TEST_F(WizardSteps, MillimolesCheckTheRangeThenTheHypoThenTheOrder) {
  AttachMeter(0);
  OpenTarget(100, 180, 70, 1);
  const std::string range = "Enter targets between 3.9 and 10.0 mmol/L.";
  const struct {
    const char* low;
    const char* high;
    const char* hypo;
    std::string message;
  } cases[] = {
      {"12", "9", "3.9", GetLocalizedString(1507)},  // not the range text
      {"3.8", "9", "3.9", range},
      {"5", "10.1", "3.9", range},
      {"5", "12", "1.0", range},
      {"5", "9", "2.7", "The hypo threshold is outside the allowed range (at most 5.0 mmol/L)."},
      {"5", "9", "5.1", "The hypo threshold is outside the allowed range (at most 5.0 mmol/L)."},
      {"3.9", "10", "2.8", ""},
      {"4,5", "9,5", "5,0", ""},  // a comma reads as the decimal point
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.low) + " " + c.high + " " + c.hypo);
    TypeAll(c.low, c.high, c.hypo);
    EXPECT_EQ(Target()->Validate(), c.message.empty() ? 1 : 0);
    EXPECT_EQ(TargetError(), c.message);
  }
}

TEST_F(WizardSteps, MillimolesKeepTheLoadedFigureWhileTheyReadAsLoaded) {
  AttachMeter(0);
  OpenTarget(100, 180, 70, 1);
  EXPECT_EQ(Text(kTargetLowEdit), "5.6");
  EXPECT_EQ(Text(kTargetHighEdit), "10.0");
  EXPECT_EQ(Text(kTargetHypoEdit), "3.9");
  SnapshotMain("wizard-step-targets-mmol-en");
  const struct {
    const char* low;
    int stored;
  } cases[] = {{"5.6", 100}, {"5.7", 103}, {"4.4", 79}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.low);
    Show(kReportGlucoseTarget);
    Type(kTargetLowEdit, c.low);
    Press(Target()->nextButton());
    EXPECT_EQ(Current(), "2.6");
    EXPECT_EQ(host_->reportSettings.targets.customTargetMin, c.stored);
    EXPECT_EQ(host_->reportSettings.targets.customTargetMax, 180);
    EXPECT_EQ(host_->reportSettings.targets.hypoThreshold, 70);
    // Back for the next case: the stored figure is loaded again.
    host_->reportSettings.targets.customTargetMin = 100;
  }
}

TEST_F(WizardSteps, TheMeterBoxShowsTheMetersRangeOrTheDefaultsAndStoresThem) {
  const struct {
    int targetOn;
    const char* low;
    const char* high;
  } cases[] = {{1, "80", "160"}, {0, "70", "180"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.targetOn);
    host_->meterData.targetOn = c.targetOn;
    OpenTarget(90, 150, 70, 1);
    EXPECT_EQ(MeterBox()->GetState(), 0);  // a stored custom flag of 1: unchecked
    ui_.Click(*MeterBox());
    ui_.Pump();
    EXPECT_EQ(Target()->useMeterTargets(), 1);
    EXPECT_EQ(Text(kTargetLowEdit), c.low);
    EXPECT_EQ(Text(kTargetHighEdit), c.high);
    EXPECT_FALSE(Edit(kTargetLowEdit)->IsWindowEnabled());
    EXPECT_FALSE(Edit(kTargetHighEdit)->IsWindowEnabled());
    Press(Target()->nextButton());
    const REPORT_TARGETS& t = host_->reportSettings.targets;
    EXPECT_EQ(t.useCustomTarget, 0);
    EXPECT_EQ(t.customTargetMin, std::stod(c.low));
    EXPECT_EQ(t.customTargetMax, std::stod(c.high));
    EXPECT_EQ(t.meterTargetLow, 80);
    EXPECT_EQ(t.meterTargetHigh, 160);
  }
  // A stored flag of 0 opens with the box checked and the range disabled;
  // unchecking shows the stored range again.
  Show(kReportGlucoseTarget);
  EXPECT_EQ(MeterBox()->GetState(), 1);
  ui_.Click(*MeterBox());
  ui_.Pump();
  EXPECT_EQ(Target()->useMeterTargets(), 0);
  EXPECT_TRUE(Edit(kTargetLowEdit)->IsWindowEnabled());
  EXPECT_EQ(Text(kTargetLowEdit), "70");
}

TEST_F(WizardSteps, InvalidValuesKeepTheMeterBoxAsItWas) {
  OpenTarget(90, 150, 70, 1);
  Type(kTargetHypoEdit, "99");
  ui_.Click(*MeterBox());
  ui_.Pump();
  // The box does not claim the meter's range while the flag says otherwise.
  EXPECT_EQ(MeterBox()->GetState(), 0);
  EXPECT_EQ(Target()->useMeterTargets(), 0);
  EXPECT_TRUE(Edit(kTargetLowEdit)->IsWindowEnabled());
  EXPECT_EQ(TargetError(), "The hypo threshold is outside the allowed range (at most 90 mg/dL).");
}

// A meter's own range outside the target rules (60-140 mg/dL) is the
// meter's: with the box ticked every button goes on, the user's own stored
// range stays, and the box can be cleared; the hypo threshold is still
// checked.
TEST_F(WizardSteps, AMetersRangeOutsideTheRulesLeavesAWayOn) {
  host_->meterData.targetOn = 1;
  host_->meterData.targetLow = 60;
  host_->meterData.targetHigh = 140;
  const struct {
    const char* way;
    CTxGradiantButton& (CReportGlucoseTargetView::*button)();
    const char* screen;
  } ways[] = {{"back", &CReportGlucoseTargetView::backButton, "2.4"},
              {"next", &CReportGlucoseTargetView::nextButton, "2.6"},
              {"save", &CReportGlucoseTargetView::saveButton, "2.9"}};
  for (const auto& way : ways) {
    SCOPED_TRACE(way.way);
    OpenTarget(90, 150, 70, 0);
    EXPECT_EQ(MeterBox()->GetState(), 1);
    EXPECT_EQ(Text(kTargetLowEdit), "60");
    EXPECT_FALSE(Edit(kTargetLowEdit)->IsWindowEnabled());
    Type(kTargetHypoEdit, "65");
    Press((Target()->*way.button)());
    EXPECT_EQ(Current(), way.screen);
    const REPORT_TARGETS& t = host_->reportSettings.targets;
    EXPECT_EQ(t.useCustomTarget, 0);
    EXPECT_EQ(t.customTargetMin, 90);
    EXPECT_EQ(t.customTargetMax, 150);
    EXPECT_EQ(t.hypoThreshold, 65);
    EXPECT_EQ(t.meterTargetLow, 60);
  }
  OpenTarget(90, 150, 70, 0);
  Type(kTargetHypoEdit, "99");
  Press(Target()->nextButton());
  EXPECT_EQ(Current(), "2.5");
  EXPECT_EQ(TargetError(), "The hypo threshold is outside the allowed range (at most 90 mg/dL).");
  Type(kTargetHypoEdit, "70");
  ui_.Click(*MeterBox());
  ui_.Pump();
  EXPECT_EQ(MeterBox()->GetState(), 0);
  EXPECT_EQ(Target()->useMeterTargets(), 0);
  EXPECT_TRUE(Edit(kTargetLowEdit)->IsWindowEnabled());
  EXPECT_EQ(Text(kTargetLowEdit), "90");
  Press(Target()->nextButton());
  EXPECT_EQ(Current(), "2.6");
  EXPECT_EQ(host_->reportSettings.targets.useCustomTarget, 1);
}

TEST_F(WizardSteps, TheTargetStepsButtonsStoreAndGoTheirWay) {
  // Back: the report choice, the values in the saved copy only, no file.
  OpenTarget(90, 150, 70, 1);
  const std::string fileBefore = Line(3);
  const double workingLow = host_->reportSettingsCopy.targets.customTargetMin;
  TypeAll("75", "170", "60");
  Press(Target()->backButton());
  EXPECT_EQ(Current(), "2.4");
  EXPECT_EQ(host_->reportSettings.targets.customTargetMin, 75);
  EXPECT_EQ(host_->reportSettingsCopy.targets.customTargetMin, workingLow);
  EXPECT_EQ(Line(3), fileBefore);

  // Next: the auto-save step, no file.
  Show(kReportGlucoseTarget);
  EXPECT_EQ(Text(kTargetLowEdit), "75");
  Type(kTargetHighEdit, "160");
  Press(Target()->nextButton());
  EXPECT_EQ(Current(), "2.6");
  EXPECT_NE(AutoSave(), nullptr);
  EXPECT_EQ(host_->reportSettings.targets.customTargetMax, 160);
  EXPECT_EQ(Line(3), fileBefore);

  // Save: the file, the wizard-saved flag, the report home.
  Show(kReportGlucoseTarget);
  Type(kTargetHypoEdit, "55");
  host_->reportSettingsWritten = 0;
  Press(Target()->saveButton());
  EXPECT_EQ(Current(), "2.9");
  EXPECT_EQ(host_->reportSettingsWritten, 1);
  EXPECT_EQ(Line(3), "1\t75\t160\t80\t160\t55\t");
  EXPECT_NE(LogText().find("Report Glucose target options saved successfully"), std::string::npos);
}

TEST_F(WizardSteps, InvalidTargetsKeepEveryButtonAndLeavingOtherwiseDropsThem) {
  OpenTarget(90, 150, 70, 1);
  const std::string fileBefore = Line(3);
  Type(kTargetLowEdit, "60");
  for (CTxGradiantButton* button : {&Target()->backButton(), &Target()->nextButton(), &Target()->saveButton()}) {
    Press(*button);
    EXPECT_EQ(Current(), "2.5");
    ASSERT_NE(Target(), nullptr);
  }
  EXPECT_EQ(host_->reportSettingsWritten, 0);
  EXPECT_EQ(Line(3), fileBefore);
  EXPECT_EQ(host_->reportSettings.targets.customTargetMin, 90);
  // Another screen while an edit holds the focus, with invalid and with
  // valid values: nothing is stored.
  for (const char* typed : {"60", "100"}) {
    SCOPED_TRACE(typed);
    Show(kReportGlucoseTarget);
    Type(kTargetLowEdit, typed);
    Edit(kTargetLowEdit)->SetFocus();
    Show(kReportReadyScreen);
    EXPECT_EQ(Current(), "2.9");
    EXPECT_EQ(host_->reportSettings.targets.customTargetMin, 90);
  }
}

TEST_F(WizardSteps, TabMovesRoundTheEditsOrStaysWhileTheValuesFail) {
  OpenTarget(90, 150, 70, 1);
  for (const wizardtest::TabMove& m : wizardtest::kTargetTabMoves) {
    SCOPED_TRACE(std::to_string(m.from) + (m.shift ? " back" : ""));
    EXPECT_EQ(Target()->SendMessage(WM_TX_TABEDITCTRL, m.from, m.shift), 1);
    EXPECT_EQ(ui::GetFocus(), Edit(m.to));
  }
  // A failing low value: the Tab from the high edit leaves the focus there.
  Type(kTargetLowEdit, "50");
  Edit(kTargetHighEdit)->SetFocus();
  EXPECT_EQ(Target()->SendMessage(WM_TX_TABEDITCTRL, kTargetHighEdit, 0), 1);
  EXPECT_EQ(ui::GetFocus(), Edit(kTargetHighEdit));
  // Enter reports the rules' answer.
  EXPECT_EQ(Target()->SendMessage(WM_TX_EDITCTRLKILLFOCUS, kTargetHighEdit, 0), 0);
  Type(kTargetLowEdit, "80");
  EXPECT_EQ(Target()->SendMessage(WM_TX_EDITCTRLKILLFOCUS, kTargetHighEdit, 0), 1);
}

TEST_F(WizardSteps, TheTargetStepInEnglishAndGerman) {
  OpenTarget(90, 150, 70, 1);
  // No heading stands without anything under it: the form has no display
  // options.
  std::vector<ui::Window*> all {Target()};
  for (size_t i = 0; i < all.size(); ++i)
    for (ui::Window* c : all[i]->GetChildren()) all.push_back(c);
  for (ui::Window* w : all) {
    const auto* label = dynamic_cast<CTxStatic*>(w);
    EXPECT_NE(label ? label->GetText() : w->GetWindowText(), GetLocalizedString(1602));
  }
  SnapshotMain("wizard-step-targets-en");
  Type(kTargetHighEdit, "200");
  EXPECT_EQ(Target()->Validate(), 0);
  EXPECT_EQ(TargetError(), "Enter targets between 70 and 180 mg/dL.");
  SnapshotMain("wizard-step-targets-error-en");
  Language("DE_DE");
  Show(kReportReadyScreen);
  OpenTarget(90, 150, 70, 0);
  SnapshotMain("wizard-step-targets-de");
  Type(kTargetHypoEdit, "95");
  EXPECT_EQ(Target()->Validate(), 0);
  EXPECT_EQ(TargetError(), "Die Hypo-Schwelle liegt außerhalb des erlaubten Bereichs (höchstens 90 mg/dl).");
  SnapshotMain("wizard-step-targets-error-de");
}

// ---------------------------------------------------------------------------
// Auto-save

TEST_F(WizardSteps, AnIncompleteAutoSaveChoiceKeepsEveryButton) {
  OpenAutoSave(0, 0, "");
  ui_.Click(*Form().autoSaveBox());
  ui_.Pump();
  ASSERT_EQ(Form().AutoSaveChecked(), 1);
  const std::string fileBefore = Line(4);
  auto pressEach = [&](const std::string& message) {
    for (CTxGradiantButton* button :
         {&AutoSave()->backButton(), &AutoSave()->nextButton(), &AutoSave()->saveButton()}) {
      Press(*button);
      EXPECT_EQ(Current(), "2.6");
      ASSERT_NE(AutoSave(), nullptr);
      EXPECT_EQ(AutoSaveError(), message);
    }
  };
  {
    SCOPED_TRACE("no naming style");
    pressEach(GetLocalizedString(1752));
  }
  ChooseNaming(2);
  EXPECT_EQ(AutoSaveError(), GetLocalizedString(1753));
  {
    SCOPED_TRACE("no folder");
    pressEach(GetLocalizedString(1753));
  }
  EXPECT_EQ(host_->reportSettings.autoSave.enabled, 0);
  EXPECT_EQ(host_->reportSettingsWritten, 0);
  EXPECT_EQ(host_->createReportsOpened, 0);
  EXPECT_EQ(Line(4), fileBefore);
  SnapshotMain("wizard-step-autosave-error-en");

  // A cancelled browser changes nothing; a chosen folder hides the message.
  ui_.Dialogs().QueueFolder(std::nullopt);
  Press(Form().browseButton());
  EXPECT_EQ(Form().folder(), "");
  EXPECT_EQ(AutoSaveError(), GetLocalizedString(1753));
  ui_.Dialogs().QueueFolder("/home/alex/reports");
  Press(Form().browseButton());
  EXPECT_EQ(AutoSaveError(), "");
  EXPECT_EQ(Form().folderLabel().GetText(), "/home/alex/reports");

  // Next: the ready step, the print command kept available, no file.
  host_->createReportsOpened = 0;
  Press(AutoSave()->nextButton());
  EXPECT_EQ(Current(), "2.7");
  EXPECT_EQ(host_->createReportsOpened, 1);
  const REPORT_AUTO_SAVE& saved = host_->reportSettings.autoSave;
  EXPECT_EQ(saved.enabled, 1);
  EXPECT_EQ(saved.namingChoice, 2);
  EXPECT_EQ(saved.folder, "/home/alex/reports");
  EXPECT_EQ(host_->reportSettingsCopy.autoSave.enabled, 0);
  EXPECT_EQ(Line(4), fileBefore);
}

TEST_F(WizardSteps, AutoSaveOffTakesAnyChoiceOnEveryButton) {
  const struct {
    const char* name;
    bool back;
    std::string screen;
  } ways[] = {{"back", true, "2.5"}, {"save", false, "2.9"}};
  for (const auto& way : ways) {
    SCOPED_TRACE(way.name);
    OpenAutoSave(0, 0, "");
    Press(way.back ? AutoSave()->backButton() : AutoSave()->saveButton());
    EXPECT_EQ(Current(), way.screen);
    EXPECT_EQ(host_->reportSettings.autoSave.enabled, 0);
    EXPECT_EQ(host_->reportSettings.autoSave.namingChoice, 0);
    EXPECT_EQ(host_->reportSettings.autoSave.folder, "");
  }
  EXPECT_EQ(host_->reportSettingsWritten, 1);
  EXPECT_EQ(Line(4), "0\t0\t\t");
  EXPECT_NE(LogText().find("Report autosave setting saved successfully"), std::string::npos);
}

TEST_F(WizardSteps, TheAutoSaveSaveButtonWritesTheFileAndLeavesTheWizard) {
  OpenAutoSave(1, 4, "/home/alex/reports");
  EXPECT_EQ(AutoSave()->Validate(), 1);
  RemoveSettingsFile();
  Press(AutoSave()->saveButton());
  EXPECT_EQ(Current(), "2.9");
  EXPECT_EQ(host_->reportSettingsWritten, 1);
  EXPECT_EQ(Line(4), "1\t4\t/home/alex/reports\t");
}

TEST_F(WizardSteps, ThePreviewAndTheFolderAreCutAndTheFolderKeptWhole) {
  // A 29-character patient ID gives a 40-character file name for style 2.
  std::strcpy(host_->meterData.ptid, "P-0123456789-0123456789-ABCDE");
  ASSERT_EQ(std::strlen(host_->meterData.ptid), 29u);
  host_->CopyProfileToReportSettings();
  SaveReportSettings(GetReportSettingsPath(), host_->reportSettings);
  const std::string folder = "/home/alex/documents/reports/glucose/2025/every-da";
  ASSERT_EQ(folder.size(), 50u);
  OpenAutoSave(1, 2, folder);
  const std::string name = Form().preview().GetText();
  EXPECT_EQ(name.size(), 42u) << name;
  EXPECT_EQ(name.substr(0, 30), std::string(host_->meterData.ptid) + "_");
  EXPECT_EQ(name.substr(39), "...");
  EXPECT_TRUE(Form().preview().IsWindowVisible());
  EXPECT_EQ(Form().folderLabel().GetText(), folder.substr(0, 45) + "...");
  // Item 0 hides the preview, item 3 shows the name of style 3.
  ChooseNaming(0);
  EXPECT_FALSE(Form().preview().IsWindowVisible());
  EXPECT_EQ(AutoSaveError(), GetLocalizedString(1752));
  ChooseNaming(3);
  EXPECT_TRUE(Form().preview().IsWindowVisible());
  EXPECT_EQ(Form().preview().GetText().substr(0, 30), std::string(host_->meterData.ptid) + "_");
  EXPECT_NE(Form().preview().GetText().find("_Sample_"), std::string::npos) << Form().preview().GetText();
  SnapshotMain("wizard-step-autosave-en");
  Press(AutoSave()->nextButton());
  EXPECT_EQ(host_->reportSettings.autoSave.folder, folder);
  EXPECT_EQ(host_->reportSettings.autoSave.namingChoice, 3);
}

// The earlier steps store into the saved copy without writing the file;
// opening the auto-save step keeps what they stored (even with the file
// gone and the working copy due to be read again) and names the preview
// after the names typed in the wizard, not the meter's.
TEST_F(WizardSteps, TheAutoSaveStepKeepsTheChoicesOfTheEarlierSteps) {
  std::strcpy(host_->meterData.ptid, "METER-ID");
  CReportSettings& saved = host_->reportSettings;
  saved.profile.SetString3("TYPED-ID");
  saved.items = {};
  saved.items[0] = REPORT_ITEM {kReportLogBook};
  saved.dateRange.timeFrame = 2;
  host_->reportCopyStale = 1;
  RemoveSettingsFile();
  OpenAutoSave(1, 2, "/home/alex/reports");
  EXPECT_EQ(Form().preview().GetText().substr(0, 9), "TYPED-ID_") << Form().preview().GetText();
  EXPECT_EQ(saved.profile.text(3), "TYPED-ID");
  EXPECT_EQ(saved.items[0]->kind, kReportLogBook);
  EXPECT_EQ(saved.dateRange.timeFrame, 2);
  EXPECT_FALSE(PathExists(GetReportSettingsPath()));
}

TEST_F(WizardSteps, OpeningWithAutoSaveOffGreysTheChoiceAndLeavingOtherwiseDropsIt) {
  OpenAutoSave(0, 1, "");
  EXPECT_FALSE(Form().naming()->IsWindowEnabled());
  EXPECT_FALSE(Form().browseButton().IsWindowEnabled());
  const std::string log = LogText();
  const size_t first = log.find("Report Auto save option disenabled");
  EXPECT_NE(first, std::string::npos);
  EXPECT_EQ(log.find("Report Auto save option disenabled", first + 1), std::string::npos);
  // Switched on: the choice can be made; another screen drops it.
  ui_.Click(*Form().autoSaveBox());
  ui_.Pump();
  EXPECT_TRUE(Form().naming()->IsWindowEnabled());
  EXPECT_TRUE(Form().browseButton().IsWindowEnabled());
  ui_.Dialogs().QueueFolder("/home/alex/reports");
  Press(Form().browseButton());
  Show(kReportReadyScreen);
  EXPECT_EQ(host_->reportSettings.autoSave.enabled, 0);
  EXPECT_EQ(host_->reportSettings.autoSave.folder, "");
}

TEST_F(WizardSteps, TheAutoSaveStepInGerman) {
  Language("DE_DE");
  OpenAutoSave(1, 4, "/home/alex/Berichte");
  SnapshotMain("wizard-step-autosave-de");
  ChooseNaming(0);
  EXPECT_EQ(AutoSaveError(), "Wählen Sie, wie die Berichtsdateien benannt werden.");
  SnapshotMain("wizard-step-autosave-error-de");
}

}  // namespace
