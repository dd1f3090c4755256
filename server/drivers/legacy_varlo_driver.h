#pragma once
// The legacy Varlo meter, on the 9600-baud USB-serial cable (product 0x3420).
//
// The legacy probe recognises the meter by its ENQ or ACK byte, sets the port
// to 9600 baud and hands the cable to this family with an attach event; the
// bytes that revealed the meter are the first the driver sees. The meter
// speaks a framed link protocol with handshakes (ENQ, ACK, NAK, EOT): a frame
// is STX, frame number, text, ETX (last frame of a message) or ETB (more
// follow), a two-digit hexadecimal checksum (the sum modulo 256 of the bytes
// from the frame number through the ETX or ETB), CR, LF. Text commands travel
// inside the frames.
//
// The driver reads the meter's identity, clock and stored results, then
// polls the meter's clock every 5 seconds and sets it on request. After 120
// polls it asks the user, through the clients, whether to keep the
// connection, and tells the meter to stop communicating when nobody answers
// within a minute. A meter that stops answering, answers wrongly or is not a
// supported model is given back to the probe (giveDeviceBack).

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "server/common/qel_records.h"
#include "server/drivers/driver_text.h"
#include "server/drivers/legacy_meter_family.h"
#include "server/drivers/meter_driver.h"
#include "server/transport/qel_transport.h"

struct QelLock;
struct QelTimer;

inline constexpr uint16_t kVarloMeterType = 3;
inline constexpr uint32_t kVarloCapabilities = 0x8000;
inline constexpr uint16_t kVarloNoTerminalClient = 0xFFFF;

// Link bytes.
namespace varlo {
inline constexpr char STX = 0x02;
inline constexpr char ETX = 0x03;
inline constexpr char EOT = 0x04;
inline constexpr char ENQ = 0x05;
inline constexpr char ACK = 0x06;
inline constexpr char TAB = 0x09;
inline constexpr char LF = 0x0A;
inline constexpr char CR = 0x0D;
inline constexpr char NAK = 0x15;
inline constexpr char ETB = 0x17;
}  // namespace varlo

// ---------------------------------------------------------------------------
// Serial-number settings: product data of the meters, kept apart from the
// code. Nine three-letter prefixes, all beginning with the same letter and
// all of meter family 3. A prefix whose second letter is the ask letter (five
// of them) names a meter that is asked for its glucose unit; for the other
// four the third letter is one of the two unit letters, the first of which
// means glucose unit 0.
struct VarloSerialSettings {
  const SerialPrefix* prefixes = nullptr;  // ended by an entry with value 0
  char askLetter = 0;
  char unitLetters[2] = {0, 0};
};
const VarloSerialSettings& defaultVarloSerialSettings();

// ---------------------------------------------------------------------------
// Frames and meter texts (no state; the driver uses them)

// Sum modulo 256 of the bytes.
uint8_t varloChecksum(std::string_view bytes);
// The frame the driver sends for a text: STX, '1', the text, ETX, the
// checksum as two upper-case hexadecimal characters, CR, LF. The checksum
// covers '1' and the text up to and including its first ETX, or '1', the
// text and the closing ETX when it holds none.
std::string varloFrame(std::string_view text);
// Checks a received frame (the bytes after its STX): true when, at an ETX or
// ETB followed by exactly the checksum and CR LF, the two checksum characters
// (either case) equal the sum of the bytes up to and including that ETX or
// ETB.
bool varloCheckCksum(const char* frame, size_t length);
// The bytes as the log shows them: " STX", " ACK", " SP", " %02x" for other
// control bytes, " %c" for the rest.
std::string varloSymbolic(const char* bytes, size_t length);
// The text of a message as the meter sent it: the frame's bytes up to its
// ETX or ETB (or CR, LF or the end), without the trailer.
std::string varloMessageText(std::string_view frame);

