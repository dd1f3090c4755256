// Images: PNG, JPEG and BMP loading, failures reported as errors, the
// case-insensitive name fallback, drawing at size, stretched and with the
// black colour key. The pictures are colour-coded quadrants made here.

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/ui/gfx/image_at_size.h"
#include "platform/ui/tests/test_support.h"

namespace uitest {
namespace {

// Each colour is told apart by full-strength channels, so a loader that mirrors the picture or
// swaps red and blue fails at the sampled points. A swap would turn the red quadrant blue and the
// yellow one cyan.
constexpr COLORREF kTL = RGB(255, 0, 0), kTR = RGB(0, 255, 0), kBL = RGB(0, 0, 255), kBR = RGB(255, 255, 0);

// A w x h picture: red, green, blue and yellow quadrants.
Image quadrants(int w, int h) {
  // The halves use integer division and the right and bottom edges are exclusive, so the quadrants
  // meet without gap or overlap. An odd size gives its spare pixel to the right or bottom: a width
  // of 5 splits into 0..2 and 2..5.
  ImagePainter p(w, h);
  p.FillSolidRect(Rect(0, 0, w / 2, h / 2), kTL);
  p.FillSolidRect(Rect(w / 2, 0, w, h / 2), kTR);
  p.FillSolidRect(Rect(0, h / 2, w / 2, h), kBL);
  p.FillSolidRect(Rect(w / 2, h / 2, w, h), kBR);
  return p.GetImage();
}

// Copies the picture pixel by pixel into a pixbuf without alpha and lets gdk-pixbuf encode it, so
// transparency is dropped. The caller learns just success or failure; the error is freed here.
bool saveWithPixbuf(const Image& img, const std::string& path, const char* type) {
  int w = img.Width(), h = img.Height();
  GdkPixbuf* pb = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      Argb v = img.GetPixel(x, y);
      // Rows are stepped by the rowstride, not by w * 3, because a pixbuf may pad its rows.
      guchar* px = gdk_pixbuf_get_pixels(pb) + y * gdk_pixbuf_get_rowstride(pb) + x * 3;
      px[0] = (v >> 16) & 0xFF;
      px[1] = (v >> 8) & 0xFF;
      px[2] = v & 0xFF;
    }
  GError* err = nullptr;
  // The options are key and value pairs ended by a null. The quality goes to the JPEG writer
  // alone, chosen by the first letter of the type.
  gboolean ok = type[0] == 'j' ? gdk_pixbuf_save(pb, path.c_str(), type, &err, "quality", "95", nullptr)
                               : gdk_pixbuf_save(pb, path.c_str(), type, &err, nullptr);
  if (err) g_error_free(err);
  g_object_unref(pb);
  return ok;
}

// A 24-bit BMP written by hand (bottom-up rows, padded to 4 bytes).
void saveBmp(const Image& img, const std::string& path) {
  int w = img.Width(), h = img.Height();
  // Rounds the row up to a multiple of 4: 10 pixels take 30 bytes, and (30 + 3) & ~3 gives 32. The
  // padding stays zero from the vector's fill.
  int row = (w * 3 + 3) & ~3;
  std::vector<unsigned char> f(54 + row * h, 0);
  // The fields sit at offsets such as 2 and 10 that need not be aligned, hence memcpy. The bytes
  // go out in host order, which matches the format on a little-endian machine.
  auto put32 = [&](size_t at, uint32_t v) { std::memcpy(&f[at], &v, 4); };
  f[0] = 'B';
  f[1] = 'M';
  put32(2, static_cast<uint32_t>(f.size()));
  put32(10, 54);
  put32(14, 40);
  put32(18, w);
  put32(22, h);
  f[26] = 1;
  f[28] = 24;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // The positive height in the header means bottom-up rows, so file row 0 takes picture row h
      // - 1.
      Argb v = img.GetPixel(x, h - 1 - y);
      unsigned char* px = &f[54 + y * row + x * 3];
      px[0] = v & 0xFF;
      px[1] = (v >> 8) & 0xFF;
      px[2] = (v >> 16) & 0xFF;
    }
  // The temporary stream is closed at the end of the statement, so the file is complete before a
  // test loads it.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(f.data()), f.size());
}

// Samples the centre of each quadrant, far from the borders where JPEG coding or scaling mixes
// colours; for 40 x 20 these are (10,5), (30,5), (10,15) and (30,15). A failed ASSERT leaves this
// helper but not the calling test.
void expectQuadrants(const Image& img, int tol) {
  ASSERT_TRUE(img) << img.ErrorText();
  int w = img.Width(), h = img.Height();
  EXPECT_TRUE(Near(img.GetPixel(w / 4, h / 4), Px(kTL), tol));
  EXPECT_TRUE(Near(img.GetPixel(3 * w / 4, h / 4), Px(kTR), tol));
  EXPECT_TRUE(Near(img.GetPixel(w / 4, 3 * h / 4), Px(kBL), tol));
  EXPECT_TRUE(Near(img.GetPixel(3 * w / 4, 3 * h / 4), Px(kBR), tol));
}

