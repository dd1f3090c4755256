// Firmware and ISO image transfers of the HID serial bridge transport,
// against the bridge meter simulator, on virtual time: what the device
// receives, the progress, the one done event of every transfer and its
// result, and the packages that are refused before anything is sent.

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <numeric>
#include <vector>

#include "server/transport/hid/bridge_message.h"
#include "server/transport/hid/serial_hid_transport.h"
#include "server/transport/hid/simulated_hid_backend.h"
#include "server/transport/hid/tests/hid_test_support.h"
#include "tools/bridgesim/bridge_meter_sim.h"

namespace {

using T = QELTransSerialHid;
using Bytes = std::vector<uint8_t>;

// One callback call. value is the percentage for a progress event, the package size for a firmware
// transfer that succeeded and 100 for an ISO transfer that did; value2 of a done event is 0 on
// success and otherwise a kImageResult code.
struct Event {
  int32_t id;
  int32_t event;
  int32_t value;
  int32_t value2;
  bool operator==(const Event&) const = default;
};

// Stores v low byte first, so 280 (0x118) becomes 18 01 00 00. The range is not checked: the
// caller keeps at + 4 within b.
void putU32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}

// A firmware package: entries of the given types, an image of imageLength
// bytes and userData bytes after it.
Bytes package(std::vector<uint32_t> entryTypes, uint32_t imageLength, size_t userData) {
  // The image header starts after 24 fixed bytes and 16 per entry, at 40 for one entry and at 56
  // for two. It takes 140 bytes, then come the image and the user data.
  const size_t header = 24 + 16 * entryTypes.size();
  Bytes p(header + 140 + imageLength + userData);
  // Because 7 is odd, 256 consecutive positions get 256 different values, so bytes taken from a
  // slightly wrong offset do not compare equal. The header fields are written over this pattern
  // and must come after it.
  for (size_t i = 0; i < p.size(); ++i) p[i] = static_cast<uint8_t>(i * 7 + 3);
  p[6] = static_cast<uint8_t>(entryTypes.size());
  p[7] = static_cast<uint8_t>(entryTypes.size() >> 8);
  for (size_t e = 0; e < entryTypes.size(); ++e) putU32(p, 24 + 16 * e, entryTypes[e]);
  putU32(p, header, imageLength);
  return p;
}

// start() leaves one attached device with id 0 and an empty event list, a test begins a transfer,
// and finish() moves the manual clock until the transfer has ended. The callback runs on the
// transport's threads, so mutex_ guards events_; count() and events() take the lock themselves and
// must not be called with it held.
class ImageTransfer : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::setTimerService(&timers_);
    setHidBackend(backend_);
  }
  void TearDown() override {
    // The callback uses mutex_ and events_, which are declared after transport_ and would be
    // destroyed before it. The transport therefore ends here, while they, the backend and the
    // clock still exist.
    transport_.reset();
    setHidBackend(nullptr);
    platform::setTimerService(nullptr);
  }

  // The transport with one device plugged in and announced.
  void start(BridgeMeterSim::Options options = {}) {
    {
      // The callback locks the same non-recursive mutex, so this lock ends with its block, before
      // the transport starts.
      std::lock_guard<std::mutex> g(mutex_);
      events_.clear();
    }
    transport_ = std::make_unique<QELTransSerialHid>();
    transport_->SetEventCallback([this](int32_t id, int32_t event, int32_t value, int32_t value2) {
      std::lock_guard<std::mutex> g(mutex_);
      if (event != kTransportDataReady) events_.push_back({id, event, value, value2});
    });
    transport_->Start(kQuintaraDeviceTable);
    meter_ = std::make_shared<BridgeMeterSim>(options);
    path_ = backend_->plug(0x7E5A, 0x3450, meter_);
    ASSERT_TRUE(waitUntil([&] { return count(kTransportAttach) == 1; }));
    // Dropping the attach event leaves only what the test itself causes, so whole event lists can
    // be compared.
    std::lock_guard<std::mutex> g(mutex_);
    events_.clear();
  }

  size_t count(int32_t event) {
    std::lock_guard<std::mutex> g(mutex_);
    return static_cast<size_t>(
        std::count_if(events_.begin(), events_.end(), [&](const Event& e) { return e.event == event; }));
  }
  std::vector<Event> events() {
    std::lock_guard<std::mutex> g(mutex_);
    return events_;
  }
  std::vector<int32_t> progress(int32_t event) {
    std::vector<int32_t> out;
    for (const Event& e : events())
      if (e.event == event) out.push_back(e.value);
    return out;
  }
  // Runs virtual time until the transfer has ended (and its thread has
  // dropped it); the done events raised.
  std::vector<Event> finish(int32_t doneEvent) {
    // Both conditions are needed: the done event can be seen while the transfer still counts as
    // running, and the next one would then be refused as busy. Accepting more than one done event
    // lets the caller find a duplicate in the returned list.
    EXPECT_TRUE(advanceUntil(
        timers_, [&] { return count(doneEvent) >= 1 && !transport_->imageTransferRunning(); }, 1000, 300000));
    std::vector<Event> done;
    for (const Event& e : events())
      if (e.event == doneEvent) done.push_back(e);
    return done;
  }
  // The image messages the device received, in order.
  std::vector<uint8_t> typesSent() {
    // The greeting and other traffic are filtered out by this list. An image message type missing
    // from it would go unnoticed by the order checks.
    const uint8_t image[] = {kBridgeUserDataStart, kBridgeUserDataBlock, kBridgeFinish,  kBridgeFirmwareStart,
                             kBridgeImageBlock,    kBridgeLastImageBlock, kBridgeIsoStart, kBridgeIsoBlock};
    std::vector<uint8_t> out;
    for (const auto& m : meter_->received())
      if (std::find(std::begin(image), std::end(image), m.type) != std::end(image)) out.push_back(m.type);
    return out;
  }

  platform::ManualTimerService timers_;
  std::shared_ptr<SimulatedHidBackend> backend_ = std::make_shared<SimulatedHidBackend>();
  std::unique_ptr<QELTransSerialHid> transport_;
  std::shared_ptr<BridgeMeterSim> meter_;
  std::string path_;
  std::mutex mutex_;
  std::vector<Event> events_;
};

