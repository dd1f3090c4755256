/*
 * Gives the server and its clients small C-style helpers for locks, counters, timers, time stamps,
 * strings, files and memory. Most of them accept null and report failure through the return value,
 * often with a log line, instead of throwing. Several return text or bytes held in thread-local
 * storage, which the next call on the same thread overwrites. Timers are the one part with shared
 * ownership: the record is reference counted between the caller and the timer service.
 */
#include "server/common/qel_common.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "platform/atomic_file.h"
#include "platform/local_time.h"
#include "platform/process.h"
#include "platform/random.h"
#include "platform/sys_error.h"
#include "platform/timer_service.h"

// ---------------------------------------------------------------------------
// Locks

struct QelLock {
  std::recursive_mutex mutex;
};

QelLock* createLock() { return new (std::nothrow) QelLock; }

void deleteLock(QelLock* lock) { delete lock; }

// The mutex is recursive, so a thread may enter again while it holds the lock, but it must leave
// once for each successful enter or tryEnterLock.
void enterLock(QelLock* lock) {
  if (lock) lock->mutex.lock();
}

void leaveLock(QelLock* lock) {
  if (lock) lock->mutex.unlock();
}

bool tryEnterLock(QelLock* lock) { return lock && lock->mutex.try_lock(); }

int32_t atomicDecrement(int32_t* counter) {
  // fetch_sub returns the old value, so the extra - 1 gives the new one: a counter at 1 returns 0,
  // which tells exactly one caller that it dropped the last count.
  return std::atomic_ref<int32_t>(*counter).fetch_sub(1, std::memory_order_acq_rel) - 1;
}

int32_t atomicIncrement(int32_t* counter) {
  return std::atomic_ref<int32_t>(*counter).fetch_add(1, std::memory_order_acq_rel) + 1;
}

// ---------------------------------------------------------------------------
// Timers
//
// A record has two references: its owner's, given back by deleteTimer, and
// the scheduled callback's, given back when the timer service drops the
// callback (after cancellation or the last one-shot run, never while it
// runs). The record is freed when both are gone, so neither a late
// deleteTimer of a one-shot timer nor a callback still running after
// deleteTimer meets a freed record.

struct QelTimer {
  platform::TimerService* service = nullptr;
  platform::TimerService::Id id = 0;
  QelTimerCallback callback = nullptr;
  void* user = nullptr;
  std::atomic<int> refs {2};
};

