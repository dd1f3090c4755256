/*
 * Two key/value tables, one for the configuration and one for the texts, share the same load,
 * clear and look-up helpers, each under its own reader/writer lock. A table must be loaded before
 * look-ups find anything, and a second load does nothing until the table is cleared, so a language
 * switch has to clear first. The layout language comes from the loaded texts, not from the code
 * given to SetAppLanguage. User settings are not cached: each call goes back to the settings file.
 */
#include "shell/app_config.h"

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <shared_mutex>
#include <vector>

#include "shell/app_log.h"
#include "shell/app_paths.h"
#include "shell/text_convert.h"
#include "shell/xml_key_value.h"

namespace {

struct Table {
  std::shared_mutex mutex;
  KeyValueMap map;
  bool loaded = false;
};

// Kept for the life of the process: other threads may read until it ends.
Table& config() {
  static Table* t = new Table;
  return *t;
}
Table& language() {
  static Table* t = new Table;
  return *t;
}

std::mutex& appLanguageMutex() {
  static std::mutex m;
  return m;
}
std::string& appLanguage() {
  static std::string code;
  return code;
}

void loadTable(Table& t, const std::string& file, const std::string& xpath, const std::string& key,
               const std::string& value) {
  // Held over the test, the file read and the marker, so two threads loading at once read the file
  // one time and readers wait for the full map.
  std::unique_lock<std::shared_mutex> lock(t.mutex);
  if (t.loaded) return;
  LoadXmlKeyValueTable(file, xpath, key, value, t.map);
  // A marker of its own, not map.empty(), so a file that yields no entries is not read again until
  // clearTable.
  t.loaded = true;
}

void clearTable(Table& t) {
  std::unique_lock<std::shared_mutex> lock(t.mutex);
  t.map.clear();
  t.loaded = false;
}

// Copies the value while the shared lock is held, because a reference into the map would dangle
// after clearTable. On a miss out stays untouched, so callers pass an empty string.
bool lookUp(Table& t, std::string_view key, std::string& out) {
  std::shared_lock<std::shared_mutex> lock(t.mutex);
  auto it = t.map.find(std::string(key));
  if (it == t.map.end()) return false;
  out = it->second;
  return true;
}

// Keeps a code inside the lang folder when it becomes part of a file name: "EN_US" passes, "../x"
// fails at its first character.
bool isPlainLanguageCode(std::string_view code) {
  if (code.empty() || code.size() > 255) return false;
  for (char c : code) {
    bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
              c == '-';
    if (!ok) return false;
  }
  return true;
}

// The result points into the caller's text, which must outlive it. A trailing '\r' goes too, so
// lines with Windows endings compare equal.
std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

}  // namespace

void LoadAppConfig(const std::string& fileName, const std::string& xpath, const std::string& keyAttribute,
                   const std::string& valueAttribute) {
  loadTable(config(), fileName, xpath, keyAttribute, valueAttribute);
}

void UnloadAppConfig() { clearTable(config()); }

std::string GetAppConfigValue(std::string_view key) {
  std::string value;
  lookUp(config(), key, value);
  return value;
}

// An unknown key yields the program folder alone, since the empty value is appended to it.
std::string GetAppConfigPath(std::string_view key) {
  std::string value = GetAppConfigValue(key);
  for (char& c : value)
    if (c == '\\') c = '/';
  return GetModuleFolder() + value;
}

std::string GetLanguageFilePath(std::string_view code) {
  if (!isPlainLanguageCode(code)) return {};
  return GetModuleFolder() + "lang/" + std::string(code) + "_App_Strings.xml";
}

void LoadLocalizationMap(const std::string& filePath, const std::string& xpath,
                         const std::string& keyAttribute, const std::string& valueAttribute) {
  loadTable(language(), filePath, xpath, keyAttribute, valueAttribute);
}

void ClearLocalizationMap() { clearTable(language()); }

// An id whose stored text is empty returns "" without a log line; the message marks missing ids
// only.
std::string GetLocalizedString(std::string_view textId) {
  std::string value;
  if (!lookUp(language(), textId, value))
    LogMessage("Language key '" + std::string(textId) + "' does not exist in localization map.", 2);
  return value;
}

// The number becomes plain decimal without padding, so 42 finds the key "42" but not "0042".
std::string GetLocalizedString(int textId) { return GetLocalizedString(std::to_string(textId)); }

