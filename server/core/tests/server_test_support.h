/*
 * Tests drive a running server core from both ends: from the network side through a socket, and
 * from the meter side through a driver whose answers the test sets in its fields. A frame sent by
 * the client reaches the core over loopback, and what the core asks of the driver is recorded
 * there for the checks. The fixture ties the two together by starting the core, publishing drivers
 * to it and reporting them as attached. The core must be made current before drivers or clients
 * act, because driver code looks it up through QelServerCore::current().
 */
#pragma once
// Test support for the server core: a blocking loopback client that speaks
// raw frames, a fake meter driver, and a fixture that runs a server core on
// an ephemeral port.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/debug_output.h"
#include "platform/net.h"
#include "server/common/client_keys.h"
#include "server/common/qel_protocol.h"
#include "server/common/qel_records.h"
#include "server/core/qel_server_core.h"
#include "server/drivers/meter_driver.h"

namespace qeltest {

using Bytes = std::vector<uint8_t>;

struct Frame {
  uint16_t code = 0;
  Bytes payload;
  // Low byte first: payload bytes 0x34 0x12 at the offset give 0x1234. There is no bounds check,
  // so the caller must know that the payload holds at least at + 2 bytes.
  uint16_t u16(size_t at) const { return static_cast<uint16_t>(payload[at] | payload[at + 1] << 8); }
  int16_t i16(size_t at) const { return static_cast<int16_t>(u16(at)); }
};

class TestClient {
 public:
  explicit TestClient(uint16_t port) {
    int err = 0;
    fd_ = platform::net::connectLoopback(port, &err);
    timeval tv {3, 0};
    // Bounds each receive to three seconds until a later call sets its own time-out, so a silent
    // server fails a test instead of hanging it.
    setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  }
  ~TestClient() { close(); }
  void close() {
    if (fd_ >= 0) ::close(fd_);
    // Resetting the descriptor makes a second close harmless; the destructor calls this again
    // after a test has closed the client itself.
    fd_ = -1;
  }
  bool connected() const { return fd_ >= 0; }
  int fd() const { return fd_; }

  bool send(const Bytes& bytes) {
    size_t remaining = 0;
    int err = 0;
    return platform::net::sendAll(fd_, bytes.data(), bytes.size(), &remaining, &err) == 0;
  }

  // The next frame, or nothing when none came within the time-out or the
  // server closed the connection.
  std::optional<Frame> read(int timeoutMs = 3000) {
    setTimeout(timeoutMs);
    uint8_t head[6];
    int err = 0;
    if (platform::net::recvExact(fd_, head, 6, &err) != platform::net::RecvResult::Ok) return std::nullopt;
    // The length counts the two code bytes that were already read with the head, hence the
    // subtraction below: a length of 6 leaves four payload bytes, a length of 2 none.
    uint32_t length = readFrameLength(head);
    Frame f;
    f.code = static_cast<uint16_t>(head[4] | head[5] << 8);
    f.payload.resize(length - 2);
    if (length > 2 &&
        platform::net::recvExact(fd_, f.payload.data(), f.payload.size(), &err) != platform::net::RecvResult::Ok)
      return std::nullopt;
    return f;
  }

  // Reads frames until one with the code arrives; the frames before it are
  // kept in skipped.
  std::optional<Frame> readUntil(uint16_t code, std::vector<Frame>* skipped = nullptr) {
    // The time-out applies to each frame, not to the whole search, so a steady stream of other
    // frames can keep this going well past three seconds; the count of frames is what ends it.
    for (int i = 0; i < 5000; ++i) {
      auto f = read();
      if (!f) return std::nullopt;
      if (f->code == code) return f;
      if (skipped) skipped->push_back(*f);
    }
    return std::nullopt;
  }

