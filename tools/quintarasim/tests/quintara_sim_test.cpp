/*
 * Sends command lines to a simulated meter and checks the answers against text built here or
 * against a second, fault-free meter made from the same state. An answer is a list of pieces: a
 * good one joins to value lines, a CKSM line and CMD OK, a refused one to CMD Fail!. Faults,
 * splitting and late duplicates are set before the commands go in, and command order matters
 * because their effects run on from one answer to the next. Set commands are judged by their
 * answer, the change counter and the resulting state.
 */
#include "tools/quintarasim/quintara_meter_sim.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <numeric>
#include <string>
#include <vector>

#include "server/common/qel_file.h"
#include "tools/qelsample/sample_meter.h"

namespace {

MeterCollectionPtr smallMeter() {
  SampleOptions o;
  o.maxResults = 3;
  o.serial = "QN55501234";
  return makeSampleMeter(o);
}

// An empty list and a list of empty pieces both join to "", so silence has to be checked on the
// list itself.
std::string joined(const std::vector<std::string>& pieces) {
  return std::accumulate(pieces.begin(), pieces.end(), std::string());
}

// The sum is passed in rather than worked out here, so a wrong one can be framed too. The values
// must already end in CR LF, since nothing is put between them and the CKSM line.
std::string withSum(const std::string& values, uint32_t sum) {
  char line[32];
  std::snprintf(line, sizeof line, "CKSM:%08X\r\n", sum);
  return values + line + "CMD OK\r\n";
}

uint32_t sumOf(const std::string& s) {
  uint32_t sum = 0;
  // Plain char may be signed: without the cast a byte such as 0xE9 would take 23 away instead of
  // adding 233.
  for (char c : s) sum += static_cast<uint8_t>(c);
  return sum;
}

TEST(QuintaraSim, AnswersAreFramedWithTheSumOfTheirValueLines) {
  MeterCollectionPtr state = smallMeter();
  QuintaraMeterSim meter(*state);
  // The sum takes in the CR LF: these twelve bytes add up to 591, so the line reads CKSM:0000024F.
  // Comparing whole lists also shows that an unsplit answer is a single piece.
  EXPECT_EQ(meter.answer("$serlnum?"), (std::vector<std::string> {withSum("QN55501234\r\n", sumOf("QN55501234\r\n"))}));
  std::string date = std::to_string(state->top->month) + "," + std::to_string(state->top->day) + "," +
                     std::to_string(state->top->year) + "\r\n";
  EXPECT_EQ(joined(meter.answer("$date?")), quintaraFramedAnswer(date));
  EXPECT_EQ(joined(meter.answer("$nosuch?")), "CMD Fail!\r\n");
  // A refused command is recorded as well, in the order of arrival.
  EXPECT_EQ(meter.commands(), (std::vector<std::string> {"$serlnum?", "$date?", "$nosuch?"}));
}

// Checks a faulty meter's answer against the fault-free meter's answer
// (normal): want is "ok" for the normal answer, "fail", "silent", "badsum"
// or "range".
void expectAnswer(const std::string& want, const std::string& normal, const std::vector<std::string>& got) {
  if (want == "silent") {
    EXPECT_TRUE(got.empty());
  } else if (want == "fail") {
    EXPECT_EQ(joined(got), "CMD Fail!\r\n");
  } else if (want == "badsum") {
    // Keeps the value lines and frames them again with a sum one too high, so the answer must
    // differ from the normal one in its checksum alone.
    std::string values = normal.substr(0, normal.find("CKSM:"));
    EXPECT_EQ(joined(got), withSum(values, sumOf(values) + 1));
  } else if (want == "range") {
    // Only the impossible month is pinned down; the rest of the answer is left open. This makes
    // "range" fit for "$date?" alone.
    EXPECT_EQ(joined(got).substr(0, 3), "13,");
  } else {
    // Any word not named above ends up here, so a misspelt entry in a table would be checked as
    // "ok".
    EXPECT_EQ(joined(got), normal);
  }
}

struct FaultCase {
  const char* name;
  QuintaraFault fault;
  // Matched against the start of the command, so "$lang" covers "$lang?"; an empty string matches
  // every command.
  std::string command;
  // How many matching answers the fault spoils; -1 never runs out. Commands that do not match use
  // none of it: with "$lang" and 2, the "$date?" in between is answered normally and the second
  // "$lang?" still fails.
  int count;
  // The answers to "$lang?", "$date?", "$lang?" in this order (see
  // expectAnswer).
  std::vector<std::string> expected;
};

TEST(QuintaraSim, FaultKnobsApplyToTheirCommandsForTheirCount) {
  const std::vector<FaultCase> cases = {
      {"silence for every command once", QuintaraFault::kSilence, "", 1, {"silent", "ok", "ok"}},
      {"fail for lang twice", QuintaraFault::kCommandFail, "$lang", 2, {"fail", "ok", "fail"}},
      {"bad checksum for good", QuintaraFault::kBadChecksum, "", -1, {"badsum", "badsum", "badsum"}},
      {"impossible date", QuintaraFault::kOutOfRange, "$date?", 1, {"ok", "range", "ok"}},
      {"a fault for another command", QuintaraFault::kSilence, "$time?", -1, {"ok", "ok", "ok"}},
  };
  MeterCollectionPtr state = smallMeter();
  for (const FaultCase& c : cases) {
    // Both meters are new for each case, so no unused fault count leaks into the next one.
    QuintaraMeterSim meter(*state);
    QuintaraMeterSim clean(*state);
    meter.injectFault(c.fault, c.command, c.count);
    const char* commands[] = {"$lang?", "$date?", "$lang?"};
    for (int i = 0; i < 3; ++i) {
      SCOPED_TRACE(std::string(c.name) + " " + std::to_string(i));
      std::string normal = joined(clean.answer(commands[i]));
      expectAnswer(c.expected[static_cast<size_t>(i)], normal, meter.answer(commands[i]));
    }
  }
}

TEST(QuintaraSim, FaultLinesOfTheFaultsFileInjectQueryFaults) {
  struct Case {
    const char* line;
    // Whether the line is accepted. A refused line must leave no fault behind, hence its four "ok"
    // answers.
    bool taken;
    // The answers to "$getrmndrst,0", "$getrmndr,0", "$getrmndr,0", "$date?".
    std::vector<std::string> expected;
  };
  // The comma decides the match: "$getrmndr" also hits "$getrmndrst,0", while "$getrmndr," passes
  // it by, silences the first "$getrmndr,0" and is used up before the second. Repeated spaces are
  // accepted; an unknown fault, a missing count, a count of -2 or a word too many is refused.
  const std::vector<Case> cases = {
      {"query $getrmndr fail -1", true, {"fail", "fail", "fail", "ok"}},
      {"query $getrmndr, silence 1", true, {"ok", "silent", "ok", "ok"}},
      {"query $date? range 1", true, {"ok", "ok", "ok", "range"}},
      {"query  $getrmndrst   checksum  2", true, {"badsum", "ok", "ok", "ok"}},
      {"query $getrmndr explode -1", false, {"ok", "ok", "ok", "ok"}},
      {"query $getrmndr fail", false, {"ok", "ok", "ok", "ok"}},
      {"query $getrmndr fail -2", false, {"ok", "ok", "ok", "ok"}},
      {"query $getrmndr fail 1 more", false, {"ok", "ok", "ok", "ok"}},
      {"image 4 1", false, {"ok", "ok", "ok", "ok"}},
  };
  MeterCollectionPtr state = smallMeter();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    QuintaraMeterSim meter(*state);
    QuintaraMeterSim clean(*state);
    EXPECT_EQ(meter.injectFaultLine(c.line), c.taken);
    const char* commands[] = {"$getrmndrst,0", "$getrmndr,0", "$getrmndr,0", "$date?"};
    for (size_t i = 0; i < 4; ++i) {
      SCOPED_TRACE(i);
      std::string normal = joined(clean.answer(commands[i]));
      expectAnswer(c.expected[i], normal, meter.answer(commands[i]));
    }
  }
}

