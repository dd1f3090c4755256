/*
 * Pins the binary protocol between server and clients. A frame is a 4-byte little-endian length, a
 * 2-byte code and a payload, and the length counts the code and payload but not itself. The first
 * test compares encoder output with literal bytes, so an encoder and decoder that share the same
 * mistake can't hide it. Later tests run frames through parse and the matching decoder, then feed
 * short, long and inconsistent input that must be refused.
 */
#include "server/common/qel_protocol.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Taking ints lets numbers and character literals be mixed in one list; each is cut to a byte.
Bytes hex(std::initializer_list<int> v) {
  Bytes b;
  for (int x : v) b.push_back(static_cast<uint8_t>(x));
  return b;
}

// Eight different bytes, so a swapped or shifted key byte shows up in the comparison.
const ClientKey kKey {1, 2, 3, 4, 5, 6, 7, 8};

// A record of the given size and type with the u16 size, type and version 1
// header and a recognisable body.
Bytes record(uint16_t size, uint16_t type) {
  // The size must be at least 6, because the header bytes are written without a check. For 14240,
  // which is 0x37A0, the first two bytes are A0 37.
  Bytes r(size, 0xAB);
  r[0] = static_cast<uint8_t>(size);
  r[1] = static_cast<uint8_t>(size >> 8);
  r[2] = static_cast<uint8_t>(type);
  r[3] = static_cast<uint8_t>(type >> 8);
  r[4] = 1;
  r[5] = 0;
  return r;
}

// An ASSERT can't be used in a function that returns a value, so a refused frame is reported here
// and replaced by an empty view, which lets the caller go on.
FrameView parse(const Bytes& frame, FrameReceiver receiver) {
  auto f = decodeFrame(frame, receiver);
  EXPECT_TRUE(f.has_value());
  return f.value_or(FrameView {});
}

}  // namespace

// Every message: its encoder's exact bytes (length field, code, payload).
struct WireCase {
  const char* name;
  Bytes frame;
  Bytes expected;
};

