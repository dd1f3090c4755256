// The meter link client and the dispatcher without a server: the client in
// file mode follows a record set as if a meter had attached, so its
// callbacks and write operations run on the test's thread.

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "app/link/meter_link.h"
#include "app/link/tests/link_test_support.h"
#include "app/link/tv_qel_client.h"
#include "client/qelclient/tests/client_test_support.h"
#include "platform/timer_service.h"
#include "tools/qelsample/sample_meter.h"

using linktest::TraceEvents;

namespace {

// Feeds a generated record set to a TVQELClient and checks what its callbacks and the request
// dispatcher do to the DeviceObject. The fixture's attach() starts a TraceClient on such a set and
// then clears the trace, so a test sees just what its own calls cause. Results are read in three
// places: the fields of the shared record, the event lines in TraceEvents and the operation names
// in TraceClient::calls. Tests call the client's callbacks directly, or hand a second DeviceObject
// to DispatchMeterRequest. The last test is different: it runs a plain client against a FakeServer
// and compares the frames sent.
MeterCollection* sampleSet(uint16_t meterType, uint32_t results = 20) {
  SampleOptions o;
  o.seed = 7;
  o.maxResults = results;
  // The caller gets a bare pointer that it must pass on; the tests give it straight to
  // startFileMode.
  MeterCollectionPtr set = makeSampleMeter(o);
  set->top->meterType = meterType;
  return set.release();
}

// A client whose write operations only say that they ran, and whose write
// answers may be held back (a meter that has not answered yet).
class TraceClient : public TVQELClient {
 public:
  // With traceWrites set, a write operation is noted and returns 0 without running the base class,
  // so a test sees which operations were picked and none of their effects.
  explicit TraceClient(DeviceObject* record, bool traceWrites)
      : TVQELClient(record), traceWrites_(traceWrites) {}
  // Stops the client while the overrides and the calls list still exist. Once the base destructor
  // runs, a virtual call no longer reaches this class.
  ~TraceClient() override { stopClient(); }

  int updateTimeDate() override { return trace("updateTimeDate", [&] { return TVQELClient::updateTimeDate(); }); }
  int writeTimeDate(int f) override {
    return trace("writeTimeDate(" + std::to_string(f) + ")", [&] { return TVQELClient::writeTimeDate(f); });
  }
  int writeMeterSettings() override { return trace("settings", [&] { return TVQELClient::writeMeterSettings(); }); }
  int writeFrststrt() override { return trace("firststart", [&] { return TVQELClient::writeFrststrt(); }); }
  int writeProfile() override { return trace("profile", [&] { return TVQELClient::writeProfile(); }); }
  int writeLogbook() override { return trace("logbook", [&] { return TVQELClient::writeLogbook(); }); }
  int writeNotes() override { return trace("notes", [&] { return TVQELClient::writeNotes(); }); }
  int writeReminders(int f) override {
    return trace("reminders(" + std::to_string(f) + ")", [&] { return TVQELClient::writeReminders(f); });
  }
  int writeInsDose() override { return trace("dose", [&] { return TVQELClient::writeInsDose(); }); }
  int writeWktrend(int f) override {
    return trace("wktrend(" + std::to_string(f) + ")", [&] { return TVQELClient::writeWktrend(f); });
  }
  int writePersonalization() override { return trace("picture", [&] { return TVQELClient::writePersonalization(); }); }
  int restoreMeter() override { return trace("restore", [&] { return TVQELClient::restoreMeter(); }); }
  int StartFirmwareUpdate(size_t length, const uint8_t* image) override {
    return trace("firmware", [&] { return TVQELClient::StartFirmwareUpdate(length, image); });
  }

  // A held answer is swallowed here, so the base class goes on seeing the write as pending. Only
  // successful answers are held; a write that fails is passed on even while holding. failReads
  // works on the other half, the answers that come with no write pending, and turns them into
  // error -1.
  void QELOnSyncComplete(int clientRef, int error) override {
    if (holdWriteAnswers && error == 0 && isWritePending()) {
      ++heldAnswers;
      return;
    }
    if (failReads && !isWritePending()) error = -1;
    TVQELClient::QELOnSyncComplete(clientRef, error);
  }

  std::vector<std::string> calls;
  bool holdWriteAnswers = false;
  bool failReads = false;  // every read answers with an error
  int heldAnswers = 0;

