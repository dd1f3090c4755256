// Saving images (JPEG, PNG and 24-bit BMP through gdk-pixbuf; 32-bit and
// 16-grey BMP as plain uncompressed bitmaps), scaling and cropping.

#include <cairo.h>
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "platform/ui/gfx/image.h"

namespace ui {

namespace {

// Straight (not premultiplied) RGBA of one pixel of an ARGB32 surface.
struct Rgba {
  uint8_t r, g, b, a;
};

// Undoes premultiplying with rounding to nearest: a stored channel of 64 at alpha 128 gives (64 *
// 255 + 64) / 128 = 128. The cap at 255 matters for a channel stored larger than its alpha, which
// would otherwise wrap when narrowed to a byte.
Rgba unpremultiply(uint32_t v) {
  const uint32_t a = v >> 24;
  // Also keeps the division below from dividing by zero.
  if (a == 0) return {0, 0, 0, 0};
  auto un = [a](uint32_t c) { return static_cast<uint8_t>(std::min<uint32_t>(255, (c * 255 + a / 2) / a)); };
  return {un((v >> 16) & 0xFF), un((v >> 8) & 0xFF), un(v & 0xFF), static_cast<uint8_t>(a)};
}

// Calls f(x, y, pixel) for every pixel, pixel as stored (premultiplied ARGB;
// an RGB24 surface's pixels read as opaque).
template <typename F>
void forEachPixel(cairo_surface_t* s, F f) {
  // Cairo may still hold pending drawing; it has to be flushed before the pixel memory is read
  // directly.
  cairo_surface_flush(s);
  // The top byte of an RGB24 pixel is undefined in cairo, so it is forced to 0xFF below instead of
  // being read as alpha.
  const bool rgb24 = cairo_image_surface_get_format(s) == CAIRO_FORMAT_RGB24;
  const unsigned char* data = cairo_image_surface_get_data(s);
  const int stride = cairo_image_surface_get_stride(s);
  const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
  for (int y = 0; y < h; ++y) {
    // The stride is in bytes and may exceed w * 4, so each row is located from the byte pointer.
    const uint32_t* row = reinterpret_cast<const uint32_t*>(data + y * stride);
    for (int x = 0; x < w; ++x) f(x, y, rgb24 ? (row[x] | 0xFF000000u) : row[x]);
  }
}

// The image as a gdk-pixbuf, with alpha or as the colour over black.
GdkPixbuf* toPixbuf(const Image& img, bool alpha) {
  // Bytes per pixel in the pixbuf. Its rows may be padded too, hence the rowstride below rather
  // than width * n.
  const int n = alpha ? 4 : 3;
  GdkPixbuf* pb = gdk_pixbuf_new(GDK_COLORSPACE_RGB, alpha, 8, img.Width(), img.Height());
  if (!pb) return nullptr;
  guchar* dst = gdk_pixbuf_get_pixels(pb);
  const int stride = gdk_pixbuf_get_rowstride(pb);
  forEachPixel(img.Surface(), [&](int x, int y, uint32_t v) {
    guchar* p = dst + y * stride + x * n;
    if (alpha) {
      Rgba c = unpremultiply(v);
      p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = c.a;
    } else {
      // A premultiplied channel already equals the colour over black, so it is copied without
      // dividing by alpha.
      p[0] = (v >> 16) & 0xFF, p[1] = (v >> 8) & 0xFF, p[2] = v & 0xFF;
    }
  });
  return pb;
}

// Only "png" keeps alpha; the other types get three channels. The caller's jpegQuality is read for
// "jpeg" alone.
bool saveWithPixbuf(const Image& img, const std::string& path, const char* type, int jpegQuality,
                    std::string* error) {
  GdkPixbuf* pb = toPixbuf(img, std::string_view(type) == "png");
  if (!pb) {
    if (error) *error = "out of memory";
    return false;
  }
  GError* err = nullptr;
  gboolean ok;
  if (std::string_view(type) == "jpeg") {
    // gdk-pixbuf takes the quality as text and rejects values outside 0 to 100, so it is clamped
    // first.
    std::string q = std::to_string(std::clamp(jpegQuality, 0, 100));
    ok = gdk_pixbuf_save(pb, path.c_str(), type, &err, "quality", q.c_str(), nullptr);
  } else {
    ok = gdk_pixbuf_save(pb, path.c_str(), type, &err, nullptr);
  }
  // Released before the result is checked, so success and failure both free it.
  g_object_unref(pb);
  if (!ok) {
    if (error) *error = err ? err->message : "the image could not be written";
    if (err) g_error_free(err);
    return false;
  }
  return true;
}

// Bitmap fields are little-endian; writing byte by byte gives that order on any host.
void put16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
  b[at] = v & 0xFF;
  b[at + 1] = v >> 8;
}
void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = (v >> (8 * i)) & 0xFF;
}

