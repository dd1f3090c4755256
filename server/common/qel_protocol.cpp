/*
 * Builds and takes apart the binary frames that server and clients exchange: a 32-bit length, a
 * 16-bit code and a payload, with numbers sent low byte first. Encoders fill a PayloadWriter and
 * wrap it with encodeFrame; a received frame goes through decodeFrame or decodeFrameBody, and its
 * payload then to the decoder that fits the code. A decoder reads the fields in the order its
 * encoder wrote them, so the two must change together. A payload that lacks a required field gives
 * nullopt. Raw data is returned as a view into the received bytes, which must outlive it.
 */
#include "server/common/qel_protocol.h"

#include <algorithm>
#include <cstring>

namespace {
using Bytes = std::vector<uint8_t>;
using Span = std::span<const uint8_t>;

Bytes frameOf(uint16_t code, const PayloadWriter& w) { return encodeFrame(code, w.data()); }

Span textBytes(std::string_view s) { return {reinterpret_cast<const uint8_t*>(s.data()), s.size()}; }
}  // namespace

// ---------------------------------------------------------------------------
// Frames

bool frameLengthAcceptable(uint32_t length, FrameReceiver receiver) {
  if (length < kMinFrameLength) return false;
  uint32_t limit = receiver == FrameReceiver::Server ? kServerMaxReceiveLength : kClientMaxReceiveLength;
  return length <= limit;
}

// Needs four readable bytes. The casts come before the shifts because a byte of 0x80 or more,
// promoted to int, would reach the sign bit when shifted by 24.
uint32_t readFrameLength(const uint8_t* h) {
  return static_cast<uint32_t>(h[0]) | static_cast<uint32_t>(h[1]) << 8 | static_cast<uint32_t>(h[2]) << 16 |
         static_cast<uint32_t>(h[3]) << 24;
}

Bytes encodeFrame(uint16_t code, Span payload) {
  PayloadWriter w;
  // The length counts the two bytes of the code but not its own four: a 3-byte payload gives
  // length 5 and a frame of 9 bytes.
  w.u32(static_cast<uint32_t>(payload.size() + 2)).u16(code).bytes(payload);
  return w.take();
}

// Takes a body whose length field has already been removed; the payload is a view into that body.
std::optional<FrameView> decodeFrameBody(Span body) {
  if (body.size() < kMinFrameLength) return std::nullopt;
  FrameView f;
  f.code = static_cast<uint16_t>(body[0] | body[1] << 8);
  f.payload = body.subspan(2);
  return f;
}

std::optional<FrameView> decodeFrame(Span frame, FrameReceiver receiver) {
  if (frame.size() < kFrameHeaderSize) return std::nullopt;
  uint32_t length = readFrameLength(frame.data());
  if (!frameLengthAcceptable(length, receiver)) return std::nullopt;
  // The frame must hold exactly what its length announces. Part of a frame, or a frame followed by
  // the start of the next, is refused, so a stream has to be split into frames before this call.
  if (frame.size() - 4 != length) return std::nullopt;
  return decodeFrameBody(frame.subspan(4));
}

// ---------------------------------------------------------------------------
// Reader and writer

bool PayloadReader::u8(uint8_t& v) {
  // The fixed-size reads check what remains before touching the data, so a failed read changes
  // neither the position nor the output.
  if (remaining() < 1) return false;
  v = data_[pos_++];
  return true;
}

bool PayloadReader::u16(uint16_t& v) {
  if (remaining() < 2) return false;
  v = static_cast<uint16_t>(data_[pos_] | data_[pos_ + 1] << 8);
  pos_ += 2;
  return true;
}

bool PayloadReader::i16(int16_t& v) {
  uint16_t u;
  if (!u16(u)) return false;
  // Values from 0x8000 up become negative, 0xFFFF becoming -1, which undoes the cast in
  // PayloadWriter::i16.
  v = static_cast<int16_t>(u);
  return true;
}

bool PayloadReader::u32(uint32_t& v) {
  if (remaining() < 4) return false;
  v = readFrameLength(data_.data() + pos_);
  pos_ += 4;
  return true;
}

bool PayloadReader::bytes(uint8_t* out, size_t n) {
  if (remaining() < n) return false;
  // Skipped for 0 bytes, since the pointers may then be null, which memcpy does not allow.
  if (n) std::memcpy(out, data_.data() + pos_, n);
  pos_ += n;
  return true;
}

