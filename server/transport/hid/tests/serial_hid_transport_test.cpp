/*
 * Exercises the HID serial transport from outside, with simulated meters plugged into a simulated
 * backend. A plugged meter is greeted and identified, and the attach event then lets a test write
 * lines, have the meter send messages, or unplug it. Events come in on the transport's threads and
 * are recorded under a mutex, and the tests poll those records instead of sleeping for fixed
 * times. The backend, and a manual clock where one is used, must be installed before the transport
 * starts and stay until it is gone. The last test lowers a process-wide limit and so runs in a
 * child process.
 */
#include "server/transport/hid/serial_hid_transport.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <map>
#include <set>
#include <cstring>
#include <future>
#include <string>
#include <vector>

#include "platform/timer_service.h"
#include "server/common/tests/own_user.h"
#include "server/common/tests/test_support.h"
#include "server/transport/hid/bridge_message.h"
#include "server/transport/hid/simulated_hid_backend.h"
#include "server/transport/hid/tests/hid_test_support.h"
#include "tools/bridgesim/bridge_meter_sim.h"

namespace {

// An event without the callback's fourth argument, which start() ignores.
struct Event {
  int32_t id;
  int32_t event;
  int32_t value;
  bool operator==(const Event&) const = default;
};

std::vector<uint8_t> typesOf(const std::vector<BridgeMeterSim::Message>& messages) {
  std::vector<uint8_t> types;
  for (const auto& m : messages) types.push_back(m.type);
  return types;
}

// Shared by all tests: the callback fills events_ and received_ under mutex_, and the helpers lock
// it for each look, so they can serve as conditions for waitUntil. onEvent_ and readOnData_ are
// read without that lock and must be set before start().
class SerialHidTest : public testing::Test {
 protected:
  void SetUp() override { setHidBackend(backend_); }
  void TearDown() override {
    // The callback works on members declared after transport_, which would be destroyed before it,
    // so the transport has to end first. It also still needs the backend and the timer service
    // that are withdrawn next.
    transport_.reset();
    setHidBackend(nullptr);
    platform::setTimerService(nullptr);
  }

  // Starts the transport; the callback records every event and, unless told
  // otherwise, reads the announced bytes.
  void start(const DeviceIdTable& table = kQuintaraDeviceTable) {
    transport_ = std::make_unique<QELTransSerialHid>();
    // The transport itself, not the member: TearDown's reset empties the
    // member before the transport's worker, which may still be raising an
    // event, has ended.
    QELTransSerialHid* transport = transport_.get();
    transport_->SetEventCallback([this, transport](int32_t id, int32_t event, int32_t value, int32_t) {
      // The hook runs before the lock is taken, so a test can block in it and hold up the
      // transport's worker while other threads still read the recorded events.
      if (onEvent_) onEvent_(id, event, value);
      std::lock_guard<std::mutex> g(mutex_);
      events_.push_back({id, event, value});
      if (event == kTransportDataReady && readOnData_) {
        // The 16 spare bytes leave room for data that arrived after the event was raised. Event
        // and bytes are recorded under one lock, so a test that sees the event also finds its data
        // in received_.
        std::vector<char> buf(static_cast<size_t>(value) + 16);
        int32_t n = transport->ReadData(id, buf.data(), static_cast<int32_t>(buf.size()));
        received_[id].append(buf.data(), static_cast<size_t>(std::max(n, 0)));
      }
    });
    transport_->Start(table);
  }

  // Paths are kept in plug order, so paths_[0] belongs to the first meter. A meter that must
  // behave differently from the very first message is instead configured by its test and then
  // plugged in directly.
  std::shared_ptr<BridgeMeterSim> plugMeter(uint32_t product = 0x3450, BridgeMeterSim::Options o = {}) {
    auto meter = std::make_shared<BridgeMeterSim>(std::move(o));
    paths_.push_back(backend_->plug(0x7E5A, product, meter));
    return meter;
  }

