/*
 * Turns the inputs of a report run into finished models, one builder function per report kind.
 * ReportBuilderFor picks the builder; the builder makes a fresh model, feeds it the source, dates
 * and targets, and returns it with its title, page count and kind. Drawing comes later and takes
 * one of two ways: some builders hook the margin block into the model or a shared drawer, others
 * register a page drawer for their kind. Those registrations and the logbook targets live outside
 * the models, so building a report also changes shared state.
 */
#include "reports/report_builders.h"

#include <cstdlib>
#include <memory>

#include "shell/app_config.h"
#include "reports/daily_statistics_model.h"
#include "reports/logbook_model.h"
#include "reports/meal_event_model.h"
#include "reports/meter_settings_model.h"
#include "reports/modal_day_model.h"
#include "reports/page_dispatcher.h"
#include "reports/page_margin.h"
#include "reports/snapshot_common.h"
#include "reports/snapshot_report.h"

namespace {

// An adapter: the snapshot hook takes whole-number coordinates and a plain int mode and returns
// nothing, so the result of DrawPageHeaderFooter is dropped here.
void snapshotMarginBlock(CModel& model, cairo_surface_t* surface, int mode, int x, int y, int height) {
  DrawPageHeaderFooter(model, surface, mode, x, y, height);
}

// The same block for models whose hook works in doubles; here the result is passed back to the
// caller.
double marginBlock(CModel& model, cairo_surface_t* surface, ReportOutputMode mode, double x, double y,
                   double height) {
  return DrawPageHeaderFooter(model, surface, mode, x, y, height);
}

// A snapshot is counted as one page whatever the date range. The item is not read, so its own
// range or targets have no effect here.
BUILT_REPORT buildSnapshot(int, const REPORT_ITEM&, const REPORT_BUILD_INPUTS& in) {
  auto model = std::make_shared<CSnapshot_ReportModel>();
  model->rangeText = in.rangeText;
  model->reportSettings = in.settings;
  model->SetDates(in.start, in.end);
  model->data.source = in.source;
  model->data.today = in.today;
  model->data.legacyMeter = in.legacyMeter;
  // Ketone rows need both flags: a meter that is not a legacy one gets false here even when
  // in.ketoneMeter is true.
  model->data.ketoneMeter = in.legacyMeter && in.ketoneMeter;
  SnapshotMarginBlockDrawer = snapshotMarginBlock;
  return {model, GetLocalizedString(kTextTitleSnapshot), 1, kReportSnapshot};
}

BUILT_REPORT buildLogBook(int, const REPORT_ITEM&, const REPORT_BUILD_INPUTS& in) {
  auto model = std::make_shared<CLogBookModel>();
  model->legacyMeterFlag = in.legacyMeter ? 1 : 0;
  // The logbook targets are not members of the model, so they are set anew with each logbook that
  // is built.
  LogBookTargetHigh = in.targetHigh;
  LogBookTargetLow = in.targetLow;
  model->SetDateRange(in.source, in.start, in.end);
  model->daysPerPage = kLogBookDaysPerPage;
  // Counted after the range and the days per page are set, since both decide how many pages the
  // days fill.
  const int32_t pages = model->PageCount();
  const std::string title = GetLocalizedString(kTextTitleLogBook);
  model->SetTitles(title, in.rangeText);
  model->frameworks.drawMarginBlock = marginBlock;
  return {model, title, pages, kReportLogBook};
}

// The one builder here that lets an item replace the set's dates; the title carries no range text
// for that reason or any other, as none is passed to the model.
BUILT_REPORT buildDailyStatistics(int, const REPORT_ITEM& item, const REPORT_BUILD_INPUTS& in) {
  auto model = std::make_shared<DailyStatisticsReportModel>();
  model->legacyMeterFlag = in.legacyMeter ? 1 : 0;
  model->serialNotExcluded = in.ketoneMeter;
  // The item's own range when it has a usable one, else the set's.
  const bool own = item.range && item.range->start.year != 0 && item.range->end.year != 0;
  // Both ends must have a year: an item with a start in 2024 and an end year of 0 takes both dates
  // from the set, not a mixture. PageCount below relies on this call having been made.
  model->Generate(in.source, own ? item.range->GetStart() : in.start, own ? item.range->GetEnd() : in.end);
  model->targetHigh = in.targetHigh;
  model->targetLow = in.targetLow;
  model->frameworks.drawMarginBlock = marginBlock;
  return {model, GetLocalizedString(kTextTitleDailyStatistics), model->PageCount(), kReportDailyStatistics};
}

// A modal-day page: the dispatcher has set the page inputs.
void drawModalDayPage(CModel& model, cairo_surface_t* surface, const REPORT_KIND_PAGE& page) {
  // A model of another class gives a null pointer here, and the page is left undrawn.
  if (auto* modalDay = dynamic_cast<CModalDayReportModel*>(&model))
    modalDay->DrawPage(surface, static_cast<ReportOutputMode>(page.mode));
}

BUILT_REPORT buildModalDay(int, const REPORT_ITEM&, const REPORT_BUILD_INPUTS& in) {
  // Every set that holds a modal-day report can draw it: the viewer, the
  // automatic save on the creation worker and the tests.
  SetReportKindPageDrawer(kReportModalDay, drawModalDayPage);
  auto model = std::make_shared<CModalDayReportModel>();
  model->legacyMeterFlag = in.legacyMeter ? 1 : 0;
  const std::string title = GetLocalizedString(kTextTitleModalDay);
  model->SetTitles(title, in.rangeText);
  // The hypo threshold is held in mg/dL; the statistics compare it with
  // values in the display unit.
  const float hypo = in.source ? DisplayGlucose(in.source->record(), in.hypoThreshold) : 0;
  // Low and high arrive already in the display unit; only the hypo threshold was converted above.
  // Without a source there is no record to convert with, and it is passed as 0.
  model->SetTargets(in.targetLow, in.targetHigh, hypo);
  model->SetDateRange(in.source, in.start, in.end);
  return {model, title, 1, kReportModalDay};
}

void drawMealEventPage(CModel& model, cairo_surface_t* surface, const REPORT_KIND_PAGE& page) {
  if (auto* meals = dynamic_cast<CMealEvent_ReportModel*>(&model))
    meals->DrawPage(surface, {static_cast<ReportOutputMode>(page.mode), page.colour, page.pageWithin});
}

// The item's meal targets in the display unit; a target the item leaves at
// 0 takes the configured default.
MEAL_TARGETS mealTargets(const REPORT_ITEM& item, const DeviceObject& record, double hypo) {
  // The order of the four targets is kept from MealTargetsOf to the returned struct, with the hypo
  // threshold as the fifth value. All five are converted with the same record, so they share one
  // unit.
  const std::array<double, 4> mgdl = MealTargetsOf(&item);
  double display[4];
  for (size_t i = 0; i < mgdl.size(); ++i) display[i] = DisplayGlucose(record, mgdl[i]);
  return {display[0], display[1], display[2], display[3], DisplayGlucose(record, hypo)};
}

BUILT_REPORT buildMealEvent(int, const REPORT_ITEM& item, const REPORT_BUILD_INPUTS& in) {
  SetReportKindPageDrawer(kReportMealEvent, drawMealEventPage);
  auto model = std::make_shared<CMealEvent_ReportModel>();
  // The conversion needs a record, so without a source the model keeps the targets it was made
  // with.
  if (in.source) model->SetTargets(mealTargets(item, in.source->record(), in.hypoThreshold));
  // SetDateRange also returns the page count, so the targets are handed over before it and the
  // titles may follow.
  const int pages = model->SetDateRange(in.source, in.start, in.end);
  const std::string title = GetLocalizedString(kTextTitleMealEvent);
  model->SetTitles(title, in.rangeText);
  return {model, title, pages, kReportMealEvent};
}

void drawMeterSettingsPage(CModel& model, cairo_surface_t* surface, const REPORT_KIND_PAGE& page) {
  if (auto* settings = dynamic_cast<CMeterSettingsReportModel*>(&model))
    settings->DrawPage(surface, static_cast<ReportOutputMode>(page.mode));
}

BUILT_REPORT buildMeterSettings(int, const REPORT_ITEM&, const REPORT_BUILD_INPUTS& in) {
  SetReportKindPageDrawer(kReportMeterSettings, drawMeterSettingsPage);
  auto model = std::make_shared<CMeterSettingsReportModel>();
  // This builder also passes on both the settings in use and the saved ones; the latter may be
  // null when the two do not differ.
  model->SetDateRange(in.source, in.start, in.end, in.settings, in.savedSettings);
  const std::string title = GetLocalizedString(kTextTitleMeterSettings);
  model->SetTitles(title, in.rangeText);
  // Counted now, before any output: the automatic save, the viewer and the
  // printer all get the pages the table needs.
  return {model, title, model->PageCount(), kReportMeterSettings};
}

}  // namespace

// The builders are local to this file, so this switch is the way to reach them. An unknown kind
// gives an empty function, which must be tested before it is called.
ReportItemBuilder ReportBuilderFor(int kind) {
  switch (kind) {
    case kReportSnapshot:
      return buildSnapshot;
    case kReportModalDay:
      return buildModalDay;
    case kReportLogBook:
      return buildLogBook;
    case kReportDailyStatistics:
      return buildDailyStatistics;
    case kReportMealEvent:
      return buildMealEvent;
    case kReportMeterSettings:
      return buildMeterSettings;
    default:
      return {};
  }
}
