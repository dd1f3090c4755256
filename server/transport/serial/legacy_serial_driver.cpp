#include "server/transport/serial/legacy_serial_driver.h"

#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "server/common/qel_common.h"

namespace {

constexpr char kEnq = 0x05;
constexpr char kAck = 0x06;
constexpr std::string_view kDumpEnd = "END\r\n";

struct LegacyState {
  // Start and stop of the families.
  std::mutex startStop;
  // Who holds a cable: hand-over, hand-back and removal of a cable's drivers
  // happen one at a time, so a cable's probe is never deleted while its
  // family driver is being handed the cable or giving it back.
  std::recursive_mutex cables;
  std::mutex hooksMutex;
  LegacyFamilyHooks varlo;
  LegacyFamilyHooks clarivane;
  DeviceEventCallback deviceEvent = nullptr;
  std::unique_ptr<QELTransLegacySerial> transport;
  std::atomic<QELTransLegacySerial*> current {nullptr};
  // Stopped transports stay (idle, without ports) to the end of the
  // process: a driver being deleted may still be inside a call to one.
  std::vector<std::unique_ptr<QELTransLegacySerial>> retired;
  SerialDeviceEnumerator* enumerator = nullptr;
  SerialPortTimings timings;
};

LegacyState& state() {
  static auto* s = new LegacyState;  // used until the process ends
  return *s;
}

LegacyFamilyHooks hooksOf(LegacyFamily family) {
  LegacyState& s = state();
  std::lock_guard<std::mutex> g(s.hooksMutex);
  return family == LegacyFamily::Varlo ? s.varlo : s.clarivane;
}

bool holdsDumpEnd(const char* text, size_t length) {
  return text && std::string_view(text, length).find(kDumpEnd) != std::string_view::npos;
}

bool holdsVarloByte(const char* bytes, size_t length) {
  for (size_t i = 0; bytes && i < length; ++i) {
    if (bytes[i] == kEnq || bytes[i] == kAck) return true;
  }
  return false;
}

}  // namespace

// ---------------------------------------------------------------------------
// Family start and stop

void setLegacyFamilyHooks(LegacyFamily family, LegacyFamilyHooks hooks) {
  LegacyState& s = state();
  std::lock_guard<std::mutex> g(s.hooksMutex);
  (family == LegacyFamily::Varlo ? s.varlo : s.clarivane) = std::move(hooks);
}

void setLegacySerialPortOptions(SerialDeviceEnumerator* enumerator, SerialPortTimings timings) {
  LegacyState& s = state();
  std::lock_guard<std::mutex> g(s.startStop);
  s.enumerator = enumerator;
  s.timings = timings;
}

QELTransLegacySerial* legacySerialTransport() { return state().current.load(); }

void startLegacySerial(DeviceEventCallback deviceEvent, uint16_t disableStereo, uint16_t disableStrip) {
  LegacyState& s = state();
  std::lock_guard<std::mutex> g(s.startStop);
  s.deviceEvent = deviceEvent;
  if (!s.transport) {
    auto transport = std::make_unique<QELTransLegacySerial>(s.enumerator, s.timings);
    QELTransLegacySerial* t = transport.get();
    t->SetEventCallback([t](int32_t id, int32_t event, int32_t value, int32_t value2) {
      legacyTransportEvent(t, id, event, value, value2);
    });
    s.transport = std::move(transport);
    s.current = t;
    t->Start(legacyDeviceTable(disableStereo != 0, disableStrip != 0));
  }
  for (LegacyFamily family : {LegacyFamily::Varlo, LegacyFamily::Clarivane}) {
    LegacyFamilyHooks hooks = hooksOf(family);
    if (hooks.setTransport) hooks.setTransport(s.transport.get());
    if (hooks.start) hooks.start(deviceEvent);
  }
}

void stopLegacySerial() {
  LegacyState& s = state();
  std::lock_guard<std::mutex> g(s.startStop);
  if (!s.transport) return;
  // Every port is removed; each removal deletes that cable's drivers.
  s.transport->Stop();
  for (LegacyFamily family : {LegacyFamily::Varlo, LegacyFamily::Clarivane}) {
    LegacyFamilyHooks hooks = hooksOf(family);
    if (hooks.setTransport) hooks.setTransport(nullptr);
  }
  s.current = nullptr;
  s.retired.push_back(std::move(s.transport));
}

// ---------------------------------------------------------------------------
// The legacy transport-event callback

