#pragma once
// Timers: one-shot and periodic, with callbacks on pool threads.
//
// One timer thread keeps the deadlines; due callbacks run on worker threads,
// so a slow callback never delays another timer. A timer's callback never
// runs twice at once: a periodic timer that is still busy when it is due
// again fires once more when the running callback returns.
//
// cancel() never waits for a running callback, so a callback may cancel its
// own timer. The callback object is destroyed only when it cannot run any
// more: after cancel() and after the callback that is running has returned.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace platform {

class TimerService {
 public:
  using Callback = std::function<void()>;
  using Id = uint64_t;

  virtual ~TimerService() = default;

  // Runs cb dueMs from now and then, when periodMs > 0, every periodMs.
  // Returns 0 when the timer could not be made (also when the system
  // refuses the service a thread).
  virtual Id schedule(uint32_t dueMs, uint32_t periodMs, Callback cb) = 0;

  // Stops the timer. Returns false for an unknown or ended timer.
  virtual bool cancel(Id id) = 0;

  // Milliseconds on this service's clock.
  virtual int64_t nowMs() const = 0;
};

// The process-wide service that the rest of the system uses.
TimerService& timerService();

// Test seam: makes service the process-wide one (nullptr restores the real
// one). Timers already made stay with the service that made them.
void setTimerService(TimerService* service);

// Real time on a steady clock.
class RealTimerService : public TimerService {
 public:
  RealTimerService();
  ~RealTimerService() override;  // cancels every timer and joins its threads

  Id schedule(uint32_t dueMs, uint32_t periodMs, Callback cb) override;
  bool cancel(Id id) override;
  int64_t nowMs() const override;

 private:
  struct Entry;
  void timerThread();
  void workerThread();
  void dispatchLocked(const std::shared_ptr<Entry>& e);
  bool startTimerThreadLocked();
  bool addWorkerLocked();
  void finished(const std::shared_ptr<Entry>& e);

  mutable std::mutex mutex_;
  std::condition_variable timerCv_;
  std::condition_variable workCv_;
  bool stopping_ = false;
  Id nextId_ = 1;
  std::map<Id, std::shared_ptr<Entry>> entries_;
  std::multimap<int64_t, Id> deadlines_;  // microseconds on the steady clock
  std::vector<std::shared_ptr<Entry>> ready_;
  size_t idleWorkers_ = 0;
  bool workerRefused_ = false;
  bool timerThreadRefused_ = false;
  std::vector<std::thread> workers_;
  std::thread timerThread_;
};

// Virtual time for tests: nothing happens until advance(), which runs every
// callback that falls due, in deadline order, on the calling thread.
class ManualTimerService : public TimerService {
 public:
  Id schedule(uint32_t dueMs, uint32_t periodMs, Callback cb) override;
  bool cancel(Id id) override;
  int64_t nowMs() const override;

  // Moves the clock forward by ms, running what falls due on the way.
  void advance(int64_t ms);
  // Number of live timers.
  size_t pending() const;

 private:
  struct Entry {
    int64_t due = 0;
    uint32_t period = 0;
    std::shared_ptr<Callback> cb;
  };
  mutable std::mutex mutex_;
  int64_t now_ = 0;
  Id nextId_ = 1;
  std::map<Id, Entry> entries_;
};

}  // namespace platform
