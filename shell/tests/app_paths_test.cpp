/*
 * Checks where the shell finds its folders, how it writes and probes files, and how a backup file
 * gets its name from a device record. The folder and file tests use the fixture's program and data
 * folders and steer the code through environment variables, a config file and a lock held by
 * another descriptor. The naming tests fill a few fields of a record and compare the finished
 * name.
 */
#include "shell/app_paths.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstring>
#include <memory>

#include "shell/app_config.h"
#include "shell/app_log.h"
#include "shell/device_object.h"
#include "shell/tests/test_support.h"
#include "platform/process.h"

namespace {

class Paths : public ShellServicesTest {};

class Backup : public ::testing::Test {
 protected:
  std::unique_ptr<DeviceObject> record_ = std::make_unique<DeviceObject>();
  // Sets the date that ends the name as MMDDYY, with a two-digit year: clock(12, 31, 5) gives
  // 123105.
  void clock(int month, int day, int year) {
    record_->month = month;
    record_->day = day;
    record_->year = year;
  }
};

// N is deduced from the field, so a text is cut to that field's width. strncpy leaves the last
// byte alone, which keeps the NUL set by memset.
template <size_t N>
void setText(char (&field)[N], const char* text) {
  std::memset(field, 0, N);
  std::strncpy(field, text, N - 1);
}

}  // namespace

// Runs without the fixture, so the folder is that of the test program itself.
TEST(ProgramFolder, IsTheFolderOfTheRunningProgram) {
  EXPECT_EQ(GetModuleFolder(), platform::programDirectory());
  EXPECT_EQ(GetModuleFolder().back(), '/');
  EXPECT_EQ(GetUpdateLibraryPath(), platform::programDirectory() + "libPatchwell.so");
}

TEST_F(Paths, RelativeNamesAreTakenFromTheProgramFolder) {
  EXPECT_EQ(GetModuleFolder(), programDir_.path());
  EXPECT_EQ(ResolveProgramPath("App_Config.xml"), programDir_.path() + "App_Config.xml");
  EXPECT_EQ(ResolveProgramPath("lang/EN_US_App_Strings.xml"), programDir_.path() + "lang/EN_US_App_Strings.xml");
  EXPECT_EQ(ResolveProgramPath("/etc/hosts"), "/etc/hosts");
}

TEST_F(Paths, SharedDataFolderFromTheEnvironmentIsCreated) {
  ScratchDir base;
  // The test makes neither deep nor shared, so the call has to create both levels. The value has
  // no trailing slash; the result gains one.
  const std::string folder = base.path() + "deep/shared";
  ::setenv(kSharedDataEnv, folder.c_str(), 1);
  EXPECT_EQ(GetSharedDataFolder(), folder + "/");
  EXPECT_TRUE(PathExists(folder));
  EXPECT_EQ(GetCommonDataFolder(), folder + "/");
  EXPECT_EQ(GetSharedDataFilePath("ReportSetting.zrv"), folder + "/ReportSetting.zrv");
}

TEST_F(Paths, SharedDataFolderBelowTheXdgDataFolder) {
  ScratchDir xdg, home;
  ::unsetenv(kSharedDataEnv);
  const char* oldHome = std::getenv("HOME");
  // Copied before the setenv calls below, which may invalidate the pointer that getenv returned.
  const std::string savedHome = oldHome ? oldHome : "";
  ::setenv("XDG_DATA_HOME", xdg.path().c_str(), 1);
  EXPECT_EQ(GetSharedDataFolder(), xdg.path() + "Corvelmed/Clarivane Trevant/");
  EXPECT_TRUE(PathExists(xdg.path() + "Corvelmed/Clarivane Trevant"));

  ::setenv("XDG_DATA_HOME", "relative/not/used", 1);  // only absolute paths count
  ::setenv("HOME", home.path().c_str(), 1);
  EXPECT_EQ(GetSharedDataFolder(), home.path() + ".local/share/Corvelmed/Clarivane Trevant/");
  ::unsetenv("XDG_DATA_HOME");
  EXPECT_EQ(GetSharedDataFilePath("log.txt"), home.path() + ".local/share/Corvelmed/Clarivane Trevant/log.txt");
  if (oldHome) ::setenv("HOME", savedHome.c_str(), 1);
}

TEST_F(Paths, WriteStringToFileWritesUtf16WithoutByteOrderMark) {
  const std::string path = dataDir_.file("out.txt");
  ASSERT_TRUE(WriteStringToFile("a\tb\r\n\xC3\xBC", path));
  // Six characters give twelve bytes, low byte first; ü is two bytes in UTF-8 but one unit here.
  // The length is given because the text contains NULs.
  EXPECT_EQ(ReadBinaryFile(path), std::string("a\0\t\0b\0\r\0\n\0\xFC\0", 12));
  // Longer than one piece of 2,049 units, and truncating what was there.
  const std::string longText(5000, 'z');
  // 5,000 units make pieces of 2,049, 2,049 and 902, so two joins are crossed.
  ASSERT_TRUE(WriteStringToFile(longText, path));
  EXPECT_EQ(ReadBinaryFile(path), Utf16Le(longText));
  ASSERT_TRUE(WriteStringToFile("", path));
  EXPECT_EQ(ReadBinaryFile(path), "");
}

