#pragma once
// Building a report set from the report settings, as the report-creation
// worker does: one report per chosen item (up to six, four for a meter of
// mode 3 or 4, ending at the first empty item), each built by its kind's
// builder and counted in pages; then, when auto-save is on, the whole set
// written to a PDF file. The request names the builders (ReportBuilderFor,
// report_builders.h, makes the report models) and MakeReportBuildRequest
// (report_build_request.h) fills it as the program does; the viewer shows
// the set. Nothing here touches a window, so the worker may run it on its own
// thread.

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/report_settings.h"
#include "reports/report_generation.h"
#include "reports/report_set.h"

struct REPORT_BUILD_REQUEST {
  const CReportSettings* settings = nullptr;  // the settings in use
  const CReportSettings* savedSettings = nullptr;  // the saved settings, when they are others
  bool legacyMeter = false;
  double targetLow = 0, targetHigh = 0, hypoThreshold = 0;
  int32_t useWorkingCopy = 0;
  bool ketoneMeter = false;  // the attached meter's serial number is not excluded from the ketone rows
  // The frozen copy of the screen host's meter record the reports read.
  std::shared_ptr<const ReportSource> source;
  // The builder of a kind; an empty one (an unknown kind) builds nothing.
  std::function<ReportItemBuilder(int kind)> builderFor;
  // For the automatic save: the file name's texts and the drawing of the
  // built set's pages.
  REPORT_NAME_SOURCE nameSource;
  std::function<ReportPageDrawer(const REPORT_SET& set)> pageDrawer;
};

// The built set; none when there are no settings, when the date range is
// refused (logged, kInvalidReportRangeMessage) or when no item was walked.
// Items of the meal-event and meter-settings kinds build nothing for a meter
// of mode 3 or 4 but keep their place.
std::optional<REPORT_SET> BuildReports(const REPORT_BUILD_REQUEST& request);

// The worker's whole run: done is 0 while it builds and 1 afterwards,
// whatever happens, so the creation dialog always closes. A failure inside
// a builder is logged and gives no set.
std::optional<REPORT_SET> RunReportCreation(const REPORT_BUILD_REQUEST& request, std::atomic<int>& done);

// Pages of one day of the daily-statistics report holding `points`
// readings: 1 up to 8, then one more per 30 further (9..38 -> 2).
int32_t DailyStatisticsDayPages(int32_t points);

// Pages of a logbook of `days` days at three a page (at least 1), and the
// days of its last page when that page is not full (else 0).
struct LOGBOOK_PAGES {
  int32_t pages = 1;
  int32_t lastPageDays = 0;
};
LOGBOOK_PAGES LogBookPages(int32_t days);
