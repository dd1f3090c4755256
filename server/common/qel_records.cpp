/*
 * Converts meter records between fixed little-endian bytes and structs, and gathers a stream of
 * them into one MeterCollection. One field list per record layout drives both encoding and
 * decoding, so the two directions stay in step. parseMeterRecords walks the stream twice: first to
 * check its shape and count the types, then, after one allocation sized by those counts, to decode
 * each record into its slot and log it as the mode asks. A mark in the set tells the free
 * functions how it was allocated. Counts in the top record, capped by the array capacities, decide
 * how much of a set is encoded again.
 */
#include "server/common/qel_records.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <new>
#include <type_traits>

#include "server/common/qel_common.h"

namespace {

// ---------------------------------------------------------------------------
// Field lists. Each record type lists every field after the header with its
// byte offset; the codec writes and reads exactly these, little-endian. The
// lists cover every byte of the record once (the tests check this).

template <class R, class T>
concept RecordOf = std::is_same_v<std::remove_const_t<R>, T>;

// R is deduced as const MeterTop when encoding and as MeterTop when decoding, which is why
// RecordOf strips const. The numbers are offsets from the start of the record, header included,
// and an array runs up to the next offset: serial fills bytes 6 to 19 because hour sits at 20. A
// changed member type or size must be matched here.
template <class R, class V>
  requires RecordOf<R, MeterTop>
void visitFields(R& r, V&& v) {
  v(6, r.serial);
  v(20, r.hour);
  v(21, r.minute);
  v(22, r.clockType);
  v(23, r.reserved23);
  v(24, r.year);
  v(26, r.month);
  v(27, r.day);
  v(28, r.dateSource);
  v(29, r.reserved29);
  v(32, r.resultCount);
  v(36, r.eventCount);
  v(40, r.tagCount);
  v(42, r.reminderCount);
  v(44, r.swVersion);
  v(76, r.meterType);
  v(78, r.reserved78);
  v(80, r.capabilities);
  v(84, r.changeMap);
  v(88, r.family);
  v(89, r.swVersionExtra);
  v(90, r.reserved90);
  v(92, r.pcDateTime.year);
  v(94, r.pcDateTime.month);
  v(95, r.pcDateTime.day);
  v(96, r.pcDateTime.hour);
  v(97, r.pcDateTime.minute);
  v(98, r.pcDateTime.second);
  v(99, r.pcDateTime.reserved);
  v(100, r.tagTableCount);
  v(102, r.reserved102);
}

// The single-byte arrays are moved whole, so their lengths must fit the gaps exactly:
// languageCodes at 263 and languageValues at 295 are 32 bytes each, and customTheme takes
// everything from 332 up to 13660.
template <class R, class V>
  requires RecordOf<R, MeterSecond>
void visitFields(R& r, V&& v) {
  v(6, r.patientName1);
  v(65, r.patientName2);
  v(124, r.patientName3);
  v(133, r.patientId);
  v(262, r.languageCount);
  v(263, r.languageCodes);
  v(295, r.languageValues);
  v(327, r.language);
  v(328, r.theme);
  v(329, r.reserved329);
  v(330, r.customThemeSize);
  v(332, r.customTheme);
  v(13660, r.reserved13660);
  v(13662, r.tagTableNumber);
  v(13664, r.tagOrder);
  v(13675, r.tagOrderCount);
  v(13676, r.tagLanguage);
  v(13677, r.tagsEnabled);
  v(13678, r.reserved13678);
  v(13680, r.noteSound);
  v(13681, r.reminderOrderCount);
  v(13682, r.reminderOrder);
  v(13694, r.reminderTextLanguage);
  v(13706, r.reminderTexts);
  v(13958, r.weeklyTrendOn);
  v(13959, r.weeklyTrendHour);
  v(13960, r.weeklyTrendMinute);
  v(13961, r.weeklyTrendSecond);
  v(13962, r.weeklyTrendYear);
  v(13964, r.weeklyTrendMonth);
  v(13965, r.weeklyTrendDay);
  v(13966, r.weeklyTrendHigh);
  v(13967, r.weeklyTrendLow);
  v(13968, r.foodUnits);
  v(13969, r.carbRatioSetting);
  v(13970, r.carbRatios);
  v(13975, r.servingsRatioSetting);
  v(13976, r.servingsRatios);
  v(13981, r.servingsDefinition);
  v(13982, r.correctionSetup);
  v(13983, r.mealCalculator);
  v(13986, r.insulinDoseIncrement);
  v(13987, r.insulinCalcLock);
  v(13988, r.insulinCalcOn);
  v(13989, r.insulinCalcSetup1);
  v(13990, r.insulinCalcSetup2);
  v(13991, r.activeInsulinCalc);
  v(13992, r.iobStatus);
  v(13993, r.insulinDuration);
  v(13994, r.correctionTargetType);
  v(13995, r.glucoseUnits);
  v(13996, r.reserved13996);
  v(13997, r.bgDropSetting);
  v(13998, r.bgDrops);
  v(14003, r.bgTargetSetting);
  v(14004, r.bgTargets);
  v(14009, r.bgTargetRangeSetting);
  v(14010, r.bgTargetRangeLow);
  v(14015, r.bgTargetRangeHigh);
  v(14020, r.firstStart);
  v(14021, r.buttonSound);
  v(14022, r.insulinLogOn);
  v(14023, r.insulinLogLong);
  v(14024, r.reserved14024);
  v(14032, r.changeWord);
  v(14036, r.changeWord2);
  v(14040, r.reserved14040);
}

// Results and events share one layout and so one list. A field added for just one of them would
// need the list split, since both types must have every member named here.
template <class R, class V>
  requires(RecordOf<R, MeterResult> || RecordOf<R, MeterEvent>)
void visitFields(R& r, V&& v) {
  v(6, r.recordNumber);
  v(8, r.kind);
  v(9, r.changeMark);
  v(10, r.hour);
  v(11, r.minute);
  v(12, r.year);
  v(14, r.month);
  v(15, r.day);
  v(16, r.reserved16);
  v(18, r.common8);
  v(19, r.data);
}

template <class R, class V>
  requires RecordOf<R, MeterTag>
void visitFields(R& r, V&& v) {
  v(6, r.tagTable);
  v(8, r.reserved8);
  v(9, r.changeMark);
  v(10, r.tagNumber);
  v(12, r.text);
  v(33, r.reserved33);
}

template <class R, class V>
  requires RecordOf<R, MeterReminder>
void visitFields(R& r, V&& v) {
  v(6, r.order);
  v(7, r.type);
  v(8, r.textIndex);
  v(10, r.status);
  v(11, r.hour);
  v(12, r.minute);
  v(13, r.language);
  v(14, r.reserved14);
  v(16, r.changeMark);
  v(17, r.text);
}

// The texts are one block of 11 names of 21 bytes: 22 + 11 * 21 = 253, where the reserved bytes
// begin.
template <class R, class V>
  requires RecordOf<R, MeterTagTable>
void visitFields(R& r, V&& v) {
  v(6, r.tableNumber);
  v(8, r.tagMask);
  v(10, r.tableValue);
  v(11, r.tagStates);
  v(22, r.texts);
  v(253, r.reserved253);
}

// Writes fields into a buffer of the record's size.
struct FieldWriter {
  // Not owned, and no offset is checked against its end. The buffer must have room for the whole
  // record before the first field is written; encodeRecord makes sure of that.
  uint8_t* buf;
  void operator()(size_t at, uint8_t v) const { buf[at] = v; }
  void operator()(size_t at, uint16_t v) const {
    buf[at] = static_cast<uint8_t>(v);
    buf[at + 1] = static_cast<uint8_t>(v >> 8);
  }
  // Shifting byte by byte gives the same order on any host and needs no alignment: 0x12345678 is
  // stored as 78 56 34 12.
  void operator()(size_t at, uint32_t v) const {
    for (int i = 0; i < 4; ++i) buf[at + i] = static_cast<uint8_t>(v >> (8 * i));
  }
  template <class A>
    requires std::is_array_v<A>
  void operator()(size_t at, const A& a) const {
    // A raw copy keeps the byte order of the host, so arrays of wider elements are refused at
    // compile time. remove_all_extents lets an array of texts through as well.
    static_assert(sizeof(std::remove_all_extents_t<A>) == 1);
    std::memcpy(buf + at, &a, sizeof a);
  }
};

// Reads fields from a buffer of the record's size.
struct FieldReader {
  // Must cover the full record size, since fields are read without a length check. decodeRecord
  // meets this by passing its padded copy instead of the caller's bytes.
  const uint8_t* buf;
  void operator()(size_t at, uint8_t& v) const { v = buf[at]; }
  // The overload is picked by the member's exact type, because a non-const reference does not bind
  // through a conversion. The type in the struct therefore decides how many bytes are read.
  void operator()(size_t at, uint16_t& v) const { v = static_cast<uint16_t>(buf[at] | buf[at + 1] << 8); }
  void operator()(size_t at, uint32_t& v) const {
    v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(buf[at + i]) << (8 * i);
  }
  template <class A>
    requires std::is_array_v<A>
  void operator()(size_t at, A& a) const {
    static_assert(sizeof(std::remove_all_extents_t<A>) == 1);
    std::memcpy(&a, buf + at, sizeof a);
  }
};

// The header is built from the type's constants and not from the struct, so a record that was
// decoded with an odd size or version is encoded again with the expected ones.
void writeHeader(uint8_t* buf, uint16_t size, uint16_t type) {
  FieldWriter w {buf};
  w(0, size);
  w(2, type);
  w(4, kMeterRecordVersion);
}

uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// Writes exactly R::kSize bytes and leaves any further bytes of out alone. When out is too small
// it returns false before touching anything.
template <class R>
bool encodeRecord(const R& r, std::span<uint8_t> out) {
  if (out.size() < R::kSize) return false;
  std::memset(out.data(), 0, R::kSize);
  writeHeader(out.data(), R::kSize, R::kType);
  visitFields(r, FieldWriter {out.data()});
  return true;
}

// Needs a whole header and a matching type, but does not compare the size or version fields;
// parseMeterRecords reports those. Bytes beyond R::kSize are ignored. The field lists start after
// the header, so the header of the result comes from R {} and not from the input.
template <class R>
bool decodeRecord(std::span<const uint8_t> bytes, R* out) {
  if (!out || bytes.size() < kMeterRecordHeaderSize || le16(bytes.data() + 2) != R::kType) return false;
  // A short record is read from a zero-padded copy, so no field is read
  // beyond the bytes given.
  uint8_t buf[R::kSize] = {};
  // With 20 bytes given for a larger record, bytes 0 to 19 are copied and every field beyond them
  // decodes as zero.
  std::memcpy(buf, bytes.data(), std::min<size_t>(bytes.size(), R::kSize));
  *out = R {};
  visitFields(*out, FieldReader {buf});
  return true;
}

// The text of a field as an argument for "%.*s".
template <size_t N>
int textLen(const char (&field)[N]) {
  // The precision of "%.*s" must be an int. It is needed because a text may fill its field with no
  // NUL at the end, where a plain "%s" would read on into the next field.
  return static_cast<int>(recordText(field).size());
}

}  // namespace

