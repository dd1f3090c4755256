// The dose-increment editor, the weekly pattern editor and the backup
// screen on the screen host's test fixture: the lock and its access code,
// the targets in both units and with either decimal separator, their checks,
// the saves' change codes and what they store, the leave protocol, the
// backup flows through the scripted file choosers, and snapshots in English
// and German.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/backup/backup_file.h"
#include "app/dialogs/status_bar_view.h"
#include "app/host/tests/host_test_support.h"
#include "app/screens/backup_screen.h"
#include "app/screens/dose_increment_screen.h"
#include "app/screens/header_view.h"
#include "app/screens/meter_screens.h"
#include "app/screens/tests/screens_test_support.h"
#include "app/screens/weekly_pattern_screen.h"
#include "controls/tx_library.h"
#include "controls/tx_messages.h"
#include "platform/ui/text/decimal_separator.h"
#include "shell/app_config.h"
#include "shell/app_paths.h"
#include "shell/checked_format.h"
#include "shell/device_object.h"
#include "shell/glucose_units.h"

namespace {

namespace fs = std::filesystem;

// ---------------------------------------------------------------------------
// Numbers as the user writes them

TEST(TypedNumbers, ReadWithTheUsersSeparator) {
  // ReadTypedNumber has no failure result: empty and unreadable texts both give 0, so a caller
  // cannot tell them from a typed 0. Reading ends at the first character that does not fit, which
  // is why "7," gives 7 and "5,6" gives 5 for a user whose separator is a point.
  struct Case {
    const char* text;
    const char* separator;
    double value;
  } cases[] = {
      {"5.6", ".", 5.6},   {"5,6", ",", 5.6},  {"5.6", ",", 5.6},  // a shown value read back
      {"10", ",", 10},     {"4,25", ",", 4.25}, {"", ",", 0},
      {"abc", ".", 0},     {"7,", ",", 7},     {" 3.9", ".", 3.9},
      {"120", ".", 120},   {"5,6", ".", 5},    // a comma is no separator for a "." user
  };
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(ReadTypedNumber(c.text, c.separator), c.value) << c.text;
}

// The cut keeps the separator it was given, so the result can go straight back into the edit it
// came from. A text with one decimal or none comes back unchanged, which makes a second cut
// harmless.
TEST(TypedNumbers, CutToOneDecimalAndFormattedWithTheSeparator) {
  EXPECT_EQ(CutToOneDecimal("4.25", "."), "4.2");
  EXPECT_EQ(CutToOneDecimal("4,25", ","), "4,2");
  EXPECT_EQ(CutToOneDecimal("4.2", "."), "4.2");
  EXPECT_EQ(CutToOneDecimal(".25", "."), ".25");  // a leading separator is left alone
  EXPECT_EQ(CutToOneDecimal("120", "."), "120");
  EXPECT_EQ(FormatShownNumber("%.1f", 5.6, ","), "5,6");
  EXPECT_EQ(FormatShownNumber("%.1f", 5.6, "."), "5.6");
  EXPECT_EQ(FormatShownNumber("%.0f", 100, ","), "100");
}

// The setting is read from the configuration alone, so these cases run on the shell fixture
// without a host or a window.
class AccessCodeSetting : public ShellServicesTest {};

// Three situations are covered: a configured code, a setting that is present but empty, and no
// setting at all. The last two must both fall back to the default, so an empty entry can never
// mean that an empty code unlocks.
TEST_F(AccessCodeSetting, TheConfiguredCodeElseTheDefault) {
  struct Case {
    std::string configured;
    std::string taken;
  } cases[] = {{"AB12C", "AB12C"}, {"", "RWT4M"}};
  for (const Case& c : cases) {
    // The configuration is dropped before each load so that the code of one row cannot still be
    // found while the next is checked.
    UnloadAppConfig();
    LoadConfig({{"doseIncrementAccessCode", c.configured}});
    EXPECT_EQ(DoseIncrementAccessCode(), c.taken);
  }
  UnloadAppConfig();
  LoadConfig({});
  EXPECT_EQ(DoseIncrementAccessCode(), "RWT4M");
}

// ---------------------------------------------------------------------------
// On the host

class ExtrasScreens : public hosttest::HostTest, public ::testing::WithParamInterface<const char*> {
 protected:
  // The order matters: the language is loaded and the screens are registered before the host is
  // created, and the record belongs to the host, so it can be filled only afterwards. Unit 1 is
  // mg/dL; tests in mmol/L set 0 themselves before they show the screen.
  void SetUp() override {
    HostTest::SetUp();
    InitStaticInstances();
    LoadLanguage(GetParam());
    RegisterMeterScreens();
    CreateHost();
    DeviceObject& r = host_->meterData;
    r.setupDone = 1;
    r.glucoseUnit = 1;
    std::strcpy(r.ptname1, "Alex");
    std::strcpy(r.serial, "QT1234567");
    host_->meterPresent.store(1);
  }
  // The decimal separator override is global, so it is taken back here even when a test stopped
  // early; a comma left behind would change how later tests show and read numbers. The rest undoes
  // SetUp, with the static instances released last.
  void TearDown() override {
    ui::SetDecimalSeparatorOverride(std::nullopt);
    screenstest::UnregisterMeterScreens();
    HostTest::TearDown();
    ReleaseStaticInstances();
  }
  // The program's texts, the control library's texts and the language setting are separate. All
  // three need the same code, or a screen would mix languages.
  void LoadLanguage(const std::string& code) {
    LoadAssetLanguage(code);
    SetDLLLanguageFile(AssetsFolder() + "lang/" + code + "_App_Strings.xml");
    SetAppLanguage(code);
  }
  std::string Lang() const { return GetParam(); }
  // The menu code is set before the screen is shown, so the host already knows the chosen entry
  // while the view is built. Tests that leave an editor through the host pass the same code to
  // LeaveEditor.
  void Show(int id, int menuCode) {
    host_->currentMenuCode = menuCode;
    screenstest::ShowMeterScreen(host_, ui_, id);
  }
  // The status bar's button of that id, or null.
  ui::Window* BarButton(ui::UINT id) { return screenstest::ChildWithId(bar_, id); }
  // A missing button and a hidden one both count as not shown, so a false answer does not tell
  // which of the two it was.
  bool SaveButtonShown() {
    ui::Window* save = BarButton(kStatusSave);
    return save && save->IsWindowVisible();
  }
  // The records the editors hand to the meter, and the answer they get.
  template <class View>
  void RecordSaves(View* view) {
    // The saver belongs to one view, so this is called again after a Show. It copies the record at
    // the moment of the save, because later steps go on changing the live one, and it reads
    // saveAnswer_ at each call, so a test can make the next save fail without installing it again.
    view->SetSaver([this](DeviceObject* r, CUIRenderer*) {
      saved_.push_back(std::make_unique<DeviceObject>(*r));
      return saveAnswer_;
    });
  }

