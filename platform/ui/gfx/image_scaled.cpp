// Pictures decoded straight at a smaller size: JPEG through libjpeg, PNG
// through libpng, BMP read here, each streaming its rows into BoxScaler.

#include "platform/ui/gfx/image_scaled.h"

#include <cairo.h>
#include <jpeglib.h>
#include <jerror.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "platform/ui/gfx/image_at_size.h"

namespace ui::scaled {

namespace {

// ---------------------------------------------------------------------------
// The average over the wanted size. Each pixel (x, y) of the source falls
// into target pixel (x * tw / sw, y * th / sh); a target pixel is the mean of
// the premultiplied pixels that fall into it, counted over its whole area,
// so pixels never delivered (the gaps a run-length bitmap skips) count as
// transparent. Rows may come in any order and in parts (the passes of an
// interlaced PNG).

// The most source pixels one target pixel may average: its sums of 8-bit
// values stay within 32 bits.
constexpr uint64_t kMaxCellArea = 0xFFFFFFFFu / 255;

int64_t ceilDiv(int64_t a, int64_t b) { return (a + b - 1) / b; }

class BoxScaler {
 public:
  // Sums for tw x th; the caller has made sure the cells are small enough
  // (CellsFit).
  BoxScaler(int sw, int sh, int tw, int th)
      : sw_(sw), sh_(sh), tw_(tw), th_(th), sums_(static_cast<size_t>(tw) * th * 4, 0), colOf_(sw),
        colCount_(tw, 0), rowCount_(th, 0) {
    for (int x = 0; x < sw; ++x) {
      colOf_[x] = static_cast<uint16_t>(static_cast<int64_t>(x) * tw / sw);
      ++colCount_[colOf_[x]];
    }
    for (int y = 0; y < sh; ++y) ++rowCount_[rowOf(y)];
  }

  static bool CellsFit(int sw, int sh, int tw, int th) {
    return static_cast<uint64_t>(ceilDiv(sw, tw)) * static_cast<uint64_t>(ceilDiv(sh, th)) <= kMaxCellArea;
  }

  // Adds `count` pixels of source row y, 3 channels (RGB, opaque) or 4
  // (RGBA, not premultiplied) each, standing at columns x0, x0 + step, ...
  void AddRow(int y, const uint8_t* px, int channels, int count, int x0 = 0, int step = 1) {
    if (y < 0 || y >= sh_) return;
    uint32_t* row = &sums_[static_cast<size_t>(rowOf(y)) * tw_ * 4];
    for (int i = 0, x = x0; i < count && x < sw_; ++i, x += step, px += channels) {
      uint32_t* s = row + static_cast<size_t>(colOf_[x]) * 4;
      const uint32_t a = channels == 4 ? px[3] : 255;
      if (a == 255) {
        s[0] += px[0], s[1] += px[1], s[2] += px[2], s[3] += 255;
      } else if (a != 0) {
        s[0] += (px[0] * a + 127) / 255, s[1] += (px[1] * a + 127) / 255, s[2] += (px[2] * a + 127) / 255;
        s[3] += a;
      }
    }
  }

  // The averages as a premultiplied ARGB32 surface; null when cairo cannot
  // make it.
  cairo_surface_t* Finish() const {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, tw_, th_);
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
      cairo_surface_destroy(s);
      return nullptr;
    }
    cairo_surface_flush(s);
    unsigned char* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    for (int ty = 0; ty < th_; ++ty) {
      uint32_t* out = reinterpret_cast<uint32_t*>(data + static_cast<size_t>(ty) * stride);
      const uint32_t* sum = &sums_[static_cast<size_t>(ty) * tw_ * 4];
      for (int tx = 0; tx < tw_; ++tx, sum += 4) {
        const uint64_t area = static_cast<uint64_t>(colCount_[tx]) * rowCount_[ty];
        auto mean = [area](uint32_t v) { return area ? static_cast<uint32_t>((v + area / 2) / area) : 0u; };
        const uint32_t a = mean(sum[3]);
        out[tx] = (a << 24) | (std::min(mean(sum[0]), a) << 16) | (std::min(mean(sum[1]), a) << 8) |
                  std::min(mean(sum[2]), a);
      }
    }
    cairo_surface_mark_dirty(s);
    return s;
  }

