// The screen host: its creation and record, sizing, destruction of screens,
// screen switching, menu clicks and tab switches with editors that refuse or
// allow leaving, the leave query, the status bar's Cancel path, and headless
// snapshots of the host with a placeholder screen and the navigation strip
// ("host-*.png").

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>

#include "app/host/tests/host_test_support.h"
#include "shell/app_config.h"
#include "shell/app_paths.h"
#include "controls/tx_messages.h"

namespace {

using namespace hosttest;

// Tests drive the host in two ways: by asking CActionController for a screen, or by sending the
// host the menu codes the strip would send. They then read back what the host records, such as
// currentMenuCode and Current(), and which screen was built, through Shown(). Fake editors take
// their answers from scripts_ and write the questions they are asked into calls_, so a test can
// check both the outcome and whether an editor was consulted. Clicks on real labels go through the
// ui_ queue and need a Pump() before their effect is checked.
class ScreenHost : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    CreateHost();
  }
  // A meter with its set-up complete is attached.
  void Attached() {
    // Both values are written straight into the host, so no screen changes here. Screens opened
    // afterwards see them.
    host_->meterData.setupDone = 1;
    host_->meterPresent.store(1);
  }
  // Goes straight to the host and bypasses the strip, so a read-only strip does not stop it. Tests
  // of the strip itself use ui_.Click on a link's label.
  ui::LRESULT Click(int code) { return host_->SendMessage(WM_TX_LABELCLICK, 0, code); }
  int QueryLeave() {
    // Starts at -1, which is neither yes (1) nor no (0), so a query the host leaves unanswered
    // fails the comparison with either.
    int answer = -1;
    // The answer comes back through the pointer in wParam. SendMessage returns only after the host
    // has handled the message, so the local is still alive when it is written.
    host_->SendMessage(WM_TX_LABELCLICK, reinterpret_cast<ui::WPARAM>(&answer), kNavQueryLeave);
    return answer;
  }
  // Looked up afresh on each call, because a switch may rebuild the strip and leave an earlier
  // pane pointer dangling. Null when there is no strip.
  CTxNavigatorPane* Pane() { return host_->navigationView ? host_->navigationView->pane() : nullptr; }
  // A case's start: a meter attached, the ready screen shown with every
  // editor willing to leave, then the screen of menu code `from` opened
  // (none when 0).
  void StartFrom(int from) {
    Attached();
    host_->currentMenuCode = 0;
    // Forgets the recorded screen. Otherwise the unforced GoToScreen below would build nothing
    // when the previous case ended on the ready screen.
    host_->currentGroup = host_->currentScreen = 0;
    // Must come before the opening click: a refusal left over from the previous case could
    // otherwise hold the screen. Callers set their own answers after StartFrom returns.
    for (auto& [name, script] : scripts_) script = Script {1, 1, &calls_};
    CActionController::GetInstance().GoToScreen(kGroupMeter, kMeterReady, false, host_);
    if (from) {
      // A failed ASSERT leaves only this helper, not the test, so callers wrap StartFrom in
      // ASSERT_NO_FATAL_FAILURE.
      ASSERT_EQ(Click(from), 1);
    }
  }
  // The editors of the meter menu and the checked report preferences as fakes.
  void FakeEditors() {
    // The names are the keys that ScriptOf() and the entries in calls_ use, so their spelling has
    // to match exactly. Meter editors are recorded as "CanLeave ...", report preferences as
    // "Validate ...".
    for (const char* name : {"MeterProfile", "MeterSettings", "MeterLogBookInsulin", "MeterReminders",
                             "MeterExtrasHomeScreen", "MeterNotes", "MeterExtraWeeklyPattern",
                             "MeterExtraDoseIncreaments"})
      Fake<FakeEditor>(kGroupMeter, name);
    for (const char* name :
         {"ReportPreferencesTimeframe", "ReportPreferencesAutoSave", "ReportPreferencesGlucoseTarget"})
      Fake<FakePreference>(kGroupReport, name);
  }
};

