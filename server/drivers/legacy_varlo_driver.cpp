/*
 * Drives a Varlo meter over a serial cable through a turn-taking link of ENQ, ACK, frame and EOT.
 * Raw bytes enter BytesRecieved, VarloLink turns them into checked frames, and the base class's
 * command engine matches those to commands whose completions fill the record set. A read runs ID,
 * GET_METER and GET_EVENTS, sometimes followed by a units query, and ends in readEnd, which starts
 * the clock polls and the countdown to the sleep prompt. linkMutex_ guards the link; lock_ guards
 * the clock timer, its counters and the stored serial number and clock.
 */
#include "server/drivers/legacy_varlo_driver.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>

#include "server/common/qel_common.h"
#include "server/common/qel_prefs.h"
#include "server/common/qel_protocol.h"
#include "server/common/qel_records.h"
#include "server/drivers/driver_startup.h"

namespace {

using namespace varlo;

// The meter family of every Varlo prefix.
constexpr uint16_t kVarloFamilyNumber = 3;

constexpr SerialPrefix kVarloPrefixes[] = {
    {"VXA", kVarloFamilyNumber}, {"VXB", kVarloFamilyNumber}, {"VXC", kVarloFamilyNumber},
    {"VXD", kVarloFamilyNumber}, {"VXE", kVarloFamilyNumber}, {"VAM", kVarloFamilyNumber},
    {"VAG", kVarloFamilyNumber}, {"VBM", kVarloFamilyNumber}, {"VBG", kVarloFamilyNumber},
    {"", 0},
};

// Link timer period, and the clock timer's.
constexpr uint32_t kLinkTimerMs = 1000;
// Counted in these periods, 120 polls take at least ten minutes (120 x 5 s) and the 12 prompt
// periods one minute.
constexpr uint32_t kClockTimerMs = 5000;
// Clock periods before the sleep prompt, and periods the user has to answer.
constexpr int32_t kSleepPolls = 120;
constexpr int32_t kPromptPeriods = 12;
// Link timer periods between two handshake resends.
constexpr int32_t kResendPeriods = 3;

// Commands of the read and of the clock.
constexpr uint32_t kReadTimeoutMs = 6000;
constexpr int32_t kReadRetries = 3;
constexpr uint32_t kPollTimeoutMs = 3000;
constexpr int32_t kPollRetries = 1;
constexpr uint32_t kTermTimeoutMs = 3000;
constexpr int32_t kTermRetries = 3;

constexpr uint8_t kUnitsGoodStatus = 0x55;

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 0;
}

const char* goodOrBad(bool ok) { return ok ? "good" : "bad"; }

// The timer carries the driver's id in its user pointer instead of the driver's address. A timer
// that fires after the driver is gone then finds no driver by that id, rather than following a
// dangling pointer.
void* userOf(uint32_t driverId) { return reinterpret_cast<void*>(static_cast<uintptr_t>(driverId)); }
uint32_t driverIdOf(void* user) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(user)); }

// Cuts trailing blanks.
void trimRight(char* text) {
  size_t n = std::strlen(text);
  while (n > 0 && text[n - 1] == ' ') text[--n] = '\0';
}

std::shared_ptr<LegacyVarloDriver> varloDriverById(uint32_t id) {
  // Driver ids are unique in the process, and these timers carry their own
  // driver's id.
  return std::static_pointer_cast<LegacyVarloDriver>(MeterDriver::findDriverById(id));
}

}  // namespace

const VarloSerialSettings& defaultVarloSerialSettings() {
  static const VarloSerialSettings settings {kVarloPrefixes, 'X', {'M', 'G'}};
  return settings;
}

// ---------------------------------------------------------------------------
// Frames and meter texts

uint8_t varloChecksum(std::string_view bytes) {
  uint8_t sum = 0;
  for (char c : bytes) sum = static_cast<uint8_t>(sum + static_cast<uint8_t>(c));
  return sum;
}

std::string varloFrame(std::string_view text) {
  // The sum covers the frame number '1', the text and the ETX, but not the STX. For "ID" it is
  // 0x31 + 0x49 + 0x44 + 0x03 = 0xC1, so the frame is STX, 1ID, ETX, C1, CR, LF. A text that
  // brings its own ETX is summed only up to that one.
  uint8_t sum = static_cast<uint8_t>('1');
  size_t etx = text.find(ETX);
  if (etx == std::string_view::npos) {
    sum = static_cast<uint8_t>(sum + varloChecksum(text) + static_cast<uint8_t>(ETX));
  } else {
    sum = static_cast<uint8_t>(sum + varloChecksum(text.substr(0, etx + 1)));
  }
  char checksum[3];
  std::snprintf(checksum, sizeof checksum, "%02X", sum);
  std::string frame;
  frame.reserve(text.size() + 7);
  frame += STX;
  frame += '1';
  frame += text;
  frame += ETX;
  frame += checksum;
  frame += CR;
  frame += LF;
  return frame;
}

// Expects the frame without its STX, as receive stores it. The sum runs up to and including an ETX
// or ETB with exactly four bytes after it: two hex digits, CR and LF. In "1ID", ETX, "C1", CR, LF
// the ETX is at index 3 of 8 bytes, 8 - 3 - 1 is 4, and the sum 0xC1 matches. An end byte
// elsewhere is logged and summed like any other, and a frame with no fitting end fails.
bool varloCheckCksum(const char* frame, size_t length) {
  if (!frame) return false;
  uint8_t sum = 0;
  for (size_t i = 0; i < length; ++i) {
    char b = frame[i];
    sum = static_cast<uint8_t>(sum + static_cast<uint8_t>(b));
    if (b != ETX && b != ETB) continue;
    if (length - i - 1 == 4) {
      int msg = hexValue(frame[i + 1]) * 16 + hexValue(frame[i + 2]);
      qelLog(0, "msgCksum %02x  cksum %02x\n", msg, sum);
      return msg == sum;
    }
    qelLog(0, "LegacyVarloDriver::checkCksum unexpected end (%d %d)\n", static_cast<int>(length), static_cast<int>(i));
  }
  return false;
}

