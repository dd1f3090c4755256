#include "shell/app_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "shell/app_config.h"
#include "shell/app_paths.h"
#include "shell/text_convert.h"
#include "platform/debug_output.h"

namespace {

constexpr const char* kLineEnd = "\r\n\r\n";

struct LogState {
  std::mutex mutex;                  // guards every open of the file, path and clock
  std::string path;                  // empty: not started, or no usable file
  std::function<platform::LocalTime()> clock;
};

LogState& state() {
  // Kept for the life of the process: threads may log until it ends.
  static LogState* s = new LogState;
  return *s;
}

std::atomic<int> gThreshold{1};

// The decimal value of "loglevel"; a missing or unreadable value, and any
// value but 1 and 2, is 0: the log then uses "level0logfile" and writes every
// level.
int parseThreshold(const std::string& text) {
  const int value = std::atoi(text.c_str());
  return (value == 1 || value == 2) ? value : 0;
}

bool isPlainFileName(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (char c : name) {
    auto b = static_cast<unsigned char>(c);
    if (c == '/' || c == '\\' || b < 0x20 || b == 0x7F) return false;
  }
  return true;
}

// The log holds patient data: its file is never readable by others (mode
// 0640, also when an older one was made wider), and a link in its place is
// not followed.
FILE* openLogFile(const std::string& path, bool empty) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | (empty ? O_TRUNC : O_APPEND), 0640);
  if (fd < 0) return nullptr;
  struct stat st {};
  if (fstat(fd, &st) == 0 && (st.st_mode & 0137) != 0) fchmod(fd, st.st_mode & 0640);
  FILE* f = fdopen(fd, empty ? "wb" : "ab");
  if (!f) close(fd);
  return f;
}

void appendLineLocked(LogState& s, std::string_view text) {
  platform::LocalTime now = s.clock ? s.clock() : platform::localNow();
  std::string bytes = FormatLogLine(now, text);
  if (FILE* f = openLogFile(s.path, false)) {
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
}

}  // namespace

std::string FormatLogLine(const platform::LocalTime& t, std::string_view text) {
  char stamp[64];
  std::snprintf(stamp, sizeof stamp, "%02d/%02d/%02d  %02d:%02d:%02d\t", t.month, t.day, t.year,
                t.hour, t.minute, t.second);
  std::u16string line = Utf8ToUtf16(stamp);
  std::u16string body = Utf8ToUtf16(text);
  const size_t room = kLogLineMaxUnits - line.size() - 4;
  if (body.size() > room) {
    size_t cut = room;
    if (cut > 0 && body[cut - 1] >= 0xD800 && body[cut - 1] <= 0xDBFF) --cut;  // keep pairs whole
    body.resize(cut);
  }
  line += body;
  line += u"\r\n\r\n";
  std::string bytes;
  bytes.reserve(line.size() * 2);
  for (char16_t u : line) {
    bytes.push_back(static_cast<char>(u & 0xFF));
    bytes.push_back(static_cast<char>(u >> 8));
  }
  return bytes;
}

void InitApplicationLog() {
  const int threshold = parseThreshold(GetAppConfigValue("loglevel"));
  const char* key = threshold == 1 ? "level1logfile" : threshold == 2 ? "level2logfile" : "level0logfile";
  const std::string name = GetAppConfigValue(key);
  std::string path;
  if (isPlainFileName(name)) {
    path = GetSharedDataFilePath(name);
    if (Utf8ToUtf16(path).size() > kLogPathMaxUnits) path.clear();
  }
  if (path.empty()) {
    platform::debugOutput("Application log: the file name \"" + name + "\" of \"" + key +
                          "\" is not usable; the log has no file\n");
  }
  {
    LogState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.path = path;
    gThreshold.store(threshold, std::memory_order_relaxed);
  }
  ClearLogFile();
  LogMessage("---- Application Log Initialized ----", threshold);
}

void ClearLogFile() {
  LogState& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (s.path.empty()) return;
  if (FILE* f = openLogFile(s.path, true)) std::fclose(f);
}

void LogMessage(std::string_view text, int level) {
  if (level < gThreshold.load(std::memory_order_relaxed)) return;
  LogState& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (s.path.empty()) return;
  appendLineLocked(s, text);
}

void CloseApplicationLog() {
  LogMessage("---- Application Log Closed ----", GetLogThreshold());
  LogState& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.path.clear();
  gThreshold.store(1, std::memory_order_relaxed);
}

int GetLogThreshold() { return gThreshold.load(std::memory_order_relaxed); }

std::string GetLogFilePath() {
  LogState& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.path;
}

void SetLogClockForTesting(std::function<platform::LocalTime()> clock) {
  LogState& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.clock = std::move(clock);
}
