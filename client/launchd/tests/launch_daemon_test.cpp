// The launch daemon program against a server core in this process with fake
// meter drivers: launch requests at the daemon's login and at an attach
// start the programs their family names; one daemon per user; the install
// step writes the autostart entry.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "client/launchd/launch_daemon.h"
#include "platform/single_instance.h"
#include "server/common/client_keys.h"
#include "server/common/qel_prefs.h"
#include "server/core/tests/server_test_support.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace qeltest;

namespace {

constexpr int kWaitMs = 10000;

bool waitUntil(const std::function<bool()>& condition, int ms = kWaitMs) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

std::string readText(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(f)), {});
}

// A meter driver of a family whose prefs file, like a real driver's, says
// whether a launch is asked for and what to open.
class FamilyDriver : public FakeDriver {
 public:
  FamilyDriver(int32_t id, fs::path prefsFile) : FakeDriver(id), prefsFile_(std::move(prefsFile)) {}
  // The launch path, or none when the family's prefs ask for no launch.
  std::optional<std::string> launchPathFromPrefs() const {
    std::string text = readText(prefsFile_);
    QelFamilyPrefs prefs;
    parseQelFamilyPrefs(qelPrefsText(text.data(), text.size()), &prefs);
    if (!prefs.readMeter || prefs.launchPath.empty()) return std::nullopt;
    return prefs.launchPath;
  }
  void SendLaunchRequest() override {
    if (auto path = launchPathFromPrefs()) QelServerCore::current()->requestLaunch(serverRef(), path->c_str());
  }

 private:
  fs::path prefsFile_;
};

