/*
 * Tests the legacy Clarivane driver in two parts: its text functions on literal lines, then the
 * driver itself on a scripted cable. Helpers build meter answers with a matching checksum line, so
 * a test can send a whole dump or damage one byte of it. On the cable, attach makes a driver,
 * ReadAllMeterData starts a read, meter delivers an answer and seconds lets the timers run. The
 * outcome is read from the recorded callbacks, which pile up until reset, while written() hands
 * out just what was sent since it was last called.
 */
#include "server/drivers/legacy_clarivane_driver.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "server/common/qel_prefs.h"
#include "server/common/qel_protocol.h"
#include "server/drivers/tests/legacy_test_support.h"

namespace {

using legacytest::clockWrite;
using legacytest::LegacyFixture;
using legacytest::seen;

// The checksum line of an answer: the 16-bit sum of every byte before it in
// a six-character hexadecimal field, two blanks and "END".
std::string withChecksum(const std::string& text, bool lowerCase = false) {
  unsigned sum = 0;
  // The sum covers the text up to the field, not the field itself. For "\r\nA\r\n" it is 13 + 10 +
  // 65 + 13 + 10 = 111, so the last line becomes four blanks, "6F", two blanks and "END".
  for (unsigned char c : text) sum = (sum + c) & 0xFFFF;
  char field[16];
  if (lowerCase)
    std::snprintf(field, sizeof field, "%6x", sum);
  else
    std::snprintf(field, sizeof field, "%6X", sum);
  return text + field + "  END\r\n";
}

const char* const kClock = "Clock: Jul 24 2013 14:05:33";

// A memory dump: a header line, serial, firmware, clock, the result count (or
// "Log Empty") and the result lines, then the checksum line.
std::string dump(const std::string& serial, const std::vector<std::string>& results, const std::string& clock = kClock,
                 const std::string& firmware = "V 1.2 3") {
  std::string text = "\r\n" + serial + "\r\n" + firmware + "\r\n" + clock + "\r\n";
  if (results.empty()) {
    text += "Log Empty\r\n";
  } else {
    text += std::to_string(results.size()) + "\r\n";
    // Serials of the family-3 letter have their results right after the
    // count; the others have one more line first.
    if (serial[0] != 'K') text += "Results\r\n";
    for (const std::string& r : results) text += r + "\r\n";
  }
  return withChecksum(text);
}

// The answer to "$colq\r\n".
std::string clockAnswer(const std::string& serial, const std::string& clock) {
  // The same first four lines as a dump, but the checksum line follows the clock directly.
  return withChecksum("\r\n" + serial + "\r\nV1.23\r\n" + clock + "\r\n");
}

// ---------------------------------------------------------------------------
// Texts

TEST(ClarivaneTexts, AnswerVerdicts) {
  const std::string good = dump("CAM0001234", {"120  Jul 24 2013 14:05 0 0"});
  std::string damaged = good;
  // Byte 5 is the first digit of the serial. Raising it by one raises the sum by one, so it no
  // longer matches the checksum field.
  damaged[5] = static_cast<char>(damaged[5] + 1);
  struct Case {
    std::string text;
    int verdict;
  };
  // An answer that may still be growing asks for more data instead of failing, since bytes can
  // arrive in pieces. Once the END line is there the verdict is final: the field is six characters
  // wide, so "1F" alone before "  END" is too short and bad.
  const std::vector<Case> cases = {
      {"\r\nCAM0001234", kVerifyMoreData},                     // no line has ended
      {"CMD OK\r\n", kVerifyGood},
      {"\r\nX\r\nLog Empty\r\nEND\r\n", kVerifyGood},          // empty log without a checksum
      {good, kVerifyGood},
      {withChecksum("\r\nA\r\n", true), kVerifyGood},         // lower-case checksum
      {damaged, kVerifyBad},
      {good.substr(0, good.size() - 7), kVerifyMoreData},     // "  END" not yet there
      {"  END\r\n", kVerifyBad},                               // the field would begin before the text
      {"1F  END\r\n", kVerifyBad},
      {"\r\n  END\r\n", kVerifyBad},
  };
  for (const Case& c : cases) EXPECT_EQ(clarivaneVerify(c.text), c.verdict) << MeterDriver::printableCommand(c.text.c_str());
}

TEST(ClarivaneTexts, ClockLines) {
  struct Case {
    const char* line;
    bool good;
    int month, day, year, hour, minute;
  };
  // Fields are read from left to right and those read before a failure are kept; a number that was
  // never reached stays -1. An unknown month name gives 0 and makes the line bad, but the day,
  // year and time behind it are still read.
  const std::vector<Case> cases = {
      {"Clock: Jul 24 2013 14:05:33", true, 7, 24, 2013, 14, 5},
      {"Clock:\t Jan 1 2014 0:00:00", true, 1, 1, 2014, 0, 0},
      {"Dec 31 2099 23:59", true, 12, 31, 2099, 23, 59},  // no seconds
      {"Clock: July 24 2013 14:05:33", true, 7, 24, 2013, 14, 5},
      {"Clock: Foo 24 2013 14:05:33", false, 0, 24, 2013, 14, 5},
      {"Clock: Jul 24 2013", false, 7, 24, 2013, -1, -1},
      {"Clock: Jul", false, 7, -1, -1, -1, -1},
      {"", false, 0, -1, -1, -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    ClarivaneClock clock;
    EXPECT_EQ(parseClockLine(c.line, &clock), c.good);
    EXPECT_EQ(clock.month, c.month);
    EXPECT_EQ(clock.day, c.day);
    EXPECT_EQ(clock.year, c.year);
    EXPECT_EQ(clock.hour, c.hour);
    EXPECT_EQ(clock.minute, c.minute);
  }
  // The name must match exactly here, in case and in length, although a clock line accepts "July"
  // as 7.
  EXPECT_EQ(clarivaneMonth("Sep"), 9);
  EXPECT_EQ(clarivaneMonth("sep"), 0);
  EXPECT_EQ(clarivaneMonth("Sept"), 0);
}

TEST(ClarivaneTexts, ResultLines) {
  const ClarivaneSerialSettings& s = defaultClarivaneSerialSettings();
  struct Case {
    const char* serial;
    const char* line;
    bool good;
    uint16_t value;
    uint8_t b18, ketone, b20, b21, control;
  };
  const std::vector<Case> cases = {
      // Family-3 letter: a marker character, "K" for ketone.
      {"KAM1", "120  Jul 24 2013 14:05 G 0", true, 120, 1, 0, 0, 0, 0},
      {"KAM1", "HI   Jul 24 2013 14:05 K 0", true, 145, 1, 1, 0, 0, 0},
      {"KAM1", "LO   Jul 24 2013 14:05 K 0", true, 0, 1, 1, 0, 0, 0},
      {"KAM1", "HI   Jul 24 2013 14:05 G 0", true, 501, 1, 0, 0, 0, 0},
      {"KAM1", "LO   Jul 24 2013 14:05 G 0", true, 19, 1, 0, 0, 0, 0},
      {"KAM1", "3.2  Jul 24 2013 14:05 K 2", true, 3, 0, 1, 0, 0, 0},
      {"KAM1", "099  Jul 24 2013 14:05 G 1", true, 99, 1, 0, 0, 0, 1},
      // Other serials: a decimal number; status bits 0x2, 0x4 and, for the
      // extra-flag pair only, 0x8.
      {"CAM1", "120  Jul 24 2013 14:05 3 0", true, 120, 1, 0, 0, 0, 0},
      {"CAM1", "HI   Jul 24 2013 14:05 3 6", true, 501, 0, 0, 3, 0, 0},
      {"CAM1", "LO   Jul 24 2013 14:05 3 1", true, 19, 1, 0, 0, 0, 1},
      {"EBM1", "200  Jul 24 2013 14:05 3 9", true, 200, 1, 0, 0, 1, 1},
      {"EAM1", "200  Jul 24 2013 14:05 3 8", true, 200, 1, 0, 0, 0, 0},
      {"CAM1", "120  Jul 24 2013 14:05 K 0", false, 0, 0, 0, 0, 0, 0},  // a marker where a number belongs
      {"KAM1", "120  Jul 24", false, 0, 0, 0, 0, 0, 0},
      {"KAM1", "", false, 0, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.serial) + " " + c.line);
    MeterResult r;
    ASSERT_EQ(parseClarivaneResult(c.line, c.serial, s, 5, &r), c.good);
    // A refused line has no result to compare.
    if (!c.good) continue;
    EXPECT_EQ(r.header.type, kMeterResultRecord);
    // The record number is the 5 passed in, not something from the line, and the year counts from
    // 2000. The good lines share one date, so these checks need no table columns.
    EXPECT_EQ(r.recordNumber, 5);
    EXPECT_EQ(r.month, 7);
    EXPECT_EQ(r.day, 24);
    EXPECT_EQ(r.year, 13);
    EXPECT_EQ(r.hour, 14);
    EXPECT_EQ(r.minute, 5);
    EXPECT_EQ(r.value(), c.value);
    EXPECT_EQ(r.common8, c.b18);
    EXPECT_EQ(r.ketoneFlag(), c.ketone);
    EXPECT_EQ(r.byteAt(20), c.b20);
    EXPECT_EQ(r.byteAt(21), c.b21);
    EXPECT_EQ(r.byteAt(22), 0);
    EXPECT_EQ(r.controlFlag(), c.control);
  }
}

TEST(ClarivaneTexts, ClockWriteIsDecimal) {
  struct Case {
    int year, month, day, hour, minute;
    std::string text;
  };
  const std::vector<Case> cases = {
      {2013, 7, 24, 14, 5, "$tim,07,24,13,14,05\r\n"},
      {2000, 1, 1, 0, 0, "$tim,01,01,00,00,00\r\n"},
      {2105, 12, 31, 23, 59, "$tim,12,31,05,23,59\r\n"},  // two-digit year
  };
  for (const Case& c : cases) {
    MeterTop top {};
    // The record counts years from 2000, so 2105 is stored as 105 and the command prints its last
    // two digits, 05.
    top.year = static_cast<uint16_t>(c.year - 2000);
    top.month = static_cast<uint8_t>(c.month);
    top.day = static_cast<uint8_t>(c.day);
    top.hour = static_cast<uint8_t>(c.hour);
    top.minute = static_cast<uint8_t>(c.minute);
    EXPECT_EQ(clarivaneClockCommand(top), c.text);
  }
}

TEST(ClarivaneTexts, SerialSettingsFollowTheirRules) {
  const ClarivaneSerialSettings& s = defaultClarivaneSerialSettings();
  ASSERT_TRUE(s.prefixes);
  std::map<int, std::vector<std::string>> byFamily;
  std::set<std::string> all;
  // The table has no length; an entry with value 0 ends it. The lookup takes the first match by
  // three characters, so a repeated prefix would hide the later entry.
  for (const SerialPrefix* p = s.prefixes; p->value != 0; ++p) {
    std::string prefix(p->prefix);
    ASSERT_EQ(prefix.size(), 3u);
    EXPECT_TRUE(all.insert(prefix).second) << prefix;
    byFamily[p->value].push_back(prefix);
    EXPECT_TRUE(prefix[2] == s.unitLetters[0] || prefix[2] == s.unitLetters[1]) << prefix;
    // Checked in both directions: the letter must not start a prefix of another family, because it
    // alone decides how result lines are read.
    EXPECT_EQ(prefix[0] == s.family3Letter, p->value == 3) << prefix;
  }
  // The family sizes below add up to the same number, 6 + 4 + 6 + 4 + 2 = 22, so no prefix can
  // belong to a sixth family.
  EXPECT_EQ(all.size(), 22u);
  EXPECT_EQ(byFamily[1].size(), 6u);
  EXPECT_EQ(byFamily[2].size(), 4u);
  EXPECT_EQ(byFamily[3].size(), 6u);
  EXPECT_EQ(byFamily[4].size(), 4u);
  EXPECT_EQ(byFamily[5].size(), 2u);
  std::map<std::string, int> pairs;
  // Family 4 consists of two letter pairs, each with both unit letters. One of the pairs is the
  // one whose status bit 0x8 counts, so the pair has to be in this family.
  for (const std::string& p : byFamily[4]) ++pairs[p.substr(0, 2)];
  ASSERT_EQ(pairs.size(), 2u);
  for (const auto& [two, n] : pairs) EXPECT_EQ(n, 2) << two;
  EXPECT_EQ(pairs.count(std::string(s.extraFlagPair, 2)), 1u);
  EXPECT_NE(s.unitLetters[0], s.unitLetters[1]);
}

// ---------------------------------------------------------------------------
// The driver on a scripted cable

class ClarivaneDriverTest : public LegacyFixture<LegacyClarivaneFamily> {
 protected:
  void SetUp() override {
    LegacyFixture::SetUp();
    // The product is looked up through the field, so a test chooses the cable kind by setting
    // product_ before it attaches.
    family_->setTransport(&transport_, [this](int32_t) { return product_; });
  }
  std::shared_ptr<LegacyClarivaneDriver> attach() {
    // The family is started once per test; a later attach adds a further device to the same
    // transport.
    if (!started_) family_->start(legacytest::onDeviceEvent);
    started_ = true;
    id_ = transport_.attach();
    // Writes made while attaching are counted as taken, so that written() begins with what the
    // driver sends afterwards.
    taken_ = transport_.writes(id_).size();
    driver_ = std::static_pointer_cast<LegacyClarivaneDriver>(MeterDriver::findDriverByDevice(&transport_, id_));
    return driver_;
  }
  void meter(const std::string& bytes) { transport_.receive(id_, bytes); }
  // As the probe hands the cable over: the server starts the read, then the
  // dump that revealed the meter is given to the driver.
  void handOver(const std::string& text) {
    // The dump is given to the driver directly and not through the transport. The command the read
    // has just sent therefore stays unanswered, and a test that goes on has to deliver its answer
    // with meter().
    ASSERT_TRUE(driver_->ReadAllMeterData(legacytest::onRead, nullptr));
    EXPECT_EQ(written(), "$xmem\r\n");
    ASSERT_EQ(driver_->OnVerifyRsp(text.c_str(), text.size()), kVerifyGood);
    LegacyClarivaneDriver::MemResponseHandler(driver_.get(), text.c_str(), 1, 0);
  }
  // A meter read and answering its clock polls from now on.
  void readMeter(const std::string& serial) {
    // A failed assertion in here ends this helper but not the test that called it. The dumps are
    // empty, so the driver is left with no results and its clock period running.
    ASSERT_TRUE(attach());
    handOver(dump(serial, {}));
    meter(dump(serial, {}));  // the answer to the driver's own dump command
    ASSERT_EQ(readResults(), (std::vector<uint8_t> {1}));
  }
  // One clock period: the poll goes out and the meter answers it.
  void poll(const std::string& answer) {
    // Five seconds is one clock period. Taking the command here also keeps it out of the next
    // written().
    seconds(5);
    EXPECT_EQ(written(), "$colq\r\n");
    meter(answer);
  }

