#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "platform/debug_output.h"
#include "platform/process.h"
#include "server/common/qel_common.h"

namespace {

// Kept for the life of the process: the log is used until the process ends.
std::mutex& logMutex() {
  static std::mutex* m = new std::mutex;
  return *m;
}
char gLogBuffer[kQelLogBufferSize + 1];
bool gConsoleEcho = false;
bool gEchoShared = false;  // console and debug output are the same file

constexpr int kMinimumLevel = 0;

}  // namespace

void buildLogPrefix(const char* path, char* out, size_t outSize) {
  if (!out || outSize == 0) return;
  const char* slash = path ? std::strrchr(path, '/') : nullptr;
  if (!slash) {
    std::snprintf(out, outSize, "unknown");
    return;
  }
  char name[261];
  copyString(name, slash + 1, sizeof name);
  if (char* dot = std::strrchr(name, '.')) *dot = '\0';
  std::snprintf(out, outSize, "%s: ", name);
}

const char* logPrefix() {
  static const std::string prefix = [] {
    char buf[300];
    std::string path = platform::programPath();
    if (path.size() > 260) path.resize(260);
    buildLogPrefix(path.c_str(), buf, sizeof buf);
    return std::string(buf);
  }();
  return prefix.c_str();
}

void setQelLogConsoleEcho(bool on) {
  std::lock_guard<std::mutex> g(logMutex());
  gConsoleEcho = on;
  gEchoShared = on && platform::consoleSharesDebugOutput();
}

void qelLog(int level, const char* format, ...) {
  if (level < kMinimumLevel || !format) return;
  const char* prefix = logPrefix();
  std::lock_guard<std::mutex> g(logMutex());
  va_list ap;
  va_start(ap, format);
  int n = std::vsnprintf(gLogBuffer, sizeof gLogBuffer, format, ap);
  va_end(ap);
  if (n < 0) return;
  gLogBuffer[kQelLogBufferSize] = '\0';
  size_t len = std::strlen(gLogBuffer);
  if (gConsoleEcho) platform::consoleOutput(std::string_view(gLogBuffer, len));
  // When the console and the debug output are one terminal or one journal,
  // the line is not written there twice.
  if (gConsoleEcho && gEchoShared) return;
  platform::debugOutput(prefix);
  platform::debugOutput(std::string_view(gLogBuffer, len));
}