// ---------------------------------------------------------------------------
// Sizes

uint16_t meterRecordSize(uint16_t type) {
  // Zero means the type is unknown. No valid record can have that size, as the header alone takes
  // 6 bytes.
  switch (type) {
    case kMeterTopRecord: return kMeterTopSize;
    case kMeterSecondRecord: return kMeterSecondSize;
    case kMeterResultRecord: return kMeterResultSize;
    case kMeterEventRecord: return kMeterEventSize;
    case kMeterTagRecord: return kMeterTagSize;
    case kMeterReminderRecord: return kMeterReminderSize;
    case kMeterTagTableRecord: return kMeterTagTableSize;
    default: return 0;
  }
}

const char* meterRecordName(uint16_t type) {
  switch (type) {
    case kMeterTopRecord: return "MeterTop";
    case kMeterSecondRecord: return "MeterSecond";
    case kMeterResultRecord: return "MeterResult";
    case kMeterEventRecord: return "MeterEvent";
    case kMeterTagRecord: return "MeterTag";
    case kMeterReminderRecord: return "MeterReminder";
    case kMeterTagTableRecord: return "MeterTagTable";
    default: return "unknown";
  }
}

// ---------------------------------------------------------------------------
// Codec

bool decodeMeterRecord(std::span<const uint8_t> b, MeterTop* out) { return decodeRecord(b, out); }
bool decodeMeterRecord(std::span<const uint8_t> b, MeterSecond* out) { return decodeRecord(b, out); }
bool decodeMeterRecord(std::span<const uint8_t> b, MeterResult* out) { return decodeRecord(b, out); }
bool decodeMeterRecord(std::span<const uint8_t> b, MeterEvent* out) { return decodeRecord(b, out); }
bool decodeMeterRecord(std::span<const uint8_t> b, MeterTag* out) { return decodeRecord(b, out); }
bool decodeMeterRecord(std::span<const uint8_t> b, MeterReminder* out) { return decodeRecord(b, out); }
bool decodeMeterRecord(std::span<const uint8_t> b, MeterTagTable* out) { return decodeRecord(b, out); }

