// QELClient: the requests of an application (connect, read, write back,
// images, private data, auto-launch, ".qel" files, file mode) and the record
// copy-in and copy-out.

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "client/qelclient/qel_client.h"
#include "server/common/qel_common.h"

namespace {

// Valid slot numbers run from 0 to kQelClientSlotCount - 1. The lower bound matters because
// clientRef is signed and is used directly as an index into slots_, so callers check it before
// they touch a slot.
bool slotNumberValid(int clientRef) { return clientRef >= 0 && clientRef < kQelClientSlotCount; }

}  // namespace

// ---------------------------------------------------------------------------
// File mode

int QELClient::startFileMode(MeterCollection* set) {
  // Slot 0 takes the given collection over: it is stored as is, not copied, and is released by a
  // later startFileMode with a different set. The caller must not free it after a successful call.
  if (!set) return kQelNoRecords;
  std::string serial;
  bool hasSerial = false;
  {
    std::lock_guard<std::recursive_mutex> g(slotMutex_);
    QELClientSlot& s = slots_[0];
    // Starting again with the set already in the slot must not free it, since the same pointer is
    // stored again just below.
    if (s.records != set) freeMeterCollection(s.records);
    // Resetting the whole slot also drops the copy-out positions and flags left from its earlier
    // use. It has to follow the free above, which still needs the old records pointer.
    s = QELClientSlot {};
    s.records = set;
    s.serverRef = 0;
    if (set->top) {
      // The serial is copied while the lock is held, so the callback below gets text that does not
      // depend on the record staying unchanged.
      serial = std::string(recordText(set->top->serial));
      hasSerial = true;
    }
  }
  // Both flags are set before the callback, so an application that calls connectDevice or
  // readMeterData from inside QELCOnAttach already gets the file mode behaviour.
  fileMode_ = true;
  started_ = true;
  QELCOnAttach(0, hasSerial ? serial.c_str() : nullptr);
  return 0;
}

// ---------------------------------------------------------------------------
// Connecting and reading

int QELClient::connectDevice(int clientRef, const ClientKey& key) {
  // Outside file mode this makes sure the slot has storage and then sends the request. A return of
  // 0 does not mean connected: the outcome comes later through QELCOnConnect.
  if (!slotNumberValid(clientRef)) return kQelBadConnectSlot;
  if (fileMode_) {
    qelLog(0, "QELClient::connectDevice in file mode\n");
    {
      // The lock ends with this block, before the callback runs. The mode stored here is the same
      // 1 that the callback reports.
      std::lock_guard<std::recursive_mutex> g(slotMutex_);
      slots_[clientRef].connectMode = 1;
    }
    QELCOnConnect(clientRef, 1);
    return 0;
  }
  uint16_t serverRef;
  {
    std::lock_guard<std::recursive_mutex> g(slotMutex_);
    QELClientSlot& s = slots_[clientRef];
    // Storage is allocated on the first connect and reused by later ones. It has the full
    // capacities from the start, so the copy-in methods have room to add reminders and tags.
    if (!s.records) {
      s.records = allocMeterCollection(true, kFullResultCount, kFullEventCount, kFullReminderCount, kFullTagCount,
                                       kFullTagTableCount);
      if (!s.records) return kQelNoMemory;
    }
    // The reference is copied out under the lock so that the send can run without holding it.
    serverRef = s.serverRef;
  }
  return sendCmmdU16PayloadToServer(kServerCmmdConnectReq, serverRef, key.data(), key.size());
}

int QELClient::readMeterData(int clientRef) {
  if (!slotNumberValid(clientRef)) return kQelBadSlot;
  if (!started_) return kQelNotStarted;
  // With no server to ask, the read completes inside this call: the callback runs before the
  // method returns.
  if (fileMode_) {
    QELOnSyncComplete(clientRef, 0);
    return 0;
  }
  uint16_t serverRef;
  {
    std::lock_guard<std::recursive_mutex> g(slotMutex_);
    // Clearing readDone before the request makes syncQELMeterData ask for a read, not write
    // records back, until the flag is set again.
    slots_[clientRef].readDone = false;
    serverRef = slots_[clientRef].serverRef;
  }
  return sendCmmdU16PayloadToServer(kServerCmmdReadMeterData, serverRef, nullptr, 0);
}

