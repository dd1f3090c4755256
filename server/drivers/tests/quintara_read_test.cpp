// The current-meter driver reading a simulated meter through a scripted
// transport, on a manual clock: the read's order, its end, and what the
// meter's faults do to it.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "server/common/qel_records.h"
#include "server/common/tests/test_support.h"
#include "server/drivers/quintara_driver.h"
#include "server/drivers/tests/driver_test_support.h"
#include "tools/qelsample/sample_meter.h"
#include "tools/quintarasim/quintara_meter_sim.h"

namespace {

using drivertest::ManualClock;
using drivertest::ScriptedFamily;

// The fixed seed keeps the sample the same from run to run, so only the number of results varies
// between tests.
MeterCollectionPtr sampleState(uint32_t results) {
  SampleOptions o;
  o.maxResults = results;
  o.seed = 7;
  return makeSampleMeter(o);
}

// What the completion callback reported. The count shows a read that ended twice or never, which
// ok alone would hide.
struct ReadEnd {
  int count = 0;
  uint8_t ok = 0;
};

// Joins the driver to a simulated meter. What the driver writes goes through the transport's write
// handler to the link. Answers wait in the link until work() hands them back through receive(), so
// nothing arrives unless a test pumps it. state is the reference the driver's records are compared
// with.
class QuintaraRead : public ::testing::Test {
 protected:
  // A meter holding results results, attached.
  void plug(uint32_t results = 40) {
    state = sampleState(results);
    ASSERT_TRUE(state);
    meter = std::make_shared<QuintaraMeterSim>(*state);
    link = std::make_unique<QuintaraSimLink>(meter);
    // Set before the attach, so no write of the new driver is missed. onWrite runs before the
    // meter sees the bytes, which lets a test act while a command is still going out.
    family.transport.setWriteHandler([this](int32_t, std::string_view bytes) {
      if (onWrite) onWrite(std::string(bytes));
      link->hostWrote(bytes);
      return 0;
    });
    id = family.transport.attach();
    driver = family.driverOf<QuintaraDriver>(id);
    ASSERT_TRUE(driver);
  }

  // context is the ReadEnd given when the read was started, so it must outlive that read.
  static void readEnded(MeterDriver*, void* context, uint8_t ok) {
    auto* end = static_cast<ReadEnd*>(context);
    ++end->count;
    end->ok = ok;
  }

  // Starts a full read and works it to its end: the meter's answers are
  // delivered piece by piece, and the clock runs while none is waiting.
  // Gives up after maxSeconds of meter time.
  void readAll(int maxSeconds = 600) {
    ASSERT_TRUE(driver->ReadAllMeterData(readEnded, &end));
    work(maxSeconds);
  }
  // Only clock ticks use up the limit; delivering a piece costs no meter time. Running out of
  // ticks is not reported here, so callers check the ReadEnd afterwards.
  void work(int maxSeconds = 600) {
    const int maxTicks = maxSeconds * 1000 / static_cast<int>(kDriverTickMs);
    for (int t = 0; t < maxTicks && driver->readBusy();) {
      std::string piece;
      if (link->nextPiece(&piece)) {
        family.transport.receive(id, piece);
        continue;
      }
      clock.ticks(1);
      ++t;
    }
  }

  // An empty list means the driver's records match the meter's.
  std::vector<std::string> differences() { return quintaraReadDifferences(*state, *driver->records()); }

  // The commands of a full read of the meter, in order, when every answer is
  // good the first time.
  std::vector<std::string> expectedCommands() {
    std::vector<std::string> out;
    for (const QuintaraQueryInfo& q : quintaraFullRead()) {
      std::string c = q.command;
      // Cuts the two line-end characters, because the meter lists its commands without them:
      // "$ptid?\r\n" becomes "$ptid?".
      out.push_back(c.substr(0, c.size() - 2));
    }
    // This table number goes into the command as it is, while those of the results below are
    // raised by one.
    out.push_back("$gettags," + std::to_string(state->second->tagTableNumber) + "," +
                  std::to_string(state->second->tagTableNumber));
    out.push_back("$frststrt?");
    std::vector<int> tables;
    for (uint32_t i = 0; i < meterResultCount(state.get()); ++i) {
      const MeterResult& r = state->results[i];
      // Only test results with a tag set call for a table, and each table is asked for once, in
      // rising order. Results with tables 2, 0 and 2 give 3, 1 and 3, which sort and shrink to 1
      // and 3, so "$gettags,1,1" and "$gettags,3,3" follow.
      if (r.kind == kResultKindTest && r.tagMask()) tables.push_back(r.tagTable() + 1);
    }
    std::sort(tables.begin(), tables.end());
    tables.erase(std::unique(tables.begin(), tables.end()), tables.end());
    for (int t : tables) out.push_back("$gettags," + std::to_string(t) + "," + std::to_string(t));
    return out;
  }

