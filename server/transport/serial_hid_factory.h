#pragma once
// Makes the transport of the HID serial bridge for one family (the current
// meters, the sensor tester). Without a HID device the transport simply finds
// no meter.

#include <memory>

#include "server/transport/qel_transport.h"

std::unique_ptr<QELTransportManager> createSerialHidTransport();