int QELClient::syncQELMeterData(int clientRef, int mode) {
  // Chooses between three requests: a plain read if none has completed, a read with a mode if mode
  // is not 0, and otherwise a write of the changed records.
  if (!slotNumberValid(clientRef)) return kQelBadSlot;
  if (!started_) return kQelNotStarted;
  if (fileMode_) {
    QELOnSyncComplete(clientRef, 0);
    return 0;
  }
  // Held until the method returns, because the pieces collected below point into the slot's
  // records and those must stay in place until the send is over. The mutex is recursive, so a
  // callback made from here can call back into the client on the same thread.
  std::lock_guard<std::recursive_mutex> g(slotMutex_);
  QELClientSlot& s = slots_[clientRef];
  // Until a read has completed there is nothing to write back, so mode is ignored and a plain read
  // is requested.
  if (!s.readDone) return sendCmmdU16PayloadToServer(kServerCmmdReadMeterData, s.serverRef, nullptr, 0);
  if (mode != 0) {
    // The mode travels as two bytes, low byte first: 0x0102 goes out as 02 01. Bits above the
    // sixteenth are dropped.
    uint8_t m[2] = {static_cast<uint8_t>(mode), static_cast<uint8_t>(mode >> 8)};
    return sendCmmdU16PayloadToServer(kServerCmmdReadMeterData, s.serverRef, m, sizeof m);
  }
  MeterCollection* set = s.records;
  if (!set || !set->top) return kQelNoRecords;

  // Only what is marked as changed goes to the meter.
  std::vector<QELSendPiece> pieces;
  // One bit for each record type that has at least one piece in the request, so the mask and the
  // pieces must be kept in step.
  uint32_t types = 0;
  if (set->top->changeMap != 0) {
    qelLog(0, "QELClient::syncQELMeterData MeterTop Changes %x\n", set->top->changeMap);
    // A piece is a pointer and a size, not a copy. The change marks are read here but not cleared.
    pieces.push_back({set->top, sizeof(MeterTop)});
    types |= 1u << kMeterTopRecord;
  }
  if (set->second && (set->second->changeWord != 0 || set->second->changeWord2 != 0)) {
    qelLog(0, "QELClient::syncQELMeterData MeterSecond Changes (%x %x)\n", set->second->changeWord,
           set->second->changeWord2);
    pieces.push_back({set->second, sizeof(MeterSecond)});
    types |= 1u << kMeterSecondRecord;
    // The marks for reminders and tags live in the MeterSecond, so these lists are looked at only
    // when that record is itself being sent.
    if (set->second->changeWord & kSecondChangeReminders) {
      uint32_t n = meterReminderCount(set);
      qelLog(0, "  Reminder Changes: %d\n", static_cast<int>(n));
      // The mark covers the list as a whole, so one changed reminder sends all n of them.
      for (uint32_t i = 0; i < n; ++i) pieces.push_back({&set->reminders[i], sizeof(MeterReminder)});
      // An emptied list adds no pieces, and its bit is left out so that the slot does not await a
      // type that was never sent.
      if (n) types |= 1u << kMeterReminderRecord;
    }
    if (set->second->changeWord & kSecondChangeTags) {
      // Tags follow the same pattern as reminders: the full list goes, and the type bit is set
      // only if there is at least one.
      uint32_t n = meterTagCount(set);
      for (uint32_t i = 0; i < n; ++i) pieces.push_back({&set->tags[i], sizeof(MeterTag)});
      if (n) types |= 1u << kMeterTagRecord;
    }
  }
  // Nothing is marked, so no request is sent and the sync is reported complete at once, still
  // under the lock.
  if (pieces.empty()) {
    QELOnSyncComplete(clientRef, 0);
    return 0;
  }
  // Recorded before the send and taken back if the send fails, so the slot does not go on awaiting
  // types for a request that did not go out.
  s.awaitedWriteTypes = types;
  int rc = sendCmmdU16GatherToServer(kServerCmmdWriteMeterData, s.serverRef, pieces.size(), pieces.data());
  if (rc != 0) s.awaitedWriteTypes = 0;
  return rc;
}

// ---------------------------------------------------------------------------
// Copy-in

namespace {

template <class D, class S>
int copyRecord(D* destination, const S* source) {
  // Checks the application's pointer before the copy, so a null record gives kQelNoRecords and
  // leaves the slot's record as it was.
  if (!source) return kQelNoRecords;
  return copyMeterRecord(destination, source);
}

}  // namespace

