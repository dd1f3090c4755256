#include "server/drivers/meter_driver.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "server/common/qel_records.h"
#include "server/common/tests/test_support.h"
#include "server/drivers/tests/driver_test_support.h"

namespace {

using drivertest::ManualClock;
using drivertest::ScriptedFamily;

struct Ended {
  std::string response;
  uint8_t ok;
  int context;
};

// A driver whose answers are judged by the test: by default an answer is
// complete (good) once it ends in "OK\r\n" and needs more bytes before.
class TestDriver : public MeterDriver {
 public:
  TestDriver(int32_t deviceId, QELTransportManager* transport) : MeterDriver(deviceId, transport, nullptr) {
    records_ = allocMeterCollection(true, 0, 0, 2, 3, 0);
  }
  ~TestDriver() override {
    freeMeterCollection(records_);
    if (destroyed) *destroyed = true;
  }

  uint16_t GetMeterType() override { return 9; }
  bool ReadMeter() override {
    ++reads;
    return true;
  }
  bool WriteRecords(const uint8_t*, size_t, int) override {
    if (endWriteInside) writeComplete(1);
    return acceptWrites;
  }
  int OnVerifyRsp(const char* response, size_t length) override {
    judged.emplace_back(response, length);
    if (judge) return judge(std::string(response, length));
    std::string r(response, length);
    return r.size() >= 4 && r.compare(r.size() - 4, 4, "OK\r\n") == 0 ? kVerifyGood : kVerifyMoreData;
  }
  int sendPrivDataToMeter(uint16_t, uint16_t, const uint8_t*, uint16_t) override { return 0; }
  void BytesReceivedUnsolic(const char* data, size_t length, uint8_t timedOut) override {
    unsolicited.push_back({std::string(data ? data : "", length), timedOut, 0});
    MeterDriver::BytesReceivedUnsolic(data, length, timedOut);
  }
  void BytesRecieved(const char* data, size_t length, uint8_t timedOut) override {
    if (beforeTimeout && timedOut) {
      auto hook = std::move(beforeTimeout);
      beforeTimeout = nullptr;
      hook();
    }
    MeterDriver::BytesRecieved(data, length, timedOut);
  }

  // Queues a command whose end is recorded in `ended`.
  void send(const char* text, uint32_t timeoutMs = 3000, int32_t retries = 0, int context = 0) {
    SendCommand(text, record, context, timeoutMs, retries);
  }
  static void record(MeterDriver* driver, const char* response, uint8_t ok, int context) {
    auto* self = static_cast<TestDriver*>(driver);
    self->ended.push_back({response, ok, context});
    if (self->onEnded) self->onEnded(response, ok, context);
  }

  std::vector<Ended> ended;
  std::vector<Ended> unsolicited;  // ok holds the time-out flag
  std::vector<std::string> judged;
  std::function<int(const std::string&)> judge;
  std::function<void(const std::string&, uint8_t, int)> onEnded;
  std::function<void()> beforeTimeout;
  bool acceptWrites = true;
  bool endWriteInside = false;
  int reads = 0;
  bool* destroyed = nullptr;
};

class MeterDriverTest : public ::testing::Test {
 protected:
  MeterDriverTest()
      : family([](int32_t id, QELTransportManager* t) { return MeterDriver::create<TestDriver>(id, t); }) {}

  std::shared_ptr<TestDriver> attach() { return family.driverOf<TestDriver>(family.transport.attach()); }
  std::vector<std::string> written(const std::shared_ptr<TestDriver>& d) {
    return family.transport.writes(d->deviceId());
  }

