// Pictures of screens and reports: the emblem, backgrounds, the splash, large
// icons, report tiles and the report logo.

#include <cmath>
#include <initializer_list>

#include "tools/pictures/families.h"
#include "tools/pictures/paint.h"

namespace pictures {

using namespace palette;

namespace {

// Paints the larger pictures with cairo: the Draw functions take a context and a Picture, whose
// size and kind mostly decide what appears. The helpers in the unnamed namespace add parts such as
// gears, bars, lines and pies, and ReportPage joins several of them into a miniature page.
// Painting runs from back to front, so a later shape hides what lies under it. The helpers leave
// their colour and line settings in the context, so the order of calls matters to whatever is
// stroked next. Ink is handed down where a picture also has a grey version.
constexpr Rgb kSupportOrange = Hex(0xFF8E1D);  // the support title's orange

// Colours for a picture that exists in colour and in black and white.
struct Ink {
  bool bw;
  // Turns a colour grey only when bw is set. ReportPage uses kWhite, kBorder and kGreyDisabled
  // without it, so those look the same in both versions.
  Rgb operator()(Rgb c) const { return bw ? Grey(c) : c; }
};

// Eight teeth are gathered in one path, filled together, and then covered by the round body. The
// hole is painted, not cut out, so the caller must pass the colour that lies behind the gear.
void Gear(cairo_t* cr, double cx, double cy, double r, Rgb colour, Rgb hole) {
  SetColour(cr, colour);
  for (int i = 0; i < 8; ++i) {
    // Save and restore undo the rotation but not the path, so the teeth pile up for the single
    // fill below. A tooth reaches from 0.55 r to 1.05 r, and its inner end disappears under the
    // body of radius 0.78 r.
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    cairo_rotate(cr, i * M_PI / 4);
    RoundedRect(cr, -r * 0.22, -r * 1.05, r * 0.44, r * 0.5, r * 0.08);
    cairo_restore(cr);
  }
  cairo_fill(cr);
  Circle(cr, cx, cy, r * 0.78);
  cairo_fill(cr);
  Circle(cr, cx, cy, r * 0.32);
  SetColour(cr, hole);
  cairo_fill(cr);
}

// Small chart pieces for report pictures, in a box (x, y, w, h).
void Bars(cairo_t* cr, double x, double y, double w, double h, const double* values, int n,
          Rgb colour) {
  // Values are fractions of h, measured up from the bottom edge. A bar takes 64% of its step with
  // 18% free on either side: w = 56 and n = 7 give steps of 8 and bars 5.12 wide.
  const double step = w / n;
  for (int i = 0; i < n; ++i) {
    const double bh = h * values[i];
    RoundedRect(cr, x + i * step + step * 0.18, y + h - bh, step * 0.64, bh, 1);
  }
  SetColour(cr, colour);
  cairo_fill(cr);
}

// Spreads the points evenly from edge to edge, with value 1 at the top of the box and 0 at the
// bottom. It needs at least two values because it divides by n - 1; w = 54 with seven values puts
// the points 9 apart.
void Polyline(cairo_t* cr, double x, double y, double w, double h, const double* values, int n,
              Rgb colour, double width) {
  for (int i = 0; i < n; ++i) {
    const double px = x + w * i / (n - 1), py = y + h * (1 - values[i]);
    if (i == 0) {
      cairo_move_to(cr, px, py);
    } else {
      cairo_line_to(cr, px, py);
    }
  }
  SetColour(cr, colour);
  cairo_set_line_width(cr, width);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_stroke(cr);
}

void Pie(cairo_t* cr, double cx, double cy, double r, const Ink& ink) {
  const double shares[] = {0.62, 0.24, 0.14};
  const Rgb colours[] = {kGreen, kOrange, kSky};
  // The first slice starts at twelve o'clock, and growing angles run clockwise because y points
  // down. The shares must add up to 1 to close the circle; 0.62 covers about 223 degrees.
  double a = -M_PI / 2;
  for (int i = 0; i < 3; ++i) {
    cairo_move_to(cr, cx, cy);
    cairo_arc(cr, cx, cy, r, a, a + shares[i] * 2 * M_PI);
    cairo_close_path(cr);
    SetColour(cr, ink(colours[i]));
    cairo_fill(cr);
    a += shares[i] * 2 * M_PI;
  }
}

void Axes(cairo_t* cr, double x, double y, double w, double h) {
  // The half-pixel shift centres a 1-wide line on a row or column of pixels, so it stays sharp
  // when the box has whole coordinates.
  cairo_move_to(cr, x + 0.5, y);
  cairo_line_to(cr, x + 0.5, y + h + 0.5);
  cairo_line_to(cr, x + w, y + h + 0.5);
  SetColour(cr, kBorder);
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);
}

// A landscape report page in miniature: header, trend, bars and a pie.
void ReportPage(cairo_t* cr, double x, double y, double w, double h, const Ink& ink) {
  // Inset by half a pixel and made 1 smaller, so that the outline stays inside the box. The path
  // is kept after the fill to serve the stroke as well.
  RoundedRect(cr, x + 0.5, y + 0.5, w - 1, h - 1, 2);
  SetColour(cr, kWhite);
  cairo_fill_preserve(cr);
  SetColour(cr, kBorder);
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);
  cairo_rectangle(cr, x + 5, y + 5, w * 0.45, 4);
  SetColour(cr, ink(kGreen));
  cairo_fill(cr);
  Emblem(cr, x + w - 10, y + 8, 10, ink(kSky), ink(kGreen), ink(kBlueDark));
  const double trend[] = {0.5, 0.7, 0.4, 0.55, 0.8, 0.45, 0.6, 0.5};
  // The pale band goes down before the axes and the trend so that both stay visible on it. The
  // charts share a height of h - 20 that starts at y + 14: the trend takes the upper 55%, the bars
  // run from 62% to the end, 6 above the page's bottom edge.
  cairo_rectangle(cr, x + 5, y + 14 + (h - 20) * 0.2, w * 0.55, (h - 20) * 0.25);
  SetColour(cr, ink(Hex(0xE4F2D0)));
  cairo_fill(cr);
  Axes(cr, x + 5, y + 14, w * 0.55, (h - 20) * 0.55);
  Polyline(cr, x + 6, y + 14, w * 0.55 - 2, (h - 20) * 0.55, trend, 8, ink(kBlue), 1.5);
  const double bars[] = {0.6, 0.9, 0.5, 0.75, 0.4};
  Bars(cr, x + 5, y + 14 + (h - 20) * 0.62, w * 0.55, (h - 20) * 0.38, bars, 5, ink(kSky));
  Pie(cr, x + w * 0.8, y + h * 0.45, w * 0.13, ink);
  for (int i = 0; i < 3; ++i) {
    cairo_rectangle(cr, x + w * 0.68, y + h * 0.7 + i * 4, w * 0.25, 1.5);
  }
  SetColour(cr, kGreyDisabled);
  cairo_fill(cr);
}

}  // namespace

