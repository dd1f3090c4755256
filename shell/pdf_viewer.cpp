#include "shell/pdf_viewer.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <system_error>

#include "shell/app_paths.h"
#include "platform/process.h"

namespace fs = std::filesystem;

namespace {

// Viewers below this product version are not used.
constexpr double kLeastViewerVersion = 8;
constexpr int kQueryTimeoutMs = 5000;

std::mutex& seamMutex() {
  static std::mutex m;
  return m;
}
ProductVersionSource& versionSource() {
  static ProductVersionSource source;
  return source;
}
ProgramOutput& programOutput() {
  static ProgramOutput run;
  return run;
}

// The build's product version belongs to the files of the program folder.
std::optional<ProductVersionNumbers> buildVersionOf(const std::string& path) {
  std::error_code ec;
  const std::string folder = GetModuleFolder();
  if (folder.empty() || !fs::is_regular_file(path, ec)) return std::nullopt;
  fs::path file = fs::weakly_canonical(path, ec);
  if (ec || !fs::equivalent(file.parent_path(), folder, ec)) return std::nullopt;
  return ProductVersionNumbers {QEL_PRODUCT_VERSION_MAJOR, QEL_PRODUCT_VERSION_MINOR};
}

std::string outputOf(const std::vector<std::string>& argv) {
  ProgramOutput run;
  {
    std::lock_guard<std::mutex> g(seamMutex());
    run = programOutput();
  }
  if (run) return run(argv);
  std::string out;
  if (platform::runForOutput(argv, kQueryTimeoutMs, &out) != 0) return {};
  return out;
}

// The "Exec" value of a desktop entry's main group; empty when none.
std::string desktopEntryExec(const std::string& file) {
  std::ifstream in(file);
  std::string line;
  bool mainGroup = false;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty() && line.front() == '[') {
      mainGroup = line == "[Desktop Entry]";
      continue;
    }
    if (!mainGroup || line.rfind("Exec", 0) != 0) continue;
    size_t at = line.find_first_not_of(" \t", 4);
    if (at == std::string::npos || line[at] != '=') continue;
    size_t value = line.find_first_not_of(" \t", at + 1);
    return value == std::string::npos ? std::string() : line.substr(value);
  }
  return {};
}

// The program of an Exec value: its first word (a quoted one may hold
// blanks), without its double quotes.
std::string programOfExec(const std::string& exec) {
  std::string program;
  bool quoted = false;
  for (size_t i = 0; i < exec.size(); ++i) {
    char c = exec[i];
    if (c == '"') {
      quoted = !quoted;
    } else if (c == '\\' && quoted && i + 1 < exec.size()) {
      program += exec[++i];
    } else if ((c == ' ' || c == '\t') && !quoted) {
      if (!program.empty()) break;
    } else {
      program += c;
    }
  }
  return program;
}

bool isProgram(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

// A program named without a folder is looked up on PATH; empty when it is
// not installed.
std::string installedProgram(const std::string& program) {
  if (program.find('/') != std::string::npos) return isProgram(program) ? program : std::string();
  const char* path = std::getenv("PATH");
  std::string list = path ? path : "";
  for (size_t start = 0; start <= list.size();) {
    size_t end = std::min(list.find(':', start), list.size());
    std::string folder = list.substr(start, end - start);
    if (!folder.empty() && folder.front() == '/') {
      std::string candidate = folder + (folder.back() == '/' ? "" : "/") + program;
      if (isProgram(candidate)) return candidate;
    }
    start = end + 1;
  }
  return {};
}

// The program that the desktop's default application for PDF files runs;
// empty when there is none. *named is the program as its entry names it.
std::string defaultPdfViewer(std::string* named) {
  std::string id = outputOf({"xdg-mime", "query", "default", "application/pdf"});
  id = id.substr(0, id.find('\n'));
  // The answer names a desktop entry file, nothing else.
  if (id.empty() || id.find('/') != std::string::npos || id.starts_with(".") || !id.ends_with(".desktop")) return {};
  for (const std::string& folder : GetDesktopDataFolders()) {
    std::string entry = folder + "applications/" + id;
    std::error_code ec;
    if (!fs::is_regular_file(entry, ec)) continue;
    *named = programOfExec(desktopEntryExec(entry));
    return named->empty() ? std::string() : installedProgram(*named);
  }
  return {};
}

}  // namespace

bool GetProductVersion(const std::string& path, double* version) {
  ProductVersionSource source;
  {
    std::lock_guard<std::mutex> g(seamMutex());
    source = versionSource();
  }
  std::optional<ProductVersionNumbers> numbers = source ? source(path) : buildVersionOf(path);
  if (!numbers) return false;
  *version = numbers->major + numbers->minor / 100.0;
  return true;
}

bool FindAcrobatPath(std::string* path) {
  std::string named;
  std::string program = defaultPdfViewer(&named);
  *path = program.empty() ? named : program;
  if (program.empty()) return false;
  double version = 0;
  if (GetProductVersion(program, &version) && version < kLeastViewerVersion) return false;
  return true;
}

void SetProductVersionSourceForTesting(ProductVersionSource source) {
  std::lock_guard<std::mutex> g(seamMutex());
  versionSource() = std::move(source);
}

void SetProgramOutputForTesting(ProgramOutput run) {
  std::lock_guard<std::mutex> g(seamMutex());
  programOutput() = std::move(run);
}