 private:
  int rowOf(int y) const { return static_cast<int>(static_cast<int64_t>(y) * th_ / sh_); }

  int sw_, sh_, tw_, th_;
  std::vector<uint32_t> sums_;
  std::vector<uint16_t> colOf_;
  std::vector<uint32_t> colCount_, rowCount_;
};

// The size the sums are taken at: the wanted size, or (for a wanted size of a
// few pixels from a huge picture, whose cells would overflow the sums) the
// nearest larger one that fits, scaled the rest of the way afterwards.
Size sumsSize(Size source, Size want) {
  Size s = want;
  while (!BoxScaler::CellsFit(source.cx, source.cy, s.cx, s.cy))
    s = Size(std::min(source.cx, s.cx * 2), std::min(source.cy, s.cy * 2));
  return s;
}

// The finished sums at the wanted size.
cairo_surface_t* finishAt(const BoxScaler& scaler, Size summed, Size want) {
  cairo_surface_t* s = scaler.Finish();
  if (!s || summed == want) return s;
  Image at = Image::FromSurface(s).Scaled(want.cx, want.cy, ScaleFilter::Best);
  cairo_surface_destroy(s);
  return at ? cairo_surface_reference(at.Surface()) : nullptr;
}

Decoded fail(ImageStatus status, std::string detail) {
  Decoded d;
  d.status = status;
  d.detail = std::move(detail);
  return d;
}

Decoded tooLarge(Size own) {
  return fail(ImageStatus::Corrupt,
              "picture too large: " + std::to_string(own.cx) + " x " + std::to_string(own.cy) + " pixels");
}

// The wanted size for the picture's own, each side at most its own; none when
// that is the picture's own size (or sizeFor gives nothing usable).
std::optional<Size> smallerSize(Size own, const std::function<Size(Size)>& sizeFor) {
  if (!sizeFor) return std::nullopt;
  const Size want = sizeFor(own);
  if (want.cx <= 0 || want.cy <= 0) return std::nullopt;
  const Size s(std::min(want.cx, own.cx), std::min(want.cy, own.cy));
  if (s == own) return std::nullopt;
  return s;
}

Decoded whole() {
  Decoded d;
  d.wantsWhole = true;
  return d;
}

// Reads the file in 64 KB pieces.
class FileReader {
 public:
  explicit FileReader(int fd) : fd_(fd), buffer_(64 * 1024) {}

  // n bytes, or false at the file's end or a read error.
  bool Read(void* out, size_t n) {
    auto* o = static_cast<uint8_t*>(out);
    while (n > 0) {
      if (pos_ == end_ && !fill()) return false;
      const size_t k = std::min(n, end_ - pos_);
      std::memcpy(o, buffer_.data() + pos_, k);
      pos_ += k, o += k, n -= k;
    }
    return true;
  }
  bool SeekTo(uint64_t offset) {
    if (::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0) return false;
    pos_ = end_ = 0;
    offset_ = offset;
    return true;
  }
  uint64_t Offset() const { return offset_ - (end_ - pos_); }

 private:
  bool fill() {
    ssize_t n;
    do n = ::read(fd_, buffer_.data(), buffer_.size());
    while (n < 0 && errno == EINTR);
    if (n <= 0) return false;
    pos_ = 0;
    end_ = static_cast<size_t>(n);
    offset_ += static_cast<uint64_t>(n);
    return true;
  }

  int fd_;
  std::vector<uint8_t> buffer_;
  size_t pos_ = 0, end_ = 0;
  uint64_t offset_ = 0;
};

constexpr const char* kDataEndsEarly = "the picture's data ends early";

// ---------------------------------------------------------------------------
// JPEG

