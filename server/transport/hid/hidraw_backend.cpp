/*
 * Finds hidraw nodes through udev, opens them as connections that exchange fixed-size reports, and
 * reports hidraw changes from a thread of its own. Enumeration turns udev properties into device
 * records, and opening a record reads the report descriptor once to learn whether input reports
 * start with an id. The connection keeps that answer and applies it to each read. Both the
 * connection and the watch poll their device descriptor together with an eventfd, so another
 * thread can end a wait that has no time limit.
 */
#include "server/transport/hid/hidraw_backend.h"

#include <fcntl.h>
#include <libudev.h>
#include <linux/hidraw.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <mutex>
#include <string_view>
#include <thread>

#include "server/common/qel_common.h"

namespace {

// Accepts 1 to maxDigits digits and leaves *out untouched on failure. The callers' limit of 8
// digits keeps the 4-bit shifts within 32 bits. "1F" gives 1, then 1 * 16 + 15 = 31.
bool parseHex(std::string_view text, size_t maxDigits, uint32_t* out) {
  if (text.empty() || text.size() > maxDigits) return false;
  uint32_t v = 0;
  for (char c : text) {
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else return false;
    v = (v << 4) | static_cast<uint32_t>(d);
  }
  *out = v;
  return true;
}

// One hidraw node opened non-blocking; an eventfd ends waits on cancel().
class HidrawConnection : public HidConnection {
 public:
  HidrawConnection(int fd, int cancelFd, bool numbered) : fd_(fd), cancelFd_(cancelFd), numbered_(numbered) {}
  ~HidrawConnection() override {
    ::close(fd_);
    ::close(cancelFd_);
  }

  // Blocks until a report arrives; false means the connection is finished, through cancel(), a
  // hang-up or a read error. An interrupted call or a read that finds nothing goes back to poll
  // instead.
  bool readReport(uint8_t (&payload)[kHidReportSize]) override {
    for (;;) {
      pollfd fds[2] = {{fd_, POLLIN, 0}, {cancelFd_, POLLIN, 0}};
      int r = ::poll(fds, 2, -1);
      if (r < 0) {
        if (errno == EINTR) continue;
        return false;
      }
      // Looked at before the device, so after a cancel a report that is already waiting is left
      // unread.
      if (fds[1].revents) return false;
      if (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) return false;
      if (!(fds[0].revents & POLLIN)) continue;
      // One byte more than a report, to hold a report id in front of 64 data bytes.
      uint8_t buffer[kHidReportSize + 1];
      ssize_t n = ::read(fd_, buffer, sizeof buffer);
      if (n < 0) {
        if (errno == EAGAIN || errno == EINTR) continue;
        return false;  // the device went (ENODEV) or failed
      }
      if (n == 0) return false;
      hidrawInputPayload(buffer, static_cast<size_t>(n), numbered_, payload);
      return true;
    }
  }

  HidWriteResult writeReport(const uint8_t (&payload)[kHidReportSize], uint32_t timeoutMs, int* error) override {
    // hidraw takes the report id first; 0 means "no numbered reports" and
    // is not sent on the wire.
    uint8_t report[kHidReportSize + 1];
    report[0] = 0;
    std::memcpy(report + 1, payload, kHidReportSize);
    pollfd fds[2] = {{fd_, POLLOUT, 0}, {cancelFd_, POLLIN, 0}};
    int r;
    do {
      // poll takes an int in which negative values mean no limit; without the clamp 0xFFFFFFFF
      // would become -1 and wait forever.
      r = ::poll(fds, 2, static_cast<int>(std::min<uint32_t>(timeoutMs, 0x7FFFFFFF)));
    } while (r < 0 && errno == EINTR);
    if (r == 0) return HidWriteResult::kTimedOut;
    if (r < 0 || fds[1].revents || (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL))) {
      if (error) *error = r < 0 ? errno : (fds[1].revents ? ECANCELED : ENODEV);
      return HidWriteResult::kFailed;
    }
    // The kernel's own write has a time-out of the same length.
    ssize_t n = ::write(fd_, report, sizeof report);
    if (n == static_cast<ssize_t>(sizeof report)) return HidWriteResult::kWritten;
    if (n < 0 && errno == ETIMEDOUT) return HidWriteResult::kTimedOut;
    if (error) *error = n < 0 ? errno : EIO;
    return HidWriteResult::kFailed;
  }

  // Nothing reads the eventfd back, so it stays readable: a cancel is permanent and also ends
  // later reads and writes on this connection.
  void cancel() override {
    uint64_t one = 1;
    ssize_t n = ::write(cancelFd_, &one, sizeof one);
    (void)n;
  }

 private:
  int fd_;
  int cancelFd_;
  bool numbered_;
};

