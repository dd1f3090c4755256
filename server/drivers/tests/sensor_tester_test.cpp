/*
 * Runs the sensor tester driver against a ScriptedTransport and a fake DriverHost and checks what
 * reaches the device, the clients and the console. SetUp installs the host before it starts the
 * family, and attach() then plugs in a device and fetches its driver. Terminal text goes in
 * through term() and comes out in transport->writes(id); device bytes go in through
 * transport->receive() and come out in sent, which replies() checks and unpacks. recordDeviceEvent
 * gives each added driver the server ref 0xC002 that replies() expects.
 */
#include "server/drivers/sensor_tester_driver.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "server/common/qel_protocol.h"
#include "server/common/qel_records.h"
#include "server/common/tests/test_support.h"
#include "server/drivers/driver_startup.h"
#include "server/drivers/tests/driver_test_support.h"

namespace {

using drivertest::ManualClock;

struct Sent {
  uint16_t client;
  uint16_t code;
  uint16_t first;
  uint16_t second;
  std::string payload;
};

struct Reported {
  MeterDriver* driver;
  uint8_t added;
  bool withPath;
};
std::vector<Reported> gReports;
// A plain function cannot reach the fixture, so the reports go to a global that SetUp empties for
// each test. The server ref is set only on an add; replies() and the "to c002" console line depend
// on it.
void recordDeviceEvent(MeterDriver* driver, uint8_t added, const char* path) {
  gReports.push_back({driver, added, path != nullptr});
  if (added) driver->setServerRef(0xC002);
}

// The sensor tester family on a scripted transport, with a host that
// records what is sent to clients.
class SensorTester : public ::testing::Test {
 protected:
  // The family gets the transport and the fixture keeps only a raw pointer. transport is declared
  // before family, so its null initialiser has run before the factory can store anything in it.
  SensorTester()
      : family([this] {
          auto t = std::make_unique<ScriptedTransport>();
          transport = t.get();
          return t;
        }) {}

  void SetUp() override {
    gReports.clear();
    DriverHost host;
    // Read through this at each call, so a test can make the client vanish by changing
    // connectedClient midway.
    host.clientConnected = [this](uint16_t index) { return index == connectedClient; };
    host.sendToClient = [this](uint16_t index, uint16_t code, uint16_t first, uint16_t second, const void* p,
                               size_t n) {
      if (index != connectedClient) return -3;
      sent.push_back({index, code, first, second, std::string(static_cast<const char*>(p), n)});
      return 0;
    };
    setDriverHost(host);
    family.start(recordDeviceEvent);
    ASSERT_TRUE(transport);
  }
  // The host's lambdas hold this, so they must be replaced before the fixture is destroyed.
  void TearDown() override { setDriverHost({}); }

  std::shared_ptr<SensorTesterDriver> attach() {
    id = transport->attach();
    return std::static_pointer_cast<SensorTesterDriver>(MeterDriver::findDriverByDevice(transport, id));
  }
  // The NUL is counted in the size sent, since the driver refuses text without one.
  int term(SensorTesterDriver& d, uint16_t client, const std::string& text) {
    std::string payload = text;
    payload.push_back('\0');
    return d.sendPrivDataToMeter(client, kServerPrivTermSend, reinterpret_cast<const uint8_t*>(payload.data()),
                                 static_cast<uint16_t>(payload.size()));
  }
  // The reply texts sent to clients, without their NUL.
  std::vector<std::string> replies() {
    std::vector<std::string> out;
    for (const Sent& s : sent) {
      EXPECT_EQ(s.code, kClientCmmdPrivData);
      EXPECT_EQ(s.first, 0xC002);
      EXPECT_EQ(s.second, kClientPrivTermRsp);
      EXPECT_FALSE(s.payload.empty());
      EXPECT_EQ(s.payload.back(), '\0');
      out.push_back(s.payload.substr(0, s.payload.size() - 1));
    }
    return out;
  }
  bool consoleHas(const std::string& line) {
    for (const std::string& s : log.console())
      if (s == line) return true;
    return false;
  }