 private:
  // The name is noted before the operation runs, so an operation that calls another traced one
  // stands ahead of it in the list.
  template <class F>
  int trace(const std::string& name, F run) {
    calls.push_back(name);
    return traceWrites_ ? 0 : run();
  }
  bool traceWrites_;
};

class LinkInFileMode : public ::testing::Test {
 protected:
  // May be called again within one test: the new client takes over the same record and reads the
  // set into it afresh. A failed ASSERT here leaves just this helper, and the test body still goes
  // on.
  void attach(uint16_t meterType, bool traceWrites = false) {
    client_ = std::make_unique<TraceClient>(record_.get(), traceWrites);
    client_->setEvents(&events_);
    ASSERT_EQ(client_->startFileMode(sampleSet(meterType)), 0);
    ASSERT_EQ(record_->LoadDataValid(), 1);
    client_->calls.clear();
    events_.take();
  }
  // The order of these three members matters. The events need the record when they are built, and
  // the client, declared last, is destroyed first, while the record and the events it points to
  // still exist.
  std::unique_ptr<DeviceObject> record_ = std::make_unique<DeviceObject>();
  TraceEvents events_ {record_.get()};
  std::unique_ptr<TraceClient> client_;
};

TEST_F(LinkInFileMode, AttachReadsTheMeterAndDetachMarksItGone) {
  client_ = std::make_unique<TraceClient>(record_.get(), false);
  client_->setEvents(&events_);
  ASSERT_EQ(client_->startFileMode(sampleSet(kMeterTypeCurrent)), 0);
  EXPECT_EQ(events_.take(), (std::vector<std::string> {"state 4", "state 8", "gui 2"}));
  EXPECT_EQ(record_->LoadDataValid(), 1);
  EXPECT_EQ(record_->LoadBusy(), 0);
  EXPECT_EQ(record_->resultCount, 20);
  EXPECT_TRUE(client_->hasConnectedMeter());
  EXPECT_FALSE(IsMeterAttachedMode34(client_.get()));

  // A detach also ends in a result state (8) for the window to take in, but with the data marked
  // invalid. State 8 alone therefore does not mean that the record holds a meter's data.
  client_->QELOnDetach(0);
  EXPECT_EQ(events_.take(), (std::vector<std::string> {"alert close", "state 8", "gui 2"}));
  EXPECT_EQ(record_->LoadDataValid(), 0);
  EXPECT_EQ(client_->activeClientRef(), kNoClientRef);
}

// The main window is told of a record set as soon as a read has ended well,
// and of nothing else (a detach, a refused connect).
class RecordSetEvents : public TraceEvents {
 public:
  using TraceEvents::TraceEvents;
  // Counts without calling the base class, so the count is the one trace of this event.
  void PostRecordSetComplete() override { ++complete; }
  std::atomic<int> complete {0};
};

TEST(LinkRecordSetComplete, IsPostedWhenAReadEndsWellOnly) {
  auto record = std::make_unique<DeviceObject>();
  RecordSetEvents events(record.get());
  TraceClient client(record.get(), false);
  client.setEvents(&events);
  ASSERT_EQ(client.startFileMode(sampleSet(kMeterTypeCurrent)), 0);
  EXPECT_EQ(events.complete.load(), 1);
  EXPECT_EQ(record->LoadDataValid(), 1);  // the set is in the record when the window hears of it
  // 65533 is a refusal, where 1 in the failing-read test below is an accepted connect that starts
  // a read. Neither the refusal nor the detach may raise the count above the 1 from the first
  // read.
  client.QELCOnConnect(0, 65533);
  client.QELOnDetach(0);
  EXPECT_EQ(events.complete.load(), 1);
  client.setEvents(nullptr);
}

TEST_F(LinkInFileMode, ARefusedConnectLeavesTheRecordAlone) {
  attach(kMeterTypeCurrent);
  // Sets a state that a read or a result would overwrite, so that finding it unchanged proves the
  // refusal published nothing.
  record_->PublishState(kStateHandled);
  client_->QELCOnConnect(0, 65533);
  EXPECT_EQ(record_->LoadState(), kStateHandled);
  EXPECT_EQ(record_->LoadDataValid(), 1);
  EXPECT_TRUE(events_.lines().empty());
}

// A read that cannot complete (a server that keeps attaching a meter whose
// records it cannot read) leaves the record without data and no longer busy,
// with a result to see: whoever waits for the read stops waiting, each time.
TEST_F(LinkInFileMode, AReadThatFailsEndsTheWaitForIt) {
  attach(kMeterTypeCurrent);
  // Set after attach(), whose own read has to succeed. The rounds then start from a record with
  // valid data, which the first failed read must take away.
  client_->failReads = true;
  // Later rounds show that a failed read does not block the next one: each accepted connect has to
  // pass through reading again and reach a result of its own.
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    record_->PublishState(kStateHandled);
    client_->QELCOnConnect(0, 1);
    EXPECT_EQ(record_->LoadBusy(), 0);
    EXPECT_EQ(record_->LoadDataValid(), 0);
    // Reading (4), then a result (8) that the window takes in (2).
    EXPECT_EQ(events_.take(), (std::vector<std::string> {"state 4", "state 8", "gui 2"}));
  }
}

