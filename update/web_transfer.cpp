/*
 * Sends form posts and downloads packages through libcurl, with a fresh easy handle for each call.
 * Both paths check their input, build the handle with the shared settings, add their own callbacks
 * and time-outs and run it through perform, which repeats only failed connects. A post gathers its
 * answer in memory under a size cap. A download streams into a new file and notes in a shared
 * record why a callback stopped it, since libcurl itself reports just an aborted transfer.
 */
#include "update/web_transfer.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <utility>

#include <curl/curl.h>

namespace patchwell {
namespace {

constexpr const char* kPostAgent = "Brelix Advanced";
constexpr const char* kDownloadAgent = "GetWebFile/1.0";
constexpr const char* kDownloadAccept =
    "Accept: compressed/zip, image/jpeg, image/gif, image/jpg, image/png, image/mng, image/bmp, "
    "text/plain, text/html, text/htm";

struct CurlDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct HeaderDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
using CurlHandle = std::unique_ptr<CURL, CurlDeleter>;
using HeaderList = std::unique_ptr<curl_slist, HeaderDeleter>;

bool isPrintableAscii(std::string_view s) {
  for (char c : s) {
    const auto b = static_cast<unsigned char>(c);
    // The space is refused too, so neither blanks nor line breaks can get into a request address.
    if (b <= 0x20 || b >= 0x7F) return false;
  }
  return true;
}

bool isHttpsAddress(const std::string& address) {
  return !address.empty() && address.size() <= kMaxAddressChars && isPrintableAscii(address) &&
         address.rfind("https://", 0) == 0 && address.size() > 8;
}

// The caller must keep the returned list until the request has run, because libcurl stores only
// the pointer.
HeaderList makeHeaders(std::initializer_list<const char*> lines) {
  curl_slist* list = nullptr;
  for (const char* line : lines) {
    curl_slist* next = curl_slist_append(list, line);
    if (!next) break;
    list = next;
  }
  return HeaderList(list);
}

// The settings every request shares.
CurlHandle newRequest(const TransferOptions& o, const std::string& url, const char* agent, curl_slist* headers) {
  CurlHandle c(curl_easy_init());
  if (!c) return c;
  CURL* h = c.get();
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  // A 3xx answer therefore comes back as an ordinary response, and the status checks of the
  // callers refuse it.
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(h, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
  if (!o.caBundle.empty()) curl_easy_setopt(h, CURLOPT_CAINFO, o.caBundle.c_str());
  curl_easy_setopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, static_cast<long>(o.connectTimeoutSeconds));
  // Together with the next option: fewer than 1 byte per second on average for lowSpeedSeconds
  // ends the transfer.
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, static_cast<long>(o.lowSpeedSeconds));
  // Keeps libcurl from using signals for its time-outs, which would be unsafe in a process with
  // several threads.
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_USERAGENT, agent);
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);
  return c;
}

// Tells perform whether another attempt is allowed. In these cases no request has gone out, so
// repeating a post cannot deliver it twice. A time-out after the TCP connection was made, during
// the TLS set-up for instance, does not count.
bool connectFailed(CURL* h, CURLcode rc) {
  if (rc == CURLE_COULDNT_CONNECT || rc == CURLE_COULDNT_RESOLVE_HOST) return true;
  curl_off_t connectTime = 0;  // 0: the TCP connection was never made
  return rc == CURLE_OPERATION_TIMEDOUT && curl_easy_getinfo(h, CURLINFO_CONNECT_TIME_T, &connectTime) == CURLE_OK &&
         connectTime == 0;
}

