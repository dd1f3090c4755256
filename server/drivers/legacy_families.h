#pragma once
// The legacy meter families on USB-serial cables, as the driver start-up rule
// starts and stops them: the legacy serial transport with its probe, and the
// Varlo and Clarivane families plugged into the probe.

#include <cstdint>

#include "server/drivers/meter_driver.h"

// Plugs the Varlo and Clarivane families into the probe (their starts, their
// transport-event callbacks, the Clarivane dump completion) and lets their
// drivers give a cable back to the probe. Done once; the start does it too.
void connectLegacyFamilies();

// The driver start-up rule's legacy start and stop.
void startLegacyFamilies(DeviceEventCallback deviceEvent, uint16_t disableStereo, uint16_t disableStrip);
void stopLegacyFamilies();