std::string varloSymbolic(const char* bytes, size_t length) {
  std::string out;
  if (!bytes) return out;
  for (size_t i = 0; i < length; ++i) {
    unsigned char b = static_cast<unsigned char>(bytes[i]);
    switch (b) {
      case STX: out += " STX"; break;
      case ETX: out += " ETX"; break;
      case EOT: out += " EOT"; break;
      case ENQ: out += " ENQ"; break;
      case ACK: out += " ACK"; break;
      case TAB: out += " TAB"; break;
      case LF: out += " LF"; break;
      case CR: out += " CR"; break;
      case NAK: out += " NAK"; break;
      case ETB: out += " ETB"; break;
      case ' ': out += " SP"; break;
      default: {
        char part[8];
        if (b < 0x20)
          std::snprintf(part, sizeof part, " %02x", b);
        else
          std::snprintf(part, sizeof part, " %c", b);
        out += part;
      }
    }
  }
  return out;
}

// Cutting at the first end byte drops the checksum digits too, so they can't be read as part of
// the last field.
std::string varloMessageText(std::string_view frame) {
  size_t end = 0;
  while (end < frame.size()) {
    char c = frame[end];
    if (c == ETX || c == ETB || c == CR || c == LF || c == '\0') break;
    ++end;
  }
  return std::string(frame.substr(0, end));
}

bool parseVarloEvent(std::string_view line, VarloEvent* out) {
  if (!out) return false;
  *out = VarloEvent {};
  constexpr size_t kField = 16;
  char fields[6][kField] = {};
  std::string text = varloMessageText(line);
  // Too few fields refuse the line, but a field that doesn't scan only leaves its members at their
  // reset values. For example, 20240315 scans as 2024, 3, 15 and 9:05 as 9 and 5.
  if (splitTabFields(6, text.c_str(), &fields[0][0], kField) < 6) return false;
  std::sscanf(fields[0], "%d", &out->type);
  std::sscanf(fields[1], "%d", &out->valid);
  std::sscanf(fields[2], "%04d%02d%02d", &out->year, &out->month, &out->day);
  std::sscanf(fields[3], "%d:%d", &out->hour, &out->minute);
  std::sscanf(fields[4], "%d", &out->value);
  std::sscanf(fields[5], "%d", &out->flag);
  return true;
}

// Types 1, 3, 4 and 5 become results and every other type is refused, which lets onEvents skip it.
// Types 4 and 5 are marked ketone, 3 and 5 control, so type 5 is both. The year is stored as an
// offset from 2000: 2024 becomes 24.
bool varloEventRecord(const VarloEvent& event, uint16_t recordNumber, MeterResult* out) {
  if (!out) return false;
  if (event.type != 1 && event.type != 3 && event.type != 4 && event.type != 5) return false;
  bool ketone = event.type == 4 || event.type == 5;
  bool control = event.type == 3 || event.type == 5;
  *out = MeterResult {};
  out->recordNumber = recordNumber;
  out->kind = kResultKindTest;
  out->changeMark = 0;
  out->hour = static_cast<uint8_t>(event.hour);
  out->minute = static_cast<uint8_t>(event.minute);
  out->year = static_cast<uint16_t>(event.year - 2000);
  out->month = static_cast<uint8_t>(event.month);
  out->day = static_cast<uint8_t>(event.day);
  out->common8 = static_cast<uint8_t>(event.valid);
  out->setByteAt(19, ketone ? 1 : 0);
  out->setByteAt(23, control ? 1 : 0);
  // The flag can override the event's value: flag 2 stores 145 for ketone and 501 otherwise, flag
  // 1 stores 19 for both, and any other flag keeps the value. A type 1 event with value 120 and
  // flag 2 is thus stored as 501.
  uint16_t value = static_cast<uint16_t>(event.value);
  if (event.flag == 2)
    value = ketone ? 145 : 501;
  else if (event.flag == 1)
    value = 19;
  out->setU16At(24, value);
  return true;
}

// Each part is two hex digits in the order minute, hour, month, day, year. For 14:30 on 15 March
// with year 24 the text is !1C1e0e030f18. The year is narrowed to one byte so that it can't take
// more than two digits.
std::string varloClockCommand(const MeterTop& top) {
  char text[32];
  std::snprintf(text, sizeof text, "!1C%02x%02x%02x%02x%02x", top.minute, top.hour, top.month, top.day,
                static_cast<uint8_t>(top.year));
  return text;
}

// ---------------------------------------------------------------------------
// The link

std::string VarloLink::Output::written() const {
  std::string all;
  for (const std::string& w : writes) all += w;
  return all;
}

void VarloLink::setForTest(State state, bool linkUp, bool messageAcknowledged, std::string sendFrame) {
  state_ = state;
  linkUp_ = linkUp;
  messageAcknowledged_ = messageAcknowledged;
  sendFrame_ = std::move(sendFrame);
}

