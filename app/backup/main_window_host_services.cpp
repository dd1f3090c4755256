#include "app/backup/main_window_host_services.h"

#include "app/backup/layer_file_chooser.h"
#include "app/backup/restore_settings_dlg.h"
#include "app/dialogs/alert_box.h"
#include "app/shell/app_log.h"

MainWindowHostServices::MainWindowHostServices(DeviceObject& record, const int32_t& savedInsulinCalculator,
                                               SaveRecordToMeterFn save, ui::Window* owner)
    : record_(record), savedInsulinCalculator_(savedInsulinCalculator), save_(std::move(save)), owner_(owner) {}

std::optional<int32_t> MainWindowHostServices::KeptInsulinCalcActive() const {
  if (savedInsulinCalculator_ == -1) return std::nullopt;
  return savedInsulinCalculator_;
}

bool MainWindowHostServices::ShowAlert(int titleTextId, const std::string& message, int style) {
  return ShowAlertBox(titleTextId, message, style, owner_);
}

std::string MainWindowHostServices::AskFileName(const FileDialogRequest& request) {
  return ChooseFileWithLayer(request);
}

bool MainWindowHostServices::RunRestoreSettingsDialog(const DeviceObject& backup, const BACKUP_PATHS& paths) {
  CRestoreMeterSettingsDlg dialog(backup, paths, record_, owner_);
  return dialog.DoModal() == ui::IDOK;
}

bool MainWindowHostServices::SaveRecordToMeter(DeviceObject& record) {
  if (!save_) {
    LogMessage("Saving to the meter: no screen host to send the record", 2);
    return false;
  }
  return save_(record);
}
