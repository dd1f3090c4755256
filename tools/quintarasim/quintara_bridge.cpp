#include "tools/quintarasim/quintara_bridge.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Sends the answers' pieces to the host one report per interval, on a
// thread of its own, so that the host's writes are never held up by them.
struct QuintaraBridgeMeter::Pacer {
  Pacer(std::weak_ptr<BridgeMeterSim> device, uint32_t intervalUs) : device_(std::move(device)), interval_(intervalUs) {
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

  void run() {
    using Clock = std::chrono::steady_clock;
    Clock::time_point next = Clock::now();
    for (;;) {
      std::string piece;
      {
        std::unique_lock<std::mutex> lk(mutex_);
        cv_.wait(lk, [this] { return stop_ || !pieces_.empty(); });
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
  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<std::string> pieces_;
  bool stop_ = false;
  std::atomic<uint64_t> reports_ {0};
  std::thread thread_;
};

QuintaraBridgeMeter::QuintaraBridgeMeter(std::shared_ptr<QuintaraMeterSim> meter, uint32_t reportIntervalUs)
    : meter_(std::move(meter)) {
  BridgeMeterSim::Options options;
  options.identity = "QUINTARA " + meter_->serial();
  device_ = std::make_shared<BridgeMeterSim>(options);
  pacer_ = std::make_shared<Pacer>(device_, reportIntervalUs);
  std::weak_ptr<Pacer> pacer = pacer_;
  std::shared_ptr<QuintaraMeterSim> sim = meter_;
  device_->setResponder([sim, pacer](const std::string& line) -> std::string {
    std::vector<std::string> pieces = sim->answer(line);
    if (auto p = pacer.lock()) p->queue(std::move(pieces));
    return {};
  });
}

QuintaraBridgeMeter::~QuintaraBridgeMeter() {
  pacer_.reset();
  device_->setResponder(nullptr);
}

uint64_t QuintaraBridgeMeter::reportsSent() const { return pacer_ ? pacer_->reports_.load() : 0; }
