/*
 * Checks how the server is started, installed and stopped, first inside the test process and then
 * with the real program. In the process, runServer gets recording callbacks and a stop event that
 * is already set, so a list of events shows which start the arguments chose. Installation writes
 * below a temporary root, and the tests read the files back. The process tests fork a copy of the
 * program and follow it through its output file and exit status. The console handler, the service
 * mode and STATE_DIRECTORY belong to the whole process, so tests that set them clear them again
 * before the next one runs.
 */
#include "server/core/server_entry.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/debug_output.h"
#include "server/common/client_keys.h"
#include "server/common/qel_common.h"
#include "server/core/qel_server_core.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Records what runServer starts and what it prints.
struct Recorder {
  std::vector<std::string> events;
  std::string console;
  std::mutex m;

  // The callbacks hold a pointer to this Recorder, which must outlive the ServerStarts it hands
  // out.
  ServerStarts starts() {
    ServerStarts s;
    s.normal = [this](uint16_t p) { add("normal " + std::to_string(p)); };
    s.withFile = [this](const char* f, uint16_t p) {
      // A null name stands for file mode without a file; adding a null pointer to a std::string
      // would be undefined.
      add(std::string("file ") + (f ? f : "(none)") + " " + std::to_string(p));
    };
    s.sensorTester = [this](uint16_t p) { add("sensor " + std::to_string(p)); };
    s.stopListener = [this] { add("stop listener"); };
    s.saveEveryRead = [this](bool on) { add(on ? "save reads" : "no save"); };
    return s;
  }
  void add(const std::string& e) {
    // The lock allows callbacks to come from a thread other than the test's.
    std::lock_guard<std::mutex> g(m);
    events.push_back(e);
  }
};

// Runs the entry code once from start to stop and returns the events in their order. args has no
// null entry at its end, so the count alone limits the walk over it.
std::vector<std::string> run(std::vector<const char*> args, std::string* console = nullptr) {
  Recorder rec;
  std::string out;
  platform::setConsoleOutputHandler([&](std::string_view s) { out += s; });
  StopEvent stop;
  stop.set();  // return as soon as the server has started
  EXPECT_EQ(runServer(static_cast<int>(args.size()), args.data(), stop, rec.starts()), 0);
  // The handler refers to the local string out and must be gone before this function returns.
  platform::setConsoleOutputHandler({});
  // Assigned, not appended, so a test can reuse one string for several runs.
  if (console) *console = out;
  return rec.events;
}

using Events = std::vector<std::string>;

}  // namespace

// The whole first argument has to match, whatever its case: "consoles" is not "console". Anything
// that names no mode, an option or no argument at all, means service mode.
TEST(ServerEntry, FirstArgumentChoosesTheModeInAnyCase) {
  struct Case {
    std::vector<const char*> args;
    RunMode mode;
  } cases[] = {
      {{"winQelServer"}, RunMode::Service},         {{"winQelServer", "install"}, RunMode::Install},
      {{"winQelServer", "INSTALL"}, RunMode::Install}, {{"winQelServer", "Console"}, RunMode::Console},
      {{"winQelServer", "cOnSoLe", "-s"}, RunMode::Console}, {{"winQelServer", "-p6000"}, RunMode::Service},
      {{"winQelServer", "consoles"}, RunMode::Service},
  };
  for (const auto& c : cases)
    EXPECT_EQ(runModeFor(static_cast<int>(c.args.size()), c.args.data()), c.mode) << c.args.back();
}

// The options are walked from left to right. -f starts the server on the spot with the port known
// so far, while the normal and the sensor start wait for the end of the walk. So "-p6001 -f
// meter.qel" starts on 6001, but "-f meter.qel -p5400" on the default 5327. The stop event is
// already set, hence "stop listener" ends each list.
TEST(ServerEntry, OptionsChooseTheStartAndItsPort) {
  struct Case {
    std::vector<const char*> args;
    Events events;
  } cases[] = {
      {{"s", "console"}, {"normal 5327", "stop listener"}},
      {{"s", "console", "-p5400", "-s"}, {"sensor 5400", "stop listener"}},
      // The port option after the file option has no effect on the file start.
      {{"s", "console", "-f", "meter.qel", "-p5400"}, {"file meter.qel 5327", "stop listener"}},
      {{"s", "console", "-p6001", "-f", "meter.qel"}, {"file meter.qel 6001", "stop listener"}},
      // A trailing -f is the file mode without a file.
      {{"s", "console", "-f"}, {"file (none) 5327", "stop listener"}},
      // A second -f does not start a second server.
      {{"s", "console", "-f", "a.qel", "-f", "b.qel"}, {"file a.qel 5327", "stop listener"}},
      // -f wins over -s: no other start follows the walk.
      {{"s", "console", "-s", "-f", "a.qel"}, {"file a.qel 5327", "stop listener"}},
      {{"s", "console", "-d"}, {"save reads", "normal 5327", "stop listener"}},
      // Service mode walks the same options.
      {{"s", "-p7000"}, {"normal 7000", "stop listener"}},
      // Arguments that are not options are skipped.
      {{"s", "console", "extra", "-p5500"}, {"normal 5500", "stop listener"}},
  };
  for (const auto& c : cases) EXPECT_EQ(run(c.args), c.events) << c.args.size();
}

