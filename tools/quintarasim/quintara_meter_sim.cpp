/*
 * Answers the meter's text commands from a set of meter records held in memory, changes those
 * records when a set command comes, and reports where a set read back differs from them. A
 * received line goes through answer(), which gathers multi-line commands; hostPaused() can close
 * such a command early. Both then use answerCommand(), which applies injected faults, gets the
 * value lines from answerText() and frames them with a checksum and status. answerText() tries the
 * queries first and hands what is left to applySet(). The public methods take the mutex and the
 * helpers behind them rely on it being held. QuintaraSimLink cuts raw host bytes into lines and
 * queues the answers.
 */
#include "tools/quintarasim/quintara_meter_sim.h"

#include <algorithm>
#include <charconv>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>
#include <new>
#include <sstream>
#include <tuple>
#include <utility>

#include "server/common/qel_file.h"
#include "tools/qelsample/sample_meter.h"

namespace {

// At 16 bytes a line this makes 833 * 16 = 13328 bytes, so customTheme must hold at least that
// many for the $custthm? answer to stay inside it.
constexpr int kThemeLines = 833;

// printf into a string.
std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// Results are cut at 511 characters, so long or unbounded texts are appended by the callers and
// not passed through here.
std::string format(const char* fmt, ...) {
  char buffer[512];
  va_list args;
  va_start(args, fmt);
  int n = std::vsnprintf(buffer, sizeof buffer, fmt, args);
  va_end(args);
  if (n < 0) return {};
  // vsnprintf returns the length the whole text would have had, not what it wrote. For n = 600 the
  // buffer holds 511 characters and the ending zero, hence the minimum.
  return std::string(buffer, std::min<size_t>(static_cast<size_t>(n), sizeof buffer - 1));
}

std::string text(std::string_view field) { return std::string(field); }

// A copy of the records with the capacities of a full meter; a missing
// MeterSecond is an empty one.
MeterCollectionPtr fullCopy(const MeterCollection& src) {
  // Full capacities, whatever the source holds, leave room for later $settag and $rmndr commands
  // to add records without a new allocation.
  MeterCollectionPtr set(allocMeterCollection(true, kFullResultCount, kFullEventCount, kFullReminderCount,
                                              kFullTagCount, kFullTagTableCount));
  if (!set) throw std::bad_alloc();
  MeterTop& top = *set->top;
  if (src.top) copyMeterRecord(set->top, src.top);
  if (src.second) copyMeterRecord(set->second, src.second);
  // The counts are set after the top record is copied, because that copy brings the source's own
  // counts with it. Each is cut to the capacity of its array here, so the copy loops stay inside
  // the arrays.
  top.resultCount = std::min(meterResultCount(&src), set->resultCapacity);
  for (uint32_t i = 0; i < top.resultCount; ++i) copyMeterRecord(&set->results[i], &src.results[i]);
  top.eventCount = std::min(meterEventCount(&src), set->eventCapacity);
  for (uint32_t i = 0; i < top.eventCount; ++i) copyMeterRecord(&set->events[i], &src.events[i]);
  top.tagCount = static_cast<uint16_t>(std::min(meterTagCount(&src), set->tagCapacity));
  for (uint32_t i = 0; i < top.tagCount; ++i) copyMeterRecord(&set->tags[i], &src.tags[i]);
  top.reminderCount = static_cast<uint16_t>(std::min(meterReminderCount(&src), set->reminderCapacity));
  for (uint32_t i = 0; i < top.reminderCount; ++i) copyMeterRecord(&set->reminders[i], &src.reminders[i]);
  top.tagTableCount = static_cast<uint16_t>(std::min(meterTagTableCount(&src), set->tagTableCapacity));
  for (uint32_t i = 0; i < top.tagTableCount; ++i) copyMeterRecord(&set->tagTables[i], &src.tagTables[i]);
  return set;
}

// A reading as the meter writes it: "LO", "HI" (501 for glucose, 145 for
// ketones) or the number.
std::string reading(uint16_t value, bool ketone) {
  if (value == 19) return "LO";
  if (value == (ketone ? 145 : 501)) return "HI";
  return std::to_string(value);
}

// Every value gets a comma in front, also the first, so the list can be appended straight to a
// line that already has values.
std::string bytesList(const MeterResult& r, size_t from, size_t count) {
  std::string out;
  for (size_t i = 0; i < count; ++i) out += "," + std::to_string(r.byteAt(from + i));
  return out;
}

// One stored result as a line of the results answer: kind, record number,
// date, time, the eighth common value, then the kind's own values.
std::string resultLine(const MeterResult& r) {
  // For kind 3 the record's ordinary date fields hold the clock after the change. They move to the
  // end of the line, and bytes 19 to 23 take their usual place.
  const bool clockChange = r.kind == 3;
  // A clock change's line carries the clock before the change first.
  std::string line = format("%d,%d,%d,%d,%d,%d,%d,%d", r.kind, r.recordNumber,
                            clockChange ? r.byteAt(19) : r.month, clockChange ? r.byteAt(20) : r.day,
                            clockChange ? r.byteAt(21) : r.year, clockChange ? r.byteAt(22) : r.hour,
                            clockChange ? r.byteAt(23) : r.minute, r.common8);
  switch (r.kind) {
    case 0:
      line += bytesList(r, 19, 5) + "," + reading(r.value(), r.ketoneFlag() != 0) +
              format(",%d,%d", r.tagMask(), r.tagTable());
      break;
    case 1:
      line += bytesList(r, 19, 8);
      break;
    case 2:
      line += bytesList(r, 19, 2);
      break;
    case 3:
      line += format(",%d,%d,%d,%d,%d,%d", r.month, r.day, r.year, r.hour, r.minute, r.byteAt(24));
      break;
    case 4:
      line += format(",%d,%d", r.byteAt(19), r.u16At(20)) + bytesList(r, 22, 5);
      break;
    case 5:
      // Byte 19 is used twice: it is the first of the three listed bytes, and it also chooses
      // whether the value at 22 is written on the ketone or the glucose scale.
      line += bytesList(r, 19, 3) + "," + reading(r.u16At(22), r.byteAt(19) != 0);
      break;
    case 6:
      line += bytesList(r, 19, 5);
      break;
    default:
      // An unknown kind keeps just the eight common values.
      break;
  }
  return line + "\r\n";
}

// The answer lines of one tag table: its number, its own value, then a line
// per tag: 'T', the tag number, '=', its state, ',' and its text.
std::string tagTableLines(const MeterCollection& s, int number) {
  // A stored table is preferred. Its lines carry the saved state of each tag, while the fallback
  // below has to derive the state from the text.
  for (uint32_t i = 0; i < meterTagTableCount(&s); ++i) {
    const MeterTagTable& t = s.tagTables[i];
    if (t.tableNumber != number) continue;
    std::string out = format("%d\r\n%d\r\n", number, t.tableValue);
    for (int n = 0; n < 11; ++n) out += format("T%d=%d,", n + 1, t.tagStates[n]) + text(recordText(t.texts[n])) + "\r\n";
    return out;
  }
  // The table in use, as the tags say it.
  const bool current = s.second && s.second->tagTableNumber == number;
  // A number with no stored table still gets a complete answer: value 0 and eleven tag lines. If
  // it is the table in use, the texts come from the tag records and a tag's state is 1 when it has
  // text. Otherwise all the lines read like "T1=0,".
  std::string out = format("%d\r\n%d\r\n", number, 0);
  const uint32_t tags = current ? meterTagCount(&s) : 0;
  for (uint32_t n = 0; n < 11; ++n) {
    std::string tagText = n < tags ? text(recordText(s.tags[n].text)) : std::string();
    out += format("T%u=%d,", n + 1, tagText.empty() ? 0 : 1) + tagText + "\r\n";
  }
  return out;
}

// "slot,value" for slots 0 to 4, then the default.
std::string slotLines(const uint8_t* slots, const uint8_t* highs, uint8_t defaultValue) {
  // With highs given a line has three values, slot, low and high; with a null pointer it has two.
  std::string out;
  for (int i = 0; i < 5; ++i)
    out += highs ? format("%d,%d,%d\r\n", i, slots[i], highs[i]) : format("%d,%d\r\n", i, slots[i]);
  return out + format("%d\r\n", defaultValue);
}

std::string joined(const uint8_t* values, size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i) out += (i ? "," : "") + std::to_string(values[i]);
  return out;
}

