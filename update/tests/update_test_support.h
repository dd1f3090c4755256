#pragma once
// Shared pieces of the update library's tests: the minted certificates, a
// stand-in for the update service on 127.0.0.1, packages and a fixture that
// points the shared data folder at a scratch folder.

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "shell/tests/test_support.h"
#include "update/tests/test_server.h"
#include "update/tests/zip_builder.h"
#include "update/update_service.h"
#include "update/update_settings.h"

// The certificates, minted once per test program.
testing_tls::TestPki& Pki();

// Options for tests: the test CA, short time-outs and no retry delay.
patchwell::TransferOptions TestTransferOptions();

// The SHA-1 of a text in lower-case hexadecimal.
std::string Sha1Hex(const std::string& data);

// A package: "UpdatePack.zip" holding the entries, and "checksum.txt" with
// its digest followed by a line end.
std::string PackageBytes(const std::vector<ZipEntry>& inner);

// The update service on 127.0.0.1: answers each servlet path with the text
// set for it ("" for the status servlet) and "/files/package.zip" with the
// package bytes; anything else gets 404.
class ServiceStandIn {
 public:
  explicit ServiceStandIn(const testing_tls::Credential& credential = Pki().good);

  void answer(const std::string& path, testing_tls::HttpResponse response);
  void answer(const std::string& path, const std::string& body);

  std::string address() const { return server_.address(); }
  int port() const { return server_.port(); }
  std::vector<testing_tls::HttpRequest> requests() const { return server_.requests(); }
  // The requests whose target is the path.
  std::vector<testing_tls::HttpRequest> requestsTo(const std::string& path) const;

 private:
  mutable std::mutex mutex_;
  std::map<std::string, testing_tls::HttpResponse> answers_;
  testing_tls::TlsTestServer server_;
};

// The address of a stand-in that is gone again: nothing listens there.
std::string UnreachableServiceAddress();

inline constexpr const char* kCheckPath = "/NWBFinal2/CheckConfigServlet?";
inline constexpr const char* kUrlPath = "/NWBFinal2/GetURLServlet?";
inline constexpr const char* kStatusPath = "/NWBFinal2/StatusUpdateServlet?";
inline constexpr const char* kPackagePath = "/files/package.zip";

// The PC description every test request carries.
patchwell::PcDescription FixedPc();

// Settings pointing at the stand-in, with the shared data folder in scratch.
class UpdateTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  patchwell::UPDATE_SETTINGS settingsFor(const ServiceStandIn& service) const;
  // Every regular file and folder below the shared data folder, relative.
  std::vector<std::string> dataTree() const;

  ScratchDir dataDir_;
};