// Runs the request, trying a failed connect again; kNoConnection when no
// attempt connected, kReceived when a response arrived, else kRequestFailed.
int perform(const TransferOptions& o, CURL* h, const std::function<void()>& beforeAttempt = {}) {
  for (int attempt = 0;; ++attempt) {
    if (beforeAttempt) beforeAttempt();
    const CURLcode rc = curl_easy_perform(h);
    if (rc == CURLE_OK) return kReceived;
    if (!connectFailed(h, rc)) return kRequestFailed;
    // With connectRetries at 1, attempt 0 fails, the thread sleeps for retryDelayMs, attempt 1
    // fails and the loop ends here: two attempts, one pause.
    if (attempt >= o.connectRetries) return kNoConnection;
    std::this_thread::sleep_for(std::chrono::milliseconds(o.retryDelayMs));
  }
}

long responseCode(CURL* h) {
  long code = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &code);
  return code;
}

// The limit applies to the raw bytes, line ends included.
struct AnswerSink {
  std::string* text;
  size_t limit;
};

size_t onAnswer(char* data, size_t, size_t n, void* user) {
  auto* sink = static_cast<AnswerSink*>(user);
  if (sink->text->size() + n > sink->limit) return 0;  // fails the transfer
  sink->text->append(data, n);
  return n;
}

// The answer read line by line, each line appended without its line end.
std::string withoutLineEnds(const std::string& raw) {
  std::string out;
  out.reserve(raw.size());
  for (size_t start = 0; start < raw.size();) {
    // npos is the largest size_t, so a last line without '\n' ends at the end of the text. Only a
    // '\r' right before a line's end is dropped: "a\r\nb\rc" becomes "ab\rc".
    const size_t end = std::min(raw.find('\n', start), raw.size());
    size_t lineEnd = end;
    if (lineEnd > start && raw[lineEnd - 1] == '\r') --lineEnd;
    out.append(raw, start, lineEnd - start);
    start = end + 1;
  }
  return out;
}

// The state of one download, which both callbacks receive as their user pointer. fd stays -1 until
// this download has created its file, and discard relies on that to leave a file it did not make
// alone.
struct Download {
  CURL* handle = nullptr;
  std::string path;
  int fd = -1;
  int64_t written = 0;
  int64_t maxBytes = 0;
  int32_t* progress = nullptr;
  int32_t* cancel = nullptr;
  int outcome = kReceived;  // what ended the transfer early
  // The floor of progress: past graceSeconds from start, at least
  // minBytesPerSecond for every second since.
  std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
  int64_t graceSeconds = 0;
  int64_t minBytesPerSecond = 0;

  // With a grace of 120 seconds and 8192 bytes per second, 81920 bytes are due after 130 seconds.
  // The clock starts when the record is built, so failed connects and the pauses between them use
  // up grace too.
  bool tooSlow() const {
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double due = (elapsed - static_cast<double>(graceSeconds)) * static_cast<double>(minBytesPerSecond);
    return elapsed > static_cast<double>(graceSeconds) && static_cast<double>(written) < due;
  }

  bool cancelled() const {
    // The flag is a plain integer that another thread may set during the transfer, hence the
    // atomic access. Relaxed order is enough, as no other data is read on the strength of it.
    return cancel && std::atomic_ref<int32_t>(*cancel).load(std::memory_order_relaxed) != 0;
  }
  // The file is made only once the status is known to be 200.
  bool open() {
    if (fd >= 0) return true;
    if (responseCode(handle) != 200) {
      outcome = kRequestFailed;
      return false;
    }
    // O_EXCL makes this fail when anything already exists at the path, a symbolic link included,
    // so nothing is overwritten.
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) outcome = kFileError;
    return fd >= 0;
  }
  void discard() {
    if (fd >= 0) {
      ::close(fd);
      fd = -1;
      ::unlink(path.c_str());
    }
  }
};

