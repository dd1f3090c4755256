// The meter link with the server program of this build and simulated
// current-family meters (QEL_SIMULATED_METERS): a ".qel" file put into the
// folder is a meter plugged in, a file taken away the meter pulled out.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/link/meter_link.h"
#include "app/link/meter_unpack.h"
#include "app/link/tests/link_test_support.h"
#include "app/link/tv_qel_client.h"
#include "client/qelclient/tests/client_test_support.h"
#include "client/qelclient/tests/server_process.h"
#include "server/common/qel_file.h"
#include "server/drivers/quintara_family.h"
#include "tools/qelsample/sample_meter.h"

using namespace qelclienttest;
using linktest::TraceEvents;

namespace {

constexpr int kLongWaitMs = 60000;

// The link's client; with holdWriteAnswers the answer to a write is not
// taken, as when the meter leaves before it answers.
class HoldingClient : public TVQELClient {
 public:
  using TVQELClient::TVQELClient;
  ~HoldingClient() override { stopClient(); }
  void QELOnSyncComplete(int clientRef, int error) override {
    if (holdWriteAnswers && error == 0 && isWritePending()) return;
    TVQELClient::QELOnSyncComplete(clientRef, error);
  }
  std::atomic<bool> holdWriteAnswers {false};
};

class MeterLinkWithServer : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!server_.available()) GTEST_SKIP() << "winQelServer not built";
    meters_ = folder_.path() / "meters";
    fs::create_directories(meters_);
    setenv(kSimulatedMetersVariable, meters_.c_str(), 1);
  }
  void TearDown() override {
    if (client_) client_->stopClient();
    server_.stop();
    unsetenv(kSimulatedMetersVariable);
  }

  // Plugs a meter in; its records as the sample generator made them.
  MeterCollectionPtr plug(const std::string& name, uint64_t seed, uint32_t results) {
    SampleOptions o;
    o.seed = seed;
    o.maxResults = results;
    MeterCollectionPtr set = makeSampleMeter(o);
    EXPECT_TRUE(set);
    put(name, *set);
    return set;
  }
  void put(const std::string& name, const MeterCollection& set) {
    fs::path scratch = folder_.path() / (name + ".tmp");
    EXPECT_TRUE(writeQelFileTo(&set, scratch.c_str()));
    fs::rename(scratch, meters_ / (name + ".qel"));
  }
  void unplug(const std::string& name) { fs::remove(meters_ / (name + ".qel")); }

  // Starts the server and the link's client; the GUI side answers every
  // result at once.
  void startLink() {
    ASSERT_NE(server_.start({ServerProcess::portOption()}), 0) << server_.output();
    client_ = std::make_unique<HoldingClient>(record_.get());
    client_->setProgramFolder(folder_.folder());
    client_->setEvents(&events_);
    client_->setMultiAttachDelay(kTestMultiAttachDelayMs);
    client_->startClient(0);
  }
  // Waits for a complete read of the followed meter.
  bool waitForRead() {
    return RecordingClient::waitUntil([&] { return record_->LoadDataValid() == 1; }, kLongWaitMs);
  }

  static constexpr uint32_t kTestMultiAttachDelayMs = 300;

  LogCapture log_;
  ProgramFolder folder_ {"meterlink_e2e"};
  ServerProcess server_ {folder_};
  fs::path meters_;
  std::unique_ptr<DeviceObject> record_ = std::make_unique<DeviceObject>();
  TraceEvents events_ {record_.get()};
  std::unique_ptr<HoldingClient> client_;
};