// An uncompressed bottom-up bitmap: file header, information header, palette
// and rows; row(y, out) fills one row of stride bytes.
template <typename RowFn>
bool writeBmp(const std::string& path, int w, int h, int bits, const std::vector<uint32_t>& palette, RowFn row,
              std::string* error) {
  // Bits per row rounded up to whole 32-bit words, in bytes: 9 pixels of 4 bits are 36 bits, (36 +
  // 31) / 32 = 2 words, so 8 bytes.
  const uint32_t stride = ((static_cast<uint32_t>(w) * bits + 31) / 32) * 4;
  const uint32_t offset = 14 + 40 + 4 * static_cast<uint32_t>(palette.size());
  // The zero fill is relied on: header fields not set below (compression among them, 0 being
  // uncompressed), row padding, and the 4-bit rows, which are built by OR-ing nibbles in.
  std::vector<uint8_t> b(offset + stride * static_cast<uint32_t>(h), 0);
  b[0] = 'B', b[1] = 'M';
  put32(b, 2, static_cast<uint32_t>(b.size()));
  put32(b, 10, offset);
  put32(b, 14, 40);
  put32(b, 18, static_cast<uint32_t>(w));
  put32(b, 22, static_cast<uint32_t>(h));
  put16(b, 26, 1);
  put16(b, 28, static_cast<uint16_t>(bits));
  put32(b, 46, static_cast<uint32_t>(palette.size()));
  for (size_t i = 0; i < palette.size(); ++i) put32(b, 54 + 4 * i, palette[i]);
  // A positive height means bottom-up rows, so image row 0 lands in the last row of the file.
  for (int y = 0; y < h; ++y) row(y, &b[offset + stride * static_cast<uint32_t>(h - 1 - y)]);
  FILE* f = std::fopen(path.c_str(), "wb");
  bool ok = f && std::fwrite(b.data(), 1, b.size(), f) == b.size();
  // Buffered bytes may only reach the disk on closing, so a failed fclose counts as a failed
  // write.
  if (f && std::fclose(f) != 0) ok = false;
  if (!ok && error) *error = "cannot write " + path;
  return ok;
}

// The surface's rows as premultiplied ARGB words.
std::vector<uint32_t> pixels(const Image& img) {
  std::vector<uint32_t> v(static_cast<size_t>(img.Width()) * img.Height());
  const int w = img.Width();
  forEachPixel(img.Surface(), [&](int x, int y, uint32_t p) { v[static_cast<size_t>(y) * w + x] = p; });
  return v;
}

}  // namespace