TEST_F(ImageTransfer, AFirmwareImageGoesInAnsweredBlocksAndEndsWithDoneZero) {
  start();
  const Bytes p = package({1}, 100, 0);  // 280 bytes
  ASSERT_EQ(transport_->WriteFirmware(0, p.data(), static_cast<uint32_t>(p.size())), 0);
  EXPECT_EQ(finish(kTransportFirmwareDone), (std::vector<Event> {{0, kTransportFirmwareDone, 280, 0}}));
  // The image header and the image are 240 bytes, sent as 62, 62, 62 and 54. After the initial 1,
  // progress is the position in the package in whole percent, rounded down: 40, 102, 164 and 226
  // of 280 give 14, 36, 58 and 80.
  EXPECT_EQ(progress(kTransportFirmwareProgress), (std::vector<int32_t> {1, 14, 36, 58, 80}));
  EXPECT_EQ(typesSent(), (std::vector<uint8_t> {kBridgeFirmwareStart, kBridgeImageBlock, kBridgeImageBlock,
                                                kBridgeImageBlock, kBridgeLastImageBlock}));
  const auto start = meter_->received();
  auto first = std::find_if(start.begin(), start.end(), [](const auto& m) { return m.type == kBridgeFirmwareStart; });
  // The start message holds the image length, 100, low byte first, then the two bytes that follow
  // the length in the image header, then two zeros.
  EXPECT_EQ(first->payload, (Bytes {100, 0, 0, 0, p[40 + 4], p[40 + 5], 0, 0}));
  // The image header and the image, as the package holds them.
  EXPECT_EQ(meter_->firmwareImage(), Bytes(p.begin() + 40, p.end()));
  for (const Event& e : events()) EXPECT_NE(e.event, kTransportError);
}

TEST_F(ImageTransfer, UserDataFollowsTheImageAndTheFinishMessageIsAnsweredBeforeDone) {
  start();
  // Two entries put the image header at 56, and 56 + 248 + 100 makes 404 bytes. Since 248 is
  // exactly 4 times 62, the last-block message still follows but is empty. The 100 bytes of user
  // data go as 62 and 38.
  const Bytes p = package({1, 4}, 108, 100);  // header and image: 248 bytes, four full blocks
  ASSERT_EQ(transport_->WriteFirmware(0, p.data(), static_cast<uint32_t>(p.size())), 0);
  EXPECT_EQ(finish(kTransportFirmwareDone),
            (std::vector<Event> {{0, kTransportFirmwareDone, static_cast<int32_t>(p.size()), 0}}));
  EXPECT_EQ(typesSent(), (std::vector<uint8_t> {kBridgeFirmwareStart, kBridgeImageBlock, kBridgeImageBlock,
                                                kBridgeImageBlock, kBridgeImageBlock, kBridgeLastImageBlock,
                                                kBridgeUserDataStart, kBridgeUserDataBlock, kBridgeUserDataBlock,
                                                kBridgeFinish}));
  auto all = meter_->received();
  EXPECT_EQ(all.back().payload, Bytes(p.end() - 38, p.end()));  // the finish repeats the last block
  auto last = std::find_if(all.begin(), all.end(), [](const auto& m) { return m.type == kBridgeLastImageBlock; });
  EXPECT_TRUE(last->payload.empty());
  EXPECT_EQ(meter_->firmwareImage(), Bytes(p.begin() + 56, p.end() - 100));
  EXPECT_EQ(meter_->userData(), Bytes(p.end() - 100, p.end()));
  std::vector<int32_t> percent = progress(kTransportFirmwareProgress);
  EXPECT_EQ(percent.back(), 100);
  EXPECT_TRUE(std::is_sorted(percent.begin(), percent.end()));
}

