#pragma once
// Window regions: the shapes that limit where a window paints and where it
// takes the mouse (SetWindowRgn). A region is a value: a rectangle, a rounded
// rectangle (CreateRoundRectRgn) or a polygon (CreatePolygonRgn), in the
// coordinates of the window it is given to.
//
// A pixel belongs to the region when its centre lies inside the shape; hit
// testing and clipping use the same rule, so what a window paints is exactly
// where it takes the mouse.

#include <memory>
#include <vector>

#include "platform/ui/core/types.h"

typedef struct _cairo cairo_t;
typedef struct _cairo_region cairo_region_t;

namespace ui {

// Polygon fill modes (SetPolyFillMode / CreatePolygonRgn).
inline constexpr int ALTERNATE = 1;
inline constexpr int WINDING = 2;

// How CombineRgn combines two regions.
inline constexpr int RGN_AND = 1;   // the pixels of both
inline constexpr int RGN_OR = 2;    // the pixels of either
inline constexpr int RGN_DIFF = 4;  // the pixels of the first that are not in the second

// Adds a rectangle with elliptic corners of radii rx and ry to the path (a
// plain rectangle when either radius is 0).
void AppendRoundRectPath(cairo_t* cr, double l, double t, double r, double b, double rx, double ry);

class Region {
 public:
  enum class Kind { Rect, RoundRect, Polygon, Combined };

  // A rectangle (CreateRectRgn); right and bottom exclusive.
  static Region FromRect(const Rect& r);
  // A rounded rectangle from (left, top) to (right, bottom) whose corners are
  // quarters of an ellipse ellipseWidth wide and ellipseHeight high
  // (CreateRoundRectRgn).
  static Region FromRoundRect(const Rect& r, int ellipseWidth, int ellipseHeight);
  // A polygon through the points (CreatePolygonRgn), with ALTERNATE or WINDING fill.
  static Region FromPolygon(std::vector<Point> points, int fillMode = ALTERNATE);
  // Two regions combined with RGN_AND, RGN_OR or RGN_DIFF (CombineRgn); another
  // mode gives a copy of a.
  static Region Combine(const Region& a, const Region& b, int mode);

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
  // The region's pixels as rectangles (a native window's shape); the caller
  // destroys it.
  cairo_region_t* ToCairoRegion() const;

  bool operator==(const Region& o) const;

 private:
  Region() = default;
  // The pixels, row by row, as rectangles.
  std::vector<Rect> pixelRects() const;

  Kind kind_ = Kind::Rect;
  Rect rect_;
  int ellipseW_ = 0;
  int ellipseH_ = 0;
  std::vector<Point> points_;
  int fillMode_ = ALTERNATE;
  // Combined: the two operands, the mode and the pixels (computed once).
  std::shared_ptr<const Region> left_, right_;
  int mode_ = 0;
  std::shared_ptr<const std::vector<Rect>> pixels_;
};

}  // namespace ui
