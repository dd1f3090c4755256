/*
 * Follows one meter through the server's callbacks and keeps the global record in step with it. An
 * attach starts a connection, the connect resets the record and asks for a full read, and the
 * read's completion copies the slot's records into the client's own and unpacks them into the
 * record. A completion does not say what it answers, so the two pending flags decide, the write's
 * first. Record fields are stored before the state that announces them. Connects, completions and
 * detaches of a meter other than the followed one are ignored.
 */
#include "app/link/tv_qel_client.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "app/link/meter_unpack.h"
#include "platform/timer_service.h"
#include "server/common/qel_common.h"

// The multi-attach timers' link back to the client: a timer that fires after
// the client has gone finds no client and does nothing; the client's
// destructor waits for a handler that is running.
// Lock order: callbackMutex, then the client's slot lock, then timersMutex.
struct TVQELClient::MultiAttachState {
  std::mutex callbackMutex;  // held while a handler runs
  TVQELClient* client = nullptr;
  // Guards the list alone. Being apart from callbackMutex, it lets an attach add a timer while the
  // handler of an earlier one runs.
  std::mutex timersMutex;
  std::vector<platform::TimerService::Id> timers;
};

namespace {

// Callers turn a refusal into kQelBadSlot, so a bad slot number takes the same path as a failed
// copy.
bool validSlot(int clientRef) { return clientRef >= 0 && clientRef < kQelClientSlotCount; }

}  // namespace

// Timers hold weak references to the shared state, so it goes with the client unless a handler is
// holding it at that moment.
TVQELClient::TVQELClient(DeviceObject* record) : record_(record), multiAttach_(std::make_shared<MultiAttachState>()) {
  multiAttach_->client = this;
}

TVQELClient::~TVQELClient() {
  {
    std::lock_guard<std::mutex> g(multiAttach_->callbackMutex);
    multiAttach_->client = nullptr;
  }
  {
    // Cancelled after the client pointer is cleared: a timer that fires in between finds no
    // client.
    std::lock_guard<std::mutex> g(multiAttach_->timersMutex);
    for (platform::TimerService::Id id : multiAttach_->timers) platform::timerService().cancel(id);
  }
  // Stopped here, while this class's members and overrides still exist for a last callback.
  stopClient();
}

// Returns a copy made under the lock, because a read on the connection thread replaces the string.
std::string TVQELClient::meterSerial() const {
  std::lock_guard<std::mutex> g(serialMutex_);
  return serial_;
}

// Needs a record; callers check for one first. The state is stored before the events side is told,
// so a listener that looks at the record finds it there. The events pointer is loaded once, so a
// concurrent setEvents cannot turn it null between test and call.
void TVQELClient::publishState(int32_t state) {
  record_->PublishState(state);
  if (MeterLinkEvents* e = events_.load()) e->ExchangeStateStored(state);
}

void TVQELClient::postAlertRequest(int32_t lParam) {
  if (MeterLinkEvents* e = events_.load()) e->PostAlertRequest(lParam);
}

void TVQELClient::postAlertClose() {
  if (MeterLinkEvents* e = events_.load()) e->PostAlertClose();
}

// ---------------------------------------------------------------------------
// Attach, connect, detach

void TVQELClient::QELCOnAttach(int clientRef, const char* serial) {
  qelLog(0, "TVQELClient::QELCOnAttach clientRef %x  serialNo [%s]\n", clientRef, serial ? serial : "");
  // State 2, still connecting, counts as in use as well.
  if (connectionState_.load() != 0) {
    // A meter is in use: the second one waits; see multiAttachHandler.
    std::weak_ptr<MultiAttachState> weak = multiAttach_;
    std::lock_guard<std::mutex> g(multiAttach_->timersMutex);
    platform::TimerService::Id id =
        platform::timerService().schedule(multiAttachDelayMs_, 0, [weak, clientRef] {
          std::shared_ptr<MultiAttachState> state = weak.lock();
          if (!state) return;
          // Held for the handler's whole run, which is what makes the client's destructor wait for
          // it.
          std::lock_guard<std::mutex> running(state->callbackMutex);
          if (state->client) state->client->multiAttachHandler(clientRef);
        });
    // An id of 0 means that no timer was set, so there is nothing to cancel later.
    if (id == 0)
      qelLog(0, "CreateTimerQueueTimer failed (%d)\n", 0);
    else
      multiAttach_->timers.push_back(id);
    return;
  }
  ClientKey key {};
  loadClientKey(ClientKeyKind::ReadWrite, &key);
  // State and reference are set before the connect is asked for, since QELCOnConnect ignores a
  // reference that is not the active one and a further attach must find the client in use.
  connectionState_ = 2;
  activeClientRef_ = clientRef;
  connectDevice(clientRef, key);
}

