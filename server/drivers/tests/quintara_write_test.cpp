// The current-meter driver besides reading: the set commands that change
// marks give, writes to a simulated meter and how they are reported, the
// clock refresh, private data, launch requests and image requests. Driver
// time runs on a manual clock.

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "server/common/qel_prefs.h"
#include "server/common/qel_protocol.h"
#include "server/common/qel_records.h"
#include "server/common/tests/test_support.h"
#include "server/drivers/driver_startup.h"
#include "server/drivers/driver_text.h"
#include "server/drivers/quintara_driver.h"
#include "server/drivers/quintara_family.h"
#include "server/drivers/quintara_writes.h"
#include "server/drivers/tests/driver_test_support.h"
#include "tools/qelsample/sample_meter.h"
#include "tools/quintarasim/quintara_meter_sim.h"

namespace {

using drivertest::ManualClock;
using drivertest::ScriptedFamily;
using Bytes = std::vector<uint8_t>;

// Keeps just the command texts, so a failed comparison prints readable strings. Handler, timeout
// and index are dropped here and have to be checked separately where they matter.
std::vector<std::string> textsOf(const std::vector<QuintaraSetCommand>& commands) {
  std::vector<std::string> out;
  for (const QuintaraSetCommand& c : commands) out.push_back(c.text);
  return out;
}

// ---------------------------------------------------------------------------
// Change marks and values to command strings

TEST(QuintaraSetCommands, MeterTopMarksGiveTheirCommandsInOrder) {
  MeterTop t {};
  t.month = 3;
  t.day = 14;
  t.year = 25;
  t.hour = 9;
  t.minute = 5;
  t.clockType = 1;
  // Each list is in sending order. That order comes from the builder, not from the bits or the way
  // they are joined: the third case names the clock type first, yet its command is expected last,
  // after the calculator, date and time.
  const struct {
    uint32_t map;
    std::vector<std::string> commands;
  } cases[] = {
      {kTopChangeDateTime, {"$date,3,14,25\r\n", "$time,9,5\r\n"}},
      {kTopChangeClockType, {"$clktyp,1\r\n"}},
      {kTopChangeClockType | kTopChangeDateTime | kTopChangeInsulinCalcOff,
       {"$actinscal,0\r\n", "$date,3,14,25\r\n", "$time,9,5\r\n", "$clktyp,1\r\n"}},
      {kTopChangeTagCount, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.map);
    // Only the marks change between the cases, while the date, time and clock type stay filled in.
    // A value whose mark is not set must therefore stay out of the commands.
    t.changeMap = c.map;
    std::vector<QuintaraSetCommand> got = quintaraTopCommands(t);
    EXPECT_EQ(textsOf(got), c.commands);
    for (const QuintaraSetCommand& g : got) EXPECT_EQ(g.timeoutMs, kQuintaraSetTimeoutMs);
  }
  // The clock's answers count for the MeterTop outcome.
  t.changeMap = kTopChangeDateTime;
  // The handler of a command decides which record's result its answer counts for. Here it is the
  // "$date" command; its kTop outcome is what lets a refused clock turn the whole write bad, as
  // AFailedClockSetFailsTheWriteThoughTheSettingsAfterItWereWritten shows.
  EXPECT_EQ(quintaraSetHandlerInfo(quintaraTopCommands(t)[0].handler).outcome, QuintaraSetOutcome::kTop);
}

// Base record for the builder tests. Its values are chosen so that each can be recognised in a
// command, and changeWord stays 0 so that every test sets its own marks. insulinCalcOn also stays
// 0, which keeps the calculator's detailed settings out of the commands unless a test turns it on.
MeterSecond settings() {
  MeterSecond s {};
  setRecordText(s.patientName1, "Ann");
  setRecordText(s.patientName2, "Lee");
  setRecordText(s.patientName3, "Jr");
  setRecordText(s.patientId, "ID-7");
  s.language = 4;
  s.noteSound = 1;
  s.buttonSound = 0;
  s.insulinLogOn = 1;
  s.insulinLogLong = 2;
  s.firstStart = 1;
  s.theme = 2;
  // All twelve texts are filled, but the expected command carries nine of them. Texts 10 to 12 are
  // there to show up if the builder ever ran on too far.
  for (int i = 0; i < 12; ++i) {
    s.reminderTextLanguage[i] = static_cast<uint8_t>(i % 3);
    setRecordText(s.reminderTexts[i], "Rem " + std::to_string(i + 1));
  }
  // The count itself is not sent. It only says how many entries of reminderOrder go into the
  // command, so 3 with the entries 3, 1, 2 gives "$rmdstrorder,3,1,2".
  s.reminderOrderCount = 3;
  s.reminderOrder[0] = 3;
  s.reminderOrder[1] = 1;
  s.reminderOrder[2] = 2;
  s.tagTableNumber = 1;
  s.tagLanguage = 4;
  s.tagsEnabled = 1;
  s.insulinDoseIncrement = 2;
  s.weeklyTrendOn = 1;
  s.weeklyTrendLow = 70;
  s.weeklyTrendHigh = 180;
  s.activeInsulinCalc = 1;
  return s;
}

// Expected result for the reminder mark on settings(). One multi-line command holds a header and
// nine lines of language and text; i = 4, for example, gives "1,Rem 5", because 4 % 3 is 1. The
// order follows as a command of its own.
std::vector<std::string> reminderTextCommand() {
  std::string text = "$rmndrstr,0\r\n";
  for (int i = 0; i < 9; ++i) text += std::to_string(i % 3) + ",Rem " + std::to_string(i + 1) + "\r\n";
  return {text, "$rmdstrorder,3,1,2\r\n"};
}

TEST(QuintaraSetCommands, MeterSecondMarksGiveTheirCommandsInOrder) {
  struct Case {
    const char* name;
    uint32_t word;
    // Applied to a fresh settings() record before the marks are set; null leaves the record as it
    // is.
    std::function<void(MeterSecond&)> change;
    std::vector<std::string> commands;
  };
  // The cases take one mark at a time, with variants where the values decide which commands are
  // sent. The last one joins eight marks and expects the same commands in one fixed order, so
  // moving a block in the builder shows up there.
  const std::vector<Case> cases = {
      {"patient name", kSecondChangePatientName, nullptr, {"$ptname,Ann,Lee,Jr\r\n"}},
      {"patient id", kSecondChangePatientId, nullptr, {"$ptid,ID-7\r\n"}},
      {"language and sounds", kSecondChangeLanguageSounds, nullptr, {"$lang,4\r\n", "$ntsound,1\r\n", "$btsound,0\r\n"}},
      {"insulin log", kSecondChangeInsulinLog, nullptr, {"$inslog,1,2\r\n"}},
      {"first start", kSecondChangeFirstStart, nullptr, {"$frststrt,1\r\n"}},
      {"theme without picture", kSecondChangeTheme, nullptr, {"$actthm,2\r\n"}},
      {"custom picture of 20 bytes",
       kSecondChangeTheme,
       [](MeterSecond& s) {
         // Theme 0 selects the custom picture, which then follows as hex lines of sixteen bytes.
         // Twenty bytes fill one line and four places of the second; the other twelve places are
         // padded with ff.
         s.theme = 0;
         s.customThemeSize = 20;
         for (int i = 0; i < 20; ++i) s.customTheme[i] = static_cast<uint8_t>(0xA0 + i);
       },
       {"$actthm,0\r\n",
        "$custthm\r\na0 a1 a2 a3 a4 a5 a6 a7 a8 a9 aa ab ac ad ae af\r\n"
        "b0 b1 b2 b3 ff ff ff ff ff ff ff ff ff ff ff ff\r\nEND\r\n"}},
      {"reminder texts and order", kSecondChangeReminders, nullptr, reminderTextCommand()},
      {"tags of the same table and language", kSecondChangeTags, nullptr, {"$tagsenbl,1\r\n"}},
      {"tags of a new table in the meter's language",
       kSecondChangeTags,
       [](MeterSecond& s) {
         // Table 5 differs from the table 1 that the call below gives as current, so the old tags
         // are deleted and the order is sent again. tagOrderCount is 0, hence "$tagorder,5"
         // without entries. The placeholder language is resolved to 4 before it goes into
         // "$taglang,5,4".
         s.tagTableNumber = 5;
         s.tagLanguage = kQuintaraTagLanguageOfMeter;
       },
       {"$tagsenbl,1\r\n", "$deltags,0\r\n", "$tagorder,5\r\n", "$taglang,5,4\r\n", "$settag,2,1,Meal\r\n",
        "$settag,2,3,Sport\r\n"}},
      {"tags in a language of their own", kSecondChangeTags, [](MeterSecond& s) { s.tagLanguage = 2; },
       {"$tagsenbl,1\r\n", "$taglang,1,2\r\n"}},
      {"insulin dose", kSecondChangeInsulinDose, nullptr, {"$insdose,2\r\n"}},
      {"weekly trend", kSecondChangeWeeklyTrend, nullptr, {"$wktrend,1,70,180\r\n"}},
      {"insulin calculator, settings locked", kSecondChangeInsulinCalc, nullptr, {"$actinscal,1\r\n"}},
      {"everything at once",
       kSecondChangePatientName | kSecondChangePatientId | kSecondChangeLanguageSounds | kSecondChangeInsulinLog |
           kSecondChangeFirstStart | kSecondChangeTheme | kSecondChangeInsulinDose | kSecondChangeWeeklyTrend,
       nullptr,
       {"$ptname,Ann,Lee,Jr\r\n", "$ptid,ID-7\r\n", "$lang,4\r\n", "$ntsound,1\r\n", "$btsound,0\r\n",
        "$inslog,1,2\r\n", "$frststrt,1\r\n", "$actthm,2\r\n", "$insdose,2\r\n", "$wktrend,1,70,180\r\n"}},
  };
  // A table read from the meter: tags 1 and 3 are in use, tag 2 is not.
  MeterTagTable table {};
  // The "$settag" commands expected above carry this table's own number 2, not the newly chosen
  // table 5.
  table.tableNumber = 2;
  // The mask covers all three tags, but tagStates[1] stays 0. The text "Unused" must not be sent,
  // which shows that the mask alone does not make a tag count as in use.
  table.tagMask = 0x7;
  table.tagStates[0] = 1;
  table.tagStates[2] = 1;
  setRecordText(table.texts[0], "Meal");
  setRecordText(table.texts[1], "Unused");
  setRecordText(table.texts[2], "Sport");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new record for each case, so that an edit such as theme 0 cannot carry over into the next
    // one.
    MeterSecond s = settings();
    if (c.change) c.change(s);
    s.changeWord = c.word;
    bool resolved = false;
    // The 1 and the 4 are the tag table and tag language taken as current. They match settings(),
    // so a plain tag mark sends nothing but "$tagsenbl"; a different table or language adds the
    // commands for it.
    std::vector<QuintaraSetCommand> got = quintaraSecondCommands(s, 1, 4, std::span(&table, 1), &resolved);
    EXPECT_EQ(textsOf(got), c.commands);
    // The flag is set only when the builder had to replace the placeholder language. A language
    // named outright, such as 2, leaves it false even though "$taglang" is sent.
    EXPECT_EQ(resolved, std::string(c.name) == "tags of a new table in the meter's language");
  }
}

