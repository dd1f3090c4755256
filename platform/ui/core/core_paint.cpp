// Painting: marking areas to paint, and the paint pass of a top-level window
// (parent first, children bottom-up, each clipped to its rectangle and
// regions).

#include "platform/ui/core/core.h"
#include "platform/ui/gfx/painter.h"

namespace ui::detail {

namespace {

// The part of the pass's marked area (device coordinates) inside r.
cairo_region_t* MarkedPart(const Rect& r, const cairo_region_t* dirty) {
  cairo_rectangle_int_t rr{r.left, r.top, r.Width(), r.Height()};
  cairo_region_t* part = cairo_region_create_rectangle(&rr);
  cairo_region_intersect(part, dirty);
  return part;
}

// Sets cr's clip to exactly region, a part of the pass's marked area that
// the top-level clip already holds. The clip is replaced, not narrowed:
// cairo's intersection of a clip of many boxes with the marked area's boxes
// can keep boxes outside the region (where their edges only touch), and a
// window would then paint past its client area onto its parent, where
// nothing erases it later.
void ClipToRegion(cairo_t* cr, const cairo_region_t* region) {
  cairo_reset_clip(cr);
  cairo_new_path(cr);
  for (int i = 0, n = cairo_region_num_rectangles(region); i < n; ++i) {
    cairo_rectangle_int_t r;
    cairo_region_get_rectangle(region, i, &r);
    cairo_rectangle(cr, r.x, r.y, r.width, r.height);
  }
  cairo_clip(cr);
}

}  // namespace

void Core::Invalidate(Window* w, const Rect* r) {
  if (!Alive(w) || !IsVisible(w)) return;
  Window* top = TopOf(w);
  if (!top->d_->top) return;
  Rect client(Point(), ClientSize(w));
  Rect area = r ? r->Intersect(client) : client;
  if (area.IsEmpty()) return;
  area.Offset(OriginInTop(w));
  area = area.Intersect(VisibleRectInTop(w));
  if (area.IsEmpty()) return;
  // During a paint pass, a window not yet painted in it whose area the pass
  // covers will be painted anyway.
  cairo_rectangle_int_t cr{area.left, area.top, area.Width(), area.Height()};
  if (pass_.top == top && w->d_->paintSerial != pass_.serial &&
      cairo_region_contains_rectangle(pass_.dirty, &cr) == CAIRO_REGION_OVERLAP_IN)
    return;
  markDirty(top, area);
}

void Core::markDirty(Window* top, const Rect& area) {
  cairo_rectangle_int_t cr{area.left, area.top, area.Width(), area.Height()};
  cairo_region_union_rectangle(top->d_->top->dirty, &cr);
  // A change made outside painting starts a new count of repaints.
  if (!pass_.top) paintsInARow_ = 0;
}

void Core::InvalidateWindow(Window* w) {
  if (!Alive(w) || !IsVisible(w)) return;
  Window* top = TopOf(w);
  if (!top->d_->top) return;
  Rect area = VisibleRectInTop(w);
  if (area.IsEmpty()) return;
  markDirty(top, area);
}

void Core::InvalidateInParent(Window* w) {
  if (!Alive(w) && w->d_->state != WindowData::State::Destroying) return;
  if (!w->d_->child) return;  // a top-level window: the backend shows what lies under it
  Window* top = TopOf(w);
  if (!top->d_->top) return;
  Rect area = VisibleRectInTop(w);
  if (area.IsEmpty()) return;
  markDirty(top, area);
}

void Core::ClipTo(cairo_t* cr, const Window* w) const {
  // Ancestors' rectangles and regions, outermost first, then w's own.
  std::vector<const Window*> chain;
  for (const Window* a = w; a; a = a->d_->child ? a->d_->parent : nullptr) chain.push_back(a);
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    const Window* a = *it;
    Point o = OriginInTop(a);
    Size cs = ClientSize(a);
    cairo_new_path(cr);
    cairo_rectangle(cr, o.x, o.y, cs.cx, cs.cy);
    cairo_clip(cr);
    if (a->d_->region) {
      cairo_matrix_t m;
      cairo_get_matrix(cr, &m);
      cairo_translate(cr, o.x, o.y);
      a->d_->region->Clip(cr);
      cairo_set_matrix(cr, &m);
    }
  }
  Point o = OriginInTop(w);
  cairo_translate(cr, o.x, o.y);
  cairo_new_path(cr);
}