  std::vector<Event> events() {
    std::lock_guard<std::mutex> g(mutex_);
    return events_;
  }
  // The default id of -1 counts the events of all devices.
  size_t countEvents(int32_t event, int32_t id = -1) {
    std::lock_guard<std::mutex> g(mutex_);
    return static_cast<size_t>(std::count_if(events_.begin(), events_.end(), [&](const Event& e) {
      return e.event == event && (id < 0 || e.id == id);
    }));
  }
  std::string receivedText(int32_t id) {
    std::lock_guard<std::mutex> g(mutex_);
    return received_[id];
  }
  // Messages of one device are handled in order: once a status byte sent
  // after them has arrived, the messages before it have been handled.
  bool settle(BridgeMeterSim& meter) {
    // Each call uses a new value, 101 first, so a status left from an earlier call cannot end the
    // wait too soon. The tests' own status bytes are small numbers and do not collide with it.
    uint8_t mark = ++mark_;
    meter.sendMessage(kBridgeStatus, &mark, 1);
    return waitUntil([&] { return transport_->StatusByte() == mark; });
  }
  // Counts attach events since the start, not devices present: after two attaches and one removal,
  // the next meter is awaited with 3.
  bool waitAttached(size_t n) {
    return waitUntil([&] { return countEvents(kTransportAttach) >= n; });
  }

  // Virtual time for the tests that use it; it outlives the transport.
  void useManualTime() { platform::setTimerService(&timers_); }

