/*
 * Checks the helpers shared by the server code: logging and its queued writer, strings, files,
 * locks, identity values and timers. Log tests compare what a capture object or a collecting sink
 * received, and the threaded ones check order within each thread, not between threads. Most timer
 * tests advance a manual clock, so they need no waiting; the last two use real time because they
 * depend on a callback running while the test goes on. The timer service and the desktop opener
 * are set for the whole process, so tests that replace them set them again when done.
 */
#include "server/common/qel_common.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/debug_output.h"
#include "platform/process.h"
#include "platform/timer_service.h"
#include "server/common/qel_log_writer.h"
#include "server/common/tests/test_support.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// ---------------------------------------------------------------------------
// Log


TEST(QelLog, WritesEachLineWithItsPrefixInOneCallAtEveryLevel) {
  LogCapture cap;
  qelLog(0, "detail %d\n", 7);
  qelLog(1, "notable\n");
  // debug() returns lines with the program's prefix, while lines(), used in later tests, returns
  // them without it.
  EXPECT_EQ(cap.debug(), (std::vector<std::string> {"qelcommon_tests: detail 7\n", "qelcommon_tests: notable\n"}));
  EXPECT_TRUE(cap.console().empty());  // no echo unless the server asks
}

TEST(QelLog, LongLineIsCutToTheBufferSize) {
  LogCapture cap;
  std::string text(9000, 'x');
  // Marks the cut: index 8191 holds the last character kept and index 8192 the first one dropped,
  // so the line must be 8192 long and end in 'y'.
  text[8191] = 'y';
  text[8192] = 'z';
  qelLog(1, "%s", text.c_str());
  auto d = cap.lines();
  ASSERT_EQ(d.size(), 1u);
  ASSERT_EQ(d[0].size(), 8192u);
  EXPECT_EQ(d[0].back(), 'y');
}

TEST(QelLog, ServerEchoesTheTextOnTheConsole) {
  LogCapture cap;
  setQelLogConsoleEcho(true);
  qelLog(1, "echoed\n");
  // The console gets the bare text; only the debug output carries the prefix.
  EXPECT_EQ(cap.console(), (std::vector<std::string> {"echoed\n"}));
  EXPECT_EQ(cap.debug(), (std::vector<std::string> {"qelcommon_tests: echoed\n"}));
}

TEST(QelLog, LinesFromManyThreadsStayWholeAndInTheirThreadsOrder) {
  LogCapture cap;
  constexpr int kThreads = 8, kLines = 200;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([t] {
      for (int i = 0; i < kLines; ++i) qelLog(0, "thread %d line %d\n", t, i);
    });
  for (auto& th : threads) th.join();
  auto d = cap.debug();
  ASSERT_EQ(d.size(), static_cast<size_t>(kThreads * kLines));
  // Holds for each thread the line number expected next. Threads may interleave freely, but a
  // lost, repeated or swapped line breaks the count of its own thread.
  std::vector<int> next(kThreads, 0);
  for (const std::string& line : d) {
    int t = -1, i = -1;
    ASSERT_EQ(std::sscanf(line.c_str(), "qelcommon_tests: thread %d line %d\n", &t, &i), 2) << line;
    ASSERT_TRUE(t >= 0 && t < kThreads);
    // sscanf ignores whatever follows the last number, so the line is built again and compared as
    // a whole to catch two lines run together.
    EXPECT_EQ(line, "qelcommon_tests: thread " + std::to_string(t) + " line " + std::to_string(i) + "\n");
    EXPECT_EQ(i, next[static_cast<size_t>(t)]++);
  }
}

