// QELClient against a scripted fake server on loopback: login, the
// dispatcher from frame bytes to callbacks, the record stream, the gathered
// write, the copy-in and copy-out iterators, the request limits, and the
// connection thread's reconnects.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "client/qelclient/qel_client.h"
#include "client/qelclient/tests/client_test_support.h"
#include "server/common/tests/own_user.h"
#include "server/common/qel_records.h"

using namespace qelclienttest;
using namespace std::chrono_literals;

namespace {

// The tests here play the server by hand: a fake listener's port is written to a temporary program
// folder, the client reads it there, connects and logs in, and the test answers with raw frames.
// The client handles frames on its own connection thread and records each callback as a line of
// text, so a test must wait for a line or a state before it looks at results. A session runs in
// the order login, attach, connect, read, and only then copy-out or a gathered write. To show that
// a frame causes no callback, a marker frame with a known callback is sent after it. The file mode
// tests use no socket at all and get their callbacks before the call returns.
Bytes keyBytes(const ClientKey& key) { return Bytes(key.begin(), key.end()); }

// Encodes one record alone, with its own size and type header but without the serverRef and the
// frame header, so that a test can cut or alter the bytes before it frames them.
template <class R>
Bytes recordBytes(const R& r) {
  Bytes b;
  appendMeterRecord(b, r);
  return b;
}

// Puts one record behind its serverRef in a complete frame, ready for Peer::send. The reads in
// these tests carry one record per frame.
template <class R>
Bytes dataFrame(uint16_t serverRef, const R& r) {
  return encodeMeterData(serverRef, recordBytes(r));
}

// A small meter read: the records in the order the server sends them.
struct SampleRead {
  MeterTop top {};
  MeterSecond second {};
  std::vector<MeterResult> results;
  std::vector<MeterTag> tags;
  std::vector<MeterReminder> reminders;
  std::vector<MeterTagTable> tables;

  // Only the number of results can be chosen; there are always two tags, three reminders and one
  // tag table. Tests count on these numbers, for instance when they work out the size of a written
  // frame.
  explicit SampleRead(uint32_t resultCount = 3) {
    setRecordText(top.serial, "QT-0042");
    top.meterType = 1;
    top.year = 24;
    top.month = 5;
    top.day = 6;
    top.hour = 7;
    top.minute = 8;
    setRecordText(second.patientName1, "Ada");
    for (uint32_t i = 0; i < resultCount; ++i) {
      MeterResult r {};
      // The default of three results gives the record numbers 100, 101 and 102, which shows a test
      // both that no result is missing and that their order was kept.
      r.recordNumber = static_cast<uint16_t>(100 + i);
      r.setU16At(24, static_cast<uint16_t>(90 + i));
      results.push_back(r);
    }
    for (uint16_t i = 0; i < 2; ++i) {
      MeterTag t {};
      // The tags name table 3, and the one tag table below has the same number; the copy-out test
      // expects hasTagKey to find 3 and not 4.
      t.tagTable = 3;
      t.tagNumber = static_cast<uint16_t>(i + 1);
      setRecordText(t.text, i ? "Lunch" : "Sport");
      tags.push_back(t);
    }
    for (uint8_t i = 0; i < 3; ++i) {
      MeterReminder r {};
      r.order = i;
      r.type = 1;
      r.hour = static_cast<uint8_t>(8 + i);
      reminders.push_back(r);
    }
    MeterTagTable table {};
    table.tableNumber = 3;
    tables.push_back(table);
    // The MeterTop states what follows.
    top.resultCount = resultCount;
    // The counts are taken from the vectors, so they agree with what frames() sends when records
    // are added above. By default they are 3 results, 2 tags, 3 reminders and 1 tag table.
    top.tagCount = static_cast<uint16_t>(tags.size());
    top.reminderCount = static_cast<uint16_t>(reminders.size());
    top.tagTableCount = static_cast<uint16_t>(tables.size());
  }

  // MeterTop has to go first, because the client starts its counts again from it, and the read
  // answer has to go last, because it is what brings the sync callback. A default sample makes 12
  // frames: two single records, 3 results, 2 tags, 3 reminders, 1 table and the answer.
  std::vector<Bytes> frames(uint16_t serverRef) const {
    std::vector<Bytes> f {dataFrame(serverRef, top), dataFrame(serverRef, second)};
    for (const auto& r : results) f.push_back(dataFrame(serverRef, r));
    for (const auto& r : tags) f.push_back(dataFrame(serverRef, r));
    for (const auto& r : reminders) f.push_back(dataFrame(serverRef, r));
    for (const auto& r : tables) f.push_back(dataFrame(serverRef, r));
    f.push_back(encodeReadMeterRsp(serverRef));
    return f;
  }
};

// Fixture with one client and one fake server. The client is created but not started, so a test
// can still choose its key, and each test starts it itself or through startAndLogin.
class ClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The port is published before the client is started, so its first attempt already goes to the
    // fake server.
    folder_.publishPort(server_.port());
    client_ = std::make_unique<RecordingClient>(folder_.folder());
  }

  // Starts the client and answers its login with the attach frames.
  std::unique_ptr<Peer> startAndLogin(const std::vector<Bytes>& attaches = {}) {
    client_->startClient(0);
    auto peer = server_.accept();
    EXPECT_TRUE(peer);
    // The expectation above only records a failure and goes on, so a missing connection must
    // return here before it is used. Callers check for null in turn.
    if (!peer) return nullptr;
    // The attach frames go out ahead of the login answer. Once isLoggedIn turns true, the attaches
    // have been handled too, and slots are filled in the order of the list.
    peer->acceptLogin(attaches);
    EXPECT_TRUE(RecordingClient::waitUntil([&] { return client_->isLoggedIn(); }));
    return peer;
  }

  // A frame after which the client has handled everything sent before it:
  // a firmware progress for a device no slot holds.
  static Bytes marker() { return encodeProgress(kClientCmmdFirmwareProgress, 0xC0FF, 0x77); }
  // The line the marker leaves behind: 12288 is the clientRef passed on for a device that no slot
  // holds, 0 says not done, and 119 is the 0x77 sent as progress. A test that sent the same
  // progress itself would end the wait too early.
  static constexpr const char* kMarkerLine = "firmware 12288 0 119";

  // Sends the frames and then the marker; returns the events they caused.
  std::vector<std::string> exchange(Peer& peer, const std::vector<Bytes>& frames) {
    // Clears older lines first. A marker line left from an earlier exchange would satisfy the wait
    // below at once, and older events would be counted as caused by these frames.
    client_->takeEvents();
    for (const Bytes& f : frames) peer.send(f);
    // Frames on one connection are handled in order, so when the marker's line appears, the
    // callbacks of the frames before it are already recorded. That makes an empty result a real
    // answer and not just a wait that was too short.
    peer.send(marker());
    EXPECT_TRUE(client_->waitFor(kMarkerLine));
    auto events = client_->takeEvents();
    // Cuts the marker and whatever follows it. If the wait timed out and there is no marker, the
    // range is empty and the events stay as they are.
    events.erase(std::find(events.begin(), events.end(), kMarkerLine), events.end());
    return events;
  }

  // Connects slot 0 (serverRef 0xC000) and reads the sample into it.
  void connectAndRead(Peer& peer, const SampleRead& read) {
    // The request is sent with the read-only key, yet the answer below grants write access: the
    // fake server decides the mode, and the client reports what the answer says. Each request is
    // taken off the socket before it is answered, so the test's next read sees the next request.
    ASSERT_EQ(client_->connectDevice(0, testKeys().readOnlyKey), 0);
    auto req = peer.read();
    ASSERT_TRUE(req);
    EXPECT_EQ(req->code, kServerCmmdConnectReq);
    peer.send(encodeConnectRsp(0xC000, kConnectWriteAccess, 1));
    ASSERT_TRUE(client_->waitFor("connect 0 2"));
    ASSERT_EQ(client_->readMeterData(0), 0);
    auto rd = peer.read();
    ASSERT_TRUE(rd);
    EXPECT_EQ(rd->code, kServerCmmdReadMeterData);
    for (const Bytes& f : read.frames(0xC000)) peer.send(f);
    // waitFor searches all lines since the last takeEvents. A test that reads a second time has to
    // clear the events first, or the first read's line ends this wait before the new records have
    // arrived.
    ASSERT_TRUE(client_->waitFor("sync 0 0"));
  }

  LogCapture log_;
  ProgramFolder folder_;
  FakeServer server_;
  std::unique_ptr<RecordingClient> client_;
};

