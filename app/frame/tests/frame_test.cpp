// The main frame, the main view and the tab bar view on the headless backend:
// the alert relay, the meter timer's re-entry guard, the bounded clock
// refresh, the clock comparison, the language switch and the menus.

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>

#include "app/dialogs/alert_box.h"
#include "app/dialogs/splash.h"
#include "app/dialogs/status_bar_view.h"
#include "app/dialogs/tests/dialogs_test_support.h"
#include "app/dialogs/tests/when_shown.h"
#include "app/frame/main_frame.h"
#include "app/frame/main_view.h"
#include "app/frame/tests/placeholder_host.h"
#include "app/frame/program_start.h"
#include "app/frame/tab_bar_view.h"
#include "app/link/tv_qel_client.h"
#include "shell/app_config.h"
#include "shell/app_paths.h"
#include "shell/checked_format.h"
#include "shell/device_object.h"
#include "controls/tx_library.h"
#include "controls/tx_messages.h"
#include "controls/tx_tab_ctrl.h"
#include "platform/debug_output.h"
#include "platform/process.h"

namespace fs = std::filesystem;

namespace {

// ---------------------------------------------------------------------------
// The headless run's time limit

// A box whose timer counts and that nothing ends.
class EndlessBox : public ui::Dialog {
 public:
  using ui::Dialog::Dialog;
  int ticks = 0;

 protected:
  bool OnInitDialog() override {
    SetTimer(1, 100);
    return true;
  }
  void OnTimer(ui::UINT_PTR) override { ++ticks; }
};

ui::DialogTemplate BoxTemplate() {
  ui::DialogTemplate t;
  t.rect = ui::Rect(0, 0, 200, 100);
  t.title = "wait";
  return t;
}

// A modal box that never ends (as the busy box of a read that never ends)
// neither stops the virtual clock nor stretches the run's time limit: the
// limit ends the box and the run. And the run ends as soon as it is done.
TEST(HeadlessRun, TheTimeLimitHoldsInsideAModalLoopThatNothingEnds) {
  ui::HeadlessSession ui;
  int boxTicks = 0;
  bool boxEnded = false;
  ui::PostTask([&] {
    EndlessBox box(BoxTemplate());
    box.DoModal();
    boxTicks = box.ticks;
    boxEnded = true;
  });
  EXPECT_FALSE(RunHeadlessFor(ui.backend(), std::chrono::milliseconds(1500), [] { return false; }));
  EXPECT_TRUE(boxEnded);
  EXPECT_GE(boxTicks, 3);  // its timer ran while the box was up

  int asked = 0;
  EXPECT_TRUE(RunHeadlessFor(ui.backend(), std::chrono::seconds(60), [&asked] { return ++asked == 3; }));
  EXPECT_EQ(asked, 3);
}

// ---------------------------------------------------------------------------
// The alert relay's table

TEST(AlertRelay, SplitsTheRequestAndAnswersOnlyTheMetersPrompt) {
  struct Case {
    int32_t lParam;
    int title;
    int message;
    bool answers;
  } cases[] = {
      {kAlertMeterTimingOut, 2056, 2054, true},   // the meter waits for the user
      {kAlertSecondMeter, 2056, 2055, false},     // a notice only: the meter asked nothing
      {205600000, 2056, 0, false},
      {100002054, 1000, 2054, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lParam);
    const AlertRelayPlan plan = PlanAlertRelay(c.lParam);
    EXPECT_EQ(plan.titleId, c.title);
    EXPECT_EQ(plan.messageId, c.message);
    EXPECT_EQ(plan.answersMeter, c.answers);
  }
}

TEST(AlertRelay, TheSecondButtonAnswersEight) {
  EXPECT_EQ(AlertAnswer(ui::IDOK, 0), 1);
  EXPECT_EQ(AlertAnswer(ui::IDCANCEL, 0), 2);
  EXPECT_EQ(AlertAnswer(ui::IDOK, 1), 8);
  EXPECT_EQ(AlertAnswer(ui::IDCANCEL, 1), 8);
  EXPECT_EQ(AlertAnswer(-1, 1), -1);
}

// ---------------------------------------------------------------------------
// The meter clock against the computer's

TEST(MeterClock, InSyncWithinSixMinutes) {
  std::tm pc {};
  pc.tm_year = 126;
  pc.tm_mon = 5;
  pc.tm_mday = 15;
  pc.tm_hour = 12;
  pc.tm_min = 0;
  pc.tm_sec = 0;
  pc.tm_isdst = -1;
  const std::time_t now = std::mktime(&pc);
  struct Case {
    int year, month, day, hour, minute;
    bool inSync;
  } cases[] = {
      {26, 6, 15, 12, 5, true},    // 5 min 10 s ahead
      {26, 6, 15, 12, 6, false},   // 6 min 10 s ahead
      {26, 6, 15, 11, 55, true},   // 4 min 50 s behind
      {26, 6, 15, 11, 54, false},  // 5 min 50 s behind: the minutes part is -5... but see below
      {26, 6, 15, 10, 59, false},  // an hour behind
      {26, 6, 16, 12, 0, false},   // a day ahead
      {26, 0, 15, 12, 0, false},   // month 0
      {26, 6, 15, 12, 60, false},  // minute 60
      {0, 6, 15, 12, 0, false},    // year 2000
  };
  // 11:54:10 is 350 s behind: 350 / 60 = 5 whole minutes, so the minutes
  // part is -5 and the clocks count as in sync.
  cases[3].inSync = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.year << "-" << c.month << "-" << c.day << " " << c.hour << ":" << c.minute);
    auto record = std::make_unique<DeviceObject>();
    record->year = c.year;
    record->month = c.month;
    record->day = c.day;
    record->hour = c.hour;
    record->minute = c.minute;
    EXPECT_EQ(IsMeterClockInSync(*record, now), c.inSync);
  }
}

