/*
 * Draws shapes, text and pictures on a cairo context through a GDI-like interface. Pen, brush,
 * font, text colours and current point live in state_, not in cairo, so a drawing call sets its
 * cairo source just before it paints. SaveDC and RestoreDC keep saved_ and cairo's own save stack
 * at equal depth. During a window's paint, fills, pictures and texts are also told to per-thread
 * listeners, clipped to what shows; texts are told before their letters go down, so the pixels
 * under them can be copied. ImagePainter applies the same drawing to an image surface of its own.
 */
#include "platform/ui/gfx/painter.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

#include "platform/ui/gfx/region.h"
#include "platform/ui/text/text_engine.h"

namespace ui {

namespace {

// ew and eh are whole corner diameters, so they are halved, then held to half the side so that
// opposite corners can't overlap. With ew = 20 on a box 12 wide, the radius is min(10, 6) = 6.
void roundRectPath(cairo_t* cr, double l, double t, double r, double b, double ew, double eh) {
  AppendRoundRectPath(cr, l, t, r, b, std::min(std::abs(ew) / 2.0, (r - l) / 2.0),
                      std::min(std::abs(eh) / 2.0, (b - t) / 2.0));
}

void ellipsePath(cairo_t* cr, double l, double t, double r, double b) {
  // A zero scale would make the matrix singular and put the cairo context into a lasting error
  // state, so a flat box adds no path at all. A one-pixel box inset by half a pixel for the pen
  // ends here too.
  if (r <= l || b <= t) return;
  cairo_save(cr);
  cairo_translate(cr, (l + r) / 2, (t + b) / 2);
  cairo_scale(cr, (r - l) / 2, (b - t) / 2);
  cairo_new_sub_path(cr);
  cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
  cairo_close_path(cr);
  // The path keeps its shape when the matrix is restored. Stroking after this, rather than under
  // the scale, keeps the pen equally wide all round.
  cairo_restore(cr);
}

void setArgb(cairo_pattern_t* p, double offset, Argb c) {
  cairo_pattern_add_color_stop_rgba(p, offset, ((c >> 16) & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0,
                                    (c & 0xFF) / 255.0, ((c >> 24) & 0xFF) / 255.0);
}

// The window whose paint is under way on this thread and the part of it that shows. While window
// is null nothing is reported, so drawing outside a window's paint stays silent.
struct PaintingWindow {
  const Window* window = nullptr;
  Rect visible;
};
thread_local PaintingWindow tPainting;
// Listeners are per thread: one set here hears nothing of painting done on another thread.
thread_local DrawnTextListener tDrawnTextListener;
thread_local DrawnShapeListener tDrawnShapeListener;

// An empty rectangle is skipped rather than merged; otherwise a default one at 0,0 would stretch
// the union to the origin.
Rect unite(const Rect& a, const Rect& b) {
  if (a.IsEmpty()) return b;
  if (b.IsEmpty()) return a;
  return Rect(std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
              std::max(a.bottom, b.bottom));
}

}  // namespace

void SetDrawnTextListener(DrawnTextListener listener) { tDrawnTextListener = std::move(listener); }

void SetDrawnShapeListener(DrawnShapeListener listener) { tDrawnShapeListener = std::move(listener); }

void detail::SetPaintingWindow(const Window* window, const Rect& visible) { tPainting = {window, visible}; }

// Tells the listener of a filled area, cut to the clip and to the visible part of the window. A
// fill that ends up wholly hidden is not told. Callers hand in bounds, so a rounded or elliptic
// fill is reported as its full box.
void Painter::reportFill(const Rect& r) const {
  if (!tDrawnShapeListener || !tPainting.window) return;
  DrawnShape d;
  d.kind = DrawnShape::Kind::Fill;
  d.window = tPainting.window;
  d.rect = r.Intersect(GetClipBox()).Intersect(tPainting.visible);
  if (!d.rect.IsEmpty()) tDrawnShapeListener(d);
}

// rect is the part that shows, while dest and source stay uncut, so the listener can still work
// out which picture pixel lies where.
void Painter::reportPicture(const Image& img, const Rect& dest, const Rect& src) const {
  if (!tDrawnShapeListener || !tPainting.window) return;
  DrawnShape d;
  d.kind = DrawnShape::Kind::Picture;
  d.window = tPainting.window;
  d.rect = dest.Intersect(GetClipBox()).Intersect(tPainting.visible);
  d.picture = img;
  d.dest = dest;
  d.source = src;
  if (!d.rect.IsEmpty()) tDrawnShapeListener(d);
}

// Lets code that fills by other means than this class's methods report the area as if it had.
void Painter::NoteDrawnFill(const Rect& r) const { reportFill(r); }

// Calls the listener without checking it, so callers must first test that it is set and that a
// window is being painted. Without a res the text counts as shown whole; without a rect the box is
// the whole visible part.
void Painter::reportDrawn(std::string_view text, const DrawTextResult* res, const Rect* rect, const Rect& ink) const {
  DrawnText d;
  d.window = tPainting.window;
  d.text = std::string(text);
  d.shortened = res && res->shortened;
  d.shown = res ? res->shownText : d.text;
  d.box = rect ? rect->Intersect(tPainting.visible) : tPainting.visible;
  d.ink = ink;
  d.backdrop = backdrop(ink.Intersect(d.box), &d.backdropRect);
  tDrawnTextListener(d);
}

// Copies the pixels now on the target under r, cut to the clip and to the target's edges. shown
// gets the area actually copied, in the caller's coordinates, and stays empty when a null image is
// returned.
Image Painter::backdrop(const Rect& r, Rect* shown) const {
  *shown = Rect();
  const Rect area = r.Intersect(GetClipBox());
  if (area.IsEmpty()) return Image();
  // Inside a cairo group this is the group's surface, where the drawing really lands, not the
  // surface the context was made for.
  cairo_surface_t* target = cairo_get_group_target(cr_);
  // Pixels are read from image surfaces alone; for other kinds the text is still reported, with a
  // null backdrop.
  if (!target || cairo_surface_get_type(target) != CAIRO_SURFACE_TYPE_IMAGE) return Image();
  double dx = 0, dy = 0, ox = 0, oy = 0;
  cairo_surface_get_device_offset(target, &ox, &oy);
  cairo_user_to_device(cr_, &dx, &dy);
  const int sx = static_cast<int>(std::lround(dx - ox)) + area.left;
  const int sy = static_cast<int>(std::lround(dy - oy)) + area.top;
  cairo_surface_flush(target);
  const int tw = cairo_image_surface_get_width(target), th = cairo_image_surface_get_height(target);
  const Rect inTarget = Rect::FromXYWH(sx, sy, area.Width(), area.Height()).Intersect(Rect(0, 0, tw, th));
  if (inTarget.IsEmpty()) return Image();
  *shown = Rect::FromXYWH(area.left + inTarget.left - sx, area.top + inTarget.top - sy, inTarget.Width(),
                          inTarget.Height());
  Image copy = Image::Create(inTarget.Width(), inTarget.Height(), 0xFF000000);
  cairo_t* c = cairo_create(copy.Surface());
  cairo_set_source_surface(c, target, -inTarget.left, -inTarget.top);
  // SOURCE replaces the copy's opaque black with the target's pixels, alpha included; the default
  // OVER would blend translucent ones with the black.
  cairo_set_operator(c, CAIRO_OPERATOR_SOURCE);
  cairo_paint(c);
  cairo_destroy(c);
  cairo_surface_mark_dirty(copy.Surface());
  return copy;
}

Painter::Painter(cairo_t* cr) : cr_(cr) {}

// Unwinds the saves still open, so the context comes back at the save depth it had. The context
// itself is not destroyed here.
Painter::~Painter() {
  while (!saved_.empty()) {
    saved_.pop_back();
    cairo_restore(cr_);
  }
}

// Resets the selected objects and colours only; the cairo clip and matrix and the saved states
// stay as they are.
void Painter::ResetState() { state_ = State(); }

void Painter::setColor(COLORREF c, double alpha) const {
  cairo_set_source_rgba(cr_, GetRValue(c) / 255.0, GetGValue(c) / 255.0, GetBValue(c) / 255.0, alpha);
}

// ---------------------------------------------------------------------------
// State

Font Painter::SelectFont(const Font& font) {
  Font prev = state_.font;
  state_.font = font;
  return prev;
}

COLORREF Painter::SetTextColor(COLORREF c) {
  COLORREF prev = state_.textColor;
  state_.textColor = c;
  return prev;
}

COLORREF Painter::SetBkColor(COLORREF c) {
  COLORREF prev = state_.bkColor;
  state_.bkColor = c;
  return prev;
}

int Painter::SetBkMode(int mode) {
  int prev = state_.bkMode;
  // Any value other than TRANSPARENT counts as OPAQUE, so later tests need to know just these two.
  state_.bkMode = mode == TRANSPARENT ? TRANSPARENT : OPAQUE;
  return prev;
}

Pen Painter::SelectPen(const Pen& pen) {
  Pen prev = state_.pen;
  state_.pen = pen;
  return prev;
}

Brush Painter::SelectBrush(const Brush& brush) {
  Brush prev = state_.brush;
  state_.brush = brush;
  return prev;
}

// Returns the new depth, counted from 1, which RestoreDC accepts to come back to the state saved
// here.
int Painter::SaveDC() {
  saved_.push_back(state_);
  cairo_save(cr_);
  return static_cast<int>(saved_.size());
}

// A negative number counts back from the latest save, a positive one is a depth SaveDC returned.
// With three saves open, -1 gives target 2 and undoes one, while 2 gives target 1 and undoes two.
// Zero or a depth not reached changes nothing and returns false.
bool Painter::RestoreDC(int saved) {
  size_t target;
  if (saved < 0) {
    if (size_t(-saved) > saved_.size()) return false;
    target = saved_.size() - size_t(-saved);
  } else {
    if (saved == 0 || size_t(saved) > saved_.size()) return false;
    target = size_t(saved) - 1;
  }
  // Pops one level at a time because cairo_restore undoes a single save; the last state taken is
  // that of the target level.
  while (saved_.size() > target) {
    state_ = saved_.back();
    saved_.pop_back();
    cairo_restore(cr_);
  }
  return true;
}

// ---------------------------------------------------------------------------
// Clipping

void Painter::IntersectClipRect(const Rect& r) {
  cairo_new_path(cr_);
  // cairo_rectangle with a negative width would cover the area to the left of the origin, so an
  // inverted rectangle is made empty instead, and clipping to it hides whatever follows.
  cairo_rectangle(cr_, r.left, r.top, std::max(0, r.Width()), std::max(0, r.Height()));
  cairo_clip(cr_);
}

void Painter::IntersectClipRegion(const Region& rgn) { rgn.Clip(cr_); }

Rect Painter::GetClipBox() const {
  double x1, y1, x2, y2;
  cairo_clip_extents(cr_, &x1, &y1, &x2, &y2);
  // Rounds outward so that partly covered pixels count as inside: extents 1.5 to 3.2 give 1 to 4.
  return Rect(static_cast<int>(std::floor(x1)), static_cast<int>(std::floor(y1)), static_cast<int>(std::ceil(x2)),
              static_cast<int>(std::ceil(y2)));
}

// ---------------------------------------------------------------------------
// Shapes

void Painter::FillSolidRect(const Rect& r, COLORREF c) {
  state_.bkColor = c;  // as MFC's CDC::FillSolidRect, which paints with the background colour
  if (r.IsEmpty()) return;
  cairo_new_path(cr_);
  cairo_rectangle(cr_, r.left, r.top, r.Width(), r.Height());
  setColor(c);
  cairo_fill(cr_);
  reportFill(r);
}

// Unlike FillSolidRect, this leaves the background colour alone; a null brush paints and reports
// nothing.
void Painter::FillRect(const Rect& r, const Brush& b) {
  if (b.null || r.IsEmpty()) return;
  cairo_new_path(cr_);
  cairo_rectangle(cr_, r.left, r.top, r.Width(), r.Height());
  setColor(b.color);
  cairo_fill(cr_);
  reportFill(r);
}

void Painter::FrameRect(const Rect& r, COLORREF c) {
  if (r.IsEmpty()) return;
  cairo_new_path(cr_);
  // The four one-pixel strips lie inside r and overlap at the corners. They go into one path and
  // wind the same way, so a single fill covers the corners once.
  cairo_rectangle(cr_, r.left, r.top, r.Width(), 1);
  cairo_rectangle(cr_, r.left, r.bottom - 1, r.Width(), 1);
  cairo_rectangle(cr_, r.left, r.top, 1, r.Height());
  cairo_rectangle(cr_, r.right - 1, r.top, 1, r.Height());
  setColor(c);
  cairo_fill(cr_);
}

// Strokes the current path with the pen; keeps nothing.
void Painter::strokeWithPen(bool) {
  const Pen& pen = state_.pen;
  if (pen.style == PS_NULL) {
    // The path must be dropped here as well, since cairo_stroke would have consumed it and callers
    // expect none to be left.
    cairo_new_path(cr_);
    return;
  }
  // A pen of width 0 is drawn one unit wide, as GDI's thinnest pen is.
  cairo_set_line_width(cr_, std::max(1, pen.width));
  if (pen.style == PS_DASH) {
    const double d[] = {18, 6};
    cairo_set_dash(cr_, d, 2, 0);
  } else if (pen.style == PS_DOT) {
    const double d[] = {3, 3};
    cairo_set_dash(cr_, d, 2, 0);
  }
  setColor(pen.color);
  cairo_stroke(cr_);
  // The dash pattern stays on the context after a stroke; without this reset the next solid pen
  // would come out dashed.
  cairo_set_dash(cr_, nullptr, 0, 0);
}

void Painter::Rectangle(const Rect& r) {
  if (r.IsEmpty()) return;
  bool nullPen = state_.pen.style == PS_NULL;
  if (!state_.brush.null) {
    // As in GDI, a null pen leaves the right column and bottom row unpainted: a 10 by 5 rectangle
    // fills 9 by 4. With a pen, the outline is drawn over the full fill.
    Rect f = nullPen ? Rect(r.left, r.top, r.right - 1, r.bottom - 1) : r;
    FillRect(f, state_.brush);
  }
  if (nullPen) return;
  cairo_antialias_t aa = cairo_get_antialias(cr_);
  cairo_set_antialias(cr_, CAIRO_ANTIALIAS_NONE);
  cairo_new_path(cr_);
  // The half-pixel inset puts a one-wide stroke exactly on the border pixels: for 0 to 10 the path
  // runs from 0.5 to 9.5, covering columns 0 and 9. Antialiasing is off meanwhile and put back
  // afterwards, as the context would keep the change.
  cairo_rectangle(cr_, r.left + 0.5, r.top + 0.5, r.Width() - 1, r.Height() - 1);
  cairo_set_line_join(cr_, CAIRO_LINE_JOIN_MITER);
  strokeWithPen(true);
  cairo_set_antialias(cr_, aa);
}

void Painter::RoundRect(const Rect& r, Size ellipse) {
  if (r.IsEmpty()) return;
  if (!state_.brush.null) {
    cairo_new_path(cr_);
    roundRectPath(cr_, r.left, r.top, r.right, r.bottom, ellipse.cx, ellipse.cy);
    setColor(state_.brush.color);
    cairo_fill(cr_);
    reportFill(r);
  }
  if (state_.pen.style == PS_NULL) return;
  cairo_new_path(cr_);
  // Inset by half a pixel so that a one-wide outline stays within r. Antialiasing stays on here
  // for the sake of the curves.
  roundRectPath(cr_, r.left + 0.5, r.top + 0.5, r.right - 0.5, r.bottom - 0.5, ellipse.cx, ellipse.cy);
  strokeWithPen(true);
}

void Painter::FillRoundRect(const Rect& r, Size ellipse, COLORREF c) {
  if (r.IsEmpty()) return;
  cairo_new_path(cr_);
  roundRectPath(cr_, r.left, r.top, r.right, r.bottom, ellipse.cx, ellipse.cy);
  setColor(c);
  cairo_fill(cr_);
  reportFill(r);
}

void Painter::Ellipse(const Rect& r) {
  if (r.IsEmpty()) return;
  if (!state_.brush.null) {
    cairo_new_path(cr_);
    ellipsePath(cr_, r.left, r.top, r.right, r.bottom);
    setColor(state_.brush.color);
    cairo_fill(cr_);
    reportFill(r);
  }
  if (state_.pen.style == PS_NULL) return;
  cairo_new_path(cr_);
  ellipsePath(cr_, r.left + 0.5, r.top + 0.5, r.right - 0.5, r.bottom - 0.5);
  strokeWithPen(true);
}

void Painter::FillRegion(const Region& rgn, COLORREF c) {
  // The save confines the region's clip to this fill; the bounds are then painted through it. The
  // report gives the bounds, not the region's exact shape.
  cairo_save(cr_);
  rgn.Clip(cr_);
  Rect b = rgn.GetBounds();
  cairo_rectangle(cr_, b.left, b.top, b.Width(), b.Height());
  setColor(c);
  cairo_fill(cr_);
  cairo_restore(cr_);
  reportFill(b);
}

void Painter::MoveTo(Point p) { state_.current = p; }

// The current point moves even when nothing is drawn, with a null pen or a line of no length, so a
// chain of calls carries on from the right place.
void Painter::LineTo(Point p) {
  Point a = state_.current;
  state_.current = p;
  const Pen& pen = state_.pen;
  if (pen.style == PS_NULL || a == p) return;
  const int w = std::max(1, pen.width);
  if (pen.style == PS_SOLID && (a.x == p.x || a.y == p.y)) {
    // GDI's pixels: the start point in, the end point out.
    Rect r;
    if (a.y == p.y) {
      // Going left, both ends shift by one to keep the start and drop the end: from 10 to 5 gives
      // x0 = 6 and x1 = 11, so pixels 6 to 10. From 5 to 10 it covers 5 to 9.
      int x0 = a.x < p.x ? a.x : p.x + 1, x1 = a.x < p.x ? p.x : a.x + 1;
      // The thickness is centred on the line: width 3 at y = 7 covers rows 6 to 8. An even width
      // puts its extra row above.
      r = Rect(x0, a.y - w / 2, x1, a.y - w / 2 + w);
    } else {
      int y0 = a.y < p.y ? a.y : p.y + 1, y1 = a.y < p.y ? p.y : a.y + 1;
      r = Rect(a.x - w / 2, y0, a.x - w / 2 + w, y1);
    }
    cairo_new_path(cr_);
    cairo_rectangle(cr_, r.left, r.top, r.Width(), r.Height());
    setColor(pen.color);
    cairo_fill(cr_);
    return;
  }
  cairo_new_path(cr_);
  // Slanted or patterned lines go through cairo's stroke, with the ends at pixel centres.
  cairo_move_to(cr_, a.x + 0.5, a.y + 0.5);
  cairo_line_to(cr_, p.x + 0.5, p.y + 0.5);
  cairo_set_line_cap(cr_, CAIRO_LINE_CAP_BUTT);
  strokeWithPen(false);
}

// Puts back both the pen and the current point, so it can be mixed with a MoveTo and LineTo chain
// without disturbing it.
void Painter::Line(Point from, Point to, const Pen& pen) {
  Pen prev = SelectPen(pen);
  Point cur = state_.current;
  MoveTo(from);
  LineTo(to);
  state_.current = cur;
  SelectPen(prev);
}

void Painter::Polygon(const std::vector<Point>& points) {
  if (points.size() < 2) return;
  // Built by a lambda because cairo_fill consumes the path, and the outline needs it a second
  // time.
  auto path = [&] {
    cairo_new_path(cr_);
    cairo_move_to(cr_, points[0].x + 0.5, points[0].y + 0.5);
    for (size_t i = 1; i < points.size(); ++i) cairo_line_to(cr_, points[i].x + 0.5, points[i].y + 0.5);
    cairo_close_path(cr_);
  };
  if (!state_.brush.null) {
    path();
    cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_EVEN_ODD);
    setColor(state_.brush.color);
    cairo_fill(cr_);
    // The fill rule stays on the context, so it goes back to cairo's default for the fills that
    // follow.
    cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_WINDING);
  }
  if (state_.pen.style != PS_NULL) {
    path();
    strokeWithPen(true);
  }
}

