#include "server/transport/hid/hid_interface.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "server/common/qel_common.h"
#include "server/transport/hid/hid_signal.h"

struct HidDeviceEntry {
  // Set by the listener's thread while the entry is free; read by the read
  // thread and the layer above while it is used. Empty path: free entry.
  HidDeviceInfo device;
  std::mutex mutex;       // guards connection and closing
  std::mutex writeMutex;  // one writer at a time; the connection is closed under it
  std::unique_ptr<HidConnection> connection;
  bool closing = false;
  std::atomic<bool> active {false};
  std::thread readThread;
  HidListener* listener = nullptr;
};

struct HidListener {
  std::shared_ptr<HidBackend> backend;
  std::vector<HidId> ids;
  int deviceCount = 0;
  std::array<HidDeviceEntry, kMaxHidDevices> entries;
  std::atomic<bool> running {false};
  HidDataCallback dataCallback = nullptr;
  HidDeviceCallback attachCallback = nullptr;
  HidDeviceCallback removeCallback = nullptr;
  void* context = nullptr;
  HidSignal listenEvent {HidSignal::Reset::kAuto};
  std::thread listenThread;
  std::unique_ptr<HidBackend::Watch> watch;
};

namespace {

// Listeners that device-change notifications wake.
std::mutex& registryMutex() {
  static std::mutex* m = new std::mutex;
  return *m;
}
std::set<HidListener*>& registry() {
  static std::set<HidListener*>* s = new std::set<HidListener*>;
  return *s;
}

void logNotification(uint32_t type, uint32_t data) {
  qelLog(0, "Hid Notification wParam:%x lParam:%x\n", type, data);
}

void hidReadThread(HidDeviceEntry* entry) {
  HidListener* l = entry->listener;
  std::unique_ptr<HidConnection> opened = l->backend->open(entry->device);
  // A device that cannot be opened gets no attach; its entry stays used so
  // that it is not tried again until it is gone.
  if (!opened) return;
  HidConnection* connection = opened.get();
  {
    std::lock_guard<std::mutex> g(entry->mutex);
    if (entry->closing) return;  // removed while opening: close at once
    entry->connection = std::move(opened);
  }
  if (l->attachCallback) l->attachCallback(entry, l->context);
  uint8_t payload[kHidReportSize];
  while (connection->readReport(payload)) {
    if (l->dataCallback) l->dataCallback(entry, payload, static_cast<int32_t>(kHidReportSize), l->context);
  }
  // The removal itself comes from the listener once the device is gone.
  std::lock_guard<std::mutex> w(entry->writeMutex);
  std::lock_guard<std::mutex> g(entry->mutex);
  entry->connection.reset();
}

void addEntry(HidListener* l, const HidDeviceInfo& device) {
  if (l->deviceCount >= kMaxHidDevices) {
    qelLog(0, "hidInterface DeviceTable full\n");
    return;
  }
  for (HidDeviceEntry& e : l->entries) {
    if (!e.device.path.empty()) continue;
    e.device = device;
    {
      std::lock_guard<std::mutex> g(e.mutex);
      e.connection.reset();
      e.closing = false;
    }
    e.listener = l;
    ++l->deviceCount;
    e.active = true;
    try {
      e.readThread = std::thread(hidReadThread, &e);
    } catch (const std::exception& ex) {
      // No thread to be had: the entry is freed again, so the next
      // enumeration tries the device once more.
      qelLog(1, "hidInterface: no read thread for %s (%s), trying again later\n", device.path.c_str(), ex.what());
      e.active = false;
      e.device = HidDeviceInfo {};
      --l->deviceCount;
    }
    return;
  }
}

// Ends the entry's read thread (which closes the device) and frees it.
void closeEntry(HidDeviceEntry* e) {
  {
    std::lock_guard<std::mutex> g(e->mutex);
    e->closing = true;
    if (e->connection) e->connection->cancel();
  }
  if (e->readThread.joinable()) e->readThread.join();
}

void removeEntry(HidListener* l, HidDeviceEntry* e) {
  if (l->removeCallback) l->removeCallback(e, l->context);
  e->active = false;
  closeEntry(e);
  e->device = HidDeviceInfo {};
  --l->deviceCount;
}

// Brings the table in line with the devices present: the sets of paths are
// compared, so a device replaced by another between two enumerations is
// seen even though the count stays the same.
void updateTable(HidListener* l, const std::vector<HidDeviceInfo>& found) {
  std::set<std::string> present;
  for (const HidDeviceInfo& d : found) present.insert(d.path);
  // Removals first, so that a freed entry can take a new device at once.
  for (HidDeviceEntry& e : l->entries) {
    if (!e.device.path.empty() && !present.count(e.device.path)) removeEntry(l, &e);
  }
  for (const HidDeviceInfo& d : found) {
    bool held = std::any_of(l->entries.begin(), l->entries.end(),
                            [&d](const HidDeviceEntry& e) { return e.device.path == d.path; });
    if (!held) addEntry(l, d);
  }
}

std::vector<HidDeviceInfo> findHidDevices(HidListener* l) {
  std::vector<HidDeviceInfo> found = l->backend->enumerate(l->ids);
  // Matching is by the numeric ids, whatever the backend returned.
  std::erase_if(found, [l](const HidDeviceInfo& d) { return d.path.empty() || !matchesHidIds(d, l->ids); });
  return found;
}

void hidListenThread(HidListener* l) {
  while (l->running) {
    l->listenEvent.wait(kHidEnumerationPeriodMs);
    if (!l->running) break;
    updateTable(l, findHidDevices(l));
  }
}

}  // namespace

