// The real server program in a program folder of its own, over loopback.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "server/common/client_keys.h"
#include "server/common/qel_file.h"
#include "server/common/qel_prefs.h"
#include "server/common/qel_records.h"
#include "server/core/tests/server_test_support.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace qeltest;

namespace {

// A meter's records as a ".qel" file holds them.
Bytes meterFile(const std::string& serial, uint32_t results) {
  MeterCollectionPtr set(allocMeterCollection(true, results, 0, 12, 11, 4));
  setRecordText(set->top->serial, serial);
  set->top->meterType = 1;
  set->top->resultCount = results;
  set->top->tagCount = 2;
  set->top->reminderCount = 1;
  set->top->tagTableCount = 1;
  for (uint32_t i = 0; i < results; ++i) {
    set->results[i].recordNumber = static_cast<uint16_t>(i + 1);
    // Each record gets a value of its own: for 40 results these run from 90 to 129. A lost,
    // repeated or swapped record therefore shows up when a test compares the bytes.
    set->results[i].setU16At(24, static_cast<uint16_t>(90 + i));
  }
  setRecordText(set->second->patientName1, "Grace");
  return encodeMeterCollection(set.get());
}

// Each test gets a fresh temporary folder in which start() forks real servers; they are observed
// through their prefs file, their log and loopback connections. TearDown stops what pids_ lists,
// so a test that has already waited for its server must clear that list.
class ServerProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* bin = std::getenv("QEL_TEST_PROGRAM_DIR");
    // The skip returns with dir_ still empty, and TearDown runs even so.
    if (!bin || !fs::exists(fs::path(bin) / "winQelServer")) GTEST_SKIP() << "winQelServer not built";
    source_ = fs::path(bin) / "winQelServer";
    // The pid keeps test processes running side by side apart, the counter the tests within one
    // process.
    dir_ = fs::temp_directory_path() / ("qel_e2e_" + std::to_string(getpid()) + "_" + std::to_string(counter_++));
    fs::create_directories(dir_ / "lock");
    folder_ = makeProgramFolder("prog");
  }
  void TearDown() override {
    for (pid_t pid : pids_) {
      // The wait comes before the removal below, so no server still writes into the folder while
      // it is deleted.
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
    if (!dir_.empty()) fs::remove_all(dir_);
  }

  // A program folder holding a copy of the server and the test's keys.
  fs::path makeProgramFolder(const std::string& name) {
    fs::path f = dir_ / name;
    fs::create_directories(f);
    // A server keeps its files next to its program, so a copy gives each folder its own prefs,
    // keys and saved reads.
    fs::copy_file(source_, f / "winQelServer");
    // login() sends a key from the same testKeys(), so a server started here accepts it.
    std::ofstream(f / kClientKeysFileName) << formatClientKeys(testKeys());
    return f;
  }

  // Forks, points the child's output at server.out in the folder and replaces the child with the
  // server. It returns without waiting for the server to be ready; callers poll publishedPort() or
  // loggedPort() for that.
  pid_t start(const fs::path& folder, std::vector<std::string> args) {
    fs::path out = folder / "server.out";
    pid_t pid = fork();
    if (pid == 0) {
      // The lock directory is named after the folder, such as lock/prog and lock/replay, so two
      // servers of one test do not take each other for a second instance.
      setenv("QEL_LOCK_DIR", (dir_ / "lock" / folder.filename()).c_str(), 1);
      fs::create_directories(dir_ / "lock" / folder.filename());
      // _exit leaves the child without running the exit handlers or flushing the stream buffers it
      // inherited from the test process.
      if (!freopen(out.c_str(), "w", stdout)) _exit(126);
      dup2(STDOUT_FILENO, STDERR_FILENO);
      chdir("/");  // the server works in its own folder whatever the caller's
      std::string prog = (folder / "winQelServer").string();
      // The pointers lead into prog and args, which stay alive until execv replaces the process.
      // execv needs the null entry at the end.
      std::vector<char*> argv {prog.data()};
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(prog.c_str(), argv.data());
      _exit(127);
    }
    pids_.push_back(pid);
    return pid;
  }

  // The port the server published in its prefs file.
  uint16_t publishedPort(const fs::path& folder) {
    // Polls for about 5 seconds, 500 turns of 10 ms, and opens the file anew each time. The result
    // is 0 when no port turns up.
    for (int i = 0; i < 500; ++i) {
      std::ifstream f(folder / "com.corvel.qel.qel", std::ios::binary);
      std::string text((std::istreambuf_iterator<char>(f)), {});
      int32_t port = 0;
      // A value of zero or less does not count as published, so a damaged entry such as "tcpPort
      // -5" keeps the loop waiting until the server has replaced it.
      if (readQelPrefsDecimal(text, kPrefsTcpPort, &port) && port > 0) return static_cast<uint16_t>(port);
      std::this_thread::sleep_for(10ms);
    }
    return 0;
  }

  // The port the server logged as bound.
  static uint16_t loggedPort(const fs::path& folder) {
    const std::string marker = "QELServer started on port ";
    for (int i = 0; i < 500; ++i) {
      std::ifstream f(folder / "server.out");
      std::string text((std::istreambuf_iterator<char>(f)), {});
      auto at = text.find(marker);
      // The line must be complete: without the check for its end, a log caught in the middle of a
      // write could yield 54 for port 5400.
      if (at != std::string::npos && text.find('\n', at) != std::string::npos)
        return static_cast<uint16_t>(std::atoi(text.c_str() + at + marker.size()));
      std::this_thread::sleep_for(10ms);
    }
    return 0;
  }

  // Reads the file anew on each call, so the loops that poll it see the server's latest write.
  static QelServerPrefs prefsOf(const fs::path& folder) {
    std::ifstream f(folder / "com.corvel.qel.qel", std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(f)), {});
    QelServerPrefs p;
    parseQelServerPrefs(qelPrefsText(text.data(), text.size()), &p);
    return p;
  }

  // Frames that arrive ahead of the login answer go to before, if given. The checks here are
  // EXPECTs because an ASSERT cannot leave a function that returns a value; a refused login still
  // hands back the client.
  std::unique_ptr<TestClient> login(uint16_t port, std::vector<Frame>* before = nullptr) {
    auto c = std::make_unique<TestClient>(port);
    c->send(encodeLogin(testKeys().readWriteKey));
    auto rsp = c->readUntil(kClientCmmdLoginRsp, before);
    EXPECT_TRUE(rsp && rsp->u16(0) == kLoginAccepted);
    return c;
  }

  // The records of a read answer, back to back.
  static Bytes readAll(TestClient& c, uint16_t ref) {
    c.send(encodeReadMeterData(ref));
    Bytes out;
    for (;;) {
      auto f = c.read();
      // A missing frame ends the loop like the closing answer does. The caller then gets the bytes
      // so far, and its comparison fails.
      if (!f || f->code == kClientCmmdReadMeterRsp) break;
      // The first two payload bytes are not part of the records. Without this cut the joined bytes
      // could not equal the file.
      if (f->code == kClientCmmdSendMeterData) out.insert(out.end(), f->payload.begin() + 2, f->payload.end());
    }
    return out;
  }

  fs::path source_, dir_, folder_;
  std::vector<pid_t> pids_;
  // Static because GoogleTest builds a new fixture object for each test.
  static inline int counter_ = 0;
};

}  // namespace

