/*
 * Wraps IPv4 stream sockets on the loopback address: opening them, moving whole buffers through
 * them and finding out which user holds the other end. The accept, connect, receive and send loops
 * repeat a call that a signal interrupted, and other failures reach the caller as a result value
 * with the cause in *err. To identify a TCP peer, peerUid looks up the connection with its ends
 * swapped, first through the kernel's socket diagnostics and, where those cannot be used, in its
 * text table. Sockets returned here belong to the caller.
 */
#include "platform/net.h"

#include <arpa/inet.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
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

// Port 0 lets the kernel pick a free port, which boundPort then tells. *err is taken before close,
// which could change errno, and both *err and *step are left untouched on success.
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
      // ECONNABORTED concerns one client that gave up before it was accepted; the listening socket
      // still works, so the wait goes on.
      if (errno == EINTR || errno == ECONNABORTED) continue;
      *err = errno;
      return -1;
    }
    char text[INET_ADDRSTRLEN] = "?";
    inet_ntop(AF_INET, &a.sin_addr, text, sizeof text);
    if (peer) *peer = text;
    int one = 1;
    // Small messages go out at once instead of waiting to be joined with later ones. The result is
    // ignored because the connection works without the option.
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

// Closed can also come after part of the n bytes has arrived; that part is in buffer, but its
// length is not reported. *err is set for Failed only, and n of 0 gives Ok without touching the
// socket.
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

// capacity must not be 0: recv would then return 0, which is taken here for a closed connection.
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

// The deadline covers the whole read, not each piece, so a peer that sends one byte at a time
// cannot stretch it. Once it has passed, the result is ETIMEDOUT even if bytes are waiting.
RecvResult recvExactBy(int fd, void* buffer, size_t n, std::chrono::steady_clock::time_point deadline, int* err) {
  auto* p = static_cast<uint8_t*>(buffer);
  while (n > 0) {
    // Rounded up, so that 0.3 ms left still becomes a wait of 1 ms and not an early time-out.
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    pollfd pfd {fd, POLLIN, 0};
    int ready = left > 0 ? poll(&pfd, 1, static_cast<int>(left)) : 0;
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) {
      *err = ready == 0 ? ETIMEDOUT : errno;
      return RecvResult::Failed;
    }
    // poll may report a socket as ready when recv then finds nothing. Without MSG_DONTWAIT that
    // recv could block past the deadline; with it, EAGAIN leads back to poll with the time still
    // left.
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
    // With MSG_NOSIGNAL a connection closed by the peer gives EPIPE here instead of a SIGPIPE,
    // which by default ends the process. If 600 of 1000 bytes are taken and the next send fails,
    // the result is -1 with *remaining 400.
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

// 2500 ms becomes 2 s and 500000 microseconds. A value of 0 means no time-out at all.
bool setSendTimeout(int fd, int ms) {
  timeval tv {};
  tv.tv_sec = ms / 1000;
  tv.tv_usec = (ms % 1000) * 1000;
  return setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv) == 0;
}

