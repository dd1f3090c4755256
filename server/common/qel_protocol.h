#pragma once
// The QEL protocol: frames, command, reply and event codes, and the payload
// of every message, with encoders and bounds-checked decoders.
//
// A frame is a u32 little-endian length of what follows, a u16 code, then
// the payload. Every integer is little-endian; fields are unpadded.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// ---------------------------------------------------------------------------
// Codes

// Client commands.
inline constexpr uint16_t kServerCmmdLogin = 1;
inline constexpr uint16_t kServerCmmdConnectReq = 2;
inline constexpr uint16_t kServerCmmdReadMeterData = 3;
inline constexpr uint16_t kServerCmmdWriteMeterData = 4;
inline constexpr uint16_t kServerCmmdFirmwareUpdate = 5;
inline constexpr uint16_t kServerCmmdISOUpdate = 6;
inline constexpr uint16_t kServerCmmdUnused7 = 7;  // has no handler
inline constexpr uint16_t kServerCmmdPrivData = 8;
inline constexpr uint16_t kServerCmmdLaunchSignon = 9;
inline constexpr uint16_t kServerCmmdSaveQelFile = 10;
inline constexpr uint16_t kServerCmmdLoadQelFile = 11;
inline constexpr uint16_t kServerCmmdDetachQelFile = 12;
inline constexpr uint16_t kServerCmmdSetAutoLaunch = 13;

// Code 0 carries a text that the receiver only logs.
inline constexpr uint16_t kQelCmmdText = 0;

// Private sub-commands inside kServerCmmdPrivData.
inline constexpr uint16_t kServerPrivTermSend = 1;
inline constexpr uint16_t kServerPrivSetAutoLaunch = 2;
inline constexpr uint16_t kServerMeterStateUpdateRsp = 3;

// Server replies.
inline constexpr uint16_t kClientCmmdLoginRsp = 0x8001;
inline constexpr uint16_t kClientCmmdConnectRsp = 0x8002;
inline constexpr uint16_t kClientCmmdReadMeterRsp = 0x8003;
inline constexpr uint16_t kClientCmmdWriteMeterRsp = 0x8004;

// Server events.
inline constexpr uint16_t kClientCmmdMeterAttach = 0x4001;
inline constexpr uint16_t kClientCmmdMeterDetach = 0x4002;
inline constexpr uint16_t kClientCmmdFirmwareProgress = 0x4003;
inline constexpr uint16_t kClientCmmdFirmwareDone = 0x4004;
inline constexpr uint16_t kClientCmmdISOProgress = 0x4005;
inline constexpr uint16_t kClientCmmdISODone = 0x4006;
inline constexpr uint16_t kClientCmmdSendMeterData = 0x4007;
inline constexpr uint16_t kClientCmmdPrivData = 0x4008;
inline constexpr uint16_t kClientCmmdNewServerState = 0x4009;

// Sub-codes inside kClientCmmdPrivData.
inline constexpr uint16_t kClientPrivTermRsp = 0x4001;
inline constexpr uint16_t kClientPrivLaunchRequest = 0x4002;
inline constexpr uint16_t kClientPrivMeterState = 0x4003;

// kClientPrivMeterState values.
inline constexpr uint16_t kMeterStateAwaitingAnswer = 1;
inline constexpr uint16_t kMeterStateWriteFinished = 2;

// Record type codes carried in record headers and write replies.
inline constexpr uint16_t kMeterTopRecord = 1;
inline constexpr uint16_t kMeterSecondRecord = 2;
inline constexpr uint16_t kMeterResultRecord = 3;
inline constexpr uint16_t kMeterEventRecord = 4;
inline constexpr uint16_t kMeterTagRecord = 5;
inline constexpr uint16_t kMeterReminderRecord = 6;
inline constexpr uint16_t kMeterTagTableRecord = 7;

// ---------------------------------------------------------------------------
// Identifiers and levels

inline constexpr uint16_t kServerRefBase = 0xC000;
inline constexpr uint16_t kServerRefIndexMask = 0x3FFF;
inline constexpr uint16_t kNoServerRef = 0x3000;  // client side: no device

