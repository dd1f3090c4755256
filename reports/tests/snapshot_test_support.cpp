/*
 * Builds the report settings that the snapshot tests hand to pages and panels: custom targets
 * switched on, a hypo threshold and a short item list.
 */
#include "reports/tests/snapshot_test_support.h"

#include "shell/report_settings.h"

SnapshotTestSettings::SnapshotTestSettings() : settings_(std::make_unique<CReportSettings>()) {}
SnapshotTestSettings::~SnapshotTestSettings() = default;

void SnapshotTestSettings::Set(double low, double high, double hypo, const double (&meal)[4]) {
  settings_->targets.useCustomTarget = 1;
  settings_->targets.customTargetMin = low;
  settings_->targets.customTargetMax = high;
  settings_->targets.hypoThreshold = hypo;
  // Drops the items of an earlier Set, so its meal item can't remain.
  settings_->items = {};
  settings_->items[0] = REPORT_ITEM {kReportSnapshot};
  if (meal[0] > 0) settings_->items[1] = REPORT_ITEM {kReportMealEvent, meal[0], meal[1], meal[2], meal[3]};
}