bool startsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// The comma-separated fields of a text (none for an empty text).
std::vector<std::string> fields(std::string_view text) {
  // An empty field between commas or after the last one is kept: "a,,b" gives three fields and
  // "a," gives two, the second empty. Callers rely on this when they check the number of fields.
  std::vector<std::string> out;
  if (text.empty()) return out;
  for (size_t at = 0;;) {
    size_t comma = text.find(',', at);
    out.emplace_back(text.substr(at, comma - at));
    if (comma == std::string_view::npos) return out;
    at = comma + 1;
  }
}

// A whole field as a number that is not negative.
bool number(const std::string& field, int* out, int base = 10) {
  if (field.empty()) return false;
  // from_chars skips no spaces and stops at the first character it can't use, so comparing the end
  // pointer refuses "12a". A number too large for int is refused through ec.
  auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), *out, base);
  return ec == std::errc() && end == field.data() + field.size() && *out >= 0;
}

}  // namespace

// The sum covers the value lines with their line ends, but not the checksum line or the status.
// For "5\r\n" it is 0x35 + 0x0D + 0x0A = 0x4C, written as CKSM:0000004C. With no value lines, as
// after a set command, it is CKSM:00000000.
std::string quintaraFramedAnswer(std::string_view valueLines) {
  uint32_t sum = 0;
  for (char c : valueLines) sum += static_cast<uint8_t>(c);
  return std::string(valueLines) + format("CKSM:%08X\r\n", sum) + "CMD OK\r\n";
}

// ---------------------------------------------------------------------------
// QuintaraMeterSim

QuintaraMeterSim::QuintaraMeterSim(const MeterCollection& state) : state_(fullCopy(state)) {}

std::unique_ptr<QuintaraMeterSim> QuintaraMeterSim::fromQelFile(const std::string& path, std::string* error) {
  MeterParseStatus status;
  MeterCollectionPtr set(readQelBinaryFile(path.c_str(), &status));
  if (!set) {
    if (error) *error = status.message;
    return nullptr;
  }
  // The constructor takes its own full copy, so the set read from the file can be freed on return.
  return std::make_unique<QuintaraMeterSim>(*set);
}

std::unique_ptr<QuintaraMeterSim> QuintaraMeterSim::fromSample(const SampleOptions& options) {
  MeterCollectionPtr set = makeSampleMeter(options);
  if (!set) return nullptr;
  return std::make_unique<QuintaraMeterSim>(*set);
}

void QuintaraMeterSim::injectFault(QuintaraFault fault, std::string command, int count) {
  std::lock_guard<std::mutex> g(mutex_);
  // A positive count is how many matching commands the fault hits, a negative one lasts until
  // clearFaults(), and zero adds nothing. The command is matched as a prefix, so "$date" hits both
  // "$date?" and "$date,3,14,2024".
  if (count != 0) faults_.push_back({fault, std::move(command), count});
}

