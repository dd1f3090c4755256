/*
 * Describes a set of pixels as a rectangle, rounded rectangle, polygon or combination of two other
 * regions, and hands it to cairo as a region, path or clip. Contains defines membership by testing
 * pixel centres; pixelRects scans the bounds with it to produce rectangles, which ToCairoRegion
 * merges. Combine runs that scan once and stores the merged result, so later paths and clips of a
 * combination replay stored rectangles instead of evaluating its operands. Copies of a combined
 * region share operands and pixels through pointers, so Offset builds new ones.
 */
#include "platform/ui/gfx/region.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace ui {

namespace {

// Corner radii of a rounded rectangle, limited to half its size.
void cornerRadii(const Rect& r, int ew, int eh, double* rx, double* ry) {
  *rx = std::min(std::abs(ew) / 2.0, r.Width() / 2.0);
  *ry = std::min(std::abs(eh) / 2.0, r.Height() / 2.0);
  // Both radii drop to zero together, so callers need to test only one. A 9-pixel-wide rectangle
  // with ellipse width 20 gets rx = min(10, 4.5) = 4.5.
  if (*rx <= 0 || *ry <= 0) *rx = *ry = 0;
}

}  // namespace

// The radii must already be limited to half the size; nothing here clamps them. Restoring the
// matrix after each arc keeps the ellipse scaling out of a later stroke, since cairo has already
// transformed the path points.
void AppendRoundRectPath(cairo_t* cr, double l, double t, double r, double b, double rx, double ry) {
  if (rx <= 0 || ry <= 0) {
    cairo_rectangle(cr, l, t, r - l, b - t);
    return;
  }
  auto corner = [&](double cx, double cy, double a0, double a1) {
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    cairo_scale(cr, rx, ry);
    cairo_arc(cr, 0, 0, 1, a0, a1);
    cairo_restore(cr);
  };
  // Without a new sub-path, cairo would join the first arc to whatever point the caller's path
  // ended on.
  cairo_new_sub_path(cr);
  corner(r - rx, t + ry, -M_PI / 2, 0);
  corner(r - rx, b - ry, 0, M_PI / 2);
  corner(l + rx, b - ry, M_PI / 2, M_PI);
  corner(l + rx, t + ry, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
}

Region Region::FromRect(const Rect& r) {
  Region g;
  g.kind_ = Kind::Rect;
  g.rect_ = r;
  return g;
}

Region Region::FromRoundRect(const Rect& r, int ellipseWidth, int ellipseHeight) {
  Region g;
  g.kind_ = Kind::RoundRect;
  g.rect_ = r;
  g.ellipseW_ = ellipseWidth;
  g.ellipseH_ = ellipseHeight;
  return g;
}

Region Region::FromPolygon(std::vector<Point> points, int fillMode) {
  Region g;
  g.kind_ = Kind::Polygon;
  g.points_ = std::move(points);
  g.fillMode_ = fillMode == WINDING ? WINDING : ALTERNATE;
  // The largest coordinates become exclusive edges: points spanning x 0 to 10 cover at most
  // columns 0 to 9. A polygon with no height or width has empty bounds and contains no pixel.
  if (!g.points_.empty()) {
    int l = std::numeric_limits<int>::max(), t = l, r = std::numeric_limits<int>::min(), b = r;
    for (const Point& p : g.points_) {
      l = std::min(l, p.x);
      t = std::min(t, p.y);
      r = std::max(r, p.x);
      b = std::max(b, p.y);
    }
    g.rect_ = Rect(l, t, r, b);
  }
  return g;
}

// An unknown mode yields a copy of a. Bounds may be looser than the pixels: RGN_DIFF keeps a's
// bounds whatever b removes.
Region Region::Combine(const Region& a, const Region& b, int mode) {
  if (mode != RGN_AND && mode != RGN_OR && mode != RGN_DIFF) return a;
  Region g;
  g.kind_ = Kind::Combined;
  g.left_ = std::make_shared<const Region>(a);
  g.right_ = std::make_shared<const Region>(b);
  g.mode_ = mode;
  const Rect ra = a.GetBounds(), rb = b.GetBounds();
  g.rect_ = mode == RGN_AND ? ra.Intersect(rb) : mode == RGN_DIFF ? ra : ra.IsEmpty() ? rb : rb.IsEmpty() ? ra : ra.Union(rb);
  g.fillMode_ = WINDING;
  // The pixels once, coalesced into as few rectangles as cairo makes of them.
  cairo_region_t* r = g.ToCairoRegion();
  auto pixels = std::make_shared<std::vector<Rect>>();
  for (int i = 0, n = cairo_region_num_rectangles(r); i < n; ++i) {
    cairo_rectangle_int_t c;
    cairo_region_get_rectangle(r, i, &c);
    pixels->push_back(Rect::FromXYWH(c.x, c.y, c.width, c.height));
  }
  cairo_region_destroy(r);
  // Assigned last because ToCairoRegion above goes through pixelRects, which scans only while
  // pixels_ is null.
  g.pixels_ = std::move(pixels);
  return g;
}

std::vector<Rect> Region::pixelRects() const {
  if (pixels_) return *pixels_;
  const Rect b = GetBounds();
  if (kind_ == Kind::Rect) return b.IsEmpty() ? std::vector<Rect>{} : std::vector<Rect>{b};
  std::vector<Rect> out;
  // Each row is cut into maximal runs one pixel high, so the cost grows with the area of the
  // bounds, times the depth of nested combinations.
  for (int y = b.top; y < b.bottom; ++y)
    for (int x = b.left; x < b.right;) {
      if (!Contains(Point(x, y))) {
        ++x;
        continue;
      }
      int end = x + 1;
      while (end < b.right && Contains(Point(end, y))) ++end;
      out.emplace_back(x, y, end, y + 1);
      x = end;
    }
  return out;
}

// The caller owns the result and must release it with cairo_region_destroy.
cairo_region_t* Region::ToCairoRegion() const {
  cairo_region_t* r = cairo_region_create();
  for (const Rect& p : pixelRects()) {
    cairo_rectangle_int_t c{p.left, p.top, p.Width(), p.Height()};
    cairo_region_union_rectangle(r, &c);
  }
  return r;
}

Rect Region::GetBounds() const { return rect_.IsEmpty() ? Rect() : rect_; }

bool Region::Contains(Point p) const {
  if (!rect_.Contains(p)) return false;
  const double x = p.x + 0.5, y = p.y + 0.5;
  switch (kind_) {
    case Kind::Rect:
      return true;
    case Kind::RoundRect: {
      double rx, ry;
      cornerRadii(rect_, ellipseW_, ellipseH_, &rx, &ry);
      if (rx == 0) return true;
      // Clamps the centre to the nearest corner ellipse's. In a 10x10 rectangle at the origin with
      // radii 4, pixel (0, 0) gives dx = dy = -0.875, sum 1.53, outside; pixel (1, 1) gives
      // -0.625, sum 0.78, inside.
      double cx = x < rect_.left + rx ? rect_.left + rx : (x > rect_.right - rx ? rect_.right - rx : x);
      double cy = y < rect_.top + ry ? rect_.top + ry : (y > rect_.bottom - ry ? rect_.bottom - ry : y);
      if (cx == x || cy == y) return true;  // not in a corner box
      double dx = (x - cx) / rx, dy = (y - cy) / ry;
      return dx * dx + dy * dy <= 1.0;
    }
    case Kind::Polygon: {
      // Crossing number (ALTERNATE) or winding number (WINDING) at the pixel centre.
      int crossings = 0, winding = 0;
      const size_t n = points_.size();
      for (size_t i = 0; i < n; ++i) {
        const Point& a = points_[i];
        const Point& b = points_[(i + 1) % n];
        // Vertices are whole numbers and y ends in .5, so no vertex lies on the scan line and
        // horizontal edges are skipped, which keeps the division below from hitting zero. For edge
        // (0, 0) to (4, 8) at y = 2.5, xi is 1.25: column 0 counts the crossing, column 1 does
        // not.
        if ((a.y <= y) != (b.y <= y)) {
          double xi = a.x + (y - a.y) * (b.x - a.x) / double(b.y - a.y);
          if (x < xi) {
            ++crossings;
            winding += b.y > a.y ? 1 : -1;
          }
        }
      }
      return fillMode_ == WINDING ? winding != 0 : (crossings & 1) != 0;
    }
    case Kind::Combined: {
      const bool a = left_->Contains(p), b = right_->Contains(p);
      return mode_ == RGN_AND ? a && b : mode_ == RGN_OR ? a || b : a && !b;
    }
  }
  return false;
}

// Operands move along with the stored pixels because Contains consults the operands while
// AppendPath uses the pixels; they must agree.
void Region::Offset(int dx, int dy) {
  rect_.Offset(dx, dy);
  for (Point& p : points_) {
    p.x += dx;
    p.y += dy;
  }
  if (kind_ == Kind::Combined) {
    Region a = *left_, b = *right_;
    a.Offset(dx, dy);
    b.Offset(dx, dy);
    left_ = std::make_shared<const Region>(std::move(a));
    right_ = std::make_shared<const Region>(std::move(b));
    auto moved = std::make_shared<std::vector<Rect>>(*pixels_);
    for (Rect& r : *moved) r.Offset(dx, dy);
    pixels_ = std::move(moved);
  }
}

void Region::AppendPath(cairo_t* cr) const {
  switch (kind_) {
    case Kind::Rect:
      cairo_rectangle(cr, rect_.left, rect_.top, rect_.Width(), rect_.Height());
      break;
    case Kind::RoundRect: {
      double rx, ry;
      cornerRadii(rect_, ellipseW_, ellipseH_, &rx, &ry);
      AppendRoundRectPath(cr, rect_.left, rect_.top, rect_.right, rect_.bottom, rx, ry);
      break;
    }
    case Kind::Combined:
      // Its pixels: rows of rectangles that do not overlap.
      for (const Rect& r : *pixels_) cairo_rectangle(cr, r.left, r.top, r.Width(), r.Height());
      break;
    case Kind::Polygon:
      if (points_.empty()) break;
      cairo_move_to(cr, points_[0].x, points_[0].y);
      for (size_t i = 1; i < points_.size(); ++i) cairo_line_to(cr, points_[i].x, points_[i].y);
      cairo_close_path(cr);
      break;
  }
}

// Replaces the caller's current path and narrows the existing clip; only an enclosing cairo_save
// and cairo_restore undoes that. The fill rule and antialias mode are put back.
void Region::Clip(cairo_t* cr) const {
  cairo_fill_rule_t rule = cairo_get_fill_rule(cr);
  cairo_antialias_t aa = cairo_get_antialias(cr);
  cairo_new_path(cr);
  AppendPath(cr);
  cairo_set_fill_rule(cr, fillMode_ == WINDING ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
  // Without antialiasing a pixel is wholly in or out, so edges are not blended.
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  cairo_clip(cr);
  cairo_set_fill_rule(cr, rule);
  cairo_set_antialias(cr, aa);
}

// Compares how regions were built, not their pixels: a rectangle and a polygon covering the same
// area differ, as do combinations with swapped operands unless those are equal.
bool Region::operator==(const Region& o) const {
  if (kind_ == Kind::Combined)
    return o.kind_ == Kind::Combined && mode_ == o.mode_ && *left_ == *o.left_ && *right_ == *o.right_;
  return kind_ == o.kind_ && rect_ == o.rect_ && ellipseW_ == o.ellipseW_ && ellipseH_ == o.ellipseH_ &&
         points_ == o.points_ && fillMode_ == o.fillMode_;
}

}  // namespace ui
