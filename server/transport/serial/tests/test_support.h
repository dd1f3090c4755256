/*
 * Gives the serial tests a device list they can change, a record of events they can wait on and a
 * searchable copy of the debug log. The port code reads the list through presentDevices, and a
 * test's transport callback feeds EventLog. Each of the three classes guards its state with its
 * own mutex, because the test and the code under test may use it from different threads.
 */
#pragma once
// Helpers of the serial transport tests: an enumerator that lists chosen
// pseudo-terminals as USB-serial cables, a recorder of transport events and
// a capture of the log.

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/debug_output.h"
#include "server/transport/qel_transport.h"
#include "server/transport/serial/device_manager.h"

namespace serialtest {

inline constexpr uint32_t kWaitMs = 20000;  // generous limit for conditions that should hold soon

class FakeEnumerator : public SerialDeviceEnumerator {
 public:
  void plug(const std::string& path, uint16_t productId, uint16_t vendorId = 0x7E5A) {
    std::lock_guard<std::mutex> g(mutex_);
    devices_.push_back({path, vendorId, productId, 0x0100});
  }
  void unlist(const std::string& path) {
    std::lock_guard<std::mutex> g(mutex_);
    devices_.erase(std::remove_if(devices_.begin(), devices_.end(),
                                  [&](const PresentDevice& d) { return d.path == path; }),
                   devices_.end());
  }
  void setFailing(bool failing) {
    std::lock_guard<std::mutex> g(mutex_);
    failing_ = failing;
  }
  // A failing listing returns false with an empty list, while a bus other than USB returns true
  // with an empty list, so callers can tell failure from absence.
  bool presentDevices(int bus, std::vector<PresentDevice>& out) override {
    std::lock_guard<std::mutex> g(mutex_);
    out.clear();
    if (failing_) return false;
    if (bus == kDeviceBusUsb) out = devices_;
    return true;
  }

 private:
  std::mutex mutex_;
  std::vector<PresentDevice> devices_;
  bool failing_ = false;
};

struct Event {
  int32_t id;
  int32_t event;
  int32_t value;
};

class EventLog {
 public:
  void add(int32_t id, int32_t event, int32_t value) {
    {
      std::lock_guard<std::mutex> g(mutex_);
      events_.push_back({id, event, value});
    }
    // Notified after the lock is released, so that a woken waiter does not block on the mutex
    // straight away.
    cv_.notify_all();
  }
  std::vector<Event> events() const {
    std::lock_guard<std::mutex> g(mutex_);
    return events_;
  }
  size_t count(int32_t event, int32_t id = -1) const {
    std::lock_guard<std::mutex> g(mutex_);
    return countLocked(event, id);
  }
  bool waitFor(int32_t event, size_t n, int32_t id = -1, uint32_t ms = kWaitMs) const {
    std::unique_lock<std::mutex> g(mutex_);
    return cv_.wait_for(g, std::chrono::milliseconds(ms), [&] { return countLocked(event, id) >= n; });
  }
  // The condition runs with mutex_ held, so it must not call events(), count() or another member
  // that locks. It is checked at the start, on a wake-up and at the limit; a change that comes
  // with no event or notify() may be seen late.
  bool waitUntil(const std::function<bool()>& condition, uint32_t ms = kWaitMs) const {
    std::unique_lock<std::mutex> g(mutex_);
    return cv_.wait_for(g, std::chrono::milliseconds(ms), [&] { return condition(); });
  }
  void notify() { cv_.notify_all(); }

 private:
  size_t countLocked(int32_t event, int32_t id) const {
    return static_cast<size_t>(std::count_if(events_.begin(), events_.end(), [&](const Event& e) {
      // A negative id matches every device, which is what the default of -1 relies on.
      return e.event == event && (id < 0 || e.id == id);
    }));
  }
  mutable std::mutex mutex_;
  mutable std::condition_variable cv_;
  std::vector<Event> events_;
};

// Collects the log while it lives.
class LogCapture {
 public:
  LogCapture() {
    platform::setDebugOutputHandler([this](std::string_view text) {
      std::lock_guard<std::mutex> g(mutex_);
      text_.append(text);
    });
  }
  // The handler holds a pointer to this object, so it is replaced before the text and mutex go
  // away.
  ~LogCapture() { platform::setDebugOutputHandler({}); }
  size_t count(std::string_view needle) const {
    std::lock_guard<std::mutex> g(mutex_);
    size_t n = 0;
    // The search resumes one character after each hit, so overlapping matches count: "aa" is found
    // twice in "aaa".
    for (size_t pos = text_.find(needle); pos != std::string::npos; pos = text_.find(needle, pos + 1)) ++n;
    return n;
  }

 private:
  mutable std::mutex mutex_;
  std::string text_;
};

}  // namespace serialtest
