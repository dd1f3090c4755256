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
// The most a decode at a smaller size may hold for the picture itself: only a
// progressive (or multi-scan) JPEG needs more than a band of rows, as it
// keeps its coefficients for the whole picture until its last scan (3 bytes
// a pixel in colour: a 12-megapixel photo takes 36 MB, a 24-megapixel one
// 72 MB). The budget grows with the file, kDecodeMemoryPerFileByte for each
// byte of it up to kMaxDecodeMemoryCeiling, so a photo's own data pays for
// its coefficients while a small file claiming a huge picture gets only
// kMaxDecodeMemory; one that needs more than its budget is refused.
inline constexpr long kMaxDecodeMemory = 48L << 20;
inline constexpr long kMaxDecodeMemoryCeiling = 256L << 20;
inline constexpr long kDecodeMemoryPerFileByte = 128;
// The budget of a file of fileBytes bytes.
constexpr long DecodeMemoryBudget(long long fileBytes) {
  if (fileBytes <= kMaxDecodeMemory / kDecodeMemoryPerFileByte) return kMaxDecodeMemory;
  if (fileBytes >= kMaxDecodeMemoryCeiling / kDecodeMemoryPerFileByte) return kMaxDecodeMemoryCeiling;
  return static_cast<long>(fileBytes) * kDecodeMemoryPerFileByte;
}

// The PNG, JPEG or BMP file at the size sizeFor gives for the picture's own
// size (read from its header before decoding). A picture wanted smaller is
// decoded row by row straight into the wanted size (a JPEG first scales by
// 1/2, 1/4 or 1/8 while it decodes), each pixel of the result the average of
// the picture's pixels it covers: memory follows the wanted size, never the
// picture's own, and a file whose data ends early fails at once. A wanted
// size not smaller than the picture's own leaves that side as it is; a
// picture wanted at its own size is decoded whole, as Image::Load does. A
// null image when the file cannot be used, with why in *error (and in its
// Status and ErrorText); the image keeps the file's path.
Image LoadImageAtSize(std::string_view path, const std::function<Size(Size)>& sizeFor, std::string* error = nullptr);

}  // namespace ui