// ---------------------------------------------------------------------------
// Login

TEST_F(ClientTest, LoginPresentsTheKeyFromTheKeysFileAndFollowsTheAttachList) {
  client_->startClient(0);
  auto peer = server_.accept();
  ASSERT_TRUE(peer);
  Frame login = peer->acceptLogin({encodeMeterAttach(0xC000, "QT-0042"), encodeMeterAttach(0xC001)}, false,
                                  "6f1c2b0e-8d7a-4c3b-9a55-0123456789ab");
  // Two bytes of code and eight bytes of key make 10; the length field does not count its own four
  // bytes.
  EXPECT_EQ(login.length, 10u);
  EXPECT_EQ(login.payload, keyBytes(testKeys().readWriteKey));
  ASSERT_TRUE(RecordingClient::waitUntil([&] { return client_->isLoggedIn(); }));
  // The two lines can be compared without a further wait, because the attach frames were sent
  // before the login answer that was just waited for.
  EXPECT_EQ(client_->events(), (std::vector<std::string> {"attach 0 QT-0042", "attach 1"}));
  EXPECT_EQ(client_->serverIdentity(), "6f1c2b0e-8d7a-4c3b-9a55-0123456789ab");
  EXPECT_FALSE(client_->getServerAutoLaunch());
  EXPECT_EQ(client_->getServerRef(0), 0xC000);
  EXPECT_EQ(client_->getServerRef(1), 0xC001);
  EXPECT_EQ(client_->getServerRef(2), kNoServerRef);
  EXPECT_EQ(client_->getClientRef(0xC001), 1);
  EXPECT_EQ(client_->getClientRef(0xC009), kNoClientRef);
  // The key's bytes never reach the log.
  EXPECT_EQ(log_.text().find("11 12 13 14"), std::string::npos);
}

TEST_F(ClientTest, TheLaunchKeyKindIsReadFromTheKeysFile) {
  // The kind is set before the start, since the login goes out as soon as the connection stands.
  // Without this call the client presents the read-write key, as the test above shows.
  client_->setClientKeyKind(ClientKeyKind::Launch);
  client_->startClient(0);
  auto peer = server_.accept();
  ASSERT_TRUE(peer);
  Frame login = peer->acceptLogin();
  EXPECT_EQ(login.payload, keyBytes(testKeys().launchKey));
}

TEST_F(ClientTest, ARefusedLoginLeavesTheClientConnectedAndLoggedOut) {
  client_->startClient(0);
  auto peer = server_.accept();
  ASSERT_TRUE(peer);
  // Takes the login off the socket by hand, because acceptLogin would also send an accepted
  // answer.
  ASSERT_TRUE(peer->read());
  // The refusal brings no callback, and the marker's arrival already shows that the client still
  // reads this connection. The quiet check further down shows that it does not repeat its login
  // either.
  EXPECT_TRUE(exchange(*peer, {encodeLoginRefused()}).empty());
  EXPECT_FALSE(client_->isLoggedIn());
  EXPECT_TRUE(peer->quiet());
  // Still connected: an accepted answer on the same connection logs in.
  peer->send(encodeLoginAccepted("id", true));
  EXPECT_TRUE(RecordingClient::waitUntil([&] { return client_->isLoggedIn(); }));
  EXPECT_TRUE(client_->getServerAutoLaunch());
}

// ---------------------------------------------------------------------------
// Dispatcher: frames to callbacks

