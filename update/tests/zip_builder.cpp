/*
 * Builds zip archives from a list of entry descriptions, among them symbolic links and entries
 * whose CRC is wrong on purpose. WriteZip appends the entries in list order and finishes the
 * archive with zipClose; ZipBytes runs it on a file in a ScratchDir and reads that file back.
 */
#include "update/tests/zip_builder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

#include <zip.h>
#include <zlib.h>

#include "shell/tests/test_support.h"

namespace {

// Every entry is dated 2013-07-24 10:00:00.
zip_fileinfo entryInfo(unsigned long attributes) {
  zip_fileinfo info{};
  info.tmz_date.tm_year = 2013;
  // Months count from 0 here, so 6 is July.
  info.tmz_date.tm_mon = 6;
  info.tmz_date.tm_mday = 24;
  info.tmz_date.tm_hour = 10;
  info.external_fa = attributes;
  return info;
}

}  // namespace

void WriteZip(const std::string& path, const std::vector<ZipEntry>& entries) {
  zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
  if (!zip) throw std::runtime_error("zipOpen64 " + path);
  for (const ZipEntry& e : entries) {
    unsigned long attributes = 0;
    unsigned long madeBy = 20;  // made on DOS
    if (e.kind == ZipEntry::kFolder) attributes = 0x10;
    if (e.kind == ZipEntry::kSymlink) {
      // The Unix mode, file type included, belongs in the high 16 bits of the attributes.
      attributes = static_cast<unsigned long>(S_IFLNK | 0777) << 16;
      madeBy = (3 << 8) | 20;  // made on Unix
    }
    const zip_fileinfo info = entryInfo(attributes);
    // A bad-CRC entry is opened in raw mode with method 0, so its bytes go in as they are and the
    // CRC is the one handed over at close.
    const int method = e.badCrc ? 0 : Z_DEFLATED;
    if (zipOpenNewFileInZip4_64(zip, e.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, method,
                                Z_DEFAULT_COMPRESSION, e.badCrc ? 1 : 0, -MAX_WBITS, DEF_MEM_LEVEL,
                                Z_DEFAULT_STRATEGY, nullptr, 0, madeBy, 0, 0) != ZIP_OK)
      throw std::runtime_error("zipOpenNewFileInZip " + e.name);
    if (!e.data.empty()) zipWriteInFileInZip(zip, e.data.data(), static_cast<unsigned>(e.data.size()));
    if (e.badCrc) {
      const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(e.data.data()), static_cast<uInt>(e.data.size()));
      // Flipping the low 16 bits always gives a value other than the true CRC.
      zipCloseFileInZipRaw64(zip, e.data.size(), crc ^ 0xFFFF);
    } else {
      zipCloseFileInZip(zip);
    }
  }
  zipClose(zip, nullptr);
}

std::string ZipBytes(const std::vector<ZipEntry>& entries) {
  ScratchDir dir;
  WriteZip(dir.file("z.zip"), entries);
  return ReadBinaryFile(dir.file("z.zip"));
}
