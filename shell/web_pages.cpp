/*
 * Builds the web addresses with their queries and the path of the user's guide. BuildWebPageUrl
 * gathers the language, version and unit texts from the helpers above it and percent-encodes each
 * value before joining them, so the separators "&" and "=" stay intact. Nothing is opened or sent
 * here; the callers get plain strings.
 */
#include "shell/web_pages.h"

#include <cstring>

#include "shell/app_config.h"
#include "shell/app_paths.h"
#include "shell/device_object.h"
#include "platform/process.h"

namespace {

constexpr const char* kUserManualFile = "TrevantUM.pdf";

}  // namespace

std::string FormatFileVersion(unsigned major, unsigned minor, unsigned patch, unsigned tweak, bool splashMode) {
  const std::string full = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch) + "." +
                           std::to_string(tweak);
  return splashMode ? full.substr(0, full.find('.', full.find('.') + 1)) : full;
}

std::string ProgramVersionText(bool splashMode) {
  return FormatFileVersion(QEL_PRODUCT_VERSION_MAJOR, QEL_PRODUCT_VERSION_MINOR, QEL_PRODUCT_VERSION_PATCH,
                           QEL_PRODUCT_VERSION_TWEAK, splashMode);
}

std::string GetMeterLanguageCode(int lang) {
  static constexpr const char* kCodes[] = {"en_US", "en_GB", "fr_FR", "fr_CA", "de_DE",
                                           "nl_NL", "it_IT", "es_ES", "es_MX"};
  // The bound must follow the table: nine codes, indexes 0 to 8.
  if (lang < 0 || lang > 8) return "";
  return kCodes[lang];
}

std::string BuildWebPageUrl(WebPage page, const std::string& base, const DeviceObject& record, bool meterData) {
  const std::string appLanguage = platform::percentEncode(GetLocalizedString(1000));
  const std::string version = platform::percentEncode(ProgramVersionText(false));
  // These stay empty without meterData; their keys still appear in the query, with no value.
  std::string meterLanguage, meterVersion, units;
  if (meterData) {
    meterLanguage = platform::percentEncode(GetMeterLanguageCode(record.lang));
    // strnlen stops at the field's size, so a version that fills the field without a terminating
    // zero is not read past its end.
    meterVersion = platform::percentEncode(std::string(record.softwareVersion,
                                                       strnlen(record.softwareVersion, sizeof(record.softwareVersion))));
    units = platform::percentEncode(GetLocalizedString(record.glucoseUnit != 0 ? 1180 : 1537));
  }
  const std::string common = "pcapplanguage=" + appLanguage + "&pcappversion=" + version +
                             "&meterlanguage=" + meterLanguage + "&meterswversion=" + meterVersion;
  switch (page) {
    case WebPage::Documentation: return base + "documentation?" + common + "&gunits=" + units;
    case WebPage::Learn: return base + "learn?" + common + "&gunits=" + units;
    // Home leaves out both versions and the unit, so it does not use the common part.
    case WebPage::Home: return base + "?pcapplanguage=" + appLanguage + "&meterlanguage=" + meterLanguage;
    case WebPage::LearnMore: break;
  }
  // LearnMore breaks out of the switch to get here, and its query carries no glucose unit.
  return base + "learnmore?" + common;
}

std::string GetUserManualPath() { return GetModuleFolder() + kUserManualFile; }
