/*
 * Runs a small HTTPS server on a loopback port and mints the certificates it presents, valid and
 * faulty, so that a client's TLS checks and its handling of answers can be tested without a
 * network. TestPki creates two CAs and the server credentials at construction and writes the first
 * CA's certificate to a temporary file for clients to trust. TlsTestServer serves one credential
 * from one thread, which takes connections one after another and reads a single request from each.
 * A request is recorded under the mutex before the handler makes its answer, so a client that has
 * an answer can rely on requests() listing it.
 */
#include "update/tests/test_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <stdexcept>

namespace testing_tls {
namespace {

constexpr long kDay = 24 * 60 * 60;

void check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("test PKI: ") + what);
}

// The value is in OpenSSL's configuration syntax. The context supplies the subject for "hash" and
// the issuer for "keyid", so the subject's public key must already be set. X509_add_ext stores a
// copy, which is why the extension is freed here.
void addExtension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  check(ext && X509_add_ext(cert, ext, -1) == 1, "extension");
  X509_EXTENSION_free(ext);
}

// altNames also selects the kind of certificate: with names it becomes a server certificate,
// without them a CA that may sign others.
struct CertSpec {
  const char* commonName;
  const char* altNames = nullptr;  // null for a CA
  long notBefore = -kDay;          // seconds from now
  long notAfter = 30 * kDay;
};

// A certificate for a fresh key, signed by the issuer (itself when null).
Credential mint(const CertSpec& spec, const Credential* issuer) {
  static long serial = 1;
  Credential c;
  c.key = EVP_EC_gen("P-256");
  check(c.key, "key");
  c.cert = X509_new();
  // Version numbers count from zero, so 2 means X.509 v3, which extensions require.
  X509_set_version(c.cert, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(c.cert), serial++);
  X509_gmtime_adj(X509_getm_notBefore(c.cert), spec.notBefore);
  X509_gmtime_adj(X509_getm_notAfter(c.cert), spec.notAfter);
  X509_NAME* name = X509_get_subject_name(c.cert);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(spec.commonName),
                             -1, -1, 0);
  X509* issuerCert = issuer ? issuer->cert : c.cert;
  X509_set_issuer_name(c.cert, X509_get_subject_name(issuerCert));
  X509_set_pubkey(c.cert, c.key);
  addExtension(c.cert, issuerCert, NID_subject_key_identifier, "hash");
  if (spec.altNames) {
    addExtension(c.cert, issuerCert, NID_basic_constraints, "critical,CA:FALSE");
    addExtension(c.cert, issuerCert, NID_subject_alt_name, spec.altNames);
    addExtension(c.cert, issuerCert, NID_ext_key_usage, "serverAuth");
  } else {
    addExtension(c.cert, issuerCert, NID_basic_constraints, "critical,CA:TRUE");
    addExtension(c.cert, issuerCert, NID_key_usage, "critical,keyCertSign,cRLSign");
  }
  if (issuer) addExtension(c.cert, issuerCert, NID_authority_key_identifier, "keyid");
  // The signature covers everything set above, so it has to come last; a later change would make
  // it invalid.
  check(X509_sign(c.cert, issuer ? issuer->key : c.key, EVP_sha256()) > 0, "sign");
  return c;
}

void release(Credential& c) {
  X509_free(c.cert);
  EVP_PKEY_free(c.key);
  c = {};
}

