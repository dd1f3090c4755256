// The program's pictures as the build leaves them in the image folder: each
// file of the table is there under its exact name, is the format its name
// says, loads at its table size, and has the background its use needs.

#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <set>
#include <string>

#include "platform/ui/gfx/image.h"
#include "tools/pictures/picture_table.h"

namespace pictures {
// Test names and failures show the picture by its file name.
void PrintTo(const Picture& p, std::ostream* out) { *out << p.name; }
}  // namespace pictures

namespace {

using pictures::Backdrop;
using pictures::Family;
using pictures::Picture;

std::filesystem::path ImageFolder() {
  const char* dir = std::getenv("QEL_TEST_PROGRAM_DIR");
  return std::filesystem::path(dir ? dir : ".") / QEL_IMAGE_PATH;
}

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string Head(const std::filesystem::path& path, size_t n) {
  std::ifstream in(path, std::ios::binary);
  std::string bytes(n, '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(n));
  bytes.resize(static_cast<size_t>(in.gcount()));
  return bytes;
}

uint32_t Alpha(ui::Argb pixel) { return pixel >> 24; }

void ExpectExactNameAndFormat(const Picture& p) {
  const auto path = ImageFolder() / std::string(p.name);
  ASSERT_TRUE(std::filesystem::is_regular_file(path)) << path;
  // The reports read their PNG pictures with cairo's PNG reader, which takes
  // nothing else; the home-screen pictures are JPEG files.
  if (pictures::IsJpeg(p.name)) {
    EXPECT_EQ(Head(path, 3), std::string("\xFF\xD8\xFF", 3));
  } else {
    EXPECT_EQ(Head(path, 8), std::string("\x89PNG\r\n\x1A\n", 8));
  }
}

void ExpectLoadsAtItsSize(const Picture& p) {
  ui::Image image = ui::Image::Load((ImageFolder() / std::string(p.name)).string());
  ASSERT_TRUE(image) << image.ErrorText();
  EXPECT_EQ(image.Width(), p.width);
  EXPECT_EQ(image.Height(), p.height);
  if (!pictures::IsJpeg(p.name)) {
    cairo_surface_t* s =
        cairo_image_surface_create_from_png((ImageFolder() / std::string(p.name)).c_str());
    EXPECT_EQ(cairo_surface_status(s), CAIRO_STATUS_SUCCESS);
    EXPECT_EQ(cairo_image_surface_get_width(s), p.width);
    EXPECT_EQ(cairo_image_surface_get_height(s), p.height);
    cairo_surface_destroy(s);
  }
}

void ExpectBackground(const Picture& p) {
  ui::Image image = ui::Image::Load((ImageFolder() / std::string(p.name)).string());
  ASSERT_TRUE(image) << image.ErrorText();
  const int w = image.Width(), h = image.Height();
  const ui::Argb corners[] = {image.GetPixel(0, 0), image.GetPixel(w - 1, 0),
                              image.GetPixel(0, h - 1), image.GetPixel(w - 1, h - 1)};
  // At most 64 x 64 sample points over the picture.
  auto anyPixel = [&](auto&& test) {
    const int sx = std::max(1, w / 64), sy = std::max(1, h / 64);
    for (int y = 0; y < h; y += sy) {
      for (int x = 0; x < w; x += sx) {
        if (test(image.GetPixel(x, y))) return true;
      }
    }
    return false;
  };
  switch (p.backdrop) {
    case Backdrop::Solid:
      EXPECT_FALSE(anyPixel([](ui::Argb px) { return Alpha(px) != 0xFF; }))
          << "an opaque picture has see-through pixels";
      break;
    case Backdrop::Clear:
      EXPECT_TRUE(std::any_of(std::begin(corners), std::end(corners), [](ui::Argb px) {
        return Alpha(px) == 0;
      })) << "no transparent corner";
      EXPECT_TRUE(anyPixel([](ui::Argb px) { return Alpha(px) == 0xFF; })) << "nothing drawn";
      break;
    case Backdrop::BlackKey:
      for (ui::Argb px : corners) EXPECT_EQ(px, 0xFF000000u) << "the key colour is opaque black";
      EXPECT_NE(image.GetPixel(w / 2, h / 2), 0xFF000000u) << "the mark itself is keyed out";
      break;
    case Backdrop::Strip:
      EXPECT_TRUE(anyPixel([](ui::Argb px) { return Alpha(px) == 0xFF; })) << "nothing drawn";
      break;
  }
}

class ProgramPicture : public testing::TestWithParam<Picture> {};

TEST_P(ProgramPicture, IsInPlaceInItsFormatSizeAndBackground) {
  const Picture& p = GetParam();
  {
    SCOPED_TRACE("name and format");
    ExpectExactNameAndFormat(p);
  }
  if (HasFatalFailure()) return;
  {
    SCOPED_TRACE("size");
    ExpectLoadsAtItsSize(p);
  }
  {
    SCOPED_TRACE("background");
    ExpectBackground(p);
  }
}

INSTANTIATE_TEST_SUITE_P(Table, ProgramPicture, testing::ValuesIn(pictures::kPictures),
                         [](const testing::TestParamInfo<Picture>& param) {
                           std::string name;
                           for (char c : param.param.name) {
                             name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                           }
                           return name;
                         });

// The program finds files without regard to letter case when the exact name
// is missing, so two names differing only in case would stand for one file.
TEST(PictureTable, NamesDifferBeyondLetterCase) {
  std::set<std::string> seen;
  for (const Picture& p : pictures::kPictures) {
    EXPECT_TRUE(seen.insert(Lower(p.name)).second) << p.name;
  }
}

// The states of one control are swapped in place, so they share one size; the
// three pieces of a tab are drawn at the left piece's height.
TEST(PictureTable, StatesOfOneControlShareTheirSize) {
  const Family sameSize[] = {Family::TimeArrow,  Family::CalendarArrow, Family::StepperArrow,
                             Family::CheckBox,   Family::Radio,         Family::Toggle,
                             Family::StatusIcon, Family::CalendarButton};
  std::map<Family, const Picture*> first;
  for (const Picture& p : pictures::kPictures) {
    auto [it, inserted] = first.emplace(p.family, &p);
    if (inserted) continue;
    if (std::find(std::begin(sameSize), std::end(sameSize), p.family) != std::end(sameSize)) {
      EXPECT_EQ(p.width, it->second->width) << p.name << " and " << it->second->name;
      EXPECT_EQ(p.height, it->second->height) << p.name << " and " << it->second->name;
    }
    if (p.family == Family::Tab) {
      EXPECT_EQ(p.height, it->second->height) << p.name;
    }
  }
}

}  // namespace