void DrawEmblem(cairo_t* cr, const Picture& p) {
  Emblem(cr, p.width / 2.0, p.height / 2.0, p.width * 0.92, kSky, kGreen, kBlueDark);
}

void DrawPanelBackground(cairo_t* cr, const Picture& p) {
  const double w = p.width, h = p.height;
  SetVerticalGradient(cr, 0, h, Hex(0xF6F9FB), Hex(0xE2EDF3));
  cairo_paint(cr);
  for (int i = 0; i < 5; ++i) {
    // The radii grow from 60 to 240 in steps of 45. With strokes 18 wide the rings never overlap,
    // which would show as darker bands because the colour is translucent.
    Circle(cr, w * 0.95, h * 0.9, 60 + i * 45);
    SetColour(cr, Hex(0x87CAEC, 0.10));
    cairo_set_line_width(cr, 18);
    cairo_stroke(cr);
  }
  cairo_move_to(cr, 0, h * 0.78);
  cairo_curve_to(cr, w * 0.35, h * 0.72, w * 0.6, h * 0.86, w, h * 0.8);
  cairo_line_to(cr, w, h);
  cairo_line_to(cr, 0, h);
  cairo_close_path(cr);
  SetColour(cr, Hex(0x50B1E3, 0.08));
  cairo_fill(cr);
}

