#pragma once
// What the backup, restore and text-export flows ask of the main window: the
// screen host's record, the alert box, the platform's file dialogs, the
// restore dialog and the host's save to the meter. The GUI implements it;
// tests answer it from a script.

#include <cstdint>
#include <optional>
#include <string>

#include "shell/device_object.h"

// Alert box styles: one button (OK), or two buttons whose first confirms.
inline constexpr int kAlertStyleOneButton = 3;
inline constexpr int kAlertStyleConfirm = 2;

// A file chooser: a save-file dialog (with the overwrite prompt) or an
// open-file dialog, without an owner window.
struct FileDialogRequest {
  bool save = false;
  std::string filter;            // "Backup Files (*.zrv)|*.zrv||"
  std::string defaultExtension;  // ".zrv"
  std::string proposedName;      // file name only
  std::string initialFolder;
};

// The record and paths the restore dialog shows.
struct BACKUP_PATHS {
  std::string fileName;  // the chosen file's name without its folder
  std::string fullPath;
};

class HostServices {
 public:
  virtual ~HostServices() = default;

  // The screen host's DeviceObject: the attached meter as the screens see it.
  virtual DeviceObject& HostRecord() = 0;
  // `insulinCalcActive` as the main view kept it from the last complete
  // read of the meter; none when none was kept.
  virtual std::optional<int32_t> KeptInsulinCalcActive() const = 0;

  // A modal alert box with a title text id and a message; true when it
  // ended with OK (the first button).
  virtual bool ShowAlert(int titleTextId, const std::string& message, int style) = 0;
  // A file chooser; the chosen full path, or empty when cancelled.
  virtual std::string AskFileName(const FileDialogRequest& request) = 0;
  // The restore dialog (the backup's settings listed beside the file's name
  // and time), modal; true when it ended with OK.
  virtual bool RunRestoreSettingsDialog(const DeviceObject& backup, const BACKUP_PATHS& paths) = 0;
  // Sends the record to the meter behind the saving dialog and refreshes
  // the host's record from the meter link; false when the meter did not
  // take every change.
  virtual bool SaveRecordToMeter(DeviceObject& record) = 0;
};
