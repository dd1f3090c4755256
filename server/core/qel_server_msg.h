#pragma once
// Client connections of the server: the protocol side (QelServerMsg: state,
// login level, connected devices, sends, the command dispatcher, the write
// path and the broadcasts) and the socket side (winQelServerMsg: the frame
// reader and the socket writer), with the client table they live in.
//
// Sends: once a connection has logged in, every frame for it goes into its
// outbox, in order, and the connection's sender thread writes them to the
// socket. Queuing never waits, so no thread that serves a meter (a driver's,
// a transport's, a timer's) ever waits for a client; a client that lets its
// outbox grow beyond what it may hold is dropped instead. Before the login
// (only the login answer goes out) and after the connection's end a frame is
// written at once.
//
// Lock order: a device entry's lock, then the client table lock, then a
// connection's devices lock, its outbox lock, its send lock and its socket
// lock, in this order. No thread takes them in another order, and none
// blocks while it holds the outbox lock.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <vector>

#include "platform/net.h"
#include "server/common/qel_protocol.h"
#include "server/core/record_view.h"

struct MeterCollection;
struct qelDevice;
class MeterDriver;
class QelServerCore;

// Connection states.
inline constexpr int kClientStateEnded = 0;
inline constexpr int kClientStateConnected = 1;
inline constexpr int kClientStateLoggedIn = 2;

class QelServerMsg {
 public:
  explicit QelServerMsg(QelServerCore* core);
  virtual ~QelServerMsg();
  QelServerMsg(const QelServerMsg&) = delete;
  QelServerMsg& operator=(const QelServerMsg&) = delete;

  // Writes a whole frame to the socket (the sender thread, or the caller
  // while the connection has none). 0 when every byte went out, -3 when the
  // connection may not be sent to, -1 on a socket error.
  virtual int sendToQelClient(const uint8_t* frame, size_t length) = 0;

  // Sends: each queues one whole frame (0), or writes it at once while the
  // connection has no sender thread. -1 once the connection has been
  // dropped, -4 for a payload too large, -5 when no memory can be had.
  int sendCmmdPayloadToClient(uint16_t code, const void* payload, size_t length);
  int sendCmmdU16PayloadToClient(uint16_t code, uint16_t value, const void* payload, size_t length);
  int sendCmmd2U16PayloadToClient(uint16_t code, uint16_t first, uint16_t second, const void* payload,
                                  size_t length);
  int sendRecord(uint16_t serverRef, const uint8_t* record);
  int sendMeterData(uint16_t serverRef, const MeterCollection* records, bool partial);

  void setClientState(int state);
  int clientState() const { return state_.load(std::memory_order_acquire); }
  int index() const { return index_; }
  void setIndex(int index) { index_ = index; }
  int loginLevel() const { return loginLevel_.load(std::memory_order_acquire); }
  // The user of the client at the other end, when it can be told.
  virtual std::optional<uid_t> peerUid() { return std::nullopt; }
  bool isConnectedTo(uint16_t serverRef);
  // The connection counts among the connections without a login
  // (QelServerCore's ConnectionRoom) until it logs in or ends.
  void holdPending() { pendingHeld_ = true; }
  // Shuts the connection's socket down, so that its reader ends.
  virtual void shutdownSocket() {}

  // Room of the outbox: read answers waiting to go out (a client with this
  // many still waiting when another comes is dropped), and bytes of other
  // frames waiting (a client that lets more wait is dropped).
  static constexpr size_t kMaxQueuedAnswers = 2;
  static constexpr size_t kMaxQueuedFrameBytes = 1u << 20;

  // Carries out one frame: its code and payload (the length field is the
  // payload's size + 2). Returns false when the frame is malformed for its
  // code and the connection must end.
  bool processQelMsgFromClient(uint16_t code, const uint8_t* payload, size_t payloadLength);

  void writeMeterDataToDevice(uint16_t serverRef, const uint8_t* records, size_t length);

  // Whether this connection holds write access to the device (before a
  // write or image frame is read whole).
  bool mayWriteTo(uint16_t serverRef);
  // Answers a write or image frame that was read past without being kept,
  // as a refused one: -1 for each record type it held, or a done of -1.
  void refuseUnread(uint16_t code, uint16_t serverRef, uint32_t types);

  // Called when the connection ends: devices it wrote to lose their writer.
  void connectionEnded();

  // Broadcasts to the logged-in connections of the core's client table.
  // A device's detach is queued under its entry's lock, so that no record
  // or read answer of the device is queued behind it.
  static void deviceAttached(QelServerCore* core, qelDevice* entry);
  static void deviceRemoved(QelServerCore* core, qelDevice* entry);
  static void broadcastAutoLaunch(QelServerCore* core, bool on);
  static void broadcastMeterState(QelServerCore* core, uint16_t serverRef, uint16_t state);
  static bool sendToLaunchClients(QelServerCore* core, uint16_t serverRef, const char* path);
  static int countActiveClients(QelServerCore* core);
  static void meterReadComplete(QelServerCore* core, qelDevice* entry);
  // A record that the driver with this id changed on its own; dropped when
  // that driver no longer has the device (another device may have its
  // serverRef by now).
  static void sendMeterRecord(QelServerCore* core, uint32_t driverId, uint16_t serverRef, const uint8_t* record);

  // Fields read and changed under the client table lock.
  bool waitingForData = false;
  uint16_t waitingRef = 0;
  uint32_t writtenTypes = 0;
  uint16_t writeRef = 0;
  bool fullSetDelivered = false;
  // Pins held on the connection (under the client table lock).
  int pins = 0;

