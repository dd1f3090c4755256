#include "server/core/qel_server_core.h"

#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/net.h"
#include "server/common/qel_common.h"
#include "server/common/qel_file.h"
#include "server/common/qel_records.h"
#include "server/core/record_view.h"

namespace {

std::atomic<QelServerCore*> gOverride {nullptr};

void partialCompletionTrampoline(MeterDriver*, void* entry, uint8_t good) {
  qelLog(0, "readMeterPartialCompl %s\n", good ? "Good" : "Bad");
  QelServerMsg::meterReadComplete(QelServerCore::current(), static_cast<qelDevice*>(entry));
}

// Gives the memory of a set that went back to the system, so that files
// loaded and detached one after the other do not keep the server large.
void returnFreedMemory() { malloc_trim(0); }

bool endsWith(const std::string& s, const char* suffix) {
  size_t n = std::strlen(suffix);
  return s.size() >= n && s.compare(s.size() - n, n, suffix) == 0;
}

// The folder of the server's files: the state folder the service manager
// gives the installed service, else the program folder.
std::string serverFolder() {
  const char* state = std::getenv("STATE_DIRECTORY");
  if (!state || state[0] != '/') return moduleDirectory();
  std::string folder(state, std::strcspn(state, ":"));  // the first of several
  return folder + "/";
}

}  // namespace

QelServerCore::QelServerCore() : folder_(serverFolder()) {}

QelServerCore::~QelServerCore() {
  stopTcpServer();
  clients.forEach([](QelServerMsg& c) {
    if (auto* w = dynamic_cast<winQelServerMsg*>(&c)) w->shutdownSocket();
  });
  clients.waitUntilEmpty();
  std::lock_guard<std::mutex> g(listenMutex_);
  if (listenSocket_ >= 0) {
    platform::net::closeSocket(listenSocket_);
    listenSocket_ = -1;
  }
}

QelServerCore* QelServerCore::current() {
  if (QelServerCore* c = gOverride.load(std::memory_order_acquire)) return c;
  // The process-wide server lives until the process ends.
  static QelServerCore* core = new QelServerCore;
  return core;
}

void QelServerCore::setCurrent(QelServerCore* core) { gOverride.store(core, std::memory_order_release); }

std::string QelServerCore::identity() {
  std::lock_guard<std::mutex> g(identityMutex_);
  return identity_;
}

void QelServerCore::setIdentity(const std::string& identity) {
  std::lock_guard<std::mutex> g(identityMutex_);
  identity_ = identity.substr(0, 51);
}

bool QelServerCore::reserveBuffer(size_t bytes) {
  size_t held = bufferedBytes_.load();
  do {
    if (bytes > maxBufferedBytes.load() || held > maxBufferedBytes.load() - bytes) return false;
  } while (!bufferedBytes_.compare_exchange_weak(held, held + bytes));
  return true;
}

void QelServerCore::leavePending(QelServerMsg* connection) {
  {
    std::lock_guard<std::mutex> g(pendingMutex_);
    if (!room_.leave(connection)) return;
  }
  pendingChanged_.notify_all();
}

// ---------------------------------------------------------------------------
// Meters

void QelServerCore::deviceEvent(MeterDriver* driver, bool added, const char* launchPath) {
  if (!driver) return;
  if (added) {
    qelLog(0, "MeterAdded.\n");
    qelLog(0, "Read all data...\n");
    qelDevice* d = devices.take();
    if (!d) return;
    uint16_t ref;
    {
      std::lock_guard<std::recursive_mutex> e(d->lock);
      ref = static_cast<uint16_t>(d->serverRef);
      driver->setServerRef(ref);
      d->meterType = driver->GetMeterType();
      d->driverId = driver->driverId();
      d->attached = true;
      d->dataReady = false;
      d->partial = 0;
    }
    QelServerMsg::deviceAttached(this, d);
    if (launchPath && autoLaunchOn()) requestLaunch(ref, launchPath);
    driver->ReadAllMeterData(readCompletion, d);
    return;
  }
  qelLog(0, "Meter Removed.\n");
  qelDevice* d = devices.findByDriverId(driver->driverId());
  if (!d) return;
  QelServerMsg::deviceRemoved(this, d);
  devices.release(d);
}

void QelServerCore::readCompletion(MeterDriver* driver, void* entry, uint8_t ok) {
  QelServerCore::current()->readMeterCompletion(driver, static_cast<qelDevice*>(entry), ok != 0);
}

