#include "platform/ui/gfx/surface.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/ui/gfx/painter.h"

namespace ui {

namespace {

// A layer waiting to be composited onto the context it was made for.
struct Layer {
  cairo_t* target;  // a reference of its own
  unsigned char* data;
  int width, height, stride;
  double x, y;            // the layer's corner in the target's device space, less its device offset
  double scaleX, scaleY;  // the target's device scale
};

const cairo_user_data_key_t kLayerKey{};

// Runs when the program releases its last reference to the layer's surface:
// the layer goes onto the target through the target's clip.
void compositeLayer(void* p) {
  Layer* l = static_cast<Layer*>(p);
  cairo_surface_t* img = cairo_image_surface_create_for_data(l->data, CAIRO_FORMAT_ARGB32, l->width, l->height,
                                                             l->stride);
  cairo_save(l->target);
  cairo_identity_matrix(l->target);
  cairo_scale(l->target, 1 / l->scaleX, 1 / l->scaleY);
  cairo_set_source_surface(l->target, img, l->x, l->y);
  cairo_paint(l->target);
  cairo_restore(l->target);
  cairo_surface_destroy(img);
  cairo_destroy(l->target);
  std::free(l->data);
  delete l;
}

}  // namespace

cairo_surface_t* CreateCairoSurface(Painter& dc) { return CreateCairoSurface(dc.cr()); }

cairo_surface_t* CreateCairoSurface(cairo_t* cr) {
  cairo_surface_t* target = cairo_get_group_target(cr);
  double tsx = 1, tsy = 1, tox = 0, toy = 0;
  cairo_surface_get_device_scale(target, &tsx, &tsy);
  cairo_surface_get_device_offset(target, &tox, &toy);
  cairo_matrix_t m;
  cairo_get_matrix(cr, &m);

  // The clip in the context's unscaled space, and whether it is one rectangle.
  double x1, y1, x2, y2;
  cairo_save(cr);
  cairo_identity_matrix(cr);
  cairo_clip_extents(cr, &x1, &y1, &x2, &y2);
  cairo_rectangle_list_t* rects = cairo_copy_clip_rectangle_list(cr);
  cairo_restore(cr);
  bool oneRect = rects->status == CAIRO_STATUS_SUCCESS && rects->num_rectangles <= 1;
  cairo_rectangle_list_destroy(rects);

  // The clip's extents in whole device pixels of the target.
  const double dx1 = std::floor(x1 * tsx + tox), dy1 = std::floor(y1 * tsy + toy);
  const int w = static_cast<int>(std::max(0.0, std::ceil(x2 * tsx + tox) - dx1));
  const int h = static_cast<int>(std::max(0.0, std::ceil(y2 * tsy + toy) - dy1));
  // A new context's origin and scale are the given context's.
  const double ox = m.x0 * tsx + tox - dx1, oy = m.y0 * tsy + toy - dy1;
  const double sx = m.xx * tsx, sy = m.yy * tsy;

  cairo_surface_t* s;
  if (oneRect || w == 0 || h == 0 || cairo_surface_get_type(target) != CAIRO_SURFACE_TYPE_IMAGE) {
    // Straight onto the target (vector output stays vector), clipped to the
    // clip's rectangle.
    s = cairo_surface_create_for_rectangle(target, (dx1 - tox) / tsx, (dy1 - toy) / tsy, w / tsx, h / tsy);
  } else {
    const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, w);
    auto* data = static_cast<unsigned char*>(std::calloc(static_cast<size_t>(stride) * h, 1));
    if (!data) return cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 0, 0);
    s = cairo_image_surface_create_for_data(data, CAIRO_FORMAT_ARGB32, w, h, stride);
    auto* layer = new Layer{cairo_reference(cr), data, w, h, stride, dx1 - tox, dy1 - toy, tsx, tsy};
    if (cairo_surface_set_user_data(s, &kLayerKey, layer, compositeLayer) != CAIRO_STATUS_SUCCESS) {
      cairo_surface_destroy(s);
      compositeLayer(layer);  // nothing drawn: frees the layer
      return cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 0, 0);
    }
  }
  cairo_surface_set_device_scale(s, sx, sy);
  cairo_surface_set_device_offset(s, ox, oy);
  return s;
}

cairo_surface_t* GetMeasuringSurface() {
  struct Measuring {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
    ~Measuring() { cairo_surface_destroy(surface); }
  };
  static thread_local Measuring m;
  return m.surface;
}

}  // namespace ui
