/*
 * Runs the server process from its first argument to its exit code. serverMain blocks the stop
 * signals, takes the single-instance lock and moves to the program folder, then either installs
 * the service or starts the signal thread and enters runServer. runServer walks the options, makes
 * one start through the ServerStarts functions and sleeps on the StopEvent until the signal thread
 * sets it. Status reports from both threads meet in one mutex-guarded record, which changes only
 * in service mode. The install half builds its texts in memory and puts each in place by a rename.
 */
#include "server/core/server_entry.h"

#include <signal.h>
#include <strings.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/debug_output.h"
#include "platform/process.h"
#include "platform/single_instance.h"
#include "server/common/client_keys.h"
#include "server/common/qel_common.h"
#include "server/common/qel_protocol.h"
#include "server/core/qel_server.h"

// ---------------------------------------------------------------------------
// Stop event

void StopEvent::set() {
  {
    // The flag changes under the mutex that wait() holds while it tests it, so a set() between
    // that test and the sleep cannot be missed.
    std::lock_guard<std::mutex> g(mutex_);
    set_ = true;
  }
  cv_.notify_all();
}

bool StopEvent::isSet() const {
  std::lock_guard<std::mutex> g(mutex_);
  return set_;
}

void StopEvent::wait() {
  std::unique_lock<std::mutex> lk(mutex_);
  // The predicate covers spurious wakeups and a set() that came before the wait: set_ is never
  // cleared, so such a wait returns at once.
  cv_.wait(lk, [this] { return set_; });
}

// ---------------------------------------------------------------------------
// Service status

namespace {
// Guards the three variables below, because the main thread and the signal thread both report.
std::mutex gStatusMutex;
ServiceStatus gStatus;
uint32_t gCheckPoint = 1;
bool gServiceMode = false;
}  // namespace

void setServiceMode(bool service) {
  std::lock_guard<std::mutex> g(gStatusMutex);
  gServiceMode = service;
}

void reportServiceStatus(ServiceState state, uint32_t exitCode, uint32_t waitHint) {
  std::lock_guard<std::mutex> g(gStatusMutex);
  // Outside service mode gStatus keeps its initial Stopped state, whatever is reported.
  if (!gServiceMode) return;
  gStatus.state = state;
  gStatus.exitCode = exitCode;
  gStatus.waitHint = waitHint;
  gStatus.acceptsStop = state != ServiceState::StartPending;
  // Only pending reports use up a number. StartPending gets 1, Running shows 0, and the next two
  // StopPending reports get 2 and 3, so a reader can see progress between reports of the same
  // state.
  gStatus.checkPoint =
      (state == ServiceState::Running || state == ServiceState::Stopped) ? 0 : gCheckPoint++;
}

ServiceStatus currentServiceStatus() {
  std::lock_guard<std::mutex> g(gStatusMutex);
  return gStatus;
}

void reportServiceError(const char* call) {
  // errno is saved first, since the calls below may change it.
  int err = errno;
  // Room for 80 characters and the terminator; snprintf cuts a longer text.
  char text[81];
  std::snprintf(text, sizeof text, "%s failed with %d", call ? call : "", err);
  platform::systemLogError(kServiceName, text);
}

// ---------------------------------------------------------------------------
// Mode and options

RunMode runModeFor(int argc, const char* const* argv) {
  // Only argv[1] decides the mode, so a command line that starts with an option such as -p5000
  // runs as a service.
  if (argc < 2 || !argv[1]) return RunMode::Service;
  if (strcasecmp(argv[1], "install") == 0) return RunMode::Install;
  if (strcasecmp(argv[1], "console") == 0) return RunMode::Console;
  return RunMode::Service;
}

// Binds each start to its real function. runServer tests every member before calling it, so a
// ServerStarts with empty members is usable too.
ServerStarts ServerStarts::real() {
  ServerStarts s;
  s.normal = startQelServer;
  s.withFile = startQelServerWithFile;
  s.sensorTester = startSensorTesterServer;
  s.stopListener = stopTcpServer;
  s.saveEveryRead = setSaveEveryRead;
  return s;
}