// There is one slot, so a new text replaces a frame not yet taken by the meter. With the link idle
// and up, the ENQ goes out at once. Otherwise the frame waits in sendFrame_, and receive sends it
// when the meter's ACK or EOT gives us the turn.
void VarloLink::queueMsg(std::string_view text, Output& out) {
  sendFrame_ = varloFrame(text);
  if (state_ == kIdle && linkUp_) {
    state_ = kEnqSent;
    qelLog(0, "LegacyVarloDriver::queueMsg send ENQ\n");
    write(out, std::string(1, ENQ));
    // Like every handshake, the ENQ is sent again when the meter does not
    // answer it.
    resendCountdown_ = kResendPeriods;
  }
}

// State lasts between calls, so a frame may arrive in pieces. To send, we go from kIdle by ENQ to
// kEnqSent, on ACK write the frame and enter kFrameSent, and on its ACK write EOT and return to
// kIdle. To receive, an ENQ is answered with ACK (kMeterMaySend), STX opens the frame (kInFrame),
// LF closes it (kFrameEnded), and EOT returns the turn to us.
void VarloLink::receive(const char* bytes, size_t length, Output& out) {
  if (!bytes) return;
  for (size_t i = 0; i < length; ++i) {
    char b = bytes[i];
    switch (state_) {
      case kIdle:
        if (b == ENQ) {
          qelLog(0, "ENQ, send ACK\n");
          write(out, std::string(1, ACK));
          resendCountdown_ = kResendPeriods;
          state_ = kMeterMaySend;
          return;  // the rest of these bytes is dropped
        }
        if (b == ACK) {
          resendCountdown_ = 0;
          linkUp_ = true;
          lastFrame_.clear();
          if (!sendFrame_.empty()) {
            state_ = kFrameSent;
            qelLog(0, "%s\n", varloSymbolic(sendFrame_.data(), sendFrame_.size()).c_str());
            write(out, sendFrame_);
          } else {
            qelLog(0, "ACK, send EOT\n");
            write(out, std::string(1, EOT));
            state_ = kIdle;
          }
        }
        break;
      case kMeterMaySend:
        if (b == STX) {
          resendCountdown_ = 0;
          receiveFrame_.clear();
          state_ = kInFrame;
        } else if (b == ENQ) {
          qelLog(0, "ENQ2, send ACK\n");
          resendCountdown_ = kResendPeriods;
          write(out, std::string(1, ACK));
          return;
        }
        break;
      case kInFrame:
        receiveFrame_ += b;
        resendCountdown_ = 0;
        if (b == LF) {
          frameComplete(out);
        } else if (receiveFrame_.size() > kMaxReceiveFrame) {
          // Line noise: no frame of the meter is this long.
          qelLog(0, "LegacyVarloDriver: frame too long (%d), send NAK\n", static_cast<int>(receiveFrame_.size()));
          receiveFrame_.clear();
          state_ = kFrameEnded;
          write(out, std::string(1, NAK));
        }
        break;
      case kFrameEnded:
        if (b == EOT) {
          // The meter's EOT frees the line, so a frame that was queued during its turn is
          // announced right away; only with nothing to send does the link go idle.
          if (!sendFrame_.empty()) {
            state_ = kEnqSent;
            qelLog(0, "EOT, send ENQ\n");
            write(out, std::string(1, ENQ));
            resendCountdown_ = kResendPeriods;
          } else {
            resendCountdown_ = 0;
            qelLog(0, "EOT, Idle\n");
            state_ = kIdle;
            activity = 0;
          }
        } else if (b == STX) {
          receiveFrame_.clear();
          state_ = kInFrame;
        }
        break;
      case kEnqSent:
        if (b == ACK) {
          resendCountdown_ = 0;
          qelLog(0, "ACK, send message\n");
          state_ = kIdle;
          if (!sendFrame_.empty()) {
            // Our new message makes the last received frame stale for the duplicate test. Without
            // this, an answer equal to the one before, such as the same clock reading twice, would
            // be acknowledged and then dropped.
            lastFrame_.clear();
            state_ = kFrameSent;
            qelLog(0, "%s\n", varloSymbolic(sendFrame_.data(), sendFrame_.size()).c_str());
            write(out, sendFrame_);
          }
        } else if (b == ENQ) {
          // Both sides want to send: the meter goes first.
          resendCountdown_ = 0;
          write(out, std::string(1, ACK));
          state_ = kMeterMaySend;
        }
        break;
      case kFrameSent:
        if (b == ACK) {
          qelLog(0, "ACK, send EOT\n");
          // The frame is dropped only once the meter has taken it, so that a NAK or EOT can still
          // send it again. From the first such ACK on, received frames and command time-outs reach
          // the command engine.
          sendFrame_.clear();
          messageAcknowledged_ = true;
          state_ = kIdle;
          write(out, std::string(1, EOT));
        } else if (b == NAK) {
          if (!sendFrame_.empty()) write(out, sendFrame_);
        } else if (b == EOT) {
          if (!sendFrame_.empty()) {
            state_ = kEnqSent;
            qelLog(0, "EOT, send ENQ\n");
            write(out, std::string(1, ENQ));
            resendCountdown_ = kResendPeriods;
          }
        }
        break;
    }
  }
}

