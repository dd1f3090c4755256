// The legacy probe over pseudo-terminals: which family gets a cable, at which
// speed, with which first bytes; the hand-back and the probe after it; the
// removal of a cable's drivers. Driver time runs on a manual clock; the port
// I/O is real and is let settle after every step of the clock.

#include "server/transport/serial/legacy_serial_driver.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>
#include <thread>

#include "platform/timer_service.h"
#include "server/transport/serial/tests/test_support.h"
#include "tools/serialsim/serial_sim.h"

namespace {

using serialsim::PtyCable;
using serialsim::SimulatedMeter;
using namespace serialtest;

bool waitUntil(const std::function<bool()>& condition, uint32_t ms = kWaitMs) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// What the families report to the server.
struct DeviceEvent {
  uint32_t driverId;
  bool added;
  bool operator==(const DeviceEvent&) const = default;
};
std::mutex gEventsMutex;
std::vector<DeviceEvent> gEvents;

void recordDeviceEvent(MeterDriver* driver, uint8_t added, const char*) {
  std::lock_guard<std::mutex> g(gEventsMutex);
  gEvents.push_back({driver->driverId(), added != 0});
}
std::vector<DeviceEvent> deviceEvents() {
  std::lock_guard<std::mutex> g(gEventsMutex);
  return gEvents;
}

// A family driver: takes what reaches it and answers nothing. The first
// input it gets (the bytes or the dump that revealed its meter, which the
// probe hands it last) counts one complete hand-over.
class FamilyDriver : public MeterDriver {
 public:
  FamilyDriver(int32_t id, QELTransportManager* transport, DeviceEventCallback cb, std::atomic<int>* served)
      : MeterDriver(id, transport, cb), served_(served) {}
  uint16_t GetMeterType() override { return 3; }
  bool ReadMeter() override { return true; }
  bool WriteRecords(const uint8_t*, size_t, int) override { return false; }
  int sendPrivDataToMeter(uint16_t, uint16_t, const uint8_t*, uint16_t) override { return 0; }
  void BytesRecieved(const char* data, size_t length, uint8_t timedOut) override {
    {
      std::lock_guard<std::mutex> g(mutex);
      if (!timedOut && data) received.append(data, length);
    }
    servedOnce();
  }
  static void memResponse(MeterDriver* driver, const char* text, uint8_t ok, int) {
    auto* d = static_cast<FamilyDriver*>(driver);
    {
      std::lock_guard<std::mutex> g(d->mutex);
      if (ok) d->firstDump = text;
    }
    d->servedOnce();
  }
  void servedOnce() {
    if (!counted_.exchange(true)) ++*served_;
  }
  std::string bytes() {
    std::lock_guard<std::mutex> g(mutex);
    return received;
  }
  std::string dump() {
    std::lock_guard<std::mutex> g(mutex);
    return firstDump;
  }

  std::mutex mutex;
  std::string received;
  std::string firstDump;

 private:
  std::atomic<int>* served_;
  std::atomic<bool> counted_ {false};
};

// A legacy family as the legacy start sees it.
class TestFamily {
 public:
  explicit TestFamily(LegacyFamily which) : which_(which) {
    LegacyFamilyHooks hooks;
    hooks.setTransport = [this](QELTransLegacySerial* t) { transport = t; };
    hooks.start = [this](DeviceEventCallback cb) { deviceEvent = cb; };
    hooks.transportEvent = [this](int32_t id, int32_t event, int32_t value, int32_t value2) {
      QELTransLegacySerial* t = transport.load();
      if (event == kTransportAttach) {
        auto d = MeterDriver::create<FamilyDriver>(id, t, deviceEvent.load(), &served);
        last = d;
        ++attaches;
        recordDeviceEvent(d.get(), 1, nullptr);
      } else if (event == kTransportRemove) {
        if (auto d = MeterDriver::findDriverByDevice(t, id)) {
          // The probe is deleted only after its family driver.
          parentAliveAtRemove = d->parent() && MeterDriver::findDriverById(d->parent()->driverId()) != nullptr;
          recordDeviceEvent(d.get(), 0, nullptr);
          MeterDriver::removeDriver(d.get());
          ++removes;
        }
      }
      MeterDriver::TransportEventHandler(t, id, event, value, value2);
    };
    if (which == LegacyFamily::Clarivane) hooks.memResponseHandler = FamilyDriver::memResponse;
    setLegacyFamilyHooks(which, hooks);
  }
  ~TestFamily() { setLegacyFamilyHooks(which_, {}); }
  std::shared_ptr<FamilyDriver> driver() { return last.lock(); }