void TVQELClient::multiAttachHandler(int clientRef) {
  // Under the slot lock, as every callback runs: the connection thread
  // cannot change the followed meter meanwhile.
  auto slots = lockSlots();
  // Looked at again after the pause, because the first meter may have gone meanwhile. If it has,
  // QELCOnAttach finds state 0 and connects without another wait.
  if (connectionState_.load() != 0) {
    qelLog(0, " ... ignored, put up prompt\n");
    postAlertClose();
    postAlertRequest(kAlertSecondMeter);
    return;
  }
  qelLog(0, "MultiAttachHandler - no devices connected so connecting to clientRef %x\n", clientRef);
  // The serial is used for the log alone; the real one arrives with the read.
  QELCOnAttach(clientRef, "Unknown");
}

void TVQELClient::QELCOnConnect(int clientRef, int mode) {
  qelLog(0, "TVQELClient::QELCOnConnect clientRef %x  mode %d\n", clientRef, mode);
  if (clientRef != activeClientRef_.load()) {
    qelLog(0, "  -- ignored\n");
    return;
  }
  connectionState_ = 1;
  // A write left from an earlier connection must not stay pending, or the completion of the coming
  // read would be taken for its answer.
  writePending_ = 0;
  // In any other mode the meter counts as connected, but nothing is read and the record is left as
  // it was.
  if (mode != 1 && mode != 2) return;
  readPending_ = 1;
  // The record is reset before the read is asked for: the read's answer
  // comes on this thread, later (or at once, for a client in file mode).
  if (record_) {
    ResetDeviceObject(*record_);
    record_->StoreDataValid(0);
    record_->StoreBusy(1);
    publishState(kStateReading);
  }
  syncQELMeterData(clientRef, 1);
}

void TVQELClient::QELOnSyncComplete(int clientRef, int error) {
  qelLog(0, "TVQELClient::QELOnSyncComplete clientRef %x  error %d\n", clientRef, error);
  if (clientRef != activeClientRef_.load()) {
    qelLog(0, "  -- ignored\n");
    return;
  }
  if (writePending_.load()) {
    // Cleared before anything else, because the read asked for below may complete inside the call
    // and must then reach the read branch.
    writePending_ = 0;
    meterSecondEdit_.changeWord = 0;
    meterSecondEdit_.changeWord2 = 0;
    meterTopEdit_.changeMap = 0;
    if (error != 0) {
      qelLog(0, "Write Error\n");
      if (record_) {
        // The count comes from the record, so it is held to the size of the results array; a count
        // of 2 marks results 0 and 1.
        const int n = std::clamp(record_->changeCount, 0, kMaxChangeCodes);
        for (int i = 0; i < n; ++i) record_->changeResults[i] = -1;
      }
      // The meter is read again, and the failure is told with that read:
      // the record then holds what the meter holds, never the refused edits
      // (a copy taken earlier would hand them on as the meter's, and the
      // next request would write them again). Told at once when the read
      // cannot be asked for.
      readPending_ = 1;
      if (syncQELMeterData(clientRef, 1) == 0) return;
      readPending_ = 0;
    } else {
      qelLog(0, "  -- write Complete --\n");
      // Reminders and tags have one copy each, so clearing their marks is enough. Top and second
      // have an edit copy, which now becomes the known state that later edits are compared with.
      for (MeterReminder& r : reminderRecords_) r.changeMark = 0;
      for (MeterTag& t : tagRecords_) t.changeMark = 0;
      meterTop_ = meterTopEdit_;
      meterSecond_ = meterSecondEdit_;
    }
    if (record_) publishState(kStateResultReady);
  } else if (readPending_.load()) {
    readPending_ = 0;
    if (error != 0) {
      qelLog(0, "Read Error\n");
      // The read cannot complete: the record says so (no data, not busy, a
      // result), so that no one waits for it for ever.
      if (record_) {
        record_->StoreDataValid(0);
        record_->StoreBusy(0);
        publishState(kStateResultReady);
      }
      return;
    }
    // processMeterData may stop early, as it does for a legacy meter without settings; what was
    // unpacked by then is still published as valid.
    processMeterData(clientRef);
    if (record_) {
      record_->StoreDataValid(1);
      record_->StoreBusy(0);
      publishState(kStateResultReady);
      if (MeterLinkEvents* e = events_.load()) e->PostRecordSetComplete();
    }
  } else {
    qelLog(0, "unexpected QELOnSyncComplete\n");
  }
}

