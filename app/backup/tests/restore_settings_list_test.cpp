// What the restore dialog lists: the reminder rows, and the rows of a whole
// backup with and without the insulin calculator.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/backup/restore_settings_list.h"
#include "shell/dates.h"
#include "shell/tests/test_support.h"
#include "server/common/qel_records.h"

namespace {

// Both records start value-initialized for each test, and the expected rows count on unset fields
// reading as off or empty.
class RestoreSettingsList : public ShellServicesTest {
 protected:
  void SetUp() override {
    ShellServicesTest::SetUp();
    LoadAssetLanguage("EN_US");
    SetLocaleDateOrderForTesting(0);
  }
  std::unique_ptr<DeviceObject> backup_ = std::make_unique<DeviceObject>();
  std::unique_ptr<DeviceObject> host_ = std::make_unique<DeviceObject>();
};

// Runs the cases through reminder slot 4, overwriting every field the case names, so nothing
// carries over from the case before.
TEST_F(RestoreSettingsList, ReminderRowsShowStateTimeTypeAndText) {
  struct Case {
    int32_t clktyp, hour, minute, type, state, textIndex;
    const char* expected;
  };
  // Clock type 1 gives 12-hour times, so 14:05 reads 02:05 pm and 0:30 reads 12:30 am. Type 3 is a
  // duration and keeps 14:05 with "hrs" whatever the clock type. A missing type name or text
  // leaves its separating space in the row.
  const Case cases[] = {
      {1, 14, 5, 1, 1, 0, "On 02:05 pm Test "},
      {0, 14, 5, 1, 1, 0, "On 14:05 Test "},
      {1, 14, 5, 3, 0, 0, "Off 14:05 hrs Timer "},
      {1, 0, 30, 2, 1, 2, "On 12:30 am Alarm Lunch"},
      {1, 12, 0, 7, 1, 13, "On 12:00 pm  "},        // unknown type, text index past the texts
      {0, 24, 61, 1, 1, -1, "On --:-- Test "},      // a time out of range
  };
  // Text indexes count from 1, with 0 for no text: index 2 in the cases picks reminderTexts[1].
  setRecordText(backup_->reminderTexts[1], "Lunch");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    backup_->clktyp = c.clktyp;
    backup_->reminderHour[4] = c.hour;
    backup_->reminderMinute[4] = c.minute;
    backup_->reminderType[4] = c.type;
    backup_->reminderState[4] = c.state;
    backup_->reminderTextIndex[4] = c.textIndex;
    EXPECT_EQ(FormatReminderRow(*backup_, 4), c.expected);
  }
}

// Flattens each row to one string so whole lists compare at once. Headings get "# ", and a row
// that continues the one above has an empty label, as in " | Tea".
std::vector<std::string> lines(const std::vector<RestoreSettingsRow>& rows) {
  std::vector<std::string> out;
  for (const RestoreSettingsRow& r : rows) out.push_back((r.heading ? "# " : "") + r.label + " | " + r.value);
  return out;
}

