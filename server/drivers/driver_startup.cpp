/*
 * Picks the driver families to run and starts or stops the legacy ones as clients and prefs
 * change. One process-wide state holds the server's callbacks, the start functions, the mode and
 * the legacy-running flag. A start sets the mode first and then calls the families, since
 * updateLegacyDrivers acts only in Normal mode. The host and the starts have mutexes of their own,
 * held just to copy or replace them.
 */
#include "server/drivers/driver_startup.h"

#include <mutex>

#include "server/common/qel_common.h"
#include "server/common/qel_prefs.h"
#include "server/drivers/legacy_families.h"
#include "server/drivers/quintara_family.h"
#include "server/drivers/sensor_tester_driver.h"

namespace {

enum class StartMode { NotStarted, Normal, SensorTester };

struct StartupState {
  std::mutex hostMutex;
  // Replaced whole and never changed in place, so a caller keeps the host it got even when a new
  // one is put in meanwhile.
  std::shared_ptr<const DriverHost> host = std::make_shared<DriverHost>();
  std::mutex startsMutex;
  DriverFamilyStarts starts;
  // Guards the mode, the legacy-running flag and the start and stop of the
  // legacy families, so that one start or stop happens at a time.
  std::mutex legacyMutex;
  StartMode mode = StartMode::NotStarted;
  bool legacyRunning = false;

  StartupState() {
    starts.startQuintara = startQuintaraFamily;
    starts.startSensorTester = startSensorTesterFamily;
    starts.startLegacy = startLegacyFamilies;
    starts.stopLegacy = stopLegacyFamilies;
  }
};

StartupState& state() {
  static auto* s = new StartupState;  // lives to the end of the process
  return *s;
}

// A host without a flags callback reads as no bits set, which leaves auto-launch on.
uint32_t flagsOf(const DriverHost& h) { return h.flags ? h.flags() : 0; }

void startSensorTesterMode(const DriverHost& host) {
  StartupState& s = state();
  {
    std::lock_guard<std::mutex> g(s.legacyMutex);
    // Set before the family starts, so a client's change of state in between already finds the
    // legacy rule off.
    s.mode = StartMode::SensorTester;
  }
  DriverFamilyStarts starts = driverFamilyStarts();
  if (starts.startSensorTester) starts.startSensorTester(host.deviceEvent);
}

}  // namespace

void setDriverHost(DriverHost host) {
  auto h = std::make_shared<const DriverHost>(std::move(host));
  StartupState& s = state();
  std::lock_guard<std::mutex> g(s.hostMutex);
  s.host = std::move(h);
}

std::shared_ptr<const DriverHost> driverHost() {
  StartupState& s = state();
  std::lock_guard<std::mutex> g(s.hostMutex);
  return s.host;
}

void setDriverFamilyStarts(DriverFamilyStarts starts) {
  StartupState& s = state();
  std::lock_guard<std::mutex> g(s.startsMutex);
  s.starts = std::move(starts);
}

DriverFamilyStarts driverFamilyStarts() {
  StartupState& s = state();
  std::lock_guard<std::mutex> g(s.startsMutex);
  return s.starts;
}

void startDriverFamilies(bool sensorTesterOnly) {
  auto host = driverHost();
  // With the bit already in Flags, startMeterDrivers makes the same choice itself and logs it.
  if (sensorTesterOnly && !(flagsOf(*host) & kQelFlagSensorTester)) {
    startSensorTesterMode(*host);
    return;
  }
  startMeterDrivers();
}

void startMeterDrivers() {
  auto host = driverHost();
  if (flagsOf(*host) & kQelFlagSensorTester) {
    qelLog(0, "  -- Sensor Tester\n");
    startSensorTesterMode(*host);
    return;
  }
  {
    StartupState& s = state();
    // The block ends before updateLegacyDrivers is called, because that locks the same
    // non-recursive mutex.
    std::lock_guard<std::mutex> g(s.legacyMutex);
    s.mode = StartMode::Normal;
  }
  DriverFamilyStarts starts = driverFamilyStarts();
  if (starts.startQuintara) starts.startQuintara(host->deviceEvent);
  updateLegacyDrivers();
}

void updateLegacyDrivers() {
  auto host = driverHost();
  DriverFamilyStarts starts = driverFamilyStarts();
  StartupState& s = state();
  // Held through the host callbacks and the legacy start or stop below, so none of them may call
  // updateLegacyDrivers or legacyDriversRunning on this thread.
  std::lock_guard<std::mutex> g(s.legacyMutex);
  // Client state changes before the drivers' start, and every one in the
  // Sensor Tester mode, leave the legacy families alone.
  if (s.mode != StartMode::Normal) return;
  bool autoLaunchOff = (flagsOf(*host) & kQelFlagAutoLaunchOff) != 0;
  int active = host->countActiveClients ? host->countActiveClients() : 0;
  if (s.legacyRunning) {
    if (autoLaunchOff && active == 0) {
      qelLog(0, "** Shuting down Legacy drivers\n");
      s.legacyRunning = false;
      if (starts.stopLegacy) starts.stopLegacy();
    }
    return;
  }
  if (active == 0 && autoLaunchOff) return;
  uint16_t stereo = host->disableStereo ? host->disableStereo() : 0;
  uint16_t strip = host->disableStrip ? host->disableStrip() : 0;
  // legacyRunning stays false here, so the next call reads the switches again; once the families
  // run, the switches are not read until after a stop.
  if (stereo && strip) return;
  qelLog(0, "** Starting up Legacy drivers\n");
  s.legacyRunning = true;
  if (starts.startLegacy) starts.startLegacy(host->deviceEvent, stereo, strip);
}

bool legacyDriversRunning() {
  StartupState& s = state();
  std::lock_guard<std::mutex> g(s.legacyMutex);
  return s.legacyRunning;
}

// The host and the start functions stay as they were set.
void resetDriverStartup() {
  StartupState& s = state();
  std::lock_guard<std::mutex> g(s.legacyMutex);
  s.mode = StartMode::NotStarted;
  s.legacyRunning = false;
}
