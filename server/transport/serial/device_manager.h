#pragma once
// CSetupDIMgr: one walk over the present devices of a bus, with each device's
// USB identity. The devices come from udev: for the USB bus the tty devices
// that hang below a USB device (USB-serial cables), for the HID bus the
// hidraw devices. Each device offers a hardware id text built from its USB
// parent's vendor, product and revision ("USB\VID_7E5A&PID_3420&REV_0100,
// USB\VID_7E5A&PID_3420") and the path of its device node.
//
// Where the devices come from is a seam: a SerialDeviceEnumerator lists
// them; the real one asks udev, tests list pseudo-terminals with chosen ids.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Buses that can be walked.
inline constexpr int kDeviceBusUsb = 1;  // tty devices of USB-serial cables
inline constexpr int kDeviceBusHid = 0;  // hidraw devices

// One present device and the identity of the USB device it belongs to.
struct PresentDevice {
  std::string path;  // device node, e.g. /dev/ttyUSB0
  uint16_t vendorId = 0;
  uint16_t productId = 0;
  uint16_t revision = 0;
};

class SerialDeviceEnumerator {
 public:
  virtual ~SerialDeviceEnumerator() = default;
  // Fills out with the present devices of the bus. False when the system
  // could not be asked (out is then left empty).
  virtual bool presentDevices(int bus, std::vector<PresentDevice>& out) = 0;
};

// The enumerator over udev (process-wide, stateless).
SerialDeviceEnumerator& udevDeviceEnumerator();

// A USB id as udev and sysfs give it: one to four hexadecimal digits,
// optionally followed by white space ("7e5a", "7E5A\n").
std::optional<uint16_t> parseUsbId(std::string_view text);

// The hardware id text of a device: its full id and its id without the
// revision, joined with ",".
std::string formatHardwareId(uint16_t vendorId, uint16_t productId, uint16_t revision);

// The pattern that a cable kind's hardware id holds once lower-cased:
// "vid_%04x&pid_%04x".
std::string hardwareIdPattern(uint16_t vendorId, uint16_t productId);

class CSetupDIMgr {
 public:
  // The devices of one bus (kDeviceBusUsb or kDeviceBusHid), listed by the
  // enumerator (udev when none is given). udev knows present devices only,
  // so presentOnly is always in effect.
  CSetupDIMgr(bool presentOnly, int bus, SerialDeviceEnumerator* enumerator = nullptr);
  virtual ~CSetupDIMgr();
  CSetupDIMgr(const CSetupDIMgr&) = delete;
  CSetupDIMgr& operator=(const CSetupDIMgr&) = delete;

  // True when the device list could be had (false walks no devices).
  bool valid() const { return valid_; }
  // Moves to the next device; true when there was one (it becomes current).
  bool next();
  // The current device's hardware id text; false without a current device.
  bool getHardwareId(std::string& out) const;
  // The current device's node path; false without a current device.
  bool getDevicePath(std::string& out) const;

 private:
  bool valid_ = false;
  std::vector<PresentDevice> devices_;
  int32_t index_ = 0;                 // next device to reach
  const PresentDevice* current_ = nullptr;
};
