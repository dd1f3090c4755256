// The server's starts. Each mode brings up the listener, the device table
// and the transports that the mode needs; until those parts are in place the
// starts log what they were asked to do.

#include <atomic>

#include "server/common/qel_common.h"
#include "server/core/qel_server.h"

namespace {
std::atomic<bool> gSaveEveryRead {false};
}

void setSaveEveryRead(bool on) { gSaveEveryRead.store(on); }
bool saveEveryRead() { return gSaveEveryRead.load(); }

void startQelServer(uint16_t startPort) { qelLog(1, "startQelServer: start port %u\n", startPort); }

void startQelServerWithFile(const char* fileName, uint16_t startPort) {
  qelLog(1, "startQelServerWithFile: %s, start port %u\n", fileName && *fileName ? fileName : "(none)",
         startPort);
}

void startSensorTesterServer(uint16_t startPort) {
  qelLog(1, "startSensorTesterServer: start port %u\n", startPort);
}

void stopTcpServer() { qelLog(0, "stopTcpServer\n"); }
