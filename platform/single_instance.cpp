#include "platform/single_instance.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>

#include "platform/sys_error.h"

namespace platform {
namespace {

std::mutex& tableMutex() {
  static std::mutex m;
  return m;
}
std::map<std::string, int>& heldLocks() {
  static std::map<std::string, int> t;
  return t;
}

bool validName(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  return name.find('/') == std::string::npos;
}

// A folder of this user's that no one else may write to.
bool ownPrivateFolder(const char* dir) {
  struct stat st {};
  return dir && *dir && stat(dir, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() &&
         (st.st_mode & 022) == 0;
}

std::string userHome() {
  if (const char* home = std::getenv("HOME"); home && home[0] == '/') return home;
  char buf[4096];
  passwd pw {};
  passwd* result = nullptr;
  if (getpwuid_r(geteuid(), &pw, buf, sizeof buf, &result) == 0 && result && result->pw_dir && result->pw_dir[0] == '/')
    return result->pw_dir;
  return {};
}

// The user's own lock folder when the session names no runtime folder:
// "qel-locks" in the user's state folder ($XDG_STATE_HOME, else
// ~/.local/state), made owner-only. Never a folder of a shared name that
// another user could make first: "" when it cannot be made, or is not a
// folder (a link is not followed) of this user's that only this user may
// write to.
std::string userLockFolder() {
  std::string base;
  if (const char* state = std::getenv("XDG_STATE_HOME"); state && state[0] == '/') base = state;
  else if (std::string home = userHome(); !home.empty()) base = home + "/.local/state";
  else return {};
  std::error_code ec;
  std::filesystem::create_directories(base, ec);
  std::string folder = base + "/qel-locks";
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return {};
  struct stat st {};
  if (lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid() || (st.st_mode & 077) != 0)
    return {};
  return folder;
}

}  // namespace

std::string lockDirectory(InstanceScope scope) {
  if (const char* dir = std::getenv("QEL_LOCK_DIR"); dir && *dir) return dir;
  if (scope == InstanceScope::Service) {
    for (const char* name : {"RUNTIME_DIRECTORY", "XDG_RUNTIME_DIR"})
      if (const char* dir = std::getenv(name); ownPrivateFolder(dir)) return dir;
    return geteuid() == 0 ? "/run" : "";
  }
  if (scope == InstanceScope::User) {
    if (const char* dir = std::getenv("XDG_RUNTIME_DIR"); ownPrivateFolder(dir)) return dir;
    return userLockFolder();
  }
  if (access("/run/lock", W_OK) == 0) return "/run/lock";
  return "/tmp";
}

InstanceLock acquireSingleInstance(const std::string& name, std::string* error, InstanceScope scope) {
  if (!validName(name)) {
    if (error) *error = "invalid lock name";
    return InstanceLock::Failed;
  }
  std::lock_guard<std::mutex> g(tableMutex());
  if (heldLocks().count(name)) return InstanceLock::AlreadyRunning;

  std::string folder = lockDirectory(scope);
  if (folder.empty()) {
    if (error) *error = "no folder of this user's own to hold the lock";
    return InstanceLock::Failed;
  }
  std::string path = folder + "/" + name + ".lock";
  // A read-only descriptor is enough for flock(), so a lock file made by
  // another user serves this one too. O_NOFOLLOW keeps a planted link in a
  // shared folder from being followed.
  int fd = open(path.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0 && errno == EACCES) fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    if (error) *error = path + ": " + systemErrorText(errno);
    return InstanceLock::Failed;
  }
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    int e = errno;
    close(fd);
    if (e == EWOULDBLOCK) return InstanceLock::AlreadyRunning;
    if (error) *error = path + ": " + systemErrorText(e);
    return InstanceLock::Failed;
  }
  heldLocks()[name] = fd;
  return InstanceLock::Acquired;
}

void releaseSingleInstance(const std::string& name) {
  std::lock_guard<std::mutex> g(tableMutex());
  auto it = heldLocks().find(name);
  if (it == heldLocks().end()) return;
  flock(it->second, LOCK_UN);
  close(it->second);
  heldLocks().erase(it);
}

}  // namespace platform
