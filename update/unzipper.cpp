/*
 * Unpacks a zip archive entry by entry while checking names, types, sizes and counts. OpenArchive
 * comes first and sets up a budget when none is shared; ExtractAll then walks the central
 * directory and hands each entry to ExtractEntry. There the name goes through ConfinedEntryPath,
 * missing folders are made, and the data is copied in pieces, each charged to the budget before it
 * is written. A failure at any of these steps travels up as false and stops the walk.
 */
#include "update/unzipper.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <vector>

#include <unzip.h>

namespace patchwell {
namespace {

constexpr size_t kPieceBytes = 2048;
constexpr unsigned long kMadeOnUnix = 3;

// Reads the last character, so the name must not be empty; ExtractEntry calls this after
// ConfinedEntryPath has refused empty names.
bool isFolderEntry(const unz_file_info64& info, std::string_view name) {
  return (info.external_fa & 0x10) != 0 || name.back() == '/' || name.back() == '\\';
}

// An entry made on Unix carries its file type in the high half of its
// attributes; only plain files and folders may be unpacked.
bool isSpecialEntry(const unz_file_info64& info) {
  // The high byte of the version names the system the entry was made on: (3 << 8) | 20 is 788, and
  // 788 >> 8 is 3.
  if ((info.version >> 8) != kMadeOnUnix) return false;
  const unsigned long type = (info.external_fa >> 16) & S_IFMT;
  // Type 0 means that the mode records no file type, and such an entry is treated as an ordinary
  // one.
  return type != 0 && type != S_IFREG && type != S_IFDIR;
}

// Makes each missing folder of the relative path below base; a component
// that exists must be a folder.
bool makeFolders(const std::string& base, std::string_view relative) {
  std::string path = base;
  size_t start = 0;
  while (start < relative.size()) {
    size_t slash = relative.find('/', start);
    if (slash == std::string_view::npos) slash = relative.size();
    path += '/';
    path.append(relative.substr(start, slash - start));
    if (::mkdir(path.c_str(), 0700) != 0) {
      // lstat does not follow links, so a symbolic link that points to a folder is refused as a
      // component.
      struct stat st {};
      if (errno != EEXIST || ::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    }
    start = slash + 1;
  }
  return true;
}

}  // namespace

// Checks the name component by component and joins the parts with '/'. For example, "a\b/" becomes
// "a/b", while "a//b" is refused for its empty middle part and "a/../b" for its "..".
std::optional<std::string> ConfinedEntryPath(std::string_view name) {
  if (name.empty() || name.front() == '/' || name.front() == '\\') return std::nullopt;
  std::string out;
  size_t start = 0;
  while (start < name.size()) {
    size_t end = name.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = name.size();
    const std::string_view part = name.substr(start, end - start);
    if (part.empty() || part == "." || part == "..") return std::nullopt;
    for (char c : part) {
      const auto b = static_cast<unsigned char>(c);
      if (b < 0x20 || b == 0x7F || c == ':') return std::nullopt;  // ':' also stops drive letters
    }
    if (!out.empty()) out += '/';
    out.append(part);
    start = end + 1;
    if (end + 1 == name.size()) break;  // a folder entry's trailing separator
  }
  return out;
}

bool UnpackBudget::TakeBytes(int64_t bytes) {
  // The bytes are counted before the caps are tested, so a refused piece stays on the account.
  bytes_ += bytes;
  if (bytes_ > limits_.maxTotalBytes) return false;
  // Dividing the total avoids a product that could overflow, and the test for a positive ratio
  // guards the division. With a ratio of 100 and a source of 1000 bytes, 100000 bytes pass and
  // 200000 do not, unless they are within the floor.
  return bytes_ <= limits_.ratioFloorBytes || (limits_.maxRatio > 0 && bytes_ / limits_.maxRatio <= sourceBytes_);
}

bool CUnzipper::OpenArchive(const std::string& path) {
  CloseArchive();
  if (path.empty()) return false;
  if (!shared_) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return false;
    // Without a shared budget each opening starts a fresh one, based on this archive's size on
    // disk.
    own_.emplace(limits_, static_cast<int64_t>(st.st_size));
  }
  archive_ = unzOpen64(path.c_str());
  return archive_ != nullptr;
}

// May be called repeatedly: the null handle makes a second call do nothing, which OpenArchive and
// the destructor rely on.
void CUnzipper::CloseArchive() {
  if (!archive_) return;
  unzCloseCurrentFile(archive_);
  unzClose(archive_);
  archive_ = nullptr;
}

bool CUnzipper::ExtractAll(const std::string& folder) {
  if (!archive_ || folder.empty()) return false;
  unz_global_info64 global{};
  // The declared number of entries is tested against both caps before anything is written.
  if (unzGetGlobalInfo64(archive_, &global) != UNZ_OK || global.number_entry == 0 ||
      global.number_entry > static_cast<ZPOS64_T>(limits_.maxEntries) ||
      !budget().HasRoomForEntries(static_cast<int64_t>(global.number_entry)))
    return false;
  int64_t count = 0;
  // The loop ends on any code but UNZ_OK, so a damaged directory stops it just as the end of the
  // list does; the count below tells the two apart.
  for (int rc = unzGoToFirstFile(archive_); rc == UNZ_OK; rc = unzGoToNextFile(archive_)) {
    ++count;
    if (!budget().TakeEntry() || !ExtractEntry(folder)) return false;
  }
  // Every entry of the central directory was walked.
  return count == static_cast<int64_t>(global.number_entry);
}

bool CUnzipper::ExtractEntry(const std::string& folder) {
  unz_file_info64 info{};
  char rawName[1024];
  // size_filename is the full length in the archive even when the buffer cut the name, so names of
  // 1024 bytes or more are refused.
  if (unzGetCurrentFileInfo64(archive_, &info, rawName, sizeof rawName, nullptr, 0, nullptr, 0) != UNZ_OK ||
      info.size_filename >= sizeof rawName)
    return false;
  // The length comes from the entry and not from a terminator, so a zero byte inside the name
  // reaches ConfinedEntryPath and is refused as a control character.
  const std::string_view name(rawName, info.size_filename);
  const std::optional<std::string> relative = ConfinedEntryPath(name);
  if (!relative || isSpecialEntry(info)) return false;
  if (isFolderEntry(info, name)) return makeFolders(folder, *relative);

  const size_t slash = relative->rfind('/');
  if (slash != std::string::npos && !makeFolders(folder, std::string_view(*relative).substr(0, slash)))
    return false;
  const std::string target = folder + "/" + *relative;
  const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  bool ok = unzOpenCurrentFile(archive_) == UNZ_OK;
  int64_t entryBytes = 0;
  const int64_t compressed = static_cast<int64_t>(info.compressed_size);
  std::vector<char> piece(kPieceBytes);
  while (ok) {
    const int n = unzReadCurrentFile(archive_, piece.data(), kPieceBytes);
    if (n <= 0) {
      ok = n == 0;
      break;
    }
    entryBytes += n;
    // Both tests run before the write, so the piece that passes a cap never reaches the disk. An
    // entry that claims 0 compressed bytes fails as soon as it passes the floor.
    if (!budget().TakeBytes(n) ||
        (entryBytes > limits_.ratioFloorBytes && entryBytes > limits_.maxRatio * compressed)) {
      ok = false;
      break;
    }
    // A short write counts as a failure; it is not resumed.
    ok = ::write(fd, piece.data(), static_cast<size_t>(n)) == n;
  }
  // Closing the entry checks its CRC once all of it was read.
  const int closed = unzCloseCurrentFile(archive_);
  ok = ok && closed == UNZ_OK && entryBytes == static_cast<int64_t>(info.uncompressed_size);
  // close stands on the left of the && so that the descriptor is released even when the entry has
  // already failed.
  ok = (::close(fd) == 0) && ok;
  if (ok) {
    struct tm local {};
    local.tm_sec = static_cast<int>(info.tmu_date.tm_sec);
    local.tm_min = static_cast<int>(info.tmu_date.tm_min);
    local.tm_hour = static_cast<int>(info.tmu_date.tm_hour);
    local.tm_mday = static_cast<int>(info.tmu_date.tm_mday);
    local.tm_mon = static_cast<int>(info.tmu_date.tm_mon);
    // minizip gives the full year while struct tm counts from 1900, so 2013 becomes 113. Both
    // count months from 0.
    local.tm_year = static_cast<int>(info.tmu_date.tm_year) - 1900;
    // The time is set after the last write, which would otherwise move it again.
    ApplyEntryTime(target, local);
  }
  return ok;
}

void ApplyEntryTime(const std::string& path, const struct tm& localTime) {
  struct tm t = localTime;
  // -1 lets mktime work out whether daylight saving time applied on that date.
  t.tm_isdst = -1;
  const time_t when = std::mktime(&t);
  if (when == static_cast<time_t>(-1)) return;
  const struct timespec times[2] = {{0, UTIME_OMIT}, {when, 0}};
  ::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

bool UnzipArchive(const std::string& archivePath, const std::string& folder, const UnzipLimits& limits) {
  CUnzipper unzipper(limits);
  return unzipper.OpenArchive(archivePath) && unzipper.ExtractAll(folder);
}

bool UnzipArchive(const std::string& archivePath, const std::string& folder, UnpackBudget& budget) {
  CUnzipper unzipper(budget);
  return unzipper.OpenArchive(archivePath) && unzipper.ExtractAll(folder);
}

}  // namespace patchwell
