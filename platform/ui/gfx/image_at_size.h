#pragma once
// Pictures decoded at the size they are needed at, and the largest picture
// any decode accepts.
//
// Every decode (Image::Load too) reads the picture's size from its header
// first and refuses a picture that claims more than kMaxImagePixels pixels
// or a side over kMaxImageSide, before anything is allocated for its pixels:
// a small file that claims a huge size costs nothing. Such a picture fails
// as a damaged one does (ImageStatus::Corrupt, "picture too large").

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/ui/gfx/image.h"

namespace ui {

// A little more than the largest photos of today's cameras.
inline constexpr int64_t kMaxImagePixels = 120'000'000;
// Cairo's limit for an image surface.
inline constexpr int kMaxImageSide = 32767;

// The PNG, JPEG or BMP file at the size sizeFor gives for the picture's own
// size (read from its header before decoding). A JPEG decodes directly at
// 1/2, 1/4 or 1/8 of its size as near as that gets above the wanted size, so
// a large photo never lies whole in memory; the rest of the way (and for
// other formats, all the way) it is scaled after decoding. A wanted size not
// smaller than the picture's own leaves that side as it is. A null image when
// the file cannot be used, with why in *error.
Image LoadImageAtSize(std::string_view path, const std::function<Size(Size)>& sizeFor, std::string* error = nullptr);

}  // namespace ui
