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

// One row of the split table: a label for failure messages, the launch text, and the paths
// expected in order.
struct Case {
  const char* name;
  std::string text;
  std::vector<std::string> paths;
};

TEST(LaunchPaths, SplitAsTheLaunchTextSays) {
  // "/x/;" takes 4 characters and 4 + 1019 = 1023, so the part fills the cut text exactly and the
  // ';' after it is the first character lost. The part is whole and has to be kept.
  const std::string a1019(1019, 'a');
  // In the long row the first two parts with their ';' take 7 + 601 = 608 characters, so the cut
  // at 1023 leaves 415 of the 891 'c' characters, a shortened part that must not appear.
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
  // A name that looks like an option becomes a path below the folder too, so it cannot be read as
  // an option later.
  EXPECT_EQ(resolveLaunchPath("--help", "/opt/qel/"), "/opt/qel/--help");
}

TEST(LaunchRule, OnlyWhatTheInstallationsLaunchConfigurationNames) {
  namespace fs = std::filesystem;
  // The process id keeps test runs at the same time out of each other's folders.
  fs::path dir = fs::temp_directory_path() / ("qel_launchrule_" + std::to_string(getpid()));
  fs::path folder = dir / "prog";
  fs::create_directories(folder);
  fs::create_directories(dir / "elsewhere");
  auto file = [](const fs::path& p, bool program) {
    std::ofstream(p) << "#!/bin/sh\n";
    // The mode alone makes a file a program here: both kinds have the same content, but 0755 has
    // execute bits and 0644 has none.
    fs::permissions(p, program ? fs::perms(0755) : fs::perms(0644));
  };
  file(folder / "companion", true);
  file(folder / "unnamed", true);
  file(folder / "manual.pdf", false);
  file(dir / "elsewhere" / "tool", true);
  file(dir / "elsewhere" / "notes.pdf", false);
  // The link lies in the program folder and the prefs name it, but its target lies outside. Its
  // refusal below shows that the resolved place counts.
  fs::create_symlink(dir / "elsewhere" / "tool", folder / "linked");
  // A link planted in the program folder: "l/../../lr/companion" reads as
  // the named "lr/companion" but the system takes ".." from where l leads.
  fs::create_directories(folder / "lr");
  fs::create_directories(dir / "planted" / "a" / "b");
  fs::create_directories(dir / "planted" / "lr");
  file(folder / "lr" / "companion", true);
  file(dir / "planted" / "lr" / "companion", true);
  fs::create_directories(folder / "sub");
  // From sub/l the system stands in planted/a/b, so "../../lr/companion" leads to
  // planted/lr/companion. Read as text, the same path would shrink to the named lr/companion.
  fs::create_symlink(dir / "planted" / "a" / "b", folder / "sub" / "l");
  QelFamilyPrefs quintara, varlo;
  // One family names relative paths and the other absolute ones outside the folder, so the rule
  // has to gather the paths of both prefs files.
  quintara.launchPath = "companion;manual.pdf;linked;lr/companion";
  varlo.launchPath = (dir / "elsewhere" / "tool").string() + ";" + (dir / "elsewhere" / "notes.pdf").string();
  std::ofstream(folder / "com.corvel.qel.quintara") << formatQelFamilyPrefs(quintara);
  std::ofstream(folder / "com.corvel.qel.varlo") << formatQelFamilyPrefs(varlo);
  // The temporary folder may itself lie behind a link, so the expected paths are built from its
  // resolved form.
  const fs::path real = fs::canonical(dir);
  struct Case {
    std::string path;
    fs::path opened;  // empty: refused
  } cases[] = {
      {"companion", real / "prog" / "companion"},
      {(folder / "companion").string(), real / "prog" / "companion"},
      {"sub/../companion", real / "prog" / "companion"},
      {"manual.pdf", real / "prog" / "manual.pdf"},
      {(dir / "elsewhere" / "notes.pdf").string(), real / "elsewhere" / "notes.pdf"},  // a document it names
      {"lr/companion", real / "prog" / "lr" / "companion"},
      {(dir / "elsewhere" / "tool").string(), {}},  // a program outside the program folder
      {"linked", {}},                               // ... also behind a link inside it
      {"unnamed", {}},
      {"../prog/unnamed", {}},
      {"/bin/sh", {}},
      {"missing", {}},
      {"sub/l/../../lr/companion", {}},  // the planted program, however it reads
      {(folder / "sub" / "l" / ".." / ".." / "lr" / "companion").string(), {}},
  };
  std::string folderText = folder.string() + "/";
  // A refusal has to leave the resolved path empty as well, which the second check covers through
  // the empty opened field.
  for (const Case& c : cases) {
    std::string opened, why;
    EXPECT_EQ(launchConfigured(c.path, folderText, &opened, &why), !c.opened.empty()) << c.path << ": " << why;
    EXPECT_EQ(opened, c.opened.string()) << c.path;
  }
  fs::remove_all(dir);
}

// Calls the client's message handler directly, with no connection started. The opener records each
// path in opened_ instead of starting a program.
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

  // Builds the data as the client's dispatcher hands it over, after the server reference: the sub
  // code with its low byte first, the text and a closing NUL.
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
  // Other sub codes carry the same path text, so only the code can make the difference.
  message(kClientPrivMeterState, "/opt/a");
  message(kClientPrivTermRsp, "/opt/a");
  // A single byte is too short for a sub code and must be ignored.
  uint8_t half = 0x02;
  client_.QELPrivDataMsg(0, &half, 1);
  EXPECT_TRUE(opened_.empty());
}

TEST_F(LaunchClientTest, AFailedOpenDoesNotStopTheOthers) {
  client_.setOpener([this](const std::string& path) {
    opened_.push_back(path);
    // Reports a failure for the first path only; the second must still be tried.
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
  // The third row traces both escapes: '"' becomes \" and then \\", the one backslash becomes two
  // and then four, and '%' is only doubled.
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
  // A newline in the path would end the Exec line and let the rest pass as a key of its own.
  EXPECT_FALSE(desktopExecValue("/opt/a\nExec=/bin/evil", &value));

  std::string text;
  ASSERT_TRUE(autostartEntryText("/opt/my apps/zrvlaunchd", &text));
  // rfind from position 0 can match only at the start, so this is a test for the first line.
  EXPECT_EQ(text.rfind("[Desktop Entry]\n", 0), 0u);
  EXPECT_NE(text.find("\nType=Application\n"), std::string::npos);
  EXPECT_NE(text.find("\nExec=\"/opt/my apps/zrvlaunchd\"\n"), std::string::npos);
}

}  // namespace
