/*
 * Keeps the library's configuration and log state in one object that exists from InitLibrary to
 * ExitLibrary. Log compares the level with the threshold and hands the line to appendLine, which
 * formats it and appends it to the file under the lock; the opening and closing marks go to
 * appendLine directly. Outside that span lookups give empty values and log lines are dropped.
 */
#include "update/library_services.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>

#include <curl/curl.h>

#include "shell/app_log.h"
#include "shell/app_paths.h"
#include "shell/text_convert.h"
#include "shell/xml_key_value.h"
#include "platform/local_time.h"

namespace patchwell {
namespace {

struct LibraryState {
  KeyValueMap config;  // filled at load, read-only afterwards
  int threshold = 0;
  std::mutex logMutex;  // serialises the open-append-close of each line
  std::string logPath;
};

// Made at load and destroyed at unload; no operation runs outside them.
std::unique_ptr<LibraryState> gState;

// A log file name must name a file in the shared data folder itself.
bool isPlainFileName(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (char c : name) {
    const auto b = static_cast<unsigned char>(c);
    if (c == '/' || c == '\\' || b < 0x20 || b == 0x7F) return false;
  }
  return true;
}

void appendLine(std::string_view text) {
  if (!gState) return;
  std::lock_guard<std::mutex> lock(gState->logMutex);
  if (gState->logPath.empty()) return;
  const std::string bytes = FormatLogLine(platform::localNow(), text);
  // Append mode creates a missing file and adds at its end. When the file cannot be opened, the
  // line is dropped silently.
  if (FILE* f = std::fopen(gState->logPath.c_str(), "ab")) {
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
}

}  // namespace

void InitLibrary(const std::string& folder) {
  curl_global_init(CURL_GLOBAL_DEFAULT);
  gState = std::make_unique<LibraryState>();
  LoadXmlKeyValueTable(folder + "App_Config.xml", "//appConfigs/appConfig", "Id", "Value", gState->config);
  const int level = std::atoi(ConfigValue("loglevel").c_str());
  // Anything but 1 or 2 becomes 0: a "loglevel" of "7" and a missing one both give threshold 0 and
  // the "level0logfile" name.
  gState->threshold = (level == 1 || level == 2) ? level : 0;
  const char* key = gState->threshold == 1   ? "level1logfile"
                    : gState->threshold == 2 ? "level2logfile"
                                             : "level0logfile";
  const std::string name = ConfigValue(key);
  if (isPlainFileName(name)) {
    std::string path = GetSharedDataFilePath(name);
    // A refused name or a path over the limit leaves logPath empty; appendLine then writes
    // nothing, while the configuration stays usable.
    if (Utf8ToUtf16(path).size() <= kLogPathMaxUnits) gState->logPath = path;
  }
  appendLine("---- Application Log Initialized ----");
}

void ExitLibrary() {
  // Must come before the reset, as appendLine does nothing without gState.
  appendLine("---- Application Log Closed ----");
  gState.reset();
  curl_global_cleanup();
}

std::string ConfigValue(std::string_view key) {
  if (!gState) return {};
  auto it = gState->config.find(std::string(key));
  return it == gState->config.end() ? std::string() : it->second;
}

void Log(int level, std::string_view text) {
  if (gState && level >= gState->threshold) appendLine(text);
}

int LogThreshold() { return gState ? gState->threshold : 0; }

std::string LogFilePath() {
  if (!gState) return {};
  std::lock_guard<std::mutex> lock(gState->logMutex);
  return gState->logPath;
}

}  // namespace patchwell