// Follows udev's hidraw events on a thread of its own.
class UdevWatch : public HidBackend::Watch {
 public:
  static std::unique_ptr<UdevWatch> create(HidBackend::ChangeCallback onChange) {
    udev* u = udev_new();
    if (!u) return nullptr;
    udev_monitor* mon = udev_monitor_new_from_netlink(u, "udev");
    int wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    // The subsystem filter goes in before receiving is enabled, so events of other subsystems do
    // not reach the queue.
    if (!mon || wake < 0 || udev_monitor_filter_add_match_subsystem_devtype(mon, "hidraw", nullptr) < 0 ||
        udev_monitor_enable_receiving(mon) < 0) {
      if (mon) udev_monitor_unref(mon);
      if (wake >= 0) ::close(wake);
      udev_unref(u);
      return nullptr;
    }
    std::unique_ptr<UdevWatch> w(new UdevWatch(u, mon, wake, std::move(onChange)));
    try {
      w->thread_ = std::thread([raw = w.get()] { raw->run(); });
    } catch (const std::exception& e) {
      qelLog(1, "hidInterface: no thread for the udev monitor (%s)\n", e.what());
      // Destroying w here releases the monitor, the context and the eventfd; its thread was never
      // started, so there is nothing to join.
      return nullptr;
    }
    return w;
  }

  ~UdevWatch() override {
    uint64_t one = 1;
    ssize_t n = ::write(wake_, &one, sizeof one);
    (void)n;
    // run() uses the monitor and the eventfd until it returns, so the join must come before they
    // are released. For the same reason the watch must not be destroyed from inside onChange,
    // which runs on this very thread.
    if (thread_.joinable()) thread_.join();
    udev_monitor_unref(monitor_);
    udev_unref(udev_);
    ::close(wake_);
  }

 private:
  UdevWatch(udev* u, udev_monitor* mon, int wake, HidBackend::ChangeCallback onChange)
      : udev_(u), monitor_(mon), wake_(wake), onChange_(std::move(onChange)) {}

  void run() {
    int fd = udev_monitor_get_fd(monitor_);
    for (;;) {
      pollfd fds[2] = {{fd, POLLIN, 0}, {wake_, POLLIN, 0}};
      int r = ::poll(fds, 2, -1);
      if (r < 0) {
        if (errno == EINTR) continue;
        return;
      }
      if (fds[1].revents) return;
      if (!(fds[0].revents & POLLIN)) continue;
      udev_device* dev = udev_monitor_receive_device(monitor_);
      if (!dev) continue;
      const char* action = udev_device_get_action(dev);
      // Actions other than "add" and "remove" are passed on as type 0, so the callback still hears
      // of them.
      uint32_t type = 0;
      if (action && std::strcmp(action, "add") == 0) type = 1;
      if (action && std::strcmp(action, "remove") == 0) type = 2;
      udev_device_unref(dev);
      onChange_(type, 0);
    }
  }

  udev* udev_;
  udev_monitor* monitor_;
  int wake_;
  HidBackend::ChangeCallback onChange_;
  std::thread thread_;
};

class HidrawBackend : public HidBackend {
 public:
  explicit HidrawBackend(udev* u) : udev_(u) {}
  ~HidrawBackend() override { udev_unref(udev_); }

  std::vector<HidDeviceInfo> enumerate(std::span<const HidId> ids) override {
    std::vector<HidDeviceInfo> found;
    std::lock_guard<std::mutex> g(mutex_);  // a udev context is not thread-safe
    udev_enumerate* en = udev_enumerate_new(udev_);
    if (!en) return found;
    if (udev_enumerate_add_match_subsystem(en, "hidraw") >= 0 && udev_enumerate_scan_devices(en) >= 0) {
      udev_list_entry* item;
      udev_list_entry_foreach(item, udev_enumerate_get_list_entry(en)) {
        const char* syspath = udev_list_entry_get_name(item);
        udev_device* dev = syspath ? udev_device_new_from_syspath(udev_, syspath) : nullptr;
        if (!dev) continue;
        // The parent and the strings read here belong to dev and take no reference of their own,
        // so they may be used only until dev is released below.
        udev_device* hid = udev_device_get_parent_with_subsystem_devtype(dev, "hid", nullptr);
        const char* hidId = hid ? udev_device_get_property_value(hid, "HID_ID") : nullptr;
        std::optional<HidDeviceInfo> info = hidDeviceFromUdev(syspath, udev_device_get_devnode(dev), hidId);
        if (info && matchesHidIds(*info, ids)) found.push_back(std::move(*info));
        udev_device_unref(dev);
      }
    }
    udev_enumerate_unref(en);
    // Ordering by path makes the result independent of the order in which udev lists the devices.
    std::sort(found.begin(), found.end(), [](const HidDeviceInfo& a, const HidDeviceInfo& b) { return a.path < b.path; });
    return found;
  }