TEST(QuintaraSetCommands, TheCalculatorSettingsGoWithItWhenItsSecondLockValueIs1) {
  MeterSecond s = settings();
  s.changeWord = kSecondChangeInsulinCalc;
  // This is the value the test name speaks of. With 0 the same mark gives the single command
  // "$actinscal,1", as in the table of the previous test.
  s.insulinCalcOn = 1;
  s.foodUnits = 1;
  s.correctionSetup = 2;
  // Every element differs, so both the index and the value can be checked in the text: index 4 has
  // ratio 14 and target range 84 to 124.
  for (int i = 0; i < 5; ++i) {
    s.carbRatios[i] = static_cast<uint8_t>(10 + i);
    s.bgTargetRangeLow[i] = static_cast<uint8_t>(80 + i);
    s.bgTargetRangeHigh[i] = static_cast<uint8_t>(120 + i);
  }
  s.carbRatioSetting = 9;
  s.bgTargetRangeSetting = 3;
  s.mealCalculator[2] = 6;
  s.iobStatus = 1;
  s.insulinDuration = 4;
  bool resolved = false;
  std::vector<std::string> got = textsOf(quintaraSecondCommands(s, 1, 4, {}, &resolved));
  // The sum follows the command groups in sending order and comes to 34, so the last index is 33.
  // It is an ASSERT because the fixed indexes below would otherwise read past the end. The five
  // "$carbratio" commands, for example, take the places 3 to 7.
  ASSERT_EQ(got.size(), 1u + 2 + 5 + 5 + 1 + 3 + 1 + 5 + 5 + 5 + 1);
  EXPECT_EQ(got[0], "$actinscal,1\r\n");
  EXPECT_EQ(got[1], "$foodunits,1\r\n");
  EXPECT_EQ(got[2], "$corsetup,2\r\n");
  EXPECT_EQ(got[3], "$carbratio,0,10,9\r\n");
  EXPECT_EQ(got[7], "$carbratio,4,14,9\r\n");
  EXPECT_EQ(got[8], "$svgsratio,0,0,0\r\n");
  EXPECT_EQ(got[13], "$svgsdef,0\r\n");
  // The three "$mlcalset" commands take the places 14 to 16, so index 2, the only one given a
  // value, is the last of them.
  EXPECT_EQ(got[16], "$mlcalset,2,6\r\n");
  EXPECT_EQ(got[17], "$cttype,0\r\n");
  EXPECT_EQ(got[18], "$bgdrop,0,0,0\r\n");
  EXPECT_EQ(got[23], "$bgtrgt,0,0,0\r\n");
  EXPECT_EQ(got[28], "$bgtgrng,0,80,120,3\r\n");
  EXPECT_EQ(got[32], "$bgtgrng,4,84,124,3\r\n");
  EXPECT_EQ(got[33], "$iobstatus,1,4\r\n");
  // This command is built by a function of its own and is not among the 34 above. The driver sends
  // it after the others, which TheCalculatorSetUpIsSentLastAndItsOutcomeCounts checks on the
  // simulated meter.
  EXPECT_EQ(quintaraInsulinSetupCommand(s).text, "$inscalsetup,0,0\r\n");
}