  const MeterCollection& set() { return *driver_->records(); }

  std::shared_ptr<LegacyClarivaneDriver> driver_;
  uint16_t product_ = 0x3420;
  bool started_ = false;
};

TEST_F(ClarivaneDriverTest, DumpThatRevealedTheMeterIsItsFirstRead) {
  ASSERT_TRUE(attach());
  handOver(dump("KAM0012345", {"120  Jul 23 2013 08:15 G 0", "HI   Jul 23 2013 09:00 K 0", "LO   Jul 23 2013 09:30 G 1"}));
  EXPECT_EQ(readResults(), (std::vector<uint8_t> {1}));
  EXPECT_TRUE(driver_->readCompleted());
  EXPECT_TRUE(driver_->clockTimerPending());

  const MeterTop& top = *set().top;
  EXPECT_EQ(recordText(top.serial), "KAM0012345");
  // The dump says "V 1.2 3"; the blanks are removed when it is stored.
  EXPECT_EQ(recordText(top.swVersion), "V1.23");
  EXPECT_EQ(top.family, 3);
  EXPECT_EQ(top.meterType, kClarivaneMeterType);
  EXPECT_EQ(top.capabilities, kClarivaneCapabilities);
  EXPECT_EQ(top.year, 13);
  EXPECT_EQ(top.month, 7);
  EXPECT_EQ(top.day, 24);
  EXPECT_EQ(top.hour, 14);
  EXPECT_EQ(top.minute, 5);
  EXPECT_EQ(top.dateSource, 1);
  ASSERT_EQ(meterResultCount(&set()), 3u);
  EXPECT_EQ(set().results[0].value(), 120);
  EXPECT_EQ(set().results[1].value(), 145);
  EXPECT_EQ(set().results[1].ketoneFlag(), 1);
  EXPECT_EQ(set().results[2].value(), 19);
  EXPECT_EQ(set().results[2].controlFlag(), 1);
  EXPECT_EQ(set().results[2].recordNumber, 3);
  EXPECT_EQ(set().second->glucoseUnits, 0);
  EXPECT_EQ(set().second->firstStart, 1);
  EXPECT_EQ(set().second->languageCount, 1);

  // The answer to the driver's own dump command only refreshes the clock.
  meter(dump("KAM0012345", {"120  Jul 23 2013 08:15 G 0"}, "Clock: Jul 24 2013 14:06:01"));
  // That dump lists a single result, yet the three from the first one stay. The minute moves from
  // 5 to 6, one record goes out, and the read callback is not called a second time.
  EXPECT_EQ(meterResultCount(&set()), 3u);
  EXPECT_EQ(set().top->minute, 6);
  EXPECT_EQ(sentRecords().size(), 1u);
  EXPECT_EQ(readResults().size(), 1u);
  EXPECT_EQ(handBacks(), 0u);
}

TEST_F(ClarivaneDriverTest, DumpCommandDependsOnTheCable) {
  // The product 0x3410 gets the short command; 0, a product that matches neither cable, gets the
  // same one as 0x3420.
  const std::vector<std::pair<uint16_t, std::string>> cases = {
      {0x3410, "$mem\r\n"}, {0x3420, "$xmem\r\n"}, {0, "$xmem\r\n"}};
  for (const auto& [product, command] : cases) {
    product_ = product;
    ASSERT_TRUE(attach());
    ASSERT_TRUE(driver_->ReadAllMeterData(legacytest::onRead, nullptr));
    EXPECT_EQ(written(), command);
    // The read is still unanswered; taking the device away drops it, and the next attach makes a
    // new driver that sees the next product.
    transport_.remove(id_);
  }
}

TEST_F(ClarivaneDriverTest, LogEmptyGivesNoResults) {
  ASSERT_TRUE(attach());
  ASSERT_TRUE(driver_->ReadAllMeterData(legacytest::onRead, nullptr));
  written();
  // An empty log is accepted with a bare END line. The serial's third letter picks the unit: D
  // gives 1 here, where the M of the earlier dump gave 0.
  meter("\r\nCBD0000001\r\nV1\r\n" + std::string(kClock) + "\r\nLog Empty\r\nEND\r\n");
  EXPECT_EQ(readResults(), (std::vector<uint8_t> {1}));
  EXPECT_EQ(meterResultCount(&set()), 0u);
  EXPECT_EQ(set().second->glucoseUnits, 1) << "third letter D";
  EXPECT_EQ(set().top->family, 1);
}

TEST_F(ClarivaneDriverTest, UnusableDumpsEndTheReadAsFailed) {
  // These texts pass the answer check, so it is their content that ends the read. A count of 5
  // with one result line must not run past the end, and for a serial not starting with K the line
  // after the count is skipped, which leaves just the checksum line for the one result.
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"only CMD OK", "CMD OK\r\n"},
      {"an empty log and nothing else", "Log Empty\r\nEND\r\n"},
      {"too few lines", withChecksum("\r\nCAM1\r\nV1\r\n")},
      {"more results than lines", withChecksum("\r\nKAM1\r\nV1\r\n" + std::string(kClock) +
                                               "\r\n5\r\n120  Jul 23 2013 08:15 G 0\r\n")},
      {"a count that takes the checksum line for a result",
       withChecksum("\r\nCAM1\r\nV1\r\n" + std::string(kClock) + "\r\n1\r\nResults\r\n")},
  };
  for (const auto& [name, text] : cases) {
    SCOPED_TRACE(name);
    // The read callbacks of earlier cases would otherwise still be in the list compared below.
    seen().reset();
    ASSERT_TRUE(attach());
    ASSERT_TRUE(driver_->ReadAllMeterData(legacytest::onRead, nullptr));
    meter(text);
    EXPECT_EQ(readResults(), (std::vector<uint8_t> {0}));
    EXPECT_EQ(meterResultCount(&set()), 0u);
    EXPECT_FALSE(driver_->readCompleted());
    // The failed read has to release the driver as well as report the failure.
    EXPECT_FALSE(driver_->readBusy());
    transport_.remove(id_);
  }
}

