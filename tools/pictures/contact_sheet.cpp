// The contact sheet: every picture with its name and size on a checker, and
// above them the pieces put together the way the controls draw them.

#include "tools/pictures/contact_sheet.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>

#include "tools/pictures/paint.h"
#include "tools/pictures/picture_table.h"

namespace pictures {

namespace {

constexpr int kSheetWidth = 1500;
constexpr int kMargin = 24;
constexpr int kGap = 18;
constexpr int kMaxW = 230, kMaxH = 190;  // larger pictures are shown scaled down
constexpr int kLabelH = 34;
constexpr int kPreviewH = 150;  // the strip of pieces put together

// How one picture is shown: its scale, its size on the sheet in pixels, and the width of its cell,
// which the labels can make wider than the picture.
struct Placement {
  double scale;
  int shownW, shownH, cellW;
};

// Tiny pieces (edge strips, tab pieces, small arrows) are shown enlarged.
bool IsTiny(const Picture& p) {
  // The short side must be under 16 and the long side at most 40: 6 x 38 is tiny, while 16 x 16
  // and 10 x 48 are not.
  return std::min(p.width, p.height) < 16 && std::max(p.width, p.height) <= 40;
}

// The "x4" is fixed text and matches the one enlargement that Place() uses, so the two must change
// together. At scale 1 nothing is added; a 460 x 200 picture at 0.5 reads "460 x 200 (shown 50%)".
std::string SizeText(const Picture& p, double scale) {
  std::string size = std::to_string(p.width) + " x " + std::to_string(p.height);
  if (scale > 1) {
    size += " (shown x4)";
  } else if (scale < 1) {
    size += " (shown " + std::to_string(int(std::lround(scale * 100))) + "%)";
  }
  return size;
}

// Measures with the font set on the layout, so the caller must have set the label font before. A
// 460 x 200 picture gets the smaller of 230/460 and 190/200, 0.5, and is shown as 230 x 100. The
// lower limit of 1 keeps a very thin picture from vanishing when scaled down.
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
  FillAll(cr, Hex(0xC4CBD0));
  SetColour(cr, Hex(0xA3ADB4));
  for (int cy = 0; cy * 8 < h; ++cy) {
    // Odd rows start one square further in, which makes the checker. Squares that overhang the
    // right or bottom edge are cut off by the clip.
    for (int cx = (cy % 2); cx * 8 < w; cx += 2) cairo_rectangle(cr, x + cx * 8, y + cy * 8, 8, 8);
  }
  cairo_fill(cr);
  cairo_restore(cr);
}

// Uses the font the layout has at the time; x and y are the top left corner of the text, not its
// baseline.
void Text(cairo_t* cr, PangoLayout* layout, double x, double y, const std::string& text,
          Rgb colour) {
  pango_layout_set_text(layout, text.c_str(), -1);
  SetColour(cr, colour);
  cairo_move_to(cr, x, y);
  pango_cairo_show_layout(cr, layout);
}

// The pieces put together the way the controls draw them, for judging the
// set in use: the tab bar, the status band, an entry field, a time entry and
// a drop-down list.
class Preview {
 public:
  // Borrows the context and the list, which must outlive this object. The surfaces must be in the
  // order of kPictures, because Find() uses the same index for both.
  Preview(cairo_t* cr, const std::vector<cairo_surface_t*>& drawn) : cr_(cr), drawn_(drawn) {}

