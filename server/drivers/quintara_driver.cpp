/*
 * Drives a meter by turning reads, writes, clock refreshes and terminal lines into queued
 * commands, and handles each answer in a completion that gets the driver and a context number. A
 * read is a list of steps counted down as answers arrive, and answers may add further steps. A
 * write is split into parts, each closed by a completion-only command, and the last part to end
 * reports the result. readMutex_ guards the read's state; recordsMutex_ guards the records, the
 * write's state and the clock generation. Where both are held, readMutex_ is taken first. Commands
 * are queued with neither held, because a completion may run at once and lock them again.
 */
#include "server/drivers/quintara_driver.h"

#include <algorithm>
#include <cstring>
#include <span>

#include "server/common/qel_common.h"
#include "server/common/qel_protocol.h"
#include "server/common/qel_records.h"
#include "server/drivers/driver_startup.h"
#include "server/drivers/quintara_family.h"

namespace {

// Parts of a write: each ends with a completion-only command whose context
// says which.
constexpr int kWritePartTop = 0;
// Shared by the MeterSecond, tag and reminder parts: when any of them ends, the change words of
// the driver's MeterSecond are cleared.
constexpr int kWritePartSecond = 1;
// Closes the insulin setup command. Its end clears no change marks and only counts towards the end
// of the write.
constexpr int kWritePartLast = 2;

// A set command's context: its handler, and the driver's tag (plus one)
// whose change mark its answer clears.
int setContext(QuintaraSetHandler handler, int tag) { return static_cast<int>(handler) | (tag + 1) << 8; }
// The low byte is the handler, the bits above it the tag plus one. Handler 3 with tag 4 packs to 3
// | 5 << 8 = 1283, which gives back 3 and 4.
QuintaraSetHandler setHandlerOf(int context) { return static_cast<QuintaraSetHandler>(context & 0xFF); }
// A command without a tag carries -1, which packs to 0 in the upper bits and comes back here as
// -1. The stored value therefore stays non-negative.
int setTagOf(int context) { return (context >> 8) - 1; }

// A clock refresh query's context: the clock generation it was asked in,
// and whether it is the time (else the date).
constexpr uint32_t kClockGenerationMask = 0x3FFFFFFF;
// Generation 5 gives 10 for the date and 11 for the time; shifting right by one gives back 5. The
// mask keeps 30 bits so that the shifted value still fits a non-negative int, and a comparison
// must mask the current generation in the same way.
int clockContext(uint32_t generation, bool time) {
  return static_cast<int>((generation & kClockGenerationMask) << 1 | (time ? 1u : 0u));
}

// The timer is given the driver's id instead of its address, so its callback can look the driver
// up and notice when it is gone.
void* userOf(uint32_t driverId) { return reinterpret_cast<void*>(static_cast<uintptr_t>(driverId)); }

const char* goodOrBad(uint8_t ok) { return ok ? "good" : "bad"; }

// Gives a record's encoded bytes as a buffer of its own, so callers can fill it under
// recordsMutex_ and send it after unlocking.
template <class R>
std::vector<uint8_t> encoded(const R& record) {
  std::vector<uint8_t> bytes;
  appendMeterRecord(bytes, record);
  return bytes;
}

}  // namespace

// Allocates the record set for the driver's whole life, sized for a full read. If the allocation
// fails the driver still exists: ReadMeter then ends its request as failed and WriteRecords
// refuses.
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

// The clock timer goes first so that no new refresh is started, then the records are freed under
// their lock. Each step has its own scope, so the two mutexes are not held together.
QuintaraDriver::~QuintaraDriver() {
  {
    std::lock_guard<std::mutex> g(clockTimerMutex_);
    if (clockTimer_) deleteTimer(clockTimer_);
    clockTimer_ = nullptr;
  }
  std::lock_guard<std::mutex> g(recordsMutex_);
  freeMeterCollection(records_);
  records_ = nullptr;
}

// Covers full and partial reads. The clock refresh does not go through the step list and so does
// not count as a read.
bool QuintaraDriver::readRunning() {
  std::lock_guard<std::mutex> g(readMutex_);
  return readKind_ != ReadKind::kNone;
}

// ---------------------------------------------------------------------------
// Reads

