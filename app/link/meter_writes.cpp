// The write operations of TVQELClient: edits of the DeviceObject into marked
// records of the followed meter's record set, sent in one write.

#include <algorithm>
#include <cstring>
#include <string>

#include "app/link/meter_unpack.h"
#include "app/link/tv_qel_client.h"
#include "server/common/qel_common.h"

namespace {

// Stores value into a record field of narrower width when the field's value
// differs from it; true when it changed.
template <class T>
bool setField(T& field, int32_t value) {
  // Narrowed before the comparison. Otherwise a value that does not fit would differ from the
  // field on every call: 256 into a byte field is stored as 0, and comparing 256 with that 0 would
  // report a change each time.
  const T v = static_cast<T>(value);
  if (field == v) return false;
  field = v;
  return true;
}

// Copies a DeviceObject text into a record text field when the texts differ
// (case-sensitive); the field is NUL-terminated at its last byte.
template <size_t N, size_t M>
bool setText(char (&field)[N], const char (&text)[M]) {
  const std::string_view from = recordText(text);
  // Compares the texts up to their first NUL, so leftover bytes behind the terminator do not count
  // as an edit.
  if (recordText(field) == from) return false;
  setRecordText(field, from);
  return true;
}

// A negative count becomes 0, so a loop over it does not run and a cast to an unsigned size cannot
// turn it into a huge number.
int bounded(int32_t value, int high) { return std::clamp<int32_t>(value, 0, high); }

}  // namespace

// True with a record, a nonzero connection state and a slot number within range. The values are
// loaded one after the other while the connection thread may change them, so the answer holds for
// the moment only.
bool TVQELClient::meterPresent() const {
  const int ref = activeClientRef_.load();
  return record_ && connectionState_.load() != 0 && ref >= 0 && ref < kQelClientSlotCount;
}

// The common start of the write operations; 0 means go on. A pending write is refused before
// anything is touched. Operations that pass anyType true either accept every meter type, like
// writeTimeDate, or test the type themselves because they may have to complete the request, like
// writeReminders, writeWktrend and restoreMeter.
int TVQELClient::beginWrite(const char* name, bool anyType) {
  if (writePending_.load()) {
    qelLog(0, "TVQELClient::%s -- Write pending\n", name);
    return kLinkWritePending;
  }
  {
    // Under the slot lock: the connection thread writes the change results
    // when a write completes.
    auto slots = lockSlots();
    if (record_) std::fill(std::begin(record_->changeResults), std::end(record_->changeResults), 0);
  }
  // The block above has released the slot lock by now; meterIsCurrent takes it itself. The change
  // results are already cleared, even when the type is then refused.
  if (!anyType && !meterIsCurrent()) return kLinkNotWritable;
  return 0;
}

bool TVQELClient::meterIsCurrent() {
  // The connection thread rewrites the meter's top record, under the slot
  // lock, whenever a read completes.
  auto slots = lockSlots();
  return meterTop_.meterType == kMeterTypeCurrent;
}

int TVQELClient::refuseAndComplete(const char* name) {
  qelLog(1, "TVQELClient::%s not supported\n", name);
  if (!meterPresent()) return kLinkNotWritable;
  // Completed as a failed write, as the connection thread completes one
  // (under the slot lock, so never beside a callback): every change result
  // becomes -1, the meter is read again and `state` becomes 8.
  auto slots = lockSlots();
  writePending_ = 1;
  QELOnSyncComplete(activeClientRef_.load(), kLinkNotWritable);
  return kLinkNotWritable;
}

int TVQELClient::sendMarkedWrite() {
  // Reads and clears the flag in one step, so refused notes fail this one request and the next one
  // starts without the mark.
  if (notesRefused_.exchange(false)) {
    // Notes the meter cannot take: the request fails as a whole, as a write
    // the meter refused does, rather than going without them as if saved.
    qelLog(1, "TVQELClient: the notes cannot be written; the request fails\n");
    if (!meterPresent()) return kLinkWritePending;
    auto slots = lockSlots();
    writePending_ = 1;
    QELOnSyncComplete(activeClientRef_.load(), kLinkWritePending);
    return kLinkWritePending;
  }
  // Set before the send, because the completion runs on the connection thread and may arrive
  // before syncQELMeterData returns. Set afterwards, the flag could stay up with no write under
  // way.
  writePending_ = 1;
  const int rc = syncQELMeterData(activeClientRef_.load(), 0);
  // A nonzero return is taken as no write started, so no completion is awaited. Without this reset
  // beginWrite would refuse every later write.
  if (rc != 0) writePending_ = 0;
  return rc;
}

