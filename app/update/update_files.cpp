/*
 * Looks after what an update leaves on disk: markers and a digest in the backup folder, the
 * unpacked package, and the size text of an offer. Paths into the backup folder come from one
 * helper that gives an empty string when there is no such folder, which callers take as nothing to
 * do or as failure. The digest joins two moments: it is recorded for an image, then recomputed
 * from the file's bytes and compared. The std::filesystem calls report through an error_code, so a
 * missing file does not throw.
 */
#include "app/update/update_files.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include <openssl/evp.h>
#include <system_error>
#include <vector>

#include "app/backup/backup_file.h"
#include "app/backup/backup_flows.h"
#include "shell/app_log.h"
#include "shell/app_paths.h"
#include "shell/report_settings.h"

namespace fs = std::filesystem;

namespace {

// Stays empty without a backup folder, so a bare name never becomes a path at the root such as
// "/update.clf".
std::string backupFile(const char* name) {
  const std::string folder = GetBackupFolder();
  return folder.empty() ? std::string() : folder + "/" + name;
}

// True only when something was deleted: an empty path, a missing file and a failed removal all
// give false.
bool removeFile(const std::string& path) {
  std::error_code ec;
  return !path.empty() && fs::remove(path, ec);
}

// symlink_status looks at the entry itself, so a link to a regular file does not count, and
// neither does a missing path.
bool isRegularFile(const fs::path& path) {
  std::error_code ec;
  return fs::symlink_status(path, ec).type() == fs::file_type::regular;
}

}  // namespace

bool CheckUpdateMarkers(bool deleteMarkers) {
  const std::string software = backupFile(kSoftwareUpdateMarkerFileName);
  const std::string marker = backupFile(kUpdateMarkerFileName);
  if (marker.empty()) return false;
  // Read before any deletion, because the choice about the other marker below needs the state as
  // it was on entry.
  const bool softwareUpdated = IsFileExist(software);
  if (softwareUpdated && deleteMarkers) removeFile(software);
  if (!IsFileExist(marker)) return false;
  // With both markers there and deleteMarkers false, both stay for a later call. "update.clf"
  // alone is deleted even then, so a second call returns false.
  if (!softwareUpdated || deleteMarkers) removeFile(marker);
  return true;
}

bool CopyReportSettingsToBackup() {
  const std::string from = GetReportSettingsPath();
  const std::string to = backupFile(kReportSettingsFileName);
  if (from.empty() || to.empty() || !IsFileExist(from)) return false;
  std::error_code ec;
  // The settings file is kept read-only: the old copy goes first.
  fs::remove(to, ec);
  // copy_file sets ec anew, so a failed removal above matters only if the copy fails as well.
  fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
  if (ec) LogMessage("The report settings could not be copied before the update", 2);
  return !ec;
}

void DeleteUpdateBackupFiles() {
  removeFile(backupFile(kReportSettingsFileName));
  removeFile(backupFile(kUpdateMarkerFileName));
  removeFile(backupFile(kVerifiedImageFileName));
}

std::string FileSha256Hex(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  if (!ctx || EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr) != 1) {
    EVP_MD_CTX_free(ctx);
    return {};
  }
  char buffer[64 * 1024];
  bool ok = true;
  while (ok && in) {
    in.read(buffer, sizeof buffer);
    // The last read usually comes up short and sets the fail state, but its bytes still have to be
    // hashed before the loop ends.
    if (in.gcount() > 0) ok = EVP_DigestUpdate(ctx, buffer, static_cast<size_t>(in.gcount())) == 1;
  }
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  // Reaching the end also sets the stream's fail state, so only bad() tells a read error from a
  // normal end.
  ok = ok && !in.bad() && EVP_DigestFinal_ex(ctx, digest, &length) == 1;
  EVP_MD_CTX_free(ctx);
  if (!ok) return {};
  static const char* kHex = "0123456789abcdef";
  std::string hex;
  for (unsigned int i = 0; i < length; ++i) {
    // High half first: the byte 0xA7 gives "a" and then "7", so 32 digest bytes become 64
    // characters.
    hex += kHex[digest[i] >> 4];
    hex += kHex[digest[i] & 15];
  }
  return hex;
}