TEST(QuintaraSim, AMeterThatRefusesWritesFailsEverySetCommandAndStillAnswersQueries) {
  MeterCollectionPtr state = smallMeter();
  QuintaraMeterSim meter(*state);
  QuintaraMeterSim clean(*state);
  ASSERT_TRUE(meter.injectFaultLine("writes fail"));
  // "$date,1,2,26" shares its name with the query "$date?" below, so refusing writes must not
  // block the name as a whole.
  for (const char* set : {"$ptname,Ann,Lee,B", "$settag,1,2,Run", "$tagorder,1,2,1", "$date,1,2,26", "$actthm,3"}) {
    SCOPED_TRACE(set);
    EXPECT_EQ(joined(meter.answer(set)), "CMD Fail!\r\n");
  }
  EXPECT_EQ(meter.changes(), 0u);
  // The counter alone could miss a half-done write, so the stored name is compared with the
  // starting state too.
  EXPECT_EQ(recordText(meter.state()->second->patientName1), recordText(state->second->patientName1));
  // "$getrmndr,0" carries an argument after a comma just as set commands do, yet it is a query and
  // must get through.
  for (const char* query : {"$ptname?", "$tagorder?", "$date?", "$getrmndr,0"}) {
    SCOPED_TRACE(query);
    EXPECT_EQ(joined(meter.answer(query)), joined(clean.answer(query)));
  }
}

