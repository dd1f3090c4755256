/*
 * Builds the device's replies in two stages. outputReport decodes one host report and, holding
 * mutex_, records it and collects the bridge's replies in a local vector; with the mutex released
 * it runs the responder and passes the reports to the host callback through send. The methods
 * ending in Locked expect the caller to hold mutex_, which is not recursive. The knobs and the
 * accessors take the same mutex, so a test thread can set faults and read results while the host
 * writes. changed_ wakes waitForCount when a report is recorded.
 */
#include "tools/bridgesim/bridge_meter_sim.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "server/transport/hid/bridge_message.h"

BridgeMeterSim::BridgeMeterSim() : BridgeMeterSim(Options {}) {}

BridgeMeterSim::BridgeMeterSim(Options options) : options_(std::move(options)) {}

void BridgeMeterSim::setResponder(Responder responder) {
  std::lock_guard<std::mutex> g(mutex_);
  responder_ = std::move(responder);
}

void BridgeMeterSim::setNoCredits(bool on) {
  std::lock_guard<std::mutex> g(mutex_);
  noCredits_ = on;
}

void BridgeMeterSim::dropAnswers(int count) {
  std::lock_guard<std::mutex> g(mutex_);
  // Replaces what is left of an earlier count instead of adding to it; 0 ends the dropping. Image
  // answers and command-line answers use up the same counter.
  dropAnswers_ = count;
}

void BridgeMeterSim::setBadLengthByte(uint8_t lengthByte) {
  std::lock_guard<std::mutex> g(mutex_);
  badLengthByte_ = lengthByte;
}

void BridgeMeterSim::setNeverIdentifies(bool on) {
  std::lock_guard<std::mutex> g(mutex_);
  neverIdentifies_ = on;
}

void BridgeMeterSim::setSecondIdentity(bool on, uint8_t kind) {
  std::lock_guard<std::mutex> g(mutex_);
  secondIdentity_ = on;
  secondKind_ = kind;
}

void BridgeMeterSim::setStalled(bool on) {
  std::lock_guard<std::mutex> g(mutex_);
  stalled_ = on;
}

void BridgeMeterSim::setImageFault(uint8_t type, int skip, int status) {
  std::lock_guard<std::mutex> g(mutex_);
  // One fault is kept per type, so a second call replaces the first. The message counts are not
  // reset here: skip 2 set after five blocks matches nothing until a new start message begins the
  // count again.
  imageFaults_[type] = ImageFault {skip, status};
}

void BridgeMeterSim::clearImageFaults() {
  std::lock_guard<std::mutex> g(mutex_);
  // A credit stop that an ISO block fault has already caused stays on until setNoCredits(false).
  imageFaults_.clear();
}

// The result points into imageFaults_, so use it only while mutex_ is held and the map is
// unchanged.
const BridgeMeterSim::ImageFault* BridgeMeterSim::imageFaultLocked(uint8_t type) {
  // Clearing comes before counting, so the start message itself gets index 0. With skip 2 on the
  // image blocks, indexes 0 and 1 are answered and the third block, index 2, meets the fault.
  if (type == kBridgeFirmwareStart || type == kBridgeIsoStart) imageCounts_.clear();
  const int index = imageCounts_[type]++;
  auto it = imageFaults_.find(type);
  return it != imageFaults_.end() && it->second.skip == index ? &it->second : nullptr;
}

// The answer of an image step, as the faults make it.
void BridgeMeterSim::imageAnswerLocked(std::vector<Reply>& out, uint8_t type, uint8_t answer, bool withStatus) {
  // Looked up before the drop knob is consulted, so a message whose answer is then dropped still
  // counts towards skip.
  const ImageFault* fault = imageFaultLocked(type);
  uint8_t status = 0;
  if (fault) {
    // An answer without a status byte cannot carry a fault's status, so for those types a fault
    // means silence whatever its status.
    if (fault->status < 0 || !withStatus) return;  // not answered
    status = static_cast<uint8_t>(fault->status);
  }
  if (withStatus)
    answerLocked(out, answer, &status, 1);
  else
    answerLocked(out, answer, nullptr, 0);
}

void BridgeMeterSim::opened(ToHost toHost) {
  std::lock_guard<std::mutex> g(mutex_);
  toHost_ = std::move(toHost);
  open_ = true;
  // A new connection must be greeted again and starts with no half-received line. The recorded
  // messages, lines and images are kept across connections.
  greeted_ = false;
  lineBuffer_.clear();
  changed_.notify_all();
}

void BridgeMeterSim::closed() {
  std::lock_guard<std::mutex> g(mutex_);
  // From here send returns false; a send already under way goes on with its own copy of the
  // callback.
  toHost_ = nullptr;
  open_ = false;
  changed_.notify_all();
}

bool BridgeMeterSim::isOpen() const {
  std::lock_guard<std::mutex> g(mutex_);
  return open_;
}

