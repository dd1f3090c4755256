#include "tools/quintarasim/quintara_bridge.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Sends the answers' pieces to the host one report per interval, on a
// thread of its own, so that the host's writes are never held up by them.
// It also tells the meter when the host has paused in the middle of a
// command that may end at a pause.
struct QuintaraBridgeMeter::Pacer {
  using Clock = std::chrono::steady_clock;
  using PauseHandler = std::function<std::vector<std::string>()>;

  Pacer(std::weak_ptr<BridgeMeterSim> device, uint32_t intervalUs, PauseHandler onPause)
      : device_(std::move(device)), interval_(intervalUs), onPause_(std::move(onPause)) {
    thread_ = std::thread([this] { run(); });
  }
  ~Pacer() {
    {
      std::lock_guard<std::mutex> g(mutex_);
      stop_ = true;
    }
    cv_.notify_all();
    thread_.join();
  }

  void queue(std::vector<std::string> pieces) {
    {
      std::lock_guard<std::mutex> g(mutex_);
      for (std::string& p : pieces) pieces_.push_back(std::move(p));
    }
    cv_.notify_all();
  }

  // A line came and the meter waits for more that may not come: it hears
  // of the pause once the host has sent nothing for kQuintaraHostPause.
  void armPause() {
    {
      std::lock_guard<std::mutex> g(mutex_);
      pauseArmed_ = true;
      pauseDue_ = Clock::now() + kQuintaraHostPause;
    }
    cv_.notify_all();
  }

  void run() {
    Clock::time_point next = Clock::now();
    for (;;) {
      std::string piece;
      {
        std::unique_lock<std::mutex> lk(mutex_);
        while (!stop_ && pieces_.empty()) {
          if (!pauseArmed_) {
            cv_.wait(lk);
            continue;
          }
          if (Clock::now() < pauseDue_) {
            cv_.wait_until(lk, pauseDue_);
            continue;
          }
          pauseArmed_ = false;
          lk.unlock();
          // The meter itself checks that no line came meanwhile.
          std::vector<std::string> answer = onPause_();
          lk.lock();
          for (std::string& p : answer) pieces_.push_back(std::move(p));
        }
        if (stop_) return;
        piece = std::move(pieces_.front());
        pieces_.pop_front();
      }
      for (size_t at = 0; at < piece.size(); at += kQuintaraReportPayload) {
        // The next report slot, but never one that has passed: an idle
        // meter does not save up reports.
        next = std::max(next, Clock::now());
        std::this_thread::sleep_until(next);
        std::shared_ptr<BridgeMeterSim> device = device_.lock();
        if (!device) return;
        device->sendData(std::string_view(piece).substr(at, kQuintaraReportPayload));
        ++reports_;
        next += std::chrono::microseconds(interval_);
      }
    }
  }

  std::weak_ptr<BridgeMeterSim> device_;
  const uint32_t interval_;
  const PauseHandler onPause_;
  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<std::string> pieces_;
  bool pauseArmed_ = false;
  Clock::time_point pauseDue_ {};
  bool stop_ = false;
  std::atomic<uint64_t> reports_ {0};
  std::thread thread_;
};

QuintaraBridgeMeter::QuintaraBridgeMeter(std::shared_ptr<QuintaraMeterSim> meter, uint32_t reportIntervalUs)
    : meter_(std::move(meter)) {
  BridgeMeterSim::Options options;
  options.identity = "QUINTARA " + meter_->serial();
  device_ = std::make_shared<BridgeMeterSim>(options);
  std::shared_ptr<QuintaraMeterSim> sim = meter_;
  pacer_ = std::make_shared<Pacer>(device_, reportIntervalUs,
                                   [sim] { return sim->hostPaused(kQuintaraHostPause); });
  std::weak_ptr<Pacer> pacer = pacer_;
  device_->setResponder([sim, pacer](const std::string& line) -> std::string {
    std::vector<std::string> pieces = sim->answer(line);
    const bool waits = sim->awaitsPause();
    if (auto p = pacer.lock()) {
      p->queue(std::move(pieces));
      if (waits) p->armPause();
    }
    return {};
  });
}

QuintaraBridgeMeter::~QuintaraBridgeMeter() {
  pacer_.reset();
  device_->setResponder(nullptr);
}

uint64_t QuintaraBridgeMeter::reportsSent() const { return pacer_ ? pacer_->reports_.load() : 0; }
