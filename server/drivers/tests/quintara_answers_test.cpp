/*
 * Pins down, with literal meter text, the two steps an answer goes through: verifyQuintaraAnswer
 * turns the text into a verdict, and applyQuintaraAnswer writes the values into a MeterCollection
 * and lists the commands to send next. Both are called directly, with no driver or transport.
 * Where a case gives bare value lines, framed() adds the checksum and status lines. The table test
 * compares serialized records before and after, so within them a write to a wrong place fails just
 * as a missing one does. The fixture tests at the end cover effects that depend on earlier
 * answers, many lines or the set's capacity.
 */
#include "server/drivers/quintara_answers.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "server/common/qel_records.h"
#include "server/common/tests/test_support.h"
#include "server/drivers/meter_driver.h"

namespace {

using Q = QuintaraQuery;

// An answer as the meter frames it: the value lines, "CKSM:" with the sum of
// their bytes, and the status line.
std::string framed(const std::string& values) {
  // "CKSM:", up to eight hex digits of a 32-bit sum, the line end and the terminator come to 16
  // characters, so the text is not cut.
  char sum[32];
  std::snprintf(sum, sizeof sum, "CKSM:%X\r\n", quintaraChecksum(values));
  // The sum covers the value lines with their line ends, but neither the checksum line itself nor
  // the status line.
  return values + sum + "CMD OK\r\n";
}

// ---------------------------------------------------------------------------
// Answer text to verdict

struct VerdictCase {
  const char* name;
  // The complete text including its frame, unlike FillCase::values, because several rows need a
  // frame that is wrong or unfinished.
  std::string answer;
  std::string command;
  // With 1 the values are also checked against the command, as in the full read; with 0 they are
  // not. The answer 13,30,25 to $date? is therefore discarded with 1 and good with 0.
  int context;
  // The serial number read so far. A late serial answer is recognised by comparing with it, so
  // with an empty one the same text passes as a software version.
  std::string serial;
  int verdict;
};

// The value lines with a checksum line of the given text.
std::string withSum(const std::string& values, const std::string& sumLine) { return values + sumLine + "CMD OK\r\n"; }

// The width is a minimum, filled up with zeros: 0x2A3 with width 8 gives 000002A3, and with width
// 0 it gives 2A3.
std::string hex(uint32_t v, bool lower = false, int width = 0) {
  char text[16];
  std::snprintf(text, sizeof text, lower ? "%0*x" : "%0*X", width, v);
  return text;
}

// Serves both as a right answer to $serlnum? and as the late one that turns up after $swver? was
// sent.
const std::string kValue = "QN10002000\r\n";

std::vector<VerdictCase> verdictCases() {
  // Computed here rather than written out, so the checksum rows differ from a good answer in
  // nothing but how the sum is spelled.
  const uint32_t sum = quintaraChecksum(kValue);
  // Until the status line has its line end, more data is expected whatever else has come. After
  // that, a broken frame or a failure line is bad, while a sound frame whose values do not fit the
  // command is discarded. The difference matters to the driver: a bad answer uses up a retry and
  // sends the command again, a discarded one is cleared and the wait goes on for the real answer.
  // In the row with the sum too long, nine digits are refused although the last eight are right.
  return {
      {"good", framed(kValue), "$serlnum?\r\n", 0, "", kVerifyGood},
      {"lower-case sum", withSum(kValue, "CKSM:" + hex(sum, true) + "\r\n"), "$serlnum?\r\n", 0, "", kVerifyGood},
      {"sum with leading zeros", withSum(kValue, "CKSM:" + hex(sum, false, 8) + "\r\n"), "$serlnum?\r\n", 0, "",
       kVerifyGood},
      {"one digit of the sum wrong", withSum(kValue, "CKSM:" + hex(sum ^ 0x10) + "\r\n"), "$serlnum?\r\n", 0, "",
       kVerifyBad},
      {"sum too long", withSum(kValue, "CKSM:1" + hex(sum, false, 8) + "\r\n"), "$serlnum?\r\n", 0, "", kVerifyBad},
      {"sum missing", kValue + "CKSM:\r\nCMD OK\r\n", "$serlnum?\r\n", 0, "", kVerifyBad},
      {"no checksum line", kValue + "CMD OK\r\n", "$serlnum?\r\n", 0, "", kVerifyBad},
      {"no line end yet", "QN1000", "$serlnum?\r\n", 0, "", kVerifyMoreData},
      {"no status line yet", kValue + "CKSM:2A3\r\n", "$serlnum?\r\n", 0, "", kVerifyMoreData},
      {"status line not ended", kValue + "CKSM:2A3\r\nCMD OK", "$serlnum?\r\n", 0, "", kVerifyMoreData},
      {"meter failed", "CMD Fail!\r\n", "$serlnum?\r\n", 0, "", kVerifyBad},
      {"fail beside ok", framed(kValue) + "CMD Fail!\r\n", "$serlnum?\r\n", 0, "", kVerifyBad},
      // The checks of the full read's identity queries.
      {"late serial answer", framed(kValue), "$swver?\r\n", 1, "QN10002000", kVerifyDiscard},
      {"no serial read yet", framed(kValue), "$swver?\r\n", 1, "", kVerifyGood},
      {"good date", framed("6,30,25\r\n"), "$date?\r\n", 1, "QN1", kVerifyGood},
      {"month 13", framed("13,30,25\r\n"), "$date?\r\n", 1, "QN1", kVerifyDiscard},
      {"day 0", framed("6,0,25\r\n"), "$date?\r\n", 1, "QN1", kVerifyDiscard},
      {"year 42", framed("6,30,42\r\n"), "$date?\r\n", 1, "QN1", kVerifyDiscard},
      {"year 9", framed("6,30,9\r\n"), "$date?\r\n", 1, "QN1", kVerifyDiscard},
      {"two numbers for a date", framed("6,30\r\n"), "$date?\r\n", 1, "QN1", kVerifyDiscard},
      {"month 13 outside the full read", framed("13,30,25\r\n"), "$date?\r\n", 0, "QN1", kVerifyGood},
      {"good time", framed("23,59\r\n"), "$time?\r\n", 1, "QN1", kVerifyGood},
      {"hour 24", framed("24,0\r\n"), "$time?\r\n", 1, "QN1", kVerifyDiscard},
      {"minute 60", framed("12,60\r\n"), "$time?\r\n", 1, "QN1", kVerifyDiscard},
      {"version answer with its own second line", framed("02.14\r\n3\r\n"), "$swver?\r\n", 1, "QN1", kVerifyGood},
  };
}

TEST(QuintaraVerdict, AnswerTextToVerdict) {
  LogCapture log;
  for (const VerdictCase& c : verdictCases()) {
    // EXPECT rather than ASSERT, so one wrong row does not hide the rows after it.
    EXPECT_EQ(verifyQuintaraAnswer(c.answer.c_str(), c.answer.size(), c.command, c.context, c.serial), c.verdict)
        << c.name;
  }
}

// The cuts run from one byte to all but the final line feed. Context 1 makes early checking
// visible: cut after four bytes the text is "6,30", which would be discarded as a date of two
// numbers if the values were judged before the answer is whole.
TEST(QuintaraVerdict, AnAnswerInPiecesIsJudgedOnlyOnceItsStatusLineIsWhole) {
  LogCapture log;
  const std::string whole = framed("6,30,25\r\n");
  for (size_t cut = 1; cut < whole.size(); ++cut) {
    std::string part = whole.substr(0, cut);
    EXPECT_EQ(verifyQuintaraAnswer(part.c_str(), part.size(), "$date?\r\n", 1, "QN1"), kVerifyMoreData) << cut;
  }
  EXPECT_EQ(verifyQuintaraAnswer(whole.c_str(), whole.size(), "$date?\r\n", 1, "QN1"), kVerifyGood);
}

// ---------------------------------------------------------------------------
// Command and answer to the record bytes they fill

enum class Rec { Top, Second, Result, Tag, Reminder, TagTable };

// Expected bytes of one record at one offset.
struct Fill {
  Rec rec;
  // Place in the record's list; the top and second records exist once and use 0.
  uint32_t index;
  // Counted from the first byte that appendMeterRecord writes for the record, not from the start
  // of the C++ struct.
  size_t offset;
  std::vector<uint8_t> bytes;
};

// Low byte first, as the records hold their 16-bit numbers: 2025 is 0x7E9 and gives E9 07.
std::vector<uint8_t> u16(uint16_t v) { return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)}; }
// No terminator is added, so the byte after the text is still compared with its untouched value.
// That is how a text that should have been cut, such as the serial number at 13 characters, is
// caught when it runs on.
std::vector<uint8_t> chars(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }
std::vector<uint8_t> b(std::initializer_list<int> v) {
  std::vector<uint8_t> out;
  for (int x : v) out.push_back(static_cast<uint8_t>(x));
  return out;
}

