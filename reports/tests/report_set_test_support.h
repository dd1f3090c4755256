#pragma once
// What the set tests read of a built set's models: the kind of each page and
// the texts each page must hold; and the margin block's texts.

#include "reports/report_set.h"

#include <string>
#include <vector>

// The kind of each page of the set, in page order.
std::vector<int> PageKinds(const REPORT_SET& set);

// Texts page p (0-based) must hold beyond the margin block: its report's
// title and, for logbook pages, the captions of the page's days, for
// daily-statistics pages the page's day, for the modal-day page its table's
// texts and cells, for meal-event pages the windows (and the summary row on the
// last), for meter-settings pages the headings, labels and values of the
// page's sections.
std::vector<std::vector<std::string>> ExpectedPageTexts(const REPORT_SET& set);

// Runs of blanks and line breaks as one blank: texts that run up or across
// a turned page come out of pdftotext a word a line.
std::string squeeze(const std::string& text);

// The margin block's texts for the test host: "Anna" "Berg", patient id
// "PX-4711", serial "SN0042", meter "Sample meter"; false removes them.
void SetTestMarginSource(bool on);

// The report clock fixed at noon of 30 June 2025 (local), the day the
// sample's readings end; false gives the system clock back.
void SetTestReportClock(bool on);
