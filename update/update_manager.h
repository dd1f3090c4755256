/*
 * Declares the class that joins the settings, the update service and the results kept between
 * calls. It owns all of them, and a description has to be fetched by CheckForUpdates before
 * GetUpdateInfo or DownloadSoftwareUpdate can succeed.
 */
#pragma once
// The update manager behind the library's exports.

#include <memory>
#include <optional>

#include "update/check_answer.h"
#include "update/patchwell.h"
#include "update/update_service.h"
#include "update/update_settings.h"

namespace patchwell {

class UpdateManager final : public CUpdateManager {
 public:
  explicit UpdateManager(UPDATE_SETTINGS settings);
  ~UpdateManager() = default;

  void SetUserData(const char16_t* appId, const char16_t* userId, const char16_t* firmwareVersion,
                   const char16_t* appVersion, const char16_t* pcAppName, const char16_t* timeZone,
                   const char16_t* appLanguage, const char16_t* meterId, const char16_t* meterMode,
                   const char16_t* meterVersion, const char16_t* meterLanguage,
                   const char16_t* meterHardwareVersion) override;
  int32_t CheckForUpdates() override;
  int32_t GetUpdateInfo(UPDATE_INFO* out) override;
  int32_t DownloadFirmwareUpdate(int32_t* progress, int32_t* cancel) override;
  int32_t DownloadSoftwareUpdate(int32_t* progress, int32_t* cancel) override;
  int32_t IsInternetConnected() override;

  CUpdateService& service() { return *service_; }
  // Null until SetUserData has succeeded; the next successful SetUserData frees the block, so the
  // pointer must not be kept across it.
  const USER_DATA_INFO* userData() const { return user_.get(); }

 private:
  // Members in this order: the service refers to the settings.
  std::unique_ptr<UPDATE_SETTINGS> settings_;
  std::unique_ptr<CUpdateService> service_;
  std::unique_ptr<USER_DATA_INFO> user_;
  // Empty until a check brings a description; later checks replace it but do not clear it.
  std::optional<UpdateDescription> software_;
};

}  // namespace patchwell
