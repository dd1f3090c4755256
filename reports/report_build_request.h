#pragma once
// The request of a report set generation as the program makes it from the
// settings in use and the frozen meter record: the glucose targets in the
// display unit, the meter's kind, the builders of the report kinds, and for
// the automatic save the file name's texts and the drawing of the built set's
// pages through a page dispatcher of its own (on the worker thread, under the
// page lock).

#include <memory>

#include "reports/report_build.h"

class CUIRenderer;

// Target range: GetGlucoseTargetRange of the settings and the record, each
// end truncated to a whole mg/dL value and taken into the display unit; the
// hypo threshold as the settings hold it. builderFor: ReportBuilderFor.
// nameSource: the profile's four texts and the record's serial number.
// pageDrawer: the built set's pages with `host` as the margin block's host
// (none: pages without margin block).
REPORT_BUILD_REQUEST MakeReportBuildRequest(const CReportSettings* settings,
                                            std::shared_ptr<const ReportSource> source, bool legacyMeter,
                                            bool ketoneMeter, int32_t useWorkingCopy = 0,
                                            CUIRenderer* host = nullptr);