TEST(QuintaraSetCommands, TagsRemindersAndTheirOrderAsCommands) {
  MeterTag tag {};
  tag.tagTable = 3;
  setRecordText(tag.text, "Before run");
  // tagNumber is left at 0, so the 4 in the text comes from the argument. Comparing the whole
  // QuintaraSetCommand also covers the handler and the timeout, which textsOf() would drop.
  EXPECT_EQ(quintaraTagCommand(tag, 4, 3), (QuintaraSetCommand {QuintaraSetHandler::kSetTag, "$settag,3,4,Before run\r\n",
                                                                kQuintaraSetTimeoutMs, 3}));
  MeterSecond s {};
  s.tagTableNumber = 3;
  s.tagOrderCount = 3;
  s.tagOrder[0] = 2;
  s.tagOrder[1] = 1;
  s.tagOrder[2] = 7;
  // The 3 in front is the table number. The entries 2, 1, 7 follow, as many as tagOrderCount says,
  // and the count itself is not sent.
  EXPECT_EQ(quintaraTagOrderCommand(s).text, "$tagorder,3,2,1,7\r\n");
  // All reminders travel in one command, a header and then one line for each. The second is left
  // zero to show that an empty reminder still takes its line, so the positions of the others hold.
  MeterReminder r[2] {};
  r[0].type = 1;
  r[0].textIndex = 2;
  r[0].status = 1;
  r[0].hour = 7;
  r[0].minute = 30;
  EXPECT_EQ(quintaraReminderCommand(r).text, "$rmndr,0\r\n1,2,1,7,30\r\n0,0,0,0,0\r\n");
}

// ---------------------------------------------------------------------------
// Texts that go into commands

TEST(QuintaraSetCommands, TextsThatWouldEndOrShiftACommandAreRefused) {
  // A carriage return or line feed would end the command early, and a comma would push the later
  // fields one place on. The first bad character is the one reported: "Ann\\r\\n$deltags,0" also
  // holds a line feed and a comma, but the expected message names 0x0d.
  const struct {
    std::string text;
    // The limit is inclusive: 58 characters pass and 59 are refused.
    size_t max;
    std::string problem;
  } cases[] = {
      {"Ann Lee", 58, ""},
      {"M\xc3\xbcller", 58, ""},  // 8-bit characters are the meter's own
      {"Ann\r\n$deltags,0", 58, "holds the control character 0x0d"},
      {"Ann\n", 58, "holds the control character 0x0a"},
      {std::string("A\0B", 3), 58, "holds the control character 0x00"},
      {"Tab\there", 58, "holds the control character 0x09"},
      {"Del\x7f", 58, "holds the control character 0x7f"},
      {"Lee,Jr", 58, "holds the field separator ','"},
      {std::string(58, 'x'), 58, ""},
      {std::string(59, 'x'), 58, "is longer than 58 characters"},
  };
  for (const auto& c : cases) EXPECT_EQ(quintaraTextProblem(c.text, c.max), c.problem) << c.text;

  // Terminal text is a whole command, so commas are allowed here. What counts is the shape:
  // exactly one non-empty line that ends in "\\r\\n", with no second command behind it and no
  // stray line feed before the end.
  const struct {
    std::string text;
    bool good;
  } terminal[] = {
      {"$serlnum?\r\n", true},  {"$ptname,A,B,C\r\n", true}, {"$serlnum?", false},
      {"$a?\r\n$b?\r\n", false}, {"\r\n", false},             {"$a?\n\r\n", false},
  };
  for (const auto& t : terminal) EXPECT_EQ(quintaraTerminalTextProblem(t.text).empty(), t.good) << t.text;
}

// Joins the records without separators. A reader finds the next one through the length that each
// record carries in its first two bytes.
Bytes recordsOf(const std::vector<Bytes>& records) {
  Bytes out;
  for (const Bytes& r : records) out.insert(out.end(), r.begin(), r.end());
  return out;
}
template <class R>
Bytes bytesOf(const R& r) {
  Bytes b;
  appendMeterRecord(b, r);
  return b;
}

