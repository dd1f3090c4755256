/*
 * Reads header fields and change words out of records in wire form, and encodes a set's records
 * back into that form. Multi-byte values are little-endian and assembled byte by byte, so records
 * need no alignment. The scanner keeps its place between feeds, while forEachRecordOfSet passes
 * one reused buffer to a callback. Functions that take a set accept null.
 */
#include "server/core/record_view.h"

#include <span>

#include "server/common/qel_records.h"

namespace {

uint32_t getU32(const uint8_t* p) {
  // Each byte is widened before its shift, since p[3] << 24 on a plain int would overflow from 128
  // up.
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

// Encodes each record into one buffer in turn and hands its bytes on.
template <class R>
int emit(const R& record, uint8_t* buffer, const std::function<int(const uint8_t*)>& fn) {
  encodeMeterRecord(record, std::span<uint8_t>(buffer, R::kSize));
  return fn(buffer);
}

template <class R>
int emitArray(const R* array, uint32_t count, uint8_t* buffer, const std::function<int(const uint8_t*)>& fn) {
  for (uint32_t i = 0; i < count; ++i)
    if (int rc = emit(array[i], buffer, fn)) return rc;
  return 0;
}

}  // namespace

void RecordTypeScanner::feed(const uint8_t* bytes, size_t n) {
  for (size_t i = 0; i < n && !stopped_; ++i, ++pos_) {
    // A header counts only when more than a header's bytes are left.
    if (pos_ < next_ || total_ - next_ <= kHeader) continue;
    // A header split between two feeds is gathered here. With total_ 20 and a first size of 8, it
    // completes at pos_ 5, next_ becomes 8, and bytes 6 and 7 are skipped.
    header_[pos_ - next_] = bytes[i];
    if (pos_ - next_ + 1 < kHeader) continue;
    mask_ |= 1u << (recordTypeOf(header_) & 31);
    uint16_t size = recordSizeOf(header_);
    // A size below kHeader must end the walk: with size 0, next_ would stay put and the next byte
    // would index past header_.
    if (size < kHeader || size > total_ - next_) stopped_ = true;
    next_ += size;
  }
}

uint16_t recordSizeOf(const uint8_t* record) { return static_cast<uint16_t>(record[0] | record[1] << 8); }
uint16_t recordTypeOf(const uint8_t* record) { return static_cast<uint16_t>(record[2] | record[3] << 8); }

uint32_t topChangeMap(const uint8_t* meterTop) { return getU32(meterTop + offsetof(MeterTop, changeMap)); }
uint32_t secondChangeWord(const uint8_t* meterSecond) {
  return getU32(meterSecond + offsetof(MeterSecond, changeWord));
}
uint32_t secondChangeWord2(const uint8_t* meterSecond) {
  return getU32(meterSecond + offsetof(MeterSecond, changeWord2));
}

std::string meterSerialOf(const MeterCollection* set) {
  if (!set || !set->top) return {};
  return std::string(recordText(set->top->serial));
}

uint16_t meterTypeOf(const MeterCollection* set) { return set && set->top ? set->top->meterType : 0; }

bool hasMeterTop(const MeterCollection* set) { return set && set->top; }

int forEachRecordOfSet(const MeterCollection* set, bool partial, const std::function<int(const uint8_t*)>& fn) {
  if (!set || !set->top) return 0;
  // Each record overwrites the one before, so fn must use or copy the bytes before it returns. No
  // record type sent through here may have a kSize above kMeterSecondSize.
  thread_local uint8_t buffer[kMeterSecondSize];
  if (int rc = emit(*set->top, buffer, fn)) return rc;
  if (partial) return 0;
  if (set->second)
    if (int rc = emit(*set->second, buffer, fn)) return rc;
  if (int rc = emitArray(set->results, meterResultCount(set), buffer, fn)) return rc;
  if (int rc = emitArray(set->events, meterEventCount(set), buffer, fn)) return rc;
  if (int rc = emitArray(set->tags, meterTagCount(set), buffer, fn)) return rc;
  if (int rc = emitArray(set->reminders, meterReminderCount(set), buffer, fn)) return rc;
  return emitArray(set->tagTables, meterTagTableCount(set), buffer, fn);
}

void clearTopAndSecondChanges(MeterCollection* set) {
  if (!set) return;
  if (set->top) set->top->changeMap = 0;
  if (set->second) {
    set->second->changeWord = 0;
    set->second->changeWord2 = 0;
  }
}