namespace {

void console(const char* text) { platform::consoleOutput(text); }

// The decimal number after "-p": 1 to 65535, else nothing.
bool parsePort(const char* text, uint16_t* port) {
  if (!text || !*text) return false;
  char* end = nullptr;
  // strtol reports an overflowing number only through errno and leaves it alone on success, so it
  // has to be cleared first.
  errno = 0;
  long v = std::strtol(text, &end, 10);
  // The end check refuses trailing characters: "80x" stops at the x and fails, while "8080" ends
  // at the terminator and passes.
  if (errno != 0 || *end != '\0' || v < 1 || v > 65535) return false;
  *port = static_cast<uint16_t>(v);
  return true;
}

}  // namespace

// Options take effect as they are met, so their order matters. A -f start happens inside the walk,
// whereas the normal and sensor starts wait until all options are read.
int runServer(int argc, const char* const* argv, StopEvent& stop, const ServerStarts& starts) {
  // Writes to a client that has gone away must fail with EPIPE rather than
  // end the process.
  signal(SIGPIPE, SIG_IGN);

  uint16_t startPort = kDefaultTcpPort;
  bool sensorTester = false;
  bool fileModeStarted = false;

  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    // Arguments without a dash are passed over, which is how the mode word "console" gets through
    // the walk.
    if (!arg || arg[0] != '-') continue;
    switch (arg[1]) {
      case 'd':
        if (starts.saveEveryRead) starts.saveEveryRead(true);
        break;
      case 'f': {
        // The argument after -f is taken as the file name even when it begins with a dash, and is
        // skipped by the walk. As the last argument, -f passes a null name on.
        const char* file = (i + 1 < argc) ? argv[i + 1] : nullptr;
        if (file) ++i;
        if (fileModeStarted) {
          // One server per run: a second file option is not a second start.
          qelLog(1, "-f %s ignored: the server has already started\n", file ? file : "");
          break;
        }
        fileModeStarted = true;
        // startPort is what the walk has found so far: "-p5000 -f a.qel" starts on 5000, but with
        // -f first the start gets kDefaultTcpPort.
        if (starts.withFile) starts.withFile(file, startPort);
        break;
      }
      case 'h':
        console("  -h          this message\n");
        console("  -f filename start server with filename\n");
        console("  -p<n>       tcp port n\n");
        console("  -s          Use Vessar SensorTest driver\n");
        console("  -d\t\t   Save Attached Meter's Data in Qel File\n");
        break;
      case 'p': {
        uint16_t port = 0;
        // The number must be joined to the letter. "-p5000" gives 5000; a bare "-p" gives an empty
        // text, which is refused, and the port stays as it was.
        if (parsePort(arg + 2, &port)) {
          startPort = port;
        } else {
          char line[300];
          // The precision of 200 limits how much of the argument is printed, so the fixed words
          // and the port still fit in the line.
          std::snprintf(line, sizeof line, "Invalid port [%.200s], keeping %u\n", arg + 2, startPort);
          console(line);
        }
        break;
      }
      case 's':
        sensorTester = true;
        break;
      default: {
        char line[300];
        std::snprintf(line, sizeof line, "Found [%d]   [%.200s]\n", i, arg);
        console(line);
        break;
      }
    }
  }

  reportServiceStatus(ServiceState::Running, 0, 0);

  // The file start has already brought a server up, so a -s given along with -f starts nothing
  // more.
  if (!fileModeStarted) {
    if (sensorTester) {
      if (starts.sensorTester) starts.sensorTester(startPort);
    } else if (starts.normal) {
      starts.normal(startPort);
    }
  }

  // Returns at once if the stop request came during the start, because the event stays set.
  stop.wait();

  if (starts.stopListener) starts.stopListener();
  reportServiceStatus(ServiceState::Stopped, 0, 0);
  return 0;
}

