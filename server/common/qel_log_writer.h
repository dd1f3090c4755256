#pragma once
// QelLogWriter: one writer thread that passes whole log lines to a sink in
// large pieces, so a thread that logs only appends its line to a queue
// instead of making a system call for every line.
//
// Lines reach the sink in the order they were queued (so every thread's
// lines stay in that thread's order), whole and never mixed. The queue is
// bounded: a thread whose line does not fit waits until the writer has made
// room, so no line is ever dropped. The writer gathers lines for at most
// kGather before it writes them.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

class QelLogWriter {
 public:
  using Sink = std::function<void(std::string_view)>;
  static constexpr size_t kDefaultCapacity = 1 << 20;
  static constexpr std::chrono::milliseconds kGather {1};

  // capacity: the bytes the queue holds at most (a longer line is taken
  // alone, once the queue is empty).
  explicit QelLogWriter(Sink sink, size_t capacity = kDefaultCapacity);
  // Writes what is queued, then ends the writer thread.
  ~QelLogWriter();
  QelLogWriter(const QelLogWriter&) = delete;
  QelLogWriter& operator=(const QelLogWriter&) = delete;

  void write(std::string_view line);
  // Returns once everything queued before the call has reached the sink.
  void flush();

 private:
  void run();

  Sink sink_;
  const size_t capacity_;
  std::mutex mutex_;
  std::condition_variable wake_;  // the writer: lines to write, or a flush or stop
  std::condition_variable room_;  // writing threads: the queue has room
  std::condition_variable done_;  // flushing threads: more has been written
  std::string queued_;
  uint64_t queuedBytes_ = 0;   // every byte ever queued
  uint64_t writtenBytes_ = 0;  // every byte handed to the sink
  int flushing_ = 0;
  bool idle_ = false;  // the writer waits for lines (and is woken for one)
  bool stop_ = false;
  bool direct_ = false;  // no writer thread: lines go to the sink at once
  std::thread thread_;
};
