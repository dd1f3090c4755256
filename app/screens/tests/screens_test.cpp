// The meter screens on the screen host's test fixture (a headless main view
// with the real status bar): the places of the screens' windows, the
// factory's rows, the background panel with its meter pane and the pane's
// edit button.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/host/tests/host_test_support.h"
#include "app/screens/background_panel.h"
#include "app/screens/meter_screens.h"
#include "app/screens/tests/screens_test_support.h"
#include "app/screens/connected_screen.h"
#include "app/screens/informatics_screen.h"
#include "app/screens/meter_view.h"
#include "app/screens/profile_screen.h"
#include "app/screens/ready_screen.h"
#include "app/screens/screen_layout.h"
#include "app/screens/screen_view.h"
#include "app/screens/update_screens.h"
#include "shell/app_paths.h"
#include "shell/app_config.h"
#include "shell/device_object.h"
#include "controls/tx_library.h"
#include "controls/tx_messages.h"

namespace {


// ---------------------------------------------------------------------------
// Places

TEST(ScreenLayout, ThePlacesOfAThousandBySixHundredHost) {
  EXPECT_EQ(ScreenRect(ScreenPlace::Form, 1000, 600), ui::Rect(200, 0, 980, 600));
  EXPECT_EQ(ScreenRect(ScreenPlace::WideForm, 1000, 600), ui::Rect(180, 0, 1000, 600));
  EXPECT_EQ(ScreenRect(ScreenPlace::Status, 1000, 600), ui::Rect(180, 0, 680, 600));
  EXPECT_EQ(ScreenRect(ScreenPlace::BackgroundPanel, 1000, 600), ui::Rect(700, 0, 1000, 600));
  EXPECT_EQ(ScreenRect(ScreenPlace::NavigationStrip, 1000, 600), ui::Rect(0, 24, 180, 624));
  EXPECT_EQ(HeaderStripRect(HeaderedEditor::Notes, 1000, 600, 0), ui::Rect(180, 0, 1180, 150));
  EXPECT_EQ(HeaderStripRect(HeaderedEditor::Reminders, 1000, 600, 30), ui::Rect(180, 0, 1180, 180));
  EXPECT_EQ(HeaderStripRect(HeaderedEditor::DoseIncrements, 1000, 600, 20), ui::Rect(180, 0, 1180, 188));
  EXPECT_EQ(EditorUnderHeaderRect(HeaderedEditor::Notes, 1000, 600), ui::Rect(180, 135, 980, 555));
  EXPECT_EQ(EditorUnderHeaderRect(HeaderedEditor::Reminders, 1000, 600), ui::Rect(180, 150, 990, 570));
  EXPECT_EQ(EditorUnderHeaderRect(HeaderedEditor::DoseIncrements, 1000, 600), ui::Rect(200, 150, 1000, 570));
  // Each product is truncated on its own: 0.18 x 1023 = 184.14, 0.5 x 1023 = 511.5.
  EXPECT_EQ(ScreenRect(ScreenPlace::Status, 1023, 641), ui::Rect(184, 0, 695, 641));
  EXPECT_EQ(ScreenRect(ScreenPlace::NavigationStrip, 1023, 641), ui::Rect(0, 25, 184, 666));
}

TEST(ScreenLayout, TheMeterPaneInItsPanel) {
  // left trunc(300 - 270), top trunc(30.6), right trunc(255 + 30), bottom
  // 30 + trunc(0.82 x 570) = 30 + 467.
  EXPECT_EQ(MeterPaneRect(300, 600), ui::Rect(30, 30, 285, 497));
  EXPECT_EQ(MeterPaneRect(307, 640), ui::Rect(30, 32, 290, 530));
}

// ---------------------------------------------------------------------------
// The factory on a host

class MeterScreens : public screenstest::MeterScreensTest {
 protected:
  // The rectangle of a window in the host's client coordinates.
  ui::Rect InHost(ui::Window* w) {
    ui::Rect r = w->GetWindowRect();
    host_->ScreenToClient(&r);
    return r;
  }
  CMeterView* Pane() { return dynamic_cast<CMeterView*>(host_->meterPane); }
  // The status bar's Save button (position 2) is shown.
  bool SaveButtonShown() {
    for (ui::Window* w : AllChildren(*bar_))
      if (w->GetDlgCtrlID() == kStatusSave) return (w->GetStyle() & ui::WS_VISIBLE) != 0;
    return false;
  }
  static std::vector<ui::Window*> AllChildren(ui::Window& w) {
    std::vector<ui::Window*> all;
    for (ui::Window* c : w.GetChildren()) {
      all.push_back(c);
      for (ui::Window* d : AllChildren(*c)) all.push_back(d);
    }
    return all;
  }
  // Whether a window under w shows the text.
  static bool ShowsText(ui::Window& w, const std::string& text) {
    for (ui::Window* c : AllChildren(w))
      if (c->GetWindowText() == text && c->IsWindowVisible()) return true;
    return false;
  }
  void SetUpRecord(int setupDone) {
    DeviceObject& r = host_->meterData;
    r.setupDone = setupDone;
    std::strcpy(r.serial, "SN8471206");
    std::strcpy(r.ptname1, "Alex");
    std::strcpy(r.ptname2, "Sample");
    std::strcpy(r.ptid, "ID-4711");
    r.clktyp = 0;
    r.hour = 14;
    r.minute = 7;
    r.month = 3;
    r.day = 5;
    r.year = 24;
  }
};

TEST_F(MeterScreens, EveryMeterScreenNameHasAFactory) {
  ASSERT_EQ(MeterScreenNames().size(), 21u);
  for (const std::string& name : MeterScreenNames()) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(name.empty());
    EXPECT_TRUE(HasScreenBuilder(kGroupMeter, name));
  }
  EXPECT_TRUE(HasScreenBuilder(kGroupMeter, "meterprofile"));
  EXPECT_FALSE(HasScreenBuilder(kGroupMeter, "MeterNothing"));
}

