#pragma once
// The page drawing of a built set for the set tests, made where the report
// models are known (the settings' header names the report kinds too).

#include "reports/report_output.h"
#include "reports/report_set.h"

#include <string>
#include <vector>

class CUIRenderer;

// Draws page `page` of the set: the report that holds it, that report's
// page, the margin block's host and page numbers; PDF pages in the
// print-colour preference; print pages with the print canvas's inputs.
ReportPageDrawer MakeSetPageDrawer(const REPORT_SET& set, int printColour, CUIRenderer* host);

// The kind of each page of the set, in page order.
std::vector<int> PageKinds(const REPORT_SET& set);

// Texts page p (0-based) must hold beyond the margin block: its report's
// title and, for logbook pages, the captions of the page's days, for
// daily-statistics pages the page's day.
std::vector<std::vector<std::string>> ExpectedPageTexts(const REPORT_SET& set);

// The margin block's texts for the test host: "Anna" "Berg", patient id
// "PX-4711", serial "SN0042", meter "Sample meter"; false removes them.
void SetTestMarginSource(bool on);
