/*
 * Saves one meter's record set as a ".qel" file, loads such files back, and opens a file on behalf
 * of another user. Writing goes from a serial number to a free file name, then encodes the set and
 * replaces the file in one step. Both readers end in the descriptor version, which checks kind and
 * size, reads the bytes, counts the records and only then parses them. The checked open is
 * separate: it returns a descriptor that the caller can pass to that reader and must close.
 * Failures reach the caller through a status or a reason text, and the load and save paths also
 * print them on the console.
 */
#include "server/common/qel_file.h"

#include <fcntl.h>
#include <grp.h>
#include <linux/openat2.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>

#include "platform/debug_output.h"
#include "server/common/qel_common.h"
#include "server/common/qel_prefs.h"

namespace {

void console(const char* format, ...) __attribute__((format(printf, 1, 2)));
void console(const char* format, ...) {
  char text[kQelMaxPath + 128];
  va_list ap;
  va_start(ap, format);
  int n = std::vsnprintf(text, sizeof text, format, ap);
  va_end(ap);
  // vsnprintf returns the length the full text would have had, so a cut text is clamped to the
  // buffer less its terminating 0.
  if (n > 0) platform::consoleOutput(std::string_view(text, std::min<size_t>(static_cast<size_t>(n), sizeof text - 1)));
}

// Resets the whole status first, so nothing from an earlier parse stays beside the new error. A
// caller that passed no status is accepted.
void fail(MeterParseStatus* status, MeterStreamError error, std::string message) {
  if (!status) return;
  *status = MeterParseStatus {};
  status->error = error;
  status->message = std::move(message);
}

// What a file holds beyond the records of one meter: more than one
// MeterTop or MeterSecond, or more results, events, tags, reminders or tag
// tables than a full meter's set has room for. Empty when it holds no more.
std::string recordsBeyondOneMeter(const std::vector<uint8_t>& bytes) {
  // Indexed by record type; slot 0 is only a filler, as the loop leaves before counting a type
  // below kMeterTopRecord.
  constexpr uint32_t kMost[8] = {0, 1, 1, kFullResultCount, kFullEventCount, kFullTagCount, kFullReminderCount,
                                 kFullTagTableCount};
  uint32_t counts[8] = {};
  MeterRecordWalker w(bytes);
  MeterRecordView rec;
  while (w.next(rec)) {
    if (rec.type < kMeterTopRecord || rec.type > kMeterTagTableRecord) return {};  // the parse says what is wrong
    // Counts before comparing, so a full set passes and the first record above the limit ends the
    // walk: a second MeterTop makes its count 2, above 1.
    if (++counts[rec.type] > kMost[rec.type])
      return "it holds more " + std::string(meterRecordName(rec.type)) + " records than a meter (at most " +
             std::to_string(kMost[rec.type]) + ")";
  }
  return {};
}

}  // namespace

std::string qelFileBaseName(std::string_view serial) {
  std::string name;
  // Works byte by byte, so a multi-byte character becomes several '_'. For example "AB/12.x" gives
  // "AB_12_x".
  for (char c : serial.substr(0, 64)) {
    bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    name.push_back(keep ? c : '_');
  }
  return name.empty() ? "meter" : name;
}

bool chooseQelFileName(const char* folder, std::string_view serial, std::string* path) {
  if (!path) return false;
  std::string dir = folder && *folder ? folder : ".";
  if (dir.back() != '/') dir.push_back('/');
  std::string base = dir + qelFileBaseName(serial);
  // Checked once for the longest ending, so no name tried below can exceed the limit.
  if (base.size() + 7 > kQelMaxPath) return false;  // ".99.qel"
  for (int n = 0; n <= 99; ++n) {
    *path = n == 0 ? base + ".qel" : base + "." + std::to_string(n) + ".qel";
    if (!fileExists(path->c_str())) break;
  }
  return true;
}

