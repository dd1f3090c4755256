/*
 * Builds BMP, PNG and JPEG test pictures, by hand or through zlib and libjpeg. The makers that
 * return a string put the wanted width and height into the header, so the claimed size need not
 * match the data behind it. Bitmaps are patched in place with PutLe16 and PutLe32, while PNG
 * chunks are appended with big-endian numbers. The JPEG makers share compress, which asks a
 * callback for one row at a time and writes to a file or to memory.
 */
#include "platform/ui/tests/picture_fixtures.h"

#include <jpeglib.h>
#include <zlib.h>

#include <algorithm>
#include <csetjmp>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <vector>

namespace picturefixtures {

namespace {

// Most significant byte first, as PNG wants it: 16 is appended as 00 00 00 10.
void putBe32(std::string& b, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) b += static_cast<char>((v >> shift) & 0xFF);
}

// A PNG chunk: length, type, data, CRC over type and data.
void pngChunk(std::string& out, const char* type, const std::string& data) {
  putBe32(out, static_cast<uint32_t>(data.size()));
  // The length above leaves out the type but the CRC covers it, so type and data are joined first;
  // an empty IEND still has four bytes to sum.
  const std::string typed = std::string(type, 4) + data;
  out += typed;
  putBe32(out, static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(typed.data()),
                                           static_cast<uInt>(typed.size()))));
}

// mgr must stay the first member: libjpeg passes only a pointer to the manager, and onJpegError
// casts it back to the whole struct to reach jump.
struct JpegError {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
};

// Must not return to libjpeg; it lands at the setjmp in compress instead of ending the process as
// the default handler does.
void onJpegError(j_common_ptr cinfo) { std::longjmp(reinterpret_cast<JpegError*>(cinfo->err)->jump, 1); }

// Compresses rows from rowAt into a JPEG at out (a file or, when out is
// null, memory at *memory/*memorySize).
template <typename RowFn>
bool compress(FILE* out, unsigned char** memory, unsigned long* memorySize, int w, int h, JpegKind kind,
              int quality, RowFn rowAt) {
  const int components = kind == JpegKind::Grey ? 1 : kind == JpegKind::Cmyk ? 4 : 3;
  jpeg_compress_struct c {};
  JpegError err {};
  c.err = jpeg_std_error(&err.mgr);
  // Set after jpeg_std_error, which fills in the default handlers and would overwrite it.
  err.mgr.error_exit = onJpegError;
  // Built before setjmp, so that a jump back leaves it intact and the early return frees it.
  std::vector<JSAMPLE> row(static_cast<size_t>(w) * static_cast<size_t>(components));
  if (setjmp(err.jump)) {
    jpeg_destroy_compress(&c);
    return false;
  }
  jpeg_create_compress(&c);
  if (out) jpeg_stdio_dest(&c, out);
  else jpeg_mem_dest(&c, memory, memorySize);
  c.image_width = static_cast<JDIMENSION>(w);
  c.image_height = static_cast<JDIMENSION>(h);
  c.input_components = components;
  c.in_color_space = kind == JpegKind::Grey ? JCS_GRAYSCALE : kind == JpegKind::Cmyk ? JCS_CMYK : JCS_RGB;
  // The defaults depend on in_color_space, so that is set first. They also reset the quality and
  // the scan script, so the next two calls must follow.
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, quality, TRUE);
  if (kind == JpegKind::Progressive) jpeg_simple_progression(&c);
  jpeg_start_compress(&c, TRUE);
  // jpeg_write_scanlines advances next_scanline. The one buffer is reused, so a byte that rowAt
  // leaves unset keeps the value of the row before.
  while (c.next_scanline < c.image_height) {
    rowAt(static_cast<int>(c.next_scanline), row.data());
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&c, rows, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  return true;
}

}  // namespace

std::string MeterPicture(int w, int h) {
  // Rows are padded to 4 bytes: 9 pixels are 36 bits, (36 + 31) / 32 gives 2 words, so 8 bytes.
  const size_t stride = static_cast<size_t>((w * 4 + 31) / 32 * 4);
  // 118 is 14 bytes of file header, 40 of info header and 16 palette entries of 4. The zero fill
  // leaves the compression field at 0, uncompressed.
  std::string b(118 + stride * static_cast<size_t>(h < 0 ? -h : h), '\0');
  b[0] = 'B', b[1] = 'M';
  PutLe32(b, 2, static_cast<uint32_t>(b.size()));
  PutLe32(b, 10, 118);
  PutLe32(b, 14, 40);
  PutLe32(b, 18, static_cast<uint32_t>(w));
  PutLe32(b, 22, static_cast<uint32_t>(h));
  PutLe16(b, 26, 1);
  PutLe16(b, 28, 4);
  PutLe32(b, 46, 16);
  // 17 * i spreads 16 levels over 0 to 255: entry 1 is 0x111111, entry 15 is 0xFFFFFF.
  for (uint32_t i = 0; i < 16; ++i) PutLe32(b, 54 + 4 * i, 17 * i * 0x010101u);
  // Diagonal bands of grey.
  for (size_t i = 118; i < b.size(); ++i) b[i] = static_cast<char>(((i / 7) % 16) * 0x11);
  return b;
}

