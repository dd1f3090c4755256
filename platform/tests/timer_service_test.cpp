/*
 * Tests a timer service that runs callbacks on real time and one whose clock moves only through
 * advance(). The real-time tests talk to their callbacks through atomics, poll with waitFor()
 * until something has happened, and in several cases then sleep for a while to catch a call that
 * should not come. The manual tests need no waiting, as due callbacks have run by the time
 * advance() returns.
 */
#include "platform/timer_service.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace std::chrono_literals;
using platform::ManualTimerService;
using platform::RealTimerService;

namespace {

// Returns as soon as pred holds, so a long limit costs time only on failure. The check after the
// loop catches a change during the last sleep.
template <typename Pred>
bool waitFor(Pred pred, std::chrono::milliseconds limit = 3000ms) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (pred()) return true;
    std::this_thread::sleep_for(2ms);
  }
  return pred();
}

}  // namespace

TEST(RealTimerService, OneShotFiresOnceAfterItsDueTime) {
  RealTimerService s;
  std::atomic<int> calls {0};
  auto start = std::chrono::steady_clock::now();
  std::atomic<int64_t> firedAfterMs {-1};
  s.schedule(50, 0, [&] {
    firedAfterMs = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
                       .count();
    ++calls;
  });
  ASSERT_TRUE(waitFor([&] { return calls == 1; }));
  std::this_thread::sleep_for(120ms);
  EXPECT_EQ(calls, 1);
  EXPECT_GE(firedAfterMs, 50);
}

TEST(RealTimerService, PeriodicRepeatsUntilCancelled) {
  RealTimerService s;
  std::atomic<int> calls {0};
  auto id = s.schedule(10, 10, [&] { ++calls; });
  ASSERT_TRUE(waitFor([&] { return calls >= 3; }));
  EXPECT_TRUE(s.cancel(id));
  std::this_thread::sleep_for(30ms);  // a callback may have been running
  int after = calls;
  std::this_thread::sleep_for(60ms);
  EXPECT_EQ(calls, after);
  EXPECT_FALSE(s.cancel(id));
}

TEST(RealTimerService, CallbackMayCancelItsOwnTimer) {
  RealTimerService s;
  std::atomic<int> calls {0};
  std::atomic<platform::TimerService::Id> id {0};
  id = s.schedule(5, 5, [&] {
    ++calls;
    s.cancel(id);
  });
  ASSERT_TRUE(waitFor([&] { return calls >= 1; }));
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(calls, 1);
}

TEST(RealTimerService, CancelDoesNotWaitForARunningCallbackAndKeepsItsStateAlive) {
  RealTimerService s;
  std::atomic<bool> inside {false}, release {false}, finished {false};
  auto state = std::make_shared<int>(42);
  std::weak_ptr<int> watch = state;
  // The callback owns state by value; after the reset below it is the sole owner, so watch expires
  // when the callback object is destroyed.
  auto id = s.schedule(1, 0, [&, state] {
    inside = true;
    while (!release) std::this_thread::sleep_for(1ms);
    EXPECT_EQ(*state, 42);  // still alive although cancelled
    finished = true;
  });
  state.reset();
  ASSERT_TRUE(waitFor([&] { return inside.load(); }));
  auto before = std::chrono::steady_clock::now();
  s.cancel(id);
  // The callback cannot end before release is set, so a cancel() that waited for it would hang,
  // not just be slow.
  EXPECT_LT(std::chrono::steady_clock::now() - before, 100ms);
  EXPECT_FALSE(watch.expired());
  release = true;
  ASSERT_TRUE(waitFor([&] { return finished.load(); }));
  // The callback object is destroyed once it has returned.
  EXPECT_TRUE(waitFor([&] { return watch.expired(); }));
}

TEST(RealTimerService, SlowCallbackDoesNotDelayAnotherTimer) {
  RealTimerService s;
  std::atomic<bool> release {false};
  std::atomic<int> quick {0};
  s.schedule(1, 0, [&] {
    while (!release) std::this_thread::sleep_for(1ms);
  });
  s.schedule(20, 0, [&] { ++quick; });
  EXPECT_TRUE(waitFor([&] { return quick == 1; }, 1000ms));
  release = true;
}

TEST(RealTimerService, PeriodicCallbackNeverOverlapsItself) {
  RealTimerService s;
  std::atomic<int> running {0}, maxRunning {0}, calls {0};
  // Each run takes 5 ms against a period of 1 ms, so the next is due while one is still running.
  auto id = s.schedule(1, 1, [&] {
    int now = ++running;
    maxRunning = std::max(maxRunning.load(), now);
    std::this_thread::sleep_for(5ms);
    --running;
    ++calls;
  });
  ASSERT_TRUE(waitFor([&] { return calls >= 5; }));
  s.cancel(id);
  EXPECT_EQ(maxRunning, 1);
}

TEST(ManualTimerService, RunsDueCallbacksInDeadlineOrderOnAdvance) {
  ManualTimerService s;
  std::vector<int> order;
  s.schedule(300, 0, [&] { order.push_back(3); });
  s.schedule(100, 0, [&] { order.push_back(1); });
  auto periodic = s.schedule(200, 200, [&] { order.push_back(2); });
  s.advance(99);
  EXPECT_TRUE(order.empty());
  // Due in turn: 1 at 100, 2 at 200, 3 at 300, then 2 again at 400 and 600; a deadline equal to
  // the new time counts.
  s.advance(501);  // to 600
  EXPECT_EQ(order, (std::vector<int> {1, 2, 3, 2, 2}));
  EXPECT_EQ(s.nowMs(), 600);
  EXPECT_TRUE(s.cancel(periodic));
  EXPECT_EQ(s.pending(), 0u);
}

TEST(ManualTimerService, CallbackMayScheduleAndCancelDuringAdvance) {
  ManualTimerService s;
  int later = 0;
  platform::TimerService::Id self = 0;
  // The new timer must still run within the same advance(100). Were the cancelled one to run again
  // at 20, later would reach 2.
  self = s.schedule(10, 10, [&] {
    s.cancel(self);
    s.schedule(5, 0, [&] { ++later; });
  });
  s.advance(100);
  EXPECT_EQ(later, 1);
  EXPECT_EQ(s.pending(), 0u);
}
