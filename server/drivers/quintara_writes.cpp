/*
 * Turns the change marks of decoded write requests into the text of the meter's set commands, and
 * refuses texts and counts that would alter a command's meaning. A request passes through
 * decodeQuintaraWriteRequest(), then quintaraWriteProblem(), and then the functions that build
 * commands. Those builders mostly don't check the request's texts again, so the check has to come
 * first. No state is kept between calls: what depends on the driver, such as the previous tag
 * table, comes in as a parameter. The order of the returned commands matters, above all where a
 * tag table is replaced.
 */
#include "server/drivers/quintara_writes.h"

#include <array>
#include <cstdarg>
#include <cstdio>

#include "server/common/qel_common.h"

namespace {

using H = QuintaraSetHandler;
using O = QuintaraSetOutcome;

// Indexed by the numeric value of QuintaraSetHandler, so the rows must keep the order of that
// enum. A missing row would still compile and leave an entry with a null name at the end.
constexpr std::array<QuintaraSetHandlerInfo, 20> kHandlers = {{
    {"SetDateResponseHandler", O::kTop, 0},
    {"SetTimeResponseHandler", O::kTop, 0},
    {"SetClktypResponseHandler", O::kTop, 0},
    {"SetNameResponseHandler", O::kSecond, 0},
    {"SetPtidResponseHandler", O::kSecond, 0},
    {"SetLangResponseHandler", O::kSecond, 0},
    {"SetNtsoundResponseHandler", O::kSecond, 0},
    {"SetBtsoundResponseHandler", O::kSecond, 0},
    {"SetInslogResponseHandler", O::kSecond, 0},
    {"SetActthmResponseHandler", O::kSecond, 1},
    {"SetCustThemeResponseHandler", O::kSecond, 1},
    {"SetRmdstorderResponseHandler", O::kSecond, 1},
    {"SetRmndrstrResponseHandler", O::kSecond, 1},
    {"SetRmndrResponseHandler", O::kSecond, 1},
    {"SetTagResponseHandler", O::kSecond, 2},
    {"SetTagsenblResponseHandler", O::kSecond, 2},
    {"SetTagorderResponseHandler", O::kSecond, 2},
    {"SetTaglangResponseHandler", O::kNone, 2},
    {"DelTagsResponseHandler", O::kSecond, 2},
    {"SetSecondResponseHandler", O::kSecond, 0},
}};

// Meant for short pieces: the result is cut at 255 characters. Record texts are therefore appended
// to its result as strings and not passed through it.
std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* fmt, ...) {
  char buffer[256];
  va_list args;
  va_start(args, fmt);
  int n = std::vsnprintf(buffer, sizeof buffer, fmt, args);
  va_end(args);
  if (n < 0) return {};
  // vsnprintf returns the length the whole text would have had, so n can exceed the buffer: for n
  // = 300 the string gets the 255 characters that were stored.
  return std::string(buffer, static_cast<size_t>(n) < sizeof buffer ? static_cast<size_t>(n) : sizeof buffer - 1);
}

QuintaraSetCommand command(H handler, std::string text, uint32_t timeoutMs = kQuintaraSetTimeoutMs) {
  return {handler, std::move(text), timeoutMs, -1};
}

// "<name> <problem>" for the first of the texts that may not go into its
// field; empty when all may.
struct Field {
  const char* name;
  std::string_view text;
  size_t max;
};
std::string firstProblem(std::initializer_list<Field> fields) {
  for (const Field& f : fields) {
    std::string p = quintaraTextProblem(f.text, f.max);
    if (!p.empty()) return std::string(f.name) + " " + p;
  }
  return {};
}

// "$<word>,slot,value,default" for slots 0 to 4.
void slotCommands(std::vector<QuintaraSetCommand>& out, const char* word, const uint8_t* slots,
                  uint8_t defaultValue) {
  // Each slot is a command of its own and repeats the default: the word "bgdrop" with slots[0] =
  // 50 and default 2 starts with "$bgdrop,0,50,2".
  for (int slot = 0; slot < 5; ++slot)
    out.push_back(command(H::kSetSecond, format("$%s,%d,%d,%d\r\n", word, slot, slots[slot], defaultValue)));
}

}  // namespace

const QuintaraSetHandlerInfo& quintaraSetHandlerInfo(QuintaraSetHandler handler) {
  // The value is not range-checked, so it must be one of the enum's named handlers.
  return kHandlers[static_cast<size_t>(handler)];
}

