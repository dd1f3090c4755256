/*
 * Checks a formatter that fills a printf-style format only when its conversions match the
 * arguments in kind and number, and otherwise returns no text at all.
 */
#include "shell/checked_format.h"

#include <gtest/gtest.h>

namespace {

// An expected value of nullopt means that the format is refused as a whole: "%d %d" with one
// argument gives nothing, not a half-filled text.
struct FormatCase {
  const char* format;
  std::vector<FormatArg> args;
  std::optional<std::string> expected;
};

}  // namespace

TEST(CheckedFormat, FillsMatchingConversionsAndRefusesTheRest) {
  const FormatCase cases[] = {
      {"%s: %d readings below %d mg/dL.", {"Night", 2, 70}, "Night: 2 readings below 70 mg/dL."},
      {"%d%% above %.1f - %.1f (%s)", {67, 3.9, 10.0, "Morning"}, "67% above 3.9 - 10.0 (Morning)"},
      {"%0.1f|%5d|%-3s|", {2.26, 7, "a"}, "2.3|    7|a  |"},
      {"no conversion", {}, "no conversion"},
      {"100%%", {}, "100%"},
      // Kinds, counts and forms that do not fit the caller's arguments.
      {"%d", {"text"}, std::nullopt},
      {"%s", {5}, std::nullopt},
      {"%f", {5}, std::nullopt},
      {"%d %d", {5}, std::nullopt},
      {"%d", {5, 6}, std::nullopt},
      {"%n", {5}, std::nullopt},
      {"%ld", {5}, std::nullopt},
      {"%*d", {5}, std::nullopt},
      {"%100d", {5}, std::nullopt},
      {"%.100f", {1.0}, std::nullopt},
      {"%s %s", {"a", "b"}, "a b"},
      {"tail %", {}, std::nullopt},
  };
  for (const FormatCase& c : cases) EXPECT_EQ(FormatChecked(c.format, c.args), c.expected) << c.format;
}

// The argument is inserted as data; the %s, %n and %d inside it are not expanded.
TEST(CheckedFormat, TextArgumentsAreNeverReadAsFormats) {
  EXPECT_EQ(FormatChecked("[%s]", {"%s%n%d"}), "[%s%n%d]");
}