TEST_F(ImageTransfer, AnISOImageGoesInNumberedBlocksPacedByCredits) {
  start();
  Bytes iso(120);
  std::iota(iso.begin(), iso.end(), uint8_t {9});
  ASSERT_EQ(transport_->WriteISO(0, iso.data(), static_cast<uint32_t>(iso.size())), 0);
  EXPECT_EQ(finish(kTransportIsoDone), (std::vector<Event> {{0, kTransportIsoDone, 100, 0}}));
  EXPECT_EQ(progress(kTransportIsoProgress), (std::vector<int32_t> {1, 50, 100}));
  std::vector<Bytes> numbers;
  for (const auto& m : meter_->received())
    if (m.type == kBridgeIsoBlock) numbers.push_back(Bytes(m.payload.begin(), m.payload.begin() + 2));
  // A block begins with its number in two bytes, low byte first, which leaves 60 of the 62 for
  // data. The 120 bytes fill blocks 0 and 1, and block 2 still follows although no image bytes are
  // left.
  EXPECT_EQ(numbers, (std::vector<Bytes> {{0, 0}, {1, 0}, {2, 0}}));
  EXPECT_EQ(meter_->isoImage(), iso);
}

TEST_F(ImageTransfer, EveryStepThatFailsEndsTheTransferWithOneNegativeDone) {
  struct Case {
    const char* name;
    bool iso;
    uint8_t type;
    // How many messages of the type are handled normally before the faulty one; skip + 1 of them
    // therefore reach the meter.
    int skip;
    int status;  // -1: not answered
    int32_t result;
  };
  const Case cases[] = {
      {"start not answered", false, kBridgeFirmwareStart, 0, -1, T::kImageResultNoAnswer},
      {"second image block not answered", false, kBridgeImageBlock, 1, -1, T::kImageResultNoAnswer},
      {"last image block not answered", false, kBridgeLastImageBlock, 0, -1, T::kImageResultNoAnswer},
      {"last image block refused", false, kBridgeLastImageBlock, 0, 1, T::kImageResultBadStatus},
      {"user-data start not answered", false, kBridgeUserDataStart, 0, -1, T::kImageResultNoAnswer},
      {"user-data block not answered", false, kBridgeUserDataBlock, 1, -1, T::kImageResultNoAnswer},
      {"finish not answered", false, kBridgeFinish, 0, -1, T::kImageResultNoAnswer},
      {"ISO start not answered", true, kBridgeIsoStart, 0, -1, T::kImageResultNoAnswer},
      {"ISO block without credit back", true, kBridgeIsoBlock, 0, -1, T::kImageResultNotSent},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BridgeMeterSim::Options o;
    o.credits = 1;  // each ISO block needs the credit of the one before
    start(o);
    meter_->setImageFault(c.type, c.skip, c.status);
    // The image part of 340 bytes needs five full blocks and one of 30, and the user data needs
    // 62, 62 and 6, so the cases that skip one block have a second to fail on. The 200 ISO bytes
    // likewise need more than one block.
    const Bytes p = c.iso ? Bytes(200, 0x5A) : package({4}, 200, 130);
    const int32_t doneEvent = c.iso ? kTransportIsoDone : kTransportFirmwareDone;
    ASSERT_EQ(c.iso ? transport_->WriteISO(0, p.data(), static_cast<uint32_t>(p.size()))
                    : transport_->WriteFirmware(0, p.data(), static_cast<uint32_t>(p.size())),
              0);
    std::vector<Event> done = finish(doneEvent);
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0].value2, c.result);
    // Nothing follows the failed step.
    std::vector<uint8_t> sent = typesSent();
    EXPECT_EQ(sent.back(), c.type);
    EXPECT_EQ(std::count(sent.begin(), sent.end(), c.type), c.skip + 1);
    // Without this reset, the assignment in start() would build the next transport before
    // destroying this one. The backend is shared by all cases, so the meter is unplugged too.
    transport_.reset();
    backend_->unplug(path_);
  }
}

