#pragma once
// The real server program in a temporary program folder of its own: a copy
// of winQelServer, the test keys and a lock folder, started and stopped by
// the test.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "client/qelclient/tests/client_test_support.h"
#include "server/common/qel_prefs.h"

namespace qelclienttest {

// The program folder of the build (set for tests by the build), or empty.
inline fs::path builtProgramDir() {
  const char* dir = std::getenv("QEL_TEST_PROGRAM_DIR");
  return dir ? fs::path(dir) : fs::path();
}

inline Bytes readBytes(const fs::path& path) {
  std::ifstream f(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(f)), {});
}

class ServerProcess {
 public:
  // Copies the server into folder (which holds the keys file already).
  explicit ServerProcess(const ProgramFolder& folder) : folder_(folder.path()) {
    fs::path built = builtProgramDir() / "winQelServer";
    available_ = fs::exists(built);
    if (available_) fs::copy_file(built, folder_ / "winQelServer", fs::copy_options::overwrite_existing);
    fs::create_directories(folder_ / "lock");
  }
  ~ServerProcess() { stop(); }
  bool available() const { return available_; }

  // Starts the server in console mode with the arguments and waits until it
  // has published its port. Returns the port, 0 when it did not come up.
  uint16_t start(std::vector<std::string> args) {
    stop();
    std::error_code ec;
    fs::remove(folder_ / "com.corvel.qel.qel", ec);
    fs::path out = folder_ / "server.out";
    pid_ = fork();
    if (pid_ == 0) {
      setenv("QEL_LOCK_DIR", (folder_ / "lock").c_str(), 1);
      if (!freopen(out.c_str(), "a", stdout)) _exit(126);
      dup2(STDOUT_FILENO, STDERR_FILENO);
      if (chdir("/") != 0) _exit(126);
      std::string prog = (folder_ / "winQelServer").string();
      std::vector<char*> argv {prog.data()};
      std::string console = "console";
      argv.push_back(console.data());
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(prog.c_str(), argv.data());
      _exit(127);
    }
    return publishedPort();
  }

  void stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

  uint16_t publishedPort() {
    for (int i = 0; i < kWaitMs / 10; ++i) {
      std::ifstream f(folder_ / "com.corvel.qel.qel", std::ios::binary);
      std::string text((std::istreambuf_iterator<char>(f)), {});
      int32_t port = 0;
      if (readQelPrefsDecimal(qelPrefsText(text.data(), text.size()), kPrefsTcpPort, &port) && port > 0 &&
          port < 0xFFFF)
        return static_cast<uint16_t>(port);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return 0;
  }

  std::string output() const {
    std::ifstream f(folder_ / "server.out");
    return std::string((std::istreambuf_iterator<char>(f)), {});
  }

  // A start port of this test process, away from the default one.
  static std::string portOption() { return "-p" + std::to_string(30000 + getpid() % 20000); }

 private:
  fs::path folder_;
  bool available_ = false;
  pid_t pid_ = -1;
};

}  // namespace qelclienttest
