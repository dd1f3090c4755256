// Streams a full meter's record set to 1, 8, 32 and 128 logged-in clients at
// once (or the client counts given on the command line) and compares the
// record rate with the same bytes sent over plain loopback sockets in the
// same run.
//
//   qel_stream_bench [CLIENTS...] The server logs as it always does (every line at
// level 0, to standard error, sent to /dev/null here); both kinds of
// receiver read their sockets in large pieces.

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "platform/net.h"
#include "server/common/client_keys.h"
#include "server/common/qel_protocol.h"
#include "server/common/qel_records.h"
#include "server/core/qel_server_core.h"
#include "server/core/record_view.h"
#include "server/drivers/meter_driver.h"

namespace {

using Clock = std::chrono::steady_clock;

class FullMeter : public MeterDriver {
 public:
  FullMeter() : MeterDriver(1, nullptr, nullptr) {
    records_ = allocMeterCollection(true, kFullResultCount, kFullEventCount, kFullReminderCount, kFullTagCount,
                                    kFullTagTableCount);
    MeterTop* top = records_->top;
    setRecordText(top->serial, "BENCH0001");
    top->resultCount = kFullResultCount;
    top->eventCount = kFullEventCount;
    top->tagCount = kFullTagCount;
    top->reminderCount = kFullReminderCount;
    top->tagTableCount = static_cast<uint16_t>(kFullTagTableCount);
  }
  ~FullMeter() override { freeMeterCollection(records_); }
  uint16_t GetMeterType() override { return 1; }
  bool ReadMeter() override {
    readComplete(1);
    return true;
  }
  bool WriteRecords(const uint8_t*, size_t, int) override { return false; }
  int sendPrivDataToMeter(uint16_t, uint16_t, const uint8_t*, uint16_t) override { return 0; }
};

// Reads a client's frames from its socket in large pieces, as the plain
// receivers below read their bytes, so the comparison is one of senders.
class FrameReader {
 public:
  explicit FrameReader(int fd) : fd_(fd), buf_(1 << 16) {}
  // The code of the next frame; false when the connection ends.
  bool next(uint16_t* code) {
    for (;;) {
      if (end_ - begin_ >= 6) {
        uint32_t length = readFrameLength(&buf_[begin_]);
        if (end_ - begin_ >= 4 + length) {
          *code = static_cast<uint16_t>(buf_[begin_ + 4] | buf_[begin_ + 5] << 8);
          begin_ += 4 + length;
          return true;
        }
        if (4 + length > buf_.size()) buf_.resize(4 + length);
      }
      std::copy(buf_.begin() + static_cast<long>(begin_), buf_.begin() + static_cast<long>(end_), buf_.begin());
      end_ -= begin_;
      begin_ = 0;
      ssize_t n = recv(fd_, buf_.data() + end_, buf_.size() - end_, 0);
      if (n <= 0) return false;
      end_ += static_cast<size_t>(n);
    }
  }

