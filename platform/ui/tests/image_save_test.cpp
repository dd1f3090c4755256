// Images saved and reloaded in every format, the 16-grey bitmap byte by
// byte, scaling with a filter, cropping, drawing at reduced opacity and the
// decode cache.

#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/ui/tests/picture_fixtures.h"
#include "platform/ui/tests/test_support.h"

namespace uitest {
namespace {

namespace fs = std::filesystem;

// Four colour bands side by side, and a half-transparent strip at the bottom.
Image bands(int w, int h) {
  ImagePainter p(w, h);
  const COLORREF colours[] = {RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255), RGB(255, 255, 255)};
  for (int i = 0; i < 4; ++i) p.FillSolidRect(Rect(i * w / 4, 0, (i + 1) * w / 4, h), colours[i]);
  return p.GetImage();
}

std::vector<uint8_t> readAll(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), {}};
}

uint32_t le32(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (uint32_t(b[at + 3]) << 24);
}
uint16_t le16(const std::vector<uint8_t>& b, size_t at) { return static_cast<uint16_t>(b[at] | (b[at + 1] << 8)); }

TEST(ImageSave, EveryFormatReloadsWithItsPixels) {
  TempDir dir;
  const Image img = bands(40, 20);
  struct Case {
    ImageFileFormat format;
    const char* name;
    int bmpBits;  // 0: not a BMP
    int tolerance;
  } cases[] = {
      {ImageFileFormat::Png, "a.png", 0, 0},
      {ImageFileFormat::Jpeg, "a.jpg", 0, 40},
      {ImageFileFormat::Bmp24, "a.bmp", 24, 0},
      {ImageFileFormat::Bmp32, "b.bmp", 32, 0},
      // grey levels: red 76 -> 4 -> 68, green 150 -> 9 -> 153, blue 28 -> 1 -> 17, white 254 -> 15 -> 255
      {ImageFileFormat::Bmp4Grey, "c.bmp", 4, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    ASSERT_TRUE(img.Save(dir.file(c.name), c.format, &error)) << error;
    Image back = Image::Load(dir.file(c.name));
    ASSERT_TRUE(back) << back.ErrorText();
    EXPECT_EQ(back.GetSize(), img.GetSize());
    if (c.bmpBits) {
      std::vector<uint8_t> b = readAll(dir.file(c.name));
      ASSERT_GE(b.size(), 54u);
      EXPECT_EQ(b[0], 'B');
      EXPECT_EQ(le16(b, 28), c.bmpBits);
      EXPECT_EQ(le32(b, 2), b.size());
    }
    const int xs[] = {5, 15, 25, 35};
    for (int i = 0; i < 4; ++i) {
      Argb want = img.GetPixel(xs[i], 10);
      if (c.format == ImageFileFormat::Bmp4Grey) {
        const int levels[] = {68, 153, 17, 255};
        want = 0xFF000000u | levels[i] * 0x010101u;
      }
      EXPECT_TRUE(Near(back.GetPixel(xs[i], 10), want, c.tolerance))
          << std::hex << back.GetPixel(xs[i], 10) << " want " << want;
    }
  }
}

// Alpha survives in PNG, and in the fourth byte of a 32-bit bitmap (which
// readers, like GDI+, take as opaque).
TEST(ImageSave, AlphaIsKept) {
  TempDir dir;
  Image img = Image::Create(3, 2, 0x80FF0000);  // half-transparent red
  ASSERT_TRUE(img.Save(dir.file("a.png"), ImageFileFormat::Png));
  EXPECT_TRUE(Near(Image::Load(dir.file("a.png")).GetPixel(1, 1), 0x80FF0000, 2));
  ASSERT_TRUE(img.Save(dir.file("a.bmp"), ImageFileFormat::Bmp32));
  std::vector<uint8_t> b = readAll(dir.file("a.bmp"));
  ASSERT_EQ(b.size(), 54u + 3 * 2 * 4);
  const uint8_t bgra[] = {0, 0, 255, 0x80};
  EXPECT_EQ(0, std::memcmp(&b[54], bgra, 4));
  EXPECT_EQ(Image::Load(dir.file("a.bmp")).GetPixel(1, 1), 0xFFFF0000u);
}

// The meter's custom picture: 160 x 165 at 16 grey levels fits its record.
TEST(ImageSave, GreyBitmapHasTheMetersLayout) {
  TempDir dir;
  const std::string path = dir.file("hs17.bmp");
  ASSERT_TRUE(Image::Create(160, 165, 0xFFFFFFFF).Save(path, ImageFileFormat::Bmp4Grey));
  std::vector<uint8_t> b = readAll(path);
  ASSERT_EQ(b.size(), 13318u);
  EXPECT_LE(b.size(), 14336u);
  EXPECT_EQ(le32(b, 10), 118u);
  EXPECT_EQ(le32(b, 14), 40u);
  EXPECT_EQ(le32(b, 18), 160u);
  EXPECT_EQ(le32(b, 22), 165u);
  EXPECT_EQ(le16(b, 26), 1);
  EXPECT_EQ(le32(b, 30), 0u);
  EXPECT_EQ(le32(b, 46), 16u);
  for (uint32_t i = 0; i < 16; ++i) EXPECT_EQ(le32(b, 54 + 4 * i), 17 * i * 0x010101u) << i;
  EXPECT_EQ(b[118], 0xFF);  // white: index 15 twice

  // Odd width: the row's last byte holds one pixel in its high nibble; rows
  // run bottom-up; grey is truncated per channel (blue 255 -> 28 -> 1).
  ImagePainter p(3, 2);
  p.FillSolidRect(Rect(0, 0, 3, 1), RGB(255, 0, 0));  // top row red: 76 -> 4
  p.FillSolidRect(Rect(0, 1, 3, 2), RGB(0, 0, 255));  // bottom row blue: 28 -> 1
  ASSERT_TRUE(p.GetImage().Save(path, ImageFileFormat::Bmp4Grey));
  b = readAll(path);
  ASSERT_EQ(b.size(), 118u + 4 * 2);
  const uint8_t bottom[] = {0x11, 0x10, 0, 0}, top[] = {0x44, 0x40, 0, 0};
  EXPECT_EQ(0, std::memcmp(&b[118], bottom, 4));
  EXPECT_EQ(0, std::memcmp(&b[122], top, 4));
}

TEST(ImageSave, JpegQualityAndFailures) {
  TempDir dir;
  Image photo = Image::Create(64, 64);
  {
    ImagePainter p(64, 64);
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; ++x) p.SetPixel(Point(x, y), RGB(x * 4, y * 4, (x ^ y) * 4));
    photo = p.GetImage();
  }
  ASSERT_TRUE(photo.Save(dir.file("low.jpg"), ImageFileFormat::Jpeg, nullptr, 10));
  ASSERT_TRUE(photo.Save(dir.file("high.jpg"), ImageFileFormat::Jpeg, nullptr, 95));
  EXPECT_LT(fs::file_size(dir.file("low.jpg")), fs::file_size(dir.file("high.jpg")));

  for (ImageFileFormat f : {ImageFileFormat::Png, ImageFileFormat::Jpeg, ImageFileFormat::Bmp24,
                            ImageFileFormat::Bmp32, ImageFileFormat::Bmp4Grey}) {
    std::string error;
    EXPECT_FALSE(photo.Save(dir.file("no/such/folder/x"), f, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(Image().Save(dir.file("null"), f, &error));
    EXPECT_EQ(error, "null image");
  }
}

TEST(ImageTransform, ScaledWithEachFilterAndCropped) {
  // Black and white halves: nearest keeps a hard edge, bilinear blends it.
  ImagePainter p(2, 1);
  p.FillSolidRect(Rect(0, 0, 1, 1), RGB(0, 0, 0));
  p.FillSolidRect(Rect(1, 0, 2, 1), RGB(255, 255, 255));
  const Image half = p.GetImage();
  Image nearest = half.Scaled(8, 1, ScaleFilter::Nearest);
  Image bilinear = half.Scaled(8, 1, ScaleFilter::Bilinear);
  ASSERT_EQ(nearest.GetSize(), Size(8, 1));
  EXPECT_EQ(nearest.GetPixel(3, 0), 0xFF000000u);
  EXPECT_EQ(nearest.GetPixel(4, 0), 0xFFFFFFFFu);
  const int mid = (bilinear.GetPixel(3, 0) >> 8) & 0xFF;
  EXPECT_GT(mid, 20);
  EXPECT_LT(mid, 235);
  EXPECT_FALSE(half.Scaled(0, 4));
  EXPECT_FALSE(Image().Scaled(4, 4));

  const Image img = bands(40, 20);
  Image c = img.Cropped(Rect(8, 2, 24, 12));
  ASSERT_EQ(c.GetSize(), Size(16, 10));
  EXPECT_EQ(c.GetPixel(0, 0), img.GetPixel(8, 0));
  EXPECT_EQ(c.GetPixel(15, 9), img.GetPixel(23, 11));
  EXPECT_EQ(img.Cropped(Rect(30, 10, 100, 100)).GetSize(), Size(10, 10));  // cut to the image
  EXPECT_FALSE(img.Cropped(Rect(50, 0, 60, 10)));
}

TEST(ImageTransform, DrawnAtReducedOpacity) {
  ImagePainter p(10, 10);
  p.FillSolidRect(Rect(0, 0, 10, 10), RGB(255, 255, 255));
  ImageAttributes faded;
  faded.SetOpacity(0.6);
  p.DrawImage(Image::Create(10, 10, 0xFFFF0000), Rect(0, 0, 10, 10), faded);
  // 0.6 red over white: green and blue 255 x 0.4 = 102
  EXPECT_TRUE(Near(p.GetImage().GetPixel(5, 5), 0xFFFF6666, 2)) << std::hex << p.GetImage().GetPixel(5, 5);
}

// --- The decode cache

class ImageCacheTest : public ::testing::Test {
 protected:
  TempDir dir;
  std::string path = dir.file("pic.png");
  ImageCache cache;

  void write(Argb colour, int size = 4) { ASSERT_TRUE(Image::Create(size, size, colour).Save(path, ImageFileFormat::Png)); }
  // Moves the file's modification time, as a later save would.
  void touch(int secondsLater) {
    fs::last_write_time(path, fs::last_write_time(path) + std::chrono::seconds(secondsLater));
  }
};

TEST_F(ImageCacheTest, UnchangedFileIsDecodedOnce) {
  write(0xFFFF0000);
  Image a = cache.Load(path), b = cache.Load(path);
  ASSERT_TRUE(a);
  EXPECT_EQ(a.Surface(), b.Surface());
  EXPECT_EQ(cache.Decodes(), 1u);
  EXPECT_EQ(cache.Bytes(), 4u * 4 * 4);
}

TEST_F(ImageCacheTest, ChangedOrRemovedFileIsSeen) {
  write(0xFFFF0000);
  ASSERT_EQ(cache.Load(path).GetPixel(0, 0), 0xFFFF0000u);
  write(0xFF00FF00);  // same size, new content
  touch(2);
  EXPECT_EQ(cache.Load(path).GetPixel(0, 0), 0xFF00FF00u);
  EXPECT_EQ(cache.Decodes(), 2u);

  fs::remove(path);
  Image gone = cache.Load(path);
  EXPECT_FALSE(gone);
  EXPECT_EQ(gone.Status(), ImageStatus::NotFound);
  EXPECT_EQ(cache.Count(), 0u);

  write(0xFF0000FF);  // a failed load is not kept: the new file is found
  EXPECT_EQ(cache.Load(path).GetPixel(0, 0), 0xFF0000FFu);
}

TEST_F(ImageCacheTest, LeastRecentlyUsedGoFirstPastTheBudget) {
  ImageCache small(3 * 16 * 16 * 4);
  std::vector<std::string> paths;
  for (int i = 0; i < 4; ++i) {
    paths.push_back(dir.file("p" + std::to_string(i) + ".png"));
    ASSERT_TRUE(Image::Create(16, 16, 0xFF000000u | i).Save(paths.back(), ImageFileFormat::Png));
  }
  for (int i = 0; i < 3; ++i) small.Load(paths[i]);
  small.Load(paths[0]);  // p0 used again: p1 is now the oldest
  small.Load(paths[3]);
  EXPECT_EQ(small.Count(), 3u);
  EXPECT_EQ(small.Decodes(), 4u);
  small.Load(paths[0]);
  EXPECT_EQ(small.Decodes(), 4u);
  small.Load(paths[1]);
  EXPECT_EQ(small.Decodes(), 5u);
}

// A picture larger than the whole budget is handed out but not kept, and
// what was kept stays.
TEST_F(ImageCacheTest, APictureLargerThanTheBudgetIsNotKept) {
  ImageCache small(64 * 64 * 4);
  const std::string kept = dir.file("kept.png"), large = dir.file("large.png");
  ASSERT_TRUE(Image::Create(64, 64, 0xFF00FF00).Save(kept, ImageFileFormat::Png));
  ASSERT_TRUE(Image::Create(65, 64, 0xFFFF0000).Save(large, ImageFileFormat::Png));
  ASSERT_TRUE(small.Load(kept));
  const Image img = small.Load(large);
  ASSERT_TRUE(img);
  EXPECT_EQ(img.GetSize(), Size(65, 64));
  EXPECT_LE(small.Bytes(), 64u * 64 * 4);
  EXPECT_EQ(small.Count(), 1u);
  small.Load(kept);
  EXPECT_EQ(small.Decodes(), 2u);  // the kept one is still there
}

// A picture shown smaller than it is stays in the cache at the size shown:
// the entry is what a paint needs, however large the file's picture. A
// picture that cannot be decoded is tried once while its file stays as it
// is (a tile's paints do not decode it again and again), and again once the
// file changes.
TEST_F(ImageCacheTest, PicturesAtTheSizeShownAndDamagedOnesAreDecodedOnce) {
  write(0xFFFF0000, 400);
  const Image a = cache.Load(path, Size(100, 80)), b = cache.Load(path, Size(100, 80));
  ASSERT_TRUE(a) << a.ErrorText();
  EXPECT_EQ(a.GetSize(), Size(100, 80));
  EXPECT_EQ(a.Surface(), b.Surface());
  EXPECT_EQ(a.GetPixel(50, 40), 0xFFFF0000u);
  EXPECT_EQ(cache.Bytes(), 100u * 80 * 4);
  EXPECT_EQ(cache.Decodes(), 1u);
  EXPECT_EQ(cache.Load(path, Size(50, 50)).GetSize(), Size(50, 50));  // another size, another entry
  EXPECT_EQ(cache.Decodes(), 2u);

  const std::string damaged = dir.file("damaged.png");
  ASSERT_TRUE(picturefixtures::WriteBytes(damaged, picturefixtures::PngClaiming(10950, 10950)));
  for (int paint = 0; paint < 3; ++paint) {
    const Image shown = cache.Load(damaged, Size(100, 100));
    EXPECT_FALSE(shown);
    EXPECT_NE(shown.ErrorText().find("Not enough image data"), std::string::npos) << shown.ErrorText();
  }
  EXPECT_EQ(cache.Decodes(), 3u);
  ASSERT_TRUE(Image::Create(8, 8, 0xFF0000FF).Save(damaged, ImageFileFormat::Png));
  EXPECT_EQ(cache.Load(damaged, Size(100, 100)).GetPixel(4, 4), 0xFF0000FFu);
  EXPECT_EQ(cache.Decodes(), 4u);
}

}  // namespace
}  // namespace uitest
