#pragma once
// ByteRing: a fixed-size ring of received bytes between a port's read thread
// (put) and the driver that takes them (get). Both may run at once; each ring
// has its own lock. Bytes that do not fit are dropped until the driver reads.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

class ByteRing {
 public:
  ByteRing() = default;
  ~ByteRing() { destroy(); }
  ByteRing(const ByteRing&) = delete;
  ByteRing& operator=(const ByteRing&) = delete;

  // Allocates the storage and empties the ring. When the storage cannot be
  // allocated the ring has capacity 0 and stores nothing.
  void init(size_t capacity);
  // Empties the ring.
  void reset();
  // Stores up to n bytes while there is room; returns the number stored.
  size_t put(const uint8_t* bytes, size_t n);
  // Takes up to n bytes into buffer; returns the number taken.
  size_t get(uint8_t* buffer, size_t n);
  // Capacity minus the bytes held.
  size_t freeSpace() const;
  // Bytes held.
  size_t held() const;
  size_t capacity() const;
  // Empties the ring and frees its storage.
  void destroy();

 private:
  mutable std::mutex mutex_;
  std::unique_ptr<uint8_t[]> storage_;
  size_t writePos_ = 0;
  size_t readPos_ = 0;
  size_t held_ = 0;
  size_t capacity_ = 0;
};