// Each screen's windows, in a host of 1024 x 640: the panel over the right
// 30 %, the pane inside it, the strip on the left and the View at its place.
TEST_F(MeterScreens, EachScreenPutsItsWindowsInTheirPlaces) {
  SetUpRecord(1);
  const ui::Rect panel(717, 0, 1024, 640);
  const ui::Rect strip(0, 25, 184, 665);
  const ui::Rect form(204, 0, 1002, 640);
  const ui::Rect status(184, 0, 696, 640);
  enum StripKind { kNone, kEmpty, kMenu };
  struct Case {
    int id;
    bool panel;
    StripKind strip;
    ui::Rect view;
    bool buttons;
    int menuShown;  // meterMenuShown after the screen (-1 unchanged from 0)
  } cases[] = {
      {kMeterSetupHome, true, kEmpty, status, false, 0},
      {kMeterSetupName, false, kEmpty, form, false, 0},
      {kMeterSetupTime, false, kEmpty, form, false, 0},
      {kMeterSetupReadyToSave, false, kEmpty, form, false, 0},
      {kMeterReady, true, kMenu, status, false, 1},
      {kMeterUpdated, true, kMenu, status, false, 1},
      {kMeterSaveSettings, true, kEmpty, status, false, 0},
      {kMeterConnected, true, kEmpty, status, false, 0},
      {kMeterOutOfSync, true, kMenu, status, false, 1},
      {kMeterUpdate, true, kMenu, status, false, 1},
      {kMeterUpdatedFirmware, true, kMenu, status, false, 1},
      {kMeterInformatics, false, kEmpty, ui::Rect(184, 0, 1024, 640), false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(MeterScreenNames()[c.id - 1]);
    host_->meterMenuShown = 0;
    Show(c.id);
    ui::Window** slot = host_->ScreenSlot(kGroupMeter, c.id);
    ASSERT_NE(*slot, nullptr);
    if (dynamic_cast<CPlaceholderScreen*>(*slot)) {
      EXPECT_EQ(Shown(kGroupMeter, c.id), MeterScreenNames()[c.id - 1]);
    }
    EXPECT_EQ(InHost(*slot), c.view);
    EXPECT_EQ((*slot)->GetParent(), host_);
    if (c.panel) {
      ASSERT_NE(host_->backgroundPanel, nullptr);
      EXPECT_EQ(InHost(host_->backgroundPanel), panel);
      ASSERT_NE(Pane(), nullptr);
      EXPECT_EQ(Pane()->GetParent(), host_->backgroundPanel);
      EXPECT_EQ(Pane()->GetRectInParent(), MeterPaneRect(panel.Width(), panel.Height()));
      ASSERT_NE(Pane()->panel(), nullptr);
      EXPECT_EQ(Pane()->panel()->GetRectInParent(), ui::Rect(0, 0, Pane()->GetRectInParent().Width(),
                                                            Pane()->GetRectInParent().Height()));
      EXPECT_EQ(Pane()->panel()->GetMeterStatus(), c.id == kMeterSetupHome ? 0 : 1);
    } else {
      EXPECT_EQ(host_->backgroundPanel, nullptr);
      EXPECT_EQ(host_->meterPane, nullptr);
    }
    ASSERT_NE(host_->navigationView, nullptr);
    EXPECT_EQ(InHost(host_->navigationView), strip);
    EXPECT_EQ(host_->navigationView->pane()->FindLink(kNavProfile) != nullptr, c.strip == kMenu);
    EXPECT_EQ(SaveButtonShown(), c.buttons);
    EXPECT_EQ(host_->meterMenuShown, c.menuShown);
  }
  Show(kMeterOutOfSync);
  Snapshot(main_, "screens-status-placeholder");
}

// The ready screen and the updated screen: one view, two titles; the
// message tells a legacy meter apart (none attached here); the status bar
// keeps an offered update.
TEST_F(MeterScreens, TheReadyAndUpdatedScreens) {
  SetUpRecord(1);
  struct Case {
    int id;
    int title;
  } cases[] = {{kMeterReady, 1352}, {kMeterUpdated, 1839}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    Show(c.id);
    auto* view = dynamic_cast<CMeteReadyView*>(host_->readyView);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->updatedScreen(), c.id == kMeterUpdated ? 1 : 0);
    EXPECT_EQ(view->title().GetText(), GetLocalizedString(c.title));
    EXPECT_EQ(view->message().GetText(), GetLocalizedString(1341));
    // 640 high: the title from trunc(38.4) - 6, 46 high in EN_US; the
    // message 8 above its bottom.
    EXPECT_EQ(view->title().GetRectInParent(), ui::Rect(21, 32, 512 - 102 + 83, 78));
    EXPECT_EQ(view->message().GetRectInParent(), ui::Rect(21, 70, 493, 110));
    // The support block ends inside the 512-wide view.
    EXPECT_EQ(view->supportBlock().GetRectInParent(), ui::Rect(20, 480, 502, 590));
    EXPECT_EQ(bar_->state(), 1);
  }
  Snapshot(main_, "screens-updated");
  bar_->ShowUpdateAvailable();
  Show(kMeterReady);
  EXPECT_EQ(bar_->state(), 4);
  Snapshot(main_, "screens-ready");

  // Another layout language: the title is 40 pixels taller.
  LoadAssetLanguage("DE_DE");
  Show(kMeterReady);
  auto* view = dynamic_cast<CMeteReadyView*>(host_->readyView);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->title().GetRectInParent().Height(), 86);
  Snapshot(main_, "screens-ready-de");
}

