/*
 * Serves HID devices through a table of records guarded by lock_. Listener callbacks queue
 * arrivals and departures for one worker, which greets or removes the device. Incoming reports are
 * decoded on the delivering thread, where they fill the device's ring, change its credits or wake
 * a sender waiting on a response slot. Attach and data events go back through the worker's queue,
 * stamped with the record's generation. Sends copy what they need under lock_, then wait and write
 * without it. Start comes first; Stop drains the worker before it removes the devices and the
 * listener.
 */
#include "server/transport/hid/serial_hid_transport.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <new>
#include <string>

#include "platform/debug_output.h"
#include "server/common/qel_common.h"
#include "server/transport/hid/bridge_message.h"

namespace {

constexpr char kVersionText[] = "The very first version!";

// The response types that have a slot, in slot order.
constexpr std::array<uint8_t, 10> kSlotTypes = {
    kBridgeIsoStartRsp, kBridgeFirmwareStartRsp, kBridgeImageBlockRsp, kBridgeLastImageBlockRsp,
    kBridgeUserDataStartRsp, kBridgeUserDataBlockRsp, kBridgeRsp37, kBridgeRsp62,
    kBridgeWriteRsp, kBridgeResetting,
};

// The index found here also picks the entry of slots_, whose size in the header must match
// kSlotTypes. A type without a slot gives -1, which the callers test before they index.
int slotIndex(uint8_t type) {
  for (size_t i = 0; i < kSlotTypes.size(); ++i) {
    if (kSlotTypes[i] == type) return static_cast<int>(i);
  }
  return -1;
}

void console(const std::string& text) { platform::consoleOutput(text); }

}  // namespace

QELTransSerialHid::QELTransSerialHid() = default;

// Virtual calls made during destruction reach this class's own versions, so a derived class that
// overrides OnDeviceRemove has to call Stop itself to see the last removals.
QELTransSerialHid::~QELTransSerialHid() {
  if (started_) Stop();
}

// ---------------------------------------------------------------------------
// Start and stop

void QELTransSerialHid::Start(const DeviceIdTable& table) {
  if (started_) return;
  started_ = true;
  {
    std::lock_guard<std::mutex> g(lock_);
    queue_.clear();
    // Set before the thread starts, because a worker that finds this false and the queue empty
    // ends at once.
    workerRunning_ = true;
  }
  try {
    worker_ = std::thread([this] { serialHidWorkerThread(); });
  } catch (const std::exception& e) {
    // Without its worker the transport cannot serve a device: it does not
    // start, and says so.
    qelLog(1, "QELTransSerialHid: no worker thread (%s), HID meters are not served\n", e.what());
    std::lock_guard<std::mutex> g(lock_);
    workerRunning_ = false;
    started_ = false;
    return;
  }
  // The bridge takes exactly the table's first two rows.
  const HidId ids[2] = {{table[0].vendorId, table[0].productId}, {table[1].vendorId, table[1].productId}};
  // The listener comes last: a failed worker start has returned by now, and the worker is there to
  // take the first attach.
  listener_ = createHidListener(ids, onHidData, onHidAttach, onHidRemove, this);
}

void QELTransSerialHid::Stop() {
  if (!started_) return;
  started_ = false;
  // The worker first works off what is queued and ends, so that nothing
  // else adds or removes devices meanwhile.
  {
    std::lock_guard<std::mutex> g(lock_);
    workerRunning_ = false;
  }
  workerWake_.notify_all();
  if (worker_.joinable()) worker_.join();
  for (int id = 0; id < kMaxDevices; ++id) {
    uint8_t flag;
    {
      std::lock_guard<std::mutex> g(lock_);
      if (!usedLocked(id)) continue;
      flag = records_[static_cast<size_t>(id)].flagByte;
    }
    // The goodbye has to precede RemoveDevice, which marks the record as removing and so makes
    // further sends to it fail. lock_ is released by now because the send takes it again.
    SendBridgeMessage(id, kBridgeGoodbye, &flag, 1);
    RemoveDevice(id);
  }
  // Removing the devices has ended a transfer that was running; its thread
  // is done with this transport once it has been joined.
  {
    std::lock_guard<std::mutex> t(transferStartMutex_);
    if (transferThread_.joinable()) transferThread_.join();
  }
  destroyHidListener(listener_);
  listener_ = nullptr;
  // What the listener queued after the worker ended names devices that are
  // gone now.
  {
    std::lock_guard<std::mutex> g(lock_);
    queue_.clear();
  }
  unloadHidLibrary();
}

