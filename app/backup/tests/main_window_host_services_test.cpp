// The main window's side of the flows on the program's own dialogs,
// headless: the file choosers answered by the layer's scripted dialogs, the
// restore dialog and the alert box answered by clicks and keys, the kept
// calculator mode and the host's save. The whole restore runs through the
// real restore dialog.

#include "app/backup/main_window_host_services.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/backup/backup_file.h"
#include "app/backup/backup_flows.h"
#include "app/backup/restore_settings_dlg.h"
#include "app/backup/tests/backup_test_support.h"
#include "app/backup/text_export.h"
#include "app/dialogs/alert_box.h"
#include "app/dialogs/tests/when_shown.h"
#include "app/link/meter_link.h"
#include "shell/app_config.h"
#include "shell/app_paths.h"
#include "shell/dates.h"
#include "shell/tests/test_support.h"
#include "server/common/qel_records.h"

namespace {

using dialogtest::WhenShown;

class MainWindowHostServicesTest : public ShellServicesTest {
 protected:
  void SetUp() override {
    ShellServicesTest::SetUp();
    LoadAssetLanguage("EN_US");
    SetLocaleDateOrderForTesting(0);
    backuptest::StartLog();
    backuptest::LoadSampleMeter(*record_);
  }
  void TearDown() override {
    ui_->Pump();
    ShellServicesTest::TearDown();
  }

  // The host's save as the screen host would run it: what it was handed is
  // kept.
  bool save(DeviceObject& record) {
    saves_.push_back(record.changeCount > 0 ? record.changeCodes[0] : 0);
    CopyDeviceObject(*sent_, record);
    return saveAnswer_;
  }

  ui::HeadlessSession ui_;
  ui::ScriptedDialogs& script_ = ui_->Dialogs();
  std::unique_ptr<DeviceObject> record_ = std::make_unique<DeviceObject>();
  std::unique_ptr<DeviceObject> sent_ = std::make_unique<DeviceObject>();
  int32_t savedInsulinCalculator_ = -1;
  bool saveAnswer_ = true;
  std::vector<int32_t> saves_;
  MainWindowHostServices services_ {*record_, savedInsulinCalculator_,
                                    [this](DeviceObject& r) { return save(r); }};
};

TEST_F(MainWindowHostServicesTest, ARestoreGoesThroughTheRestoreDialogAndTheConfirmation) {
  // A backup of this meter, whose insulin calculator is on, with another
  // name and a note of its own.
  record_->insulinLock2 = 1;
  record_->insulinCalcActive = 1;
  auto backup = std::make_unique<DeviceObject>();
  CopyDeviceObject(*backup, *record_);
  setRecordText(backup->ptname1, "Restored");
  backup->noteOrderCount = 1;
  backup->noteOrder[0] = 0;
  setRecordText(backup->noteTexts[0], "From the backup");
  const std::string path = GetBackupFolder() + "/before.zrv";
  ASSERT_TRUE(WriteBackupFile(*backup, services_, path, false));

  enum Answer { kRestoreAndYes, kRestoreAndCancel, kCancelDialog, kEscapeDialog };
  struct Case {
    Answer answer;
    bool restored;
  };
  const Case cases[] = {{kCancelDialog, false}, {kEscapeDialog, false}, {kRestoreAndCancel, false},
                        {kRestoreAndYes, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    script_.QueueFile(path);
    bool listed = false;
    WhenShown<CRestoreMeterSettingsDlg>([&](CRestoreMeterSettingsDlg& d) {
      listed = d.List().rows().size() > 2 && d.List().rows()[0].value == "before.zrv";
      if (c.answer == kCancelDialog) return ui_->Click(d.CancelButton());
      if (c.answer == kEscapeDialog) return ui_->PressKey(ui::VK_ESCAPE);
      ui_->Click(d.RestoreButton());
      WhenShown<CTxAlertBox>([&](CTxAlertBox& box) {
        EXPECT_EQ(box.TitleLabel().GetText(), GetLocalizedString(1081));
        // The question says that the calculator, on now, is switched off.
        EXPECT_EQ(box.MessageLabel().GetText(), GetLocalizedString(1235) + "\n\n" + GetLocalizedString(2841));
        ui_->PressKey(c.answer == kRestoreAndYes ? ui::VK_RETURN : ui::VK_ESCAPE);
      });
    });
    EXPECT_EQ(RestoreHostBackup(services_), c.restored);
    EXPECT_TRUE(listed);
    ui_->Pump();
  }
  // One send: the restore request with the backup's settings.
  EXPECT_EQ(saves_, std::vector<int32_t> {kChangeRestore});
  EXPECT_EQ(sent_->changeCount, 1);
  EXPECT_STREQ(sent_->ptname1, "Restored");
  EXPECT_STREQ(record_->ptname1, "Restored");
  EXPECT_EQ(record_->insulinCalcActive, 0);
  const int slot = std::clamp(record_->highestNoteSlot, -1, kNoteSlotCount - 1) + 1;
  ASSERT_LT(slot, kNoteSlotCount);
  EXPECT_STREQ(record_->noteTexts[slot], "From the backup");
}

TEST_F(MainWindowHostServicesTest, RefusalsShowTheAlertBoxAndSendNothing) {
  // A file of another kind, then a backup of a meter in another unit.
  const std::string other = dataDir_.file("notes.txt");
  WriteTextFile(other, "x");
  auto backup = std::make_unique<DeviceObject>();
  CopyDeviceObject(*backup, *record_);
  backup->glucoseUnit = record_->glucoseUnit == 1 ? 0 : 1;
  const std::string wrongUnit = GetBackupFolder() + "/other-unit.zrv";
  ASSERT_TRUE(WriteBackupFile(*backup, services_, wrongUnit, false));

  const std::pair<std::string, int> cases[] = {{other, 1297}, {wrongUnit, 1300}};
  for (const auto& [path, message] : cases) {
    SCOPED_TRACE(path);
    script_.QueueFile(path);
    bool shown = false;
    WhenShown<CTxAlertBox>([&, message = message](CTxAlertBox& box) {
      shown = true;
      EXPECT_EQ(box.TitleLabel().GetText(), GetLocalizedString(1240));
      EXPECT_EQ(box.MessageLabel().GetText(), GetLocalizedString(message));
      EXPECT_FALSE(box.Button(2).IsWindowVisible());  // one button
      ui_->Click(box.Button(0));
    });
    EXPECT_FALSE(RestoreHostBackup(services_));
    EXPECT_TRUE(shown);
    ui_->Pump();
  }
  EXPECT_TRUE(saves_.empty());
  // Cancelling the chooser ends the restore quietly.
  EXPECT_FALSE(RestoreHostBackup(services_));
  EXPECT_EQ(script_.fileRequests.size(), 3u);
}

TEST_F(MainWindowHostServicesTest, SavingTakesTheKeptCalculatorModeAndTheChosenName) {
  const std::string folder = GetBackupFolder();
  struct Case {
    int32_t saved;  // the host's savedInsulinCalculator
    std::optional<int32_t> kept;
    int32_t hostMode;  // the host's mode after the save (no calculator on the meter)
  };
  const Case cases[] = {{-1, std::nullopt, 0}, {2, 2, 2}, {0, 0, 0}};
  record_->insulinLock2 = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.saved);
    savedInsulinCalculator_ = c.saved;
    EXPECT_EQ(services_.KeptInsulinCalcActive(), c.kept);
    record_->insulinCalcActive = 1;
    script_.QueueFile(folder + "/chosen");
    // The user learns where the backup went.
    std::string told;
    WhenShown<CTxAlertBox>([&](CTxAlertBox& box) {
      told = box.MessageLabel().GetText();
      ui_->PressKey(ui::VK_RETURN);
    });
    EXPECT_EQ(SaveHostBackup(services_), 1);
    EXPECT_EQ(told, "The backup was saved as " + folder + "/chosen.zrv.");
    EXPECT_EQ(record_->insulinCalcActive, c.hostMode);
    // The file holds the record as it was.
    auto read = std::make_unique<DeviceObject>();
    ASSERT_TRUE(ReadBackupFile(*read, services_, folder + "/chosen.zrv", false));
    EXPECT_EQ(read->insulinCalcActive, 1);
  }
  ASSERT_EQ(script_.fileRequests.size(), 3u);
  EXPECT_TRUE(script_.fileRequests[0].save && script_.fileRequests[0].overwritePrompt);
  EXPECT_EQ(script_.fileRequests[0].fileName, BuildBackupFileName(3, *record_));
  // Cancelled: nothing written.
  EXPECT_EQ(SaveHostBackup(services_), 0);
}

