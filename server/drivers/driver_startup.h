#pragma once
// Which driver families run, and what the drivers use of the server around
// them.
//
// The current-meter family always runs, except in the Sensor Tester mode,
// where the sensor tester family runs alone. The legacy families (meters on
// USB-serial cables) run only while somebody may need them: while a client
// other than a launch client is logged in, or while auto-launch is on; the
// two cable kinds can be switched off in the server prefs. The rule is
// applied at the server's start and after every change of a client's state.

#include <cstdint>
#include <functional>
#include <memory>

#include "server/drivers/meter_driver.h"

// What the drivers use of the server: put in by the server at its start.
struct DriverHost {
  // The server's device-event callback, given to the families.
  DeviceEventCallback deviceEvent = nullptr;
  // The server prefs' Flags and cable switches.
  std::function<uint32_t()> flags;
  std::function<uint16_t()> disableStereo;
  std::function<uint16_t()> disableStrip;
  // Logged-in clients that are not launch clients.
  std::function<int()> countActiveClients;
  // Whether the client connection with that index is still connected.
  std::function<bool(uint16_t clientIndex)> clientConnected;
  // Sends one frame (code, two 16-bit values, payload) to the client
  // connection with that index: 0 when sent, a negative code otherwise (-3
  // when that connection is gone).
  std::function<int(uint16_t clientIndex, uint16_t code, uint16_t first, uint16_t second, const void* payload,
                    size_t length)>
      sendToClient;
  // Sends one record (a MeterTop with a new clock) of the driver with that
  // id to the clients connected to the device with that server reference;
  // nothing once the driver no longer has that device.
  std::function<void(uint32_t driverId, uint16_t serverRef, const uint8_t* record)> sendMeterRecord;
  // Sends kClientPrivMeterState with the state for the device to every
  // logged-in client.
  std::function<void(uint16_t serverRef, uint16_t state)> broadcastMeterState;
  // Asks the launch clients to open the path for the device.
  std::function<void(uint16_t serverRef, const char* path)> requestLaunch;
};
void setDriverHost(DriverHost host);
// The host as it is now (never null; empty until the server puts one in).
std::shared_ptr<const DriverHost> driverHost();

// How the families are started and stopped. The sensor tester family is
// built in; the other families put their starts in as they join.
struct DriverFamilyStarts {
  std::function<void(DeviceEventCallback)> startQuintara;
  std::function<void(DeviceEventCallback, uint16_t disableStereo, uint16_t disableStrip)> startLegacy;
  std::function<void()> stopLegacy;
  std::function<void(DeviceEventCallback)> startSensorTester;
};
void setDriverFamilyStarts(DriverFamilyStarts starts);
DriverFamilyStarts driverFamilyStarts();

// The server's driver starter: sensorTesterOnly runs the sensor tester
// family alone (the "-s" start, or Flags with the Sensor Tester bit), else
// startMeterDrivers.
void startDriverFamilies(bool sensorTesterOnly);

// The normal start: with the Sensor Tester bit in Flags the sensor tester
// family alone; otherwise the current-meter family, then the legacy rule.
void startMeterDrivers();

// Applies the legacy rule: starts the legacy families when a non-launch
// client is logged in or auto-launch is on (unless both cable kinds are
// switched off), stops them when auto-launch is off and no such client is
// left. Does nothing before the drivers were started normally, and never in
// the Sensor Tester mode.
void updateLegacyDrivers();
bool legacyDriversRunning();

// Test seam: forgets the start (mode and legacy running) without stopping
// anything.
void resetDriverStartup();
