#pragma once
// The sensor tester: a test device on the HID serial bridge that exchanges
// free terminal text with one client. Terminal text from a client is sent to
// the device as one command; whatever the device answers, then or later,
// goes back to the client that last sent text, gathered into time-stamped
// lines. The driver's diagnostic lines go to the console only.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "server/drivers/meter_driver.h"
#include "server/transport/qel_transport.h"

inline constexpr uint16_t kSensorTesterMeterType = 6;
inline constexpr uint16_t kNoTerminalClient = 0xFFFF;
// Longest reply line; a longer reply is sent in pieces of this size.
inline constexpr size_t kTerminalLineMax = 1024;

class SensorTesterDriver : public MeterDriver {
 public:
  SensorTesterDriver(int32_t deviceId, QELTransportManager* transport, DeviceEventCallback deviceEvent);
  ~SensorTesterDriver() override;

  uint16_t GetMeterType() override { return kSensorTesterMeterType; }
  // Nothing to read: the read ends at once, good.
  bool ReadMeter() override;
  // Nothing can be written: refused.
  bool WriteRecords(const uint8_t* records, size_t length, int count) override;
  // The first bytes after a command end it.
  int OnVerifyRsp(const char* response, size_t length) override;
  // kServerPrivTermSend: a NUL-terminated text, sent as one command.
  int sendPrivDataToMeter(uint16_t clientIndex, uint16_t subCode, const uint8_t* data, uint16_t length) override;
  void BytesReceivedUnsolic(const char* data, size_t length, uint8_t timedOut) override;

  uint16_t terminalClient() const { return terminalClient_.load(); }

 private:
  static void terminalCompletion(MeterDriver* driver, const char* response, uint8_t ok, int context);
  // Adds one character to the line (NUL adds nothing); returns a line that
  // is complete (LF, flush or full), else an empty text. Under lineMutex_.
  std::string gatherLocked(char c, bool flush);
  std::string takeLineLocked();
  void sendLine(const std::string& line);

  std::atomic<uint16_t> terminalClient_ {kNoTerminalClient};
  std::mutex lineMutex_;
  std::string line_;
};

// The sensor tester family: its transport, made at the first start, and the
// device-event callback given at start. Its transport-event callback makes a
// driver for each device that attaches and deletes it when the device goes.
class SensorTesterFamily {
 public:
  using TransportFactory = std::function<std::unique_ptr<QELTransportManager>()>;

  // The family makes its transport with the factory (the HID serial bridge
  // by default).
  explicit SensorTesterFamily(TransportFactory factory = {});
  // Stops the transport (removing its devices) and deletes it. The
  // process-wide family is never destroyed.
  ~SensorTesterFamily();
  SensorTesterFamily(const SensorTesterFamily&) = delete;
  SensorTesterFamily& operator=(const SensorTesterFamily&) = delete;

  // Stores the callback; makes and starts the transport when there is none.
  void start(DeviceEventCallback deviceEvent);
  void onTransportEvent(int32_t deviceId, int32_t event, int32_t value, int32_t value2);
  QELTransportManager* transport() const { return transport_.load(); }

  static SensorTesterFamily& processFamily();

 private:
  TransportFactory factory_;
  std::mutex startMutex_;
  std::unique_ptr<QELTransportManager> owned_;
  std::atomic<QELTransportManager*> transport_ {nullptr};
  std::atomic<DeviceEventCallback> deviceEvent_ {nullptr};
};

// Starts the process-wide sensor tester family.
void startSensorTesterFamily(DeviceEventCallback deviceEvent);