TEST_F(ScreenHost, CreationPublishesTheHostWithItsStartValues) {
  EXPECT_EQ(theScreenHost.load(), host_);
  EXPECT_NE(hostSemaphore, nullptr);
  EXPECT_EQ(host_->parentView, &main_);
  EXPECT_EQ(host_->quickPrintArmed, 1);
  EXPECT_EQ(host_->reportCopyStale, 1);
  EXPECT_EQ(host_->awaitingMeterData.load(), 1);
  EXPECT_EQ(host_->connectWatch.load(), 1);
  EXPECT_EQ(host_->savedInsulinCalculator, -1);
  EXPECT_EQ(host_->meterPresent.load(), 0);
  EXPECT_EQ(host_->meterData.state, 4);
  EXPECT_EQ(host_->meterData.lang, -1);
  // No "ReportSetting.zrv": the defaults, marked new, are what reports use.
  EXPECT_EQ(host_->activeReportSettings, &host_->reportSettings);
  EXPECT_EQ(host_->reportSettings.isNew, 1);
  // An ASSERT, because the next line dereferences the item.
  ASSERT_TRUE(host_->reportSettings.items[0]);
  EXPECT_EQ(host_->reportSettings.items[0]->kind, kReportSnapshot);
  EXPECT_EQ(host_->DestroyViews(1), 1);  // nothing to destroy

  // The host's window goes with the main view; the process-wide pointer too.
  main_.DestroyWindow();
  ui_.Pump();
  host_ = nullptr;
  EXPECT_EQ(theScreenHost.load(), nullptr);
  // Its semaphore stays taken.
  EXPECT_FALSE(hostSemaphore->try_acquire());
  // Given back by hand, since the host's destruction does not do it.
  hostSemaphore->release();
}

TEST_F(ScreenHost, ACreationWithTheSettingsFileReadsItAndDatesTheRangeToToday) {
  CReportSettings stored;
  stored.Reset();
  stored.dateRange.timeFrame = 0;
  stored.quickPrint = 1;
  // The file has to be there before the host is created, as the settings are read during creation.
  // The fixture's host_ already exists without it, hence a second host.
  ASSERT_TRUE(SaveReportSettings(GetReportSettingsPath(), stored));
  CUIRenderer* second = new CUIRenderer();
  ASSERT_TRUE(second->CreateHost(main_, ui::Rect(0, 60, 1024, 700), &services_));
  EXPECT_EQ(second->reportSettings.isNew, 0);
  EXPECT_EQ(second->reportSettings.quickPrint, 1);
  const std::time_t now = std::time(nullptr);
  std::tm today {};
  localtime_r(&now, &today);
  EXPECT_EQ(second->reportSettings.dateRange.end.day, today.tm_mday);
  const int span = second->reportSettings.dateRange.end.dayNumber - second->reportSettings.dateRange.start.dayNumber;
  // Time frame 0 covers seven days with both ends counted: a range ending on day 20 starts on day
  // 14, a difference of 6.
  EXPECT_EQ(span, 6);
  second->DestroyWindow();
  ui_.Pump();
  // Destroying a host leaves the semaphore taken and the process-wide pointer null. Both are put
  // right here because host_ is still alive.
  hostSemaphore->release();
  theScreenHost.store(host_);
}

TEST_F(ScreenHost, SizingMovesTheScreensThatFollowTheHost) {
  Attached();
  CActionController::GetInstance().GoToScreen(kGroupMeter, kMeterReady, false, host_);
  // The message carries the width in the low word and the height in the high word: 1000 by 600.
  host_->SendMessage(ui::WM_SIZE, 0, ui::MAKELPARAM(1000, 600));
  // The strip keeps its left edge, its top at 24 and its width of 180. Only the height follows the
  // host, and it is the full 600, not 600 less 24.
  EXPECT_EQ(host_->navigationView->GetRectInParent(), ui::Rect::FromXYWH(0, 24, 180, 600));
  // Other screens keep the rectangle their builder gave them.
  const ui::Rect ready = host_->readyView->GetRectInParent();
  // A size with zero width is ignored: the strip stays 600 high instead of taking the 300.
  host_->SendMessage(ui::WM_SIZE, 0, ui::MAKELPARAM(0, 300));
  EXPECT_EQ(host_->navigationView->GetRectInParent(), ui::Rect::FromXYWH(0, 24, 180, 600));
  EXPECT_EQ(host_->readyView->GetRectInParent(), ready);

  // Needed to reach the set-up home at all: with the set-up complete, a request for it shows the
  // ready screen.
  host_->meterData.setupDone = 0;
  CActionController::GetInstance().GoToScreen(kGroupMeter, kMeterSetupHome, false, host_);
  host_->SendMessage(ui::WM_SIZE, 0, ui::MAKELPARAM(1000, 600));
  // This screen begins at x 180, where the strip ends, and takes the host's height.
  EXPECT_EQ(host_->setupHomeView->GetRectInParent(), ui::Rect::FromXYWH(180, 0, 500, 600));
  CActionController::GetInstance().GoToScreen(kGroupReport, kReportViewer, false, host_);
  host_->SendMessage(ui::WM_SIZE, 0, ui::MAKELPARAM(1000, 600));
  EXPECT_EQ(host_->reportView->GetRectInParent(), ui::Rect::FromXYWH(0, 0, 990, 600));
}