std::string GetLayoutLanguage() {
  static constexpr const char* kGermanLayout[] = {"DA_DA", "EL_EL", "FI_FI", "NO_NO", "PL_PL",
                                                  "PT_BR", "PT_PT", "SV_SE", "TR_TR"};
  // Looked up on each call, so the result follows a language switch at once.
  std::string code = GetLocalizedString("1000");
  for (const char* c : kGermanLayout)
    if (EqualsNoCase(code, c)) return "DE_DE";
  return code;
}

// Compares after the mapping: with PL_PL texts loaded, "DE_DE" matches and "PL_PL" does not.
bool IsLayoutLanguage(std::string_view code) { return EqualsNoCase(GetLayoutLanguage(), code); }

void SetAppLanguage(std::string_view code) {
  std::lock_guard<std::mutex> lock(appLanguageMutex());
  appLanguage() = std::string(code);
}

std::string GetAppLanguage() {
  std::lock_guard<std::mutex> lock(appLanguageMutex());
  return appLanguage();
}

bool IsAppLanguage(std::string_view code) {
  std::string current = GetAppLanguage();
  // Without the emptiness test, an empty code would match while no language is set.
  return !current.empty() && EqualsNoCase(current, code);
}

namespace {

// The user's settings file; "" when there is no configuration folder.
std::string userSettingsPath() {
  const std::string folder = GetUserSettingsFolder();
  // Without this test the bare file name would be opened in the working directory.
  return folder.empty() ? std::string() : folder + kSettingsFileName;
}

// Expects a trimmed line and matches exactly, case included: "[settings]" is another group.
bool isSettingsGroup(std::string_view line) { return line == "[Settings]"; }

// The key of a "key = value" line, "" for any other line.
std::string_view keyOf(std::string_view line) {
  const size_t eq = line.find('=');
  return eq == std::string_view::npos ? std::string_view() : trim(line.substr(0, eq));
}

}  // namespace

std::string ReadUserSetting(std::string_view key) {
  const std::string path = userSettingsPath();
  // keyOf gives "" for a line without '=', so an empty key would match such lines.
  if (path.empty() || key.empty()) return {};
  std::ifstream in(path);
  if (!in) return {};
  bool inSettings = false;
  std::string line;
  while (std::getline(in, line)) {
    std::string_view l = trim(line);
    if (l.empty() || l.front() == '#' || l.front() == ';') continue;
    if (l.front() == '[') {
      inSettings = isSettingsGroup(l);
      continue;
    }
    // Splits at the first '=' and takes the first match: "Mode = a=b" gives "a=b" for "Mode".
    if (inSettings && keyOf(l) == key) return std::string(trim(l.substr(l.find('=') + 1)));
  }
  return {};
}

bool WriteUserSetting(std::string_view key, std::string_view value) {
  const std::string path = userSettingsPath();
  if (path.empty() || key.empty()) return false;
  std::vector<std::string> lines;
  {
    // The inner scope closes the reader before the file is replaced.
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
  }
  const std::string entry = std::string(key) + "=" + std::string(value);
  bool inSettings = false;
  bool written = false;
  // lines.size() stands for "no group found", as no real index reaches it.
  size_t group = lines.size();  // the first [Settings] line
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string_view l = trim(lines[i]);
    if (!l.empty() && l.front() == '[') {
      inSettings = isSettingsGroup(l);
      if (inSettings && group == lines.size()) group = i;
      continue;
    }
    // The loop goes on after a match, so repeated keys all get the new value.
    if (inSettings && !l.empty() && l.front() != '#' && l.front() != ';' && keyOf(l) == key) {
      lines[i] = entry;
      written = true;
    }
  }
  if (!written) {
    if (group == lines.size()) {
      lines.push_back("[Settings]");
      group = lines.size() - 1;
    }
    // The entry goes right below the group's header. With the two lines "[Other]" and "a=1", the
    // header is added at index 2 and the entry at index 3.
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(group) + 1, entry);
  }
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  std::error_code ec;
  std::filesystem::create_directories(GetUserSettingsFolder(), ec);  // a failure shows in the write
  if (ReplaceFileContents(path, text, 0600) == ReplaceResult::Written) return true;
  LogMessage("The user's settings file could not be written: " + path, 2);
  return false;
}

std::string ReadPreferredLanguage() {
  const std::string value = ReadUserSetting("PreferredLanguage");
  // A missing setting reads as "", which fails the same test as a malformed one.
  return isPlainLanguageCode(value) ? value : std::string();
}