TEST_F(LinkInFileMode, ASecondMeterWaitsThenRaisesTheAlertOrIsConnectedWhenTheFirstHasGone) {
  // Installed before attach(), so that the waiting time of the second meter runs on this clock and
  // moves only when the test advances it.
  platform::ManualTimerService timers;
  platform::setTimerService(&timers);
  attach(kMeterTypeCurrent);
  client_->QELCOnAttach(1, "SECOND");
  EXPECT_EQ(client_->activeClientRef(), 0);
  // Checks the limit to the millisecond: nothing may happen one short of the delay, and the alert
  // is due exactly on it.
  timers.advance(kMultiAttachDelayMs - 1);
  EXPECT_TRUE(events_.lines().empty());
  timers.advance(1);
  EXPECT_EQ(events_.take(), (std::vector<std::string> {"alert close", "alert 205602055"}));
  EXPECT_EQ(client_->activeClientRef(), 0);

  // The first meter goes before the second one's time is up.
  client_->QELCOnAttach(1, "SECOND");
  // The second meter is still waiting, so the detach leaves the client without an active meter.
  // When the time is up, reference 1 takes the free place instead of raising the alert.
  client_->QELOnDetach(0);
  events_.take();
  timers.advance(kMultiAttachDelayMs);
  EXPECT_EQ(client_->activeClientRef(), 1);
  EXPECT_FALSE(events_.has("alert 205602055"));
  // The client belongs to the fixture and would outlive the local timer service, so it has to go
  // before the service is taken away.
  client_.reset();
  platform::setTimerService(nullptr);
}

TEST_F(LinkInFileMode, PrivateMeterStateOnePromptsTheUser) {
  attach(kMeterTypeCurrent);
  // The first two bytes tell the kind of message and the state follows, low byte first. State 1
  // prompts; state 2, or a message that starts with 0x05, does not.
  const uint8_t prompt[4] = {0x03, 0x40, 1, 0};
  const uint8_t changed[4] = {0x03, 0x40, 2, 0};
  const uint8_t other[2] = {0x05, 0x40};
  client_->QELPrivDataMsg(0, changed, sizeof changed);
  client_->QELPrivDataMsg(0, other, sizeof other);
  // These three bytes already hold 0x03, 0x40 and 1, so it is the length check that must turn them
  // away, not the content.
  client_->QELPrivDataMsg(0, prompt, 3);  // too short to carry a state
  EXPECT_TRUE(events_.lines().empty());
  client_->QELPrivDataMsg(0, prompt, sizeof prompt);
  EXPECT_EQ(events_.take(), (std::vector<std::string> {"alert close", "alert 205602054"}));
}

TEST_F(LinkInFileMode, FirmwareProgressAndCompletion) {
  attach(kMeterTypeCurrent);
  // The second argument decides how the third is read: with 0 it is a percentage, with 1 the
  // update has ended and it is a result. So 248 is stored as the result and leaves the percentage
  // at 40, while a result of 0 sets it to 100.
  client_->QELfirmwareUpdateProgress(0, 0, 40);
  EXPECT_EQ(record_->LoadFirmwareState(), kFirmwareRunning);
  EXPECT_EQ(record_->LoadFirmwarePercent(), 40);
  client_->QELfirmwareUpdateProgress(0, 1, 248);
  EXPECT_EQ(record_->LoadFirmwareState(), kFirmwareFailed);
  EXPECT_EQ(record_->LoadFirmwarePercent(), 40);
  EXPECT_EQ(record_->LoadFirmwareResult(), 248);
  client_->QELfirmwareUpdateProgress(0, 1, 0);
  EXPECT_EQ(record_->LoadFirmwareState(), kFirmwareDone);
  EXPECT_EQ(record_->LoadFirmwarePercent(), 100);
}

