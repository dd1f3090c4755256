#pragma once
// QELClient: the client side of the QEL protocol.
//
// An application derives from QELClient, supplies the callbacks and starts
// it. From then on a connection thread of the object finds the device-access
// server on 127.0.0.1 (at the port the server publishes in its prefs file in
// the program folder), logs in with a client key, follows up to five attached
// meters in client slots, stores the records the server sends into each
// slot's record set and calls the application's callbacks; when the
// connection drops it connects again, with a growing pause while the server
// is away.
//
// All state belongs to the object: several clients may live in one process.
//
// Threads: the connection thread alone reads the socket, runs the dispatcher
// and calls every callback. Requests may be called from any thread; each
// frame is written whole under the client's send lock. Slots and their record
// sets are guarded by the slot lock, which the connection thread holds while
// it handles a frame (and so while a callback runs); requests that touch a
// slot take it too. An application that reads a slot from another thread
// holds lockSlots() meanwhile.
//
// A derived class calls stopClient() in its own destructor, so that no
// callback can run while its part of the object is being destroyed. Never
// destroy a client from one of its callbacks.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "server/common/client_keys.h"
#include "server/common/qel_protocol.h"
#include "server/common/qel_records.h"

// Slots 0 to 5; attaches use 0 to 4 only.
inline constexpr int kQelClientSlotCount = 6;
inline constexpr int kQelClientAttachSlots = 5;
// "No slot": callbacks of progress events for an unknown serverRef, and
// getClientRef when no slot holds the serverRef.
inline constexpr int kNoClientRef = 0x3000;

// Results of the requests.
inline constexpr int kQelDone = 0;           // sent, or the callback already ran
inline constexpr int kQelNoMore = 1;         // copy-out iterators: no more records
inline constexpr int kQelBadSlot = -1;       // slot number out of range, or a send failed
inline constexpr int kQelSendFailed = -1;
inline constexpr int kQelBadConnectSlot = -2;
inline constexpr int kQelNoRecords = -3;     // no record set, or no source record
inline constexpr int kQelMismatch = -4;      // record types differ, or an array is full
inline constexpr int kQelNoMemory = -5;      // (also a bad slot number in sendPrivDataToServer)
inline constexpr int kQelNotStarted = -7;
inline constexpr int kQelTooLarge = -8;

// QELOnDataUpdate change bits.
inline constexpr int kQelDataUpdateDateTime = 2;
inline constexpr int kQelDataUpdateSecond = 4;

// QELOnSyncComplete error after a failed write answer.
inline constexpr int kQelSyncWriteFailed = 0xFFFF;

// The port used until the prefs file names one.
inline constexpr uint16_t kQelClientDefaultPort = kDefaultTcpPort;

// Pauses between connect attempts while the server is away: the first retry
// after kQelRetryFirstMs, then twice as long each time, at most kQelRetryMaxMs.
inline constexpr uint32_t kQelRetryFirstMs = 3;
inline constexpr uint32_t kQelRetryMaxMs = 1000;

// Largest frame payload of a plain request, and of a private message's
// sub-command and data.
inline constexpr size_t kQelClientMaxPayload = kMaxPlainPayload;
inline constexpr size_t kQelClientMaxPrivData = kClientMaxPrivPayload;

// One attached meter.
struct QELClientSlot {
  // The slot's record set: made by the slot's first connect request, released
  // when the meter detaches.
  MeterCollection* records = nullptr;
  // Copy-out positions; the tag position also counts copied-in tags.
  uint32_t resultPos = 0;
  uint32_t eventPos = 0;
  uint32_t tagPos = 0;
  uint32_t reminderPos = 0;
  // The result of the last connect answer as an unsigned 16-bit number:
  // 2 write, 1 read, 65534 no such device, 65533 key refused.
  uint32_t connectMode = 0;
  // The meter's auto-launch flag from the last connect answer.
  uint32_t meterAutoLaunch = 0;
  // The server has sent the slot's full read.
  bool readDone = false;
  // The server's reference of the slot's meter; kNoServerRef when free.
  uint16_t serverRef = 0;
  // Record types of the write in flight whose answers are still to come
  // (bit 1 << type).
  uint32_t awaitedWriteTypes = 0;