TEST_F(ClarivaneDriverTest, BadChecksumIsAskedAgainThreeTimesThenTheCableGoesBack) {
  ASSERT_TRUE(attach());
  ASSERT_TRUE(driver_->ReadAllMeterData(legacytest::onRead, nullptr));
  std::string bad = dump("CAM0001234", {});
  // Changes the second letter of the serial after the checksum was made, so the sum no longer
  // matches.
  bad[3] = 'X';
  // Four commands in all: the first one and three repeats. The fourth bad answer brings no further
  // command but gives the cable back, and the read callback has not been called by then.
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(written(), "$xmem\r\n") << i;
    meter(bad);
  }
  EXPECT_EQ(written(), "");
  EXPECT_EQ(handBacks(), 1u);
  EXPECT_TRUE(readResults().empty());
}

TEST_F(ClarivaneDriverTest, UnsupportedSerialOrUnreadableClockGivesTheCableBack) {
  // The first serial has a prefix that is not in the table. In the second dump the day stands
  // where the month belongs, so the clock cannot be read. Both have a correct checksum and still
  // cost the driver the cable, unlike the unusable dumps above.
  const std::vector<std::string> dumps = {dump("ZZZ0000001", {}), dump("CAM0000001", {}, "Clock: 24 Jul 2013 14:05:33")};
  for (const std::string& d : dumps) {
    seen().reset();
    ASSERT_TRUE(attach());
    ASSERT_TRUE(driver_->ReadAllMeterData(legacytest::onRead, nullptr));
    meter(d);
    EXPECT_EQ(handBacks(), 1u);
    transport_.remove(id_);
  }
}