void QELTransSerialHid::SetEventCallback(TransportEventCallback callback) {
  std::lock_guard<std::mutex> g(callbackMutex_);
  callback_ = std::move(callback);
}

// Calls a copy of the callback with callbackMutex_ released, so the callback may itself call
// SetEventCallback. An event already under way can therefore still reach the old callback after it
// was replaced.
void QELTransSerialHid::raiseEvent(int32_t deviceId, int32_t event, int32_t value, int32_t value2) {
  TransportEventCallback cb;
  {
    std::lock_guard<std::mutex> g(callbackMutex_);
    cb = callback_;
  }
  if (cb) cb(deviceId, event, value, value2);
}

// ---------------------------------------------------------------------------
// Listener callbacks and the worker

void QELTransSerialHid::onHidData(HidDeviceEntry* entry, const uint8_t* payload, int32_t length, void* context) {
  auto* self = static_cast<QELTransSerialHid*>(context);
  self->ProcessMessage(self->GetDeviceID(entry), payload, length);
}

// Adding a device may sleep and sends messages, so the callback leaves it to the worker and
// returns.
void QELTransSerialHid::onHidAttach(HidDeviceEntry* entry, void* context) {
  auto* self = static_cast<QELTransSerialHid*>(context);
  Op op {OpKind::kAdd};
  op.entry = entry;
  op.productId = hidEntryDevice(entry).productId;
  self->queueOperation(op);
}

void QELTransSerialHid::onHidRemove(HidDeviceEntry* entry, void* context) {
  auto* self = static_cast<QELTransSerialHid*>(context);
  self->GetDeviceID(entry);  // logs when the device never became a bridge device
  Op op {OpKind::kRemove};
  op.entry = entry;
  self->queueOperation(op);
}

void QELTransSerialHid::queueOperation(const Op& op) {
  {
    std::lock_guard<std::mutex> g(lock_);
    queue_.push_back(op);
  }
  workerWake_.notify_all();
}

void QELTransSerialHid::serialHidWorkerThread() {
  for (;;) {
    Op op;
    {
      std::unique_lock<std::mutex> lk(lock_);
      // Being told to stop does not end the wait loop while operations remain: the worker returns
      // only when the queue is empty, so a remove queued before Stop still runs.
      workerWake_.wait(lk, [this] { return !queue_.empty() || !workerRunning_; });
      if (queue_.empty()) return;  // told to stop, and nothing is left
      op = queue_.front();
      queue_.pop_front();
    }
    // Runs without lock_, since the operations take it themselves and call out to the event
    // callback.
    runOperation(op);
  }
}

void QELTransSerialHid::runOperation(const Op& op) {
  switch (op.kind) {
    case OpKind::kAdd:
      AddSerHidDevice(op.entry, op.productId);
      return;
    case OpKind::kRemove:
      RemoveDevice(GetDeviceID(op.entry));
      return;
    case OpKind::kAttach:
    case OpKind::kData: {
      int32_t available;
      {
        std::lock_guard<std::mutex> g(lock_);
        // A device removed meanwhile (its id perhaps already reused) gets
        // no further event.
        if (!usedLocked(op.deviceId) || records_[static_cast<size_t>(op.deviceId)].generation != op.generation)
          return;
        // The count is read now, not when the data arrived. If two messages of 62 bytes came in
        // before the worker got here and nothing was read, both events report 124; if a driver has
        // read everything meanwhile, the event reports 0.
        available = static_cast<int32_t>(records_[static_cast<size_t>(op.deviceId)].available);
      }
      if (op.kind == OpKind::kAttach) OnDeviceAttach(op.deviceId);
      else raiseEvent(op.deviceId, kTransportDataReady, available, 0);
      return;
    }
  }
}

