#pragma once
// QELlaunchClient: the launch daemon's client. It stays logged in to the
// server with the launch key and, for every launch request the server sends
// (a meter has attached whose family's prefs ask for a launch), opens each
// program or document that the request names. Programs are started
// themselves and documents go to the desktop's default application, always
// with an argument vector, never through a shell.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "client/qelclient/qel_client.h"

// Size of the launch-path buffer: a launch text with several paths is cut to
// one character less before it is split.
inline constexpr size_t kLaunchPathBufferSize = 1024;

// The paths of a launch text, in order. A text without ';' is one path. A
// text with ';' is cut to 1023 characters and split at each ';'; the walk
// ends at the end of the text or at the first empty part. A last part that
// the cut shortened is not a path and is left out.
std::vector<std::string> launchPathsOf(std::string_view text);

// The path to open for a launch path: an absolute path as it stands, a
// relative one below the program folder (folder with its trailing '/').
std::string resolveLaunchPath(const std::string& path, const std::string& folder);

// The launch rule: a path is opened only when the installation's launch
// configuration names it, that is when it is one of the launch paths of a
// meter family's prefs file in the program folder (folder, with its trailing
// '/'), relative paths taken below that folder; and a program (an executable
// file) only when it lies in the program folder. Paths are compared as the
// system resolves them (links followed, ".." taken from the folder a link
// leads to), never as text. True with the resolved path, the one to open,
// in *real; a document it names goes to the desktop's opener. False, with
// the reason in *why, for anything else.
bool launchConfigured(const std::string& path, const std::string& folder, std::string* real, std::string* why);

class QELlaunchClient : public QELClient {
 public:
  // Opens one path; true when it was opened.
  using Opener = std::function<bool(const std::string& path)>;

  // Logs in with the launch key of the keys file in the program folder.
  QELlaunchClient();
  ~QELlaunchClient() override;

  // Test seam: replaces what opens a path (default: launchConfigured, then
  // shellOpen of the path it resolved).
  void setOpener(Opener opener);

  void QELCOnAttach(int clientRef, const char* serial) override;
  void QELCOnConnect(int clientRef, int mode) override;
  void QELOnSyncComplete(int clientRef, int error) override;
  void QELOnDetach(int clientRef) override;
  // Opens the paths of a kClientPrivLaunchRequest; other messages are
  // ignored.
  void QELPrivDataMsg(int clientRef, const uint8_t* data, size_t length) override;

 private:
  Opener opener_;
};
