#pragma once
// Helpers of the HID tests: log capture and waiting for conditions that
// other threads bring about.

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "platform/debug_output.h"
#include "platform/timer_service.h"

// Collects what the QEL log and the console receive while it lives.
class OutputCapture {
 public:
  OutputCapture() {
    platform::setDebugOutputHandler([this](std::string_view t) { add(log_, t); });
    platform::setConsoleOutputHandler([this](std::string_view t) { add(console_, t); });
  }
  ~OutputCapture() {
    platform::setDebugOutputHandler({});
    platform::setConsoleOutputHandler({});
  }
  std::string log() const {
    std::lock_guard<std::mutex> g(mutex_);
    return log_;
  }
  std::string console() const {
    std::lock_guard<std::mutex> g(mutex_);
    return console_;
  }
  size_t logCount(std::string_view line) const {
    std::lock_guard<std::mutex> g(mutex_);
    size_t n = 0;
    for (size_t at = log_.find(line); at != std::string::npos; at = log_.find(line, at + 1)) ++n;
    return n;
  }

 private:
  void add(std::string& to, std::string_view t) {
    std::lock_guard<std::mutex> g(mutex_);
    to.append(t);
  }
  mutable std::mutex mutex_;
  std::string log_;
  std::string console_;
};

// Polls the condition until it holds or the (generous) limit of real time
// has passed.
inline bool waitUntil(const std::function<bool()>& condition, int limitMs = 10000) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Moves virtual time on in steps until the condition holds; false when it
// still does not after maxMs of virtual time.
inline bool advanceUntil(platform::ManualTimerService& timers, const std::function<bool()>& condition,
                         int64_t stepMs, int64_t maxMs) {
  for (int64_t done = 0;; done += stepMs) {
    // Let the threads that the last step woke get on before looking.
    for (int i = 0; i < 20 && !condition(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (condition()) return true;
    if (done >= maxMs) return false;
    timers.advance(stepMs);
  }
}
