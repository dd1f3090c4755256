/*
 * Runs a per-user background process that keeps one launch client connected, and can also write
 * the desktop entry that starts that process at login. The arguments are checked first, so an
 * install request neither takes the instance lock nor starts a client. The daemon path enters the
 * program folder, takes the lock, blocks the stop signals and then creates and starts the client;
 * the main thread sleeps until a stop signal arrives and shuts the client down. The install path
 * builds the entry from the program's own path and puts it in place through a temporary file and a
 * rename.
 */
#include "client/launchd/launch_daemon.h"

#include <pthread.h>
#include <pwd.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <new>

#include "client/launchd/launch_client.h"
#include "platform/process.h"
#include "platform/single_instance.h"
#include "server/common/qel_common.h"
#include "server/common/qel_protocol.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kProgramName = "zrvlaunchd";
constexpr const char* kAutostartFileName = "zrvlaunchd.desktop";

void usage(std::FILE* to) {
  std::fprintf(to,
               "usage: zrvlaunchd [install]\n"
               "  (no argument)  run the launch daemon: opens the companion program when a\n"
               "                 meter is attached (one instance per user)\n"
               "  install        write the desktop autostart entry that starts the daemon at\n"
               "                 login, and say what was written\n");
}

// An unset, empty or relative $HOME falls back to the password database's entry for the real user
// id.
std::string homeFolder() {
  const char* home = std::getenv("HOME");
  if (home && home[0] == '/') return home;
  if (passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
  return {};
}

}  // namespace

std::string launchDaemonLockName() { return std::string(kProgramName) + "-" + std::to_string(getuid()); }

// Two escapes stack: '$' becomes \$ by the quoting and \\$ by the string escape, and a single
// backslash ends up as four. On false *value is left as it was.
bool desktopExecValue(const std::string& path, std::string* value) {
  // The argument is quoted, with '"', '`', '$' and '\' escaped inside the
  // quotes; then the whole value is escaped as a desktop string ('\' doubled)
  // and '%' doubled, so that it is not taken for a field code.
  std::string arg = "\"";
  for (char c : path) {
    // Without the cast, UTF-8 bytes above 0x7F would be negative where char is signed and be
    // refused as control characters.
    auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) return false;
    if (c == '"' || c == '`' || c == '$' || c == '\\') arg += '\\';
    arg += c;
  }
  arg += '"';
  value->clear();
  // This pass must come second, because it also doubles the backslashes that the quoting added.
  for (char c : arg) {
    if (c == '\\')
      *value += "\\\\";
    else if (c == '%')
      *value += "%%";
    else
      *value += c;
  }
  return true;
}

bool autostartEntryText(const std::string& path, std::string* text) {
  std::string exec;
  if (!desktopExecValue(path, &exec)) return false;
  *text =
      "[Desktop Entry]\n"
      "Type=Application\n"
      "Name=zrvlaunchd\n"
      "Comment=Opens the meter companion when a meter is attached\n"
      "Exec=" +
      exec +
      "\n"
      "Terminal=false\n"
      "NoDisplay=true\n"
      "X-GNOME-Autostart-enabled=true\n";
  return true;
}

std::string autostartFolder() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  // A relative or empty XDG_CONFIG_HOME counts as unset.
  std::string base = (config && config[0] == '/') ? std::string(config) : homeFolder() + "/.config";
  return base + "/autostart";
}

int installAutostart(std::ostream& out, std::ostream& err) {
  std::string program = platform::programPath();
  if (program.empty()) {
    err << "zrvlaunchd: cannot tell where this program is\n";
    return 1;
  }
  std::string text;
  if (!autostartEntryText(program, &text)) {
    err << "zrvlaunchd: the program's path holds a control character; no autostart entry can start it\n";
    return 1;
  }
  fs::path folder = autostartFolder();
  if (folder.is_relative()) {
    err << "zrvlaunchd: no home folder to write the autostart entry in\n";
    return 1;
  }
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) {
    err << "zrvlaunchd: cannot create " << folder.string() << ": " << ec.message() << "\n";
    return 1;
  }
  fs::path file = folder / kAutostartFileName;
  // The temporary file lies in the same folder, so the rename stays on one file system and
  // replaces an older entry in one step.
  fs::path temp = folder / (std::string(kAutostartFileName) + ".new");
  {
    std::ofstream f(temp, std::ios::binary | std::ios::trunc);
    f << text;
    // Closing before the test brings out write errors that appear at the flush, such as a full
    // disk.
    f.close();
    if (!f) {
      err << "zrvlaunchd: cannot write " << temp.string() << "\n";
      fs::remove(temp, ec);
      return 1;
    }
  }
  fs::rename(temp, file, ec);
  if (ec) {
    // The message is built before the remove below, which overwrites ec.
    err << "zrvlaunchd: cannot write " << file.string() << ": " << ec.message() << "\n";
    fs::remove(temp, ec);
    return 1;
  }
  out << "zrvlaunchd: wrote the autostart entry " << file.string() << ":\n" << text;
  return 0;
}

int runLaunchDaemon(int argc, char** argv) {
  if (argc > 1) {
    std::string arg = argv[1];
    // With further arguments after "install" this falls through to the usage error and exit code
    // 2.
    if (arg == "install" && argc == 2) return installAutostart(std::cout, std::cerr);
    if (arg == "-h" || arg == "--help") {
      usage(stdout);
      return 0;
    }
    usage(stderr);
    return 2;
  }

  // Relative launch paths and the program's files are found in its folder.
  if (chdir(moduleDirectory()) != 0) qelLog(1, "zrvlaunchd: cannot enter %s\n", moduleDirectory());

  std::string error;
  switch (platform::acquireSingleInstance(launchDaemonLockName(), &error, platform::InstanceScope::User)) {
    case platform::InstanceLock::Acquired:
      break;
    case platform::InstanceLock::AlreadyRunning:
      return 0;
    case platform::InstanceLock::Failed:
      qelLog(1, "zrvlaunchd: instance lock failed: %s\n", error.c_str());
      return 0;
  }

  // The stop signals are blocked in every thread of the daemon (the client's
  // thread inherits the mask) and taken here by sigwait; the programs the
  // daemon starts begin with no signal blocked.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  std::unique_ptr<QELlaunchClient> client;
  try {
    client = std::make_unique<QELlaunchClient>();
  } catch (const std::bad_alloc&) {
    qelLog(1, "QELlaunchClient initializer failed\n");
    return 0;
  }
  // From now on the client follows the port in the server's prefs file.
  client->startClient(kDefaultTcpPort);

  int sig = 0;
  // sigwait needs the signals already blocked; otherwise their default action would end the
  // process before stopClient runs.
  sigwait(&stopSignals, &sig);
  qelLog(0, "zrvlaunchd: stopping on signal %d\n", sig);
  // Joins the connection thread while the whole client object still exists, so no callback meets a
  // partly destroyed one.
  client->stopClient();
  return 0;
}
