/*
 * Judges and parses the text answers of a serial meter and runs the driver that reads it, keeps
 * its clock current and sets that clock. A dump passes from clarivaneVerify to MemResponseHandler
 * and onDump, which fills records_ and starts the one-shot clock timer. Each timer run may send a
 * clock query, and onClockAnswer stores the clock, starts the next timer and tells the clients
 * when the minute changed. readCompleted_ separates a first dump from a later one and pauses
 * polling while a read is under way; lock_ guards the timer, the countdown and the stored clock.
 * The family object supplies the serial settings and the cable kind, and must outlive the drivers
 * that point to it.
 */
#include "server/drivers/legacy_clarivane_driver.h"

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/debug_output.h"
#include "server/common/qel_common.h"
#include "server/common/qel_prefs.h"
#include "server/common/qel_protocol.h"
#include "server/common/qel_records.h"
#include "server/drivers/driver_startup.h"

namespace {

// The empty entry with value 0 ends the table and has to stay last. onDump takes family 0 to mean
// an unsupported meter, so no real prefix may use that value.
constexpr SerialPrefix kClarivanePrefixes[] = {
    // family 1
    {"CAM", 1}, {"CAD", 1}, {"CBM", 1}, {"CBD", 1}, {"CCM", 1}, {"CCD", 1},
    // family 2
    {"DAM", 2}, {"DAD", 2}, {"DBM", 2}, {"DBD", 2},
    // family 3: the only prefixes that begin with 'K'
    {"KAM", 3}, {"KAD", 3}, {"KBM", 3}, {"KBD", 3}, {"KCM", 3}, {"KCD", 3},
    // family 4: the pairs "EA" and "EB" (the extra-flag pair)
    {"EAM", 4}, {"EAD", 4}, {"EBM", 4}, {"EBD", 4},
    // family 5
    {"FAM", 5}, {"FAD", 5},
    {"", 0},
};

// The timer is one-shot and is started again after an answer, so this is the pause between
// exchanges and not a fixed rate.
constexpr uint32_t kClockTimerMs = 5000;
// Counted in polls, not in time: 120 polls with 5 s before each make at least 600 s, plus the time
// the exchanges take.
constexpr int32_t kSleepPolls = 120;
constexpr uint32_t kDumpTimeoutMs = 3000;
constexpr int32_t kDumpRetries = 3;
constexpr uint32_t kColqTimeoutMs = 3000;
constexpr int32_t kColqRetries = 1;
constexpr uint32_t kTimTimeoutMs = 3000;
constexpr int32_t kTimRetries = 3;
constexpr uint32_t kTermTimeoutMs = 3000;
constexpr int32_t kTermRetries = 3;

// Width of the checksum field before "  END".
constexpr size_t kChecksumField = 6;
// A longer serial text is cut to this length before it is stored and before it is compared, so
// both sides of the comparison in onDump are cut alike.
constexpr size_t kSerialMax = 13;
constexpr size_t kFirmwareMax = 31;
// Larger than kSerialMax because the identity line of a clock answer is searched for the serial
// number and may hold more text around it.
constexpr size_t kClockIdMax = 31;

const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// One printf-style line on the console.
void console(const char* format, ...) __attribute__((format(printf, 1, 2)));
// vsnprintf returns the length the whole text would have had, so for a long line n can exceed the
// buffer. The view is therefore limited to 255 characters; an error or an empty text prints
// nothing.
void console(const char* format, ...) {
  char text[256];
  va_list args;
  va_start(args, format);
  int n = std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  if (n > 0) platform::consoleOutput(std::string_view(text, std::min<size_t>(static_cast<size_t>(n), sizeof text - 1)));
}

const char* goodOrBad(bool ok) { return ok ? "good" : "bad"; }

// The timer's user pointer carries the driver's id as a number and is not an address to follow. A
// timer that fires late then looks up an id that is gone instead of touching a deleted driver.
void* userOf(uint32_t driverId) { return reinterpret_cast<void*>(static_cast<uintptr_t>(driverId)); }
uint32_t driverIdOf(void* user) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(user)); }

