#include "server/common/qel_log_writer.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <string>
#include <utility>

// One writing thread's lines on their way to the writer thread. The thread
// fills it from head_, the writer empties it from tail_; both only grow, and
// the bytes between them are whole lines.
struct QelLogWriter::Ring {
  explicit Ring(size_t size) : capacity(size), data(new char[size]) {}

  const size_t capacity;
  const std::unique_ptr<char[]> data;
  std::atomic<uint64_t> head {0};   // bytes ever put in (the thread)
  std::atomic<uint64_t> tail {0};   // bytes ever taken out (the writer)
  std::atomic<uint32_t> taken {0};  // grows whenever the writer took lines; a full thread waits on it
  // A line longer than the ring, handed over alone while the ring is empty.
  std::string oversized;
  std::atomic<bool> oversizedQueued {false};
  std::atomic<bool> threadEnded {false};
  std::atomic<bool> writerGone {false};
};

namespace {

std::atomic<uint64_t> gNextWriterId {1};

// The rings of the calling thread, one per writer it has written to. When
// the thread ends its rings are marked, and each writer gives its ring back
// once the ring's lines are written.
struct ThreadRings {
  struct Entry {
    uint64_t writer;
    std::shared_ptr<QelLogWriter::Ring> ring;
  };
  std::vector<Entry> entries;
  ~ThreadRings();
};

thread_local ThreadRings tRings;
// Set once the thread's rings are gone (lines logged by destructors that
// run later in the thread's end take the slow path).
thread_local bool tRingsGone = false;

ThreadRings::~ThreadRings() {
  for (Entry& e : entries) e.ring->threadEnded.store(true, std::memory_order_release);
  tRingsGone = true;
}

// Waits on the ring's taken counter until ready() holds.
template <typename Ready, typename Wake>
void waitUntil(QelLogWriter::Ring& ring, Ready ready, Wake wake) {
  for (;;) {
    if (ready()) return;
    const uint32_t seen = ring.taken.load(std::memory_order_acquire);
    if (ready()) return;
    wake();
    ring.taken.wait(seen, std::memory_order_acquire);
  }
}

}  // namespace

QelLogWriter::QelLogWriter(Sink sink, size_t capacity)
    : sink_(std::move(sink)),
      capacity_(std::max<size_t>(capacity, 1)),
      id_(gNextWriterId.fetch_add(1, std::memory_order_relaxed)) {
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
  stop_.store(true, std::memory_order_release);
  signal();
  if (thread_.joinable()) thread_.join();
  std::lock_guard<std::mutex> g(ringsMutex_);
  for (auto& ring : rings_) ring->writerGone.store(true, std::memory_order_release);
}

QelLogWriter::Ring& QelLogWriter::threadRing() {
  std::vector<ThreadRings::Entry>& entries = tRings.entries;
  for (ThreadRings::Entry& e : entries)
    if (e.writer == id_) return *e.ring;
  std::erase_if(entries, [](const ThreadRings::Entry& e) { return e.ring->writerGone.load(std::memory_order_acquire); });
  auto ring = std::make_shared<Ring>(capacity_);
  {
    std::lock_guard<std::mutex> g(ringsMutex_);
    rings_.push_back(ring);
  }
  entries.push_back({id_, ring});
  return *ring;
}

void QelLogWriter::wakeWriter() {
  // The line was published with a sequentially consistent store, and run()
  // marks the writer asleep with one before it looks at the rings: either
  // the writer sees the line, or this sees that it sleeps.
  if (sleeping_.load(std::memory_order_seq_cst) && sleeping_.exchange(false, std::memory_order_seq_cst)) signal();
}

void QelLogWriter::signal() {
  signal_.fetch_add(1, std::memory_order_release);
  signal_.notify_one();
}

void QelLogWriter::write(std::string_view line) {
  if (line.empty()) return;
  if (direct_) {
    std::lock_guard<std::mutex> g(sinkMutex_);
    sink_(line);
    return;
  }
  if (tRingsGone) {
    // The thread is ending and its rings are gone: what it wrote before is
    // written first, then this line straight to the sink.
    flush();
    std::lock_guard<std::mutex> g(sinkMutex_);
    sink_(line);
    return;
  }
  Ring& r = threadRing();
  const auto wake = [this] { wakeWriter(); };
  const uint64_t head = r.head.load(std::memory_order_relaxed);
  if (line.size() > r.capacity) {
    waitUntil(r, [&] { return r.tail.load(std::memory_order_acquire) == head; }, wake);
    r.oversized.assign(line);
    r.oversizedQueued.store(true, std::memory_order_seq_cst);
    wakeWriter();
    waitUntil(r, [&] { return !r.oversizedQueued.load(std::memory_order_acquire); }, wake);
    return;
  }
  waitUntil(r, [&] { return r.capacity - (head - r.tail.load(std::memory_order_acquire)) >= line.size(); }, wake);
  const size_t at = static_cast<size_t>(head % r.capacity);
  const size_t first = std::min(line.size(), r.capacity - at);
  std::memcpy(r.data.get() + at, line.data(), first);
  std::memcpy(r.data.get(), line.data() + first, line.size() - first);
  r.head.store(head + line.size(), std::memory_order_seq_cst);
  wakeWriter();
}

