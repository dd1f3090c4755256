#pragma once
// QELTransSerialHid: the transport of the meters and test devices that
// appear as USB HID devices. Each 64-byte report carries one bridge message
// (bridge_message.h). On top of the HID device access (hid_interface.h) it
// keeps a table of bridge devices, greets and identifies each new device
// before announcing it, gathers the data messages of each device in a
// receive ring, meters outgoing data by the credits the device grants (and
// pings a device that grants none), and dispatches every incoming message by
// its type.
//
// Threads: the listener's and read threads deliver reports; one worker
// thread adds and removes bridge devices and raises the attach, remove and
// data events, one after the other; drivers call WriteData and ReadData from
// their own threads; an image transfer runs on a thread of its own.
//
// Image transfers (firmware packages and ISO images) move an image to a
// device as numbered bridge messages, one transfer at a time per transport
// (the response slots belong to the transport). A transfer that has started
// raises progress events and exactly one done event, whose second value is
// its result: 0 only when every step was acknowledged, else one of the
// kImageResult codes below. The done event of a transfer always comes before
// the remove event of its device, so a meter that goes during a transfer
// gets kImageResultMeterGone (or 0, when its last step had been
// acknowledged). A package or image that does not hold together is refused
// before any of it is used.

#include <array>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "server/transport/hid/hid_interface.h"
#include "server/transport/hid/hid_signal.h"
#include "server/transport/qel_transport.h"

class QELTransSerialHid : public QELTransportManager {
 public:
  static constexpr int kInitialDevices = 4;
  static constexpr int kDeviceGrowth = 4;
  static constexpr int kMaxDevices = 12;
  static constexpr uint32_t kReceiveBufferSize = 8192;
  static constexpr int kCreditWaits = 60;
  static constexpr uint32_t kCreditWaitMs = 1000;
  static constexpr uint32_t kSlowGreetingProduct = 0x3460;
  static constexpr uint32_t kSlowGreetingDelayMs = 2000;

  // Image transfers: the firmware package's layout, the waits for the
  // device's answers, and the ISO block size.
  static constexpr size_t kTocHeaderSize = 24;
  static constexpr size_t kTocEntrySize = 16;
  static constexpr size_t kImageHeaderSize = 140;
  static constexpr uint32_t kTocEntryUserData = 4;
  static constexpr uint32_t kImageStepWaitMs = 5000;
  static constexpr uint32_t kUserDataStartWaitMs = 60000;
  static constexpr uint32_t kIsoStartWaitMs = 10000;
  static constexpr uint32_t kFinishDelayMs = 100;
  static constexpr size_t kIsoBlockData = 60;
  // Refusals of WriteFirmware and WriteISO (nothing is started).
  static constexpr int32_t kImageRefusedBusy = -1;      // a transfer runs already, or no memory
  static constexpr int32_t kImageRefusedNoDevice = -3;  // the id names no device
  static constexpr int32_t kImageRefusedBadImage = -4;  // empty, or not holding together
  // Results of a transfer that started (the done event's second value).
  static constexpr int32_t kImageResultDone = 0;
  static constexpr int32_t kImageResultMeterGone = -1;  // the device was removed
  static constexpr int32_t kImageResultNotSent = -2;    // a message could not be sent
  static constexpr int32_t kImageResultNoAnswer = -3;   // a step was not answered in time
  static constexpr int32_t kImageResultBadStatus = -8;  // the device refused the last image block

  QELTransSerialHid();
  // Stops the transport when it still runs.
  ~QELTransSerialHid() override;
  QELTransSerialHid(const QELTransSerialHid&) = delete;
  QELTransSerialHid& operator=(const QELTransSerialHid&) = delete;

