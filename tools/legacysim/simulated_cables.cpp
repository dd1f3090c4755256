/*
 * Turns the text files of a folder into the device list that the legacy serial transport works
 * from. A static initialiser checks the environment and installs the enumerator once. From then
 * on, every call for the device list scans the folder afresh, so no state about cables is kept
 * between scans.
 */
#include "tools/legacysim/simulated_cables.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "server/common/qel_common.h"
#include "server/transport/serial/device_manager.h"
#include "server/transport/serial/legacy_serial_driver.h"

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kCablePollMs = 200;

// Lists the cables of the folder as USB-serial cables of the meter vendor.
class CableFolderEnumerator : public SerialDeviceEnumerator {
 public:
  explicit CableFolderEnumerator(std::string folder) : folder_(std::move(folder)) {}

  // The result tells a folder that could not be scanned (false) from one without cables (true,
  // empty list). Other buses get true and nothing.
  bool presentDevices(int bus, std::vector<PresentDevice>& out) override {
    out.clear();
    std::call_once(announced_, [this] {
      qelLog(1, "Simulated cables: the cables are the \".cable\" files of [%s]\n", folder_.c_str());
    });
    if (bus != kDeviceBusUsb) return true;
    std::error_code ec;
    for (fs::directory_iterator it(folder_, ec), end; !ec && it != end; it.increment(ec)) {
      if (it->path().extension() != ".cable" || !it->is_regular_file(ec)) continue;
      std::ifstream file(it->path());
      std::string path, product;
      if (!(file >> path >> product)) continue;  // not written whole yet
      std::optional<uint16_t> id = parseUsbId(product);
      if (!id) continue;
      out.push_back({path, static_cast<uint16_t>(kMeterVendorId), *id, 0x0100});
    }
    return !ec;
  }

 private:
  std::string folder_;
  std::once_flag announced_;
};

bool useSimulatedCables() {
  const char* folder = std::getenv(kSimulatedCablesVariable);
  std::error_code ec;
  // The error_code form does not throw. An exception that escaped a static initialiser would end
  // the program before main.
  if (!folder || !*folder || !fs::is_directory(folder, ec)) return false;
  // The enumerator lives as long as the program.
  auto* cables = new CableFolderEnumerator(folder);
  SerialPortTimings timings;
  timings.pollIntervalMs = kCablePollMs;
  setLegacySerialPortOptions(cables, timings);
  return true;
}

// Before the server starts its legacy families.
[[maybe_unused]] const bool gSimulatedCables = useSimulatedCables();

}  // namespace
