// Both legacy meter families with the server program: a simulated Varlo meter
// on a 0x3420 cable and a simulated Clarivane meter on a 0x3410 cable, each
// on a pseudo-terminal that the server finds through its simulated cable
// folder (QEL_SIMULATED_CABLES). A client sees both meters attach, reads
// both, and sets each meter's clock, which the simulated meter then holds.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "client/qelclient/qel_client.h"
#include "client/qelclient/tests/client_test_support.h"
#include "client/qelclient/tests/server_process.h"
#include "server/common/qel_records.h"
#include "tools/legacysim/legacy_sim.h"
#include "tools/legacysim/simulated_cables.h"

using namespace qelclienttest;

namespace {

using legacysim::ClarivaneMeter;
using legacysim::MeterClock;
using legacysim::VarloMeter;

constexpr int kLongWaitMs = 30000;

class LegacyMeters : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!server_.available()) GTEST_SKIP() << "winQelServer not built";
    cables_ = folder_.path() / "cables";
    fs::create_directories(cables_);
    // The server started by this test process finds its cables here.
    setenv(kSimulatedCablesVariable, cables_.c_str(), 1);
    client_.onSync = [this](int clientRef) {
      if (QELClientSlot* slot = client_.getClientSlot(clientRef)) {
        std::lock_guard<std::mutex> g(readMutex_);
        read_ = encodeMeterCollection(slot->records);
      }
    };

    varlo_.addResult({1, 1, {2013, 7, 23, 8, 15, 0}, 120, 0});
    varlo_.addResult({2, 1, {2013, 7, 23, 8, 20, 0}, 0, 0});
    varlo_.addResult({4, 1, {2013, 7, 23, 9, 0, 0}, 0, 2});
    clarivane_.addResult({"131", {2013, 7, 22, 7, 45, 0}, 'G', 0, 0});
    clarivane_.addResult({"HI", {2013, 7, 22, 8, 10, 0}, 'K', 0, 0});
    varlo_.start();
    clarivane_.start();
  }
  void TearDown() override {
    client_.stopClient();
    server_.stop();
    unsetenv(kSimulatedCablesVariable);
  }

  // Plugs a cable in: its file is put into the folder whole.
  void plug(const std::string& name, const serialsim::PtyCable& cable, uint16_t product) {
    fs::path scratch = folder_.path() / (name + ".tmp");
    std::ofstream(scratch) << legacysim::cableFileText(cable.slavePath(), product);
    fs::rename(scratch, cables_ / (name + ".cable"));
  }

  // Connects the slot's meter and reads it; the records read.
  MeterCollectionPtr connectAndRead(int clientRef) {
    client_.takeEvents();
    EXPECT_EQ(client_.connectDevice(clientRef, testKeys().readWriteKey), 0);
    EXPECT_TRUE(client_.waitFor("connect " + std::to_string(clientRef) + " 2", kLongWaitMs));
    EXPECT_EQ(client_.readMeterData(clientRef), 0);
    EXPECT_TRUE(client_.waitFor("sync " + std::to_string(clientRef) + " 0", kLongWaitMs)) << server_.output();
    std::lock_guard<std::mutex> g(readMutex_);
    return MeterCollectionPtr(parseMeterRecords(read_.data(), read_.size(), kParseQuiet));
  }

  // Writes a new date and time through the client and waits for the answer.
  void setClock(int clientRef, const MeterClock& c) {
    MeterTop top {};
    ASSERT_EQ(client_.copyOutMeterTop(clientRef, &top), 0);
    top.year = static_cast<uint16_t>(c.year - 2000);
    top.month = static_cast<uint8_t>(c.month);
    top.day = static_cast<uint8_t>(c.day);
    top.hour = static_cast<uint8_t>(c.hour);
    top.minute = static_cast<uint8_t>(c.minute);
    top.changeMap = kTopChangeDateTime;
    ASSERT_EQ(client_.copyInMeterTop(clientRef, &top), 0);
    client_.takeEvents();
    ASSERT_EQ(client_.syncQELMeterData(clientRef, 0), 0);
    EXPECT_TRUE(client_.waitFor("sync " + std::to_string(clientRef) + " 0", kLongWaitMs)) << server_.output();
  }

  bool attached(int clientRef) {
    for (const std::string& e : client_.events())
      if (e.rfind("attach " + std::to_string(clientRef), 0) == 0) return true;
    return false;
  }

  LogCapture log_;
  ProgramFolder folder_ {"legacy_e2e"};
  ServerProcess server_ {folder_};
  RecordingClient client_ {folder_.folder()};
  fs::path cables_;
  serialsim::PtyCable varloCable_;
  serialsim::PtyCable clarivaneCable_;
  VarloMeter varlo_ {varloCable_, "VAM00012345"};
  ClarivaneMeter clarivane_ {clarivaneCable_, "KAM0012345"};
  std::mutex readMutex_;
  Bytes read_;
};

