/*
 * Runs the HID listener against the simulated backend and checks what its callbacks report as
 * devices come, go, fail to open or stall. The fixture installs the backend, start() creates the
 * listener, and the callbacks store what they get in vectors under the fixture's mutex. Since the
 * listener works on threads of its own, tests poll those records with waitUntil() instead of
 * looking once. Tests about periods and time-outs install a manual timer service before start()
 * and move virtual time themselves.
 */
#include "server/transport/hid/hid_interface.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <future>
#include <set>
#include <vector>

#include "platform/timer_service.h"
#include "server/common/tests/own_user.h"
#include "server/common/tests/test_support.h"
#include "server/transport/hid/simulated_hid_backend.h"
#include "server/transport/hid/tests/hid_test_support.h"

namespace {

constexpr HidId kIds[] = {{0x7E5A, 0x3450}, {0x7E5A, 0x3460}};

// A device that keeps what the host wrote and can send reports.
class TestDevice : public SimulatedHidDevice {
 public:
  void opened(ToHost toHost) override {
    std::lock_guard<std::mutex> g(mutex_);
    toHost_ = std::move(toHost);
  }
  // Dropping the callback makes send() return false from here on.
  void closed() override {
    std::lock_guard<std::mutex> g(mutex_);
    toHost_ = nullptr;
  }
  SimReportResult outputReport(const uint8_t (&report)[kHidReportSize]) override {
    // Two writers inside at once would mean the host does not serialise.
    if (inside_.fetch_add(1) != 0) overlapped_ = true;
    // Stretches the time spent inside, so that writers that are not serialised would very likely
    // meet.
    std::this_thread::sleep_for(std::chrono::microseconds(200));
    SimReportResult r = stalled_ ? SimReportResult::kStalled : SimReportResult::kTaken;
    // A stalled report is not recorded, so written() holds just the reports the device took.
    if (!stalled_) {
      std::lock_guard<std::mutex> g(mutex_);
      written_.emplace_back(report, report + kHidReportSize);
    }
    inside_.fetch_sub(1);
    return r;
  }
  // Sends a whole report: the given byte, then 1, 2, 3 and zeros. The mutex stays locked during
  // the call, so closed() cannot clear the callback in the middle of it.
  bool send(uint8_t first) {
    uint8_t report[kHidReportSize] = {first, 1, 2, 3};
    std::lock_guard<std::mutex> g(mutex_);
    return toHost_ && toHost_(report);
  }
  std::vector<std::vector<uint8_t>> written() {
    std::lock_guard<std::mutex> g(mutex_);
    return written_;
  }
  // Atomic because the test sets it while writes run on other threads.
  std::atomic<bool> stalled_ {false};
  std::atomic<bool> overlapped_ {false};

 private:
  std::mutex mutex_;
  ToHost toHost_;
  std::vector<std::vector<uint8_t>> written_;
  std::atomic<int> inside_ {0};
};

// The static callbacks find the fixture through their ctx pointer, which start() sets to this. The
// fixture must therefore stay alive until the listener is destroyed.
class HidListenerTest : public testing::Test {
 protected:
  void SetUp() override { setHidBackend(backend_); }
  // The listener goes first, while the backend and the timer service it may still use are in
  // place. A test that destroys the listener itself must set listener_ to null, or it would be
  // destroyed twice.
  void TearDown() override {
    if (listener_) destroyHidListener(listener_);
    setHidBackend(nullptr);
    platform::setTimerService(nullptr);
  }

  // A failed ASSERT leaves only this helper; the calling test would run on with a null listener.
  void start() {
    listener_ = createHidListener(kIds, onData, onAttach, onRemove, this);
    ASSERT_NE(listener_, nullptr);
  }

  static void onData(HidDeviceEntry* e, const uint8_t* payload, int32_t length, void* ctx) {
    auto* t = static_cast<HidListenerTest*>(ctx);
    std::lock_guard<std::mutex> g(t->mutex_);
    // Copies the bytes, so the record does not depend on the listener's buffer after the callback
    // returns.
    t->reports_.push_back({e, std::vector<uint8_t>(payload, payload + length)});
  }
  static void onAttach(HidDeviceEntry* e, void* ctx) {
    auto* t = static_cast<HidListenerTest*>(ctx);
    std::lock_guard<std::mutex> g(t->mutex_);
    t->attached_.push_back(e);
    // The path is stored beside the pointer, so tests can compare devices later without touching
    // the entry.
    t->attachedPaths_.push_back(hidEntryDevice(e).path);
  }
  static void onRemove(HidDeviceEntry* e, void* ctx) {
    auto* t = static_cast<HidListenerTest*>(ctx);
    std::lock_guard<std::mutex> g(t->mutex_);
    t->removed_.push_back(e);
    t->removedPaths_.push_back(hidEntryDevice(e).path);
  }

