/*
 * Checks the drivers' text helpers on literal input: preference text, number lists, single fields,
 * tab-separated fields, serial prefixes and line splitting. Where a helper returns a position, the
 * test checks that as well as the values, since a caller goes on scanning from there. Missing, cut
 * and malformed inputs are covered along with the plain ones.
 */
#include "server/drivers/driver_text.h"

#include <gtest/gtest.h>

#include <string>

#include "server/common/tests/test_support.h"

namespace {

TEST(DriverPrefs, KeysAreFoundAnywhereAndMissingOnesKeepTheDefaults) {
  struct Case {
    const char* name;
    std::string text;
    uint8_t autoLaunch;
    std::string path;
    uint8_t disabled;
  };
  // Longer than the path may be: the case below expects the first 1023 of the 2000 characters.
  const std::string longPath(2000, 'p');
  // A missing or unreadable readMeter gives 1, and a path that is absent or has no opening quote
  // leaves the caller's string alone. The word "disable" counts wherever it occurs, so
  // /opt/disabled/app sets the flag too.
  const Case cases[] = {
      {"empty", "", 1, "keep", 0},
      {"read off", "readMeter 0\r\n", 0, "keep", 0},
      {"read on", "readMeter 7\r\n", 1, "keep", 0},
      {"no number", "readMeter x\r\n", 1, "keep", 0},
      {"quoted path", "launchPathname \"/opt/app/run me\"\r\nreadMeter 0\r\n", 0, "/opt/app/run me", 0},
      {"blanks before the quote", "launchPathname \t \"/a\"", 1, "/a", 0},
      {"unquoted path", "launchPathname /opt/app\r\n", 1, "keep", 0},
      {"unclosed quote", "launchPathname \"/opt/ap", 1, "/opt/ap", 0},
      {"long path", "launchPathname \"" + longPath + "\"", 1, longPath.substr(0, 1023), 0},
      {"disable line", "readMeter 1\r\ndisable\r\n", 1, "keep", 1},
      {"disable inside a path", "launchPathname \"/opt/disabled/app\"", 1, "/opt/disabled/app", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = "keep";
    // No case expects 9, so an output the parser fails to set shows up.
    uint8_t autoLaunch = 9;
    uint8_t disabled = 9;
    parseDriverPrefs(c.text.c_str(), &path, &autoLaunch, &disabled);
    EXPECT_EQ(autoLaunch, c.autoLaunch);
    EXPECT_EQ(path, c.path);
    EXPECT_EQ(disabled, c.disabled);
    // Without the disabled output the rest reads the same.
    std::string path2 = "keep";
    parseDriverPrefs(c.text.c_str(), &path2, &autoLaunch, nullptr);
    EXPECT_EQ(path2, c.path);
  }
}

TEST(DriverPrefs, FormatReadsBackAndDropsDisable) {
  std::string text = formatDriverPrefs("/opt/app/companion", 0);
  EXPECT_EQ(text, "readMeter 0\r\nlaunchPathname \"/opt/app/companion\"\r\n");
  std::string path;
  // Both flags start as the opposite of what is expected, so the parser has to write them.
  uint8_t autoLaunch = 1;
  uint8_t disabled = 1;
  parseDriverPrefs(text.c_str(), &path, &autoLaunch, &disabled);
  EXPECT_EQ(path, "/opt/app/companion");
  EXPECT_EQ(autoLaunch, 0);
  EXPECT_EQ(disabled, 0);
  EXPECT_EQ(formatDriverPrefs("", 1), "readMeter 1\r\nlaunchPathname \"\"\r\n");
}

TEST(ParseInts, ReadsCommaSeparatedNumbersUpToTheCount) {
  struct Case {
    const char* text;
    int count;
    std::vector<int32_t> want;
    size_t stop;  // where the returned position lies
  };
  // The stop is an index into the text. With a count of 2, "7,8,9" stops at 4, on the 9, because
  // the comma after the last number wanted is consumed too. The eleven-digit number is limited to
  // the largest int32_t, yet its digits are all passed over.
  const Case cases[] = {
      {"12,3,-4\r\n", 5, {12, 3, -4}, 7},
      {" 1, 2 ,3", 3, {1, 2}, 5},  // " ," stops the scan: no digit after the blanks
      {"7,8,9", 2, {7, 8}, 4},
      {"x1", 3, {}, 0},
      {"5", 1, {5}, 1},
      {"99999999999", 1, {2147483647}, 11},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    int32_t out[8] = {};
    int n = -1;
    const char* end = parseInts(c.count, c.text, out, &n);
    ASSERT_EQ(n, static_cast<int>(c.want.size()));
    for (size_t i = 0; i < c.want.size(); ++i) EXPECT_EQ(out[i], c.want[i]);
    EXPECT_EQ(static_cast<size_t>(end - c.text), c.stop);
  }
  // A null text comes back as null, and the null outputs are not written.
  EXPECT_EQ(parseInts(2, nullptr, nullptr, nullptr), nullptr);
}

TEST(CopyField, CopiesOneFieldAndSkipsItsComma) {
  char out[8];
  const char* text = "  Ada,Lovelace\r\n";
  const char* next = copyField(text, out, sizeof out);
  EXPECT_STREQ(out, "Ada");
  next = copyField(next, out, sizeof out);
  EXPECT_STREQ(out, "Lovelac");  // cut to size - 1: the position stays inside
  EXPECT_EQ(*next, 'e');
  next = copyField("last\r\nx", out, sizeof out);
  EXPECT_STREQ(out, "last");
  EXPECT_EQ(*next, '\r');
  // With size 0 there is no room even for the NUL, so nothing is copied and the position does not
  // move.
  EXPECT_EQ(copyField(text, out, 0), text);
}

TEST(SplitTabFields, SplitsAfterTheStxAndStopsAtTheLineEnd) {
  char fields[4][6];
  // The literal is split after the STX because a hexadecimal escape would otherwise swallow the
  // "ab" as further digits.
  EXPECT_EQ(splitTabFields(4, "\x02" "ab\tcdefghij\tk\r\nzz", &fields[0][0], 6), 3);
  EXPECT_STREQ(fields[0], "ab");
  EXPECT_STREQ(fields[1], "cdefg");  // the rest of a cut field is not a field of its own
  EXPECT_STREQ(fields[2], "k");
  // The count limits the fields: the third one, "c", is left out.
  EXPECT_EQ(splitTabFields(2, "a\tb\tc", &fields[0][0], 6), 2);
  EXPECT_EQ(splitTabFields(4, "a\t\tc", &fields[0][0], 6), 3);
  EXPECT_STREQ(fields[1], "");
}

TEST(LookupSerialPrefix, MatchesTheFirstThreeCharacters) {
  // No length is passed; the entry with value 0 ends the table.
  const SerialPrefix table[] = {{"VAB", 3}, {"VAC", 5}, {"", 0}};
  EXPECT_EQ(lookupSerialPrefix(table, "VAC12345"), 5);
  EXPECT_EQ(lookupSerialPrefix(table, "VAB"), 3);
  EXPECT_EQ(lookupSerialPrefix(table, "VA"), 0);
  EXPECT_EQ(lookupSerialPrefix(table, "XYZ1"), 0);
  EXPECT_EQ(lookupSerialPrefix(table, nullptr), 0);
}

TEST(TextLines, OneLinePerLineFeedCutAtItsCarriageReturn) {
  LogCapture log;
  // "second" loses the " x" behind its carriage return, and "tail" is not counted because no line
  // feed ends it.
  TextLines lines("first\r\nsecond\r x\nthird\ntail");
  ASSERT_EQ(lines.count(), 3);
  EXPECT_STREQ(lines.line(0), "first");
  EXPECT_STREQ(lines.line(1), "second");
  EXPECT_STREQ(lines.line(2), "third");
  EXPECT_EQ(lines.line(3), nullptr);
  EXPECT_EQ(lines.line(-1), nullptr);
  EXPECT_TRUE(log.hasLine("count lines 3\n"));
  EXPECT_EQ(TextLines("no line end").count(), 0);
}

}  // namespace
