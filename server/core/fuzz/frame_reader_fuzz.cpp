// Feeds arbitrary bytes to a client connection's frame reader and
// dispatcher, as a client on the socket would send them, with a meter
// attached so that the device commands reach their handlers.
//
// Speed: the server core, its meter and the thread that reads the client's
// side of each connection are made once; each input costs a socket pair
// and a connection object.

#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/debug_output.h"
#include "server/common/qel_records.h"
#include "server/core/qel_server_core.h"
#include "server/drivers/meter_driver.h"

namespace {

class FuzzMeter : public MeterDriver {
 public:
  FuzzMeter() : MeterDriver(1, nullptr, nullptr) {
    records_ = allocMeterCollection(true, 8, 0, 12, 11, 2);
    records_->top->resultCount = 8;
    records_->top->tagCount = 11;
  }
  ~FuzzMeter() override { freeMeterCollection(records_); }
  uint16_t GetMeterType() override { return 1; }
  bool ReadMeter() override {
    readComplete(1);
    return true;
  }
  bool WriteRecords(const uint8_t*, size_t, int) override {
    writeComplete(1);
    return true;
  }
  int sendPrivDataToMeter(uint16_t, uint16_t, const uint8_t*, uint16_t) override { return 0; }
};

// The client's reading side: whatever the server answers on a connection is
// read and dropped until the server closes it, by one thread for all inputs.
class Drain {
 public:
  Drain() : thread_([this] { run(); }) { thread_.detach(); }
  // Drains fd on the thread until its end.
  void start(int fd) {
    std::lock_guard<std::mutex> g(mutex_);
    fd_ = fd;
    cv_.notify_all();
  }
  // Returns once the fd given to start reached its end.
  void wait() {
    std::unique_lock<std::mutex> lk(mutex_);
    cv_.wait(lk, [this] { return fd_ < 0; });
  }

 private:
  void run() {
    for (;;) {
      int fd = -1;
      {
        std::unique_lock<std::mutex> lk(mutex_);
        cv_.wait(lk, [this] { return fd_ >= 0; });
        fd = fd_;
      }
      char buf[4096];
      while (read(fd, buf, sizeof buf) > 0) {
      }
      std::lock_guard<std::mutex> g(mutex_);
      fd_ = -1;
      cv_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable cv_;
  int fd_ = -1;
  std::thread thread_;
};

struct World {
  World() {
    platform::setDebugOutputHandler([](std::string_view) {});
    core = std::make_unique<QelServerCore>();
    QelServerCore::setCurrent(core.get());
    ClientKeys keys;
    keys.readWriteKey = {1, 1, 1, 1, 1, 1, 1, 1};
    keys.readOnlyKey = {2, 2, 2, 2, 2, 2, 2, 2};
    keys.launchKey = {3, 3, 3, 3, 3, 3, 3, 3};
    core->setKeys(keys);
    core->setFolder("/nonexistent-qel-fuzz/");
    core->sendTimeoutMs = 100;
    meter = std::make_shared<FuzzMeter>();
    MeterDriver::publish(meter);
    core->deviceEvent(meter.get(), true, nullptr);
  }
  std::unique_ptr<QelServerCore> core;
  std::shared_ptr<FuzzMeter> meter;
  Drain drain;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static World* world = new World;
  if (size > 60000) return 0;
  int fds[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return 0;
  // The client side: the input, then the end of its sending; whatever the
  // server answers is drained.
  size_t off = 0;
  while (off < size) {
    ssize_t n = write(fds[1], data + off, size - off);
    if (n <= 0) break;
    off += static_cast<size_t>(n);
  }
  shutdown(fds[1], SHUT_WR);
  world->drain.start(fds[1]);
  auto* conn = new winQelServerMsg(world->core.get(), fds[0]);
  int index = world->core->clients.add(conn);
  conn->clientReadThread();
  world->core->clients.release(index);
  delete conn;  // closes the server side, which ends the drain
  world->drain.wait();
  close(fds[1]);
  return 0;
}