void Painter::Polyline(const std::vector<Point>& points) {
  if (points.size() < 2 || state_.pen.style == PS_NULL) return;
  cairo_new_path(cr_);
  cairo_move_to(cr_, points[0].x + 0.5, points[0].y + 0.5);
  for (size_t i = 1; i < points.size(); ++i) cairo_line_to(cr_, points[i].x + 0.5, points[i].y + 0.5);
  strokeWithPen(false);
}

void Painter::FillGradientV(const Rect& r, COLORREF top, COLORREF bottom) {
  FillGradientVArgb(r, ArgbFromColorRef(top), ArgbFromColorRef(bottom));
}

void Painter::FillGradientVArgb(const Rect& r, Argb top, Argb bottom) {
  FillGradientV(r, r.top, r.bottom, {{0.0, top}, {1.0, bottom}});
}

// The gradient runs from y0 to y1, which need not match r. Rows of r beyond that span take the
// nearest end colour, cairo's default for gradients, so a part of a larger gradient can be painted
// on its own.
void Painter::FillGradientV(const Rect& r, int y0, int y1, const std::vector<GradientStop>& stops) {
  if (r.IsEmpty() || stops.empty()) return;
  cairo_pattern_t* p = cairo_pattern_create_linear(0, y0, 0, y1);
  for (const GradientStop& s : stops) setArgb(p, s.offset, s.color);
  cairo_new_path(cr_);
  cairo_rectangle(cr_, r.left, r.top, r.Width(), r.Height());
  cairo_set_source(cr_, p);
  cairo_fill(cr_);
  // The context holds its own reference to the pattern, so this one can be given up.
  cairo_pattern_destroy(p);
  reportFill(r);
}

