#pragma once
// The three requests to the update service (form posts): the version check,
// the package URL and the status report.
//
// Bodies are "name=value" pairs joined by '&' in a fixed order. Every value
// is percent-encoded as UTF-8 except the access key, which is stored in its
// encoded form and sent exactly as stored.

#include <functional>
#include <optional>
#include <string>

#include "update/check_answer.h"
#include "update/patchwell.h"
#include "update/update_settings.h"
#include "update/web_transfer.h"

namespace patchwell {

inline constexpr const char* kAppId = "0002";
inline constexpr int kStatusUnpacked = 3;
inline constexpr int kStatusFailed = 4;

// What the requests say of this PC, made afresh for every request.
struct PcDescription {
  std::string osName;       // "linux"
  std::string osVersion;    // kernel "major.minor"
  std::string processor;    // Windows processor type number: 8664 x86-64, 586 x86, else 0
  std::string servicePack;  // always empty
  std::string dateTime;     // UTC "YYYY-MM-DD HH-MM-SS"
  std::string ipAddress;    // first IPv4 address of an interface that is up, not loopback
};
PcDescription DescribePc();

// True when an interface other than the loopback is up and running with an
// address (no host is contacted).
bool HasNetworkConnection();

// Percent-encoding of a form value: letters, digits and "-._~" stay, every
// other byte becomes "%XX".
std::string FormEncode(std::string_view value);

// A UTF-16 text as UTF-8; an unpaired surrogate becomes U+FFFD.
std::string ToUtf8(std::u16string_view text);

class CUpdateService {
 public:
  explicit CUpdateService(const UPDATE_SETTINGS& settings) : settings_(settings), web_(settings.transfer) {}

  // The current user data (owned by the manager); null until it is set.
  void SetUserData(const USER_DATA_INFO* user) { user_ = user; }

  // What a version check came to.
  enum class CheckOutcome {
    kDescribed,  // the answer gave a description, which replaces the held one
    kNotAsked,   // nothing was sent: no user data or no access key
    kFailed,     // no answer, an error answer, or one that cannot be read
  };
  // Posts the check. An answer with too few fields is logged and counts as
  // failed.
  CheckOutcome CheckVersion();
  // False (and logged) when no access key is set.
  bool ServiceConfigured();
  const std::optional<UpdateDescription>& description() const { return description_; }

  // True with the answer as the package URL.
  bool RequestPackageUrl(const std::u16string& version, std::string& url);
  // Reports 3 (verified and unpacked) or 4 (failed); the answer is not read.
  void ReportDownloadStatus(const std::u16string& version, int status);

  CWebTransfer& transfer() { return web_; }

  // Test seam: the PC description the requests use.
  void SetPcDescriberForTesting(std::function<PcDescription()> describe) { describe_ = std::move(describe); }

 private:
  PcDescription pc() const { return describe_ ? describe_() : DescribePc(); }

  const UPDATE_SETTINGS& settings_;
  CWebTransfer web_;
  const USER_DATA_INFO* user_ = nullptr;
  std::optional<UpdateDescription> description_;
  std::function<PcDescription()> describe_;
};

}  // namespace patchwell