TEST(QuintaraSim, SplitAnswersComeByteByByteAndALateDuplicateBeforeTheNextAnswer) {
  MeterCollectionPtr state = smallMeter();
  QuintaraMeterSim meter(*state);
  QuintaraMeterSim clean(*state);
  meter.setSplitIntoBytes(true);
  std::vector<std::string> pieces = meter.answer("$ptname?");
  // An empty list would pass this loop; the comparison of the joined text below catches that.
  for (const std::string& p : pieces) EXPECT_EQ(p.size(), 1u);
  EXPECT_EQ(joined(pieces), joined(clean.answer("$ptname?")));

  meter.setSplitIntoBytes(false);
  meter.setLateDuplicate(true);
  std::vector<std::string> serial = meter.answer("$serlnum?");
  // The first answer after switching on comes alone: the "$ptname?" answer given earlier is not
  // repeated.
  ASSERT_EQ(serial.size(), 1u);
  std::vector<std::string> next = meter.answer("$swver?");
  ASSERT_EQ(next.size(), 2u);
  EXPECT_EQ(next[0], serial[0]);
  EXPECT_EQ(next[1], joined(clean.answer("$swver?")));
  // The duplicate comes once: the second "$swver?" answer is not preceded by a copy of the first.
  EXPECT_EQ(meter.answer("$swver?").size(), 1u);
}

TEST(QuintaraSim, TheLinkAnswersEveryWholeLineTheHostWrites) {
  MeterCollectionPtr state = smallMeter();
  auto meter = std::make_shared<QuintaraMeterSim>(*state);
  QuintaraSimLink link(meter);
  link.hostWrote("$ser");
  EXPECT_EQ(link.waiting(), 0u);
  // Finishes the line begun above, brings a whole second one and starts a third. "$da" has no line
  // end yet, so it must not show up among the commands.
  link.hostWrote("lnum?\r\n$lang?\r\n$da");
  EXPECT_EQ(meter->commands(), (std::vector<std::string> {"$serlnum?", "$lang?"}));
  std::string piece;
  ASSERT_TRUE(link.nextPiece(&piece));
  EXPECT_EQ(piece.substr(0, 12), "QN55501234\r\n");
  ASSERT_TRUE(link.nextPiece(&piece));
  // Two commands gave two pieces, and the unfinished third line adds none.
  EXPECT_FALSE(link.nextPiece(&piece));
}

