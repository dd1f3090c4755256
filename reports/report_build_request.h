#pragma once
// The request of a report set generation as the program makes it from the
// settings in use and the frozen meter record: the glucose targets in the
// display unit, the meter's kind and the builders of the report kinds. The
// caller adds what depends on its windows: the automatic file name's texts
// and the drawing of the built set's pages.

#include <memory>

#include "reports/report_build.h"

// Target range: GetGlucoseTargetRange of the settings and the record, each
// end truncated to a whole mg/dL value and taken into the display unit; the
// hypo threshold as the settings hold it. builderFor: ReportBuilderFor.
REPORT_BUILD_REQUEST MakeReportBuildRequest(const CReportSettings* settings,
                                            std::shared_ptr<const ReportSource> source, bool legacyMeter,
                                            bool ketoneMeter, int32_t useWorkingCopy = 0);
