/*
 * Turns prefs files into settings and back. A path is formed from a folder and a family name, the
 * file is read into a buffer or replaced as a whole, and the text functions work on the view that
 * qelPrefsText cuts from such a buffer. The value readers find their key through findQelPrefsKey
 * and write their output only on success, so the parse functions can lay a file over settings that
 * already hold defaults. What the format functions write must stay readable by those readers.
 */
#include "server/common/qel_prefs.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>

#include "platform/atomic_file.h"
#include "server/common/qel_common.h"
#include "server/common/qel_protocol.h"

// ---------------------------------------------------------------------------
// Files

namespace {

// A family name stays a plain name inside the folder.
bool familyNameIsSafe(const char* family) {
  if (!family || !*family) return false;
  if (std::strstr(family, "..")) return false;
  for (const char* p = family; *p; ++p) {
    // As unsigned values, bytes from 0x80 up, such as those of UTF-8 names, do not count as below
    // 0x20 and pass.
    auto c = static_cast<unsigned char>(*p);
    if (c < 0x20 || c == 0x7F || c == '/' || c == '\\') return false;
  }
  return true;
}

}  // namespace

bool formatQelPrefsPath(const char* folder, const char* family, char* out, size_t outSize) {
  if (!out || outSize == 0) return false;
  out[0] = '\0';
  if (!folder || !familyNameIsSafe(family)) return false;
  int n = std::snprintf(out, outSize, "%s%s.%s", folder, kQelPrefsPrefix, family);
  // snprintf returns the length the whole path needs, so n >= outSize means it was cut. A buffer
  // larger than needed is still held to kQelMaxPath, 259 characters. On failure out is emptied
  // again, so that no cut path is left in it.
  if (n < 0 || static_cast<size_t>(n) >= outSize || static_cast<size_t>(n) > kQelMaxPath) {
    out[0] = '\0';
    return false;
  }
  return true;
}

char* readQelPrefsFileIn(const char* folder, const char* family, int64_t* length) {
  if (length) *length = -1;
  char path[kQelMaxPath + 1];
  if (!formatQelPrefsPath(folder, family, path, sizeof path)) {
    qelLog(1, "unable to open prefs file of family %s\n", family ? family : "(none)");
    return nullptr;
  }
  qelLog(0, "reading [%s] as QEL Prefs file\n", path);
  return readFile(path, length, kQelPrefsReadLimit);
}

char* readQelPrefsFile(const char* family, int64_t* length) {
  return readQelPrefsFileIn(moduleDirectory(), family, length);
}

int saveQelPrefsFileIn(const char* folder, const char* family, const char* bytes, size_t length) {
  char path[kQelMaxPath + 1];
  if (!formatQelPrefsPath(folder, family, path, sizeof path)) return -1;
  qelLog(0, "writing [%s] as QEL Prefs file\n", path);
  // Text mode as the system's files have it: each LF goes out as CR LF.
  std::string text;
  text.reserve(length + length / 8);
  for (size_t i = 0; bytes && i < length; ++i) {
    if (bytes[i] == '\n') text.push_back('\r');
    text.push_back(bytes[i]);
  }
  // Null bytes or a length of 0 end here, before the file is touched, so the prefs already on disk
  // stay as they were.
  if (text.empty()) {
    qelLog(1, "fwrite failed\n");
    return -1;
  }
  // Written whole or not at all: a crash or a full disk never leaves the
  // server without its settings and identity.
  std::string error;
  if (!writeFileAtomically(path, text.data(), text.size(), true, &error)) {
    qelLog(1, "fopen failed %d\n", errno);
    qelLog(1, "%s\n", error.c_str());
    return -1;
  }
  return 0;
}

int removeStaleQelTemporaryFiles(const char* folder) {
  const std::string prefix = std::string(kQelPrefsPrefix) + ".";  // prefs and keys files
  // The filter takes names that begin with the prefix and its dot, and names that end in .qel with
  // something before it; a bare ".qel" does not match.
  int removed = platform::RemoveStaleTemporaryFiles(folder ? folder : "", [&](std::string_view name) {
    return name.substr(0, prefix.size()) == prefix ||
           (name.size() > 4 && name.substr(name.size() - 4) == ".qel");
  });
  if (removed > 0) qelLog(1, "Removed %d temporary files left by an interrupted write\n", removed);
  return removed;
}

