#pragma once
// A HID backend for tests: devices are plugged in and pulled out by the test,
// and each plugged device is a SimulatedHidDevice that answers the reports
// the host writes and sends input reports of its own.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "server/transport/hid/hid_backend.h"

enum class SimReportResult {
  kTaken,    // the device took the report
  kStalled,  // the device does not take it: the write times out
  kFailed,   // the write fails at once
};

class SimulatedHidDevice {
 public:
  // Queues one input report (its 64 bytes after the report id) for the host;
  // false when the device is not open.
  using ToHost = std::function<bool(const uint8_t (&report)[kHidReportSize])>;

  virtual ~SimulatedHidDevice() = default;
  // The host opened the device; input reports go through toHost until
  // closed() (a device is open at most once at a time).
  virtual void opened(ToHost toHost) { (void)toHost; }
  virtual void closed() {}
  // The host wrote a report (the 64 bytes after report id 0). Runs on the
  // writer's thread; the device may answer through toHost from inside.
  virtual SimReportResult outputReport(const uint8_t (&report)[kHidReportSize]) = 0;
};

class SimulatedHidBackend : public HidBackend {
 public:
  SimulatedHidBackend() = default;
  ~SimulatedHidBackend() override;
  SimulatedHidBackend(const SimulatedHidBackend&) = delete;
  SimulatedHidBackend& operator=(const SimulatedHidBackend&) = delete;

  // HidBackend.
  std::vector<HidDeviceInfo> enumerate(std::span<const HidId> ids) override;
  std::unique_ptr<HidConnection> open(const HidDeviceInfo& device) override;
  std::unique_ptr<Watch> watch(ChangeCallback onChange) override;

  // Plugs a device in and returns its path (new for every plug). With notify
  // the watchers hear of it at once, else only the re-enumeration finds it.
  // A device that fails to open is seen by the enumeration but every open
  // of it fails.
  std::string plug(uint32_t vendorId, uint32_t productId, std::shared_ptr<SimulatedHidDevice> device,
                   bool notify = true, bool failsToOpen = false);
  // Pulls the device out: its open connection fails its reads and writes.
  bool unplug(const std::string& path, bool notify = true);
  // A change notification without a change.
  void notify();

  // Whether the device of the path is open now, and how often an open of it
  // was tried.
  bool isOpen(const std::string& path) const;
  int openCount(const std::string& path) const;

 private:
  struct Link;
  struct Plugged {
    HidDeviceInfo info;
    std::shared_ptr<SimulatedHidDevice> device;
    bool failsToOpen = false;
    int opens = 0;
    std::shared_ptr<Link> link;  // the open connection, if any
  };
  class Connection;
  class SimWatch;
  void removeWatch(SimWatch* w);

  mutable std::mutex mutex_;
  std::map<std::string, Plugged> plugged_;
  std::vector<std::string> order_;  // plug order: the enumeration order
  std::vector<SimWatch*> watches_;
  uint64_t nextSerial_ = 1;
};
