#pragma once
// The server's starts and stop, as the entry calls them. The listener, the
// device table and the transports live behind these calls.

#include <cstdint>

// Starts the server in its normal mode, listening from startPort upward.
void startQelServer(uint16_t startPort);

// Starts the server with the ".qel" file attached as a device; a null or
// empty file name is the normal start.
void startQelServerWithFile(const char* fileName, uint16_t startPort);

// Starts the server in the Sensor Tester mode.
void startSensorTesterServer(uint16_t startPort);

// Shuts the listening socket.
void stopTcpServer();

// Server-wide: save every completed meter read to a ".qel" file.
void setSaveEveryRead(bool on);
bool saveEveryRead();