 private:
  int fd_;
  std::vector<uint8_t> buf_;
  size_t begin_ = 0, end_ = 0;
};

// Seconds for n logged-in clients to receive the whole set each.
double streamToClients(QelServerCore& core, uint16_t port, int n, const ClientKeys& keys) {
  std::vector<int> fds;
  for (int i = 0; i < n; ++i) {
    int err = 0;
    int fd = platform::net::connectLoopback(port, &err);
    auto login = encodeLogin(keys.readOnlyKey);
    size_t rem;
    platform::net::sendAll(fd, login.data(), login.size(), &rem, &err);
    // Nothing follows the login answer until the read request.
    FrameReader reader(fd);
    uint16_t code = 0;
    while (reader.next(&code) && code != kClientCmmdLoginRsp) {
    }
    fds.push_back(fd);
  }
  auto start = Clock::now();
  std::vector<std::thread> readers;
  for (int fd : fds) {
    readers.emplace_back([fd] {
      auto req = encodeReadMeterData(0xC000);
      size_t rem;
      int err;
      platform::net::sendAll(fd, req.data(), req.size(), &rem, &err);
      FrameReader reader(fd);
      uint16_t code = 0;
      while (reader.next(&code) && code != kClientCmmdReadMeterRsp) {
      }
    });
  }
  for (auto& t : readers) t.join();
  double s = std::chrono::duration<double>(Clock::now() - start).count();
  for (int fd : fds) close(fd);
  while (core.clients.connections() != 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return s;
}

// Seconds to send the same bytes, frame by frame, over n plain loopback
// socket pairs at once.
double plainSockets(const std::vector<std::vector<uint8_t>>& frames, int n) {
  int err = 0;
  const char* step = "";
  int listener = platform::net::listenLoopback(0, 64, &err, &step);
  uint16_t port = platform::net::boundPort(listener);
  std::vector<int> senders, receivers;
  for (int i = 0; i < n; ++i) {
    senders.push_back(platform::net::connectLoopback(port, &err));
    receivers.push_back(platform::net::acceptClient(listener, nullptr, &err));
  }
  size_t total = 0;
  for (auto& f : frames) total += f.size();
  auto start = Clock::now();
  std::vector<std::thread> threads;
  for (int i = 0; i < n; ++i) {
    threads.emplace_back([&, i] {
      size_t rem;
      int e;
      for (auto& f : frames) platform::net::sendAll(senders[static_cast<size_t>(i)], f.data(), f.size(), &rem, &e);
    });
    threads.emplace_back([&, i, total] {
      std::vector<uint8_t> sink(total);
      int e;
      platform::net::recvExact(receivers[static_cast<size_t>(i)], sink.data(), total, &e);
    });
  }
  for (auto& t : threads) t.join();
  double s = std::chrono::duration<double>(Clock::now() - start).count();
  for (int fd : senders) close(fd);
  for (int fd : receivers) close(fd);
  close(listener);
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> counts;
  for (int i = 1; i < argc; ++i) {
    const int n = std::atoi(argv[i]);
    if (n < 1) {
      std::fprintf(stderr, "usage: qel_stream_bench [CLIENTS...]  (each a number of clients, 1 or more)\n");
      return 2;
    }
    counts.push_back(n);
  }
  if (counts.empty()) counts = {1, 8, 32, 128};

  // The log stays on at level 0; its lines are written as the server writes
  // them, to standard error, which goes to /dev/null here.
  int devNull = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (devNull >= 0) {
    dup2(devNull, STDERR_FILENO);
    close(devNull);
  }
  ClientKeys keys;
  keys.readWriteKey = {1, 1, 1, 1, 1, 1, 1, 1};
  keys.readOnlyKey = {2, 2, 2, 2, 2, 2, 2, 2};
  keys.launchKey = {3, 3, 3, 3, 3, 3, 3, 3};

  auto core = std::make_unique<QelServerCore>();
  QelServerCore::setCurrent(core.get());
  core->setKeys(keys);
  uint16_t port = core->startTcpServer(0);
  auto meter = std::make_shared<FullMeter>();
  MeterDriver::publish(meter);
  core->deviceEvent(meter.get(), true, nullptr);

  // The frames of one read answer, as the server sends them.
  std::vector<std::vector<uint8_t>> frames;
  forEachRecordOfSet(meter->records(), false, [&](const uint8_t* rec) {
    frames.push_back(encodeMeterData(0xC000, std::span<const uint8_t>(rec, recordSizeOf(rec))));
    return 0;
  });
  frames.push_back(encodeReadMeterRsp(0xC000));
  size_t records = frames.size() - 1;
  size_t bytes = 0;
  for (auto& f : frames) bytes += f.size();
  std::printf("record set: %zu records, %zu bytes in frames\n", records, bytes);
  std::printf("%8s %16s %16s %8s\n", "clients", "server rec/s", "plain rec/s", "ratio");
  for (int n : counts) {
    // The best round of each kind. One client's set takes only some
    // milliseconds, where a moment of another program's work would decide
    // the figure: the rounds go on until each kind has run half a second
    // (five rounds at least, 500 at most).
    double best = 1e9, bestPlain = 1e9, spent = 0, spentPlain = 0;
    for (int round = 0; round < 500 && (round < 5 || spent < 0.5 || spentPlain < 0.5); ++round) {
      const double s = streamToClients(*core, port, n, keys);
      const double plainS = plainSockets(frames, n);
      best = std::min(best, s);
      bestPlain = std::min(bestPlain, plainS);
      spent += s;
      spentPlain += plainS;
    }
    double rate = static_cast<double>(records) * n / best;
    double plain = static_cast<double>(records) * n / bestPlain;
    std::printf("%8d %16.0f %16.0f %8.2f\n", n, rate, plain, rate / plain);
  }
  core->deviceEvent(meter.get(), false, nullptr);
  core.reset();
  QelServerCore::setCurrent(nullptr);
  return 0;
}
