// The port layer over pseudo-terminals: the real termios, flock and read
// thread code runs on the slave side; a simulated meter sits on the master.

#include "server/transport/serial/serial_session.h"

#include <fcntl.h>
#include <sys/file.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "server/transport/serial/tests/test_support.h"
#include "tools/serialsim/serial_sim.h"

namespace {

using serialsim::PtyCable;
using namespace serialtest;

// Records what the port code writes and answers nothing.
class Listener : public serialsim::SimulatedMeter {
 public:
  // The meter is started in this constructor and stopped in this destructor because a virtual call
  // reaches this onBytes only while the Listener part of the object exists.
  Listener(PtyCable& cable, int32_t baud) : SimulatedMeter(cable, baud) { start(); }
  ~Listener() override { stop(); }

 protected:
  void onBytes(std::string_view) override {}
};

// Short limits let the failing paths finish quickly, while an interval of ten minutes keeps the
// timer from adding a poll that a test did not ask for. Tests count on these values: three
// attempts per poll give the 3 and then 6 failures expected for a held port.
SerialPortTimings fastTimings() {
  SerialPortTimings t;
  t.pollIntervalMs = 600000;  // polls come from pollNow() only
  t.openAttempts = 3;
  t.openRetryDelayMs = 20;
  t.writeTimeoutMs = 300;
  return t;
}

// Checks the condition every millisecond, for states that no logged event announces, such as
// marked() or pollCount(). The condition runs once even with a limit of zero, and again after the
// last sleep.
bool waitUntil(const std::function<bool()>& condition, uint32_t ms = kWaitMs) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Opens the path and takes its lock as another program would.
struct PortHolder {
  explicit PortHolder(const std::string& path) {
    // O_NOCTTY keeps the pseudo-terminal from becoming the test's controlling terminal.
    fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    // flock belongs to the open file description, so this second open conflicts with the port code
    // even inside the same process. LOCK_NB makes a conflict fail at once instead of blocking the
    // test.
    locked = fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0;
  }
  ~PortHolder() { release(); }
  // Closing the only descriptor of this open also drops its lock. Setting fd to -1 makes the later
  // call from the destructor do nothing; locked still tells how the constructor fared.
  void release() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
  int fd = -1;
  bool locked = false;
};

class SerialPortTest : public ::testing::Test {
 protected:
  // Creates the poll and connects its events to onEvent and the log. A test that needs onEvent
  // sets it before calling this, since the callback reads it without a lock.
  void start(SerialPortTimings timings = fastTimings(),
             const DeviceIdTable& table = legacyDeviceTable(false, false)) {
    poll = std::make_unique<SerialPortPoll>(&enumerator, timings);
    poll->startPolling(&table, [this](int32_t id, int32_t event, int32_t value, int32_t) {
      // onEvent runs before the event is logged, so once a test sees an event in the log, the
      // onEvent call for it has returned.
      if (onEvent) onEvent(id, event, value);
      log.add(id, event, value);
    });
  }
  // The callback uses log and onEvent, so polling has to end before the fixture's members are
  // destroyed. A test may have stopped the poll already; the second stop raises nothing.
  void TearDown() override {
    if (poll) poll->stopPolling();
  }
  // Runs one poll and waits until it has finished.
  void pollAndWait() {
    // The count is taken before the request, otherwise a poll that finished quickly would be
    // missed and the wait would run to its limit.
    uint64_t before = poll->pollCount();
    poll->pollNow();
    ASSERT_TRUE(waitUntil([&] { return poll->pollCount() > before; }));
  }
  // Returns the id of the attach event at this position in log order, skipping other events, or -1
  // if there are too few. With attach 1, data 1, attach 2 in the log, index 1 gives 2.
  int32_t attachedId(size_t index = 0) {
    auto e = log.events();
    size_t seen = 0;
    for (const auto& ev : e) {
      if (ev.event != kTransportAttach) continue;
      if (seen++ == index) return ev.id;
    }
    return -1;
  }

