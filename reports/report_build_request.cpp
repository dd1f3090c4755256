#include "reports/report_build_request.h"

#include <cmath>

#include "reports/report_builders.h"
#include "reports/snapshot_common.h"

REPORT_BUILD_REQUEST MakeReportBuildRequest(const CReportSettings* settings,
                                            std::shared_ptr<const ReportSource> source, bool legacyMeter,
                                            bool ketoneMeter, int32_t useWorkingCopy) {
  REPORT_BUILD_REQUEST request;
  request.settings = settings;
  request.legacyMeter = legacyMeter;
  request.ketoneMeter = ketoneMeter;
  request.useWorkingCopy = useWorkingCopy;
  if (source) {
    double low = 0, high = 0;
    GetGlucoseTargetRange(settings, source->record(), low, high);
    request.targetLow = DisplayGlucose(source->record(), std::trunc(low));
    request.targetHigh = DisplayGlucose(source->record(), std::trunc(high));
  }
  if (settings) request.hypoThreshold = settings->targets.hypoThreshold;
  request.source = std::move(source);
  request.builderFor = ReportBuilderFor;
  return request;
}