// A null text gives an empty string.
std::string cut(const char* text, size_t max) {
  std::string s = text ? text : "";
  if (s.size() > max) s.resize(max);
  return s;
}

// The cast matters: isxdigit is undefined for negative values, which a plain char may hold for
// bytes above 127.
bool isHex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

}  // namespace

// The settings hold a bare pointer to the prefix table, which has static lifetime, so copies of
// the settings stay valid.
const ClarivaneSerialSettings& defaultClarivaneSerialSettings() {
  static const ClarivaneSerialSettings settings {kClarivanePrefixes, 'K', {'M', 'D'}, {'E', 'B'}};
  return settings;
}

// ---------------------------------------------------------------------------
// Meter texts

int clarivaneVerify(std::string_view text) {
  if (text.find("\r\n") == std::string_view::npos) return kVerifyMoreData;
  // These two answers carry no checksum field, so they must be recognised before the search for "
  // END"; otherwise they would be reported as incomplete.
  if (text.find("CMD OK\r\n") != std::string_view::npos || text.find("Log Empty\r\nEND\r\n") != std::string_view::npos)
    return kVerifyGood;
  size_t end = text.find("  END");
  if (end == std::string_view::npos) return kVerifyMoreData;
  // Both values are unsigned: without this test the subtraction below would wrap round to a huge
  // index.
  if (end < kChecksumField) {
    // No room for the checksum field: the answer is damaged.
    console("\nCksum field missing (%d)\n", static_cast<int>(end));
    return kVerifyBad;
  }
  size_t field = end - kChecksumField;
  // The number may be padded on the left with blanks or tabs. In "  1A2F  END" the field is the
  // six characters before "  END", and the number read is 0x1A2F.
  size_t i = field;
  while (i < end && (text[i] == ' ' || text[i] == '\t')) ++i;
  unsigned number = 0;
  while (i < end && isHex(text[i])) {
    char c = text[i++];
    unsigned digit = std::isdigit(static_cast<unsigned char>(c)) ? static_cast<unsigned>(c - '0')
                                                                  : static_cast<unsigned>(std::tolower(c) - 'a' + 10);
    // Six hexadecimal digits fill 24 bits, so the mask loses nothing from a full field.
    number = (number << 4 | digit) & 0xFFFFFFu;
  }
  unsigned sum = 0;
  // Line ends count too. For "AB\r\n" followed by "    9A  END" the sum is 65 + 66 + 13 + 10 =
  // 154, which is 0x9A, so the answer is good. The sum wraps at 16 bits.
  for (size_t k = 0; k < field; ++k) sum = (sum + static_cast<unsigned char>(text[k])) & 0xFFFFu;
  if (sum == number) return kVerifyGood;
  console("\nCksum %x (%x Diff %x)\n", sum, number, sum - number);
  return kVerifyBad;
}

// The match is exact, including upper and lower case: "May" gives 5, while "MAY" gives 0.
int clarivaneMonth(std::string_view name) {
  for (int i = 0; i < 12; ++i)
    if (name == kMonths[i]) return i + 1;
  return 0;
}

bool parseClockLine(const char* line, ClarivaneClock* out) {
  if (!out) return false;
  *out = ClarivaneClock {};
  if (!line) return false;
  const char* p = line;
  if (std::strncmp(p, "Clock:", 6) == 0) {
    p += 6;
    while (*p == ' ' || *p == '\t') ++p;
  }
  // At most three letters are kept and the rest is skipped up to the first digit. "Clock: Jun 05
  // 2009 14:30:12" gives the name "Jun" and leaves "05 2009 14:30:12" for the scan.
  char name[4] = {};
  size_t n = 0;
  while (*p && *p != ' ' && n < 3) name[n++] = *p++;
  while (*p && !std::isdigit(static_cast<unsigned char>(*p))) ++p;
  // The scan stops at the first field it can't read, and the fields after it keep the -1 set
  // above. That is how the test below detects a missing value; a missing second is accepted.
  std::sscanf(p, "%d %d %d:%d:%d", &out->day, &out->year, &out->hour, &out->minute, &out->second);
  out->month = clarivaneMonth(name);
  qelLog(0, "Year %d Mon %d Day %d  Time %d:%d\n", out->year, out->month, out->day, out->hour, out->minute);
  if (out->month != 0 && out->day != -1 && out->year != -1 && out->hour != -1 && out->minute != -1) return true;
  qelLog(0, "Bad Date: [%s]\n", line);
  return false;
}

