#pragma once
// TCP on the loopback address, the only network the QEL programs use.

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace platform::net {

// A TCP socket bound to 127.0.0.1:port and listening. Returns the socket or
// -1 with *err set to the errno of the failing step (*step names it:
// "socket", "bind" or "listen").
int listenLoopback(uint16_t port, int backlog, int* err, const char** step);

// The port a bound socket has (0 on failure).
uint16_t boundPort(int fd);

// Waits for a client. Returns its socket and fills peer with its address in
// dotted form, or -1 with *err set.
int acceptClient(int listenFd, std::string* peer, int* err);

// Connects to 127.0.0.1:port. Returns the socket or -1 with *err set.
int connectLoopback(uint16_t port, int* err);

enum class RecvResult { Ok, Closed, Failed };

// Reads exactly n bytes, in as many pieces as they arrive.
RecvResult recvExact(int fd, void* buffer, size_t n, int* err);
// Reads what has arrived, at least one byte and at most capacity, into
// buffer; *got tells how many.
RecvResult recvSome(int fd, void* buffer, size_t capacity, size_t* got, int* err);
// The same as recvExact, but gives up at the deadline: Failed with *err ETIMEDOUT.
RecvResult recvExactBy(int fd, void* buffer, size_t n, std::chrono::steady_clock::time_point deadline, int* err);

// Writes every byte, in as many pieces as the socket takes. Returns 0, or the
// failing write's result (0 or -1) with *remaining bytes left and *err set.
int sendAll(int fd, const void* data, size_t n, size_t* remaining, int* err);

// Sends fail with EAGAIN once the peer has not taken data for ms.
bool setSendTimeout(int fd, int ms);

// The user owning the socket at the other end of a connection: on
// loopback TCP from the kernel's socket table (the owner of the socket with
// this connection's addresses the other way round), on a local socket from
// its credentials. Nothing when it cannot be told (also when the other end
// has closed already). A loopback socket is looked for up to attempts times,
// 2 ms apart.
std::optional<uid_t> peerUid(int fd, int attempts = 50);

// Whether the other end has closed the connection without sending
// anything that is still to be read (does not wait).
bool peerHasClosed(int fd);

void shutdownBoth(int fd);
void closeSocket(int fd);

}  // namespace platform::net