// The bytes of every record of a full set, by record.
std::map<std::pair<Rec, uint32_t>, std::vector<uint8_t>> recordBytes(const MeterCollection& s) {
  std::map<std::pair<Rec, uint32_t>, std::vector<uint8_t>> out;
  // A generic lambda, because each kind of record is a type of its own.
  auto put = [&](Rec r, uint32_t i, const auto& record) {
    std::vector<uint8_t> bytes;
    appendMeterRecord(bytes, record);
    out[{r, i}] = bytes;
  };
  put(Rec::Top, 0, *s.top);
  put(Rec::Second, 0, *s.second);
  // Five is the largest number of results a table row fills. A row with more needs this limit
  // raised, and the set passed in must have room for at least five, as the capacity is not checked
  // here.
  for (uint32_t i = 0; i < 5; ++i) put(Rec::Result, i, s.results[i]);
  for (uint32_t i = 0; i < s.tagCapacity; ++i) put(Rec::Tag, i, s.tags[i]);
  for (uint32_t i = 0; i < s.reminderCapacity; ++i) put(Rec::Reminder, i, s.reminders[i]);
  // The same holds for the three tag tables: the set must have them, and a write to a later one
  // goes unseen.
  for (uint32_t i = 0; i < 3; ++i) put(Rec::TagTable, i, s.tagTables[i]);
  return out;
}

