/*
 * Drives an update from the first online check to the installer or the firmware transfer, keeping
 * the GUI served while library calls run on workers. The dialog flow loads the library, queries
 * the service, resumes an interrupted transfer if the markers say so, and otherwise goes through
 * offer, backup, download and hand-over, each step depending on the one before. The host's running
 * flag admits one dialog flow at a time. The silent attach check does not take that flag; it works
 * on copied data and leaves its outcome in the host's updateCheckResult. Host methods at the end
 * supply default ways to show alerts, load the library and start programs.
 */
#include "app/update/update_flow.h"

#include <chrono>
#include <future>
#include <memory>
#include <thread>
#include <type_traits>

#include "app/backup/backup_file.h"
#include "app/dialogs/alert_box.h"
#include "app/link/meter_link.h"
#include "platform/process.h"
#include "app/backup/backup_flows.h"
#include "shell/app_config.h"
#include "shell/app_log.h"
#include "shell/app_paths.h"
#include "app/update/update_component.h"
#include "app/update/update_files.h"
#include "app/update/update_offer_dlg.h"
#include "app/update/update_progress_dlg.h"

namespace {

// Runs one library call on a worker while the GUI thread serves its
// messages; its result.
template <typename Call>
auto CallOffGui(Call&& call) -> std::invoke_result_t<Call&> {
  using Result = std::invoke_result_t<Call&>;
  // The task holds only a reference to the call, which is enough because this function does not
  // return before the worker has been joined.
  std::packaged_task<Result()> task(std::ref(call));
  std::future<Result> result = task.get_future();
  std::thread worker(std::move(task));
  ui::WaitServingMessages([&] {
    result.wait();
    return true;
  });
  // Joined before get(), which rethrows whatever the call threw: leaving with a thread still
  // joinable would end the program.
  worker.join();
  return result.get();
}

// Clears the host's running flag at every exit of a flow.
class RunningFlag {
 public:
  // Does not set the flag itself. It must be built only after the flag has been taken, or its
  // destructor would clear the flag of another flow.
  explicit RunningFlag(std::atomic<bool>& flag) : flag_(flag) {}
  ~RunningFlag() { flag_.store(false); }

