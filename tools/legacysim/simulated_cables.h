#pragma once
// Test-only: simulated USB-serial cables for the server program.
//
// Linked into the server program of builds that have the tools, and reached
// only when the environment variable QEL_SIMULATED_CABLES names a folder:
// the legacy serial transport then finds its cables there instead of
// through udev. Each file ending in ".cable" in the folder is one cable
// plugged in: one line with the device node of its port (the slave side of
// a pseudo-terminal that a simulated meter sits on) and the cable's USB
// product id in hexadecimal ("/dev/pts/7 3420"); a file that goes is the
// cable pulled out. The cables are looked for every 200 ms.

#include <cstdint>
#include <cstdio>
#include <string>

inline constexpr const char* kSimulatedCablesVariable = "QEL_SIMULATED_CABLES";

namespace legacysim {

// The text of a cable file.
inline std::string cableFileText(const std::string& devicePath, uint16_t productId) {
  char id[8];
  std::snprintf(id, sizeof id, "%04x", productId);
  return devicePath + " " + id + "\n";
}

}  // namespace legacysim
