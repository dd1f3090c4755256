/*
 * Reads the launch path, auto-launch and disable settings from the prefs, then makes one transport
 * and turns its attach, remove and image events into work on QuintaraDriver objects and calls of
 * the server's callback. start() fills the shared state, and onTransportEvent() uses it from then
 * on, so the pointer, callback and flags are atomics and the launch path has its own mutex.
 * startQuintaraFamily() runs the simulation hook first, so a hook has to be set before that call
 * to have an effect.
 */
#include "server/drivers/quintara_family.h"

#include <cstdlib>

#include "server/common/qel_common.h"
#include "server/common/qel_prefs.h"
#include "server/drivers/driver_text.h"
#include "server/drivers/quintara_driver.h"
#include "server/transport/serial_hid_factory.h"

namespace {

std::atomic<QuintaraSimulationHook> gSimulationHook {nullptr};

}  // namespace

QuintaraFamily::QuintaraFamily(TransportFactory factory, std::string prefsFolder)
    : factory_(std::move(factory)), prefsFolder_(std::move(prefsFolder)) {
  if (!factory_) factory_ = createSerialHidTransport;
}

QuintaraFamily::~QuintaraFamily() {
  // The transport's callback captures this, and events hand transport_ on to the drivers, so the
  // transport is stopped while both are still valid.
  if (owned_) owned_->Stop();
  transport_ = nullptr;
  owned_.reset();
}

QuintaraFamily& QuintaraFamily::processFamily() {
  static auto* family = new QuintaraFamily;  // its transport lives to the end of the process
  return *family;
}

std::string QuintaraFamily::launchPath() {
  std::lock_guard<std::mutex> g(pathMutex_);
  return launchPath_;
}

int QuintaraFamily::setAutoLaunch(bool on) {
  // The flag changes before the file is written, so a failed save still leaves the new value in
  // force for this run.
  autoLaunch_ = on ? 1 : 0;
  std::string text = formatDriverPrefs(launchPath(), on ? 1 : 0);
  qelLog(0, "Update Prefs [%s]\n", text.c_str());
  int rc = prefsFolder_.empty() ? saveQelPrefsFile(kQuintaraFamily, text.data(), text.size())
                                : saveQelPrefsFileIn(prefsFolder_.c_str(), kQuintaraFamily, text.data(), text.size());
  if (rc != 0) qelLog(0, "Quintara: prefs not written (%d)\n", rc);
  return rc;
}

void QuintaraFamily::start(DeviceEventCallback deviceEvent) {
  std::lock_guard<std::mutex> g(startMutex_);
  std::string path;
  uint8_t autoLaunch = 1;
  uint8_t disabled = 0;
  int64_t length = -1;
  char* text = prefsFolder_.empty() ? readQelPrefsFile(kQuintaraFamily, &length)
                                    : readQelPrefsFileIn(prefsFolder_.c_str(), kQuintaraFamily, &length);
  if (text) {
    parseDriverPrefs(text, &path, &autoLaunch, &disabled);
    qelLog(0, "launch [%s]\n", path.c_str());
    qelLog(0, "read meter %d\n", autoLaunch);
    QelFree(text);
  }
  {
    // startMutex_ stays held until the transport has started, so the path has a lock of its own
    // that attach events can take meanwhile.
    std::lock_guard<std::mutex> p(pathMutex_);
    launchPath_ = path;
  }
  autoLaunch_ = autoLaunch;
  disabled_ = disabled != 0;
  if (disabled) return;
  deviceEvent_ = deviceEvent;
  // A repeated start gets this far: it has taken over fresh prefs and the new callback, but keeps
  // the transport that exists.
  if (owned_) return;
  owned_ = factory_();
  if (!owned_) {
    qelLog(1, "Quintara: no transport\n");
    return;
  }
  // Set before Start(), because onTransportEvent() looks drivers up by this pointer.
  transport_ = owned_.get();
  owned_->SetEventCallback([this](int32_t deviceId, int32_t event, int32_t value, int32_t value2) {
    onTransportEvent(deviceId, event, value, value2);
  });
  owned_->Start(kQuintaraDeviceTable);
}

void QuintaraFamily::onTransportEvent(int32_t deviceId, int32_t event, int32_t value, int32_t value2) {
  QELTransportManager* t = transport_.load();
  DeviceEventCallback callback = deviceEvent_.load();
  if (event == kTransportAttach) {
    auto driver = MeterDriver::create<QuintaraDriver>(deviceId, t, callback, this);
    if (!driver) {
      qelLog(0, "Failed to allocate QuintaraDriver object\n");
    } else if (callback) {
      std::string path = launchPath();
      // The path goes along when the flag is exactly 1, otherwise null. It points into a local
      // string, so it is valid only during the call.
      callback(driver.get(), 1, autoLaunch_.load() == 1 ? path.c_str() : nullptr);
    }
  } else if (event == kTransportRemove) {
    if (auto driver = MeterDriver::findDriverByDevice(t, deviceId)) {
      // A transfer still running ends here, failed.
      if (auto* q = dynamic_cast<QuintaraDriver*>(driver.get())) q->onDeviceGone();
      // The server hears of the removal while the driver object still exists.
      if (callback) callback(driver.get(), 0, nullptr);
      MeterDriver::removeDriver(driver.get());
    }
  } else if (event == kTransportFirmwareProgress || event == kTransportFirmwareDone ||
             event == kTransportIsoProgress || event == kTransportIsoDone) {
    if (auto driver = MeterDriver::findDriverByDevice(t, deviceId)) {
      if (auto* q = dynamic_cast<QuintaraDriver*>(driver.get())) q->onImageEvent(event, value, value2);
    }
  }
  MeterDriver::TransportEventHandler(t, deviceId, event, value, value2);
}

void startQuintaraFamily(DeviceEventCallback deviceEvent) {
  // Test-only: simulated meters instead of the USB devices, when asked for.
  if (const char* folder = std::getenv(kSimulatedMetersVariable); folder && *folder) {
    QuintaraSimulationHook hook = gSimulationHook.load();
    if (!hook)
      qelLog(1, "%s is set, but this program has no simulated meters\n", kSimulatedMetersVariable);
    else if (!hook(folder))
      qelLog(1, "Simulated meters of [%s] could not be started\n", folder);
    else
      qelLog(1, "Simulated meters: the meters are the \".qel\" files of [%s]\n", folder);
  }
  QuintaraFamily::processFamily().start(deviceEvent);
}

void setQuintaraSimulationHook(QuintaraSimulationHook hook) { gSimulationHook = hook; }
