#include "server/drivers/meter_driver.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "server/common/qel_common.h"
#include "server/common/qel_records.h"

namespace {

// The process-wide driver list: every driver in construction order, and the
// owner references of the drivers that the families made with create().
struct DriverList {
  std::mutex mutex;
  std::vector<MeterDriver*> drivers;
  std::vector<std::shared_ptr<MeterDriver>> owned;
  uint32_t counter = 0;
};

DriverList& driverList() {
  static auto* list = new DriverList;  // lives to the end of the process
  return *list;
}

// Driver ids start at 1 and never take 0 or the value that means "no
// driver". Called under the list lock.
uint32_t nextDriverId(DriverList& list) {
  ++list.counter;
  if (list.counter == 0 || list.counter == kNoDriverId) list.counter = 1;
  return list.counter;
}

// The time-out that the tick is handing to BytesRecieved on this thread: the
// command it timed out and that command's send number. A command that ended
// or was sent again meanwhile (its answer came in just then) must not be
// charged with that time-out, nor must the command after it.
struct TickTimeout {
  const MeterDriver* driver = nullptr;
  const MeterCommand* command = nullptr;
  uint32_t sends = 0;
};
thread_local TickTimeout tTickTimeout;

}  // namespace

// ---------------------------------------------------------------------------
// Construction, the driver list and lookups

MeterDriver::MeterDriver(int32_t deviceId, QELTransportManager* transport, DeviceEventCallback deviceEvent)
    : deviceId_(deviceId), transport_(transport), deviceEvent_(deviceEvent) {
  qelLog(0, "MeterDriver::MeterDriver()\n");
  DriverList& list = driverList();
  {
    std::lock_guard<std::mutex> g(list.mutex);
    driverId_ = nextDriverId(list);
  }
  queueLock_ = createLock();
  tickTimer_ = createTimer(kDriverTickMs, true, tick, reinterpret_cast<void*>(static_cast<uintptr_t>(driverId_)));
}

MeterDriver::~MeterDriver() {
  size_t left;
  {
    DriverList& list = driverList();
    std::lock_guard<std::mutex> g(list.mutex);
    list.drivers.erase(std::remove(list.drivers.begin(), list.drivers.end(), this), list.drivers.end());
    left = list.drivers.size();
  }
  qelLog(0, "num meters:%d\n", static_cast<int>(left));
  // The tick may be running on its own thread right now; it holds no
  // reference once the lookup fails, so it cannot reach what follows.
  deleteTimer(tickTimer_);
  {
    QelLockGuard g(queueLock_);
    for (MeterCommand* c : queue_) delete c;
    for (MeterCommand* c : finished_) delete c;
    queue_.clear();
    finished_.clear();
  }
  deleteLock(queueLock_);
}

void MeterDriver::adopt(std::shared_ptr<MeterDriver> driver) {
  publish(driver);
  DriverList& list = driverList();
  std::lock_guard<std::mutex> g(list.mutex);
  list.owned.push_back(std::move(driver));
}

void MeterDriver::publish(const std::shared_ptr<MeterDriver>& driver) {
  // Only now, with its owner known, may a lookup (another thread's) take a
  // reference to it.
  DriverList& list = driverList();
  std::lock_guard<std::mutex> g(list.mutex);
  list.drivers.push_back(driver.get());
}

void MeterDriver::removeDriver(MeterDriver* driver) {
  if (!driver) return;
  std::shared_ptr<MeterDriver> owner;
  {
    DriverList& list = driverList();
    std::lock_guard<std::mutex> g(list.mutex);
    driver->removed_.store(true, std::memory_order_release);
    auto it = std::find_if(list.owned.begin(), list.owned.end(),
                           [driver](const std::shared_ptr<MeterDriver>& d) { return d.get() == driver; });
    if (it != list.owned.end()) {
      owner = std::move(*it);
      list.owned.erase(it);
    }
  }
  // The driver is destroyed here unless somebody still uses it; then it goes
  // when that use ends.
  owner.reset();
}