TEST(MeterClock, SanitizeBringsFieldsIntoRange) {
  auto record = std::make_unique<DeviceObject>();
  record->year = 0;
  record->month = 13;
  record->day = 0;
  record->hour = 24;
  record->minute = -1;
  SanitizeMeterClock(*record);
  EXPECT_EQ(record->year, 10);
  EXPECT_EQ(record->month, 1);
  EXPECT_EQ(record->day, 1);
  EXPECT_EQ(record->hour, 1);
  EXPECT_EQ(record->minute, 10);
}

TEST(DefaultNotes, TextsExistForTheNineMeterLanguagesOnly) {
  EXPECT_EQ(DefaultNoteTextIds(0)[0], 1795);
  EXPECT_EQ(DefaultNoteTextIds(4)[3], 1822);
  EXPECT_EQ(DefaultNoteTextIds(8)[0], 1811);
  EXPECT_EQ(DefaultNoteTextIds(9), nullptr);
  EXPECT_EQ(DefaultNoteTextIds(-1), nullptr);
}

// ---------------------------------------------------------------------------
// Windows

class MainFrameTest : public dialogtest::DialogsTest {
 protected:
  void SetUp() override {
    DialogsTest::SetUp();
    UseProgramFolder();
    InitStaticInstances();
    SetDLLLanguageFile(AssetsFolder() + "lang/EN_US_App_Strings.xml");
    SetAppLanguage("EN_US");
  }
  void TearDown() override {
    frame_.reset();
    view_.reset();
    ReleaseStaticInstances();
    DialogsTest::TearDown();
  }