TEST(QelLog, AHoldKeepsItsThreadsLinesUntilReleasedAndDropsThemOtherwise) {
  // Each case logs "line 1".."line 5" under a hold whose release turns true
  // before the given line (0: never), keeping at most maxLines.
  struct Case {
    // Shown when a case fails, since the loop runs them all through the same checks.
    const char* name;
    int releasedAt;
    size_t maxLines;
    std::vector<std::string> expected;  // what the log holds after the hold's end
  } cases[] = {
      {"released on the way", 3, 32, {"line 1\n", "line 2\n", "line 3\n", "line 4\n", "line 5\n"}},
      {"never released", 0, 32, {}},
      {"released after the last line", 6, 32, {"line 1\n", "line 2\n", "line 3\n", "line 4\n", "line 5\n"}},
      {"more lines than kept", 5, 2, {"line 1\n", "line 2\n", "(2 more lines held back and left out)\n", "line 5\n"}},
  };
  for (const Case& c : cases) {
    LogCapture cap;
    int next = 1;
    {
      QelLogHold hold([&] { return c.releasedAt != 0 && next >= c.releasedAt; }, c.maxLines);
      // The loop ends with next at 6. A release at 6 therefore turns true only after the last
      // line, and the lines must still be written when the hold ends.
      for (; next <= 5; ++next) {
        qelLog(0, "line %d\n", next);
        // Another thread's lines are not held.
        if (next == 1) std::thread([] { qelLog(1, "other\n"); }).join();
      }
    }
    // Once the hold is gone, this thread's lines go straight to the log again.
    qelLog(0, "after\n");
    std::vector<std::string> expected = {"other\n"};
    expected.insert(expected.end(), c.expected.begin(), c.expected.end());
    expected.push_back("after\n");
    EXPECT_EQ(cap.lines(), expected) << c.name;
  }
}

TEST_F(TempDir, WithoutAHandlerLinesReachStandardErrorWholeOnceFlushed) {
  fs::path file = dir_ / "stderr";
  // Keeps the real standard error so that it can be put back afterwards.
  int saved = dup(STDERR_FILENO);
  int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(fd, 0);
  // Sends out lines queued earlier while standard error is still the old one; otherwise they could
  // end up in the file.
  flushQelLog();
  dup2(fd, STDERR_FILENO);
  // Descriptor 2 now refers to the file as well, so this one is no longer needed.
  close(fd);
  qelLog(0, "first %d\n", 1);
  qelLog(1, "second\n");
  // Must come before standard error is restored, or queued lines could miss the file.
  flushQelLog();
  dup2(saved, STDERR_FILENO);
  close(saved);
  std::ifstream in(file);
  std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(text, "qelcommon_tests: first 1\nqelcommon_tests: second\n");
}

// A sink that keeps what it is given, one entry a call.
class CollectingSink {
 public:
  // The function returned keeps a pointer to this object, so the collector must outlive the
  // writer; the tests declare it first for that reason. The delay passes before the lock is taken,
  // so a slow sink does not hold up calls().
  QelLogWriter::Sink sink(std::chrono::microseconds delay = {}) {
    return [this, delay](std::string_view text) {
      std::this_thread::sleep_for(delay);
      std::lock_guard<std::mutex> g(m_);
      calls_.emplace_back(text);
    };
  }
  // Returns a copy made under the lock, since the sink may be adding entries from another thread.
  std::vector<std::string> calls() {
    std::lock_guard<std::mutex> g(m_);
    return calls_;
  }
  // Joins the calls, because how lines are grouped into calls depends on timing and only the text
  // as a whole can be compared.
  std::string text() {
    std::string all;
    for (const std::string& c : calls()) all += c;
    return all;
  }

 private:
  std::mutex m_;
  std::vector<std::string> calls_;
};

TEST(QelLogWriter, LinesFromManyThreadsArriveWholeInEachThreadsOrderAndNoneIsDropped) {
  CollectingSink out;
  constexpr int kThreads = 8, kLines = 300;
  {
    // A small queue and a slow sink: writing threads must wait for room.
    QelLogWriter writer(out.sink(std::chrono::microseconds(200)), 256);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
      threads.emplace_back([&writer, t] {
        for (int i = 0; i < kLines; ++i) writer.write("thread " + std::to_string(t) + " line " + std::to_string(i) + "\n");
      });
    for (auto& th : threads) th.join();
    // Everything must have reached the sink before its calls are counted.
    writer.flush();
    // The 2400 lines must take fewer than 2400 calls, so at least one call carried several lines.
    EXPECT_LT(out.calls().size(), static_cast<size_t>(kThreads * kLines));  // lines go out together
  }
  std::vector<int> next(kThreads, 0);
  std::istringstream lines(out.text());
  std::string line;
  int count = 0;
  while (std::getline(lines, line)) {
    int t = -1, i = -1;
    ASSERT_EQ(std::sscanf(line.c_str(), "thread %d line %d", &t, &i), 2) << line;
    // The scan above accepts extra text after the number; comparing the whole line does not.
    ASSERT_EQ(line, "thread " + std::to_string(t) + " line " + std::to_string(i)) << line;
    ASSERT_TRUE(t >= 0 && t < kThreads);
    EXPECT_EQ(i, next[static_cast<size_t>(t)]++);
    ++count;
  }
  // The order check alone would not notice a thread whose last lines are missing, so the total is
  // compared too.
  EXPECT_EQ(count, kThreads * kLines);
}