  size_t attachCount() {
    std::lock_guard<std::mutex> g(mutex_);
    return attached_.size();
  }
  size_t removeCount() {
    std::lock_guard<std::mutex> g(mutex_);
    return removed_.size();
  }
  // at() throws when the index is out of range, so wait for attachCount() to pass i first.
  HidDeviceEntry* attachedEntry(size_t i) {
    std::lock_guard<std::mutex> g(mutex_);
    return attached_.at(i);
  }
  std::vector<std::string> attachedPaths() {
    std::lock_guard<std::mutex> g(mutex_);
    return attachedPaths_;
  }
  std::vector<std::string> removedPaths() {
    std::lock_guard<std::mutex> g(mutex_);
    return removedPaths_;
  }

  // Virtual time for the tests that use it; it outlives the listener.
  platform::ManualTimerService timers_;
  std::shared_ptr<SimulatedHidBackend> backend_ = std::make_shared<SimulatedHidBackend>();
  HidListener* listener_ = nullptr;
  std::mutex mutex_;
  std::vector<HidDeviceEntry*> attached_;
  std::vector<HidDeviceEntry*> removed_;
  std::vector<std::string> attachedPaths_;
  std::vector<std::string> removedPaths_;
  struct Report {
    HidDeviceEntry* entry;
    std::vector<uint8_t> bytes;
  };
  // Has no accessor: a test must lock mutex_ itself before reading it.
  std::vector<Report> reports_;
};

TEST_F(HidListenerTest, FollowsPlugAndUnplugOfMatchingDevices) {
  start();
  auto device = std::make_shared<TestDevice>();
  auto other = std::make_shared<TestDevice>();
  // Plugged before the matching device, so a listener that ignored the id list would have met it
  // first.
  backend_->plug(0x7E5A, 0x9999, other);  // not in the id list
  std::string path = backend_->plug(0x7E5A, 0x3460, device);
  ASSERT_TRUE(waitUntil([&] { return attachCount() == 1; }));
  EXPECT_EQ(attachedPaths(), std::vector<std::string> {path});
  HidDeviceEntry* entry = attachedEntry(0);

  // Input reports reach the data callback whole; writes reach the device
  // after report id 0.
  ASSERT_TRUE(device->send(0x35));
  ASSERT_TRUE(waitUntil([&] {
    std::lock_guard<std::mutex> g(mutex_);
    return reports_.size() == 1;
  }));
  {
    std::lock_guard<std::mutex> g(mutex_);
    EXPECT_EQ(reports_[0].entry, entry);
    ASSERT_EQ(reports_[0].bytes.size(), kHidReportSize);
    EXPECT_EQ(reports_[0].bytes[0], 0x35);
  }
  const uint8_t out[3] = {4, 0, 9};
  EXPECT_TRUE(WriteHidReport(entry, out, 3));
  ASSERT_EQ(device->written().size(), 1u);
  // The third byte given arrives as the third byte of the report, so no id is counted in. The next
  // byte is 0 because a short write is padded to the full report.
  EXPECT_EQ(device->written()[0][2], 9);
  EXPECT_EQ(device->written()[0][3], 0);

  backend_->unplug(path);
  ASSERT_TRUE(waitUntil([&] { return removeCount() == 1; }));
  EXPECT_EQ(removedPaths(), std::vector<std::string> {path});
  // The entry pointer is used on purpose after its removal: the write has to be refused, not reach
  // the old device.
  EXPECT_FALSE(WriteHidReport(entry, out, 3));
  // The path of the unlisted device was not kept, so it is looked up by its own id. A count of 0
  // shows the listener never tried to open it.
  EXPECT_EQ(backend_->openCount(backend_->enumerate(std::vector<HidId> {{0x7E5A, 0x9999}})[0].path), 0);

  // The same device plugged in again is a new device.
  std::string again = backend_->plug(0x7E5A, 0x3460, device);
  ASSERT_TRUE(waitUntil([&] { return attachCount() == 2; }));
  EXPECT_EQ(attachedPaths()[1], again);
}

TEST_F(HidListenerTest, TheThirtyThirdDeviceWaitsForAFreeEntry) {
  OutputCapture out;
  start();
  std::vector<std::string> paths;
  // Plugged without notifying, so that a single notification makes the listener meet all 33
  // devices at once.
  for (int i = 0; i < kMaxHidDevices + 1; ++i) paths.push_back(backend_->plug(0x7E5A, 0x3450, std::make_shared<TestDevice>(), false));
  backend_->notify();
  ASSERT_TRUE(waitUntil([&] { return attachCount() == 32; }));
  ASSERT_TRUE(waitUntil([&] { return out.logCount("hidInterface DeviceTable full\n") >= 1; }));
  // The device left over was not even tried, which sets it apart from one that failed to open.
  EXPECT_EQ(backend_->openCount(paths.back()), 0);

  backend_->unplug(paths[5]);
  // Attaches are counted in total and not taken back on removal: 32 before plus the one that got
  // the free entry.
  ASSERT_TRUE(waitUntil([&] { return attachCount() == 33; }));
  EXPECT_EQ(attachedPaths().back(), paths.back());
  EXPECT_EQ(removedPaths(), std::vector<std::string> {paths[5]});
}

TEST_F(HidListenerTest, ADeviceThatFailsToOpenGetsNoAttachAndIsNotRetried) {
  start();
  std::string broken = backend_->plug(0x7E5A, 0x3450, std::make_shared<TestDevice>(), true, true);
  // Waits for the failed open itself, since no callback tells of it.
  ASSERT_TRUE(waitUntil([&] { return backend_->openCount(broken) == 1; }));
  std::string good = backend_->plug(0x7E5A, 0x3450, std::make_shared<TestDevice>());
  ASSERT_TRUE(waitUntil([&] { return attachCount() == 1; }));
  EXPECT_EQ(attachedPaths(), std::vector<std::string> {good});
  // Later enumerations leave the broken device's entry alone...
  backend_->plug(0x7E5A, 0x3460, std::make_shared<TestDevice>());
  ASSERT_TRUE(waitUntil([&] { return attachCount() == 2; }));
  // The plug above caused another enumeration, which saw the broken device again; a count still at
  // 1 proves there was no second try.
  EXPECT_EQ(backend_->openCount(broken), 1);
  // ...until it is gone; its removal is still reported.
  backend_->unplug(broken);
  ASSERT_TRUE(waitUntil([&] { return removeCount() == 1; }));
  EXPECT_EQ(removedPaths(), std::vector<std::string> {broken});
}

TEST_F(HidListenerTest, ReEnumerationSeesADeviceReplacedByAnother) {
  platform::ManualTimerService& timers = timers_;
  // Must come before start(), so that the listener's first wait already runs on virtual time.
  platform::setTimerService(&timers);
  start();
  auto period = [&] {
    // Time may move only once the listener's timer is set; advancing earlier would pass unnoticed
    // and the next wait would start a full period later.
    ASSERT_TRUE(waitUntil([&] { return timers.pending() >= 1; }));  // the listener waits again
    timers.advance(kHidEnumerationPeriodMs);
  };
  // No notifications: only the 2-second enumeration finds changes.
  std::string a = backend_->plug(0x7E5A, 0x3450, std::make_shared<TestDevice>(), false);
  period();
  ASSERT_TRUE(waitUntil([&] { return attachCount() == 1; }));
  backend_->unplug(a, false);
  // Both changes fall between two enumerations: there is one device with the same ids before and
  // after, and only the path tells them apart.
  std::string b = backend_->plug(0x7E5A, 0x3450, std::make_shared<TestDevice>(), false);
  period();
  ASSERT_TRUE(waitUntil([&] { return attachCount() == 2; }));
  EXPECT_EQ(removedPaths(), std::vector<std::string> {a});
  EXPECT_EQ(attachedPaths()[1], b);
}

TEST_F(HidListenerTest, WritesAreCheckedSerialisedAndTimedOut) {
  OutputCapture out;
  platform::ManualTimerService& timers = timers_;
  platform::setTimerService(&timers);
  start();
  auto device = std::make_shared<TestDevice>();
  backend_->plug(0x7E5A, 0x3450, device);
  ASSERT_TRUE(waitUntil([&] { return attachCount() == 1; }));
  HidDeviceEntry* entry = attachedEntry(0);

  uint8_t big[kHidReportSize + 1] = {};
  // One byte over the limit is refused before the device sees it; 64 is the longest write allowed.
  EXPECT_FALSE(WriteHidReport(entry, big, 65));
  EXPECT_NE(out.log().find("\n\tWriteHidReport failed - len is greater than max report size\n"), std::string::npos);
  EXPECT_TRUE(device->written().empty());
  EXPECT_TRUE(WriteHidReport(entry, big, 64));

  // Four threads writing to one device never meet inside it.
  std::vector<std::thread> writers;
  for (int t = 0; t < 4; ++t) {
    writers.emplace_back([&] {
      for (int i = 0; i < 25; ++i) EXPECT_TRUE(WriteHidReport(entry, big, 64));
    });
  }
  for (std::thread& t : writers) t.join();
  EXPECT_FALSE(device->overlapped_);
  // One write from before the threads plus 4 times 25 makes 101, so none was lost or repeated.
  EXPECT_EQ(device->written().size(), 101u);

  // A device that takes no report: the write gives up after 5 seconds.
  device->stalled_ = true;
  // Runs on a thread of its own because the write blocks until this thread moves virtual time.
  auto write = std::async(std::launch::async, [&] { return WriteHidReport(entry, big, 64); });
  // The listener's period and the write's time-out.
  ASSERT_TRUE(waitUntil([&] { return timers.pending() >= 2; }));
  // One millisecond short of the limit the write must still be waiting. The 20 ms of real time
  // below give a write that ended too early the chance to show it.
  timers.advance(kHidWriteTimeoutMs - 1);
  EXPECT_EQ(write.wait_for(std::chrono::milliseconds(20)), std::future_status::timeout);
  timers.advance(1);
  EXPECT_FALSE(write.get());
  EXPECT_NE(out.log().find("\n\tWriteHidReport: failed - timeout\n"), std::string::npos);
  // The device stays in the table.
  device->stalled_ = false;
  EXPECT_TRUE(WriteHidReport(entry, big, 64));
  destroyHidListener(listener_);
  listener_ = nullptr;
}

TEST_F(HidListenerTest, DestroyClosesTheDevicesWithoutRemoveCallbacks) {
  OutputCapture out;
  start();
  std::string path = backend_->plug(0x7E5A, 0x3450, std::make_shared<TestDevice>());
  ASSERT_TRUE(waitUntil([&] { return attachCount() == 1; }));
  destroyHidListener(listener_);
  listener_ = nullptr;
  // Checked without polling: the device has to be closed by the time destroyHidListener() returns.
  EXPECT_FALSE(backend_->isOpen(path));
  EXPECT_EQ(removeCount(), 0u);
  // A notification after the listener is gone only logs.
  onHidDeviceChange(0x8000, 7);
  backend_->notify();
  EXPECT_NE(out.log().find("Hid Notification wParam:8000 lParam:7\n"), std::string::npos);
}

// Runs in a child process, because the changed user and thread limit must not affect the other
// tests. Return values 1 to 6 name the step that failed, and kChildSkip means the setting could
// not be made.
TEST_F(HidListenerTest, ThreadsTheSystemRefusesAreLoggedAndTheDeviceIsTriedAgain) {
  if (!canBecomeOwnUser()) GTEST_SKIP() << "needs root to lower a thread limit";
  int rc = inChild([&] {
    platform::RealTimerService timers;  // the child's own, with its thread
    platform::setTimerService(&timers);
    OutputCapture out;
    // Linux counts RLIMIT_NPROC over all threads of a user, so a user of its own makes this
    // process's thread count the whole count.
    if (!becomeOwnUser()) return kChildSkip;
    rlimit before {};
    getrlimit(RLIMIT_NPROC, &before);
    rlimit low = before;
    // With the limit at the present number of threads, the very next one is refused. Only the soft
    // limit is lowered, so it can be raised again below.
    low.rlim_cur = static_cast<rlim_t>(threadsOfThisProcess());
    if (setrlimit(RLIMIT_NPROC, &low) != 0) return kChildSkip;
    // No thread to find devices with: no listener.
    if (createHidListener(kIds, onData, onAttach, onRemove, this) != nullptr) return 1;
    if (out.logCount("no thread to find devices") != 1) return 2;
    // Room for the listener's thread alone: the device's read thread is
    // refused, and the device is tried again once threads can be had.
    low.rlim_cur = static_cast<rlim_t>(threadsOfThisProcess() + 1);
    setrlimit(RLIMIT_NPROC, &low);
    listener_ = createHidListener(kIds, onData, onAttach, onRemove, this);
    if (!listener_) return 3;
    auto device = std::make_shared<TestDevice>();
    backend_->plug(0x7E5A, 0x3460, device);
    if (!waitUntil([&] { return out.logCount("no read thread for") >= 1; })) return 4;
    if (attachCount() != 0) return 5;
    setrlimit(RLIMIT_NPROC, &before);
    // The limit allows 5 seconds of real time, more than two enumeration periods, because no
    // notification announces that threads can be had again.
    if (!waitUntil([&] { return attachCount() == 1; }, 5000)) return 6;
    destroyHidListener(listener_);
    listener_ = nullptr;
    platform::setTimerService(nullptr);
    return 0;
  });
  if (rc == kChildSkip) GTEST_SKIP() << "the identity or the thread limit cannot be changed here";
  EXPECT_EQ(rc, 0);
}

TEST(HidDump, FormatsBytesAndText) {
  const uint8_t bytes[] = {'A', 0x00, 0x7F, 0x80, ' '};
  // Each byte is a space and two hex digits; after two more spaces comes the text. 0x00 and 0x80
  // show as dots, while 0x7F is passed through as it is.
  EXPECT_STREQ(hexDump(5, bytes), " 41 00 7f 80 20  A.\x7f. ");
  EXPECT_STREQ(hexDump(0, bytes), "");
}

}  // namespace
