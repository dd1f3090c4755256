#pragma once
// What the update flow needs of the main window: its frame window, the
// screen host's record and flags, the meter link, the backup services, the
// alert box, the update library and the start of the installer. The main
// window implements it (the defaults use the process-wide meter link, the
// library in the program folder and the platform's program start); tests
// stand in for parts of it.

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "app/backup/host_services.h"
#include "shell/device_object.h"
#include "platform/ui/ui.h"

class UpdatesComponent;

// The facts of the update query that the program, the frame and the meter
// link know (the screen host's record gives the rest).
struct UpdateQueryFacts {
  std::string programVersion;     // GetProgramVersion
  std::string productName;        // GetProductName
  std::string serverIdentity;     // the identity text the link received at login
  bool legacyMeter = false;       // a connected meter of type 3 or 4
  std::string meterLanguageCode;  // GetMeterLanguageCode
  // The screen host shows a meter's data (filled in by the flow).
  bool meterData = false;
};

class UpdateFlowHost {
 public:
  virtual ~UpdateFlowHost() = default;

  // The frame's state of the flow. updateFlowRunning keeps a second flow
  // from starting (taken with a compare-and-swap); updateCheckResult is the
  // attach-time check's last result (0 offline, 2 an update is available,
  // 3 none or no answer, -1 the library failed).
  std::atomic<bool> updateFlowRunning {false};
  std::atomic<int> updateCheckResult {0};

  // The main frame: owner of the flow's dialogs; may be null.
  virtual ui::Window* MainWindow() = 0;
  // The screen host's record (its `meterData`) and the backup services
  // (the pre-update backup is written through them).
  virtual HostServices& Services() = 0;
  DeviceObject& HostRecord() { return Services().HostRecord(); }
  // The screen host's meter-data flag: a meter's data is shown.
  virtual bool HostHasMeterData() = 0;
  // The screen host's firmware-send-running and firmware-updated flags.
  virtual void SetFirmwareSending(bool on) = 0;
  virtual void SetFirmwareUpdated(bool on) = 0;
  // After a firmware transfer that succeeded while the meter's data is
  // shown: the firmware-updated screen (unless it is already recorded) and
  // the focus on the tab bar.
  virtual void ShowFirmwareUpdatedScreen() = 0;
  // What the update query tells the service besides the host's record.
  virtual UpdateQueryFacts QueryFacts() = 0;

  // The alert box (one button) with a title text id and a message, owned
  // by the main frame.
  virtual void ShowAlert(int titleTextId, const std::string& message);

  // The update library, loaded for one flow or check; throws
  // UpdatesComponentError when it cannot be loaded or initialised.
  virtual std::unique_ptr<UpdatesComponent> LoadUpdatesComponent();

  // The meter link: the record the connection thread writes, the dispatch
  // of a firmware request (on the calling worker) and the copy of the
  // link's record into the screen host's.
  virtual const DeviceObject* LinkRecord();
  virtual void DispatchFirmwareRequest(DeviceObject& request);
  virtual void CopyLinkRecordToHost();

  // Starts a program with an argument vector, without a shell, and does not
  // wait for it; false when it could not be started.
  virtual bool LaunchProgram(const std::vector<std::string>& argv);
  // Closes the main frame the normal way (WM_CLOSE).
  virtual void CloseMainWindow();
};
