/*
 * Routes a picture to the drawing function of its family, passing the cairo context and the table
 * entry on unchanged. The switch looks at the family alone; variants such as state or direction
 * are worked out from the kind inside the drawing functions. A new family needs its own case here
 * as well as a declaration in the shared header.
 */
#include "tools/pictures/families.h"

namespace pictures {

// There is no default case, so a family without a case leaves the surface untouched and reports
// nothing. Some functions, such as DrawTab and DrawUndo, leave their transform on the context, so
// give each picture a fresh one.
void DrawPicture(cairo_t* cr, const Picture& p) {
  switch (p.family) {
    case Family::FieldEdge: DrawFieldEdge(cr, p); break;
    case Family::TimeArrow: DrawTimeArrow(cr, p); break;
    case Family::CalendarArrow: DrawCalendarArrow(cr, p); break;
    case Family::StepperArrow: DrawStepperArrow(cr, p); break;
    case Family::CheckBox: DrawCheckBox(cr, p); break;
    case Family::Radio: DrawRadio(cr, p); break;
    case Family::Toggle: DrawToggle(cr, p); break;
    case Family::DropDown: DrawDropDown(cr, p); break;
    case Family::ButtonArrow: DrawButtonArrow(cr, p); break;
    case Family::StatusIcon: DrawStatusIcon(cr, p); break;
    case Family::Meter: DrawMeter(cr, p); break;
    case Family::MeterHero: DrawMeterHero(cr, p); break;
    case Family::Tab: DrawTab(cr, p); break;
    case Family::HeaderTile: DrawHeaderTile(cr, p); break;
    case Family::HeaderEnd: DrawHeaderEnd(cr, p); break;
    case Family::Slider: DrawSlider(cr, p); break;
    case Family::CloseButton: DrawCloseButton(cr, p); break;
    case Family::Emblem: DrawEmblem(cr, p); break;
    case Family::PanelBackground: DrawPanelBackground(cr, p); break;
    case Family::BlockIcon: DrawBlockIcon(cr, p); break;
    case Family::Alert: DrawAlert(cr, p); break;
    case Family::SelectionMark: DrawSelectionMark(cr, p); break;
    case Family::DeleteCross: DrawDeleteCross(cr, p); break;
    case Family::Undo: DrawUndo(cr, p); break;
    case Family::Splash: DrawSplash(cr, p); break;
    case Family::PrintCanvas: DrawPrintCanvas(cr, p); break;
    case Family::ReportLogo: DrawReportLogo(cr, p); break;
    case Family::ReportTile: DrawReportTile(cr, p); break;
    case Family::PrintTile: DrawPrintTile(cr, p); break;
    case Family::CalendarButton: DrawCalendarButton(cr, p); break;
    case Family::HomePattern: DrawHomePattern(cr, p); break;
  }
}

}  // namespace pictures
