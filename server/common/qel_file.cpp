#include "server/common/qel_file.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>

#include "platform/debug_output.h"
#include "server/common/qel_common.h"
#include "server/common/qel_prefs.h"

namespace {

void console(const char* format, ...) __attribute__((format(printf, 1, 2)));
void console(const char* format, ...) {
  char text[kQelMaxPath + 128];
  va_list ap;
  va_start(ap, format);
  int n = std::vsnprintf(text, sizeof text, format, ap);
  va_end(ap);
  if (n > 0) platform::consoleOutput(std::string_view(text, std::min<size_t>(static_cast<size_t>(n), sizeof text - 1)));
}

void fail(MeterParseStatus* status, MeterStreamError error, std::string message) {
  if (!status) return;
  *status = MeterParseStatus {};
  status->error = error;
  status->message = std::move(message);
}

}  // namespace

std::string qelFileBaseName(std::string_view serial) {
  std::string name;
  for (char c : serial.substr(0, 64)) {
    bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    name.push_back(keep ? c : '_');
  }
  return name.empty() ? "meter" : name;
}

bool chooseQelFileName(const char* folder, std::string_view serial, std::string* path) {
  if (!path) return false;
  std::string dir = folder && *folder ? folder : ".";
  if (dir.back() != '/') dir.push_back('/');
  std::string base = dir + qelFileBaseName(serial);
  if (base.size() + 7 > kQelMaxPath) return false;  // ".99.qel"
  for (int n = 0; n <= 99; ++n) {
    *path = n == 0 ? base + ".qel" : base + "." + std::to_string(n) + ".qel";
    if (!fileExists(path->c_str())) break;
  }
  return true;
}

bool writeQelFileTo(const MeterCollection* set, const char* path) {
  if (!set || !set->top || !path) return false;
  std::vector<uint8_t> bytes = encodeMeterCollection(set);
  // The records hold patient data: never world-readable, and a failed write
  // (a full disk) leaves no cut or empty file.
  std::string error;
  if (!writeFileAtomically(path, bytes.data(), bytes.size(), true, &error)) {
    console("fopen failed %d\n", errno);
    qelLog(1, "Saving QEL file failed: %s\n", error.c_str());
    return false;
  }
  return true;
}

bool writeQelFile(const MeterCollection* set, const char* serial, const char* folder, std::string* writtenPath) {
  if (!set || !set->top) return false;
  std::string path;
  if (!chooseQelFileName(folder, serial ? serial : "", &path)) return false;
  console("Writing QEL data to [%s]\n", path.c_str());
  if (!writeQelFileTo(set, path.c_str())) return false;
  if (writtenPath) *writtenPath = path;
  return true;
}

MeterCollection* readQelBinaryFile(const char* path, MeterParseStatus* status) {
  if (!path) {
    fail(status, MeterStreamError::FileError, "no file name");
    return nullptr;
  }
  console("reading [%s] as QEL Binary file\n", path);
  struct stat st {};
  if (stat(path, &st) != 0 || !S_ISREG(st.st_mode)) {
    console("Unable to open [%s]\n", path);
    fail(status, MeterStreamError::FileError, std::string("cannot open ") + path);
    return nullptr;
  }
  if (static_cast<uint64_t>(st.st_size) > kQelFileMaxBytes) {
    console("read len error\n");
    fail(status, MeterStreamError::FileError,
         std::string(path) + " is larger than " + std::to_string(kQelFileMaxBytes) + " bytes");
    return nullptr;
  }
  int64_t length = -1;
  char* bytes = readFile(path, &length);
  if (!bytes) {
    console("read len error\n");
    fail(status, MeterStreamError::FileError, std::string("cannot read ") + path);
    return nullptr;
  }
  MeterParseStatus parsed;
  MeterCollection* set =
      parseMeterRecords(reinterpret_cast<const uint8_t*>(bytes), static_cast<size_t>(length), kParseLogAll, &parsed);
  QelFree(bytes);
  if (set && !set->top) {
    freeMeterCollection(set);
    set = nullptr;
    parsed.error = MeterStreamError::NoMeterTop;
    parsed.message = "the file holds no MeterTop record";
  }
  if (!set) {
    if (parsed.error == MeterStreamError::Empty) parsed.message = "the file is empty";
    console("QEL file [%s] not loaded: %s\n", path, parsed.message.c_str());
  }
  if (status) *status = parsed;
  return set;
}