TEST_F(Paths, AFailedWriteIsLogged) {
  // The config has to be on disk before it is loaded, and loaded before the log is set up.
  WriteTextFile(programDir_.file(kAppConfigFile), ConfigXml({{"loglevel", "2"}, {"level2logfile", "e.log"}}));
  LoadAppConfig(kAppConfigFile, kAppConfigXPath, kKeyAttribute, kValueAttribute);
  InitApplicationLog();
  EXPECT_FALSE(WriteStringToFile("text", dataDir_.path() + "no/such/folder/x.txt"));
  const std::string log = ReadBinaryFile(dataDir_.file("e.log"));
  EXPECT_NE(log.find(Utf16Le("String is not properly written to file\r\n\r\n")), std::string::npos);
}

TEST_F(Paths, FileTests) {
  const std::string file = dataDir_.file("present.zrv");
  WriteTextFile(file, "x");
  EXPECT_TRUE(IsFileExist(file));
  EXPECT_FALSE(IsFileExist(dataDir_.file("absent.zrv")));
  EXPECT_FALSE(IsFileExist(dataDir_.path()));  // a folder is not a file

  EXPECT_FALSE(IsFileInUse(dataDir_.file("absent.pdf")));
  EXPECT_FALSE(IsFileInUse(file));

  std::string reportedPath;
  int reportedError = 0;
  SetFileErrorReporter([&](const std::string& p, int e) {
    reportedPath = p;
    reportedError = e;
  });
  int holder = ::open(file.c_str(), O_RDONLY);
  ASSERT_GE(holder, 0);
  // A flock lock belongs to the open file description, so this descriptor conflicts with another
  // open of the file even within one process.
  ASSERT_EQ(::flock(holder, LOCK_EX), 0);  // another program holding the file
  EXPECT_TRUE(IsFileInUse(file));
  EXPECT_EQ(reportedPath, file);
  EXPECT_EQ(reportedError, EWOULDBLOCK);
  EXPECT_FALSE(WriteStringToFile("y", file));  // no exclusive writing while it is held
  // The refused write must keep the old content, so the file may not be truncated before the lock
  // is obtained.
  EXPECT_EQ(ReadBinaryFile(file), "x");
  ::close(holder);
  EXPECT_TRUE(WriteStringToFile("y", file));
  EXPECT_FALSE(IsFileInUse(file));
}

TEST_F(Backup, NameFromTheFirstNameWhenTheLastNameIsEmpty) {
  setText(record_->ptname1, "A");
  clock(3, 9, 12);
  // "A", "", "030912.zrv" gives "A__030912.zrv" before the pass and "A_030912.zrv" after.
  EXPECT_EQ(BuildBackupFileName(3, *record_), "A_030912.zrv");
  // The first argument picks the extension: 3 gives .zrv and 0 gives .txt.
  EXPECT_EQ(BuildBackupFileName(0, *record_), "A_030912.txt");
}

TEST_F(Backup, NameFromTheWholeName) {
  setText(record_->ptname1, "John");
  setText(record_->ptname2, "Smith");
  setText(record_->ptname3, "Q");
  setText(record_->ptid, "P-77");
  setText(record_->serial, "QV0001");
  clock(12, 31, 5);
  // Last, first and middle name, then the date. The id and serial number are filled in too but do
  // not appear while there is a name.
  EXPECT_EQ(BuildBackupFileName(3, *record_), "Smith_John_Q_123105.zrv");
  setText(record_->ptname3, "");
  EXPECT_EQ(BuildBackupFileName(3, *record_), "Smith_John_123105.zrv");
}

TEST_F(Backup, NameFromThePatientIdOrTheSerialNumber) {
  setText(record_->ptid, "P-77");
  setText(record_->serial, "QV0001");
  clock(1, 2, 13);
  EXPECT_EQ(BuildBackupFileName(3, *record_), "P-77_010213.zrv");
  setText(record_->ptid, "");
  EXPECT_EQ(BuildBackupFileName(3, *record_), "QV0001_010213.zrv");
  setText(record_->serial, "");
  // The date alone does not make a name; the result is empty.
  EXPECT_EQ(BuildBackupFileName(3, *record_), "");
}

// Slashes, other reserved characters and control characters each become one underscore, while dots
// stay: ../../etc turns into .._.._etc.
TEST_F(Backup, MeterTextsAreMadeSafeForAFileName) {
  setText(record_->ptname2, "../../etc");
  setText(record_->ptname1, "a/b\\c:d*e?f\"g<h>i|j");
  setText(record_->ptname3, "\x01");
  clock(3, 9, 12);
  const std::string name = BuildBackupFileName(3, *record_);
  EXPECT_EQ(name.find('/'), std::string::npos) << name;
  EXPECT_EQ(name.find('\\'), std::string::npos) << name;
  // "j", "_", the control made "_", "_": one pass leaves two underscores.
  EXPECT_EQ(name, ".._.._etc_a_b_c_d_e_f_g_h_i_j__030912.zrv");
}

TEST_F(Backup, MeterTextsAreWindows1252) {
  setText(record_->ptname2, "M\xFCller");  // ü in the ANSI code page
  setText(record_->ptname1, "Ren\xE9");
  clock(7, 4, 11);
  // Each input byte is one character and comes out as UTF-8: 0xFC becomes C3 BC and 0xE9 becomes
  // C3 A9.
  EXPECT_EQ(BuildBackupFileName(3, *record_), "M\xC3\xBCller_Ren\xC3\xA9_070411.zrv");
}

TEST_F(Backup, DoubleUnderscoresBecomeOneInOnePass) {
  setText(record_->ptid, "a___b");
  clock(1, 1, 1);
  // The first two underscores become one and the scan goes on behind them, so the third survives;
  // repeating until no pair is left would give a_b.
  EXPECT_EQ(BuildBackupFileName(3, *record_), "a__b_010101.zrv");
}