TEST(QelLogWriter, FlushAndTheEndWriteEverythingQueued) {
  CollectingSink out;
  // 101 bytes with the line end, against a size of 64 given to the writer: the line must be
  // neither cut nor overtaken by its neighbours.
  const std::string longLine = std::string(100, 'L') + "\n";  // longer than a thread's ring holds
  {
    QelLogWriter writer(out.sink(), 64);
    writer.write("one\n");
    writer.write(longLine);
    writer.write("two\n");
    writer.flush();
    EXPECT_EQ(out.text(), "one\n" + longLine + "two\n");
    // No flush follows, so this line depends on the writer's destructor to send it out.
    writer.write("last\n");
  }
  EXPECT_EQ(out.text(), "one\n" + longLine + "two\n" + "last\n");
}

TEST(QelLogWriter, LinesOfThreadsThatEndedAreAllWritten) {
  CollectingSink out;
  // 50 rounds of 4 threads with 20 lines each make 4000 lines from 200 short-lived threads.
  constexpr int kRounds = 50, kThreads = 4, kLines = 20;
  {
    QelLogWriter writer(out.sink(), 128);
    // Threads come and go, as connections do; each ends right after its
    // last line, while the writer may be taking its ring.
    for (int round = 0; round < kRounds; ++round) {
      std::vector<std::thread> threads;
      for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&writer] {
          for (int i = 0; i < kLines; ++i) writer.write("line " + std::to_string(i) + "\n");
        });
      for (auto& th : threads) th.join();
    }
    // Every writing thread has been joined by now, so the flush covers all their lines.
    writer.flush();
    std::string text = out.text();
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), kRounds * kThreads * kLines);
  }
  // A writer made after the first one at the same place gets rings of its own.
  CollectingSink second;
  {
    // This writer uses the default size and is ended without a flush.
    QelLogWriter writer(second.sink());
    writer.write("again\n");
  }
  EXPECT_EQ(second.text(), "again\n");
}

TEST(QelLog, PrefixIsTheFileNameWithoutExtension) {
  struct Case {
    const char* path;
    const char* prefix;
  } cases[] = {
      {"/opt/qel/winQelServer", "winQelServer: "},
      {"/opt/qel/zrvlaunchd.bin", "zrvlaunchd: "},
      {"/a.b/c.d.e", "c.d: "},
      {"noslash", "unknown"},
      {nullptr, "unknown"},
  };
  // Only the last extension goes, so "c.d.e" gives "c.d", and dots in folder names do not count. A
  // path without a slash or a null path gives "unknown", without the colon and space.
  for (const auto& c : cases) {
    char out[300];
    buildLogPrefix(c.path, out, sizeof out);
    EXPECT_STREQ(out, c.prefix) << (c.path ? c.path : "null");
  }
  // The prefix used for real lines comes from this test program's own name.
  EXPECT_STREQ(logPrefix(), "qelcommon_tests: ");
}

// ---------------------------------------------------------------------------
// Strings

TEST(QelStrings, CopyStringBoundsAndTerminates) {
  char dest[8];
  // Filling with a known letter makes each byte the copy writes visible, and each it leaves alone.
  std::memset(dest, 'Q', sizeof dest);
  // The size counts the terminator, so 4 leaves room for three characters.
  copyString(dest, "sixchr", 4);
  EXPECT_STREQ(dest, "six");
  EXPECT_EQ(dest[4], 'Q');  // nothing written past size

  std::memset(dest, 'Q', sizeof dest);
  copyString(dest, "ab", 6);
  // Compared with an explicit length, because a plain C string comparison would stop at the first
  // zero and miss the padding.
  EXPECT_EQ(std::string(dest, 6), std::string("ab\0\0\0\0", 6));  // zero padded

  std::memset(dest, 'Q', sizeof dest);
  // A null source acts like an empty string: all 3 bytes become zero.
  copyString(dest, nullptr, 3);
  EXPECT_EQ(std::string(dest, 3), std::string("\0\0\0", 3));
  copyString(dest, "x", 0);  // no room: nothing happens
  copyString(nullptr, "x", 4);
}

