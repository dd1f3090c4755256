#pragma once
// UTF-8 text by characters (code points), and case-insensitive comparison
// keys. Every part of the layer that walks, counts, cuts or compares text by
// characters goes through these.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ui::utf8 {

// Byte offsets where the characters of s start, then s.size(). Every byte that
// is not a continuation byte starts a character, so text that is not valid
// UTF-8 still splits into characters and never swallows a following one.
std::vector<size_t> CharStarts(std::string_view s);

// The number of characters of s.
size_t CharCount(std::string_view s);

// The first n characters of s (all of s when it has fewer).
std::string_view CutAt(std::string_view s, size_t n);

// The byte offset of the character after the one starting at byte i.
size_t NextChar(std::string_view s, size_t i);

// The code points of s. A byte that starts no valid sequence is skipped; a
// sequence cut off by the end of s ends the text.
std::vector<uint32_t> Decode(std::string_view s);

// The UTF-8 form of one code point.
std::string Encode(uint32_t cp);

}  // namespace ui::utf8

namespace ui {

// The case-folded form of UTF-8 text: two texts that differ only in case
// fold to the same string.
std::string CaseFold(std::string_view s);

}  // namespace ui