TEST(QuintaraSetCommands, ARequestIsCheckedWholeBeforeAnythingIsWritten) {
  struct Case {
    const char* name;
    // Gets the three groups of records before they are encoded, so a case can spoil a single field
    // or change the number of records.
    std::function<void(MeterSecond&, std::vector<MeterTag>&, std::vector<MeterReminder>&)> change;
    std::string problem;  // empty: may be written
  };
  // Positions in the messages count from 1, as a user would: reminderTexts[4] is "reminder text 5"
  // and tags[1] is "tag 2". The memset cases leave no zero byte in the field, so the length check
  // has to stop at the end of the field by itself.
  const std::vector<Case> cases = {
      {"a good request", nullptr, ""},
      {"a name part that ends the command",
       [](MeterSecond& s, auto&, auto&) { setRecordText(s.patientName2, "Lee\r\n$deltags,0"); },
       "the patient name's second part holds the control character 0x0d"},
      {"a name part with the separator", [](MeterSecond& s, auto&, auto&) { setRecordText(s.patientName1, "A,B"); },
       "the patient name's first part holds the field separator ','"},
      {"a third name part that fills its field without terminator",
       [](MeterSecond& s, auto&, auto&) { std::memset(s.patientName3, 'x', sizeof s.patientName3); },
       "the patient name's third part is longer than 8 characters"},
      {"an id that fills its field without terminator",
       [](MeterSecond& s, auto&, auto&) { std::memset(s.patientId, 'x', sizeof s.patientId); },
       "the patient id is longer than 128 characters"},
      {"a reminder text with a line feed",
       [](MeterSecond& s, auto&, auto&) { setRecordText(s.reminderTexts[4], "Eat\n"); },
       "reminder text 5 holds the control character 0x0a"},
      {"a reminder order beyond the meter's", [](MeterSecond& s, auto&, auto&) { s.reminderOrderCount = 13; },
       "the reminder order claims 13 entries, more than the 12 the meter holds"},
      {"a tag order beyond the meter's", [](MeterSecond& s, auto&, auto&) { s.tagOrderCount = 200; },
       "the tag order claims 200 entries, more than the 11 the meter holds"},
      {"a changed tag with a separator",
       [](MeterSecond&, std::vector<MeterTag>& tags, auto&) {
         // The mark is what brings this tag into the check. The next case puts the same text into
         // an unmarked tag and expects no problem.
         tags[1].changeMark = 1;
         setRecordText(tags[1].text, "a,b");
       },
       "tag 2's text holds the field separator ','"},
      {"an unchanged tag is not written, so not checked",
       [](MeterSecond&, std::vector<MeterTag>& tags, auto&) { setRecordText(tags[1].text, "a,b"); }, ""},
      {"thirteen reminders", [](MeterSecond&, auto&, std::vector<MeterReminder>& r) { r.resize(13, r[0]); },
       "13 reminders, more than the 12 the meter holds"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MeterSecond s = settings();
    // The marks cover every kind of field that the cases spoil, so no problem can go unnoticed
    // merely because its field was not marked.
    s.changeWord = kSecondChangePatientName | kSecondChangePatientId | kSecondChangeReminders | kSecondChangeTags;
    std::vector<MeterTag> tags(3);
    // Twelve is the most the meter holds, so the good request already sits at the limit and the
    // thirteenth reminder goes over it by one.
    std::vector<MeterReminder> reminders(12);
    if (c.change) c.change(s, tags, reminders);
    std::vector<Bytes> parts {bytesOf(s)};
    for (const MeterTag& t : tags) parts.push_back(bytesOf(t));
    for (const MeterReminder& r : reminders) parts.push_back(bytesOf(r));
    Bytes bytes = recordsOf(parts);
    QuintaraWriteRequest request;
    std::string problem;
    // Decoding looks at the framing only. A bad text or count still decodes and is reported by
    // quintaraWriteProblem() afterwards.
    ASSERT_TRUE(decodeQuintaraWriteRequest(bytes, &request, &problem));
    // Neighbouring records of one type form one part: 1 settings record, 3 tags and 12 reminders
    // are 16 records but three parts.
    ASSERT_EQ(request.parts.size(), 3u);
    EXPECT_EQ(quintaraWriteProblem(request), c.problem);
  }
  // A record that reaches past the end is no request.
  Bytes cut = bytesOf(settings());
  // One byte short, so the length in the record's header now claims more than the buffer holds.
  cut.resize(cut.size() - 1);
  QuintaraWriteRequest request;
  std::string problem;
  EXPECT_FALSE(decodeQuintaraWriteRequest(cut, &request, &problem));
}

// ---------------------------------------------------------------------------
// The driver writing to a simulated meter

// What the driver gave the server around it.
struct HostCapture {
  // One sendToClient call. The payload is copied into a string of the given length, so a
  // terminating zero that is sent along stays visible to the tests.
  struct Frame {
    uint16_t client, code, first, second;
    std::string payload;
  };
  std::mutex m;
  std::vector<Bytes> records;
  std::vector<Frame> frames;
  std::vector<std::string> launches;

  // The callbacks point into this object, so it must outlive the time it is installed. Both
  // fixtures take the host out again with setDriverHost({}) in TearDown.
  DriverHost host() {
    DriverHost h;
    h.clientConnected = [](uint16_t client) { return client != 9; };
    h.sendToClient = [this](uint16_t client, uint16_t code, uint16_t first, uint16_t second, const void* payload,
                            size_t length) {
      std::lock_guard<std::mutex> g(m);
      frames.push_back({client, code, first, second, std::string(static_cast<const char*>(payload), length)});
      return 0;
    };
    h.sendMeterRecord = [this](uint32_t, uint16_t, const uint8_t* record) {
      std::lock_guard<std::mutex> g(m);
      // The callback gets no length, so it is read from the record's first two bytes, low byte
      // first: 0x34 0x01 means 0x0134, or 308 bytes.
      records.emplace_back(record, record + (record[0] | record[1] << 8));
    };
    h.requestLaunch = [this](uint16_t, const char* path) {
      std::lock_guard<std::mutex> g(m);
      launches.emplace_back(path);
    };
    return h;
  }
  std::vector<Bytes> recordsOfType(uint16_t type) {
    std::lock_guard<std::mutex> g(m);
    std::vector<Bytes> out;
    // The type stands in bytes 2 and 3, low byte first. Records are not removed here, so a second
    // call in the same test also counts those seen earlier.
    for (const Bytes& r : records)
      if ((r[2] | r[3] << 8) == type) out.push_back(r);
    return out;
  }
  std::vector<Frame> takeFrames() {
    std::lock_guard<std::mutex> g(m);
    // Empties the list, so the next call returns only frames sent after this one.
    return std::exchange(frames, {});
  }
};

// Context for the ended() callback. count is kept besides ok because a request has to be reported
// exactly once; a second report would otherwise go unseen.
struct RequestEnd {
  int count = 0;
  uint8_t ok = 0;
  std::function<void()> onEnd;
};

// Runs a real QuintaraDriver against a simulated meter. What the driver writes goes through the
// scripted transport into the link, and the meter's answers wait there until workWhile() hands
// them over piece by piece. Nothing moves by itself, so a test can hold answers back or let time
// pass on its own. Most tests start with plugAndRead(), edit a copy of the driver's records, and
// write it back.
class QuintaraWrite : public ::testing::Test {
 protected:
  void SetUp() override {
    setDriverHost(host.host());
    // Process id and test name keep parallel runs apart, since the family saves its preferences
    // file in this folder.
    folder = std::filesystem::temp_directory_path() /
             ("quintara_write_" + std::to_string(getpid()) + "_" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(folder);
    family = std::make_unique<QuintaraFamily>(nullptr, folder.string() + "/");
  }
  void TearDown() override {
    // The test lets go of the driver before the host is taken away and the folder is deleted.
    driver.reset();
    setDriverHost({});
    std::filesystem::remove_all(folder);
  }

  // A meter, attached and read.
  void plugAndRead() {
    SampleOptions o;
    o.maxResults = 40;
    // A fixed seed makes the same meter in every run. Expectations such as nine tags in the table
    // rest on it.
    o.seed = 7;
    state = makeSampleMeter(o);
    ASSERT_TRUE(state);
    meter = std::make_shared<QuintaraMeterSim>(*state);
    link = std::make_unique<QuintaraSimLink>(meter);
    // The handler looks up the current link on every write, so a second plugAndRead() in the same
    // test talks to its own new meter. Returning 0 tells the driver that the bytes were accepted.
    scripted.transport.setWriteHandler([this](int32_t, std::string_view bytes) {
      link->hostWrote(bytes);
      return 0;
    });
    id = scripted.transport.attach();
    driver = scripted.driverOf<QuintaraDriver>(id);
    ASSERT_TRUE(driver);
    RequestEnd read;
    // The writes need this read: tests build their records from what the driver holds, and the
    // driver compares against it.
    ASSERT_TRUE(driver->ReadAllMeterData(ended, &read));
    workWhile([&] { return driver->readBusy(); });
    ASSERT_EQ(read.ok, 1);
    // Remembers how many lines the read itself took, so that sentSinceRead() can leave them out.
    sentBefore = meter->commands().size();
  }

  // Static because the driver takes a plain callback with a context pointer. The result is stored
  // before onEnd runs, so onEnd already sees it.
  static void ended(MeterDriver*, void* context, uint8_t ok) {
    auto* end = static_cast<RequestEnd*>(context);
    ++end->count;
    end->ok = ok;
    if (end->onEnd) end->onEnd();
  }

  // Delivers the meter's answers and runs the clock while the condition
  // holds, up to maxSeconds of meter time.
  void workWhile(const std::function<bool()>& condition, int maxSeconds = 600) {
    // Bounds the loop, so a driver that never finishes makes the following expectations fail and
    // does not hang the test.
    const int maxTicks = maxSeconds * 1000 / static_cast<int>(kDriverTickMs);
    for (int t = 0; t < maxTicks && condition();) {
      std::string piece;
      // A waiting answer is delivered without moving the clock, and t counts only real ticks. Time
      // therefore passes only while the meter is silent, and a command cannot time out with its
      // answer already lying in the link.
      if (link->nextPiece(&piece)) {
        scripted.transport.receive(id, piece);
        continue;
      }
      clock.ticks(1);
      ++t;
    }
  }
  // Delivers what the meter has said so far.
  void deliver() {
    std::string piece;
    while (link->nextPiece(&piece)) scripted.transport.receive(id, piece);
  }

  // Writes the records; the request's end. The number of lines the meter
  // had received when the write was reported goes to *linesAtEnd.
  RequestEnd write(const std::vector<Bytes>& records, size_t* linesAtEnd = nullptr) {
    RequestEnd end;
    // Takes the line count at the very moment of the report. A later comparison with the final
    // count shows whether any command was sent after the write had been called finished.
    if (linesAtEnd) end.onEnd = [this, linesAtEnd] { *linesAtEnd = meter->commands().size(); };
    Bytes bytes = recordsOf(records);
    // True means only that the request was taken. A request refused for its content also returns
    // true here and reports the failure through ended() with ok 0.
    EXPECT_TRUE(driver->WriteMeterRecords(bytes.data(), bytes.size(), static_cast<int>(records.size()), ended, &end));
    workWhile([&] { return driver->writeBusy(); });
    return end;
  }

  // The command lines the meter got since the read (a multi-line command
  // as its lines).
  std::vector<std::string> sentSinceRead() {
    // The start is fixed by plugAndRead(), so the list keeps growing over several writes or clock
    // refreshes in one test.
    std::vector<std::string> all = meter->commands();
    return std::vector<std::string>(all.begin() + static_cast<long>(sentBefore), all.end());
  }

  // Returns a copy, so a test can edit and mark it without touching what the driver holds.
  MeterSecond driverSecond() { return *driver->records()->second; }
  MeterTop driverTop() { return *driver->records()->top; }

  // Members are destroyed in reverse order, so the driver, link and meter go before the family,
  // host and clock declared above them.
  LogCapture log;
  ManualClock clock;
  HostCapture host;
  std::filesystem::path folder;
  std::unique_ptr<QuintaraFamily> family;
  // The lambda runs when a meter is attached, not when the fixture is built. By then SetUp has
  // created the family whose pointer it passes on.
  ScriptedFamily scripted {[this](int32_t deviceId, QELTransportManager* t) -> std::shared_ptr<MeterDriver> {
    return MeterDriver::create<QuintaraDriver>(deviceId, t, nullptr, family.get());
  }};
  MeterCollectionPtr state;
  std::shared_ptr<QuintaraMeterSim> meter;
  std::unique_ptr<QuintaraSimLink> link;
  int32_t id = -1;
  std::shared_ptr<QuintaraDriver> driver;
  size_t sentBefore = 0;
};

TEST_F(QuintaraWrite, ANewPatientNameReachesTheMeterIsReportedOnceAndAReReadShowsIt) {
  plugAndRead();
  MeterSecond s = driverSecond();
  setRecordText(s.patientName1, "Maria");
  setRecordText(s.patientName2, "Okafor");
  setRecordText(s.patientName3, "B");
  // The record carries all settings, but only this mark is set, so a single command may go out.
  s.changeWord = kSecondChangePatientName;
  RequestEnd end = write({bytesOf(s)});
  EXPECT_EQ(end.count, 1);
  EXPECT_EQ(end.ok, 1);
  EXPECT_EQ(sentSinceRead(), std::vector<std::string> {"$ptname,Maria,Okafor,B"});
  MeterCollectionPtr now = meter->state();
  EXPECT_EQ(recordText(now->second->patientName1), "Maria");
  EXPECT_EQ(recordText(now->second->patientName2), "Okafor");
  EXPECT_EQ(recordText(now->second->patientName3), "B");
  // The clients get the driver's MeterSecond with its marks cleared.
  std::vector<Bytes> seconds = host.recordsOfType(kMeterSecondRecord);
  ASSERT_EQ(seconds.size(), 1u);
  MeterSecond sent {};
  ASSERT_TRUE(decodeMeterRecord(seconds[0], &sent));
  EXPECT_EQ(recordText(sent.patientName1), "Maria");
  // The marks say what still has to be written. Clients receive the new values with the word at 0,
  // so they do not take them for open changes.
  EXPECT_EQ(sent.changeWord, 0u);
  EXPECT_TRUE(log.hasLine("SetNameResponseHandler Rsp: (good) CKSM:00000000\r\nCMD OK\r\n\n"));

  // A new read takes the name from the meter.
  setRecordText(driver->records()->second->patientName1, "stale");
  RequestEnd read;
  ASSERT_TRUE(driver->ReadAllMeterData(ended, &read));
  workWhile([&] { return driver->readBusy(); });
  // The driver's copy was overwritten with "stale" just before, so "Maria" can only have come from
  // the meter.
  EXPECT_EQ(recordText(driverSecond().patientName1), "Maria");
  EXPECT_EQ(quintaraReadDifferences(*now, *driver->records()), std::vector<std::string> {});
}

TEST_F(QuintaraWrite, AFailedClockSetFailsTheWriteThoughTheSettingsAfterItWereWritten) {
  plugAndRead();
  // The fault stays in force for the first send and the three resends, so the date command fails
  // for good and not just once.
  meter->injectFault(QuintaraFault::kCommandFail, "$date,", -1);
  MeterTop t = driverTop();
  t.month = 12;
  t.day = 24;
  t.year = 26;
  t.hour = 18;
  t.minute = 45;
  t.changeMap = kTopChangeDateTime;
  MeterSecond s = driverSecond();
  s.language = 3;
  s.changeWord = kSecondChangeLanguageSounds;
  RequestEnd end = write({bytesOf(t), bytesOf(s)});
  EXPECT_EQ(end.count, 1);
  EXPECT_EQ(end.ok, 0);
  std::vector<std::string> sent = sentSinceRead();
  EXPECT_EQ(std::count(sent.begin(), sent.end(), "$date,12,24,26"), 4);  // with its three resends
  // The last of the three commands for language and sounds. It shows that the write goes on after
  // a failed command to the end of its list.
  EXPECT_EQ(sent.back(), "$btsound," + std::to_string(s.buttonSound));
  MeterCollectionPtr now = meter->state();
  EXPECT_EQ(now->second->language, 3);
  // Date and time are separate commands with separate answers. The hour is therefore set although
  // the date was refused, and a failed write can leave the meter partly changed.
  EXPECT_EQ(now->top->hour, 18);
  EXPECT_NE(now->top->month, 12);
  EXPECT_TRUE(log.hasLine("QuintaraDriver: write ended (bad: MeterTop bad, MeterSecond good)\n"));
  // The driver's own marks are cleared either way.
  EXPECT_EQ(driverTop().changeMap, 0u);
  EXPECT_EQ(driverSecond().changeWord, 0u);
}

TEST_F(QuintaraWrite, TagsAndRemindersOfOneRequestAreReportedOnceAfterTheirLastCommand) {
  plugAndRead();
  MeterSecond s = driverSecond();
  s.changeWord = kSecondChangeReminders | kSecondChangeTags;
  s.tagLanguage = s.language;  // as the meter has it, so no "$taglang"
  setRecordText(s.reminderTexts[0], "Breakfast");
  std::vector<Bytes> records {bytesOf(s)};
  const MeterCollection& own = *driver->records();
  ASSERT_EQ(meterTagCount(&own), 9u);
  for (uint32_t i = 0; i < meterTagCount(&own); ++i) {
    MeterTag tag = own.tags[i];
    // Index 2 is tag number 3, hence "$settag,1,3,Run". The other tags go along unmarked, which
    // fills their places in the request without having them written.
    if (i == 2) {
      setRecordText(tag.text, "Run");
      tag.changeMark = 1;
    }
    records.push_back(bytesOf(tag));
  }
  // Always twelve records, padded with empty ones, because the reminders go out as one command:
  // "$rmndr,0" and twelve lines. That makes 13 lines, and so the header is looked for 13 places
  // before the end.
  for (uint32_t i = 0; i < 12; ++i) {
    MeterReminder r = i < meterReminderCount(&own) ? own.reminders[i] : MeterReminder {};
    if (i == 0) r.hour = 6;
    records.push_back(bytesOf(r));
  }
  size_t linesAtEnd = 0;
  RequestEnd end = write(records, &linesAtEnd);
  EXPECT_EQ(end.count, 1);
  EXPECT_EQ(end.ok, 1);
  std::vector<std::string> sent = sentSinceRead();
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent.front(), "$rmndrstr,0");
  EXPECT_NE(std::find(sent.begin(), sent.end(), "$settag,1,3,Run"), sent.end());
  // The reminders were the last command, and the write ended after them.
  EXPECT_EQ(sent[sent.size() - 13], "$rmndr,0");
  MeterCollectionPtr now = meter->state();
  EXPECT_EQ(recordText(now->second->reminderTexts[0]), "Breakfast");
  EXPECT_EQ(recordText(now->tags[2].text), "Run");
  EXPECT_EQ(now->reminders[0].hour, 6);
  // Marks of the driver's tags and reminders are cleared by their answers.
  EXPECT_EQ(driver->records()->tags[2].changeMark, 0);
  // No mark may be left in the driver's records, or the changes would still count as waiting to be
  // written.
  EXPECT_FALSE(driver->logPendingChanges());
  // Equal counts mean that nothing was sent after the report, so the write did not end while tags
  // or reminders were still to come.
  EXPECT_EQ(linesAtEnd, meter->commands().size());
}

// A tenth tag on a meter whose nine tags were read: the client raises the
// tag count in the top record (mark 0x8) and the tag takes its position; a
// tag past the count the driver holds fails the write instead of going
// silently unwritten.
TEST_F(QuintaraWrite, ATagPastThoseReadIsWrittenUpToTheCountTheTopRecordRaises) {
  struct Case {
    const char* name;
    bool raiseCount;
    uint8_t ok;
  };
  for (const Case& c : {Case {"the count raised to 10", true, 1}, Case {"the count left at 9", false, 0}}) {
    SCOPED_TRACE(c.name);
    plugAndRead();
    const MeterCollection& own = *driver->records();
    ASSERT_EQ(meterTagCount(&own), 9u);
    std::vector<Bytes> records;
    if (c.raiseCount) {
      MeterTop t = driverTop();
      t.tagCount = 10;
      // This mark sends no command. It raises the count the driver holds, and the record stands
      // ahead of the tags in the request so that there is room for the tenth when its turn comes.
      t.changeMap = kTopChangeTagCount;
      records.push_back(bytesOf(t));
    }
    MeterSecond s = driverSecond();
    s.changeWord = kSecondChangeTags;
    s.tagLanguage = s.language;  // as the meter has it, so no "$taglang"
    // Checked first because the next line relies on place 9 being the first free one in the order.
    ASSERT_EQ(s.tagOrderCount, 9);
    s.tagOrder[9] = 10;
    s.tagOrderCount = 10;
    records.push_back(bytesOf(s));
    for (uint32_t i = 0; i < 10; ++i) {
      MeterTag tag = i < 9 ? own.tags[i] : MeterTag {};
      if (i == 9) {
        tag.tagTable = s.tagTableNumber;
        tag.tagNumber = 10;
        setRecordText(tag.text, "Pump change");
        tag.changeMark = 1;
      }
      records.push_back(bytesOf(tag));
    }
    RequestEnd end = write(records);
    EXPECT_EQ(end.count, 1);
    EXPECT_EQ(end.ok, c.ok);
    const std::vector<std::string> sent = sentSinceRead();
    const bool tagSent =
        std::find(sent.begin(), sent.end(), "$settag," + std::to_string(s.tagTableNumber) + ",10,Pump change") !=
        sent.end();
    EXPECT_EQ(tagSent, c.raiseCount);
    // The tag's index 9 is not below the count 9, so the tag is logged and fails the write. With
    // the count at 10 it fits and the message must be absent.
    EXPECT_EQ(log.hasLine("writeMeterTags tag table 9 out of bounds 9\n"), !c.raiseCount);
    MeterCollectionPtr now = meter->state();
    // The order reaches the meter in both rounds. Only the tag itself depends on the count, so in
    // the second round the order names a tag 10 whose text is empty.
    EXPECT_EQ(now->second->tagOrderCount, 10);
    EXPECT_EQ(recordText(now->tags[9].text), c.raiseCount ? "Pump change" : "");
    EXPECT_EQ(meterTagCount(driver->records()), c.raiseCount ? 10u : 9u);
    // Each round attaches a new meter. Dropping the driver and clearing the log keeps the first
    // round's state and messages out of the second round's checks.
    driver.reset();
    log.clear();
  }
}

TEST_F(QuintaraWrite, AResolvedTagLanguageGoesBackToTheClientsMarked0x800) {
  plugAndRead();
  MeterSecond s = driverSecond();
  ASSERT_EQ(s.tagLanguage, kQuintaraTagLanguageOfMeter);
  // The language is changed but not marked, so no "$lang" goes out. It serves only to resolve the
  // placeholder: table 2 with language 2 gives "$taglang,2,2".
  s.language = 2;
  s.tagTableNumber = 2;
  s.changeWord = kSecondChangeTags;
  RequestEnd end = write({bytesOf(s)});
  EXPECT_EQ(end.ok, 1);
  std::vector<std::string> sent = sentSinceRead();
  ASSERT_GE(sent.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(sent.begin(), sent.begin() + 4),
            (std::vector<std::string> {"$tagsenbl,1", "$deltags,0", "$tagorder,2", "$taglang,2,2"}));
  // The tags of the tables read from the meter follow.
  EXPECT_TRUE(std::all_of(sent.begin() + 4, sent.end(), [](const std::string& c) { return c.rfind("$settag,", 0) == 0; }));
  std::vector<Bytes> seconds = host.recordsOfType(kMeterSecondRecord);
  // Two records: first the one that tells the clients which language was chosen, then the usual
  // one when the write ends.
  ASSERT_EQ(seconds.size(), 2u);
  MeterSecond resolved {};
  ASSERT_TRUE(decodeMeterRecord(seconds[0], &resolved));
  EXPECT_EQ(resolved.changeWord, kSecondChangeTagLanguageByServer);
  EXPECT_EQ(resolved.tagLanguage, 2);
  EXPECT_EQ(driverSecond().tagLanguage, 2);
  EXPECT_EQ(meter->state()->second->tagLanguage, 2);
}

TEST_F(QuintaraWrite, RequestsThatSendNothingEndAtOnceAsGood) {
  plugAndRead();
  MeterTop t = driverTop();
  // A changed tag count has no command of its own, so there is no answer to wait for. The request
  // must still be reported, and its mark cleared.
  t.changeMap = kTopChangeTagCount;
  RequestEnd end = write({bytesOf(t)});
  EXPECT_EQ(end.count, 1);
  EXPECT_EQ(end.ok, 1);
  EXPECT_TRUE(sentSinceRead().empty());
  EXPECT_EQ(driverTop().changeMap, 0u);
}

TEST_F(QuintaraWrite, ARequestWithATextThatWouldInjectACommandIsRefusedWhole) {
  plugAndRead();
  MeterSecond before = driverSecond();
  MeterSecond s = before;
  setRecordText(s.patientId, "X\r\n$deltags,0");
  // A harmless change next to the bad id. It must not get through either, neither to the meter nor
  // into the driver's own record.
  s.language = 5;
  s.changeWord = kSecondChangePatientId | kSecondChangeLanguageSounds;
  RequestEnd end = write({bytesOf(s)});
  EXPECT_EQ(end.count, 1);
  EXPECT_EQ(end.ok, 0);
  EXPECT_TRUE(sentSinceRead().empty());
  EXPECT_EQ(driverSecond().language, before.language);
  EXPECT_TRUE(log.hasLine(
      "QuintaraDriver::WriteRecords refused (1 records): the patient id holds the control character 0x0d\n"));
  // The driver writes again afterwards.
  setRecordText(s.patientId, "X-2");
  // The same record with both marks still set, now with a clean id. It shows that a refused
  // request does not leave the driver busy.
  EXPECT_EQ(write({bytesOf(s)}).ok, 1);
  EXPECT_EQ(recordText(meter->state()->second->patientId), "X-2");
}

TEST_F(QuintaraWrite, TheCalculatorSetUpIsSentLastAndItsOutcomeCounts) {
  plugAndRead();
  meter->injectFault(QuintaraFault::kCommandFail, "$inscalsetup", -1);
  MeterSecond s = driverSecond();
  s.activeInsulinCalc = 1;
  s.insulinCalcSetup1 = 4;
  s.insulinCalcSetup2 = 5;
  s.insulinCalcOn = 0;  // the calculator's settings stay as they are
  s.insulinDoseIncrement = 1;
  s.changeWord = kSecondChangeInsulinCalc | kSecondChangeInsulinDose;
  RequestEnd end = write({bytesOf(s)});
  EXPECT_EQ(end.count, 1);
  EXPECT_EQ(end.ok, 0);
  std::vector<std::string> sent = sentSinceRead();
  // "$insdose" and "$actinscal" once each, then "$inscalsetup" four times: the first send and
  // three resends, all of which fail.
  ASSERT_EQ(sent.size(), 2u + 4);
  EXPECT_EQ(sent[0], "$insdose,1");
  EXPECT_EQ(sent[1], "$actinscal,1");
  EXPECT_EQ(sent.back(), "$inscalsetup,4,5");
}

// ---------------------------------------------------------------------------
// The clock refresh

TEST_F(QuintaraWrite, TheClockIsReadEveryMinuteAndSentToTheClientsMarkedAsANewClock) {
  plugAndRead();
  ASSERT_TRUE(driver->clockTimerRunning());
  clock.advanceMs(kQuintaraClockPeriodMs);
  // Runs only until the clients have the new clock, so the loop stops before another refresh is
  // due.
  workWhile([&] { return host.recordsOfType(kMeterTopRecord).empty(); }, 30);
  EXPECT_EQ(sentSinceRead(), (std::vector<std::string> {"$date?", "$time?"}));
  std::vector<Bytes> tops = host.recordsOfType(kMeterTopRecord);
  ASSERT_EQ(tops.size(), 1u);
  MeterTop sent {};
  ASSERT_TRUE(decodeMeterRecord(tops[0], &sent));
  // The mark is set in the copy that goes to the clients. The driver's own record stays unmarked,
  // since this clock was read from the meter and does not need to be written to it.
  EXPECT_EQ(sent.changeMap, kTopChangeDateTime);
  EXPECT_EQ(sent.minute, state->top->minute);
  EXPECT_EQ(driverTop().changeMap, 0u);
  clock.advanceMs(kQuintaraClockPeriodMs);
  workWhile([&] { return host.recordsOfType(kMeterTopRecord).size() < 2; }, 30);
  EXPECT_EQ(sentSinceRead().size(), 4u);
}

TEST_F(QuintaraWrite, AClockAnswerAskedBeforeAWriteSetTheClockDoesNotPutTheOldClockBack) {
  plugAndRead();
  // The refresh asks; its answers wait while a write sets a new clock.
  clock.advanceMs(kQuintaraClockPeriodMs);
  // Only the date question is out, because nothing has delivered its answer yet and "$time?" waits
  // behind it. This is the state in which the write below has to arrive.
  ASSERT_EQ(sentSinceRead(), std::vector<std::string> {"$date?"});
  MeterTop t = driverTop();
  t.month = 1;
  t.day = 2;
  t.year = 27;
  t.hour = 3;
  t.minute = 4;
  t.changeMap = kTopChangeDateTime;
  RequestEnd end = write({bytesOf(t)});
  EXPECT_EQ(end.ok, 1);
  // The refresh that was already queued finishes first and the write's commands follow. Its
  // answers thus arrive after the write was requested but still hold the old clock.
  EXPECT_EQ(sentSinceRead(), (std::vector<std::string> {"$date?", "$time?", "$date,1,2,27", "$time,3,4"}));
  EXPECT_TRUE(log.hasLine("  clock answer dropped: a write has set the clock since it was asked\n"));
  // Without the drop these fields would hold the meter's old time until the next refresh.
  MeterTop own = driverTop();
  EXPECT_EQ(own.month, 1);
  EXPECT_EQ(own.minute, 4);
  // The next refresh reads the meter's new clock.
  clock.advanceMs(kQuintaraClockPeriodMs);
  workWhile([&] { return driver->queuedCommands() > 0; }, 30);
  EXPECT_EQ(driverTop().year, 27);
}

TEST_F(QuintaraWrite, WhileAnImageIsWrittenTheClockRefreshAsksNothing) {
  plugAndRead();
  const uint8_t image[1] = {0};
  ASSERT_EQ(driver->WriteISO(1, image, 1), 0);
  // Two full periods pass, so a refresh that was merely put off by one period would be seen here.
  clock.advanceMs(2 * kQuintaraClockPeriodMs);
  EXPECT_TRUE(sentSinceRead().empty());
  EXPECT_TRUE(host.recordsOfType(kMeterTopRecord).empty());
  scripted.transport.raise(id, kTransportIsoDone, 100, 0);  // the scripted family does not pass it on
  // Ends the transfer in the driver, after which the next period asks for the clock again.
  driver->onImageEvent(kTransportIsoDone, 100, 0);
  clock.advanceMs(kQuintaraClockPeriodMs);
  EXPECT_EQ(sentSinceRead(), std::vector<std::string> {"$date?"});
}

// ---------------------------------------------------------------------------
// Private data and launch requests

TEST_F(QuintaraWrite, TerminalTextIsOneCommandWhoseAnswerGoesToTheSendingClient) {
  plugAndRead();
  const std::string text = "$serlnum?\r\n";
  // The terminating zero belongs to the data and is counted in the length. The last of the refused
  // texts below differs from a good one only by lacking it.
  const std::string data = text + '\0';
  EXPECT_EQ(driver->sendPrivDataToMeter(3, kServerPrivTermSend, reinterpret_cast<const uint8_t*>(data.data()),
                                        static_cast<uint16_t>(data.size())),
            0);
  workWhile([&] { return driver->queuedCommands() > 0; }, 30);
  std::vector<HostCapture::Frame> frames = host.takeFrames();
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].client, 3);
  EXPECT_EQ(frames[0].code, kClientCmmdPrivData);
  EXPECT_EQ(frames[0].first, driver->serverRef());
  EXPECT_EQ(frames[0].second, kClientPrivTermRsp);
  // The client gets the answer with the meter's framing still around it, followed by a terminating
  // zero.
  EXPECT_EQ(frames[0].payload, quintaraFramedAnswer(std::string(recordText(state->top->serial)) + "\r\n") + '\0');

  // Texts that are not one command line, or not terminated, are refused.
  for (std::string bad : {std::string("$ptid?\r\n$deltags,0\r\n") + '\0', std::string("$ptid?\0\r\n", 10),
                          std::string("$ptid?\r\n")}) {
    // The three texts hold two commands, a zero inside the text, and no terminator. In the second,
    // the length of 10 is six characters, the inner zero, "\\r\\n" and the literal's own zero, so
    // only the inner zero is wrong with it.
    EXPECT_EQ(driver->sendPrivDataToMeter(3, kServerPrivTermSend, reinterpret_cast<const uint8_t*>(bad.data()),
                                          static_cast<uint16_t>(bad.size())),
              -1);
  }
  // Still only the good command: the refused texts sent nothing to the meter.
  EXPECT_EQ(sentSinceRead(), std::vector<std::string> {"$serlnum?"});
  EXPECT_EQ(driver->sendPrivDataToMeter(3, 7, nullptr, 0), -1);
  EXPECT_TRUE(log.hasLine("QuintaraDriver::sendPrivDataToMeter unknown cmmd 7  len 0\n"));
}