  LogCapture log;
  ManualClock clock;  // before the family: the drivers' ticks run on it
  ScriptedFamily family;
};

TEST_F(MeterDriverTest, CommandsGoOutOneAtATimeInQueueOrder) {
  auto d = attach();
  ASSERT_TRUE(d);
  d->send("A\r\n", 3000, 0, 1);
  d->send("B\r\n", 3000, 0, 2);
  d->send("", 3000, 0, 3);  // completion only: ends in its turn, sends nothing
  d->send("D\r\n", 3000, 0, 4);
  EXPECT_EQ(written(d), (std::vector<std::string> {"A\r\n"}));
  family.transport.receive(d->deviceId(), "a OK\r\n");
  EXPECT_EQ(written(d), (std::vector<std::string> {"A\r\n", "B\r\n"}));
  family.transport.receive(d->deviceId(), "b O");
  family.transport.receive(d->deviceId(), "K\r\n");
  EXPECT_EQ(written(d), (std::vector<std::string> {"A\r\n", "B\r\n", "D\r\n"}));
  ASSERT_EQ(d->ended.size(), 3u);
  EXPECT_EQ(d->ended[0].response, "a OK\r\n");
  EXPECT_EQ(d->ended[1].response, "b OK\r\n");
  EXPECT_EQ(d->ended[2].response, "");
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(d->ended[i].context, i + 1);
    EXPECT_EQ(d->ended[i].ok, 1);
  }
  EXPECT_EQ(d->queuedCommands(), 1u);
}

TEST_F(MeterDriverTest, CompletionOnlyCommandsOnAnIdleQueueRunAtOnce) {
  auto d = attach();
  d->send("");
  d->send(nullptr);
  EXPECT_EQ(d->ended.size(), 2u);
  EXPECT_TRUE(written(d).empty());
  EXPECT_EQ(d->queuedCommands(), 0u);
}

TEST_F(MeterDriverTest, EachVerdictDoesWhatItSays) {
  struct Case {
    int verdict;
    bool ends;
    uint8_t ok;
    size_t writes;       // sends of the command after the first answer
    bool failed;
    std::string second;  // what the judge sees after a second piece "y"
  };
  const Case cases[] = {
      {kVerifyMoreData, false, 0, 1, false, "xy"},
      {kVerifyBad, false, 0, 2, false, "y"},  // resent (one retry allowed), response cleared
      {kVerifyGood, true, 1, 1, false, ""},
      {kVerifyFailed, true, 0, 1, true, ""},
      {kVerifyDiscard, false, 0, 1, false, "y"},
      {7, true, 1, 1, false, ""},  // anything else counts as good
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("verdict " + std::to_string(c.verdict));
    auto d = attach();
    int first = c.verdict;
    d->judge = [&first](const std::string&) {
      int v = first;
      first = kVerifyMoreData;
      return v;
    };
    size_t before = written(d).size();  // the id is used again by each case
    d->send("Q\r\n", 3000, 1);
    family.transport.receive(d->deviceId(), "x");
    EXPECT_EQ(d->ended.size(), c.ends ? 1u : 0u);
    if (c.ends) {
      EXPECT_EQ(d->ended[0].ok, c.ok);
      EXPECT_EQ(d->ended[0].response, "x");
    }
    EXPECT_EQ(written(d).size() - before, c.writes);
    EXPECT_EQ(d->failed(), c.failed);
    family.transport.receive(d->deviceId(), "y");
    if (c.ends) {
      // With no command left the bytes are not the command's.
      EXPECT_EQ(d->judged.size(), 1u);
      ASSERT_EQ(d->unsolicited.size(), 1u);
      EXPECT_EQ(d->unsolicited[0].response, "y");
    } else {
      EXPECT_EQ(d->judged.back(), c.second);
    }
    family.transport.remove(d->deviceId());
  }
}

TEST_F(MeterDriverTest, SilenceTimesACommandOutOnTheTickItsTimeoutGives) {
  struct Case {
    uint32_t timeoutMs;
    int tick;
  };
  for (Case c : {Case {3000, 16}, Case {1500, 8}, Case {7500, 38}, Case {15000, 76}}) {
    SCOPED_TRACE(c.timeoutMs);
    auto d = attach();
    d->send("Q\r\n", c.timeoutMs, 0);
    clock.ticks(c.tick - 1);
    EXPECT_TRUE(d->ended.empty());
    clock.ticks(1);
    ASSERT_EQ(d->ended.size(), 1u);
    EXPECT_EQ(d->ended[0].ok, 0);
    EXPECT_TRUE(d->failed());
    family.transport.remove(d->deviceId());
  }
}