TEST(ClientDispatcher, FramesBecomeCallbacks) {
  // One case: frames sent after a login that put 0xC000 in slot 0 and 0xC001 in slot 1, and the
  // lines they must cause, in order and without the marker. An empty list means the frames are
  // dropped and the connection stays open.
  struct Case {
    const char* name;
    std::vector<Bytes> frames;
    std::vector<std::string> expected;
  };
  // Numbers in the expected lines follow the field widths. A connect result is an unsigned 16-bit
  // value, so refusals show as 65534 and 65533. Progress and done values keep one byte, so -1
  // becomes 255 and 0x1FF becomes 255 as well. In the hand-made payloads the low byte comes first:
  // 0x00, 0xC0 is serverRef 0xC000. Slots 0 and 1 are taken at login, so in the attach case 0xC002
  // to 0xC004 get slots 2 to 4 and 0xC005 gets none.
  const std::vector<Case> cases = {
      {"connect refused: no such device", {encodeConnectRsp(0xC000, kConnectNoDevice, 1)}, {"connect 0 65534"}},
      {"connect refused: key", {encodeConnectRsp(0xC001, kConnectKeyRefused, 1)}, {"connect 1 65533"}},
      {"connect answer for a device no slot holds", {encodeConnectRsp(0xC005, kConnectWriteAccess, 1)}, {}},
      {"connect answer without auto-launch field", {rawFrame(6, kClientCmmdConnectRsp, {0x00, 0xC0, 1, 0})},
       {"connect 0 1"}},
      {"firmware done with -1", {encodeDone(kClientCmmdFirmwareDone, 0xC000, -1)}, {"firmware 0 1 255"}},
      {"firmware progress", {encodeProgress(kClientCmmdFirmwareProgress, 0xC001, 40)}, {"firmware 1 0 40"}},
      {"firmware progress of an unknown device", {encodeProgress(kClientCmmdFirmwareProgress, 0xC009, 5)},
       {"firmware 12288 0 5"}},
      {"ISO progress and done",
       {encodeProgress(kClientCmmdISOProgress, 0xC001, 10), encodeDone(kClientCmmdISODone, 0xC001, 0)},
       {"iso 1 0 10", "iso 1 1 0"}},
      {"progress value above a byte keeps its low byte", {encodeProgress(kClientCmmdISOProgress, 0xC000, 0x1FF)},
       {"iso 0 0 255"}},
      {"private data, sub-code first", {encodeMeterState(0xC001, kMeterStateWriteFinished)},
       {"priv 1 03 40 02 00"}},
      {"private data of an unknown device", {encodeMeterState(0xC007, 1)}, {}},
      {"read answer", {encodeReadMeterRsp(0xC000)}, {"sync 0 0"}},
      {"read answer of an unknown device", {encodeReadMeterRsp(0xC003)}, {}},
      {"detach frees the slot for the next attach",
       {encodeMeterDetach(0xC000), encodeMeterAttach(0xC002)},
       {"detach 0", "attach 0"}},
      {"detach of an unknown device", {encodeMeterDetach(0xC00A)}, {}},
      {"attaches fill slots 0 to 4, a sixth meter finds the table full",
       {encodeMeterAttach(0xC002), encodeMeterAttach(0xC003, "S3"), encodeMeterAttach(0xC004),
        encodeMeterAttach(0xC005)},
       {"attach 2", "attach 3 S3", "attach 4"}},
      {"write answer of a slot never read", {encodeWriteMeterRsp(0xC000, kMeterTopRecord, 0)}, {}},
      {"write answer with a bad length", {rawFrame(9, kClientCmmdWriteMeterRsp, {0, 0xC0, 1, 0, 0, 0, 0})}, {}},
      {"text and unknown codes", {rawFrame(7, kQelCmmdText, {'h', 'e', 'l', 'l', 'o'}), rawFrame(2, 0x4444, {})},
       {}},
      {"server state", {encodeNewServerState(false)}, {}},
  };
  // Each case gets its own folder, server and client, because a detach or attach in one case would
  // change the slots that the next one expects.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LogCapture log;
    ProgramFolder folder;
    FakeServer server;
    folder.publishPort(server.port());
    RecordingClient client(folder.folder());
    client.startClient(0);
    auto peer = server.accept();
    ASSERT_TRUE(peer);
    peer->acceptLogin({encodeMeterAttach(0xC000, "QT-A"), encodeMeterAttach(0xC001)});
    ASSERT_TRUE(client.waitFor("attach 1"));
    // The login answer follows the attach frames, so both waits are needed before the events are
    // cleared; from here on only the case's own frames can add lines.
    ASSERT_TRUE(RecordingClient::waitUntil([&] { return client.isLoggedIn(); }));
    client.takeEvents();
    for (const Bytes& f : c.frames) peer->send(f);
    peer->send(encodeProgress(kClientCmmdFirmwareProgress, 0xC0FF, 0x77));
    ASSERT_TRUE(client.waitFor("firmware 12288 0 119"));
    auto events = client.takeEvents();
    // The marker was sent last, so its line is the last one. The wait above must have succeeded
    // for this to remove the right line and to have a line to remove.
    events.pop_back();
    EXPECT_EQ(events, c.expected);
  }
}

TEST_F(ClientTest, ConnectAnswerCarriesTheMetersAutoLaunchAndServerStateFollowsTheServer) {
  auto peer = startAndLogin({encodeMeterAttach(0xC000)});
  ASSERT_TRUE(peer);
  EXPECT_TRUE(client_->getServerAutoLaunch());
  // The meter's flag and the server's flag are turned off together and then on again. Seeing both
  // directions rules out that a getter merely returns its starting value. The events do not matter
  // here; exchange is used for its wait.
  exchange(*peer, {encodeConnectRsp(0xC000, kConnectReadAccess, 0), encodeNewServerState(false)});
  EXPECT_FALSE(client_->getMeterAutoLaunch(0));
  EXPECT_FALSE(client_->getServerAutoLaunch());
  exchange(*peer, {encodeConnectRsp(0xC000, kConnectReadAccess, 1), encodeNewServerState(true)});
  EXPECT_TRUE(client_->getMeterAutoLaunch(0));
  EXPECT_TRUE(client_->getServerAutoLaunch());
}