TEST_F(ServerProgram, FileModeServesTheFileRecordForRecord) {
  Bytes file = meterFile("QT-SAMPLE1", 40);
  // The temporary stream closes at the end of this statement, so the file is complete before the
  // server starts.
  std::ofstream(folder_ / "sample.qel", std::ios::binary).write(reinterpret_cast<const char*>(file.data()),
                                                               static_cast<std::streamsize>(file.size()));
  start(folder_, {"console", "-f", (folder_ / "sample.qel").string(), "-p6100"});
  uint16_t port = publishedPort(folder_);
  ASSERT_NE(port, 0);
  std::vector<Frame> before;
  auto c = login(port, &before);
  // The server announces the loaded meter before it answers the login: exactly one frame comes
  // first.
  ASSERT_EQ(before.size(), 1u);
  EXPECT_EQ(before[0].code, kClientCmmdMeterAttach);
  EXPECT_EQ(before[0].u16(0), 0xC000);
  // The serial follows the two-byte reference and is read up to its terminating zero.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(before[0].payload.data() + 2)), "QT-SAMPLE1");
  EXPECT_EQ(readAll(*c, 0xC000), file);
}

TEST_F(ServerProgram, FilesLoadAndDetachAtRunTimeAndEveryClientHears) {
  start(folder_, {"console", "-p6200"});
  uint16_t port = publishedPort(folder_);
  ASSERT_NE(port, 0);
  auto a = login(port);
  auto b = login(port);
  Bytes file = meterFile("QT-LOAD", 3);
  // The file lies outside the program folder, so loading depends on the full path the client
  // sends.
  fs::path path = dir_ / "elsewhere.qel";
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()),
                                              static_cast<std::streamsize>(file.size()));
  // Not a ".qel" file: refused, nobody is told.
  a->send(encodeLoadQelFile((folder_ / "com.corvel.qel.keys").string()));
  EXPECT_TRUE(b->quiet(300));

  a->send(encodeLoadQelFile(path.string()));
  for (TestClient* c : {a.get(), b.get()}) {
    auto f = c->readUntil(kClientCmmdMeterAttach);
    ASSERT_TRUE(f);
    // Still the first reference: the refused file above has not used one up.
    EXPECT_EQ(f->u16(0), 0xC000);
  }
  // The client that did not ask for the load can read the meter too.
  EXPECT_EQ(readAll(*b, 0xC000), file);
  a->send(encodeDetachQelFile(0xC000));
  for (TestClient* c : {a.get(), b.get()}) {
    auto f = c->readUntil(kClientCmmdMeterDetach);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->u16(0), 0xC000);
  }
}