// Puts the edited top record into the meter's record set and sends nothing; that is left to
// sendMarkedWrite. The caller's name serves the log only.
int TVQELClient::copyInTop(const char* caller) {
  const int rc = copyInMeterTop(activeClientRef_.load(), &meterTopEdit_);
  if (rc != 0) qelLog(0, "  copyInMeterTop returned %d (%s)\n", rc, caller);
  return rc;
}

int TVQELClient::copyInSecond(const char* caller) {
  const int rc = copyInMeterSecond(activeClientRef_.load(), &meterSecondEdit_);
  if (rc != 0) qelLog(0, "  copyInMeterSecond returned %d (%s)\n", rc, caller);
  return rc;
}

int TVQELClient::copyInTags(int count) {
  const int ref = activeClientRef_.load();
  // Copies in all records from 0 up to the count, marked or not, in index order. The first goes
  // through its own call and the rest follow it, so a failure ends the run instead of skipping a
  // record.
  for (int i = 0; i < bounded(count, kFullTagCount); ++i) {
    const int rc = i == 0 ? copyInFirstTag(ref, &tagRecords_[0]) : copyInNextTag(ref, &tagRecords_[i]);
    if (rc != 0) {
      qelLog(0, "  %s returned %d\n", i == 0 ? "copyInFirstTag" : "copyInNextTag", rc);
      return rc;
    }
  }
  return 0;
}

int TVQELClient::copyInReminders(int count) {
  const int ref = activeClientRef_.load();
  // The count passed in is the top record's reminderCount, which writeReminders raises to
  // kFullReminderCount when a reminder has changed.
  for (int i = 0; i < bounded(count, kFullReminderCount); ++i) {
    const int rc =
        i == 0 ? copyInFirstReminder(ref, &reminderRecords_[0]) : copyInNextReminder(ref, &reminderRecords_[i]);
    if (rc != 0) {
      qelLog(0, "  %s returned %d\n", i == 0 ? "copyInFirstReminder" : "copyInNextReminder", rc);
      return rc;
    }
  }
  return 0;
}

// ---------------------------------------------------------------------------
// Clock

int TVQELClient::updateTimeDate() {
  // Without a connection or a record nothing is published, and the 0 returned looks the same as
  // success.
  if (connectionState_.load() == 0 || !record_) return 0;
  DeviceObject& d = *record_;
  qelLog(0, "TVQELClient::updateTimeDate  Date (Y %d M %d D %d)  Time (%d:%d)\n", meterTop_.year, meterTop_.month,
         meterTop_.day, meterTop_.hour, meterTop_.minute);
  // The clock comes from the top record as last read; no request goes to the meter here.
  d.hour = meterTop_.hour;
  d.minute = meterTop_.minute;
  d.month = meterTop_.month;
  d.day = meterTop_.day;
  d.year = meterTop_.year;
  d.clockFlag = meterTop_.dateSource;
  d.clktyp = meterTop_.clockType;
  // The fields are filled first and the state is published last, since other threads poll the
  // state and take the rest of the record as ready once it changes.
  d.StoreDataValid(1);
  d.StoreBusy(0);
  publishState(kStateResultReady);
  return 0;
}

int TVQELClient::writeTimeDate(int flags) {
  // Passing true skips the type test, so the clock of a legacy meter can be set too.
  if (int rc = beginWrite("writeTimeDate", true)) return rc;
  meterTopEdit_.header = MeterTop {}.header;
  if (!meterPresent()) {
    qelLog(0, "writeTimeDate theDeviceObject NULL\n");
    return kLinkWritePending;
  }
  qelLog(0, "TVQELClient::writeTimeDate\n");
  const DeviceObject& d = *record_;
  // Stored without comparing, unlike the settings below: setting the clock is marked as a change
  // even when the values equal those last read.
  meterTopEdit_.hour = static_cast<uint8_t>(d.hour);
  meterTopEdit_.minute = static_cast<uint8_t>(d.minute);
  meterTopEdit_.month = static_cast<uint8_t>(d.month);
  meterTopEdit_.day = static_cast<uint8_t>(d.day);
  meterTopEdit_.year = static_cast<uint16_t>(d.year);
  meterTopEdit_.changeMap |= kTopChangeDateTime;
  if (int rc = copyInTop("writeTimeDate")) return rc;
  // Bit 1 of the flags means prepare only: the record is marked and copied in, and a later
  // operation of the same request sends it.
  if (flags & 1) return 0;
  return sendMarkedWrite();
}

