/*
 * Keeps plugged devices in an in-memory table and hands out connections to them. Each successful
 * open makes a new Link, shared by the connection, the table entry and, weakly, the callback given
 * to the device. Input reports go from the device through that callback into the Link's queue and
 * out through readReport(), while writes go straight to the device's outputReport(). The backend's
 * mutex guards the table, the plug order and the watches; where a Link's or a watch's mutex is
 * needed as well, the backend's is taken first.
 */
#include "server/transport/hid/simulated_hid_backend.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>

#include "server/transport/hid/hid_signal.h"

// What an open connection and its device share.
struct SimulatedHidBackend::Link {
  // Guards input, cancelled and gone. cancelSignal is set after it is released.
  std::mutex mutex;
  std::condition_variable cv;
  std::deque<std::array<uint8_t, kHidReportSize>> input;
  bool cancelled = false;
  bool gone = false;
  // Ends the wait of a stalled write; cv serves the readers. An end() between the write's first
  // check and its wait must still be noticed, hence the manual reset.
  HidSignal cancelSignal {HidSignal::Reset::kManual};

  // Ends the connection for good: neither flag is ever cleared, and a later open gets a Link of
  // its own. Calling it again does no harm.
  void end(bool unplugged) {
    {
      // The flag changes under the mutex, so a reader that has just found nothing to do cannot
      // miss the wake-up.
      std::lock_guard<std::mutex> g(mutex);
      if (unplugged) gone = true;
      else cancelled = true;
      cv.notify_all();
    }
    cancelSignal.set();
  }
};

class SimulatedHidBackend::Connection : public HidConnection {
 public:
  Connection(std::shared_ptr<Link> link, std::shared_ptr<SimulatedHidDevice> device)
      : link_(std::move(link)), device_(std::move(device)) {}
  // The Link ends first, so by the time closed() runs the device's callback already returns false.
  ~Connection() override {
    link_->end(false);
    device_->closed();
  }

  bool readReport(uint8_t (&payload)[kHidReportSize]) override {
    std::unique_lock<std::mutex> lk(link_->mutex);
    link_->cv.wait(lk, [this] { return !link_->input.empty() || link_->cancelled || link_->gone; });
    // An ended connection wins over queued input: with two reports waiting, an unplug makes the
    // next read fail and both stay unread.
    if (link_->cancelled || link_->gone) return false;
    std::memcpy(payload, link_->input.front().data(), kHidReportSize);
    link_->input.pop_front();
    return true;
  }

  HidWriteResult writeReport(const uint8_t (&payload)[kHidReportSize], uint32_t timeoutMs, int* error) override {
    {
      // Held for the check alone. The device may answer from inside outputReport(), and its
      // callback locks this same mutex, so holding it across the call would deadlock.
      std::lock_guard<std::mutex> g(link_->mutex);
      if (link_->cancelled || link_->gone) {
        if (error) *error = ENODEV;
        return HidWriteResult::kFailed;
      }
    }
    switch (device_->outputReport(payload)) {
      case SimReportResult::kTaken:
        return HidWriteResult::kWritten;
      case SimReportResult::kFailed:
        if (error) *error = EIO;
        return HidWriteResult::kFailed;
      case SimReportResult::kStalled:
        break;
    }
    // A stalled device never takes the report: the write waits out its
    // time-out unless the connection is ended first.
    if (link_->cancelSignal.wait(timeoutMs)) {
      if (error) *error = ECANCELED;
      return HidWriteResult::kFailed;
    }
    // A time-out leaves *error untouched; the failing paths set it when the pointer is given.
    return HidWriteResult::kTimedOut;
  }

  void cancel() override { link_->end(false); }

 private:
  std::shared_ptr<Link> link_;
  std::shared_ptr<SimulatedHidDevice> device_;
};

class SimulatedHidBackend::SimWatch : public HidBackend::Watch {
 public:
  SimWatch(SimulatedHidBackend* backend, ChangeCallback cb) : backend_(backend), cb_(std::move(cb)) {}
  // Waits for a notify() in progress, since that holds the backend's mutex. The callback therefore
  // must not destroy its own watch, and the backend must outlive the watch.
  ~SimWatch() override { backend_->removeWatch(this); }
  void fire(uint32_t type) {
    std::lock_guard<std::mutex> g(mutex_);
    cb_(type, 0);
  }

 private:
  SimulatedHidBackend* backend_;
  std::mutex mutex_;
  ChangeCallback cb_;
};

// Connections hold their own reference to the Link, so they may outlive the backend; their reads
// and writes then fail.
SimulatedHidBackend::~SimulatedHidBackend() {
  std::lock_guard<std::mutex> g(mutex_);
  for (auto& [path, p] : plugged_) {
    if (p.link) p.link->end(true);
  }
}

