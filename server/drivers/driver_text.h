#pragma once
// Helpers shared by the meter drivers: the family prefs file (launch path,
// auto-launch, "disable") and the small parsers of the meters' answers.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// ---------------------------------------------------------------------------
// Family prefs

// Longest launch path a family keeps (it lives in a 1,024-byte buffer).
inline constexpr size_t kDriverLaunchPathMax = 1023;

// Reads a family's prefs text. *autoLaunch starts at 1: "readMeter" followed
// by 0 turns it off, another number leaves it on; "launchPathname" followed
// by a quoted text replaces *launchPath (cut to kDriverLaunchPathMax; without
// the opening quote the path stays); when disabled is given it is set when
// the word "disable" occurs anywhere in the text, else cleared. Keys are
// found anywhere in the text.
void parseDriverPrefs(const char* text, std::string* launchPath, uint8_t* autoLaunch, uint8_t* disabled);

// The file text for a family: "readMeter 0|1" and the quoted launch path,
// each ending in CR LF. A "disable" line is not written back.
std::string formatDriverPrefs(const std::string& launchPath, uint8_t autoLaunch);

// ---------------------------------------------------------------------------
// Answer parsers

// Reads up to count comma-separated decimal integers: each time skips blanks,
// stops unless a digit or '-' follows, reads the number into out[i] and
// skips one ',' after it. *number (when given) is how many were read.
// Returns the position after the last number read (the text when none).
const char* parseInts(int count, const char* text, int32_t* out, int* number);

// Copies one field: skips blanks, then copies at most size - 1 characters up
// to NUL, ',', LF or CR, and terminates. Returns the position after the
// field and after one ',' that ended it; a field cut by the size leaves the
// position inside it. size 0 copies nothing and returns the text.
const char* copyField(const char* text, char* out, size_t size);

// Splits TAB-separated fields into count buffers of size bytes each, laid
// out one after the other in buffers: one leading STX is skipped, each field
// ends at TAB, CR or NUL and is cut to size - 1 characters (the rest of a cut
// field is skipped), one TAB after it is skipped; CR or NUL ends the text.
// Returns the number of fields taken.
int splitTabFields(int count, const char* text, char* buffers, size_t size);

// A table of three-letter serial-number prefixes, ended by a value of 0.
struct SerialPrefix {
  char prefix[4];
  uint16_t value;
};
// The value of the first entry whose prefix equals the serial number's first
// three characters; 0 when none does.
uint16_t lookupSerialPrefix(const SerialPrefix* table, const char* serial);

// The lines of a text: one per LF, each cut at its LF and at its first CR;
// text after the last LF is not a line.
class TextLines {
 public:
  explicit TextLines(const char* text);
  TextLines(const TextLines&) = delete;
  TextLines& operator=(const TextLines&) = delete;
  int count() const { return static_cast<int>(lines_.size()); }
  // Null when i is out of range.
  const char* line(int i) const;

 private:
  std::string copy_;
  std::vector<const char*> lines_;
};
