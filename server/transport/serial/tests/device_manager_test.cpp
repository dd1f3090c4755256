/*
 * Checks the way from a present USB device to the text that cable patterns are searched in: ids
 * are parsed, formatted as a hardware id and walked by CSetupDIMgr. The walk tests use a fake
 * enumerator, and the last test uses the real one. CSetupDIMgr asks its enumerator during
 * construction, so a test fills in the fake first.
 */
#include "server/transport/serial/device_manager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

namespace {

// One to four hex digits of either case pass, with trailing white space allowed. "17e5a" is
// refused rather than cut to 16 bits.
TEST(UsbIdText, ParsesWhatUdevAndSysfsGive) {
  struct Case {
    const char* text;
    std::optional<uint16_t> expected;
  } cases[] = {
      {"7e5a", 0x7E5A}, {"7E5A", 0x7E5A}, {"3420\n", 0x3420}, {"0100 ", 0x0100}, {"1", 0x0001},
      {"", std::nullopt}, {"\n", std::nullopt}, {"7e5g", std::nullopt}, {"17e5a", std::nullopt},
      {"0x7e5a", std::nullopt}, {"7e 5a", std::nullopt}, {"-1", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parseUsbId(c.text), c.expected) << "text [" << c.text << "]";
}

std::string lower(std::string s) {
  // The unsigned char parameter matters: std::tolower is undefined for negative values other than
  // EOF.
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

TEST(UsbIdText, HardwareIdHoldsTheCablePatternOnceLowerCased) {
  std::string id = formatHardwareId(0x7E5A, 0x3420, 0x0100);
  EXPECT_EQ(id, "USB\\VID_7E5A&PID_3420&REV_0100,USB\\VID_7E5A&PID_3420");
  EXPECT_NE(lower(id).find(hardwareIdPattern(0x7E5A, 0x3420)), std::string::npos);
  // Same vendor, other product: the pattern must not match on the vendor alone.
  EXPECT_EQ(lower(id).find(hardwareIdPattern(0x7E5A, 0x3410)), std::string::npos);
}

// Hands out a fixed list, or fails without touching out when ok is false; lastBus stays -1 until
// it is asked.
class ListEnumerator : public SerialDeviceEnumerator {
 public:
  bool ok = true;
  std::vector<PresentDevice> devices;
  int lastBus = -1;
  bool presentDevices(int bus, std::vector<PresentDevice>& out) override {
    lastBus = bus;
    if (!ok) return false;
    out = devices;
    return true;
  }
};

TEST(SetupDIMgr, WalksEveryListedDeviceOnce) {
  ListEnumerator e;
  e.devices = {{"/dev/ttyUSB0", 0x7E5A, 0x3420, 0x0100}, {"/dev/ttyACM3", 0x1234, 0x5678, 0}};
  CSetupDIMgr m(true, kDeviceBusUsb, &e);
  EXPECT_EQ(e.lastBus, kDeviceBusUsb);
  std::string text;
  EXPECT_FALSE(m.getHardwareId(text)) << "no current device before next()";
  ASSERT_TRUE(m.next());
  ASSERT_TRUE(m.getDevicePath(text));
  EXPECT_EQ(text, "/dev/ttyUSB0");
  ASSERT_TRUE(m.getHardwareId(text));
  EXPECT_EQ(text, "USB\\VID_7E5A&PID_3420&REV_0100,USB\\VID_7E5A&PID_3420");
  ASSERT_TRUE(m.next());
  ASSERT_TRUE(m.getDevicePath(text));
  EXPECT_EQ(text, "/dev/ttyACM3");
  EXPECT_FALSE(m.next());
  EXPECT_FALSE(m.getDevicePath(text));
  EXPECT_FALSE(m.next());
}

TEST(SetupDIMgr, ASetThatCannotBeHadWalksNothing) {
  ListEnumerator e;
  e.ok = false;
  e.devices = {{"/dev/ttyUSB0", 0x7E5A, 0x3420, 0}};
  CSetupDIMgr m(true, kDeviceBusUsb, &e);
  // next() is false at the end of a list too, so valid() is what reveals the failed listing.
  EXPECT_FALSE(m.valid());
  EXPECT_FALSE(m.next());
}

// The real enumeration runs wherever sysfs is; whatever it finds has a node
// and a USB identity.
TEST(SetupDIMgr, UdevListsOnlyDevicesWithANode) {
  std::vector<PresentDevice> found;
  // An empty list still passes, since the checks apply per device found.
  if (!udevDeviceEnumerator().presentDevices(kDeviceBusUsb, found)) GTEST_SKIP() << "udev cannot enumerate here";
  for (const auto& d : found) {
    EXPECT_FALSE(d.path.empty());
    EXPECT_NE(d.vendorId, 0u);
  }
}

}  // namespace