// The checksum alone decides between ACK and NAK. A duplicate is therefore acknowledged as well,
// so that the meter need not repeat it again, but it is not passed on.
void VarloLink::frameComplete(Output& out) {
  bool good = varloCheckCksum(receiveFrame_.data(), receiveFrame_.size());
  char answer;
  if (good) {
    qelLog(0, "LF, send ACK\n");
    frameReceived_ = true;
    answer = ACK;
  } else {
    qelLog(0, "LF, bad Cksum, send NAK\n");
    answer = NAK;
  }
  if (!linkUp_ || !messageAcknowledged_) {
    // Before the meter has taken a message of ours, its frames only bring
    // the link up.
    linkUp_ = true;
    if (good) lastFrame_ = receiveFrame_;
  } else if (good) {
    if (receiveFrame_ != lastFrame_) {
      out.frames.push_back(receiveFrame_);
      lastFrame_ = receiveFrame_;
    } else {
      qelLog(0, "Msg a duplicate, ACK and ignore\n");
    }
  }
  receiveFrame_.clear();
  state_ = kFrameEnded;
  write(out, std::string(1, answer));
}

// Runs once per link timer period. It returns true a single time, when firstReceiveCountdown_ runs
// out before one good frame arrived; the countdown then stays at 0 and the caller gives the cable
// back.
bool VarloLink::timerPeriod(Output& out) {
  qelLog(0, "Varlo Timer StxEtxRecd %d  firstReceiveTimer %d\n", frameReceived_ ? 1 : 0, firstReceiveCountdown_);
  if (!frameReceived_ && firstReceiveCountdown_ != 0) {
    if (--firstReceiveCountdown_ == 0) {
      qelLog(0, "timeout with no valid data\n");
      return true;
    }
  }
  // A countdown set to 3 is taken to 2, 1 and 0 by three periods, and the third sends the
  // handshake byte again and sets it anew. Zero means that no resend is due. Only kMeterMaySend
  // repeats an ACK; the other states repeat the ENQ.
  if (resendCountdown_ != 0 && --resendCountdown_ == 0) {
    if (state_ == kMeterMaySend) {
      qelLog(0, "timeout, resend ACK\n");
      write(out, std::string(1, ACK));
    } else {
      qelLog(0, "timeout, resend ENQ\n");
      write(out, std::string(1, ENQ));
    }
    resendCountdown_ = kResendPeriods;
  }
  return false;
}

// ---------------------------------------------------------------------------
// The driver

LegacyVarloDriver::LegacyVarloDriver(int32_t deviceId, QELTransportManager* transport, DeviceEventCallback deviceEvent,
                                     LegacyVarloFamily* family)
    : MeterDriver(deviceId, transport, deviceEvent),
      family_(family ? family : &LegacyVarloFamily::processFamily()),
      settings_(family_->serialSettings()) {
  records_ = allocLegacyRecords(kVarloMeterType, kVarloCapabilities);
  lock_ = createLock();
  linkTimer_ = createTimer(kLinkTimerMs, true, linkTimer, userOf(driverId()));
}

LegacyVarloDriver::~LegacyVarloDriver() {
  deleteTimer(linkTimer_);
  linkTimer_ = nullptr;
  {
    QelLockGuard g(lock_);
    deleteTimer(clockTimer_);
    clockTimer_ = nullptr;
  }
  deleteLock(lock_);
  lock_ = nullptr;
  freeMeterCollection(records_);
  records_ = nullptr;
}

bool LegacyVarloDriver::ReadMeter() {
  identityCheck_ = 1;
  // The order matters: ID brings the serial number that onEvents needs to choose the units. All
  // three are only queued here, and the read ends later, in readEnd or in a failed answer.
  SendCommand("ID", IdResponseHandler, 0, kReadTimeoutMs, kReadRetries);
  SendCommand("GET_METER", GetMeterResponseHandler, 0, kReadTimeoutMs, kReadRetries);
  SendCommand("GET_EVENTS", GetEventsResponseHandler, 0, kReadTimeoutMs, kReadRetries);
  return true;
}

void LegacyVarloDriver::SendLaunchRequest() { family_->sendLaunchRequest(serverRef()); }

bool LegacyVarloDriver::ReadPartialMeter(uint16_t) {
  readComplete(1);
  return true;
}

bool LegacyVarloDriver::WriteRecords(const uint8_t* records, size_t length, int count) {
  std::optional<MeterTop> top = loneClockChange(records, length, count);
  if (!top) return false;
  SendCommand(varloClockCommand(*top).c_str(), SetTimeResponseHandler, 0, kReadTimeoutMs, kReadRetries);
  return true;
}

bool LegacyVarloDriver::getAutoLaunch() { return family_->autoLaunch(); }

// An answer is complete once it holds both an ETX and a CR LF; until then more data is awaited.
// During the identity check it must also start with the seven characters of 1VARLO and a tab,
// where 1 is the frame number, which turns away other meters on the cable.
int LegacyVarloDriver::OnVerifyRsp(const char* response, size_t length) {
  std::string_view r(response ? response : "", response ? length : 0);
  if (r.find("\r\n") == std::string_view::npos || r.find(ETX) == std::string_view::npos) return kVerifyMoreData;
  if (identityCheck_.load() && r.substr(0, 7) != "1VARLO\t") return kVerifyBad;
  return kVerifyGood;
}

int LegacyVarloDriver::sendPrivDataToMeter(uint16_t clientIndex, uint16_t subCode, const uint8_t* data,
                                           uint16_t length) {
  LegacyPrivHandling handling {"LegacyVarloDriver", &terminalClient_, TermResponseHandler, kTermTimeoutMs,
                               kTermRetries, [this](uint16_t value) { handleUserRsp(value); }};
  return legacySendPrivData(*this, *family_, handling, clientIndex, subCode, data, length);
}