TEST_F(LegacyMeters, ClientSeesBothAttachReadsBothAndSetsTheirClocks) {
  plug("varlo", varloCable_, 0x3420);
  plug("clarivane", clarivaneCable_, 0x3410);
  ASSERT_NE(server_.start({ServerProcess::portOption()}), 0) << server_.output();
  client_.startClient(0);
  ASSERT_TRUE(RecordingClient::waitUntil([&] { return attached(0) && attached(1); }, kLongWaitMs))
      << server_.output();

  int varloRef = -1;
  int clarivaneRef = -1;
  for (int ref : {0, 1}) {
    MeterCollectionPtr set = connectAndRead(ref);
    ASSERT_TRUE(set && set->top) << server_.output();
    if (set->top->meterType == 3) {
      varloRef = ref;
      EXPECT_EQ(recordText(set->top->serial), "VAM00012345");
      EXPECT_EQ(set->top->hour, 14);
      EXPECT_EQ(set->top->minute, 5);
      ASSERT_EQ(meterResultCount(set.get()), 2u);
      EXPECT_EQ(set->results[0].value(), 120);
      EXPECT_EQ(set->results[1].value(), 145);
      EXPECT_EQ(set->results[1].ketoneFlag(), 1);
    } else {
      clarivaneRef = ref;
      EXPECT_EQ(set->top->meterType, 4);
      EXPECT_EQ(recordText(set->top->serial), "KAM0012345");
      EXPECT_EQ(set->top->family, 3);
      ASSERT_EQ(meterResultCount(set.get()), 2u);
      EXPECT_EQ(set->results[0].value(), 131);
      EXPECT_EQ(set->results[1].value(), 145);
    }
  }
  ASSERT_GE(varloRef, 0);
  ASSERT_GE(clarivaneRef, 0);

  const MeterClock varloClock {2014, 11, 30, 9, 30, 0};
  setClock(varloRef, varloClock);
  EXPECT_EQ(varlo_.clock(), varloClock);
  EXPECT_EQ(varlo_.commands().back(), "!1C1e090b1e0e");

  const MeterClock clarivaneClock {2015, 1, 2, 23, 59, 0};
  setClock(clarivaneRef, clarivaneClock);
  EXPECT_EQ(clarivane_.clock(), clarivaneClock);
  EXPECT_EQ(clarivane_.commands().back(), "$tim,01,02,15,23,59\r\n");
}

TEST_F(LegacyMeters, MeterThatStopsAnsweringIsDetachedAndFoundAgain) {
  plug("varlo", varloCable_, 0x3420);
  ASSERT_NE(server_.start({ServerProcess::portOption()}), 0) << server_.output();
  client_.startClient(0);
  ASSERT_TRUE(RecordingClient::waitUntil([&] { return attached(0); }, kLongWaitMs)) << server_.output();
  MeterCollectionPtr set = connectAndRead(0);
  ASSERT_TRUE(set && set->top);

  // The meter falls silent: its clock poll fails and the cable goes back to
  // the probe, so the client sees the meter leave.
  client_.takeEvents();
  varlo_.setSilent(true);
  EXPECT_TRUE(client_.waitFor("detach 0", kLongWaitMs)) << server_.output();
  // It talks again: the probe finds it and it attaches anew.
  varlo_.setSilent(false);
  EXPECT_TRUE(RecordingClient::waitUntil([&] { return attached(0); }, kLongWaitMs)) << server_.output();
}

}  // namespace