  // True when nothing arrives within ms and the connection stays open.
  bool quiet(int ms = 200) {
    setTimeout(ms);
    uint8_t b;
    // Peeking leaves an arrived byte in the socket, so a later read still sees a whole frame. A
    // closed connection gives 0 and therefore counts as not quiet.
    ssize_t n = recv(fd_, &b, 1, MSG_PEEK);
    return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
  }

  // True when the server has closed the connection.
  bool closedByServer(int ms = 3000) {
    setTimeout(ms);
    uint8_t b;
    for (;;) {
      // Data still queued is thrown away byte by byte until the end of the stream shows. A reset
      // counts as closed too, while a time-out gives false; each byte received starts the time-out
      // afresh.
      ssize_t n = recv(fd_, &b, 1, 0);
      if (n == 0) return true;
      if (n < 0) return errno == ECONNRESET;
    }
  }

 private:
  void setTimeout(int ms) {
    // Splits into seconds and microseconds: 1500 ms becomes 1 s and 500000 us. Zero would mean no
    // time-out at all, and the receive would block.
    timeval tv {ms / 1000, (ms % 1000) * 1000};
    setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  }
  int fd_ = -1;
};

// A meter driver whose meter answers when the test says so.
class FakeDriver : public MeterDriver {
 public:
  explicit FakeDriver(int32_t deviceId, bool completeReadsAtOnce = true, uint32_t resultCapacity = 1024)
      : MeterDriver(deviceId, nullptr, nullptr), atOnce_(completeReadsAtOnce) {
    // The capacity given here is the upper bound for the results passed to fill(), which writes
    // without checking it.
    records_ = allocMeterCollection(true, resultCapacity, 1024, 12, 11, 1024);
  }
  ~FakeDriver() override { freeMeterCollection(records_); }

  uint16_t GetMeterType() override { return meterType; }
  bool ReadMeter() override {
    ++reads;
    // Completes inside the call, so the records must be filled beforehand. Otherwise the read
    // stays open until the test calls readComplete() itself.
    if (atOnce_) readComplete(1);
    return true;
  }
  bool WriteRecords(const uint8_t* records, size_t length, int count) override {
    std::lock_guard<std::mutex> g(m);
    written.assign(records, records + length);
    writtenCount = count;
    ++writes;
    // The completion is reported before this method returns and with m still held, so nothing it
    // calls on this thread may lock m. It is sent whatever acceptWrites says.
    if (completeWritesAtOnce) writeComplete(writeResult);
    return acceptWrites;
  }
  int sendPrivDataToMeter(uint16_t clientIndex, uint16_t subCode, const uint8_t* data, uint16_t length) override {
    std::lock_guard<std::mutex> g(m);
    privData.push_back({clientIndex, subCode, Bytes(data, data + length)});
    return 0;
  }
  int WriteFirmware(uint16_t, const uint8_t*, uint32_t length) override {
    firmwareBytes = length;
    return firmwareResult;
  }
  bool getAutoLaunch() override { return autoLaunch; }
  void SendLaunchRequest() override {
    QelServerCore::current()->requestLaunch(serverRef(), launchPath.c_str());
  }

  // Fills the set: a meter with n results and its settings.
  void fill(const std::string& serial, uint32_t results, uint16_t tags = 3, uint16_t reminders = 2) {
    MeterCollection* s = records_;
    setRecordText(s->top->serial, serial);
    s->top->meterType = meterType;
    s->top->resultCount = results;
    s->top->tagCount = tags;
    s->top->reminderCount = reminders;
    s->top->tagTableCount = 2;
    for (uint32_t i = 0; i < results; ++i) {
      // The number is cut to 16 bits, so with 100000 results record 65536 is numbered 0 again. The
      // value below runs from 80 to 279 and repeats every 200 records: record 250 gets 130.
      s->results[i].recordNumber = static_cast<uint16_t>(i);
      s->results[i].setU16At(24, static_cast<uint16_t>(80 + i % 200));
    }
    setRecordText(s->second->patientName1, "Ada");
  }

