#pragma once
// A transport driven by a test script: the test plugs devices in, pulls them
// out, hands received bytes in and raises image events; what the drivers
// write is recorded and may be answered by a write handler.
//
// It keeps the event contract of a real transport: ids are the lowest free
// numbers (a freed id goes to the next device), a device's events come
// between its attach and its remove, bytes not read stay and are counted
// again in the next data event, and events never nest: an event raised while
// another is being delivered (from inside a callback or from another thread)
// is queued and delivered, in order, once the running one has returned. A
// callback may call back into the transport.

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "server/transport/qel_transport.h"

class ScriptedTransport : public QELTransportManager {
 public:
  struct Event {
    int32_t deviceId;
    int32_t event;
    int32_t value;
    int32_t value2;
    bool operator==(const Event&) const = default;
  };
  // (device id, bytes written) -> WriteData's result.
  using WriteHandler = std::function<int32_t(int32_t deviceId, std::string_view bytes)>;

  ScriptedTransport() = default;
  ~ScriptedTransport() override = default;
  ScriptedTransport(const ScriptedTransport&) = delete;
  ScriptedTransport& operator=(const ScriptedTransport&) = delete;

  // QELTransportManager.
  void Start(const DeviceIdTable& table) override;
  // Removes every device, lowest id first.
  void Stop() override;
  void SetEventCallback(TransportEventCallback callback) override;
  // Records the bytes, then asks the write handler (0 without one); -3 for
  // an id that names no device.
  int32_t WriteData(int32_t deviceId, const void* bytes, int32_t length) override;
  int32_t SendMsg(int32_t deviceId, uint8_t type, const void* payload, int32_t length) override;
  // 0 for an id that names no device.
  int32_t ReadData(int32_t deviceId, void* buffer, int32_t length) override;
  int32_t DeviceControl(int32_t a, int32_t b, int32_t c, int32_t d) override;
  int32_t GetVersion(char* buffer, int32_t length) override;
  // Recorded; 0 (or the result set with setImageResult) and no event: the
  // script raises the image events itself.
  int32_t WriteFirmware(int32_t deviceId, const uint8_t* image, uint32_t length) override;
  int32_t WriteISO(int32_t deviceId, const uint8_t* image, uint32_t length) override;

  // Script. Each raising call delivers at once unless an event is being
  // delivered already, in which case it is queued behind it.
  // A new device: the lowest free id, announced with kTransportAttach.
  int32_t attach();
  // The device goes (kTransportRemove); its unread bytes are dropped. False
  // for an id that names no device.
  bool remove(int32_t deviceId);
  // Bytes arrive: stored, then kTransportDataReady with every byte held.
  bool receive(int32_t deviceId, std::string_view bytes);
  // Any other event (time-out or error, image progress, abort) for an
  // attached device.
  bool raise(int32_t deviceId, int32_t event, int32_t value = 0, int32_t value2 = 0);
  // Queues without delivering; pump() delivers what is queued.
  bool queueReceive(int32_t deviceId, std::string_view bytes);
  void pump();

  void setWriteHandler(WriteHandler handler);
  void setImageResult(int32_t result);

  // What was seen.
  bool started() const;
  DeviceIdTable startTable() const;
  bool attached(int32_t deviceId) const;
  size_t held(int32_t deviceId) const;
  // Each WriteData call's bytes for the id, in order (kept after a remove).
  std::vector<std::string> writes(int32_t deviceId) const;
  // Every event delivered to the callback (or dropped without one), in order.
  std::vector<Event> delivered() const;
  size_t firmwareImages() const;

 private:
  struct Device {
    std::string held;
  };
  void enqueueLocked(const Event& e);
  void deliverQueued();

  mutable std::mutex mutex_;
  TransportEventCallback callback_;
  WriteHandler writeHandler_;
  bool started_ = false;
  DeviceIdTable table_ {};
  std::map<int32_t, Device> devices_;
  std::map<int32_t, std::vector<std::string>> writes_;
  std::deque<Event> queue_;
  bool delivering_ = false;
  std::vector<Event> delivered_;
  int32_t imageResult_ = 0;
  size_t images_ = 0;
};
