#pragma once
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
//
// Beside a meter's file "<name>.qel" the folder may hold, for the tests that
// look at what a meter received:
// - "<name>.faults", read when the meter is plugged in: one fault a line,
//   an image fault "image <message type> <skip> [<status>]" (BridgeMeterSim::
//   setImageFault) or a query fault "query <command prefix> <silence|fail|
//   checksum|range> <count, -1 for always>", or "writes fail" for a meter
//   that refuses every set command (QuintaraMeterSim::injectFaultLine);
// - "<name>.state", written by the meter whenever a set command has changed
//   its state: its records, as a ".qel" file holds them;
// - "<name>.firmware", "<name>.userdata" and "<name>.iso", written by the
//   meter whenever what it received of an image changed: the bytes of the
//   image blocks, of the user-data blocks and of the ISO blocks.
// Files are written elsewhere and moved in, so they are always whole.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "server/common/qel_common.h"
#include "server/common/qel_file.h"
#include "server/transport/hid/simulated_hid_backend.h"
#include "server/transport/qel_transport.h"
#include "tools/quintarasim/quintara_bridge.h"

class SimulatedMeterFolder {
 public:
  static constexpr uint32_t kPollMs = 200;

  SimulatedMeterFolder(std::string folder, std::shared_ptr<SimulatedHidBackend> backend)
      : folder_(std::move(folder)), backend_(std::move(backend)) {}

  // Plugs and pulls meters to match the folder's ".qel" files.
  void poll() {
    std::set<std::string> present;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder_, ec), end; !ec && it != end; it.increment(ec)) {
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
      std::unique_ptr<QuintaraBridgeMeter> bridge;
      try {
        bridge = std::make_unique<QuintaraBridgeMeter>(meter);
      } catch (const std::exception& e) {
        // No thread for its answers (the process limit): the meter is not
        // plugged in now; the next look tries it again.
        qelLog(1, "Simulated meter [%s] not plugged in: %s, trying again later\n", file.c_str(), e.what());
        continue;
      }
      refused_.erase(file);
      Plugged& p = plugged_[file];
      p.stem = std::filesystem::path(file).replace_extension().string();
      p.meter = std::move(bridge);
      applyFaults(p);
      p.path = backend_->plug(kMeterVendorId, kQuintaraBridgeProduct, p.meter->device());
      qelLog(1, "Simulated meter plugged in: [%s] serial [%s]\n", file.c_str(), meter->serial().c_str());
    }
  }

  void run() {
    for (;;) {
      sleepMs(kPollMs);
      poll();
      for (auto& [file, p] : plugged_) writeWhatItReceived(p);
    }
  }

 private:
  std::string folder_;
  std::shared_ptr<SimulatedHidBackend> backend_;
  struct Plugged {
    std::string path;  // in the backend
    std::string stem;  // the meter's file without ".qel"
    std::unique_ptr<QuintaraBridgeMeter> meter;
    uint64_t changesWritten = 0;
    std::vector<uint8_t> firmware, userData, iso;  // as last written
  };

  void applyFaults(Plugged& p) {
    std::ifstream in(p.stem + ".faults");
    std::string line;
    while (std::getline(in, line)) {
      if (p.meter->meter().injectFaultLine(line)) {
        qelLog(1, "Simulated meter [%s]: %s\n", p.stem.c_str(), line.c_str());
        continue;
      }
      std::istringstream words(line);
      std::string kind;
      int type = 0, skip = 0, status = -1;
      if (!(words >> kind >> type >> skip) || kind != "image") continue;
      words >> status;
      p.meter->device()->setImageFault(static_cast<uint8_t>(type), skip, status);
      qelLog(1, "Simulated meter [%s]: image fault %d %d %d\n", p.stem.c_str(), type, skip, status);
    }
  }

  static void writeWhole(const std::string& path, const std::vector<uint8_t>& bytes) {
    const std::string scratch = path + ".tmp";
    {
      std::ofstream out(scratch, std::ios::binary | std::ios::trunc);
      out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
      if (!out) return;
    }
    std::error_code ec;
    std::filesystem::rename(scratch, path, ec);
  }

  void writeWhatItReceived(Plugged& p) {
    QuintaraMeterSim& meter = p.meter->meter();
    if (uint64_t changes = meter.changes(); changes != p.changesWritten) {
      p.changesWritten = changes;
      MeterCollectionPtr state = meter.state();
      const std::string scratch = p.stem + ".state.tmp";
      std::error_code ec;
      if (writeQelFileTo(state.get(), scratch.c_str())) std::filesystem::rename(scratch, p.stem + ".state", ec);
    }
    const std::shared_ptr<BridgeMeterSim>& device = p.meter->device();
    const std::pair<std::vector<uint8_t>*, std::pair<std::vector<uint8_t>, const char*>> images[] = {
        {&p.firmware, {device->firmwareImage(), ".firmware"}},
        {&p.userData, {device->userData(), ".userdata"}},
        {&p.iso, {device->isoImage(), ".iso"}},
    };
    for (const auto& [written, now] : images) {
      if (now.first == *written) continue;
      *written = now.first;
      writeWhole(p.stem + now.second, now.first);
    }
  }
  std::map<std::string, Plugged> plugged_;  // by file
  std::set<std::string> refused_;
};
