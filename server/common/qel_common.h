#pragma once
// The QEL common library: log, locks, timers, identity bytes, time stamps,
// string and file helpers shared by the server, the launch daemon and the
// main program.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// ---------------------------------------------------------------------------
// Log

// Size of the log's line buffer; longer lines are cut to this many characters.
inline constexpr size_t kQelLogBufferSize = 8192;

// printf-style log line. Level 0 is detail, 1 notable; every level passes the
// minimum level (0). The format carries its own line end. The line goes to
// the console (when echoed) at once and to the debug output, with the
// program-name prefix before it, through one writer thread that writes many
// lines at a time; lines still queued are written when the process exits.
void qelLog(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Returns once every log line logged before the call has been written (for
// a program that ends without running exit handlers).
void flushQelLog();

// Holds back the lines the creating thread logs while it lives: they are
// kept (up to maxLines; later ones are only counted) until `release` returns
// true at one of the thread's lines, or at the hold's end. Then the kept
// lines go out in their order, followed by a count of those left out, and
// the thread logs as usual from then on. Lines still held when the hold ends
// without `release` are dropped. One hold per thread at a time.
class QelLogHold {
 public:
  explicit QelLogHold(std::function<bool()> release, size_t maxLines = 32);
  ~QelLogHold();
  QelLogHold(const QelLogHold&) = delete;
  QelLogHold& operator=(const QelLogHold&) = delete;

 private:
  friend void qelLog(int level, const char* format, ...);
  // Keeps the line's text while the hold is not released; false once it is.
  bool keep(std::string_view text);
  void letGo();

  std::function<bool()> release_;
  size_t maxLines_;
  bool released_ = false;
  std::vector<std::string> kept_;
  size_t leftOut_ = 0;
  QelLogHold* outer_;
};

// The program's file name without extension followed by ": ".
const char* logPrefix();

// Builds the prefix from a program path: the part after the last '/', cut at
// its last '.', then ": "; "unknown" when the path has no '/'.
void buildLogPrefix(const char* path, char* out, size_t outSize);

// Whether log lines are also printed on the console (standard output). Only
// the server turns this on.
void setQelLogConsoleEcho(bool on);

// ---------------------------------------------------------------------------
// Locks and atomics. Every lock operation accepts a missing lock and then
// does nothing. Locks are recursive, as the code using them expects.

struct QelLock;
QelLock* createLock();
void deleteLock(QelLock* lock);
void enterLock(QelLock* lock);
void leaveLock(QelLock* lock);
bool tryEnterLock(QelLock* lock);

// Atomically decrements the counter and returns the new value.
int32_t atomicDecrement(int32_t* counter);
// Atomically increments the counter and returns the new value.
int32_t atomicIncrement(int32_t* counter);

// Holds a QelLock for a scope.
class QelLockGuard {
 public:
  explicit QelLockGuard(QelLock* lock) : lock_(lock) { enterLock(lock_); }
  ~QelLockGuard() { leaveLock(lock_); }
  QelLockGuard(const QelLockGuard&) = delete;
  QelLockGuard& operator=(const QelLockGuard&) = delete;

 private:
  QelLock* lock_;
};

// ---------------------------------------------------------------------------
// Timers

struct QelTimer;
using QelTimerCallback = void (*)(QelTimer* timer, void* user);

// Makes a timer that first fires after dueMs and, when periodic, every dueMs
// after that. The callback runs on a pool thread as callback(timer, user).
// Returns nullptr (and logs) when the timer cannot be made.
QelTimer* createTimer(uint32_t dueMs, bool periodic, QelTimerCallback callback, void* user);

// Cancels the timer without waiting for a callback that is already running;
// may be called from the timer's own callback. The record is freed once no
// callback can run any more: the caller must not use it after this call,
// except a callback that is running, which keeps its record until it returns.
void deleteTimer(QelTimer* timer);

void sleepMs(uint32_t ms);

// ---------------------------------------------------------------------------
// Identity and time

// 16 random UUID bytes (version 4) in network byte order. Valid until this
// thread's next call.
const uint8_t* createQelUUID();

// Local time as "HH:MM:SS.mmm". Valid until this thread's next call.
const char* formatTimeStamp();

#pragma pack(push, 1)
struct QelDateTime {
  uint16_t year;
  uint8_t month;
  uint8_t day;
  uint8_t hour;
  uint8_t minute;
  uint8_t second;
};
#pragma pack(pop)
static_assert(sizeof(QelDateTime) == 7);

// Fills the record from the local time; does nothing for a missing record.
void getLocalDateTime(QelDateTime* out);

// ---------------------------------------------------------------------------
// Strings

// Copies at most size characters of source, zero-padding like a bounded copy,
// and always sets destination[size - 1] to 0. Does nothing when size is 0 or
// a pointer is missing.
void copyString(char* destination, const char* source, size_t size);

// Cuts the text at its first CR or LF. Returns the text (nullptr for none).
char* stripLineEnd(char* text);

// ---------------------------------------------------------------------------
// Files and paths

// The program folder with its trailing '/'.
const char* moduleDirectory();

// Reads the whole file (or its first maxBytes) into a new QelAlloc buffer
// with a 0 byte after its end, and sets *length to the bytes read. On
// failure returns nullptr and sets *length to -1.
char* readFile(const char* path, int64_t* length, size_t maxBytes = SIZE_MAX);

// Writes a whole file so that it is never seen half written: the bytes go
// to a new file in the same folder, are flushed to the disk and the new file
// is renamed over path (a symbolic link at path is replaced, never followed).
// The file gets mode 0640 (run as root: the group of its folder, so that the
// clients of that group can read it). With replace false an existing file
// is left alone and the write fails with EEXIST. On failure nothing is left
// behind, *error (when given) says why and errno holds the cause.
bool writeFileAtomically(const char* path, const void* bytes, size_t length, bool replace = true,
                         std::string* error = nullptr);

// True when the file can be opened for reading.
bool fileExists(const char* path);

// The system's message text for an errno value (at most 255 characters).
// Valid until this thread's next call.
const char* systemErrorText(int code);

// Opens a file or program as the desktop does. The path is UTF-8 and at most
// 260 UTF-16 units long. Returns false (and logs) when it could not be opened.
bool shellOpen(const char* utf8Path);

// Allocation pair of the QEL code for record sets and frame buffers.
void* QelAlloc(size_t size);
void QelFree(void* block);
