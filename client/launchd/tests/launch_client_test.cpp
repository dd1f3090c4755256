// The launch client's handling of launch requests, and the autostart entry.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "client/launchd/launch_client.h"
#include "client/launchd/launch_daemon.h"
#include "platform/debug_output.h"
#include "server/common/qel_prefs.h"
#include "server/common/qel_protocol.h"

namespace {

struct Case {
  const char* name;
  std::string text;
  std::vector<std::string> paths;
};

TEST(LaunchPaths, SplitAsTheLaunchTextSays) {
  const std::string a1019(1019, 'a');
  const std::vector<Case> cases = {
      {"one program, with spaces", "/opt/Meter Companion/companion", {"/opt/Meter Companion/companion"}},
      {"two paths in order", "/opt/a;/opt/b", {"/opt/a", "/opt/b"}},
      {"a final ';' is harmless", "/opt/a;", {"/opt/a"}},
      {"two ';' in a row end the walk", "/opt/a;/opt/b;;/opt/c", {"/opt/a", "/opt/b"}},
      {"an empty first part opens nothing", ";/opt/a", {}},
      {"an empty text opens nothing", "", {}},
      // 1500 characters: the text is cut to 1023 before it is split, and the
      // part the cut shortened is not opened.
      {"a long list is cut and its cut-off part dropped",
       "/opt/a;" + std::string(600, 'b') + ";" + std::string(891, 'c'),
       {"/opt/a", std::string(600, 'b')}},
      {"a cut that falls on a ';' keeps the whole part", "/x/;" + a1019 + ";/opt/next", {"/x/", a1019}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(launchPathsOf(c.text), c.paths);
  }
}

TEST(LaunchPaths, RelativePathsAreFoundInTheProgramFolder) {
  EXPECT_EQ(resolveLaunchPath("/usr/bin/companion", "/opt/qel/"), "/usr/bin/companion");
  EXPECT_EQ(resolveLaunchPath("companion", "/opt/qel/"), "/opt/qel/companion");
  EXPECT_EQ(resolveLaunchPath("--help", "/opt/qel/"), "/opt/qel/--help");
}

TEST(LaunchRule, OnlyWhatTheInstallationsLaunchConfigurationNames) {
  namespace fs = std::filesystem;
  fs::path dir = fs::temp_directory_path() / ("qel_launchrule_" + std::to_string(getpid()));
  fs::path folder = dir / "prog";
  fs::create_directories(folder);
  fs::create_directories(dir / "elsewhere");
  auto file = [](const fs::path& p, bool program) {
    std::ofstream(p) << "#!/bin/sh\n";
    fs::permissions(p, program ? fs::perms(0755) : fs::perms(0644));
  };
  file(folder / "companion", true);
  file(folder / "unnamed", true);
  file(folder / "manual.pdf", false);
  file(dir / "elsewhere" / "tool", true);
  file(dir / "elsewhere" / "notes.pdf", false);
  fs::create_symlink(dir / "elsewhere" / "tool", folder / "linked");
  QelFamilyPrefs quintara, varlo;
  quintara.launchPath = "companion;manual.pdf;linked";
  varlo.launchPath = (dir / "elsewhere" / "tool").string() + ";" + (dir / "elsewhere" / "notes.pdf").string();
  std::ofstream(folder / "com.corvel.qel.quintara") << formatQelFamilyPrefs(quintara);
  std::ofstream(folder / "com.corvel.qel.varlo") << formatQelFamilyPrefs(varlo);
  struct Case {
    std::string path;
    bool opened;
  } cases[] = {
      {"companion", true},
      {(folder / "companion").string(), true},
      {"manual.pdf", true},
      {(dir / "elsewhere" / "notes.pdf").string(), true},  // a document it names
      {(dir / "elsewhere" / "tool").string(), false},      // a program outside the program folder
      {"linked", false},                                    // ... also behind a link inside it
      {"unnamed", false},
      {"../prog/unnamed", false},
      {"/bin/sh", false},
  };
  std::string folderText = folder.string() + "/";
  for (const Case& c : cases) {
    std::string why;
    EXPECT_EQ(launchConfigured(c.path, folderText, &why), c.opened) << c.path << ": " << why;
  }
  fs::remove_all(dir);
}

class LaunchClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::setDebugOutputHandler([](std::string_view) {});
    client_.setOpener([this](const std::string& path) {
      opened_.push_back(path);
      return true;
    });
  }
  void TearDown() override { platform::setDebugOutputHandler({}); }

  void message(uint16_t subCode, const std::string& text) {
    std::vector<uint8_t> data {static_cast<uint8_t>(subCode), static_cast<uint8_t>(subCode >> 8)};
    data.insert(data.end(), text.begin(), text.end());
    data.push_back(0);
    client_.QELPrivDataMsg(0, data.data(), data.size());
  }

  QELlaunchClient client_;
  std::vector<std::string> opened_;
};

TEST_F(LaunchClientTest, OpensEveryPathOfALaunchRequestAndNothingElse) {
  message(kClientPrivLaunchRequest, "/opt/Meter Companion/companion");
  EXPECT_EQ(opened_, std::vector<std::string> {"/opt/Meter Companion/companion"});
  opened_.clear();
  message(kClientPrivLaunchRequest, "/opt/a;/opt/b");
  EXPECT_EQ(opened_, (std::vector<std::string> {"/opt/a", "/opt/b"}));
  opened_.clear();
  message(kClientPrivMeterState, "/opt/a");
  message(kClientPrivTermRsp, "/opt/a");
  uint8_t half = 0x02;
  client_.QELPrivDataMsg(0, &half, 1);
  EXPECT_TRUE(opened_.empty());
}

TEST_F(LaunchClientTest, AFailedOpenDoesNotStopTheOthers) {
  client_.setOpener([this](const std::string& path) {
    opened_.push_back(path);
    return path != "/missing";
  });
  message(kClientPrivLaunchRequest, "/missing;/opt/b");
  EXPECT_EQ(opened_, (std::vector<std::string> {"/missing", "/opt/b"}));
}

TEST(AutostartEntry, QuotesTheProgramPathAsDesktopEntriesRequire) {
  struct Quote {
    std::string path;
    std::string exec;
  };
  const std::vector<Quote> quotes = {
      {"/opt/qel/zrvlaunchd", "\"/opt/qel/zrvlaunchd\""},
      {"/opt/my apps/zrvlaunchd", "\"/opt/my apps/zrvlaunchd\""},
      {"/a$b/c\"d/e%f\\g`h", "\"/a\\\\$b/c\\\\\"d/e%%f\\\\\\\\g\\\\`h\""},
  };
  for (const Quote& q : quotes) {
    SCOPED_TRACE(q.path);
    std::string value;
    ASSERT_TRUE(desktopExecValue(q.path, &value));
    EXPECT_EQ(value, q.exec);
  }
  std::string value;
  EXPECT_FALSE(desktopExecValue("/opt/a\nExec=/bin/evil", &value));

  std::string text;
  ASSERT_TRUE(autostartEntryText("/opt/my apps/zrvlaunchd", &text));
  EXPECT_EQ(text.rfind("[Desktop Entry]\n", 0), 0u);
  EXPECT_NE(text.find("\nType=Application\n"), std::string::npos);
  EXPECT_NE(text.find("\nExec=\"/opt/my apps/zrvlaunchd\"\n"), std::string::npos);
}

}  // namespace
