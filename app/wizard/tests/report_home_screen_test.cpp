// The report home (report screen 9) and the report ready screen (report
// screen 1) on the host fixture: their windows beside the background panel
// with the meter pane, their buttons' ways on, the tab they mark and their
// snapshots in English and German.

#include <gtest/gtest.h>

#include "app/host/navigation.h"
#include "app/screens/background_panel.h"
#include "app/screens/meter_view.h"
#include "app/wizard/report_home_screen.h"
#include "app/wizard/tests/report_screens_test_support.h"
#include "app/dialogs/status_bar_view.h"
#include "controls/tx_messages.h"
#include "shell/report_settings.h"

namespace {

using wizardtest::ReportScreensTest;

class ReportHome : public ReportScreensTest {
 protected:
  CReportMeterConnectedView* Home() { return Slot<CReportMeterConnectedView>(kReportReadyScreen); }
  CReportReadyView* Ready() { return Slot<CReportReadyView>(kReportReady); }
  // Whether the strip holds the link (the report menu's 1010, the meter menu's 1528).
  bool StripHas(int code) {
    return host_->navigationView && host_->navigationView->pane() &&
           host_->navigationView->pane()->FindLink(code) != nullptr;
  }
  // Whether the status bar shows a button with the id.
  bool StatusButtonShown(ui::UINT id) {
    std::vector<ui::Window*> all {bar_};
    for (size_t i = 0; i < all.size(); ++i)
      for (ui::Window* c : all[i]->GetChildren()) all.push_back(c);
    for (ui::Window* w : all)
      if (w->GetDlgCtrlID() == id && w->IsWindowVisible()) return true;
    return false;
  }
};

TEST_F(ReportHome, ThePrintAndCreateButtonsShowOnlyOnTheCreateReportsScreen) {
  Show(kReportReadyScreen);
  host_->reportsChosen = 1;
  const int codes[] = {kNavPrefTimeframe, kNavCreateReports, kNavPrefGlucoseTarget, kNavPrefAutoSave,
                       kNavPrefPrintColor, kNavPrefQuickPrint};
  for (int code : codes) {
    SCOPED_TRACE(code);
    host_->OnLabelClick(0, code);
    ui_.Pump();
    const bool shown = code == kNavCreateReports;
    EXPECT_EQ(StatusButtonShown(kStatusReportsFirst), shown);
    EXPECT_EQ(StatusButtonShown(kStatusReportsSecond), shown);
  }
  Show(kReportReady);
  EXPECT_FALSE(StatusButtonShown(kStatusReportsSecond));
}

TEST_F(ReportHome, StandsBesideThePanelWithTheReportMenuAndMarksTheReportTab) {
  Show(kReportReadyScreen);
  CReportMeterConnectedView* home = Home();
  ASSERT_NE(home, nullptr);
  // Host 1024 x 640: the view at (0.18 W, 0, 0.5 W wide), the panel over the right 30 %.
  EXPECT_EQ(InHost(home), ui::Rect(184, 0, 696, 640));
  ASSERT_NE(host_->backgroundPanel, nullptr);
  EXPECT_EQ(InHost(host_->backgroundPanel), ui::Rect(717, 0, 1024, 640));
  EXPECT_NE(dynamic_cast<CMeterView*>(host_->meterPane), nullptr);
  EXPECT_TRUE(StripHas(kNavCreateReports));
  EXPECT_EQ(services_.reportTabMarks, 1);
  // The create button 60 pixels wider than its caption needs, 64 pixels above the manage icon's top.
  EXPECT_GE(home->createButton().GetRectInParent().Width(), 180);
  EXPECT_EQ(home->manageButton().GetRectInParent().left, 105);
}

TEST_F(ReportHome, CreateOpensTheCreateReportsScreenWithThePrintCommandAvailable) {
  Show(kReportReadyScreen);
  ui_.Click(Home()->createButton());
  ui_.Pump();
  EXPECT_EQ(Current(), "2.10");
  EXPECT_EQ(host_->currentMenuCode, kNavCreateReports);
  EXPECT_EQ(host_->createReportsOpened, 1);
  EXPECT_TRUE(StripHas(kNavCreateReports));
  EXPECT_EQ(Home(), nullptr);
}

TEST_F(ReportHome, ManageOpensTheReportSet) {
  Show(kReportReadyScreen);
  ui_.Click(Home()->manageButton());
  ui_.Pump();
  EXPECT_EQ(Current(), "2.12");
  EXPECT_EQ(host_->currentMenuCode, kNavReportSet);
  EXPECT_EQ(host_->createReportsOpened, 0);
}

TEST_F(ReportHome, GermanMovesTheCreateHeadingAndGrowsTheManageText) {
  Show(kReportReadyScreen);
  const int englishHeadingRight = Home()->createHeading().GetRectInParent().right;
  const int englishTextHeight = Home()->manageText().GetRectInParent().Height();
  SnapshotMain("wizard-report-home-en");
  Show(kReportReady);
  Language("DE_DE");
  Show(kReportReadyScreen);
  EXPECT_EQ(englishHeadingRight, 493);
  EXPECT_EQ(Home()->createHeading().GetRectInParent().right, 603);
  EXPECT_EQ(Home()->manageText().GetRectInParent().Height(), englishTextHeight + 16);
  SnapshotMain("wizard-report-home-de");
}

TEST_F(ReportHome, TheReadyScreenHasAnEmptyStripAndButtonsOfOneWidth) {
  Show(kReportReady);
  CReportReadyView* ready = Ready();
  ASSERT_NE(ready, nullptr);
  ASSERT_NE(host_->navigationView, nullptr);
  EXPECT_FALSE(StripHas(kNavCreateReports));
  EXPECT_FALSE(StripHas(kNavProfile));
  EXPECT_NE(host_->meterPane, nullptr);
  const ui::Rect wizard = ready->wizardButton().GetRectInParent();
  const ui::Rect meter = ready->meterButton().GetRectInParent();
  EXPECT_EQ(wizard.Width(), meter.Width());
  EXPECT_EQ(wizard.left, 20);
  EXPECT_GE(meter.left, wizard.right + 20);
  // The wizard's button says what it opens: not the report home's "Create
  // reports", which opens another screen.
  EXPECT_EQ(ready->wizardButton().GetWindowText(), GetLocalizedString(2860));
  EXPECT_NE(ready->wizardButton().GetWindowText(), GetLocalizedString(1062));
  SnapshotMain("wizard-report-ready-en");
  Language("DE_DE");
  Show(kReportReadyScreen);
  Show(kReportReady);
  EXPECT_EQ(Ready()->wizardButton().GetRectInParent().Width(), Ready()->meterButton().GetRectInParent().Width());
  SnapshotMain("wizard-report-ready-de");
}

TEST_F(ReportHome, TheReadyScreenStartsTheWizard) {
  Show(kReportReady);
  ui_.Click(Ready()->wizardButton());
  ui_.Pump();
  EXPECT_EQ(Current(), "2.2");
  // Only started: the report tab still offers it.
  EXPECT_TRUE(ReportWizardStillOffered());
}

TEST_F(ReportHome, TheReadyScreensMeterButtonOpensTheProfileOfASetUpMeter) {
  host_->meterMenuShown = 1;
  Show(kReportReady);
  ui_.Click(Ready()->meterButton());
  ui_.Pump();
  EXPECT_EQ(Current(), "1.6");
  EXPECT_EQ(host_->currentMenuCode, kNavProfile);
  EXPECT_EQ(services_.meterTabMarks, 1);
  // The wizard turned down: the report tab no longer offers it.
  EXPECT_FALSE(ReportWizardStillOffered());
  // The profile editor made its own meter menu strip.
  EXPECT_TRUE(StripHas(kNavProfile));
}

TEST_F(ReportHome, TheReadyScreensMeterButtonOpensTheSetUpOfAMeterNeverSetUp) {
  host_->meterData.setupDone = 0;
  Show(kReportReady);
  ui_.Click(Ready()->meterButton());
  ui_.Pump();
  EXPECT_EQ(Current(), "1.2");
  EXPECT_EQ(services_.meterTabMarks, 1);
}

}  // namespace
