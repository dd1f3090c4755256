// The simulated legacy meters as a port sees them: a raw port on the slave
// side of the pseudo-terminal talks to each meter at a chosen speed, and the
// drivers' own parsers check what the meters answer.

#include "tools/legacysim/legacy_sim.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "server/drivers/driver_text.h"
#include "server/drivers/legacy_clarivane_driver.h"
#include "server/drivers/legacy_varlo_driver.h"

namespace {

using legacysim::ClarivaneMeter;
using legacysim::ClarivaneResult;
using legacysim::MeterClock;
using legacysim::VarloMeter;
using legacysim::VarloResult;
using serialsim::PtyCable;

constexpr int kWaitMs = 5000;  // for answers that come at once
constexpr int kQuietMs = 300;  // for answers that must not come

// The port's end of a cable: raw 8N1 at a chosen speed.
class RawPort {
 public:
  RawPort(const std::string& path, int baud) {
    // O_NOCTTY keeps the pseudo-terminal from becoming the test's controlling terminal; O_NONBLOCK
    // keeps a read without data from hanging past the deadline.
    fd_ = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    setBaud(baud);
  }
  ~RawPort() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool ok() const { return fd_ >= 0; }
  void setBaud(int baud) {
    termios t {};
    tcgetattr(fd_, &t);
    // Raw mode matters because the link protocol uses control bytes: a terminal in line mode would
    // take EOT (0x04) as end of input, and could echo or translate CR and LF.
    cfmakeraw(&t);
    speed_t s = baud == 9600 ? B9600 : B19200;
    cfsetispeed(&t, s);
    cfsetospeed(&t, s);
    tcsetattr(fd_, TCSANOW, &t);
  }
  void write(const std::string& bytes) { ASSERT_EQ(::write(fd_, bytes.data(), bytes.size()), ssize_t(bytes.size())); }
  // Reads until done(what was read) holds or ms have passed.
  std::string readUntil(const std::function<bool(const std::string&)>& done, int ms = kWaitMs) {
    std::string got;
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done(got)) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      if (left.count() <= 0) break;
      pollfd p {fd_, POLLIN, 0};
      // A poll that times out or is interrupted goes back to the deadline check, which decides
      // whether to go on.
      if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
      char buf[4096];
      ssize_t n = ::read(fd_, buf, sizeof buf);
      if (n > 0) got.append(buf, static_cast<size_t>(n));
    }
    return got;
  }
  // May return more than n bytes, since a read takes whatever is waiting. Comparing the result
  // with one exact byte thus also catches extra bytes that came with it.
  std::string readBytes(size_t n) {
    return readUntil([n](const std::string& s) { return s.size() >= n; });
  }
  std::string readLine() {
    return readUntil([](const std::string& s) { return !s.empty() && s.back() == '\n'; });
  }
  // The driver's own verifier decides when the answer is whole; a bad checksum ends the wait just
  // as a good one does.
  std::string readAnswer() {
    return readUntil([](const std::string& s) { return clarivaneVerify(s) != kVerifyMoreData; });
  }
  // Whatever comes within ms.
  std::string quiet(int ms = kQuietMs) {
    // The condition never holds, so this takes the full ms even when bytes arrive at once.
    return readUntil([](const std::string&) { return false; }, ms);
  }

 private:
  int fd_ = -1;
};

const std::string kEnq(1, varlo::ENQ);
const std::string kAck(1, varlo::ACK);
const std::string kNak(1, varlo::NAK);
const std::string kEot(1, varlo::EOT);

class VarloSim : public ::testing::Test {
 protected:
  void SetUp() override {
    meter_.addResult({1, 1, {2013, 7, 23, 8, 15, 0}, 120, 0});
    meter_.addResult({4, 1, {2013, 7, 23, 9, 0, 0}, 0, 2});
    meter_.start();
    ASSERT_TRUE(port_.ok());
  }