// Takes "writes fail" or "query <command> <fault> <count>". For example, "query $date? range 2"
// spoils the next two date answers. Returns false, with nothing changed, for any other text.
bool QuintaraMeterSim::injectFaultLine(std::string_view line) {
  static const std::pair<const char*, QuintaraFault> kNames[] = {
      {"silence", QuintaraFault::kSilence},
      {"fail", QuintaraFault::kCommandFail},
      {"checksum", QuintaraFault::kBadChecksum},
      {"range", QuintaraFault::kOutOfRange},
  };
  if (line == "writes fail") {
    std::lock_guard<std::mutex> g(mutex_);
    refusesWrites_ = true;
    return true;
  }
  std::istringstream words {std::string(line)};
  std::string kind, command, name, rest;
  int count = 0;
  // Reading one more word must fail, so a line with something after the count is refused. The
  // lowest count accepted is -1.
  if (!(words >> kind >> command >> name >> count) || kind != "query" || words >> rest || count < -1) return false;
  for (const auto& [text, fault] : kNames) {
    if (name != text) continue;
    // injectFault() takes the mutex itself, and a std::mutex can't be locked twice by one thread,
    // so it must not be held here.
    injectFault(fault, command, count);
    return true;
  }
  return false;
}

void QuintaraMeterSim::clearFaults() {
  std::lock_guard<std::mutex> g(mutex_);
  faults_.clear();
}

void QuintaraMeterSim::setSplitIntoBytes(bool on) {
  std::lock_guard<std::mutex> g(mutex_);
  split_ = on;
}

void QuintaraMeterSim::setLateDuplicate(bool on) {
  std::lock_guard<std::mutex> g(mutex_);
  lateDuplicate_ = on;
  // Switching the mode either way drops a duplicate that is still waiting to be sent.
  duplicateDue_ = false;
}

std::vector<std::string> QuintaraMeterSim::commands() const {
  std::lock_guard<std::mutex> g(mutex_);
  return commands_;
}

size_t QuintaraMeterSim::commandCount(std::string_view prefix) const {
  std::lock_guard<std::mutex> g(mutex_);
  return static_cast<size_t>(
      std::count_if(commands_.begin(), commands_.end(), [&](const std::string& c) { return startsWith(c, prefix); }));
}

MeterCollectionPtr QuintaraMeterSim::state() const {
  std::lock_guard<std::mutex> g(mutex_);
  // The caller gets a copy made under the lock, so it can examine the records while other threads
  // go on sending commands.
  return fullCopy(*state_);
}

std::string QuintaraMeterSim::serial() const {
  std::lock_guard<std::mutex> g(mutex_);
  return text(recordText(state_->top->serial));
}

std::vector<std::string> QuintaraMeterSim::answer(std::string_view received) {
  std::lock_guard<std::mutex> g(mutex_);
  // Every received line is logged, including the data lines of a multi-line command, so
  // commandCount() works on lines and not on finished commands.
  commands_.emplace_back(received);
  lastLineAt_ = std::chrono::steady_clock::now();

  // The lines of a multi-line set command are gathered; it is answered
  // after its last line.
  std::string command(received);
  std::vector<std::string> more;
  // pendingLeft_ is 0 when no command is open, positive for the number of lines still to come, and
  // negative when the lines run until "END". While a command is open, whatever arrives is taken as
  // its data, even a line that looks like a query.
  if (pendingLeft_ != 0) {
    pendingLines_.emplace_back(received);
    const bool complete = pendingLeft_ < 0 ? received == "END" : --pendingLeft_ == 0;
    if (!complete) return {};
    // Needed for the "END" case, where the counter is still negative; a counted command has
    // already reached 0.
    pendingLeft_ = 0;
    command = std::exchange(pending_, {});
    more = std::exchange(pendingLines_, {});
  } else if (int n = followingLines(received); n != 0) {
    pending_ = command;
    pendingLines_.clear();
    pendingLeft_ = n;
    // Nothing is sent for the opening line or the lines gathered after it; the single answer
    // follows the last one.
    return {};
  }
  return answerCommand(command, more);
}

bool QuintaraMeterSim::awaitsPause() const {
  std::lock_guard<std::mutex> g(mutex_);
  // At least one data line must have come. A bare "$rmndr,0" stays open however long the host is
  // silent.
  return pendingLeft_ > 0 && endsAtPause(pending_) && !pendingLines_.empty();
}

std::vector<std::string> QuintaraMeterSim::hostPaused(std::chrono::milliseconds quiet) {
  std::lock_guard<std::mutex> g(mutex_);
  if (pendingLeft_ <= 0 || !endsAtPause(pending_) || pendingLines_.empty()) return {};
  // The caller's timer runs on another thread, so a line may have come between its expiry and this
  // lock. The time is checked again here and the command then stays open; in the bridge, that new
  // line has armed the pause again.
  if (std::chrono::steady_clock::now() - lastLineAt_ < quiet) return {};
  pendingLeft_ = 0;
  const std::string command = std::exchange(pending_, {});
  const std::vector<std::string> more = std::exchange(pendingLines_, {});
  return answerCommand(command, more);
}