const char* recName(Rec r) {
  switch (r) {
    case Rec::Top: return "MeterTop";
    case Rec::Second: return "MeterSecond";
    case Rec::Result: return "MeterResult";
    case Rec::Tag: return "MeterTag";
    case Rec::Reminder: return "MeterReminder";
    case Rec::TagTable: return "MeterTagTable";
  }
  // The switch has no default, so a compiler can warn when Rec gains a value; this return is there
  // for the path after it.
  return "";
}

struct FillCase {
  const char* name;
  Q query;
  std::string values;  // the answer's value lines; framed before they are applied
  // A mask of tags for the result tag table, one bit for each tag from T1 up: 0x5 asks for T1 and
  // T3. The other rows pass 0.
  int context;
  // Bytes not named here must stay as they were after allocation. An empty list thus says that the
  // answer is accepted but changes nothing, as with a date of two numbers.
  std::vector<Fill> fills;
  // Commands the answer calls for, in the order expected. A tag language of 3 asks for
  // $gettags,3,3, but the table value in a result counts from zero, so 0 there asks for
  // $gettags,1,1.
  std::vector<QuintaraFollowUp> followUps;
};

// The offsets are those of the record formats as they go over the wire.
std::vector<FillCase> fillCases() {
  // Answer order and record order often differ. For the weekly trend 1,80,180,5,20,2025,9,30,15
  // the record holds 1, then 9,30,15, the year as two bytes, then 5,20,180,80. A clock change
  // stores the new time, 7-1 14:30, in the result's usual date fields and the old one, 6-30 13:00,
  // from byte 19. HI becomes 145 and LO 19. In the first current tag table T1 and T3 are in use,
  // so places 0 and 2 are filled and the count is 3, reaching over the unused place between them.
  return {
      {"serial number", Q::kSerialNumber, "QN10002000\r\n", 0, {{Rec::Top, 0, 6, chars("QN10002000")}}, {}},
      {"serial number cut to 13", Q::kSerialNumber, "ABCDEFGHIJKLMNOPQ,X\r\n", 0,
       {{Rec::Top, 0, 6, chars("ABCDEFGHIJKLM")}}, {}},
      {"software version and recovery value", Q::kSoftwareVersion, "02.14.0031\r\n3\r\n", 0,
       {{Rec::Top, 0, 44, chars("02.14.0031")}, {Rec::Top, 0, 89, b({3})}}, {}},
      {"date", Q::kDate, "6,30,25\r\n", 0,
       {{Rec::Top, 0, 24, u16(25)}, {Rec::Top, 0, 26, b({6, 30})}}, {}},
      {"date with two numbers", Q::kDate, "6,30\r\n", 0, {}, {}},
      {"time", Q::kTime, "14,5\r\n", 0, {{Rec::Top, 0, 20, b({14, 5})}}, {}},
      {"time with one number", Q::kTime, "14\r\n", 0, {}, {}},
      {"clock type", Q::kClockType, "1\r\n", 0, {{Rec::Top, 0, 22, b({1})}}, {}},
      {"patient name", Q::kPatientName, "Alex,Fischer,AJ\r\n", 0,
       {{Rec::Second, 0, 6, chars("Alex")}, {Rec::Second, 0, 65, chars("Fischer")},
        {Rec::Second, 0, 124, chars("AJ")}}, {}},
      {"patient name third part cut to 8", Q::kPatientName, "A,B,CDEFGHIJKL\r\n", 0,
       {{Rec::Second, 0, 6, chars("A")}, {Rec::Second, 0, 65, chars("B")}, {Rec::Second, 0, 124, chars("CDEFGHIJ")}},
       {}},
      {"patient id", Q::kPatientId, "CT-000123\r\n", 0, {{Rec::Second, 0, 133, chars("CT-000123")}}, {}},
      {"reminder texts", Q::kReminderTexts, "1,Check glucose\r\n2,Order strips and lancets now\r\n", 0,
       {{Rec::Second, 0, 13694, b({1, 2})},
        {Rec::Second, 0, 13706, chars("Check glucose")},
        {Rec::Second, 0, 13706 + 21, chars("Order strips and lan")}}, {}},
      {"reminder order", Q::kReminderOrder, "3,1,2,4\r\n", 0,
       {{Rec::Second, 0, 13681, b({4, 3, 1, 2, 4})}}, {}},
      {"active theme", Q::kActiveTheme, "2\r\n", 0, {{Rec::Second, 0, 328, b({2})}}, {}},
      {"weekly trend", Q::kWeeklyTrend, "1,80,180,5,20,2025,9,30,15\r\n", 0,
       {{Rec::Second, 0, 13958, b({1, 9, 30, 15})}, {Rec::Second, 0, 13962, u16(2025)},
        {Rec::Second, 0, 13964, b({5, 20, 180, 80})}}, {}},
      {"glucose units", Q::kGlucoseUnits, "1\r\n", 0, {{Rec::Second, 0, 13995, b({1})}}, {}},
      {"languages", Q::kAllLanguages, "1,1, 2,1,3,7\r\n", 0,
       {{Rec::Second, 0, 262, b({3, 1, 2, 3})}, {Rec::Second, 0, 295, b({1, 1, 7})}}, {}},
      {"language", Q::kLanguage, "4\r\n", 0, {{Rec::Second, 0, 327, b({4})}}, {}},
      {"insulin calculator lock", Q::kInsulinCalcLock, "1,2\r\n", 0, {{Rec::Second, 0, 13987, b({1, 2})}}, {}},
      {"insulin calculator active", Q::kActiveInsulinCalc, "1\r\n", 0, {{Rec::Second, 0, 13991, b({1})}}, {}},
      {"insulin on board", Q::kIobStatus, "1,4\r\n", 0, {{Rec::Second, 0, 13992, b({1, 4})}}, {}},
      {"food units", Q::kFoodUnits, "2\r\n", 0, {{Rec::Second, 0, 13968, b({2})}}, {}},
      {"servings definition", Q::kServingsDefinition, "15\r\n", 0, {{Rec::Second, 0, 13981, b({15})}}, {}},
      {"correction set-up", Q::kCorrectionSetup, "1\r\n", 0, {{Rec::Second, 0, 13982, b({1})}}, {}},
      {"insulin dose", Q::kInsulinDose, "2\r\n", 0, {{Rec::Second, 0, 13986, b({2})}}, {}},
      {"manual insulin", Q::kInsulinLog, "1,1\r\n", 0, {{Rec::Second, 0, 14022, b({1, 1})}}, {}},
      {"insulin calculator set-up", Q::kInsulinCalcSetup, "2,3\r\n", 0, {{Rec::Second, 0, 13989, b({2, 3})}}, {}},
      {"carbohydrate ratios, an unknown slot ignored", Q::kCarbRatio,
       "0,10\r\n1,12\r\n2,13\r\n4,14\r\n9,99\r\n1\r\n", 0,
       {{Rec::Second, 0, 13969, b({1, 10, 12, 13, 0, 14})}}, {}},
      {"servings ratios", Q::kServingsRatio, "0,2\r\n1,2\r\n2,2\r\n3,2\r\n4,3\r\n1\r\n", 0,
       {{Rec::Second, 0, 13975, b({1, 2, 2, 2, 2, 3})}}, {}},
      {"meal calculator", Q::kMealCalculator, "1,2,3\r\n", 0, {{Rec::Second, 0, 13983, b({1, 2, 3})}}, {}},
      {"correction type", Q::kCorrectionType, "1\r\n", 0, {{Rec::Second, 0, 13994, b({1})}}, {}},
      {"glucose drops", Q::kBgDrop, "0,45\r\n1,45\r\n2,45\r\n3,45\r\n4,50\r\n1\r\n", 0,
       {{Rec::Second, 0, 13997, b({1, 45, 45, 45, 45, 50})}}, {}},
      {"single targets", Q::kBgTarget, "0,110\r\n1,110\r\n2,110\r\n3,110\r\n4,120\r\n1\r\n", 0,
       {{Rec::Second, 0, 14003, b({1, 110, 110, 110, 110, 120})}}, {}},
      {"target ranges", Q::kBgTargetRange, "0,90,140\r\n1,90,140\r\n2,90,140\r\n3,90,140\r\n4,80,150\r\n1\r\n", 0,
       {{Rec::Second, 0, 14009, b({1, 90, 90, 90, 90, 80, 140, 140, 140, 140, 150})}}, {}},
      {"notification sound", Q::kNoteSound, "1\r\n", 0, {{Rec::Second, 0, 13680, b({1})}}, {}},
      {"button sound", Q::kButtonSound, "1\r\n", 0, {{Rec::Second, 0, 14021, b({1})}}, {}},
      {"custom theme of 10 lines", Q::kCustomTheme,
       // one line of bytes and nine empty ones (16 zero bytes each)
       "42 4d 00 01 02 03 04 05 06 07 08 09 0a 0b 0c 0d\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n", 0,
       {{Rec::Second, 0, 330, u16(160)}, {Rec::Second, 0, 332, b({0x42, 0x4d, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13})}},
       {}},
      {"tag language", Q::kTagLanguage, "3,15\r\n", 0,
       {{Rec::Second, 0, 13662, u16(3)}, {Rec::Second, 0, 13676, b({15})}},
       {{Q::kCurrentTagTable, "$gettags,3,3\r\n", 0}, {Q::kFirstStart, "$frststrt?\r\n", 0}}},
      {"tags enabled", Q::kTagsEnabled, "1\r\n", 0, {{Rec::Second, 0, 13677, b({1})}}, {}},
      {"tag order", Q::kTagOrder, "1,1,2,3\r\n", 0, {{Rec::Second, 0, 13664, b({1, 2, 3})}, {Rec::Second, 0, 13675, b({3})}},
       {}},
      {"first start", Q::kFirstStart, "1\r\n", 0, {{Rec::Second, 0, 14020, b({1})}}, {}},
      {"current tag table", Q::kCurrentTagTable,
       "2\r\n1\r\nT1=1,Fasting\r\nT2=0,Old\r\nT3=1,After meal\r\nT4=0,\r\nT5=0,\r\nT6=0,\r\nT7=0,\r\nT8=0,\r\nT9=0,\r\n"
       "T10=0,\r\nT11=0,\r\n",
       0,
       {{Rec::Second, 0, 13662, u16(2)}, {Rec::Top, 0, 40, u16(3)},
        {Rec::Tag, 0, 6, u16(2)}, {Rec::Tag, 0, 12, chars("Fasting")},
        {Rec::Tag, 2, 6, u16(2)}, {Rec::Tag, 2, 12, chars("After meal")}},
       {}},
      {"current tag table, a bad line ends it", Q::kCurrentTagTable, "2\r\n1\r\nT1=1,Fasting\r\nT2:1,X\r\nT3=1,Y\r\n", 0,
       {{Rec::Second, 0, 13662, u16(2)}, {Rec::Top, 0, 40, u16(1)},
        {Rec::Tag, 0, 6, u16(2)}, {Rec::Tag, 0, 12, chars("Fasting")}},
       {}},
      {"result tag table", Q::kResultTagTable,
       "2\r\n1\r\nT1=1,Pre-meal\r\nT2=0,\r\nT3=1,Workout\r\nT4=0,\r\nT5=0,\r\nT6=0,\r\nT7=0,\r\nT8=0,\r\nT9=0,\r\n"
       "T10=0,\r\nT11=0,\r\n",
       0x5,
       {{Rec::Top, 0, 100, u16(1)},
        {Rec::TagTable, 0, 6, u16(2)}, {Rec::TagTable, 0, 8, u16(5)}, {Rec::TagTable, 0, 10, b({1, 1, 0, 1})},
        {Rec::TagTable, 0, 22, chars("Pre-meal")}, {Rec::TagTable, 0, 22 + 42, chars("Workout")}},
       {}},
      {"result tag table, tag 12 ends it", Q::kResultTagTable, "4\r\n0\r\nT1=1,A\r\nT12=1,B\r\nT3=1,C\r\n", 0x1,
       {{Rec::Top, 0, 100, u16(1)}, {Rec::TagTable, 0, 6, u16(4)}, {Rec::TagTable, 0, 8, u16(1)},
        {Rec::TagTable, 0, 11, b({1})}, {Rec::TagTable, 0, 22, chars("A")}},
       {}},
      {"results of every kind", Q::kResults,
       // kind, record, month, day, year, hour, minute, eighth, then the kind's values
       "0,101,6,30,25,7,15,1,0,2,3,1,0,123,9,0\r\n"  // glucose 123 with tags 0x9 of table value 0
       "0,102,6,30,25,8,0,1,1,0,0,0,0,HI,0,0\r\n"    // ketone HI
       "1,103,6,30,25,12,5,1,1,6,2,0,8,6,0,45\r\n"   // insulin
       "3,104,6,30,25,13,0,0,7,1,25,14,30,9\r\n",    // clock change from 13:00 to 7-1 14:30
       0,
       {{Rec::Top, 0, 32, b({4})},
        {Rec::Result, 0, 0, b({118, 0, 3, 0, 1, 0, 101, 0, 0, 0, 7, 15, 25, 0, 6, 30, 0, 0, 1, 0, 2, 3, 1, 0})},
        {Rec::Result, 0, 24, b({123, 0, 9, 0, 0, 0})},
        {Rec::Result, 1, 0, b({118, 0, 3, 0, 1, 0, 102, 0, 0, 0, 8, 0, 25, 0, 6, 30, 0, 0, 1, 1, 0, 0, 0, 0})},
        {Rec::Result, 1, 24, u16(145)},
        {Rec::Result, 2, 0, b({118, 0, 3, 0, 1, 0, 103, 0, 1, 0, 12, 5, 25, 0, 6, 30, 0, 0, 1})},
        {Rec::Result, 2, 19, b({1, 6, 2, 0, 8, 6, 0, 45})},
        {Rec::Result, 3, 0, b({118, 0, 3, 0, 1, 0, 104, 0, 3, 0, 14, 30, 25, 0, 7, 1, 0, 0, 0})},
        {Rec::Result, 3, 19, b({6, 30, 25, 13, 0, 9})}},
       {{Q::kResultTagTable, "$gettags,1,1\r\n", 0x9}}},
      {"results: LO, duplicates once, kinds 2, 4, 5 and 6", Q::kResults,
       "0,7,1,2,25,3,4,0,0,0,0,0,0,LO,0,0\r\n"
       "0,7,1,2,25,3,4,0,0,0,0,0,0,99,0,0\r\n"  // the same record number again
       "2,8,1,2,25,3,5,0,1,20\r\n"
       "4,9,1,2,25,3,6,0,5,513,1,2,3,4,5\r\n"
       "5,10,1,2,25,3,7,0,1,0,2,HI\r\n"
       "6,11,1,2,25,3,8,0,1,2,3,4,5\r\n",
       0,
       {{Rec::Top, 0, 32, b({5})},
        {Rec::Result, 0, 0, b({118, 0, 3, 0, 1, 0, 7, 0, 0, 0, 3, 4, 25, 0, 1, 2})},
        {Rec::Result, 0, 24, u16(19)},
        {Rec::Result, 1, 0, b({118, 0, 3, 0, 1, 0, 8, 0, 2, 0, 3, 5, 25, 0, 1, 2, 0, 0, 0, 1, 20})},
        {Rec::Result, 2, 0, b({118, 0, 3, 0, 1, 0, 9, 0, 4, 0, 3, 6, 25, 0, 1, 2, 0, 0, 0, 5})},
        {Rec::Result, 2, 20, b({1, 2, 1, 2, 3, 4, 5})},
        {Rec::Result, 3, 0, b({118, 0, 3, 0, 1, 0, 10, 0, 5, 0, 3, 7, 25, 0, 1, 2, 0, 0, 0, 1, 0, 2})},
        {Rec::Result, 3, 22, u16(145)},
        {Rec::Result, 4, 0, b({118, 0, 3, 0, 1, 0, 11, 0, 6, 0, 3, 8, 25, 0, 1, 2, 0, 0, 0, 1, 2, 3, 4, 5})}},
       {}},
  };
}