// The serial number, not the line, decides the format: family 3 has a marker character where the
// others have a decimal number. On failure *out is left untouched.
bool parseClarivaneResult(const char* line, const char* serial, const ClarivaneSerialSettings& settings,
                          uint16_t recordNumber, MeterResult* out) {
  if (!line || !serial || !out) return false;
  bool family3 = serial[0] != '\0' && serial[0] == settings.family3Letter;
  // The second letter is read only after the first has matched a non-null letter, so an empty
  // serial number is not read past its end.
  bool extraFlag = serial[0] != '\0' && serial[0] == settings.extraFlagPair[0] && serial[1] == settings.extraFlagPair[1];
  // Each buffer is one byte larger than its width in the scan format (%3s and %4s), which leaves
  // room for the terminator. Keep the two in step.
  char value[4] = {};
  char month[5] = {};
  int day = 0, year = 0, hour = 0, minute = 0, number = 0;
  char marker = 0;
  unsigned status = 0;
  // The blank before %c skips white space, so the marker is the next visible character. The number
  // read in the other format goes to the log alone.
  int fields = family3 ? std::sscanf(line, "%3s  %4s %d %d %d:%d %c %x", value, month, &day, &year, &hour, &minute,
                                     &marker, &status)
                       : std::sscanf(line, "%3s  %4s %d %d %d:%d %d %x", value, month, &day, &year, &hour, &minute,
                                     &number, &status);
  if (fields != 8) return false;
  int monthNumber = clarivaneMonth(month);
  if (family3)
    qelLog(0, "sample %s mon %d day %d year %d %d:%d X %d  Status %x\n", value, monthNumber, day, year, hour, minute,
           marker, status);
  else
    qelLog(0, "sample %s mon %d day %d year %d %d:%d CC %d  Status %x\n", value, monthNumber, day, year, hour, minute,
           number, status);
  *out = MeterResult {};
  out->recordNumber = recordNumber;
  out->kind = kResultKindTest;
  out->changeMark = 0;
  out->month = static_cast<uint8_t>(monthNumber);
  out->day = static_cast<uint8_t>(day);
  // Records keep the year as an offset from 2000: 2009 is stored as 9.
  out->year = static_cast<uint16_t>(year - 2000);
  out->hour = static_cast<uint8_t>(hour);
  out->minute = static_cast<uint8_t>(minute);
  bool ketone = false;
  // The status bits mean different things by family: 0x2 clears common8 for family 3, but sets
  // byte 20 for the others, where 0x4 clears common8. For a serial number outside family 3, status
  // 0x5 gives byte 20 = 0, common8 = 0 and byte 23 = 1.
  if (family3) {
    out->common8 = (status & 0x2) ? 0 : 1;
    ketone = marker == 'K';
    out->setByteAt(19, ketone ? 1 : 0);
  } else {
    out->setByteAt(20, (status & 0x2) ? 3 : 0);
    out->setByteAt(21, extraFlag && (status & 0x8) ? 1 : 0);
    out->common8 = (status & 0x4) ? 0 : 1;
  }
  out->setByteAt(23, static_cast<uint8_t>(status & 0x1));
  int reading;
  // The words need fixed numbers that depend on the marker: "HI" becomes 145 with marker 'K' and
  // 501 otherwise, "LO" becomes 0 or 19.
  if (std::strcmp(value, "HI") == 0)
    reading = ketone ? 145 : 501;
  else if (std::strcmp(value, "LO") == 0)
    reading = ketone ? 0 : 19;
  else
    reading = std::atoi(value);
  qelLog(0, "  value: %d\n", reading);
  out->setU16At(24, static_cast<uint16_t>(reading));
  return true;
}

