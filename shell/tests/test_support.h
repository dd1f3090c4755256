#pragma once
// Shared helpers of the shell service tests.

#include <gtest/gtest.h>

#include <functional>
#include <string>

// A scratch folder that is removed with its content at the end of its scope.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  // The folder with a trailing '/'.
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + name; }

 private:
  std::string path_;
};

// Runs fn with the process's file size limit at limit bytes, as on a full
// disk: writes beyond it fail (and SIGXFSZ is ignored meanwhile).
void WithFileSizeLimit(unsigned long limit, const std::function<void()>& fn);

void WriteTextFile(const std::string& path, const std::string& content);
std::string ReadBinaryFile(const std::string& path);
bool PathExists(const std::string& path);

// The folder that holds the program's data files: the build's program folder
// (under ctest, and by hand once the build has filled it), else the source
// tree's assets/.
std::string AssetsFolder();

// Builds "App_Config.xml" content from Id/Value pairs.
std::string ConfigXml(std::initializer_list<std::pair<std::string, std::string>> entries);
// Builds language file content from Id/Value pairs.
std::string LanguageXml(std::initializer_list<std::pair<std::string, std::string>> entries);

// The UTF-16LE bytes of a UTF-8 text.
std::string Utf16Le(const std::string& utf8);

// Puts every shell service back to its start state and points the program
// folder, the shared data folder and the user's configuration folder
// ($XDG_CONFIG_HOME, which holds the user's settings file) at scratch
// folders of its own.
class ShellServicesTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Writes App_Config.xml into the program folder and loads it.
  void LoadConfig(std::initializer_list<std::pair<std::string, std::string>> entries);
  // Loads a language file of the real assets ("EN_US", "DE_DE").
  void LoadAssetLanguage(const std::string& code);

  ScratchDir programDir_;
  ScratchDir dataDir_;
  ScratchDir configDir_;
};
