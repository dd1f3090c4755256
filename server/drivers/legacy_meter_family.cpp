/*
 * Carries what the legacy meter drivers have in common, from the prefs file to the client
 * messages. A start loads the prefs and stores the device callback; transport events then make or
 * remove drivers and report them through that callback. The texts are guarded by mutex_ and copied
 * out before file or callback work, while the flags and pointers are atomics read on their own.
 * The free functions build a driver's record set, pick out a clock write and route private
 * messages and terminal answers.
 */
#include "server/drivers/legacy_meter_family.h"

#include <cstring>
#include <span>

#include "server/common/qel_common.h"
#include "server/common/qel_protocol.h"
#include "server/common/qel_prefs.h"
#include "server/drivers/driver_startup.h"
#include "server/drivers/driver_text.h"
#include "server/transport/qel_transport.h"

LegacyMeterFamily::LegacyMeterFamily(const char* prefsFamily, const char* driverName, const char* allocFailure)
    : prefsFamily_(prefsFamily), driverName_(driverName), allocFailure_(allocFailure) {}

void LegacyMeterFamily::start(DeviceEventCallback deviceEvent) {
  std::string folder;
  {
    std::lock_guard<std::mutex> g(mutex_);
    folder = prefsFolder_;
  }
  std::string path;
  // These defaults hold when the prefs file cannot be read: empty launch path, auto-launch on,
  // family enabled.
  uint8_t autoLaunch = 1;
  uint8_t disabled = 0;
  int64_t length = 0;
  char* text = folder.empty() ? readQelPrefsFile(prefsFamily_, &length)
                              : readQelPrefsFileIn(folder.c_str(), prefsFamily_, &length);
  if (text) {
    parseDriverPrefs(text, &path, &autoLaunch, &disabled);
    QelFree(text);
  }
  qelLog(0, "launch [%s]\n", path.c_str());
  qelLog(0, "read meter %d\n", autoLaunch);
  {
    std::lock_guard<std::mutex> g(mutex_);
    launchPath_ = path;
  }
  autoLaunch_ = autoLaunch;
  // A disabled family keeps no callback: its meters are never reported.
  deviceEvent_ = disabled ? nullptr : deviceEvent;
  if (!transport_.load()) qelLog(0, "%s: no legacy transport given\n", driverName_);
}

std::string LegacyMeterFamily::launchPath() const {
  std::lock_guard<std::mutex> g(mutex_);
  return launchPath_;
}

void LegacyMeterFamily::setAutoLaunch(bool on) {
  autoLaunch_ = on ? 1 : 0;
  std::string path;
  std::string folder;
  {
    std::lock_guard<std::mutex> g(mutex_);
    path = launchPath_;
    folder = prefsFolder_;
  }
  // The path loaded at start is written back with the new flag, because the file is rewritten
  // whole. A failed write is only logged, and the new setting still holds in memory.
  std::string text = formatDriverPrefs(path, on ? 1 : 0);
  qelLog(0, "Update Prefs [%s]\n", text.c_str());
  int rc = folder.empty() ? saveQelPrefsFile(prefsFamily_, text.data(), text.size())
                          : saveQelPrefsFileIn(folder.c_str(), prefsFamily_, text.data(), text.size());
  if (rc != 0) qelLog(0, "%s: prefs not written\n", driverName_);
}

void LegacyMeterFamily::setPrefsFolder(std::string folder) {
  std::lock_guard<std::mutex> g(mutex_);
  prefsFolder_ = std::move(folder);
}

void LegacyMeterFamily::onTransportEvent(int32_t deviceId, int32_t event, int32_t value, int32_t value2) {
  QELTransportManager* t = transport_.load();
  DeviceEventCallback callback = deviceEvent_.load();
  if (event == kTransportAttach) {
    auto driver = makeDriver(deviceId, t, callback);
    if (!driver) {
      qelLog(0, "%s", allocFailure_);
    } else if (callback) {
      // A named copy, so that the pointer from c_str stays valid during the callback; with
      // auto-launch off a null path is passed instead.
      std::string path = launchPath();
      callback(driver.get(), 1, autoLaunch() ? path.c_str() : nullptr);
    }
  } else if (event == kTransportRemove) {
    // The shared pointer held here keeps the driver alive through the callback and removeDriver,
    // so the server hears of the removal while the driver object still exists.
    if (auto driver = MeterDriver::findDriverByDevice(t, deviceId)) {
      if (callback) callback(driver.get(), 0, nullptr);
      MeterDriver::removeDriver(driver.get());
    }
  }
  MeterDriver::TransportEventHandler(t, deviceId, event, value, value2);
}