TEST_F(MeterDriverTest, ReceivedBytesRestartTheTimeoutCount) {
  auto d = attach();
  d->send("Q\r\n", 3000, 0);
  clock.ticks(10);
  family.transport.receive(d->deviceId(), "partial");
  clock.ticks(15);
  EXPECT_TRUE(d->ended.empty());
  clock.ticks(1);
  ASSERT_EQ(d->ended.size(), 1u);
  EXPECT_EQ(d->ended[0].response, "partial");
}

TEST_F(MeterDriverTest, BadAnswersAreRetriedThenTheCommandFailsAndTheNextGoesOut) {
  auto d = attach();
  d->judge = [](const std::string&) { return kVerifyBad; };
  d->send("Q\r\n", 3000, 3);
  d->send("NEXT\r\n", 3000, 0);
  for (int i = 0; i < 4; ++i) family.transport.receive(d->deviceId(), "bad");
  EXPECT_EQ(written(d), (std::vector<std::string> {"Q\r\n", "Q\r\n", "Q\r\n", "Q\r\n", "NEXT\r\n"}));
  ASSERT_EQ(d->ended.size(), 1u);
  EXPECT_EQ(d->ended[0].ok, 0);
  EXPECT_TRUE(d->failed());
}

TEST_F(MeterDriverTest, AnAnswerThatNeverEndsIsDroppedBeyondTheLongestAnswer) {
  auto d = attach();
  d->send("Q\r\n", 3000, 1);
  std::string chunk(64 * 1024, 'x');
  // A meter sending on and on: after a megabyte the answer counts as bad and
  // is resent, and what had gathered is gone.
  for (size_t sent = 0; sent <= kMaxResponseBytes; sent += chunk.size()) family.transport.receive(d->deviceId(), chunk);
  EXPECT_EQ(written(d), (std::vector<std::string> {"Q\r\n", "Q\r\n"}));
  EXPECT_TRUE(d->ended.empty());
  family.transport.receive(d->deviceId(), "OK\r\n");
  ASSERT_EQ(d->ended.size(), 1u);
  EXPECT_EQ(d->ended[0].response, "OK\r\n");
  EXPECT_EQ(d->ended[0].ok, 1);
}

TEST_F(MeterDriverTest, TimeoutsAreRetriedLikeBadAnswers) {
  auto d = attach();
  d->send("Q\r\n", 1000, 2);  // times out on the 6th tick after each send
  clock.ticks(17);
  EXPECT_EQ(written(d).size(), 3u);
  EXPECT_TRUE(d->ended.empty());
  clock.ticks(1);
  ASSERT_EQ(d->ended.size(), 1u);
  EXPECT_EQ(d->ended[0].ok, 0);
  EXPECT_EQ(written(d).size(), 3u);
}

TEST_F(MeterDriverTest, AnAnswerThatLandsAsTheTickTimesOutEndsTheCommandOnce) {
  auto d = attach();
  d->send("A\r\n", 3000, 3, 1);
  d->send("B\r\n", 3000, 3, 2);
  // The answer to A comes in between the tick's decision and its time-out.
  d->beforeTimeout = [&] { family.transport.receive(d->deviceId(), "OK\r\n"); };
  clock.ticks(16);
  ASSERT_EQ(d->ended.size(), 1u);
  EXPECT_EQ(d->ended[0].ok, 1);
  EXPECT_EQ(d->ended[0].context, 1);
  // B was not charged with A's time-out: sent once, no retry.
  EXPECT_EQ(written(d), (std::vector<std::string> {"A\r\n", "B\r\n"}));
  family.transport.receive(d->deviceId(), "OK\r\n");
  ASSERT_EQ(d->ended.size(), 2u);
  EXPECT_EQ(d->ended[1].ok, 1);
}