std::string PayloadReader::text() {
  Span r = data_.subspan(pos_);
  auto nul = std::find(r.begin(), r.end(), uint8_t {0});
  std::string s(r.begin(), nul);
  // The 0 byte is skipped only if there is one. From 'a', 'b', 0, 'c' the text is "ab" and pos_
  // moves by 3; from 'a', 'b' alone it moves by 2 and stops at the end.
  pos_ += s.size() + (nul != r.end() ? 1 : 0);
  return s;
}

Span PayloadReader::rest() {
  Span r = data_.subspan(pos_);
  pos_ = data_.size();
  return r;
}

PayloadWriter& PayloadWriter::u8(uint8_t v) {
  data_.push_back(v);
  return *this;
}

PayloadWriter& PayloadWriter::u16(uint16_t v) {
  data_.push_back(static_cast<uint8_t>(v));
  data_.push_back(static_cast<uint8_t>(v >> 8));
  return *this;
}

PayloadWriter& PayloadWriter::i16(int16_t v) { return u16(static_cast<uint16_t>(v)); }

PayloadWriter& PayloadWriter::u32(uint32_t v) {
  // Lowest byte first, as readFrameLength expects: 300 goes out as 2C 01 00 00.
  for (int i = 0; i < 4; ++i) data_.push_back(static_cast<uint8_t>(v >> (8 * i)));
  return *this;
}

PayloadWriter& PayloadWriter::bytes(Span b) {
  data_.insert(data_.end(), b.begin(), b.end());
  return *this;
}

PayloadWriter& PayloadWriter::text(std::string_view s) {
  bytes(textBytes(s));
  return u8(0);
}

// ---------------------------------------------------------------------------
// Client commands

Bytes encodeLogin(const ClientKey& key) { return encodeFrame(kServerCmmdLogin, key); }

Bytes encodeConnectReq(uint16_t serverRef, const ClientKey& key) {
  return frameOf(kServerCmmdConnectReq, PayloadWriter().u16(serverRef).bytes(key));
}

// Without a sync mode the field is left out altogether, so the payload has 2 bytes instead of 4,
// and decodeReadMeterData tells the two forms apart by length.
Bytes encodeReadMeterData(uint16_t serverRef, std::optional<uint16_t> syncMode) {
  PayloadWriter w;
  w.u16(serverRef);
  if (syncMode) w.u16(*syncMode);
  return frameOf(kServerCmmdReadMeterData, w);
}

// The caller picks the code, so one layout can serve several commands. decodeDeviceData does not
// see the code, so its caller has to keep track of it.
Bytes encodeDeviceData(uint16_t code, uint16_t serverRef, Span data) {
  return frameOf(code, PayloadWriter().u16(serverRef).bytes(data));
}

Bytes encodePrivData(uint16_t serverRef, uint16_t subCommand, Span data) {
  return frameOf(kServerCmmdPrivData, PayloadWriter().u16(serverRef).u16(subCommand).bytes(data));
}

Bytes encodeLaunchSignon() { return encodeFrame(kServerCmmdLaunchSignon); }

Bytes encodeSaveQelFile(uint8_t flags) { return frameOf(kServerCmmdSaveQelFile, PayloadWriter().u8(flags)); }

Bytes encodeLoadQelFile(std::string_view path) {
  return frameOf(kServerCmmdLoadQelFile, PayloadWriter().text(path));
}

Bytes encodeDetachQelFile(uint16_t serverRef) {
  return frameOf(kServerCmmdDetachQelFile, PayloadWriter().u16(serverRef));
}

Bytes encodeSetAutoLaunch(bool on) { return frameOf(kServerCmmdSetAutoLaunch, PayloadWriter().u8(on ? 1 : 0)); }

std::optional<LoginCmd> decodeLogin(Span payload) {
  // The key is the whole payload, so the size must match exactly; this test is also the only bound
  // on the copy below.
  if (payload.size() != kClientKeySize) return std::nullopt;
  LoginCmd c;
  std::copy(payload.begin(), payload.end(), c.key.begin());
  return c;
}

std::optional<ConnectReq> decodeConnectReq(Span payload) {
  PayloadReader r(payload);
  ConnectReq c;
  if (!r.u16(c.serverRef) || !r.bytes(c.key.data(), c.key.size())) return std::nullopt;
  return c;
}

