#pragma once
// QuintaraMeterSim: a simulated current-family meter. It holds the meter's
// whole state as a record set (identity, clock, profile, settings, results,
// tags and tag tables, reminders, home-screen picture) and answers every
// query of a full read the way the meter does: value lines, the "CKSM:" line
// with the sum of the bytes before it, and "CMD OK", each ending in CR LF.
// It takes the set commands of a write too: each changes its state (so a
// later read shows the change) and is answered with the checksum and status
// lines alone. Three set commands span several lines: "$custthm" (picture
// lines up to "END"), "$rmndrstr,0" (nine text lines) and "$rmndr,0" (one
// line per reminder the host writes, in the form "$getrmndr,0" gives them,
// at most twelve); they are answered after their last line. As the reminder
// lines carry no count, fewer than twelve end when the host stops sending
// (hostPaused).
//
// It knows nothing of the link: it takes one command line at a time and
// gives the answer as the pieces in which it leaves the meter.
// QuintaraSimLink gathers command lines from the bytes a host writes;
// quintara_bridge.h puts a meter behind the simulated HID serial bridge.
//
// Fault knobs make it misbehave as real meters do: silence, "CMD Fail!", a
// wrong checksum, impossible dates and times, answers that arrive byte by
// byte, and a late second answer to the serial-number query.
//
// All operations are safe to call from any thread.

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "server/common/qel_records.h"

struct SampleOptions;

enum class QuintaraFault {
  kSilence,       // no answer at all
  kCommandFail,   // "CMD Fail!" instead of the answer
  kBadChecksum,   // the checksum line's number one off
  kOutOfRange,    // "$date?" with month 13, "$time?" with hour 24; other answers as usual
};

class QuintaraMeterSim {
 public:
  // The meter holds a copy of the records; a set without MeterSecond gets
  // an empty one.
  explicit QuintaraMeterSim(const MeterCollection& state);

  // A meter whose state is a ".qel" file; none (with the reason in *error)
  // when the file cannot be read.
  static std::unique_ptr<QuintaraMeterSim> fromQelFile(const std::string& path, std::string* error = nullptr);
  // A meter whose state is made by the sample data generator.
  static std::unique_ptr<QuintaraMeterSim> fromSample(const SampleOptions& options);

  // The meter's answer to one command line (without its CR LF), in the
  // pieces in which it leaves the meter: one piece normally, one per byte
  // with splitting on, a late duplicate as a piece of its own; none when the
  // meter stays silent. An unknown command gets "CMD Fail!".
  std::vector<std::string> answer(std::string_view line);

  // Fault knobs. A fault applies to the next count answers (-1: to every
  // answer) to the commands that begin with command (every command when
  // empty). Faults are used up in the order they were given.
  void injectFault(QuintaraFault fault, std::string command = {}, int count = 1);
  // The same from a line of text, as a simulated meter's ".faults" file holds
  // it: "query <command prefix> <silence|fail|checksum|range> <count>", the
  // count -1 for always ("query $getrmndr fail -1" makes both reminder
  // queries fail), or "writes fail": every set command is answered
  // "CMD Fail!" and changes nothing (a meter that refuses every write).
  // False, and nothing injected, for a line of another shape.
  bool injectFaultLine(std::string_view line);
  void clearFaults();
  // Every answer leaves the meter one byte at a time.
  void setSplitIntoBytes(bool on);
  // The answer to the command that follows a "$serlnum?" is preceded by a
  // second copy of the serial-number answer.
  void setLateDuplicate(bool on);

  // The host has stopped sending. A "$rmndr,0" whose reminder lines stopped
  // before the twelfth, the last of them at least `quiet` ago, takes the
  // lines it has and is answered now; otherwise nothing happens and no
  // pieces are given.
  std::vector<std::string> hostPaused(std::chrono::milliseconds quiet);
  // Such a command is gathering its lines and would end at a pause.
  bool awaitsPause() const;

  // The command lines received, in order (the lines of a multi-line
  // command each count as one).
  std::vector<std::string> commands() const;
  size_t commandCount(std::string_view prefix) const;
  // A copy of the meter's state (full capacities).
  MeterCollectionPtr state() const;
  std::string serial() const;
  // Set commands that changed the state so far.
  uint64_t changes() const;

 private:
  std::string answerText(std::string_view line, const std::vector<std::string>& more, bool* known);
  // A set command (with the lines that followed it): applies it; false when
  // the meter does not know it or its values.
  bool applySet(std::string_view line, const std::vector<std::string>& more);
  // Lines a multi-line set command still waits for; 0 for a one-line
  // command (-1: up to "END").
  static int followingLines(std::string_view line);
  // A multi-line command whose lines may also end at a pause of the host.
  static bool endsAtPause(std::string_view line);
  // Answers a whole command (its first line and the lines that followed
  // it); the lock is held.
  std::vector<std::string> answerCommand(const std::string& command, const std::vector<std::string>& more);

  mutable std::mutex mutex_;
  MeterCollectionPtr state_;
  struct Fault {
    QuintaraFault fault;
    std::string command;
    int count;
  };
  std::deque<Fault> faults_;
  bool refusesWrites_ = false;
  bool split_ = false;
  bool lateDuplicate_ = false;
  std::string lastSerialAnswer_;
  bool duplicateDue_ = false;
  std::vector<std::string> commands_;
  // A multi-line set command being gathered.
  std::string pending_;
  std::vector<std::string> pendingLines_;
  int pendingLeft_ = 0;
  std::chrono::steady_clock::time_point lastLineAt_ {};
  uint64_t changes_ = 0;
};

// The framed answer: the value lines (each ending in CR LF), the checksum
// line and "CMD OK".
std::string quintaraFramedAnswer(std::string_view valueLines);

// Gathers the bytes a host writes into command lines for the meter, and
// keeps the meter's answers as pieces to be delivered to the host in order.
class QuintaraSimLink {
 public:
  explicit QuintaraSimLink(std::shared_ptr<QuintaraMeterSim> meter) : meter_(std::move(meter)) {}
  // What the host wrote; every complete line is answered.
  void hostWrote(std::string_view bytes);
  // The next piece for the host; false when none is waiting.
  bool nextPiece(std::string* piece);
  size_t waiting() const;
  QuintaraMeterSim& meter() { return *meter_; }

 private:
  std::shared_ptr<QuintaraMeterSim> meter_;
  mutable std::mutex mutex_;
  std::string line_;
  std::deque<std::string> pieces_;
};

// Where a full read of the simulated meter differs from the meter's state:
// one line per differing field, none when the read holds the state. Not
// compared, as no answer carries them: the MeterTop's meter type,
// capabilities and PC date and time (the driver's own), a tag's number (its
// place says it) and a reminder's order byte. The state's tag tables are
// compared with those of the read that its results use, by ascending table
// number, as a read fetches them.
std::vector<std::string> quintaraReadDifferences(const MeterCollection& state, const MeterCollection& read);
