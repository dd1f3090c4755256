#pragma once
// MeterDriver: the base of the server's meter drivers. The server core calls
// a driver only through the virtual operations below; a driver reports to the
// core through the device-event callback and the completions it is given.
//
// Drivers are owned by std::shared_ptr: whoever uses a driver found by a
// lookup holds a reference for the time of its use, so a remove event can
// drop the driver's last owner reference while a timer or a client thread is
// still inside it.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

struct MeterCollection;
class QELTransportManager;
class MeterDriver;

// (driver, context, ok)
using DriverCompletion = void (*)(MeterDriver* driver, void* context, uint8_t ok);
// (driver, added, launch path or null)
using DeviceEventCallback = void (*)(MeterDriver* driver, uint8_t added, const char* launchPath);

inline constexpr uint32_t kNoDriverId = 0xFFFFFFFFu;

class MeterDriver : public std::enable_shared_from_this<MeterDriver> {
 public:
  MeterDriver(int32_t deviceId, QELTransportManager* transport, DeviceEventCallback deviceEvent);
  virtual ~MeterDriver();
  MeterDriver(const MeterDriver&) = delete;
  MeterDriver& operator=(const MeterDriver&) = delete;

  // Requests from the server core.
  virtual bool ReadAllMeterData(DriverCompletion completion, void* context);
  virtual bool ReadPartialMeterData(DriverCompletion completion, uint16_t what, void* context);
  // records: `count` records back to back in `length` bytes. Returns false
  // only when a write is already running (the completion then never runs);
  // otherwise the completion runs once, at once when the driver refuses the
  // records.
  virtual bool WriteMeterRecords(const uint8_t* records, size_t length, int count, DriverCompletion completion,
                                 void* context);
  virtual uint16_t GetMeterType() = 0;
  virtual bool ReadMeter() = 0;
  virtual void SendLaunchRequest() {}
  virtual bool ReadPartialMeter(uint16_t what);
  virtual bool WriteRecords(const uint8_t* records, size_t length, int count) = 0;
  virtual bool getAutoLaunch();
  virtual void setAutoLaunch(uint8_t on);
  virtual int sendPrivDataToMeter(uint16_t clientIndex, uint16_t subCode, const uint8_t* data, uint16_t length) = 0;
  virtual int WriteFirmware(uint16_t clientIndex, const uint8_t* image, uint32_t length);
  virtual int WriteISO(uint16_t clientIndex, const uint8_t* image, uint32_t length);

  // Ends the running read or write request and calls its completion.
  void readComplete(uint8_t ok);
  void writeComplete(uint8_t ok);

  uint32_t driverId() const { return driverId_; }
  int32_t deviceId() const { return deviceId_; }
  uint16_t serverRef() const { return serverRef_.load(std::memory_order_acquire); }
  void setServerRef(uint16_t ref) { serverRef_.store(ref, std::memory_order_release); }
  QELTransportManager* transport() const { return transport_; }
  DeviceEventCallback deviceEventCallback() const { return deviceEvent_; }

  // The meter's records; the concrete driver makes them.
  MeterCollection* records() const { return records_; }

  // Lookups in the process-wide driver list; null when there is none, or when
  // the driver is being destroyed.
  static std::shared_ptr<MeterDriver> findDriverById(uint32_t id);
  static std::shared_ptr<MeterDriver> findDriverByDevice(const QELTransportManager* transport, int32_t deviceId);
  static size_t driverCount();

 protected:
  MeterCollection* records_ = nullptr;
  std::atomic<uint8_t> readBusy_ {0};
  std::atomic<uint8_t> writeBusy_ {0};

 private:
  uint32_t driverId_;
  int32_t deviceId_;
  std::atomic<uint16_t> serverRef_ {0};
  QELTransportManager* transport_;
  DeviceEventCallback deviceEvent_;
  std::mutex requestMutex_;
  DriverCompletion readCompletion_ = nullptr;
  void* readContext_ = nullptr;
  DriverCompletion writeCompletion_ = nullptr;
  void* writeContext_ = nullptr;
};
