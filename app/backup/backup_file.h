#pragma once
// Backup files of a meter's settings ("*.zrv").
//
// File (little-endian, 652,388 bytes, no magic number and no version):
//   offset 0   4 bytes        ByteSum of every byte from offset 4 to the end
//   offset 4   652,384 bytes  the DeviceObject image, byte for byte, with the
//                             custom picture cleared (all zero, size 0) and
//                             theme 17 where the record's theme was 0
// The sum and the reader's three identity checks (glucose unit, insulin
// calculator switch, meter language against the connected meter) are the
// only tests. The writer leaves the file read-only (mode 0444).
//
// Everything in a file is outside input: the reader takes only a file of
// exactly the right size whose sum matches, and then bounds every count and
// index of the record and terminates every text before anyone reads it.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/backup/host_services.h"
#include "shell/device_object.h"

inline constexpr size_t kBackupFileSize = 4 + kDeviceObjectSize;
inline constexpr const char* kBackupFolderName = "Backup Files";
inline constexpr const char* kDefaultBackupFileName = "MeterSettings.zrv";
inline constexpr const char* kUpdateMarkerFileName = "update.clf";
inline constexpr const char* kBackupExtension = "zrv";
inline constexpr const char* kBackupFileFilter = "Backup Files (*.zrv)|*.zrv||";
// The theme a backup records for a meter that showed its custom picture.
inline constexpr int32_t kThemeWithoutPicture = 17;
// Mode of a written backup file.
inline constexpr unsigned kBackupFileMode = 0444;

// Text ids of the reader's refusal.
inline constexpr int kTextRestoreTitle = 1240;
inline constexpr int kTextBackupRefused = 1300;

// The sum of the bytes taken as unsigned 8-bit values, modulo 2^32
// ("abc" gives 294).
uint32_t ByteSum(const uint8_t* bytes, size_t length);

// The file's bytes for the record: the sum, then the image with the
// picture cleared and theme 17 for theme 0.
std::string BuildBackupImage(const DeviceObject& record);

// Takes a file's bytes into the record when they are exactly
// kBackupFileSize long and their sum matches; the record is then made safe
// to read (SanitizeBackupRecord). False, with the record untouched,
// otherwise.
bool ParseBackupImage(std::string_view bytes, DeviceObject& record);

// Bounds what a backup's record says about itself: the exchange header is
// cleared (`state` 4, no change codes, no firmware request), every count and
// index is clamped to what its array holds, every text ends within its
// field, and a custom picture that is not the meter's 16-level bitmap is
// dropped (logged).
void SanitizeBackupRecord(DeviceObject& record);

// The shared data folder followed by "Backup Files" (no trailing '/'),
// created whenever it is asked for; empty when there is no shared data
// folder.
std::string GetBackupFolder();

// Writes the backup of the record to the path: a new file beside it is
// written, flushed and renamed into its place, so a failure (a full disk)
// leaves an older backup whole. When the screen host's record has
// `insulinLock2` 0, the host's `insulinCalcActive` becomes the value kept
// from the last read (0 when none was kept); the backup holds the record as
// it was. With makeUpdateMarker, "update.clf" is made in the backup folder
// once the backup is in place. True when the backup was written.
bool WriteBackupFile(const DeviceObject& record, HostServices& host, const std::string& path, bool makeUpdateMarker);

// True when the file is a whole backup whose stored sum matches.
bool VerifyBackupChecksum(const std::string& path);

// Reads the backup at the path (an empty path: the backup folder's
// "MeterSettings.zrv") into target, when its sum matches and it fits the
// meter now connected (the host's `glucoseUnit`, `insulinLock2` and `lang`).
// A file that cannot be read: false, nothing shown. A refused file: the
// alert 1240/1300, false, target untouched. With writeNow the accepted
// settings go to the meter at once as a restore request (change code 240
// alone; no clock, firmware or other stale request of the backup travels
// with it) through the host's save. (DeviceObject::ReadBackupFile, called
// on the target.)
bool ReadBackupFile(DeviceObject& target, HostServices& host, const std::string& path, bool writeNow);