// ---------------------------------------------------------------------------
// Device records

bool QELTransSerialHid::usedLocked(int32_t deviceId) const {
  return deviceId >= 0 && deviceId < capacity_ && records_[static_cast<size_t>(deviceId)].inUse;
}

// Id 0 also serves callers that just mean the one connected device: with record 0 free and record
// 2 in use, 0 selects 2. Other ids get no such fallback, and incoming messages use usedLocked, so
// they are not credited to another device.
int QELTransSerialHid::selectLocked(int32_t deviceId) const {
  if (deviceId == 0 && !records_[0].inUse) {
    for (int i = 0; i < capacity_; ++i) {
      if (records_[static_cast<size_t>(i)].inUse) return i;
    }
    return -1;
  }
  return usedLocked(deviceId) ? deviceId : -1;
}

// Runs on the worker. The record is filled completely under lock_, then the greeting goes out with
// the lock released, because sending locks it again. No event is raised here; that waits for
// handleIdentity.
int32_t QELTransSerialHid::AddSerHidDevice(HidDeviceEntry* entry, uint32_t productId) {
  int32_t id = -1;
  {
    std::lock_guard<std::mutex> g(lock_);
    for (int i = 0; i < capacity_; ++i) {
      if (!records_[static_cast<size_t>(i)].inUse) {
        id = i;
        break;
      }
    }
    // With the first 4 records taken, the new device gets id 4 and the capacity becomes 8. At 12
    // with no free record the device is turned away with -1.
    if (id < 0 && capacity_ < kMaxDevices) {
      id = capacity_;
      capacity_ += kDeviceGrowth;
    }
    if (id < 0) return -1;
    std::unique_ptr<uint8_t[]> ring(new (std::nothrow) uint8_t[kReceiveBufferSize]);
    if (!ring) {
      qelLog(0, "SerHid<%s>: AddSerHidDevice - Failed to allocate serBuff\n", logPrefix());
      return -1;
    }
    Record& r = records_[static_cast<size_t>(id)];
    // A reused id gets a new generation, so senders and queued events that still carry the old
    // number can tell that their device is gone.
    r.generation = nextGeneration_++;
    r.identified = false;
    r.flagByte = 0;
    r.entry = entry;
    r.ring = std::move(ring);
    r.writeIndex = r.readIndex = r.available = 0;
    // One credit and a set signal let a first credit-bound message go out before the device has
    // stated its limit.
    r.credits = 1;
    r.creditEvent = HidSignal(HidSignal::Reset::kManual, true);
    std::memset(r.identity, 0, sizeof r.identity);
    std::memset(r.deviceText, 0, sizeof r.deviceText);
    copyString(r.deviceText, "12345678", sizeof r.deviceText);
    r.kind = 0;
    r.creditLimit = 0;
    r.removing = false;
    r.inUse = true;
  }
  // The device is announced only once it has told who it is.
  if (productId == kSlowGreetingProduct) {
    // This sleep holds up the worker, so operations queued for other devices wait these two
    // seconds too.
    hidSleep(kSlowGreetingDelayMs);
    SendBridgeMessage(id, kBridgeFinish, nullptr, 0);
  } else {
    SendBridgeMessage(id, kBridgePing, nullptr, 0);
    SendBridgeMessage(id, kBridgeHello, nullptr, 0);
    SendBridgeMessage(id, kBridgeQuery, nullptr, 0);
  }
  return id;
}