void LegacyVarloDriver::BytesRecieved(const char* data, size_t length, uint8_t timedOut) {
  if (!data) length = 0;
  VarloLink::Output out;
  bool passTimeout;
  {
    std::lock_guard<std::recursive_mutex> g(linkMutex_);
    qelLog(0, "LegacyVarloDriver::BytesRecieved (st %d  len %d)%s\n", static_cast<int>(link_.state()),
           static_cast<int>(length), varloSymbolic(data, length).c_str());
    // Before the meter has taken a message of ours the link may still be
    // coming up: the head command keeps waiting.
    passTimeout = timedOut && link_.messageAcknowledged();
    // A lone zero byte does not count as a sign of life. The sum is formed in 64 bits and capped,
    // so a long busy stretch can't overflow the counter.
    if (length > 1 || (length == 1 && data[0] != 0)) {
      int64_t sum = static_cast<int64_t>(link_.activity) + static_cast<int64_t>(length);
      link_.activity = static_cast<int32_t>(std::min<int64_t>(sum, std::numeric_limits<int32_t>::max()));
    }
    link_.receive(data, length, out);
    writeLinkOutput(out);
  }
  // The command engine runs outside the link lock: its completions queue
  // further messages, which take the lock again.
  if (passTimeout) MeterDriver::BytesRecieved(nullptr, 0, 1);
  // A time-out goes first, and the frames follow in the order received. The output is local to
  // this call, so handing it on needs no lock.
  for (const std::string& frame : out.frames) MeterDriver::BytesRecieved(frame.data(), frame.size(), 0);
}

void LegacyVarloDriver::SendAscii(MeterCommand* command, uint32_t) {
  if (!command) return;
  // The frame adds its own CR LF, and one inside the text would end the frame early for the
  // receiver.
  if (command->command.find("\r\n") != std::string::npos) {
    qelLog(1, "LegacyVarloDriver::SendAscii illegal command format\n");
    return;
  }
  queueMsg(command->command);
}

void LegacyVarloDriver::BytesReceivedUnsolic(const char* data, size_t length, uint8_t) {
  if (!data) length = 0;
  bool good = varloCheckCksum(data, length);
  qelLog(0, "LegacyVarloDriver::BytesReceivedUnsolic (len %d)%s Cksum %s\n", static_cast<int>(length),
         varloSymbolic(data, length).c_str(), good ? "Good" : "Bad");
}

void LegacyVarloDriver::queueMsg(std::string_view text) {
  std::lock_guard<std::recursive_mutex> g(linkMutex_);
  VarloLink::Output out;
  link_.queueMsg(text, out);
  writeLinkOutput(out);
}

// Called with linkMutex_ held, so that bytes decided by two threads reach the transport in the
// order the link chose them. The check is repeated before each write, as a hand-back can come
// between two of them.
void LegacyVarloDriver::writeLinkOutput(const VarloLink::Output& out) {
  QELTransportManager* t = transport();
  for (const std::string& w : out.writes) {
    // A driver that has given its cable back, or has been removed, writes
    // nothing more: the id may already be the probe's or another cable's.
    if (!t || removed() || dataIgnored() || aborted()) return;
    t->WriteData(deviceId(), w.data(), static_cast<int32_t>(w.size()));
  }
}

int32_t LegacyVarloDriver::takeActivity() {
  std::lock_guard<std::recursive_mutex> g(linkMutex_);
  int32_t a = link_.activity;
  link_.activity = 0;
  return a;
}

int32_t LegacyVarloDriver::linkState() {
  std::lock_guard<std::recursive_mutex> g(linkMutex_);
  return link_.state();
}

bool LegacyVarloDriver::clockTimerPending() {
  QelLockGuard g(lock_);
  return clockTimer_ != nullptr;
}

int32_t LegacyVarloDriver::sleepCountdown() {
  QelLockGuard g(lock_);
  return sleepCountdown_;
}

int32_t LegacyVarloDriver::promptWait() {
  QelLockGuard g(lock_);
  return promptWait_;
}

bool LegacyVarloDriver::sleepPending() {
  QelLockGuard g(lock_);
  return sleepPending_ != 0;
}

// ---------------------------------------------------------------------------
// Timers

void LegacyVarloDriver::linkTimer(QelTimer*, void* user) {
  if (auto d = varloDriverById(driverIdOf(user))) d->onLinkTimer();
}

void LegacyVarloDriver::onLinkTimer() {
  bool giveUp;
  {
    std::lock_guard<std::recursive_mutex> g(linkMutex_);
    VarloLink::Output out;
    giveUp = link_.timerPeriod(out);
    writeLinkOutput(out);
  }
  if (giveUp) giveDeviceBack();
}

// The caller holds lock_. At most one clock timer is pending: a second start does nothing. It
// serves for one period, and the step that follows decides whether another begins.
void LegacyVarloDriver::startClockTimerLocked() {
  if (clockTimer_) return;
  clockTimer_ = createTimer(kClockTimerMs, false, ClockUpdateTimer, userOf(driverId()));
}

void LegacyVarloDriver::ClockUpdateTimer(QelTimer* timer, void* user) {
  auto d = varloDriverById(driverIdOf(user));
  if (!d) {
    // The driver's destructor deletes the timer.
    qelLog(0, "LegacyVarloDriver::ClockUpdateTimer Device (%d) Removed\n", static_cast<int>(driverIdOf(user)));
    return;
  }
  d->onClockTimer(timer);
}

