// The host's services: the screen after an attach, the report-settings
// records and their file, the guided set-up's change list, closing pop-ups,
// and the meter flags that the poll thread hands over.

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>

#include "app/dialogs/alert_box.h"
#include "app/host/tests/host_test_support.h"
#include "shell/app_paths.h"
#include "shell/text_date_utils.h"

namespace {

using namespace hosttest;

class HostServices : public HostTest {
 protected:
  // The base set-up has to run first, as CreateHost makes the host on top of it; each test thus
  // starts with a host of its own.
  void SetUp() override {
    HostTest::SetUp();
    CreateHost();
  }
};

// ChooseScreenAfterAttach: one call on a host in a given state.
TEST_F(HostServices, TheScreenAfterAnAttachFollowsItsOrder) {
  // The rows fix the order: clock (17), update (18), quick print (8, in group 2), firmware (20),
  // then 0 for nothing due. Each row gives the host's state, the two arguments, the expected
  // answer and the flags left behind.
  struct Case {
    const char* what;
    int attachPending, update, clock, firmware, quickPrint, armed, suppressed;
    int consume, clockAndUpdateOnly;
    int result, group;
    // flags afterwards
    int attachPendingAfter, suppressedAfter, armedAfter, firmwareAfter;
  } cases[] = {
      {"nothing due", 0, 0, 0, 0, 0, 1, 0, 1, 0, 0, 1, 0, 0, 1, 0},
      {"update offered", 1, 1, 0, 0, 1, 1, 0, 1, 0, 18, 1, 0, 1, 1, 0},
      {"update offered, not consumed", 1, 1, 0, 0, 0, 1, 0, 0, 0, 18, 1, 1, 1, 1, 0},
      {"the clock wins over the update", 1, 1, 1, 0, 0, 1, 0, 1, 0, 17, 1, 0, 1, 1, 0},
      {"the clock wins over quick print", 0, 0, 1, 0, 1, 1, 0, 1, 0, 17, 1, 0, 1, 1, 0},
      {"firmware updated", 0, 0, 0, 1, 0, 1, 0, 1, 0, 20, 1, 0, 0, 1, 0},
      {"firmware updated, not consumed", 0, 0, 0, 1, 0, 1, 0, 0, 0, 20, 1, 0, 0, 1, 1},
      {"firmware updated, asked for prompts only", 0, 0, 0, 1, 0, 1, 0, 1, 1, 0, 1, 0, 0, 1, 1},
      {"quick print beats the firmware screen", 0, 0, 0, 1, 1, 1, 0, 1, 0, 8, 2, 0, 0, 0, 0},
      {"quick print, not consumed", 0, 0, 0, 0, 1, 1, 0, 0, 0, 8, 2, 0, 0, 1, 0},
      {"quick print already used", 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0},
      {"quick print suppressed", 0, 0, 0, 0, 1, 1, 1, 1, 0, 0, 1, 0, 1, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // All seven inputs are written anew for each row, because the call before changed some of
    // them; no row leans on the one above it.
    host_->attachPending = c.attachPending;
    host_->updateAvailable = c.update;
    services_.clockOutOfSync = c.clock;
    host_->firmwareUpdated.store(c.firmware);
    // The rows that expect 8 also need a printable item among the host's initial report items,
    // since without one quick print answers 0.
    host_->reportSettings.quickPrint = c.quickPrint;
    host_->quickPrintArmed = c.armed;
    host_->quickPrintSuppressed = c.suppressed;
    // Starts at the meter group, so the switch to group 2 by a quick print row shows.
    int group = 1;
    EXPECT_EQ(ChooseScreenAfterAttach(host_, &group, c.consume, c.clockAndUpdateOnly), c.result);
    EXPECT_EQ(group, c.group);
    EXPECT_EQ(host_->attachPending, c.attachPendingAfter);
    // A prompt leaves this at 1 and so holds quick print back; the update prompt does so even when
    // consume is 0.
    EXPECT_EQ(host_->quickPrintSuppressed, c.suppressedAfter);
    // Quick print is used up only with consume 1: the consumed row ends with 0, the other keeps 1.
    EXPECT_EQ(host_->quickPrintArmed, c.armedAfter);
    // Consuming clears the firmware flag even when quick print wins the screen, but a call for
    // prompts only leaves it at 1 although consume is 1.
    EXPECT_EQ(host_->firmwareUpdated.load(), c.firmwareAfter);
  }
}

// The first answer of 8 disarms quick print, so a second call with the same settings gives 0 until
// the no-meter screen sets quickPrintArmed again.
TEST_F(HostServices, TheAutomaticViewerOpensOncePerStayOfTheMeter) {
  {
    std::snprintf(host_->meterData.ptname1, sizeof host_->meterData.ptname1, "%s", "Ann");
    std::snprintf(host_->meterData.ptid, sizeof host_->meterData.ptid, "%s", "ID-7");
  }
  host_->reportSettings.quickPrint = 1;
  int group = 1;
  EXPECT_EQ(ChooseScreenAfterAttach(host_, &group, 1, 0), 8);
  EXPECT_EQ(group, 2);
  // Choosing the viewer also switches the active settings to the copy and fills its profile with
  // the meter's name and ID.
  EXPECT_EQ(host_->activeReportSettings, &host_->reportSettingsCopy);
  EXPECT_EQ(host_->reportSettingsCopy.profile.GetString0(), "Ann");
  EXPECT_EQ(host_->reportSettingsCopy.profile.GetString3(), "ID-7");
  // The call before changed it to 2; back at 1, the check below proves that an answer of 0 leaves
  // the group alone.
  group = 1;
  EXPECT_EQ(ChooseScreenAfterAttach(host_, &group, 1, 0), 0);
  EXPECT_EQ(group, 1);
  // The no-meter screen arms it again.
  host_->meterPresent.store(1);
  // Goes through the real navigation, so the arming tested is the one done while that screen is
  // built.
  CActionController::GetInstance().GoToScreen(kGroupMeter, kMeterInformatics, false, host_);
  EXPECT_EQ(host_->quickPrintArmed, 1);
  // Set again so that the next answer does not depend on what the screen change did to the
  // settings.
  host_->reportSettings.quickPrint = 1;
  EXPECT_EQ(ChooseScreenAfterAttach(host_, &group, 1, 0), 8);

  // Nothing printable: no viewer, and the chance is used up all the same.
  host_->quickPrintArmed = 1;
  for (auto& item : host_->reportSettings.items) item.reset();
  // An item with code 0 takes up a place but does not count as printable, so the list is not empty
  // and still gives no viewer.
  host_->reportSettings.items[0] = REPORT_ITEM {0};
  EXPECT_FALSE(HasPrintableReportItem(host_));
  host_->reportSettings.quickPrint = 1;
  EXPECT_EQ(ChooseScreenAfterAttach(host_, &group, 1, 0), 0);
  EXPECT_EQ(host_->quickPrintArmed, 0);
  host_->reportSettings.items[1] = REPORT_ITEM {kReportMealEvent};
  EXPECT_TRUE(HasPrintableReportItem(host_));
}

TEST_F(HostServices, TheGuidedSetupChangeListNamesWhatIsSet) {
  // The list is built in a fixed order: 10 if any part of the name is set, 12 if there is an ID, 2
  // and 4 if the clock could be read, then 16 and 14 in every row. A middle name alone is enough
  // for 10, and a full name still gives it once.
  struct Case {
    const char* first;
    const char* middle;
    const char* last;
    const char* id;
    int clockUnread;
    std::vector<int> codes;
  } cases[] = {
      {"", "", "", "", 0, {2, 4, 16, 14}},
      {"Ann", "B", "Cole", "X1", 0, {10, 12, 2, 4, 16, 14}},
      {"", "B", "", "", 0, {10, 2, 4, 16, 14}},
      {"", "", "", "X1", 0, {12, 2, 4, 16, 14}},
      // Without the computer's local time no clock goes to the meter.
      {"Ann", "", "", "X1", 1, {10, 12, 16, 14}},
      {"", "", "", "", 1, {16, 14}},
  };
  for (const Case& c : cases) {
    DeviceObject& r = host_->meterData;
    std::snprintf(r.ptname1, sizeof r.ptname1, "%s", c.first);
    // The middle name lives in ptname3 and the last name in ptname2, so the fields are not in the
    // order of a written name.
    std::snprintf(r.ptname3, sizeof r.ptname3, "%s", c.middle);
    std::snprintf(r.ptname2, sizeof r.ptname2, "%s", c.last);
    std::snprintf(r.ptid, sizeof r.ptid, "%s", c.id);
    // Reset for every row, because the second list built below leaves it at 1.
    r.setupDone = 0;
    host_->setupClockUnread = c.clockUnread;
    BuildSetupChangeList(host_);
    EXPECT_EQ(std::vector<int>(r.changeCodes, r.changeCodes + r.changeCount), c.codes);
    // The first-start flag is a write of its own, after the settings.
    EXPECT_EQ(r.setupDone, 0);
    BuildSetupDoneChangeList(host_);
    // The second call replaces the list rather than adding to it: 79 stands alone.
    EXPECT_EQ(std::vector<int>(r.changeCodes, r.changeCodes + r.changeCount), std::vector<int>({79}));
    EXPECT_EQ(r.setupDone, 1);
  }
}

// Dates of a time frame in a zone with daylight saving.
class DateRange : public ::testing::Test {
 protected:
  void SetUp() override {
    // The value is copied into a string because setenv may invalidate the pointer from getenv. An
    // empty optional records that TZ was not set at all.
    if (const char* tz = std::getenv("TZ")) old_ = tz;
    setenv("TZ", "Europe/Berlin", 1);
    // Makes the C library take over the changed variable; localtime_r, for one, need not look at
    // it by itself.
    tzset();
  }
  // TZ belongs to the whole process, so it is put back, or removed if it was not there, before
  // other tests run.
  void TearDown() override {
    if (old_)
      setenv("TZ", old_->c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }
  static std::time_t Local(int year, int month, int day, int hour) {
    std::tm t {};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    // A negative value lets mktime work out whether summer time applies. Midnight on 8 April 2026
    // in Berlin thus becomes 22:00 UTC on 7 April.
    t.tm_isdst = -1;
    return std::mktime(&t);
  }
  std::optional<std::string> old_;
};

// Both ends count as days of the range: code 0 goes back 6 days, code 2 goes back 20 and code 3
// goes back 27. From 8 April, code 2 therefore starts on 19 March.
TEST_F(DateRange, TheStartKeepsItsCalendarDateAcrossADaylightSavingChange) {
  struct Case {
    int code;
    int y, m, d;        // today
    int sy, sm, sd;     // start
  } cases[] = {
      {2, 2026, 4, 8, 2026, 3, 19},    // ten days after the spring change
      {2, 2026, 11, 4, 2026, 10, 15},  // ten days after the autumn change
      {2, 2026, 6, 10, 2026, 5, 21},   // no change in between
      {0, 2026, 3, 30, 2026, 3, 24},
      {3, 2026, 4, 1, 2026, 3, 5},
      {4, 2026, 4, 1, 2026, 4, 1},     // codes above 3 start today
  };
  for (const Case& c : cases) {
    // The edge hours expose arithmetic in seconds. Twenty times 24 hours before 8 April 00:00 is
    // 18 March 23:00, a day early; before 4 November 23:00 it is 16 October 00:00, a day late.
    // Noon would hide both.
    for (int hour : {0, 12, 23}) {
      SCOPED_TRACE(std::to_string(c.code) + " " + std::to_string(c.m) + "/" + std::to_string(c.d) + " " +
                   std::to_string(hour));
      REPORT_DATE_RANGE range;
      range.timeFrame = c.code;
      ComputeReportDateRange(range, Local(c.y, c.m, c.d, hour));
      EXPECT_EQ(range.start.year, c.sy);
      EXPECT_EQ(range.start.month, c.sm);
      EXPECT_EQ(range.start.day, c.sd);
      EXPECT_EQ(range.end.day, c.d);
      // The day number has to belong to the shifted date, not to today.
      EXPECT_EQ(range.start.dayNumber, GetDayNumber(c.sm, c.sd, c.sy));
    }
  }
}

TEST_F(HostServices, LoadingWritesMissingSettingsAndKeepsTheStartUpDates) {
  const std::string path = GetReportSettingsPath();
  // The file must be absent at first, or its presence after the load would prove nothing.
  ASSERT_FALSE(PathExists(path));
  // Set beforehand so that the load can be seen to clear it.
  host_->reportSettingsChanged = 1;
  EXPECT_EQ(host_->LoadReportSettings(), 1);
  EXPECT_TRUE(PathExists(path));
  EXPECT_EQ(host_->activeReportSettings, &host_->reportSettingsCopy);
  EXPECT_EQ(host_->reportCopyStale, 0);
  EXPECT_EQ(host_->reportSettingsChanged, 0);

  // The file changes (a preference screen wrote it); the copy is stale.
  CReportSettings stored;
  stored.Reset();
  // Values that should differ from the host's own, so the copy shows which ones came from the
  // file.
  stored.dateRange.timeFrame = 3;
  stored.printColor = 1;
  ASSERT_TRUE(SaveReportSettings(path, stored));
  host_->reportSettings.dateRange.start = DATE_RECORD {0, 2, 3, 2026};
  host_->reportSettings.dateRange.end = DATE_RECORD {0, 2, 16, 2026};
  std::snprintf(host_->meterData.ptname2, sizeof host_->meterData.ptname2, "%s", "Cole");
  host_->reportCopyStale = 1;
  EXPECT_EQ(host_->LoadReportSettings(), 1);
  const CReportSettings& copy = host_->reportSettingsCopy;
  EXPECT_EQ(copy.printColor, 1);
  EXPECT_EQ(copy.dateRange.timeFrame, 3);
  EXPECT_EQ(copy.dateRange.start.day, 3);
  // The time frame is the file's but the dates are the host's: frame 3 would span 28 days, while 3
  // to 16 February is 14, so the load did not compute the range anew.
  EXPECT_EQ(copy.dateRange.end.day, 16);
  EXPECT_EQ(copy.dateRange.end.dayNumber, GetDayNumber(2, 16, 2026));
  EXPECT_EQ(copy.profile.GetString2(), "Cole");
  // The name from the meter data reaches the host's own settings as well as the copy.
  EXPECT_EQ(host_->reportSettings.profile.GetString2(), "Cole");
  EXPECT_EQ(host_->reportCopyStale, 0);
}

TEST_F(HostServices, TheFileStateFollowsTheFileAndAnOpenWizardStepRewritesIt) {
  std::snprintf(host_->meterData.ptid, sizeof host_->meterData.ptid, "%s", "ID-9");
  // With argument 0 the call just reports the missing file; with 1 it also fills the profile from
  // the meter data, as the two ID checks show.
  EXPECT_EQ(host_->CheckReportSettingsFile(0), 0);
  EXPECT_EQ(host_->reportSettings.profile.GetString3(), "");
  EXPECT_EQ(host_->CheckReportSettingsFile(1), 0);
  EXPECT_EQ(host_->reportSettings.profile.GetString3(), "ID-9");
  EXPECT_EQ(host_->reportSettings.isNew, 1);

  // Without an open wizard step a refresh writes no file.
  RefreshReportSettingsFileState(host_);
  EXPECT_FALSE(PathExists(GetReportSettingsPath()));
  CActionController::GetInstance().GoToScreen(kGroupReport, kReportTimeFrame, false, host_);
  RefreshReportSettingsFileState(host_);
  EXPECT_TRUE(PathExists(GetReportSettingsPath()));
  // The refresh that writes the file still counts the settings as new; the next one finds the file
  // and clears the mark.
  EXPECT_EQ(host_->reportSettings.isNew, 1);
  RefreshReportSettingsFileState(host_);
  EXPECT_EQ(host_->reportSettings.isNew, 0);
  EXPECT_EQ(host_->CheckReportSettingsFile(1), 1);
}

TEST_F(HostServices, ClosingAnAlertBoxLeavesOtherPopupsAndClosingAllEndsThemAll) {
  // An alert box over a second dialog, both owned by the main view.
  CTxAlertBox outer("Outer", "Below", 3, nullptr);
  // Stays empty unless the inner DoModal returns, so a box that never ended cannot pass for a
  // cancelled one.
  std::optional<intptr_t> innerResult;
  std::vector<std::string> order;
  // Posted before outer.DoModal() blocks, so the task runs inside the outer box's message loop and
  // opens the second box on top.
  ui::PostTask([&] {
    CTxAlertBox inner("Inner", "On top", 3, &outer);
    ui::PostTask([&] {
      CloseAlertBox();  // the topmost alert box only
    });
    innerResult = inner.DoModal();
    order.push_back("inner ended");
    // Posted rather than called, so this task returns and the inner box is destroyed before the
    // outer one is told to close.
    ui::PostTask([&] { CloseAllPopups(); });
  });
  EXPECT_EQ(outer.DoModal(), ui::IDCANCEL);
  order.push_back("outer ended");
  EXPECT_EQ(innerResult, ui::IDCANCEL);
  // Had CloseAlertBox ended the lower box as well, CloseAllPopups would have had nothing left to
  // prove; the order shows one box closing at a time.
  EXPECT_EQ(order, std::vector<std::string>({"inner ended", "outer ended"}));
  // With nothing open both do nothing.
  EXPECT_EQ(CloseAllPopups(), 1);
  CloseAlertBox();
}

// Plays a race between the poll thread and a new request step by step in one thread, so the
// outcome does not depend on timing.
TEST_F(HostServices, APollRoundOlderThanTheRequestCannotReportItsAnswer) {
  auto link = std::make_unique<DeviceObject>();
  link->StoreDataValid(1);
  link->PublishState(8);  // the answer to an earlier request
  PollMeterFlags(*host_, *link);
  EXPECT_EQ(host_->meterPresent.load(), 1);
  EXPECT_EQ(host_->resultReady.load(), 1);

  // A poll round reads the old state, then a request is handed over before
  // the round stores what it read.
  const uint32_t seen = host_->MeterRequestSerial();
  const int staleReady = link->LoadState() == 8;
  link->PublishState(2);
  host_->BeginMeterRequest();
  // The round carries ready 1 but an outdated serial, so its ready flag is dropped while its
  // presence flag is still stored.
  host_->PublishPollFlags(1, 0, staleReady, seen);
  EXPECT_EQ(host_->resultReady.load(), 0);
  EXPECT_EQ(host_->meterPresent.load(), 1);

  // The next round sees the request pending, then answered.
  PollMeterFlags(*host_, *link);
  EXPECT_EQ(host_->resultReady.load(), 0);
  link->PublishState(8);
  PollMeterFlags(*host_, *link);
  EXPECT_EQ(host_->resultReady.load(), 1);
  // A meter that goes is reported by a stale round too.
  link->StoreDataValid(0);
  const uint32_t before = host_->MeterRequestSerial();
  host_->BeginMeterRequest();
  // Again an outdated serial: the absence gets through, and the ready flag does not.
  host_->PublishPollFlags(0, 0, 1, before);
  EXPECT_EQ(host_->meterPresent.load(), 0);
  EXPECT_EQ(host_->resultReady.load(), 0);
}

}  // namespace