int saveQelPrefsFile(const char* family, const char* bytes, size_t length) {
  return saveQelPrefsFileIn(moduleDirectory(), family, bytes, length);
}

// ---------------------------------------------------------------------------
// Reading values

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// The value after the key: the text behind its name and one character
// (never beyond the end).
bool valueAfterKey(std::string_view text, std::string_view key, std::string_view* value) {
  size_t at = findQelPrefsKey(text, key);
  if (at == std::string_view::npos) return false;
  size_t begin = at + key.size();
  // In "tcpPort 5327" the name is 7 characters long, so begin moves from 7 to 8 and the value is
  // "5327". When the name ends the text, begin stays at text.size(), for which substr still gives
  // an empty view.
  if (begin < text.size()) ++begin;
  *value = text.substr(begin);
  return true;
}

std::string_view skipSpace(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && isSpace(s[i])) ++i;
  return s.substr(i);
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string_view qelPrefsText(const char* buffer, size_t length) {
  // A failed read gives no buffer and a length of -1, so null is tested before length is used.
  if (!buffer) return {};
  const void* nul = std::memchr(buffer, '\0', length);
  return {buffer, nul ? static_cast<size_t>(static_cast<const char*>(nul) - buffer) : length};
}

size_t findQelPrefsKey(std::string_view text, std::string_view key) {
  // string_view::find would report an empty key at position 0; here it counts as missing, also for
  // qelPrefsContains.
  if (key.empty()) return std::string_view::npos;
  return text.find(key);
}

bool qelPrefsContains(std::string_view text, std::string_view word) {
  return findQelPrefsKey(text, word) != std::string_view::npos;
}

bool readQelPrefsDecimal(std::string_view text, std::string_view key, int32_t* value) {
  std::string_view v;
  if (!value || !valueAfterKey(text, key, &v)) return false;
  v = skipSpace(v);
  bool negative = false;
  size_t i = 0;
  if (i < v.size() && (v[i] == '+' || v[i] == '-')) negative = v[i++] == '-';
  int64_t n = 0;
  size_t digits = 0;
  for (; i < v.size() && v[i] >= '0' && v[i] <= '9'; ++i, ++digits) {
    n = n * 10 + (v[i] - '0');
    // Checked after each digit, so n cannot overflow however many digits follow. 2147483648 is let
    // through because it is valid after a minus sign; the check that follows the negation refuses
    // it as a positive number.
    if (n > int64_t {std::numeric_limits<int32_t>::max()} + 1) return false;
  }
  if (digits == 0) return false;
  if (negative) n = -n;
  if (n > std::numeric_limits<int32_t>::max()) return false;
  *value = static_cast<int32_t>(n);
  return true;
}

bool readQelPrefsHex(std::string_view text, std::string_view key, uint32_t* value) {
  std::string_view v;
  if (!value || !valueAfterKey(text, key, &v)) return false;
  v = skipSpace(v);
  size_t i = 0;
  if (i < v.size() && v[i] == '+') ++i;
  // "0x" is skipped only when a hexadecimal digit follows. "0x1F" gives 31; in "0xg" nothing is
  // skipped, and the leading 0 is itself read as the value 0.
  if (i + 2 < v.size() && v[i] == '0' && (v[i + 1] == 'x' || v[i + 1] == 'X') && hexDigit(v[i + 2]) >= 0) i += 2;
  uint64_t n = 0;
  size_t digits = 0;
  for (; i < v.size() && hexDigit(v[i]) >= 0; ++i, ++digits) {
    n = n * 16 + static_cast<uint64_t>(hexDigit(v[i]));
    if (n > std::numeric_limits<uint32_t>::max()) return false;
  }
  if (digits == 0) return false;
  *value = static_cast<uint32_t>(n);
  return true;
}

bool readQelPrefsWord(std::string_view text, std::string_view key, size_t maxLength, std::string* value) {
  std::string_view v;
  if (!value || !valueAfterKey(text, key, &v)) return false;
  v = skipSpace(v);
  size_t n = 0;
  while (n < v.size() && !isSpace(v[n])) ++n;
  if (n == 0) return false;
  value->assign(v.substr(0, std::min(n, maxLength)));
  return true;
}