// Takes a device out in a fixed order: block new sends, wake waiting ones, let its image transfer
// report, raise the remove event, and only then free the record. An id without a record, such as
// the -1 of an unknown entry, does nothing.
void QELTransSerialHid::RemoveDevice(int32_t deviceId) {
  std::vector<HidSignal> wake;
  uint64_t transfer = 0;
  {
    std::lock_guard<std::mutex> g(lock_);
    if (!usedLocked(deviceId)) return;
    Record& r = records_[static_cast<size_t>(deviceId)];
    // From here on nothing more is sent to it, and a sender waiting for one
    // of its credits gives up.
    r.removing = true;
    wake.push_back(r.creditEvent);
    if (transfer_ && transfer_->deviceId == deviceId && transfer_->generation == r.generation) {
      // Its transfer ends now and reports before the device goes.
      transfer_->gone = true;
      transfer = transfer_->serial;
      for (Slot& slot : slots_)
        if (slot.signal) wake.push_back(*slot.signal);
    }
  }
  for (HidSignal& w : wake) w.set();
  // A serial of 0 means there was no transfer to wait for. Comparing serials lets the wait end
  // even if another transfer has started by the time this thread looks.
  if (transfer) {
    std::unique_lock<std::mutex> lk(lock_);
    transferReported_.wait(lk, [this, transfer] { return !transfer_ || transfer_->serial != transfer; });
  }
  // The record is still in use during the event, so a callback can read the remaining bytes and
  // the identity, though sends already fail. lock_ must not be held, as those calls take it.
  OnDeviceRemove(deviceId);
  HidSignal credit;
  {
    std::lock_guard<std::mutex> g(lock_);
    Record& r = records_[static_cast<size_t>(deviceId)];
    r.inUse = false;
    r.entry = nullptr;
    r.ring.reset();
    r.available = 0;
    // Copied before lock_ is released, since from then on a new device may take the record and
    // give it a signal of its own.
    credit = r.creditEvent;
  }
  // A sender still waiting for a credit of this device wakes and fails.
  credit.set();
}

int32_t QELTransSerialHid::GetDeviceID(const HidDeviceEntry* entry) {
  {
    std::lock_guard<std::mutex> g(lock_);
    for (int i = 0; i < capacity_; ++i) {
      const Record& r = records_[static_cast<size_t>(i)];
      if (r.inUse && r.entry == entry) return i;
    }
  }
  qelLog(0, "GetDeviceID: error no device found\n");
  return -1;
}

// ---------------------------------------------------------------------------
// Sending

int32_t QELTransSerialHid::SendBridgeMessage(int32_t deviceId, uint8_t type, const void* payload, int32_t length) {
  return sendBridgeMessageChecked(deviceId, type, payload, length) ? length : 0;
}

// Copies the record's data under lock_, then waits and writes without it, so a slow device does
// not block the others. Since the record may be freed or reused during the wait, its generation is
// compared again after each one.
bool QELTransSerialHid::sendBridgeMessageChecked(int32_t deviceId, uint8_t type, const void* payload,
                                                 int32_t length) {
  if (length < 0 || static_cast<size_t>(length) > kBridgeMaxPayload) return false;
  HidDeviceEntry* entry;
  uint8_t flagByte;
  uint64_t generation;
  HidSignal credit;
  int id;
  {
    std::lock_guard<std::mutex> g(lock_);
    id = selectLocked(deviceId);
    if (id < 0) return false;
    const Record& r = records_[static_cast<size_t>(id)];
    if (r.removing) return false;
    entry = r.entry;
    flagByte = r.flagByte;
    generation = r.generation;
    credit = r.creditEvent;
  }
  uint8_t report[kHidReportSize];
  if (!encodeBridgeMessage(type, flagByte, payload, static_cast<size_t>(length), report)) return false;

  if (bridgeTypeNeedsCredit(type)) {
    int timeouts = 0;
    for (;;) {
      if (credit.wait(kCreditWaitMs)) {
        std::lock_guard<std::mutex> g(lock_);
        Record& r = records_[static_cast<size_t>(id)];
        if (!r.inUse || r.generation != generation || r.removing) return false;  // the device went
        // Another sender may have taken the credit since the wake.
        if (!r.creditEvent.isSet()) continue;
        // The signal stays set while credits remain. With 2 credits, the first send leaves 1 and
        // the signal set, the second leaves 0 and resets it, and a third waits for the device's
        // next grant.
        r.credits -= 1;
        if (r.credits <= 0) {
          r.credits = 0;
          r.creditEvent.reset();
        }
        break;
      }
      qelLog(0, "SerHid <%s>:\tsendBridgeMessage: MsgWindow Timeout - Ping Retry\n", logPrefix());
      {
        std::lock_guard<std::mutex> g(lock_);
        const Record& r = records_[static_cast<size_t>(id)];
        if (!r.inUse || r.generation != generation || r.removing) return false;
      }
      // The ping is written straight to the entry, past this function's credit wait, so it can go
      // out while no credit is left.
      uint8_t ping[kHidReportSize] = {kBridgePing, 0};
      WriteHidReport(entry, ping, static_cast<int32_t>(kHidReportSize));
      if (++timeouts >= kCreditWaits) return false;  // no credit for a minute: dropped
    }
  }
  return WriteHidReport(entry, report, static_cast<int32_t>(kHidReportSize));
}