  // One entry per attempted save, oldest first. Failed attempts are recorded too, since the copy
  // is made before the answer is given.
  std::vector<std::unique_ptr<DeviceObject>> saved_;
  // 1 lets the saves succeed, 0 makes them fail.
  int saveAnswer_ = 1;
};

// ---- The dose increments

TEST_P(ExtrasScreens, DoseIncrementWithoutTheCalculatorIsNotLocked) {
  // A reference to the host's own record, so the checks below also see what the view changes in
  // it. The values must be set before Show, which reads them. A doseIncrement of 1 stands for one
  // unit and 0 for the half unit.
  DeviceObject& r = host_->meterData;
  r.insulinLock2 = 0;
  r.insulinCalcActive = 2;
  r.doseIncrement = 1;
  Show(kMeterDoseIncrements, kNavDoseIncrements);
  auto* view = dynamic_cast<CDoseIncreamentsView*>(host_->doseIncrementView);
  ASSERT_NE(view, nullptr);
  auto* header = dynamic_cast<CHeaderView*>(host_->headerView);
  ASSERT_NE(header, nullptr);
  EXPECT_EQ(header->title().GetText(), GetLocalizedString(1086));
  EXPECT_EQ(header->helpText().GetText(), GetLocalizedString(1290));
  EXPECT_EQ(header->extraLine().GetText(), GetLocalizedString(1554));
  EXPECT_FALSE(header->toggle().IsWindowVisible());

  // Showing the screen turned the 2 set above into 0 because insulinLock2 is 0. With insulinLock2
  // at 1 the 2 stays and the lock applies, as the next test checks.
  EXPECT_EQ(r.insulinCalcActive, 0);
  EXPECT_EQ(view->lockRequired(), 0);
  EXPECT_TRUE(view->oneUnit().IsWindowVisible());
  EXPECT_TRUE(view->halfUnit().IsWindowVisible());
  EXPECT_FALSE(view->codePanel()->IsWindowVisible());
  EXPECT_FALSE(view->lockHeading().IsWindowVisible());
  EXPECT_EQ(view->oneUnit().GetState(), 1);
  EXPECT_EQ(view->halfUnit().GetState(), 0);
  EXPECT_TRUE(SaveButtonShown());
  Snapshot(*host_, "dose-increment-" + Lang());

  // The status bar's Save writes the choice with code 50.
  RecordSaves(view);
  // The two choices exclude each other: choosing one clears the other, and the change is marked
  // unsaved.
  ui_.Click(view->halfUnit());
  EXPECT_EQ(view->halfUnit().GetState(), 1);
  EXPECT_EQ(view->oneUnit().GetState(), 0);
  EXPECT_EQ(view->incrementDirty(), 1);
  host_->SaveCurrentEditor();
  // One save with a single change code is expected. A second code would make the meter be written
  // more than the editor changed.
  ASSERT_EQ(saved_.size(), 1u);
  EXPECT_EQ(saved_[0]->changeCount, 1);
  EXPECT_EQ(saved_[0]->changeCodes[0], kDoseSaveCode);
  EXPECT_EQ(saved_[0]->doseIncrement, 0);
  EXPECT_EQ(view->incrementDirty(), 0);
  EXPECT_EQ(host_->settingsSaved, 1);

  // A failed save re-reads with code 49 and keeps the change.
  saveAnswer_ = 0;
  ui_.Click(view->oneUnit());
  // Counted after the click and just before the save. The saver is replaced by the recorder, which
  // does not reach the write service, so the one further write can only be the re-read that
  // follows the failure.
  const int writes = services_.writes;
  host_->SaveCurrentEditor();
  EXPECT_EQ(services_.writes, writes + 1);
  EXPECT_EQ(host_->meterData.changeCodes[0], kDoseRereadCode);
  EXPECT_EQ(view->incrementDirty(), 1);
  EXPECT_EQ(view->oneUnit().GetState(), 1);
}

TEST_P(ExtrasScreens, DoseIncrementLockedUntilTheAccessCode) {
  // Both values are needed for the lock: insulinLock2 at 1 and insulinCalcActive at 2. The
  // previous test has the same 2 without the lock and shows the choices at once.
  DeviceObject& r = host_->meterData;
  r.insulinLock2 = 1;
  r.insulinCalcActive = 2;
  r.doseIncrement = 0;
  Show(kMeterDoseIncrements, kNavDoseIncrements);
  auto* view = dynamic_cast<CDoseIncreamentsView*>(host_->doseIncrementView);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(r.insulinCalcActive, 2);
  EXPECT_EQ(view->lockRequired(), 1);
  EXPECT_FALSE(view->oneUnit().IsWindowVisible());
  EXPECT_FALSE(view->incrementLabel().IsWindowVisible());
  EXPECT_TRUE(view->codePanel()->IsWindowVisible());
  EXPECT_TRUE(view->lockHeading().IsWindowVisible());
  EXPECT_FALSE(view->codeError().IsWindowVisible());
  EXPECT_FALSE(SaveButtonShown());  // nothing to save while locked
  Snapshot(*host_, "dose-increment-locked-" + Lang());

  // At most five characters; another letter case is refused, as often as
  // the user tries.
  view->codeEdit().SetFocus();
  // Typed text goes to the window with the focus, hence the SetFocus before it. Six characters are
  // typed and the sixth is dropped, which leaves a code of the right length that differs from the
  // accepted one only in its letter case.
  ui_.TypeText("rwt4mX");
  ui_.Pump();
  EXPECT_EQ(view->codeEdit().GetWindowText(), "rwt4m");
  // Repeated wrong tries must change nothing: the error stays, the choices stay hidden, and the
  // right code is still accepted afterwards.
  for (int attempt = 0; attempt < 3; ++attempt) {
    ui_.Click(view->unlockButton());
    ui_.Pump();
    EXPECT_EQ(view->unlocked(), 0);
    EXPECT_TRUE(view->codeError().IsWindowVisible());
    EXPECT_FALSE(view->oneUnit().IsWindowVisible());
  }
  Snapshot(*host_, "dose-increment-wrong-code-" + Lang());

  // This is the default that DoseIncrementAccessCode gives when no code is configured. It replaces
  // the whole text, so nothing of the refused code remains.
  view->codeEdit().SetWindowText("RWT4M");
  ui_.Click(view->unlockButton());
  ui_.Pump();
  EXPECT_EQ(view->unlocked(), 1);
  EXPECT_FALSE(view->codeError().IsWindowVisible());
  EXPECT_FALSE(view->codePanel()->IsWindowVisible());
  EXPECT_FALSE(view->lockHeading().IsWindowVisible());
  EXPECT_TRUE(view->oneUnit().IsWindowVisible());
  EXPECT_TRUE(view->oneUnit().IsWindowEnabled());
  // The stored doseIncrement of 0 shows up as the half unit once the choices appear.
  EXPECT_EQ(view->halfUnit().GetState(), 1);
  EXPECT_TRUE(SaveButtonShown());
  Snapshot(*host_, "dose-increment-unlocked-" + Lang());

  // Reverting restores the choice from the record and keeps it editable.
  ui_.Click(view->oneUnit());
  EXPECT_EQ(view->incrementDirty(), 1);
  // Nothing was saved, so the record still holds 0 and the half unit comes back. The revert
  // concerns the choice only; it must not lock the screen again.
  EXPECT_EQ(host_->CancelCurrentEditor(), 0);
  host_->JoinSavingCancelled();
  EXPECT_EQ(view->halfUnit().GetState(), 1);
  EXPECT_EQ(view->oneUnit().GetState(), 0);
  EXPECT_EQ(view->incrementDirty(), 0);
  EXPECT_TRUE(view->oneUnit().IsWindowEnabled());
  EXPECT_TRUE(view->oneUnit().IsWindowVisible());
}

// ---- The weekly pattern

CMeterSetUpExtrasWPView* PatternView(CUIRenderer* host) {
  // Null when the host has no such view or one of another type, which is why each caller asserts
  // it. Fetch it again after a Show instead of keeping the old pointer.
  return dynamic_cast<CMeterSetUpExtrasWPView*>(host->weeklyPatternView);
}

TEST_P(ExtrasScreens, WeeklyPatternInMgdlSavesItsTargetsAndTheTime) {
  DeviceObject& r = host_->meterData;
  r.targetOn = 1;
  r.targetLow = 80;
  r.targetHigh = 160;
  Show(kMeterWeeklyPattern, kNavWeeklyPattern);
  CMeterSetUpExtrasWPView* view = PatternView(host_);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->lowEdit().GetWindowText(), "80");
  EXPECT_EQ(view->highEdit().GetWindowText(), "160");
  EXPECT_EQ(view->unitLabel().GetText(), GlucoseUnitText(r));
  EXPECT_EQ(view->unitLabel().GetText(), GetLocalizedString(1180));
  EXPECT_EQ(view->patternSwitch().GetState(), 1);
  EXPECT_EQ(view->dirty(), 0);  // loading is no change
  EXPECT_FALSE(view->errorLine().IsWindowVisible());
  Snapshot(*host_, "weekly-pattern-on-" + Lang());

