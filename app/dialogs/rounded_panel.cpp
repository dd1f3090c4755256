/*
 * Draws with cairo on a surface made from the painter. The white rectangle goes down first over
 * the whole client area, and the rounded edge is then laid on it.
 */
#include "app/dialogs/rounded_panel.h"

void RoundedBoxPath(cairo_t* cr, double left, double top, double right, double bottom) {
  constexpr double r = 20;
  cairo_move_to(cr, left, top + r);
  // Both control points lie on the corner itself, so the curve bends more tightly than a quarter
  // circle would.
  cairo_curve_to(cr, left, top, left, top, left + r, top);
  cairo_line_to(cr, right - r, top);
  cairo_curve_to(cr, right, top, right, top, right, top + r);
  cairo_line_to(cr, right, bottom - r);
  cairo_curve_to(cr, right, bottom, right, bottom, right - r, bottom);
  cairo_line_to(cr, left + r, bottom);
  cairo_curve_to(cr, left, bottom, left, bottom, left, bottom - r);
  cairo_close_path(cr);
}

void PaintRoundedPanel(ui::Painter& painter, ui::Size client) {
  cairo_surface_t* surface = ui::CreateCairoSurface(painter);
  cairo_t* cr = cairo_create(surface);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_rectangle(cr, 0, 0, client.cx, client.cy);
  cairo_fill(cr);
  painter.NoteDrawnFill(ui::Rect(0, 0, client.cx, client.cy));
  // A client of 500 x 170 gives a box from 1,1 to 498,168, and its 2 pixel edge stays inside the
  // client.
  const int w = client.cx - 3;
  const int h = client.cy - 3;
  if (w > 0 && h > 0) {
    RoundedBoxPath(cr, 1, 1, w + 1, h + 1);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_fill_preserve(cr);
    cairo_set_line_width(cr, 2);
    cairo_set_source_rgba(cr, 0.7, 0.7, 0.7, 0.5);
    cairo_stroke(cr);
  }
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
}
