// qelpictures: draws every picture the program loads by name into its image
// folder, then checks that each file reads back at its size, and writes a
// contact sheet of the whole set.
//
//   qelpictures <image folder> <contact sheet.png>
//
// Exit code 0 when every picture was written and reads back; 1 otherwise.

#include <cairo.h>
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/pictures/contact_sheet.h"
#include "tools/pictures/families.h"
#include "tools/pictures/picture_table.h"

// fontconfig (under pango, which writes the contact sheet's labels) keeps
// caches for the life of the process; LeakSanitizer would report them at exit
// in a sanitizer build, and they are not leaks of ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig\n"; }

namespace {

using pictures::Picture;

struct Surface {
  cairo_surface_t* s = nullptr;
  explicit Surface(cairo_surface_t* surface) : s(surface) {}
  Surface(const Surface&) = delete;
  Surface& operator=(const Surface&) = delete;
  Surface(Surface&& o) noexcept : s(o.s) { o.s = nullptr; }
  ~Surface() {
    if (s) cairo_surface_destroy(s);
  }
};

Surface Render(const Picture& p) {
  // Opaque pictures are drawn without an alpha channel, so that PNG and JPEG
  // files come out as plain colour images.
  const cairo_format_t format =
      p.backdrop == pictures::Backdrop::Solid ? CAIRO_FORMAT_RGB24 : CAIRO_FORMAT_ARGB32;
  Surface out(cairo_image_surface_create(format, p.width, p.height));
  cairo_t* cr = cairo_create(out.s);
  pictures::DrawPicture(cr, p);
  cairo_destroy(cr);
  cairo_surface_flush(out.s);
  return out;
}

bool Write(const Picture& p, cairo_surface_t* s, const std::string& path) {
  if (!pictures::IsJpeg(p.name)) {
    return cairo_surface_write_to_png(s, path.c_str()) == CAIRO_STATUS_SUCCESS;
  }
  // JPEG pictures are opaque: copy the surface's colour into an RGB pixbuf.
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, p.width, p.height);
  if (!pixbuf) return false;
  const unsigned char* src = cairo_image_surface_get_data(s);
  const int srcStride = cairo_image_surface_get_stride(s);
  unsigned char* dst = gdk_pixbuf_get_pixels(pixbuf);
  const int dstStride = gdk_pixbuf_get_rowstride(pixbuf);
  for (int y = 0; y < p.height; ++y) {
    const auto* row = reinterpret_cast<const uint32_t*>(src + y * srcStride);
    for (int x = 0; x < p.width; ++x) {
      unsigned char* out = dst + y * dstStride + x * 3;
      out[0] = static_cast<unsigned char>(row[x] >> 16);
      out[1] = static_cast<unsigned char>(row[x] >> 8);
      out[2] = static_cast<unsigned char>(row[x]);
    }
  }
  GError* error = nullptr;
  const bool ok = gdk_pixbuf_save(pixbuf, path.c_str(), "jpeg", &error, "quality", "92", nullptr);
  if (error) {
    std::fprintf(stderr, "qelpictures: %s: %s\n", path.c_str(), error->message);
    g_error_free(error);
  }
  g_object_unref(pixbuf);
  return ok;
}

// The file's own header gives its format and size.
bool ReadsBack(const Picture& p, const std::string& path) {
  int w = 0, h = 0;
  GdkPixbufFormat* format = gdk_pixbuf_get_file_info(path.c_str(), &w, &h);
  if (!format) return false;
  gchar* name = gdk_pixbuf_format_get_name(format);
  const std::string kind = name ? name : "";
  g_free(name);
  return w == p.width && h == p.height && kind == (pictures::IsJpeg(p.name) ? "jpeg" : "png");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: qelpictures <image folder> <contact sheet.png>\n");
    return 1;
  }
  const std::filesystem::path folder = argv[1];
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  std::filesystem::create_directories(std::filesystem::path(argv[2]).parent_path(), ec);

  int failures = 0;
  std::vector<Surface> drawn;
  drawn.reserve(std::size(pictures::kPictures));
  for (const Picture& p : pictures::kPictures) {
    drawn.push_back(Render(p));
    const std::string path = (folder / std::string(p.name)).string();
    if (!Write(p, drawn.back().s, path) || !ReadsBack(p, path)) {
      std::fprintf(stderr, "qelpictures: %s was not written at %d x %d\n", path.c_str(), p.width,
                   p.height);
      ++failures;
    }
  }
  std::vector<cairo_surface_t*> surfaces;
  for (const Surface& s : drawn) surfaces.push_back(s.s);
  if (!pictures::WriteContactSheet(surfaces, argv[2])) {
    std::fprintf(stderr, "qelpictures: cannot write the contact sheet %s\n", argv[2]);
    ++failures;
  }
  return failures == 0 ? 0 : 1;
}