void BridgeMeterSim::replyLocked(std::vector<Reply>& out, uint8_t type, const void* payload, size_t n,
                                 int lengthByte) {
  Reply r;
  // A longer payload is cut to kBridgeMaxPayload. If the encoder refuses, nothing is added, which
  // sendMessage detects by the empty vector.
  if (!encodeBridgeMessage(type, 0, payload, std::min(n, kBridgeMaxPayload), r.report)) return;
  // Overwritten after encoding, so the payload stays whole and just the stated length is wrong.
  if (lengthByte >= 0) r.report[1] = static_cast<uint8_t>(lengthByte);
  out.push_back(r);
}

// An answer the drop knob may swallow.
void BridgeMeterSim::answerLocked(std::vector<Reply>& out, uint8_t type, const void* payload, size_t n) {
  if (dropAnswers_ != 0) {
    // A negative count is left as it is, so it goes on dropping without end.
    if (dropAnswers_ > 0) --dropAnswers_;
    return;
  }
  replyLocked(out, type, payload, n);
}

void BridgeMeterSim::giveCreditLocked(std::vector<Reply>& out) {
  if (noCredits_) return;
  uint8_t one = 1;
  replyLocked(out, kBridgeCredits, &one, 1);
}

void BridgeMeterSim::greetLocked(std::vector<Reply>& out) {
  greeted_ = true;
  uint8_t credits = noCredits_ ? 0 : options_.credits;
  replyLocked(out, kBridgeCreditLimit, &credits, 1);
  if (neverIdentifies_) return;
  // The identity payload is the text, a zero byte, then the device kind: "BRIDGESIM" makes 9 + 1 +
  // 1 = 11 bytes. The kind must stay last, because the second identity below replaces id.back().
  std::vector<uint8_t> id(options_.identity.begin(), options_.identity.end());
  id.push_back(0);
  id.push_back(options_.deviceKind);
  replyLocked(out, kBridgeIdentity, id.data(), id.size());
  if (secondIdentity_) {
    id.back() = secondKind_;
    replyLocked(out, kBridgeIdentity, id.data(), id.size());
  }
}

bool BridgeMeterSim::send(const std::vector<Reply>& replies) {
  ToHost toHost;
  {
    std::lock_guard<std::mutex> g(mutex_);
    // The callback is copied so that it runs without the mutex; a host that writes a report from
    // inside it would otherwise deadlock in outputReport.
    toHost = toHost_;
  }
  if (!toHost) return false;
  for (const Reply& r : replies) {
    if (!toHost(r.report)) return false;
  }
  return true;
}

bool BridgeMeterSim::sendMessage(uint8_t type, const void* payload, size_t n, int lengthByte) {
  std::vector<Reply> out;
  {
    std::lock_guard<std::mutex> g(mutex_);
    replyLocked(out, type, payload, n, lengthByte);
  }
  return !out.empty() && send(out);
}

bool BridgeMeterSim::sendData(std::string_view bytes) {
  std::vector<Reply> out;
  {
    std::lock_guard<std::mutex> g(mutex_);
    // With 62-byte messages, 150 bytes go out as 62, 62 and 26. Empty text makes no message, and
    // the result then just tells whether a host is connected.
    for (size_t off = 0; off < bytes.size(); off += kBridgeMaxPayload) {
      size_t n = std::min(kBridgeMaxPayload, bytes.size() - off);
      // Turns the knob's 0 into the -1 that replyLocked takes as "keep the true length".
      replyLocked(out, kBridgeData, bytes.data() + off, n, badLengthByte_ ? badLengthByte_ : -1);
    }
  }
  return send(out);
}