std::shared_ptr<MeterDriver> MeterDriver::findDriverById(uint32_t id) {
  if (id == kNoDriverId) return nullptr;
  DriverList& list = driverList();
  std::lock_guard<std::mutex> g(list.mutex);
  for (MeterDriver* d : list.drivers) {
    if (d->driverId_ != id) continue;
    if (d->removed_.load(std::memory_order_acquire)) return nullptr;
    return d->weak_from_this().lock();
  }
  return nullptr;
}

std::shared_ptr<MeterDriver> MeterDriver::findDriverByDevice(const QELTransportManager* transport, int32_t deviceId) {
  if (deviceId == kNoDeviceId) return nullptr;
  DriverList& list = driverList();
  std::lock_guard<std::mutex> g(list.mutex);
  for (MeterDriver* d : list.drivers) {
    if (d->transport_ != transport || d->deviceId_.load() != deviceId) continue;
    if (d->removed_.load(std::memory_order_acquire)) continue;
    if (auto found = d->weak_from_this().lock()) return found;
  }
  return nullptr;
}

namespace {
std::atomic<MeterDriver::DeviceHandBack> gDeviceHandBack {nullptr};
}  // namespace

void MeterDriver::setDeviceHandBack(DeviceHandBack handBack) { gDeviceHandBack = handBack; }

void MeterDriver::giveDeviceBack() {
  if (DeviceHandBack handBack = gDeviceHandBack.load()) {
    handBack(this);
    return;
  }
  qelLog(0, "MeterDriver::giveDeviceBack: nobody takes the device of driver %u back\n", driverId_);
}

size_t MeterDriver::driverCount() {
  DriverList& list = driverList();
  std::lock_guard<std::mutex> g(list.mutex);
  return list.drivers.size();
}

size_t MeterDriver::queuedCommands() {
  QelLockGuard g(queueLock_);
  return queue_.size();
}

// ---------------------------------------------------------------------------
// Requests from the server core

bool MeterDriver::ReadAllMeterData(DriverCompletion completion, void* context) {
  {
    std::lock_guard<std::mutex> g(requestMutex_);
    if (readBusy_) return false;
    readCompletion_ = completion;
    readContext_ = context;
    readBusy_ = 1;
  }
  return ReadMeter();
}

bool MeterDriver::ReadPartialMeterData(DriverCompletion completion, uint16_t what, void* context) {
  qelLog(0, "MeterDriver::ReadPartialMeterData: %x\n", what);
  {
    std::lock_guard<std::mutex> g(requestMutex_);
    if (readBusy_) return false;
    readCompletion_ = completion;
    readContext_ = context;
    readBusy_ = 1;
  }
  return ReadPartialMeter(what);
}

bool MeterDriver::WriteMeterRecords(const uint8_t* records, size_t length, int count, DriverCompletion completion,
                                    void* context) {
  {
    std::lock_guard<std::mutex> g(requestMutex_);
    if (writeBusy_) {
      qelLog(0, "MeterDriver::WriteMeterRecords busy error\n");
      return false;
    }
    writeCompletion_ = completion;
    writeContext_ = context;
    writeBusy_ = 1;
  }
  if (!WriteRecords(records, length, count)) {
    // A write the driver refuses is answered at once, so the requester never
    // waits for a completion that would not come (and the busy flag does not
    // stay set). When the driver ended it itself, this does nothing.
    writeComplete(0);
  }
  return true;
}

bool MeterDriver::ReadPartialMeter(uint16_t what) {
  qelLog(0, "MeterDriver::ReadPartialMeter: %x\n", what);
  return ReadMeter();
}

bool MeterDriver::getAutoLaunch() {
  qelLog(0, "MeterDriver::getAutoLaunch()\n");
  return true;
}

void MeterDriver::setAutoLaunch(uint8_t on) { qelLog(0, "MeterDriver::setAutoLaunch: %d\n", on); }

int MeterDriver::OnVerifyRsp(const char*, size_t) { return kVerifyGood; }

int MeterDriver::WriteFirmware(uint16_t, const uint8_t*, uint32_t) { return -1; }

int MeterDriver::WriteISO(uint16_t, const uint8_t*, uint32_t) { return -1; }