// The editors of the meter menu keep the strip; those with a header get the
// header strip above them; Save and Cancel show, except on the backup screen.
TEST_F(MeterScreens, EditorsKeepTheMenuStripAndShowSaveAndCancel) {
  SetUpRecord(1);
  Show(kMeterReady);
  CNavigationView* strip = host_->navigationView;
  ASSERT_NE(strip, nullptr);
  const ui::Rect form(204, 0, 1002, 640);
  struct Case {
    int id;
    ui::Rect view;
    bool header;
    ui::Rect headerRect;
    bool buttons;
  } cases[] = {
      {kMeterProfile, form, false, {}, true},
      {kMeterNotes, ui::Rect(184, 147, 1003, 595), true, ui::Rect(184, 0, 1208, 160), true},
      {kMeterLogBookInsulin, form, false, {}, true},
      {kMeterDoseIncrements, ui::Rect(204, 160, 1023, 608), true, ui::Rect(184, 0, 1208, 179), true},
      {kMeterBackup, form, false, {}, false},
      {kMeterWeeklyPattern, form, false, {}, true},
      {kMeterReminders, ui::Rect(184, 160, 1013, 608), true, ui::Rect(184, 0, 1208, 160), true},
      {kMeterSettings, form, false, {}, true},
      {kMeterExtrasHomeScreen, form, false, {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(MeterScreenNames()[c.id - 1]);
    Show(c.id);
    EXPECT_EQ(host_->navigationView, strip);  // the same strip object
    ui::Window** slot = host_->ScreenSlot(kGroupMeter, c.id);
    ASSERT_NE(*slot, nullptr);
    EXPECT_EQ(InHost(*slot), c.view);
    EXPECT_EQ(host_->backgroundPanel, nullptr);
    if (c.header) {
      ASSERT_NE(host_->headerView, nullptr);
      EXPECT_EQ(InHost(host_->headerView), c.headerRect);
    } else {
      EXPECT_EQ(host_->headerView, nullptr);
    }
    EXPECT_EQ(SaveButtonShown(), c.buttons);
  }
  Show(kMeterNotes);
  Snapshot(main_, "screens-notes-placeholder");
}

// The profile editor keeps the strip of a status screen, but replaces the
// empty strip of the set-up home screen with the meter menu; it clears the
// menu item.
TEST_F(MeterScreens, TheProfileEditorsStrip) {
  SetUpRecord(1);
  Show(kMeterReady);
  CNavigationView* menu = host_->navigationView;
  host_->currentMenuCode = kNavNotes;
  Show(kMeterProfile);
  EXPECT_EQ(host_->navigationView, menu);
  EXPECT_EQ(host_->currentMenuCode, 0);

  // A fresh start: no status screen brought the menu strip.
  host_->meterMenuShown = 0;
  Show(kMeterSetupHome);
  ASSERT_NE(host_->navigationView, nullptr);
  EXPECT_EQ(host_->navigationView->pane()->FindLink(kNavProfile), nullptr);
  Show(kMeterProfile);
  ASSERT_NE(host_->navigationView, nullptr);
  EXPECT_NE(host_->navigationView->pane()->FindLink(kNavProfile), nullptr);
  EXPECT_EQ(host_->meterPane, nullptr);
  EXPECT_EQ(host_->setupHomeView, nullptr);
}

// A name that is no meter screen builds nothing: the screen stays, its Save
// and Cancel buttons hidden.
TEST_F(MeterScreens, AnUnknownNameLeavesTheScreenAndHidesTheButtons) {
  SetUpRecord(1);
  Show(kMeterReady);
  Show(kMeterProfile);
  ASSERT_TRUE(SaveButtonShown());
  ui::WeakWindow<ui::Window> profile(host_->profileView);
  CWelcomeAction action;
  action.Execute(0, kActionCodeShow, "MeterNothing", host_);
  EXPECT_TRUE(profile.alive());
  EXPECT_EQ(host_->profileView, profile.get());
  EXPECT_FALSE(SaveButtonShown());
  // The name in other letters builds the screen anew.
  action.Execute(0, kActionCodeShow, "METERPROFILE", host_);
  ui_.Pump();
  EXPECT_FALSE(profile.alive());
  EXPECT_NE(host_->profileView, nullptr);
  EXPECT_TRUE(SaveButtonShown());
}

// The connected screen: its title, the update block under the line and the
// "Show Details" button, which does nothing.
TEST_F(MeterScreens, TheConnectedScreen) {
  SetUpRecord(1);
  Show(kMeterConnected);
  auto* view = dynamic_cast<CMeterConnectedView*>(host_->meterConnectedView);
  ASSERT_NE(view, nullptr);
  // The view is 512 x 640: the title at (25, 32, 410, 66), as high as a
  // line of its font; the line below; the support block inside the view.
  EXPECT_EQ(view->title().GetText(), GetLocalizedString(1505));
  EXPECT_EQ(view->title().GetRectInParent(), ui::Rect(25, 32, 410, 66));
  EXPECT_EQ(view->line().GetRectInParent(), ui::Rect(25, 66, 435, 116));
  EXPECT_EQ(view->updateBlock().GetRectInParent().TopLeft(), ui::Point(25, 126));
  EXPECT_EQ(view->supportBlock().GetRectInParent(), ui::Rect(25, 480, 502, 590));
  ASSERT_TRUE(view->detailsButton().GetSafeHwnd());
  EXPECT_EQ(view->detailsButton().GetDlgCtrlID(), kConnectedDetailsButton);
  Snapshot(main_, "screens-connected");
  ui_.Click(view->detailsButton());
  EXPECT_EQ(Current(), "1.16");
  EXPECT_EQ(host_->meterConnectedView, view);
}

// The update offer: software or firmware texts by the meter's firmware
// build; it empties "SoftwareUpdate" (not while a firmware image is being
// sent), shows the update-available state and its button starts the update
// flow.
TEST_F(MeterScreens, TheUpdateOfferScreen) {
  SetUpRecord(1);
  const std::string folder = GetSharedDataFilePath("SoftwareUpdate/");
  const std::string left = folder + "UpdatePack/old.bin";
  struct Case {
    int firmwareBuild;
    int sending;
    int first, second;
    bool emptied;
  } cases[] = {{0, 0, 1319, 1190, true}, {7, 0, 1851, 1852, true}, {0, 1, 1319, 1190, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.firmwareBuild);
    std::filesystem::create_directories(folder + "UpdatePack");
    WriteTextFile(left, "image");
    host_->meterData.firmwareBuild = c.firmwareBuild;
    host_->firmwareSending.store(c.sending);
    bar_->ShowMeterConnected();
    Show(kMeterUpdate);
    auto* view = dynamic_cast<CMeterUpdateView*>(host_->updateView);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->title().GetText(), GetLocalizedString(1351));
    EXPECT_EQ(view->firstText().GetText(), GetLocalizedString(c.first));
    EXPECT_EQ(view->secondText().GetText(), GetLocalizedString(c.second));
    EXPECT_EQ(std::filesystem::exists(left), !c.emptied);
    EXPECT_EQ(bar_->state(), 4);
    EXPECT_NE(host_->backgroundPanel, nullptr);
    EXPECT_EQ(host_->meterMenuShown, 1);
  }
  host_->firmwareSending.store(0);
  auto* view = dynamic_cast<CMeterUpdateView*>(host_->updateView);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->secondText().GetRectInParent().Height(), 20);
  Snapshot(main_, "screens-update-offer");
  ui_.Click(view->button());
  EXPECT_EQ(services_.updateFlows, 1);
  EXPECT_EQ(Current(), "1.18");

  // A long layout language: the second text is 30 high and the button 16 lower.
  const int buttonTop = view->button().GetRectInParent().top;
  LoadAssetLanguage("DE_DE");
  Show(kMeterUpdate);
  view = dynamic_cast<CMeterUpdateView*>(host_->updateView);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->secondText().GetRectInParent().Height(), 30);
  EXPECT_EQ(view->button().GetRectInParent().top, buttonTop + 10 + 16);
  Snapshot(main_, "screens-update-offer-de");
}

