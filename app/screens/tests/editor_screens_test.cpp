// A click is given as the control reports it: its new state, then
// WM_TX_CLICKED to the view.
// The profile editor and the insulin logbook editor on the screen host's
// test fixture: loading and storing the record, the Tab ring, the leave
// protocol's answers, the saves and their change codes (the main view's
// write service answered by the fixture), and snapshots in English and
// German.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "app/host/tests/host_test_support.h"
#include "app/screens/insulin_log_screen.h"
#include "app/screens/meter_screens.h"
#include "app/screens/tests/screens_test_support.h"
#include "app/screens/profile_screen.h"
#include "controls/tx_library.h"
#include "controls/tx_messages.h"
#include "shell/app_config.h"
#include "shell/device_object.h"
#include "shell/tests/test_support.h"

namespace {

class EditorScreens : public hosttest::HostTest, public ::testing::WithParamInterface<const char*> {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    InitStaticInstances();
    // The program's texts and the control library's, both in the language.
    LoadAssetLanguage(GetParam());
    SetDLLLanguageFile(AssetsFolder() + "lang/" + GetParam() + "_App_Strings.xml");
    SetAppLanguage(GetParam());
    RegisterMeterScreens();
    CreateHost();
    DeviceObject& r = host_->meterData;
    r.setupDone = 1;
    std::strcpy(r.ptname1, "Alex");
    std::strcpy(r.ptname2, "Sample");
    std::strcpy(r.ptid, "");
    r.insulinLogOn = 0;
    r.insulinLogLong = 1;
  }
  void TearDown() override {
    screenstest::UnregisterMeterScreens();
    HostTest::TearDown();
    ReleaseStaticInstances();
  }
  void Show(int id) { screenstest::ShowMeterScreen(host_, ui_, id); }
  std::string Lang() const { return GetParam(); }
  // The text the user should read in the test's language.
  std::string InLanguage(const char* english, const char* german) const {
    return Lang() == "DE_DE" ? german : english;
  }
};

TEST_P(EditorScreens, TheProfileEditor) {
  Show(kMeterProfile);
  auto* view = dynamic_cast<CMeterProfileView*>(host_->profileView);
  ASSERT_NE(view, nullptr);
  Snapshot(*host_, "profile-editor-" + Lang());
  EXPECT_EQ(view->title().GetText(), InLanguage("Profile", "Profil"));
  // The record's texts; an empty field shows its hint and stores as empty.
  EXPECT_EQ(view->Edit(kProfileFirstName)->GetWindowText(), "Alex");
  EXPECT_EQ(view->Edit(kProfileLastName)->GetWindowText(), "Sample");
  EXPECT_EQ(view->profileDirty(), 0);
  // The Tab ring, both ways.
  view->SendMessage(WM_TX_TABEDITCTRL, kProfilePatientId, 0);
  EXPECT_EQ(ui::GetFocus(), view->Edit(kProfileFirstName));
  view->SendMessage(WM_TX_TABEDITCTRL, kProfileFirstName, 1);
  EXPECT_EQ(ui::GetFocus(), view->Edit(kProfilePatientId));
  // Blanks cut; a text longer than its field stops at the field's size.
  view->Edit(kProfileFirstName)->SetText("  Maria ");
  view->Edit(kProfileLastName)->SetText(std::string(100, 'x'));
  view->StoreProfile();
  EXPECT_STREQ(host_->meterData.ptname1, "Maria");
  EXPECT_EQ(std::strlen(host_->meterData.ptname2), sizeof host_->meterData.ptname2 - 1);
  EXPECT_EQ(host_->activeReportSettings->profile.GetString0(), "Maria");
  // A discard reloads the record and answers 0.
  view->SendMessage(WM_TX_EDITEDCTRL, kProfileFirstName, 0);
  EXPECT_EQ(view->profileDirty(), 1);
  std::strcpy(host_->meterData.ptname1, "Alex");
  EXPECT_EQ(view->CanLeave(1, 1), 0);
  EXPECT_EQ(view->Edit(kProfileFirstName)->GetWindowText(), "Alex");
  EXPECT_EQ(view->profileDirty(), 0);
}

TEST_P(EditorScreens, TheInsulinLogbookEditor) {
  Show(kMeterLogBookInsulin);
  auto* view = dynamic_cast<CMeterSetUpLogBookInsulinView*>(host_->logbookInsulinView);
  ASSERT_NE(view, nullptr);
  // The switch stands only with its picture, and the check boxes draw
  // nothing without theirs: the snapshots show what the user sees.
  ASSERT_NE(view->logSwitch().GetSafeHwnd(), nullptr) << "no switch picture in " << tx::GetImagePath("");
  EXPECT_TRUE(tx::LoadPicture(tx::GetImagePath("checked_inactive.PNG")));
  EXPECT_EQ(view->rapidBox().GetWindowText(), InLanguage("Rapid-acting insulin", "Schnellwirksames Insulin"));
  EXPECT_EQ(view->logSwitch().GetState(), 0);
  EXPECT_EQ(view->rapidBox().GetState(), 1);
  EXPECT_EQ(view->longBox().GetState(), 1);
  Snapshot(*host_, "insulin-logbook-off-" + Lang());
  view->logSwitch().SetState(1);
  view->SendMessage(WM_TX_CLICKED, kInsulinSwitchId, 1);
  EXPECT_EQ(view->logSwitch().GetState(), 1);
  EXPECT_EQ(view->changed(), 1);
  // The first check box cannot be cleared, but its click counts.
  host_->meterData.insulinLogOn = 1;
  view->LoadOptions();
  EXPECT_EQ(view->changed(), 0);
  view->rapidBox().SetState(0);
  view->SendMessage(WM_TX_CLICKED, kInsulinRapidBoxId, 0);
  EXPECT_EQ(view->rapidBox().GetState(), 1);
  EXPECT_EQ(view->changed(), 1);
  view->longBox().SetState(0);
  view->SendMessage(WM_TX_CLICKED, kInsulinLongBoxId, 0);
  view->StoreOptions();
  EXPECT_EQ(host_->meterData.insulinLogOn, 1);
  EXPECT_EQ(host_->meterData.insulinLogLong, 0);
  Snapshot(*host_, "insulin-logbook-on-" + Lang());
  // A discard reloads the record and answers 0.
  host_->meterData.insulinLogOn = 0;
  EXPECT_EQ(view->CanLeave(1, 1), 0);
  EXPECT_EQ(view->logSwitch().GetState(), 0);
  EXPECT_EQ(view->changed(), 0);
}

INSTANTIATE_TEST_SUITE_P(Languages, EditorScreens, ::testing::Values("EN_US", "DE_DE"));

}  // namespace
