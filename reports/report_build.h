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

// Why no set was built.
enum class ReportBuildFailure {
  kNone,
  kNoSettings,    // no report settings
  kInvalidRange,  // the date range is refused (logged, kInvalidReportRangeMessage)
  kNoReports,     // no report is chosen: no item was walked
  kNoData,        // the meter holds no result in the date range
  kError,         // a builder failed (logged)
};

// The built set; none, with the reason in *failure, when there are no
// settings, when the date range is refused, when no item was walked, or
// when the request's source holds no result dated within the range (a set
// with a meter-settings report is built all the same: it shows the meter's
// settings). Items of the meal-event and meter-settings kinds build nothing
// for a meter of mode 3 or 4 but keep their place. The set tells what
// became of its automatic save.
std::optional<REPORT_SET> BuildReports(const REPORT_BUILD_REQUEST& request, ReportBuildFailure* failure = nullptr);

// The worker's whole run: done is 0 while it builds and 1 afterwards,
// whatever happens, so the creation dialog always closes. A failure inside
// a builder is logged and gives no set (kError).
std::optional<REPORT_SET> RunReportCreation(const REPORT_BUILD_REQUEST& request, std::atomic<int>& done,
                                            ReportBuildFailure* failure = nullptr);

// The alerts of report sets that could not be made, saved or printed: the
// title text id and the message, in the loaded language.
struct REPORT_ALERT {
  int titleTextId = 0;
  std::string message;
};
inline constexpr int kTextReportsTitle = 2005;  // "Reports"
inline constexpr int kTextReportErrorTitle = 1523;  // "Error"
inline constexpr int kTextReportsNoData = 2122;
inline constexpr int kTextReportsInvalidRange = 2123;
inline constexpr int kTextReportsNoneChosen = 2124;
inline constexpr int kTextReportsError = 2125;
inline constexpr int kTextReportPdfNotSaved = 2126;
inline constexpr int kTextReportPdfPathTooLong = 2127;
inline constexpr int kTextReportsNotPrinted = 2128;
// Why a set was not built (start and end: the settings' range, shown for
// kNoData).
REPORT_ALERT ReportBuildFailureAlert(ReportBuildFailure failure, const DATE_RECORD& start, const DATE_RECORD& end);
// A PDF file of a set that was not written: kPathTooLong and kNotWritten
// give an alert (the path goes to the log), the other outcomes none (an
// empty message).
REPORT_ALERT ReportSaveFailureAlert(ReportAutoSave outcome, const std::string& path);
// Printing that failed.
REPORT_ALERT ReportPrintFailureAlert();

// Whether the source holds a result (one that takes part in the reports)
// dated from start to end, both included.
bool SourceHasResultsInRange(const ReportSource& source, const DATE_RECORD& start, const DATE_RECORD& end);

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