TEST_F(QuintaraWrite, TheFamilyAutoLaunchFlagIsSetAndSavedAndDecidesTheLaunchRequest) {
  plugAndRead();
  driver->SendLaunchRequest();
  // The request goes out because auto launch starts switched on. No path has been set, so it is
  // empty.
  EXPECT_EQ(host.launches, std::vector<std::string> {""});
  // The flag travels as two bytes. A length of 1 is refused, as the last check of this test shows.
  const uint8_t off[2] = {0, 0};
  EXPECT_EQ(driver->sendPrivDataToMeter(1, kServerPrivSetAutoLaunch, off, 2), 0);
  EXPECT_FALSE(driver->getAutoLaunch());
  std::ifstream prefs(folder / (std::string(kQelPrefsPrefix) + "." + kQuintaraFamily));
  std::string text((std::istreambuf_iterator<char>(prefs)), {});
  // Both variables start with values other than the expected ones. Had the file not been written,
  // "unchanged" and 1 would remain and the checks would fail.
  std::string path = "unchanged";
  uint8_t autoLaunch = 1;
  parseDriverPrefs(text.c_str(), &path, &autoLaunch, nullptr);
  EXPECT_EQ(autoLaunch, 0);
  EXPECT_EQ(path, "");
  driver->SendLaunchRequest();
  // The count stays at 1: with the flag off, the second SendLaunchRequest() asked for nothing.
  EXPECT_EQ(host.launches.size(), 1u);
  const uint8_t on[2] = {1, 0};
  EXPECT_EQ(driver->sendPrivDataToMeter(1, kServerPrivSetAutoLaunch, on, 2), 0);
  EXPECT_TRUE(driver->getAutoLaunch());
  EXPECT_EQ(driver->sendPrivDataToMeter(1, kServerPrivSetAutoLaunch, on, 1), -1);
}