// The step is chosen under lock_ and carried out after it. With sleepCountdown_ at 120, 119
// periods poll the clock and the 120th raises the prompt. Then 12 periods pass without polls; the
// twelfth sends the stop and sets sleepPending_, and one period later the cable is given back.
void LegacyVarloDriver::onClockTimer(QelTimer* timer) {
  enum class Next { Nothing, GiveBack, StopMeter, Prompt, Poll } next = Next::Nothing;
  {
    QelLockGuard g(lock_);
    if (timer != clockTimer_) return;  // not the pending timer: nothing of ours
    qelLog(0, "%s: LegacyVarloDriver::ClockUpdateTimer (sleep timer %d)\n", formatTimeStamp(), sleepCountdown_ * 5);
    // The fired timer must be cleared first, or startClockTimerLocked would see it as pending and
    // start none.
    deleteTimer(clockTimer_);
    clockTimer_ = nullptr;
    if (sleepPending_) {
      qelLog(0, "  ... sleep pending\n");
      next = Next::GiveBack;
    } else if (promptWait_ != 0) {
      if (--promptWait_ == 0) {
        qelLog(0, "  Sleep Timeout, issue STOP_COM\n");
        sleepPending_ = 1;
        next = Next::StopMeter;
      } else {
        qelLog(0, "  waiting on UI %d\n", promptWait_ * 5);
      }
      startClockTimerLocked();
    } else if (sleepCountdown_ != 0 && --sleepCountdown_ == 0) {
      qelLog(0, "  5 minute timer, wait for UI response for 60 sec\n");
      promptWait_ = kPromptPeriods;
      next = Next::Prompt;
      startClockTimerLocked();
    } else {
      // No timer is started here. onMeterClock does that once the poll is answered or lost, so
      // polls don't pile up on a slow meter.
      next = Next::Poll;
    }
  }
  // Commands and messages are queued outside the lock: the link and the
  // command queue have locks of their own.
  switch (next) {
    case Next::GiveBack:
      giveDeviceBack();
      break;
    case Next::StopMeter:
      // Goes straight to the link and not through the command queue, so no completion waits for an
      // answer.
      queueMsg("!FF");
      break;
    case Next::Prompt: {
      auto host = driverHost();
      if (host->broadcastMeterState) host->broadcastMeterState(serverRef(), kMeterStateAwaitingAnswer);
      break;
    }
    case Next::Poll:
      SendCommand("GET_METER", GetMeterResponseHandler, 0, kPollTimeoutMs, kPollRetries);
      break;
    case Next::Nothing:
      break;
  }
}

void LegacyVarloDriver::handleUserRsp(uint16_t value) {
  qelLog(0, "LegacyVarloDriver::handleUserRsp %x\n", value);
  // Only 1 keeps the meter on; after another answer the prompt countdown goes on to its end.
  if (value != 1) return;
  QelLockGuard g(lock_);
  sleepPending_ = 0;
  promptWait_ = 0;
  sleepCountdown_ = kSleepPolls;
  if (clockTimer_) {
    qelLog(0, "  Timer still running\n");
  } else {
    qelLog(0, "  Restarting timer\n");
    startClockTimerLocked();
  }
}

// ---------------------------------------------------------------------------
// Answers

void LegacyVarloDriver::IdResponseHandler(MeterDriver* driver, const char* response, uint8_t ok, int) {
  static_cast<LegacyVarloDriver*>(driver)->onIdentity(response ? response : "", ok != 0);
}

void LegacyVarloDriver::onIdentity(const char* response, bool ok) {
  qelLog(0, "LegacyVarloDriver::IdResponseHandler (%s) %s\n", goodOrBad(ok), response);
  if (!ok) {
    giveDeviceBack();
    return;
  }
  // Later answers don't begin with the identity text, so the check must end here or OnVerifyRsp
  // would refuse them.
  identityCheck_ = 0;
  constexpr size_t kField = 14;
  char fields[2][kField] = {};
  std::string text = varloMessageText(response);
  if (splitTabFields(2, text.c_str(), &fields[0][0], kField) < 2) return;
  qelLog(0, "Meter Name: [%s]\n", fields[0]);
  trimRight(fields[1]);
  qelLog(0, "Serial Number: [%s]\n", fields[1]);
  uint16_t family = lookupSerialPrefix(settings_.prefixes, fields[1]);
  qelLog(0, "  Meter Family %d\n", family);
  if (!records_ || !records_->top) return;
  {
    QelLockGuard g(lock_);
    setRecordText(records_->top->serial, fields[1]);
  }
  if (family == 0) {
    qelLog(0, "Meter Not Supported\n\n");
    giveDeviceBack();
    return;
  }
  records_->top->family = static_cast<uint8_t>(family);
}

void LegacyVarloDriver::GetMeterResponseHandler(MeterDriver* driver, const char* response, uint8_t ok, int) {
  static_cast<LegacyVarloDriver*>(driver)->onMeterClock(response ? response : "", ok != 0);
}