  RecordSaves(view);
  // The texts are left as they are; the message alone reports an edit and makes the view dirty.
  // The save must then store the same 80 and 160.
  view->SendMessage(WM_TX_EDITEDCTRL, kPatternLowEdit, 0);
  EXPECT_EQ(view->dirty(), 1);
  const std::time_t before = std::time(nullptr);
  host_->SaveCurrentEditor();
  ASSERT_EQ(saved_.size(), 1u);
  const DeviceObject& s = *saved_[0];
  EXPECT_EQ(s.changeCount, 1);
  EXPECT_EQ(s.changeCodes[0], kPatternSaveCode);
  EXPECT_EQ(s.targetOn, 1);
  EXPECT_EQ(s.targetLow, 80);
  EXPECT_EQ(s.targetHigh, 160);
  std::tm local {};
  localtime_r(&before, &local);
  // Index 2 holds the full year and index 0 the month counted from 1, while std::tm counts years
  // from 1900 and months from 0. March 2026 is 126 and 2 there and must be stored as 2026 and 3.
  EXPECT_EQ(s.targetSetTime[2], local.tm_year + 1900);
  EXPECT_EQ(s.targetSetTime[0], local.tm_mon + 1);
  // A save also hands the targets to the report settings, so reports use the new range without
  // reading the meter again.
  EXPECT_EQ(host_->reportSettings.targets.customTargetMin, 80);
  EXPECT_EQ(host_->reportSettings.targets.customTargetMax, 160);
  EXPECT_EQ(view->dirty(), 0);
  EXPECT_NE(LogText().find("Weekly Pattern saved successfully"), std::string::npos);

