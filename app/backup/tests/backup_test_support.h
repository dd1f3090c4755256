#pragma once
// Test support for the backup, restore and export flows: a main window
// side answered from a script that traces every dialog it is asked for, and
// the bundled sample meter loaded through the meter link's unpack.

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/backup/host_services.h"
#include "shell/device_object.h"
#include "shell/tests/test_support.h"

namespace backuptest {

// Answers each dialog from its queue (an empty queue answers OK, and a file
// chooser then answers cancel) and traces it as a line:
//   "alert <title id> <style>: <message>"
//   "save-file <default extension> <proposed name> in <folder>" / "open-file ..."
//   "restore dialog <file name>"
//   "save to meter: <change count> codes <first code>"
class ScriptedHost : public HostServices {
 public:
  ScriptedHost() : record_(std::make_unique<DeviceObject>()) {}

  DeviceObject& HostRecord() override { return *record_; }
  std::optional<int32_t> KeptInsulinCalcActive() const override { return kept; }
  bool ShowAlert(int titleTextId, const std::string& message, int style) override;
  std::string AskFileName(const FileDialogRequest& request) override;
  bool RunRestoreSettingsDialog(const DeviceObject& backup, const BACKUP_PATHS& paths) override;
  bool SaveRecordToMeter(DeviceObject& record) override;

  std::vector<std::string> take() { return std::exchange(trace, {}); }

  std::optional<int32_t> kept;
  std::deque<std::string> files;   // file chooser answers ("" cancels)
  std::deque<bool> alerts;         // alert answers
  bool restoreDialogAnswer = true;
  // The host's save; by default it succeeds and keeps a copy of what it sent.
  std::function<bool(DeviceObject&)> save;
  std::unique_ptr<DeviceObject> sent;
  std::vector<std::string> trace;

 private:
  std::unique_ptr<DeviceObject> record_;
};

// The bundled sample meter read through the meter link's unpack, as the
// link's client fills the record from a read.
void LoadSampleMeter(DeviceObject& record);

// Starts the application log at level 0 in the shared data folder; LogText
// returns what it holds (as UTF-8).
void StartLog();
std::string LogText();

}  // namespace backuptest
