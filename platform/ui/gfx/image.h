#pragma once
// Images from PNG, JPEG and BMP files (through gdk-pixbuf), held as cairo
// image surfaces. Like a GDI+ Image, a load that fails gives a null image that
// tells why (Status, ErrorText); nothing is thrown.
//
// File names are matched as given first; when no file has that exact name,
// each part of the path is matched without regard to letter case, and a
// backslash counts as a folder separator (the program spells paths the Windows
// way).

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

// GDI+ ImageAttributes' colour key: pixels whose red, green and blue lie
// within [low, high] (each channel) are drawn transparent.
struct ImageAttributes {
  std::optional<std::pair<COLORREF, COLORREF>> colorKey;

  void SetColorKey(COLORREF low, COLORREF high) { colorKey = std::make_pair(low, high); }
  void ClearColorKey() { colorKey.reset(); }
  // The key the program uses: opaque black is transparent.
  static ImageAttributes BlackKey() {
    ImageAttributes a;
    a.SetColorKey(RGB(0, 0, 0), RGB(0, 0, 0));
    return a;
  }
};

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

  // A copy whose pixels matching the key are transparent (cached per key).
  cairo_surface_t* KeyedSurface(COLORREF low, COLORREF high) const;

 private:
  struct Data;
  std::shared_ptr<Data> d_;
};

// The file the path names: itself when it exists, else a case-insensitive
// match of each part (with '\\' as a separator); nullopt when there is none.
std::optional<std::string> ResolveFilePath(std::string_view path);

}  // namespace ui