  std::atomic<QELTransLegacySerial*> transport {nullptr};
  std::atomic<DeviceEventCallback> deviceEvent {nullptr};
  std::atomic<int> attaches {0};
  std::atomic<int> served {0};  // hand-overs complete
  std::atomic<int> removes {0};
  std::atomic<bool> parentAliveAtRemove {false};
  std::weak_ptr<FamilyDriver> last;

 private:
  LegacyFamily which_;
};

// A cable with nothing on it; it hears nothing and garbles everything.
class EmptyEnd : public SimulatedMeter {
 public:
  explicit EmptyEnd(PtyCable& cable) : SimulatedMeter(cable, 0) { start(); }
  ~EmptyEnd() override { stop(); }

 protected:
  void onBytes(std::string_view) override {}
};

enum class MeterKind { None, Varlo, Clarivane };

const std::string kDump = serialsim::makeClarivaneDump("SERIAL0001", "V1.02 A", "Clock: Jul 24 2013 14:05:00", "");

class LegacyProbeTest : public ::testing::Test {
 protected:
  LegacyProbeTest() {
    platform::setTimerService(&clock);
    SerialPortTimings t;
    t.pollIntervalMs = 600000;  // polls come from pollNow() only
    t.openAttempts = 3;
    t.openRetryDelayMs = 20;
    t.writeTimeoutMs = 2000;
    setLegacySerialPortOptions(&enumerator, t);
    baseline = MeterDriver::driverCount();
    std::lock_guard<std::mutex> g(gEventsMutex);
    gEvents.clear();
  }
  ~LegacyProbeTest() override {
    stopLegacySerial();
    meter.reset();
    setLegacySerialPortOptions(nullptr, {});
    platform::setTimerService(nullptr);
  }

  void startFamilies(uint16_t disableStereo = 0, uint16_t disableStrip = 0) {
    startLegacySerial(recordDeviceEvent, disableStereo, disableStrip);
    ASSERT_NE(legacySerialTransport(), nullptr);
  }
  void putMeter(MeterKind kind) {
    switch (kind) {
      case MeterKind::None: meter = std::make_unique<EmptyEnd>(cable); break;
      case MeterKind::Varlo: meter = std::make_unique<serialsim::VarloProbeMeter>(cable); break;
      case MeterKind::Clarivane: meter = std::make_unique<serialsim::ClarivaneProbeMeter>(cable, kDump); break;
    }
    meter->start();
  }
  // Lists the cable, polls and waits until its probe has put its first
  // question on the line.
  void plug(uint16_t product) {
    enumerator.plug(cable.slavePath(), product);
    legacySerialTransport()->ports().pollNow();
    ASSERT_TRUE(waitUntil([&] { auto s = port(); return s && s->bytesWritten() > 0; }));
  }
  std::shared_ptr<CSerialSession> port() {
    QELTransLegacySerial* t = legacySerialTransport();
    for (int32_t id = 1; t && id < 16; ++id) {
      if (auto s = t->ports().findSession(id)) return s;
    }
    return nullptr;
  }
  int handOvers() { return varlo.served.load() + clarivane.served.load(); }
  // Waits until the meter has dealt with every byte the port wrote; when it
  // answered, until a family has the cable (the n-th hand-over).
  void settle(int n) {
    auto s = port();
    ASSERT_TRUE(s);
    const CSerialSession& session = *s;
    ASSERT_TRUE(waitUntil([&] { return meter->bytesSeen() == session.bytesWritten(); }));
    if (meter->answersSent() > answersSeen) {
      answersSeen = meter->answersSent();
      // The family counts the hand-over when its driver first hears from the
      // cable. When the probe read the whole answer in one piece, that is
      // the driver's next tick, which only the caller's clock brings: so the
      // wait is short and the caller goes on ticking.
      waitUntil([&] { return handOvers() >= n; }, 2000);
    }
  }
  // Runs driver time in ticks until the n-th hand-over or until ms have gone.
  void runProbe(int64_t ms, int n = 1) {
    settle(n);
    for (int64_t t = 0; t < ms && handOvers() < n; t += kDriverTickMs) {
      clock.advance(kDriverTickMs);
      settle(n);
    }
  }
  std::shared_ptr<LegacySerialDriver> probeOf(const std::shared_ptr<FamilyDriver>& d) {
    if (!d || !d->parent()) return nullptr;
    return std::static_pointer_cast<LegacySerialDriver>(d->parent()->weak_from_this().lock());
  }

