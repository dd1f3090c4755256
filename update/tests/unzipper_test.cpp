// Unpacking archives: entries stay inside the target folder, special and
// duplicate entries, damaged archives and the caps.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <ctime>
#include <filesystem>

#include "update/tests/update_test_support.h"
#include "update/unzipper.h"

using namespace patchwell;
namespace fs = std::filesystem;

namespace {

// An archive unpacked into target/ of a scratch folder; the scratch folder
// shows whether anything was written beside the target.
class UnzipperTest : public ::testing::Test {
 protected:
  void SetUp() override { fs::create_directory(target()); }

  // Each call writes to the same archive path and unpacks into the same target, so files left by
  // one call are still there for the next. Tests that unpack several archives therefore empty the
  // target in between.
  bool unzip(const std::vector<ZipEntry>& entries, const UnzipLimits& limits = {}) {
    WriteZip(archive(), entries);
    return UnzipArchive(archive(), target(), limits);
  }
  std::string archive() const { return scratch_.file("a.zip"); }
  std::string target() const { return scratch_.file("target"); }
  // Everything in the scratch folder besides the archive and the target.
  std::vector<std::string> strays() const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(scratch_.path())) {
      const std::string name = e.path().filename().string();
      // Only the top level is listed. That is enough for an entry such as "../x", which would
      // leave the target by one step and land right here as "x".
      if (name != "a.zip" && name != "target") out.push_back(name);
    }
    return out;
  }

  ScratchDir scratch_;
};

}  // namespace

TEST_F(UnzipperTest, FilesAndFoldersAreUnpackedWithTheirDates) {
  // The second entry uses backslashes and lies below the folder the first entry creates, so it
  // needs both the separator turned round and the missing Disk1 folder made.
  ASSERT_TRUE(unzip({{"WindowsInstaller/", "", ZipEntry::kFolder},
                     {"WindowsInstaller\\Disk1\\Setup.exe", "installer"},
                     {"fw/meter.bin", "firmware"},
                     {"empty.txt", ""}}));
  EXPECT_EQ(ReadBinaryFile(target() + "/WindowsInstaller/Disk1/Setup.exe"), "installer");
  EXPECT_EQ(ReadBinaryFile(target() + "/fw/meter.bin"), "firmware");
  EXPECT_TRUE(PathExists(target() + "/empty.txt"));
  struct stat st {};
  ASSERT_EQ(::stat((target() + "/fw/meter.bin").c_str(), &st), 0);
  // The classic ZIP time field carries no zone, so the stamp is read back as local time: the same
  // numbers must appear whatever zone the test runs in.
  struct tm local {};
  localtime_r(&st.st_mtime, &local);
  EXPECT_EQ(local.tm_year + 1900, 2013);
  EXPECT_EQ(local.tm_mon + 1, 7);
  EXPECT_EQ(local.tm_mday, 24);
  EXPECT_EQ(local.tm_hour, 10);
  EXPECT_EQ(local.tm_min, 0);
}

TEST_F(UnzipperTest, EntryNamesMustStayInsideTheTarget) {
  struct Case {
    const char* name;
    const char* confined;  // null: refused
  };
  const Case cases[] = {
      {"a.txt", "a.txt"}, {"a/b/c.bin", "a/b/c.bin"}, {"a\\b.bin", "a/b.bin"}, {"dir/", "dir"},
      {"../x", nullptr},  {"/abs", nullptr},          {"..\\x", nullptr},     {"\\abs", nullptr},
      {"a/../../x", nullptr}, {"a/./b", nullptr},     {"a//b", nullptr},      {"C:\\x", nullptr},
      {"c:x", nullptr},   {"a/b\x01", nullptr},       {"", nullptr},          {"..", nullptr},
  };
  for (const Case& c : cases) {
    const auto path = ConfinedEntryPath(c.name);
    EXPECT_EQ(path.has_value(), c.confined != nullptr) << c.name;
    // A name that was accepted against expectation has already been reported by the check above.
    // Testing c.confined as well keeps the comparison from reading a null text.
    if (path && c.confined) {
      EXPECT_EQ(*path, c.confined) << c.name;
    }
  }
  // The same kinds of names again, now through a real archive. A good entry comes first, so the
  // failure has to come from the second one, and one bad entry must fail the whole call.
  for (const char* trick : {"../x", "/abs", "..\\x", "C:\\x"}) {
    EXPECT_FALSE(unzip({{"ok.txt", "fine"}, {trick, "escaped"}})) << trick;
    EXPECT_TRUE(strays().empty()) << trick;
    EXPECT_FALSE(PathExists("/abs"));
    // ok.txt may have been unpacked before the bad entry was met, so the next trick starts from an
    // empty target.
    fs::remove_all(target());
    fs::create_directory(target());
  }
}