inline constexpr uint16_t makeServerRef(uint16_t index) {
  return static_cast<uint16_t>(kServerRefBase | (index & kServerRefIndexMask));
}
// True when ref has the server-reference form (the table decides whether the
// index exists).
inline constexpr bool isServerRefForm(uint16_t ref) { return ref >= kServerRefBase; }
inline constexpr uint16_t serverRefIndex(uint16_t ref) { return ref & kServerRefIndexMask; }

inline constexpr size_t kClientKeySize = 8;
using ClientKey = std::array<uint8_t, kClientKeySize>;

// Login levels of a client connection.
inline constexpr int kLoginLevelNone = 0;
inline constexpr int kLoginLevelReadOnly = 1;
inline constexpr int kLoginLevelReadWrite = 2;
inline constexpr int kLoginLevelLaunch = 3;

// Access to a device granted by a connect request, and its refusals.
inline constexpr int16_t kConnectWriteAccess = 2;
inline constexpr int16_t kConnectReadAccess = 1;
inline constexpr int16_t kConnectNoDevice = -2;
inline constexpr int16_t kConnectKeyRefused = -3;

inline constexpr uint16_t kLoginAccepted = 0;
inline constexpr uint16_t kLoginRefused = 1;

inline constexpr size_t kServerIdentitySize = 48;

// ---------------------------------------------------------------------------
// Size limits

inline constexpr size_t kFrameHeaderSize = 6;       // length field and code
inline constexpr uint32_t kMinFrameLength = 2;      // the code alone
// Frames whose length is at most this are read into a connection's fixed
// buffer on the server; longer ones get a buffer of their own.
inline constexpr uint32_t kServerFixedReceiveLength = 1020;
// Largest frame the server accepts: room for the largest firmware or ISO image
// a client sends in one frame.
inline constexpr uint32_t kServerMaxReceiveLength = 256u * 1024u * 1024u;
// Largest frame a client accepts (a MeterSecond record frame is 14,244).
inline constexpr uint32_t kClientMaxReceiveLength = 19996;
// Payload bytes of a plain frame of code and payload (both sides).
inline constexpr size_t kMaxPlainPayload = 9993;
// Bytes after one leading u16 (serverRef), or after two (serverRef, sub-code),
// that fit the server's connection send buffer.
inline constexpr size_t kSendBufferAfterOneU16 = 9991;
inline constexpr size_t kSendBufferAfterTwoU16 = 9989;
// Sub-command and data of a client's kServerCmmdPrivData.
inline constexpr size_t kClientMaxPrivPayload = 9991;

// Default TCP port of the server.
inline constexpr uint16_t kDefaultTcpPort = 5327;
inline constexpr const char* kQelServerAddress = "127.0.0.1";

// Which side reads a frame: the limits differ.
enum class FrameReceiver { Server, Client };

// Checks a received length field: at least 2 and at most the receiver's
// limit.
bool frameLengthAcceptable(uint32_t length, FrameReceiver receiver);

// ---------------------------------------------------------------------------
// Frames

struct FrameView {
  uint16_t code = 0;
  std::span<const uint8_t> payload;
};

// Reads the length field of a 4-byte frame start.
uint32_t readFrameLength(const uint8_t* header4);

// Builds a whole frame (length field, code, payload).
std::vector<uint8_t> encodeFrame(uint16_t code, std::span<const uint8_t> payload = {});

// Splits a whole frame (length field included). Fails when the bytes are
// fewer than 6, or the length field disagrees with the bytes given, or is
// not acceptable for the receiver.
std::optional<FrameView> decodeFrame(std::span<const uint8_t> frame, FrameReceiver receiver);

// Splits the code and payload that follow a length field (what a receiver
// has read after the 4 length bytes).
std::optional<FrameView> decodeFrameBody(std::span<const uint8_t> body);

// Little-endian helpers over a bounded buffer.
class PayloadReader {
 public:
  explicit PayloadReader(std::span<const uint8_t> data) : data_(data) {}
  bool u8(uint8_t& v);
  bool u16(uint16_t& v);
  bool i16(int16_t& v);
  bool u32(uint32_t& v);
  bool bytes(uint8_t* out, size_t n);
  // A text that ends at its first NUL or at the end of the data, whichever
  // comes first; consumes the NUL.
  std::string text();
  std::span<const uint8_t> rest();
  size_t remaining() const { return data_.size() - pos_; }

 private:
  std::span<const uint8_t> data_;
  size_t pos_ = 0;
};

