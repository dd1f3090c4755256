/*
 * Finds the program, shared data and user settings folders from the program's location and the
 * environment, and provides the file operations used with them. Folders are worked out anew on
 * each call, so a changed environment variable takes effect at once. The test override of the
 * program folder and the file-error reporter share one mutex. An empty folder means that none was
 * found, and the shared data and settings functions pass it on instead of building a relative
 * path. One writer locks and refills a file in place, the other puts a new file over the old one.
 */
#include "shell/app_paths.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <system_error>

#include "shell/app_log.h"
#include "shell/device_object.h"
#include "shell/text_convert.h"
#include "platform/atomic_file.h"
#include "platform/process.h"
#include "platform/sys_error.h"

namespace fs = std::filesystem;

namespace {

std::mutex& seamMutex() {
  static std::mutex m;
  return m;
}
std::string& programFolderOverride() {
  static std::string folder;
  return folder;
}
FileErrorReporter& fileErrorReporter() {
  static FileErrorReporter reporter;
  return reporter;
}

// Empty stays empty: turning it into "/" would make "no override" or "no folder" mean the root
// folder.
std::string withSlash(std::string folder) {
  if (!folder.empty() && folder.back() != '/') folder.push_back('/');
  return folder;
}

std::string homeFolder() {
  // A relative HOME is passed over like a missing one, and the password database is asked instead.
  if (const char* home = std::getenv("HOME"); home && home[0] == '/') return home;
  struct passwd pw {};
  struct passwd* result = nullptr;
  char buf[4096];
  if (getpwuid_r(getuid(), &pw, buf, sizeof buf, &result) == 0 && result && result->pw_dir &&
      result->pw_dir[0] == '/')
    return result->pw_dir;
  return {};
}

// $variable when it holds an absolute path, else ~/fallback; empty when
// neither exists.
std::string xdgBase(const char* variable, const char* fallback) {
  // A relative value is ignored and the fallback used. The fallback is appended as it stands, so
  // it must bring its own trailing '/'.
  if (const char* v = std::getenv(variable); v && v[0] == '/') return withSlash(v);
  std::string home = homeFolder();
  if (home.empty()) return {};
  return withSlash(home) + fallback;
}

void reportFileError(const std::string& path, int error) {
  FileErrorReporter reporter;
  {
    std::lock_guard<std::mutex> lock(seamMutex());
    // Copied under the lock but called after its release: a reporter that itself calls
    // SetFileErrorReporter would otherwise deadlock on this non-recursive mutex.
    reporter = fileErrorReporter();
  }
  if (reporter) {
    reporter(path, error);
    return;
  }
  LogMessage(path + ": " + platform::systemErrorText(error), 2);
}

// CString::Replace("__", "_"): one left-to-right pass over non-overlapping
// occurrences.
std::string collapseDoubleUnderscores(const std::string& s) {
  // A single pass can leave a pair behind: in "a___b" the first two underscores become one and the
  // third is kept, giving "a__b".
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '_' && i + 1 < s.size() && s[i + 1] == '_') {
      out.push_back('_');
      ++i;
    } else {
      out.push_back(s[i]);
    }
  }
  return out;
}

}  // namespace

void SetProgramFolderForTesting(const std::string& folder) {
  std::lock_guard<std::mutex> lock(seamMutex());
  programFolderOverride() = withSlash(folder);
}

std::string GetModuleFolder() {
  {
    std::lock_guard<std::mutex> lock(seamMutex());
    // The override is returned as a copy made under the lock, so a later change cannot disturb the
    // caller.
    if (!programFolderOverride().empty()) return programFolderOverride();
  }
  if (platform::programPath().empty()) return {};
  return platform::programDirectory();
}

std::string ResolveProgramPath(std::string_view name) {
  // An empty name is not absolute and gives the program folder itself.
  if (!name.empty() && name.front() == '/') return std::string(name);
  return GetModuleFolder() + std::string(name);
}

std::string GetUpdateLibraryPath() { return GetModuleFolder() + kUpdateLibraryFileName; }

std::vector<std::string> GetDesktopDataFolders() {
  std::vector<std::string> folders;
  if (std::string home = xdgBase("XDG_DATA_HOME", ".local/share/"); !home.empty()) folders.push_back(home);
  const char* dirs = std::getenv("XDG_DATA_DIRS");
  std::string list = dirs && dirs[0] ? dirs : "/usr/local/share/:/usr/share/";
  // Runs one step past the last ':' so the final entry is handled too; start then becomes size + 1
  // and ends the loop. "/a::b:/c/" gives "/a/" and "/c/": the empty entry and the relative "b" are
  // skipped.
  for (size_t start = 0; start <= list.size();) {
    size_t end = std::min(list.find(':', start), list.size());
    // Only absolute folders count, as the desktop's rules say.
    if (end > start && list[start] == '/') folders.push_back(withSlash(list.substr(start, end - start)));
    start = end + 1;
  }
  return folders;
}

std::string GetSharedDataFolder() {
  std::string folder;
  // Taken as the complete folder: unlike the XDG variables it need not be absolute, and no
  // subfolder is added.
  if (const char* v = std::getenv(kSharedDataEnv); v && v[0] != '\0') {
    folder = withSlash(v);
  } else {
    std::string base = xdgBase("XDG_DATA_HOME", ".local/share/");
    if (base.empty()) return {};
    folder = base + kSharedDataSubfolder;
  }
  std::error_code ec;
  fs::create_directories(folder, ec);  // a failure shows when the file is opened
  return folder;
}

std::string GetCommonDataFolder() { return GetSharedDataFolder(); }

std::string GetSharedDataFilePath(std::string_view name) {
  std::string folder = GetSharedDataFolder();
  // Without this test the name alone would be a path in the working directory.
  if (folder.empty()) return {};
  return folder + std::string(name);
}

