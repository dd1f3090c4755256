// Pictures decoded at a smaller size: every kind of bitmap, PNG and JPEG the
// layer reads comes out as the whole decode shows it (the same colours, the
// same way up, the same transparency), and pictures that claim a huge size
// in a few bytes are refused or decoded at the wanted size alone.

#include <png.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "platform/ui/gfx/image_at_size.h"
#include "platform/ui/tests/picture_fixtures.h"
#include "platform/ui/tests/test_support.h"

namespace uitest {
namespace {

namespace pf = picturefixtures;

// The quadrants' colours (0xAARRGGBB): top left, top right, bottom left,
// bottom right.
constexpr Argb kColours[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00};

int quadrant(int x, int y, int w, int h) { return (y >= h / 2 ? 2 : 0) + (x >= w / 2 ? 1 : 0); }

using pf::PutLe16;
using pf::PutLe32;

// ---------------------------------------------------------------------------
// Bitmaps of every layout, each holding the four quadrants.

struct BmpKind {
  const char* name;
  int bits;
  uint32_t compression;  // 0 plain, 1 RLE8, 2 RLE4, 3 bit fields
  uint32_t header;       // 12, 40 or 108 bytes
  bool topDown;
  Argb bottomRight;      // the bottom-right quadrant's colour as stored
  int rleRows;           // run-length coded: the rows coded before the end code (-1 all)
};

// The file of the kind, w x h (w even, at most 255).
std::string makeBmp(const BmpKind& k, int w, int h) {
  const bool core = k.header == 12;
  const int paletteSize = k.bits <= 8 ? (k.bits == 1 ? 2 : 4) : 0;
  Argb colours[4] = {kColours[0], kColours[1], kColours[2], k.bottomRight};
  std::string f(14 + k.header, '\0');
  f[0] = 'B', f[1] = 'M';
  PutLe32(f, 14, k.header);
  if (core) {
    PutLe16(f, 18, static_cast<uint32_t>(w));
    PutLe16(f, 20, static_cast<uint32_t>(h));
    PutLe16(f, 22, 1);
    PutLe16(f, 24, static_cast<uint32_t>(k.bits));
  } else {
    PutLe32(f, 18, static_cast<uint32_t>(w));
    PutLe32(f, 22, static_cast<uint32_t>(k.topDown ? -h : h));
    PutLe16(f, 26, 1);
    PutLe16(f, 28, static_cast<uint32_t>(k.bits));
    PutLe32(f, 30, k.compression);
    PutLe32(f, 46, static_cast<uint32_t>(paletteSize));
  }
  const uint32_t masks32[4] = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};
  const uint32_t masks16[3] = {0xF800, 0x07E0, 0x001F};
  if (k.compression == 3 && k.header >= 56) {
    for (int i = 0; i < 4; ++i) PutLe32(f, 14 + 40 + 4 * i, masks32[i]);
  } else if (k.compression == 3) {
    std::string m(12, '\0');
    for (int i = 0; i < 3; ++i) PutLe32(m, 4 * i, k.bits == 16 ? masks16[i] : masks32[i]);
    f += m;
  }
  // An OS/2 header has no count of colours: its palette has them all.
  const int entries = core ? 1 << k.bits : paletteSize;
  for (int i = 0; i < entries; ++i) {
    const Argb c = i < paletteSize ? colours[i] : 0;
    f += static_cast<char>(c & 0xFF), f += static_cast<char>((c >> 8) & 0xFF), f += static_cast<char>((c >> 16) & 0xFF);
    if (!core) f += '\0';
  }
  PutLe32(f, 10, static_cast<uint32_t>(f.size()));
  const auto indexAt = [&](int x, int y) { return quadrant(x, y, w, h) % paletteSize; };
  if (k.compression == 1 || k.compression == 2) {
    // Each row: four pixels as they are, then a run to the middle and a run
    // to the end; a row end after each row.
    const bool four = k.compression == 2;
    const int rows = k.rleRows < 0 ? h : k.rleRows;
    for (int r = 0; r < rows; ++r) {
      const int y = h - 1 - r;
      const int a = indexAt(0, y), b = indexAt(w - 1, y);
      if (four) {
        f += std::string("\0\4", 2), f += static_cast<char>(a << 4 | a), f += static_cast<char>(a << 4 | a);
        f += static_cast<char>(w / 2 - 4), f += static_cast<char>(a << 4 | a);
        f += static_cast<char>(w - w / 2), f += static_cast<char>(b << 4 | b);
      } else {
        f += std::string("\0\4", 2), f += std::string(4, static_cast<char>(a));
        f += static_cast<char>(w / 2 - 4), f += static_cast<char>(a);
        f += static_cast<char>(w - w / 2), f += static_cast<char>(b);
      }
      f += std::string("\0\0", 2);
    }
    f += std::string("\0\1", 2);
  } else {
    const int stride = (k.bits * w + 31) / 32 * 4;
    for (int r = 0; r < h; ++r) {
      const int y = k.topDown ? r : h - 1 - r;
      std::string row(static_cast<size_t>(stride), '\0');
      for (int x = 0; x < w; ++x) {
        const Argb c = colours[quadrant(x, y, w, h)];
        const uint8_t red = (c >> 16) & 0xFF, green = (c >> 8) & 0xFF, blue = c & 0xFF, alpha = c >> 24;
        if (k.bits <= 8) {
          const int perByte = 8 / k.bits;
          row[static_cast<size_t>(x / perByte)] |= static_cast<char>(indexAt(x, y) << (8 - k.bits * (x % perByte + 1)));
        } else if (k.bits == 16) {
          const uint32_t v = k.compression == 3 ? (red >> 3) << 11 | (green >> 2) << 5 | blue >> 3
                                                : (red >> 3) << 10 | (green >> 3) << 5 | blue >> 3;
          PutLe16(row, static_cast<size_t>(x) * 2, v);
        } else if (k.bits == 24) {
          row[static_cast<size_t>(x) * 3] = static_cast<char>(blue);
          row[static_cast<size_t>(x) * 3 + 1] = static_cast<char>(green);
          row[static_cast<size_t>(x) * 3 + 2] = static_cast<char>(red);
        } else {
          PutLe32(row, static_cast<size_t>(x) * 4,
                static_cast<uint32_t>(alpha) << 24 | static_cast<uint32_t>(red) << 16 | green << 8 | blue);
        }
      }
      f += row;
    }
  }
  PutLe32(f, 2, static_cast<uint32_t>(f.size()));
  return f;
}

// ---------------------------------------------------------------------------
// PNGs of every colour type, written with libpng.

struct PngKind {
  const char* name;
  int colourType;
  int depth;
  bool interlaced;
};

// The file of the kind holding the quadrants (a grey level per quadrant for
// grey kinds; the bottom-right quadrant half transparent for kinds with
// alpha, fully transparent in the palette's transparency table).
bool writePng(const std::string& path, const PngKind& k, int w, int h) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    return false;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, static_cast<png_uint_32>(w), static_cast<png_uint_32>(h), k.depth, k.colourType,
               k.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (k.colourType == PNG_COLOR_TYPE_PALETTE) {
    png_color palette[4];
    for (int i = 0; i < 4; ++i)
      palette[i] = {static_cast<png_byte>(kColours[i] >> 16), static_cast<png_byte>(kColours[i] >> 8),
                    static_cast<png_byte>(kColours[i])};
    png_set_PLTE(png, info, palette, 4);
    png_byte alpha[4] = {255, 255, 255, 0};
    png_set_tRNS(png, info, alpha, 4, nullptr);
  }
  png_write_info(png, info);
  const int channels = k.colourType == PNG_COLOR_TYPE_RGB ? 3 : k.colourType == PNG_COLOR_TYPE_RGBA ? 4
                       : k.colourType == PNG_COLOR_TYPE_GRAY_ALPHA ? 2 : 1;
  const int bytesPerSample = k.depth == 16 ? 2 : 1;
  const size_t rowBytes = static_cast<size_t>(w * channels * bytesPerSample + 8);
  std::vector<std::vector<png_byte>> rows(static_cast<size_t>(h), std::vector<png_byte>(rowBytes));
  for (int y = 0; y < h; ++y) {
    png_byte* row = rows[static_cast<size_t>(y)].data();
    for (int x = 0; x < w; ++x) {
      const int q = quadrant(x, y, w, h);
      const Argb c = kColours[q];
      const uint16_t alpha = q == 3 ? 0x8080 : 0xFFFF;
      uint16_t samples[4] = {};
      if (k.colourType == PNG_COLOR_TYPE_PALETTE) {
        samples[0] = static_cast<uint16_t>(q);
      } else if (channels <= 2) {
        samples[0] = static_cast<uint16_t>(q * 0x5555 >> (16 - k.depth));
        samples[1] = static_cast<uint16_t>(alpha >> (16 - k.depth));
      } else {
        samples[0] = static_cast<uint16_t>(((c >> 16) & 0xFF) * 0x101 >> (16 - k.depth));
        samples[1] = static_cast<uint16_t>(((c >> 8) & 0xFF) * 0x101 >> (16 - k.depth));
        samples[2] = static_cast<uint16_t>((c & 0xFF) * 0x101 >> (16 - k.depth));
        samples[3] = static_cast<uint16_t>(alpha >> (16 - k.depth));
      }
      for (int ch = 0; ch < channels; ++ch) {
        if (k.depth == 16) {
          row[(x * channels + ch) * 2] = static_cast<png_byte>(samples[ch] >> 8);
          row[(x * channels + ch) * 2 + 1] = static_cast<png_byte>(samples[ch]);
        } else if (k.depth == 8) {
          row[x * channels + ch] = static_cast<png_byte>(samples[ch]);
        } else {
          const int perByte = 8 / k.depth;
          row[x / perByte] |= static_cast<png_byte>(samples[ch] << (8 - k.depth * (x % perByte + 1)));
        }
      }
    }
  }
  std::vector<png_bytep> pointers;
  for (auto& r : rows) pointers.push_back(r.data());
  png_write_image(png, pointers.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return std::fclose(f) == 0;
}

// The pixel at the centre of quadrant q of an image.
Argb centreOf(const Image& img, int q) {
  const int w = img.Width(), h = img.Height();
  return img.GetPixel(q % 2 ? 3 * w / 4 : w / 4, q / 2 ? 3 * h / 4 : h / 4);
}

// The whole decode and the decode at a quarter of the size agree at every
// quadrant's centre.
void expectSameAsWhole(const std::string& path, int tolerance) {
  const Image whole = Image::Load(path);
  ASSERT_TRUE(whole) << whole.ErrorText();
  std::string error;
  const Size want(whole.Width() / 4, whole.Height() / 4);
  Size asked;
  const Image at = LoadImageAtSize(path, [&](Size own) {
    asked = own;
    return want;
  }, &error);
  ASSERT_TRUE(at) << error;
  EXPECT_TRUE(error.empty()) << error;
  EXPECT_EQ(asked, whole.GetSize());
  EXPECT_EQ(at.GetSize(), want);
  EXPECT_EQ(at.Path(), whole.Path());
  for (int q = 0; q < 4; ++q)
    EXPECT_TRUE(Near(centreOf(at, q), centreOf(whole, q), tolerance))
        << "quadrant " << q << std::hex << ": " << centreOf(at, q) << ", whole " << centreOf(whole, q);
}

TEST(ImagesAtSize, EveryBitmapLayoutComesOutAsTheWholeDecodeShowsIt) {
  TempDir dir;
  const BmpKind kinds[] = {
      {"1 bit", 1, 0, 40, false, kColours[3], -1},
      {"4 bits", 4, 0, 40, false, kColours[3], -1},
      {"8 bits", 8, 0, 40, false, kColours[3], -1},
      {"8 bits, OS/2 header", 8, 0, 12, false, kColours[3], -1},
      {"8 bits run-length coded", 8, 1, 40, false, kColours[3], -1},
      {"4 bits run-length coded", 4, 2, 40, false, kColours[3], -1},
      {"run-length coded, ending half-way: the rest transparent", 8, 1, 40, false, kColours[3], 32},
      {"16 bits 5-5-5", 16, 0, 40, false, kColours[3], -1},
      {"16 bits 5-6-5 bit fields", 16, 3, 40, false, kColours[3], -1},
      {"24 bits", 24, 0, 40, false, kColours[3], -1},
      {"24 bits top-down", 24, 0, 40, true, kColours[3], -1},
      {"32 bits, fourth byte ignored", 32, 0, 40, false, 0x00FFFF00, -1},
      {"32 bits with an alpha field", 32, 3, 108, false, 0x80FFFF00, -1},
  };
  for (const BmpKind& k : kinds) {
    SCOPED_TRACE(k.name);
    const std::string path = dir.file("k.bmp");
    ASSERT_TRUE(pf::WriteBytes(path, makeBmp(k, 64, 64)));
    expectSameAsWhole(path, 2);
  }
}

TEST(ImagesAtSize, EveryKindOfPngComesOutAsTheWholeDecodeShowsIt) {
  TempDir dir;
  const PngKind kinds[] = {
      {"RGB", PNG_COLOR_TYPE_RGB, 8, false},
      {"RGBA", PNG_COLOR_TYPE_RGBA, 8, false},
      {"RGBA, 16 bits", PNG_COLOR_TYPE_RGBA, 16, false},
      {"palette of 2 bits with transparency", PNG_COLOR_TYPE_PALETTE, 2, false},
      {"grey of 4 bits", PNG_COLOR_TYPE_GRAY, 4, false},
      {"grey with alpha, 16 bits", PNG_COLOR_TYPE_GRAY_ALPHA, 16, false},
      {"RGBA interlaced", PNG_COLOR_TYPE_RGBA, 8, true},
      {"palette interlaced", PNG_COLOR_TYPE_PALETTE, 2, true},
  };
  for (const PngKind& k : kinds) {
    SCOPED_TRACE(k.name);
    const std::string path = dir.file("k.png");
    ASSERT_TRUE(writePng(path, k, 60, 44));
    expectSameAsWhole(path, 2);
  }
}

TEST(ImagesAtSize, EveryKindOfJpegComesOutAsTheWholeDecodeShowsIt) {
  TempDir dir;
  struct Case {
    const char* name;
    pf::JpegKind kind;
    int w, h;
  } cases[] = {
      {"baseline, a quarter by scaling in the decoder", pf::JpegKind::Baseline, 256, 192},
      {"baseline, a size between the decoder's steps", pf::JpegKind::Baseline, 300, 200},
      {"progressive", pf::JpegKind::Progressive, 256, 192},
      {"grey", pf::JpegKind::Grey, 256, 192},
      {"CMYK", pf::JpegKind::Cmyk, 256, 192},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.file("k.jpg");
    ASSERT_TRUE(pf::WriteJpeg(path, c.w, c.h, c.kind, [&](int y, uint8_t* row) {
      for (int x = 0; x < c.w; ++x) {
        const Argb v = kColours[quadrant(x, y, c.w, c.h)];
        const uint8_t rgb[3] = {static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
        if (c.kind == pf::JpegKind::Grey) {
          row[x] = static_cast<uint8_t>(quadrant(x, y, c.w, c.h) * 85);
        } else if (c.kind == pf::JpegKind::Cmyk) {
          // Stored as Adobe stores them: the ink's complement, so that with
          // full "key" each value is the colour's own.
          std::memcpy(row + 4 * x, rgb, 3);
          row[4 * x + 3] = 255;
        } else {
          std::memcpy(row + 3 * x, rgb, 3);
        }
      }
    }));
    expectSameAsWhole(path, 12);
  }
}

// ---------------------------------------------------------------------------
// Pictures that claim 10,950 x 10,950 pixels (120 megapixels) in a few bytes.

TEST(ImagesAtSize, PicturesClaimingAHugeSizeAreRefusedOrDecodedAtTheWantedSizeAlone) {
  TempDir dir;
  constexpr int kClaim = 10950;
  std::string baselineClaim;
  {
    // A baseline JPEG of 16 x 16 whose frame header claims the size.
    ASSERT_TRUE(pf::WriteJpeg(dir.file("small.jpg"), 16, 16, pf::JpegKind::Baseline,
                              [](int, uint8_t* row) { std::memset(row, 90, 48); }));
    std::ifstream in(dir.file("small.jpg"), std::ios::binary);
    baselineClaim.assign(std::istreambuf_iterator<char>(in), {});
    const size_t sof = baselineClaim.find("\xFF\xC0");
    ASSERT_NE(sof, std::string::npos);
    baselineClaim[sof + 5] = static_cast<char>(kClaim >> 8), baselineClaim[sof + 6] = static_cast<char>(kClaim & 0xFF);
    baselineClaim[sof + 7] = static_cast<char>(kClaim >> 8), baselineClaim[sof + 8] = static_cast<char>(kClaim & 0xFF);
  }
  std::string plainClaim = pf::RleBitmapClaiming(kClaim, kClaim, 0);
  plainClaim[28] = 24, plainClaim[30] = 0;  // 24 bits, not coded: 360 MB of rows the file does not hold
  struct Case {
    const char* name;
    std::string bytes;
    const char* why;  // in the refusal; null: decoded at the wanted size
  } cases[] = {
      {"progressive JPEG: its coefficients would take 360 MB", pf::ProgressiveJpegClaiming(kClaim, kClaim),
       "need more than 48 MB"},
      {"PNG: its data ends", pf::PngClaiming(kClaim, kClaim), "Not enough image data"},
      {"plain bitmap: its rows are missing", plainClaim, "ends early"},
      // What there is of a picture shows: the blocks of a baseline JPEG that
      // are missing as grey, the pixels no run reaches as transparent.
      {"baseline JPEG of 16 x 16 pixels", baselineClaim, nullptr},
      {"run-length coded bitmap of 1,252 bytes", pf::RleBitmapClaiming(kClaim, kClaim), nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_LT(c.bytes.size(), 2000u);
    const std::string path = dir.file("claim.jpg");
    ASSERT_TRUE(pf::WriteBytes(path, c.bytes));
    std::string error;
    Size asked;
    const Image at = LoadImageAtSize(path, [&](Size own) {
      asked = own;
      return Size(600, 600);
    }, &error);
    EXPECT_EQ(asked, Size(kClaim, kClaim));
    if (!c.why) {
      ASSERT_TRUE(at) << error;
      EXPECT_EQ(at.GetSize(), Size(600, 600));
    } else {
      EXPECT_FALSE(at);
      EXPECT_EQ(at.Status(), ImageStatus::Corrupt);
      EXPECT_NE(error.find(c.why), std::string::npos) << error;
      EXPECT_EQ(at.ErrorText(), error);
    }
  }
  // The bitmap's runs fill its bottom row; the rest, skipped by the end
  // code, is transparent.
  const Image rle = LoadImageAtSize(dir.file("claim.jpg"), [](Size) { return Size(600, 600); });
  EXPECT_EQ(rle.GetPixel(300, 10) >> 24, 0u);
  EXPECT_GT(rle.GetPixel(0, 599) >> 24, 0u);
}

// Real progressive photos come at the wanted size: 12 megapixels need 36 MB
// of coefficients, within the floor of the budget; 24 megapixels need 72 MB,
// which their file's own size pays for (a small file claiming as much is
// refused above).
TEST(ImagesAtSize, ProgressivePhotosWithinTheirBudgetAreDecoded) {
  const struct {
    int w, h;
  } cases[] = {{4000, 3000}, {6000, 4000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h));
    TempDir dir;
    const std::string path = dir.file("photo.jpg");
    ASSERT_TRUE(pf::WritePhotoJpeg(path, c.w, c.h, true, 60));
    std::string error;
    const Image at = LoadImageAtSize(path, [](Size) { return Size(600, 400); }, &error);
    ASSERT_TRUE(at) << error << " (file of " << std::filesystem::file_size(path) << " bytes)";
    EXPECT_EQ(at.GetSize(), Size(600, 400));
  }
}

}  // namespace
}  // namespace uitest