int QELClient::copyInMeterTop(int clientRef, const MeterTop* record) {
  if (!slotNumberValid(clientRef)) {
    qelLog(1, "QELClient::copyInMeterTop bad clientRef\n");
    return kQelBadSlot;
  }
  std::lock_guard<std::recursive_mutex> g(slotMutex_);
  MeterCollection* set = slots_[clientRef].records;
  // The slot needs a collection with a MeterTop already in place, as connectDevice allocates;
  // copy-in does not allocate.
  if (!set || !set->top) return kQelNoRecords;
  return copyRecord(set->top, record);
}

int QELClient::copyInMeterSecond(int clientRef, const MeterSecond* record) {
  if (!slotNumberValid(clientRef)) return kQelBadSlot;
  std::lock_guard<std::recursive_mutex> g(slotMutex_);
  MeterCollection* set = slots_[clientRef].records;
  if (!set || !set->second) return kQelNoRecords;
  return copyRecord(set->second, record);
}

int QELClient::copyInFirstReminder(int clientRef, const MeterReminder* record) {
  if (!slotNumberValid(clientRef)) return kQelBadSlot;
  std::lock_guard<std::recursive_mutex> g(slotMutex_);
  MeterCollection* set = slots_[clientRef].records;
  // The MeterTop is required here too, because the number of reminders is kept in it.
  if (!set || !set->top) return kQelNoRecords;
  if (set->reminderCapacity == 0) return kQelMismatch;
  int rc = copyRecord(&set->reminders[0], record);
  // Setting the count to 1 restarts the list, so reminders from an earlier list no longer count. A
  // failed copy leaves the count alone.
  if (rc == 0) set->top->reminderCount = 1;
  return rc;
}

int QELClient::copyInNextReminder(int clientRef, const MeterReminder* record) {
  if (!slotNumberValid(clientRef)) return kQelBadSlot;
  std::lock_guard<std::recursive_mutex> g(slotMutex_);
  MeterCollection* set = slots_[clientRef].records;
  if (!set || !set->top) return kQelNoRecords;
  uint32_t count = set->top->reminderCount;
  // The count doubles as the index of the next free entry: with 2 reminders stored, the new one
  // goes to index 2 and the count becomes 3. Both the fixed maximum and the allocated capacity are
  // checked, since a collection may be smaller than the maximum.
  if (count >= kFullReminderCount || count >= set->reminderCapacity) return kQelMismatch;
  int rc = copyRecord(&set->reminders[count], record);
  if (rc == 0) set->top->reminderCount = static_cast<uint16_t>(count + 1);
  return rc;
}

int QELClient::copyInFirstTag(int clientRef, const MeterTag* record) {
  if (!slotNumberValid(clientRef)) return kQelBadSlot;
  std::lock_guard<std::recursive_mutex> g(slotMutex_);
  QELClientSlot& s = slots_[clientRef];
  if (!s.records) return kQelNoRecords;
  if (s.records->tagCapacity == 0) return kQelMismatch;
  int rc = copyRecord(&s.records->tags[0], record);
  // Tags use the slot's tagPos as the write position, where reminders use a count in the MeterTop.
  // The tag copy-out methods move the same position, so finish one run of tag calls before
  // starting another.
  if (rc == 0) s.tagPos = 1;
  return rc;
}

int QELClient::copyInNextTag(int clientRef, const MeterTag* record) {
  if (!slotNumberValid(clientRef)) return kQelBadSlot;
  std::lock_guard<std::recursive_mutex> g(slotMutex_);
  QELClientSlot& s = slots_[clientRef];
  if (!s.records) return kQelNoRecords;
  if (s.tagPos >= kFullTagCount || s.tagPos >= s.records->tagCapacity) return kQelMismatch;
  int rc = copyRecord(&s.records->tags[s.tagPos], record);
  // Advances only after a successful copy, so a rejected tag leaves no gap and the next one takes
  // its place.
  if (rc == 0) ++s.tagPos;
  return rc;
}

// ---------------------------------------------------------------------------
// Copy-out

