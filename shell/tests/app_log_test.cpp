/*
 * Tests the application log: the exact bytes of a line, the choice of file and threshold from the
 * configuration, and the file's name, permissions and lifetime. A test loads a configuration,
 * starts the log, writes messages and compares the whole file with lines built for a fixed clock.
 * The order matters: the start reads the loaded configuration, and messages before the start or
 * after the close are dropped. Tests that try several configurations therefore close the log and
 * unload the configuration between rounds.
 */
#include "shell/app_log.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>
#include <vector>

#include "shell/app_config.h"
#include "shell/app_paths.h"
#include "shell/tests/test_support.h"

namespace {

// Month, day, hour, minute and second all have one digit, so missing zero padding would show;
// month and day differ, so swapping them would too.
platform::LocalTime fixedTime() {
  platform::LocalTime t;
  t.year = 2012;
  t.month = 2;
  t.day = 3;
  t.hour = 9;
  t.minute = 5;
  t.second = 7;
  return t;
}

// The line each start writes first; every expected file content begins with it.
const std::string kInitialized = "---- Application Log Initialized ----";

// Replaces the log's clock, so that whole files can be compared byte for byte.
class AppLog : public ShellServicesTest {
 protected:
  void SetUp() override {
    ShellServicesTest::SetUp();
    SetLogClockForTesting(fixedTime);
  }
  // The expected bytes of one line at the fixed time.
  static std::string line(const std::string& text) { return Utf16Le("02/03/2012  09:05:07\t" + text + "\r\n\r\n"); }
  std::string logFile(const std::string& name) { return dataDir_.file(name); }
};

}  // namespace

// The literals are split because "\0" followed by a digit would be read as one octal escape. The
// length is given because the text holds zero bytes: 20 units of date and time, a tab, 3 letters
// and 4 line-end units make 28 units, or 56 bytes.
TEST_F(AppLog, LineBytesWithAFixedClock) {
  // "abc" at 9:05:07 on 3 February 2012: month, day, four-digit year, two
  // blanks, the time, a tab, the text, CR LF CR LF, as UTF-16LE without BOM.
  const std::string expected("0\0" "2\0" "/\0" "0\0" "3\0" "/\0" "2\0" "0\0" "1\0" "2\0"
                             " \0" " \0" "0\0" "9\0" ":\0" "0\0" "5\0" ":\0" "0\0" "7\0"
                             "\t\0" "a\0" "b\0" "c\0" "\r\0" "\n\0" "\r\0" "\n\0",
                             56);
  EXPECT_EQ(FormatLogLine(fixedTime(), "abc"), expected);

  LoadConfig({{"loglevel", "0"}, {"level0logfile", "app.log"}});
  InitApplicationLog();
  LogMessage("abc", 0);
  EXPECT_EQ(ReadBinaryFile(logFile("app.log")), line(kInitialized) + expected);
}

TEST_F(AppLog, NonAsciiTextIsUtf16) {
  EXPECT_EQ(FormatLogLine(fixedTime(), "M\xC3\xBCller \xE2\x82\xAC"),
            line("M\xC3\xBCller \xE2\x82\xAC"));
  const std::string bytes = FormatLogLine(fixedTime(), "\xC3\xBC");
  // The text starts after 20 units of date and time and the tab, so at byte 21 * 2 = 42. U+00FC is
  // stored low byte first.
  EXPECT_EQ(bytes.substr(42, 2), std::string("\xFC\x00", 2));
}

// The level picks both the file and the lowest level written: at 2, a level 1 message is dropped.
// The files of the other levels are not even created.
TEST_F(AppLog, LevelTwoWritesOnlyFailuresToItsOwnFile) {
  LoadConfig({{"loglevel", "2"},
              {"level0logfile", "detail.log"},
              {"level1logfile", "ops.log"},
              {"level2logfile", "errors.log"}});
  InitApplicationLog();
  EXPECT_EQ(GetLogThreshold(), 2);
  EXPECT_EQ(GetLogFilePath(), logFile("errors.log"));
  LogMessage("completed", 1);
  LogMessage("failed", 2);
  EXPECT_EQ(ReadBinaryFile(logFile("errors.log")), line(kInitialized) + line("failed"));
  EXPECT_FALSE(PathExists(logFile("detail.log")));
  EXPECT_FALSE(PathExists(logFile("ops.log")));
}

