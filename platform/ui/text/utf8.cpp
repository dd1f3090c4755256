/*
 * Walks text by stepping with NextChar, which looks only for the next byte that is not a
 * continuation byte; CharStarts, CharCount and CutAt all rest on it and so agree on where
 * characters begin. Decode takes each length from the lead byte instead, so on malformed text it
 * can give fewer code points than CharCount counts. CaseFold stands apart and leaves its work to
 * GLib.
 */
#include "platform/ui/text/utf8.h"

#include <glib.h>

namespace ui::utf8 {

namespace {

// Continuation bytes have the form 10xxxxxx: in C3 A9, A9 & C0 is 80 and matches, while C3 & C0 is
// C0 and does not.
bool isContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

size_t NextChar(std::string_view s, size_t i) {
  if (i >= s.size()) return s.size();
  // Moves on by at least one byte even from a stray continuation byte, so the loops built on this
  // end.
  ++i;
  while (i < s.size() && isContinuation(s[i])) ++i;
  return i;
}

std::vector<size_t> CharStarts(std::string_view s) {
  std::vector<size_t> v;
  for (size_t i = 0; i < s.size(); i = NextChar(s, i)) v.push_back(i);
  // With the end offset added, entries k and k + 1 bound character k; empty text gives just {0}.
  v.push_back(s.size());
  return v;
}

size_t CharCount(std::string_view s) {
  size_t n = 0;
  for (size_t i = 0; i < s.size(); i = NextChar(s, i)) ++n;
  return n;
}

std::string_view CutAt(std::string_view s, size_t n) {
  size_t i = 0;
  for (; n > 0 && i < s.size(); --n) i = NextChar(s, i);
  return s.substr(0, i);
}

std::vector<uint32_t> Decode(std::string_view s) {
  std::vector<uint32_t> out;
  size_t i = 0;
  while (i < s.size()) {
    const unsigned char c0 = static_cast<unsigned char>(s[i]);
    uint32_t cp;
    size_t len;
    if (c0 < 0x80) {
      cp = c0, len = 1;
    } else if ((c0 >> 5) == 0x6) {
      cp = c0 & 0x1F, len = 2;
    } else if ((c0 >> 4) == 0xE) {
      cp = c0 & 0x0F, len = 3;
    } else if ((c0 >> 3) == 0x1E) {
      cp = c0 & 0x07, len = 4;
    } else {
      ++i;  // not a lead byte: skipped
      continue;
    }
    // i is below the size here, so the subtraction cannot wrap around.
    if (s.size() - i < len) break;
    // Each further byte adds six bits: C3 A9 starts as 3 and becomes (3 << 6) | 0x29 = 0xE9.
    for (size_t k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    out.push_back(cp);
    i += len;
  }
  return out;
}

std::string Encode(uint32_t cp) {
  std::string out;
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
  return out;
}

}  // namespace ui::utf8

namespace ui {

std::string CaseFold(std::string_view s) {
  // The length is passed because a string_view need not end in a null byte.
  gchar* f = g_utf8_casefold(s.data(), static_cast<gssize>(s.size()));
  std::string r(f ? f : "");
  g_free(f);
  return r;
}

}  // namespace ui