TEST(QelStrings, StripLineEndCutsAtTheFirstCrOrLf) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"CMD OK\r\nrest", "CMD OK"}, {"line\nmore\r", "line"}, {"no line end", "no line end"},
      {"\r\n", ""},                 {"", ""},
  };
  for (const auto& c : cases) {
    std::string s = c.in;
    // The line end is cut inside the buffer, so each case is copied into writable memory; string
    // literals must not be changed.
    std::vector<char> buf(s.begin(), s.end());
    buf.push_back('\0');
    EXPECT_STREQ(stripLineEnd(buf.data()), c.out);
  }
  EXPECT_EQ(stripLineEnd(nullptr), nullptr);
}

// ---------------------------------------------------------------------------
// Files


TEST_F(TempDir, ReadFileReturnsContentsWithTerminator) {
  LogCapture cap;
  fs::path p = dir_ / "data.bin";
  // The explicit length keeps the zero byte in the middle as part of the content; without it the
  // string would end after "ab".
  std::string content("ab\0cd", 5);
  std::ofstream(p, std::ios::binary) << content;
  int64_t len = 0;
  char* buf = readFile(p.c_str(), &len);
  ASSERT_NE(buf, nullptr);
  EXPECT_EQ(len, 5);
  EXPECT_EQ(std::string(buf, 5), content);
  // The terminator lies behind the counted length, so the buffer holds one byte more than len
  // says.
  EXPECT_EQ(buf[5], '\0');
  QelFree(buf);

  fs::path empty = dir_ / "empty";
  std::ofstream(empty).close();
  // An empty file is a success with a buffer and length 0, unlike a failure, which gives null and
  // -1.
  buf = readFile(empty.c_str(), &len);
  ASSERT_NE(buf, nullptr);
  EXPECT_EQ(len, 0);
  EXPECT_EQ(buf[0], '\0');
  QelFree(buf);
}

TEST_F(TempDir, ReadFileFailuresSetLengthMinusOneAndLog) {
  LogCapture cap;
  // Starts at a value no outcome here produces, so the -1 must have been written by the call.
  int64_t len = 99;
  EXPECT_EQ(readFile((dir_ / "missing").c_str(), &len), nullptr);
  EXPECT_EQ(len, -1);
  auto d = cap.lines();
  ASSERT_FALSE(d.empty());
  EXPECT_EQ(d.back(), "unable to open " + (dir_ / "missing").string() + "\n");

  len = 99;
  EXPECT_EQ(readFile(dir_.c_str(), &len), nullptr);  // a folder is not a file
  EXPECT_EQ(len, -1);

  // The file does not exist either, yet the reason logged is the missing length pointer.
  EXPECT_EQ(readFile((dir_ / "x").c_str(), nullptr), nullptr);
  EXPECT_EQ(cap.lines().back(), "readFile: error len ptr is NULL\n");
}

TEST_F(TempDir, FileExistsAndModuleDirectory) {
  fs::path p = dir_ / "f";
  EXPECT_FALSE(fileExists(p.c_str()));
  std::ofstream(p) << "1";
  EXPECT_TRUE(fileExists(p.c_str()));
  EXPECT_EQ(std::string(moduleDirectory()), platform::programDirectory());
}

TEST_F(TempDir, ShellOpenOpensUtf8PathsAndRefusesWhatItCannotOpen) {
  LogCapture cap;
  fs::path record = dir_ / "opened";
  fs::path opener = dir_ / "opener.sh";
  {
    std::ofstream f(opener);
    // The script writes its first argument without a line end, so the record must equal the path
    // exactly.
    f << "#!/bin/sh\nprintf '%s' \"$1\" > '" << record.string() << "'\n";
  }
  fs::permissions(opener, fs::perms::owner_all);
  platform::setDesktopOpener(opener.string());

  fs::path doc = dir_ / "Blutzucker-Übersicht.pdf";
  std::ofstream(doc) << "x";
  EXPECT_TRUE(shellOpen(doc.c_str()));
  std::ifstream f(record);
  std::string got((std::istreambuf_iterator<char>(f)), {});
  EXPECT_EQ(got, doc.string());

  // Counting from here shows that the failed call logs exactly one line.
  size_t before = cap.lines().size();
  EXPECT_FALSE(shellOpen((dir_ / "missing.pdf").c_str()));
  auto d = cap.lines();
  ASSERT_EQ(d.size(), before + 1);
  EXPECT_EQ(d.back(), "ShellExecute using " + (dir_ / "missing.pdf").string() + " failed.\n");

  EXPECT_FALSE(shellOpen(("/" + std::string(300, 'a')).c_str()));  // beyond 260 units
  EXPECT_FALSE(shellOpen("/tmp/\xff\xfe"));                         // not UTF-8
  // The opener is set for the whole process, so later code must not be left with this test's
  // script.
  platform::setDesktopOpener("xdg-open");
}