void legacyTransportEvent(QELTransLegacySerial* transport, int32_t deviceId, int32_t event, int32_t value,
                          int32_t value2) {
  LegacyState& s = state();
  if (event == kTransportAttach) {
    std::lock_guard<std::recursive_mutex> g(s.cables);
    // The probe is not reported to the server: clients see a meter only
    // once a family driver has the cable.
    auto probe = MeterDriver::create<LegacySerialDriver>(deviceId, transport, s.deviceEvent);
    if (!probe) {
      qelLog(0, "Failed to allocate LegacySerialDriver object\n");
    } else {
      probe->probeCable();
    }
  } else if (event == kTransportRemove) {
    std::lock_guard<std::recursive_mutex> g(s.cables);
    // The family driver when the cable was handed over, else the probe.
    if (auto driver = MeterDriver::findDriverByDevice(transport, deviceId)) {
      if (MeterDriver* parent = driver->parent()) {
        // A parent is removed only after its child, under the cable lock,
        // so it is still alive here.
        auto probe = std::static_pointer_cast<LegacySerialDriver>(parent->weak_from_this().lock());
        if (probe) {
          probe->DetachChild(driver.get());
          MeterDriver::removeDriver(probe.get());
        } else {
          MeterDriver::removeDriver(driver.get());
        }
      } else {
        MeterDriver::removeDriver(driver.get());
      }
    }
  }
  MeterDriver::TransportEventHandler(transport, deviceId, event, value, value2);
}

// ---------------------------------------------------------------------------
// LegacySerialDriver

LegacySerialDriver::LegacySerialDriver(int32_t deviceId, QELTransLegacySerial* transport,
                                       DeviceEventCallback deviceEvent)
    : MeterDriver(deviceId, transport, deviceEvent), serial_(transport) {}

LegacySerialDriver::~LegacySerialDriver() = default;

uint16_t LegacySerialDriver::GetMeterType() {
  qelLog(0, "LegacySerialDriver: GetMeterType() is unsupported\n");
  return 0;
}

bool LegacySerialDriver::ReadMeter() { return false; }

bool LegacySerialDriver::WriteRecords(const uint8_t*, size_t, int) { return false; }

int LegacySerialDriver::sendPrivDataToMeter(uint16_t, uint16_t, const uint8_t*, uint16_t) { return 0; }

void LegacySerialDriver::probeCable() {
  if (status_.load() != Query_NoMeter) return;
  {
    // What is still queued ends without its completion.
    QelLockGuard g(queueLock());
    auto& queue = commandQueue();
    auto& finished = finishedCommands();
    finished.insert(finished.end(), queue.begin(), queue.end());
    queue.clear();
  }
  switch (serial_ ? serial_->GetProductId(deviceId()) : 0) {
    case kLegacyCableDual:
      SendCommand("\x05", nullptr, kVarloBaudRate, 2000, 0);
      SendCommand("$xmem\r\n", probeCompletion, kClarivaneBaudRate, 1000, 0);
      break;
    case kLegacyCableClarivane:
      SendCommand("$mem\r\n", probeCompletion, kClarivaneBaudRate, 1000, 2);
      break;
    default:
      break;
  }
}

int LegacySerialDriver::OnVerifyRsp(const char* response, size_t length) {
  if (holdsDumpEnd(response, length)) {
    if (status_.load() == Query_NoMeter) {
      std::lock_guard<std::mutex> g(dumpMutex_);
      pendingDump_.assign(response, length);
    }
    return kVerifyGood;
  }
  return status_.load() == Query_NoMeter ? kVerifyMoreData : kVerifyGood;
}

void LegacySerialDriver::probeCompletion(MeterDriver* driver, const char* response, uint8_t ok, int) {
  auto* probe = static_cast<LegacySerialDriver*>(driver);
  if (probe->status_.load() != Query_NoMeter) return;
  if (!ok) {
    probe->probeCable();
    return;
  }
  size_t length = response ? std::strlen(response) : 0;
  if (holdsDumpEnd(response, length)) probe->handToClarivane(response, length);
}

void LegacySerialDriver::BytesRecieved(const char* data, size_t length, uint8_t timedOut) {
  if (!timedOut && status_.load() == Query_NoMeter && currentBaud_.load() == kVarloBaudRate &&
      holdsVarloByte(data, length)) {
    handToVarlo(data, length);
  }
  MeterDriver::BytesRecieved(data, length, timedOut);
  // A dump that ended a command without a completion (it came while the
  // next question was already out) still reveals the meter.
  std::string dump;
  {
    std::lock_guard<std::mutex> g(dumpMutex_);
    dump.swap(pendingDump_);
  }
  if (!dump.empty() && status_.load() == Query_NoMeter) handToClarivane(dump.data(), dump.size());
}

void LegacySerialDriver::BytesReceivedUnsolic(const char* data, size_t length, uint8_t timedOut) {
  if (!timedOut && status_.load() == Query_NoMeter && currentBaud_.load() == kVarloBaudRate &&
      holdsVarloByte(data, length)) {
    handToVarlo(data, length);
  }
  MeterDriver::BytesReceivedUnsolic(data, length, timedOut);
}