// Must be called with the mutex held. It runs once per complete command, so a fault is counted per
// command and not per line.
std::vector<std::string> QuintaraMeterSim::answerCommand(const std::string& command,
                                                         const std::vector<std::string>& more) {
  const std::string_view line = command;

  // The first fault that applies to this command is used up.
  bool faulty = false;
  QuintaraFault kind = QuintaraFault::kSilence;
  // Faults are tried in the order they were added. A second one for the same command waits until
  // the first has run out, and one with a negative count is never used up.
  for (auto it = faults_.begin(); it != faults_.end(); ++it) {
    if (!startsWith(line, it->command)) continue;
    faulty = true;
    kind = it->fault;
    // The iterator is invalid after erase(), which is harmless only because the loop is left at
    // once.
    if (it->count > 0 && --it->count == 0) faults_.erase(it);
    break;
  }

  std::vector<std::string> pieces;
  // The repeated serial number answer goes in front of the answer to the next other command, as if
  // it had been delayed. Another $serlnum? does not release it, but replaces it with the newer
  // answer.
  if (duplicateDue_ && !startsWith(line, "$serlnum?")) {
    pieces.push_back(lastSerialAnswer_);
    duplicateDue_ = false;
  }
  // The command is not carried out, so a silenced set command changes nothing. A duplicate that
  // was due is still sent.
  if (faulty && kind == QuintaraFault::kSilence) return pieces;

  std::string out;
  // The failure is decided before answerText() is called, so a set command that meets this fault
  // leaves the records and the change count alone.
  if (faulty && kind == QuintaraFault::kCommandFail) {
    out = "CMD Fail!\r\n";
  } else {
    bool known = true;
    std::string values;
    // Month 13 and hour 24 lie just outside the calendar and the clock, while the checksum is
    // still right. Only these two queries have such an answer; other commands are answered
    // normally under this fault.
    if (faulty && kind == QuintaraFault::kOutOfRange && line == "$date?")
      values = format("13,%d,%d\r\n", state_->top->day, state_->top->year);
    else if (faulty && kind == QuintaraFault::kOutOfRange && line == "$time?")
      values = format("24,%d\r\n", state_->top->minute);
    else
      values = answerText(line, more, &known);
    if (!known) {
      out = "CMD Fail!\r\n";
    } else if (faulty && kind == QuintaraFault::kBadChecksum) {
      // The command has been carried out by now, so a set command takes effect although its
      // checksum is one too high.
      uint32_t sum = 0;
      for (char c : values) sum += static_cast<uint8_t>(c);
      out = values + format("CKSM:%08X\r\n", sum + 1) + "CMD OK\r\n";
    } else {
      out = quintaraFramedAnswer(values);
    }
  }
  // The answer must be saved before it is moved into the pieces below. It is saved as sent, with
  // any fault in it.
  if (startsWith(line, "$serlnum?") && lateDuplicate_) {
    lastSerialAnswer_ = out;
    duplicateDue_ = true;
  }
  if (split_) {
    // Each byte becomes a piece of its own, and as the bridge starts a new report for each piece,
    // the host gets them one at a time.
    for (char c : out) pieces.emplace_back(1, c);
  } else {
    pieces.push_back(std::move(out));
  }
  return pieces;
}

