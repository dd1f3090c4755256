#pragma once
// Two steps the modal-day and meal-event pages share: the set-up of a page
// drawn for printing, and the banner logo that ends a PDF or print page.

#include <cairo.h>

#include "reports/report_model.h"

// A page drawn for printing: subpixel text, the printer's scale
// (PrintScaleX, PrintScaleY) and PrintPageFlag 1. Any other mode only sets
// PrintPageFlag to 0.
void BeginReportPage(cairo_t* cr, ReportOutputMode mode);

// On PDF and print pages: the banner logo of the image folder (colour or
// black and white), clipped to the banner's place at the top right, and the
// page's end. A logo that did not load is left out; the page still ends.
// Screen pages draw nothing here.
void EndReportPageWithBanner(cairo_t* cr, ReportOutputMode mode, bool colour);

// The banner logo (colour or black and white) clipped to the rectangle
// (clipX, clipY, clipWidth, clipHeight) with its top left at (x, y), in the
// context's user space; then the page's end. A logo that did not load is
// left out.
void EndReportPageWithBannerAt(cairo_t* cr, bool colour, const double clip[4], double x, double y);