void QelServerCore::readMeterCompletion(MeterDriver* driver, qelDevice* entry, bool ok) {
  if (!driver || !entry) return;
  std::shared_ptr<MeterCollection> set;
  {
    std::lock_guard<std::recursive_mutex> e(entry->lock);
    qelLog(0, "ReadMeterCompl... %x\n", entry->serverRef);
    // A driver whose device went meanwhile no longer owns the entry, or
    // its device has been detached already.
    if (!entry->inUse || !entry->attached || entry->driverId != driver->driverId()) return;
    if (!ok || !hasMeterTop(driver->records())) {
      // The read gave no record set to serve. The clients are told the meter
      // has gone, so none waits for its data; the entry stays the driver's,
      // unattached, until the meter goes. Told under the entry's lock (entry
      // before client table), so the meter's removal cannot free the entry
      // for another device meanwhile.
      qelLog(1, "Meter %x could not be read\n", entry->serverRef);
      entry->attached = false;
      entry->dataReady = false;
      entry->records.reset();
      QelServerMsg::deviceRemoved(this, entry);
      return;
    }
    entry->dataReady = true;
    if (!entry->records || entry->records.get() != driver->records()) {
      // The set is the driver's own; sharing the driver keeps it valid for
      // connections still streaming it after the meter has gone.
      std::shared_ptr<MeterDriver> owner = driver->weak_from_this().lock();
      entry->records = std::shared_ptr<MeterCollection>(owner, driver->records());
    }
    set = entry->records;
  }
  if (saveEveryRead.load()) {
    std::string serial = meterSerialOf(set.get());
    if (!serial.empty()) writeQelFile(set.get(), serial.c_str(), folder_.c_str());
  }
  QelServerMsg::meterReadComplete(this, entry);
}

void QelServerCore::requestLaunch(uint16_t serverRef, const char* path) {
  if (!QelServerMsg::sendToLaunchClients(this, serverRef, path)) qelLog(0, "No launch client\n");
}

void QelServerCore::requestLaunchForAllDevices() {
  std::vector<uint32_t> drivers;
  devices.forEach([&](qelDevice& d) {
    std::lock_guard<std::recursive_mutex> e(d.lock);
    if (d.inUse && d.attached && d.driverId != kNoDriverId) drivers.push_back(d.driverId);
  });
  for (uint32_t id : drivers)
    if (auto driver = MeterDriver::findDriverById(id)) driver->SendLaunchRequest();
}

void QelServerCore::readMeterPartial(qelDevice* entry, uint16_t what) {
  qelLog(0, "readMeterPartial %x\n", what);
  uint32_t driverId;
  {
    std::lock_guard<std::recursive_mutex> e(entry->lock);
    entry->partial = what;
    driverId = entry->driverId;
  }
  auto driver = MeterDriver::findDriverById(driverId);
  if (!driver) {
    QelServerMsg::meterReadComplete(this, entry);
    return;
  }
  driver->ReadPartialMeterData(partialCompletionTrampoline, what, entry);
}

// ---------------------------------------------------------------------------
// ".qel" files

void QelServerCore::loadQelFile(const char* path, std::optional<uid_t> reader) {
  qelLog(0, "loadQelFile [%s]\n", path ? path : "");
  if (!path || !*path) return;
  // Only ".qel" files are read: a client names a file, not any file.
  if (!endsWith(path, ".qel")) {
    qelLog(1, "loadQelFile: [%s] is not a .qel file\n", path);
    return;
  }
  // Read as the client's user could read it: the server must not become
  // the way to a file that user has no access to.
  std::string why = "the client's user is unknown";
  int fd = reader ? openFileReadableBy(path, *reader, &why) : -1;
  if (fd < 0) {
    qelLog(1, "loadQelFile: [%s] refused: %s\n", path, why.c_str());
    return;
  }
  struct stat st {};
  bool known = fstat(fd, &st) == 0;
  MeterCollection* raw = nullptr;
  {
    // One file is read at a time, and what its reading took goes back to
    // the system, so that loads at once from many clients add up to no
    // more than one.
    std::lock_guard<std::mutex> g(fileReadMutex_);
    raw = readQelBinaryFd(fd, path);
    returnFreedMemory();
  }
  close(fd);
  if (!raw) return;
  std::shared_ptr<MeterCollection> set(raw, MeterCollectionDeleter());
  if (!known) {
    qelLog(1, "loadQelFile: [%s] cannot be told apart from other files, not attached\n", path);
    return;
  }
  attachFile(std::move(set), static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino));
}