  // True when the set has a MeterTop and any change mark is set: the
  // MeterTop change map, a MeterSecond change word, or the mark of a tag or
  // reminder that the MeterTop counts.
  bool hasPendingWrites() const;
};

// One piece of a gathered send.
struct QELSendPiece {
  const void* bytes;
  size_t length;
};

class QELClient {
 public:
  // Logs in with the read/write key of the keys file in the program folder.
  QELClient();
  // Logs in with the given key.
  explicit QELClient(const ClientKey& key);
  virtual ~QELClient();
  QELClient(const QELClient&) = delete;
  QELClient& operator=(const QELClient&) = delete;

  // ---------------------------------------------------------------------
  // Set-up (before starting)

  // Replaces the key presented at login.
  void setClientKey(const ClientKey& key);
  // Logs in with the key of that kind from the keys file, read again before
  // every login (so a keys file that appears later is found).
  void setClientKeyKind(ClientKeyKind kind);
  // The folder of the server's prefs file and of the keys file, with its
  // trailing '/'. Default: the program's own folder.
  void setProgramFolder(const std::string& folder);
  std::string programFolder() const;
  // Reads the key of a kind from the keys file in the program folder.
  bool loadClientKey(ClientKeyKind kind, ClientKey* key, std::string* error = nullptr) const;

  // ---------------------------------------------------------------------
  // Starting and stopping

  // Server mode: starts the connection thread; the first attempt goes to
  // port (5327 when 0) unless the prefs file names another. Returns 0.
  int startClient(uint16_t port);
  // File mode: slot 0 takes the set (the client owns it from now on) with
  // serverRef 0, and QELCOnAttach (0, serial) follows at once. Connect, read
  // and sync then answer through the callbacks without a server. -3 without
  // a set.
  int startFileMode(MeterCollection* set);
  // Ends the connection thread and waits for it (not from a callback). No
  // callback runs after it returns. Safe to call more than once.
  void stopClient();

  // ---------------------------------------------------------------------
  // Callbacks, on the connection thread (file mode: on the caller's thread)

  // A meter appeared on the server and now has this slot; serial is the
  // serial number sent with the attach, or none.
  virtual void QELCOnAttach(int clientRef, const char* serial) = 0;
  // The answer to connectDevice: 2 write, 1 read, 65534 no such device,
  // 65533 key refused.
  virtual void QELCOnConnect(int clientRef, int mode) = 0;
  // A read is complete (0), the written record types have all been
  // answered (0, or 0xFFFF when the last answer was a failure), or there
  // was nothing to write.
  virtual void QELOnSyncComplete(int clientRef, int error) = 0;
  // The slot's meter has gone; its record set is released after this call.
  virtual void QELOnDetach(int clientRef) = 0;
  // A MeterTop with a new date and time (kQelDataUpdateDateTime) or a
  // MeterSecond (kQelDataUpdateSecond) was stored.
  virtual void QELOnDataUpdate(int clientRef, int changes);
  // A private message of the slot's driver: data begins with the 16-bit
  // sub-code; length counts the sub-code.
  virtual void QELPrivDataMsg(int clientRef, const uint8_t* data, size_t length) = 0;
  // Image transfer progress (done 0) and end (done 1). progress is the low
  // byte of the frame's value: a result of -1 arrives as 255. clientRef is
  // kNoClientRef when no slot holds the frame's serverRef.
  virtual void QELfirmwareUpdateProgress(int clientRef, int done, int progress);
  virtual void QELISOUpdateProgress(int clientRef, int done, int progress);

  // ---------------------------------------------------------------------
  // State

  bool isStarted() const { return started_.load(); }
  bool isFileMode() const { return fileMode_.load(); }
  bool isLoggedIn() const { return loggedIn_.load(); }
  // The server's identity text from the last accepted login.
  std::string serverIdentity() const;
  // The port of the last connect attempt.
  uint16_t portInUse() const { return port_.load(); }
  // Connect attempts made so far (for diagnostics).
  uint32_t connectAttempts() const { return connectAttempts_.load(); }

