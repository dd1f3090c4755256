// A backup taken from a simulated meter through the server program of this
// build, the meter's settings changed, and the backup restored: the meter
// holds its old settings again.

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/backup/backup_file.h"
#include "app/backup/backup_flows.h"
#include "app/backup/tests/backup_test_support.h"
#include "app/link/meter_link.h"
#include "app/link/tests/link_test_support.h"
#include "app/link/tv_qel_client.h"
#include "client/qelclient/tests/client_test_support.h"
#include "client/qelclient/tests/server_process.h"
#include "server/common/qel_file.h"
#include "server/drivers/quintara_family.h"
#include "tools/qelsample/sample_meter.h"

using namespace qelclienttest;
using backuptest::ScriptedHost;
using linktest::PlugSampleMeter;
using linktest::StartLinkClientAndRead;
using linktest::StoppingLinkClient;
using linktest::TraceEvents;

namespace {

// The upper bound for waits on the link and on the meter's state file; the check after the restore
// passes a shorter one.
constexpr int kLongWaitMs = 60000;

// Runs a real server process and link client against a simulated meter kept in a folder, while a
// scripted host stands in for the user and the dialogs.
class BackupWithServer : public ShellServicesTest {
 protected:
  void SetUp() override {
    ShellServicesTest::SetUp();
    // The skip leaves SetUp at once and the test body is not run, but TearDown still is, so it
    // cannot count on a client.
    if (!server_.available()) GTEST_SKIP() << "winQelServer not built";
    LoadAssetLanguage("EN_US");
    meters_ = folder_.path() / "meters";
    fs::create_directories(meters_);
    // Set before the test starts the server, since a process gets its environment when it is
    // started.
    setenv(kSimulatedMetersVariable, meters_.c_str(), 1);
    // The host saves as the screen host does: the request goes through the
    // dispatcher, the meter's answer is awaited and the host's record
    // refreshed from the link's.
    host_.save = [this](DeviceObject& request) {
      // Takes out the events gathered so far, so the wait below does not match one left from an
      // earlier read or save.
      events_.take();
      DispatchMeterRequest(*client_, request);
      if (!events_.waitFor("gui 2", kLongWaitMs)) return false;
      // The host's record is refreshed before the results are judged, so it follows the link's
      // record even when a change was refused.
      CopyDeviceObject(host_.HostRecord(), *record_);
      // Only the first changeCount results belong to this request; a single -1 among them makes
      // the save fail.
      for (int i = 0; i < request.changeCount; ++i)
        if (record_->changeResults[i] == -1) return false;
      return true;
    };
  }
  void TearDown() override {
    // The client stops first, while its server is still running. It is null when SetUp skipped or
    // the test ended before creating it.
    if (client_) client_->stopClient();
    server_.stop();
    unsetenv(kSimulatedMetersVariable);
    ShellServicesTest::TearDown();
  }

  // The meter's state as the simulated meter last wrote it, once it
  // satisfies the condition.
  MeterCollectionPtr heldStateWhen(const std::function<bool(const MeterCollection&)>& condition, int ms = kLongWaitMs) {
    MeterCollectionPtr held;
    RecordingClient::waitUntil(
        [&] {
          Bytes bytes = readBytes(meters_ / "m.state");
          // An empty or unreadable state gives a null pointer, which the next line tests before it
          // calls the condition, so polling simply goes on.
          held.reset(bytes.empty() ? nullptr : parseMeterRecords(bytes.data(), bytes.size(), kParseQuiet));
          return held && condition(*held);
        },
        ms);
    return held;
  }

