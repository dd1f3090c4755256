// The server's three starts and the callbacks through which the drivers
// reach the process-wide server.

#include <sys/stat.h>

#include <atomic>
#include <mutex>

#include "server/common/client_keys.h"
#include "server/common/qel_common.h"
#include "server/common/qel_file.h"
#include "server/common/qel_prefs.h"
#include "server/common/qel_records.h"
#include "server/core/qel_server.h"
#include "server/core/qel_server_core.h"
#include "server/core/record_view.h"
#include "server/drivers/driver_startup.h"

namespace {

constexpr const char* kServerVersion = "1.0 Jul 24 2013 11:40:06";

std::mutex gStarterMutex;
DriverStarter gDriverStarter;

// What the drivers use of the server, the legacy rule after every client
// state change, and the driver families as the starter (unless one was put
// in already). Done before the listener starts, so no connection is running
// while the hook is put in.
void connectDrivers(QelServerCore* core) {
  DriverHost host;
  host.deviceEvent = deviceEventCallback;
  host.flags = [core] { return core->flags.load(); };
  host.disableStereo = [core] { return core->disableStereo.load(); };
  host.disableStrip = [core] { return core->disableStrip.load(); };
  host.countActiveClients = [core] { return QelServerMsg::countActiveClients(core); };
  host.clientConnected = [core](uint16_t index) {
    bool connected = false;
    core->clients.with(index, [&](QelServerMsg& c) { connected = c.clientState() != kClientStateEnded; });
    return connected;
  };
  host.sendToClient = [core](uint16_t index, uint16_t code, uint16_t first, uint16_t second, const void* payload,
                             size_t length) {
    auto c = core->clients.pin(index);
    if (!c || c->clientState() == kClientStateEnded) return -3;
    return c->sendCmmd2U16PayloadToClient(code, first, second, payload, length);
  };
  host.sendMeterRecord = [core](uint32_t driverId, uint16_t serverRef, const uint8_t* record) {
    QelServerMsg::sendMeterRecord(core, driverId, serverRef, record);
  };
  host.broadcastMeterState = [core](uint16_t serverRef, uint16_t state) {
    QelServerMsg::broadcastMeterState(core, serverRef, state);
  };
  host.requestLaunch = [core](uint16_t serverRef, const char* path) { core->requestLaunch(serverRef, path); };
  setDriverHost(std::move(host));
  core->clientStateChanged = updateLegacyDrivers;
  std::lock_guard<std::mutex> g(gStarterMutex);
  if (!gDriverStarter) gDriverStarter = startDriverFamilies;
}

void startDrivers(bool sensorTesterOnly) {
  DriverStarter starter;
  {
    std::lock_guard<std::mutex> g(gStarterMutex);
    starter = gDriverStarter;
  }
  if (starter) starter(sensorTesterOnly);
}

// The keys that clients log in with. Without a usable keys file nobody can
// log in, and the log says why.
void loadKeys(QelServerCore* core) {
  ClientKeys keys;
  std::string error;
  if (!loadOrCreateClientKeys(core->folder(), &keys, &error)) {
    qelLog(1, "Client keys unavailable, no client can log in: %s\n", error.c_str());
    ClientKeys unusable;
    uint8_t* all[] = {unusable.readWriteKey.data(), unusable.readOnlyKey.data(), unusable.launchKey.data()};
    for (uint8_t* k : all) {
      const uint8_t* random = createQelUUID();
      std::copy(random, random + kClientKeySize, k);
    }
    keys = unusable;
  }
  core->setKeys(keys);
}

// What every start does first: the version line, the folder cleared of
// what an interrupted write left, the keys, the drivers' way to the server.
void begin(QelServerCore* core) {
  qelLog(1, "QELServer Version %s\n", kServerVersion);
  removeStaleQelTemporaryFiles(core->folder().c_str());
  loadKeys(core);
  connectDrivers(core);
}

void listen(QelServerCore* core, uint16_t port) {
  core->tcpPort = core->startTcpServer(port);
}

}  // namespace

void setDriverStarter(DriverStarter starter) {
  std::lock_guard<std::mutex> g(gStarterMutex);
  gDriverStarter = std::move(starter);
}

void setSaveEveryRead(bool on) { QelServerCore::current()->saveEveryRead.store(on); }
bool saveEveryRead() { return QelServerCore::current()->saveEveryRead.load(); }

void startQelServer(uint16_t startPort) {
  QelServerCore* core = QelServerCore::current();
  begin(core);
  uint16_t fromPrefs = core->readQelPrefs();
  listen(core, fromPrefs ? fromPrefs : startPort);
  core->updateQelPrefs();
  uint32_t flags = core->flags.load();
  if (flags & kQelFlagWriteProtected) qelLog(0, "  -- Write protected\n");
  if (flags & kQelFlagAutoLaunchOff) qelLog(0, "  -- Auto Launch disabled\n");
  startDrivers((flags & kQelFlagSensorTester) != 0);
}

void startSensorTesterServer(uint16_t startPort) {
  QelServerCore* core = QelServerCore::current();
  begin(core);
  // The prefs are read only to be written back unchanged: this mode takes
  // its port from the command line, and must not wipe the server's Flags and
  // identity when it publishes the port.
  core->readQelPrefs();
  listen(core, startPort);
  core->updateQelPrefs();
  startDrivers(true);
}

void startQelServerWithFile(const char* fileName, uint16_t startPort) {
  QelServerCore* core = QelServerCore::current();
  begin(core);
  uint16_t fromPrefs = core->readQelPrefs();
  // The file device is in the table before the first client can log in.
  if (fileName && *fileName) {
    struct stat st {};
    if (stat(fileName, &st) != 0) st = {};
    if (MeterCollection* raw = readQelBinaryFile(fileName))
      core->attachFile(std::shared_ptr<MeterCollection>(raw, MeterCollectionDeleter()),
                       static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino));
  }
  listen(core, fromPrefs ? fromPrefs : startPort);
  core->updateQelPrefs();
  startDrivers((core->flags.load() & kQelFlagSensorTester) != 0);
}

void stopTcpServer() { QelServerCore::current()->stopTcpServer(); }

void deviceEventCallback(MeterDriver* driver, uint8_t added, const char* launchPath) {
  QelServerCore::current()->deviceEvent(driver, added != 0, launchPath);
}

void requestLaunch(uint16_t serverRef, const char* path) { QelServerCore::current()->requestLaunch(serverRef, path); }