std::optional<ReadMeterDataCmd> decodeReadMeterData(Span payload) {
  PayloadReader r(payload);
  ReadMeterDataCmd c;
  if (!r.u16(c.serverRef)) return std::nullopt;
  uint16_t mode;
  // A missing mode is no error. A single leftover byte counts as none too: the read fails and
  // syncMode keeps its initial value.
  if (r.u16(mode)) c.syncMode = mode;
  return c;
}

std::optional<DeviceDataCmd> decodeDeviceData(Span payload) {
  PayloadReader r(payload);
  DeviceDataCmd c;
  if (!r.u16(c.serverRef)) return std::nullopt;
  c.data = r.rest();
  return c;
}

std::optional<PrivDataCmd> decodePrivData(Span payload) {
  PayloadReader r(payload);
  PrivDataCmd c;
  if (!r.u16(c.serverRef) || !r.u16(c.subCommand)) return std::nullopt;
  c.data = r.rest();
  return c;
}

std::optional<SaveQelFileCmd> decodeSaveQelFile(Span payload) {
  PayloadReader r(payload);
  SaveQelFileCmd c;
  if (!r.u8(c.flags)) return std::nullopt;
  return c;
}

std::optional<LoadQelFileCmd> decodeLoadQelFile(Span payload) {
  PayloadReader r(payload);
  LoadQelFileCmd c;
  c.path = r.text();
  // An empty payload and a lone 0 byte both give an empty path and are refused. A path without its
  // closing 0 byte is accepted.
  if (c.path.empty()) return std::nullopt;
  return c;
}

std::optional<ServerRefCmd> decodeServerRef(Span payload) {
  PayloadReader r(payload);
  ServerRefCmd c;
  if (!r.u16(c.serverRef)) return std::nullopt;
  return c;
}

std::optional<SetAutoLaunchCmd> decodeSetAutoLaunch(Span payload) {
  PayloadReader r(payload);
  uint8_t on;
  if (!r.u8(on)) return std::nullopt;
  return SetAutoLaunchCmd {on != 0};
}

std::optional<std::string> decodeTermSend(Span data) {
  // The test for empty comes first because back needs an element. Unlike decodePrivText, this
  // insists on the closing 0 byte; a lone 0 byte is a valid, empty text.
  if (data.empty() || data.back() != 0) return std::nullopt;
  return PayloadReader(data).text();
}

std::optional<uint16_t> decodePrivU16(Span data) {
  PayloadReader r(data);
  uint16_t v;
  if (!r.u16(v)) return std::nullopt;
  return v;
}

// ---------------------------------------------------------------------------
// Replies

Bytes encodeLoginAccepted(std::string_view identity, bool autoLaunch) {
  // The identity field has a fixed width: a shorter identity is padded with 0 bytes and a longer
  // one cut, so the auto-launch byte keeps its offset. An identity that fills the field has no
  // closing 0 byte.
  uint8_t id[kServerIdentitySize] = {};
  std::memcpy(id, identity.data(), std::min(identity.size(), kServerIdentitySize));
  return frameOf(kClientCmmdLoginRsp,
                 PayloadWriter().u16(kLoginAccepted).bytes(id).u8(autoLaunch ? 1 : 0).u8(0));
}

Bytes encodeLoginRefused() { return frameOf(kClientCmmdLoginRsp, PayloadWriter().u16(kLoginRefused)); }

// autoLaunch takes 16 bits here, but a single byte in the login reply and in encodeNewServerState.
Bytes encodeConnectRsp(uint16_t serverRef, int16_t result, uint16_t autoLaunch) {
  return frameOf(kClientCmmdConnectRsp, PayloadWriter().u16(serverRef).i16(result).u16(autoLaunch));
}

Bytes encodeReadMeterRsp(uint16_t serverRef) {
  return frameOf(kClientCmmdReadMeterRsp, PayloadWriter().u16(serverRef).u16(0));
}

Bytes encodeWriteMeterRsp(uint16_t serverRef, uint16_t recordType, int16_t result) {
  return frameOf(kClientCmmdWriteMeterRsp, PayloadWriter().u16(serverRef).u16(recordType).i16(result));
}

