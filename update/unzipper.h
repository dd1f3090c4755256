#pragma once
// Unpacks a zip archive (minizip) into a folder that nothing else writes to.
//
// Every entry must stay inside that folder: a name with a ".." or "."
// component, an empty component, a leading '/' or '\\', a drive letter, a
// ':' or a control character is refused; '\\' counts as a separator like
// '/'. Only plain files and folders are made: an entry that says it is a
// symbolic link (or any other special file) is refused, and an existing file
// is never overwritten, so a name that comes twice fails. The number of
// entries, the bytes written and each entry's growth over its compressed
// size are capped, and an entry whose data fails its CRC or declared size
// fails. The first entry that fails ends the unpacking with false; what was
// written so far stays for the caller to remove.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "update/update_settings.h"

namespace patchwell {

// The entry name as a path relative to the target folder ("a/b"), or
// nothing when it may not be unpacked.
std::optional<std::string> ConfinedEntryPath(std::string_view name);

class CUnzipper {
 public:
  explicit CUnzipper(const UnzipLimits& limits) : limits_(limits) {}
  ~CUnzipper() { CloseArchive(); }
  CUnzipper(const CUnzipper&) = delete;
  CUnzipper& operator=(const CUnzipper&) = delete;

  bool OpenArchive(const std::string& path);
  void CloseArchive();
  // Unpacks every entry, in archive order, below the existing folder. An
  // archive without entries fails.
  bool ExtractAll(const std::string& folder);

 private:
  bool ExtractEntry(const std::string& folder);

  void* archive_ = nullptr;  // minizip's unzFile
  UnzipLimits limits_;
  int64_t totalBytes_ = 0;
};

// Opens, unpacks all and closes.
bool UnzipArchive(const std::string& archivePath, const std::string& folder, const UnzipLimits& limits);

// Gives the file the entry's DOS date and time (local time) as its
// modification time; the access time stays.
void ApplyEntryTime(const std::string& path, const struct tm& localTime);

}  // namespace patchwell
