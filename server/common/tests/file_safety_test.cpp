// The files the server writes (prefs, saved ".qel" files) survive a crash,
// a full disk and a planted link; a prefs file is read only as far as a
// prefs file can reach.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <thread>

#include "server/common/qel_file.h"
#include "server/common/qel_prefs.h"
#include "server/common/tests/test_support.h"

namespace {

namespace fs = std::filesystem;

// Reads the bytes unchanged; a file that cannot be opened gives an empty string, which the
// comparisons with known text then reject.
std::string textOf(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

MeterCollectionPtr meterRead() {
  MeterCollectionPtr set(allocMeterCollection(true, 200, 0, 2, 2, 2));
  setRecordText(set->top->serial, "QN7");
  set->top->resultCount = 200;
  return set;
}

const std::string kPrefsName = "com.corvel.qel.qel";

// The writers under test: each writes one file into folder.
struct Writer {
  // Labels the writer in failure messages; the tests look for its file under the name below.
  const char* what;
  std::string name;
  std::function<bool(const std::string& folder)> write;
};

// The folder passed to a writer must end in a slash, since the file name is appended as it is.
// Both writers return true on success, so the prefs saver's 0 is turned into true.
std::vector<Writer> writers() {
  return {
      {"prefs", kPrefsName,
       [](const std::string& folder) {
         QelServerPrefs p;
         p.flags = kQelFlagWriteProtected;
         p.uuid = "0a1b2c3d-0000-4000-8000-00000000abcd";
         std::string text = formatQelServerPrefs(p);
         return saveQelPrefsFileIn(folder.c_str(), kQelServerFamily, text.data(), text.size()) == 0;
       }},
      {".qel", "QN7.qel",
       [](const std::string& folder) { return writeQelFileTo(meterRead().get(), (folder + "QN7.qel").c_str()); }},
  };
}

// Sorted because a directory is listed in no particular order.
std::vector<std::string> namesIn(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

TEST_F(TempDir, WrittenFilesReplaceAPlantedLinkAndAreNotWorldReadable) {
  fs::create_directories(dir_ / "out");
  std::string folder = (dir_ / "out").string() + "/";
  for (const Writer& w : writers()) {
    fs::path outside = dir_ / (std::string("outside-") + w.what);
    std::ofstream(outside) << "root only";
    // The link sits at the very name the writer uses: a writer that simply opened that name would
    // follow it and overwrite the outside file.
    fs::create_symlink(outside, dir_ / "out" / w.name);
    ASSERT_TRUE(w.write(folder)) << w.what;
    EXPECT_EQ(textOf(outside), "root only") << w.what;
    struct stat st {};
    // lstat looks at the name itself; stat would follow a link still in place and report its
    // target as a regular file.
    ASSERT_EQ(lstat((dir_ / "out" / w.name).c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode)) << w.what;
    EXPECT_EQ(st.st_mode & 0777, 0640u) << w.what;
  }
  // No temporary file is left behind.
  EXPECT_EQ(namesIn(dir_ / "out"), (std::vector<std::string> {"QN7.qel", kPrefsName}));
}

TEST_F(TempDir, AFailedWriteLeavesTheFileAsItWasAndNoOther) {
  LogCapture cap;
  std::string folder = dir_.string() + "/";
  for (const Writer& w : writers()) {
    std::ofstream(dir_ / w.name) << "before";
    // A full disk, as the writer sees it: no write beyond a few bytes.
    int rc = inChild([&] {
      // With the signal ignored, a write past the limit fails with an error the writer can handle;
      // by default the signal would end the child at once.
      signal(SIGXFSZ, SIG_IGN);
      rlimit small {8, 8};
      if (setrlimit(RLIMIT_FSIZE, &small) != 0) return kChildSkip;
      // 0 stands for a failure the writer reported, 1 for a success it wrongly claimed.
      return w.write(folder) ? 1 : 0;
    });
    EXPECT_EQ(rc, 0) << w.what;
    EXPECT_EQ(textOf(dir_ / w.name), "before") << w.what;
    // Only the old file may remain, so a leftover temporary file would make this 2.
    EXPECT_EQ(namesIn(dir_).size(), 1u) << w.what;
    fs::remove(dir_ / w.name);
  }
}

TEST_F(TempDir, AKillDuringPrefsRewritesNeverLeavesThemCutOrEmpty) {
  std::string folder = dir_.string() + "/";
  const Writer prefs = writers()[0];
  // A whole file exists before the first kill, so even a child killed before it has written
  // anything leaves something valid to read.
  ASSERT_TRUE(prefs.write(folder));
  for (int attempt = 0; attempt < 40; ++attempt) {
    pid_t pid = fork();
    if (pid == 0) {
      for (;;) prefs.write(folder);
    }
    // The delay grows from 100 to 5950 microseconds over the 40 attempts, so the kills land at
    // different points of a rewrite.
    std::this_thread::sleep_for(std::chrono::microseconds(100 + 150 * attempt));
    kill(pid, SIGKILL);
    // Waits until the child is gone, so nothing writes the file while it is read.
    waitpid(pid, nullptr, 0);
    std::string text = textOf(dir_ / kPrefsName);
    QelServerPrefs read;
    parseQelServerPrefs(qelPrefsText(text.data(), text.size()), &read);
    ASSERT_EQ(read.flags, kQelFlagWriteProtected) << "attempt " << attempt << ": [" << text << "]";
    ASSERT_EQ(read.uuid, "0a1b2c3d-0000-4000-8000-00000000abcd") << "attempt " << attempt;
  }
}

TEST_F(TempDir, OnlyThePrefsFilesFirstBytesAreRead) {
  fs::path file = dir_ / kPrefsName;
  std::ofstream(file) << "tcpPort 5330\r\n";
  // The file grows to 256 MiB, and everything after the first line reads as zero bytes.
  fs::resize_file(file, 256u << 20);  // sparse: takes no room
  int64_t length = 0;
  char* text = readQelPrefsFileIn((dir_.string() + "/").c_str(), kQelServerFamily, &length);
  ASSERT_NE(text, nullptr);
  // The length returned is that of the part read, not of the file.
  EXPECT_EQ(length, static_cast<int64_t>(kQelPrefsReadLimit));
  QelServerPrefs read;
  parseQelServerPrefs(qelPrefsText(text, static_cast<size_t>(length)), &read);
  // The setting at the start is still found although zero bytes follow it.
  EXPECT_EQ(read.tcpPort, 5330);
  QelFree(text);
}