// ---------------------------------------------------------------------------
// Locks and identity

TEST(QelLocks, MissingLockIsAcceptedAndLocksAreRecursive) {
  // Entering and leaving a null lock do nothing, while trying to enter one reports failure.
  enterLock(nullptr);
  leaveLock(nullptr);
  EXPECT_FALSE(tryEnterLock(nullptr));
  deleteLock(nullptr);

  QelLock* lock = createLock();
  ASSERT_NE(lock, nullptr);
  enterLock(lock);
  EXPECT_TRUE(tryEnterLock(lock));  // same thread re-enters
  // Undoes only the second entry; the first still holds the lock, which is why the other thread
  // must be refused.
  leaveLock(lock);
  // Starts as true, so only a real refusal can make the check pass. The attempt needs another
  // thread, as this one may always enter again.
  bool otherGot = true;
  std::thread([&] { otherGot = tryEnterLock(lock); }).join();
  EXPECT_FALSE(otherGot);
  leaveLock(lock);
  deleteLock(lock);

  int32_t counter = 2;
  // The result is the value after subtracting, so 2 gives 1 and then 0.
  EXPECT_EQ(atomicDecrement(&counter), 1);
  EXPECT_EQ(atomicDecrement(&counter), 0);
}

TEST(QelIdentity, UuidIsRandomVersion4AndTimeStampHasItsShape) {
  uint8_t a[16], b[16];
  // Each value is copied before the next call, so the comparison holds even if both calls return
  // the same storage.
  std::memcpy(a, createQelUUID(), 16);
  std::memcpy(b, createQelUUID(), 16);
  EXPECT_NE(std::memcmp(a, b, 16), 0);
  // A UUID keeps its version in the high half of byte 6 and its variant, binary 10, in the top two
  // bits of byte 8.
  EXPECT_EQ(a[6] >> 4, 4);
  EXPECT_EQ(a[8] & 0xC0, 0x80);

  std::string ts = formatTimeStamp();
  // Two digits each for hours, minutes and seconds, three for milliseconds and three separators
  // make 12 characters.
  ASSERT_EQ(ts.size(), 12u);
  EXPECT_EQ(ts[2], ':');
  EXPECT_EQ(ts[5], ':');
  EXPECT_EQ(ts[8], '.');

  QelDateTime dt {};
  getLocalDateTime(&dt);
  EXPECT_GE(dt.year, 2024);
  EXPECT_GE(dt.month, 1);
  EXPECT_LE(dt.month, 12);
  getLocalDateTime(nullptr);
}

// ---------------------------------------------------------------------------
// Timers

struct TimerLog {
  // Guards the calls, since a real timer may run its callback on another thread while the test is
  // counting.
  std::mutex m;
  std::vector<std::pair<QelTimer*, void*>> calls;
  QelTimer* deleteOnCall = nullptr;
  size_t count() {
    std::lock_guard<std::mutex> g(m);
    return calls.size();
  }
};

// The user value is the log itself, which lets a test check that the pointer comes back unchanged.
void recordCall(QelTimer* t, void* user) {
  auto* log = static_cast<TimerLog*>(user);
  std::lock_guard<std::mutex> g(log->m);
  log->calls.emplace_back(t, user);
}

// Records first, so the call is counted before the timer is deleted from inside its own callback.
void deleteSelf(QelTimer* t, void* user) {
  recordCall(t, user);
  deleteTimer(t);
}

class ManualTimers : public ::testing::Test {
 protected:
  void SetUp() override { platform::setTimerService(&clock_); }
  // Runs before the fixture's members are destroyed, so the timer service never refers to a clock
  // that is gone.
  void TearDown() override { platform::setTimerService(nullptr); }
  platform::ManualTimerService clock_;
};

