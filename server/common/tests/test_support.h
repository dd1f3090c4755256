#pragma once
// Helpers shared by the QEL common library's tests: a capture of the log's
// debug output and console echo, and a fixture with a fresh temporary folder.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/debug_output.h"
#include "server/common/qel_common.h"

class LogCapture {
 public:
  LogCapture() {
    platform::setDebugOutputHandler([this](std::string_view s) {
      std::lock_guard<std::mutex> g(m_);
      debug_.emplace_back(s);
    });
    platform::setConsoleOutputHandler([this](std::string_view s) {
      std::lock_guard<std::mutex> g(m_);
      console_.emplace_back(s);
    });
  }
  ~LogCapture() {
    setQelLogConsoleEcho(false);
    platform::setDebugOutputHandler({});
    platform::setConsoleOutputHandler({});
  }
  std::vector<std::string> debug() {
    std::lock_guard<std::mutex> g(m_);
    return debug_;
  }
  std::vector<std::string> console() {
    std::lock_guard<std::mutex> g(m_);
    return console_;
  }
  // The log lines without the program-name prefix that begins each.
  std::vector<std::string> lines() {
    const std::string_view prefix = logPrefix();
    std::vector<std::string> out;
    for (std::string& s : debug()) out.push_back(s.starts_with(prefix) ? s.substr(prefix.size()) : std::move(s));
    return out;
  }
  bool hasLine(std::string_view line) {
    for (const std::string& s : lines())
      if (s == line) return true;
    return false;
  }
  void clear() {
    std::lock_guard<std::mutex> g(m_);
    debug_.clear();
    console_.clear();
  }

 private:
  std::mutex m_;
  std::vector<std::string> debug_, console_;
};

// A fresh folder per test (tests may run in parallel processes).
class TempDir : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = std::filesystem::temp_directory_path() /
           ("qelcommon_" + std::to_string(getpid()) + "_" + info->test_suite_name() + "_" + info->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::filesystem::path dir_;
};

// Runs fn in a forked child, so that lowered limits and a changed identity
// stay there. fn returns 0 when every step held, else the failing step's
// number; kChildSkip when the machine cannot run the check. A signal that
// ends the child is returned as 1000 + its number.
inline constexpr int kChildSkip = 77;

// The threads this process runs now (what a lowered process limit is set
// to, so that no thread beyond them can be made).
inline int threadsOfThisProcess() {
  std::ifstream f("/proc/self/status");
  std::string key;
  while (f >> key)
    if (key == "Threads:") {
      int n = 0;
      f >> n;
      return n;
    }
  return 0;
}

inline int inChild(const std::function<int()>& fn) {
  std::fflush(stdout);
  pid_t pid = fork();
  if (pid == 0) {
    alarm(20);  // a hang fails the test instead of stopping the run
    _exit(fn());
  }
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFSIGNALED(status)) return 1000 + WTERMSIG(status);
  return WEXITSTATUS(status);
}
