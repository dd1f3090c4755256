#pragma once
// What the server core reads of records and record sets.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

struct MeterCollection;

// Header fields of a record in wire form.
uint16_t recordSizeOf(const uint8_t* record);
uint16_t recordTypeOf(const uint8_t* record);

// The mask of record types (bit 1 << type, types taken modulo 32) in a
// write request's records, which may arrive in pieces: the records are
// walked by their own sizes up to the first malformed one; a record cut
// short still names its type (its answer is owed too).
class RecordTypeScanner {
 public:
  explicit RecordTypeScanner(size_t total) : total_(total) {}
  void feed(const uint8_t* bytes, size_t n);
  uint32_t mask() const { return mask_; }

 private:
  static constexpr size_t kHeader = 6;
  size_t total_;
  size_t pos_ = 0;       // bytes fed so far
  size_t next_ = 0;      // where the next record begins
  uint8_t header_[kHeader] = {};
  bool stopped_ = false;
  uint32_t mask_ = 0;
};

// Change marks of records in wire form.
uint32_t topChangeMap(const uint8_t* meterTop);
uint32_t secondChangeWord(const uint8_t* meterSecond);
uint32_t secondChangeWord2(const uint8_t* meterSecond);

// The set's MeterTop serial number ("" when the set has no MeterTop).
std::string meterSerialOf(const MeterCollection* set);
// The MeterTop's meter type (0 when the set has no MeterTop).
uint16_t meterTypeOf(const MeterCollection* set);
bool hasMeterTop(const MeterCollection* set);

// Calls fn for the records of a read answer, in order: the MeterTop; unless
// partial, the MeterSecond when present, then the results, events, tags,
// reminders and tag tables, as many of each as the MeterTop counts but never
// more than the set holds. Stops at the first nonzero result of fn and
// returns it; 0 when every call returned 0 (or the set has no MeterTop).
int forEachRecordOfSet(const MeterCollection* set, bool partial, const std::function<int(const uint8_t*)>& fn);

// Clears the MeterTop change map and both MeterSecond change words.
void clearTopAndSecondChanges(MeterCollection* set);