TEST(QuintaraSim, SetCommandsChangeTheStateAndAreAnsweredWithoutValues) {
  struct Case {
    std::vector<std::string> lines;  // one command, with the lines that follow it
    bool known;
    // Looks at the meter's state after the command; null for refused commands, where the zero
    // change count is the check.
    std::function<bool(const MeterCollection&)> holds;
  };
  std::vector<std::string> reminderTexts {"$rmndrstr,0"};
  for (int i = 0; i < 9; ++i) reminderTexts.push_back("2,Text " + std::to_string(i));
  // One real reminder and eleven lines of zeros make the twelve that end the command without a
  // pause. The zero lines are not stored, so the reminder count is 1.
  std::vector<std::string> reminders {"$rmndr,0", "1,2,1,7,30"};
  for (int i = 1; i < 12; ++i) reminders.push_back("0,0,0,0,0");
  // The refused commands show what is checked: a name with a part missing, a time that is not a
  // number, a ratio index of 5 where 2 is accepted. For "$custthm" 20 of the 32 bytes count,
  // sixteen from the first line and four from the second, so index 19 holds 0x10.
  const std::vector<Case> cases = {
      {{"$ptname,Maria,Okafor,B"}, true,
       [](const MeterCollection& m) {
         return recordText(m.second->patientName1) == "Maria" && recordText(m.second->patientName3) == "B";
       }},
      {{"$ptname,Maria,Okafor"}, false, nullptr},
      {{"$ptid,CT-1"}, true, [](const MeterCollection& m) { return recordText(m.second->patientId) == "CT-1"; }},
      {{"$date,12,24,26"}, true, [](const MeterCollection& m) { return m.top->month == 12 && m.top->year == 26; }},
      {{"$time,7,x"}, false, nullptr},
      {{"$lang,3"}, true, [](const MeterCollection& m) { return m.second->language == 3; }},
      {{"$carbratio,2,15,9"}, true,
       [](const MeterCollection& m) { return m.second->carbRatios[2] == 15 && m.second->carbRatioSetting == 9; }},
      {{"$carbratio,5,15,9"}, false, nullptr},
      {{"$tagorder,2,3,1"}, true,
       [](const MeterCollection& m) { return m.second->tagTableNumber == 2 && m.second->tagOrderCount == 2; }},
      {{"$settag,1,2,Lunch out"}, true, [](const MeterCollection& m) { return recordText(m.tags[1].text) == "Lunch out"; }},
      {{"$custthm", "42 4d 14 00 01 02 03 04 05 06 07 08 09 0a 0b 0c", "0d 0e 0f 10 ff ff ff ff ff ff ff ff ff ff ff ff",
        "END"},
       true,
       [](const MeterCollection& m) { return m.second->customThemeSize == 20 && m.second->customTheme[19] == 0x10; }},
      {reminderTexts, true, [](const MeterCollection& m) { return recordText(m.second->reminderTexts[8]) == "Text 8"; }},
      {reminders, true,
       [](const MeterCollection& m) {
         return m.top->reminderCount == 1 && m.reminders[0].minute == 30 &&
                recordText(m.reminders[0].text) == recordText(m.second->reminderTexts[1]);
       }},
  };
  MeterCollectionPtr state = smallMeter();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines[0]);
    QuintaraMeterSim meter(*state);
    // Lines before the last must be met with silence. Writing i + 1 < size keeps the unsigned
    // arithmetic from wrapping, and one-line commands skip the loop.
    for (size_t i = 0; i + 1 < c.lines.size(); ++i) EXPECT_TRUE(meter.answer(c.lines[i]).empty());
    std::string answer = joined(meter.answer(c.lines.back()));
    EXPECT_EQ(answer, c.known ? quintaraFramedAnswer("") : "CMD Fail!\r\n");
    // However many lines a command takes, it counts as one change.
    EXPECT_EQ(meter.changes(), c.known ? 1u : 0u);
    // Calling an empty std::function would throw.
    if (c.holds) {
      EXPECT_TRUE(c.holds(*meter.state()));
    }
  }
}

