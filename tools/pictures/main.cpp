// qelpictures: draws every picture the program loads by name into its image
// folder, then checks that each file reads back at its size, and writes a
// contact sheet of the whole set.
//
//   qelpictures <image folder> <contact sheet.png>
//
// Exit code 0 when every picture was written and reads back; 1 otherwise.

#include <cairo.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/pictures/families.h"
#include "tools/pictures/paint.h"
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

// ---- Contact sheet ----

constexpr int kSheetWidth = 1500;
constexpr int kMargin = 24;
constexpr int kGap = 18;
constexpr int kMaxW = 230, kMaxH = 190;  // larger pictures are shown scaled down
constexpr int kLabelH = 34;
constexpr int kPreviewH = 150;           // the strip of pieces put together

struct Placement {
  double scale;
  int shownW, shownH, cellW;
};

// Tiny pieces (edge strips, tab pieces, small arrows) are shown enlarged.
bool IsTiny(const Picture& p) { return std::min(p.width, p.height) < 16 && std::max(p.width, p.height) <= 40; }

std::string SizeText(const Picture& p, double scale) {
  std::string size = std::to_string(p.width) + " x " + std::to_string(p.height);
  if (scale > 1) {
    size += " (shown x4)";
  } else if (scale < 1) {
    size += " (shown " + std::to_string(int(std::lround(scale * 100))) + "%)";
  }
  return size;
}

Placement Place(const Picture& p, PangoLayout* layout) {
  Placement pl{};
  pl.scale = IsTiny(p) ? 4 : std::min({1.0, double(kMaxW) / p.width, double(kMaxH) / p.height});
  pl.shownW = std::max(1, int(std::lround(p.width * pl.scale)));
  pl.shownH = std::max(1, int(std::lround(p.height * pl.scale)));
  int nameW = 0, sizeW = 0, th = 0;
  pango_layout_set_text(layout, std::string(p.name).c_str(), -1);
  pango_layout_get_pixel_size(layout, &nameW, &th);
  pango_layout_set_text(layout, SizeText(p, pl.scale).c_str(), -1);
  pango_layout_get_pixel_size(layout, &sizeW, &th);
  pl.cellW = std::max({pl.shownW, nameW, sizeW, 60});
  return pl;
}

// A mid-grey checker, so that white glyphs and dark ones both show.
void Checker(cairo_t* cr, double x, double y, double w, double h) {
  cairo_save(cr);
  cairo_rectangle(cr, x, y, w, h);
  cairo_clip(cr);
  pictures::FillAll(cr, pictures::Hex(0xC4CBD0));
  pictures::SetColour(cr, pictures::Hex(0xA3ADB4));
  for (int cy = 0; cy * 8 < h; ++cy) {
    for (int cx = (cy % 2); cx * 8 < w; cx += 2) cairo_rectangle(cr, x + cx * 8, y + cy * 8, 8, 8);
  }
  cairo_fill(cr);
  cairo_restore(cr);
}

void Text(cairo_t* cr, PangoLayout* layout, double x, double y, const std::string& text,
          pictures::Rgb colour) {
  pango_layout_set_text(layout, text.c_str(), -1);
  pictures::SetColour(cr, colour);
  cairo_move_to(cr, x, y);
  pango_cairo_show_layout(cr, layout);
}

// The pieces put together the way the controls draw them, for judging the
// set in use: the tab bar, the status band, an entry field, a time entry and
// a drop-down list.
class Preview {
 public:
  Preview(cairo_t* cr, const std::vector<Surface>& drawn) : cr_(cr), drawn_(drawn) {}

