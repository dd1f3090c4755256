/*
 * Lets a client use a sensor tester as a text terminal: a command text from the client goes to the
 * device, and what comes back is cut into time-stamped lines and sent to that client. Command
 * answers arrive in terminalCompletion() and other bytes in BytesReceivedUnsolic(). Both feed the
 * one pending line, line_, under lineMutex_, and send finished lines after releasing it. The
 * client that sent last, kept in terminalClient_, receives the output. The family part makes the
 * transport once and creates or removes a driver as devices come and go.
 */
#include "server/drivers/sensor_tester_driver.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

#include "platform/debug_output.h"
#include "server/common/qel_common.h"
#include "server/common/qel_protocol.h"
#include "server/common/qel_records.h"
#include "server/drivers/driver_startup.h"
#include "server/transport/serial_hid_factory.h"

namespace {

// One printf-style line on the console.
void console(const char* format, ...) __attribute__((format(printf, 1, 2)));
void console(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list again;
  // The first vsnprintf, which just measures, uses up args, so the second needs its own copy.
  va_copy(again, args);
  int n = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  if (n > 0) {
    std::vector<char> text(static_cast<size_t>(n) + 1);
    std::vsnprintf(text.data(), text.size(), format, again);
    platform::consoleOutput(std::string_view(text.data(), static_cast<size_t>(n)));
  }
  va_end(again);
}

}  // namespace

// ---------------------------------------------------------------------------
// SensorTesterDriver

SensorTesterDriver::SensorTesterDriver(int32_t deviceId, QELTransportManager* transport,
                                       DeviceEventCallback deviceEvent)
    : MeterDriver(deviceId, transport, deviceEvent) {
  console("SensorTesterDriver::SensorTesterDriver()\n");
  // A set with no records at all.
  records_ = allocMeterCollection(false, 0, 0, 0, 0, 0);
}

SensorTesterDriver::~SensorTesterDriver() {
  freeMeterCollection(records_);
  records_ = nullptr;
}

bool SensorTesterDriver::ReadMeter() {
  // There are no records to fetch, so completion is reported at once, before this method returns.
  readComplete(1);
  return true;
}

bool SensorTesterDriver::WriteRecords(const uint8_t*, size_t, int) { return false; }

// Every answer counts as good, whatever it holds, because terminal text has no fixed form to
// check.
int SensorTesterDriver::OnVerifyRsp(const char*, size_t) { return kVerifyGood; }

int SensorTesterDriver::sendPrivDataToMeter(uint16_t clientIndex, uint16_t subCode, const uint8_t* data,
                                            uint16_t length) {
  if (subCode != kServerPrivTermSend) {
    console("SensorTester::sendPrivDataToMeter unknown cmmd %x  len %d\n", subCode, length);
    return -1;
  }
  // The payload is used as a C string below, so its last byte must be NUL. An earlier NUL would
  // end the command there.
  if (!data || length == 0 || data[length - 1] != 0) {
    // Starts as zeros, so a payload shorter than six bytes, or a null one, prints as 00 in the
    // missing places.
    uint8_t b[6] = {};
    for (size_t i = 0; data && i < sizeof b && i < length; ++i) b[i] = data[i];
    console("kServerPrivTermSend bad payload (len %d  %02x %02x %02x %02x %02x %02x)\n", length, b[0], b[1], b[2],
            b[3], b[4], b[5]);
    return -1;
  }
  const char* text = reinterpret_cast<const char*>(data);
  // Stored before the command is sent, so that its answer already finds the right client.
  terminalClient_ = clientIndex;
  console("%d: Send [%s] to %x\n", clientIndex, printableCommand(text).c_str(), serverRef());
  SendCommand(text, terminalCompletion, 0, 3000, 3);
  return 0;
}

void SensorTesterDriver::terminalCompletion(MeterDriver* driver, const char* response, uint8_t, int) {
  auto* self = static_cast<SensorTesterDriver*>(driver);
  std::vector<std::string> lines;
  {
    std::lock_guard<std::mutex> g(self->lineMutex_);
    // Text after the last newline stays in line_ and is continued by whatever bytes come next,
    // from an answer or unsolicited.
    for (const char* p = response; p && *p; ++p) {
      std::string done = self->gatherLocked(*p, false);
      if (!done.empty()) lines.push_back(std::move(done));
    }
  }
  // Sent outside the lock, since sendLine() calls into the host.
  for (const std::string& l : lines) self->sendLine(l);
}