// Frames too short for their fields, or beyond the client's limit, end the
// connection; the client connects and logs in again, and nothing else
// happens.
TEST(ClientProtocolErrors, EndTheConnectionAndTheClientConnectsAgain) {
  // One case: a single frame that must make the client close the connection, sent after a login
  // with one meter in slot 0.
  struct Case {
    const char* name;
    Bytes frame;
  };
  // The lengths sit just beside valid ones. A connect answer may be 6 bytes long (code, serverRef,
  // result) or carry a two-byte auto-launch field, so 4 and 7 end the connection while the 6 in
  // the table above is accepted. A frame must hold at least its two-byte code, so a length of 1
  // fails. The last case sends a header alone: the client has to act on the length field without
  // waiting for the payload.
  const std::vector<Case> cases = {
      {"connect answer without its result", rawFrame(4, kClientCmmdConnectRsp, {0x00, 0xC0})},
      {"connect answer with half an auto-launch field", rawFrame(7, kClientCmmdConnectRsp, {0, 0xC0, 1, 0, 1})},
      {"accepted login without the identity", rawFrame(12, kClientCmmdLoginRsp, {0, 0, 'i', 'd', 0, 0, 0, 0, 0, 0})},
      {"read answer without its status", rawFrame(4, kClientCmmdReadMeterRsp, {0x00, 0xC0})},
      {"write answer cut short", rawFrame(6, kClientCmmdWriteMeterRsp, {0x00, 0xC0, 1, 0})},
      {"record frame shorter than a record header", rawFrame(7, kClientCmmdSendMeterData, {0x00, 0xC0, 6, 0, 1})},
      {"private data without its sub-code", rawFrame(4, kClientCmmdPrivData, {0x00, 0xC0})},
      {"progress without its value", rawFrame(4, kClientCmmdFirmwareDone, {0x00, 0xC0})},
      {"attach without its serverRef", rawFrame(2, kClientCmmdMeterAttach, {})},
      {"length field below the code", rawFrame(1, 0, {0})},
      {"length field above the client's limit", rawFrame(kClientMaxReceiveLength + 1, kClientCmmdSendMeterData, {})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LogCapture log;
    ProgramFolder folder;
    FakeServer server;
    folder.publishPort(server.port());
    RecordingClient client(folder.folder());
    client.startClient(0);
    auto peer = server.accept();
    ASSERT_TRUE(peer);
    peer->acceptLogin({encodeMeterAttach(0xC000)});
    ASSERT_TRUE(RecordingClient::waitUntil([&] { return client.isLoggedIn(); }));
    ASSERT_TRUE(client.waitFor("attach 0"));
    client.takeEvents();
    peer->send(c.frame);
    EXPECT_TRUE(peer->closedByClient());
    // The listener is still open on the same port, so the client's next attempt lands here without
    // any help from the test.
    auto again = server.accept();
    ASSERT_TRUE(again);
    // The login is read but not answered. An accepted login with attach frames would add lines to
    // the events, which are compared as a whole below.
    auto login = again->read();
    ASSERT_TRUE(login);
    EXPECT_EQ(login->code, kServerCmmdLogin);
    // The meter the client followed went with the connection.
    EXPECT_EQ(client.events(), std::vector<std::string> {"detach 0"});
  }
}

// ---------------------------------------------------------------------------
// Record stream and copy-out

TEST_F(ClientTest, AReadFillsTheSlotAndTheIteratorsGiveBackEveryRecord) {
  auto peer = startAndLogin({encodeMeterAttach(0xC000)});
  ASSERT_TRUE(peer);
  SampleRead read(3);
  connectAndRead(*peer, read);
  // Twelve frames arrive, but the whole read brings one update and one sync line, with the update
  // first; single records do not call back.
  EXPECT_EQ(client_->events(), (std::vector<std::string> {"attach 0", "connect 0 2", "update 0 4", "sync 0 0"}));

  MeterTop top {};
  ASSERT_EQ(client_->copyOutMeterTop(0, &top), 0);
  EXPECT_EQ(recordText(top.serial), "QT-0042");
  EXPECT_EQ(top.resultCount, 3u);
  EXPECT_EQ(top.tagTableCount, 1);
  MeterSecond second {};
  ASSERT_EQ(client_->copyOutMeterSecond(0, &second), 0);
  EXPECT_EQ(recordText(second.patientName1), "Ada");

  MeterResult r {};
  std::vector<uint16_t> numbers;
  // The first call starts at the beginning and the next calls move on; any result other than 0
  // ends the loop, so a record is used only after a call that filled it.
  for (int rc = client_->copyOutFirstResult(0, &r); rc == 0; rc = client_->copyOutNextResult(0, &r))
    numbers.push_back(r.recordNumber);
  EXPECT_EQ(numbers, (std::vector<uint16_t> {100, 101, 102}));
  // Asking again after the end gives the same answer and does not start over.
  EXPECT_EQ(client_->copyOutNextResult(0, &r), kQelNoMore);

  MeterTag t {};
  std::vector<std::string> tags;
  for (int rc = client_->copyOutFirstTag(0, &t); rc == 0; rc = client_->copyOutNextTag(0, &t))
    tags.emplace_back(recordText(t.text));
  EXPECT_EQ(tags, (std::vector<std::string> {"Sport", "Lunch"}));

  MeterReminder m {};
  int reminders = 0;
  for (int rc = client_->copyOutFirstReminder(0, &m); rc == 0; rc = client_->copyOutNextReminder(0, &m)) ++reminders;
  EXPECT_EQ(reminders, 3);

  MeterEvent e {};
  // The sample has no events, so even the first call reports the end. An empty list is not an
  // error of another kind.
  EXPECT_EQ(client_->copyOutFirstEvent(0, &e), kQelNoMore);
  EXPECT_TRUE(client_->hasTagKey(0, 3));
  EXPECT_FALSE(client_->hasTagKey(0, 4));

  // A second read starts the counts again from the new MeterTop.
  SampleRead again(1);
  ASSERT_EQ(client_->readMeterData(0), 0);
  ASSERT_TRUE(peer->read());
  // Without this the wait below would match the first read's line and the copy-out could still see
  // the old counts.
  client_->takeEvents();
  for (const Bytes& f : again.frames(0xC000)) peer->send(f);
  ASSERT_TRUE(client_->waitFor("sync 0 0"));
  ASSERT_EQ(client_->copyOutMeterTop(0, &top), 0);
  // If the counts had gone on from the first read, this would be 4.
  EXPECT_EQ(top.resultCount, 1u);
}

TEST_F(ClientTest, RecordsThatDisagreeWithTheirFrameOrOverflowAreDropped) {
  auto peer = startAndLogin({encodeMeterAttach(0xC000)});
  ASSERT_TRUE(peer);
  SampleRead read(2);
  connectAndRead(*peer, read);

  MeterResult extra {};
  extra.recordNumber = 555;
  Bytes rec = recordBytes(extra);
  // The record's size field says 118, the frame carries 60 bytes of it.
  Bytes cut(rec.begin(), rec.begin() + 60);
  // The serverRef 0xC000, low byte first, as it stands before the record in a data frame. With the
  // 60 bytes of record and the code, the frame length is 64, so the frame itself is consistent and
  // only the record disagrees with it.
  Bytes payload {0x00, 0xC0};
  payload.insert(payload.end(), cut.begin(), cut.end());
  // A record whose size field (200) is larger than the frame.
  Bytes longer = rec;
  // The size field starts the record with its low byte. The real size of 118 fits in that byte, so
  // changing it alone makes the field read 200 while the frame still carries 118 bytes.
  longer[0] = 200;
  Bytes payload2 {0x00, 0xC0};
  payload2.insert(payload2.end(), longer.begin(), longer.end());
  // A reminder beyond the twelve a slot holds.
  std::vector<Bytes> frames {rawFrame(static_cast<uint32_t>(payload.size() + 2), kClientCmmdSendMeterData, payload),
                             rawFrame(static_cast<uint32_t>(payload2.size() + 2), kClientCmmdSendMeterData, payload2)};
  // The slot already holds the sample's three reminders, so nine of these twelve fit and the last
  // three are dropped. That gives the count of 12 and the three overflow lines checked below.
  for (int i = 0; i < 12; ++i) frames.push_back(dataFrame(0xC000, MeterReminder {}));
  // Neither the dropped records nor the reminders that were stored bring a callback, and the
  // marker shows that the connection outlived the faulty frames.
  EXPECT_TRUE(exchange(*peer, frames).empty());

  MeterTop top {};
  ASSERT_EQ(client_->copyOutMeterTop(0, &top), 0);
  EXPECT_EQ(top.resultCount, 2u);
  EXPECT_EQ(top.reminderCount, 12);
  EXPECT_EQ(log_.count("kClientCmmdSendMeterData length error"), 2u);
  EXPECT_EQ(log_.count("Reminder Record Count overflow 12"), 3u);
}

TEST_F(ClientTest, ADateUpdateChangesOnlyTheClockAndKeepsTheCounts) {
  auto peer = startAndLogin({encodeMeterAttach(0xC000)});
  ASSERT_TRUE(peer);
  SampleRead read(3);
  connectAndRead(*peer, read);

  MeterTop update = read.top;
  update.changeMap = kTopChangeDateTime;
  update.year = 25;
  update.month = 12;
  update.day = 31;
  update.hour = 23;
  update.minute = 59;
  // The zero count and the other serial are bait: the change map names only the date and time, so
  // a client that copied the whole record would lose its three results and its serial here.
  update.resultCount = 0;
  setRecordText(update.serial, "OTHER");
  EXPECT_EQ(exchange(*peer, {dataFrame(0xC000, update)}), std::vector<std::string> {"update 0 2"});

  MeterTop top {};
  ASSERT_EQ(client_->copyOutMeterTop(0, &top), 0);
  EXPECT_EQ(top.year, 25);
  EXPECT_EQ(top.month, 12);
  EXPECT_EQ(top.day, 31);
  EXPECT_EQ(top.hour, 23);
  EXPECT_EQ(top.minute, 59);
  EXPECT_EQ(top.resultCount, 3u);
  EXPECT_EQ(recordText(top.serial), "QT-0042");
  // The change map describes the update and is not kept in the slot. A mark left here would make
  // the next sync write the MeterTop back to the meter.
  EXPECT_EQ(top.changeMap, 0u);
}

// ---------------------------------------------------------------------------
// Gathered write

TEST_F(ClientTest, SyncSendsOnlyTheMarkedRecordsInOneFrameAndCompletesOnce) {
  auto peer = startAndLogin({encodeMeterAttach(0xC000)});
  ASSERT_TRUE(peer);
  SampleRead read(2);
  connectAndRead(*peer, read);

  // The reminder change word alone: MeterSecond and every reminder, no tags.
  MeterSecond second {};
  ASSERT_EQ(client_->copyOutMeterSecond(0, &second), 0);
  second.changeWord = kSecondChangeReminders;
  ASSERT_EQ(client_->copyInMeterSecond(0, &second), 0);
  MeterReminder r {};
  r.hour = 6;
  r.changeMark = 1;
  // Copying in the first reminder starts that list again, so after these two calls the slot counts
  // two reminders and not the three that were read. The frame below therefore holds two.
  ASSERT_EQ(client_->copyInFirstReminder(0, &r), 0);
  r.hour = 7;
  ASSERT_EQ(client_->copyInNextReminder(0, &r), 0);
  client_->takeEvents();
  ASSERT_EQ(client_->syncQELMeterData(0, 0), 0);

  auto w = peer->read();
  ASSERT_TRUE(w);
  EXPECT_EQ(w->code, kServerCmmdWriteMeterData);
  EXPECT_EQ(w->u16(0), 0xC000);
  // The serverRef, the MeterSecond and two reminders. MeterTop is absent because its change map is
  // zero, and the tags because their bit in the change word is not set.
  ASSERT_EQ(w->payload.size(), 2u + kMeterSecondSize + 2u * kMeterReminderSize);
  EXPECT_EQ(w->length, w->payload.size() + 2);
  MeterSecond sent {};
  ASSERT_TRUE(decodeMeterRecord(std::span<const uint8_t>(w->payload).subspan(2, kMeterSecondSize), &sent));
  EXPECT_EQ(sent.changeWord, kSecondChangeReminders);
  EXPECT_EQ(recordText(sent.patientName1), "Ada");
  MeterReminder sentReminder {};
  // The second reminder lies behind the serverRef, the MeterSecond and the first reminder.
  // Checking this one shows that the records follow each other without gaps.
  ASSERT_TRUE(decodeMeterRecord(
      std::span<const uint8_t>(w->payload).subspan(2 + kMeterSecondSize + kMeterReminderSize, kMeterReminderSize),
      &sentReminder));
  EXPECT_EQ(sentReminder.hour, 7);
  EXPECT_EQ(sentReminder.changeMark, 1);

  // The answers clear the marks type by type; one completion comes after
  // the last, with the failure of that last answer.
  EXPECT_TRUE(exchange(*peer, {encodeWriteMeterRsp(0xC000, kMeterSecondRecord, 0)}).empty());
  // The status of -1 travels as 16 bits and reaches the callback unsigned, hence 65535.
  EXPECT_EQ(exchange(*peer, {encodeWriteMeterRsp(0xC000, kMeterReminderRecord, -1)}),
            std::vector<std::string> {"sync 0 65535"});
}

TEST_F(ClientTest, AWriteOfUnmarkedRemindersStillCompletesOnlyAfterItsLastAnswer) {
  auto peer = startAndLogin({encodeMeterAttach(0xC000)});
  ASSERT_TRUE(peer);
  SampleRead read(1);
  connectAndRead(*peer, read);
  MeterTop top {};
  ASSERT_EQ(client_->copyOutMeterTop(0, &top), 0);
  top.changeMap = kTopChangeClockType;
  ASSERT_EQ(client_->copyInMeterTop(0, &top), 0);
  MeterSecond second {};
  ASSERT_EQ(client_->copyOutMeterSecond(0, &second), 0);
  // The change word alone decides that reminders and tags are sent. The reminders still have the
  // zero change mark they were read with, and all three go out.
  second.changeWord = kSecondChangeReminders | kSecondChangeTags;
  ASSERT_EQ(client_->copyInMeterSecond(0, &second), 0);
  ASSERT_EQ(client_->syncQELMeterData(0, 0), 0);
  auto w = peer->read();
  ASSERT_TRUE(w);
  // MeterTop, MeterSecond, the three reminders, then the two tags.
  EXPECT_EQ(w->payload.size(), 2u + kMeterTopSize + kMeterSecondSize + 3u * kMeterReminderSize + 2u * kMeterTagSize);
  // Skips the serverRef and the two records before it, then two more bytes for the size field, to
  // reach the type field of the first reminder.
  EXPECT_EQ(w->u16(2 + kMeterTopSize + kMeterSecondSize + 2), kMeterReminderRecord);
  EXPECT_EQ(w->u16(2 + kMeterTopSize + kMeterSecondSize + 3 * kMeterReminderSize + 2), kMeterTagRecord);

  // The tag answer is sent ahead of the reminder answer, although the reminders came first in the
  // frame. The client must track which types are still open and not simply wait for the last type
  // it sent.
  EXPECT_TRUE(exchange(*peer, {encodeWriteMeterRsp(0xC000, kMeterTopRecord, 0),
                               encodeWriteMeterRsp(0xC000, kMeterSecondRecord, 0),
                               encodeWriteMeterRsp(0xC000, kMeterTagRecord, 0)})
                  .empty());
  EXPECT_EQ(exchange(*peer, {encodeWriteMeterRsp(0xC000, kMeterReminderRecord, 0)}),
            std::vector<std::string> {"sync 0 0"});
}

TEST_F(ClientTest, SyncReadsFirstAndAnswersAtOnceWhenNothingChanged) {
  auto peer = startAndLogin({encodeMeterAttach(0xC000)});
  ASSERT_TRUE(peer);
  // Not read yet: a read request, not a write.
  ASSERT_EQ(client_->syncQELMeterData(0, 0), 0);
  auto f = peer->read();
  ASSERT_TRUE(f);
  EXPECT_EQ(f->code, kServerCmmdReadMeterData);
  EXPECT_EQ(f->payload, (Bytes {0x00, 0xC0}));

  SampleRead read(1);
  connectAndRead(*peer, read);
  client_->takeEvents();
  // Nothing marked: the completion comes before the call returns.
  ASSERT_EQ(client_->syncQELMeterData(0, 0), 0);
  // The events are taken without a wait, so this passes only if the callback ran inside the call.
  EXPECT_EQ(client_->takeEvents(), std::vector<std::string> {"sync 0 0"});
  EXPECT_TRUE(peer->quiet());
  // A sync mode asks for a read that carries it.
  ASSERT_EQ(client_->syncQELMeterData(0, 3), 0);
  f = peer->read();
  ASSERT_TRUE(f);
  EXPECT_EQ(f->code, kServerCmmdReadMeterData);
  EXPECT_EQ(f->payload, (Bytes {0x00, 0xC0, 3, 0}));
}

// ---------------------------------------------------------------------------
// Requests: frames and limits

TEST_F(ClientTest, RequestsSendWholeFramesAndRefuseOversizedPayloads) {
  auto peer = startAndLogin({encodeMeterAttach(0xC000), encodeMeterAttach(0xC001)});
  ASSERT_TRUE(peer);

  // One request and the exact bytes it must put on the wire, from the length field to the last
  // payload byte.
  struct Sent {
    const char* name;
    std::function<int()> request;
    Bytes expected;  // whole frame
  };
  // The largest private data that is accepted: with the two-byte serverRef it makes a payload of
  // 9993 bytes. One byte more gives 9994, which is refused further down both as private data and
  // as a plain command payload.
  Bytes priv(9991, 0x5A);
  // About twice the plain limit; a firmware image is expected to pass as one frame all the same.
  Bytes image(20000, 0xA5);
  const std::vector<Sent> sent = {
      {"connect with the given key", [&] { return client_->connectDevice(1, testKeys().readOnlyKey); },
       encodeConnectReq(0xC001, testKeys().readOnlyKey)},
      {"read", [&] { return client_->readMeterData(1); }, encodeReadMeterData(0xC001)},
      {"meter auto-launch", [&] { client_->setMeterAutoLaunch(0, true); return 0; },
       encodePrivData(0xC000, kServerPrivSetAutoLaunch, Bytes {1, 0})},
      {"server auto-launch", [&] { return client_->setServerAutoLaunch(false); }, encodeSetAutoLaunch(false)},
      {"load a file", [&] { return client_->loadQelFile("/tmp/some meter.qel"); },
       encodeLoadQelFile("/tmp/some meter.qel")},
      {"detach a file", [&] { return client_->detachQelFile(1); }, encodeDetachQelFile(0xC001)},
      {"private data of the largest size", [&] { return client_->sendPrivDataToServer(0, priv.data(), priv.size()); },
       encodeDeviceData(kServerCmmdPrivData, 0xC000, priv)},
      {"firmware image beyond the plain limit",
       [&] { return client_->sendFirmwareUpdate(0, image.data(), image.size()); },
       encodeDeviceData(kServerCmmdFirmwareUpdate, 0xC000, image)},
      {"ISO image", [&] { return client_->sendISOUpdate(1, image.data(), 10); },
       encodeDeviceData(kServerCmmdISOUpdate, 0xC001, Bytes(image.begin(), image.begin() + 10))},
      {"a slot without a meter sends the no-device reference", [&] { return client_->readMeterData(4); },
       encodeReadMeterData(kNoServerRef)},
  };
  for (const Sent& s : sent) {
    SCOPED_TRACE(s.name);
    ASSERT_EQ(s.request(), 0);
    auto f = peer->read();
    ASSERT_TRUE(f);
    // The frame is put together again from its parsed parts, so a wrong length field fails the
    // comparison just as a wrong payload does.
    EXPECT_EQ(rawFrame(f->length, f->code, f->payload), s.expected);
  }

  Bytes big(9992, 1);
  EXPECT_EQ(client_->sendPrivDataToServer(0, big.data(), big.size()), kQelTooLarge);
  Bytes bigger(9994, 1);
  EXPECT_EQ(client_->sendCmmdPayloadToServer(kQelCmmdText, bigger.data(), bigger.size()), kQelTooLarge);
  // A slot number out of range gives a different error for each kind of request. Slot 4 above is
  // in range but empty, and its request is sent with the no-device reference instead of being
  // refused.
  EXPECT_EQ(client_->sendPrivDataToServer(6, big.data(), 2), kQelNoMemory);
  EXPECT_EQ(client_->connectDevice(6, testKeys().readOnlyKey), kQelBadConnectSlot);
  EXPECT_EQ(client_->readMeterData(6), kQelBadSlot);
  EXPECT_EQ(client_->syncQELMeterData(-1, 0), kQelBadSlot);
  // None of the refused requests may leave even part of a frame on the connection, since the
  // server would take those bytes for the start of the next frame.
  EXPECT_TRUE(peer->quiet());
}

TEST(ClientRequests, NeedAStartedClient) {
  LogCapture log;
  ProgramFolder folder;
  RecordingClient client(folder.folder());
  EXPECT_EQ(client.readMeterData(0), kQelNotStarted);
  EXPECT_EQ(client.syncQELMeterData(0, 0), kQelNotStarted);
  // Not connected: the send fails.
  EXPECT_EQ(client.setServerAutoLaunch(true), kQelSendFailed);
}

// ---------------------------------------------------------------------------
// Copy-in and file mode

class FileModeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    client_ = std::make_unique<RecordingClient>(folder_.folder());
    // Allocates the arrays at their full sizes, while the counts in the MeterTop remain at zero.
    // Copy-in can therefore run up to the capacity, and copy-out finds no results until some are
    // counted.
    MeterCollection* set = allocMeterCollection(true, kFullResultCount, kFullEventCount, kFullReminderCount,
                                                kFullTagCount, kFullTagTableCount);
    ASSERT_TRUE(set);
    setRecordText(set->top->serial, "FILE-1");
    // The folder has no prefs file and no server is running; the records given here stand in for
    // both. The attach callback is made during this call.
    ASSERT_EQ(client_->startFileMode(set), 0);
  }
  LogCapture log_;
  ProgramFolder folder_;
  std::unique_ptr<RecordingClient> client_;
};

