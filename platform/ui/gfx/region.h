#pragma once
// Window regions: the shapes that limit where a window paints and where it
// takes the mouse (SetWindowRgn). A region is a value: a rectangle, a rounded
// rectangle (CreateRoundRectRgn) or a polygon (CreatePolygonRgn), in the
// coordinates of the window it is given to.
//
// A pixel belongs to the region when its centre lies inside the shape; hit
// testing and clipping use the same rule, so what a window paints is exactly
// where it takes the mouse.

#include <vector>

#include "platform/ui/core/types.h"

typedef struct _cairo cairo_t;

namespace ui {

// Polygon fill modes (SetPolyFillMode / CreatePolygonRgn).
inline constexpr int ALTERNATE = 1;
inline constexpr int WINDING = 2;

class Region {
 public:
  enum class Kind { Rect, RoundRect, Polygon };

  // A rectangle (CreateRectRgn); right and bottom exclusive.
  static Region FromRect(const Rect& r);
  // A rounded rectangle from (left, top) to (right, bottom) whose corners are
  // quarters of an ellipse ellipseWidth wide and ellipseHeight high
  // (CreateRoundRectRgn).
  static Region FromRoundRect(const Rect& r, int ellipseWidth, int ellipseHeight);
  // A polygon through the points (CreatePolygonRgn), with ALTERNATE or WINDING fill.
  static Region FromPolygon(std::vector<Point> points, int fillMode = ALTERNATE);

  Kind GetKind() const { return kind_; }
  // The smallest rectangle holding the region.
  Rect GetBounds() const;
  bool IsEmpty() const { return GetBounds().IsEmpty(); }
  // Whether the pixel at p belongs to the region.
  bool Contains(Point p) const;
  void Offset(int dx, int dy);

  // Adds the region's outline to cr's path, in cr's user space.
  void AppendPath(cairo_t* cr) const;
  // Intersects cr's clip with the region (pixel-exact, with the region's fill
  // rule), in cr's user space. The current path is replaced.
  void Clip(cairo_t* cr) const;

  bool operator==(const Region& o) const;

 private:
  Region() = default;

  Kind kind_ = Kind::Rect;
  Rect rect_;
  int ellipseW_ = 0;
  int ellipseH_ = 0;
  std::vector<Point> points_;
  int fillMode_ = ALTERNATE;
};

}  // namespace ui
