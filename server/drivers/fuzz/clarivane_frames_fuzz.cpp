// Feeds arbitrary text as a legacy Clarivane meter's answer: judged as the
// driver judges a dump or a clock answer, then read line by line as the
// driver reads them (identity, clock, results).

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/debug_output.h"
#include "server/drivers/driver_text.h"
#include "server/drivers/legacy_clarivane_driver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = [] {
    platform::setDebugOutputHandler([](std::string_view) {});
    return true;
  }();
  (void)quiet;
  std::string text(reinterpret_cast<const char*>(data), size);
  clarivaneVerify(text);
  TextLines lines(text.c_str());
  const char* serial = lines.count() > 1 ? lines.line(1) : "";
  for (int i = 0; i < lines.count(); ++i) {
    ClarivaneClock clock;
    parseClockLine(lines.line(i), &clock);
    MeterResult result {};
    parseClarivaneResult(lines.line(i), serial, defaultClarivaneSerialSettings(), static_cast<uint16_t>(i), &result);
  }
  return 0;
}