TEST(QuintaraAnswers, CommandAndAnswerToTheRecordBytesTheyFill) {
  LogCapture log;
  for (const FillCase& c : fillCases()) {
    // A new set for each row, so no row sees what another stored.
    MeterCollectionPtr set(allocMeterCollection(true, 1024, 1024, 12, 11, 1024));
    ASSERT_TRUE(set);
    auto before = recordBytes(*set);
    // The expected bytes over the untouched ones.
    auto want = before;
    for (const Fill& f : c.fills) {
      // An index that recordBytes did not copy makes a new, empty entry here, so the size check
      // below fails instead of the row passing unnoticed.
      auto& bytes = want[{f.rec, f.index}];
      // Keeps the copy inside the record. Being an ASSERT it ends the whole test, so rows after a
      // faulty one are not run.
      ASSERT_LE(f.offset + f.bytes.size(), bytes.size()) << c.name;
      std::copy(f.bytes.begin(), f.bytes.end(), bytes.begin() + static_cast<long>(f.offset));
    }
    std::vector<QuintaraFollowUp> followUps;
    std::string answer = framed(c.values);
    EXPECT_TRUE(applyQuintaraAnswer(c.query, set.get(), answer.c_str(), c.context, &followUps)) << c.name;
    auto got = recordBytes(*set);
    for (const auto& [key, bytes] : want) {
      const auto& g = got[key];
      // Compared byte by byte so that a failure names the record and offset, which can be looked
      // up in the row's fills.
      for (size_t i = 0; i < bytes.size(); ++i) {
        EXPECT_EQ(g[i], bytes[i]) << c.name << ": " << recName(key.first) << " " << key.second << " byte " << i;
      }
    }
    EXPECT_EQ(followUps, c.followUps) << c.name;
  }
}

