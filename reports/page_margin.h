#pragma once
// The page margin block: who the report is for, which meter it comes from,
// the page number and the date the report was made, drawn as texts that run
// up the left margin of a report page. Every report page but the
// meter-settings pages draws it.
//
// Usage, from a model's page drawing:
//   double left = DrawPageHeaderFooter(*this, surface, mode, x, y, h);
// draws the block (x the left margin, y the top, y + h the lower edge the
// texts start from) and returns where the page's content may begin; 0 and
// nothing drawn when the model has no host. The call clears model.host, so a
// page dispatch draws the block once.
//
// The texts come from the model (currentPageNumber, totalPageCount), from
// the screen host through the margin source the program installs (profile,
// serial number, meter model name), from the language texts 1846, 1262,
// 1844 ("Page %d of %d"), 1843, and from ReportNow() (the creation date).

#include <cairo.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "reports/report_model.h"

// What the margin block reads through the page's screen host.
struct PAGE_MARGIN_SOURCE {
  // The report settings' profile: its three name texts, the patient id, and
  // its option value (nonzero: initials only).
  std::string firstName, secondName, thirdName, patientId;
  int32_t initialsOnly = 0;
  std::string serialNumber;    // the meter's serial field (at most 14 characters are drawn)
  std::string meterModelName;  // the language text naming the attached meter's model
};
using PageMarginSourceFn = std::function<PAGE_MARGIN_SOURCE(const CUIRenderer& host)>;
// Installed by the program once its screen host exists; without one the
// host's texts are empty.
void SetPageMarginSource(PageMarginSourceFn source);
// What the installed source gives for the host (empty texts without one).
PAGE_MARGIN_SOURCE ReadPageMarginSource(const CUIRenderer& host);

// Draws the margin block on the surface (a fresh context per text, scaled
// 0.8 on a PDF page, by PrintScaleX/Y on a page drawn for printing). Returns
// x + 58, or x + 78 on a page drawn for printing (PrintPageFlag); 0 without
// a host.
double DrawPageHeaderFooter(CModel& model, cairo_surface_t* surface, int outputMode, double x, double y, double h);

// The first character of first, a blank, second, a blank, third (an empty
// first text gives nothing before the first blank).
std::string FormatPatientNameLine(const std::string& first, const std::string& second, const std::string& third);

// The block's name line: empty when the three name texts are; their
// initials (blank-separated) with the initials option; else the texts joined
// by blanks, shortened by FormatPatientNameLine past 32 characters.
std::string BuildPatientNameLine(const PAGE_MARGIN_SOURCE& source);
