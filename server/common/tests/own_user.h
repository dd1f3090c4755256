#pragma once
// A user of the test's own for children that must not run as root: the
// process limit (RLIMIT_NPROC) counts every thread of a user, so a shared
// user such as "nobody" lets other tests running at the same time (and any
// service running as it) take from a limit a test has lowered.
//
// The identity must differ from that of every other test running on the
// machine, also in other containers: a process id does not do, since each
// PID namespace numbers its processes from 1. An inode number of a pipe
// does: the kernel numbers pipes and sockets from one counter for the whole
// machine, whatever the namespaces, and gives a number again only once the
// counter has gone round its 32 bits. The identity is the pipe's number
// taken modulo 2^27 above a base no account uses; the pipe stays open while
// the identity is used, so two open identities meet only when 2^27 pipes
// and sockets have been made on the machine while the older one is open.

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

// User and group ids from this base on, below 2^31, name no account (the
// range no distribution or container manager hands out).
inline constexpr uid_t kOwnUserIdBase = 0x70000000;
inline constexpr uid_t kOwnUserIdSpan = uid_t {1} << 27;

// An identity of its own, made when it is constructed and kept while it
// lives (and in every child forked meanwhile, which shares the pipe).
class OwnUser {
 public:
  OwnUser() {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return;
    close(fds[1]);
    struct stat st {};
    if (fstat(fds[0], &st) != 0) {
      close(fds[0]);
      return;
    }
    held_ = fds[0];
    id_ = kOwnUserIdBase + static_cast<uid_t>(st.st_ino % kOwnUserIdSpan);
  }
  ~OwnUser() {
    if (held_ >= 0) close(held_);
  }
  OwnUser(const OwnUser&) = delete;
  OwnUser& operator=(const OwnUser&) = delete;

  // The user and group id; 0 when no identity could be made.
  uid_t id() const { return id_; }

  // Makes the calling process (a forked child of a test running as root)
  // this user and group, without supplementary groups. False when it cannot
  // be taken here (not root, ids outside a user namespace's map, or no
  // identity).
  bool become() const {
    return id_ != 0 && setgroups(0, nullptr) == 0 && setresgid(id_, id_, id_) == 0 &&
           setresuid(id_, id_, id_) == 0;
  }

 private:
  int held_ = -1;
  uid_t id_ = 0;
};

// The identity of this process, made at its first use and kept for the
// process's life: children forked after that use share it.
inline const OwnUser& ownUser() {
  static const OwnUser user;
  return user;
}

// Whether this process may change its identity (it runs as root).
inline bool canBecomeOwnUser() { return geteuid() == 0; }

// Makes the calling process (a forked child of a test running as root) the
// user of ownUser().
inline bool becomeOwnUser() { return ownUser().become(); }