int QELClient::copyOutMeterTop(int clientRef, MeterTop* record) {
  if (!slotNumberValid(clientRef)) return kQelBadSlot;
  std::lock_guard<std::recursive_mutex> g(slotMutex_);
  MeterCollection* set = slots_[clientRef].records;
  if (!set || !set->top) return kQelNoRecords;
  return copyMeterRecord(record, set->top);
}

int QELClient::copyOutMeterSecond(int clientRef, MeterSecond* record) {
  if (!slotNumberValid(clientRef)) return kQelBadSlot;
  std::lock_guard<std::recursive_mutex> g(slotMutex_);
  MeterCollection* set = slots_[clientRef].records;
  if (!set || !set->second) return kQelNoRecords;
  return copyMeterRecord(record, set->second);
}

namespace {

// One step of a copy-out iterator over array[0, count): first restarts it.
template <class R>
int iterate(R* record, const R* array, uint32_t count, uint32_t& position, bool first) {
  // An empty list answers kQelNoMore even for a first call, and leaves the position untouched.
  // With count 2, the first call copies index 0, the next copies index 1, and the one after that
  // finds position 2 and returns kQelNoMore.
  if (count == 0) return kQelNoMore;
  if (first) position = 0;
  if (position >= count) return kQelNoMore;
  int rc = copyMeterRecord(record, &array[position]);
  // A failed copy does not move the position, so the next call tries the same record again.
  if (rc == 0) ++position;
  return rc;
}

}  // namespace

// Shared frame of the copy-out iterators: fn runs with the lock held and with records known to be
// non-null. The slot reference it receives is meant for use inside the call, not for keeping.
int QELClient::withSlotRecords(int clientRef, const std::function<int(QELClientSlot&)>& fn) {
  if (!slotNumberValid(clientRef)) return kQelBadSlot;
  std::lock_guard<std::recursive_mutex> g(slotMutex_);
  QELClientSlot& s = slots_[clientRef];
  if (!s.records) return kQelNoRecords;
  return fn(s);
}

// The position lives in the slot, so two callers walking the results of one slot share it and a
// new first call restarts both.
int QELClient::copyOutFirstResult(int clientRef, MeterResult* record) {
  return withSlotRecords(clientRef, [&](QELClientSlot& s) {
    return iterate(record, s.records->results, meterResultCount(s.records), s.resultPos, true);
  });
}

int QELClient::copyOutNextResult(int clientRef, MeterResult* record) {
  return withSlotRecords(clientRef, [&](QELClientSlot& s) {
    // The count is taken afresh on each call, so results added between two calls are still
    // reached.
    return iterate(record, s.records->results, meterResultCount(s.records), s.resultPos, false);
  });
}

int QELClient::copyOutFirstEvent(int clientRef, MeterEvent* record) {
  return withSlotRecords(clientRef, [&](QELClientSlot& s) {
    return iterate(record, s.records->events, meterEventCount(s.records), s.eventPos, true);
  });
}

int QELClient::copyOutNextEvent(int clientRef, MeterEvent* record) {
  return withSlotRecords(clientRef, [&](QELClientSlot& s) {
    return iterate(record, s.records->events, meterEventCount(s.records), s.eventPos, false);
  });
}

int QELClient::copyOutFirstTag(int clientRef, MeterTag* record) {
  return withSlotRecords(clientRef, [&](QELClientSlot& s) {
    // Restarts tagPos, which is also where copyInNextTag writes.
    return iterate(record, s.records->tags, meterTagCount(s.records), s.tagPos, true);
  });
}

int QELClient::copyOutNextTag(int clientRef, MeterTag* record) {
  return withSlotRecords(clientRef, [&](QELClientSlot& s) {
    return iterate(record, s.records->tags, meterTagCount(s.records), s.tagPos, false);
  });
}

int QELClient::copyOutFirstReminder(int clientRef, MeterReminder* record) {
  return withSlotRecords(clientRef, [&](QELClientSlot& s) {
    return iterate(record, s.records->reminders, meterReminderCount(s.records), s.reminderPos, true);
  });
}

int QELClient::copyOutNextReminder(int clientRef, MeterReminder* record) {
  return withSlotRecords(clientRef, [&](QELClientSlot& s) {
    return iterate(record, s.records->reminders, meterReminderCount(s.records), s.reminderPos, false);
  });
}