// The firmware updated screen hides its button after a restore, and shows
// it again on the next visit; it leaves the meter tab marked and no menu
// item current.
TEST_F(MeterScreens, TheFirmwareUpdatedScreen) {
  SetUpRecord(1);
  for (int restored : {1, 0}) {
    SCOPED_TRACE(restored);
    host_->restoreCompleted = restored;
    host_->currentMenuCode = kNavBackup;
    const int marks = services_.meterTabMarks;
    Show(kMeterUpdatedFirmware);
    auto* view = dynamic_cast<CMeterUpdatedFirmwareView*>(host_->updatedFirmwareView);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->title().GetText(), GetLocalizedString(1839));
    EXPECT_EQ(view->button().IsWindowVisible(), restored == 0);
    EXPECT_EQ(host_->restoreCompleted, 0);
    EXPECT_EQ(host_->currentMenuCode, 0);
    EXPECT_EQ(services_.meterTabMarks, marks + 1);
    EXPECT_EQ(bar_->state(), 1);
  }
  Snapshot(main_, "screens-firmware-updated");
}

// ---------------------------------------------------------------------------
// The pane's texts

TEST_F(MeterScreens, ThePanesClockAndNameLine) {
  auto record = std::make_unique<DeviceObject>();
  record->clktyp = 1;
  record->minute = 5;
  record->month = 3;
  record->day = 5;
  record->year = 24;
  // Written as the clock screens write a 12-hour time.
  struct Case {
    int type, hour;
    std::string time;
  } cases[] = {
      {1, 0, "12:05 am"}, {1, 12, "12:05 pm"}, {1, 13, "01:05 pm"}, {1, 11, "11:05 am"},
      {1, 23, "11:05 pm"}, {0, 0, "00:05"},    {0, 13, "13:05"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.time);
    record->clktyp = c.type;
    record->hour = c.hour;
    EXPECT_EQ(FormatMeterPaneTexts(*record).time, c.time);
  }
  EXPECT_EQ(FormatMeterPaneTexts(*record).date, GetLocalizedString(1700) + " 5, 2024");

  struct Names {
    const char *first, *second, *third, *line;
  } names[] = {
      {"Alex", "Sample", "", "Alex Sample"},
      {"Alex", "Sample", "J", "Alex J Sample"},
      {"", "", "", ""},
      {"  Alex ", "", "", "Alex"},
      {"", "Sample", "", "Sample"},
  };
  for (const Names& n : names) {
    SCOPED_TRACE(n.line);
    std::strcpy(record->ptname1, n.first);
    std::strcpy(record->ptname2, n.second);
    std::strcpy(record->ptname3, n.third);
    EXPECT_EQ(FormatMeterPaneTexts(*record).nameLine, n.line);
  }
  // Texts of the record are 8-bit: a name in the meter's code page shows right.
  std::strcpy(record->ptname1, "J\xFCrgen");
  std::strcpy(record->ptname2, "");
  EXPECT_EQ(FormatMeterPaneTexts(*record).nameLine, "J\xC3\xBCrgen");
}