// ---------------------------------------------------------------------------
// Settings, first start, profile, logbook, dose

int TVQELClient::writeMeterSettings() {
  if (int rc = beginWrite("writeMeterSettings", false)) return rc;
  if (!meterPresent()) return kLinkWritePending;
  qelLog(0, "TVQELClient::writeMeterSettings\n");
  const DeviceObject& d = *record_;
  // The clock type lives in the top record and the other settings in the second one, so each
  // record is marked and copied in on its own.
  if (setField(meterTopEdit_.clockType, d.clktyp)) {
    meterTopEdit_.changeMap |= kTopChangeClockType;
    if (int rc = copyInTop("writeMeterSettings")) return rc;
  }
  bool changed = setField(meterSecondEdit_.language, d.lang);
  // The |= makes every setField run. With || the first change would skip the remaining fields and
  // their new values would not be stored.
  changed |= setField(meterSecondEdit_.noteSound, d.noteSound);
  changed |= setField(meterSecondEdit_.buttonSound, d.buttonSound);
  if (!changed) return 0;
  meterSecondEdit_.changeWord |= kSecondChangeLanguageSounds;
  // The edit waits in the record set until an operation that ends the request calls
  // sendMarkedWrite. The same holds for writeFrststrt, writeProfile, writeLogbook, writeInsDose,
  // writePersonalization and writeNotes.
  return copyInSecond("writeMeterSettings");
}

int TVQELClient::writeFrststrt() {
  if (int rc = beginWrite("writeFrststrt", false)) return rc;
  if (!record_) return kLinkWritePending;
  // An equal value returns before the change word is touched, so the meter is not asked to store
  // what it already has.
  if (!setField(meterSecondEdit_.firstStart, record_->setupDone)) return 0;
  meterSecondEdit_.changeWord |= kSecondChangeFirstStart;
  return copyInSecond("writeFrststrt");
}

int TVQELClient::writeProfile() {
  if (int rc = beginWrite("writeProfile", false)) return rc;
  // No meter counts as nothing to do here, where writeMeterSettings returns kLinkWritePending.
  if (!meterPresent()) return 0;
  qelLog(0, "TVQELClient::writeProfile\n");
  const DeviceObject& d = *record_;
  bool name = setText(meterSecondEdit_.patientName1, d.ptname1);
  name |= setText(meterSecondEdit_.patientName2, d.ptname2);
  name |= setText(meterSecondEdit_.patientName3, d.ptname3);
  // Kept apart from the name result because the two have separate change bits: a new id alone does
  // not mark the three name lines.
  const bool id = setText(meterSecondEdit_.patientId, d.ptid);
  if (!name && !id) return 0;
  if (name) meterSecondEdit_.changeWord |= kSecondChangePatientName;
  if (id) meterSecondEdit_.changeWord |= kSecondChangePatientId;
  return copyInSecond("writeProfile");
}

int TVQELClient::writeLogbook() {
  if (int rc = beginWrite("writeLogbook", false)) return rc;
  if (!meterPresent()) return kLinkWritePending;
  bool changed = setField(meterSecondEdit_.insulinLogOn, record_->insulinLogOn);
  changed |= setField(meterSecondEdit_.insulinLogLong, record_->insulinLogLong);
  if (!changed) return 0;
  meterSecondEdit_.changeWord |= kSecondChangeInsulinLog;
  return copyInSecond("writeLogbook");
}

int TVQELClient::writeInsDose() {
  if (int rc = beginWrite("writeInsDose", false)) return rc;
  if (!record_) return kLinkWritePending;
  if (!setField(meterSecondEdit_.insulinDoseIncrement, record_->doseIncrement)) return 0;
  meterSecondEdit_.changeWord |= kSecondChangeInsulinDose;
  return copyInSecond("writeInsDose");
}