 protected:
  // No longer counted among the connections without a login.
  void leavePending();
  // Ends the sender thread (frames still waiting are dropped) and waits
  // for it; from then on frames are written at once. Callers shut the
  // socket down first, so that a write stuck on it ends.
  void stopSender();
  // Waits until the sender has written what waits in the outbox, or the
  // connection has been dropped.
  void waitUntilSent();

  QelServerCore* core_;
  // Held while a frame is written to the socket.
  std::recursive_mutex sendLock_;

 private:
  int sendBuilt(uint16_t code, std::initializer_list<uint16_t> values, const void* payload, size_t length);
  void answerLogin(const uint8_t* key);
  void connectRequest(uint16_t serverRef, const uint8_t* key);
  void answerRefusedWrite(uint16_t serverRef, const uint8_t* records, size_t length);
  void answerRefusedWrite(uint16_t serverRef, uint32_t types);
  void sendAttachList();
  // Answers a read of a device whose records are ready.
  void answerRead(uint16_t serverRef, qelDevice* d);

  std::mutex devicesMutex_;
  std::set<uint16_t> connectedDevices_;
  std::atomic<int> state_ {kClientStateEnded};
  int index_ = 0;
  std::atomic<int> loginLevel_ {kLoginLevelNone};
  // Logged in with the read/write key (also after a launch sign-on).
  std::atomic<bool> readWriteLogin_ {false};

  // The outbox: whole frames, and read answers (their records, sent one
  // frame each, then the answer frame), in the order they go out.
  struct Outgoing {
    std::vector<uint8_t> frame;
    std::shared_ptr<const std::vector<uint8_t>> answer;
    uint16_t serverRef = 0;
  };
  // Starts the sender thread; false when no thread can be had.
  bool startSender();
  void runSender();
  // Queues the item, or writes a frame at once while there is no sender.
  // Returns as the sends do.
  int deliver(Outgoing item);
  // Writes a read answer's records and its answer frame, in pieces of a few
  // frames; the first failing write's result.
  int writeAnswer(uint16_t serverRef, const std::vector<uint8_t>& records);
  // The client cannot keep pace: nothing more goes out and its socket is
  // shut down. Call with the outbox lock held; the caller shuts down.
  void dropLocked(const char* why);
  std::mutex outboxMutex_;
  std::condition_variable outboxChanged_;
  std::deque<Outgoing> outbox_;
  size_t queuedFrameBytes_ = 0;
  size_t queuedAnswers_ = 0;   // waiting, not yet being written
  bool writing_ = false;  // the sender is writing what it took
  bool senderRunning_ = false;
  bool senderStopping_ = false;
  bool dropped_ = false;
  std::thread sender_;
  std::atomic<bool> pendingHeld_ {false};
};

// The socket side of a connection.
class winQelServerMsg : public QelServerMsg {
 public:
  winQelServerMsg(QelServerCore* core, int socket);
  ~winQelServerMsg() override;

  int sendToQelClient(const uint8_t* frame, size_t length) override;
  std::optional<uid_t> peerUid() override;

  // Reads frames until the connection ends and dispatches each one.
  void clientReadThread();
  // Shuts the socket down, so that its reader ends (the server's stop).
  void shutdownSocket() override;

 private:
  void endConnection();
  platform::net::RecvResult receive(void* buffer, size_t n, int* err);
  bool readPast(size_t n, RecordTypeScanner* scanner);

  // Guards the socket's number against its close while another thread
  // shuts it down; taken after the send lock, never before it.
  std::mutex socketMutex_;
  int socket_;
  std::chrono::steady_clock::time_point loginDeadline_;
  uint8_t receiveBuffer_[4 + kServerFixedReceiveLength];
};

// Connections served at once; a client beyond them is refused (closed at
// once) so that idle connections cannot use up the server's descriptors.
inline constexpr size_t kMaxClientConnections = 128;

// Slots of connections; a connection's index is its slot. Slots are reused
// lowest first; the table grows by one up to its capacity limit and never
// shrinks.
class ClientTable {
 public:
  // A connection held for use outside the table lock: its slot may be
  // released meanwhile, but the connection is not deleted before the pin
  // goes, so a slow client holds up neither the table nor the accept loop.
  class Pin {
   public:
    Pin(ClientTable* table, QelServerMsg* connection);
    Pin(Pin&& other) noexcept;
    Pin& operator=(Pin&&) = delete;
    ~Pin();
    QelServerMsg* operator->() const { return connection_; }
    explicit operator bool() const { return connection_ != nullptr; }

   private:
    ClientTable* table_;
    QelServerMsg* connection_;
  };
  // Pins the connections, in slot order, for which pick (called under the
  // table lock, where it may change their fields) returns true.
  std::vector<Pin> pick(const std::function<bool(QelServerMsg&)>& pick);
  // Pins the connection at index (an empty pin when there is none).
  Pin pin(int index);

  // Puts the connection in the lowest empty slot. Returns the index, or -1
  // when the table cannot grow.
  int add(QelServerMsg* connection);
  // Waits until no pin holds the slot's connection, then empties the slot.
  void release(int index);
  // Calls fn for every connection in slot order under the table lock.
  void forEach(const std::function<void(QelServerMsg&)>& fn);
  // Calls fn with the connection at index, under the table lock; false when
  // there is none.
  bool with(int index, const std::function<void(QelServerMsg&)>& fn);
  size_t slots();
  size_t connections();
  // Waits until every connection has ended and left its slot.
  void waitUntilEmpty();
  void setCapacityLimit(size_t limit);
  size_t capacityLimit();

 private:
  std::recursive_mutex mutex_;
  std::condition_variable_any emptied_;
  std::vector<QelServerMsg*> slots_;
  size_t limit_ = kMaxClientConnections;
};