// Serves both the GET_METER of a read and the later clock polls; readCompleted_ tells them apart.
// A lost answer gives the cable back during a read, or when no bytes were counted since the last
// poll; otherwise just the next period is started.
void LegacyVarloDriver::onMeterClock(const char* response, bool ok) {
  int32_t activity;
  {
    std::lock_guard<std::recursive_mutex> g(linkMutex_);
    activity = link_.activity;
  }
  qelLog(0, "LegacyVarloDriver::GetMeterResponseHandler (%s) [%d]\n", goodOrBad(ok), activity);
  if (!ok) {
    if (readCompleted_.load() == 0 || activity == 0) {
      giveDeviceBack();
      return;
    }
    // The meter is still talking: a lost poll is tolerated once per period.
    qelLog(0, "  Timeout cmmd but still xport activity\n");
    takeActivity();
    QelLockGuard g(lock_);
    startClockTimerLocked();
    return;
  }
  if (!records_ || !records_->top) return;
  qelLog(0, "%s\n", varloSymbolic(response, std::strlen(response)).c_str());
  constexpr size_t kField = 14;
  char fields[3][kField] = {};
  std::string text = varloMessageText(response);
  int n = splitTabFields(3, text.c_str(), &fields[0][0], kField);
  if (n == 3) {
    qelLog(0, "meterDate: [%s]\n", fields[0]);
    qelLog(0, "meterTime: [%s]\n", fields[1]);
    qelLog(0, "Serial Number: [%s]\n", fields[2]);
  }
  MeterTop* top = records_->top;
  bool pollAnswer = readCompleted_.load() == 1;
  if (pollAnswer) {
    std::string stored;
    {
      QelLockGuard g(lock_);
      stored = std::string(recordText(top->serial));
    }
    // The serial number shows whether the same meter is still on the cable. A substring is enough,
    // as the stored text had its trailing blanks cut: stored AB12 is found in "AB12  ".
    if (n < 3 || !std::strstr(fields[2], stored.c_str())) {
      qelLog(1, "Serial Number: New [%s]  Old [%s]\n", n < 3 ? "" : fields[2], stored.c_str());
      giveDeviceBack();
      return;
    }
  }
  // With fields[0] as 120240315 and fields[1] as 14:05 the scans give 2024, 3, 15 and 14, 5; the
  // date scan starts after the leading 1.
  int year = 0, month = 0, day = 0, hour = 0, minute = 0;
  // The date field begins with the frame number.
  bool dated = fields[0][0] != '\0' && std::sscanf(fields[0] + 1, "%04d%02d%02d", &year, &month, &day) == 3;
  bool timed = std::sscanf(fields[1], "%d:%d", &hour, &minute) == 2;
  qelLog(0, "Date %d %d %d Time %d %d\n", year, month, day, hour, minute);
  std::vector<uint8_t> changed;
  {
    QelLockGuard g(lock_);
    if (dated && timed) {
      top->clockType = 0;
      top->year = static_cast<uint16_t>(year - 2000);
      top->month = static_cast<uint8_t>(month);
      top->day = static_cast<uint8_t>(day);
      top->dateSource = 1;
      top->hour = static_cast<uint8_t>(hour);
    } else {
      qelLog(0, "LegacyVarloDriver: unreadable meter clock\n");
    }
    // During a read the minute is stored without a comparison, since the set was stamped with the
    // PC's time and a difference means no change. No timer starts here either; readEnd does it
    // after the events.
    if (!pollAnswer) {
      if (dated && timed) top->minute = static_cast<uint8_t>(minute);
      return;
    }
    if (dated && timed) {
      // A poll comes every few seconds, so the minute is what is compared: 14:05 after 14:05 is a
      // heartbeat, while 14:06 sends the clients a record.
      if (top->minute == minute) {
        qelLog(0, "%s: Heartbeat update\n", formatTimeStamp());
      } else {
        qelLog(0, "%s: Time Changed\n", formatTimeStamp());
        top->minute = static_cast<uint8_t>(minute);
        // The clients get a copy that carries the change; the set's own
        // MeterTop keeps an empty change map.
        MeterTop copy = *top;
        copy.changeMap = kTopChangeDateTime;
        changed.resize(kMeterTopSize);
        encodeMeterRecord(copy, changed);
      }
    }
  }
  if (!changed.empty()) {
    auto host = driverHost();
    if (host->sendMeterRecord) host->sendMeterRecord(driverId(), serverRef(), changed.data());
  }
  takeActivity();
  QelLockGuard g(lock_);
  startClockTimerLocked();
}

void LegacyVarloDriver::GetEventsResponseHandler(MeterDriver* driver, const char* response, uint8_t ok, int) {
  static_cast<LegacyVarloDriver*>(driver)->onEvents(response ? response : "", ok != 0);
}

void LegacyVarloDriver::onEvents(const char* response, bool ok) {
  qelLog(0, "LegacyVarloDriver::GetEventsResponseHandler (%s) %s\n", goodOrBad(ok), response);
  if (!records_ || !records_->top || !records_->second) {
    readComplete(0);
    return;
  }
  MeterTop* top = records_->top;
  MeterSecond* second = records_->second;
  second->firstStart = 1;
  if (!ok) {
    giveDeviceBack();
    return;
  }
  top->resultCount = 0;
  uint32_t count = 0;
  std::string_view all(response);
  size_t pos = 0;
  while (pos < all.size()) {
    size_t lf = all.find('\n', pos);
    std::string_view line = all.substr(pos, lf == std::string_view::npos ? std::string_view::npos : lf - pos);
    pos = lf == std::string_view::npos ? all.size() : lf + 1;
    if (line.empty()) continue;
    std::string_view body = line.substr(1);  // after the frame number
    if (body.starts_with("END_OF_DATA")) break;
    VarloEvent event;
    if (!parseVarloEvent(body, &event)) {
      // The walk ends here; the read ends good with the results taken so far.
      qelLog(1, "Invalid Event [%s]\n", std::string(line).c_str());
      break;
    }
    qelLog(0, "Type %d  Valid %d  Date %d %d %d  Time %d %d  Data %d  Flag %d\n", event.type, event.valid, event.year,
           event.month, event.day, event.hour, event.minute, event.value, event.flag);
    MeterResult result;
    // A skipped event takes no number: if the second of three is refused, the other two are stored
    // as records 1 and 2.
    if (!varloEventRecord(event, static_cast<uint16_t>(count + 1), &result)) continue;
    if (count >= records_->resultCapacity) {
      // The read keeps the results that fit.
      qelLog(1, "Result Table Overflow\n");
      break;
    }
    records_->results[count] = result;
    ++count;
    top->resultCount = count;
  }
  second->languageCount = 1;
  second->languageCodes[0] = 0;
  second->languageValues[0] = 1;
  second->language = 0;
  second->firstStart = 1;
  char serial[sizeof top->serial];
  {
    QelLockGuard g(lock_);
    std::memcpy(serial, top->serial, sizeof serial);
  }
  serial[sizeof serial - 1] = '\0';
  // The second letter of the serial number says whether the units must be asked. By default a
  // number starting VXA has X there and is queried; the read then ends in onUnits.
  if (serial[0] && serial[1] == settings_.askLetter) {
    SendCommand("!160C80", GetUnitsResponseHandler, 0, kReadTimeoutMs, kReadRetries);
    return;
  }
  // Otherwise the third letter decides: by default VAM has M there and gets 0 (mmol/L), while VAG
  // gets 1 (mg/dL). The tests of the letters before it stop at the end of a short serial number.
  second->glucoseUnits = (serial[0] && serial[1] && serial[2] == settings_.unitLetters[0]) ? 0 : 1;
  readEnd();
}