// ---------------------------------------------------------------------------
// Home-screen picture

int TVQELClient::writePersonalization() {
  if (int rc = beginWrite("writePersonalization", false)) return rc;
  if (!record_) return kLinkWritePending;
  const DeviceObject& d = *record_;
  qelLog(0, "TVQELClient::writePersonalization (%d %d)\n", d.theme, d.customPictureSize);
  bool changed = setField(meterSecondEdit_.theme, d.theme);
  // Theme 0 is the custom picture. With another theme the picture in the record stays as it is.
  if (d.theme == 0) {
    if (d.customPictureSize <= 0) {
      qelLog(0, "writePersonalization custom w/ size=0\n");
      return kLinkWritePending;
    }
    // The picture as it goes to the meter: cut to what the record holds,
    // palette in the meter's order.
    const size_t size = std::min<size_t>(static_cast<size_t>(bounded(d.customPictureSize, kCustomPictureCapacity)),
                                         kMeterPictureWriteLimit);
    // Zero-filled over its full length, and copied whole further down, so a smaller picture leaves
    // nothing of a larger earlier one in the record.
    uint8_t out[kMeterPictureWriteLimit] = {};
    std::memcpy(out, d.customPicture, size);
    // Reverses the local copy; the DeviceObject keeps its own palette order.
    reverseMeterPicturePalette(out, size);
    // The record holds the picture in the meter's order, so the comparison must follow the
    // reversal. Made earlier, it would find a difference in an unchanged picture.
    if (meterSecondEdit_.customThemeSize != size || std::memcmp(meterSecondEdit_.customTheme, out, size) != 0) {
      meterSecondEdit_.customThemeSize = static_cast<uint16_t>(size);
      std::memcpy(meterSecondEdit_.customTheme, out, sizeof out);
      changed = true;
    }
  }
  if (!changed) return 0;
  meterSecondEdit_.changeWord |= kSecondChangeTheme;
  return copyInSecond("writePersonalization");
}

// ---------------------------------------------------------------------------
// Notes (the meter's tags)

int TVQELClient::NextFreeTagTable(int current) {
  const int ref = activeClientRef_.load();
  for (int step = 1; step <= 1024; ++step) {
    // Tries the numbers after the current one and wraps at 1024: from 1022 it tries 1023, skips 0
    // and comes to 1.
    const int candidate = (current + step) % 1024;
    if (candidate == 0) continue;
    // A number is free when the link knows no tag key for it. Table 1 is taken without asking,
    // which also gives the search a sure end.
    if (candidate == 1 || !hasTagKey(ref, static_cast<uint16_t>(candidate))) return candidate;
  }
  return 1;
}

