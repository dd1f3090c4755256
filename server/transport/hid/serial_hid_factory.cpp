/*
 * Builds the HID transport, owned by the caller through its interface.
 */
#include "server/transport/serial_hid_factory.h"

#include "server/transport/hid/serial_hid_transport.h"

std::unique_ptr<QELTransportManager> createSerialHidTransport() { return std::make_unique<QELTransSerialHid>(); }
