/*
 * Finds USB-serial cables by polling and moves bytes through their ttys. A poll thread lists the
 * devices, gives a newly matched path a CSerialSession and reports its attach; the session's read
 * thread then drains the tty into a ring and reports data, which read() takes out. A port that
 * fails is only marked, and checkRemovedPorts later takes it off the list, closes it and reports
 * the removal. ioMutex_ guards a session's descriptor: shared while it is used, exclusive while it
 * is set or closed. listMutex_ guards the list of sessions, pollMutex_ the poll's running and
 * request flags.
 */
#include "server/transport/serial/serial_session.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <new>

#include "server/common/qel_common.h"
#include "server/transport/serial/device_manager.h"

namespace {

speed_t speedOf(int32_t baud) {
  switch (baud) {
    case 1200: return B1200;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    // B0 stands for a speed outside the list. In termios it means hang up, so applyBaudLocked
    // refuses it before it changes the port.
    default: return B0;
  }
}

// Milliseconds of the steady clock, so a change of the system time neither stretches nor cuts a
// write's deadline.
int64_t steadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

std::string toLower(std::string s) {
  // The cast to unsigned char is needed because tolower is undefined for negative values other
  // than EOF.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

// ---------------------------------------------------------------------------
// CSerialSession

CSerialSession::CSerialSession(std::string path, int32_t portNumber, int32_t row, uint16_t productId,
                               const SerialPortTimings& timings)
    : name_(std::move(path)), portNumber_(portNumber), row_(row), productId_(productId), timings_(timings) {
  ring_.init(kSerialRingSize);
}

CSerialSession::~CSerialSession() {
  close();
  ring_.destroy();
}

int32_t CSerialSession::baud() const {
  std::lock_guard<std::mutex> g(configMutex_);
  return baud_;
}

bool CSerialSession::isOpen() const {
  std::shared_lock<std::shared_mutex> g(ioMutex_);
  return fd_ >= 0;
}

// Only sets a flag, so any thread may call it, the read thread included. It does not wake a read
// thread that waits in poll; close() does that when the session is taken down.
void CSerialSession::markForRemoval() { marked_.store(true); }

// The caller holds ioMutex_, at least shared, and has checked that fd_ is open. The current
// settings are read first so that only the speed changes.
bool CSerialSession::applyBaudLocked(int32_t baud) {
  termios t {};
  if (tcgetattr(fd_, &t) != 0) return false;
  speed_t s = speedOf(baud);
  if (s == B0) {
    qelLog(0, "Serial Port (%s) baud %d is not supported\n", name_.c_str(), baud);
    return false;
  }
  cfsetispeed(&t, s);
  cfsetospeed(&t, s);
  return tcsetattr(fd_, TCSANOW, &t) == 0;
}

// One attempt to open the port: 1 when it is open and set up, 0 when it could not be opened or
// another program holds the lock, -1 when the tty refused its settings. fd_ is published only
// after the whole set-up, so no other thread sees a half-configured port.
int CSerialSession::openOnce() {
  int fd = ::open(name_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  // The port is used by one program at a time. flock keeps out every program
  // that locks the same way, root included (the tty's own exclusive mode,
  // set below as well, does not hold root off).
  if (fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) != 0) {
    // close() may change errno, and the log line below reports the reason for the failed lock.
    int e = errno;
    ::close(fd);
    fd = -1;
    errno = e;
  }
  if (fd < 0) {
    qelLog(0, "Serial Port (%s) open failed with error:%d.\n", name_.c_str(), errno);
    return 0;
  }
  (void)ioctl(fd, TIOCEXCL);

  termios t {};
  bool ok = tcgetattr(fd, &t) == 0;
  if (ok) {
    // Raw 8N1 without flow control; a read returns at once with what has
    // arrived.
    cfmakeraw(&t);
    t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS);
    t.c_cflag |= CS8 | CREAD | CLOCAL;
    t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    speed_t s = speedOf(baud());
    cfsetispeed(&t, s);
    cfsetospeed(&t, s);
    ok = tcsetattr(fd, TCSANOW, &t) == 0;
  }
  if (!ok) {
    qelLog(0, "SetCommTimeouts failed\n");
    ::close(fd);
    return -1;
  }
  // Drops bytes that were received before the speed and raw mode were in place.
  tcflush(fd, TCIOFLUSH);
  {
    std::unique_lock<std::shared_mutex> g(ioMutex_);
    fd_ = fd;
  }
  running_.store(true);
  return 1;
}

// Called once the port is open. If the wake descriptor or the thread cannot be made, the session
// is marked, and the next checkRemovedPorts closes it and reports its removal.
void CSerialSession::startReading(TransportEventCallback events) {
  events_ = std::move(events);
  wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wakeFd_ < 0) {
    qelLog(0, "ReadHandler: CreateEvent failed, returning\n");
    markForRemoval();
    return;
  }
  try {
    readThread_ = std::thread([this] { readHandler(); });
  } catch (const std::system_error&) {
    qelLog(0, "ReadHandler: CreateEvent failed, returning\n");
    markForRemoval();
  }
}