// For month 6, day 5, year 9 and 14:30 the text is "$tim,06,05,09,14,30" and CR LF. The remainder
// keeps the year to two digits whether it is stored as 9 or as 2009.
std::string clarivaneClockCommand(const MeterTop& top) {
  char text[48];
  std::snprintf(text, sizeof text, "$tim,%02d,%02d,%02d,%02d,%02d\r\n", top.month, top.day, top.year % 100, top.hour,
                top.minute);
  return text;
}

// ---------------------------------------------------------------------------
// The driver

LegacyClarivaneDriver::LegacyClarivaneDriver(int32_t deviceId, QELTransportManager* transport,
                                             DeviceEventCallback deviceEvent, LegacyClarivaneFamily* family)
    : MeterDriver(deviceId, transport, deviceEvent),
      family_(family ? family : &LegacyClarivaneFamily::processFamily()),
      settings_(family_->serialSettings()) {
  // settings_ is a copy taken at construction, so later changes to the family's settings reach
  // only drivers made afterwards. family_ has to stay declared before settings_, whose initializer
  // uses it.
  console("LegacyClarivaneDriver::LegacyClarivaneDriver()\n");
  records_ = allocLegacyRecords(kClarivaneMeterType, kClarivaneCapabilities);
  lock_ = createLock();
}

// The timer is deleted under lock_, which the timer code also takes, so the lock itself can go
// only after that. The records follow last.
LegacyClarivaneDriver::~LegacyClarivaneDriver() {
  {
    QelLockGuard g(lock_);
    deleteTimer(clockTimer_);
    clockTimer_ = nullptr;
  }
  deleteLock(lock_);
  lock_ = nullptr;
  freeMeterCollection(records_);
  records_ = nullptr;
}

bool LegacyClarivaneDriver::ReadMeter() {
  qelLog(0, "LegacyClarivaneDriver::ReadMeter readCompleted %d\n", readCompleted_.load());
  // A meter read before is read again whole; the clock poll pauses until
  // the dump is in.
  readCompleted_ = 0;
  // An unknown cable has product 0 and so gets "$xmem".
  const char* command = family_->cableProduct(deviceId()) == kClarivaneMemCable ? "$mem\r\n" : "$xmem\r\n";
  SendCommand(command, MemResponseHandler, 0, kDumpTimeoutMs, kDumpRetries);
  return true;
}

void LegacyClarivaneDriver::SendLaunchRequest() { family_->sendLaunchRequest(serverRef()); }

bool LegacyClarivaneDriver::ReadPartialMeter(uint16_t) {
  readComplete(1);
  return true;
}

// Anything other than a lone clock change is refused and nothing is sent. True means that the
// command was handed over; the result of the write comes later, through SetTimResponseHandler.
bool LegacyClarivaneDriver::WriteRecords(const uint8_t* records, size_t length, int count) {
  std::optional<MeterTop> top = loneClockChange(records, length, count);
  if (!top) return false;
  SendCommand(clarivaneClockCommand(*top).c_str(), SetTimResponseHandler, 0, kTimTimeoutMs, kTimRetries);
  return true;
}

bool LegacyClarivaneDriver::getAutoLaunch() { return family_->autoLaunch(); }

int LegacyClarivaneDriver::OnVerifyRsp(const char* response, size_t length) {
  if (!response) return kVerifyMoreData;
  return clarivaneVerify(std::string_view(response, length));
}

// Gives the shared legacy routine what is particular to this driver: the terminal client's slot,
// the handler and limits for terminal commands, and the way to handleUserRsp.
int LegacyClarivaneDriver::sendPrivDataToMeter(uint16_t clientIndex, uint16_t subCode, const uint8_t* data,
                                               uint16_t length) {
  LegacyPrivHandling handling {"LegacyClarivaneDriver", &terminalClient_, TermResponseHandler, kTermTimeoutMs,
                               kTermRetries, [this](uint16_t value) { handleUserRsp(value); }};
  return legacySendPrivData(*this, *family_, handling, clientIndex, subCode, data, length);
}

bool LegacyClarivaneDriver::clockTimerPending() {
  QelLockGuard g(lock_);
  return clockTimer_ != nullptr;
}