void TVQELClient::QELOnDetach(int clientRef) {
  qelLog(0, "TVQELClient::QELOnDetach clientRef %d\n", clientRef);
  if (clientRef != activeClientRef_.load()) {
    qelLog(0, "  -- ignored\n");
    return;
  }
  // Must come before the active reference is reset, or the completion would be ignored and the
  // write's failure not recorded.
  if (writePending_.load()) QELOnSyncComplete(activeClientRef_.load(), -1);
  postAlertClose();
  connectionState_ = 0;
  writePending_ = 0;
  // The failed write may just have asked for a new read; that request is dropped along with the
  // meter.
  readPending_ = 0;
  activeClientRef_ = kNoClientRef;
  if (!record_) return;
  record_->StoreDataValid(0);
  record_->StoreBusy(0);
  publishState(kStateResultReady);
  // The slot's records are released when this returns: the GUI gets a
  // moment to see the detach and mark it handled.
  int waited = 0;
  // Waits for at most 6 rounds of 500 ms, 3 seconds in all, and ends as soon as the state is
  // something other than result ready. The connection thread is held up for that time.
  for (int i = 0; i < kDetachWaitRounds && record_->LoadState() == kStateResultReady; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(kDetachWaitStepMs));
    waited += kDetachWaitStepMs;
  }
  qelLog(0, ".. wait for %d ms\n", waited);
}

// ---------------------------------------------------------------------------
// Pushed data, private messages, image progress

void TVQELClient::QELOnDataUpdate(int clientRef, int changes) {
  qelLog(0, "TVQELClient::QELOnDataUpdate changeMap: 0x%x\n", changes);
  if (changes & kQelDataUpdateDateTime) {
    const int rc = validSlot(clientRef) ? copyOutMeterTop(clientRef, &meterTop_) : kQelBadSlot;
    if (rc != 0) {
      qelLog(0, "  copyOutMeterTop returned %d\n", rc);
      return;
    }
    // The marks belong to the pushed copy; left in place, they would look like edits waiting to be
    // written.
    meterTop_.changeMap = 0;
    meterTopEdit_ = meterTop_;
  }
  if (changes & kQelDataUpdateSecond) {
    const int rc = copyOutMeterSecond(clientRef, &meterSecond_);
    if (rc != 0) {
      qelLog(0, "  copyOutMeterSecond returned %d\n", rc);
      return;
    }
    // Has to be looked at before the marks are cleared below, since the mark is what tells that
    // the server set the tag language.
    if ((meterSecond_.changeWord || meterSecond_.changeWord2) &&
        (meterSecond_.changeWord & kSecondChangeTagLanguageByServer)) {
      qelLog(0, "  update TagLang to %d\n", meterSecond_.tagLanguage);
      if (record_) record_->noteLanguage = meterSecond_.tagLanguage;
    }
    meterSecond_.changeWord = 0;
    meterSecond_.changeWord2 = 0;
    meterSecondEdit_ = meterSecond_;
  }
}

void TVQELClient::QELPrivDataMsg(int clientRef, const uint8_t* data, size_t length) {
  // Low byte first: 34 12 in hex gives 0x1234. It does not check the length, so callers do that
  // before asking for an offset.
  auto u16 = [&](size_t at) { return static_cast<uint16_t>(data[at] | data[at + 1] << 8); };
  const uint16_t code = length >= 2 ? u16(0) : 0;
  if (code != kClientPrivMeterState || length < 4) {
    qelLog(0, "TVQELClient::QELPrivDataMsg clientRef %d  cmmd %x\n", clientRef, code);
    return;
  }
  const uint16_t state = u16(2);
  qelLog(0, "  new state %d for device %x\n", state, clientRef);
  if (state == 1) {
    postAlertClose();
    postAlertRequest(kAlertMeterTimingOut);
  } else if (state == 2) {
    qelLog(0, "  Meter Data Changed\n");
  }
}

void TVQELClient::QELfirmwareUpdateProgress(int clientRef, int done, int progress) {
  qelLog(0, "TVQELClient::QELfirmwareUpdateProgress clientRef %x  done %d prog %d\n", clientRef, done, progress);
  if (!record_) return;
  // The meaning of progress depends on done: a percentage while the update runs, a result code at
  // its end. Progress 40 with done 0 stores 40 percent and running; progress 0 with done 1 stores
  // 100 percent and done; any other value with done 1 stores failed and keeps the last percentage.
  record_->StoreFirmwareState(kFirmwareRunning);
  if (done) {
    if (progress != 0) {
      record_->StoreFirmwareState(kFirmwareFailed);
    } else {
      record_->StoreFirmwarePercent(100);
      record_->StoreFirmwareState(kFirmwareDone);
    }
    record_->StoreFirmwareResult(progress);
  } else {
    record_->StoreFirmwarePercent(progress);
  }
  publishState(kStateResultReady);
}

void TVQELClient::QELISOUpdateProgress(int clientRef, int done, int progress) {
  qelLog(0, "TVQELClient::QELISOUpdateProgress clientRef %x  done %d prog %d\n", clientRef, done, progress);
}

