/*
 * Reads, checks, writes and compares the three keys that decide a client's access level. Loading
 * goes from the file's bytes through the line parser to a complete key set, and the caller's set
 * changes only after every check has passed. Creation begins with a load, so keys already on disk
 * win over fresh ones. The formatter and the parser must stay in step, because a written file is
 * later read by that same parser.
 */
#include "server/common/client_keys.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "platform/random.h"
#include "platform/sys_error.h"
#include "server/common/qel_common.h"

namespace {

// Takes digits of either case. The length test comes first, so the indexing below stays inside the
// text. On a bad digit the key may be half filled, which is why parseClientKeys decodes into a
// local set.
bool parseHexKey(const std::string& text, ClientKey* key) {
  if (text.size() != 2 * kClientKeySize) return false;
  for (size_t i = 0; i < kClientKeySize; ++i) {
    unsigned v = 0;
    for (int j = 0; j < 2; ++j) {
      char c = text[2 * i + j];
      // The first digit of a pair ends up in the high half: "4f" gives 4, then 4 * 16 + 15 = 79.
      v <<= 4;
      if (c >= '0' && c <= '9') v |= static_cast<unsigned>(c - '0');
      else if (c >= 'a' && c <= 'f') v |= static_cast<unsigned>(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F') v |= static_cast<unsigned>(c - 'A' + 10);
      else return false;
    }
    (*key)[i] = static_cast<uint8_t>(v);
  }
  return true;
}

std::string hexKey(const ClientKey& key) {
  char text[2 * kClientKeySize + 1];
  // Size 3 is two digits and a terminator. The next pair overwrites that terminator, and the last
  // one ends the string.
  for (size_t i = 0; i < kClientKeySize; ++i) std::snprintf(text + 2 * i, 3, "%02x", key[i]);
  return text;
}

bool readWhole(const std::string& path, std::string* text, int* err) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    *err = errno;
    return false;
  }
  char buf[512];
  text->clear();
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    // Bounds the text at 4608 bytes: with 4096 held, one more block of up to 512 is still added.
    if (n <= 0 || text->size() > 4096) break;
    text->append(buf, static_cast<size_t>(n));
  }
  close(fd);
  return true;
}

}  // namespace

bool clientKeysEqual(const uint8_t* a, const uint8_t* b) {
  volatile uint8_t diff = 0;
  // Differing bits are collected instead of returning at the first mismatch, so the loop length
  // does not reveal where two keys differ.
  for (size_t i = 0; i < kClientKeySize; ++i) diff = static_cast<uint8_t>(diff | (a[i] ^ b[i]));
  return diff == 0;
}

ClientKeyKind matchClientKey(const ClientKeys& keys, const uint8_t* presented) {
  // Every comparison runs; the first match in the fixed order wins.
  bool rw = clientKeysEqual(keys.readWriteKey.data(), presented);
  bool ro = clientKeysEqual(keys.readOnlyKey.data(), presented);
  bool launch = clientKeysEqual(keys.launchKey.data(), presented);
  if (rw) return ClientKeyKind::ReadWrite;
  if (ro) return ClientKeyKind::ReadOnly;
  if (launch) return ClientKeyKind::Launch;
  return ClientKeyKind::None;
}

bool parseClientKeys(const std::string& text, ClientKeys* keys, std::string* error) {
  bool seen[3] = {false, false, false};
  ClientKeys parsed;
  std::istringstream in(text);
  std::string line;
  // Errors name the line, never its text: it may hold a key.
  int number = 0;
  while (std::getline(in, line)) {
    // Blank and comment lines count too, so the number matches what an editor shows.
    std::string at = "line " + std::to_string(++number) + ": ";
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string name, value, extra;
    fields >> name >> value;
    // A missing key passes this test; its empty value then fails the length check in parseHexKey.
    if (fields >> extra) {
      *error = at + "unexpected text after the key";
      return false;
    }
    ClientKey* target = nullptr;
    int slot = -1;
    if (name == "readWriteKey") target = &parsed.readWriteKey, slot = 0;
    else if (name == "readOnlyKey") target = &parsed.readOnlyKey, slot = 1;
    else if (name == "launchKey") target = &parsed.launchKey, slot = 2;
    else {
      *error = at + "unknown entry";
      return false;
    }
    if (!parseHexKey(value, target)) {
      *error = at + name + " is not 16 hexadecimal digits";
      return false;
    }
    seen[slot] = true;
  }
  if (!seen[0] || !seen[1] || !seen[2]) {
    *error = "the keys file lacks a key";
    return false;
  }
  // Keys that are equal would make the access levels ambiguous.
  if (clientKeysEqual(parsed.readWriteKey.data(), parsed.readOnlyKey.data()) ||
      clientKeysEqual(parsed.readWriteKey.data(), parsed.launchKey.data()) ||
      clientKeysEqual(parsed.readOnlyKey.data(), parsed.launchKey.data())) {
    *error = "two client keys are equal";
    return false;
  }
  *keys = parsed;
  return true;
}

std::string formatClientKeys(const ClientKeys& keys) {
  return "readWriteKey " + hexKey(keys.readWriteKey) + "\nreadOnlyKey " + hexKey(keys.readOnlyKey) +
         "\nlaunchKey " + hexKey(keys.launchKey) + "\n";
}

bool loadClientKeys(const std::string& folder, ClientKeys* keys, std::string* error) {
  std::string path = folder + kClientKeysFileName;
  std::string text;
  int err = 0;
  if (!readWhole(path, &text, &err)) {
    *error = path + ": " + platform::systemErrorText(err);
    return false;
  }
  if (!parseClientKeys(text, keys, error)) {
    *error = path + ": " + *error;
    return false;
  }
  return true;
}

bool loadOrCreateClientKeys(const std::string& folder, ClientKeys* keys, std::string* error) {
  std::string path = folder + kClientKeysFileName;
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (loadClientKeys(folder, keys, error)) return true;
    // Only a missing file may be created. For one that exists, the error from loadClientKeys
    // stands and the file is left alone.
    if (access(path.c_str(), F_OK) == 0) return false;  // present but unreadable or damaged

    ClientKeys fresh;
    // parseClientKeys refuses a set with two equal keys, so such a draw is repeated before
    // anything is written.
    do {
      if (!platform::randomBytes(fresh.readWriteKey.data(), kClientKeySize) ||
          !platform::randomBytes(fresh.readOnlyKey.data(), kClientKeySize) ||
          !platform::randomBytes(fresh.launchKey.data(), kClientKeySize)) {
        *error = "no random bytes for the client keys";
        return false;
      }
    } while (clientKeysEqual(fresh.readWriteKey.data(), fresh.readOnlyKey.data()) ||
             clientKeysEqual(fresh.readWriteKey.data(), fresh.launchKey.data()) ||
             clientKeysEqual(fresh.readOnlyKey.data(), fresh.launchKey.data()));
    // Made whole or not at all (0640, the folder's group: the clients run
    // as the users of that group). When another process makes the file at
    // the same moment, its keys are the ones read on the next round.
    std::string text = formatClientKeys(fresh);
    // With replace false, a file that appeared since the load is not overwritten, and EEXIST leads
    // to the second round.
    if (!writeFileAtomically(path.c_str(), text.data(), text.size(), false, error)) {
      if (errno == EEXIST) continue;
      return false;
    }
    *keys = fresh;
    return true;
  }
  return false;
}
