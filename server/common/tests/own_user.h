#pragma once
// A user of the test's own for children that must not run as root: the
// process limit (RLIMIT_NPROC) counts every thread of a user, so a shared
// user such as "nobody" lets other tests running at the same time (and any
// service running as it) take from a limit a test has lowered.

#include <grp.h>
#include <sys/types.h>
#include <unistd.h>

// User and group ids from this base on name no account: base + a process
// id (at most 2^22) stays below 2^31.
inline constexpr uid_t kOwnUserIdBase = 0x7E000000;

// Whether this process may change its identity (it runs as root).
inline bool canBecomeOwnUser() { return geteuid() == 0; }

// Makes the calling process (a forked child of a test running as root) the
// user and group kOwnUserIdBase + its process id, without supplementary
// groups: an identity no account and no other running process has, as no
// two running processes share a process id. False when it cannot be taken
// here (not root, or ids outside a user namespace's map).
inline bool becomeOwnUser() {
  const uid_t id = kOwnUserIdBase + static_cast<uid_t>(getpid());
  return setgroups(0, nullptr) == 0 && setresgid(id, id, id) == 0 && setresuid(id, id, id) == 0;
}
