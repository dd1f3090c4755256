// Feeds arbitrary bytes to a client connection's frame reader and
// dispatcher, as a client on the socket would send them, with a meter
// attached so that the device commands reach their handlers.

#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <memory>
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
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static World* world = new World;
  if (size > 60000) return 0;
  int fds[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) return 0;
  // The client side: the input, then the end of its sending; whatever the
  // server answers is drained.
  size_t off = 0;
  while (off < size) {
    ssize_t n = write(fds[1], data + off, size - off);
    if (n <= 0) break;
    off += static_cast<size_t>(n);
  }
  shutdown(fds[1], SHUT_WR);
  std::thread drain([fd = fds[1]] {
    char buf[4096];
    while (read(fd, buf, sizeof buf) > 0) {
    }
  });
  auto* conn = new winQelServerMsg(world->core.get(), fds[0]);
  int index = world->core->clients.add(conn);
  conn->clientReadThread();
  world->core->clients.release(index);
  delete conn;  // closes the server side, which ends the drain
  drain.join();
  close(fds[1]);
  return 0;
}