std::string RleBitmapClaiming(int w, int h, int runs) {
  std::string f(54 + 1024, '\0');
  f[0] = 'B', f[1] = 'M';
  PutLe32(f, 10, 54 + 1024);
  PutLe32(f, 14, 40);
  PutLe32(f, 18, static_cast<uint32_t>(w));
  PutLe32(f, 22, static_cast<uint32_t>(h));
  PutLe16(f, 26, 1);
  PutLe16(f, 28, 8);
  PutLe32(f, 30, 1);  // BI_RLE8
  PutLe32(f, 46, 256);
  for (uint32_t i = 0; i < 256; ++i) PutLe32(f, 54 + 4 * i, i * 0x010101u);
  // A run is two bytes, count and palette index: 86 runs add 172 bytes and stand for 21,930
  // pixels. From i = 86 the index wraps, 258 becoming 2.
  for (int i = 0; i < runs; ++i) {
    f += static_cast<char>(255);
    f += static_cast<char>(i * 3 & 0xFF);
  }
  f += std::string("\0\1", 2);  // end of picture
  // Both sizes are known only now that the runs are in: by default 1,252 for the file and 174 for
  // its pixel data.
  PutLe32(f, 2, static_cast<uint32_t>(f.size()));
  PutLe32(f, 34, static_cast<uint32_t>(f.size() - 54 - 1024));
  return f;
}

std::string ProgressiveJpegClaiming(int w, int h) {
  unsigned char* memory = nullptr;
  unsigned long size = 0;
  const bool made = compress(nullptr, &memory, &size, 16, 16, JpegKind::Progressive, 75, [](int y, JSAMPLE* row) {
    for (int x = 0; x < 16; ++x) {
      row[3 * x] = static_cast<JSAMPLE>(x * 16);
      row[3 * x + 1] = static_cast<JSAMPLE>(y * 16);
      row[3 * x + 2] = 128;
    }
  });
  std::string b = made ? std::string(reinterpret_cast<const char*>(memory), size) : std::string();
  // jpeg_mem_dest allocates with malloc and leaves the buffer to its caller.
  std::free(memory);
  const size_t sof = b.find("\xFF\xC2");
  if (sof == std::string::npos) return {};
  // The marker, a 2-byte length and the precision byte come first, so the height is at 5 and the
  // width at 7, high byte first. 30000 is stored as 75 30 in hex; only the low 16 bits of a size
  // fit.
  b[sof + 5] = static_cast<char>(h >> 8), b[sof + 6] = static_cast<char>(h & 0xFF);
  b[sof + 7] = static_cast<char>(w >> 8), b[sof + 8] = static_cast<char>(w & 0xFF);
  return b;
}

std::string PngClaiming(int w, int h) {
  std::string png("\x89PNG\r\n\x1A\n", 8);
  std::string header;
  putBe32(header, static_cast<uint32_t>(w));
  putBe32(header, static_cast<uint32_t>(h));
  header += std::string("\x08\x06\x00\x00\x00", 5);  // 8 bits, RGBA, deflate, filter 0, not interlaced
  pngChunk(png, "IHDR", header);
  // One row of grey pixels (filter byte 0), compressed.
  const std::string row = std::string(1, '\0') + std::string(64, '\x80');
  // The row is 65 bytes, the filter byte and 16 RGBA pixels. compressBound gives the worst case;
  // compress2 then sets packedSize to the bytes used, and only those go into IDAT.
  std::vector<Bytef> packed(compressBound(static_cast<uLong>(row.size())));
  uLongf packedSize = static_cast<uLongf>(packed.size());
  compress2(packed.data(), &packedSize, reinterpret_cast<const Bytef*>(row.data()), static_cast<uLong>(row.size()), 9);
  pngChunk(png, "IDAT", std::string(reinterpret_cast<const char*>(packed.data()), packedSize));
  pngChunk(png, "IEND", "");
  return png;
}

bool WriteJpeg(const std::string& path, int w, int h, JpegKind kind,
               const std::function<void(int y, uint8_t* row)>& rowAt, int quality) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool made = compress(f, nullptr, nullptr, w, h, kind, quality, rowAt);
  // Closed even after a failed compress. The result counts because buffered bytes may reach the
  // disk only here; on failure the partial file stays.
  const bool closed = std::fclose(f) == 0;
  return made && closed;
}

bool WritePhotoJpeg(const std::string& path, int w, int h, bool progressive, int quality) {
  const JpegKind kind = progressive ? JpegKind::Progressive : JpegKind::Baseline;
  return WriteJpeg(path, w, h, kind, [w](int y, uint8_t* row) {
    for (int x = 0; x < w; ++x) {
      // Smooth fields with fine detail, as in a photo.
      const double a = std::sin(x / 211.0 + y / 97.0), b = std::cos(x / 53.0 - y / 171.0);
      // Wrapping 32-bit products give noise that is the same on every run; the top five bits make
      // detail 0 to 31. At x = 1, y = 0 it is 19 and the pixel becomes (147, 198, 78).
      const uint32_t hash = static_cast<uint32_t>(x) * 2654435761u ^ static_cast<uint32_t>(y) * 40503u;
      const int detail = static_cast<int>(hash >> 27);
      row[3 * x] = static_cast<JSAMPLE>(std::clamp(128 + static_cast<int>(90 * a) + detail, 0, 255));
      row[3 * x + 1] = static_cast<JSAMPLE>(std::clamp(128 + static_cast<int>(90 * b) - detail, 0, 255));
      // Blue can leave the range: 128 + 120 + 15 is 263, which the clamp brings to 255.
      row[3 * x + 2] = static_cast<JSAMPLE>(std::clamp(128 + static_cast<int>(60 * (a - b)) + detail / 2, 0, 255));
    }
  }, quality);
}

void PutLe16(std::string& b, size_t at, uint32_t v) {
  b[at] = static_cast<char>(v & 0xFF);
  b[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}

void PutLe32(std::string& b, size_t at, uint32_t v) {
  PutLe16(b, at, v & 0xFFFF);
  PutLe16(b, at + 2, v >> 16);
}

bool WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Flushing here lets a failed write show in the result. If the file did not open, the stream has
  // already failed and this gives false too.
  return static_cast<bool>(out.flush());
}

}  // namespace picturefixtures
