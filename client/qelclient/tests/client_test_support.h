#pragma once
// Test support for QELClient: a temporary program folder with a keys file
// and a server prefs file, a scripted fake server on loopback that accepts
// the client's connections and speaks raw frames, and a client that records
// its callbacks.

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "client/qelclient/qel_client.h"
#include "platform/debug_output.h"
#include "platform/net.h"
#include "server/common/client_keys.h"
#include "server/common/qel_prefs.h"
#include "server/common/qel_protocol.h"

namespace qelclienttest {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// Generous limit for anything a test waits for.
inline constexpr int kWaitMs = 10000;

inline ClientKeys testKeys() {
  ClientKeys k;
  k.readWriteKey = {0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18};
  k.readOnlyKey = {0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27, 0x28};
  k.launchKey = {0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x38};
  return k;
}

// A temporary program folder holding the test keys; removed at the end.
class ProgramFolder {
 public:
  explicit ProgramFolder(const std::string& tag = "qelclient") {
    static int counter = 0;
    path_ = fs::temp_directory_path() / (tag + "_" + std::to_string(getpid()) + "_" + std::to_string(counter++));
    fs::create_directories(path_);
    std::ofstream(path_ / kClientKeysFileName) << formatClientKeys(testKeys());
  }
  ~ProgramFolder() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }
  std::string folder() const { return path_.string() + "/"; }

  // Writes the server prefs file with the port, as the server does.
  void publishPort(uint16_t port) const {
    QelServerPrefs p;
    p.tcpPort = port;
    p.uuid = "test-identity";
    std::string text = formatQelServerPrefs(p);
    std::ofstream(path_ / "com.corvel.qel.qel", std::ios::binary).write(text.data(),
                                                                          static_cast<std::streamsize>(text.size()));
  }

 private:
  fs::path path_;
};

struct Frame {
  uint32_t length = 0;
  uint16_t code = 0;
  Bytes payload;
  uint16_t u16(size_t at) const { return static_cast<uint16_t>(payload[at] | payload[at + 1] << 8); }
};

inline void putU16(Bytes& b, uint16_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}

// A frame whose length field says `length`, whatever the payload holds.
inline Bytes rawFrame(uint32_t length, uint16_t code, const Bytes& payload) {
  Bytes f;
  for (int i = 0; i < 4; ++i) f.push_back(static_cast<uint8_t>(length >> (8 * i)));
  putU16(f, code);
  f.insert(f.end(), payload.begin(), payload.end());
  return f;
}

// One accepted connection of the fake server.
class Peer {
 public:
  explicit Peer(int fd) : fd_(fd) {}
  ~Peer() { platform::net::closeSocket(fd_); }
  Peer(const Peer&) = delete;
  Peer& operator=(const Peer&) = delete;

  bool send(const Bytes& bytes) {
    size_t remaining = 0;
    int err = 0;
    return platform::net::sendAll(fd_, bytes.data(), bytes.size(), &remaining, &err) == 0;
  }

  // The next frame from the client, or none within ms (or when it closed).
  std::optional<Frame> read(int ms = kWaitMs) {
    timeval tv {ms / 1000, (ms % 1000) * 1000};
    setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    uint8_t head[6];
    int err = 0;
    if (platform::net::recvExact(fd_, head, 6, &err) != platform::net::RecvResult::Ok) return std::nullopt;
    Frame f;
    f.length = readFrameLength(head);
    f.code = static_cast<uint16_t>(head[4] | head[5] << 8);
    if (f.length < 2) return std::nullopt;
    f.payload.resize(f.length - 2);
    if (!f.payload.empty() &&
        platform::net::recvExact(fd_, f.payload.data(), f.payload.size(), &err) != platform::net::RecvResult::Ok)
      return std::nullopt;
    return f;
  }

  // Reads the client's login and answers it: the attach frames first, then
  // an accepted login answer.
  Frame acceptLogin(const std::vector<Bytes>& attaches = {}, bool autoLaunch = true,
                    const std::string& identity = "server-identity") {
    auto login = read();
    EXPECT_TRUE(login);
    EXPECT_EQ(login ? login->code : 0, kServerCmmdLogin);
    for (const Bytes& a : attaches) send(a);
    send(encodeLoginAccepted(identity, autoLaunch));
    return login ? *login : Frame {};
  }

  // True when the client closed the connection within ms.
  bool closedByClient(int ms = kWaitMs) {
    timeval tv {ms / 1000, (ms % 1000) * 1000};
    setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    uint8_t b[4096];
    for (;;) {
      ssize_t n = recv(fd_, b, sizeof b, 0);
      if (n == 0) return true;
      if (n < 0) return errno == ECONNRESET;
    }
  }

