/*
 * Serves one client connection's side of the protocol and keeps the table of connections.
 * processQelMsgFromClient checks login and rights and starts the flow for a frame's code; answers
 * and broadcasts go through deliver into the connection's outbox, which its own sender thread
 * writes to the socket. A read that finds no data leaves a mark that meterReadComplete serves
 * later, and a write leaves writtenTypes for writeMeterDataCompletion to answer. Locks are taken
 * in the order device entry, client table, devicesMutex_, outboxMutex_. Broadcasts pin the
 * connections they pick, so that sends need no table lock.
 */
#include "server/core/qel_server_msg.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <system_error>
#include <thread>

#include "platform/net.h"
#include "server/common/qel_common.h"
#include "server/common/qel_records.h"
#include "server/core/qel_server_core.h"
#include "server/core/record_view.h"
#include "server/drivers/meter_driver.h"

namespace {

// Fewest bytes a record can have. The loops below take a smaller size field as broken; a size of 0
// would otherwise leave them on the same record for ever.
constexpr size_t kRecordHeaderSize = 6;

// Low byte first whatever the machine's own byte order: 0x1234 goes out as 34 12.
void putU16(std::vector<uint8_t>& b, uint16_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}

// Low byte first as well: a length of 6 becomes 06 00 00 00.
void putU32(std::vector<uint8_t>& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Record types answered by a write, in the order of the answers.
constexpr uint16_t kWriteAnswerTypes[] = {kMeterTopRecord, kMeterSecondRecord, kMeterTagRecord,
                                          kMeterReminderRecord};

// Gives a mask with bit (1 << type) for the record types found, the form in which
// answerRefusedWrite tests it.
uint32_t typesHeld(const uint8_t* records, size_t length) {
  RecordTypeScanner scanner(length);
  scanner.feed(records, length);
  return scanner.mask();
}

// The records of a read answer in wire form, back to back.
std::shared_ptr<const std::vector<uint8_t>> answerRecords(const MeterCollection* set, bool partial) {
  // The bytes are copies, so the driver may change the set afterwards, and one buffer can stand in
  // several clients' outboxes at once.
  auto bytes = std::make_shared<std::vector<uint8_t>>();
  forEachRecordOfSet(set, partial, [&](const uint8_t* record) {
    bytes->insert(bytes->end(), record, record + recordSizeOf(record));
    return 0;
  });
  return bytes;
}

// The index itself travels in the pointer's value and is never dereferenced. A completion that
// comes after the connection has ended therefore looks up an empty slot instead of touching a
// freed object.
void* contextOfIndex(int index) { return reinterpret_cast<void*>(static_cast<intptr_t>(index)); }
int indexOfContext(void* context) { return static_cast<int>(reinterpret_cast<intptr_t>(context)); }

}  // namespace

// ---------------------------------------------------------------------------
// Construction and sends

QelServerMsg::QelServerMsg(QelServerCore* core) : core_(core) {}

QelServerMsg::~QelServerMsg() {
  // The socket side stops the sender before it goes; this is for a
  // connection that never had one.
  stopSender();
  leavePending();
}

// The exchange lets the first caller alone tell the core, so the login, the connection's end and
// the destructor may each call this and the place is given back once.
void QelServerMsg::leavePending() {
  if (pendingHeld_.exchange(false)) core_->leavePending(this);
}

// Builds [length][code][values][payload] and hands it on. -5 when no
// buffer can be had.
int QelServerMsg::sendBuilt(uint16_t code, std::initializer_list<uint16_t> values, const void* payload,
                            size_t length) {
  // The length field counts the code, the values and the payload but not its own four bytes. With
  // one value and a payload of 2 bytes it holds 2 + 2 + 2 = 6, and the frame takes 10 bytes, which
  // is what the reserve asks for.
  Outgoing item;
  try {
    std::vector<uint8_t>& frame = item.frame;
    frame.reserve(6 + 2 * values.size() + length);
    putU32(frame, static_cast<uint32_t>(2 + 2 * values.size() + length));
    putU16(frame, code);
    for (uint16_t v : values) putU16(frame, v);
    if (length) {
      const auto* p = static_cast<const uint8_t*>(payload);
      frame.insert(frame.end(), p, p + length);
    }
  } catch (const std::bad_alloc&) {
    return -5;
  }
  return deliver(std::move(item));
}

// ---------------------------------------------------------------------------
// The outbox and the sender thread

bool QelServerMsg::startSender() {
  // The lock is held while the thread is made, so the new sender, which begins by taking it,
  // cannot look at senderStopping_ before the flags below are set. Calling this again while a
  // sender runs changes nothing, so a second login keeps the first sender.
  std::lock_guard<std::mutex> g(outboxMutex_);
  if (senderRunning_) return true;
  try {
    sender_ = std::thread([this] { runSender(); });
  } catch (const std::system_error& e) {
    qelLog(1, "%d: no thread to send to the client (%s)\n", index_, e.what());
    return false;
  }
  senderRunning_ = true;
  senderStopping_ = false;
  return true;
}

void QelServerMsg::stopSender() {
  // The thread object is moved out so that the join happens without outboxMutex_: the sender needs
  // that lock to see senderStopping_ and return. Frames still queued are discarded, not sent; who
  // wants them out calls waitUntilSent first.
  std::thread sender;
  {
    std::lock_guard<std::mutex> g(outboxMutex_);
    if (!senderRunning_) return;
    senderStopping_ = true;
    sender = std::move(sender_);
  }
  outboxChanged_.notify_all();
  if (sender.joinable()) sender.join();
  // With senderRunning_ false, deliver writes straight to the socket again. The notify lets go
  // whoever waits in waitUntilSent or answerRead, as both also wake on a sender that has ended.
  std::lock_guard<std::mutex> g(outboxMutex_);
  senderRunning_ = false;
  outbox_.clear();
  queuedFrameBytes_ = 0;
  queuedAnswers_ = 0;
  writing_ = false;
  outboxChanged_.notify_all();
}

void QelServerMsg::waitUntilSent() {
  // Returns as well when the frames can no longer go out (no sender, stopping or dropped), so
  // coming back is no proof that the client got them. writing_ is part of the test because the
  // sender takes a frame off the outbox before it writes it.
  std::unique_lock<std::mutex> lk(outboxMutex_);
  outboxChanged_.wait(lk, [this] {
    return !senderRunning_ || senderStopping_ || dropped_ || (outbox_.empty() && !writing_);
  });
}

// The caller holds outboxMutex_ and shuts the socket down itself after letting it go. writing_ is
// left as it is: the sender may be inside a write and clears it when that write returns.
void QelServerMsg::dropLocked(const char* why) {
  if (!dropped_) qelLog(1, "%d: %s, closing the connection\n", index_, why);
  dropped_ = true;
  outbox_.clear();
  queuedFrameBytes_ = 0;
  queuedAnswers_ = 0;
  outboxChanged_.notify_all();
}

// Returns 0 once the item is queued, which does not mean sent; -1 when the connection is dropped,
// -5 when memory runs out. Without a sender the result is that of the write itself.
int QelServerMsg::deliver(Outgoing item) {
  {
    std::unique_lock<std::mutex> lk(outboxMutex_);
    if (senderRunning_) {
      if (dropped_) return -1;
      // Read answers are limited by number and ordinary frames by bytes. An answer's buffer may be
      // shared with other clients' outboxes, and it does not count towards queuedFrameBytes_.
      if (item.answer) {
        if (queuedAnswers_ >= kMaxQueuedAnswers) {
          // A client that has not taken the answers it was sent before
          // cannot keep pace: it is let go rather than given more.
          dropLocked("read answers still wait to go out");
          lk.unlock();
          shutdownSocket();
          return -1;
        }
        ++queuedAnswers_;
      } else {
        if (queuedFrameBytes_ + item.frame.size() > kMaxQueuedFrameBytes) {
          dropLocked("the client does not take what it is sent");
          lk.unlock();
          shutdownSocket();
          return -1;
        }
        queuedFrameBytes_ += item.frame.size();
      }
      // The quota was charged before the push, so a failed push has to give it back, or the client
      // would later be dropped for items that were never queued.
      try {
        outbox_.push_back(std::move(item));  // unchanged when it throws
      } catch (const std::bad_alloc&) {
        if (item.answer)
          --queuedAnswers_;
        else
          queuedFrameBytes_ -= item.frame.size();
        return -5;
      }
      outboxChanged_.notify_all();
      return 0;
    }
  }
  // No sender (before the login, or after the connection's end): written
  // here, by the connection's own thread or to a socket that is closed.
  if (item.answer) return writeAnswer(item.serverRef, *item.answer);
  return sendToQelClient(item.frame.data(), item.frame.size());
}

namespace {

// Frames gathered into one socket write.
constexpr size_t kWritePiece = 64 * 1024;

}  // namespace

// The sender thread's loop: takes one read answer or a run of plain frames off the outbox under
// the lock, then writes it without the lock, so that a slow client does not hold up those who
// queue for it. Items leave in the order in which deliver queued them.
void QelServerMsg::runSender() {
  std::vector<uint8_t> piece;
  for (;;) {
    Outgoing answer;
    piece.clear();
    {
      std::unique_lock<std::mutex> lk(outboxMutex_);
      outboxChanged_.wait(lk, [this] { return senderStopping_ || (!outbox_.empty() && !dropped_); });
      // Looked at before the outbox, so a stop wins over frames that still wait.
      if (senderStopping_) return;
      if (outbox_.front().answer) {
        answer = std::move(outbox_.front());
        outbox_.pop_front();
        --queuedAnswers_;
        // Set under the same lock as the pop. Otherwise waitUntilSent could find the outbox empty
        // and nothing being written while this answer is still in hand.
        writing_ = true;
      } else {
        // Whole frames in a row go out in one write.
        writing_ = true;
        // The frame is moved first and its bytes are then counted from piece, as the moved frame
        // no longer has them. A first frame above kWritePiece goes out alone; the limit applies to
        // what is added to it.
        piece = std::move(outbox_.front().frame);
        queuedFrameBytes_ -= piece.size();
        outbox_.pop_front();
        try {
          // Stops at a read answer, so that order is kept, and at a frame that would pass the
          // limit: with 60000 bytes gathered, a frame of 6000 would make 66000, more than 65536,
          // and waits for the next round.
          while (!outbox_.empty() && !outbox_.front().answer &&
                 piece.size() + outbox_.front().frame.size() <= kWritePiece) {
            const std::vector<uint8_t>& f = outbox_.front().frame;
            piece.insert(piece.end(), f.begin(), f.end());
            queuedFrameBytes_ -= f.size();
            outbox_.pop_front();
          }
        } catch (const std::bad_alloc&) {
          // What was gathered goes out; the rest stays for the next write.
        }
      }
    }
    int rc = answer.answer ? writeAnswer(answer.serverRef, *answer.answer)
                           : sendToQelClient(piece.data(), piece.size());
    // The result is recorded under the lock and the notify follows it, so those waiting for the
    // outbox to empty see the end of this write or its failure. Once dropped_ is set the loop
    // waits for stopSender alone.
    std::lock_guard<std::mutex> g(outboxMutex_);
    writing_ = false;
    if (rc != 0) {
      // The write failed (and shut the socket down): nothing more goes out.
      dropped_ = true;
      outbox_.clear();
      queuedFrameBytes_ = 0;
      queuedAnswers_ = 0;
    }
    outboxChanged_.notify_all();
  }
}

// Cuts the copied records back into frames, one kClientCmmdSendMeterData for each record, and
// closes with kClientCmmdReadMeterRsp, which tells the client that the set is complete. Frames are
// gathered up to about kWritePiece for each socket write.
int QelServerMsg::writeAnswer(uint16_t serverRef, const std::vector<uint8_t>& records) {
  std::vector<uint8_t> piece;
  auto flush = [&] {
    int rc = piece.empty() ? 0 : sendToQelClient(piece.data(), piece.size());
    piece.clear();
    return rc;
  };
  auto add = [&](uint16_t code, const uint8_t* payload, size_t length) {
    // The length covers the code, serverRef and the payload: a record of 88 bytes gets a length of
    // 92 and takes 96 bytes on the wire.
    putU32(piece, static_cast<uint32_t>(4 + length));
    putU16(piece, code);
    putU16(piece, serverRef);
    piece.insert(piece.end(), payload, payload + length);
  };
  try {
    // A piece is below kWritePiece when a record is added, so it can pass that limit by one record
    // and its 8 bytes of frame head. clear() keeps the room, so later pieces use it again.
    piece.reserve(kWritePiece + kMeterSecondSize + 16);
    for (size_t at = 0; at + kRecordHeaderSize <= records.size();) {
      const uint8_t* record = records.data() + at;
      size_t size = recordSizeOf(record);
      // A size smaller than the header or beyond the end stops the walk, and the closing frame
      // still goes out, so the client is not left waiting for the end of the set. size is compared
      // with what is left, which cannot overflow.
      if (size < kRecordHeaderSize || size > records.size() - at) break;
      add(kClientCmmdSendMeterData, record, size);
      // The first failed write ends the answer; the sender then drops the connection's queue.
      if (piece.size() >= kWritePiece)
        if (int rc = flush()) return rc;
      at += size;
    }
    const uint8_t done[2] = {0, 0};
    add(kClientCmmdReadMeterRsp, done, sizeof done);
  } catch (const std::bad_alloc&) {
    flush();
    return -5;
  }
  qelLog(0, "%d: read answer of device %x sent\n", index_, serverRef);
  return flush();
}

int QelServerMsg::sendCmmdPayloadToClient(uint16_t code, const void* payload, size_t length) {
  // The limit is checked before a null payload is turned into length 0, so a null payload with too
  // large a length is refused with -4 as well.
  if (length > kMaxPlainPayload) {
    qelLog(0, "%d: sendCmmdPayloadToClient len (%d) too large\n", index_, static_cast<int>(length));
    return -4;
  }
  if (!payload) length = 0;
  qelLog(0, "%d: sendCmmdPayloadToClient cmmd %x  len %d\n", index_, code, static_cast<int>(length));
  return sendBuilt(code, {}, payload, length);
}

int QelServerMsg::sendCmmdU16PayloadToClient(uint16_t code, uint16_t value, const void* payload, size_t length) {
  // Unlike sendCmmdPayloadToClient there is no upper limit here: passing kSendBufferAfterOneU16
  // changes the log line and nothing else. Meter records go this way and may be large.
  if (!payload) length = 0;
  if (length > kSendBufferAfterOneU16)
    qelLog(0, "%d: sendCmmdU16PayloadToClient cmmd %x  len %d LG\n", index_, code, static_cast<int>(length));
  else
    qelLog(0, "%d: sendCmmdU16PayloadToClient cmmd %x  len %d\n", index_, code, static_cast<int>(length));
  return sendBuilt(code, {value}, payload, length);
}

int QelServerMsg::sendCmmd2U16PayloadToClient(uint16_t code, uint16_t first, uint16_t second, const void* payload,
                                              size_t length) {
  if (!payload) length = 0;
  if (length > kSendBufferAfterTwoU16)
    qelLog(0, "%d: sendCmmd2U16PayloadToClient cmmd %x  len %d LG\n", index_, code, static_cast<int>(length));
  else
    qelLog(0, "%d: sendCmmd2U16PayloadToClient cmmd %x  %x  len %d\n", index_, code, first,
           static_cast<int>(length));
  return sendBuilt(code, {first, second}, payload, length);
}

// The length is read from the record's own header, so record must point to a whole record whose
// size field has been checked.
int QelServerMsg::sendRecord(uint16_t serverRef, const uint8_t* record) {
  return sendCmmdU16PayloadToClient(kClientCmmdSendMeterData, serverRef, record, recordSizeOf(record));
}

// The way without a combined copy: each record becomes its own outbox item and is charged to
// queuedFrameBytes_. Used when memory for answerRecords is lacking. The first send that fails ends
// it without the closing frame.
int QelServerMsg::sendMeterData(uint16_t serverRef, const MeterCollection* records, bool partial) {
  int rc = forEachRecordOfSet(records, partial, [&](const uint8_t* rec) { return sendRecord(serverRef, rec); });
  if (rc != 0) return rc;
  return sendCmmdU16PayloadToClient(kClientCmmdReadMeterRsp, serverRef, "\0\0", 2);
}

// Called under the client table lock by sendMeterRecord's pick, so code that holds devicesMutex_
// must not ask for the table lock.
bool QelServerMsg::isConnectedTo(uint16_t serverRef) {
  std::lock_guard<std::mutex> g(devicesMutex_);
  return connectedDevices_.count(serverRef) != 0;
}

// ---------------------------------------------------------------------------
// State and login

void QelServerMsg::setClientState(int state) {
  qelLog(0, "%d: new Client state %d\n", index_, state);
  // Stored before the attach list is sent: deviceAttached picks logged-in connections, so a device
  // that comes while the list is being queued still reaches this client through the broadcast.
  state_.store(state, std::memory_order_release);
  // Each state but Connected gives up the place among the connections without a login, so an ended
  // connection frees it just as a login does.
  if (state != kClientStateConnected) leavePending();
  if (state == kClientStateLoggedIn) sendAttachList();
  // Last, so that the callee already finds the new state when it asks countActiveClients.
  if (core_->clientStateChanged) core_->clientStateChanged();
}

void QelServerMsg::sendAttachList() {
  // Each attach is queued under its entry's lock, so that it cannot come
  // after the device's detach.
  core_->devices.forEach([&](qelDevice& d) {
    std::lock_guard<std::recursive_mutex> e(d.lock);
    // Entries can be free or held by a device the clients have been told is gone; neither is
    // announced.
    if (!d.inUse || !d.attached) return;
    uint16_t ref = static_cast<uint16_t>(d.serverRef);
    if (d.records && hasMeterTop(d.records.get())) {
      std::string serial = meterSerialOf(d.records.get());
      // The terminating zero is sent too, so a serial of 10 characters gives a payload of 11
      // bytes. A device without a MeterTop is announced with an empty payload.
      sendCmmdU16PayloadToClient(kClientCmmdMeterAttach, ref, serial.c_str(), serial.size() + 1);
    } else {
      sendCmmdU16PayloadToClient(kClientCmmdMeterAttach, ref, nullptr, 0);
    }
  });
}

// Matches the key, starts the sender, sets the login level and state, and then sends the response.
// As setClientState queues the attach list, a client gets its attach frames before the login
// response. A refused key changes neither state nor level, and this method leaves the connection
// open.
void QelServerMsg::answerLogin(const uint8_t* key) {
  ClientKeyKind kind = matchClientKey(core_->keys(), key);
  if (kind != ClientKeyKind::None && !startSender()) {
    // Without a sender every frame for this client would be written by
    // the thread that has it, and a client that does not read would hold
    // that thread up: the connection is refused.
    qelLog(1, "%d: login not served: no thread to send to the client\n", index_);
    shutdownSocket();
    return;
  }
  switch (kind) {
    case ClientKeyKind::ReadWrite:
      qelLog(0, "%d: Login Read/Write\n", index_);
      // Level and read/write right are set before the state: as soon as the state says logged in,
      // broadcasts and the clientStateChanged callee choose connections by level.
      loginLevel_ = kLoginLevelReadWrite;
      readWriteLogin_ = true;
      setClientState(kClientStateLoggedIn);
      break;
    case ClientKeyKind::ReadOnly:
      qelLog(0, "%d: Login Read Only \n", index_);
      loginLevel_ = kLoginLevelReadOnly;
      readWriteLogin_ = false;
      setClientState(kClientStateLoggedIn);
      break;
    case ClientKeyKind::Launch:
      qelLog(0, "%d: Login Launch client \n", index_);
      loginLevel_ = kLoginLevelLaunch;
      readWriteLogin_ = false;
      setClientState(kClientStateLoggedIn);
      // Comes after setClientState because sendToLaunchClients picks connections that are logged
      // in with the launch level; earlier, this client would be passed over.
      core_->requestLaunchForAllDevices();
      break;
    case ClientKeyKind::None: {
      // The presented bytes are not logged: they may be a mistyped key.
      qelLog(0, "%d: vLogin unknown key\n", index_);
      uint16_t status = kLoginRefused;
      uint8_t payload[2] = {static_cast<uint8_t>(status), static_cast<uint8_t>(status >> 8)};
      sendCmmdPayloadToClient(kClientCmmdLoginRsp, payload, sizeof payload);
      return;
    }
  }
  std::vector<uint8_t> payload;
  // Status (2 bytes), the identity in a field of fixed size, the auto launch state and a zero
  // byte.
  putU16(payload, kLoginAccepted);
  char identity[kServerIdentitySize];
  copyString(identity, core_->identity().c_str(), sizeof identity);
  payload.insert(payload.end(), identity, identity + sizeof identity);
  payload.push_back(core_->autoLaunchOn() ? 1 : 0);
  payload.push_back(0);
  sendCmmdPayloadToClient(kClientCmmdLoginRsp, payload.data(), payload.size());
}

// ---------------------------------------------------------------------------
// Connect

void QelServerMsg::connectRequest(uint16_t serverRef, const uint8_t* key) {
  // The answer lambda refers to this variable, so an answer given before a driver was asked
  // carries 1 and a later one the driver's own setting.
  uint16_t autoLaunch = 1;
  auto answer = [&](int16_t result) {
    uint8_t payload[4] = {static_cast<uint8_t>(result), static_cast<uint8_t>(static_cast<uint16_t>(result) >> 8),
                          static_cast<uint8_t>(autoLaunch), static_cast<uint8_t>(autoLaunch >> 8)};
    sendCmmdU16PayloadToClient(kClientCmmdConnectRsp, serverRef, payload, sizeof payload);
  };
  qelDevice* d = core_->devices.getDeviceByServerRef(serverRef);
  if (!d) {
    qelLog(0, "%d: kServerCmmdConnectReq invalid serverRef %x\n", index_, serverRef);
    answer(kConnectNoDevice);
    return;
  }
  std::unique_lock<std::recursive_mutex> entryLock(d->lock);
  if (auto driver = MeterDriver::findDriverById(d->driverId)) {
    entryLock.unlock();  // the driver may take its own locks
    autoLaunch = driver->getAutoLaunch() ? 1 : 0;
    qelLog(0, "AutoLaunch: %d\n", autoLaunch);
    entryLock.lock();
  }
  // Tested after the lock was taken again: while it was released for the driver, the device may
  // have been detached.
  if (!d->inUse || !d->attached) {
    entryLock.unlock();
    qelLog(0, "%d: kServerCmmdConnectReq not connected serverRef %x\n", index_, serverRef);
    answer(kConnectNoDevice);
    return;
  }
  ClientKeyKind kind = matchClientKey(core_->keys(), key);
  int16_t result;
  if (kind == ClientKeyKind::ReadWrite && !d->hasWriter) {
    qelLog(0, "%d: kServerCmmdConnectReq Write success serverRef %x\n", index_, serverRef);
    // Set together with writerIndex under the entry's lock, so two connections asking at once
    // cannot both become the writer. connectionEnded takes the right away again.
    d->hasWriter = true;
    d->writerIndex = index_;
    std::lock_guard<std::mutex> g(devicesMutex_);
    connectedDevices_.insert(serverRef);
    result = kConnectWriteAccess;
  } else if (kind == ClientKeyKind::ReadOnly || kind == ClientKeyKind::ReadWrite) {
    qelLog(0, "%d: kServerCmmdConnectReq Read success serverRef %x\n", index_, serverRef);
    std::lock_guard<std::mutex> g(devicesMutex_);
    connectedDevices_.insert(serverRef);
    result = kConnectReadAccess;
  } else {
    qelLog(0, "%d: kServerCmmdConnectReq Bad Priv serverRef %x\n", index_, serverRef);
    result = kConnectKeyRefused;
  }
  // The entry's lock is still held here, so this answer is queued before a detach, which
  // deviceRemoved sends under the same lock.
  answer(result);
}

// ---------------------------------------------------------------------------
// Read

void QelServerMsg::answerRead(uint16_t serverRef, qelDevice* d) {
  {
    // A client's own reads are answered one at a time: its thread waits
    // until the last answer has gone out (it holds up only this client).
    std::unique_lock<std::mutex> lk(outboxMutex_);
    outboxChanged_.wait(lk, [this] {
      return !senderRunning_ || senderStopping_ || dropped_ || (queuedAnswers_ == 0 && !writing_);
    });
  }
  // The shared pointer keeps the set alive while it is copied without the entry's lock, even if
  // the entry is given another set meanwhile.
  std::shared_ptr<MeterCollection> set;
  {
    std::lock_guard<std::recursive_mutex> e(d->lock);
    if (d->inUse && d->attached && d->dataReady) set = d->records;
    if (!set) {
      qelLog(0, "%d: kServerCmmdReadMeterData not yet available\n", index_);
      // Marked under the table lock, as the read completion reads it.
      core_->clients.with(index_, [&](QelServerMsg& self) {
        self.waitingForData = true;
        self.waitingRef = serverRef;
      });
      return;
    }
  }
  // The answer is the set as it is now, copied outside the entry's lock
  // (clients reading at once copy at once); it is queued under the lock, so
  // it goes out before the device's detach, if one comes. A device that
  // went meanwhile is not answered: its detach is.
  std::shared_ptr<const std::vector<uint8_t>> answer;
  try {
    answer = answerRecords(set.get(), false);
  } catch (const std::bad_alloc&) {
    qelLog(1, "%d: no memory to copy the records of device %x, sent one by one\n", index_, serverRef);
  }
  {
    std::lock_guard<std::recursive_mutex> e(d->lock);
    if (!d->inUse || !d->attached || d->records != set) return;
    if (answer)
      deliver({{}, std::move(answer), serverRef});
    else
      sendMeterData(serverRef, set.get(), false);
  }
  // From now on a read the driver ends as partial can be answered with the partial records alone;
  // meterReadComplete looks at this mark.
  core_->clients.with(index_, [&](QelServerMsg& self) { self.fullSetDelivered = true; });
}

// ---------------------------------------------------------------------------
// Dispatcher

namespace {

// Whether connection `index` holds write access to the attached device.
bool isWriterOf(qelDevice* d, int index) {
  // A view of one moment: the right can end as soon as the lock is released. hasWriter has to be
  // tested along with the index, since writerIndex is 0 without a writer and 0 is also a valid
  // slot.
  std::lock_guard<std::recursive_mutex> e(d->lock);
  return d->inUse && d->attached && d->hasWriter && d->writerIndex == index;
}

}  // namespace

// Returns false when the connection is to be closed, which happens for frames too short for their
// fixed fields. Frames that are refused, unknown or name a missing device return true, and the
// connection goes on.
bool QelServerMsg::processQelMsgFromClient(uint16_t code, const uint8_t* payload, size_t payloadLength) {
  std::span<const uint8_t> p(payload, payloadLength);
  size_t length = payloadLength + 2;  // the frame's length field

  // Until the login other codes are logged and passed over without an answer.
  if (clientState() != kClientStateLoggedIn && code != kServerCmmdLogin) {
    qelLog(0, "%d: Bad client state [%d], waiting on Login\n", index_, clientState());
    return true;
  }
  // A frame too short for its code's fixed fields ends the connection.
  auto tooShort = [&](const char* name) {
    qelLog(1, "%d: %s frame too short (%d), closing the connection\n", index_, name, static_cast<int>(length));
    return false;
  };

  switch (code) {
    case kServerCmmdLogin: {
      // length includes the 2 bytes of the code, so this asks for a payload of at least 8. A
      // longer login that does not decode is ignored instead of ending the connection.
      if (length < 10) return tooShort("Login");
      auto login = decodeLogin(p);
      if (!login) {
        qelLog(0, "%d: Login bad length %d\n", index_, static_cast<int>(length));
        return true;
      }
      answerLogin(login->key.data());
      return true;
    }
    case kServerCmmdConnectReq: {
      auto c = decodeConnectReq(p);
      if (!c) return tooShort("kServerCmmdConnectReq");
      connectRequest(c->serverRef, c->key.data());
      return true;
    }
    case kServerCmmdReadMeterData: {
      auto r = decodeReadMeterData(p);
      if (!r) return tooShort("kServerCmmdReadMeterData");
      qelLog(0, "%d: kServerCmmdReadMeterData deviceId %x\n", index_, r->serverRef);
      qelDevice* d = core_->devices.getDeviceByServerRef(r->serverRef);
      if (!d) {
        qelLog(0, "%d: kServerCmmdReadMeterData bad serverRef %x\n", index_, r->serverRef);
        return true;
      }
      answerRead(r->serverRef, d);
      return true;
    }
    case kServerCmmdWriteMeterData: {
      auto w = decodeDeviceData(p);
      if (!w) return tooShort("kServerCmmdWriteMeterData");
      qelDevice* d = core_->devices.getDeviceByServerRef(w->serverRef);
      if (!d) {
        qelLog(0, "%d: kServerCmmdWriteMeterData bad serverRef %x\n", index_, w->serverRef);
        return true;
      }
      // Zero filled, so the log line can print eight bytes even when the write holds fewer.
      uint8_t first[8] = {};
      std::memcpy(first, w->data.data(), std::min<size_t>(8, w->data.size()));
      qelLog(0, "%d: kServerCmmdWriteMeterData serverRef %x [%02x %02x %02x %02x %02x %02x %02x %02x]\n", index_,
             w->serverRef, first[0], first[1], first[2], first[3], first[4], first[5], first[6], first[7]);
      if (!isWriterOf(d, index_)) {
        qelLog(0, "%d: kServerCmmdWriteMeterData refused: not the device's writer\n", index_);
        answerRefusedWrite(w->serverRef, w->data.data(), w->data.size());
        return true;
      }
      writeMeterDataToDevice(w->serverRef, w->data.data(), w->data.size());
      return true;
    }
    case kServerCmmdFirmwareUpdate:
    case kServerCmmdISOUpdate: {
      bool firmware = code == kServerCmmdFirmwareUpdate;
      auto img = decodeDeviceData(p);
      if (!img) return tooShort(firmware ? "kServerCmmdFirmwareUpdate" : "kServerCmmdISOUpdate");
      uint16_t doneCode = firmware ? kClientCmmdFirmwareDone : kClientCmmdISODone;
      qelDevice* d = core_->devices.getDeviceByServerRef(img->serverRef);
      if (!d) {
        qelLog(0, firmware ? "%d: kServerCmmdFirmwareUpdate bad serverRef %x\n"
                           : "%d: kServerCmmdISOUpdate bad serverRef %x\n",
               index_, img->serverRef);
        return true;
      }
      // The id is copied under the entry's lock and the driver is called after its release, as
      // drivers may take locks of their own. A freed entry gives kNoDriverId.
      uint32_t driverId;
      {
        std::lock_guard<std::recursive_mutex> e(d->lock);
        driverId = d->inUse ? d->driverId : kNoDriverId;
      }
      auto driver = MeterDriver::findDriverById(driverId);
      if (!driver) return true;
      int n = static_cast<int>(img->data.size());
      qelLog(0, firmware ? "%d: kServerCmmdFirmwareUpdate (%d) serverRef %x\n" : "%d: kServerCmmdISOUpdate (%d) serverRef %x\n",
             index_, n, img->serverRef);
      auto sendDone = [&](int16_t result) {
        // Low byte first, through uint16_t so that the sign does not disturb the shift: -1 becomes
        // FF FF.
        uint8_t r[2] = {static_cast<uint8_t>(result), static_cast<uint8_t>(static_cast<uint16_t>(result) >> 8)};
        sendCmmdU16PayloadToClient(doneCode, img->serverRef, r, 2);
      };
      if (!isWriterOf(d, index_)) {
        sendDone(-1);
        return true;
      }
      int rc = firmware ? driver->WriteFirmware(static_cast<uint16_t>(index_), img->data.data(), img->data.size())
                        : driver->WriteISO(static_cast<uint16_t>(index_), img->data.data(), img->data.size());
      // A nonzero result means the update did not start, so the client is told here. After 0
      // nothing is sent from this place.
      if (rc != 0) {
        qelLog(1, firmware ? "  start fw update returned %d\n" : "  start ISO update returned %d\n", rc);
        sendDone(static_cast<int16_t>(rc));
      }
      return true;
    }
    case kServerCmmdPrivData: {
      auto pd = decodePrivData(p);
      if (!pd) return tooShort("kServerCmmdPrivData");
      qelLog(0, "%d: kServerCmmdPrivData deviceId %x\n", index_, pd->serverRef);
      qelDevice* d = core_->devices.getDeviceByServerRef(pd->serverRef);
      if (!d) {
        qelLog(0, "%d: kServerCmmdPrivData bad serverRef %x\n", index_, pd->serverRef);
        return true;
      }
      uint32_t driverId;
      bool attached;
      {
        std::lock_guard<std::recursive_mutex> e(d->lock);
        attached = d->inUse && d->attached;
        driverId = d->driverId;
      }
      if (!attached) {
        qelLog(0, "%d: kServerCmmdPrivData not connected serverRef %x\n", index_, pd->serverRef);
        return true;
      }
      auto driver = MeterDriver::findDriverById(driverId);
      if (!driver) {
        qelLog(0, "No Driver\n");
        return true;
      }
      // Terminal text and meter settings reach the meter only from the
      // connection that may write to it.
      if (!isWriterOf(d, index_)) {
        qelLog(0, "%d: kServerCmmdPrivData refused: not the device's writer\n", index_);
        return true;
      }
      // The driver takes a 16-bit length: 65536 bytes would be cut to 0 by the cast below, and
      // 65537 to 1.
      if (pd->data.size() > 0xFFFF) {
        qelLog(0, "%d: kServerCmmdPrivData too long (%d)\n", index_, static_cast<int>(pd->data.size()));
        return true;
      }
      driver->sendPrivDataToMeter(static_cast<uint16_t>(index_), pd->subCommand, pd->data.data(),
                                  static_cast<uint16_t>(pd->data.size()));
      return true;
    }
    case kServerCmmdLaunchSignon:
      qelLog(0, "%d: kServerCmmdLaunchSignon\n", index_);
      // Turns a read/write login into a launch client. readWriteLogin_ stays true, so loading and
      // detaching files and setting auto launch remain allowed, while level tests now see a launch
      // client. countActiveClients no longer counts it, hence the call of clientStateChanged.
      if (loginLevel() == kLoginLevelReadWrite) {
        loginLevel_ = kLoginLevelLaunch;
        if (core_->clientStateChanged) core_->clientStateChanged();
      } else {
        qelLog(0, "   bad login\n");
      }
      return true;
    case kServerCmmdSaveQelFile: {
      auto s = decodeSaveQelFile(p);
      if (!s) return tooShort("kServerCmmdSaveQelFile");
      int level = loginLevel();
      // The level decides here, not readWriteLogin_, so a client that logged in with the launch
      // key may save files although it may not load them.
      if (level == kLoginLevelReadWrite || level == kLoginLevelLaunch) {
        qelLog(0, "kServerCmmdSaveQelFile %02x\n", s->flags);
        core_->saveQelFiles(s->flags);
      } else {
        qelLog(0, "kServerCmmdSaveQelFile %02x no login\n", s->flags);
      }
      return true;
    }
    case kServerCmmdLoadQelFile: {
      auto l = decodeLoadQelFile(p);
      if (!l) {
        qelLog(0, "%d: kServerCmmdLoadQelFile without a path\n", index_);
        return true;
      }
      if (!readWriteLogin_) {
        qelLog(0, "%d: kServerCmmdLoadQelFile refused: needs a read/write login\n", index_);
        return true;
      }
      // The user at the other end goes along because the file is opened by the server: loadQelFile
      // refuses what that user could not read.
      core_->loadQelFile(l->path.c_str(), peerUid());
      return true;
    }
    case kServerCmmdDetachQelFile: {
      auto r = decodeServerRef(p);
      if (!r) return tooShort("kServerCmmdDetachQelFile");
      if (!readWriteLogin_) {
        qelLog(0, "%d: kServerCmmdDetachQelFile refused: needs a read/write login\n", index_);
        return true;
      }
      core_->detachQelFile(r->serverRef);
      return true;
    }
    case kServerCmmdSetAutoLaunch: {
      auto a = decodeSetAutoLaunch(p);
      if (!a) return tooShort("kServerCmmdSetAutoLaunch");
      qelLog(0, "kServerCmmdSetAutoLaunch: %d\n", a->on ? 1 : 0);
      if (!readWriteLogin_) {
        qelLog(0, "%d: kServerCmmdSetAutoLaunch refused: needs a read/write login\n", index_);
        return true;
      }
      uint32_t before = core_->flags.load();
      uint32_t after;
      // The flag says off, so turning auto launch on clears it. Other threads may change other
      // bits meanwhile: a failed exchange loads the present value into before, and the new value
      // is worked out again from that.
      do {
        after = a->on ? (before & ~kQelFlagAutoLaunchOff) : (before | kQelFlagAutoLaunchOff);
      } while (!core_->flags.compare_exchange_weak(before, after));
      // A request for the state that is already set is neither broadcast nor written to the prefs
      // file.
      if (after != before) {
        broadcastAutoLaunch(core_, a->on);
        core_->updateQelPrefs();
      }
      return true;
    }
    default: {
      qelLog(0, "%d: processQelMsgFromClient msg %d  len %d\n", index_, code, static_cast<int>(length));
      if (code == kQelCmmdText) {
        // The text need not end in a zero, so strnlen stops at the payload's end.
        std::string text(reinterpret_cast<const char*>(payload),
                         strnlen(reinterpret_cast<const char*>(payload), payloadLength));
        qelLog(0, "[%s]\n", text.c_str());
      }
      return true;
    }
  }
}

void QelServerMsg::answerRefusedWrite(uint16_t serverRef, const uint8_t* records, size_t length) {
  answerRefusedWrite(serverRef, typesHeld(records, length));
}

// Sends one answer for each type in mask, with type and result as 16-bit values; FF FF is -1. Two
// top records and a tag record give two answers, top first, as a mask holds a type once. Types
// outside kWriteAnswerTypes get none.
void QelServerMsg::answerRefusedWrite(uint16_t serverRef, uint32_t mask) {
  for (uint16_t type : kWriteAnswerTypes) {
    if (!(mask & (1u << type))) continue;
    uint8_t payload[4] = {static_cast<uint8_t>(type), static_cast<uint8_t>(type >> 8), 0xFF, 0xFF};
    sendCmmdU16PayloadToClient(kClientCmmdWriteMeterRsp, serverRef, payload, sizeof payload);
  }
}

// False also for a serverRef that names no device. Like isWriterOf it tells the state of one
// moment.
bool QelServerMsg::mayWriteTo(uint16_t serverRef) {
  qelDevice* d = core_->devices.getDeviceByServerRef(serverRef);
  return d && isWriterOf(d, index_);
}

// Refuses a write or image frame whose records are not at hand. types matters for a meter data
// write alone and has a bit for each record type; a code that is neither that nor a firmware
// update is answered as an ISO update.
void QelServerMsg::refuseUnread(uint16_t code, uint16_t serverRef, uint32_t types) {
  // As the dispatcher answers: nothing for a device that is not there.
  if (!core_->devices.getDeviceByServerRef(serverRef)) return;
  if (code == kServerCmmdWriteMeterData) {
    answerRefusedWrite(serverRef, types);
    return;
  }
  uint8_t failed[2] = {0xFF, 0xFF};
  sendCmmdU16PayloadToClient(code == kServerCmmdFirmwareUpdate ? kClientCmmdFirmwareDone : kClientCmmdISODone,
                             serverRef, failed, sizeof failed);
}

// ---------------------------------------------------------------------------
// Write path

void writeMeterDataCompletion(MeterDriver* driver, void* context, uint8_t good);

// Checks the records one by one before the driver sees them, notes what is being written on the
// connection, and hands the block to the driver. The answer to the client comes from
// writeMeterDataCompletion, or from answerRefusedWrite when the write cannot start.
void QelServerMsg::writeMeterDataToDevice(uint16_t serverRef, const uint8_t* records, size_t length) {
  qelDevice* d = core_->devices.getDeviceByServerRef(serverRef);
  if (!d) {
    qelLog(0, "QelServerMsg::writeMeterDataToDevice invalid serverRef\n");
    return;
  }
  uint32_t mask = 0;
  int count = 0;
  size_t pos = 0;
  bool refused = false;
  // pos never passes length, because each size is checked against what is left, so the unsigned
  // subtraction cannot wrap. A tail of up to 6 bytes is left out: with a top record of 88 bytes
  // and 4 more, the loop ends at pos 88 with a count of 1.
  while (length - pos > kRecordHeaderSize) {
    const uint8_t* rec = records + pos;
    uint16_t size = recordSizeOf(rec);
    if (size < kRecordHeaderSize || size > length - pos) {
      qelLog(0, "QelServerMsg::writeMeterDataToDevice record length error at %d\n", static_cast<int>(pos));
      refused = true;
      break;
    }
    uint16_t type = recordTypeOf(rec);
    // The type comes from the client, and a shift by 32 or more is undefined; the mask keeps it in
    // range.
    mask |= 1u << (type & 31);
    switch (type) {
      case kMeterTopRecord:
        // Tested before topChangeMap reads from the record, as a shorter one might not hold the
        // change map. The second record below is treated the same way.
        if (size < 88) {
          refused = true;
          break;
        }
        qelLog(0, "QelServerMsg::writeMeterDataToDevice kMeterTopRecord %x\n", topChangeMap(rec));
        if (topChangeMap(rec) == 0) {
          qelLog(0, "  -- No Changes specified\n");
          refused = true;
        }
        break;
      case kMeterSecondRecord:
        if (size < 14040) {
          refused = true;
          break;
        }
        qelLog(0, "QelServerMsg::writeMeterDataToDevice kMeterSecondRecord (%x %x)\n", secondChangeWord(rec),
               secondChangeWord2(rec));
        if (secondChangeWord(rec) == 0 && secondChangeWord2(rec) == 0) {
          qelLog(0, "  -- No Changes specified\n");
          refused = true;
        }
        break;
      case kMeterTagRecord:
        qelLog(0, "QelServerMsg::writeMeterDataToDevice kMeterTagRecord\n");
        break;
      case kMeterReminderRecord:
        qelLog(0, "QelServerMsg::writeMeterDataToDevice kMeterReminderRecord\n");
        break;
      default:
        // An unknown type is no reason to refuse: the record is counted and passed on to the
        // driver.
        qelLog(0, "QelServerMsg::writeMeterDataToDevice unknown record type %d\n", type);
        break;
    }
    // The break inside the switch leaves the switch alone; this one ends the walk. One bad record
    // refuses the whole write, so no part of it reaches the meter.
    if (refused) break;
    ++count;
    pos += size;
  }

  uint32_t driverId;
  {
    std::lock_guard<std::recursive_mutex> e(d->lock);
    driverId = d->inUse ? d->driverId : kNoDriverId;
  }
  auto driver = MeterDriver::findDriverById(driverId);
  if (!driver && !refused) {
    qelLog(0, "No support for WriteMeterRecords\n");
    refused = true;
  }
  // Every write is answered: one that cannot be carried out gets a failure
  // for each record type it holds, so the client never waits for ever.
  if (refused) {
    answerRefusedWrite(serverRef, records, length);
    return;
  }

  // Stored before the driver is called, because the completion gets nothing but the connection's
  // index and looks up types and device here; it may run before WriteMeterRecords returns. The old
  // values are kept in case the driver refuses.
  uint32_t oldMask = 0;
  uint16_t oldRef = 0;
  core_->clients.with(index_, [&](QelServerMsg& self) {
    oldMask = self.writtenTypes;
    oldRef = self.writeRef;
    self.writtenTypes = mask;
    self.writeRef = serverRef;
  });

  if (core_->flags.load() & kQelFlagWriteProtected) {
    // Nothing is written; the driver's own records lose their marks and the
    // write is answered as failed.
    clearTopAndSecondChanges(driver->records());
    // Takes the usual path of a failed write: the client gets -1 for each type written, and the
    // meter is read again.
    writeMeterDataCompletion(driver.get(), contextOfIndex(index_), 0);
    return;
  }
  // pos and not length is passed, so the driver gets just the bytes that were checked.
  if (!driver->WriteMeterRecords(records, pos, count, writeMeterDataCompletion, contextOfIndex(index_))) {
    // A write is already running on this meter.
    core_->clients.with(index_, [&](QelServerMsg& self) {
      self.writtenTypes = oldMask;
      self.writeRef = oldRef;
    });
    answerRefusedWrite(serverRef, records, length);
  }
}

// Answers the write noted on the connection. On failure it first has the meter read again, and at
// the end it tells the logged-in clients that the write has finished.
void writeMeterDataCompletion(MeterDriver* driver, void* context, uint8_t good) {
  QelServerCore* core = QelServerCore::current();
  int index = indexOfContext(context);
  uint32_t mask = 0;
  uint16_t writeRef = 0;
  bool found = core->clients.with(index, [&](QelServerMsg& c) {
    mask = c.writtenTypes;
    writeRef = c.writeRef;
  });
  if (!found) {
    qelLog(1, "writeMeterDataCompletion client %d gone\n", index);
    return;
  }
  qelLog(0, "writeMeterDataCompletion dev %x %d (%s)\n", writeRef, mask, good ? "good" : "bad");
  // No types are noted, so no write of this connection is waiting for an answer.
  if (mask == 0) return;
  int16_t result = good ? 0 : -1;
  if (!good) {
    if (qelDevice* d = core->devices.findByDriverId(driver->driverId())) {
      {
        std::lock_guard<std::recursive_mutex> e(d->lock);
        // Until the new read ends, answerRead finds no data and marks its client as waiting, so
        // nobody is served the records from before the failed write. The read is started after the
        // lock is released.
        d->dataReady = false;
      }
      driver->ReadAllMeterData(QelServerCore::readCompletion, d);
    }
  }
  // Cleared before the answers go out: a client may send its next write as soon as it has them,
  // and a later clearing would wipe the types of that one.
  core->clients.with(index, [&](QelServerMsg& c) { c.writtenTypes = 0; });
  // The pin keeps the connection from being released while the answers are queued, without holding
  // the table lock. It is empty if the connection has gone since the lookup above.
  if (auto c = core->clients.pin(index)) {
    for (uint16_t type : kWriteAnswerTypes) {
      if (!(mask & (1u << type))) continue;
      uint8_t payload[4] = {static_cast<uint8_t>(type), static_cast<uint8_t>(type >> 8),
                            static_cast<uint8_t>(result), static_cast<uint8_t>(static_cast<uint16_t>(result) >> 8)};
      c->sendCmmdU16PayloadToClient(kClientCmmdWriteMeterRsp, writeRef, payload, sizeof payload);
    }
  }
  QelServerMsg::broadcastMeterState(core, driver->serverRef(), kMeterStateWriteFinished);
}

void QelServerMsg::connectionEnded() {
  // Gives up the write access this connection holds, so that another can have it. Slots are used
  // again: if the right stayed, the next connection with this index would pass isWriterOf without
  // having asked.
  core_->devices.forEach([&](qelDevice& d) {
    std::lock_guard<std::recursive_mutex> e(d.lock);
    if (d.hasWriter && d.writerIndex == index_) {
      d.hasWriter = false;
      d.writerIndex = 0;
    }
  });
}

// ---------------------------------------------------------------------------
// Broadcasts: the connections are picked under the client table lock and
// sent to outside it.

namespace {
bool isLoggedIn(QelServerMsg& c) { return c.clientState() == kClientStateLoggedIn; }
}  // namespace

void QelServerMsg::deviceAttached(QelServerCore* core, qelDevice* entry) {
  uint16_t ref = static_cast<uint16_t>(entry->serverRef);
  qelLog(0, "QelServerMsg::deviceAttached %x\n", ref);
  auto loggedIn = core->clients.pick([](QelServerMsg& c) {
    if (c.clientState() != kClientStateLoggedIn) return false;
    c.waitingForData = false;
    return true;
  });
  for (auto& c : loggedIn) c->sendCmmdU16PayloadToClient(kClientCmmdMeterAttach, ref, nullptr, 0);
}

void QelServerMsg::deviceRemoved(QelServerCore* core, qelDevice* entry) {
  // Held to the end of the method, so that whoever queues device data under this lock does so
  // before the detach or then finds the device no longer attached.
  std::lock_guard<std::recursive_mutex> e(entry->lock);
  uint16_t ref = static_cast<uint16_t>(entry->serverRef);
  // From the detach on, nothing of the device goes out: it is no longer
  // attached, and no client waits for its records.
  entry->attached = false;
  entry->dataReady = false;
  auto loggedIn = core->clients.pick([ref](QelServerMsg& c) {
    if (c.clientState() != kClientStateLoggedIn) return false;
    // Clients waiting for this device are let go; the detach is their answer. One waiting for
    // another device keeps its mark.
    if (c.waitingForData && c.waitingRef == ref) c.waitingForData = false;
    return true;
  });
  for (auto& c : loggedIn) {
    std::lock_guard<std::mutex> g(c->devicesMutex_);
    // Access ends with the device, so a later device with the same serverRef has to be asked for
    // again before its records are sent here.
    c->connectedDevices_.erase(ref);
    c->sendCmmdU16PayloadToClient(kClientCmmdMeterDetach, ref, nullptr, 0);
  }
}

void QelServerMsg::broadcastAutoLaunch(QelServerCore* core, bool on) {
  uint8_t byte = on ? 1 : 0;
  for (auto& c : core->clients.pick(isLoggedIn)) c->sendCmmdPayloadToClient(kClientCmmdNewServerState, &byte, 1);
}

void QelServerMsg::broadcastMeterState(QelServerCore* core, uint16_t serverRef, uint16_t state) {
  // The state goes as a 16-bit value, low byte first, after serverRef and the
  // kClientPrivMeterState sub-code.
  uint8_t data[2] = {static_cast<uint8_t>(state), static_cast<uint8_t>(state >> 8)};
  for (auto& c : core->clients.pick(isLoggedIn))
    c->sendCmmd2U16PayloadToClient(kClientCmmdPrivData, serverRef, kClientPrivMeterState, data, 2);
}

bool QelServerMsg::sendToLaunchClients(QelServerCore* core, uint16_t serverRef, const char* path) {
  qelLog(0, "QelServerMsg::sendToLaunchClients\n");
  // A null path is sent as an empty string, that is as its terminating zero alone.
  std::string text = path ? path : "";
  auto launchClients = core->clients.pick(
      [](QelServerMsg& c) { return c.clientState() == kClientStateLoggedIn && c.loginLevel() == kLoginLevelLaunch; });
  for (auto& c : launchClients)
    c->sendCmmd2U16PayloadToClient(kClientCmmdPrivData, serverRef, kClientPrivLaunchRequest, text.c_str(),
                                   text.size() + 1);
  // Tells whether a launch client was there to be asked; the results of the sends are not looked
  // at.
  return !launchClients.empty();
}

int QelServerMsg::countActiveClients(QelServerCore* core) {
  int n = 0;
  core->clients.forEach([&](QelServerMsg& c) {
    // Launch clients are left out, so one of them alone does not count as an active client.
    if (c.clientState() == kClientStateLoggedIn && c.loginLevel() != kLoginLevelLaunch) ++n;
  });
  return n;
}


void QelServerMsg::meterReadComplete(QelServerCore* core, qelDevice* entry) {
  qelLog(0, "QelServerMsg::meterReadComplete\n");
  // The answers are queued under the entry's lock, so they go out before
  // the device's detach, if one comes, and never after it.
  std::lock_guard<std::recursive_mutex> e(entry->lock);
  if (!entry->inUse || !entry->attached) return;
  std::shared_ptr<MeterCollection> set = entry->records;
  uint16_t ref = static_cast<uint16_t>(entry->serverRef);
  bool partial = entry->partial != 0;
  // The waiting connections and what each gets are decided under the table
  // lock; each answer is queued on its connection and goes out on that
  // connection's sender, so a client that does not read holds up no other.
  std::vector<bool> partialFor;  // in the order of the picked connections
  auto waiting = core->clients.pick([&](QelServerMsg& c) {
    // Answers those alone who asked for this very device and found no data; the mark is cleared at
    // once, so each request is served once.
    if (c.clientState() != kClientStateLoggedIn || !c.waitingForData || c.waitingRef != ref) return false;
    c.waitingForData = false;
    qelLog(0, "   sending data on device %x to client %d\n", ref, c.index());
    // Without a set the wait is over, but there is nothing to send.
    if (!set) return false;
    // A partial answer is enough only for a client that has had the full set. After a partial
    // read, a client new to the data gets the whole set and one served before gets the partial
    // records. Pushed just before the return of true, so that the two vectors keep the same
    // indexes.
    partialFor.push_back(c.fullSetDelivered && partial);
    c.fullSetDelivered = true;
    return true;
  });
  if (waiting.empty()) return;
  // The answers are taken from the set now, as they stand at the read's
  // end: a driver may read into its set again while they go out.
  std::shared_ptr<const std::vector<uint8_t>> answers[2];
  try {
    // Index 0 is the full answer and 1 the partial one; each is made when first needed and then
    // shared. Three clients, two of them due the partial records, cost two copies and not three.
    for (size_t i = 0; i < waiting.size(); ++i)
      if (!answers[partialFor[i]]) answers[partialFor[i]] = answerRecords(set.get(), partialFor[i]);
  } catch (const std::bad_alloc&) {
    qelLog(1, "No memory to copy the records of device %x, sent one by one\n", ref);
    for (size_t i = 0; i < waiting.size(); ++i) waiting[i]->sendMeterData(ref, set.get(), partialFor[i]);
    return;
  }
  for (size_t i = 0; i < waiting.size(); ++i) waiting[i]->deliver({{}, answers[partialFor[i]], ref});
}

void QelServerMsg::sendMeterRecord(QelServerCore* core, uint32_t driverId, uint16_t serverRef, const uint8_t* record) {
  qelLog(0, "QelServerMsg::sendMeterRecord\n");
  qelDevice* d = core->devices.getDeviceByServerRef(serverRef);
  if (!d) return;
  // Under the entry's lock: the record is queued before the device's detach
  // or not at all.
  std::lock_guard<std::recursive_mutex> e(d->lock);
  // The driver id is compared too, since the entry may belong to another driver by the time the
  // record arrives.
  if (!d->inUse || !d->attached || d->driverId != driverId) {
    qelLog(0, "  device %x is no longer the driver's, record dropped\n", serverRef);
    return;
  }
  // Goes to clients that have connected to the device; being logged in is not enough.
  auto connected = core->clients.pick(
      [&](QelServerMsg& c) { return c.clientState() == kClientStateLoggedIn && c.isConnectedTo(serverRef); });
  for (auto& c : connected) {
    qelLog(0, "  client %d\n", c->index());
    c->sendRecord(serverRef, record);
  }
}

// ---------------------------------------------------------------------------
// Client table

int ClientTable::add(QelServerMsg* connection) {
  // Takes the lowest free slot and grows the table when there is none. A connection's index stays
  // the same until release, so it can be kept in writerIndex and in driver contexts. Returns -1
  // when the table is at its limit or memory runs out.
  std::lock_guard<std::recursive_mutex> g(mutex_);
  size_t i = 0;
  while (i < slots_.size() && slots_[i]) ++i;
  if (i == slots_.size()) {
    if (slots_.size() >= limit_) {
      qelLog(1, "Can't increase Client table\n");
      return -1;
    }
    try {
      slots_.push_back(nullptr);
    } catch (const std::bad_alloc&) {
      qelLog(1, "Can't increase Client table\n");
      return -1;
    }
    qelLog(0, "Increasing Client Table %d\n", static_cast<int>(slots_.size()));
  }
  slots_[i] = connection;
  connection->setIndex(static_cast<int>(i));
  return static_cast<int>(i);
}

void ClientTable::release(int index) {
  // Waits until nobody has the connection pinned. The caller must hold no pin on it, or the wait
  // never ends, and must not hold the table lock already: the wait gives up one level of the
  // recursive lock, and the pins' ends could not get in.
  std::unique_lock<std::recursive_mutex> lk(mutex_);
  if (index < 0 || static_cast<size_t>(index) >= slots_.size()) return;
  // The slot is emptied together with the last pin's end, so that whoever
  // waits for an empty table finds no connection still in use.
  QelServerMsg* connection = slots_[static_cast<size_t>(index)];
  if (connection) emptied_.wait(lk, [connection] { return connection->pins == 0; });
  slots_[static_cast<size_t>(index)] = nullptr;
  emptied_.notify_all();
}

ClientTable::Pin::Pin(ClientTable* table, QelServerMsg* connection) : table_(table), connection_(connection) {
  if (connection_) ++connection_->pins;  // the caller holds the table lock
}

ClientTable::Pin::Pin(Pin&& other) noexcept : table_(other.table_), connection_(other.connection_) {
  // The moved-from pin becomes empty, so the count taken once is given back once.
  other.connection_ = nullptr;
}

ClientTable::Pin::~Pin() {
  if (!connection_) return;
  std::lock_guard<std::recursive_mutex> g(table_->mutex_);
  --connection_->pins;
  // Wakes release, which may be waiting for this last pin.
  table_->emptied_.notify_all();
}

// The test runs under the table lock and may change fields guarded by it, as the waiting marks
// are. The pins outlive the lock, so the caller can send to the connections without it.
std::vector<ClientTable::Pin> ClientTable::pick(const std::function<bool(QelServerMsg&)>& pick) {
  std::vector<Pin> picked;
  std::lock_guard<std::recursive_mutex> g(mutex_);
  // Room for the whole table is made before the first test is called, so a lack of memory shows
  // before a test has changed a connection's marks.
  picked.reserve(slots_.size());
  for (QelServerMsg* c : slots_)
    if (c && pick(*c)) picked.emplace_back(this, c);
  return picked;
}

ClientTable::Pin ClientTable::pin(int index) {
  std::lock_guard<std::recursive_mutex> g(mutex_);
  // An index outside the table gives an empty pin, as an empty slot does, so callers test the pin
  // before use.
  if (index < 0 || static_cast<size_t>(index) >= slots_.size()) return Pin(this, nullptr);
  return Pin(this, slots_[static_cast<size_t>(index)]);
}

void ClientTable::forEach(const std::function<void(QelServerMsg&)>& fn) {
  std::lock_guard<std::recursive_mutex> g(mutex_);
  // Goes by index and reads the size anew each round: the lock is recursive, so fn could add a
  // connection, and a growing vector would break an iterator.
  for (size_t i = 0; i < slots_.size(); ++i)
    if (QelServerMsg* c = slots_[i]) fn(*c);
}

bool ClientTable::with(int index, const std::function<void(QelServerMsg&)>& fn) {
  // Held while fn runs, so the connection cannot be released under it. Fields such as
  // waitingForData and writtenTypes are touched this way. False means that fn was not called.
  std::lock_guard<std::recursive_mutex> g(mutex_);
  if (index < 0 || static_cast<size_t>(index) >= slots_.size() || !slots_[static_cast<size_t>(index)]) return false;
  fn(*slots_[static_cast<size_t>(index)]);
  return true;
}

size_t ClientTable::slots() {
  std::lock_guard<std::recursive_mutex> g(mutex_);
  // Counts empty slots too; connections() gives those in use.
  return slots_.size();
}

size_t ClientTable::connections() {
  std::lock_guard<std::recursive_mutex> g(mutex_);
  return static_cast<size_t>(std::count_if(slots_.begin(), slots_.end(), [](QelServerMsg* c) { return c; }));
}

void ClientTable::waitUntilEmpty() {
  std::unique_lock<std::recursive_mutex> lk(mutex_);
  // A connection added while this waits prolongs the wait, so new ones should have been stopped
  // before.
  emptied_.wait(lk, [this] {
    return std::all_of(slots_.begin(), slots_.end(), [](QelServerMsg* c) { return c == nullptr; });
  });
}

void ClientTable::setCapacityLimit(size_t limit) {
  std::lock_guard<std::recursive_mutex> g(mutex_);
  // Limits growth alone. With 10 slots and a limit of 4, the 10 stay and add fills free ones among
  // them; it refuses when none is free.
  limit_ = limit;
}

size_t ClientTable::capacityLimit() {
  std::lock_guard<std::recursive_mutex> g(mutex_);
  return limit_;
}
