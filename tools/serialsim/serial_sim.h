#pragma once
// Serial meter simulators for tests. A pseudo-terminal stands in for a
// USB-serial cable: the server's port code opens the slave side with its real
// termios settings, and a simulated meter sits on the master side. The meter
// reads the slave's settings to know the speed the port is set to and hears
// and answers only at its own baud, as a real meter would; closing the
// master is pulling the cable.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <thread>

#include <termios.h>

namespace serialsim {

// One pseudo-terminal: the cable with the meter's end (master) and the port's
// end (slave path).
class PtyCable {
 public:
  PtyCable();  // throws std::runtime_error when no pseudo-terminal can be had
  ~PtyCable();
  PtyCable(const PtyCable&) = delete;
  PtyCable& operator=(const PtyCable&) = delete;

  // The device node that the port code opens.
  const std::string& slavePath() const { return slavePath_; }
  // Waits up to timeoutMs for bytes from the port and reads them: the number
  // read, 0 when none came, -1 once the cable is unplugged.
  int readFromPort(char* buffer, size_t size, int timeoutMs);
  // Writes all bytes towards the port; false when unplugged, or when the
  // port has not taken them within timeoutMs.
  bool writeToPort(std::string_view bytes, int timeoutMs);
  // The speed the slave side is set to, in baud; 0 when it cannot be read.
  int32_t portBaud() const;
  // The slave side's settings as the port code left them; false when they
  // cannot be read.
  bool portSettings(termios& out) const;
  // Closes the master: the port sees the cable pulled.
  void unplug();
  bool plugged() const;

 private:
  // The master is used under the lock shared and closed under it held
  // alone, so an unplug never closes it under a read or write.
  mutable std::shared_mutex masterMutex_;
  int masterFd_ = -1;
  int peerFd_ = -1;  // the slave, opened through the master, to read its termios
  std::string slavePath_;
};

// A meter on a cable. Bytes the port writes while it is set to the meter's
// baud reach onBytes; bytes written at another speed are garbage to the
// meter and are only counted. What the meter sends while the port is at
// another speed does not arrive either.
class SimulatedMeter {
 public:
  SimulatedMeter(PtyCable& cable, int32_t baud);
  virtual ~SimulatedMeter();
  SimulatedMeter(const SimulatedMeter&) = delete;
  SimulatedMeter& operator=(const SimulatedMeter&) = delete;

  // Starts and stops the meter's thread. Derived classes call stop() in
  // their destructors.
  void start();
  void stop();

  int32_t baud() const { return baud_; }
  // Bytes heard at the meter's baud (counted once the meter has answered
  // them), and bytes lost to a wrong speed.
  uint64_t bytesHeard() const { return heard_.load(); }
  uint64_t bytesGarbled() const { return garbled_.load(); }
  // Every byte that reached the meter, heard or garbled.
  uint64_t bytesSeen() const { return heard_.load() + garbled_.load(); }
  // Answers that went out to the port (calls of send that arrived).
  uint64_t answersSent() const { return answers_.load(); }
  // Everything heard at the meter's baud, in order.
  std::string heard() const;
  // Every byte that reached the meter, heard or garbled, in order.
  std::string seen() const;
  // Waits until at least n bytes have been heard (garbled ones included when
  // countGarbled); false after timeoutMs.
  bool waitForBytes(uint64_t n, bool countGarbled, uint32_t timeoutMs) const;

  // Writes to the port as the meter: only when the port is at the meter's
  // baud; true when the bytes went out.
  bool send(std::string_view bytes);
  // Writes to the port whatever its speed (a stream of bytes for tests).
  bool sendRaw(std::string_view bytes);

 protected:
  // Bytes heard at the meter's baud. Runs on the meter's thread.
  virtual void onBytes(std::string_view bytes) = 0;

 private:
  void run();

  PtyCable& cable_;
  const int32_t baud_;
  std::thread thread_;
  std::atomic<bool> running_ {false};
  std::atomic<uint64_t> heard_ {0};
  std::atomic<uint64_t> garbled_ {0};
  std::atomic<uint64_t> answers_ {0};
  mutable std::mutex mutex_;
  mutable std::condition_variable cv_;
  std::string heardText_;
  std::string seenText_;
};

// The legacy meter families as the legacy probe meets them.
inline constexpr int32_t kVarloBaud = 9600;
inline constexpr int32_t kClarivaneBaud = 19200;

// A Varlo meter (9600 baud) as far as the probe goes: it answers an ENQ with
// an ACK.
class VarloProbeMeter : public SimulatedMeter {
 public:
  explicit VarloProbeMeter(PtyCable& cable);
  ~VarloProbeMeter() override;
  // Stops or resumes answering (a meter switched off or on again).
  void setSilent(bool silent) { silent_ = silent; }

 protected:
  void onBytes(std::string_view bytes) override;

 private:
  std::atomic<bool> silent_ {false};
};

// A Clarivane meter (19200 baud) as far as the probe goes: it answers a memory
// question ("$mem\r\n" or "$xmem\r\n") with its dump.
class ClarivaneProbeMeter : public SimulatedMeter {
 public:
  ClarivaneProbeMeter(PtyCable& cable, std::string dump);
  ~ClarivaneProbeMeter() override;
  void setSilent(bool silent) { silent_ = silent; }
  // Memory questions answered so far.
  int dumpsSent() const { return dumps_.load(); }

 protected:
  void onBytes(std::string_view bytes) override;

 private:
  std::string dump_;
  std::string line_;
  std::atomic<bool> silent_ {false};
  std::atomic<int> dumps_ {0};
};

// A memory dump as a Clarivane meter sends it: lines separated by CR LF
// (header, serial number, firmware version, clock, result count or
// "Log Empty", the result lines), then a checksum line "XXXXXX  END": a
// six-character hexadecimal field holding the 16-bit sum of every byte before
// it.
std::string makeClarivaneDump(const std::string& serial, const std::string& firmware, const std::string& clock,
                              const std::string& resultLines);

}  // namespace serialsim
