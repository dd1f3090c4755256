#pragma once
// The family of the current meters: its prefs (launch path, auto-launch,
// "disable"), its HID serial bridge transport, made once, and the transport
// callback that makes a QuintaraDriver for each meter that attaches, hands
// it the image events of its meter, and deletes it when the meter goes.
//
// Test-only: when the environment variable QEL_SIMULATED_METERS names a
// folder, the process-wide family start first hands the folder to the
// simulation hook, which a build for tests links in (the simulated meters of
// tools/quintarasim): every ".qel" file in the folder is then a simulated
// meter on the bridge. Without the variable nothing of this is reached.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "server/drivers/meter_driver.h"
#include "server/transport/qel_transport.h"

inline constexpr const char* kSimulatedMetersVariable = "QEL_SIMULATED_METERS";

class QuintaraFamily {
 public:
  using TransportFactory = std::function<std::unique_ptr<QELTransportManager>()>;

  // The family makes its transport with the factory (the HID serial bridge
  // by default) and reads its prefs file from prefsFolder (with its trailing
  // '/'; the program folder when empty).
  explicit QuintaraFamily(TransportFactory factory = {}, std::string prefsFolder = {});
  // Stops the transport (removing its meters) and deletes it. The
  // process-wide family is never destroyed.
  ~QuintaraFamily();
  QuintaraFamily(const QuintaraFamily&) = delete;
  QuintaraFamily& operator=(const QuintaraFamily&) = delete;

  // Reads the prefs; unless they disable the family, stores the callback
  // and makes and starts the transport when there is none.
  void start(DeviceEventCallback deviceEvent);
  void onTransportEvent(int32_t deviceId, int32_t event, int32_t value, int32_t value2);

  QELTransportManager* transport() const { return transport_.load(); }
  std::string launchPath();
  uint8_t autoLaunch() const { return autoLaunch_.load(); }
  // Sets the family's auto-launch flag and writes the prefs file again
  // (the flag and the launch path): the save's result.
  int setAutoLaunch(bool on);
  bool disabled() const { return disabled_.load(); }

  static QuintaraFamily& processFamily();

 private:
  TransportFactory factory_;
  std::string prefsFolder_;
  std::mutex startMutex_;
  std::mutex pathMutex_;
  std::string launchPath_;
  std::atomic<uint8_t> autoLaunch_ {1};
  std::atomic<bool> disabled_ {false};
  std::unique_ptr<QELTransportManager> owned_;
  std::atomic<QELTransportManager*> transport_ {nullptr};
  std::atomic<DeviceEventCallback> deviceEvent_ {nullptr};
};

// Starts the process-wide family (the server's start of the current meters).
void startQuintaraFamily(DeviceEventCallback deviceEvent);

// Test-only: the hook that puts simulated meters behind the HID device
// access, given the folder named by QEL_SIMULATED_METERS; false when it
// could not. Put in by the simulated meters' own code, in test builds only.
using QuintaraSimulationHook = bool (*)(const char* folder);
void setQuintaraSimulationHook(QuintaraSimulationHook hook);