bool encodeMeterRecord(const MeterTop& r, std::span<uint8_t> out) { return encodeRecord(r, out); }
bool encodeMeterRecord(const MeterSecond& r, std::span<uint8_t> out) { return encodeRecord(r, out); }
bool encodeMeterRecord(const MeterResult& r, std::span<uint8_t> out) { return encodeRecord(r, out); }
bool encodeMeterRecord(const MeterEvent& r, std::span<uint8_t> out) { return encodeRecord(r, out); }
bool encodeMeterRecord(const MeterTag& r, std::span<uint8_t> out) { return encodeRecord(r, out); }
bool encodeMeterRecord(const MeterReminder& r, std::span<uint8_t> out) { return encodeRecord(r, out); }
bool encodeMeterRecord(const MeterTagTable& r, std::span<uint8_t> out) { return encodeRecord(r, out); }

// Returns false both at a clean end and on an error, so the caller must look at error() after the
// loop. An error sticks: the position stays put and later calls return false again. On success the
// view points into the stream, which must outlive it.
bool MeterRecordWalker::next(MeterRecordView& out) {
  if (error_ != MeterStreamError::None || pos_ >= stream_.size()) return false;
  size_t left = stream_.size() - pos_;
  const uint8_t* p = stream_.data() + pos_;
  // Checked before the size field is read, so that leftover bytes too few for a header are
  // reported and not read past.
  if (left < kMeterRecordHeaderSize) {
    error_ = MeterStreamError::Truncated;
    errorOffset_ = pos_;
    return false;
  }
  uint16_t size = le16(p);
  // Besides being malformed, a size of 0 would leave the position where it is and make the
  // caller's loop endless.
  if (size < kMeterRecordHeaderSize) {
    error_ = MeterStreamError::BadSize;
    errorOffset_ = pos_;
    return false;
  }
  // A record that states 32 bytes when 10 are left ends the walk here, with errorOffset at the
  // start of that record. Below this check the whole record is known to be present.
  if (size > left) {
    error_ = MeterStreamError::Truncated;
    errorOffset_ = pos_;
    return false;
  }
  out.offset = pos_;
  out.size = size;
  out.type = le16(p + 2);
  out.version = le16(p + 4);
  out.bytes = stream_.subspan(pos_, size);
  pos_ += size;
  return true;
}

// ---------------------------------------------------------------------------
// MeterCollection

