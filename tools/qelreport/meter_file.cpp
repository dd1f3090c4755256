/*
 * Turns a stored meter read into a filled DeviceObject: the whole file goes into memory, is parsed
 * into a record set, and only then is the record reset and unpacked, so every failure returns
 * before the record is touched.
 */
#include "tools/qelreport/meter_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "app/link/meter_unpack.h"
#include "server/common/qel_file.h"

void FillReportRecord(const MeterCollection& set, DeviceObject& record) {
  ResetDeviceObject(record);
  unpackMeterCollection(record, set);
}

bool LoadMeterFile(const std::string& path, DeviceObject& record, std::string* error, int* meterType) {
  // Only a regular file is read: opening without blocking and checking the
  // open file keeps a FIFO or a device under a meter file's name from
  // stalling the tool.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  struct stat st {};
  if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    *error = fd < 0 ? "cannot open " + path : path + " is not a regular file";
    if (fd >= 0) close(fd);
    return false;
  }
  std::vector<uint8_t> bytes;
  uint8_t chunk[65536];
  ssize_t n = 0;
  while ((n = read(fd, chunk, sizeof chunk)) != 0) {
    // A signal can interrupt a read before any byte arrives; that read is repeated.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      *error = "cannot read " + path;
      close(fd);
      return false;
    }
    bytes.insert(bytes.end(), chunk, chunk + n);
    // Tested after every chunk, so a file that grows while being read stops the loop at most one
    // 65536-byte chunk past the limit; a file of exactly kQelFileMaxBytes passes.
    if (bytes.size() > kQelFileMaxBytes) {
      *error = path + " is larger than a meter read can be";
      close(fd);
      return false;
    }
  }
  close(fd);
  MeterParseStatus status;
  MeterCollectionPtr set(parseMeterRecords(bytes.data(), bytes.size(), kParseQuiet, &status));
  if (!set || !set->top) {
    *error = path + ": " + (status.message.empty() ? "no MeterTop" : status.message);
    return false;
  }
  FillReportRecord(*set, record);
  if (meterType) *meterType = set->top->meterType;
  return true;
}