// Returns the value lines without the frame. An empty result with *known still true means an
// accepted set command or a query with nothing to list; *known is false for an unknown or refused
// command.
std::string QuintaraMeterSim::answerText(std::string_view line, const std::vector<std::string>& more, bool* known) {
  const MeterCollection& set = *state_;
  const MeterTop& t = *set.top;
  const MeterSecond& s = *set.second;
  *known = true;
  auto one = [](int v) { return std::to_string(v) + "\r\n"; };
  auto two = [](int a, int b) { return std::to_string(a) + "," + std::to_string(b) + "\r\n"; };

  if (line == "$serlnum?") return text(recordText(t.serial)) + "\r\n";
  if (line == "$swver?") return text(recordText(t.swVersion)) + "\r\n" + one(t.swVersionExtra);
  if (line == "$date?") return format("%d,%d,%d\r\n", t.month, t.day, t.year);
  if (line == "$time?") return two(t.hour, t.minute);
  if (line == "$ptname?")
    return text(recordText(s.patientName1)) + "," + text(recordText(s.patientName2)) + "," +
           text(recordText(s.patientName3)) + "\r\n";
  if (line == "$ptid?") return text(recordText(s.patientId)) + "\r\n";
  if (line == "$getrmndrst,0") {
    std::string out;
    for (int i = 0; i < 12; ++i)
      out += std::to_string(s.reminderTextLanguage[i]) + "," + text(recordText(s.reminderTexts[i])) + "\r\n";
    return out;
  }
  if (line == "$getrmndr,0") {
    std::string out;
    // There are always twelve lines, one per slot, and the slots past the stored reminders read as
    // zeros.
    for (uint32_t i = 0; i < 12; ++i) {
      if (i < meterReminderCount(&set)) {
        const MeterReminder& r = set.reminders[i];
        out += format("%d,%d,%d,%d,%d\r\n", r.type, r.textIndex, r.status, r.hour, r.minute);
      } else {
        out += "0,0,0,0,0\r\n";
      }
    }
    return out;
  }
  if (line == "$rmdstrorder?") return joined(s.reminderOrder, std::min<size_t>(s.reminderOrderCount, 12)) + "\r\n";
  if (line == "$actthm?") return one(s.theme);
  if (line == "$wktrend?")
    return format("%d,%d,%d,%d,%d,%d,%d,%d,%d\r\n", s.weeklyTrendOn, s.weeklyTrendLow, s.weeklyTrendHigh,
                  s.weeklyTrendMonth, s.weeklyTrendDay, s.weeklyTrendYear, s.weeklyTrendHour, s.weeklyTrendMinute,
                  s.weeklyTrendSecond);
  if (line == "$gunits?") return one(s.glucoseUnits);
  if (line == "$clktyp?") return one(t.clockType);
  if (line == "$alllang?") {
    std::string out;
    for (int i = 0; i < std::min<int>(s.languageCount, 32); ++i)
      out += (i ? "," : "") + format("%d,%d", s.languageCodes[i], s.languageValues[i]);
    return out + "\r\n";
  }
  if (line == "$lang?") return one(s.language);
  if (line == "$inslock?") return two(s.insulinCalcLock, s.insulinCalcOn);
  if (line == "$actinscal?") return one(s.activeInsulinCalc);
  if (line == "$iobstatus?") return two(s.iobStatus, s.insulinDuration);
  if (line == "$foodunits?") return one(s.foodUnits);
  if (line == "$svgsdef?") return one(s.servingsDefinition);
  if (line == "$corsetup?") return one(s.correctionSetup);
  if (line == "$insdose?") return one(s.insulinDoseIncrement);
  if (line == "$inslog?") return two(s.insulinLogOn, s.insulinLogLong);
  if (line == "$inscalsetup?") return two(s.insulinCalcSetup1, s.insulinCalcSetup2);
  if (line == "$carbratio?") return slotLines(s.carbRatios, nullptr, s.carbRatioSetting);
  if (line == "$svgsratio?") return slotLines(s.servingsRatios, nullptr, s.servingsRatioSetting);
  if (line == "$mlcalget,3") return joined(s.mealCalculator, 3) + "\r\n";
  if (line == "$cttype?") return one(s.correctionTargetType);
  if (line == "$bgdrop?") return slotLines(s.bgDrops, nullptr, s.bgDropSetting);
  if (line == "$bgtrgt?") return slotLines(s.bgTargets, nullptr, s.bgTargetSetting);
  if (line == "$bgtgrng?") return slotLines(s.bgTargetRangeLow, s.bgTargetRangeHigh, s.bgTargetRangeSetting);
  if (line == "$ntsound?") return one(s.noteSound);
  if (line == "$btsound?") return one(s.buttonSound);
  if (line == "$custthm?") {
    // The whole picture store, 16 bytes a line.
    std::string out;
    // A line takes 2 + 15 * 3 = 47 characters and its line end 2 more, so 50 a line avoids growing
    // the string on the way.
    out.reserve(kThemeLines * 50);
    for (int l = 0; l < kThemeLines; ++l) {
      for (int i = 0; i < 16; ++i) out += format(i ? " %02x" : "%02x", s.customTheme[16 * l + i]);
      out += "\r\n";
    }
    return out;
  }
  if (line == "$taglang?") return two(s.tagTableNumber, s.tagLanguage);
  if (line == "$tagsenbl?") return one(s.tagsEnabled);
  if (line == "$tagorder?") {
    std::string out = std::to_string(s.tagTableNumber);
    for (int i = 0; i < std::min<int>(s.tagOrderCount, 11); ++i) out += "," + std::to_string(s.tagOrder[i]);
    return out + "\r\n";
  }
  if (line == "$result?") {
    std::string out;
    for (uint32_t i = 0; i < meterResultCount(&set); ++i) out += resultLine(set.results[i]);
    return out;
  }
  if (line == "$frststrt?") return one(s.firstStart);
  int table = 0, again = 0;
  char tail = 0;
  std::string l(line);
  // Exactly two conversions are wanted. Anything after the second number fills tail and makes the
  // result 3, so "$gettags,3,0x" is not taken as this query.
  if (std::sscanf(l.c_str(), "$gettags,%d,%d%c", &table, &again, &tail) == 2) return tagTableLines(set, table);
  // A set command: no value lines. (Every query has been answered above.)
  if (refusesWrites_) {
    *known = false;
    return {};
  }
  // changes_ counts accepted set commands, also those that write the value already stored. The
  // empty return is then framed as a success with a zero sum.
  if (applySet(line, more)) {
    ++changes_;
    return {};
  }
  *known = false;
  return {};
}

uint64_t QuintaraMeterSim::changes() const {
  std::lock_guard<std::mutex> g(mutex_);
  return changes_;
}

// Gives the starting value of pendingLeft_ for a command that opens a multi-line set: -1 to read
// until "END", otherwise the number of lines. The whole line must match, so "$custthm?" remains a
// query.
int QuintaraMeterSim::followingLines(std::string_view line) {
  if (line == "$custthm") return -1;
  if (line == "$rmndrstr,0") return 9;
  if (line == "$rmndr,0") return 12;
  return 0;
}

// The host sends one line per reminder it writes, up to one per slot: the
// lines end with the twelfth or when the host stops sending.
bool QuintaraMeterSim::endsAtPause(std::string_view line) { return line == "$rmndr,0"; }

