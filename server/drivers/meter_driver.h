#pragma once
// MeterDriver: the base of the server's meter drivers. The server core calls
// a driver only through the virtual operations below; a driver reports to the
// core through the device-event callback and the completions it is given.
//
// The base gives every driver a serial queue of text commands (MeterCommand)
// with per-command time-out, retries and completion, worked by SendCommand,
// SendNextCommand and BytesRecieved and timed by a 200 ms tick; the handling
// of the transport events of its device; the busy flags and completions of a
// read and a write request; and the process-wide driver list.
//
// Lifetime: drivers are owned by std::shared_ptr. A family makes its drivers
// with create(), which gives the driver list an owner reference, and deletes
// one with removeDriver(), which drops that reference and takes the driver
// out of the lookups at once. Whoever uses a driver found by a lookup holds a
// reference for the time of its use (the tick does), so a remove event can
// drop the last owner reference while a timer, a transport event or a client
// thread is still inside the driver: it is destroyed when that use ends.
//
// Locks: the queue lock guards the command queue, the finished list and the
// state of the queued commands; it is never held while a completion runs,
// while the transport writes, or while BytesReceivedUnsolic runs, so
// completions may queue further commands. The receive lock is held while
// bytes from the device are taken and handled (the completions they end
// included) and while the tick times a command out, so that the two never
// cross.
//
// Time-outs: a command times out only when its meter has been silent for
// its time. Its answer may have arrived while the transport's thread that
// delivers it is busy (in a completion of this driver or of another): the
// tick waits while this driver's bytes are being handled, and takes what
// the transport holds for the device before it counts a time-out. A
// command timed out and resent while its answer was waiting would make the
// meter answer twice, and the second answer would be taken for the next
// command's.

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "server/transport/qel_transport.h"

struct MeterCollection;
struct QelLock;
struct QelTimer;
class MeterDriver;

// (driver, context, ok): the end of a read or write request.
using DriverCompletion = void (*)(MeterDriver* driver, void* context, uint8_t ok);
// (driver, added, launch path or null)
using DeviceEventCallback = void (*)(MeterDriver* driver, uint8_t added, const char* launchPath);
// (driver, response text, ok, context): the end of one command.
using CommandCompletion = void (*)(MeterDriver* driver, const char* response, uint8_t ok, int context);

inline constexpr uint32_t kNoDriverId = 0xFFFFFFFFu;

// Verdicts of OnVerifyRsp. Any other value counts as good.
inline constexpr int kVerifyMoreData = 1;  // wait for more bytes
inline constexpr int kVerifyBad = 2;       // resend while retries remain
inline constexpr int kVerifyGood = 3;
inline constexpr int kVerifyFailed = 4;    // ends with ok 0, no retry
inline constexpr int kVerifyDiscard = 5;   // drop what has arrived, keep waiting

// Longest answer a command gathers (the longest real answers, a picture in
// hexadecimal lines or a memory dump, are some tens of kilobytes).
inline constexpr size_t kMaxResponseBytes = 1024 * 1024;

// Period of the driver's tick; time-outs have this grain.
inline constexpr uint32_t kDriverTickMs = 200;

// One queued command. The driver owns it from SendCommand until the tick
// frees it from the finished list.
struct MeterCommand {
  int32_t retriesDone = 0;
  int32_t retries = 0;
  uint32_t ticks = 0;       // ticks since it was sent or since its last received bytes
  uint32_t timeout = 0;     // milliseconds of silence after which it counts as timed out
  CommandCompletion completion = nullptr;
  int context = 0;          // passed back to the completion unchanged
  uint8_t completionOnly = 0;  // no text: it only calls its completion, in queue order
  std::string command;      // the text to send
  std::string response;     // every byte received for it since it was (last) sent
  std::atomic<int32_t> sending {0};  // nonzero while its text is being written
  uint8_t sent = 0;         // handed to the transport, an answer is awaited
  uint32_t sends = 0;       // times it has been sent (the first send and its retries)
};

class MeterDriver : public std::enable_shared_from_this<MeterDriver> {
 public:
  MeterDriver(int32_t deviceId, QELTransportManager* transport, DeviceEventCallback deviceEvent);
  virtual ~MeterDriver();
  MeterDriver(const MeterDriver&) = delete;
  MeterDriver& operator=(const MeterDriver&) = delete;

