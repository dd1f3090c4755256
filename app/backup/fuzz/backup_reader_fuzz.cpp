// libFuzzer target for the backup reader. The input is taken two ways:
// as a whole file (which the reader must refuse unless it is a backup), and
// as the settings and meter-information parts of a record taken from a valid
// backup, which the reader must bound so that the restore and the restore
// dialog's list can read it safely.
//
// Speed: a backup is 652 KB. The reader's acceptance of a valid one (its sum
// over every byte, then the copy) does not depend on the input and is done
// once; each input is laid over a copy of that record, which is then bounded
// as the reader bounds every record it takes (SanitizeBackupRecord), so the
// parts that read the input run for every input at thousands per second.
// The language file is loaded as the program loads it, so the restore list
// reads its texts and formats as they are, not the misses of an empty map.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "app/backup/backup_file.h"
#include "app/backup/backup_flows.h"
#include "app/backup/restore_settings_list.h"
#include "shell/app_config.h"

namespace {

void check(bool ok) {
  if (!ok) __builtin_trap();
}

// Fills [from, to) of the record with the input from `used` on.
void overlay(DeviceObject& record, size_t from, size_t to, const uint8_t* data, size_t size, size_t& used) {
  const size_t n = std::min(to - from, size - used);
  std::memcpy(reinterpret_cast<uint8_t*>(&record) + from, data + used, n);
  used += n;
}

struct World {
  World() {
    LoadLocalizationMap(QEL_LANGUAGE_FILE, kLanguageXPath, kKeyAttribute, kValueAttribute);
    check(!GetLocalizedString(1203).empty());
    const std::string image = BuildBackupImage(DeviceObject());
    // The file as written is accepted; a changed byte fails its sum.
    check(ParseBackupImage(image, *record));
    std::string changed = image;
    changed[kBackupFileSize / 2] ^= 1;
    check(!ParseBackupImage(changed, *record));
    // The record as the file holds it, before the reader bounds it.
    std::memcpy(static_cast<void*>(fresh), image.data() + 4, kDeviceObjectSize);
  }
  // Made once: the records are large.
  DeviceObject* const fresh = new DeviceObject();
  DeviceObject* const record = new DeviceObject();
  DeviceObject* const host = new DeviceObject();
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static World* const world = new World;
  DeviceObject& r = *world->record;

  const std::string_view whole(reinterpret_cast<const char*>(data), size);
  if (size != kBackupFileSize) check(!ParseBackupImage(whole, r));

  // The parts a meter's settings live in, from the input; the rest as a
  // fresh record has it.
  // What the last input and the bounding changed lies before the end of the
  // parts laid over (the texts after them only get their terminators, which
  // a fresh record has).
  std::memcpy(static_cast<void*>(&r), world->fresh, offsetof(DeviceObject, reservedColumns));
  size_t used = 0;
  overlay(r, offsetof(DeviceObject, hour), offsetof(DeviceObject, resultColumns), data, size, used);
  overlay(r, offsetof(DeviceObject, resultCount), offsetof(DeviceObject, reservedColumns), data, size, used);
  overlay(r, offsetof(DeviceObject, resultColumns), offsetof(DeviceObject, resultCount), data, size, used);
  SanitizeBackupRecord(r);

  check(r.noteOrderCount >= 0 && r.noteOrderCount <= kNoteOrderCapacity);
  check(r.reminderCount >= 0 && r.reminderCount <= kReminderCapacity);
  check(r.resultCount >= 0 && r.resultCount <= kResultCapacity);
  check(std::memchr(r.ptid, 0, sizeof r.ptid) != nullptr);

  DeviceObject& host = *world->host;
  ResetDeviceObject(host);
  host.highestNoteSlot = static_cast<int32_t>(size % 40) - 10;
  host.insulinLock2 = 1;
  check(ApplyRestore(r, host));
  check(host.noteOrderCount >= 0 && host.noteOrderCount <= kNoteOrderCapacity);
  check(!BuildRestoreSettingsRows(r, BACKUP_PATHS {}, host).empty());
  return 0;
}