void QelServerCore::attachFile(std::shared_ptr<MeterCollection> set, uint64_t fileDevice, uint64_t fileInode) {
  // One load at a time, so two loads of one file cannot both take an entry.
  std::lock_guard<std::mutex> g(fileLoadMutex_);
  qelDevice* same = nullptr;
  size_t files = 0;
  devices.forEach([&](qelDevice& d) {
    std::lock_guard<std::recursive_mutex> e(d.lock);
    if (!d.inUse || !d.fromFile) return;
    ++files;
    if (d.fileDevice == fileDevice && d.fileInode == fileInode) same = &d;
  });
  if (same) {
    // The file is attached already: its entry takes the new reading. The
    // clients see the device go and come back under the same serverRef, as
    // for any device whose records were replaced.
    std::shared_ptr<MeterCollection> old;
    QelServerMsg::deviceRemoved(this, same);
    {
      std::lock_guard<std::recursive_mutex> e(same->lock);
      qelLog(0, "  serverRef: %x (file loaded again)\n", same->serverRef);
      old = std::move(same->records);
      same->meterType = meterTypeOf(set.get());
      same->records = std::move(set);
      same->hasWriter = false;
      same->writerIndex = 0;
      same->attached = true;
      same->dataReady = true;
      same->partial = 0;
    }
    QelServerMsg::deviceAttached(this, same);
    old.reset();
    returnFreedMemory();
    return;
  }
  if (files >= maxLoadedFiles.load()) {
    qelLog(1, "loadQelFile: %d files are loaded already, detach one first\n", static_cast<int>(files));
    return;
  }
  qelDevice* d = devices.take();
  if (!d) return;
  {
    std::lock_guard<std::recursive_mutex> e(d->lock);
    qelLog(0, "  serverRef: %x\n", d->serverRef);
    d->meterType = meterTypeOf(set.get());
    d->driverId = kNoDriverId;
    d->records = std::move(set);
    d->attached = true;
    d->dataReady = true;
    d->partial = 0;
    d->fromFile = true;
    d->fileDevice = fileDevice;
    d->fileInode = fileInode;
  }
  QelServerMsg::deviceAttached(this, d);
}

void QelServerCore::detachQelFile(uint16_t serverRef) {
  qelLog(0, "detachQelFile ServerRef %x\n", serverRef);
  std::lock_guard<std::mutex> g(fileLoadMutex_);  // not while a load replaces its entry
  qelDevice* d = devices.getDeviceByServerRef(serverRef);
  bool inUse = false;
  uint32_t driverId = kNoDriverId;
  if (d) {
    std::lock_guard<std::recursive_mutex> e(d->lock);
    inUse = d->inUse;
    driverId = d->driverId;
  }
  if (!d || !inUse) {
    qelLog(0, "  bad ServerRef\n");
    return;
  }
  if (driverId != kNoDriverId) {
    qelLog(0, "  Not QEL File\n");
    return;
  }
  QelServerMsg::deviceRemoved(this, d);
  devices.release(d);
  returnFreedMemory();
}

void QelServerCore::saveQelFiles(uint8_t flags) {
  if (flags & kSaveQelNow) {
    std::vector<std::shared_ptr<MeterCollection>> sets;
    devices.forEach([&](qelDevice& d) {
      std::lock_guard<std::recursive_mutex> e(d.lock);
      if (d.inUse && d.attached && d.dataReady && d.records && !meterSerialOf(d.records.get()).empty())
        sets.push_back(d.records);
    });
    for (auto& set : sets) writeQelFile(set.get(), meterSerialOf(set.get()).c_str(), folder_.c_str());
  }
  saveEveryRead.store((flags & kSaveQelEveryRead) != 0);
}

// ---------------------------------------------------------------------------
// Server prefs

uint16_t QelServerCore::readQelPrefs() {
  QelServerPrefs prefs;
  int64_t length = 0;
  if (char* text = readQelPrefsFileIn(folder_.c_str(), kQelServerFamily, &length)) {
    parseQelServerPrefs(qelPrefsText(text, static_cast<size_t>(length)), &prefs);
    QelFree(text);
  }
  uint16_t startPort = prefs.initialTcpPort > 0 && prefs.initialTcpPort <= 0xFFFF
                           ? static_cast<uint16_t>(prefs.initialTcpPort)
                           : 0;
  disableStereo = prefs.disableStereo;
  disableStrip = prefs.disableStrip;
  flags = prefs.flags;
  std::string id = prefs.uuid;
  if (id.empty()) {
    qelLog(0, " -- New UUID\n");
    const uint8_t* b = createQelUUID();
    char text[40];
    std::snprintf(text, sizeof text, "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", b[0],
                  b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
    id = text;
  }
  setIdentity(id);
  qelLog(1, "Qel UUID: %s\n", id.c_str());
  qelLog(1, "readQelPrefs TCP Port %d\n", startPort);
  return startPort;
}

int QelServerCore::updateQelPrefs() {
  QelServerPrefs prefs;
  prefs.initialTcpPort = kDefaultTcpPort;
  prefs.tcpPort = tcpPort.load();
  prefs.disableStereo = disableStereo.load();
  prefs.disableStrip = disableStrip.load();
  prefs.flags = flags.load();
  prefs.uuid = identity();
  std::string text = formatQelServerPrefs(prefs);
  std::string shown = text.substr(0, text.find('\0'));
  qelLog(0, "Update QEL Prefs [%s]\n", shown.c_str());
  int rc = saveQelPrefsFileIn(folder_.c_str(), kQelServerFamily, text.data(), text.size());
  if (rc != 0) qelLog(1, "saveQelPrefsFile returned %d\n", rc);
  return rc;
}