void DrawBlockIcon(cairo_t* cr, const Picture& p) {
  // Sizes are mostly given in units of 1/64 of the width, so the icon scales with the picture. The
  // width serves both directions, so the picture is expected to be square.
  const double c = p.width / 2.0, u = p.width / 64.0;
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  switch (p.kind) {
    case kSupport: {  // a life ring
      const double outer = c - 2, inner = outer * 0.5;
      Circle(cr, c, c, outer);
      SetColour(cr, kWhite);
      cairo_fill(cr);
      SetColour(cr, kSupportOrange);
      for (int i = 0; i < 4; ++i) {
        // Each orange segment spans 0.84 radians, about 48 degrees, centred on a diagonal: the
        // first one on 45 degrees, the next on 135.
        const double a = i * M_PI / 2 + M_PI / 4 - 0.42;
        // Without a new sub-path, cairo would join the previous segment to the start of this arc
        // with a line. The inner arc runs backwards so that the outline closes as a ring segment.
        cairo_new_sub_path(cr);
        cairo_arc(cr, c, c, outer, a, a + 0.84);
        cairo_arc_negative(cr, c, c, inner, a + 0.84, a);
        cairo_close_path(cr);
      }
      cairo_fill(cr);
      // The stroke is 2 units wide and centred one unit inside the rim, so its outer edge ends
      // exactly at the white disc's edge.
      cairo_set_line_width(cr, 2 * u);
      Circle(cr, c, c, outer - u);
      Circle(cr, c, c, inner);
      SetColour(cr, Hex(0xC9650F));
      cairo_stroke(cr);
      break;
    }
    case kUpdateBlock:  // two turning arrows
      Disc(cr, c, c, c - 2, kBlue);
      SetColour(cr, kWhite);
      // The two calls differ only in one angle, -0.9 pi against 0.1 pi, which is half a turn and
      // sets the arrows opposite each other.
      CircularArrow(cr, c, c, c * 0.55, 4.5 * u, -M_PI * 0.9, M_PI * 0.75);
      CircularArrow(cr, c, c, c * 0.55, 4.5 * u, M_PI * 0.1, M_PI * 0.75);
      break;
    case kUpdatePicture:  // a download into a tray
      Disc(cr, c, c, c - 2, kGreen);
      SetColour(cr, kWhite);
      Arrow(cr, c, c - 6 * u, 24 * u, Dir::Down, 5 * u);
      // The tray sets no line width of its own, so it is stroked with whatever width is current
      // after Arrow returns.
      cairo_move_to(cr, c - 15 * u, c + 8 * u);
      cairo_line_to(cr, c - 15 * u, c + 15 * u);
      cairo_line_to(cr, c + 15 * u, c + 15 * u);
      cairo_line_to(cr, c + 15 * u, c + 8 * u);
      cairo_stroke(cr);
      break;
    case kCreateReport: {  // a new report sheet
      Sheet(cr, 8 * u, 4 * u, 40 * u, 52 * u, kWhite, kBlue);
      const double bars[] = {0.45, 0.8, 0.6, 1.0};
      Bars(cr, 14 * u, 22 * u, 26 * u, 26 * u, bars, 4, kSky);
      Disc(cr, 48 * u, 48 * u, 13 * u, kGreen, 2 * u);
      SetColour(cr, kWhite);
      cairo_set_line_width(cr, 3.2 * u);
      cairo_move_to(cr, 42 * u, 48 * u);
      cairo_line_to(cr, 54 * u, 48 * u);
      cairo_move_to(cr, 48 * u, 42 * u);
      cairo_line_to(cr, 48 * u, 54 * u);
      cairo_stroke(cr);
      break;
    }
    case kManageReport:  // a stack of reports and a gear
      Sheet(cr, 16 * u, 4 * u, 36 * u, 44 * u, kPale, kBorder);
      Sheet(cr, 8 * u, 12 * u, 36 * u, 46 * u, kWhite, kBlue);
      // Odd lines are shorter, 16 units against 22, to look like text. The tops lie at 26, 33, 40
      // and 47 units, all within the front sheet.
      for (int i = 0; i < 4; ++i) {
        cairo_rectangle(cr, 14 * u, (26 + i * 7) * u, (i % 2 ? 16 : 22) * u, 2.5 * u);
      }
      SetColour(cr, kGreyDisabled);
      cairo_fill(cr);
      // The white disc separates the gear from the sheets: the teeth reach 12.6 units, which
      // leaves a rim of 1.4. The gear's hole is white to match it.
      Disc(cr, 48 * u, 48 * u, 14 * u, kWhite);
      Gear(cr, 48 * u, 48 * u, 12 * u, kBlueDark, kWhite);
      break;
  }
}

