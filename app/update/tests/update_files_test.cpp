// The update's files: the markers of an interrupted update, the firmware
// image and the installer package of the unpacked package, and the size
// text of the offer.

#include "app/update/update_files.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "app/backup/backup_file.h"
#include "app/backup/backup_flows.h"
#include "shell/app_paths.h"
#include "shell/tests/test_support.h"

namespace fs = std::filesystem;

namespace {

// pack() ends with a slash, so file names are appended to it as they are, while backup() puts the
// slash in itself. put() creates missing parent folders first.
class UpdateFilesTest : public ShellServicesTest {
 protected:
  static void put(const std::string& path, const std::string& content = "x") {
    fs::create_directories(fs::path(path).parent_path());
    WriteTextFile(path, content);
  }
  static std::string backup(const std::string& name) { return GetBackupFolder() + "/" + name; }
  static std::string pack() { return GetSharedDataFilePath(kUpdatePackFolder); }
};

// The unit changes at 1048576 bytes and the value is rounded to two decimals, so 1048575 / 1024 =
// 1023.999 shows as 1024.00 KB. Zero, empty and non-numeric texts give an empty string. A number
// too large for 64 bits is held at the top of the range: 2^64 / 2^20 = 17592186044416 MB.
TEST_F(UpdateFilesTest, SizesBelowOneMebibyteShowInKilobytes) {
  const struct {
    std::u16string text;
    std::string shown;
  } cases[] = {
      {u"2048", "2.00 KB"},          {u"1024", "1.00 KB"},       {u"512", "0.50 KB"},
      {u"1048575", "1024.00 KB"},    {u"1048576", "1.00 MB"},    {u"5767168", "5.50 MB"},
      {u"0", ""},                    {u"", ""},                  {u"abc", ""},
      {u"99999999999999999999", "17592186044416.00 MB"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatUpdateSize(c.text), c.shown) << std::string(c.text.begin(), c.text.end());
}

// The result is true exactly when the update marker exists; the software marker alone gives false.
// With deleteMarkers false, an update marker standing alone is removed all the same, while a pair
// or a lone software marker stays. With deleteMarkers true, whichever markers exist are removed.
TEST_F(UpdateFilesTest, TheMarkersAreConsumedAsTheCallerAsks) {
  const struct {
    bool update, software, deleteMarkers;
    bool result, updateLeft, softwareLeft;
  } cases[] = {
      {false, false, false, false, false, false}, {false, true, true, false, false, false},
      {false, true, false, false, false, true},   {true, false, false, true, false, false},
      {true, true, false, true, true, true},      {true, true, true, true, false, false},
      {true, false, true, true, false, false},
  };
  for (const auto& c : cases) {
    // Rows that keep their markers would leak them into the next one: the fifth row leaves both.
    fs::remove(backup(kUpdateMarkerFileName));
    fs::remove(backup(kSoftwareUpdateMarkerFileName));
    if (c.update) put(backup(kUpdateMarkerFileName));
    if (c.software) put(backup(kSoftwareUpdateMarkerFileName));
    SCOPED_TRACE(testing::Message() << c.update << c.software << c.deleteMarkers);
    EXPECT_EQ(CheckUpdateMarkers(c.deleteMarkers), c.result);
    EXPECT_EQ(PathExists(backup(kUpdateMarkerFileName)), c.updateLeft);
    EXPECT_EQ(PathExists(backup(kSoftwareUpdateMarkerFileName)), c.softwareLeft);
  }
}

TEST_F(UpdateFilesTest, TheFirmwareImageIsTheOneBinFileOrNone) {
  EXPECT_FALSE(FindUpdateImage(pack(), 1024));  // no folder
  put(pack() + "readme.txt");
  put(pack() + "image.BIN");  // the extension is compared exactly
  // A directory with the matching extension must not count as an image. It stays in place, so
  // b.bin is later found as the single one beside it.
  fs::create_directories(pack() + "folder.bin");
  EXPECT_FALSE(FindUpdateImage(pack(), 1024));
  put(pack() + "b.bin");
  EXPECT_EQ(FindUpdateImage(pack(), 1024), pack() + "b.bin");
  // Two images: which one the meter should get is not known; none is sent.
  put(pack() + "a.bin");
  EXPECT_FALSE(FindUpdateImage(pack(), 1024));
  fs::remove(pack() + "a.bin");
  // A link is not an image of the package.
  fs::remove(pack() + "b.bin");
  put(programDir_.file("elsewhere.bin"));
  // The target exists and has the right extension, so the refusal comes from c.bin being a link.
  fs::create_symlink(programDir_.file("elsewhere.bin"), pack() + "c.bin");
  EXPECT_FALSE(FindUpdateImage(pack(), 1024));
  fs::remove(pack() + "c.bin");
  // The path must fit the record's field whole.
  put(pack() + "d.bin");
  const std::string path = pack() + "d.bin";
  // The limit counts the terminating zero: a path of n characters needs n + 1, and a limit of n
  // gives no result rather than a cut path.
  EXPECT_EQ(FindUpdateImage(pack(), path.size() + 1), path);
  EXPECT_FALSE(FindUpdateImage(pack(), path.size()));
}

TEST_F(UpdateFilesTest, AnImageCountsAsVerifiedWhileItMatchesTheRecordedDigest) {
  put(pack() + "m.bin", "abc");
  EXPECT_EQ(FileSha256Hex(pack() + "m.bin"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_FALSE(IsVerifiedImage(pack() + "m.bin"));  // nothing recorded
  ASSERT_TRUE(RecordVerifiedImage(pack() + "m.bin"));
  EXPECT_TRUE(IsVerifiedImage(pack() + "m.bin"));
  // This content is as long as the recorded one, so comparing sizes would not notice the change.
  put(pack() + "m.bin", "abd");
  EXPECT_FALSE(IsVerifiedImage(pack() + "m.bin"));
  EXPECT_FALSE(RecordVerifiedImage(pack() + "absent.bin"));
  // Restoring the recorded content rules out a mismatch as the reason for the last refusal: what
  // is missing by then is the recorded digest.
  put(pack() + "m.bin", "abc");
  DeleteUpdateBackupFiles();
  EXPECT_FALSE(IsVerifiedImage(pack() + "m.bin"));
}

TEST_F(UpdateFilesTest, TheInstallerPackageMustBeARegularFileInsideTheStagingFolder) {
  const std::string package = pack() + kInstallerPackagePath;
  EXPECT_FALSE(FindInstallerPackage(pack()));
  put(package);
  EXPECT_EQ(FindInstallerPackage(pack()), fs::canonical(package).string());

  // A link to a file elsewhere.
  fs::remove(package);
  put(programDir_.file("other.deb"));
  fs::create_symlink(programDir_.file("other.deb"), package);
  EXPECT_FALSE(FindInstallerPackage(pack()));
  // A folder on the way that is a link out of the staging folder.
  fs::remove_all(pack() + "LinuxInstaller");
  put(programDir_.file("out/setup.deb"));
  // A regular file may sit behind such a link, so checking the last component is not enough; the
  // resolved path has to stay below the staging folder.
  fs::create_symlink(programDir_.file("out"), pack() + "LinuxInstaller");
  EXPECT_FALSE(FindInstallerPackage(pack()));
  // A folder where the package should be.
  fs::remove(pack() + "LinuxInstaller");
  // The link had to go first, or the folders would be created in its target.
  fs::create_directories(package);
  EXPECT_FALSE(FindInstallerPackage(pack()));
}

TEST_F(UpdateFilesTest, EmptyingAFolderLeavesWhatItsLinksPointTo) {
  const std::string folder = GetSharedDataFilePath(kSoftwareUpdateFolder);
  put(folder + "UpdatePack/a/b.bin");
  put(folder + "top.txt");
  put(programDir_.file("keep/k.txt"));
  fs::create_directory_symlink(programDir_.file("keep"), folder + "link");
  // The folder itself remains, and the link is removed as an entry without being followed.
  DeleteFolderTree(folder);
  EXPECT_TRUE(fs::is_directory(folder));
  EXPECT_TRUE(fs::is_empty(folder));
  EXPECT_TRUE(PathExists(programDir_.file("keep/k.txt")));
}

TEST_F(UpdateFilesTest, TheReportSettingsCopyAndItsCleanUp) {
  EXPECT_FALSE(CopyReportSettingsToBackup());
  put(GetSharedDataFilePath("ReportSetting.zrv"), "new");
  put(backup("ReportSetting.zrv"), "old");
  // A read-only copy from an earlier run must not block the replacement.
  fs::permissions(backup("ReportSetting.zrv"), fs::perms::owner_read);
  EXPECT_TRUE(CopyReportSettingsToBackup());
  EXPECT_EQ(ReadBinaryFile(backup("ReportSetting.zrv")), "new");
  put(backup(kUpdateMarkerFileName));
  // The clean-up works on particular files: this one, in the same folder, has to survive it.
  put(backup("MeterSettings.zrv"));
  DeleteUpdateBackupFiles();
  EXPECT_FALSE(PathExists(backup("ReportSetting.zrv")));
  EXPECT_FALSE(PathExists(backup(kUpdateMarkerFileName)));
  EXPECT_TRUE(PathExists(backup("MeterSettings.zrv")));
}

}  // namespace