TEST(ServerEntry, HelpUnknownOptionsAndBadPortsPrintTheirLines) {
  std::string out;
  // Help does not end the program: the normal start follows.
  EXPECT_EQ(run({"s", "console", "-h"}, &out), (Events {"normal 5327", "stop listener"}));
  EXPECT_EQ(out,
            "  -h          this message\n"
            "  -f filename start server with filename\n"
            "  -p<n>       tcp port n\n"
            "  -s          Use Vessar SensorTest driver\n"
            "  -d\t\t   Save Attached Meter's Data in Qel File\n");

  EXPECT_EQ(run({"s", "console", "-x"}, &out), (Events {"normal 5327", "stop listener"}));
  // The number is the argument's index, counted from the program name: "s" is 0, "console" 1 and
  // "-x" 2.
  EXPECT_EQ(out, "Found [2]   [-x]\n");

  // No digits, zero, a number above 65535, letters, and digits followed by a letter. Each is
  // refused as a whole, and the valid 6000 given before it stays in force.
  for (const char* bad : {"-p", "-p0", "-p70000", "-pabc", "-p12x"}) {
    EXPECT_EQ(run({"s", "console", "-p6000", bad}, &out), (Events {"normal 6000", "stop listener"})) << bad;
    EXPECT_NE(out.find("Invalid port"), std::string::npos) << bad;
  }
}

// Each test installs below root_ instead of the real system folders and collects the printed lines
// in out_.
class InstallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("qel_install_" + std::to_string(getpid()));
    fs::create_directories(root_);
    platform::setConsoleOutputHandler([this](std::string_view s) { out_ += s; });
  }
  void TearDown() override {
    // The handler points to this fixture and must be removed before the object goes away.
    platform::setConsoleOutputHandler({});
    fs::remove_all(root_);
  }
  fs::path root_;
  std::string out_;
};

TEST_F(InstallTest, WithoutRootItSaysSoAndChangesNothing) {
  // The second value is what differs from the installs that succeed below: false makes
  // installService act as for a caller who is not root.
  InstallTarget t {root_.string(), false, false};
  EXPECT_NE(installService("/opt/qel/winQelServer", t), 0);
  EXPECT_NE(out_.find("root"), std::string::npos);
  // Not even an empty directory may be left behind.
  EXPECT_TRUE(fs::is_empty(root_));
}

TEST_F(InstallTest, WritesTheUnitAndTheUdevRuleAndSaysWhere) {
  InstallTarget t {root_.string(), true, false};
  // The space in the path makes the quotes in ExecStart necessary; without them systemd would end
  // the program's name at "my".
  ASSERT_EQ(installService("/opt/my qel/winQelServer", t), 0);
  // Joined as strings, because the path operator / drops its left side when the right side begins
  // with a slash.
  std::ifstream unit(root_.string() + kServiceUnitPath);
  std::string unitText((std::istreambuf_iterator<char>(unit)), {});
  EXPECT_NE(unitText.find("ExecStart=\"/opt/my qel/winQelServer\"\n"), std::string::npos);
  EXPECT_EQ(unitText.find("[Install]"), std::string::npos);  // demand start only
  std::ifstream rule(root_.string() + kUdevRulePath);
  std::string ruleText((std::istreambuf_iterator<char>(rule)), {});
  EXPECT_NE(ruleText.find("SUBSYSTEM==\"hidraw\", ATTRS{idVendor}==\"7e5a\", TAG+=\"uaccess\""), std::string::npos);
  EXPECT_NE(ruleText.find("SUBSYSTEM==\"tty\""), std::string::npos);
  EXPECT_NE(out_.find(root_.string() + kServiceUnitPath), std::string::npos);
  EXPECT_NE(out_.find(root_.string() + kUdevRulePath), std::string::npos);
}

