#pragma once
// The online-update library "libPatchwell.so": what the main program sees of
// it. The program loads the library from its own folder with dlopen for each
// update flow, resolves the two C exports by name, creates one manager with
// GetUpdatesManager, calls the manager's operations, destroys it with
// ReleaseUpdatesManager and unloads the library.
//
// Everything that crosses the boundary is plain data of fixed-width types:
// UTF-16 texts as char16_t, 32-bit ints, and the records below. The manager
// copies every text it is given; it keeps no pointer into the caller's
// strings. Its operations never throw.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

// An update description, allocated by the main program and filled by the
// manager's GetUpdateInfo. The four texts hold at most 19 UTF-16 units and a
// terminating zero. `description` is any length: a zero-terminated UTF-16
// text on the C heap, owned by the record (replaced by GetUpdateInfo, freed
// by the destructor); null means empty.
struct UPDATE_INFO {
  uint8_t available = 0;          // 1 when an update is available
  int32_t number = 0;             // the service's size number
  char16_t version[20] = {};      // offered software version
  char16_t firmwareVersion[20] = {};
  char16_t text[20] = {};         // the service's seventh answer field
  char16_t sizeText[20] = {};     // package size in bytes, decimal
  char16_t* description = nullptr;

  UPDATE_INFO() = default;
  ~UPDATE_INFO() { std::free(description); }
  UPDATE_INFO(const UPDATE_INFO&) = delete;
  UPDATE_INFO& operator=(const UPDATE_INFO&) = delete;
};
static_assert(offsetof(UPDATE_INFO, number) == 4 && offsetof(UPDATE_INFO, version) == 8 &&
              offsetof(UPDATE_INFO, firmwareVersion) == 48 && offsetof(UPDATE_INFO, text) == 88 &&
              offsetof(UPDATE_INFO, sizeText) == 128 && offsetof(UPDATE_INFO, description) == 168 &&
              sizeof(UPDATE_INFO) == 176);

// What the PC application and the meter are, for the update service: twelve
// texts of at most 47 UTF-16 units and a terminating zero.
inline constexpr size_t kUserDataChars = 48;
struct USER_DATA_INFO {
  char16_t appId[kUserDataChars];
  char16_t userId[kUserDataChars];
  char16_t firmwareVersion[kUserDataChars];
  char16_t appVersion[kUserDataChars];
  char16_t pcAppName[kUserDataChars];
  char16_t timeZone[kUserDataChars];
  char16_t appLanguage[kUserDataChars];
  char16_t meterId[kUserDataChars];
  char16_t meterMode[kUserDataChars];
  char16_t meterVersion[kUserDataChars];
  char16_t meterLanguage[kUserDataChars];
  char16_t meterHardwareVersion[kUserDataChars];
};
static_assert(sizeof(USER_DATA_INFO) == 12 * 48 * 2);

// The results of CUpdateManager::CheckForUpdates.
inline constexpr int32_t kUpdateCheckDescribed = 1;
inline constexpr int32_t kUpdateCheckFailed = 0;
inline constexpr int32_t kUpdateCheckNotAsked = -1;

// The update interface. The operations are called in this order of slots;
// results are 1 for yes/success and 0 otherwise. A manager is destroyed only
// through ReleaseUpdatesManager.
class CUpdateManager {
 public:
  // Describes the PC application and the meter; each text (null counts as
  // empty) is copied and cut to 47 units.
  virtual void SetUserData(const char16_t* appId, const char16_t* userId, const char16_t* firmwareVersion,
                           const char16_t* appVersion, const char16_t* pcAppName, const char16_t* timeZone,
                           const char16_t* appLanguage, const char16_t* meterId, const char16_t* meterMode,
                           const char16_t* meterVersion, const char16_t* meterLanguage,
                           const char16_t* meterHardwareVersion) = 0;
  // Asks the service. kUpdateCheckDescribed (1) when the manager then holds
  // an update description: its availability byte says whether an update is
  // offered, so "no update" is a description with the byte 0. Otherwise
  // kUpdateCheckNotAsked when nothing could be sent (no access key is set,
  // or no user data), or kUpdateCheckFailed (0) when the service could not
  // be reached, refused the request or gave an answer the library cannot
  // read. A description held from an earlier check on the same manager
  // still counts as described.
  virtual int32_t CheckForUpdates() = 0;
  // Copies the held description into *out (1), or leaves it untouched (0).
  virtual int32_t GetUpdateInfo(UPDATE_INFO* out) = 0;
  // Always 0; nothing is sent.
  virtual int32_t DownloadFirmwareUpdate(int32_t* progress, int32_t* cancel) = 0;
  // Downloads, verifies and unpacks the software package into
  // "SoftwareUpdate/UpdatePack/" of the shared data folder and reports the
  // outcome to the service. *progress grows by the bytes received and a
  // nonzero *cancel stops the transfer; both are read and written atomically
  // (the caller's progress dialog uses them from another thread, also
  // atomically). 1 when the package was verified and unpacked.
  virtual int32_t DownloadSoftwareUpdate(int32_t* progress, int32_t* cancel) = 0;
  // 1 when the PC has a network interface up with an address (no host is
  // contacted).
  virtual int32_t IsInternetConnected() = 0;

 protected:
  ~CUpdateManager() = default;
};

extern "C" {
// A new manager, or null when it cannot be made.
CUpdateManager* GetUpdatesManager(void);
// Destroys *manager with everything it holds and sets *manager to null.
void ReleaseUpdatesManager(CUpdateManager** manager);
}

using GetUpdatesManagerFunction = CUpdateManager* (*)();
using ReleaseUpdatesManagerFunction = void (*)(CUpdateManager**);
