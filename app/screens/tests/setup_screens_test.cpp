// The guided set-up on the screen host's test fixture: the set-up home's
// start button (and its no-meter redirect), the name page's edits and what
// it stores, the date and time page's choices, the ready page and the leave
// question's stay and discard. Writing to the meter is covered end to end.

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <regex>
#include <string>

#include "app/dialogs/alert_box.h"
#include "app/host/tests/host_test_support.h"
#include "app/screens/meter_screens.h"
#include "app/screens/tests/screens_test_support.h"
#include "app/screens/setup_screens.h"
#include "controls/tx_dropdown.h"
#include "controls/tx_edit.h"
#include "controls/tx_library.h"
#include "controls/tx_messages.h"
#include "controls/tx_selection.h"
#include "shell/app_config.h"
#include "shell/device_object.h"

namespace {

using hosttest::ModalHelper;

class GuidedSetup : public screenstest::MeterScreensTest {
 protected:
  void SetUp() override {
    MeterScreensTest::SetUp();
    DeviceObject& r = host_->meterData;
    r.setupDone = 0;
    r.state = 8;
    std::strcpy(r.serial, "SN8471206");
    r.clktyp = 0;
    r.languageCount = 3;
    r.languageCodes[0] = 1;
    r.languageCodes[1] = 4;
    r.languageCodes[2] = 7;
    r.lang = 4;
    host_->meterPresent.store(1);
  }

  void Go(int screen) {
    CActionController::GetInstance().GoToScreen(kGroupMeter, screen, true, host_);
    ui_.Pump();
  }
  CMeterGuidedSetupEnterNameView* NamePage() {
    return dynamic_cast<CMeterGuidedSetupEnterNameView*>(host_->setupNameView);
  }
  CMeterGuidedSetupTimeView* TimePage() { return dynamic_cast<CMeterGuidedSetupTimeView*>(host_->setupTimeView); }
  CMeterGuidedSetupReadyToSaveView* ReadyPage() {
    return dynamic_cast<CMeterGuidedSetupReadyToSaveView*>(host_->setupReadyView);
  }
  void Type(CTxEdit& e, const std::string& text) {
    ui_.Click(e);
    ui_.TypeText(text);
    ui_.Pump();
  }
  void Press(ui::Window& page, ui::UINT id) {
    page.SendMessage(WM_TX_CLICKED, id, 0);
    ui_.Pump();
  }
  CTxComboCtrl* LanguageList() {
    return dynamic_cast<CTxComboCtrl*>(TimePage()->languagePanel()->GetControl(kSetupLanguageList));
  }
  CTxRadioCtrl* Radio(ui::UINT id) {
    return dynamic_cast<CTxRadioCtrl*>(TimePage()->clockPanel()->GetControl(id));
  }
  void Picture(const std::string& name) {
    ui_.Pump();
    Snapshot(*host_, "screens-setup-" + name);
  }
};

// Answers the leave question: "save", "discard" or "stay"; records it.
class LeaveAnswer {
 public:
  explicit LeaveAnswer(std::string answer)
      : helper_([this, answer] {
          auto* box = dynamic_cast<CTxAlertBox*>(ui::GetActiveWindow());
          if (!box || !box->GetSafeHwnd()) return false;
          asked.push_back(box->TitleLabel().GetText() + " | " + box->MessageLabel().GetText());
          if (answer == "discard") box->secondChoice = 1;
          box->EndDialog(answer == "stay" ? ui::IDCANCEL : ui::IDOK);
          return false;
        }) {}
  std::vector<std::string> asked;

