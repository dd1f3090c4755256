#include "server/common/qel_log_writer.h"

#include <exception>
#include <string>
#include <utility>

QelLogWriter::QelLogWriter(Sink sink, size_t capacity)
    : sink_(std::move(sink)), capacity_(capacity) {
  try {
    thread_ = std::thread([this] { run(); });
  } catch (const std::exception& e) {
    // No thread to be had (the thread limit): each line goes to the sink
    // at once, on the thread that logs it.
    direct_ = true;
    sink_(std::string("QelLogWriter: no writer thread (") + e.what() + "), lines are written directly\n");
  }
}

QelLogWriter::~QelLogWriter() {
  {
    std::lock_guard<std::mutex> g(mutex_);
    stop_ = true;
  }
  wake_.notify_one();
  if (thread_.joinable()) thread_.join();
}

void QelLogWriter::write(std::string_view line) {
  if (line.empty()) return;
  std::unique_lock<std::mutex> lock(mutex_);
  if (direct_) {
    sink_(line);
    return;
  }
  room_.wait(lock, [&] { return queued_.empty() || queued_.size() + line.size() <= capacity_; });
  queued_.append(line);
  queuedBytes_ += line.size();
  // An idle writer is woken; a busy one finds the line when it comes back,
  // unless the queue fills up meanwhile.
  bool wake = idle_ || queued_.size() >= capacity_ / 2;
  lock.unlock();
  if (wake) wake_.notify_one();
}

void QelLogWriter::flush() {
  std::unique_lock<std::mutex> lock(mutex_);
  if (direct_) return;
  const uint64_t target = queuedBytes_;
  ++flushing_;
  wake_.notify_one();
  done_.wait(lock, [&] { return writtenBytes_ >= target; });
  --flushing_;
}

void QelLogWriter::run() {
  std::string batch;
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    idle_ = true;
    wake_.wait(lock, [&] { return !queued_.empty() || stop_; });
    idle_ = false;
    if (queued_.empty()) return;  // stopped with nothing left
    // Lines come in bursts: a moment's wait lets one write carry many.
    wake_.wait_for(lock, kGather, [&] { return stop_ || flushing_ > 0 || queued_.size() >= capacity_ / 2; });
    batch.swap(queued_);
    room_.notify_all();
    lock.unlock();
    sink_(batch);
    lock.lock();
    writtenBytes_ += batch.size();
    batch.clear();
    done_.notify_all();
  }
}