// Goes through FillSolidRect, and so also changes the background colour.
void Painter::SetPixel(Point p, COLORREF c) { FillSolidRect(Rect(p.x, p.y, p.x + 1, p.y + 1), c); }

// ---------------------------------------------------------------------------
// Text

DrawTextResult Painter::drawTextImpl(std::string_view text, const Rect& rect, UINT format) {
  DrawTextResult res;
  const Font& font = state_.font;
  detail::TextLayout lay = detail::LayoutText(font, text, rect.Width(), rect.Height(), format);
  const int lh = lay.lineHeight;
  const int n = static_cast<int>(lay.lines.size());
  const bool single = format & DT_SINGLELINE;
  res.shortened = lay.shortened;
  res.shownText = lay.shortened ? lay.shownText : std::string(text);
  res.lineCount = n;
  res.rect = Rect(rect.left, rect.top, rect.left + lay.width, rect.top + n * lh);
  res.height = n * lh;
  // Measuring ends here, before any drawing or report. The rectangle starts at the top left of
  // rect whatever the alignment flags say.
  if (format & DT_CALCRECT) return res;

  int y0 = rect.top;
  if (single && (format & DT_VCENTER)) {
    // The returned height runs from the top of rect to the foot of the text, not just over the
    // line. With top 10, height 30 and a line of 16, y0 is 17 and the height 23; with DT_BOTTOM
    // they are 24 and 30.
    y0 = rect.top + (rect.Height() - lh) / 2;
    res.height = y0 - rect.top + lh;
  } else if (single && (format & DT_BOTTOM)) {
    y0 = rect.bottom - lh;
    res.height = y0 - rect.top + lh;
  }
  // Works line by line, as the lines differ in width. DT_CENTER wins when DT_RIGHT is set as well.
  auto lineX = [&](const detail::TextLine& line) {
    if (format & DT_CENTER) return rect.left + (rect.Width() - line.width) / 2;
    if (format & DT_RIGHT) return rect.right - line.width;
    return rect.left;
  };
  // Paired with the restore at the end, so the clip to rect doesn't outlast this text.
  cairo_save(cr_);
  if (!(format & DT_NOCLIP)) {
    cairo_new_path(cr_);
    cairo_rectangle(cr_, rect.left, rect.top, std::max(0, rect.Width()), std::max(0, rect.Height()));
    cairo_clip(cr_);
  }
  if (state_.bkMode == OPAQUE)
    for (int i = 0; i < n; ++i) {
      const detail::TextLine& line = lay.lines[i];
      if (line.width <= 0) continue;
      cairo_new_path(cr_);
      cairo_rectangle(cr_, lineX(line), y0 + i * lh, line.width, lh);
      setColor(state_.bkColor);
      cairo_fill(cr_);
    }
  // What the text covers is told before its letters are drawn (after its
  // own background), so the listener is given what lies under them.
  if (tDrawnTextListener && tPainting.window) {
    Rect ink;
    for (int i = 0; i < n; ++i) {
      const detail::InkBox b = detail::LineInk(font, lay.lines[i].text, lineX(lay.lines[i]), y0 + i * lh);
      ink = unite(ink, Rect(b.left, b.top, b.right, b.bottom));
    }
    // A text on several lines needs its line spacing too: its height is
    // from the cell of its first line with text to that of its last.
    if (n > 1 && !ink.IsEmpty()) {
      // Blank lines at either end don't count. With four lines of 16 from y0 = 0 and the first one
      // empty, the ink is stretched to cover at least 16 to 64.
      int first = 0, last = n - 1;
      while (first < last && lay.lines[first].text.empty()) ++first;
      while (last > first && lay.lines[last].text.empty()) --last;
      ink.top = std::min(ink.top, y0 + first * lh);
      ink.bottom = std::max(ink.bottom, y0 + (last + 1) * lh);
    }
    reportDrawn(text, &res, (format & DT_NOCLIP) ? nullptr : &rect, ink);
  }
  setColor(state_.textColor);
  for (int i = 0; i < n; ++i)
    detail::DrawLine(cr_, font, lay.lines[i].text, lineX(lay.lines[i]), y0 + i * lh, lay.lines[i].underlineByte);
  cairo_restore(cr_);
  return res;
}

