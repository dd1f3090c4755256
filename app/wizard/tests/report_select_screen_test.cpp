// The wizard's report step on the screen host's fixture: the saved choice
// on the tiles (the snapshot chosen on every entry), the choice written into
// the saved list by the step buttons, the save button's file, both pop-ups
// (driven inside their modal loops) and a button refused by a pop-up's
// check showing that pop-up.

#include <ctime>
#include <functional>

#include "app/host/navigation.h"
#include "app/wizard/report_select_screen.h"
#include "app/wizard/tests/popup_test_support.h"
#include "app/wizard/tests/report_screens_test_support.h"
#include "controls/tx_messages.h"
#include "platform/ui/core/message_loop.h"
#include "platform/ui/text/decimal_separator.h"
#include "reports/report_output_state.h"
#include "shell/text_date_utils.h"

using namespace reportselect;

namespace {

using wizardtest::HolderOf;
using wizardtest::LocalNoon;
using wizardtest::WhenOpen;

DATE_RECORD Record(int year, int month, int day) { return MakeDateRecord(DATE_RECORD {0, month, day, year}); }

class ReportSelect : public wizardtest::TileScreensTest {
 protected:
  void SetUp() override {
    TileScreensTest::SetUp();
    ChooseInBothCopies({REPORT_ITEM {kReportSnapshot}, REPORT_ITEM {kReportMeterSettings},
                        REPORT_ITEM {0, 85, 125, 110, 170}, REPORT_ITEM {}});
    workingBefore_ = host_->reportSettingsCopy.items;
  }
  CReportSelectView* Open() {
    Show(kReportSelect);
    return Slot<CReportSelectView>(kReportSelect);
  }
  bool Chosen(CReportSelectView* view, size_t place) { return view->tiles().Chosen(place); }
  void ClickTile(CReportSelectView* view, size_t place) { wizardtest::ClickTile(ui_, view->tiles().At(place)); }
  void Press(CReportSelectView* view, int button) {
    ui_.Click(view->button(button));
    ui_.Pump();
  }
  CTxGuidedDlg* Meal(CReportSelectView* view) { return view->meal().panel(); }
  CTxGuidedDlg* Daily(CReportSelectView* view) { return view->daily().panel(); }
  // The pop-up's error line when it is switched on (the pop-up itself may
  // be hidden).
  static std::string ErrorText(CTxGuidedDlg* panel) {
    CTxErrorCtrl* e = panel ? panel->GetErrorCtrl() : nullptr;
    return e && (e->GetStyle() & ui::WS_VISIBLE) ? e->GetText() : "";
  }
  static std::vector<int> Kinds(const CReportSettings& s) {
    std::vector<int> kinds;
    for (const auto& item : s.items) kinds.push_back(item ? item->kind : -1);
    return kinds;
  }
  int Shown() { return host_->currentScreen; }

  // Picks a date for the start or end field as the calendar does.
  void Pick(CReportSelectView* view, bool start, int year, int month, int day) {
    ui_.Click(*view->daily().button(start));
    TxPickedDate picked;
    picked.year = year;
    picked.month = month;
    picked.day = day;
    view->SendMessage(WM_TX_SELECTMONTHCAL, 0, reinterpret_cast<ui::LPARAM>(&picked));
  }
  void Done(CTxGuidedDlg* popup, ui::UINT link) { HolderOf(popup)->SendMessage(WM_TX_LABELCLICK, 0, link); }
  void Cancel(CTxGuidedDlg* popup) {
    if (CDlgHolder* holder = HolderOf(popup)) holder->SendMessage(ui::WM_COMMAND, ui::IDCANCEL, 0);
  }
  void SnapshotPopup(CTxGuidedDlg* popup, const std::string& name) {
    ui_.SaveSnapshot(*HolderOf(popup), "host-wizard-report-select-popup-" + name + ".png");
  }