TEST_F(FileModeTest, AnswersThroughTheCallbacksWithoutAServer) {
  EXPECT_EQ(client_->takeEvents(), std::vector<std::string> {"attach 0 FILE-1"});
  EXPECT_EQ(client_->connectDevice(0, testKeys().readWriteKey), 0);
  EXPECT_EQ(client_->readMeterData(0), 0);
  EXPECT_EQ(client_->syncQELMeterData(0, 0), 0);
  // The connect mode is 1 even though the read-write key was given. The read and the sync each
  // answer with a completion of their own, and all three lines are there without a wait.
  EXPECT_EQ(client_->takeEvents(), (std::vector<std::string> {"connect 0 1", "sync 0 0", "sync 0 0"}));
  EXPECT_TRUE(client_->isFileMode());
  EXPECT_EQ(client_->startFileMode(nullptr), kQelNoRecords);
}

TEST_F(FileModeTest, CopyInStopsAtTheArraysEndAndAWrongTypeChangesNothing) {
  MeterReminder r {};
  ASSERT_EQ(client_->copyInFirstReminder(0, &r), 0);
  // The first call has filled one place and this loop fills eleven more, which makes twelve; the
  // thirteenth reminder is refused.
  for (int i = 1; i < 12; ++i) ASSERT_EQ(client_->copyInNextReminder(0, &r), 0) << i;
  EXPECT_EQ(client_->copyInNextReminder(0, &r), kQelMismatch);
  MeterTop top {};
  ASSERT_EQ(client_->copyOutMeterTop(0, &top), 0);
  EXPECT_EQ(top.reminderCount, 12);

  MeterTag t {};
  ASSERT_EQ(client_->copyInFirstTag(0, &t), 0);
  // One tag and ten more fill the eleven places, and the twelfth is refused. Unlike the reminders,
  // the tags leave their count in the MeterTop alone.
  for (int i = 1; i < 11; ++i) ASSERT_EQ(client_->copyInNextTag(0, &t), 0) << i;
  EXPECT_EQ(client_->copyInNextTag(0, &t), kQelMismatch);
  ASSERT_EQ(client_->copyOutMeterTop(0, &top), 0);
  EXPECT_EQ(top.tagCount, 0);  // tags are written over in place

  // A record whose header names another type: -4, and the count stays.
  MeterReminder wrong {};
  wrong.header.type = kMeterTagRecord;
  // Starting again sets the reminder count back from 12 to 1, so the check below can tell whether
  // the record of the wrong type was counted.
  ASSERT_EQ(client_->copyInFirstReminder(0, &r), 0);
  EXPECT_EQ(client_->copyInNextReminder(0, &wrong), kQelMismatch);
  ASSERT_EQ(client_->copyOutMeterTop(0, &top), 0);
  EXPECT_EQ(top.reminderCount, 1);
  EXPECT_EQ(client_->copyInNextReminder(0, nullptr), kQelNoRecords);

  EXPECT_EQ(client_->copyInMeterTop(6, &top), kQelBadSlot);
  // Slot 3 is a valid number with no records loaded, which is a different error from slot 6, a
  // number beyond the table.
  EXPECT_EQ(client_->copyInMeterTop(3, &top), kQelNoRecords);
  MeterResult res {};
  EXPECT_EQ(client_->copyOutFirstResult(0, &res), kQelNoMore);
  EXPECT_EQ(client_->copyOutNextResult(0, &res), kQelNoMore);
  // The answer for a slot number out of range is true, while a valid slot without records gives
  // false. A caller must check the slot before it takes true to mean that the table is there.
  EXPECT_TRUE(client_->hasTagKey(6, 1));
  EXPECT_FALSE(client_->hasTagKey(2, 1));
}