  FakeEnumerator enumerator;
  EventLog log;
  std::function<void(int32_t, int32_t, int32_t)> onEvent;
  std::unique_ptr<SerialPortPoll> poll;
};

TEST_F(SerialPortTest, OpensMatchingCablesAtThePollWithTheirOwnIdsAndRings) {
  PtyCable a, b, other;
  enumerator.plug(a.slavePath(), 0x3420);
  enumerator.plug(b.slavePath(), 0x3410);
  // The product id equals that of the first cable, so only the vendor id can keep this one from
  // being opened.
  enumerator.plug(other.slavePath(), 0x3420, 0x1234);  // another vendor's device
  start();
  EXPECT_EQ(log.count(kTransportAttach), 0u) << "nothing before the first poll";
  pollAndWait();
  ASSERT_TRUE(log.waitFor(kTransportAttach, 2));
  int32_t idA = attachedId(0), idB = attachedId(1);
  EXPECT_GT(idA, 0);
  EXPECT_GT(idB, 0);
  EXPECT_NE(idA, idB);
  auto sa = poll->findSession(idA), sb = poll->findSession(idB);
  ASSERT_TRUE(sa && sb);
  EXPECT_EQ(sa->productId(), 0x3420);
  EXPECT_EQ(sb->productId(), 0x3410);
  EXPECT_EQ(poll->sessionCount(), 2u);
  // With both ids above zero, their sum plus 7 is larger than either and so names no open port.
  EXPECT_EQ(poll->findSession(idA + idB + 7), nullptr);

  // Opened raw 8N1 at 19200 baud, and held exclusively.
  termios t {};
  ASSERT_TRUE(a.portSettings(t));
  EXPECT_EQ(a.portBaud(), 19200);
  // CSIZE masks a field of several bits and has to be compared with CS8; the flags on the next
  // lines are plain bits that must be clear.
  EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_EQ(t.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
  EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG), 0u);
  EXPECT_EQ(t.c_oflag & OPOST, 0u);
  // The probe is a temporary, so its descriptor is closed at the end of the statement and it
  // cannot get in the way of later polls.
  EXPECT_FALSE(PortHolder(a.slavePath()).locked) << "the port is in exclusive use";
  EXPECT_TRUE(PortHolder(other.slavePath()).locked) << "a device of another vendor is left alone";

  // A second poll finds nothing new.
  pollAndWait();
  EXPECT_EQ(log.count(kTransportAttach), 2u);

  // Each port has its own ring.
  Listener la(a, 19200), lb(b, 19200);
  // No onEvent is set here, so nothing reads the bytes and they stay in the rings. The lengths
  // differ, 3 and 5, so that swapped rings would show.
  ASSERT_TRUE(la.sendRaw("aaa"));
  ASSERT_TRUE(lb.sendRaw("bbbbb"));
  ASSERT_TRUE(log.waitUntil([&] { return sa->bytesHeld() == 3 && sb->bytesHeld() == 5; }));
  char buf[8] = {};
  EXPECT_EQ(sb->read(buf, sizeof buf), 5);
  EXPECT_EQ(std::string(buf, 5), "bbbbb");
}

TEST_F(SerialPortTest, DataEventsCountWhatTheRingHoldsUntilItIsRead) {
  PtyCable cable;
  enumerator.plug(cable.slavePath(), 0x3420);
  // Written by the test thread and read in the event callback, hence atomic; taken is a string and
  // needs the mutex instead.
  std::atomic<bool> readNow {false};
  std::mutex takenMutex;
  std::string taken;
  auto takenText = [&] {
    std::lock_guard<std::mutex> g(takenMutex);
    return taken;
  };
  onEvent = [&](int32_t id, int32_t event, int32_t value) {
    if (event != kTransportDataReady || !readNow.load()) return;
    auto s = poll->findSession(id);
    std::string buf(static_cast<size_t>(value), '\0');
    // The event's value is used as the read size, and only the n bytes really read are appended.
    int32_t n = s->read(buf.data(), value);
    std::lock_guard<std::mutex> g(takenMutex);
    taken.append(buf.data(), static_cast<size_t>(n));
  };
  start();
  pollAndWait();
  ASSERT_TRUE(log.waitFor(kTransportAttach, 1));
  int32_t id = attachedId();
  Listener meter(cable, 19200);

  ASSERT_TRUE(meter.sendRaw("abc"));
  ASSERT_TRUE(log.waitUntil([&] { return poll->findSession(id)->bytesHeld() == 3; }));
  // An event is logged after its onEvent call returns, so the call behind this one has already
  // declined to read when readNow is set below.
  ASSERT_TRUE(log.waitFor(kTransportDataReady, 1));
  readNow = true;  // bytes not taken stay and are counted again
  ASSERT_TRUE(meter.sendRaw("de"));
  ASSERT_TRUE(log.waitUntil([&] { return takenText().size() == 5; }));
  EXPECT_EQ(takenText(), "abcde");
  auto ev = log.events();
  EXPECT_EQ(ev.back().event, kTransportDataReady);
  EXPECT_EQ(ev.back().value, 5) << "the last event counted the earlier bytes too";
  EXPECT_EQ(ev.front().event, kTransportAttach) << "no data event before the attach";
}

