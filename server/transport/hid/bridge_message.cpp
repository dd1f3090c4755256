/*
 * Packs one bridge message into a fixed-size HID report, reads one back without copying its
 * payload, and splits data lengths into message-sized pieces.
 */
#include "server/transport/hid/bridge_message.h"

#include <algorithm>
#include <cstring>

bool encodeBridgeMessage(uint8_t type, uint8_t flagByte, const void* payload, size_t n,
                         uint8_t (&report)[kHidReportSize]) {
  if (n > kBridgeMaxPayload || (n > 0 && !payload)) return false;
  std::memset(report, 0, kHidReportSize);
  uint8_t first = type;
  // The cast keeps only the flag byte's low two bits: type 32 with flag 1 gives 0x60.
  if (bridgeTypeCarriesFlags(type)) first |= static_cast<uint8_t>(flagByte << 6);
  report[0] = first;
  report[1] = static_cast<uint8_t>(n);
  if (n > 0) std::memcpy(report + 2, payload, n);
  return true;
}

bool decodeBridgeMessage(const uint8_t* report, size_t reportLength, BridgeMessage* out) {
  if (!report || !out || reportLength < 2) return false;
  reportLength = std::min(reportLength, kHidReportSize);
  out->type = report[0] & 0x3F;
  out->flags = static_cast<uint8_t>(report[0] >> 6);
  out->lengthByte = report[1];
  out->payload = report + 2;
  // A length byte of 200 in a 10-byte report gives 8, while lengthByte keeps the 200.
  out->length = std::min<size_t>({report[1], kBridgeMaxPayload, reportLength - 2});
  return true;
}

std::vector<size_t> bridgeDataChunks(size_t length) {
  std::vector<size_t> chunks;
  // 130 bytes give 62, 62 and 6.
  for (size_t left = length; left > 0;) {
    size_t n = std::min(left, kBridgeMaxPayload);
    chunks.push_back(n);
    left -= n;
  }
  return chunks;
}