// Before the set-up the pane shows text 1305, the model and the serial
// number; after it the patient's details and the meter's clock.
TEST_F(MeterScreens, ThePaneBeforeAndAfterTheSetUp) {
  SetUpRecord(0);
  Show(kMeterSetupHome);
  ASSERT_NE(Pane(), nullptr);
  EXPECT_TRUE(ShowsText(*Pane(), GetLocalizedString(1305)));
  EXPECT_TRUE(ShowsText(*Pane(), "SN8471206"));
  EXPECT_FALSE(ShowsText(*Pane(), "ID-4711"));
  Snapshot(main_, "screens-setup-home");

  SetUpRecord(1);
  Show(kMeterConnected);
  ASSERT_NE(Pane(), nullptr);
  EXPECT_TRUE(ShowsText(*Pane(), "Alex Sample"));
  EXPECT_TRUE(ShowsText(*Pane(), "ID-4711"));
  EXPECT_TRUE(ShowsText(*Pane(), "14:07"));
  EXPECT_TRUE(ShowsText(*Pane(), "SN8471206"));
  const std::string connected = Pane()->panel()->GetStatusText();
  EXPECT_FALSE(connected.empty());

  // A clock out of sync puts the sync-problem header on the pane.
  host_->clockOutOfSync = 1;
  Show(kMeterOutOfSync);
  ASSERT_NE(Pane(), nullptr);
  EXPECT_NE(Pane()->panel()->GetStatusText(), connected);
  Snapshot(main_, "screens-out-of-sync");
}

