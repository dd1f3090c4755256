#pragma once
// QuintaraDriver: the driver of the current meters, reached through the HID
// serial bridge. It reads the whole meter into its record set with the
// queries of quintara_answers.h, one command at a time through the command
// queue of MeterDriver, and re-reads the meter's clock on request.
//
// A full read is a set of steps: the queries it queues at its start and the
// commands their answers queue. It ends exactly once, when its last step
// has ended, whatever else the driver has queued meanwhile. A step whose
// command still fails after the queue's resends stores nothing and the read
// goes on with the next one; the read ends good with what was read (a user
// wants the readings even when one optional query fails), and only the log
// says that a query failed. A partial read ends behind its queries with a
// completion-only command.
//
// A write turns the marked records of a client's request into the set
// commands of quintara_writes.h. The request is checked whole before
// anything is sent (texts that could end a command early, start another one
// or shift its fields are refused, as are counts beyond the meter's room).
// Each record (a run of tags or reminders counts as one) ends with a
// completion-only command; the write is reported once, when the last of
// them has run, as good only when every set command of the request was
// answered good.
//
// The record set has a lock of its own: the answers of reads, writes and the
// clock refresh fill it on the transport's threads while a write copies a
// client's records into it on the client's thread. The clock refresh runs
// every 60 s from the end of the first full read; an answer to it that was
// asked before a write set the clock is dropped, so it never puts the old
// clock back.
//
// Firmware and ISO images go to the transport, one of each kind at a time;
// their progress and their one done message go to the client that sent
// them. A meter that goes during a transfer ends it as failed (-1).

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "server/drivers/meter_driver.h"
#include "server/drivers/quintara_answers.h"
#include "server/drivers/quintara_writes.h"

class QuintaraFamily;
struct QelTimer;

// Retries (resends) of every query.
inline constexpr int32_t kQuintaraRetries = 3;
// Bit of ReadPartialMeter's argument: the meter's date and time.
inline constexpr uint16_t kQuintaraPartialDateTime = 0x1;
// Period of the clock refresh.
inline constexpr uint32_t kQuintaraClockPeriodMs = 60000;
// "No client" for the terminal and image clients.
inline constexpr uint16_t kQuintaraNoClient = 0xFFFF;
// The done result sent when the meter goes during an image transfer.
inline constexpr int16_t kQuintaraImageMeterGone = -1;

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
  // Queues the set commands of the request's marked records; false (the
  // write then ends failed at once, nothing sent) for a request that is
  // damaged or may not be written.
  bool WriteRecords(const uint8_t* records, size_t length, int count) override;
  // Asks the launch clients to open the family's launch path when the
  // family's auto-launch is on.
  void SendLaunchRequest() override;
  bool getAutoLaunch() override;
  int OnVerifyRsp(const char* response, size_t length) override;
  // Terminal text (one command line, answered to the sending client) and
  // the family's auto-launch flag. 0, or -1 for data that is refused.
  int sendPrivDataToMeter(uint16_t clientIndex, uint16_t subCode, const uint8_t* data, uint16_t length) override;
  // Start an image transfer through the transport: 0, or the transport's
  // refusal; -1 while an image of that kind is being written.
  int WriteFirmware(uint16_t clientIndex, const uint8_t* image, uint32_t length) override;
  int WriteISO(uint16_t clientIndex, const uint8_t* image, uint32_t length) override;

  // The family hands this driver the image events of its device.
  void onImageEvent(int32_t event, int32_t value, int32_t value2);
  // The device is being removed: a transfer still running is reported
  // failed to its client.
  void onDeviceGone();
  bool firmwareRunning() const { return firmwareRunning_.load(); }
  bool isoRunning() const { return isoRunning_.load(); }
  bool clockTimerRunning();

  // A read (full or partial) is running.
  bool readRunning();
  // Ends the full read as good; the log says whether a query of it failed.
  void ReadCompletion(bool failed);

 private:
  enum class ReadKind { kNone, kFull, kPartial };
  struct ReadStep {
    QuintaraQuery query;
    std::string command;
    uint32_t timeoutMs;
    int context;
  };

  // Registers the steps (under readMutex_) and returns their indexes; the
  // caller queues them with queueSteps once the lock is left.
  std::vector<int> addStepsLocked(std::vector<ReadStep> steps);
  void queueSteps(const std::vector<int>& indexes);
  static void stepCompletion(MeterDriver* driver, const char* response, uint8_t ok, int index);
  void onStepEnded(const char* response, uint8_t ok, int index);
  // Ends the partial read: the completion-only command queued behind its
  // queries.
  static void readPartialCompletion(MeterDriver* driver, const char* response, uint8_t ok, int context);

  // Writes.
  void queueSetCommands(const std::vector<QuintaraSetCommand>& commands);
  static void setCommandCompletion(MeterDriver* driver, const char* response, uint8_t ok, int context);
  static void writePartCompletion(MeterDriver* driver, const char* response, uint8_t ok, int context);
  void onSetAnswer(QuintaraSetHandler handler, int tag, const char* response, uint8_t ok);
  void onWritePartEnded(int part);
  void sendRecordToClients(const std::vector<uint8_t>& record);

  // The clock refresh.
  void startClockTimer();
  static void ClockUpdateTimer(QelTimer* timer, void* user);
  void clockUpdate();
  static void clockQueryCompletion(MeterDriver* driver, const char* response, uint8_t ok, int context);
  static void clockUpdateCompletion(MeterDriver* driver, const char* response, uint8_t ok, int context);

  static void TermResponseHandler(MeterDriver* driver, const char* response, uint8_t ok, int context);
  void sendImageMessage(uint16_t code, uint16_t value);

  QuintaraFamily* family_;

  // The record set and the state of the running write and of the clock
  // refresh. Never held while queuing commands.
  std::mutex recordsMutex_;
  uint8_t topWriteGood_ = 1;
  uint8_t secondWriteGood_ = 1;
  uint16_t previousTagTable_ = 0;
  uint8_t previousTagLanguage_ = 0;
  int writePartsLeft_ = 0;         // parts of the running write not yet ended
  bool writeSendsSecond_ = false;  // the write ends by sending the MeterSecond to the clients
  uint32_t clockGeneration_ = 0;   // counts the writes that set the clock
  bool clockQueriesGood_ = true;

  std::atomic<uint16_t> terminalClient_ {kQuintaraNoClient};
  std::atomic<uint16_t> imageClient_ {kQuintaraNoClient};
  std::atomic<bool> firmwareRunning_ {false};
  std::atomic<bool> isoRunning_ {false};

  std::mutex clockTimerMutex_;
  QelTimer* clockTimer_ = nullptr;

  std::mutex readMutex_;  // the read's state below; never held while queuing
  ReadKind readKind_ = ReadKind::kNone;
  std::vector<ReadStep> steps_;
  int outstanding_ = 0;  // steps of the full read that have not ended
  bool readFailed_ = false;  // a step of the read ended failed
};
