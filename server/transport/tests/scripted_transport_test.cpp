/*
 * Drives a ScriptedTransport through attach, receive, remove and Stop and compares the events it
 * delivers with exact expectations. The fixture's callback records each event, tracks how deeply
 * callbacks nest and then runs onEvent, through which a test can call back into the transport.
 * Events are delivered before the driving call returns, so the tests need no waits. The last two
 * tests use no fixture: one runs without a callback, the other checks the rows of the legacy
 * device table.
 */
#include "server/transport/scripted_transport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Event = ScriptedTransport::Event;

std::string describe(const std::vector<Event>& events) {
  std::string s;
  for (const Event& e : events)
    s += "(" + std::to_string(e.deviceId) + "," + std::to_string(e.event) + "," + std::to_string(e.value) + ")";
  return s;
}

class ScriptedTransportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    t.SetEventCallback([this](int32_t id, int32_t ev, int32_t v, int32_t v2) {
      // A callback entered while another is still running would raise depth to 2, and maxDepth
      // keeps that after both return.
      ++depth;
      maxDepth = std::max(maxDepth, depth);
      // Recorded before onEvent runs, so seen keeps delivery order even if onEvent causes further
      // events.
      seen.push_back({id, ev, v, v2});
      if (onEvent) onEvent(id, ev, v);
      --depth;
    });
    t.Start(kSensorTesterDeviceTable);
  }

  ScriptedTransport t;
  std::vector<Event> seen;
  std::function<void(int32_t, int32_t, int32_t)> onEvent;
  int depth = 0;
  int maxDepth = 0;
};

TEST_F(ScriptedTransportTest, FreedIdGoesToTheNextDeviceAfterItsRemove) {
  EXPECT_EQ(t.attach(), 0);
  EXPECT_EQ(t.attach(), 1);
  EXPECT_TRUE(t.remove(0));
  // Removing an id that is already free is refused and adds no event to the expected list.
  EXPECT_FALSE(t.remove(0));
  EXPECT_EQ(t.attach(), 0);
  std::vector<Event> want = {{0, kTransportAttach, 0, 0},
                             {1, kTransportAttach, 0, 0},
                             {0, kTransportRemove, 0, 0},
                             {0, kTransportAttach, 0, 0}};
  EXPECT_EQ(seen, want) << describe(seen);
  EXPECT_EQ(t.startTable()[1].productId, 0x3760u);
}

// The first event finds 3 bytes and reads one, leaving 2. The next two bytes make 4, and one more
// read leaves the 3 held at the end.
TEST_F(ScriptedTransportTest, BytesNotReadAreCountedAgainInTheNextDataEvent) {
  int32_t id = t.attach();
  onEvent = [&](int32_t dev, int32_t ev, int32_t) {
    if (ev != kTransportDataReady) return;
    char c;
    EXPECT_EQ(t.ReadData(dev, &c, 1), 1);  // takes one byte of what is held
  };
  t.receive(id, "abc");
  t.receive(id, "de");
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[1].value, 3);
  EXPECT_EQ(seen[2].value, 4);  // two left over and two new
  EXPECT_EQ(t.held(id), 3u);
}

TEST_F(ScriptedTransportTest, CallbackMayCallBackInAndEventsItCausesComeAfterItReturns) {
  int32_t id = t.attach();
  // The device answers every write at once.
  t.setWriteHandler([&](int32_t dev, std::string_view bytes) {
    if (bytes == "ping") t.receive(dev, "pong");
    return 0;
  });
  std::vector<std::string> got;
  onEvent = [&](int32_t dev, int32_t ev, int32_t value) {
    if (ev != kTransportDataReady) return;
    std::string buf(static_cast<size_t>(value), '\0');
    // Cut to the number of bytes really read, so that the comparison with "hello" sees no padding.
    buf.resize(static_cast<size_t>(t.ReadData(dev, buf.data(), value)));
    got.push_back(buf);
    if (buf == "hello") {
      EXPECT_EQ(t.WriteData(dev, "ping", 4), 0);
      // The answer to the write is not delivered inside this callback.
      EXPECT_EQ(got.size(), 1u);
    }
  };
  t.receive(id, "hello");
  EXPECT_EQ(got, (std::vector<std::string> {"hello", "pong"}));
  // Delivering "pong" from inside the callback for "hello" would have made this 2.
  EXPECT_EQ(maxDepth, 1);
  EXPECT_EQ(t.writes(id), (std::vector<std::string> {"ping"}));
}

TEST_F(ScriptedTransportTest, RemoveDropsHeldBytesAndQueuedDataEvents) {
  int32_t id = t.attach();
  // Queues the data event without delivering it, so that it is still pending when the device is
  // removed.
  ASSERT_TRUE(t.queueReceive(id, "xyz"));
  ASSERT_TRUE(t.remove(id));  // delivers what is queued: the data event is gone with the device
  std::vector<Event> want = {{0, kTransportAttach, 0, 0}, {0, kTransportRemove, 0, 0}};
  EXPECT_EQ(seen, want) << describe(seen);
  char buf[4];
  // The id is now unknown: reads give 0, writes give -3, and receive and raise return false.
  EXPECT_EQ(t.ReadData(id, buf, 4), 0);
  EXPECT_EQ(t.WriteData(id, "a", 1), -3);
  EXPECT_FALSE(t.receive(id, "a"));
  EXPECT_FALSE(t.raise(id, kTransportAbort));
}

TEST_F(ScriptedTransportTest, StopRemovesEveryDevice) {
  t.attach();
  t.attach();
  t.Stop();
  // Two attach events and two removes, the removes in id order.
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_TRUE(seen[2] == (Event {0, kTransportRemove, 0, 0}));
  EXPECT_TRUE(seen[3] == (Event {1, kTransportRemove, 0, 0}));
  EXPECT_FALSE(t.attached(0));
}

TEST(ScriptedTransportNoCallback, EventsAreDropped) {
  ScriptedTransport t;
  t.Start(kQuintaraDeviceTable);
  int32_t id = t.attach();
  EXPECT_TRUE(t.receive(id, "ab"));
  // The attach and the data event still appear in delivered() although no callback was set, and
  // the two bytes stay held.
  EXPECT_EQ(t.delivered().size(), 2u);
  EXPECT_EQ(t.held(id), 2u);
}

// With one switch set, the other cable's row comes first and a row with vendor id 0 follows it.
// With both set, 0x3420 is still in the first row.
TEST(DeviceIdTables, LegacyRowsFollowTheCableSwitches) {
  EXPECT_EQ(legacyDeviceTable(false, false)[0].productId, 0x3420u);
  EXPECT_EQ(legacyDeviceTable(false, false)[1].productId, 0x3410u);
  EXPECT_EQ(legacyDeviceTable(true, false)[1].vendorId, 0u);
  EXPECT_EQ(legacyDeviceTable(true, true)[0].productId, 0x3420u);
  EXPECT_EQ(legacyDeviceTable(false, true)[0].productId, 0x3410u);
  EXPECT_EQ(legacyDeviceTable(false, true)[1].vendorId, 0u);
}

}  // namespace
