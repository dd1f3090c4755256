#pragma once
// The table of devices the server serves: meters run by a driver and ".qel"
// files loaded as virtual devices. An entry's index gives the device its
// serverRef (0xC000 | index) for as long as the device is attached. Entries
// never move and never go away, so a pointer to an entry stays valid while
// other threads add devices.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "server/drivers/meter_driver.h"

struct MeterCollection;

struct qelDevice {
  uint32_t meterType = 0;
  bool attached = false;
  bool dataReady = false;
  bool hasWriter = false;
  int32_t writerIndex = 0;
  uint32_t serverRef = 0;
  uint16_t partial = 0;
  // The device's records: the driver's own set for a meter, the set read
  // from the file for a ".qel" device. Shared, so a connection that is still
  // streaming the set keeps it valid when the device goes meanwhile.
  std::shared_ptr<MeterCollection> records;
  uint32_t driverId = kNoDriverId;
  // A ".qel" file device: the file it was read from (its device and inode
  // numbers), so that loading the same file again replaces this entry.
  bool fromFile = false;
  uint64_t fileDevice = 0;
  uint64_t fileInode = 0;
  // Taken: also marks a file device whose meter type is 0 as in use.
  bool inUse = false;
  // Guards the fields above (recursive: the write-access decision sends the
  // answer while holding it).
  std::recursive_mutex lock;

  // Back to the free state (the caller holds the lock).
  void clear();
};

class DeviceTable {
 public:
  static constexpr size_t kInitialEntries = 4;

  DeviceTable();
  ~DeviceTable();
  DeviceTable(const DeviceTable&) = delete;
  DeviceTable& operator=(const DeviceTable&) = delete;

  // Takes the lowest free entry, growing the table by one when none is free.
  // The entry comes back in use with its serverRef set. Null when the table
  // cannot grow.
  qelDevice* take();

  // Frees an entry (the caller has told the clients).
  void release(qelDevice* entry);

  // The entry of a serverRef: the value is at least 0xC000 and its low 14
  // bits index the table. Says nothing of whether the entry is in use.
  qelDevice* getDeviceByServerRef(uint16_t serverRef);
  bool isValidServerRef(uint16_t serverRef);

  // The in-use entry that runs the driver.
  qelDevice* findByDriverId(uint32_t driverId);

  size_t size();

  // Calls fn for every entry in index order (no lock is held).
  void forEach(const std::function<void(qelDevice&)>& fn);

  // Test seam: the most entries the table may hold.
  void setCapacityLimit(size_t limit);

  static constexpr size_t kMaxEntries = 0x4000;  // what a serverRef can index

 private:
  // Lookups read the published entries without a lock, so a thread that
  // holds an entry's lock may look up another entry. The mutex serialises
  // taking and freeing; it is taken before an entry's lock.
  std::mutex mutex_;
  std::unique_ptr<std::atomic<qelDevice*>[]> slots_;
  std::atomic<size_t> count_ {0};
  size_t limit_ = kMaxEntries;
};
