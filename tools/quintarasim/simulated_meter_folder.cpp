// Test-only: simulated current-family meters for the server program. Linked
// into the server program of builds that have the tools; reached only when
// the environment variable QEL_SIMULATED_METERS names a folder (see
// server/drivers/quintara_family.h).
//
// The HID device access then sees a simulated backend instead of the USB
// devices, and every ".qel" file in the folder is one meter plugged into it,
// answering with the records of its file: a file that appears is a meter
// plugged in, a file that goes is the meter pulled out. The folder is looked
// at every 200 ms. Put files in whole (write them elsewhere, then move them
// into the folder): a file that cannot be read yet is tried again.

#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <system_error>
#include <thread>

#include "server/common/qel_common.h"
#include "server/drivers/quintara_family.h"
#include "server/transport/hid/simulated_hid_backend.h"
#include "server/transport/qel_transport.h"
#include "tools/quintarasim/quintara_bridge.h"

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kFolderPollMs = 200;

class SimulatedMeterFolder {
 public:
  SimulatedMeterFolder(std::string folder, std::shared_ptr<SimulatedHidBackend> backend)
      : folder_(std::move(folder)), backend_(std::move(backend)) {}

  // Plugs and pulls meters to match the folder's ".qel" files.
  void poll() {
    std::set<std::string> present;
    std::error_code ec;
    for (fs::directory_iterator it(folder_, ec), end; !ec && it != end; it.increment(ec)) {
      if (it->path().extension() != ".qel" || !it->is_regular_file(ec)) continue;
      present.insert(it->path().string());
    }
    for (auto it = plugged_.begin(); it != plugged_.end();) {
      if (present.count(it->first)) {
        ++it;
        continue;
      }
      qelLog(1, "Simulated meter pulled out: [%s]\n", it->first.c_str());
      backend_->unplug(it->second.path);
      it = plugged_.erase(it);
    }
    for (const std::string& file : present) {
      if (plugged_.count(file)) continue;
      std::string error;
      std::shared_ptr<QuintaraMeterSim> meter = QuintaraMeterSim::fromQelFile(file, &error);
      if (!meter) {
        if (refused_.insert(file).second) qelLog(1, "Simulated meter [%s] not read: %s\n", file.c_str(), error.c_str());
        continue;
      }
      refused_.erase(file);
      Plugged& p = plugged_[file];
      p.meter = std::make_unique<QuintaraBridgeMeter>(meter);
      p.path = backend_->plug(kMeterVendorId, kQuintaraBridgeProduct, p.meter->device());
      qelLog(1, "Simulated meter plugged in: [%s] serial [%s]\n", file.c_str(), meter->serial().c_str());
    }
  }

  void run() {
    for (;;) {
      sleepMs(kFolderPollMs);
      poll();
    }
  }

 private:
  std::string folder_;
  std::shared_ptr<SimulatedHidBackend> backend_;
  struct Plugged {
    std::string path;  // in the backend
    std::unique_ptr<QuintaraBridgeMeter> meter;
  };
  std::map<std::string, Plugged> plugged_;  // by file
  std::set<std::string> refused_;
};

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
  std::thread([watcher] { watcher->run(); }).detach();
  started = true;
  return true;
}

[[maybe_unused]] const bool gRegistered = (setQuintaraSimulationHook(startSimulatedMeters), true);

}  // namespace
