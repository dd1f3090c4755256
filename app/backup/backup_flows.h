#pragma once
// The flows around backup files: saving a backup under a name the user
// chooses, restoring the settings of a backup onto the connected meter, and
// putting the settings back after an update.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "app/backup/host_services.h"
#include "shell/device_object.h"

// Text ids of the flows.
inline constexpr int kTextErrorTitle = 1523;
inline constexpr int kTextNoFreeSpace = 1288;     // "%s" file name, "%s" folder
inline constexpr int kTextNotABackupFile = 1297;
inline constexpr int kTextConfirmTitle = 1081;
inline constexpr int kTextConfirmRestore = 1235;
inline constexpr int kTextCalculatorStaysOff = 2762;
inline constexpr int kTextCalculatorSwitchedOff = 2841;
inline constexpr int kTextBackupTitle = 1030;
inline constexpr int kTextBackupSaved = 2764;     // "%s" the file
inline constexpr int kTextBackupNotSaved = 2765;  // "%s" the file

// ---------------------------------------------------------------------------
// Saving

// Asks for the backup's path with a save-file dialog in the backup folder,
// proposing BuildBackupFileName (kind 3) of the record; empty when cancelled.
std::string AskBackupFileName(const DeviceObject& record, HostServices& host);

// True when the folder of the path has free space; otherwise the alert
// 1523/1288 (with the file's name and its folder) and false.
bool CheckBackupDiskSpace(const std::string& path, HostServices& host);

// Saves the record (the screen host's) to a backup file the user names:
// 1 when written, 0 when cancelled, the disk is full or the file could not
// be written (an older file of that name is then kept whole).
// (DeviceObject::SaveBackup, called on the record.)
int SaveBackup(const DeviceObject& record, HostServices& host);

// The free blocks of the file system that holds the folder (statvfs); none
// when it cannot be asked. Tests stand in for it (an empty function restores
// statvfs).
using FreeSpaceProbe = std::function<std::optional<uint64_t>(const std::string& folder)>;
void SetFreeSpaceProbeForTesting(FreeSpaceProbe probe);

// ---------------------------------------------------------------------------
// Restoring

// Asks for a backup with an open-file dialog in the backup folder; a file
// without the "zrv" extension raises the alert 1240/1297. The chosen path
// (also stored in paths), or empty.
std::string AskRestoreFile(BACKUP_PATHS& paths, HostServices& host);

// Copies the settings that a restore puts back from the backup into the
// host's record and makes the record a restore request (change code 240
// alone). The backup's notes are added after the notes the host has, in
// slots highestNoteSlot + 1 on; the slots end at the last of the 22, and
// notes beyond it are left out (and logged). Never copied: the meter
// language, theme, picture, glucose unit, dose increment, insulin locks,
// set-up state, identity, clock and results. True when copied.
bool ApplyRestore(const DeviceObject& backup, DeviceObject& host);

// The restore dialog, then the confirmation 1081/1235; on OK to both the
// settings are applied to the host's record and saved to the meter. True
// when the meter took them.
bool ShowRestoreDialog(DeviceObject& hostRecord, const BACKUP_PATHS& paths, const DeviceObject& backup,
                       HostServices& host);

// The whole restore: choose a file, read and check it, show it, confirm,
// apply and send. True when the settings were restored and sent.
// (DeviceObject::RestoreBackup, called on the host's record.)
bool RestoreBackup(DeviceObject& hostRecord, BACKUP_PATHS& paths, HostServices& host);

// ---------------------------------------------------------------------------
// The commands (the main frame's and the backup screen's), each on the
// screen host's record as the HostServices give it.

// Saves a backup of the host's record (SaveBackup): 1 when written.
int SaveHostBackup(HostServices& host);
// Restores a backup onto the connected meter through the host's record
// (RestoreBackup): true when the settings were restored and sent.
bool RestoreHostBackup(HostServices& host);

// ---------------------------------------------------------------------------
// After an update

// Markers in the backup folder: "update.clf" is made with the backup taken
// before an update; "sw_update.clf" says the software was updated and the
// firmware transfer is to be resumed instead.
inline constexpr const char* kSoftwareUpdateMarkerFileName = "sw_update.clf";

// At a meter attach after an update: when "update.clf" is there and
// "sw_update.clf" is not, "update.clf" is removed, the update flow runs
// (updateFlow, the frame's CheckForUpdates on first attach) and the settings
// of "MeterSettings.zrv" are read into the host's record and sent to the
// meter as a restore request, whatever the flow found: offline too, since
// the marker is gone and the settings would be lost otherwise. With
// "sw_update.clf" the update flow alone runs (it resumes the firmware
// transfer and removes both markers). Without "update.clf" nothing happens.
// True when settings were restored.
bool RestoreAfterUpdate(HostServices& host, const std::function<void()>& updateFlow);

// True when "update.clf" is in the backup folder; nothing is removed (the
// main view asks this before it calls RestoreAfterUpdate).
bool UpdateMarkerPresent();
