/*
 * Talks to the update service through form posts and gathers the facts about this computer that go
 * into them. CheckVersion, RequestPackageUrl and ReportDownloadStatus share one path: they stop
 * without user details or an access key, build the fields with FormBody and post them to the
 * address for that request. Text held as UTF-16 passes through ToUtf8 and then FormEncode on its
 * way into the body. The interface walk serves both the reported IP address and the connection
 * test.
 */
#include "update/update_service.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/utsname.h>

#include <cstdio>
#include <ctime>

#include "shell/text_convert.h"
#include "update/library_services.h"

namespace patchwell {
namespace {

// The bound comes first in the test, so an array filled to its end without a terminator is read no
// further than its last unit.
std::u16string field(const char16_t (&text)[kUserDataChars]) {
  size_t n = 0;
  while (n < kUserDataChars && text[n] != 0) ++n;
  return std::u16string(text, n);
}

// Builds "name=value&name=value..."; values are encoded unless said not to.
class FormBody {
 public:
  FormBody& add(const char* name, std::string_view value) { return raw(name, FormEncode(value)); }
  FormBody& add(const char* name, const char16_t (&value)[kUserDataChars]) {
    return add(name, ToUtf8(field(value)));
  }
  FormBody& raw(const char* name, std::string_view value) {
    // The separator goes in front of every pair but the first: adding a = "x y" and then b = "1"
    // gives "a=x%20y&b=1".
    if (!text_.empty()) text_ += '&';
    text_ += name;
    text_ += '=';
    text_.append(value);
    return *this;
  }
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

// Calls visit with each address of an interface that is up and not the
// loopback, until visit returns true.
template <typename Visit>
void forEachOutsideAddress(Visit visit) {
  struct ifaddrs* list = nullptr;
  // With no list nothing is visited, so the callers keep their starting values: an empty address,
  // or not connected.
  if (::getifaddrs(&list) != 0) return;
  for (struct ifaddrs* a = list; a; a = a->ifa_next) {
    // An interface may have no address at all, so the pointer is tested before visit, whose
    // callers read the address family through it.
    if (a->ifa_addr && (a->ifa_flags & IFF_UP) && !(a->ifa_flags & IFF_LOOPBACK) && visit(*a)) break;
  }
  ::freeifaddrs(list);
}

std::string firstIpv4Address() {
  std::string out;
  forEachOutsideAddress([&out](const struct ifaddrs& a) {
    if (a.ifa_addr->sa_family != AF_INET) return false;
    char text[INET_ADDRSTRLEN];
    const auto* in = reinterpret_cast<const struct sockaddr_in*>(a.ifa_addr);
    if (::inet_ntop(AF_INET, &in->sin_addr, text, sizeof text)) out = text;
    // Ends the walk once an address has been turned into text; if that failed, the next interface
    // is tried.
    return !out.empty();
  });
  return out;
}

}  // namespace

PcDescription DescribePc() {
  PcDescription pc;
  pc.osName = "linux";
  pc.processor = "0";
  struct utsname u {};
  if (::uname(&u) == 0) {
    // The zeros stand if the release does not start with numbers. A release such as
    // "5.15.0-generic" gives "5.15".
    int major = 0, minor = 0;
    std::sscanf(u.release, "%d.%d", &major, &minor);
    pc.osVersion = std::to_string(major) + "." + std::to_string(minor);
    const std::string machine = u.machine;
    // Machines not matched here keep the "0" set above. The second test covers i386 to i686, which
    // are all reported as "586".
    if (machine == "x86_64") pc.processor = "8664";
    else if (machine.size() == 4 && machine[0] == 'i' && machine.substr(2) == "86") pc.processor = "586";
  }
  const time_t now = std::time(nullptr);
  struct tm utc {};
  ::gmtime_r(&now, &utc);
  char stamp[64];
  // The stamp is in UTC and has hyphens in the time as well, as in "2013-07-24 10-00-00".
  std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d-%02d-%02d", utc.tm_year + 1900, utc.tm_mon + 1,
                utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
  pc.dateTime = stamp;
  pc.ipAddress = firstIpv4Address();
  return pc;
}

// Looks at the local interfaces and contacts no host: one that is up, running, not the loopback
// and has an IPv4 or IPv6 address is enough.
bool HasNetworkConnection() {
  bool connected = false;
  forEachOutsideAddress([&connected](const struct ifaddrs& a) {
    const int family = a.ifa_addr->sa_family;
    // Each visit overwrites the result, which works because the walk stops at the first true.
    connected = (a.ifa_flags & IFF_RUNNING) && (family == AF_INET || family == AF_INET6);
    return connected;
  });
  return connected;
}

// Works on bytes, so a character of several UTF-8 bytes becomes several escapes: C3 A9 turns into
// "%C3%A9". A space becomes "%20", not '+'.
std::string FormEncode(std::string_view value) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(value.size());
  for (char c : value) {
    // char may be signed; without the cast a byte from 0x80 up could give a negative index into
    // kHex.
    const auto b = static_cast<unsigned char>(c);
    if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || c == '-' || c == '.' ||
        c == '_' || c == '~') {
      out += c;
    } else {
      out += '%';
      out += kHex[b >> 4];
      out += kHex[b & 0xF];
    }
  }
  return out;
}