void QelLogWriter::flush() {
  if (direct_) return;
  uint64_t ticket;
  {
    std::lock_guard<std::mutex> g(flushMutex_);
    ticket = ++flushAsked_;
  }
  signal();
  std::unique_lock<std::mutex> lock(flushMutex_);
  flushed_.wait(lock, [&] { return flushDone_ >= ticket; });
}

bool QelLogWriter::collect(std::string& batch) {
  bool any = false;
  std::lock_guard<std::mutex> g(ringsMutex_);
  for (auto it = rings_.begin(); it != rings_.end();) {
    Ring& r = **it;
    // Read before the lines: a thread's last lines come before its end.
    const bool ended = r.threadEnded.load(std::memory_order_acquire);
    bool took = false;
    if (r.oversizedQueued.load(std::memory_order_acquire)) {
      batch += r.oversized;
      std::string().swap(r.oversized);
      r.oversizedQueued.store(false, std::memory_order_release);
      took = true;
    } else {
      const uint64_t head = r.head.load(std::memory_order_acquire);
      const uint64_t tail = r.tail.load(std::memory_order_relaxed);
      if (head != tail) {
        const size_t length = static_cast<size_t>(head - tail);
        const size_t at = static_cast<size_t>(tail % r.capacity);
        const size_t first = std::min(length, r.capacity - at);
        batch.append(r.data.get() + at, first);
        batch.append(r.data.get(), length - first);
        r.tail.store(head, std::memory_order_release);
        took = true;
      }
    }
    if (took) {
      any = true;
      r.taken.fetch_add(1, std::memory_order_release);
      r.taken.notify_all();
    } else if (ended) {
      it = rings_.erase(it);
      continue;
    }
    ++it;
  }
  return any;
}

void QelLogWriter::run() {
  // A batch this large is written at once instead of waiting for more.
  const size_t fullBatch = 64 << 10;
  std::string batch;
  for (;;) {
    uint64_t asked;
    {
      std::lock_guard<std::mutex> g(flushMutex_);
      asked = flushAsked_;
    }
    const bool stopping = stop_.load(std::memory_order_acquire);
    const bool any = collect(batch);
    if (!batch.empty()) {
      std::lock_guard<std::mutex> g(sinkMutex_);
      sink_(batch);
    }
    const size_t batchSize = batch.size();
    batch.clear();
    {
      std::lock_guard<std::mutex> g(flushMutex_);
      if (asked > flushDone_) {
        flushDone_ = asked;
        flushed_.notify_all();
      }
    }
    if (any) {
      // Lines come in bursts: a moment's wait lets one write carry many.
      if (!stopping && batchSize < fullBatch) std::this_thread::sleep_for(kGather);
      continue;
    }
    if (stopping) return;
    // Nothing to write: sleep until a thread wakes the writer (a flush and
    // the stop always signal; a line only when the writer sleeps).
    const uint32_t seen = signal_.load(std::memory_order_acquire);
    sleeping_.store(true, std::memory_order_seq_cst);
    bool work = stop_.load(std::memory_order_relaxed);
    {
      std::lock_guard<std::mutex> g(flushMutex_);
      work = work || flushAsked_ > flushDone_;
    }
    if (!work) {
      std::lock_guard<std::mutex> g(ringsMutex_);
      for (const auto& ring : rings_)
        if (ring->oversizedQueued.load(std::memory_order_seq_cst) ||
            ring->head.load(std::memory_order_seq_cst) != ring->tail.load(std::memory_order_relaxed) ||
            ring->threadEnded.load(std::memory_order_relaxed))
          work = true;
    }
    if (work) {
      sleeping_.store(false, std::memory_order_relaxed);
      continue;
    }
    signal_.wait(seen, std::memory_order_acquire);
    sleeping_.store(false, std::memory_order_relaxed);
  }
}