  // The tcpPort of the server's prefs file in the program folder; 0 when
  // the file or the key is missing or the value is no port.
  uint16_t getTcpPort();

  // The slot's serverRef; kNoServerRef above 5.
  uint16_t getServerRef(int clientRef);
  // The first of slots 0 to 4 holding serverRef, and the slot;
  // kNoClientRef and none when there is none. Hold lockSlots() while using
  // the slot outside a callback.
  int getClientRef(uint16_t serverRef, QELClientSlot** slot = nullptr);
  // Slots 0 to 4; none otherwise.
  QELClientSlot* getClientSlot(int clientRef);
  std::unique_lock<std::recursive_mutex> lockSlots() { return std::unique_lock<std::recursive_mutex>(slotMutex_); }

  // ---------------------------------------------------------------------
  // Connecting and reading

  // Makes the slot's record set when it has none and asks the server for
  // access with key. 0, -2 (slot above 5), -5 (no memory), -1 (send failed).
  int connectDevice(int clientRef, const ClientKey& key);
  // 0, -1, -7.
  int readMeterData(int clientRef);
  // Sends the slot's marked changes as one write (or asks for a read when
  // the slot has not been read yet, or mode is not 0). 0, -1, -3, -7.
  int syncQELMeterData(int clientRef, int mode);

  // ---------------------------------------------------------------------
  // Copying records into and out of a slot's set

  int copyInMeterTop(int clientRef, const MeterTop* record);
  int copyInMeterSecond(int clientRef, const MeterSecond* record);
  // The first sets the reminder count to 1, the next ones raise it; -4 when
  // the array is full. The count changes only when the copy succeeds.
  int copyInFirstReminder(int clientRef, const MeterReminder* record);
  int copyInNextReminder(int clientRef, const MeterReminder* record);
  // Tags are written over in place: the first sets the tag position to 1,
  // the next ones raise it; the MeterTop's tag count stays.
  int copyInFirstTag(int clientRef, const MeterTag* record);
  int copyInNextTag(int clientRef, const MeterTag* record);

  int copyOutMeterTop(int clientRef, MeterTop* record);
  int copyOutMeterSecond(int clientRef, MeterSecond* record);
  // Iterators over the stored records: 0 and the record, or 1 when there is
  // no more.
  int copyOutFirstResult(int clientRef, MeterResult* record);
  int copyOutNextResult(int clientRef, MeterResult* record);
  int copyOutFirstEvent(int clientRef, MeterEvent* record);
  int copyOutNextEvent(int clientRef, MeterEvent* record);
  int copyOutFirstTag(int clientRef, MeterTag* record);
  int copyOutNextTag(int clientRef, MeterTag* record);
  int copyOutFirstReminder(int clientRef, MeterReminder* record);
  int copyOutNextReminder(int clientRef, MeterReminder* record);

  // True when one of the slot's tag tables has the number; true for a slot
  // above 5, false without a record set.
  bool hasTagKey(int clientRef, uint16_t key);

  // ---------------------------------------------------------------------
  // Images, private data, auto-launch, ".qel" files

  int sendFirmwareUpdate(int clientRef, const uint8_t* image, size_t length);
  int sendISOUpdate(int clientRef, const uint8_t* image, size_t length);
  // bytes begin with the 16-bit private sub-command. -5 above 5, -8 above
  // 9991 bytes.
  int sendPrivDataToServer(int clientRef, const uint8_t* bytes, size_t length);

  bool getMeterAutoLaunch(int clientRef);
  void setMeterAutoLaunch(int clientRef, bool on);
  bool getServerAutoLaunch() const { return serverAutoLaunch_.load() == 1; }
  int setServerAutoLaunch(bool on);

  // Asks the server to attach the ".qel" file at path (as the server sees
  // it). The attach arrives as QELCOnAttach when the server loaded it.
  int loadQelFile(const char* path);
  int detachQelFile(int clientRef);