void DrawSplash(cairo_t* cr, const Picture& p) {
  // The band has a fixed height whatever the picture's size, so the picture must be clearly taller
  // than 215 for the lower part to appear.
  const double w = p.width, h = p.height, band = 215;
  FillAll(cr, kWhite);
  // Upper band: the emblem on a calm blue field with soft rings.
  cairo_rectangle(cr, 0, 0, w, band);
  cairo_pattern_t* sky = cairo_pattern_create_linear(0, 0, w, band);
  cairo_pattern_add_color_stop_rgb(sky, 0, kBlueLight.r, kBlueLight.g, kBlueLight.b);
  cairo_pattern_add_color_stop_rgb(sky, 1, kBlue.r, kBlue.g, kBlue.b);
  cairo_set_source(cr, sky);
  cairo_fill(cr);
  // The context holds its own reference to the pattern, so ours can be released here.
  cairo_pattern_destroy(sky);
  cairo_save(cr);
  // The largest ring has a radius of 244, far beyond the band, so the clip keeps the rings out of
  // the lower part. The restore after the loop lifts the clip again; otherwise the wave and the
  // bottom bar would be cut off.
  cairo_rectangle(cr, 0, 0, w, band);
  cairo_clip(cr);
  for (int i = 0; i < 7; ++i) {
    Circle(cr, w * 0.78, band * 0.5, 40 + i * 34);
    SetColour(cr, Hex(0xFFFFFF, 0.16 - i * 0.018));
    cairo_set_line_width(cr, 12);
    cairo_stroke(cr);
  }
  cairo_restore(cr);
  Circle(cr, w * 0.78, band * 0.5, 62);
  SetColour(cr, Hex(0xFFFFFF, 0.92));
  cairo_fill(cr);
  Emblem(cr, w * 0.78, band * 0.5, 96, kSky, kGreen, kBlueDark);
  // A gentle wave into the lower part, which holds the version line and,
  // in the about box, the notice and the buttons.
  cairo_move_to(cr, 0, band - 18);
  // The strip's lower edge is its upper edge moved down by 10 and traced from right to left, with
  // the control points in reverse order. A change to one curve needs the same change in the other.
  cairo_curve_to(cr, w * 0.3, band + 8, w * 0.65, band - 30, w, band - 6);
  cairo_line_to(cr, w, band + 4);
  cairo_curve_to(cr, w * 0.65, band - 20, w * 0.3, band + 18, 0, band - 8);
  cairo_close_path(cr);
  SetColour(cr, kGreen);
  cairo_fill(cr);
  cairo_move_to(cr, 0, band - 8);
  // Repeats the strip's lower edge from left to right, so the lower part meets the green without a
  // gap.
  cairo_curve_to(cr, w * 0.3, band + 18, w * 0.65, band - 20, w, band + 4);
  cairo_line_to(cr, w, h);
  cairo_line_to(cr, 0, h);
  cairo_close_path(cr);
  SetVerticalGradient(cr, band, h, kWhite, kPaper);
  cairo_fill(cr);
  cairo_rectangle(cr, 0, h - 6, w, 6);
  SetColour(cr, kBlue);
  cairo_fill(cr);
}

void DrawPrintCanvas(cairo_t* cr, const Picture&) { FillAll(cr, kWhite); }

void DrawReportLogo(cairo_t* cr, const Picture& p) {
  // The page shows the part from (7, 15) on: the emblem in a ring, and three
  // ribbons sweeping in from the left, fading out towards the page's text.
  const Ink ink{p.kind == kBlackWhite};
  // Centres the ring in the part below row 15. The stroked ring reaches 48 from its centre, which
  // leaves 14 free at the right edge.
  const double cx = p.width - 62, cy = 15 + (p.height - 15) / 2.0;
  const Rgb ribbons[] = {kBlue, kSky, kGreen};
  for (int i = 0; i < 3; ++i) {
    const double y = cy - 16 + i * 12;
    cairo_move_to(cr, 16, y + 10);
    // A ribbon is 6 thick at its left end and 10 at the right. It ends at cx, where the white disc
    // painted afterwards hides the blunt end.
    cairo_curve_to(cr, 80, y - 12, 140, y + 16, cx, y - 3);
    cairo_line_to(cr, cx, y + 7);
    cairo_curve_to(cr, 140, y + 26, 80, y - 2, 16, y + 16);
    cairo_close_path(cr);
    // Full strength is reached at cx - 30, which already lies under the disc of radius 46.
    cairo_pattern_t* fade = cairo_pattern_create_linear(16, 0, cx - 30, 0);
    const Rgb c = ink(ribbons[i]);
    cairo_pattern_add_color_stop_rgba(fade, 0, c.r, c.g, c.b, 0);
    cairo_pattern_add_color_stop_rgba(fade, 1, c.r, c.g, c.b, 1);
    cairo_set_source(cr, fade);
    cairo_fill(cr);
    cairo_pattern_destroy(fade);
  }
  Circle(cr, cx, cy, 46);
  SetColour(cr, kWhite);
  cairo_fill_preserve(cr);
  SetColour(cr, ink(kBlue));
  cairo_set_line_width(cr, 4);
  cairo_stroke(cr);
  Emblem(cr, cx, cy, 70, ink(kSky), ink(kGreen), ink(kBlueDark));
}