void LegacyVarloDriver::GetUnitsResponseHandler(MeterDriver* driver, const char* response, uint8_t ok, int) {
  static_cast<LegacyVarloDriver*>(driver)->onUnits(response ? response : "", ok != 0);
}

void LegacyVarloDriver::onUnits(const char* response, bool ok) {
  qelLog(0, "LegacyVarloDriver::GetUnitsResponseHandler (%s) %s\n", goodOrBad(ok), response);
  if (!ok) {
    giveDeviceBack();
    return;
  }
  std::string text = varloMessageText(response);
  unsigned status = 0, value = 0;
  // The scan starts after the frame number: 15501 gives status 0x55 and value 0x01. An answer that
  // doesn't hold two hex values is given status 0 and so fails the next test.
  if (text.empty() || std::sscanf(text.c_str() + 1, "%02x%02x", &status, &value) != 2) status = 0;
  qelLog(0, "Error Rsp: 0x%02x  Value: 0x%02x\n", status, value);
  if (status != kUnitsGoodStatus) {
    qelLog(1, "Bad EEPROM_PEEK response\n");
    giveDeviceBack();
    return;
  }
  if (!records_ || !records_->second) {
    readComplete(0);
    return;
  }
  if (value & 0x1) {
    qelLog(0, "  --- mmo/L\n");
    records_->second->glucoseUnits = 0;
  } else {
    qelLog(0, "  --- Mg/dL\n");
    records_->second->glucoseUnits = 1;
  }
  readEnd();
}

// readCompleted_ is set before the clock timer starts, so the first GET_METER after it is handled
// as a poll. The end of the read is reported last, after lock_ is released.
void LegacyVarloDriver::readEnd() {
  readCompleted_ = 1;
  takeActivity();
  {
    QelLockGuard g(lock_);
    sleepCountdown_ = kSleepPolls;
    startClockTimerLocked();
  }
  readComplete(1);
}

void LegacyVarloDriver::SetTimeResponseHandler(MeterDriver* driver, const char* response, uint8_t ok, int) {
  qelLog(0, "LegacyVarloDriver::SetTimeResponseHandler (%s) %s\n", goodOrBad(ok), response ? response : "");
  driver->writeComplete(ok);
}

void LegacyVarloDriver::TermResponseHandler(MeterDriver* driver, const char* response, uint8_t ok, int) {
  auto* self = static_cast<LegacyVarloDriver*>(driver);
  const char* text = response ? response : "";
  qelLog(0, "LegacyVarloDriver::TermResponseHandler (%s) %s\n", goodOrBad(ok), text);
  // A failed command is answered too, with an empty text if no response came, so the client isn't
  // left waiting.
  sendTerminalAnswer(self->terminalClient_.load(), kVarloNoTerminalClient, self->serverRef(), text);
}

// ---------------------------------------------------------------------------
// The family

LegacyVarloFamily::LegacyVarloFamily()
    : LegacyMeterFamily(kVarloFamily, "LegacyVarloDriver", "Failed to allocate LegacyVarloDriver object\n"),
      settings_(defaultVarloSerialSettings()) {}

LegacyVarloFamily& LegacyVarloFamily::processFamily() {
  static auto* family = new LegacyVarloFamily;  // lives to the end of the process
  return *family;
}

// A driver copies the settings when it is made, so a change reaches only drivers made later.
void LegacyVarloFamily::setSerialSettings(const VarloSerialSettings& settings) {
  std::lock_guard<std::mutex> g(mutex_);
  settings_ = settings;
}

VarloSerialSettings LegacyVarloFamily::serialSettings() const {
  std::lock_guard<std::mutex> g(mutex_);
  return settings_;
}

std::shared_ptr<MeterDriver> LegacyVarloFamily::makeDriver(int32_t deviceId, QELTransportManager* transport,
                                                           DeviceEventCallback deviceEvent) {
  return MeterDriver::create<LegacyVarloDriver>(deviceId, transport, deviceEvent, this);
}

void startVarloFamily(DeviceEventCallback deviceEvent) { LegacyVarloFamily::processFamily().start(deviceEvent); }

void setVarloTransport(QELTransportManager* transport) { LegacyVarloFamily::processFamily().setTransport(transport); }

void varloTransportEventCallback(int32_t deviceId, int32_t event, int32_t value, int32_t value2) {
  LegacyVarloFamily::processFamily().onTransportEvent(deviceId, event, value, value2);
}
