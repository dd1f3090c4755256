/*
 * Sends text to standard error, standard output or the system log, with replaceable handlers for
 * the first two. The output functions read an atomic flag and write straight to the descriptor
 * when it is clear; otherwise they take the shared mutex and check the handler again, since it may
 * have been removed meanwhile. A handler runs with that mutex held, so one that sets a handler or
 * writes to a handled channel would deadlock.
 */
#include "platform/debug_output.h"

#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>

namespace platform {
namespace {

std::mutex& handlerMutex() {
  static std::mutex m;
  return m;
}
std::function<void(std::string_view)>& debugHandler() {
  static std::function<void(std::string_view)> h;
  return h;
}
std::function<void(std::string_view)>& consoleHandler() {
  static std::function<void(std::string_view)> h;
  return h;
}
// Whether a handler is set: without one, output takes no lock.
std::atomic<bool> gDebugHandled {false};
std::atomic<bool> gConsoleHandled {false};

void writeAll(int fd, std::string_view text) {
  while (!text.empty()) {
    ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    text.remove_prefix(static_cast<size_t>(n));
  }
}

}  // namespace

void debugOutput(std::string_view text) {
  if (gDebugHandled.load(std::memory_order_acquire)) {
    std::lock_guard<std::mutex> g(handlerMutex());
    if (debugHandler()) {
      debugHandler()(text);
      return;
    }
  }
  writeAll(STDERR_FILENO, text);
}

void consoleOutput(std::string_view text) {
  if (gConsoleHandled.load(std::memory_order_acquire)) {
    std::lock_guard<std::mutex> g(handlerMutex());
    if (consoleHandler()) {
      consoleHandler()(text);
      return;
    }
  }
  // Text still in stdio's buffer goes out first, so that it stays ahead of this direct write.
  std::fflush(stdout);
  writeAll(STDOUT_FILENO, text);
}

bool consoleSharesDebugOutput() {
  {
    std::lock_guard<std::mutex> g(handlerMutex());
    if (debugHandler() || consoleHandler()) return false;
  }
  struct stat out {}, err {};
  if (fstat(STDOUT_FILENO, &out) != 0 || fstat(STDERR_FILENO, &err) != 0) return false;
  // Device and inode number together identify a file, whichever descriptor it was opened through.
  return out.st_dev == err.st_dev && out.st_ino == err.st_ino;
}

void systemLogError(const char* ident, std::string_view text) {
  openlog(ident, LOG_PID, LOG_DAEMON);
  std::string line(text);
  // The copy supplies the terminating zero that a string_view may lack, and "%s" keeps percent
  // signs in the text from being read as a format.
  syslog(LOG_ERR, "%s", line.c_str());
  closelog();
}

void setDebugOutputHandler(std::function<void(std::string_view)> handler) {
  std::lock_guard<std::mutex> g(handlerMutex());
  gDebugHandled = static_cast<bool>(handler);
  debugHandler() = std::move(handler);
}

bool debugOutputHandled() { return gDebugHandled.load(std::memory_order_acquire); }

void setConsoleOutputHandler(std::function<void(std::string_view)> handler) {
  std::lock_guard<std::mutex> g(handlerMutex());
  gConsoleHandled = static_cast<bool>(handler);
  consoleHandler() = std::move(handler);
}

}  // namespace platform