int TVQELClient::writeNotes() {
  if (int rc = beginWrite("writeNotes", false)) return rc;
  if (!meterPresent()) return kLinkWritePending;
  DeviceObject& d = *record_;
  // The counts come from the DeviceObject and from meter records, so they are clamped before they
  // serve as loop bounds. The method then chooses between two ways: adding tags to the meter's
  // current table when the old notes are still in place, or writing all notes into a new table.
  const int newCount = bounded(d.noteOrderCount, kNoteOrderCapacity);
  const int oldCount = bounded(meterSecondEdit_.tagOrderCount, kNoteOrderCapacity);
  const int tagCount = bounded(meterTopEdit_.tagCount, kFullTagCount);
  // A note slot of the DeviceObject by tag index; empty for an index that
  // names none.
  auto noteText = [&](int32_t index) -> const char(&)[kNoteTextSize] {
    // Static, because the lambda returns a reference that has to stay valid after it returns.
    static const char kEmpty[kNoteTextSize] = {};
    return index >= 0 && index < kNoteSlotCount ? d.noteTexts[index] : kEmpty;
  };
  qelLog(0, "TVQELClient::writeNotes Flags %x\n", 1);
  qelLog(0, "  new tagorder count %d\n", newCount);
  qelLog(0, "  current countTags %d\n", tagCount);
  qelLog(0, "  current ST table %d\n", d.noteTable);

  // A shorter list cannot be reached by adding, so it needs a new table at once. It also means
  // that in the loop below every i under oldCount lies within the new list.
  bool newTable = newCount < oldCount;
  for (int i = 0; i < oldCount && !newTable; ++i) {
    const int oldNumber = meterSecondEdit_.tagOrder[i];
    qelLog(0, "compare tag order %d vs %d\n", oldNumber, d.noteOrder[i] + 1);
    const std::string_view oldText =
        oldNumber >= 1 && oldNumber <= static_cast<int>(kFullTagCount) ? recordText(tagRecords_[oldNumber - 1].text)
                                                                        : std::string_view();
    // The note now at this place must still be the tag the meter has there.
    const std::string_view newText = recordText(noteText(d.noteOrder[i]));
    qelLog(0, "compare tag text [%s] vs [%s]\n", std::string(oldText).c_str(), std::string(newText).c_str());
    // With meter order 1, 2, 3 and note order 0, 1, 2 the places agree, and a fourth note can be
    // added. Note order 1, 0, 2 compares 1 with 2 at the first place and calls for a new table, as
    // does a changed text under the same number.
    if (oldNumber != d.noteOrder[i] + 1 || oldText != newText) newTable = true;
  }
  // Without an old order the loop above compares nothing, so tags the meter holds outside any
  // order would go unnoticed; the notes then get a table of their own.
  if (oldCount == 0 && tagCount != 0 && newCount != 0) newTable = true;
  if (newTable) qelLog(0, "  new table required 1\n");

  bool changed = false;
  if (newTable) {
    qelLog(0, "  creating new table\n");
    d.noteTable = NextFreeTagTable(d.noteTable);
    // Two passes are needed. The first reads noteTexts through the old order, the second
    // overwrites noteTexts in the new order. With order 2, 0 a single pass would put text 2 into
    // slot 0 and lose text 0 before it was read.
    for (int i = 0; i < newCount; ++i) {
      MeterTag& t = tagRecords_[i];
      const std::string text(recordText(noteText(d.noteOrder[i])));
      t = MeterTag {};
      t.tagTable = static_cast<uint16_t>(d.noteTable);
      t.changeMark = 1;
      t.tagNumber = static_cast<uint16_t>(i + 1);
      setRecordText(t.text, text);
    }
    // Renumbers the DeviceObject to match the new table: afterwards slot i holds the note at place
    // i and the order is 0, 1, 2 and so on.
    for (int i = 0; i < newCount; ++i) {
      setRecordText(d.noteTexts[i], recordText(tagRecords_[i].text));
      d.noteOrder[i] = i;
    }
    if (tagCount != newCount) {
      meterTopEdit_.tagCount = static_cast<uint16_t>(newCount);
      meterTopEdit_.changeMap |= kTopChangeTagCount;
    }
    changed = true;
  } else {
    qelLog(0, "  add to existing table\n");
    const int added = std::max(newCount - oldCount, 0);
    // Checked before any record is edited: the added notes must fit beside the tags the meter
    // already has.
    if (added > static_cast<int>(kFullTagCount) - tagCount) {
      qelLog(0, "too many new tags (max %d current %d new %d)\n", static_cast<int>(kFullTagCount), tagCount, added);
      return refuseNotes();
    }
    int highest = 0;
    for (int j = oldCount; j < newCount; ++j) {
      // An added note keeps its slot: index 4 becomes tag number 5 and fills tagRecords_[4]. An
      // index that gives no valid tag number refuses the notes as a whole.
      const int k = d.noteOrder[j] + 1;
      qelLog(0, "adding note sz %d k %d [%s]\n", added, k, std::string(recordText(noteText(k - 1))).c_str());
      if (k < 1 || k > static_cast<int>(kFullTagCount)) {
        qelLog(0, "  -- bad idx (%d)\n", k);
        return refuseNotes();
      }
      MeterTag& t = tagRecords_[k - 1];
      t = MeterTag {};
      t.tagTable = static_cast<uint16_t>(d.noteTable);
      t.changeMark = 1;
      t.tagNumber = static_cast<uint16_t>(k);
      setRecordText(t.text, recordText(d.noteTexts[k - 1]));
      // Only tables 1 to kNoteTableCount have a row in noteTableTexts, as in processMeterTags,
      // while NextFreeTagTable can give numbers up to 1023.
      if (d.noteTable >= 1 && d.noteTable <= kNoteTableCount)
        setRecordText(d.noteTableTexts[d.noteTable - 1][k - 1], recordText(t.text));
      meterTopEdit_.changeMap |= kTopChangeTagCount;
      highest = std::max(highest, k);
      changed = true;
    }
    if (highest) meterTopEdit_.tagCount = static_cast<uint16_t>(highest);
  }

  // Tag language 15 has the notes follow the meter's language. The record
  // names that language instead; the meter's own 15 is the same choice, so
  // naming it is no change by itself (else every request, the re-read after
  // a refused save too, would write the notes again).
  const int heldLanguage =
      meterSecondEdit_.tagLanguage == kTagLanguageOfMeter ? meterSecondEdit_.language : meterSecondEdit_.tagLanguage;
  // Changes the DeviceObject itself, so from here on it names a real language instead of 15.
  if (d.noteLanguage == kTagLanguageOfMeter) d.noteLanguage = meterSecondEdit_.language;
  changed |= setField(meterSecondEdit_.tagTableNumber, d.noteTable);
  changed |= setField(meterSecondEdit_.tagOrderCount, newCount);
  // Back to the meter's counting from 1; an empty place of -1 becomes 0 again.
  for (int i = 0; i < newCount; ++i) changed |= setField(meterSecondEdit_.tagOrder[i], d.noteOrder[i] + 1);
  changed |= setField(meterSecondEdit_.tagsEnabled, d.notesEnabled);
  // Example: the meter holds 15 with language 3 and the request also says 15. Both sides resolve
  // to 3, so nothing is written for that alone. If a note changed as well, the 3 is stored with
  // it.
  if (changed || d.noteLanguage != heldLanguage) changed |= setField(meterSecondEdit_.tagLanguage, d.noteLanguage);
  if (!changed) {
    qelLog(0, "Tags Unchanged\n");
    return 0;
  }
  // Uses the tag count as just updated, so new tags are included. A failed copy marks the notes as
  // refused, which keeps a half-prepared set from being sent.
  if (copyInTags(meterTopEdit_.tagCount) || copyInTop("writeNotes")) return refuseNotes();
  meterSecondEdit_.changeWord |= kSecondChangeTags;
  return copyInSecond("writeNotes") ? refuseNotes() : 0;
}