// ---------------------------------------------------------------------------
// Answers that need more than a table row

class QuintaraAnswerSet : public ::testing::Test {
 protected:
  // Returns void because ASSERT_TRUE needs that; a failure leaves this helper but not the test
  // that called it. Follow-ups are cleared on each call while the set is kept, so a later answer
  // builds on the earlier ones.
  void apply(Q query, const std::string& values, int context = 0) {
    std::string answer = framed(values);
    followUps.clear();
    ASSERT_TRUE(applyQuintaraAnswer(query, set.get(), answer.c_str(), context, &followUps));
  }
  LogCapture log;
  MeterCollectionPtr set {allocMeterCollection(true, 1024, 1024, 12, 11, 1024)};
  std::vector<QuintaraFollowUp> followUps;
};

TEST_F(QuintaraAnswerSet, RemindersTakeTheirTextsAndSkipEmptyPlaces) {
  // Has to come first: a reminder line carries just the number of a text, which is looked up among
  // the texts already stored.
  apply(Q::kReminderTexts, "1,Check glucose\r\n3,Long-acting\r\n");
  apply(Q::kReminders,
        "1,2,1,22,0\r\n0,0,0,0,0\r\n2,1,0,7,30\r\n3,13,1,8,0\r\n0,0,0,0,0\r\n0,0,0,0,0\r\n0,0,0,0,0\r\n"
        "0,0,0,0,0\r\n0,0,0,0,0\r\n0,0,0,0,0\r\n0,0,0,0,0\r\n0,0,0,0,0\r\n");
  ASSERT_EQ(set->top->reminderCount, 3);
  const MeterReminder& a = set->reminders[0];
  EXPECT_EQ(a.type, 1);
  EXPECT_EQ(a.textIndex, 2);
  EXPECT_EQ(a.status, 1);
  EXPECT_EQ(a.hour, 22);
  EXPECT_EQ(a.language, 3);
  EXPECT_EQ(recordText(a.text), "Long-acting");
  EXPECT_EQ(recordText(set->reminders[1].text), "Check glucose");
  EXPECT_EQ(set->reminders[1].minute, 30);
  // A text index outside 1 to 12 brings no text.
  EXPECT_EQ(set->reminders[2].textIndex, 13);
  EXPECT_EQ(recordText(set->reminders[2].text), "");
}

