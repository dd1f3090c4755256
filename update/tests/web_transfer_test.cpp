// HTTPS form posts and package downloads against the stand-in service.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>

#include "update/tests/update_test_support.h"
#include "update/web_transfer.h"

using namespace patchwell;
using testing_tls::HttpResponse;

namespace {

// Tests that need other time-outs build their own CWebTransfer from changed options.
class WebTransferTest : public UpdateTest {
 protected:
  CWebTransfer web_{TestTransferOptions()};
};

}  // namespace

TEST_F(WebTransferTest, PostSendsTheBodyAsItStandsWithItsExactLength) {
  ServiceStandIn service;
  service.answer(kCheckPath, "line one\r\nline two\nend");
  std::string answer;
  ASSERT_EQ(web_.PostForm(service.address() + kCheckPath, "appID=0002&x=a%20b", answer), kReceived);
  // Line breaks are taken out of the answer, both "\r\n" and a lone "\n", and nothing is put in
  // their place.
  EXPECT_EQ(answer, "line oneline twoend");
  const auto requests = service.requests();
  ASSERT_EQ(requests.size(), 1u);
  // The whole head is compared, so an additional header or another order fails as well. The
  // declared length is that of "appID=0002&x=a%20b": 10 + 1 + 7 = 18 bytes.
  EXPECT_EQ(requests[0].head, "POST /NWBFinal2/CheckConfigServlet? HTTP/1.1\r\n"
                              "Host: 127.0.0.1:" + std::to_string(service.port()) + "\r\n"
                              "User-Agent: Brelix Advanced\r\n"
                              "Content-Type: application/x-www-form-urlencoded\r\n"
                              "Content-Length: 18\r\n");
  // The "%20" arrives unchanged: PostForm expects a body that is already encoded and does not
  // encode it again.
  EXPECT_EQ(requests[0].body, "appID=0002&x=a%20b");
}

TEST_F(WebTransferTest, ErrorWordsAndRefusedStatusesFailThePost) {
  struct Case {
    int status;
    const char* body;
    int expected;
  };
  // The error words are matched with their case, so "ERROR FAILED" passes as an ordinary answer. A
  // status of 500 fails even with a well-formed body.
  const Case cases[] = {
      {200, "1;2;3;4;5;6;7:", kReceived}, {200, "Error in request", kRequestFailed},
      {200, "an error", kRequestFailed},  {200, "it failed", kRequestFailed},
      {200, "ERROR FAILED", kReceived},   {500, "1;2;3;4;5;6;7:", kRequestFailed},
      {404, "", kRequestFailed},          {302, "", kRequestFailed},
  };
  ServiceStandIn service;
  for (const Case& c : cases) {
    // The Location line goes out with every row but matters for the 302: the redirect must end the
    // request as failed and not be followed.
    service.answer(kCheckPath, HttpResponse{c.status, "Status", "Location: https://127.0.0.1/\r\n", c.body});
    std::string answer;
    EXPECT_EQ(web_.PostForm(service.address() + kCheckPath, "a=b", answer), c.expected) << c.status << c.body;
  }
  // An answer past the size cap is not read whole.
  service.answer(kCheckPath, std::string(TestTransferOptions().maxAnswerBytes + 1, 'a'));
  std::string answer;
  // The answer is one byte longer than maxAnswerBytes, the smallest size that has to fail.
  EXPECT_EQ(web_.PostForm(service.address() + kCheckPath, "a=b", answer), kRequestFailed);
}

TEST_F(WebTransferTest, BadAddressesAndBodiesSendNothing) {
  ServiceStandIn service;
  service.answer(kCheckPath, "fine");
  const std::string good = service.address() + kCheckPath;
  std::string answer;
  // Padded to exactly 261 characters. With a five-digit port the good address has 53, so 208 are
  // added.
  const std::string longAddress = good + std::string(261 - good.size(), 'x');
  EXPECT_EQ(web_.PostForm(longAddress, "a=b", answer), kBadAddress);
  EXPECT_EQ(web_.PostForm("", "a=b", answer), kBadAddress);
  // Host, port and path are those of the running server, so the scheme alone makes this address
  // bad.
  EXPECT_EQ(web_.PostForm("http://127.0.0.1:" + std::to_string(service.port()) + kCheckPath, "a=b", answer),
            kBadAddress);
  EXPECT_EQ(web_.PostForm(good + " x", "a=b", answer), kBadAddress);
  EXPECT_EQ(web_.PostForm(good, "", answer), kBadBody);
  EXPECT_EQ(web_.PostForm(good, std::string(1001, 'a'), answer), kBadBody);
  // This has to come before the last post, which is meant to arrive. It shows that the refusals
  // above were decided before any request went out.
  EXPECT_TRUE(service.requests().empty());
  // The longest body allowed: 1000 bytes pass where 1001 were refused.
  EXPECT_EQ(web_.PostForm(good, std::string(1000, 'a'), answer), kReceived);
}