TEST_F(ServerProgram, ASavedReadReplaysIdenticallyInAFreshServer) {
  Bytes file = meterFile("QT/../SAVE", 12);  // a serial that must not leave the folder
  fs::path src = dir_ / "in.qel";
  std::ofstream(src, std::ios::binary).write(reinterpret_cast<const char*>(file.data()),
                                             static_cast<std::streamsize>(file.size()));
  start(folder_, {"console", "-f", src.string()});
  uint16_t port = publishedPort(folder_);
  ASSERT_NE(port, 0);
  auto c = login(port);
  c->send(encodeSaveQelFile(kSaveQelNow));
  fs::path saved;
  for (int i = 0; i < 300 && saved.empty(); ++i) {
    // The prefs end in ".qel" as well, so names beginning with "com.corvel.qel" are passed over;
    // rfind with position 0 tests just the beginning. A half-written save ends in a random suffix
    // instead and does not match.
    for (auto& e : fs::directory_iterator(folder_))
      if (e.path().extension() == ".qel" && e.path().filename().string().rfind("com.corvel.qel", 0) != 0)
        saved = e.path();
    std::this_thread::sleep_for(10ms);
  }
  ASSERT_FALSE(saved.empty());
  EXPECT_EQ(saved.parent_path(), folder_);

  // The first server is still running, so the replay needs a folder, a lock and a port of its own.
  // Neither start names a port; each server is asked for the one it published.
  fs::path second = makeProgramFolder("replay");
  start(second, {"console", "-f", saved.string()});
  uint16_t port2 = publishedPort(second);
  ASSERT_NE(port2, 0);
  auto r = login(port2);
  std::ifstream log(second / "server.out");
  EXPECT_EQ(readAll(*r, 0xC000), file) << std::string((std::istreambuf_iterator<char>(log)), {});
}

TEST_F(ServerProgram, TakenPortMovesUpAndThePrefsKeepTheIdentity) {
  // Hold a port: the server takes the next one and publishes it.
  int err = 0;
  const char* step = "";
  int held = -1;
  uint16_t base = 0;
  // Looks for a free port from a start that depends on the pid: pid 12345 gives 23345, then 23352
  // and so on. When the loop ends with a socket, base is the port it holds.
  for (uint16_t p = 23000 + static_cast<uint16_t>(getpid() % 2000); p < 30000 && held < 0; p += 7) {
    held = platform::net::listenLoopback(p, 1, &err, &step);
    base = p;
  }
  ASSERT_GE(held, 0);
  pid_t pid = start(folder_, {"-p" + std::to_string(base)});
  uint16_t port = publishedPort(folder_);
  // Not base + 1 exactly, as that port may be taken as well.
  EXPECT_GT(port, base);
  QelServerPrefs first = prefsOf(folder_);
  EXPECT_EQ(first.initialTcpPort, 5327);
  EXPECT_EQ(first.uuid.size(), 36u);
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  // The server has been waited for, and its pid may be given to another process; TearDown must not
  // signal it.
  pids_.clear();
  platform::net::closeSocket(held);

  // A second start keeps the identity (and starts from the prefs' port).
  fs::remove(folder_ / "server.out");
  start(folder_, {"console"});
  // Until the second server writes its prefs they show the first one's port. The wait ends at a
  // change or after about 3 seconds, so binding the same port again is no failure.
  for (int i = 0; i < 300 && prefsOf(folder_).tcpPort == static_cast<int32_t>(port); ++i)
    std::this_thread::sleep_for(10ms);
  EXPECT_NE(publishedPort(folder_), 0);
  EXPECT_EQ(prefsOf(folder_).uuid, first.uuid);
}

