#pragma once
// The server's starts and stop, as the entry calls them, and the callbacks
// through which the meter drivers reach the process-wide server.

#include <cstdint>
#include <functional>

class MeterDriver;

// Starts the server in its normal mode: reads the prefs, listens from the
// prefs' start port (or startPort) upward, publishes the port and starts the
// drivers.
void startQelServer(uint16_t startPort);

// As startQelServer, with the ".qel" file attached as the first device; a
// missing or unreadable file leaves a normal start.
void startQelServerWithFile(const char* fileName, uint16_t startPort);

// Starts the server in the Sensor Tester mode on startPort.
void startSensorTesterServer(uint16_t startPort);

// Shuts the listening socket.
void stopTcpServer();

// Server-wide: save every completed meter read to a ".qel" file.
void setSaveEveryRead(bool on);
bool saveEveryRead();

// Starts the driver families (true: the Sensor Tester family alone).
using DriverStarter = std::function<void(bool sensorTesterOnly)>;
void setDriverStarter(DriverStarter starter);

// A meter arrived (added 1) or left (0).
void deviceEventCallback(MeterDriver* driver, uint8_t added, const char* launchPath);
// The driver asks for the family's program to be opened.
void requestLaunch(uint16_t serverRef, const char* path);
