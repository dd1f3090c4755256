/*
 * Records in one process-wide object what a driver family reports through its callbacks, so that a
 * test can play bytes into the transport, move the clock and then compare. The fixture resets that
 * object, installs the host and hand-back callbacks, wires the family to the transport and only
 * then starts it. Tear-down runs the other way: the transport stops before the callbacks are taken
 * away. Code that touches the recorded lists holds their mutex, and a test must release it before
 * calling back into a driver.
 */
#pragma once
// Shared by the tests of the legacy families: a family on a scripted
// transport with a manual clock, a host that records what the drivers send
// to clients, and a hand-back that records which drivers gave their cable
// back.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "server/common/qel_records.h"
#include "server/common/tests/test_support.h"
#include "server/drivers/driver_startup.h"
#include "server/drivers/tests/driver_test_support.h"
#include "server/transport/scripted_transport.h"

namespace legacytest {

struct Completion {
  MeterDriver* driver;
  uint8_t ok;
};

// What the drivers reported and sent, process-wide while a fixture runs.
struct Seen {
  // Guards the lists below. It is not recursive, so a thread that holds it while a driver calls
  // one of the recording callbacks would deadlock.
  std::mutex m;
  std::vector<Completion> reads;
  std::vector<Completion> writes;
  std::vector<uint32_t> handedBack;  // driver ids
  // The pointer does not keep its driver alive, so it must not be followed once the device is
  // removed.
  std::vector<std::pair<MeterDriver*, uint8_t>> deviceEvents;
  std::vector<std::vector<uint8_t>> records;  // sent MeterTop records
  std::vector<uint16_t> meterStates;
  struct ClientFrame {
    uint16_t client, code, first, second;
    std::string payload;
  };
  std::vector<ClientFrame> clientFrames;
  std::vector<std::string> launches;

  void reset() {
    std::lock_guard<std::mutex> g(m);
    reads.clear();
    writes.clear();
    handedBack.clear();
    deviceEvents.clear();
    records.clear();
    meterStates.clear();
    clientFrames.clear();
    launches.clear();
  }
};

// The callbacks are plain functions or lambdas without captures and have no fixture to write to,
// hence one shared instance, created on first use.
inline Seen& seen() {
  static Seen s;
  return s;
}

inline void onRead(MeterDriver* d, void*, uint8_t ok) {
  std::lock_guard<std::mutex> g(seen().m);
  seen().reads.push_back({d, ok});
}
inline void onWrite(MeterDriver* d, void*, uint8_t ok) {
  std::lock_guard<std::mutex> g(seen().m);
  seen().writes.push_back({d, ok});
}
inline void onHandBack(MeterDriver* d) {
  std::lock_guard<std::mutex> g(seen().m);
  // The id is copied rather than the pointer, so the entry stays meaningful after the driver is
  // gone.
  seen().handedBack.push_back(d->driverId());
}
inline void onDeviceEvent(MeterDriver* d, uint8_t added, const char* path) {
  std::lock_guard<std::mutex> g(seen().m);
  seen().deviceEvents.push_back({d, added});
  // Gives the driver a fixed reference, which the terminal test later finds in the frame sent to
  // the client.
  if (added) d->setServerRef(0xC001);
  // Shares the list with the host's requestLaunch, so a test sees launches from both routes in
  // order.
  if (path) seen().launches.push_back(path);
}

// The fixture of one family F (LegacyVarloFamily or LegacyClarivaneFamily)
// whose transport-event callback is the family's.
template <class F>
class LegacyFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    seen().reset();
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // Process id, suite and test name keep the prefs files of tests running in parallel apart.
    dir_ = std::filesystem::temp_directory_path() /
           ("qellegacy_" + std::to_string(getpid()) + "_" + info->test_suite_name() + "_" + info->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);