  // ---------------------------------------------------------------------
  // Frames (used by the requests; public for programs that send their own)

  // Sends the bytes whole under the send lock: 0, or -1.
  int sendToServer(const void* bytes, size_t length);
  // [length + 2][code][payload]; -8 above 9993 payload bytes.
  int sendCmmdPayloadToServer(uint16_t code, const void* payload, size_t length);
  // [length + 4][code][value][payload]; no upper limit below 4 GB.
  int sendCmmdU16PayloadToServer(uint16_t code, uint16_t value, const void* payload, size_t length);
  // [total + 4][code][value][pieces in order].
  int sendCmmdU16GatherToServer(uint16_t code, uint16_t value, size_t count, const QELSendPiece* pieces);

  // The dispatcher: one frame from the server (length field, code and the
  // length - 2 payload bytes). False when the frame breaks the protocol: the
  // connection then ends and the client connects again.
  bool processQelMsgFromServer(uint32_t length, uint16_t code, const uint8_t* payload);
  // Stores one record (length bytes, its own size field first) into the
  // slot's record set. 0, or -1 for a slot number outside 0 to 5.
  int storeMeterRecord(int clientRef, const uint8_t* record, size_t length);

 protected:
  // Sends kServerCmmdLogin with the key, after freeing slots 0 to 4.
  void login(const ClientKey& key);
  // The connection ended: every slot that had a meter is freed and, unless
  // the client is stopping, reported with QELOnDetach.
  void serverDisconnected();

 private:
  void serverConnectThread();
  void receiveServerMessages(int fd);
  bool currentLoginKey(ClientKey* key, std::string* error);
  // Waits ms unless a stop is requested; true when one is.
  bool waitForStop(uint32_t ms);
  bool stopRequested() const;
  bool adoptSocket(int fd);
  // Whether the socket that answered belongs to the server: to root or to
  // the user owning the server's prefs file (which named the port; the keys
  // file when there is none). Else *who says whose it is.
  bool answeredByServer(int fd, std::string* who);
  void dropSocket();
  bool protocolError(const char* what, uint32_t length);
  // Builds [total + 4][code][value][pieces] and sends it.
  int sendU16Frame(uint16_t code, uint16_t value, size_t count, const QELSendPiece* pieces);
  void freeSlot(QELClientSlot& slot);
  QELClientSlot* slotFor(int clientRef);
  // Runs fn on the slot under the slot lock: -1 for a bad slot number, -3
  // when the slot has no record set.
  int withSlotRecords(int clientRef, const std::function<int(QELClientSlot&)>& fn);

  // Login key.
  mutable std::mutex keyMutex_;
  std::optional<ClientKey> explicitKey_;
  ClientKeyKind keyKind_ = ClientKeyKind::ReadWrite;
  std::string folder_;

  // Server state.
  mutable std::mutex identityMutex_;
  char identity_[kServerIdentitySize] = {};
  std::atomic<bool> started_ {false};
  std::atomic<bool> loggedIn_ {false};
  std::atomic<bool> fileMode_ {false};
  std::atomic<uint8_t> serverAutoLaunch_ {0};
  bool sessionLoggedIn_ = false;  // connection thread: this connection's login was accepted

  // Slots.
  std::recursive_mutex slotMutex_;
  QELClientSlot slots_[kQelClientSlotCount];

  // Connection.
  std::atomic<uint16_t> port_ {kQelClientDefaultPort};
  std::atomic<int> lastPrefsPort_ {-1};  // for logging changes only
  std::atomic<uint32_t> connectAttempts_ {0};
  std::vector<uint8_t> receiveBuffer_;
  std::mutex sendMutex_;    // whole frames; guards fd_ for senders
  std::mutex socketMutex_;  // guards fd_ against the shutdown in stopClient
  int fd_ = -1;
  std::thread thread_;
  mutable std::mutex stopMutex_;
  std::condition_variable stopCv_;
  bool stopRequested_ = false;
};