std::string quintaraTextProblem(std::string_view text, size_t max, bool commaAllowed) {
  for (char c : text) {
    // Without the cast, a byte such as 0xC3 would be negative where char is signed and would be
    // refused as a control character. As unsigned it passes, so bytes from 0x80 up are allowed.
    auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7F) return format("holds the control character 0x%02x", b);
    if (c == ',' && !commaAllowed) return "holds the field separator ','";
  }
  // The length is counted in bytes, and a text of exactly max passes: with max 20, 20 bytes are
  // accepted and 21 refused.
  if (text.size() > max) return format("is longer than %zu characters", max);
  return {};
}

std::string quintaraTerminalTextProblem(std::string_view text) {
  // Three bytes are the least: one character and CR LF. A bare CR LF is refused.
  if (text.size() < 3 || text.substr(text.size() - 2) != "\r\n") return "is not one command line ended by CR LF";
  std::string_view line = text.substr(0, text.size() - 2);
  for (char c : line) {
    auto b = static_cast<unsigned char>(c);
    // This also keeps a second command out: in "a\r\nb\r\n" the inner CR is reported as 0x0d.
    if (b < 0x20 || b == 0x7F) return format("holds the control character 0x%02x", b);
  }
  return {};
}

bool decodeQuintaraWriteRequest(std::span<const uint8_t> bytes, QuintaraWriteRequest* out, std::string* problem) {
  *out = QuintaraWriteRequest {};
  MeterRecordWalker walker(bytes);
  MeterRecordView view;
  // Follows skipped records too, so a record of an unknown type between two tags also splits their
  // run. The sequence tag, tag, second, tag gives three parts: tag run 0 with two tags, second 0,
  // and tag run 1 with one.
  uint16_t previous = 0;
  while (walker.next(view)) {
    switch (view.type) {
      case kMeterTopRecord: {
        MeterTop top {};
        decodeMeterRecord(view.bytes, &top);
        // The size is taken before the push, so it is the index the new element is about to get.
        out->parts.push_back({view.type, out->tops.size()});
        out->tops.push_back(top);
        break;
      }
      case kMeterSecondRecord: {
        out->parts.push_back({view.type, out->seconds.size()});
        out->seconds.emplace_back();
        decodeMeterRecord(view.bytes, &out->seconds.back());
        break;
      }
      case kMeterTagRecord: {
        MeterTag tag {};
        decodeMeterRecord(view.bytes, &tag);
        // Tags that directly follow each other form one run.
        if (previous != kMeterTagRecord) {
          out->parts.push_back({view.type, out->tagRuns.size()});
          out->tagRuns.emplace_back();
        }
        out->tagRuns.back().push_back(tag);
        break;
      }
      case kMeterReminderRecord: {
        MeterReminder reminder {};
        decodeMeterRecord(view.bytes, &reminder);
        if (previous != kMeterReminderRecord) {
          out->parts.push_back({view.type, out->reminderRuns.size()});
          out->reminderRuns.emplace_back();
        }
        out->reminderRuns.back().push_back(reminder);
        break;
      }
      default:
        // An unknown type is counted but is no error, and it gets no entry in parts.
        ++out->skipped;
        break;
    }
    previous = view.type;
  }
  // next() returns false at the end and at damage alike, and the error tells them apart. After a
  // failure *out still holds the records decoded before the damage, so the caller must not write
  // them.
  if (walker.error() != MeterStreamError::None) {
    *problem = format("a damaged record at byte %zu", walker.errorOffset());
    return false;
  }
  return true;
}

