#pragma once
// Makes the transport of the HID serial bridge for one family (the current
// meters, the sensor tester). A build without HID device access gets a
// transport that finds no device, so the families start and simply see no
// meter.

#include <memory>

#include "server/transport/qel_transport.h"

std::unique_ptr<QELTransportManager> createSerialHidTransport();