  // Switched off: the targets are neither checked nor stored, the time is.
  view->lowEdit().SetWindowText("5");
  ui_.Click(view->patternSwitch());
  EXPECT_EQ(view->patternOn(), 0);
  EXPECT_FALSE(view->lowEdit().IsWindowEnabled());
  EXPECT_EQ(view->dirty(), 1);
  EXPECT_EQ(view->IsEntrySettled(), 1);
  Snapshot(*host_, "weekly-pattern-off-" + Lang());
  // Cleared so that the year found in the second save must have been written by that save and
  // cannot be left over from the first.
  r.targetSetTime[2] = 0;
  EXPECT_EQ(host_->LeaveEditor(kNavWeeklyPattern, 1, 0), 1);
  ASSERT_EQ(saved_.size(), 2u);
  EXPECT_EQ(saved_[1]->targetOn, 0);
  EXPECT_EQ(saved_[1]->targetLow, 80);
  EXPECT_EQ(saved_[1]->targetSetTime[2], local.tm_year + 1900);

  // A failed save re-reads with code 33 and keeps the change.
  saveAnswer_ = 0;
  ui_.Click(view->patternSwitch());
  const int writes = services_.writes;
  // A failed save does not hold the user back: the answer is still 1 while the change stays
  // marked. Invalid targets, in contrast, answer 0.
  EXPECT_EQ(view->CanLeave(1, 0), 1);
  EXPECT_EQ(services_.writes, writes + 1);
  EXPECT_EQ(host_->meterData.changeCodes[0], kPatternRereadCode);
  EXPECT_EQ(view->dirty(), 1);
}

