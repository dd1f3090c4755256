#pragma once
// The files of the update flow in the shared data folder: the markers of an
// interrupted update in the backup folder, the copy of the report settings
// taken before an update, the unpacked package ("SoftwareUpdate/UpdatePack/")
// with its firmware image and its installer package, and the size text of
// the offer.

#include <optional>
#include <string>
#include <string_view>

// Below the shared data folder.
inline constexpr const char* kSoftwareUpdateFolder = "SoftwareUpdate/";
inline constexpr const char* kUpdatePackFolder = "SoftwareUpdate/UpdatePack/";
// The installer package inside the unpacked package: a Debian package that
// the desktop's package installer installs (it asks for the administrator's
// consent and checks the package itself).
inline constexpr const char* kInstallerPackagePath = "LinuxInstaller/setup.deb";
// The desktop's opener that hands the package to the package installer.
inline constexpr const char* kPackageInstallerOpener = "xdg-open";
inline constexpr const char* kFirmwareImageExtension = ".bin";

// The markers: "update.clf" (with the backup taken before an update) and
// "sw_update.clf" (the software was updated). True when "update.clf" is
// there. "sw_update.clf" is deleted when deleteMarkers is set;
// "update.clf" when "sw_update.clf" was absent or deleteMarkers is set.
bool CheckUpdateMarkers(bool deleteMarkers);

// Copies the shared data folder's "ReportSetting.zrv" over the one in the
// backup folder; false when there was nothing to copy or it failed.
bool CopyReportSettingsToBackup();

// Deletes the backup folder's "ReportSetting.zrv", "update.clf" and the
// verified image's digest.
void DeleteUpdateBackupFiles();

// Empties the folder: every file and sub-folder in it is deleted (links
// themselves, never what they point to); the folder stays.
void DeleteFolderTree(const std::string& folder);

// The firmware image of the unpacked package: the one regular file in the
// folder whose name ends in ".bin". None (and a log line) when the folder
// holds no such file or more than one, or when the path would not fit the
// record's firmware path field (maxPath bytes with its terminating zero).
std::optional<std::string> FindUpdateImage(const std::string& folder, size_t maxPath);

// The digest file in the backup folder: the SHA-256 of the firmware image
// of the last package that the library downloaded and verified. A firmware
// image is sent to a meter only when it still matches it, also when the
// transfer resumes after a restart.
inline constexpr const char* kVerifiedImageFileName = "update_image.sha256";
// Records the image's digest; false when it could not be read or written.
bool RecordVerifiedImage(const std::string& imagePath);
// True when the image's digest is the recorded one.
bool IsVerifiedImage(const std::string& imagePath);
// The SHA-256 of a file's bytes in lower-case hexadecimal; empty when it
// cannot be read.
std::string FileSha256Hex(const std::string& path);

// The installer package of the unpacked package (kInstallerPackagePath
// below the staging folder) when it is a regular file (not a link) that
// lies inside the staging folder; none otherwise.
std::optional<std::string> FindInstallerPackage(const std::string& stagingFolder);

// The package size for the offer: the decimal byte count as "%.2f MB" from
// 1 MiB on, as "%.2f KB" below it, empty for 0 or a text that is not a
// number.
std::string FormatUpdateSize(std::u16string_view sizeText);
// The byte count of a size text (leading decimal digits); 0 when none.
uint64_t ParseUpdateSize(std::u16string_view sizeText);
