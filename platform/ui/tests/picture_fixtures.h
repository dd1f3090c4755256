#pragma once
// Picture files made by code for the tests and benches of picture decoding:
// small files that claim a huge size (what an attacker sends: a few hundred
// bytes that a careless decoder turns into hundreds of megabytes), and
// photo-like JPEGs of any size written row by row (never whole in memory).

#include <cstdint>
#include <functional>
#include <string>

namespace picturefixtures {

// The meter's own kind of custom picture, w x h (a negative h: rows
// top-down): 118 bytes of headers and 16 grey palette entries, then 4-bit
// rows in a few grey levels.
std::string MeterPicture(int w, int h);

// A bitmap of 8 bits a pixel, run-length coded, claiming w x h: the headers,
// 256 grey palette entries, `runs` runs of 255 pixels and the end code. With
// the 86 runs by default the file has 1,252 bytes.
std::string RleBitmapClaiming(int w, int h, int runs = 86);

// A progressive JPEG of a 16 x 16 picture whose frame header claims w x h
// (a few hundred bytes).
std::string ProgressiveJpegClaiming(int w, int h);

// A PNG (8-bit RGBA) whose header claims w x h, followed by the compressed
// data of one row (about a hundred bytes): a decoder finds the data short
// only after it has set out to decode the whole picture.
std::string PngClaiming(int w, int h);

// How a JPEG is written: colour (YCbCr, 4:2:0) baseline or progressive,
// grey, or CMYK (with Adobe's marker, the inks stored inverted as Adobe's
// programs do).
enum class JpegKind { Baseline, Progressive, Grey, Cmyk };

// A JPEG of w x h whose rows rowAt fills (3 bytes RGB a pixel; 1 grey; 4
// CMYK); false when it cannot be written.
bool WriteJpeg(const std::string& path, int w, int h, JpegKind kind,
               const std::function<void(int y, uint8_t* row)>& rowAt, int quality = 90);

// A photo-like picture (smooth colour fields and fine detail) as a JPEG of
// w x h, baseline or progressive, 4:2:0; false when it cannot be written.
bool WritePhotoJpeg(const std::string& path, int w, int h, bool progressive, int quality = 85);

// A 16- or 32-bit little-endian value into b at the offset (b holds it).
void PutLe16(std::string& b, size_t at, uint32_t v);
void PutLe32(std::string& b, size_t at, uint32_t v);

// The bytes into the file; false when it cannot be written.
bool WriteBytes(const std::string& path, const std::string& bytes);

}  // namespace picturefixtures
