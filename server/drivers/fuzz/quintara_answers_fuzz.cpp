// Feeds arbitrary text as the current meter's answer to a query of the full
// read: the first byte picks the query, the rest is the answer. The answer
// is judged as the driver judges it, and a good one is read into a record
// set.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/debug_output.h"
#include "server/common/qel_records.h"
#include "server/drivers/meter_driver.h"
#include "server/drivers/quintara_answers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = [] {
    platform::setDebugOutputHandler([](std::string_view) {});
    return true;
  }();
  (void)quiet;
  if (size < 1) return 0;
  auto queries = quintaraFullRead();
  const QuintaraQueryInfo& info = queries[data[0] % queries.size()];
  std::string answer(reinterpret_cast<const char*>(data + 1), size - 1);  // NUL-terminated by the string
  int verdict = verifyQuintaraAnswer(answer.c_str(), answer.size(), info.command, info.context, "");
  if (verdict != kVerifyGood) return 0;
  // One full meter's set, as the driver keeps one for all its reads.
  static MeterCollectionPtr set(allocMeterCollection(true, kFullResultCount, kFullEventCount, kFullReminderCount,
                                                     kFullTagCount, kFullTagTableCount));
  std::vector<QuintaraFollowUp> followUps;
  applyQuintaraAnswer(info.query, set.get(), answer.c_str(), info.context, &followUps);
  return 0;
}