// Body of the read thread. It waits without a timeout for input or for a wake-up from close(), and
// it never closes the descriptor itself: on a failure it marks the session and ends.
void CSerialSession::readHandler() {
  qelLog(0, "Starting ReadHandler\n");
  int fd;
  {
    std::shared_lock<std::shared_mutex> g(ioMutex_);
    fd = fd_;  // stays open until this thread has been joined
  }
  while (running_.load() && !marked_.load() && fd >= 0) {
    pollfd fds[2] = {{fd, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
    int r = ::poll(fds, 2, -1);
    if (r < 0) {
      if (errno == EINTR) continue;
      qelLog(0, "WaitCommEvent error:%d, mark for removal\n", errno);
      markForRemoval();
      break;
    }
    if (fds[1].revents) break;  // close() wants the thread to end
    // Input is drained before the hang-up flags are looked at, so bytes that came just before the
    // cable was pulled still reach the ring and raise their event.
    if (fds[0].revents & POLLIN) {
      for (;;) {
        ssize_t n = ::read(fd, readBuffer_, sizeof readBuffer_);
        if (n > 0) {
          ring_.put(readBuffer_, static_cast<size_t>(n));
          // The value is the ring's whole fill, not the size of this read: with 10 bytes still
          // unread and 5 more stored, the event says 15. The handler runs on this thread, so
          // reading waits until it returns.
          if (events_) events_(portNumber_, kTransportDataReady, static_cast<int32_t>(ring_.held()), 0);
          continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN) {
          qelLog(0, "READ ERROR\n");
          markForRemoval();
        }
        // Reached when nothing is left (a read of 0 or EAGAIN) or after an error; only the error
        // marks the port.
        break;
      }
    }
    if (marked_.load()) break;
    if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) {
      // The cable was pulled (the tty hung up) or the port failed.
      qelLog(0, "WaitCommEvent error:%d, mark for removal\n", fds[0].revents);
      markForRemoval();
      break;
    }
  }
}

// Ends the read thread first and closes the descriptors afterwards, because the thread uses both
// without holding a lock. A second call finds nothing left to do, which the destructor relies on
// after checkRemovedPorts has closed the session.
void CSerialSession::close() {
  running_.store(false);
  if (readThread_.joinable()) {
    if (wakeFd_ >= 0) {
      // The eventfd becomes readable and stays so, since nobody reads it; the wake-up is seen even
      // if the thread is not yet waiting in poll.
      uint64_t one = 1;
      ssize_t w = ::write(wakeFd_, &one, sizeof one);
      (void)w;
    }
    if (readThread_.get_id() == std::this_thread::get_id()) {
      readThread_.detach();  // never happens through the poll; kept from hanging
    } else {
      readThread_.join();
    }
  }
  // Waits for a write in progress, which holds the lock shared for up to its timeout. New writes
  // are refused already, as running_ is false.
  std::unique_lock<std::shared_mutex> g(ioMutex_);
  if (fd_ >= 0) {
    tcflush(fd_, TCIOFLUSH);
    ::close(fd_);  // also drops the flock
    fd_ = -1;
  }
  if (wakeFd_ >= 0) {
    ::close(wakeFd_);
    wakeFd_ = -1;
  }
}

// The speed is kept even while the port is closed, and openOnce then opens with it. Lock order is
// configMutex_ before ioMutex_.
void CSerialSession::setBaudRate(int32_t baud) {
  std::lock_guard<std::mutex> c(configMutex_);
  baud_ = baud;
  std::shared_lock<std::shared_mutex> g(ioMutex_);
  if (fd_ >= 0 && !applyBaudLocked(baud)) {
    qelLog(0, "Serial Port (%s) could not be set to %d baud\n", name_.c_str(), baud);
  }
}

// Sends all n bytes and returns n, or returns 0. A 0 does not mean that nothing went out: part of
// the bytes may have been sent before a timeout or an error.
int32_t CSerialSession::write(const void* bytes, int32_t n) {
  if (n <= 0 || !bytes) return 0;
  std::shared_lock<std::shared_mutex> g(ioMutex_);
  if (fd_ < 0 || marked_.load() || !running_.load()) return 0;
  const uint8_t* p = static_cast<const uint8_t*>(bytes);
  size_t left = static_cast<size_t>(n);
  // One deadline covers the whole buffer, so partial writes do not extend it. If the timeout were
  // 500 ms and the first part took 200 ms, the next wait would be at most 300 ms.
  const int64_t deadline = steadyMs() + timings_.writeTimeoutMs;
  while (left > 0) {
    ssize_t w = ::write(fd_, p, left);
    if (w > 0) {
      p += w;
      left -= static_cast<size_t>(w);
      written_.fetch_add(static_cast<uint64_t>(w));
      continue;
    }
    if (w < 0 && errno == EINTR) continue;
    if (w < 0 && errno != EAGAIN) {
      qelLog(0, "Serial Port (%s) write failed with error:%d, mark for removal\n", name_.c_str(), errno);
      markForRemoval();
      return 0;
    }
    int64_t wait = deadline - steadyMs();
    // A timeout leaves the port unmarked, so a slow cable stays attached and can be written to
    // again.
    if (wait <= 0) {
      qelLog(0, "Serial Port (%s) write timed out\n", name_.c_str());
      return 0;
    }
    pollfd pfd {fd_, POLLOUT, 0};
    int r = ::poll(&pfd, 1, static_cast<int>(wait));
    if (r < 0 && errno != EINTR) {
      markForRemoval();
      return 0;
    }
    // When POLLOUT is set along with an error flag, the loop tries the write once more and lets
    // its errno decide.
    if (r > 0 && (pfd.revents & (POLLERR | POLLHUP | POLLNVAL)) && !(pfd.revents & POLLOUT)) {
      qelLog(0, "Serial Port (%s) hung up while writing, mark for removal\n", name_.c_str());
      markForRemoval();
      return 0;
    }
  }
  return n;
}

// Takes bytes from the ring and never touches the tty, so it does not wait and works without
// ioMutex_.
int32_t CSerialSession::read(void* buffer, int32_t n) {
  if (n <= 0 || !buffer) return 0;
  return static_cast<int32_t>(ring_.get(static_cast<uint8_t*>(buffer), static_cast<size_t>(n)));
}

// ---------------------------------------------------------------------------
// SerialPortPoll

SerialPortPoll::SerialPortPoll(SerialDeviceEnumerator* enumerator, SerialPortTimings timings)
    : enumerator_(enumerator), timings_(timings) {}

SerialPortPoll::~SerialPortPoll() { stopPolling(); }

// Does nothing when the poll already runs; the new table and callback are then ignored. Patterns,
// table and callback are set before the thread starts, which lets the thread read them without a
// lock.
void SerialPortPoll::startPolling(const DeviceIdTable* table, TransportEventCallback events) {
  if (!table || !events) {
    qelLog(0, "SerialSession::startPolling - error bad params %x %x\n", table ? 1u : 0u, events ? 1u : 0u);
    return;
  }
  std::lock_guard<std::mutex> g(pollMutex_);
  if (running_) return;
  events_ = std::move(events);
  // The table is copied, so the caller's may go away after this call.
  table_ = *table;
  patterns_.clear();
  for (size_t i = 0; i < table_.size(); ++i) {
    // Rows without a vendor are skipped, but the others keep their own index: with row 1 empty,
    // the patterns carry rows 0 and 2, and createSerialSession finds the right product id.
    if (table_[i].vendorId == 0) continue;
    patterns_.emplace_back(hardwareIdPattern(static_cast<uint16_t>(table_[i].vendorId),
                                             static_cast<uint16_t>(table_[i].productId)),
                           static_cast<int>(i));
  }
  running_ = true;
  pollRequested_ = false;
  try {
    pollThread_ = std::thread([this] { serialPollThread(); });
  } catch (const std::system_error&) {
    qelLog(0, "Unable to create pollDeviceRegEvent returning without starting thread\n");
    running_ = false;
  }
}

// Joins the poll thread before removing the ports, so no new session can appear behind the
// removal. On the poll thread itself a join would deadlock, hence the detach.
void SerialPortPoll::stopPolling() {
  {
    std::lock_guard<std::mutex> g(pollMutex_);
    running_ = false;
  }
  pollCv_.notify_all();
  if (pollThread_.joinable()) {
    if (pollThread_.get_id() == std::this_thread::get_id()) {
      pollThread_.detach();
    } else {
      pollThread_.join();
    }
  }
  checkRemovedPorts(true);
}

void SerialPortPoll::pollNow() {
  {
    std::lock_guard<std::mutex> g(pollMutex_);
    pollRequested_ = true;
  }
  pollCv_.notify_all();
}

// A wait that stopPolling can cut short; false tells the caller to give up. A pollNow wakes it but
// does not end it, because the condition looks at running_ only.
bool SerialPortPoll::pause(uint32_t ms) {
  std::unique_lock<std::mutex> g(pollMutex_);
  pollCv_.wait_for(g, std::chrono::milliseconds(ms), [this] { return !running_; });
  return running_;
}

void SerialPortPoll::serialPollThread() {
  for (;;) {
    {
      std::unique_lock<std::mutex> g(pollMutex_);
      // The wait comes before the poll, so the first search happens one interval after the start
      // unless pollNow asks sooner.
      pollCv_.wait_for(g, std::chrono::milliseconds(timings_.pollIntervalMs),
                       [this] { return !running_ || pollRequested_; });
      if (!running_) return;
      pollRequested_ = false;
    }
    pollOnce();
    pollCount_.fetch_add(1);
  }
}

// One round: open what is new, mark what has vanished, then take down what is marked. A single
// pattern that could not be listed is enough to skip the marking, since its ports would be absent
// from seen.
void SerialPortPoll::pollOnce() {
  std::vector<std::string> seen;
  bool listed = true;
  for (const auto& [pattern, row] : patterns_) {
    if (!pollForSerialDevice(pattern, row, seen)) listed = false;
  }
  // A port whose device is no longer present goes too, even when its read
  // thread has not noticed yet. When the devices could not be listed this
  // time, nothing is taken for gone.
  if (listed) {
    std::lock_guard<std::mutex> g(listMutex_);
    for (auto& s : sessions_) {
      if (!s->marked() && std::find(seen.begin(), seen.end(), s->name()) == seen.end()) {
        qelLog(0, "Serial Port (%s) is gone, mark for removal\n", s->name().c_str());
        s->markForRemoval();
      }
    }
  }
  checkRemovedPorts(false);
}

// Returns false only when the device list could not be obtained. A device that cannot be read or
// does not match is passed over without spoiling the round.
bool SerialPortPoll::pollForSerialDevice(const std::string& pattern, int row, std::vector<std::string>& seen) {
  if (pattern.empty()) {
    qelLog(0, "pollForSerialDevice: bad hardwareID or comString\n");
    return true;
  }
  CSetupDIMgr devices(true, kDeviceBusUsb, enumerator_);
  if (!devices.valid()) return false;
  while (devices.next()) {
    std::string hardwareId;
    std::string path;
    if (!devices.getHardwareId(hardwareId)) continue;
    // Only the device's id is lowered here, so the pattern must already be in lower case.
    if (toLower(hardwareId).find(pattern) == std::string::npos) continue;
    if (!devices.getDevicePath(path) || path.empty()) continue;
    seen.push_back(path);
    bool known;
    {
      // A marked session still counts as known until it is taken down. A cable that was pulled and
      // plugged in again under the same path thus gets its new session in a later round, after the
      // old one's remove event. It also means that of two rows matching one device, the first
      // wins.
      std::lock_guard<std::mutex> g(listMutex_);
      known = std::any_of(sessions_.begin(), sessions_.end(),
                          [&](const std::shared_ptr<CSerialSession>& s) { return s->name() == path; });
    }
    if (!known) createSerialSession(path, row);
    // A stop requested during a long search ends it after the current device.
    std::lock_guard<std::mutex> g(pollMutex_);
    if (!running_) break;
  }
  return true;
}

// The lowest number not in use, with listMutex_ held by the caller: with ports 1 and 3 in the list
// the result is 2. Numbers serve as device ids and are used again after a removal.
int32_t SerialPortPoll::freePortNumberLocked() const {
  for (int32_t n = 1;; ++n) {
    bool used = std::any_of(sessions_.begin(), sessions_.end(),
                            [n](const std::shared_ptr<CSerialSession>& s) { return s->portNumber() == n; });
    if (!used) return n;
  }
}

void SerialPortPoll::createSerialSession(const std::string& path, int row) {
  qelLog(0, "Found Serial Device: %s\n", path.c_str());
  std::shared_ptr<CSerialSession> session;
  {
    std::lock_guard<std::mutex> g(listMutex_);
    try {
      session = std::make_shared<CSerialSession>(path, freePortNumberLocked(), row,
                                                 static_cast<uint16_t>(table_[static_cast<size_t>(row)].productId),
                                                 timings_);
    } catch (const std::bad_alloc&) {
      qelLog(0, "Failed to allocate SerialSession\n");
      return;
    }
    // Listed before it is opened, so its number is taken. If the open fails, it leaves the list
    // without an event, as no attach was sent, and the next round tries the path again.
    sessions_.push_back(session);
  }
  // The open gets pause for its waits, so that a stop can interrupt them.
  if (!session->open([this](uint32_t ms) { return pause(ms); })) {
    std::lock_guard<std::mutex> g(listMutex_);
    sessions_.erase(std::remove(sessions_.begin(), sessions_.end(), session), sessions_.end());
    return;
  }
  // The attach goes out before the read thread starts, so no data event of
  // the port can come before it; bytes that arrive meanwhile wait in the
  // system's buffer.
  raise(session->portNumber(), kTransportAttach);
  session->startReading([this](int32_t id, int32_t event, int32_t value, int32_t value2) {
    if (events_) events_(id, event, value, value2);
  });
}

// Takes marked ports down, or every port when force is set. A port leaves the list first, so
// during its remove event findSession no longer finds it; a caller that already holds the session
// keeps the object alive, and its writes return 0 once it is closed.
void SerialPortPoll::checkRemovedPorts(bool force) {
  std::vector<std::shared_ptr<CSerialSession>> gone;
  {
    std::lock_guard<std::mutex> g(listMutex_);
    for (auto it = sessions_.begin(); it != sessions_.end();) {
      if (force) (*it)->markForRemoval();
      if ((*it)->marked()) {
        gone.push_back(*it);
        it = sessions_.erase(it);
      } else {
        ++it;
      }
    }
  }
  // Outside the list lock: the remove event reaches drivers, which may still
  // look ports up.
  for (auto& s : gone) {
    s->close();
    raise(s->portNumber(), kTransportRemove);
  }
}

void SerialPortPoll::raise(int32_t deviceId, int32_t event) {
  if (events_) events_(deviceId, event, 0, 0);
}

// The shared pointer keeps the session valid for the caller even if the poll removes the port
// meanwhile.
std::shared_ptr<CSerialSession> SerialPortPoll::findSession(int32_t portNumber) {
  std::lock_guard<std::mutex> g(listMutex_);
  for (auto& s : sessions_) {
    if (s->portNumber() == portNumber) return s;
  }
  return nullptr;
}

size_t SerialPortPoll::sessionCount() {
  std::lock_guard<std::mutex> g(listMutex_);
  return sessions_.size();
}

// ---------------------------------------------------------------------------

void onSerialDeviceChange(uint32_t eventType, uintptr_t eventData) {
  // Only logged; cables are found and lost through the poll.
  qelLog(0, "Serial Port Notification wParam:%x lParam:%lx\n", eventType, static_cast<unsigned long>(eventData));
}

void serialHexDump(bool write, const uint8_t* bytes, size_t n) {
  // Each byte takes three characters, so 05 and 24 give "05 24 ". At most 64 bytes are shown, 192
  // characters and the terminator; the rest is left out, and null bytes give an empty text.
  char text[64 * 3 + 1];
  size_t len = 0;
  for (size_t i = 0; i < n && i < 64 && bytes; ++i) {
    std::snprintf(text + len, sizeof text - len, "%02x ", bytes[i]);
    len += 3;
  }
  text[len] = '\0';
  qelLog(0, "serial%s [%s]\n", write ? "Write" : "Read", text);
}
