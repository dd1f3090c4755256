#pragma once
// The update flow's tests: a scripted update manager behind the library
// holder, and a main window side that traces what the flow asks of it
// (alerts, the installer's start, the firmware-updated screen) and stands in
// for the meter link with a record of its own.

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/backup/tests/backup_test_support.h"
#include "app/dialogs/tests/dialogs_test_support.h"
#include "app/update/update_component.h"
#include "app/update/update_host.h"

namespace updatetest {

// What the scripted manager answers.
struct ManagerScript {
  bool online = true;
  int check = 1;  // CheckForUpdates
  bool info = true;
  uint8_t available = 1;  // the description's availability flag
  std::string description = "<div class=\"application\"><p>Faster reading.</p></div>";
  std::u16string version = u"2.1.0";
  std::u16string firmwareVersion = u"FW 3.4";
  std::u16string sizeText = u"2048";
  // The download; by default it reports all bytes received and succeeds.
  std::function<int(int32_t* received, int32_t* cancel)> download;
};

// Traces each call as a line ("online", "query", "info", "download",
// "release") and the twelve query texts.
class ScriptedManager final : public CUpdateManager {
 public:
  ScriptedManager(ManagerScript script, std::shared_ptr<std::vector<std::string>> calls)
      : script_(std::move(script)), calls_(std::move(calls)) {}
  ~ScriptedManager() = default;

  void SetUserData(const char16_t* appId, const char16_t* userId, const char16_t* firmwareVersion,
                   const char16_t* appVersion, const char16_t* pcAppName, const char16_t* timeZone,
                   const char16_t* appLanguage, const char16_t* meterId, const char16_t* meterMode,
                   const char16_t* meterVersion, const char16_t* meterLanguage,
                   const char16_t* meterHardwareVersion) override;
  int32_t CheckForUpdates() override;
  int32_t GetUpdateInfo(UPDATE_INFO* out) override;
  int32_t DownloadFirmwareUpdate(int32_t*, int32_t*) override { return 0; }
  int32_t DownloadSoftwareUpdate(int32_t* progress, int32_t* cancel) override;
  int32_t IsInternetConnected() override;

  static void Release(CUpdateManager** manager);

  std::vector<std::u16string> userData;

 private:
  void add(const std::string& line);
  ManagerScript script_;
  std::shared_ptr<std::vector<std::string>> calls_;
};

// The library as the host loads it.
enum class Library { Scripted, Missing, Broken };

class TestHost : public UpdateFlowHost {
 public:
  TestHost();

  ui::Window* MainWindow() override { return nullptr; }
  HostServices& Services() override { return services; }
  bool HostHasMeterData() override { return hasMeterData.load(); }
  void SetFirmwareSending(bool on) override;
  void SetFirmwareUpdated(bool on) override;
  void ShowFirmwareUpdatedScreen() override { add("firmware updated screen"); }
  UpdateQueryFacts QueryFacts() override { return facts; }
  void ShowAlert(int titleTextId, const std::string& message) override;
  std::unique_ptr<UpdatesComponent> LoadUpdatesComponent() override;
  const DeviceObject* LinkRecord() override { return linkRecord ? linkRecord : &ownLink; }
  void DispatchFirmwareRequest(DeviceObject& request) override;
  void CopyLinkRecordToHost() override { add("copy link record"); }
  bool LaunchProgram(const std::vector<std::string>& argv) override;
  void CloseMainWindow() override { add("close main window"); }

  std::vector<std::string> take();
  std::vector<std::string> calls();  // the manager's

  backuptest::ScriptedHost services;
  Library library = Library::Scripted;
  ManagerScript script;
  UpdateQueryFacts facts {"1.0.3", "Trevant", "uuid-1", false, "4"};
  std::atomic<bool> hasMeterData {true};
  int firmwareSending = 0;
  int firmwareUpdated = 0;
  bool launchSucceeds = true;
  // The meter link's side of a firmware request; by default the meter takes
  // it at once (done, 100 %).
  std::function<void(DeviceObject& link, const DeviceObject& request)> firmware;
  DeviceObject* linkRecord = nullptr;  // none: a record of the host's own
  std::string firmwarePathSent;

 private:
  void add(const std::string& line);
  std::mutex mutex_;
  std::vector<std::string> trace_;
  std::shared_ptr<std::vector<std::string>> calls_ = std::make_shared<std::vector<std::string>>();
  std::unique_ptr<DeviceObject> ownLinkStorage_ = std::make_unique<DeviceObject>();
  DeviceObject& ownLink = *ownLinkStorage_;
};

// The headless session with the build's program folder (texts, pictures)
// and a log at level 0.
class UpdateUiTest : public dialogtest::DialogsTest {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Writes a file with its folders.
  static void PutFile(const std::string& path, const std::string& content = "x");
  // The shared data folder's unpacked package folder.
  static std::string PackFolder();
  static std::string BackupFile(const std::string& name);
  // Runs fn on the GUI thread once the active window is a T (looked at
  // each time the GUI's loops take a task).
  template <typename T>
  static void WhenActive(std::function<void(T&)> fn) {
    schedule<T>(std::make_shared<std::function<void(T&)>>(std::move(fn)));
  }

 private:
  template <typename T>
  static void schedule(std::shared_ptr<std::function<void(T&)>> fn) {
    ui::PostTask([fn] {
      if (auto* w = dynamic_cast<T*>(ui::GetActiveWindow()))
        (*fn)(*w);
      else
        schedule<T>(fn);
    });
  }
};

}  // namespace updatetest
