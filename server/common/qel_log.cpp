#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "platform/debug_output.h"
#include "platform/process.h"
#include "server/common/qel_common.h"
#include "server/common/qel_log_writer.h"

namespace {

std::atomic<bool> gConsoleEcho {false};
std::atomic<bool> gEchoShared {false};  // console and debug output are the same file

constexpr int kMinimumLevel = 0;
// Room for the program-name prefix before the text of a line.
constexpr size_t kPrefixRoom = 300;

// The debug output's writer. It lives as long as the process, since threads
// may log until its very end; what it holds is written out when the process
// exits.
QelLogWriter& debugWriter() {
  static QelLogWriter* writer = [] {
    auto* w = new QelLogWriter([](std::string_view text) { platform::debugOutput(text); });
    std::atexit(flushQelLog);
    return w;
  }();
  return *writer;
}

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

void flushQelLog() { debugWriter().flush(); }

void setQelLogConsoleEcho(bool on) {
  gEchoShared = on && platform::consoleSharesDebugOutput();
  gConsoleEcho = on;
}

namespace {

// The hold of the calling thread's lines, when one lives.
thread_local QelLogHold* tHold = nullptr;

// Writes one formatted line (prefix and text together in whole).
void emitLine(std::string_view whole, std::string_view text) {
  if (gConsoleEcho.load(std::memory_order_relaxed)) {
    platform::consoleOutput(text);
    // When the console and the debug output are one terminal or one
    // journal, the line is not written there twice.
    if (gEchoShared.load(std::memory_order_relaxed)) return;
  }
  if (platform::debugOutputHandled())
    platform::debugOutput(whole);
  else
    debugWriter().write(whole);
}

void emitText(std::string_view text) {
  std::string whole(logPrefix());
  whole.append(text);
  emitLine(whole, std::string_view(whole).substr(whole.size() - text.size()));
}

}  // namespace

QelLogHold::QelLogHold(std::function<bool()> release, size_t maxLines)
    : release_(std::move(release)), maxLines_(maxLines), outer_(tHold) {
  tHold = this;
}

QelLogHold::~QelLogHold() {
  tHold = outer_;
  if (!released_ && release_ && release_()) letGo();
}

bool QelLogHold::keep(std::string_view text) {
  if (released_) return false;
  if (release_ && release_()) {
    letGo();
    return false;
  }
  if (kept_.size() < maxLines_)
    kept_.emplace_back(text);
  else
    ++leftOut_;
  return true;
}

void QelLogHold::letGo() {
  released_ = true;
  // Not through qelLog: this thread's lines would come back here.
  for (const std::string& text : kept_) emitText(text);
  if (leftOut_) {
    char line[96];
    int n = std::snprintf(line, sizeof line, "(%zu more lines held back and left out)\n", leftOut_);
    if (n > 0) emitText(std::string_view(line, std::min(static_cast<size_t>(n), sizeof line - 1)));
  }
  kept_.clear();
  leftOut_ = 0;
}

// Every thread formats its lines in a buffer of its own and hands each line,
// prefix and text together, to the debug output's writer, which takes it
// without a lock and writes many lines with one call: the lines of one thread
// stay in their order, lines of different threads never mix, and a thread
// that logs makes no system call for it. A handler put in for tests gets
// every line at once, one call a line.
void qelLog(int level, const char* format, ...) {
  if (level < kMinimumLevel || !format) return;
  thread_local char line[kPrefixRoom + kQelLogBufferSize + 1];
  const char* prefix = logPrefix();
  static const size_t prefixLength = std::min(std::strlen(prefix), kPrefixRoom);
  std::memcpy(line, prefix, prefixLength);
  char* text = line + prefixLength;
  va_list ap;
  va_start(ap, format);
  int n = std::vsnprintf(text, kQelLogBufferSize + 1, format, ap);
  va_end(ap);
  if (n < 0) return;
  size_t length = std::min(static_cast<size_t>(n), kQelLogBufferSize);
  if (tHold && tHold->keep(std::string_view(text, length))) return;
  emitLine(std::string_view(line, prefixLength + length), std::string_view(text, length));
}