// Splits the line once into a word, text fields f and numbers n, then finds the word's branch.
// "$date,3,14,2024" gives the word "$date" and n = {3, 14, 2024}. A false return becomes "CMD
// Fail!" in answerCommand().
bool QuintaraMeterSim::applySet(std::string_view line, const std::vector<std::string>& more) {
  MeterCollection& set = *state_;
  MeterTop& t = *set.top;
  MeterSecond& s = *set.second;
  const size_t comma = line.find(',');
  const std::string_view word = line.substr(0, comma);
  const std::string_view rest = comma == std::string_view::npos ? std::string_view() : line.substr(comma + 1);
  std::vector<std::string> f = fields(rest);
  std::vector<int> n;
  for (const std::string& x : f) {
    int v = 0;
    // A field that is not a plain number is marked -1, so n stays in step with f. Branches that
    // take text can ignore the mark, and the others refuse it.
    n.push_back(number(x, &v) ? v : -1);
  }
  auto numbers = [&](size_t count) {
    if (f.size() != count) return false;
    return std::all_of(n.begin(), n.end(), [](int v) { return v >= 0; });
  };
  // Keeps the low eight bits, so 300 would be stored as 44. The branches check for negative
  // numbers and for index limits, not for an upper limit of the values.
  auto byte = [](int v) { return static_cast<uint8_t>(v); };
  // One-number settings.
  const std::pair<std::string_view, uint8_t*> singles[] = {
      {"$clktyp", &t.clockType},         {"$actinscal", &s.activeInsulinCalc},
      {"$lang", &s.language},            {"$ntsound", &s.noteSound},
      {"$btsound", &s.buttonSound},      {"$frststrt", &s.firstStart},
      {"$actthm", &s.theme},             {"$tagsenbl", &s.tagsEnabled},
      {"$insdose", &s.insulinDoseIncrement}, {"$foodunits", &s.foodUnits},
      {"$corsetup", &s.correctionSetup}, {"$svgsdef", &s.servingsDefinition},
      {"$cttype", &s.correctionTargetType},
  };
  for (const auto& [name, field] : singles) {
    if (word != name) continue;
    if (!numbers(1)) return false;
    *field = byte(n[0]);
    return true;
  }
  // Slot tables: slot, value, default.
  const std::tuple<std::string_view, uint8_t*, uint8_t*> slotted[] = {
      {"$carbratio", s.carbRatios, &s.carbRatioSetting},
      {"$svgsratio", s.servingsRatios, &s.servingsRatioSetting},
      {"$bgdrop", s.bgDrops, &s.bgDropSetting},
      {"$bgtrgt", s.bgTargets, &s.bgTargetSetting},
  };
  for (const auto& [name, slots, defaultValue] : slotted) {
    if (word != name) continue;
    // The slot is used as an index into a table of five, so it has to be checked before the write
    // below.
    if (!numbers(3) || n[0] > 4) return false;
    slots[n[0]] = byte(n[1]);
    *defaultValue = byte(n[2]);
    return true;
  }
  if (word == "$date") {
    if (!numbers(3)) return false;
    t.month = byte(n[0]);
    t.day = byte(n[1]);
    t.year = static_cast<uint16_t>(n[2]);
    return true;
  }
  if (word == "$time") {
    if (!numbers(2)) return false;
    t.hour = byte(n[0]);
    t.minute = byte(n[1]);
    return true;
  }
  if (word == "$ptname") {
    // A name can't contain a comma, since that would make a fourth field. Empty parts are allowed,
    // but both commas between the parts must be there.
    if (f.size() != 3) return false;
    setRecordText(s.patientName1, f[0]);
    setRecordText(s.patientName2, f[1]);
    setRecordText(s.patientName3, f[2]);
    return true;
  }
  if (word == "$ptid") {
    // The comma is required but the text may be empty, so "$ptid," clears the id. The text is
    // taken from rest and not from f, which keeps any commas in it.
    if (comma == std::string_view::npos) return false;
    setRecordText(s.patientId, rest);
    return true;
  }
  if (word == "$inslog" || word == "$iobstatus" || word == "$inscalsetup") {
    if (!numbers(2)) return false;
    uint8_t* a = word == "$inslog" ? &s.insulinLogOn : word == "$iobstatus" ? &s.iobStatus : &s.insulinCalcSetup1;
    uint8_t* b = word == "$inslog" ? &s.insulinLogLong : word == "$iobstatus" ? &s.insulinDuration : &s.insulinCalcSetup2;
    *a = byte(n[0]);
    *b = byte(n[1]);
    return true;
  }
  if (word == "$wktrend") {
    if (!numbers(3)) return false;
    // Only the switch and the two limits are set. The date and time that $wktrend? also reports
    // keep their values.
    s.weeklyTrendOn = byte(n[0]);
    s.weeklyTrendLow = byte(n[1]);
    s.weeklyTrendHigh = byte(n[2]);
    return true;
  }
  if (word == "$mlcalset") {
    if (!numbers(2) || n[0] > 2) return false;
    s.mealCalculator[n[0]] = byte(n[1]);
    return true;
  }
  if (word == "$bgtgrng") {
    if (!numbers(4) || n[0] > 4) return false;
    s.bgTargetRangeLow[n[0]] = byte(n[1]);
    s.bgTargetRangeHigh[n[0]] = byte(n[2]);
    s.bgTargetRangeSetting = byte(n[3]);
    return true;
  }
  if (word == "$rmdstrorder") {
    // Without fields the order is emptied, as all_of is true for an empty list. The limit of
    // twelve matches what $rmdstrorder? writes.
    if (f.size() > 12 || !std::all_of(n.begin(), n.end(), [](int v) { return v >= 0; })) return false;
    for (size_t i = 0; i < n.size(); ++i) s.reminderOrder[i] = byte(n[i]);
    s.reminderOrderCount = static_cast<uint8_t>(n.size());
    return true;
  }
  if (word == "$tagorder") {
    // The first field is the table and up to eleven tags follow, hence twelve. "$tagorder,2,3,1"
    // selects table 2 and stores the order 3, 1 with a count of 2.
    if (f.empty() || f.size() > 12 || !std::all_of(n.begin(), n.end(), [](int v) { return v >= 0; })) return false;
    s.tagTableNumber = static_cast<uint16_t>(n[0]);
    for (size_t i = 1; i < n.size(); ++i) s.tagOrder[i - 1] = byte(n[i]);
    s.tagOrderCount = static_cast<uint8_t>(n.size() - 1);
    return true;
  }
  if (word == "$taglang") {
    if (!numbers(2)) return false;
    s.tagTableNumber = static_cast<uint16_t>(n[0]);
    s.tagLanguage = byte(n[1]);
    return true;
  }
  if (word == "$deltags") {
    if (!numbers(1)) return false;
    // The texts are cleared as well as the count, because a later $settag for a high place raises
    // the count over the places below it, and old texts there would show again.
    for (uint32_t i = 0; i < set.tagCapacity; ++i) setRecordText(set.tags[i].text, "");
    t.tagCount = 0;
    return true;
  }
  if (word == "$settag") {
    // The text is everything after the place.
    if (f.size() < 3 || n[0] < 0 || n[1] < 1 || n[1] > 11) return false;
    // Finds the second comma of rest, so the text may have commas of its own: in "$settag,2,5,Run,
    // fast" it is "Run, fast". The check for three fields ensures that this comma exists.
    const size_t at = rest.find(',', rest.find(',') + 1);
    const std::string_view text = rest.substr(at + 1);
    const int place = n[1];
    for (uint32_t i = 0; i < meterTagTableCount(&set); ++i) {
      MeterTagTable& table = set.tagTables[i];
      if (table.tableNumber != n[0]) continue;
      setRecordText(table.texts[place - 1], text);
      table.tagStates[place - 1] = 1;
      // Places count from 1 and bits from 0, so place 5 sets bit 4, which is 16. The bits of the
      // other places stay.
      table.tagMask = static_cast<uint16_t>(table.tagMask | 1u << (place - 1));
    }
    // The tags of the table in use are also held as separate records, which must follow the stored
    // table, as $gettags may be answered from either.
    if (n[0] == s.tagTableNumber && static_cast<uint32_t>(place) <= set.tagCapacity) {
      MeterTag& tag = set.tags[place - 1];
      setRecordText(tag.text, text);
      tag.tagTable = s.tagTableNumber;
      tag.tagNumber = static_cast<uint16_t>(place);
      // The count is the highest place written so far and does not shrink here; writing a lower
      // place leaves it alone.
      if (t.tagCount < place) t.tagCount = static_cast<uint16_t>(place);
    }
    return true;
  }
  if (line == "$custthm") {
    // Lines of 16 hexadecimal bytes, then "END".
    std::vector<uint8_t> bytes;
    for (size_t l = 0; l + 1 < more.size(); ++l) {
      std::string_view hex = more[l];
      for (size_t i = 0; i < hex.size();) {
        if (hex[i] == ' ') {
          ++i;
          continue;
        }
        int v = 0;
        // Digits are taken in pairs with any number of spaces between pairs. A single digit left
        // at the end of a line is refused, since a byte can't run over to the next line.
        if (i + 2 > hex.size() || !number(std::string(hex.substr(i, 2)), &v, 16)) return false;
        bytes.push_back(static_cast<uint8_t>(v));
        i += 2;
      }
    }
    // All lines have been parsed and the size checked before the old picture is cleared, so a
    // refused command leaves it as it was.
    if (bytes.size() > MeterSecond::kCustomThemeCapacity) return false;
    std::memset(s.customTheme, 0, sizeof s.customTheme);
    std::memcpy(s.customTheme, bytes.data(), bytes.size());
    // A BMP file image tells its own size; the padding of the last line is
    // not part of it.
    uint16_t size = static_cast<uint16_t>(bytes.size());
    // Bytes 2 and 3 hold the low half of the BMP file size, low byte first: 0x36 0x10 gives 0x1036
    // = 4150. Such a picture comes as 260 lines or 4160 bytes, of which the last 10 are padding.
    if (bytes.size() >= 4 && bytes[0] == 'B' && bytes[1] == 'M') size = static_cast<uint16_t>(bytes[2] | bytes[3] << 8);
    // The size named in the picture is not believed beyond the bytes that really came.
    s.customThemeSize = std::min<uint16_t>(size, static_cast<uint16_t>(bytes.size()));
    return true;
  }
  if (line == "$rmndrstr,0") {
    // followingLines() asks for nine lines, so the texts from index 9 on keep what they had.
    for (size_t i = 0; i < more.size() && i < 12; ++i) {
      const size_t c = more[i].find(',');
      int type = 0;
      if (c == std::string::npos || !number(more[i].substr(0, c), &type)) return false;
      s.reminderTextLanguage[i] = byte(type);
      // Only the first comma separates, so a reminder text may contain commas.
      setRecordText(s.reminderTexts[i], std::string_view(more[i]).substr(c + 1));
    }
    return true;
  }
  if (line == "$rmndr,0") {
    // Slots in order; the ones of type 0 hold no reminder.
    t.reminderCount = 0;
    for (const std::string& r : more) {
      std::vector<std::string> v = fields(r);
      int x[5] = {};
      if (v.size() != 5) return false;
      for (int i = 0; i < 5; ++i)
        if (!number(v[static_cast<size_t>(i)], &x[i])) return false;
      // Empty slots are left out and the reminders move together: lines of type 1, 0 and 2 fill
      // records 0 and 1. $getrmndr,0 then shows these two first and zeros after them, not the
      // slots as they were sent.
      if (x[0] == 0 || t.reminderCount >= set.reminderCapacity) continue;
      MeterReminder& m = set.reminders[t.reminderCount++];
      // The record may still hold an earlier reminder, whose text and language would otherwise
      // remain when the new one has no valid text index.
      m = MeterReminder {};
      m.type = byte(x[0]);
      m.textIndex = static_cast<uint16_t>(x[1]);
      m.status = byte(x[2]);
      m.hour = byte(x[3]);
      m.minute = byte(x[4]);
      // The text index counts from 1, the table from 0. The text is copied into the reminder as it
      // is now, so $rmndrstr has to come before $rmndr for new texts to be used.
      if (x[1] >= 1 && x[1] <= 12) {
        std::memcpy(m.text, s.reminderTexts[x[1] - 1], sizeof m.text);
        m.language = s.reminderTextLanguage[x[1] - 1];
      }
    }
    return true;
  }
  return false;
}