// The host's WM_SIZE moves the pane within the panel, its parent: the
// place the host gives in its own coordinates lands in the panel's.
TEST_F(MeterScreens, TheHostMovesThePaneInThePanelsCoordinates) {
  SetUpRecord(1);
  Show(kMeterReady);
  ASSERT_NE(Pane(), nullptr);
  host_->MoveWindow(0, 60, 1000, 600, true);
  ui_.Pump();
  // Host rule: (1000 - 280, 42, 260 wide, 480 high); the panel starts at 717.
  EXPECT_EQ(InHost(Pane()), ui::Rect::FromXYWH(720, 42, 260, 480));
  EXPECT_EQ(Pane()->GetRectInParent(), ui::Rect::FromXYWH(3, 42, 260, 480));
  EXPECT_EQ(Pane()->panel()->GetRectInParent(), ui::Rect(0, 0, 260, 480));
}

// ---------------------------------------------------------------------------
// The pane's edit button

TEST_F(MeterScreens, TheEditButtonOpensTheProfileOnceSetUp) {
  SetUpRecord(1);
  Show(kMeterReady);
  ASSERT_EQ(host_->meterMenuShown, 1);
  ASSERT_NE(Pane(), nullptr);
  CTxGradiantButton& edit = Pane()->panel()->EditProfileButton();
  ASSERT_TRUE(edit.IsWindowVisible());
  ui_.Click(edit);
  EXPECT_EQ(Current(), "1.6");
  EXPECT_NE(dynamic_cast<CMeterProfileView*>(host_->profileView), nullptr);
  EXPECT_EQ(host_->currentMenuCode, kNavProfile);
  EXPECT_EQ(host_->meterMenuShown, 0);
  EXPECT_EQ(host_->meterPane, nullptr);  // the clicked pane went with its screen
  ASSERT_NE(host_->navigationView, nullptr);
  EXPECT_EQ(host_->navigationView->pane()->GetSelLabel(), static_cast<ui::UINT>(kNavProfile));
  EXPECT_EQ(services_.meterTabMarks, 1);
  EXPECT_TRUE(SaveButtonShown());
}