bool QuintaraDriver::ReadMeter() {
  // Unlike the refusal for a read already running, this path also calls readComplete, so the
  // request is reported as ended and not merely turned down.
  if (!records_ || !records_->top) {
    // Nothing can be read into: the read request ends at once, failed.
    qelLog(0, "Bad Meter Collection\n");
    readComplete(0);
    return false;
  }
  std::vector<int> queued;
  {
    std::lock_guard<std::mutex> g(readMutex_);
    // One read at a time, full or partial, because both use the same steps_ and outstanding_. The
    // running read is left as it is, and it will report its own end.
    if (readKind_ != ReadKind::kNone) return false;
    clearFailed();
    // A full read starts from empty lists; the values of the MeterTop and
    // MeterSecond stay until their answers replace them.
    {
      // Taken inside readMutex_. Code that comes to need both locks must keep this order, or two
      // threads could each wait for the lock the other holds.
      std::lock_guard<std::mutex> r(recordsMutex_);
      MeterTop& top = *records_->top;
      top.resultCount = 0;
      top.reminderCount = 0;
      top.tagTableCount = 0;
    }
    readKind_ = ReadKind::kFull;
    readFailed_ = false;
    steps_.clear();
    outstanding_ = 0;
    std::vector<ReadStep> steps;
    for (const QuintaraQueryInfo& q : quintaraFullRead()) steps.push_back({q.query, q.command, q.timeoutMs, q.context});
    // The whole list is counted before the first command goes out. With 38 steps outstanding from
    // the start, an early answer cannot bring the count to zero and end the read too soon.
    queued = addStepsLocked(std::move(steps));
  }
  queueSteps(queued);
  return true;
}

// Reads just the parts marked in what. With no known mark the step list stays empty, and the
// completion-only command alone ends the read.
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
        // Context 0 replaces the one from the query table, which leaves out the checks for a late
        // serial number and for impossible dates and times.
        steps.push_back({q, info.command, 3000, 0});
      }
    }
    queued = addStepsLocked(std::move(steps));
  }
  queueSteps(queued);
  // The read ends behind its queries, whatever their outcome.
  SendCommand(nullptr, readPartialCompletion, 0, 3000, kQuintaraRetries);
  return true;
}

// The caller must hold readMutex_. The returned indexes are positions in steps_ and become the
// commands' contexts. Steps are appended and not removed during a read, so an index stays valid
// until the next read clears the list.
std::vector<int> QuintaraDriver::addStepsLocked(std::vector<ReadStep> steps) {
  std::vector<int> indexes;
  for (ReadStep& s : steps) {
    indexes.push_back(static_cast<int>(steps_.size()));
    steps_.push_back(std::move(s));
  }
  outstanding_ += static_cast<int>(indexes.size());
  return indexes;
}

// Must be called without readMutex_. Each step is copied out under a short lock and sent after it
// is released, since SendCommand may run the completion at once and that locks readMutex_ itself.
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

// Handles one answered or failed step in three stages: copy the step, apply a good answer to the
// records, then add the follow-ups and count the step off. Each lock is released before the next
// is taken.
void QuintaraDriver::onStepEnded(const char* response, uint8_t ok, int index) {
  ReadStep step;
  {
    std::lock_guard<std::mutex> g(readMutex_);
    // An answer that arrives when no read is running, or with an index outside the list, is
    // dropped without touching records or counters.
    if (readKind_ == ReadKind::kNone || index < 0 || static_cast<size_t>(index) >= steps_.size()) return;
    // A copy, not a reference: follow-ups appended to steps_ can move its elements in memory.
    step = steps_[static_cast<size_t>(index)];
  }
  const QuintaraQueryInfo& info = quintaraQueryInfo(step.query);
  const char* good = ok ? "good" : "bad";
  if (step.query == QuintaraQuery::kCustomTheme)
    qelLog(0, "%s: (%s) \n%s\n", info.logName, good, response);
  else
    qelLog(0, "%s: (%s) %s\n", info.logName, good, response);

  std::vector<QuintaraFollowUp> followUps;
  if (ok) {
    std::lock_guard<std::mutex> r(recordsMutex_);
    // Done before the step is counted off, so the records are already filled when the last step
    // ends the read.
    applyQuintaraAnswer(step.query, records_, response, step.context, &followUps);
  }

  std::vector<int> queued;
  bool ended = false;
  bool failed = false;
  {
    std::lock_guard<std::mutex> g(readMutex_);
    std::vector<ReadStep> more;
    for (QuintaraFollowUp& f : followUps) {
      const QuintaraQueryInfo& q = quintaraQueryInfo(f.query);
      more.push_back({f.query, std::move(f.command), q.timeoutMs, f.context});
    }
    // Follow-ups are added before this step is taken off. If the last outstanding answer asks for
    // two tag tables, the count goes 1 + 2 - 1 = 2 and the read goes on; the other way round it
    // would touch zero and end early.
    queued = addStepsLocked(std::move(more));
    // A failed step does not stop the read. The remaining queries still run, and the failure is
    // remembered for the log line at the end.
    if (!ok) readFailed_ = true;
    // A partial read ends with its completion-only command instead.
    if (--outstanding_ == 0 && readKind_ == ReadKind::kFull) {
      ended = true;
      failed = readFailed_;
      // Reset under the lock before ReadCompletion is called, so a new read asked for from there
      // is not refused as already running.
      readKind_ = ReadKind::kNone;
    }
  }
  queueSteps(queued);
  if (ended) ReadCompletion(failed);
}