// ---------------------------------------------------------------------------
// install

namespace {

// Quotes a path for a unit's ExecStart: specifiers and variables are escaped
// so the path runs as it stands.
std::string unitQuoted(const std::string& path) {
  // A path such as /opt/a%b"c becomes "/opt/a%%b\"c" with the outer quotes included; each special
  // character gets its escape just before it.
  std::string out = "\"";
  for (char c : path) {
    if (c == '"' || c == '\\') out += '\\';
    if (c == '%') out += '%';
    if (c == '$') out += '$';
    out += c;
  }
  return out + "\"";
}

// Writes a neighbouring ".new" file and renames it over the target. Both lie in the same folder,
// so the rename replaces the old file in one step and a reader sees either the old text or the new
// one, whole.
bool writeTextFile(const std::filesystem::path& path, const std::string& text, std::string* error) {
  std::error_code ec;
  // A failure here needs no check of its own: the open below then fails and supplies the error
  // text.
  std::filesystem::create_directories(path.parent_path(), ec);
  std::filesystem::path tmp = path;
  tmp += ".new";
  {
    std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
    // The flush brings out write errors, such as a full disk, while they can still be reported;
    // the end of the block closes the file before it is renamed.
    if (!f || !(f << text) || !f.flush()) {
      *error = tmp.string() + ": " + systemErrorText(errno);
      return false;
    }
  }
  // Sets the mode explicitly, so that the caller's umask does not decide who can read the file.
  std::filesystem::permissions(tmp, std::filesystem::perms(0644), ec);
  std::filesystem::rename(tmp, path, ec);
  if (ec) {
    *error = path.string() + ": " + ec.message();
    // Reuses ec, so the message has to be taken from it before this call.
    std::filesystem::remove(tmp, ec);
    return false;
  }
  return true;
}

}  // namespace

