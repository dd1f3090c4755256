/*
 * Makes Image values from picture files, from existing cairo surfaces or from a size and a fill
 * colour. A path is first resolved and its format told from its leading bytes; the file is then
 * decoded either at a wanted size or whole, and a whole decode is turned from a pixbuf into
 * premultiplied ARGB32. A load that fails still gives an Image: it has no surface, and its status
 * and error text say why. Copies of an Image share one Data block, and with it the pixels and the
 * colour-keyed surfaces made on demand under a mutex.
 */
#include "platform/ui/gfx/image.h"
#include "platform/ui/gfx/image_at_size.h"
#include "platform/ui/gfx/image_scaled.h"

#include <cairo.h>
#include <fcntl.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <vector>

#include "platform/ui/text/utf8.h"

namespace ui {

namespace fs = std::filesystem;

const char* ImageStatusText(ImageStatus s) {
  switch (s) {
    case ImageStatus::Ok:
      return "ok";
    case ImageStatus::NotFound:
      return "file not found";
    case ImageStatus::Unreadable:
      return "file cannot be read";
    case ImageStatus::UnsupportedFormat:
      return "unsupported image format";
    case ImageStatus::Corrupt:
      return "image data is corrupt";
    case ImageStatus::InvalidArgument:
      return "invalid argument";
  }
  // The switch has no default case, so compilers can warn when a new status is not handled; this
  // text is for values outside the enum.
  return "?";
}

// Owns one reference to surface and one to each keyed copy, dropped when the last Image sharing
// the block goes.
struct Image::Data {
  cairo_surface_t* surface = nullptr;
  // Starts as a refusal, so Create and FromSurface need to set just the error text when they
  // reject their arguments.
  ImageStatus status = ImageStatus::InvalidArgument;
  std::string error;
  std::string path;
  // Guards keyed alone; Images on different threads may share this block.
  mutable std::mutex keyedMutex;
  // Keyed by the (low, high) colour pair. Entries stay until the block dies, so pointers given out
  // by KeyedSurface live as long as an Image shares it.
  mutable std::map<std::pair<COLORREF, COLORREF>, cairo_surface_t*> keyed;