// The rows pin down both limits and the order of the checks. 70 passes and 69 does not, 181 is too
// high; in mmol/L 3.9 and 10.0 pass while 3.8 and 10.1 fail. The range is checked before the
// order, so 100 with 69 gives 1508 although the low target is also above the high one. The low
// target is checked first: with 190 and 200 both are out of range and the low edit gets the focus.
// Equal targets are valid.
TEST_P(ExtrasScreens, WeeklyPatternChecksItsTargets) {
  struct Case {
    int unit;  // 0 mmol/L, 1 mg/dL
    const char* low;
    const char* high;
    int message;  // 0: valid
    // Compared only for range errors; rows with message 1507 leave it false without the focus
    // being checked.
    bool lowFocused;
  } cases[] = {
      {1, "70", "70", 0, false},      {1, "120", "110", 1507, false}, {1, "60", "100", 1508, true},
      {1, "190", "200", 1508, true},  {1, "100", "181", 1508, false}, {1, "100", "69", 1508, false},
      {0, "3.8", "8.0", 1555, true},  {0, "3.9", "10.0", 0, false},   {0, "4.0", "10.1", 1555, false},
      {0, "6.0", "5.9", 1507, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.low) + " " + c.high);
    host_->meterData.glucoseUnit = c.unit;
    host_->meterData.targetOn = 1;
    Show(kMeterWeeklyPattern, kNavWeeklyPattern);
    CMeterSetUpExtrasWPView* view = PatternView(host_);
    ASSERT_NE(view, nullptr);
    view->lowEdit().SetWindowText(c.low);
    view->highEdit().SetWindowText(c.high);
    // Reports the edit as the control would, so the view is dirty and the attempts to leave below
    // have a change at stake.
    view->SendMessage(WM_TX_EDITEDCTRL, kPatternHighEdit, 0);
    const int valid = view->ValidateTargets();
    EXPECT_EQ(valid, c.message == 0 ? 1 : 0);
    EXPECT_EQ(view->errorLine().IsWindowVisible(), c.message != 0);
    if (c.message == 1507) {
      EXPECT_EQ(view->errorLine().GetText(), GetLocalizedString(1507));
    } else if (c.message != 0) {
      // The message must name the limit in the unit in use. For mmol/L only the 3 is searched,
      // which is found whichever decimal separator the text is written with.
      EXPECT_NE(view->errorLine().GetText().find(c.unit ? "70" : "3"), std::string::npos);
      EXPECT_EQ(ui::GetFocus(), c.lowFocused ? &view->lowEdit() : &view->highEdit());
    }
    // Valid rows end here, since leaving would start a save and no recorder is installed in this
    // test.
    if (c.message == 0) continue;
    // Invalid targets refuse leaving and the status bar's Save.
    EXPECT_EQ(host_->IsScreenSettled(), 0);
    EXPECT_EQ(host_->LeaveEditor(kNavWeeklyPattern, 1, 0), 0);
    EXPECT_EQ(view->CanLeave(1, 0), 0);
    EXPECT_NE(LogText().find("Save failed due to invalid data in the weekly pattern"), std::string::npos);
  }
}

