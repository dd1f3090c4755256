#pragma once
// Unpacks a zip archive (minizip) into a folder that nothing else writes to.
//
// Every entry must stay inside that folder: a name with a ".." or "."
// component, an empty component, a leading '/' or '\\', a drive letter, a
// ':' or a control character is refused; '\\' counts as a separator like
// '/'. Only plain files and folders are made: an entry that says it is a
// symbolic link (or any other special file) is refused, and an existing file
// is never overwritten, so a name that comes twice fails. The number of
// entries, the bytes written, each entry's growth over its compressed size
// and the growth of everything written over the size of the download it
// came from are capped (UnpackBudget: across all the archives of one
// download, archives inside it included), and an entry whose data fails its
// CRC or declared size fails. The first entry that fails ends the unpacking
// with false; what was written so far stays for the caller to remove.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "update/update_settings.h"

namespace patchwell {

// The entry name as a path relative to the target folder ("a/b"), or
// nothing when it may not be unpacked.
std::optional<std::string> ConfinedEntryPath(std::string_view name);

// What the archives of one download may unpack to, together: at most
// limits.maxEntries entries and limits.maxTotalBytes bytes in all, and past
// limits.ratioFloorBytes no more than limits.maxRatio times the download's
// own size (sourceBytes). Each archive unpacked against the same budget
// takes from it.
class UnpackBudget {
 public:
  UnpackBudget(const UnzipLimits& limits, int64_t sourceBytes) : limits_(limits), sourceBytes_(sourceBytes) {}
  // False when count more entries would pass the cap.
  bool HasRoomForEntries(int64_t count) const { return count <= limits_.maxEntries - entries_; }
  // Counts one entry; false past the cap.
  bool TakeEntry() { return ++entries_ <= limits_.maxEntries; }
  // Counts bytes written; false past the total or the ratio cap.
  bool TakeBytes(int64_t bytes);
  const UnzipLimits& limits() const { return limits_; }

 private:
  UnzipLimits limits_;
  int64_t sourceBytes_;
  int64_t entries_ = 0;
  int64_t bytes_ = 0;
};

class CUnzipper {
 public:
  // The archive alone is the download (its own file size the ratio's base).
  explicit CUnzipper(const UnzipLimits& limits) : limits_(limits) {}
  // The archive is part of a download whose budget it takes from.
  explicit CUnzipper(UnpackBudget& budget) : limits_(budget.limits()), shared_(&budget) {}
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

  UnpackBudget& budget() { return shared_ ? *shared_ : *own_; }

  void* archive_ = nullptr;  // minizip's unzFile
  UnzipLimits limits_;
  UnpackBudget* shared_ = nullptr;
  std::optional<UnpackBudget> own_;
};

// Opens, unpacks all and closes.
bool UnzipArchive(const std::string& archivePath, const std::string& folder, const UnzipLimits& limits);
// The same, against the budget of the download the archive belongs to.
bool UnzipArchive(const std::string& archivePath, const std::string& folder, UnpackBudget& budget);

// Gives the file the entry's DOS date and time (local time) as its
// modification time; the access time stays.
void ApplyEntryTime(const std::string& path, const struct tm& localTime);

}  // namespace patchwell
