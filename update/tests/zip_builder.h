#pragma once
// Zip archives for the tests, written with minizip's zip writer.

#include <string>
#include <vector>

struct ZipEntry {
  enum Kind { kFile, kFolder, kSymlink };
  std::string name;
  std::string data;  // a symbolic link's data is its target
  Kind kind = kFile;
  bool badCrc = false;  // stored with a CRC that does not match the data
};

// Writes the archive (no entries: an empty archive).
void WriteZip(const std::string& path, const std::vector<ZipEntry>& entries);
// The archive's bytes.
std::string ZipBytes(const std::vector<ZipEntry>& entries);
