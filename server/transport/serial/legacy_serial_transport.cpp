/*
 * Adapts the port layer to the transport interface the legacy drivers call. Each call that moves
 * bytes or sets a speed looks the cable's session up by device id and answers -3 when there is
 * none. Events travel the other way: the port layer calls raise, which passes them to the callback
 * set through SetEventCallback.
 */
#include "server/transport/serial/legacy_serial_transport.h"

#include <cstring>

#include "server/common/qel_common.h"

QELTransLegacySerial::QELTransLegacySerial(SerialDeviceEnumerator* enumerator, SerialPortTimings timings)
    : ports_(enumerator, timings) {}

// Stopping here, while callback_ still exists, lets the remove events of the last ports go out
// through raise.
QELTransLegacySerial::~QELTransLegacySerial() { ports_.stopPolling(); }

void QELTransLegacySerial::Start(const DeviceIdTable& table) {
  ports_.startPolling(&table, [this](int32_t id, int32_t event, int32_t value, int32_t value2) {
    raise(id, event, value, value2);
  });
}

void QELTransLegacySerial::Stop() { ports_.stopPolling(); }

void QELTransLegacySerial::SetEventCallback(TransportEventCallback callback) {
  std::lock_guard<std::mutex> g(callbackMutex_);
  callback_ = std::move(callback);
}

// The callback is copied under the lock and called outside it, so a handler may itself set a
// callback or cause another event without deadlock. An event already under way can therefore still
// reach the previous callback.
void QELTransLegacySerial::raise(int32_t deviceId, int32_t event, int32_t value, int32_t value2) {
  TransportEventCallback callback;
  {
    std::lock_guard<std::mutex> g(callbackMutex_);
    callback = callback_;
  }
  if (callback) callback(deviceId, event, value, value2);
}

int32_t QELTransLegacySerial::WriteData(int32_t deviceId, const void* bytes, int32_t length) {
  auto session = ports_.findSession(deviceId);
  if (!session) return -3;
  // The session's write returns 0 for an empty buffer as well as for a failure, so zero length is
  // answered here and not reported as -2.
  if (length == 0) return 0;
  if (session->write(bytes, length) == 0) {
    qelLog(0, "WRITE ERROR\n");
    return -2;
  }
  return 0;
}

int32_t QELTransLegacySerial::SendMsg(int32_t, uint8_t, const void*, int32_t) { return 0; }

int32_t QELTransLegacySerial::ReadData(int32_t deviceId, void* buffer, int32_t length) {
  auto session = ports_.findSession(deviceId);
  if (!session) return -3;
  return session->read(buffer, length);
}

int32_t QELTransLegacySerial::DeviceControl(int32_t, int32_t, int32_t, int32_t) { return 0; }

int32_t QELTransLegacySerial::GetVersion(char* buffer, int32_t length) {
  if (buffer && length >= 4) std::memcpy(buffer, "1.0", 4);
  return 1;
}

int32_t QELTransLegacySerial::WriteFirmware(int32_t, const uint8_t*, uint32_t) { return 0; }

int32_t QELTransLegacySerial::WriteISO(int32_t, const uint8_t*, uint32_t) { return 0; }

int32_t QELTransLegacySerial::SetBaudRate(int32_t deviceId, int32_t baud) {
  auto session = ports_.findSession(deviceId);
  if (!session) return -3;
  session->setBaudRate(baud);
  return 0;
}

uint16_t QELTransLegacySerial::GetProductId(int32_t deviceId) {
  auto session = ports_.findSession(deviceId);
  return session ? session->productId() : 0;
}
