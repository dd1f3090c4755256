// libFuzzer target: the record-stream parser and the record codec. Any input
// must either give a clear error or a set whose counts stay within its
// capacities and whose records write out and read back unchanged.

#include <cstdint>
#include <cstdlib>
#include <span>

#include "platform/debug_output.h"
#include "server/common/qel_records.h"

namespace {

void require(bool ok) {
  if (!ok) std::abort();
}

template <class R>
void decodeAs(std::span<const uint8_t> bytes) {
  R r {};
  if (decodeMeterRecord(bytes, &r)) {
    require(r.header.size == R::kSize && r.header.type == R::kType && r.header.version == 1);
    std::vector<uint8_t> out;
    appendMeterRecord(out, r);
    R back {};
    require(decodeMeterRecord(out, &back) && std::memcmp(&back, &r, sizeof r) == 0);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The parser logs every record in two of its modes: keep the formatting,
  // drop the output.
  platform::setDebugOutputHandler([](std::string_view) {});
  platform::setConsoleOutputHandler([](std::string_view) {});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::span<const uint8_t> bytes(data, size);
  int mode = static_cast<int>(size % 3);
  MeterParseStatus status;
  MeterCollectionPtr set(parseMeterRecords(data, size, mode, &status));
  if (!set) {
    require(status.error != MeterStreamError::None && !status.message.empty());
  } else {
    require(status.error == MeterStreamError::None);
    if (set->top) {
      const MeterTop& t = *set->top;
      require(t.resultCount <= set->resultCapacity && t.eventCount <= set->eventCapacity &&
              t.tagCount <= set->tagCapacity && t.reminderCount <= set->reminderCapacity &&
              t.tagTableCount <= set->tagTableCapacity);
      meterTopCommandLines(t);
      std::vector<uint8_t> stream = encodeMeterCollection(set.get());
      MeterCollectionPtr again(parseMeterRecords(stream.data(), stream.size(), kParseQuiet));
      require(again && encodeMeterCollection(again.get()) == stream);
    }
    if (set->second) meterSecondCommandLines(*set->second);
    for (uint32_t i = 0; i < set->resultCapacity; ++i) meterResultCommandLines(set->results[i]);
    for (uint32_t i = 0; i < set->tagCapacity; ++i) getTagName(&set->tags[i]);
    if (set->resultCapacity > 1) require(copyMeterRecord(&set->results[0], &set->results[1]) == 0);
    if (set->tagCapacity && set->reminderCapacity) require(copyMeterRecord(&set->tags[0], &set->reminders[0]) == -4);
  }
  decodeAs<MeterTop>(bytes);
  decodeAs<MeterSecond>(bytes);
  decodeAs<MeterResult>(bytes);
  decodeAs<MeterEvent>(bytes);
  decodeAs<MeterTag>(bytes);
  decodeAs<MeterReminder>(bytes);
  decodeAs<MeterTagTable>(bytes);
  return 0;
}
