#pragma once
// What the legacy meter families (Varlo, Clarivane) share: their prefs file
// (launch path, auto-launch, "disable"), the server's device-event callback,
// the legacy transport they run on, and the transport events that make and
// remove their drivers.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "server/common/qel_records.h"
#include "server/drivers/meter_driver.h"

class QELTransportManager;
class LegacyMeterFamily;

// A legacy meter's record set: the full result array and a MeterTop stamped
// with the meter type, capabilities and the PC's time. Null without memory.
MeterCollection* allocLegacyRecords(uint16_t meterType, uint32_t capabilities);

// The one write a legacy meter takes: a lone MeterTop whose change map is
// exactly the date-and-time change. Nothing for any other request.
std::optional<MeterTop> loneClockChange(const uint8_t* records, size_t length, int count);

// Sends a terminal command's answer to the client that sent the command,
// while that client is still connected (noClient: none sent one).
void sendTerminalAnswer(uint16_t client, uint16_t noClient, uint16_t serverRef, const char* text);

// How a legacy driver takes a client's private message.
struct LegacyPrivHandling {
  const char* driverName;                   // as log lines name the driver
  std::atomic<uint16_t>* terminalClient;    // the client that gets the terminal answer
  CommandCompletion termHandler;            // the terminal command's completion
  uint32_t termTimeoutMs;
  int32_t termRetries;
  std::function<void(uint16_t)> userAnswer; // the user's answer to the sleep prompt
};

// Terminal text (ending in its NUL) goes to the meter as one command whose
// answer returns to the sending client; auto-launch is set on the family and
// written to its prefs; the user's answer to the sleep prompt is passed on.
// Payloads too short for their value are refused. 0 when taken, -1 otherwise.
int legacySendPrivData(MeterDriver& driver, LegacyMeterFamily& family, const LegacyPrivHandling& handling,
                       uint16_t clientIndex, uint16_t subCode, const uint8_t* data, uint16_t length);

class LegacyMeterFamily {
 public:
  // prefsFamily: the family's prefs file name; driverName: the driver class
  // as log lines name it; allocFailure: the line logged when a driver cannot
  // be made.
  LegacyMeterFamily(const char* prefsFamily, const char* driverName, const char* allocFailure);
  virtual ~LegacyMeterFamily() = default;
  LegacyMeterFamily(const LegacyMeterFamily&) = delete;
  LegacyMeterFamily& operator=(const LegacyMeterFamily&) = delete;

  // Reads the prefs; stores the callback unless the prefs disable the
  // family (its meters are then made but never reported to the server).
  void start(DeviceEventCallback deviceEvent);
  QELTransportManager* transport() const { return transport_.load(); }
  // The family's transport-event callback: attach makes a driver and reports
  // it, remove reports and deletes it; every event then goes to
  // MeterDriver::TransportEventHandler.
  void onTransportEvent(int32_t deviceId, int32_t event, int32_t value, int32_t value2);

  DeviceEventCallback deviceEvent() const { return deviceEvent_.load(); }
  bool autoLaunch() const { return autoLaunch_.load() != 0; }
  std::string launchPath() const;
  // Sets auto-launch and rewrites the prefs file.
  void setAutoLaunch(bool on);
  // Asks the launch clients to open the family's program for the meter, when
  // auto-launch is on.
  void sendLaunchRequest(uint16_t serverRef) const;

  // Where the prefs file is read and written: the program folder unless a
  // folder (with its trailing '/') is given.
  void setPrefsFolder(std::string folder);

 protected:
  // Makes the family's driver for a device that attached; null when it
  // cannot be made.
  virtual std::shared_ptr<MeterDriver> makeDriver(int32_t deviceId, QELTransportManager* transport,
                                                  DeviceEventCallback deviceEvent) = 0;
  void setTransportPointer(QELTransportManager* transport) { transport_ = transport; }

  // Guards the texts of this class and the settings of the subclasses.
  mutable std::mutex mutex_;

 private:
  const char* prefsFamily_;
  const char* driverName_;
  const char* allocFailure_;
  std::string launchPath_;
  std::string prefsFolder_;
  std::atomic<uint8_t> autoLaunch_ {1};
  std::atomic<QELTransportManager*> transport_ {nullptr};
  std::atomic<DeviceEventCallback> deviceEvent_ {nullptr};
};