 private:
  ModalHelper helper_;
};

TEST_F(GuidedSetup, HomeShowsItsPanelAndStartLeadsToTheNamePage) {
  Go(kMeterSetupHome);
  auto* home = dynamic_cast<CCenterScreenView*>(host_->setupHomeView);
  ASSERT_NE(home, nullptr);
  EXPECT_NE(host_->backgroundPanel, nullptr);
  EXPECT_NE(host_->meterPane, nullptr);
  EXPECT_EQ(home->heading().GetText(), GetLocalizedString(1328));
  EXPECT_EQ(home->startButton().GetWindowText(), GetLocalizedString(1271));
  EXPECT_TRUE(home->supportBlock().IsWindowVisible());
  // The button sits 16 pixels under the explanation (English: no extra).
  EXPECT_EQ(home->startButton().GetRectInParent().top, 142);
  Picture("home");

  const int focus = services_.focusCount;
  ui_.Click(home->startButton());
  ui_.Pump();
  EXPECT_EQ(Current(), "1.2");
  ASSERT_NE(NamePage(), nullptr);
  EXPECT_EQ(host_->setupHomeView, nullptr);
  EXPECT_GT(services_.focusCount, focus);
}

TEST_F(GuidedSetup, StartWithoutMeterShowsTheNoMeterScreenAndRecordsIt) {
  Go(kMeterSetupHome);
  auto* home = dynamic_cast<CCenterScreenView*>(host_->setupHomeView);
  ASSERT_NE(home, nullptr);
  host_->meterPresent.store(0);
  host_->informaticsRedirect.store(1);
  home->StartSetup();
  ui_.Pump();
  // What is shown is what the host records: screen 19, not 2.
  EXPECT_EQ(Current(), "1.19");
  EXPECT_NE(host_->meterInfoView, nullptr);
  EXPECT_EQ(host_->quickPrintArmed, 1);
  // The meter is back: a request for the name page builds it.
  host_->meterPresent.store(1);
  host_->informaticsRedirect.store(0);
  CActionController::GetInstance().GoToScreen(kGroupMeter, kMeterSetupName, false, host_);
  ui_.Pump();
  EXPECT_NE(NamePage(), nullptr);
}

TEST_F(GuidedSetup, NamePageFiltersLimitsTrimsAndStoresOnlyWhatWasTyped) {
  std::strcpy(host_->meterData.ptname2, "Earlier");
  Go(kMeterSetupName);
  CMeterGuidedSetupEnterNameView* page = NamePage();
  ASSERT_NE(page, nullptr);
  CTxEdit* first = page->Edit(kSetupFirstName);
  CTxEdit* initial = page->Edit(kSetupInitial);
  CTxEdit* last = page->Edit(kSetupLastName);
  CTxEdit* id = page->Edit(kSetupPatientId);
  ASSERT_TRUE(first && initial && last && id);
  EXPECT_EQ(last->GetText(), "Earlier");
  EXPECT_TRUE(first->IsHintedText());
  Picture("name-empty");

  // Nothing changed yet: Next stores nothing.
  Press(*page, kSetupNextButton);
  EXPECT_EQ(Current(), "1.3");
  EXPECT_EQ(host_->setupDirty, 0);
  Go(kMeterSetupName);
  page = NamePage();
  first = page->Edit(kSetupFirstName);
  initial = page->Edit(kSetupInitial);
  last = page->Edit(kSetupLastName);
  id = page->Edit(kSetupPatientId);

  Type(*first, "Anna7 Lena");        // digits and blanks refused
  Type(*initial, "QR");              // one letter
  Type(*id, "AB-12345678901234567");  // letters and digits, 16 at most
  EXPECT_EQ(first->GetText(), "AnnaLena");
  EXPECT_EQ(initial->GetText(), "Q");
  EXPECT_EQ(id->GetText(), "AB12345678901234");
  EXPECT_EQ(page->pageDirty, 1);
  // A last name of blanks around the text (pasted) is stored trimmed.
  last->SetText("  Berg ");
  Picture("name-filled");

  Press(*page, kSetupNextButton);
  const DeviceObject& r = host_->meterData;
  EXPECT_STREQ(r.ptname1, "AnnaLena");
  EXPECT_STREQ(r.ptname3, "Q");
  EXPECT_STREQ(r.ptname2, "Berg");
  EXPECT_STREQ(r.ptid, "AB12345678901234");
  EXPECT_EQ(host_->setupDirty, 1);
  EXPECT_EQ(Current(), "1.3");

  // Shown again: the page loads what the record holds.
  Go(kMeterSetupName);
  EXPECT_EQ(NamePage()->Edit(kSetupFirstName)->GetText(), "AnnaLena");
  EXPECT_EQ(NamePage()->pageDirty, 1);
}

TEST_F(GuidedSetup, NamePageTabRing) {
  Go(kMeterSetupName);
  CMeterGuidedSetupEnterNameView* page = NamePage();
  ASSERT_NE(page, nullptr);
  page->SendMessage(WM_TX_TABEDITCTRL, kSetupFirstName, 1);
  EXPECT_EQ(ui::GetFocus(), page->Edit(kSetupPatientId));
  page->SendMessage(WM_TX_TABEDITCTRL, kSetupPatientId, 0);
  EXPECT_EQ(ui::GetFocus(), page->Edit(kSetupFirstName));
  page->SendMessage(WM_TX_TABEDITCTRL, kSetupInitial, 0);
  EXPECT_EQ(ui::GetFocus(), page->Edit(kSetupLastName));
}

TEST_F(GuidedSetup, TimePageLoadsTheChoicesAndStoresClockFormatAndLanguage) {
  Go(kMeterSetupTime);
  CMeterGuidedSetupTimeView* page = TimePage();
  ASSERT_NE(page, nullptr);
  // clktyp 0: 24-hour, the time as "HH:MM".
  EXPECT_EQ(page->use12Hour, 0);
  EXPECT_EQ(Radio(kSetupRadio24Hour)->GetState(), 1);
  EXPECT_EQ(Radio(kSetupRadio12Hour)->GetState(), 0);
  EXPECT_TRUE(std::regex_match(page->timeLabel().GetText(), std::regex("[0-2][0-9]:[0-5][0-9]")))
      << page->timeLabel().GetText();
  EXPECT_FALSE(page->dateLabel().GetText().empty());
  ASSERT_NE(LanguageList(), nullptr);
  ASSERT_EQ(LanguageList()->GetCount(), 3);
  EXPECT_EQ(LanguageList()->GetString(1), GetAppConfigValue("4"));
  EXPECT_EQ(LanguageList()->GetSelection(), 1);
  EXPECT_EQ(page->pageDirty, 0);
  Picture("time");

  // 12-hour: the label follows at the next tick.
  ui_.Click(*Radio(kSetupRadio12Hour));
  ui_.Pump();
  EXPECT_EQ(Radio(kSetupRadio12Hour)->GetState(), 1);
  EXPECT_EQ(Radio(kSetupRadio24Hour)->GetState(), 0);
  EXPECT_EQ(page->pageDirty, 1);
  ui_.AdvanceClock(1100);
  ui_.Pump();
  EXPECT_TRUE(std::regex_match(page->timeLabel().GetText(), std::regex("[01][0-9]:[0-5][0-9] (am|pm)")))
      << page->timeLabel().GetText();
  LanguageList()->SetSelection(2);
  host_->meterData.year = 3;
  Press(*page, kSetupNextButton);
  const DeviceObject& r = host_->meterData;
  EXPECT_EQ(r.clktyp, 1);
  EXPECT_EQ(r.lang, 7);
  EXPECT_GE(r.year, 25);
  EXPECT_EQ(host_->setupDirty, 1);
  EXPECT_EQ(Current(), "1.4");

  // Back from the date and time page stores too and goes to the name page.
  Go(kMeterSetupTime);
  EXPECT_EQ(TimePage()->use12Hour, 1);
  LanguageList()->SetSelection(0);
  Press(*TimePage(), kSetupBackButton);
  EXPECT_EQ(host_->meterData.lang, 1);
  EXPECT_EQ(Current(), "1.2");
}

TEST_F(GuidedSetup, WithoutTheComputersLocalTimeTheClockIsNotStoredAndTheUserIsTold) {
  Go(kMeterSetupTime);
  ASSERT_NE(TimePage(), nullptr);
  DeviceObject& r = host_->meterData;
  r.year = 3;
  r.month = 4;
  r.day = 5;
  r.hour = 6;
  r.minute = 7;
  ui_.Click(*Radio(kSetupRadio12Hour));
  LanguageList()->SetSelection(2);
  {
    LeaveAnswer ok("save");
    // A time far beyond any calendar has no local time.
    EXPECT_FALSE(TimePage()->StoreDateTimeAt(std::numeric_limits<int64_t>::max()));
    EXPECT_EQ(ok.asked, std::vector<std::string>({GetLocalizedString(1353) + " | " + GetLocalizedString(2091)}));
  }
  // The set-up's save then leaves the meter's clock alone.
  EXPECT_EQ(host_->setupClockUnread, 1);
  // The meter's clock stays; the format and the language are stored.
  EXPECT_EQ(std::vector<int>({r.year, r.month, r.day, r.hour, r.minute}), std::vector<int>({3, 4, 5, 6, 7}));
  EXPECT_EQ(r.clktyp, 1);
  EXPECT_EQ(r.lang, 7);
  // With the local time it is stored as before, without a word.
  {
    LeaveAnswer none("save");
    EXPECT_TRUE(TimePage()->StoreDateTimeAt(std::time(nullptr)));
    EXPECT_TRUE(none.asked.empty());
  }
  EXPECT_EQ(host_->setupClockUnread, 0);
  EXPECT_GE(r.year, 25);
}

TEST_F(GuidedSetup, TimePageWithAnUnknownOrNoLanguage) {
  host_->meterData.lang = 9;
  Go(kMeterSetupTime);
  ASSERT_NE(TimePage(), nullptr);
  EXPECT_EQ(LanguageList()->GetSelection(), 0);
  Press(*TimePage(), kSetupNextButton);
  EXPECT_EQ(host_->meterData.lang, 1);

  host_->meterData.languageCount = 0;
  host_->meterData.lang = 5;
  Go(kMeterSetupTime);
  EXPECT_EQ(LanguageList()->GetCount(), 0);
  Press(*TimePage(), kSetupNextButton);
  EXPECT_EQ(host_->meterData.lang, 5);
}

TEST_F(GuidedSetup, ReadyPageBackAndItsTexts) {
  Go(kMeterSetupReadyToSave);
  CMeterGuidedSetupReadyToSaveView* page = ReadyPage();
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->title().GetText(), GetLocalizedString(1228));
  EXPECT_EQ(page->button(kSetupNextButton).GetWindowText(), GetLocalizedString(1245));
  EXPECT_EQ(page->button(kSetupFinishButton).GetWindowText(), GetLocalizedString(1101));
  Picture("ready");
  Press(*page, kSetupBackButton);
  EXPECT_EQ(Current(), "1.3");
}