TEST_F(SerialPortTest, BaudChangesWhileOpenAndWritesGoOut) {
  PtyCable cable;
  enumerator.plug(cable.slavePath(), 0x3420);
  start();
  pollAndWait();
  ASSERT_TRUE(log.waitFor(kTransportAttach, 1));
  auto s = poll->findSession(attachedId());
  // The meter's rate stays at 9600 for the whole test; only the port's rate changes.
  Listener at9600(cable, 9600);
  s->setBaudRate(9600);
  EXPECT_EQ(cable.portBaud(), 9600);
  EXPECT_EQ(s->write("\x05", 1), 1);
  // Waits for the byte before the port changes its rate, so that it belongs clearly to the 9600
  // part.
  ASSERT_TRUE(at9600.waitForBytes(1, false, kWaitMs));
  s->setBaudRate(19200);
  EXPECT_EQ(cable.portBaud(), 19200);
  EXPECT_EQ(s->write("$mem\r\n", 6), 6);
  // The total is 7: the one byte heard at 9600 and the six sent at 19200, which count as garbled.
  ASSERT_TRUE(at9600.waitForBytes(7, true, kWaitMs));
  EXPECT_EQ(at9600.heard(), "\x05");
  EXPECT_EQ(at9600.bytesGarbled(), 6u) << "a meter at 9600 does not hear what is sent at 19200";
}

TEST_F(SerialPortTest, AWriteThatCannotGoOutTimesOutAndThePortStays) {
  PtyCable cable;  // nobody reads the master: the line fills up
  enumerator.plug(cable.slavePath(), 0x3410);
  start();
  pollAndWait();
  ASSERT_TRUE(log.waitFor(kTransportAttach, 1));
  auto s = poll->findSession(attachedId());
  // 4 << 20 is 4194304 bytes, far more than a pseudo-terminal buffers, so the write has to run
  // into its 300 ms limit.
  std::string big(4 << 20, 'x');
  EXPECT_EQ(s->write(big.data(), static_cast<int32_t>(big.size())), 0);
  // A timed-out write must not mark the session, since a marked one is removed by the next poll,
  // as the unplug test below shows.
  EXPECT_FALSE(s->marked());
  pollAndWait();
  EXPECT_EQ(log.count(kTransportRemove), 0u);
}

TEST_F(SerialPortTest, UnpluggedCableIsRemovedAndItsIdGoesToTheNextCable) {
  PtyCable first;
  enumerator.plug(first.slavePath(), 0x3420);
  start();
  pollAndWait();
  ASSERT_TRUE(log.waitFor(kTransportAttach, 1));
  int32_t id = attachedId();
  // The path stays listed in the enumerator, so the removal below comes from the marked session
  // and not from a missing listing.
  first.unplug();
  // The read thread sees the hang-up; the next poll removes the port.
  ASSERT_TRUE(waitUntil([&] { auto s = poll->findSession(id); return s && s->marked(); }));
  pollAndWait();
  ASSERT_TRUE(log.waitFor(kTransportRemove, 1, id));
  EXPECT_EQ(poll->findSession(id), nullptr);

  // The dead path is taken off the list first, so that the second cable is the only candidate for
  // the freed id.
  enumerator.unlist(first.slavePath());
  PtyCable second;
  enumerator.plug(second.slavePath(), 0x3420);
  pollAndWait();
  ASSERT_TRUE(log.waitFor(kTransportAttach, 2));
  EXPECT_EQ(attachedId(1), id) << "the freed id is given to the next cable";
}