// The measuring form that may also rewrite its arguments. The report comes first because it needs
// the full text and the caller's rectangle, which the two lines after it overwrite.
int Painter::DrawText(std::string& text, Rect& rect, UINT format) {
  DrawTextResult res = drawTextImpl(text, rect, format);
  // A paint that shortens a text to draw it later is told as a text cut.
  if ((format & DT_CALCRECT) && (format & DT_MODIFYSTRING) && res.shortened && tDrawnTextListener &&
      tPainting.window)
    reportDrawn(text, &res, &rect, res.rect);
  if (format & DT_CALCRECT) rect = res.rect;
  if ((format & DT_MODIFYSTRING) && res.shortened) text = res.shownText;
  return res.height;
}

int Painter::DrawText(std::string_view text, const Rect& rect, UINT format) {
  return drawTextImpl(text, rect, format).height;
}

DrawTextResult Painter::DrawTextEx(std::string_view text, const Rect& rect, UINT format) {
  return drawTextImpl(text, rect, format);
}

// x and y are the top left of the text. There is no box to clip to, so the listener gets the whole
// visible area as the box.
void Painter::TextOut(int x, int y, std::string_view text) {
  if (text.empty()) return;
  const Font& font = state_.font;
  if (state_.bkMode == OPAQUE) {
    Size ext = GetTextExtent(text);
    cairo_new_path(cr_);
    cairo_rectangle(cr_, x, y, ext.cx, ext.cy);
    setColor(state_.bkColor);
    cairo_fill(cr_);
  }
  // Must stay between the background and the letters: the backdrop copied for the listener would
  // otherwise lack the one or contain the other.
  if (tDrawnTextListener && tPainting.window) {
    const detail::InkBox b = detail::LineInk(font, text, x, y);
    reportDrawn(text, nullptr, nullptr, Rect(b.left, b.top, b.right, b.bottom));
  }
  setColor(state_.textColor);
  detail::DrawLine(cr_, font, text, x, y);
}