TEST_F(InstallTest, TheServiceRunsAsItsOwnUserHardenedAndItsStateIsLinkedForTheClients) {
  InstallTarget t {root_.string(), true, false};
  ASSERT_EQ(installService("/opt/qel/winQelServer", t), 0);
  std::ifstream unit(root_.string() + kServiceUnitPath);
  std::string unitText((std::istreambuf_iterator<char>(unit)), {});
  // The line end in each entry fixes the end of the value: "TasksMax=512" alone would also be
  // found in "TasksMax=5120".
  for (const char* line : {"User=qelserver\n", "StateDirectory=QELServer\n", "RuntimeDirectory=QELServer\n",
                           "NoNewPrivileges=yes\n", "ProtectSystem=strict\n", "ProtectHome=yes\n",
                           "PrivateTmp=yes\n", "RestrictAddressFamilies=AF_INET AF_UNIX AF_NETLINK\n",
                           "DeviceAllow=char-hidraw rw\n", "LimitNOFILE=16384\n", "Restart=on-failure\n",
                           "MemoryMax=1G\n", "TasksMax=512\n"})
    EXPECT_NE(unitText.find(line), std::string::npos) << line;
  std::ifstream users(root_.string() + kSysusersPath);
  std::string usersText((std::istreambuf_iterator<char>(users)), {});
  EXPECT_NE(usersText.find("u qelserver - "), std::string::npos);
  std::ifstream rule(root_.string() + kUdevRulePath);
  std::string ruleText((std::istreambuf_iterator<char>(rule)), {});
  EXPECT_NE(ruleText.find("TAG+=\"uaccess\", GROUP=\"qelserver\", MODE=\"0660\""), std::string::npos);
  // read_symlink returns the stored target without following it. The target lies outside root_ and
  // need not exist on the machine that runs the test.
  for (const char* name : {"com.corvel.qel.qel", kClientKeysFileName})
    EXPECT_EQ(fs::read_symlink(root_ / "opt/qel" / name), fs::path("/var/lib/QELServer") / name);

  // The service manager's own judgement of the unit.
  int found = std::system("command -v systemd-analyze >/dev/null 2>&1");
  // The checks above have already run by now; the skip leaves out just the judgement by systemd.
  if (found != 0) GTEST_SKIP() << "systemd-analyze is not installed: the unit's exposure is not judged";
  fs::path report = root_ / "security.txt";
  // The command changes to the unit's folder so that the bare file name finds it, and
  // --offline=true judges the file rather than a loaded service.
  std::string command = "cd '" + (root_ / "etc/systemd/system").string() +
                        "' && systemd-analyze security --offline=true QELServer.service >'" + report.string() +
                        "' 2>&1";
  std::system(command.c_str());
  std::ifstream in(report);
  std::string text((std::istreambuf_iterator<char>(in)), {});
  const std::string marker = "Overall exposure level for QELServer.service: ";
  size_t at = text.find(marker);
  // The command's exit status is not used. If it failed, the marker is absent and the report text
  // is shown here.
  ASSERT_NE(at, std::string::npos) << text;
  // atof stops at the first character that does not belong to the number, so words after the value
  // do no harm.
  double exposure = std::atof(text.c_str() + at + marker.size());
  std::cout << "QELServer.service exposure level: " << exposure << "\n";
  RecordProperty("exposure", std::to_string(exposure));
  // A lower value means less exposure, so a unit line that loosens the sandbox can push it over
  // this limit.
  EXPECT_LE(exposure, 1.3) << text;
}

TEST(ServerFolder, TheServicesStateFolderHoldsTheServersFiles) {
  // systemd separates several state directories with colons. The first one is used, and a slash is
  // added at its end.
  setenv("STATE_DIRECTORY", "/var/lib/QELServer:/var/lib/other", 1);
  EXPECT_EQ(QelServerCore().folder(), "/var/lib/QELServer/");
  unsetenv("STATE_DIRECTORY");
  // Without the variable the folder falls back to the one the program lies in.
  EXPECT_EQ(QelServerCore().folder(), moduleDirectory());
}

TEST(ServiceUnit, PathsAreQuotedSoTheyRunAsTheyStand) {
  // systemd expands % and $ in a command line, so both are doubled, and a quote inside the quoted
  // path gets a backslash.
  EXPECT_NE(serviceUnitText("/opt/a%b$c\"d/winQelServer").find("ExecStart=\"/opt/a%%b$$c\\\"d/winQelServer\""),
            std::string::npos);
  // A path that is not absolute gives empty text instead of a unit.
  EXPECT_EQ(serviceUnitText("relative/winQelServer"), "");
  // The line break would end ExecStart and begin a further unit line, so this path gives empty
  // text too.
  EXPECT_EQ(serviceUnitText("/opt/x\nExecStartPre=/bin/evil/winQelServer"), "");
}

