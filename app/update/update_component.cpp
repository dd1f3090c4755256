#include "app/update/update_component.h"

#include <dlfcn.h>
#include <langinfo.h>

#include <clocale>

#include "shell/app_config.h"
#include "shell/app_log.h"
#include "shell/device_object.h"
#include "shell/text_convert.h"
#include "app/update/update_host.h"

namespace {

// How the library is opened. Under AddressSanitizer it stays mapped after
// dlclose: the leak check at exit reads the thread-local blocks the
// library's dependencies (the TLS stack of the download code) had, and
// crashes now and then on those of an unloaded library.
constexpr int kOpenFlags = RTLD_NOW | RTLD_LOCAL
#if defined(__SANITIZE_ADDRESS__)
                           | RTLD_NODELETE
#endif
    ;

}  // namespace

UpdatesComponent::UpdatesComponent(const std::string& libraryPath) {
  handle_ = ::dlopen(libraryPath.c_str(), kOpenFlags);
  if (!handle_) throw UpdatesComponentError(kTextLibraryLoadFailed);
  auto get = reinterpret_cast<GetUpdatesManagerFunction>(::dlsym(handle_, "GetUpdatesManager"));
  release_ = reinterpret_cast<ReleaseUpdatesManagerFunction>(::dlsym(handle_, "ReleaseUpdatesManager"));
  manager_ = get ? get() : nullptr;
  if (!get || !release_ || !manager_) {
    // Nothing of the library is used any more: it goes at once.
    if (manager_ && release_) release_(&manager_);
    ::dlclose(handle_);
    handle_ = nullptr;
    throw UpdatesComponentError(kTextLibraryInitFailed);
  }
}

UpdatesComponent::UpdatesComponent(CUpdateManager* manager, ReleaseUpdatesManagerFunction release)
    : manager_(manager), release_(release) {
  if (!manager_) throw UpdatesComponentError(kTextLibraryInitFailed);
}

UpdatesComponent::~UpdatesComponent() {
  if (release_ && manager_) release_(&manager_);
  if (handle_) ::dlclose(handle_);
}

bool UpdatesComponent::IsInternetConnected() { return manager_ && manager_->IsInternetConnected() != 0; }

int UpdatesComponent::QueryUpdate(const DeviceObject& hostRecord, const UpdateQueryFacts& facts,
                                  const std::string& versionOverride) {
  if (!manager_) return 0;
  const std::vector<std::u16string> d = BuildUpdateUserData(hostRecord, facts, versionOverride);
  manager_->SetUserData(d[0].c_str(), d[1].c_str(), d[2].c_str(), d[3].c_str(), d[4].c_str(), d[5].c_str(),
                        d[6].c_str(), d[7].c_str(), d[8].c_str(), d[9].c_str(), d[10].c_str(), d[11].c_str());
  return manager_->CheckForUpdates();
}

bool UpdatesComponent::GetUpdateInfo(UPDATE_INFO* info) { return manager_ && manager_->GetUpdateInfo(info) != 0; }

int UpdatesComponent::DownloadSoftwareUpdate(int32_t* received, int32_t* cancel, int startDownload) {
  if (!manager_) return 0;
  if (startDownload == 0) return 1;
  return manager_->DownloadSoftwareUpdate(received, cancel);
}

UpdateAnswer ReadUpdateAnswer(UpdatesComponent& component, int asked, UPDATE_INFO* info) {
  if (asked == kUpdateCheckNotAsked) return UpdateAnswer::kNotAsked;
  // A described check whose description cannot be read counts as failed.
  if (asked != kUpdateCheckDescribed || !component.GetUpdateInfo(info)) return UpdateAnswer::kFailed;
  return info->available != 0 ? UpdateAnswer::kAvailable : UpdateAnswer::kNone;
}

std::vector<std::u16string> BuildUpdateUserData(const DeviceObject& hostRecord, const UpdateQueryFacts& facts,
                                                const std::string& versionOverride) {
  const std::string version = versionOverride.empty() ? facts.programVersion : versionOverride;
  // Without the meter's data both parts are empty and the text is the
  // point alone.
  std::string firmware;
  if (facts.meterData)
    firmware = FieldText(hostRecord.softwareVersion) + "." + std::to_string(hostRecord.firmwareBuild);
  else
    firmware = ".";
  if (facts.legacyMeter) firmware = "WJ_" + firmware;
  const std::string where = facts.serverIdentity.empty() ? GetUserCountryName() : facts.serverIdentity;
  const std::string hardware = std::to_string(hostRecord.hardwareVersion);
  return {u"1024",
          u"100",
          Utf8ToUtf16(firmware),
          Utf8ToUtf16(version),
          Utf8ToUtf16(facts.productName),
          Utf8ToUtf16(where),
          Utf8ToUtf16(GetAppLanguageName(GetLayoutLanguage())),
          Utf8ToUtf16(FieldText(hostRecord.serial)),
          u"",
          u"",
          Utf8ToUtf16(facts.meterLanguageCode),
          Utf8ToUtf16(hardware)};
}

std::string GetAppLanguageName(const std::string& code) {
  if (code == "EN_US" || code == "EN_GB") return "English";
  if (code == "DE_DE") return "German";
  if (code == "FR_FR" || code == "FR_CA") return "French";
  if (code == "ES_ES" || code == "ES_US") return "Spanish";
  if (code == "IT_IT") return "Italian";
  if (code == "NL_NL") return "Dutch";
  return {};
}

std::string GetUserCountryName() {
  // The territory of the user's locale ("Germany", "USA").
  locale_t locale = ::newlocale(LC_ALL_MASK, "", static_cast<locale_t>(0));
  if (!locale) return {};
  std::string name = ::nl_langinfo_l(_NL_IDENTIFICATION_TERRITORY, locale);
  ::freelocale(locale);
  if (name == "ISO") name.clear();  // the plain C locale names no country
  return Utf8Prefix(name, 20);
}
