#pragma once
// The real HID backend: hidraw device nodes, found and watched through udev.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "server/transport/hid/hid_backend.h"

// Null when udev cannot be used.
std::shared_ptr<HidBackend> createHidrawBackend();

// Pieces of the backend that do not need a device, kept apart for tests.

// Parses a HID device's udev property HID_ID, "bus:vendor:product" in
// hexadecimal ("0003:00007E5A:00003450"). Empty for anything else.
struct HidIdProperty {
  uint16_t bus;
  uint32_t vendorId;
  uint32_t productId;
};
std::optional<HidIdProperty> parseHidIdProperty(const char* value);

// A hidraw device as udev describes it: its sysfs path (the identity), its
// device node and the HID_ID of its HID parent. Empty when a part is missing
// or malformed.
std::optional<HidDeviceInfo> hidDeviceFromUdev(const char* syspath, const char* devnode, const char* hidId);

// True when a HID report descriptor declares report ids (a Report ID item);
// hidraw then puts the id before the data of every input report.
bool reportDescriptorUsesIds(const uint8_t* descriptor, size_t length);

// The report payload of what a read of a hidraw node returned: the bytes
// after the report id when the device numbers its reports, else all of them;
// at most 64 bytes, the rest zero.
void hidrawInputPayload(const uint8_t* read, size_t length, bool numberedReports, uint8_t (&payload)[kHidReportSize]);