int legacySendPrivData(MeterDriver& driver, LegacyMeterFamily& family, const LegacyPrivHandling& h,
                       uint16_t clientIndex, uint16_t subCode, const uint8_t* data, uint16_t length) {
  // A null data pointer gives an empty span whatever length says, so the checks below see a
  // payload of no bytes.
  std::span<const uint8_t> bytes(data ? data : reinterpret_cast<const uint8_t*>(""), data ? length : 0);
  switch (subCode) {
    case kServerPrivTermSend: {
      // The closing NUL is required because the bytes are then used as a C string. The log shows
      // up to six bytes of a refused payload, with zeros for those it lacks.
      if (bytes.empty() || bytes.back() != 0) {
        uint8_t b[6] = {};
        for (size_t i = 0; i < sizeof b && i < bytes.size(); ++i) b[i] = bytes[i];
        qelLog(0, "kServerPrivTermSend bad payload (len %d  %02x %02x %02x %02x %02x %02x)\n", length, b[0], b[1],
               b[2], b[3], b[4], b[5]);
        return -1;
      }
      const char* text = reinterpret_cast<const char*>(bytes.data());
      *h.terminalClient = clientIndex;
      qelLog(0, "%d: %s::sendPrivDataToMeter Send [%s]\n", clientIndex, h.driverName,
             MeterDriver::printableCommand(text).c_str());
      // The client was stored first, since the completion reads it to find where the answer goes.
      driver.SendCommand(text, h.termHandler, 0, h.termTimeoutMs, h.termRetries);
      return 0;
    }
    case kServerPrivSetAutoLaunch: {
      auto value = decodePrivU16(bytes);
      if (!value) {
        qelLog(0, "%s kServerPrivSetAutoLaunch bad payload (len %d)\n", h.driverName, length);
        return -1;
      }
      qelLog(0, "%s kServerPrivSetAutoLaunch: %d\n", h.driverName, *value);
      family.setAutoLaunch(*value != 0);
      return 0;
    }
    case kServerMeterStateUpdateRsp: {
      auto value = decodePrivU16(bytes);
      if (!value) {
        qelLog(0, "%s kServerMeterStateUpdateRsp bad payload (len %d)\n", h.driverName, length);
        return -1;
      }
      qelLog(0, "%s kServerMeterStateUpdateRsp: %d\n", h.driverName, *value);
      if (h.userAnswer) h.userAnswer(*value);
      return 0;
    }
    default:
      qelLog(0, "%s::sendPrivDataToMeter unknown cmmd %x  len %d\n", h.driverName, subCode, length);
      return -1;
  }
}

void LegacyMeterFamily::sendLaunchRequest(uint16_t serverRef) const {
  if (!autoLaunch()) return;
  auto host = driverHost();
  std::string path = launchPath();
  if (host->requestLaunch) host->requestLaunch(serverRef, path.c_str());
}

MeterCollection* allocLegacyRecords(uint16_t meterType, uint32_t capabilities) {
  MeterCollection* records = allocMeterCollection(true, kFullResultCount, 0, 0, 0, 0);
  // A set without a top record is returned unstamped, so callers check both pointers.
  if (records && records->top) {
    MeterTop* top = records->top;
    top->meterType = meterType;
    top->capabilities = capabilities;
    QelDateTime now {};
    getLocalDateTime(&now);
    top->pcDateTime = {now.year, now.month, now.day, now.hour, now.minute, now.second, 0};
  }
  return records;
}

std::optional<MeterTop> loneClockChange(const uint8_t* records, size_t length, int count) {
  if (count != 1 || !records || length < kMeterRecordHeaderSize) return std::nullopt;
  // The type is little-endian in bytes 2 and 3: 0x34 followed by 0x12 gives 0x1234.
  uint16_t type = static_cast<uint16_t>(records[2] | records[3] << 8);
  if (type != kMeterTopRecord) return std::nullopt;
  MeterTop top {};
  if (!decodeMeterRecord(std::span<const uint8_t>(records, length), &top)) return std::nullopt;
  // An exact match, not a bit test: a record that also changes something else is refused as a
  // whole.
  if (top.changeMap != kTopChangeDateTime) return std::nullopt;
  return top;
}

void sendTerminalAnswer(uint16_t client, uint16_t noClient, uint16_t serverRef, const char* text) {
  if (client == noClient) return;
  auto host = driverHost();
  if (!host->clientConnected || !host->clientConnected(client) || !host->sendToClient) return;
  // The length counts the closing NUL, so an empty answer still sends one byte.
  host->sendToClient(client, kClientCmmdPrivData, serverRef, kClientPrivTermRsp, text, std::strlen(text) + 1);
}
