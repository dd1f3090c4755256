#pragma once
// One instance of a program per machine: an exclusive flock() on a lock file
// in the machine's runtime lock folder. The lock ends with the process.

#include <string>

namespace platform {

enum class InstanceLock { Acquired, AlreadyRunning, Failed };

// Takes the lock named name. Acquired: this process holds it until it ends
// (or releaseSingleInstance). AlreadyRunning: another process holds it.
// Failed: the lock file could not be opened (error says why).
InstanceLock acquireSingleInstance(const std::string& name, std::string* error = nullptr);

// Gives the lock back (for tests; programs keep it until they end).
void releaseSingleInstance(const std::string& name);

// The folder of the lock files: $QEL_LOCK_DIR when set, else /run/lock when it
// is writable, else /tmp.
std::string lockDirectory();

}  // namespace platform
