#pragma once
// QelLogWriter: one writer thread that passes whole log lines to a sink in
// large pieces, so a thread that logs only copies its line into memory
// instead of making a system call for every line.
//
// Every thread that writes gets a ring of its own (capacity bytes), which only
// it fills and only the writer thread empties: a line is copied into the ring
// and made visible with one atomic store, with no lock taken and no other
// writing thread in the way. The writer thread gathers the rings' lines, for
// at most kGather while lines keep coming, and hands them to the sink in
// batches.
//
// Every thread's lines reach the sink in that thread's order, whole and never
// mixed with other lines. A thread whose ring is full waits until the writer
// has emptied it, so no line is ever dropped; a line longer than a whole ring
// is handed over on its own once the ring is empty. A thread's ring is given
// back once the thread has ended and its lines are written.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

class QelLogWriter {
 public:
  using Sink = std::function<void(std::string_view)>;
  static constexpr size_t kDefaultCapacity = 256 << 10;
  static constexpr std::chrono::milliseconds kGather {1};

  // capacity: the bytes each writing thread's ring holds.
  explicit QelLogWriter(Sink sink, size_t capacity = kDefaultCapacity);
  // Writes what is queued, then ends the writer thread.
  ~QelLogWriter();
  QelLogWriter(const QelLogWriter&) = delete;
  QelLogWriter& operator=(const QelLogWriter&) = delete;

  void write(std::string_view line);
  // Returns once everything written before the call (by any thread whose
  // write returned before it) has reached the sink.
  void flush();

  struct Ring;

 private:
  Ring& threadRing();
  void wakeWriter();  // after a line: wakes the writer if it sleeps
  void signal();      // wakes the writer whether it sleeps or not
  void run();
  // Moves every ring's lines into batch; true when a ring had any.
  bool collect(std::string& batch);

  Sink sink_;
  const size_t capacity_;
  const uint64_t id_;  // tells this writer from earlier ones at the same address

  std::mutex ringsMutex_;  // the list of rings: a thread's first line, and the writer
  std::vector<std::shared_ptr<Ring>> rings_;

  std::atomic<bool> sleeping_ {false};  // the writer waits for signal_ to change
  std::atomic<uint32_t> signal_ {0};
  std::atomic<bool> stop_ {false};
  bool direct_ = false;  // no writer thread: lines go to the sink at once

  std::mutex sinkMutex_;  // the writer's batches and the lines of ending threads

  std::mutex flushMutex_;
  std::condition_variable flushed_;
  uint64_t flushAsked_ = 0;  // tickets handed out
  uint64_t flushDone_ = 0;   // tickets whose lines have been written

  std::thread thread_;
};
