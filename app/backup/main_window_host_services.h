#pragma once
// The main window's side of the backup, restore and text-export flows: the
// program's alert box, the layer's file choosers, the restore dialog, and
// the screen host's record, kept calculator mode and save to the meter.
// The dialogs and the save run on the GUI thread; called from a worker they
// are run there and waited for.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "app/backup/host_services.h"
#include "shell/device_object.h"
#include "platform/ui/ui.h"

// The screen host's save: sends the record to the meter behind the saving
// dialog and refreshes the host's record; false when the meter did not take
// every change.
using SaveRecordToMeterFn = std::function<bool(DeviceObject& record)>;

class MainWindowHostServices : public HostServices {
 public:
  // record: the screen host's DeviceObject. savedInsulinCalculator: the
  // host's copy of `insulinCalcActive` taken at each attach read, -1 while
  // none was taken; read at each use. save: the host's save to the meter.
  // owner: the window the restore dialog and the alerts belong to (none: the
  // main window).
  MainWindowHostServices(DeviceObject& record, const int32_t& savedInsulinCalculator, SaveRecordToMeterFn save,
                         ui::Window* owner = nullptr);

  DeviceObject& HostRecord() override { return record_; }
  std::optional<int32_t> KeptInsulinCalcActive() const override;
  bool ShowAlert(int titleTextId, const std::string& message, int style) override;
  std::string AskFileName(const FileDialogRequest& request) override;
  bool RunRestoreSettingsDialog(const DeviceObject& backup, const BACKUP_PATHS& paths) override;
  bool SaveRecordToMeter(DeviceObject& record) override;

 private:
  DeviceObject& record_;
  const int32_t& savedInsulinCalculator_;
  SaveRecordToMeterFn save_;
  ui::Window* owner_;
};