  // Sends a command as the driver does and takes the meter's answer: the
  // texts of its frames (whole frames in raw when given).
  std::vector<std::string> ask(const std::string& command, std::vector<std::string>* raw = nullptr) {
    std::vector<std::string> texts;
    port_.write(kEnq);
    EXPECT_EQ(port_.readBytes(1), kAck);
    port_.write(varloFrame(command));
    EXPECT_EQ(port_.readBytes(1), kAck);
    port_.write(kEot);
    std::string enq = port_.readBytes(1);
    if (enq != kEnq) return texts;
    port_.write(kAck);
    // The limit ends the loop even if the meter kept sending frames and never an EOT.
    for (int i = 0; i < 2000; ++i) {
      std::string frame = port_.readUntil([](const std::string& s) { return s == kEot || (!s.empty() && s.back() == '\n'); });
      if (frame == kEot || frame.empty()) break;
      EXPECT_EQ(frame[0], varlo::STX);
      // The sum starts at the frame number, so the STX is left out.
      EXPECT_TRUE(varloCheckCksum(frame.data() + 1, frame.size() - 1)) << varloSymbolic(frame.data(), frame.size());
      if (raw) raw->push_back(frame);
      // The first substr drops the STX and the second the frame number: STX, "1VARLO\t..." becomes
      // "VARLO\t...".
      texts.push_back(varloMessageText(frame.substr(1)).substr(1));
      port_.write(kAck);
    }
    return texts;
  }

  // The cable is declared first because the meter and the port are built on it. Destruction runs
  // the other way, so both are gone before the cable.
  PtyCable cable_;
  VarloMeter meter_ {cable_, "VAM00012345"};
  RawPort port_ {cable_.slavePath(), 9600};
};

TEST_F(VarloSim, HearsAndAnswersOnlyAtNineThousandSixHundredBaud) {
  port_.setBaud(19200);
  port_.write(kEnq);
  EXPECT_EQ(port_.quiet(), "");
  EXPECT_TRUE(meter_.waitForBytes(1, true, kWaitMs));
  EXPECT_GE(meter_.bytesGarbled(), 1u);
  // The same port and meter go on at the right speed, which shows that the garbled byte did not
  // upset the link.
  port_.setBaud(9600);
  port_.write(kEnq);
  EXPECT_EQ(port_.readBytes(1), kAck);
}

TEST_F(VarloSim, AnswersInFramesWithGoodChecksums) {
  EXPECT_EQ(ask("ID"), (std::vector<std::string> {"VARLO\tVAM00012345"}));
  EXPECT_EQ(ask("GET_METER"), (std::vector<std::string> {"20130724\t14:05\tVAM00012345"}));
  std::vector<std::string> raw;
  std::vector<std::string> events = ask("GET_EVENTS", &raw);
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[2], "END_OF_DATA");
  // A frame ends with ETB or ETX, two checksum characters, CR and LF, so the end character is
  // fifth from the last. ETB means that more frames follow; ETX marks the last one.
  EXPECT_EQ(raw[0][raw[0].size() - 5], varlo::ETB);
  EXPECT_EQ(raw[2][raw[2].size() - 5], varlo::ETX);
  VarloEvent e;
  ASSERT_TRUE(parseVarloEvent(events[1], &e));
  EXPECT_EQ(e.type, 4);
  EXPECT_EQ(e.flag, 2);
  EXPECT_EQ(e.hour, 9);
  meter_.setUnitsValue(0x00);
  // The value byte set above, 0x00, makes up the last two digits of the answer; the first two are
  // the "55" that a clock write also gets.
  EXPECT_EQ(ask("!160C80"), (std::vector<std::string> {"5500"}));
  EXPECT_EQ(meter_.commands(), (std::vector<std::string> {"ID", "GET_METER", "GET_EVENTS", "!160C80"}));
}

TEST_F(VarloSim, ClockWriteSetsTheClockAndStopPutsTheMeterToSleep) {
  // The bytes after "!1C" are hexadecimal: 1e is 30, for both day and minute, 09 the hour, 0b
  // month 11 and 0e the year 14, counted from 2000.
  EXPECT_EQ(ask("!1C1e090b1e0e"), (std::vector<std::string> {"55"}));
  EXPECT_EQ(meter_.clock(), (MeterClock {2014, 11, 30, 9, 30, 0}));
  // The hour is sent without a leading zero, unlike the parts of the date.
  EXPECT_EQ(ask("GET_METER"), (std::vector<std::string> {"20141130\t9:30\tVAM00012345"}));

  // Done by hand, since ask() expects an ENQ after the EOT and would wait the full five seconds
  // for it.
  port_.write(kEnq);
  EXPECT_EQ(port_.readBytes(1), kAck);
  port_.write(varloFrame("!FF"));
  EXPECT_EQ(port_.readBytes(1), kAck);
  port_.write(kEot);
  EXPECT_EQ(port_.quiet(), "");
  EXPECT_TRUE(meter_.sleeping());
  port_.write(kEnq);
  EXPECT_EQ(port_.quiet(), "") << "a sleeping meter does not answer";
  meter_.wake();
  port_.write(kEnq);
  EXPECT_EQ(port_.readBytes(1), kAck);
}

