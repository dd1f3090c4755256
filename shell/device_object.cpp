#include "shell/device_object.h"

#include <cstddef>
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
  // The exchange words of a shared record are read by the poll thread at
  // any time: they are copied one by one as the atomics they are, `state`
  // last (a release), and only the bytes between them as plain bytes.
  static constexpr size_t kExchangeWords[] = {
      offsetof(DeviceObject, state),           offsetof(DeviceObject, dataValid),
      offsetof(DeviceObject, firmwareState),   offsetof(DeviceObject, firmwarePercent),
      offsetof(DeviceObject, firmwareResult), offsetof(DeviceObject, busy)};
  auto* to = reinterpret_cast<unsigned char*>(&target);
  const auto* from = reinterpret_cast<const unsigned char*>(&source);
  size_t at = 0;
  for (size_t word : kExchangeWords) {
    std::memcpy(to + at, from + at, word - at);
    at = word + sizeof(int32_t);
  }
  std::memcpy(to + at, from + at, sizeof target - at);
  target.StoreDataValid(source.LoadDataValid());
  target.StoreFirmwareState(source.LoadFirmwareState());
  target.StoreFirmwarePercent(source.LoadFirmwarePercent());
  target.StoreFirmwareResult(source.LoadFirmwareResult());
  target.StoreBusy(source.LoadBusy());
  target.PublishState(source.LoadState());
}