std::string serviceUnitText(const std::string& programPath) {
  // ExecStart is given an absolute path here, and a line break inside it would end the setting and
  // begin another line of the unit.
  if (programPath.empty() || programPath[0] != '/' ||
      programPath.find_first_of("\n\r") != std::string::npos)
    return {};
  // The exit codes of serverMain matter to Restart=on-failure: 0, for a normal stop or an instance
  // that is already running, leaves the service stopped, while 1, for a lock that could not be
  // taken, brings a restart. StateDirectory resolves to /var/lib/ plus kServiceName, the folder
  // that sysusersText and the links of installService also name, so the three must change
  // together.
  return "[Unit]\n"
         "Description=QEL device-access server for blood-glucose meters\n"
         "After=systemd-udevd.service\n"
         "# A server that keeps failing is left stopped after five starts in a\n"
         "# minute, rather than restarted for ever.\n"
         "StartLimitIntervalSec=60\n"
         "StartLimitBurst=5\n"
         "\n"
         "[Service]\n"
         "Type=simple\n"
         "ExecStart=" +
         unitQuoted(programPath) +
         "\n"
         "KillSignal=SIGTERM\n"
         "# Back after a crash, a kill or a failed start; a clean stop stays stopped.\n"
         "Restart=on-failure\n"
         "RestartSec=2s\n"
         "# Bounds of what the server may take: its connections (at most 128, each\n"
         "# with a thread), the drivers' and timers' threads, and the largest image\n"
         "# frame a writer may send with the ordinary writes of others.\n"
         "MemoryHigh=768M\n"
         "MemoryMax=1G\n"
         "MemorySwapMax=0\n"
         "TasksMax=512\n"
         "# Its own user; the meters' devices through the udev rule's group. Its\n"
         "# files (prefs, keys, saved reads) live in the state folder, the\n"
         "# single-instance lock in the runtime folder.\n"
         "User=" + std::string(kServiceUser) + "\n"
         "Group=" + std::string(kServiceUser) + "\n"
         "StateDirectory=" + std::string(kServiceName) + "\n"
         "StateDirectoryMode=0750\n"
         "RuntimeDirectory=" + std::string(kServiceName) + "\n"
         "RuntimeDirectoryMode=0700\n"
         "UMask=0027\n"
         "# Descriptors: connections that wait to be served hold one each (at\n"
         "# most 8,192 and half of these), so a crowd of them is taken off the\n"
         "# listen queue at once.\n"
         "LimitNOFILE=16384\n"
         "NoNewPrivileges=yes\n"
         "CapabilityBoundingSet=\n"
         "AmbientCapabilities=\n"
         "ProtectSystem=strict\n"
         "ProtectHome=yes\n"
         "PrivateTmp=yes\n"
         "PrivateMounts=yes\n"
         "ProtectProc=invisible\n"
         "ProtectKernelTunables=yes\n"
         "ProtectKernelModules=yes\n"
         "ProtectKernelLogs=yes\n"
         "ProtectControlGroups=yes\n"
         "ProtectClock=yes\n"
         "ProtectHostname=yes\n"
         "# Loopback TCP for the clients, local sockets for the log, netlink for\n"
         "# device hot-plug.\n"
         "RestrictAddressFamilies=AF_INET AF_UNIX AF_NETLINK\n"
         "IPAddressDeny=any\n"
         "IPAddressAllow=localhost\n"
         "RestrictNamespaces=yes\n"
         "RestrictRealtime=yes\n"
         "RestrictSUIDSGID=yes\n"
         "LockPersonality=yes\n"
         "MemoryDenyWriteExecute=yes\n"
         "RemoveIPC=yes\n"
         "KeyringMode=private\n"
         "SystemCallArchitectures=native\n"
         "SystemCallFilter=@system-service\n"
         "SystemCallFilter=~@privileged @resources\n"
         "SystemCallErrorNumber=EPERM\n"
         "DevicePolicy=closed\n"
         "DeviceAllow=char-hidraw rw\n"
         "DeviceAllow=char-ttyUSB rw\n"
         "DeviceAllow=char-ttyACM rw\n"
         "# Started on demand: systemctl start " +
         std::string(kServiceName) + "\n";
}

std::string udevRuleText() {
  // The group is spelled out here and must stay equal to kServiceUser. The usb_device line sets no
  // group, so it grants access only through the uaccess tag.
  return "# Blood-glucose meters and their cables (USB vendor 7e5a): the HID and serial\n"
         "# devices belong to the logged-in user and to the service's group.\n"
         "SUBSYSTEM==\"hidraw\", ATTRS{idVendor}==\"7e5a\", TAG+=\"uaccess\", GROUP=\"qelserver\", MODE=\"0660\"\n"
         "SUBSYSTEM==\"tty\", ATTRS{idVendor}==\"7e5a\", TAG+=\"uaccess\", GROUP=\"qelserver\", MODE=\"0660\"\n"
         "SUBSYSTEM==\"usb\", ENV{DEVTYPE}==\"usb_device\", ATTR{idVendor}==\"7e5a\", TAG+=\"uaccess\"\n";
}

std::string sysusersText() {
  // The "-" leaves the choice of the numeric id to systemd-sysusers, and a "u" line also makes the
  // group of the same name, which the unit and the udev rule rely on.
  return "# The QEL server's own system user and group.\n"
         "u " +
         std::string(kServiceUser) + " - \"QEL meter server\" /var/lib/" + kServiceName + "\n";
}

