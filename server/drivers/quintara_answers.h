#pragma once
// The query protocol of the current meters and what their answers fill in
// the record set.
//
// The meter speaks ASCII lines. The driver sends one command line at a
// time; the meter answers with value lines, a checksum line "CKSM:" followed
// by the hexadecimal sum of the byte values of everything it sent before
// that line, and a status line "CMD OK" (or "CMD Fail!"), each line ending
// in CR LF. The full read is a fixed list of queries; some answers make the
// read queue further commands (the tag tables).
//
// Everything here is plain parsing on a record set: the driver
// (quintara_driver.h) queues the commands, judges the answers with
// verifyQuintaraAnswer and hands the good ones to applyQuintaraAnswer.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct MeterCollection;

// The meter type of the current meters, and the capabilities word their
// driver sets.
inline constexpr uint16_t kQuintaraMeterType = 1;
inline constexpr uint32_t kQuintaraCapabilities = 0x0FFF4000;

// Answer frame texts.
inline constexpr std::string_view kQuintaraStatusOk = "CMD OK\r\n";
inline constexpr std::string_view kQuintaraStatusFail = "CMD Fail!\r\n";
inline constexpr std::string_view kQuintaraChecksumTag = "CKSM:";

// Lines of 16 bytes in the custom theme picture's answer.
inline constexpr int kQuintaraThemeLines = 833;

// Every query whose answer fills records: the 38 of the full read, then the
// three kinds of command the answers make the read queue.
enum class QuintaraQuery : uint8_t {
  kSerialNumber,
  kSoftwareVersion,
  kDate,
  kTime,
  kPatientName,
  kPatientId,
  kReminderTexts,
  kReminders,
  kReminderOrder,
  kActiveTheme,
  kWeeklyTrend,
  kGlucoseUnits,
  kClockType,
  kAllLanguages,
  kLanguage,
  kInsulinCalcLock,
  kActiveInsulinCalc,
  kIobStatus,
  kFoodUnits,
  kServingsDefinition,
  kCorrectionSetup,
  kInsulinDose,
  kInsulinLog,
  kInsulinCalcSetup,
  kCarbRatio,
  kServingsRatio,
  kMealCalculator,
  kCorrectionType,
  kBgDrop,
  kBgTarget,
  kBgTargetRange,
  kNoteSound,
  kButtonSound,
  kCustomTheme,
  kTagLanguage,
  kTagsEnabled,
  kTagOrder,
  kResults,
  // Queued by the answers.
  kCurrentTagTable,  // "$gettags,T,T" for the smart tag table in use (after "$taglang?")
  kFirstStart,       // "$frststrt?" (after "$taglang?")
  kResultTagTable,   // "$gettags,T,T" for a table the results use (after "$result?")
};

// Context of the queries whose answers are also checked for a late second
// serial-number answer and for impossible dates and times.
inline constexpr int kQuintaraCheckIdentity = 1;

struct QuintaraQueryInfo {
  QuintaraQuery query;
  // The command line; for the tag tables a format with the table number
  // twice.
  const char* command;
  uint32_t timeoutMs;
  int context;
  // What the answer's log line calls it ("Device Serial Number Rsp").
  const char* logName;
};

// The 38 queries of the full read, in send order.
std::span<const QuintaraQueryInfo> quintaraFullRead();
// Any query's entry.
const QuintaraQueryInfo& quintaraQueryInfo(QuintaraQuery query);

// "$gettags,%d,%d\r\n" with the table number twice.
std::string quintaraTagTableCommand(int table);

// A command that an answer makes the read queue; its context goes back to
// the answer's handler (the tag mask of a result tag table).
struct QuintaraFollowUp {
  QuintaraQuery query;
  std::string command;
  int context = 0;
  bool operator==(const QuintaraFollowUp&) const = default;
};

// Judges the text gathered for a command (a MeterDriver verdict): wait for
// more while no status line has arrived; bad (resend) on "CMD Fail!", a
// missing checksum line or a checksum that does not match; good otherwise.
// With kQuintaraCheckIdentity it also discards (keeps waiting) an answer
// that holds the serial number read before (a late second answer to the
// serial-number query), and, for "$date?" and "$time?", an answer whose
// first line is no possible date (month 1-12, day 1-31, year 10-41) or time
// (hour 0-23, minute 0-59). The text must be NUL-terminated at length.
int verifyQuintaraAnswer(const char* answer, size_t length, std::string_view command, int context,
                         std::string_view serial);

// The checksum line's value for the text before it.
uint32_t quintaraChecksum(std::string_view text);

// Fills the record set from a good answer to the query; context is the
// command's own (the tag mask of a result tag table). Commands the answer
// makes the read queue are appended to followUps (when given). False, with
// "Bad Meter Collection", when the set lacks a record the query fills. The
// answer must be NUL-terminated.
bool applyQuintaraAnswer(QuintaraQuery query, MeterCollection* set, const char* answer, int context,
                         std::vector<QuintaraFollowUp>* followUps);
