// The server program's simulated meters when the system refuses a thread.

#include "tools/quintarasim/simulated_meter_folder.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "server/common/tests/own_user.h"
#include "server/common/tests/test_support.h"
#include "tools/qelsample/sample_meter.h"

namespace {

namespace fs = std::filesystem;

size_t pluggedMeters(SimulatedHidBackend& backend) {
  const HidId ids[] = {{kMeterVendorId, kQuintaraBridgeProduct}};
  return backend.enumerate(ids).size();
}

}  // namespace

TEST(SimulatedMeterFolder, AMeterWithoutAThreadForItsAnswersIsPluggedInOnceOneCanBeHad) {
  if (!canBecomeOwnUser()) GTEST_SKIP() << "needs root to be a user of its own with a lowered thread limit";
  fs::path dir = fs::temp_directory_path() / ("qel_simfolder_" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  int rc = inChild([&] {
    // As an ordinary user the process limit holds (root passes it); a user
    // of the child's own, so no other process takes from that limit.
    const uid_t own = ownUser().id();
    if (chown(dir.c_str(), own, own) != 0 || !becomeOwnUser()) return kChildSkip;
    SampleOptions o;
    o.maxResults = 3;
    o.serial = "QN55509876";
    MeterCollectionPtr set = makeSampleMeter(o);
    if (!writeQelFileTo(set.get(), (dir / "m.qel").c_str())) return 1;
    auto backend = std::make_shared<SimulatedHidBackend>();
    SimulatedMeterFolder folder(dir.string(), backend);
    rlimit before {};
    getrlimit(RLIMIT_NPROC, &before);
    rlimit low = before;
    low.rlim_cur = static_cast<rlim_t>(threadsOfThisProcess());
    if (setrlimit(RLIMIT_NPROC, &low) != 0) return kChildSkip;
    folder.poll();  // the meter's answers have no thread
    if (pluggedMeters(*backend) != 0) return 2;
    setrlimit(RLIMIT_NPROC, &before);
    folder.poll();
    return pluggedMeters(*backend) == 1 ? 0 : 3;
  });
  fs::remove_all(dir);
  if (rc == kChildSkip) GTEST_SKIP() << "the identity or the thread limit cannot be changed here";
  EXPECT_EQ(rc, 0);
}
