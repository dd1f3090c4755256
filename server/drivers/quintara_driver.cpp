#include "server/drivers/quintara_driver.h"

#include "server/common/qel_common.h"
#include "server/common/qel_records.h"
#include "server/drivers/quintara_family.h"

QuintaraDriver::QuintaraDriver(int32_t deviceId, QELTransportManager* transport, DeviceEventCallback deviceEvent,
                               QuintaraFamily* family)
    : MeterDriver(deviceId, transport, deviceEvent), family_(family) {
  records_ = allocMeterCollection(true, kFullResultCount, kFullEventCount, kFullReminderCount, kFullTagCount,
                                  kFullTagTableCount);
  if (records_ && records_->top) {
    MeterTop& top = *records_->top;
    top.meterType = kQuintaraMeterType;
    top.capabilities = kQuintaraCapabilities;
    QelDateTime now {};
    getLocalDateTime(&now);
    top.pcDateTime = {now.year, now.month, now.day, now.hour, now.minute, now.second, 0};
  }
}

QuintaraDriver::~QuintaraDriver() {
  freeMeterCollection(records_);
  records_ = nullptr;
}

bool QuintaraDriver::readRunning() {
  std::lock_guard<std::mutex> g(readMutex_);
  return readKind_ != ReadKind::kNone;
}

// ---------------------------------------------------------------------------
// Reads

bool QuintaraDriver::ReadMeter() {
  if (!records_ || !records_->top) {
    // Nothing can be read into: the read request ends at once, failed.
    qelLog(0, "Bad Meter Collection\n");
    readComplete(0);
    return false;
  }
  std::vector<int> queued;
  {
    std::lock_guard<std::mutex> g(readMutex_);
    if (readKind_ != ReadKind::kNone) return false;
    clearFailed();
    // A full read starts from empty lists; the values of the MeterTop and
    // MeterSecond stay until their answers replace them.
    MeterTop& top = *records_->top;
    top.resultCount = 0;
    top.reminderCount = 0;
    top.tagTableCount = 0;
    readKind_ = ReadKind::kFull;
    readFailed_ = false;
    steps_.clear();
    outstanding_ = 0;
    std::vector<ReadStep> steps;
    for (const QuintaraQueryInfo& q : quintaraFullRead()) steps.push_back({q.query, q.command, q.timeoutMs, q.context});
    queued = addStepsLocked(std::move(steps));
  }
  queueSteps(queued);
  return true;
}

bool QuintaraDriver::ReadPartialMeter(uint16_t what) {
  qelLog(0, "QuintaraDriver::ReadPartialMeter: %x\n", what);
  std::vector<int> queued;
  {
    std::lock_guard<std::mutex> g(readMutex_);
    if (readKind_ != ReadKind::kNone) return false;
    readKind_ = ReadKind::kPartial;
    readFailed_ = false;
    steps_.clear();
    outstanding_ = 0;
    std::vector<ReadStep> steps;
    if (what & kQuintaraPartialDateTime) {
      // Outside the full read the clock's answers are taken as they come.
      for (QuintaraQuery q : {QuintaraQuery::kDate, QuintaraQuery::kTime}) {
        const QuintaraQueryInfo& info = quintaraQueryInfo(q);
        steps.push_back({q, info.command, 3000, 0});
      }
    }
    queued = addStepsLocked(std::move(steps));
  }
  if (queued.empty()) {
    // Nothing to read: the read ends behind what is queued already.
    SendCommand(nullptr, readPartialCompletion, 0, 3000, kQuintaraRetries);
    return true;
  }
  queueSteps(queued);
  return true;
}

std::vector<int> QuintaraDriver::addStepsLocked(std::vector<ReadStep> steps) {
  std::vector<int> indexes;
  for (ReadStep& s : steps) {
    indexes.push_back(static_cast<int>(steps_.size()));
    steps_.push_back(std::move(s));
  }
  outstanding_ += static_cast<int>(indexes.size());
  return indexes;
}

void QuintaraDriver::queueSteps(const std::vector<int>& indexes) {
  for (int i : indexes) {
    std::string command;
    uint32_t timeout;
    {
      std::lock_guard<std::mutex> g(readMutex_);
      const ReadStep& s = steps_[static_cast<size_t>(i)];
      command = s.command;
      timeout = s.timeoutMs;
    }
    SendCommand(command.c_str(), stepCompletion, i, timeout, kQuintaraRetries);
  }
}