class LaunchDaemonTest : public ServerFixture {
 protected:
  void SetUp() override {
    ServerFixture::SetUp();
    const char* bin = std::getenv("QEL_TEST_PROGRAM_DIR");
    if (!bin || !fs::exists(fs::path(bin) / "zrvlaunchd")) GTEST_SKIP() << "zrvlaunchd not built";
    built_ = fs::path(bin) / "zrvlaunchd";
    // The daemon's program folder is the server's: the prefs file with the
    // port, the keys file and the families' prefs files.
    fs::copy_file(built_, dir_ / "zrvlaunchd");
    std::ofstream(dir_ / kClientKeysFileName) << formatClientKeys(testKeys());
    core_->tcpPort = port_;
    ASSERT_EQ(core_->updateQelPrefs(), 0);
    fs::create_directories(dir_ / "lock");
  }
  void TearDown() override {
    for (pid_t pid : pids_) {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
    ServerFixture::TearDown();
  }

  // lockDir: where the daemon keeps its lock; empty: where it chooses itself
  // in a session without a runtime folder (home in the scratch folder).
  pid_t startDaemon(const std::string& out, const fs::path& lockDir = "lock") {
    pid_t pid = fork();
    if (pid == 0) {
      if (lockDir.empty()) {
        unsetenv("QEL_LOCK_DIR");
        unsetenv("XDG_RUNTIME_DIR");
        unsetenv("XDG_STATE_HOME");
        setenv("HOME", (dir_ / "home").c_str(), 1);
      } else {
        setenv("QEL_LOCK_DIR", (dir_ / lockDir).c_str(), 1);
      }
      if (!freopen((dir_ / out).c_str(), "w", stdout)) _exit(126);
      dup2(STDOUT_FILENO, STDERR_FILENO);
      if (chdir("/") != 0) _exit(126);
      std::string prog = (dir_ / "zrvlaunchd").string();
      char* argv[] = {prog.data(), nullptr};
      execv(prog.c_str(), argv);
      _exit(127);
    }
    pids_.push_back(pid);
    return pid;
  }

  void writeFamilyPrefs(const std::string& family, bool readMeter, const std::string& launchPath) {
    QelFamilyPrefs p;
    p.readMeter = readMeter;
    p.launchPath = launchPath;
    std::ofstream(dir_ / ("com.corvel.qel." + family), std::ios::binary) << formatQelFamilyPrefs(p);
  }

  // A program that leaves a marker file when it runs.
  fs::path writeScript(const fs::path& script, const fs::path& marker) {
    fs::create_directories(script.parent_path());
    std::ofstream(script) << "#!/bin/sh\necho launched >> '" << marker.string() << "'\n";
    chmod(script.c_str(), 0755);
    return script;
  }

  std::shared_ptr<FamilyDriver> attach(const std::string& family, bool withLaunch) {
    auto d = std::make_shared<FamilyDriver>(static_cast<int32_t>(drivers_.size() + 1),
                                            dir_ / ("com.corvel.qel." + family));
    MeterDriver::publish(d);
    d->fill("QT-" + family, 4);
    drivers_.push_back(d);
    auto path = d->launchPathFromPrefs();
    core_->deviceEvent(d.get(), true, withLaunch && path ? path->c_str() : nullptr);
    return d;
  }

  int launchClients() {
    int n = 0;
    core_->clients.forEach([&](QelServerMsg& c) {
      if (c.clientState() == kClientStateLoggedIn && c.loginLevel() == kLoginLevelLaunch) ++n;
    });
    return n;
  }

  fs::path built_;
  std::vector<pid_t> pids_;
};

TEST_F(LaunchDaemonTest, StartsWhatTheFamilyNamesAtLoginAndAtEveryAttach) {
  writeFamilyPrefs("quintara", true, (dir_ / "first.sh").string());
  writeFamilyPrefs("varlo", true, "second.sh;sub dir/third one.sh");
  writeScript(dir_ / "first.sh", dir_ / "first.marker");
  writeScript(dir_ / "second.sh", dir_ / "second.marker");
  writeScript(dir_ / "sub dir" / "third one.sh", dir_ / "third.marker");

  // A meter attached before the daemon: its launch request comes when the
  // daemon logs in with the launch key.
  attach("quintara", true);
  startDaemon("daemon.out");
  ASSERT_TRUE(waitUntil([&] { return fs::exists(dir_ / "first.marker"); })) << readText(dir_ / "daemon.out");
  EXPECT_EQ(launchClients(), 1);

  // A meter attached while the daemon is logged in; both paths of its
  // family are opened, the relative ones in the program folder.
  attach("varlo", true);
  ASSERT_TRUE(waitUntil([&] { return fs::exists(dir_ / "third.marker"); })) << readText(dir_ / "daemon.out");
  EXPECT_TRUE(waitUntil([&] { return fs::exists(dir_ / "second.marker"); }));
  EXPECT_EQ(readText(dir_ / "first.marker"), "launched\n");
}

TEST_F(LaunchDaemonTest, APathTheLaunchConfigurationDoesNotNameIsNotOpened) {
  writeFamilyPrefs("quintara", true, "named.sh");
  writeScript(dir_ / "named.sh", dir_ / "named.marker");
  writeScript(dir_ / "other.sh", dir_ / "other.marker");
  startDaemon("daemon.out");
  ASSERT_TRUE(waitUntil([&] { return launchClients() == 1; })) << readText(dir_ / "daemon.out");
  auto d = attach("quintara", true);
  ASSERT_TRUE(waitUntil([&] { return fs::exists(dir_ / "named.marker"); })) << readText(dir_ / "daemon.out");
  // Whoever speaks for the server asks for a program the installation does
  // not name.
  core_->requestLaunch(d->serverRef(), (dir_ / "other.sh").c_str());
  EXPECT_TRUE(waitUntil([&] { return readText(dir_ / "daemon.out").find("not opened") != std::string::npos; }))
      << readText(dir_ / "daemon.out");
  EXPECT_FALSE(fs::exists(dir_ / "other.marker"));
}

TEST_F(LaunchDaemonTest, APlantedLinkCannotLeadANamedPathToAnotherProgram) {
  writeFamilyPrefs("quintara", true, "lr/named.sh");
  writeScript(dir_ / "lr" / "named.sh", dir_ / "named.marker");
  // "sub/l" leads two folders down elsewhere; from there "../../lr/named.sh"
  // is another program.
  writeScript(dir_ / "planted" / "lr" / "named.sh", dir_ / "planted.marker");
  fs::create_directories(dir_ / "planted" / "a" / "b");
  fs::create_directories(dir_ / "sub");
  fs::create_symlink(dir_ / "planted" / "a" / "b", dir_ / "sub" / "l");
  startDaemon("daemon.out");
  ASSERT_TRUE(waitUntil([&] { return launchClients() == 1; })) << readText(dir_ / "daemon.out");
  auto d = attach("quintara", true);
  ASSERT_TRUE(waitUntil([&] { return fs::exists(dir_ / "named.marker"); })) << readText(dir_ / "daemon.out");
  core_->requestLaunch(d->serverRef(), (dir_ / "sub/l/../../lr/named.sh").c_str());
  EXPECT_TRUE(waitUntil([&] { return readText(dir_ / "daemon.out").find("not opened") != std::string::npos; }))
      << readText(dir_ / "daemon.out");
  EXPECT_FALSE(fs::exists(dir_ / "planted.marker"));
}

TEST_F(LaunchDaemonTest, ASecondDaemonOfTheSameUserEndsAtOnce) {
  pid_t first = startDaemon("first.out");
  ASSERT_TRUE(waitUntil([&] { return launchClients() == 1; })) << readText(dir_ / "first.out");
  pid_t second = startDaemon("second.out");
  int status = -1;
  ASSERT_TRUE(waitUntil([&] { return waitpid(second, &status, WNOHANG) == second; }));
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  pids_.erase(std::find(pids_.begin(), pids_.end(), second));
  EXPECT_EQ(waitpid(first, nullptr, WNOHANG), 0);
  EXPECT_EQ(launchClients(), 1);
}

// Without a runtime folder, another user who takes the lock's name in the
// machine's shared lock folder first does not keep the daemon from running.
TEST_F(LaunchDaemonTest, ALockTakenInTheSharedFolderDoesNotStopTheDaemon) {
  fs::path shared = fs::path(platform::lockDirectory(platform::InstanceScope::Machine)) /
                    (launchDaemonLockName() + ".lock");
  int other = open(shared.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(other, 0) << shared;
  ASSERT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);
  fs::create_directories(dir_ / "home");
  pid_t first = startDaemon("first.out", "");
  EXPECT_TRUE(waitUntil([&] { return launchClients() == 1; })) << readText(dir_ / "first.out");
  EXPECT_EQ(waitpid(first, nullptr, WNOHANG), 0);
  // Its lock is in the user's own folder, and still one daemon per user.
  pid_t second = startDaemon("second.out", "");
  int status = -1;
  EXPECT_TRUE(waitUntil([&] { return waitpid(second, &status, WNOHANG) == second; }));
  pids_.erase(std::find(pids_.begin(), pids_.end(), second));
  EXPECT_TRUE(fs::exists(dir_ / "home" / ".local" / "state" / "qel-locks" / (launchDaemonLockName() + ".lock")));
  flock(other, LOCK_UN);
  close(other);
  fs::remove(shared);
}

TEST_F(LaunchDaemonTest, InstallWritesTheAutostartEntryAndSaysWhatItWrote) {
  fs::path folder = dir_ / "my $apps";
  fs::create_directories(folder);
  fs::copy_file(built_, folder / "zrvlaunchd");
  fs::path config = dir_ / "config";
  fs::path out = dir_ / "install.out";
  pid_t pid = fork();
  if (pid == 0) {
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    if (!freopen(out.c_str(), "w", stdout)) _exit(126);
    std::string prog = (folder / "zrvlaunchd").string();
    std::string install = "install";
    char* argv[] = {prog.data(), install.data(), nullptr};
    execv(prog.c_str(), argv);
    _exit(127);
  }
  int status = -1;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  fs::path entry = config / "autostart" / "zrvlaunchd.desktop";
  std::string text = readText(entry);
  EXPECT_NE(text.find("\nExec=\"" + dir_.string() + "/my \\\\$apps/zrvlaunchd\"\n"), std::string::npos) << text;
  std::string said = readText(out);
  EXPECT_NE(said.find(entry.string()), std::string::npos) << said;
  EXPECT_NE(said.find(text), std::string::npos);
}

}  // namespace
