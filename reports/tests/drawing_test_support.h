#pragma once
// Image surfaces for the drawing tests: a white canvas to draw on, pixel
// probes and the box of what was drawn.

#include <cairo.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <utility>

#include "shell/tests/test_support.h"
#include "platform/ui/core/types.h"

struct Rgb {
  int r = 255, g = 255, b = 255;
  bool white() const { return r == 255 && g == 255 && b == 255; }
  int darkness() const { return 765 - r - g - b; }
};

class Canvas {
 public:
  Canvas(int width, int height);
  ~Canvas();
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  cairo_t* cr() const { return cr_; }
  cairo_surface_t* surface() const { return surface_; }
  int width() const { return width_; }
  int height() const { return height_; }

  Rgb At(int x, int y) const;
  using PixelTest = std::function<bool(const Rgb&)>;
  // The box (right and bottom exclusive) of the pixels within the area that
  // pass the test; empty when there are none.
  ui::Rect Box(const ui::Rect& area, const PixelTest& test) const;
  // How many pixels of the area pass the test.
  int Count(const ui::Rect& area, const PixelTest& test) const;

  // The box of the pixels whose darkness is at least minDarkness.
  ui::Rect Ink(const ui::Rect& area, int minDarkness = 150) const;
  ui::Rect Ink(int minDarkness = 150) const { return Ink({0, 0, width_, height_}, minDarkness); }
  int InkCount(const ui::Rect& area, int minDarkness = 150) const;
  // The darkest pixel of the area.
  Rgb Darkest(const ui::Rect& area) const;
  bool SameAs(const Canvas& other) const;

 private:
  int width_, height_;
  cairo_surface_t* surface_;
  cairo_t* cr_;
};

// A shell-services test with a language file of the given texts loaded
// (text 1000 is the layout language).
class DrawingTest : public ShellServicesTest {
 protected:
  void LoadTexts(std::initializer_list<std::pair<std::string, std::string>> texts);
};