// libjpeg's error manager first, so that its pointer is this one's.
struct JpegError {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

// libjpeg's source manager first, likewise.
struct JpegSource {
  jpeg_source_mgr mgr;
  int fd;
  JOCTET buffer[64 * 1024];
};

struct JpegContext {
  jpeg_decompress_struct info {};
  JpegError error {};
  JpegSource source {};
  std::unique_ptr<BoxScaler> scaler;
  std::vector<JSAMPLE> row;
  std::vector<uint8_t> rgb;
  long budget = kMaxDecodeMemory;  // what the coefficients may take
};

void onJpegError(j_common_ptr c) {
  auto* error = reinterpret_cast<JpegError*>(c->err);
  c->err->format_message(c, error->message);
  std::longjmp(error->jump, 1);
}
void onJpegMessage(j_common_ptr, int) {}  // warnings of damaged data: the decode goes on as libjpeg can

void jpegInit(j_decompress_ptr) {}
void jpegTerm(j_decompress_ptr) {}
boolean jpegFill(j_decompress_ptr c) {
  auto* src = reinterpret_cast<JpegSource*>(c->src);
  ssize_t n;
  do n = ::read(src->fd, src->buffer, sizeof src->buffer);
  while (n < 0 && errno == EINTR);
  // A file that ends early fails at once instead of being decoded whole
  // from nothing.
  if (n <= 0) ERREXIT(c, JERR_INPUT_EOF);
  src->mgr.next_input_byte = src->buffer;
  src->mgr.bytes_in_buffer = static_cast<size_t>(n);
  return TRUE;
}
void jpegSkip(j_decompress_ptr c, long n) {
  while (n > static_cast<long>(c->src->bytes_in_buffer)) {
    n -= static_cast<long>(c->src->bytes_in_buffer);
    jpegFill(c);
  }
  if (n > 0) {
    c->src->next_input_byte += n;
    c->src->bytes_in_buffer -= static_cast<size_t>(n);
  }
}

Decoded decodeJpeg(int fd, const std::function<Size(Size)>& sizeFor) {
  // Everything libjpeg's error exit may leave behind lives in the context,
  // reached through a pointer that does not change after setjmp.
  const auto ctx = std::make_unique<JpegContext>();
  jpeg_decompress_struct& c = ctx->info;
  c.err = jpeg_std_error(&ctx->error.mgr);
  ctx->error.mgr.error_exit = onJpegError;
  ctx->error.mgr.emit_message = onJpegMessage;
  if (setjmp(ctx->error.jump)) {
    const Size own(static_cast<int>(c.image_width), static_cast<int>(c.image_height));
    const bool overBudget = ctx->error.mgr.msg_code == JERR_NO_BACKING_STORE;
    jpeg_destroy_decompress(&c);
    if (overBudget)
      return fail(ImageStatus::Corrupt,
                  "picture too large to decode: " + std::to_string(own.cx) + " x " + std::to_string(own.cy) +
                      " pixels need more than " + std::to_string(ctx->budget >> 20) + " MB at once");
    return fail(ImageStatus::Corrupt, ctx->error.message);
  }
  jpeg_create_decompress(&c);
  ctx->source.fd = fd;
  ctx->source.mgr.init_source = jpegInit;
  ctx->source.mgr.fill_input_buffer = jpegFill;
  ctx->source.mgr.skip_input_data = jpegSkip;
  ctx->source.mgr.resync_to_restart = jpeg_resync_to_restart;
  ctx->source.mgr.term_source = jpegTerm;
  c.src = &ctx->source.mgr;
  jpeg_read_header(&c, TRUE);
  const Size own(static_cast<int>(c.image_width), static_cast<int>(c.image_height));
  if (ClaimsTooMuch(own.cx, own.cy)) {
    jpeg_destroy_decompress(&c);
    return tooLarge(own);
  }
  const std::optional<Size> want = smallerSize(own, sizeFor);
  if (!want) {
    jpeg_destroy_decompress(&c);
    return whole();
  }
  // The largest reduction that still leaves at least the wanted size.
  c.scale_num = 1;
  c.scale_denom = 1;
  for (unsigned d = 8; d > 1; d /= 2)
    if (ceilDiv(own.cx, d) >= want->cx && ceilDiv(own.cy, d) >= want->cy) {
      c.scale_denom = d;
      break;
    }
  // The result is an average of many pixels: the fast transform and plain
  // upsampling cost nothing visible there.
  c.dct_method = JDCT_IFAST;
  c.do_fancy_upsampling = FALSE;
  const bool cmyk = c.jpeg_color_space == JCS_CMYK || c.jpeg_color_space == JCS_YCCK;
  const bool grey = c.jpeg_color_space == JCS_GRAYSCALE;
  c.out_color_space = cmyk ? JCS_CMYK : grey ? JCS_GRAYSCALE : JCS_RGB;
  // A progressive picture keeps all its coefficients: beyond the file's
  // budget the decoder stops ("backing store not supported") instead of
  // allocating.
  struct stat file {};
  if (fstat(fd, &file) == 0) ctx->budget = DecodeMemoryBudget(file.st_size);
  c.mem->max_memory_to_use = ctx->budget;
  jpeg_start_decompress(&c);
  const Size out(static_cast<int>(c.output_width), static_cast<int>(c.output_height));
  const Size summed = sumsSize(out, *want);
  ctx->scaler = std::make_unique<BoxScaler>(out.cx, out.cy, summed.cx, summed.cy);
  ctx->row.resize(static_cast<size_t>(out.cx) * static_cast<size_t>(c.output_components));
  if (cmyk || grey) ctx->rgb.resize(static_cast<size_t>(out.cx) * 3);
  while (c.output_scanline < c.output_height) {
    const int y = static_cast<int>(c.output_scanline);
    JSAMPROW rows[1] = {ctx->row.data()};
    if (jpeg_read_scanlines(&c, rows, 1) != 1) break;
    const uint8_t* rgb = ctx->row.data();
    if (cmyk) {
      // Adobe's CMYK JPEGs store the inks inverted.
      const bool inverted = c.saw_Adobe_marker;
      for (int x = 0; x < out.cx; ++x) {
        const uint8_t* p = &ctx->row[static_cast<size_t>(x) * 4];
        const unsigned k = inverted ? p[3] : 255u - p[3];
        for (int i = 0; i < 3; ++i)
          ctx->rgb[static_cast<size_t>(x) * 3 + i] = static_cast<uint8_t>((inverted ? p[i] : 255u - p[i]) * k / 255);
      }
      rgb = ctx->rgb.data();
    } else if (grey) {
      for (size_t x = 0; x < static_cast<size_t>(out.cx); ++x) std::memset(&ctx->rgb[x * 3], ctx->row[x], 3);
      rgb = ctx->rgb.data();
    }
    ctx->scaler->AddRow(y, rgb, 3, out.cx);
  }
  jpeg_destroy_decompress(&c);
  Decoded d;
  d.surface = finishAt(*ctx->scaler, summed, *want);
  if (!d.surface) return fail(ImageStatus::Corrupt, "image too large");
  return d;
}

// ---------------------------------------------------------------------------
// PNG

struct PngContext {
  explicit PngContext(int fd) : reader(fd) {}
  ~PngContext() { png_destroy_read_struct(&png, &info, nullptr); }
  png_structp png = nullptr;
  png_infop info = nullptr;
  FileReader reader;
  std::string message;
  std::unique_ptr<BoxScaler> scaler;
  std::vector<uint8_t> row;
};

void onPngError(png_structp png, png_const_charp message) {
  static_cast<PngContext*>(png_get_error_ptr(png))->message = message ? message : "damaged picture";
  png_longjmp(png, 1);
}
void onPngWarning(png_structp, png_const_charp) {}
void pngRead(png_structp png, png_bytep out, size_t n) {
  if (!static_cast<PngContext*>(png_get_io_ptr(png))->reader.Read(out, n)) png_error(png, kDataEndsEarly);
}

Decoded decodePng(int fd, const std::function<Size(Size)>& sizeFor) {
  const auto ctx = std::make_unique<PngContext>(fd);
  ctx->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, ctx.get(), onPngError, onPngWarning);
  if (ctx->png) ctx->info = png_create_info_struct(ctx->png);
  if (!ctx->png || !ctx->info) return fail(ImageStatus::Corrupt, "out of memory");
  if (setjmp(png_jmpbuf(ctx->png))) return fail(ImageStatus::Corrupt, ctx->message);
  png_set_read_fn(ctx->png, ctx.get(), pngRead);
  png_read_info(ctx->png, ctx->info);
  const Size own(static_cast<int>(png_get_image_width(ctx->png, ctx->info)),
                 static_cast<int>(png_get_image_height(ctx->png, ctx->info)));
  if (ClaimsTooMuch(own.cx, own.cy)) return tooLarge(own);
  const std::optional<Size> want = smallerSize(own, sizeFor);
  if (!want) return whole();
  // Every kind of PNG as 8-bit RGBA rows.
  png_set_expand(ctx->png);
  png_set_strip_16(ctx->png);
  png_set_gray_to_rgb(ctx->png);
  png_set_filler(ctx->png, 0xFF, PNG_FILLER_AFTER);
  // The passes of an interlaced picture are taken as they come (each a
  // sub-picture whose pixels stand at known places), not assembled.
  const bool interlaced = png_get_interlace_type(ctx->png, ctx->info) == PNG_INTERLACE_ADAM7;
  png_read_update_info(ctx->png, ctx->info);
  if (png_get_rowbytes(ctx->png, ctx->info) != static_cast<size_t>(own.cx) * 4)
    return fail(ImageStatus::UnsupportedFormat, "unexpected PNG layout");
  const Size summed = sumsSize(own, *want);
  ctx->scaler = std::make_unique<BoxScaler>(own.cx, own.cy, summed.cx, summed.cy);
  ctx->row.resize(static_cast<size_t>(own.cx) * 4);
  for (int pass = 0; pass < (interlaced ? 7 : 1); ++pass) {
    const int cols = interlaced ? static_cast<int>(PNG_PASS_COLS(own.cx, pass)) : own.cx;
    const int rows = interlaced ? static_cast<int>(PNG_PASS_ROWS(own.cy, pass)) : own.cy;
    if (cols == 0 || rows == 0) continue;  // libpng skips an empty pass
    const int x0 = interlaced ? static_cast<int>(PNG_PASS_START_COL(pass)) : 0;
    const int step = interlaced ? 1 << PNG_PASS_COL_SHIFT(pass) : 1;
    for (int r = 0; r < rows; ++r) {
      png_read_row(ctx->png, ctx->row.data(), nullptr);
      const int y = interlaced ? static_cast<int>(PNG_ROW_FROM_PASS_ROW(r, pass)) : r;
      ctx->scaler->AddRow(y, ctx->row.data(), 4, cols, x0, step);
    }
  }
  Decoded d;
  d.surface = finishAt(*ctx->scaler, summed, *want);
  if (!d.surface) return fail(ImageStatus::Corrupt, "image too large");
  return d;
}

