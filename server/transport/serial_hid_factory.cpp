/*
 * Supplies a transport that callers can start, stop and call like any other, but that only logs a
 * line at Start and answers with fixed results.
 */
#include "server/transport/serial_hid_factory.h"

#include <cstring>

#include "server/common/qel_common.h"

namespace {

// A transport with no device access: it raises no event, and every call
// that names a device finds none.
class NoDeviceTransport : public QELTransportManager {
 public:
  void Start(const DeviceIdTable&) override {
    qelLog(1, "No HID device access in this build: no device will be found\n");
  }
  void Stop() override {}
  // The callback is not kept, since there will be no event to pass to it.
  void SetEventCallback(TransportEventCallback) override {}
  int32_t WriteData(int32_t, const void*, int32_t) override { return -3; }
  int32_t SendMsg(int32_t, uint8_t, const void*, int32_t) override { return 0; }
  int32_t ReadData(int32_t, void*, int32_t) override { return 0; }
  int32_t DeviceControl(int32_t, int32_t, int32_t, int32_t) override { return 0; }
  int32_t GetVersion(char* buffer, int32_t length) override {
    // The terminator is written only if there is room for it, so a null buffer or a zero length is
    // accepted.
    if (buffer && length > 0) buffer[0] = '\0';
    return 1;
  }
  int32_t WriteFirmware(int32_t, const uint8_t*, uint32_t) override { return -1; }
  int32_t WriteISO(int32_t, const uint8_t*, uint32_t) override { return -1; }
};

}  // namespace

std::unique_ptr<QELTransportManager> createSerialHidTransport() { return std::make_unique<NoDeviceTransport>(); }