bool Image::Save(const std::string& path, ImageFileFormat format, std::string* error, int jpegQuality) const {
  if (IsNull()) {
    if (error) *error = "null image";
    return false;
  }
  const int w = Width(), h = Height();
  switch (format) {
    case ImageFileFormat::Png:
      return saveWithPixbuf(*this, path, "png", 0, error);
    case ImageFileFormat::Jpeg:
      return saveWithPixbuf(*this, path, "jpeg", jpegQuality, error);
    case ImageFileFormat::Bmp24:
      return saveWithPixbuf(*this, path, "bmp", 0, error);
    case ImageFileFormat::Bmp32: {
      const std::vector<uint32_t> px = pixels(*this);
      return writeBmp(
          path, w, h, 32, {},
          [&](int y, uint8_t* out) {
            for (int x = 0; x < w; ++x, out += 4) {
              Rgba c = unpremultiply(px[static_cast<size_t>(y) * w + x]);
              out[0] = c.b, out[1] = c.g, out[2] = c.r, out[3] = c.a;
            }
          },
          error);
    }
    case ImageFileFormat::Bmp4Grey: {
      const std::vector<uint32_t> px = pixels(*this);
      std::vector<uint32_t> palette(16);
      // The grey goes into blue, green and red alike: entry 5 is 85, giving 0x555555, and entry 15
      // is 0xFFFFFF.
      for (uint32_t i = 0; i < 16; ++i) palette[i] = (17 * i) * 0x010101u;
      return writeBmp(
          path, w, h, 4, palette,
          [&](int y, uint8_t* out) {
            for (int x = 0; x < w; ++x) {
              const uint32_t v = px[static_cast<size_t>(y) * w + x];
              // Each product is truncated on its own: white gives 76 + 150 + 28 = 254, and 254 /
              // 16 = 15, so the index always fits a nibble.
              const int grey = static_cast<int>(0.3 * ((v >> 16) & 0xFF)) + static_cast<int>(0.59 * ((v >> 8) & 0xFF)) +
                               static_cast<int>(0.11 * (v & 0xFF));
              const uint8_t index = static_cast<uint8_t>(grey / 16);
              out[x / 2] |= (x % 2 == 0) ? static_cast<uint8_t>(index << 4) : index;
            }
          },
          error);
    }
  }
  // Reached only for a value outside the enum, since each case above returns.
  if (error) *error = "unknown format";
  return false;
}

Image Image::Scaled(int width, int height, ScaleFilter filter) const {
  if (IsNull() || width <= 0 || height <= 0) return Image();
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  cairo_t* cr = cairo_create(s);
  // Must come before the source is set: cairo fixes a pattern to the transformation in force at
  // that moment, and a later scale would not stretch the picture.
  cairo_scale(cr, width / double(Width()), height / double(Height()));
  cairo_set_source_surface(cr, Surface(), 0, 0);
  cairo_pattern_t* p = cairo_get_source(cr);
  // The filter and extend mode belong to the pattern that setting the source created, so they can
  // only be set after it.
  cairo_pattern_set_filter(p, static_cast<cairo_filter_t>(CairoFilter(filter)));
  // Samples past the border repeat the edge pixels; otherwise the filter would mix in transparency
  // and fade the edges.
  cairo_pattern_set_extend(p, CAIRO_EXTEND_PAD);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr);
  cairo_destroy(cr);
  Image out = FromSurface(s);
  // The new image holds its own reference, so this one is dropped.
  cairo_surface_destroy(s);
  return out;
}

Image Image::Cropped(const Rect& r) const {
  if (IsNull()) return Image();
  const Rect c = r.Intersect(Rect(0, 0, Width(), Height()));
  if (c.IsEmpty()) return Image();
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, c.Width(), c.Height());
  cairo_t* cr = cairo_create(s);
  // Shifts the picture so the cut's corner falls on (0, 0). For a 100 x 80 image and a rectangle
  // from (90, 70) to (120, 100), the cut is 10 x 10 and the shift is -90, -70.
  cairo_set_source_surface(cr, Surface(), -c.left, -c.top);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr);
  cairo_destroy(cr);
  Image out = FromSurface(s);
  cairo_surface_destroy(s);
  return out;
}

// Returns int because image.h declares it without including cairo's headers; callers cast it back
// to cairo_filter_t.
int CairoFilter(ScaleFilter f) {
  switch (f) {
    case ScaleFilter::Nearest:
      return CAIRO_FILTER_NEAREST;
    case ScaleFilter::Bilinear:
      return CAIRO_FILTER_BILINEAR;
    case ScaleFilter::Good:
      return CAIRO_FILTER_GOOD;
    case ScaleFilter::Best:
      return CAIRO_FILTER_BEST;
  }
  return CAIRO_FILTER_GOOD;
}

}  // namespace ui
