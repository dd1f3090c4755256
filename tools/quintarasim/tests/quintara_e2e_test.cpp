// The server program with simulated current-family meters plugged into its
// HID device access (QEL_SIMULATED_METERS): a client logs in, sees the
// attach with the serial number, reads, and gets every record the meter
// holds; pulling the meter out gives a detach.

#include <gtest/gtest.h>

#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "client/qelclient/qel_client.h"
#include "client/qelclient/tests/client_test_support.h"
#include "client/qelclient/tests/server_process.h"
#include "server/common/qel_file.h"
#include "server/common/qel_records.h"
#include "server/drivers/quintara_family.h"
#include "tools/qelsample/sample_meter.h"
#include "tools/quintarasim/quintara_meter_sim.h"

using namespace qelclienttest;

namespace {

class SimulatedMeters : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!server_.available()) GTEST_SKIP() << "winQelServer not built";
    meters_ = folder_.path() / "meters";
    fs::create_directories(meters_);
    // The server started by this test process finds its meters here.
    setenv(kSimulatedMetersVariable, meters_.c_str(), 1);
    client_.onSync = [this](int clientRef) {
      if (QELClientSlot* slot = client_.getClientSlot(clientRef)) {
        std::lock_guard<std::mutex> g(readMutex_);
        read_ = encodeMeterCollection(slot->records);
      }
    };
  }
  void TearDown() override {
    client_.stopClient();
    server_.stop();
    unsetenv(kSimulatedMetersVariable);
  }

  // Plugs a meter in: its ".qel" file is put into the folder whole.
  MeterCollectionPtr plug(const std::string& name, uint64_t seed, uint32_t results) {
    SampleOptions o;
    o.seed = seed;
    o.maxResults = results;
    MeterCollectionPtr set = makeSampleMeter(o);
    EXPECT_TRUE(set);
    fs::path scratch = folder_.path() / (name + ".tmp");
    EXPECT_TRUE(writeQelFileTo(set.get(), scratch.c_str()));
    fs::rename(scratch, meters_ / (name + ".qel"));
    return set;
  }
  void unplug(const std::string& name) { fs::remove(meters_ / (name + ".qel")); }

  // Connects the slot's meter and reads it; the records read.
  MeterCollectionPtr connectAndRead(int clientRef) {
    client_.takeEvents();
    EXPECT_EQ(client_.connectDevice(clientRef, testKeys().readWriteKey), 0);
    EXPECT_TRUE(client_.waitFor("connect " + std::to_string(clientRef) + " 2"));
    EXPECT_EQ(client_.readMeterData(clientRef), 0);
    EXPECT_TRUE(client_.waitFor("sync " + std::to_string(clientRef) + " 0", 30000)) << server_.output();
    std::lock_guard<std::mutex> g(readMutex_);
    return MeterCollectionPtr(parseMeterRecords(read_.data(), read_.size(), kParseQuiet));
  }

  static std::string serialOf(const MeterCollection& set) { return std::string(recordText(set.top->serial)); }

  bool serverSaid(const std::string& text, int ms = 30000) {
    return RecordingClient::waitUntil([&] { return server_.output().find(text) != std::string::npos; }, ms);
  }

  LogCapture log_;
  ProgramFolder folder_ {"quintara_e2e"};
  ServerProcess server_ {folder_};
  RecordingClient client_ {folder_.folder()};
  fs::path meters_;
  std::mutex readMutex_;
  Bytes read_;
};

TEST_F(SimulatedMeters, AClientReadsEveryRecordOfAPluggedMeterAndHearsItGo) {
  MeterCollectionPtr full = plug("full", 11, 1024);
  ASSERT_NE(server_.start({ServerProcess::portOption()}), 0) << server_.output();
  ASSERT_TRUE(serverSaid("read qfx Good")) << server_.output();

  // Logged in after the read: the attach carries the serial number.
  client_.startClient(0);
  ASSERT_TRUE(client_.waitFor("attach 0 " + serialOf(*full))) << server_.output();
  MeterCollectionPtr read = connectAndRead(0);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->top->resultCount, 1024u);
  EXPECT_EQ(quintaraReadDifferences(*full, *read), std::vector<std::string> {});

  // A second meter plugged in while the client is logged in: its read is
  // answered when the meter has been read.
  MeterCollectionPtr small = plug("small", 12, 30);
  ASSERT_TRUE(client_.waitFor("attach 1")) << server_.output();
  MeterCollectionPtr second = connectAndRead(1);
  ASSERT_TRUE(second);
  EXPECT_EQ(serialOf(*second), serialOf(*small));
  EXPECT_EQ(quintaraReadDifferences(*small, *second), std::vector<std::string> {});

  unplug("full");
  EXPECT_TRUE(client_.waitFor("detach 0")) << server_.output();
  unplug("small");
  EXPECT_TRUE(client_.waitFor("detach 1")) << server_.output();
}

}  // namespace
