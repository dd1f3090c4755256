/*
 * Holds the table of text queries for a Quintara meter, judges whether a gathered answer is
 * complete and intact, and parses good answers into a MeterCollection. verifyQuintaraAnswer
 * returns the kVerify... verdicts of MeterDriver; applyQuintaraAnswer does not look at status or
 * checksum again, so it relies on an answer that has passed. It either stores one byte through
 * singleByteField or hands the text to a handler. Some handlers depend on earlier answers:
 * reminders copy the reminder texts read before them. The tag language and result answers add
 * follow-up queries, whose context carries the tag mask back to applyResultTagTable.
 */
#include "server/drivers/quintara_answers.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>

#include "server/common/qel_common.h"
#include "server/common/qel_records.h"
#include "server/drivers/driver_text.h"
#include "server/drivers/meter_driver.h"

namespace {

using Q = QuintaraQuery;

// Milliseconds of silence from the meter, not total answer time: the driver restarts the count
// whenever bytes arrive, so a long answer may take longer than this.
constexpr uint32_t kQueryTimeoutMs = 3000;

// quintaraQueryInfo indexes this table by the enum value, so the rows must stay in the order of
// QuintaraQuery. The order is also the order of the full read: the reminder texts must come before
// the reminders, which copy them. The two "$gettags,%d,%d" rows are patterns only; the text to
// send comes from quintaraTagTableCommand.
constexpr std::array<QuintaraQueryInfo, 41> kQueries = {{
    {Q::kSerialNumber, "$serlnum?\r\n", 1500, 0, "Device Serial Number Rsp"},
    {Q::kSoftwareVersion, "$swver?\r\n", kQueryTimeoutMs, kQuintaraCheckIdentity, "Device SW Version Rsp"},
    {Q::kDate, "$date?\r\n", kQueryTimeoutMs, kQuintaraCheckIdentity, "Device Date Rsp"},
    {Q::kTime, "$time?\r\n", kQueryTimeoutMs, kQuintaraCheckIdentity, "Device Time Rsp"},
    {Q::kPatientName, "$ptname?\r\n", kQueryTimeoutMs, 0, "Patient Name Rsp"},
    {Q::kPatientId, "$ptid?\r\n", kQueryTimeoutMs, 0, "Patient ID Rsp"},
    {Q::kReminderTexts, "$getrmndrst,0\r\n", kQueryTimeoutMs, 0, "Reminders Strings Rsp"},
    {Q::kReminders, "$getrmndr,0\r\n", kQueryTimeoutMs, 0, "Reminders Rsp"},
    {Q::kReminderOrder, "$rmdstrorder?\r\n", kQueryTimeoutMs, 0, "Reminder Order Rsp"},
    {Q::kActiveTheme, "$actthm?\r\n", kQueryTimeoutMs, 0, "Active Theme Rsp"},
    {Q::kWeeklyTrend, "$wktrend?\r\n", kQueryTimeoutMs, 0, "Weekly Trend Rsp"},
    {Q::kGlucoseUnits, "$gunits?\r\n", kQueryTimeoutMs, 0, "GUnits Rsp"},
    {Q::kClockType, "$clktyp?\r\n", kQueryTimeoutMs, 0, "Clock Rsp"},
    {Q::kAllLanguages, "$alllang?\r\n", kQueryTimeoutMs, 0, "All Lang Rsp"},
    {Q::kLanguage, "$lang?\r\n", kQueryTimeoutMs, 0, "Lang Rsp"},
    {Q::kInsulinCalcLock, "$inslock?\r\n", kQueryTimeoutMs, 0, "Insulin Calculator Lock Rsp"},
    {Q::kActiveInsulinCalc, "$actinscal?\r\n", kQueryTimeoutMs, 0, "Insulin Calculator Lock Rsp"},
    {Q::kIobStatus, "$iobstatus?\r\n", kQueryTimeoutMs, 0, "Set IOB Feature Status and Insulin Duration Rsp"},
    {Q::kFoodUnits, "$foodunits?\r\n", kQueryTimeoutMs, 0, "Food Units Rsp"},
    {Q::kServingsDefinition, "$svgsdef?\r\n", kQueryTimeoutMs, 0, "Servings Definition Rsp"},
    {Q::kCorrectionSetup, "$corsetup?\r\n", kQueryTimeoutMs, 0, "Correction Setup Rsp"},
    {Q::kInsulinDose, "$insdose?\r\n", kQueryTimeoutMs, 0, "Insulin Dose Rsp"},
    {Q::kInsulinLog, "$inslog?\r\n", kQueryTimeoutMs, 0, "Manual Insulin Feature Rsp"},
    {Q::kInsulinCalcSetup, "$inscalsetup?\r\n", kQueryTimeoutMs, 0, "Insulin Calculator Setup Rsp"},
    {Q::kCarbRatio, "$carbratio?\r\n", kQueryTimeoutMs, 0, "Carb Ratio Rsp"},
    {Q::kServingsRatio, "$svgsratio?\r\n", kQueryTimeoutMs, 0, "Servings Ratio Rsp"},
    {Q::kMealCalculator, "$mlcalget,3\r\n", kQueryTimeoutMs, 0, "Meal Calculator Setup Rsp"},
    {Q::kCorrectionType, "$cttype?\r\n", kQueryTimeoutMs, 0, "Correction Type Target Rsp"},
    {Q::kBgDrop, "$bgdrop?\r\n", kQueryTimeoutMs, 0, "Blood Glucose Drop Rsp"},
    {Q::kBgTarget, "$bgtrgt?\r\n", kQueryTimeoutMs, 0, "Correction Blood Glucose Single Target Rsp"},
    {Q::kBgTargetRange, "$bgtgrng?\r\n", kQueryTimeoutMs, 0, "Correction Blood Glucose Target Ratio Rsp"},
    {Q::kNoteSound, "$ntsound?\r\n", kQueryTimeoutMs, 0, "Notification Sound Rsp"},
    {Q::kButtonSound, "$btsound?\r\n", kQueryTimeoutMs, 0, "Button Sound Rsp"},
    {Q::kCustomTheme, "$custthm?\r\n", kQueryTimeoutMs, 0, "Custom Theme Rsp"},
    {Q::kTagLanguage, "$taglang?\r\n", kQueryTimeoutMs, 0, "Tag Table Language Rsp"},
    {Q::kTagsEnabled, "$tagsenbl?\r\n", kQueryTimeoutMs, 0, "Smart Tags Enable Rsp"},
    {Q::kTagOrder, "$tagorder?\r\n", kQueryTimeoutMs, 0, "Tag Order Rsp"},
    {Q::kResults, "$result?\r\n", kQueryTimeoutMs, 0, "Result Rsp"},
    {Q::kCurrentTagTable, "$gettags,%d,%d\r\n", kQueryTimeoutMs, 0, "Get Tag Table Rsp"},
    {Q::kFirstStart, "$frststrt?\r\n", kQueryTimeoutMs, 0, "First Startup Sequence Status Rsp"},
    {Q::kResultTagTable, "$gettags,%d,%d\r\n", kQueryTimeoutMs, 0, "Get Result Tags Rsp"},
}};

// The full read is the first 38 rows, ending with the results. The last three rows are asked only
// as follow-ups, because their need or their table number is known only from earlier answers. A
// new row for the full read must go before them and raise this count.
constexpr size_t kFullReadQueries = 38;

// Both helpers cut silently to the low bits: 300 becomes 44 in low8, and a -1 becomes 255 or
// 65535. Range checks have to happen on the int32_t before the call.
uint8_t low8(int32_t v) { return static_cast<uint8_t>(v); }
uint16_t low16(int32_t v) { return static_cast<uint16_t>(v); }

// The text after the next LF (or the end of the text).
const char* nextLine(const char* p) {
  // At the end of the text this returns the terminating NUL and stays there on further calls, so
  // handlers may step past the last line of a short answer without a check.
  const char* lf = std::strchr(p, '\n');
  return lf ? lf + 1 : p + std::strlen(p);
}

// strncmp stops at the end of p, so a text shorter than the prefix simply does not match.
bool startsWith(const char* p, std::string_view prefix) { return std::strncmp(p, prefix.data(), prefix.size()) == 0; }

bool isHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// Valid only for characters that isHexDigit accepts. Setting bit 0x20 turns capitals into small
// letters, so 'A' and 'a' both give 10.
int hexValue(char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; }

// One number with no separator skipped after it; false when none is there.
bool readNumber(const char*& p, int32_t* out) {
  int n = 0;
  const char* end = parseInts(1, p, out, &n);
  if (n == 0) return false;
  // parseInts skips one ',' after the number; the tag lines need it.
  if (end > p && end[-1] == ',') --end;
  // With "1,Lunch" parseInts ends at 'L'; stepping back leaves p on the ',', which parseTagLine
  // then tests for.
  p = end;
  return true;
}

// Numbers of one line into byte fields, as many as the line holds.
template <size_t N>
int bytesFromLine(const char* line, uint8_t* const (&fields)[N]) {
  // N comes from the braced list of the call, so the array always fits the request. Fields beyond
  // the numbers found keep their former values.
  int32_t v[N];
  int n = 0;
  parseInts(static_cast<int>(N), line, v, &n);
  for (int i = 0; i < n; ++i) *fields[i] = low8(v[i]);
  return n;
}

// A reading as a result line gives it: "HI", "LO" or a number. Advances p.
bool readReading(const char*& p, bool ketone, uint16_t* value) {
  while (*p == ' ' || *p == '\t') ++p;
  // The words are tested before parseInts because they hold no number. Each gets a fixed value in
  // place of a reading: "LO" gives 19 for both kinds, while "HI" gives 145 for a ketone and 501
  // otherwise.
  if (startsWith(p, "HI") || startsWith(p, "LO")) {
    *value = p[0] == 'H' ? (ketone ? 145 : 501) : 19;
    p += 2;
    if (*p == ',') ++p;
    return true;
  }
  int32_t v = 0;
  int n = 0;
  p = parseInts(1, p, &v, &n);
  // Without a number the value is left alone and false is returned, so the caller does not write
  // the record field.
  if (n) *value = low16(v);
  return n != 0;
}

// One line of a tag table answer: 'T', the tag number, '=', the state, ','
// and the tag text.
enum class TagLineResult { kOk, kNoT, kNoEquals, kNoComma };
// The fields are filled as the parse proceeds, so after a refusal they may hold part of the line;
// use them only after kOk.
struct TagLine {
  int32_t number = 0;
  int32_t state = 0;
  char text[21] = {};
};

// Traced on "T3=1,Lunch": number 3, state 1, text "Lunch". A number above maxNumber is refused as
// kNoEquals, the same result as a missing '='. There is no lower limit here, so callers must
// reject numbers below 1 before using them as an index.
TagLineResult parseTagLine(const char* p, int maxNumber, TagLine* out) {
  if (*p != 'T') return TagLineResult::kNoT;
  ++p;
  if (!readNumber(p, &out->number) || *p != '=' || out->number > maxNumber) return TagLineResult::kNoEquals;
  ++p;
  if (!readNumber(p, &out->state) || *p != ',') return TagLineResult::kNoComma;
  ++p;
  copyField(p, out->text, sizeof out->text);
  return TagLineResult::kOk;
}

// Logs why a tag line was refused; true when it was taken.
bool tagLineTaken(TagLineResult r, int index) {
  // Both tag table handlers stop at the first refused line and keep the tags taken until then.
  switch (r) {
    case TagLineResult::kOk:
      return true;
    case TagLineResult::kNoT:
      qelLog(0, "bad tag format-T (%d)\n", index);
      return false;
    case TagLineResult::kNoEquals:
      qelLog(0, "bad tag format = (%d)\n", index);
      return false;
    case TagLineResult::kNoComma:
      qelLog(0, "bad tag format , (%d)\n", index);
      return false;
  }
  return false;
}

// ---------------------------------------------------------------------------
// Handlers

void applyDate(MeterTop& top, const char* answer) {
  int32_t v[3];
  int n = 0;
  parseInts(3, answer, v, &n);
  // All three numbers or nothing: a short answer leaves the former date whole instead of mixing
  // old and new parts.
  if (n < 3) {
    qelLog(1, "Bad Date\n");
    return;
  }
  qelLog(0, "Date:  %d  %d  %d\n", v[0], v[1], v[2]);
  top.month = low8(v[0]);
  top.day = low8(v[1]);
  top.year = low16(v[2]);
  top.dateSource = 0;
}

void applyTime(MeterTop& top, const char* answer) {
  int32_t v[2];
  int n = 0;
  parseInts(2, answer, v, &n);
  if (n < 2) {
    qelLog(1, "Bad Time\n");
    return;
  }
  top.hour = low8(v[0]);
  top.minute = low8(v[1]);
}

void applyReminderTexts(MeterSecond& s, const char* answer) {
  const char* p = answer;
  // The position of the line is the key: line i fills entry i, which reminders later name as text
  // number i + 1.
  for (int i = 0; i < 12 && *p; ++i) {
    // The checksum line follows the values in the same text, so a meter with fewer than 12 texts
    // would otherwise have it stored as a reminder text.
    if (startsWith(p, kQuintaraChecksumTag.substr(0, 4))) break;
    int32_t type = 0;
    int n = 0;
    const char* text = parseInts(1, p, &type, &n);
    // A line with no leading number keeps the former language, but its text is still stored.
    if (n) s.reminderTextLanguage[i] = low8(type);
    char field[21];
    copyField(text, field, sizeof field);
    setRecordText(s.reminderTexts[i], field);
    p = nextLine(p);
  }
}

// Adds to the reminders already counted; reminderCount is not set back here, so it must be reset
// before a fresh read. The reminder texts must already be in the second record, since they are
// copied into each reminder.
void applyReminders(MeterCollection& set, const char* answer) {
  MeterTop& top = *set.top;
  const MeterSecond& s = *set.second;
  const char* p = answer;
  for (int line = 0; line < 12 && *p; ++line) {
    // The checksum line ends the value lines: a short answer adds no
    // reminder made of it.
    if (startsWith(p, kQuintaraChecksumTag.substr(0, 4))) break;
    uint8_t raw[8] = {};
    // Stops at the line's end, so a short line is logged with zero bytes after it and never with
    // bytes of the next line.
    for (size_t i = 0; i < sizeof raw && p[i] && p[i] != '\n'; ++i) raw[i] = static_cast<uint8_t>(p[i]);
    qelLog(0, "raw: %02x %02x %02x %02x %02x %02x %02x %02x\n", raw[0], raw[1], raw[2], raw[3], raw[4], raw[5],
           raw[6], raw[7]);
    // The -1 fill tells a missing number from a real 0, which matters because a first number of 0
    // marks a line to skip.
    int32_t v[5] = {-1, -1, -1, -1, -1};
    parseInts(5, p, v, nullptr);
    qelLog(0, "%d %d %d %d %d\n", v[0], v[1], v[2], v[3], v[4]);
    p = nextLine(p);
    if (v[0] == 0) continue;
    // When the set is full the remaining lines are still logged but not stored.
    if (top.reminderCount >= set.reminderCapacity) continue;
    MeterReminder& r = set.reminders[top.reminderCount];
    r = MeterReminder {};
    r.type = low8(v[0]);
    r.textIndex = low16(v[1]);
    r.status = low8(v[2]);
    r.hour = low8(v[3]);
    r.minute = low8(v[4]);
    // Text numbers start at 1: a value of 3 copies entry 2 of the texts and its language. Outside
    // 1 to 12 the reminder is kept with an empty text from the reset above.
    if (v[1] >= 1 && v[1] <= 12) {
      std::memcpy(r.text, s.reminderTexts[v[1] - 1], sizeof r.text);
      r.language = s.reminderTextLanguage[v[1] - 1];
    }
    ++top.reminderCount;
  }
}

void applyReminderOrder(MeterSecond& s, const char* answer) {
  int32_t v[12];
  int n = 0;
  parseInts(12, answer, v, &n);
  for (int i = 0; i < n; ++i) s.reminderOrder[i] = low8(v[i]);
  // The count is replaced even when no number is found, so an empty answer gives an empty order;
  // entries beyond the count may be old.
  s.reminderOrderCount = static_cast<uint8_t>(n);
  qelLog(0, "NumberRemindersOrder %d\n", n);
}

void applyWeeklyTrend(MeterSecond& s, const char* answer) {
  int32_t v[9];
  int n = 0;
  parseInts(9, answer, v, &n);
  // Position in this list is position in the answer. The null entry marks the sixth number, the
  // year, which needs 16 bits and is stored separately.
  uint8_t* bytes[9] = {&s.weeklyTrendOn,    &s.weeklyTrendLow,    &s.weeklyTrendHigh,
                       &s.weeklyTrendMonth, &s.weeklyTrendDay,    nullptr,
                       &s.weeklyTrendHour,  &s.weeklyTrendMinute, &s.weeklyTrendSecond};
  for (int i = 0; i < n; ++i) {
    if (bytes[i])
      *bytes[i] = low8(v[i]);
    else
      s.weeklyTrendYear = low16(v[i]);
  }
}

// Reads up to 32 pairs of code and value from one line. A pair cut short ends the list, so
// languageCount covers complete pairs only: "1,0,2" gives one language.
void applyAllLanguages(MeterSecond& s, const char* answer) {
  s.languageCount = 0;
  const char* p = answer;
  for (int n = 0; n < 32; ++n) {
    while (*p == ' ' || *p == ',') ++p;
    if (*p == '\r' || *p == '\n' || *p == '\0') break;
    int32_t v[2];
    int got = 0;
    const char* end = parseInts(2, p, v, &got);
    if (got < 2) break;
    s.languageCodes[n] = low8(v[0]);
    s.languageValues[n] = low8(v[1]);
    s.languageCount = static_cast<uint8_t>(n + 1);
    p = end;
  }
}

// Five lines "slot,value" (or "slot,low,high" with highs), then a line whose
// first number is the default.
void applySlotTable(const char* answer, uint8_t* slots, uint8_t* highs, uint8_t* defaultValue) {
  const char* p = answer;
  // Having a highs array is what selects the three-number form.
  const int perLine = highs ? 3 : 2;
  for (int line = 0; line < 5; ++line) {
    int32_t v[3];
    int n = 0;
    parseInts(perLine, p, v, &n);
    // The slot is taken from the line itself, not from its position: "2,15" stores 15 in slot 2. A
    // malformed line or a slot outside 0 to 4 is passed over but still counts as one of the five,
    // so the default is read from the sixth line.
    if (n == perLine && v[0] >= 0 && v[0] <= 4) {
      slots[v[0]] = low8(v[1]);
      if (highs) highs[v[0]] = low8(v[2]);
    }
    p = nextLine(p);
  }
  int32_t d = 0;
  int n = 0;
  parseInts(1, p, &d, &n);
  if (n) *defaultValue = low8(d);
}

void applyTagOrder(MeterSecond& s, const char* answer) {
  int32_t v[12];
  int n = 0;
  parseInts(12, answer, v, &n);
  // The first number is the table the order belongs to; it is only logged. The tags start at the
  // second, so twelve numbers give at most eleven tags.
  qelLog(0, "  Smart Tag Table: %d\n  Tags:", n ? v[0] : 0);
  s.tagOrderCount = 0;
  for (int i = 1; i < n; ++i) {
    s.tagOrder[i - 1] = low8(v[i]);
    qelLog(0, " %d", v[i]);
    ++s.tagOrderCount;
  }
  qelLog(0, "\n  CountTagOrder: %d\n", s.tagOrderCount);
}

// Each line carries 16 bytes in hexadecimal. The size is found in two ways: a text that ends early
// gives 16 times the lines read, so 10 lines give 160, while a full set of lines must begin with a
// BMP header that states the size.
void applyCustomTheme(MeterSecond& s, const char* answer) {
  s.customThemeSize = 0;
  const char* p = answer;
  int lines = 0;
  for (; lines < kQuintaraThemeLines; ++lines) {
    if (*p == '\0' || startsWith(p, kQuintaraChecksumTag.substr(0, 4))) {
      s.customThemeSize = static_cast<uint16_t>(16 * lines);
      qelLog(0, "total size %d\n", s.customThemeSize);
      return;
    }
    uint8_t* out = s.customTheme + 16 * lines;
    // Cleared first so that a line with fewer than 16 values leaves zeros at its end and not bytes
    // of an earlier picture.
    std::memset(out, 0, 16);
    const char* q = p;
    for (int i = 0; i < 16; ++i) {
      while (*q == ' ' || *q == '\t' || *q == ',') ++q;
      if (!isHexDigit(*q)) break;
      uint32_t v = 0;
      while (isHexDigit(*q)) v = (v << 4 | static_cast<uint32_t>(hexValue(*q++))) & 0xFFFF;
      // Only the last two digits of a value count: "1FF" is stored as 0xFF.
      out[i] = static_cast<uint8_t>(v);
    }
    p = nextLine(p);
  }
  // The whole picture store came: a BMP file image tells its own size.
  if (s.customTheme[0] == 'B' && s.customTheme[1] == 'M') {
    // A BMP header holds the file size from byte 2, lowest byte first; the two low bytes are used.
    // Bytes 0x36 0x10 give 0x1036, or 4150.
    uint16_t size = static_cast<uint16_t>(s.customTheme[2] | s.customTheme[3] << 8);
    // A size beyond the store cannot be; what the store holds is the picture.
    s.customThemeSize = std::min<uint16_t>(size, MeterSecond::kCustomThemeCapacity);
    qelLog(0, "\nTheme Size %d\n", s.customThemeSize);
  } else {
    // Without the BMP mark the picture is dropped: the store is emptied and the size stays 0 as
    // set at the start.
    std::memset(s.customTheme, 0, sizeof s.customTheme);
  }
}

void applyTagLanguage(MeterSecond& s, const char* answer, std::vector<QuintaraFollowUp>* followUps) {
  int32_t v[2];
  int n = 0;
  parseInts(2, answer, v, &n);
  if (n > 0) s.tagTableNumber = low16(v[0]);
  if (n > 1) s.tagLanguage = low8(v[1]);
  // A caller that passes null gets the values stored without further queries.
  if (!followUps) return;
  // Must come after the assignment above, as it asks for the table just named. If the answer held
  // no number, the number already in the record is used.
  followUps->push_back({Q::kCurrentTagTable, quintaraTagTableCommand(s.tagTableNumber), 0});
  followUps->push_back({Q::kFirstStart, quintaraQueryInfo(Q::kFirstStart).command, 0});
}

// Reads the table number, passes one line, then reads eleven tag lines. Only tags with state 1 are
// stored, each at its own number less one.
void applyCurrentTagTable(MeterCollection& set, const char* answer) {
  MeterTop& top = *set.top;
  MeterSecond& s = *set.second;
  const char* p = answer;
  int32_t table = 0;
  int n = 0;
  parseInts(1, p, &table, &n);
  if (n) s.tagTableNumber = low16(table);
  p = nextLine(p);
  p = nextLine(p);  // a second number, not kept
  top.tagCount = 0;
  for (int i = 0; i < 11; ++i) {
    TagLine line;
    // No upper limit is given to the parser, so a tag number above 11 skips that line only.
    // applyResultTagTable passes 11 instead, and there such a number ends the table.
    if (!tagLineTaken(parseTagLine(p, INT32_MAX, &line), i)) return;
    p = nextLine(p);
    if (line.state != 1 || line.number < 1 || line.number > 11) continue;
    if (static_cast<uint32_t>(line.number) > set.tagCapacity) continue;
    // tagCount is the highest stored tag number, not how many are on: with tags 1 and 5 on it is
    // 5. Tags 2 to 4 are then inside the count but not written here.
    if (line.number > top.tagCount) top.tagCount = static_cast<uint16_t>(line.number);
    MeterTag& tag = set.tags[line.number - 1];
    setRecordText(tag.text, line.text);
    tag.tagTable = s.tagTableNumber;
  }
}

void applyResultTagTable(MeterCollection& set, const char* answer, int mask) {
  MeterTop& top = *set.top;
  if (top.tagTableCount >= set.tagTableCapacity) {
    qelLog(0, "Overflow of maxTabTableCount\n");
    return;
  }
  // The entry is counted before its lines are parsed, so a refused tag line leaves a partly filled
  // table in the set.
  MeterTagTable& t = set.tagTables[top.tagTableCount++];
  t = MeterTagTable {};
  const char* p = answer;
  int32_t v = 0;
  int n = 0;
  parseInts(1, p, &v, &n);
  if (n) t.tableNumber = low16(v);
  p = nextLine(p);
  n = 0;
  parseInts(1, p, &v, &n);
  if (n) t.tableValue = low8(v);
  p = nextLine(p);
  // The mask is not in the answer. applyResults gathered it from the results that use this table,
  // and it came back as the context of the command.
  t.tagMask = low16(mask);
  for (int i = 0; i < 11; ++i) {
    TagLine line;
    if (!tagLineTaken(parseTagLine(p, 11, &line), i)) return;
    p = nextLine(p);
    if (line.number < 1) continue;
    t.tagStates[line.number - 1] = low8(line.state);
    setRecordText(t.texts[line.number - 1], line.text);
    qelLog(0, "%d %d [%s]\n", line.number, line.state, line.text);
  }
}

// The kind-specific values of one result line, after its eight common
// numbers.
void applyResultValues(MeterResult& r, const char*& p) {
  int32_t v[8];
  int n = 0;
  // Byte offsets from 19 on belong to the kind, so the same offset means different things in
  // different kinds. Missing numbers leave their bytes zero, as applyResults clears the record
  // first.
  switch (r.kind) {
    case 0: {
      // Five bytes go to 19 to 23, the reading to 24 as 16 bits, and two more 16-bit values to 26
      // and 28. Byte 19 must be stored before the reading is parsed, because it decides what "HI"
      // means.
      p = parseInts(5, p, v, &n);
      for (int i = 0; i < n; ++i) r.setByteAt(19 + static_cast<size_t>(i), low8(v[i]));
      uint16_t value = 0;
      if (readReading(p, r.byteAt(19) != 0, &value)) r.setU16At(24, value);
      p = parseInts(2, p, v, &n);
      if (n > 0) r.setU16At(26, low16(v[0]));
      if (n > 1) r.setU16At(28, low16(v[1]));
      break;
    }
    case 1:
      p = parseInts(8, p, v, &n);
      for (int i = 0; i < n; ++i) r.setByteAt(19 + static_cast<size_t>(i), low8(v[i]));
      break;
    case 2:
      p = parseInts(2, p, v, &n);
      for (int i = 0; i < n; ++i) r.setByteAt(19 + static_cast<size_t>(i), low8(v[i]));
      break;
    case 3: {
      // A clock change: the line's date and time are the clock before it,
      // the six numbers the clock after it and one further value.
      r.setByteAt(19, r.month);
      // The old clock has to be saved before the new numbers overwrite these same fields. Only the
      // low byte of the old year fits here.
      r.setByteAt(20, r.day);
      r.setByteAt(21, low8(r.year));
      r.setByteAt(22, r.hour);
      r.setByteAt(23, r.minute);
      p = parseInts(6, p, v, &n);
      if (n > 0) r.month = low8(v[0]);
      if (n > 1) r.day = low8(v[1]);
      if (n > 2) r.year = low16(v[2]);
      if (n > 3) r.hour = low8(v[3]);
      if (n > 4) r.minute = low8(v[4]);
      if (n > 5) r.setByteAt(24, low8(v[5]));
      break;
    }
    case 4:
      p = parseInts(7, p, v, &n);
      if (n > 0) r.setByteAt(19, low8(v[0]));
      if (n > 1) r.setU16At(20, low16(v[1]));
      // The second number took two bytes, 20 and 21, so from the third on each offset is one
      // higher: number index 2 goes to byte 22, and index 6 to byte 26.
      for (int i = 2; i < n; ++i) r.setByteAt(20 + static_cast<size_t>(i), low8(v[i]));
      break;
    case 5: {
      p = parseInts(3, p, v, &n);
      for (int i = 0; i < n; ++i) r.setByteAt(19 + static_cast<size_t>(i), low8(v[i]));
      uint16_t value = 0;
      // As in kind 0, byte 19 selects the ketone value of "HI" and so has to be in place already.
      if (readReading(p, r.byteAt(19) != 0, &value)) r.setU16At(22, value);
      break;
    }
    case 6:
      p = parseInts(5, p, v, &n);
      for (int i = 0; i < n; ++i) r.setByteAt(19 + static_cast<size_t>(i), low8(v[i]));
      break;
    default:
      break;
  }
}

void applyResults(MeterCollection& set, const char* answer, std::vector<QuintaraFollowUp>* followUps) {
  MeterTop& top = *set.top;
  // Counts against the results already in the set, which are kept: new ones are appended after
  // them.
  const uint32_t limit = std::min(set.resultCapacity, kFullResultCount);
  // Holds the record numbers of this answer only, so a repeat is recognised within one answer and
  // not against results stored earlier.
  std::set<int32_t> seen;
  std::map<int32_t, uint16_t> masks;  // tag table number -> tags used with it
  size_t commas = static_cast<size_t>(std::count(answer, answer + std::strlen(answer), ','));
  const char* p = answer;
  // Eight common numbers with values after them need eight commas, so fewer left in the text means
  // no further result line. Each pass takes off the commas of its line, and at the end of the text
  // the count is 0, which ends the loop even if the set is not full.
  while (top.resultCount < limit && commas >= 8) {
    const char* line = p;
    p = nextLine(p);
    commas -= static_cast<size_t>(std::count(line, p, ','));
    int32_t v[8];
    int n = 0;
    const char* rest = parseInts(8, line, v, &n);
    if (n < 8) continue;  // not a result line
    // The first line with a record number wins. The full number is compared, before it is cut to
    // 16 bits for the record.
    if (!seen.insert(v[1]).second) {
      qelLog(1, "  Record %d is a duplicate\n", v[1]);
      continue;
    }
    MeterResult& r = set.results[top.resultCount++];
    r = MeterResult {};
    r.recordNumber = low16(v[1]);
    r.kind = low8(v[0]);
    r.month = low8(v[2]);
    r.day = low8(v[3]);
    r.year = low16(v[4]);
    r.hour = low8(v[5]);
    r.minute = low8(v[6]);
    r.common8 = low8(v[7]);
    applyResultValues(r, rest);
    // Results store the table counted from 0, while the query counts from 1. Masks of one table
    // are joined: two tests with table 0 and masks 0x1 and 0x4 lead to one query for table 1 with
    // mask 0x5.
    if (r.kind == kResultKindTest && r.tagMask() != 0) masks[r.tagTable() + 1] |= r.tagMask();
  }
  // Also a meter that holds as many results as the set takes gets the tag
  // tables of its results read.
  qelLog(0, "\n%d Results read\n", static_cast<int>(top.resultCount));
  if (!followUps) return;
  // One query for each table in use, in rising table number, however many results refer to it.
  for (const auto& [table, mask] : masks) {
    qelLog(0, "Go fetch Smart Tag Table %d (mask 0x%x)\n", table, mask);
    followUps->push_back({Q::kResultTagTable, quintaraTagTableCommand(table), mask});
  }
}

// Queries that store one number of the first line into one byte.
uint8_t* singleByteField(Q query, MeterTop& top, MeterSecond* s) {
  // The clock type lies in the top record, so it is settled before the check for a missing second
  // record. Null means that the query needs a handler of its own.
  if (query == Q::kClockType) return &top.clockType;
  if (!s) return nullptr;
  switch (query) {
    case Q::kActiveTheme: return &s->theme;
    case Q::kGlucoseUnits: return &s->glucoseUnits;
    case Q::kInsulinDose: return &s->insulinDoseIncrement;
    case Q::kLanguage: return &s->language;
    case Q::kFoodUnits: return &s->foodUnits;
    case Q::kServingsDefinition: return &s->servingsDefinition;
    case Q::kCorrectionSetup: return &s->correctionSetup;
    case Q::kCorrectionType: return &s->correctionTargetType;
    case Q::kTagsEnabled: return &s->tagsEnabled;
    case Q::kNoteSound: return &s->noteSound;
    case Q::kButtonSound: return &s->buttonSound;
    case Q::kActiveInsulinCalc: return &s->activeInsulinCalc;
    case Q::kFirstStart: return &s->firstStart;
    default: return nullptr;
  }
}

// These queries can be applied to a set without a second record. A query listed here must have a
// handler that never touches it.
bool fillsOnlyTop(Q query) {
  return query == Q::kSerialNumber || query == Q::kSoftwareVersion || query == Q::kDate || query == Q::kTime ||
         query == Q::kClockType;
}

}  // namespace