TEST(QelProtocol, EveryMessageHasItsExactWireBytes) {
  // Login shows the length rule: 2 code bytes + 8 key bytes = 10. Values are little-endian, so
  // 0xC002 appears as 02 C0, and negative results are 16-bit two's complement, so -1 is FF FF.
  // Texts carry a zero byte that counts in the length, which makes "a.qel" 2 + 5 + 1 = 8. Optional
  // parts such as the sync mode or the serial are left out entirely when not given, which shortens
  // the frame.
  const std::vector<WireCase> cases = {
      {"login", encodeLogin(kKey), hex({10, 0, 0, 0, 1, 0, 1, 2, 3, 4, 5, 6, 7, 8})},
      {"connect", encodeConnectReq(0xC002, kKey), hex({12, 0, 0, 0, 2, 0, 0x02, 0xC0, 1, 2, 3, 4, 5, 6, 7, 8})},
      {"read", encodeReadMeterData(0xC001), hex({4, 0, 0, 0, 3, 0, 0x01, 0xC0})},
      {"read+sync", encodeReadMeterData(0xC001, 1), hex({6, 0, 0, 0, 3, 0, 0x01, 0xC0, 1, 0})},
      {"write", encodeDeviceData(kServerCmmdWriteMeterData, 0xC000, hex({9, 9})),
       hex({6, 0, 0, 0, 4, 0, 0x00, 0xC0, 9, 9})},
      {"firmware", encodeDeviceData(kServerCmmdFirmwareUpdate, 0xC000, hex({7})), hex({5, 0, 0, 0, 5, 0, 0, 0xC0, 7})},
      {"iso", encodeDeviceData(kServerCmmdISOUpdate, 0xC000, {}), hex({4, 0, 0, 0, 6, 0, 0, 0xC0})},
      {"priv", encodePrivData(0xC003, kServerPrivTermSend, hex({'G', 0})),
       hex({8, 0, 0, 0, 8, 0, 0x03, 0xC0, 1, 0, 'G', 0})},
      {"signon", encodeLaunchSignon(), hex({2, 0, 0, 0, 9, 0})},
      {"saveqel", encodeSaveQelFile(kSaveQelEveryRead), hex({3, 0, 0, 0, 10, 0, 2})},
      {"loadqel", encodeLoadQelFile("a.qel"), hex({8, 0, 0, 0, 11, 0, 'a', '.', 'q', 'e', 'l', 0})},
      {"detachqel", encodeDetachQelFile(0xC004), hex({4, 0, 0, 0, 12, 0, 0x04, 0xC0})},
      {"autolaunch", encodeSetAutoLaunch(true), hex({3, 0, 0, 0, 13, 0, 1})},
      {"login refused", encodeLoginRefused(), hex({4, 0, 0, 0, 0x01, 0x80, 1, 0})},
      {"connect rsp", encodeConnectRsp(0xC001, kConnectKeyRefused, 1),
       hex({8, 0, 0, 0, 0x02, 0x80, 0x01, 0xC0, 0xFD, 0xFF, 1, 0})},
      {"read rsp", encodeReadMeterRsp(0xC001), hex({6, 0, 0, 0, 0x03, 0x80, 0x01, 0xC0, 0, 0})},
      {"write rsp", encodeWriteMeterRsp(0xC001, kMeterTagRecord, -1),
       hex({8, 0, 0, 0, 0x04, 0x80, 0x01, 0xC0, 5, 0, 0xFF, 0xFF})},
      {"attach", encodeMeterAttach(0xC000), hex({4, 0, 0, 0, 0x01, 0x40, 0, 0xC0})},
      {"attach+serial", encodeMeterAttach(0xC000, "QT1"), hex({8, 0, 0, 0, 0x01, 0x40, 0, 0xC0, 'Q', 'T', '1', 0})},
      {"detach", encodeMeterDetach(0xC000), hex({4, 0, 0, 0, 0x02, 0x40, 0, 0xC0})},
      {"fw progress", encodeProgress(kClientCmmdFirmwareProgress, 0xC000, 55),
       hex({6, 0, 0, 0, 0x03, 0x40, 0, 0xC0, 55, 0})},
      {"fw done", encodeDone(kClientCmmdFirmwareDone, 0xC000, -1), hex({6, 0, 0, 0, 0x04, 0x40, 0, 0xC0, 0xFF, 0xFF})},
      {"iso progress", encodeProgress(kClientCmmdISOProgress, 0xC000, 100),
       hex({6, 0, 0, 0, 0x05, 0x40, 0, 0xC0, 100, 0})},
      {"iso done", encodeDone(kClientCmmdISODone, 0xC000, 0), hex({6, 0, 0, 0, 0x06, 0x40, 0, 0xC0, 0, 0})},
      {"meter data", encodeMeterData(0xC000, record(6, kMeterTagRecord)),
       hex({10, 0, 0, 0, 0x07, 0x40, 0, 0xC0, 6, 0, 5, 0, 1, 0})},
      {"term rsp", encodeTermRsp(0xC000, "OK"), hex({9, 0, 0, 0, 0x08, 0x40, 0, 0xC0, 0x01, 0x40, 'O', 'K', 0})},
      {"launch", encodeLaunchRequest(0xC000, "a;b"),
       hex({10, 0, 0, 0, 0x08, 0x40, 0, 0xC0, 0x02, 0x40, 'a', ';', 'b', 0})},
      {"meter state", encodeMeterState(0xC000, kMeterStateWriteFinished),
       hex({8, 0, 0, 0, 0x08, 0x40, 0, 0xC0, 0x03, 0x40, 2, 0})},
      {"server state", encodeNewServerState(false), hex({3, 0, 0, 0, 0x09, 0x40, 0})},
  };
  // The comparison doesn't stop at the first mismatch, so one run names all the messages that
  // changed.
  for (const auto& c : cases) EXPECT_EQ(c.frame, c.expected) << c.name;
}