  void Draw(double x, double y, PangoLayout* layout) {
    const int w = 640;
    cairo_save(cr_);
    cairo_translate(cr_, x, y);
    // Tab bar, 55 high: tiled background, end picture 10 pixels from the right
    // edge, two tabs of the least width standing on the bar's bottom edge.
    cairo_rectangle(cr_, 0, 0, w, 55);
    pictures::SetColour(cr_, pictures::Hex(0xF0F0F0));  // the bar's own background
    cairo_fill(cr_);
    const double e = Width("header-butterfly.PNG");
    Put("header-butterfly.PNG", w - e - 10, 0, e, 55);
    for (double tx = 0; tx < w - e - 10; tx += Width("header-bk.PNG")) {
      Put("header-bk.PNG", tx, 0, std::min(Width("header-bk.PNG"), w - e - 10 - tx), 55);
    }
    Tab("meter_active_", 115, 16, 121);
    Tab("report_inactive_", 236, 16, 121);
    pango_layout_set_font_description(layout, bold_);
    Text(cr_, layout, 115 + 36, 27, "Meter", pictures::Hex(0x000000));
    Text(cr_, layout, 236 + 32, 27, "Reports", pictures::Hex(0x000000));
    pango_layout_set_font_description(layout, nullptr);
    cairo_rectangle(cr_, 0, 55, w, 52);
    pictures::SetColour(cr_, pictures::Hex(0xFFFFFF));
    cairo_fill(cr_);
    cairo_restore(cr_);
    cairo_save(cr_);
    cairo_translate(cr_, x, y);
    // Entry field 200 wide, time entry, drop-down list.
    Field(10, 63, 200, "top.png", "bottom.png", true, true);
    Field(230, 63, 40, "top.png", "bottom.png", true, false);
    Field(270, 63, 60, "top1.png", "bottom1.png", false, true);
    Put("upArw_active.PNG", 332, 63);
    Put("dwnarw_active.PNG", 332, 63 + Height("upArw_active.PNG"));
    DropDown(370, 63, 220);
    // Status band (43 high) with the small meter and a state.
    const double sy = 107;
    cairo_pattern_t* band = cairo_pattern_create_linear(0, sy, 0, sy + 43);
    cairo_pattern_add_color_stop_rgba(band, 0, 135 / 255.0, 202 / 255.0, 236 / 255.0, 0.6);
    cairo_pattern_add_color_stop_rgba(band, 0.6, 80 / 255.0, 177 / 255.0, 227 / 255.0, 1);
    cairo_rectangle(cr_, 0, sy, w, 43);
    cairo_set_source(cr_, band);
    cairo_fill(cr_);
    cairo_pattern_destroy(band);
    Put("small_meter.png", 10, sy + 43 - Height("small_meter.png"));
    const char* states[] = {"meter_connected.png", "MeterSyncProblem.png", "MeterUpdateAvailable.png",
                            "nometer.png", "MeterSaving.png", "MeterSavingCanceled.png",
                            "MeterSavingComplete.png"};
    double sx = 45;
    for (const char* name : states) {
      Put(name, sx, sy + 43 / 2 - Height(name) / 2);
      sx += Width(name) + 12;
    }
    pango_layout_set_font_description(layout, bold_);
    Text(cr_, layout, sx, sy + 12, "Meter connected", pictures::Hex(0xFFFFFF));
    pango_layout_set_font_description(layout, nullptr);
    cairo_restore(cr_);
  }

  ~Preview() { pango_font_description_free(bold_); }
  Preview(const Preview&) = delete;
  Preview& operator=(const Preview&) = delete;

 private:
  cairo_surface_t* Find(std::string_view name) const {
    for (size_t i = 0; i < std::size(pictures::kPictures); ++i) {
      if (pictures::kPictures[i].name == name) return drawn_[i].s;
    }
    return nullptr;
  }
  double Width(std::string_view name) const { return cairo_image_surface_get_width(Find(name)); }
  double Height(std::string_view name) const { return cairo_image_surface_get_height(Find(name)); }

  // At its own size, or stretched to w x h.
  void Put(std::string_view name, double x, double y, double w = -1, double h = -1) {
    cairo_surface_t* s = Find(name);
    if (w < 0) {
      w = Width(name);
      h = Height(name);
    }
    cairo_save(cr_);
    cairo_translate(cr_, x, y);
    cairo_scale(cr_, w / Width(name), h / Height(name));
    cairo_set_source_surface(cr_, s, 0, 0);
    cairo_paint(cr_);
    cairo_restore(cr_);
  }

  void Tab(const std::string& prefix, double x, double y, double width) {
    const std::string l = prefix + "left.png", m = prefix + "mid.png", r = prefix + "right.png";
    Put(l, x, y);
    const int n = int((width - Width(l) - Width(r)) / Width(m));
    for (int i = 0; i < n; ++i) Put(m, x + Width(l) + i * Width(m), y);
    Put(r, x + Width(l) + n * Width(m), y);
  }

  void Field(double x, double y, double w, const std::string& top, const std::string& bottom,
             bool leftEnd, bool rightEnd) {
    const double h = Height("left.png");
    if (leftEnd) Put("left.png", x, y);
    if (rightEnd) Put("right.png", x + w - Width("right.png"), y);
    Put(top, x, y, w, Height(top));
    Put(bottom, x, y + h - Height(bottom), w, Height(bottom));
  }