  platform::ManualTimerService clock;
  FakeEnumerator enumerator;
  TestFamily varlo {LegacyFamily::Varlo};
  TestFamily clarivane {LegacyFamily::Clarivane};
  PtyCable cable;
  std::unique_ptr<SimulatedMeter> meter;
  uint64_t answersSeen = 0;
  size_t baseline = 0;
};

// ---------------------------------------------------------------------------
// Which family gets the cable

struct ProbeCase {
  const char* name;
  uint16_t cable;
  MeterKind meter;
  std::optional<LegacyFamily> chosen;
  const char* questionsIn7s;  // what the port sent in 7 s when nobody answered
};

class ProbeDecision : public LegacyProbeTest, public ::testing::WithParamInterface<ProbeCase> {};

TEST_P(ProbeDecision, CableKindAndMeterChooseTheFamily) {
  const ProbeCase& c = GetParam();
  startFamilies();
  putMeter(c.meter);
  plug(c.cable);
  runProbe(7000);

  if (!c.chosen) {
    EXPECT_EQ(varlo.attaches.load() + clarivane.attaches.load(), 0);
    EXPECT_TRUE(deviceEvents().empty()) << "a cable without a known meter reaches no client";
    EXPECT_EQ(meter->seen(), c.questionsIn7s);
    return;
  }
  TestFamily& family = *c.chosen == LegacyFamily::Varlo ? varlo : clarivane;
  TestFamily& other = *c.chosen == LegacyFamily::Varlo ? clarivane : varlo;
  // The hand-over can be counted (the driver's first answer, on the port's
  // thread) a moment before the attach handler has recorded the new driver.
  ASSERT_TRUE(waitUntil([&] { return !deviceEvents().empty(); }));
  ASSERT_EQ(family.attaches.load(), 1);
  EXPECT_EQ(other.attaches.load(), 0);
  auto d = family.driver();
  ASSERT_TRUE(d);
  EXPECT_EQ(deviceEvents(), (std::vector<DeviceEvent> {{d->driverId(), true}}));
  auto probe = probeOf(d);
  ASSERT_TRUE(probe) << "the probe is the family driver's parent";
  EXPECT_EQ(probe->deviceId(), kNoDeviceId) << "the probe gave up the cable";
  EXPECT_EQ(d->deviceId(), port()->portNumber());
  if (*c.chosen == LegacyFamily::Varlo) {
    EXPECT_EQ(probe->probeStatus(), Query_VarloMeter);
    EXPECT_EQ(cable.portBaud(), 9600);
    EXPECT_EQ(d->bytes().substr(0, 1), "\x06") << "the ACK is the first byte the Varlo driver sees";
  } else {
    EXPECT_EQ(probe->probeStatus(), Query_ClarivaneMeter);
    EXPECT_EQ(cable.portBaud(), 19200);
    EXPECT_EQ(d->dump(), kDump) << "the dump that revealed the meter is its first read";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Legacy, ProbeDecision,
    ::testing::Values(
        ProbeCase {"VarloOnDualCable", kLegacyCableDual, MeterKind::Varlo, LegacyFamily::Varlo, ""},
        ProbeCase {"ClarivaneOnDualCable", kLegacyCableDual, MeterKind::Clarivane, LegacyFamily::Clarivane, ""},
        ProbeCase {"ClarivaneOnClarivaneCable", kLegacyCableClarivane, MeterKind::Clarivane, LegacyFamily::Clarivane,
                   ""},
        // The Clarivane cable is never asked the Varlo question.
        ProbeCase {"VarloOnClarivaneCable", kLegacyCableClarivane, MeterKind::Varlo, std::nullopt,
                   "$mem\r\n$mem\r\n$mem\r\n$mem\r\n$mem\r\n$mem\r\n"},
        // ENQ for 2 s, "$xmem" for 1 s (each time-out on the tick after its
        // time), over again: a cycle of 3.4 s.
        ProbeCase {"EmptyDualCable", kLegacyCableDual, MeterKind::None, std::nullopt,
                   "\x05$xmem\r\n\x05$xmem\r\n\x05"},
        // "$mem" three times a second apart, over again.
        ProbeCase {"EmptyClarivaneCable", kLegacyCableClarivane, MeterKind::None, std::nullopt,
                   "$mem\r\n$mem\r\n$mem\r\n$mem\r\n$mem\r\n$mem\r\n"}),
    [](const ::testing::TestParamInfo<ProbeCase>& p) { return std::string(p.param.name); });

TEST_F(LegacyProbeTest, QuestionsGoOutAtTheirFamilysSpeed) {
  startFamilies();
  putMeter(MeterKind::Clarivane);
  plug(kLegacyCableDual);
  settle(1);
  EXPECT_EQ(cable.portBaud(), 9600) << "the ENQ goes out at the Varlo speed";
  EXPECT_EQ(meter->bytesGarbled(), 1u) << "a Clarivane meter does not hear it";
  runProbe(7000);
  ASSERT_EQ(clarivane.attaches.load(), 1);
  EXPECT_EQ(meter->heard(), "$xmem\r\n");
}

// ---------------------------------------------------------------------------
// Hand-back and probe again

struct HandBackCase {
  const char* name;
  uint16_t cable;
  MeterKind meter;
  LegacyFamily family;
};

class HandBack : public LegacyProbeTest, public ::testing::WithParamInterface<HandBackCase> {};

TEST_P(HandBack, MeterThatStopsAnsweringGoesBackToTheProbeAndIsFoundAgain) {
  const HandBackCase& c = GetParam();
  TestFamily& family = c.family == LegacyFamily::Varlo ? varlo : clarivane;
  startFamilies();
  putMeter(c.meter);
  plug(c.cable);
  runProbe(7000);
  auto first = family.driver();
  ASSERT_TRUE(first);
  auto probe = probeOf(first);
  ASSERT_TRUE(probe);
  uint32_t firstId = first->driverId();

  LegacySerialDriver::handBackCable(first.get());
  EXPECT_TRUE(first->dataIgnored());
  LegacySerialDriver::handBackCable(first.get());  // a second call changes nothing
  EXPECT_EQ(family.removes.load(), 0) << "not inside the driver's own call";
  first.reset();

  // The hand-back runs on the timer; the probe asks again at once and the
  // meter, still there, is handed over again.
  clock.advance(10);
  EXPECT_EQ(family.removes.load(), 1);
  runProbe(7000, 2);
  ASSERT_EQ(family.attaches.load(), 2);
  auto second = family.driver();
  ASSERT_TRUE(second);
  EXPECT_NE(second->driverId(), firstId);
  EXPECT_EQ(probeOf(second), probe) << "the same probe hands the cable over again";
  EXPECT_EQ(deviceEvents(),
            (std::vector<DeviceEvent> {{firstId, true}, {firstId, false}, {second->driverId(), true}}));
}

INSTANTIATE_TEST_SUITE_P(
    Legacy, HandBack,
    ::testing::Values(HandBackCase {"Varlo", kLegacyCableDual, MeterKind::Varlo, LegacyFamily::Varlo},
                      HandBackCase {"Clarivane", kLegacyCableClarivane, MeterKind::Clarivane, LegacyFamily::Clarivane}),
    [](const ::testing::TestParamInfo<HandBackCase>& p) { return std::string(p.param.name); });

// ---------------------------------------------------------------------------
// Removal

TEST_F(LegacyProbeTest, UnplugWhileHandedOverRemovesTheFamilyDriverThenTheProbe) {
  startFamilies();
  putMeter(MeterKind::Varlo);
  plug(kLegacyCableDual);
  runProbe(7000);
  auto d = varlo.driver();
  ASSERT_TRUE(d);
  uint32_t id = d->driverId();
  d.reset();

  cable.unplug();
  ASSERT_TRUE(waitUntil([&] { auto s = port(); return s && s->marked(); }));
  legacySerialTransport()->ports().pollNow();
  ASSERT_TRUE(waitUntil([&] { return varlo.removes.load() == 1; }));
  EXPECT_TRUE(varlo.parentAliveAtRemove.load());
  ASSERT_TRUE(waitUntil([&] { return MeterDriver::driverCount() == baseline; })) << "the probe went too";
  EXPECT_EQ(deviceEvents(), (std::vector<DeviceEvent> {{id, true}, {id, false}}));
}

TEST_F(LegacyProbeTest, HandBackTimerOfARemovedDriverTouchesNothing) {
  startFamilies();
  putMeter(MeterKind::Varlo);
  plug(kLegacyCableDual);
  runProbe(7000);
  auto d = varlo.driver();
  ASSERT_TRUE(d);
  uint32_t id = d->driverId();
  LegacySerialDriver::handBackCable(d.get());
  d.reset();

  cable.unplug();  // before the hand-back timer runs
  ASSERT_TRUE(waitUntil([&] { auto s = port(); return s && s->marked(); }));
  legacySerialTransport()->ports().pollNow();
  ASSERT_TRUE(waitUntil([&] { return MeterDriver::driverCount() == baseline; }));

  clock.advance(1000);
  EXPECT_EQ(varlo.removes.load(), 1);
  EXPECT_EQ(varlo.attaches.load(), 1);
  EXPECT_EQ(MeterDriver::driverCount(), baseline) << "no probe came back to life";
  EXPECT_EQ(deviceEvents(), (std::vector<DeviceEvent> {{id, true}, {id, false}}));
}

TEST_F(LegacyProbeTest, StopRemovesEveryCableAndTheNextStartFindsItAgain) {
  startFamilies();
  putMeter(MeterKind::Varlo);
  plug(kLegacyCableDual);
  runProbe(7000);
  QELTransLegacySerial* firstTransport = legacySerialTransport();
  EXPECT_EQ(varlo.transport.load(), firstTransport);
  EXPECT_EQ(clarivane.transport.load(), firstTransport);
  EXPECT_EQ(varlo.deviceEvent.load(), &recordDeviceEvent);

  stopLegacySerial();
  EXPECT_EQ(legacySerialTransport(), nullptr);
  EXPECT_EQ(varlo.transport.load(), nullptr);
  EXPECT_EQ(clarivane.transport.load(), nullptr);
  EXPECT_EQ(varlo.removes.load(), 1);
  EXPECT_EQ(MeterDriver::driverCount(), baseline);

  startFamilies();
  EXPECT_NE(legacySerialTransport(), nullptr);
  answersSeen = meter->answersSent();
  legacySerialTransport()->ports().pollNow();
  ASSERT_TRUE(waitUntil([&] { return varlo.attaches.load() == 2; }));
}

TEST_F(LegacyProbeTest, SwitchedOffCableKindIsNotLookedFor) {
  startFamilies(0, 1);  // disableStrip: the 0x3420 cable is not looked for
  putMeter(MeterKind::Varlo);
  enumerator.plug(cable.slavePath(), kLegacyCableDual);
  PtyCable other;
  serialsim::ClarivaneProbeMeter clarivaneMeter(other, kDump);
  clarivaneMeter.start();
  enumerator.plug(other.slavePath(), kLegacyCableClarivane);
  legacySerialTransport()->ports().pollNow();
  ASSERT_TRUE(waitUntil([&] { return clarivane.attaches.load() == 1; }));
  EXPECT_EQ(legacySerialTransport()->ports().sessionCount(), 1u);
  EXPECT_EQ(meter->bytesSeen(), 0u);
  EXPECT_EQ(varlo.attaches.load(), 0);
}

// ---------------------------------------------------------------------------
// The transport's own operations

TEST(LegacySerialTransport, OperationsWithoutAPortAndTheVersion) {
  QELTransLegacySerial t;
  char buf[8] = "xxxxxxx";
  uint8_t byte = 0;
  EXPECT_EQ(t.WriteData(3, "a", 1), -3);
  EXPECT_EQ(t.ReadData(3, buf, 1), -3);
  EXPECT_EQ(t.SetBaudRate(3, 9600), -3);
  EXPECT_EQ(t.GetProductId(3), 0u);
  EXPECT_EQ(t.SendMsg(3, 1, &byte, 1), 0);
  EXPECT_EQ(t.DeviceControl(1, 2, 3, 4), 0);
  EXPECT_EQ(t.WriteFirmware(3, &byte, 1), 0);
  EXPECT_EQ(t.WriteISO(3, &byte, 1), 0);
  EXPECT_EQ(t.GetVersion(buf, 3), 1);
  EXPECT_EQ(std::string(buf), "xxxxxxx") << "a 3-byte buffer gets nothing";
  EXPECT_EQ(t.GetVersion(buf, 4), 1);
  EXPECT_EQ(std::string(buf), "1.0");
}

}  // namespace