// Stops at the first problem found. Texts without their change mark are not looked at, since they
// are not sent. The tops need no check here because their commands carry nothing but numbers.
std::string quintaraWriteProblem(const QuintaraWriteRequest& request) {
  for (const MeterSecond& s : request.seconds) {
    const uint32_t w = s.changeWord;
    if (w & kSecondChangePatientName) {
      // The three parts are sent in one command with commas between them, so a comma inside one
      // would move the rest into the wrong field.
      std::string p = firstProblem({{"the patient name's first part", recordText(s.patientName1), kQuintaraNameFirstMax},
                                    {"the patient name's second part", recordText(s.patientName2), kQuintaraNameSecondMax},
                                    {"the patient name's third part", recordText(s.patientName3), kQuintaraNameThirdMax}});
      if (!p.empty()) return p;
    }
    if (w & kSecondChangePatientId) {
      std::string p = firstProblem({{"the patient id", recordText(s.patientId), kQuintaraPatientIdMax}});
      if (!p.empty()) return p;
    }
    if (w & kSecondChangeReminders) {
      for (int i = 0; i < kQuintaraReminderTextsWritten; ++i) {
        std::string p = quintaraTextProblem(recordText(s.reminderTexts[i]), kQuintaraReminderTextMax);
        if (!p.empty()) return format("reminder text %d ", i + 1) + p;
      }
      // The command builder stops at the same limit, so without this refusal a larger count would
      // be cut short without notice.
      if (s.reminderOrderCount > kQuintaraReminderSlots)
        return format("the reminder order claims %d entries, more than the %zu the meter holds", s.reminderOrderCount,
                      kQuintaraReminderSlots);
    }
    if ((w & kSecondChangeTags) && s.tagOrderCount > kQuintaraTagOrderMax)
      return format("the tag order claims %d entries, more than the %zu the meter holds", s.tagOrderCount,
                    kQuintaraTagOrderMax);
  }
  for (const auto& run : request.tagRuns) {
    for (size_t i = 0; i < run.size(); ++i) {
      // Unmarked tags are passed over but still counted, so the number in the message is the tag's
      // place in its run, starting at 1.
      if (!run[i].changeMark) continue;
      std::string p = quintaraTextProblem(recordText(run[i].text), kQuintaraTagTextMax);
      if (!p.empty()) return format("tag %zu's text ", i + 1) + p;
    }
  }
  for (const auto& run : request.reminderRuns) {
    // The size is all that is checked: a reminder's line is made of numbers and refers to its text
    // by index.
    if (run.size() > kQuintaraReminderSlots)
      return format("%zu reminders, more than the %zu the meter holds", run.size(), kQuintaraReminderSlots);
  }
  return {};
}

std::vector<QuintaraSetCommand> quintaraTopCommands(const MeterTop& t) {
  std::vector<QuintaraSetCommand> out;
  // This command uses the kSetSecond handler, so its answer counts for the second record's outcome
  // although the mark is in the top record.
  if (t.changeMap & kTopChangeInsulinCalcOff) out.push_back(command(H::kSetSecond, "$actinscal,0\r\n"));
  if (t.changeMap & kTopChangeDateTime) {
    // One mark gives two commands, each with its own handler and answer.
    out.push_back(command(H::kSetDate, format("$date,%d,%d,%d\r\n", t.month, t.day, t.year)));
    out.push_back(command(H::kSetTime, format("$time,%d,%d\r\n", t.hour, t.minute)));
  }
  if (t.changeMap & kTopChangeClockType) out.push_back(command(H::kSetClktyp, format("$clktyp,%d\r\n", t.clockType)));
  return out;
}