// Returns n only when the whole block is in the file. The 0 returned otherwise makes libcurl stop,
// and outcome then tells DownloadFile the reason.
size_t onPackageData(char* data, size_t, size_t n, void* user) {
  auto* d = static_cast<Download*>(user);
  if (d->cancelled()) {
    d->outcome = kCancelled;
    return 0;
  }
  if (!d->open()) return 0;
  // Checked before writing, so the file cannot grow past maxBytes even when the server declares no
  // length.
  if (d->written + static_cast<int64_t>(n) > d->maxBytes) {
    d->outcome = kRequestFailed;
    return 0;
  }
  // write may take less than it was given, so the loop goes on from what is done; an interrupted
  // call is simply repeated.
  for (size_t done = 0; done < n;) {
    const ssize_t w = ::write(d->fd, data + done, n - done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      d->outcome = kFileError;
      return 0;
    }
    done += static_cast<size_t>(w);
  }
  d->written += static_cast<int64_t>(n);
  if (d->progress)
    std::atomic_ref<int32_t>(*d->progress).fetch_add(static_cast<int32_t>(n), std::memory_order_relaxed);
  return n;
}

// libcurl also calls this while no data arrives, so a cancel or the speed floor takes effect
// during a stall, when onPackageData is not called.
int onPackageProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* d = static_cast<Download*>(user);
  if (d->cancelled()) {
    d->outcome = kCancelled;
    return 1;  // aborts the transfer
  }
  if (d->tooSlow()) {
    d->outcome = kRequestFailed;
    return 1;
  }
  return 0;
}

}  // namespace

int64_t DownloadTimeoutSeconds(const TransferOptions& options, int64_t maxBytes) {
  // At least 1, so the division below cannot be by zero.
  const int64_t rate = std::max<int64_t>(options.minDownloadBytesPerSecond, 1);
  const int64_t bySize = options.downloadTimeoutSeconds + std::max<int64_t>(maxBytes, 0) / rate;
  // With the default options, 8 MiB gives 120 + 1024 = 1144 seconds, while 80 MiB would give 10360
  // and is cut to 3600. The lower bound of 1 matters because libcurl takes a time-out of 0 as no
  // time-out.
  return std::max<int64_t>(1, std::min<int64_t>(bySize, options.maxDownloadSeconds));
}