  LogCapture log;
  ManualClock clock;
  ScriptedTransport* transport = nullptr;
  SensorTesterFamily family;
  int32_t id = -1;
  uint16_t connectedClient = 3;
  std::vector<Sent> sent;
};

// The stamps differ by the space after the comma. The names are narrower than the use: leftover
// text, such as "def" below or the second piece of a long reply, also has the plain comma.
const std::regex kReplyToCommand(R"(\d\d:\d\d:\d\d\.\d\d\d,)");
const std::regex kUnsolicited(R"(\d\d:\d\d:\d\d\.\d\d\d, )");

// match_continuous ties the stamp to the start, and the rest must equal text exactly. That keeps
// the two forms apart: "12:34:56.789, abc" matches kReplyToCommand too, but leaves " abc", which
// is not "abc".
bool stamped(const std::string& line, const std::regex& stamp, const std::string& text) {
  std::smatch m;
  return std::regex_search(line, m, stamp, std::regex_constants::match_continuous) &&
         line.substr(static_cast<size_t>(m.length(0))) == text;
}

TEST_F(SensorTester, FamilyStartsOneTransportWithTheTesterTable) {
  ScriptedTransport* first = transport;
  family.start(recordDeviceEvent);
  EXPECT_EQ(transport, first);
  EXPECT_TRUE(transport->started());
  DeviceIdTable table = transport->startTable();
  EXPECT_EQ(table[0].vendorId, 0x7E5Au);
  EXPECT_EQ(table[0].productId, 0x3750u);
  EXPECT_EQ(table[1].productId, 0x3760u);
  EXPECT_EQ(table[2].vendorId, 0u);
}

TEST_F(SensorTester, AttachReportsADriverThatReadsAtOnceAndRefusesWrites) {
  auto d = attach();
  ASSERT_TRUE(d);
  ASSERT_EQ(gReports.size(), 1u);
  EXPECT_EQ(gReports[0].driver, d.get());
  EXPECT_EQ(gReports[0].added, 1);
  EXPECT_FALSE(gReports[0].withPath);
  EXPECT_EQ(d->GetMeterType(), kSensorTesterMeterType);
  ASSERT_TRUE(d->records());
  EXPECT_EQ(d->records()->second, nullptr);
  EXPECT_EQ(d->records()->resultCapacity, 0u);
  EXPECT_TRUE(consoleHas("SensorTesterDriver::SensorTesterDriver()\n"));

  // The callbacks are lambdas without captures passed as plain arguments, so they report through
  // statics; the counters are zeroed here.
  static int reads, writes;
  static uint8_t readOk, writeOk;
  reads = writes = 0;
  EXPECT_TRUE(d->ReadAllMeterData(
      [](MeterDriver*, void*, uint8_t ok) {
        ++reads;
        readOk = ok;
      },
      nullptr));
  EXPECT_EQ(reads, 1);
  EXPECT_EQ(readOk, 1);
  uint8_t rec[8] = {};
  // True means the request was taken, not that it succeeded: the callback, run before the call
  // returns, gets ok 0.
  EXPECT_TRUE(d->WriteMeterRecords(
      rec, sizeof rec, 1,
      [](MeterDriver*, void*, uint8_t ok) {
        ++writes;
        writeOk = ok;
      },
      nullptr));
  EXPECT_EQ(writes, 1);
  EXPECT_EQ(writeOk, 0);
  EXPECT_FALSE(d->writeBusy());
  EXPECT_TRUE(transport->writes(id).empty());

  size_t before = MeterDriver::driverCount();
  MeterDriver* raw = d.get();
  // The test's own reference goes first, so that removal can free the driver; raw is afterwards
  // only compared, not followed.
  d.reset();
  transport->remove(id);
  ASSERT_EQ(gReports.size(), 2u);
  EXPECT_EQ(gReports[1].driver, raw);
  EXPECT_EQ(gReports[1].added, 0);
  EXPECT_EQ(MeterDriver::driverCount(), before - 1);
}

TEST_F(SensorTester, AReplyToTerminalTextReachesTheClientAsStampedLines) {
  auto d = attach();
  EXPECT_EQ(d->terminalClient(), kNoTerminalClient);
  EXPECT_EQ(term(*d, 3, "ver?\r\n"), 0);
  EXPECT_EQ(d->terminalClient(), 3);
  EXPECT_EQ(transport->writes(id), (std::vector<std::string> {"ver?\r\n"}));
  EXPECT_TRUE(consoleHas("3: Send [ver?\\r\\n] to c002\n"));

  // The first bytes end the command; what comes later has no command.
  transport->receive(id, "V1.0\r\n");
  // One chunk gives one finished line; "def" has no newline and stays pending until the first
  // kTransportError below.
  transport->receive(id, "abc\ndef");
  auto r = replies();
  ASSERT_EQ(r.size(), 2u);
  EXPECT_TRUE(stamped(r[0], kReplyToCommand, "V1.0\r\n")) << r[0];
  EXPECT_TRUE(stamped(r[1], kUnsolicited, "abc\n")) << r[1];
  // A time-out sends the pending text unfinished; with none, the stamp alone.
  transport->raise(id, kTransportError);
  transport->raise(id, kTransportError);
  r = replies();
  ASSERT_EQ(r.size(), 4u);
  EXPECT_TRUE(stamped(r[2], kReplyToCommand, "def")) << r[2];
  EXPECT_TRUE(stamped(r[3], kUnsolicited, "")) << r[3];
}

TEST_F(SensorTester, ALongReplyGoesInPiecesOfTheLineSize) {
  auto d = attach();
  term(*d, 3, "dump\r\n");
  transport->receive(id, "x");  // ends the command
  transport->receive(id, std::string(2000, 'y') + "\n");
  auto r = replies();
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0].size(), kTerminalLineMax);
  // The limit counts the stamp: 13 characters of stamp and the x leave kTerminalLineMax - 14 for
  // y.
  EXPECT_TRUE(stamped(r[0], kReplyToCommand, "x" + std::string(kTerminalLineMax - 14, 'y'))) << r[0].substr(0, 20);
  size_t rest = 2000 - (kTerminalLineMax - 14);
  EXPECT_TRUE(stamped(r[1], kReplyToCommand, std::string(rest, 'y') + "\n")) << r[1].substr(0, 20);
}

