#include "reports/report_build.h"

#include <ctime>
#include <exception>

#include "shell/app_log.h"
#include "reports/report_output_state.h"

namespace {

constexpr int32_t kItemLimit = 6;
constexpr int32_t kLegacyItemLimit = 4;

bool skippedForLegacyMeter(int32_t kind) { return kind == kReportMealEvent || kind == kReportMeterSettings; }

// The local date of the report clock.
DATE_RECORD reportToday() {
  const std::time_t now = ReportNow();
  std::tm local {};
  DATE_RECORD today;
  if (localtime_r(&now, &local)) {
    today.month = local.tm_mon + 1;
    today.day = local.tm_mday;
    today.year = local.tm_year + 1900;
  }
  return MakeDateRecord(today);
}

}  // namespace

std::optional<REPORT_SET> BuildReports(const REPORT_BUILD_REQUEST& request) {
  const CReportSettings* settings = request.settings;
  if (!settings) return std::nullopt;

  REPORT_BUILD_INPUTS inputs;
  inputs.start = settings->dateRange.GetStart();
  inputs.end = settings->dateRange.GetEnd();
  const std::optional<std::string> rangeText = BuildReportRangeText(inputs.start, inputs.end);
  if (!rangeText) return std::nullopt;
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
  inputs.today = reportToday();

  REPORT_SET set;
  set.rangeText = inputs.rangeText;
  const int32_t limit = request.legacyMeter ? kLegacyItemLimit : kItemLimit;
  for (int32_t i = 0; i < limit && settings->items[static_cast<size_t>(i)]; ++i) {
    const REPORT_ITEM& item = *settings->items[static_cast<size_t>(i)];
    BUILT_REPORT report;
    if (!(request.legacyMeter && skippedForLegacyMeter(item.kind))) {
      const ReportItemBuilder build = request.builderFor ? request.builderFor(item.kind) : ReportItemBuilder();
      if (build) {
        inputs.firstPage = set.totalPages;
        report = build(i, item, inputs);
      }
    }
    report.kind = item.kind;
    if (report.model) set.titles.push_back(report.title);
    set.totalPages += report.pages;
    set.reports.push_back(std::move(report));
  }
  if (set.reports.empty()) return std::nullopt;

  if (settings->autoSave.enabled != 0 && request.pageDrawer) {
    const std::string name = BuildReportPdfName(settings->autoSave.namingChoice, request.nameSource, ReportNow());
    AutoSaveReportSet(settings->autoSave.folder, name, set.totalPages, request.pageDrawer(set));
  }
  return set;
}

std::optional<REPORT_SET> RunReportCreation(const REPORT_BUILD_REQUEST& request, std::atomic<int>& done) {
  struct DoneAtEnd {
    std::atomic<int>& done;
    ~DoneAtEnd() { done.store(1); }
  } doneAtEnd {done};
  done.store(0);
  try {
    return BuildReports(request);
  } catch (const std::exception& error) {
    LogMessage(std::string("Report creation failed: ") + error.what(), 2);
  } catch (...) {
    LogMessage("Report creation failed", 2);
  }
  return std::nullopt;
}

int32_t DailyStatisticsDayPages(int32_t points) {
  if (points <= 8) return 1;
  return 1 + (points - 8 + 29) / 30;
}

LOGBOOK_PAGES LogBookPages(int32_t days) {
  LOGBOOK_PAGES result;
  if (days <= 0) return result;
  result.pages = days / 3 + (days % 3 > 0 ? 1 : 0);
  result.lastPageDays = days % 3;
  return result;
}
