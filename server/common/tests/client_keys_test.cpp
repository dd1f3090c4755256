/*
 * Checks how the three client keys are created, read back, refused, matched and formatted, using
 * real files on disk. The fixture makes a folder for each test, hands its path to the loaders and
 * removes it afterwards. Creation is proved by loading the file again, refusal by damaged texts
 * written beforehand, and matching by a hand-written file whose key bytes are known.
 */
#include "server/common/client_keys.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

class ClientKeysFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // Tests in one process share this name one after another, which works because TearDown removes
    // the folder each time.
    dir_ = fs::temp_directory_path() / ("qelkeys_" + std::to_string(getpid()));
    fs::create_directories(dir_);
    // The file name is appended directly to this string, so the slash must be part of it.
    folder_ = dir_.string() + "/";
  }
  void TearDown() override { fs::remove_all(dir_); }
  // The temporary stream closes at the end of the statement, so the text is in the file before a
  // loader opens it.
  void write(const std::string& text) { std::ofstream(folder_ + kClientKeysFileName) << text; }
  fs::path dir_;
  std::string folder_;
};

TEST_F(ClientKeysFile, MissingFileIsMadeWithFreshKeysReadableByOwnerAndGroup) {
  ClientKeys made, again;
  std::string error;
  ASSERT_TRUE(loadOrCreateClientKeys(folder_, &made, &error)) << error;
  struct stat st {};
  ASSERT_EQ(stat((folder_ + kClientKeysFileName).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  // Reading from disk shows that the keys handed back are the ones stored.
  ASSERT_TRUE(loadClientKeys(folder_, &again, &error)) << error;
  EXPECT_EQ(again.readWriteKey, made.readWriteKey);
  EXPECT_EQ(again.launchKey, made.launchKey);
  EXPECT_NE(made.readWriteKey, made.readOnlyKey);

  // A second server start keeps them.
  ClientKeys third;
  ASSERT_TRUE(loadOrCreateClientKeys(folder_, &third, &error));
  EXPECT_EQ(third.readOnlyKey, made.readOnlyKey);
}

TEST_F(ClientKeysFile, DamagedFilesAreRefusedAndLeftAlone) {
  const char* cases[] = {
      "readWriteKey 0102030405060708\nreadOnlyKey 1112131415161718\n",                             // a key missing
      "readWriteKey 01020304050607\nreadOnlyKey 1112131415161718\nlaunchKey 2122232425262728\n",   // short key
      "readWriteKey 010203040506070g\nreadOnlyKey 1112131415161718\nlaunchKey 2122232425262728\n", // not hex
      "readWriteKey 0102030405060708\nreadOnlyKey 0102030405060708\nlaunchKey 2122232425262728\n", // equal keys
      "readWriteKey 0102030405060708 x\nreadOnlyKey 1112131415161718\nlaunchKey 2122232425262728\n",
      "writeKey 0102030405060708\n",
      "0102030405060708\n1112131415161718\n2122232425262728\n",  // keys without their names
  };
  for (const char* text : cases) {
    write(text);
    ClientKeys keys;
    std::string error;
    // The creating loader is used on purpose: a damaged file must not count as a missing one and
    // be replaced by fresh keys.
    EXPECT_FALSE(loadOrCreateClientKeys(folder_, &keys, &error)) << text;
    EXPECT_FALSE(error.empty());
    // The reason names the line, never the bytes: they may be keys.
    for (const char* key : {"01020304050607", "1112131415161718", "2122232425262728"})
      EXPECT_EQ(error.find(key), std::string::npos) << error;
    std::ifstream f(folder_ + kClientKeysFileName);
    std::string kept((std::istreambuf_iterator<char>(f)), {});
    EXPECT_EQ(kept, text);
  }
}

TEST_F(ClientKeysFile, MatchingFollowsTheKeyOrder) {
  // Comment lines, CRLF line ends and any order of the names must be accepted.
  write("# keys\r\nlaunchKey 2122232425262728\r\nreadOnlyKey 1112131415161718\r\nreadWriteKey 0102030405060708\r\n");
  ClientKeys keys;
  std::string error;
  ASSERT_TRUE(loadClientKeys(folder_, &keys, &error)) << error;
  // The last key differs from the first only in its eighth byte, 9 instead of 8, so a comparison
  // that stops early would be noticed.
  ClientKey rw {1, 2, 3, 4, 5, 6, 7, 8}, ro {0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18},
      launch {0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27, 0x28}, other {1, 2, 3, 4, 5, 6, 7, 9};
  EXPECT_EQ(matchClientKey(keys, rw.data()), ClientKeyKind::ReadWrite);
  EXPECT_EQ(matchClientKey(keys, ro.data()), ClientKeyKind::ReadOnly);
  EXPECT_EQ(matchClientKey(keys, launch.data()), ClientKeyKind::Launch);
  EXPECT_EQ(matchClientKey(keys, other.data()), ClientKeyKind::None);
  EXPECT_EQ(formatClientKeys(keys),
            "readWriteKey 0102030405060708\nreadOnlyKey 1112131415161718\nlaunchKey 2122232425262728\n");
}