TEST_F(ClarivaneDriverTest, ClockPollSendsTheMeterTopOnlyWhenTheMinuteChanges) {
  readMeter("CAM0001234");
  // The dump said 14:05:33, so this is still the same minute and nothing is sent.
  poll(clockAnswer("CAM0001234", "Clock: Jul 24 2013 14:05:50"));
  EXPECT_TRUE(sentRecords().empty());
  poll(clockAnswer("CAM0001234", "Clock: Jul 24 2013 14:07:02"));
  auto records = sentRecords();
  ASSERT_EQ(records.size(), 1u);
  MeterTop sent {};
  ASSERT_TRUE(decodeMeterRecord(records[0], &sent));
  EXPECT_EQ(sent.changeMap, kTopChangeDateTime);
  EXPECT_EQ(sent.minute, 7);
  // The change mark goes out with the sent record and is cleared in the driver's own copy, so it
  // does not appear again with the next change.
  EXPECT_EQ(set().top->changeMap, 0u);
  poll(clockAnswer("CAM0001234", "Clock: Jul 24 2013 14:07:09"));
  EXPECT_EQ(sentRecords().size(), 1u);
  EXPECT_EQ(handBacks(), 0u);

  // Another serial means the cable now holds a different meter, so the driver gives it up even
  // though the minute is unchanged.
  poll(clockAnswer("CAM9999999", "Clock: Jul 24 2013 14:07:09"));
  EXPECT_EQ(handBacks(), 1u);
}