// Stops at the first chunk that fails; the chunks before it have been sent, so -2 does not mean
// that nothing arrived. No lock spans the loop: callers that need a write kept in one piece must
// not write to a device from two threads at once.
int32_t QELTransSerialHid::WriteData(int32_t deviceId, const void* bytes, int32_t length) {
  if (length == 0) return 0;
  if (length < 0 || !bytes) return -2;
  const auto* p = static_cast<const uint8_t*>(bytes);
  for (size_t n : bridgeDataChunks(static_cast<size_t>(length))) {
    if (SendBridgeMessage(deviceId, kBridgeData, p, static_cast<int32_t>(n)) < static_cast<int32_t>(n)) return -2;
    p += n;
  }
  return 0;
}

int32_t QELTransSerialHid::SendMsg(int32_t deviceId, uint8_t type, const void* payload, int32_t length) {
  return SendBridgeMessage(deviceId, type, payload, length);
}

// ---------------------------------------------------------------------------
// Receiving

int32_t QELTransSerialHid::ReadData(int32_t deviceId, void* buffer, int32_t length) {
  if (!buffer || length <= 0) return 0;
  auto* out = static_cast<uint8_t*>(buffer);
  std::lock_guard<std::mutex> g(lock_);
  int id = selectLocked(deviceId);
  if (id < 0) return 0;
  Record& r = records_[static_cast<size_t>(id)];
  int32_t copied = 0;
  while (r.readIndex != r.writeIndex && copied < length) {
    out[copied++] = r.ring[r.readIndex];
    r.readIndex = (r.readIndex + 1) % kReceiveBufferSize;
    if (r.available > 0) --r.available;
  }
  // Equal indices mean empty, not full, because storeData moves readIndex on when the ring fills
  // up. The count must then be 0.
  if (r.readIndex == r.writeIndex && r.available != 0) {
    qelLog(0, "SerHid <%s> : ERROR bytesAvailable has been trashed\n", logPrefix());
    r.available = 0;
  }
  return copied;
}

// Equal indices are reserved for the empty ring, so it holds at most 8191 bytes. One more byte
// then overwrites nothing unread but pushes readIndex past the oldest, and available stays 8191.
void QELTransSerialHid::storeData(int32_t deviceId, const uint8_t* payload, size_t n) {
  uint64_t generation;
  {
    std::lock_guard<std::mutex> g(lock_);
    if (!usedLocked(deviceId)) return;
    Record& r = records_[static_cast<size_t>(deviceId)];
    for (size_t i = 0; i < n; ++i) {
      r.ring[r.writeIndex] = payload[i];
      r.writeIndex = (r.writeIndex + 1) % kReceiveBufferSize;
      if (r.writeIndex == r.readIndex) {
        // Full: the oldest byte is lost, so the count stays what the ring holds.
        r.readIndex = (r.readIndex + 1) % kReceiveBufferSize;
      } else {
        ++r.available;
      }
    }
    generation = r.generation;
  }
  // Queued only after lock_ is released, because queueOperation takes it again. The generation was
  // read in the same locked section as the store, so the event belongs to the device that sent the
  // bytes.
  Op op {OpKind::kData};
  op.deviceId = deviceId;
  op.generation = generation;
  queueOperation(op);
}