bool writeAll(SSL* ssl, const std::string& data) {
  size_t done = 0;
  while (done < data.size()) {
    const int n = SSL_write(ssl, data.data() + done, static_cast<int>(data.size() - done));
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// Reads one request; false when the connection ends first.
bool readRequest(SSL* ssl, HttpRequest& request) {
  std::string data;
  char buffer[4096];
  size_t headEnd;
  while ((headEnd = data.find("\r\n\r\n")) == std::string::npos) {
    const int n = SSL_read(ssl, buffer, sizeof buffer);
    // A head that has passed 64 KiB without its closing empty line is given up.
    if (n <= 0 || data.size() > 65536) return false;
    data.append(buffer, static_cast<size_t>(n));
  }
  request.head = data.substr(0, headEnd + 2);
  // The last read of the head may already have brought part of the body, so the loop below fetches
  // only what is still missing.
  request.body = data.substr(headEnd + 4);
  const size_t space = request.head.find(' ');
  request.method = request.head.substr(0, space);
  // For "GET /a HTTP/1.1" the spaces are at 3 and 6, so the target is the 6 - 3 - 1 = 2 characters
  // from position 4.
  request.target = request.head.substr(space + 1, request.head.find(' ', space + 1) - space - 1);
  size_t length = 0;
  const size_t at = request.head.find("Content-Length: ");
  if (at != std::string::npos) length = std::stoul(request.head.substr(at + 16));
  while (request.body.size() < length) {
    const int n = SSL_read(ssl, buffer, sizeof buffer);
    if (n <= 0) return false;
    request.body.append(buffer, static_cast<size_t>(n));
  }
  return true;
}

}  // namespace

TestPki::TestPki() {
  // Only this CA goes into the CA file. The rogue credential names the right host and is in date,
  // but its issuer is not in that file, so it fails on trust alone.
  ca_ = mint({"Update Test CA"}, nullptr);
  rogueCa_ = mint({"Rogue Test CA"}, nullptr);
  good = mint({"127.0.0.1", "IP:127.0.0.1"}, &ca_);
  expired = mint({"127.0.0.1", "IP:127.0.0.1", -2 * kDay, -kDay}, &ca_);
  notYetValid = mint({"127.0.0.1", "IP:127.0.0.1", kDay, 2 * kDay}, &ca_);
  wrongHost = mint({"other.invalid", "DNS:other.invalid"}, &ca_);
  selfSigned = mint({"127.0.0.1", "IP:127.0.0.1"}, nullptr);
  rogue = mint({"127.0.0.1", "IP:127.0.0.1"}, &rogueCa_);
  char pattern[] = "/tmp/patchwell_ca_XXXXXX";
  const int fd = ::mkstemp(pattern);
  check(fd >= 0, "CA file");
  caFile_ = pattern;
  FILE* f = ::fdopen(fd, "w");
  check(f && PEM_write_X509(f, ca_.cert) == 1, "CA file");
  // Closing the stream flushes the certificate to disk and closes the descriptor from mkstemp as
  // well.
  std::fclose(f);
}

TestPki::~TestPki() {
  ::unlink(caFile_.c_str());
  for (Credential* c : {&good, &expired, &notYetValid, &wrongHost, &selfSigned, &rogue, &ca_, &rogueCa_})
    release(*c);
}

TlsTestServer::TlsTestServer(const Credential& credential, Handler handler) : handler_(std::move(handler)) {
  // A client that drops the connection (a refused certificate) must not end
  // the test program through SIGPIPE.
  ::signal(SIGPIPE, SIG_IGN);
  ctx_ = SSL_CTX_new(TLS_server_method());
  check(ctx_ && SSL_CTX_use_certificate(ctx_, credential.cert) == 1 &&
            SSL_CTX_use_PrivateKey(ctx_, credential.key) == 1,
        "server context");
  listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof addr;
  // The port in addr is 0, so the system picks a free one and getsockname reads it back for
  // address().
  check(listenFd_ >= 0 && ::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
            ::listen(listenFd_, 16) == 0 && ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &size) == 0,
        "listen");
  port_ = ntohs(addr.sin_port);
  // Started last, because run() uses the context and the listening socket at once. The handler is
  // called on this thread.
  thread_ = std::thread([this] { run(); });
}

TlsTestServer::~TlsTestServer() {
  // The thread notices the flag at its next poll, at most 20 ms later when idle. The socket and
  // the context may go only after the join, since the thread uses both.
  stop_ = true;
  thread_.join();
  ::close(listenFd_);
  SSL_CTX_free(ctx_);
}

std::string TlsTestServer::address() const { return "https://127.0.0.1:" + std::to_string(port_); }

std::vector<HttpRequest> TlsTestServer::requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

void TlsTestServer::run() {
  while (!stop_) {
    pollfd p{listenFd_, POLLIN, 0};
    if (::poll(&p, 1, 20) <= 0) continue;
    const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    // There is one thread for all connections, so a client that stays silent may block a read for
    // 5 seconds at most.
    timeval timeout{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    serve(fd);
    ::close(fd);
  }
}

void TlsTestServer::serve(int fd) {
  SSL* ssl = SSL_new(ctx_);
  SSL_set_fd(ssl, fd);
  HttpRequest request;
  // A client that refuses the certificate or hangs up before completing its request leaves no
  // entry in requests().
  if (SSL_accept(ssl) == 1 && readRequest(ssl, request)) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      requests_.push_back(request);
    }
    const HttpResponse r = handler_(request);
    // The announced length is that of the full body even when sendOnly cuts it short, so the
    // client can tell that bytes are missing. Each line in extraHeaders must bring its own line
    // end.
    const std::string head = "HTTP/1.1 " + std::to_string(r.status) + " " + r.reason +
                             "\r\nContent-Length: " + std::to_string(r.body.size()) +
                             "\r\nConnection: close\r\n" + r.extraHeaders + "\r\n";
    bool sent = writeAll(ssl, head);
    if (sent && r.dripMs > 0) {
      for (size_t i = 0; sent && i < r.body.size() && !stop_; ++i) {
        sent = writeAll(ssl, r.body.substr(i, 1));
        // A client that hung up ends the drip.
        pollfd p{fd, POLLIN, 0};
        // The poll is also the pause between two bytes: it times out after dripMs, or returns
        // early when the client sends something or closes.
        if (sent && ::poll(&p, 1, r.dripMs) > 0) break;
      }
    } else if (sent && writeAll(ssl, r.body.substr(0, r.sendOnly))) {
      if (r.sendOnly < r.body.size()) {
        // Stall until the client hangs up or the server stops.
        pollfd p{fd, POLLIN, 0};
        while (!stop_ && ::poll(&p, 1, 20) == 0) {
        }
      } else {
        // Sends the TLS close notice, which tells the client that the answer ended here on purpose
        // and was not cut off.
        SSL_shutdown(ssl);
      }
    }
  }
  // OpenSSL keeps its errors in a queue per thread, so those of a failed handshake would otherwise
  // still be there for the next connection.
  ERR_clear_error();
  SSL_free(ssl);
}

}  // namespace testing_tls