void MeterDriver::readComplete(uint8_t ok) {
  DriverCompletion completion;
  void* context;
  {
    std::lock_guard<std::mutex> g(requestMutex_);
    if (!readBusy_) {
      qelLog(0, "MeterDriver::readComplete: no read running\n");
      return;
    }
    completion = readCompletion_;
    context = readContext_;
    readCompletion_ = nullptr;
    readContext_ = nullptr;
    readBusy_ = 0;
  }
  if (completion) completion(this, context, ok);
}

void MeterDriver::writeComplete(uint8_t ok) {
  DriverCompletion completion;
  void* context;
  {
    std::lock_guard<std::mutex> g(requestMutex_);
    if (!writeBusy_) {
      qelLog(0, "MeterDriver::writeComplete: no write running\n");
      return;
    }
    completion = writeCompletion_;
    context = writeContext_;
    writeCompletion_ = nullptr;
    writeContext_ = nullptr;
    writeBusy_ = 0;
  }
  if (completion) completion(this, context, ok);
}

// ---------------------------------------------------------------------------
// The command engine

void MeterDriver::SendCommand(const char* text, CommandCompletion completion, int context, uint32_t timeoutMs,
                              int32_t retries) {
  MeterCommand* c = new (std::nothrow) MeterCommand;
  if (!c) {
    qelLog(0, "Failed to allocate MeterCommand\n");
    return;
  }
  c->timeout = timeoutMs;
  c->retries = retries;
  c->completion = completion;
  c->context = context;
  c->completionOnly = (!text || !*text) ? 1 : 0;
  if (!c->completionOnly) {
    try {
      c->command = text;
    } catch (const std::bad_alloc&) {
      delete c;
      qelLog(0, "Failed to allocate MeterCommand\n");
      return;
    }
  }
  bool alone;
  {
    QelLockGuard g(queueLock_);
    qelLog(0, "SendCommand (%d)\n", static_cast<int>(queue_.size()));
    queue_.push_back(c);
    alone = queue_.size() == 1;
  }
  if (alone) SendNextCommand();
}

void MeterDriver::SendNextCommand() {
  // A run of completion-only commands is worked through here, one after the
  // other, until a command with text has been sent or the queue is empty.
  for (;;) {
    enterLock(queueLock_);
    qelLog(0, "SendNextCommand (%d) ...\n", static_cast<int>(queue_.size()));
    if (queue_.empty() || queue_.front()->sent) {
      leaveLock(queueLock_);
      return;
    }
    MeterCommand* head = queue_.front();
    head->response.clear();
    head->ticks = 0;
    head->sent = 1;
    ++head->sends;
    if (head->completionOnly) {
      qelLog(0, "Compl Only\n");
      queue_.pop_front();
      leaveLock(queueLock_);
      if (head->completion) head->completion(this, "", 1, head->context);
      {
        QelLockGuard g(queueLock_);
        finished_.push_back(head);
      }
      continue;
    }
    qelLog(0, "%s: sending\n%s\n", formatTimeStamp(), printableCommand(head->command.c_str()).c_str());
    // While the text is being written the tick neither times the command
    // out nor frees it, even if its answer ends it meanwhile.
    head->sending.fetch_add(1);
    leaveLock(queueLock_);
    SendAscii(head, 10);
    head->sending.fetch_sub(1);
    return;
  }
}

void MeterDriver::SendAscii(MeterCommand* command, uint32_t delayMs) {
  if (!command || !transport_) return;
  // A removed driver's device id may already name another device.
  if (abort_.load() || removed_.load(std::memory_order_acquire)) return;
  const std::string& text = command->command;
  if (text.find('\n') == std::string::npos) {
    transport_->WriteData(deviceId(), text.data(), static_cast<int32_t>(text.size()));
    return;
  }
  // Line by line, each up to and including its line feed; what follows the
  // last line feed is not sent.
  size_t pos = 0;
  while (pos < text.size()) {
    size_t lf = text.find('\n', pos);
    if (lf == std::string::npos) break;
    if (abort_.load()) return;
    if (transport_->WriteData(deviceId(), text.data() + pos, static_cast<int32_t>(lf + 1 - pos)) != 0) return;
    pos = lf + 1;
    if (pos < text.size()) sleepMs(delayMs);
  }
}

