#pragma once
// One instance of a program per machine: an exclusive flock() on a lock file
// in the machine's runtime lock folder. The lock ends with the process.

#include <string>

namespace platform {

enum class InstanceLock { Acquired, AlreadyRunning, Failed };

// One instance per machine, or per user (the user's own runtime folder, which
// no other user can write to, so no one else can hold the lock first).
enum class InstanceScope { Machine, User };

// Takes the lock named name. Acquired: this process holds it until it ends
// (or releaseSingleInstance). AlreadyRunning: another process holds it.
// Failed: the lock file could not be opened (error says why).
InstanceLock acquireSingleInstance(const std::string& name, std::string* error = nullptr,
                                   InstanceScope scope = InstanceScope::Machine);

// Gives the lock back (for tests; programs keep it until they end).
void releaseSingleInstance(const std::string& name);

// The folder of the lock files: $QEL_LOCK_DIR when set; else for the machine
// /run/lock when it is writable, else /tmp; for the user $XDG_RUNTIME_DIR
// when set, else the machine's folder.
std::string lockDirectory(InstanceScope scope = InstanceScope::Machine);

}  // namespace platform
