// The server under three attacks, measured (run by hand; not a test):
//
//   qel_attack_bench lockout <winQelServer>
//     Another user holds 140 connections that never log in and reconnect
//     the moment they are closed; meanwhile a client with the key connects,
//     logs in and reads the file device once a second, 30 times. Counts the
//     reads that succeed (each within 2 s).
//   qel_attack_bench reload <winQelServer> <file.qel> [loads]
//     A read/write client loads one ".qel" file again and again (3,000
//     times); then a simulated meter is plugged in. Reports the server's
//     resident memory and whether the meter attached.
//   qel_attack_bench stall
//     In this process: 16 read-only clients wait for a meter still being
//     read and then stop reading their sockets; while the read's completion
//     is being delivered to them, a client connects and logs in every
//     100 ms. Reports the slowest login.
//   qel_attack_bench flood <winQelServer> <uid>...
//     Each of the given users holds 20 connections that never log in and
//     reconnect the moment they are closed; meanwhile a client with the key
//     reads the file device once a second, 30 times, as in lockout.
//   qel_attack_bench burst <winQelServer> [clients]
//     500 clients of this user connect at the same moment, each logs in,
//     reads the file device and closes. Counts those served.
//   qel_attack_bench cycles <winQelServer> [clients] [cycles]
//     32 clients each connect, log in, read the file device and close,
//     1,000 times over. Counts the cycles that failed.
//   qel_attack_bench headers <winQelServer> [loads]
//     A read/write client loads twelve files of bare record headers, each
//     just under the file size limit; then a simulated meter is plugged in.
//     Reports the server's resident memory and whether the meter attached.
//   qel_attack_bench slow
//     In this process: a client with the key waits for a full meter's
//     records, first alone, then behind 4 read-only clients that read their
//     sockets at 1 KB/s. Reports the key holder's wait for the records.
//   qel_attack_bench queue <winQelServer> <connections> <uid>...
//     Each of the given users opens that many connections at once (without
//     waiting for each to be taken) that never log in, and opens a new one
//     the moment one is closed: the listen queue stays full. Meanwhile a
//     client with the key connects, logs in and reads the file device 30
//     times. Counts the visits within 1 s, and the server's output during
//     the flood alone and the lines that state it.
//   qel_attack_bench slowlogin <winQelServer> <uid> [connections]
//     The user holds 64 (or the given number of) connections that never
//     log in, reconnecting at once; meanwhile clients with the key connect
//     and send their login 150, 250, 500, 750 and 1,000 ms later, 10 times
//     each. Counts the logins that were answered, and the server's output
//     as in queue.
//   qel_attack_bench writes <winQelServer> <meter.qel> [slow clients] [writes]
//     A simulated meter holding the file's records; the key holder writes a
//     new patient name 5 times, each after the last was answered, then
//     reads the meter. First alone, then while 8 read-only clients that
//     connected to the meter and asked for its records 40 times each read
//     their sockets at 1 KB/s; 5 rounds of both. Reports each write's time
//     and answer, the median time of the 5 writes, and whether the records
//     read afterwards are the same in every run.
//   qel_attack_bench attach <winQelServer> <meter.qel> [slow clients] [cycles]
//     A simulated meter holding the file's records is plugged in and pulled
//     out again, 10 times; a logged-in client (the last in the server's
//     table) times each attach and detach it hears from the moment the
//     meter's file came or went. First alone, then while 16 slow read-only
//     clients as above read the first meter.
//
// The server program runs in a scratch folder of its own, copied there with
// keys of the bench's own; its output goes to that folder's "server.out"
// (QEL_BENCH_KEEP=1 keeps the folder).

#include <arpa/inet.h>
#include <fcntl.h>
#include <grp.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "platform/debug_output.h"
#include "platform/net.h"
#include "server/common/client_keys.h"
#include "server/common/qel_file.h"
#include "server/common/qel_prefs.h"
#include "server/common/qel_protocol.h"
#include "server/common/qel_records.h"
#include "server/core/qel_server_core.h"
#include "server/drivers/meter_driver.h"
#include "server/drivers/quintara_family.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

ClientKeys benchKeys() {
  ClientKeys k;
  k.readWriteKey = {11, 12, 13, 14, 15, 16, 17, 18};
  k.readOnlyKey = {21, 22, 23, 24, 25, 26, 27, 28};
  k.launchKey = {31, 32, 33, 34, 35, 36, 37, 38};
  return k;
}

double msSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

// A blocking client that reads whole frames until a deadline.
class Client {
 public:
  explicit Client(uint16_t port) {
    int err = 0;
    fd_ = platform::net::connectLoopback(port, &err);
  }
  ~Client() {
    if (fd_ >= 0) close(fd_);
  }
  bool ok() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  bool send(const std::vector<uint8_t>& bytes) {
    size_t rem = 0;
    int err = 0;
    return fd_ >= 0 && platform::net::sendAll(fd_, bytes.data(), bytes.size(), &rem, &err) == 0;
  }
  // Reads frames until one with the code; its payload, or nothing at the
  // deadline or when the connection ends.
  std::optional<std::vector<uint8_t>> until(uint16_t code, Clock::time_point deadline) {
    for (;;) {
      uint8_t head[6];
      if (!read(head, 6, deadline)) return std::nullopt;
      uint32_t length = readFrameLength(head);
      std::vector<uint8_t> payload(length >= 2 ? length - 2 : 0);
      if (!payload.empty() && !read(payload.data(), payload.size(), deadline)) return std::nullopt;
      if (static_cast<uint16_t>(head[4] | head[5] << 8) == code) return payload;
    }
  }
  bool login(const ClientKey& key, Clock::time_point deadline) {
    if (!send(encodeLogin(key))) return false;
    auto rsp = until(kClientCmmdLoginRsp, deadline);
    return rsp && rsp->size() >= 2 && (*rsp)[0] == 0 && (*rsp)[1] == 0;
  }

 private:
  bool read(uint8_t* p, size_t n, Clock::time_point deadline) {
    int err = 0;
    return platform::net::recvExactBy(fd_, p, n, deadline, &err) == platform::net::RecvResult::Ok;
  }
  int fd_ = -1;
};

// The server program, copied into a scratch folder with the bench's keys.
class ServerProgram {
 public:
  ServerProgram(const fs::path& program, const std::string& name) {
    dir_ = fs::temp_directory_path() / ("qel_attack_" + name + "_" + std::to_string(getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "lock");
    fs::create_directories(dir_ / "meters");
    fs::copy_file(program, dir_ / "winQelServer");
    std::ofstream(dir_ / kClientKeysFileName) << formatClientKeys(benchKeys());
  }
  ~ServerProgram() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    // QEL_BENCH_KEEP=1 keeps the folder (and the server's output) for a look.
    if (const char* keep = std::getenv("QEL_BENCH_KEEP"); keep && std::strcmp(keep, "1") == 0)
      std::printf("server folder kept: %s\n", dir_.c_str());
    else
      fs::remove_all(dir_);
  }
  const fs::path& dir() const { return dir_; }
  pid_t pid() const { return pid_; }