bool QELClient::hasTagKey(int clientRef, uint16_t key) {
  if (!slotNumberValid(clientRef)) return true;
  std::lock_guard<std::recursive_mutex> g(slotMutex_);
  MeterCollection* set = slots_[clientRef].records;
  if (!set) return false;
  // A linear search over the tag tables present in the slot; a slot without records has none and
  // answers false.
  uint32_t n = meterTagTableCount(set);
  for (uint32_t i = 0; i < n; ++i)
    if (set->tagTables[i].tableNumber == key) return true;
  return false;
}

// ---------------------------------------------------------------------------
// Images and private data

int QELClient::sendFirmwareUpdate(int clientRef, const uint8_t* image, size_t length) {
  if (!slotNumberValid(clientRef)) return kQelBadSlot;
  // getServerRef turns the slot number into the reference by which the server knows the meter; the
  // image is passed on unchanged.
  return sendCmmdU16PayloadToServer(kServerCmmdFirmwareUpdate, getServerRef(clientRef), image, length);
}

int QELClient::sendISOUpdate(int clientRef, const uint8_t* image, size_t length) {
  if (!slotNumberValid(clientRef)) return kQelBadSlot;
  return sendCmmdU16PayloadToServer(kServerCmmdISOUpdate, getServerRef(clientRef), image, length);
}

int QELClient::sendPrivDataToServer(int clientRef, const uint8_t* bytes, size_t length) {
  if (!slotNumberValid(clientRef)) return kQelNoMemory;
  // Checked before anything is sent. A length of exactly kQelClientMaxPrivData is still accepted.
  if (length > kQelClientMaxPrivData) {
    qelLog(1, "sendPrivDataToServer len (%d) too large\n", static_cast<int>(length));
    return kQelTooLarge;
  }
  return sendCmmdU16PayloadToServer(kServerCmmdPrivData, getServerRef(clientRef), bytes, length);
}

// ---------------------------------------------------------------------------
// Auto-launch

bool QELClient::getMeterAutoLaunch(int clientRef) {
  if (!slotNumberValid(clientRef)) return false;
  std::lock_guard<std::recursive_mutex> g(slotMutex_);
  return slots_[clientRef].meterAutoLaunch != 0;
}

void QELClient::setMeterAutoLaunch(int clientRef, bool on) {
  if (!slotNumberValid(clientRef)) return;
  {
    // The flag is stored under the lock, which is released before the message is sent.
    std::lock_guard<std::recursive_mutex> g(slotMutex_);
    slots_[clientRef].meterAutoLaunch = on ? 1 : 0;
  }
  // Four bytes: the low byte of the command code, 0, the setting as 1 or 0, and 0. They travel as
  // private data of this meter.
  uint8_t data[4] = {static_cast<uint8_t>(kServerPrivSetAutoLaunch), 0, static_cast<uint8_t>(on ? 1 : 0), 0};
  sendPrivDataToServer(clientRef, data, sizeof data);
}

int QELClient::setServerAutoLaunch(bool on) {
  // This setting belongs to the server, not to a meter, so the one-byte payload carries no server
  // reference.
  uint8_t byte = on ? 1 : 0;
  serverAutoLaunch_ = byte;
  return sendCmmdPayloadToServer(kServerCmmdSetAutoLaunch, &byte, 1);
}

// ---------------------------------------------------------------------------
// ".qel" files on the server

int QELClient::loadQelFile(const char* path) {
  if (!path) return kQelBadSlot;
  qelLog(0, "QELClient::loadQelFile [%s]\n", path);
  // The added 1 sends the terminating zero with the path: "a.qel" has 5 characters and goes out as
  // 6 bytes.
  return sendCmmdPayloadToServer(kServerCmmdLoadQelFile, path, std::strlen(path) + 1);
}

int QELClient::detachQelFile(int clientRef) {
  if (!slotNumberValid(clientRef)) return kQelBadSlot;
  uint16_t serverRef = getServerRef(clientRef);
  qelLog(0, "QELClient::detachQelFile %d (serverRef %x)\n", clientRef, serverRef);
  // Here the reference is itself the payload, low byte first: 0xC000 is sent as 00 C0.
  uint8_t ref[2] = {static_cast<uint8_t>(serverRef), static_cast<uint8_t>(serverRef >> 8)};
  return sendCmmdPayloadToServer(kServerCmmdDetachQelFile, ref, sizeof ref);
}
