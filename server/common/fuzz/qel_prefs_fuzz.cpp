// libFuzzer target: the prefs readers. Any text must read without going past
// its end, and what the writers make of the values read must read back the
// same.

#include <cstdint>
#include <cstdlib>
#include <string>

#include "server/common/qel_prefs.h"

namespace {

void require(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text = qelPrefsText(reinterpret_cast<const char*>(data), size);

  QelServerPrefs server;
  parseQelServerPrefs(text, &server);
  require(server.uuid.size() <= kQelUUIDTextMax && (server.flags & ~kQelFlagsDefined) == 0);
  std::string written = formatQelServerPrefs(server);
  QelServerPrefs back;
  parseQelServerPrefs(qelPrefsText(written.data(), written.size()), &back);
  require(back.initialTcpPort == 5327 && back.tcpPort == server.tcpPort &&
          back.disableStereo == server.disableStereo && back.disableStrip == server.disableStrip &&
          back.flags == server.flags && back.uuid == server.uuid);

  QelFamilyPrefs family;
  parseQelFamilyPrefs(text, &family);
  require(family.launchPath.size() <= kLaunchPathMax);
  QelFamilyPrefs familyBack;
  parseQelFamilyPrefs(formatQelFamilyPrefs(family), &familyBack);
  require(familyBack.readMeter == family.readMeter);
  if (family.launchPath.find_first_of("\r\n") == std::string::npos) require(familyBack.launchPath == family.launchPath);

  // Any key: the first line of the input is the key, the rest the text.
  size_t cut = text.find('\n');
  if (cut != std::string_view::npos) {
    std::string_view key = text.substr(0, cut), rest = text.substr(cut + 1);
    int32_t n;
    uint32_t h;
    std::string s;
    readQelPrefsDecimal(rest, key, &n);
    readQelPrefsHex(rest, key, &h);
    if (readQelPrefsWord(rest, key, 51, &s)) require(!s.empty() && s.size() <= 51);
    if (readQelPrefsQuoted(rest, key, 1024, &s)) require(s.size() <= 1024);
  }
  return 0;
}
