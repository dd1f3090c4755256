// Meter silhouettes, one look per meter family, and the meter state badges.

#include <cmath>

#include "tools/pictures/families.h"
#include "tools/pictures/paint.h"

namespace pictures {

using namespace palette;

void DrawStatusIcon(cairo_t* cr, const Picture& p) {
  // A badge with a white rim so it stands out on the blue status band.
  const double c = p.width / 2.0, r = c - 0.5;
  static constexpr Rgb kFill[] = {kGreen, kOrange, kBlueDark, Hex(0x8A969E), kBlue, kRed, kGreen};
  Disc(cr, c, c, r, kFill[p.kind], 1.5);
  SetColour(cr, kWhite);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  const double u = p.width / 22.0;  // glyphs are laid out on a 22-pixel badge
  auto plug = [&] {
    RoundedRect(cr, c - 3.5 * u, c - 2 * u, 7 * u, 5.5 * u, 1.5 * u);
    cairo_fill(cr);
    cairo_set_line_width(cr, 1.6 * u);
    cairo_move_to(cr, c - 1.8 * u, c - 2 * u);
    cairo_line_to(cr, c - 1.8 * u, c - 5.5 * u);
    cairo_move_to(cr, c + 1.8 * u, c - 2 * u);
    cairo_line_to(cr, c + 1.8 * u, c - 5.5 * u);
    cairo_move_to(cr, c, c + 3.5 * u);
    cairo_line_to(cr, c, c + 6.5 * u);
    cairo_stroke(cr);
  };
  switch (p.kind) {
    case kConnected: plug(); break;
    case kNoMeter:
      plug();
      cairo_set_line_width(cr, 1.8 * u);
      cairo_move_to(cr, c - 6 * u, c + 6 * u);
      cairo_line_to(cr, c + 6 * u, c - 6 * u);
      cairo_stroke(cr);
      break;
    case kSyncProblem:
      cairo_set_line_width(cr, 1.6 * u);
      Circle(cr, c, c, 5.8 * u);
      cairo_stroke(cr);
      cairo_move_to(cr, c, c - 3.5 * u);
      cairo_line_to(cr, c, c);
      cairo_line_to(cr, c + 2.8 * u, c + 1.4 * u);
      cairo_stroke(cr);
      break;
    case kUpdateAvailable:
      Arrow(cr, c, c - 1.2 * u, 8 * u, Dir::Down, 1.8 * u);
      cairo_move_to(cr, c - 5 * u, c + 5 * u);
      cairo_line_to(cr, c + 5 * u, c + 5 * u);
      cairo_stroke(cr);
      break;
    case kSaving: CircularArrow(cr, c, c, 5.5 * u, 2 * u, -M_PI / 2, 1.5 * M_PI); break;
    case kSavingCanceled: Cross(cr, c, c, 7.5 * u, 2.2 * u); break;
    case kSavingComplete: Tick(cr, c, c, 10 * u, 2.2 * u); break;
  }
}

namespace {

enum class Keys { OneRound, TwoRound, Pad, Oval, Home };

// The look of one meter family, laid out on a 100 x 150 design.
struct MeterLook {
  double x, y, w, h, corner;  // body
  Rgb body, edge;             // body fill and outline
  double sx, sy, sw, sh;      // screen
  Rgb bezel, screen, readout;
  Keys keys;
  Rgb key;
  bool logo;
  Rgb accent;  // a stripe or logo colour
};

// clang-format off
MeterLook LookOf(int model) {
  switch (model) {
    case kHarlune:  // tall, dark blue, one large round key
      return {20, 22, 60, 124, 22, Hex(0x2E6E9E), Hex(0x1E4E73), 28, 36, 44, 40, Hex(0x1E4E73),
              Hex(0xC9DCC8), Hex(0x2F3E2E), Keys::OneRound, Hex(0xDCE8F0), true, kSky};
    case kMosk:  // short and wide, silver, two keys side by side
      return {12, 44, 76, 100, 16, Hex(0xE3E8EB), Hex(0x8A969E), 22, 54, 56, 40, Hex(0x5E6B74),
              Hex(0xD2E3D0), Hex(0x2F3E2E), Keys::TwoRound, Hex(0x5E6B74), true, kBlue};
    case kVarlo:  // rounded pebble, teal, four-way pad
      return {14, 30, 72, 116, 36, Hex(0x2E8B86), Hex(0x1F6663), 26, 44, 48, 38, Hex(0x1F4F4D),
              Hex(0xD5E8E2), Hex(0x24403D), Keys::Pad, Hex(0xE6F2F0), true, kOrangeLight};
    case kHarluneMosk:  // the tall body in silver with two keys, no logo
      return {20, 22, 60, 124, 22, Hex(0xE3E8EB), Hex(0x8A969E), 28, 36, 44, 40, Hex(0x5E6B74),
              Hex(0xD2E3D0), Hex(0x2F3E2E), Keys::TwoRound, Hex(0x5E6B74), false, kBlue};
    case kQuask:  // slim graphite pen shape with an orange stripe
      return {31, 18, 38, 128, 17, Hex(0x565C63), Hex(0x3A3F45), 36, 34, 28, 30, Hex(0x2A2E33),
              Hex(0xCFE0E6), Hex(0x243038), Keys::Oval, Hex(0xB9C0C6), true, kOrange};
    default:  // the current family: white, large dark screen, home key
      return {16, 26, 68, 120, 14, Hex(0xFFFFFF), kBlue, 22, 34, 56, 62, Hex(0x22313B),
              Hex(0x22313B), kSky, Keys::Home, kBorderLight, true, kBlue};
  }
}
// clang-format on

// Draws the meter on the 100 x 150 design; detail adds the readout and logo.
void MeterBody(cairo_t* cr, const MeterLook& m, bool detail) {
  // Test strip in the port at the top, drawn first so the body covers its end.
  const double cx = m.x + m.w / 2;
  RoundedRect(cr, cx - 6, 0.5, 12, m.y + 6, 1.5);
  SetColour(cr, kWhite);
  cairo_fill_preserve(cr);
  SetColour(cr, kBorder);
  cairo_set_line_width(cr, detail ? 1.5 : 4);
  cairo_stroke(cr);
  cairo_rectangle(cr, cx - 4.5, 4, 9, 6);
  SetColour(cr, kOrange);
  cairo_fill(cr);

  RoundedRect(cr, m.x, m.y, m.w, m.h, m.corner);
  SetVerticalGradient(cr, m.y, m.y + m.h, Mix(m.body, kWhite, 0.12), m.body);
  cairo_fill_preserve(cr);
  SetColour(cr, m.edge);
  cairo_set_line_width(cr, detail ? 2.5 : 5);
  cairo_stroke(cr);

  RoundedRect(cr, m.sx - 3, m.sy - 3, m.sw + 6, m.sh + 6, 6);
  SetColour(cr, m.bezel);
  cairo_fill(cr);
  RoundedRect(cr, m.sx, m.sy, m.sw, m.sh, 3);
  SetColour(cr, m.screen);
  cairo_fill(cr);
  if (detail) {
    // Readout: a drop and two value bars, no digits.
    SetColour(cr, m.readout);
    const double dx = m.sx + m.sw * 0.22, dy = m.sy + m.sh * 0.55, dr = m.sh * 0.16;
    cairo_move_to(cr, dx, dy - dr * 2.2);
    cairo_curve_to(cr, dx + dr * 0.4, dy - dr, dx + dr, dy - dr * 0.4, dx + dr, dy + dr * 0.1);
    cairo_arc(cr, dx, dy + dr * 0.1, dr, 0, M_PI);
    cairo_curve_to(cr, dx - dr, dy - dr * 0.4, dx - dr * 0.4, dy - dr, dx, dy - dr * 2.2);
    cairo_fill(cr);
    RoundedRect(cr, m.sx + m.sw * 0.42, m.sy + m.sh * 0.28, m.sw * 0.45, m.sh * 0.2, 2);
    RoundedRect(cr, m.sx + m.sw * 0.42, m.sy + m.sh * 0.58, m.sw * 0.3, m.sh * 0.12, 2);
    cairo_fill(cr);
    if (m.keys == Keys::Home) {  // the colour screen shows a small trend line
      cairo_move_to(cr, m.sx + 6, m.sy + m.sh - 8);
      cairo_line_to(cr, m.sx + m.sw * 0.35, m.sy + m.sh - 14);
      cairo_line_to(cr, m.sx + m.sw * 0.6, m.sy + m.sh - 10);
      cairo_line_to(cr, m.sx + m.sw - 6, m.sy + m.sh - 18);
      SetColour(cr, kGreen);
      cairo_set_line_width(cr, 2);
      cairo_stroke(cr);
    }
  }

  const double ky = m.sy + m.sh + (m.y + m.h - m.sy - m.sh) * 0.45;
  SetColour(cr, m.key);
  switch (m.keys) {
    case Keys::OneRound:
      Circle(cr, cx, ky, 11);
      cairo_fill(cr);
      break;
    case Keys::TwoRound:
      Circle(cr, cx - 13, ky, 8);
      Circle(cr, cx + 13, ky, 8);
      cairo_fill(cr);
      break;
    case Keys::Pad:
      RoundedRect(cr, cx - 16, ky - 5.5, 32, 11, 5.5);
      RoundedRect(cr, cx - 5.5, ky - 16, 11, 32, 5.5);
      cairo_fill(cr);
      Circle(cr, cx, ky, 4);
      SetColour(cr, m.body);
      cairo_fill(cr);
      break;
    case Keys::Oval:
      RoundedRect(cr, cx - 6, ky - 14, 12, 28, 6);
      cairo_fill(cr);
      cairo_rectangle(cr, m.x + 4, m.y + m.h - 22, m.w - 8, 5);
      SetColour(cr, m.accent);
      cairo_fill(cr);
      break;
    case Keys::Home:
      RoundedRect(cr, cx - 12, ky - 5, 24, 10, 5);
      cairo_fill(cr);
      break;
  }
  if (detail && m.logo && m.keys != Keys::Oval) {
    Circle(cr, cx, m.y + m.h - 9, 2.5);
    SetColour(cr, m.accent);
    cairo_fill(cr);
  }
}

}  // namespace

void DrawMeter(cairo_t* cr, const Picture& p) {
  cairo_scale(cr, p.width / 100.0, p.height / 150.0);
  MeterBody(cr, LookOf(p.kind), p.width >= 60);
}

void DrawMeterHero(cairo_t* cr, const Picture& p) {
  // The current meter with its cable running to a USB plug.
  const double s = p.height / 150.0;
  cairo_save(cr);
  cairo_scale(cr, s, s);
  cairo_translate(cr, 2, 0);
  const MeterLook m = LookOf(kCurrent);
  const double portY = m.y + m.h * 0.75;
  cairo_move_to(cr, m.x + m.w, portY);
  cairo_curve_to(cr, 120, portY, 110, 60, 140, 58);
  cairo_curve_to(cr, 160, 57, 150, 120, 152, 128);
  SetColour(cr, kInk);
  cairo_set_line_width(cr, 4);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_stroke(cr);
  RoundedRect(cr, 145, 124, 14, 18, 3);  // plug body
  SetColour(cr, kInk);
  cairo_fill(cr);
  cairo_rectangle(cr, 147.5, 141, 9, 8);  // metal tip
  SetColour(cr, Hex(0xB9C0C6));
  cairo_fill(cr);
  MeterBody(cr, m, true);
  cairo_restore(cr);
}

}  // namespace pictures