void QuintaraDriver::ReadCompletion(bool failed) {
  qelLog(0, "QuintaraDriver::ReadCompletion: %s\n", formatTimeStamp());
  qelLog(0, "  read qfx %s\n", failed ? "Fail" : "Good");
  // The clock refresh begins after the first full read has ended, even one with failed queries.
  // Later full reads find the timer running and leave it alone.
  startClockTimer();
  // Good even when a query failed: the records hold what was read.
  readComplete(1);
}

// Runs behind the partial read's queries because it was queued after them, so their answers are
// already in the records when the read is reported.
void QuintaraDriver::readPartialCompletion(MeterDriver* driver, const char*, uint8_t ok, int) {
  auto* self = static_cast<QuintaraDriver*>(driver);
  {
    std::lock_guard<std::mutex> g(self->readMutex_);
    if (self->readKind_ != ReadKind::kPartial) return;
    self->readKind_ = ReadKind::kNone;
  }
  qelLog(0, "readPartialCompletion Rsp: (%s)\n", goodOrBad(ok));
  self->readComplete(ok);
}

// ---------------------------------------------------------------------------
// Answers

int QuintaraDriver::OnVerifyRsp(const char* response, size_t length) {
  // Runs under the queue lock, for the head command.
  const MeterCommand* head = headCommand();
  if (!head) return kVerifyGood;
  // For a read step this number is an index into steps_, not the query's own context, which has to
  // be looked up. Taken as it is, the step at index 1 would look like kQuintaraCheckIdentity,
  // whatever the query asked for.
  int context = head->context;
  if (head->completion == stepCompletion) {
    std::lock_guard<std::mutex> g(readMutex_);
    context = head->context >= 0 && static_cast<size_t>(head->context) < steps_.size()
                  ? steps_[static_cast<size_t>(head->context)].context
                  : 0;
  }
  // Copied out under the lock so that the answer is judged without holding recordsMutex_. It stays
  // empty when there is no record set.
  std::string serial;
  {
    std::lock_guard<std::mutex> r(recordsMutex_);
    if (records_ && records_->top) serial = recordText(records_->top->serial);
  }
  return verifyQuintaraAnswer(response, length, head->command, context, serial);
}

// ---------------------------------------------------------------------------
// Writes

