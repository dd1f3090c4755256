#include "tools/quintarasim/quintara_meter_sim.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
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

std::string joined(const std::vector<std::string>& pieces) {
  return std::accumulate(pieces.begin(), pieces.end(), std::string());
}

std::string withSum(const std::string& values, uint32_t sum) {
  char line[32];
  std::snprintf(line, sizeof line, "CKSM:%08X\r\n", sum);
  return values + line + "CMD OK\r\n";
}

uint32_t sumOf(const std::string& s) {
  uint32_t sum = 0;
  for (char c : s) sum += static_cast<uint8_t>(c);
  return sum;
}

TEST(QuintaraSim, AnswersAreFramedWithTheSumOfTheirValueLines) {
  MeterCollectionPtr state = smallMeter();
  QuintaraMeterSim meter(*state);
  EXPECT_EQ(meter.answer("$serlnum?"), (std::vector<std::string> {withSum("QN55501234\r\n", sumOf("QN55501234\r\n"))}));
  std::string date = std::to_string(state->top->month) + "," + std::to_string(state->top->day) + "," +
                     std::to_string(state->top->year) + "\r\n";
  EXPECT_EQ(joined(meter.answer("$date?")), quintaraFramedAnswer(date));
  EXPECT_EQ(joined(meter.answer("$nosuch?")), "CMD Fail!\r\n");
  EXPECT_EQ(meter.commands(), (std::vector<std::string> {"$serlnum?", "$date?", "$nosuch?"}));
}

struct FaultCase {
  const char* name;
  QuintaraFault fault;
  std::string command;
  int count;
  // The answers to "$lang?", "$date?", "$lang?" in this order: "ok" for
  // the normal answer, "fail", "silent", "badsum" or "range".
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
    QuintaraMeterSim meter(*state);
    QuintaraMeterSim clean(*state);
    meter.injectFault(c.fault, c.command, c.count);
    const char* commands[] = {"$lang?", "$date?", "$lang?"};
    for (int i = 0; i < 3; ++i) {
      std::string normal = joined(clean.answer(commands[i]));
      std::vector<std::string> got = meter.answer(commands[i]);
      const std::string& want = c.expected[static_cast<size_t>(i)];
      if (want == "silent") {
        EXPECT_TRUE(got.empty()) << c.name << " " << i;
      } else if (want == "fail") {
        EXPECT_EQ(joined(got), "CMD Fail!\r\n") << c.name << " " << i;
      } else if (want == "badsum") {
        std::string values = normal.substr(0, normal.find("CKSM:"));
        EXPECT_EQ(joined(got), withSum(values, sumOf(values) + 1)) << c.name << " " << i;
      } else if (want == "range") {
        EXPECT_EQ(joined(got).substr(0, 3), "13,") << c.name << " " << i;
      } else {
        EXPECT_EQ(joined(got), normal) << c.name << " " << i;
      }
    }
  }
}

TEST(QuintaraSim, SplitAnswersComeByteByByteAndALateDuplicateBeforeTheNextAnswer) {
  MeterCollectionPtr state = smallMeter();
  QuintaraMeterSim meter(*state);
  QuintaraMeterSim clean(*state);
  meter.setSplitIntoBytes(true);
  std::vector<std::string> pieces = meter.answer("$ptname?");
  for (const std::string& p : pieces) EXPECT_EQ(p.size(), 1u);
  EXPECT_EQ(joined(pieces), joined(clean.answer("$ptname?")));

  meter.setSplitIntoBytes(false);
  meter.setLateDuplicate(true);
  std::vector<std::string> serial = meter.answer("$serlnum?");
  ASSERT_EQ(serial.size(), 1u);
  std::vector<std::string> next = meter.answer("$swver?");
  ASSERT_EQ(next.size(), 2u);
  EXPECT_EQ(next[0], serial[0]);
  EXPECT_EQ(next[1], joined(clean.answer("$swver?")));
  EXPECT_EQ(meter.answer("$swver?").size(), 1u);
}

TEST(QuintaraSim, TheLinkAnswersEveryWholeLineTheHostWrites) {
  MeterCollectionPtr state = smallMeter();
  auto meter = std::make_shared<QuintaraMeterSim>(*state);
  QuintaraSimLink link(meter);
  link.hostWrote("$ser");
  EXPECT_EQ(link.waiting(), 0u);
  link.hostWrote("lnum?\r\n$lang?\r\n$da");
  EXPECT_EQ(meter->commands(), (std::vector<std::string> {"$serlnum?", "$lang?"}));
  std::string piece;
  ASSERT_TRUE(link.nextPiece(&piece));
  EXPECT_EQ(piece.substr(0, 12), "QN55501234\r\n");
  ASSERT_TRUE(link.nextPiece(&piece));
  EXPECT_FALSE(link.nextPiece(&piece));
}

TEST(QuintaraSim, AMeterLoadsFromAQelFile) {
  MeterCollectionPtr state = smallMeter();
  std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("quintarasim_" + std::to_string(getpid()) + ".qel");
  ASSERT_TRUE(writeQelFileTo(state.get(), file.c_str()));
  auto meter = QuintaraMeterSim::fromQelFile(file.string());
  std::filesystem::remove(file);
  ASSERT_TRUE(meter);
  EXPECT_EQ(meter->serial(), "QN55501234");
  EXPECT_EQ(encodeMeterCollection(meter->state().get()), encodeMeterCollection(state.get()));

  std::string error;
  EXPECT_FALSE(QuintaraMeterSim::fromQelFile(file.string(), &error));
  EXPECT_FALSE(error.empty());
}

}  // namespace