bool writeQelFileTo(const MeterCollection* set, const char* path) {
  // A set without a MeterTop is refused here because the reader would reject the resulting file.
  if (!set || !set->top || !path) return false;
  std::vector<uint8_t> bytes = encodeMeterCollection(set);
  // The records hold patient data: never world-readable, and a failed write
  // (a full disk) leaves no cut or empty file.
  std::string error;
  if (!writeFileAtomically(path, bytes.data(), bytes.size(), true, &error)) {
    // errno is printed first, before the log call can change it.
    console("fopen failed %d\n", errno);
    qelLog(1, "Saving QEL file failed: %s\n", error.c_str());
    return false;
  }
  return true;
}

bool writeQelFile(const MeterCollection* set, const char* serial, const char* folder, std::string* writtenPath) {
  if (!set || !set->top) return false;
  std::string path;
  if (!chooseQelFileName(folder, serial ? serial : "", &path)) return false;
  console("Writing QEL data to [%s]\n", path.c_str());
  if (!writeQelFileTo(set, path.c_str())) return false;
  // Set only after the write succeeded, so a failed call leaves the caller's string unchanged.
  if (writtenPath) *writtenPath = path;
  return true;
}

MeterCollection* readQelBinaryFile(const char* path, MeterParseStatus* status) {
  if (!path) {
    fail(status, MeterStreamError::FileError, "no file name");
    return nullptr;
  }
  // O_NONBLOCK keeps the open from hanging on a named pipe with no writer; the regular-file check
  // in readQelBinaryFd then rejects it. A failed open is passed on as a negative descriptor and
  // reported there.
  int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  MeterCollection* set = readQelBinaryFd(fd, path, status);
  if (fd >= 0) close(fd);
  return set;
}

