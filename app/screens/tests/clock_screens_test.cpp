// The clock screens on the screen host's test fixture: the clock texts, the
// out-of-sync screen, the meter settings editor (its arrangement in and out
// of step, the ticking clocks, the language list and the leave protocol)
// and the saving-settings screen. Snapshots: build/tests/host-clock-*.png.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "app/host/tests/host_test_support.h"
#include "app/screens/meter_clock.h"
#include "app/screens/meter_screens.h"
#include "app/screens/tests/screens_test_support.h"
#include "app/screens/out_of_sync_screen.h"
#include "app/screens/save_settings_screen.h"
#include "app/screens/settings_screen.h"
#include "shell/app_config.h"
#include "shell/device_object.h"
#include "controls/tx_library.h"
#include "controls/tx_messages.h"

namespace {

using hosttest::HostTest;

int64_t LocalTime(int year, int month, int day, int hour, int minute, int second = 0) {
  std::tm tm {};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  tm.tm_isdst = -1;
  return std::mktime(&tm);
}

class ClockScreens : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    InitStaticInstances();
    RegisterMeterScreens();
    CreateHost();
    SetUpRecord();
  }
  void TearDown() override {
    screenstest::UnregisterMeterScreens();
    HostTest::TearDown();
    ReleaseStaticInstances();
  }
  // The settings editor's own one-second timer is stopped: a loaded machine
  // would let it fire between the test's ticks and move the clock on.
  void Show(int id) {
    screenstest::ShowMeterScreen(host_, ui_, id);
    if (CMeterSettingsView* view = Settings()) view->KillTimer(kSettingsClockTimer);
  }
  // A meter set up, its clock on 26 September 2012 at 14:05, three
  // languages offered (English (US), a code without a name, German) and
  // German chosen, notification sound on, button sound off.
  void SetUpRecord() {
    DeviceObject& r = host_->meterData;
    r.setupDone = 1;
    r.dataValid = 1;
    std::strcpy(r.serial, "SN8471206");
    std::strcpy(r.ptname1, "Alex");
    r.clktyp = 0;
    r.year = 12;
    r.month = 9;
    r.day = 26;
    r.hour = 14;
    r.minute = 5;
    r.languageCount = 3;
    r.languageCodes[0] = 0;
    r.languageCodes[1] = 77;
    r.languageCodes[2] = 4;
    r.lang = 4;
    r.noteSound = 1;
    r.buttonSound = 0;
  }
  CMeterSettingsView* Settings() { return dynamic_cast<CMeterSettingsView*>(host_->meterSettingsView); }
  CMeterOutOfSyncView* OutOfSync() { return dynamic_cast<CMeterOutOfSyncView*>(host_->outOfSyncView); }
  void Language(const std::string& code) {
    LoadAssetLanguage(code);
    SetAppLanguage(code);
  }
  // Answers the settings editor's timer once.
  void Tick() {
    Settings()->SendMessage(ui::WM_TIMER, kSettingsClockTimer, 0);
    ui_.Pump();
  }
};

// ---------------------------------------------------------------------------
// The clock texts

TEST_F(ClockScreens, ClockTextsInBothForms) {
  struct Case {
    int hour, minute, twelve;
    std::string time;
  } cases[] = {
      {14, 5, 0, "14:05"}, {14, 5, 1, "02:05 pm"}, {0, 30, 1, "12:30 am"}, {0, 30, 0, "00:30"}, {12, 0, 1, "12:00 pm"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.time);
    const int64_t t = LocalTime(2012, 9, 26, c.hour, c.minute);
    EXPECT_EQ(FormatClockTime(t, c.twelve), c.time);
    host_->meterData.clktyp = c.twelve ? 7 : 0;  // any nonzero value is 12-hour
    // The out-of-sync screen's line writes its time the same way.
    EXPECT_EQ(FormatClockWithDate(host_->meterData, t), c.time + " Wednesday September 26, 2012");
  }
}

TEST_F(ClockScreens, TheMeterClockAsATimeValue) {
  const int64_t now = LocalTime(2026, 3, 1, 8, 0, 42);
  int64_t t = now;
  ASSERT_TRUE(MeterClockToTime(host_->meterData, t));
  EXPECT_EQ(t, LocalTime(2012, 9, 26, 14, 5, 42));  // the second of the time given

  struct Bad {
    const char* name;
    int DeviceObject::*field;
    int value;
  } bad[] = {{"month 0", &DeviceObject::month, 0},   {"month 13", &DeviceObject::month, 13},
             {"day 32", &DeviceObject::day, 32},     {"hour 24", &DeviceObject::hour, 24},
             {"minute 60", &DeviceObject::minute, 60}, {"hour -1", &DeviceObject::hour, -1}};
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.name);
    SetUpRecord();
    host_->meterData.*b.field = b.value;
    t = now;
    EXPECT_FALSE(MeterClockToTime(host_->meterData, t));
    EXPECT_EQ(t, now);
  }
}

