#pragma once
// Images from PNG, JPEG and BMP files (through gdk-pixbuf), held as cairo
// image surfaces. Like a GDI+ Image, a load that fails gives a null image that
// tells why (Status, ErrorText); nothing is thrown.
//
// File names are matched as given first; when no file has that exact name,
// each part of the path is matched without regard to letter case, and a
// backslash counts as a folder separator (the program spells paths the Windows
// way).

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/ui/core/types.h"

typedef struct _cairo_surface cairo_surface_t;

namespace ui {

enum class ImageStatus {
  Ok,
  NotFound,           // no file of that name, exactly or in any letter case
  Unreadable,         // the file exists but cannot be read
  UnsupportedFormat,  // not PNG, JPEG or BMP (or a format gdk-pixbuf does not know)
  Corrupt,            // the file is damaged or truncated
  InvalidArgument,    // an empty path, or a zero or negative size
};

const char* ImageStatusText(ImageStatus s);

// How pixels are sampled when an image is drawn or scaled to another size
// (GDI+ InterpolationMode): Nearest keeps hard pixel edges, Bilinear is fast
// and smooth, Good is cairo's default for scaling, Best the slowest and
// sharpest when shrinking a photograph.
enum class ScaleFilter { Nearest, Bilinear, Good, Best };
// The cairo_filter_t of a filter.
int CairoFilter(ScaleFilter f);

// GDI+ ImageAttributes: a colour key (pixels whose red, green and blue lie
// within [low, high], each channel, are drawn transparent), an opacity (the
// colour matrix that multiplies alpha, as 0.6 draws a picture faded) and,
// unlike GDI+, where it lives on the Graphics, the filter used to stretch.
struct ImageAttributes {
  std::optional<std::pair<COLORREF, COLORREF>> colorKey;
  double opacity = 1.0;  // 0 (invisible) to 1 (as the picture is)
  ScaleFilter filter = ScaleFilter::Good;

  void SetColorKey(COLORREF low, COLORREF high) { colorKey = std::make_pair(low, high); }
  void ClearColorKey() { colorKey.reset(); }
  void SetOpacity(double o) { opacity = o; }
  // The key the program uses: opaque black is transparent.
  static ImageAttributes BlackKey() {
    ImageAttributes a;
    a.SetColorKey(RGB(0, 0, 0), RGB(0, 0, 0));
    return a;
  }
};

// The formats an image can be saved in. JPEG, PNG and 24-bit BMP are written
// by gdk-pixbuf. The two others have no gdk-pixbuf encoder; they are plain
// uncompressed bitmaps (a header and rows, nothing to encode):
// - Bmp32: BGRA rows, bottom-up, alpha not premultiplied, in the fourth byte;
// - Bmp4Grey: 16 grey levels, palette entry i = 17 x i; a pixel becomes
//   grey = trunc(0.3 red) + trunc(0.59 green) + trunc(0.11 blue) (the colour
//   over black where it is transparent) and index grey / 16, two pixels a
//   byte with the left one in the high nibble, rows padded to 4 bytes,
//   bottom-up; 118 bytes of headers and palette (a 160 x 165 picture is 13,318
//   bytes).
// The 24-bit formats (JPEG, BMP) drop alpha: the colour over black.
enum class ImageFileFormat { Png, Jpeg, Bmp24, Bmp32, Bmp4Grey };

class Image {
 public:
  Image();  // a null image (status InvalidArgument)
  ~Image();
  Image(const Image&);
  Image& operator=(const Image&);
  Image(Image&&) noexcept;
  Image& operator=(Image&&) noexcept;

  // Loads a PNG, JPEG or BMP file; check Status() or operator bool.
  static Image Load(std::string_view path);
  // A new image filled with one colour (0xAARRGGBB).
  static Image Create(int width, int height, Argb fill = 0x00000000);
  // Takes a reference to an ARGB32 or RGB24 cairo image surface.
  static Image FromSurface(cairo_surface_t* surface);

  explicit operator bool() const { return !IsNull(); }
  bool IsNull() const;
  ImageStatus Status() const;
  // Why the load failed ("" when it did not): the status and the system's words.
  const std::string& ErrorText() const;
  // The file the image came from (after the case-insensitive match).
  const std::string& Path() const;

  int Width() const;
  int Height() const;
  ui::Size GetSize() const { return {Width(), Height()}; }
  // The pixels (ARGB32, premultiplied); null for a null image.
  cairo_surface_t* Surface() const;
  // One pixel, not premultiplied (0xAARRGGBB); 0 outside the image.
  Argb GetPixel(int x, int y) const;
  // Writes the image as PNG; false with a reason in *error on failure.
  bool SavePng(const std::string& path, std::string* error = nullptr) const;
  // Writes the image in the given format (see ImageFileFormat); false with a
  // reason in *error on failure. jpegQuality (0-100) counts for JPEG only.
  bool Save(const std::string& path, ImageFileFormat format, std::string* error = nullptr,
            int jpegQuality = 75) const;

  // A new image of width x height holding the whole image scaled with the
  // filter; a null image when this one is null or the size is not positive.
  Image Scaled(int width, int height, ScaleFilter filter = ScaleFilter::Good) const;
  // A new image holding the part r (cut to the image); null when nothing is left.
  Image Cropped(const Rect& r) const;

  // A copy whose pixels matching the key are transparent (cached per key).
  cairo_surface_t* KeyedSurface(COLORREF low, COLORREF high) const;

 private:
  friend Image LoadImageAtSize(std::string_view path, const std::function<Size(Size)>& sizeFor,
                               std::string* error);
  // Load, or with sizeFor LoadImageAtSize (image_at_size.h).
  static Image load(std::string_view path, const std::function<Size(Size)>* sizeFor);

  struct Data;
  std::shared_ptr<Data> d_;
};

// Images by file, decoded once: a picture that paint handlers load on every
// paint costs a lookup and a stat() of its file, not a decode. An entry is
// keyed by the path as asked for (and the size shown, for a picture decoded
// at that size) and holds the file it resolved to with that file's
// modification time, size and inode; a file that changed (or went) is
// decoded again. A file that cannot be decoded is kept as such while it is
// unchanged, so a damaged or refused picture costs one decode, not one a
// paint; a missing file is not kept, so a file that appears later is found.
// The least recently used entries go when the decoded pixels pass the byte
// budget. Safe from any thread.
class ImageCache {
 public:
  explicit ImageCache(size_t byteBudget = 64u << 20);
  ~ImageCache();
  ImageCache(const ImageCache&) = delete;
  ImageCache& operator=(const ImageCache&) = delete;

  // As Image::Load, from the cache when the file is unchanged.
  Image Load(std::string_view path);
  // The picture as it is shown at that size: decoded at it (each side at
  // most the picture's own, LoadImageAtSize), so however large the file's
  // picture the entry is no larger than what is shown.
  Image Load(std::string_view path, Size shown);
  void Clear();
  size_t Count() const;
  size_t Bytes() const;     // decoded pixels held
  size_t Decodes() const;   // loads that decoded a file, or tried to (for tests and benches)

  // The cache the program's controls share.
  static ImageCache& Shared();

 private:
  Image load(const std::string& key, std::string_view path, const std::optional<Size>& shown);

  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Image::Load through the shared cache.
Image LoadImageCached(std::string_view path);
// The picture at the size it is shown at, through the shared cache.
Image LoadImageCached(std::string_view path, Size shown);

// The file the path names: itself when it exists, else a case-insensitive
// match of each part (with '\\' as a separator); nullopt when there is none.
std::optional<std::string> ResolveFilePath(std::string_view path);

}  // namespace ui