HidListener* createHidListener(std::span<const HidId> ids, HidDataCallback data, HidDeviceCallback attach,
                               HidDeviceCallback remove, void* context) {
  std::shared_ptr<HidBackend> backend = loadHidLibrary();
  if (!backend) return nullptr;
  auto* l = new HidListener;
  l->backend = std::move(backend);
  l->ids.assign(ids.begin(), ids.end());
  l->dataCallback = data;
  l->attachCallback = attach;
  l->removeCallback = remove;
  l->context = context;
  l->running = true;
  try {
    l->listenThread = std::thread(hidListenThread, l);
  } catch (const std::exception& e) {
    qelLog(1, "hidInterface: no thread to find devices (%s), HID devices are not served\n", e.what());
    delete l;
    return nullptr;
  }
  l->watch = l->backend->watch([l](uint32_t type, uint32_t eventData) {
    logNotification(type, eventData);
    l->listenEvent.set();
  });
  {
    std::lock_guard<std::mutex> g(registryMutex());
    registry().insert(l);
  }
  return l;
}

void destroyHidListener(HidListener* l) {
  if (!l) return;
  {
    std::lock_guard<std::mutex> g(registryMutex());
    registry().erase(l);
  }
  l->watch.reset();
  l->running = false;
  l->listenEvent.set();
  if (l->listenThread.joinable()) l->listenThread.join();
  // Only the listener's thread changes the table, and it has ended.
  for (HidDeviceEntry& e : l->entries) {
    if (e.device.path.empty()) continue;
    e.active = false;
    closeEntry(&e);
  }
  delete l;
}

bool WriteHidReport(HidDeviceEntry* entry, const uint8_t* payload, int32_t length) {
  if (length >= static_cast<int32_t>(kHidReportSize) + 1) {
    qelLog(0, "\n\tWriteHidReport failed - len is greater than max report size\n");
    return false;
  }
  if (!entry || length < 0 || (length > 0 && !payload)) return false;
  uint8_t report[kHidReportSize] = {};
  if (length > 0) std::memcpy(report, payload, static_cast<size_t>(length));
  std::lock_guard<std::mutex> w(entry->writeMutex);
  HidConnection* connection;
  {
    std::lock_guard<std::mutex> g(entry->mutex);
    connection = entry->connection.get();
  }
  if (!connection) return false;
  int error = 0;
  switch (connection->writeReport(report, kHidWriteTimeoutMs, &error)) {
    case HidWriteResult::kWritten:
      return true;
    case HidWriteResult::kTimedOut:
      qelLog(0, "\n\tWriteHidReport: failed - timeout\n");
      return false;
    case HidWriteResult::kFailed:
      qelLog(0, "\n\tWriteHidReport: failed - %d\n", error);
      return false;
  }
  return false;
}

void onHidDeviceChange(uint32_t eventType, uint32_t eventData) {
  logNotification(eventType, eventData);
  std::lock_guard<std::mutex> g(registryMutex());
  for (HidListener* l : registry()) l->listenEvent.set();
}

void closeHidDevice(HidDeviceEntry* entry) {
  if (!entry) return;
  std::lock_guard<std::mutex> g(entry->mutex);
  if (entry->connection) entry->connection->cancel();
}

const char* hexDump(int32_t length, const uint8_t* bytes) {
  constexpr int32_t kMaxBytes = 256;
  thread_local char text[kMaxBytes * 4 + 3];
  text[0] = '\0';
  if (!bytes || length <= 0) return text;
  int32_t n = std::min(length, kMaxBytes);
  char* p = text;
  for (int32_t i = 0; i < n; ++i) p += std::snprintf(p, 4, " %02x", bytes[i]);
  *p++ = ' ';
  *p++ = ' ';
  for (int32_t i = 0; i < n; ++i) *p++ = (bytes[i] >= 0x20 && bytes[i] <= 0x7F) ? static_cast<char>(bytes[i]) : '.';
  *p = '\0';
  return text;
}

const HidDeviceInfo& hidEntryDevice(const HidDeviceEntry* entry) { return entry->device; }