// Without the computer's local time nothing is written: no year -2000 and
// hour -1 reach the meter, and the user is told.
TEST_F(ClockScreens, NoLocalTimeWritesNothingAndTellsTheUser) {
  const int64_t never = INT64_MAX;
  EXPECT_EQ(FormatClockTime(never, 1), "");
  const int year = host_->meterData.year, hour = host_->meterData.hour;
  const int changes = host_->meterData.changeCount;
  hosttest::AlertAnswerer alerts;
  EXPECT_FALSE(SetMeterClockToPCTime(*host_, never));
  EXPECT_EQ(alerts.Alerts(),
            std::vector<std::string>({GetLocalizedString(1353) + " | " + GetLocalizedString(kTextClockUnreadable)}));
  EXPECT_EQ(host_->meterData.year, year);
  EXPECT_EQ(host_->meterData.hour, hour);
  EXPECT_EQ(host_->meterData.changeCount, changes);
}

// ---------------------------------------------------------------------------
// The out-of-sync screen

TEST_F(ClockScreens, TheOutOfSyncScreenShowsBothClocksAndTheButton) {
  services_.clockOutOfSync = 1;
  for (int twelve : {0, 1}) {
    SCOPED_TRACE(twelve);
    host_->meterData.clktyp = twelve;
    Show(kMeterOutOfSync);
    CMeterOutOfSyncView* view = OutOfSync();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->title().GetText(), GetLocalizedString(1353));
    EXPECT_EQ(view->subtitle().GetText(), GetLocalizedString(1304));
    ASSERT_NE(view->form(), nullptr);
    EXPECT_TRUE(view->form()->IsWindowVisible());
    // 512 x 640: x0 = trunc(25.6) - 4; title at trunc(38.4); y 38 + 25, the
    // subtitle 13 below it, y + 48; the form 40 further down.
    EXPECT_EQ(view->title().GetRectInParent(), ui::Rect(21, 38, 512, 78));
    EXPECT_EQ(view->subtitle().GetRectInParent(), ui::Rect(21, 76, 512, 136));
    EXPECT_EQ(view->form()->GetRectInParent(), ui::Rect(21, 151, 21 + 454, 151 + 243));
    EXPECT_EQ(view->setClockButton().GetRectInParent().right, 440);
    EXPECT_EQ(view->setClockButton().GetRectInParent().top, 210);
    // "Computer time" has 13 characters: the clocks start at 150 + 10.
    EXPECT_EQ(view->meterClock().GetRectInParent().left, 160);
    const std::string meter = view->meterClock().GetText();
    EXPECT_EQ(meter, twelve ? "02:05 pm Wednesday September 26, 2012" : "14:05 Wednesday September 26, 2012");
    EXPECT_EQ(bar_->state(), 3);  // the sync problem
    Snapshot(main_, twelve ? "clock-out-of-sync-12h" : "clock-out-of-sync-24h");
  }
  Language("DE_DE");
  host_->meterData.clktyp = 0;
  Show(kMeterOutOfSync);
  ASSERT_NE(OutOfSync(), nullptr);
  EXPECT_EQ(OutOfSync()->meterClock().GetText(), "14:05 Mittwoch September 26, 2012");
  // A German title is 40 pixels taller.
  EXPECT_EQ(OutOfSync()->title().GetRectInParent().Height(), 80);
  Snapshot(main_, "clock-out-of-sync-de");
}

TEST_F(ClockScreens, AnInvalidMeterClockKeepsTheButton) {
  host_->meterData.month = 13;
  host_->meterData.hour = 24;
  Show(kMeterOutOfSync);
  CMeterOutOfSyncView* view = OutOfSync();
  ASSERT_NE(view, nullptr);
  ASSERT_NE(view->form(), nullptr);
  EXPECT_TRUE(view->form()->IsWindowVisible());
  EXPECT_TRUE(view->setClockButton().IsWindowVisible());
  EXPECT_EQ(view->meterClock().GetText(), GetLocalizedString(kTextClockNotSet));
  Snapshot(main_, "clock-out-of-sync-invalid");

  Show(kMeterSettings);
  ASSERT_NE(Settings(), nullptr);
  EXPECT_TRUE(Settings()->setClockButton().IsWindowVisible());
  EXPECT_EQ(Settings()->meterTime().GetText(), GetLocalizedString(kTextClockNotSet));
  Tick();
  EXPECT_EQ(Settings()->meterTime().GetText(), GetLocalizedString(kTextClockNotSet));
}

// ---------------------------------------------------------------------------
// The meter settings editor