// ---------------------------------------------------------------------------
// Image requests

class QuintaraImages : public ::testing::Test {
 protected:
  // Uses a real QuintaraFamily, unlike QuintaraWrite, because here the family has to pass the
  // transport's image events on to the driver. The order matters: start() runs the factory that
  // sets transport, and only then can a meter be attached and its driver looked up.
  void SetUp() override {
    setDriverHost(host.host());
    family.start(nullptr);
    id = transport->attach();
    driver = std::dynamic_pointer_cast<QuintaraDriver>(MeterDriver::findDriverByDevice(transport, id));
    ASSERT_TRUE(driver);
    driver->setServerRef(0xC003);
  }
  void TearDown() override {
    driver.reset();
    setDriverHost({});
  }
  // Checks on every frame that it names this driver and went to client 4, then keeps only the code
  // and the value. A frame to any other client therefore fails the test that calls this.
  std::vector<std::pair<uint16_t, int16_t>> frames() {
    std::vector<std::pair<uint16_t, int16_t>> out;
    for (const HostCapture::Frame& f : host.takeFrames()) {
      EXPECT_EQ(f.first, 0xC003);
      EXPECT_EQ(f.client, 4);
      // The value travels as an unsigned 16-bit number but can be an error: -3 is sent as 0xFFFD
      // and turned back here.
      out.push_back({f.code, static_cast<int16_t>(f.second)});
    }
    return out;
  }