TEST_F(WebTransferTest, NoServerMeansNoConnection) {
  int port;
  {
    // The inner block ends the server but keeps its port number, so the post meets a port on which
    // nothing listens. That gives kNoConnection, unlike the kRequestFailed of a server that
    // answers badly.
    ServiceStandIn gone;
    port = gone.port();
  }
  std::string answer;
  EXPECT_EQ(web_.PostForm("https://127.0.0.1:" + std::to_string(port) + kCheckPath, "a=b", answer), kNoConnection);
}

TEST_F(WebTransferTest, EveryBadCertificateFailsTheRequestWithNothingWritten) {
  const std::pair<const char*, const testing_tls::Credential*> leaves[] = {
      {"expired", &Pki().expired},       {"not yet valid", &Pki().notYetValid}, {"wrong host", &Pki().wrongHost},
      {"self-signed", &Pki().selfSigned}, {"rogue CA", &Pki().rogue}};
  for (const auto& [what, leaf] : leaves) {
    ServiceStandIn service(*leaf);
    service.answer(kCheckPath, "1;2;3;4;5;6;7:");
    service.answer(kPackagePath, "zip bytes");
    std::string answer;
    // The server is reached here, so a failed handshake counts as kRequestFailed and not as
    // kNoConnection.
    EXPECT_EQ(web_.PostForm(service.address() + kCheckPath, "a=b", answer), kRequestFailed) << what;
    EXPECT_EQ(answer, "") << what;
    const std::string file = dataDir_.file("package.zip");
    EXPECT_EQ(web_.DownloadFile("https://x.invalid:" + std::to_string(service.port()) + kPackagePath, "127.0.0.1",
                                file, nullptr, nullptr, 1 << 20),
              kRequestFailed)
        << what;
    EXPECT_FALSE(PathExists(file)) << what;
    // The server records a request once it has read it, which takes a finished handshake. An empty
    // list therefore shows that neither the form body nor the download request was handed to a
    // server with a bad certificate.
    EXPECT_TRUE(service.requests().empty()) << what;
  }
}

TEST_F(WebTransferTest, DownloadFetchesTheUrlsPathFromTheConfiguredHost) {
  ServiceStandIn service;
  const std::string body(100000, 'z');
  service.answer(kPackagePath, body);
  // The progress starts at 5 to show that received bytes are added to the caller's value: 5 +
  // 100000 in the end.
  int32_t progress = 5, cancel = 0;
  const std::string file = dataDir_.file("package.zip");
  // The URL's own host is not used: the package comes from 127.0.0.1.
  ASSERT_EQ(web_.DownloadFile("https://files.invalid:" + std::to_string(service.port()) + kPackagePath, "127.0.0.1",
                              file, &progress, &cancel, 1 << 20),
            kReceived);
  EXPECT_EQ(ReadBinaryFile(file), body);
  EXPECT_EQ(progress, 5 + 100000);
  const auto requests = service.requests();
  ASSERT_EQ(requests.size(), 1u);
  // The Host line names the configured host together with the port from the URL; "files.invalid"
  // must not appear in it.
  EXPECT_EQ(requests[0].head,
            "GET /files/package.zip HTTP/1.1\r\n"
            "Host: 127.0.0.1:" + std::to_string(service.port()) + "\r\n"
            "User-Agent: GetWebFile/1.0\r\n"
            "Accept: compressed/zip, image/jpeg, image/gif, image/jpg, image/png, image/mng, image/bmp, "
            "text/plain, text/html, text/htm\r\n");
}

