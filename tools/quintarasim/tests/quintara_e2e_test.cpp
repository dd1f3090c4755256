// The server program with simulated current-family meters plugged into its
// HID device access (QEL_SIMULATED_METERS): a client logs in, sees the
// attach with the serial number, reads, and gets every record the meter
// holds; pulling the meter out gives a detach. A meter that fails or
// ignores one of its queries is served with all else it holds. A client
// writes a setting and the meter holds it; firmware packages and ISO images
// reach the meter whole, and every transfer ends with one done message,
// negative when a step failed.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <fstream>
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

  // Plugs a meter in: its ".qel" file is put into the folder whole, after
  // the image faults it is to have (lines of "image <type> <skip> [<status>]").
  MeterCollectionPtr plug(const std::string& name, uint64_t seed, uint32_t results, const std::string& faults = {}) {
    if (!faults.empty()) std::ofstream(meters_ / (name + ".faults")) << faults;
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

  // What the meter has written beside its file (see simulated_meter_folder.cpp).
  Bytes meterFile(const std::string& name) { return readBytes(meters_ / name); }
  bool meterFileIs(const std::string& name, const Bytes& expected) {
    return RecordingClient::waitUntil([&] { return meterFile(name) == expected; }, 30000);
  }

  // Events of the client that begin with the prefix.
  std::vector<std::string> eventsStarting(const std::string& prefix) {
    std::vector<std::string> out;
    for (const std::string& e : client_.events())
      if (e.rfind(prefix, 0) == 0) out.push_back(e);
    return out;
  }
  // The done line of a transfer as the client reports it: the low byte of
  // the result.
  static std::string done(const char* kind, int slot, int16_t result) {
    return std::string(kind) + " " + std::to_string(slot) + " 1 " + std::to_string(static_cast<uint8_t>(result));
  }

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

TEST_F(SimulatedMeters, AMeterWithAFailingQueryIsServedWithEverythingElseItHolds) {
  ASSERT_NE(server_.start({ServerProcess::portOption()}), 0) << server_.output();
  client_.startClient(0);
  struct Case {
    const char* name;
    std::string faults;
    // What the read lacks of the meter's state.
    std::function<void(MeterCollection&)> unread;
  };
  const Case cases[] = {
      {"both reminder queries always fail", "query $getrmndr fail -1\n",
       [](MeterCollection& m) {
         m.top->reminderCount = 0;
         std::memset(m.second->reminderTextLanguage, 0, sizeof m.second->reminderTextLanguage);
         std::memset(m.second->reminderTexts, 0, sizeof m.second->reminderTexts);
       }},
      // Served after the query's time-outs (four sends of 1.5 s).
      {"the meter is silent to the serial number query", "query $serlnum? silence -1\n",
       [](MeterCollection& m) { setRecordText(m.top->serial, ""); }},
  };
  uint64_t seed = 30;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = "q" + std::to_string(seed);
    MeterCollectionPtr held = plug(name, seed++, 200, c.faults);
    ASSERT_GT(held->top->reminderCount, 0);
    // Asked for while the meter is being read: answered when its read ends.
    ASSERT_TRUE(client_.waitFor("attach 0", 30000)) << server_.output();
    MeterCollectionPtr read = connectAndRead(0);
    ASSERT_TRUE(read) << server_.output();
    EXPECT_TRUE(serverSaid("read qfx Fail"));
    Bytes bytes = encodeMeterCollection(held.get());
    MeterCollectionPtr expected(parseMeterRecords(bytes.data(), bytes.size(), kParseQuiet));
    c.unread(*expected);
    EXPECT_EQ(read->top->resultCount, held->top->resultCount);
    EXPECT_EQ(quintaraReadDifferences(*expected, *read), std::vector<std::string> {});
    unplug(name);
    ASSERT_TRUE(client_.waitFor("detach 0", 30000)) << server_.output();
    client_.takeEvents();
  }
}

// A firmware package: one table-of-contents entry saying that user data
// follows, the image header, an image of imageLength bytes and the user
// data.
Bytes firmwarePackage(uint32_t imageLength, size_t userData) {
  const size_t header = 24 + 16;
  Bytes p(header + 140 + imageLength + userData);
  for (size_t i = 0; i < p.size(); ++i) p[i] = static_cast<uint8_t>(i * 13 + 5);
  p[6] = 1;
  p[7] = 0;
  for (int i = 0; i < 4; ++i) {
    p[24 + static_cast<size_t>(i)] = i == 0 ? 4 : 0;
    p[header + static_cast<size_t>(i)] = static_cast<uint8_t>(imageLength >> (8 * i));
  }
  return p;
}