// ---------------------------------------------------------------------------
// BMP

uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

// One channel of a bit-field pixel: its bits, widened to 8 bits.
struct Field {
  uint32_t mask = 0;
  int shift = 0, bits = 0;
  explicit Field(uint32_t m = 0) : mask(m) {
    if (!m) return;
    while (!(m & 1)) m >>= 1, ++shift;
    while (m & 1) m >>= 1, ++bits;
  }
  uint8_t of(uint32_t v, uint8_t none) const {
    if (!bits) return none;
    const uint32_t c = (v & mask) >> shift;
    if (bits >= 8) return static_cast<uint8_t>(c >> (bits - 8));
    return static_cast<uint8_t>(c * 255 / ((1u << bits) - 1));
  }
};

enum : uint32_t { kBiRgb = 0, kBiRle8 = 1, kBiRle4 = 2, kBiBitfields = 3, kBiAlphaBitfields = 6 };

Decoded decodeBmp(int fd, const std::function<Size(Size)>& sizeFor) {
  FileReader in(fd);
  uint8_t file[14], head[124] = {};
  if (!in.Read(file, sizeof file) || file[0] != 'B' || file[1] != 'M' || !in.Read(head, 4))
    return fail(ImageStatus::Corrupt, kDataEndsEarly);
  const uint32_t headSize = le32(head);
  const bool core = headSize == 12;
  if (!core && headSize != 40 && headSize != 52 && headSize != 56 && headSize != 64 && headSize != 108 &&
      headSize != 124)
    return fail(ImageStatus::UnsupportedFormat, "bitmap header of " + std::to_string(headSize) + " bytes");
  if (!in.Read(head + 4, headSize - 4)) return fail(ImageStatus::Corrupt, kDataEndsEarly);
  const int64_t width = core ? le16(head + 4) : static_cast<int32_t>(le32(head + 4));
  const int64_t height = core ? le16(head + 6) : static_cast<int32_t>(le32(head + 8));
  const int bits = core ? le16(head + 10) : le16(head + 14);
  uint32_t compression = core ? kBiRgb : le32(head + 16);
  // OS/2's 64-byte header numbers its own compressions 3 and 4 (Huffman, RLE24).
  if (headSize == 64 && (compression == 3 || compression == 4))
    return fail(ImageStatus::UnsupportedFormat, "OS/2 bitmap compression");
  const bool topDown = height < 0;
  const Size own(static_cast<int>(std::clamp<int64_t>(width, 0, kMaxImageSide + 1)),
                 static_cast<int>(std::clamp<int64_t>(topDown ? -height : height, 0, kMaxImageSide + 1)));
  if (ClaimsTooMuch(own.cx, own.cy)) return tooLarge(own);
  const bool rle = (compression == kBiRle8 && bits == 8) || (compression == kBiRle4 && bits == 4);
  const bool fields = (compression == kBiBitfields || compression == kBiAlphaBitfields) && (bits == 16 || bits == 32);
  const bool plain = compression == kBiRgb && (bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 ||
                                               bits == 32);
  if (!rle && !fields && !plain)
    return fail(ImageStatus::UnsupportedFormat,
                "bitmap of " + std::to_string(bits) + " bits, compression " + std::to_string(compression));
  if (rle && topDown) return fail(ImageStatus::Corrupt, "run-length coded bitmap stored top-down");

  // Bit fields: in the header from 52 bytes on, else after it.
  Field red(0x7C00), green(0x03E0), blue(0x001F), alpha;
  if (bits == 32 && plain) red = Field(0x00FF0000), green = Field(0x0000FF00), blue = Field(0x000000FF);
  if (fields) {
    uint8_t masks[16] = {};
    if (headSize >= 52) {
      std::memcpy(masks, head + 40, headSize >= 56 ? 16 : 12);
    } else if (!in.Read(masks, compression == kBiAlphaBitfields ? 16 : 12)) {
      return fail(ImageStatus::Corrupt, kDataEndsEarly);
    }
    red = Field(le32(masks)), green = Field(le32(masks + 4)), blue = Field(le32(masks + 8)),
    alpha = Field(le32(masks + 12));
  }
  // The palette: the colours used, else 2^bits; never more than 256.
  uint8_t palette[256][4] = {};
  if (bits <= 8) {
    const uint32_t used = core ? 0 : le32(head + 32);
    const uint32_t count = std::min<uint32_t>(used ? used : 1u << bits, 256);
    const size_t entry = core ? 3 : 4;
    for (uint32_t i = 0; i < count; ++i)
      if (!in.Read(palette[i], entry)) return fail(ImageStatus::Corrupt, kDataEndsEarly);
  }
  const uint32_t offset = le32(file + 10);
  if (offset != 0 && offset != in.Offset() && !in.SeekTo(offset))
    return fail(ImageStatus::Corrupt, kDataEndsEarly);

  const std::optional<Size> want = smallerSize(own, sizeFor);
  if (!want) return whole();
  const Size summed = sumsSize(own, *want);
  BoxScaler scaler(own.cx, own.cy, summed.cx, summed.cy);
  std::vector<uint8_t> rgba(static_cast<size_t>(own.cx) * 4);
  auto put = [&](int x, const uint8_t* bgr) {
    uint8_t* p = &rgba[static_cast<size_t>(x) * 4];
    p[0] = bgr[2], p[1] = bgr[1], p[2] = bgr[0], p[3] = 255;
  };
  const auto imageRow = [&](int64_t fileRow) { return static_cast<int>(topDown ? fileRow : own.cy - 1 - fileRow); };

  if (!rle) {
    const size_t stride = static_cast<size_t>((static_cast<int64_t>(bits) * own.cx + 31) / 32 * 4);
    std::vector<uint8_t> raw(stride);
    for (int64_t r = 0; r < own.cy; ++r) {
      if (!in.Read(raw.data(), stride)) return fail(ImageStatus::Corrupt, kDataEndsEarly);
      for (int x = 0; x < own.cx; ++x) {
        if (bits <= 8) {
          const int perByte = 8 / bits;
          const unsigned index =
              (raw[static_cast<size_t>(x / perByte)] >> (8 - bits * (x % perByte + 1))) & ((1u << bits) - 1);
          put(x, palette[index]);
        } else if (bits == 24) {
          put(x, &raw[static_cast<size_t>(x) * 3]);
        } else {
          const uint8_t* at = &raw[static_cast<size_t>(x) * static_cast<size_t>(bits / 8)];
          const uint32_t v = bits == 16 ? le16(at) : le32(at);
          uint8_t* p = &rgba[static_cast<size_t>(x) * 4];
          p[0] = red.of(v, 0), p[1] = green.of(v, 0), p[2] = blue.of(v, 0), p[3] = alpha.of(v, 255);
        }
      }
      scaler.AddRow(imageRow(r), rgba.data(), 4, own.cx);
    }
  } else {
    // Run-length coded, bottom-up: pixels that no run reaches stay
    // transparent. Each row goes to the sums when the codes leave it.
    const bool four = bits == 4;
    std::fill(rgba.begin(), rgba.end(), uint8_t {0});
    int64_t r = 0, x = 0;
    bool touched = false;
    auto endRow = [&] {
      if (touched) scaler.AddRow(imageRow(r), rgba.data(), 4, own.cx);
      std::fill(rgba.begin(), rgba.end(), uint8_t {0});
      touched = false;
    };
    auto pixel = [&](unsigned index) {
      if (x < own.cx) put(static_cast<int>(x), palette[index & 0xFF]), touched = true;
      ++x;
    };
    while (r < own.cy) {
      uint8_t code[2];
      if (!in.Read(code, 2)) return fail(ImageStatus::Corrupt, kDataEndsEarly);
      if (code[0] > 0) {
        for (int i = 0; i < code[0] && x < own.cx; ++i) pixel(four ? (i % 2 ? code[1] & 0x0F : code[1] >> 4) : code[1]);
        continue;
      }
      if (code[1] == 0) {  // end of row
        endRow();
        ++r, x = 0;
      } else if (code[1] == 1) {  // end of picture
        endRow();
        break;
      } else if (code[1] == 2) {  // move right and up
        uint8_t delta[2];
        if (!in.Read(delta, 2)) return fail(ImageStatus::Corrupt, kDataEndsEarly);
        if (delta[1] > 0) endRow();
        r += delta[1], x += delta[0];
      } else {  // code[1] pixels as they are, padded to a 16-bit boundary
        const int n = code[1];
        uint8_t literal[256];
        const size_t bytes = four ? static_cast<size_t>((n + 3) / 4 * 2) : static_cast<size_t>((n + 1) / 2 * 2);
        if (!in.Read(literal, bytes)) return fail(ImageStatus::Corrupt, kDataEndsEarly);
        for (int i = 0; i < n; ++i) pixel(four ? (i % 2 ? literal[i / 2] & 0x0F : literal[i / 2] >> 4) : literal[i]);
      }
    }
  }
  Decoded d;
  d.surface = finishAt(scaler, summed, *want);
  if (!d.surface) return fail(ImageStatus::Corrupt, "image too large");
  return d;
}

}  // namespace

bool ClaimsTooMuch(int width, int height) {
  return width <= 0 || height <= 0 || width > kMaxImageSide || height > kMaxImageSide ||
         static_cast<int64_t>(width) * height > kMaxImagePixels;
}

Decoded DecodeAtSize(int fd, PictureFormat format, const std::function<Size(Size)>& sizeFor) {
  if (::lseek(fd, 0, SEEK_SET) != 0) return fail(ImageStatus::Unreadable, "read error");
  switch (format) {
    case PictureFormat::Jpeg: return decodeJpeg(fd, sizeFor);
    case PictureFormat::Png: return decodePng(fd, sizeFor);
    case PictureFormat::Bmp: return decodeBmp(fd, sizeFor);
  }
  return fail(ImageStatus::UnsupportedFormat, "");
}

}  // namespace ui::scaled