namespace {

// Marks kept in MeterCollection::allocation. kOneBlock means the header and all records share one
// allocation; kPieces means each array has its own and the header belongs to the caller. Freeing a
// set the wrong way would hand QelFree pointers it never gave out.
enum : uint32_t { kOneBlock = 0x51454C31, kPieces = 0x51454C32 };

// Byte offsets of the parts of a one-block set, and its total size.
struct BlockLayout {
  size_t top = 0, second = 0, results = 0, events = 0, tags = 0, reminders = 0, tagTables = 0, total = 0;
};

// Lays the parts end to end behind the MeterCollection header, in the order of the take calls. A
// part with a count of zero gets the same offset as the part after it, so an offset alone does not
// show that a part exists.
BlockLayout layoutBlock(bool withTop, bool withSecond, uint32_t results, uint32_t events, uint32_t tags,
                        uint32_t reminders, uint32_t tagTables) {
  // Every record after the header needs at most the header's alignment, and
  // all record sizes are even, so the parts need no padding between them.
  static_assert(sizeof(MeterCollection) % alignof(MeterTop) == 0 && alignof(MeterTop) >= alignof(MeterSecond));
  // The even record sizes keep the 2-byte aligned arrays aligned wherever the previous one ends,
  // and the multiples of 4 do the same for what follows the top and second records. A new record
  // type with stricter alignment would need padding in layoutBlock.
  static_assert(alignof(MeterResult) <= 2 && alignof(MeterTag) <= 2 && alignof(MeterReminder) <= 2 &&
                alignof(MeterTagTable) <= 2 && kMeterTopSize % 4 == 0 && kMeterSecondSize % 4 == 0);
  BlockLayout l;
  size_t at = sizeof(MeterCollection);
  auto take = [&at](size_t count, size_t size) {
    size_t begin = at;
    at += count * size;  // 32-bit counts times sizes below 2^14: no overflow in 64 bits
    return begin;
  };
  l.top = take(withTop ? 1 : 0, kMeterTopSize);
  l.second = take(withSecond ? 1 : 0, kMeterSecondSize);
  l.results = take(results, kMeterResultSize);
  l.events = take(events, kMeterEventSize);
  l.tags = take(tags, kMeterTagSize);
  l.reminders = take(reminders, kMeterReminderSize);
  l.tagTables = take(tagTables, kMeterTagTableSize);
  l.total = at;
  return l;
}

template <class R>
R* placeRecords(uint8_t* block, size_t offset, uint32_t count) {
  // Returning null keeps an empty part from aliasing its neighbour, whose offset it shares.
  if (count == 0) return nullptr;
  auto* first = reinterpret_cast<R*>(block + offset);
  // The pointer steps by sizeof(R) while layoutBlock counted in kSize, so the two must be equal
  // for the parts not to overlap.
  for (uint32_t i = 0; i < count; ++i) new (first + i) R {};
  return first;
}

// Makes the single allocation, constructs the header at its start and points each member into the
// same block. Only the capacities are filled in; the counts live in the top record, which is left
// as MeterTop {}. Returns null when memory runs out.
MeterCollection* allocBlock(bool withTop, bool withSecond, uint32_t results, uint32_t events, uint32_t tags,
                            uint32_t reminders, uint32_t tagTables) {
  BlockLayout l = layoutBlock(withTop, withSecond, results, events, tags, reminders, tagTables);
  auto* block = static_cast<uint8_t*>(QelAlloc(l.total));
  if (!block) {
    qelLog(1, "QelAlloc error MeterCollection\n");
    return nullptr;
  }
  auto* set = new (block) MeterCollection {};
  set->allocation = kOneBlock;
  if (withTop) set->top = placeRecords<MeterTop>(block, l.top, 1);
  if (withSecond) set->second = placeRecords<MeterSecond>(block, l.second, 1);
  set->resultCapacity = results;
  set->eventCapacity = events;
  set->tagCapacity = tags;
  set->reminderCapacity = reminders;
  set->tagTableCapacity = tagTables;
  set->results = placeRecords<MeterResult>(block, l.results, results);
  set->events = placeRecords<MeterEvent>(block, l.events, events);
  set->tags = placeRecords<MeterTag>(block, l.tags, tags);
  set->reminders = placeRecords<MeterReminder>(block, l.reminders, reminders);
  set->tagTables = placeRecords<MeterTagTable>(block, l.tagTables, tagTables);
  return set;
}

template <class R>
R* takeRecords(uint32_t count) {
  auto* p = static_cast<R*>(QelAlloc(size_t {count} * sizeof(R)));
  if (!p) return nullptr;
  for (uint32_t i = 0; i < count; ++i) new (p + i) R {};
  return p;
}

// A set without a top record has no stated counts, so it yields 0 even when its arrays hold
// records. Otherwise the smaller number wins: 50 stated with room for 20 gives 20.
uint32_t bounded(const MeterCollection* set, uint32_t count, uint32_t capacity) {
  return set && set->top ? std::min(count, capacity) : 0;
}

}  // namespace

MeterCollection* allocMeterCollection(bool withSecond, uint32_t results, uint32_t events, uint32_t reminders,
                                      uint32_t tags, uint32_t tagTables) {
  // The arguments change order here: this function takes reminders before tags, allocBlock takes
  // tags before reminders. All are uint32_t, so the compiler would not notice a mix-up.
  return allocBlock(true, withSecond, results, events, tags, reminders, tagTables);
}

// Fills a header the caller owns with separately allocated arrays of the full counts. The header
// is overwritten first, so pieces it already held must be freed by the caller beforehand. Tag
// tables are not allocated and their capacity stays unset. On failure the header is left empty and
// null is returned.
MeterCollection* allocQelData(MeterCollection* header) {
  if (!header) return nullptr;
  *header = MeterCollection {};
  header->allocation = kPieces;
  header->top = takeRecords<MeterTop>(1);
  if (!header->top) {
    qelLog(1, "malloc error MeterTop\n");
    *header = MeterCollection {};
    return nullptr;
  }
  header->second = takeRecords<MeterSecond>(1);
  header->results = takeRecords<MeterResult>(kFullResultCount);
  header->events = takeRecords<MeterEvent>(kFullEventCount);
  header->tags = takeRecords<MeterTag>(kFullTagCount);
  header->reminders = takeRecords<MeterReminder>(kFullReminderCount);
  // All five are tried before this one check, so a failure can leave some allocated. freeQelData
  // releases those, and it can do so because the mark was set at the start.
  if (!header->second || !header->results || !header->events || !header->tags || !header->reminders) {
    qelLog(1, "malloc error allocQelData\n");
    freeQelData(header);
    return nullptr;
  }
  header->resultCapacity = kFullResultCount;
  header->eventCapacity = kFullEventCount;
  header->tagCapacity = kFullTagCount;
  header->reminderCapacity = kFullReminderCount;
  return header;
}