void MeterDriver::BytesRecieved(const char* data, size_t length, uint8_t timedOut) {
  enterLock(queueLock_);
  if (timedOut && tTickTimeout.driver == this) {
    TickTimeout expected = tTickTimeout;
    tTickTimeout = {};
    if (queue_.empty() || queue_.front() != expected.command || queue_.front()->sends != expected.sends ||
        !queue_.front()->sent) {
      // The command the tick timed out ended, or was sent again, just now.
      leaveLock(queueLock_);
      return;
    }
  }
  if (queue_.empty()) {
    leaveLock(queueLock_);
    BytesReceivedUnsolic(data, length, timedOut);
    return;
  }
  MeterCommand* head = queue_.front();
  int verdict;
  if (timedOut) {
    verdict = kVerifyBad;
  } else {
    head->ticks = 0;
    if (data && length) head->response.append(data, length);
    // A meter that keeps sending without ever completing its answer would
    // otherwise grow the response without bound: far beyond the longest
    // answer (a picture or a memory dump) it counts as a bad answer.
    if (head->response.size() > kMaxResponseBytes) {
      qelLog(0, "MeterDriver: answer of %d bytes without an end, dropped\n", static_cast<int>(head->response.size()));
      head->response.clear();
      verdict = kVerifyBad;
    } else {
      verdict = OnVerifyRsp(head->response.c_str(), head->response.size());
    }
  }
  uint8_t ok;
  switch (verdict) {
    case kVerifyMoreData:
      leaveLock(queueLock_);
      return;
    case kVerifyDiscard:
      head->response.clear();
      leaveLock(queueLock_);
      return;
    case kVerifyBad:
      if (head->retriesDone < head->retries) {
        ++head->retriesDone;
        head->sent = 0;
        leaveLock(queueLock_);
        SendNextCommand();
        return;
      }
      ok = 0;
      break;
    case kVerifyFailed:
      ok = 0;
      break;
    default:  // kVerifyGood and anything else
      ok = 1;
      break;
  }
  endHeadLocked(ok);
  SendNextCommand();
}

void MeterDriver::endHeadLocked(uint8_t ok) {
  MeterCommand* head = queue_.front();
  queue_.pop_front();
  leaveLock(queueLock_);
  // Out of both lists while its completion runs: nobody else touches it.
  if (head->completion) head->completion(this, head->response.c_str(), ok, head->context);
  {
    QelLockGuard g(queueLock_);
    finished_.push_back(head);
  }
  if (!ok) failed_ = 1;
}

void MeterDriver::BytesReceivedUnsolic(const char* data, size_t length, uint8_t) {
  char text[64];
  size_t n = std::min<size_t>(data ? length : 0, sizeof text - 1);
  if (n) std::memcpy(text, data, n);
  text[n] = '\0';
  qelLog(0, "MeterDriver::BytesReceivedUnsolic unexpected data [%s]\n", text);
}

void MeterDriver::tick(QelTimer*, void* user) {
  // The reference keeps the driver alive for the whole tick, even when its
  // device is removed meanwhile.
  if (auto driver = findDriverById(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(user)))) driver->onTick();
}

void MeterDriver::onTick() {
  if (!tryEnterLock(queueLock_)) return;  // busy: skip this tick
  auto keep = std::remove_if(finished_.begin(), finished_.end(), [](MeterCommand* c) {
    if (c->sending.load() != 0) return false;  // still being written: a later tick
    delete c;
    return true;
  });
  finished_.erase(keep, finished_.end());
  if (queue_.empty() || queue_.front()->sending.load() != 0) {
    leaveLock(queueLock_);
    return;
  }
  MeterCommand* head = queue_.front();
  bool timedOut = false;
  if (++head->ticks > head->timeout / kDriverTickMs) {
    head->ticks = 0;
    timedOut = true;
  }
  TickTimeout expected {this, head, head->sends};
  leaveLock(queueLock_);
  if (!timedOut) return;
  // Bytes of this device are being handled right now: they decide, and the
  // count starts again.
  std::unique_lock<std::recursive_mutex> receiving(receiveMutex_, std::try_to_lock);
  if (!receiving) return;
  // The meter was not silent: its bytes waited in the transport.
  if (takeHeldBytes()) return;
  tTickTimeout = expected;
  BytesRecieved(nullptr, 0, 1);
  tTickTimeout = {};
}