TEST_F(SerialPortTest, PortWhoseDeviceIsNoLongerListedIsRemovedUnlessListingFailed) {
  PtyCable cable;
  enumerator.plug(cable.slavePath(), 0x3420);
  start();
  pollAndWait();
  ASSERT_TRUE(log.waitFor(kTransportAttach, 1));
  // presentDevices empties its list before it returns false, so a poll that ignored the result
  // would see no cables and remove the port.
  enumerator.setFailing(true);
  pollAndWait();
  EXPECT_EQ(log.count(kTransportRemove), 0u) << "a failed listing takes nothing for gone";
  enumerator.setFailing(false);
  enumerator.unlist(cable.slavePath());
  pollAndWait();
  // There is no wait here: the test relies on the remove event being logged before pollCount()
  // goes up.
  EXPECT_EQ(log.count(kTransportRemove), 1u);
  EXPECT_TRUE(PortHolder(cable.slavePath()).locked) << "the removed port was closed";
}

TEST_F(SerialPortTest, PortHeldByAnotherProgramIsTriedAgainAndDroppedThenOpenedLater) {
  PtyCable cable;
  PortHolder holder(cable.slavePath());
  ASSERT_TRUE(holder.locked);
  enumerator.plug(cable.slavePath(), 0x3420);
  // The capture is in place before polling starts, so the count of failed attempts is complete.
  LogCapture logs;
  start();
  pollAndWait();
  EXPECT_EQ(logs.count("open failed with error"), 3u) << "every attempt of one poll";
  EXPECT_EQ(log.count(kTransportAttach), 0u);
  EXPECT_EQ(poll->sessionCount(), 0u) << "a port that failed to open is dropped";
  pollAndWait();
  EXPECT_EQ(logs.count("open failed with error"), 6u) << "the next poll tries again";
  holder.release();
  pollAndWait();
  EXPECT_TRUE(log.waitFor(kTransportAttach, 1));
}

TEST_F(SerialPortTest, PortReleasedDuringTheRetriesOpensInTheSamePoll) {
  PtyCable cable;
  auto holder = std::make_unique<PortHolder>(cable.slavePath());
  ASSERT_TRUE(holder->locked);
  enumerator.plug(cable.slavePath(), 0x3420);
  LogCapture logs;
  SerialPortTimings t = fastTimings();
  // Nine attempts 50 ms apart keep the poll busy for about 400 ms after the first failure, which
  // leaves time to release the lock in between.
  t.openAttempts = 9;
  t.openRetryDelayMs = 50;
  start(t);
  // pollNow() is used without waiting for the poll to end, because the lock has to be released
  // while its retries are still running.
  poll->pollNow();
  ASSERT_TRUE(waitUntil([&] { return logs.count("open failed with error") >= 1; }));
  holder.reset();
  ASSERT_TRUE(log.waitFor(kTransportAttach, 1));
  // Fewer than nine failures means that an attempt of this same poll succeeded; the next timed
  // poll is ten minutes away.
  EXPECT_LT(logs.count("open failed with error"), 9u);
}

TEST_F(SerialPortTest, StopRemovesEveryPortOnce) {
  PtyCable a, b;
  enumerator.plug(a.slavePath(), 0x3420);
  enumerator.plug(b.slavePath(), 0x3410);
  start();
  pollAndWait();
  ASSERT_TRUE(log.waitFor(kTransportAttach, 2));
  poll->stopPolling();
  // Counted without a wait, so the remove events must have been delivered by the time
  // stopPolling() returns.
  EXPECT_EQ(log.count(kTransportRemove), 2u);
  EXPECT_EQ(log.count(kTransportRemove, attachedId(0)), 1u);
  EXPECT_EQ(log.count(kTransportRemove, attachedId(1)), 1u);
  EXPECT_TRUE(PortHolder(a.slavePath()).locked);
  // A second stop finds no ports left and must not report them again.
  poll->stopPolling();
  EXPECT_EQ(log.count(kTransportRemove), 2u);
}