// Releases the arrays but not the header, which stays with the caller. Sets with another mark are
// left alone. Resetting the header at the end drops the mark, so a second call does nothing.
void freeQelData(MeterCollection* header) {
  if (!header || header->allocation != kPieces) return;
  QelFree(header->top);
  QelFree(header->second);
  QelFree(header->results);
  QelFree(header->events);
  QelFree(header->tags);
  QelFree(header->reminders);
  QelFree(header->tagTables);
  *header = MeterCollection {};
}

// Accepts both kinds of set and picks the way to free by the mark. For kPieces only the arrays go,
// as the header was not allocated here.
void freeMeterCollection(MeterCollection* set) {
  if (!set) return;
  if (set->allocation == kPieces) {
    freeQelData(set);
    return;
  }
  // An unrecognised mark means the pointer did not come from these allocators, so the memory is
  // logged and left as it is.
  if (set->allocation != kOneBlock) {
    qelLog(1, "freeMeterCollection: not a record set\n");
    return;
  }
  // Done while the memory still belongs to the set; the records live in the same block, so the one
  // QelFree below ends them too.
  set->allocation = 0;
  QelFree(set);
}

// This and the four functions like it give the number of entries that may be read. They accept
// null and never exceed the capacity, so loops should use them and not the raw field in the top
// record.
uint32_t meterResultCount(const MeterCollection* s) {
  return bounded(s, s && s->top ? s->top->resultCount : 0, s ? s->resultCapacity : 0);
}
uint32_t meterEventCount(const MeterCollection* s) {
  return bounded(s, s && s->top ? s->top->eventCount : 0, s ? s->eventCapacity : 0);
}
uint32_t meterTagCount(const MeterCollection* s) {
  return bounded(s, s && s->top ? s->top->tagCount : 0, s ? s->tagCapacity : 0);
}
uint32_t meterReminderCount(const MeterCollection* s) {
  return bounded(s, s && s->top ? s->top->reminderCount : 0, s ? s->reminderCapacity : 0);
}
uint32_t meterTagTableCount(const MeterCollection* s) {
  return bounded(s, s && s->top ? s->top->tagTableCount : 0, s ? s->tagTableCapacity : 0);
}

// Writes the top record, the second if there is one, then the arrays in a fixed order, each up to
// its bounded count. Without a top record the result is empty, since nothing says how many entries
// are in use. Records beyond the stated counts are left out.
std::vector<uint8_t> encodeMeterCollection(const MeterCollection* set) {
  std::vector<uint8_t> out;
  if (!set || !set->top) return out;
  uint32_t results = meterResultCount(set), events = meterEventCount(set), tags = meterTagCount(set),
           reminders = meterReminderCount(set), tagTables = meterTagTableCount(set);
  out.reserve(kMeterTopSize + (set->second ? kMeterSecondSize : 0) + size_t {results} * kMeterResultSize +
              size_t {events} * kMeterEventSize + size_t {tags} * kMeterTagSize +
              size_t {reminders} * kMeterReminderSize + size_t {tagTables} * kMeterTagTableSize);
  appendMeterRecord(out, *set->top);
  if (set->second) appendMeterRecord(out, *set->second);
  for (uint32_t i = 0; i < results; ++i) appendMeterRecord(out, set->results[i]);
  for (uint32_t i = 0; i < events; ++i) appendMeterRecord(out, set->events[i]);
  for (uint32_t i = 0; i < tags; ++i) appendMeterRecord(out, set->tags[i]);
  for (uint32_t i = 0; i < reminders; ++i) appendMeterRecord(out, set->reminders[i]);
  for (uint32_t i = 0; i < tagTables; ++i) appendMeterRecord(out, set->tagTables[i]);
  return out;
}

// ---------------------------------------------------------------------------
// Parsing

namespace {

// Sets the error and replaces any message, unlike note. The status is optional throughout the
// parser, so null is accepted here and the callers need not test it.
void fail(MeterParseStatus* status, MeterStreamError error, size_t offset, std::string message) {
  if (!status) return;
  status->error = error;
  status->errorOffset = offset;
  status->message = std::move(message);
}

// Keeps the first message only. Mismatches do not stop a parse, so the status text describes the
// earliest one while its counters show how many there were.
void note(MeterParseStatus* status, std::string message) {
  if (status && status->message.empty()) status->message = std::move(message);
}

std::string walkErrorText(const MeterRecordWalker& w, size_t length) {
  char text[160];
  size_t at = w.errorOffset();
  switch (w.error()) {
    case MeterStreamError::BadSize:
      std::snprintf(text, sizeof text, "record at byte %zu has a size field below 6", at);
      break;
    default:
      std::snprintf(text, sizeof text, "record at byte %zu reaches past the end of the %zu bytes", at, length);
      break;
  }
  return text;
}

void logResultLine(const MeterResult& r) {
  char line[160];
  // The line starts with five small numbers and fixed text, far below 160 characters, so n stays
  // inside the buffer and sizeof line - n cannot wrap around.
  int n = std::snprintf(line, sizeof line, "--MeterResult (Y %d M %d D %d Time %d:%d)  ", r.year, r.month, r.day,
                        r.hour, r.minute);
  if (r.kind == kResultKindTest) {
    n += std::snprintf(line + n, sizeof line - n, "%s %d%s\n", r.ketoneFlag() ? "K" : "G", r.value(),
                       r.controlFlag() ? " Ctrl" : "");
  } else {
    std::snprintf(line + n, sizeof line - n, "Type %d  Value %d\n", r.kind, r.value());
  }
  qelLog(0, "%s", line);
}

void logTagTableCommands(const MeterTagTable& t) {
  for (int i = 0; i < 11; ++i) {
    std::string_view text = recordText(t.texts[i]);
    // Tag numbers in the command start at 1, so texts[0] is printed as tag 1. Empty texts are
    // skipped without shifting the numbers of the rest.
    if (!text.empty())
      qelLog(0, "$settag,%d,%d,%.*s\n", t.tableNumber, i + 1, static_cast<int>(text.size()), text.data());
  }
}

// A difference is only reported, never fatal: the count goes up by one per kind of record, not per
// missing record. parseMeterRecords lowers the stated count afterwards.
void checkCount(MeterParseStatus* status, const char* what, uint32_t stated, uint32_t found) {
  if (stated == found) return;
  qelLog(1, "  %s count mismatch (Rep %u  Act %u)\n", what, stated, found);
  if (status) ++status->countMismatches;
  char text[120];
  std::snprintf(text, sizeof text, "MeterTop states %u %s records, the stream holds %u", stated, what, found);
  note(status, text);
}

}  // namespace