 private:
  std::atomic<bool>& flag_;
};

void logLoadFailure() { LogMessage(kTextLibraryLoadLog, 2); }

std::u16string_view fieldText(const char16_t (&field)[20]) {
  const std::u16string_view text(field, 20);
  // A field that uses all 20 units has no zero; find then returns npos and substr keeps the whole
  // field.
  return text.substr(0, text.find(u'\0'));
}

// The firmware transfer of the unpacked package; done as the box left it.
int runFirmwareSend(UpdateFlowHost& host, ui::Window* parent) {
  // Declared before the dialog so that they outlive it, since it is given pointers to both.
  int done = 0, cancelled = 0;
  CTxUpdateProgressDlg dlg(parent, host, nullptr, 0, 0, 1, &done, &cancelled);
  return RunUpdateProgressDialog(dlg, host, &done);
}

// The dialog flow once the running flag is held.
int runFlow(UpdateFlowHost& host, bool firstAttach, const std::string& versionOverride) {
  ui::Window* frame = host.MainWindow();
  std::unique_ptr<UpdatesComponent> component = host.LoadUpdatesComponent();
  if (!CheckInternetForUpdates(host, *component)) return 0;

  UPDATE_INFO info;
  bool offered = false;
  if (!firstAttach) {
    UpdateQueryFacts facts = host.QueryFacts();
    facts.meterData = host.HostHasMeterData();
    auto record = std::make_unique<DeviceObject>();
    // The worker gets this copy, so the host's own record is read on the GUI thread only.
    CopyDeviceObject(*record, host.HostRecord());
    // Query and answer are read in one worker call. It fills info, which the GUI thread touches
    // again only after the worker has been joined.
    const UpdateAnswer answer = CallOffGui([&] {
      const int asked = component->QueryUpdate(*record, facts, versionOverride);
      return ReadUpdateAnswer(*component, asked, &info);
    });
    // Only an update the service says is available is offered; every other
    // answer says what happened.
    switch (answer) {
      case UpdateAnswer::kAvailable:
        offered = true;
        break;
      case UpdateAnswer::kNone:
        host.ShowAlert(kTextUpdateErrorTitle, GetLocalizedString(kTextNoUpdate));
        return 1;
      case UpdateAnswer::kNotAsked:
        host.ShowAlert(kTextCheckForUpdatesTitle, GetLocalizedString(kTextUpdatesNotChecked));
        return 1;
      case UpdateAnswer::kFailed:
        host.ShowAlert(kTextUpdateErrorTitle, GetLocalizedString(kTextUpdateCheckFailed));
        return 1;
    }
  }

  // Reached at an attach, or with an update on offer; in the second case the interrupted transfer
  // goes first and the offer is not shown in this run. Passing true deletes the markers, so they
  // do not start another resume.
  if (CheckUpdateMarkers(true)) {
    // An update was interrupted by a restart: the firmware transfer resumes.
    PumpMessagesOneSecond();
    const int done = runFirmwareSend(host, frame);
    if (!host.HostHasMeterData()) return 0;
    if (done) host.ShowFirmwareUpdatedScreen();
    return 0;
  }
  // At an attach nothing was queried, so without a marker the flow ends here.
  if (!offered) return 1;

  int meterChosen = 0;
  {
    CUpdatesAvailable offer(&info, &meterChosen, frame,
                            [&host, &component] { return CheckInternetForUpdates(host, *component); });
    if (offer.DoModal() != ui::IDOK) return 1;
  }
  // Asked again because the connection may have gone while the offer was open.
  if (!CheckInternetForUpdates(host, *component)) return 0;
  CopyReportSettingsToBackup();

  if (meterChosen) {
    const std::string path = GetBackupFolder() + "/" + kPreUpdateBackupFileName;
    // The meter's settings are saved before the download starts, so a failed backup stops the flow
    // with nothing downloaded.
    if (GetBackupFolder().empty() || !WriteBackupFile(host.HostRecord(), host.Services(), path, true)) {
      host.ShowAlert(kTextUpdateErrorTitle, kTextBackupBeforeUpdateFailed);
      return 0;
    }
  }

  const uint64_t size = ParseUpdateSize(fieldText(info.sizeText));
  int done = 0, cancelled = 0;
  bool verified = false;
  {
    // The flag before the size tells whether it is known: a size text of "5242880" passes 1 and
    // 5242880, an empty one passes 0 and 0.
    CTxUpdateProgressDlg download(nullptr, host, component.get(), size != 0 ? 1 : 0, size, 0, &done, &cancelled);
    RunUpdateProgressDialog(download, host, &done);
    // Has to be read while the dialog still exists; the block ends its life right after.
    verified = download.DownloadVerified();
  }
  // Only a package that was downloaded and verified now goes any further.
  if (done == 0 || cancelled != 0 || !verified) {
    host.ShowAlert(kTextUpdateErrorTitle, GetLocalizedString(kTextUpdateFailed));
    // Takes away the marker and the digest too, so neither a resume nor an earlier image's record
    // outlives the failed download.
    DeleteUpdateBackupFiles();
    return 1;
  }
  // What the library verified now may be sent to the meter, now or after
  // a restart.
  if (const auto image = FindUpdateImage(GetSharedDataFilePath(kUpdatePackFolder), sizeof(DeviceObject::firmwarePath)))
    RecordVerifiedImage(*image);
  // Once the installer has been started the main window is closing, so the transfer is not run
  // here even if the meter was chosen. It follows at once only when no installer could be handed
  // over.
  if (RunInstaller(host, verified) || !meterChosen) return 1;
  const int sent = runFirmwareSend(host, nullptr);
  if (host.HostHasMeterData() && sent) host.ShowFirmwareUpdatedScreen();
  return 0;
}

}  // namespace

bool CheckInternetForUpdates(UpdateFlowHost& host, UpdatesComponent& component) {
  if (CallOffGui([&] { return component.IsInternetConnected(); })) return true;
  host.ShowAlert(kTextUpdateErrorTitle, GetLocalizedString(kTextNoInternet));
  return false;
}

int CheckForUpdates(UpdateFlowHost& host, bool firstAttach, const std::string& versionOverride) {
  bool idle = false;
  if (!host.updateFlowRunning.compare_exchange_strong(idle, true)) {
    LogMessage("An update flow is already running", 1);
    return 0;
  }
  // Built only after the swap succeeded, so the early return above leaves the other flow's flag
  // set.
  RunningFlag running(host.updateFlowRunning);
  try {
    return runFlow(host, firstAttach, versionOverride);
  } catch (const UpdatesComponentError&) {
    logLoadFailure();
    return 1;
  } catch (const std::exception&) {
    // Exceptions thrown on a worker arrive here as well, because CallOffGui rethrows them on this
    // thread.
    logLoadFailure();
    return 1;
  }
}

void RunCheckForUpdatesCommand(UpdateFlowHost& host) {
  // Only a quiet early exit without a log line; the swap in CheckForUpdates is what really
  // decides.
  if (host.updateFlowRunning.load()) return;
  CheckForUpdates(host, false, "");
}

