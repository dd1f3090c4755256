// Feeds arbitrary reports as what a HID serial bridge sends, one 64-byte
// report after the other, to the transport's message handling, with a
// simulated bridge attached and identified so that every message type
// reaches a device record.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "platform/debug_output.h"
#include "server/transport/hid/serial_hid_transport.h"
#include "server/transport/hid/simulated_hid_backend.h"
#include "tools/bridgesim/bridge_meter_sim.h"

namespace {

struct World {
  World() {
    platform::setDebugOutputHandler([](std::string_view) {});
    platform::setConsoleOutputHandler([](std::string_view) {});
    setHidBackend(backend);
    transport.SetEventCallback([this](int32_t id, int32_t event, int32_t value, int32_t) {
      if (event == kTransportAttach) attached = true;
      if (event == kTransportDataReady) {
        // The bytes are taken as the drivers take them.
        std::vector<char> buffer(static_cast<size_t>(std::max(value, 0)) + 16);
        transport.ReadData(id, buffer.data(), static_cast<int32_t>(buffer.size()));
      }
    });
    transport.Start(kQuintaraDeviceTable);
    backend->plug(0x7E5A, 0x3450, std::make_shared<BridgeMeterSim>());
    for (int i = 0; i < 5000 && !attached; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  std::shared_ptr<SimulatedHidBackend> backend = std::make_shared<SimulatedHidBackend>();
  QELTransSerialHid transport;
  std::atomic<bool> attached {false};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Lives until the process ends: its threads run between inputs.
  static World* world = new World;
  for (size_t at = 0; at < size; at += kHidReportSize) {
    uint8_t report[kHidReportSize] = {};
    size_t n = std::min(size - at, kHidReportSize);
    std::copy(data + at, data + at + n, report);
    world->transport.ProcessMessage(0, report, static_cast<int32_t>(n));
  }
  return 0;
}