int32_t LegacyClarivaneDriver::sleepCountdown() {
  QelLockGuard g(lock_);
  return sleepCountdown_;
}

// A non-null clockTimer_ means that a timer is pending, and returning then keeps a second chain of
// polls from starting beside the first. onClockTimer clears the pointer, which allows the next
// start.
void LegacyClarivaneDriver::startClockTimerLocked() {
  if (clockTimer_) return;
  clockTimer_ = createTimer(kClockTimerMs, false, ClockUpdateTimer, userOf(driverId()));
}

void LegacyClarivaneDriver::storeClockLocked(const ClarivaneClock& clock, bool later, std::vector<uint8_t>* changed) {
  MeterTop* top = records_->top;
  top->clockType = 0;
  top->year = static_cast<uint16_t>(clock.year - 2000);
  top->month = static_cast<uint8_t>(clock.month);
  top->day = static_cast<uint8_t>(clock.day);
  top->dateSource = 1;
  top->hour = static_cast<uint8_t>(clock.hour);
  // A first read stores the minute and reports nothing, since the whole record set is still being
  // filled. Later the minute decides: stored 14:30 and a new 14:30:25 leave `changed` empty, while
  // 14:31 fills it with an encoded record.
  if (!later) {
    top->minute = static_cast<uint8_t>(clock.minute);
    return;
  }
  if (top->minute == clock.minute) {
    qelLog(0, "%s: Heartbeat update\n", formatTimeStamp());
    return;
  }
  qelLog(0, "%s: Time Changed\n", formatTimeStamp());
  top->minute = static_cast<uint8_t>(clock.minute);
  // The clients get a copy that carries the change; the set's own MeterTop
  // keeps an empty change map.
  MeterTop copy = *top;
  copy.changeMap = kTopChangeDateTime;
  changed->resize(kMeterTopSize);
  encodeMeterRecord(copy, *changed);
}

// An empty vector means no change. The callers release lock_ first, so the host's callback does
// not run under it.
void LegacyClarivaneDriver::sendChangedTop(const std::vector<uint8_t>& changed) {
  if (changed.empty()) return;
  auto host = driverHost();
  if (host->sendMeterRecord) host->sendMeterRecord(driverId(), serverRef(), changed.data());
}

// The mutex is taken before onDump looks at readCompleted_, so the second of two overlapping dumps
// sees that the first has finished and is handled as a later one.
void LegacyClarivaneDriver::MemResponseHandler(MeterDriver* driver, const char* response, uint8_t ok, int) {
  if (!driver) return;
  auto* self = static_cast<LegacyClarivaneDriver*>(driver);
  std::lock_guard<std::mutex> g(self->dumpMutex_);
  self->onDump(response ? response : "", ok != 0);
}