// ---------------------------------------------------------------------------
// Connection thread

TEST_F(ClientTest, ALostConnectionDetachesEveryMeterAndTheClientLogsInAgain) {
  auto peer = startAndLogin({encodeMeterAttach(0xC000), encodeMeterAttach(0xC001), encodeMeterAttach(0xC002)});
  ASSERT_TRUE(peer);
  // Frees the middle slot, so the loss of the connection has to skip a gap: slots 0 and 2 are
  // reported, and slot 1 is not reported a second time.
  exchange(*peer, {encodeMeterDetach(0xC001)});
  SampleRead read(1);
  connectAndRead(*peer, read);
  client_->takeEvents();
  peer.reset();
  // Detaches run in ascending slot order, so once slot 2 has been reported, slot 0 has been as
  // well, and the list can be compared as a whole.
  ASSERT_TRUE(client_->waitFor("detach 2"));
  EXPECT_EQ(client_->takeEvents(), (std::vector<std::string> {"detach 0", "detach 2"}));
  EXPECT_FALSE(client_->isLoggedIn());
  MeterTop top {};
  // The records go away with the meter; nothing from the old connection can be copied out before
  // the next attach.
  EXPECT_EQ(client_->copyOutMeterTop(0, &top), kQelNoRecords);

  auto again = server_.accept();
  ASSERT_TRUE(again);
  again->acceptLogin({encodeMeterAttach(0xC003)});
  ASSERT_TRUE(client_->waitFor("attach 0"));
  EXPECT_EQ(client_->getServerRef(0), 0xC003);
  EXPECT_EQ(client_->getServerRef(1), kNoServerRef);
}