void QELTransSerialHid::handleIdentity(int32_t deviceId, const uint8_t* payload, size_t n) {
  uint64_t generation;
  {
    std::lock_guard<std::mutex> g(lock_);
    if (!usedLocked(deviceId)) return;
    Record& r = records_[static_cast<size_t>(deviceId)];
    // The payload's last byte is the kind: 3 gives kind 3, while 0, 9 or an empty payload gives 2.
    uint8_t last = n > 0 ? payload[n - 1] : 0;
    r.kind = (last >= 1 && last <= 4) ? last : 2;
    // Only the first identity announces the device; a later one changes the
    // kind only.
    if (r.identified) return;
    r.identified = true;
    size_t len = 0;
    while (len < n && len < sizeof r.identity - 1 && payload[len] != 0) ++len;
    std::memcpy(r.identity, payload, len);
    r.identity[len] = '\0';
    generation = r.generation;
  }
  // Sent before the attach operation is queued, so it goes ahead of whatever a driver sends in
  // answer to the attach event.
  SendBridgeMessage(deviceId, kBridgeAttached, nullptr, 0);
  Op op {OpKind::kAttach};
  op.deviceId = deviceId;
  op.generation = generation;
  queueOperation(op);
}

// Hands an answer to the sender that armed the slot. When none is armed, the answer is dropped,
// which is why arming has to come before sending.
void QELTransSerialHid::signalSlot(uint8_t type, const uint8_t* payload, size_t n) {
  int i = slotIndex(type);
  if (i < 0) return;
  std::lock_guard<std::mutex> g(lock_);
  Slot& slot = slots_[static_cast<size_t>(i)];
  if (!slot.signal) return;
  const bool carriesStatus = type == kBridgeLastImageBlockRsp || type == kBridgeIsoStartRsp || type == kBridgeRsp62 ||
                             type == kBridgeWriteRsp;
  slot.answered = true;
  slot.status = carriesStatus && n >= 1 ? payload[0] : -1;
  slot.signal->set();
}

