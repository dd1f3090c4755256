// libFuzzer target for the backup reader. The input is taken two ways:
// as a whole file (which the reader must refuse unless it is a backup), and
// as the settings and meter-information parts of a record made into a valid
// backup (its sum put in front), which the reader must accept and bound so
// that the restore and the restore dialog's list can read it safely.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "app/backup/backup_file.h"
#include "app/backup/backup_flows.h"
#include "app/backup/restore_settings_list.h"

namespace {

// Fills [from, to) of the image with the input from `used` on.
void overlay(std::string& image, size_t from, size_t to, const uint8_t* data, size_t size, size_t& used) {
  const size_t n = std::min(to - from, size - used);
  std::memcpy(image.data() + 4 + from, data + used, n);
  used += n;
}

void check(bool ok) {
  if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Made once: the records are large.
  static const std::string fresh = BuildBackupImage(DeviceObject());
  static DeviceObject* const record = new DeviceObject();
  static DeviceObject* const host = new DeviceObject();

  const std::string_view whole(reinterpret_cast<const char*>(data), size);
  if (size != kBackupFileSize) check(!ParseBackupImage(whole, *record));

  // The parts a meter's settings live in, from the input; the rest as a
  // fresh record has it.
  std::string image = fresh;
  size_t used = 0;
  overlay(image, offsetof(DeviceObject, hour), offsetof(DeviceObject, resultColumns), data, size, used);
  overlay(image, offsetof(DeviceObject, resultCount), offsetof(DeviceObject, reservedColumns), data, size, used);
  overlay(image, offsetof(DeviceObject, resultColumns), offsetof(DeviceObject, resultCount), data, size, used);
  const uint32_t sum = ByteSum(reinterpret_cast<const uint8_t*>(image.data()) + 4, kDeviceObjectSize);
  for (int i = 0; i < 4; ++i) image[i] = static_cast<char>(sum >> (8 * i));
  check(ParseBackupImage(image, *record));

  const DeviceObject& r = *record;
  check(r.noteOrderCount >= 0 && r.noteOrderCount <= kNoteOrderCapacity);
  check(r.reminderCount >= 0 && r.reminderCount <= kReminderCapacity);
  check(r.resultCount >= 0 && r.resultCount <= kResultCapacity);
  check(std::memchr(r.ptid, 0, sizeof r.ptid) != nullptr);

  ResetDeviceObject(*host);
  host->highestNoteSlot = static_cast<int32_t>(size % 40) - 10;
  host->insulinLock2 = 1;
  check(ApplyRestore(r, *host));
  check(host->noteOrderCount >= 0 && host->noteOrderCount <= kNoteOrderCapacity);
  check(!BuildRestoreSettingsRows(r, BACKUP_PATHS {}, *host).empty());
  return 0;
}