  ~Data() {
    for (auto& [k, s] : keyed) cairo_surface_destroy(s);
    if (surface) cairo_surface_destroy(surface);
  }
};

namespace {

using scaled::PictureFormat;

// The format of a picture file told by its first bytes: PNG, JPEG or BMP,
// the three formats pictures are loaded from.
std::optional<PictureFormat> formatOf(const unsigned char* head, size_t length) {
  // Eight bytes, as many as pictureFile reads; a longer signature would need a larger head buffer
  // there.
  static const unsigned char png[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (length >= sizeof png && std::memcmp(head, png, sizeof png) == 0) return PictureFormat::Png;
  if (length >= 3 && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF) return PictureFormat::Jpeg;
  if (length >= 2 && head[0] == 'B' && head[1] == 'M') return PictureFormat::Bmp;
  return std::nullopt;
}

// The static pointer keeps one string alive, so ErrorText and Path can return a reference even for
// an Image that has no Data.
std::shared_ptr<const std::string> emptyString() {
  static auto s = std::make_shared<const std::string>();
  return s;
}

// What decodeFile gives: a pixbuf (owned by the caller), or why there is none.
struct DecodeResult {
  GdkPixbuf* pixbuf = nullptr;
  ImageStatus status = ImageStatus::Ok;
  std::string detail;
};

// What the size-prepared handler tells probeSize, passed through the signal's single user pointer.
// The claimed sizes mean something once known is true.
struct DecodeSizing {
  GdkPixbufLoader* loader = nullptr;
  bool known = false;
  bool tooLarge = false;
  int claimedWidth = 0, claimedHeight = 0;
};

// The decoders tell the picture's claimed size from its header before they
// allocate anything for the pixels; the probe stops there (a size of 0 x 0
// makes the decoder stop) and a picture larger than any camera's photo is
// refused.
void onSizePrepared(GdkPixbufLoader*, int width, int height, gpointer data) {
  auto* sizing = static_cast<DecodeSizing*>(data);
  sizing->known = true;
  sizing->claimedWidth = width;
  sizing->claimedHeight = height;
  sizing->tooLarge = scaled::ClaimsTooMuch(width, height);
  gdk_pixbuf_loader_set_size(sizing->loader, 0, 0);
}

// Runs the file at fd (from its start) through a loader until the loader
// knows the picture's size or the file ends. The loader (closed) is the
// caller's; false when the file could not be read.
bool probeSize(int fd, GdkPixbufLoader* loader, DecodeSizing& sizing) {
  // The handler keeps the address of sizing, so sizing must outlive the loader's close, which can
  // still emit the signal.
  g_signal_connect(loader, "size-prepared", G_CALLBACK(onSizePrepared), &sizing);
  bool readOk = ::lseek(fd, 0, SEEK_SET) == 0;
  bool ok = readOk;
  std::vector<guchar> chunk(64 * 1024);
  while (ok && !sizing.known) {
    const ssize_t n = ::read(fd, chunk.data(), chunk.size());
    if (n < 0 && errno == EINTR) continue;
    // Zero is the end of the file, reached without a size and not a read error; a negative count
    // is one.
    if (n <= 0) {
      readOk = n == 0;
      break;
    }
    // A write the loader rejects ends the loop but leaves readOk true: the bytes were read, and
    // decodeFile lets the full decoder produce the error message.
    ok = gdk_pixbuf_loader_write(loader, chunk.data(), static_cast<gsize>(n), nullptr);
  }
  // Closing makes the loader work through bytes it still holds, so a very short file may report
  // its size only here. Errors are dropped because stopping at the header is itself a failure to
  // the decoder.
  gdk_pixbuf_loader_close(loader, nullptr);
  return readOk;
}

// Corrupt is the fallback, also when there is no GError; file errors and unknown formats then
// replace it.
void setDecodeError(DecodeResult& out, const GError* e) {
  out.status = ImageStatus::Corrupt;
  out.detail = e ? e->message : "no picture in the file";
  if (e && e->domain == G_FILE_ERROR) out.status = ImageStatus::Unreadable;
  if (e && e->domain == GDK_PIXBUF_ERROR &&
      (e->code == GDK_PIXBUF_ERROR_UNKNOWN_TYPE || e->code == GDK_PIXBUF_ERROR_UNSUPPORTED_OPERATION))
    out.status = ImageStatus::UnsupportedFormat;
}

// The picture file decoded whole. Its claimed size is read from its header
// first and checked against kMaxImagePixels and kMaxImageSide; everything is
// read from one open file, so the file checked is the file decoded.
DecodeResult decodeFile(const std::string& path) {
  DecodeResult out;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    out.status = ImageStatus::Unreadable;
    out.detail = std::strerror(errno);
    return out;
  }
  DecodeSizing probe;
  probe.loader = gdk_pixbuf_loader_new();
  const bool readOk = probeSize(fd, probe.loader, probe);
  g_object_unref(probe.loader);
  if (!readOk) {
    ::close(fd);
    out.status = ImageStatus::Unreadable;
    out.detail = "read error";
    return out;
  }
  if (probe.tooLarge) {
    ::close(fd);
    // Not a picture any camera makes: as unusable as a damaged file.
    out.status = ImageStatus::Corrupt;
    out.detail = "picture too large: " + std::to_string(probe.claimedWidth) + " x " +
                 std::to_string(probe.claimedHeight) + " pixels";
    return out;
  }
  // The decoder that reads the file in one go, which also tells a truncated
  // file.
  GError* err = nullptr;
  // Opening this name gives a fresh read position at the start, so the bytes the probe consumed do
  // not matter. It works only while fd is open, hence the close after the decode.
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  out.pixbuf = gdk_pixbuf_new_from_file(self.c_str(), &err);
  ::close(fd);
  if (out.pixbuf && scaled::ClaimsTooMuch(gdk_pixbuf_get_width(out.pixbuf), gdk_pixbuf_get_height(out.pixbuf))) {
    // Clearing also nulls the pointer, which is how Image::load sees the refusal. A returned
    // pixbuf means err was never set, so there is no error to free on this return.
    g_clear_object(&out.pixbuf);  // the header said otherwise before
    out.status = ImageStatus::Corrupt;
    out.detail = "picture too large";
    return out;
  }
  if (!out.pixbuf) setDecodeError(out, err);
  if (err) g_error_free(err);
  return out;
}

}  // namespace

// Finds a file whose path may use backslashes or the wrong letter case, and returns it as spelled
// on disk. With data/logo.png present, "Data\Logo.PNG" becomes "Data/Logo.PNG"; "Data" has no
// exact match, so the working directory is scanned and gives "data", then "data" is scanned and
// gives "data/logo.png".
std::optional<std::string> ResolveFilePath(std::string_view path) {
  if (path.empty()) return std::nullopt;
  std::error_code ec;
  std::string given(path);
  // The path as given wins, so a name that really contains a backslash is still found.
  if (fs::exists(given, ec)) return given;

  std::string norm = given;
  for (char& c : norm)
    if (c == '\\') c = '/';
  fs::path p(norm);
  // A relative path starts from an empty cur, so the result stays relative and gains no "./"
  // prefix.
  fs::path cur = p.is_absolute() ? p.root_path() : fs::path();
  for (const fs::path& part : p.relative_path()) {
    std::string name = part.string();
    // A trailing slash yields an empty last component.
    if (name.empty()) continue;
    fs::path exact = cur.empty() ? fs::path(name) : cur / name;
    // An exact match beats a match by case folding, and saves reading the directory.
    if (name == "." || name == ".." || fs::exists(exact, ec)) {
      cur = exact;
      continue;
    }
    fs::path dir = cur.empty() ? fs::path(".") : cur;
    std::string want = CaseFold(name);
    bool found = false;
    // The first matching entry wins; directory order is unspecified, so with two names differing
    // only in case either may be chosen. A directory that cannot be read counts as no match.
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
      std::string entry = it->path().filename().string();
      if (CaseFold(entry) == want) {
        cur = cur.empty() ? fs::path(entry) : cur / entry;
        found = true;
        break;
      }
    }
    if (!found) return std::nullopt;
  }
  // The "." and ".." parts were taken unchecked, so the finished path is tested once more.
  if (!fs::exists(cur, ec)) return std::nullopt;
  return cur.string();
}

