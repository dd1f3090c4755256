/*
 * Drives the dialogs and record changes around backup files, while the file format and its checks
 * stay in backup_file. Saving runs from the file dialog through the free-space check to
 * WriteBackupFile. Restoring reads the chosen file into a record of its own, shows it, asks for
 * confirmation, and only then merges selected settings into the host's record and sends it to the
 * meter. After an update, marker files in the backup folder decide whether the default backup is
 * sent without those questions. Callers share the host's record, and a mutex guards the
 * replaceable free-space probe.
 */
#include "app/backup/backup_flows.h"

#include <sys/statvfs.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>

#include "app/backup/backup_file.h"
#include "app/link/meter_link.h"
#include "shell/app_config.h"
#include "shell/app_log.h"
#include "shell/app_paths.h"
#include "shell/checked_format.h"
#include "shell/text_convert.h"

namespace fs = std::filesystem;

namespace {

// The two conversions are filled with the file name, then the folder; a new wording must keep both
// in that order.
constexpr const char* kNoFreeSpaceEnglish = "There is not enough free disk space to save \"%s\" on %s.";

std::mutex g_probeMutex;
FreeSpaceProbe g_probe;

// None means the file system could not be asked, which the caller treats like a full disk.
std::optional<uint64_t> freeBlocks(const std::string& folder) {
  {
    std::lock_guard<std::mutex> g(g_probeMutex);
    // The probe runs with the mutex held, so it must not call SetFreeSpaceProbeForTesting, which
    // takes the same mutex.
    if (g_probe) return g_probe(folder);
  }
  struct statvfs st {};
  if (::statvfs(folder.c_str(), &st) != 0) return std::nullopt;
  // f_bavail counts the blocks an unprivileged process may use, leaving out those reserved for
  // root.
  return static_cast<uint64_t>(st.f_bavail);
}

FileDialogRequest backupDialog(bool save, std::string proposedName) {
  FileDialogRequest r;
  r.save = save;
  r.filter = kBackupFileFilter;
  r.defaultExtension = std::string(".") + kBackupExtension;
  r.proposedName = std::move(proposedName);
  // GetBackupFolder also tries to create the folder, so the dialog normally has a place to open
  // even before the first backup.
  r.initialFolder = GetBackupFolder();
  return r;
}

// Copies at most N - 1 characters into a cleared field, so the result is terminated even if the
// source is not: "abcd" filling a char[4] arrives as "abc". Clearing first also removes the tail
// of a longer old text. The two arrays must be different, or the text is wiped before it is
// copied.
template <size_t N>
void copyText(char (&to)[N], const char (&from)[N]) {
  std::memset(to, 0, N);
  std::memcpy(to, from, strnlen(from, N - 1));
}

}  // namespace

void SetFreeSpaceProbeForTesting(FreeSpaceProbe probe) {
  std::lock_guard<std::mutex> g(g_probeMutex);
  g_probe = std::move(probe);
}

// ---------------------------------------------------------------------------
// Saving

std::string AskBackupFileName(const DeviceObject& record, HostServices& host) {
  return host.AskFileName(backupDialog(true, BuildBackupFileName(3, record)));
}

bool CheckBackupDiskSpace(const std::string& path, HostServices& host) {
  const fs::path file(path);
  // A bare file name has no parent path, and statvfs fails on an empty string, so the current
  // folder is asked instead.
  const std::string folder = file.parent_path().empty() ? "." : file.parent_path().string();
  const std::optional<uint64_t> blocks = freeBlocks(folder);
  // One free block is enough to pass; a disk that fills up later shows as a failed write in
  // SaveBackup.
  if (blocks && *blocks > 0) return true;
  // A translation whose conversions differ falls back to the English text.
  const std::string name = file.filename().string();
  host.ShowAlert(kTextErrorTitle, FormatLanguageText(kTextNoFreeSpace, kNoFreeSpaceEnglish, {name, folder}),
                 kAlertStyleOneButton);
  return false;
}

int SaveBackup(const DeviceObject& record, HostServices& host) {
  const std::string path = AskBackupFileName(record, host);
  if (path.empty()) {
    LogMessage("Valid input not selected by user for saving backup.", 1);
    return 0;
  }
  // The check has already shown its own alert, so nothing more is reported here.
  if (!CheckBackupDiskSpace(path, host)) return 0;
  // The user learns where the backup went, or that it did not.
  const bool written = WriteBackupFile(record, host, path, false);
  if (written)
    host.ShowAlert(kTextBackupTitle, FormatLanguageText(kTextBackupSaved, "The backup was saved as %s.", {path}),
                   kAlertStyleOneButton);
  else
    host.ShowAlert(kTextErrorTitle,
                   FormatLanguageText(kTextBackupNotSaved,
                                      "The backup could not be saved as %s. Check that the folder can be written "
                                      "to, then try again.",
                                      {path}),
                   kAlertStyleOneButton);
  return written ? 1 : 0;
}