// Reports a text without drawing it, using the selected font to find its ink. For the backdrop to
// be free of the letters, call it before they are drawn.
void Painter::NoteDrawnText(std::string_view text, const Rect& box, int x, int top) const {
  if (!tDrawnTextListener || !tPainting.window || text.empty()) return;
  const detail::InkBox b = detail::LineInk(state_.font, text, x, top);
  reportDrawn(text, nullptr, &box, Rect(b.left, b.top, b.right, b.bottom));
}

Size Painter::GetTextExtent(std::string_view text) const { return ui::GetTextExtent(state_.font, text); }

TextMetrics Painter::GetTextMetrics() const { return ui::GetTextMetrics(state_.font); }

// ---------------------------------------------------------------------------
// Images

void Painter::DrawImage(const Image& img, int x, int y) {
  if (img.IsNull()) return;
  DrawImage(img, Rect(x, y, x + img.Width(), y + img.Height()), Rect(0, 0, img.Width(), img.Height()));
}

void Painter::DrawImage(const Image& img, const Rect& dest) {
  if (img.IsNull()) return;
  DrawImage(img, dest, Rect(0, 0, img.Width(), img.Height()));
}

void Painter::DrawImage(const Image& img, const Rect& dest, const ImageAttributes& attrs) {
  if (img.IsNull()) return;
  DrawImage(img, dest, Rect(0, 0, img.Width(), img.Height()), &attrs);
}