// ---------------------------------------------------------------------------
// QuintaraSimLink

void QuintaraSimLink::hostWrote(std::string_view bytes) {
  std::vector<std::string> lines;
  {
    std::lock_guard<std::mutex> g(mutex_);
    line_.append(bytes);
    // Only complete lines are taken out. The rest stays in line_ until a later write brings its
    // end, even if "\r" and "\n" come in separate writes.
    for (size_t end; (end = line_.find("\r\n")) != std::string::npos;) {
      lines.push_back(line_.substr(0, end));
      line_.erase(0, end + 2);
    }
  }
  for (const std::string& l : lines) {
    // The meter is called without this object's mutex, so nextPiece() and waiting() are not held
    // up while a long answer is built. The lock is taken again just to queue the pieces.
    std::vector<std::string> answer = meter_->answer(l);
    std::lock_guard<std::mutex> g(mutex_);
    for (std::string& p : answer) pieces_.push_back(std::move(p));
  }
}

bool QuintaraSimLink::nextPiece(std::string* piece) {
  std::lock_guard<std::mutex> g(mutex_);
  // With nothing queued, *piece keeps its old content.
  if (pieces_.empty()) return false;
  *piece = std::move(pieces_.front());
  pieces_.pop_front();
  return true;
}

size_t QuintaraSimLink::waiting() const {
  std::lock_guard<std::mutex> g(mutex_);
  return pieces_.size();
}