  LogCapture log_;
  // The order of these members matters: the server is built from the folder and the events from
  // the record, so both must be declared, and thus constructed, first.
  ProgramFolder folder_ {"backup_e2e"};
  ServerProcess server_ {folder_};
  fs::path meters_;
  std::unique_ptr<DeviceObject> record_ = std::make_unique<DeviceObject>();
  TraceEvents events_ {record_.get()};
  std::unique_ptr<StoppingLinkClient> client_;
  ScriptedHost host_;
};

// Walks the whole round trip: read the meter, save a backup, change four settings on the meter,
// restore, then compare what the meter holds with the state it began with.
TEST_F(BackupWithServer, ABackupRestoredPutsTheMetersOldSettingsBack) {
  MeterCollectionPtr meter = PlugSampleMeter(meters_, folder_.path(), 71, 10);
  ASSERT_TRUE(meter);

  ASSERT_NE(server_.start({ServerProcess::portOption()}), 0) << server_.output();
  client_ = std::make_unique<StoppingLinkClient>(record_.get());
  ASSERT_TRUE(StartLinkClientAndRead(*client_, folder_.folder(), &events_, *record_, kLongWaitMs)) << server_.output();
  DeviceObject& hostRecord = host_.HostRecord();
  CopyDeviceObject(hostRecord, *record_);
  // A copy by value, taken before the edits, to serve as the reference for the checks at the end.
  const MeterSecond original = *meter->second;

  // Saved.
  const std::string path = GetBackupFolder() + "/before.zrv";
  // Scripts the path the file chooser will answer with; it is set again for the restore.
  host_.files = {path};
  ASSERT_EQ(SaveBackup(hostRecord, host_), 1);

  // The settings are changed on the meter.
  auto edit = std::make_unique<DeviceObject>();
  // The edits go to a separate copy, so the host's record changes only when the save refreshes it.
  CopyDeviceObject(*edit, hostRecord);
  setRecordText(edit->ptname1, "Changed");
  edit->targetLow += 7;
  edit->noteSound = edit->noteSound ? 0 : 1;
  // The remainder keeps the hour valid: 22 becomes 1. A shift of 3 always differs from the old
  // hour.
  edit->reminderHour[0] = (edit->reminderHour[0] + 3) % 24;
  // One change code is sent, so the save above looks at the first result only.
  edit->changeCount = 1;
  edit->changeCodes[0] = 10;
  ASSERT_TRUE(host_.SaveRecordToMeter(*edit)) << server_.output();
  ASSERT_TRUE(heldStateWhen([](const MeterCollection& m) { return recordText(m.second->patientName1) == "Changed"; }));

  // Restored.
  host_.take();
  BACKUP_PATHS paths;
  host_.files = {path};
  ASSERT_TRUE(RestoreBackup(hostRecord, paths, host_)) << server_.output();
  // Checks the order as well as the content: chooser, restore dialog, warning, then a single save.
  // The calls of the earlier steps were taken out before the restore, so they do not show up here.
  EXPECT_EQ(host_.take(), (std::vector<std::string> {
                              "open-file .zrv  in " + GetBackupFolder(), "restore dialog before.zrv",
                              "alert 1081 2: The meter settings will be replaced by the settings of the backup "
                              "file. Do you want to continue?\n\nThe restore switches the insulin calculator off: "
                              "it stays off until it is set up on the meter.",
                              "save to meter: 1 codes 240"}));
  // (The simulated meter writes its state as each record arrives.)
  MeterCollectionPtr held = heldStateWhen([&](const MeterCollection& m) {
    // Waits on several parts of the state together, because the name may already be back while the
    // reminders or notes are still to come.
    return recordText(m.second->patientName1) == recordText(original.patientName1) &&
           meterReminderCount(&m) >= 1 && m.reminders[0].hour == meter->reminders[0].hour &&
           m.second->tagOrderCount == original.tagOrderCount;
  }, 10000);
  ASSERT_TRUE(held) << server_.output();
  EXPECT_EQ(held->second->weeklyTrendLow, original.weeklyTrendLow);
  EXPECT_EQ(held->second->noteSound, original.noteSound);
  ASSERT_GE(meterReminderCount(held.get()), 1u);
  EXPECT_EQ(held->reminders[0].hour, meter->reminders[0].hour);
  // The notes come back in the backup's order.
  ASSERT_EQ(held->second->tagOrderCount, original.tagOrderCount);
  // Order entries count from 1, hence the - 1. The texts are compared rather than the slot
  // numbers, so a note may return in another slot as long as the sequence matches.
  for (int i = 0; i < original.tagOrderCount; ++i)
    EXPECT_EQ(recordText(held->tags[held->second->tagOrder[i] - 1].text),
              recordText(meter->tags[original.tagOrder[i] - 1].text))
        << i;
  // Covers the full array, so unused result entries must be 0 as well.
  for (int i = 0; i < kMaxChangeCodes; ++i) EXPECT_EQ(record_->changeResults[i], 0) << i;
  // The calculator, on before, is off on the meter.
  ASSERT_EQ(meter->second->activeInsulinCalc, 1);
  EXPECT_EQ(held->second->activeInsulinCalc, 0);
}

}  // namespace
