#include <gtest/gtest.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <sys/ioctl.h>

#include <fstream>
#include <functional>

#include "server/core/tests/server_test_support.h"

using namespace qeltest;

namespace {

const ClientKeys kKeys = testKeys();

Bytes rawFrame(uint32_t length, uint16_t code, const Bytes& payload = {}) {
  PayloadWriter w;
  w.u32(length).u16(code).bytes(payload);
  return w.take();
}

// Records of a write request: a MeterTop with the change map and a
// MeterSecond with the change word.
Bytes writeRecords(uint32_t topChanges, uint32_t secondChanges, bool withTag = false) {
  Bytes out;
  MeterTop top {};
  top.changeMap = topChanges;
  appendMeterRecord(out, top);
  auto second = std::make_unique<MeterSecond>();
  second->changeWord = secondChanges;
  appendMeterRecord(out, *second);
  if (withTag) {
    MeterTag tag {};
    tag.changeMark = 1;
    appendMeterRecord(out, tag);
  }
  return out;
}

std::vector<std::pair<uint16_t, int16_t>> writeAnswers(TestClient& c, size_t n) {
  std::vector<std::pair<uint16_t, int16_t>> out;
  for (size_t i = 0; i < n; ++i) {
    auto f = c.readUntil(kClientCmmdWriteMeterRsp);
    if (!f) break;
    out.emplace_back(f->u16(2), f->i16(4));
  }
  return out;
}

}  // namespace

// ---------------------------------------------------------------------------
// Login

TEST_F(ServerFixture, LoginWithEachKeyAndAWrongOne) {
  attachMeter("QT1234", 3);
  struct Case {
    ClientKey key;
    bool accepted;
  } cases[] = {{kKeys.readWriteKey, true}, {kKeys.readOnlyKey, true}, {kKeys.launchKey, true},
               {{9, 9, 9, 9, 9, 9, 9, 9}, false}};
  for (const auto& c : cases) {
    auto cl = client();
    cl->send(encodeLogin(c.key));
    std::vector<Frame> before;
    auto rsp = cl->readUntil(kClientCmmdLoginRsp, &before);
    ASSERT_TRUE(rsp);
    if (!c.accepted) {
      EXPECT_EQ(rsp->payload.size(), 2u);  // length field 4
      EXPECT_EQ(rsp->u16(0), kLoginRefused);
      EXPECT_TRUE(before.empty());
      // The same connection may then log in with a known key.
      cl->send(encodeLogin(kKeys.readOnlyKey));
      auto again = cl->readUntil(kClientCmmdLoginRsp);
      ASSERT_TRUE(again);
      EXPECT_EQ(again->u16(0), kLoginAccepted);
      continue;
    }
    ASSERT_EQ(rsp->payload.size(), 52u);  // length field 54
    EXPECT_EQ(rsp->u16(0), kLoginAccepted);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(rsp->payload.data() + 2)),
              "6f1c2b0e-8d7a-4c3b-9a55-0123456789ab");
    EXPECT_EQ(rsp->payload[50], 1);  // auto-launch on
    // The attach list: the meter with its serial number.
    std::vector<Frame> attaches;
    for (auto& f : before)
      if (f.code == kClientCmmdMeterAttach) attaches.push_back(f);
    ASSERT_EQ(attaches.size(), 1u);
    EXPECT_EQ(attaches[0].u16(0), 0xC000);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(attaches[0].payload.data() + 2)), "QT1234");
  }
}

TEST_F(ServerFixture, LaunchLoginGetsLaunchRequestsBeforeItsAnswer) {
  attachMeter("QT1", 1);
  attachMeter("QT2", 1);
  std::vector<Frame> before;
  auto launch = loggedIn(kKeys.launchKey, &before);
  std::vector<uint16_t> codes;
  for (auto& f : before) codes.push_back(f.code == kClientCmmdPrivData ? f.u16(2) : f.code);
  EXPECT_EQ(codes, (std::vector<uint16_t> {kClientCmmdMeterAttach, kClientCmmdMeterAttach, kClientPrivLaunchRequest,
                                           kClientPrivLaunchRequest}));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(before[2].payload.data() + 4)), "/opt/app/companion");
}

TEST_F(ServerFixture, NothingButALoginIsActedOnBeforeTheLogin) {
  attachMeter("QT1", 1);
  auto c = client();
  c->send(encodeConnectReq(0xC000, kKeys.readWriteKey));
  c->send(encodeReadMeterData(0xC000));
  EXPECT_TRUE(c->quiet());
  // A login of the wrong length gets no answer.
  c->send(rawFrame(11, kServerCmmdLogin, Bytes(9, 1)));
  EXPECT_TRUE(c->quiet());
  c->send(encodeLogin(kKeys.readWriteKey));
  EXPECT_TRUE(c->readUntil(kClientCmmdLoginRsp));
}

// ---------------------------------------------------------------------------
// Connect