// Returns a one-block set that the caller must release with freeMeterCollection, or null when the
// stream is empty, malformed, holds an unknown type or memory runs out. Wrong sizes, versions and
// counts still give a set and show up in status. Modes other than kParseLogAll and kParseDumpMeter
// log only the problems.
MeterCollection* parseMeterRecords(const uint8_t* bytes, size_t length, int mode, MeterParseStatus* status) {
  if (status) *status = MeterParseStatus {};
  if (!bytes || length == 0) {
    qelLog(1, "  record length error (0)\n");
    fail(status, MeterStreamError::Empty, 0, "no records: the stream is empty");
    return nullptr;
  }
  std::span<const uint8_t> stream(bytes, length);

  // First pass: the stream's shape, without trusting anything past its end.
  uint32_t counts[8] = {};
  bool haveTop = false, haveSecond = false;
  {
    MeterRecordWalker w(stream);
    MeterRecordView rec;
    while (w.next(rec)) {
      // This must come before the increment below: counts has 8 entries, indexed directly by types
      // 1 to 7, and a type from the stream can be as high as 65535.
      if (rec.type < kMeterTopRecord || rec.type > kMeterTagTableRecord) {
        qelLog(1, "unknown record type %d  Size %d\n", rec.type, rec.size);
        qelLog(1, "  at %zu\n", rec.offset);
        char text[120];
        std::snprintf(text, sizeof text, "unknown record type %u at byte %zu", rec.type, rec.offset);
        fail(status, MeterStreamError::UnknownType, rec.offset, text);
        return nullptr;
      }
      ++counts[rec.type];
    }
    if (w.error() != MeterStreamError::None) {
      qelLog(1, "  record length error (%zu)\n", w.errorOffset());
      fail(status, w.error(), w.errorOffset(), walkErrorText(w, length));
      return nullptr;
    }
    haveTop = counts[kMeterTopRecord] > 0;
    haveSecond = counts[kMeterSecondRecord] > 0;
  }

  // The arrays get exactly as many entries as the first pass counted. The second pass sees the
  // same bytes, so its indexes cannot run past them.
  MeterCollection* set =
      allocBlock(haveTop, haveSecond, counts[kMeterResultRecord], counts[kMeterEventRecord], counts[kMeterTagRecord],
                 counts[kMeterReminderRecord], counts[kMeterTagTableRecord]);
  if (!set) {
    fail(status, MeterStreamError::NoMemory, 0, "no memory for the record set");
    return nullptr;
  }

  // Second pass: copy every record into the set, logging as the mode asks.
  uint32_t results = 0, events = 0, tags = 0, reminders = 0, tagTables = 0;
  constexpr size_t kMaxMismatchKinds = 8;
  std::vector<uint64_t> mismatchKinds;
  uint32_t unlogged = 0;
  size_t total = 0;
  // A fresh walker over a stream that already passed, so this loop ends only at the end of the
  // data and its error needs no second look.
  MeterRecordWalker w(stream);
  MeterRecordView rec;
  while (w.next(rec)) {
    total += rec.size;
    uint16_t expected = meterRecordSize(rec.type);
    if (rec.size != expected || rec.version != kMeterRecordVersion) {
      // Each kind of mismatch is logged once, and only the first few kinds;
      // the rest are counted and summed up at the end, so a stream of them
      // cannot flood the log.
      uint64_t kind = uint64_t {rec.type} << 32 | uint32_t {rec.size} << 16 | rec.version;
      // Once eight kinds are stored the search is skipped, so both repeats and new kinds end up in
      // unlogged. A kind packs type, size and version into separate bits: type 3, size 32, version
      // 1 becomes 0x300200001.
      if (mismatchKinds.size() < kMaxMismatchKinds &&
          std::find(mismatchKinds.begin(), mismatchKinds.end(), kind) == mismatchKinds.end()) {
        mismatchKinds.push_back(kind);
        qelLog(1, "%s size (%d %d) or version (%d %d) mismatch\n", meterRecordName(rec.type), rec.size, expected,
               rec.version, kMeterRecordVersion);
      } else {
        ++unlogged;
      }
      if (status) ++status->headerMismatches;
      char text[120];
      std::snprintf(text, sizeof text, "%s at byte %zu has size %u and version %u (expected %u and 1)",
                    meterRecordName(rec.type), rec.offset, rec.size, rec.version, expected);
      note(status, text);
    }
    // No default is needed, as the first pass refused other types. The decode results can be
    // ignored for the same reason: type and header length are already known to fit.
    switch (rec.type) {
      case kMeterTopRecord: {
        // There is one slot however many top records the stream has. A later one overwrites the
        // earlier, and its counts are the ones compared at the end. The second record behaves
        // likewise.
        decodeMeterRecord(rec.bytes, set->top);
        const MeterTop& t = *set->top;
        if (mode == kParseLogAll) {
          qelLog(0, "--MeterTop (%d %zu)\n", kMeterTopSize, total);
          qelLog(0, "MeterTop  type %d  capabilities %x\n", t.meterType, t.capabilities);
          qelLog(0, "    Results %u  Events %u  Tags %d  Reminders %d\n", t.resultCount, t.eventCount, t.tagCount,
                 t.reminderCount);
        } else if (mode == kParseDumpMeter) {
          dumpMeterTop(&t);
        }
        break;
      }
      case kMeterSecondRecord:
        decodeMeterRecord(rec.bytes, set->second);
        if (mode == kParseLogAll) qelLog(0, "--MeterSecond (%d %zu)\n", kMeterSecondSize, total);
        else if (mode == kParseDumpMeter) dumpMeterSecond(set->second);
        break;
      case kMeterResultRecord: {
        // The index moves on for every record, including those with a wrong size, so array order
        // is stream order.
        MeterResult& r = set->results[results++];
        decodeMeterRecord(rec.bytes, &r);
        if (mode == kParseLogAll) logResultLine(r);
        else if (mode == kParseDumpMeter) dumpMeterResult(&r);
        break;
      }
      case kMeterEventRecord:
        decodeMeterRecord(rec.bytes, &set->events[events++]);
        if (mode == kParseLogAll || mode == kParseDumpMeter) qelLog(0, "--MeterEvent\n");
        break;
      case kMeterTagRecord: {
        MeterTag& t = set->tags[tags++];
        decodeMeterRecord(rec.bytes, &t);
        std::string_view text = recordText(t.text);
        if (mode == kParseLogAll) {
          qelLog(0, "--MeterTag  table  %d  No %d  [%.*s]\n", t.tagTable, t.tagNumber, static_cast<int>(text.size()),
                 text.data());
        } else if (mode == kParseDumpMeter && t.tagTable != 0) {
          // tags has already been incremented, so the number printed is the tag's position in the
          // stream counted from 1, not its tagNumber field.
          qelLog(0, "$settag,%d,%u,%.*s\n", t.tagTable, tags, static_cast<int>(text.size()), text.data());
        }
        break;
      }
      case kMeterReminderRecord: {
        MeterReminder& r = set->reminders[reminders++];
        decodeMeterRecord(rec.bytes, &r);
        if (mode == kParseLogAll || mode == kParseDumpMeter) {
          qelLog(0, "--MeterReminder\n");
          qelLog(0, "Rem: Order %d Type %d Index %d Status %d  [%.*s]\n", r.order, r.type, r.textIndex, r.status,
                 textLen(r.text), r.text);
        }
        break;
      }
      case kMeterTagTableRecord: {
        MeterTagTable& t = set->tagTables[tagTables++];
        decodeMeterRecord(rec.bytes, &t);
        if (mode == kParseLogAll) qelLog(0, "--Tag Table %d\n", t.tableNumber);
        else if (mode == kParseDumpMeter) logTagTableCommands(t);
        break;
      }
    }
  }

  if (unlogged) qelLog(1, "  %u more records with a size or version mismatch\n", unlogged);
  if (set->top) {
    MeterTop& t = *set->top;
    // The comparison has to run before the counts are lowered below, or a stated count that is too
    // high would go unreported.
    checkCount(status, "Result", t.resultCount, results);
    checkCount(status, "Event", t.eventCount, events);
    checkCount(status, "Tag", t.tagCount, tags);
    checkCount(status, "Reminder", t.reminderCount, reminders);
    checkCount(status, "Tag table", t.tagTableCount, tagTables);
    // Whoever goes by the counts must never pass the arrays' ends.
    t.resultCount = std::min(t.resultCount, results);
    // Counts only go down: 10 stated with 7 found becomes 7, while 5 stated with 7 found stays 5
    // and leaves the last two out of later reads.
    t.eventCount = std::min(t.eventCount, events);
    // Compared as 32-bit values because more than 65535 tags may have been found. The result is at
    // most the 16-bit stated count, so the cast loses nothing.
    t.tagCount = static_cast<uint16_t>(std::min<uint32_t>(t.tagCount, tags));
    t.reminderCount = static_cast<uint16_t>(std::min<uint32_t>(t.reminderCount, reminders));
    t.tagTableCount = static_cast<uint16_t>(std::min<uint32_t>(t.tagTableCount, tagTables));
  }
  return set;
}

