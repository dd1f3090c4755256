/*
 * Plays the meter's end of two serial protocols. Varlo bytes drive a state machine that collects
 * checksummed frames, joins them into a command at EOT and sends the answer frame by frame, going
 * on only after an ACK. Clarivane bytes gather into lines, and each complete line gets one answer
 * as a whole. Results, clock and recorded commands are guarded by mutex_, while atomic flags and
 * counters make a meter fall silent, add noise or spoil checksums in what it sends next.
 */
#include "tools/legacysim/legacy_sim.h"

#include <cstdio>

namespace legacysim {

namespace {

const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Longest frame or command line the meters keep; longer input is dropped.
constexpr size_t kMaxInput = 4096;
// NAKs of one frame after which the Varlo meter gives the message up.
constexpr int kMaxNaks = 6;

// Gives -1 for anything but a hex digit; callers test for that before they combine two digits.
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Noise as a line picks it up: printable bytes and no line feed.
std::string noise(size_t n) {
  std::string s;
  s.reserve(n);
  // The offset stays within 0 to 89, so the bytes run from '!' to 'z'.
  for (size_t i = 0; i < n; ++i) s += static_cast<char>('!' + (i * 7) % 90);
  return s;
}

}  // namespace

const char* monthName(int month) { return month >= 1 && month <= 12 ? kMonths[month - 1] : "???"; }

// ---------------------------------------------------------------------------
// Varlo

std::string varloFrame(char number, std::string_view text, char end, bool corrupt) {
  // The checksum covers the number, the text and the end byte, but not the STX. For number '1',
  // text "55" and ETX it is 0x31 + 0x35 + 0x35 + 0x03 = 0x9E, sent as "9E".
  std::string body(1, number);
  body += text;
  body += end;
  unsigned sum = 0;
  for (char c : body) sum = (sum + static_cast<unsigned char>(c)) & 0xFF;
  // One off modulo 256 can never equal the true sum, so a corrupt frame fails the check every
  // time.
  if (corrupt) sum = (sum + 1) & 0xFF;
  char checksum[3];
  std::snprintf(checksum, sizeof checksum, "%02X", sum);
  return std::string(1, varlo::STX) + body + checksum + "\r\n";
}

VarloMeter::VarloMeter(serialsim::PtyCable& cable, std::string serial)
    : SimulatedMeter(cable, serialsim::kVarloBaud), serial_(std::move(serial)) {}

// Stops here, while the members that onBytes works on still exist; by the time the base destructor
// runs they are gone.
VarloMeter::~VarloMeter() { stop(); }

std::string VarloMeter::serial() const {
  std::lock_guard<std::mutex> g(mutex_);
  return serial_;
}

MeterClock VarloMeter::clock() const {
  std::lock_guard<std::mutex> g(mutex_);
  return clock_;
}

void VarloMeter::setClock(const MeterClock& clock) {
  std::lock_guard<std::mutex> g(mutex_);
  clock_ = clock;
}

void VarloMeter::addResult(const VarloResult& result) {
  std::lock_guard<std::mutex> g(mutex_);
  results_.push_back(result);
}

void VarloMeter::setUnitsValue(uint8_t value) {
  std::lock_guard<std::mutex> g(mutex_);
  unitsValue_ = value;
}

std::vector<std::string> VarloMeter::commands() const {
  std::lock_guard<std::mutex> g(mutex_);
  return commands_;
}

void VarloMeter::onBytes(std::string_view bytes) {
  // The exchange takes the reset request exactly once, and before the new bytes are looked at, so
  // these already meet an idle link.
  if (resetLink_.exchange(false)) {
    link_ = Link::Idle;
    frame_.clear();
    received_.clear();
    outgoing_.clear();
  }
  for (char b : bytes) {
    // Checked for each byte, since a command within this very chunk can put the meter to sleep;
    // the rest of the chunk is then dropped.
    if (silent_.load() || sleeping_.load()) return;
    byte(b);
  }
}

void VarloMeter::byte(char b) {
  using namespace varlo;
  switch (link_) {
    case Link::Idle:
      if (b == ENQ) {
        received_.clear();
        link_ = Link::Receiving;
        send(std::string(1, ACK));
      } else if (b == STX) {
        // A frame is also accepted without an ENQ before it.
        received_.clear();
        frame_.clear();
        link_ = Link::InFrame;
      }
      break;
    case Link::Receiving:
      if (b == STX) {
        frame_.clear();
        link_ = Link::InFrame;
      } else if (b == ENQ) {
        // A repeated ENQ is acknowledged again, and the frames received so far are kept.
        send(std::string(1, ACK));
      } else if (b == EOT) {
        // Has to come before answer, which moves the link on to AwaitEnqAck when there is
        // something to send.
        link_ = Link::Idle;
        std::string command;
        for (const std::string& t : received_) command += t;
        received_.clear();
        if (!command.empty()) answer(command);
      }
      break;
    case Link::InFrame:
      frame_ += b;
      // The line feed ends a frame, good or bad. The STX is not in frame_, which therefore starts
      // with the frame number.
      if (b == LF) {
        frameEnded();
      } else if (frame_.size() > kMaxInput) {
        frame_.clear();
        link_ = Link::Receiving;
        send(std::string(1, NAK));
      }
      break;
    case Link::AwaitEnqAck:
      // Other bytes are ignored here, so the answer waits until its ENQ is acknowledged.
      if (b == ACK) {
        next_ = 0;
        naks_ = 0;
        link_ = Link::AwaitFrameAck;
        sendFrame();
      }
      break;
    case Link::AwaitFrameAck:
      if (b == ACK) {
        ++next_;
        naks_ = 0;
        if (next_ < outgoing_.size()) {
          sendFrame();
        } else {
          outgoing_.clear();
          link_ = Link::Idle;
          send(std::string(1, EOT));
        }
      } else if (b == NAK) {
        // The count starts again with each acknowledged frame. Six NAKs in a row each bring the
        // same frame again; the seventh ends the message with EOT.
        if (++naks_ > kMaxNaks) {
          outgoing_.clear();
          link_ = Link::Idle;
          send(std::string(1, EOT));
        } else {
          sendFrame();
        }
      } else if (b == EOT) {
        outgoing_.clear();
        link_ = Link::Idle;
      }
      break;
  }
}

void VarloMeter::frameEnded() {
  using namespace varlo;
  // Set for good and bad frames alike, so that after a NAK the repeated frame can come in with a
  // new STX.
  link_ = Link::Receiving;
  size_t end = frame_.find_first_of(std::string {ETX, ETB});
  bool good = false;
  // Makes sure that both checksum digits and at least one byte after them are there before they
  // are read.
  if (end != std::string::npos && end + 3 < frame_.size()) {
    unsigned sum = 0;
    for (size_t i = 0; i <= end; ++i) sum = (sum + static_cast<unsigned char>(frame_[i])) & 0xFF;
    int hi = hexValue(frame_[end + 1]);
    int lo = hexValue(frame_[end + 2]);
    good = hi >= 0 && lo >= 0 && static_cast<unsigned>(hi * 16 + lo) == sum;
  }
  if (good) {
    // Leaves out the frame number in front and the end byte behind, so that the texts can simply
    // be joined at EOT.
    received_.push_back(frame_.substr(1, end - 1));
    send(std::string(1, ACK));
  } else {
    send(std::string(1, NAK));
  }
  frame_.clear();
}

// Gives the texts of the answer, one per frame, and records the command even when it is unknown.
// An empty list means that the meter does not answer at all.
std::vector<std::string> VarloMeter::answerTexts(const std::string& command) {
  std::lock_guard<std::mutex> g(mutex_);
  commands_.push_back(command);
  char text[128];
  if (command == "ID") return {"VARLO\t" + serial_};
  if (command == "GET_METER") {
    std::snprintf(text, sizeof text, "%04d%02d%02d\t%d:%02d\t", clock_.year, clock_.month, clock_.day, clock_.hour,
                  clock_.minute);
    return {text + serial_};
  }
  if (command == "GET_EVENTS") {
    std::vector<std::string> texts;
    for (const VarloResult& r : results_) {
      std::snprintf(text, sizeof text, "%d\t%d\t%04d%02d%02d\t%d:%02d\t%d\t%d", r.type, r.valid, r.when.year,
                    r.when.month, r.when.day, r.when.hour, r.when.minute, r.value, r.flag);
      texts.emplace_back(text);
    }
    // Comes after the results even when there are none, so the answer to GET_EVENTS is never
    // empty.
    texts.emplace_back("END_OF_DATA");
    return texts;
  }
  if (command == "!160C80") {
    std::snprintf(text, sizeof text, "55%02X", unitsValue_);
    return {text};
  }
  // "!1C" and five bytes in hex: minute, hour, month, day and year since 2000. "!1C0a0b0c0d19"
  // gives 10, 11, 12, 13 and 25, so the clock becomes 11:10 on 13 December 2025. A wrong digit
  // returns before the clock is touched.
  if (command.size() == 13 && command.compare(0, 3, "!1C") == 0) {
    int v[5];
    for (int i = 0; i < 5; ++i) {
      int hi = hexValue(command[3 + 2 * i]);
      int lo = hexValue(command[4 + 2 * i]);
      if (hi < 0 || lo < 0) return {"ERR"};
      v[i] = hi * 16 + lo;
    }
    clock_ = {2000 + v[4], v[2], v[3], v[1], v[0], 0};
    return {"55"};
  }
  if (command == "!FF") return {};
  return {"ERR"};
}

void VarloMeter::answer(const std::string& command) {
  std::vector<std::string> texts = answerTexts(command);
  if (command == "!FF") {
    // From now on onBytes drops what arrives, and the command itself gets no reply.
    sleeping_ = true;
    return;
  }
  outgoing_.clear();
  for (size_t i = 0; i < texts.size(); ++i) outgoing_.push_back(texts[i]);
  if (outgoing_.empty()) return;
  // Only the ENQ goes out now. The frames follow from byte as the acknowledgements come in.
  link_ = Link::AwaitEnqAck;
  send(std::string(1, varlo::ENQ));
}

void VarloMeter::sendFrame() {
  if (next_ >= outgoing_.size()) return;
  // Taken once, so noise replaces a single sending. next_ stays where it is, and the NAK brings
  // the real frame.
  size_t n = noise_.exchange(0);
  if (n > 0) {
    // Noise where the frame should be; the frame follows the NAK.
    send(std::string(1, varlo::STX) + noise(n));
    return;
  }
  bool corrupt = false;
  int left = corrupt_.load();
  // Takes one from the count without losing a change made at the same time: a failed exchange
  // loads the current value into left and tries again. Afterwards left is above 0 only if one was
  // really taken.
  while (left > 0 && !corrupt_.compare_exchange_weak(left, left - 1)) {
  }
  corrupt = left > 0;
  // Numbers run from '1' to '7' and then '0', so the eighth frame has '0' and the ninth '1' again.
  // A repeated frame keeps its number because next_ has not moved.
  char number = static_cast<char>('0' + (next_ + 1) % 8);
  char end = next_ + 1 == outgoing_.size() ? varlo::ETX : varlo::ETB;
  send(varloFrame(number, outgoing_[next_], end, corrupt));
}

// ---------------------------------------------------------------------------
// Clarivane

std::string withClarivaneChecksum(const std::string& text, int adjust) {
  // Sums the bytes modulo 65536. The adjustment is added to the sum only, so a value of 1 gives a
  // field that does not match the text.
  unsigned sum = 0;
  for (unsigned char c : text) sum = (sum + c) & 0xFFFF;
  sum = (sum + static_cast<unsigned>(adjust)) & 0xFFFF;
  char field[16];
  // At most four digits, padded with spaces to six, so the field always has the same width;
  // sendAnswer counts on that when it cuts the field off.
  std::snprintf(field, sizeof field, "%6X", sum);
  return text + field + "  END\r\n";
}

ClarivaneMeter::ClarivaneMeter(serialsim::PtyCable& cable, std::string serial, std::string firmware,
                               char family3Letter)
    : SimulatedMeter(cable, serialsim::kClarivaneBaud),
      serial_(std::move(serial)),
      firmware_(std::move(firmware)),
      family3Letter_(family3Letter) {}

ClarivaneMeter::~ClarivaneMeter() { stop(); }

std::string ClarivaneMeter::serial() const {
  std::lock_guard<std::mutex> g(mutex_);
  return serial_;
}

MeterClock ClarivaneMeter::clock() const {
  std::lock_guard<std::mutex> g(mutex_);
  return clock_;
}

void ClarivaneMeter::setClock(const MeterClock& clock) {
  std::lock_guard<std::mutex> g(mutex_);
  clock_ = clock;
}

void ClarivaneMeter::addResult(const ClarivaneResult& result) {
  std::lock_guard<std::mutex> g(mutex_);
  results_.push_back(result);
}

std::vector<std::string> ClarivaneMeter::commands() const {
  std::lock_guard<std::mutex> g(mutex_);
  return commands_;
}

// Call with mutex_ held. It does not lock by itself, because a std::mutex cannot be taken twice by
// one thread; the same goes for headerLocked.
std::string ClarivaneMeter::clockLineLocked() const {
  char text[64];
  std::snprintf(text, sizeof text, "Clock: %s %d %d %d:%02d:%02d", monthName(clock_.month), clock_.day, clock_.year,
                clock_.hour, clock_.minute, clock_.second);
  return text;
}

std::string ClarivaneMeter::headerLocked() const {
  return "\r\n" + serial_ + "\r\n" + firmware_ + "\r\n" + clockLineLocked() + "\r\n";
}

std::string ClarivaneMeter::dump() const {
  std::lock_guard<std::mutex> g(mutex_);
  std::string text = headerLocked();
  bool shortDump = shortDump_.load();
  if (results_.empty() && !shortDump) return withClarivaneChecksum(text + "Log Empty\r\n");
  // The first letter of the serial number decides the form: this family has no "Results" line and
  // shows the marker character where the others show the code number.
  bool family3 = !serial_.empty() && serial_[0] == family3Letter_;
  // A short dump announces three results more than follow: with five stored the line says 8. The
  // checksum is still right, so only the count gives it away.
  text += std::to_string(results_.size() + (shortDump ? 3 : 0)) + "\r\n";
  if (!family3) text += "Results\r\n";
  for (const ClarivaneResult& r : results_) {
    char line[96];
    if (family3)
      std::snprintf(line, sizeof line, "%-3s  %s %d %d %02d:%02d %c %x\r\n", r.value.c_str(), monthName(r.when.month),
                    r.when.day, r.when.year, r.when.hour, r.when.minute, r.marker, r.status);
    else
      std::snprintf(line, sizeof line, "%-3s  %s %d %d %02d:%02d %d %x\r\n", r.value.c_str(), monthName(r.when.month),
                    r.when.day, r.when.year, r.when.hour, r.when.minute, r.code, r.status);
    text += line;
  }
  return withClarivaneChecksum(text);
}

std::string ClarivaneMeter::clockAnswer() const {
  std::lock_guard<std::mutex> g(mutex_);
  return withClarivaneChecksum(headerLocked());
}

void ClarivaneMeter::onBytes(std::string_view bytes) {
  if (silent_.load()) return;
  for (char c : bytes) {
    pending_ += c;
    if (c == '\n') {
      std::string text;
      // Empties pending_ before the line is handled, so the next byte starts a new line. An
      // unfinished line stays there until a later call brings its end.
      text.swap(pending_);
      line(text);
    } else if (pending_.size() > kMaxInput) {
      pending_.clear();
    }
  }
}

void ClarivaneMeter::line(const std::string& text) {
  {
    // The lock ends with this block, since dump and clockAnswer below take the same mutex.
    std::lock_guard<std::mutex> g(mutex_);
    commands_.push_back(text);
  }
  if (text == "$mem\r\n" || text == "$xmem\r\n") {
    ++dumps_;
    sendAnswer(dump());
    return;
  }
  if (text == "$colq\r\n") {
    sendAnswer(clockAnswer());
    return;
  }
  int month = 0, day = 0, year = 0, hour = 0, minute = 0;
  // All five numbers must be read for the clock to change. "$tim,12,13,25,11,10" sets 11:10 on 13
  // December 2025, with the seconds at 0.
  if (std::sscanf(text.c_str(), "$tim,%d,%d,%d,%d,%d", &month, &day, &year, &hour, &minute) == 5) {
    {
      std::lock_guard<std::mutex> g(mutex_);
      clock_ = {2000 + year, month, day, hour, minute, 0};
    }
    sendAnswer("CMD OK\r\n");
    return;
  }
  sendAnswer("CMD ERR\r\n");
}

void ClarivaneMeter::sendAnswer(std::string text) {
  // Plain answers such as "CMD OK" have no such ending, so they use up no corruption, which waits
  // for the next answer with a checksum.
  size_t end = text.rfind("  END");
  if (end != std::string::npos && end >= 6) {
    int left = corrupt_.load();
    while (left > 0 && !corrupt_.compare_exchange_weak(left, left - 1)) {
    }
    if (left > 0) {
      // A wrong checksum: the text and its field, one off.
      text = withClarivaneChecksum(text.substr(0, end - 6), 1);
    }
  }
  // Goes in front of the whole answer, with or without a checksum, and only once.
  size_t n = noise_.exchange(0);
  if (n > 0) text = noise(n) + text;
  send(text);
}

}  // namespace legacysim