// Replaces each surrogate that has no partner with U+FFFD before converting, so WideToUtf8
// receives well-formed UTF-16. The pair D83D DE00 is kept, while D83D followed by a letter becomes
// FFFD and the letter stays.
std::string ToUtf8(std::u16string_view text) {
  std::u16string clean(text);
  for (size_t i = 0; i < clean.size(); ++i) {
    const char16_t u = clean[i];
    const bool high = u >= 0xD800 && u <= 0xDBFF;
    const bool nextLow = i + 1 < clean.size() && clean[i + 1] >= 0xDC00 && clean[i + 1] <= 0xDFFF;
    // Steps over the low half as well; otherwise the next round would take it for a lone one and
    // replace it.
    if (high && nextLow) ++i;
    else if (high || (u >= 0xDC00 && u <= 0xDFFF)) clean[i] = 0xFFFD;
  }
  return WideToUtf8(clean);
}

// Without an access key the service cannot answer, so the user's and the
// meter's details are not sent at all.
bool CUpdateService::ServiceConfigured() {
  if (!settings_.accessKey.empty()) return true;
  Log(2, "No update service key is set: the update service is not asked");
  return false;
}

CUpdateService::CheckOutcome CUpdateService::CheckVersion() {
  // Returning here also ensures that user_ can be read in all the lines below. kNotAsked tells the
  // caller that nothing was sent, unlike kFailed.
  if (!user_ || !ServiceConfigured()) return CheckOutcome::kNotAsked;
  const PcDescription p = pc();
  FormBody body;
  // The key goes in through raw, exactly as the settings hold it, while the other values are
  // encoded.
  body.add("appID", kAppId).raw("seckey", settings_.accessKey);
  body.add("frmVersion", user_->firmwareVersion).add("appVersion", user_->appVersion);
  body.add("osName", p.osName).add("osVersion", p.osVersion).add("processorVersion", p.processor);
  body.add("servicePackVer", p.servicePack).add("pcAppName", user_->pcAppName);
  body.add("pcAppTimeZone", user_->timeZone).add("pcAppLanguage", user_->appLanguage);
  body.add("meterID", user_->meterId).add("meterMode", user_->meterMode).add("meterVersion", user_->meterVersion);
  body.add("meterLang", user_->meterLanguage).add("meterHardwareVersion", user_->meterHardwareVersion);
  std::string answer;
  if (web_.PostForm(settings_.checkAddress, body.text(), answer) != kReceived) return CheckOutcome::kFailed;
  // Parsing into a local keeps the stored description unchanged unless the answer holds a complete
  // new one.
  UpdateDescription parsed;
  switch (ParseCheckAnswer(answer, parsed)) {
    case CheckAnswer::kDescription:
      description_ = std::move(parsed);
      return CheckOutcome::kDescribed;
    case CheckAnswer::kTooFewFields:
      // This case is logged, while an answer without a description ends quietly; both count as a
      // failed check.
      Log(2, "Invalid Server response for check version");
      break;
    case CheckAnswer::kNoDescription:
      break;
  }
  return CheckOutcome::kFailed;
}

bool CUpdateService::RequestPackageUrl(const std::u16string& version, std::string& url) {
  if (!user_ || !ServiceConfigured()) return false;
  const PcDescription p = pc();
  FormBody body;
  body.add("appID", kAppId).raw("seckey", settings_.accessKey).add("version", ToUtf8(version));
  body.add("dateTime", p.dateTime).add("userID", user_->userId).add("meterID", user_->meterId);
  body.add("ip", p.ipAddress);
  std::string answer;
  if (web_.PostForm(settings_.urlAddress, body.text(), answer) != kReceived) return false;
  // The whole answer is taken as the address. On every path that returns false, url keeps the
  // value it had.
  url = answer;
  return true;
}

void CUpdateService::ReportDownloadStatus(const std::u16string& version, int status) {
  if (!user_ || !ServiceConfigured()) return;
  const PcDescription p = pc();
  FormBody body;
  body.add("appID", kAppId).raw("seckey", settings_.accessKey).add("userID", user_->userId);
  body.add("dateTime", p.dateTime).add("currentVersion", ToUtf8(version));
  body.add("downloadStatus", std::to_string(status)).add("ipAddress", p.ipAddress);
  body.add("osName", p.osName).add("osVersion", p.osVersion).add("processorVersion", p.processor);
  body.add("servicePackVer", p.servicePack).add("pcAppName", user_->pcAppName);
  body.add("pcAppTimeZone", user_->timeZone).add("pcAppLanguage", user_->appLanguage);
  body.add("meterID", user_->meterId).add("meterModel", user_->meterMode);
  body.add("meterVersion", user_->meterVersion).add("meterLang", user_->meterLanguage);
  body.add("meterHardwareVersion", user_->meterHardwareVersion);
  std::string answer;
  // Neither the result nor the answer is looked at, so a report that does not get through leaves
  // the caller unaffected.
  web_.PostForm(settings_.statusAddress, body.text(), answer);
}

}  // namespace patchwell