bool QuintaraDriver::WriteRecords(const uint8_t* records, size_t length, int count) {
  QuintaraWriteRequest request;
  std::string problem;
  if (!records || !decodeQuintaraWriteRequest({records, length}, &request, &problem) ||
      !(problem = quintaraWriteProblem(request)).empty()) {
    qelLog(1, "QuintaraDriver::WriteRecords refused (%d records): %s\n", count,
           problem.empty() ? "no records" : problem.c_str());
    return false;
  }
  const int parts = static_cast<int>(request.parts.size());
  bool insulinSetup = false;
  // Gathered ahead of the parts because the insulin setup adds one more completion to the count
  // below.
  for (const MeterSecond& s : request.seconds) insulinSetup |= (s.changeWord & kSecondChangeInsulinCalc) != 0;
  {
    std::lock_guard<std::mutex> g(recordsMutex_);
    if (!records_ || !records_->top || !records_->second) {
      qelLog(0, "Bad Meter Collection\n");
      return false;
    }
    // Both start good and can only be turned bad during the write, by a failed set command or by a
    // tag that finds no place.
    topWriteGood_ = 1;
    secondWriteGood_ = 1;
    // Kept from before the write, because the MeterSecond part overwrites the driver's record
    // while its commands depend on what the table and language were.
    previousTagTable_ = records_->second->tagTableNumber;
    previousTagLanguage_ = records_->second->tagLanguage;
    qelLog(0, "QuintaraDriver::WriteRecords prev table %d lang %d\n", previousTagTable_, previousTagLanguage_);
    // Every part ends with a completion; the last one to run reports the
    // write. Counted before anything is queued, since a completion may run
    // at once.
    writePartsLeft_ = parts + (insulinSetup ? 1 : 0);
    // Remembered for the end of the write, when the clients are sent the driver's MeterSecond if
    // any of these records took part.
    writeSendsSecond_ = !request.seconds.empty() || !request.tagRuns.empty() || !request.reminderRuns.empty();
    for (const MeterTop& t : request.tops) {
      // Clock answers asked before this write are older than its clock.
      if (t.changeMap & kTopChangeDateTime) ++clockGeneration_;
    }
  }
  if (parts == 0) {
    // Nothing this meter writes: the write ends at once.
    qelLog(0, "QuintaraDriver::WriteRecords: nothing to write (%zu records skipped)\n", request.skipped);
    writeComplete(1);
    return true;
  }

  for (const QuintaraWriteRequest::Part& part : request.parts) {
    switch (part.type) {
      case kMeterTopRecord: {
        MeterTop& t = request.tops[part.index];
        // Built while the change map is still complete; the tag-count mark is taken out of it just
        // below.
        std::vector<QuintaraSetCommand> commands = quintaraTopCommands(t);
        // Remembered here because the mark is gone from the map by the time the tag count is
        // decided.
        const bool tagCountChanged = (t.changeMap & kTopChangeTagCount) != 0;
        if (t.changeMap == kTopChangeTagCount)
          t.changeMap = 0;  // nothing is sent for it
        else
          t.changeMap &= ~kTopChangeTagCount;
        {
          // The driver's MeterTop takes the request's values at once; its
          // counts stay, as they describe the driver's own records. The tag
          // count is the one a client changes (notes added or a new table):
          // the tags that follow are written up to it, as far as the meter
          // has tag positions.
          std::lock_guard<std::mutex> g(recordsMutex_);
          MeterTop& own = *records_->top;
          MeterTop kept = own;
          copyMeterRecord(&own, &t);
          own.resultCount = kept.resultCount;
          own.eventCount = kept.eventCount;
          // With room for 50 tags, a requested count of 60 is stored as 50. Tag parts later in the
          // same request are checked against this stored count, so the MeterTop part has to come
          // before them.
          own.tagCount = tagCountChanged ? static_cast<uint16_t>(std::min<uint32_t>(t.tagCount, records_->tagCapacity))
                                         : kept.tagCount;
          own.reminderCount = kept.reminderCount;
          own.tagTableCount = kept.tagTableCount;
        }
        // The set commands go ahead of the completion-only command, so the part ends after their
        // answers have been handled and their results noted.
        queueSetCommands(commands);
        SendCommand(nullptr, writePartCompletion, kWritePartTop, kQuintaraSetTimeoutMs, kQuintaraRetries);
        break;
      }
      case kMeterSecondRecord: {
        MeterSecond& s = request.seconds[part.index];
        // The marks are kept in a local because s.changeWord is replaced further down when the
        // driver chose the tag language.
        const uint32_t w = s.changeWord;
        if (w & kSecondChangePatientName)
          qelLog(0, "QuintaraDriver::WriteMeterSecond [%s]\n", std::string(recordText(s.patientName1)).c_str());
        if (w & kSecondChangePatientId)
          qelLog(0, "QuintaraDriver::WriteMeterSecond [%s]\n", std::string(recordText(s.patientId)).c_str());
        if (w & kSecondChangeLanguageSounds)
          qelLog(0, "QuintaraDriver::WriteMeterSecond  Lang (%d %d %d)\n", s.language, s.noteSound, s.buttonSound);
        if (w & kSecondChangeInsulinLog)
          qelLog(0, "QuintaraDriver::WriteMeterSecond  Inslog (%d %d)\n", s.insulinLogOn, s.insulinLogLong);
        if (w & kSecondChangeFirstStart) qelLog(0, "QuintaraDriver::WriteMeterSecond  frststrt %d\n", s.firstStart);
        std::vector<QuintaraSetCommand> commands;
        bool resolved = false;
        int tagsNotWritten = 0;
        {
          std::lock_guard<std::mutex> g(recordsMutex_);
          if (w & kSecondChangeTags) qelLog(0, "Current table %d  New table %d\n", previousTagTable_, s.tagTableNumber);
          std::span<const MeterTagTable> tables(records_->tagTables, meterTagTableCount(records_));
          commands = quintaraSecondCommands(s, previousTagTable_, previousTagLanguage_, tables, &resolved,
                                            &tagsNotWritten);
          // Tags that could not be written make the whole write report bad, though the commands
          // that were built still go out.
          if (tagsNotWritten) secondWriteGood_ = 0;
          // Copied after the commands are built, so the driver's record also takes the tag
          // language chosen while building them.
          copyMeterRecord(records_->second, &s);
          qelLog(0, "Updated tagLang %d\n", records_->second->tagLanguage);
        }
        queueSetCommands(commands);
        SendCommand(nullptr, writePartCompletion, kWritePartSecond, kQuintaraPartTimeoutMs, kQuintaraRetries);
        // Sent as soon as the commands are queued and ahead of the write's end, with a mark
        // telling clients that this value came from the server. The lock has been released by
        // then.
        if (resolved) {
          // The clients learn the tag language the driver chose.
          s.changeWord = kSecondChangeTagLanguageByServer;
          sendRecordToClients(encoded(s));
        }
        break;
      }
      case kMeterTagRecord: {
        const std::vector<MeterTag>& run = request.tagRuns[part.index];
        qelLog(0, "QuintaraDriver::WriteMeterTags count %d\n", static_cast<int>(run.size()));
        std::vector<QuintaraSetCommand> commands;
        {
          std::lock_guard<std::mutex> g(recordsMutex_);
          // The tags the driver holds now, including a count changed by a MeterTop part earlier in
          // this request.
          const uint32_t held = meterTagCount(records_);
          for (size_t i = 0; i < run.size(); ++i) {
            qelLog(0, "  T%d  Chg %d\n", static_cast<int>(i), run[i].changeMark);
            // Unmarked tags are skipped but still take up a place. In a run of three where just
            // the third is marked, one command goes out, for position 3 and the driver's tag 2.
            if (!run[i].changeMark) continue;
            if (i >= held) {
              // A tag the meter gets no place for: the write is not whole.
              qelLog(0, "writeMeterTags tag table %d out of bounds %d\n", static_cast<int>(i), static_cast<int>(held));
              secondWriteGood_ = 0;
              continue;
            }
            copyMeterRecord(&records_->tags[i], &run[i]);
            commands.push_back(quintaraTagCommand(run[i], static_cast<int>(i) + 1, static_cast<int>(i)));
          }
          // Sent for every tag part, even when no tag in the run was marked.
          commands.push_back(quintaraTagOrderCommand(*records_->second));
        }
        queueSetCommands(commands);
        SendCommand(nullptr, writePartCompletion, kWritePartSecond, kQuintaraPartTimeoutMs, kQuintaraRetries);
        break;
      }
      case kMeterReminderRecord: {
        const std::vector<MeterReminder>& run = request.reminderRuns[part.index];
        qelLog(1, "QuintaraDriver::WriteMeterReminders: %d\n", static_cast<int>(run.size()));
        // One command carries the whole run, so the driver's own list is rebuilt from scratch
        // below instead of being patched.
        QuintaraSetCommand command = quintaraReminderCommand(run);
        {
          std::lock_guard<std::mutex> g(recordsMutex_);
          MeterTop& top = *records_->top;
          top.reminderCount = 0;
          for (const MeterReminder& r : run) {
            // Entries of type 0 are left out and the rest close up: types 2, 0, 1 become reminders
            // 0 and 1 with a count of 2. Entries beyond the meter's slots or the allocated room
            // are dropped.
            if (r.type == 0 || top.reminderCount >= kQuintaraReminderSlots ||
                top.reminderCount >= records_->reminderCapacity)
              continue;
            copyMeterRecord(&records_->reminders[top.reminderCount], &r);
            ++top.reminderCount;
          }
        }
        queueSetCommands({command});
        SendCommand(nullptr, writePartCompletion, kWritePartSecond, kQuintaraPartTimeoutMs, kQuintaraRetries);
        break;
      }
      default:
        break;
    }
  }
  if (insulinSetup) {
    // Sent last, as the meter takes it after the write; the write is
    // reported only once it has been answered too.
    for (const MeterSecond& s : request.seconds) {
      if (s.changeWord & kSecondChangeInsulinCalc) queueSetCommands({quintaraInsulinSetupCommand(s)});
    }
    SendCommand(nullptr, writePartCompletion, kWritePartLast, kQuintaraPartTimeoutMs, kQuintaraRetries);
  }
  return true;
}