  // QELTransportManager.
  // Starts the worker and the device listener for the first two rows.
  void Start(const DeviceIdTable& table) override;
  // Says goodbye (type 2) to every device and removes it, then stops the
  // listener and the worker.
  void Stop() override;
  void SetEventCallback(TransportEventCallback callback) override;
  // Sends the bytes as data messages of at most 62 bytes: 0, or -2 when a
  // message was not sent whole.
  int32_t WriteData(int32_t deviceId, const void* bytes, int32_t length) override;
  // Sends one bridge message; the payload length, 0 on failure.
  int32_t SendMsg(int32_t deviceId, uint8_t type, const void* payload, int32_t length) override;
  // Takes up to length bytes of the device's receive ring; the number taken.
  int32_t ReadData(int32_t deviceId, void* buffer, int32_t length) override;
  int32_t DeviceControl(int32_t a, int32_t b, int32_t c, int32_t d) override;
  int32_t GetVersion(char* buffer, int32_t length) override;
  // Start an image transfer (the image is copied): 0, or a kImageRefused
  // code. A firmware package must hold its table of contents (at least one
  // entry), its image header and the image length the header states; an ISO
  // image must not be empty. Progress: kTransportFirmwareProgress or
  // kTransportIsoProgress (percent, image length); the end:
  // kTransportFirmwareDone (image length, result) or kTransportIsoDone
  // (percent, result).
  int32_t WriteFirmware(int32_t deviceId, const uint8_t* image, uint32_t length) override;
  int32_t WriteISO(int32_t deviceId, const uint8_t* image, uint32_t length) override;
  // An image transfer is running.
  bool imageTransferRunning();

  // Raise kTransportAttach / kTransportRemove and say so on the console.
  virtual void OnDeviceAttach(int32_t deviceId);
  virtual void OnDeviceRemove(int32_t deviceId);
  virtual void OnDebugPrint(const char* text);
  virtual void OnWriteISOError(int32_t error, int32_t deviceId);
  virtual void OnWriteFirmwareError(int32_t error, int32_t deviceId);
  // Dispatches one received report of the device by its message type.
  virtual void ProcessMessage(int32_t deviceId, const uint8_t* payload, int32_t length);

  // A new HID device: takes a device record and greets the device. The
  // device id, or -1 when no record can be had.
  int32_t AddSerHidDevice(HidDeviceEntry* entry, uint32_t productId);
  // Raises kTransportRemove and frees the record (nothing for an id that
  // names no device).
  void RemoveDevice(int32_t deviceId);
  // The id of the device of a HID entry, or -1 (logged).
  int32_t GetDeviceID(const HidDeviceEntry* entry);
  // Sends one message; types 27, 32 and 33 first wait for a credit (pinging
  // the device after every second without one, up to 60 times). The payload
  // length sent, or 0.
  int32_t SendBridgeMessage(int32_t deviceId, uint8_t type, const void* payload, int32_t length);

  // What the device told about itself ("" or 0 when there is no device).
  std::string GetDeviceText(int32_t deviceId);
  // 1 to 4; 0 when no device, -1 for an id outside the table.
  int32_t GetDeviceKind(int32_t deviceId);
  // The identity text for selector 1, "FEATURE NOT IMPLEMENTED" for others.
  std::string GetIdentity(int32_t deviceId, int32_t selector);
  int32_t BytesAvailable(int32_t deviceId);
  // The last status byte received (types 48, 57, 58, 62, 63).
  uint8_t StatusByte();

  // Response slots: a sender that wants an answer of a type arms the type's
  // slot, sends, waits on the signal and clears the slot. A message of that
  // type sets the signal of an armed slot and notes that the slot was
  // answered, with the message's status byte when it carries one. Types 35
  // to 38, 55 to 58, 62 and 63 have slots; null for any other type.
  std::optional<HidSignal> ArmResponseSlot(uint8_t type);
  void ClearResponseSlot(uint8_t type);
  // Whether the armed slot's answer came; *status gets its status byte, or
  // -1 when the answer carried none.
  bool ResponseSlotAnswered(uint8_t type, int* status);

