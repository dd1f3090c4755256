#pragma once
// A simulated current-family meter behind the simulated HID serial bridge:
// a bridge meter (tools/bridgesim) whose command lines the meter answers,
// piece by piece as the meter lets its answers go.
//
//   auto meter = std::make_shared<QuintaraMeterSim>(*state);
//   backend->plug(kMeterVendorId, kQuintaraBridgeProduct, makeQuintaraBridgeMeter(meter));

#include <cstdint>
#include <memory>

#include "tools/bridgesim/bridge_meter_sim.h"
#include "tools/quintarasim/quintara_meter_sim.h"

// The product id the simulated meters use: the bridge that greets at once.
inline constexpr uint32_t kQuintaraBridgeProduct = 0x3450;

std::shared_ptr<BridgeMeterSim> makeQuintaraBridgeMeter(std::shared_ptr<QuintaraMeterSim> meter);