TEST_F(ClockScreens, TheSettingsEditorInStepAndOutOfStep) {
  for (int out : {0, 1}) {
    SCOPED_TRACE(out);
    services_.clockOutOfSync = out;
    Show(kMeterSettings);
    CMeterSettingsView* view = Settings();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->clockOutOfStep(), out);
    EXPECT_EQ(view->limitedMode(), 0);
    EXPECT_EQ(view->settingsDirty(), 0);
    ASSERT_NE(view->clockPanel(), nullptr);
    EXPECT_EQ(view->clockPanel()->GetRectInParent(), ui::Rect(0, 79, 782, out ? 79 + 253 : 79 + 189));
    EXPECT_EQ(view->languagePanel()->GetRectInParent().top, out ? 352 : 288);
    EXPECT_EQ(view->soundPanel()->GetRectInParent().top, out ? 452 : 388);
    EXPECT_EQ(view->outOfStepBand().IsWindowVisible(), out == 1);
    EXPECT_EQ(view->outOfStepHint().IsWindowVisible(), out == 1);
    EXPECT_EQ(view->meterClockHighlight().IsWindowVisible(), out == 1);
    EXPECT_EQ(view->inStepHint().IsWindowVisible(), out == 0);
    const ui::Rect button = view->setClockButton().GetRectInParent();
    EXPECT_EQ(button.TopLeft(), out ? ui::Point(225, 172) : ui::Point(221, 93));
    EXPECT_EQ(button.Height(), 29);
    EXPECT_GE(button.Width(), 80);
    // The meter's clock from the record; 24-hour form.
    EXPECT_EQ(view->meterTime().GetText(), "14:05");
    EXPECT_EQ(view->meterDate().GetText(), "Wednesday, September 26, 2012");
    EXPECT_EQ(view->Radio(kSettingsTwentyFourHour)->GetState(), 1);
    EXPECT_EQ(view->Radio(kSettingsNoteSoundOn)->GetState(), 1);
    EXPECT_EQ(view->Radio(kSettingsButtonSoundOff)->GetState(), 1);
    Tick();
    if (out) {
      // The amber mark follows the meter time's text.
      const ui::Rect mark = view->meterClockHighlight().GetRectInParent();
      EXPECT_EQ(mark.TopLeft(), ui::Point(221, 18));
      EXPECT_GT(mark.Width(), 40);
    }
    Snapshot(main_, out ? "clock-settings-out-of-step-24h" : "clock-settings-24h");
  }
}

TEST_F(ClockScreens, ClocksTickAndTheFormatChangesAtTheNextTick) {
  Show(kMeterSettings);
  CMeterSettingsView* view = Settings();
  ASSERT_NE(view, nullptr);
  view->SendMessage(WM_TX_CLICKED, kSettingsTwelveHour, 1);
  EXPECT_EQ(view->settingsDirty(), 1);
  EXPECT_EQ(view->clockFormatEdit(), 1);
  EXPECT_EQ(view->meterTime().GetText(), "14:05");  // not yet
  // The seconds come from the computer's clock, so only whole minutes are
  // known: sixty ticks are one.
  for (int i = 0; i < 60; ++i) Tick();
  EXPECT_EQ(view->meterTime().GetText(), "02:06 pm");
  // The amber mark grows with the wider text but stays off the date.
  EXPECT_LE(view->meterClockHighlight().GetRectInParent().right, view->meterDate().GetRectInParent().left - 2);
  EXPECT_EQ(view->Radio(kSettingsTwelveHour)->GetState(), 1);
  EXPECT_EQ(view->Radio(kSettingsTwentyFourHour)->GetState(), 0);
  Snapshot(main_, "clock-settings-12h");
  // The record is untouched until a save stores the choice.
  EXPECT_EQ(host_->meterData.clktyp, 0);
}