TEST_F(AppLog, LevelOneUsesItsFile) {
  LoadConfig({{"loglevel", "1"}, {"level0logfile", "detail.log"}, {"level1logfile", "ops.log"}});
  InitApplicationLog();
  LogMessage("detail", 0);
  LogMessage("done", 1);
  EXPECT_EQ(ReadBinaryFile(logFile("ops.log")), line(kInitialized) + line("done"));
}

// A number out of range, an empty value and a non-number all fall back to threshold 0 and the
// level 0 file, so a bad setting logs more, not less.
TEST_F(AppLog, UnknownOrMissingLevelWritesEveryLevelToTheDetailFile) {
  for (const char* level : {"5", "", "x", "-1"}) {
    LoadConfig({{"loglevel", level}, {"level0logfile", "detail.log"}, {"level2logfile", "errors.log"}});
    InitApplicationLog();
    EXPECT_EQ(GetLogThreshold(), 0) << level;
    LogMessage("zero", 0);
    LogMessage("two", 2);
    EXPECT_EQ(ReadBinaryFile(logFile("detail.log")), line(kInitialized) + line("zero") + line("two")) << level;
    // Both calls are needed before the next round: a configuration still held would make the next
    // load do nothing.
    CloseApplicationLog();
    UnloadAppConfig();
  }
  // Here the key is absent altogether, which must act like an empty value.
  WriteTextFile(programDir_.file(kAppConfigFile), ConfigXml({{"level0logfile", "detail.log"}}));
  LoadAppConfig(kAppConfigFile, kAppConfigXPath, kKeyAttribute, kValueAttribute);
  InitApplicationLog();
  EXPECT_EQ(GetLogThreshold(), 0);
  EXPECT_EQ(GetLogFilePath(), logFile("detail.log"));
}

// Starting again empties the file: the first run's message and its closing line are both gone.
TEST_F(AppLog, ASecondStartLeavesOnlyItsOwnLines) {
  LoadConfig({{"loglevel", "0"}, {"level0logfile", "app.log"}});
  InitApplicationLog();
  LogMessage("first run", 1);
  CloseApplicationLog();
  InitApplicationLog();
  LogMessage("second run", 1);
  EXPECT_EQ(ReadBinaryFile(logFile("app.log")), line(kInitialized) + line("second run"));
}

// The first round creates the file, the second reopens one set to 0666. Reading by the group is
// not checked.
TEST_F(AppLog, TheLogIsNeverReadableByOthers) {
  LoadConfig({{"loglevel", "0"}, {"level0logfile", "app.log"}});
  // A log an older start left world-readable is narrowed too.
  for (bool before : {false, true}) {
    if (before) {
      CloseApplicationLog();
      std::filesystem::permissions(logFile("app.log"), std::filesystem::perms(0666));
    }
    InitApplicationLog();
    LogMessage("Ada, 7.2 mmol/L", 1);
    auto perms = std::filesystem::status(logFile("app.log")).permissions();
    EXPECT_EQ(perms & std::filesystem::perms::others_all, std::filesystem::perms::none) << before;
    EXPECT_EQ(perms & std::filesystem::perms::group_write, std::filesystem::perms::none) << before;
  }
}

// An early message must not create the file. The close writes a last line of its own, after which
// the log has no path.
TEST_F(AppLog, NothingIsWrittenBeforeTheStartOrAfterTheClose) {
  LoadConfig({{"loglevel", "0"}, {"level0logfile", "app.log"}});
  LogMessage("too early", 2);
  EXPECT_FALSE(PathExists(logFile("app.log")));
  InitApplicationLog();
  CloseApplicationLog();
  LogMessage("too late", 2);
  EXPECT_EQ(ReadBinaryFile(logFile("app.log")), line(kInitialized) + line("---- Application Log Closed ----"));
  EXPECT_EQ(GetLogFilePath(), "");
}

