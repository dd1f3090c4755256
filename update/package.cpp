/*
 * Fetches an update package and puts its content in place only after its checksum has matched.
 * RunSoftwareDownload makes a staging folder, downloads into it, has VerifyAndUnpackPackage unpack
 * the outer archive, compare the digest and unpack the inner one, and then moves the result into
 * the update folder. Each step runs only if the one before it succeeded. The outcome goes to the
 * service before the staging folder is removed.
 */
#include "update/package.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <filesystem>
#include <memory>

#include <openssl/evp.h>

#include "update/library_services.h"
#include "update/unzipper.h"
#include "update/web_transfer.h"

namespace fs = std::filesystem;

namespace patchwell {
namespace {

constexpr const char* kPackageFileName = "package.zip";
constexpr size_t kHashPieceBytes = 64 * 1024;
constexpr size_t kDigestChars = 40;

// Closes the descriptor on each return path. A negative one is skipped, so the guard can be made
// before the result of open is tested.
struct FdCloser {
  int fd;
  ~FdCloser() {
    if (fd >= 0) ::close(fd);
  }
};

// Reads up to n bytes; false on a read error.
bool readSome(int fd, char* buffer, size_t n, size_t& got) {
  for (;;) {
    // A read interrupted by a signal has delivered nothing and is simply repeated.
    const ssize_t r = ::read(fd, buffer, n);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return false;
    // Zero means the end of the file; the callers' loops stop on it.
    got = static_cast<size_t>(r);
    return true;
  }
}

std::optional<std::string> readDigest(const std::string& path) {
  FdCloser f{::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC)};
  if (f.fd < 0) return std::nullopt;
  // One character more than the digest, so that the character after it can be examined.
  char text[kDigestChars + 1];
  size_t have = 0;
  // read may return less than asked, so pieces are gathered until the buffer is full or the file
  // ends; got starts at 1 only to enter the loop.
  for (size_t got = 1; got > 0 && have < sizeof text;) {
    if (!readSome(f.fd, text + have, sizeof text - have, got)) return std::nullopt;
    have += got;
  }
  if (have < kDigestChars) return std::nullopt;
  std::string digest;
  for (size_t i = 0; i < kDigestChars; ++i) {
    if (!std::isxdigit(static_cast<unsigned char>(text[i]))) return std::nullopt;
    // FileSha1 gives lower-case digits and the two strings are compared exactly, so the expected
    // digest is lowered here.
    digest += static_cast<char>(std::tolower(static_cast<unsigned char>(text[i])));
  }
  // A longer digest must not pass as its first 40 digits: 64 hexadecimal digits are refused, while
  // 40 digits followed by a blank and a file name are accepted.
  if (have > kDigestChars && std::isxdigit(static_cast<unsigned char>(text[kDigestChars]))) return std::nullopt;
  return digest;
}

// The one regular file directly in the folder whose name ends in ".txt".
std::optional<std::string> onlyChecksumFile(const std::string& folder) {
  std::optional<std::string> found;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    const std::string name = entry.path().filename().string();
    if (name.size() <= 4 || name.compare(name.size() - 4, 4, ".txt") != 0 || !entry.is_regular_file(ec)) continue;
    // With two candidates it is unclear which one counts, so neither is taken.
    if (found) return std::nullopt;
    found = entry.path().string();
  }
  if (ec) return std::nullopt;
  return found;
}

bool isRegularFile(const std::string& path) {
  struct stat st {};
  // lstat examines the entry itself, so a symbolic link does not count as a regular file.
  return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Replaces the update folder's unpacked package with the staged one.
bool installUnpacked(const std::string& staging, const std::string& updateFolder) {
  const std::string target = updateFolder + kUnpackedFolderName;
  std::error_code ec;
  // rename cannot replace a folder that has entries, so the old one goes first. A target that does
  // not exist is no error for remove_all.
  fs::remove_all(target, ec);
  if (ec) return false;
  return ::rename((staging + "/pack").c_str(), target.c_str()) == 0;
}

int64_t downloadCap(const TransferOptions& options, int64_t declaredSize) {
  if (declaredSize <= 0) return options.maxDownloadBytes;
  // A declared size of 5000000 allows 5000000 + 1048576 = 6048576 bytes, unless the general
  // maximum is lower.
  return std::min(options.maxDownloadBytes, declaredSize + kDownloadMarginBytes);
}

}  // namespace