std::span<const QuintaraQueryInfo> quintaraFullRead() { return {kQueries.data(), kFullReadQueries}; }

// The table has one row for each value, so a query outside the enum must not be passed.
const QuintaraQueryInfo& quintaraQueryInfo(QuintaraQuery query) { return kQueries[static_cast<size_t>(query)]; }

std::string quintaraTagTableCommand(int table) {
  char text[48];
  // The same number is sent twice. Even the longest int printed in both places takes 34
  // characters, so the text fits.
  std::snprintf(text, sizeof text, "$gettags,%d,%d\r\n", table, table);
  return text;
}

uint32_t quintaraChecksum(std::string_view text) {
  uint32_t sum = 0;
  // The cast keeps bytes from 0x80 up positive where char is signed. "AB\r\n" gives 65 + 66 + 13 +
  // 10 = 154, which the meter would state as 9A.
  for (char c : text) sum += static_cast<uint8_t>(c);
  return sum;
}

// The tests run from incomplete to wrong to misplaced. Text with no line end or no status yet
// waits for more bytes; a failure status or a checksum that does not match asks for a resend; an
// intact answer that belongs to another query is discarded, and the wait goes on.
int verifyQuintaraAnswer(const char* answer, size_t length, std::string_view command, int context,
                         std::string_view serial) {
  std::string_view text(answer ? answer : "", answer ? length : 0);
  if (text.find("\r\n") == std::string_view::npos) return kVerifyMoreData;
  bool ok = text.find(kQuintaraStatusOk) != std::string_view::npos;
  bool fail = text.find(kQuintaraStatusFail) != std::string_view::npos;
  if (!ok && !fail) return kVerifyMoreData;
  // A failure status decides before the checksum is looked for, and also when both status texts
  // are present.
  if (fail) return kVerifyBad;
  size_t tag = text.find(kQuintaraChecksumTag);
  if (tag == std::string_view::npos) return kVerifyBad;
  size_t p = tag + kQuintaraChecksumTag.size();
  while (p < text.size() && text[p] == ' ') ++p;
  uint64_t stated = 0;
  size_t digits = 0;
  // Reading stops as soon as the value passes 32 bits, so the shift cannot overflow 64 bits; such
  // a value matches no sum and is refused below.
  for (; p < text.size() && isHexDigit(text[p]) && stated <= 0xFFFFFFFFu; ++p, ++digits)
    stated = stated << 4 | static_cast<uint64_t>(hexValue(text[p]));
  // The sum covers every byte before the checksum tag, line ends included. No digits at all is
  // refused too, or a missing number would pass as 0.
  if (digits == 0 || stated != quintaraChecksum(text.substr(0, tag))) return kVerifyBad;
  // The serial number query itself has context 0, so its own answer, which contains the serial,
  // does not reach the duplicate test.
  if (context != kQuintaraCheckIdentity) return kVerifyGood;

  qelLog(0, "QuintaraDriver::OnVerifyRsp rsp check [%s]  [%.*s]\n", MeterDriver::printableCommand(answer).c_str(),
         static_cast<int>(serial.size()), serial.data());
  // Only a serial number that has been read can be recognised: an empty one
  // is in every text.
  if (!serial.empty() && text.find(serial) != std::string_view::npos) {
    qelLog(0, " *** duplicate $serlnum? response\n");
    return kVerifyDiscard;
  }
  int32_t v[3] = {};
  int n = 0;
  // A date or time answer must also look like one, which catches a late answer to another query
  // that has a good checksum. The version query has no such form and gets only the serial test.
  if (command == quintaraQueryInfo(Q::kDate).command) {
    parseInts(3, answer, v, &n);
    if (n < 3 || v[0] < 1 || v[0] > 12 || v[1] < 1 || v[1] > 31 || v[2] < 10 || v[2] > 41) {
      qelLog(0, "*** Bad Date\n");
      return kVerifyDiscard;
    }
  } else if (command == quintaraQueryInfo(Q::kTime).command) {
    parseInts(2, answer, v, &n);
    if (n < 2 || v[0] < 0 || v[0] > 23 || v[1] < 0 || v[1] > 59) {
      qelLog(0, "*** Bad Time\n");
      return kVerifyDiscard;
    }
  }
  return kVerifyGood;
}