// The configured name must be a plain file name: separators of either kind, "." and "..", and an
// empty name all leave the log without a path, and messages are then dropped. No file may appear
// in the outside folder, beside the data folder or in it.
TEST_F(AppLog, AFileNameCannotLeaveTheSharedDataFolder) {
  ScratchDir outside;
  const std::string escapes[] = {"../escape.log", outside.file("abs.log"), "sub/x.log", "..",
                                 ".",             "",                      "a\\b.log"};
  for (const std::string& name : escapes) {
    LoadConfig({{"loglevel", "0"}, {"level0logfile", name}});
    InitApplicationLog();
    EXPECT_EQ(GetLogFilePath(), "") << name;
    LogMessage("should go nowhere", 2);
    CloseApplicationLog();
    UnloadAppConfig();
  }
  EXPECT_TRUE(std::filesystem::is_empty(outside.path()));
  EXPECT_FALSE(PathExists(dataDir_.path() + "../escape.log"));
  EXPECT_TRUE(std::filesystem::is_empty(dataDir_.path()));
}

// The name has 304 characters; it is refused, not shortened.
TEST_F(AppLog, AnOverlongPathIsRefused) {
  LoadConfig({{"loglevel", "0"}, {"level0logfile", std::string(300, 'a') + ".log"}});
  InitApplicationLog();
  EXPECT_EQ(GetLogFilePath(), "");
}

TEST_F(AppLog, LongTextsAreCutToTheLineLimit) {
  LoadConfig({{"loglevel", "0"}, {"level0logfile", "app.log"}});
  InitApplicationLog();
  const std::string bytes = FormatLogLine(fixedTime(), std::string(5000, 'x'));
  // The limit counts UTF-16 units of two bytes and includes the time stamp and the line ends, so a
  // cut text still ends its line properly.
  EXPECT_EQ(bytes.size(), kLogLineMaxUnits * 2);
  EXPECT_EQ(bytes.substr(bytes.size() - 8), Utf16Le("\r\n\r\n"));
  // A surrogate pair is never split.
  std::string emoji = "a";  // puts every high surrogate at an odd unit
  for (int i = 0; i < 600; ++i) emoji += "\xF0\x9F\x98\x80";
  const std::string cut = FormatLogLine(fixedTime(), emoji);
  EXPECT_LE(cut.size(), kLogLineMaxUnits * 2);
  // Four line-end units take the last 8 bytes, so the unit before them starts 10 bytes from the
  // end. Its high byte comes second: U+1F600 is stored as 3D D8 00 DE, and a whole pair ends in
  // DE.
  const size_t lastUnit = cut.size() - 10;  // the unit before "\r\n\r\n"
  const unsigned hi = static_cast<unsigned char>(cut[lastUnit + 1]);
  EXPECT_TRUE(hi >= 0xDC && hi <= 0xDF) << "ends on a low surrogate";
}

// Each of the 400 lines must be found whole, and their sizes plus the first line must add up to
// the file's size, which leaves no room for fragments or repeats.
TEST_F(AppLog, LinesOfManyThreadsNeverInterleave) {
  LoadConfig({{"loglevel", "0"}, {"level0logfile", "app.log"}});
  InitApplicationLog();
  constexpr int kThreads = 8, kLines = 50;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([t] {
      for (int i = 0; i < kLines; ++i) LogMessage("thread " + std::to_string(t) + " line " + std::to_string(i), 1);
    });
  for (auto& th : threads) th.join();
  std::string content = ReadBinaryFile(logFile("app.log"));
  std::string expectedAll = line(kInitialized);
  size_t count = 0;
  for (int t = 0; t < kThreads; ++t)
    for (int i = 0; i < kLines; ++i) {
      const std::string one = line("thread " + std::to_string(t) + " line " + std::to_string(i));
      EXPECT_NE(content.find(one), std::string::npos);
      count += one.size();
    }
  EXPECT_EQ(content.size(), count + expectedAll.size());
}

// A lookup of an unknown id returns an empty text and logs the id as a failure, so it appears even
// at the highest threshold.
TEST_F(AppLog, MissingLanguageKeysAreLoggedAtLevelTwo) {
  LoadConfig({{"loglevel", "2"}, {"level2logfile", "errors.log"}});
  InitApplicationLog();
  EXPECT_EQ(GetLocalizedString("4242"), "");
  EXPECT_EQ(ReadBinaryFile(logFile("errors.log")),
            line(kInitialized) + line("Language key '4242' does not exist in localization map."));
}
