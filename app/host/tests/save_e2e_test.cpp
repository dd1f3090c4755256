// A save through the screen host end to end: the server program of this
// build with a simulated meter, the meter link's client, a poll thread as
// the main view runs it, and SaveRecordToMeter behind the saving dialog.
// The meter takes the change; the meter is pulled while it is silent about
// the change; the meter never answers within the dialog's time-out.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "app/host/saving_dlg.h"
#include "app/host/tests/host_test_support.h"
#include "app/link/meter_link.h"
#include "app/link/tests/link_test_support.h"
#include "app/link/tv_qel_client.h"
#include "shell/app_config.h"
#include "client/qelclient/tests/client_test_support.h"
#include "client/qelclient/tests/server_process.h"
#include "server/common/qel_file.h"
#include "server/drivers/quintara_family.h"
#include "tools/qelsample/sample_meter.h"

using namespace qelclienttest;
using namespace std::chrono_literals;
using linktest::PlugSampleMeter;
using linktest::StartLinkClientAndRead;
using linktest::StoppingLinkClient;

namespace {

constexpr int kLongWaitMs = 60000;

class SaveWithServer : public hosttest::HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    if (!server_.available()) GTEST_SKIP() << "winQelServer not built";
    meters_ = folder_.path() / "meters";
    fs::create_directories(meters_);
    setenv(kSimulatedMetersVariable, meters_.c_str(), 1);
    CreateHost();
    services_.link = record_.get();
  }
  void TearDown() override {
    stopPoll_.store(true);
    if (poll_.joinable()) poll_.join();
    if (client_) client_->stopClient();
    server_.stop();
    unsetenv(kSimulatedMetersVariable);
    HostTest::TearDown();
  }

  // Plugs in a sample meter (with the query faults given, one a line),
  // starts the server, the link and the poll thread, and takes the meter's
  // read into the host as the main view does.
  void Attach(const std::string& faults = {}) {
    ASSERT_TRUE(PlugSampleMeter(meters_, folder_.path(), 33, 10, faults));
    ASSERT_NE(server_.start({ServerProcess::portOption()}), 0) << server_.output();
    client_ = std::make_unique<StoppingLinkClient>(record_.get());
    ASSERT_TRUE(StartLinkClientAndRead(*client_, folder_.folder(), &events_, *record_, kLongWaitMs))
        << server_.output();
    poll_ = std::thread([this] {
      while (!stopPoll_.load()) {
        PollMeterFlags(*host_, *record_);
        std::this_thread::sleep_for(5ms);
      }
    });
    ASSERT_TRUE(RecordingClient::waitUntil([&] { return host_->meterPresent.load() == 1; }, kLongWaitMs));
    ASSERT_EQ(services_.ReadMeterData(0), 1);
  }
  void Unplug() { fs::remove(meters_ / "m.qel"); }

  // The profile editor's save: a new first name.
  CSavingDlg::Options Edit(const std::string& name, int timeoutMs = kSavingTimeoutMs) {
    std::snprintf(host_->meterData.ptname1, sizeof host_->meterData.ptname1, "%s", name.c_str());
    host_->meterData.changeCount = 1;
    host_->meterData.changeCodes[0] = 10;
    CSavingDlg::Options o;
    o.timeoutMs = timeoutMs;
    o.stepMs = 5;
    o.dispatch = [this](DeviceObject& request) { DispatchMeterRequest(*client_, request); };
    return o;
  }
  // The first name the simulated meter holds once it equals name.
  bool MeterHoldsName(const std::string& name, int ms) {
    return RecordingClient::waitUntil(
        [&] {
          Bytes bytes = readBytes(meters_ / "m.state");
          MeterCollectionPtr held(bytes.empty() ? nullptr : parseMeterRecords(bytes.data(), bytes.size(), kParseQuiet));
          return held && held->second && recordText(held->second->patientName1) == name;
        },
        ms);
  }

  LogCapture log_;
  ProgramFolder folder_ {"host_save_e2e"};
  ServerProcess server_ {folder_};
  fs::path meters_;
  std::unique_ptr<DeviceObject> record_ = std::make_unique<DeviceObject>();
  linktest::TraceEvents events_;
  std::unique_ptr<StoppingLinkClient> client_;
  std::thread poll_;
  std::atomic<bool> stopPoll_ {false};
};

TEST_F(SaveWithServer, TheMeterTakesTheNewName) {
  Attach();
  hosttest::AlertAnswerer alerts;
  EXPECT_EQ(SaveRecordToMeter(nullptr, host_, Edit("Changed")), 1) << server_.output();
  EXPECT_TRUE(alerts.Alerts().empty());
  EXPECT_TRUE(MeterHoldsName("Changed", kLongWaitMs));
  // The host's record is the link's answer.
  EXPECT_EQ(std::string(host_->meterData.ptname1), "Changed");
  EXPECT_EQ(host_->meterData.changeResults[0], 0);
  EXPECT_EQ(barShown_.back(), "meter_connected.png");
}

TEST_F(SaveWithServer, AMeterPulledDuringTheSaveIsAFailedSave) {
  // The meter keeps silent about the new name, and is pulled meanwhile.
  Attach("query $ptname, silence -1\n");
  hosttest::AlertAnswerer alerts;
  CSavingDlg::Options o = Edit("Pulled");
  auto dispatch = o.dispatch;
  o.dispatch = [&](DeviceObject& request) {
    dispatch(request);
    std::this_thread::sleep_for(300ms);
    Unplug();
  };
  EXPECT_EQ(SaveRecordToMeter(nullptr, host_, o), 0) << server_.output();
  EXPECT_EQ(alerts.Alerts(),
            std::vector<std::string>({GetLocalizedString(1835) + " | " + GetLocalizedString(1512)}));
  EXPECT_EQ(host_->meterPresent.load(), 0);
}

TEST_F(SaveWithServer, AMeterThatNeverAnswersEndsTheSaveAfterTheTimeOut) {
  Attach("query $ptname, silence -1\n");
  hosttest::AlertAnswerer alerts;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(SaveRecordToMeter(nullptr, host_, Edit("Silent", 1500)), 0) << server_.output();
  // The dialog gave up on its own, well before the meter link did.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 7s);
  EXPECT_EQ(alerts.Alerts(),
            std::vector<std::string>({GetLocalizedString(1835) + " | " + GetLocalizedString(1512)}));
  EXPECT_NE(LogText().find("Save to meter failed: no answer"), std::string::npos);
}

}  // namespace
