// The server program's simulated meters (see simulated_meter_folder.h),
// started through the Quintara family's simulation hook.

#include "tools/quintarasim/simulated_meter_folder.h"

#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

#include "server/common/qel_common.h"
#include "server/drivers/quintara_family.h"
#include "server/transport/hid/simulated_hid_backend.h"
#include "server/transport/qel_transport.h"

namespace {

namespace fs = std::filesystem;

bool startSimulatedMeters(const char* folder) {
  static std::mutex mutex;
  static bool started = false;
  std::lock_guard<std::mutex> g(mutex);
  if (started) return true;
  std::error_code ec;
  if (!folder || !fs::is_directory(folder, ec)) return false;
  auto backend = std::make_shared<SimulatedHidBackend>();
  setHidBackend(backend);
  // The folder and its backend live as long as the program.
  auto* watcher = new SimulatedMeterFolder(folder, backend);
  watcher->poll();  // the meters there at the start are found by the first enumeration
  try {
    std::thread([watcher] { watcher->run(); }).detach();
  } catch (const std::exception& e) {
    // No thread to watch the folder: the meters found now stay, no others
    // come or go.
    qelLog(1, "Simulated meters: no thread to watch [%s] (%s)\n", folder, e.what());
  }
  started = true;
  return true;
}

[[maybe_unused]] const bool gRegistered = (setQuintaraSimulationHook(startSimulatedMeters), true);

}  // namespace