    DriverHost host;
    // Client 4 is the one connected client, so tests that expect an answer must use that index.
    host.clientConnected = [](uint16_t index) { return index == 4; };
    host.sendToClient = [](uint16_t client, uint16_t code, uint16_t first, uint16_t second, const void* p, size_t n) {
      std::lock_guard<std::mutex> g(seen().m);
      seen().clientFrames.push_back({client, code, first, second, std::string(static_cast<const char*>(p), n)});
      return 0;
    };
    host.sendMeterRecord = [](uint32_t, uint16_t, const uint8_t* record) {
      std::lock_guard<std::mutex> g(seen().m);
      // The callback gets no length, so it is taken from the record's first two bytes, low byte
      // first: 0x20 0x01 gives 0x120, or 288 bytes.
      seen().records.emplace_back(record, record + (record[0] | record[1] << 8));
    };
    host.broadcastMeterState = [](uint16_t, uint16_t state) {
      std::lock_guard<std::mutex> g(seen().m);
      seen().meterStates.push_back(state);
    };
    host.requestLaunch = [](uint16_t, const char* path) {
      std::lock_guard<std::mutex> g(seen().m);
      seen().launches.push_back(path);
    };
    setDriverHost(host);
    MeterDriver::setDeviceHandBack(onHandBack);

    family_ = std::make_unique<F>();
    family_->setPrefsFolder(dir_.string() + "/");
    family_->setTransport(&transport_);
    transport_.SetEventCallback([this](int32_t id, int32_t event, int32_t value, int32_t value2) {
      family_->onTransportEvent(id, event, value, value2);
    });
    transport_.Start(legacyDeviceTable(false, false));
  }

  void TearDown() override {
    // Stopped first, so that no transport event runs against an empty host or a removed folder.
    transport_.Stop();
    MeterDriver::setDeviceHandBack(nullptr);
    setDriverHost({});
    std::filesystem::remove_all(dir_);
  }

  // The bytes written to the device since the last call.
  std::string written() {
    std::vector<std::string> all = transport_.writes(id_);
    std::string out;
    for (size_t i = taken_; i < all.size(); ++i) out += all[i];
    taken_ = all.size();
    return out;
  }
  std::vector<uint8_t> readResults() {
    std::vector<uint8_t> out;
    std::lock_guard<std::mutex> g(seen().m);
    for (const Completion& c : seen().reads) out.push_back(c.ok);
    return out;
  }
  std::vector<uint8_t> writeResults() {
    std::vector<uint8_t> out;
    std::lock_guard<std::mutex> g(seen().m);
    for (const Completion& c : seen().writes) out.push_back(c.ok);
    return out;
  }
  size_t handBacks() {
    std::lock_guard<std::mutex> g(seen().m);
    return seen().handedBack.size();
  }
  std::vector<std::vector<uint8_t>> sentRecords() {
    std::lock_guard<std::mutex> g(seen().m);
    return seen().records;
  }
  std::vector<uint16_t> meterStates() {
    std::lock_guard<std::mutex> g(seen().m);
    return seen().meterStates;
  }

  // Seconds of driver time.
  void seconds(int s) { clock_.advanceMs(static_cast<int64_t>(s) * 1000); }

  drivertest::ManualClock clock_;  // before the drivers: their timers stay with it
  LogCapture log_;
  std::filesystem::path dir_;
  // Declared before family_ and so destroyed after it, because the family holds a pointer to it.
  ScriptedTransport transport_;
  std::unique_ptr<F> family_;
  int32_t id_ = -1;
  // Counts writes, not bytes, and belongs to id_: it has to be set anew when id_ changes.
  size_t taken_ = 0;
};

// A MeterTop record with a new date and time, as a client writes it.
inline std::vector<uint8_t> clockWrite(int year, int month, int day, int hour, int minute, uint32_t changeMap = 1) {
  // The year is stored as an offset from 2000, so 2013 becomes 13; fields not set here stay zero.
  MeterTop top {};
  top.year = static_cast<uint16_t>(year - 2000);
  top.month = static_cast<uint8_t>(month);
  top.day = static_cast<uint8_t>(day);
  top.hour = static_cast<uint8_t>(hour);
  top.minute = static_cast<uint8_t>(minute);
  top.changeMap = changeMap;
  std::vector<uint8_t> out;
  appendMeterRecord(out, top);
  return out;
}

}  // namespace legacytest
