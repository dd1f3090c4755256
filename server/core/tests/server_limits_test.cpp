// The server under pressure: connection limit, login deadline, no
// descriptors left, no thread to be had.

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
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

TEST_F(ServerFixture, KeylessConnectionsOfManyUsersLeaveRoomForClientsThatLogIn) {
  if (!canBecomeOwnUser()) GTEST_SKIP() << "needs root to be other users";
  const OwnUser users[4];
  core_->maxPending = 8;
  attachMeter("M-1", 5);
  // Four other users each hold six connections that never log in and come
  // back the moment they are closed: more than may be held together.
  uint16_t port = port_;
  std::vector<pid_t> attackers;
  for (const OwnUser& user : users) {
    pid_t pid = fork();
    if (pid == 0) {
      if (!user.become()) _exit(1);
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

namespace {

// Connections of another user that never log in: a child that has become
// that user opens n of them at once (without waiting for the server to take
// them) and holds them, noting when the server closes each, until the
// object goes.
class OtherUsersConnections {
 public:
  using Clock = std::chrono::steady_clock;
  OtherUsersConnections(uint16_t port, int n, const OwnUser& user) {
    if (pipe(toChild_) != 0 || pipe(fromChild_) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(toChild_[1]);
      close(fromChild_[0]);
      _exit(run(port, n, user));
    }
    close(toChild_[0]);
    close(fromChild_[1]);
  }
  ~OtherUsersConnections() {
    close(toChild_[1]);
    close(fromChild_[0]);
    if (pid_ > 0) waitpid(pid_, nullptr, 0);
  }
  // Whether the child has opened them all.
  bool opened() {
    char b = 0;
    return pid_ > 0 && read(fromChild_[0], &b, 1) == 1 && b == 'o';
  }
  // How many the server closed from..to (steady clock, one for the machine).
  int closedBetween(Clock::time_point from, Clock::time_point to) {
    int64_t span[2] = {from.time_since_epoch().count(), to.time_since_epoch().count()};
    int closed = -1;
    if (write(toChild_[1], span, sizeof span) != static_cast<ssize_t>(sizeof span) ||
        read(fromChild_[0], &closed, sizeof closed) != static_cast<ssize_t>(sizeof closed))
      return -1;
    return closed;
  }

 private:
  int run(uint16_t port, int n, const OwnUser& user) {
    if (!user.become()) return 1;
    sockaddr_in to {};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::vector<int> fds;
    for (int i = 0; i < n; ++i) {
      int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
      if (fd < 0 || (connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0 && errno != EINPROGRESS)) return 2;
      fds.push_back(fd);
    }
    if (write(fromChild_[1], "o", 1) != 1) return 3;
    // Notes when each is closed, until asked.
    std::vector<Clock::time_point> closedAt;
    std::vector<pollfd> watched;
    for (int fd : fds) watched.push_back({fd, POLLIN, 0});
    watched.push_back({toChild_[0], POLLIN, 0});
    for (;;) {
      if (poll(watched.data(), watched.size(), -1) < 0) return 4;
      for (size_t i = 0; i + 1 < watched.size(); ++i) {
        if (watched[i].fd < 0 || !watched[i].revents) continue;
        char b;
        if (recv(watched[i].fd, &b, 1, MSG_DONTWAIT) > 0) continue;  // nothing is sent before a login
        closedAt.push_back(Clock::now());
        close(watched[i].fd);
        watched[i].fd = -1;
      }
      if (watched.back().revents) {
        int64_t span[2];
        if (read(toChild_[0], span, sizeof span) != static_cast<ssize_t>(sizeof span)) return 0;  // the end
        int closed = static_cast<int>(std::count_if(closedAt.begin(), closedAt.end(), [&](Clock::time_point t) {
          return t.time_since_epoch().count() >= span[0] && t.time_since_epoch().count() <= span[1];
        }));
        if (write(fromChild_[1], &closed, sizeof closed) != static_cast<ssize_t>(sizeof closed)) return 5;
      }
    }
  }
  int toChild_[2] = {-1, -1};
  int fromChild_[2] = {-1, -1};
  pid_t pid_ = -1;
};

}  // namespace

TEST_F(ServerFixture, AClientSlowToLogInIsNotClosedForAnotherUsersYoungerConnections) {
  if (!canBecomeOwnUser()) GTEST_SKIP() << "needs root to be a second user";
  core_->maxPending = 4;
  core_->pendingGraceMs = 300;
  core_->loginDeadlineMs = 10000;
  auto slow = client();
  ASSERT_TRUE(slow->quiet(400));  // it has had its time to log in
  // Another user takes the rest of the room at once and more of its
  // connections wait: all of them younger than the slow client. They make
  // room for one another...
  OwnUser other;
  OtherUsersConnections crowd(port_, 8, other);
  ASSERT_TRUE(crowd.opened());
  auto since = std::chrono::steady_clock::now();
  EXPECT_TRUE(slow->quiet(800));
  EXPECT_GE(crowd.closedBetween(since, std::chrono::steady_clock::now()), 1);
  // ...while the slow client stays and logs in.
  slow->send(encodeLogin(kKeys.readOnlyKey));
  auto rsp = slow->readUntil(kClientCmmdLoginRsp);
  EXPECT_TRUE(rsp && rsp->u16(0) == kLoginAccepted);
}

TEST_F(ServerFixture, AClientWithAKeyIsServedBeforeAnotherUsersQueuedConnections) {
  if (!canBecomeOwnUser()) GTEST_SKIP() << "needs root to be a second user";
  attachMeter("M-1", 5);
  // Another user's connections wait for the room of two, each served for
  // its second of grace: far more than the key holder could wait behind.
  // Also when they are more than may wait: the other user's newest go. (In
  // this order: the first case's connections may still wait when the
  // second begins, which counts none of them.)
  struct Case {
    const char* name;
    int connections;
    int maxWaiting;
  } cases[] = {{"more than may wait", 40, 8}, {"all of them wait", 40, QelServerCore::kMaxWaiting}};
  for (const Case& c : cases) {
    core_->maxPending = 2;
    core_->pendingGraceMs = 1000;
    core_->maxWaiting = c.maxWaiting;
    OwnUser other;
    auto start = std::chrono::steady_clock::now();
    OtherUsersConnections crowd(port_, c.connections, other);
    ASSERT_TRUE(crowd.opened()) << c.name;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    auto visitStart = std::chrono::steady_clock::now();
    auto holder = loggedIn(kKeys.readOnlyKey);
    holder->send(encodeReadMeterData(0xC000));
    EXPECT_TRUE(holder->readUntil(kClientCmmdReadMeterRsp)) << c.name;
    auto now = std::chrono::steady_clock::now();
    // It went before the connections queued ahead of it: room was made for
    // it once, and the other user's next once or twice meanwhile.
    EXPECT_LE(crowd.closedBetween(visitStart, now), 3) << c.name;
    if (c.maxWaiting < c.connections) {
      EXPECT_GE(crowd.closedBetween(start, visitStart), c.connections - c.maxWaiting - 2) << c.name;
    }
  }
}

TEST_F(ServerFixture, ACrowdOfConnectionsWithoutALoginIsLoggedInAFewLines) {
  struct Log {
    std::mutex m;
    std::vector<std::string> lines;
    size_t count(const std::string& text) {
      std::lock_guard<std::mutex> g(m);
      return static_cast<size_t>(std::count_if(lines.begin(), lines.end(), [&](const std::string& line) {
        return line.find(text) != std::string::npos;
      }));
    }
  };
  auto log = std::make_shared<Log>();  // outlives the test body: the server's threads may still log
  platform::setDebugOutputHandler([log](std::string_view line) {
    std::lock_guard<std::mutex> g(log->m);
    log->lines.emplace_back(line);
  });
  core_->maxPending = 2;
  core_->pendingGraceMs = 50;
  core_->crowdEndMs = 300;
  constexpr int kCrowd = 30;
  std::vector<std::unique_ptr<TestClient>> crowd;
  for (int i = 0; i < kCrowd; ++i) crowd.push_back(client());
  // A client with a key comes meanwhile and logs in.
  auto holder = loggedIn(kKeys.readOnlyKey);
  holder->close();
  crowd.clear();
  for (int i = 0; i < 200 && log->count("Too many connections without a login ended") == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // The crowd: a line when it began and one when it ended...
  EXPECT_EQ(log->count("Too many connections without a login: from now on they are counted"), 1u);
  EXPECT_EQ(log->count("Too many connections without a login ended"), 1u);
  EXPECT_EQ(log->count("closed to make room"), 1u);  // in the summary
  // ...no line for each of its connections (those served before it began
  // and the key holder's aside)...
  for (const char* each : {"waiting on client connect", "Handling client", "new Client state 1", "Client Disconnected"})
    EXPECT_LE(log->count(each), 3u) << each;
  // ...and every line of the client that logged in.
  EXPECT_EQ(log->count("Login Read Only"), 1u);
  EXPECT_EQ(log->count("new Client state 2"), 1u);
}