TEST_F(ServerFixture, ConnectGrantsOneWriterAndReadersAndRefusesTheRest) {
  attachMeter("QT1", 1);
  auto a = loggedIn(kKeys.readWriteKey);
  auto b = loggedIn(kKeys.readWriteKey);
  auto connect = [](TestClient& c, uint16_t ref, const ClientKey& key) {
    c.send(encodeConnectReq(ref, key));
    auto f = c.readUntil(kClientCmmdConnectRsp);
    EXPECT_TRUE(f);
    EXPECT_EQ(f->payload.size(), 6u);
    return f ? f->i16(2) : int16_t {99};
  };
  EXPECT_EQ(connect(*a, 0xC000, kKeys.readWriteKey), kConnectWriteAccess);
  EXPECT_EQ(connect(*b, 0xC000, kKeys.readWriteKey), kConnectReadAccess);
  EXPECT_EQ(connect(*b, 0xC000, kKeys.readOnlyKey), kConnectReadAccess);
  EXPECT_EQ(connect(*b, 0xC000, kKeys.launchKey), kConnectKeyRefused);
  EXPECT_EQ(connect(*b, 0xBFFF, kKeys.readWriteKey), kConnectNoDevice);
  EXPECT_EQ(connect(*b, 0xC001, kKeys.readWriteKey), kConnectNoDevice);  // free entry
  EXPECT_EQ(connect(*b, 0xC123, kKeys.readWriteKey), kConnectNoDevice);  // beyond the table

  // The writer leaves: the next read/write connect gets write access.
  a->close();
  for (int i = 0; i < 200 && core_->clients.connections() > 1; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(connect(*b, 0xC000, kKeys.readWriteKey), kConnectWriteAccess);
}

// ---------------------------------------------------------------------------
// Read

TEST_F(ServerFixture, ReadStreamsTheRecordsTheCountsSayThenTheAnswer) {
  auto d = attachMeter("QT1", 5);
  auto c = loggedIn(kKeys.readOnlyKey);
  for (bool withSync : {false, true}) {
    c->send(encodeReadMeterData(0xC000, withSync ? std::optional<uint16_t>(1) : std::nullopt));
    std::vector<uint16_t> types;
    for (;;) {
      auto f = c->read();
      ASSERT_TRUE(f);
      if (f->code == kClientCmmdReadMeterRsp) {
        EXPECT_EQ(f->u16(0), 0xC000);
        EXPECT_EQ(f->u16(2), 0);
        break;
      }
      ASSERT_EQ(f->code, kClientCmmdSendMeterData);
      EXPECT_EQ(f->u16(0), 0xC000);
      // The frame's length field is the record's size + 4.
      EXPECT_EQ(f->u16(2), f->payload.size() - 2);
      types.push_back(f->u16(4));
    }
    std::vector<uint16_t> expected {kMeterTopRecord, kMeterSecondRecord};
    expected.insert(expected.end(), 5, kMeterResultRecord);
    expected.insert(expected.end(), 3, kMeterTagRecord);
    expected.insert(expected.end(), 2, kMeterReminderRecord);
    expected.insert(expected.end(), 2, kMeterTagTableRecord);
    EXPECT_EQ(types, expected);
  }
}

TEST_F(ServerFixture, AClientThatStopsSendingAfterItsReadsStillGetsTheirAnswers) {
  attachMeter("QT1", 1024);
  auto c = loggedIn(kKeys.readOnlyKey);
  for (int i = 0; i < 2; ++i) c->send(encodeReadMeterData(0xC000));
  shutdown(c->fd(), SHUT_WR);
  int answers = 0;
  while (auto f = c->read())
    if (f->code == kClientCmmdReadMeterRsp) ++answers;
  EXPECT_EQ(answers, 2);
}

TEST_F(ServerFixture, ReadBeforeTheMeterIsReadIsAnsweredWhenTheReadCompletes) {
  auto d = attachMeter("QT1", 2, /*readAtOnce=*/false);
  auto c = loggedIn(kKeys.readOnlyKey);
  c->send(encodeReadMeterData(0xC000));
  EXPECT_TRUE(c->quiet());
  d->readComplete(1);
  auto rsp = c->readUntil(kClientCmmdReadMeterRsp);
  EXPECT_TRUE(rsp);

  // A waiting read that another attach overtakes gets no answer.
  auto late = attachMeter("QT2", 1, false);
  EXPECT_TRUE(c->readUntil(kClientCmmdMeterAttach));
  c->send(encodeReadMeterData(0xC001));
  EXPECT_TRUE(c->quiet());
  attachMeter("QT3", 1, false);
  EXPECT_TRUE(c->readUntil(kClientCmmdMeterAttach));
  late->readComplete(1);
  EXPECT_TRUE(c->quiet());
}

// ---------------------------------------------------------------------------
// Write

TEST_F(ServerFixture, WriteIsAnsweredPerTypeThenEveryClientHearsTheState) {
  auto d = attachMeter("QT1", 1);
  auto w = loggedIn(kKeys.readWriteKey);
  auto other = loggedIn(kKeys.readOnlyKey);
  w->send(encodeConnectReq(0xC000, kKeys.readWriteKey));
  ASSERT_TRUE(w->readUntil(kClientCmmdConnectRsp));

  Bytes recs = writeRecords(kTopChangeDateTime, kSecondChangePatientName, true);
  w->send(encodeDeviceData(kServerCmmdWriteMeterData, 0xC000, recs));
  EXPECT_EQ(writeAnswers(*w, 3), (std::vector<std::pair<uint16_t, int16_t>> {
                                      {kMeterTopRecord, 0}, {kMeterSecondRecord, 0}, {kMeterTagRecord, 0}}));
  for (TestClient* c : {w.get(), other.get()}) {
    auto state = c->readUntil(kClientCmmdPrivData);
    ASSERT_TRUE(state);
    EXPECT_EQ(state->u16(2), kClientPrivMeterState);
    EXPECT_EQ(state->u16(4), kMeterStateWriteFinished);
  }
  EXPECT_EQ(d->writes, 1);
  EXPECT_EQ(d->writtenCount, 3);
  EXPECT_EQ(d->written, recs);
}

TEST_F(ServerFixture, WritesThatCannotBeCarriedOutAreAnsweredAsFailed) {
  auto d = attachMeter("QT1", 1);
  auto w = loggedIn(kKeys.readWriteKey);
  auto reader = loggedIn(kKeys.readWriteKey);
  w->send(encodeConnectReq(0xC000, kKeys.readWriteKey));
  ASSERT_TRUE(w->readUntil(kClientCmmdConnectRsp));
  reader->send(encodeConnectReq(0xC000, kKeys.readWriteKey));
  ASSERT_TRUE(reader->readUntil(kClientCmmdConnectRsp));

  using Answers = std::vector<std::pair<uint16_t, int16_t>>;
  // Not the writer.
  reader->send(encodeDeviceData(kServerCmmdWriteMeterData, 0xC000, writeRecords(1, 1)));
  EXPECT_EQ(writeAnswers(*reader, 2), (Answers {{kMeterTopRecord, -1}, {kMeterSecondRecord, -1}}));
  // No change marked.
  w->send(encodeDeviceData(kServerCmmdWriteMeterData, 0xC000, writeRecords(0, 1)));
  EXPECT_EQ(writeAnswers(*w, 2), (Answers {{kMeterTopRecord, -1}, {kMeterSecondRecord, -1}}));
  // A record that reaches past the end.
  Bytes cut = writeRecords(1, 1);
  cut.resize(cut.size() - 100);
  w->send(encodeDeviceData(kServerCmmdWriteMeterData, 0xC000, cut));
  EXPECT_EQ(writeAnswers(*w, 2), (Answers {{kMeterTopRecord, -1}, {kMeterSecondRecord, -1}}));
  // A write still running on the meter.
  d->completeWritesAtOnce = false;
  w->send(encodeDeviceData(kServerCmmdWriteMeterData, 0xC000, writeRecords(1, 0x20)));
  EXPECT_TRUE(w->quiet());
  w->send(encodeDeviceData(kServerCmmdWriteMeterData, 0xC000, writeRecords(2, 0x40)));
  EXPECT_EQ(writeAnswers(*w, 2), (Answers {{kMeterTopRecord, -1}, {kMeterSecondRecord, -1}}));
  // The first write then ends and is answered for its own types.
  d->writeComplete(1);
  EXPECT_EQ(writeAnswers(*w, 2), (Answers {{kMeterTopRecord, 0}, {kMeterSecondRecord, 0}}));
  EXPECT_EQ(d->writes, 1);
}

// The most memory the process has held so far, in KiB.
long peakResidentKb() {
  std::ifstream f("/proc/self/status");
  std::string key;
  long kb = 0;
  while (f >> key)
    if (key == "VmHWM:" && f >> kb) break;
  return kb;
}

TEST_F(ServerFixture, AReadOnlyClientsLargestWriteIsReadPastUnkeptAndRefused) {
  attachMeter("QT1", 1);
  auto reader = loggedIn(kKeys.readOnlyKey);
  reader->send(encodeConnectReq(0xC000, kKeys.readOnlyKey));
  ASSERT_TRUE(reader->readUntil(kClientCmmdConnectRsp));
  long before = peakResidentKb();
  // The longest frame a write may have: a MeterTop and a MeterSecond, then
  // zeros.
  Bytes records = writeRecords(1, 0);
  records.resize(1 << 20);
  PayloadWriter head;
  head.u32(kServerMaxReceiveLength).u16(kServerCmmdWriteMeterData).u16(0xC000);
  Bytes first = head.take();
  first.insert(first.end(), records.begin(), records.end() - 4);
  ASSERT_TRUE(reader->send(first));
  std::fill(records.begin(), records.end(), 0);
  for (size_t sent = first.size() - 4; sent < kServerMaxReceiveLength; sent += records.size())
    ASSERT_TRUE(reader->send(records));
  using Answers = std::vector<std::pair<uint16_t, int16_t>>;
  EXPECT_EQ(writeAnswers(*reader, 2), (Answers {{kMeterTopRecord, -1}, {kMeterSecondRecord, -1}}));
  EXPECT_LT(peakResidentKb() - before, 64 * 1024);
}

TEST_F(ServerFixture, WritesBeyondWhatTheServerMayHoldAreRefused) {
  auto d = attachMeter("QT1", 1);
  core_->maxBufferedBytes = 64 * 1024;
  auto w = loggedIn(kKeys.readWriteKey);
  w->send(encodeConnectReq(0xC000, kKeys.readWriteKey));
  ASSERT_TRUE(w->readUntil(kClientCmmdConnectRsp));
  using Answers = std::vector<std::pair<uint16_t, int16_t>>;
  struct Case {
    size_t padding;  // bytes of a record of no known type after the two
    int16_t result;
  } cases[] = {{0, 0}, {60000, -1}, {40000, 0}};
  for (const Case& c : cases) {
    Bytes recs = writeRecords(1, 1);
    if (c.padding) {
      PayloadWriter pad;
      pad.u16(static_cast<uint16_t>(c.padding)).u16(30).u16(0);
      Bytes p = pad.take();
      p.resize(c.padding);
      recs.insert(recs.end(), p.begin(), p.end());
    }
    w->send(encodeDeviceData(kServerCmmdWriteMeterData, 0xC000, recs));
    EXPECT_EQ(writeAnswers(*w, 2), (Answers {{kMeterTopRecord, c.result}, {kMeterSecondRecord, c.result}}))
        << c.padding;
  }
  EXPECT_EQ(d->writes, 2);
}

TEST_F(ServerFixture, WriteProtectedServerAnswersFailedAndReadsTheMeterAgain) {
  auto d = attachMeter("QT1", 1);
  core_->flags = kQelFlagWriteProtected;
  d->records()->top->changeMap = 3;
  auto w = loggedIn(kKeys.readWriteKey);
  auto other = loggedIn(kKeys.readOnlyKey);
  w->send(encodeConnectReq(0xC000, kKeys.readWriteKey));
  ASSERT_TRUE(w->readUntil(kClientCmmdConnectRsp));
  int readsBefore = d->reads;
  w->send(encodeDeviceData(kServerCmmdWriteMeterData, 0xC000, writeRecords(1, 1)));
  EXPECT_EQ(writeAnswers(*w, 2),
            (std::vector<std::pair<uint16_t, int16_t>> {{kMeterTopRecord, -1}, {kMeterSecondRecord, -1}}));
  auto state = other->readUntil(kClientCmmdPrivData);
  ASSERT_TRUE(state);
  EXPECT_EQ(state->u16(4), kMeterStateWriteFinished);
  EXPECT_EQ(d->writes, 0);
  EXPECT_EQ(d->reads, readsBefore + 1);
  EXPECT_EQ(d->records()->top->changeMap, 0u);
}

TEST_F(ServerFixture, ImagesAndPrivateDataGoOnlyFromTheWriter) {
  auto d = attachMeter("QT1", 1);
  auto w = loggedIn(kKeys.readWriteKey);
  auto r = loggedIn(kKeys.readOnlyKey);
  w->send(encodeConnectReq(0xC000, kKeys.readWriteKey));
  ASSERT_TRUE(w->readUntil(kClientCmmdConnectRsp));
  r->send(encodeConnectReq(0xC000, kKeys.readOnlyKey));
  ASSERT_TRUE(r->readUntil(kClientCmmdConnectRsp));

  Bytes image(5000, 0x42);
  r->send(encodeDeviceData(kServerCmmdFirmwareUpdate, 0xC000, image));
  auto done = r->readUntil(kClientCmmdFirmwareDone);
  ASSERT_TRUE(done);
  EXPECT_EQ(done->i16(2), -1);
  EXPECT_EQ(d->firmwareBytes, 0u);

  w->send(encodeDeviceData(kServerCmmdFirmwareUpdate, 0xC000, image));
  EXPECT_TRUE(w->quiet());  // progress and done come from the driver
  EXPECT_EQ(d->firmwareBytes, 5000u);
  d->firmwareResult = -7;
  w->send(encodeDeviceData(kServerCmmdFirmwareUpdate, 0xC000, image));
  done = w->readUntil(kClientCmmdFirmwareDone);
  ASSERT_TRUE(done);
  EXPECT_EQ(done->i16(2), -7);

  Bytes text {'$', 'd', 'a', 't', 'e', '?', 0};
  r->send(encodePrivData(0xC000, kServerPrivTermSend, text));
  w->send(encodePrivData(0xC000, kServerPrivTermSend, text));
  auto none = [&] {
    std::lock_guard<std::mutex> g(d->m);
    return d->privData.empty();
  };
  for (int i = 0; i < 200 && none(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  std::lock_guard<std::mutex> g(d->m);
  ASSERT_EQ(d->privData.size(), 1u);
  EXPECT_EQ(d->privData[0].subCode, kServerPrivTermSend);
  EXPECT_EQ(d->privData[0].data, text);
}

// ---------------------------------------------------------------------------
// Levels, auto-launch, slots

TEST_F(ServerFixture, LaunchSignonOnlyFromAReadWriteLogin) {
  auto ro = loggedIn(kKeys.readOnlyKey);
  ro->send(encodeLaunchSignon());
  auto rw = loggedIn(kKeys.readWriteKey);
  rw->send(encodeLaunchSignon());
  for (int i = 0; i < 200 && QelServerMsg::countActiveClients(core_.get()) != 1; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(QelServerMsg::countActiveClients(core_.get()), 1);  // the read-only one
  // The launch client now gets launch requests.
  EXPECT_TRUE(QelServerMsg::sendToLaunchClients(core_.get(), 0xC000, "/x"));
  auto f = rw->readUntil(kClientCmmdPrivData);
  ASSERT_TRUE(f);
  EXPECT_EQ(f->u16(2), kClientPrivLaunchRequest);
}

TEST_F(ServerFixture, AutoLaunchChangesAreBroadcastOnceAndNeedAReadWriteLogin) {
  auto rw = loggedIn(kKeys.readWriteKey);
  auto ro = loggedIn(kKeys.readOnlyKey);
  rw->send(encodeSetAutoLaunch(true));  // already on: nothing
  EXPECT_TRUE(ro->quiet());
  ro->send(encodeSetAutoLaunch(false));  // refused
  EXPECT_TRUE(rw->quiet());
  EXPECT_TRUE(core_->autoLaunchOn());
  rw->send(encodeSetAutoLaunch(false));
  for (TestClient* c : {rw.get(), ro.get()}) {
    auto f = c->readUntil(kClientCmmdNewServerState);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->payload, Bytes {0});
  }
  EXPECT_FALSE(core_->autoLaunchOn());
}

TEST_F(ServerFixture, SlotsAreReusedLowestFirst) {
  auto a = loggedIn(kKeys.readOnlyKey);
  auto b = loggedIn(kKeys.readOnlyKey);
  auto c = loggedIn(kKeys.readOnlyKey);
  EXPECT_EQ(core_->clients.slots(), 3u);
  b->close();
  for (int i = 0; i < 200 && core_->clients.connections() != 2; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  auto d = loggedIn(kKeys.readOnlyKey);
  int dIndex = -1;
  core_->clients.forEach([&](QelServerMsg& m) {
    if (m.index() == 1) dIndex = 1;
  });
  EXPECT_EQ(dIndex, 1);
  EXPECT_EQ(core_->clients.slots(), 3u);
}

// ---------------------------------------------------------------------------
// Bad input

TEST_F(ServerFixture, BadFrameLengthsCloseTheConnectionBeforeAndAfterLogin) {
  struct Case {
    uint32_t length;
    bool login;
  } cases[] = {{0, false}, {1, false}, {0xFFFFFFF0u, false}, {5000, false},
               {0, true},  {1, true},  {0xFFFFFFF0u, true},  {20000, true}};
  for (const auto& c : cases) {
    auto cl = c.login ? loggedIn(kKeys.readOnlyKey) : client();
    // A header claiming the length, the code 3 and a few bytes.
    cl->send(rawFrame(c.length, kServerCmmdReadMeterData, Bytes {0, 0xC0}));
    EXPECT_TRUE(cl->closedByServer()) << c.length << (c.login ? " after login" : " before login");
  }
  // The server goes on serving others.
  EXPECT_TRUE(loggedIn(kKeys.readOnlyKey));
}

TEST_F(ServerFixture, FramesTooShortForTheirCodeCloseTheConnection) {
  attachMeter("QT1", 1);
  for (uint16_t code : {kServerCmmdConnectReq, kServerCmmdReadMeterData, kServerCmmdPrivData,
                        kServerCmmdWriteMeterData, kServerCmmdSaveQelFile}) {
    auto cl = loggedIn(kKeys.readWriteKey);
    cl->send(rawFrame(2, code));
    EXPECT_TRUE(cl->closedByServer()) << code;
  }
}

TEST_F(ServerFixture, UnknownCodesAndTextAreLoggedAndIgnored) {
  auto cl = loggedIn(kKeys.readOnlyKey);
  cl->send(rawFrame(6, 7, Bytes {1, 2, 3, 4}));
  cl->send(rawFrame(4, 99, Bytes {1, 2}));
  cl->send(rawFrame(5, kQelCmmdText, Bytes {'h', 'i', '!'}));  // no terminator
  EXPECT_TRUE(cl->quiet());
  cl->send(encodeReadMeterData(0xC000));  // still served (no device: no answer)
  cl->send(encodeSetAutoLaunch(true));
  EXPECT_TRUE(cl->quiet());
  EXPECT_EQ(core_->clients.connections(), 1u);
}

TEST_F(ServerFixture, LengthBytesInPiecesAndTruncatedFrames) {
  auto cl = client();
  Bytes login = encodeLogin(kKeys.readOnlyKey);
  cl->send(Bytes(login.begin(), login.begin() + 2));
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  cl->send(Bytes(login.begin() + 2, login.end()));
  EXPECT_TRUE(cl->readUntil(kClientCmmdLoginRsp));
  // A frame cut short by the client's close ends the connection; its slot
  // is free for the next client.
  cl->send(Bytes {20, 0, 0, 0, 3, 0});
  cl->close();
  for (int i = 0; i < 200 && core_->clients.connections() != 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(core_->clients.connections(), 0u);
}

TEST_F(ServerFixture, AClientThatNeverReadsIsDroppedAndOthersGoOn) {
  auto d = attachMeter("QT1", 1024);
  auto stuck = loggedIn(kKeys.readOnlyKey);
  int small = 4096;
  setsockopt(stuck->fd(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  auto fine = loggedIn(kKeys.readOnlyKey);
  // Ask for the whole meter again and again without reading.
  for (int i = 0; i < 40; ++i) stuck->send(encodeReadMeterData(0xC000));
  fine->send(encodeReadMeterData(0xC000));
  EXPECT_TRUE(fine->readUntil(kClientCmmdReadMeterRsp));
  // Within the send time-out the stuck connection is closed by the server.
  for (int i = 0; i < 1000 && core_->clients.connections() != 1; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(core_->clients.connections(), 1u);
  fine->send(encodeReadMeterData(0xC000));
  EXPECT_TRUE(fine->readUntil(kClientCmmdReadMeterRsp));
}

// The server's socket of a client connection (the server runs in this
// process): the one whose peer is the client's end.
int serverSideOf(const TestClient& c) {
  sockaddr_in mine {}, peer {};
  socklen_t n = sizeof mine;
  getsockname(c.fd(), reinterpret_cast<sockaddr*>(&mine), &n);
  for (int fd = 3; fd < 4096; ++fd) {
    n = sizeof peer;
    if (fd != c.fd() && getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &n) == 0 &&
        peer.sin_port == mine.sin_port)
      return fd;
  }
  return -1;
}

// A logged-in client whose sends the server can no longer place: it asked
// for the meter at 0xC000 again and again and reads nothing. The server's
// writes to it wait long enough that none times out during a test, however
// loaded the machine; closing the client ends them.
std::unique_ptr<TestClient> backedUpReader(const std::function<std::unique_ptr<TestClient>()>& login) {
  auto slow = login();
  int small = 4096;
  setsockopt(slow->fd(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  int server = serverSideOf(*slow);
  EXPECT_GE(server, 0);
  const timeval patient {30, 0};
  setsockopt(server, SOL_SOCKET, SO_SNDTIMEO, &patient, sizeof patient);
  for (int i = 0; i < 40; ++i) slow->send(encodeReadMeterData(0xC000));
  // Until bytes wait in its socket and their number no longer grows.
  int queued = 0, before = -1;
  for (int i = 0; i < 200 && (queued == 0 || queued != before); ++i) {
    before = queued;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ioctl(server, SIOCOUTQ, &queued);
  }
  EXPECT_GT(queued, 0);
  return slow;
}

// Waits (at most 10 s) for the flag.
bool becomes(const std::atomic<bool>& flag) {
  for (int i = 0; i < 2000 && !flag; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  return flag;
}

TEST_F(ServerFixture, ASlowReaderHoldsUpNoAttachOrDetachOfAnotherMeter) {
  attachMeter("QT1", 1024);
  auto slow = backedUpReader([&] { return loggedIn(kKeys.readOnlyKey); });
  auto fast = loggedIn(kKeys.readOnlyKey);  // after the slow one in the table
  // Another meter comes and goes; the thread that reports it tells every
  // client without waiting for the slow one.
  std::atomic<bool> reported {false};
  std::thread meter([&] {
    auto d = attachMeter("QT2", 1);
    core_->deviceEvent(d.get(), false, nullptr);
    reported = true;
  });
  EXPECT_TRUE(becomes(reported));
  auto attach = fast->readUntil(kClientCmmdMeterAttach);
  auto detach = fast->readUntil(kClientCmmdMeterDetach);
  ASSERT_TRUE(attach && detach);
  EXPECT_EQ(attach->u16(0), 0xC001);
  EXPECT_EQ(detach->u16(0), 0xC001);
  // Meanwhile a new client logs in.
  auto late = loggedIn(kKeys.readOnlyKey);
  slow.reset();
  meter.join();
}

TEST_F(ServerFixture, ADriverNeverWaitsForASlowClientAndTheWriterHearsAtOnce) {
  auto d = attachMeter("QT1", 1024);
  d->completeWritesAtOnce = false;
  auto slow = backedUpReader([&] {
    auto c = loggedIn(kKeys.readOnlyKey);
    c->send(encodeConnectReq(0xC000, kKeys.readOnlyKey));  // hears the meter's own records too
    return c;
  });
  auto writer = loggedIn(kKeys.readWriteKey);
  writer->send(encodeConnectReq(0xC000, kKeys.readWriteKey));
  ASSERT_TRUE(writer->readUntil(kClientCmmdConnectRsp));
  writer->send(encodeDeviceData(kServerCmmdWriteMeterData, 0xC000,
                                writeRecords(kTopChangeDateTime, kSecondChangePatientName)));
  for (int i = 0; i < 600 && d->writes == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_EQ(d->writes, 1);
  // The driver's thread sends a record it changed, ends the write and
  // reports a state, as a driver does after a write.
  std::vector<uint8_t> second;
  appendMeterRecord(second, *d->records()->second);
  std::atomic<bool> returned {false};
  std::thread driver([&] {
    QelServerMsg::sendMeterRecord(core_.get(), d->driverId(), 0xC000, second.data());
    d->writeComplete(1);
    QelServerMsg::broadcastMeterState(core_.get(), 0xC000, kMeterStateAwaitingAnswer);
    returned = true;
  });
  EXPECT_TRUE(becomes(returned));
  std::vector<Frame> before;
  auto first = writer->readUntil(kClientCmmdWriteMeterRsp, &before);
  ASSERT_TRUE(first);
  ASSERT_EQ(before.size(), 1u);
  EXPECT_EQ(before[0].code, kClientCmmdSendMeterData);
  EXPECT_EQ(first->u16(2), kMeterTopRecord);
  EXPECT_EQ(first->i16(4), 0);
  EXPECT_EQ(writeAnswers(*writer, 1), (std::vector<std::pair<uint16_t, int16_t>> {{kMeterSecondRecord, 0}}));
  auto finished = writer->readUntil(kClientCmmdPrivData);
  auto awaiting = writer->readUntil(kClientCmmdPrivData);
  ASSERT_TRUE(finished && awaiting);
  EXPECT_EQ(finished->u16(4), kMeterStateWriteFinished);
  EXPECT_EQ(awaiting->u16(4), kMeterStateAwaitingAnswer);
  slow.reset();
  driver.join();
}

TEST_F(ServerFixture, AClientThatLetsItsFramesPileUpIsDroppedAndTheOthersGetThemAll) {
  core_->sendTimeoutMs = 30000;  // only what it lets pile up ends the stuck client
  auto d = attachMeter("QT1", 1);
  auto stuck = loggedIn(kKeys.readOnlyKey);
  // Small socket buffers at both ends: what the stuck client does not take
  // waits in the server.
  int small = 4096;
  setsockopt(stuck->fd(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  setsockopt(serverSideOf(*stuck), SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
  auto fine = loggedIn(kKeys.readOnlyKey);
  for (TestClient* c : {stuck.get(), fine.get()}) {
    c->send(encodeConnectReq(0xC000, kKeys.readOnlyKey));
    ASSERT_TRUE(c->readUntil(kClientCmmdConnectRsp));
  }
  // The driver sends far more of its records than the stuck client may
  // have waiting, one after the other as the fine client reads them.
  std::vector<uint8_t> second;
  appendMeterRecord(second, *d->records()->second);
  constexpr int kRecords = 200;  // 2.8 MB
  std::atomic<int> got {0};
  std::thread driver([&] {
    for (int i = 0; i < kRecords; ++i) {
      QelServerMsg::sendMeterRecord(core_.get(), d->driverId(), 0xC000, second.data());
      for (int w = 0; w < 2000 && got <= i; ++w) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  while (got < kRecords) {
    auto f = fine->read();
    if (!f) break;
    if (f->code == kClientCmmdSendMeterData) ++got;
  }
  driver.join();
  EXPECT_EQ(got, kRecords);
  EXPECT_TRUE(stuck->closedByServer(10000));
  for (int i = 0; i < 1000 && core_->clients.connections() != 1; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(core_->clients.connections(), 1u);
}

TEST_F(ServerFixture, ADriversRecordAfterItsMeterWentReachesNoClientOfTheMeterThatTookItsReference) {
  auto gone = attachMeter("OLD-1", 1);
  auto c = loggedIn(kKeys.readOnlyKey);
  c->send(encodeConnectReq(0xC000, kKeys.readOnlyKey));
  ASSERT_TRUE(c->readUntil(kClientCmmdConnectRsp));
  core_->deviceEvent(gone.get(), false, nullptr);
  ASSERT_TRUE(c->readUntil(kClientCmmdMeterDetach));
  auto next = attachMeter("NEW-1", 1);
  ASSERT_EQ(next->serverRef(), 0xC000);
  ASSERT_TRUE(c->readUntil(kClientCmmdMeterAttach));
  c->send(encodeConnectReq(0xC000, kKeys.readOnlyKey));
  ASSERT_TRUE(c->readUntil(kClientCmmdConnectRsp));
  // The pulled meter's driver still sends a record it changed (a clock
  // refresh that was under way): it is its own, not the new meter's.
  std::vector<uint8_t> oldTop, newTop;
  appendMeterRecord(oldTop, *gone->records()->top);
  appendMeterRecord(newTop, *next->records()->top);
  QelServerMsg::sendMeterRecord(core_.get(), gone->driverId(), 0xC000, oldTop.data());
  QelServerMsg::sendMeterRecord(core_.get(), next->driverId(), 0xC000, newTop.data());
  auto record = c->readUntil(kClientCmmdSendMeterData);
  ASSERT_TRUE(record);
  EXPECT_EQ(Bytes(record->payload.begin() + 2, record->payload.end()), newTop);
  EXPECT_TRUE(c->quiet());
}

TEST_F(ServerFixture, ARecordSetStaysValidWhileStreamedAfterItsMeterLeft) {
  auto d = attachMeter("QT1", 1024);
  // What a connection holds while it streams the set.
  std::shared_ptr<MeterCollection> streaming;
  {
    qelDevice* e = core_->devices.getDeviceByServerRef(0xC000);
    std::lock_guard<std::recursive_mutex> g(e->lock);
    streaming = e->records;
  }
  ASSERT_TRUE(streaming);
  // The meter leaves and its driver goes.
  core_->deviceEvent(d.get(), false, nullptr);
  std::weak_ptr<FakeDriver> watch = d;
  drivers_.clear();
  d.reset();
  EXPECT_FALSE(watch.expired());
  EXPECT_EQ(meterResultCount(streaming.get()), 1024u);
  EXPECT_EQ(std::string(recordText(streaming->top->serial)), "QT1");
  streaming.reset();
  EXPECT_TRUE(watch.expired());

  // A client's read of a set whose meter has gone meanwhile still gets it
  // whole (AddressSanitizer watches the stream).
  auto e = attachMeter("QT2", 1024);
  auto c = loggedIn(kKeys.readOnlyKey);
  c->send(encodeReadMeterData(0xC000));
  core_->deviceEvent(e.get(), false, nullptr);
  drivers_.clear();
  e.reset();
  size_t records = 0;
  for (;;) {
    auto f = c->read(1000);
    if (!f) break;
    if (f->code == kClientCmmdSendMeterData) ++records;
    if (f->code == kClientCmmdReadMeterRsp) break;
  }
  EXPECT_TRUE(records == 0 || records == 2u + 1024 + 3 + 2 + 2) << records;
}

TEST_F(ServerFixture, AReadThatGaveNoRecordSetDetachesTheMeterSoNoClientWaitsForIt) {
  auto d = std::make_shared<FakeDriver>(7, /*completeReadsAtOnce=*/false);
  MeterDriver::publish(d);
  d->fill("QT-FAIL", 4);
  drivers_.push_back(d);
  core_->deviceEvent(d.get(), true, nullptr);
  auto c = loggedIn(kKeys.readOnlyKey);
  c->send(encodeReadMeterData(0xC000));
  EXPECT_TRUE(c->quiet());

  d->readComplete(0);
  // The waiting client hears the meter go; nothing is read again.
  auto detach = c->read();
  ASSERT_TRUE(detach);
  EXPECT_EQ(detach->code, kClientCmmdMeterDetach);
  EXPECT_EQ(detach->u16(0), 0xC000);
  EXPECT_EQ(d->reads, 1);
  // A client that logs in later is not offered it, and may not connect it.
  std::vector<Frame> attaches;
  auto later = loggedIn(kKeys.readOnlyKey, &attaches);
  EXPECT_TRUE(attaches.empty());
  later->send(encodeConnectReq(0xC000, kKeys.readOnlyKey));
  auto answer = later->readUntil(kClientCmmdConnectRsp);
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->i16(2), kConnectNoDevice);

  // The entry stays the driver's until its meter goes; then it is free.
  auto other = std::make_shared<FakeDriver>(8);
  drivers_.push_back(other);
  core_->deviceEvent(other.get(), true, nullptr);
  EXPECT_EQ(other->serverRef(), 0xC001);
  core_->deviceEvent(d.get(), false, nullptr);
  auto next = std::make_shared<FakeDriver>(9);
  drivers_.push_back(next);
  core_->deviceEvent(next.get(), true, nullptr);
  EXPECT_EQ(next->serverRef(), 0xC000);
}