TEST_F(QuintaraAnswerSet, AShortRemindersAnswerAddsNoReminderMadeOfItsChecksumLine) {
  // One line where a full answer has twelve, so the next line to be read is the checksum line.
  apply(Q::kReminders, "1,1,1,7,0\r\n");
  EXPECT_EQ(set->top->reminderCount, 1);
}

TEST_F(QuintaraAnswerSet, TheWholePictureStoreTellsItsSizeOrIsCleared) {
  // Bytes 0 and 1 are the picture's mark and bytes 2 and 3 its size, low byte first: 3190 is
  // 0x0C76 and goes out as 76 0c. The size is taken from there when the whole store arrives; the
  // ten-line row of the table carries other bytes in that place and is sized by its lines, 160.
  auto store = [](uint8_t first, uint8_t second, uint16_t size) {
    std::string lines;
    for (int l = 0; l < kQuintaraThemeLines; ++l) {
      for (int i = 0; i < 16; ++i) {
        int at = 16 * l + i;
        // The remaining bytes repeat after 251, which is no multiple of the 16 bytes in a line, so
        // a line stored at a wrong place shows up. Byte 13327, for example, is 24.
        int v = at == 0 ? first : at == 1 ? second : at == 2 ? (size & 0xFF) : at == 3 ? size >> 8 : at % 251;
        // Room for a space, two digits and the terminator, with nothing to spare.
        char hex[4];
        std::snprintf(hex, sizeof hex, i ? " %02x" : "%02x", v);
        lines += hex;
      }
      lines += "\r\n";
    }
    return lines;
  };
  apply(Q::kCustomTheme, store('B', 'M', 3190));
  EXPECT_EQ(set->second->customThemeSize, 3190);
  EXPECT_EQ(set->second->customTheme[100], 100 % 251);
  EXPECT_EQ(set->second->customTheme[13327], 13327 % 251);
  // A size beyond the store is the store.
  apply(Q::kCustomTheme, store('B', 'M', 60000));
  EXPECT_EQ(set->second->customThemeSize, MeterSecond::kCustomThemeCapacity);
  // No picture: nothing is kept.
  apply(Q::kCustomTheme, store('X', 'M', 3190));
  EXPECT_EQ(set->second->customThemeSize, 0);
  // The set still held the picture of the calls before, so zeros here prove that the old bytes
  // were cleared and not merely the size.
  for (uint8_t byte : set->second->customTheme) ASSERT_EQ(byte, 0);
}