std::optional<LoginRsp> decodeLoginRsp(Span payload) {
  PayloadReader r(payload);
  LoginRsp l;
  if (!r.u16(l.status)) return std::nullopt;
  // Any status but kLoginAccepted ends the reply here. A refusal is thus a valid result that
  // carries only its status, while nullopt means that the reply was cut short.
  if (l.status != kLoginAccepted) return l;
  uint8_t autoLaunch, reserved;
  if (!r.bytes(reinterpret_cast<uint8_t*>(l.identity.data()), l.identity.size()) || !r.u8(autoLaunch) ||
      !r.u8(reserved))
    return std::nullopt;
  l.autoLaunch = autoLaunch != 0;
  return l;
}

std::optional<ConnectRsp> decodeConnectRsp(Span payload) {
  PayloadReader r(payload);
  ConnectRsp c;
  if (!r.u16(c.serverRef) || !r.i16(c.result) || !r.u16(c.autoLaunch)) return std::nullopt;
  return c;
}

std::optional<ReadMeterRsp> decodeReadMeterRsp(Span payload) {
  PayloadReader r(payload);
  ReadMeterRsp c;
  if (!r.u16(c.serverRef) || !r.u16(c.status)) return std::nullopt;
  return c;
}

std::optional<WriteMeterRsp> decodeWriteMeterRsp(Span payload) {
  PayloadReader r(payload);
  WriteMeterRsp c;
  if (!r.u16(c.serverRef) || !r.u16(c.recordType) || !r.i16(c.result)) return std::nullopt;
  return c;
}

// ---------------------------------------------------------------------------
// Events

Bytes encodeMeterAttach(uint16_t serverRef, std::optional<std::string_view> serial) {
  PayloadWriter w;
  w.u16(serverRef);
  // No serial and an empty one differ in the frame: the first adds nothing, the second adds its
  // closing 0 byte. decodeMeterAttach tells them apart by whether any byte is left after the
  // reference.
  if (serial) w.text(*serial);
  return frameOf(kClientCmmdMeterAttach, w);
}

Bytes encodeMeterDetach(uint16_t serverRef) {
  return frameOf(kClientCmmdMeterDetach, PayloadWriter().u16(serverRef));
}

Bytes encodeProgress(uint16_t code, uint16_t serverRef, uint16_t percent) {
  return frameOf(code, PayloadWriter().u16(serverRef).u16(percent));
}

Bytes encodeDone(uint16_t code, uint16_t serverRef, int16_t result) {
  return frameOf(code, PayloadWriter().u16(serverRef).i16(result));
}

// The record must already begin with its own header, whose first two bytes hold its size, or
// decodeMeterData refuses it.
Bytes encodeMeterData(uint16_t serverRef, Span record) {
  return frameOf(kClientCmmdSendMeterData, PayloadWriter().u16(serverRef).bytes(record));
}

Bytes encodePrivDataEvt(uint16_t serverRef, uint16_t subCode, Span data) {
  return frameOf(kClientCmmdPrivData, PayloadWriter().u16(serverRef).u16(subCode).bytes(data));
}

// On the other side decodePrivDataEvt splits off the reference and the sub-code, and
// decodePrivText then reads the text from what is left.
Bytes encodeTermRsp(uint16_t serverRef, std::string_view text) {
  return frameOf(kClientCmmdPrivData, PayloadWriter().u16(serverRef).u16(kClientPrivTermRsp).text(text));
}

Bytes encodeLaunchRequest(uint16_t serverRef, std::string_view paths) {
  return frameOf(kClientCmmdPrivData, PayloadWriter().u16(serverRef).u16(kClientPrivLaunchRequest).text(paths));
}

// The state is the data part of a private event, so decodePrivU16 reads it once decodePrivDataEvt
// has taken the message apart.
Bytes encodeMeterState(uint16_t serverRef, uint16_t state) {
  return frameOf(kClientCmmdPrivData, PayloadWriter().u16(serverRef).u16(kClientPrivMeterState).u16(state));
}

Bytes encodeNewServerState(bool autoLaunch) {
  return frameOf(kClientCmmdNewServerState, PayloadWriter().u8(autoLaunch ? 1 : 0));
}

std::optional<MeterAttachEvt> decodeMeterAttach(Span payload) {
  PayloadReader r(payload);
  MeterAttachEvt e;
  if (!r.u16(e.serverRef)) return std::nullopt;
  if (r.remaining() > 0) e.serial = r.text();
  return e;
}