void QuintaraDriver::queueSetCommands(const std::vector<QuintaraSetCommand>& commands) {
  for (const QuintaraSetCommand& c : commands)
    SendCommand(c.text.c_str(), setCommandCompletion, setContext(c.handler, c.tag), c.timeoutMs, kQuintaraRetries);
}

void QuintaraDriver::setCommandCompletion(MeterDriver* driver, const char* response, uint8_t ok, int context) {
  static_cast<QuintaraDriver*>(driver)->onSetAnswer(setHandlerOf(context), setTagOf(context),
                                                    response ? response : "", ok);
}

// Logs the answer in the handler's style, then clears the change marks it settles and notes its
// result. The marks are cleared for a failed answer as well; the failure shows in the write's
// result instead.
void QuintaraDriver::onSetAnswer(QuintaraSetHandler handler, int tag, const char* response, uint8_t ok) {
  const QuintaraSetHandlerInfo& info = quintaraSetHandlerInfo(handler);
  switch (info.logStyle) {
    case 1:
      qelLog(0, "%s: %s Rsp: (%s)\n%s\n", formatTimeStamp(), info.name, goodOrBad(ok), response);
      break;
    case 2:
      qelLog(0, "%s Rsp: (%s) %s\n%s\n", info.name, goodOrBad(ok), formatTimeStamp(), response);
      break;
    default:
      qelLog(0, "%s Rsp: (%s) %s\n", info.name, goodOrBad(ok), response);
      break;
  }
  std::lock_guard<std::mutex> g(recordsMutex_);
  if (!records_) return;
  // The reminders went out as a single command, so its one answer clears the marks of the whole
  // list.
  if (handler == QuintaraSetHandler::kSetRmndr) {
    for (uint32_t i = 0; i < records_->reminderCapacity; ++i) records_->reminders[i].changeMark = 0;
  }
  // The range check also covers commands without a tag, whose context unpacks to -1.
  if (handler == QuintaraSetHandler::kSetTag && tag >= 0 && static_cast<uint32_t>(tag) < records_->tagCapacity)
    records_->tags[tag].changeMark = 0;
  // The and-assignment makes a failure stick: results 1, 0, 1 leave 0, so a later good answer
  // cannot hide an earlier bad one.
  if (info.outcome == QuintaraSetOutcome::kTop) topWriteGood_ &= ok ? 1 : 0;
  if (info.outcome == QuintaraSetOutcome::kSecond) secondWriteGood_ &= ok ? 1 : 0;
}