// The flag carries the failure on, since a caller may ignore the return value, as restoreMeter
// does. The sendMarkedWrite that ends the request then finds it and fails the whole request.
int TVQELClient::refuseNotes() {
  notesRefused_ = true;
  return kLinkWritePending;
}

// ---------------------------------------------------------------------------
// Reminders

int TVQELClient::writeReminders(int flags) {
  if (int rc = beginWrite("writeReminders", true)) return rc;
  // A call that only prepares just returns the code. A call that ends the request must also
  // complete it, or whoever polls the state would wait for an outcome that does not come.
  if (!meterIsCurrent()) return (flags & 1) ? kLinkNotWritable : refuseAndComplete("writeReminders");
  if (!meterPresent()) return kLinkWritePending;
  const DeviceObject& d = *record_;
  const int count = bounded(d.reminderCount, kReminderCapacity);
  qelLog(0, "TVQELClient::writeReminders flags %x\n", flags);
  qelLog(0, "   nReminderCount %d\n", count);

  // Bit 2 of the flags forces the reminders to be written even when they equal the record.
  bool changed = (flags & 2) != 0;
  // Goes over all slots, not just the used ones: with a count of 2 the other slots are set to 0,
  // so a deleted reminder disappears from the meter too.
  for (int i = 0; i < kReminderCapacity; ++i) {
    MeterReminder& r = reminderRecords_[i];
    const bool used = i < count;
    changed |= setField(r.type, used ? d.reminderType[i] : 0);
    changed |= setField(r.textIndex, used ? d.reminderTextIndex[i] : 0);
    changed |= setField(r.status, used ? d.reminderState[i] : 0);
    changed |= setField(r.hour, used ? d.reminderHour[i] : 0);
    changed |= setField(r.minute, used ? d.reminderMinute[i] : 0);
  }
  if (changed) {
    meterTopEdit_.reminderCount = kFullReminderCount;
    // One difference marks every reminder, and the count above is raised to the full number, so
    // the whole list is written together.
    for (MeterReminder& r : reminderRecords_) r.changeMark = 1;
  }

  const int orderCount = bounded(d.reminderOrderCount, kReminderCapacity);
  changed |= setField(meterSecondEdit_.reminderOrderCount, orderCount);
  qelLog(0, "  NumberRemindersOrder: %d  ", orderCount);
  for (int i = 0; i < orderCount; ++i)
    if (setField(meterSecondEdit_.reminderOrder[i], d.reminderOrder[i])) {
      qelLog(0, " %d", d.reminderOrder[i]);
      changed = true;
    }

  // Custom texts: the first nine slots; the last three hold the meter's
  // standard texts.
  const int customTexts = std::max(d.reminderTextCount - 3, 0);
  // Limits the loop to the number of custom texts: a reminderTextCount of 5 leaves 2 after the
  // three standard ones, so at most two are compared.
  int compared = 0;
  for (int i = 0; i < count && compared < customTexts; ++i) {
    const MeterReminder& r = reminderRecords_[i];
    if (r.type == 0) continue;
    // Text indexes count from 1. A 0 on a reminder in use would address slot -1 below, so the
    // method leaves before anything is copied in.
    if (r.textIndex == 0) {
      qelLog(1, "***** Error Reminder Index 0\n");
      return -1;
    }
    // Indexes above 9 point at the standard texts, which are not written from here.
    if (r.textIndex > 9) continue;
    const int n = r.textIndex - 1;
    changed |= setText(meterSecondEdit_.reminderTexts[n], d.reminderTexts[n]);
    changed |= setField(meterSecondEdit_.reminderTextLanguage[n], d.lang);
    ++compared;
  }

  if (changed) {
    // Empties the first three text slots that no reminder in use points to; slots 4 to 9 are left
    // alone. It runs only within a change because it edits the second record without reporting a
    // change of its own.
    for (int t = 1; t <= 3; ++t) {
      const bool pointedTo = std::any_of(reminderRecords_.begin(), reminderRecords_.end(),
                                         [t](const MeterReminder& r) { return r.type != 0 && r.textIndex == t; });
      if (pointedTo) continue;
      setRecordText(meterSecondEdit_.reminderTexts[t - 1], "");
      meterSecondEdit_.reminderTextLanguage[t - 1] = static_cast<uint8_t>(d.reminderTextLanguage[0]);
    }
    if (int rc = copyInReminders(meterTopEdit_.reminderCount)) return rc;
    meterSecondEdit_.changeWord |= kSecondChangeReminders;
    if (int rc = copyInSecond("writeReminders")) return rc;
  } else {
    qelLog(0, " -- Unchanged\n");
  }
  if (flags & 1) return 0;
  return sendMarkedWrite();
}

