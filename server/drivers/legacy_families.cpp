/*
 * Joins the two legacy meter families to the serial probe and starts and stops the legacy serial
 * transport. Each family is handed over as a set of hooks that give it the transport, start it and
 * pass it transport events. A start installs the hooks before it starts the transport, so the
 * probe has them from its first cable on.
 */
#include "server/drivers/legacy_families.h"

#include <mutex>

#include "server/drivers/legacy_clarivane_driver.h"
#include "server/drivers/legacy_varlo_driver.h"
#include "server/transport/serial/legacy_serial_driver.h"

void connectLegacyFamilies() {
  static std::once_flag once;
  std::call_once(once, [] {
    LegacyFamilyHooks varlo;
    varlo.setTransport = [](QELTransLegacySerial* transport) { setVarloTransport(transport); };
    varlo.start = startVarloFamily;
    varlo.transportEvent = varloTransportEventCallback;
    setLegacyFamilyHooks(LegacyFamily::Varlo, std::move(varlo));

    LegacyFamilyHooks clarivane;
    clarivane.setTransport = [](QELTransLegacySerial* transport) {
      LegacyClarivaneFamily::CableProductQuery productOf;
      // With a null transport the query stays empty, so nothing can call through the null pointer.
      if (transport) productOf = [transport](int32_t deviceId) { return transport->GetProductId(deviceId); };
      setClarivaneTransport(transport, std::move(productOf));
    };
    clarivane.start = startClarivaneFamily;
    clarivane.transportEvent = clarivaneTransportEventCallback;
    clarivane.memResponseHandler = LegacyClarivaneDriver::MemResponseHandler;
    setLegacyFamilyHooks(LegacyFamily::Clarivane, std::move(clarivane));

    MeterDriver::setDeviceHandBack(LegacySerialDriver::handBackCable);
  });
}

void startLegacyFamilies(DeviceEventCallback deviceEvent, uint16_t disableStereo, uint16_t disableStrip) {
  connectLegacyFamilies();
  startLegacySerial(deviceEvent, disableStereo, disableStrip);
}

void stopLegacyFamilies() { stopLegacySerial(); }