class PayloadWriter {
 public:
  PayloadWriter& u8(uint8_t v);
  PayloadWriter& u16(uint16_t v);
  PayloadWriter& i16(int16_t v);
  PayloadWriter& u32(uint32_t v);
  PayloadWriter& bytes(std::span<const uint8_t> b);
  // The text and its terminating NUL.
  PayloadWriter& text(std::string_view s);
  const std::vector<uint8_t>& data() const { return data_; }
  std::vector<uint8_t> take() { return std::move(data_); }

 private:
  std::vector<uint8_t> data_;
};

// ---------------------------------------------------------------------------
// Client commands

struct LoginCmd {
  ClientKey key {};
};
struct ConnectReq {
  uint16_t serverRef = 0;
  ClientKey key {};
};
struct ReadMeterDataCmd {
  uint16_t serverRef = 0;
  std::optional<uint16_t> syncMode;  // carried by some clients, ignored
};
// kServerCmmdWriteMeterData, kServerCmmdFirmwareUpdate, kServerCmmdISOUpdate:
// a serverRef followed by bytes (records back to back, or an image).
struct DeviceDataCmd {
  uint16_t serverRef = 0;
  std::span<const uint8_t> data;
};
struct PrivDataCmd {
  uint16_t serverRef = 0;
  uint16_t subCommand = 0;
  std::span<const uint8_t> data;
};
struct SaveQelFileCmd {
  uint8_t flags = 0;  // bit 0 save now, bit 1 save every completed read
};
inline constexpr uint8_t kSaveQelNow = 0x01;
inline constexpr uint8_t kSaveQelEveryRead = 0x02;
struct LoadQelFileCmd {
  std::string path;
};
struct ServerRefCmd {
  uint16_t serverRef = 0;
};
struct SetAutoLaunchCmd {
  bool on = false;
};

std::vector<uint8_t> encodeLogin(const ClientKey& key);
std::vector<uint8_t> encodeConnectReq(uint16_t serverRef, const ClientKey& key);
std::vector<uint8_t> encodeReadMeterData(uint16_t serverRef, std::optional<uint16_t> syncMode = {});
std::vector<uint8_t> encodeDeviceData(uint16_t code, uint16_t serverRef, std::span<const uint8_t> data);
std::vector<uint8_t> encodePrivData(uint16_t serverRef, uint16_t subCommand, std::span<const uint8_t> data);
std::vector<uint8_t> encodeLaunchSignon();
std::vector<uint8_t> encodeSaveQelFile(uint8_t flags);
std::vector<uint8_t> encodeLoadQelFile(std::string_view path);
std::vector<uint8_t> encodeDetachQelFile(uint16_t serverRef);
std::vector<uint8_t> encodeSetAutoLaunch(bool on);

// A login's frame length must be exactly 10: the payload exactly 8 bytes.
std::optional<LoginCmd> decodeLogin(std::span<const uint8_t> payload);
std::optional<ConnectReq> decodeConnectReq(std::span<const uint8_t> payload);
std::optional<ReadMeterDataCmd> decodeReadMeterData(std::span<const uint8_t> payload);
std::optional<DeviceDataCmd> decodeDeviceData(std::span<const uint8_t> payload);
std::optional<PrivDataCmd> decodePrivData(std::span<const uint8_t> payload);
std::optional<SaveQelFileCmd> decodeSaveQelFile(std::span<const uint8_t> payload);
std::optional<LoadQelFileCmd> decodeLoadQelFile(std::span<const uint8_t> payload);
std::optional<ServerRefCmd> decodeServerRef(std::span<const uint8_t> payload);
std::optional<SetAutoLaunchCmd> decodeSetAutoLaunch(std::span<const uint8_t> payload);

// Data of the private sub-commands.
// kServerPrivTermSend: a text whose last byte is 0, at least one byte.
std::optional<std::string> decodeTermSend(std::span<const uint8_t> data);
// kServerPrivSetAutoLaunch and kServerMeterStateUpdateRsp: one u16.
std::optional<uint16_t> decodePrivU16(std::span<const uint8_t> data);

// ---------------------------------------------------------------------------
// Replies