TEST_P(ExtrasScreens, WeeklyPatternWithAnErrorAndDefaultTargets) {
  // 600 and 10 are treated like the missing value 0: a stored target outside the plausible range
  // is replaced on the screen by the configured one. This holds even while the pattern is switched
  // off and its edits are disabled.
  DeviceObject& r = host_->meterData;
  // Missing stored targets show the configured ones.
  for (int stored : {0, 600, 10}) {
    SCOPED_TRACE(stored);
    r.targetOn = 0;
    r.targetLow = stored;
    r.targetHigh = stored;
    Show(kMeterWeeklyPattern, kNavWeeklyPattern);
    CMeterSetUpExtrasWPView* view = PatternView(host_);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->lowEdit().GetWindowText(), GetAppConfigValue("customGlucoseTargetMin"));
    EXPECT_EQ(view->highEdit().GetWindowText(), GetAppConfigValue("customGlucoseTargetMax"));
    EXPECT_FALSE(view->lowEdit().IsWindowEnabled());
  }
  // Switching on with empty edits fills in the configured targets.
  CMeterSetUpExtrasWPView* view = PatternView(host_);
  // The view is the one from the last round, switched off and already showing the configured
  // targets. Both edits are emptied first, or the fill at switching on could not be seen.
  view->lowEdit().SetWindowText("");
  view->highEdit().SetWindowText("");
  ui_.Click(view->patternSwitch());
  EXPECT_EQ(view->patternOn(), 1);
  EXPECT_EQ(view->lowEdit().GetWindowText(), GetAppConfigValue("customGlucoseTargetMin"));
  EXPECT_EQ(view->highEdit().GetWindowText(), GetAppConfigValue("customGlucoseTargetMax"));
  EXPECT_FALSE(view->errorLine().IsWindowVisible());
  // Then a target out of range.
  view->highEdit().SetWindowText("250");
  // 250 is above the upper limit, so the check fails and the error line is up for the snapshot and
  // for the discard that must clear it.
  EXPECT_EQ(view->ValidateTargets(), 0);
  Snapshot(*host_, "weekly-pattern-error-" + Lang());
  // A discard brings the record back and answers 0.
  EXPECT_EQ(host_->CancelCurrentEditor(), 0);
  host_->JoinSavingCancelled();
  EXPECT_EQ(view->patternOn(), 0);
  EXPECT_EQ(view->dirty(), 0);
  EXPECT_FALSE(view->errorLine().IsWindowVisible());
}