MeterCollection* readQelBinaryFd(int fd, const char* path, MeterParseStatus* status) {
  console("reading [%s] as QEL Binary file\n", path);
  struct stat st {};
  if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    console("Unable to open [%s]\n", path);
    fail(status, MeterStreamError::FileError, std::string("cannot open ") + path);
    return nullptr;
  }
  // Tested before the buffer is allocated, since the buffer takes the file's stated size.
  if (static_cast<uint64_t>(st.st_size) > kQelFileMaxBytes) {
    console("read len error\n");
    fail(status, MeterStreamError::FileError,
         std::string(path) + " is larger than " + std::to_string(kQelFileMaxBytes) + " bytes");
    return nullptr;
  }
  std::vector<uint8_t> bytes(static_cast<size_t>(st.st_size));
  size_t got = 0;
  while (got < bytes.size()) {
    // Reads at explicit offsets, so the descriptor's own position neither matters nor moves. A
    // short read just continues from got.
    ssize_t n = pread(fd, bytes.data() + got, bytes.size() - got, static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    // A 0 here means the file shrank after fstat; the length check below turns that into a
    // failure.
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  if (got != bytes.size()) {
    console("read len error\n");
    fail(status, MeterStreamError::FileError, std::string("cannot read ") + path);
    return nullptr;
  }
  // What the file's records would take in memory is bounded by what one
  // meter holds, not by the file's size: a record takes its type's whole
  // size in the set, however short it is in the file.
  std::string beyond = recordsBeyondOneMeter(bytes);
  if (!beyond.empty()) {
    console("QEL file [%s] not loaded: %s\n", path, beyond.c_str());
    qelLog(1, "QEL file [%s] not loaded: %s\n", path, beyond.c_str());
    fail(status, MeterStreamError::FileError, beyond);
    return nullptr;
  }
  MeterParseStatus parsed;
  MeterCollection* set = parseMeterRecords(bytes.data(), bytes.size(), kParseLogAll, &parsed);
  // Records can parse well and still lack a MeterTop; the set is freed here because the caller
  // only gets nullptr.
  if (set && !set->top) {
    freeMeterCollection(set);
    set = nullptr;
    parsed.error = MeterStreamError::NoMeterTop;
    parsed.message = "the file holds no MeterTop record";
  }
  if (!set) {
    if (parsed.error == MeterStreamError::Empty) parsed.message = "the file is empty";
    console("QEL file [%s] not loaded: %s\n", path, parsed.message.c_str());
  }
  if (status) *status = parsed;
  return set;
}

namespace {

// Whether the mode bits grant access (4 read, 1 search) to the user.
bool modeGrants(const struct stat& st, uid_t uid, const std::vector<gid_t>& groups, unsigned access) {
  if (uid == 0) return true;
  // Only the first matching class counts, as in the kernel: an owner without the read bit is
  // refused even if others may read. With mode 0640 and access 4, owner and group members pass and
  // everyone else gets 0.
  if (st.st_uid == uid) return (st.st_mode >> 6) & access;
  if (std::find(groups.begin(), groups.end(), st.st_gid) != groups.end()) return (st.st_mode >> 3) & access;
  return st.st_mode & access;
}

std::vector<gid_t> groupsOf(uid_t uid) {
  std::vector<char> buffer(16384);
  passwd pw {};
  passwd* found = nullptr;
  // An unknown user gets no groups, so only the owner and other bits can grant access.
  if (getpwuid_r(uid, &pw, buffer.data(), buffer.size(), &found) != 0 || !found) return {};
  int n = 64;
  std::vector<gid_t> groups(static_cast<size_t>(n));
  // When the list is too small, getgrouplist fails and sets n to the number needed, so the second
  // call has room.
  if (getgrouplist(pw.pw_name, pw.pw_gid, groups.data(), &n) < 0) {
    groups.resize(static_cast<size_t>(n));
    getgrouplist(pw.pw_name, pw.pw_gid, groups.data(), &n);
  }
  groups.resize(static_cast<size_t>(std::max(n, 0)));
  return groups;
}

}  // namespace

int openFileReadableBy(const char* path, uid_t uid, std::string* why) {
  std::string full = path ? path : "";
  // Made absolute so that the folder walk below also covers the folders above the current one.
  if (!full.empty() && full[0] != '/') {
    char cwd[4096];
    if (!getcwd(cwd, sizeof cwd)) {
      *why = "the current folder is unknown";
      return -1;
    }
    full = std::string(cwd) + "/" + full;
  }
  // No symbolic link is followed, in the folders on the way either.
  open_how how {};
  how.flags = O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
  how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
  struct stat st {};
  if (lstat(full.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    *why = S_ISLNK(st.st_mode) ? "it is a symbolic link" : "it is not a regular file";
    return -1;
  }
  int fd = static_cast<int>(syscall(SYS_openat2, AT_FDCWD, full.c_str(), &how, sizeof how));
  if (fd < 0 && errno == ENOSYS) fd = open(full.c_str(), static_cast<int>(how.flags));
  if (fd < 0) {
    *why = errno == ELOOP || errno == EXDEV ? "its path holds a symbolic link" : systemErrorText(errno);
    return -1;
  }
  std::vector<gid_t> groups = groupsOf(uid);
  // Uses fstat on the opened descriptor, so the mode judged belongs to the very file that is
  // returned.
  bool allowed = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && modeGrants(st, uid, groups, 4);
  // Tests each folder prefix for the search bit: "/srv/a/x.qel" checks "/srv", then "/srv/a". The
  // first refusal ends the walk.
  for (size_t slash = full.find('/', 1); allowed && slash != std::string::npos; slash = full.find('/', slash + 1)) {
    struct stat dir {};
    allowed = stat(full.substr(0, slash).c_str(), &dir) == 0 && modeGrants(dir, uid, groups, 1);
  }
  if (!allowed) {
    *why = "user " + std::to_string(uid) + " may not read it";
    close(fd);
    return -1;
  }
  return fd;
}
