/*
 * Turns a request into a finished report set, or into a failure reason with a matching alert.
 * BuildReports checks the settings, the range, the first item and the data in that order, then
 * runs a builder for each chosen item and adds up the pages. File names and the optional automatic
 * save follow once the set is complete. RunReportCreation wraps this for a caller that watches a
 * completion flag, and turns exceptions into a failure value. The remaining functions compute page
 * counts and choose alert texts.
 */
#include "reports/report_build.h"

#include <ctime>
#include <exception>

#include "shell/app_config.h"
#include "shell/app_log.h"
#include "shell/checked_format.h"
#include "shell/dates.h"
#include "reports/report_output_state.h"

namespace {

// How many item slots are examined; for a legacy meter, later slots are ignored even when filled.
constexpr int32_t kItemLimit = 6;
constexpr int32_t kLegacyItemLimit = 4;

// These kinds get no builder call for a legacy meter, but still take an entry in the set.
bool skippedForLegacyMeter(int32_t kind) { return kind == kReportMealEvent || kind == kReportMeterSettings; }

// The local date of the report clock.
DATE_RECORD reportToday() {
  const std::time_t now = ReportNow();
  std::tm local {};
  DATE_RECORD today;
  // The C library counts months from 0 and years from 1900. If the conversion fails, the record
  // keeps its default values.
  if (localtime_r(&now, &local)) {
    today.month = local.tm_mon + 1;
    today.day = local.tm_mday;
    today.year = local.tm_year + 1900;
  }
  return MakeDateRecord(today);
}

}  // namespace

// Stops at the first match. Unfilled table entries are 0 throughout, so the filter rejects them as
// kind 0 without a day.
bool SourceHasResultsInRange(const ReportSource& source, const DATE_RECORD& start, const DATE_RECORD& end) {
  for (const ReportReading& entry : source.table().entries)
    if (PassesEntryFilter(entry) && DateInRange(EntryDate(entry), start, end)) return true;
  return false;
}

std::optional<REPORT_SET> BuildReports(const REPORT_BUILD_REQUEST& request, ReportBuildFailure* failure) {
  ReportBuildFailure ignored;
  // Lets the code below record a reason even when the caller passed no place for it.
  ReportBuildFailure& why = failure ? *failure : ignored;
  why = ReportBuildFailure::kNone;
  const CReportSettings* settings = request.settings;
  if (!settings) {
    why = ReportBuildFailure::kNoSettings;
    return std::nullopt;
  }

  REPORT_BUILD_INPUTS inputs;
  inputs.start = settings->dateRange.GetStart();
  inputs.end = settings->dateRange.GetEnd();
  const std::optional<std::string> rangeText = BuildReportRangeText(inputs.start, inputs.end);
  if (!rangeText) {
    why = ReportBuildFailure::kInvalidRange;
    return std::nullopt;
  }
  const int32_t limit = request.legacyMeter ? kLegacyItemLimit : kItemLimit;
  // The list ends at its first empty slot, so an empty slot 0 means that nothing is chosen,
  // whatever follows it.
  if (!settings->items[0]) {
    why = ReportBuildFailure::kNoReports;
    return std::nullopt;
  }
  // Reports of a range without results would show empty pages only; the
  // meter-settings report shows the meter's settings whatever the range.
  bool showsSettings = false;
  // A legacy meter's settings report is skipped further down, so it does not count as content
  // here.
  for (int32_t i = 0; i < limit && settings->items[static_cast<size_t>(i)]; ++i)
    showsSettings = showsSettings || (settings->items[static_cast<size_t>(i)]->kind == kReportMeterSettings &&
                                      !request.legacyMeter);
  // Without a source there is nothing to check, and the build goes on.
  if (request.source && !showsSettings && !SourceHasResultsInRange(*request.source, inputs.start, inputs.end)) {
    LogMessage("No results in the date range: no reports are created", 2);
    why = ReportBuildFailure::kNoData;
    return std::nullopt;
  }
  inputs.rangeText = *rangeText;
  inputs.targetLow = request.targetLow;
  inputs.targetHigh = request.targetHigh;
  inputs.hypoThreshold = request.hypoThreshold;
  inputs.legacyMeter = request.legacyMeter;
  inputs.useWorkingCopy = request.useWorkingCopy;
  inputs.ketoneMeter = request.ketoneMeter;
  inputs.source = request.source;
  inputs.settings = settings;
  inputs.savedSettings = request.savedSettings;
  // Taken once, so that the reports of one set agree on the date even across midnight.
  inputs.today = reportToday();

  REPORT_SET set;
  set.rangeText = inputs.rangeText;
  if (request.source) set.glucoseUnitFlag = request.source->table().glucoseUnitFlag;
  for (int32_t i = 0; i < limit && settings->items[static_cast<size_t>(i)]; ++i) {
    const REPORT_ITEM& item = *settings->items[static_cast<size_t>(i)];
    BUILT_REPORT report;
    // A skipped kind, or one without a builder, still adds a default entry, which keeps
    // set.reports in step with the item slots.
    if (!(request.legacyMeter && skippedForLegacyMeter(item.kind))) {
      const ReportItemBuilder build = request.builderFor ? request.builderFor(item.kind) : ReportItemBuilder();
      if (build) {
        // Pages built so far: after reports of 3 and 2 pages, the third starts 5 pages after the
        // first.
        inputs.firstPage = set.totalPages;
        report = build(i, item, inputs);
      }
    }
    // Set after the build, because the builder's result replaces the whole record.
    report.kind = item.kind;
    // Titles are kept only for reports with a model, so their positions can differ from those in
    // set.reports.
    if (report.model) set.titles.push_back(report.title);
    set.totalPages += report.pages;
    set.reports.push_back(std::move(report));
  }
  const int naming = settings->autoSave.namingChoice;
  // A naming choice outside 1 to 4 falls back to 1 for the proposed name.
  set.proposedPdfName = BuildReportPdfName(naming >= 1 && naming <= 4 ? naming : 1, request.nameSource, ReportNow());
  if (settings->autoSave.enabled != 0 && request.pageDrawer) {
    const std::string name = BuildReportPdfName(naming, request.nameSource, ReportNow());
    set.autoSavePath = settings->autoSave.folder + "/" + name;
    // The drawer is made from the set only now, when its reports, page total and save path are
    // filled in.
    set.autoSave = AutoSaveReportSet(settings->autoSave.folder, name, set.totalPages, request.pageDrawer(set));
  }
  return set;
}