// Runs on the thread that delivers the report, so it hands attach and data events to the worker
// instead of raising them. The cases that lock lock_ themselves must not call signalSlot,
// storeData or handleIdentity under it, as the mutex is not recursive.
void QELTransSerialHid::ProcessMessage(int32_t deviceId, const uint8_t* payload, int32_t length) {
  BridgeMessage m;
  if (length < 0 || !decodeBridgeMessage(payload, static_cast<size_t>(length), &m)) return;
  const uint8_t* p = m.payload;
  const size_t n = m.length;
  auto setStatus = [this, p, n] {
    if (n < 1) return;
    std::lock_guard<std::mutex> g(lock_);
    statusByte_ = p[0];
  };
  switch (m.type) {
    case kBridgeDebugText:
      // The payload carries its length and need not end in a zero, so it is copied into a string
      // that supplies one.
      OnDebugPrint(std::string(reinterpret_cast<const char*>(p), n).c_str());
      return;
    case kBridgeDeviceText: {
      std::lock_guard<std::mutex> g(lock_);
      if (!usedLocked(deviceId)) return;
      Record& r = records_[static_cast<size_t>(deviceId)];
      size_t len = 0;
      while (len < n && len < sizeof r.deviceText - 1 && p[len] != 0) ++len;
      std::memcpy(r.deviceText, p, len);
      r.deviceText[len] = '\0';
      return;
    }
    case kBridgeData:
      storeData(deviceId, p, n);
      return;
    case kBridgeCredits: {
      if (n < 1) return;
      std::lock_guard<std::mutex> g(lock_);
      if (!usedLocked(deviceId)) return;
      Record& r = records_[static_cast<size_t>(deviceId)];
      // A grant adds up only to the limit: with a limit of 4 and 3 credits left, a grant of 2
      // gives 4, not 5.
      r.credits += p[0];
      if (r.credits > r.creditLimit) r.credits = r.creditLimit;
      r.creditEvent.set();
      return;
    }
    case kBridgeUserDataStartRsp:
    case kBridgeUserDataBlockRsp:
    case kBridgeRsp37:
    case kBridgeFirmwareStartRsp:
    case kBridgeImageBlockRsp:
      signalSlot(m.type, p, n);
      return;
    case kBridgeResetting:
      qelLog(0, "Meter resetting...\r\n");
      signalSlot(m.type, p, n);
      return;
    case kBridgeStatus:
      setStatus();
      return;
    case kBridgeFlags: {
      // Zero is ignored, so the last nonzero flag byte stays in force. Later messages to the
      // device are encoded with it.
      if (n < 1 || p[0] == 0) return;
      std::lock_guard<std::mutex> g(lock_);
      if (usedLocked(deviceId)) records_[static_cast<size_t>(deviceId)].flagByte = p[0];
      return;
    }
    case kBridgeCreditLimit: {
      if (n < 1) return;
      std::lock_guard<std::mutex> g(lock_);
      if (!usedLocked(deviceId)) return;
      Record& r = records_[static_cast<size_t>(deviceId)];
      // A new limit also refills the credits: 4 allows four sends at once, while 0 resets the
      // signal and makes senders wait.
      r.creditLimit = r.credits = p[0];
      if (p[0] >= 1) r.creditEvent.set();
      else r.creditEvent.reset();
      return;
    }
    case kBridgeIdentity:
      handleIdentity(deviceId, p, n);
      return;
    case kBridgeLastImageBlockRsp:
      // The status byte is stored before the slot is signalled, so a sender woken by this answer
      // does not read an older one from StatusByte.
      setStatus();
      if (n >= 1) qelLog(0, "LastFWRecord Rsp: %d (%s)\n", p[0], p[0] == 0 ? "good" : "bad");
      signalSlot(m.type, p, n);
      return;
    case kBridgeIsoStartRsp:
    case kBridgeRsp62:
      setStatus();
      signalSlot(m.type, p, n);
      return;
    case kBridgeWriteRsp:
      setStatus();
      if (n >= 1 && p[0] != 0) qelLog(0, "Bad write \r\n");
      signalSlot(m.type, p, n);
      return;
    case kBridgeIsoReadBack:
      return;  // read-back blocks are kept only in a read-back file, which is never opened
    default:
      qelLog(0, "SerialHidLib: [Bad Msg: 0x%x %d]\n", payload[0], payload[1]);
      return;
  }
}

// ---------------------------------------------------------------------------
// Announcements and queries

void QELTransSerialHid::OnDeviceAttach(int32_t deviceId) {
  raiseEvent(deviceId, kTransportAttach, 0, 0);
  console("QELTransSerialHid::OnDeviceAttach(" + std::to_string(deviceId) + ")\n");
}

void QELTransSerialHid::OnDeviceRemove(int32_t deviceId) {
  raiseEvent(deviceId, kTransportRemove, 0, 0);
  console("QELTransSerialHid::OnDeviceRemove(" + std::to_string(deviceId) + ")\n");
}

void QELTransSerialHid::OnDebugPrint(const char* text) {
  console(std::string("QELTransSerialHid::OnDebugPrint(") + (text ? text : "") + ")\n");
}