// Works in steps, and the first failure to write or link returns 1 with the earlier files left in
// place. Running it again replaces them.
int installService(const std::string& programPath, const InstallTarget& target) {
  std::filesystem::path unitPath = target.root + kServiceUnitPath;
  std::filesystem::path rulePath = target.root + kUdevRulePath;
  // Checked before anything is written, so the message can say that nothing was changed.
  if (!target.isRoot) {
    console(("Cannot install service: root rights are needed to write " + unitPath.string() + " and " +
             rulePath.string() + ". Run \"sudo winQelServer install\". Nothing was changed.\n")
                .c_str());
    return 1;
  }
  if (programPath.empty()) {
    qelLog(1, "Cannot install service (%d)\n", errno);
    return 1;
  }
  std::string unit = serviceUnitText(programPath);
  // An empty text means that serviceUnitText refused the path. Past this point the path is known
  // to begin with a slash, so the rfind below finds one.
  if (unit.empty()) {
    qelLog(1, "CreateService failed (%d)\n", EINVAL);
    console(("Cannot install service: the program path " + programPath + " cannot be used in a unit file.\n")
                .c_str());
    return 1;
  }
  std::string error;
  if (!writeTextFile(unitPath, unit, &error)) {
    qelLog(1, "CreateService failed (%d)\n", errno);
    console(("Cannot write " + error + "\n").c_str());
    return 1;
  }
  console(("Wrote the service unit " + unitPath.string() + " (demand start: systemctl start " + kServiceName +
           ")\n")
              .c_str());
  if (!writeTextFile(rulePath, udevRuleText(), &error)) {
    qelLog(1, "CreateService failed (%d)\n", errno);
    console(("Cannot write " + error + "\n").c_str());
    return 1;
  }
  console(("Wrote the udev rule " + rulePath.string() + " (meter devices for the logged-in user)\n").c_str());
  std::filesystem::path usersPath = target.root + kSysusersPath;
  if (!writeTextFile(usersPath, sysusersText(), &error)) {
    console(("Cannot write " + error + "\n").c_str());
    return 1;
  }
  console(("Wrote " + usersPath.string() + " (the service's user " + kServiceUser + ")\n").c_str());
  // The clients find the server's port and keys in the program folder; the
  // service keeps them in its state folder.
  std::filesystem::path programFolder = target.root + programPath.substr(0, programPath.rfind('/') + 1);
  // Under another root the program folder may not exist yet. If it cannot be made, the links below
  // fail and report it.
  std::error_code made;
  std::filesystem::create_directories(programFolder, made);
  for (const char* name : {"com.corvel.qel.qel", kClientKeysFileName}) {
    std::error_code ec;
    std::filesystem::path link = programFolder / name;
    // create_symlink fails on a name that exists, so whatever file or link has this name goes
    // first. An error here is not checked, since ec is overwritten by the next call.
    std::filesystem::remove(link, ec);
    // The link's target leaves out target.root on purpose of use: it is an absolute path that
    // holds once the tree is the running system's own, and it may point to a file that does not
    // exist yet.
    std::filesystem::create_symlink(std::string("/var/lib/") + kServiceName + "/" + name, link, ec);
    if (ec) {
      console(("Cannot link " + link.string() + ": " + ec.message() + "\n").c_str());
      return 1;
    }
  }
  console(("Users of the meter companion need the group " + std::string(kServiceUser) +
           " to read the server's keys: usermod -aG " + kServiceUser + " USER\n")
              .c_str());
  // A failed command only prints a hint and the install still returns 0, since the files are
  // already in place. The user is made first because the udev rules name its group, which has to
  // exist when they are loaded.
  if (target.reload) {
    bool timedOut = false;
    if (platform::runAndWait({"systemd-sysusers"}, 30000, &timedOut) != 0)
      console("systemd-sysusers did not succeed; the service's user is made when it next runs.\n");
    if (platform::runAndWait({"systemctl", "daemon-reload"}, 30000, &timedOut) != 0)
      console("systemctl daemon-reload did not succeed; run it once systemd is running.\n");
    // The trigger runs only if the reload succeeded; it applies the new rules to meters that are
    // already plugged in.
    if (platform::runAndWait({"udevadm", "control", "--reload-rules"}, 30000, &timedOut) != 0 ||
        platform::runAndWait({"udevadm", "trigger", "--attr-match=idVendor=7e5a"}, 30000, &timedOut) != 0)
      console("udevadm could not reload the rules; they apply when the meter is next plugged in.\n");
  }
  qelLog(1, "Service installed successfully\n");
  return 0;
}

