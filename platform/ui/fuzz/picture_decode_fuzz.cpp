// libFuzzer target for the picture decoders that decode at a smaller size
// (JPEG through libjpeg, PNG through libpng, every bitmap layout read here):
// the input's first two bytes choose the size wanted (1 to 64 pixels a
// side), the rest is the picture file, as a file chosen by the user or a
// meter's picture reaches them. Whatever the bytes, a decode ends with a
// picture of at most the wanted size or a refusal, and never reads or
// writes out of bounds. (A picture whose own size is not larger than the
// wanted one goes to the whole decoder; the wanted size keeps that small.)

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/ui/gfx/image_at_size.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

// The file the inputs are written to: in memory, named through /proc.
int pictureFile() {
  static const int fd = memfd_create("picture", MFD_CLOEXEC);
  return fd;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const int fd = pictureFile();
  check(fd >= 0);
  check(ftruncate(fd, 0) == 0);
  const size_t length = size - 2;
  check(length == 0 || pwrite(fd, data + 2, length, 0) == static_cast<ssize_t>(length));
  const ui::Size want(1 + data[0] % 64, 1 + data[1] % 64);
  const ui::Image picture =
      ui::LoadImageAtSize("/proc/self/fd/" + std::to_string(fd), [want](ui::Size) { return want; });
  if (picture) check(picture.Width() <= want.cx && picture.Height() <= want.cy);
  return 0;
}