  // A frame over the placeholder host whose link client is not connected.
  void MakeFrame() {
    frame_ = std::make_unique<CMainFrame>(host_, hooks_);
    ASSERT_TRUE(frame_->CreateMainFrame([this] { return client_.get(); }));
    frame_->ShowWindow(ui::SW_SHOW);
    client_->setEvents(frame_.get());
  }
  // A main view of its own (no poll thread, no screen host window).
  void MakeView() {
    ASSERT_TRUE(parent_.CreateEx(0, "", "", ui::WS_POPUP | ui::WS_VISIBLE, ui::Rect(0, 0, 1024, 740), nullptr, 0));
    view_ = std::make_unique<CBrelixView>(host_, hooks_, [this] { return client_.get(); });
    ASSERT_TRUE(view_->CreateView(parent_, ui::Rect(0, 0, 1024, 740)));
  }

  std::unique_ptr<DeviceObject> record_ = std::make_unique<DeviceObject>();
  std::unique_ptr<TVQELClient> client_ = std::make_unique<TVQELClient>(record_.get());
  PlaceholderHost host_;
  FrameHooks hooks_;
  std::unique_ptr<CMainFrame> frame_;
  ui::Window parent_;
  std::unique_ptr<CBrelixView> view_;
};

// The meter's prompt is answered with the button the user chose; the second
// meter's notice and a box closed from outside send nothing.
TEST_F(MainFrameTest, AlertRelayAnswersThePromptOnly) {
  MakeFrame();
  struct Case {
    int32_t lParam;
    bool closeFromOutside;
    int answer;  // -1: none sent
  } cases[] = {
      {kAlertMeterTimingOut, false, 1},
      {kAlertSecondMeter, false, -1},
      {kAlertMeterTimingOut, true, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lParam);
    auto before = frame_->LastMeterAnswer();
    CTxAlertBox* shown = nullptr;
    std::string message;
    frame_->PostAlertRequest(c.lParam);  // handled first: its box's loop runs the task
    ui::PostTask([&] {
      shown = frame_->CurrentAlert();
      ASSERT_NE(shown, nullptr);
      message = shown->MessageLabel().GetWindowText();
      if (c.closeFromOutside)
        frame_->PostAlertClose();
      else
        ui_.Click(shown->Button(0));
    });
    ui_.Pump();
    EXPECT_NE(shown, nullptr);
    EXPECT_EQ(message, GetLocalizedString(PlanAlertRelay(c.lParam).messageId));
    EXPECT_EQ(frame_->CurrentAlert(), nullptr);
    if (c.answer < 0)
      EXPECT_EQ(frame_->LastMeterAnswer(), before);
    else
      EXPECT_EQ(frame_->LastMeterAnswer(), c.answer);
  }
  // A close with no box open does nothing; an id without a text shows nothing.
  frame_->PostAlertClose();
  frame_->PostAlertRequest(205609999);
  ui_.Pump();
  EXPECT_EQ(frame_->CurrentAlert(), nullptr);
}

// The clock refresh stops when the meter is not there to answer.
TEST_F(MainFrameTest, ClockRefreshEndsWhenTheMeterIsGone) {
  MakeView();
  view_->SendMessage(ui::WM_INITIALUPDATE);  // takes the client
  host_.SetFlag(HostFlag::MeterData, 1);      // as the poll thread saw it last
  EXPECT_FALSE(view_->RefreshMeterTime());
  host_.SetFlag(HostFlag::MeterData, 0);
  EXPECT_FALSE(view_->RefreshMeterTime());
  view_->StopPolling();
}

// A meter pulled out during a firmware update shows an alert from inside the
// timer; timer ticks while it is open do not run the timer's steps again,
// and the meter's return closes the alert.
TEST_F(MainFrameTest, TimerTickDoesNotReenterWhileItsAlertIsOpen) {
  MakeView();
  host_.SetFlag(HostFlag::MeterData, 1);
  view_->MeterTimerTick();  // the meter arrives (its read fails: no link)
  ASSERT_EQ(view_->LastMeterData(), 1);
  host_.Record().firmwareState = 2;
  host_.SetFlag(HostFlag::MeterData, 0);
  int lastInside = -1;
  bool alertInside = false;
  ui::PostTask([&] {
    alertInside = view_->FirmwareAlertOpen();
    host_.SetFlag(HostFlag::MeterData, 1);  // the meter is back
    view_->MeterTimerTick();                // a tick inside the alert's loop
    lastInside = view_->LastMeterData();
  });
  view_->MeterTimerTick();
  EXPECT_TRUE(alertInside);
  EXPECT_EQ(view_->SkippedTimerTicks(), 1);
  EXPECT_EQ(lastInside, 0);  // the inner tick did not handle the arrival
  EXPECT_FALSE(view_->FirmwareAlertOpen());
  view_->MeterTimerTick();  // the next tick does
  EXPECT_EQ(view_->LastMeterData(), 1);
}