void SensorTesterDriver::BytesReceivedUnsolic(const char* data, size_t length, uint8_t timedOut) {
  uint16_t client = terminalClient_.load();
  auto host = driverHost();
  // Without a connected client the bytes are dropped and not kept for a later one.
  if (client == kNoTerminalClient || !host->clientConnected || !host->clientConnected(client)) {
    console("   no Term client\n");
    return;
  }
  std::vector<std::string> lines;
  {
    std::lock_guard<std::mutex> g(lineMutex_);
    // Begun before the loop, so a time-out with no data at all still has a stamp to send, and
    // gatherLocked() adds no second one.
    if (line_.empty()) {
      line_ = formatTimeStamp();
      line_ += ", ";
    }
    for (size_t i = 0; data && i < length; ++i) {
      std::string done = gatherLocked(data[i], false);
      if (!done.empty()) lines.push_back(std::move(done));
    }
    // A time-out sends what is pending, at least its time stamp.
    if (timedOut && !line_.empty()) lines.push_back(takeLineLocked());
  }
  for (const std::string& l : lines) sendLine(l);
}

// The caller must hold lineMutex_. Returns the finished line, its newline included, or an empty
// string while the line is still growing. The limit kTerminalLineMax counts the time stamp too, so
// long text without a newline goes out in pieces, each with its own stamp. NUL characters are not
// stored.
std::string SensorTesterDriver::gatherLocked(char c, bool flush) {
  if (line_.empty() && c != '\0') {
    line_ = formatTimeStamp();
    line_ += ",";
  }
  if (c != '\0') line_ += c;
  if ((c == '\n' || flush || line_.size() >= kTerminalLineMax) && !line_.empty()) return takeLineLocked();
  return {};
}

std::string SensorTesterDriver::takeLineLocked() {
  std::string line;
  // The swap leaves line_ empty, which is the sign for the next character to begin a new stamped
  // line.
  line.swap(line_);
  return line;
}

void SensorTesterDriver::sendLine(const std::string& line) {
  console("%x: rsp [%s]\n", serverRef(), printableCommand(line.c_str()).c_str());
  uint16_t client = terminalClient_.load();
  if (client == kNoTerminalClient) return;
  auto host = driverHost();
  if (!host->sendToClient) return;
  // The text goes with its terminating NUL.
  host->sendToClient(client, kClientCmmdPrivData, serverRef(), kClientPrivTermRsp, line.c_str(), line.size() + 1);
}

// ---------------------------------------------------------------------------
// The family

SensorTesterFamily::SensorTesterFamily(TransportFactory factory) : factory_(std::move(factory)) {
  if (!factory_) factory_ = createSerialHidTransport;
}

SensorTesterFamily::~SensorTesterFamily() {
  // Stopped first, because its callback captures this and uses transport_.
  if (owned_) owned_->Stop();
  transport_ = nullptr;
  owned_.reset();
}

SensorTesterFamily& SensorTesterFamily::processFamily() {
  static auto* family = new SensorTesterFamily;  // its transport lives to the end of the process
  return *family;
}

void SensorTesterFamily::start(DeviceEventCallback deviceEvent) {
  std::lock_guard<std::mutex> g(startMutex_);
  // Set before the check for an existing transport, so a repeated start still replaces the
  // callback.
  deviceEvent_ = deviceEvent;
  if (owned_) return;
  owned_ = factory_();
  if (!owned_) {
    console("SensorTester: no transport\n");
    return;
  }
  // Must be in place before Start(), since events look up their driver by this pointer.
  transport_ = owned_.get();
  owned_->SetEventCallback(
      [this](int32_t deviceId, int32_t event, int32_t value, int32_t value2) {
        onTransportEvent(deviceId, event, value, value2);
      });
  owned_->Start(kSensorTesterDeviceTable);
}

void SensorTesterFamily::onTransportEvent(int32_t deviceId, int32_t event, int32_t value, int32_t value2) {
  QELTransportManager* t = transport_.load();
  DeviceEventCallback callback = deviceEvent_.load();
  if (event == kTransportAttach) {
    auto driver = MeterDriver::create<SensorTesterDriver>(deviceId, t, callback);
    if (!driver) {
      console("Failed to allocate SensorTesterDriver object\n");
    } else if (callback) {
      // The null third argument means that no launch path is given for a tester.
      callback(driver.get(), 1, nullptr);
    }
  } else if (event == kTransportRemove) {
    if (auto driver = MeterDriver::findDriverByDevice(t, deviceId)) {
      // The callback runs before the removal, so the server is still given an existing driver.
      if (callback) callback(driver.get(), 0, nullptr);
      MeterDriver::removeDriver(driver.get());
    }
  }
  MeterDriver::TransportEventHandler(t, deviceId, event, value, value2);
}

void startSensorTesterFamily(DeviceEventCallback deviceEvent) {
  SensorTesterFamily::processFamily().start(deviceEvent);
}
