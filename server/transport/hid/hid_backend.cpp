/*
 * Picks the HID backend the process uses, with one mutex guarding both the lazily made real one
 * and the override that takes precedence.
 */
#include "server/transport/hid/hid_backend.h"

#include <mutex>

#include "server/common/qel_common.h"
#include "server/transport/hid/hidraw_backend.h"

namespace {

struct BackendState {
  std::mutex mutex;
  std::shared_ptr<HidBackend> loaded;
  std::shared_ptr<HidBackend> override;
};

BackendState& state() {
  // Never deleted, so threads still running at process exit can use it.
  static BackendState* s = new BackendState;
  return *s;
}

}  // namespace

bool matchesHidIds(const HidDeviceInfo& device, std::span<const HidId> ids) {
  for (const HidId& id : ids) {
    // Vendor id 0 matches nothing, so a zero row that ends a table cannot match.
    if (id.vendorId != 0 && id.vendorId == device.vendorId && id.productId == device.productId) return true;
  }
  return false;
}

std::shared_ptr<HidBackend> loadHidLibrary() {
  BackendState& s = state();
  std::lock_guard<std::mutex> g(s.mutex);
  if (s.override) return s.override;
  if (!s.loaded) {
    s.loaded = createHidrawBackend();
    if (!s.loaded) qelLog(0, "Load HID.DLL failed\n");
  }
  return s.loaded;
}

void unloadHidLibrary() {
  BackendState& s = state();
  std::lock_guard<std::mutex> g(s.mutex);
  // Holders of the shared_ptr keep their backend; an override stays set.
  s.loaded.reset();
}

void setHidBackend(std::shared_ptr<HidBackend> backend) {
  BackendState& s = state();
  std::lock_guard<std::mutex> g(s.mutex);
  s.override = std::move(backend);
}