  LogCapture log;
  ManualClock clock;
  HostCapture host;
  // Only borrowed; the family owns the transport. It is declared before family, so its null
  // initialiser cannot run after the factory has set it.
  ScriptedTransport* transport = nullptr;
  QuintaraFamily family {[this] {
    auto t = std::make_unique<ScriptedTransport>();
    transport = t.get();
    return t;
  }};
  int32_t id = -1;
  std::shared_ptr<QuintaraDriver> driver;
  const uint8_t image[4] = {1, 2, 3, 4};
};

TEST_F(QuintaraImages, ProgressAndOneDoneMessageGoToTheClientThatSentTheImage) {
  ASSERT_EQ(driver->WriteFirmware(4, image, 4), 0);
  EXPECT_EQ(transport->firmwareImages(), 1u);
  // The refused client 5 must not take over the running transfer either: frames() expects
  // everything that follows to go to client 4.
  EXPECT_EQ(driver->WriteFirmware(5, image, 4), -1);  // one firmware image at a time
  transport->raise(id, kTransportFirmwareProgress, 1, 4);
  transport->raise(id, kTransportFirmwareProgress, 100, 4);
  transport->raise(id, kTransportFirmwareDone, 4, 0);
  transport->raise(id, kTransportFirmwareDone, 4, 0);  // a stray second one is not passed on
  EXPECT_EQ(frames(), (std::vector<std::pair<uint16_t, int16_t>> {{kClientCmmdFirmwareProgress, 1},
                                                                   {kClientCmmdFirmwareProgress, 100},
                                                                   {kClientCmmdFirmwareDone, 0}}));
  EXPECT_FALSE(driver->firmwareRunning());

  // A new kind of image can start once the firmware is done. Each kind allows one transfer at a
  // time, so the second request is refused.
  ASSERT_EQ(driver->WriteISO(4, image, 4), 0);
  EXPECT_EQ(driver->WriteISO(4, image, 4), -1);
  transport->raise(id, kTransportIsoProgress, 50, 4);
  transport->raise(id, kTransportIsoDone, 0, -3);
  EXPECT_EQ(frames(), (std::vector<std::pair<uint16_t, int16_t>> {{kClientCmmdISOProgress, 50},
                                                                   {kClientCmmdISODone, -3}}));
}

