/*
 * Draws on an in-memory cairo image and reads the pixels back, so tests can measure what was
 * drawn. Box, Count, Darkest and SameAs read pixels through At, and the ink methods pass a
 * darkness test to Box and Count. Areas are clipped to the canvas before scanning.
 */
#include "reports/tests/drawing_test_support.h"

#include <algorithm>

#include "shell/app_config.h"

Canvas::Canvas(int width, int height)
    : width_(width),
      height_(height),
      surface_(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height)),
      cr_(cairo_create(surface_)) {
  // A new ARGB32 surface is all zeros, which At would read as black ink, so it is painted white
  // before black becomes the drawing colour.
  cairo_set_source_rgb(cr_, 1, 1, 1);
  cairo_paint(cr_);
  cairo_set_source_rgb(cr_, 0, 0, 0);
}

Canvas::~Canvas() {
  cairo_destroy(cr_);
  cairo_surface_destroy(surface_);
}

Rgb Canvas::At(int x, int y) const {
  // A point outside the canvas reads as white, the default Rgb.
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return {};
  // Pending drawing must reach the memory before it is read directly.
  cairo_surface_flush(surface_);
  const unsigned char* row = cairo_image_surface_get_data(surface_) + y * cairo_image_surface_get_stride(surface_);
  // Pixels are native-endian 32-bit words with alpha on top: 0xFF102030 gives 16, 32, 48.
  const uint32_t p = reinterpret_cast<const uint32_t*>(row)[x];
  return {static_cast<int>((p >> 16) & 0xFF), static_cast<int>((p >> 8) & 0xFF), static_cast<int>(p & 0xFF)};
}

ui::Rect Canvas::Box(const ui::Rect& area, const PixelTest& test) const {
  // Starts inside out so the first hit sets all four edges: a lone hit at (3, 5) gives {3, 5, 4,
  // 6}.
  ui::Rect box {width_, height_, 0, 0};
  for (int y = std::max(0, area.top); y < std::min(height_, area.bottom); ++y)
    for (int x = std::max(0, area.left); x < std::min(width_, area.right); ++x) {
      if (!test(At(x, y))) continue;
      box = {std::min(box.left, x), std::min(box.top, y), std::max(box.right, x + 1), std::max(box.bottom, y + 1)};
    }
  return box.IsEmpty() ? ui::Rect {} : box;
}

int Canvas::Count(const ui::Rect& area, const PixelTest& test) const {
  int n = 0;
  for (int y = std::max(0, area.top); y < std::min(height_, area.bottom); ++y)
    for (int x = std::max(0, area.left); x < std::min(width_, area.right); ++x) n += test(At(x, y));
  return n;
}

ui::Rect Canvas::Ink(const ui::Rect& area, int minDarkness) const {
  return Box(area, [minDarkness](const Rgb& p) { return p.darkness() >= minDarkness; });
}

int Canvas::InkCount(const ui::Rect& area, int minDarkness) const {
  return Count(area, [minDarkness](const Rgb& p) { return p.darkness() >= minDarkness; });
}

Rgb Canvas::Darkest(const ui::Rect& area) const {
  // Starts white, with darkness 0, so a blank or empty area returns white.
  Rgb darkest;
  for (int y = std::max(0, area.top); y < std::min(height_, area.bottom); ++y)
    for (int x = std::max(0, area.left); x < std::min(width_, area.right); ++x)
      if (At(x, y).darkness() > darkest.darkness()) darkest = At(x, y);
  return darkest;
}

bool Canvas::SameAs(const Canvas& other) const {
  if (width_ != other.width_ || height_ != other.height_) return false;
  for (int y = 0; y < height_; ++y)
    for (int x = 0; x < width_; ++x) {
      const Rgb a = At(x, y), b = other.At(x, y);
      if (a.r != b.r || a.g != b.g || a.b != b.b) return false;
    }
  return true;
}

void DrawingTest::LoadTexts(std::initializer_list<std::pair<std::string, std::string>> texts) {
  const std::string path = programDir_.file("texts.xml");
  WriteTextFile(path, LanguageXml(texts));
  // The map is cleared before loading so that texts of an earlier call do not linger.
  ClearLocalizationMap();
  LoadLocalizationMap(path, kLanguageXPath, kKeyAttribute, kValueAttribute);
}