TEST_F(ClarivaneDriverTest, SilentClockPollGivesTheCableBack) {
  readMeter("CAM0001234");
  seconds(5);
  EXPECT_EQ(written(), "$colq\r\n");
  // The limit of 40 ticks makes a driver that never gives up fail the test instead of hanging it.
  // The first command was taken above, so what written() returns next is the repeat alone.
  for (int i = 0; i < 40 && handBacks() == 0; ++i) clock_.ticks(1);
  EXPECT_EQ(written(), "$colq\r\n") << "one retry";
  EXPECT_EQ(handBacks(), 1u);
}

TEST_F(ClarivaneDriverTest, PromptEveryOneHundredTwentyPollsUnlessTheUserAnswers) {
  readMeter("CAM0001234");
  const std::string answer = clockAnswer("CAM0001234", "Clock: Jul 24 2013 14:05:50");
  // The countdown starts at 120: after 119 polls one is left, and the next poll sends the prompt
  // and sets the countdown back to 120.
  for (int i = 0; i < 119; ++i) poll(answer);
  EXPECT_TRUE(meterStates().empty());
  poll(answer);
  EXPECT_EQ(meterStates(), (std::vector<uint16_t> {kMeterStateAwaitingAnswer}));
  EXPECT_EQ(driver_->sleepCountdown(), 120);

  // These 100 polls leave 20 on the countdown. The answer puts it back to 120, so the 119 polls
  // after it bring no second prompt; without the answer it would have come after 20.
  for (int i = 0; i < 100; ++i) poll(answer);
  uint8_t keep[2] = {1, 0};
  EXPECT_EQ(driver_->sendPrivDataToMeter(4, kServerMeterStateUpdateRsp, keep, 2), 0);
  EXPECT_EQ(driver_->sleepCountdown(), 120);
  for (int i = 0; i < 119; ++i) poll(answer);
  EXPECT_EQ(meterStates().size(), 1u);
}

