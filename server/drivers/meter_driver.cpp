#include "server/drivers/meter_driver.h"

#include <algorithm>
#include <vector>

#include "server/common/qel_common.h"

namespace {

std::mutex& listMutex() {
  static std::mutex* m = new std::mutex;
  return *m;
}
std::vector<MeterDriver*>& driverList() {
  static auto* list = new std::vector<MeterDriver*>;
  return *list;
}

// Driver ids start at 1 and never take the value that means "no driver".
uint32_t nextDriverId() {
  static uint32_t counter = 0;
  ++counter;
  if (counter == 0 || counter == kNoDriverId) counter = 1;
  return counter;
}

}  // namespace

MeterDriver::MeterDriver(int32_t deviceId, QELTransportManager* transport, DeviceEventCallback deviceEvent)
    : deviceId_(deviceId), transport_(transport), deviceEvent_(deviceEvent) {
  qelLog(0, "MeterDriver::MeterDriver()\n");
  std::lock_guard<std::mutex> g(listMutex());
  driverId_ = nextDriverId();
  driverList().push_back(this);
}

MeterDriver::~MeterDriver() {
  size_t left;
  {
    std::lock_guard<std::mutex> g(listMutex());
    auto& list = driverList();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    left = list.size();
  }
  qelLog(0, "num meters:%d\n", static_cast<int>(left));
}

std::shared_ptr<MeterDriver> MeterDriver::findDriverById(uint32_t id) {
  if (id == kNoDriverId) return nullptr;
  std::lock_guard<std::mutex> g(listMutex());
  for (MeterDriver* d : driverList())
    if (d->driverId_ == id) return d->weak_from_this().lock();
  return nullptr;
}

std::shared_ptr<MeterDriver> MeterDriver::findDriverByDevice(const QELTransportManager* transport, int32_t deviceId) {
  if (deviceId == -1) return nullptr;
  std::lock_guard<std::mutex> g(listMutex());
  for (MeterDriver* d : driverList())
    if (d->transport_ == transport && d->deviceId_ == deviceId) return d->weak_from_this().lock();
  return nullptr;
}

size_t MeterDriver::driverCount() {
  std::lock_guard<std::mutex> g(listMutex());
  return driverList().size();
}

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
    // waits for a completion that would not come.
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

int MeterDriver::WriteFirmware(uint16_t, const uint8_t*, uint32_t) { return -1; }

int MeterDriver::WriteISO(uint16_t, const uint8_t*, uint32_t) { return -1; }

void MeterDriver::readComplete(uint8_t ok) {
  DriverCompletion completion;
  void* context;
  {
    std::lock_guard<std::mutex> g(requestMutex_);
    completion = readCompletion_;
    context = readContext_;
    readBusy_ = 0;
  }
  if (completion) completion(this, context, ok);
}

void MeterDriver::writeComplete(uint8_t ok) {
  DriverCompletion completion;
  void* context;
  {
    std::lock_guard<std::mutex> g(requestMutex_);
    completion = writeCompletion_;
    context = writeContext_;
    writeBusy_ = 0;
  }
  if (completion) completion(this, context, ok);
}