  LogCapture log;
  ManualClock clock;
  ScriptedFamily family {[](int32_t deviceId, QELTransportManager* t) -> std::shared_ptr<MeterDriver> {
    return MeterDriver::create<QuintaraDriver>(deviceId, t, nullptr);
  }};
  MeterCollectionPtr state;
  std::shared_ptr<QuintaraMeterSim> meter;
  std::unique_ptr<QuintaraSimLink> link;
  // Empty unless a test sets it; the write handler checks for that.
  std::function<void(const std::string&)> onWrite;
  int32_t id = -1;
  std::shared_ptr<QuintaraDriver> driver;
  ReadEnd end;
};

TEST_F(QuintaraRead, ReadsTheWholeMeterInOrderAndEndsOnceAsGood) {
  plug();
  readAll();
  EXPECT_EQ(end.count, 1);
  EXPECT_EQ(end.ok, 1);
  EXPECT_EQ(meter->commands(), expectedCommands());
  EXPECT_EQ(differences(), std::vector<std::string> {});
  EXPECT_TRUE(log.hasLine("  read qfx Good\n"));
  EXPECT_FALSE(driver->readRunning());
  // The driver's own fields.
  const MeterTop& top = *driver->records()->top;
  EXPECT_EQ(top.meterType, kQuintaraMeterType);
  EXPECT_EQ(top.capabilities, kQuintaraCapabilities);
  // The value depends on when the test runs, so only a lower bound can be checked.
  EXPECT_GE(top.pcDateTime.year, 2024);
}

TEST_F(QuintaraRead, AMeterHoldingExactly1024ResultsStillHasItsTagTablesRead) {
  plug(1024);
  // Make sure the sample really has the full count and two tables; otherwise the test could pass
  // without reaching its case.
  ASSERT_EQ(state->top->resultCount, 1024u);
  ASSERT_EQ(state->top->tagTableCount, 2);
  readAll();
  EXPECT_EQ(end.ok, 1);
  EXPECT_EQ(driver->records()->top->tagTableCount, 2);
  EXPECT_EQ(differences(), std::vector<std::string> {});
}

TEST_F(QuintaraRead, ASecondReadGivesTheSameRecordsNotDoubledOnes) {
  plug();
  readAll();
  // Encoded now, so that the second read cannot alter what it is compared with.
  std::vector<uint8_t> first = encodeMeterCollection(driver->records());
  ReadEnd again;
  ASSERT_TRUE(driver->ReadAllMeterData(readEnded, &again));
  work();
  EXPECT_EQ(again.ok, 1);
  std::vector<uint8_t> second = encodeMeterCollection(driver->records());
  EXPECT_EQ(second, first);
}

TEST_F(QuintaraRead, AQueryThatKeepsFailingStoresNothingAndTheReadEndsGoodWithTheRest) {
  plug();
  // With -1 the fault stays for every send, so the resends fail as well.
  meter->injectFault(QuintaraFault::kCommandFail, "$ptid?", -1);
  readAll();
  EXPECT_EQ(end.count, 1);
  EXPECT_EQ(end.ok, 1);
  EXPECT_TRUE(log.hasLine("  read qfx Fail\n"));
  // Sent with its three resends, one after the other, and never again.
  std::vector<std::string> sent = meter->commands();
  std::vector<size_t> at;
  for (size_t i = 0; i < sent.size(); ++i)
    if (sent[i] == "$ptid?") at.push_back(i);
  ASSERT_EQ(at.size(), 4u);
  // The positions rise strictly, so a gap of 3 between first and last means nothing came between
  // them: 10, 11, 12, 13 for example.
  EXPECT_EQ(at[3], at[0] + 3);
  // Everything else was read; the patient id is what it was.
  MeterSecond& second = *driver->records()->second;
  EXPECT_EQ(recordText(second.patientId), "");
  // Fills in the one field known to be missing, so that the comparison covers all the rest. It has
  // to follow the check that the field is empty.
  setRecordText(second.patientId, recordText(state->second->patientId));
  EXPECT_EQ(differences(), std::vector<std::string> {});
}

TEST_F(QuintaraRead, AQueryAnsweredOnItsLastResendLeavesTheReadGood) {
  plug();
  // Three failures use up the first send and two resends; the third resend gets the good answer.
  // The callback's ok is 1 even when a query is lost, so the log line is what tells the two cases
  // apart.
  meter->injectFault(QuintaraFault::kCommandFail, "$ptid?", 3);
  readAll();
  EXPECT_EQ(end.ok, 1);
  EXPECT_TRUE(log.hasLine("  read qfx Good\n"));
  EXPECT_EQ(meter->commandCount("$ptid?"), 4u);
  EXPECT_EQ(differences(), std::vector<std::string> {});
}

TEST_F(QuintaraRead, SilenceAndBadChecksumsAreResentUntilAGoodAnswer) {
  plug();
  // Two silences make three sends, and three bad checksums make four, the most a query gets.
  meter->injectFault(QuintaraFault::kSilence, "$wktrend?", 2);
  meter->injectFault(QuintaraFault::kBadChecksum, "$gunits?", 3);
  readAll();
  EXPECT_EQ(end.ok, 1);
  EXPECT_EQ(meter->commandCount("$wktrend?"), 3u);
  EXPECT_EQ(meter->commandCount("$gunits?"), 4u);
  EXPECT_EQ(differences(), std::vector<std::string> {});
}

TEST_F(QuintaraRead, ASilentMeterEndsTheReadOnceAfterEveryQueryTimedOut) {
  plug(5);
  meter->injectFault(QuintaraFault::kSilence, "", -1);
  // Allows 4 seconds for each of the 38 * 4 = 152 sends, 608 in all, which is more than the
  // default limit of 600.
  readAll(38 * 4 * 4);
  EXPECT_EQ(end.count, 1);
  EXPECT_EQ(end.ok, 1);
  EXPECT_TRUE(log.hasLine("  read qfx Fail\n"));
  // Every query once with its resends; no follow-up came.
  EXPECT_EQ(meter->commands().size(), 38u * 4);
  EXPECT_EQ(meter->commandCount("$frststrt?"), 0u);
}

TEST_F(QuintaraRead, ImpossibleDatesAreDroppedInTheFullReadButTakenInAPartialRead) {
  plug();
  meter->injectFault(QuintaraFault::kOutOfRange, "$date?", -1);
  readAll();
  EXPECT_EQ(end.ok, 1);
  // Never answered otherwise: it ended by its time-outs after its resends,
  // and stored nothing.
  EXPECT_EQ(meter->commandCount("$date?"), 4u);
  EXPECT_TRUE(log.hasLine("*** Bad Date\n"));
  EXPECT_EQ(driver->records()->top->month, 0);
  // The hour comes from a query of its own, so the bad date does not cost it.
  EXPECT_EQ(driver->records()->top->hour, state->top->hour);

  ReadEnd partial;
  // The fault is still active, so the same impossible answer comes back. This kind of read stores
  // it, and the month becomes 13.
  ASSERT_TRUE(driver->ReadPartialMeterData(readEnded, kQuintaraPartialDateTime, &partial));
  work();
  EXPECT_EQ(partial.count, 1);
  EXPECT_EQ(partial.ok, 1);
  EXPECT_EQ(driver->records()->top->month, 13);
}

TEST_F(QuintaraRead, ALateSecondSerialNumberAnswerIsDroppedWithoutAResend) {
  plug();
  meter->setLateDuplicate(true);
  readAll();
  EXPECT_EQ(end.ok, 1);
  EXPECT_TRUE(log.hasLine(" *** duplicate $serlnum? response\n"));
  // One send shows that the extra serial number answer did not make the version query go out
  // again.
  EXPECT_EQ(meter->commandCount("$swver?"), 1u);
  EXPECT_EQ(differences(), std::vector<std::string> {});
}

TEST_F(QuintaraRead, AnswersArrivingByteByByteAreReadWhole) {
  plug(5);
  // Each receive() now carries a single byte, so the driver has to gather an answer across calls.
  // The unchanged command list shows that no part of one was taken as a bad answer and resent.
  meter->setSplitIntoBytes(true);
  readAll();
  EXPECT_EQ(end.ok, 1);
  EXPECT_EQ(meter->commands(), expectedCommands());
  EXPECT_EQ(differences(), std::vector<std::string> {});
}

TEST_F(QuintaraRead, WithoutASerialNumberTheClockAndVersionAnswersAreStillTaken) {
  plug();
  // The serial number query fails on all its sends, yet the later queries go out once each and
  // their answers are stored.
  meter->injectFault(QuintaraFault::kCommandFail, "$serlnum?", -1);
  readAll();
  EXPECT_EQ(end.ok, 1);
  EXPECT_EQ(meter->commandCount("$swver?"), 1u);
  EXPECT_EQ(meter->commandCount("$date?"), 1u);
  EXPECT_EQ(driver->records()->top->month, state->top->month);
  EXPECT_EQ(recordText(driver->records()->top->swVersion), recordText(state->top->swVersion));
}

TEST_F(QuintaraRead, ACommandQueuedBehindTheReadDoesNotHoldItsEndBack) {
  plug();
  meter->injectFault(QuintaraFault::kSilence, "$other", -1);
  onWrite = [this](const std::string& bytes) {
    // Queued from inside the driver's own write of "$frststrt?", while the read is still running.
    // The meter never answers it.
    if (bytes == "$frststrt?\r\n") driver->SendCommand("$other\r\n", nullptr, 0, 3000, 0);
  };
  ASSERT_TRUE(driver->ReadAllMeterData(readEnded, &end));
  std::string piece;
  // The clock is never ticked here, so "$other" cannot time out. If the read's end waited for it,
  // the pieces would run out with end.count still 0.
  for (int i = 0; i < 10000 && end.count == 0 && link->nextPiece(&piece); ++i) family.transport.receive(id, piece);
  EXPECT_EQ(end.count, 1);
  EXPECT_EQ(end.ok, 1);
  // "$other" is still held by the driver although the read has ended.
  EXPECT_EQ(driver->queuedCommands(), 1u);
}

TEST_F(QuintaraRead, APartialReadOfNothingEndsAtOnceAndOneOfTheClockReadsOnlyTheClock) {
  plug();
  ReadEnd nothing;
  ASSERT_TRUE(driver->ReadPartialMeterData(readEnded, 0, &nothing));
  // The callback has already run inside the call: no piece was delivered and no tick given.
  EXPECT_EQ(nothing.count, 1);
  EXPECT_EQ(nothing.ok, 1);
  EXPECT_TRUE(meter->commands().empty());

  ReadEnd clockRead;
  ASSERT_TRUE(driver->ReadPartialMeterData(readEnded, kQuintaraPartialDateTime, &clockRead));
  work();
  EXPECT_EQ(clockRead.count, 1);
  EXPECT_EQ(clockRead.ok, 1);
  EXPECT_EQ(meter->commands(), (std::vector<std::string> {"$date?", "$time?"}));
  EXPECT_EQ(driver->records()->top->day, state->top->day);
  EXPECT_EQ(driver->records()->top->minute, state->top->minute);
  EXPECT_TRUE(log.hasLine("readPartialCompletion Rsp: (good)\n"));

  // One whose time query keeps failing ends good, once, behind it.
  meter->injectFault(QuintaraFault::kCommandFail, "$time?", -1);
  // Cleared so that the last check proves the date was read anew, not left over from the read
  // before.
  driver->records()->top->day = 0;
  ReadEnd failing;
  ASSERT_TRUE(driver->ReadPartialMeterData(readEnded, kQuintaraPartialDateTime, &failing));
  work();
  EXPECT_EQ(failing.count, 1);
  EXPECT_EQ(failing.ok, 1);
  // One send from the earlier clock read, then four from this one: the first and its three
  // resends.
  EXPECT_EQ(meter->commandCount("$time?"), 1u + 4u);
  EXPECT_EQ(driver->records()->top->day, state->top->day);
}

}  // namespace