  // Makes a driver owned by the driver list; null when memory runs out.
  template <class D, class... Args>
  static std::shared_ptr<D> create(Args&&... args) {
    std::shared_ptr<D> d;
    try {
      d = std::make_shared<D>(std::forward<Args>(args)...);
    } catch (const std::bad_alloc&) {
      return nullptr;
    }
    adopt(d);
    return d;
  }
  // Makes a driver that its maker owns known to the lookups (create() does
  // it for the drivers it makes). A driver is found only once it is shared,
  // so no lookup meets one still being made.
  static void publish(const std::shared_ptr<MeterDriver>& driver);
  // Deletes a driver: it leaves the lookups at once and is destroyed when
  // the last user lets it go. Its queued commands are dropped without their
  // completions, and it writes nothing more to its old device id (which the
  // transport may give to another device).
  static void removeDriver(MeterDriver* driver);

  // Requests from the server core.
  // False when a read is running.
  virtual bool ReadAllMeterData(DriverCompletion completion, void* context);
  virtual bool ReadPartialMeterData(DriverCompletion completion, uint16_t what, void* context);
  // records: `count` records back to back in `length` bytes. Returns false
  // only when a write is already running (the completion then never runs);
  // otherwise the completion runs once, at once when the driver refuses the
  // records.
  virtual bool WriteMeterRecords(const uint8_t* records, size_t length, int count, DriverCompletion completion,
                                 void* context);
  virtual uint16_t GetMeterType() = 0;
  // Queues the family's full read; true when queued.
  virtual bool ReadMeter() = 0;
  virtual void SendLaunchRequest() {}
  virtual bool ReadPartialMeter(uint16_t what);
  virtual bool WriteRecords(const uint8_t* records, size_t length, int count) = 0;
  virtual bool getAutoLaunch();
  virtual void setAutoLaunch(uint8_t on);
  // Judges the response gathered for the head command: a kVerify... value.
  // Every family judges its own answers; a driver that sends no commands
  // takes every answer as good.
  virtual int OnVerifyRsp(const char* response, size_t length);
  virtual int sendPrivDataToMeter(uint16_t clientIndex, uint16_t subCode, const uint8_t* data, uint16_t length) = 0;
  virtual int WriteFirmware(uint16_t clientIndex, const uint8_t* image, uint32_t length);
  virtual int WriteISO(uint16_t clientIndex, const uint8_t* image, uint32_t length);
  // The command engine: bytes for the head command, or its time-out (data
  // null, length 0, timedOut 1).
  virtual void BytesRecieved(const char* data, size_t length, uint8_t timedOut);
  // Writes the command's text line by line, delayMs apart.
  virtual void SendAscii(MeterCommand* command, uint32_t delayMs);
  // Bytes that arrived with no command queued (or the end of pending text:
  // timedOut 1 and no bytes).
  virtual void BytesReceivedUnsolic(const char* data, size_t length, uint8_t timedOut);

  // Queues one command. An empty or missing text makes a completion-only
  // command.
  void SendCommand(const char* text, CommandCompletion completion, int context, uint32_t timeoutMs, int32_t retries);
  // Sends the head command when it is not sent yet.
  void SendNextCommand();

  // Hands a transport event to the driver of the device. 1 when taken, 0
  // when no driver has the device or the event is unknown.
  static int TransportEventHandler(QELTransportManager* transport, int32_t deviceId, int32_t event, int32_t value,
                                   int32_t value2);

  // End the running read or write request and call its completion. A call
  // with no request running does nothing, so a completion runs once.
  void readComplete(uint8_t ok);
  void writeComplete(uint8_t ok);