// ---------------------------------------------------------------------------
// Comparing a read with the state

namespace {

// Compares the records in their serialized form, so the offsets in skip and in the messages are
// positions in that form and not in the C++ struct. Both records must serialize to the same
// length, as the loop runs over the first.
template <class R>
void compareBytes(const char* name, uint32_t index, const R& want, const R& got, std::vector<size_t> skip,
                  std::vector<std::string>& out) {
  std::vector<uint8_t> a, b;
  appendMeterRecord(a, want);
  appendMeterRecord(b, got);
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i] == b[i] || std::find(skip.begin(), skip.end(), i) != skip.end()) continue;
    out.push_back(format("%s %u byte %zu: meter %d, read %d", name, index, i, a[i], b[i]));
  }
}

// The end is not included: range(76, 84) gives 76 to 83.
std::vector<size_t> range(size_t from, size_t to) {
  std::vector<size_t> r;
  for (size_t i = from; i < to; ++i) r.push_back(i);
  return r;
}

}  // namespace

// An empty result means that no compared byte differs. Without both top records nothing else can
// be compared, so that case returns at once.
std::vector<std::string> quintaraReadDifferences(const MeterCollection& state, const MeterCollection& read) {
  std::vector<std::string> out;
  if (!state.top || !read.top) {
    out.push_back("no MeterTop");
    return out;
  }
  // The tag tables a read fetches: those the glucose results use.
  std::map<int, const MeterTagTable*> used;
  for (uint32_t i = 0; i < meterResultCount(&state); ++i) {
    const MeterResult& r = state.results[i];
    // A result without tags needs no tag table, so it does not add one to the expected set.
    if (r.kind != kResultKindTest || !r.tagMask()) continue;
    // Results count tables from 0 and the tables themselves from 1, so a result with table 0 uses
    // table number 1.
    int number = r.tagTable() + 1;
    // The entry is made even if the meter lacks the table, so it is still counted and can be
    // reported below. Using the number as the key lists a table once, however many results share
    // it.
    used[number] = nullptr;
    for (uint32_t k = 0; k < meterTagTableCount(&state); ++k)
      if (state.tagTables[k].tableNumber == number) used[number] = &state.tagTables[k];
  }

  MeterTop wantTop = *state.top;
  // The meter may store more tables than a read fetches, so the count expected in the read is that
  // of the used ones.
  wantTop.tagTableCount = static_cast<uint16_t>(used.size());
  std::vector<size_t> topSkip = range(76, 84);
  for (size_t i : range(92, 100)) topSkip.push_back(i);
  compareBytes("MeterTop", 0, wantTop, *read.top, topSkip, out);

  if (state.second && read.second) compareBytes("MeterSecond", 0, *state.second, *read.second, {}, out);
  else if (state.second || read.second) out.push_back("MeterSecond present on one side only");

  // Only the records both sides have are compared, which keeps the index inside both arrays when
  // the counts differ.
  for (uint32_t i = 0; i < std::min(meterResultCount(&state), meterResultCount(&read)); ++i)
    compareBytes("MeterResult", i, state.results[i], read.results[i], {}, out);
  for (uint32_t i = 0; i < std::min(meterTagCount(&state), meterTagCount(&read)); ++i)
    compareBytes("MeterTag", i, state.tags[i], read.tags[i], {10, 11}, out);
  for (uint32_t i = 0; i < std::min(meterReminderCount(&state), meterReminderCount(&read)); ++i)
    compareBytes("MeterReminder", i, state.reminders[i], read.reminders[i], {6}, out);
  uint32_t k = 0;
  // The map runs through the table numbers in rising order, and the tables in the read are
  // expected in that same order.
  for (const auto& [number, table] : used) {
    if (k >= meterTagTableCount(&read)) break;
    if (table) compareBytes("MeterTagTable", k, *table, read.tagTables[k], {}, out);
    else out.push_back(format("MeterTagTable %u: the meter has no table %d", k, number));
    // The position moves on also for a table the meter lacks, because it still has a place in the
    // read; otherwise the later tables would be compared with the wrong ones.
    ++k;
  }
  return out;
}
