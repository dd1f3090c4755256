#pragma once
// BridgeMeterSim: the device side of the HID serial bridge. It answers the
// greeting with credits and its identity, gives a credit back for every
// message that took one, gathers the data bytes into command lines (ended by
// CR LF) and hands each line to a pluggable responder whose answer it sends
// back as data messages, and answers the firmware and ISO image messages.
// Fault knobs make it misbehave in the ways real meters do.
//
// Plug it into a SimulatedHidBackend:
//   auto meter = std::make_shared<BridgeMeterSim>();
//   backend->plug(0x7E5A, 0x3450, meter);

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "server/transport/hid/simulated_hid_backend.h"

class BridgeMeterSim : public SimulatedHidDevice {
 public:
  // A command line without its CR LF -> the answer text ("" sends nothing).
  using Responder = std::function<std::string(const std::string& line)>;

  struct Options {
    std::string identity = "BRIDGESIM";
    uint8_t deviceKind = 1;  // the identity's last byte
    uint8_t credits = 4;     // the credit limit the greeting grants
  };

  struct Message {
    uint8_t type;
    uint8_t flags;
    std::vector<uint8_t> payload;
  };

  BridgeMeterSim();
  explicit BridgeMeterSim(Options options);

  void setResponder(Responder responder);

  // Fault knobs.
  // Grants no credit: the greeting sets the limit to 0 and no message gives
  // a credit back.
  void setNoCredits(bool on);
  // The next count answers (command-line answers and image responses) are
  // not sent; -1 drops every answer.
  void dropAnswers(int count);
  // Data messages go out with this length byte instead of the true one (0:
  // the true one).
  void setBadLengthByte(uint8_t lengthByte);
  // Never sends its identity, so the host never announces it.
  void setNeverIdentifies(bool on);
  // Sends a second identity, with this device kind, right after the first.
  void setSecondIdentity(bool on, uint8_t kind = 3);
  // Takes no report: every write to it times out.
  void setStalled(bool on);
  // Image transfer faults. The answer to the (skip + 1)-th message of the
  // type in a transfer (counted from the transfer's start message, which
  // counts for its own type) is not sent; with a status (0 to 255) it is
  // sent with that status byte instead, for the types answered with one
  // (the last image block, the ISO start). At an ISO block (27) the device
  // stops granting credits (as setNoCredits), so no further block can follow.
  void setImageFault(uint8_t type, int skip = 0, int status = -1);
  void clearImageFaults();

  // Sends one message to the host with the given length byte (-1: the true
  // one).
  bool sendMessage(uint8_t type, const void* payload, size_t n, int lengthByte = -1);
  // Sends text as data messages of at most 62 bytes.
  bool sendData(std::string_view bytes);

  // What the host sent, in order.
  std::vector<Message> received() const;
  size_t count(uint8_t type) const;
  std::vector<std::string> lines() const;
  // What the image transfers brought, each as the last transfer of its
  // kind left it (a new start message empties it).
  std::vector<uint8_t> firmwareImage() const;  // bytes of the image blocks (types 24, 25)
  std::vector<uint8_t> userData() const;       // bytes of the user-data blocks (type 17)
  std::vector<uint8_t> isoImage() const;       // bytes of the ISO blocks (type 27)
  bool isOpen() const;

  // Waits (up to timeoutMs of real time) until the host has sent at least n
  // messages of the type.
  bool waitForCount(uint8_t type, size_t n, int timeoutMs = 10000) const;

  // SimulatedHidDevice.
  void opened(ToHost toHost) override;
  void closed() override;
  SimReportResult outputReport(const uint8_t (&report)[kHidReportSize]) override;

 private:
  struct Reply {
    uint8_t report[kHidReportSize];
  };
  void replyLocked(std::vector<Reply>& out, uint8_t type, const void* payload, size_t n, int lengthByte = -1);
  void answerLocked(std::vector<Reply>& out, uint8_t type, const void* payload, size_t n);
  void greetLocked(std::vector<Reply>& out);
  void giveCreditLocked(std::vector<Reply>& out);
  // Counts the image message; the fault that applies to it, if any.
  struct ImageFault {
    int skip;
    int status;
  };
  const ImageFault* imageFaultLocked(uint8_t type);
  void imageAnswerLocked(std::vector<Reply>& out, uint8_t type, uint8_t answer, bool withStatus);
  bool send(const std::vector<Reply>& replies);

  Options options_;
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  ToHost toHost_;
  bool open_ = false;
  Responder responder_;
  bool noCredits_ = false;
  int dropAnswers_ = 0;
  uint8_t badLengthByte_ = 0;
  bool neverIdentifies_ = false;
  bool secondIdentity_ = false;
  uint8_t secondKind_ = 3;
  bool stalled_ = false;
  bool greeted_ = false;
  std::string lineBuffer_;
  std::vector<std::string> lines_;
  std::vector<Message> received_;
  std::vector<uint8_t> firmware_;
  std::vector<uint8_t> userData_;
  std::vector<uint8_t> iso_;
  std::map<uint8_t, ImageFault> imageFaults_;
  std::map<uint8_t, int> imageCounts_;
};
