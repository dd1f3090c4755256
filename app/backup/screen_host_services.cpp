/*
 * Ties the services to the screen host's own members; only a result of 1 from the save counts as
 * success.
 */
#include "app/backup/screen_host_services.h"

#include "app/host/ui_renderer.h"

std::unique_ptr<MainWindowHostServices> MakeScreenHostServices(CUIRenderer& host) {
  return std::make_unique<MainWindowHostServices>(
      host.meterData, host.savedInsulinCalculator,
      [&host](DeviceObject& record) { return SaveRecordToMeter(&record, &host) == 1; },
      host.GetSafeHwnd() ? &host : nullptr);
}