void QuintaraDriver::writePartCompletion(MeterDriver* driver, const char* response, uint8_t ok, int part) {
  auto* self = static_cast<QuintaraDriver*>(driver);
  const char* text = response ? response : "";
  if (part == kWritePartTop) qelLog(0, "writeMeterTopCompletion Rsp: (%s) %s\n", goodOrBad(ok), text);
  if (part == kWritePartSecond) qelLog(0, "writeMeterSecondCompletion Rsp: (%s) %s\n", goodOrBad(ok), text);
  self->onWritePartEnded(part);
}

// Clears the marks of the part that ended and counts it off. The last one works out the result,
// then sends the record and reports the write after releasing the lock.
void QuintaraDriver::onWritePartEnded(int part) {
  bool last;
  uint8_t good = 0;
  std::vector<uint8_t> second;
  {
    std::lock_guard<std::mutex> g(recordsMutex_);
    if (!records_ || !records_->top) return;
    // Cleared at the end of the part and not when its commands are queued, so the marks stay
    // visible as pending while answers are awaited.
    if (part == kWritePartTop) records_->top->changeMap = 0;
    if (part == kWritePartSecond && records_->second) {
      records_->second->changeWord = 0;
      records_->second->changeWord2 = 0;
    }
    last = --writePartsLeft_ <= 0;
    if (!last) {
      logPendingChanges();
      qelLog(0, "  -- changes still pending\n");
      return;
    }
    writePartsLeft_ = 0;
    // Combines the results gathered from the set commands. The outcome of the completion-only
    // commands is logged but does not enter here.
    good = topWriteGood_ && secondWriteGood_ ? 1 : 0;
    qelLog(0, "QuintaraDriver: write ended (%s: MeterTop %s, MeterSecond %s)\n", goodOrBad(good),
           goodOrBad(topWriteGood_), goodOrBad(secondWriteGood_));
    // Encoded under the lock after the change words were cleared, so clients receive the stored
    // values without this write's marks.
    if (writeSendsSecond_ && records_->second) second = encoded(*records_->second);
  }
  if (!second.empty()) sendRecordToClients(second);
  writeComplete(good);
}

// Call without recordsMutex_, since this hands control to the host. The host's functions are
// optional, so a host without this one simply gets no record.
void QuintaraDriver::sendRecordToClients(const std::vector<uint8_t>& record) {
  auto host = driverHost();
  if (host->sendMeterRecord) host->sendMeterRecord(driverId(), serverRef(), record.data());
}

// ---------------------------------------------------------------------------
// The clock refresh

void QuintaraDriver::startClockTimer() {
  std::lock_guard<std::mutex> g(clockTimerMutex_);
  // Makes repeated calls harmless: every full read ends here, but just one timer is created for
  // the driver.
  if (clockTimer_) return;
  clockTimer_ = createTimer(kQuintaraClockPeriodMs, true, ClockUpdateTimer, userOf(driverId()));
}

bool QuintaraDriver::clockTimerRunning() {
  std::lock_guard<std::mutex> g(clockTimerMutex_);
  return clockTimer_ != nullptr;
}

void QuintaraDriver::ClockUpdateTimer(QelTimer*, void* user) {
  // The shared pointer keeps the driver alive until clockUpdate returns, even if it is removed
  // meanwhile. A failed lookup gives null, and the cast passes that on, so a single check covers a
  // missing driver and one of another type.
  std::shared_ptr<MeterDriver> driver = findDriverById(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(user)));
  auto* self = dynamic_cast<QuintaraDriver*>(driver.get());
  if (!self) {
    qelLog(0, "ClockUpdateTimer -- meter gone\n");
    return;
  }
  self->clockUpdate();
}

void QuintaraDriver::clockUpdate() {
  // An image transfer has the meter to itself.
  if (firmwareRunning_.load() || isoRunning_.load()) return;
  // Read once so that both queries carry the same generation. In generation 4 the contexts are 8
  // and 9; if a write then sets the clock, the count becomes 5 and both answers are dropped.
  uint32_t generation;
  {
    std::lock_guard<std::mutex> g(recordsMutex_);
    generation = clockGeneration_;
    clockQueriesGood_ = true;
  }
  SendCommand(quintaraQueryInfo(QuintaraQuery::kDate).command, clockQueryCompletion, clockContext(generation, false),
              3000, kQuintaraRetries);
  SendCommand(quintaraQueryInfo(QuintaraQuery::kTime).command, clockQueryCompletion, clockContext(generation, true),
              3000, kQuintaraRetries);
  // Queued behind both queries, so it runs once their answers have been applied, dropped or
  // failed.
  SendCommand(nullptr, clockUpdateCompletion, 0, 3000, kQuintaraRetries);
}