  platform::ManualTimerService timers_;
  std::shared_ptr<SimulatedHidBackend> backend_ = std::make_shared<SimulatedHidBackend>();
  std::unique_ptr<QELTransSerialHid> transport_;
  std::vector<std::string> paths_;
  std::function<void(int32_t, int32_t, int32_t)> onEvent_;
  bool readOnData_ = true;
  std::mutex mutex_;
  std::vector<Event> events_;
  std::map<int32_t, std::string> received_;
  uint8_t mark_ = 100;
};

TEST_F(SerialHidTest, GreetsEachProductItsWayAndAnnouncesItAfterItsIdentity) {
  // The greeting depends on the product: three get ping, hello and query, while 0x3460 gets a
  // single finish message, and that only after a delay.
  const struct {
    const DeviceIdTable* table;
    uint32_t product;
    std::vector<uint8_t> greeting;
    bool slow;
  } cases[] = {
      {&kQuintaraDeviceTable, 0x3450, {kBridgePing, kBridgeHello, kBridgeQuery}, false},
      {&kQuintaraDeviceTable, 0x3460, {kBridgeFinish}, true},
      {&kSensorTesterDeviceTable, 0x3750, {kBridgePing, kBridgeHello, kBridgeQuery}, false},
      {&kSensorTesterDeviceTable, 0x3760, {kBridgePing, kBridgeHello, kBridgeQuery}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.product);
    OutputCapture out;
    // Each case has its own clock starting at 0. It must be installed before start(), and the
    // transport must be gone before the clock leaves scope, hence the order at the end of the
    // loop.
    platform::ManualTimerService timers;
    platform::setTimerService(&timers);
    events_.clear();
    start(*c.table);
    auto meter = plugMeter(c.product);
    std::vector<uint8_t> expected = c.greeting;
    // The attached message follows the identity and is sent before the attach event is raised, so
    // the received list can be compared without a further wait.
    expected.push_back(kBridgeAttached);
    const auto attached = [&] { return countEvents(kTransportAttach) == 1; };
    if (c.slow) {
      // The slow product is greeted only after two seconds.
      ASSERT_TRUE(advanceUntil(timers, attached, 500, 5000));
      EXPECT_GE(timers.nowMs(), 2000);
    } else {
      // The others at once, with no time passing: waited for in real time,
      // however long a busy machine keeps the transport's threads waiting.
      ASSERT_TRUE(waitUntil(attached));
      EXPECT_EQ(timers.nowMs(), 0);
    }
    EXPECT_EQ(typesOf(meter->received()), expected);
    EXPECT_EQ(events(), (std::vector<Event> {{0, kTransportAttach, 0}}));
    EXPECT_EQ(transport_->GetIdentity(0, 1), "BRIDGESIM");
    EXPECT_EQ(transport_->GetIdentity(0, 2), "FEATURE NOT IMPLEMENTED");
    EXPECT_EQ(transport_->GetDeviceKind(0), 1);
    // This is the placeholder text, which stands until the device sends a text of its own.
    EXPECT_EQ(transport_->GetDeviceText(0), "12345678");
    // The line follows the event.
    EXPECT_TRUE(waitUntil([&] { return out.console().find("QELTransSerialHid::OnDeviceAttach(0)\n") != std::string::npos; }));
    transport_.reset();
    platform::setTimerService(nullptr);
    backend_->unplug(paths_.back());
  }
}

TEST_F(SerialHidTest, OnlyTheFirstIdentityAnnouncesTheDevice) {
  start();
  auto meter = std::make_shared<BridgeMeterSim>();
  meter->setSecondIdentity(true, 3);
  backend_->plug(0x7E5A, 0x3450, meter);
  ASSERT_TRUE(waitAttached(1));
  ASSERT_TRUE(waitUntil([&] { return transport_->GetDeviceKind(0) == 3; }));
  // A device text from the device replaces the placeholder.
  meter->sendMessage(kBridgeDeviceText, "METER-0042\0junk", 15);
  // The 15 bytes sent hold a NUL after the tenth; the text ends there and the rest is dropped.
  ASSERT_TRUE(waitUntil([&] { return transport_->GetDeviceText(0) == "METER-0042"; }));
  EXPECT_EQ(meter->count(kBridgeAttached), 1u);
  EXPECT_EQ(countEvents(kTransportAttach), 1u);
  EXPECT_EQ(transport_->GetIdentity(0, 1), "BRIDGESIM");
  // An identity of an unknown kind counts as kind 2.
  const uint8_t odd[] = {'X', 0, 9};
  // The payload is a name, a NUL and a kind byte. The kind 9 is unknown and becomes 2, and a later
  // identity like this one still updates the record without a new attach event.
  meter->sendMessage(kBridgeIdentity, odd, sizeof odd);
  ASSERT_TRUE(waitUntil([&] { return transport_->GetDeviceKind(0) == 2; }));
}

TEST_F(SerialHidTest, ADeviceThatNeverIdentifiesIsNotAnnouncedButIsRemoved) {
  readOnData_ = false;
  start();
  auto meter = std::make_shared<BridgeMeterSim>();
  meter->setNeverIdentifies(true);
  std::string path = backend_->plug(0x7E5A, 0x3450, meter);
  ASSERT_TRUE(meter->waitForCount(kBridgeQuery, 1));
  // Its messages are still dispatched.
  meter->sendData("abc");
  // The device has its record, and with it id 0, before any identity arrives. A user of the events
  // must therefore expect data and a remove for an id that was never announced.
  ASSERT_TRUE(waitUntil([&] { return transport_->BytesAvailable(0) == 3; }));
  EXPECT_EQ(countEvents(kTransportAttach), 0u);
  backend_->unplug(path);
  ASSERT_TRUE(waitUntil([&] { return countEvents(kTransportRemove) == 1; }));
  // The record is freed right after the event.
  EXPECT_TRUE(waitUntil([&] { return transport_->BytesAvailable(0) == 0; }));
}

TEST_F(SerialHidTest, WriteDataSendsDataMessagesOfAtMost62Bytes) {
  start();
  auto meter = plugMeter();
  ASSERT_TRUE(waitAttached(1));
  meter->sendMessage(kBridgeFlags, "\x02", 1);  // the device's flag bits go into every data message
  meter->sendMessage(kBridgeFlags, "\x00", 1);  // 0 leaves them as they are
  // The flags are handled on another thread; without this wait the first data message could leave
  // with the old flags.
  ASSERT_TRUE(settle(*meter));
  const struct {
    int32_t length;
    std::vector<size_t> sizes;
  } cases[] = {{0, {}}, {62, {62}}, {63, {62, 1}}, {130, {62, 62, 6}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.length);
    std::vector<uint8_t> bytes(static_cast<size_t>(c.length));
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i);
    size_t before = meter->received().size();
    // WriteData has handed over all messages when it returns, so they are counted at once. 130
    // bytes go as 62, 62 and 6, and a length of 0 succeeds without sending anything.
    EXPECT_EQ(transport_->WriteData(0, bytes.data(), c.length), 0);
    auto all = meter->received();
    std::vector<BridgeMeterSim::Message> sent(all.begin() + static_cast<long>(before), all.end());
    ASSERT_EQ(sent.size(), c.sizes.size());
    std::vector<uint8_t> joined;
    for (size_t i = 0; i < sent.size(); ++i) {
      EXPECT_EQ(sent[i].type, kBridgeData);
      EXPECT_EQ(sent[i].flags, 2);
      EXPECT_EQ(sent[i].payload.size(), c.sizes[i]);
      joined.insert(joined.end(), sent[i].payload.begin(), sent[i].payload.end());
    }
    EXPECT_EQ(joined, bytes);
  }
  // Calls that name no device or break the limits send nothing.
  EXPECT_EQ(transport_->WriteData(7, "x", 1), -2);
  EXPECT_EQ(transport_->WriteData(0, nullptr, 3), -2);
  EXPECT_EQ(transport_->SendMsg(0, kBridgeData, std::string(63, 'x').data(), 63), 0);
  // For SendMsg 0 means that nothing was sent, whereas for WriteData 0 means success and -2
  // failure.
  EXPECT_EQ(transport_->SendMsg(7, kBridgeHello, nullptr, 0), 0);
  char buf[8];
  EXPECT_EQ(transport_->ReadData(7, buf, 8), 0);
}

