#pragma once
// HTTPS transfers of the update library on libcurl: form posts to the update
// service and the package download.
//
// Every request: https only, TLS 1.2 or later, the server's certificate and
// host name always verified, no redirects followed, connect time-out and one
// retry of a failed connect, a low-speed time-out and a time-out for the
// whole request.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "update/update_settings.h"

namespace patchwell {

enum TransferResult {
  kNoConnection = 0,   // no connection to the server could be opened
  kRequestFailed = 1,  // TLS or HTTP failure, refused status, error word, too large
  kBadAddress = 2,     // address empty, over 260 characters or not https
  kBadBody = 3,        // body empty or over 1000 bytes
  kReceived = 4,       // an answer (a file) was received
  kCancelled = 5,      // the download was cancelled; nothing is kept
  kFileError = 6,      // the download file could not be written
};

inline constexpr size_t kMaxAddressChars = 260;
inline constexpr size_t kMaxBodyBytes = 1000;

// A package URL as the service answers it: "https://", a host with an
// optional port, and a path starting with "/"; at most 260 characters of
// printable ASCII. Only the port and the path are used: the package is
// fetched from the configured download host.
struct PackageUrl {
  std::string port;    // "443" when the URL names none
  std::string target;  // path (and query)
};
std::optional<PackageUrl> ParsePackageUrl(std::string_view url);

// The whole-download time-out for a download of at most maxBytes:
// options.downloadTimeoutSeconds plus maxBytes / minDownloadBytesPerSecond,
// at most options.maxDownloadSeconds.
int64_t DownloadTimeoutSeconds(const TransferOptions& options, int64_t maxBytes);

class CWebTransfer {
 public:
  explicit CWebTransfer(const TransferOptions& options) : options_(options) {}

  // Posts the form body (sent as it stands, exact length) to the address.
  // The answer is the response body with its line ends removed. kReceived
  // when a 2xx answer was read that holds none of "Error", "error", "failed";
  // kRequestFailed when the whole post took longer than
  // options.answerTimeoutSeconds.
  int PostForm(const std::string& address, const std::string& body, std::string& answer);

  // GETs the URL's path from host:port into a new file at filePath (which
  // must not exist). Only status 200 is accepted; the file is kept only on
  // kReceived. At most maxBytes are accepted. *progress grows by the bytes
  // written, a nonzero *cancel stops the transfer (both may be null). A
  // download that lasts longer than DownloadTimeoutSeconds fails, and so does
  // one that, past its first options.downloadTimeoutSeconds, has brought
  // less than options.minDownloadBytesPerSecond for every second since.
  int DownloadFile(const std::string& url, const std::string& host, const std::string& filePath,
                   int32_t* progress, int32_t* cancel, int64_t maxBytes);

 private:
  TransferOptions options_;
};

}  // namespace patchwell
