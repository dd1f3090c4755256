#pragma once
// QELTransLegacySerial: the transport that the legacy meter families share.
// It moves bytes to and from USB-serial cables through the port layer; the
// device id of a cable is its port's number.

#include <cstdint>
#include <mutex>

#include "server/transport/qel_transport.h"
#include "server/transport/serial/serial_session.h"

class SerialDeviceEnumerator;

class QELTransLegacySerial : public QELTransportManager {
 public:
  // enumerator: where cables are found (udev when null).
  explicit QELTransLegacySerial(SerialDeviceEnumerator* enumerator = nullptr, SerialPortTimings timings = {});
  ~QELTransLegacySerial() override;  // stops
  QELTransLegacySerial(const QELTransLegacySerial&) = delete;
  QELTransLegacySerial& operator=(const QELTransLegacySerial&) = delete;

  // Starts the cable poll over the table's rows.
  void Start(const DeviceIdTable& table) override;
  // Stops the poll and removes every port (one remove event each).
  void Stop() override;
  void SetEventCallback(TransportEventCallback callback) override;
  // 0, -2 when the port could not take the bytes, -3 for an id that names no
  // port.
  int32_t WriteData(int32_t deviceId, const void* bytes, int32_t length) override;
  // Serial ports have no messages: 0.
  int32_t SendMsg(int32_t deviceId, uint8_t type, const void* payload, int32_t length) override;
  // Bytes taken from the port's ring; -3 for an id that names no port.
  int32_t ReadData(int32_t deviceId, void* buffer, int32_t length) override;
  int32_t DeviceControl(int32_t a, int32_t b, int32_t c, int32_t d) override;
  // "1.0" when the buffer holds at least 4 bytes, else nothing; 1.
  int32_t GetVersion(char* buffer, int32_t length) override;
  // No images over serial cables: 0 and no event.
  int32_t WriteFirmware(int32_t deviceId, const uint8_t* image, uint32_t length) override;
  int32_t WriteISO(int32_t deviceId, const uint8_t* image, uint32_t length) override;

  // Sets the port's speed: 0, or -3 for an id that names no port.
  int32_t SetBaudRate(int32_t deviceId, int32_t baud);
  // The product id of the table row the cable was found through; 0 for an
  // id that names no port.
  uint16_t GetProductId(int32_t deviceId);

  // The port layer (tests run polls with it).
  SerialPortPoll& ports() { return ports_; }

 private:
  void raise(int32_t deviceId, int32_t event, int32_t value, int32_t value2);

  std::mutex callbackMutex_;
  TransportEventCallback callback_;
  SerialPortPoll ports_;
};
