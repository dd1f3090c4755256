/*
 * Checks the parts of the hidraw backend that need no hardware: parsing the id property,
 * describing a device from its udev properties, matching ids, scanning report descriptors and
 * extracting the payload. Each of these takes plain values, so the tests feed them by hand. The
 * last test alone opens a real device, and it skips itself where none can be had.
 */
#include "server/transport/hid/hidraw_backend.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Three hex fields split by colons, in either case, and the whole text must fit. Fewer digits than
// usual are fine, as in "3:7E5A:3760", but a fifth bus digit, a ninth vendor digit, a leading
// space or a 0x prefix is refused.
TEST(HidrawBackend, ParsesTheHidIdProperty) {
  const struct {
    const char* text;
    bool ok;
    uint16_t bus;
    uint32_t vendor;
    uint32_t product;
  } cases[] = {
      {"0003:00007E5A:00003450", true, 3, 0x7E5A, 0x3450},
      {"0003:00007e5a:00003460", true, 3, 0x7E5A, 0x3460},
      {"0005:00007E5A:00003750", true, 5, 0x7E5A, 0x3750},
      {"3:7E5A:3760", true, 3, 0x7E5A, 0x3760},
      {"", false, 0, 0, 0},
      {"0003:00007E5A", false, 0, 0, 0},
      {"0003:00007E5A:", false, 0, 0, 0},
      {"0003:00007E5A:0000345G", false, 0, 0, 0},
      {"0003:000007E5A1:00003450", false, 0, 0, 0},  // nine digits
      {" 0003:00007E5A:00003450", false, 0, 0, 0},
      {"0003:0x7E5A:00003450", false, 0, 0, 0},
      {"00003:00007E5A:00003450", false, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::optional<HidIdProperty> id = parseHidIdProperty(c.text);
    // Stops the test on a mismatch, since the checks below dereference the result.
    ASSERT_EQ(id.has_value(), c.ok);
    if (!c.ok) continue;
    EXPECT_EQ(id->bus, c.bus);
    EXPECT_EQ(id->vendorId, c.vendor);
    EXPECT_EQ(id->productId, c.product);
  }
  EXPECT_FALSE(parseHidIdProperty(nullptr));
}

TEST(HidrawBackend, DescribesADeviceFromItsUdevProperties) {
  const char* sys = "/sys/devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.0/0003:7E5A:3450.000A/hidraw/hidraw3";
  std::optional<HidDeviceInfo> d = hidDeviceFromUdev(sys, "/dev/hidraw3", "0003:00007E5A:00003450");
  ASSERT_TRUE(d);
  EXPECT_EQ(d->path, sys);
  EXPECT_EQ(d->node, "/dev/hidraw3");
  EXPECT_EQ(d->vendorId, 0x7E5Au);
  EXPECT_EQ(d->productId, 0x3450u);

  // Path, node and id property are all required: a null for one of them, or an empty node, gives
  // no device.
  EXPECT_FALSE(hidDeviceFromUdev(sys, nullptr, "0003:00007E5A:00003450"));
  EXPECT_FALSE(hidDeviceFromUdev(sys, "", "0003:00007E5A:00003450"));
  EXPECT_FALSE(hidDeviceFromUdev(nullptr, "/dev/hidraw3", "0003:00007E5A:00003450"));
  EXPECT_FALSE(hidDeviceFromUdev(sys, "/dev/hidraw3", nullptr));
}

TEST(HidrawBackend, MatchesByNumericIdsOnly) {
  const HidId ids[] = {{0x7E5A, 0x3450}, {0x7E5A, 0x3460}, {0, 0}};
  HidDeviceInfo d;
  d.path = "/sys/x/vid_7e5a&pid_3450";  // the path's text does not count
  d.vendorId = 0x7E5A;
  // Differs from the listed product in the last digit, while the path still names a listed one.
  d.productId = 0x3451;
  EXPECT_FALSE(matchesHidIds(d, ids));
  d.productId = 0x3460;
  EXPECT_TRUE(matchesHidIds(d, ids));
  d.vendorId = 0x7E5B;
  EXPECT_FALSE(matchesHidIds(d, ids));
  HidDeviceInfo zero;  // an empty row matches nothing
  EXPECT_FALSE(matchesHidIds(zero, ids));
}

TEST(HidrawBackend, FindsReportIdsInTheDescriptor) {
  // A vendor page with one 64-byte input and one 64-byte output report.
  const std::vector<uint8_t> plain = {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x15, 0x00, 0x26,
                                      0xFF, 0x00, 0x75, 0x08, 0x95, 0x40, 0x09, 0x01, 0x81, 0x02,
                                      0x95, 0x40, 0x09, 0x01, 0x91, 0x02, 0xC0};
  std::vector<uint8_t> numbered = plain;
  // Seven bytes are the first three items (3 + 2 + 2), so 0x85 lands where a new item starts and
  // counts as a Report ID.
  numbered.insert(numbered.begin() + 7, {0x85, 0x01});
  // 0x85 inside the data of an item or of a long item is no Report ID.
  const std::vector<uint8_t> inData = {0x06, 0x85, 0xFF, 0x26, 0x85, 0x00, 0xFE, 0x02, 0x10, 0x85, 0x85, 0xC0};
  // 0x26 announces two data bytes but one follows; the scan must end there without reading past
  // the size.
  const std::vector<uint8_t> cut = {0x26, 0xFF};  // ends inside an item
  EXPECT_FALSE(reportDescriptorUsesIds(plain.data(), plain.size()));
  EXPECT_TRUE(reportDescriptorUsesIds(numbered.data(), numbered.size()));
  EXPECT_FALSE(reportDescriptorUsesIds(inData.data(), inData.size()));
  EXPECT_FALSE(reportDescriptorUsesIds(cut.data(), cut.size()));
  EXPECT_FALSE(reportDescriptorUsesIds(nullptr, 10));
}

TEST(HidrawBackend, TakesTheReportPayloadAsHidrawDeliversIt) {
  std::vector<uint8_t> read(65);
  // Each byte equals its offset, so the first payload byte tells whether an id in front was
  // skipped.
  for (size_t i = 0; i < read.size(); ++i) read[i] = static_cast<uint8_t>(i);
  const struct {
    size_t length;
    bool numbered;
    uint8_t first;
    size_t copied;
  } cases[] = {
      {64, false, 0, 64},  // no report ids: the data as read
      {65, true, 1, 64},   // numbered: the id comes first
      {65, false, 1, 64},  // longer than a report: an id in front all the same
      {10, false, 0, 10},  // a short report is padded
      {10, true, 1, 9},
      {0, true, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.length << (c.numbered ? " numbered" : ""));
    uint8_t payload[kHidReportSize];
    std::fill(std::begin(payload), std::end(payload), 0xEE);
    // Ten numbered bytes lose the id and leave 1 to 9, followed by 55 zeros. The 0xEE filler would
    // show through wherever the padding was missing.
    hidrawInputPayload(read.data(), c.length, c.numbered, payload);
    for (size_t i = 0; i < kHidReportSize; ++i) {
      EXPECT_EQ(payload[i], i < c.copied ? static_cast<uint8_t>(c.first + i) : 0) << i;
    }
  }
}

// Runs against the machine's real devices: meaningful only where a meter
// or sensor tester is plugged in.
TEST(HidrawBackend, SmokeTestWithARealDevice) {
  std::shared_ptr<HidBackend> backend = createHidrawBackend();
  if (!backend) GTEST_SKIP() << "udev is not available on this machine";
  const HidId ids[] = {{0x7E5A, 0x3450}, {0x7E5A, 0x3460}, {0x7E5A, 0x3750}, {0x7E5A, 0x3760}};
  std::vector<HidDeviceInfo> found = backend->enumerate(ids);
  if (found.empty()) GTEST_SKIP() << "no HID device of vendor 0x7E5A is plugged in";
  for (const HidDeviceInfo& d : found) {
    EXPECT_EQ(d.vendorId, 0x7E5Au);
    EXPECT_FALSE(d.node.empty());
  }
  std::unique_ptr<HidConnection> c = backend->open(found.front());
  if (!c) GTEST_SKIP() << found.front().node << " cannot be opened (missing access rights?)";
  // Cancelled before the read, because a read from a silent device could otherwise block the test.
  c->cancel();
  uint8_t payload[kHidReportSize];
  EXPECT_FALSE(c->readReport(payload));  // a cancelled connection ends its reads
}

}  // namespace
