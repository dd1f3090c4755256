// Feeds arbitrary bytes as what a legacy Varlo meter sends, in pieces as a
// serial port delivers them, through the link state machine; every frame it
// passes on is checked and read as the driver reads a message.

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/debug_output.h"
#include "server/drivers/driver_text.h"
#include "server/drivers/legacy_varlo_driver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = [] {
    platform::setDebugOutputHandler([](std::string_view) {});
    return true;
  }();
  (void)quiet;
  VarloLink link;
  VarloLink::Output out;
  // The first byte sets the piece size (1 to 16 bytes).
  size_t piece = size ? (data[0] & 15) + 1 : 1;
  const auto* bytes = reinterpret_cast<const char*>(data);
  for (size_t at = size ? 1 : 0; at < size; at += piece) link.receive(bytes + at, std::min(piece, size - at), out);
  uint16_t number = 0;
  for (const std::string& frame : out.frames) {
    varloCheckCksum(frame.data(), frame.size());
    std::string text = varloMessageText(frame);
    TextLines lines(text.c_str());
    for (int i = 0; i < lines.count(); ++i) {
      VarloEvent event;
      MeterResult result {};
      if (parseVarloEvent(lines.line(i), &event)) varloEventRecord(event, number++, &result);
    }
  }
  return 0;
}
