// The listener and the socket side of client connections.

#include <sys/resource.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <limits>
#include <new>
#include <optional>
#include <string>
#include <system_error>

#include "platform/net.h"
#include "server/common/qel_common.h"
#include "server/core/qel_server_core.h"
#include "server/core/qel_server_msg.h"

namespace {

// The kernel cuts a listen backlog down to the system's maximum
// (net.core.somaxconn), so asking for the most gives that maximum: a burst
// of clients waits in the queue instead of retrying its connects.
constexpr int kListenBacklog = std::numeric_limits<int>::max();
// Pause of the accept loop after a failed accept, doubled while they fail.
constexpr int kAcceptPauseFirstMs = 10;
constexpr int kAcceptPauseMaxMs = 1000;

// Largest frame the server reads for a code: images and record writes may
// be large (these name their device first); every other command fits the
// plain payload limit.
uint32_t maxFrameLength(uint16_t code) {
  switch (code) {
    case kServerCmmdWriteMeterData:
    case kServerCmmdFirmwareUpdate:
    case kServerCmmdISOUpdate:
      return kServerMaxReceiveLength;
    default:
      return static_cast<uint32_t>(kMaxPlainPayload + 2);
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// winQelServerMsg

winQelServerMsg::winQelServerMsg(QelServerCore* core, int socket) : QelServerMsg(core), socket_(socket) {
  platform::net::setSendTimeout(socket_, core->sendTimeoutMs.load());
}

winQelServerMsg::~winQelServerMsg() {
  // The sender writes through this object: it ends before it goes.
  shutdownSocket();
  stopSender();
  // First, so that no other thread closes this connection for a new one
  // while it is being taken apart.
  leavePending();
  platform::net::closeSocket(socket_);
}

int winQelServerMsg::sendToQelClient(const uint8_t* frame, size_t length) {
  // Judged before the lock: a frame that may not go out never waits for one
  // that is going out.
  int state = clientState();
  bool loginAnswer = length >= 6 && state == kClientStateConnected &&
                     static_cast<uint16_t>(frame[4] | frame[5] << 8) == kClientCmmdLoginRsp;
  if (state != kClientStateLoggedIn && !loginAnswer) {
    qelLog(0, "macQelServerMsg::sendToQelClient no valid client connection\n");
    return -3;
  }
  std::lock_guard<std::recursive_mutex> g(sendLock_);
  if (socket_ < 0) {
    qelLog(0, "macQelServerMsg::sendToQelClient no valid client connection\n");
    return -3;
  }
  size_t remaining = 0;
  int err = 0;
  int rc = platform::net::sendAll(socket_, frame, length, &remaining, &err);
  if (rc != 0) {
    // A client that does not read makes the send time out: the connection
    // ends and the others go on.
    qelLog(0, "send returned %d (totlen %d  remainLen %d  errno %d %s)\n", rc, static_cast<int>(length),
           static_cast<int>(remaining), err, systemErrorText(err));
    platform::net::shutdownBoth(socket_);
    return -1;
  }
  return 0;
}

std::optional<uid_t> winQelServerMsg::peerUid() {
  std::lock_guard<std::recursive_mutex> g(sendLock_);
  return socket_ >= 0 ? platform::net::peerUid(socket_) : std::nullopt;
}

void winQelServerMsg::shutdownSocket() {
  // Not under the send lock: a send that is stuck on a client that does
  // not read then fails at once instead of holding this up.
  std::lock_guard<std::mutex> g(socketMutex_);
  if (socket_ >= 0) platform::net::shutdownBoth(socket_);
}

void winQelServerMsg::endConnection() {
  // This thread alone closes the socket: shut down first, so a send stuck
  // on it ends and gives the send lock back, and the sender with it.
  shutdownSocket();
  stopSender();
  {
    // Under the send lock, so no other thread writes to the socket number
    // after it has been closed (and perhaps reused).
    std::lock_guard<std::recursive_mutex> g(sendLock_);
    std::lock_guard<std::mutex> s(socketMutex_);
    platform::net::closeSocket(socket_);
    socket_ = -1;
  }
  setClientState(kClientStateEnded);
  connectionEnded();
}

platform::net::RecvResult winQelServerMsg::receive(void* buffer, size_t n, int* err) {
  // Until the login every read counts against the login deadline, so a
  // connection that never logs in cannot hold its slot and thread.
  if (clientState() != kClientStateLoggedIn)
    return platform::net::recvExactBy(socket_, buffer, n, loginDeadline_, err);
  return platform::net::recvExact(socket_, buffer, n, err);
}

bool winQelServerMsg::readPast(size_t n, RecordTypeScanner* scanner) {
  uint8_t chunk[16384];
  while (n > 0) {
    size_t part = std::min(n, sizeof chunk);
    int err = 0;
    if (platform::net::recvExact(socket_, chunk, part, &err) != platform::net::RecvResult::Ok) {
      qelLog(0, "%d: Client Disconnected\n", index());
      return false;
    }
    if (scanner) scanner->feed(chunk, part);
    n -= part;
  }
  return true;
}

void winQelServerMsg::clientReadThread() {
  loginDeadline_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(core_->loginDeadlineMs.load());
  setClientState(kClientStateConnected);
  for (;;) {
    int err = 0;
    auto rc = receive(receiveBuffer_, 4, &err);
    if (rc != platform::net::RecvResult::Ok) {
      if (rc == platform::net::RecvResult::Failed && err == ETIMEDOUT && clientState() != kClientStateLoggedIn)
        qelLog(1, "%d: no login within %d ms, closing the connection\n", index(), core_->loginDeadlineMs.load());
      else if (rc == platform::net::RecvResult::Failed)
        qelLog(0, "recv failure (errno %d)\n", err);
      else
        qelLog(0, "%d: Client Disconnected\n", index());
      // A client that has stopped sending may still read: what it asked for
      // goes out first.
      if (rc == platform::net::RecvResult::Closed) waitUntilSent();
      break;
    }
    uint32_t length = readFrameLength(receiveBuffer_);
    if (length < kMinFrameLength) {
      // No code: nothing of an earlier frame may be taken for one.
      qelLog(1, "%d: frame length %u has no code, closing the connection\n", index(), length);
      break;
    }
    uint8_t* body = receiveBuffer_ + 4;
    uint8_t* own = nullptr;
    size_t reserved = 0;
    if (length > kServerFixedReceiveLength) {
      qelLog(0, "macQelServerMsg::clientReadThread long msg\n");
      // Before the login nothing longer than a login is acted on; after it,
      // the code decides how long a frame may be.
      if (clientState() != kClientStateLoggedIn) {
        qelLog(1, "%d: frame of %u bytes before the login, closing the connection\n", index(), length);
        break;
      }
      rc = platform::net::recvExact(socket_, body, 2, &err);
      if (rc != platform::net::RecvResult::Ok) {
        qelLog(0, "%d: Client Disconnected\n", index());
        break;
      }
      uint16_t code = static_cast<uint16_t>(body[0] | body[1] << 8);
      if (length > maxFrameLength(code)) {
        qelLog(1, "%d: frame of %u bytes too long for command %d, closing the connection\n", index(), length, code);
        break;
      }
      // Write and image frames name their device first. One from a client
      // that may not write to it, or one beyond what all connections may
      // hold at once, is read past without being kept and answered as
      // refused.
      size_t head = 2;
      if (maxFrameLength(code) == kServerMaxReceiveLength) {
        if (platform::net::recvExact(socket_, body + 2, 2, &err) != platform::net::RecvResult::Ok) {
          qelLog(0, "%d: Client Disconnected\n", index());
          break;
        }
        head = 4;
        uint16_t ref = static_cast<uint16_t>(body[2] | body[3] << 8);
        bool writer = mayWriteTo(ref);
        if (!writer || !core_->reserveBuffer(length + 4)) {
          qelLog(1, writer ? "%d: frame of %u bytes for command %d refused unread: the server holds enough\n"
                           : "%d: frame of %u bytes for command %d refused unread: not the device's writer\n",
                 index(), length, code);
          RecordTypeScanner types(length - 4);
          if (!readPast(length - 4, code == kServerCmmdWriteMeterData ? &types : nullptr)) break;
          refuseUnread(code, ref, types.mask());
          continue;
        }
        reserved = length + 4;
      }
      own = static_cast<uint8_t*>(QelAlloc(static_cast<size_t>(length) + 4));
      if (!own) {
        qelLog(0, "macQelServerMsg::clientReadThread malloc (%d) failed\n", static_cast<int>(length + 4));
        core_->releaseBuffer(reserved);
        break;
      }
      std::memcpy(own, receiveBuffer_, 4 + head);
      body = own + 4;
      rc = platform::net::recvExact(socket_, body + head, length - head, &err);
    } else {
      rc = receive(body, length, &err);
    }
    if (rc != platform::net::RecvResult::Ok) {
      if (rc == platform::net::RecvResult::Failed)
        qelLog(0, "recv failure\n");
      else
        qelLog(0, "%d: Client Disconnected\n", index());
      QelFree(own);
      core_->releaseBuffer(reserved);
      break;
    }
    uint16_t code = static_cast<uint16_t>(body[0] | body[1] << 8);
    bool keep = processQelMsgFromClient(code, body + 2, length - 2);
    QelFree(own);
    core_->releaseBuffer(reserved);
    if (!keep) break;
  }
  endConnection();
}

// ---------------------------------------------------------------------------
// Listener

uint16_t QelServerCore::startTcpServer(uint16_t startPort) {
  std::lock_guard<std::mutex> g(listenMutex_);
  int err = 0;
  const char* step = "";
  int fd = -1;
  uint32_t port = startPort;
  for (; port <= 0xFFFF; ++port) {
    fd = platform::net::listenLoopback(static_cast<uint16_t>(port), kListenBacklog, &err, &step);
    if (fd >= 0) break;
    if (std::strcmp(step, "socket") == 0) {
      qelLog(0, "socket(TCP) returned error %d\n", err);
      return kListenerFailed;
    }
    if (std::strcmp(step, "listen") == 0) {
      qelLog(0, "listen(TCP) returned error %d: %s\n", err, systemErrorText(err));
      return kListenerFailed;
    }
    qelLog(0, "bind(TCP) port %d returned error %d: %s\n", static_cast<int>(port), err, systemErrorText(err));
    if (port == 0) break;  // an ephemeral port that fails will not succeed higher up
  }
  if (fd < 0) {
    // Every port from the start port up is taken.
    qelLog(1, "No free TCP port from %d upward\n", startPort);
    return kListenerFailed;
  }
  uint16_t bound = platform::net::boundPort(fd);
  qelLog(1, "QELServer started on port %d\n", bound);
  listenSocket_ = fd;
  try {
    admitThread_ = std::thread([this] { admitThread(); });
    try {
      acceptThread_ = std::thread([this] { acceptThread(); });
    } catch (const std::system_error&) {
      {
        std::lock_guard<std::mutex> p(pendingMutex_);
        pendingStopping_ = true;
      }
      pendingChanged_.notify_all();
      admitThread_.join();
      throw;
    }
  } catch (const std::system_error& e) {
    // No thread to accept or serve clients: the listener has not started.
    qelLog(1, "No thread to accept clients (%s), the listener does not start\n", e.what());
    platform::net::closeSocket(fd);
    listenSocket_ = -1;
    return kListenerFailed;
  }
  return bound;
}

void QelServerCore::stopTcpServer() {
  {
    std::lock_guard<std::mutex> g(listenMutex_);
    acceptStopping_ = true;
    acceptStop_.notify_all();
    if (listenSocket_ >= 0) platform::net::shutdownBoth(listenSocket_);
  }
  {
    // The connections waiting for room are closed.
    std::lock_guard<std::mutex> g(pendingMutex_);
    pendingStopping_ = true;
  }
  pendingChanged_.notify_all();
  // The accept loop ends at once; no thread of it outlives the stop.
  for (std::thread* t : {&acceptThread_, &admitThread_})
    if (t->joinable() && t->get_id() != std::this_thread::get_id()) t->join();
}

size_t QelServerCore::pendingLimit() {
  return std::min<size_t>(static_cast<size_t>(std::max(maxPending.load(), 1)),
                          std::max<size_t>(clients.capacityLimit() / 2, 1));
}

size_t QelServerCore::waitingLimit() {
  // Each waiting connection holds a descriptor: half of those the process
  // may open at most, so that serving clients and reading files go on.
  size_t limit = static_cast<size_t>(std::max(maxWaiting.load(), 1));
  rlimit files {};
  if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY)
    limit = std::min<size_t>(limit, std::max<size_t>(static_cast<size_t>(files.rlim_cur / 2), 1));
  return limit;
}

void QelServerCore::acceptThread() {
  int pauseMs = 0;
  for (;;) {
    if (!crowded_.load(std::memory_order_relaxed)) qelLog(0, "waiting on client connect...\n");
    std::string peer;
    int err = 0;
    int fd = platform::net::acceptClient(listenSocket_, &peer, &err);
    if (fd < 0) {
      // Only the server's stop ends the loop. Anything else (no descriptor
      // or memory left) passes: the client waits in the backlog while the
      // loop pauses, longer each time in a row, and tries again.
      pauseMs = std::min(pauseMs ? 2 * pauseMs : kAcceptPauseFirstMs, kAcceptPauseMaxMs);
      std::unique_lock<std::mutex> lk(listenMutex_);
      if (acceptStopping_) return;
      qelLog(1, "Accept returned error %d: %s, trying again in %d ms\n", err, systemErrorText(err), pauseMs);
      if (acceptStop_.wait_for(lk, std::chrono::milliseconds(pauseMs), [this] { return acceptStopping_; })) return;
      continue;
    }
    pauseMs = 0;
    // Asked once: a peer that is not there at once has gone already.
    std::optional<uid_t> uid = platform::net::peerUid(fd, 1);
    queueConnection(fd, uid ? static_cast<int64_t>(*uid) : kUnknownPeer, std::move(peer));
  }
}

void QelServerCore::queueConnection(int fd, int64_t user, std::string peer) {
  int refused;
  {
    std::lock_guard<std::mutex> g(pendingMutex_);
    auto now = std::chrono::steady_clock::now();
    // Full once those already waiting are served.
    bool full = room_.pending() + room_.waiting() >= pendingLimit();
    refused = room_.wait({fd, user, std::move(peer), now}, waitingLimit());
    if (full || refused >= 0) flood_.crowded(now);
    flood_.accepted(user);
    if (refused >= 0) flood_.refused();
    crowded_ = flood_.on();
  }
  pendingChanged_.notify_all();
  if (refused >= 0) {
    platform::net::shutdownBoth(refused);
    platform::net::closeSocket(refused);
  }
}

void QelServerCore::admitThread() {
  std::unique_lock<std::mutex> lk(pendingMutex_);
  while (!pendingStopping_) {
    auto now = std::chrono::steady_clock::now();
    ConnectionRoom::Waiting next;
    QelServerMsg* crowded = nullptr;
    auto wake = std::chrono::steady_clock::time_point::max();
    auto grace = std::chrono::milliseconds(std::max(pendingGraceMs.load(), 0));
    switch (room_.next(now, pendingLimit(), grace, &next, &crowded, &wake)) {
      case ConnectionRoom::Step::Close:
        // Under the lock: the connection cannot end and go meanwhile (it
        // leaves the room first, under this lock).
        if (!flood_.on()) qelLog(0, "%d: no login yet, closed to make room for another client\n", crowded->index());
        crowded->shutdownSocket();
        flood_.crowded(now);
        flood_.closedForRoom();
        continue;
      case ConnectionRoom::Step::Admit: {
        if (platform::net::peerHasClosed(next.fd)) {
          // Gone while it waited, without a word: no thread for it.
          platform::net::closeSocket(next.fd);
          continue;
        }
        bool quiet = flood_.on();
        auto* conn = new (std::nothrow) winQelServerMsg(this, next.fd);
        if (!conn) {
          qelLog(0, "new winQelServerMsg failed\n");
          platform::net::shutdownBoth(next.fd);
          platform::net::closeSocket(next.fd);
          continue;
        }
        room_.enter(conn, next.user, now);
        conn->holdPending();
        lk.unlock();
        serve(conn, next.peer, quiet);
        lk.lock();
        continue;
      }
      case ConnectionRoom::Step::Nothing:
        break;
    }
    wake = std::min(wake, flood_.tick(now, std::chrono::milliseconds(std::max(crowdEndMs.load(), 0))));
    crowded_ = flood_.on();
    if (wake == std::chrono::steady_clock::time_point::max())
      pendingChanged_.wait(lk);
    else
      pendingChanged_.wait_until(lk, wake);
  }
  std::vector<ConnectionRoom::Waiting> left = room_.takeWaiting();
  lk.unlock();
  for (const auto& w : left) {
    platform::net::shutdownBoth(w.fd);
    platform::net::closeSocket(w.fd);
  }
}

void QelServerCore::serve(winQelServerMsg* conn, const std::string& peer, bool quiet) {
  int index = clients.add(conn);
  if (index < 0) {
    // At the connection limit: this client is refused, the others go on.
    if (quiet) {
      std::lock_guard<std::mutex> g(pendingMutex_);
      flood_.refused();
    } else {
      qelLog(1, "Client %s refused: %d connections already\n", peer.c_str(), static_cast<int>(clients.connections()));
    }
    delete conn;  // closes the socket
    return;
  }
  if (!quiet) qelLog(0, "%d: Handling client %s\n", index, peer.c_str());
  try {
    std::thread([this, conn, index, peer, quiet] {
      {
        // While connections crowd in, what this one logs is held back until
        // it logs in: one that never does leaves only its count.
        std::optional<QelLogHold> hold;
        if (quiet) {
          hold.emplace([conn] { return conn->clientState() == kClientStateLoggedIn; });
          qelLog(0, "%d: Handling client %s\n", index, peer.c_str());
        }
        conn->clientReadThread();
      }
      // The slot is released before the object goes, so a broadcast never
      // reaches a deleted connection.
      clients.release(index);
      delete conn;
    }).detach();
  } catch (const std::system_error& e) {
    // No thread to serve it (thread limit, memory): only this connection
    // is refused.
    qelLog(1, "%d: no thread for client %s (%s), connection refused\n", index, peer.c_str(), e.what());
    clients.release(index);
    delete conn;
  }
}
