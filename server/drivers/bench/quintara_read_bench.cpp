// Times full reads of a simulated current-family meter holding 1024 results
// and sets each beside the least time its link allows.
//
//   quintara_read_bench [--reads N] [--interval-us U]
//
// The meter sits behind the simulated HID serial bridge and the server's own
// bridge transport. Its answers leave it one HID report (62 data bytes) per
// interval, 1000 us by default, as a full-speed interrupt endpoint moves
// them. A read's commands go one at a time and each waits for the whole
// answer to the one before, and the read has no fixed waits of its own (its
// commands are single lines, so no pause between lines applies, and the
// meter's bridge product greets at once), so the least time a read can take
// is the number of answer reports times the interval. The bench reports the
// read's time, that least time and their ratio; then the time the driver
// alone spends on a read, with the same meter answering at once on a
// scripted link.

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "server/common/qel_common.h"
#include "server/common/qel_records.h"
#include "server/drivers/quintara_driver.h"
#include "server/drivers/quintara_family.h"
#include "server/transport/hid/simulated_hid_backend.h"
#include "server/transport/scripted_transport.h"
#include "server/transport/serial_hid_factory.h"
#include "tools/qelsample/sample_meter.h"
#include "tools/quintarasim/quintara_bridge.h"

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The family's drivers as they attach.
std::mutex gMutex;
std::condition_variable gChanged;
std::shared_ptr<MeterDriver> gDriver;
int gReadsEnded = 0;
uint8_t gReadOk = 0;

void deviceEvent(MeterDriver* driver, uint8_t added, const char*) {
  std::lock_guard<std::mutex> g(gMutex);
  gDriver = added ? driver->shared_from_this() : nullptr;
  gChanged.notify_all();
}

void readEnded(MeterDriver*, void*, uint8_t ok) {
  std::lock_guard<std::mutex> g(gMutex);
  ++gReadsEnded;
  gReadOk = ok;
  gChanged.notify_all();
}

struct Run {
  double ms;
  double leastMs;
  bool good;
};

// One full read over the bridge; false when it did not end within a minute.
bool timedRead(QuintaraBridgeMeter& meter, uint32_t intervalUs, const MeterCollection& state, Run* run) {
  std::shared_ptr<MeterDriver> driver;
  int ended;
  {
    std::lock_guard<std::mutex> g(gMutex);
    driver = gDriver;
    ended = gReadsEnded;
  }
  uint64_t reportsBefore = meter.reportsSent();
  Clock::time_point start = Clock::now();
  if (!driver->ReadAllMeterData(readEnded, nullptr)) return false;
  std::unique_lock<std::mutex> lk(gMutex);
  if (!gChanged.wait_for(lk, std::chrono::seconds(60), [&] { return gReadsEnded > ended; })) return false;
  run->ms = msSince(start);
  run->leastMs = static_cast<double>(meter.reportsSent() - reportsBefore) * intervalUs / 1000.0;
  run->good = gReadOk == 1 && quintaraReadDifferences(state, *driver->records()).empty();
  return true;
}

// The driver alone: the meter answers at once through a scripted link.
double driverAloneMs(const MeterCollection& state, bool* good) {
  auto sim = std::make_shared<QuintaraMeterSim>(state);
  QuintaraSimLink link(sim);
  ScriptedTransport transport;
  std::shared_ptr<QuintaraDriver> driver;
  transport.SetEventCallback([&](int32_t id, int32_t event, int32_t value, int32_t value2) {
    if (event == kTransportAttach) driver = MeterDriver::create<QuintaraDriver>(id, &transport, nullptr);
    if (event == kTransportRemove && driver) MeterDriver::removeDriver(driver.get());
    MeterDriver::TransportEventHandler(&transport, id, event, value, value2);
  });
  transport.setWriteHandler([&](int32_t, std::string_view bytes) {
    link.hostWrote(bytes);
    return 0;
  });
  int32_t id = transport.attach();
  int ended = 0;
  static uint8_t ok;
  Clock::time_point start = Clock::now();
  driver->ReadAllMeterData(
      [](MeterDriver*, void* context, uint8_t readOk) {
        ++*static_cast<int*>(context);
        ok = readOk;
      },
      &ended);
  std::string piece;
  while (ended == 0 && link.nextPiece(&piece)) transport.receive(id, piece);
  double ms = msSince(start);
  *good = ended == 1 && ok == 1 && quintaraReadDifferences(state, *driver->records()).empty();
  transport.remove(id);
  driver.reset();
  return ms;
}

void usage() { std::fprintf(stderr, "usage: quintara_read_bench [--reads N] [--interval-us U]\n"); }

}  // namespace

int main(int argc, char** argv) {
  int reads = 3;
  uint32_t intervalUs = kQuintaraReportIntervalUs;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--reads") && i + 1 < argc) {
      reads = std::max(1, std::atoi(argv[++i]));
    } else if (!std::strcmp(argv[i], "--interval-us") && i + 1 < argc) {
      intervalUs = static_cast<uint32_t>(std::max(1, std::atoi(argv[++i])));
    } else {
      usage();
      return 2;
    }
  }

  SampleOptions options;
  options.maxResults = kFullResultCount;
  MeterCollectionPtr state = makeSampleMeter(options);
  if (!state || state->top->resultCount != kFullResultCount) {
    std::fprintf(stderr, "no sample meter with %u results\n", kFullResultCount);
    return 1;
  }

  auto backend = std::make_shared<SimulatedHidBackend>();
  setHidBackend(backend);
  QuintaraFamily family(createSerialHidTransport);
  family.start(deviceEvent);
  QuintaraBridgeMeter meter(std::make_shared<QuintaraMeterSim>(*state), intervalUs);
  std::string path = backend->plug(kMeterVendorId, kQuintaraBridgeProduct, meter.device());
  {
    std::unique_lock<std::mutex> lk(gMutex);
    if (!gChanged.wait_for(lk, std::chrono::seconds(20), [] { return gDriver != nullptr; })) {
      std::fprintf(stderr, "the simulated meter did not attach\n");
      return 1;
    }
  }

  std::printf("full read of a simulated meter with %u results, answers paced one report per %u us\n",
              state->top->resultCount, intervalUs);
  std::printf("%-6s %12s %12s %8s\n", "read", "time ms", "least ms", "ratio");
  std::vector<double> ratios;
  bool allGood = true;
  for (int i = 0; i < reads; ++i) {
    Run run {};
    if (!timedRead(meter, intervalUs, *state, &run)) {
      std::fprintf(stderr, "read %d did not end\n", i + 1);
      return 1;
    }
    allGood = allGood && run.good;
    ratios.push_back(run.ms / run.leastMs);
    std::printf("%-6d %12.1f %12.1f %8.3f%s\n", i + 1, run.ms, run.leastMs, run.ms / run.leastMs,
                run.good ? "" : "  (records differ from the meter)");
  }
  std::sort(ratios.begin(), ratios.end());
  std::printf("median ratio %.3f\n", ratios[ratios.size() / 2]);

  backend->unplug(path);
  bool aloneGood = false;
  double alone = driverAloneMs(*state, &aloneGood);
  std::printf("driver alone (meter answering at once): %.1f ms%s\n", alone,
              aloneGood ? "" : "  (records differ from the meter)");
  return allGood && aloneGood ? 0 : 1;
}
