/*
 * Gathers what a report run needs into one request: flags are copied, targets and serial number
 * are read from the frozen record, and callbacks supply the builders and the page drawing. Without
 * a source the targets stay 0; without settings the hypo threshold does. Settings and host are
 * kept as bare pointers, so both must outlive the request and its drawers.
 */
#include "reports/report_build_request.h"

#include <cmath>
#include <cstring>

#include "reports/page_dispatcher.h"
#include "reports/report_builders.h"
#include "reports/snapshot_common.h"

REPORT_BUILD_REQUEST MakeReportBuildRequest(const CReportSettings* settings,
                                            std::shared_ptr<const ReportSource> source, bool legacyMeter,
                                            bool ketoneMeter, int32_t useWorkingCopy, CUIRenderer* host) {
  REPORT_BUILD_REQUEST request;
  request.settings = settings;
  request.legacyMeter = legacyMeter;
  request.ketoneMeter = ketoneMeter;
  request.useWorkingCopy = useWorkingCopy;
  if (source) {
    double low = 0, high = 0;
    GetGlucoseTargetRange(settings, source->record(), low, high);
    // Truncation comes before the unit conversion: 70.9 mg/dL is converted as 70.
    request.targetLow = DisplayGlucose(source->record(), std::trunc(low));
    request.targetHigh = DisplayGlucose(source->record(), std::trunc(high));
  }
  if (settings) {
    request.hypoThreshold = settings->targets.hypoThreshold;
    for (int i = 0; i < 4; ++i) request.nameSource.strings[i] = settings->profile.text(i);
  }
  if (source) {
    // The serial field holds up to 14 characters, not always ended.
    const char* serial = source->record().serial;
    request.nameSource.serialNumber.assign(serial, strnlen(serial, sizeof source->record().serial));
  }
  // Moved only now, because the record is read through source above.
  request.source = std::move(source);
  request.builderFor = ReportBuilderFor;
  // Each call makes its own dispatcher, which the returned drawer keeps alive through the shared
  // pointer.
  request.pageDrawer = [settings, legacyMeter, host](const REPORT_SET& set) -> ReportPageDrawer {
    auto dispatcher = std::make_shared<CReportPageDispatcher>();
    dispatcher->SetReportSet(set, settings, legacyMeter);
    dispatcher->SetHost(host);
    return [dispatcher](int page, cairo_surface_t* surface, int mode, int colour) {
      dispatcher->DrawReportPage(page, surface, mode, colour);
    };
  };
  return request;
}
