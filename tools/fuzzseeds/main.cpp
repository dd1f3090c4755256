// Writes the seeds of the meter-answer fuzzers from the simulators: what the
// simulated meters answer to the drivers' commands, in the form each fuzzer
// takes; and small meter files for the record-stream fuzzer. Usage: qel_fuzz_seeds <folder>; each fuzzer's seeds go to
// <folder>/seeds-<fuzzer>/.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "server/common/qel_records.h"
#include "server/drivers/legacy_varlo_driver.h"
#include "server/drivers/quintara_answers.h"
#include "server/transport/hid/bridge_message.h"
#include "tools/legacysim/legacy_sim.h"
#include "tools/qelsample/sample_meter.h"
#include "tools/quintarasim/quintara_meter_sim.h"
#include "platform/ui/tests/picture_fixtures.h"

namespace fs = std::filesystem;

namespace {

void writeSeed(const fs::path& folder, const std::string& name, const std::string& bytes) {
  fs::create_directories(folder);
  std::ofstream(folder / name, std::ios::binary) << bytes;
}

std::string joined(const std::vector<std::string>& pieces) {
  std::string all;
  for (const std::string& p : pieces) all += p;
  return all;
}

// A Varlo message as the meter sends it: ENQ, its frames, EOT.
std::string varloMessage(const std::vector<std::string>& texts) {
  std::string out(1, varlo::ENQ);
  for (size_t i = 0; i < texts.size(); ++i)
    out += legacysim::varloFrame(static_cast<char>('0' + (i + 1) % 8), texts[i], i + 1 < texts.size() ? varlo::ETB : varlo::ETX);
  return out + varlo::EOT;
}

std::string report(uint8_t type, const std::string& payload) {
  uint8_t bytes[kHidReportSize];
  encodeBridgeMessage(type, 0, payload.data(), payload.size(), bytes);
  return std::string(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: qel_fuzz_seeds <folder>\n");
    return 2;
  }
  fs::path out = argv[1];
  SampleOptions sample;
  sample.maxResults = 40;
  auto meter = QuintaraMeterSim::fromSample(sample);

  // The current meter: its answer to every query of a full read.
  auto queries = quintaraFullRead();
  std::string bridged;
  for (size_t i = 0; i < queries.size(); ++i) {
    std::string command = queries[i].command;
    if (command.find('%') != std::string::npos) command = quintaraTagTableCommand(1);
    std::string answer = joined(meter->answer(command.substr(0, command.find_first_of("\r\n"))));
    writeSeed(out / "seeds-qel_quintara_answers_fuzz", "query" + std::to_string(i),
              std::string(1, static_cast<char>(i)) + answer);
    // The same answers as the bridge carries them, a few of them.
    if (i < 4)
      for (size_t at = 0; at < answer.size(); at += kBridgeMaxPayload)
        bridged += report(kBridgeData, answer.substr(at, kBridgeMaxPayload));
  }

  // The bridge: its greeting answers (as the bridge simulator sends them),
  // then answers of the meter behind it.
  std::string greeting = report(kBridgeCreditLimit, std::string(1, '\4')) + report(kBridgeFlags, std::string(1, '\0')) +
                         report(kBridgeIdentity, std::string("BRIDGESIM") + '\1') +
                         report(kBridgeDeviceText, "12345678") + report(kBridgeCredits, std::string(1, '\2')) +
                         report(kBridgeStatus, std::string(1, '\0'));
  writeSeed(out / "seeds-qel_bridge_messages_fuzz", "greeting", greeting);
  writeSeed(out / "seeds-qel_bridge_messages_fuzz", "answers", greeting + bridged);

  // The legacy meters, behind a cable of their own.
  serialsim::PtyCable cable;
  {
    legacysim::VarloMeter varloMeter(cable, "VXA12345678");
    for (int i = 0; i < 5; ++i) varloMeter.addResult(legacysim::VarloResult {});
    for (const char* command : {"ID", "GET_METER", "GET_EVENTS", "!160C80", "!1C0a0b0c0d19"})
      writeSeed(out / "seeds-qel_varlo_frames_fuzz", command[0] == '!' ? "set" + std::string(command + 1) : command,
                std::string(1, '\3') + varloMessage(varloMeter.answerTexts(command)));
  }
  {
    legacysim::ClarivaneMeter clarivaneMeter(cable, "KAB1234567");
    for (int i = 0; i < 5; ++i) clarivaneMeter.addResult(legacysim::ClarivaneResult {});
    writeSeed(out / "seeds-qel_clarivane_frames_fuzz", "dump", clarivaneMeter.dump());
    writeSeed(out / "seeds-qel_clarivane_frames_fuzz", "clock", clarivaneMeter.clockAnswer());
  }
  // The record streams: meter files as the bundled sample is made, with few
  // results so that each input stays small and quick to parse (every kind
  // of record is there; more results of the same kind add nothing).
  for (const auto& [name, mmol, results] : {std::tuple {"sample-12-results", false, 12u},
                                            std::tuple {"sample-mmol-3-results", true, 3u}}) {
    SampleOptions options = bundledSampleOptions();
    options.mmol = mmol;
    options.maxResults = results;
    MeterCollectionPtr set = makeSampleMeter(options);
    const std::vector<uint8_t> stream = encodeMeterCollection(set.get());
    writeSeed(out / "seeds-qel_records_fuzz", name, std::string(stream.begin(), stream.end()));
  }
  // The picture decoders: pictures of each format and layout, small (two
  // bytes before each choose the size wanted).
  {
    namespace pf = picturefixtures;
    const fs::path pictures = out / "seeds-picture_decode_fuzz";
    const std::string want("\x07\x05", 2);
    writeSeed(pictures, "meter-bitmap", want + pf::MeterPicture(40, 30));
    writeSeed(pictures, "rle8-bitmap", want + pf::RleBitmapClaiming(64, 48, 12));
    writeSeed(pictures, "png-claim", want + pf::PngClaiming(64, 48));
    writeSeed(pictures, "progressive-claim", want + pf::ProgressiveJpegClaiming(64, 48));
    const fs::path scratch = pictures / "scratch.jpg";
    for (const auto& [name, kind] : {std::pair {"baseline", pf::JpegKind::Baseline}, std::pair {"grey", pf::JpegKind::Grey},
                                     std::pair {"cmyk", pf::JpegKind::Cmyk}}) {
      const int components = kind == pf::JpegKind::Grey ? 1 : kind == pf::JpegKind::Cmyk ? 4 : 3;
      if (!pf::WriteJpeg(scratch.string(), 40, 24, kind, [components](int y, uint8_t* row) {
            for (int x = 0; x < 40 * components; ++x) row[x] = static_cast<uint8_t>(x * 5 + y * 9);
          }, 50))
        continue;
      std::ifstream in(scratch, std::ios::binary);
      writeSeed(pictures, std::string("jpeg-") + name, want + std::string(std::istreambuf_iterator<char>(in), {}));
    }
    fs::remove(scratch);
  }
  return 0;
}