struct LoginRsp {
  uint16_t status = kLoginRefused;
  std::array<char, kServerIdentitySize> identity {};  // NUL-padded
  bool autoLaunch = false;
};
struct ConnectRsp {
  uint16_t serverRef = 0;
  int16_t result = 0;
  uint16_t autoLaunch = 0;
};
struct ReadMeterRsp {
  uint16_t serverRef = 0;
  uint16_t status = 0;
};
struct WriteMeterRsp {
  uint16_t serverRef = 0;
  uint16_t recordType = 0;
  int16_t result = 0;
};

// Accepted login: length field 54. The identity is cut or NUL-padded to 48.
std::vector<uint8_t> encodeLoginAccepted(std::string_view identity, bool autoLaunch);
// Refused login: length field 4.
std::vector<uint8_t> encodeLoginRefused();
std::vector<uint8_t> encodeConnectRsp(uint16_t serverRef, int16_t result, uint16_t autoLaunch);
std::vector<uint8_t> encodeReadMeterRsp(uint16_t serverRef);
std::vector<uint8_t> encodeWriteMeterRsp(uint16_t serverRef, uint16_t recordType, int16_t result);

std::optional<LoginRsp> decodeLoginRsp(std::span<const uint8_t> payload);
std::optional<ConnectRsp> decodeConnectRsp(std::span<const uint8_t> payload);
std::optional<ReadMeterRsp> decodeReadMeterRsp(std::span<const uint8_t> payload);
std::optional<WriteMeterRsp> decodeWriteMeterRsp(std::span<const uint8_t> payload);

// ---------------------------------------------------------------------------
// Events

struct MeterAttachEvt {
  uint16_t serverRef = 0;
  std::optional<std::string> serial;  // in the attach list after a login
};
struct ProgressEvt {
  uint16_t serverRef = 0;
  uint16_t percent = 0;
};
struct DoneEvt {
  uint16_t serverRef = 0;
  int16_t result = 0;
};
struct MeterDataEvt {
  uint16_t serverRef = 0;
  std::span<const uint8_t> record;  // the record, its own size field first
};
struct PrivDataEvt {
  uint16_t serverRef = 0;
  uint16_t subCode = 0;
  std::span<const uint8_t> data;
};

std::vector<uint8_t> encodeMeterAttach(uint16_t serverRef, std::optional<std::string_view> serial = {});
std::vector<uint8_t> encodeMeterDetach(uint16_t serverRef);
// code: kClientCmmdFirmwareProgress or kClientCmmdISOProgress.
std::vector<uint8_t> encodeProgress(uint16_t code, uint16_t serverRef, uint16_t percent);
// code: kClientCmmdFirmwareDone or kClientCmmdISODone.
std::vector<uint8_t> encodeDone(uint16_t code, uint16_t serverRef, int16_t result);
// The record must begin with its u16 size equal to record.size().
std::vector<uint8_t> encodeMeterData(uint16_t serverRef, std::span<const uint8_t> record);
std::vector<uint8_t> encodePrivDataEvt(uint16_t serverRef, uint16_t subCode, std::span<const uint8_t> data);
std::vector<uint8_t> encodeTermRsp(uint16_t serverRef, std::string_view text);
std::vector<uint8_t> encodeLaunchRequest(uint16_t serverRef, std::string_view paths);
std::vector<uint8_t> encodeMeterState(uint16_t serverRef, uint16_t state);
std::vector<uint8_t> encodeNewServerState(bool autoLaunch);

std::optional<MeterAttachEvt> decodeMeterAttach(std::span<const uint8_t> payload);
// Progress and done frames of both image kinds.
std::optional<ProgressEvt> decodeProgress(std::span<const uint8_t> payload);
std::optional<DoneEvt> decodeDone(std::span<const uint8_t> payload);
// Fails unless a whole record header is present and the record's own size
// field equals the bytes that follow the serverRef.
std::optional<MeterDataEvt> decodeMeterData(std::span<const uint8_t> payload);
std::optional<PrivDataEvt> decodePrivDataEvt(std::span<const uint8_t> payload);
// kClientCmmdNewServerState: its first byte.
std::optional<bool> decodeNewServerState(std::span<const uint8_t> payload);
// Texts of kClientPrivTermRsp and kClientPrivLaunchRequest: up to the first
// NUL or the end of the data.
std::string decodePrivText(std::span<const uint8_t> data);

// Name of a code for log lines ("kServerCmmdLogin", "unknown").
const char* qelCodeName(uint16_t code);
