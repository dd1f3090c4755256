#pragma once
// The update service's answer to a version check: "f0;f1;f2;f3;f4;f5;f6:"
// (anything after the first ':' is ignored).
//   f0 version text, f1 description (any length), f2 firmware version text,
//   f3 availability (its leading decimal number, nonzero = 1), f4 size (its
//   leading decimal number), f5 update size text, f6 further text.
// The fixed texts are cut to 19 UTF-16 units; fields past the seventh are
// ignored.

#include <cstdint>
#include <string>
#include <string_view>

namespace patchwell {

inline constexpr size_t kFixedTextUnits = 19;

struct UpdateDescription {
  uint8_t available = 0;
  int32_t number = 0;
  std::u16string version;
  std::u16string firmwareVersion;
  std::u16string text;
  std::u16string sizeText;
  std::u16string description;
};

enum class CheckAnswer {
  kNoDescription,  // no ':' or no ';' in the answer, or only empty pieces
  kTooFewFields,   // fewer than seven fields: the answer cannot be read
  kDescription,    // `out` is filled
};

// Reads the answer (UTF-8; invalid bytes become U+FFFD).
CheckAnswer ParseCheckAnswer(std::string_view answer, UpdateDescription& out);

// The leading decimal number of a text (blanks and one sign may precede the
// digits), clamped to the 32-bit range; 0 when there is none.
int32_t LeadingNumber(std::string_view text);

// The text cut to at most `units` UTF-16 units, never inside a surrogate pair.
std::u16string CutUtf16(std::u16string text, size_t units);

}  // namespace patchwell
