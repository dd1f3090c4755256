#include "app/link/meter_link.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <sstream>

#include "shell/app_config.h"
#include "shell/app_log.h"
#include "server/common/qel_common.h"

namespace {

// The process-wide link: made once, never freed.
std::mutex g_startMutex;
DeviceObject* g_record = nullptr;
TVQELClient* g_client = nullptr;

// The firmware image named by the request, or empty when it cannot be read.
std::vector<uint8_t> readFirmwareImage(const DeviceObject& request) {
  const std::string path(recordText(request.firmwarePath));
  if (path.empty()) return {};
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Hands the request over: `state` 2, copied into the global record.
void handOver(DeviceObject& request, DeviceObject& global) {
  request.state = kStateHandled;
  CopyDeviceObject(global, request);
}

}  // namespace

int StartMeterLink(MeterLinkEvents* events) {
  std::lock_guard<std::mutex> g(g_startMutex);
  if (g_client) return 1;
  g_record = new DeviceObject();
  g_client = new TVQELClient(g_record);
  g_client->setEvents(events);
  g_client->startClient(kQelClientDefaultPort);
  return 1;
}

DeviceObject* GetMeterLinkRecord() {
  std::lock_guard<std::mutex> g(g_startMutex);
  return g_record;
}

TVQELClient* GetMeterLinkClient() {
  std::lock_guard<std::mutex> g(g_startMutex);
  return g_client;
}

// The steps of a request:
// 1. A firmware request (`firmwareState` 1) is handed over and its image
//    sent; its change codes do not count.
// 2. Otherwise the change codes are walked in order and the first with a
//    step of its own decides: 1 or 3 copy the meter's clock back (nothing
//    is handed over or written) and end; 2 hands the request over and
//    writes the date and time, at once and alone on a legacy meter (end),
//    else collected with the rest (go on); 17 or 19 only report the result
//    ready; 18 hands over, collects the picture and goes on; 240 hands over
//    and restores a backup (end).
// 3. After the walk the request is handed over and every write operation
//    runs in a fixed order; the last one sends all that was marked.
// The write operations' results are not looked at: the outcome arrives in
// the global record.
int DispatchMeterRequest(TVQELClient& client, DeviceObject& request) {
  DeviceObject* global = client.deviceObject();
  if (!global) return 1;
  if (request.firmwareState == kFirmwareRequested) {
    handOver(request, *global);
    const std::vector<uint8_t> image = readFirmwareImage(request);
    client.StartFirmwareUpdate(image.size(), image.empty() ? nullptr : image.data());
    return 1;
  }
  client.beginRequest();
  const int count = std::clamp(request.changeCount, 0, kMaxChangeCodes);
  for (int i = 0; i < count; ++i) {
    switch (request.changeCodes[i]) {
      case kChangeClockRefreshA:
      case kChangeClockRefreshB:
        client.updateTimeDate();
        return 1;
      case kChangeDateTime:
        handOver(request, *global);
        if (IsMeterAttachedMode34(&client)) {
          client.writeTimeDate(0);
          return 1;
        }
        client.writeTimeDate(1);
        break;
      case kChangeNoWriteA:
      case kChangeNoWriteB:
        client.publishState(kStateResultReady);
        return 1;
      case kChangePicture:
        handOver(request, *global);
        client.writePersonalization();
        break;
      case kChangeRestore:
        handOver(request, *global);
        client.restoreMeter();
        return 1;
      default:
        break;
    }
  }
  handOver(request, *global);
  client.writeMeterSettings();
  client.writeFrststrt();
  client.writeProfile();
  client.writeLogbook();
  client.writeNotes();
  client.writeReminders(1);
  client.writeInsDose();
  client.writeWktrend(0);
  return 1;
}

int DispatchMeterRequest(DeviceObject& request) {
  TVQELClient* client = GetMeterLinkClient();
  return client ? DispatchMeterRequest(*client, request) : 1;
}

bool CopyOutDeviceObject(const TVQELClient* client, DeviceObject* record) {
  if (!client || !client->deviceObject() || !record) return false;
  // `state` first (acquire): the fields of a result are complete once 8 is seen.
  const bool ready = client->deviceObject()->LoadState() == kStateResultReady;
  CopyDeviceObject(*record, *client->deviceObject());
  if (!ready || record->state != kStateResultReady) return false;
  LogMessage("Read Meter data completed successfully", 2);
  return true;
}

bool CopyOutDeviceObject(DeviceObject* record) { return CopyOutDeviceObject(GetMeterLinkClient(), record); }

bool IsMeterAttachedMode34(const TVQELClient* client) {
  if (!client || !client->hasConnectedMeter()) return false;
  const uint16_t type = client->meterType();
  return type == kMeterTypeVarlo || type == kMeterTypeClarivane;
}

bool IsMeterAttachedMode34() { return IsMeterAttachedMode34(GetMeterLinkClient()); }

std::vector<std::string> ParseExcludedSerialPrefixes(const std::string& value) {
  std::string list = value;
  std::replace(list.begin(), list.end(), ',', ' ');
  std::istringstream in(list);
  std::vector<std::string> prefixes;
  for (std::string entry; in >> entry && prefixes.size() < kExcludedSerialPrefixCount;)
    if (entry.size() == 3) prefixes.push_back(entry);
  return prefixes;
}

bool IsMeterSerialNotExcluded(const TVQELClient* client, const std::vector<std::string>& excludedPrefixes) {
  if (!IsMeterAttachedMode34(client) || client->meterFamily() == 0xFF) return false;
  const std::string serial = client->meterSerial();
  return std::none_of(excludedPrefixes.begin(), excludedPrefixes.end(),
                      [&](const std::string& p) { return serial.compare(0, 3, p) == 0; });
}

bool IsMeterSerialNotExcluded() {
  return IsMeterSerialNotExcluded(GetMeterLinkClient(),
                                  ParseExcludedSerialPrefixes(GetAppConfigValue(kExcludedSerialPrefixesKey)));
}

void SendMeterPromptAnswer(TVQELClient* client, uint16_t answer) {
  if (!client || !client->hasConnectedMeter()) return;
  const uint8_t payload[4] = {static_cast<uint8_t>(kServerMeterStateUpdateRsp), 0, static_cast<uint8_t>(answer),
                              static_cast<uint8_t>(answer >> 8)};
  client->sendPrivDataToServer(client->activeClientRef(), payload, sizeof payload);
}

void SendMeterPromptAnswer(uint16_t answer) { SendMeterPromptAnswer(GetMeterLinkClient(), answer); }
