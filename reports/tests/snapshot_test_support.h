#pragma once
// Report settings for the snapshot tests. The settings' header and the
// report model's header both name the report kinds, so a test file includes
// only one of them; the settings are made here.

#include <memory>

#include "reports/snapshot_common.h"

struct SnapshotTestSettings {
  SnapshotTestSettings();
  ~SnapshotTestSettings();
  // Custom targets and hypo threshold (mg/dL), a snapshot item and, when the
  // before-meal low is above 0, a meal-event item with the four meal targets.
  void Set(double low, double high, double hypo, const double (&meal)[4]);
  const CReportSettings* get() const { return settings_.get(); }

 private:
  std::unique_ptr<CReportSettings> settings_;
};