bool MeterDriver::takeHeldBytes() {
  if (!transport_ || dataIgnored() || removed()) return false;
  bool took = false;
  char buffer[4096];
  for (;;) {
    int32_t n = transport_->ReadData(deviceId(), buffer, static_cast<int32_t>(sizeof buffer));
    if (n <= 0) return took;
    took = true;
    BytesRecieved(buffer, static_cast<size_t>(n), 0);
    if (static_cast<size_t>(n) < sizeof buffer) return took;
  }
}

// ---------------------------------------------------------------------------
// Transport events

int MeterDriver::TransportEventHandler(QELTransportManager* transport, int32_t deviceId, int32_t event, int32_t value,
                                       int32_t) {
  std::shared_ptr<MeterDriver> d = findDriverByDevice(transport, deviceId);
  if (!d) {
    qelLog(0, "MeterDriver::TransportEventHandler: evt(%d) meter not found\n", event);
    return 0;
  }
  switch (event) {
    case kTransportDataReady: {
      if (d->dataIgnored() || value <= 0 || !transport) return 1;
      std::unique_ptr<char[]> buffer(new (std::nothrow) char[static_cast<size_t>(value)]);
      if (!buffer) {
        qelLog(0, "Failed to allocate read buffer\n");
        return 1;
      }
      std::lock_guard<std::recursive_mutex> receiving(d->receiveMutex_);
      int32_t n = transport->ReadData(deviceId, buffer.get(), value);
      if (n > 0) d->BytesRecieved(buffer.get(), static_cast<size_t>(std::min(n, value)), 0);
      return 1;
    }
    case kTransportError: {
      // The head command counts as timed out; with none, pending text ends.
      std::lock_guard<std::recursive_mutex> receiving(d->receiveMutex_);
      d->BytesRecieved(nullptr, 0, 1);
      return 1;
    }
    case kTransportAbort:
      d->abort_ = 1;
      return 1;
    case kTransportAttach:
    case kTransportRemove:
    case kTransportFirmwareProgress:
    case kTransportFirmwareDone:
    case kTransportIsoProgress:
    case kTransportIsoDone:
    case 10:
      // The family callbacks handle these before they get here.
      return 1;
    default:
      qelLog(0, "TransportEventHandler: %d unknown event\n", event);
      return 0;
  }
}

// ---------------------------------------------------------------------------
// Log helpers

std::string MeterDriver::printableCommand(const char* text) {
  std::string out;
  if (!text) return out;
  for (const char* p = text; *p; ++p) {
    if (*p == '\r')
      out += "\\r";
    else if (*p == '\n')
      out += "\\n";
    else
      out += *p;
  }
  return out;
}

bool MeterDriver::logPendingChanges() {
  const MeterCollection* set = records_;
  if (!set || !set->top) return false;
  std::string line;
  char part[48];
  if (set->top->changeMap) {
    std::snprintf(part, sizeof part, " Top %x ", set->top->changeMap);
    line += part;
  }
  if (const MeterSecond* second = set->second) {
    if (second->changeWord || second->changeWord2) {
      std::snprintf(part, sizeof part, " Sec %x Sec2 %x", second->changeWord, second->changeWord2);
      line += part;
    }
    uint32_t tags = meterTagCount(set);
    for (uint32_t i = 0; i < tags; ++i) {
      if (!set->tags[i].changeMark) continue;
      std::snprintf(part, sizeof part, " Tag%d %x", static_cast<int>(i), set->tags[i].changeMark);
      line += part;
    }
    uint32_t reminders = meterReminderCount(set);
    for (uint32_t i = 0; i < reminders; ++i) {
      if (!set->reminders[i].changeMark) continue;
      std::snprintf(part, sizeof part, " Rem%d %x", static_cast<int>(i), set->reminders[i].changeMark);
      line += part;
    }
  }
  if (line.empty()) return false;
  qelLog(0, "%s\n", line.c_str());
  return true;
}