// The record holds what the meter holds.
void expectRecordHolds(const DeviceObject& d, const MeterCollection& set) {
  const MeterTop& top = *set.top;
  const MeterSecond& s = *set.second;
  EXPECT_EQ(std::string(d.serial), recordText(top.serial));
  EXPECT_EQ(std::string(d.softwareVersion), recordText(top.swVersion));
  EXPECT_EQ(d.clktyp, top.clockType);
  EXPECT_EQ(std::string(d.ptname1), recordText(s.patientName1));
  EXPECT_EQ(std::string(d.ptname2), recordText(s.patientName2));
  EXPECT_EQ(std::string(d.ptname3), recordText(s.patientName3));
  EXPECT_EQ(std::string(d.ptid), recordText(s.patientId));
  EXPECT_EQ(d.lang, s.language);
  EXPECT_EQ(d.theme, s.theme);
  ASSERT_EQ(d.customPictureSize, s.customThemeSize);
  std::vector<uint8_t> picture(s.customTheme, s.customTheme + s.customThemeSize);
  reverseMeterPicturePalette(picture.data(), picture.size());
  EXPECT_EQ(std::memcmp(d.customPicture, picture.data(), picture.size()), 0);
  EXPECT_EQ(d.setupDone, s.firstStart);
  EXPECT_EQ(d.noteTable, s.tagTableNumber);
  ASSERT_EQ(d.noteOrderCount, s.tagOrderCount);
  for (int i = 0; i < d.noteOrderCount; ++i) {
    const int k = s.tagOrder[i] - 1;
    EXPECT_EQ(d.noteOrder[i], k);
    EXPECT_EQ(std::string(d.noteTexts[k]), recordText(set.tags[k].text));
  }
  EXPECT_EQ(d.notesEnabled, s.tagsEnabled);
  ASSERT_EQ(d.reminderCount, static_cast<int>(meterReminderCount(&set)));
  for (int i = 0; i < d.reminderCount; ++i) {
    EXPECT_EQ(d.reminderType[i], set.reminders[i].type);
    EXPECT_EQ(d.reminderTextIndex[i], set.reminders[i].textIndex);
    EXPECT_EQ(d.reminderHour[i], set.reminders[i].hour);
    EXPECT_EQ(d.reminderMinute[i], set.reminders[i].minute);
  }
  for (int i = 0; i < kReminderCapacity; ++i) EXPECT_EQ(std::string(d.reminderTexts[i]), recordText(s.reminderTexts[i]));
  EXPECT_EQ(d.targetOn, s.weeklyTrendOn);
  EXPECT_EQ(d.targetLow, s.weeklyTrendLow);
  EXPECT_EQ(d.targetHigh, s.weeklyTrendHigh);
  EXPECT_EQ(d.glucoseUnit, s.glucoseUnits);
  EXPECT_EQ(d.doseIncrement, s.insulinDoseIncrement);
  EXPECT_EQ(d.insulinLogOn, s.insulinLogOn);
  EXPECT_EQ(d.bgTarget[2], s.bgTargets[2]);

  // The newest results, as many as the columns hold.
  const int count = static_cast<int>(meterResultCount(&set));
  const int kept = std::min(count, kResultCapacity);
  ASSERT_EQ(d.resultCount, kept);
  for (int i = 0; i < kept; ++i) {
    const MeterResult& r = set.results[count - kept + i];
    ASSERT_EQ(d.resultColumns[kColRecordNumber][i], r.recordNumber) << i;
    EXPECT_EQ(d.resultColumns[kColKind][i], r.kind) << i;
    EXPECT_EQ(d.resultColumns[kColMonth][i], r.month) << i;
    EXPECT_EQ(d.resultColumns[kColDay][i], r.day) << i;
    EXPECT_EQ(d.resultColumns[kColYear][i], r.year) << i;
    EXPECT_EQ(d.resultColumns[kColHour][i], r.hour) << i;
    EXPECT_EQ(d.resultColumns[kColMinute][i], r.minute) << i;
    if (r.kind == kResultKindTest && r.ketoneFlag() == 0) {
      EXPECT_EQ(d.resultColumns[kColGlucose][i], r.value()) << i;
    }
  }
}

TEST_F(MeterLinkWithServer, AMeterIsFollowedReadAndLetGoAndASecondOneRaisesTheAlert) {
  MeterCollectionPtr first = plug("first", 31, 40);
  startLink();
  ASSERT_TRUE(waitForRead()) << server_.output();
  EXPECT_EQ(events_.take(), (std::vector<std::string> {"state 4", "state 8", "gui 2"}));
  expectRecordHolds(*record_, *first);
  EXPECT_EQ(record_->LoadBusy(), 0);
  EXPECT_TRUE(client_->hasConnectedMeter());

  // A second meter: not connected; after the pause the user is told.
  plug("second", 32, 5);
  ASSERT_TRUE(events_.waitFor("alert 205602055", kLongWaitMs)) << server_.output();
  EXPECT_EQ(events_.take(), (std::vector<std::string> {"alert close", "alert 205602055"}));
  EXPECT_EQ(std::string(record_->serial), recordText(first->top->serial));
  EXPECT_EQ(client_->activeClientRef(), 0);

  // The first meter is pulled out: the alert closes and the GUI hears of it.
  unplug("first");
  ASSERT_TRUE(events_.waitFor("gui 2", kLongWaitMs)) << server_.output();
  EXPECT_EQ(events_.take(), (std::vector<std::string> {"alert close", "state 8", "gui 2"}));
  EXPECT_EQ(record_->LoadDataValid(), 0);
  EXPECT_FALSE(client_->hasConnectedMeter());

  // The second meter is taken up when it attaches again.
  unplug("second");
  ASSERT_TRUE(RecordingClient::waitUntil(
      [&] { return log_.count("TVQELClient::QELOnDetach clientRef 1") == 1; }, kLongWaitMs));
  MeterCollectionPtr again = plug("second", 32, 5);
  ASSERT_TRUE(RecordingClient::waitUntil(
      [&] { return record_->LoadDataValid() == 1 && std::string(record_->serial) == recordText(again->top->serial); },
      kLongWaitMs))
      << server_.output();
}

