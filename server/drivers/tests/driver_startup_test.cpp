/*
 * Checks which meter driver families start and stop, and when. The fixture puts recording
 * functions in place of the real family starts and installs a host whose flags, cable settings and
 * client count are plain fields. The tests set those fields, call a start function or clientsNow,
 * and compare the list of event texts the recorders filled. The starts and the host outlive a
 * single test, so SetUp saves and replaces them and TearDown undoes that.
 */
#include "server/drivers/driver_startup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "server/common/qel_prefs.h"
#include "server/common/tests/test_support.h"

namespace {

// Does nothing when called; the recorders compare its address to see that the host's callback
// reaches the family they stand for.
void deviceEvent(MeterDriver*, uint8_t, const char*) {}

// Records which families the rule starts and stops, with a host whose
// settings and client count the test sets.
class StartupRule : public ::testing::Test {
 protected:
  void SetUp() override {
    resetDriverStartup();
    // Saved before the replacement below, because TearDown needs the starts that were in force
    // earlier.
    saved_ = driverFamilyStarts();
    DriverFamilyStarts starts;
    starts.startQuintara = [this](DeviceEventCallback cb) {
      EXPECT_EQ(cb, &deviceEvent);
      events.push_back("quintara");
    };
    starts.startLegacy = [this](DeviceEventCallback cb, uint16_t stereo, uint16_t strip) {
      EXPECT_EQ(cb, &deviceEvent);
      events.push_back("legacy " + std::to_string(stereo) + " " + std::to_string(strip));
    };
    starts.stopLegacy = [this] { events.push_back("stop legacy"); };
    starts.startSensorTester = [this](DeviceEventCallback cb) {
      EXPECT_EQ(cb, &deviceEvent);
      events.push_back("sensor");
    };
    setDriverFamilyStarts(starts);
    DriverHost host;
    host.deviceEvent = deviceEvent;
    // The host functions read the fields at the time of the call, so a test changes a setting by
    // plain assignment.
    host.flags = [this] { return flags; };
    host.disableStereo = [this] { return stereo; };
    host.disableStrip = [this] { return strip; };
    host.countActiveClients = [this] { return clients; };
    setDriverHost(host);
  }
  void TearDown() override {
    // The recorders and host functions hold this fixture's address, so they must be gone before
    // the fixture is.
    setDriverFamilyStarts(saved_);
    setDriverHost({});
    resetDriverStartup();
  }

  // A client's state changed; the active clients are now n.
  void clientsNow(int n) {
    // The count is set first so that the update sees the new number.
    clients = n;
    updateLegacyDrivers();
  }

  LogCapture log;
  uint32_t flags = 0;
  uint16_t stereo = 0;
  uint16_t strip = 0;
  int clients = 0;
  std::vector<std::string> events;

 private:
  DriverFamilyStarts saved_;
};

TEST_F(StartupRule, ClientStatesStartAndStopTheFamilies) {
  struct Case {
    const char* name;
    bool sensorTesterStart;  // the "-s" start
    uint32_t flags;
    uint16_t stereo, strip;
    int clientsAtStart;
    std::vector<int> changes;  // active clients after each client state change
    std::vector<std::string> want;
  };
  const uint32_t off = kQelFlagAutoLaunchOff;
  // In the second row the counts 1, 2, 1, 0, 0, 1 give a start at the first 1, a stop at the first
  // 0 and a start at the last 1; the steps between change nothing. The numbers after "legacy" are
  // the stereo and strip settings passed on.
  const Case cases[] = {
      {"auto-launch on, nobody logged in", false, 0, 0, 0, 0, {1, 0, 2}, {"quintara", "legacy 0 0"}},
      {"auto-launch off follows the clients", false, off, 0, 0, 0, {1, 2, 1, 0, 0, 1},
       {"quintara", "legacy 0 0", "stop legacy", "legacy 0 0"}},
      {"auto-launch off, a client already in", false, off, 0, 0, 1, {0}, {"quintara", "legacy 0 0", "stop legacy"}},
      {"launch clients alone count as none", false, off, 0, 0, 0, {0, 0}, {"quintara"}},
      {"both cable kinds off", false, 0, 1, 1, 1, {2, 0}, {"quintara"}},
      {"stereo cable off", false, 0, 1, 0, 0, {}, {"quintara", "legacy 1 0"}},
      {"strip cable off", false, off, 0, 2, 0, {1}, {"quintara", "legacy 0 2"}},
      {"Sensor Tester in Flags", false, kQelFlagSensorTester, 0, 0, 1, {2, 0}, {"sensor"}},
      {"Sensor Tester start", true, off, 0, 0, 0, {1, 0}, {"sensor"}},
      {"Sensor Tester start with the flag", true, kQelFlagSensorTester, 0, 0, 0, {1}, {"sensor"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A legacy family left running by one case would otherwise suppress the start expected in the
    // next.
    resetDriverStartup();
    events.clear();
    flags = c.flags;
    stereo = c.stereo;
    strip = c.strip;
    clients = c.clientsAtStart;
    startDriverFamilies(c.sensorTesterStart);
    for (int n : c.changes) clientsNow(n);
    EXPECT_EQ(events, c.want);
  }
}

TEST_F(StartupRule, ClientChangesBeforeTheStartStartNothing) {
  clientsNow(1);
  clientsNow(0);
  EXPECT_TRUE(events.empty());
  // No client is active here, but flags of 0 mean auto-launch is on, so the legacy family starts
  // regardless of the count.
  startMeterDrivers();
  EXPECT_EQ(events, (std::vector<std::string> {"quintara", "legacy 0 0"}));
  EXPECT_TRUE(legacyDriversRunning());
}

TEST_F(StartupRule, AutoLaunchChangeWaitsForTheNextClientChange) {
  flags = kQelFlagAutoLaunchOff;
  startMeterDrivers();
  EXPECT_EQ(events, (std::vector<std::string> {"quintara"}));
  flags = 0;  // turned on by a client; nothing happens until a client state changes
  EXPECT_EQ(events.size(), 1u);
  clientsNow(0);
  EXPECT_EQ(events, (std::vector<std::string> {"quintara", "legacy 0 0"}));
  EXPECT_TRUE(log.hasLine("** Starting up Legacy drivers\n"));
  flags = kQelFlagAutoLaunchOff;
  // The count stays 0; the call is what makes the changed flag take effect.
  clientsNow(0);
  EXPECT_TRUE(log.hasLine("** Shuting down Legacy drivers\n"));
  EXPECT_FALSE(legacyDriversRunning());
}

TEST_F(StartupRule, SensorTesterBitIsLogged) {
  flags = kQelFlagSensorTester;
  startMeterDrivers();
  EXPECT_TRUE(log.hasLine("  -- Sensor Tester\n"));
  EXPECT_EQ(events, (std::vector<std::string> {"sensor"}));
}

}  // namespace
