/*
 * Checks the preference files: how their path is composed, how keys are looked up in the text, and
 * how server and family settings are formatted and parsed. The text passes through qelPrefsText,
 * which ends it at the first zero byte, before the parsers search it for key names. Parsing
 * updates an existing struct, so a missing key usually leaves the earlier value in place. The last
 * tests go through real files and cover the changed line endings, the ownership of the buffer and
 * the failure results.
 */
#include "server/common/qel_prefs.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "server/common/tests/test_support.h"

namespace {

// Binary mode keeps carriage returns as they are on disk, which the line-ending check depends on.
std::string fileBytes(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

TEST(QelPrefsPath, IsFolderPrefixDotFamily) {
  // The buffer is larger than the longest accepted path, so the 259 limit below is enforced by the
  // function and not by the buffer.
  char path[300];
  ASSERT_TRUE(formatQelPrefsPath("/opt/qel/", "qel", path, sizeof path));
  EXPECT_STREQ(path, "/opt/qel/com.corvel.qel.qel");
  ASSERT_TRUE(formatQelPrefsPath("/opt/qel/", "quintara", path, sizeof path));
  EXPECT_STREQ(path, "/opt/qel/com.corvel.qel.quintara");
  // Family names never leave the folder.
  EXPECT_FALSE(formatQelPrefsPath("/opt/", "../x", path, sizeof path));
  // Separators, control characters and an empty family are all refused, and the failed call leaves
  // an empty string in the buffer instead of the previous path.
  EXPECT_FALSE(formatQelPrefsPath("/opt/", "a/b", path, sizeof path));
  EXPECT_FALSE(formatQelPrefsPath("/opt/", "a\nb", path, sizeof path));
  EXPECT_FALSE(formatQelPrefsPath("/opt/", "", path, sizeof path));
  EXPECT_STREQ(path, "");
  // At most 259 characters.
  std::string folder(259 - 18, 'f');
  // The fixed prefix has 15 characters and "qel" has 3, so 241 + 18 gives exactly 259. One more
  // folder character makes 260 and fails. No slash is added, so callers must end the folder with
  // one.
  EXPECT_TRUE(formatQelPrefsPath(folder.c_str(), "qel", path, sizeof path));
  folder.push_back('f');
  EXPECT_FALSE(formatQelPrefsPath(folder.c_str(), "qel", path, sizeof path));
  // The full path needs 23 characters plus its terminator; a buffer that is too small gives a
  // failure, not a shortened path.
  EXPECT_FALSE(formatQelPrefsPath("/opt/", "qel", path, 10));
}

TEST(QelPrefsRead, KeysAreFoundAnywhereAndValuesBeginOneCharacterAfterTheName) {
  std::string_view t = "tcpPort 5400\r\r\ninitialTcpPort 5327\r\r\nFlags 12\r\r\nQelUUID ab-cd\r\r\n";
  int32_t n = 0;
  // The lookup doesn't need a line start, yet "tcpPort" can't match inside "initialTcpPort"
  // because of the capital T.
  EXPECT_TRUE(readQelPrefsDecimal(t, "tcpPort", &n));
  EXPECT_EQ(n, 5400);
  EXPECT_TRUE(readQelPrefsDecimal(t, "initialTcpPort", &n));
  EXPECT_EQ(n, 5327);
  uint32_t h = 0;
  // The digits 12 are taken as hexadecimal, giving 18.
  EXPECT_TRUE(readQelPrefsHex(t, "Flags", &h));
  EXPECT_EQ(h, 0x12u);
  std::string w;
  EXPECT_TRUE(readQelPrefsWord(t, "QelUUID", 51, &w));
  EXPECT_EQ(w, "ab-cd");
  // The limit cuts the word to its first three characters and still counts as success.
  EXPECT_TRUE(readQelPrefsWord(t, "QelUUID", 3, &w));
  EXPECT_EQ(w, "ab-");

  // Case-sensitive, first occurrence, any single separator.
  EXPECT_FALSE(readQelPrefsDecimal(t, "TCPPORT", &n));
  EXPECT_TRUE(readQelPrefsDecimal("x=1 x=2", "x", &n));
  EXPECT_EQ(n, 1);
  // Just one character is skipped after the name, here the colon, so the minus sign is read as
  // part of the number.
  EXPECT_TRUE(readQelPrefsDecimal("port:-17", "port", &n));
  EXPECT_EQ(n, -17);
  EXPECT_TRUE(readQelPrefsHex("Flags 0x1f", "Flags", &h));
  EXPECT_EQ(h, 0x1Fu);
  EXPECT_TRUE(readQelPrefsHex("Flags 0xg", "Flags", &h));  // "0" then a stop
  EXPECT_EQ(h, 0u);

  // Missing keys and values leave the value alone.
  n = 99;
  EXPECT_FALSE(readQelPrefsDecimal(t, "disableStrip", &n));
  // In turn: nothing after the key, no digits, a number too large for 32 bits, and an empty key.
  // None of them may touch n.
  EXPECT_FALSE(readQelPrefsDecimal("tcpPort", "tcpPort", &n));
  EXPECT_FALSE(readQelPrefsDecimal("tcpPort x", "tcpPort", &n));
  EXPECT_FALSE(readQelPrefsDecimal("tcpPort 99999999999", "tcpPort", &n));
  EXPECT_FALSE(readQelPrefsDecimal("k 5", "", &n));
  EXPECT_EQ(n, 99);
  // Nine hexadecimal digits don't fit in 32 bits, so the read fails instead of dropping the top
  // digit.
  EXPECT_FALSE(readQelPrefsHex("Flags 123456789", "Flags", &h));
  EXPECT_FALSE(readQelPrefsWord("QelUUID ", "QelUUID", 51, &w));
}

TEST(QelPrefsRead, TextEndsAtItsFirstNul) {
  const char buf[] = "tcpPort 1\r\n\0readMeter 0\r\n";
  // Subtracting one drops the terminator the compiler adds, so the zero byte inside the text is
  // the one being tested.
  std::string_view t = qelPrefsText(buf, sizeof buf - 1);
  EXPECT_EQ(t, "tcpPort 1\r\n");
  int32_t n = 5;
  EXPECT_FALSE(readQelPrefsDecimal(t, "readMeter", &n));
  // A null buffer gives empty text whatever length is passed.
  EXPECT_EQ(qelPrefsText(nullptr, 4), "");
  EXPECT_EQ(qelPrefsText("abc", 2), "ab");
}

TEST(QelPrefsRead, LaunchPathSkipsTheNameThenBlanksAndTakesTheQuotedText) {
  std::string p;
  EXPECT_TRUE(readQelPrefsQuoted("launchPathname \"/usr/bin/app --x\"\r\n", "launchPathname", 1024, &p));
  EXPECT_EQ(p, "/usr/bin/app --x");
  // Unlike the other readers, this one needs no separator: the opening quote may follow the name
  // directly.
  EXPECT_TRUE(readQelPrefsQuoted("launchPathname\"a b\"", "launchPathname", 1024, &p));
  EXPECT_EQ(p, "a b");
  EXPECT_TRUE(readQelPrefsQuoted("launchPathname \t  \"c\"", "launchPathname", 1024, &p));
  EXPECT_EQ(p, "c");
  // Without a closing quote the rest of the text is the value.
  EXPECT_TRUE(readQelPrefsQuoted("launchPathname \"open to the end", "launchPathname", 1024, &p));
  EXPECT_EQ(p, "open to the end");
  // Empty quotes are a found value that is empty, which differs from the failures below that leave
  // p alone.
  EXPECT_TRUE(readQelPrefsQuoted("launchPathname \"\"", "launchPathname", 1024, &p));
  EXPECT_EQ(p, "");
  p = "kept";
  EXPECT_FALSE(readQelPrefsQuoted("launchPathname /no/quote", "launchPathname", 1024, &p));
  EXPECT_FALSE(readQelPrefsQuoted("launchPathname", "launchPathname", 1024, &p));
  EXPECT_FALSE(readQelPrefsQuoted("readMeter 1", "launchPathname", 1024, &p));
  EXPECT_EQ(p, "kept");
}

TEST(QelServerPrefs, FormatIsTheSixLinesAndAZeroByte) {
  QelServerPrefs p;
  p.initialTcpPort = 6000;  // always written as 5327
  p.tcpPort = 5328;
  p.disableStereo = 1;
  p.disableStrip = 0;
  p.flags = 0x6;
  p.uuid = "0a1b2c3d-0000-4000-8000-00000000abcd";
  std::string text = formatQelServerPrefs(p);
  // The zero byte is added as a one-character string because a literal would end at it; the
  // comparison covers the full length.
  EXPECT_EQ(text, std::string("initialTcpPort 5327\r\ntcpPort 5328\r\ndisableStereo 1\r\ndisableStrip 0\r\n"
                              "Flags 6\r\nQelUUID 0a1b2c3d-0000-4000-8000-00000000abcd\r\n") +
                      std::string(1, '\0'));
}

TEST(QelServerPrefs, ParseTakesThePresentKeysAndKeepsDefaults) {
  QelServerPrefs p;
  p.tcpPort = 77;
  p.uuid = "old";
  parseQelServerPrefs("initialTcpPort 5400\r\ndisableStrip 70000\r\nFlags 5\r\n", &p);
  EXPECT_EQ(p.initialTcpPort, 5400);
  EXPECT_EQ(p.tcpPort, 77);
  // 70000 - 65536 = 4464 is what remains.
  EXPECT_EQ(p.disableStrip, static_cast<uint16_t>(70000));  // kept in 16 bits
  EXPECT_EQ(p.flags, 5u);
  EXPECT_EQ(p.uuid, "old");

  // Flags is read as hexadecimal; only the defined bits are kept, so what
  // is written (decimal) always reads back the same.
  parseQelServerPrefs("Flags 12", &p);
  EXPECT_EQ(p.flags, 0x12u & kQelFlagsDefined);
  // Values up to 7 look the same in decimal and hexadecimal. A 10 written in decimal would come
  // back as 16.
  for (uint32_t f = 0; f <= 7; ++f) {
    QelServerPrefs w;
    w.flags = f;
    QelServerPrefs r;
    std::string text = formatQelServerPrefs(w);
    parseQelServerPrefs(qelPrefsText(text.data(), text.size()), &r);
    EXPECT_EQ(r.flags, f);
  }
}

TEST(QelServerPrefs, RoundTrip) {
  QelServerPrefs w;
  w.tcpPort = 5331;
  w.disableStereo = 3;
  w.disableStrip = 4;
  w.flags = kQelFlagAutoLaunchOff | kQelFlagSensorTester;
  w.uuid = "12345678-1234-4234-8234-123456789abc";
  std::string text = formatQelServerPrefs(w);
  QelServerPrefs r;
  // qelPrefsText removes the trailing zero byte that the formatter appends.
  parseQelServerPrefs(qelPrefsText(text.data(), text.size()), &r);
  EXPECT_EQ(r.initialTcpPort, 5327);
  EXPECT_EQ(r.tcpPort, 5331);
  EXPECT_EQ(r.disableStereo, 3);
  EXPECT_EQ(r.disableStrip, 4);
  EXPECT_EQ(r.flags, w.flags);
  EXPECT_EQ(r.uuid, w.uuid);
}

TEST(QelFamilyPrefs, FormatAndParse) {
  QelFamilyPrefs w;
  w.readMeter = false;
  w.launchPath = "/opt/Clarivane Trevant/trevant";
  std::string text = formatQelFamilyPrefs(w);
  // Family text has no zero byte at its end, unlike server text, and the quotes let the path
  // contain a space.
  EXPECT_EQ(text, "readMeter 0\r\nlaunchPathname \"/opt/Clarivane Trevant/trevant\"\r\n");
  QelFamilyPrefs r;
  parseQelFamilyPrefs(text, &r);
  EXPECT_FALSE(r.readMeter);
  EXPECT_EQ(r.launchPath, w.launchPath);
  EXPECT_FALSE(r.disabled);
}

TEST(QelFamilyPrefs, ReadMeterDefaultsToOnAndOnlyZeroTurnsItOff) {
  QelFamilyPrefs p;
  parseQelFamilyPrefs("launchPathname \"x\"", &p);
  EXPECT_TRUE(p.readMeter);
  // The same struct is parsed into repeatedly, so each step also depends on the value left by the
  // one before.
  parseQelFamilyPrefs("readMeter 7", &p);
  EXPECT_TRUE(p.readMeter);
  parseQelFamilyPrefs("readMeter 0", &p);
  EXPECT_FALSE(p.readMeter);
  parseQelFamilyPrefs("readMeter x", &p);  // no number: left as it was
  EXPECT_FALSE(p.readMeter);
}

TEST(QelFamilyPrefs, DisableAnywhereAlsoInsideThePathDisablesTheFamily) {
  QelFamilyPrefs p;
  // The match is a plain substring search, so "disabled" in the path is enough. The path is still
  // parsed.
  parseQelFamilyPrefs("readMeter 1\r\nlaunchPathname \"/opt/disabled/app\"\r\n", &p);
  EXPECT_TRUE(p.disabled);
  EXPECT_EQ(p.launchPath, "/opt/disabled/app");
  parseQelFamilyPrefs("disable\r\n", &p);
  EXPECT_TRUE(p.disabled);
  // The disabled mark is worked out afresh on each parse, whereas readMeter keeps its old value
  // when its key is missing.
  parseQelFamilyPrefs("readMeter 1\r\n", &p);
  EXPECT_FALSE(p.disabled);
}

TEST(QelFamilyPrefs, LongLaunchPathIsCutTo1024Characters) {
  std::string longPath(2000, 'p');
  QelFamilyPrefs p;
  parseQelFamilyPrefs("launchPathname \"" + longPath + "\"\r\n", &p);
  EXPECT_EQ(p.launchPath, std::string(1024, 'p'));
  // The writer cuts the same way, and at a quote or line end, so that what
  // it writes reads back unchanged.
  QelFamilyPrefs w;
  w.launchPath = longPath;
  QelFamilyPrefs r;
  parseQelFamilyPrefs(formatQelFamilyPrefs(w), &r);
  EXPECT_EQ(r.launchPath, std::string(1024, 'p'));
  w.launchPath = "/bin/a\"b";
  parseQelFamilyPrefs(formatQelFamilyPrefs(w), &r);
  EXPECT_EQ(r.launchPath, "/bin/a");
  // Without the cut at the line end, the rest of the path would become a readMeter line of its own
  // in the file.
  w.launchPath = "/bin/a\r\nreadMeter 0";
  EXPECT_EQ(formatQelFamilyPrefs(w), "readMeter 1\r\nlaunchPathname \"/bin/a\"\r\n");
}

TEST_F(TempDir, SavedPrefsFileIsATextFileAndReadsBack) {
  LogCapture cap;
  std::string folder = dir_.string() + "/";
  QelServerPrefs w;
  w.tcpPort = 5330;
  w.uuid = "u-1";
  std::string text = formatQelServerPrefs(w);
  ASSERT_EQ(saveQelPrefsFileIn(folder.c_str(), kQelServerFamily, text.data(), text.size()), 0);
  EXPECT_TRUE(cap.hasLine("writing [" + folder + "com.corvel.qel.qel] as QEL Prefs file\n"));

  // Each composed "\r\n" reaches the file as CR CR LF, and the 0 byte stays.
  EXPECT_EQ(fileBytes(dir_ / "com.corvel.qel.qel"),
            std::string("initialTcpPort 5327\r\r\ntcpPort 5330\r\r\ndisableStereo 0\r\r\ndisableStrip 0\r\r\n"
                        "Flags 0\r\r\nQelUUID u-1\r\r\n") +
                std::string(1, '\0'));

  int64_t len = 0;
  char* buf = readQelPrefsFileIn(folder.c_str(), kQelServerFamily, &len);
  ASSERT_NE(buf, nullptr);
  // The length counts the stored zero byte, and the buffer holds one more terminator after it.
  EXPECT_EQ(len, static_cast<int64_t>(fileBytes(dir_ / "com.corvel.qel.qel").size()));
  EXPECT_EQ(buf[len], '\0');
  EXPECT_TRUE(cap.hasLine("reading [" + folder + "com.corvel.qel.qel] as QEL Prefs file\n"));
  QelServerPrefs r;
  parseQelServerPrefs(qelPrefsText(buf, static_cast<size_t>(len)), &r);
  // The buffer belongs to the caller and is released with QelFree; the parsed struct is used
  // afterwards, so it must not depend on it.
  QelFree(buf);
  EXPECT_EQ(r.tcpPort, 5330);
  EXPECT_EQ(r.uuid, "u-1");

  QelFamilyPrefs fw;
  fw.launchPath = "/opt/app";
  std::string ft = formatQelFamilyPrefs(fw);
  ASSERT_EQ(saveQelPrefsFileIn(folder.c_str(), kVarloFamily, ft.data(), ft.size()), 0);
  buf = readQelPrefsFileIn(folder.c_str(), kVarloFamily, &len);
  ASSERT_NE(buf, nullptr);
  QelFamilyPrefs fr;
  // Starting from false shows that the true checked below came from the file and not from the
  // default.
  fr.readMeter = false;
  parseQelFamilyPrefs(qelPrefsText(buf, static_cast<size_t>(len)), &fr);
  QelFree(buf);
  EXPECT_TRUE(fr.readMeter);
  EXPECT_EQ(fr.launchPath, "/opt/app");
}

TEST_F(TempDir, PrefsFileFailures) {
  LogCapture cap;
  std::string folder = dir_.string() + "/";
  // Starting at 5 proves that the failed read sets the length to -1.
  int64_t len = 5;
  EXPECT_EQ(readQelPrefsFileIn(folder.c_str(), kQuintaraFamily, &len), nullptr);
  EXPECT_EQ(len, -1);
  EXPECT_TRUE(cap.hasLine("unable to open " + folder + "com.corvel.qel.quintara\n"));

  EXPECT_EQ(saveQelPrefsFileIn((folder + "missing/").c_str(), kQuintaraFamily, "x", 1), -1);
  // Writing zero bytes counts as a failure, so an empty text can't pass for a saved file.
  EXPECT_EQ(saveQelPrefsFileIn(folder.c_str(), kQuintaraFamily, "", 0), -1);  // nothing written
  EXPECT_TRUE(cap.hasLine("fwrite failed\n"));
  EXPECT_EQ(saveQelPrefsFileIn(folder.c_str(), "../escape", "x", 1), -1);
  EXPECT_FALSE(std::filesystem::exists(dir_.parent_path() / "com.corvel.qel.../escape"));
}

TEST(QelPrefsFile, ProgramFolderVariantsUseModuleDirectory) {
  // The program folder of the tests holds no prefs file of this family.
  int64_t len = 0;
  LogCapture cap;
  EXPECT_EQ(readQelPrefsFile("no-such-family", &len), nullptr);
  // The path is logged before the file is opened, so the line appears although the read fails. The
  // module directory must end with its separator, since the name is appended directly.
  EXPECT_TRUE(cap.hasLine("reading [" + std::string(moduleDirectory()) +
                          "com.corvel.qel.no-such-family] as QEL Prefs file\n"));
}

}  // namespace
