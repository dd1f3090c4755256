#pragma once
// Simulated legacy meters behind pseudo-terminals: a Varlo meter (9600 baud,
// framed link protocol with handshakes and checksums) and a Clarivane meter
// (19200 baud, text commands, memory dump with a checksum line). Each holds
// a meter's state (serial number, clock, stored results), hears and answers
// only at its own baud (serialsim::SimulatedMeter), and has fault knobs: bad
// checksums, silence, line noise and, for the Clarivane meter, a short dump.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "tools/serialsim/serial_sim.h"

namespace legacysim {

struct MeterClock {
  int year = 2013;
  int month = 7;
  int day = 24;
  int hour = 14;
  int minute = 5;
  int second = 0;
  bool operator==(const MeterClock&) const = default;
};

// "Jan" to "Dec" for 1 to 12, "???" otherwise.
const char* monthName(int month);

// ---------------------------------------------------------------------------
// Varlo

namespace varlo {
inline constexpr char STX = 0x02;
inline constexpr char ETX = 0x03;
inline constexpr char EOT = 0x04;
inline constexpr char ENQ = 0x05;
inline constexpr char ACK = 0x06;
inline constexpr char LF = 0x0A;
inline constexpr char NAK = 0x15;
inline constexpr char ETB = 0x17;
}  // namespace varlo

// A frame as the meter sends it: STX, frame number, text, ETX or ETB, the
// checksum (sum modulo 256 from the frame number through the ETX or ETB) as
// two upper-case hexadecimal characters, CR, LF. corrupt spoils the
// checksum.
std::string varloFrame(char number, std::string_view text, char end, bool corrupt = false);

// One stored result, as "GET_EVENTS" lists it: type (1 glucose, 2 not a
// reading, 3 control solution, 4 ketone, 5 ketone control), validity, date,
// time, value and flag (1 below range, 2 above range).
struct VarloResult {
  int type = 1;
  int valid = 1;
  MeterClock when;
  int value = 100;
  int flag = 0;
};

class VarloMeter : public serialsim::SimulatedMeter {
 public:
  VarloMeter(serialsim::PtyCable& cable, std::string serial);
  ~VarloMeter() override;

  // The meter's state.
  std::string serial() const;
  MeterClock clock() const;
  void setClock(const MeterClock& clock);
  void addResult(const VarloResult& result);
  // The value byte of the unit query's answer (bit 0: mmol/L).
  void setUnitsValue(uint8_t value);

  // Fault knobs.
  // The next n frames the meter sends carry a wrong checksum.
  void corruptNextFrames(int n) { corrupt_ = n; }
  // Hears nothing and answers nothing while set, like a meter switched
  // off: whatever exchange was under way is forgotten.
  void setSilent(bool silent) {
    silent_ = silent;
    resetLink_ = true;
  }
  // The next frame is first sent as STX and n bytes of noise without a line
  // feed; the real frame follows when the noise is refused.
  void sendLineNoise(size_t n) { noise_ = n; }
  // Told to stop communicating ("!FF"): silent until woken.
  bool sleeping() const { return sleeping_.load(); }
  void wake() {
    sleeping_ = false;
    resetLink_ = true;
  }

  // The command texts the meter has taken, in order.
  std::vector<std::string> commands() const;

  // The texts of the meter's answer to a command, one per frame (the
  // command counts as taken).
  std::vector<std::string> answerTexts(const std::string& command);

 protected:
  void onBytes(std::string_view bytes) override;

 private:
  enum class Link { Idle, Receiving, InFrame, AwaitEnqAck, AwaitFrameAck };
  void byte(char b);
  void frameEnded();
  void answer(const std::string& command);
  void sendFrame();

  mutable std::mutex mutex_;
  std::string serial_;
  MeterClock clock_;
  std::vector<VarloResult> results_;
  uint8_t unitsValue_ = 0x01;
  std::vector<std::string> commands_;

  // Link state; only the meter's thread touches it.
  Link link_ = Link::Idle;
  std::string frame_;
  std::vector<std::string> received_;  // texts of the message being received
  std::vector<std::string> outgoing_;  // frames of the answer being sent
  size_t next_ = 0;
  int naks_ = 0;

  std::atomic<int> corrupt_ {0};
  std::atomic<bool> silent_ {false};
  std::atomic<size_t> noise_ {0};
  std::atomic<bool> sleeping_ {false};
  std::atomic<bool> resetLink_ {false};
};

// ---------------------------------------------------------------------------
// Clarivane

// One stored result line: value text ("120", "HI", "LO"), date and time, the
// marker ("K" ketone, "G" glucose) of meters whose serial begins with the
// family-3 letter, the code number of the others, and the status bits.
struct ClarivaneResult {
  std::string value = "100";
  MeterClock when;
  char marker = 'G';
  int code = 3;
  unsigned status = 0;
};

// The text with its checksum line: the 16-bit sum of every byte before it in
// a six-character hexadecimal field, two blanks, "END", CR LF.
std::string withClarivaneChecksum(const std::string& text, int adjust = 0);

class ClarivaneMeter : public serialsim::SimulatedMeter {
 public:
  // family3Letter: serials beginning with it list results right after the
  // count line, with a marker; the others have one more line first and a
  // code number.
  ClarivaneMeter(serialsim::PtyCable& cable, std::string serial, std::string firmware = "V 1.2 3",
                 char family3Letter = 'K');
  ~ClarivaneMeter() override;

  std::string serial() const;
  MeterClock clock() const;
  void setClock(const MeterClock& clock);
  void addResult(const ClarivaneResult& result);
  // The dump and the clock answer as the meter sends them now.
  std::string dump() const;
  std::string clockAnswer() const;

  // Fault knobs.
  // The next n answers with a checksum carry a wrong one.
  void corruptNextAnswers(int n) { corrupt_ = n; }
  void setSilent(bool silent) { silent_ = silent; }
  // The next answer is preceded by n bytes of noise.
  void sendLineNoise(size_t n) { noise_ = n; }
  // The dump's count names more results than it lists.
  void setShortDump(bool on) { shortDump_ = on; }

  // The command lines the meter has taken, and the dumps it sent.
  std::vector<std::string> commands() const;
  int dumpsSent() const { return dumps_.load(); }

 protected:
  void onBytes(std::string_view bytes) override;

 private:
  void line(const std::string& text);
  std::string clockLineLocked() const;
  std::string headerLocked() const;
  void sendAnswer(std::string text);

  mutable std::mutex mutex_;
  std::string serial_;
  std::string firmware_;
  char family3Letter_;
  MeterClock clock_;
  std::vector<ClarivaneResult> results_;
  std::vector<std::string> commands_;
  std::string pending_;  // the line being received (meter thread)

  std::atomic<int> corrupt_ {0};
  std::atomic<bool> silent_ {false};
  std::atomic<size_t> noise_ {0};
  std::atomic<bool> shortDump_ {false};
  std::atomic<int> dumps_ {0};
};

}  // namespace legacysim
