/*
 * Stands in for real device I/O by keeping the attached devices, their unread bytes and a queue of
 * events under one mutex. The script's calls change the device state and append the matching event
 * in one locked step, then deliverQueued hands events to the callback one at a time with the mutex
 * released. Because the callback runs unlocked, it can read, write or raise further events, which
 * join the end of the queue. Drivers take received bytes with ReadData, while what they write goes
 * into a per-device record and then to an optional handler that picks the result.
 */
#include "server/transport/scripted_transport.h"

#include <algorithm>
#include <cstring>

void ScriptedTransport::Start(const DeviceIdTable& table) {
  std::lock_guard<std::mutex> g(mutex_);
  started_ = true;
  table_ = table;
}

void ScriptedTransport::Stop() {
  std::vector<int32_t> ids;
  {
    std::lock_guard<std::mutex> g(mutex_);
    for (const auto& [id, dev] : devices_) ids.push_back(id);
  }
  // The ids are collected first because remove takes the non-recursive mutex itself and also runs
  // callbacks, which may change devices_ during the walk.
  for (int32_t id : ids) remove(id);
}

void ScriptedTransport::SetEventCallback(TransportEventCallback callback) {
  std::lock_guard<std::mutex> g(mutex_);
  callback_ = std::move(callback);
}

int32_t ScriptedTransport::WriteData(int32_t deviceId, const void* bytes, int32_t length) {
  // A negative length is treated as zero, so the record then gets an empty string.
  std::string data(static_cast<const char*>(bytes), static_cast<size_t>(std::max(length, 0)));
  WriteHandler handler;
  {
    std::lock_guard<std::mutex> g(mutex_);
    if (devices_.count(deviceId) == 0) return -3;
    // The record is keyed by id alone, so a device that is given a freed id continues the earlier
    // device's list.
    writes_[deviceId].push_back(data);
    handler = writeHandler_;
  }
  // The handler runs without the mutex, so it may call receive to script a reply. If the write
  // came from inside an event callback, that reply waits in the queue until the callback has
  // returned.
  return handler ? handler(deviceId, data) : 0;
}

int32_t ScriptedTransport::SendMsg(int32_t deviceId, uint8_t, const void*, int32_t length) {
  std::lock_guard<std::mutex> g(mutex_);
  return devices_.count(deviceId) ? length : 0;
}

int32_t ScriptedTransport::ReadData(int32_t deviceId, void* buffer, int32_t length) {
  std::lock_guard<std::mutex> g(mutex_);
  auto it = devices_.find(deviceId);
  if (it == devices_.end() || length <= 0 || !buffer) return 0;
  std::string& held = it->second.held;
  size_t n = std::min(held.size(), static_cast<size_t>(length));
  std::memcpy(buffer, held.data(), n);
  // Only the copied bytes go: with "abcde" held and a length of 3, the caller gets "abc" and "de"
  // stays for the next read.
  held.erase(0, n);
  return static_cast<int32_t>(n);
}

int32_t ScriptedTransport::DeviceControl(int32_t, int32_t, int32_t, int32_t) { return 0; }

int32_t ScriptedTransport::GetVersion(char* buffer, int32_t length) {
  if (buffer && length > 0) {
    const char* text = "scripted";
    // One byte is kept back for the terminator, so a length of 4 yields "scr".
    size_t n = std::min(std::strlen(text), static_cast<size_t>(length - 1));
    std::memcpy(buffer, text, n);
    buffer[n] = '\0';
  }
  return 1;
}

int32_t ScriptedTransport::WriteFirmware(int32_t, const uint8_t*, uint32_t) {
  std::lock_guard<std::mutex> g(mutex_);
  // Firmware and ISO images share this counter, and it rises whatever the id or the configured
  // result.
  ++images_;
  return imageResult_;
}

int32_t ScriptedTransport::WriteISO(int32_t, const uint8_t*, uint32_t) {
  std::lock_guard<std::mutex> g(mutex_);
  ++images_;
  return imageResult_;
}

int32_t ScriptedTransport::attach() {
  int32_t id = 0;
  {
    // The search and the insertion share one lock, so two threads cannot pick the same id. With 0
    // and 2 in use the new device gets 1.
    std::lock_guard<std::mutex> g(mutex_);
    while (devices_.count(id)) ++id;
    devices_[id] = Device {};
    enqueueLocked({id, kTransportAttach, 0, 0});
  }
  deliverQueued();
  return id;
}

