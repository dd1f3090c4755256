// The meter's built-in home-screen pictures: calm generated patterns. The
// meter shows them in 16 grey levels, so each pattern keeps clear steps of
// lightness between its colours.

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "tools/pictures/families.h"
#include "tools/pictures/paint.h"

namespace pictures {

using namespace palette;

namespace {

// Ordered from darkest to lightest; kSchemes fills the fields by position, so the order matters.
struct Scheme {
  Rgb dark, mid, light, pale;
};

constexpr Scheme kSchemes[] = {
    {kBlueDark, kSky, kBlueLight, Hex(0xEAF5FB)},                  // sky
    {Hex(0x3E6B12), kGreen, Hex(0xC3DE8A), Hex(0xF2F8E6)},         // meadow
    {Hex(0x9A4A1C), kOrange, kOrangeLight, Hex(0xFFF1E2)},         // dusk
    {Hex(0x1F6663), Hex(0x2E8B86), Hex(0x9FD3CF), Hex(0xEAF6F5)},  // lagoon
};

// A small deterministic generator, so every build draws the same pictures.
struct Random {
  uint32_t state;
  double Next() {
    // Relies on unsigned arithmetic wrapping at 32 bits.
    state = state * 1664525u + 1013904223u;
    // Drops the low 8 bits, the least random in this type of generator, and divides the other 24
    // by 2^24, giving a value from 0 up to but not including 1.
    return (state >> 8) / 16777216.0;
  }
};

void Waves(cairo_t* cr, double w, double h, const Scheme& s) {
  FillAll(cr, s.pale);
  const Rgb layers[] = {s.light, s.mid, s.dark};
  for (int i = 0; i < 3; ++i) {
    // At h = 165 the layers sit at about 69, 101 and 132. Each is filled down to the bottom edge,
    // so later, darker ones cover the earlier.
    const double base = h * (0.42 + i * 0.19), amp = 9 - i * 2, phase = i * 1.7;
    cairo_move_to(cr, 0, h);
    for (int x = 0; x <= w; x += 4) {
      cairo_line_to(cr, x, base + amp * std::sin(x / w * 2 * M_PI * 1.3 + phase));
    }
    cairo_line_to(cr, w, h);
    cairo_close_path(cr);
    SetColour(cr, layers[i]);
    cairo_fill(cr);
  }
}

void Rings(cairo_t* cr, double w, double h, const Scheme& s) {
  FillAll(cr, s.pale);
  const Rgb colours[] = {s.dark, s.mid, s.light, s.pale};
  // Largest first, from radius 156 down to 12: each disc hides all but a 16-pixel rim of the one
  // before.
  for (int i = 9; i >= 0; --i) {
    Circle(cr, w * 0.3, h * 0.7, 12 + i * 16);
    SetColour(cr, colours[i % 4]);
    cairo_fill(cr);
  }
}

void Rosette(cairo_t* cr, double w, double h, const Scheme& s) {
  FillAll(cr, s.pale);
  const double cx = w / 2, cy = h / 2;
  const Rgb layers[] = {s.light, s.mid, s.dark};
  for (int layer = 0; layer < 3; ++layer) {
    const double len = 70 - layer * 20;
    for (int i = 0; i < 12; ++i) {
      cairo_save(cr);
      cairo_translate(cr, cx, cy);
      // Petals are 30 degrees apart. The middle layer is turned by 15 degrees to fall between
      // them, while the last, turned by 30, lines up with the first again.
      cairo_rotate(cr, i * M_PI / 6 + layer * M_PI / 12);
      // Moves the ellipse out by half its length, so that its inner end touches the centre.
      cairo_translate(cr, 0, -len / 2);
      cairo_scale(cr, len * 0.18, len / 2);
      Circle(cr, 0, 0, 1);
      cairo_restore(cr);
    }
    SetColour(cr, layers[layer]);
    // All twelve petals wind the same way, so cairo's default fill rule keeps their overlaps
    // filled.
    cairo_fill(cr);
  }
  Circle(cr, cx, cy, 9);
  SetColour(cr, s.pale);
  cairo_fill(cr);
}

void Hills(cairo_t* cr, double w, double h, const Scheme& s) {
  SetVerticalGradient(cr, 0, h, s.pale, s.light);
  cairo_paint(cr);
  Circle(cr, w * 0.72, h * 0.3, 20);
  SetColour(cr, kWhite);
  cairo_fill(cr);
  const Rgb layers[] = {s.mid, s.dark};
  for (int i = 0; i < 2; ++i) {
    const double base = h * (0.62 + i * 0.14);
    cairo_move_to(cr, 0, h);
    cairo_line_to(cr, 0, base);
    cairo_curve_to(cr, w * (0.25 + i * 0.2), base - 40, w * (0.5 + i * 0.1), base + 10, w,
                   base - 25 + i * 15);
    cairo_line_to(cr, w, h);
    cairo_close_path(cr);
    SetColour(cr, layers[i]);
    cairo_fill(cr);
  }
}

// Takes two random values per cell, row by row; a change to the loop order or cell size changes
// the picture.
void Mosaic(cairo_t* cr, double w, double h, const Scheme& s, Random& rnd) {
  const Rgb colours[] = {s.dark, s.mid, s.light, s.pale};
  const double cell = 20;
  for (double y = 0; y < h; y += cell) {
    for (double x = 0; x < w; x += cell) {
      for (int half = 0; half < 2; ++half) {
        cairo_move_to(cr, x, y);
        // The first half is the triangle below the diagonal, the second the one above it.
        cairo_line_to(cr, half ? x + cell : x, half ? y : y + cell);
        cairo_line_to(cr, x + cell, y + cell);
        cairo_close_path(cr);
        // Lighter towards the top-left, with some play.
        const double t = (x / w + y / h) / 2 + (rnd.Next() - 0.5) * 0.5;
        // The random part can push t below 0 or above 1, hence the clamp. The ^ 3 reverses the
        // index: t = 0.3 gives 1, then 2, the light colour.
        SetColour(cr, colours[std::clamp(static_cast<int>(t * 4), 0, 3) ^ 3]);
        cairo_fill(cr);
      }
    }
  }
}

void Dots(cairo_t* cr, double w, double h, const Scheme& s) {
  FillAll(cr, s.pale);
  SetColour(cr, s.mid);
  const double step = 14;
  // Runs one step past the edges so that dots cut by the border are drawn too.
  for (double y = step / 2; y < h + step; y += step) {
    for (double x = step / 2; x < w + step; x += step) {
      const double t = (x / w + (h - y) / h) / 2;
      // The radius grows towards the top right, staying under half the step at 160 x 165, so dots
      // do not touch.
      Circle(cr, x, y, 1 + 5.5 * t);
    }
  }
  cairo_fill(cr);
  Circle(cr, w * 0.78, h * 0.22, 24);  // a clearing around the large dot
  SetColour(cr, s.pale);
  cairo_fill(cr);
  Circle(cr, w * 0.78, h * 0.22, 16);
  SetColour(cr, s.dark);
  cairo_fill(cr);
}

void Stripes(cairo_t* cr, double w, double h, const Scheme& s) {
  FillAll(cr, s.pale);
  const Rgb colours[] = {s.light, s.mid, s.dark, s.mid};
  const double widths[] = {18, 10, 6, 10};
  cairo_save(cr);
  cairo_translate(cr, w / 2, h / 2);
  cairo_rotate(cr, -M_PI / 5);
  // In turned coordinates the stripes must reach past the corners: at 160 x 165 these lie about
  // 115 from the centre, within w and h.
  double x = -w;
  for (int i = 0; x < w; ++i) {
    cairo_rectangle(cr, x, -h, widths[i % 4], 2 * h);
    SetColour(cr, colours[i % 4]);
    cairo_fill(cr);
    // The extra 8 leaves a pale gap between stripes.
    x += widths[i % 4] + 8;
  }
  cairo_restore(cr);
}

void Sunburst(cairo_t* cr, double w, double h, const Scheme& s) {
  FillAll(cr, s.light);
  const double cx = w * 0.15, cy = h * 0.85;
  // Every second slice of 7.5 degrees, which gives 12 rays fanning from straight up round to the
  // right.
  for (int i = 0; i < 24; i += 2) {
    const double a0 = i * M_PI / 24 - M_PI / 2, a1 = a0 + M_PI / 24;
    cairo_move_to(cr, cx, cy);
    // A radius of 2 * h puts the rays' outer ends beyond the picture at its 160 x 165 size.
    cairo_arc(cr, cx, cy, 2 * h, a0, a1);
    cairo_close_path(cr);
  }
  SetColour(cr, s.pale);
  cairo_fill(cr);
  Circle(cr, cx, cy, 34);
  SetColour(cr, s.mid);
  cairo_fill(cr);
  Circle(cr, cx, cy, 20);
  SetColour(cr, s.dark);
  cairo_fill(cr);
}

}  // namespace

// Kinds from 1 up select a pattern and a scheme; a negative kind would index outside kSchemes.
void DrawHomePattern(cairo_t* cr, const Picture& p) {
  const double w = p.width, h = p.height;
  if (p.kind == 0) {  // the default: the emblem on a soft sky
    SetVerticalGradient(cr, 0, h, Hex(0xF4FAFD), kBlueLight);
    cairo_paint(cr);
    Circle(cr, w / 2, h / 2, 52);
    SetColour(cr, kWhite);
    cairo_fill(cr);
    Emblem(cr, w / 2, h / 2, 80, kSky, kGreen, kBlueDark);
    return;
  }
  const int n = p.kind - 1;
  // The shift by 2 after each eight kinds gives a repeated pattern new colours: kind 1 uses scheme
  // 0, kind 9 has n = 8 and uses (8 + 2) % 4 = 2.
  const Scheme& s = kSchemes[(n + n / 8 * 2) % 4];
  // Seeded by kind, so the two mosaics, kinds 5 and 13, differ in their cells as well as their
  // colours.
  Random rnd{static_cast<uint32_t>(p.kind) * 7919u};
  switch (n % 8) {
    case 0: Waves(cr, w, h, s); break;
    case 1: Rings(cr, w, h, s); break;
    case 2: Rosette(cr, w, h, s); break;
    case 3: Hills(cr, w, h, s); break;
    case 4: Mosaic(cr, w, h, s, rnd); break;
    case 5: Dots(cr, w, h, s); break;
    case 6: Stripes(cr, w, h, s); break;
    case 7: Sunburst(cr, w, h, s); break;
  }
}

}  // namespace pictures
