#pragma once
// The seam under the HID device access: a backend finds the HID interfaces
// of given USB vendor/product pairs, tells when devices come or go, and opens
// them for 64-byte report I/O. The real backend speaks to hidraw and udev;
// the simulated one (simulated_hid_backend.h) lets tests plug devices in and
// pull them out.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

// Bytes of a report after its report id.
inline constexpr size_t kHidReportSize = 64;

struct HidId {
  uint32_t vendorId;
  uint32_t productId;
};

// One present HID interface.
struct HidDeviceInfo {
  // Names this plugged-in interface and no other: a device plugged in again
  // gets a new path, even when its device node is the same.
  std::string path;
  // What open() takes (the device node).
  std::string node;
  uint32_t vendorId = 0;
  uint32_t productId = 0;
};

// True when the device's numeric vendor and product ids are a row of ids.
bool matchesHidIds(const HidDeviceInfo& device, std::span<const HidId> ids);

enum class HidWriteResult { kWritten, kTimedOut, kFailed };

// One opened device. readReport() runs on one thread, writeReport() on
// another (callers serialise their writes); cancel() may come from any
// thread and ends both.
class HidConnection {
 public:
  virtual ~HidConnection() = default;
  // Waits for the next input report and copies its 64 bytes after the report
  // id into payload (a shorter report is padded with zeros). False when the
  // device failed or went, or after cancel().
  virtual bool readReport(uint8_t (&payload)[kHidReportSize]) = 0;
  // Writes one report: report id 0, then the 64 bytes. Waits at most
  // timeoutMs for the device to take it. *error gets the system error of a
  // failed write.
  virtual HidWriteResult writeReport(const uint8_t (&payload)[kHidReportSize], uint32_t timeoutMs, int* error) = 0;
  virtual void cancel() = 0;
};

class HidBackend {
 public:
  virtual ~HidBackend() = default;
  // The present interfaces whose ids are in the list, in a stable order.
  virtual std::vector<HidDeviceInfo> enumerate(std::span<const HidId> ids) = 0;
  // Opens the device for reading and writing; null when it cannot be opened.
  virtual std::unique_ptr<HidConnection> open(const HidDeviceInfo& device) = 0;
  // Calls onChange(event type, event data) whenever HID devices may have come
  // or gone, until the returned handle is destroyed. Null when the backend
  // cannot tell (then only the periodic re-enumeration finds changes).
  using ChangeCallback = std::function<void(uint32_t type, uint32_t data)>;
  class Watch {
   public:
    virtual ~Watch() = default;
  };
  virtual std::unique_ptr<Watch> watch(ChangeCallback onChange) = 0;
};

// The process's backend: the hidraw/udev one unless a test has set another.
// Loading makes the real backend on first use; a second load while loaded
// does nothing. Returns null (and logs) when no backend can be had.
std::shared_ptr<HidBackend> loadHidLibrary();
void unloadHidLibrary();
// Test seam: every later load hands out this backend (null restores the real
// one). Listeners made before keep the backend they were made with.
void setHidBackend(std::shared_ptr<HidBackend> backend);
