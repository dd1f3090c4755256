#pragma once
// The settings of the update library: where the update service is, the
// access key, how transfers behave and how much a package may unpack to.
//
// Configuration keys ("App_Config.xml", read at load of the library):
//   "updateServiceAddress"  scheme and host (and port) of the update service,
//                           "https://..." only; kDefaultServiceAddress when
//                           missing or empty.
//   "updateServiceKey"      the access key, stored exactly as it is sent (the
//                           service expects it percent-encoded already).
//   "updateDownloadHost"    host the package is fetched from; the service
//                           address's host when missing or empty.
//   "updateCaBundle"        PEM file of the certificate authorities that
//                           are trusted; the system's store when empty.

#include <cstdint>
#include <string>

namespace patchwell {

inline constexpr const char* kDefaultServiceAddress = "https://update.corvelmed.com";
inline constexpr const char* kCheckServletPath = "/NWBFinal2/CheckConfigServlet?";
inline constexpr const char* kUrlServletPath = "/NWBFinal2/GetURLServlet?";
inline constexpr const char* kStatusServletPath = "/NWBFinal2/StatusUpdateServlet?";
inline constexpr const char* kSoftwareFolderName = "SoftwareUpdate";
inline constexpr const char* kUnpackedFolderName = "UpdatePack";

// How every request of the library connects and transfers.
struct TransferOptions {
  int connectTimeoutSeconds = 12;  // TCP and TLS set-up of one attempt
  int connectRetries = 1;          // further attempts after a failed connect
  int retryDelayMs = 1000;
  int lowSpeedSeconds = 60;        // a transfer stalled this long fails
  // Whole-request time-outs, which a server sending a byte now and then
  // cannot stretch: a form post (check, URL, status) ends after
  // answerTimeoutSeconds; a download after downloadTimeoutSeconds plus one
  // second for every minDownloadBytesPerSecond of the bytes it may bring
  // (the package size the check answer declared, with its margin), and
  // never later than maxDownloadSeconds, whatever the answer declared.
  // Past its first downloadTimeoutSeconds a download must also keep up an
  // average of minDownloadBytesPerSecond, or it fails there and then.
  int answerTimeoutSeconds = 60;
  int downloadTimeoutSeconds = 120;
  int64_t minDownloadBytesPerSecond = 8 * 1024;
  int maxDownloadSeconds = 3600;
  std::string caBundle;            // empty: the system's trust store
  int64_t maxDownloadBytes = int64_t{1} << 30;
  size_t maxAnswerBytes = size_t{1} << 20;
};

// Caps on what one download (a package, the archive inside it included)
// may unpack to.
struct UnzipLimits {
  int64_t maxEntries = 10000;
  int64_t maxTotalBytes = int64_t{2} << 30;
  // An entry may grow past ratioFloorBytes only while it stays within
  // maxRatio times its compressed size, and all that is unpacked only while
  // it stays within maxRatio times the download's size.
  int64_t maxRatio = 200;
  int64_t ratioFloorBytes = int64_t{1} << 20;
};

struct UPDATE_SETTINGS {
  std::string checkAddress;   // service address + kCheckServletPath
  std::string urlAddress;     // service address + kUrlServletPath
  std::string statusAddress;  // service address + kStatusServletPath
  std::string accessKey;
  std::string downloadHost;
  std::string baseFolder;     // the shared data folder, ending in '/'; empty when unknown
  TransferOptions transfer;
  UnzipLimits unzip;
};

// The settings from the loaded configuration, with the defaults above.
UPDATE_SETTINGS LoadUpdateSettings();

// The host of an "https://host[:port]" address ("" when it has none).
std::string AddressHost(const std::string& address);

}  // namespace patchwell
