// QELClient against a server core in this process, whose meters the test
// plugs in and pulls out: a meter pulled while its records stream to the
// client, and another plugged in at once under the same reference.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "client/qelclient/qel_client.h"
#include "client/qelclient/tests/client_test_support.h"
#include "server/core/qel_server_core.h"
#include "server/core/tests/server_test_support.h"

using namespace qelclienttest;

namespace {

// What a slot held when its read completed.
struct Read {
  std::string serial;
  uint32_t results = 0;
  bool operator==(const Read&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Read& r) {
  return out << "[" << r.serial << "] with " << r.results << " results";
}

// An application that takes every meter that comes at once: it connects to
// it from the attach callback and reads it as soon as it may. It can be held
// on the connection thread when a meter's MeterSecond arrives.
class EagerClient : public RecordingClient {
 public:
  using RecordingClient::RecordingClient;
  ~EagerClient() override {
    letGo();
    stopClient();
  }
  // Lets a held connection thread go on.
  void letGo() {
    if (!released_.exchange(true)) release.set_value();
  }

  void QELCOnAttach(int clientRef, const char* serial) override {
    RecordingClient::QELCOnAttach(clientRef, serial);
    if (takeNewMeters) connectDevice(clientRef, testKeys().readWriteKey);
  }
  void QELCOnConnect(int clientRef, int mode) override {
    RecordingClient::QELCOnConnect(clientRef, mode);
    if (takeNewMeters) readMeterData(clientRef);
  }
  void QELOnSyncComplete(int clientRef, int error) override {
    if (QELClientSlot* slot = getClientSlot(clientRef); slot && slot->records && slot->records->top) {
      std::lock_guard<std::mutex> g(readsMutex_);
      reads_.push_back({std::string(recordText(slot->records->top->serial)), slot->records->top->resultCount});
    }
    RecordingClient::QELOnSyncComplete(clientRef, error);
  }
  void QELOnDataUpdate(int clientRef, int changes) override {
    if (changes == kQelDataUpdateSecond && holdOnSecond.exchange(false)) {
      held.set_value();
      release.get_future().wait();
    }
    RecordingClient::QELOnDataUpdate(clientRef, changes);
  }

  std::vector<Read> reads() {
    std::lock_guard<std::mutex> g(readsMutex_);
    return reads_;
  }

  std::atomic<bool> takeNewMeters {false};
  std::atomic<bool> holdOnSecond {false};
  std::promise<void> held;
  std::promise<void> release;

 private:
  std::atomic<bool> released_ {false};
  std::mutex readsMutex_;
  std::vector<Read> reads_;
};

class ClientWithCore : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::setDebugOutputHandler([](std::string_view) {});
    core_ = std::make_unique<QelServerCore>();
    core_->setKeys(testKeys());
    core_->setFolder(folder_.folder());
    QelServerCore::setCurrent(core_.get());
    uint16_t port = core_->startTcpServer(0);
    ASSERT_NE(port, kListenerFailed);
    folder_.publishPort(port);
  }
  void TearDown() override {
    client_.letGo();
    client_.stopClient();
    core_.reset();
    QelServerCore::setCurrent(nullptr);
    meters_.clear();
    platform::setDebugOutputHandler({});
  }

  // A meter plugged in: its driver reports it and is read (at once, or when
  // the test ends the read).
  std::shared_ptr<qeltest::FakeDriver> plug(const std::string& serial, uint32_t results, bool readAtOnce) {
    auto d = std::make_shared<qeltest::FakeDriver>(static_cast<int32_t>(meters_.size() + 1), readAtOnce,
                                                   std::max<uint32_t>(results, 1));
    MeterDriver::publish(d);
    d->fill(serial, results);
    meters_.push_back(d);
    core_->deviceEvent(d.get(), true, nullptr);
    return d;
  }

  bool waitingForData() {
    return RecordingClient::waitUntil([&] {
      int n = 0;
      core_->clients.forEach([&](QelServerMsg& c) { n += c.waitingForData ? 1 : 0; });
      return n == 1;
    });
  }

  ProgramFolder folder_ {"qelclient_core"};
  std::unique_ptr<QelServerCore> core_;
  std::vector<std::shared_ptr<qeltest::FakeDriver>> meters_;
  EagerClient client_ {folder_.folder()};
};

TEST_F(ClientWithCore, AMeterPulledMidStreamLeavesNoRecordForTheMeterThatTakesItsReference) {
  // Far more records than the sockets hold: the stream is still going when
  // the meter is pulled.
  constexpr uint32_t kOldResults = 100000;
  auto old = plug("OLD-1", kOldResults, /*readAtOnce=*/false);
  client_.startClient(0);
  ASSERT_TRUE(client_.waitFor("attach 0"));
  ASSERT_EQ(client_.connectDevice(0, testKeys().readWriteKey), 0);
  ASSERT_TRUE(client_.waitFor("connect 0 2"));
  ASSERT_EQ(client_.readMeterData(0), 0);
  ASSERT_TRUE(waitingForData());

  // The read ends and its records stream to the client, which is held
  // after the first two of them.
  client_.holdOnSecond = true;
  std::future<void> held = client_.held.get_future();
  old->readComplete(1);
  ASSERT_EQ(held.wait_for(std::chrono::seconds(10)), std::future_status::ready);

  // Meanwhile the meter is pulled and another is plugged in, which takes
  // its reference; the application takes it at once.
  client_.takeNewMeters = true;
  std::atomic<bool> swapped {false};
  std::thread swap([&] {
    core_->deviceEvent(old.get(), false, nullptr);
    auto next = plug("NEW-1", 5, /*readAtOnce=*/true);
    EXPECT_EQ(next->serverRef(), 0xC000);
    swapped = true;
  });
  RecordingClient::waitUntil([&] { return swapped.load(); }, 2000);
  client_.letGo();
  swap.join();

  // The pulled meter's read came whole before its detach; the new meter's
  // slot holds its own records and nothing of the other's.
  ASSERT_TRUE(RecordingClient::waitUntil([&] { return client_.reads().size() >= 2; }));
  const std::vector<Read> expected = {{"OLD-1", kFullResultCount}, {"NEW-1", 5}};
  EXPECT_EQ(client_.reads(), expected);
  std::vector<std::string> events = client_.events();
  auto at = [&](const std::string& line) { return std::find(events.begin(), events.end(), line) - events.begin(); };
  EXPECT_LT(at("sync 0 0"), at("detach 0"));
  EXPECT_EQ(std::count(events.begin(), events.end(), "detach 0"), 1);
}

}  // namespace
