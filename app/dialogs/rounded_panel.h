#pragma once
// The white rounded panel that the shell's borderless dialogs paint as their
// background (alert box, progress dialog): white client area, a rounded
// rectangle of radius 20 inset by one pixel, filled white and edged two
// pixels wide in a soft grey.

#include <cairo.h>

#include "platform/ui/ui.h"

// Paints the panel over the client size; nothing but the white fill when the
// size leaves no room for the outline.
void PaintRoundedPanel(ui::Painter& painter, ui::Size client);

// The rounded outline of radius 20 through the four corners of the box, as a
// cairo path (the panel's edge, and the progress bar's frame).
void RoundedBoxPath(cairo_t* cr, double left, double top, double right, double bottom);