TEST_F(GuidedSetup, LeaveQuestionStayStoresThePageAndWritesNothing) {
  Go(kMeterSetupName);
  Type(*NamePage()->Edit(kSetupFirstName), "Mia");
  int answer = -1;
  {
    LeaveAnswer stay("stay");
    answer = NamePage()->ConfirmLeave(0);
    EXPECT_EQ(stay.asked.size(), 1u);
  }
  EXPECT_EQ(answer, kLeaveStay);
  EXPECT_STREQ(host_->meterData.ptname1, "Mia");
  EXPECT_EQ(services_.writes, 0);
  EXPECT_EQ(Current(), "1.2");

  // Leaving by the tab bar asks the page and stays.
  {
    LeaveAnswer stay("stay");
    EXPECT_EQ(CanSaveGuidedSetup(host_), 0);
    EXPECT_EQ(stay.asked.size(), 1u);
  }
  // Once the set-up is done nothing is asked.
  host_->meterData.setupDone = 1;
  EXPECT_EQ(CanSaveGuidedSetup(host_), 1);
}

TEST_F(GuidedSetup, DiscardOnTheNamePageDropsEveryPagesEditsAndGoesHome) {
  // The meter's own record (the refresh copies it) holds a name.
  DeviceObject link;
  CopyDeviceObject(link, host_->meterData);
  std::strcpy(link.ptname1, "Meter");
  services_.link = &link;
  Go(kMeterSetupTime);
  TimePage()->SendMessage(WM_TX_CLICKED, kSetupRadio12Hour, 0);
  Press(*TimePage(), kSetupBackButton);
  ASSERT_EQ(host_->meterData.clktyp, 1);
  Type(*NamePage()->Edit(kSetupFirstName), "Mia");
  {
    LeaveAnswer discard("discard");
    Press(*NamePage(), kSetupFinishButton);
  }
  EXPECT_EQ(Current(), "1.1");
  EXPECT_NE(host_->setupHomeView, nullptr);
  EXPECT_EQ(host_->setupDirty, 0);
  EXPECT_EQ(host_->meterData.clktyp, 0);
  // The record holds the meter's name again, not the typed one and not none.
  EXPECT_STREQ(host_->meterData.ptname1, "Meter");
  EXPECT_EQ(services_.writes, 1);
}

