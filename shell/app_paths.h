#pragma once
// The main program's folders and file names, and a few file tests.
//
// Paths are UTF-8 with '/' separators. Folders returned here end with '/'.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

struct DeviceObject;

// The shared data folder's place below the base data folder.
inline constexpr const char* kSharedDataSubfolder = "Corvelmed/Clarivane Trevant/";
// Environment variable that, when set, is the shared data folder itself
// (tests point it at a scratch folder).
inline constexpr const char* kSharedDataEnv = "QEL_SHARED_DATA_DIR";
// File name of the update library in the program folder.
inline constexpr const char* kUpdateLibraryFileName = "libPatchwell.so";

// The program folder: the folder of the running program file, with its
// trailing '/'; empty when it cannot be read.
std::string GetModuleFolder();

// A file name as the program opens it: a relative name is taken relative to
// the program folder (never the working directory); an absolute one is kept.
std::string ResolveProgramPath(std::string_view name);

// GetModuleFolder() followed by the update library's file name.
std::string GetUpdateLibraryPath();

// The shared data folder ("Corvelmed/Clarivane Trevant/" below the XDG data
// folder, ~/.local/share by default, or $QEL_SHARED_DATA_DIR), with its
// trailing '/', created with its missing parents whenever it is asked for;
// empty when no base folder can be found.
std::string GetSharedDataFolder();
// The same folder; a second entry point used by the backup, report-settings
// and screen code.
std::string GetCommonDataFolder();
// GetSharedDataFolder() followed by the name; empty when there is no shared
// data folder.
std::string GetSharedDataFilePath(std::string_view name);

// The program's settings folder in the user's configuration folder
// ($XDG_CONFIG_HOME or ~/.config, then "Corvelmed/Clarivane Trevant/"), with
// its trailing '/'; not created. Empty when no base folder can be found.
std::string GetUserSettingsFolder();

// The desktop's data folders, the user's first: $XDG_DATA_HOME (or
// ~/.local/share), then those of $XDG_DATA_DIRS (or /usr/local/share and
// /usr/share); each with its trailing '/'.
std::vector<std::string> GetDesktopDataFolders();

// Creates (or truncates) the file for exclusive writing (it fails while
// another holder keeps the file locked) and writes the text's UTF-16LE code
// units without a byte-order mark, in pieces of at most 2,049 units. True
// when all is written; otherwise logs "String is not properly written to
// file" at level 2 and returns false.
bool WriteStringToFile(std::string_view text, const std::string& path);

// How ReplaceFileContents ended.
enum class ReplaceResult {
  Written,     // the new content is in the path's place
  NotCreated,  // no new file could be made beside the path
  NotWritten,  // writing, flushing or renaming failed; the new file is gone
};

// Puts a new file with these bytes in the path's place without ever leaving
// a half-written file there: the bytes go into a new file in the same folder,
// which is flushed to disk, given the mode and then renamed over the path
// (also over a read-only file). On any failure the file at the path is as it
// was.
ReplaceResult ReplaceFileContents(const std::string& path, std::string_view bytes, unsigned mode);

// True when the path names a regular file that can be opened for reading.
// (Linux has no sharing modes: a file another program holds open still
// counts as present; IsFileInUse tells a locked one.)
bool IsFileExist(const std::string& path);

// False when no regular file has that name (a link, FIFO or device there is
// not opened: false). Otherwise tries to open the file for reading, without
// waiting, and take an exclusive lock on it: when that fails, reports the
// failure through the file-error reporter and returns true; else false.
bool IsFileInUse(const std::string& path);

// Reports a file that cannot be opened to the user (path, errno value). The
// windowing layer installs the platform's file-error message box here; the
// default writes a level-2 log line.
using FileErrorReporter = std::function<void(const std::string& path, int error)>;
void SetFileErrorReporter(FileErrorReporter reporter);

// The proposed name of a backup file (kind 3, extension "zrv") or a text
// export (kind 0, extension "txt") for the record: "ptname2_ptname1_ptname3_
// MMDDYY", else "ptname1_ptname3_MMDDYY", else "ptid_MMDDYY" or
// "serial_MMDDYY", with the meter clock's date, then the extension; every
// "__" becomes "_" (one pass). The meter's texts are made safe for a file
// name first: characters that cannot stand in a file name on Linux or
// Windows ('/', '\\', ':', '*', '?', '"', '<', '>', '|' and controls) become
// '_'. Empty when the record has no name, id or serial number.
std::string BuildBackupFileName(int kind, const DeviceObject& record);

// The text with every character that cannot stand in a file name on Linux
// or Windows ('/', '\\', ':', '*', '?', '"', '<', '>', '|' and controls)
// replaced by '_'.
std::string MakeFileNameSafe(std::string text);

// Test seams. An empty folder restores the real one.
void SetProgramFolderForTesting(const std::string& folder);