// ---------------------------------------------------------------------------
// Weekly pattern: the operation that ends a request

int TVQELClient::writeWktrend(int flags) {
  if (int rc = beginWrite("writeWktrend", true)) return rc;
  if (!meterIsCurrent()) return (flags & 1) ? kLinkNotWritable : refuseAndComplete("writeWktrend");
  if (!record_) return kLinkWritePending;
  const DeviceObject& d = *record_;
  bool changed = setField(meterSecondEdit_.weeklyTrendOn, d.targetOn);
  changed |= setField(meterSecondEdit_.weeklyTrendLow, d.targetLow);
  changed |= setField(meterSecondEdit_.weeklyTrendHigh, d.targetHigh);
  if (changed) {
    meterSecondEdit_.changeWord |= kSecondChangeWeeklyTrend;
    if (int rc = copyInSecond("writeWktrend")) return rc;
  }
  // Sends even when the weekly pattern itself is unchanged, since earlier operations of the
  // request may have left edits in the record set.
  if (flags & 1) return 0;
  return sendMarkedWrite();
}

// ---------------------------------------------------------------------------
// Restore of a backup

int TVQELClient::restoreMeter() {
  if (int rc = beginWrite("restoreMeter", true)) return rc;
  if (!meterIsCurrent()) return refuseAndComplete("restoreMeter");
  if (!record_) return kLinkWritePending;
  meterTopEdit_.changeMap |= kTopChangeInsulinCalcOff;
  // The steps only prepare their records, and their return values are not used: one that fails
  // does not stop the others. Refused notes still fail the restore, through the flag that
  // sendMarkedWrite checks.
  writeProfile();
  // Must come before writeNotes, which replaces note language 15 with the language this step
  // stores in the second record.
  writeMeterSettings();
  writeLogbook();
  writeInsDose();
  writeWktrend(1);
  writeNotes();
  // 3 combines bit 1, prepare only, with bit 2, write the reminders even if they are equal.
  writeReminders(3);

  const DeviceObject& d = *record_;
  MeterSecond& s = meterSecondEdit_;
  // The inverse of the assignments in unpackMeterSecond, field by field. A setting added there has
  // to be added here as well, or a restore leaves it out.
  bool changed = setField(s.activeInsulinCalc, d.insulinCalcActive);
  changed |= setField(s.insulinCalcLock, d.insulinLock1);
  changed |= setField(s.insulinCalcOn, d.insulinLock2);
  changed |= setField(s.insulinCalcSetup1, d.insulinCalcSetup1);
  changed |= setField(s.insulinCalcSetup2, d.insulinCalcSetup2);
  changed |= setField(s.foodUnits, d.foodUnits);
  changed |= setField(s.carbRatioSetting, d.carbRatioPerPeriod);
  changed |= setField(s.servingsRatioSetting, d.servingsRatioPerPeriod);
  for (int i = 0; i < kPeriodValues; ++i) {
    changed |= setField(s.carbRatios[i], d.carbRatio[i]);
    changed |= setField(s.servingsRatios[i], d.servingsRatio[i]);
    changed |= setField(s.bgDrops[i], d.bgDrop[i]);
    changed |= setField(s.bgTargets[i], d.bgTarget[i]);
    changed |= setField(s.bgTargetRangeLow[i], d.bgTargetRangeLow[i]);
    changed |= setField(s.bgTargetRangeHigh[i], d.bgTargetRangeHigh[i]);
  }
  changed |= setField(s.correctionSetup, d.correctionSetup);
  changed |= setField(s.servingsDefinition, d.servingsDefault);
  for (int i = 0; i < 3; ++i) changed |= setField(s.mealCalculator[i], d.mealSettings[i]);
  changed |= setField(s.correctionTargetType, d.correctionType);
  changed |= setField(s.bgDropSetting, d.bgDropPerPeriod);
  changed |= setField(s.bgTargetSetting, d.bgTargetPerPeriod);
  changed |= setField(s.bgTargetRangeSetting, d.bgTargetRangePerPeriod);
  changed |= setField(s.iobStatus, d.iobStatus1);
  changed |= setField(s.insulinDuration, d.iobStatus2);
  if (changed) {
    s.changeWord |= kSecondChangeInsulinCalc;
    copyInSecond("restoreMeter");
  } else {
    qelLog(0, "TVQELClient::restoreMeter -- no changes found\n");
  }
  // Outside the test above, because the earlier steps may have prepared edits even when the
  // calculator settings are equal. Everything goes to the meter in this one write.
  return sendMarkedWrite();
}

// ---------------------------------------------------------------------------
// Firmware

int TVQELClient::StartFirmwareUpdate(size_t length, const uint8_t* image) {
  if (!record_) return -1;
  const int ref = activeClientRef_.load();
  if (!image || length == 0 || ref < 0 || ref >= kQelClientSlotCount) {
    // Nothing to send, or no meter to send it to: the firmware step fails
    // at once, so the caller waiting for it hears the outcome.
    qelLog(0, "TVQELClient::StartFirmwareUpdate -- no %s\n", image && length ? "meter" : "image");
    // The result is stored before the failed state, and the exchange state is published last, so a
    // reader that sees the failure finds its result in place.
    record_->StoreFirmwareResult(-1);
    record_->StoreFirmwareState(kFirmwareFailed);
    publishState(kStateResultReady);
    return -1;
  }
  // All three values are set before the send. Stored afterwards, they could overwrite an outcome
  // the connection thread had already reported.
  record_->StoreFirmwareState(kFirmwareRunning);
  record_->StoreFirmwareResult(0);
  publishState(kStateResultReady);
  return sendFirmwareUpdate(ref, image, length);
}