void QuintaraDriver::stepCompletion(MeterDriver* driver, const char* response, uint8_t ok, int index) {
  static_cast<QuintaraDriver*>(driver)->onStepEnded(response, ok, index);
}

void QuintaraDriver::onStepEnded(const char* response, uint8_t ok, int index) {
  ReadStep step;
  {
    std::lock_guard<std::mutex> g(readMutex_);
    if (readKind_ == ReadKind::kNone || index < 0 || static_cast<size_t>(index) >= steps_.size()) return;
    step = steps_[static_cast<size_t>(index)];
  }
  const QuintaraQueryInfo& info = quintaraQueryInfo(step.query);
  const char* good = ok ? "good" : "bad";
  if (step.query == QuintaraQuery::kCustomTheme)
    qelLog(0, "%s: (%s) \n%s\n", info.logName, good, response);
  else
    qelLog(0, "%s: (%s) %s\n", info.logName, good, response);

  std::vector<QuintaraFollowUp> followUps;
  if (ok) applyQuintaraAnswer(step.query, records_, response, step.context, &followUps);

  std::vector<int> queued;
  ReadKind ended = ReadKind::kNone;
  bool endedGood = false;
  {
    std::lock_guard<std::mutex> g(readMutex_);
    std::vector<ReadStep> more;
    for (QuintaraFollowUp& f : followUps) {
      const QuintaraQueryInfo& q = quintaraQueryInfo(f.query);
      more.push_back({f.query, std::move(f.command), q.timeoutMs, f.context});
    }
    queued = addStepsLocked(std::move(more));
    if (!ok && !step.again) {
      // Once more, behind what is queued now; the step stays outstanding.
      steps_[static_cast<size_t>(index)].again = true;
      queued.push_back(index);
      qelLog(0, "QuintaraDriver: [%s] failed, queued once more\n", printableCommand(step.command.c_str()).c_str());
    } else {
      if (!ok) readFailed_ = true;
      if (--outstanding_ == 0) {
        ended = readKind_;
        endedGood = !readFailed_;
        readKind_ = ReadKind::kNone;
      }
    }
  }
  queueSteps(queued);
  if (ended == ReadKind::kFull) ReadCompletion(endedGood ? 1 : 0);
  if (ended == ReadKind::kPartial) endPartial(endedGood ? 1 : 0);
}

void QuintaraDriver::ReadCompletion(uint8_t ok) {
  qelLog(0, "QuintaraDriver::ReadCompletion: %s\n", formatTimeStamp());
  qelLog(0, "  read qfx %s\n", ok ? "Good" : "Fail");
  readComplete(ok);
}

void QuintaraDriver::endPartial(uint8_t ok) {
  qelLog(0, "readPartialCompletion Rsp: (%s)\n", ok ? "good" : "bad");
  readComplete(ok);
}

void QuintaraDriver::readPartialCompletion(MeterDriver* driver, const char*, uint8_t ok, int) {
  auto* self = static_cast<QuintaraDriver*>(driver);
  {
    std::lock_guard<std::mutex> g(self->readMutex_);
    if (self->readKind_ != ReadKind::kPartial) return;
    self->readKind_ = ReadKind::kNone;
  }
  self->endPartial(ok);
}

// ---------------------------------------------------------------------------
// Answers

int QuintaraDriver::OnVerifyRsp(const char* response, size_t length) {
  // Runs under the queue lock, for the head command.
  const MeterCommand* head = headCommand();
  if (!head) return kVerifyGood;
  int context = head->context;
  if (head->completion == stepCompletion) {
    std::lock_guard<std::mutex> g(readMutex_);
    context = head->context >= 0 && static_cast<size_t>(head->context) < steps_.size()
                  ? steps_[static_cast<size_t>(head->context)].context
                  : 0;
  }
  std::string_view serial;
  if (records_ && records_->top) serial = recordText(records_->top->serial);
  return verifyQuintaraAnswer(response, length, head->command, context, serial);
}

// ---------------------------------------------------------------------------
// What is not offered yet

bool QuintaraDriver::WriteRecords(const uint8_t*, size_t, int count) {
  qelLog(0, "QuintaraDriver::WriteRecords: writing is not offered (%d records)\n", count);
  return false;
}

bool QuintaraDriver::getAutoLaunch() { return family_ ? family_->autoLaunch() != 0 : true; }

int QuintaraDriver::sendPrivDataToMeter(uint16_t, uint16_t subCode, const uint8_t*, uint16_t length) {
  qelLog(0, "QuintaraDriver::sendPrivDataToMeter unknown cmmd %x  len %d\n", subCode, length);
  return -1;
}