SimReportResult BridgeMeterSim::outputReport(const uint8_t (&report)[kHidReportSize]) {
  BridgeMessage m;
  decodeBridgeMessage(report, kHidReportSize, &m);
  std::vector<Reply> out;
  std::vector<std::string> complete;
  Responder responder;
  {
    std::lock_guard<std::mutex> g(mutex_);
    // Returns before recording, so a stalled report does not show up in received() or count().
    if (stalled_) return SimReportResult::kStalled;
    received_.push_back(Message {m.type, m.flags, std::vector<uint8_t>(m.payload, m.payload + m.length)});
    const uint8_t* p = m.payload;
    const size_t n = m.length;
    switch (m.type) {
      case kBridgePing:
        // A ping after the greeting asks for credits.
        if (greeted_ && !noCredits_) replyLocked(out, kBridgeCreditLimit, &options_.credits, 1);
        break;
      case kBridgeQuery:
        greetLocked(out);
        break;
      case kBridgeFinish:
        // The same message has two meanings: before a greeting it asks for one, afterwards it ends
        // an image transfer and is answered with the reset message.
        if (!greeted_) {
          greetLocked(out);  // the greeting of the slow product
        } else {
          imageAnswerLocked(out, m.type, kBridgeResetting, false);
        }
        break;
      case kBridgeData:
      case kBridgeData2:
        giveCreditLocked(out);
        lineBuffer_.append(reinterpret_cast<const char*>(p), n);
        // A line may be split over reports, even between CR and LF: "AB\r" followed by "\nCD\r\n"
        // yields "AB" and "CD". Bytes after the last CR LF wait in lineBuffer_.
        for (size_t end; (end = lineBuffer_.find("\r\n")) != std::string::npos;) {
          complete.push_back(lineBuffer_.substr(0, end));
          lineBuffer_.erase(0, end + 2);
        }
        break;
      case kBridgeFirmwareStart:
        firmware_.clear();
        // The user data belongs to the firmware transfer and is emptied here; the user-data start
        // message leaves it alone.
        userData_.clear();
        imageAnswerLocked(out, m.type, kBridgeFirmwareStartRsp, false);
        break;
      case kBridgeImageBlock:
        firmware_.insert(firmware_.end(), p, p + n);
        imageAnswerLocked(out, m.type, kBridgeImageBlockRsp, false);
        break;
      case kBridgeLastImageBlock:
        firmware_.insert(firmware_.end(), p, p + n);
        imageAnswerLocked(out, m.type, kBridgeLastImageBlockRsp, true);
        break;
      case kBridgeUserDataStart:
        imageAnswerLocked(out, m.type, kBridgeUserDataStartRsp, false);
        break;
      case kBridgeUserDataBlock:
        userData_.insert(userData_.end(), p, p + n);
        imageAnswerLocked(out, m.type, kBridgeUserDataBlockRsp, false);
        break;
      case kBridgeIsoStart:
        iso_.clear();
        imageAnswerLocked(out, m.type, kBridgeIsoStartRsp, true);
        break;
      case kBridgeIsoBlock:
        // A fault here: the device grants no more credits, not even when
        // pinged, so no further block can be sent.
        if (imageFaultLocked(m.type)) noCredits_ = true;
        giveCreditLocked(out);
        // The first two payload bytes are not kept as image data: a payload of 10 adds 8. The test
        // keeps p + 2 from passing the end of a shorter one.
        if (n > 2) iso_.insert(iso_.end(), p + 2, p + n);
        break;
      default:
        break;
    }
    for (const std::string& line : complete) lines_.push_back(line);
    // Copied so that the responder runs without the mutex and may call the simulator's public
    // methods.
    responder = responder_;
    changed_.notify_all();
  }
  // The meter's answers follow the bridge's own replies.
  for (const std::string& line : complete) {
    if (!responder) continue;
    std::string answer = responder(line);
    bool drop = false;
    {
      std::lock_guard<std::mutex> g(mutex_);
      // Checked after the responder has run, so it sees the line even when its answer is lost. An
      // empty answer uses up a count too.
      if (dropAnswers_ != 0) {
        if (dropAnswers_ > 0) --dropAnswers_;
        drop = true;
      }
    }
    if (drop || answer.empty()) continue;
    // Sends the credit ahead of the first answer; out is then empty for later lines. If no line is
    // answered, the send after the loop delivers it.
    send(out);
    out.clear();
    sendData(answer);
  }
  send(out);
  return SimReportResult::kTaken;
}

std::vector<BridgeMeterSim::Message> BridgeMeterSim::received() const {
  std::lock_guard<std::mutex> g(mutex_);
  return received_;
}

size_t BridgeMeterSim::count(uint8_t type) const {
  std::lock_guard<std::mutex> g(mutex_);
  return static_cast<size_t>(
      std::count_if(received_.begin(), received_.end(), [type](const Message& m) { return m.type == type; }));
}

std::vector<std::string> BridgeMeterSim::lines() const {
  std::lock_guard<std::mutex> g(mutex_);
  return lines_;
}

std::vector<uint8_t> BridgeMeterSim::firmwareImage() const {
  std::lock_guard<std::mutex> g(mutex_);
  return firmware_;
}

std::vector<uint8_t> BridgeMeterSim::userData() const {
  std::lock_guard<std::mutex> g(mutex_);
  return userData_;
}

std::vector<uint8_t> BridgeMeterSim::isoImage() const {
  std::lock_guard<std::mutex> g(mutex_);
  return iso_;
}

bool BridgeMeterSim::waitForCount(uint8_t type, size_t n, int timeoutMs) const {
  std::unique_lock<std::mutex> lk(mutex_);
  // The condition is tested before sleeping, so a count already reached returns at once. received_
  // is not emptied, so n counts from the simulator's creation, not from this call. False means the
  // time ran out.
  return changed_.wait_for(lk, std::chrono::milliseconds(timeoutMs), [&] {
    return static_cast<size_t>(std::count_if(received_.begin(), received_.end(),
                                             [type](const Message& m) { return m.type == type; })) >= n;
  });
}
