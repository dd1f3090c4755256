#pragma once
// Text conversions at the program's boundaries. Text is UTF-8 in memory;
// files and records that hold UTF-16 use char16_t (little-endian on disk);
// the 8-bit texts of the meter record are Windows-1252, the ANSI code page of
// the Windows build, so that records and backup files stay exchangeable.

#include <stdexcept>
#include <string>
#include <string_view>

// UTF-8 to UTF-16. Invalid UTF-8 sequences become U+FFFD.
std::u16string Utf8ToUtf16(std::string_view text);

// UTF-16 to UTF-8: the UTF-8 bytes of the text (text of characters below 128
// is copied directly). An unpaired surrogate raises std::range_error.
std::string WideToUtf8(std::u16string_view text);

// Appends the UTF-16LE code units of the UTF-8 text to out (no byte-order
// mark).
void AppendUtf16Le(std::string_view utf8, std::string& out);

// Windows-1252 bytes to UTF-8 (bytes without a character in that code page
// map to the C1 control of the same number, as Windows does).
std::string AnsiToUtf8(std::string_view ansi);

// UTF-8 to Windows-1252; characters the code page lacks become '?'.
std::string Utf8ToAnsi(std::string_view utf8);

// The zero-terminated 8-bit text of a fixed record field, as UTF-8.
template <size_t N>
std::string FieldText(const char (&field)[N]) {
  size_t n = 0;
  while (n < N && field[n] != '\0') ++n;
  return AnsiToUtf8(std::string_view(field, n));
}

// Number of code points of a UTF-8 text (an invalid byte counts as one).
size_t Utf8Length(std::string_view text);

// The first `count` code points of a UTF-8 text.
std::string Utf8Prefix(std::string_view text, size_t count);

// ASCII case-insensitive equality (language codes and file extensions).
bool EqualsNoCase(std::string_view a, std::string_view b);