TEST_F(QuintaraAnswerSet, ResultsFetchEveryUsedTagTableOnceInAscendingOrderWithTheirMasks) {
  // The last two numbers are the tag mask and the table value. Table 2 is met first with masks 3
  // and 4, which join to 7, yet table 0 is asked for before it. Requests carry the value plus one.
  apply(Q::kResults,
        "0,1,1,1,25,1,0,0,0,0,0,0,0,100,3,2\r\n"
        "0,2,1,1,25,2,0,0,0,0,0,0,0,100,4,2\r\n"
        "0,3,1,1,25,3,0,0,0,0,0,0,0,100,1,0\r\n"
        "1,4,1,1,25,4,0,0,1,0,0,0,0,0,0,0\r\n"  // not a glucose result: no table
        "0,5,1,1,25,5,0,0,0,0,0,0,0,100,0,7\r\n");  // no tags: no table
  EXPECT_EQ(followUps, (std::vector<QuintaraFollowUp> {{Q::kResultTagTable, "$gettags,1,1\r\n", 0x1},
                                                       {Q::kResultTagTable, "$gettags,3,3\r\n", 0x7}}));
}

TEST_F(QuintaraAnswerSet, AMeterWith1024ResultsStillHasItsTagTablesFetched) {
  std::string lines;
  // Record numbers must differ, since a repeated one would be stored once and the set would never
  // fill.
  for (int i = 0; i < 1030; ++i) lines += "0," + std::to_string(i) + ",1,1,25,1,0,0,0,0,0,0,0,100,1,4\r\n";
  apply(Q::kResults, lines);
  EXPECT_EQ(set->top->resultCount, 1024u);
  // The first 1024 results are kept and the last six dropped; the follow-up must come even though
  // the list ran full.
  EXPECT_EQ(set->results[1023].recordNumber, 1023);
  EXPECT_EQ(followUps, (std::vector<QuintaraFollowUp> {{Q::kResultTagTable, "$gettags,5,5\r\n", 0x1}}));
}