// ---------------------------------------------------------------------------
// Restoring

std::string AskRestoreFile(BACKUP_PATHS& paths, HostServices& host) {
  const std::string path = host.AskFileName(backupDialog(false, {}));
  if (path.empty()) return {};
  const fs::path file(path);
  const std::string extension = file.extension().string();
  // The extension comes with its dot: "a.ZRV" gives ".ZRV", compared as "ZRV" without regard to
  // case. The size test comes first because substr(1) throws on an empty string; it also refuses a
  // name ending in a bare dot.
  if (extension.size() < 2 || !EqualsNoCase(extension.substr(1), kBackupExtension)) {
    host.ShowAlert(kTextRestoreTitle, GetLocalizedString(kTextNotABackupFile), kAlertStyleOneButton);
    return {};
  }
  // The paths are filled only for an accepted file, so a cancelled or refused choice leaves them
  // as they were.
  paths.fileName = file.filename().string();
  paths.fullPath = path;
  return path;
}

bool ApplyRestore(const DeviceObject& b, DeviceObject& h) {
  copyText(h.ptname1, b.ptname1);
  copyText(h.ptname3, b.ptname3);
  copyText(h.ptname2, b.ptname2);
  copyText(h.ptid, b.ptid);
  h.clktyp = b.clktyp;
  h.noteSound = b.noteSound;
  h.buttonSound = b.buttonSound;
  h.insulinLogOn = b.insulinLogOn;
  h.insulinLogLong = b.insulinLogLong;

  // Notes: after the host's own, within the 22 slots.
  const int first = std::clamp(h.highestNoteSlot, -1, kNoteSlotCount - 1) + 1;
  const int wanted = std::clamp(b.noteOrderCount, 0, kNoteOrderCapacity);
  const int copied = std::min(wanted, kNoteSlotCount - first);
  if (copied < wanted)
    LogMessage("Restore: " + std::to_string(wanted - copied) + " of the backup's notes find no free slot", 2);
  for (int i = 0; i < copied; ++i) {
    const int slot = first + i;
    // The backup's noteOrder picks the source slot, so the notes arrive in their listed order and
    // gaps between the backup's slots close up.
    copyText(h.noteTexts[slot], b.noteTexts[std::clamp(b.noteOrder[i], 0, kNoteSlotCount - 1)]);
    h.addedNoteSlots[i] = slot;
    h.noteOrder[i] = slot;
  }
  // The order now lists only the added notes; the zeros replace entries of the host's former
  // order.
  std::fill(h.noteOrder + copied, h.noteOrder + kNoteOrderCapacity, 0);
  h.addedNoteCount = copied;
  h.noteOrderCount = copied;
  h.notesEnabled = b.notesEnabled;

  // Reminders.
  h.reminderCount = std::clamp(b.reminderCount, 0, kReminderCapacity);
  // Texts are copied for the whole capacity, not just reminderCount, because reminders refer to
  // them by index.
  for (int i = 0; i < kReminderCapacity; ++i) {
    h.reminderTextLanguage[i] = b.reminderTextLanguage[i];
    copyText(h.reminderTexts[i], b.reminderTexts[i]);
  }
  h.reminderOrderCount = b.reminderOrderCount;
  h.reminderTextCount = b.reminderTextCount;
  for (int i = 0; i < h.reminderCount; ++i) {
    h.reminderType[i] = b.reminderType[i];
    h.reminderTextIndex[i] = b.reminderTextIndex[i];
    h.reminderState[i] = b.reminderState[i];
    h.reminderHour[i] = b.reminderHour[i];
    h.reminderMinute[i] = b.reminderMinute[i];
  }
  std::copy(std::begin(b.reminderOrder), std::end(b.reminderOrder), h.reminderOrder);

  h.targetOn = b.targetOn;
  h.targetLow = b.targetLow;
  h.targetHigh = b.targetHigh;
  h.insulinCalcActive = 0;

  // The lock is the host's own; on the restore path ReadBackupFile has already required the
  // backup's to be equal.
  if (h.insulinLock2 == 1) {
    h.insulinCalcSetup1 = 0;
    h.insulinCalcSetup2 = 0;
    std::copy(std::begin(b.mealSettings), std::end(b.mealSettings), h.mealSettings);
    auto periods = [](int32_t& hFlag, int32_t (&hValues)[kPeriodValues], int32_t bFlag,
                      const int32_t (&bValues)[kPeriodValues]) {
      hFlag = bFlag;
      std::copy(std::begin(bValues), std::end(bValues), hValues);
    };
    periods(h.bgTargetPerPeriod, h.bgTarget, b.bgTargetPerPeriod, b.bgTarget);
    periods(h.bgDropPerPeriod, h.bgDrop, b.bgDropPerPeriod, b.bgDrop);
    h.correctionSetup = b.correctionSetup;
    h.iobStatus1 = b.iobStatus1;
    h.iobStatus2 = b.iobStatus2;
    h.foodUnits = b.foodUnits;
    periods(h.carbRatioPerPeriod, h.carbRatio, b.carbRatioPerPeriod, b.carbRatio);
    h.servingsDefault = b.servingsDefault;
    periods(h.servingsRatioPerPeriod, h.servingsRatio, b.servingsRatioPerPeriod, b.servingsRatio);
    h.correctionType = b.correctionType;
    periods(h.bgTargetRangePerPeriod, h.bgTargetRangeLow, b.bgTargetRangePerPeriod, b.bgTargetRangeLow);
    // One per-period flag covers both ends of the target range, so the high values are copied
    // without a flag of their own.
    std::copy(std::begin(b.bgTargetRangeHigh), std::end(b.bgTargetRangeHigh), h.bgTargetRangeHigh);
  }

  // Setting the count to 1 drops any change codes still pending in the host's record.
  h.changeCount = 1;
  h.changeCodes[0] = kChangeRestore;
  return true;
}

