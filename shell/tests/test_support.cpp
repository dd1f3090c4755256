/*
 * Provides the scratch folders, file helpers and settings texts that the shell tests are built on,
 * and the fixture that isolates the shell services. SetUp points the services at scratch folders,
 * tests then write and load configuration or language files, and TearDown resets the process-wide
 * state. The folders are removed after that, when the fixture's members are destroyed.
 */
#include "shell/tests/test_support.h"

#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "shell/app_config.h"
#include "shell/app_log.h"
#include "shell/app_paths.h"
#include "shell/dates.h"
#include "shell/glucose_units.h"
#include "shell/text_convert.h"

namespace fs = std::filesystem;

ScratchDir::ScratchDir() {
  std::string pattern = (fs::temp_directory_path() / "qel_shell_XXXXXX").string();
  // mkdtemp replaces the XXXXXX in place and returns the same buffer, so the pattern must be a
  // writable string.
  char* made = ::mkdtemp(pattern.data());
  if (!made) throw std::runtime_error("mkdtemp failed");
  path_ = std::string(made) + "/";
}

ScratchDir::~ScratchDir() {
  std::error_code ec;
  // A test may have taken away rights on the folder, which would block the removal of its content.
  // The error_code forms keep the destructor from throwing.
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(path_, ec);
}

void WriteTextFile(const std::string& path, const std::string& content) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
}

std::string ReadBinaryFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened gives an empty text, just as an empty file does.
  return std::string(std::istreambuf_iterator<char>(in), {});
}

bool PathExists(const std::string& path) {
  std::error_code ec;
  return fs::exists(path, ec);
}

std::string AssetsFolder() {
  // An empty variable counts as unset; otherwise the result would be "/".
  if (const char* dir = std::getenv("QEL_TEST_PROGRAM_DIR"); dir && *dir) return std::string(dir) + "/";
#ifdef QEL_BUILD_PROGRAM_DIR
  // Started by hand: the build's program folder, once the build has filled
  // it (the pictures are drawn there at build time; assets/ has none).
  const std::string built = std::string(QEL_BUILD_PROGRAM_DIR) + "/";
  if (PathExists(built + "App_Config.xml")) return built;
#endif
  return std::string(QEL_SOURCE_DIR) + "/assets/";
}

namespace {
// Works on one character at a time, so the '&' of an inserted "&lt;" is not escaped again. '>' and
// the single quote may stay, as the values stand inside double quotes.
std::string escape(const std::string& s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}
}  // namespace

std::string ConfigXml(std::initializer_list<std::pair<std::string, std::string>> entries) {
  std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<appConfigs>\n";
  for (const auto& [id, value] : entries)
    xml += "  <appConfig Id=\"" + escape(id) + "\" Value=\"" + escape(value) + "\"/>\n";
  return xml + "</appConfigs>\n";
}

std::string LanguageXml(std::initializer_list<std::pair<std::string, std::string>> entries) {
  std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<languageStrings>\n";
  for (const auto& [id, value] : entries)
    xml += "  <languageString Id=\"" + escape(id) + "\" Value=\"" + escape(value) + "\"/>\n";
  return xml + "</languageStrings>\n";
}

std::string Utf16Le(const std::string& utf8) {
  std::string out;
  AppendUtf16Le(utf8, out);
  return out;
}

void ShellServicesTest::SetUp() {
  SetProgramFolderForTesting(programDir_.path());
  ::setenv(kSharedDataEnv, dataDir_.path().c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", configDir_.path().c_str(), 1);
}

void ShellServicesTest::TearDown() {
  CloseApplicationLog();
  UnloadAppConfig();
  ClearLocalizationMap();
  SetAppLanguage("");
  // Empty callbacks, the -1 and the empty texts here take back what a test may have replaced.
  SetLogClockForTesting({});
  SetLocaleDateOrderForTesting(-1);
  SetScreenHostRecord(nullptr);
  SetFileErrorReporter({});
  SetProgramFolderForTesting("");
  ::unsetenv(kSharedDataEnv);
  ::unsetenv("XDG_CONFIG_HOME");
}

void ShellServicesTest::LoadConfig(std::initializer_list<std::pair<std::string, std::string>> entries) {
  // Needs SetUp to have run, since the file is written to the scratch folder and then loaded by
  // its bare name.
  WriteTextFile(programDir_.file(kAppConfigFile), ConfigXml(entries));
  LoadAppConfig(kAppConfigFile, kAppConfigXPath, kKeyAttribute, kValueAttribute);
}

void ShellServicesTest::LoadAssetLanguage(const std::string& code) {
  // Without this, texts of a language loaded earlier could remain where the new file has no entry.
  ClearLocalizationMap();
  LoadLocalizationMap(AssetsFolder() + "lang/" + code + "_App_Strings.xml", kLanguageXPath, kKeyAttribute,
                      kValueAttribute);
}

void WithFileSizeLimit(unsigned long limit, const std::function<void()>& fn) {
  rlimit old {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  // By default SIGXFSZ ends the process; when it is ignored, the write fails with an error that
  // the tested code can handle.
  auto oldHandler = signal(SIGXFSZ, SIG_IGN);
  rlimit small = old;
  // Lowers just the soft limit, so the old one can be restored without special rights. fn has to
  // return normally for that to happen.
  small.rlim_cur = limit;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  fn();
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, oldHandler);
}
