#include "shell/device_object.h"

#include <cstring>
#include <type_traits>

static_assert(std::is_standard_layout_v<DeviceObject>);
static_assert(std::is_trivially_copyable_v<DeviceObject>);

namespace {

// Zeroes the bytes of the record from the field at offset `from` up to (not
// including) the field at offset `to`.
void clearRange(DeviceObject& r, size_t from, size_t to) noexcept {
  std::memset(reinterpret_cast<unsigned char*>(&r) + from, 0, to - from);
}

}  // namespace

DeviceObject::DeviceObject() noexcept {
  std::memset(static_cast<void*>(this), 0, sizeof *this);
  ResetDeviceObject(*this);
}

void ResetDeviceObject(DeviceObject& r) noexcept {
  // Everything but the exchange words and the two padding gaps, as plain bytes.
  clearRange(r, offsetof(DeviceObject, reserved4), offsetof(DeviceObject, dataValid));
  clearRange(r, offsetof(DeviceObject, firmwarePath), offsetof(DeviceObject, firmwarePercent));
  clearRange(r, offsetof(DeviceObject, reserved1048), offsetof(DeviceObject, busy));
  clearRange(r, offsetof(DeviceObject, notesNeedDefaults), offsetof(DeviceObject, padding2382));
  clearRange(r, offsetof(DeviceObject, lang), offsetof(DeviceObject, padding17250));
  clearRange(r, offsetof(DeviceObject, highestNoteSlot), sizeof(DeviceObject));

  r.lang = -1;
  r.highestNoteSlot = -1;
  r.iobStatus2 = 1;
  r.reserved220992 = 1;

  r.StoreDataValid(0);
  r.StoreBusy(0);
  r.StoreFirmwareState(kFirmwareNone);
  r.StoreFirmwarePercent(0);
  r.StoreFirmwareResult(0);
  r.PublishState(kStateReading);
}

void CopyDeviceObject(DeviceObject& target, const DeviceObject& source) noexcept {
  if (&target == &source) return;
  std::memcpy(static_cast<void*>(&target), static_cast<const void*>(&source), sizeof target);
}