void DrawReportTile(cairo_t* cr, const Picture& p) {
  const Ink ink{false};
  // The confirmed flag is removed so that both variants of a tile share one drawing. The drawings
  // use fixed coordinates; only the badge follows the tile's width and height.
  const int kind = p.kind & ~kConfirmed;
  const double w = p.width, h = p.height;
  FillAll(cr, kWhite);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  switch (kind) {
    case kSnapshot: {  // an overview: trend, pie and bars
      const double trend[] = {0.4, 0.7, 0.5, 0.8, 0.45, 0.65, 0.55};
      Axes(cr, 10, 10, 58, 26);
      Polyline(cr, 12, 10, 54, 26, trend, 7, kBlue, 2);
      Pie(cr, 25, 56, 13, ink);
      const double bars[] = {0.5, 0.9, 0.7};
      Bars(cr, 42, 44, 28, 26, bars, 3, kSky);
      break;
    }
    case kModalDay: {  // days laid over one another on a 24-hour axis
      // The band lies behind the curves and covers values from about 0.36 to 0.68 of the axis. A
      // value of 0.75 is drawn at y = 24, just above the band's top at 28.
      cairo_rectangle(cr, 10, 28, 58, 18);
      SetColour(cr, Hex(0xE4F2D0));
      cairo_fill(cr);
      Axes(cr, 10, 10, 58, 56);
      const double a[] = {0.4, 0.75, 0.5, 0.8, 0.45, 0.6, 0.5};
      const double b[] = {0.55, 0.6, 0.35, 0.7, 0.6, 0.4, 0.45};
      const double c[] = {0.3, 0.85, 0.6, 0.55, 0.7, 0.5, 0.6};
      Polyline(cr, 12, 10, 54, 56, a, 7, kBlue, 2);
      Polyline(cr, 12, 10, 54, 56, b, 7, kGreen, 2);
      Polyline(cr, 12, 10, 54, 56, c, 7, kOrange, 2);
      break;
    }
    case kLogbook: {  // a table of entries
      RoundedRect(cr, 10.5, 10.5, 57, 57, 3);
      SetColour(cr, kBorder);
      cairo_set_line_width(cr, 1);
      cairo_stroke(cr);
      cairo_rectangle(cr, 11, 11, 56, 10);
      SetColour(cr, kBlue);
      cairo_fill(cr);
      for (int r = 0; r < 4; ++r) {
        cairo_rectangle(cr, 11, 31.5 + r * 10, 56, 1);
      }
      cairo_rectangle(cr, 29.5, 21, 1, 46);
      cairo_rectangle(cr, 48.5, 21, 1, 46);
      SetColour(cr, kBorderLight);
      cairo_fill(cr);
      const Rgb dots[] = {kGreen, kOrange, kGreen, kSky, kGreen};
      for (int r = 0; r < 5; ++r) {
        Circle(cr, 39, 26.5 + r * 10, 2.5);
        SetColour(cr, dots[r]);
        cairo_fill(cr);
      }
      break;
    }
    case kDailyStats: {  // a week of daily values and their average
      Axes(cr, 10, 12, 58, 52);
      const double bars[] = {0.55, 0.8, 0.4, 0.65, 0.9, 0.5, 0.7};
      Bars(cr, 12, 12, 56, 52, bars, 7, kSky);
      // The line stands at the value 0.62, since 0.38 is measured from the top. It is a constant,
      // so it does not move when the bars change.
      cairo_move_to(cr, 12, 12 + 52 * 0.38);
      cairo_line_to(cr, 68, 12 + 52 * 0.38);
      SetColour(cr, kOrange);
      cairo_set_line_width(cr, 2);
      cairo_stroke(cr);
      break;
    }
    case kMealEvent: {  // values before and after meals, and a plate
      Axes(cr, 10, 30, 58, 36);
      const double before[] = {0.5, 0.45, 0.55};
      const double after[] = {0.85, 0.7, 0.95};
      for (int i = 0; i < 3; ++i) {
        // Pairs repeat every 19: the first bar starts at 14 and its partner at 21, each 6 wide
        // with a gap of 1. They are drawn here rather than by Bars because the two colours
        // alternate.
        RoundedRect(cr, 14 + i * 19, 30 + 36 * (1 - before[i]), 6, 36 * before[i], 1);
        SetColour(cr, kGreen);
        cairo_fill(cr);
        RoundedRect(cr, 21 + i * 19, 30 + 36 * (1 - after[i]), 6, 36 * after[i], 1);
        SetColour(cr, kBlue);
        cairo_fill(cr);
      }
      Circle(cr, 39, 16, 9);
      SetColour(cr, kBorder);
      cairo_set_line_width(cr, 1.5);
      cairo_stroke(cr);
      Circle(cr, 39, 16, 5);
      cairo_stroke(cr);
      // Fork at the left, knife at the right.
      for (double tx : {21.0, 24.0, 27.0}) {
        cairo_move_to(cr, tx, 7);
        cairo_line_to(cr, tx, 12);
      }
      cairo_move_to(cr, 21, 12);
      // The curve dips to 14.25 at x = 24, so the handle starting at y = 14 joins it.
      cairo_curve_to(cr, 21, 15, 27, 15, 27, 12);
      cairo_move_to(cr, 24, 14);
      cairo_line_to(cr, 24, 25);
      cairo_stroke(cr);
      cairo_move_to(cr, 54, 25);
      cairo_line_to(cr, 54, 7);
      cairo_curve_to(cr, 58, 9, 58, 15, 57, 17);
      cairo_line_to(cr, 54, 17);
      cairo_close_path(cr);
      // The fill shows only the blade, because the handle is a line without area; the stroke then
      // draws the handle. Colour and width are still those of the plate.
      cairo_fill_preserve(cr);
      cairo_stroke(cr);
      break;
    }
    case kMeterSettings: {  // a meter and a gear
      RoundedRect(cr, 14, 10, 32, 56, 9);
      SetColour(cr, Hex(0xF3F7F9));
      cairo_fill_preserve(cr);
      SetColour(cr, kBlue);
      cairo_set_line_width(cr, 2);
      cairo_stroke(cr);
      RoundedRect(cr, 19, 17, 22, 18, 2);
      SetColour(cr, Hex(0x22313B));
      cairo_fill(cr);
      Circle(cr, 30, 50, 5);
      SetColour(cr, kBorder);
      cairo_fill(cr);
      Disc(cr, 52, 52, 15, kWhite);
      Gear(cr, 52, 52, 13, kBlueDark, kWhite);
      break;
    }
  }
  if (p.kind & kConfirmed) {
    // Confirmed settings of their own: a badge at the bottom-right corner.
    Disc(cr, w - 13, h - 13, 12, kOrange, 2);
    SetColour(cr, kWhite);
    // Compares the kind without its flag. The calendar and the target are both centred on the
    // badge, at 13 from the right and bottom edges.
    if (kind == kDailyStats) {  // its own date range
      cairo_rectangle(cr, w - 19, h - 18, 12, 10);
      cairo_set_line_width(cr, 1.5);
      cairo_stroke(cr);
      cairo_rectangle(cr, w - 19, h - 18, 12, 3);
      cairo_fill(cr);
    } else {  // its own targets
      Circle(cr, w - 13, h - 13, 6);
      cairo_set_line_width(cr, 1.5);
      cairo_stroke(cr);
      Circle(cr, w - 13, h - 13, 2.2);
      cairo_fill(cr);
    }
  }
}

void DrawPrintTile(cairo_t* cr, const Picture& p) {
  FillAll(cr, kPaper);
  // The page keeps 5 free at the sides and 14 above and below. The paper around it has the same
  // colour in both versions.
  ReportPage(cr, 5, 14, p.width - 10, p.height - 28, Ink{p.kind == kBlackWhite});
}

}  // namespace pictures
