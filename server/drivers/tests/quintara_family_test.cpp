/*
 * Runs QuintaraFamily over a scripted transport and checks which drivers it makes and what it
 * tells its listener. Starting the family reads the prefs and, unless they disable it, gets a
 * transport from the test's factory. Devices attached to or removed from that transport then reach
 * the listener as events, which are collected in one global list. Prefs must therefore be written
 * before the start that is meant to see them.
 */
#include "server/drivers/quintara_family.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "server/common/qel_prefs.h"
#include "server/common/qel_records.h"
#include "server/common/tests/test_support.h"
#include "server/drivers/quintara_driver.h"
#include "server/drivers/tests/driver_test_support.h"
#include "server/transport/scripted_transport.h"

namespace {

using drivertest::ManualClock;

// One call of the event callback. A null path is kept apart from an empty one by withPath, since
// path is "" for both.
struct Reported {
  MeterDriver* driver;
  uint8_t added;
  bool withPath;
  std::string path;
};
// Global because the callback gets no context argument. SetUp empties it, so one test's events
// don't count in the next.
std::vector<Reported> gReports;
void recordDeviceEvent(MeterDriver* driver, uint8_t added, const char* path) {
  gReports.push_back({driver, added, path != nullptr, path ? path : ""});
}

// The family on a scripted transport, with its prefs file in a folder of
// the test's own.
class QuintaraFamilyTest : public TempDir {
 protected:
  void SetUp() override {
    TempDir::SetUp();
    gReports.clear();
  }
  // Replaces any earlier prefs. The stream is a temporary, so the file is closed when the
  // statement ends and a following start reads all of it. Binary mode keeps the \r\n endings as
  // given.
  void writePrefs(const std::string& text) {
    std::ofstream(dir_ / (std::string(kQelPrefsPrefix) + "." + kQuintaraFamily), std::ios::binary) << text;
  }
  std::unique_ptr<QuintaraFamily> makeFamily() {
    return std::make_unique<QuintaraFamily>(
        [this] {
          ++transportsMade;
          auto t = std::make_unique<ScriptedTransport>();
          // Ownership leaves with the return, so this raw pointer is good only while the
          // transport's owner lives.
          transport = t.get();
          return t;
        },
        dir_.string() + "/");
  }

  LogCapture log;
  ManualClock clock;
  ScriptedTransport* transport = nullptr;
  int transportsMade = 0;
};

TEST_F(QuintaraFamilyTest, StartsOneTransportWithTheMeterTableAndMakesADriverPerMeter) {
  auto family = makeFamily();
  family->start(recordDeviceEvent);
  // Starting again must not ask the factory for a second transport.
  family->start(recordDeviceEvent);
  ASSERT_EQ(transportsMade, 1);
  EXPECT_TRUE(transport->started());
  DeviceIdTable table = transport->startTable();
  EXPECT_EQ(table[0].vendorId, 0x7E5Au);
  EXPECT_EQ(table[0].productId, 0x3450u);
  EXPECT_EQ(table[1].productId, 0x3460u);
  EXPECT_EQ(table[2].vendorId, 0u);

  int32_t id = transport->attach();
  auto driver = MeterDriver::findDriverByDevice(transport, id);
  ASSERT_TRUE(driver);
  EXPECT_EQ(driver->GetMeterType(), kQuintaraMeterType);
  ASSERT_EQ(gReports.size(), 1u);
  EXPECT_EQ(gReports[0].driver, driver.get());
  EXPECT_EQ(gReports[0].added, 1);
  // No prefs file: auto-launch on, the launch path empty.
  EXPECT_TRUE(gReports[0].withPath);
  EXPECT_EQ(gReports[0].path, "");
  EXPECT_TRUE(driver->getAutoLaunch());
  // The full record set, with the driver's own MeterTop fields.
  const MeterCollection& set = *driver->records();
  EXPECT_EQ(set.resultCapacity, kFullResultCount);
  EXPECT_EQ(set.tagTableCapacity, kFullTagTableCount);
  EXPECT_EQ(set.top->capabilities, kQuintaraCapabilities);

  MeterDriver* raw = driver.get();
  // Gives up the test's own reference, which would otherwise keep the driver alive past its
  // removal. From here raw is only compared as an address.
  driver.reset();
  size_t before = MeterDriver::driverCount();
  transport->remove(id);
  ASSERT_EQ(gReports.size(), 2u);
  EXPECT_EQ(gReports[1].driver, raw);
  EXPECT_EQ(gReports[1].added, 0);
  EXPECT_EQ(MeterDriver::driverCount(), before - 1);
  EXPECT_FALSE(MeterDriver::findDriverByDevice(transport, id));
}

TEST_F(QuintaraFamilyTest, ThePrefsGiveTheLaunchPathOrTurnAutoLaunchOff) {
  writePrefs("readMeter 1\r\nlaunchPathname \"/opt/brelix/app\"\r\n");
  auto family = makeFamily();
  family->start(recordDeviceEvent);
  EXPECT_TRUE(log.hasLine("launch [/opt/brelix/app]\n"));
  transport->attach();
  ASSERT_EQ(gReports.size(), 1u);
  EXPECT_EQ(gReports[0].path, "/opt/brelix/app");

  writePrefs("readMeter 0\r\nlaunchPathname \"/opt/brelix/app\"\r\n");
  // A second start takes up the changed prefs on the same transport. The next attach reports a
  // null path, although the file still names one.
  family->start(recordDeviceEvent);
  EXPECT_EQ(family->autoLaunch(), 0);
  int32_t second = transport->attach();
  ASSERT_EQ(gReports.size(), 2u);
  EXPECT_FALSE(gReports[1].withPath);
  EXPECT_FALSE(MeterDriver::findDriverByDevice(transport, second)->getAutoLaunch());
}

TEST_F(QuintaraFamilyTest, ADisabledFamilyMakesNoTransport) {
  // The disable line wins even with readMeter at 1.
  writePrefs("readMeter 1\r\ndisable\r\n");
  auto family = makeFamily();
  family->start(recordDeviceEvent);
  EXPECT_EQ(transportsMade, 0);
  EXPECT_TRUE(family->disabled());
  EXPECT_EQ(family->transport(), nullptr);
}

}  // namespace