// Builds the list three times from one backup: for a host with its calculator off, with it on, and
// for a host that has none.
TEST_F(RestoreSettingsList, ABackupIsListedSectionBySection) {
  DeviceObject& b = *backup_;
  setRecordText(b.ptname1, "Bea");
  setRecordText(b.ptname2, "Cruz");
  setRecordText(b.ptid, "P-77");
  b.clktyp = 0;
  b.buttonSound = 1;
  b.insulinLogOn = 1;
  b.glucoseUnit = 1;
  b.insulinCalcActive = 2;
  b.foodUnits = 1;
  b.servingsDefault = 3;
  // Counted in halves: 3 is listed as 1.5 units per serving.
  b.servingsRatio[0] = 3;
  b.correctionType = 1;
  b.bgTargetRangeLow[0] = 90;
  b.bgTargetRangeHigh[0] = 130;
  b.bgDropPerPeriod = 1;
  // Entries 1 to 4 are morning, midday, evening and night. The values sit on the limits: 0 and 100
  // are listed as "Not set", while 99 is still shown.
  b.bgDrop[1] = 40;
  b.bgDrop[2] = 0;
  b.bgDrop[3] = 100;
  b.bgDrop[4] = 99;
  // Counted in quarter hours: 13 of them are 195 minutes, listed as 3:15.
  b.iobStatus2 = 13;
  b.iobStatus1 = 1;
  b.notesEnabled = 1;
  b.noteOrderCount = 2;
  // The order array holds note slots, so slot 4 (Gym) is listed before slot 1 (Tea).
  b.noteOrder[0] = 4;
  b.noteOrder[1] = 1;
  setRecordText(b.noteTexts[4], "Gym");
  setRecordText(b.noteTexts[1], "Tea");
  b.reminderCount = 2;
  b.reminderType[0] = 1;
  b.reminderHour[0] = 7;
  b.reminderType[1] = 3;
  b.reminderHour[1] = 1;
  b.reminderMinute[1] = 30;
  b.targetOn = 1;
  b.targetLow = 70;
  b.targetHigh = 180;
  // The host, not the backup, decides whether the calculator section is listed.
  host_->insulinLock2 = 1;

  const std::string file = dataDir_.file("Bea.zrv");
  WriteTextFile(file, "x");
  const BACKUP_PATHS paths {"Bea.zrv", file};
  const std::vector<std::string> got = lines(BuildRestoreSettingsRows(b, paths, *host_));
  const std::vector<std::string> expected = {
      "File | Bea.zrv",
      "Saved on | " + FormatBackupFileTime(paths),
      "# Name | ",
      "First name | Bea",
      "M.I. | ",
      "Last name | Cruz",
      "Patient ID | P-77",
      "# Meter settings | ",
      "Time format | 24-hour",
      "Notification sound | Off",
      "Button sound | On",
      "# Insulin | On",
      "Rapid-acting insulin | On",
      "Long-acting insulin | Off",
      "# Insulin calculator | Not restored, stays off",
      "Calculator mode | Carbohydrate counting",
      "Carbohydrate unit | Servings",
      "Serving size | 12.5 g per serving",
      "Servings ratio | 1.5 units per serving",
      "Target type | Target range",
      "Glucose target | 90 - 130 mg/dL",
      "Correction factor | ",
      "Morning | 1 unit lowers by 40 mg/dL",
      "Midday | Not set",
      "Evening | Not set",
      "Night | 1 unit lowers by 99 mg/dL",
      "Active insulin time | 3:15 hours",
      "Active insulin | Yes",
      "# Notes | On",
      "Notes | Gym",
      " | Tea",
      "# Reminders | ",
      "Reminders | Off 07:00 Test ",
      " | Off 01:30 hrs Timer ",
      "# Weekly pattern | On",
      "Target low | 70 mg/dL",
      "Target high | 180 mg/dL",
  };
  EXPECT_EQ(got, expected);
  // The expected list calls the same function, so an empty time would match on both sides. This
  // check rules that out.
  EXPECT_FALSE(FormatBackupFileTime(paths).empty());

  // A meter whose calculator is on now: the restore switches it off, and the
  // heading says so; the rest is the same.
  host_->insulinCalcActive = 1;
  std::vector<std::string> on = lines(BuildRestoreSettingsRows(b, paths, *host_));
  ASSERT_EQ(on.size(), expected.size());
  EXPECT_EQ(on[14], "# Insulin calculator | Not restored, switched off");
  // With the one differing heading put back, the rest can be compared as a whole.
  on[14] = expected[14];
  EXPECT_EQ(on, expected);

  // A meter without the calculator: no calculator section, and the host's
  // calculator mode is cleared.
  host_->insulinLock2 = 0;
  // Set to a nonzero mode so that clearing it can be seen.
  host_->insulinCalcActive = 2;
  b.glucoseUnit = 0;
  const std::vector<std::string> plain = lines(BuildRestoreSettingsRows(b, paths, *host_));
  EXPECT_EQ(host_->insulinCalcActive, 0);
  EXPECT_EQ(std::count(plain.begin(), plain.end(), "# Insulin calculator | Not restored, stays off"), 0);
  // The calculator heading and the 13 rows under it are gone, whichever wording the heading would
  // have had.
  EXPECT_EQ(plain.size(), expected.size() - 14);
  // Unit 0 lists glucose in mmol/L: 180 mg/dL divided by about 18 gives 10.0.
  EXPECT_EQ(plain.back(), "Target high | 10.0 mmol/L");
}

}  // namespace
