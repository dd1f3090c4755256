/*
 * Checks the Varlo driver in three layers: the functions for frames and texts, the link's state
 * machine fed directly with bytes, and whole conversations over a scripted cable. In the last
 * layer the test plays the meter: it attaches a device, starts a read, acknowledges each message
 * of the driver and sends the answer. A whole read asks ID, GET_METER and GET_EVENTS, plus the
 * glucose unit for some serials, and then polls the clock every five seconds. The helpers consume
 * the driver's output as they check it, so their calls must follow the order of the conversation.
 */
#include "server/drivers/legacy_varlo_driver.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "server/common/qel_prefs.h"
#include "server/common/qel_protocol.h"
#include "server/drivers/tests/legacy_test_support.h"

namespace {

using namespace varlo;
using legacytest::clockWrite;
using legacytest::LegacyFixture;
using legacytest::seen;

const std::string kAck(1, ACK);
const std::string kEnq(1, ENQ);
const std::string kEot(1, EOT);
const std::string kNak(1, NAK);

// A frame as the meter sends it: STX, frame number, text, ETX or ETB, the
// checksum, CR LF.
std::string meterFrame(char number, std::string_view text, char end = ETX) {
  // The sum covers frame number, text and end byte, but not the STX. For number 1 and text "55" it
  // is 0x31 + 0x35 + 0x35 + 0x03 = 0x9E, sent as the two characters 9E.
  std::string body(1, number);
  body += text;
  body += end;
  char checksum[3];
  std::snprintf(checksum, sizeof checksum, "%02X", varloChecksum(body));
  return std::string(1, STX) + body + checksum + "\r\n";
}

// The frame's bytes after its STX, as the link passes them on.
std::string passed(const std::string& frame) { return frame.substr(1); }

// ---------------------------------------------------------------------------
// Frames and texts

TEST(VarloFrames, ChecksumsOfSentAndReceivedFrames) {
  // The driver's own frame for "ID": 0x31 + 0x49 + 0x44 + 0x03 = 0xC1.
  EXPECT_EQ(varloFrame("ID"), std::string("\x02" "1ID\x03" "C1\r\n"));
  // Without text only the frame number and ETX are summed: 0x31 + 0x03 = 0x34.
  EXPECT_EQ(varloFrame(""), std::string("\x02" "1\x03" "34\r\n"));

  struct Case {
    std::string frame;  // after STX
    bool good;
  };
  const std::string id = "1ID\x03";
  // The closing ETX or ETB is the one followed by exactly four bytes: two checksum digits, CR and
  // LF. In "X\x03Y" six bytes follow the early ETX, so it counts as text and goes into the sum:
  // 0x31 + 0x58 + 0x03 + 0x59 + 0x03 = 0xE8. The wrong ETB frame would need CB, not AA.
  const std::vector<Case> cases = {
      {id + "C1\r\n", true},
      {id + "c1\r\n", true},                                   // either case
      {id + "C2\r\n", false},                                  // wrong sum
      {id + "C1\r", false},                                    // not followed by checksum, CR and LF
      {id + "C1\r\nX", false},                                 // one byte too many after the ETX
      {"1AB\x17" + std::string("AA\r\n"), false},              // ETB frame with a wrong sum
      {passed(meterFrame('2', "AB", ETB)), true},              // ETB frame
      {passed(meterFrame('1', "X\x03Y")), true},               // an early ETX is passed over
      {"", false},
      {"1ID\x03" "G1\r\n", false},                             // a non-hex digit counts as 0
  };
  for (const Case& c : cases)
    EXPECT_EQ(varloCheckCksum(c.frame.data(), c.frame.size()), c.good) << varloSymbolic(c.frame.data(), c.frame.size());
  // A null pointer is refused even when the length given with it is not zero.
  EXPECT_FALSE(varloCheckCksum(nullptr, 4));
}

TEST(VarloFrames, EventLinesBecomeResults) {
  struct Case {
    std::string line;  // after the frame number
    bool valid;        // six fields
    bool stored;       // a result record
    uint8_t ketone, control, validity;
    uint16_t value;
  };
  // The fields are type, validity, date, time, value and range flag. The flag overrides the value:
  // with flag 2 a glucose of 120 is stored as 501 and a ketone as 145, and flag 1 stores glucose
  // as 19. The expected columns run ketone, control, validity, value. The row ending in ETB shows
  // that the frame's tail after the sixth field does no harm.
  const std::vector<Case> cases = {
      {"1\t1\t20130723\t8:15\t120\t0", true, true, 0, 0, 1, 120},
      {"1\t0\t20130723\t8:15\t120\t2", true, true, 0, 0, 0, 501},   // HI glucose
      {"1\t1\t20130723\t8:15\t0\t1", true, true, 0, 0, 1, 19},      // LO
      {"3\t1\t20130723\t8:15\t110\t0", true, true, 0, 1, 1, 110},   // control solution
      {"4\t1\t20130723\t8:15\t12\t0", true, true, 1, 0, 1, 12},     // ketone
      {"4\t1\t20130723\t8:15\t0\t2", true, true, 1, 0, 1, 145},     // HI ketone
      {"5\t1\t20130723\t8:15\t7\t0", true, true, 1, 1, 1, 7},       // ketone control
      {"2\t1\t20130723\t8:15\t5\t0", true, false, 0, 0, 0, 0},      // other types are skipped
      {"1\t1\t20130723\t8:15\t120\t0\x17" "AB\r", true, true, 0, 0, 1, 120},
      {"1\t1\t20130723\t8:15\t120", false, false, 0, 0, 0, 0},      // five fields
      {"", false, false, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(varloSymbolic(c.line.data(), c.line.size()));
    VarloEvent e;
    ASSERT_EQ(parseVarloEvent(c.line, &e), c.valid);
    if (!c.valid) continue;
    MeterResult r;
    // Parsing and storing are separate answers: a type 2 line is valid but yields no record, so a
    // read can pass over it, whereas an invalid line ends the event list.
    ASSERT_EQ(varloEventRecord(e, 7, &r), c.stored);
    if (!c.stored) continue;
    EXPECT_EQ(r.header.size, 118);
    EXPECT_EQ(r.header.type, kMeterResultRecord);
    EXPECT_EQ(r.recordNumber, 7);
    EXPECT_EQ(r.kind, 0);
    EXPECT_EQ(r.year, 13);
    EXPECT_EQ(r.month, 7);
    EXPECT_EQ(r.day, 23);
    EXPECT_EQ(r.hour, 8);
    EXPECT_EQ(r.minute, 15);
    EXPECT_EQ(r.common8, c.validity);
    EXPECT_EQ(r.ketoneFlag(), c.ketone);
    EXPECT_EQ(r.controlFlag(), c.control);
    EXPECT_EQ(r.value(), c.value);
    EXPECT_EQ(r.tagMask(), 0);
    EXPECT_EQ(r.tagTable(), 0);
  }
}

TEST(VarloFrames, ClockWriteIsHexadecimalBytes) {
  struct Case {
    int year, month, day, hour, minute;
    std::string text;
  };
  // The bytes after "!1C" are minute, hour, month, day and year, each as two lower-case hex
  // digits. 14:05 on 24 July 2013 gives 05 0e 07 18 0d. The last row takes each field to its upper
  // end.
  const std::vector<Case> cases = {
      {2013, 7, 24, 14, 5, "!1C050e07180d"},
      {2000, 1, 1, 0, 0, "!1C0000010100"},
      {2099, 12, 31, 23, 59, "!1C3b170c1f63"},
  };
  for (const Case& c : cases) {
    MeterTop top {};
    top.year = static_cast<uint16_t>(c.year - 2000);
    top.month = static_cast<uint8_t>(c.month);
    top.day = static_cast<uint8_t>(c.day);
    top.hour = static_cast<uint8_t>(c.hour);
    top.minute = static_cast<uint8_t>(c.minute);
    EXPECT_EQ(varloClockCommand(top), c.text);
  }
}

TEST(VarloFrames, SerialSettingsFollowTheirRules) {
  const VarloSerialSettings& s = defaultVarloSerialSettings();
  ASSERT_TRUE(s.prefixes);
  std::set<std::string> prefixes;
  int asking = 0;
  size_t n = 0;
  // The table has no count; an entry whose value is 0 ends it.
  for (const SerialPrefix* p = s.prefixes; p->value != 0; ++p, ++n) {
    std::string prefix(p->prefix);
    ASSERT_EQ(prefix.size(), 3u);
    EXPECT_TRUE(prefixes.insert(prefix).second) << prefix;
    EXPECT_EQ(p->value, 3) << prefix;
    EXPECT_EQ(prefix[0], s.prefixes[0].prefix[0]) << prefix;
    // A prefix with the ask letter in second place leaves the unit to a query, so its third letter
    // is not checked. For the others the third letter must name one of the two units.
    if (prefix[1] == s.askLetter) {
      ++asking;
    } else {
      EXPECT_TRUE(prefix[2] == s.unitLetters[0] || prefix[2] == s.unitLetters[1]) << prefix;
    }
  }
  EXPECT_EQ(n, 9u);
  // Five of the nine prefixes need the unit query; the other four state the unit themselves.
  EXPECT_EQ(asking, 5);
  EXPECT_NE(s.unitLetters[0], s.unitLetters[1]);
}

// ---------------------------------------------------------------------------
// The link

TEST(VarloLinkTest, TransitionsWriteAndPassOn) {
  const std::string good = meterFrame('1', "VARLO\tVAM1");
  // Replaces the last four bytes, checksum and CR LF. The frame's bytes add up to 0x2D6, so 00 is
  // certain to be wrong.
  const std::string bad = good.substr(0, good.size() - 4) + "00\r\n";
  const std::string waiting = varloFrame("GET_METER");
  using S = VarloLink::State;
  struct Case {
    const char* name;
    S state;
    bool acked;       // link up and a message of ours acknowledged
    bool frameWaits;  // a framed message is waiting
    std::string in;
    std::string out;  // bytes written
    S next;
    std::vector<std::string> frames;  // passed on
  };
  // Each row is one received chunk. A frame that comes before a message of ours was acknowledged
  // is answered with ACK but not passed on, so it cannot be mistaken for an answer. A repeated
  // frame is acknowledged twice and passed on once. When both sides send ENQ, the driver gives way
  // and lets the meter send. A refused frame is sent again as it was, and overlong noise earns one
  // NAK.
  const std::vector<Case> cases = {
      {"idle ENQ acknowledges, drops the rest", S::kIdle, true, false, kEnq + "xyz" + kAck, kAck, S::kMeterMaySend, {}},
      {"idle ACK sends the waiting frame", S::kIdle, false, true, kAck, waiting, S::kFrameSent, {}},
      {"idle ACK with nothing to send", S::kIdle, false, false, kAck, kEot, S::kIdle, {}},
      {"idle ignores other bytes", S::kIdle, true, true, "x\x15\x04", "", S::kIdle, {}},
      {"meter sends a good frame", S::kMeterMaySend, true, false, good, kAck, S::kFrameEnded, {passed(good)}},
      {"bad checksum", S::kMeterMaySend, true, false, bad, kNak, S::kFrameEnded, {}},
      {"frame before our first message", S::kMeterMaySend, false, false, good, kAck, S::kFrameEnded, {}},
      {"second ENQ", S::kMeterMaySend, true, false, kEnq, kAck, S::kMeterMaySend, {}},
      {"same frame twice", S::kMeterMaySend, true, false, good + std::string(1, STX) + passed(good), kAck + kAck,
       S::kFrameEnded, {passed(good)}},
      {"EOT with a frame waiting", S::kFrameEnded, true, true, kEot, kEnq, S::kEnqSent, {}},
      {"EOT with nothing waiting", S::kFrameEnded, true, false, kEot, "", S::kIdle, {}},
      {"next frame of a message", S::kFrameEnded, true, false, good, kAck, S::kFrameEnded, {passed(good)}},
      {"ENQ answered", S::kEnqSent, true, true, kAck, waiting, S::kFrameSent, {}},
      {"ENQ answered, nothing to send", S::kEnqSent, true, false, kAck, "", S::kIdle, {}},
      {"both want to send", S::kEnqSent, true, true, kEnq, kAck, S::kMeterMaySend, {}},
      {"frame acknowledged", S::kFrameSent, true, true, kAck, kEot, S::kIdle, {}},
      {"frame refused", S::kFrameSent, true, true, kNak, waiting, S::kFrameSent, {}},
      {"meter gives up the frame", S::kFrameSent, true, true, kEot, kEnq, S::kEnqSent, {}},
      {"line noise without a line feed", S::kMeterMaySend, true, false,
       std::string(1, STX) + std::string(VarloLink::kMaxReceiveFrame + 10, 'x'), kNak, S::kFrameEnded, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VarloLink link;
    // One flag sets both link up and message acknowledged, so this table has no row where the two
    // differ.
    link.setForTest(c.state, c.acked, c.acked, c.frameWaits ? waiting : "");
    VarloLink::Output out;
    link.receive(c.in.data(), c.in.size(), out);
    // Both sides are compared in symbolic form, so that control bytes are readable when a row
    // fails.
    EXPECT_EQ(varloSymbolic(out.written().data(), out.written().size()), varloSymbolic(c.out.data(), c.out.size()));
    EXPECT_EQ(link.state(), c.next);
    EXPECT_EQ(out.frames, c.frames);
  }
}

TEST(VarloLinkTest, AcknowledgedFrameMarksTheLinkUsable) {
  VarloLink link;
  VarloLink::Output out;
  link.queueMsg("ID", out);
  EXPECT_TRUE(out.writes.empty()) << "the link is not up yet";
  link.receive(kAck.data(), 1, out);  // the probe's ACK
  link.receive(kAck.data(), 1, out);  // the frame's
  // The first ACK finds the link idle and releases the frame without an ENQ before it; the second
  // one closes the message with EOT.
  EXPECT_EQ(out.written(), varloFrame("ID") + kEot);
  EXPECT_TRUE(link.linkUp());
  EXPECT_TRUE(link.messageAcknowledged());
  EXPECT_FALSE(link.frameWaiting());

  VarloLink::Output again;
  link.queueMsg("GET_METER", again);
  EXPECT_EQ(again.written(), kEnq) << "an idle link that is up announces the frame at once";
  EXPECT_EQ(link.state(), VarloLink::kEnqSent);
}

TEST(VarloLinkTest, SilentMeterGetsEnqAfterFiveSecondsThenEveryThreeAndIsGivenUpAtFifteen) {
  VarloLink link;
  std::vector<int> enqAt;
  int gaveUpAt = 0;
  // Each pass is one timer period of a second with nothing received. The bound of 20 ends the loop
  // even if the link never gives up, and gaveUpAt then stays 0.
  for (int second = 1; second <= 20 && !gaveUpAt; ++second) {
    VarloLink::Output out;
    if (link.timerPeriod(out)) gaveUpAt = second;
    if (out.written() == kEnq) enqAt.push_back(second);
  }
  // The first ENQ comes after 5 seconds and the rest at steps of three: 8, 11 and 14. The
  // fifteenth second brings the give-up instead of another ENQ.
  EXPECT_EQ(enqAt, (std::vector<int> {5, 8, 11, 14}));
  EXPECT_EQ(gaveUpAt, 15);
}

// ---------------------------------------------------------------------------
// The driver on a scripted cable

class VarloDriverTest : public LegacyFixture<LegacyVarloFamily> {
 protected:
  std::shared_ptr<LegacyVarloDriver> attach() {
    // A test may attach several devices in turn, but the family is started only on the first call.
    // A test that wants the prefs read again has to call start itself.
    if (!started_) family_->start(legacytest::onDeviceEvent);
    started_ = true;
    id_ = transport_.attach();
    // Skips what was written while the device was being attached, so written() begins with the
    // driver's own traffic.
    taken_ = transport_.writes(id_).size();
    // The result is null when no driver was made for the device, which is why the tests assert on
    // attach().
    driver_ = std::static_pointer_cast<LegacyVarloDriver>(MeterDriver::findDriverByDevice(&transport_, id_));
    return driver_;
  }
  void meter(const std::string& bytes) { transport_.receive(id_, bytes); }

  // The meter takes the driver's message: it acknowledges the ENQ (when the
  // driver announced the frame) and the frame.
  void meterTakes(const std::string& text) {
    if (driver_->linkState() == VarloLink::kEnqSent) {
      std::string announced = written();
      // Empty is allowed because meterAnswers() may already have taken the ENQ as its return
      // value.
      EXPECT_TRUE(announced.empty() || announced == kEnq);
      meter(kAck);
    }
    std::string w = written();
    EXPECT_EQ(varloSymbolic(w.data(), w.size()), varloSymbolic(varloFrame(text).data(), varloFrame(text).size()));
    meter(kAck);
    EXPECT_EQ(written(), kEot);
  }
  // The meter sends a message of frames; returns what the driver wrote after
  // the meter's EOT (ENQ when it has the next message waiting).
  std::string meterAnswers(const std::vector<std::string>& frames) {
    meter(kEnq);
    // Output left unread from an earlier step would show up here too, so a test must consume it
    // before the meter answers.
    EXPECT_EQ(written(), kAck);
    for (const std::string& f : frames) {
      meter(f);
      EXPECT_EQ(written(), kAck);
    }
    meter(kEot);
    return written();
  }
  std::string numbered(size_t i, std::string_view text, char end = ETB) {
    // Frame numbers are the digits 0 to 7, starting at 1 and wrapping: index 0 gives 1, index 6
    // gives 7, index 7 gives 0 and index 8 gives 1 again.
    return meterFrame(static_cast<char>('0' + (i + 1) % 8), text, end);
  }
  std::vector<std::string> events(const std::vector<std::string>& lines) {
    std::vector<std::string> frames;
    for (size_t i = 0; i < lines.size(); ++i) frames.push_back(numbered(i, lines[i]));
    // Event lines travel in ETB frames, and the single ETX frame with END_OF_DATA closes the
    // message. With no lines it is the only frame.
    frames.push_back(numbered(lines.size(), "END_OF_DATA", ETX));
    return frames;
  }

  // A whole read of a meter with that serial and those event lines, up to
  // the answer of GET_EVENTS.
  // handOver: the first read, started by the ACK that revealed the meter to
  // the probe; else the link is up and the driver announces its message.
  void readUpToEvents(const std::string& serial, const std::vector<std::string>& lines, bool handOver = true) {
    // A failed assertion in a helper leaves only the helper; the calling test runs on.
    ASSERT_TRUE(driver_->ReadAllMeterData(legacytest::onRead, nullptr));
    if (handOver) {
      EXPECT_EQ(written(), "") << "nothing goes out before the link is up";
      meter(kAck);
    } else {
      EXPECT_EQ(written(), kEnq);
    }
    meterTakes("ID");
    // The returned ENQ shows that the driver has accepted the answer and has its next message
    // waiting.
    EXPECT_EQ(meterAnswers({meterFrame('1', "VARLO\t" + serial)}), kEnq);
    meterTakes("GET_METER");
    EXPECT_EQ(meterAnswers({meterFrame('1', "20130724\t14:05\t" + serial)}), kEnq);
    meterTakes("GET_EVENTS");
    // Empty when the read is over, or an ENQ when the driver still has to ask for the glucose
    // unit.
    eventsAnswer_ = meterAnswers(events(lines));
  }

  const MeterCollection& set() { return *driver_->records(); }

  std::shared_ptr<LegacyVarloDriver> driver_;
  std::string eventsAnswer_;
  bool started_ = false;
};

TEST_F(VarloDriverTest, HandOverAckStartsTheReadAndTheMeterIsReadWhole) {
  ASSERT_TRUE(attach());
  readUpToEvents("VAM00012345", {"1\t1\t20130723\t8:15\t120\t0", "2\t1\t20130723\t8:20\t5\t0",
                                 "4\t1\t20130723\t9:00\t0\t2", "3\t0\t20130723\t9:30\t101\t0"});
  EXPECT_EQ(eventsAnswer_, "") << "the link goes idle after the last message";
  EXPECT_EQ(readResults(), (std::vector<uint8_t> {1}));
  EXPECT_TRUE(driver_->readCompleted());

  const MeterTop& top = *set().top;
  EXPECT_EQ(recordText(top.serial), "VAM00012345");
  EXPECT_EQ(top.family, 3);
  EXPECT_EQ(top.meterType, kVarloMeterType);
  EXPECT_EQ(top.capabilities, kVarloCapabilities);
  EXPECT_EQ(top.year, 13);
  EXPECT_EQ(top.month, 7);
  EXPECT_EQ(top.day, 24);
  EXPECT_EQ(top.hour, 14);
  EXPECT_EQ(top.minute, 5);
  EXPECT_EQ(top.dateSource, 1);
  EXPECT_EQ(top.changeMap, 0u);
  // Record numbers count stored results, not lines: the ketone line is third in the answer but
  // becomes record 2.
  ASSERT_EQ(meterResultCount(&set()), 3u) << "type 2 is skipped";
  EXPECT_EQ(set().results[0].value(), 120);
  EXPECT_EQ(set().results[0].recordNumber, 1);
  EXPECT_EQ(set().results[1].value(), 145);
  EXPECT_EQ(set().results[1].ketoneFlag(), 1);
  EXPECT_EQ(set().results[1].recordNumber, 2);
  EXPECT_EQ(set().results[2].controlFlag(), 1);
  EXPECT_EQ(set().results[2].common8, 0);

  const MeterSecond& second = *set().second;
  EXPECT_EQ(second.glucoseUnits, 0) << "third letter M";
  EXPECT_EQ(second.firstStart, 1);
  EXPECT_EQ(second.languageCount, 1);
  EXPECT_EQ(second.languageValues[0], 1);
  EXPECT_EQ(handBacks(), 0u);
}

TEST_F(VarloDriverTest, MeterThatSpeaksFirstIsHeardAndTheIdGoesAfterItsEot) {
  ASSERT_TRUE(attach());
  ASSERT_TRUE(driver_->ReadAllMeterData(legacytest::onRead, nullptr));
  meter(kEnq);
  EXPECT_EQ(written(), kAck);
  EXPECT_EQ(driver_->linkState(), VarloLink::kMeterMaySend);
  // Taken as an answer, this text would count as a wrong identity. It is acknowledged to keep the
  // meter going and then dropped, since the ID has not been sent yet.
  meter(meterFrame('1', "HELLO"));
  EXPECT_EQ(written(), kAck);
  meter(kEot);
  EXPECT_EQ(written(), kEnq) << "the ID frame is announced";
  meterTakes("ID");
  meterAnswers({meterFrame('1', "VARLO\tVAG00000001")});
  EXPECT_EQ(recordText(set().top->serial), "VAG00000001") << "the early frame did not answer the ID";
}

TEST_F(VarloDriverTest, UnitLetterOrUnitQueryGivesTheGlucoseUnit) {
  struct Case {
    std::string serial;
    std::string unitsAnswer;  // empty: not asked
    int unit;                 // -1: cable given back
  };
  // With X as second letter the unit is asked. The answer starts with 55, and the digits after it
  // choose the unit: 01 gives 0 and 00 gives 1. An answer starting with AA gives the cable back.
  const std::vector<Case> cases = {
      {"VAM00000001", "", 0},  {"VBG00000001", "", 1},   {"VXA00000001", "5501", 0},
      {"VXE00000001", "5500", 1}, {"VXB00000001", "AA01", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.serial);
    // Clears the completions and hand-backs of the previous case, since the expectations below
    // count from zero.
    seen().reset();
    ASSERT_TRUE(attach());
    readUpToEvents(c.serial, {});
    if (c.unitsAnswer.empty()) {
      EXPECT_EQ(eventsAnswer_, "");
    } else {
      EXPECT_EQ(eventsAnswer_, kEnq);
      meterTakes("!160C80");
      meterAnswers({meterFrame('1', c.unitsAnswer)});
    }
    if (c.unit < 0) {
      EXPECT_EQ(handBacks(), 1u);
      // Giving the cable back does not call the read callback, so the caller sees no failed
      // completion here.
      EXPECT_TRUE(readResults().empty());
    } else {
      EXPECT_EQ(set().second->glucoseUnits, c.unit);
      EXPECT_EQ(readResults(), (std::vector<uint8_t> {1}));
    }
    transport_.remove(id_);
  }
}

TEST_F(VarloDriverTest, WrongIdentityIsAskedAgainThreeTimesThenTheCableGoesBack) {
  ASSERT_TRUE(attach());
  ASSERT_TRUE(driver_->ReadAllMeterData(legacytest::onRead, nullptr));
  meter(kAck);
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    meterTakes("ID");
    // The serial is a supported one, so only the name is at fault. The near miss with a digit 0
    // for the letter O must fail just like a different word. The first question and three repeats
    // make four rounds.
    meterAnswers({meterFrame('1', i % 2 ? "VARL0\tVAM1" : "OTHER\tVAM1")});
    EXPECT_EQ(handBacks(), i == 3 ? 1u : 0u);
  }
}

TEST_F(VarloDriverTest, UnsupportedSerialGivesTheCableBack) {
  ASSERT_TRUE(attach());
  ASSERT_TRUE(driver_->ReadAllMeterData(legacytest::onRead, nullptr));
  meter(kAck);
  meterTakes("ID");
  meterAnswers({meterFrame('1', "VARLO\tQQQ12345")});
  // Unlike a wrong name, a known name with an unsupported serial is not asked again: one answer is
  // enough.
  EXPECT_EQ(handBacks(), 1u);
  EXPECT_EQ(set().top->family, 0);
}

TEST_F(VarloDriverTest, SilentMeterIsGivenBackAfterFifteenSeconds) {
  ASSERT_TRUE(attach());
  ASSERT_TRUE(driver_->ReadAllMeterData(legacytest::onRead, nullptr));
  seconds(4);
  EXPECT_EQ(written(), "");
  seconds(1);
  EXPECT_EQ(written(), kEnq);
  // Nine more seconds reach the fourteenth, which covers the ENQs at 8, 11 and 14.
  seconds(9);
  EXPECT_EQ(written(), kEnq + kEnq + kEnq);
  EXPECT_EQ(handBacks(), 0u);
  seconds(1);
  EXPECT_EQ(handBacks(), 1u);
}

TEST_F(VarloDriverTest, AnInvalidEventLineEndsTheReadGoodWithTheResultsBeforeIt) {
  ASSERT_TRUE(attach());
  // The second line has three fields instead of six. The valid line after it is not stored,
  // although its frame is still acknowledged.
  readUpToEvents("VAM00012345",
                 {"1\t1\t20130723\t8:15\t120\t0", "1\t1\t20130723", "1\t1\t20130723\t9:15\t130\t0"});
  EXPECT_EQ(readResults(), (std::vector<uint8_t> {1}));
  ASSERT_EQ(meterResultCount(&set()), 1u);
  EXPECT_EQ(set().results[0].value(), 120);
  // The read is finished: the clock polling runs.
  EXPECT_TRUE(driver_->readCompleted());
  EXPECT_TRUE(driver_->clockTimerPending());
}

TEST_F(VarloDriverTest, ResultsBeyondTheTableAreDroppedAndTheReadCompletes) {
  ASSERT_TRUE(attach());
  std::vector<std::string> lines;
  // The values run from 40 to 1069. The table holds 1024 results, so the last six lines are
  // dropped and the last value kept is 1063. It is not cut to 501 because the range flag is 0.
  for (int i = 0; i < 1030; ++i) lines.push_back("1\t1\t20130723\t8:15\t" + std::to_string(40 + i) + "\t0");
  readUpToEvents("VAM00012345", lines);
  EXPECT_EQ(readResults(), (std::vector<uint8_t> {1}));
  ASSERT_EQ(meterResultCount(&set()), 1024u);
  EXPECT_EQ(set().results[1023].value(), 40 + 1023);
  EXPECT_EQ(set().results[1023].recordNumber, 1024);
}

TEST_F(VarloDriverTest, LineNoiseIsRefusedAndTheFrameAfterItTaken) {
  ASSERT_TRUE(attach());
  ASSERT_TRUE(driver_->ReadAllMeterData(legacytest::onRead, nullptr));
  meter(kAck);
  meterTakes("ID");
  meter(kEnq);
  EXPECT_EQ(written(), kAck);
  // The noise has no line feed, so no frame ever ends; the link refuses it once by length. The
  // meter can then send its frame in the same turn without a new ENQ.
  meter(std::string(1, STX) + std::string(5000, '\x7f'));
  EXPECT_EQ(written(), kNak);
  meter(meterFrame('1', "VARLO\tVAM00012345"));
  EXPECT_EQ(written(), kAck);
  // The serial is already in place although the meter has not sent its EOT: an answer is handled
  // as its frame arrives.
  EXPECT_EQ(recordText(set().top->serial), "VAM00012345");
}

TEST_F(VarloDriverTest, ClockPollSendsTheMeterTopOnlyWhenTheMinuteChanges) {
  ASSERT_TRUE(attach());
  readUpToEvents("VAM00012345", {});
  ASSERT_TRUE(driver_->clockTimerPending());
  seconds(5);
  EXPECT_EQ(written(), kEnq);
  meterTakes("GET_METER");
  meterAnswers({meterFrame('1', "20130724\t14:05\tVAM00012345")});
  EXPECT_TRUE(sentRecords().empty()) << "same minute: a heartbeat";

  seconds(5);
  meterTakes("GET_METER");
  meterAnswers({meterFrame('2', "20130724\t14:06\tVAM00012345")});
  auto records = sentRecords();
  ASSERT_EQ(records.size(), 1u);
  MeterTop sent {};
  ASSERT_TRUE(decodeMeterRecord(records[0], &sent));
  // The change flag is set only in the record sent to clients; the driver's own set keeps 0, as
  // checked below.
  EXPECT_EQ(sent.changeMap, kTopChangeDateTime);
  EXPECT_EQ(sent.minute, 6);
  EXPECT_EQ(set().top->minute, 6);
  EXPECT_EQ(set().top->changeMap, 0u) << "the set's own MeterTop carries no change";

  seconds(5);
  meterTakes("GET_METER");
  // The minute has changed too, but the serial is what decides: no record goes out for the other
  // meter.
  meterAnswers({meterFrame('3', "20130724\t14:07\tVAM99999999")});
  EXPECT_EQ(handBacks(), 1u) << "another meter on the cable";
  EXPECT_EQ(sentRecords().size(), 1u);
}

TEST_F(VarloDriverTest, LostPollIsToleratedWhileTheMeterStillTalks) {
  ASSERT_TRUE(attach());
  readUpToEvents("VAM00012345", {});
  seconds(5);
  meterTakes("GET_METER");
  meter(kEnq);  // the meter talks but never finishes its answer
  EXPECT_EQ(written(), kAck);
  // Advances until the queue is empty, but at most ten times, so a poll that never times out fails
  // the next check instead of hanging the test.
  for (int i = 0; i < 10 && driver_->queuedCommands() > 0; ++i) clock_.ticks(5);
  EXPECT_EQ(driver_->queuedCommands(), 0u) << "the poll and its one retry timed out";
  EXPECT_EQ(handBacks(), 0u);
  EXPECT_TRUE(driver_->clockTimerPending());

  // The next poll times out with nothing heard at all: the meter is gone.
  seconds(5);
  for (int i = 0; i < 10 && driver_->queuedCommands() > 0; ++i) clock_.ticks(5);
  EXPECT_EQ(handBacks(), 1u);
}

TEST_F(VarloDriverTest, SleepPromptAfterOneHundredTwentyPollsThenStopAndGiveBack) {
  ASSERT_TRUE(attach());
  readUpToEvents("VAM00012345", {});
  // 119 periods of five seconds bring 119 polls, or 595 seconds. The next period, at 600 seconds,
  // raises the prompt in place of a poll.
  for (int i = 0; i < 119; ++i) {
    seconds(5);
    meterTakes("GET_METER");
    meterAnswers({meterFrame('1', "20130724\t14:05\tVAM00012345")});
  }
  EXPECT_TRUE(meterStates().empty());
  seconds(5);
  EXPECT_EQ(meterStates(), (std::vector<uint16_t> {kMeterStateAwaitingAnswer}));
  EXPECT_EQ(written(), "") << "no poll while the user is asked";
  EXPECT_EQ(driver_->promptWait(), 12);

  // The wait of 12 is counted in five-second periods. Eleven of them pass in silence, and the
  // twelfth, a minute after the prompt, sends the sleep command.
  seconds(55);
  EXPECT_EQ(written(), "");
  seconds(5);
  EXPECT_TRUE(driver_->sleepPending());
  meterTakes("!FF");
  EXPECT_EQ(handBacks(), 0u);
  // The cable goes back one period after the meter took the sleep command, not at its
  // acknowledgement.
  seconds(5);
  EXPECT_EQ(handBacks(), 1u);
}

TEST_F(VarloDriverTest, UserWhoAnswersKeepsTheMeterPolled) {
  ASSERT_TRUE(attach());
  readUpToEvents("VAM00012345", {});
  for (int i = 0; i < 119; ++i) {
    seconds(5);
    meterTakes("GET_METER");
    meterAnswers({meterFrame('1', "20130724\t14:05\tVAM00012345")});
  }
  // The first five seconds raise the prompt and the next five pass inside the wait, so the answer
  // comes while the countdown is running.
  seconds(10);
  ASSERT_EQ(meterStates().size(), 1u);
  uint8_t keep[2] = {1, 0};
  EXPECT_EQ(driver_->sendPrivDataToMeter(4, kServerMeterStateUpdateRsp, keep, 2), 0);
  // The count starts over at 120 periods of five seconds, which puts the next prompt ten minutes
  // away.
  EXPECT_EQ(driver_->sleepCountdown(), 120);
  EXPECT_EQ(driver_->promptWait(), 0);
  EXPECT_TRUE(driver_->clockTimerPending()) << "the timer still runs";
  seconds(5);
  meterTakes("GET_METER");
  // The answer is a two-byte value, so a single byte is refused.
  uint8_t shortPayload[1] = {1};
  EXPECT_EQ(driver_->sendPrivDataToMeter(4, kServerMeterStateUpdateRsp, shortPayload, 1), -1);
}

TEST_F(VarloDriverTest, ClockWriteOfALoneMeterTopAndRefusalOfOthers) {
  ASSERT_TRUE(attach());
  readUpToEvents("VAM00012345", {});
  auto write = clockWrite(2013, 7, 24, 14, 5);
  ASSERT_TRUE(driver_->WriteMeterRecords(write.data(), write.size(), 1, legacytest::onWrite, nullptr));
  meterTakes("!1C050e07180d");
  meterAnswers({meterFrame('1', "55")});
  EXPECT_EQ(writeResults(), (std::vector<uint8_t> {1}));

  auto type = clockWrite(2013, 7, 24, 14, 5, kTopChangeDateTime | kTopChangeClockType);
  // The call itself returns true for a write it will not carry out; the refusal arrives as a
  // completion with 0. The same holds for the two records below, and neither puts a byte on the
  // cable.
  ASSERT_TRUE(driver_->WriteMeterRecords(type.data(), type.size(), 1, legacytest::onWrite, nullptr));
  auto two = write;
  two.insert(two.end(), write.begin(), write.end());
  ASSERT_TRUE(driver_->WriteMeterRecords(two.data(), two.size(), 2, legacytest::onWrite, nullptr));
  EXPECT_EQ(writeResults(), (std::vector<uint8_t> {1, 0, 0}));
  EXPECT_EQ(written(), "");
}

TEST_F(VarloDriverTest, ReadOfAMeterAlreadyReadReadsItAgainWithOneClockTimer) {
  ASSERT_TRUE(attach());
  readUpToEvents("VAM00012345", {"1\t1\t20130723\t8:15\t120\t0"});
  readUpToEvents("VAM00012345", {"1\t1\t20130723\t8:15\t120\t0", "1\t1\t20130723\t8:25\t99\t0"}, false);
  EXPECT_EQ(readResults(), (std::vector<uint8_t> {1, 1}));
  // The second read replaces the first one's results; had it added to them, there would be three.
  EXPECT_EQ(meterResultCount(&set()), 2u);
  seconds(5);
  EXPECT_EQ(written(), kEnq);
  meterTakes("GET_METER");
  EXPECT_EQ(meterAnswers({meterFrame('1', "20130724\t14:05\tVAM00012345")}), "")
      << "one clock timer: no second poll waits";
}

TEST_F(VarloDriverTest, PartialReadEndsAtOnce) {
  ASSERT_TRUE(attach());
  // No ACK has come from the meter and the clock has not moved, so the completion must come from
  // within the call.
  ASSERT_TRUE(driver_->ReadPartialMeterData(legacytest::onRead, 0x10, nullptr));
  EXPECT_EQ(readResults(), (std::vector<uint8_t> {1}));
  EXPECT_FALSE(driver_->readBusy());
}

TEST_F(VarloDriverTest, TerminalTextAndAutoLaunch) {
  ASSERT_TRUE(attach());
  readUpToEvents("VAM00012345", {});
  std::string text = "GET_METER";
  // The text must carry its closing NUL within the counted size; "AB" with size 2 is refused
  // further down.
  text.push_back('\0');
  EXPECT_EQ(driver_->sendPrivDataToMeter(4, kServerPrivTermSend, reinterpret_cast<const uint8_t*>(text.data()),
                                         static_cast<uint16_t>(text.size())),
            0);
  meterTakes("GET_METER");
  const std::string answer = meterFrame('1', "20130724\t14:05\tVAM00012345");
  meterAnswers({answer});
  {
    // The lock is held only for this block, because the driver calls that follow may reach
    // callbacks that take the same mutex.
    std::lock_guard<std::mutex> g(seen().m);
    ASSERT_EQ(seen().clientFrames.size(), 1u);
    const auto& f = seen().clientFrames[0];
    EXPECT_EQ(f.client, 4);
    EXPECT_EQ(f.code, kClientCmmdPrivData);
    EXPECT_EQ(f.first, 0xC001);
    EXPECT_EQ(f.second, kClientPrivTermRsp);
    // The client gets the frame as the link passes it on, with number, end byte, checksum and CR
    // LF, followed by a NUL.
    EXPECT_EQ(f.payload, passed(answer) + std::string(1, '\0'));
  }
  EXPECT_EQ(driver_->sendPrivDataToMeter(4, kServerPrivTermSend, reinterpret_cast<const uint8_t*>("AB"), 2), -1);

  uint8_t off[2] = {0, 0};
  EXPECT_EQ(driver_->sendPrivDataToMeter(4, kServerPrivSetAutoLaunch, off, 2), 0);
  EXPECT_FALSE(driver_->getAutoLaunch());
  std::ifstream prefs(dir_ / (std::string(kQelPrefsPrefix) + ".varlo"));
  std::stringstream content;
  content << prefs.rdbuf();
  // Turning auto launch off is also written to the family's prefs file, so it outlasts this
  // driver.
  EXPECT_NE(content.str().find("readMeter 0"), std::string::npos);
}

TEST_F(VarloDriverTest, FamilyPrefsGiveTheLaunchPathOrDisableReports) {
  {
    // Written before attach(), whose first call starts the family. The temporary stream closes the
    // file at the end of the statement.
    std::ofstream(dir_ / (std::string(kQelPrefsPrefix) + ".varlo")) << "readMeter 1\nlaunchPathname \"/opt/app\"\n";
  }
  ASSERT_TRUE(attach());
  {
    std::lock_guard<std::mutex> g(seen().m);
    ASSERT_EQ(seen().deviceEvents.size(), 1u);
    EXPECT_EQ(seen().deviceEvents[0].second, 1);
    EXPECT_EQ(seen().launches, (std::vector<std::string> {"/opt/app"}));
  }
  driver_->SendLaunchRequest();
  transport_.remove(id_);
  {
    std::lock_guard<std::mutex> g(seen().m);
    // One launch came with the device event and one from the request; the removal adds none.
    EXPECT_EQ(seen().launches.size(), 2u);
    ASSERT_EQ(seen().deviceEvents.size(), 2u);
    EXPECT_EQ(seen().deviceEvents[1].second, 0);
  }

  { std::ofstream(dir_ / (std::string(kQelPrefsPrefix) + ".varlo")) << "disable\n"; }
  // Called directly, since attach() will not start the family a second time and the changed prefs
  // would go unnoticed.
  family_->start(legacytest::onDeviceEvent);
  ASSERT_TRUE(attach()) << "the driver is made";
  std::lock_guard<std::mutex> g(seen().m);
  EXPECT_EQ(seen().deviceEvents.size(), 2u) << "but not reported";
}

}  // namespace