TEST_F(MeterLinkWithServer, AFullMeterKeepsItsNewestResultsWithinTheRecord) {
  MeterCollectionPtr full = plug("full", 33, kFullResultCount);
  startLink();
  ASSERT_TRUE(waitForRead()) << server_.output();
  expectRecordHolds(*record_, *full);
  EXPECT_EQ(record_->resultCount, kResultCapacity);
  EXPECT_NE(log_.text().find("1024 results read (oldest first); the 10 oldest are not kept"), std::string::npos);
}

// The meter's state as the simulated meter last wrote it (empty before its
// first change).
MeterCollectionPtr heldState(const fs::path& file) {
  Bytes bytes = readBytes(file);
  return MeterCollectionPtr(bytes.empty() ? nullptr : parseMeterRecords(bytes.data(), bytes.size(), kParseQuiet));
}

// Write requests against simulated meters, one meter per case. Each case
// edits the request as a screen does and names its change codes; the
// meter's state file shows what reached it.
TEST_F(MeterLinkWithServer, WritesReachTheMeterOrFailAsTheyShould) {
  startLink();
  std::vector<uint8_t> picture(14000);
  for (size_t i = 0; i < picture.size(); ++i) picture[i] = static_cast<uint8_t>(i * 7 + 3);

  struct Case {
    const char* name;
    bool legacy;            // a legacy meter (its records loaded from a file)
    bool leaveMidway;       // the meter is pulled out before it answers
    std::function<void(MeterCollection&)> meter;  // how the meter differs from the sample
    std::vector<int32_t> codes;
    std::function<void(DeviceObject&)> edit;
    bool failed;            // every change result -1
    std::function<void(const fs::path& state, const std::string& log)> check;
    const char* faults = nullptr;  // the simulated meter's faults file
  };
  // The request being written: what the meter must hold afterwards (the
  // link's own record belongs to its connection thread meanwhile).
  const DeviceObject* asked = nullptr;
  // After a failed request the record is the meter's: the follow-up request
  // that brings the screens in line with the meter (the link's record as it
  // stands, with re-read codes) finds nothing to write and succeeds.
  auto followUpWritesNothing = [&] {
    auto followUp = std::make_unique<DeviceObject>();
    CopyDeviceObject(*followUp, *record_);
    const int32_t codes[] = {22, 24, 87};
    followUp->changeCount = 3;
    std::copy(std::begin(codes), std::end(codes), followUp->changeCodes);
    const size_t before = log_.text().size();
    events_.take();
    EXPECT_EQ(DispatchMeterRequest(*client_, *followUp), 1);
    ASSERT_TRUE(events_.waitFor("gui 2", kLongWaitMs)) << server_.output();
    for (int i = 0; i < 3; ++i) EXPECT_EQ(record_->changeResults[i], 0) << i;
    EXPECT_EQ(log_.text().find("syncQELMeterData M", before), std::string::npos) << log_.text().substr(before);
  };
  const Case cases[] = {
      // (Tag language 15, "follow the meter", is made explicit by any write, so
      // this meter names its tag language.)
      {"only the clock type changes: the top record goes alone", false, false,
       [](MeterCollection& m) { m.second->tagLanguage = m.second->language; }, {16},
       [](DeviceObject& r) { r.clktyp = r.clktyp ? 0 : 1; }, false,
       [&](const fs::path& state, const std::string& log) {
         EXPECT_NE(log.find("syncQELMeterData MeterTop Changes 2\n"), std::string::npos);
         EXPECT_EQ(log.find("syncQELMeterData MeterSecond Changes"), std::string::npos) << log;
         MeterCollectionPtr held;
         ASSERT_TRUE(RecordingClient::waitUntil([&] { return (held = heldState(state)) != nullptr; }, kLongWaitMs));
         EXPECT_EQ(held->top->clockType, asked->clktyp);
       }},
      {"a 14,000-byte picture goes out as 13,328 bytes", false, false, nullptr, {20, 18},
       [&](DeviceObject& r) {
         r.theme = 0;
         r.customPictureSize = static_cast<int32_t>(picture.size());
         std::memcpy(r.customPicture, picture.data(), picture.size());
       },
       false,
       [&](const fs::path& state, const std::string&) {
         MeterCollectionPtr held;
         ASSERT_TRUE(RecordingClient::waitUntil(
             [&] { return (held = heldState(state)) != nullptr && held->second->customThemeSize == 13328; }, kLongWaitMs));
         std::vector<uint8_t> sent(picture.begin(), picture.begin() + 13328);
         reverseMeterPicturePalette(sent.data(), sent.size());
         EXPECT_EQ(std::memcmp(held->second->customTheme, sent.data(), sent.size()), 0);
       }},
      // Nine tags on the meter, eight of them in its order: three more
      // would need twelve. The request fails (it was reported as saved),
      // and the record is the meter's again.
      {"three tags added to nine are refused", false, false,
       [](MeterCollection& m) { m.second->tagOrderCount = 8; }, {25, 88},
       [](DeviceObject& r) {
         for (int k : {7, 9, 10}) {
           r.noteOrder[r.noteOrderCount++] = k;
           setRecordText(r.noteTexts[k], "New " + std::to_string(k));
         }
       },
       true,
       [&](const fs::path& state, const std::string& log) {
         EXPECT_NE(log.find("too many new tags (max 11 current 9 new 3)"), std::string::npos);
         EXPECT_EQ(log.find("syncQELMeterData"), std::string::npos) << log;
         EXPECT_FALSE(fs::exists(state));  // nothing reached the meter
         EXPECT_EQ(record_->noteOrderCount, 8);
         followUpWritesNothing();
       }},
      // Nine tags on the meter and in its order: a tenth takes the tenth
      // tag position, past the nine the server read.
      {"a tenth note reaches a meter of nine", false, false, nullptr, {25, 88},
       [](DeviceObject& r) {
         ASSERT_EQ(r.noteOrderCount, 9);
         r.noteOrder[r.noteOrderCount++] = 9;
         setRecordText(r.noteTexts[9], "Pump change");
       },
       false,
       [&](const fs::path& state, const std::string& log) {
         EXPECT_NE(log.find("adding note sz 1 k 10 [Pump change]"), std::string::npos) << log;
         MeterCollectionPtr held;
         ASSERT_TRUE(RecordingClient::waitUntil(
             [&] { return (held = heldState(state)) != nullptr && held->second->tagOrderCount == 10; }, kLongWaitMs))
             << server_.output();
         ASSERT_EQ(meterTagCount(held.get()), 10u);
         EXPECT_EQ(recordText(held->tags[9].text), "Pump change");
         EXPECT_EQ(held->second->tagOrder[9], 10);
       }},
      // The meter refuses every write: the failure is told once the record
      // is the meter's again, so the follow-up request that brings the
      // screens in line with the meter finds nothing to write (though the
      // meter's notes follow its language, tag language 15) and succeeds.
      {"a refused write is told with the meter's record, and its follow-up writes nothing", false, false, nullptr,
       {25, 88}, [](DeviceObject& r) { setRecordText(r.noteTexts[r.noteOrder[0]], "Refused note"); }, true,
       [&](const fs::path& state, const std::string&) {
         EXPECT_FALSE(fs::exists(state));
         EXPECT_NE(std::string(record_->noteTexts[record_->noteOrder[0]]), "Refused note");
         followUpWritesNothing();
       },
       "writes fail\n"},
      // The meter's language is not the one its reminder texts carry: the
      // write of a note relabels the custom text it compares, so the
      // reminders go too, as a run of the four the meter holds. The meter
      // takes the short run and answers it once.
      {"a note change that also carries a short run of reminders", false, false,
       [](MeterCollection& m) {
         m.second->language = 4;
         m.second->tagLanguage = m.second->language;
       },
       {23, 25, 88, 14}, [](DeviceObject& r) { setRecordText(r.noteTexts[0], "Changed note"); }, false,
       [&](const fs::path& state, const std::string& log) {
         EXPECT_NE(log.find("Reminder Changes: 4\n"), std::string::npos) << log;
         MeterCollectionPtr held;
         // The state file follows the meter's changes one by one.
         ASSERT_TRUE(RecordingClient::waitUntil(
             [&] {
               return (held = heldState(state)) != nullptr && held->second->reminderTextLanguage[0] == 4 &&
                      meterTagCount(held.get()) > 0 && recordText(held->tags[0].text) == "Changed note" &&
                      meterReminderCount(held.get()) == 4;
             },
             kLongWaitMs));
         for (int i = 0; i < 4; ++i) {
           EXPECT_EQ(held->reminders[i].type, asked->reminderType[i]) << i;
           EXPECT_EQ(held->reminders[i].textIndex, asked->reminderTextIndex[i]) << i;
           EXPECT_EQ(held->reminders[i].status, asked->reminderState[i]) << i;
           EXPECT_EQ(held->reminders[i].hour, asked->reminderHour[i]) << i;
           EXPECT_EQ(held->reminders[i].minute, asked->reminderMinute[i]) << i;
         }
         // Sent once: answered, not timed out and sent again.
         const std::string out = server_.output();
         size_t sends = 0;
         for (size_t at = 0; (at = out.find("$rmndr,0\\r\\n", at)) != std::string::npos; ++at) ++sends;
         EXPECT_EQ(sends, 1u) << out;
       }},
      {"a legacy meter refuses settings", true, false, nullptr, {10, 12, 34},
       [](DeviceObject& r) { setRecordText(r.ptname1, "Legacy"); }, true,
       [&](const fs::path&, const std::string&) {
         EXPECT_EQ(client_->writeProfile(), kLinkNotWritable);
         EXPECT_EQ(client_->writeWktrend(1), kLinkNotWritable);
       }},
      {"a meter that leaves before it answers", false, true, nullptr, {10, 12},
       [](DeviceObject& r) { setRecordText(r.ptname1, "Gone"); }, true, nullptr},
  };

  uint64_t seed = 50;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = "w" + std::to_string(seed);
    SampleOptions o;
    o.seed = seed++;
    o.maxResults = 10;
    MeterCollectionPtr set = makeSampleMeter(o);
    ASSERT_TRUE(set);
    if (c.meter) c.meter(*set);
    const fs::path legacyFile = folder_.path() / (name + ".qel");
    if (c.faults) std::ofstream(meters_ / (name + ".faults")) << c.faults;
    if (c.legacy) {
      set->top->meterType = kMeterTypeVarlo;
      ASSERT_TRUE(writeQelFileTo(set.get(), legacyFile.c_str()));
      ASSERT_TRUE(RecordingClient::waitUntil([&] { return client_->isLoggedIn(); }, kLongWaitMs));
      ASSERT_EQ(client_->loadQelFile(legacyFile.c_str()), 0);
    } else {
      put(name, *set);
    }
    ASSERT_TRUE(RecordingClient::waitUntil(
        [&] { return record_->LoadDataValid() == 1 && std::string(record_->serial) == recordText(set->top->serial); },
        kLongWaitMs))
        << server_.output();

    auto request = std::make_unique<DeviceObject>();
    CopyDeviceObject(*request, *record_);
    c.edit(*request);
    request->changeCount = static_cast<int32_t>(c.codes.size());
    std::copy(c.codes.begin(), c.codes.end(), request->changeCodes);
    const size_t logBefore = log_.text().size();
    events_.take();
    client_->holdWriteAnswers = c.leaveMidway;
    asked = request.get();
    EXPECT_EQ(DispatchMeterRequest(*client_, *request), 1);
    if (c.leaveMidway) {
      // The meter has taken the write; its answer is not taken.
      ASSERT_TRUE(RecordingClient::waitUntil(
          [&] { return server_.output().find("$ptname,Gone") != std::string::npos; }, kLongWaitMs));
      unplug(name);
    }
    ASSERT_TRUE(events_.waitFor("gui 2", kLongWaitMs)) << server_.output();
    for (int i = 0; i < kMaxChangeCodes; ++i)
      EXPECT_EQ(record_->changeResults[i], c.failed && i < request->changeCount ? -1 : 0) << i;
    if (c.check) c.check(meters_ / (name + ".state"), log_.text().substr(logBefore));
    client_->holdWriteAnswers = false;

    if (c.legacy) {
      client_->detachQelFile(client_->activeClientRef());
    } else if (!c.leaveMidway) {
      unplug(name);
    }
    ASSERT_TRUE(RecordingClient::waitUntil([&] { return !client_->hasConnectedMeter(); }, kLongWaitMs));
    // The detach is marked handled before the next meter comes.
    ASSERT_TRUE(RecordingClient::waitUntil([&] { return record_->LoadDataValid() == 0; }, kLongWaitMs));
  }
}

}  // namespace
