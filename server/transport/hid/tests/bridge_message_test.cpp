/*
 * Table-driven checks of how bridge messages are packed into 64-byte reports, unpacked again, and
 * how longer data is split. Byte 0 holds the type in its low six bits and the flags in the top
 * two, byte 1 holds the length, and up to 62 payload bytes follow.
 */
#include "server/transport/hid/bridge_message.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct EncodeCase {
  uint8_t type;
  uint8_t flagByte;
  size_t length;
  bool ok;
  uint8_t byte0;
};

// For flag byte 0x07 the low two bits give 3, and 3 << 6 is 0xC0; with type 0x20 that makes 0xE0.
TEST(BridgeMessage, EncodesTypeFlagsAndLength) {
  const EncodeCase cases[] = {
      {kBridgeData, 1, 5, true, 0x60},        // data carries the device's flag bits
      {kBridgeData2, 2, 1, true, 0xA1},
      {kBridgeGoodbye, 3, 1, true, 0xC2},
      {kBridgeData, 0x07, 3, true, 0xE0},     // only the low two bits of the flag byte
      {kBridgePing, 3, 0, true, 0x04},        // other types never carry flags
      {kBridgeIsoBlock, 1, 62, true, 0x1B},
      {kBridgeData, 0, 62, true, 0x20},
      {kBridgeData, 0, 63, false, 0},
  };
  for (const EncodeCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << int(c.type) << " length " << c.length);
    std::vector<uint8_t> payload(c.length);
    // Counts from 1, so no payload byte can be mistaken for the zero padding.
    for (size_t i = 0; i < c.length; ++i) payload[i] = static_cast<uint8_t>(i + 1);
    uint8_t report[kHidReportSize];
    // The filler shows that a successful encode clears the unused tail and a refused one writes
    // nothing.
    std::fill(std::begin(report), std::end(report), 0xEE);
    ASSERT_EQ(encodeBridgeMessage(c.type, c.flagByte, payload.data(), c.length, report), c.ok);
    if (!c.ok) {
      EXPECT_EQ(report[0], 0xEE);  // untouched
      continue;
    }
    EXPECT_EQ(report[0], c.byte0);
    EXPECT_EQ(report[1], c.length);
    for (size_t i = 0; i < c.length; ++i) EXPECT_EQ(report[2 + i], i + 1);
    for (size_t i = 2 + c.length; i < kHidReportSize; ++i) EXPECT_EQ(report[i], 0);
  }
}

struct DecodeCase {
  uint8_t byte0;
  uint8_t lengthByte;
  size_t reportLength;
  bool ok;
  uint8_t type;
  uint8_t flags;
  size_t length;
};

// The length is the smallest of the length byte, 62 and the report length less two: a 10-byte
// report claiming 62 yields 8. Byte 0 of 0xF5 splits into type 0x35 (53) and flags 3.
TEST(BridgeMessage, DecodesAndNeverReachesPastTheReport) {
  const DecodeCase cases[] = {
      {0x60, 5, 64, true, 32, 1, 5},
      {0xF5, 1, 64, true, 53, 3, 1},
      {0x22, 62, 64, true, 34, 0, 62},
      {0x20, 63, 64, true, 32, 0, 62},    // a length byte above 62 is clamped
      {0x20, 0xFF, 64, true, 32, 0, 62},
      {0x20, 62, 10, true, 32, 0, 8},     // a short report holds fewer bytes
      {0x20, 40, 200, true, 32, 0, 40},   // nothing beyond 64 bytes counts
      {0x20, 5, 1, false, 0, 0, 0},
  };
  for (const DecodeCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "byte0 " << int(c.byte0) << " length byte " << int(c.lengthByte));
    // At least two bytes, so that both header writes below stay inside the vector even for the
    // one-byte case.
    std::vector<uint8_t> report(std::max<size_t>(c.reportLength, 2), 0);
    report[0] = c.byte0;
    report[1] = c.lengthByte;
    BridgeMessage m;
    ASSERT_EQ(decodeBridgeMessage(report.data(), c.reportLength, &m), c.ok);
    if (!c.ok) continue;
    EXPECT_EQ(m.type, c.type);
    EXPECT_EQ(m.flags, c.flags);
    // The raw length byte is kept unclamped: 0xFF stays 255 here while length is 62.
    EXPECT_EQ(m.lengthByte, c.lengthByte);
    // The payload points into the report, so the report must outlive the message.
    EXPECT_EQ(m.payload, report.data() + 2);
    EXPECT_EQ(m.length, c.length);
  }
}

// Full pieces come first and the rest last: 130 is 62 + 62 + 6. Empty data gives no piece at all.
TEST(BridgeMessage, DataIsCutIntoPiecesOfAtMost62Bytes) {
  const struct {
    size_t length;
    std::vector<size_t> chunks;
  } cases[] = {
      {0, {}}, {1, {1}}, {62, {62}}, {63, {62, 1}}, {124, {62, 62}}, {130, {62, 62, 6}},
  };
  for (const auto& c : cases) EXPECT_EQ(bridgeDataChunks(c.length), c.chunks) << c.length;
}

}  // namespace