TEST_F(MainWindowHostServicesTest, TheExportCommandWorksOnACopyOfTheLinksRecord) {
  const std::string exports = GetSharedDataFilePath(kExportFolderName);
  // No finished read to copy: nothing is asked.
  EXPECT_FALSE(ExportLinkMeterData(services_, [](DeviceObject&) { return false; }));
  EXPECT_FALSE(ExportLinkMeterData(services_));  // no meter link in this test
  EXPECT_TRUE(script_.fileRequests.empty());
  script_.QueueFile(exports + "/meter");
  std::string told;
  WhenShown<CTxAlertBox>([&](CTxAlertBox& box) {
    told = box.MessageLabel().GetText();
    ui_->PressKey(ui::VK_RETURN);
  });
  EXPECT_TRUE(ExportLinkMeterData(services_, [&](DeviceObject& copy) {
    CopyDeviceObject(copy, *record_);
    return true;
  }));
  EXPECT_EQ(told, "The meter data was exported to " + exports + "/meter.txt.");
  EXPECT_GT(ReadBinaryFile(exports + "/meter.txt").size(), 1000u);
}

TEST_F(MainWindowHostServicesTest, WithoutAHostSaveNothingIsReportedSent) {
  MainWindowHostServices bare(*record_, savedInsulinCalculator_, {});
  EXPECT_FALSE(bare.SaveRecordToMeter(*record_));
  EXPECT_EQ(&bare.HostRecord(), record_.get());
  saveAnswer_ = false;
  EXPECT_FALSE(services_.SaveRecordToMeter(*record_));
  saveAnswer_ = true;
  EXPECT_TRUE(services_.SaveRecordToMeter(*record_));
}

TEST_F(MainWindowHostServicesTest, AWorkersAlertAndSaveRunOnTheGuiThread) {
  std::thread::id alertThread, saveThread;
  MainWindowHostServices services(*record_, savedInsulinCalculator_, [&](DeviceObject&) {
    saveThread = std::this_thread::get_id();
    return true;
  });
  WhenShown<CTxAlertBox>([&](CTxAlertBox& box) {
    alertThread = std::this_thread::get_id();
    ui_->Click(box.Button(0));
  });
  bool answered = false, saved = false;
  std::thread worker([&] {
    answered = services.ShowAlert(1523, "From a worker", 3);
    saved = services.SaveRecordToMeter(*record_);
  });
  ui::WaitServingMessages([&] {
    worker.join();
    return true;
  });
  EXPECT_TRUE(answered);
  EXPECT_TRUE(saved);
  EXPECT_EQ(alertThread, std::this_thread::get_id());
  EXPECT_EQ(saveThread, std::this_thread::get_id());
}

}  // namespace
