/*
 * Builds cairo paths and paints them on the context the caller passes in. RoundedRect,
 * TopRoundedRect and Circle only add a closed outline, which the caller then fills. Chevron, Tick,
 * Cross, Arrow and CircularArrow draw in whatever source is already set, while Disc, Emblem and
 * Sheet set their own colours and leave the last one as the source. Filling or stroking consumes
 * the whole current path, so an outline left pending is painted together with the next shape.
 */
#include "tools/pictures/paint.h"

#include <cmath>
#include <initializer_list>

namespace pictures {

// t is not limited to 0..1: a value outside that range extrapolates past the end colours.
Rgb Mix(Rgb a, Rgb b, double t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t,
          a.a + (b.a - a.a) * t};
}

Rgb Grey(Rgb c) {
  // The weights add up to 1, so white stays white and a grey keeps its value.
  double y = 0.3 * c.r + 0.59 * c.g + 0.11 * c.b;
  return {y, y, y, c.a};
}

void SetColour(cairo_t* cr, Rgb c) { cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a); }

void FillAll(cairo_t* cr, Rgb c) {
  SetColour(cr, c);
  cairo_paint(cr);
}

void SetVerticalGradient(cairo_t* cr, double y0, double y1, Rgb top, Rgb bottom) {
  cairo_pattern_t* p = cairo_pattern_create_linear(0, y0, 0, y1);
  cairo_pattern_add_color_stop_rgba(p, 0, top.r, top.g, top.b, top.a);
  cairo_pattern_add_color_stop_rgba(p, 1, bottom.r, bottom.g, bottom.b, bottom.a);
  cairo_set_source(cr, p);
  // The context holds its own reference to the pattern; without this call the local one would
  // leak.
  cairo_pattern_destroy(p);
}

void RoundedRect(cairo_t* cr, double x, double y, double w, double h, double r) {
  // Keeps the corners from overlapping: w = 10, h = 4 and r = 3 give a radius of 2.
  r = std::fmin(r, std::fmin(w, h) / 2);
  cairo_new_sub_path(cr);
  // cairo links each arc to the one before with a straight line, which supplies the sides.
  cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
  cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
  cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
  cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
}

// Unlike RoundedRect this uses r as given, so the caller must keep it within w / 2 and h.
void TopRoundedRect(cairo_t* cr, double x, double y, double w, double h, double r) {
  cairo_new_sub_path(cr);
  cairo_move_to(cr, x, y + h);
  cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
  cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
  cairo_line_to(cr, x + w, y + h);
  cairo_close_path(cr);
}

void Circle(cairo_t* cr, double cx, double cy, double r) {
  cairo_new_sub_path(cr);
  cairo_arc(cr, cx, cy, r, 0, 2 * M_PI);
  cairo_close_path(cr);
}

namespace {

void RoundPen(cairo_t* cr, double width) {
  cairo_set_line_width(cr, width);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
}

// Rotation that turns a shape drawn pointing right into one pointing dir.
double Angle(Dir dir) {
  switch (dir) {
    case Dir::Right: return 0;
    case Dir::Down: return M_PI / 2;
    case Dir::Left: return M_PI;
    case Dir::Up: return -M_PI / 2;
  }
  // Reached only by a value outside the four enumerators; the shape then points right.
  return 0;
}

}  // namespace

void Chevron(cairo_t* cr, double cx, double cy, double size, Dir dir, double width) {
  cairo_save(cr);
  cairo_translate(cr, cx, cy);
  cairo_rotate(cr, Angle(dir));
  double h = size / 2;
  cairo_move_to(cr, -h / 2, -h);
  cairo_line_to(cr, h / 2, 0);
  cairo_line_to(cr, -h / 2, h);
  // The path is not part of the saved state and keeps its transformed points, so only the rotation
  // is undone here.
  cairo_restore(cr);
  RoundPen(cr, width);
  cairo_stroke(cr);
}

void Tick(cairo_t* cr, double cx, double cy, double size, double width) {
  double s = size / 2;
  cairo_move_to(cr, cx - s, cy + 0.05 * size);
  cairo_line_to(cr, cx - 0.2 * s, cy + 0.75 * s);
  cairo_line_to(cr, cx + s, cy - 0.7 * s);
  RoundPen(cr, width);
  cairo_stroke(cr);
}

void Cross(cairo_t* cr, double cx, double cy, double size, double width) {
  double s = size / 2;
  cairo_move_to(cr, cx - s, cy - s);
  cairo_line_to(cr, cx + s, cy + s);
  // A second subpath, so one stroke paints both bars and a translucent source does not darken the
  // crossing.
  cairo_move_to(cr, cx + s, cy - s);
  cairo_line_to(cr, cx - s, cy + s);
  RoundPen(cr, width);
  cairo_stroke(cr);
}

