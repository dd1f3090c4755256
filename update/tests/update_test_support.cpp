#include "update/tests/update_test_support.h"

#include <openssl/evp.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>

#include "shell/app_paths.h"
#include "update/package.h"

namespace fs = std::filesystem;

testing_tls::TestPki& Pki() {
  static testing_tls::TestPki pki;
  return pki;
}

patchwell::TransferOptions TestTransferOptions() {
  patchwell::TransferOptions o;
  o.connectTimeoutSeconds = 2;
  o.retryDelayMs = 0;
  o.lowSpeedSeconds = 1;
  o.caBundle = Pki().caFile();
  return o;
}

std::string Sha1Hex(const std::string& data) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(data.data(), data.size(), digest, &length, EVP_sha1(), nullptr);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  for (unsigned int i = 0; i < length; ++i) {
    // The high half of the byte comes first: 0x3F gives "3", then "f".
    hex += kHex[digest[i] >> 4];
    hex += kHex[digest[i] & 0xF];
  }
  return hex;
}

std::string PackageBytes(const std::vector<ZipEntry>& inner) {
  const std::string pack = ZipBytes(inner);
  return ZipBytes({{"UpdatePack.zip", pack}, {"checksum.txt", Sha1Hex(pack) + "\r\n"}});
}

// The handler uses the table and the mutex from the server's thread. server_ is the last member
// declared, so both exist before it starts and outlive it.
ServiceStandIn::ServiceStandIn(const testing_tls::Credential& credential)
    : server_(credential, [this](const testing_tls::HttpRequest& request) {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = answers_.find(request.target);
        if (it != answers_.end()) return it->second;
        return testing_tls::HttpResponse{404, "Not Found", "", "no such page"};
      }) {
  answer(kStatusPath, "");
}

void ServiceStandIn::answer(const std::string& path, testing_tls::HttpResponse response) {
  std::lock_guard<std::mutex> lock(mutex_);
  answers_[path] = std::move(response);
}

void ServiceStandIn::answer(const std::string& path, const std::string& body) {
  testing_tls::HttpResponse r;
  r.body = body;
  answer(path, std::move(r));
}

std::string UnreachableServiceAddress() {
  ServiceStandIn gone;
  return gone.address();
}

std::vector<testing_tls::HttpRequest> ServiceStandIn::requestsTo(const std::string& path) const {
  std::vector<testing_tls::HttpRequest> out;
  for (const auto& r : requests())
    if (r.target == path) out.push_back(r);
  return out;
}

patchwell::PcDescription FixedPc() {
  return {"linux", "6.1", "8664", "", "2013-07-24 18-41-16", "192.0.2.7"};
}

void UpdateTest::SetUp() {
  ::setenv(kSharedDataEnv, dataDir_.path().c_str(), 1);
  ::setenv("NO_PROXY", "127.0.0.1", 1);
}

void UpdateTest::TearDown() { ::unsetenv(kSharedDataEnv); }

patchwell::UPDATE_SETTINGS UpdateTest::settingsFor(const ServiceStandIn& service) const {
  patchwell::UPDATE_SETTINGS s;
  s.checkAddress = service.address() + kCheckPath;
  s.urlAddress = service.address() + kUrlPath;
  s.statusAddress = service.address() + kStatusPath;
  // Stored in encoded form; the tests expect it in request bodies exactly like this.
  s.accessKey = "%25AB%25cd%2501key";
  s.downloadHost = "127.0.0.1";
  s.baseFolder = dataDir_.path();
  s.transfer = TestTransferOptions();
  return s;
}

std::vector<std::string> UpdateTest::dataTree() const {
  std::vector<std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(dataDir_.path()))
    out.push_back(fs::relative(e.path(), dataDir_.path()).string());
  std::sort(out.begin(), out.end());
  return out;
}
