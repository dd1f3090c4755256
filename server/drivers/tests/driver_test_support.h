#pragma once
// Shared by the driver tests: a manual clock that the drivers' ticks run on,
// and a scripted transport whose family callback makes a driver for each
// device that attaches and deletes it when the device goes.

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "platform/timer_service.h"
#include "server/drivers/meter_driver.h"
#include "server/transport/scripted_transport.h"

namespace drivertest {

// Runs driver time on a manual clock: ticks(n) is n periods of the driver's
// tick. Must be made before the drivers (their tick timers stay with the
// clock that made them).
class ManualClock {
 public:
  ManualClock() { platform::setTimerService(&clock_); }
  ~ManualClock() { platform::setTimerService(nullptr); }
  void ticks(int n) { clock_.advance(static_cast<int64_t>(n) * kDriverTickMs); }
  void advanceMs(int64_t ms) { clock_.advance(ms); }

 private:
  platform::ManualTimerService clock_;
};

// A family on a scripted transport: attach makes a driver with make(id),
// remove reports nothing and deletes the driver; every event then goes to
// MeterDriver::TransportEventHandler.
class ScriptedFamily {
 public:
  using Maker = std::function<std::shared_ptr<MeterDriver>(int32_t deviceId, QELTransportManager* transport)>;

  explicit ScriptedFamily(Maker make) : make_(std::move(make)) {
    transport.SetEventCallback([this](int32_t id, int32_t ev, int32_t v, int32_t v2) {
      if (ev == kTransportAttach) make_(id, &transport);
      if (ev == kTransportRemove) {
        if (auto d = MeterDriver::findDriverByDevice(&transport, id)) MeterDriver::removeDriver(d.get());
      }
      MeterDriver::TransportEventHandler(&transport, id, ev, v, v2);
    });
    transport.Start(kQuintaraDeviceTable);
  }
  ~ScriptedFamily() { transport.Stop(); }

  template <class D>
  std::shared_ptr<D> driverOf(int32_t deviceId) {
    return std::static_pointer_cast<D>(MeterDriver::findDriverByDevice(&transport, deviceId));
  }

  ScriptedTransport transport;

 private:
  Maker make_;
};

}  // namespace drivertest