bool ResumeUpdateAtAttach(UpdateFlowHost& host) {
  return RestoreAfterUpdate(host.Services(), [&host] { CheckForUpdates(host, true, ""); });
}

bool StartUpdateCheck(UpdateFlowHost& host) {
  // This 0 is also what remains when the thread cannot be started or the meter's data goes away
  // during the wait.
  host.updateCheckResult = 0;
  // What the worker needs, gathered here: it never touches the host.
  struct Check {
    std::unique_ptr<UpdatesComponent> component;
    std::unique_ptr<DeviceObject> record = std::make_unique<DeviceObject>();
    UpdateQueryFacts facts;
    std::promise<int> result;
  };
  // Shared by both threads: the GUI side may return first, and the worker's own pointer then keeps
  // the component, the record and the promise alive until it ends.
  auto check = std::make_shared<Check>();
  try {
    check->component = host.LoadUpdatesComponent();
  } catch (const std::exception&) {
    logLoadFailure();
    host.updateCheckResult = -1;
    return false;
  }
  CopyDeviceObject(*check->record, host.HostRecord());
  check->facts = host.QueryFacts();
  check->facts.meterData = host.HostHasMeterData();
  std::future<int> result = check->result.get_future();
  try {
    std::thread([check] {
      int r = 0;
      if (check->component->IsInternetConnected()) {
        UPDATE_INFO info;
        const int asked = check->component->QueryUpdate(*check->record, check->facts, "");
        // An unasked or failed query gives 3 just like no update, while 0 is left for being
        // offline.
        r = ReadUpdateAnswer(*check->component, asked, &info) == UpdateAnswer::kAvailable ? 2 : 3;
      }
      // The library goes before the result is told.
      check->component.reset();
      check->result.set_value(r);
    }).detach();
  } catch (const std::system_error&) {
    return false;
  }
  // Served until the worker ends, or until the meter's data is gone.
  bool ended = false;
  while (!ended) {
    ended = ui::WaitServingMessages(
        [&] { return result.wait_for(std::chrono::milliseconds(100)) == std::future_status::ready; });
    if (!ended && !host.HostHasMeterData()) return false;
  }
  // The future is ready at this point, so get() does not block the GUI.
  host.updateCheckResult = result.get();
  return host.updateCheckResult == 2;
}

bool RunInstaller(UpdateFlowHost& host, bool packageVerified) {
  if (!packageVerified) return false;
  const std::optional<std::string> package = FindInstallerPackage(GetSharedDataFilePath(kUpdatePackFolder));
  if (!package) {
    LogMessage("The update package holds no installer package", 1);
    return false;
  }
  // The window is closed only after a successful start; on failure the program stays open and the
  // caller can go on with the transfer.
  if (!host.LaunchProgram({kPackageInstallerOpener, *package})) {
    LogMessage("The package installer could not be started", 2);
    return false;
  }
  host.CloseMainWindow();
  return true;
}

void PumpMessagesOneSecond() {
  ui::WaitServingMessages([] {
    std::this_thread::sleep_for(std::chrono::seconds(1));
    return true;
  });
}

// ---------------------------------------------------------------------------
// The host's defaults

void UpdateFlowHost::ShowAlert(int titleTextId, const std::string& message) {
  ShowAlertBox(titleTextId, message, 3, MainWindow());
}

std::unique_ptr<UpdatesComponent> UpdateFlowHost::LoadUpdatesComponent() {
  // The constructor throws when the library cannot be loaded or set up; both kinds of check catch
  // that and write the log line.
  return std::make_unique<UpdatesComponent>(GetUpdateLibraryPath());
}

const DeviceObject* UpdateFlowHost::LinkRecord() { return GetMeterLinkRecord(); }

void UpdateFlowHost::DispatchFirmwareRequest(DeviceObject& request) { DispatchMeterRequest(request); }

void UpdateFlowHost::CopyLinkRecordToHost() { CopyOutDeviceObject(&HostRecord()); }

bool UpdateFlowHost::LaunchProgram(const std::vector<std::string>& argv) {
  std::string error;
  const bool started = platform::spawnDetached(argv, &error);
  // Logs the system's reason; RunInstaller adds a line of its own, so a failed installer start
  // leaves two.
  if (!started) LogMessage("Program could not be started: " + error, 2);
  return started;
}

void UpdateFlowHost::CloseMainWindow() {
  // Does nothing when the host has no main window.
  if (ui::Window* frame = MainWindow()) frame->PostMessage(ui::WM_CLOSE);
}
