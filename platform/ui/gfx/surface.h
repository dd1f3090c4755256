#pragma once
// Cairo surfaces for the program's own cairo code: the "make a cairo surface
// on the device context, cairo_create on it, draw, destroy it" pattern, and
// a surface to measure on where there is no window.

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

namespace ui {

class Painter;

// A new surface (release it with cairo_surface_destroy) on which cairo_create
// gives a context that draws where dc draws: its origin is dc's current
// origin (the window's client corner, moved by the view's scroll origin once
// OnPrepareDC ran; a printed page's origin and scale) and its drawing is
// clipped as dc's is (the paint's area, the window's and its ancestors'
// rectangles and regions). The same call serves a window's paint, a
// ClientPainter, an ImagePainter, a PDF page and a printed page (the second
// form takes the page's context).
//
// When the clip of an image is not one rectangle (a window region, several
// marked areas) the drawing goes to a layer that is composited through the
// clip when the surface is released, so release it before the paint ends;
// drawing on dc meanwhile goes under the layer.
cairo_surface_t* CreateCairoSurface(Painter& dc);
cairo_surface_t* CreateCairoSurface(cairo_t* cr);

// A surface for measuring text and paths where there is no window: the
// calling thread's own, kept for the thread's life (do not destroy it). What
// is drawn on it is lost.
cairo_surface_t* GetMeasuringSurface();

}  // namespace ui
