#pragma once
// A small HTTPS server on 127.0.0.1 for the update library's tests, and the
// certificates it and its clients use, minted when the tests start.
//
// The server answers one request per connection, on one thread, with what
// its handler returns, and records every request it read (method, target,
// the header block as sent and the body), so tests can check requests byte
// for byte. A connection whose TLS handshake fails is dropped unrecorded.

#include <openssl/types.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testing_tls {

// A key and its certificate.
struct Credential {
  EVP_PKEY* key = nullptr;
  X509* cert = nullptr;
};

// The test certificate authority and leaves for 127.0.0.1, each made with a
// fresh P-256 key.
class TestPki {
 public:
  TestPki();
  ~TestPki();
  TestPki(const TestPki&) = delete;
  TestPki& operator=(const TestPki&) = delete;

  // The PEM file of the test CA: the only authority the clients trust.
  const std::string& caFile() const { return caFile_; }

  Credential good;         // signed by the test CA for IP 127.0.0.1
  Credential expired;      // validity ended yesterday
  Credential notYetValid;  // validity starts tomorrow
  Credential wrongHost;    // for another host name only
  Credential selfSigned;   // for 127.0.0.1, signed by itself
  Credential rogue;        // for 127.0.0.1, signed by an untrusted CA

 private:
  Credential ca_;
  Credential rogueCa_;
  std::string caFile_;
};

struct HttpRequest {
  std::string method;
  std::string target;
  std::string head;  // request line and header lines, each ending in "\r\n"
  std::string body;
};

struct HttpResponse {
  int status = 200;
  std::string reason = "OK";
  std::string extraHeaders;  // lines ending in "\r\n"
  std::string body;
  // When set, only this many body bytes are sent; the server then waits
  // until the client goes away (the declared length stays the whole body).
  size_t sendOnly = std::string::npos;
  // When nonzero, the body is sent one byte at a time, dripMs apart, for as
  // long as the client stays.
  int dripMs = 0;
};

using Handler = std::function<HttpResponse(const HttpRequest&)>;

class TlsTestServer {
 public:
  TlsTestServer(const Credential& credential, Handler handler);
  ~TlsTestServer();
  TlsTestServer(const TlsTestServer&) = delete;
  TlsTestServer& operator=(const TlsTestServer&) = delete;

  int port() const { return port_; }
  // "https://127.0.0.1:<port>"
  std::string address() const;
  std::vector<HttpRequest> requests() const;

 private:
  void run();
  void serve(int fd);

  Handler handler_;
  SSL_CTX* ctx_ = nullptr;
  int listenFd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  mutable std::mutex mutex_;
  std::vector<HttpRequest> requests_;
  std::thread thread_;
};

}  // namespace testing_tls