TEST_F(ImageTransfer, AMeterPulledOutDuringATransferGetsItsDoneBeforeItsRemove) {
  for (bool iso : {false, true}) {
    SCOPED_TRACE(iso ? "ISO" : "firmware");
    BridgeMeterSim::Options o;
    o.credits = 1;
    start(o);
    // The device stops answering in the middle; the transfer waits for it.
    meter_->setImageFault(iso ? kBridgeIsoBlock : kBridgeImageBlock, 1);
    const Bytes p = iso ? Bytes(600, 1) : package({1}, 400, 0);
    ASSERT_EQ(iso ? transport_->WriteISO(0, p.data(), static_cast<uint32_t>(p.size()))
                  : transport_->WriteFirmware(0, p.data(), static_cast<uint32_t>(p.size())),
              0);
    // Two blocks received means that the first was answered and the transfer is now held up by the
    // second. Nothing moves the manual clock in this test, so no wait can time out and the result
    // has to come from the unplug.
    ASSERT_TRUE(meter_->waitForCount(iso ? kBridgeIsoBlock : kBridgeImageBlock, 2));
    backend_->unplug(path_);
    ASSERT_TRUE(waitUntil([&] { return count(kTransportRemove) == 1; }));
    std::vector<Event> tail;
    for (const Event& e : events())
      if (e.event != kTransportFirmwareProgress && e.event != kTransportIsoProgress) tail.push_back(e);
    const int32_t doneEvent = iso ? kTransportIsoDone : kTransportFirmwareDone;
    ASSERT_EQ(tail.size(), 2u);
    EXPECT_EQ(tail[0].event, doneEvent);
    EXPECT_EQ(tail[0].value2, T::kImageResultMeterGone);
    EXPECT_EQ(tail[1], (Event {0, kTransportRemove, 0, 0}));
    EXPECT_TRUE(waitUntil([&] { return !transport_->imageTransferRunning(); }));
    transport_.reset();
  }
}

TEST_F(ImageTransfer, PackagesThatDoNotHoldTogetherAreRefusedBeforeAnythingIsSent) {
  start();
  Bytes noEntries = package({1}, 10, 0);
  noEntries[6] = 0;
  Bytes longImage = package({1}, 10, 0);
  putU32(longImage, 40, 11);  // one byte more than the package holds
  Bytes manyEntries = package({1}, 10, 0);
  // 65535 entries of 16 bytes would take more than a megabyte, while the package has 190 bytes.
  manyEntries[6] = 0xFF;
  manyEntries[7] = 0xFF;
  Bytes hugeImage = package({1}, 10, 0);
  // Added up in 32 bits, 40 + 140 + 0xFFFFFFF0 wraps round to 164, which is less than the 190
  // bytes of the package, so a check on such a sum would accept it.
  putU32(hugeImage, 40, 0xFFFFFFF0u);
  const struct {
    const char* name;
    Bytes bytes;
  } packages[] = {
      {"shorter than its header", Bytes(10, 1)},
      {"no entries", noEntries},
      {"entries beyond the package", manyEntries},
      {"image beyond the package", longImage},
      {"image length near the top of 32 bits", hugeImage},
  };
  for (const auto& c : packages) {
    EXPECT_EQ(transport_->WriteFirmware(0, c.bytes.data(), static_cast<uint32_t>(c.bytes.size())),
              T::kImageRefusedBadImage)
        << c.name;
  }
  EXPECT_EQ(transport_->WriteFirmware(0, nullptr, 0), T::kImageRefusedBadImage);
  const uint8_t one = 1;
  EXPECT_EQ(transport_->WriteISO(0, &one, 0), T::kImageRefusedBadImage);
  EXPECT_EQ(transport_->WriteISO(0, nullptr, 5), T::kImageRefusedBadImage);
  EXPECT_EQ(transport_->WriteISO(7, &one, 1), T::kImageRefusedNoDevice);
  // A refusal shows in the return value alone: no message goes out and no done event follows.
  EXPECT_TRUE(typesSent().empty());
  EXPECT_TRUE(events().empty());

  // One transfer at a time: a second waits for none, it is refused.
  meter_->setImageFault(kBridgeIsoStart, 0);
  // The unanswered start keeps this transfer waiting as long as the manual clock stands still, so
  // the firmware call finds it running.
  ASSERT_EQ(transport_->WriteISO(0, &one, 1), 0);
  const Bytes p = package({1}, 10, 0);
  EXPECT_EQ(transport_->WriteFirmware(0, p.data(), static_cast<uint32_t>(p.size())), T::kImageRefusedBusy);
  EXPECT_EQ(finish(kTransportIsoDone).size(), 1u);
  // The package just refused as busy is now accepted: a failed transfer frees the place for the
  // next one.
  EXPECT_EQ(transport_->WriteFirmware(0, p.data(), static_cast<uint32_t>(p.size())), 0);
  EXPECT_EQ(finish(kTransportFirmwareDone).size(), 1u);
}

}  // namespace