TEST_F(SimulatedMeters, ANewPatientNameIsWrittenToTheMeterAndReadBackFromIt) {
  MeterCollectionPtr set = plug("m", 21, 30);
  ASSERT_NE(server_.start({ServerProcess::portOption()}), 0) << server_.output();
  ASSERT_TRUE(serverSaid("read qfx Good")) << server_.output();
  client_.startClient(0);
  ASSERT_TRUE(client_.waitFor("attach 0 " + serialOf(*set))) << server_.output();
  ASSERT_TRUE(connectAndRead(0));

  MeterSecond second {};
  ASSERT_EQ(client_.copyOutMeterSecond(0, &second), 0);
  setRecordText(second.patientName1, "Maria");
  setRecordText(second.patientName2, "Okafor");
  setRecordText(second.patientName3, "B");
  second.changeWord = kSecondChangePatientName;
  ASSERT_EQ(client_.copyInMeterSecond(0, &second), 0);
  client_.takeEvents();
  ASSERT_EQ(client_.syncQELMeterData(0, 0), 0);
  ASSERT_TRUE(client_.waitFor("sync 0 0", 30000)) << server_.output();
  EXPECT_TRUE(serverSaid("$ptname,Maria,Okafor,B"));

  // The meter holds the new name.
  ASSERT_TRUE(RecordingClient::waitUntil([&] { return !meterFile("m.state").empty(); }, 30000));
  Bytes state = meterFile("m.state");
  MeterCollectionPtr held(parseMeterRecords(state.data(), state.size(), kParseQuiet));
  ASSERT_TRUE(held);
  EXPECT_EQ(recordText(held->second->patientName1), "Maria");
  EXPECT_EQ(recordText(held->second->patientName2), "Okafor");

  // The same meter, plugged in again as it is now, is read with the name.
  unplug("m");
  ASSERT_TRUE(client_.waitFor("detach 0")) << server_.output();
  fs::rename(meters_ / "m.state", meters_ / "m.qel");
  ASSERT_TRUE(client_.waitFor("attach 0")) << server_.output();
  MeterCollectionPtr again = connectAndRead(0);
  ASSERT_TRUE(again);
  EXPECT_EQ(recordText(again->second->patientName1), "Maria");
  EXPECT_EQ(recordText(again->second->patientName3), "B");
  EXPECT_EQ(serialOf(*again), serialOf(*set));
}

TEST_F(SimulatedMeters, AFirmwarePackageAndAnISOImageReachTheMeterWhole) {
  plug("m", 22, 10);
  ASSERT_NE(server_.start({ServerProcess::portOption()}), 0) << server_.output();
  client_.startClient(0);
  ASSERT_TRUE(client_.waitFor("attach 0")) << server_.output();
  ASSERT_TRUE(connectAndRead(0));

  const Bytes package = firmwarePackage(1000, 300);
  client_.takeEvents();
  ASSERT_EQ(client_.sendFirmwareUpdate(0, package.data(), package.size()), 0);
  ASSERT_TRUE(client_.waitFor(done("firmware", 0, 0), 60000)) << server_.output();
  std::vector<std::string> progress = eventsStarting("firmware 0 0 ");
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.front(), "firmware 0 0 1");
  EXPECT_EQ(progress.back(), "firmware 0 0 100");
  // The image header and image, and the user data, as the package holds them.
  EXPECT_TRUE(meterFileIs("m.firmware", Bytes(package.begin() + 40, package.end() - 300)));
  EXPECT_TRUE(meterFileIs("m.userdata", Bytes(package.end() - 300, package.end())));

  Bytes iso(1000);
  for (size_t i = 0; i < iso.size(); ++i) iso[i] = static_cast<uint8_t>(i * 31);
  ASSERT_EQ(client_.sendISOUpdate(0, iso.data(), iso.size()), 0);
  ASSERT_TRUE(client_.waitFor(done("iso", 0, 0), 60000)) << server_.output();
  EXPECT_EQ(eventsStarting("iso 0 0 ").back(), "iso 0 0 100");
  EXPECT_TRUE(meterFileIs("m.iso", iso));
  // One done message each.
  EXPECT_EQ(eventsStarting("firmware 0 1 ").size(), 1u);
  EXPECT_EQ(eventsStarting("iso 0 1 ").size(), 1u);
}

TEST_F(SimulatedMeters, EveryTransferThatFailsEndsWithOneNegativeDone) {
  ASSERT_NE(server_.start({ServerProcess::portOption()}), 0) << server_.output();
  client_.startClient(0);
  const Bytes package = firmwarePackage(500, 100);
  const Bytes iso(500, 0x3C);
  struct Case {
    const char* name;
    std::string faults;
    bool iso;
    // The meter is pulled out while the transfer waits a minute for it: a
    // firmware package once the meter holds the image (it does not answer
    // the user-data start), an ISO image once it has begun (the meter
    // grants no credits after its fourth block).
    bool pullOut;
    Bytes image;
    int16_t result;
  };
  const Case cases[] = {
      {"the meter refuses the last image block", "image 25 0 1\n", false, false, package, -8},
      {"an image block is not answered", "image 24 2\n", false, false, package, -3},
      {"the meter is pulled out during the user data", "image 16 0\n", false, true, package, -1},
      {"a package shorter than its header says", "", false, false, Bytes(package.begin(), package.begin() + 300), -4},
      {"the ISO start is not answered", "image 26 0\n", true, false, iso, -3},
      {"the meter is pulled out during the ISO image", "image 27 3\n", true, true, iso, -1},
      {"an empty ISO image", "", true, false, Bytes {}, -4},
  };
  uint64_t seed = 40;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = "f" + std::to_string(seed);
    plug(name, seed++, 5, c.faults);
    ASSERT_TRUE(client_.waitFor("attach 0", 30000)) << server_.output();
    ASSERT_TRUE(connectAndRead(0));
    client_.takeEvents();
    const char* kind = c.iso ? "iso" : "firmware";
    ASSERT_EQ(c.iso ? client_.sendISOUpdate(0, c.image.data(), c.image.size())
                    : client_.sendFirmwareUpdate(0, c.image.data(), c.image.size()),
              0);
    if (c.pullOut) {
      if (c.iso)
        ASSERT_TRUE(client_.waitFor("iso 0 0 1", 30000)) << server_.output();
      else
        ASSERT_TRUE(meterFileIs(name + ".firmware", Bytes(package.begin() + 40, package.end() - 100)));
      unplug(name);
    }
    EXPECT_TRUE(client_.waitFor(done(kind, 0, c.result), 60000)) << server_.output();
    if (!c.pullOut) unplug(name);
    ASSERT_TRUE(client_.waitFor("detach 0", 30000)) << server_.output();
    EXPECT_EQ(eventsStarting(std::string(kind) + " 0 1 ").size(), 1u);
    client_.takeEvents();
  }
}

}  // namespace