Image::Image() = default;
Image::~Image() = default;
Image::Image(const Image&) = default;
Image& Image::operator=(const Image&) = default;
Image::Image(Image&&) noexcept = default;
Image& Image::operator=(Image&&) noexcept = default;

namespace {

// The file a picture path names, when it is a PNG, JPEG or BMP file (told by
// its first bytes); else none, with why in *status and *detail.
std::optional<std::string> pictureFile(std::string_view path, ImageStatus* status, std::string* detail,
                                       PictureFormat* format) {
  auto fail = [&](ImageStatus st, std::string why) {
    *status = st;
    *detail = std::move(why);
    return std::nullopt;
  };
  if (path.empty()) return fail(ImageStatus::InvalidArgument, "empty path");
  std::optional<std::string> resolved = ResolveFilePath(path);
  if (!resolved) return fail(ImageStatus::NotFound, "");
  std::error_code ec;
  // Tested before fopen, because on Linux a folder can be opened for reading and would fail only
  // at the read, ending up as an unknown format.
  if (fs::is_directory(*resolved, ec)) return fail(ImageStatus::Unreadable, "a folder");
  FILE* f = std::fopen(resolved->c_str(), "rb");
  // The file can disappear after it was resolved, so ENOENT is still told apart here.
  if (!f) return fail(errno == ENOENT ? ImageStatus::NotFound : ImageStatus::Unreadable, std::strerror(errno));
  unsigned char head[8] = {};
  const size_t headLength = std::fread(head, 1, sizeof head, f);
  std::fclose(f);

  // PNG, JPEG and BMP files are told by their first bytes and decoded once.
  // Anything else is refused; gdk-pixbuf names its format for the message
  // (which costs a decode, on this path only).
  const std::optional<PictureFormat> known = formatOf(head, headLength);
  if (!known) {
    GdkPixbufFormat* other = gdk_pixbuf_get_file_info(resolved->c_str(), nullptr, nullptr);
    if (!other) return fail(ImageStatus::UnsupportedFormat, "not a known image format");
    // The name is a copy to be freed; the format object belongs to gdk-pixbuf.
    gchar* fname = gdk_pixbuf_format_get_name(other);
    std::string formatName = fname ? fname : "";
    g_free(fname);
    return fail(ImageStatus::UnsupportedFormat, formatName);
  }
  *status = ImageStatus::Ok;
  *format = *known;
  return resolved;
}

// The pixbuf's pixels as a premultiplied ARGB32 surface (taking the pixbuf's
// reference); null when cairo cannot make a surface of its size.
cairo_surface_t* surfaceFromPixbuf(GdkPixbuf* pb) {
  const int w = gdk_pixbuf_get_width(pb), h = gdk_pixbuf_get_height(pb);
  // Rows may be padded, so they are stepped by stride and not by w * n.
  const int n = gdk_pixbuf_get_n_channels(pb), stride = gdk_pixbuf_get_rowstride(pb);
  const bool alpha = gdk_pixbuf_get_has_alpha(pb);
  const guchar* src = gdk_pixbuf_read_pixels(pb);
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  // cairo reports failure through an error surface, not a null pointer, so the status has to be
  // asked.
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    g_object_unref(pb);
    return nullptr;
  }
  cairo_surface_flush(s);
  unsigned char* dst = cairo_image_surface_get_data(s);
  const int dstride = cairo_image_surface_get_stride(s);
  // Premultiplied: each colour times alpha / 255, rounded down; opaque
  // pixels are copied as they are.
  const auto times = [](uint32_t c, uint32_t a) {
    const uint32_t v = c * a;
    // For c = 200 and a = 128, v is 25600 and (25600 + 1 + 100) >> 8 gives 100, as 25600 / 255
    // rounded down does.
    return (v + 1 + (v >> 8)) >> 8;  // v / 255 for every v up to 255 * 255
  };
  for (int y = 0; y < h; ++y) {
    const guchar* p = src + static_cast<size_t>(y) * stride;
    uint32_t* q = reinterpret_cast<uint32_t*>(dst + static_cast<size_t>(y) * dstride);
    for (int x = 0; x < w; ++x, p += n) {
      // Without alpha a pixel has three bytes, and p[3] would belong to the next pixel or lie past
      // the row.
      const uint32_t a = alpha ? p[3] : 255;
      if (a == 255)
        q[x] = 0xFF000000u | (uint32_t {p[0]} << 16) | (uint32_t {p[1]} << 8) | p[2];
      else
        q[x] = (a << 24) | (times(p[0], a) << 16) | (times(p[1], a) << 8) | times(p[2], a);
    }
  }
  // cairo must be told that the pixels were changed behind its back.
  cairo_surface_mark_dirty(s);
  g_object_unref(pb);
  return s;
}

