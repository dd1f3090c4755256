// Every thread the server makes may be refused by the system (its process
// limit): the work is refused or waits, the refusal is logged, and the
// server goes on. Each case runs in a child as an ordinary user whose limit
// allows no thread beyond the ones running.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>

#include "platform/timer_service.h"
#include "server/common/qel_log_writer.h"
#include "server/common/tests/own_user.h"
#include "server/common/tests/test_support.h"
#include "server/core/tests/server_test_support.h"

using namespace qeltest;

namespace {


// Limits this process's user to the threads running now; lift() gives the
// old limit back.
struct ThreadLimit {
  bool lower() {
    if (getrlimit(RLIMIT_NPROC, &before) != 0) return false;
    rlimit low = before;
    low.rlim_cur = static_cast<rlim_t>(threadsOfThisProcess());
    return setrlimit(RLIMIT_NPROC, &low) == 0;
  }
  void lift() { setrlimit(RLIMIT_NPROC, &before); }
  rlimit before {};
};

bool waitFor(const std::function<bool()>& done, int ms = 3000) {
  for (int i = 0; i < ms / 5; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return done();
}

// Runs fn in a child that has become a user of its own (as root the process
// limit does not hold).
int asOrdinaryUser(const std::function<int(ThreadLimit&)>& fn) {
  if (!canBecomeOwnUser()) return kChildSkip;
  return inChild([&] {
    if (!becomeOwnUser()) return kChildSkip;
    ThreadLimit limit;
    return fn(limit);
  });
}

struct Case {
  const char* name;
  std::function<int(ThreadLimit&)> run;
};

const Case kCases[] = {
    {"a timer's callback falls due while no worker can be made",
     [](ThreadLimit& limit) {
       platform::RealTimerService timers;  // its timer thread runs, no worker yet
       std::atomic<int> ran {0};
       if (!limit.lower()) return kChildSkip;
       if (timers.schedule(10, 0, [&] { ++ran; }) == 0) return 1;
       std::this_thread::sleep_for(std::chrono::milliseconds(100));
       if (ran != 0) return 2;  // no thread could run it
       limit.lift();
       return waitFor([&] { return ran == 1; }) ? 0 : 3;  // it runs once a worker can be made
     }},
    {"the timer service cannot make its timer thread",
     [](ThreadLimit& limit) {
       if (!limit.lower()) return kChildSkip;
       platform::RealTimerService timers;
       std::atomic<int> ran {0};
       if (timers.schedule(1, 0, [&] { ++ran; }) != 0) return 1;  // refused
       limit.lift();
       if (timers.schedule(1, 0, [&] { ++ran; }) == 0) return 2;
       return waitFor([&] { return ran == 1; }) ? 0 : 3;
     }},
    {"the log writer cannot make its writer thread",
     [](ThreadLimit& limit) {
       if (!limit.lower()) return kChildSkip;
       std::string written;
       {
         QelLogWriter writer([&](std::string_view text) { written.append(text); });
         writer.write("one line\n");
         writer.flush();
       }
       if (written.find("no writer thread") == std::string::npos) return 1;
       return written.find("one line\n") != std::string::npos ? 0 : 2;
     }},
    {"the listener cannot make its accept thread",
     [](ThreadLimit& limit) {
       platform::setDebugOutputHandler([](std::string_view) {});
       QelServerCore core;
       core.setFolder("/nonexistent/");
       if (!limit.lower()) return kChildSkip;
       if (core.startTcpServer(0) != kListenerFailed) return 1;
       limit.lift();
       return core.startTcpServer(0) != kListenerFailed ? 0 : 2;
     }},
    {"a read's records go out while no thread can be made to send them",
     [](ThreadLimit& limit) {
       platform::setDebugOutputHandler([](std::string_view) {});
       QelServerCore core;
       core.setKeys(testKeys());
       core.setFolder("/nonexistent/");
       QelServerCore::setCurrent(&core);
       uint16_t port = core.startTcpServer(0);
       if (port == kListenerFailed) return 1;
       auto meter = std::make_shared<FakeDriver>(1, /*completeReadsAtOnce=*/false, 16);
       MeterDriver::publish(meter);
       meter->fill("T-1", 5);
       core.deviceEvent(meter.get(), true, nullptr);
       TestClient c(port);
       c.send(encodeLogin(testKeys().readOnlyKey));
       if (!c.readUntil(kClientCmmdLoginRsp)) return 2;
       c.send(encodeReadMeterData(meter->serverRef()));
       auto waiting = [&] {
         int n = 0;
         core.clients.forEach([&](QelServerMsg& m) { n += m.waitingForData ? 1 : 0; });
         return n == 1;
       };
       if (!waitFor(waiting)) return 3;
       if (!limit.lower()) return kChildSkip;
       meter->readComplete(1);
       bool got = c.readUntil(kClientCmmdReadMeterRsp).has_value();
       limit.lift();
       c.close();
       core.deviceEvent(meter.get(), false, nullptr);
       return got ? 0 : 4;
     }},
};

}  // namespace

TEST(ThreadLimit, EveryThreadTheServerMakesMayBeRefused) {
  for (const Case& c : kCases) {
    int rc = asOrdinaryUser(c.run);
    if (rc == kChildSkip) GTEST_SKIP() << "needs root to lower a thread limit";
    EXPECT_EQ(rc, 0) << c.name << (rc > 1000 ? " (ended by a signal)" : "");
  }
}