std::vector<QuintaraSetCommand> quintaraSecondCommands(MeterSecond& s, uint16_t previousTable,
                                                       uint8_t previousLanguage,
                                                       std::span<const MeterTagTable> tagTables,
                                                       bool* tagLanguageResolved, int* tagsNotWritten) {
  std::vector<QuintaraSetCommand> out;
  // Cleared on each call, whatever the marks, so the caller never sees a count from an earlier
  // write.
  if (tagsNotWritten) *tagsNotWritten = 0;
  const uint32_t w = s.changeWord;
  *tagLanguageResolved = false;
  if (w & kSecondChangePatientName)
    out.push_back(command(H::kSetName, "$ptname," + std::string(recordText(s.patientName1)) + "," +
                                           std::string(recordText(s.patientName2)) + "," +
                                           std::string(recordText(s.patientName3)) + "\r\n"));
  if (w & kSecondChangePatientId)
    out.push_back(command(H::kSetPtid, "$ptid," + std::string(recordText(s.patientId)) + "\r\n"));
  if (w & kSecondChangeLanguageSounds) {
    out.push_back(command(H::kSetLang, format("$lang,%d\r\n", s.language)));
    out.push_back(command(H::kSetNtsound, format("$ntsound,%d\r\n", s.noteSound)));
    out.push_back(command(H::kSetBtsound, format("$btsound,%d\r\n", s.buttonSound)));
  }
  if (w & kSecondChangeInsulinLog)
    out.push_back(command(H::kSetInslog, format("$inslog,%d,%d\r\n", s.insulinLogOn, s.insulinLogLong)));
  if (w & kSecondChangeFirstStart) out.push_back(command(H::kSetSecond, format("$frststrt,%d\r\n", s.firstStart)));
  if (w & kSecondChangeTheme) {
    out.push_back(command(H::kSetActthm, format("$actthm,%d\r\n", s.theme)));
    // The picture follows the theme number, and is sent just when theme 0 is chosen and a picture
    // is present. It gets the longer time-out.
    if (s.customThemeSize != 0 && s.theme == 0)
      out.push_back(command(H::kSetCustTheme, quintaraCustomThemeCommand(s.customThemeBytes()), kQuintaraThemeTimeoutMs));
  }
  if (w & kSecondChangeReminders) {
    // All nine texts go in one command, a line each, whether they changed or not. An empty text
    // keeps its line, as in "0,", so the lines after it keep their positions.
    std::string texts = "$rmndrstr,0\r\n";
    for (int i = 0; i < kQuintaraReminderTextsWritten; ++i)
      texts += std::to_string(s.reminderTextLanguage[i]) + "," + std::string(recordText(s.reminderTexts[i])) + "\r\n";
    out.push_back(command(H::kSetRmndrstr, std::move(texts)));
    // The entries 3, 1, 2 give "$rmdstrorder,3,1,2". A count of zero sends the bare word.
    std::string order = "$rmdstrorder";
    for (size_t i = 0; i < s.reminderOrderCount && i < kQuintaraReminderSlots; ++i)
      order += "," + std::to_string(s.reminderOrder[i]);
    out.push_back(command(H::kSetRmdstorder, order + "\r\n"));
  }
  if (w & kSecondChangeTags) {
    const uint16_t table = s.tagTableNumber;
    out.push_back(command(H::kSetTagsenbl, format("$tagsenbl,%d\r\n", s.tagsEnabled)));
    // With a new table the old tags are deleted before anything of the new one is sent. Were
    // "$deltags" to come after the "$settag" commands further down, it would follow the tags just
    // written.
    if (table != previousTable) {
      out.push_back(command(H::kDelTags, "$deltags,0\r\n"));
      out.push_back(command(H::kSetTagorder, format("$tagorder,%d\r\n", table)));
    }
    // Resolved before the comparison below, which needs the real language: with language 3 and
    // previous language 3, the value 15 becomes 3 and, for an unchanged table, no "$taglang" is
    // sent. The result is stored in s so that the caller's record holds it too.
    if (s.tagLanguage == kQuintaraTagLanguageOfMeter) {
      s.tagLanguage = s.language == 255 ? 0 : s.language;
      *tagLanguageResolved = true;
    }
    if (table != previousTable || s.tagLanguage != previousLanguage)
      out.push_back(command(H::kSetTaglang, format("$taglang,%d,%d\r\n", table, s.tagLanguage)));
    if (table != previousTable) {
      // The tags of the tables read from the meter go with the new table.
      for (const MeterTagTable& t : tagTables) {
        for (int p = 0; p < 11; ++p) {
          // Bit p of the mask and state 1 must both be present. A mask of 0x5 selects p = 0 and 2,
          // which are sent as tags 1 and 3 if their states are 1.
          if (!(t.tagMask & (1u << p)) || t.tagStates[p] != 1) continue;
          // These texts come from the driver's last read and not from the request, so
          // quintaraWriteProblem() has not seen them. A bad one costs just its own tag, and the
          // write goes on.
          std::string problem = quintaraTextProblem(recordText(t.texts[p]), kQuintaraTagTextMax);
          if (!problem.empty()) {
            qelLog(0, "  tag %d of table %d not written: its text %s\n", p + 1, t.tableNumber, problem.c_str());
            if (tagsNotWritten) ++*tagsNotWritten;
            continue;
          }
          out.push_back(command(H::kSetTag, format("$settag,%d,%d,", t.tableNumber, p + 1) +
                                                std::string(recordText(t.texts[p])) + "\r\n"));
        }
      }
    }
  }
  if (w & kSecondChangeInsulinDose)
    out.push_back(command(H::kSetSecond, format("$insdose,%d\r\n", s.insulinDoseIncrement)));
  if (w & kSecondChangeWeeklyTrend)
    out.push_back(command(H::kSetSecond,
                          format("$wktrend,%d,%d,%d\r\n", s.weeklyTrendOn, s.weeklyTrendLow, s.weeklyTrendHigh)));
  if (w & kSecondChangeInsulinCalc) {
    out.push_back(command(H::kSetSecond, format("$actinscal,%d\r\n", s.activeInsulinCalc)));
    // The rest of the set-up is sent when the calculator is on. Otherwise "$actinscal" is the one
    // command this mark gives.
    if (s.insulinCalcOn == 1) {
      out.push_back(command(H::kSetSecond, format("$foodunits,%d\r\n", s.foodUnits)));
      out.push_back(command(H::kSetSecond, format("$corsetup,%d\r\n", s.correctionSetup)));
      slotCommands(out, "carbratio", s.carbRatios, s.carbRatioSetting);
      slotCommands(out, "svgsratio", s.servingsRatios, s.servingsRatioSetting);
      out.push_back(command(H::kSetSecond, format("$svgsdef,%d\r\n", s.servingsDefinition)));
      for (int slot = 0; slot < 3; ++slot)
        out.push_back(command(H::kSetSecond, format("$mlcalset,%d,%d\r\n", slot, s.mealCalculator[slot])));
      out.push_back(command(H::kSetSecond, format("$cttype,%d\r\n", s.correctionTargetType)));
      slotCommands(out, "bgdrop", s.bgDrops, s.bgDropSetting);
      slotCommands(out, "bgtrgt", s.bgTargets, s.bgTargetSetting);
      for (int slot = 0; slot < 5; ++slot)
        out.push_back(command(H::kSetSecond, format("$bgtgrng,%d,%d,%d,%d\r\n", slot, s.bgTargetRangeLow[slot],
                                                    s.bgTargetRangeHigh[slot], s.bgTargetRangeSetting)));
      out.push_back(command(H::kSetSecond, format("$iobstatus,%d,%d\r\n", s.iobStatus, s.insulinDuration)));
    }
  }
  return out;
}