std::optional<REPORT_SET> RunReportCreation(const REPORT_BUILD_REQUEST& request, std::atomic<int>& done,
                                            ReportBuildFailure* failure) {
  // Sets the flag on every way out, exceptions included. The failure value is written before that,
  // so a thread that sees 1 can read it; 1 alone does not mean success.
  struct DoneAtEnd {
    std::atomic<int>& done;
    ~DoneAtEnd() { done.store(1); }
  } doneAtEnd {done};
  done.store(0);
  if (failure) *failure = ReportBuildFailure::kError;
  try {
    return BuildReports(request, failure);
  } catch (const std::exception& error) {
    LogMessage(std::string("Report creation failed: ") + error.what(), 2);
  } catch (...) {
    LogMessage("Report creation failed", 2);
  }
  // Written again because BuildReports had already reset the reason to kNone before the exception.
  if (failure) *failure = ReportBuildFailure::kError;
  return std::nullopt;
}

// The first page holds 8 points and each further page 30, rounded up: 8 points need 1 page, 9 to
// 38 need 2, and 39 need 3.
int32_t DailyStatisticsDayPages(int32_t points) {
  if (points <= 8) return 1;
  return 1 + (points - 8 + 29) / 30;
}

// Three days go on a page. Seven days give 3 pages with 1 day on the last; six give 2 pages and
// lastPageDays 0, which means the last page is full.
LOGBOOK_PAGES LogBookPages(int32_t days) {
  LOGBOOK_PAGES result;
  if (days <= 0) return result;
  result.pages = days / 3 + (days % 3 > 0 ? 1 : 0);
  result.lastPageDays = days % 3;
  return result;
}

// The dates are used only in the no-data text. kNone yields an empty alert, and kError leaves the
// switch for the general message.
REPORT_ALERT ReportBuildFailureAlert(ReportBuildFailure failure, const DATE_RECORD& start, const DATE_RECORD& end) {
  switch (failure) {
    case ReportBuildFailure::kNone:
      return {};
    case ReportBuildFailure::kNoData:
      return {kTextReportsTitle,
              FormatLanguageText(kTextReportsNoData,
                                 "The meter holds no readings from %s to %s. Please choose another date range.",
                                 {FormatShortDate(start.month, start.day, start.year),
                                  FormatShortDate(end.month, end.day, end.year)})};
    case ReportBuildFailure::kInvalidRange:
      return {kTextReportsTitle, GetLocalizedString(kTextReportsInvalidRange)};
    case ReportBuildFailure::kNoSettings:
    case ReportBuildFailure::kNoReports:
      return {kTextReportsTitle, GetLocalizedString(kTextReportsNoneChosen)};
    case ReportBuildFailure::kError:
      break;
  }
  return {kTextReportErrorTitle, GetLocalizedString(kTextReportsError)};
}

// Outcomes that need no message return an empty alert. The path goes to the log, not into the
// alert text.
REPORT_ALERT ReportSaveFailureAlert(ReportAutoSave outcome, const std::string& path) {
  switch (outcome) {
    case ReportAutoSave::kPathTooLong:
      return {kTextReportErrorTitle, GetLocalizedString(kTextReportPdfPathTooLong)};
    case ReportAutoSave::kNotWritten:
      LogMessage("The PDF file was not saved: " + path, 2);
      return {kTextReportErrorTitle, GetLocalizedString(kTextReportPdfNotSaved)};
    case ReportAutoSave::kOff:
    case ReportAutoSave::kSaved:
    case ReportAutoSave::kInUse:
      break;
  }
  return {};
}

REPORT_ALERT ReportPrintFailureAlert() { return {kTextReportErrorTitle, GetLocalizedString(kTextReportsNotPrinted)}; }
