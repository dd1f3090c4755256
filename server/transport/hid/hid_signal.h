#pragma once
// HidSignal: an event that threads wait on, with time-outs measured on the
// process's timer service (platform/timer_service.h), so that tests can run
// the long waits of the HID layer (credit waits, write time-outs, the
// re-enumeration period) on virtual time.
//
// A manual-reset signal stays set until reset(); an auto-reset signal is
// consumed by the one wait that sees it. Copies share one signal, so a waiter
// may keep a copy while the owner drops its own.

#include <cstdint>
#include <memory>

class HidSignal {
 public:
  enum class Reset { kManual, kAuto };
  static constexpr uint32_t kForever = 0xFFFFFFFFu;

  explicit HidSignal(Reset reset = Reset::kAuto, bool initiallySet = false);

  void set();
  void reset();
  bool isSet() const;

  // True when the signal was (or became) set within ms milliseconds of the
  // timer service's clock; kForever waits without limit.
  bool wait(uint32_t ms) const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

// Sleeps ms milliseconds of the timer service's clock.
void hidSleep(uint32_t ms);
