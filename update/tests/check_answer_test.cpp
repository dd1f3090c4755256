// The version check answer "f0;...;f6:" and its fields.

#include <gtest/gtest.h>

#include "update/check_answer.h"

using patchwell::CheckAnswer;
using patchwell::ParseCheckAnswer;
using patchwell::UpdateDescription;

// Fields are matched by position: the description is the second piece, the firmware version the
// third and the availability the fourth. The ':' ends the last field and is not part of it, so the
// seventh text is "x".
TEST(CheckAnswer, SevenFieldsFillTheDescription) {
  UpdateDescription d;
  ASSERT_EQ(ParseCheckAnswer("2.0;New version;FW 1.5;1;2048;2048;x:", d), CheckAnswer::kDescription);
  EXPECT_EQ(d.version, u"2.0");
  EXPECT_EQ(d.description, u"New version");
  EXPECT_EQ(d.firmwareVersion, u"FW 1.5");
  EXPECT_EQ(d.available, 1);
  EXPECT_EQ(d.number, 2048);
  EXPECT_EQ(d.sizeText, u"2048");
  EXPECT_EQ(d.text, u"x");
}

TEST(CheckAnswer, ShapesOfTheAnswer) {
  struct Case {
    const char* answer;
    CheckAnswer expected;
  };
  // In "a;b;c;d;e;f;:" six semicolons close six fields and nothing is left for a seventh; one more
  // semicolon closes an empty seventh field, which is enough for a description.
  const Case cases[] = {
      {"2.0;New version;FW 1.5;1;2048;2048;x", CheckAnswer::kNoDescription},  // no ':'
      {"", CheckAnswer::kNoDescription},
      {"no separators here:", CheckAnswer::kNoDescription},
      {";;;;;;;:", CheckAnswer::kNoDescription},                  // only empty pieces
      {"a;b;c;d;e;f;:", CheckAnswer::kTooFewFields},              // the empty piece after the last ';' is no field
      {"a;b;c;d;e;f;;:", CheckAnswer::kDescription},              // seven fields, the last empty
      {"a;b;c;d;e;f;g;h;i:", CheckAnswer::kDescription},          // later fields ignored
      {"a;b;c;d;e;f;g:ignored;;;;;;;", CheckAnswer::kDescription},
      {"a;b:c;d;e;f;g;h:", CheckAnswer::kTooFewFields},           // cut at the first ':'
  };
  for (const Case& c : cases) {
    UpdateDescription d;
    EXPECT_EQ(ParseCheckAnswer(c.answer, d), c.expected) << c.answer;
  }
}

TEST(CheckAnswer, FixedTextsAreCutToNineteenUnitsAndTheDescriptionIsNot) {
  const std::string longText(30, 'v');
  // U+1F600 takes two UTF-16 units; a cut never splits them.
  const std::string emoji = std::string(18, 'e') + "\xF0\x9F\x98\x80";
  // The emoji text is 18 + 2 = 20 units long. A cut at 19 would leave half a surrogate pair, so
  // the whole character goes and 18 units remain.
  UpdateDescription d;
  ASSERT_EQ(ParseCheckAnswer(longText + ";" + longText + ";" + emoji + ";0;0;" + longText + ";\xC3\xA9:", d),
            CheckAnswer::kDescription);
  EXPECT_EQ(d.version, std::u16string(19, u'v'));
  EXPECT_EQ(d.description, std::u16string(30, u'v'));
  EXPECT_EQ(d.firmwareVersion, std::u16string(18, u'e'));
  EXPECT_EQ(d.sizeText, std::u16string(19, u'v'));
  EXPECT_EQ(d.text, u"\u00e9");
}

TEST(CheckAnswer, NumbersAreTheFieldsLeadingDecimals) {
  struct Case {
    const char* field;
    int32_t value;
  };
  // Text after the digits is ignored, a field without digits gives 0, and a value beyond 32 bits
  // stops at the nearest limit instead of wrapping.
  const Case cases[] = {{"2048", 2048}, {"12abc", 12}, {" 7", 7}, {"-3", -3}, {"abc", 0}, {"", 0},
                        {"99999999999", INT32_MAX}, {"-99999999999", INT32_MIN}};
  for (const Case& c : cases) EXPECT_EQ(patchwell::LeadingNumber(c.field), c.value) << c.field;

  // The second parse reuses d, so its 1 must overwrite the 0 of the first. "-5yes" leads with -5,
  // and a nonzero number is stored as 1 rather than narrowed to a byte, which would give 251.
  UpdateDescription d;
  ASSERT_EQ(ParseCheckAnswer("v;d;f;0;x;s;t:", d), CheckAnswer::kDescription);
  EXPECT_EQ(d.available, 0);
  EXPECT_EQ(d.number, 0);
  ASSERT_EQ(ParseCheckAnswer("v;d;f;-5yes;1;s;t:", d), CheckAnswer::kDescription);
  EXPECT_EQ(d.available, 1);
}