// ---------------------------------------------------------------------------
// Copy, tag names and dumps

int copyMeterRecordBytes(void* destination, size_t destinationSize, const void* source, size_t sourceSize) {
  if (!source) return -3;
  if (!destination || destinationSize < kMeterRecordHeaderSize || sourceSize < kMeterRecordHeaderSize) return -4;
  auto* d = static_cast<uint8_t*>(destination);
  auto* s = static_cast<const uint8_t*>(source);
  MeterRecordHeader dh, sh;
  // Copied out because the pointers may not be aligned for the header struct.
  std::memcpy(&dh, d, sizeof dh);
  std::memcpy(&sh, s, sizeof sh);
  if (dh.type != sh.type) return -4;
  // The smallest of both stated sizes and both buffer sizes is the limit. With sizes 32 and 20 in
  // ample buffers, bytes 6 to 19 are copied and the rest of the destination keeps its values. A
  // limit of 6 or less copies nothing and still returns 0.
  size_t n = std::min({size_t {dh.size}, size_t {sh.size}, destinationSize, sourceSize});
  if (n > kMeterRecordHeaderSize)
    std::memmove(d + kMeterRecordHeaderSize, s + kMeterRecordHeaderSize, n - kMeterRecordHeaderSize);
  return 0;
}

const char* getTagName(const MeterTag* tag) {
  // One buffer per thread, so the returned pointer holds its text only until the next call on that
  // thread; two calls within one log statement would show the same name. The extra byte makes room
  // for the NUL when a text fills its whole field.
  thread_local char name[sizeof(MeterTag::text) + 1];
  std::string_view text = tag ? recordText(tag->text) : std::string_view {""};
  std::memcpy(name, text.data(), text.size());
  name[text.size()] = '\0';
  return name;
}