TEST_F(VarloSim, FaultKnobs) {
  // A bad checksum: the frame comes again after the NAK.
  meter_.corruptNextFrames(1);
  // The handshake is spelled out because ask() expects good checksums and acknowledges whatever
  // frame it gets, while this test must refuse one.
  port_.write(kEnq);
  port_.readBytes(1);
  port_.write(varloFrame("ID"));
  port_.readBytes(1);
  port_.write(kEot);
  EXPECT_EQ(port_.readBytes(1), kEnq);
  port_.write(kAck);
  std::string bad = port_.readLine();
  EXPECT_FALSE(varloCheckCksum(bad.data() + 1, bad.size() - 1));
  port_.write(kNak);
  std::string good = port_.readLine();
  EXPECT_TRUE(varloCheckCksum(good.data() + 1, good.size() - 1));
  // The frame number is still 1: a refused frame is repeated, not followed by the next one.
  EXPECT_EQ(good.substr(1, 7), "1VARLO\t");
  port_.write(kAck);
  EXPECT_EQ(port_.readBytes(1), kEot);

  // Line noise: STX and bytes without a line feed where a frame should be;
  // the frame follows the NAK.
  meter_.sendLineNoise(2000);
  port_.write(kEnq);
  port_.readBytes(1);
  port_.write(varloFrame("ID"));
  port_.readBytes(1);
  port_.write(kEot);
  EXPECT_EQ(port_.readBytes(1), kEnq);
  port_.write(kAck);
  // 2001 is the STX and the 2000 bytes of noise asked for.
  std::string noise = port_.readBytes(2001);
  EXPECT_EQ(noise.size(), 2001u);
  EXPECT_EQ(noise.find('\n'), std::string::npos);
  port_.write(kNak);
  good = port_.readLine();
  EXPECT_TRUE(varloCheckCksum(good.data() + 1, good.size() - 1));
  port_.write(kAck);
  EXPECT_EQ(port_.readBytes(1), kEot);

  // Silence.
  meter_.setSilent(true);
  port_.write(kEnq);
  EXPECT_EQ(port_.quiet(), "");
}

class ClarivaneSim : public ::testing::Test {
 protected:
  void SetUp() override {
    // The serial begins with K, the default family-3 letter, so these results are listed with
    // their markers, and the code number does not matter.
    meter_.addResult({"120", {2013, 7, 23, 8, 15, 0}, 'G', 0, 0});
    meter_.addResult({"HI", {2013, 7, 23, 9, 0, 0}, 'K', 0, 0});
    meter_.addResult({"LO", {2013, 7, 23, 9, 30, 0}, 'G', 0, 1});
    meter_.start();
    ASSERT_TRUE(port_.ok());
  }
  PtyCable cable_;
  ClarivaneMeter meter_ {cable_, "KAM0012345"};
  RawPort port_ {cable_.slavePath(), 19200};
};

TEST_F(ClarivaneSim, DumpAtItsOwnBaudWithAGoodChecksum) {
  port_.setBaud(9600);
  port_.write("$mem\r\n");
  EXPECT_EQ(port_.quiet(), "");
  // No dump was counted, so the silence comes from a command that was not taken and not from an
  // answer lost on the way.
  EXPECT_EQ(meter_.dumpsSent(), 0);

  port_.setBaud(19200);
  port_.write("$xmem\r\n");
  std::string dump = port_.readAnswer();
  EXPECT_EQ(clarivaneVerify(dump), kVerifyGood);
  EXPECT_EQ(meter_.dumpsSent(), 1);
  TextLines lines(dump.c_str());
  ASSERT_EQ(lines.count(), 9);
  EXPECT_STREQ(lines.line(1), "KAM0012345");
  ClarivaneClock clock;
  EXPECT_TRUE(parseClockLine(lines.line(3), &clock));
  EXPECT_EQ(clock.minute, 5);
  EXPECT_STREQ(lines.line(4), "3");
  const ClarivaneSerialSettings& settings = defaultClarivaneSerialSettings();
  MeterResult r;
  ASSERT_TRUE(parseClarivaneResult(lines.line(6), "KAM0012345", settings, 2, &r));
  // The result was stored as "HI" with the ketone marker; the driver's parser turns the word into
  // 145. "LO" on the glucose result below becomes 19, and its status bit 0 the control flag.
  EXPECT_EQ(r.value(), 145);
  EXPECT_EQ(r.ketoneFlag(), 1);
  ASSERT_TRUE(parseClarivaneResult(lines.line(7), "KAM0012345", settings, 3, &r));
  EXPECT_EQ(r.value(), 19);
  EXPECT_EQ(r.controlFlag(), 1);
}