bool readQelPrefsQuoted(std::string_view text, std::string_view key, size_t maxLength, std::string* value) {
  size_t at = findQelPrefsKey(text, key);
  if (!value || at == std::string_view::npos) return false;
  // Unlike the other readers, this one steps over spaces and tabs but not line ends, so a quote on
  // the next line is not taken for the value.
  size_t i = at + key.size();
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  if (i >= text.size() || text[i] != '"') return false;
  std::string_view rest = text.substr(i + 1);
  size_t end = rest.find('"');
  if (end == std::string_view::npos) end = rest.size();
  value->assign(rest.substr(0, std::min(end, maxLength)));
  return true;
}

// ---------------------------------------------------------------------------
// Server and family files

void parseQelServerPrefs(std::string_view text, QelServerPrefs* prefs) {
  if (!prefs) return;
  int32_t n;
  if (readQelPrefsDecimal(text, kPrefsInitialTcpPort, &n)) prefs->initialTcpPort = n;
  // The search is case-sensitive, so "tcpPort" is not found inside "initialTcpPort", which stands
  // earlier in the file.
  if (readQelPrefsDecimal(text, kPrefsTcpPort, &n)) prefs->tcpPort = n;
  if (readQelPrefsDecimal(text, kPrefsDisableStereo, &n)) prefs->disableStereo = static_cast<uint16_t>(n);
  if (readQelPrefsDecimal(text, kPrefsDisableStrip, &n)) prefs->disableStrip = static_cast<uint16_t>(n);
  uint32_t flags;
  // The file holds this number in decimal, yet it is read as hexadecimal. The two agree because
  // only three bits are defined: 0 to 7 is one digit, the same in either base. With a fourth bit,
  // 10 would read back as 16.
  if (readQelPrefsHex(text, kPrefsFlags, &flags)) prefs->flags = flags & kQelFlagsDefined;
  std::string uuid;
  if (readQelPrefsWord(text, kPrefsQelUUID, kQelUUIDTextMax, &uuid)) prefs->uuid = uuid;
}

std::string formatQelServerPrefs(const QelServerPrefs& prefs) {
  // White space would end the value in readQelPrefsWord and a NUL would end the whole text, so
  // each becomes '_': "a b" is stored as "a_b".
  std::string uuid = prefs.uuid.substr(0, kQelUUIDTextMax);
  for (char& c : uuid)
    if (isSpace(c) || c == '\0') c = '_';
  char text[400];
  int n = std::snprintf(text, sizeof text, "%s %d\r\n%s %d\r\n%s %d\r\n%s %d\r\n%s %d\r\n%s %s\r\n",
                        kPrefsInitialTcpPort, kDefaultTcpPort, kPrefsTcpPort, prefs.tcpPort, kPrefsDisableStereo,
                        prefs.disableStereo, kPrefsDisableStrip, prefs.disableStrip, kPrefsFlags,
                        static_cast<int>(prefs.flags & kQelFlagsDefined), kPrefsQelUUID, uuid.c_str());
  std::string out(text, static_cast<size_t>(n));
  out.push_back('\0');
  return out;
}

void parseQelFamilyPrefs(std::string_view text, QelFamilyPrefs* prefs) {
  if (!prefs) return;
  int32_t n;
  if (readQelPrefsDecimal(text, kPrefsReadMeter, &n)) prefs->readMeter = n != 0;
  std::string path;
  if (readQelPrefsQuoted(text, kPrefsLaunchPathname, kLaunchPathMax, &path)) prefs->launchPath = path;
  // Assigned on every parse: a file without the word clears disabled, while the settings above
  // keep their values when their keys are missing.
  prefs->disabled = qelPrefsContains(text, kPrefsDisable);
}

std::string formatQelFamilyPrefs(const QelFamilyPrefs& prefs) {
  std::string_view path = prefs.launchPath;
  // The length 4 is given because the NUL is one of the characters searched for and would
  // otherwise end the literal. If none occurs, find_first_of gives npos and min falls back to
  // kLaunchPathMax.
  path = path.substr(0, std::min(path.find_first_of(std::string_view("\"\r\n\0", 4)), kLaunchPathMax));
  std::string out;
  out.reserve(path.size() + 48);
  out += kPrefsReadMeter;
  out += prefs.readMeter ? " 1\r\n" : " 0\r\n";
  out += kPrefsLaunchPathname;
  out += " \"";
  out += path;
  out += "\"\r\n";
  return out;
}