// The meter answers in time, but the thread that delivers its bytes is busy
// while the command's time-out passes: the answer is the command's, it is
// not sent again, and the command after it gets its own answer (were it
// resent, the meter's second answer would be taken for the next command's).
TEST_F(MeterDriverTest, AnAnswerWaitingBehindABusyDeliveryIsTakenNotTimedOut) {
  struct Case {
    const char* name;
    // Runs B's time-out while B's answer waits; returns once it has passed.
    std::function<void(ScriptedTransport&, ManualClock&, TestDriver&)> busy;
  };
  const Case cases[] = {
      {"the transport's thread is busy elsewhere: the answer waits in the transport",
       [](ScriptedTransport& transport, ManualClock& clock, TestDriver& d) {
         transport.queueReceive(d.deviceId(), "b OK\r\n");
         clock.ticks(6);
       }},
      {"the transport's thread still runs the completion before, on the tick's own thread",
       [](ScriptedTransport& transport, ManualClock& clock, TestDriver& d) {
         transport.receive(d.deviceId(), "b OK\r\n");  // waits behind the running event
         std::thread([&] { clock.ticks(6); }).join();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto d = attach();
    size_t before = written(d).size();  // the id is used again by each case
    d->send("A\r\n", 1000, 3, 1);  // a time-out of 6 ticks
    // A's completion runs long; meanwhile B is queued (as a client's write
    // comes) and goes out, as the queue is empty.
    d->onEnded = [&](const std::string&, uint8_t, int context) {
      if (context != 1) return;
      d->send("B\r\n", 1000, 3, 2);
      c.busy(family.transport, clock, *d);
    };
    family.transport.receive(d->deviceId(), "a OK\r\n");
    family.transport.pump();
    d->send("C\r\n", 1000, 3, 3);
    family.transport.receive(d->deviceId(), "c OK\r\n");
    std::vector<std::string> sent = written(d);
    sent.erase(sent.begin(), sent.begin() + static_cast<std::ptrdiff_t>(before));
    EXPECT_EQ(sent, (std::vector<std::string> {"A\r\n", "B\r\n", "C\r\n"}));
    ASSERT_EQ(d->ended.size(), 3u);
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(d->ended[i].ok, 1);
      EXPECT_EQ(d->ended[i].response, std::string(1, static_cast<char>('a' + i)) + " OK\r\n");
    }
    family.transport.remove(d->deviceId());
  }
}

TEST_F(MeterDriverTest, CompletionsMayQueueCommandsAndEachRunsOnce) {
  auto d = attach();
  d->onEnded = [&](const std::string& response, uint8_t, int context) {
    if (context == 1) d->send("FOLLOW\r\n", 3000, 0, 2);
    (void)response;
  };
  d->send("FIRST\r\n", 3000, 0, 1);
  family.transport.receive(d->deviceId(), "OK\r\n");
  EXPECT_EQ(written(d), (std::vector<std::string> {"FIRST\r\n", "FOLLOW\r\n"}));
  family.transport.receive(d->deviceId(), "OK\r\n");
  family.transport.receive(d->deviceId(), "late OK\r\n");  // no command left
  clock.ticks(100);
  ASSERT_EQ(d->ended.size(), 2u);
  EXPECT_EQ(d->ended[1].context, 2);
  EXPECT_EQ(d->unsolicited.size(), 1u);
  EXPECT_TRUE(log.hasLine("MeterDriver::BytesReceivedUnsolic unexpected data [late OK\r\n]\n"));
}

TEST_F(MeterDriverTest, RemovingTheDeviceInsideATickLeavesTheDriverAliveUntilTheTickEnds) {
  bool destroyed = false;
  auto d = attach();
  d->destroyed = &destroyed;
  TestDriver* raw = d.get();
  int32_t id = d->deviceId();
  uint32_t oldId = d->driverId();
  std::shared_ptr<TestDriver> successor;
  d->onEnded = [&](const std::string&, uint8_t ok, int) {
    EXPECT_EQ(ok, 0);
    // The time-out's completion runs on the tick; the device goes meanwhile
    // and another device takes its id.
    family.transport.remove(id);
    EXPECT_FALSE(destroyed);
    EXPECT_TRUE(raw->removed());
    EXPECT_FALSE(MeterDriver::findDriverByDevice(&family.transport, id));
    EXPECT_EQ(family.transport.attach(), id);
    successor = family.driverOf<TestDriver>(id);
    // The removed driver writes nothing to the new device.
    raw->send("STALE\r\n");
  };
  d->send("Q\r\n", 3000, 0);
  d.reset();  // only the driver list owns it now
  clock.ticks(16);
  EXPECT_TRUE(destroyed);
  EXPECT_FALSE(MeterDriver::findDriverById(oldId));
  ASSERT_TRUE(successor);
  EXPECT_NE(successor->driverId(), oldId);
  EXPECT_EQ(family.transport.writes(id), (std::vector<std::string> {"Q\r\n"}));
  EXPECT_TRUE(log.hasLine("num meters:1\n"));
}

TEST_F(MeterDriverTest, ARemovedDriverHeldByAClientStillWorksButReachesNoDevice) {
  auto d = attach();
  int32_t id = d->deviceId();
  family.transport.remove(id);
  EXPECT_EQ(MeterDriver::findDriverById(d->driverId()), nullptr);
  EXPECT_TRUE(d->ReadAllMeterData(nullptr, nullptr));  // the holder may still call it
  family.transport.attach();
  d->send("X\r\n");
  EXPECT_TRUE(family.transport.writes(id).empty());
}

TEST_F(MeterDriverTest, MultiLineTextIsWrittenLineByLineAndAbortStopsIt) {
  auto d = attach();
  d->send("one\r\ntwo\r\nthree\r\ntail");
  EXPECT_EQ(written(d), (std::vector<std::string> {"one\r\n", "two\r\n", "three\r\n"}));

  auto e = attach();
  family.transport.setWriteHandler([&](int32_t dev, std::string_view) {
    family.transport.raise(dev, kTransportAbort);
    return 0;
  });
  e->send("one\r\ntwo\r\nthree\r\n");
  EXPECT_EQ(written(e), (std::vector<std::string> {"one\r\n"}));
  EXPECT_TRUE(e->aborted());
  family.transport.setWriteHandler(nullptr);
  e->send("again\r\n");
  clock.ticks(16);  // the first command ends by time-out; the next is not written
  EXPECT_EQ(e->ended.size(), 1u);
  EXPECT_EQ(written(e).size(), 1u);
}

TEST_F(MeterDriverTest, AFailedWriteStopsTheTextAndTheCommandEndsByTimeout) {
  auto d = attach();
  family.transport.setWriteHandler([](int32_t, std::string_view) { return -2; });
  d->send("one\r\ntwo\r\n", 1000, 0);
  EXPECT_EQ(written(d).size(), 1u);
  clock.ticks(6);
  ASSERT_EQ(d->ended.size(), 1u);
  EXPECT_EQ(d->ended[0].ok, 0);
}

TEST_F(MeterDriverTest, TransportEventsReachTheDriverOfTheirDevice) {
  auto d = attach();
  int32_t id = d->deviceId();
  // Error event: the head command counts as timed out.
  d->send("Q\r\n", 3000, 1);
  family.transport.raise(id, kTransportError, kTransportErrorNoImage);
  EXPECT_EQ(written(d).size(), 2u);
  family.transport.raise(id, kTransportError, kTransportErrorNoImage);
  ASSERT_EQ(d->ended.size(), 1u);
  EXPECT_EQ(d->ended[0].ok, 0);
  // With no command, the end of pending text.
  family.transport.raise(id, kTransportError);
  ASSERT_EQ(d->unsolicited.size(), 1u);
  EXPECT_EQ(d->unsolicited[0].ok, 1);
  // Data ignored: the bytes stay in the transport.
  d->setDataIgnored(true);
  family.transport.receive(id, "zz");
  EXPECT_EQ(d->unsolicited.size(), 1u);
  EXPECT_EQ(family.transport.held(id), 2u);
  d->setDataIgnored(false);

  EXPECT_EQ(MeterDriver::TransportEventHandler(&family.transport, id, kTransportFirmwareProgress, 1, 10), 1);
  EXPECT_EQ(MeterDriver::TransportEventHandler(&family.transport, id, 11, 0, 0), 0);
  EXPECT_TRUE(log.hasLine("TransportEventHandler: 11 unknown event\n"));
  EXPECT_EQ(MeterDriver::TransportEventHandler(&family.transport, id + 1, kTransportDataReady, 1, 0), 0);
  EXPECT_TRUE(log.hasLine("MeterDriver::TransportEventHandler: evt(3) meter not found\n"));
  EXPECT_EQ(MeterDriver::TransportEventHandler(&family.transport, kNoDeviceId, kTransportDataReady, 1, 0), 0);
}

TEST_F(MeterDriverTest, ReadAndWriteRequestsRefuseASecondAndEndOnce) {
  auto d = attach();
  static int reads;
  static int writes;
  static uint8_t lastOk;
  reads = writes = 0;
  auto readDone = [](MeterDriver*, void*, uint8_t) { ++reads; };
  auto writeDone = [](MeterDriver*, void*, uint8_t ok) {
    ++writes;
    lastOk = ok;
  };
  EXPECT_TRUE(d->ReadAllMeterData(readDone, nullptr));
  EXPECT_FALSE(d->ReadAllMeterData(readDone, nullptr));
  EXPECT_FALSE(d->ReadPartialMeterData(readDone, 1, nullptr));
  EXPECT_EQ(d->reads, 1);
  d->readComplete(1);
  d->readComplete(1);
  EXPECT_EQ(reads, 1);
  EXPECT_TRUE(d->ReadPartialMeterData(readDone, 1, nullptr));  // the base reads it all
  EXPECT_EQ(d->reads, 2);

  // A write the driver refuses is answered at once, failed, and only once
  // even when the driver ended it itself first.
  uint8_t rec[4] = {};
  d->acceptWrites = false;
  EXPECT_TRUE(d->WriteMeterRecords(rec, sizeof rec, 1, writeDone, nullptr));
  EXPECT_EQ(writes, 1);
  EXPECT_EQ(lastOk, 0);
  EXPECT_FALSE(d->writeBusy());
  d->endWriteInside = true;
  EXPECT_TRUE(d->WriteMeterRecords(rec, sizeof rec, 1, writeDone, nullptr));
  EXPECT_EQ(writes, 2);
  EXPECT_EQ(lastOk, 1);
  // A running write refuses the next one.
  d->acceptWrites = true;
  d->endWriteInside = false;
  EXPECT_TRUE(d->WriteMeterRecords(rec, sizeof rec, 1, writeDone, nullptr));
  EXPECT_FALSE(d->WriteMeterRecords(rec, sizeof rec, 1, writeDone, nullptr));
  EXPECT_TRUE(log.hasLine("MeterDriver::WriteMeterRecords busy error\n"));
  d->writeComplete(1);
  EXPECT_EQ(writes, 3);
}

TEST_F(MeterDriverTest, DriverIdsAreUniqueAndNeverZeroOrNone) {
  std::set<uint32_t> ids;
  std::vector<std::shared_ptr<TestDriver>> drivers;
  for (int i = 0; i < 5; ++i) drivers.push_back(attach());
  for (auto& d : drivers) {
    EXPECT_NE(d->driverId(), 0u);
    EXPECT_NE(d->driverId(), kNoDriverId);
    ids.insert(d->driverId());
    EXPECT_EQ(MeterDriver::findDriverById(d->driverId()), d);
  }
  EXPECT_EQ(ids.size(), 5u);
  EXPECT_EQ(MeterDriver::findDriverById(kNoDriverId), nullptr);
}

TEST_F(MeterDriverTest, PendingChangesAreLoggedOnOneLine) {
  auto d = attach();
  EXPECT_FALSE(d->logPendingChanges());
  MeterCollection* set = d->records();
  set->top->tagCount = 3;
  set->top->reminderCount = 2;
  set->top->changeMap = 0x9;
  set->tags[1].changeMark = 2;
  set->reminders[0].changeMark = 1;
  EXPECT_TRUE(d->logPendingChanges());
  EXPECT_TRUE(log.hasLine(" Top 9  Tag1 2 Rem0 1\n"));
  set->top->changeMap = 0;
  set->tags[1].changeMark = 0;
  set->reminders[0].changeMark = 0;
  set->second->changeWord2 = 4;
  EXPECT_TRUE(d->logPendingChanges());
  EXPECT_TRUE(log.hasLine(" Sec 0 Sec2 4\n"));
}

TEST(PrintableCommand, LineEndsAreWrittenOut) {
  EXPECT_EQ(MeterDriver::printableCommand("$date?\r\n"), "$date?\\r\\n");
  EXPECT_EQ(MeterDriver::printableCommand(""), "");
  EXPECT_EQ(MeterDriver::printableCommand(nullptr), "");
}

}  // namespace