// One line of the answer to "GET_EVENTS" after its frame number: type,
// valid, date YYYYMMDD, time H:MM, value and flag, TAB-separated.
struct VarloEvent {
  int type = 0;
  int valid = 0;
  int year = 0;
  int month = 0;
  int day = 0;
  int hour = 0;
  int minute = 0;
  int value = 0;
  int flag = 0;
};
// False when the line has fewer than six fields.
bool parseVarloEvent(std::string_view line, VarloEvent* out);
// Fills a MeterResult for an event of type 1, 3, 4 or 5 (3 and 5 are
// control-solution tests, 4 and 5 ketone readings); false for other types.
// Flag 2 (above range) stores 145 for a ketone reading, else 501; flag 1
// (below range) stores 19. The record number is the given one.
bool varloEventRecord(const VarloEvent& event, uint16_t recordNumber, MeterResult* out);
// The clock write for a MeterTop: "!1C" and minute, hour, month, day and
// year (counted from 2000) as two lower-case hexadecimal digits each.
std::string varloClockCommand(const MeterTop& top);

// ---------------------------------------------------------------------------
// The link state machine. It owns no I/O: what it writes and the frames it
// passes on are handed back in an Output, in order.
class VarloLink {
 public:
  enum State : int32_t {
    kIdle = 0,          // nothing in progress
    kMeterMaySend = 1,  // the meter's ENQ was acknowledged
    kInFrame = 3,       // receiving a frame
    kFrameEnded = 4,    // frame answered, waiting for EOT or the next STX
    kEnqSent = 5,       // waiting for the meter's ACK to our ENQ
    kFrameSent = 6,     // waiting for the ACK of our frame
  };
  // Longest frame taken from the meter; a frame that grows beyond it (line
  // noise without a line feed) is dropped and answered with NAK.
  static constexpr size_t kMaxReceiveFrame = 1024;

  struct Output {
    std::vector<std::string> writes;  // one transport write each
    std::vector<std::string> frames;  // frames for the command engine
    std::string written() const;      // the writes joined
  };

  // The bytes from the meter.
  void receive(const char* bytes, size_t length, Output& out);
  // A framed message to send: it waits for the link, or is announced with
  // ENQ at once when the link is idle and up.
  void queueMsg(std::string_view text, Output& out);
  // One link timer period (1 s). True when the meter has sent no good frame
  // within the first-receive time: the meter is to be given back.
  bool timerPeriod(Output& out);

  State state() const { return state_; }
  bool linkUp() const { return linkUp_; }
  bool messageAcknowledged() const { return messageAcknowledged_; }
  bool frameReceived() const { return frameReceived_; }
  bool frameWaiting() const { return !sendFrame_.empty(); }
  const std::string& sendFrame() const { return sendFrame_; }
  const std::string& lastFrame() const { return lastFrame_; }
  int32_t resendCountdown() const { return resendCountdown_; }
  int32_t firstReceiveCountdown() const { return firstReceiveCountdown_; }
  // Bytes received since it was last cleared (the driver counts them).
  int32_t activity = 0;

  // For tests: put the link into a state.
  void setForTest(State state, bool linkUp, bool messageAcknowledged, std::string sendFrame);

 private:
  void write(Output& out, std::string bytes) { out.writes.push_back(std::move(bytes)); }
  void frameComplete(Output& out);

  State state_ = kIdle;
  int32_t resendCountdown_ = 5;
  int32_t firstReceiveCountdown_ = 15;
  bool linkUp_ = false;
  bool messageAcknowledged_ = false;
  bool frameReceived_ = false;
  std::string receiveFrame_;
  std::string lastFrame_;
  std::string sendFrame_;
};

class LegacyVarloFamily;

class LegacyVarloDriver : public MeterDriver {
 public:
  // family: the family whose settings and prefs the driver uses (the
  // process-wide one when null).
  LegacyVarloDriver(int32_t deviceId, QELTransportManager* transport, DeviceEventCallback deviceEvent,
                    LegacyVarloFamily* family = nullptr);
  ~LegacyVarloDriver() override;

  uint16_t GetMeterType() override { return kVarloMeterType; }
  // Queues "ID", "GET_METER" and "GET_EVENTS" (and the unit query for the
  // meters that need it); the read ends when the results are in.
  bool ReadMeter() override;
  void SendLaunchRequest() override;
  // The records are kept current by the clock poll: a partial read ends at
  // once.
  bool ReadPartialMeter(uint16_t what) override;
  // Only a lone MeterTop with the date-and-time change is written.
  bool WriteRecords(const uint8_t* records, size_t length, int count) override;
  bool getAutoLaunch() override;
  int OnVerifyRsp(const char* response, size_t length) override;
  int sendPrivDataToMeter(uint16_t clientIndex, uint16_t subCode, const uint8_t* data, uint16_t length) override;
  // The link: handshakes are answered here; good frames go on to the
  // command engine.
  void BytesRecieved(const char* data, size_t length, uint8_t timedOut) override;
  // Sends the command's text as a framed message.
  void SendAscii(MeterCommand* command, uint32_t delayMs) override;
  void BytesReceivedUnsolic(const char* data, size_t length, uint8_t timedOut) override;