void QuintaraDriver::clockQueryCompletion(MeterDriver* driver, const char* response, uint8_t ok, int context) {
  auto* self = static_cast<QuintaraDriver*>(driver);
  const bool time = (context & 1) != 0;
  const QuintaraQuery query = time ? QuintaraQuery::kTime : QuintaraQuery::kDate;
  const char* text = response ? response : "";
  qelLog(0, "%s: (%s) %s\n", quintaraQueryInfo(query).logName, goodOrBad(ok), text);
  std::lock_guard<std::mutex> g(self->recordsMutex_);
  if (!ok) {
    self->clockQueriesGood_ = false;
    return;
  }
  // Without this check, an answer asked for before a write could put the old clock back over the
  // one the write has just set. A dropped answer does not count as a failed query.
  if (static_cast<uint32_t>(context >> 1) != (self->clockGeneration_ & kClockGenerationMask)) {
    qelLog(0, "  clock answer dropped: a write has set the clock since it was asked\n");
    return;
  }
  // No follow-up list is given, because these queries run outside a read and there is no step list
  // to extend.
  applyQuintaraAnswer(query, self->records_, text, 0, nullptr);
}

// Sends the clients the driver's clock even when a query failed or was dropped; they then get the
// values the record already held. The result of the queries goes into the log line alone.
void QuintaraDriver::clockUpdateCompletion(MeterDriver* driver, const char*, uint8_t, int) {
  auto* self = static_cast<QuintaraDriver*>(driver);
  std::vector<uint8_t> top;
  bool good;
  {
    std::lock_guard<std::mutex> g(self->recordsMutex_);
    if (!self->records_ || !self->records_->top) return;
    good = self->clockQueriesGood_;
    // The clients get a copy that carries the date-and-time mark; the
    // driver's own MeterTop keeps its marks, which a write may be using.
    MeterTop copy = *self->records_->top;
    copy.changeMap = kTopChangeDateTime;
    top = encoded(copy);
  }
  qelLog(0, "clockUpdateCompletion Rsp: (%s)  Time: %s\n", goodOrBad(good ? 1 : 0), formatTimeStamp());
  self->sendRecordToClients(top);
}

// ---------------------------------------------------------------------------
// Launch requests and private data

void QuintaraDriver::SendLaunchRequest() {
  // Needs the setting to be exactly 1, while getAutoLaunch reports every value other than 0 as on.
  if (!family_ || family_->autoLaunch() != 1) return;
  std::string path = family_->launchPath();
  auto host = driverHost();
  if (host->requestLaunch) host->requestLaunch(serverRef(), path.c_str());
}

bool QuintaraDriver::getAutoLaunch() { return family_ ? family_->autoLaunch() != 0 : true; }

int QuintaraDriver::sendPrivDataToMeter(uint16_t clientIndex, uint16_t subCode, const uint8_t* data, uint16_t length) {
  // A null pointer becomes an empty span whatever the length says, so the checks below reject it
  // as a bad payload.
  std::span<const uint8_t> bytes(data ? data : reinterpret_cast<const uint8_t*>(""), data ? length : 0);
  switch (subCode) {
    case kServerPrivTermSend: {
      // The text must bring its own terminating NUL, which also rules out an empty payload.
      if (bytes.empty() || bytes.back() != 0) {
        // Zero-filled, so the log line can print six bytes even when the payload is shorter.
        uint8_t b[6] = {};
        for (size_t i = 0; i < sizeof b && i < bytes.size(); ++i) b[i] = bytes[i];
        qelLog(0, "kServerPrivTermSend bad payload (len %d  %02x %02x %02x %02x %02x %02x)\n", length, b[0], b[1],
               b[2], b[3], b[4], b[5]);
        return -1;
      }
      // Leaves out the final NUL, so the check and the command see just the text.
      std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size() - 1);
      std::string problem = quintaraTerminalTextProblem(text);
      if (!problem.empty()) {
        qelLog(1, "%d: QuintaraDriver::sendPrivDataToMeter refused: the terminal text %s\n", clientIndex,
               problem.c_str());
        return -1;
      }
      // Stored before the command is queued, because the completion looks here for the client to
      // answer and may run at once.
      terminalClient_ = clientIndex;
      std::string command(text);
      qelLog(0, "%d: QuintaraDriver::sendPrivDataToMeter Send [%s]\n", clientIndex,
             printableCommand(command.c_str()).c_str());
      SendCommand(command.c_str(), TermResponseHandler, 0, 3000, kQuintaraRetries);
      return 0;
    }
    case kServerPrivSetAutoLaunch: {
      std::optional<uint16_t> value = decodePrivU16(bytes);
      if (!value) {
        qelLog(0, "QuintaraDriver kServerPrivSetAutoLaunch bad payload (len %d)\n", length);
        return -1;
      }
      qelLog(0, "QuintaraDriver kServerPrivSetAutoLaunch: %d\n", *value);
      if (!family_) return -1;
      return family_->setAutoLaunch(*value != 0);
    }
    default:
      qelLog(0, "QuintaraDriver::sendPrivDataToMeter unknown cmmd %x  len %d\n", subCode, length);
      return -1;
  }
}