// A window lower than the page scrolls it; a full-size one does not.
TEST_F(MainFrameTest, ViewScrollsAPageTallerThanItsWindow) {
  MakeView();
  const int page = view_->PageHeight();
  view_->MoveWindow(ui::Rect(0, 0, 1024, 400));
  const int client = view_->GetClientRect().Height();
  const int range = page - client;
  ASSERT_GT(range, 0);
  const int statusTop = view_->StatusBar()->GetRectInParent().top;
  view_->SendMessage(ui::WM_VSCROLL, ui::SB_PAGEDOWN, 0);
  EXPECT_EQ(view_->ScrollOffset(ui::SB_VERT), range / 10);
  EXPECT_EQ(view_->StatusBar()->GetRectInParent().top, statusTop - range / 10);
  view_->SendMessage(ui::WM_VSCROLL, ui::MAKEWPARAM(ui::SB_THUMBPOSITION, 5000), 0);
  EXPECT_EQ(view_->ScrollOffset(ui::SB_VERT), range);
  view_->SendMessage(ui::WM_VSCROLL, ui::MAKEWPARAM(ui::SB_THUMBTRACK, 3), 0);  // tracking is not followed
  EXPECT_EQ(view_->ScrollOffset(ui::SB_VERT), range);
  Snapshot(parent_, "frame-view-scrolled");
  view_->MoveWindow(ui::Rect(0, 0, 1024, 740));
  EXPECT_EQ(view_->ScrollOffset(ui::SB_VERT), 0);
  EXPECT_EQ(view_->StatusBar()->GetRectInParent().top, statusTop);
  view_->SendMessage(ui::WM_VSCROLL, ui::SB_LINEDOWN, 0);
  EXPECT_EQ(view_->ScrollOffset(ui::SB_VERT), 0);
}

// Default notes are written only for the meter languages that have them.
TEST_F(MainFrameTest, DefaultNotesSkipOtherMeterLanguages) {
  MakeView();
  DeviceObject& r = host_.Record();
  r.notesNeedDefaults = 1;
  r.lang = 12;
  r.changeCount = 0;
  std::strcpy(r.noteTexts[0], "Mine");
  view_->WriteDefaultNotes();
  EXPECT_EQ(r.changeCount, 0);
  EXPECT_STREQ(r.noteTexts[0], "Mine");
}