  void Draw(double x, double y, PangoLayout* layout) {
    const int w = 640;
    cairo_save(cr_);
    cairo_translate(cr_, x, y);
    // Tab bar, 55 high: tiled background, end picture 10 pixels from the right
    // edge, two tabs of the least width standing on the bar's bottom edge.
    cairo_rectangle(cr_, 0, 0, w, 55);
    SetColour(cr_, Hex(0xF0F0F0));  // the bar's own background
    cairo_fill(cr_);
    const double e = Width("header-butterfly.PNG");
    Put("header-butterfly.PNG", w - e - 10, 0, e, 55);
    // The last tile is squeezed into the remaining width, not cut. With 530 pixels to fill and
    // tiles 200 wide, they start at 0, 200 and 400, and the last is drawn 130 wide.
    for (double tx = 0; tx < w - e - 10; tx += Width("header-bk.PNG")) {
      Put("header-bk.PNG", tx, 0, std::min(Width("header-bk.PNG"), w - e - 10 - tx), 55);
    }
    Tab("meter_active_", 115, 16, 121);
    Tab("report_inactive_", 236, 16, 121);
    pango_layout_set_font_description(layout, bold_);
    Text(cr_, layout, 115 + 36, 27, "Meter", Hex(0x000000));
    Text(cr_, layout, 236 + 32, 27, "Reports", Hex(0x000000));
    // A null font puts the layout back to its context's default, not to the font it had before, so
    // the caller must set its own again after Draw().
    pango_layout_set_font_description(layout, nullptr);
    // The white strip runs from 55 to 107, where the status band starts; the band ends at 150,
    // which is kPreviewH. A change to one of these heights has to be carried through to the
    // others.
    cairo_rectangle(cr_, 0, 55, w, 52);
    SetColour(cr_, Hex(0xFFFFFF));
    cairo_fill(cr_);
    cairo_restore(cr_);
    cairo_save(cr_);
    cairo_translate(cr_, x, y);
    // Entry field 200 wide, time entry, drop-down list.
    Field(10, 63, 200, "top.png", "bottom.png", true, true);
    // Two fields that touch at x = 270 form one time entry: the first has no right end and the
    // second no left end.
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
    const char* states[] = {
        "meter_connected.png", "MeterSyncProblem.png",    "MeterUpdateAvailable.png", "nometer.png",
        "MeterSaving.png",     "MeterSavingCanceled.png", "MeterSavingComplete.png"};
    double sx = 45;
    for (const char* name : states) {
      Put(name, sx, sy + 43 / 2 - Height(name) / 2);
      sx += Width(name) + 12;
    }
    pango_layout_set_font_description(layout, bold_);
    Text(cr_, layout, sx, sy + 12, "Meter connected", Hex(0xFFFFFF));
    pango_layout_set_font_description(layout, nullptr);
    cairo_restore(cr_);
  }

  ~Preview() { pango_font_description_free(bold_); }
  // The object owns bold_, so a copy would free the same font twice.
  Preview(const Preview&) = delete;
  Preview& operator=(const Preview&) = delete;