TEST_F(ClarivaneDriverTest, ClockWriteOfALoneMeterTopAndRefusalOfOthers) {
  readMeter("CAM0001234");
  auto write = clockWrite(2013, 7, 24, 14, 5);
  ASSERT_TRUE(driver_->WriteMeterRecords(write.data(), write.size(), 1, legacytest::onWrite, nullptr));
  EXPECT_EQ(written(), "$tim,07,24,13,14,05\r\n");
  meter("CMD OK\r\n");
  EXPECT_EQ(writeResults(), (std::vector<uint8_t> {1}));

  // Three refusals follow: a clock record made with a last argument of 0, a record of another
  // type, and a length of 3 that is too short for a record. The call itself still returns true;
  // the refusal arrives as 0 through the write callback, and nothing goes to the meter.
  auto none = clockWrite(2013, 7, 24, 14, 5, 0);
  ASSERT_TRUE(driver_->WriteMeterRecords(none.data(), none.size(), 1, legacytest::onWrite, nullptr));
  std::vector<uint8_t> second(kMeterSecondSize);
  encodeMeterRecord(MeterSecond {}, second);
  ASSERT_TRUE(driver_->WriteMeterRecords(second.data(), second.size(), 1, legacytest::onWrite, nullptr));
  ASSERT_TRUE(driver_->WriteMeterRecords(write.data(), 3, 1, legacytest::onWrite, nullptr));
  EXPECT_EQ(writeResults(), (std::vector<uint8_t> {1, 0, 0, 0}));
  EXPECT_EQ(written(), "");
}