bool ScriptedTransport::remove(int32_t deviceId) {
  {
    std::lock_guard<std::mutex> g(mutex_);
    // The device is gone before its event is delivered, so inside the remove callback WriteData
    // already returns -3 and ReadData 0.
    if (devices_.erase(deviceId) == 0) return false;
    enqueueLocked({deviceId, kTransportRemove, 0, 0});
  }
  deliverQueued();
  return true;
}

bool ScriptedTransport::queueReceive(int32_t deviceId, std::string_view bytes) {
  std::lock_guard<std::mutex> g(mutex_);
  auto it = devices_.find(deviceId);
  if (it == devices_.end()) return false;
  it->second.held.append(bytes);
  // The value stays 0 here because deliverQueued fills in the count. Empty input queues an event
  // as well.
  enqueueLocked({deviceId, kTransportDataReady, 0, 0});
  return true;
}

bool ScriptedTransport::receive(int32_t deviceId, std::string_view bytes) {
  if (!queueReceive(deviceId, bytes)) return false;
  deliverQueued();
  return true;
}

bool ScriptedTransport::raise(int32_t deviceId, int32_t event, int32_t value, int32_t value2) {
  // These three events must go together with a change to devices_ or the held bytes, so they can
  // only come from attach, remove and receive or queueReceive.
  if (event == kTransportAttach || event == kTransportRemove || event == kTransportDataReady) return false;
  {
    std::lock_guard<std::mutex> g(mutex_);
    if (devices_.count(deviceId) == 0) return false;
    enqueueLocked({deviceId, event, value, value2});
  }
  deliverQueued();
  return true;
}

void ScriptedTransport::pump() { deliverQueued(); }

void ScriptedTransport::setWriteHandler(WriteHandler handler) {
  std::lock_guard<std::mutex> g(mutex_);
  writeHandler_ = std::move(handler);
}

void ScriptedTransport::setImageResult(int32_t result) {
  std::lock_guard<std::mutex> g(mutex_);
  imageResult_ = result;
}

bool ScriptedTransport::started() const {
  std::lock_guard<std::mutex> g(mutex_);
  return started_;
}

DeviceIdTable ScriptedTransport::startTable() const {
  std::lock_guard<std::mutex> g(mutex_);
  return table_;
}

bool ScriptedTransport::attached(int32_t deviceId) const {
  std::lock_guard<std::mutex> g(mutex_);
  return devices_.count(deviceId) != 0;
}

size_t ScriptedTransport::held(int32_t deviceId) const {
  std::lock_guard<std::mutex> g(mutex_);
  auto it = devices_.find(deviceId);
  return it == devices_.end() ? 0 : it->second.held.size();
}

std::vector<std::string> ScriptedTransport::writes(int32_t deviceId) const {
  std::lock_guard<std::mutex> g(mutex_);
  auto it = writes_.find(deviceId);
  return it == writes_.end() ? std::vector<std::string> {} : it->second;
}

std::vector<ScriptedTransport::Event> ScriptedTransport::delivered() const {
  std::lock_guard<std::mutex> g(mutex_);
  return delivered_;
}

size_t ScriptedTransport::firmwareImages() const {
  std::lock_guard<std::mutex> g(mutex_);
  return images_;
}

void ScriptedTransport::enqueueLocked(const Event& e) {
  // A device that goes takes its queued data events with it: their bytes
  // were dropped with the device.
  if (e.event == kTransportRemove) {
    std::erase_if(queue_, [&](const Event& q) { return q.deviceId == e.deviceId && q.event == kTransportDataReady; });
  }
  queue_.push_back(e);
}

void ScriptedTransport::deliverQueued() {
  std::unique_lock<std::mutex> lk(mutex_);
  // A call made from inside a callback returns here at once, so attach can hand back an id whose
  // attach event has not been delivered yet.
  if (delivering_) return;  // the thread that delivers takes this one too
  delivering_ = true;
  while (!queue_.empty()) {
    Event e = queue_.front();
    queue_.pop_front();
    if (e.event == kTransportDataReady) {
      // The count is what the device holds at the moment of delivery.
      auto it = devices_.find(e.deviceId);
      if (it == devices_.end()) continue;
      // Two arrivals of 3 and 2 bytes queued together both report 5 if nothing is read between
      // them; if the first callback takes all 5, the second event reports 0.
      e.value = static_cast<int32_t>(it->second.held.size());
    }
    delivered_.push_back(e);
    // The copy keeps the running function alive if SetEventCallback replaces callback_ while the
    // mutex is released.
    TransportEventCallback cb = callback_;
    lk.unlock();
    if (cb) cb(e.deviceId, e.event, e.value, e.value2);
    lk.lock();
  }
  // The flag is cleared under the same lock that saw the queue empty, so no event can slip in
  // between and be left without a deliverer.
  delivering_ = false;
}
