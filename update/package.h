#pragma once
// Download, verification and unpacking of a software package.
//
// The package (an outer zip) holds at its top level "UpdatePack.zip" and one
// checksum file ending in ".txt" whose first 40 characters are the SHA-1 of
// "UpdatePack.zip" in hexadecimal (either case; a hexadecimal digit may not
// follow them). Everything happens in a fresh private staging folder below
// the update folder ("SoftwareUpdate" in the shared data folder): the
// package is downloaded there under a fixed name, unpacked there, checked,
// and the inner archive unpacked there too. Only a verified and completely
// unpacked package replaces "SoftwareUpdate/UpdatePack/"; the staging folder
// is removed in every case.

#include <cstdint>
#include <optional>
#include <string>

#include "update/update_service.h"
#include "update/update_settings.h"

namespace patchwell {

inline constexpr const char* kInnerArchiveName = "UpdatePack.zip";
inline constexpr int64_t kDownloadMarginBytes = int64_t{1} << 20;

// The package URL's file is fetched, checked and unpacked; the outcome is
// reported to the service (3 or 4) once the download started (a cancelled
// one counts as failed). 1 after success, else 0. declaredSize is the
// package size the check answer gave (0 when unknown); the download may
// exceed it by kDownloadMarginBytes at most.
int RunSoftwareDownload(const UPDATE_SETTINGS& settings, CUpdateService& service, const std::string& url,
                        const std::u16string& version, int64_t declaredSize, int32_t* progress, int32_t* cancel);

// Unpacks the package in the staging folder: the outer archive into
// staging/outer, checks the digest, unpacks the inner archive into
// staging/pack. The caps of limits hold for the package as a whole, both
// archives together, the package file's size the base of the ratio cap.
// True when all of that succeeded.
bool VerifyAndUnpackPackage(const std::string& packagePath, const std::string& staging, const UnzipLimits& limits);

// The SHA-1 of the file as 40 lower-case hexadecimal digits; nothing when
// the file cannot be opened or read whole.
std::optional<std::string> FileSha1(const std::string& path);

// True when the checksum file's digest matches the file's SHA-1.
bool CompareFileSha1(const std::string& path, const std::string& checksumPath);

}  // namespace patchwell