TEST_F(ClarivaneDriverTest, ReadOfAMeterAlreadyReadDumpsItAgain) {
  readMeter("CAM0001234");
  // Three of the five seconds to the next poll are used up, so the poll would fall due two seconds
  // into the read below.
  seconds(3);
  ASSERT_TRUE(driver_->ReadAllMeterData(legacytest::onRead, nullptr));
  EXPECT_EQ(written(), "$xmem\r\n");
  seconds(2);
  EXPECT_EQ(written(), "") << "no clock poll while the meter is read";
  EXPECT_FALSE(driver_->clockTimerPending());
  meter(dump("CAM0001234", {"120  Jul 23 2013 08:15 3 0", "130  Jul 23 2013 08:45 3 0"}));
  // The first 1 comes from readMeter, the second from this read.
  EXPECT_EQ(readResults(), (std::vector<uint8_t> {1, 1}));
  EXPECT_EQ(meterResultCount(&set()), 2u);
  EXPECT_TRUE(driver_->clockTimerPending());
  // The period starts afresh when the read ends: this poll comes a full five seconds later.
  poll(clockAnswer("CAM0001234", "Clock: Jul 24 2013 14:05:50"));
}

TEST_F(ClarivaneDriverTest, PartialReadEndsAtOnce) {
  readMeter("CAM0001234");
  ASSERT_TRUE(driver_->ReadPartialMeterData(legacytest::onRead, 0x10, nullptr));
  // The second 1 is the partial read, reported as good without a command to the meter.
  EXPECT_EQ(readResults(), (std::vector<uint8_t> {1, 1}));
  EXPECT_EQ(written(), "");
}