// There are two ways to fail. A failed command, a changed serial number, an unknown family or an
// unreadable clock gives the device back; missing records, a short first dump or an excessive
// result count ends the read with readComplete(0).
void LegacyClarivaneDriver::onDump(const char* dump, bool ok) {
  qelLog(0, "%s: LegacyClarivaneDriver::MemResponseHandler %s\n", formatTimeStamp(), goodOrBad(ok));
  if (!ok) {
    giveDeviceBack();
    return;
  }
  if (!records_ || !records_->top || !records_->second) {
    readComplete(0);
    return;
  }
  MeterTop* top = records_->top;
  MeterSecond* second = records_->second;
  // ReadMeter sets the flag to 0, so the next dump counts as a first one whoever asked for it.
  // Another dump that arrives after that one is a later one.
  bool later = readCompleted_.load() == 1;
  TextLines lines(dump);
  // A first dump needs its result count (line 4); a later one only the
  // identity and the clock (lines 1 to 3).
  int needed = later ? 4 : 5;
  if (lines.count() < needed) {
    qelLog(0, "LegacyClarivaneDriver: dump too short (%d lines)\n", lines.count());
    if (later) {
      // A short later dump does no harm to the records already read, so polling simply goes on.
      QelLockGuard g(lock_);
      startClockTimerLocked();
    } else {
      readComplete(0);
    }
    return;
  }
  std::string serial = cut(lines.line(1), kSerialMax);
  if (later) {
    std::string stored;
    {
      QelLockGuard g(lock_);
      stored = std::string(recordText(top->serial));
    }
    // A different serial number means that another meter is answering; its data must not be mixed
    // with the records held here.
    if (serial != stored) {
      qelLog(1, "Serial Number: New [%s]  Old [%s]\n", serial.c_str(), stored.c_str());
      giveDeviceBack();
      return;
    }
  }
  {
    QelLockGuard g(lock_);
    setRecordText(top->serial, serial);
  }
  qelLog(0, "Serial Number: [%s]\n", serial.c_str());
  uint16_t family = lookupSerialPrefix(settings_.prefixes, serial.c_str());
  qelLog(0, "  Meter Family %d\n", family);
  if (family == 0) {
    qelLog(0, "Meter Not Supported\n\n");
    giveDeviceBack();
    return;
  }
  top->family = static_cast<uint8_t>(family);
  top->meterType = kClarivaneMeterType;
  std::string firmware;
  // Blanks are dropped, not just trimmed, and do not count towards the 31 characters kept.
  for (const char* p = lines.line(2); *p && firmware.size() < kFirmwareMax; ++p)
    if (*p != ' ') firmware += *p;
  setRecordText(top->swVersion, firmware);
  qelLog(0, "Firmware Version: [%s]\n", firmware.c_str());
  ClarivaneClock clock;
  if (!parseClockLine(lines.line(3), &clock)) {
    giveDeviceBack();
    return;
  }
  std::vector<uint8_t> changed;
  {
    QelLockGuard g(lock_);
    storeClockLocked(clock, later, &changed);
    if (later) startClockTimerLocked();
  }
  if (later) {
    // A later dump only refreshes the clock.
    sendChangedTop(changed);
    return;
  }

  // Cleared before the count is checked, so a repeated read that fails below does not leave the
  // previous count standing.
  top->resultCount = 0;
  uint32_t count = 0;
  const char* countLine = lines.line(4);
  if (std::strncmp(countLine, "Log Empty", 9) != 0) {
    long wanted = std::strtol(countLine, nullptr, 10);
    if (wanted < 0) wanted = 0;
    qelLog(0, "Result Count: %d\n", static_cast<int>(wanted));
    // Outside family 3 one more line stands between the count and the first result.
    int first = serial[0] == settings_.family3Letter ? 5 : 6;
    // The results lie between the count and the checksum line.
    long available = static_cast<long>(lines.count()) - first - 1;
    if (wanted > available) {
      qelLog(0, "result count (%d) too large\n", static_cast<int>(wanted));
      readComplete(0);
      return;
    }
    // Results beyond the capacity of the record set are dropped without failing the read.
    for (long i = 0; i < wanted && count < records_->resultCapacity; ++i) {
      const char* line = lines.line(first + static_cast<int>(i));
      MeterResult result;
      // The record number follows the results stored, not the lines read, so a skipped line leaves
      // no gap: if the second of three lines is invalid, the records are numbered 1 and 2.
      if (!parseClarivaneResult(line, serial.c_str(), settings_, static_cast<uint16_t>(count + 1), &result)) {
        qelLog(1, "Invalid Result [%s]\n", line ? line : "");
        continue;
      }
      records_->results[count] = result;
      ++count;
      top->resultCount = count;
    }
  }
  second->firstStart = 1;
  // The third letter of the serial number gives the unit: with the default settings "CAM" gives 0
  // and "CAD" gives 1.
  second->glucoseUnits = serial.size() >= 3 && serial[2] == settings_.unitLetters[0] ? 0 : 1;
  second->languageCount = 1;
  second->languageCodes[0] = 0;
  second->languageValues[0] = 1;
  second->language = 0;
  // Set before the timer starts, because a timer that fires while the flag is 0 ends the polling.
  // Completion is reported last, when the records and the countdown are ready.
  readCompleted_ = 1;
  {
    QelLockGuard g(lock_);
    sleepCountdown_ = kSleepPolls;
    startClockTimerLocked();
  }
  readComplete(1);
}

