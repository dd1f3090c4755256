#pragma once
// The decoders behind LoadImageAtSize (image_at_size.h) for a picture that is
// wanted smaller than it is: JPEG (libjpeg, scaling while it decodes), PNG
// (libpng) and BMP (read here) stream their rows, top to bottom or in any
// order, into an average over the wanted size. Memory is what the wanted
// size needs plus a row or a band of rows of the picture, never the whole
// picture; only a progressive or multi-scan JPEG must hold its coefficients
// for the whole picture, and it is refused when they pass the file's
// DecodeMemoryBudget.
// Internal to the windowing layer.

#include <cstdint>
#include <functional>
#include <string>

#include "platform/ui/gfx/image.h"

namespace ui::scaled {

enum class PictureFormat { Png, Jpeg, Bmp };

struct Decoded {
  cairo_surface_t* surface = nullptr;  // premultiplied ARGB32, the caller's reference
  ImageStatus status = ImageStatus::Ok;
  std::string detail;                  // why there is no surface
  bool wantsWhole = false;             // the wanted size is the picture's own: nothing decoded
};

// True when a picture of that size is refused before any decode: a side not
// positive or over kMaxImageSide, or more than kMaxImagePixels pixels.
bool ClaimsTooMuch(int width, int height);

// The picture in the open file fd (read from its start) at the size sizeFor
// gives for its own size, each side at most its own. When that is its own
// size on both sides nothing is decoded (wantsWhole).
Decoded DecodeAtSize(int fd, PictureFormat format, const std::function<Size(Size)>& sizeFor);

}  // namespace ui::scaled
