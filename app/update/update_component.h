#pragma once
// UpdatesComponent: the online-update library loaded for one flow or check.
// It loads the library with dlopen from its full path, resolves its two
// exports by name and makes one manager; the destructor releases the
// manager and unloads the library. Every operation here is a library call
// and runs on a worker thread; the GUI thread only waits for it.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "update/patchwell.h"

struct DeviceObject;
struct UpdateQueryFacts;

inline constexpr const char* kTextLibraryLoadFailed = "Updates component failed to load";
inline constexpr const char* kTextLibraryInitFailed = "Updates component failed to initialize";
// The one line a failed load leaves in the application log.
inline constexpr const char* kTextLibraryLoadLog =
    "Exception occurred while trying to load Patchwell.dll\r\nPlease make sure that the dll is available in the "
    "application's folder.";

class UpdatesComponentError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class UpdatesComponent {
 public:
  // Loads the library at the path; throws UpdatesComponentError.
  explicit UpdatesComponent(const std::string& libraryPath);
  // A manager made elsewhere, released with release (tests).
  UpdatesComponent(CUpdateManager* manager, ReleaseUpdatesManagerFunction release);
  ~UpdatesComponent();
  UpdatesComponent(const UpdatesComponent&) = delete;
  UpdatesComponent& operator=(const UpdatesComponent&) = delete;

  CUpdateManager* manager() const { return manager_; }

  bool IsInternetConnected();
  // Describes the program and the meter to the manager and asks the
  // service: the manager's result (kUpdateCheckDescribed, ...NotAsked or
  // ...Failed, patchwell.h).
  int QueryUpdate(const DeviceObject& hostRecord, const UpdateQueryFacts& facts, const std::string& versionOverride);
  // True and the description in *info when the manager holds one.
  bool GetUpdateInfo(UPDATE_INFO* info);
  // 0 without a manager; 1 at once when startDownload is 0 (nothing is
  // downloaded); else the manager's download (received and cancel are read
  // and written atomically by both sides).
  int DownloadSoftwareUpdate(int32_t* received, int32_t* cancel, int startDownload);

 private:
  void* handle_ = nullptr;
  CUpdateManager* manager_ = nullptr;
  ReleaseUpdatesManagerFunction release_ = nullptr;
};

// What a query came to for the user.
enum class UpdateAnswer {
  kAvailable,  // the description says an update is available (in *info)
  kNone,       // the service answered: no update
  kNotAsked,   // nothing was sent (no service key is set)
  kFailed,     // the service could not be reached or its answer not read
};
// Reads the query's result `asked` and, when a description is held, the
// description into *info and its availability flag.
UpdateAnswer ReadUpdateAnswer(UpdatesComponent& component, int asked, UPDATE_INFO* info);

// The twelve texts of the update query, in the manager's order.
std::vector<std::u16string> BuildUpdateUserData(const DeviceObject& hostRecord, const UpdateQueryFacts& facts,
                                                 const std::string& versionOverride);

// The application language's name for the service ("English", "German",
// ...; empty for other layout languages).
std::string GetAppLanguageName(const std::string& layoutLanguage);

// The user's country name (the locale's territory), at most 20 characters.
std::string GetUserCountryName();
