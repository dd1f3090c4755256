#pragma once
// QuintaraDriver: the driver of the current meters, reached through the HID
// serial bridge. It reads the whole meter into its record set with the
// queries of quintara_answers.h, one command at a time through the command
// queue of MeterDriver, and re-reads the meter's clock on request.
//
// A read is a set of steps: the queries it queues at its start and the
// commands their answers queue. It ends exactly once, when its last step
// has ended, whatever else the driver has queued meanwhile. A step whose
// command failed (after the queue's own resends) is queued once more; when
// it fails again the read ends as failed, so a read never passes stale or
// missing values off as the meter's.

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "server/drivers/meter_driver.h"
#include "server/drivers/quintara_answers.h"

class QuintaraFamily;

// Retries (resends) of every query.
inline constexpr int32_t kQuintaraRetries = 3;
// Bit of ReadPartialMeter's argument: the meter's date and time.
inline constexpr uint16_t kQuintaraPartialDateTime = 0x1;

class QuintaraDriver : public MeterDriver {
 public:
  // family (may be null) holds the family's auto-launch flag and launch path.
  QuintaraDriver(int32_t deviceId, QELTransportManager* transport, DeviceEventCallback deviceEvent,
                 QuintaraFamily* family = nullptr);
  ~QuintaraDriver() override;

  uint16_t GetMeterType() override { return kQuintaraMeterType; }
  // Queues the full read; false while a read is running, or without a
  // record set (the read request then ends at once, failed).
  bool ReadMeter() override;
  // Bit kQuintaraPartialDateTime re-reads the date and time; other bits
  // read nothing. False while a read is running.
  bool ReadPartialMeter(uint16_t what) override;
  // Writing to the meter is not offered yet: every write is refused.
  bool WriteRecords(const uint8_t* records, size_t length, int count) override;
  bool getAutoLaunch() override;
  int OnVerifyRsp(const char* response, size_t length) override;
  int sendPrivDataToMeter(uint16_t clientIndex, uint16_t subCode, const uint8_t* data, uint16_t length) override;

  // A read (full or partial) is running.
  bool readRunning();
  // Ends the full read, good or failed.
  void ReadCompletion(uint8_t ok);

 private:
  enum class ReadKind { kNone, kFull, kPartial };
  struct ReadStep {
    QuintaraQuery query;
    std::string command;
    uint32_t timeoutMs;
    int context;
    bool again = false;  // queued a second time after its command failed
  };

  // Registers the steps (under readMutex_) and returns their indexes; the
  // caller queues them with queueSteps once the lock is left.
  std::vector<int> addStepsLocked(std::vector<ReadStep> steps);
  void queueSteps(const std::vector<int>& indexes);
  static void stepCompletion(MeterDriver* driver, const char* response, uint8_t ok, int index);
  void onStepEnded(const char* response, uint8_t ok, int index);
  // Ends the partial read (also as the completion of the command that ends
  // a partial read of nothing).
  static void readPartialCompletion(MeterDriver* driver, const char* response, uint8_t ok, int context);
  void endPartial(uint8_t ok);

  QuintaraFamily* family_;

  std::mutex readMutex_;  // the read's state below; never held while queuing
  ReadKind readKind_ = ReadKind::kNone;
  std::vector<ReadStep> steps_;
  int outstanding_ = 0;  // steps of the read that have not ended
  bool readFailed_ = false;
};
