/*
 * Plays a serial meter on the master side of a pseudo-terminal. A meter's thread polls the cable,
 * compares the port's speed with its own and passes matching bytes to the derived meter's onBytes,
 * which answers through send and the cable's writeToPort. One lock guards the master descriptor,
 * another the recorded texts and the waiters. The meter keeps only a reference to its cable, so
 * the cable must outlive it.
 */
#include "tools/serialsim/serial_sim.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace serialsim {

namespace {

// The B constants are codes and need not equal the speed, so they are translated one by one. An
// unlisted speed gives 0, which matches neither probe meter's baud, so its bytes count as garbled.
int32_t baudOf(speed_t s) {
  switch (s) {
    case B1200: return 1200;
    case B2400: return 2400;
    case B4800: return 4800;
    case B9600: return 9600;
    case B19200: return 19200;
    case B38400: return 38400;
    case B57600: return 57600;
    case B115200: return 115200;
    default: return 0;
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// PtyCable

PtyCable::PtyCable() {
  // O_NOCTTY keeps the terminal from becoming the process's controlling one. O_CLOEXEC keeps it
  // out of programs started later, where an open copy would stop unplug from really closing the
  // master.
  int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0) throw std::runtime_error("posix_openpt failed");
  char name[128];
  if (grantpt(master) != 0 || unlockpt(master) != 0 || ptsname_r(master, name, sizeof name) != 0) {
    ::close(master);
    // The destructor does not run when a constructor throws, so the master is closed by hand
    // first, here and below.
    throw std::runtime_error("pseudo-terminal set-up failed");
  }
  slavePath_ = name;
  // The meter's view of the port's settings: the slave opened through the
  // master (or by its path on kernels without that request). It is opened
  // before the port code sets the tty exclusive, and it never reads.
#ifdef TIOCGPTPEER
  peerFd_ = ioctl(master, TIOCGPTPEER, O_RDWR | O_NOCTTY | O_CLOEXEC);
#endif
  if (peerFd_ < 0) peerFd_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (peerFd_ < 0) {
    ::close(master);
    throw std::runtime_error("pseudo-terminal slave cannot be opened");
  }
  // Raw from the start, so nothing the meter writes is echoed back before
  // the port code has set the line up.
  termios t {};
  if (tcgetattr(peerFd_, &t) == 0) {
    cfmakeraw(&t);
    tcsetattr(peerFd_, TCSANOW, &t);
  }
  // With a master that does not block, a full buffer gives EAGAIN and writeToPort can keep to its
  // deadline.
  int flags = fcntl(master, F_GETFL);
  fcntl(master, F_SETFL, flags | O_NONBLOCK);
  masterFd_ = master;
}

PtyCable::~PtyCable() {
  unplug();
  if (peerFd_ >= 0) ::close(peerFd_);
}

// Needs no lock: peerFd_ stays the same from the constructor to the destructor, so the speed can
// be read even after an unplug.
int32_t PtyCable::portBaud() const {
  termios t {};
  if (tcgetattr(peerFd_, &t) != 0) return 0;
  return baudOf(cfgetospeed(&t));
}

bool PtyCable::portSettings(termios& out) const { return tcgetattr(peerFd_, &out) == 0; }

void PtyCable::unplug() {
  // Waits for reads and writes in progress, which hold the lock shared through their own timeouts.
  // A second call finds -1 and does nothing.
  std::unique_lock<std::shared_mutex> g(masterMutex_);
  if (masterFd_ >= 0) ::close(masterFd_);
  masterFd_ = -1;
}

bool PtyCable::plugged() const {
  std::shared_lock<std::shared_mutex> g(masterMutex_);
  return masterFd_ >= 0;
}

int PtyCable::readFromPort(char* buffer, size_t size, int timeoutMs) {
  std::shared_lock<std::shared_mutex> g(masterMutex_);
  if (masterFd_ < 0) return -1;
  pollfd p {masterFd_, POLLIN, 0};
  // A timeout, an interrupted wait and a hang-up without data all count as no bytes; only a closed
  // master gives -1.
  if (::poll(&p, 1, timeoutMs) <= 0 || !(p.revents & POLLIN)) return 0;
  ssize_t n = ::read(masterFd_, buffer, size);
  return n > 0 ? static_cast<int>(n) : 0;
}

bool PtyCable::writeToPort(std::string_view bytes, int timeoutMs) {
  std::shared_lock<std::shared_mutex> g(masterMutex_);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  size_t done = 0;
  while (done < bytes.size()) {
    if (masterFd_ < 0) return false;
    ssize_t w = ::write(masterFd_, bytes.data() + done, bytes.size() - done);
    if (w > 0) {
      done += static_cast<size_t>(w);
      // A write may take only part of the bytes, so the loop goes on from done. The deadline is
      // looked at only when a write gets nowhere.
      continue;
    }
    if (w < 0 && errno != EAGAIN && errno != EINTR) return false;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    pollfd p {masterFd_, POLLOUT, 0};
    ::poll(&p, 1, 20);
  }
  return true;
}

// ---------------------------------------------------------------------------
// SimulatedMeter

SimulatedMeter::SimulatedMeter(PtyCable& cable, int32_t baud) : cable_(cable), baud_(baud) {}

SimulatedMeter::~SimulatedMeter() { stop(); }

void SimulatedMeter::start() {
  // A second start must not get further: assigning to a std::thread that is still joinable ends
  // the program. After an unplug the flag stays set, so stop() has to come before a new start.
  if (running_.exchange(true)) return;
  thread_ = std::thread([this] { run(); });
}

void SimulatedMeter::stop() {
  running_.store(false);
  // Must not be called from onBytes, since a thread cannot join itself. Calling it again is
  // harmless, which lets both the derived and the base destructor do so.
  if (thread_.joinable()) thread_.join();
}

void SimulatedMeter::run() {
  char buf[4096];
  while (running_.load()) {
    // Short waits, so stop() is seen soon without a wake-up of its own.
    int n = cable_.readFromPort(buf, sizeof buf, 20);
    if (n < 0) return;  // unplugged
    if (n == 0) continue;
    // The meter hears the bytes only when they were sent at its speed. They
    // are counted once the meter has dealt with them (and answered).
    bool clear = cable_.portBaud() == baud_;
    {
      std::lock_guard<std::mutex> g(mutex_);
      seenText_.append(buf, static_cast<size_t>(n));
    }
    if (clear) {
      {
        std::lock_guard<std::mutex> g(mutex_);
        heardText_.append(buf, static_cast<size_t>(n));
      }
      // The text is recorded first, so a test that has received the answer already finds the
      // question in heard(). A chunk can end anywhere, even in the middle of a line.
      onBytes(std::string_view(buf, static_cast<size_t>(n)));
      heard_.fetch_add(static_cast<uint64_t>(n));
    } else {
      garbled_.fetch_add(static_cast<uint64_t>(n));
    }
    // Taken and left so that a waiter between its check and its wait does
    // not miss this notification.
    { std::lock_guard<std::mutex> g(mutex_); }
    cv_.notify_all();
  }
}

std::string SimulatedMeter::heard() const {
  std::lock_guard<std::mutex> g(mutex_);
  return heardText_;
}

std::string SimulatedMeter::seen() const {
  std::lock_guard<std::mutex> g(mutex_);
  return seenText_;
}

bool SimulatedMeter::waitForBytes(uint64_t n, bool countGarbled, uint32_t timeoutMs) const {
  std::unique_lock<std::mutex> g(mutex_);
  // The counters change outside the mutex, which is why run() takes it briefly before notifying.
  // On a timeout the condition is checked once more and its value returned.
  return cv_.wait_for(g, std::chrono::milliseconds(timeoutMs), [&] {
    return heard_.load() + (countGarbled ? garbled_.load() : 0) >= n;
  });
}

bool SimulatedMeter::send(std::string_view bytes) {
  if (cable_.portBaud() != baud_) return false;
  if (!sendRaw(bytes)) return false;
  // Counted only when all bytes were written.
  answers_.fetch_add(1);
  return true;
}

bool SimulatedMeter::sendRaw(std::string_view bytes) { return cable_.writeToPort(bytes, 5000); }

// ---------------------------------------------------------------------------
// Probe meters

VarloProbeMeter::VarloProbeMeter(PtyCable& cable) : SimulatedMeter(cable, kVarloBaud) {}

VarloProbeMeter::~VarloProbeMeter() { stop(); }

void VarloProbeMeter::onBytes(std::string_view bytes) {
  // Bytes that come while silent are dropped, not answered later.
  if (silent_.load()) return;
  for (char c : bytes) {
    // Each ENQ gets its own ACK, so two in one chunk give two answers.
    if (c == 0x05) send("\x06");
  }
}

ClarivaneProbeMeter::ClarivaneProbeMeter(PtyCable& cable, std::string dump)
    : SimulatedMeter(cable, kClarivaneBaud), dump_(std::move(dump)) {}

ClarivaneProbeMeter::~ClarivaneProbeMeter() { stop(); }

void ClarivaneProbeMeter::onBytes(std::string_view bytes) {
  for (char c : bytes) {
    line_.push_back(c);
    if (c != '\n') {
      // Noise without a line end cannot grow the buffer beyond 256 bytes.
      if (line_.size() > 256) line_.clear();
      continue;
    }
    // The line is gathered across calls, so "$m" followed by "em\r\n" still counts as a question.
    bool question = line_ == "$mem\r\n" || line_ == "$xmem\r\n";
    line_.clear();
    if (question && !silent_.load()) {
      // Raised before sending, so whoever has received the dump already sees it counted.
      dumps_.fetch_add(1);
      send(dump_);
    }
  }
}

std::string makeClarivaneDump(const std::string& serial, const std::string& firmware, const std::string& clock,
                              const std::string& resultLines) {
  std::string text = "\r\n" + serial + "\r\n" + firmware + "\r\n" + clock + "\r\n";
  if (resultLines.empty()) {
    text += "Log Empty\r\n";
  } else {
    int count = 0;
    // Counts line ends, so each result line must have its own: "a\r\nb\r\n" gives 2.
    for (char c : resultLines) count += c == '\n';
    text += std::to_string(count) + "\r\n" + resultLines;
  }
  unsigned sum = 0;
  // Unsigned bytes keep values from 0x80 up positive, and the mask wraps the sum at 16 bits:
  // 0xFFFF plus 1 is 0.
  for (unsigned char c : text) sum = (sum + c) & 0xFFFF;
  char tail[32];
  // The field is padded with spaces, not zeros: a sum of 0x24F gives three spaces and then 24F.
  std::snprintf(tail, sizeof tail, "%6X  END\r\n", sum);
  return text + tail;
}

}  // namespace serialsim
