/*
 * Lists the devices of one bus through udev and lets a caller walk the result. The enumerator
 * turns each device node with a readable USB parent identity into a PresentDevice, and CSetupDIMgr
 * takes that list once, in its constructor. After that next selects a device, and the getters
 * answer from the selected one, so next must succeed before they give anything.
 */
#include "server/transport/serial/device_manager.h"

#include <libudev.h>

#include <cctype>
#include <cstdio>
#include <memory>

#include "server/common/qel_common.h"

namespace {

// One deleter serves all three udev handle types, so every early return and continue releases what
// was obtained.
struct UdevDeleter {
  void operator()(udev* u) const { udev_unref(u); }
  void operator()(udev_enumerate* e) const { udev_enumerate_unref(e); }
  void operator()(udev_device* d) const { udev_device_unref(d); }
};

class UdevEnumerator : public SerialDeviceEnumerator {
 public:
  bool presentDevices(int bus, std::vector<PresentDevice>& out) override {
    out.clear();
    std::unique_ptr<udev, UdevDeleter> ctx(udev_new());
    if (!ctx) {
      qelLog(0, "got INVALID_HANDLE_VALUE!\n");
      return false;
    }
    std::unique_ptr<udev_enumerate, UdevDeleter> en(udev_enumerate_new(ctx.get()));
    if (!en) {
      qelLog(0, "got INVALID_HANDLE_VALUE!\n");
      return false;
    }
    // Any bus value other than kDeviceBusUsb selects the hidraw devices.
    const char* subsystem = bus == kDeviceBusUsb ? "tty" : "hidraw";
    if (udev_enumerate_add_match_subsystem(en.get(), subsystem) < 0 || udev_enumerate_scan_devices(en.get()) < 0) {
      qelLog(0, "got INVALID_HANDLE_VALUE!\n");
      return false;
    }
    udev_list_entry* entry;
    udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(en.get())) {
      const char* syspath = udev_list_entry_get_name(entry);
      std::unique_ptr<udev_device, UdevDeleter> dev(udev_device_new_from_syspath(ctx.get(), syspath));
      if (!dev) continue;
      const char* node = udev_device_get_devnode(dev.get());
      if (!node) continue;
      // The parent is owned by the child; it is not unreferenced here.
      udev_device* usb = udev_device_get_parent_with_subsystem_devtype(dev.get(), "usb", "usb_device");
      // Devices without a USB parent, such as built-in serial ports, are left out.
      if (!usb) continue;
      const char* vendor = udev_device_get_sysattr_value(usb, "idVendor");
      const char* product = udev_device_get_sysattr_value(usb, "idProduct");
      const char* revision = udev_device_get_sysattr_value(usb, "bcdDevice");
      auto v = parseUsbId(vendor ? vendor : "");
      auto p = parseUsbId(product ? product : "");
      // A missing attribute was parsed as empty text and so has no value. Vendor and product are
      // required, while an unreadable revision becomes 0.
      if (!v || !p) continue;
      PresentDevice d;
      d.path = node;
      d.vendorId = *v;
      d.productId = *p;
      d.revision = parseUsbId(revision ? revision : "").value_or(0);
      out.push_back(std::move(d));
    }
    return true;
  }
};

}  // namespace

SerialDeviceEnumerator& udevDeviceEnumerator() {
  static UdevEnumerator* enumerator = new UdevEnumerator;  // stateless; lives to the end of the process
  return *enumerator;
}

std::optional<uint16_t> parseUsbId(std::string_view text) {
  uint32_t value = 0;
  size_t digits = 0;
  size_t i = 0;
  for (; i < text.size(); ++i) {
    char c = text[i];
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else break;
    // At most four digits keep the value within 16 bits: "7e5a" gives 0x7E5A, while "17e5a" is
    // refused at its fifth digit.
    if (++digits > 4) return std::nullopt;
    value = value * 16 + static_cast<uint32_t>(d);
  }
  if (digits == 0) return std::nullopt;
  for (; i < text.size(); ++i) {
    // The scan stopped at the first character that is not a hexadecimal digit; only white space
    // may follow, so "7e5a\n" passes and "7e5g" fails.
    if (!std::isspace(static_cast<unsigned char>(text[i]))) return std::nullopt;
  }
  return static_cast<uint16_t>(value);
}

std::string formatHardwareId(uint16_t vendorId, uint16_t productId, uint16_t revision) {
  char buf[80];
  // Each id takes exactly four digits, so the text is always 52 characters and fits the buffer.
  std::snprintf(buf, sizeof buf, "USB\\VID_%04X&PID_%04X&REV_%04X,USB\\VID_%04X&PID_%04X", vendorId, productId,
                revision, vendorId, productId);
  return buf;
}

std::string hardwareIdPattern(uint16_t vendorId, uint16_t productId) {
  char buf[32];
  // The digits are lower case here but upper case in formatHardwareId, so the hardware id must be
  // lower-cased before the search.
  std::snprintf(buf, sizeof buf, "vid_%04x&pid_%04x", vendorId, productId);
  return buf;
}

CSetupDIMgr::CSetupDIMgr(bool presentOnly, int bus, SerialDeviceEnumerator* enumerator) {
  (void)presentOnly;
  SerialDeviceEnumerator& e = enumerator ? *enumerator : udevDeviceEnumerator();
  valid_ = e.presentDevices(bus, devices_);
  if (!valid_) devices_.clear();
}

CSetupDIMgr::~CSetupDIMgr() = default;

bool CSetupDIMgr::next() {
  if (!valid_ || index_ < 0 || static_cast<size_t>(index_) >= devices_.size()) {
    // Running off the end also clears the current device, so the getters return false instead of
    // repeating the last one.
    current_ = nullptr;
    return false;
  }
  // The pointer stays good because devices_ is not changed after construction.
  current_ = &devices_[static_cast<size_t>(index_)];
  ++index_;
  return true;
}

bool CSetupDIMgr::getHardwareId(std::string& out) const {
  if (!current_) return false;
  out = formatHardwareId(current_->vendorId, current_->productId, current_->revision);
  return true;
}

bool CSetupDIMgr::getDevicePath(std::string& out) const {
  if (!current_) return false;
  out = current_->path;
  return true;
}