TEST(QelProtocol, AcceptedLoginIsLength54WithNulPaddedIdentity) {
  Bytes f = encodeLoginAccepted("QEL-1234", true);
  // 54 is 2 for the code, 2 for the status, 48 for the identity, 1 for auto launch and 1 reserved.
  // The length field itself adds 4 more, giving 58.
  ASSERT_EQ(f.size(), 58u);
  EXPECT_EQ(readFrameLength(f.data()), 54u);
  FrameView v = parse(f, FrameReceiver::Client);
  EXPECT_EQ(v.code, kClientCmmdLoginRsp);
  auto rsp = decodeLoginRsp(v.payload);
  ASSERT_TRUE(rsp);
  EXPECT_EQ(rsp->status, kLoginAccepted);
  // Building the string from the pointer stops at the first zero, so the padding after the 8
  // characters doesn't count.
  EXPECT_EQ(std::string(rsp->identity.data()), "QEL-1234");
  for (size_t i = 8; i < kServerIdentitySize; ++i) EXPECT_EQ(rsp->identity[i], 0);
  EXPECT_TRUE(rsp->autoLaunch);
  // This is offset 57, the last byte of the frame.
  EXPECT_EQ(f[4 + 2 + 2 + 48 + 1], 0);  // reserved byte

  // An identity longer than 48 bytes is cut, never overflowing the field.
  Bytes longId = encodeLoginAccepted(std::string(60, 'I'), false);
  EXPECT_EQ(readFrameLength(longId.data()), 54u);

  // A refusal carries nothing but its status, so the decoder must accept this short payload,
  // although it demands the identity when the status means accepted.
  auto refused = decodeLoginRsp(parse(encodeLoginRefused(), FrameReceiver::Client).payload);
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, kLoginRefused);
}

TEST(QelProtocol, CommandsDecodeBackToWhatWasEncoded) {
  auto login = decodeLogin(parse(encodeLogin(kKey), FrameReceiver::Server).payload);
  ASSERT_TRUE(login);
  EXPECT_EQ(login->key, kKey);

  auto conn = decodeConnectReq(parse(encodeConnectReq(0xC005, kKey), FrameReceiver::Server).payload);
  ASSERT_TRUE(conn);
  EXPECT_EQ(conn->serverRef, 0xC005);
  EXPECT_EQ(conn->key, kKey);

  // The sync mode is told apart by the payload length: 2 bytes carry just the server reference, 4
  // bytes add the mode. A missing mode stays empty instead of becoming 0.
  auto plain = decodeReadMeterData(parse(encodeReadMeterData(0xC001), FrameReceiver::Server).payload);
  auto sync = decodeReadMeterData(parse(encodeReadMeterData(0xC001, 3), FrameReceiver::Server).payload);
  ASSERT_TRUE(plain && sync);
  EXPECT_EQ(plain->serverRef, sync->serverRef);
  EXPECT_FALSE(plain->syncMode);
  EXPECT_EQ(sync->syncMode, 3);

  Bytes image(20000, 0x5A);  // image frames have no upper limit
  // The frame has its own variable so that its bytes still exist when the decoded data is compared
  // below.
  Bytes fwFrame = encodeDeviceData(kServerCmmdFirmwareUpdate, 0xC002, image);
  auto fw = decodeDeviceData(parse(fwFrame, FrameReceiver::Server).payload);
  ASSERT_TRUE(fw);
  EXPECT_EQ(fw->serverRef, 0xC002);
  EXPECT_EQ(Bytes(fw->data.begin(), fw->data.end()), image);

  Bytes privFrame = encodePrivData(0xC000, kServerPrivSetAutoLaunch, hex({1, 0}));
  auto priv = decodePrivData(parse(privFrame, FrameReceiver::Server).payload);
  ASSERT_TRUE(priv);
  EXPECT_EQ(priv->subCommand, kServerPrivSetAutoLaunch);
  // The decoder's optional is compared directly, so a refused payload fails the check as well as a
  // wrong number.
  EXPECT_EQ(decodePrivU16(priv->data), 1);

  EXPECT_EQ(decodeSaveQelFile(parse(encodeSaveQelFile(3), FrameReceiver::Server).payload)->flags, 3);
  // The terminator added by the encoder is not part of the decoded path.
  EXPECT_EQ(decodeLoadQelFile(parse(encodeLoadQelFile("/x/y.qel"), FrameReceiver::Server).payload)->path, "/x/y.qel");
  EXPECT_EQ(decodeServerRef(parse(encodeDetachQelFile(0xC007), FrameReceiver::Server).payload)->serverRef, 0xC007);
  EXPECT_TRUE(decodeSetAutoLaunch(parse(encodeSetAutoLaunch(true), FrameReceiver::Server).payload)->on);
  EXPECT_FALSE(decodeSetAutoLaunch(parse(encodeSetAutoLaunch(false), FrameReceiver::Server).payload)->on);
}