TEST_F(SerialPortTest, OnlyTheTablesCableKindsAreLookedFor) {
  PtyCable a, b;
  enumerator.plug(a.slavePath(), 0x3420);
  enumerator.plug(b.slavePath(), 0x3410);
  start(fastTimings(), legacyDeviceTable(false, true));  // the 0x3420 cable is switched off
  pollAndWait();
  ASSERT_TRUE(log.waitFor(kTransportAttach, 1));
  // The second poll shows that the cable that was switched off is not picked up later either.
  pollAndWait();
  EXPECT_EQ(log.count(kTransportAttach), 1u);
  EXPECT_EQ(poll->findSession(attachedId())->productId(), 0x3410);
}

// A meter streams while a driver reads in its data events and writes from
// its own thread; the cable is pulled in the middle. The port ends with one
// remove event after every data event, and a driver that still holds the
// session is refused instead of touching a closed port.
TEST_F(SerialPortTest, UnplugDuringAReadEndsWithOneRemoveAfterTheLastDataEvent) {
  PtyCable cable;
  enumerator.plug(cable.slavePath(), 0x3420);
  std::atomic<size_t> taken {0};
  onEvent = [&](int32_t id, int32_t event, int32_t value) {
    if (event != kTransportDataReady) return;
    // The lookup can find nothing once the port is removed, so the result is checked before the
    // read.
    if (auto s = poll->findSession(id)) {
      std::vector<char> buf(static_cast<size_t>(value));
      taken += static_cast<size_t>(s->read(buf.data(), value));
    }
  };
  start();
  pollAndWait();
  ASSERT_TRUE(log.waitFor(kTransportAttach, 1));
  int32_t id = attachedId();
  // This reference keeps the session object alive after the poll has dropped it, which the calls
  // at the end of the test need.
  std::shared_ptr<CSerialSession> held = poll->findSession(id);

  Listener meter(cable, 19200);
  std::atomic<bool> streaming {true};
  std::thread stream([&] {
    std::string chunk(512, 'z');
    // Ends when a send fails, as it may after the unplug, or when streaming is cleared.
    while (streaming && meter.sendRaw(chunk)) {
    }
  });
  std::atomic<int> writes {0};
  std::thread driver([&] {
    // The driver needs no stop flag: the lookup returns null once the port is removed, which ends
    // the loop and lets join() return.
    while (auto s = poll->findSession(id)) {
      if (s->write("ping", 4) == 4) ++writes;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  // More than 20000 bytes takes at least 40 chunks of 512, so reads and writes are both well under
  // way when the cable is pulled.
  ASSERT_TRUE(waitUntil([&] { return taken.load() > 20000 && writes.load() > 5; }));
  cable.unplug();
  ASSERT_TRUE(waitUntil([&] { return held->marked(); }));
  pollAndWait();
  ASSERT_TRUE(log.waitFor(kTransportRemove, 1, id));
  streaming = false;
  stream.join();
  driver.join();

  auto ev = log.events();
  ASSERT_FALSE(ev.empty());
  EXPECT_EQ(ev.front().event, kTransportAttach);
  EXPECT_EQ(ev.back().event, kTransportRemove);
  // Checks all but the first and last events: with five events, i runs from 1 to 3. Writing i + 1
  // < size avoids subtracting from an unsigned size.
  for (size_t i = 1; i + 1 < ev.size(); ++i) EXPECT_EQ(ev[i].event, kTransportDataReady) << "event " << i;
  EXPECT_FALSE(held->isOpen());
  EXPECT_EQ(held->write("late", 4), 0);
  char buf[16];
  held->read(buf, sizeof buf);  // what was left in the ring, or nothing; never the closed port
}

}  // namespace