// The tab bar: a click on the other tab switches, a click on the current one
// does nothing.
TEST_F(MainFrameTest, TabBarSwitchesTabs) {
  MakeFrame();
  CTabBarView* tabs = frame_->MainView()->TabBar();
  ASSERT_NE(tabs, nullptr);
  EXPECT_EQ(tabs->CurrentTab(), kMeterTab);
  tabs->SendMessage(WM_TX_CLICKED, kReportTab, 0);
  EXPECT_EQ(tabs->CurrentTab(), kReportTab);
  EXPECT_EQ(host_.Shown().first, kReportGroup);
  const auto shown = host_.Shown();
  tabs->SendMessage(WM_TX_CLICKED, kReportTab, 0);
  EXPECT_EQ(host_.Shown(), shown);
  EXPECT_TRUE(ui_.ChooseMenuItem(*frame_, ID_VIEW_METER));
  EXPECT_EQ(tabs->CurrentTab(), kMeterTab);
  EXPECT_EQ(host_.Shown(), std::make_pair(kMeterGroup, kScreenSetUpHome));
  frame_->MainView()->MeterTimerTick();  // the status bar tells the meter's state
  Snapshot(*frame_, "frame-tabs");

  // Read-only tabs (no meter): a click on the report tab is refused with a
  // word, a click on the tab already shown without one.
  CTxTabCtrl* control = tabs->TabControl();
  ASSERT_NE(control, nullptr);
  control->SetReadOnly(1);
  std::vector<std::string> told;
  dialogtest::WhenShown<CTxAlertBox>([&](CTxAlertBox& box) {
    told.push_back(box.MessageLabel().GetText());
    box.EndDialog(ui::IDOK);
  });
  control->SendMessage(WM_TX_CLICKED, kReportTab, 0);
  control->SendMessage(WM_TX_CLICKED, kMeterTab, 0);
  EXPECT_EQ(told, std::vector<std::string>({GetLocalizedString(2771)}));
  EXPECT_EQ(tabs->CurrentTab(), kMeterTab);
  control->SetReadOnly(0);
}

// A screen that may not be left keeps the program open and polling; once it
// may, the close stops the poll thread and ends the window.
TEST_F(MainFrameTest, CloseAsksTheCurrentScreenFirst) {
  MakeFrame();
  ASSERT_TRUE(frame_->MainView()->IsPolling());
  host_.refuseLeave = true;
  ui_.CloseWindow(*frame_);
  EXPECT_TRUE(frame_->GetSafeHwnd());
  EXPECT_TRUE(frame_->MainView()->IsPolling());
  host_.refuseLeave = false;
  ui_.CloseWindow(*frame_);
  EXPECT_FALSE(frame_->GetSafeHwnd());
}

// The menus carry the language texts; Escape is not a frame command.
TEST_F(MainFrameTest, MenuTextsComeFromTheLanguage) {
  MakeFrame();
  ui::Menu* menu = frame_->GetMenu();
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu->GetMenuString(0, ui::MF_BYPOSITION), "File");
  EXPECT_EQ(menu->GetMenuString(ID_FILE_PRINT_REPORTS), "Print" + std::string(14, ' ') + "\tCtrl+P");
  EXPECT_EQ(menu->GetMenuString(ID_APP_EXIT_PROGRAM), "Exit" + std::string(19, ' ') + "\tAlt+X");
  EXPECT_EQ(menu->GetMenuString(ID_HELP_ABOUT), GetLocalizedString(1475));
  // Export needs a result; without meter data it is greyed.
  EXPECT_FALSE(ui_.ChooseMenuItem(*frame_, ID_FILE_EXPORT_DATA));
}

// The web pages carry the program's and the meter's languages and versions,
// percent-encoded; the meter's values stay empty without meter data.
TEST_F(MainFrameTest, WebPageAddresses) {
  auto record = std::make_unique<DeviceObject>();
  record->lang = 4;
  std::strcpy(record->softwareVersion, "1.2 b&c");
  record->glucoseUnit = 0;
  const std::string base = "https://example.test/";
  const std::string version = ProgramVersionText(false);
  EXPECT_EQ(BuildWebPageUrl(ID_WEB_DOCUMENTATION, base, *record, true),
            base + "documentation?pcapplanguage=EN_US&pcappversion=" + version +
                "&meterlanguage=de_DE&meterswversion=1.2%20b%26c&gunits=mmol%2FL");
  EXPECT_EQ(BuildWebPageUrl(ID_WEB_LEARN, base, *record, false),
            base + "learn?pcapplanguage=EN_US&pcappversion=" + version + "&meterlanguage=&meterswversion=&gunits=");
  EXPECT_EQ(BuildWebPageUrl(ID_WEB_HOME, base, *record, true), base + "?pcapplanguage=EN_US&meterlanguage=de_DE");
  record->lang = 9;
  EXPECT_EQ(BuildWebPageUrl(ID_WEB_HOME, base, *record, true), base + "?pcapplanguage=EN_US&meterlanguage=");
  EXPECT_EQ(GetUserManualPath(), GetModuleFolder() + "TrevantUM.pdf");
}