namespace {

constexpr unsigned kTcpTimeWait = 6;  // the kernel's TCP_TIME_WAIT

// The owner of the TCP socket whose local end is local and remote end
// remote, asked of the kernel's socket diagnostics for exactly that socket
// (no walk over the table). A socket in TIME_WAIT has no owner any more.
// Nothing when it cannot be told; *unavailable when the interface is not
// there at all.
std::optional<uid_t> tcpSocketOwnerByDiag(const sockaddr_in& local, const sockaddr_in& remote, bool* unavailable) {
  *unavailable = false;
  const int fd = socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
  if (fd < 0) {
    *unavailable = true;
    return std::nullopt;
  }
  struct {
    nlmsghdr header;
    inet_diag_req_v2 request;
  } message {};
  message.header.nlmsg_len = sizeof message;
  message.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
  // No dump flag is set: the request names one socket by both its ends, and the kernel sends a
  // single answer.
  message.header.nlmsg_flags = NLM_F_REQUEST;
  message.request.sdiag_family = AF_INET;
  message.request.sdiag_protocol = IPPROTO_TCP;
  message.request.idiag_states = ~0u;
  // Ports and addresses are copied unconverted, since the request holds them in network order just
  // as sockaddr_in does.
  message.request.id.idiag_sport = local.sin_port;
  message.request.id.idiag_dport = remote.sin_port;
  message.request.id.idiag_src[0] = local.sin_addr.s_addr;
  message.request.id.idiag_dst[0] = remote.sin_addr.s_addr;
  // Stands for "any cookie", since the kernel's own identifier of the socket is not known here.
  message.request.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
  message.request.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
  sockaddr_nl kernel {};
  kernel.nl_family = AF_NETLINK;
  std::optional<uid_t> owner;
  if (sendto(fd, &message, sizeof message, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel) !=
      static_cast<ssize_t>(sizeof message)) {
    *unavailable = true;
  } else {
    // Aligned because the bytes are read in place as an nlmsghdr.
    alignas(nlmsghdr) char answer[8192];
    const ssize_t n = recv(fd, answer, sizeof answer, 0);
    const auto* h = reinterpret_cast<const nlmsghdr*>(answer);
    if (n < 0) {
      *unavailable = true;
    } else if (NLMSG_OK(h, static_cast<unsigned>(n)) && h->nlmsg_type == SOCK_DIAG_BY_FAMILY &&
               h->nlmsg_len >= NLMSG_LENGTH(sizeof(inet_diag_msg))) {
      const auto* m = static_cast<const inet_diag_msg*>(NLMSG_DATA(h));
      // An answer of another type, such as an error for a socket not found, also leaves owner
      // empty, but with *unavailable false, so the table is not read after it.
      if (m->idiag_state != kTcpTimeWait) owner = static_cast<uid_t>(m->idiag_uid);
    }
  }
  close(fd);
  return owner;
}

// The same from /proc/net/tcp (addresses as the kernel prints them: the
// address word and the port in hexadecimal, host order), for systems
// without socket diagnostics.
std::optional<uid_t> tcpSocketOwnerByTable(const sockaddr_in& local, const sockaddr_in& remote) {
  std::ifstream table("/proc/net/tcp");
  std::string line;
  std::getline(table, line);  // the heading
  while (std::getline(table, line)) {
    unsigned localAddr, localPort, remoteAddr, remotePort, state, uid;
    // Starred fields are skipped and not counted, which leaves six values. A port printed as 1F90
    // is read as 8080.
    if (std::sscanf(line.c_str(), " %*u: %8X:%4X %8X:%4X %2X %*X:%*X %*X:%*X %*X %u", &localAddr, &localPort,
                    &remoteAddr, &remotePort, &state, &uid) != 6)
      continue;
    if (localAddr == local.sin_addr.s_addr && localPort == ntohs(local.sin_port) &&
        remoteAddr == remote.sin_addr.s_addr && remotePort == ntohs(remote.sin_port))
      return state == kTcpTimeWait ? std::nullopt : std::optional<uid_t>(static_cast<uid_t>(uid));
  }
  return std::nullopt;
}

std::optional<uid_t> tcpSocketOwner(const sockaddr_in& local, const sockaddr_in& remote) {
  bool unavailable = false;
  if (auto uid = tcpSocketOwnerByDiag(local, remote, &unavailable)) return uid;
  if (!unavailable) return std::nullopt;
  return tcpSocketOwnerByTable(local, remote);
}

}  // namespace

// With 50 attempts there are 49 pauses of 2 ms, so a failing TCP lookup sleeps about 98 ms in all.
// Other families than local and IPv4 sockets give nothing, as does a TCP socket when attempts is
// 0.
std::optional<uid_t> peerUid(int fd, int attempts) {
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
  for (int attempt = 0; attempt < attempts; ++attempt) {
    if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    // The ends are swapped on purpose: what is remote for this socket is local for the peer's, and
    // the unswapped pair would find this process's own socket.
    if (auto uid = tcpSocketOwner(reinterpret_cast<const sockaddr_in&>(remote),
                                  reinterpret_cast<const sockaddr_in&>(local)))
      return uid;
  }
  return std::nullopt;
}

// MSG_PEEK leaves the byte for the next real read. Waiting data gives false even if the peer has
// closed after sending it; an error such as ECONNRESET counts as closed.
bool peerHasClosed(int fd) {
  char b;
  ssize_t n = recv(fd, &b, 1, MSG_PEEK | MSG_DONTWAIT);
  return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
}

// The descriptor stays open after this and still needs closeSocket. Both functions ignore a
// negative value, so a socket that was never made can be passed.
void shutdownBoth(int fd) {
  if (fd >= 0) shutdown(fd, SHUT_RDWR);
}

void closeSocket(int fd) {
  if (fd >= 0) close(fd);
}

}  // namespace platform::net