std::optional<ProgressEvt> decodeProgress(Span payload) {
  PayloadReader r(payload);
  ProgressEvt e;
  if (!r.u16(e.serverRef) || !r.u16(e.percent)) return std::nullopt;
  return e;
}

std::optional<DoneEvt> decodeDone(Span payload) {
  PayloadReader r(payload);
  DoneEvt e;
  if (!r.u16(e.serverRef) || !r.i16(e.result)) return std::nullopt;
  return e;
}

std::optional<MeterDataEvt> decodeMeterData(Span payload) {
  constexpr size_t kRecordHeaderSize = 6;  // size, type, version
  PayloadReader r(payload);
  MeterDataEvt e;
  if (!r.u16(e.serverRef)) return std::nullopt;
  e.record = r.rest();
  if (e.record.size() < kRecordHeaderSize) return std::nullopt;
  // The size field counts the whole record, itself included: a 20-byte record begins with 14 00
  // and makes a payload of 22 bytes. A record that is cut short or followed by extra bytes is
  // refused.
  uint16_t size = static_cast<uint16_t>(e.record[0] | e.record[1] << 8);
  if (size != e.record.size()) return std::nullopt;
  return e;
}

std::optional<PrivDataEvt> decodePrivDataEvt(Span payload) {
  PayloadReader r(payload);
  PrivDataEvt e;
  if (!r.u16(e.serverRef) || !r.u16(e.subCode)) return std::nullopt;
  e.data = r.rest();
  return e;
}

std::optional<bool> decodeNewServerState(Span payload) {
  PayloadReader r(payload);
  uint8_t v;
  if (!r.u8(v)) return std::nullopt;
  return v != 0;
}

// Has no failure result: empty data gives an empty string, and text without a closing 0 byte is
// taken up to its end.
std::string decodePrivText(Span data) { return PayloadReader(data).text(); }

// The names are string literals, valid for the whole run of the program, and the result is never
// null. A new code needs its own case here, or it is shown as "unknown".
const char* qelCodeName(uint16_t code) {
  switch (code) {
    case kQelCmmdText: return "text";
    case kServerCmmdLogin: return "kServerCmmdLogin";
    case kServerCmmdConnectReq: return "kServerCmmdConnectReq";
    case kServerCmmdReadMeterData: return "kServerCmmdReadMeterData";
    case kServerCmmdWriteMeterData: return "kServerCmmdWriteMeterData";
    case kServerCmmdFirmwareUpdate: return "kServerCmmdFirmwareUpdate";
    case kServerCmmdISOUpdate: return "kServerCmmdISOUpdate";
    case kServerCmmdPrivData: return "kServerCmmdPrivData";
    case kServerCmmdLaunchSignon: return "kServerCmmdLaunchSignon";
    case kServerCmmdSaveQelFile: return "kServerCmmdSaveQelFile";
    case kServerCmmdLoadQelFile: return "kServerCmmdLoadQelFile";
    case kServerCmmdDetachQelFile: return "kServerCmmdDetachQelFile";
    case kServerCmmdSetAutoLaunch: return "kServerCmmdSetAutoLaunch";
    case kClientCmmdLoginRsp: return "kClientCmmdLoginRsp";
    case kClientCmmdConnectRsp: return "kClientCmmdConnectRsp";
    case kClientCmmdReadMeterRsp: return "kClientCmmdReadMeterRsp";
    case kClientCmmdWriteMeterRsp: return "kClientCmmdWriteMeterRsp";
    case kClientCmmdMeterAttach: return "kClientCmmdMeterAttach";
    case kClientCmmdMeterDetach: return "kClientCmmdMeterDetach";
    case kClientCmmdFirmwareProgress: return "kClientCmmdFirmwareProgress";
    case kClientCmmdFirmwareDone: return "kClientCmmdFirmwareDone";
    case kClientCmmdISOProgress: return "kClientCmmdISOProgress";
    case kClientCmmdISODone: return "kClientCmmdISODone";
    case kClientCmmdSendMeterData: return "kClientCmmdSendMeterData";
    case kClientCmmdPrivData: return "kClientCmmdPrivData";
    case kClientCmmdNewServerState: return "kClientCmmdNewServerState";
    default: return "unknown";
  }
}
