// The server under pressure: connection limit, login deadline, no
// descriptors left, no thread to be had.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "server/common/tests/own_user.h"
#include "server/common/tests/test_support.h"
#include "server/core/tests/server_test_support.h"

using namespace qeltest;

namespace {

const ClientKeys kKeys = testKeys();

// A core on an ephemeral port, its log kept for the checks.
struct ChildServer {
  ChildServer() {
    platform::setDebugOutputHandler([this](std::string_view line) {
      std::lock_guard<std::mutex> g(logMutex);
      log.append(line);
    });
    core.setKeys(testKeys());
    core.setFolder("/nonexistent/");
    QelServerCore::setCurrent(&core);
    port = core.startTcpServer(0);
  }
  ~ChildServer() { QelServerCore::setCurrent(nullptr); }
  bool logged(const std::string& text, int ms = 3000) {
    for (int i = 0; i < ms / 5; ++i) {
      {
        std::lock_guard<std::mutex> g(logMutex);
        if (log.find(text) != std::string::npos) return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }
  bool logsIn(TestClient& c) {
    c.send(encodeLogin(kKeys.readOnlyKey));
    auto rsp = c.readUntil(kClientCmmdLoginRsp);
    return rsp && rsp->u16(0) == kLoginAccepted;
  }
  std::mutex logMutex;
  std::string log;
  QelServerCore core;
  uint16_t port = 0;
};


}  // namespace

TEST_F(ServerFixture, ConnectionsBeyondTheLimitAreRefusedAndTheOthersGoOn) {
  core_->clients.setCapacityLimit(2);
  auto a = loggedIn(kKeys.readOnlyKey);
  auto b = loggedIn(kKeys.readOnlyKey);
  auto refused = client();
  EXPECT_TRUE(refused->closedByServer());
  b->close();
  for (int i = 0; i < 400 && core_->clients.connections() != 1; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_TRUE(loggedIn(kKeys.readOnlyKey));
  a->send(encodeReadMeterData(0xC000));
  EXPECT_TRUE(a->quiet());
}

TEST_F(ServerFixture, AConnectionWithoutALoginIsClosedAtTheDeadline) {
  core_->loginDeadlineMs = 300;
  Bytes login = encodeLogin(kKeys.readOnlyKey);
  // Silent, or trickling a frame a byte at a time: both are closed.
  for (size_t trickle : {0u, 3u}) {
    auto c = client();
    for (size_t i = 0; i < trickle; ++i) {
      c->send(Bytes {login[i]});
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_TRUE(c->closedByServer()) << trickle;
  }
  // A client that logged in may stay idle beyond it.
  auto idle = loggedIn(kKeys.readOnlyKey);
  EXPECT_TRUE(idle->quiet(600));
  EXPECT_EQ(core_->clients.connections(), 1u);
}

TEST(ServerLimits, AcceptGoesOnWhenNoDescriptorIsLeft) {
  int rc = inChild([] {
    ChildServer s;
    if (s.port == kListenerFailed) return 1;
    rlimit before {};
    getrlimit(RLIMIT_NOFILE, &before);
    int lowest = open("/dev/null", O_RDONLY);
    close(lowest);
    TestClient c(s.port);  // takes the last descriptor the limit allows
    if (!c.connected()) return 2;
    rlimit low = before;
    low.rlim_cur = static_cast<rlim_t>(lowest + 1);
    if (setrlimit(RLIMIT_NOFILE, &low) != 0) return kChildSkip;
    c.send(encodeLogin(kKeys.readOnlyKey));
    // The server cannot take the connection...
    if (!s.logged("Accept returned error")) return 3;
    setrlimit(RLIMIT_NOFILE, &before);
    // ...and takes it once a descriptor is free again.
    auto rsp = c.readUntil(kClientCmmdLoginRsp);
    if (!rsp || rsp->u16(0) != kLoginAccepted) return 4;
    return 0;
  });
  if (rc == kChildSkip) GTEST_SKIP() << "the descriptor limit cannot be lowered here";
  EXPECT_EQ(rc, 0);
}

TEST(ServerLimits, AConnectionWithoutAThreadIsRefusedAndTheServerGoesOn) {
  if (!canBecomeOwnUser()) GTEST_SKIP() << "needs root to lower a thread limit";
  int rc = inChild([] {
    ChildServer s;
    if (s.port == kListenerFailed) return 1;
    // As an ordinary user the process limit holds (root passes it): no
    // thread beyond the ones running now.
    if (!becomeOwnUser()) return kChildSkip;
    rlimit low {};
    getrlimit(RLIMIT_NPROC, &low);
    rlim_t before = low.rlim_cur;
    low.rlim_cur = static_cast<rlim_t>(threadsOfThisProcess());
    if (setrlimit(RLIMIT_NPROC, &low) != 0) return kChildSkip;
    TestClient refused(s.port);
    if (!refused.closedByServer()) return 2;
    if (!s.logged("no thread for client")) return 3;
    low.rlim_cur = before;
    setrlimit(RLIMIT_NPROC, &low);
    TestClient next(s.port);
    return s.logsIn(next) ? 0 : 4;
  });
  if (rc == kChildSkip) GTEST_SKIP() << "the identity or the thread limit cannot be changed here";
  EXPECT_EQ(rc, 0);
}

// A meter still being read whose records are far more than the sockets can
// buffer, and clients that ask for them and then read nothing. A send to
// such a client waits out its whole time-out.
class StalledReaders : public ServerFixture {
 protected:
  static constexpr uint32_t kResults = 100000;
  void SetUp() override {
    ServerFixture::SetUp();
    core_->sendTimeoutMs = 30000;
    meter_ = std::make_shared<FakeDriver>(1, /*completeReadsAtOnce=*/false, kResults);
    MeterDriver::publish(meter_);
    meter_->fill("BIG-1", kResults);
    drivers_.push_back(meter_);
    core_->deviceEvent(meter_.get(), true, nullptr);
    ref_ = meter_->serverRef();
    for (int i = 0; i < 2; ++i) {
      auto c = loggedIn(kKeys.readOnlyKey);
      int small = 4096;
      setsockopt(c->fd(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
      c->send(encodeReadMeterData(ref_));
      stalled_.push_back(std::move(c));
    }
  }
  void TearDown() override {
    stalled_.clear();  // the stuck sends fail and the deliveries end
    ServerFixture::TearDown();
  }
  // Waits until n clients wait for the meter's records.
  bool waiting(int n) {
    auto count = [&] {
      int w = 0;
      core_->clients.forEach([&](QelServerMsg& c) { w += c.waitingForData ? 1 : 0; });
      return w;
    };
    for (int i = 0; i < 600 && count() != n; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return count() == n;
  }
  std::shared_ptr<FakeDriver> meter_;
  uint16_t ref_ = 0;
  std::vector<std::unique_ptr<TestClient>> stalled_;
};

TEST_F(StalledReaders, AClientThatStopsReadingTheDataItWaitsForHoldsUpNoLogin) {
  ASSERT_TRUE(waiting(2));
  // The read completes; its records get stuck on the clients that do not
  // read...
  meter_->readComplete(1);
  // ...while another client connects and logs in.
  auto next = client();
  next->send(encodeLogin(kKeys.readWriteKey));
  auto rsp = next->readUntil(kClientCmmdLoginRsp);
  EXPECT_TRUE(rsp && rsp->u16(0) == kLoginAccepted);
}

TEST_F(StalledReaders, AClientThatReadsSlowlyHoldsUpNoOtherClientsRecords) {
  // The key holder that waits for the records comes after the clients that
  // do not read, in the table too.
  auto holder = loggedIn(kKeys.readWriteKey);
  holder->send(encodeReadMeterData(ref_));
  ASSERT_TRUE(waiting(3));
  std::thread completion([&] { meter_->readComplete(1); });
  // The key holder gets every record while the others take none.
  int records = 0;
  std::optional<Frame> f;
  while ((f = holder->read()) && f->code == kClientCmmdSendMeterData) ++records;
  bool answered = f && f->code == kClientCmmdReadMeterRsp;
  stalled_.clear();  // the stuck sends fail and the deliveries end
  completion.join();
  EXPECT_TRUE(answered);
  EXPECT_EQ(records, static_cast<int>(2 + kResults + 3 + 2 + 2));  // top, second, results, tags, reminders, tables
}

namespace {

// Holds n connections to port that never log in, and opens a new one the
// moment the server closes one, until ms have passed.
void holdConnectionsWithoutLogin(uint16_t port, int n, int ms) {
  std::vector<int> fds(static_cast<size_t>(n), -1);
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < until) {
    for (int& fd : fds) {
      if (fd < 0) {
        int err = 0;
        fd = platform::net::connectLoopback(port, &err);
        continue;
      }
      char b;
      ssize_t r = recv(fd, &b, 1, MSG_DONTWAIT);
      if (r == 0 || (r < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) {
        close(fd);
        fd = -1;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  for (int fd : fds)
    if (fd >= 0) close(fd);
}

// Clients with a key that log in and read the device 0xC000, one after the
// other: how many of n read it.
int keyHolderReads(uint16_t port, int n) {
  int reads = 0;
  for (int i = 0; i < n; ++i) {
    TestClient c(port);
    c.send(encodeLogin(kKeys.readOnlyKey));
    auto rsp = c.readUntil(kClientCmmdLoginRsp);
    if (!rsp || rsp->u16(0) != kLoginAccepted) continue;
    c.send(encodeReadMeterData(0xC000));
    if (c.readUntil(kClientCmmdReadMeterRsp)) ++reads;
  }
  return reads;
}

}  // namespace

TEST_F(ServerFixture, WhenTheConnectionsWithoutALoginAreAllHeldTheOldestIsClosed) {
  core_->maxPending = 2;
  core_->pendingGraceMs = 100;
  auto first = client();
  ASSERT_TRUE(first->quiet());
  auto second = client();
  ASSERT_TRUE(second->quiet());
  // A third comes: not it, but the oldest without a login is closed...
  auto third = client();
  EXPECT_TRUE(first->closedByServer(1000));
  EXPECT_TRUE(second->quiet());
  // ...and the newest logs in, as does one that logs in at once.
  third->send(encodeLogin(kKeys.readOnlyKey));
  auto rsp = third->readUntil(kClientCmmdLoginRsp);
  EXPECT_TRUE(rsp && rsp->u16(0) == kLoginAccepted);
  EXPECT_TRUE(loggedIn(kKeys.readWriteKey));
  EXPECT_TRUE(second->quiet());
}

TEST_F(ServerFixture, AUsersBurstOfClientsThatLogInIsNotRefused) {
  // Far more clients connect at once than may be held without a login; each
  // logs in once all have connected.
  core_->maxPending = 4;
  core_->pendingGraceMs = 5000;  // none of them is slow to log in
  std::vector<std::unique_ptr<TestClient>> burst;
  for (int i = 0; i < 40; ++i) burst.push_back(client());
  for (auto& c : burst) c->send(encodeLogin(kKeys.readOnlyKey));
  int accepted = 0;
  for (auto& c : burst) {
    auto rsp = c->readUntil(kClientCmmdLoginRsp);
    accepted += rsp && rsp->u16(0) == kLoginAccepted;
  }
  EXPECT_EQ(accepted, 40);
}

TEST_F(ServerFixture, KeylessConnectionsOfAnotherUserLeaveRoomForClientsThatLogIn) {
  if (!canBecomeOwnUser()) GTEST_SKIP() << "needs root to be a second user";
  core_->clients.setCapacityLimit(8);
  attachMeter("M-1", 5);
  // Another user holds twenty connections that never log in and come back
  // the moment they are closed.
  uint16_t port = port_;
  pid_t attacker = fork();
  if (attacker == 0) {
    if (!becomeOwnUser()) _exit(1);
    holdConnectionsWithoutLogin(port, 20, 4000);
    _exit(0);
  }
  ASSERT_GT(attacker, 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  // Clients with a key still log in and read, one after the other.
  EXPECT_EQ(keyHolderReads(port_, 5), 5);
  int status = 0;
  waitpid(attacker, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

namespace {

// Users of this machine's that no account has, for connections of other
// users than the test's own.
std::vector<uid_t> unusedUids(size_t n) {
  std::vector<uid_t> uids;
  for (uid_t uid = 61000; uid < 65000 && uids.size() < n; ++uid)
    if (!getpwuid(uid)) uids.push_back(uid);
  return uids;
}

}  // namespace

TEST_F(ServerFixture, KeylessConnectionsOfManyUsersLeaveRoomForClientsThatLogIn) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to be other users";
  std::vector<uid_t> uids = unusedUids(4);
  ASSERT_EQ(uids.size(), 4u);
  core_->maxPending = 8;
  attachMeter("M-1", 5);
  // Four other users each hold six connections that never log in and come
  // back the moment they are closed: more than may be held together.
  uint16_t port = port_;
  std::vector<pid_t> attackers;
  for (uid_t uid : uids) {
    pid_t pid = fork();
    if (pid == 0) {
      if (setresgid(uid, uid, uid) != 0 || setresuid(uid, uid, uid) != 0) _exit(1);
      holdConnectionsWithoutLogin(port, 6, 4000);
      _exit(0);
    }
    ASSERT_GT(pid, 0);
    attackers.push_back(pid);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  // Clients with a key still log in and read, one after the other.
  EXPECT_EQ(keyHolderReads(port_, 5), 5);
  for (pid_t pid : attackers) {
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
}
