/*
 * Stands in for the update service, the meter link and the desktop, so that the whole update flow
 * can run inside a test. LoadUpdatesComponent wraps either a ScriptedManager with a copy of the
 * host's script or a library that fails to load. The manager notes its calls in a list shared with
 * the host, which outlives it. What the flow asks of the host goes into a second list under a
 * mutex; take() empties that one, while calls() keeps growing across runs.
 */
#include "app/update/tests/update_test_support.h"

#include <filesystem>

#include "app/backup/backup_file.h"
#include "shell/app_config.h"
#include "shell/app_log.h"
#include "shell/app_paths.h"
#include "shell/text_convert.h"
#include "app/update/update_files.h"
#include "controls/tx_library.h"

namespace fs = std::filesystem;

namespace updatetest {

namespace {

// The field holds 19 characters and a terminating zero. A longer text is cut: of 25 characters, 19
// are copied and the zero goes to index 19.
void copyField(char16_t (&field)[20], const std::u16string& text) {
  const size_t n = std::min<size_t>(text.size(), 19);
  std::copy_n(text.begin(), n, field);
  field[n] = u'\0';
}

}  // namespace

void ScriptedManager::add(const std::string& line) { calls_->push_back(line); }

void ScriptedManager::SetUserData(const char16_t* appId, const char16_t* userId, const char16_t* firmwareVersion,
                                  const char16_t* appVersion, const char16_t* pcAppName, const char16_t* timeZone,
                                  const char16_t* appLanguage, const char16_t* meterId, const char16_t* meterMode,
                                  const char16_t* meterVersion, const char16_t* meterLanguage,
                                  const char16_t* meterHardwareVersion) {
  // Each pointer is copied into a string of its own, so the texts stay valid after the call; none
  // may be null.
  userData = {appId,     userId,     firmwareVersion, appVersion,   pcAppName,     timeZone,
              appLanguage, meterId, meterMode,       meterVersion, meterLanguage, meterHardwareVersion};
  std::string line = "query";
  for (const auto& t : userData) line += " [" + WideToUtf8(t) + "]";
  add(line);
}

int32_t ScriptedManager::CheckForUpdates() {
  add("check");
  return script_.check;
}

int32_t ScriptedManager::GetUpdateInfo(UPDATE_INFO* out) {
  add("info");
  if (!script_.info) return 0;
  out->available = script_.available;
  copyField(out->version, script_.version);
  copyField(out->firmwareVersion, script_.firmwareVersion);
  copyField(out->sizeText, script_.sizeText);
  const std::u16string d = Utf8ToUtf16(script_.description);
  // The caller owns the description and it lives on the C heap, so the pointer passed in must be
  // null or come from malloc. The old text is freed before being replaced.
  std::free(out->description);
  out->description = static_cast<char16_t*>(std::malloc((d.size() + 1) * sizeof(char16_t)));
  std::copy(d.begin(), d.end(), out->description);
  out->description[d.size()] = u'\0';
  return 1;
}

int32_t ScriptedManager::DownloadSoftwareUpdate(int32_t* progress, int32_t* cancel) {
  add("download");
  if (script_.download) return script_.download(progress, cancel);
  // The count equals the script's default sizeText of 2048, so the default download looks
  // complete.
  std::atomic_ref<int32_t>(*progress).store(2048);
  return 1;
}

int32_t ScriptedManager::IsInternetConnected() {
  add("online");
  return script_.online ? 1 : 0;
}

void ScriptedManager::Release(CUpdateManager** manager) {
  auto* m = static_cast<ScriptedManager*>(*manager);
  // The line is added before the delete because it goes through the manager's own pointer to the
  // shared list.
  m->add("release");
  delete m;
  *manager = nullptr;
}

TestHost::TestHost() {
  // The state is stored last, so that whoever sees kFirmwareDone finds the percentage and the
  // result already set.
  firmware = [](DeviceObject& link, const DeviceObject&) {
    link.StoreFirmwarePercent(100);
    link.StoreFirmwareResult(0);
    link.StoreFirmwareState(kFirmwareDone);
  };
  ownLink.StoreDataValid(1);
}

void TestHost::add(const std::string& line) {
  std::lock_guard<std::mutex> g(mutex_);
  trace_.push_back(line);
}

std::vector<std::string> TestHost::take() {
  std::lock_guard<std::mutex> g(mutex_);
  return std::exchange(trace_, {});
}

std::vector<std::string> TestHost::calls() { return *calls_; }

void TestHost::SetFirmwareSending(bool on) { firmwareSending = on; }
void TestHost::SetFirmwareUpdated(bool on) { firmwareUpdated = on; }

void TestHost::ShowAlert(int titleTextId, const std::string& message) {
  add("alert " + std::to_string(titleTextId) + ": " + message);
}

std::unique_ptr<UpdatesComponent> TestHost::LoadUpdatesComponent() {
  switch (library) {
    case Library::Missing:
      return std::make_unique<UpdatesComponent>(GetSharedDataFilePath("absent/libPatchwell.so"));
    case Library::Broken:
      // A shared library without the two exports.
      return std::make_unique<UpdatesComponent>("libm.so.6");
    case Library::Scripted:
      break;
  }
  return std::make_unique<UpdatesComponent>(new ScriptedManager(script, calls_), &ScriptedManager::Release);
}

void TestHost::DispatchFirmwareRequest(DeviceObject& request) {
  // The full path is kept here, while the trace gets the file name alone, so expected lines do not
  // depend on where the data folder lies.
  firmwarePathSent = FieldText(request.firmwarePath);
  add("firmware request " + fs::path(firmwarePathSent).filename().string());
  DeviceObject& link = linkRecord ? *linkRecord : ownLink;
  // Values of an earlier transfer are reset before the running state is set. With an empty
  // firmware callback the link then stays at running.
  link.StoreFirmwareResult(0);
  link.StoreFirmwarePercent(0);
  link.StoreFirmwareState(kFirmwareRunning);
  if (firmware) firmware(link, request);
}

bool TestHost::LaunchProgram(const std::vector<std::string>& argv) {
  std::string line = "launch";
  for (const std::string& a : argv) line += " " + a;
  add(line);
  return launchSucceeds;
}

void UpdateUiTest::SetUp() {
  DialogsTest::SetUp();
  // The folder must be set before the static instances are rebuilt, or they would keep what they
  // read from the earlier configuration.
  UseProgramFolder();
  // The control library reads its image folder from the same configuration.
  ReleaseStaticInstances();
  InitStaticInstances();
}

void UpdateUiTest::TearDown() {
  DialogsTest::TearDown();
  ReleaseStaticInstances();
}

void UpdateUiTest::PutFile(const std::string& path, const std::string& content) {
  fs::create_directories(fs::path(path).parent_path());
  WriteTextFile(path, content);
}

std::string UpdateUiTest::PackFolder() { return GetSharedDataFilePath(kUpdatePackFolder); }

std::string UpdateUiTest::BackupFile(const std::string& name) { return GetBackupFolder() + "/" + name; }

}  // namespace updatetest