TEST(QelProtocol, RepliesAndEventsDecodeBackToWhatWasEncoded) {
  auto c = decodeConnectRsp(parse(encodeConnectRsp(0xC001, kConnectWriteAccess, 1), FrameReceiver::Client).payload);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->result, kConnectWriteAccess);
  EXPECT_EQ(c->autoLaunch, 1);

  auto w = decodeWriteMeterRsp(parse(encodeWriteMeterRsp(0xC001, kMeterTopRecord, -1), FrameReceiver::Client).payload);
  ASSERT_TRUE(w);
  EXPECT_EQ(w->recordType, kMeterTopRecord);
  // Results are signed 16-bit values, so FF FF on the wire has to come back as -1 and not as
  // 65535.
  EXPECT_EQ(w->result, -1);

  auto r = decodeReadMeterRsp(parse(encodeReadMeterRsp(0xC009), FrameReceiver::Client).payload);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->serverRef, 0xC009);
  EXPECT_EQ(r->status, 0);

  auto a = decodeMeterAttach(parse(encodeMeterAttach(0xC000, "SN42"), FrameReceiver::Client).payload);
  // The serial is tested for presence before it is read. The line for the frame without one
  // expects no value at all rather than an empty text.
  ASSERT_TRUE(a && a->serial);
  EXPECT_EQ(*a->serial, "SN42");
  EXPECT_FALSE(decodeMeterAttach(parse(encodeMeterAttach(0xC000), FrameReceiver::Client).payload)->serial);

  auto p = decodeProgress(parse(encodeProgress(kClientCmmdISOProgress, 0xC001, 42), FrameReceiver::Client).payload);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->percent, 42);
  auto d = decodeDone(parse(encodeDone(kClientCmmdFirmwareDone, 0xC001, -7), FrameReceiver::Client).payload);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->result, -7);

  // Launch requests and meter states share one event code, so the subcode has to be looked at
  // before the data is read as text or as a number.
  Bytes launchFrame = encodeLaunchRequest(0xC000, "/opt/app;/x");
  auto evt = decodePrivDataEvt(parse(launchFrame, FrameReceiver::Client).payload);
  ASSERT_TRUE(evt);
  EXPECT_EQ(evt->subCode, kClientPrivLaunchRequest);
  EXPECT_EQ(decodePrivText(evt->data), "/opt/app;/x");
  Bytes stateFrame = encodeMeterState(0xC000, 1);
  auto state = decodePrivDataEvt(parse(stateFrame, FrameReceiver::Client).payload);
  EXPECT_EQ(decodePrivU16(state->data), 1);
  // Comparing the optional with true also fails when the payload was refused.
  EXPECT_EQ(decodeNewServerState(parse(encodeNewServerState(true), FrameReceiver::Client).payload), true);
}

TEST(QelProtocol, MeterDataFrameLengthIsRecordSizePlusFour) {
  struct Case {
    uint16_t size, type;
  } cases[] = {{288, kMeterTopRecord},    {14240, kMeterSecondRecord}, {118, kMeterResultRecord},
               {118, kMeterEventRecord},  {34, kMeterTagRecord},       {38, kMeterReminderRecord},
               {254, kMeterTagTableRecord}};
  for (const auto& c : cases) {
    Bytes rec = record(c.size, c.type);
    Bytes f = encodeMeterData(0xC001, rec);
    // The extra 4 bytes are the code and the server reference. The second record type is the
    // largest here at 14240 bytes, so the client's limit has to allow a length of at least 14244.
    EXPECT_EQ(readFrameLength(f.data()), c.size + 4u);
    EXPECT_TRUE(frameLengthAcceptable(readFrameLength(f.data()), FrameReceiver::Client));
    auto e = decodeMeterData(parse(f, FrameReceiver::Client).payload);
    ASSERT_TRUE(e);
    // The record comes back with its own 6-byte header still in front, ready for a record decoder.
    EXPECT_EQ(Bytes(e->record.begin(), e->record.end()), rec);
  }
}

