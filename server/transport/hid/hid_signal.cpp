/*
 * Keeps an event as a flag guarded by a mutex and a condition variable, in a state shared by
 * copies of the signal and by pending timers. A timed wait becomes an untimed condition wait plus
 * a one-shot timer that raises a second flag under the same mutex. Whichever flag comes first ends
 * the wait.
 */
#include "server/transport/hid/hid_signal.h"

#include <condition_variable>
#include <mutex>

#include "platform/timer_service.h"

struct HidSignal::State {
  std::mutex mutex;
  std::condition_variable cv;
  bool set = false;
  bool manual = false;
};

HidSignal::HidSignal(Reset reset, bool initiallySet) : state_(std::make_shared<State>()) {
  state_->manual = reset == Reset::kManual;
  state_->set = initiallySet;
}

void HidSignal::set() {
  std::lock_guard<std::mutex> g(state_->mutex);
  state_->set = true;
  // Wakes all waiters even for an auto-reset signal: the first to retake the mutex clears the
  // flag, and the others find it false and wait on.
  state_->cv.notify_all();
}

void HidSignal::reset() {
  std::lock_guard<std::mutex> g(state_->mutex);
  state_->set = false;
}

bool HidSignal::isSet() const {
  std::lock_guard<std::mutex> g(state_->mutex);
  return state_->set;
}

bool HidSignal::wait(uint32_t ms) const {
  std::shared_ptr<State> s = state_;
  auto consume = [&s] {
    if (!s->manual) s->set = false;
    return true;
  };
  {
    std::lock_guard<std::mutex> g(s->mutex);
    if (s->set) return consume();
    if (ms == 0) return false;
  }
  if (ms == kForever) {
    std::unique_lock<std::mutex> lk(s->mutex);
    s->cv.wait(lk, [&s] { return s->set; });
    return consume();
  }
  // The time-out is a one-shot timer that wakes this wait; the timer keeps
  // the state alive, so it may fire after the wait has returned.
  auto expired = std::make_shared<bool>(false);
  platform::TimerService& timers = platform::timerService();
  platform::TimerService::Id timer = timers.schedule(ms, 0, [s, expired] {
    std::lock_guard<std::mutex> g(s->mutex);
    *expired = true;
    s->cv.notify_all();
  });
  bool signalled;
  {
    std::unique_lock<std::mutex> lk(s->mutex);
    if (timer == 0) {
      // No timer could be made: fall back to the steady clock.
      signalled = s->cv.wait_for(lk, std::chrono::milliseconds(ms), [&s] { return s->set; });
    } else {
      s->cv.wait(lk, [&s, &expired] { return s->set || *expired; });
      // Only the signal's flag decides the result, so a signal set together with the time-out
      // still counts.
      signalled = s->set;
    }
    if (signalled) consume();
  }
  // Cancelled after the mutex is released, because the timer's callback locks it too.
  if (timer != 0) timers.cancel(timer);
  return signalled;
}

void hidSleep(uint32_t ms) {
  HidSignal never;
  never.wait(ms);
}