TEST_F(WebTransferTest, OnlyAWholeStatus200AnswerWithinTheCapMakesAFile) {
  struct Case {
    const char* what;
    HttpResponse response;
    int64_t cap;
    int expected;
  };
  // The cap is one byte below the 5000 sent in the third row. In the fourth, the trailing 0 is
  // sendOnly: the server declares 5000 bytes, sends none and waits, so the low-speed limit of one
  // second has to end the transfer. An empty body with status 200 is a complete answer and makes
  // an empty file.
  const Case cases[] = {
      {"404", {404, "Not Found", "", "missing"}, 1 << 20, kRequestFailed},
      {"302", {302, "Found", "Location: https://127.0.0.1:1/other.zip\r\n", ""}, 1 << 20, kRequestFailed},
      {"200 over the cap", {200, "OK", "", std::string(5000, 'a')}, 4999, kRequestFailed},
      {"200 stalled (low-speed time-out)", {200, "OK", "", std::string(5000, 'a'), 0}, 1 << 20, kRequestFailed},
      {"200 empty", {200, "OK", "", ""}, 1 << 20, kReceived},
  };
  for (const Case& c : cases) {
    ServiceStandIn service;
    service.answer(kPackagePath, c.response);
    const std::string file = dataDir_.file("package.zip");
    EXPECT_EQ(web_.DownloadFile("https://h:" + std::to_string(service.port()) + kPackagePath, "127.0.0.1", file,
                                nullptr, nullptr, c.cap),
              c.expected)
        << c.what;
    // The file must exist exactly when the download succeeded. It is deleted afterwards, because
    // the next row uses the same path.
    EXPECT_EQ(PathExists(file), c.expected == kReceived) << c.what;
    ::unlink(file.c_str());
  }
}

TEST_F(WebTransferTest, CancelStopsTheDownloadAndDeletesThePartialFile) {
  ServiceStandIn service;
  // The server declares 200000 bytes but stops after 50000 and keeps the connection open, so the
  // download cannot complete before the cancel flag is set.
  service.answer(kPackagePath, HttpResponse{200, "OK", "", std::string(200000, 'a'), 50000});
  std::atomic<int32_t> progressSeen{0};
  int32_t progress = 0, cancel = 0;
  // The progress dialog's side: sets the flag once bytes arrived.
  std::thread dialog([&] {
    while (std::atomic_ref<int32_t>(progress).load() == 0) std::this_thread::yield();
    // progress and cancel are plain integers shared with the downloading thread; atomic_ref makes
    // this thread's accesses to them atomic without changing their type.
    progressSeen = std::atomic_ref<int32_t>(progress).load();
    std::atomic_ref<int32_t>(cancel).store(1);
  });
  const std::string file = dataDir_.file("package.zip");
  EXPECT_EQ(web_.DownloadFile("https://h:" + std::to_string(service.port()) + kPackagePath, "127.0.0.1", file,
                              &progress, &cancel, 1 << 20),
            kCancelled);
  // The thread refers to local variables of this test, so it must have ended before they go out of
  // scope.
  dialog.join();
  EXPECT_GT(progressSeen.load(), 0);
  EXPECT_FALSE(PathExists(file));
}

// A server that sends a byte now and then stays above the low-speed limit for
// ever; the whole request's time-out ends the check answer and the download
// all the same, and a download leaves no file.
TEST_F(WebTransferTest, ADripFedAnswerEndsAtTheWholeRequestsTimeOut) {
  TransferOptions options = TestTransferOptions();
  options.answerTimeoutSeconds = 1;
  options.downloadTimeoutSeconds = 1;
  // By the sum tested in DownloadTimeOut below, a cap of 1 MiB at 1 MiB a second adds one second
  // to the first, so the limit stays far below the 20 s the body would take.
  options.minDownloadBytesPerSecond = 1 << 20;
  CWebTransfer web(options);
  ServiceStandIn service;
  HttpResponse drip{200, "OK", "", std::string(200, 'a')};
  drip.dripMs = 100;  // 20 s for the whole body
  service.answer(kCheckPath, drip);
  service.answer(kPackagePath, drip);
  std::string answer;
  EXPECT_EQ(web.PostForm(service.address() + kCheckPath, "appID=0002", answer), kRequestFailed);
  const std::string file = dataDir_.file("package.zip");
  int32_t progress = 0, cancel = 0;
  EXPECT_EQ(web.DownloadFile("https://h:" + std::to_string(service.port()) + kPackagePath, "127.0.0.1", file,
                             &progress, &cancel, 1 << 20),
            kRequestFailed);
  EXPECT_FALSE(PathExists(file));
}

