#pragma once
// The set commands of the current meters: what the change marks of a write
// request turn into, and the checks that keep the texts of a request from
// changing what a command means.
//
// A set command is one "$..." command line (the custom theme picture and the
// reminder texts are multi-line commands) that the meter answers like a
// query: value lines (usually none), the "CKSM:" line and "CMD OK". Each
// command names the handler that judges its answer: which outcome of the
// write it counts for and what it clears in the driver's records.
//
// Everything here is plain formatting on records: the driver
// (quintara_driver.h) decides when a request is written and queues the
// commands in the order these functions give them.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "server/common/qel_records.h"

// Time-outs of the set commands.
inline constexpr uint32_t kQuintaraSetTimeoutMs = 7500;
inline constexpr uint32_t kQuintaraThemeTimeoutMs = 15000;
// Time-out of the completion-only commands that end the parts of a write.
inline constexpr uint32_t kQuintaraPartTimeoutMs = 3000;

// Longest texts the meter's fields take (the record fields hold one more
// byte for the terminator).
inline constexpr size_t kQuintaraNameFirstMax = 58;
inline constexpr size_t kQuintaraNameSecondMax = 58;
inline constexpr size_t kQuintaraNameThirdMax = 8;
inline constexpr size_t kQuintaraPatientIdMax = 128;
inline constexpr size_t kQuintaraReminderTextMax = 20;
inline constexpr size_t kQuintaraTagTextMax = 20;
// Reminder texts that "$rmndrstr" carries (of the twelve the meter holds).
inline constexpr int kQuintaraReminderTextsWritten = 9;
// Reminder slots and tag order entries of the meter.
inline constexpr size_t kQuintaraReminderSlots = 12;
inline constexpr size_t kQuintaraTagOrderMax = 11;
// Tag language that stands for "the meter's language".
inline constexpr uint8_t kQuintaraTagLanguageOfMeter = 15;

// The handler that judges a set command's answer.
enum class QuintaraSetHandler : uint8_t {
  kSetDate,
  kSetTime,
  kSetClktyp,
  kSetName,
  kSetPtid,
  kSetLang,
  kSetNtsound,
  kSetBtsound,
  kSetInslog,
  kSetActthm,
  kSetCustTheme,
  kSetRmdstorder,
  kSetRmndrstr,
  kSetRmndr,
  kSetTag,
  kSetTagsenbl,
  kSetTagorder,
  kSetTaglang,
  kDelTags,
  kSetSecond,
};

// Which outcome of the write a handler's answer counts for.
enum class QuintaraSetOutcome : uint8_t { kTop, kSecond, kNone };

struct QuintaraSetHandlerInfo {
  const char* name;  // "SetDateResponseHandler"
  QuintaraSetOutcome outcome;
  // How its log line looks: 0 "<name> Rsp: (good) answer", 1 "time: <name>
  // Rsp: (good)" and the answer on a line of its own, 2 "<name> Rsp: (good)
  // time" and the answer on a line of its own.
  int logStyle;
};
const QuintaraSetHandlerInfo& quintaraSetHandlerInfo(QuintaraSetHandler handler);

struct QuintaraSetCommand {
  QuintaraSetHandler handler;
  std::string text;
  uint32_t timeoutMs = kQuintaraSetTimeoutMs;
  // The driver's tag whose change mark the answer clears; -1 none.
  int tag = -1;
  bool operator==(const QuintaraSetCommand&) const = default;
};

// Why a text may not go into a command field of at most max characters:
// empty when it may. Refused: control characters (below 0x20, and 0x7F),
// among them CR, LF and NUL, which would end the command early or start
// another one; the field separator ',' (unless commaAllowed), which would
// shift the fields after it; and texts longer than max. The answer says
// what is wrong in plain words.
std::string quintaraTextProblem(std::string_view text, size_t max, bool commaAllowed = false);

// Why a terminal text may not be sent as a command: empty when it may. A
// terminal text is one command line: characters that are not control
// characters, ended by CR LF (the protocol's end of a command).
std::string quintaraTerminalTextProblem(std::string_view text);

// The records of a write request, decoded.
struct QuintaraWriteRequest {
  struct Part {
    uint16_t type;  // kMeterTopRecord, kMeterSecondRecord, kMeterTagRecord or kMeterReminderRecord
    size_t index;   // into the vector of that type (a run of tags or reminders is one part)
  };
  std::vector<Part> parts;  // in the request's order
  std::vector<MeterTop> tops;
  std::vector<MeterSecond> seconds;
  std::vector<std::vector<MeterTag>> tagRuns;
  std::vector<std::vector<MeterReminder>> reminderRuns;
  size_t skipped = 0;  // records of other types
};

// Decodes count records back to back in the bytes, never reading past them.
// False (with the reason in *problem) when a record is damaged or reaches
// past the end.
bool decodeQuintaraWriteRequest(std::span<const uint8_t> bytes, QuintaraWriteRequest* out, std::string* problem);

// Why the request may not be written: empty when it may. Every text that
// the request's marks send, and every count that sizes a command, is
// checked before anything is sent, so a request is written whole or not at
// all.
std::string quintaraWriteProblem(const QuintaraWriteRequest& request);

// The commands of a MeterTop's change map, in order: insulin calculator off
// (0x20), date and time (0x1), clock type (0x2). 0x8 has no command.
std::vector<QuintaraSetCommand> quintaraTopCommands(const MeterTop& request);

// The commands of a MeterSecond's first change word, in order. previousTable
// and previousLanguage are the driver's tag table and tag language before the
// write; tagTables are the tag tables of the driver's last read (their tags
// are written when the table changes). A tag language of 15 in the request
// is resolved to the meter language (0 when that is 255): *tagLanguageResolved
// is then set and the request holds the resolved language. A tag of those
// tables whose text may not go into a command is left out (logged) and
// counted in *tagsNotWritten (when given).
std::vector<QuintaraSetCommand> quintaraSecondCommands(MeterSecond& request, uint16_t previousTable,
                                                       uint8_t previousLanguage,
                                                       std::span<const MeterTagTable> tagTables,
                                                       bool* tagLanguageResolved, int* tagsNotWritten = nullptr);

// "$settag" for a changed tag: its table, its place (from 1) and its text.
QuintaraSetCommand quintaraTagCommand(const MeterTag& tag, int place, int driverTag);
// "$tagorder" with the table and the order entries of the MeterSecond.
QuintaraSetCommand quintaraTagOrderCommand(const MeterSecond& second);
// "$rmndr,0" with one line per reminder of the run.
QuintaraSetCommand quintaraReminderCommand(std::span<const MeterReminder> run);
// "$inscalsetup" with the insulin calculator set-up of the MeterSecond.
QuintaraSetCommand quintaraInsulinSetupCommand(const MeterSecond& second);
// The custom theme picture as one multi-line "$custthm" command: lines of 16
// bytes in lowercase hexadecimal, the last one padded with "ff", then "END".
std::string quintaraCustomThemeCommand(std::span<const uint8_t> picture);
