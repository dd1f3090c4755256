#include "platform/timer_service.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <exception>
#include <string>

#include "platform/debug_output.h"

namespace platform {

namespace {
std::atomic<TimerService*> gOverride {nullptr};

constexpr size_t kMaxWorkers = 64;
// While no thread runs callbacks and none can be made, the timer thread
// tries again this often.
constexpr auto kWorkerRetry = std::chrono::milliseconds(20);
}  // namespace

TimerService& timerService() {
  if (TimerService* s = gOverride.load(std::memory_order_acquire)) return *s;
  // Never destroyed: timers may be used until the process ends.
  static RealTimerService* real = new RealTimerService();
  return *real;
}

void setTimerService(TimerService* service) { gOverride.store(service, std::memory_order_release); }

// ---------------------------------------------------------------------------
// RealTimerService

struct RealTimerService::Entry {
  Id id = 0;
  uint32_t period = 0;
  Callback cb;
  bool running = false;
  bool cancelled = false;
  bool firePending = false;  // fell due while its callback was running
};

RealTimerService::RealTimerService() {
  std::lock_guard<std::mutex> g(mutex_);
  startTimerThreadLocked();
}

// The system may refuse a thread (its thread limit, memory): the service
// then makes no timers until a thread can be had, and says so once.
bool RealTimerService::startTimerThreadLocked() {
  if (timerThread_.joinable()) return true;
  try {
    timerThread_ = std::thread([this] { timerThread(); });
    timerThreadRefused_ = false;
    return true;
  } catch (const std::exception& e) {
    if (!timerThreadRefused_)
      debugOutput(std::string("Timer service: no thread for the timers (") + e.what() +
                  "), timers are refused until one can be made\n");
    timerThreadRefused_ = true;
    return false;
  }
}

bool RealTimerService::addWorkerLocked() {
  try {
    workers_.emplace_back([this] { workerThread(); });
    workerRefused_ = false;
    return true;
  } catch (const std::exception& e) {
    if (!workerRefused_)
      debugOutput(std::string("Timer service: no thread for a timer callback (") + e.what() +
                  "), it runs when a thread is free or can be made\n");
    workerRefused_ = true;
    return false;
  }
}

RealTimerService::~RealTimerService() {
  std::map<Id, std::shared_ptr<Entry>> dropped;
  {
    std::lock_guard<std::mutex> g(mutex_);
    stopping_ = true;
    for (auto& [id, e] : entries_) e->cancelled = true;
    deadlines_.clear();
    ready_.clear();
  }
  timerCv_.notify_all();
  workCv_.notify_all();
  if (timerThread_.joinable()) timerThread_.join();
  for (auto& w : workers_) w.join();
  std::lock_guard<std::mutex> g(mutex_);
  dropped.swap(entries_);
}

int64_t RealTimerService::nowMs() const {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Deadlines are kept in microseconds, so a timer never fires before its due
// time has fully passed.
static int64_t nowUs() {
  using namespace std::chrono;
  return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

TimerService::Id RealTimerService::schedule(uint32_t dueMs, uint32_t periodMs, Callback cb) {
  auto e = std::make_shared<Entry>();
  e->period = periodMs;
  e->cb = std::move(cb);
  {
    std::lock_guard<std::mutex> g(mutex_);
    if (stopping_ || !startTimerThreadLocked()) return 0;
    e->id = nextId_++;
    entries_[e->id] = e;
    deadlines_.emplace(nowUs() + int64_t {dueMs} * 1000, e->id);
  }
  timerCv_.notify_all();
  return e->id;
}

bool RealTimerService::cancel(Id id) {
  std::shared_ptr<Entry> dropped;  // released outside the lock
  std::lock_guard<std::mutex> g(mutex_);
  auto it = entries_.find(id);
  if (it == entries_.end() || it->second->cancelled) return false;
  it->second->cancelled = true;
  if (!it->second->running) {
    dropped = std::move(it->second);
    entries_.erase(it);
  }
  // A running callback's entry goes when the callback returns; stale
  // deadlines of cancelled timers are skipped by the timer thread.
  return true;
}

void RealTimerService::dispatchLocked(const std::shared_ptr<Entry>& e) {
  e->running = true;
  ready_.push_back(e);
  // Without an idle worker a new one is made; when the system refuses it,
  // a busy worker takes the callback once it is free, or the timer thread
  // makes a worker as soon as it can.
  if (idleWorkers_ == 0 && workers_.size() < kMaxWorkers && addWorkerLocked()) return;
  workCv_.notify_one();
}

void RealTimerService::timerThread() {
  std::unique_lock<std::mutex> lk(mutex_);
  while (!stopping_) {
    // Callbacks that fell due while no worker could be made.
    const bool stuck = !ready_.empty() && workers_.empty() && !addWorkerLocked();
    if (deadlines_.empty()) {
      if (stuck)
        timerCv_.wait_for(lk, kWorkerRetry);
      else
        timerCv_.wait(lk);
      continue;
    }
    auto first = deadlines_.begin();
    int64_t now = nowUs();
    if (first->first > now) {
      auto wait = std::chrono::microseconds(first->first - now);
      timerCv_.wait_for(lk, stuck ? std::min<std::chrono::microseconds>(wait, kWorkerRetry) : wait);
      continue;
    }
    Id id = first->second;
    int64_t due = first->first;
    deadlines_.erase(first);
    auto it = entries_.find(id);
    if (it == entries_.end() || it->second->cancelled) continue;
    auto e = it->second;
    if (e->period > 0) {
      // Next firing counts from this deadline, not from when it ran, so a
      // periodic timer keeps its rhythm; missed periods are not repeated.
      int64_t period = int64_t {e->period} * 1000;
      int64_t next = due + period;
      if (next <= now) next = now + period;
      deadlines_.emplace(next, id);
    }
    if (e->running) {
      e->firePending = true;
    } else {
      dispatchLocked(e);
    }
  }
}

void RealTimerService::workerThread() {
  std::unique_lock<std::mutex> lk(mutex_);
  for (;;) {
    while (ready_.empty() && !stopping_) {
      ++idleWorkers_;
      workCv_.wait(lk);
      --idleWorkers_;
    }
    if (stopping_) return;
    auto e = ready_.front();
    ready_.erase(ready_.begin());
    lk.unlock();
    if (e->cb) e->cb();
    finished(e);
    lk.lock();
  }
}

void RealTimerService::finished(const std::shared_ptr<Entry>& e) {
  std::shared_ptr<Entry> dropped;
  std::lock_guard<std::mutex> g(mutex_);
  e->running = false;
  if (e->cancelled || e->period == 0) {
    auto it = entries_.find(e->id);
    if (it != entries_.end() && it->second == e) {
      dropped = std::move(it->second);
      entries_.erase(it);
    }
    return;
  }
  if (e->firePending && !stopping_) {
    e->firePending = false;
    dispatchLocked(e);
  }
}

// ---------------------------------------------------------------------------
// ManualTimerService

TimerService::Id ManualTimerService::schedule(uint32_t dueMs, uint32_t periodMs, Callback cb) {
  std::lock_guard<std::mutex> g(mutex_);
  Id id = nextId_++;
  entries_[id] = Entry {now_ + dueMs, periodMs, std::make_shared<Callback>(std::move(cb))};
  return id;
}

bool ManualTimerService::cancel(Id id) {
  std::shared_ptr<Callback> dropped;
  std::lock_guard<std::mutex> g(mutex_);
  auto it = entries_.find(id);
  if (it == entries_.end()) return false;
  dropped = std::move(it->second.cb);
  entries_.erase(it);
  return true;
}

int64_t ManualTimerService::nowMs() const {
  std::lock_guard<std::mutex> g(mutex_);
  return now_;
}

size_t ManualTimerService::pending() const {
  std::lock_guard<std::mutex> g(mutex_);
  return entries_.size();
}

void ManualTimerService::advance(int64_t ms) {
  int64_t target;
  {
    std::lock_guard<std::mutex> g(mutex_);
    target = now_ + ms;
  }
  for (;;) {
    std::shared_ptr<Callback> cb;
    {
      std::lock_guard<std::mutex> g(mutex_);
      auto best = entries_.end();
      for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        if (it->second.due <= target && (best == entries_.end() || it->second.due < best->second.due))
          best = it;
      }
      if (best == entries_.end()) {
        now_ = target;
        return;
      }
      now_ = std::max(now_, best->second.due);
      cb = best->second.cb;  // kept alive while it runs, even if cancelled
      if (best->second.period > 0) {
        best->second.due += best->second.period;
      } else {
        entries_.erase(best);
      }
    }
    if (*cb) (*cb)();
  }
}

}  // namespace platform