TEST_F(SerialHidTest, CommandLinesAndAnswersTravelThroughTheBridge) {
  start();
  auto meter = plugMeter();
  meter->setResponder([](const std::string& line) {
    return line == "$serlnum?" ? std::string("SN0123456789\r\nCKSM:3CA\r\nCMD OK\r\n") + std::string(100, '.') + "\r\n"
                               : std::string();
  });
  ASSERT_TRUE(waitAttached(1));
  EXPECT_EQ(transport_->WriteData(0, "$serlnum?\r\n", 11), 0);
  const std::string answer = std::string("SN0123456789\r\nCKSM:3CA\r\nCMD OK\r\n") + std::string(100, '.') + "\r\n";
  // The answer has 134 bytes, more than two messages of 62 can hold, so this also checks that the
  // pieces are joined in order.
  ASSERT_TRUE(waitUntil([&] { return receivedText(0) == answer; }));
  EXPECT_EQ(meter->lines(), std::vector<std::string> {"$serlnum?"});
  // A dropped answer leaves the driver waiting: nothing arrives.
  meter->dropAnswers(1);
  EXPECT_EQ(transport_->WriteData(0, "$serlnum?\r\n", 11), 0);
  EXPECT_EQ(transport_->WriteData(0, "$other?\r\n", 9), 0);
  // All three lines have reached the meter, but the second answer was dropped and the responder
  // has none for the third, so the text stays as it was.
  ASSERT_TRUE(waitUntil([&] { return meter->lines().size() == 3; }));
  EXPECT_EQ(receivedText(0), answer);
  // A line whose CR LF is split between two data messages is still one line.
  const std::string longLine(61, 'L');
  // 63 bytes go as 62 and 1: the first message ends with the CR and the second holds just the LF.
  EXPECT_EQ(transport_->WriteData(0, (longLine + "\r\n").data(), 63), 0);
  EXPECT_EQ(meter->lines().back(), longLine);
}

TEST_F(SerialHidTest, DataBytesNotTakenAreCountedAgainInTheNextEvent) {
  readOnData_ = false;
  start();
  auto meter = plugMeter();
  ASSERT_TRUE(waitAttached(1));
  meter->sendData("hello");
  ASSERT_TRUE(waitUntil([&] { return countEvents(kTransportDataReady) == 1; }));
  meter->sendData("!!");
  ASSERT_TRUE(waitUntil([&] { return countEvents(kTransportDataReady) == 2; }));
  auto e = events();
  // The value is the number of unread bytes, not the size of the new message: 5, then 5 + 2 = 7.
  // Entry 0 of the list is the attach event.
  EXPECT_EQ(e[1], (Event {0, kTransportDataReady, 5}));
  EXPECT_EQ(e[2], (Event {0, kTransportDataReady, 7}));
  char buf[16] = {};
  EXPECT_EQ(transport_->ReadData(0, buf, 3), 3);
  EXPECT_EQ(transport_->ReadData(0, buf + 3, 16), 4);
  EXPECT_STREQ(buf, "hello!!");
  EXPECT_EQ(transport_->BytesAvailable(0), 0);
}