TEST_F(ClarivaneSim, OtherSerialsHaveALineBeforeTheirResults) {
  // A cable and meter of its own, as the fixture's serial begins with the family-3 letter.
  PtyCable cable;
  ClarivaneMeter meter(cable, "CAM0000001");
  meter.addResult({"99", {2013, 7, 23, 8, 15, 0}, 'G', 3, 0x6});
  meter.start();
  RawPort port(cable.slavePath(), 19200);
  port.write("$mem\r\n");
  std::string dump = port.readAnswer();
  EXPECT_EQ(clarivaneVerify(dump), kVerifyGood);
  TextLines lines(dump.c_str());
  ASSERT_EQ(lines.count(), 8);
  MeterResult r;
  ASSERT_TRUE(parseClarivaneResult(lines.line(6), "CAM0000001", defaultClarivaneSerialSettings(), 1, &r));
  EXPECT_EQ(r.value(), 99);
  // Byte 20 of the parsed record holds the code number given above.
  EXPECT_EQ(r.byteAt(20), 3);
  EXPECT_EQ(r.common8, 0);
}

TEST_F(ClarivaneSim, ClockQueryAndClockWrite) {
  // The fields are month, day, two-digit year, hour and minute: November 30, 2014, 09:30.
  port_.write("$tim,11,30,14,09,30\r\n");
  EXPECT_EQ(port_.readAnswer(), "CMD OK\r\n");
  EXPECT_EQ(meter_.clock(), (MeterClock {2014, 11, 30, 9, 30, 0}));
  port_.write("$colq\r\n");
  std::string answer = port_.readAnswer();
  EXPECT_EQ(clarivaneVerify(answer), kVerifyGood);
  TextLines lines(answer.c_str() + 2);
  ASSERT_GE(lines.count(), 3);
  EXPECT_STREQ(lines.line(0), "KAM0012345");
  ClarivaneClock clock;
  ASSERT_TRUE(parseClockLine(lines.line(2), &clock));
  EXPECT_EQ(clock.month, 11);
  EXPECT_EQ(clock.hour, 9);
  EXPECT_EQ(clock.minute, 30);
}

TEST_F(ClarivaneSim, FaultKnobs) {
  meter_.corruptNextAnswers(1);
  port_.write("$mem\r\n");
  EXPECT_EQ(clarivaneVerify(port_.readAnswer()), kVerifyBad);
  port_.write("$mem\r\n");
  EXPECT_EQ(clarivaneVerify(port_.readAnswer()), kVerifyGood) << "one answer only";

  meter_.sendLineNoise(40);
  port_.write("$colq\r\n");
  std::string noisy = port_.readAnswer();
  // The checksum is the sum of the bytes before it, so noise in front spoils it although the
  // answer behind it is intact, as the serial found below shows.
  EXPECT_EQ(clarivaneVerify(noisy), kVerifyBad);
  EXPECT_NE(noisy.find("KAM0012345"), std::string::npos);

  meter_.setShortDump(true);
  port_.write("$mem\r\n");
  std::string dump = port_.readAnswer();
  EXPECT_EQ(clarivaneVerify(dump), kVerifyGood) << "the checksum is right, the count is not";
  TextLines lines(dump.c_str());
  // The count says 6 while three results are listed, so the dump still has the nine lines of a
  // full one.
  EXPECT_STREQ(lines.line(4), "6");
  EXPECT_EQ(lines.count(), 9);

  // Silence comes last because the knob stays on until it is cleared.
  meter_.setSilent(true);
  port_.write("$mem\r\n");
  EXPECT_EQ(port_.quiet(), "");
}

}  // namespace