TEST_F(ManualTimers, OneShotCallsOnceWithRecordAndValue) {
  TimerLog log;
  QelTimer* t = createTimer(100, false, recordCall, &log);
  ASSERT_NE(t, nullptr);
  // 99 and then 1 more pin the due time to exactly 100: not early, and not one step late.
  clock_.advance(99);
  EXPECT_EQ(log.count(), 0u);
  clock_.advance(1);
  ASSERT_EQ(log.count(), 1u);
  EXPECT_EQ(log.calls[0].first, t);
  EXPECT_EQ(log.calls[0].second, &log);
  clock_.advance(1000);
  EXPECT_EQ(log.count(), 1u);
  deleteTimer(t);  // after it fired: still a valid record to delete
}

TEST_F(ManualTimers, PeriodicCallsEveryDueTimeUntilDeleted) {
  TimerLog log;
  QelTimer* t = createTimer(100, true, recordCall, &log);
  // One step covers the due times 100, 200 and 300; the next, at 400, is not reached.
  clock_.advance(350);
  EXPECT_EQ(log.count(), 3u);
  deleteTimer(t);
  clock_.advance(1000);
  EXPECT_EQ(log.count(), 3u);
  EXPECT_EQ(clock_.pending(), 0u);
}

TEST_F(ManualTimers, CallbackMayDeleteItsOwnTimer) {
  TimerLog log;
  // The record is not kept here, because the callback deletes it.
  createTimer(50, true, deleteSelf, &log);
  // Ten due times fit into 500, so a single call shows that the deletion stopped the rest.
  clock_.advance(500);
  EXPECT_EQ(log.count(), 1u);
  EXPECT_EQ(clock_.pending(), 0u);
}

TEST_F(ManualTimers, NullCallbackIsAllowed) {
  QelTimer* t = createTimer(10, true, nullptr, nullptr);
  ASSERT_NE(t, nullptr);
  clock_.advance(100);  // fires ten times without a callback to call
  // A periodic timer stays scheduled even without a callback, until it is deleted.
  EXPECT_EQ(clock_.pending(), 1u);
  deleteTimer(t);
  EXPECT_EQ(clock_.pending(), 0u);
}

TEST(RealTimers, OneShotFiresAbout100msLater) {
  TimerLog log;
  auto start = std::chrono::steady_clock::now();
  QelTimer* t = createTimer(100, false, recordCall, &log);
  // Polls for at least 1.5 seconds before giving up, so a busy machine may fire late without
  // failing the test.
  for (int i = 0; i < 300 && log.count() == 0; ++i) std::this_thread::sleep_for(5ms);
  EXPECT_EQ(log.count(), 1u);
  // Only the lower bound is checked; the start was taken before the timer was made, so a shorter
  // time means it fired early.
  EXPECT_GE(std::chrono::steady_clock::now() - start, 100ms);
  deleteTimer(t);
}

// The flags are atomic because the callback sets and reads them while the test thread does the
// same.
struct BlockingUser {
  std::atomic<bool> inside {false};
  std::atomic<bool> release {false};
  std::atomic<bool> sawRecord {false};
  QelTimer* expected = nullptr;
};

// Stays inside the callback until the test sets release, which gives the test a sure moment at
// which to delete the running timer.
void blockingCallback(QelTimer* t, void* user) {
  auto* u = static_cast<BlockingUser*>(user);
  u->inside = true;
  while (!u->release) std::this_thread::sleep_for(1ms);
  // The record is still readable although deleteTimer ran meanwhile.
  u->sawRecord = (t == u->expected);
}

TEST(RealTimers, DeleteWhileRunningDoesNotWaitAndKeepsTheRecord) {
  BlockingUser user;
  QelTimer* t = createTimer(1, false, blockingCallback, &user);
  // The callback may already be running, but it reads this field only after release is set further
  // down.
  user.expected = t;
  for (int i = 0; i < 1000 && !user.inside; ++i) std::this_thread::sleep_for(1ms);
  ASSERT_TRUE(user.inside);
  auto before = std::chrono::steady_clock::now();
  deleteTimer(t);
  // The callback cannot return before release is set, so a deleteTimer that waited for it would
  // never come back.
  EXPECT_LT(std::chrono::steady_clock::now() - before, 100ms);
  user.release = true;
  // user lives on this stack, so the test must not go on until the callback has made its last use
  // of it.
  for (int i = 0; i < 1000 && !user.sawRecord; ++i) std::this_thread::sleep_for(1ms);
  EXPECT_TRUE(user.sawRecord);
  std::this_thread::sleep_for(20ms);  // the record is freed after the callback
}
