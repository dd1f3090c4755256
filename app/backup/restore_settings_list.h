#pragma once
// What the restore dialog lists: the chosen file and its time, then the
// backup's settings in sections (profile, meter options, insulin logbook,
// insulin calculator, notes, reminders, targets), each a row of a label and
// a value; section headings are rows of their own.

#include <string>
#include <vector>

#include "app/backup/host_services.h"
#include "shell/device_object.h"

struct RestoreSettingsRow {
  std::string label;
  std::string value;
  bool heading = false;  // drawn white on grey
};

// The rows for the backup. The insulin calculator section shows only when
// the connected meter (the host's record) uses the calculator; otherwise the
// host's `insulinCalcActive` becomes 0. Its heading says the calculator is
// not restored: switched off when the meter has it on now, else that it
// stays off. (CRestoreMeterSettingsDlg::FillSettingsList.)
std::vector<RestoreSettingsRow> BuildRestoreSettingsRows(const DeviceObject& backup, const BACKUP_PATHS& paths,
                                                         DeviceObject& host);

// One reminder: "<on/off> <time> <type> <custom text>". The time is "HH:MM"
// on a 24-hour meter and for a timer (then followed by "hrs"), else "hh:MM"
// and AM or PM; an hour or minute out of range shows "--:--".
std::string FormatReminderRow(const DeviceObject& record, int index);

// The file's last change in local time: the locale's date, a blank and
// "hh:MM:SS AM"; empty when the file cannot be asked.
std::string FormatBackupFileTime(const BACKUP_PATHS& paths);
