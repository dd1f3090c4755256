/*
 * Turns the loaded configuration into one UPDATE_SETTINGS value: the three servlet addresses share
 * a single base address, whose host also stands in for a missing download host.
 */
#include "update/update_settings.h"

#include "shell/app_paths.h"
#include "update/library_services.h"

namespace patchwell {

std::string AddressHost(const std::string& address) {
  constexpr std::string_view kScheme = "https://";
  if (address.compare(0, kScheme.size(), kScheme) != 0) return {};
  std::string authority = address.substr(kScheme.size());
  authority = authority.substr(0, authority.find('/'));
  if (!authority.empty() && authority.front() == '[') return authority.substr(0, authority.find(']') + 1);
  return authority.substr(0, authority.find(':'));
}

UPDATE_SETTINGS LoadUpdateSettings() {
  UPDATE_SETTINGS s;
  std::string address = ConfigValue("updateServiceAddress");
  if (address.empty()) address = kDefaultServiceAddress;
  while (!address.empty() && address.back() == '/') address.pop_back();
  // Each path brings its own leading slash, hence the trimming above.
  s.checkAddress = address + kCheckServletPath;
  s.urlAddress = address + kUrlServletPath;
  s.statusAddress = address + kStatusServletPath;
  s.accessKey = ConfigValue("updateServiceKey");
  s.downloadHost = ConfigValue("updateDownloadHost");
  if (s.downloadHost.empty()) s.downloadHost = AddressHost(address);
  s.transfer.caBundle = ConfigValue("updateCaBundle");
  s.baseFolder = GetSharedDataFolder();
  return s;
}

}  // namespace patchwell