TEST_F(ClientTest, TheClientFollowsThePortInThePrefsFileAndKeepsTheLastOne) {
  auto peer = startAndLogin();
  ASSERT_TRUE(peer);
  EXPECT_EQ(client_->portInUse(), server_.port());

  // The server moves to another port.
  FakeServer moved;
  // The new port is published before the old listener and connection are closed. In the other
  // order the client could read the old port once more, or reconnect to the old listener.
  folder_.publishPort(moved.port());
  server_.close();
  peer.reset();
  auto there = moved.accept();
  ASSERT_TRUE(there);
  there->acceptLogin();
  EXPECT_EQ(client_->portInUse(), moved.port());

  // The prefs file goes away: the client keeps the port it knows.
  std::filesystem::remove(folder_.path() / "com.corvel.qel.qel");
  there.reset();
  auto back = moved.accept();
  ASSERT_TRUE(back);
  EXPECT_TRUE(back->read());
  EXPECT_EQ(client_->portInUse(), moved.port());
}

TEST(ClientReconnect, RetriesWithAGrowingPauseAndLogsTheOutageOnce) {
  LogCapture log;
  ProgramFolder folder;
  uint16_t port;
  {
    // Binds a port and gives it up at once, which yields a port number with nobody listening on
    // it.
    FakeServer gone;
    port = gone.port();
  }
  folder.publishPort(port);
  RecordingClient client(folder.folder());
  auto start = std::chrono::steady_clock::now();
  client.startClient(0);
  ASSERT_TRUE(RecordingClient::waitUntil([&] { return client.connectAttempts() >= 8; }));
  auto elapsed = std::chrono::steady_clock::now() - start;
  // Seven pauses of 3, 6, 12, ... 192 ms lie between the first and the
  // eighth attempt: no busy loop.
  EXPECT_GE(elapsed, 381ms);
  EXPECT_EQ(log.count("Waiting on QelServer (" + std::to_string(port) + ")"), 1u);

  // The server comes up on that port: the client finds it.
  int err = 0;
  const char* step = "";
  // The port may be held for a moment meanwhile (one of the client's own
  // attempts can land on it as its local port): try again for a while.
  int fd = -1;
  for (int i = 0; i < 100 && fd < 0; ++i) {
    fd = platform::net::listenLoopback(port, 4, &err, &step);
    if (fd < 0) std::this_thread::sleep_for(20ms);
  }
  ASSERT_GE(fd, 0) << step;
  // Waits with a time limit first, so that a client which never comes back fails the test and does
  // not leave it hanging in the accept.
  pollfd p {fd, POLLIN, 0};
  ASSERT_EQ(poll(&p, 1, kWaitMs), 1);
  Peer peer(platform::net::acceptClient(fd, nullptr, &err));
  auto login = peer.read();
  ASSERT_TRUE(login);
  EXPECT_EQ(login->code, kServerCmmdLogin);
  platform::net::closeSocket(fd);
}

