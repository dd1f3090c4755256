/*
 * Keeps the state behind the exported calls: the settings, the user's details and the last update
 * description received. SetUserData has to come before a check, since the service asks nothing
 * without user details. A successful CheckForUpdates stores the description that GetUpdateInfo
 * copies out and that DownloadSoftwareUpdate takes the version and size from. These calls run
 * inside guarded, which turns an exception into a log line and the result 0.
 */
#include "update/update_manager.h"

#include <algorithm>
#include <cstring>
#include <exception>

#include "update/library_services.h"
#include "update/package.h"

namespace patchwell {
namespace {

// Copies the text's first units (at most size - 1) into the field and
// zero-fills the rest; a null text counts as empty.
void CopyFixedText(char16_t* field, size_t size, const char16_t* text) {
  // Stopping at size - 1 leaves room for the terminator: with a size of 4 and the text "abcdef", n
  // ends at 3 and the fill writes one zero.
  size_t n = 0;
  if (text)
    while (n + 1 < size && text[n] != 0) ++n;
  if (n > 0) std::memcpy(field, text, n * sizeof(char16_t));
  std::fill(field + n, field + size, char16_t{0});
}

template <size_t N>
void copyText(char16_t (&field)[N], const std::u16string& text) {
  CopyFixedText(field, N, text.c_str());
}

// Runs an operation so that no exception leaves the library.
template <typename F>
int32_t guarded(const char* what, F&& operation) {
  // Both handlers fall through to the final return, so an operation run here has to use 0 for
  // failure.
  try {
    return operation();
  } catch (const std::exception& e) {
    Log(2, std::string(what) + " failed: " + e.what());
  } catch (...) {
    Log(2, std::string(what) + " failed");
  }
  return 0;
}

}  // namespace

UpdateManager::UpdateManager(UPDATE_SETTINGS settings)
    : settings_(std::make_unique<UPDATE_SETTINGS>(std::move(settings))),
      service_(std::make_unique<CUpdateService>(*settings_)) {}

void UpdateManager::SetUserData(const char16_t* appId, const char16_t* userId, const char16_t* firmwareVersion,
                                const char16_t* appVersion, const char16_t* pcAppName, const char16_t* timeZone,
                                const char16_t* appLanguage, const char16_t* meterId, const char16_t* meterMode,
                                const char16_t* meterVersion, const char16_t* meterLanguage,
                                const char16_t* meterHardwareVersion) {
  guarded("SetUserData", [&] {
    Log(1, "User data info ");
    auto user = std::make_unique<USER_DATA_INFO>();
    const std::pair<char16_t*, const char16_t*> fields[] = {
        {user->appId, appId},           {user->userId, userId},
        {user->firmwareVersion, firmwareVersion}, {user->appVersion, appVersion},
        {user->pcAppName, pcAppName},   {user->timeZone, timeZone},
        {user->appLanguage, appLanguage}, {user->meterId, meterId},
        {user->meterMode, meterMode},   {user->meterVersion, meterVersion},
        {user->meterLanguage, meterLanguage}, {user->meterHardwareVersion, meterHardwareVersion}};
    for (const auto& [to, from] : fields) CopyFixedText(to, kUserDataChars, from);
    // The service gets the new block before the assignment below frees the old one. Moving the
    // unique_ptr does not change the block's address.
    service_->SetUserData(user.get());
    user_ = std::move(user);
    return 0;
  });
}

int32_t UpdateManager::CheckForUpdates() {
  // An exception counts as a failed check (guarded's 0).
  return guarded("CheckForUpdates", [&] {
    const CUpdateService::CheckOutcome outcome = service_->CheckVersion();
    // A check without a new description leaves the earlier one in place, and the call then still
    // reports kUpdateCheckDescribed.
    if (outcome == CUpdateService::CheckOutcome::kDescribed) software_ = service_->description();
    if (software_) {
      Log(1, "Updates available info");
      return kUpdateCheckDescribed;
    }
    return outcome == CUpdateService::CheckOutcome::kNotAsked ? kUpdateCheckNotAsked : kUpdateCheckFailed;
  });
}

int32_t UpdateManager::GetUpdateInfo(UPDATE_INFO* out) {
  return guarded("GetUpdateInfo", [&] {
    if (!software_ || !out) return 0;
    const UpdateDescription& d = *software_;
    // The size includes the terminator: a text of 5 units takes 12 bytes.
    const size_t bytes = (d.description.size() + 1) * sizeof(char16_t);
    // Allocated before any field is written, so a failure here leaves the caller's structure as it
    // was.
    auto* description = static_cast<char16_t*>(std::malloc(bytes));
    if (!description) return 0;
    std::memcpy(description, d.description.c_str(), bytes);
    out->available = d.available;
    out->number = d.number;
    copyText(out->version, d.version);
    copyText(out->firmwareVersion, d.firmwareVersion);
    copyText(out->text, d.text);
    copyText(out->sizeText, d.sizeText);
    // The previous text is released with free, so the caller must pass a description that is null
    // or came from malloc, such as one set by an earlier call.
    std::free(out->description);
    out->description = description;
    Log(1, "Update info retrieved.");
    return 1;
  });
}

int32_t UpdateManager::DownloadFirmwareUpdate(int32_t*, int32_t*) { return 0; }

int32_t UpdateManager::DownloadSoftwareUpdate(int32_t* progress, int32_t* cancel) {
  return guarded("DownloadSoftwareUpdate", [&] {
    if (!software_) return 0;
    const std::u16string version = software_->version;
    std::string url;
    // The address is requested anew for each download, for the version in the stored description.
    if (!service_->RequestPackageUrl(version, url)) return 0;
    // The expected size is taken from the number in the description's size text, not from the
    // service's answer about the address.
    const int64_t declared = LeadingNumber(ToUtf8(software_->sizeText));
    return RunSoftwareDownload(*settings_, *service_, url, version, declared, progress, cancel);
  });
}

int32_t UpdateManager::IsInternetConnected() { return HasNetworkConnection() ? 1 : 0; }

}  // namespace patchwell
