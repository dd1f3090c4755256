#include "platform/net.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

namespace platform::net {

namespace {
sockaddr_in loopback(uint16_t port) {
  sockaddr_in a {};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return a;
}
}  // namespace

int listenLoopback(uint16_t port, int backlog, int* err, const char** step) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    *err = errno;
    *step = "socket";
    return -1;
  }
  sockaddr_in a = loopback(port);
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    *err = errno;
    *step = "bind";
    close(fd);
    return -1;
  }
  if (listen(fd, backlog) != 0) {
    *err = errno;
    *step = "listen";
    close(fd);
    return -1;
  }
  return fd;
}

uint16_t boundPort(int fd) {
  sockaddr_in a {};
  socklen_t len = sizeof a;
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) return 0;
  return ntohs(a.sin_port);
}

int acceptClient(int listenFd, std::string* peer, int* err) {
  for (;;) {
    sockaddr_in a {};
    socklen_t len = sizeof a;
    int fd = accept4(listenFd, reinterpret_cast<sockaddr*>(&a), &len, SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      *err = errno;
      return -1;
    }
    char text[INET_ADDRSTRLEN] = "?";
    inet_ntop(AF_INET, &a.sin_addr, text, sizeof text);
    if (peer) *peer = text;
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
  }
}

int connectLoopback(uint16_t port, int* err) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    *err = errno;
    return -1;
  }
  sockaddr_in a = loopback(port);
  for (;;) {
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) break;
    if (errno == EINTR) continue;
    *err = errno;
    close(fd);
    return -1;
  }
  int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return fd;
}

RecvResult recvExact(int fd, void* buffer, size_t n, int* err) {
  auto* p = static_cast<uint8_t*>(buffer);
  while (n > 0) {
    ssize_t got = recv(fd, p, n, 0);
    if (got == 0) return RecvResult::Closed;
    if (got < 0) {
      if (errno == EINTR) continue;
      *err = errno;
      return RecvResult::Failed;
    }
    p += got;
    n -= static_cast<size_t>(got);
  }
  return RecvResult::Ok;
}

RecvResult recvSome(int fd, void* buffer, size_t capacity, size_t* got, int* err) {
  for (;;) {
    ssize_t n = recv(fd, buffer, capacity, 0);
    if (n == 0) return RecvResult::Closed;
    if (n > 0) {
      *got = static_cast<size_t>(n);
      return RecvResult::Ok;
    }
    if (errno == EINTR) continue;
    *err = errno;
    return RecvResult::Failed;
  }
}

RecvResult recvExactBy(int fd, void* buffer, size_t n, std::chrono::steady_clock::time_point deadline, int* err) {
  auto* p = static_cast<uint8_t*>(buffer);
  while (n > 0) {
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    pollfd pfd {fd, POLLIN, 0};
    int ready = left > 0 ? poll(&pfd, 1, static_cast<int>(left)) : 0;
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) {
      *err = ready == 0 ? ETIMEDOUT : errno;
      return RecvResult::Failed;
    }
    ssize_t got = recv(fd, p, n, MSG_DONTWAIT);
    if (got == 0) return RecvResult::Closed;
    if (got < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      *err = errno;
      return RecvResult::Failed;
    }
    p += got;
    n -= static_cast<size_t>(got);
  }
  return RecvResult::Ok;
}

int sendAll(int fd, const void* data, size_t n, size_t* remaining, int* err) {
  const auto* p = static_cast<const uint8_t*>(data);
  while (n > 0) {
    ssize_t put = send(fd, p, n, MSG_NOSIGNAL);
    if (put <= 0) {
      if (put < 0 && errno == EINTR) continue;
      *err = put < 0 ? errno : 0;
      *remaining = n;
      return static_cast<int>(put);
    }
    p += put;
    n -= static_cast<size_t>(put);
  }
  *remaining = 0;
  return 0;
}

bool setSendTimeout(int fd, int ms) {
  timeval tv {};
  tv.tv_sec = ms / 1000;
  tv.tv_usec = (ms % 1000) * 1000;
  return setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv) == 0;
}

namespace {

// The owner of the TCP socket whose local end is local and remote end
// remote, from /proc/net/tcp (addresses as the kernel prints them: the
// address word and the port in hexadecimal, host order).
std::optional<uid_t> tcpSocketOwner(const sockaddr_in& local, const sockaddr_in& remote) {
  std::ifstream table("/proc/net/tcp");
  std::string line;
  std::getline(table, line);  // the heading
  while (std::getline(table, line)) {
    unsigned localAddr, localPort, remoteAddr, remotePort, state, uid;
    if (std::sscanf(line.c_str(), " %*u: %8X:%4X %8X:%4X %2X %*X:%*X %*X:%*X %*X %u", &localAddr, &localPort,
                    &remoteAddr, &remotePort, &state, &uid) != 6)
      continue;
    if (localAddr == local.sin_addr.s_addr && localPort == ntohs(local.sin_port) &&
        remoteAddr == remote.sin_addr.s_addr && remotePort == ntohs(remote.sin_port))
      return static_cast<uid_t>(uid);
  }
  return std::nullopt;
}

}  // namespace

std::optional<uid_t> peerUid(int fd) {
  sockaddr_storage local {}, remote {};
  socklen_t localLength = sizeof local, remoteLength = sizeof remote;
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localLength) != 0 ||
      getpeername(fd, reinterpret_cast<sockaddr*>(&remote), &remoteLength) != 0)
    return std::nullopt;
  if (local.ss_family == AF_UNIX) {
    ucred cred {};
    socklen_t length = sizeof cred;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &length) != 0) return std::nullopt;
    return cred.uid;
  }
  if (local.ss_family != AF_INET) return std::nullopt;
  // The other end's socket appears in the table once the kernel has handled
  // the handshake's last step; on loopback that is at once or very soon.
  for (int attempt = 0; attempt < 50; ++attempt) {
    if (auto uid = tcpSocketOwner(reinterpret_cast<const sockaddr_in&>(remote),
                                  reinterpret_cast<const sockaddr_in&>(local)))
      return uid;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return std::nullopt;
}

void shutdownBoth(int fd) {
  if (fd >= 0) shutdown(fd, SHUT_RDWR);
}

void closeSocket(int fd) {
  if (fd >= 0) close(fd);
}

}  // namespace platform::net