std::optional<PackageUrl> ParsePackageUrl(std::string_view url) {
  constexpr std::string_view kScheme = "https://";
  if (url.size() > kMaxAddressChars || !isPrintableAscii(url) || url.substr(0, kScheme.size()) != kScheme)
    return std::nullopt;
  const std::string_view rest = url.substr(kScheme.size());
  const size_t slash = rest.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  std::string_view authority = rest.substr(0, slash);
  std::string_view port;
  const size_t bracket = authority.rfind(']');
  const size_t colon = authority.rfind(':');
  // A colon inside the brackets belongs to an IPv6 address: "[::1]" has no port, "[::1]:8443" has
  // port 8443.
  if (colon != std::string_view::npos && (bracket == std::string_view::npos || colon > bracket)) {
    port = authority.substr(colon + 1);
    authority = authority.substr(0, colon);
  }
  if (authority.empty() || authority.find('@') != std::string_view::npos) return std::nullopt;
  PackageUrl out;
  out.target = std::string(rest.substr(slash));
  if (port.empty()) {
    out.port = "443";
    return out;
  }
  // Five digits at most keep stoi within range, and the digit check rules out signs and text on
  // which it would throw.
  if (port.size() > 5 || port.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
  const int number = std::stoi(std::string(port));
  if (number < 1 || number > 65535) return std::nullopt;
  // Writing the number afresh drops leading zeros: "00443" becomes "443".
  out.port = std::to_string(number);
  return out;
}

int CWebTransfer::PostForm(const std::string& address, const std::string& body, std::string& answer) {
  // These two refusals come before the clear, so they leave the caller's answer as it was.
  if (!isHttpsAddress(address)) return kBadAddress;
  if (body.empty() || body.size() > kMaxBodyBytes) return kBadBody;
  answer.clear();
  // A header name with nothing after the colon removes the header libcurl would add itself.
  // Without "Expect:" it could wait for a "100 Continue" before sending a body.
  HeaderList headers = makeHeaders({"Content-Type: application/x-www-form-urlencoded", "Accept:", "Expect:"});
  CurlHandle c = newRequest(options_, address, kPostAgent, headers.get());
  if (!c) return kRequestFailed;
  std::string raw;
  AnswerSink sink{&raw, options_.maxAnswerBytes};
  curl_easy_setopt(c.get(), CURLOPT_POST, 1L);
  // libcurl does not copy the body, so it must stay unchanged until perform returns.
  curl_easy_setopt(c.get(), CURLOPT_POSTFIELDS, body.data());
  curl_easy_setopt(c.get(), CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  curl_easy_setopt(c.get(), CURLOPT_WRITEFUNCTION, onAnswer);
  curl_easy_setopt(c.get(), CURLOPT_WRITEDATA, &sink);
  curl_easy_setopt(c.get(), CURLOPT_TIMEOUT, static_cast<long>(options_.answerTimeoutSeconds));
  const int result = perform(options_, c.get(), [&raw] { raw.clear(); });
  if (result != kReceived) return result;
  // Filled before the status and word checks, so the caller can still see the text of an answer
  // that is then refused.
  answer = withoutLineEnds(raw);
  const long status = responseCode(c.get());
  if (status < 200 || status > 299) return kRequestFailed;
  for (const char* word : {"Error", "error", "failed"})
    if (answer.find(word) != std::string::npos) return kRequestFailed;
  return kReceived;
}

int CWebTransfer::DownloadFile(const std::string& url, const std::string& host, const std::string& filePath,
                               int32_t* progress, int32_t* cancel, int64_t maxBytes) {
  const std::optional<PackageUrl> parsed = ParsePackageUrl(url);
  if (!parsed || host.empty() || !isPrintableAscii(host)) return kBadAddress;
  const std::string requestUrl = "https://" + host + ":" + parsed->port + parsed->target;
  HeaderList headers = makeHeaders({kDownloadAccept});
  CurlHandle c = newRequest(options_, requestUrl, kDownloadAgent, headers.get());
  if (!c) return kRequestFailed;
  Download d;
  d.handle = c.get();
  d.path = filePath;
  d.maxBytes = maxBytes;
  d.progress = progress;
  d.cancel = cancel;
  d.graceSeconds = std::max(options_.downloadTimeoutSeconds, 0);
  d.minBytesPerSecond = std::max<int64_t>(options_.minDownloadBytesPerSecond, 0);
  curl_easy_setopt(c.get(), CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(c.get(), CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(maxBytes));
  curl_easy_setopt(c.get(), CURLOPT_WRITEFUNCTION, onPackageData);
  curl_easy_setopt(c.get(), CURLOPT_WRITEDATA, &d);
  curl_easy_setopt(c.get(), CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(c.get(), CURLOPT_XFERINFOFUNCTION, onPackageProgress);
  curl_easy_setopt(c.get(), CURLOPT_XFERINFODATA, &d);
  // Capped so that the value also fits where long has 32 bits.
  const int64_t timeout = std::min<int64_t>(DownloadTimeoutSeconds(options_, maxBytes), INT32_MAX);
  curl_easy_setopt(c.get(), CURLOPT_TIMEOUT, static_cast<long>(timeout));
  int result = perform(options_, c.get());
  // Without body data onPackageData may never run, so open also makes its status check here.
  if (result == kReceived && !d.open()) result = d.outcome;  // an empty 200 answer makes an empty file
  else if (result != kReceived && d.outcome != kReceived) result = d.outcome;
  if (result != kReceived) {
    d.discard();
    return result;
  }
  const int fd = std::exchange(d.fd, -1);
  // close can report a write error that came late, so the file counts as received only after it
  // succeeds.
  if (::close(fd) != 0) {
    ::unlink(filePath.c_str());
    return kFileError;
  }
  return kReceived;
}

}  // namespace patchwell