  std::unique_ptr<HidConnection> open(const HidDeviceInfo& device) override {
    int fd = ::open(device.node.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
      qelLog(0, "hidInterface: cannot open %s: %s\n", device.node.c_str(), systemErrorText(errno));
      return nullptr;
    }
    int cancelFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (cancelFd < 0) {
      ::close(fd);
      return nullptr;
    }
    // Stays false when the descriptor cannot be read, and the device is opened all the same;
    // hidrawInputPayload still recognises an id by a read of 65 bytes.
    bool numbered = false;
    int size = 0;
    if (::ioctl(fd, HIDIOCGRDESCSIZE, &size) == 0 && size > 0) {
      hidraw_report_descriptor rd {};
      // The kernel takes the number of bytes to copy from this field, so it must be filled in
      // before the second ioctl; the clamp keeps it within the value array.
      rd.size = static_cast<uint32_t>(std::min<int>(size, HID_MAX_DESCRIPTOR_SIZE));
      if (::ioctl(fd, HIDIOCGRDESC, &rd) == 0) numbered = reportDescriptorUsesIds(rd.value, rd.size);
    }
    // The connection owns both descriptors from here on and closes them in its destructor.
    return std::make_unique<HidrawConnection>(fd, cancelFd, numbered);
  }

  std::unique_ptr<Watch> watch(ChangeCallback onChange) override {
    std::unique_ptr<Watch> w = UdevWatch::create(std::move(onChange));
    if (!w) qelLog(0, "hidInterface: no udev monitor; devices are found by re-enumeration only\n");
    return w;
  }

 private:
  std::mutex mutex_;
  udev* udev_;
};

}  // namespace

std::shared_ptr<HidBackend> createHidrawBackend() {
  udev* u = udev_new();
  if (!u) return nullptr;
  return std::make_shared<HidrawBackend>(u);
}

// For "0003:00007E5A:00003450" the colons are at 4 and 13, which gives bus 3, vendor 0x7E5A and
// product 0x3450. A third colon would fall into the product part, where parseHex refuses it. The
// limit of 4 digits for the bus makes the cast to 16 bits lossless.
std::optional<HidIdProperty> parseHidIdProperty(const char* value) {
  if (!value) return std::nullopt;
  std::string_view text(value);
  size_t first = text.find(':');
  if (first == std::string_view::npos) return std::nullopt;
  size_t second = text.find(':', first + 1);
  if (second == std::string_view::npos) return std::nullopt;
  uint32_t bus, vendor, product;
  if (!parseHex(text.substr(0, first), 4, &bus) || !parseHex(text.substr(first + 1, second - first - 1), 8, &vendor) ||
      !parseHex(text.substr(second + 1), 8, &product))
    return std::nullopt;
  return HidIdProperty {static_cast<uint16_t>(bus), vendor, product};
}

// A device without a HID parent arrives with a null hidId, which parseHidIdProperty turns into an
// empty result.
std::optional<HidDeviceInfo> hidDeviceFromUdev(const char* syspath, const char* devnode, const char* hidId) {
  if (!syspath || !*syspath || !devnode || !*devnode) return std::nullopt;
  std::optional<HidIdProperty> id = parseHidIdProperty(hidId);
  if (!id) return std::nullopt;
  HidDeviceInfo info;
  info.path = syspath;
  info.node = devnode;
  info.vendorId = id->vendorId;
  info.productId = id->productId;
  return info;
}

// Steps from item to item instead of searching for a byte value, since an item's data may contain
// any byte. The item 26 FF 00 has size bits 2, so the walk moves on by 1 + 2 = 3 bytes.
bool reportDescriptorUsesIds(const uint8_t* descriptor, size_t length) {
  if (!descriptor) return false;
  size_t i = 0;
  while (i < length) {
    uint8_t prefix = descriptor[i];
    if (prefix == 0xFE) {  // long item: size byte, tag byte, data
      if (i + 1 >= length) break;
      i += 3 + descriptor[i + 1];
      continue;
    }
    size_t size = prefix & 0x03;
    // Size code 3 stands for four data bytes; the other codes are the count itself.
    if (size == 3) size = 4;
    // The mask drops the size bits, so the prefix 0x85, a Report ID with one data byte, compares
    // as 0x84.
    if ((prefix & 0xFC) == 0x84) return true;  // global item Report ID
    i += 1 + size;
  }
  return false;
}

// A numbered read of 64 bytes yields 63 data bytes and a zero at the end; an unnumbered one is
// copied whole. The test for length > 0 keeps an empty numbered read from wrapping the length
// below zero.
void hidrawInputPayload(const uint8_t* read, size_t length, bool numberedReports,
                        uint8_t (&payload)[kHidReportSize]) {
  std::memset(payload, 0, kHidReportSize);
  if (!read) return;
  // A read longer than a report can only carry a report id in front.
  if ((numberedReports || length > kHidReportSize) && length > 0) {
    ++read;
    --length;
  }
  std::memcpy(payload, read, std::min(length, kHidReportSize));
}