TEST_F(ServerProgram, DamagedOrReadOnlyPrefsDoNotStopTheServer) {
  {
    std::ofstream f(folder_ / "com.corvel.qel.qel", std::ios::binary);
    // Each line is broken in its own way: flags that are no number, a negative port, a name
    // without a value, and raw bytes.
    f << "Flags zz\r\ntcpPort -5\r\nQelUUID\r\n\x01\x02garbage";
  }
  pid_t pid = start(folder_, {"console", "-p6300"});
  uint16_t port = publishedPort(folder_);
  ASSERT_NE(port, 0);
  EXPECT_TRUE(login(port));
  EXPECT_EQ(prefsOf(folder_).flags, 0u);
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  pids_.clear();

  if (geteuid() == 0) GTEST_SKIP() << "root writes read-only files";
  QelServerPrefs kept = prefsOf(folder_);
  chmod((folder_ / "com.corvel.qel.qel").c_str(), 0444);
  // The old log holds the first server's port line, which loggedPort() could return before the new
  // child has reopened the file.
  fs::remove(folder_ / "server.out");
  start(folder_, {"console"});
  uint16_t now = loggedPort(folder_);
  ASSERT_NE(now, 0);
  EXPECT_TRUE(login(now));
  EXPECT_EQ(prefsOf(folder_).uuid, kept.uuid);
}

TEST_F(ServerProgram, SensorTesterModeKeepsTheServersSettings) {
  {
    std::ofstream f(folder_ / "com.corvel.qel.qel", std::ios::binary);
    f << "initialTcpPort 5327\r\r\ntcpPort 5400\r\r\ndisableStereo 1\r\r\ndisableStrip 0\r\r\nFlags 4\r\r\n"
         "QelUUID 0a1b2c3d-0000-4000-8000-00000000abcd\r\r\n";
    // The closing zero byte needs put(), because << stops before the end of a C string.
    f.put('\0');
  }
  start(folder_, {"console", "-s", "-p6400"});
  // The prefs already hold port 5400 from the text above, and publishedPort() would return that at
  // once. The log names the port really bound.
  uint16_t port = loggedPort(folder_);
  ASSERT_GE(port, 6400);
  for (int i = 0; i < 300 && prefsOf(folder_).tcpPort != port; ++i) std::this_thread::sleep_for(10ms);
  QelServerPrefs p = prefsOf(folder_);
  EXPECT_EQ(p.tcpPort, port);
  EXPECT_EQ(p.flags, 4u);
  EXPECT_EQ(p.disableStereo, 1);
  EXPECT_EQ(p.uuid, "0a1b2c3d-0000-4000-8000-00000000abcd");
}

TEST_F(ServerProgram, WhatAKilledRewriteLeftIsRemovedAtStart) {
  // The hidden temporary files of the server's atomic writes, as a kill in
  // the middle of rewriting the prefs, the keys or a saved read leaves them.
  const std::vector<std::string> leftOvers = {".com.corvel.qel.qel.Ab12Cd", ".com.corvel.qel.keys.x9Y8z7",
                                              ".com.corvel.qel.quintara.000000", ".QT-1.qel.QwErTy"};
  // What only looks like them stays.
  const std::vector<std::string> others = {"com.corvel.qel.qel.Ab12Cd", ".com.corvel.qel.qel.short",
                                           ".notes.txt.Ab12Cd", ".com.corvel.qel.qel.Ab-2Cd"};
  for (const auto& name : leftOvers) std::ofstream(folder_ / name) << "half";
  // Each name misses in one point: no leading dot, a suffix of five characters instead of six, a
  // file that is not the server's, and a hyphen in the suffix.
  for (const auto& name : others) std::ofstream(folder_ / name) << "keep";
  // The names of this directory and of the link below fit the pattern, but neither is a regular
  // file, so both must stay.
  fs::create_directory(folder_ / ".com.corvel.qel.qel.Dir123");
  fs::create_symlink(folder_ / "com.corvel.qel.qel.Ab12Cd", folder_ / ".com.corvel.qel.qel.Lnk123");

  start(folder_, {"console", "-p6500"});
  ASSERT_NE(publishedPort(folder_), 0);
  for (const auto& name : leftOvers) EXPECT_FALSE(fs::exists(folder_ / name)) << name;
  for (const auto& name : others) EXPECT_TRUE(fs::exists(folder_ / name)) << name;
  EXPECT_TRUE(fs::is_directory(folder_ / ".com.corvel.qel.qel.Dir123"));
  EXPECT_TRUE(fs::is_symlink(folder_ / ".com.corvel.qel.qel.Lnk123"));
}
