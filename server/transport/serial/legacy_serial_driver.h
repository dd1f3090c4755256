#pragma once
// The legacy meter families on USB-serial cables. A cable does not say which
// meter is on it, so every new cable first goes to a probe driver,
// LegacySerialDriver, which asks the questions each family answers, at that
// family's speed, and hands the cable to the family that answered: a Varlo
// meter answers an ENQ at 9600 baud with ENQ or ACK; a Clarivane meter
// answers a memory question at 19200 baud with a dump that holds
// "END\r\n". The cable kind 0x3420 is probed for both families, 0x3410 for
// Clarivane only. A family driver that finds its meter gone gives the cable
// back (DeviceNotResponding), and the probe starts again.
//
// The families plug in through LegacyFamilyHooks; the server's start plugs
// startLegacySerial and stopLegacySerial into its driver start-up rule.

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "server/drivers/meter_driver.h"
#include "server/transport/serial/legacy_serial_transport.h"

// Probe status.
inline constexpr int32_t Query_NoMeter = 0;         // probing
inline constexpr int32_t Query_ClarivaneMeter = 1;  // handed to the Clarivane driver
inline constexpr int32_t Query_VarloMeter = 2;      // handed to the Varlo driver

// The cable kinds (USB product ids of vendor kMeterVendorId).
inline constexpr uint16_t kLegacyCableDual = 0x3420;       // probed for Varlo and Clarivane
inline constexpr uint16_t kLegacyCableClarivane = 0x3410;  // probed for Clarivane only

inline constexpr int32_t kVarloBaudRate = 9600;
inline constexpr int32_t kClarivaneBaudRate = 19200;

// What a legacy family gives the legacy start.
struct LegacyFamilyHooks {
  // Stores the shared transport (null at the legacy stop).
  std::function<void(QELTransLegacySerial*)> setTransport;
  // Starts the family with the server's device-event callback.
  std::function<void(DeviceEventCallback)> start;
  // The family's transport-event callback: an attach makes the family's
  // driver for the device id (and reports it to the server), a remove
  // reports and deletes it.
  TransportEventCallback transportEvent;
  // Clarivane only: the memory dump's completion, given the dump that
  // revealed the meter as the driver's first read.
  CommandCompletion memResponseHandler = nullptr;
};

enum class LegacyFamily { Varlo, Clarivane };
void setLegacyFamilyHooks(LegacyFamily family, LegacyFamilyHooks hooks);

// Starts the legacy families: makes the shared transport when there is none
// and starts it with the cable kinds that the flags leave (disableStereo:
// only 0x3420; disableStrip: only 0x3410), then gives it to the Varlo and the
// Clarivane family and starts them.
void startLegacySerial(DeviceEventCallback deviceEvent, uint16_t disableStereo, uint16_t disableStrip);
// Stops the transport (every cable is removed with its drivers) and takes it
// from the families.
void stopLegacySerial();
// The running legacy transport, or null.
QELTransLegacySerial* legacySerialTransport();
// Test seam: where the next start finds cables and its port timings.
void setLegacySerialPortOptions(SerialDeviceEnumerator* enumerator, SerialPortTimings timings);

// The probe driver of one cable. While a family driver has the cable the
// probe lives on without a device id, as that driver's parent.
class LegacySerialDriver : public MeterDriver {
 public:
  LegacySerialDriver(int32_t deviceId, QELTransLegacySerial* transport, DeviceEventCallback deviceEvent);
  ~LegacySerialDriver() override;

  uint16_t GetMeterType() override;  // unsupported: 0
  bool ReadMeter() override;         // nothing to read: false
  bool WriteRecords(const uint8_t* records, size_t length, int count) override;  // false
  int OnVerifyRsp(const char* response, size_t length) override;
  int sendPrivDataToMeter(uint16_t clientIndex, uint16_t subCode, const uint8_t* data, uint16_t length) override;
  void BytesRecieved(const char* data, size_t length, uint8_t timedOut) override;
  // The command's context is the speed to send it at.
  void SendAscii(MeterCommand* command, uint32_t delayMs) override;
  void BytesReceivedUnsolic(const char* data, size_t length, uint8_t timedOut) override;

  // Queues the questions of the cable's kind (after dropping what is still
  // queued); nothing once the cable is handed over.
  void probeCable();
  // Gives the cable to the Varlo family; the bytes that revealed the meter
  // are the first its driver sees.
  void handToVarlo(const char* bytes, size_t length);
  // Gives the cable to the family's new driver at the family's speed; null
  // (the probe keeping the cable) when the probe had already handed it over
  // or no driver took it.
  std::shared_ptr<MeterDriver> handOver(int32_t status, int32_t baudRate, LegacyFamily family,
                                        const char* familyName);
  // Gives the cable to the Clarivane family with the dump that revealed it.
  void handToClarivane(const char* response, size_t length);
  // Has the family that holds the cable remove its driver.
  void DetachChild(MeterDriver* child);
  // A family driver's meter stopped answering: the driver hears no more data
  // and, shortly after (outside its own call), gives the cable back to its
  // probe, which probes again.
  static void handBackCable(MeterDriver* child);
  // Completion of the memory questions.
  static void probeCompletion(MeterDriver* driver, const char* response, uint8_t ok, int context);

  int32_t probeStatus() const { return status_.load(); }
  int32_t currentBaud() const { return currentBaud_.load(); }

 private:
  static void handBackTimer(QelTimer* timer, void* user);
  // Gives the cable back from a family driver (hand-back timer).
  void takeBack(MeterDriver* child);

  QELTransLegacySerial* serial_;
  std::atomic<int32_t> status_ {Query_NoMeter};
  std::atomic<int32_t> currentBaud_ {0};
  // A dump that OnVerifyRsp saw complete, handed over once the command
  // engine has let go of its queue lock.
  std::mutex dumpMutex_;
  std::string pendingDump_;
};

// The legacy transport-event callback: attach makes a probe driver, remove
// deletes the cable's drivers; then every event goes to the driver that
// holds the device id.
void legacyTransportEvent(QELTransLegacySerial* transport, int32_t deviceId, int32_t event, int32_t value,
                          int32_t value2);