void Core::paintWindow(Window* w, cairo_t* cr, Point origin, const Rect& clip,
                       std::vector<std::pair<Region, Point>>* regions, const PaintPass& pass) {
  if (!Alive(w) || !(w->d_->style & WS_VISIBLE)) return;
  WindowData& d = *w->d_;
  Point o = w->d_->child ? origin + d.rect.TopLeft() : Point();
  Rect wr(o, d.rect.GetSize());
  Rect area = wr.Intersect(clip);
  if (area.IsEmpty()) return;
  cairo_rectangle_int_t ar{area.left, area.top, area.Width(), area.Height()};
  if (cairo_region_contains_rectangle(pass.dirty, &ar) == CAIRO_REGION_OVERLAP_OUT) return;

  const bool pushed = d.region.has_value();
  if (pushed) regions->push_back({*d.region, o});
  d.paintSerial = pass.serial;
  WeakWindow<Window> weak(w);
  const Rect clientArea = Rect(o, ClientSize(w)).Intersect(clip);
  auto clipToRegions = [&] {
    for (const auto& [rgn, ro] : *regions) {
      cairo_translate(cr, ro.x, ro.y);
      rgn.Clip(cr);
      cairo_translate(cr, -ro.x, -ro.y);
    }
  };
  // The window paints the marked part of its client area; with
  // WS_CLIPCHILDREN only what its visible children leave uncovered of it, so
  // a child's repaint does not repaint its ancestors. (A child with a region
  // may not cover its rectangle: the parent paints under it.)
  cairo_region_t* own = clientArea.IsEmpty() ? nullptr : MarkedPart(clientArea, pass.dirty);
  if (own && (d.style & WS_CLIPCHILDREN)) {
    for (Window* c : d.children) {
      if (!Alive(c) || !(c->d_->style & WS_VISIBLE) || c->d_->region) continue;
      cairo_rectangle_int_t cr2{o.x + c->d_->rect.left, o.y + c->d_->rect.top, c->d_->rect.Width(),
                                c->d_->rect.Height()};
      cairo_region_subtract_rectangle(own, &cr2);
    }
  }
  for (UINT msg : {WM_ERASEBKGND, WM_PAINT}) {
    if (!own || cairo_region_is_empty(own)) break;
    cairo_save(cr);
    ClipToRegion(cr, own);
    clipToRegions();
    cairo_translate(cr, o.x, o.y);
    cairo_new_path(cr);
    {
      Painter p(cr);
      Rect visible = clientArea;
      visible.Offset(Point(-o.x, -o.y));
      SetPaintingWindow(w, visible);
      Deliver(w, msg, reinterpret_cast<WPARAM>(&p), 0);
      SetPaintingWindow(nullptr, Rect());
    }
    cairo_restore(cr);
    if (!Alive(weak.get())) break;
  }
  if (own) cairo_region_destroy(own);
  if (Alive(weak.get()) && !clientArea.IsEmpty()) {
    // Children from the bottom of the z-order up.
    std::vector<WeakWindow<Window>> kids;
    for (auto it = d.children.rbegin(); it != d.children.rend(); ++it) kids.emplace_back(*it);
    for (auto& k : kids)
      if (Window* c = k.get()) paintWindow(c, cr, o, clientArea, regions, pass);
  }
  if (Alive(weak.get()) && (d.style & (WS_VSCROLL | WS_HSCROLL))) {
    cairo_region_t* bars = MarkedPart(area, pass.dirty);
    cairo_save(cr);
    ClipToRegion(cr, bars);
    clipToRegions();
    cairo_translate(cr, o.x, o.y);
    cairo_new_path(cr);
    PaintScrollBars(w, cr);
    cairo_restore(cr);
    cairo_region_destroy(bars);
  }
  if (pushed) regions->pop_back();
}

void Core::PaintTopLevel(Window* top) {
  if (!Alive(top) || !top->d_->top || pass_.top) return;
  TopLevelState& ts = *top->d_->top;
  if (cairo_region_is_empty(ts.dirty) || !IsVisible(top)) return;
  WeakWindow<Window> weakTop(top);
  PaintPass pass;
  pass.top = top;
  pass.dirty = ts.dirty;
  pass.serial = ++paintSerial_;
  ts.dirty = cairo_region_create();
  cairo_rectangle_int_t ext;
  cairo_region_get_extents(pass.dirty, &ext);
  pass_ = pass;

  cairo_surface_t* surface = cairo_surface_reference(ts.surface);
  cairo_t* cr = cairo_create(surface);
  // Only the marked area is painted.
  int n = cairo_region_num_rectangles(pass.dirty);
  for (int i = 0; i < n; ++i) {
    cairo_rectangle_int_t r;
    cairo_region_get_rectangle(pass.dirty, i, &r);
    cairo_rectangle(cr, r.x, r.y, r.width, r.height);
  }
  cairo_clip(cr);
  std::vector<std::pair<Region, Point>> regions;
  Rect all(0, 0, top->d_->rect.Width(), top->d_->rect.Height());
  paintWindow(top, cr, Point(), all, &regions, pass);
  cairo_destroy(cr);
  cairo_surface_flush(surface);
  cairo_surface_destroy(surface);

  pass_ = PaintPass();
  cairo_region_destroy(pass.dirty);
  if (Window* t = weakTop.get()) SurfaceUpdated(t, Rect::FromXYWH(ext.x, ext.y, ext.width, ext.height));
}

void Core::SurfaceUpdated(Window* top, const Rect& area) {
  if (Alive(top) && !area.IsEmpty()) backend_->SurfaceUpdated(*top, area);
}

void Core::UpdateWindow(Window* w) {
  if (!Alive(w)) return;
  PaintTopLevel(TopOf(w));
}

}  // namespace ui::detail
