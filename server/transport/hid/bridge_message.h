#pragma once
// Messages of the HID serial bridge. Each 64-byte report carries one
// message: byte 0 holds the message type (bits 0-5) and two flag bits (bits
// 6-7), byte 1 the payload length n (0 to 62), then n payload bytes; the
// rest of the report has no meaning.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "server/transport/hid/hid_backend.h"

inline constexpr size_t kBridgeMaxPayload = kHidReportSize - 2;  // 62

// Message types.
enum BridgeMessageType : uint8_t {
  kBridgeAttached = 1,        // host: the device is announced
  kBridgeGoodbye = 2,         // host: the transport stops (payload: flag byte)
  kBridgeDebugText = 3,       // device: a text for the debug output
  kBridgePing = 4,            // host: greeting, and after a credit wait that timed out
  kBridgeHello = 5,           // host: greeting
  kBridgeDeviceText = 6,      // device: the device text
  kBridgeUserDataStart = 16,  // host: firmware user data follows
  kBridgeUserDataBlock = 17,
  kBridgeFinish = 19,         // host: firmware finish; greeting of the product 0x3460
  kBridgeQuery = 21,          // host: greeting
  kBridgeFirmwareStart = 23,
  kBridgeImageBlock = 24,
  kBridgeLastImageBlock = 25,
  kBridgeIsoStart = 26,
  kBridgeIsoBlock = 27,
  kBridgeData = 32,           // both: serial data bytes
  kBridgeData2 = 33,          // host: treated like data
  kBridgeCredits = 34,        // device: credits granted (1 byte)
  kBridgeUserDataStartRsp = 35,
  kBridgeUserDataBlockRsp = 36,
  kBridgeRsp37 = 37,
  kBridgeResetting = 38,      // device: answer to the finish message
  kBridgeStatus = 48,         // device: status byte
  kBridgeFlags = 49,          // device: the flag byte
  kBridgeCreditLimit = 52,    // device: credit limit and credits (1 byte)
  kBridgeIdentity = 53,       // device: identity text, last byte the device kind
  kBridgeFirmwareStartRsp = 55,
  kBridgeImageBlockRsp = 56,
  kBridgeLastImageBlockRsp = 57,
  kBridgeIsoStartRsp = 58,
  kBridgeIsoReadBack = 60,
  kBridgeRsp62 = 62,
  kBridgeWriteRsp = 63,
};

// True for the types whose flag bits carry the device's flag byte.
constexpr bool bridgeTypeCarriesFlags(uint8_t type) {
  return type == kBridgeGoodbye || type == kBridgeData || type == kBridgeData2;
}
// True for the types that wait for a credit before they are sent.
constexpr bool bridgeTypeNeedsCredit(uint8_t type) {
  return type == kBridgeIsoBlock || type == kBridgeData || type == kBridgeData2;
}

// Builds the report of one message: byte 0 = type ORed with the flag byte
// shifted left by 6 (for the types that carry flags), byte 1 = n, then the
// payload; the rest zero. False (report untouched) when n is above 62.
bool encodeBridgeMessage(uint8_t type, uint8_t flagByte, const void* payload, size_t n,
                         uint8_t (&report)[kHidReportSize]);

// One message as read from a report. The payload points into the report;
// its length is the length byte clamped to what the report holds, so a
// reader never goes past the report.
struct BridgeMessage {
  uint8_t type = 0;         // bits 0-5
  uint8_t flags = 0;        // bits 6-7, shifted down
  uint8_t lengthByte = 0;   // as received
  const uint8_t* payload = nullptr;
  size_t length = 0;        // payload bytes that may be read
};
// False when the report is too short to hold a message header.
bool decodeBridgeMessage(const uint8_t* report, size_t reportLength, BridgeMessage* out);

// The sizes of the data messages that carry length bytes: pieces of at most
// 62 bytes, in order (none for 0 bytes).
std::vector<size_t> bridgeDataChunks(size_t length);
