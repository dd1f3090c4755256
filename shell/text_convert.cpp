/*
 * Converts between UTF-8, UTF-16 and Windows-1252 by way of single code points. Every reader of
 * UTF-8 goes through decodeUtf8, so they agree on what an invalid byte is and how far to step over
 * it; the writers to UTF-8 share appendUtf8. Bad UTF-8 is replaced and conversion goes on, whereas
 * an unpaired surrogate in UTF-16 input throws. The functions keep no state and return new
 * strings, except AppendUtf16Le, which adds to the caller's.
 */
#include "shell/text_convert.h"

#include <cstdint>

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one code point at text[i], advancing i; invalid sequences give
// U+FFFD and consume one byte.
char32_t decodeUtf8(std::string_view text, size_t& i) {
  // Bytes are read as unsigned, since a signed char of 0x80 or more would turn negative and spoil
  // the comparisons and shifts.
  auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  unsigned char b0 = byte(i);
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  size_t len = 0;
  char32_t cp = 0;
  // The smallest code point that needs this length; it serves to refuse overlong forms such as C0
  // 80, which would decode to 0.
  char32_t min = 0;
  if ((b0 & 0xE0) == 0xC0) {
    len = 2, cp = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3, cp = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4, cp = b0 & 0x07, min = 0x10000;
  } else {
    ++i;
    return kReplacement;
  }
  // Checked before the continuation bytes are read, so a sequence cut off by the end of the text
  // is not read past it.
  if (i + len > text.size()) {
    ++i;
    return kReplacement;
  }
  for (size_t k = 1; k < len; ++k) {
    unsigned char b = byte(i + k);
    if ((b & 0xC0) != 0x80) {
      ++i;
      return kReplacement;
    }
    // Each continuation byte adds six bits. For C3 BC: 3 shifted by 6 is C0, plus 3C gives FC,
    // "ü".
    cp = (cp << 6) | (b & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++i;
    return kReplacement;
  }
  i += len;
  return cp;
}

void appendUtf8(char32_t cp, std::string& out) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

template <typename Sink>
void forEachUtf16Unit(std::string_view utf8, Sink sink) {
  // The loop has no step of its own; it ends because decodeUtf8 moves i on by at least one byte on
  // each path.
  for (size_t i = 0; i < utf8.size();) {
    char32_t cp = decodeUtf8(utf8, i);
    if (cp >= 0x10000) {
      // Splits the 20 bits left after the subtraction into two surrogates. U+1F600 leaves F600:
      // the upper bits 3D give D83D, the lower 200 give DE00.
      cp -= 0x10000;
      sink(static_cast<char16_t>(0xD800 + (cp >> 10)));
      sink(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      sink(static_cast<char16_t>(cp));
    }
  }
}

// Windows-1252 0x80..0x9F; 0 marks the five unassigned bytes.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

}  // namespace

std::u16string Utf8ToUtf16(std::string_view text) {
  std::u16string out;
  // Enough for any input: no sequence yields more UTF-16 units than it has bytes.
  out.reserve(text.size());
  forEachUtf16Unit(text, [&](char16_t u) { out.push_back(u); });
  return out;
}

void AppendUtf16Le(std::string_view utf8, std::string& out) {
  forEachUtf16Unit(utf8, [&](char16_t u) {
    out.push_back(static_cast<char>(u & 0xFF));
    out.push_back(static_cast<char>(u >> 8));
  });
}

std::string WideToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t u = text[i];
    if (u >= 0xD800 && u <= 0xDBFF) {
      if (i + 1 >= text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF)
        throw std::range_error("unpaired UTF-16 surrogate");
      // Undoes the split: D83D and DE00 give 10000 + F400 + 200 = 1F600. The extra ++i below steps
      // over the second half of the pair.
      u = 0x10000 + ((u - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (u >= 0xDC00 && u <= 0xDFFF) {
      throw std::range_error("unpaired UTF-16 surrogate");
    }
    appendUtf8(u, out);
  }
  return out;
}

std::string AnsiToUtf8(std::string_view ansi) {
  std::string out;
  out.reserve(ansi.size());
  for (char c : ansi) {
    auto b = static_cast<unsigned char>(c);
    char32_t cp = b;
    // Byte 80 becomes U+20AC, while the unassigned 81 keeps its own number, U+0081. Bytes from A0
    // up equal their code points.
    if (b >= 0x80 && b <= 0x9F && kCp1252High[b - 0x80] != 0) cp = kCp1252High[b - 0x80];
    appendUtf8(cp, out);
  }
  return out;
}

std::string Utf8ToAnsi(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size();) {
    char32_t cp = decodeUtf8(utf8, i);
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) {
      out.push_back(static_cast<char>(cp));
      continue;
    }
    char mapped = '?';
    for (int k = 0; k < 32; ++k) {
      // The second test takes U+0081 back to byte 81, so unassigned bytes survive a round trip.
      // The marker 0 cannot match by itself, because code points below 0x80 were handled above.
      if (kCp1252High[k] == cp || (kCp1252High[k] == 0 && cp == char32_t(0x80 + k))) {
        mapped = static_cast<char>(0x80 + k);
        break;
      }
    }
    out.push_back(mapped);
  }
  return out;
}

size_t Utf8Length(std::string_view text) {
  size_t n = 0;
  for (size_t i = 0; i < text.size(); ++n) decodeUtf8(text, i);
  return n;
}

std::string Utf8Prefix(std::string_view text, size_t count) {
  size_t i = 0;
  // Stops on a code point boundary, so no valid character is split. A count beyond the end returns
  // the whole text, and invalid bytes are copied unchanged.
  for (size_t n = 0; n < count && i < text.size(); ++n) decodeUtf8(text, i);
  return std::string(text.substr(0, i));
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    // Folds A to Z only and ignores the locale, so the bytes of "Ü" and "ü" stay different.
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}