void Arrow(cairo_t* cr, double cx, double cy, double length, Dir dir, double width) {
  cairo_save(cr);
  cairo_translate(cr, cx, cy);
  cairo_rotate(cr, Angle(dir));
  double h = length / 2;
  cairo_move_to(cr, -h, 0);
  cairo_line_to(cr, h, 0);
  // For length 20 the barbs start at (2, -8) and (2, 8) and meet at the tip (10, 0).
  cairo_move_to(cr, h - length * 0.4, -length * 0.4);
  cairo_line_to(cr, h, 0);
  cairo_line_to(cr, h - length * 0.4, length * 0.4);
  cairo_restore(cr);
  RoundPen(cr, width);
  cairo_stroke(cr);
}

void CircularArrow(cairo_t* cr, double cx, double cy, double r, double width, double start,
                   double sweep) {
  const double end = start + sweep;
  cairo_new_sub_path(cr);
  // Stops short so that the round cap stays under the head: width 2 and r 8 leave 0.2 radians, or
  // 1.6 pixels. The sweep must exceed this gap, because cairo_arc adds full turns to an end angle
  // below the start.
  cairo_arc(cr, cx, cy, r, start, end - width * 0.8 / r);
  RoundPen(cr, width);
  cairo_stroke(cr);
  // The head at the end of the arc, pointing along the turn.
  const double ex = cx + r * std::cos(end), ey = cy + r * std::sin(end);
  const double tx = -std::sin(end), ty = std::cos(end);  // direction of travel
  const double nx = std::cos(end), ny = std::sin(end);   // outward normal
  const double len = width * 1.7;
  cairo_move_to(cr, ex + tx * len, ey + ty * len);
  cairo_line_to(cr, ex + nx * len - tx * len * 0.4, ey + ny * len - ty * len * 0.4);
  cairo_line_to(cr, ex - nx * len - tx * len * 0.4, ey - ny * len - ty * len * 0.4);
  cairo_close_path(cr);
  cairo_fill(cr);
}

void Disc(cairo_t* cr, double cx, double cy, double r, Rgb fill, double ring) {
  if (ring > 0) {
    Circle(cr, cx, cy, r);
    SetColour(cr, palette::kWhite);
    cairo_fill(cr);
    // r is the outer radius, ring included: r = 10 with ring = 2 leaves a fill of radius 8.
    r -= ring;
  }
  Circle(cr, cx, cy, r);
  SetColour(cr, fill);
  cairo_fill(cr);
}

void Emblem(cairo_t* cr, double cx, double cy, double size, Rgb upper, Rgb lower, Rgb body) {
  const double s = size / 2;
  for (int side : {-1, 1}) {
    // Upper wing: a broad ellipse leaning outwards from the body.
    cairo_save(cr);
    cairo_translate(cr, cx + side * s * 0.46, cy - s * 0.3);
    cairo_rotate(cr, side * 0.75);
    // The unit circle becomes an ellipse; size 100 gives half-axes of 22 and 29. The sign of side
    // mirrors both offset and tilt.
    cairo_scale(cr, s * 0.44, s * 0.58);
    Circle(cr, 0, 0, 1);
    cairo_restore(cr);
    SetColour(cr, upper);
    cairo_fill(cr);
    // Lower wing: smaller, leaning down and out.
    cairo_save(cr);
    cairo_translate(cr, cx + side * s * 0.34, cy + s * 0.42);
    cairo_rotate(cr, -side * 0.5);
    cairo_scale(cr, s * 0.28, s * 0.4);
    Circle(cr, 0, 0, 1);
    cairo_restore(cr);
    SetColour(cr, lower);
    cairo_fill(cr);
  }
  // Drawn last to cover the wings' inner edges. The radius is half the width, which makes the ends
  // semicircles.
  RoundedRect(cr, cx - s * 0.08, cy - s * 0.6, s * 0.16, s * 1.3, s * 0.08);
  SetColour(cr, body);
  cairo_fill(cr);
}

void Sheet(cairo_t* cr, double x, double y, double w, double h, Rgb paper, Rgb edge) {
  const double fold = w * 0.28;
  cairo_move_to(cr, x, y);
  cairo_line_to(cr, x + w - fold, y);
  cairo_line_to(cr, x + w, y + fold);
  cairo_line_to(cr, x + w, y + h);
  cairo_line_to(cr, x, y + h);
  cairo_close_path(cr);
  SetColour(cr, paper);
  // Keeps the outline for the edge stroke below.
  cairo_fill_preserve(cr);
  SetColour(cr, edge);
  cairo_set_line_width(cr, std::fmax(1.0, w / 24));
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_stroke(cr);
  // The crease reuses the edge colour and pen set for the outline.
  cairo_move_to(cr, x + w - fold, y);
  cairo_line_to(cr, x + w - fold, y + fold);
  cairo_line_to(cr, x + w, y + fold);
  cairo_stroke(cr);
}

}  // namespace pictures