// "$rmndr,0" is followed by one line per reminder the host writes: twelve
// end it at once, fewer when the host stops sending.
TEST(QuintaraSim, FewerThanTwelveReminderLinesEndWhenTheHostPauses) {
  using std::chrono::hours;
  using std::chrono::milliseconds;
  MeterCollectionPtr state = smallMeter();
  QuintaraMeterSim meter(*state);
  EXPECT_TRUE(meter.hostPaused(milliseconds(0)).empty());  // nothing gathering

  EXPECT_TRUE(meter.answer("$rmndr,0").empty());
  EXPECT_FALSE(meter.awaitsPause());  // not before its first reminder line
  // The argument is how long the host must have been quiet: zero is met at once, an hour cannot be
  // within a test. Even with zero nothing ends here, because no reminder line has come yet.
  EXPECT_TRUE(meter.hostPaused(milliseconds(0)).empty());
  EXPECT_TRUE(meter.answer("1,2,1,7,30").empty());
  EXPECT_TRUE(meter.answer("3,4,0,18,5").empty());
  ASSERT_TRUE(meter.awaitsPause());
  EXPECT_TRUE(meter.hostPaused(hours(1)).empty());  // the last line came too recently
  EXPECT_EQ(meter.changes(), 0u);

  EXPECT_EQ(joined(meter.hostPaused(milliseconds(0))), quintaraFramedAnswer(""));
  EXPECT_FALSE(meter.awaitsPause());
  EXPECT_EQ(meter.changes(), 1u);
  MeterCollectionPtr now = meter.state();
  // Stops the test before the second reminder is read if it was not stored.
  ASSERT_EQ(meterReminderCount(now.get()), 2u);
  EXPECT_EQ(now->reminders[0].minute, 30);
  EXPECT_EQ(now->reminders[1].type, 3);
  EXPECT_EQ(now->reminders[1].hour, 18);
  EXPECT_EQ(now->reminders[1].minute, 5);
  // The next line is a command of its own.
  QuintaraMeterSim clean(*state);
  EXPECT_EQ(joined(meter.answer("$lang?")), joined(clean.answer("$lang?")));

  // The other multi-line commands end only with their own last line.
  EXPECT_TRUE(meter.answer("$custthm").empty());
  EXPECT_TRUE(meter.answer("42 4d 14 00 01 02 03 04 05 06 07 08 09 0a 0b 0c").empty());
  EXPECT_FALSE(meter.awaitsPause());
  EXPECT_TRUE(meter.hostPaused(milliseconds(0)).empty());
  // The pause above neither ended nor dropped the gathered theme, so END still completes it.
  EXPECT_EQ(joined(meter.answer("END")), quintaraFramedAnswer(""));
}

TEST(QuintaraSim, AMeterLoadsFromAQelFile) {
  MeterCollectionPtr state = smallMeter();
  // The process id in the name keeps test runs at the same time from sharing a file.
  std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("quintarasim_" + std::to_string(getpid()) + ".qel");
  ASSERT_TRUE(writeQelFileTo(state.get(), file.c_str()));
  auto meter = QuintaraMeterSim::fromQelFile(file.string());
  // Removed before the checks, so a failed load leaves nothing behind; the last part of the test
  // also needs the path to be gone.
  std::filesystem::remove(file);
  ASSERT_TRUE(meter);
  EXPECT_EQ(meter->serial(), "QN55501234");
  // Comparing the encoded bytes covers everything the encoding holds, without naming fields.
  EXPECT_EQ(encodeMeterCollection(meter->state().get()), encodeMeterCollection(state.get()));

  std::string error;
  EXPECT_FALSE(QuintaraMeterSim::fromQelFile(file.string(), &error));
  EXPECT_FALSE(error.empty());
}

}  // namespace
