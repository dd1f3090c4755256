/*
 * Chooses the picture and name to show from the family byte of a connected legacy meter, which is
 * asked from the link anew at each call.
 */
#include "app/dialogs/meter_model.h"

#include "app/link/meter_link.h"
#include "shell/app_config.h"
#include "shell/text_date_utils.h"

int AttachedLegacyModelCode() {
  const TVQELClient* client = GetMeterLinkClient();
  if (!client || client->connectionState() == 0) return 0;
  const uint16_t type = client->meterType();
  // A connected meter of another type gives 0 too.
  return type == kMeterTypeVarlo || type == kMeterTypeClarivane ? client->meterFamily() : 0;
}

std::string GetMeterImagePath(bool large) {
  return GetAppConfigPath("imagePath") + MeterPictureFileName(large, AttachedLegacyModelCode());
}

std::string GetMeterModelName() { return MeterModelName(AttachedLegacyModelCode()); }
