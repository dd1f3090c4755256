// The report-set screen on the screen host's fixture: the saved choice on
// the tiles, the meal-target pop-up (driven inside its modal loop), both
// report-item lists and the settings file written whenever the screen is
// left, the daily report's day count from the saved time frame.

#include <ctime>
#include <functional>

#include "app/host/navigation.h"
#include "app/wizard/report_set_screen.h"
#include "app/wizard/tests/popup_test_support.h"
#include "app/wizard/tests/report_screens_test_support.h"
#include "controls/tx_messages.h"
#include "platform/ui/core/message_loop.h"
#include "platform/ui/text/decimal_separator.h"
#include "reports/report_output_state.h"
#include "shell/text_date_utils.h"

using namespace reportset;

namespace {

using wizardtest::DateText;
using wizardtest::HolderOf;
using wizardtest::WhenOpen;

// The tests prepare the host's saved settings, open the screen from the menu, click tiles by their
// place and leave through another menu entry, which makes the screen store its choice. The host's
// two copies of the settings are the shared state, so a starting choice has to be in place before
// Open, and the stored lists are read after Leave. The meal tile needs another order: its click
// runs a modal loop, so the pop-up's answer is arranged first and runs inside that click.
class ReportSet : public wizardtest::TileScreensTest {
 protected:
  void SetUp() override {
    TileScreensTest::SetUp();
    // These three reports match places 0, 1 and 2, so a test that wants another choice clicks some
    // of them off first.
    ChooseInBothCopies({REPORT_ITEM {kReportSnapshot}, REPORT_ITEM {kReportLogBook}, REPORT_ITEM {kReportModalDay}});
  }
  CReportSetView* Open() {
    ShowFromMenu(kNavReportSet);
    return Slot<CReportSetView>(kReportSet);
  }
  void Leave() { Pick(kNavPrefQuickPrint); }
  bool Chosen(CReportSetView* view, int place) { return view->Tile(kTileIds[place])->GetState() != 0; }
  void ClickTile(CReportSetView* view, int place) { wizardtest::ClickTile(ui_, view->Tile(kTileIds[place])); }
  CTxGuidedDlg* Meal(CReportSetView* view) { return view->meal().panel(); }
  static std::string ErrorText(CTxGuidedDlg* panel) { return wizardtest::ShownError(panel); }
  // The kinds of a list up to its first empty slot.
  static std::vector<int> Kinds(const CReportSettings& s) {
    std::vector<int> kinds;
    for (const auto& item : s.items) {
      if (!item) break;
      kinds.push_back(item->kind);
    }
    return kinds;
  }
  // Selects the meal tile and answers its pop-up: the before-meal low typed
  // (empty: untouched), then OK through the done link.
  void SelectMeal(CReportSetView* view, const std::string& beforeLow) {
    // Arranged before the click, since ClickTile does not return until the pop-up has closed.
    WhenOpen([=, this] { return Meal(view); }, [=, this] {
      CTxGuidedDlg* popup = Meal(view);
      if (!beforeLow.empty()) view->meal().field(0)->SetText(beforeLow);
      HolderOf(popup)->SendMessage(WM_TX_LABELCLICK, 0, kMealLink);
      // A refused target leaves the pop-up open. Cancelling it ends the modal loop, so the test
      // fails on its expectations instead of waiting in the click.
      if (ErrorText(popup) != "") HolderOf(popup)->SendMessage(ui::WM_COMMAND, ui::IDCANCEL, 0);
    });
    ClickTile(view, 4);
  }
};

TEST_F(ReportSet, ShowsTheSavedChoiceAndEveryLeaveWritesBothListsAndTheFile) {
  // The flag starts at 1 and the file is removed, so the 0 and the lines checked after Leave can
  // only come from leaving the screen.
  host_->reportSettingsWritten = 1;
  RemoveSettingsFile();
  CReportSetView* view = Open();
  ASSERT_NE(view, nullptr);
  EXPECT_TRUE(Chosen(view, 0));
  EXPECT_TRUE(Chosen(view, 1));
  EXPECT_TRUE(Chosen(view, 2));
  EXPECT_FALSE(Chosen(view, 3));
  EXPECT_EQ(view->Caption(kTileIds[0])->GetColor(), 0xDDB05Au);
  EXPECT_EQ(view->Caption(kTileIds[3])->GetColor(), 0x7D7D7Du);
  SnapshotMain("wizard-report-set-en");
  Leave();
  EXPECT_EQ(host_->reportSettingsWritten, 0);
  ASSERT_GE(FileLines().size(), 3u);

  // Tiles 1, 5 and 6: snapshot, meal event and meter settings at 0, 1, 2;
  // the entry after them keeps its place with kind 0.
  view = Open();
  ClickTile(view, 1);
  ClickTile(view, 2);
  // Meter settings is clicked before the meal tile, yet the meal event is expected ahead of it:
  // the stored order follows the tiles, not the clicks.
  ClickTile(view, 5);
  SelectMeal(view, "");
  EXPECT_TRUE(Chosen(view, 4));
  SnapshotMain("wizard-report-set-meal-en");
  Leave();
  const std::vector<int> expected = {kReportSnapshot, kReportMealEvent, kReportMeterSettings};
  for (const CReportSettings* s : {&host_->reportSettings, &host_->reportSettingsCopy}) {
    std::vector<int> kinds = Kinds(*s);
    ASSERT_GE(kinds.size(), 3u);
    // Only the first three kinds are compared, because a leftover entry of kind 0 may follow them.
    EXPECT_EQ(std::vector<int>(kinds.begin(), kinds.begin() + 3), expected);
    // The low field was left untouched, so the stored item carries the configured default.
    EXPECT_EQ(s->items[1]->beforeMealLow, StringToInt(GetAppConfigValue("beforeMealTargetMin")));
  }
  const std::string line = FileLines().at(2);
  EXPECT_EQ(line.rfind("6110\t", 0), 0u) << line;
  EXPECT_NE(line.find("~\t6114\t"), std::string::npos) << line;
  EXPECT_NE(line.find("~\t6115\t"), std::string::npos) << line;

  // The next entry shows the stored meal item, confirmed.
  view = Open();
  EXPECT_TRUE(Chosen(view, 4));
  EXPECT_TRUE(Chosen(view, 5));
  EXPECT_FALSE(Chosen(view, 1));
}

TEST_F(ReportSet, InvalidMealTargetsAtLeaveDropTheMealReport) {
  CReportSetView* view = Open();
  ASSERT_NE(view, nullptr);
  ClickTile(view, 1);
  ClickTile(view, 2);
  ClickTile(view, 5);
  SelectMeal(view, "75");
  ASSERT_TRUE(Chosen(view, 4));
  // The pop-up has already accepted 75, so this value reaches the check made on leaving and not
  // the one behind the done link.
  view->meal().field(0)->SetText("69");  // refused: below 70
  Leave();
  for (const CReportSettings* s : {&host_->reportSettings, &host_->reportSettingsCopy}) {
    // With the meal event dropped, meter settings moves up from slot 2 to slot 1. Slot 2 stays
    // filled with kind 0 and is not emptied.
    ASSERT_TRUE(s->items[0] && s->items[1] && s->items[2]);
    EXPECT_EQ(s->items[0]->kind, kReportSnapshot);
    EXPECT_EQ(s->items[1]->kind, kReportMeterSettings);
    EXPECT_EQ(s->items[2]->kind, 0);
  }
}

TEST_F(ReportSet, TheMealPopupRefusesBadTargetsWithItsReason) {
  CReportSetView* view = Open();
  ASSERT_NE(view, nullptr);
  std::string shown;
  WhenOpen([&] { return Meal(view); }, [&] {
    CTxGuidedDlg* popup = Meal(view);
    view->meal().field(1)->SetText("60");  // high below low
    HolderOf(popup)->SendMessage(WM_TX_LABELCLICK, 0, kMealLink);
    // Read while the pop-up is still open; the same pop-up then takes the corrected value, which
    // closes it and lets ClickTile return.
    shown = ErrorText(popup);
    ui_.SaveSnapshot(*HolderOf(popup), "host-wizard-report-set-meal-popup-error-en.png");
    view->meal().field(1)->SetText("130");
    HolderOf(popup)->SendMessage(WM_TX_LABELCLICK, 0, kMealLink);
  });
  ClickTile(view, 4);
  EXPECT_EQ(shown, GetLocalizedString(1507));
  EXPECT_TRUE(Chosen(view, 4));
  EXPECT_EQ(view->Tile(kMealTile)->GetState(), 1);
}

TEST_F(ReportSet, CancellingTheFirstMealPopupDeselectsOnlyWithAMeter) {
  CReportSetView* view = Open();
  ASSERT_NE(view, nullptr);
  auto cancel = [&] {
    WhenOpen([&] { return Meal(view); },
             [&] { HolderOf(Meal(view))->SendMessage(ui::WM_COMMAND, ui::IDCANCEL, 0); });
  };
  cancel();
  ClickTile(view, 4);
  EXPECT_FALSE(Chosen(view, 4));
  // The first cancel left the tile off, so the next click selects it again and opens the pop-up
  // anew. Without a meter the same cancel leaves it selected.
  host_->meterPresent.store(0);
  cancel();
  ClickTile(view, 4);
  EXPECT_TRUE(Chosen(view, 4));
  host_->meterPresent.store(1);
}

TEST_F(ReportSet, MealTargetsOutsideTheListsAreNotStored) {
  CReportSetView* view = Open();
  ASSERT_NE(view, nullptr);
  // Created directly, without a tile click, so no modal loop runs and StoreMealTargets can be
  // called straight away.
  view->CreateMealTargetPopup();
  ASSERT_NE(Meal(view), nullptr);
  const CReportSettings before = host_->reportSettings;
  // The valid positions are 0 to 5: these lie just outside both ends, and 5 is accepted below.
  for (int position : {-1, 6, 7}) EXPECT_EQ(view->StoreMealTargets(position), 0) << position;
  EXPECT_EQ(Kinds(host_->reportSettings), Kinds(before));
  EXPECT_EQ(view->StoreMealTargets(5), 1);
  // Slot 5 is read directly because Kinds stops at the first empty slot and may not get that far.
  ASSERT_TRUE(host_->reportSettingsCopy.items[5]);
  EXPECT_EQ(host_->reportSettingsCopy.items[5]->kind, kReportMealEvent);
}

TEST_F(ReportSet, MmolMealFieldsStartFromTheSavedItemAndKeepItsExactValues) {
  AttachMeter(0);
  // The high before the meal is saved as 0, which stands for no value: after leaving, the
  // configured maximum is expected in its place.
  host_->reportSettings.items[3] = REPORT_ITEM {kReportMealEvent, 80, 0, 110, 170};
  CReportSetView* view = Open();
  ASSERT_NE(view, nullptr);
  ASSERT_NE(Meal(view), nullptr);
  EXPECT_EQ(view->meal().field(0)->GetWindowText(), "4.4");
  Leave();
  const REPORT_ITEM& meal = *host_->reportSettings.items[3];
  EXPECT_EQ(meal.kind, kReportMealEvent);
  // 80 mg/dL is about 4.44 mmol/L and shows as 4.4, which would convert back to about 79. Getting
  // 80 proves that an unedited field keeps the saved number and is not read back from its text.
  EXPECT_EQ(meal.beforeMealLow, 80);
  EXPECT_EQ(meal.beforeMealHigh, StringToInt(GetAppConfigValue("beforeMealTargetMax")));
  EXPECT_EQ(meal.afterMealHigh, 170);
}

// The daily report's day count by time-frame code; the saved range moved to
// end today.
TEST_F(ReportSet, TheDailyReportTakesItsDaysFromTheSavedTimeFrame) {
  // Both ends of the range count: 4 to 10 March is 7 days, and 25 February to 10 March is 4 + 10 =
  // 14. Code 4 falls back to 14 days and is itself rewritten to 1.
  struct Case {
    int code;
    int days;
    int codeAfter;
    const char* start;
  } cases[] = {{0, 7, 0, "2025-3-4"}, {1, 14, 1, "2025-2-25"}, {2, 21, 2, "2025-2-18"},
               {3, 28, 3, "2025-2-11"}, {4, 14, 1, "2025-2-25"}};
  for (const Case& c : cases) {
    host_->reportSettings.dateRange.timeFrame = c.code;
    // Set again in each round, since the previous Leave rewrote the list.
    host_->reportSettings.items[1] = REPORT_ITEM {kReportDailyStatistics};
    CReportSetView* view = Open();
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(Chosen(view, 3)) << c.code;
    EXPECT_EQ(view->Tile(kDailyTile)->GetPopupInfo(), std::to_string(c.days) + " days") << c.code;
    EXPECT_EQ(host_->reportSettings.dateRange.timeFrame, c.codeAfter);
    EXPECT_EQ(DateText(host_->reportSettings.dateRange.start), c.start) << c.code;
    EXPECT_EQ(DateText(host_->reportSettings.dateRange.end), "2025-3-10");
    if (c.code == 0) SnapshotMain("wizard-report-set-daily-en");
    Leave();
  }
}

TEST_F(ReportSet, NothingSavedSelectsTheSnapshotAndAGermanScreenReadsRight) {
  // Both copies are emptied, so the snapshot tile found selected is the screen's own default.
  for (CReportSettings* s : {&host_->reportSettings, &host_->reportSettingsCopy}) s->items = {};
  Language("DE_DE");
  CReportSetView* view = Open();
  ASSERT_NE(view, nullptr);
  EXPECT_TRUE(Chosen(view, 0));
  for (int place = 1; place < 6; ++place) EXPECT_FALSE(Chosen(view, place)) << place;
  ClickTile(view, 5);
  SelectMeal(view, "");
  SnapshotMain("wizard-report-set-de");
  WhenOpen([&] { return Meal(view); }, [&] {
    ui_.SaveSnapshot(*HolderOf(Meal(view)), "host-wizard-report-set-meal-popup-de.png");
    HolderOf(Meal(view))->SendMessage(ui::WM_COMMAND, ui::IDCANCEL, 0);
  });
  // Reopens the pop-up of a meal tile that is already confirmed. Cancelling here keeps the tile
  // selected, unlike cancelling its first pop-up with a meter present.
  view->SendMessage(WM_TX_CLICKEDITHOMESCREEN, kMealTile, 0);
  EXPECT_TRUE(Chosen(view, 4));
  Leave();
  // The whole list can be compared here: it started empty, so no entry of kind 0 is left after the
  // three reports.
  EXPECT_EQ(Kinds(host_->reportSettings),
            (std::vector<int> {kReportSnapshot, kReportMealEvent, kReportMeterSettings}));
}

}  // namespace