bool RecordVerifiedImage(const std::string& imagePath) {
  const std::string digest = FileSha256Hex(imagePath);
  const std::string path = backupFile(kVerifiedImageFileName);
  if (digest.empty() || path.empty()) return false;
  return ReplaceFileContents(path, digest + "\n", 0600) == ReplaceResult::Written;
}

bool IsVerifiedImage(const std::string& imagePath) {
  const std::string path = backupFile(kVerifiedImageFileName);
  if (path.empty()) return false;
  std::ifstream in(path);
  std::string recorded;
  // Reading a word drops the newline that was written after the digest. The length check also
  // keeps an empty record from matching the empty digest of an unreadable image.
  if (!(in >> recorded) || recorded.size() != 64) return false;
  return FileSha256Hex(imagePath) == recorded;
}

void DeleteFolderTree(const std::string& folder) {
  std::error_code ec;
  // The entries are collected first, so that nothing is deleted while the iterator is still
  // walking the folder.
  std::vector<fs::path> entries;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) entries.push_back(it->path());
  // remove_all deletes a link itself and empties a real folder below it.
  for (const fs::path& entry : entries) fs::remove_all(entry, ec);
}

std::optional<std::string> FindUpdateImage(const std::string& folder, size_t maxPath) {
  if (folder.empty()) return std::nullopt;
  std::vector<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    // A file named just ".bin" is left out by the length test, and the extension must match in
    // case.
    if (name.size() > 4 && name.ends_with(kFirmwareImageExtension) && isRegularFile(it->path())) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  if (names.size() != 1) {
    LogMessage(names.empty() ? "No firmware image in the update package"
                             : "The update package holds more than one firmware image; none is sent",
               2);
    return std::nullopt;
  }
  std::string path = folder;
  if (!path.ends_with('/')) path += '/';
  path += names.front();
  // The extra one is the terminating zero: with maxPath 100, a path of 99 characters fits and one
  // of 100 does not.
  if (path.size() + 1 > maxPath) {
    LogMessage("The firmware image's path is too long", 2);
    return std::nullopt;
  }
  return path;
}

std::optional<std::string> FindInstallerPackage(const std::string& stagingFolder) {
  std::error_code ec;
  const fs::path staging = fs::weakly_canonical(stagingFolder, ec);
  if (ec || stagingFolder.empty()) return std::nullopt;
  const fs::path package = staging / kInstallerPackagePath;
  // Every step below the staging folder must be a real folder, and the
  // package a regular file: a link could lead anywhere.
  fs::path step = staging;
  for (const fs::path& part : fs::path(kInstallerPackagePath).parent_path()) {
    step /= part;
    if (fs::symlink_status(step, ec).type() != fs::file_type::directory) return std::nullopt;
  }
  if (!isRegularFile(package)) return std::nullopt;
  const fs::path real = fs::canonical(package, ec);
  if (ec) return std::nullopt;
  // Compares whole path parts, not characters: "/a/pack2/x" is not inside "/a/pack", because
  // "pack2" differs from "pack".
  const auto [stagingEnd, unused] = std::mismatch(staging.begin(), staging.end(), real.begin(), real.end());
  if (stagingEnd != staging.end()) return std::nullopt;
  return real.string();
}

uint64_t ParseUpdateSize(std::u16string_view sizeText) {
  uint64_t n = 0;
  for (char16_t c : sizeText) {
    if (c < u'0' || c > u'9') break;
    const uint64_t digit = static_cast<uint64_t>(c - u'0');
    // Tests before multiplying, so n cannot wrap: "18446744073709551615" is still exact, and one
    // more gives UINT64_MAX as the ceiling.
    if (n > (UINT64_MAX - digit) / 10) return UINT64_MAX;
    n = n * 10 + digit;
  }
  return n;
}

std::string FormatUpdateSize(std::u16string_view sizeText) {
  const uint64_t n = ParseUpdateSize(sizeText);
  if (n == 0) return {};
  char text[64];
  // For example, "1572864" becomes "1.50 MB" and "1536" becomes "1.50 KB".
  if (n >= 1024 * 1024)
    std::snprintf(text, sizeof text, "%.2f MB", static_cast<double>(n) / 1024.0 / 1024.0);
  else
    std::snprintf(text, sizeof text, "%.2f KB", static_cast<double>(n) / 1024.0);
  return text;
}
