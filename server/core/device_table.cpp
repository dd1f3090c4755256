/*
 * Hands out device entries by index and finds them again by serverRef or driver id. The slot array
 * has its full size from the start and entries are deleted only with the table, so growing means
 * filling the next slot and then raising count_. Lookups rely on that order to read slots without
 * mutex_.
 */
#include "server/core/device_table.h"

#include <algorithm>

#include "server/common/qel_common.h"
#include "server/common/qel_protocol.h"

// serverRef is left as it was; take sets it anew.
void qelDevice::clear() {
  meterType = 0;
  attached = false;
  dataReady = false;
  hasWriter = false;
  writerIndex = 0;
  partial = 0;
  records.reset();
  driverId = kNoDriverId;
  fromFile = false;
  fileDevice = 0;
  fileInode = 0;
  inUse = false;
}

DeviceTable::DeviceTable() : slots_(new std::atomic<qelDevice*>[kMaxEntries]) {
  for (size_t i = 0; i < kMaxEntries; ++i) slots_[i].store(nullptr, std::memory_order_relaxed);
  for (size_t i = 0; i < kInitialEntries; ++i) slots_[i].store(new qelDevice, std::memory_order_relaxed);
  count_.store(kInitialEntries, std::memory_order_release);
}

DeviceTable::~DeviceTable() {
  size_t count = count_.load(std::memory_order_acquire);
  for (size_t i = 0; i < count; ++i) delete slots_[i].load(std::memory_order_acquire);
}

qelDevice* DeviceTable::take() {
  std::lock_guard<std::mutex> g(mutex_);
  size_t count = count_.load(std::memory_order_acquire);
  size_t index = 0;
  for (; index < count; ++index) {
    qelDevice* d = slots_[index].load(std::memory_order_acquire);
    // Held for this check only. mutex_ keeps another take from choosing the same entry before it
    // is marked below.
    std::lock_guard<std::recursive_mutex> e(d->lock);
    if (!d->inUse) break;
  }
  if (index == count) {
    // A limit below the present count only stops growth; existing entries stay usable.
    if (count >= limit_) {
      qelLog(1, "Can't increase Device table\n");
      return nullptr;
    }
    qelDevice* fresh = new (std::nothrow) qelDevice;
    if (!fresh) {
      qelLog(1, "Can't increase Device table\n");
      return nullptr;
    }
    // The slot is filled before the count covers it, or a lookup could read a null entry. With
    // four entries in use, the fifth gets index 4 and serverRef 0xC004.
    slots_[index].store(fresh, std::memory_order_release);
    count_.store(count + 1, std::memory_order_release);
    qelLog(0, "Increasing Device Table %d\n", static_cast<int>(count + 1));
  }
  qelDevice* d = slots_[index].load(std::memory_order_acquire);
  std::lock_guard<std::recursive_mutex> e(d->lock);
  d->clear();
  d->inUse = true;
  d->serverRef = makeServerRef(static_cast<uint16_t>(index));
  return d;
}

void DeviceTable::release(qelDevice* entry) {
  if (!entry) return;
  std::shared_ptr<MeterCollection> records;  // released after the locks
  std::lock_guard<std::mutex> g(mutex_);
  std::lock_guard<std::recursive_mutex> e(entry->lock);
  // Moved out so that clear has no set left to free under the locks; locals are destroyed in
  // reverse order, so this one goes last.
  records = std::move(entry->records);
  entry->clear();
}

qelDevice* DeviceTable::getDeviceByServerRef(uint16_t serverRef) {
  if (!isServerRefForm(serverRef)) return nullptr;
  size_t index = serverRefIndex(serverRef);
  if (index >= count_.load(std::memory_order_acquire)) return nullptr;
  return slots_[index].load(std::memory_order_acquire);
}

bool DeviceTable::isValidServerRef(uint16_t serverRef) { return getDeviceByServerRef(serverRef) != nullptr; }

qelDevice* DeviceTable::findByDriverId(uint32_t driverId) {
  // Cleared entries carry this value too, so it can't identify a driver.
  if (driverId == kNoDriverId) return nullptr;
  size_t count = count_.load(std::memory_order_acquire);
  for (size_t i = 0; i < count; ++i) {
    qelDevice* d = slots_[i].load(std::memory_order_acquire);
    std::lock_guard<std::recursive_mutex> e(d->lock);
    // The entry's lock is released on return, so the entry may change before the caller locks it.
    if (d->inUse && d->driverId == driverId) return d;
  }
  return nullptr;
}

size_t DeviceTable::size() { return count_.load(std::memory_order_acquire); }

void DeviceTable::forEach(const std::function<void(qelDevice&)>& fn) {
  size_t count = count_.load(std::memory_order_acquire);
  // Free entries are passed as well, and ones added after the count was read are not.
  for (size_t i = 0; i < count; ++i) fn(*slots_[i].load(std::memory_order_acquire));
}

void DeviceTable::setCapacityLimit(size_t limit) {
  std::lock_guard<std::mutex> g(mutex_);
  // Capped so that an index never runs past slots_.
  limit_ = std::min(limit, kMaxEntries);
}