void Painter::DrawImage(const Image& img, const Rect& dest, const Rect& src, const ImageAttributes* attrs) {
  if (img.IsNull() || dest.IsEmpty() || src.IsEmpty()) return;
  cairo_surface_t* s = (attrs && attrs->colorKey) ? img.KeyedSurface(attrs->colorKey->first, attrs->colorKey->second)
                                                  : img.Surface();
  if (!s) return;
  // Sizes are compared, not positions: a one-to-one copy skips the scaling and uses NEAREST,
  // keeping the pixels exact.
  const bool atSize = dest.Width() == src.Width() && dest.Height() == src.Height();
  cairo_save(cr_);
  cairo_new_path(cr_);
  cairo_rectangle(cr_, dest.left, dest.top, dest.Width(), dest.Height());
  // cairo_paint covers the whole clip, and PAD repeats the picture's edge pixels without end, so
  // this clip is what keeps the picture inside dest.
  cairo_clip(cr_);
  cairo_translate(cr_, dest.left, dest.top);
  if (!atSize) cairo_scale(cr_, dest.Width() / double(src.Width()), dest.Height() / double(src.Height()));
  // The source is placed after the translate and scale, so src's corner lands on dest's. For src
  // 10 to 30 drawn at 100 to 140 the scale is 2, and source column 10 falls on 100, column 20 on
  // 120.
  cairo_set_source_surface(cr_, s, -src.left, -src.top);
  cairo_pattern_t* p = cairo_get_source(cr_);
  const ScaleFilter filter = attrs ? attrs->filter : ScaleFilter::Good;
  cairo_pattern_set_filter(p, atSize ? CAIRO_FILTER_NEAREST : static_cast<cairo_filter_t>(CairoFilter(filter)));
  // Without PAD, a smoothing filter would mix transparent pixels from beyond the picture into its
  // borders and leave them faded.
  cairo_pattern_set_extend(p, CAIRO_EXTEND_PAD);
  const double opacity = attrs ? std::clamp(attrs->opacity, 0.0, 1.0) : 1.0;
  if (opacity < 1.0)
    cairo_paint_with_alpha(cr_, opacity);
  else
    cairo_paint(cr_);
  cairo_restore(cr_);
  // Told after the restore, since the clip box must be in the caller's coordinates, not in the
  // scaled ones of the picture.
  reportPicture(img, dest, src);
}

