#pragma once
// Drawing helpers shared by the picture families: the palette, shapes and
// strokes on a cairo context. All sizes are in pixels of the picture.

#include <cairo.h>

#include <cstdint>

namespace pictures {

struct Rgb {
  double r, g, b, a;
};

// 0xRRGGBB with an optional opacity.
constexpr Rgb Hex(uint32_t rgb, double a = 1.0) {
  return {((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0, a};
}
Rgb Mix(Rgb a, Rgb b, double t);  // a at t = 0, b at t = 1
Rgb Grey(Rgb c);                  // the same lightness without colour

// The palette, taken from the colours the program's controls draw with.
namespace palette {
inline constexpr Rgb kBlue = Hex(0x3898CA);       // label and link blue
inline constexpr Rgb kBlueDark = Hex(0x2474A2);   // pressed push button
inline constexpr Rgb kBlueLight = Hex(0x87CAEC);  // status band, light end
inline constexpr Rgb kSky = Hex(0x50B1E3);        // status band, full end
inline constexpr Rgb kLine = Hex(0x2F93C7);       // status bar line
inline constexpr Rgb kGreen = Hex(0x78AE05);      // headings
inline constexpr Rgb kGreenDark = Hex(0x5B8A0A);
inline constexpr Rgb kOrange = Hex(0xDE7833);  // progress bar
inline constexpr Rgb kOrangeLight = Hex(0xFFB366);
inline constexpr Rgb kRed = Hex(0xD0504A);
inline constexpr Rgb kInk = Hex(0x363636);       // dark grey text
inline constexpr Rgb kGreyText = Hex(0x7D7D7D);  // inactive labels
inline constexpr Rgb kGreyDisabled = Hex(0x9A9A9A);
inline constexpr Rgb kBorder = Hex(0xB9C6CF);  // field frames
inline constexpr Rgb kBorderLight = Hex(0xD6DEE3);
inline constexpr Rgb kPale = Hex(0xEEF3F6);
inline constexpr Rgb kPaper = Hex(0xF7F9FA);
inline constexpr Rgb kWhite = Hex(0xFFFFFF);
}  // namespace palette

enum class Dir { Up, Down, Left, Right };

void SetColour(cairo_t* cr, Rgb c);
void FillAll(cairo_t* cr, Rgb c);
// Sets a vertical gradient from y0 (top colour) to y1 (bottom colour) as source.
void SetVerticalGradient(cairo_t* cr, double y0, double y1, Rgb top, Rgb bottom);

// Paths (nothing is filled or stroked).
void RoundedRect(cairo_t* cr, double x, double y, double w, double h, double r);
// Rounded only at the top corners.
void TopRoundedRect(cairo_t* cr, double x, double y, double w, double h, double r);
void Circle(cairo_t* cr, double cx, double cy, double r);

// Strokes with round caps and joins, in the current source.
void Chevron(cairo_t* cr, double cx, double cy, double size, Dir dir, double width);
void Tick(cairo_t* cr, double cx, double cy, double size, double width);
void Cross(cairo_t* cr, double cx, double cy, double size, double width);
// A straight arrow of the given length with its head pointing in dir.
void Arrow(cairo_t* cr, double cx, double cy, double length, Dir dir, double width);
// An arc of radius r turning clockwise from the angle start (radians, 0 at
// three o'clock) through sweep, with an arrow head at its end.
void CircularArrow(cairo_t* cr, double cx, double cy, double r, double width, double start,
                   double sweep);

// A round badge: filled disc, optional white ring around it.
void Disc(cairo_t* cr, double cx, double cy, double r, Rgb fill, double ring = 0);

// The program's emblem: four rounded wings about a slim body, centred on
// (cx, cy), size across. Two wing colours and the body colour.
void Emblem(cairo_t* cr, double cx, double cy, double size, Rgb upper, Rgb lower, Rgb body);

// A small document sheet with a folded corner, for report icons.
void Sheet(cairo_t* cr, double x, double y, double w, double h, Rgb paper, Rgb edge);

}  // namespace pictures