TEST(DownloadTimeOut, GrowsWithTheSizeTheDownloadMayHaveUpToACeiling) {
  TransferOptions options;
  options.downloadTimeoutSeconds = 120;
  options.minDownloadBytesPerSecond = 8192;
  EXPECT_EQ(DownloadTimeoutSeconds(options, 0), 120);
  // The time for the size at the slowest allowed speed is added to the base: 8192 * 100 / 8192 =
  // 100 s, and 120 + 100 = 220.
  EXPECT_EQ(DownloadTimeoutSeconds(options, 8192 * 100), 220);
  // The whole download cap (what an answer declaring size 0 gets) ends at
  // the ceiling, not after 36 hours.
  EXPECT_EQ(DownloadTimeoutSeconds(options, options.maxDownloadBytes), 3600);
  // The largest size must reach the ceiling too, so the calculation may not overflow on the way,
  // for instance by adding to the size before dividing it.
  EXPECT_EQ(DownloadTimeoutSeconds(options, INT64_MAX), 3600);
}

// A package drip-fed below the floor of progress fails soon after its first
// downloadTimeoutSeconds, however large the download may be (the cap of an
// answer that declared size 0), and leaves no file.
TEST_F(WebTransferTest, ADownloadBelowTheFloorOfProgressFailsWhateverItsCap) {
  TransferOptions options = TestTransferOptions();
  options.downloadTimeoutSeconds = 1;
  // The floor is 1024 bytes a second and the server sends about 10.
  options.minDownloadBytesPerSecond = 1024;
  CWebTransfer web(options);
  ServiceStandIn service;
  HttpResponse drip{200, "OK", "", std::string(80, 'a')};
  drip.dripMs = 100;  // 10 bytes a second: 8 s for the whole body
  service.answer(kPackagePath, drip);
  const std::string file = dataDir_.file("package.zip");
  int32_t progress = 0, cancel = 0;
  // With the full download cap the time-out for the whole request is far longer than the 8 s the
  // body takes. Without the floor of progress the download would therefore finish and return
  // kReceived.
  EXPECT_EQ(web.DownloadFile("https://h:" + std::to_string(service.port()) + kPackagePath, "127.0.0.1", file,
                             &progress, &cancel, options.maxDownloadBytes),
            kRequestFailed);
  EXPECT_FALSE(PathExists(file));
}

TEST_F(WebTransferTest, PackageUrlsAcceptedAndRefused) {
  struct Case {
    std::string url;
    bool accepted;
    const char* port;
    const char* target;
  };
  const Case cases[] = {
      {"https://files.example/pack/p.zip", true, "443", "/pack/p.zip"},
      {"https://files.example:8443/p.zip?a=1", true, "8443", "/p.zip?a=1"},
      {"https://[::1]:9/p.zip", true, "9", "/p.zip"},
      {"https://files.example/", true, "443", "/"},
      {"http://files.example/p.zip", false, "", ""},
      {"https://files.example", false, "", ""},
      {"https:///p.zip", false, "", ""},
      {"https://user@files.example/p.zip", false, "", ""},
      {"https://files.example:0/p.zip", false, "", ""},
      {"https://files.example:99999/p.zip", false, "", ""},
      {"https://files.example:x/p.zip", false, "", ""},
      {"https://files.example/p zip", false, "", ""},
      {"https://files.example/p\r\nX: y", false, "", ""},
      {"https://files.example/\xC3\xA9.zip", false, "", ""},
      {"https://f/" + std::string(250, 'a'), true, "443", nullptr},
      {"https://f/" + std::string(251, 'a'), false, "", ""},
  };
  for (const Case& c : cases) {
    const auto parsed = ParsePackageUrl(c.url);
    // A wrong verdict ends the test here, so the lines below read a result only for a URL that was
    // meant to be accepted.
    ASSERT_EQ(parsed.has_value(), c.accepted) << c.url;
    if (!parsed) continue;
    EXPECT_EQ(parsed->port, c.port) << c.url;
    // A null target marks the long URL, for which acceptance and port are checked but not the
    // path.
    if (c.target) {
      EXPECT_EQ(parsed->target, c.target) << c.url;
    }
  }
}