// Runs without a driver pointer and finds the driver by its id; the shared pointer then keeps the
// driver alive until onClockTimer returns.
void LegacyClarivaneDriver::ClockUpdateTimer(QelTimer* timer, void* user) {
  auto d = std::static_pointer_cast<LegacyClarivaneDriver>(MeterDriver::findDriverById(driverIdOf(user)));
  if (!d) {
    // The driver's destructor deletes the timer.
    qelLog(0, "LegacyClarivaneDriver::ClockUpdateTimer Device (%d) Removed\n", static_cast<int>(driverIdOf(user)));
    return;
  }
  d->onClockTimer(timer);
}

void LegacyClarivaneDriver::onClockTimer(QelTimer* timer) {
  bool prompt = false;
  {
    QelLockGuard g(lock_);
    if (timer != clockTimer_) return;  // not the pending timer: nothing of ours
    // The one-shot timer has done its work. Clearing the pointer lets startClockTimerLocked create
    // the next one.
    deleteTimer(clockTimer_);
    clockTimer_ = nullptr;
    qelLog(0, "\n%s: LegacyClarivaneDriver::ClockUpdateTimer\n", formatTimeStamp());
    // No new timer is started here; the handling of a good dump does that.
    if (readCompleted_.load() == 0) return;  // polling pauses while the meter is read
    // Zero means that no countdown is running. From 120 the 120th poll reaches zero, asks for the
    // prompt and starts again at 120, so the prompt is repeated if nobody answers.
    if (sleepCountdown_ != 0 && --sleepCountdown_ == 0) {
      qelLog(0, "%s: Sleep Timeout, put up prompt\n", formatTimeStamp());
      sleepCountdown_ = kSleepPolls;
      prompt = true;
    }
  }
  // Done after lock_ is released, so the host's callback does not run under it.
  if (prompt) {
    auto host = driverHost();
    if (host->broadcastMeterState) host->broadcastMeterState(serverRef(), kMeterStateAwaitingAnswer);
  }
  // The query goes out even when a prompt was due. onClockAnswer starts the next timer, so a slow
  // answer delays the next poll instead of overlapping it.
  SendCommand("$colq\r\n", ColqResponseHandler, 0, kColqTimeoutMs, kColqRetries);
}

void LegacyClarivaneDriver::ColqResponseHandler(MeterDriver* driver, const char* response, uint8_t ok, int) {
  static_cast<LegacyClarivaneDriver*>(driver)->onClockAnswer(response ? response : "", ok != 0);
}

void LegacyClarivaneDriver::onClockAnswer(const char* answer, bool ok) {
  qelLog(0, "LegacyClarivaneDriver::ColqResponseHandler (%s) %s\n", goodOrBad(ok), answer);
  // No timer is started on this path, so polling ends along with the use of the device.
  if (!ok) {
    giveDeviceBack();
    return;
  }
  if (!records_ || !records_->top) return;
  const char* p = answer;
  while (*p == ' ' || *p == '\r' || *p == '\n') ++p;
  TextLines lines(p);
  std::vector<uint8_t> changed;
  if (lines.count() > 0) {
    const char* id = lines.line(0);
    if (id[0] == '\0' && lines.count() > 1) id = lines.line(1);
    std::string idText = cut(id, kClockIdMax);
    std::string stored;
    {
      QelLockGuard g(lock_);
      stored = std::string(recordText(records_->top->serial));
    }
    // The stored serial number may stand anywhere in the line, so text before or after it does not
    // count as a mismatch.
    if (idText.find(stored) == std::string::npos) {
      qelLog(1, "Serial Number mismatch old [%s]  new [%s]\n", stored.c_str(), idText.c_str());
      giveDeviceBack();
      return;
    }
    qelLog(0, " --- match\n");
    ClarivaneClock clock;
    // Unlike in a dump, a missing or unreadable clock is tolerated: the stored one stays and
    // polling continues.
    if (lines.count() > 2 && parseClockLine(lines.line(2), &clock)) {
      QelLockGuard g(lock_);
      storeClockLocked(clock, true, &changed);
    }
  }
  {
    QelLockGuard g(lock_);
    startClockTimerLocked();
  }
  sendChangedTop(changed);
}

