#include "server/drivers/legacy_meter_family.h"

#include "server/common/qel_common.h"
#include "server/common/qel_prefs.h"
#include "server/drivers/driver_text.h"
#include "server/transport/qel_transport.h"

LegacyMeterFamily::LegacyMeterFamily(const char* prefsFamily, const char* driverName, const char* allocFailure)
    : prefsFamily_(prefsFamily), driverName_(driverName), allocFailure_(allocFailure) {}

void LegacyMeterFamily::start(DeviceEventCallback deviceEvent) {
  std::string folder;
  {
    std::lock_guard<std::mutex> g(mutex_);
    folder = prefsFolder_;
  }
  std::string path;
  uint8_t autoLaunch = 1;
  uint8_t disabled = 0;
  int64_t length = 0;
  char* text = folder.empty() ? readQelPrefsFile(prefsFamily_, &length)
                              : readQelPrefsFileIn(folder.c_str(), prefsFamily_, &length);
  if (text) {
    parseDriverPrefs(text, &path, &autoLaunch, &disabled);
    QelFree(text);
  }
  qelLog(0, "launch [%s]\n", path.c_str());
  qelLog(0, "read meter %d\n", autoLaunch);
  {
    std::lock_guard<std::mutex> g(mutex_);
    launchPath_ = path;
  }
  autoLaunch_ = autoLaunch;
  // A disabled family keeps no callback: its meters are never reported.
  deviceEvent_ = disabled ? nullptr : deviceEvent;
  if (!transport_.load()) qelLog(0, "%s: no legacy transport given\n", driverName_);
}

std::string LegacyMeterFamily::launchPath() const {
  std::lock_guard<std::mutex> g(mutex_);
  return launchPath_;
}

void LegacyMeterFamily::setAutoLaunch(bool on) {
  autoLaunch_ = on ? 1 : 0;
  std::string path;
  std::string folder;
  {
    std::lock_guard<std::mutex> g(mutex_);
    path = launchPath_;
    folder = prefsFolder_;
  }
  std::string text = formatDriverPrefs(path, on ? 1 : 0);
  qelLog(0, "Update Prefs [%s]\n", text.c_str());
  int rc = folder.empty() ? saveQelPrefsFile(prefsFamily_, text.data(), text.size())
                          : saveQelPrefsFileIn(folder.c_str(), prefsFamily_, text.data(), text.size());
  if (rc != 0) qelLog(0, "%s: prefs not written\n", driverName_);
}

void LegacyMeterFamily::setPrefsFolder(std::string folder) {
  std::lock_guard<std::mutex> g(mutex_);
  prefsFolder_ = std::move(folder);
}

void LegacyMeterFamily::onTransportEvent(int32_t deviceId, int32_t event, int32_t value, int32_t value2) {
  QELTransportManager* t = transport_.load();
  DeviceEventCallback callback = deviceEvent_.load();
  if (event == kTransportAttach) {
    auto driver = makeDriver(deviceId, t, callback);
    if (!driver) {
      qelLog(0, "%s", allocFailure_);
    } else if (callback) {
      std::string path = launchPath();
      callback(driver.get(), 1, autoLaunch() ? path.c_str() : nullptr);
    }
  } else if (event == kTransportRemove) {
    if (auto driver = MeterDriver::findDriverByDevice(t, deviceId)) {
      if (callback) callback(driver.get(), 0, nullptr);
      MeterDriver::removeDriver(driver.get());
    }
  }
  MeterDriver::TransportEventHandler(t, deviceId, event, value, value2);
}