 private:
  struct Record {
    bool inUse = false;
    uint64_t generation = 0;  // tells a record apart from its reuse
    bool identified = false;
    uint8_t flagByte = 0;
    HidDeviceEntry* entry = nullptr;
    std::unique_ptr<uint8_t[]> ring;
    uint32_t writeIndex = 0;
    uint32_t readIndex = 0;
    uint32_t available = 0;
    int32_t credits = 0;
    HidSignal creditEvent {HidSignal::Reset::kManual, true};
    char identity[65] = {};
    char deviceText[33] = {};
    int32_t kind = 0;
    int32_t creditLimit = 0;
    bool removing = false;  // being removed: sends to it fail
  };
  struct Slot {
    std::optional<HidSignal> signal;
    bool answered = false;
    int status = -1;
  };
  // The running image transfer.
  struct ImageTransfer {
    bool iso = false;
    int32_t deviceId = -1;
    uint64_t generation = 0;
    std::vector<uint8_t> image;
    uint64_t serial = 0;  // tells transfers apart
    bool gone = false;    // its device is being removed
    bool ended = false;   // its done event is being raised
  };
  enum class OpKind { kAdd, kAttach, kRemove, kData };
  struct Op {
    OpKind kind;
    HidDeviceEntry* entry = nullptr;
    uint32_t productId = 0;
    int32_t deviceId = -1;
    uint64_t generation = 0;
  };

  static void onHidData(HidDeviceEntry* entry, const uint8_t* payload, int32_t length, void* context);
  static void onHidAttach(HidDeviceEntry* entry, void* context);
  static void onHidRemove(HidDeviceEntry* entry, void* context);

  void serialHidWorkerThread();
  void runOperation(const Op& op);
  void queueOperation(const Op& op);
  void raiseEvent(int32_t deviceId, int32_t event, int32_t value, int32_t value2);
  // Index of the record a call names (device id 0 falls back to the first
  // record in use), or -1. Under lock_.
  int selectLocked(int32_t deviceId) const;
  bool usedLocked(int32_t deviceId) const;
  void handleIdentity(int32_t deviceId, const uint8_t* payload, size_t n);
  void storeData(int32_t deviceId, const uint8_t* payload, size_t n);
  void signalSlot(uint8_t type, const uint8_t* payload, size_t n);
  // Sends one message; false when it was not sent.
  bool sendBridgeMessageChecked(int32_t deviceId, uint8_t type, const void* payload, int32_t length);

  // Image transfers (image_transfer.cpp).
  int32_t startImageTransfer(bool iso, int32_t deviceId, const uint8_t* image, uint32_t length);
  void imageTransferThread();
  int32_t writeFirmwareImage(const ImageTransfer& job);
  int32_t writeIsoImage(const ImageTransfer& job);
  // Sends one step of a transfer and waits for its answer: 0, or the
  // transfer's result when it failed. *status gets the answer's status byte
  // (-1 none).
  int32_t sendAndWait(const ImageTransfer& job, uint8_t responseType, uint32_t waitMs, uint8_t type,
                      const void* payload, int32_t length, int* status = nullptr);
  bool transferGone();
  void raiseImageProgress(const ImageTransfer& job, int32_t percent);

  std::mutex lock_;  // records, credits, queue, status byte, slots
  std::array<Record, kMaxDevices> records_;
  int capacity_ = kInitialDevices;
  uint64_t nextGeneration_ = 1;
  uint8_t statusByte_ = 0;
  std::array<Slot, 10> slots_;

  // The image transfer: its job (under lock_; dropped once its done event
  // has been raised), the thread that runs it, and the signal of that drop
  // for a removal that waits for it.
  std::mutex transferStartMutex_;  // starts and joins of the transfer thread
  std::unique_ptr<ImageTransfer> transfer_;
  uint64_t transferSerial_ = 0;
  std::condition_variable transferReported_;
  std::thread transferThread_;

  std::deque<Op> queue_;  // grows as needed: no operation is ever dropped
  std::condition_variable workerWake_;
  bool workerRunning_ = false;
  std::thread worker_;

  HidListener* listener_ = nullptr;
  bool started_ = false;

  std::mutex callbackMutex_;
  TransportEventCallback callback_;
};