TEST_F(MeterScreens, TheEditButtonOpensTheNamePageBeforeTheSetUp) {
  SetUpRecord(0);
  Show(kMeterSetupHome);
  host_->currentMenuCode = 0;
  ASSERT_NE(Pane(), nullptr);
  Pane()->SendMessage(WM_TX_CLICKED, kMeterEditButton, 0);
  ui_.Pump();
  EXPECT_EQ(Current(), "1.2");
  EXPECT_NE(host_->setupNameView, nullptr);
  EXPECT_EQ(host_->currentMenuCode, 0);
  EXPECT_EQ(services_.meterTabMarks, 1);
  // Any other id does nothing.
  Show(kMeterSetupHome);
  Pane()->SendMessage(WM_TX_CLICKED, 0x20000, 0);
  EXPECT_EQ(Current(), "1.1");
}

// The pane's size follows WM_SIZE, except a width of 0.
TEST_F(MeterScreens, ThePanelFollowsThePanesSize) {
  SetUpRecord(1);
  Show(kMeterConnected);
  ASSERT_NE(Pane(), nullptr);
  const ui::Rect before = Pane()->panel()->GetRectInParent();
  Pane()->SendMessage(ui::WM_SIZE, 0, 0);
  EXPECT_EQ(Pane()->panel()->GetRectInParent(), before);
  Pane()->MoveWindow(10, 10, 200, 300, true);
  EXPECT_EQ(Pane()->panel()->GetRectInParent(), ui::Rect(0, 0, 200, 300));
}

// The no-meter screen closes the pop-ups of the main window before it is
// built.
TEST_F(MeterScreens, TheNoMeterScreenClosesThePopupsFirst) {
  SetUpRecord(1);
  ui::Window popup;
  ASSERT_TRUE(popup.CreateEx(0, "", "Pop-up", ui::WS_POPUP | ui::WS_VISIBLE, ui::Rect(100, 100, 300, 200), &main_, 0));
  ui::SetActiveWindow(&popup);
  ASSERT_TRUE(popup.GetSafeHwnd());
  Show(kMeterInformatics);
  EXPECT_FALSE(popup.GetSafeHwnd());
  EXPECT_NE(dynamic_cast<CMeterClarivaneInformaticsView*>(host_->meterInfoView), nullptr);
}

// A View whose window is refused is deleted once and nothing is stored;
// one that stands owns itself and goes with its window.
class CountedView : public CScreenView {
 public:
  explicit CountedView(bool refuse) : refuse_(refuse) { ++alive; }
  ~CountedView() override { --alive; }
  static int alive;

 protected:
  int OnCreate(const ui::CREATESTRUCT& cs) override { return refuse_ ? -1 : CScreenView::OnCreate(cs); }

 private:
  bool refuse_;
};
int CountedView::alive = 0;