// The Help menu opens the user's guide of the program folder and the
// maker's contact page through the desktop's opener.
TEST_F(MainFrameTest, HelpMenuOpensTheGuideAndTheContactPage) {
  if (!PathExists(GetUserManualPath())) GTEST_SKIP() << "the user's guide is not built";
  const std::string opened = dataDir_.file("opened.txt");
  const std::string opener = dataDir_.file("opener.sh");
  WriteTextFile(opener, "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + opened + "'\n");
  fs::permissions(opener, fs::perms::owner_all);
  platform::setDesktopOpener(opener);
  MakeFrame();
  EXPECT_TRUE(ui_.ChooseMenuItem(*frame_, ID_HELP_USERS_GUIDE));
  EXPECT_TRUE(ui_.ChooseMenuItem(*frame_, ID_HELP_CONTACT_US));
  EXPECT_EQ(ReadBinaryFile(opened), GetUserManualPath() + "\n" + GetAppConfigValue(kMakerWebSiteKey) +
                                        "worldwide-locations.html\n");

  // An opener that fails: the user is told, with the guide's place and the
  // page's address.
  WriteTextFile(opener, "#!/bin/sh\nexit 3\n");
  const struct {
    ui::UINT item;
    std::string told;
  } cases[] = {
      {ID_HELP_USERS_GUIDE, FormatLanguageText(kTextDocumentNotOpened, "", {GetUserManualPath()})},
      {ID_HELP_CONTACT_US,
       FormatLanguageText(kTextPageNotOpened, "", {GetAppConfigValue(kMakerWebSiteKey) + "worldwide-locations.html"})},
  };
  for (const auto& c : cases) {
    std::string shown;
    dialogtest::WhenShown<CTxAlertBox>([&](CTxAlertBox& box) {
      shown = box.MessageLabel().GetText();
      box.EndDialog(ui::IDOK);
    });
    EXPECT_TRUE(ui_.ChooseMenuItem(*frame_, c.item));
    EXPECT_EQ(shown, c.told);
  }
  platform::setDesktopOpener("xdg-open");
}

// Cancelling the load-file dialog sends nothing to the server.
TEST_F(MainFrameTest, CancelledLoadFileSendsNothing) {
  MakeFrame();
  std::string trace;
  platform::setDebugOutputHandler([&](std::string_view t) { trace += t; });
  ui_.Dialogs().QueueFile(std::nullopt);
  frame_->SendMessage(ui::WM_COMMAND, ID_QEL_LOAD_FILE, 0);
  EXPECT_EQ(ui_.Dialogs().fileRequests.size(), 1u);
  EXPECT_EQ(trace.find("loadQelFile"), std::string::npos) << trace;
  ui_.Dialogs().QueueFile("/tmp/meter.qel");
  frame_->SendMessage(ui::WM_COMMAND, ID_QEL_LOAD_FILE, 0);
  platform::setDebugOutputHandler({});
  EXPECT_NE(trace.find("QELClient::loadQelFile [/tmp/meter.qel]"), std::string::npos) << trace;
}

// ---------------------------------------------------------------------------
// The language switch

class LanguageSwitch : public MainFrameTest {
 protected:
  void SetUp() override {
    MainFrameTest::SetUp();
    const std::string lang = programDir_.path() + "lang/";
    fs::create_directories(lang);
    for (const char* code : {"EN_US", "DE_DE"})
      fs::copy_file(AssetsFolder() + "lang/" + code + "_App_Strings.xml", lang + code + "_App_Strings.xml");
    WriteTextFile(lang + "XX_XX_App_Strings.xml", LanguageXml({{"1170", "Broken"}}));
    // The build's pictures and configuration.
    fs::create_directory_symlink(AssetsFolder() + "images", programDir_.path() + "images");
    fs::copy_file(AssetsFolder() + "App_Config.xml", programDir_.path() + "App_Config.xml",
                  fs::copy_options::overwrite_existing);
    SetProgramFolderForTesting(programDir_.path());
  }
};

TEST_F(LanguageSwitch, AFileWithoutItsCodeChangesNothing) {
  ASSERT_EQ(GetLocalizedString(1170), "Meter");
  ui_.Dialogs().QueueMessageBox(ui::IDOK);
  EXPECT_FALSE(SwitchLanguage("XX_XX"));
  EXPECT_EQ(GetLocalizedString(1170), "Meter");  // the old texts are still there
  EXPECT_EQ(GetAppLanguage(), "EN_US");
  ui_.Dialogs().QueueMessageBox(ui::IDOK);
  EXPECT_FALSE(SwitchLanguage("YY_YY"));  // no file
  EXPECT_EQ(GetLocalizedString(1170), "Meter");
  EXPECT_EQ(ui_.Dialogs().messageBoxes.size(), 2u);
}

TEST_F(LanguageSwitch, TheMenuSwitchesToAnInstalledLanguage) {
  MakeFrame();
  ui::Menu* menu = frame_->GetMenu();
  ASSERT_NE(menu, nullptr);
  // The items show the languages' names from the configuration; a code the
  // configuration names no language for shows as itself.
  ui::UINT german = 0, english = 0;
  std::vector<std::string> shown;
  for (ui::UINT id = ID_LANGUAGE_FIRST; id <= ID_LANGUAGE_LAST; ++id) {
    if (!menu->FindCommand(id)) break;
    shown.push_back(menu->GetMenuString(id));
    if (frame_->LanguageCode(id) == "DE_DE") german = id;
    if (frame_->LanguageCode(id) == "EN_US") english = id;
  }
  EXPECT_EQ(shown, (std::vector<std::string>{"Deutsch", "English (US)", "XX_XX"}));
  ASSERT_NE(german, 0u);
  EXPECT_EQ(frame_->LanguageCode(ID_VIEW_METER), "");
  EXPECT_TRUE(ui_.ChooseMenuItem(*frame_, german));
  EXPECT_EQ(GetAppLanguage(), "DE_DE");
  // The current language carries the check; the names stay as they were.
  EXPECT_TRUE(ui_.ChooseMenuItem(*frame_, german));  // the View menu opens again
  EXPECT_TRUE(frame_->GetMenu()->GetMenuState(german, ui::MF_BYCOMMAND) & ui::MF_CHECKED);
  EXPECT_FALSE(frame_->GetMenu()->GetMenuState(english, ui::MF_BYCOMMAND) & ui::MF_CHECKED);
  EXPECT_EQ(frame_->GetMenu()->GetMenuString(german), "Deutsch");
  // The tabs show their whole captions in the new language.
  CTxTabCtrl* tabs = frame_->MainView()->TabBar()->TabControl();
  ASSERT_NE(tabs, nullptr);
  for (auto [tabId, textId] : {std::pair{CTxTabCtrl::kTab1Id, 1170}, {CTxTabCtrl::kTab2Id, 1239}}) {  // meter, reports
    ui::Window* tab = tabs->GetDlgItem(tabId);
    ASSERT_TRUE(tab && tab->GetFont());
    EXPECT_LE(ui::GetTextExtent(*tab->GetFont(), GetLocalizedString(textId)).cx, tab->GetClientRect().Width())
        << GetLocalizedString(textId);
  }
  EXPECT_EQ(frame_->GetMenu()->GetMenuString(0, ui::MF_BYPOSITION), GetLocalizedString(1459));
  EXPECT_NE(GetLocalizedString(1459), "File");
  frame_->MainView()->MeterTimerTick();  // the status bar tells the meter's state
  Snapshot(*frame_, "frame-german");
}

}  // namespace