TEST(ClientPeerCheck, NoKeyGoesToAnotherUsersListenerOnTheServersPort) {
  if (!canBecomeOwnUser()) GTEST_SKIP() << "needs root to be another user";
  LogCapture log;
  ProgramFolder folder;  // root's, as an installation's
  // While the server is away another user listens on its port and tells
  // how many bytes it got.
  int toParent[2];
  ASSERT_EQ(pipe(toParent), 0);
  // Forks before the client and its thread exist. The child leaves through _exit, which runs no
  // destructors; otherwise its copy of the folder object would delete the directory the parent
  // still uses.
  pid_t pid = fork();
  if (pid == 0) {
    if (!becomeOwnUser()) _exit(1);
    int err = 0;
    const char* step = "";
    // The child has changed its user before this call, so the listening socket belongs to the
    // other user.
    int fd = platform::net::listenLoopback(0, 4, &err, &step);
    uint16_t port = platform::net::boundPort(fd);
    if (write(toParent[1], &port, sizeof port) != sizeof port) _exit(1);
    int c = platform::net::acceptClient(fd, nullptr, &err);
    uint8_t buffer[64];
    // Returns 0 when the client closes without having sent anything, which is the outcome the test
    // wants; a key would show as a positive count.
    ssize_t n = recv(c, buffer, sizeof buffer, 0);
    int32_t got = static_cast<int32_t>(n < 0 ? 0 : n);
    if (write(toParent[1], &got, sizeof got) != sizeof got) _exit(1);
    _exit(0);
  }
  uint16_t port = 0;
  ASSERT_EQ(read(toParent[0], &port, sizeof port), static_cast<ssize_t>(sizeof port));
  folder.publishPort(port);
  RecordingClient client(folder.folder());
  client.startClient(0);
  // Starts at -1 so that a failed read from the pipe cannot pass for zero bytes received.
  int32_t got = -1;
  EXPECT_EQ(read(toParent[0], &got, sizeof got), static_cast<ssize_t>(sizeof got));
  client.stopClient();
  waitpid(pid, nullptr, 0);
  EXPECT_EQ(got, 0);
  EXPECT_EQ(log.count("not the server; no key sent"), 1u);
}

TEST_F(ClientTest, ClientsInOneProcessKeepTheirOwnState) {
  ProgramFolder otherFolder;
  FakeServer otherServer;
  otherFolder.publishPort(otherServer.port());
  RecordingClient other(otherFolder.folder());
  // A key set directly takes the place of the one in the keys file: the other folder holds the
  // same test keys, yet the login below carries the nines.
  other.setClientKey(ClientKey {9, 9, 9, 9, 9, 9, 9, 9});

  auto peer = startAndLogin({encodeMeterAttach(0xC000, "FIRST")});
  ASSERT_TRUE(peer);
  other.startClient(0);
  auto otherPeer = otherServer.accept();
  ASSERT_TRUE(otherPeer);
  Frame login = otherPeer->acceptLogin({encodeMeterAttach(0xC004, "SECOND"), encodeMeterAttach(0xC005)}, false);
  EXPECT_EQ(login.payload, (Bytes {9, 9, 9, 9, 9, 9, 9, 9}));
  ASSERT_TRUE(other.waitFor("attach 1"));

  EXPECT_EQ(client_->events(), std::vector<std::string> {"attach 0 FIRST"});
  EXPECT_EQ(other.events(), (std::vector<std::string> {"attach 0 SECOND", "attach 1"}));
  EXPECT_EQ(client_->getServerRef(0), 0xC000);
  EXPECT_EQ(other.getServerRef(0), 0xC004);
  EXPECT_TRUE(client_->getServerAutoLaunch());
  // The auto-launch flag comes with the login answer, which is sent after the attach frames. The
  // wait for the second attach is therefore not enough to read the flag.
  ASSERT_TRUE(RecordingClient::waitUntil([&] { return other.isLoggedIn(); }));
  EXPECT_FALSE(other.getServerAutoLaunch());
}

TEST_F(ClientTest, StoppingEndsTheConnectionWithoutCallbacks) {
  auto peer = startAndLogin({encodeMeterAttach(0xC000)});
  ASSERT_TRUE(peer);
  client_->takeEvents();
  client_->stopClient();
  EXPECT_TRUE(peer->closedByClient());
  // Slot 0 held a meter, yet there is no detach line: a stop asked for by the caller is silent,
  // unlike a lost connection.
  EXPECT_TRUE(client_->events().empty());
  // Stopping twice must do no harm, since the destructor of the recording client calls stopClient
  // again.
  client_->stopClient();
}

}  // namespace
