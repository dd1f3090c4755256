#include "reports/report_builders.h"

#include <memory>

#include "shell/app_config.h"
#include "reports/daily_statistics_model.h"
#include "reports/logbook_model.h"
#include "reports/page_margin.h"
#include "reports/snapshot_report.h"

namespace {

void snapshotMarginBlock(CModel& model, cairo_surface_t* surface, int mode, int x, int y, int height) {
  DrawPageHeaderFooter(model, surface, mode, x, y, height);
}

double marginBlock(CModel& model, cairo_surface_t* surface, ReportOutputMode mode, double x, double y,
                   double height) {
  return DrawPageHeaderFooter(model, surface, mode, x, y, height);
}

BUILT_REPORT buildSnapshot(int, const REPORT_ITEM&, const REPORT_BUILD_INPUTS& in) {
  auto model = std::make_shared<CSnapshot_ReportModel>();
  model->rangeText = in.rangeText;
  model->reportSettings = in.settings;
  model->SetDates(in.start, in.end);
  model->data.source = in.source;
  model->data.today = in.today;
  model->data.legacyMeter = in.legacyMeter;
  model->data.ketoneMeter = in.legacyMeter && in.ketoneMeter;
  SnapshotMarginBlockDrawer = snapshotMarginBlock;
  return {model, GetLocalizedString(kTextTitleSnapshot), 1, kReportSnapshot};
}

BUILT_REPORT buildLogBook(int, const REPORT_ITEM&, const REPORT_BUILD_INPUTS& in) {
  auto model = std::make_shared<CLogBookModel>();
  model->legacyMeterFlag = in.legacyMeter ? 1 : 0;
  LogBookTargetHigh = in.targetHigh;
  LogBookTargetLow = in.targetLow;
  model->SetDateRange(in.source, in.start, in.end);
  model->daysPerPage = kLogBookDaysPerPage;
  const int32_t pages = model->PageCount();
  const std::string title = GetLocalizedString(kTextTitleLogBook);
  model->SetTitles(title, in.rangeText);
  model->frameworks.drawMarginBlock = marginBlock;
  return {model, title, pages, kReportLogBook};
}

BUILT_REPORT buildDailyStatistics(int, const REPORT_ITEM&, const REPORT_BUILD_INPUTS& in) {
  auto model = std::make_shared<DailyStatisticsReportModel>();
  model->legacyMeterFlag = in.legacyMeter ? 1 : 0;
  model->serialNotExcluded = in.ketoneMeter;
  // The item has no date range of its own: the set's range.
  model->Generate(in.source, in.start, in.end);
  model->targetHigh = in.targetHigh;
  model->targetLow = in.targetLow;
  model->frameworks.drawMarginBlock = marginBlock;
  return {model, GetLocalizedString(kTextTitleDailyStatistics), model->PageCount(), kReportDailyStatistics};
}

}  // namespace

ReportItemBuilder ReportBuilderFor(int kind) {
  switch (kind) {
    case kReportSnapshot:
      return buildSnapshot;
    case kReportLogBook:
      return buildLogBook;
    case kReportDailyStatistics:
      return buildDailyStatistics;
    default:
      return {};
  }
}