// Any value other than 1 leaves the countdown as it is.
void LegacyClarivaneDriver::handleUserRsp(uint16_t value) {
  qelLog(0, "LegacyClarivaneDriver::handleUserRsp %x\n", value);
  if (value != 1) return;
  qelLog(0, "  restart 5 minute timer\n");
  QelLockGuard g(lock_);
  sleepCountdown_ = kSleepPolls;
}

// Completes the write that WriteRecords began, passing on whether the meter accepted the command.
void LegacyClarivaneDriver::SetTimResponseHandler(MeterDriver* driver, const char* response, uint8_t ok, int) {
  qelLog(0, "LegacyClarivaneDriver::SetTimResponseHandler (%s) %s\n", goodOrBad(ok), response ? response : "");
  driver->writeComplete(ok);
}

void LegacyClarivaneDriver::TermResponseHandler(MeterDriver* driver, const char* response, uint8_t ok, int) {
  auto* self = static_cast<LegacyClarivaneDriver*>(driver);
  const char* text = response ? response : "";
  qelLog(0, "LegacyClarivaneDriver::TermResponseHandler (%s) %s\n", goodOrBad(ok), text);
  sendTerminalAnswer(self->terminalClient_.load(), kClarivaneNoTerminalClient, self->serverRef(), text);
}

// ---------------------------------------------------------------------------
// The family

LegacyClarivaneFamily::LegacyClarivaneFamily()
    : LegacyMeterFamily(kClarivaneFamily, "LegacyClarivaneDriver", "Failed to allocate LegacyClarivaneDriver object \n"),
      settings_(defaultClarivaneSerialSettings()) {}

// Created on first use and not destroyed, because drivers keep a bare pointer to their family and
// may still use it while the process ends.
LegacyClarivaneFamily& LegacyClarivaneFamily::processFamily() {
  static auto* family = new LegacyClarivaneFamily;  // lives to the end of the process
  return *family;
}

void LegacyClarivaneFamily::setTransport(QELTransportManager* transport, CableProductQuery productOf) {
  {
    std::lock_guard<std::mutex> g(mutex_);
    // Stored before the transport is set, so the cable query is in place once the transport can be
    // used.
    productOf_ = std::move(productOf);
  }
  setTransportPointer(transport);
}

uint16_t LegacyClarivaneFamily::cableProduct(int32_t deviceId) const {
  CableProductQuery query;
  {
    std::lock_guard<std::mutex> g(mutex_);
    // The query is copied under the mutex and called after its release, so a slow callback, or one
    // that calls back into the family, does not hold it.
    query = productOf_;
  }
  return query ? query(deviceId) : 0;
}

// The copy shares the caller's prefix table by pointer, so that table must outlive the family and
// the drivers made from it.
void LegacyClarivaneFamily::setSerialSettings(const ClarivaneSerialSettings& settings) {
  std::lock_guard<std::mutex> g(mutex_);
  settings_ = settings;
}

ClarivaneSerialSettings LegacyClarivaneFamily::serialSettings() const {
  std::lock_guard<std::mutex> g(mutex_);
  return settings_;
}

// Passing this family makes the driver use its settings and cable query instead of those of the
// process-wide one.
std::shared_ptr<MeterDriver> LegacyClarivaneFamily::makeDriver(int32_t deviceId, QELTransportManager* transport,
                                                               DeviceEventCallback deviceEvent) {
  return MeterDriver::create<LegacyClarivaneDriver>(deviceId, transport, deviceEvent, this);
}

void startClarivaneFamily(DeviceEventCallback deviceEvent) {
  LegacyClarivaneFamily::processFamily().start(deviceEvent);
}

void setClarivaneTransport(QELTransportManager* transport, LegacyClarivaneFamily::CableProductQuery productOf) {
  LegacyClarivaneFamily::processFamily().setTransport(transport, std::move(productOf));
}

void clarivaneTransportEventCallback(int32_t deviceId, int32_t event, int32_t value, int32_t value2) {
  LegacyClarivaneFamily::processFamily().onTransportEvent(deviceId, event, value, value2);
}