namespace {

// The attribute makes the compiler check the arguments against the format string, which matters
// for the long result lines below.
std::string format(const char* f, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* f, ...) {
  char line[512];
  va_list ap;
  va_start(ap, f);
  // Cuts the text at 511 characters instead of overrunning, so a longer line would lose its line
  // ending.
  std::vsnprintf(line, sizeof line, f, ap);
  va_end(ap);
  return line;
}

}  // namespace

std::vector<std::string> meterTopCommandLines(const MeterTop& r) {
  std::vector<std::string> lines;
  lines.push_back(format("$metertype,%d\r\n", r.meterType));
  lines.push_back(format("$serlnum,%.*s\r\n", textLen(r.serial), r.serial));
  lines.push_back(format("$date,%d,%d,%d\r\n", r.month, r.day, r.year));
  lines.push_back(format("$time,%d,%d\r\n", r.hour, r.minute));
  if (textLen(r.swVersion) > 0) lines.push_back(format("$swver,%.*s\r\n", textLen(r.swVersion), r.swVersion));
  lines.push_back(format("$clktyp,%d\r\n", r.clockType));
  return lines;
}

std::vector<std::string> meterSecondCommandLines(const MeterSecond& r) {
  std::vector<std::string> lines;
  // The line is left out only when all three parts are empty. Otherwise the commas stay, so with
  // just the first part set to A it reads "$ptname,A,,".
  if (textLen(r.patientName1) || textLen(r.patientName2) || textLen(r.patientName3)) {
    lines.push_back(format("$ptname,%.*s,%.*s,%.*s\r\n", textLen(r.patientName1), r.patientName1,
                           textLen(r.patientName2), r.patientName2, textLen(r.patientName3), r.patientName3));
  }
  if (textLen(r.patientId)) lines.push_back(format("$ptid,%.*s\r\n", textLen(r.patientId), r.patientId));
  lines.push_back(format("$lang,%d\r\n", r.language));
  lines.push_back(format("$ntsound,%d\r\n", r.noteSound));
  lines.push_back(format("$btsound,%d\r\n", r.buttonSound));
  lines.push_back(format("$inslog,%d,%d\r\n", r.insulinLogOn, r.insulinLogLong));
  lines.push_back(format("$frststrt,%d\r\n", r.firstStart));
  lines.push_back(format("$gunits,%d\r\n", r.glucoseUnits));
  // The count is a byte and could state up to 255, while both language arrays have 32 entries.
  int pairs = std::min<int>(r.languageCount, 32);
  for (int i = 0; i < pairs; ++i)
    lines.push_back(format("$alllang,%d,%d\r\n", r.languageCodes[i], r.languageValues[i]));
  return lines;
}

// Gives one line for a known kind and an empty list for any other, so dumpMeterResult logs nothing
// for those. Unlike the top and second lines, these end in a bare newline.
std::vector<std::string> meterResultCommandLines(const MeterResult& r) {
  auto b = [&r](size_t at) { return static_cast<int>(r.byteAt(at)); };
  switch (r.kind) {
    case kResultKindTest:
      return {format("$tstresult,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d\n", r.month, r.day, r.year, r.hour,
                     r.minute, b(18), b(19), b(20), b(21), b(22), b(23), r.value(), r.tagMask(), r.tagTable())};
    case kResultKindInsulin:
      return {format("$insresult,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d\n", r.month, r.day, r.year, r.hour,
                     r.minute, b(18), b(19), b(20), b(21), b(22), b(23), b(24), b(25), b(26))};
    case kResultKindManual:
      return {format("$manresult,%d,%d,%d,%d,%d,%d,%d,%d\n", r.month, r.day, r.year, r.hour, r.minute, b(18), b(19),
                     b(20))};
    default:
      return {};
  }
}

namespace {
void logLines(const std::vector<std::string>& lines) {
  // Passed through "%s" because the lines contain texts from the records, and a percent sign in a
  // name would otherwise be taken as a format.
  for (const std::string& l : lines) qelLog(0, "%s", l.c_str());
}
}  // namespace

// This and the two dumps below ignore null and send the command lines to the log at level 0.
void dumpMeterTop(const MeterTop* r) {
  if (r) logLines(meterTopCommandLines(*r));
}
void dumpMeterSecond(const MeterSecond* r) {
  if (r) logLines(meterSecondCommandLines(*r));
}
void dumpMeterResult(const MeterResult* r) {
  if (r) logLines(meterResultCommandLines(*r));
}
