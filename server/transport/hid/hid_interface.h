#pragma once
// HID device access: a device listener finds the HID interfaces of a list of
// USB vendor/product ids, keeps a table of at most 32 open devices, runs one
// read thread per device that hands every 64-byte input report to a
// callback, writes 64-byte output reports with a time-out, and follows
// arrivals and removals through the backend's change notifications and a
// re-enumeration every 2 seconds. It knows nothing of what the reports hold.
//
// A device entry's address is the device's identity towards the layer above:
// the callbacks receive it and WriteHidReport takes it. An entry is reused
// for another device only after the remove callback has run for the old one.

#include <cstdint>
#include <span>

#include "server/transport/hid/hid_backend.h"

struct HidDeviceEntry;
struct HidListener;

inline constexpr int kMaxHidDevices = 32;
inline constexpr uint32_t kHidEnumerationPeriodMs = 2000;
inline constexpr uint32_t kHidWriteTimeoutMs = 5000;

// (entry, report payload, length, context): one input report.
using HidDataCallback = void (*)(HidDeviceEntry* entry, const uint8_t* payload, int32_t length, void* context);
// (entry, context): a device was opened (attach) or is gone (remove).
using HidDeviceCallback = void (*)(HidDeviceEntry* entry, void* context);

// Makes the listener and starts its thread. The attach and data callbacks
// run on the device's read thread, the remove callback on the listener's
// thread. Null when no backend could be loaded.
HidListener* createHidListener(std::span<const HidId> ids, HidDataCallback data, HidDeviceCallback attach,
                               HidDeviceCallback remove, void* context);

// Stops the listener's thread and every read thread, closes the devices and
// frees the listener. No callback runs after it returns; the remove callback
// is not called for the devices still open.
void destroyHidListener(HidListener* listener);

// Writes one report: report id 0, then length bytes of payload (the rest of
// the 64 bytes zero). Writes to one entry are serialised. False when the
// length is 65 or more, the device is not open, or it did not take the
// report within 5 seconds.
bool WriteHidReport(HidDeviceEntry* entry, const uint8_t* payload, int32_t length);

// A device-change notification: logs it and wakes every listener for an
// early re-enumeration.
void onHidDeviceChange(uint32_t eventType, uint32_t eventData);

// Closes the entry's device and ends its read thread; the entry stays in the
// table until the enumeration no longer finds the device.
void closeHidDevice(HidDeviceEntry* entry);

// " %02x" per byte, two blanks, then each byte itself when printable (0x20
// to 0x7F) or '.'. The text stays valid until this thread's next call.
const char* hexDump(int32_t length, const uint8_t* bytes);

// The device of an entry as the enumeration found it.
const HidDeviceInfo& hidEntryDevice(const HidDeviceEntry* entry);