TEST(ServiceStatus, ReportsInServiceModeOnly) {
  setServiceMode(false);
  reportServiceStatus(ServiceState::Running, 0, 0);
  // The Running report above has no effect because service mode is off.
  EXPECT_EQ(currentServiceStatus().state, ServiceState::Stopped);
  setServiceMode(true);
  reportServiceStatus(ServiceState::StartPending, 0, 3000);
  ServiceStatus s = currentServiceStatus();
  EXPECT_EQ(s.state, ServiceState::StartPending);
  EXPECT_FALSE(s.acceptsStop);
  EXPECT_EQ(s.waitHint, 3000u);
  // Later checks compare with this value instead of a fixed number, since earlier reports may have
  // moved the counter.
  uint32_t first = s.checkPoint;
  EXPECT_GT(first, 0u);
  reportServiceStatus(ServiceState::StopPending, 0, 0);
  // Each pending report raises the check point by one, which shows that work goes on; the Running
  // report below sets it back to 0.
  EXPECT_EQ(currentServiceStatus().checkPoint, first + 1);
  EXPECT_TRUE(currentServiceStatus().acceptsStop);
  reportServiceStatus(ServiceState::Running, 0, 0);
  EXPECT_EQ(currentServiceStatus().checkPoint, 0u);
  setServiceMode(false);
}

// The real program: one instance per machine, stop on SIGINT and SIGTERM.
class ServerProcess : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* dir = std::getenv("QEL_TEST_PROGRAM_DIR");
    if (!dir) GTEST_SKIP() << "QEL_TEST_PROGRAM_DIR is not set";
    fs::path built = std::string(dir) + "/winQelServer";
    if (!fs::exists(built)) GTEST_SKIP() << built << " is missing";
    // A program folder of its own: the server writes its files there.
    lockDir_ = fs::temp_directory_path() / ("qel_srvlock_" + std::to_string(getpid()));
    fs::create_directories(lockDir_);
    program_ = (lockDir_ / "winQelServer").string();
    fs::copy_file(built, program_);
  }
  void TearDown() override {
    if (!lockDir_.empty()) fs::remove_all(lockDir_);
  }

  // Starts the program with its output in outFile; returns its pid.
  pid_t start(std::vector<std::string> args, const fs::path& outFile) {
    pid_t pid = fork();
    if (pid == 0) {
      // All servers of one test share this lock directory, which is what makes a second start
      // notice the first.
      setenv("QEL_LOCK_DIR", lockDir_.c_str(), 1);
      FILE* f = freopen(outFile.c_str(), "w", stdout);
      (void)f;
      dup2(STDOUT_FILENO, STDERR_FILENO);
      std::vector<char*> argv {const_cast<char*>(program_.c_str())};
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(program_.c_str(), argv.data());
      // Reached just when execv fails; waitExit() then returns 127, which no test accepts.
      _exit(127);
    }
    return pid;
  }

  // A file that does not exist yet reads as empty text, so waitForText() may begin before the
  // child has created it.
  static std::string read(const fs::path& p) {
    std::ifstream f(p);
    return std::string((std::istreambuf_iterator<char>(f)), {});
  }

  static bool waitForText(const fs::path& p, const std::string& text) {
    for (int i = 0; i < 500; ++i) {
      if (read(p).find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }

  // Polls for about 5 seconds so that a server that does not stop cannot block the test run. The
  // result is the exit status, -1 after death by a signal, or -2 if the server had to be killed.
  // In each of these cases the child has been waited for.
  static int waitExit(pid_t pid) {
    for (int i = 0; i < 500; ++i) {
      int status = 0;
      if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      std::this_thread::sleep_for(10ms);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return -2;
  }

  std::string program_;
  // Holds the copied program, the files it writes, the lock and the captured output. It stays
  // empty when SetUp skips, and TearDown then removes nothing.
  fs::path lockDir_;
};

TEST_F(ServerProcess, ConsoleRunsAloneAndStopsOnInterrupt) {
  fs::path out1 = lockDir_ / "first.out", out2 = lockDir_ / "second.out";
  pid_t first = start({"console", "-p5999"}, out1);
  // The second copy may start only once the first is up; otherwise it could take the lock itself.
  ASSERT_TRUE(waitForText(out1, "QELServer started on port ")) << read(out1);

  // A second copy ends at once, whatever its arguments, without installing.
  pid_t second = start({"install"}, out2);
  EXPECT_EQ(waitExit(second), 0);
  EXPECT_NE(read(out2).find("Trying to run multiple instances of KXS. Exiting."), std::string::npos) << read(out2);

  kill(first, SIGINT);
  EXPECT_EQ(waitExit(first), 0);
}

TEST_F(ServerProcess, ServiceModeLogsWithPrefixAndStopsOnTerminate) {
  fs::path out = lockDir_ / "service.out";
  // There is no "console" argument, so this is service mode, where log lines carry the program's
  // name in front.
  pid_t pid = start({"-p6002"}, out);
  ASSERT_TRUE(waitForText(out, "winQelServer: QELServer started on port ")) << read(out);
  kill(pid, SIGTERM);
  // A status of 0 shows that the server handled SIGTERM and ended by itself; death by the signal
  // would give -1.
  EXPECT_EQ(waitExit(pid), 0);
}