// ---------------------------------------------------------------------------
// The read

void TVQELClient::processMeterData(int clientRef) {
  // Works in a fixed order because later steps need earlier ones: the settings are unpacked with
  // the tags, so the tags are copied first. A failed copy of top, tags, settings, events or
  // results ends the read there, and what was already unpacked stays in the record.
  DeviceObject* d = record_;
  if (!d) {
    qelLog(0, "error bad st device object pointer\n");
    return;
  }
  int rc = validSlot(clientRef) ? copyOutMeterTop(clientRef, &meterTop_) : kQelBadSlot;
  if (rc != 0) {
    qelLog(0, "copyOutMeterTop returned %d\n", rc);
    return;
  }
  meterTopEdit_ = meterTop_;
  meterType_ = meterTop_.meterType;
  meterFamily_ = meterTop_.family;
  {
    std::lock_guard<std::mutex> g(serialMutex_);
    serial_ = std::string(recordText(meterTop_.serial));
  }
  unpackMeterTop(*d, meterTop_);

  // Reminders.
  reminderRecords_.fill(MeterReminder {});
  // Counted anew from the records that arrive, so the count cannot exceed the array.
  meterTop_.reminderCount = 0;
  for (size_t i = 0; i < reminderRecords_.size(); ++i) {
    rc = i == 0 ? copyOutFirstReminder(clientRef, &reminderRecords_[i])
                : copyOutNextReminder(clientRef, &reminderRecords_[i]);
    if (rc == kQelNoMore) break;
    if (rc != 0) {
      qelLog(0, "copyOutXXXReminder returned %d  pMTop->ReminderCount %d\n", rc, meterTop_.reminderCount);
      // Unlike the loops below, a failure here ends just the reminders: those already counted are
      // processed and the read goes on.
      break;
    }
    ++meterTop_.reminderCount;
  }
  processMeterReminders(*d, reminderRecords_.data(), meterTop_.reminderCount);

  // Tags.
  tagRecords_.fill(MeterTag {});
  meterTop_.tagCount = 0;
  for (size_t i = 0; i < tagRecords_.size(); ++i) {
    rc = i == 0 ? copyOutFirstTag(clientRef, &tagRecords_[i]) : copyOutNextTag(clientRef, &tagRecords_[i]);
    if (rc == kQelNoMore) break;
    if (rc != 0) {
      qelLog(0, "copyOutFirstTag returned %d\n", rc);
      return;
    }
    ++meterTop_.tagCount;
  }
  processMeterTags(*d, tagRecords_.data(), meterTop_.tagCount);

  // Settings; legacy meters have none, and then no results either.
  rc = copyOutMeterSecond(clientRef, &meterSecond_);
  if (rc != 0) {
    qelLog(0, "copyOutMeterSecond returned %d\n", rc);
    return;
  }
  meterSecondEdit_ = meterSecond_;
  // The whole array is handed over, not just the counted part; the fill above has blanked the
  // entries that no tag took.
  unpackMeterSecond(*d, meterSecond_, tagRecords_.data(), tagRecords_.size());

  // The event and result arrays are not blanked before a read, so entries past the new count may
  // still hold an earlier read's data.
  meterTop_.eventCount = 0;
  for (size_t i = 0; i < eventRecords_.size(); ++i) {
    rc = i == 0 ? copyOutFirstEvent(clientRef, &eventRecords_[i]) : copyOutNextEvent(clientRef, &eventRecords_[i]);
    if (rc == kQelNoMore) break;
    if (rc != 0) {
      qelLog(0, "copyOutFirstEvent returned %d\n", rc);
      return;
    }
    ++meterTop_.eventCount;
  }
  qelLog(0, "%d Events processed\n", meterTop_.eventCount);

  meterTop_.resultCount = 0;
  for (size_t i = 0; i < resultRecords_.size(); ++i) {
    rc = i == 0 ? copyOutFirstResult(clientRef, &resultRecords_[i])
                : copyOutNextResult(clientRef, &resultRecords_[i]);
    if (rc == kQelNoMore) break;
    if (rc != 0) {
      qelLog(0, "copyOutXXXResult returned %d (count %d)\n", rc, meterTop_.resultCount);
      return;
    }
    ++meterTop_.resultCount;
  }
  processMeterResults(*d, resultRecords_.data(), meterTop_.resultCount);

  if (meterTop_.tagTableCount != 0) {
    // The tag tables are used in place in the slot's set instead of being copied out, so the lock
    // must last until they are processed.
    auto slots = lockSlots();
    QELClientSlot* slot = getClientSlot(clientRef);
    if (slot && slot->records)
      processMeterTagTables(*d, slot->records->tagTables, meterTagTableCount(slot->records));
  }
}