  void DropDown(double x, double y, double w) {
    const double h = Height("dropdownbutton.png"), pw = Width("dropdownbutton.png");
    cairo_rectangle(cr_, x, y, w, h);
    pictures::SetVerticalGradient(cr_, y, y + h, pictures::Hex(0xFFFFFF), pictures::Hex(0xD3D3D3));
    cairo_fill(cr_);
    Put("dropdownbutton.png", x + w - pw, y, pw - 2, h);
    pictures::SetColour(cr_, pictures::Hex(0xDFDFDF));
    cairo_set_line_width(cr_, 1);
    cairo_rectangle(cr_, x + 0.5, y + 0.5, w - 1, h - 1);
    cairo_rectangle(cr_, x + 1.5, y + 1.5, w - 3, h - 3);
    cairo_stroke(cr_);
  }

  cairo_t* cr_;
  const std::vector<Surface>& drawn_;
  PangoFontDescription* bold_ = pango_font_description_from_string("Sans Bold 11");
};

bool WriteContactSheet(const std::vector<Surface>& drawn, const std::string& path) {
  // First pass: flow the cells into rows to know the sheet's height.
  cairo_surface_t* probe = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
  cairo_t* pcr = cairo_create(probe);
  PangoLayout* layout = pango_cairo_create_layout(pcr);
  PangoFontDescription* font = pango_font_description_from_string("Sans 9");
  pango_layout_set_font_description(layout, font);

  struct Cell {
    int x, y;
    Placement pl;
  };
  std::vector<Cell> cells;
  const int top = kMargin + 40 + kPreviewH + kGap;
  int x = kMargin, y = top, rowH = 0;
  for (const Picture& p : pictures::kPictures) {
    Placement pl = Place(p, layout);
    if (x + pl.cellW > kSheetWidth - kMargin && x > kMargin) {
      x = kMargin;
      y += rowH + kGap;
      rowH = 0;
    }
    cells.push_back({x, y, pl});
    x += pl.cellW + kGap;
    rowH = std::max(rowH, pl.shownH + kLabelH);
  }
  const int height = y + rowH + kMargin;
  cairo_destroy(pcr);
  cairo_surface_destroy(probe);

  Surface sheet(cairo_image_surface_create(CAIRO_FORMAT_RGB24, kSheetWidth, height));
  cairo_t* cr = cairo_create(sheet.s);
  pango_cairo_update_layout(cr, layout);
  pictures::FillAll(cr, pictures::Hex(0xF4F5F6));
  PangoFontDescription* title = pango_font_description_from_string("Sans Bold 13");
  pango_layout_set_font_description(layout, title);
  Text(cr, layout, kMargin, kMargin,
       "Program pictures: " + std::to_string(std::size(pictures::kPictures)) +
           " files. Above: pieces put together as the controls draw them; below: each file on a "
           "checker (= transparent)",
       pictures::palette::kInk);
  Preview(cr, drawn).Draw(kMargin, kMargin + 40, layout);
  pango_layout_set_font_description(layout, font);

  for (size_t i = 0; i < cells.size(); ++i) {
    const Picture& p = pictures::kPictures[i];
    const Cell& c = cells[i];
    Checker(cr, c.x, c.y, c.pl.shownW, c.pl.shownH);
    cairo_save(cr);
    cairo_translate(cr, c.x, c.y);
    cairo_scale(cr, c.pl.scale, c.pl.scale);
    cairo_set_source_surface(cr, drawn[i].s, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr),
                             c.pl.scale > 1 ? CAIRO_FILTER_NEAREST : CAIRO_FILTER_GOOD);
    cairo_paint(cr);
    cairo_restore(cr);
    cairo_rectangle(cr, c.x - 0.5, c.y - 0.5, c.pl.shownW + 1, c.pl.shownH + 1);
    pictures::SetColour(cr, pictures::Hex(0x8E979E));
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    Text(cr, layout, c.x, c.y + c.pl.shownH + 3, std::string(p.name), pictures::palette::kInk);
    Text(cr, layout, c.x, c.y + c.pl.shownH + 17, SizeText(p, c.pl.scale),
         pictures::palette::kGreyText);
  }
  cairo_destroy(cr);
  pango_font_description_free(title);
  pango_font_description_free(font);
  g_object_unref(layout);
  return cairo_surface_write_to_png(sheet.s, path.c_str()) == CAIRO_STATUS_SUCCESS;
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
  if (!WriteContactSheet(drawn, argv[2])) {
    std::fprintf(stderr, "qelpictures: cannot write the contact sheet %s\n", argv[2]);
    ++failures;
  }
  return failures == 0 ? 0 : 1;
}