void QELTransSerialHid::OnWriteISOError(int32_t error, int32_t deviceId) {
  console("QELTransSerialHid::OnWriteISOError device " + std::to_string(deviceId) + " reported error " +
          std::to_string(error) + "\n");
}

void QELTransSerialHid::OnWriteFirmwareError(int32_t error, int32_t deviceId) {
  console("QELTransSerialHid::OnWriteFirmwareError device " + std::to_string(deviceId) + " reported error " +
          std::to_string(error) + "\n");
}

int32_t QELTransSerialHid::DeviceControl(int32_t, int32_t, int32_t, int32_t) { return 0; }

// The result is 1 even when there is no buffer to fill.
int32_t QELTransSerialHid::GetVersion(char* buffer, int32_t length) {
  if (buffer && length > 0) copyString(buffer, kVersionText, static_cast<size_t>(length));
  return 1;
}


std::string QELTransSerialHid::GetDeviceText(int32_t deviceId) {
  std::lock_guard<std::mutex> g(lock_);
  int id = selectLocked(deviceId);
  return id < 0 ? std::string() : std::string(records_[static_cast<size_t>(id)].deviceText);
}

// The range test uses the full table, not the current capacity: with 4 records in play, id 7 gives
// 0 and id 12 gives -1.
int32_t QELTransSerialHid::GetDeviceKind(int32_t deviceId) {
  std::lock_guard<std::mutex> g(lock_);
  if (deviceId < 0 || deviceId >= kMaxDevices) return -1;
  int id = selectLocked(deviceId);
  return id < 0 ? 0 : records_[static_cast<size_t>(id)].kind;
}

std::string QELTransSerialHid::GetIdentity(int32_t deviceId, int32_t selector) {
  if (selector != 1) return "FEATURE NOT IMPLEMENTED";
  std::lock_guard<std::mutex> g(lock_);
  int id = selectLocked(deviceId);
  return id < 0 ? std::string() : std::string(records_[static_cast<size_t>(id)].identity);
}

// A snapshot: more data may arrive, or another thread may read, as soon as lock_ is released.
int32_t QELTransSerialHid::BytesAvailable(int32_t deviceId) {
  std::lock_guard<std::mutex> g(lock_);
  int id = selectLocked(deviceId);
  return id < 0 ? 0 : static_cast<int32_t>(records_[static_cast<size_t>(id)].available);
}

// One byte is shared by the whole transport, so with several devices it is the status of whichever
// reported last.
uint8_t QELTransSerialHid::StatusByte() {
  std::lock_guard<std::mutex> g(lock_);
  return statusByte_;
}

// Arming again replaces the signal and forgets the earlier answer, so a type can serve one waiting
// sender at a time.
std::optional<HidSignal> QELTransSerialHid::ArmResponseSlot(uint8_t type) {
  int i = slotIndex(type);
  if (i < 0) return std::nullopt;
  std::lock_guard<std::mutex> g(lock_);
  Slot& slot = slots_[static_cast<size_t>(i)];
  slot.signal = HidSignal(HidSignal::Reset::kAuto);
  slot.answered = false;
  slot.status = -1;
  return slot.signal;
}

// An answer that comes after this finds no signal and is dropped. It also erases the answer, so
// ResponseSlotAnswered has to be asked first.
void QELTransSerialHid::ClearResponseSlot(uint8_t type) {
  int i = slotIndex(type);
  if (i < 0) return;
  std::lock_guard<std::mutex> g(lock_);
  slots_[static_cast<size_t>(i)] = Slot {};
}

// A woken sender must ask here, because RemoveDevice sets the same signals to end a transfer. In
// that case the slot stays unanswered and the status is -1.
bool QELTransSerialHid::ResponseSlotAnswered(uint8_t type, int* status) {
  int i = slotIndex(type);
  if (status) *status = -1;
  if (i < 0) return false;
  std::lock_guard<std::mutex> g(lock_);
  const Slot& slot = slots_[static_cast<size_t>(i)];
  if (status) *status = slot.status;
  return slot.answered;
}