  uint32_t driverId() const { return driverId_; }
  int32_t deviceId() const { return deviceId_.load(std::memory_order_acquire); }
  // A driver that hands its device to another driver gives up its id
  // (kNoDeviceId) and may take it back later.
  void setDeviceId(int32_t id) { deviceId_.store(id, std::memory_order_release); }
  uint16_t serverRef() const { return serverRef_.load(std::memory_order_acquire); }
  void setServerRef(uint16_t ref) { serverRef_.store(ref, std::memory_order_release); }
  QELTransportManager* transport() const { return transport_; }
  DeviceEventCallback deviceEventCallback() const { return deviceEvent_; }
  // The driver that handed this one its device (the legacy probe hands a
  // cable to a family driver), or null.
  MeterDriver* parent() const { return parent_.load(std::memory_order_acquire); }
  void setParent(MeterDriver* parent) { parent_.store(parent, std::memory_order_release); }
  // A driver whose meter has stopped answering, or is not one it serves,
  // gives its device back to the driver that handed it over: the hand-back
  // put in with setDeviceHandBack (the legacy probe's) takes it. Without one
  // this only logs.
  void giveDeviceBack();
  using DeviceHandBack = void (*)(MeterDriver* child);
  static void setDeviceHandBack(DeviceHandBack handBack);
  bool failed() const { return failed_.load() != 0; }
  void clearFailed() { failed_ = 0; }
  bool dataIgnored() const { return dataIgnored_.load() != 0; }
  void setDataIgnored(bool on) { dataIgnored_ = on ? 1 : 0; }
  bool aborted() const { return abort_.load() != 0; }
  bool readBusy() const { return readBusy_.load() != 0; }
  bool writeBusy() const { return writeBusy_.load() != 0; }
  // True once removeDriver has run for this driver.
  bool removed() const { return removed_.load(std::memory_order_acquire); }
  // Commands queued (the head included).
  size_t queuedCommands();

  // The meter's records; the concrete driver makes them.
  MeterCollection* records() const { return records_; }

  // The text with every CR written as "\r" and every LF as "\n" (for log
  // lines).
  static std::string printableCommand(const char* text);
  // Logs the change marks still set in the record set; true when any is.
  bool logPendingChanges();

  // Lookups in the process-wide driver list; null when there is none, or when
  // the driver has been removed or is being destroyed.
  static std::shared_ptr<MeterDriver> findDriverById(uint32_t id);
  static std::shared_ptr<MeterDriver> findDriverByDevice(const QELTransportManager* transport, int32_t deviceId);
  // Drivers in the list (removed ones that are still alive included).
  static size_t driverCount();

 protected:
  // The queue lock, for drivers that reorder their own queue.
  QelLock* queueLock() const { return queueLock_; }
  // The head command, whose response OnVerifyRsp judges; only under the
  // queue lock (OnVerifyRsp runs under it). Null when the queue is empty.
  const MeterCommand* headCommand() const { return queue_.empty() ? nullptr : queue_.front(); }
  // The queued commands and the finished list; touch only under queueLock().
  std::deque<MeterCommand*>& commandQueue() { return queue_; }
  std::vector<MeterCommand*>& finishedCommands() { return finished_; }

  MeterCollection* records_ = nullptr;

 private:
  static void adopt(std::shared_ptr<MeterDriver> driver);
  static void tick(QelTimer* timer, void* user);
  void onTick();
  // Hands what the transport holds for the device to BytesRecieved; true
  // when there was something. Called with the receive lock held.
  bool takeHeldBytes();
  // Ends the head command (queue lock held on entry, released on return).
  void endHeadLocked(uint8_t ok);

  uint32_t driverId_;
  std::atomic<int32_t> deviceId_;
  std::atomic<uint16_t> serverRef_ {0};
  QELTransportManager* transport_;
  DeviceEventCallback deviceEvent_;
  std::atomic<MeterDriver*> parent_ {nullptr};
  std::atomic<uint8_t> failed_ {0};
  std::atomic<uint8_t> dataIgnored_ {0};
  QelTimer* tickTimer_ = nullptr;
  std::deque<MeterCommand*> queue_;
  std::vector<MeterCommand*> finished_;
  QelLock* queueLock_ = nullptr;
  // Recursive: a completion may take bytes of its own device again.
  std::recursive_mutex receiveMutex_;
  std::mutex requestMutex_;
  std::atomic<uint8_t> readBusy_ {0};
  DriverCompletion readCompletion_ = nullptr;
  void* readContext_ = nullptr;
  std::atomic<uint8_t> writeBusy_ {0};
  DriverCompletion writeCompletion_ = nullptr;
  void* writeContext_ = nullptr;
  std::atomic<int32_t> abort_ {0};
  std::atomic<bool> removed_ {false};
};