TEST_F(ScreenHost, DestroyViewsKeepsOrDropsTheStrip) {
  Attached();
  CActionController::GetInstance().GoToScreen(kGroupMeter, kMeterReady, false, host_);
  ASSERT_NE(host_->navigationView, nullptr);
  ASSERT_NE(host_->readyView, nullptr);
  CNavigationView* strip = host_->navigationView;
  // A weak handle can tell that the window is gone without touching the destroyed object.
  ui::WeakWindow<ui::Window> ready(host_->readyView);
  // The argument says whether the strip goes too: 0 destroys the screen and keeps the strip, 1
  // drops both.
  EXPECT_EQ(host_->DestroyViews(0), 1);
  ui_.Pump();
  EXPECT_EQ(host_->readyView, nullptr);
  EXPECT_FALSE(ready.alive());
  EXPECT_EQ(host_->navigationView, strip);
  EXPECT_TRUE(strip->GetSafeHwnd());
  ui::WeakWindow<ui::Window> kept(strip);
  EXPECT_EQ(host_->DestroyViews(1), 1);
  ui_.Pump();
  EXPECT_EQ(host_->navigationView, nullptr);
  EXPECT_FALSE(kept.alive());
}

// GoToScreen: which screen a request shows and what the host records.
TEST_F(ScreenHost, ScreenSwitchingFollowsTheRequestAndThePrompts) {
  struct Case {
    const char* what;
    // The state a request is judged by, in the order the rows give it. The rows also fix
    // precedence: with both an update and a clock out of sync, the request for 1.5 ends at 1.17,
    // so the clock prompt wins over the update prompt. The same clock flag does not divert the
    // report request for 2.3.
    int setupDone, present, redirect, attachPending, update, clock, firmware, quickPrint;
    int group, screen;
    // Written as group, dot, screen: "2.8" is screen 8 of group 2. It may differ from the request
    // even in its group, as when a due quick print turns 1.1 into 2.8.
    const char* current;  // what the host records afterwards
    const char* shown;    // the screen name built
  } cases[] = {
      {"set-up not complete: the set-up home", 0, 1, 0, 0, 0, 0, 0, 0, 1, 1, "1.1", "MeterSetupHome"},
      {"set-up complete, nothing due: ready", 1, 1, 0, 0, 0, 0, 0, 0, 1, 1, "1.5", "MeterReady"},
      {"ready with an update offered", 1, 1, 0, 1, 1, 0, 0, 0, 1, 5, "1.18", "MeterUpdate"},
      {"ready with the clock out of sync", 1, 1, 0, 1, 1, 1, 0, 0, 1, 5, "1.17", "MeterOutOfSync"},
      {"updated screen keeps itself after a firmware update", 1, 1, 0, 0, 0, 0, 1, 0, 1, 21, "1.21",
       "MeterUpdated"},
      {"set-up home after a firmware update", 1, 1, 0, 0, 0, 0, 1, 0, 1, 1, "1.20", "MeterUpdatedFirmware"},
      {"set-up home with quick print due", 1, 1, 0, 0, 0, 0, 0, 1, 1, 1, "2.8", "ReportViewer"},
      {"no meter and the information screen holds", 1, 0, 1, 0, 0, 0, 0, 0, 1, 14, "1.19",
       "MeterClarivaneInformatics"},
      {"report screens are shown as asked", 1, 1, 0, 0, 0, 1, 0, 0, 2, 3, "2.3", "TimeFrameScreen"},
      {"a menu editor", 1, 1, 0, 0, 0, 0, 0, 0, 1, 8, "1.8", "MeterReminders"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    host_->DestroyViews(1);
    // Without this, a row that ends on the screen of the row before would find it already shown
    // and build nothing.
    host_->currentGroup = host_->currentScreen = 0;
    host_->meterData.setupDone = c.setupDone;
    host_->meterPresent.store(c.present);
    host_->informaticsRedirect.store(c.redirect);
    host_->attachPending = c.attachPending;
    host_->updateAvailable = c.update;
    services_.clockOutOfSync = c.clock;
    host_->firmwareUpdated.store(c.firmware);
    host_->quickPrintArmed = 1;
    // The prompt rows leave this at 1, as checked below, so it is reset for each row.
    host_->quickPrintSuppressed = 0;
    host_->reportSettings.quickPrint = c.quickPrint;
    const int focus = services_.focusCount;
    CActionController::GetInstance().GoToScreen(c.group, c.screen, false, host_);
    EXPECT_EQ(Current(), c.current);
    const int g = std::atoi(c.current);
    // Skips the one-digit group and the dot: "1.18" gives "18" and so screen 18.
    const int s = std::atoi(std::string(c.current).substr(2).c_str());
    // Looks up the screen the host ended on, not the one requested.
    EXPECT_EQ(Shown(g, s), c.shown);
    // A diverted request still moves the focus exactly once.
    EXPECT_EQ(services_.focusCount, focus + 1);
    // The group test leaves out the report row, which has the clock flag set but gets no prompt. A
    // prompt uses up attachPending and suppresses quick print.
    if (c.group == kGroupMeter && (c.update || c.clock)) {
      EXPECT_EQ(host_->quickPrintSuppressed, 1);
      EXPECT_EQ(host_->attachPending, 0);
    }
  }
}

TEST_F(ScreenHost, TheScreenAlreadyShownIsNotBuiltAgainUnlessForced) {
  Attached();
  auto& controller = CActionController::GetInstance();
  controller.GoToScreen(kGroupMeter, kMeterReady, false, host_);
  // Comparing raw pointers would not prove a rebuild, since a new screen could be allocated at the
  // old address.
  ui::WeakWindow<ui::Window> ready(host_->readyView);
  const int focus = services_.focusCount;
  controller.GoToScreen(kGroupMeter, kMeterReady, false, host_);
  EXPECT_TRUE(ready.alive());
  EXPECT_EQ(host_->readyView, ready.get());
  EXPECT_EQ(services_.focusCount, focus);  // not even the focus moves
  controller.GoToScreen(kGroupMeter, kMeterReady, true, host_);
  // A forced switch has destroyed the old screen by the time the call returns, with no Pump()
  // needed.
  EXPECT_FALSE(ready.alive());
  EXPECT_NE(host_->readyView, nullptr);
  EXPECT_EQ(services_.focusCount, focus + 1);

  // An id without a screen builds nothing.
  controller.GoToScreen(kGroupReport, 11, false, host_);
  // The unknown id is turned down before anything is destroyed, so the ready screen stays.
  EXPECT_NE(host_->readyView, nullptr);
  EXPECT_NE(LogText().find("No screen 11 in group 2"), std::string::npos);
}

TEST_F(ScreenHost, TheMeterMenuFollowsTheLayoutAndKeepsItsStripBetweenEditors) {
  Attached();
  CActionController::GetInstance().GoToScreen(kGroupMeter, kMeterReady, false, host_);
  ASSERT_NE(Pane(), nullptr);
  for (int code : {1528, 1529, 1001, 1531, 1536, 1532, 1002, 1535, 1537, 1538, 1534})
    EXPECT_NE(Pane()->FindLink(static_cast<ui::UINT>(code)), nullptr) << code;
  // Link 1531 hangs under the heading 1001.
  EXPECT_EQ(Pane()->FindLink(1531)->parentId, 1001u);
  // This offset is not in pixels. The French layout gives the same link an offset of 45 that is.
  EXPECT_EQ(Pane()->FindLink(1534)->offset, 1);
  EXPECT_EQ(Pane()->FindLink(1534)->offsetInPixels, 0);
  EXPECT_EQ(Pane()->FindLink(1528)->label.GetText(), GetLocalizedString(1219));

  CNavigationView* strip = host_->navigationView;
  EXPECT_EQ(Click(kNavNotes), 1);
  EXPECT_EQ(host_->navigationView, strip);
  EXPECT_EQ(Pane()->GetSelLabel(), 1536u);
  EXPECT_EQ(Click(kNavMeterSettings), 1);
  EXPECT_EQ(host_->navigationView, strip);
  EXPECT_EQ(Shown(1, kMeterSettings), "MeterSettings");
  // Shown() gives an empty string for a screen that does not exist, so the notes screen is gone
  // although the strip was kept.
  EXPECT_EQ(Shown(1, kMeterNotes), "");

  // A read-only strip (the meter information screen locks it) ignores clicks.
  strip->SetReadOnly(1, 1);
  EXPECT_EQ(Pane()->GetReadOnly(), 1);
  // Locking the strip also locks the tab bar, which the host reaches through its services.
  EXPECT_EQ(services_.tabsReadOnly, 1);
  ui_.Pump();
  // A click on the label itself, since Click(code) would go round the strip and its read-only
  // state.
  ui_.Click(Pane()->FindLink(1534)->label);
  ui_.Pump();
  EXPECT_EQ(Current(), "1.14");
  strip->SetReadOnly(0, 1);
  EXPECT_EQ(services_.tabsReadOnly, 0);
  ui_.AdvanceClock(1000);  // not a double click
  ui_.Click(Pane()->FindLink(1534)->label);
  ui_.Pump();
  EXPECT_EQ(Current(), "1.13");
}

TEST_F(ScreenHost, FrenchLayoutPutsTheBackupLinkFortyFivePixelsLower) {
  const std::string file = programDir_.file("FR_FR_App_Strings.xml");
  WriteTextFile(file, LanguageXml({{"1000", "FR_FR"}, {"1030", "Sauvegarde"}}));
  ClearLocalizationMap();
  // Loaded before the first GoToScreen, because the strip takes its layout and texts when it is
  // built.
  LoadLocalizationMap(file, kLanguageXPath, kKeyAttribute, kValueAttribute);
  Attached();
  CActionController::GetInstance().GoToScreen(kGroupMeter, kMeterReady, false, host_);
  ASSERT_NE(Pane(), nullptr);
  EXPECT_EQ(Pane()->FindLink(1534)->offset, 45);
  EXPECT_EQ(Pane()->FindLink(1534)->offsetInPixels, 1);
  // Only the backup link gets the extra distance; its neighbour 1538 stays at 30.
  EXPECT_EQ(Pane()->FindLink(1538)->offset, 30);
}

// Menu clicks: what the host does from a current item when an item is clicked.
TEST_F(ScreenHost, MenuClicksAskTheEditorAndMoveOnlyWhenAllowed) {
  FakeEditors();
  struct Case {
    const char* what;
    int from;      // the item shown first (0: the ready screen)
    int canLeave;  // the current editor's answer
    // Checked before the editor is asked to leave: with canLeave 1 and settled 0 the notes screen
    // stays and calls remains empty.
    int settled;   // its unfinished-entry answer
    int click;
    // Tells whether the code was taken up, not whether the screen moved. A refused move also gives
    // 1, while the current item, a heading or an unknown code gives 0.
    ui::LRESULT result;
    int codeAfter;
    const char* current;
    // The two numbers are the arguments the editor was asked with. A menu click asks with 0 0,
    // whereas the Cancel path asks with 1 1.
    std::vector<std::string> calls;
  } cases[] = {
      {"from the ready screen nobody is asked", 0, 1, 1, kNavNotes, 1, kNavNotes, "1.7", {}},
      {"the current item does nothing", kNavNotes, 0, 0, kNavNotes, 0, kNavNotes, "1.7", {}},
      {"a note being edited holds the screen", kNavNotes, 1, 0, kNavReminders, 1, kNavNotes, "1.7", {}},
      {"the editor refuses", kNavNotes, 0, 1, kNavReminders, 1, kNavNotes, "1.7",
       {"CanLeave MeterNotes 0 0"}},
      {"the editor allows", kNavNotes, 1, 1, kNavReminders, 1, kNavReminders, "1.8",
       {"CanLeave MeterNotes 0 0"}},
      {"the backup screen has no editor", kNavBackup, 0, 1, kNavMeterSettings, 1, kNavMeterSettings, "1.14", {}},
      {"a heading is not an item", kNavProfile, 1, 1, 1001, 0, kNavProfile, "1.6", {}},
      {"an unknown code", kNavProfile, 1, 1, 1530, 0, kNavProfile, "1.6", {}},
      {"report items ask no meter editor", kNavProfile, 0, 1, kNavCreateReports, 1, kNavCreateReports, "2.10", {}},
      {"invalid auto-save entries hold the screen", kNavPrefAutoSave, 1, 0, kNavPrefPrintColor, 1,
       kNavPrefAutoSave, "2.15", {"Validate ReportPreferencesAutoSave"}},
      {"valid entries let it go", kNavPrefAutoSave, 1, 1, kNavPrefPrintColor, 1, kNavPrefPrintColor, "2.16",
       {"Validate ReportPreferencesAutoSave"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NO_FATAL_FAILURE(StartFrom(c.from));
    // Set only now, after StartFrom has opened the first item with every editor willing.
    for (auto& [name, script] : scripts_) script = Script {c.canLeave, c.settled, &calls_};
    calls_.clear();
    EXPECT_EQ(Click(c.click), c.result);
    EXPECT_EQ(host_->currentMenuCode, c.codeAfter);
    EXPECT_EQ(Current(), c.current);
    EXPECT_EQ(calls_, c.calls);
    ui_.Pump();
    ASSERT_NE(Pane(), nullptr);
    // After a refusal the strip must still mark the item the user stayed on, not the one clicked.
    EXPECT_EQ(Pane()->GetSelLabel(), static_cast<ui::UINT>(c.codeAfter));
  }
}

TEST_F(ScreenHost, TheCreateReportsItemIsMarkedEvenWhenTheMoveIsRefused) {
  FakeEditors();
  Attached();
  CActionController::GetInstance().GoToScreen(kGroupReport, kReportCreateReports, false, host_);
  ASSERT_EQ(Click(kNavPrefGlucoseTarget), 1);
  // Makes the glucose target entries invalid, so the next click cannot leave the screen.
  ScriptOf("ReportPreferencesGlucoseTarget").settled = 0;
  EXPECT_EQ(Click(kNavCreateReports), 1);
  // The mark is set before the editor is asked, so it is 1 even though the screen stays at 2.14.
  EXPECT_EQ(host_->createReportsOpened, 1);
  EXPECT_EQ(Current(), "2.14");
  // The next click clears it first.
  ScriptOf("ReportPreferencesGlucoseTarget").settled = 1;
  EXPECT_EQ(Click(kNavPrefQuickPrint), 1);
  EXPECT_EQ(host_->createReportsOpened, 0);
  EXPECT_EQ(Current(), "2.17");
}

TEST_F(ScreenHost, AClickOnTheStripReachesTheHostAndMarksTheItem) {
  FakeEditors();
  Attached();
  CActionController::GetInstance().GoToScreen(kGroupMeter, kMeterReady, false, host_);
  ui_.Pump();
  ui_.Click(Pane()->FindLink(1529)->label);
  ui_.Pump();
  EXPECT_EQ(Current(), "1.14");
  EXPECT_EQ(host_->currentMenuCode, kNavMeterSettings);
  EXPECT_EQ(Pane()->GetSelLabel(), 1529u);
  // The report menu: a click rebuilds the strip it came from.
  CActionController::GetInstance().GoToScreen(kGroupReport, kReportCreateReports, false, host_);
  // GoToScreen was called directly, without a menu click, so the current item is set by hand.
  host_->currentMenuCode = kNavCreateReports;
  ui_.Pump();
  // A heading stands for its first item; its group then opens.
  ui_.Click(Pane()->FindLink(1003)->label);
  ui_.Pump();
  EXPECT_EQ(Current(), "2.12");
  // Fetched again, because the click may have replaced the strip.
  ASSERT_NE(Pane(), nullptr);
  EXPECT_EQ(Pane()->GetSelLabel(), 1004u);
  ui_.Click(Pane()->FindLink(1008)->label);
  ui_.Pump();
  EXPECT_EQ(Current(), "2.16");
  ASSERT_NE(Pane(), nullptr);
  EXPECT_EQ(Pane()->GetSelLabel(), 1008u);
}

TEST_F(ScreenHost, TheLeaveQueryAnswersForTheCurrentScreen) {
  FakeEditors();
  struct Case {
    const char* what;
    int from, canLeave, settled, setupDone;
    // An allowed query is more than a question: it also sets the current menu code to 0. A refused
    // one leaves the code as it was, so the user stays on the item.
    int answer, codeAfter;
  } cases[] = {
      {"no menu item", 0, 0, 0, 1, 1, 0},
      {"the backup screen", kNavBackup, 0, 0, 1, 1, 0},
      {"a note being edited", kNavNotes, 1, 0, 1, 0, kNavNotes},
      {"the editor refuses", kNavNotes, 0, 1, 1, 0, kNavNotes},
      {"the editor allows", kNavNotes, 1, 1, 1, 1, 0},
      {"invalid glucose targets", kNavPrefGlucoseTarget, 1, 0, 1, 0, kNavPrefGlucoseTarget},
      {"set-up not complete: entries are not checked", kNavWeeklyPattern, 1, 0, 0, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NO_FATAL_FAILURE(StartFrom(c.from));
    for (auto& [name, script] : scripts_) script = Script {c.canLeave, c.settled, &calls_};
    // Must follow StartFrom, which marks the set-up complete through Attached().
    host_->meterData.setupDone = c.setupDone;
    EXPECT_EQ(QueryLeave(), c.answer);
    EXPECT_EQ(host_->currentMenuCode, c.codeAfter);
  }
}

// The tab bar's two switches as they use the host: the leave query, the
// screen's destruction and the first screen of the other tab.
TEST_F(ScreenHost, TabSwitchesAskTheHostAndBuildTheFirstScreenOfTheTab) {
  FakeEditors();
  // The query comes first, so a refusal returns with the screen, the strip and the settings file
  // untouched.
  auto toReports = [&] {
    if (QueryLeave() == 0) return false;
    host_->DestroyViews(1);
    if (!host_->CheckReportSettingsFile(1)) SaveReportSettings(GetReportSettingsPath(), host_->reportSettings);
    auto& controller = CActionController::GetInstance();
    controller.GoToScreen(kGroupReport, kReportReadyScreen, false, host_);
    controller.GoToScreen(kGroupReport, kReportCreateReports, false, host_);
    // Sets the current item and createReportsOpened. The query has cleared the menu code to 0, so
    // this click is not ignored as one on the current item.
    host_->SendMessage(WM_TX_LABELCLICK, 0, kNavCreateReports);
    return true;
  };
  auto toMeter = [&] {
    if (QueryLeave() == 0) return false;
    host_->DestroyViews(1);
    // Asks for the set-up home in every case and leaves the choice to the host: 1.5 with the
    // set-up complete, 1.1 without, and 1.19 while the no-meter screen holds.
    CActionController::GetInstance().GoToScreen(kGroupMeter, kMeterSetupHome, false, host_);
    host_->currentMenuCode = 0;
    return true;
  };
  struct Case {
    const char* what;
    int from, canLeave, setupDone, present, redirect;
    bool toReportTab;
    bool switched;
    const char* current;
  } cases[] = {
      {"reports from the ready screen", 0, 1, 1, 1, 0, true, true, "2.10"},
      {"reports while the notes editor refuses", kNavNotes, 0, 1, 1, 0, true, false, "1.7"},
      {"reports once the notes editor allows", kNavNotes, 1, 1, 1, 0, true, true, "2.10"},
      {"meter tab with the set-up complete", kNavReportSet, 1, 1, 1, 0, false, true, "1.5"},
      {"meter tab with the set-up not complete", kNavReportSet, 1, 0, 1, 0, false, true, "1.1"},
      {"meter tab while the no-meter screen holds", kNavReportSet, 1, 1, 0, 1, false, true, "1.19"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // StartFrom does not reset this flag, so a value from an earlier case would reach its ready
    // screen.
    host_->informaticsRedirect.store(0);
    ASSERT_NO_FATAL_FAILURE(StartFrom(c.from));
    // Only canLeave changes; settled stays at the 1 that StartFrom gave it, so a refusal comes
    // from canLeave alone.
    for (auto& [name, script] : scripts_) script.canLeave = c.canLeave;
    host_->meterData.setupDone = c.setupDone;
    host_->meterPresent.store(c.present);
    host_->informaticsRedirect.store(c.redirect);
    EXPECT_EQ(c.toReportTab ? toReports() : toMeter(), c.switched);
    EXPECT_EQ(Current(), c.current);
    if (c.switched && c.toReportTab) {
      EXPECT_EQ(host_->currentMenuCode, kNavCreateReports);
      EXPECT_EQ(host_->createReportsOpened, 1);
      ui_.Pump();
      ASSERT_NE(Pane(), nullptr);
      EXPECT_EQ(Pane()->GetSelLabel(), 1010u);
      EXPECT_TRUE(PathExists(GetReportSettingsPath()));
    }
  }
}

TEST_F(ScreenHost, CancelRevertsTheEditorAndShowsTheCancelledStateBriefly) {
  FakeEditors();
  Attached();
  CActionController::GetInstance().GoToScreen(kGroupMeter, kMeterReady, false, host_);
  ASSERT_EQ(Click(kNavDoseIncrements), 1);
  barShown_.clear();

  // No unsaved changes: the editor may be left, nothing is shown.
  ScriptOf("MeterExtraDoseIncreaments").canLeave = 1;
  Script& script = ScriptOf("MeterExtraDoseIncreaments");
  // The fake answers 0 to every discard (it always has changes to revert);
  // without changes an editor answers 1, which the host passes on.
  host_->currentMenuCode = 0;
  // The same call gives different answers depending on the current item: 1 while no item is
  // current, 0 below once the editor is current and has something to revert.
  EXPECT_EQ(host_->LeaveEditor(kNavDoseIncrements, 1, 1), 1);
  host_->currentMenuCode = kNavDoseIncrements;
  calls_.clear();
  EXPECT_EQ(host_->LeaveEditor(kNavDoseIncrements, 1, 1), 0);
  EXPECT_EQ(calls_, std::vector<std::string>({"CanLeave MeterExtraDoseIncreaments 1 1"}));
  // Called before barShown_ is read, so that the cancelled picture and the connected one that
  // replaces it are both recorded, in that order.
  host_->JoinSavingCancelled();
  EXPECT_EQ(barShown_, std::vector<std::string>({"MeterSavingCanceled.png", "meter_connected.png"}));
  EXPECT_EQ(host_->savedStatusState.load(), 1);
  (void)script;

  // The Save path (no discard) waits for unfinished entries.
  ScriptOf("MeterExtraDoseIncreaments").settled = 0;
  Click(kNavNotes);
  ScriptOf("MeterNotes").settled = 0;
  calls_.clear();
  EXPECT_EQ(host_->LeaveEditor(kNavNotes, 1, 0), 0);
  // The unfinished entry alone decides; CanLeave is not asked.
  EXPECT_TRUE(calls_.empty());
}

TEST_F(ScreenHost, GuidedSetupPagesAnswerTheFramesLeaveCheck) {
  Fake<FakeSetupPage>(kGroupMeter, "MeterSetupName");
  host_->meterPresent.store(1);
  host_->meterData.setupDone = 1;
  // With the set-up complete there is nothing to hold back, so the answer is 1.
  EXPECT_EQ(CanSaveGuidedSetup(host_), 1);
  host_->meterData.setupDone = 0;
  EXPECT_EQ(CanSaveGuidedSetup(host_), 1);  // no page
  CActionController::GetInstance().GoToScreen(kGroupMeter, kMeterSetupName, false, host_);
  // The page's answer is reduced to yes or no: 0 stays 0, while 1 and 2 both give 1.
  for (int answer : {0, 1, 2}) {
    ScriptOf("MeterSetupName").settled = answer;
    EXPECT_EQ(CanSaveGuidedSetup(host_), answer >= 1 ? 1 : 0) << answer;
  }
}

// Every shipped language: each link of both strips shows its whole text, in
// the normal and in the selected look (bold, 20 pixels wider): wrapped at
// blanks within its label's height, and never past the strip's right edge.
TEST_F(ScreenHost, StripLabelsShowTheirWholeTextInEveryShippedLanguage) {
  std::vector<std::string> languages;
  for (const auto& e : std::filesystem::directory_iterator(AssetsFolder() + "lang")) {
    const std::string name = e.path().filename().string();
    // Keeps what stands before the suffix: "DE_DE_App_Strings.xml" gives "DE_DE". Other files in
    // the folder are passed over.
    const size_t cut = name.find("_App_Strings.xml");
    if (cut != std::string::npos) languages.push_back(name.substr(0, cut));
  }
  // Guards against a wrong or empty folder, with which the loops below would check nothing and
  // still pass.
  ASSERT_GE(languages.size(), 2u);
  struct Strip {
    int group, screen;
    std::vector<int> links;
  } strips[] = {
      {kGroupMeter, kMeterReady, {1528, 1529, 1001, 1531, 1536, 1532, 1002, 1535, 1537, 1538, 1534}},
      {kGroupReport, kReportCreateReports, {1010, 1003, 1004, 1005, 1011, 1007, 1008, 1009}},
  };
  Attached();
  for (const std::string& code : languages) {
    LoadAssetLanguage(code);
    for (const Strip& strip : strips) {
      host_->DestroyViews(1);  // a new strip in the language's texts
      CActionController::GetInstance().GoToScreen(strip.group, strip.screen, true, host_);
      ASSERT_NE(Pane(), nullptr);
      const int paneWidth = Pane()->GetClientRect().Width();
      for (int id : strip.links) {
        const CTxNavigationLink* link = Pane()->FindLink(static_cast<ui::UINT>(id));
        ASSERT_NE(link, nullptr) << id;
        const ui::Rect r = link->label.GetRectInParent();
        const std::string text = link->label.GetText();
        ui::Font font;
        // Starts from the label's own font, so that only the weight differs between the two looks.
        link->label.GetFontInfo(font);
        for (bool selected : {false, true}) {
          SCOPED_TRACE(code + " " + std::to_string(id) + " \"" + text + "\"" + (selected ? " selected" : ""));
          font.weight = selected ? ui::FW_BOLD : ui::FW_NORMAL;
          // The width left for the text, cut at the pane's edge. For a label from 20 to 170 in a
          // pane 180 wide this is 150 in the normal look; selected, the right edge would be 190
          // but is held to 180, which gives 160.
          const int shown = std::min(r.right + (selected ? 20 : 0), paneWidth) - r.left;
          ui::ImagePainter p;
          p.SelectFont(font);
          const ui::DrawTextResult layout =
              p.DrawTextEx(text, ui::Rect(0, 0, shown, r.Height()), ui::DT_WORDBREAK | ui::DT_CALCRECT);
          // Wrapping happens only at blanks, so a single word that is too long makes the measured
          // width exceed the limit. Too many lines show up in the height instead.
          EXPECT_LE(layout.rect.Width(), shown);
          EXPECT_LE(layout.rect.Height(), r.Height());
        }
      }
    }
  }
  // The German meter strip with its longest link selected.
  LoadAssetLanguage("DE_DE");
  // Drops the strip built in the last language of the loop, so that the snapshot gets German
  // texts.
  host_->DestroyViews(1);
  CActionController::GetInstance().GoToScreen(kGroupMeter, kMeterReady, true, host_);
  Click(kNavMeterSettings);
  Snapshot(*host_, "meter-settings-german");
  LoadAssetLanguage("EN_US");
}

TEST_F(ScreenHost, SnapshotsShowAPlaceholderScreenWithItsStrip) {
  Attached();
  CActionController::GetInstance().GoToScreen(kGroupMeter, kMeterReady, false, host_);
  Click(kNavReminders);
  ui::Image meter = Snapshot(*host_, "meter-reminders");
  // The strip's gradient at the left, the white screen right of it.
  EXPECT_EQ(meter.Width(), 1024);
  // The alpha bits are forced on, so only the colour is compared. At x 300 the pixel lies well to
  // the right of the 180-pixel strip.
  EXPECT_EQ(meter.GetPixel(300, 20) | 0xFF000000u, 0xFFFFFFFFu);

  CActionController::GetInstance().GoToScreen(kGroupReport, kReportCreateReports, false, host_);
  // Marks the item in the strip, which opening the screen through GoToScreen does not do in the
  // host's record.
  Click(kNavCreateReports);
  Snapshot(*host_, "report-create");
  Snapshot(main_, "main-view");
}

}  // namespace