TEST_F(SerialHidTest, AFullRingLosesItsOldestBytes) {
  readOnData_ = false;
  start();
  auto meter = plugMeter();
  ASSERT_TRUE(waitAttached(1));
  std::string sent;
  for (int i = 0; sent.size() < QELTransSerialHid::kReceiveBufferSize + 100; ++i) sent += static_cast<char>('a' + i % 26);
  meter->sendData(sent);
  // Rounds up to whole messages of 62 bytes. An event is raised for each of them even when the
  // ring is already full, so this count shows that all have been handled.
  const size_t messages = (sent.size() + 61) / 62;
  ASSERT_TRUE(waitUntil([&] { return countEvents(kTransportDataReady) == messages; }));
  // The ring holds one byte less than its size. With 100 bytes more than that size sent, the
  // oldest 101 are lost and the tail remains.
  const int32_t held = QELTransSerialHid::kReceiveBufferSize - 1;
  EXPECT_EQ(transport_->BytesAvailable(0), held);
  EXPECT_EQ(events().back().value, held);
  std::string got(sent.size(), '\0');
  EXPECT_EQ(transport_->ReadData(0, got.data(), static_cast<int32_t>(got.size())), held);
  got.resize(static_cast<size_t>(held));
  EXPECT_EQ(got, sent.substr(sent.size() - static_cast<size_t>(held)));
}

TEST_F(SerialHidTest, ALengthByteAbove62IsClampedToTheReport) {
  start();
  auto meter = plugMeter();
  ASSERT_TRUE(waitAttached(1));
  meter->setBadLengthByte(200);
  meter->sendData("AB");
  // A claimed length of 200 is cut to the 62 bytes a report can carry: the two sent and 60 zeros
  // from the rest of the report.
  ASSERT_TRUE(waitUntil([&] { return receivedText(0).size() == 62; }));
  EXPECT_EQ(receivedText(0), std::string("AB") + std::string(60, '\0'));
}