// ---------------------------------------------------------------------------
// ImagePainter

namespace {
// Sides below 1 are raised to 1, so the surface has at least one pixel. The caller owns the
// context, and destroying it frees the surface too.
cairo_t* newImageContext(int w, int h) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, std::max(1, w), std::max(1, h));
  cairo_t* cr = cairo_create(s);
  cairo_surface_destroy(s);  // the context holds it
  return cr;
}
}  // namespace

ImagePainter::ImagePainter(int width, int height)
    : Painter(newImageContext(width, height)), surface_(cairo_get_target(cr())) {}

ImagePainter::~ImagePainter() {
  // Open saves must be undone before the context goes. The base destructor runs after this one and
  // would otherwise call cairo_restore on a destroyed context; with saved_ emptied it does
  // nothing. When no save is open this call just returns false.
  RestoreDC(1);
  cairo_destroy(cr());
}

// Returns a copy, so drawing on after this call doesn't change an image already handed out.
Image ImagePainter::GetImage() const {
  cairo_surface_flush(surface_);
  int w = cairo_image_surface_get_width(surface_), h = cairo_image_surface_get_height(surface_);
  cairo_surface_t* copy = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_t* c = cairo_create(copy);
  cairo_set_source_surface(c, surface_, 0, 0);
  // Carries transparency over as it is, replacing the pixels instead of blending them.
  cairo_set_operator(c, CAIRO_OPERATOR_SOURCE);
  cairo_paint(c);
  cairo_destroy(c);
  Image img = Image::FromSurface(copy);
  cairo_surface_destroy(copy);
  return img;
}

}  // namespace ui