TEST(QelProtocol, MalformedFramesAreRefused) {
  // Frame level: too short, length below 2, length disagreeing with bytes,
  // beyond the receiver's limit.
  EXPECT_FALSE(decodeFrame(hex({2, 0, 0, 0, 1}), FrameReceiver::Server));
  // The length has to cover at least the 2-byte code, so 1 and 0 are refused although the code
  // bytes are there.
  EXPECT_FALSE(decodeFrame(hex({1, 0, 0, 0, 1, 0}), FrameReceiver::Server));
  EXPECT_FALSE(decodeFrame(hex({0, 0, 0, 0, 1, 0}), FrameReceiver::Server));
  // Three bytes follow the length field in this frame and the next. One claims 5 and the other 2,
  // and both are refused because the length must match exactly.
  EXPECT_FALSE(decodeFrame(hex({5, 0, 0, 0, 1, 0, 0}), FrameReceiver::Server));
  EXPECT_FALSE(decodeFrame(hex({2, 0, 0, 0, 1, 0, 0}), FrameReceiver::Server));
  // A body is what follows the length field, so it needs the 2 code bytes.
  EXPECT_FALSE(decodeFrameBody(hex({1})));

  EXPECT_FALSE(frameLengthAcceptable(0, FrameReceiver::Client));
  EXPECT_FALSE(frameLengthAcceptable(1, FrameReceiver::Server));
  EXPECT_TRUE(frameLengthAcceptable(2, FrameReceiver::Server));
  EXPECT_TRUE(frameLengthAcceptable(kClientMaxReceiveLength, FrameReceiver::Client));
  EXPECT_FALSE(frameLengthAcceptable(kClientMaxReceiveLength + 1, FrameReceiver::Client));
  // Each side has its own limit, and the server takes longer frames than the client; the next line
  // shows that the server's limit is also exact.
  EXPECT_TRUE(frameLengthAcceptable(kClientMaxReceiveLength + 1, FrameReceiver::Server));
  EXPECT_FALSE(frameLengthAcceptable(kServerMaxReceiveLength + 1, FrameReceiver::Server));
  // Adding the 4 length bytes to this value in 32 bits would wrap round to 3, so the limit must be
  // applied to the length as received.
  EXPECT_FALSE(frameLengthAcceptable(0xFFFFFFFFu, FrameReceiver::Server));

  // Payload level: every decoder refuses what is shorter than its fixed
  // fields, and none reads past the payload (ASan watches these spans).
  struct Case {
    const char* name;
    std::function<bool(std::span<const uint8_t>)> decode;
    size_t minimum;  // shortest payload that decodes
  } cases[] = {
      {"connect", [](auto p) { return decodeConnectReq(p).has_value(); }, 10},
      {"read", [](auto p) { return decodeReadMeterData(p).has_value(); }, 2},
      {"device data", [](auto p) { return decodeDeviceData(p).has_value(); }, 2},
      {"priv", [](auto p) { return decodePrivData(p).has_value(); }, 4},
      {"save", [](auto p) { return decodeSaveQelFile(p).has_value(); }, 1},
      {"serverRef", [](auto p) { return decodeServerRef(p).has_value(); }, 2},
      {"autolaunch", [](auto p) { return decodeSetAutoLaunch(p).has_value(); }, 1},
      {"priv u16", [](auto p) { return decodePrivU16(p).has_value(); }, 2},
      {"connect rsp", [](auto p) { return decodeConnectRsp(p).has_value(); }, 6},
      {"read rsp", [](auto p) { return decodeReadMeterRsp(p).has_value(); }, 4},
      {"write rsp", [](auto p) { return decodeWriteMeterRsp(p).has_value(); }, 6},
      {"attach", [](auto p) { return decodeMeterAttach(p).has_value(); }, 2},
      {"progress", [](auto p) { return decodeProgress(p).has_value(); }, 4},
      {"done", [](auto p) { return decodeDone(p).has_value(); }, 4},
      {"priv evt", [](auto p) { return decodePrivDataEvt(p).has_value(); }, 4},
      {"server state", [](auto p) { return decodeNewServerState(p).has_value(); }, 1},
  };
  // Sizes from 0 up to the minimum are tried, so the last one must decode and all shorter ones
  // must fail. A new decoder with fixed fields needs a row here; for connect the minimum is 2
  // reference bytes + 8 key bytes = 10.
  for (const auto& c : cases) {
    for (size_t n = 0; n <= c.minimum; ++n) {
      // An exact-size heap copy, so a read past it is caught.
      std::vector<uint8_t> p(n, 0x01);
      EXPECT_EQ(c.decode(std::span<const uint8_t>(p.data(), n)), n == c.minimum) << c.name << " size " << n;
    }
  }

  // A login must be exactly 8 key bytes (length field 10).
  EXPECT_FALSE(decodeLogin(Bytes(7, 1)));
  // Extra bytes are refused too, whereas the decoders in the table state just a minimum.
  EXPECT_FALSE(decodeLogin(Bytes(9, 1)));
  EXPECT_TRUE(decodeLogin(Bytes(8, 1)));

  // Accepted login replies must carry the identity and both bytes.
  EXPECT_FALSE(decodeLoginRsp(hex({0, 0, 'x'})));
  // One byte can't even hold the 2-byte status, so the decoder must give up before looking at it.
  EXPECT_FALSE(decodeLoginRsp(hex({0})));

  // A terminal text must end with its NUL.
  EXPECT_FALSE(decodeTermSend({}));
  EXPECT_FALSE(decodeTermSend(hex({'A', 'T'})));
  EXPECT_EQ(decodeTermSend(hex({'A', 'T', 0})), "AT");
  // A lone terminator is a valid empty text, which is different from the missing value returned
  // for no bytes at all.
  EXPECT_EQ(decodeTermSend(hex({0})), "");

  // A path without its terminator is read within the frame; an empty one is
  // refused.
  EXPECT_EQ(decodeLoadQelFile(hex({'a', 'b'}))->path, "ab");
  // The path ends at the first zero byte, so it is empty here even though another character
  // follows.
  EXPECT_FALSE(decodeLoadQelFile(hex({0, 'a'})));
  EXPECT_FALSE(decodeLoadQelFile({}));

  // Meter data: the record's own size must match what the frame carries.
  Bytes rec = record(34, kMeterTagRecord);
  // The payload starts with the server reference, and the 34 record bytes appended next make 36 in
  // all.
  Bytes payload = hex({0x00, 0xC0});
  payload.insert(payload.end(), rec.begin(), rec.end());
  EXPECT_TRUE(decodeMeterData(payload));
  payload.pop_back();
  EXPECT_FALSE(decodeMeterData(payload));  // frame shorter than the record
  // One byte was removed above, so adding two leaves 35 record bytes against the 34 stated in the
  // record's header.
  payload.push_back(0);
  payload.push_back(0);
  EXPECT_FALSE(decodeMeterData(payload));  // frame longer than the record
  // After the reference just 4 bytes remain, while a record header takes 6 for size, type and
  // version.
  EXPECT_FALSE(decodeMeterData(hex({0x00, 0xC0, 4, 0, 5, 0})));  // no whole header
}

TEST(QelProtocol, ServerRefsAndCodeNames) {
  // The reference has its two top bits set and the index in the other 14, so 0x3FFF is the largest
  // index and gives 0xFFFF.
  EXPECT_EQ(makeServerRef(0), 0xC000);
  EXPECT_EQ(makeServerRef(0x3FFF), 0xFFFF);
  // 0xBFFF is the value just below the valid range. The marker for no reference must fall outside
  // the range too, or it could be mistaken for a real meter.
  EXPECT_FALSE(isServerRefForm(0xBFFF));
  EXPECT_FALSE(isServerRefForm(kNoServerRef));
  EXPECT_TRUE(isServerRefForm(0xC001));
  EXPECT_EQ(serverRefIndex(0xC123), 0x123);
  EXPECT_STREQ(qelCodeName(kServerCmmdLogin), "kServerCmmdLogin");
  EXPECT_STREQ(qelCodeName(kClientCmmdNewServerState), "kClientCmmdNewServerState");
  // No code 7 exists between the commands 6 and 8 in the wire table, and the lookup still returns
  // printable text for it rather than null.
  EXPECT_STREQ(qelCodeName(7), "unknown");
}