TEST_F(ClockScreens, TheLanguageListKeepsItsPositionsToTheMetersCodes) {
  Show(kMeterSettings);
  CMeterSettingsView* view = Settings();
  ASSERT_NE(view, nullptr);
  CTxComboCtrl* list = view->languageList();
  ASSERT_NE(list, nullptr);
  // A code without a configured name keeps its row with a fallback name.
  ASSERT_EQ(list->GetCount(), 3);
  EXPECT_EQ(list->GetString(0), GetAppConfigValue("0"));
  EXPECT_EQ(list->GetString(1), "Language 77");
  EXPECT_EQ(list->GetString(2), GetAppConfigValue("4"));
  EXPECT_EQ(view->languagePositions(), std::vector<int>({0, 77, 4}));
  EXPECT_EQ(list->GetSelection(), 2);

  // The row after the unnamed one stores its own code.
  list->SetSelection(2);
  view->StoreClockAndLanguage();
  EXPECT_EQ(host_->meterData.lang, 4);
  list->SetSelection(1);
  view->StoreClockAndLanguage();
  EXPECT_EQ(host_->meterData.lang, 77);

  // Reverting selects again without adding the names a second time.
  host_->meterData.lang = 0;
  view->SendMessage(WM_TX_CLICKED, kSettingsLanguage, 0);
  view->SendMessage(WM_TX_CLICKED, kSettingsButtonSoundOn, 1);
  EXPECT_EQ(view->settingsDirty(), 1);
  EXPECT_EQ(view->CanLeave(1, 1), 0);
  EXPECT_EQ(view->settingsDirty(), 0);
  EXPECT_EQ(list->GetCount(), 3);
  EXPECT_EQ(list->GetSelection(), 0);
  EXPECT_EQ(view->Radio(kSettingsButtonSoundOff)->GetState(), 1);
  EXPECT_EQ(view->CanLeave(0, 0), 1);  // nothing unsaved: no question

  // A language the meter does not offer: the first is chosen; a count past
  // the record's room reads no further than the record holds.
  host_->meterData.lang = 55;
  host_->meterData.languageCount = 400;
  for (int i = 0; i < kLanguageCapacity; ++i) host_->meterData.languageCodes[i] = 10 + i;
  Show(kMeterSettings);
  ASSERT_NE(Settings(), nullptr);
  EXPECT_EQ(Settings()->languageList()->GetCount(), kLanguageCapacity);
  EXPECT_EQ(Settings()->languageList()->GetSelection(), 0);
  Settings()->StoreClockAndLanguage();
  EXPECT_EQ(host_->meterData.lang, 10);

  // No language offered: the language stays as it is.
  host_->meterData.lang = 3;
  host_->meterData.languageCount = 0;
  Show(kMeterSettings);
  ASSERT_NE(Settings(), nullptr);
  EXPECT_EQ(Settings()->languageList()->GetCount(), 0);
  Settings()->StoreClockAndLanguage();
  EXPECT_EQ(host_->meterData.lang, 3);
}

TEST_F(ClockScreens, TheSettingsEditorInGerman) {
  Language("DE_DE");
  services_.clockOutOfSync = 1;
  Show(kMeterSettings);
  ASSERT_NE(Settings(), nullptr);
  Tick();
  EXPECT_EQ(Settings()->meterDate().GetText(), "Mittwoch, September 26, 2012");
  Snapshot(main_, "clock-settings-de");
  host_->meterData.clktyp = 1;
  services_.clockOutOfSync = 0;
  Show(kMeterSettings);
  Tick();
  Snapshot(main_, "clock-settings-12h-de");
}

// ---------------------------------------------------------------------------
// The saving-settings screen

TEST_F(ClockScreens, TheSavingSettingsScreen) {
  Show(kMeterSaveSettings);
  auto* view = dynamic_cast<CMeterSaveSettingsView*>(host_->saveSettingsView);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->title().GetText(), GetLocalizedString(1354));
  EXPECT_EQ(view->message().GetText(), GetLocalizedString(1340));
  // 512 x 640: left trunc(25.6), title at trunc(38.4), the message 60 below
  // the title (the view is sized once it stands), the button at a fifth of
  // the height unless the message reaches further.
  EXPECT_EQ(view->title().GetRectInParent(), ui::Rect(25, 38, 410, 78));
  EXPECT_EQ(view->message().GetRectInParent(), ui::Rect(25, 138, 410, 198));
  EXPECT_EQ(view->button().GetRectInParent().TopLeft(), ui::Point(25, 208));
  EXPECT_EQ(view->supportBlock().GetRectInParent().TopLeft(), ui::Point(25, 480));
  // After a resize the message lies 60 below the title's new place.
  view->MoveWindow(ui::Rect(184, 0, 696, 500), true);
  ui_.Pump();
  EXPECT_EQ(view->title().GetRectInParent(), ui::Rect(25, 30, 410, 70));
  EXPECT_EQ(view->message().GetRectInParent(), ui::Rect(25, 130, 410, 190));
  EXPECT_EQ(view->button().GetRectInParent(), ui::Rect(25, 200, 145, 230));
  view->MoveWindow(ui::Rect(184, 0, 696, 1400), true);
  ui_.Pump();
  EXPECT_EQ(view->button().GetRectInParent(), ui::Rect(25, 280, 145, 310));
  // Its button does nothing.
  view->button().SendMessage(ui::WM_LBUTTONDOWN, 0, 0);
  EXPECT_EQ(host_->currentScreen, kMeterSaveSettings);
  view->MoveWindow(ui::Rect(184, 0, 696, 640), true);
  Snapshot(main_, "clock-saving-settings");
  Language("DE_DE");
  Show(kMeterSaveSettings);
  Snapshot(main_, "clock-saving-settings-de");
}

}  // namespace