std::optional<std::string> FileSha1(const std::string& path) {
  FdCloser f{::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC)};
  if (f.fd < 0) return std::nullopt;
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha1(), nullptr) != 1) return std::nullopt;
  std::unique_ptr<char[]> piece(new char[kHashPieceBytes]);
  // Hashing in pieces keeps memory use at 64 KiB whatever the file's size.
  for (size_t got = 1; got > 0;) {
    if (!readSome(f.fd, piece.get(), kHashPieceBytes, got)) return std::nullopt;
    if (got > 0 && EVP_DigestUpdate(ctx.get(), piece.get(), got) != 1) return std::nullopt;
  }
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(ctx.get(), digest, &length) != 1) return std::nullopt;
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  for (unsigned int i = 0; i < length; ++i) {
    // High half first: the byte 0xA3 becomes "a3", and the 20 bytes of a SHA-1 become 40
    // characters.
    hex += kHex[digest[i] >> 4];
    hex += kHex[digest[i] & 0xF];
  }
  return hex;
}

bool CompareFileSha1(const std::string& path, const std::string& checksumPath) {
  const std::optional<std::string> computed = FileSha1(path);
  const std::optional<std::string> expected = readDigest(checksumPath);
  if (!computed || !expected) {
    Log(2, "Update package checksum cannot be read");
    return false;
  }
  if (*computed == *expected) return true;
  Log(0, "File checksums mismatching: " + *computed + ", " + *expected);
  return false;
}

bool VerifyAndUnpackPackage(const std::string& packagePath, const std::string& staging, const UnzipLimits& limits) {
  const std::string outer = staging + "/outer";
  const std::string pack = staging + "/pack";
  // mkdir fails on an existing folder, so the staging folder must not hold either name yet.
  if (::mkdir(outer.c_str(), 0700) != 0 || ::mkdir(pack.c_str(), 0700) != 0) return false;
  // One budget for the package as a whole: the inner archive's entries and
  // bytes count with the outer ones, against the size of the download.
  struct stat st {};
  if (::stat(packagePath.c_str(), &st) != 0) return false;
  UnpackBudget budget(limits, static_cast<int64_t>(st.st_size));
  if (!UnzipArchive(packagePath, outer, budget)) {
    Log(2, "Update package cannot be unpacked");
    return false;
  }
  const std::string inner = outer + "/" + kInnerArchiveName;
  const std::optional<std::string> checksum = onlyChecksumFile(outer);
  if (!checksum || !isRegularFile(inner)) {
    Log(2, "Update package does not hold one checksum file and the inner archive");
    return false;
  }
  // The digest is compared before the inner archive is opened for unpacking. CompareFileSha1 logs
  // its own failures, so no line is added here.
  if (!CompareFileSha1(inner, *checksum)) return false;
  if (!UnzipArchive(inner, pack, budget)) {
    Log(2, "Update package's inner archive cannot be unpacked");
    return false;
  }
  return true;
}

int RunSoftwareDownload(const UPDATE_SETTINGS& settings, CUpdateService& service, const std::string& url,
                        const std::u16string& version, int64_t declaredSize, int32_t* progress, int32_t* cancel) {
  // The returns from here down to the staging folder's creation report nothing to the service, and
  // there is no staging folder to remove yet.
  if (settings.baseFolder.empty() || !ParsePackageUrl(url)) return 0;
  const std::string updateFolder = settings.baseFolder + kSoftwareFolderName + "/";
  if (::mkdir(updateFolder.c_str(), 0700) != 0 && errno != EEXIST) return 0;
  // mkdtemp overwrites the six X in place, so staging then holds the real name. Being inside the
  // update folder, it normally shares a file system with the target, which rename needs.
  std::string staging = updateFolder + ".staging-XXXXXX";
  if (!::mkdtemp(staging.data())) {
    Log(2, "Update staging folder cannot be made");
    return 0;
  }
  const std::string packagePath = staging + "/" + kPackageFileName;
  const int received = service.transfer().DownloadFile(url, settings.downloadHost, packagePath, progress, cancel,
                                                       downloadCap(settings.transfer, declaredSize));
  int result = 0;
  // Other results, such as a file error, return 0 without a report to the service.
  if (received == kReceived || received == kCancelled) {
    // The order matters: a cancelled download stops at the first test, so nothing is unpacked and
    // the failed status is reported.
    const bool ok = received == kReceived && VerifyAndUnpackPackage(packagePath, staging, settings.unzip) &&
                    installUnpacked(staging, updateFolder);
    service.ReportDownloadStatus(version, ok ? kStatusUnpacked : kStatusFailed);
    result = ok ? 1 : 0;
  } else if (received == kFileError) {
    Log(2, "Update package file cannot be written");
  }
  std::error_code ec;
  // The error code overload keeps a failed cleanup from throwing or changing the result.
  fs::remove_all(staging, ec);
  return result;
}

}  // namespace patchwell