// One request per row: the change codes and the meter's type give the
// write operations that the dispatcher runs, in order.
TEST_F(LinkInFileMode, ChangeCodesPickTheWriteOperations) {
  // These operations follow in rows that go through the whole write. A picture, or the date and
  // time on a current meter, is put in front of them; a clock refresh, a restore or a firmware
  // update runs alone.
  const std::vector<std::string> chain = {"settings", "firststart", "profile",  "logbook",
                                          "notes",    "reminders(1)", "dose", "wktrend(0)"};
  auto with = [&](std::vector<std::string> first) {
    first.insert(first.end(), chain.begin(), chain.end());
    return first;
  };
  struct Case {
    const char* name;
    uint16_t meterType;
    std::vector<int32_t> codes;
    bool firmware;
    std::vector<std::string> calls;
    bool handedOver;  // the request was copied into the global record
  };
  // The codes are taken in order, and the first one that picks a step settles the row. In {5, 18,
  // 9} the 5 picks nothing and 18 picks the picture; in {5, 17, 2} the 17 ends the request before
  // the 2 is reached. The same code 2 gives writeTimeDate(0) and nothing more on the legacy meter,
  // but writeTimeDate(1) and the chain on the current one.
  const Case cases[] = {
      {"a picture among other codes", kMeterTypeCurrent, {5, 18, 9}, false, with({"picture"}), true},
      {"a clock refresh after a plain code", kMeterTypeCurrent, {9, 3}, false, {"updateTimeDate"}, false},
      {"clock refresh 1", kMeterTypeCurrent, {1, 2}, false, {"updateTimeDate"}, false},
      {"date and time on a legacy meter", kMeterTypeVarlo, {2, 16}, false, {"writeTimeDate(0)"}, true},
      {"date and time on a current meter", kMeterTypeCurrent, {2, 4}, false, with({"writeTimeDate(1)"}), true},
      {"a firmware request ignores its codes", kMeterTypeCurrent, {2, 18}, true, {"firmware"}, true},
      {"17 before any step", kMeterTypeCurrent, {5, 17, 2}, false, {}, false},
      {"19", kMeterTypeCurrent, {19}, false, {}, false},
      {"a restore", kMeterTypeCurrent, {33, 240, 2}, false, {"restore"}, true},
      {"plain codes only", kMeterTypeCurrent, {10, 12}, false, chain, true},
      {"no codes", kMeterTypeCurrent, {}, false, chain, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A row that was handed over leaves "Request" as the name in the record. The new read puts the
    // meter's own name back, without which the next row's handedOver check would prove nothing.
    attach(c.meterType, true);
    auto request = std::make_unique<DeviceObject>();
    CopyDeviceObject(*request, *record_);
    request->changeCount = static_cast<int32_t>(c.codes.size());
    std::copy(c.codes.begin(), c.codes.end(), request->changeCodes);
    request->firmwareState = c.firmware ? kFirmwareRequested : kFirmwareNone;
    setRecordText(request->ptname1, "Request");
    record_->PublishState(kStateHandled);
    // The return value is 1 even for rows in which no operation runs, so it does not tell whether
    // anything was written.
    EXPECT_EQ(DispatchMeterRequest(*client_, *request), 1);
    EXPECT_EQ(client_->calls, c.calls);
    EXPECT_EQ(std::string(record_->ptname1) == "Request", c.handedOver);
    if (c.handedOver) {
      EXPECT_EQ(record_->LoadState(), kStateHandled);
    }
    // A request that picks no operation must still publish a result, or whoever waits for it would
    // wait on.
    if (c.calls.empty()) {
      EXPECT_EQ(events_.lines(), (std::vector<std::string> {"state 8", "gui 2"}));
    }
  }
}

TEST_F(LinkInFileMode, AFirmwareImageThatCannotBeReadFailsTheStep) {
  attach(kMeterTypeCurrent);
  auto request = std::make_unique<DeviceObject>();
  request->firmwareState = kFirmwareRequested;
  setRecordText(request->firmwarePath, "/nonexistent/firmware.bin");
  DispatchMeterRequest(*client_, *request);
  EXPECT_EQ(record_->LoadFirmwareState(), kFirmwareFailed);
  // -1 is the result for an image that could not be loaded, and state 8 is still published so that
  // the wait for the step ends.
  EXPECT_EQ(record_->LoadFirmwareResult(), -1);
  EXPECT_TRUE(events_.has("state 8"));
}

TEST_F(LinkInFileMode, LegacyQueriesAndExcludedSerialPrefixes) {
  attach(kMeterTypeClarivane);
  EXPECT_TRUE(IsMeterAttachedMode34(client_.get()));
  const std::string serial = client_->meterSerial();
  ASSERT_GE(serial.size(), 3u);
  // An empty list excludes no serial, yet the same call gives false after the detach below: the
  // answer also depends on a meter being attached.
  EXPECT_TRUE(IsMeterSerialNotExcluded(client_.get(), {}));
  EXPECT_FALSE(IsMeterSerialNotExcluded(client_.get(), {"ZZZ", serial.substr(0, 3)}));
  // Commas and spaces both separate, and only pieces of three characters count, so "toolong" and
  // "x" are dropped.
  EXPECT_EQ(ParseExcludedSerialPrefixes("AB1, CD2 toolong,x,EF3"), (std::vector<std::string> {"AB1", "CD2", "EF3"}));
  std::string many;
  // Gives P10 to P29, twenty valid prefixes, to show that the list is cut at its capacity.
  for (int i = 0; i < 20; ++i) many += "P" + std::to_string(10 + i) + ",";
  EXPECT_EQ(ParseExcludedSerialPrefixes(many).size(), kExcludedSerialPrefixCount);
  client_->QELOnDetach(0);
  EXPECT_FALSE(IsMeterAttachedMode34(client_.get()));
  EXPECT_FALSE(IsMeterSerialNotExcluded(client_.get(), {}));
}

TEST_F(LinkInFileMode, CopyOutSaysWhetherAResultIsReady) {
  attach(kMeterTypeCurrent);
  auto copy = std::make_unique<DeviceObject>();
  record_->PublishState(kStateResultReady);
  EXPECT_TRUE(CopyOutDeviceObject(client_.get(), copy.get()));
  EXPECT_STREQ(copy->serial, record_->serial);
  // The return value follows the record's state: the same two objects give true with a result
  // ready and false during a read.
  record_->PublishState(kStateReading);
  EXPECT_FALSE(CopyOutDeviceObject(client_.get(), copy.get()));
  EXPECT_FALSE(CopyOutDeviceObject(client_.get(), nullptr));
  EXPECT_FALSE(CopyOutDeviceObject(nullptr, copy.get()));
}

// The answer to a meter's prompt goes to the followed meter as a private
// message: length 8, command 8, the meter's server reference, 3, answer.
TEST(MeterPromptAnswer, GoesToTheFollowedMeterOnly) {
  using namespace qelclienttest;
  LogCapture log;
  ProgramFolder folder {"prompt_answer"};
  FakeServer server;
  // The client finds the server through the port published in its program folder, so this has to
  // come before startClient.
  folder.publishPort(server.port());
  auto record = std::make_unique<DeviceObject>();
  TVQELClient client(record.get());
  client.setProgramFolder(folder.folder());
  client.startClient(0);
  auto peer = server.accept();
  ASSERT_TRUE(peer);
  peer->acceptLogin({encodeMeterAttach(0xC000, "QT-1")});
  std::optional<Frame> connect = peer->read();
  ASSERT_TRUE(connect);
  EXPECT_EQ(connect->code, kServerCmmdConnectReq);

  // The connect request has gone out but has no answer yet, so there is no followed meter to send
  // to.
  SendMeterPromptAnswer(&client, 1);  // not connected yet: nothing is sent
  EXPECT_TRUE(peer->quiet());

  ASSERT_TRUE(peer->send(encodeConnectRsp(0xC000, 2, 0)));
  // This client works with a real connection in the background, so the test has to wait for the
  // connect answer to take effect before it sends.
  ASSERT_TRUE(RecordingClient::waitUntil([&] { return client.hasConnectedMeter(); }));
  // Takes the read request off the connection first; otherwise it would be mistaken for the
  // prompt's answer below.
  std::optional<Frame> read = peer->read();  // the full read it asks for
  ASSERT_TRUE(read);
  SendMeterPromptAnswer(&client, 1);
  std::optional<Frame> answer = peer->read();
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->length, 8u);
  EXPECT_EQ(answer->code, kServerCmmdPrivData);
  // Three 16-bit values, low byte first: the reference 0xC000 as 00 C0, then 3, then the answer 1.
  EXPECT_EQ(answer->payload, (Bytes {0x00, 0xC0, 3, 0, 1, 0}));
  // The peer was declared after the client and is destroyed before it, so the client is stopped
  // while its connection still exists.
  client.stopClient();
}

}  // namespace
