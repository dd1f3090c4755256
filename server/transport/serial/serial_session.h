#pragma once
// The port layer under the legacy serial transport: a poll thread looks every
// 2 seconds for present USB-serial cables whose USB vendor and product ids
// match a row of the device-id table, opens every new one as a CSerialSession
// (termios raw 8N1, exclusive use through flock), runs one read thread per
// port that stores incoming bytes in the port's ring, and removes ports whose
// I/O failed or that are no longer present. It raises kTransportAttach,
// kTransportDataReady and kTransportRemove with the port's number as the
// device id.
//
// Lifetime: sessions are reference-counted. A lookup hands out a reference,
// so a driver thread that writes or reads keeps its session alive while the
// poll thread removes it. The removal stops and joins the read thread before
// it closes the port, and waits for a write in progress (writes have a
// time-out). For one device id the events come in the transport's order:
// attach, data (the read thread starts only after the attach was raised),
// remove (raised after the read thread has ended).

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <thread>
#include <vector>

#include "server/transport/qel_transport.h"
#include "server/transport/serial/byte_ring.h"

class SerialDeviceEnumerator;

// Size of each port's ring of received bytes.
inline constexpr size_t kSerialRingSize = 131072;
// The read thread reads at most this many bytes at once.
inline constexpr size_t kSerialReadChunk = 1024;
// Baud of a port when it is opened, until setBaudRate changes it.
inline constexpr int32_t kSerialInitialBaud = 19200;

// Timings of the port layer. The defaults are the system's; tests shorten
// them.
struct SerialPortTimings {
  uint32_t pollIntervalMs = 2000;   // between two polls for cables
  int openAttempts = 9;             // tries to open a port another program holds
  uint32_t openRetryDelayMs = 1000; // pause after each failed try
  uint32_t writeTimeoutMs = 5000;   // a write that cannot finish in time fails
};

class CSerialSession {
 public:
  // path: the port's device node; portNumber: its device id; row: the
  // device-id table row it was found through, productId that row's product.
  CSerialSession(std::string path, int32_t portNumber, int32_t row, uint16_t productId,
                 const SerialPortTimings& timings);
  ~CSerialSession();
  CSerialSession(const CSerialSession&) = delete;
  CSerialSession& operator=(const CSerialSession&) = delete;

  // Opens the port for exclusive use and sets it raw 8N1 at the session's
  // baud. A port that is busy or cannot be opened is tried again up to the
  // attempts of the timings, pausing between tries with pause(ms), which
  // returns false to give up early. 1 when open, else 0.
  template <class Pause>
  int open(Pause&& pause) {
    for (int attempt = 1; attempt <= timings_.openAttempts; ++attempt) {
      int r = openOnce();
      if (r == 1) return 1;
      if (r < 0) return 0;  // opened but could not be set up: no retry
      if (attempt == timings_.openAttempts || !pause(timings_.openRetryDelayMs)) break;
    }
    return 0;
  }
  // Starts the read thread, which raises data events through events.
  void startReading(TransportEventCallback events);
  // Stops the read thread, waits for it and for a write in progress, and
  // closes the port. Safe to call more than once.
  void close();

  // Changes the speed; an open port uses it from its next write and read.
  void setBaudRate(int32_t baud);
  uint16_t productId() const { return productId_; }
  // Writes all n bytes: n, or 0 when the port is closed or marked, the write
  // failed (the port is then marked) or did not finish within the time-out.
  int32_t write(const void* bytes, int32_t n);
  // Takes up to n received bytes from the ring; the number taken.
  int32_t read(void* buffer, int32_t n);

  const std::string& name() const { return name_; }
  int32_t portNumber() const { return portNumber_; }
  int32_t tableRow() const { return row_; }
  int32_t baud() const;
  bool isOpen() const;
  bool marked() const { return marked_.load(); }
  // Marks the port for removal by the next poll.
  void markForRemoval();
  size_t bytesHeld() const { return ring_.held(); }
  // Bytes written to the port since it was opened.
  uint64_t bytesWritten() const { return written_.load(); }

 private:
  // 1 open, 0 a failed try worth repeating, -1 opened but not usable.
  int openOnce();
  void readHandler();
  bool applyBaudLocked(int32_t baud);

  ByteRing ring_;
  const std::string name_;
  const int32_t portNumber_;
  const int32_t row_;
  const uint16_t productId_;
  const SerialPortTimings timings_;

  mutable std::mutex configMutex_;  // baud and termios changes
  int32_t baud_ = kSerialInitialBaud;

  // Guards the descriptor's life: I/O holds it shared, close() exclusive.
  mutable std::shared_mutex ioMutex_;
  int fd_ = -1;
  int wakeFd_ = -1;  // eventfd that ends the read thread's wait

  std::thread readThread_;
  std::atomic<bool> running_ {false};
  std::atomic<bool> marked_ {false};
  std::atomic<uint64_t> written_ {0};
  TransportEventCallback events_;
  uint8_t readBuffer_[kSerialReadChunk];
};

// The poll over USB-serial cables and the list of open ports.
class SerialPortPoll {
 public:
  // enumerator: where cables are found (udev when null).
  explicit SerialPortPoll(SerialDeviceEnumerator* enumerator = nullptr, SerialPortTimings timings = {});
  ~SerialPortPoll();  // stops polling
  SerialPortPoll(const SerialPortPoll&) = delete;
  SerialPortPoll& operator=(const SerialPortPoll&) = delete;

  // Starts the poll thread over the rows of the table with a nonzero vendor
  // id; events go to the callback. The first poll comes one interval after
  // the start.
  void startPolling(const DeviceIdTable* table, TransportEventCallback events);
  // Stops the poll thread and removes every port (one remove event each).
  void stopPolling();
  // The open port with that number, or null.
  std::shared_ptr<CSerialSession> findSession(int32_t portNumber);
  // Test seam: runs the next poll now instead of at the end of the interval.
  void pollNow();
  // Polls completed since the start (for tests that wait for one).
  uint64_t pollCount() const { return pollCount_.load(); }
  size_t sessionCount();

 private:
  void serialPollThread();
  void pollOnce();
  // Walks the present devices for one row; adds the paths it saw to seen.
  // False when the devices could not be listed.
  bool pollForSerialDevice(const std::string& pattern, int row, std::vector<std::string>& seen);
  void createSerialSession(const std::string& path, int row);
  void checkRemovedPorts(bool force);
  int32_t freePortNumberLocked() const;
  // Sleeps up to ms; false when polling is being stopped.
  bool pause(uint32_t ms);
  void raise(int32_t deviceId, int32_t event);

  SerialDeviceEnumerator* enumerator_;
  const SerialPortTimings timings_;
  TransportEventCallback events_;
  DeviceIdTable table_ {};
  std::vector<std::pair<std::string, int>> patterns_;  // pattern and its row

  std::mutex pollMutex_;
  std::condition_variable pollCv_;
  bool running_ = false;
  bool pollRequested_ = false;
  std::thread pollThread_;
  std::atomic<uint64_t> pollCount_ {0};

  std::mutex listMutex_;
  std::vector<std::shared_ptr<CSerialSession>> sessions_;
};

// The serial device-change handler that the server entry calls after the
// HID one; it only logs (cables are found by the poll).
void onSerialDeviceChange(uint32_t eventType, uintptr_t eventData);

// Logs up to 64 bytes in hexadecimal: "serialWrite [..]" or "serialRead [..]".
void serialHexDump(bool write, const uint8_t* bytes, size_t n);