// mmol/L: what was shown is remembered, so an unchanged entry keeps the
// stored mg/dL; numbers are read with the separator the edits accept.
TEST_P(ExtrasScreens, WeeklyPatternInMmolKeepsTheStoredValues) {
  // A stored 100 is shown as 100 / 18 = 5.6, but 5.6 x 18 = 100.8 would come back as 101. An entry
  // equal to the shown text therefore keeps the 100. A real change is converted and rounded: 5.7 x
  // 18 = 102.6 gives 103.
  struct Case {
    const char* separator;
    std::vector<std::string> typed;  // into the low edit, in turn
    int storedLow;
    const char* shownAfterCheck;
  } cases[] = {
      {".", {}, 100, "5.6"},
      {".", {"5.7", "5.6"}, 100, "5.6"},
      {".", {"5.7"}, 103, "5.7"},
      {",", {"5,7", "5,6"}, 100, "5,6"},
      {",", {"5,7"}, 103, "5,7"},
      {",", {"4,25"}, 76, "4,2"},  // cut to one decimal, then 4.2 x 18 = 75.6
      {".", {"4.25"}, 76, "4.2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.separator) + (c.typed.empty() ? "" : " " + c.typed.back()));
    // Set before the screen is shown, because the edits are filled with this separator as well as
    // read with it.
    ui::SetDecimalSeparatorOverride(std::string(c.separator));
    DeviceObject& r = host_->meterData;
    r.glucoseUnit = 0;
    r.targetOn = 1;
    r.targetLow = 100;
    r.targetHigh = 180;
    Show(kMeterWeeklyPattern, kNavWeeklyPattern);
    CMeterSetUpExtrasWPView* view = PatternView(host_);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->lowEdit().GetWindowText(), std::string("5") + c.separator + "6");
    EXPECT_EQ(view->highEdit().GetWindowText(), std::string("10") + c.separator + "0");
    EXPECT_EQ(view->unitLabel().GetText(), GetLocalizedString(1537));
    RecordSaves(view);
    // Typing 5.7 and then 5.6 shows that the comparison is with the text first shown: an entry
    // that was changed and changed back still counts as unchanged.
    for (const std::string& t : c.typed) {
      view->lowEdit().SetFocus();
      // Selects the whole text so that the typing replaces it instead of adding to it.
      view->lowEdit().SetSel(0, -1);
      ui_.TypeText(t);
      ui_.Pump();
    }
    if (!c.typed.empty()) {
      // The edit still holds exactly what was typed, 4.25 included; the cut to one decimal comes
      // with the save.
      EXPECT_EQ(view->lowEdit().GetWindowText(), c.typed.back());
    }
    // Sent even for the row without typing, so that there is an unsaved change and the save runs.
    view->SendMessage(WM_TX_EDITEDCTRL, kPatternLowEdit, 0);
    host_->SaveCurrentEditor();
    ASSERT_EQ(saved_.size(), 1u);
    EXPECT_EQ(saved_[0]->targetLow, c.storedLow);
    EXPECT_EQ(saved_[0]->targetHigh, 180);  // untouched
    EXPECT_EQ(view->lowEdit().GetWindowText(), c.shownAfterCheck);
    // Emptied so that the next round again finds its own save as the only entry.
    saved_.clear();
  }
}

// ---- The backup screen

// The restore panel is laid out as the save panel: heading, text and button
// in the same places, the note under the text and clear of the button.
TEST_P(ExtrasScreens, BackupScreenPanelsMatch) {
  Show(kMeterBackup, kNavBackup);
  auto* view = dynamic_cast<CMeterBackupView*>(host_->backupView);
  ASSERT_NE(view, nullptr);
  // Places are relative to the parent, so equal corners mean the same spot inside each panel,
  // although the panels themselves lie in different places.
  auto place = [](ui::Window& w) { return w.GetRectInParent(); };
  EXPECT_EQ(place(view->restoreHeading()).TopLeft(), place(view->saveHeading()).TopLeft());
  EXPECT_EQ(place(view->restoreText()).TopLeft(), place(view->saveText()).TopLeft());
  EXPECT_EQ(place(view->restoreButton()).TopLeft(), place(view->saveButton()).TopLeft());
  EXPECT_GE(place(view->restoreNote()).top, place(view->restoreText()).bottom + 8);
  EXPECT_GE(place(view->restoreButton()).top, place(view->restoreNote()).bottom + 10);
}

