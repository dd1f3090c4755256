#pragma once
// Report settings for the snapshot tests.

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