TEST_F(QuintaraImages, ATransferTheTransportRefusesLeavesTheDriverFreeForTheNext) {
  transport->setImageResult(-4);
  // The transport's own error code is handed back to the caller unchanged, and the transfer must
  // not stay noted as running.
  EXPECT_EQ(driver->WriteFirmware(4, image, 4), -4);
  EXPECT_FALSE(driver->firmwareRunning());
  transport->setImageResult(0);
  EXPECT_EQ(driver->WriteFirmware(4, image, 4), 0);
}

TEST_F(QuintaraImages, AMeterThatGoesDuringTransfersEndsEachOnceAsFailed) {
  ASSERT_EQ(driver->WriteFirmware(4, image, 4), 0);
  // Firmware and ISO images are tracked separately, so both can run at once and each needs its own
  // final message.
  ASSERT_EQ(driver->WriteISO(4, image, 4), 0);
  transport->raise(id, kTransportFirmwareProgress, 10, 4);
  // The test gives up its reference first, so it does not keep the driver alive when the meter is
  // removed.
  driver.reset();
  transport->remove(id);
  // The clients would otherwise wait for an end that never comes. Each open transfer gets exactly
  // one done message with -1, and the firmware progress sent before stays ahead of them.
  EXPECT_EQ(frames(), (std::vector<std::pair<uint16_t, int16_t>> {{kClientCmmdFirmwareProgress, 10},
                                                                   {kClientCmmdFirmwareDone, -1},
                                                                   {kClientCmmdISODone, -1}}));
}

}  // namespace