  struct Priv {
    uint16_t client;
    uint16_t subCode;
    Bytes data;
  };
  // Guards written, writtenCount and privData, which the driver's callbacks fill; the counters
  // beside them are atomic and can be polled without it.
  std::mutex m;
  Bytes written;
  int writtenCount = 0;
  std::atomic<int> writes {0};
  std::atomic<int> reads {0};
  std::vector<Priv> privData;
  uint16_t meterType = 1;
  bool completeWritesAtOnce = true;
  uint8_t writeResult = 1;
  bool acceptWrites = true;
  std::atomic<int> firmwareResult {0};
  std::atomic<uint32_t> firmwareBytes {0};
  bool autoLaunch = true;
  std::string launchPath = "/opt/app/companion";

 private:
  bool atOnce_;
};

// Server and clients both take their keys from here, so they match; the three differ, so the key a
// client sends decides which login it gets.
inline ClientKeys testKeys() {
  ClientKeys k;
  k.readWriteKey = {1, 1, 1, 1, 1, 1, 1, 1};
  k.readOnlyKey = {2, 2, 2, 2, 2, 2, 2, 2};
  k.launchKey = {3, 3, 3, 3, 3, 3, 3, 3};
  return k;
}

class ServerFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id and counter together keep directories apart, both between test processes running
    // side by side and between tests of one process: process 4120 uses qelcore_4120_0, then
    // qelcore_4120_1.
    dir_ = std::filesystem::temp_directory_path() /
           ("qelcore_" + std::to_string(getpid()) + "_" + std::to_string(counter_++));
    std::filesystem::create_directories(dir_);
    platform::setDebugOutputHandler([](std::string_view) {});
    core_ = std::make_unique<QelServerCore>();
    core_->setKeys(testKeys());
    core_->setFolder(dir_.string() + "/");
    core_->setIdentity("6f1c2b0e-8d7a-4c3b-9a55-0123456789ab");
    core_->sendTimeoutMs = 500;
    QelServerCore::setCurrent(core_.get());
    port_ = core_->startTcpServer(0);
    ASSERT_NE(port_, kListenerFailed);
  }
  void TearDown() override {
    // The core goes first, while drivers_ still owns the drivers: deviceEvent() was handed plain
    // pointers to them. The folder is removed last, once nothing here uses it.
    core_.reset();
    QelServerCore::setCurrent(nullptr);
    drivers_.clear();
    platform::setDebugOutputHandler({});
    std::filesystem::remove_all(dir_);
  }

  std::unique_ptr<TestClient> client() { return std::make_unique<TestClient>(port_); }

  // A client logged in with the key; the frames before the login answer are
  // returned in attaches.
  std::unique_ptr<TestClient> loggedIn(const ClientKey& key, std::vector<Frame>* attaches = nullptr) {
    auto c = client();
    c->send(encodeLogin(key));
    auto rsp = c->readUntil(kClientCmmdLoginRsp, attaches);
    // A refused login marks the test as failed but the client is still returned, so the pointer is
    // never null and says nothing about the login.
    EXPECT_TRUE(rsp && rsp->u16(0) == kLoginAccepted);
    return c;
  }

  // A meter arrives: its driver reports it and is read.
  std::shared_ptr<FakeDriver> attachMeter(const std::string& serial, uint32_t results, bool readAtOnce = true) {
    auto d = std::make_shared<FakeDriver>(static_cast<int32_t>(drivers_.size() + 1), readAtOnce);
    MeterDriver::publish(d);
    // Filling has to precede deviceEvent(): a driver that reads at once completes within
    // ReadMeter(), and the records must be there by then.
    d->fill(serial, results);
    drivers_.push_back(d);
    core_->deviceEvent(d.get(), true, nullptr);
    return d;
  }

  std::filesystem::path dir_;
  std::unique_ptr<QelServerCore> core_;
  uint16_t port_ = 0;
  std::vector<std::shared_ptr<FakeDriver>> drivers_;
  static inline int counter_ = 0;
};

}  // namespace qeltest