TEST_F(ClarivaneDriverTest, TerminalTextAndAutoLaunch) {
  readMeter("CAM0001234");
  std::string text = "$ver\r\n";
  // The client's text ends with a NUL that is included in the length; it is not passed on to the
  // meter, but the reply to the client carries one again.
  text.push_back('\0');
  EXPECT_EQ(driver_->sendPrivDataToMeter(4, kServerPrivTermSend, reinterpret_cast<const uint8_t*>(text.data()),
                                         static_cast<uint16_t>(text.size())),
            0);
  EXPECT_EQ(written(), "$ver\r\n");
  meter("CMD OK\r\n");
  {
    // The recorded frames are shared with the callbacks that add to them, so they are read under
    // the lock.
    std::lock_guard<std::mutex> g(seen().m);
    ASSERT_EQ(seen().clientFrames.size(), 1u);
    EXPECT_EQ(seen().clientFrames[0].second, kClientPrivTermRsp);
    EXPECT_EQ(seen().clientFrames[0].payload, std::string("CMD OK\r\n") + '\0');
  }
  uint8_t off[2] = {0, 0};
  EXPECT_EQ(driver_->sendPrivDataToMeter(4, kServerPrivSetAutoLaunch, off, 2), 0);
  EXPECT_FALSE(driver_->getAutoLaunch());
  // The setting must also reach the preferences file, not just the driver's memory.
  std::ifstream prefs(dir_ / (std::string(kQelPrefsPrefix) + ".clarivane"));
  std::stringstream content;
  content << prefs.rdbuf();
  EXPECT_NE(content.str().find("readMeter 0"), std::string::npos);
  // A subcode the driver does not know is refused with -1.
  EXPECT_EQ(driver_->sendPrivDataToMeter(4, 77, off, 2), -1);
}

}  // namespace
