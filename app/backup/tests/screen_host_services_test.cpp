// The services made from the screen host use the host's record and its kept
// calculator mode, and show the restore dialog over the host's record.

#include "app/backup/screen_host_services.h"

#include <gtest/gtest.h>

#include <memory>

#include "app/backup/restore_settings_dlg.h"
#include "app/backup/tests/backup_test_support.h"
#include "app/host/ui_renderer.h"
#include "shell/tests/test_support.h"

namespace {

class ScreenHostServicesTest : public ShellServicesTest {
 protected:
  void SetUp() override {
    ShellServicesTest::SetUp();
    LoadAssetLanguage("EN_US");
  }
  ui::HeadlessSession ui_;
};

TEST_F(ScreenHostServicesTest, TheHostsRecordAndKeptModeAreServed) {
  auto host = std::make_unique<CUIRenderer>();
  std::unique_ptr<MainWindowHostServices> services = MakeScreenHostServices(*host);
  EXPECT_EQ(&services->HostRecord(), &host->meterData);
  EXPECT_EQ(services->KeptInsulinCalcActive(), std::nullopt);
  host->savedInsulinCalculator = 2;
  EXPECT_EQ(services->KeptInsulinCalcActive(), 2);

  // The restore dialog lists against the host's record: a meter without the
  // calculator has its calculator mode cleared.
  auto backup = std::make_unique<DeviceObject>();
  backuptest::LoadSampleMeter(*backup);
  host->meterData.insulinLock2 = 0;
  host->meterData.insulinCalcActive = 1;
  bool shown = false;
  ui::PostTask([&] {
    auto* dialog = dynamic_cast<CRestoreMeterSettingsDlg*>(ui::GetActiveWindow());
    ASSERT_NE(dialog, nullptr);
    shown = dialog->List().rows().size() > 10;
    ui_->Click(dialog->CancelButton());
  });
  EXPECT_FALSE(services->RunRestoreSettingsDialog(*backup, BACKUP_PATHS {"a.zrv", ""}));
  EXPECT_TRUE(shown);
  EXPECT_EQ(host->meterData.insulinCalcActive, 0);
}

}  // namespace