TEST(Images, LoadPngJpegAndBmp) {
  TempDir dir;
  Image src = quadrants(40, 20);
  ASSERT_TRUE(src.SavePng(dir.file("q.png")));
  ASSERT_TRUE(saveWithPixbuf(src, dir.file("q.jpg"), "jpeg"));
  saveBmp(src, dir.file("q.bmp"));
  for (const char* name : {"q.png", "q.jpg", "q.bmp"}) {
    SCOPED_TRACE(name);
    Image img = Image::Load(dir.file(name));
    EXPECT_EQ(img.Status(), ImageStatus::Ok);
    EXPECT_EQ(img.GetSize(), Size(40, 20));
    // The third character picks out "q.jpg": JPEG is lossy and gets a tolerance of 40, while PNG
    // and BMP must match exactly.
    expectQuadrants(img, name[2] == 'j' ? 40 : 0);
    EXPECT_TRUE(img.ErrorText().empty());
  }
}

TEST(Images, LoadFailuresAreReportedAsErrors) {
  TempDir dir;
  Image missing = Image::Load(dir.file("nothing.png"));
  EXPECT_FALSE(missing);
  EXPECT_EQ(missing.Status(), ImageStatus::NotFound);
  EXPECT_NE(missing.ErrorText().find("nothing.png"), std::string::npos);
  EXPECT_NE(missing.ErrorText().find("not found"), std::string::npos);

  std::ofstream(dir.file("text.png")) << "this is not a picture\n";
  Image text = Image::Load(dir.file("text.png"));
  EXPECT_EQ(text.Status(), ImageStatus::UnsupportedFormat);
  EXPECT_FALSE(text.ErrorText().empty());

  ASSERT_TRUE(quadrants(64, 64).SavePng(dir.file("full.png")));
  std::string bytes;
  {
    std::ifstream in(dir.file("full.png"), std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  // Half the file still holds the PNG signature, so it must be reported as Corrupt, unlike the
  // text file above, whose content is no picture despite its name.
  std::ofstream(dir.file("cut.png"), std::ios::binary).write(bytes.data(), bytes.size() / 2);
  Image cut = Image::Load(dir.file("cut.png"));
  EXPECT_EQ(cut.Status(), ImageStatus::Corrupt);
  EXPECT_FALSE(cut.ErrorText().empty());

  // The path exists but is a directory, which has to be told apart from a missing file.
  std::filesystem::create_directory(dir.file("folder.png"));
  EXPECT_EQ(Image::Load(dir.file("folder.png")).Status(), ImageStatus::Unreadable);
  EXPECT_EQ(Image::Load("").Status(), ImageStatus::InvalidArgument);

  // A format other than PNG, JPEG and BMP is refused.
  ASSERT_TRUE(saveWithPixbuf(quadrants(8, 8), dir.file("q.ico"), "ico"));
  EXPECT_EQ(Image::Load(dir.file("q.ico")).Status(), ImageStatus::UnsupportedFormat);

  // Drawing a failed image draws nothing.
  ImagePainter p(10, 10);
  p.FillSolidRect(Rect(0, 0, 10, 10), RGB(1, 2, 3));
  p.DrawImage(missing, 0, 0);
  EXPECT_EQ(p.GetImage().GetPixel(5, 5), Px(RGB(1, 2, 3)));
}

TEST(Images, NamesFallBackToACaseInsensitiveMatch) {
  TempDir dir;
  std::filesystem::create_directory(dir.file("Images"));
  ASSERT_TRUE(quadrants(10, 10).SavePng(dir.file("Images/upArw_active.PNG")));
  EXPECT_TRUE(Image::Load(dir.file("Images/upArw_active.PNG")));
  Image img = Image::Load(dir.file("images/uparw_active.png"));
  ASSERT_TRUE(img) << img.ErrorText();
  // Path() gives the spelling found on disk, not the one asked for.
  EXPECT_EQ(img.Path(), dir.file("Images/upArw_active.PNG"));
  EXPECT_TRUE(Image::Load(dir.path() + "/IMAGES\\UPARW_ACTIVE.png"));  // the Windows spelling
  // The folder matches when case is ignored but no file in it does, so nothing is resolved.
  EXPECT_EQ(ResolveFilePath(dir.file("images/other.png")), std::nullopt);
}

TEST(Images, DrawnAtSizeStretchedAndWithTheBlackColourKey) {
  Image q = quadrants(20, 20);
  ImagePainter p(100, 60);
  p.FillSolidRect(Rect(0, 0, 100, 60), RGB(255, 255, 255));
  p.DrawImage(q, 5, 5);                       // at size
  p.DrawImage(q, Rect(40, 0, 80, 40));       // stretched twice
  Image out = p.GetImage();
  // The 20 x 20 picture at (5,5) covers 5 to 24 on both axes, so (4,4) and (25,25) are the nearest
  // diagonal pixels outside it and must stay white.
  EXPECT_EQ(out.GetPixel(5 + 5, 5 + 5), Px(kTL));
  EXPECT_EQ(out.GetPixel(5 + 15, 5 + 15), Px(kBR));
  EXPECT_EQ(out.GetPixel(4, 4), Px(RGB(255, 255, 255)));
  EXPECT_EQ(out.GetPixel(25, 25), Px(RGB(255, 255, 255)));
  // Stretched from 20 to 40 pixels, offset 10 falls on source pixel 5, the middle of the left
  // half. Scaling may round, hence the tolerance of 2.
  EXPECT_TRUE(Near(out.GetPixel(40 + 10, 10), Px(kTL), 2));
  EXPECT_TRUE(Near(out.GetPixel(40 + 30, 10), Px(kTR), 2));
  EXPECT_TRUE(Near(out.GetPixel(40 + 30, 30), Px(kBR), 2));
  EXPECT_EQ(out.GetPixel(85, 10), Px(RGB(255, 255, 255)));

  // A mark: black around a green dot. With the key, the black is transparent.
  ImagePainter m(10, 10);
  m.FillSolidRect(Rect(0, 0, 10, 10), RGB(0, 0, 0));
  m.FillSolidRect(Rect(3, 3, 7, 7), kTR);
  Image mark = m.GetImage();
  ImagePainter k(30, 10);
  k.FillSolidRect(Rect(0, 0, 30, 10), kBL);
  k.DrawImage(mark, Rect(0, 0, 10, 10));
  k.DrawImage(mark, Rect(10, 0, 20, 10), ImageAttributes::BlackKey());
  Image keyed = k.GetImage();
  // The left copy is drawn without the key and keeps its black. In the right copy, (11,1) is the
  // mark's own (1,1), where the blue ground shows through, and (15,5) is still the green dot.
  EXPECT_EQ(keyed.GetPixel(1, 1), Px(RGB(0, 0, 0)));
  EXPECT_EQ(keyed.GetPixel(5, 5), Px(kTR));
  EXPECT_EQ(keyed.GetPixel(11, 1), Px(kBL));
  EXPECT_EQ(keyed.GetPixel(15, 5), Px(kTR));
  // Part of an image.
  ImagePainter s(10, 10);
  // The source rectangle is exactly the yellow quadrant, copied without scaling.
  s.DrawImage(q, Rect(0, 0, 10, 10), Rect(10, 10, 20, 20));
  EXPECT_EQ(s.GetImage().GetPixel(5, 5), Px(kBR));
}

// The file's bytes.
std::string readBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A small JPEG whose frame header claims w x h pixels: the decoder would
// make a picture of that size from the few bytes there are.
void jpegClaiming(const std::string& path, int w, int h) {
  ASSERT_TRUE(saveWithPixbuf(quadrants(16, 16), path, "jpeg"));
  std::string b = readBytes(path);
  const size_t sof = b.find("\xFF\xC0");
  ASSERT_NE(sof, std::string::npos);
  // After the two marker bytes come a two-byte length and one byte of precision, so the height
  // starts at offset 5 and the width at 7, high byte first. 20000 is 0x4E20 and is stored as 4E
  // 20. A side must fit 16 bits.
  b[sof + 5] = static_cast<char>(h >> 8), b[sof + 6] = static_cast<char>(h & 0xFF);
  b[sof + 7] = static_cast<char>(w >> 8), b[sof + 8] = static_cast<char>(w & 0xFF);
  writeBytes(path, b);
}

// A complete 1,080-byte bitmap claiming w x h pixels: 8 bits, run-length
// coded, 256 palette entries and nothing but the end-of-picture code.
void bmpClaiming(const std::string& path, int w, int h) {
  // 54 bytes of headers, 256 palette entries of 4 bytes and 2 bytes of picture data. The zero fill
  // makes every palette entry black.
  std::string f(54 + 1024 + 2, '\0');
  auto put32 = [&](size_t at, uint32_t v) { std::memcpy(&f[at], &v, 4); };
  f[0] = 'B', f[1] = 'M';
  put32(2, static_cast<uint32_t>(f.size()));
  put32(10, 54 + 1024);
  put32(14, 40);
  put32(18, static_cast<uint32_t>(w));
  put32(22, static_cast<uint32_t>(h));
  f[26] = 1;
  f[28] = 8;
  put32(30, 1);  // BI_RLE8
  put32(34, 2);
  put32(46, 256);
  f[54 + 1024 + 1] = 1;  // 00 01: end of picture
  writeBytes(path, f);
}

TEST(Images, APictureClaimingMoreThanAnyCameraMakesIsRefusedBeforeItIsDecoded) {
  TempDir dir;
  // The sides of 20000 and 11000 claim 400 and 121 million pixels and fail by area. 40000 x 8 is
  // just 320,000 pixels, so an area check alone would let it through.
  struct Case {
    const char* name;
    int w, h;
    bool jpeg;
  } cases[] = {
      {"jpeg 20000 x 20000", 20000, 20000, true},
      {"jpeg 32000 x 32000", 32000, 32000, true},
      {"jpeg 40000 x 8, a side cairo cannot hold", 40000, 8, true},
      {"bitmap 20000 x 20000", 20000, 20000, false},
      {"bitmap 11000 x 11000", 11000, 11000, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.file(c.jpeg ? "claim.jpg" : "claim.bmp");
    if (c.jpeg) jpegClaiming(path, c.w, c.h);
    else bmpClaiming(path, c.w, c.h);
    const Image img = Image::Load(path);
    EXPECT_FALSE(img);
    EXPECT_EQ(img.Status(), ImageStatus::Corrupt);
    EXPECT_NE(img.ErrorText().find("picture too large"), std::string::npos) << img.ErrorText();
    std::string error;
    // Asking for a small result must not get round the limit: the claimed size counts, not the
    // wanted one.
    EXPECT_FALSE(LoadImageAtSize(path, [](Size) { return Size(600, 600); }, &error));
    EXPECT_NE(error.find("picture too large"), std::string::npos) << error;
  }
  // Sizes within reach are decoded as ever.
  jpegClaiming(dir.file("photo.jpg"), 1000, 1000);
  // The data covers just 16 x 16 of the claimed pixels, so the test asks only that the size is not
  // the complaint, not that the load succeeds.
  EXPECT_EQ(Image::Load(dir.file("photo.jpg")).ErrorText().find("picture too large"), std::string::npos);
  bmpClaiming(dir.file("small.bmp"), 40, 20);
  const Image small = Image::Load(dir.file("small.bmp"));
  ASSERT_TRUE(small) << small.ErrorText();
  EXPECT_EQ(small.GetSize(), Size(40, 20));
}

TEST(Images, LoadedAtSizeAPhotoComesAtTheWantedSizeWithItsPicture) {
  TempDir dir;
  ASSERT_TRUE(saveWithPixbuf(quadrants(1200, 800), dir.file("q.jpg"), "jpeg"));
  ASSERT_TRUE(quadrants(1200, 800).SavePng(dir.file("q.png")));
  for (const char* name : {"q.jpg", "q.png"}) {
    SCOPED_TRACE(name);
    Size asked;
    std::string error;
    // The callback is given the picture's own size and returns the wanted one; recording its
    // argument shows that the true size was passed.
    const Image img = LoadImageAtSize(dir.file(name), [&](Size own) {
      asked = own;
      return Size(600, 400);
    }, &error);
    EXPECT_EQ(asked, Size(1200, 800));
    EXPECT_EQ(img.GetSize(), Size(600, 400));
    expectQuadrants(img, 40);
    EXPECT_TRUE(error.empty());
  }
  // A wanted size not below the picture's own leaves it as it is.
  const Image same = LoadImageAtSize(dir.file("q.png"), [](Size own) { return Size(own.cx * 2, own.cy); });
  // The wanted size was 2400 x 800, wider than the picture and equally high, and no enlarging
  // takes place.
  EXPECT_EQ(same.GetSize(), Size(1200, 800));
  std::string error;
  EXPECT_FALSE(LoadImageAtSize(dir.file("none.jpg"), [](Size own) { return own; }, &error));
  EXPECT_NE(error.find("not found"), std::string::npos);
}

TEST(Images, TransparencyIsKept) {
  TempDir dir;
  Image half = Image::Create(4, 4, 0x80FF0000);
  ASSERT_TRUE(half.SavePng(dir.file("half.png")));
  Image back = Image::Load(dir.file("half.png"));
  ASSERT_TRUE(back);
  EXPECT_TRUE(Near(back.GetPixel(1, 1), 0x80FF0000, 2));
  ImagePainter p(4, 4);
  p.FillSolidRect(Rect(0, 0, 4, 4), RGB(0, 0, 255));
  p.DrawImage(back, 0, 0);
  // Alpha 0x80 is about half: red gives 255 * 128 / 255 = 128 and the blue ground keeps 255 * 127
  // / 255 = 127. Both lie within 3 of 0x7F, and the result is opaque because the ground was.
  EXPECT_TRUE(Near(p.GetImage().GetPixel(1, 1), 0xFF7F007F, 3));
}

}  // namespace
}  // namespace uitest