TEST_P(ExtrasScreens, BackupScreenSavesThroughTheFileChooser) {
  Show(kMeterBackup, kNavBackup);
  auto* view = dynamic_cast<CMeterBackupView*>(host_->backupView);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->title().GetText(), GetLocalizedString(1030));
  ASSERT_NE(view->savePanel(), nullptr);
  ASSERT_NE(view->restorePanel(), nullptr);
  EXPECT_TRUE(view->saveButton().IsWindowVisible());
  EXPECT_TRUE(view->restoreButton().IsWindowVisible());
  EXPECT_FALSE(SaveButtonShown());
  // Every part lies inside its panel.
  for (CTxGuidedDlg* panel : {view->savePanel(), view->restorePanel()}) {
    // The client area and the children's places use the same coordinates, the panel's own, and can
    // be compared directly.
    const ui::Rect inside = panel->GetClientRect();
    for (ui::Window* child : panel->GetChildren()) {
      const ui::Rect r = child->GetRectInParent();
      EXPECT_TRUE(r.left >= inside.left && r.right <= inside.right && r.top >= inside.top &&
                  r.bottom <= inside.bottom)
          << child->GetWindowText();
    }
  }
  Snapshot(*host_, "backup-" + Lang());

  ui::ScriptedDialogs& script = ui_.Dialogs();
  // Chosen without an extension; the save must add .zrv, and both the message and the file on disk
  // are checked with it.
  const std::string chosen = GetBackupFolder() + "/mine";
  script.QueueFile(chosen);
  {
    // The user learns where the backup went.
    hosttest::AlertAnswerer alerts;
    // The answerer has to exist before the click, because the message about the saved file appears
    // while the click is being handled and waits for an answer.
    ui_.Click(view->saveButton());
    ui_.Pump();
    EXPECT_EQ(alerts.Alerts(), std::vector<std::string>({GetLocalizedString(1030) + " | " +
                                                         FormatLanguageText(2764, "", {chosen + ".zrv"})}));
  }
  EXPECT_TRUE(fs::exists(chosen + ".zrv"));
  EXPECT_NE(LogText().find("Successfully saved backup."), std::string::npos);
  auto read = std::make_unique<DeviceObject>();
  // The file is read back and parsed, so the test proves a usable backup and not just a file of
  // that name. The first name was put into the record by SetUp.
  EXPECT_TRUE(ParseBackupImage(ReadBinaryFile(chosen + ".zrv"), *read));
  EXPECT_STREQ(read->ptname1, "Alex");

  // Cancelled choosers only log: the screen stays.
  ui_.Click(view->saveButton());
  // The one queued file was used up by the first save, so this chooser, like the one for restoring
  // below, comes back without a file.
  ui_.Pump();
  EXPECT_NE(LogText().find("Saving backup unsuccessful."), std::string::npos);
  ui_.Click(view->restoreButton());
  ui_.Pump();
  EXPECT_NE(LogText().find("Restoring backup unsuccessful."), std::string::npos);
  EXPECT_EQ(host_->backupView, view);
  EXPECT_EQ(host_->currentScreen, kMeterBackup);
  EXPECT_EQ(host_->restoreCompleted, 0);
  // One request each from the finished save, the cancelled save and the cancelled restore, in that
  // order. The last must ask for an existing file, not for a place to save.
  ASSERT_EQ(script.fileRequests.size(), 3u);
  EXPECT_TRUE(script.fileRequests[0].save);
  EXPECT_FALSE(script.fileRequests[2].save);
}

// Each test runs once per language. The values are used as they stand to find the text files and
// end up in the snapshot names, which keeps the pictures of the two runs apart.
INSTANTIATE_TEST_SUITE_P(Languages, ExtrasScreens, ::testing::Values("EN_US", "DE_DE"));

}  // namespace
