/*
 * Moves bytes through a circular buffer whose positions and count change under one mutex. The
 * explicit count tells a full ring from an empty one, since both have equal positions. Nothing can
 * be stored until init has supplied storage.
 */
#include "server/transport/serial/byte_ring.h"

#include <algorithm>
#include <cstring>
#include <new>

void ByteRing::init(size_t capacity) {
  std::lock_guard<std::mutex> g(mutex_);
  storage_.reset(new (std::nothrow) uint8_t[capacity ? capacity : 1]);
  // With capacity 0 the copy loops in put and get are never entered, so their modulo never divides
  // by zero.
  capacity_ = storage_ ? capacity : 0;
  writePos_ = readPos_ = held_ = 0;
}

void ByteRing::reset() {
  std::lock_guard<std::mutex> g(mutex_);
  writePos_ = readPos_ = held_ = 0;
}

size_t ByteRing::put(const uint8_t* bytes, size_t n) {
  if (n == 0 || !bytes) return 0;
  std::lock_guard<std::mutex> g(mutex_);
  size_t stored = 0;
  // At most two runs: up to the end of the storage, then from its start.
  while (stored < n && held_ < capacity_) {
    // With capacity 8, write position 6 and 3 bytes held, storing 4 copies 2 to the end, wraps to
    // 0 and copies 2 more.
    size_t run = std::min({n - stored, capacity_ - held_, capacity_ - writePos_});
    std::memcpy(storage_.get() + writePos_, bytes + stored, run);
    writePos_ = (writePos_ + run) % capacity_;
    held_ += run;
    stored += run;
  }
  return stored;
}

size_t ByteRing::get(uint8_t* buffer, size_t n) {
  if (n == 0 || !buffer) return 0;
  std::lock_guard<std::mutex> g(mutex_);
  size_t taken = 0;
  while (taken < n && held_ > 0) {
    size_t run = std::min({n - taken, held_, capacity_ - readPos_});
    std::memcpy(buffer + taken, storage_.get() + readPos_, run);
    readPos_ = (readPos_ + run) % capacity_;
    held_ -= run;
    taken += run;
  }
  return taken;
}

size_t ByteRing::freeSpace() const {
  std::lock_guard<std::mutex> g(mutex_);
  return capacity_ - held_;
}

size_t ByteRing::held() const {
  std::lock_guard<std::mutex> g(mutex_);
  return held_;
}

size_t ByteRing::capacity() const {
  std::lock_guard<std::mutex> g(mutex_);
  return capacity_;
}

void ByteRing::destroy() {
  std::lock_guard<std::mutex> g(mutex_);
  storage_.reset();
  // A later init makes the ring usable again.
  writePos_ = readPos_ = held_ = capacity_ = 0;
}
