/*
 * Creates or replaces a file by way of a temporary neighbour, and clears up neighbours that a
 * killed process left. The writer fills ".<name>.XXXXXX" in the target's folder, flushes and
 * closes it, then renames it into place. The cleaner recognises leftovers by that same pattern, so
 * a change to the naming in one must be made in the other too.
 */
#include "platform/atomic_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/sys_error.h"

namespace platform {

namespace {

constexpr size_t kTemporarySuffixLength = 6;  // mkostemp's XXXXXX

bool isTemporarySuffixChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// The name of the file a temporary file was made for, or empty when the
// name is not of the form ".<name>.XXXXXX".
std::string_view targetOfTemporary(std::string_view entry) {
  // The shortest match is ".a.Ab12Cd" with 9 characters: dot is 9 - 6 - 1 = 2 and the result is
  // substr(1, 1), "a". Without the length test, a very short entry would make the subtraction
  // below wrap.
  if (entry.size() < 1 + 1 + 1 + kTemporarySuffixLength || entry.front() != '.') return {};
  const size_t dot = entry.size() - kTemporarySuffixLength - 1;
  if (entry[dot] != '.') return {};
  for (size_t i = dot + 1; i < entry.size(); ++i)
    if (!isTemporarySuffixChar(entry[i])) return {};
  return entry.substr(1, dot - 1);
}

}  // namespace

int RemoveStaleTemporaryFiles(const std::string& folder, const std::function<bool(std::string_view name)>& ownName) {
  const int dirFd = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd < 0) return 0;
  DIR* dir = fdopendir(dirFd);
  if (!dir) {
    close(dirFd);
    return 0;
  }
  int removed = 0;
  while (const dirent* e = readdir(dir)) {
    // The view points into e->d_name, which the next readdir may overwrite, so target is good for
    // this round only.
    const std::string_view target = targetOfTemporary(e->d_name);
    if (target.empty() || !ownName(target)) continue;
    struct stat st {};
    if (fstatat(dirFd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid())
      continue;
    if (unlinkat(dirFd, e->d_name, 0) == 0) ++removed;
  }
  // This closes dirFd as well, which fdopendir took over.
  closedir(dir);
  return removed;
}

AtomicWriteResult WriteFileAtomically(const std::string& path, std::string_view bytes,
                                      const AtomicWriteOptions& options, std::string* error) {
  const size_t slash = path.rfind('/');
  // "/etc/x" gives "/etc", "/x" gives "/" and a bare "x" gives ".". The temporary file shares the
  // target's folder because rename cannot cross file systems.
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  std::string temp = folder + "/." + path.substr(slash == std::string::npos ? 0 : slash + 1) + ".XXXXXX";
  auto failed = [&](const char* step, int fd, AtomicWriteResult result) {
    // Saved first and put back last, since building the message, close and unlink may all change
    // errno.
    const int e = errno;
    if (error) *error = path + ": " + step + " failed: " + systemErrorText(e);
    if (fd >= 0) close(fd);
    // NotCreated means that temp names no file of this call, so there is nothing to remove.
    if (result == AtomicWriteResult::NotWritten) unlink(temp.c_str());
    errno = e;
    return result;
  };
  if (path.empty() || path.back() == '/') {
    errno = EINVAL;
    return failed("naming", -1, AtomicWriteResult::NotCreated);
  }
  // mkostemp creates the file new (O_EXCL), so no link is followed.
  const int fd = mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return failed("creating a temporary file", -1, AtomicWriteResult::NotCreated);
  if (fchmod(fd, static_cast<mode_t>(options.mode)) != 0) return failed("fchmod", fd, AtomicWriteResult::NotWritten);
  struct stat dir {};
  if (options.folderGroupWhenRoot && geteuid() == 0 && stat(folder.c_str(), &dir) == 0 &&
      fchown(fd, static_cast<uid_t>(-1), dir.st_gid) != 0)
    return failed("fchown", fd, AtomicWriteResult::NotWritten);
  for (size_t done = 0; done < bytes.size();) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return failed("write", fd, AtomicWriteResult::NotWritten);
    done += static_cast<size_t>(n);
  }
  // The content has to be on the disk before the rename, or a crash could leave path naming an
  // incomplete file.
  if (fsync(fd) != 0) return failed("fsync", fd, AtomicWriteResult::NotWritten);
  // The lambda gets -1 so that it does not close the descriptor a second time.
  if (close(fd) != 0) return failed("close", -1, AtomicWriteResult::NotWritten);
  const int renamed = options.replace
                          ? rename(temp.c_str(), path.c_str())
                          : renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE);
  if (renamed != 0) return failed("rename", -1, AtomicWriteResult::NotWritten);
  // The rename itself reaches the disk with the folder.
  if (const int d = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); d >= 0) {
    fsync(d);
    close(d);
  }
  return AtomicWriteResult::Written;
}

}  // namespace platform