std::vector<HidDeviceInfo> SimulatedHidBackend::enumerate(std::span<const HidId> ids) {
  std::lock_guard<std::mutex> g(mutex_);
  std::vector<HidDeviceInfo> found;
  for (const std::string& path : order_) {
    // at() throws for an unknown path, so order_ and plugged_ must change together.
    const Plugged& p = plugged_.at(path);
    if (matchesHidIds(p.info, ids)) found.push_back(p.info);
  }
  return found;
}

std::unique_ptr<HidConnection> SimulatedHidBackend::open(const HidDeviceInfo& device) {
  std::shared_ptr<Link> link;
  std::shared_ptr<SimulatedHidDevice> dev;
  {
    std::lock_guard<std::mutex> g(mutex_);
    auto it = plugged_.find(device.path);
    if (it == plugged_.end()) return nullptr;
    Plugged& p = it->second;
    // Counted before the failure check, so a refused open counts too.
    ++p.opens;
    if (p.failsToOpen) return nullptr;
    if (p.link) p.link->end(false);  // a device is open once at a time
    link = std::make_shared<Link>();
    p.link = link;
    dev = p.device;
  }
  // The device may keep the callback after the connection is gone; a weak reference keeps it from
  // holding the Link alive.
  std::weak_ptr<Link> weak = link;
  dev->opened([weak](const uint8_t (&report)[kHidReportSize]) {
    std::shared_ptr<Link> l = weak.lock();
    if (!l) return false;
    std::lock_guard<std::mutex> g(l->mutex);
    if (l->cancelled || l->gone) return false;
    std::array<uint8_t, kHidReportSize> copy;
    std::memcpy(copy.data(), report, kHidReportSize);
    l->input.push_back(copy);
    l->cv.notify_all();
    return true;
  });
  return std::make_unique<Connection>(std::move(link), std::move(dev));
}

std::unique_ptr<HidBackend::Watch> SimulatedHidBackend::watch(ChangeCallback onChange) {
  auto w = std::make_unique<SimWatch>(this, std::move(onChange));
  std::lock_guard<std::mutex> g(mutex_);
  watches_.push_back(w.get());
  return w;
}

void SimulatedHidBackend::removeWatch(SimWatch* w) {
  std::lock_guard<std::mutex> g(mutex_);
  std::erase(watches_, w);
}

std::string SimulatedHidBackend::plug(uint32_t vendorId, uint32_t productId,
                                      std::shared_ptr<SimulatedHidDevice> device, bool notifyWatchers,
                                      bool failsToOpen) {
  std::string path;
  {
    std::lock_guard<std::mutex> g(mutex_);
    char buf[96];
    // The first plug of 0x7E5A/0x3460 gives "/sim/usb/7E5A:3460.0001" and node "/dev/sim-hidraw1".
    std::snprintf(buf, sizeof buf, "/sim/usb/%04X:%04X.%04llu", vendorId, productId,
                  static_cast<unsigned long long>(nextSerial_));
    path = buf;
    Plugged p;
    p.info.path = path;
    p.info.node = "/dev/sim-hidraw" + std::to_string(nextSerial_);
    p.info.vendorId = vendorId;
    p.info.productId = productId;
    p.device = std::move(device);
    p.failsToOpen = failsToOpen;
    plugged_.emplace(path, std::move(p));
    order_.push_back(path);
    ++nextSerial_;
  }
  // notify() takes mutex_ itself, so the block above must have released it.
  if (notifyWatchers) notify();
  return path;
}

bool SimulatedHidBackend::unplug(const std::string& path, bool notifyWatchers) {
  {
    std::lock_guard<std::mutex> g(mutex_);
    auto it = plugged_.find(path);
    if (it == plugged_.end()) return false;
    if (it->second.link) it->second.link->end(true);
    plugged_.erase(it);
    std::erase(order_, path);
  }
  if (notifyWatchers) notify();
  return true;
}

void SimulatedHidBackend::notify() {
  // Watches unregister under the backend's lock, and a watch's callback only
  // signals its listener, so calling them under the lock is safe.
  std::lock_guard<std::mutex> g(mutex_);
  for (SimWatch* w : watches_) w->fire(1);
}

bool SimulatedHidBackend::isOpen(const std::string& path) const {
  std::lock_guard<std::mutex> g(mutex_);
  auto it = plugged_.find(path);
  // The entry keeps its Link after the connection closes, so the flags below decide, not the
  // pointer alone.
  if (it == plugged_.end() || !it->second.link) return false;
  std::lock_guard<std::mutex> l(it->second.link->mutex);
  return !it->second.link->cancelled && !it->second.link->gone;
}

int SimulatedHidBackend::openCount(const std::string& path) const {
  std::lock_guard<std::mutex> g(mutex_);
  auto it = plugged_.find(path);
  return it == plugged_.end() ? 0 : it->second.opens;
}