  std::array<std::optional<REPORT_ITEM>, kReportItemCapacity> workingBefore_;
};

TEST_F(ReportSelect, GoingOnWritesTheChosenReportsFirstAndKeepsTheRestInPlace) {
  CReportSelectView* view = Open();
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(host_->navigationView != nullptr, true);
  EXPECT_TRUE(Chosen(view, 0));
  EXPECT_TRUE(Chosen(view, 5));
  for (size_t place : {1u, 2u, 3u, 4u}) EXPECT_FALSE(Chosen(view, place)) << place;
  EXPECT_EQ(view->tiles().Caption(kTileIds[5])->GetColor(), 0xDDB05Au);
  EXPECT_EQ(view->tiles().Caption(kTileIds[1])->GetColor(), 0x7D7D7Du);
  SnapshotMain("wizard-report-select-en");

  ClickTile(view, 0);
  ClickTile(view, 1);
  ClickTile(view, 2);
  EXPECT_EQ(view->tiles().Caption(kTileIds[0])->GetColor(), 0x7D7D7Du);
  EXPECT_EQ(view->tiles().Caption(kTileIds[2])->GetColor(), 0xDDB05Au);
  Press(view, 1);
  EXPECT_EQ(Shown(), kReportGlucoseTarget);
  EXPECT_EQ(Kinds(host_->reportSettings),
            (std::vector<int> {kReportModalDay, kReportLogBook, kReportMeterSettings, 0, -1, -1}));
  // The entry at the third place is the one that stood there, its kind new.
  EXPECT_EQ(host_->reportSettings.items[2]->beforeMealLow, 85);
  EXPECT_EQ(host_->reportsChosen, 1);
  EXPECT_EQ(host_->reportSettingsCopy.items, workingBefore_) << "the step writes only the saved copy";

  // Back on the step the snapshot is chosen again beside the saved choice.
  view = Open();
  for (size_t place : {0u, 1u, 2u, 5u}) EXPECT_TRUE(Chosen(view, place)) << place;
  // Nothing chosen: every kind 0, the flag down, the step still goes back.
  for (size_t place : {0u, 1u, 2u, 5u}) ClickTile(view, place);
  Press(view, 0);
  EXPECT_EQ(Shown(), kReportTimeFrame);
  EXPECT_EQ(Kinds(host_->reportSettings), (std::vector<int> {0, 0, 0, 0, -1, -1}));
  EXPECT_EQ(host_->reportsChosen, 0);
}

TEST_F(ReportSelect, SaveWritesTheChoiceToTheFileEvenWhenNothingChanged) {
  RemoveSettingsFile();
  CReportSelectView* view = Open();
  ASSERT_NE(view, nullptr);
  Press(view, 2);
  EXPECT_EQ(Shown(), kReportReadyScreen);
  EXPECT_EQ(host_->reportSettingsWritten, 1);
  ASSERT_GE(FileLines().size(), 3u);
  EXPECT_EQ(FileLines().at(2).rfind("6110\t", 0), 0u) << FileLines().at(2);

  view = Open();
  ClickTile(view, 0);
  ClickTile(view, 1);
  ClickTile(view, 2);
  Press(view, 2);
  // The file's item line: kind, the four meal targets and "~" per item.
  const std::string line = FileLines().at(2);
  EXPECT_EQ(line.rfind("6111\t0\t0\t0\t0\t~\t6112\t", 0), 0u) << line;
  EXPECT_NE(line.find("~\t6115\t"), std::string::npos) << line;
}

TEST_F(ReportSelect, TheMealPopupConfirmsRefusesAndCancels) {
  CReportSelectView* view = Open();
  ASSERT_NE(view, nullptr);
  std::string shown;
  WhenOpen([&] { return Meal(view); }, [&] {
    CTxGuidedDlg* popup = Meal(view);
    SnapshotPopup(popup, "meal-en");
    {
      // The bubble's pointer shows its sides on the white page.
      CDlgHolder& holder = *HolderOf(popup);
      const int centre = holder.GetClientRect().Width() / 2;
      const ui::Argb edge = ui_.ProbePixel(holder, ui::Point(centre, 1));
      EXPECT_LT(edge & 0xFF, 0xC0u) << "the pointer's tip drawn";
      EXPECT_EQ(ui_.ProbePixel(holder, ui::Point(centre, CDlgHolder::kPointerHeight - 4)) & 0xFFFFFF, 0xFFFFFFu)
          << "white inside";
    }
    view->meal().field(1)->SetText("60");  // high below low
    Done(popup, kMealLink);
    shown = ErrorText(popup);
    SnapshotPopup(popup, "meal-error-en");
    view->meal().field(1)->SetText("130");
    Done(popup, kMealLink);
  });
  ClickTile(view, 4);
  EXPECT_EQ(shown, GetLocalizedString(1507));
  EXPECT_TRUE(Chosen(view, 4));
  EXPECT_EQ(view->tiles().At(4)->GetPopupInfo(), "");
  EXPECT_EQ(view->tiles().Caption(kMealTile)->GetColor(), 0xDDB05Au);
  // The confirmation wrote the choice: snapshot, meal event, meter settings.
  ASSERT_TRUE(host_->reportSettings.items[1]);
  EXPECT_EQ(host_->reportSettings.items[1]->kind, kReportMealEvent);
  EXPECT_EQ(host_->reportSettings.items[1]->beforeMealHigh, 130);
  SnapshotMain("wizard-report-select-meal-en");

  // Reopened through its link and cancelled: still chosen, the saved
  // targets back in the fields.
  WhenOpen([&] { return Meal(view); }, [&] {
    view->meal().field(1)->SetText("120");
    Cancel(Meal(view));
  });
  view->SendMessage(WM_TX_CLICKEDITHOMESCREEN, kMealTile, 0);
  EXPECT_TRUE(Chosen(view, 4));
  EXPECT_EQ(view->meal().field(1)->GetWindowText(), "130");
}

// On an mmol/L meter the saved meal targets, shown rounded to one decimal,
// come back from the step exactly as saved while nobody changes them, also
// after the pop-up was opened and cancelled; a changed field takes its new
// value.
TEST_F(ReportSelect, MmolMealTargetsLeftAsTheyAreKeepTheirExactValues) {
  AttachMeter(0);
  ChooseInBothCopies({REPORT_ITEM {kReportSnapshot}, REPORT_ITEM {kReportMealEvent, 80, 120, 110, 170}});
  auto mealTargets = [&] {
    const auto& item = host_->reportSettings.items[1];
    return item && item->kind == kReportMealEvent
               ? std::vector<double> {item->beforeMealLow, item->beforeMealHigh, item->afterMealLow,
                                      item->afterMealHigh}
               : std::vector<double> {};
  };
  // One visit of the step each, in this order; the before-meal high field
  // is the one typed into.
  const struct {
    const char* name;
    const char* typed;  // null: the pop-up is not opened
    bool confirmed;     // Done, else Cancel
    std::vector<double> stored;
  } visits[] = {
      {"left as it is", nullptr, false, {80, 120, 110, 170}},
      {"typed into and cancelled", "5.0", false, {80, 120, 110, 170}},
      {"changed and confirmed", "7.0", true, {80, 126, 110, 170}},
  };
  for (const auto& visit : visits) {
    SCOPED_TRACE(visit.name);
    CReportSelectView* view = Open();
    ASSERT_NE(view, nullptr);
    ASSERT_NE(Meal(view), nullptr);
    EXPECT_EQ(view->meal().field(0)->GetWindowText(), "4.4");
    EXPECT_EQ(view->meal().field(3)->GetWindowText(), "9.4");
    if (visit.typed) {
      WhenOpen([&] { return Meal(view); }, [&] {
        view->meal().field(1)->SetText(visit.typed);
        if (visit.confirmed)
          Done(Meal(view), kMealLink);
        else
          Cancel(Meal(view));
      });
      view->SendMessage(WM_TX_CLICKEDITHOMESCREEN, kMealTile, 0);
      if (!visit.confirmed) {
        EXPECT_EQ(view->meal().field(1)->GetWindowText(), "6.7");
      }
    }
    Press(view, 1);
    ASSERT_EQ(Shown(), kReportGlucoseTarget);
    EXPECT_EQ(mealTargets(), visit.stored);
  }
}

TEST_F(ReportSelect, CancellingTheFirstMealPopupDropsTheTileOnlyWithAMeter) {
  CReportSelectView* view = Open();
  ASSERT_NE(view, nullptr);
  auto cancel = [&] { WhenOpen([&] { return Meal(view); }, [&] { Cancel(Meal(view)); }); };
  cancel();
  ClickTile(view, 4);
  EXPECT_FALSE(Chosen(view, 4));
  host_->meterPresent.store(0);
  cancel();
  ClickTile(view, 4);
  EXPECT_TRUE(Chosen(view, 4));
  EXPECT_EQ(view->tiles().Caption(kMealTile)->GetColor(), 0x7D7D7Du) << "chosen but not confirmed";
  host_->meterPresent.store(1);
}

TEST_F(ReportSelect, TheDailyPopupTakesPickedDatesAndChecksThem) {
  host_->reportSettings.dateRange.start = Record(2025, 2, 25);
  host_->reportSettings.dateRange.end = Record(2025, 3, 10);
  CReportSelectView* view = Open();
  ASSERT_NE(view, nullptr);
  std::string refused;
  WhenOpen([&] { return Daily(view); }, [&] {
    CTxGuidedDlg* popup = Daily(view);
    EXPECT_EQ(view->daily().field(true)->GetWindowText(), FormatLocaleDate(2, 25, 2025));
    SnapshotPopup(popup, "daily-en");
    Pick(view, false, 2025, 3, 11);  // tomorrow
    EXPECT_EQ(view->daily().field(false)->GetWindowText(), FormatLocaleDate(3, 11, 2025));
    Done(popup, kDailyLink);
    refused = ErrorText(popup);
    SnapshotPopup(popup, "daily-error-en");
    if (view->calendar().GetSafeHwnd()) view->calendar().DestroyWindow();
    Pick(view, true, 2025, 3, 4);
    Pick(view, false, 2025, 3, 10);
    Done(popup, kDailyLink);
  });
  ClickTile(view, 3);
  EXPECT_EQ(refused, GetLocalizedString(1511));
  EXPECT_TRUE(Chosen(view, 3));
  EXPECT_EQ(view->tiles().At(3)->GetPopupInfo(), "7 days");
  EXPECT_EQ(view->tiles().Caption(kDailyTile)->GetColor(), 0xDDB05Au);
  const REPORT_ITEM& daily = *host_->reportSettings.items[1];
  EXPECT_EQ(daily.kind, kReportDailyStatistics);
  ASSERT_TRUE(daily.range);
  EXPECT_EQ(daily.range->start.day, 4);
  EXPECT_EQ(daily.range->end.day, 10);
  SnapshotMain("wizard-report-select-daily-en");

  // Reopened and cancelled after a new pick: still chosen, the stored range
  // back.
  WhenOpen([&] { return Daily(view); }, [&] {
    Pick(view, true, 2025, 3, 1);
    Cancel(Daily(view));
  });
  view->SendMessage(WM_TX_CLICKEDITHOMESCREEN, kDailyTile, 0);
  EXPECT_TRUE(Chosen(view, 3));
  EXPECT_EQ(view->daily().field(true)->GetWindowText(), FormatLocaleDate(3, 4, 2025));
  EXPECT_EQ(view->tiles().At(3)->GetPopupInfo(), "7 days");

  // Dropped and chosen anew, then cancelled: not chosen.
  ClickTile(view, 3);
  WhenOpen([&] { return Daily(view); }, [&] { Cancel(Daily(view)); });
  ClickTile(view, 3);
  EXPECT_FALSE(Chosen(view, 3));
}

// A saved daily range that ends after today: the tile is chosen but not
// confirmed, and each step button shows the pop-up with its reason instead
// of doing nothing; the step goes on once the range is mended.
TEST_F(ReportSelect, AButtonRefusedByAHiddenPopupShowsItsReason) {
  REPORT_ITEM daily {kReportDailyStatistics};
  daily.range = REPORT_DATE_RANGE {};
  daily.range->start = Record(2025, 3, 1);
  daily.range->end = Record(2025, 3, 12);
  host_->reportSettings.items[1] = daily;
  CReportSelectView* view = Open();
  ASSERT_NE(view, nullptr);
  EXPECT_TRUE(Chosen(view, 3));
  EXPECT_EQ(view->tiles().Caption(kDailyTile)->GetColor(), 0x7D7D7Du);
  const std::vector<int> before = Kinds(host_->reportSettings);
  for (int button : {0, 1, 2}) {
    std::string shown;
    WhenOpen([&] { return Daily(view); }, [&] {
      shown = ErrorText(Daily(view));
      Cancel(Daily(view));
    });
    Press(view, button);
    EXPECT_EQ(shown, GetLocalizedString(1511)) << button;
    EXPECT_EQ(Shown(), kReportSelect) << button;
    EXPECT_EQ(Kinds(host_->reportSettings), before);
  }
  WhenOpen([&] { return Daily(view); }, [&] {
    Pick(view, false, 2025, 3, 10);
    Done(Daily(view), kDailyLink);
  });
  Press(view, 1);
  EXPECT_EQ(Shown(), kReportSelect) << "the press showed the pop-up";
  Press(view, 1);
  EXPECT_EQ(Shown(), kReportGlucoseTarget);
  EXPECT_EQ(host_->reportSettings.items[1]->kind, kReportDailyStatistics);
}

TEST_F(ReportSelect, MealTargetsGoneBadShowTheirPopupWhenAButtonIsPressed) {
  host_->reportSettings.items[1] = REPORT_ITEM {kReportMealEvent, 80, 120, 110, 170};
  CReportSelectView* view = Open();
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(Chosen(view, 4));
  EXPECT_EQ(view->meal().field(0)->GetWindowText(), "80");
  view->meal().field(0)->SetText("69");
  std::string shown;
  WhenOpen([&] { return Meal(view); }, [&] {
    shown = ErrorText(Meal(view));
    view->meal().field(0)->SetText("75");
    Done(Meal(view), kMealLink);
  });
  Press(view, 1);
  EXPECT_EQ(shown, GetLocalizedString(1585));
  EXPECT_EQ(Shown(), kReportSelect);
  Press(view, 1);
  EXPECT_EQ(Shown(), kReportGlucoseTarget);
  EXPECT_EQ(host_->reportSettings.items[1]->beforeMealLow, 75);
}

TEST_F(ReportSelect, UnusableDatesAndPlacesOutsideTheListAreRefused) {
  CReportSelectView* view = Open();
  ASSERT_NE(view, nullptr);
  view->CreateDateRangePopup();
  ASSERT_NE(Daily(view), nullptr);
  const std::time_t today = LocalNoon(2025, 3, 10);
  EXPECT_EQ(view->ValidateDateRange(0, today), 0);
  EXPECT_EQ(ErrorText(Daily(view)), GetLocalizedString(kTextDatesUnusable));
  EXPECT_EQ(view->ValidateDateRange(today - 86400, today), 1);
  EXPECT_EQ(ErrorText(Daily(view)), "");

  // A date picked before 1900 has no time: its text shows, the range is
  // refused with its reason.
  std::string shown;
  WhenOpen([&] { return Daily(view); }, [&] {
    Pick(view, true, 1899, 12, 31);
    EXPECT_EQ(view->daily().field(true)->GetWindowText(), FormatLocaleDate(12, 31, 1899));
    Done(Daily(view), kDailyLink);
    shown = ErrorText(Daily(view));
    if (view->calendar().GetSafeHwnd()) view->calendar().DestroyWindow();
    SnapshotPopup(Daily(view), "daily-unusable-en");
    Cancel(Daily(view));
  });
  ClickTile(view, 3);
  EXPECT_EQ(shown, GetLocalizedString(kTextDatesUnusable));
  EXPECT_EQ(view->rangeStart(), 0);
  EXPECT_FALSE(Chosen(view, 3));

  view->CreateMealTargetPopup();
  const std::vector<int> before = Kinds(host_->reportSettings);
  for (int position : {-1, 6, 7}) EXPECT_EQ(view->StoreMealTargets(position), 0) << position;
  EXPECT_EQ(Kinds(host_->reportSettings), before);
  EXPECT_EQ(view->StoreMealTargets(5), 1);
  EXPECT_EQ(host_->reportSettings.items[5]->kind, kReportMealEvent);
}

TEST_F(ReportSelect, TheGermanStepAndItsPopupsReadRight) {
  Language("DE_DE");
  CReportSelectView* view = Open();
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->line2().GetText(), GetLocalizedString(kTextTilesHelp));
  SnapshotMain("wizard-report-select-de");
  std::string mealError, dailyError;
  WhenOpen([&] { return Meal(view); }, [&] {
    SnapshotPopup(Meal(view), "meal-de");
    view->meal().field(3)->SetText("200");
    Done(Meal(view), kMealLink);
    mealError = ErrorText(Meal(view));
    SnapshotPopup(Meal(view), "meal-error-de");
    Cancel(Meal(view));
  });
  ClickTile(view, 4);
  // An after-meal high above 180 mg/dL is refused, in German.
  EXPECT_EQ(mealError, GetLocalizedString(1587));
  WhenOpen([&] { return Daily(view); }, [&] {
    SnapshotPopup(Daily(view), "daily-de");
    Pick(view, true, 2025, 3, 11);
    Done(Daily(view), kDailyLink);
    dailyError = ErrorText(Daily(view));
    if (view->calendar().GetSafeHwnd()) view->calendar().DestroyWindow();
    SnapshotPopup(Daily(view), "daily-error-de");
    Cancel(Daily(view));
  });
  ClickTile(view, 3);
  // A start after today is refused, in German.
  EXPECT_EQ(dailyError, GetLocalizedString(1510));
  EXPECT_FALSE(Chosen(view, 3));
}

}  // namespace