  // True when nothing arrives within ms.
  bool quiet(int ms = 200) {
    timeval tv {ms / 1000, (ms % 1000) * 1000};
    setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    uint8_t b;
    ssize_t n = recv(fd_, &b, 1, MSG_PEEK);
    return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
  }

  int fd() const { return fd_; }

 private:
  int fd_;
};

// A listening socket on an ephemeral loopback port.
class FakeServer {
 public:
  FakeServer() {
    int err = 0;
    const char* step = "";
    fd_ = platform::net::listenLoopback(0, 8, &err, &step);
    port_ = platform::net::boundPort(fd_);
  }
  ~FakeServer() { close(); }
  void close() {
    platform::net::closeSocket(fd_);
    fd_ = -1;
  }
  uint16_t port() const { return port_; }

  // The next connection, or none within ms.
  std::unique_ptr<Peer> accept(int ms = kWaitMs) {
    pollfd p {fd_, POLLIN, 0};
    if (poll(&p, 1, ms) != 1) return nullptr;
    int err = 0;
    int c = platform::net::acceptClient(fd_, nullptr, &err);
    return c < 0 ? nullptr : std::make_unique<Peer>(c);
  }

 private:
  int fd_ = -1;
  uint16_t port_ = 0;
};

// A client that writes each callback as one line of text.
class RecordingClient : public QELClient {
 public:
  explicit RecordingClient(const std::string& folder) { setProgramFolder(folder); }
  ~RecordingClient() override { stopClient(); }

  void QELCOnAttach(int clientRef, const char* serial) override {
    add("attach " + std::to_string(clientRef) + (serial ? " " + std::string(serial) : ""));
  }
  void QELCOnConnect(int clientRef, int mode) override {
    add("connect " + std::to_string(clientRef) + " " + std::to_string(mode));
  }
  void QELOnSyncComplete(int clientRef, int error) override {
    if (onSync) onSync(clientRef);
    add("sync " + std::to_string(clientRef) + " " + std::to_string(error));
  }
  void QELOnDetach(int clientRef) override { add("detach " + std::to_string(clientRef)); }
  void QELOnDataUpdate(int clientRef, int changes) override {
    add("update " + std::to_string(clientRef) + " " + std::to_string(changes));
  }
  void QELPrivDataMsg(int clientRef, const uint8_t* data, size_t length) override {
    std::string line = "priv " + std::to_string(clientRef);
    char hex[4];
    for (size_t i = 0; i < length; ++i) {
      std::snprintf(hex, sizeof hex, " %02x", data[i]);
      line += hex;
    }
    add(line);
  }
  void QELfirmwareUpdateProgress(int clientRef, int done, int progress) override {
    add("firmware " + std::to_string(clientRef) + " " + std::to_string(done) + " " + std::to_string(progress));
  }
  void QELISOUpdateProgress(int clientRef, int done, int progress) override {
    add("iso " + std::to_string(clientRef) + " " + std::to_string(done) + " " + std::to_string(progress));
  }

  std::vector<std::string> events() {
    std::lock_guard<std::mutex> g(m_);
    return events_;
  }
  std::vector<std::string> takeEvents() {
    std::lock_guard<std::mutex> g(m_);
    return std::exchange(events_, {});
  }
  // Waits until an event equal to line has been recorded.
  bool waitFor(const std::string& line, int ms = kWaitMs) {
    std::unique_lock<std::mutex> lk(m_);
    return cv_.wait_for(lk, std::chrono::milliseconds(ms),
                        [&] { return std::find(events_.begin(), events_.end(), line) != events_.end(); });
  }
  // Waits until the condition holds (checked every few milliseconds).
  static bool waitUntil(const std::function<bool()>& condition, int ms = kWaitMs) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!condition()) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
  }

  // Runs on the connection thread before the sync line is recorded.
  std::function<void(int)> onSync;

 private:
  void add(std::string line) {
    {
      std::lock_guard<std::mutex> g(m_);
      events_.push_back(std::move(line));
    }
    cv_.notify_all();
  }
  std::mutex m_;
  std::condition_variable cv_;
  std::vector<std::string> events_;
};

// Captures the QEL log lines (debug output) of the process.
class LogCapture {
 public:
  LogCapture() {
    platform::setDebugOutputHandler([this](std::string_view text) {
      std::lock_guard<std::mutex> g(m_);
      text_.append(text);
    });
  }
  ~LogCapture() { platform::setDebugOutputHandler({}); }
  std::string text() {
    std::lock_guard<std::mutex> g(m_);
    return text_;
  }
  size_t count(const std::string& needle) {
    std::string t = text();
    size_t n = 0;
    for (size_t at = t.find(needle); at != std::string::npos; at = t.find(needle, at + 1)) ++n;
    return n;
  }

 private:
  std::mutex m_;
  std::string text_;
};

}  // namespace qelclienttest