TEST_F(SerialHidTest, WithoutCreditsADataSendPingsEverySecondAndGivesUpAfterAMinute) {
  OutputCapture out;
  useManualTime();
  platform::ManualTimerService& timers = timers_;
  start();
  auto meter = std::make_shared<BridgeMeterSim>();
  meter->setNoCredits(true);
  backend_->plug(0x7E5A, 0x3450, meter);
  ASSERT_TRUE(waitAttached(1));
  // The call blocks while it waits for a credit, so it runs on its own thread while this one moves
  // the clock.
  auto send = std::async(std::launch::async, [&] { return transport_->WriteData(0, "$date?\r\n", 8); });
  const int64_t began = timers.nowMs();
  ASSERT_TRUE(advanceUntil(timers, [&] { return send.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
                           1000, 120000));
  EXPECT_EQ(send.get(), -2);
  EXPECT_GE(timers.nowMs() - began, 60000);
  // Pings need no credit, which is why the greeting and all the retries get through while the data
  // message never leaves.
  EXPECT_EQ(meter->count(kBridgePing), 1u + 60u);  // the greeting's ping, then one per second
  EXPECT_EQ(meter->count(kBridgeData), 0u);
  EXPECT_EQ(out.logCount("sendBridgeMessage: MsgWindow Timeout - Ping Retry\n"), 60u);
}

TEST_F(SerialHidTest, ALimitOfZeroBlocksDataUntilTheDeviceGrantsCredits) {
  useManualTime();  // no credit wait times out
  start();
  auto meter = std::make_shared<BridgeMeterSim>();
  meter->setNoCredits(true);
  backend_->plug(0x7E5A, 0x3450, meter);
  ASSERT_TRUE(waitAttached(1));
  auto send = std::async(std::launch::async, [&] { return transport_->WriteData(0, "$time?\r\n", 8); });
  // The clock stands still, so the send can neither ping nor give up; the 50 ms are real time and
  // merely show that it is still blocked.
  EXPECT_EQ(send.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
  EXPECT_EQ(meter->count(kBridgeData), 0u);
  meter->sendMessage(kBridgeCreditLimit, "\x02", 1);
  EXPECT_EQ(send.get(), 0);
  EXPECT_EQ(meter->lines(), std::vector<std::string> {"$time?"});
  EXPECT_EQ(meter->count(kBridgePing), 1u);  // the greeting's only
}

TEST_F(SerialHidTest, CreditsAreSpentAndGivenBackUpToTheLimit) {
  useManualTime();
  start();
  auto meter = std::make_shared<BridgeMeterSim>();
  meter->setNoCredits(true);  // gives nothing back by itself
  backend_->plug(0x7E5A, 0x3450, meter);
  ASSERT_TRUE(waitAttached(1));
  meter->sendMessage(kBridgeCreditLimit, "\x02", 1);
  // 34 with 5 gives at most the limit of 2 back.
  meter->sendMessage(kBridgeCredits, "\x05", 1);
  ASSERT_TRUE(settle(*meter));
  // Three full messages against two credits: two go out and the third waits. Had the 5 been added
  // without the cap, all three would have gone at once.
  std::string data(62 * 3, 'z');
  auto send = std::async(std::launch::async, [&] { return transport_->WriteData(0, data.data(), 186); });
  ASSERT_TRUE(waitUntil([&] { return meter->count(kBridgeData) == 2; }));
  EXPECT_EQ(send.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
  EXPECT_EQ(meter->count(kBridgeData), 2u);
  meter->sendMessage(kBridgeCredits, "\x01", 1);
  EXPECT_EQ(send.get(), 0);
  EXPECT_EQ(meter->count(kBridgeData), 3u);
}

TEST_F(SerialHidTest, MessagesAreDispatchedByType) {
  OutputCapture out;
  start();
  auto meter = plugMeter();
  ASSERT_TRUE(waitAttached(1));
  const struct {
    uint8_t type;
    std::vector<uint8_t> payload;
    int status;           // -1: unchanged
    const char* logLine;  // or nullptr
  } cases[] = {
      {kBridgeStatus, {7}, 7, nullptr},
      {kBridgeLastImageBlockRsp, {0}, 0, "LastFWRecord Rsp: 0 (good)\n"},
      {kBridgeLastImageBlockRsp, {4}, 4, "LastFWRecord Rsp: 4 (bad)\n"},
      {kBridgeIsoStartRsp, {9}, 9, nullptr},
      {kBridgeRsp62, {11}, 11, nullptr},
      {kBridgeWriteRsp, {1}, 1, "Bad write \r\n"},
      {kBridgeResetting, {}, -1, "Meter resetting...\r\n"},
      {kBridgeUserDataStartRsp, {}, -1, nullptr},
      {kBridgeImageBlockRsp, {}, -1, nullptr},
      {9, {1, 2}, -1, "SerialHidLib: [Bad Msg: 0x9 2]\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.type));
    // Arming comes before the message is sent, because a response that finds no armed slot is
    // ignored. Types without a slot give an empty optional and are checked by their log line or
    // status instead.
    std::optional<HidSignal> slot = transport_->ArmResponseSlot(c.type);
    uint8_t before = transport_->StatusByte();
    meter->sendMessage(c.type, c.payload.data(), c.payload.size());
    if (slot) {
      EXPECT_TRUE(slot->wait(HidSignal::kForever));
      transport_->ClearResponseSlot(c.type);
    }
    if (c.logLine) {
      EXPECT_TRUE(waitUntil([&] { return out.logCount(c.logLine) == 1; }));
    }
    if (c.status >= 0) {
      // Each expected status differs from the one before it in the table, so a value left over
      // from the previous case cannot pass.
      EXPECT_TRUE(waitUntil([&] { return transport_->StatusByte() == c.status; }));
    } else {
      EXPECT_EQ(transport_->StatusByte(), before);
    }
  }
  // A debug text goes to the console.
  meter->sendMessage(kBridgeDebugText, "boot ok", 7);
  EXPECT_TRUE(waitUntil([&] { return out.console().find("QELTransSerialHid::OnDebugPrint(boot ok)\n") != std::string::npos; }));
  // Only the response types have slots.
  EXPECT_FALSE(transport_->ArmResponseSlot(kBridgeData));
}

TEST_F(SerialHidTest, ANotArmedSlotIgnoresItsResponse) {
  start();
  auto meter = plugMeter();
  ASSERT_TRUE(waitAttached(1));
  std::optional<HidSignal> slot = transport_->ArmResponseSlot(kBridgeImageBlockRsp);
  transport_->ClearResponseSlot(kBridgeImageBlockRsp);
  meter->sendMessage(kBridgeImageBlockRsp, nullptr, 0);
  meter->sendMessage(kBridgeStatus, "\x05", 1);  // dispatched after the response
  ASSERT_TRUE(waitUntil([&] { return transport_->StatusByte() == 5; }));
  // The test's copy of the signal outlives the cleared slot, so it can show that the late response
  // did not set it.
  EXPECT_FALSE(slot->isSet());
}

TEST_F(SerialHidTest, UnplugFreesTheIdForTheNextDeviceAndIdZeroFallsBack) {
  start();
  auto first = plugMeter();
  ASSERT_TRUE(waitAttached(1));
  auto second = plugMeter();
  ASSERT_TRUE(waitAttached(2));
  backend_->unplug(paths_[0]);
  ASSERT_TRUE(waitUntil([&] { return countEvents(kTransportRemove) == 1; }));
  // Device id 0 now reaches the first device still in use (once the removed
  // one's record, announced gone before it is freed, has been freed).
  EXPECT_TRUE(waitUntil([&] { return transport_->WriteData(0, "ping\r\n", 6) == 0; }));
  // A single line proves that tries made before the removed record was freed did not reach this
  // meter, whose own id is 1.
  EXPECT_EQ(second->lines(), std::vector<std::string> {"ping"});
  auto third = plugMeter();
  ASSERT_TRUE(waitAttached(3));
  // The third meter gets the freed id 0 rather than 2, so an id names a device only between its
  // attach and its remove.
  EXPECT_EQ(events(), (std::vector<Event> {{0, kTransportAttach, 0}, {1, kTransportAttach, 0},
                                           {0, kTransportRemove, 0}, {0, kTransportAttach, 0}}));
}

TEST_F(SerialHidTest, StopSaysGoodbyeToEveryDeviceAndRemovesIt) {
  OutputCapture out;
  start();
  auto a = plugMeter();
  auto b = plugMeter(0x3450);
  ASSERT_TRUE(waitAttached(2));
  a->sendMessage(kBridgeFlags, "\x01", 1);
  ASSERT_TRUE(settle(*a));
  transport_->Stop();
  // Counted without waiting: Stop() returns only after the remove events have been raised.
  EXPECT_EQ(countEvents(kTransportRemove), 2u);
  ASSERT_EQ(a->count(kBridgeGoodbye), 1u);
  // The goodbye carries the device's flag bits twice, as its one payload byte and in the message's
  // flags: 1 for this meter, 0 for the other, which never set them.
  EXPECT_EQ(a->received().back().payload, std::vector<uint8_t> {1});
  EXPECT_EQ(a->received().back().flags, 1);
  EXPECT_EQ(b->received().back().payload, std::vector<uint8_t> {0});
  EXPECT_FALSE(a->isOpen());
  EXPECT_FALSE(b->isOpen());
  EXPECT_NE(out.console().find("QELTransSerialHid::OnDeviceRemove(1)\n"), std::string::npos);
  char v[8];
  // A buffer of 4 takes three characters and the terminating NUL, so the text is cut to fit. The
  // call still works after Stop().
  EXPECT_EQ(transport_->GetVersion(v, 4), 1);
  EXPECT_STREQ(v, "The");
}

TEST_F(SerialHidTest, NoOperationIsLostWhileTheWorkerIsBusy) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  onEvent_ = [released](int32_t id, int32_t event, int32_t) {
    // Blocks the thread that raises events until the promise is fulfilled. It has to be fulfilled
    // before the test ends, or the transport could not finish its worker.
    if (id == 0 && event == kTransportAttach) released.wait();  // holds the worker
  };
  readOnData_ = false;
  start();
  auto meter = plugMeter();
  ASSERT_TRUE(meter->waitForCount(kBridgeAttached, 1));
  // 40 data messages and another device queue up behind the held event.
  for (int i = 0; i < 40; ++i) meter->sendData("x");
  // The bytes are stored although the worker is held, so receiving does not depend on the events
  // being delivered. Nothing reads them here, so the count reaches 40.
  ASSERT_TRUE(waitUntil([&] { return transport_->BytesAvailable(0) == 40; }));
  auto other = plugMeter();
  ASSERT_TRUE(waitUntil([&] { return backend_->isOpen(paths_[1]); }));
  release.set_value();
  ASSERT_TRUE(waitAttached(2));
  // One event for each message: the queued announcements are neither lost nor merged.
  ASSERT_TRUE(waitUntil([&] { return countEvents(kTransportDataReady, 0) == 40; }));
}

TEST_F(SerialHidTest, ATableHoldsTwelveBridgeDevices) {
  start();
  std::vector<std::shared_ptr<BridgeMeterSim>> meters;
  for (int i = 0; i < QELTransSerialHid::kMaxDevices + 1; ++i) meters.push_back(plugMeter());
  ASSERT_TRUE(waitAttached(12));
  // Waits until the thirteenth device has been opened as well; otherwise its missing greeting
  // could just mean that the transport had not got to it yet.
  ASSERT_TRUE(waitUntil([&] {
    int open = 0;
    for (const std::string& p : paths_) open += backend_->isOpen(p);
    return open == 13;
  }));
  std::set<int32_t> ids;
  for (const Event& e : events()) ids.insert(e.id);
  EXPECT_EQ(ids.size(), 12u);
  // Twelve different ids with 11 as the highest; together with the count this means 0 to 11 are
  // all in use.
  EXPECT_EQ(*ids.rbegin(), 11);
  size_t greeted = 0;
  for (auto& m : meters) greeted += m->count(kBridgeQuery);
  EXPECT_EQ(greeted, 12u);
}

}  // namespace

TEST_F(SerialHidTest, WithoutAWorkerThreadTheTransportSaysSoAndCanStartLater) {
  // The limit counts all threads of a user and does not bind root, so the test needs a user of its
  // own, and only root can switch to one.
  if (!canBecomeOwnUser()) GTEST_SKIP() << "needs root to lower a thread limit";
  // The identity and the limit apply to the whole process, so they are changed in a child. It
  // reports by return code: 1 for a missing log line, 2 for a meter that never attached.
  int rc = inChild([&] {
    platform::RealTimerService timers;  // the child's own, with its thread
    platform::setTimerService(&timers);
    OutputCapture out;
    if (!becomeOwnUser()) return kChildSkip;
    rlimit before {};
    getrlimit(RLIMIT_NPROC, &before);
    rlimit low = before;
    // With the limit equal to the threads already running, the next thread cannot be created. The
    // timer service made its thread earlier and keeps working.
    low.rlim_cur = static_cast<rlim_t>(threadsOfThisProcess());
    if (setrlimit(RLIMIT_NPROC, &low) != 0) return kChildSkip;
    start();
    if (out.logCount("no worker thread") != 1) return 1;
    // Only the soft limit was lowered, so it can be raised again without root. The same transport
    // object, with its callback still set, must then start normally.
    setrlimit(RLIMIT_NPROC, &before);
    transport_->Start(kQuintaraDeviceTable);
    plugMeter();
    if (!waitAttached(1)) return 2;
    // The clock is local to this function, so the transport has to end before it does.
    transport_.reset();
    platform::setTimerService(nullptr);
    return 0;
  });
  if (rc == kChildSkip) GTEST_SKIP() << "the identity or the thread limit cannot be changed here";
  EXPECT_EQ(rc, 0);
}