  // Starts it and waits for its published port (0 when it did not start).
  uint16_t start(const std::vector<std::string>& args) {
    pid_ = fork();
    if (pid_ == 0) {
      setenv("QEL_LOCK_DIR", (dir_ / "lock").c_str(), 1);
      setenv(kSimulatedMetersVariable, (dir_ / "meters").c_str(), 1);
      int out = open((dir_ / "server.out").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
      dup2(out, STDOUT_FILENO);
      dup2(out, STDERR_FILENO);
      std::string prog = (dir_ / "winQelServer").string();
      std::vector<std::string> all {prog, "console"};
      all.insert(all.end(), args.begin(), args.end());
      std::vector<char*> argv;
      for (auto& a : all) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(prog.c_str(), argv.data());
      _exit(127);
    }
    for (int i = 0; i < 1000; ++i) {
      std::ifstream f(dir_ / "com.corvel.qel.qel", std::ios::binary);
      std::string text((std::istreambuf_iterator<char>(f)), {});
      int32_t port = 0;
      if (readQelPrefsDecimal(text, kPrefsTcpPort, &port) && port > 0 && port < 0xFFFF)
        return static_cast<uint16_t>(port);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return 0;
  }

  // Resident and peak resident memory of the server, in MB.
  std::pair<double, double> memoryMb() const {
    std::ifstream f("/proc/" + std::to_string(pid_) + "/status");
    std::string key;
    double rss = 0, peak = 0;
    while (f >> key) {
      if (key == "VmRSS:") f >> rss;
      if (key == "VmHWM:") f >> peak;
    }
    return {rss / 1024, peak / 1024};
  }

 private:
  fs::path dir_;
  pid_t pid_ = -1;
};

// Holds n connections that never log in, opening a new one the moment the
// server closes one, until the time is up. Returns how many it opened.
long holdWithoutLogin(uint16_t port, int n, int seconds) {
  std::vector<int> fds(static_cast<size_t>(n), -1);
  long opened = 0;
  auto until = Clock::now() + std::chrono::seconds(seconds);
  while (Clock::now() < until) {
    for (int& fd : fds) {
      if (fd < 0) {
        int err = 0;
        fd = platform::net::connectLoopback(port, &err);
        if (fd >= 0) ++opened;
        continue;
      }
      char b;
      ssize_t r = recv(fd, &b, 1, MSG_DONTWAIT);
      if (r == 0 || (r < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) {
        close(fd);
        fd = -1;
      }
    }
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  for (int fd : fds)
    if (fd >= 0) close(fd);
  return opened;
}

// Starts the server with a file device of 50 results at 0xC000; its port,
// or 0.
uint16_t startWithFileDevice(ServerProgram& server, const char* port) {
  MeterCollectionPtr set(allocMeterCollection(true, 50, 0, 4, 4, 2));
  setRecordText(set->top->serial, "LOCKOUT-1");
  set->top->meterType = 1;
  set->top->resultCount = 50;
  writeQelFileTo(set.get(), (server.dir() / "device.qel").c_str());
  uint16_t bound = server.start({"-f", (server.dir() / "device.qel").string(), port});
  if (!bound) std::fprintf(stderr, "the server did not start (see %s)\n", (server.dir() / "server.out").c_str());
  return bound;
}

// One client's whole visit: connect, log in, read the file device, close.
bool visit(uint16_t port, Clock::time_point deadline) {
  Client c(port);
  return c.ok() && c.login(benchKeys().readWriteKey, deadline) && c.send(encodeReadMeterData(0xC000)) &&
         c.until(kClientCmmdReadMeterRsp, deadline).has_value();
}

// 30 reads of the file device by a client with the key, one a second, each
// within 2 s. Returns the reads that succeeded.
int keyHolderReads(uint16_t port) {
  constexpr int kReads = 30;
  int good = 0;
  double slowest = 0;
  for (int i = 0; i < kReads; ++i) {
    auto start = Clock::now();
    bool ok = visit(port, start + std::chrono::seconds(2));
    double ms = msSince(start);
    if (ok) {
      ++good;
      slowest = std::max(slowest, ms);
    }
    std::printf("  read %2d: %s in %.1f ms\n", i + 1, ok ? "ok    " : "FAILED", ms);
    std::fflush(stdout);
    std::this_thread::sleep_until(start + std::chrono::seconds(1));
  }
  std::printf("reads that succeeded: %d of %d (slowest successful read %.1f ms)\n", good, kReads, slowest);
  return good;
}

int flood(const fs::path& program, const std::vector<uid_t>& users) {
  constexpr int kPerUser = 20;
  ServerProgram server(program, "flood");
  uint16_t port = startWithFileDevice(server, "-p7500");
  if (!port) return 1;
  std::vector<pid_t> attackers;
  for (uid_t uid : users) {
    pid_t pid = fork();
    if (pid == 0) {
      if (setresgid(uid, uid, uid) != 0 || setresuid(uid, uid, uid) != 0) _exit(1);
      holdWithoutLogin(port, kPerUser, 30 + 5);
      _exit(0);
    }
    attackers.push_back(pid);
  }
  std::printf("%zu users each hold %d connections without a login, reconnecting at once\n", users.size(), kPerUser);
  std::this_thread::sleep_for(std::chrono::seconds(2));  // the attack is in full swing
  int good = keyHolderReads(port);
  for (pid_t pid : attackers) waitpid(pid, nullptr, 0);
  return good >= 28 ? 0 : 2;
}

int burst(const fs::path& program, int clients) {
  ServerProgram server(program, "burst");
  uint16_t port = startWithFileDevice(server, "-p7600");
  if (!port) return 1;
  std::atomic<int> ready {0};
  std::atomic<bool> go {false};
  std::atomic<int> served {0};
  std::vector<std::thread> threads;
  for (int i = 0; i < clients; ++i)
    threads.emplace_back([&] {
      ++ready;
      while (!go) std::this_thread::yield();
      if (visit(port, Clock::now() + std::chrono::seconds(20))) ++served;
    });
  while (ready < clients) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  auto start = Clock::now();
  go = true;
  for (auto& t : threads) t.join();
  std::printf("%d clients at the same moment: %d served, %d not (all done in %.0f ms)\n", clients, served.load(),
              clients - served.load(), msSince(start));
  return served == clients ? 0 : 2;
}

int cycles(const fs::path& program, int clients, int rounds) {
  ServerProgram server(program, "cycles");
  uint16_t port = startWithFileDevice(server, "-p7700");
  if (!port) return 1;
  std::atomic<int> errors {0};
  std::vector<std::thread> threads;
  auto start = Clock::now();
  for (int i = 0; i < clients; ++i)
    threads.emplace_back([&] {
      for (int r = 0; r < rounds; ++r)
        if (!visit(port, Clock::now() + std::chrono::seconds(10))) ++errors;
    });
  for (auto& t : threads) t.join();
  std::printf("%d clients x %d cycles (connect, log in, read, close): %d errors in %.1f s\n", clients, rounds,
              errors.load(), msSince(start) / 1000);
  return errors == 0 ? 0 : 2;
}

int lockout(const fs::path& program) {
  constexpr int kAttackers = 140;
  constexpr int kSeconds = 30 + 5;  // the key holder's reads and more
  ServerProgram server(program, "lockout");
  uint16_t port = startWithFileDevice(server, "-p7300");
  if (!port) return 1;
  // The attacker: another user when the bench may become one.
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return 1;
  pid_t attacker = fork();
  if (attacker == 0) {
    close(pipeFds[0]);
    if (geteuid() == 0)
      if (passwd* nobody = getpwnam("nobody"))
        if (setresgid(nobody->pw_gid, nobody->pw_gid, nobody->pw_gid) != 0 ||
            setresuid(nobody->pw_uid, nobody->pw_uid, nobody->pw_uid) != 0)
          _exit(1);
    long opened = holdWithoutLogin(port, kAttackers, kSeconds);
    ssize_t n = write(pipeFds[1], &opened, sizeof opened);
    (void)n;
    _exit(0);
  }
  close(pipeFds[1]);
  std::printf("attacker: %d connections without a login, reconnecting at once, as %s\n", kAttackers,
              geteuid() == 0 ? "the user nobody" : "this same user");
  std::this_thread::sleep_for(std::chrono::seconds(2));  // the attack is in full swing
  int good = keyHolderReads(port);
  long opened = 0;
  ssize_t n = read(pipeFds[0], &opened, sizeof opened);
  (void)n;
  waitpid(attacker, nullptr, 0);
  std::printf("the attacker opened %ld connections\n", opened);
  return good >= 28 ? 0 : 2;
}

// Asks the server to load the file, then sends a request that is answered
// only after the load: the attaches the load brought come before that
// answer. The attaches heard, or -1 when the server stopped answering.
int loadAndCountAttaches(Client& c, const std::string& path, int seconds) {
  c.send(encodeLoadQelFile(path));
  c.send(encodeConnectReq(0x1234, benchKeys().readOnlyKey));
  int attached = 0;
  for (;;) {
    auto deadline = Clock::now() + std::chrono::seconds(seconds);
    uint8_t head[6];
    int err = 0;
    if (platform::net::recvExactBy(c.fd(), head, 6, deadline, &err) != platform::net::RecvResult::Ok) return -1;
    uint32_t length = readFrameLength(head);
    std::vector<uint8_t> rest(length - 2);
    if (!rest.empty()) platform::net::recvExactBy(c.fd(), rest.data(), rest.size(), deadline, &err);
    uint16_t code = static_cast<uint16_t>(head[4] | head[5] << 8);
    if (code == kClientCmmdMeterAttach) ++attached;
    if (code == kClientCmmdConnectRsp) return attached;
  }
}

// Plugs a simulated meter into the server and waits for its attach (every
// attach of earlier loads came before their answers: the next is the
// meter's).
bool meterAttachesAfterwards(ServerProgram& server, Client& c) {
  MeterCollectionPtr meter(allocMeterCollection(true, 20, 0, 4, 4, 2));
  setRecordText(meter->top->serial, "PLUGGED-1");
  meter->top->meterType = 1;
  meter->top->resultCount = 20;
  writeQelFileTo(meter.get(), (server.dir() / "m.tmp").c_str());
  auto plugged = Clock::now();
  fs::rename(server.dir() / "m.tmp", server.dir() / "meters" / "m.qel");
  bool attached = c.until(kClientCmmdMeterAttach, Clock::now() + std::chrono::seconds(15)).has_value();
  std::printf("meter plugged in afterwards: %s (%.0f ms)\n", attached ? "attached" : "NOT attached",
              msSince(plugged));
  return attached;
}

int reload(const fs::path& program, const fs::path& file, int loads) {
  ServerProgram server(program, "reload");
  uint16_t port = server.start({"-p7400"});
  if (!port) {
    std::fprintf(stderr, "the server did not start (see %s)\n", (server.dir() / "server.out").c_str());
    return 1;
  }
  auto before = server.memoryMb();
  Client c(port);
  if (!c.login(benchKeys().readWriteKey, Clock::now() + std::chrono::seconds(3))) {
    std::fprintf(stderr, "no login\n");
    return 1;
  }
  std::string path = fs::absolute(file).string();
  auto start = Clock::now();
  int attached = 0;
  for (int i = 0; i < loads; ++i) {
    int heard = loadAndCountAttaches(c, path, 5);
    if (heard < 0) {
      std::fprintf(stderr, "the server stopped answering at load %d\n", i + 1);
      return 1;
    }
    attached += heard;
  }
  double seconds = msSince(start) / 1000;
  auto after = server.memoryMb();
  std::printf("%d loads of %s (%ju bytes) in %.1f s, %d attaches heard\n", loads, path.c_str(),
              static_cast<uintmax_t>(fs::file_size(file)), seconds, attached);
  std::printf("server memory: %.1f MB resident at start, %.1f MB after the loads (peak %.1f MB)\n", before.first,
              after.first, after.second);
  bool meterAttached = meterAttachesAfterwards(server, c);
  return after.first < 256 && meterAttached ? 0 : 2;
}

int headers(const fs::path& program, int loads) {
  ServerProgram server(program, "headers");
  uint16_t port = server.start({"-p7800"});
  if (!port) {
    std::fprintf(stderr, "the server did not start (see %s)\n", (server.dir() / "server.out").c_str());
    return 1;
  }
  // Files of a MeterTop and bare 6-byte tag-table headers, just under the
  // file size limit.
  std::vector<uint8_t> bytes(kMeterTopSize);
  MeterTop top {};
  encodeMeterRecord(top, bytes);
  while (bytes.size() + 6 <= kQelFileMaxBytes) {
    const uint8_t header[6] = {6, 0, static_cast<uint8_t>(kMeterTagTableRecord), 0, 1, 0};
    bytes.insert(bytes.end(), header, header + 6);
  }
  auto before = server.memoryMb();
  Client c(port);
  if (!c.login(benchKeys().readWriteKey, Clock::now() + std::chrono::seconds(3))) {
    std::fprintf(stderr, "no login\n");
    return 1;
  }
  int attached = 0;
  auto start = Clock::now();
  for (int i = 0; i < loads; ++i) {
    fs::path file = server.dir() / ("headers-" + std::to_string(i) + ".qel");
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
    int heard = loadAndCountAttaches(c, file.string(), 60);
    if (heard < 0) {
      auto m = server.memoryMb();
      std::fprintf(stderr, "the server stopped answering at load %d (%.1f MB resident, peak %.1f MB)\n", i + 1,
                   m.first, m.second);
      return 1;
    }
    attached += heard;
  }
  auto after = server.memoryMb();
  std::printf("%d loads of files of bare headers (%zu bytes each) in %.1f s, %d attached\n", loads, bytes.size(),
              msSince(start) / 1000, attached);
  std::printf("server memory: %.1f MB resident at start, %.1f MB after the loads (peak %.1f MB)\n", before.first,
              after.first, after.second);
  std::ifstream log(server.dir() / "server.out");
  size_t lines = 0;
  for (std::string line; std::getline(log, line);) ++lines;
  std::printf("server output: %zu lines\n", lines);
  bool meterAttached = meterAttachesAfterwards(server, c);
  return after.first < 512 && meterAttached ? 0 : 2;
}

// A server core in this process, listening on *port, with the meter
// plugged in and being read.
std::unique_ptr<QelServerCore> coreWithMeter(const std::shared_ptr<MeterDriver>& meter, uint16_t* port) {
  auto core = std::make_unique<QelServerCore>();
  QelServerCore::setCurrent(core.get());
  core->setKeys(benchKeys());
  core->setFolder(fs::temp_directory_path().string() + "/");
  *port = core->startTcpServer(0);
  MeterDriver::publish(meter);
  core->deviceEvent(meter.get(), true, nullptr);
  return core;
}

// A meter whose read runs until the bench ends it, with a set far larger
// than the sockets can buffer.
class SlowMeter : public MeterDriver {
 public:
  static constexpr uint32_t kResults = 100000;
  SlowMeter() : MeterDriver(1, nullptr, nullptr) {
    records_ = allocMeterCollection(true, kResults, 16, 12, 11, 4);
    setRecordText(records_->top->serial, "STALL-1");
    records_->top->meterType = 1;
    records_->top->resultCount = kResults;
  }
  ~SlowMeter() override { freeMeterCollection(records_); }
  uint16_t GetMeterType() override { return 1; }
  bool ReadMeter() override { return true; }
  bool WriteRecords(const uint8_t*, size_t, int) override { return false; }
  int sendPrivDataToMeter(uint16_t, uint16_t, const uint8_t*, uint16_t) override { return 0; }
  void finish() { readComplete(1); }
};

int stall() {
  constexpr int kStalled = 16;
  platform::setDebugOutputHandler([](std::string_view) {});
  auto meter = std::make_shared<SlowMeter>();
  uint16_t port = 0;
  auto core = coreWithMeter(meter, &port);
  uint16_t ref = meter->serverRef();

  std::vector<std::unique_ptr<Client>> stalled;
  for (int i = 0; i < kStalled; ++i) {
    auto c = std::make_unique<Client>(port);
    int small = 4096;
    setsockopt(c->fd(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    if (!c->login(benchKeys().readOnlyKey, Clock::now() + std::chrono::seconds(3))) return 1;
    c->send(encodeReadMeterData(ref));
    stalled.push_back(std::move(c));
  }
  for (int i = 0; i < 1000; ++i) {
    int waiting = 0;
    core->clients.forEach([&](QelServerMsg& c) { waiting += c.waitingForData ? 1 : 0; });
    if (waiting == kStalled) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  std::printf("%d read-only clients wait for meter %x and read nothing; the server's send time-out is %d ms\n",
              kStalled, ref, core->sendTimeoutMs.load());
  std::atomic<bool> delivered {false};
  auto completionStart = Clock::now();
  std::thread completion([&] {
    meter->finish();
    delivered = true;
  });
  // Logins every 100 ms for 20 s (or until the delivery has ended).
  std::vector<double> logins;
  int failed = 0;
  auto until = Clock::now() + std::chrono::seconds(20);
  while (Clock::now() < until && !delivered) {
    auto start = Clock::now();
    Client c(port);
    bool ok = c.ok() && c.login(benchKeys().readWriteKey, start + std::chrono::seconds(10));
    if (ok)
      logins.push_back(msSince(start));
    else
      ++failed;
    std::this_thread::sleep_until(start + std::chrono::milliseconds(100));
  }
  bool stillDelivering = !delivered;
  std::sort(logins.begin(), logins.end());
  if (!logins.empty())
    std::printf("%zu logins while the delivery was stuck (%s after %.1f s): median %.2f ms, slowest %.2f ms, %d "
                "failed\n",
                logins.size(), stillDelivering ? "still stuck" : "it ended", msSince(completionStart) / 1000,
                logins[logins.size() / 2], logins.back(), failed);
  stalled.clear();  // the stuck sends fail and the delivery ends
  completion.join();
  core->deviceEvent(meter.get(), false, nullptr);
  core.reset();
  QelServerCore::setCurrent(nullptr);
  return !logins.empty() && failed == 0 && logins.back() <= 500 ? 0 : 2;
}

// A full meter whose read ends when the bench says so.
class FullMeter : public MeterDriver {
 public:
  FullMeter() : MeterDriver(1, nullptr, nullptr) {
    records_ = allocMeterCollection(true, kFullResultCount, kFullEventCount, kFullReminderCount, kFullTagCount,
                                    kFullTagTableCount);
    MeterTop* top = records_->top;
    setRecordText(top->serial, "SLOW-1");
    top->meterType = 1;
    top->resultCount = kFullResultCount;
    top->eventCount = kFullEventCount;
    top->tagCount = kFullTagCount;
    top->reminderCount = kFullReminderCount;
    top->tagTableCount = static_cast<uint16_t>(kFullTagTableCount);
  }
  ~FullMeter() override { freeMeterCollection(records_); }
  uint16_t GetMeterType() override { return 1; }
  bool ReadMeter() override { return true; }
  bool WriteRecords(const uint8_t*, size_t, int) override { return false; }
  int sendPrivDataToMeter(uint16_t, uint16_t, const uint8_t*, uint16_t) override { return 0; }
  void finish() { readComplete(1); }
};

// The key holder's wait, in ms, from a full meter's read end to its last
// record, behind `slow` read-only clients that read 1 KB a second.
double keyHolderWait(int slow) {
  auto meter = std::make_shared<FullMeter>();
  uint16_t port = 0;
  auto core = coreWithMeter(meter, &port);
  uint16_t ref = meter->serverRef();
  std::atomic<bool> stop {false};
  std::vector<std::unique_ptr<Client>> readers;
  std::vector<std::thread> trickles;
  for (int i = 0; i < slow; ++i) {
    auto c = std::make_unique<Client>(port);
    int small = 4096;
    setsockopt(c->fd(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    if (!c->login(benchKeys().readOnlyKey, Clock::now() + std::chrono::seconds(3))) return -1;
    c->send(encodeReadMeterData(ref));
    int fd = c->fd();
    trickles.emplace_back([fd, &stop] {
      char kb[1024];
      while (!stop) {
        if (recv(fd, kb, sizeof kb, MSG_DONTWAIT) == 0) return;
        for (int t = 0; t < 100 && !stop; ++t) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    });
    readers.push_back(std::move(c));
  }
  Client holder(port);
  if (!holder.login(benchKeys().readWriteKey, Clock::now() + std::chrono::seconds(3))) return -1;
  holder.send(encodeReadMeterData(ref));
  for (int i = 0; i < 1000; ++i) {
    int waiting = 0;
    core->clients.forEach([&](QelServerMsg& c) { waiting += c.waitingForData ? 1 : 0; });
    if (waiting == slow + 1) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  auto start = Clock::now();
  std::thread completion([&] { meter->finish(); });
  bool got = holder.until(kClientCmmdReadMeterRsp, start + std::chrono::seconds(300)).has_value();
  double ms = msSince(start);
  stop = true;
  for (auto& t : trickles) t.join();
  readers.clear();  // the stuck sends fail
  completion.join();
  core->deviceEvent(meter.get(), false, nullptr);
  core.reset();
  QelServerCore::setCurrent(nullptr);
  return got ? ms : -1;
}

int slowReaders() {
  platform::setDebugOutputHandler([](std::string_view) {});
  std::vector<double> alone, behind;
  for (int round = 0; round < 3; ++round) {
    alone.push_back(keyHolderWait(0));
    behind.push_back(keyHolderWait(4));
    std::printf("  round %d: alone %.1f ms, behind 4 slow readers %.1f ms\n", round + 1, alone.back(), behind.back());
    std::fflush(stdout);
  }
  std::sort(alone.begin(), alone.end());
  std::sort(behind.begin(), behind.end());
  double a = alone[1], b = behind[1];
  std::printf("key holder's wait for a full meter's records (median of 3): alone %.1f ms, behind 4 readers of "
              "1 KB/s %.1f ms: %.2fx\n",
              a, b, a > 0 ? b / a : 0);
  return a > 0 && b > 0 && b <= 2 * a ? 0 : 2;
}


// Connections that never log in, opened without waiting for the server to
// take them, n of them, each opened again the moment it is closed or its
// connect fails; until the process is ended.
[[noreturn]] void holdQueued(uint16_t port, int n) {
  std::vector<int> fds(static_cast<size_t>(n), -1);
  sockaddr_in to {};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  for (;;) {
    for (int& fd : fds) {
      if (fd < 0) {
        fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0) continue;
        if (connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0 && errno != EINPROGRESS) {
          close(fd);
          fd = -1;
        }
        continue;
      }
      char b;
      ssize_t r = recv(fd, &b, 1, MSG_DONTWAIT);
      if (r == 0 || (r < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != ENOTCONN)) {
        close(fd);
        fd = -1;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// Users that each hold n queued connections (holdQueued) until stopped.
class Attackers {
 public:
  Attackers(uint16_t port, const std::vector<uid_t>& users, int n) {
    for (uid_t uid : users) {
      pid_t pid = fork();
      if (pid == 0) {
        rlimit files {static_cast<rlim_t>(n + 64), static_cast<rlim_t>(n + 64)};
        if (setrlimit(RLIMIT_NOFILE, &files) != 0 || setgroups(0, nullptr) != 0 ||
            setresgid(uid, uid, uid) != 0 || setresuid(uid, uid, uid) != 0)
          _exit(1);
        holdQueued(port, n);
      }
      pids_.push_back(pid);
    }
  }
  ~Attackers() {
    for (pid_t pid : pids_) kill(pid, SIGKILL);
    for (pid_t pid : pids_) waitpid(pid, nullptr, 0);
  }

 private:
  std::vector<pid_t> pids_;
};

// The server's output: lines and bytes written since the last look.
class OutputWatch {
 public:
  explicit OutputWatch(fs::path file) : file_(std::move(file)) { mark(); }
  void mark() {
    start_ = Clock::now();
    std::tie(lines_, bytes_) = count();
  }
  void report(const char* during) const {
    auto [lines, bytes] = count();
    double s = msSince(start_) / 1000;
    std::printf("server output %s: %zu lines, %zu bytes in %.1f s (%.1f lines/s, %.1f KB/s)\n", during,
                lines - lines_, bytes - bytes_, s, (lines - lines_) / s, (bytes - bytes_) / s / 1024);
  }

 private:
  std::pair<size_t, size_t> count() const {
    std::ifstream f(file_, std::ios::binary);
    size_t lines = 0, bytes = 0;
    char buffer[65536];
    while (f.read(buffer, sizeof buffer) || f.gcount() > 0) {
      bytes += static_cast<size_t>(f.gcount());
      lines += static_cast<size_t>(std::count(buffer, buffer + f.gcount(), '\n'));
    }
    return {lines, bytes};
  }
  fs::path file_;
  Clock::time_point start_;
  size_t lines_ = 0, bytes_ = 0;
};

// What the server logged of a flood: the output of 10 s of the flood alone
// (no other client), then, once the flood has stopped and the server has
// seen it end, every line that states it.
void floodOutput(ServerProgram& server, std::unique_ptr<Attackers>& attackers) {
  OutputWatch output(server.dir() / "server.out");
  std::this_thread::sleep_for(std::chrono::seconds(10));
  output.report("during 10 s of the flood alone");
  attackers.reset();
  std::this_thread::sleep_for(std::chrono::seconds(7));  // the server's wait for its end, and more
  std::ifstream log(server.dir() / "server.out");
  size_t lines = 0;
  for (std::string line; std::getline(log, line);)
    if (line.find("Too many connections") != std::string::npos) {
      ++lines;
      std::printf("  | %s\n", line.c_str());
    }
  std::printf("lines stating the flood: %zu\n", lines);
}

int queue(const fs::path& program, int perUser, const std::vector<uid_t>& users) {
  constexpr int kVisits = 30;
  ServerProgram server(program, "queue");
  uint16_t port = startWithFileDevice(server, "-p7900");
  if (!port) return 1;
  auto attackers = std::make_unique<Attackers>(port, users, perUser);
  std::printf("%zu users each keep %d connections without a login queued, reopening them at once\n", users.size(),
              perUser);
  std::this_thread::sleep_for(std::chrono::seconds(2));  // the queue is full
  OutputWatch output(server.dir() / "server.out");
  std::vector<double> times;
  int good = 0;
  for (int i = 0; i < kVisits; ++i) {
    auto start = Clock::now();
    bool ok = visit(port, start + std::chrono::seconds(10));
    double ms = msSince(start);
    if (ok) times.push_back(ms);
    good += ok && ms <= 1000;
    std::printf("  visit %2d: %s in %.1f ms\n", i + 1, ok ? "ok    " : "FAILED", ms);
    std::fflush(stdout);
    std::this_thread::sleep_until(start + std::chrono::seconds(1));
  }
  std::sort(times.begin(), times.end());
  std::printf("connect-login-read within 1 s: %d of %d (median %.1f ms, slowest %.1f ms)\n", good, kVisits,
              times.empty() ? 0.0 : times[times.size() / 2], times.empty() ? 0.0 : times.back());
  output.report("during the visits");
  floodOutput(server, attackers);
  return good >= 28 ? 0 : 2;
}

int slowLogins(const fs::path& program, uid_t user, int connections) {
  constexpr int kTries = 10;
  ServerProgram server(program, "slowlogin");
  uint16_t port = startWithFileDevice(server, "-p8000");
  if (!port) return 1;
  auto attackers = std::make_unique<Attackers>(port, std::vector<uid_t> {user}, connections);
  std::printf("user %u keeps %d connections without a login, reopening them at once\n", user, connections);
  std::this_thread::sleep_for(std::chrono::seconds(2));
  bool all = true;
  for (int delay : {150, 250, 500, 750, 1000}) {
    int in = 0;
    for (int i = 0; i < kTries; ++i) {
      Client c(port);
      std::this_thread::sleep_for(std::chrono::milliseconds(delay));
      in += c.ok() && c.login(benchKeys().readWriteKey, Clock::now() + std::chrono::seconds(5));
    }
    std::printf("  login sent %4d ms after the connect: %d of %d logged in\n", delay, in, kTries);
    std::fflush(stdout);
    all = all && in >= 9;
  }
  floodOutput(server, attackers);
  return all ? 0 : 2;
}
// ---------------------------------------------------------------------------
// Writes, attaches and detaches under slow read-only clients: the server
// program with simulated meters.

using Record = std::vector<uint8_t>;

struct Frame {
  uint16_t code = 0;
  std::vector<uint8_t> payload;
  uint16_t u16(size_t at) const {
    return payload.size() >= at + 2 ? static_cast<uint16_t>(payload[at] | payload[at + 1] << 8) : 0;
  }
};

std::optional<Frame> nextFrame(Client& c, Clock::time_point deadline) {
  uint8_t head[6];
  int err = 0;
  if (platform::net::recvExactBy(c.fd(), head, 6, deadline, &err) != platform::net::RecvResult::Ok) return std::nullopt;
  Frame f;
  f.code = static_cast<uint16_t>(head[4] | head[5] << 8);
  f.payload.resize(readFrameLength(head) - 2);
  if (!f.payload.empty() && platform::net::recvExactBy(c.fd(), f.payload.data(), f.payload.size(), deadline,
                                                       &err) != platform::net::RecvResult::Ok)
    return std::nullopt;
  return f;
}

// The records of one read of the device, in the order they came; nothing
// when its answer did not come by the deadline.
std::optional<std::vector<Record>> readRecords(Client& c, uint16_t ref, Clock::time_point deadline) {
  if (!c.send(encodeReadMeterData(ref))) return std::nullopt;
  std::vector<Record> records;
  while (auto f = nextFrame(c, deadline)) {
    if (f->code == kClientCmmdSendMeterData && f->u16(0) == ref)
      records.emplace_back(f->payload.begin() + 2, f->payload.end());
    if (f->code == kClientCmmdReadMeterRsp && f->u16(0) == ref) return records;
  }
  return std::nullopt;
}

uint16_t recordType(const Record& r) { return r.size() >= 4 ? static_cast<uint16_t>(r[2] | r[3] << 8) : 0; }

// A simulated meter comes: its file is moved into the meter folder whole.
void plugMeter(const fs::path& meters, const fs::path& file, const std::string& name) {
  fs::copy_file(file, meters / (name + ".tmp"), fs::copy_options::overwrite_existing);
  fs::rename(meters / (name + ".tmp"), meters / (name + ".qel"));
}

// The reference of the first meter once it has been read (its attach then
// carries its serial), asked by logging in again and again; 0 when none
// came.
uint16_t meterWhenRead(uint16_t port) {
  for (int i = 0; i < 300; ++i) {
    Client probe(port);
    if (probe.send(encodeLogin(benchKeys().readOnlyKey)))
      while (auto f = nextFrame(probe, Clock::now() + std::chrono::seconds(2))) {
        if (f->code == kClientCmmdMeterAttach && f->payload.size() > 2) return f->u16(0);
        if (f->code == kClientCmmdLoginRsp) break;
      }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return 0;
}

// Starts the server with a simulated meter of the file plugged in; the
// meter's reference once it has been read, or 0.
uint16_t startWithSimulatedMeter(ServerProgram& server, const char* portOption, const fs::path& meterFile,
                                 uint16_t* port) {
  *port = server.start({portOption});
  if (!*port) {
    std::fprintf(stderr, "the server did not start (see %s)\n", (server.dir() / "server.out").c_str());
    return 0;
  }
  plugMeter(server.dir() / "meters", meterFile, "first");
  uint16_t ref = meterWhenRead(*port);
  if (!ref) std::fprintf(stderr, "the meter was not read\n");
  return ref;
}

// A read-only client connected to the meter that asked for its records
// many times over and reads 1 KB of them a second.
class SlowReader {
 public:
  SlowReader(uint16_t port, uint16_t ref, int reads) : c_(port) {
    int small = 4096;
    setsockopt(c_.fd(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    ok_ = c_.login(benchKeys().readOnlyKey, Clock::now() + std::chrono::seconds(5)) &&
          c_.send(encodeConnectReq(ref, benchKeys().readOnlyKey));
    for (int i = 0; ok_ && i < reads; ++i) ok_ = c_.send(encodeReadMeterData(ref));
    trickle_ = std::thread([this] {
      char kb[1024];
      while (!stop_) {
        if (recv(c_.fd(), kb, sizeof kb, MSG_DONTWAIT) == 0) return;
        for (int t = 0; t < 10 && !stop_; ++t) std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
    });
  }
  ~SlowReader() {
    stop_ = true;
    trickle_.join();
  }
  bool ok() const { return ok_; }

 private:
  Client c_;
  bool ok_ = false;
  std::atomic<bool> stop_ {false};
  std::thread trickle_;
};

std::vector<std::unique_ptr<SlowReader>> startSlowReaders(uint16_t port, uint16_t ref, int n) {
  std::vector<std::unique_ptr<SlowReader>> readers;
  for (int i = 0; i < n; ++i) {
    readers.push_back(std::make_unique<SlowReader>(port, ref, 40));
    if (!readers.back()->ok()) std::fprintf(stderr, "slow reader %d was not served\n", i + 1);
  }
  std::this_thread::sleep_for(std::chrono::seconds(2));  // until the server's sends to them are backed up
  return readers;
}

struct WriteRun {
  std::vector<double> ms;     // each write's time to its answer
  std::vector<bool> good;     // each write's answer
  std::vector<Record> after;  // the read after the writes
  std::string serialAfter;    // the serial a client that logs in afterwards hears
  bool complete = false;
};

WriteRun writeRun(const fs::path& program, const fs::path& meterFile, int slow, int writes) {
  WriteRun run;
  ServerProgram server(program, slow ? "writes-slow" : "writes");
  uint16_t port = 0;
  uint16_t ref = startWithSimulatedMeter(server, "-p7900", meterFile, &port);
  if (!ref) return run;
  Client holder(port);
  auto deadline = Clock::now() + std::chrono::seconds(30);
  std::optional<std::vector<Record>> first;
  if (!holder.login(benchKeys().readWriteKey, deadline) ||
      !holder.send(encodeConnectReq(ref, benchKeys().readWriteKey)) || !(first = readRecords(holder, ref, deadline))) {
    std::fprintf(stderr, "the key holder's first read was not answered\n");
    return run;
  }
  auto secondAt = std::find_if(first->begin(), first->end(),
                               [](const Record& r) { return recordType(r) == kMeterSecondRecord; });
  if (secondAt == first->end()) return run;
  auto second = std::make_unique<MeterSecond>();
  decodeMeterRecord(*secondAt, second.get());

  auto readers = startSlowReaders(port, ref, slow);
  for (int w = 0; w < writes; ++w) {
    setRecordText(second->patientName1, "Writer" + std::to_string(w + 1));
    second->changeWord = kSecondChangePatientName;
    second->changeWord2 = 0;
    Record bytes;
    appendMeterRecord(bytes, *second);
    auto start = Clock::now();
    std::optional<Frame> answer;
    if (holder.send(encodeDeviceData(kServerCmmdWriteMeterData, ref, bytes)))
      while ((answer = nextFrame(holder, start + std::chrono::seconds(180))) &&
             answer->code != kClientCmmdWriteMeterRsp) {
      }
    run.ms.push_back(msSince(start));
    run.good.push_back(answer && answer->u16(2) == kMeterSecondRecord && answer->u16(4) == 0);
    std::printf("  write %d: %s in %.1f ms\n", w + 1, run.good.back() ? "good  " : "FAILED", run.ms.back());
    std::fflush(stdout);
  }
  // The read afterwards, while the slow readers still wait for theirs.
  auto after = readRecords(holder, ref, Clock::now() + std::chrono::seconds(180));
  readers.clear();
  if (!after) {
    std::fprintf(stderr, "the read after the writes was not answered\n");
    return run;
  }
  run.after = *after;
  Client late(port);
  if (late.send(encodeLogin(benchKeys().readOnlyKey)))
    while (auto f = nextFrame(late, Clock::now() + std::chrono::seconds(5))) {
      if (f->code == kClientCmmdMeterAttach && f->payload.size() > 2)
        run.serialAfter.assign(reinterpret_cast<const char*>(f->payload.data() + 2),
                               strnlen(reinterpret_cast<const char*>(f->payload.data() + 2), f->payload.size() - 2));
      if (f->code == kClientCmmdLoginRsp) break;
    }
  run.complete = true;
  return run;
}

// The records with the PC date and time of the MeterTop left out: the
// moment the server made the meter's driver, which differs from run to run.
std::vector<Record> comparable(std::vector<Record> records) {
  for (Record& r : records)
    if (recordType(r) == kMeterTopRecord && r.size() >= offsetof(MeterTop, pcDateTime) + sizeof(MeterPcDateTime))
      std::fill_n(r.begin() + offsetof(MeterTop, pcDateTime), sizeof(MeterPcDateTime), 0);
  return records;
}

int writesUnderSlowReaders(const fs::path& program, const fs::path& meterFile, int slow, int writes) {
  // Single writes take about a millisecond: rounds, so that a moment of
  // other work on the machine does not decide the figure.
  constexpr int kRounds = 5;
  std::vector<double> alone, behind;
  std::vector<Record> reference;
  bool same = true, allGood = true;
  auto total = [](const WriteRun& r) { return std::accumulate(r.ms.begin(), r.ms.end(), 0.0); };
  auto summary = [](const WriteRun& r) {
    size_t tops = static_cast<size_t>(std::count_if(r.after.begin(), r.after.end(),
                                                    [](const Record& x) { return recordType(x) == kMeterTopRecord; }));
    std::printf("    %d of %zu writes good (slowest %.1f ms); read afterwards: %zu records, %zu MeterTop, serial [%s]\n",
                static_cast<int>(std::count(r.good.begin(), r.good.end(), true)), r.ms.size(),
                *std::max_element(r.ms.begin(), r.ms.end()), r.after.size(), tops, r.serialAfter.c_str());
  };
  for (int round = 0; round < kRounds; ++round) {
    std::printf("round %d: %d writes by the key holder alone:\n", round + 1, writes);
    WriteRun a = writeRun(program, meterFile, 0, writes);
    if (!a.complete) return 1;
    summary(a);
    std::printf("round %d: the same while %d read-only clients that asked 40 times for the meter's records read "
                "1 KB/s:\n",
                round + 1, slow);
    WriteRun b = writeRun(program, meterFile, slow, writes);
    if (!b.complete) return 1;
    summary(b);
    if (reference.empty()) reference = comparable(a.after);
    same = same && comparable(a.after) == reference && comparable(b.after) == reference;
    allGood = allGood && std::count(b.good.begin(), b.good.end(), true) == writes;
    alone.push_back(total(a));
    behind.push_back(total(b));
  }
  std::sort(alone.begin(), alone.end());
  std::sort(behind.begin(), behind.end());
  double a = alone[kRounds / 2], b = behind[kRounds / 2];
  std::printf("the %d writes in all (median of %d rounds): alone %.1f ms, behind %d slow readers %.1f ms: %.2fx; "
              "every write behind them %s; the records read afterwards %s\n",
              writes, kRounds, a, slow, b, a > 0 ? b / a : 0, allGood ? "good" : "NOT good",
              same ? "byte-identical in every run (the MeterTop's PC date and time left out)" : "DIFFER");
  return same && allGood && b <= 2 * a ? 0 : 2;
}

// Times, in ms, from a meter's file coming (or going) to the attach (or
// detach) a logged-in client hears, over the cycles.
struct AttachTimes {
  std::vector<double> attach, detach;
};

AttachTimes attachRun(const fs::path& program, const fs::path& meterFile, int slow, int cycles) {
  AttachTimes times;
  ServerProgram server(program, slow ? "attach-slow" : "attach");
  uint16_t port = 0;
  uint16_t ref = startWithSimulatedMeter(server, "-p8000", meterFile, &port);
  if (!ref) return times;
  const fs::path meters = server.dir() / "meters";
  auto readers = startSlowReaders(port, ref, slow);
  Client watcher(port);  // after the slow readers in the server's table
  if (!watcher.login(benchKeys().readOnlyKey, Clock::now() + std::chrono::seconds(30))) {
    std::fprintf(stderr, "the watching client was not served\n");
    return times;
  }
  auto heard = [&](uint16_t code, Clock::time_point since) -> double {
    while (auto f = nextFrame(watcher, since + std::chrono::seconds(300)))
      if (f->code == code && f->u16(0) != ref) return msSince(since);
    return -1;
  };
  for (int i = 0; i < cycles; ++i) {
    auto plugged = Clock::now();
    plugMeter(meters, meterFile, "second");
    times.attach.push_back(heard(kClientCmmdMeterAttach, plugged));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // its read has ended
    auto pulled = Clock::now();
    fs::remove(meters / "second.qel");
    times.detach.push_back(heard(kClientCmmdMeterDetach, pulled));
    std::printf("  cycle %2d: attach heard after %.0f ms, detach after %.0f ms\n", i + 1, times.attach.back(),
                times.detach.back());
    std::fflush(stdout);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }
  return times;
}

double median(std::vector<double> v) {
  if (v.empty()) return -1;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

int attachesUnderSlowReaders(const fs::path& program, const fs::path& meterFile, int slow, int cycles) {
  std::printf("a second meter plugged in and pulled out %d times, no slow reader:\n", cycles);
  AttachTimes alone = attachRun(program, meterFile, 0, cycles);
  std::printf("the same while %d read-only clients that asked 40 times for the first meter's records read 1 KB/s:\n",
              slow);
  AttachTimes behind = attachRun(program, meterFile, slow, cycles);
  auto worst = [](const std::vector<double>& v) {
    // A time that did not come counts as the worst.
    return std::any_of(v.begin(), v.end(), [](double t) { return t < 0; }) ? 1e12
                                                                            : *std::max_element(v.begin(), v.end());
  };
  if (alone.attach.empty() || behind.attach.empty()) return 1;
  std::printf("alone: attach median %.0f ms (slowest %.0f), detach median %.0f ms (slowest %.0f)\n",
              median(alone.attach), worst(alone.attach), median(alone.detach), worst(alone.detach));
  std::printf("behind %d slow readers: attach median %.0f ms (slowest %.0f), detach median %.0f ms (slowest %.0f)\n",
              slow, median(behind.attach), worst(behind.attach), median(behind.detach), worst(behind.detach));
  // The folder is looked at every 200 ms: a time counts up to that much
  // more than the server took, in either run.
  bool within = worst(behind.attach) <= 2 * worst(alone.attach) + 200 &&
                worst(behind.detach) <= 2 * worst(alone.detach) + 200;
  return within ? 0 : 2;
}

}  // namespace

int main(int argc, char** argv) {
  signal(SIGPIPE, SIG_IGN);
  std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "lockout" && argc > 2) return lockout(argv[2]);
  if (mode == "reload" && argc > 3) return reload(argv[2], argv[3], argc > 4 ? std::atoi(argv[4]) : 3000);
  if (mode == "stall") return stall();
  if (mode == "flood" && argc > 3) {
    std::vector<uid_t> users;
    for (int i = 3; i < argc; ++i) users.push_back(static_cast<uid_t>(std::strtoul(argv[i], nullptr, 10)));
    return flood(argv[2], users);
  }
  if (mode == "burst" && argc > 2) return burst(argv[2], argc > 3 ? std::atoi(argv[3]) : 500);
  if (mode == "cycles" && argc > 2)
    return cycles(argv[2], argc > 3 ? std::atoi(argv[3]) : 32, argc > 4 ? std::atoi(argv[4]) : 1000);
  if (mode == "headers" && argc > 2) return headers(argv[2], argc > 3 ? std::atoi(argv[3]) : 12);
  if (mode == "slow") return slowReaders();
  if (mode == "queue" && argc > 4) {
    std::vector<uid_t> users;
    for (int i = 4; i < argc; ++i) users.push_back(static_cast<uid_t>(std::strtoul(argv[i], nullptr, 10)));
    return queue(argv[2], std::atoi(argv[3]), users);
  }
  if (mode == "slowlogin" && argc > 3)
    return slowLogins(argv[2], static_cast<uid_t>(std::strtoul(argv[3], nullptr, 10)),
                      argc > 4 ? std::atoi(argv[4]) : 64);
  if (mode == "writes" && argc > 3)
    return writesUnderSlowReaders(argv[2], argv[3], argc > 4 ? std::atoi(argv[4]) : 8, argc > 5 ? std::atoi(argv[5]) : 5);
  if (mode == "attach" && argc > 3)
    return attachesUnderSlowReaders(argv[2], argv[3], argc > 4 ? std::atoi(argv[4]) : 16,
                                    argc > 5 ? std::atoi(argv[5]) : 10);
  std::fprintf(stderr,
               "usage: %s lockout <winQelServer>\n"
               "       %s reload <winQelServer> <file.qel> [loads]\n"
               "       %s stall\n"
               "       %s flood <winQelServer> <uid>...\n"
               "       %s burst <winQelServer> [clients]\n"
               "       %s cycles <winQelServer> [clients] [cycles]\n"
               "       %s headers <winQelServer> [loads]\n"
               "       %s slow\n"
               "       %s queue <winQelServer> <connections> <uid>...\n"
               "       %s slowlogin <winQelServer> <uid> [connections]\n"
               "       %s writes <winQelServer> <meter.qel> [slow clients] [writes]\n"
               "       %s attach <winQelServer> <meter.qel> [slow clients] [cycles]\n",
               argv[0], argv[0], argv[0], argv[0], argv[0], argv[0], argv[0], argv[0], argv[0], argv[0], argv[0],
               argv[0]);
  return 64;
}
