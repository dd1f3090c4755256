#pragma once
// A simulated current-family meter behind the simulated HID serial bridge:
// a bridge meter (tools/bridgesim) whose command lines the meter answers.
//
// The answers leave the meter as a real one lets them go: in data messages
// of at most 62 bytes, one HID report per report interval (a full-speed
// interrupt endpoint moves one report a millisecond), each piece of an
// answer (see QuintaraMeterSim::answer) starting a report of its own. The
// host's receive ring holds 8 KB, so a meter that sent a large answer all
// at once would lose most of it.
//
//   QuintaraBridgeMeter meter(std::make_shared<QuintaraMeterSim>(*state));
//   backend->plug(kMeterVendorId, kQuintaraBridgeProduct, meter.device());
//
// Keep the object while its device is plugged in; destroying it stops its
// answers.

#include <chrono>
#include <cstdint>
#include <memory>

#include "tools/bridgesim/bridge_meter_sim.h"
#include "tools/quintarasim/quintara_meter_sim.h"

// The product id the simulated meters use: the bridge that greets at once.
inline constexpr uint32_t kQuintaraBridgeProduct = 0x3450;
// One HID report a millisecond.
inline constexpr uint32_t kQuintaraReportIntervalUs = 1000;
inline constexpr size_t kQuintaraReportPayload = 62;
// How long the host sends nothing before a command whose lines may end at a
// pause is taken as whole (the host sends the lines of a command 10 ms apart).
inline constexpr std::chrono::milliseconds kQuintaraHostPause {300};

class QuintaraBridgeMeter {
 public:
  explicit QuintaraBridgeMeter(std::shared_ptr<QuintaraMeterSim> meter,
                               uint32_t reportIntervalUs = kQuintaraReportIntervalUs);
  ~QuintaraBridgeMeter();
  QuintaraBridgeMeter(const QuintaraBridgeMeter&) = delete;
  QuintaraBridgeMeter& operator=(const QuintaraBridgeMeter&) = delete;

  // The device to plug into a SimulatedHidBackend.
  const std::shared_ptr<BridgeMeterSim>& device() const { return device_; }
  QuintaraMeterSim& meter() { return *meter_; }
  // Reports of answer data sent so far.
  uint64_t reportsSent() const;

 private:
  struct Pacer;
  std::shared_ptr<QuintaraMeterSim> meter_;
  std::shared_ptr<BridgeMeterSim> device_;
  std::shared_ptr<Pacer> pacer_;  // stopped first
};