void LegacySerialDriver::SendAscii(MeterCommand* command, uint32_t delayMs) {
  if (!command) return;
  // Under the cable lock, so a question never goes out on a cable that is
  // being handed to a family driver.
  std::lock_guard<std::recursive_mutex> g(state().cables);
  int32_t id = deviceId();
  if (id == kNoDeviceId || status_.load() != Query_NoMeter) {
    qelLog(0, "LegacySerialDriver::SendAscii aborting device already detected\n");
    return;
  }
  if (command->context != 0) {
    currentBaud_ = command->context;
    serial_->SetBaudRate(id, command->context);
  }
  // A text that begins with 0x01 only changes the speed.
  if (!command->command.empty() && command->command[0] == 0x01) return;
  MeterDriver::SendAscii(command, delayMs);
}

std::shared_ptr<MeterDriver> LegacySerialDriver::handOver(int32_t status, int32_t baudRate, LegacyFamily family,
                                                        const char* familyName) {
  int32_t expected = Query_NoMeter;
  if (!status_.compare_exchange_strong(expected, status)) return nullptr;
  int32_t id = deviceId();
  setDeviceId(kNoDeviceId);
  serial_->SetBaudRate(id, baudRate);
  LegacyFamilyHooks hooks = hooksOf(family);
  if (hooks.transportEvent) hooks.transportEvent(id, kTransportAttach, 0, 0);
  auto child = MeterDriver::findDriverByDevice(serial_, id);
  if (!child) {
    // Nobody took the cable: the probe keeps it, idle, so the cable's
    // removal still deletes the probe.
    qelLog(0, "LegacySerialDriver: no %s driver took the cable\n", familyName);
    setDeviceId(id);
    return nullptr;
  }
  child->setParent(this);
  return child;
}

void LegacySerialDriver::handToVarlo(const char* bytes, size_t length) {
  std::lock_guard<std::recursive_mutex> g(state().cables);
  if (auto child = handOver(Query_VarloMeter, kVarloBaudRate, LegacyFamily::Varlo, "Varlo"))
    child->BytesRecieved(bytes, length, 0);
}

void LegacySerialDriver::handToClarivane(const char* response, size_t length) {
  std::lock_guard<std::recursive_mutex> g(state().cables);
  auto child = handOver(Query_ClarivaneMeter, kClarivaneBaudRate, LegacyFamily::Clarivane, "Clarivane");
  if (!child) return;
  LegacyFamilyHooks clarivane = hooksOf(LegacyFamily::Clarivane);
  std::string text(response ? response : "", response ? length : 0);
  qelLog(0, "LegacySerialDriver: Verify possible Clarivane response:\n%s\n", text.c_str());
  // The dump that revealed the meter is its driver's first read.
  if (child->OnVerifyRsp(text.c_str(), text.size()) == kVerifyGood && clarivane.memResponseHandler) {
    clarivane.memResponseHandler(child.get(), text.c_str(), 1, 0);
  }
}

void LegacySerialDriver::DetachChild(MeterDriver* child) {
  if (!child) return;
  int32_t status = status_.load();
  LegacyFamilyHooks hooks;
  switch (status) {
    case Query_ClarivaneMeter:
      hooks = hooksOf(LegacyFamily::Clarivane);
      break;
    case Query_VarloMeter:
      hooks = hooksOf(LegacyFamily::Varlo);
      break;
    case Query_NoMeter:
      qelLog(0, "LegacySerial: DetachChild with bad status (Query_NoMeter)\n");
      return;
    default:
      qelLog(0, "LegacySerial: DetachChild for unknown query status:%d\n", status);
      return;
  }
  // The family reports the removal to the server and deletes its driver.
  if (hooks.transportEvent) {
    hooks.transportEvent(child->deviceId(), kTransportRemove, 0, 0);
  } else {
    MeterDriver::removeDriver(child);
  }
}

void LegacySerialDriver::handBackCable(MeterDriver* child) {
  if (!child) {
    qelLog(0, "DeviceNotResponding called with NULL child ptr\n");
    return;
  }
  if (child->dataIgnored()) return;
  child->setDataIgnored(true);
  // The hand-back runs shortly after on a timer thread, so the child is not
  // deleted inside its own call. The timer knows the child by its driver id
  // only: a child that was removed meanwhile is not found and not touched.
  createTimer(10, false, handBackTimer, reinterpret_cast<void*>(static_cast<uintptr_t>(child->driverId())));
}

void LegacySerialDriver::handBackTimer(QelTimer* timer, void* user) {
  deleteTimer(timer);
  std::lock_guard<std::recursive_mutex> g(state().cables);
  auto child = MeterDriver::findDriverById(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(user)));
  if (!child) return;
  MeterDriver* parent = child->parent();
  // A parent is removed only after its child, under the cable lock: a child
  // still found has its parent.
  if (!parent || parent->removed()) return;
  auto probe = std::static_pointer_cast<LegacySerialDriver>(parent->weak_from_this().lock());
  if (probe) probe->takeBack(child.get());
}

void LegacySerialDriver::takeBack(MeterDriver* child) {
  int32_t id = child->deviceId();
  DetachChild(child);
  setDeviceId(id);
  status_ = Query_NoMeter;
  probeCable();
}