// The text goes in unchecked, so the request must have passed quintaraWriteProblem(). The place is
// sent as given, while driverTag stays out of the text and travels in the command, so that the
// answer can be matched to the driver's tag.
QuintaraSetCommand quintaraTagCommand(const MeterTag& tag, int place, int driverTag) {
  QuintaraSetCommand c = command(H::kSetTag, format("$settag,%d,%d,", tag.tagTable, place) +
                                                 std::string(recordText(tag.text)) + "\r\n");
  c.tag = driverTag;
  return c;
}

QuintaraSetCommand quintaraTagOrderCommand(const MeterSecond& s) {
  std::string text = format("$tagorder,%d", s.tagTableNumber);
  // With table 5 and the entries 2, 1 the text is "$tagorder,5,2,1". With a count of zero it is
  // "$tagorder,5", the same form a table change sends.
  for (size_t i = 0; i < s.tagOrderCount && i < kQuintaraTagOrderMax; ++i) text += "," + std::to_string(s.tagOrder[i]);
  return command(H::kSetTagorder, text + "\r\n");
}

QuintaraSetCommand quintaraReminderCommand(std::span<const MeterReminder> run) {
  std::string text = "$rmndr,0\r\n";
  // An empty run leaves just the "$rmndr,0" line. A reminder of type 1, text 4, status 1 at 8:30
  // adds "1,4,1,8,30".
  for (const MeterReminder& r : run)
    text += format("%d,%d,%d,%d,%d\r\n", r.type, r.textIndex, r.status, r.hour, r.minute);
  return command(H::kSetRmndr, std::move(text));
}

QuintaraSetCommand quintaraInsulinSetupCommand(const MeterSecond& s) {
  // quintaraSecondCommands() does not include this command, so the caller has to queue it
  // separately.
  return command(H::kSetSecond, format("$inscalsetup,%d,%d\r\n", s.insulinCalcSetup1, s.insulinCalcSetup2));
}

std::string quintaraCustomThemeCommand(std::span<const uint8_t> picture) {
  std::string text = "$custthm\r\n";
  // A line takes 49 characters: 32 hex digits, 15 spaces and CR LF. The 5 are for "END" with its
  // CR LF. A picture of 20 bytes rounds up to 2 lines, so 98 + 5 are added to the heading.
  text.reserve(text.size() + (picture.size() + 15) / 16 * 49 + 5);
  char byte[4];
  for (size_t line = 0; line < picture.size(); line += 16) {
    for (size_t i = 0; i < 16; ++i) {
      size_t at = line + i;
      // Past the end of the picture the line is filled up: 20 bytes give a second line of 4 bytes
      // and 12 times "ff". A size that is a multiple of 16 gets no padding, and an empty picture
      // gives no data lines.
      std::snprintf(byte, sizeof byte, "%02x", at < picture.size() ? picture[at] : 0xFF);
      if (i) text += ' ';
      text += byte;
    }
    text += "\r\n";
  }
  return text + "END\r\n";
}