void QuintaraDriver::TermResponseHandler(MeterDriver* driver, const char* response, uint8_t ok, int) {
  auto* self = static_cast<QuintaraDriver*>(driver);
  const char* text = response ? response : "";
  qelLog(0, "QuintaraDriver::TermResponseHandler (%s) %s\n", goodOrBad(ok), text);
  // Read once into a local, so the checks and the send use the same client even if the stored one
  // changes in between. A client that has disconnected gets no answer.
  uint16_t client = self->terminalClient_.load();
  if (client == kQuintaraNoClient) return;
  auto host = driverHost();
  if (!host->clientConnected || !host->clientConnected(client) || !host->sendToClient) return;
  // The length includes the NUL, so an answer of just "CMD OK" and its CR LF is sent as 9 bytes.
  host->sendToClient(client, kClientCmmdPrivData, self->serverRef(), kClientPrivTermRsp, text, std::strlen(text) + 1);
}

// ---------------------------------------------------------------------------
// Firmware and ISO images

int QuintaraDriver::WriteFirmware(uint16_t clientIndex, const uint8_t* image, uint32_t length) {
  // The exchange tests and claims the flag in one step, so two simultaneous calls cannot both
  // start. It is claimed before the transport is called, so progress reported during that call
  // already passes the check in onImageEvent, and the clock refresh pauses.
  if (firmwareRunning_.exchange(true)) {
    qelLog(0, "QuintaraDriver::WriteFirmware: a firmware image is being written already\n");
    return -1;
  }
  imageClient_ = clientIndex;
  int rc = transport() ? transport()->WriteFirmware(deviceId(), image, length) : -1;
  // A transfer that did not start is answered by the caller at once.
  if (rc != 0) firmwareRunning_ = false;
  return rc;
}

// Works like WriteFirmware but with its own flag, so an ISO transfer is refused only by another
// ISO transfer here. On success the flag stays set until the done event or the meter's removal
// clears it.
int QuintaraDriver::WriteISO(uint16_t clientIndex, const uint8_t* image, uint32_t length) {
  if (isoRunning_.exchange(true)) {
    qelLog(0, "QuintaraDriver::WriteISO: an ISO image is being written already\n");
    return -1;
  }
  imageClient_ = clientIndex;
  int rc = transport() ? transport()->WriteISO(deviceId(), image, length) : -1;
  if (rc != 0) isoRunning_ = false;
  return rc;
}

// Sends the transfer's client a message whose value travels in the sub-code place, with no
// payload. Nothing is sent when no client is stored or it has disconnected.
void QuintaraDriver::sendImageMessage(uint16_t code, uint16_t value) {
  uint16_t client = imageClient_.load();
  if (client == kQuintaraNoClient) return;
  auto host = driverHost();
  if (!host->clientConnected || !host->clientConnected(client) || !host->sendToClient) return;
  host->sendToClient(client, code, serverRef(), value, nullptr, 0);
}

void QuintaraDriver::onImageEvent(int32_t event, int32_t value, int32_t value2) {
  switch (event) {
    case kTransportFirmwareProgress:
      // Progress that arrives after the transfer has ended is dropped, so a client sees none after
      // its done message. Progress is taken from value, the final result from value2.
      if (firmwareRunning_.load()) sendImageMessage(kClientCmmdFirmwareProgress, static_cast<uint16_t>(value));
      break;
    case kTransportIsoProgress:
      if (isoRunning_.load()) sendImageMessage(kClientCmmdISOProgress, static_cast<uint16_t>(value));
      break;
    case kTransportFirmwareDone:
      // One done message per transfer: a late event after the meter's
      // removal was reported finds the flag cleared.
      if (firmwareRunning_.exchange(false)) sendImageMessage(kClientCmmdFirmwareDone, static_cast<uint16_t>(value2));
      break;
    case kTransportIsoDone:
      if (isoRunning_.exchange(false)) sendImageMessage(kClientCmmdISODone, static_cast<uint16_t>(value2));
      break;
    default:
      break;
  }
}

// Ends whatever transfer is running with the meter-gone code, so its client is not left waiting.
// The exchange lets either this or the transport's done event send the one done message, whichever
// comes first.
void QuintaraDriver::onDeviceGone() {
  const auto gone = static_cast<uint16_t>(kQuintaraImageMeterGone);
  if (firmwareRunning_.exchange(false)) sendImageMessage(kClientCmmdFirmwareDone, gone);
  if (isoRunning_.exchange(false)) sendImageMessage(kClientCmmdISODone, gone);
}