TEST_F(QuintaraAnswerSet, TagTablesStopAtTheSetsCapacity) {
  MeterCollectionPtr small(allocMeterCollection(true, 4, 0, 0, 0, 1));
  std::string answer = framed("1\r\n1\r\nT1=1,A\r\n");
  ASSERT_TRUE(applyQuintaraAnswer(Q::kResultTagTable, small.get(), answer.c_str(), 1, nullptr));
  // A full list is logged but does not make the answer fail, so this call also returns true and
  // the count stays at 1.
  ASSERT_TRUE(applyQuintaraAnswer(Q::kResultTagTable, small.get(), answer.c_str(), 1, nullptr));
  EXPECT_EQ(small->top->tagTableCount, 1);
  EXPECT_TRUE(log.hasLine("Overflow of maxTabTableCount\n"));
}

TEST_F(QuintaraAnswerSet, ASetWithoutTheRecordsAQueryFillsIsRefused) {
  // Without the second record, a query that fills it is refused, while the serial number, which
  // goes to the top record, is still accepted.
  MeterCollectionPtr topOnly(allocMeterCollection(false, 0, 0, 0, 0, 0));
  std::string answer = framed("Alex,B,C\r\n");
  EXPECT_FALSE(applyQuintaraAnswer(Q::kPatientName, topOnly.get(), answer.c_str(), 0, nullptr));
  EXPECT_TRUE(log.hasLine("Bad Meter Collection\n"));
  std::string serial = framed("QN1\r\n");
  EXPECT_TRUE(applyQuintaraAnswer(Q::kSerialNumber, topOnly.get(), serial.c_str(), 0, nullptr));
  // Lists a set has no room for stay empty.
  std::string results = framed("0,1,1,1,25,1,0,0,0,0,0,0,0,100,1,4\r\n");
  EXPECT_FALSE(applyQuintaraAnswer(Q::kResults, topOnly.get(), results.c_str(), 0, nullptr));
  MeterCollectionPtr noLists(allocMeterCollection(true, 0, 0, 0, 0, 0));
  // Unlike the set above, this one has its second record and merely no room in its lists, so the
  // answer counts as applied and nothing is stored. The null follow-up list is allowed even though
  // the result names a tag table.
  EXPECT_TRUE(applyQuintaraAnswer(Q::kResults, noLists.get(), results.c_str(), 0, nullptr));
  EXPECT_EQ(noLists->top->resultCount, 0u);
}

}  // namespace
