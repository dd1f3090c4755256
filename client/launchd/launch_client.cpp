#include "client/launchd/launch_client.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <span>

#include "server/common/qel_common.h"
#include "server/common/qel_prefs.h"
#include "server/common/qel_protocol.h"

std::vector<std::string> launchPathsOf(std::string_view text) {
  std::vector<std::string> paths;
  if (text.find(';') == std::string_view::npos) {
    if (!text.empty()) paths.emplace_back(text);
    return paths;
  }
  char buffer[kLaunchPathBufferSize];
  std::string whole(text);
  copyString(buffer, whole.c_str(), sizeof buffer);
  std::string_view kept(buffer);
  // The cut shortened the last part unless it fell right on a ';'.
  const bool lastPartCut = text.size() > kept.size() && text[kept.size()] != ';';
  size_t start = 0;
  for (;;) {
    size_t semi = kept.find(';', start);
    std::string_view part = kept.substr(start, semi == std::string_view::npos ? std::string_view::npos : semi - start);
    if (part.empty()) break;
    if (semi == std::string_view::npos) {
      if (lastPartCut)
        qelLog(1, "QELlaunchClient: launch path cut off at %d characters, not opened\n",
               static_cast<int>(kLaunchPathBufferSize - 1));
      else
        paths.emplace_back(part);
      break;
    }
    paths.emplace_back(part);
    start = semi + 1;
  }
  return paths;
}

std::string resolveLaunchPath(const std::string& path, const std::string& folder) {
  // Relative paths name files of the program folder. Made absolute, no path
  // can be taken for an option by the program that opens it.
  if (!path.empty() && path[0] == '/') return path;
  return folder + path;
}

namespace {

// The file a launch path names, with every link followed and every ".."
// taken from the folder it really stands in (as the system opens it), or an
// empty path when it names nothing.
std::filesystem::path realLaunchPath(const std::string& path, const std::string& folder) {
  std::error_code ec;
  std::filesystem::path real = std::filesystem::canonical(resolveLaunchPath(path, folder), ec);
  return ec ? std::filesystem::path() : real;
}

}  // namespace

bool launchConfigured(const std::string& path, const std::string& folder, std::string* real, std::string* why) {
  namespace fs = std::filesystem;
  // The path is resolved before it is compared: read as text, ".." after a
  // link would name one file here and another one to the system.
  fs::path wanted = realLaunchPath(path, folder);
  if (wanted.empty()) {
    *why = "no such file";
    return false;
  }
  bool named = false;
  for (const char* family : {kQuintaraFamily, kVarloFamily, kClarivaneFamily}) {
    int64_t length = 0;
    char* text = readQelPrefsFileIn(folder.c_str(), family, &length);
    if (!text) continue;
    QelFamilyPrefs prefs;
    parseQelFamilyPrefs(qelPrefsText(text, static_cast<size_t>(length)), &prefs);
    QelFree(text);
    for (const std::string& each : launchPathsOf(prefs.launchPath))
      named = named || realLaunchPath(each, folder) == wanted;
  }
  if (!named) {
    *why = "the launch configuration does not name it";
    return false;
  }
  std::error_code ec;
  bool program = fs::is_regular_file(wanted, ec) && access(wanted.c_str(), X_OK) == 0;
  if (program) {
    fs::path home = fs::canonical(folder, ec);
    if (ec || std::mismatch(home.begin(), home.end(), wanted.begin(), wanted.end()).first != home.end()) {
      *why = "a program outside the program folder";
      return false;
    }
  }
  *real = wanted.string();
  return true;
}

QELlaunchClient::QELlaunchClient() {
  setClientKeyKind(ClientKeyKind::Launch);
  opener_ = [this](const std::string& path) {
    std::string real, why;
    if (!launchConfigured(path, programFolder(), &real, &why)) {
      qelLog(1, "QELlaunchClient: [%s] not opened: %s\n", path.c_str(), why.c_str());
      return false;
    }
    // Exactly the file that was checked is opened, not the path as sent.
    return shellOpen(real.c_str());
  };
}

QELlaunchClient::~QELlaunchClient() { stopClient(); }

void QELlaunchClient::setOpener(Opener opener) { opener_ = std::move(opener); }

// The daemon never connects a meter: these only say what happened.
void QELlaunchClient::QELCOnAttach(int clientRef, const char* serial) {
  std::printf("QELlaunchClient::QELCOnAttach clientRef %x  serialNo [%s]\n", clientRef, serial ? serial : "");
  std::fflush(stdout);
}

void QELlaunchClient::QELCOnConnect(int clientRef, int mode) {
  std::printf("QELlaunchClient::QELCOnConnect clientRef %x  mode %d\n", clientRef, mode);
  std::fflush(stdout);
}

void QELlaunchClient::QELOnSyncComplete(int clientRef, int error) {
  std::printf("QELlaunchClient::QELOnSyncComplete clientRef %x  error %d\n", clientRef, error);
  std::fflush(stdout);
}

void QELlaunchClient::QELOnDetach(int clientRef) {
  std::printf("QELlaunchClient::QELOnDetach clientRef %x\n", clientRef);
  std::fflush(stdout);
}

void QELlaunchClient::QELPrivDataMsg(int clientRef, const uint8_t* data, size_t length) {
  std::printf("QELlaunchClient::QELPrivDataMsg clientRef %x\n", clientRef);
  std::fflush(stdout);
  if (!data || length < 2) return;
  uint16_t subCode = static_cast<uint16_t>(data[0] | data[1] << 8);
  if (subCode != kClientPrivLaunchRequest) return;
  std::string text = decodePrivText(std::span<const uint8_t>(data + 2, length - 2));
  for (const std::string& path : launchPathsOf(text)) opener_(path);
}