std::string GetUserSettingsFolder() {
  std::string base = xdgBase("XDG_CONFIG_HOME", ".config/");
  if (base.empty()) return {};
  return base + kSharedDataSubfolder;
}

bool WriteStringToFile(std::string_view text, const std::string& path) {
  constexpr size_t kPieceUnits = 2049;
  std::string bytes;
  AppendUtf16Le(text, bytes);
  bool ok = false;
  // Exclusive writing: the file is emptied only once no one else holds its
  // lock (the lock IsFileInUse tests).
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (fd >= 0) {
    // LOCK_NB turns a held lock into an immediate failure instead of a wait. O_TRUNC is left out
    // of the open because it would empty the file before the lock is known to be ours. The lock is
    // advisory, so it holds off only programs that also use flock.
    ok = ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::ftruncate(fd, 0) == 0;
    for (size_t done = 0; ok && done < bytes.size();) {
      // At most 4,098 bytes go out per call: 10,000 bytes take pieces of 4,098, 4,098 and 1,804. A
      // short write only advances done by what was written, and the next round resumes there.
      const size_t piece = std::min(bytes.size() - done, kPieceUnits * 2);
      const ssize_t n = ::write(fd, bytes.data() + done, piece);
      // A signal interrupted the call before anything was written, so the same piece is tried
      // again.
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        ok = false;
        break;
      }
      done += static_cast<size_t>(n);
    }
    // Some file systems report a failed write only on closing, so this result counts as well.
    if (::close(fd) != 0) ok = false;  // closing drops the lock
  }
  if (!ok) LogMessage("String is not properly written to file", 2);
  return ok;
}

// Maps the platform layer's result to this header's own enum, so callers need not include the
// platform header.
ReplaceResult ReplaceFileContents(const std::string& path, std::string_view bytes, unsigned mode) {
  platform::AtomicWriteOptions options;
  options.mode = mode;
  switch (platform::WriteFileAtomically(path, bytes, options)) {
    case platform::AtomicWriteResult::Written: return ReplaceResult::Written;
    case platform::AtomicWriteResult::NotCreated: return ReplaceResult::NotCreated;
    case platform::AtomicWriteResult::NotWritten: break;
  }
  return ReplaceResult::NotWritten;
}

bool IsFileExist(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  // A folder can be opened for reading too, so the type is checked on the open descriptor.
  bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  ::close(fd);
  return regular;
}

// The answer holds only for the moment of the test, because the lock is given up before returning.
// A caller that goes on to write must still handle a failure.
bool IsFileInUse(const std::string& path) {
  // Only a regular file can be in use. Anything else at the name (a FIFO,
  // whose open would wait for a writer for ever, a device, a link) is not
  // opened: the new file is written beside it and renamed over the name.
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  // Not blocking and not following, should the name change meanwhile.
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
  int error = 0;
  if (fd < 0) {
    // Saved at once, since later calls may overwrite errno.
    error = errno;
    if (error == ELOOP) return false;  // a link by now
  } else {
    // The name may have changed since lstat, so the type is checked again on what was really
    // opened.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      ::close(fd);
      return false;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) error = errno;
    ::close(fd);  // closing drops the lock
  }
  // Any other failure to open, such as missing permission, is reported and counts as in use, just
  // like a held lock.
  if (error == 0) return false;
  reportFileError(path, error);
  return true;
}

void SetFileErrorReporter(FileErrorReporter reporter) {
  std::lock_guard<std::mutex> lock(seamMutex());
  fileErrorReporter() = std::move(reporter);
}

// With ptname2 "A", ptname1 "B", an empty ptname3, the date 3/5/24 and kind 0, the joined text is
// "A_B__030524.txt" and the result "A_B_030524.txt". A kind other than 0 gives "zrv".
std::string BuildBackupFileName(int kind, const DeviceObject& record) {
  std::string name;
  try {
    const char* extension = kind == 0 ? "txt" : "zrv";
    const std::string ptname2 = MakeFileNameSafe(FieldText(record.ptname2));
    const std::string ptname1 = MakeFileNameSafe(FieldText(record.ptname1));
    const std::string ptname3 = MakeFileNameSafe(FieldText(record.ptname3));
    const std::string ptid = MakeFileNameSafe(FieldText(record.ptid));
    const std::string serial = MakeFileNameSafe(FieldText(record.serial));
    char date[64];
    std::snprintf(date, sizeof date, "%02d%02d%02d.%s", record.month, record.day, record.year,
                  extension);
    // The first non-empty field picks the form. ptname3 is not tested, so a record with only that
    // name falls through to ptid or serial.
    if (!ptname2.empty()) {
      name = ptname2 + "_" + ptname1 + "_" + ptname3 + "_" + date;
    } else if (!ptname1.empty()) {
      name = ptname1 + "_" + ptname3 + "_" + date;
    } else if (!ptid.empty()) {
      name = ptid + "_" + date;
    } else if (!serial.empty()) {
      name = serial + "_" + date;
    }
    // Done after joining, so it also shortens pairs made by replaced characters: "a:/b" became
    // "a__b" and ends as "a_b".
    name = collapseDoubleUnderscores(name);
  } catch (...) {
    LogMessage("Problem in getting file name", 2);
  }
  return name;
}

std::string MakeFileNameSafe(std::string text) {
  for (char& c : text) {
    // Where char is signed, UTF-8 bytes from 0x80 up would be negative and pass as controls.
    // Unsigned, they are kept, and the text keeps its length.
    auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7F || c == '/' || c == '\\' || c == ':' || c == '*' || c == '?' ||
        c == '"' || c == '<' || c == '>' || c == '|')
      c = '_';
  }
  return text;
}