TEST_F(MeterScreens, AViewWhoseWindowIsRefusedIsDeleted) {
  EXPECT_EQ(CreateScreenWindow(new CountedView(true), *host_, ui::Rect(0, 0, 10, 10)), nullptr);
  EXPECT_EQ(CountedView::alive, 0);
  CountedView* view = CreateScreenWindow(new CountedView(false), *host_, ui::Rect(0, 0, 10, 10));
  ASSERT_NE(view, nullptr);
  EXPECT_TRUE(view->IsWindowVisible());
  EXPECT_EQ(view->GetStyle() & (ui::WS_CHILD | ui::WS_CLIPCHILDREN), ui::WS_CHILD | ui::WS_CLIPCHILDREN);
  view->DestroyWindow();
  ui_.Pump();
  EXPECT_EQ(CountedView::alive, 0);
}

// A panel that is not in a screen host still gives its pane, and says why
// it is empty in the log.
TEST_F(MeterScreens, APaneThatCannotBeFilledIsStillGiven) {
  auto* panel = CreateScreenWindow(new CBackgroundColorView(), main_, ui::Rect(700, 60, 1000, 600));
  ASSERT_NE(panel, nullptr);
  CMeterView* pane = panel->CreateMeterView(1);
  ASSERT_NE(pane, nullptr);
  EXPECT_EQ(pane->GetParent(), panel);
  EXPECT_NE(LogText().find("Patient information not retrieved properly from meter"), std::string::npos);
  panel->DestroyWindow();
}

// Without "background.png" the panel paints nothing: the host's white
// shows through, and nothing is reported.
TEST_F(MeterScreens, AMissingBackgroundPicturePaintsNothing) {
  SetUpRecord(1);
  Show(kMeterConnected);
  ui::Image with = ui_.Snapshot(*host_->backgroundPanel);
  SetProgramFolderForTesting(programDir_.path());
  UnloadAppConfig();
  LoadConfig({{"imagePath", "images/"}, {"loglevel", "0"}, {"level0logfile", "screens.log"}});
  Show(kMeterConnected);
  ASSERT_NE(host_->backgroundPanel, nullptr);
  ui_.Pump();
  // The panel's lower left corner lies outside the pane.
  const ui::Rect c = host_->backgroundPanel->GetClientRect();
  EXPECT_EQ(ui_.ProbePixel(*host_->backgroundPanel, ui::Point(4, c.bottom - 4)), 0xFFFFFFFFu);
  EXPECT_NE(with.GetPixel(4, c.bottom - 4), 0xFFFFFFFFu);
  EXPECT_NE(host_->meterPane, nullptr);
}

// ---------------------------------------------------------------------------
// The status bar's Save on the host

class RecordingEditor : public CPlaceholderScreen, public CEditorLeave {
 public:
  RecordingEditor(std::vector<std::string>* calls, int settled)
      : CPlaceholderScreen(kGroupMeter, kMeterNotes, "MeterNotes"), calls_(calls), settled_(settled) {}
  int CanLeave(int saveNoAsk, int discard) override {
    calls_->push_back("CanLeave " + std::to_string(saveNoAsk) + " " + std::to_string(discard));
    return discard ? 0 : 1;
  }
  int IsEntrySettled() override { return settled_; }

 private:
  std::vector<std::string>* calls_;
  int settled_;
};

TEST_F(MeterScreens, SaveGoesToTheCurrentEditorWhenItIsSettled) {
  SetUpRecord(1);
  Show(kMeterReady);
  for (int settled : {1, 0}) {
    SCOPED_TRACE(settled);
    calls_.clear();
    Show(kMeterNotes);
    auto* editor = new RecordingEditor(&calls_, settled);
    ASSERT_TRUE(editor->Create("", "MeterNotes", ui::WS_CHILD | ui::WS_VISIBLE, ui::Rect(0, 0, 10, 10), host_, 0));
    host_->notesView->DestroyWindow();
    host_->notesView = editor;
    host_->currentMenuCode = 0;
    host_->SaveCurrentEditor();
    EXPECT_TRUE(calls_.empty());  // no menu item current: nothing
    host_->currentMenuCode = kNavNotes;
    host_->SaveCurrentEditor();
    if (settled)
      EXPECT_EQ(calls_, std::vector<std::string>({"CanLeave 1 0"}));
    else
      EXPECT_TRUE(calls_.empty());
    host_->CancelCurrentEditor();
    EXPECT_EQ(calls_.back(), "CanLeave 1 1");
    host_->JoinSavingCancelled();
  }
}

}  // namespace
