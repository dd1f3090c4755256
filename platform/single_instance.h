#pragma once
// One instance of a program per machine: an exclusive flock() on a lock file
// in the machine's runtime lock folder. The lock ends with the process.

#include <string>

namespace platform {

enum class InstanceLock { Acquired, AlreadyRunning, Failed };

// One instance per machine, or per user (a folder of the user's own, which
// no other user can write to, so no one else can hold the lock first), or of
// a service (its own runtime folder, so that no other user can hold the lock
// first either).
enum class InstanceScope { Machine, User, Service };

// Takes the lock named name. Acquired: this process holds it until it ends
// (or releaseSingleInstance). AlreadyRunning: another process holds it.
// Failed: the lock file could not be opened (error says why).
InstanceLock acquireSingleInstance(const std::string& name, std::string* error = nullptr,
                                   InstanceScope scope = InstanceScope::Machine);

// Gives the lock back (for tests; programs keep it until they end).
void releaseSingleInstance(const std::string& name);

// The folder of the lock files: $QEL_LOCK_DIR when set; else for the machine
// /run/lock when it is writable, else /tmp; for the user $XDG_RUNTIME_DIR
// when it belongs to this user and no one else may write to it, else
// "qel-locks" in the user's state folder ($XDG_STATE_HOME or ~/.local/state;
// made owner-only, and refused, "", unless it is a folder of this user's
// that only this user may write to); for a service the first of the
// service's runtime folder ($RUNTIME_DIRECTORY, given by the service
// manager) and $XDG_RUNTIME_DIR that belongs to this user and that no one
// else may write to, else for root /run, else none ("").
std::string lockDirectory(InstanceScope scope = InstanceScope::Machine);

}  // namespace platform