 private:
  // Names must match the table exactly, including the case of the extension, since both ".PNG" and
  // ".png" occur. A name that is not there gives null.
  cairo_surface_t* Find(std::string_view name) const {
    for (size_t i = 0; i < std::size(kPictures); ++i) {
      if (kPictures[i].name == name) return drawn_[i];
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

  // Fills the middle with whole pieces and puts the right end straight after them, so the tab can
  // come out narrower than width. With ends of 10, a middle piece of 4 and a width of 121, 25
  // pieces fit and the tab is 120 wide.
  void Tab(const std::string& prefix, double x, double y, double width) {
    const std::string l = prefix + "left.png", m = prefix + "mid.png", r = prefix + "right.png";
    Put(l, x, y);
    const int n = int((width - Width(l) - Width(r)) / Width(m));
    for (int i = 0; i < n; ++i) Put(m, x + Width(l) + i * Width(m), y);
    Put(r, x + Width(l) + n * Width(m), y);
  }

  // The end pieces go first at their own size; the edges are then stretched over the full width,
  // across the ends too. The height comes from "left.png" even for a field without a left end.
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
    SetVerticalGradient(cr_, y, y + h, Hex(0xFFFFFF), Hex(0xD3D3D3));
    cairo_fill(cr_);
    // Two pixels narrower than the picture, so that it stops at the inner side of the two-pixel
    // border on the right.
    Put("dropdownbutton.png", x + w - pw, y, pw - 2, h);
    SetColour(cr_, Hex(0xDFDFDF));
    cairo_set_line_width(cr_, 1);
    // The half-pixel offsets put one-pixel lines squarely on pixels; the two nested rectangles
    // together give a border two pixels thick.
    cairo_rectangle(cr_, x + 0.5, y + 0.5, w - 1, h - 1);
    cairo_rectangle(cr_, x + 1.5, y + 1.5, w - 3, h - 3);
    cairo_stroke(cr_);
  }

  cairo_t* cr_;
  const std::vector<cairo_surface_t*>& drawn_;
  PangoFontDescription* bold_ = pango_font_description_from_string("Sans Bold 11");
};

}  // namespace

bool WriteContactSheet(const std::vector<cairo_surface_t*>& drawn, const std::string& path) {
  // First pass: flow the cells into rows to know the sheet's height.
  cairo_surface_t* probe = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
  // Text can be measured only with a context, and the real sheet cannot be made until its height
  // is known, so a one-pixel surface serves for the first pass.
  cairo_t* pcr = cairo_create(probe);
  PangoLayout* layout = pango_cairo_create_layout(pcr);
  PangoFontDescription* font = pango_font_description_from_string("Sans 9");
  pango_layout_set_font_description(layout, font);

  struct Cell {
    int x, y;
    Placement pl;
  };
  std::vector<Cell> cells;
  // 24 + 40 + 150 + 18 = 232: the margin, the title, the preview strip and a gap come before the
  // first row.
  const int top = kMargin + 40 + kPreviewH + kGap;
  int x = kMargin, y = top, rowH = 0;
  for (const Picture& p : kPictures) {
    Placement pl = Place(p, layout);
    // The right limit is 1476: at x = 1300 a cell of 176 still fits and one of 177 wraps. The
    // second condition keeps a cell too wide for any row from leaving an empty row behind.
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

  cairo_surface_t* sheet = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kSheetWidth, height);
  cairo_t* cr = cairo_create(sheet);
  // The layout outlives the context it was made with and has to be matched to the new one before
  // it draws.
  pango_cairo_update_layout(cr, layout);
  FillAll(cr, Hex(0xF4F5F6));
  PangoFontDescription* title = pango_font_description_from_string("Sans Bold 13");
  pango_layout_set_font_description(layout, title);
  Text(cr, layout, kMargin, kMargin,
       "Program pictures: " + std::to_string(std::size(kPictures)) +
           " files. Above: pieces put together as the controls draw them; below: each file on a "
           "checker (= transparent)",
       palette::kInk);
  Preview(cr, drawn).Draw(kMargin, kMargin + 40, layout);
  pango_layout_set_font_description(layout, font);

  // The cell, the table entry and the surface share one index, so drawn needs a surface for each
  // entry of kPictures, in table order.
  for (size_t i = 0; i < cells.size(); ++i) {
    const Picture& p = kPictures[i];
    const Cell& c = cells[i];
    Checker(cr, c.x, c.y, c.pl.shownW, c.pl.shownH);
    cairo_save(cr);
    cairo_translate(cr, c.x, c.y);
    cairo_scale(cr, c.pl.scale, c.pl.scale);
    cairo_set_source_surface(cr, drawn[i], 0, 0);
    // The filter belongs to the source pattern made just above, so it must be set after the
    // source. Nearest keeps the pixels of enlarged pieces sharp; the good filter smooths those
    // scaled down.
    cairo_pattern_set_filter(cairo_get_source(cr),
                             c.pl.scale > 1 ? CAIRO_FILTER_NEAREST : CAIRO_FILTER_GOOD);
    cairo_paint(cr);
    cairo_restore(cr);
    // Half a pixel outside, the one-pixel frame surrounds the picture without covering its edge.
    cairo_rectangle(cr, c.x - 0.5, c.y - 0.5, c.pl.shownW + 1, c.pl.shownH + 1);
    SetColour(cr, Hex(0x8E979E));
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    // The two label lines, at 3 and 17 pixels below the picture, must fit in the kLabelH that the
    // first pass reserved.
    Text(cr, layout, c.x, c.y + c.pl.shownH + 3, std::string(p.name), palette::kInk);
    Text(cr, layout, c.x, c.y + c.pl.shownH + 17, SizeText(p, c.pl.scale), palette::kGreyText);
  }
  cairo_destroy(cr);
  pango_font_description_free(title);
  pango_font_description_free(font);
  g_object_unref(layout);
  // The surface is still held here although its context is gone; the result of writing the file is
  // what the caller gets.
  const bool ok = cairo_surface_write_to_png(sheet, path.c_str()) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(sheet);
  return ok;
}

}  // namespace pictures
