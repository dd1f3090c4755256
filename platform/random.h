#pragma once
#include <cstddef>

namespace platform {

// Fills the buffer with bytes from the kernel's random source. Returns false
// only when the source cannot be read.
bool randomBytes(void* buffer, size_t size);

}  // namespace platform