// ---------------------------------------------------------------------------
// Entry

namespace {

// Turns SIGTERM and SIGINT into the stop request. The signals are blocked in
// every thread and taken by one thread of their own.
void startStopSignalThread(StopEvent& stop) {
  try {
    // The thread is detached and holds stop by reference, so the event must live as long as the
    // process.
    std::thread([&stop] {
      sigset_t set;
      sigemptyset(&set);
      sigaddset(&set, SIGTERM);
      sigaddset(&set, SIGINT);
      // The loop goes on after the first signal, so a second Ctrl+C during the shutdown is taken
      // here as well and does not cut it short. Setting the event again changes nothing.
      for (;;) {
        int sig = 0;
        // sigwait needs these signals blocked, or their default action could end the process;
        // serverMain blocks them before this thread is made.
        if (sigwait(&set, &sig) != 0) continue;
        reportServiceStatus(ServiceState::StopPending, 0, 0);
        stop.set();
        reportServiceStatus(ServiceState::StopPending, 0, 0);
      }
    }).detach();
  } catch (const std::system_error& e) {
    // No thread to take the stop signals: they are let through with their
    // default action, so a stop request still ends the server.
    qelLog(1, "No thread for the stop signals (%s), they end the server at once\n", e.what());
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    // Changes the mask of the calling thread only. Threads it starts later inherit the open mask.
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  }
}

}  // namespace

int serverMain(int argc, const char* const* argv) {
  // Block the stop signals before any thread starts, so that every thread
  // inherits the mask and only the signal thread takes them.
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);

  RunMode mode = runModeFor(argc, argv);
  if (mode == RunMode::Console) setQelLogConsoleEcho(true);

  std::string lockError;
  switch (platform::acquireSingleInstance(kServerInstanceName, &lockError, platform::InstanceScope::Service)) {
    case platform::InstanceLock::Acquired:
      break;
    case platform::InstanceLock::AlreadyRunning:
      qelLog(1, "Trying to run multiple instances of KXS. Exiting.\n");
      // Another running instance counts as success, so systemd does not try again.
      return 0;
    case platform::InstanceLock::Failed:
      qelLog(1, "Cannot take the single-instance lock: %s\n", lockError.c_str());
      return 1;
  }

  const char* dir = moduleDirectory();
  // From here on relative paths, including a file name given with -f, resolve against the program
  // folder and not the caller's directory. A failure is logged and the run goes on.
  if (chdir(dir) != 0) qelLog(1, "Cannot change to the program folder %s: %s\n", dir, systemErrorText(errno));

  if (mode == RunMode::Install) {
    InstallTarget target;
    // A non-empty variable moves every written file below that folder, for example
    // /stage/etc/systemd/system/QELServer.service for /stage. The running systemd and udev do not
    // read those files, so the reload is turned off.
    if (const char* root = std::getenv("QEL_INSTALL_ROOT"); root && *root) {
      target.root = root;
      target.reload = false;
    }
    target.isRoot = geteuid() == 0;
    return installService(platform::programPath(), target);
  }

  // Static: the signal thread, which never ends, may still be inside set()
  // when the run returns.
  static StopEvent stop;
  // Has to come before the first report, which would otherwise be dropped.
  setServiceMode(mode == RunMode::Service);
  reportServiceStatus(ServiceState::StartPending, 0, 3000);
  // Started ahead of runServer, so a stop signal that arrives while the server is starting is
  // already recorded in the event.
  startStopSignalThread(stop);
  return runServer(argc, argv, stop, ServerStarts::real());
}