namespace {

void releaseTimer(QelTimer* t) {
  // An old value of 1 means this was the last reference. The acquire-release order makes the other
  // holder's writes visible before the delete.
  if (t->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete t;
}

// Owns the callback's reference; copies of the callback share it.
struct TimerRef {
  explicit TimerRef(QelTimer* t) : timer(t) {}
  ~TimerRef() { releaseTimer(timer); }
  QelTimer* timer;
};

void timerCallback(QelTimer* t) {
  if (t->callback) t->callback(t, t->user);
}

}  // namespace

QelTimer* createTimer(uint32_t dueMs, bool periodic, QelTimerCallback callback, void* user) {
  auto* t = new (std::nothrow) QelTimer;
  if (!t) {
    qelLog(1, "CreateTimerQueue failed (%d)\n", ENOMEM);
    return nullptr;
  }
  t->callback = callback;
  t->user = user;
  t->service = &platform::timerService();
  try {
    auto ref = std::make_shared<TimerRef>(t);
    // The lambda holds the shared TimerRef, so the record lives as long as the service keeps any
    // copy of the callback. A period of 0 asks for a single run.
    t->id = t->service->schedule(dueMs, periodic ? dueMs : 0, [ref] { timerCallback(ref->timer); });
  } catch (const std::exception&) {
    t->id = 0;
  }
  if (t->id == 0) {
    // The callback's reference went with the failed schedule (or was never
    // taken when make_shared threw); drop whatever remains.
    qelLog(1, "CreateTimerQueueTimer failed (%d)\n", EAGAIN);
    // If make_shared threw, no TimerRef existed and refs is still 2, so both references are
    // dropped here. If scheduling failed, the TimerRef has already dropped one, leaving only the
    // owner's.
    if (t->refs.load() == 2) releaseTimer(t);
    releaseTimer(t);
    return nullptr;
  }
  return t;
}

void deleteTimer(QelTimer* timer) {
  if (!timer) return;
  if (timer->service && timer->id != 0) timer->service->cancel(timer->id);
  releaseTimer(timer);
}

void sleepMs(uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// ---------------------------------------------------------------------------
// Identity and time

const uint8_t* createQelUUID() {
  thread_local uint8_t bytes[16];
  if (!platform::randomBytes(bytes, sizeof bytes)) {
    // The kernel source does not fail on a running system; fall back to the
    // clock so the identity is at least not constant.
    uint64_t now = static_cast<uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
    // Bytes 8 to 15 reuse the same clock bytes as 0 to 7; the XOR with i * 37 makes the two halves
    // differ.
    for (int i = 0; i < 16; ++i) bytes[i] = static_cast<uint8_t>(now >> ((i % 8) * 8)) ^ static_cast<uint8_t>(i * 37);
  }
  bytes[6] = static_cast<uint8_t>((bytes[6] & 0x0F) | 0x40);  // version 4
  bytes[8] = static_cast<uint8_t>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
  return bytes;
}

const char* formatTimeStamp() {
  thread_local char text[16];
  platform::LocalTime t = platform::localNow();
  std::snprintf(text, sizeof text, "%02d:%02d:%02d.%03d", t.hour, t.minute, t.second, t.millisecond);
  return text;
}

void getLocalDateTime(QelDateTime* out) {
  if (!out) return;
  platform::LocalTime t = platform::localNow();
  out->year = static_cast<uint16_t>(t.year);
  out->month = static_cast<uint8_t>(t.month);
  out->day = static_cast<uint8_t>(t.day);
  out->hour = static_cast<uint8_t>(t.hour);
  out->minute = static_cast<uint8_t>(t.minute);
  out->second = static_cast<uint8_t>(t.second);
}

// ---------------------------------------------------------------------------
// Strings

void copyString(char* destination, const char* source, size_t size) {
  if (!destination || size == 0) return;
  if (!source) source = "";
  size_t i = 0;
  for (; i < size && source[i] != '\0'; ++i) destination[i] = source[i];
  for (; i < size; ++i) destination[i] = '\0';
  // Cuts a source that filled the buffer: with size 4, "abcdef" is copied as "abcd" and then
  // becomes "abc". Shorter sources are already padded with zeros.
  destination[size - 1] = '\0';
}

char* stripLineEnd(char* text) {
  if (!text) return nullptr;
  // Cuts at the first CR or LF, so later lines go too. Without either, strcspn gives the length
  // and the terminator is just rewritten.
  text[std::strcspn(text, "\r\n")] = '\0';
  return text;
}

// ---------------------------------------------------------------------------
// Files and paths

const char* moduleDirectory() {
  static const std::string dir = platform::programDirectory();
  return dir.c_str();
}

// The caller frees the result with QelFree. A length of -1 marks failure, while an empty file
// gives a valid block and length 0.
char* readFile(const char* path, int64_t* length, size_t maxBytes) {
  if (!length) {
    qelLog(1, "readFile: error len ptr is NULL\n");
    return nullptr;
  }
  *length = -1;
  if (!path) return nullptr;
  qelLog(0, "readFile: reading %s\n", path);
  FILE* f = std::fopen(path, "rb");
  if (!f) {
    qelLog(1, "unable to open %s\n", path);
    return nullptr;
  }
  struct stat st {};
  if (fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0) {
    qelLog(1, "read len error\n");
    std::fclose(f);
    return nullptr;
  }
  // A longer file is cut, not refused: 10 bytes with maxBytes 4 return the first 4 and length 4.
  size_t size = std::min(static_cast<size_t>(st.st_size), maxBytes);
  auto* buf = static_cast<char*>(QelAlloc(size + 1));
  if (!buf) {
    qelLog(1, "memory allocation (%d) failed\n", static_cast<int>(size + 1));
    std::fclose(f);
    return nullptr;
  }
  size_t got = size ? std::fread(buf, 1, size, f) : 0;
  std::fclose(f);
  if (got != size) {
    qelLog(1, "read len error\n");
    QelFree(buf);
    return nullptr;
  }
  buf[size] = '\0';
  *length = static_cast<int64_t>(size);
  return buf;
}

bool writeFileAtomically(const char* path, const void* bytes, size_t length, bool replace, std::string* error) {
  platform::AtomicWriteOptions options;
  options.mode = 0640;
  options.replace = replace;
  options.folderGroupWhenRoot = true;
  return platform::WriteFileAtomically(path ? path : "", std::string_view(static_cast<const char*>(bytes), length),
                                       options, error) == platform::AtomicWriteResult::Written;
}

bool fileExists(const char* path) {
  if (!path) return false;
  // Tests by opening for reading, so a file the process may not read counts as absent.
  FILE* f = std::fopen(path, "rb");
  if (!f) return false;
  std::fclose(f);
  return true;
}

const char* systemErrorText(int code) {
  thread_local char text[256];
  copyString(text, platform::systemErrorText(code).c_str(), sizeof text);
  return text;
}

namespace {

// Number of UTF-16 units of a UTF-8 text, or -1 when it is not valid UTF-8.
long utf16Length(const char* s) {
  long units = 0;
  const auto* p = reinterpret_cast<const unsigned char*>(s);
  while (*p) {
    int extra;
    uint32_t cp;
    if (*p < 0x80) {
      extra = 0;
      cp = *p;
    } else if ((*p & 0xE0) == 0xC0) {
      extra = 1;
      cp = *p & 0x1F;
    } else if ((*p & 0xF0) == 0xE0) {
      extra = 2;
      cp = *p & 0x0F;
    } else if ((*p & 0xF8) == 0xF0) {
      extra = 3;
      cp = *p & 0x07;
    } else {
      return -1;
    }
    ++p;
    for (int i = 0; i < extra; ++i, ++p) {
      // The terminator also fails this test, so a sequence cut off by the end of the text returns
      // -1 before the pointer can pass it.
      if ((*p & 0xC0) != 0x80) return -1;
      cp = (cp << 6) | (*p & 0x3F);
    }
    // Refuses overlong forms, values past the Unicode range and surrogates. For example, C0 80
    // decodes to 0, which needs only one byte.
    if ((extra == 1 && cp < 0x80) || (extra == 2 && cp < 0x800) || (extra == 3 && cp < 0x10000) ||
        cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
      return -1;
    // Code points from 0x10000 up take a surrogate pair in UTF-16, hence two units.
    units += cp >= 0x10000 ? 2 : 1;
  }
  return units;
}

}  // namespace

bool shellOpen(const char* utf8Path) {
  if (!utf8Path) return false;
  long units = utf16Length(utf8Path);
  // The limit counts UTF-16 units, not bytes: 130 four-byte characters are 520 bytes but 260
  // units, and pass.
  if (units < 0 || units > 260) {
    qelLog(1, "ShellExecute using %s failed.\n", utf8Path);
    return false;
  }
  std::string error;
  if (!platform::openWithDesktop(utf8Path, &error)) {
    qelLog(1, "ShellExecute using %s failed.\n", utf8Path);
    return false;
  }
  return true;
}

// malloc(0) may return null, so one byte is requested instead and null always means that the
// allocation failed.
void* QelAlloc(size_t size) { return std::malloc(size ? size : 1); }

void QelFree(void* block) { std::free(block); }