// Gives for example "unsupported image format: a.gif (gif)"; the brackets are left out when there
// is no detail.
std::string errorText(ImageStatus st, std::string_view path, const std::string& detail) {
  std::string error = std::string(ImageStatusText(st)) + ": " + std::string(path);
  if (!detail.empty()) error += " (" + detail + ")";
  return error;
}

}  // namespace

Image Image::Load(std::string_view path) { return load(path, nullptr); }

// On success *error becomes empty, so a caller may reuse one string.
Image LoadImageAtSize(std::string_view path, const std::function<Size(Size)>& sizeFor, std::string* error) {
  Image img = Image::load(path, &sizeFor);
  if (error) *error = img.ErrorText();
  return img;
}

// Both public loaders end here; a null sizeFor, or an empty function, means a whole decode. Data
// is made first so that a failure has somewhere to keep its status and text.
Image Image::load(std::string_view path, const std::function<Size(Size)>* sizeFor) {
  Image img;
  img.d_ = std::make_shared<Data>();
  Data& d = *img.d_;
  d.path = std::string(path);
  auto fail = [&](ImageStatus st, const std::string& detail) {
    d.status = st;
    d.error = errorText(st, path, detail);
    return img;
  };
  ImageStatus status = ImageStatus::Ok;
  std::string detail;
  PictureFormat format = PictureFormat::Png;
  const std::optional<std::string> resolved = pictureFile(path, &status, &detail, &format);
  if (!resolved) return fail(status, detail);
  // Path() now gives the name found on disk, while error texts keep the caller's spelling.
  d.path = *resolved;
  if (sizeFor && *sizeFor) {
    // Wanted smaller: decoded at that size, never whole.
    const int fd = ::open(resolved->c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return fail(ImageStatus::Unreadable, std::strerror(errno));
    scaled::Decoded at = scaled::DecodeAtSize(fd, format, *sizeFor);
    ::close(fd);
    if (at.surface) {
      // The decoder's reference passes to Data, whose destructor drops it.
      d.surface = at.surface;
      d.status = ImageStatus::Ok;
      return img;
    }
    // With wantsWhole set this is no failure: decodeFile below opens the file again and applies
    // its own size checks.
    if (!at.wantsWhole) return fail(at.status, at.detail);
  }
  DecodeResult decoded = decodeFile(*resolved);
  if (!decoded.pixbuf) return fail(decoded.status, decoded.detail);
  // The pixbuf's reference is used up whether or not a surface results, so it must not be released
  // here.
  cairo_surface_t* s = surfaceFromPixbuf(decoded.pixbuf);
  if (!s) return fail(ImageStatus::Corrupt, "image too large");
  d.surface = s;
  d.status = ImageStatus::Ok;
  return img;
}

Image Image::Create(int width, int height, Argb fill) {
  Image img;
  img.d_ = std::make_shared<Data>();
  if (width <= 0 || height <= 0) {
    img.d_->error = std::string(ImageStatusText(ImageStatus::InvalidArgument)) + ": size";
    return img;
  }
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  cairo_t* cr = cairo_create(s);
  // SOURCE stores the fill with its alpha instead of blending it over what is there.
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  // The fill is 0xAARRGGBB with colours not premultiplied; cairo multiplies them, so 0x80FF0000 is
  // stored as 0x80800000.
  cairo_set_source_rgba(cr, ((fill >> 16) & 0xFF) / 255.0, ((fill >> 8) & 0xFF) / 255.0, (fill & 0xFF) / 255.0,
                        ((fill >> 24) & 0xFF) / 255.0);
  cairo_paint(cr);
  cairo_destroy(cr);
  img.d_->surface = s;
  img.d_->status = ImageStatus::Ok;
  return img;
}

// Shares the caller's pixels instead of copying them and takes a reference of its own; the caller
// still releases its own.
Image Image::FromSurface(cairo_surface_t* surface) {
  Image img;
  img.d_ = std::make_shared<Data>();
  if (!surface || cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE) {
    img.d_->error = std::string(ImageStatusText(ImageStatus::InvalidArgument)) + ": not an image surface";
    return img;
  }
  img.d_->surface = cairo_surface_reference(surface);
  img.d_->status = ImageStatus::Ok;
  return img;
}

bool Image::IsNull() const { return !d_ || !d_->surface; }
ImageStatus Image::Status() const { return d_ ? d_->status : ImageStatus::InvalidArgument; }
const std::string& Image::ErrorText() const { return d_ ? d_->error : *emptyString(); }
const std::string& Image::Path() const { return d_ ? d_->path : *emptyString(); }
int Image::Width() const { return IsNull() ? 0 : cairo_image_surface_get_width(d_->surface); }
int Image::Height() const { return IsNull() ? 0 : cairo_image_surface_get_height(d_->surface); }
// Borrowed: no reference is added, so a caller keeping it longer than the Image must take one.
cairo_surface_t* Image::Surface() const { return IsNull() ? nullptr : d_->surface; }

// Gives the colour with premultiplication undone; a point outside the picture, or a null image,
// reads as 0, the same as a transparent pixel.
Argb Image::GetPixel(int x, int y) const {
  if (IsNull() || x < 0 || y < 0 || x >= Width() || y >= Height()) return 0;
  cairo_surface_flush(d_->surface);
  const unsigned char* data = cairo_image_surface_get_data(d_->surface);
  uint32_t v = reinterpret_cast<const uint32_t*>(data + y * cairo_image_surface_get_stride(d_->surface))[x];
  // The top byte of an RGB24 pixel is undefined, so it is set to opaque.
  if (cairo_image_surface_get_format(d_->surface) == CAIRO_FORMAT_RGB24) return v | 0xFF000000u;
  uint32_t a = v >> 24;
  if (a == 0) return 0;
  // Rounds to nearest, and caps a channel stored larger than its alpha. Precision lost in storing
  // stays lost: 200 at alpha 128 is stored as 100 and comes back as (25500 + 64) / 128 = 199.
  auto un = [a](uint32_t c) { return std::min<uint32_t>(255, (c * 255 + a / 2) / a); };
  return (a << 24) | (un((v >> 16) & 0xFF) << 16) | (un((v >> 8) & 0xFF) << 8) | un(v & 0xFF);
}

bool Image::SavePng(const std::string& path, std::string* error) const {
  if (IsNull()) {
    if (error) *error = "null image";
    return false;
  }
  cairo_status_t st = cairo_surface_write_to_png(d_->surface, path.c_str());
  if (st != CAIRO_STATUS_SUCCESS) {
    if (error) *error = cairo_status_to_string(st);
    return false;
  }
  return true;
}

// Gives a copy in which pixels with all three channels between low and high, both included, are
// transparent. The result belongs to the cache, so callers must not destroy it.
cairo_surface_t* Image::KeyedSurface(COLORREF low, COLORREF high) const {
  if (IsNull()) return nullptr;
  // Held while the copy is built, so two threads asking for the same pair do not both make it.
  std::lock_guard<std::mutex> lock(d_->keyedMutex);
  auto key = std::make_pair(low, high);
  auto it = d_->keyed.find(key);
  // The copy shows the pixels as they were at the first call for this pair; later drawing on the
  // surface does not reach it.
  if (it != d_->keyed.end()) return it->second;
  const int w = Width(), h = Height();
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_surface_flush(d_->surface);
  cairo_surface_flush(s);
  const bool rgb24 = cairo_image_surface_get_format(d_->surface) == CAIRO_FORMAT_RGB24;
  const unsigned char* src = cairo_image_surface_get_data(d_->surface);
  unsigned char* dst = cairo_image_surface_get_data(s);
  const int ss = cairo_image_surface_get_stride(d_->surface), ds = cairo_image_surface_get_stride(s);
  const int lr = GetRValue(low), lg = GetGValue(low), lb = GetBValue(low);
  const int hr = GetRValue(high), hg = GetGValue(high), hb = GetBValue(high);
  for (int y = 0; y < h; ++y) {
    const uint32_t* p = reinterpret_cast<const uint32_t*>(src + y * ss);
    uint32_t* q = reinterpret_cast<uint32_t*>(dst + y * ds);
    for (int x = 0; x < w; ++x) {
      uint32_t v = rgb24 ? (p[x] | 0xFF000000u) : p[x];
      uint32_t a = v >> 24;
      int r = 0, g = 0, b = 0;
      if (a) {
        // The limits are plain colours, so the stored ones are divided by alpha before comparing:
        // white at alpha 128 is stored as 128 and gives (32640 + 64) / 128 = 255.
        r = std::min<int>(255, (((v >> 16) & 0xFF) * 255 + a / 2) / a);
        g = std::min<int>(255, (((v >> 8) & 0xFF) * 255 + a / 2) / a);
        b = std::min<int>(255, ((v & 0xFF) * 255 + a / 2) / a);
      }
      // If low exceeds high in a channel, nothing matches. Fully transparent pixels skip the test
      // and are copied unchanged.
      bool keyed = a && r >= lr && r <= hr && g >= lg && g <= hg && b >= lb && b <= hb;
      q[x] = keyed ? 0 : v;
    }
  }
  cairo_surface_mark_dirty(s);
  d_->keyed.emplace(key, s);
  return s;
}

}  // namespace ui