bool applyQuintaraAnswer(QuintaraQuery query, MeterCollection* set, const char* answer, int context,
                         std::vector<QuintaraFollowUp>* followUps) {
  // False means only that there was nowhere to store or nothing to parse. An answer with missing
  // numbers still returns true and leaves the fields concerned as they were.
  if (!set || !set->top || (!fillsOnlyTop(query) && !set->second) || !answer) {
    qelLog(0, "Bad Meter Collection\n");
    return false;
  }
  MeterTop& top = *set->top;
  MeterSecond* s = set->second;
  // Tried first, so the queries it covers never reach the switch below.
  if (uint8_t* field = singleByteField(query, top, s)) {
    int32_t v = 0;
    int n = 0;
    parseInts(1, answer, &v, &n);
    if (n) *field = low8(v);
    return true;
  }
  switch (query) {
    case Q::kSerialNumber: {
      char serial[14];
      copyField(answer, serial, sizeof serial);
      setRecordText(top.serial, serial);
      break;
    }
    case Q::kSoftwareVersion: {
      char version[32];
      copyField(answer, version, sizeof version);
      setRecordText(top.swVersion, version);
      int32_t v = 0;
      int n = 0;
      // The version text is the first line; the second may hold one more number, and without it
      // the former value stays.
      parseInts(1, nextLine(answer), &v, &n);
      if (n) top.swVersionExtra = low8(v);
      break;
    }
    case Q::kDate:
      applyDate(top, answer);
      break;
    case Q::kTime:
      applyTime(top, answer);
      break;
    case Q::kPatientName: {
      char first[59], second[59], third[9];
      // The three names follow each other in the answer, so each copy starts where the one before
      // stopped; the order of the calls matters.
      const char* p = copyField(answer, first, sizeof first);
      p = copyField(p, second, sizeof second);
      copyField(p, third, sizeof third);
      setRecordText(s->patientName1, first);
      setRecordText(s->patientName2, second);
      setRecordText(s->patientName3, third);
      break;
    }
    case Q::kPatientId: {
      char id[129];
      copyField(answer, id, sizeof id);
      setRecordText(s->patientId, id);
      break;
    }
    case Q::kReminderTexts:
      applyReminderTexts(*s, answer);
      break;
    case Q::kReminders:
      applyReminders(*set, answer);
      break;
    case Q::kReminderOrder:
      applyReminderOrder(*s, answer);
      break;
    case Q::kWeeklyTrend:
      applyWeeklyTrend(*s, answer);
      break;
    case Q::kAllLanguages:
      applyAllLanguages(*s, answer);
      break;
    case Q::kInsulinCalcLock:
      bytesFromLine(answer, {&s->insulinCalcLock, &s->insulinCalcOn});
      break;
    case Q::kIobStatus:
      bytesFromLine(answer, {&s->iobStatus, &s->insulinDuration});
      break;
    case Q::kInsulinLog:
      bytesFromLine(answer, {&s->insulinLogOn, &s->insulinLogLong});
      break;
    case Q::kInsulinCalcSetup:
      bytesFromLine(answer, {&s->insulinCalcSetup1, &s->insulinCalcSetup2});
      break;
    case Q::kMealCalculator:
      bytesFromLine(answer, {&s->mealCalculator[0], &s->mealCalculator[1], &s->mealCalculator[2]});
      break;
    case Q::kCarbRatio:
      applySlotTable(answer, s->carbRatios, nullptr, &s->carbRatioSetting);
      break;
    case Q::kServingsRatio:
      applySlotTable(answer, s->servingsRatios, nullptr, &s->servingsRatioSetting);
      break;
    case Q::kBgDrop:
      applySlotTable(answer, s->bgDrops, nullptr, &s->bgDropSetting);
      break;
    case Q::kBgTarget:
      applySlotTable(answer, s->bgTargets, nullptr, &s->bgTargetSetting);
      break;
    // The only slot table with a low and a high for each slot, hence the highs array that the
    // others pass as null.
    case Q::kBgTargetRange:
      applySlotTable(answer, s->bgTargetRangeLow, s->bgTargetRangeHigh, &s->bgTargetRangeSetting);
      break;
    case Q::kCustomTheme:
      applyCustomTheme(*s, answer);
      break;
    case Q::kTagLanguage:
      applyTagLanguage(*s, answer, followUps);
      break;
    case Q::kTagOrder:
      applyTagOrder(*s, answer);
      break;
    case Q::kResults:
      applyResults(*set, answer, followUps);
      break;
    case Q::kCurrentTagTable:
      applyCurrentTagTable(*set, answer);
      break;
    case Q::kResultTagTable:
      // Here the context is the tag mask put into the follow-up by applyResults.
      applyResultTagTable(*set, answer, context);
      break;
    default:
      break;
  }
  return true;
}
