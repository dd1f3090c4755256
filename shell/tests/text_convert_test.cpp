/*
 * Checks the conversions between UTF-8, UTF-16 and Windows-1252, and the helpers that count, cut
 * and compare text. The two Unicode directions treat bad input differently: broken UTF-8 is
 * replaced by U+FFFD, while a lone surrogate throws.
 */
#include "shell/text_convert.h"

#include <gtest/gtest.h>

TEST(TextConvert, Utf8AndUtf16RoundTrip) {
  // Holds characters of one, two, three and four bytes; the last becomes a surrogate pair in
  // UTF-16.
  const std::string text = "abc \xC3\xBC \xE2\x82\xAC \xF0\x9F\x98\x80";
  const std::u16string wide = Utf8ToUtf16(text);
  EXPECT_EQ(wide, u"abc \u00FC \u20AC \U0001F600");
  EXPECT_EQ(WideToUtf8(wide), text);
  EXPECT_EQ(WideToUtf8(u"plain"), "plain");
}

TEST(TextConvert, InvalidInputIsReplacedOrRefused) {
  // The literal is split because the b would otherwise be read as part of the hex escape.
  EXPECT_EQ(Utf8ToUtf16("a\xFF" "b"), u"a\uFFFDb");
  EXPECT_EQ(Utf8ToUtf16("\xC3"), u"\uFFFD");           // cut short
  // Each byte of a rejected sequence gets its own replacement character.
  EXPECT_EQ(Utf8ToUtf16("\xC0\xAF"), u"\uFFFD\uFFFD");  // overlong '/'
  EXPECT_EQ(Utf8ToUtf16("\xED\xA0\x80"), u"\uFFFD\uFFFD\uFFFD");  // encoded surrogate
  const char16_t lone[] = {u'a', 0xD800, 0};
  EXPECT_THROW(WideToUtf8(lone), std::range_error);
  const char16_t low[] = {0xDC00, 0};
  EXPECT_THROW(WideToUtf8(low), std::range_error);
}

TEST(TextConvert, Utf16LittleEndianBytes) {
  std::string out;
  AppendUtf16Le("A\xE2\x82\xAC", out);
  // The length is explicit because the second byte is zero.
  EXPECT_EQ(out, std::string("A\0\xAC\x20", 4));
}

TEST(TextConvert, Windows1252BothWays) {
  EXPECT_EQ(AnsiToUtf8("M\xFCller \x80 \x9F"), "M\xC3\xBCller \xE2\x82\xAC \xC5\xB8");
  EXPECT_EQ(Utf8ToAnsi("M\xC3\xBCller \xE2\x82\xAC \xC5\xB8"), "M\xFCller \x80 \x9F");
  EXPECT_EQ(Utf8ToAnsi("\xE4\xB8\xAD"), "?");  // no such character in the code page
  // Covers even the bytes to which Windows-1252 assigns no character; they must survive the round
  // trip too.
  for (int b = 1; b < 256; ++b) {
    const std::string one(1, static_cast<char>(b));
    EXPECT_EQ(Utf8ToAnsi(AnsiToUtf8(one)), one) << b;
  }
}

TEST(TextConvert, RecordFieldsStopAtTheirZero) {
  char field[8] = {'Q', 'V', '1', 0, 'x', 'x', 'x', 'x'};
  EXPECT_EQ(FieldText(field), "QV1");
  char full[3] = {'a', 'b', 'c'};  // no terminator inside the field
  EXPECT_EQ(FieldText(full), "abc");
}

TEST(TextConvert, CharactersNotBytes) {
  EXPECT_EQ(Utf8Length("M\xC3\xA4rz"), 4u);
  // Two characters are three bytes here, so the cut does not split the second one.
  EXPECT_EQ(Utf8Prefix("M\xC3\xA4rz", 2), "M\xC3\xA4");
  EXPECT_EQ(Utf8Prefix("ab", 3), "ab");
  EXPECT_TRUE(EqualsNoCase("de_DE", "DE_de"));
  EXPECT_FALSE(EqualsNoCase("DE_DE", "DE_DEX"));
  EXPECT_FALSE(EqualsNoCase("\xC3\xA4", "\xC3\x84"));  // ASCII only
}