TEST_F(GuidedSetup, AFailedRefreshKeepsTheNames) {
  // No meter copy arrives: the names typed so far are not lost.
  services_.link = nullptr;
  Go(kMeterSetupName);
  Type(*NamePage()->Edit(kSetupFirstName), "Mia");
  Press(*NamePage(), kSetupNextButton);
  Go(kMeterSetupName);
  EXPECT_EQ(NamePage()->RefreshNamesFromMeter(), 0);
  EXPECT_STREQ(host_->meterData.ptname1, "Mia");
}

TEST_F(GuidedSetup, DiscardOnTheReadyPageClearsNamesAndId) {
  DeviceObject link;
  CopyDeviceObject(link, host_->meterData);
  std::strcpy(link.ptname1, "Meter");
  std::strcpy(link.ptid, "M-1");
  services_.link = &link;
  std::strcpy(host_->meterData.ptname1, "Typed");
  Go(kMeterSetupReadyToSave);
  {
    LeaveAnswer discard("discard");
    Press(*ReadyPage(), kSetupFinishButton);
  }
  EXPECT_EQ(Current(), "1.1");
  EXPECT_STREQ(host_->meterData.ptname1, "");
  EXPECT_STREQ(host_->meterData.ptid, "");
  EXPECT_EQ(host_->setupDirty, 0);
}

// In German the home screen's heading is 33 pixels taller and the button
// 53 lower; every page's texts still fit.
TEST_F(GuidedSetup, GermanLayout) {
  LoadAssetLanguage("DE_DE");
  Go(kMeterSetupHome);
  auto* home = dynamic_cast<CCenterScreenView*>(host_->setupHomeView);
  ASSERT_NE(home, nullptr);
  EXPECT_EQ(home->heading().GetRectInParent().Height(), 85);
  EXPECT_EQ(home->startButton().GetRectInParent().top, 195);
  Picture("home-de");
  Go(kMeterSetupName);
  Picture("name-de");
  Go(kMeterSetupTime);
  ASSERT_NE(TimePage(), nullptr);
  EXPECT_EQ(TimePage()->title().GetRectInParent().Height(), 73);
  Picture("time-de");
  Go(kMeterSetupReadyToSave);
  Picture("ready-de");
}

}  // namespace
