/*
 * Carries the requests of the backup flows to the GUI thread and brings the answers back to the
 * waiting caller. The alert, the chooser, the restore dialog and the save share one helper whose
 * fallback reads as a refusal: false, or an empty file name. The record and the kept calculator
 * mode are held by reference, so both must outlive this object.
 */
#include "app/backup/main_window_host_services.h"

#include "app/backup/layer_file_chooser.h"
#include "app/backup/restore_settings_dlg.h"
#include "app/dialogs/alert_box.h"
#include "shell/app_log.h"

namespace {

// Runs fn on the GUI thread (at once there; a worker waits for it). False
// when the windowing layer shut down first.
template <class Result>
Result onGuiThread(Result fallback, const std::function<Result()>& fn) {
  // Starts as the fallback, so a caller still gets a defined answer when the lambda is not run.
  Result result = fallback;
  ui::InvokeSync([&] { result = fn(); });
  return result;
}

}  // namespace

MainWindowHostServices::MainWindowHostServices(DeviceObject& record, const int32_t& savedInsulinCalculator,
                                               SaveRecordToMeterFn save, ui::Window* owner)
    : record_(record), savedInsulinCalculator_(savedInsulinCalculator), save_(std::move(save)), owner_(owner) {}

std::optional<int32_t> MainWindowHostServices::KeptInsulinCalcActive() const {
  if (savedInsulinCalculator_ == -1) return std::nullopt;
  return savedInsulinCalculator_;
}

bool MainWindowHostServices::ShowAlert(int titleTextId, const std::string& message, int style) {
  return onGuiThread<bool>(false, [&] { return ShowAlertBox(titleTextId, message, style, owner_); });
}

std::string MainWindowHostServices::AskFileName(const FileDialogRequest& request) {
  return onGuiThread<std::string>({}, [&] { return ChooseFileWithLayer(request); });
}

bool MainWindowHostServices::RunRestoreSettingsDialog(const DeviceObject& backup, const BACKUP_PATHS& paths) {
  return onGuiThread<bool>(false, [&] {
    CRestoreMeterSettingsDlg dialog(backup, paths, record_, owner_);
    return dialog.DoModal() == ui::IDOK;
  });
}

bool MainWindowHostServices::SaveRecordToMeter(DeviceObject& record) {
  // Calling an empty std::function would throw, so a missing save is logged and refused before any
  // switch of thread.
  if (!save_) {
    LogMessage("Saving to the meter: no screen host to send the record", 2);
    return false;
  }
  return onGuiThread<bool>(false, [&] { return save_(record); });
}
