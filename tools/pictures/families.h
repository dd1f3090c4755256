#pragma once
// One drawing function per family of pictures. Each draws the picture at its
// table size onto a cleared (transparent) or, for solid pictures, an opaque
// surface whose origin is the picture's top-left corner.

#include <cairo.h>

#include "tools/pictures/picture_table.h"

namespace pictures {

void DrawPicture(cairo_t* cr, const Picture& p);  // dispatches on p.family

// Controls (controls.cpp).
void DrawFieldEdge(cairo_t* cr, const Picture& p);
void DrawTimeArrow(cairo_t* cr, const Picture& p);
void DrawCalendarArrow(cairo_t* cr, const Picture& p);
void DrawStepperArrow(cairo_t* cr, const Picture& p);
void DrawCheckBox(cairo_t* cr, const Picture& p);
void DrawRadio(cairo_t* cr, const Picture& p);
void DrawToggle(cairo_t* cr, const Picture& p);
void DrawDropDown(cairo_t* cr, const Picture& p);
void DrawButtonArrow(cairo_t* cr, const Picture& p);
void DrawTab(cairo_t* cr, const Picture& p);
void DrawHeaderTile(cairo_t* cr, const Picture& p);
void DrawHeaderEnd(cairo_t* cr, const Picture& p);
void DrawSlider(cairo_t* cr, const Picture& p);
void DrawCloseButton(cairo_t* cr, const Picture& p);
void DrawCalendarButton(cairo_t* cr, const Picture& p);
void DrawAlert(cairo_t* cr, const Picture& p);
void DrawSelectionMark(cairo_t* cr, const Picture& p);
void DrawDeleteCross(cairo_t* cr, const Picture& p);
void DrawUndo(cairo_t* cr, const Picture& p);

// Meters and meter states (meters.cpp).
void DrawStatusIcon(cairo_t* cr, const Picture& p);
void DrawMeter(cairo_t* cr, const Picture& p);
void DrawMeterHero(cairo_t* cr, const Picture& p);

// Screens and reports (screens.cpp).
void DrawEmblem(cairo_t* cr, const Picture& p);
void DrawPanelBackground(cairo_t* cr, const Picture& p);
void DrawBlockIcon(cairo_t* cr, const Picture& p);
void DrawSplash(cairo_t* cr, const Picture& p);
void DrawPrintCanvas(cairo_t* cr, const Picture& p);
void DrawReportLogo(cairo_t* cr, const Picture& p);
void DrawReportTile(cairo_t* cr, const Picture& p);
void DrawPrintTile(cairo_t* cr, const Picture& p);

// Home-screen patterns (patterns.cpp).
void DrawHomePattern(cairo_t* cr, const Picture& p);

}  // namespace pictures