TEST_F(SensorTester, BadTerminalPayloadsAreRefused) {
  auto d = attach();
  const uint8_t noNul[] = {'a', 'b'};
  EXPECT_NE(d->sendPrivDataToMeter(4, kServerPrivTermSend, noNul, sizeof noNul), 0);
  EXPECT_TRUE(consoleHas("kServerPrivTermSend bad payload (len 2  61 62 00 00 00 00)\n"));
  EXPECT_NE(d->sendPrivDataToMeter(4, kServerPrivTermSend, noNul, 0), 0);
  const uint8_t text[] = {'a', 0};
  // The payload is well formed here, so the refusal comes from the command number 9.
  EXPECT_NE(d->sendPrivDataToMeter(4, 9, text, sizeof text), 0);
  EXPECT_TRUE(consoleHas("SensorTester::sendPrivDataToMeter unknown cmmd 9  len 2\n"));
  EXPECT_EQ(d->terminalClient(), kNoTerminalClient);
  EXPECT_TRUE(transport->writes(id).empty());
}

TEST_F(SensorTester, RepliesWithoutAConnectedTerminalClientAreDropped) {
  auto d = attach();
  transport->receive(id, "hello\n");
  EXPECT_TRUE(consoleHas("   no Term client\n"));
  term(*d, 3, "x\r\n");
  transport->receive(id, "ok\n");
  ASSERT_EQ(replies().size(), 1u);
  connectedClient = 5;  // client 3 has gone
  // The first receive already logged this same line, so without clearing the check would pass on
  // the old one.
  log.clear();
  transport->receive(id, "later\n");
  EXPECT_TRUE(consoleHas("   no Term client\n"));
  EXPECT_EQ(replies().size(), 1u);
}

TEST_F(SensorTester, ASilentDeviceGetsTheTextFourTimesThenNothingIsSent) {
  auto d = attach();
  term(*d, 3, "ping\r\n");
  // After 63 ticks the text has gone out four times and the command is still queued; tick 64 drops
  // it without a fifth send.
  clock.ticks(16 * 4 - 1);
  EXPECT_EQ(transport->writes(id).size(), 4u);
  EXPECT_EQ(d->queuedCommands(), 1u);
  clock.ticks(1);
  EXPECT_EQ(d->queuedCommands(), 0u);
  EXPECT_EQ(transport->writes(id).size(), 4u);
  EXPECT_TRUE(sent.empty());
}

}  // namespace
