/*
 * Turns family prefs and meter answers into values, and values back into prefs text. The prefs
 * functions wrap the common prefs parser and formatter and hold the launch path to its limit both
 * ways. The parsers walk NUL-terminated text with a pointer; parseInts and copyField return where
 * they stopped, so calls can be chained along one line.
 */
#include "server/drivers/driver_text.h"

#include <climits>
#include <cstring>
#include <new>

#include "server/common/qel_common.h"
#include "server/common/qel_prefs.h"

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

void parseDriverPrefs(const char* text, std::string* launchPath, uint8_t* autoLaunch, uint8_t* disabled) {
  QelFamilyPrefs prefs;
  // Seeded with the caller's path, so text that names no path leaves it as it was.
  if (launchPath) prefs.launchPath = *launchPath;
  parseQelFamilyPrefs(text ? std::string_view(text) : std::string_view(), &prefs);
  if (launchPath) *launchPath = prefs.launchPath.substr(0, kDriverLaunchPathMax);
  if (autoLaunch) *autoLaunch = prefs.readMeter ? 1 : 0;
  if (disabled) *disabled = prefs.disabled ? 1 : 0;
}

std::string formatDriverPrefs(const std::string& launchPath, uint8_t autoLaunch) {
  QelFamilyPrefs prefs;
  prefs.readMeter = autoLaunch != 0;
  prefs.launchPath = launchPath.substr(0, kDriverLaunchPathMax);
  return formatQelFamilyPrefs(prefs);
}

// For example, "12,-3 x" with count 3 stores 12 and -3, sets *number to 2 and returns the position
// of " x".
const char* parseInts(int count, const char* text, int32_t* out, int* number) {
  int n = 0;
  const char* p = text;
  const char* end = text;
  if (p) {
    while (n < count) {
      while (isBlank(*p)) ++p;
      if (!((*p >= '0' && *p <= '9') || *p == '-')) break;
      bool negative = *p == '-';
      if (negative) ++p;
      long long v = 0;
      while (*p >= '0' && *p <= '9') {
        // Digits past the int range are skipped but not added, so v cannot overflow: 99999999999
        // stops growing at 9999999999 and is then clamped to 2147483647.
        if (v <= INT_MAX) v = v * 10 + (*p - '0');
        ++p;
      }
      if (negative) v = -v;
      if (v > INT_MAX) v = INT_MAX;
      if (v < INT_MIN) v = INT_MIN;
      if (out) out[n] = static_cast<int32_t>(v);
      ++n;
      if (*p == ',') ++p;
      end = p;
    }
  }
  if (number) *number = n;
  return end;
}

const char* copyField(const char* text, char* out, size_t size) {
  if (size == 0 || !text || !out) return text;
  const char* p = text;
  while (isBlank(*p)) ++p;
  size_t n = 0;
  while (n + 1 < size && *p && *p != ',' && *p != '\n' && *p != '\r') out[n++] = *p++;
  out[n] = '\0';
  if (*p == ',') ++p;
  return p;
}

int splitTabFields(int count, const char* text, char* buffers, size_t size) {
  if (!text || !buffers || size == 0) return 0;
  const char* p = text;
  if (*p == '\x02') ++p;
  int taken = 0;
  while (taken < count) {
    char* out = buffers + static_cast<size_t>(taken) * size;
    size_t n = 0;
    // Runs on past a full buffer so that the next field starts at its own TAB; "a\t\tb" gives "a",
    // an empty field and "b".
    while (*p && *p != '\t' && *p != '\r') {
      if (n + 1 < size) out[n++] = *p;
      ++p;
    }
    out[n] = '\0';
    ++taken;
    if (*p != '\t') break;  // CR or NUL ends the text
    ++p;
  }
  return taken;
}

uint16_t lookupSerialPrefix(const SerialPrefix* table, const char* serial) {
  if (!table || !serial) return 0;
  // The entry with value 0 ends the table, so its prefix is never compared.
  for (const SerialPrefix* e = table; e->value != 0; ++e)
    if (std::strncmp(e->prefix, serial, 3) == 0) return e->value;
  return 0;
}

TextLines::TextLines(const char* text) {
  if (!text) return;
  try {
    copy_ = text;
  } catch (const std::bad_alloc&) {
    qelLog(0, "  malloc(%d) failed\n", static_cast<int>(std::strlen(text) + 1));
    return;
  }
  int lines = 0;
  for (char c : copy_)
    if (c == '\n') ++lines;
  qelLog(0, "count lines %d\n", lines);
  try {
    // One slot per LF is reserved here, so the push_back calls below never need to allocate.
    lines_.reserve(static_cast<size_t>(lines));
  } catch (const std::bad_alloc&) {
    qelLog(0, "  malloc(%d) failed\n", static_cast<int>(static_cast<size_t>(lines) * sizeof(char*)));
    copy_.clear();
    return;
  }
  char* start = copy_.data();
  for (char* p = start; *p; ++p) {
    if (*p != '\n') continue;
    *p = '\0';
    // The LF is already a NUL, so the search for a CR stays inside this line.
    if (char* cr = std::strchr(start, '\r')) *cr = '\0';
    // Points into copy_, which must not change from here on.
    lines_.push_back(start);
    start = p + 1;
  }
}

const char* TextLines::line(int i) const {
  if (i < 0 || i >= count()) return nullptr;
  return lines_[static_cast<size_t>(i)];
}