TEST_F(UnzipperTest, DamagedSpecialAndRepeatedEntriesFail) {
  struct Case {
    const char* what;
    std::vector<ZipEntry> entries;
  };
  // In the second case the link d points at /tmp, so following it would write /tmp/x outside the
  // target. The third and fourth cases name one file twice, once with the separators differing, so
  // names have to be compared after the separators are made equal.
  const Case cases[] = {
      {"symbolic link", {{"link", "/etc/passwd", ZipEntry::kSymlink}}},
      {"link then file through it", {{"d", "/tmp", ZipEntry::kSymlink}, {"d/x", "data"}}},
      {"same name twice", {{"a.bin", "one"}, {"a.bin", "two"}}},
      {"same name, other separator", {{"d/a.bin", "one"}, {"d\\a.bin", "two"}}},
      {"file where a folder goes", {{"d", "file"}, {"d/a.bin", "two"}}},
      {"bad CRC", {{"a.bin", std::string(3000, 'q'), ZipEntry::kFile, true}}},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(unzip(c.entries)) << c.what;
    EXPECT_TRUE(strays().empty()) << c.what;
    // A failed call may leave earlier entries behind, so the target need not be empty here; it
    // just must not hold a link.
    for (const auto& e : fs::recursive_directory_iterator(target()))
      EXPECT_FALSE(e.is_symlink()) << c.what << ": " << e.path();
    fs::remove_all(target());
    fs::create_directory(target());
  }
  EXPECT_TRUE(ReadBinaryFile("/etc/passwd").size() > 0);
}

TEST_F(UnzipperTest, EmptyTruncatedAndMissingArchivesFail) {
  EXPECT_FALSE(unzip({}));
  const std::string whole = ZipBytes({{"a.bin", std::string(20000, 'r')}, {"b.bin", "tail"}});
  // A ZIP keeps its list of entries at the end, so a cut there, in the middle or near the start
  // loses part of what is needed to find them.
  for (size_t keep : {whole.size() - 10, whole.size() / 2, size_t{30}}) {
    WriteTextFile(archive(), whole.substr(0, keep));
    EXPECT_FALSE(UnzipArchive(archive(), target(), {})) << keep;
    fs::remove_all(target());
    fs::create_directory(target());
  }
  EXPECT_FALSE(UnzipArchive(scratch_.file("none.zip"), target(), {}));
  EXPECT_FALSE(UnzipArchive("", target(), {}));
}

TEST_F(UnzipperTest, CapsStopBombsAndFloods) {
  UnzipLimits limits;
  limits.maxEntries = 3;
  // Exactly maxEntries entries still pass; the fourth one further down is the first too many.
  EXPECT_TRUE(unzip({{"1", "a"}, {"2", "b"}, {"3", "c"}}, limits));
  fs::remove_all(target());
  fs::create_directory(target());
  EXPECT_FALSE(unzip({{"1", "a"}, {"2", "b"}, {"3", "c"}, {"4", "d"}}, limits));

  // 8 MB of zeros deflate to a few kilobytes: far past the ratio cap.
  fs::remove_all(target());
  fs::create_directory(target());
  EXPECT_FALSE(unzip({{"bomb.bin", std::string(8 << 20, '\0')}}));
  struct stat st {};
  // The failed call may leave a partial file or none. If there is one, it must be below 2 MiB of
  // the 8 MiB, which shows that unpacking stopped on the way and not after everything had been
  // written.
  if (::stat((target() + "/bomb.bin").c_str(), &st) == 0) {
    EXPECT_LT(st.st_size, 2 << 20);
  }

  // Entries of 1 MiB of zeros, each just within its own cap: all of them
  // still grow a few kilobytes of archive by far more than the ratio.
  fs::remove_all(target());
  fs::create_directory(target());
  std::vector<ZipEntry> flood;
  for (int i = 0; i < 8; ++i) flood.push_back({std::to_string(i), std::string(1 << 20, '\0')});
  EXPECT_FALSE(unzip(flood));
  fs::remove_all(target());
  fs::create_directory(target());
  // One entry of the flood unpacks alone, so the failure above comes from the eight taken
  // together.
  EXPECT_TRUE(unzip({flood[0]}));

  // Resetting drops the entry cap of 3, leaving the total as the limit under test: 6000 bytes fit
  // into 10000, but 6000 + 6000 = 12000 do not.
  limits = {};
  limits.maxTotalBytes = 10000;
  fs::remove_all(target());
  fs::create_directory(target());
  EXPECT_FALSE(unzip({{"a", std::string(6000, 'x')}, {"b", std::string(6000, 'y')}}, limits));
}