bool ShowRestoreDialog(DeviceObject& hostRecord, const BACKUP_PATHS& paths, const DeviceObject& backup,
                       HostServices& host) {
  if (!host.RunRestoreSettingsDialog(backup, paths)) return false;
  // The restore switches the insulin calculator off (it is set up on the
  // meter again): the question says so where the meter has one, and that it
  // is switched off where it is on now.
  std::string question = GetLocalizedString(kTextConfirmRestore);
  // This must be read before ApplyRestore, which sets insulinCalcActive to 0.
  if (hostRecord.insulinCalcActive > 0)
    question += "\n\n" + GetLocalizedString(kTextCalculatorSwitchedOff);
  else if (hostRecord.insulinLock2 != 0)
    question += "\n\n" + GetLocalizedString(kTextCalculatorStaysOff);
  if (!host.ShowAlert(kTextConfirmTitle, question, kAlertStyleConfirm)) return false;
  // The host's record is first changed here, so cancelling either dialog leaves it as it was.
  ApplyRestore(backup, hostRecord);
  return host.SaveRecordToMeter(hostRecord);
}

// hostRecord should be the record host.HostRecord() returns, since ReadBackupFile compares the
// backup with that one.
bool RestoreBackup(DeviceObject& hostRecord, BACKUP_PATHS& paths, HostServices& host) {
  // The record is over 600 KB, so it lives on the heap rather than the stack.
  auto backup = std::make_unique<DeviceObject>();
  const std::string path = AskRestoreFile(paths, host);
  if (path.empty()) {
    LogMessage("Valid input not selected by user for restoring backup.", 1);
    return false;
  }
  if (!ReadBackupFile(*backup, host, path, false)) return false;
  const bool restored = ShowRestoreDialog(hostRecord, paths, *backup, host);
  if (!restored) LogMessage("Restore operation cancelled by the user", 1);
  return restored;
}

// ---------------------------------------------------------------------------
// The commands

int SaveHostBackup(HostServices& host) { return SaveBackup(host.HostRecord(), host); }

bool RestoreHostBackup(HostServices& host) {
  BACKUP_PATHS paths;
  return RestoreBackup(host.HostRecord(), paths, host);
}

// ---------------------------------------------------------------------------
// After an update

bool RestoreAfterUpdate(HostServices& host, const std::function<void()>& updateFlow) {
  const std::string folder = GetBackupFolder();
  if (folder.empty()) return false;
  const std::string marker = folder + "/" + kUpdateMarkerFileName;
  if (!IsFileExist(marker)) return false;
  // Here both markers are left in place for the update flow, and the result is false because no
  // settings were sent.
  if (IsFileExist(folder + "/" + kSoftwareUpdateMarkerFileName)) {
    if (updateFlow) updateFlow();
    return false;
  }
  std::error_code ec;
  // A failed removal is ignored and the restore still runs; the marker would then trigger it again
  // at the next call.
  fs::remove(marker, ec);
  if (updateFlow) updateFlow();
  // The empty path selects the default backup. Unlike ApplyRestore, this copies the backup over
  // the host's record through CopyDeviceObject instead of merging chosen settings; a refused file
  // leaves that record untouched.
  return ReadBackupFile(host.HostRecord(), host, "", true);
}

bool UpdateMarkerPresent() {
  const std::string folder = GetBackupFolder();
  // Without the test for an empty folder, the marker would be looked for in the root directory.
  return !folder.empty() && IsFileExist(folder + "/" + kUpdateMarkerFileName);
}
