/*
 * Exercises ByteRing alone, without a port. Each test gives the ring a small capacity through
 * init(), so that full, empty and wrapped states come after a few bytes. put() and get() return
 * the count they really moved, and the tests check that count as well as the content.
 */
#include "server/transport/serial/byte_ring.h"

#include <gtest/gtest.h>

#include <numeric>
#include <thread>
#include <vector>

namespace {

std::vector<uint8_t> iota(size_t n, uint8_t first = 0) {
  std::vector<uint8_t> v(n);
  std::iota(v.begin(), v.end(), first);
  return v;
}

TEST(ByteRing, PutIntoAlmostFullRingStoresWhatFitsAndDropsTheRest) {
  ByteRing ring;
  ring.init(16);
  auto first = iota(12);
  ASSERT_EQ(ring.put(first.data(), first.size()), 12u);
  auto more = iota(10, 100);
  EXPECT_EQ(ring.put(more.data(), more.size()), 4u);  // 4 free: 4 stored
  EXPECT_EQ(ring.freeSpace(), 0u);
  EXPECT_EQ(ring.put(more.data(), 1), 0u);

  // Asking for 32 yields only the 16 held: 0 to 11, then 100 to 103.
  std::vector<uint8_t> out(32);
  ASSERT_EQ(ring.get(out.data(), out.size()), 16u);
  out.resize(16);
  std::vector<uint8_t> expected = first;
  expected.insert(expected.end(), more.begin(), more.begin() + 4);
  EXPECT_EQ(out, expected);
}

TEST(ByteRing, BytesComeOutInOrderAcrossTheWrap) {
  ByteRing ring;
  ring.init(8);
  std::vector<uint8_t> out(8);
  auto a = iota(6);
  ring.put(a.data(), a.size());
  ASSERT_EQ(ring.get(out.data(), 5), 5u);  // read position now at 5
  auto b = iota(7, 50);                      // wraps: 3 at the end, 4 at the start
  ASSERT_EQ(ring.put(b.data(), b.size()), 7u);
  EXPECT_EQ(ring.held(), 8u);
  ASSERT_EQ(ring.get(out.data(), 8), 8u);
  std::vector<uint8_t> expected = {5, 50, 51, 52, 53, 54, 55, 56};
  EXPECT_EQ(out, expected);
  EXPECT_EQ(ring.get(out.data(), 8), 0u);
}

TEST(ByteRing, EmptyArgumentsZeroCapacityAndReset) {
  ByteRing ring;
  uint8_t b[4] = {1, 2, 3, 4};
  EXPECT_EQ(ring.put(b, 4), 0u) << "a ring that was never set up stores nothing";
  ring.init(4);
  EXPECT_EQ(ring.put(b, 0), 0u);
  EXPECT_EQ(ring.put(nullptr, 4), 0u);
  ASSERT_EQ(ring.put(b, 3), 3u);
  EXPECT_EQ(ring.get(b, 0), 0u);
  ring.reset();
  EXPECT_EQ(ring.held(), 0u);
  // reset() drops the 3 held bytes but keeps the capacity of 4; destroy() gives up the capacity
  // too.
  EXPECT_EQ(ring.freeSpace(), 4u);
  ring.destroy();
  EXPECT_EQ(ring.capacity(), 0u);
  EXPECT_EQ(ring.put(b, 1), 0u);
}

// The read thread puts while a driver gets: every byte arrives once, in order.
TEST(ByteRing, ConcurrentPutAndGetKeepTheStream) {
  ByteRing ring;
  ring.init(64);
  constexpr size_t kTotal = 200000;
  std::thread producer([&] {
    size_t sent = 0;
    uint8_t chunk[37];
    while (sent < kTotal) {
      size_t n = std::min(sizeof chunk, kTotal - sent);
      // The value follows from the stream position alone, and 251 is no divisor of 64, so a slip
      // by one whole ring would show.
      for (size_t i = 0; i < n; ++i) chunk[i] = static_cast<uint8_t>((sent + i) % 251);
      size_t stored = ring.put(chunk, n);
      // A put may take part of a chunk; the next chunk is rebuilt from sent, so nothing is skipped
      // or repeated.
      sent += stored;
      if (stored == 0) std::this_thread::yield();
    }
  });
  size_t got = 0;
  // Kept as a flag because a fatal assertion in the loop would return with the thread still
  // joinable, which terminates the process.
  bool inOrder = true;
  uint8_t buf[29];
  while (got < kTotal) {
    size_t n = ring.get(buf, sizeof buf);
    for (size_t i = 0; i < n; ++i) inOrder = inOrder && buf[i] == static_cast<uint8_t>((got + i) % 251);
    got += n;
    if (n == 0) std::this_thread::yield();
  }
  producer.join();
  EXPECT_TRUE(inOrder);
  EXPECT_EQ(ring.held(), 0u);
}

}  // namespace