  // Frames a text and sends it when the link allows.
  void queueMsg(std::string_view text);
  // The user's answer to the sleep prompt: 1 keeps the meter connected.
  void handleUserRsp(uint16_t value);

  // State, for tests and logs.
  int32_t linkState();
  bool readCompleted() const { return readCompleted_.load() != 0; }
  bool clockTimerPending();
  int32_t sleepCountdown();
  int32_t promptWait();
  bool sleepPending();
  uint16_t terminalClient() const { return terminalClient_.load(); }

 private:
  static void IdResponseHandler(MeterDriver* driver, const char* response, uint8_t ok, int context);
  static void GetMeterResponseHandler(MeterDriver* driver, const char* response, uint8_t ok, int context);
  static void GetEventsResponseHandler(MeterDriver* driver, const char* response, uint8_t ok, int context);
  static void GetUnitsResponseHandler(MeterDriver* driver, const char* response, uint8_t ok, int context);
  static void SetTimeResponseHandler(MeterDriver* driver, const char* response, uint8_t ok, int context);
  static void TermResponseHandler(MeterDriver* driver, const char* response, uint8_t ok, int context);
  static void linkTimer(QelTimer* timer, void* user);
  static void ClockUpdateTimer(QelTimer* timer, void* user);

  void onLinkTimer();
  void onClockTimer(QelTimer* timer);
  void onIdentity(const char* response, bool ok);
  void onMeterClock(const char* response, bool ok);
  void onEvents(const char* response, bool ok);
  void onUnits(const char* response, bool ok);
  // The end of a full read.
  void readEnd();
  // Starts the one-shot clock timer unless one is pending; under lock_.
  void startClockTimerLocked();
  // Writes what the link asks for; under linkMutex_.
  void writeLinkOutput(const VarloLink::Output& out);
  int32_t takeActivity();

  LegacyVarloFamily* family_;
  const VarloSerialSettings settings_;
  std::atomic<uint16_t> terminalClient_ {kVarloNoTerminalClient};

  // The link fields: touched by the read thread, the link timer and the
  // senders of commands.
  std::recursive_mutex linkMutex_;
  VarloLink link_;
  std::atomic<uint8_t> identityCheck_ {0};
  std::atomic<int32_t> readCompleted_ {0};
  QelTimer* linkTimer_ = nullptr;

  // Guards the clock and sleep fields, and the MeterTop's clock.
  QelLock* lock_ = nullptr;
  int32_t sleepCountdown_ = 0;
  int32_t sleepPending_ = 0;
  int32_t promptWait_ = 0;
  QelTimer* clockTimer_ = nullptr;
};

// ---------------------------------------------------------------------------
// The family: its launch path and auto-launch (the prefs file "varlo"), the
// legacy transport it shares with the probe and the Clarivane family, and
// the device-event callback given at its start.
class LegacyVarloFamily : public LegacyMeterFamily {
 public:
  LegacyVarloFamily();

  void setTransport(QELTransportManager* transport) { setTransportPointer(transport); }
  void setSerialSettings(const VarloSerialSettings& settings);
  VarloSerialSettings serialSettings() const;

  static LegacyVarloFamily& processFamily();

 protected:
  std::shared_ptr<MeterDriver> makeDriver(int32_t deviceId, QELTransportManager* transport,
                                          DeviceEventCallback deviceEvent) override;

 private:
  VarloSerialSettings settings_;
};

// The process-wide family, as the legacy start and the probe use it.
void startVarloFamily(DeviceEventCallback deviceEvent);
void setVarloTransport(QELTransportManager* transport);
void varloTransportEventCallback(int32_t deviceId, int32_t event, int32_t value, int32_t value2);
