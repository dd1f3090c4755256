/*
 * Resets and copies the shared device record, and checks the picture stored in it. Reset and copy
 * both treat the record as raw bytes around the exchange words, which are stored atomically with
 * `state` last, so a thread that acquires the new state also sees the bytes written before it.
 * RefuseForeignCustomPicture applies CustomPictureFault to the record's own picture and clears one
 * that fails.
 */
#include "shell/device_object.h"

#include <cstddef>
#include <cstring>
#include <string>
#include <type_traits>

// offsetof relies on the standard layout, and the memset and memcpy calls on the record being
// trivially copyable.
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
  // The reset leaves the padding gaps alone, so they are zeroed here first.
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

  // These follow the clearing because the ranges above cover them.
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
  // memcpy must not be given overlapping ranges.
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
  // The offsets must stay in ascending order, or word - at would wrap. Words at 0, 8 and 12 copy
  // 0, 4 and 0 bytes before them; the one at 1040 copies the 1,024 bytes of the path.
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
  // The source's state is loaded after its bytes were copied, so a caller waiting for a result
  // must have seen it ready before calling.
  target.PublishState(source.LoadState());
}

namespace {

uint32_t le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

}  // namespace

std::string CustomPictureFault(const uint8_t* b, size_t size) {
  constexpr size_t kHeaders = 118;  // file header 14, information header 40, 16 palette entries
  if (size > static_cast<size_t>(kCustomPictureCapacity))
    return "larger than " + std::to_string(kCustomPictureCapacity) + " bytes";
  // This keeps the reads below, up to byte 49, in bounds and size - kHeaders from wrapping.
  if (size < kHeaders) return "shorter than its headers";
  if (b[0] != 'B' || b[1] != 'M') return "not a bitmap";
  if (le32(b + 14) != 40) return "an information header of " + std::to_string(le32(b + 14)) + " bytes";
  const uint32_t bits = static_cast<uint32_t>(b[28] | b[29] << 8);
  if (bits != 4 || (b[26] | b[27] << 8) != 1) return std::to_string(bits) + " bits a pixel";
  if (le32(b + 30) != 0) return "compressed";
  if (le32(b + 46) > 16) return std::to_string(le32(b + 46)) + " colours";
  // The pixels must start after a full 16-entry palette, even when fewer colours are declared.
  if (le32(b + 10) != kHeaders) return "its pixels at byte " + std::to_string(le32(b + 10));
  const int64_t width = static_cast<int32_t>(le32(b + 18));
  const int64_t height = static_cast<int32_t>(le32(b + 22));
  if (width <= 0 || height == 0) return "no pixels";
  // Rows are padded to 4 bytes: 9 pixels are 36 bits, (36 + 31) / 32 = 2 words, 8 bytes. 64-bit
  // arithmetic keeps stride * rows from overflowing for any 32-bit width and height.
  const int64_t stride = (width * 4 + 31) / 32 * 4;
  const int64_t rows = height < 0 ? -height : height;
  if (stride * rows > static_cast<int64_t>(size - kHeaders))
    return std::to_string(width) + " x " + std::to_string(rows) + " pixels in " + std::to_string(size) + " bytes";
  return {};
}

std::string RefuseForeignCustomPicture(DeviceObject& r) {
  // A negative size must stop here, before the cast to size_t.
  if (r.customPictureSize <= 0) return {};
  std::string why = CustomPictureFault(r.customPicture, static_cast<size_t>(r.customPictureSize));
  if (!why.empty()) {
    std::memset(r.customPicture, 0, sizeof r.customPicture);
    r.customPictureSize = 0;
  }
  return why;
}
