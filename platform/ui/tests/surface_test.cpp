// Cairo surfaces for the program's own cairo code: one call gives a surface
// whose origin and clip are those of the painter it is made for, on a
// window's paint, in a scrolled view, in a window with a region, in an
// offscreen painter, on a printed page and on a vector page.

#include <cairo.h>

#include <thread>

#include "platform/ui/tests/test_support.h"

namespace uitest {
namespace {

// Each colour names its painter: grey is the parent window, white the offscreen backgrounds, and
// the other three come from drawThroughSurface.
constexpr COLORREF kRed = RGB(220, 20, 20);
constexpr COLORREF kGreen = RGB(20, 200, 40);
constexpr COLORREF kBlue = RGB(30, 60, 210);
constexpr COLORREF kGrey = RGB(128, 128, 128);
constexpr COLORREF kWhite = RGB(255, 255, 255);

// COLORREF channels run from 0 to 255 and cairo's from 0 to 1, hence the division.
void fill(cairo_t* cr, COLORREF c, double x, double y, double w, double h) {
  cairo_set_source_rgb(cr, GetRValue(c) / 255.0, GetGValue(c) / 255.0, GetBValue(c) / 255.0);
  cairo_rectangle(cr, x, y, w, h);
  cairo_fill(cr);
}

// What every case draws through the surface: blue as far as it may, a red
// square at the origin and a green one at (20, 40).
void drawThroughSurface(cairo_t* on) {
  // The blue reaches 2000 units to every side, so a clip that is lost shows as blue where a probe
  // expects the background. It goes first, since the squares must lie on top of it.
  cairo_surface_t* s = CreateCairoSurface(on);
  cairo_t* cr = cairo_create(s);
  fill(cr, kBlue, -2000, -2000, 4000, 4000);
  fill(cr, kRed, 0, 0, 10, 10);
  fill(cr, kGreen, 20, 40, 10, 10);
  cairo_destroy(cr);
  cairo_surface_destroy(s);
}

// A window that paints through the surface.
void paintThroughSurface(TestWindow& w) {
  // For WM_PAINT wp carries the Painter. Returning true there makes TestWindow::WindowProc skip
  // its own fill; other messages go on as usual.
  w.hook = [](UINT m, WPARAM wp, LPARAM, LRESULT*) {
    if (m == WM_PAINT) drawThroughSurface(reinterpret_cast<Painter*>(wp)->cr());
    return m == WM_PAINT;
  };
}

// The view's scroll offset reaches the surface only through dc, so this shows whether
// CreateCairoSurface takes over a moved origin.
class SurfaceSheet : public ScrollView {
 protected:
  void OnDraw(Painter& dc) override { drawThroughSurface(dc.cr()); }
};

struct Probe {
  Point at;  // in the case's own coordinates
  COLORREF expected;
};

class CairoSurface : public UiTest {
 protected:
  TestWindow top{"top"};
  void SetUp() override {
    // Set before the window is created, so that its first paint is already grey.
    top.fill = kGrey;
    top.CreateTop(Rect(0, 0, 400, 300));
  }
};

TEST_F(CairoSurface, DrawsAtThePaintersOriginWithinItsClip) {
  // draw sets a case up and returns a function that reads pixels later. That function may refer
  // only to objects of the test body, such as child or image, because the locals of draw are gone
  // by then.
  struct Case {
    const char* name;
    // Draws the case and returns its pixels, by point in its own coordinates.
    std::function<std::function<Argb(Point)>()> draw;
    std::vector<Probe> probes;
  };
  TestWindow child("child"), round("round");
  paintThroughSurface(child);
  paintThroughSurface(round);
  SurfaceSheet sheet;
  std::optional<Image> image;
  const Case cases[] = {
      {"a child's paint, at its place in the parent",
       [&] {
         // The windows of the first three cases stay in top together and do not overlap. The probe
         // at (65, 5) is (95, 25) in top, between this child and the sheet that starts at x = 100.
         child.CreateChild(&top, Rect::FromXYWH(30, 20, 60, 60));
         return [&](Point p) { return ui.ProbePixel(child, p); };
       },
       {{{5, 5}, kRed}, {{25, 45}, kGreen}, {{50, 20}, kBlue}, {{-5, 5}, kGrey}, {{65, 5}, kGrey}}},
      {"a scrolled view, after OnPrepareDC",
       [&] {
         sheet.Create("", "", WS_CHILD | WS_VISIBLE, Rect::FromXYWH(100, 20, 200, 150), &top);
         sheet.SetScrollSizes(MM_TEXT, Size(400, 600));
         // Scrolled down by 30, the green square at y 40 to 50 shows at 10 to 20, hence the probe
         // at (25, 15). The red one has left the view, so (5, 5) is blue.
         sheet.ScrollToPosition(Point(0, 30));
         return [&](Point p) { return ui.ProbePixel(sheet, p); };
       },
       {{{5, 5}, kBlue}, {{25, 15}, kGreen}, {{5, -5}, kGrey}}},
      {"a child with a round region: the region clips",
       [&] {
         round.CreateChild(&top, Rect::FromXYWH(200, 200, 60, 60));
         // The region is a circle of radius 30 around (30, 30). (5, 5) lies about 35 from the
         // centre and shows the parent's grey; (25, 45) lies about 16 away and stays green.
         round.SetWindowRgn(Region::FromRoundRect(Rect(0, 0, 60, 60), 60, 60));
         return [&](Point p) { return ui.ProbePixel(round, p); };
       },
       {{{5, 5}, kGrey}, {{25, 45}, kGreen}, {{30, 30}, kBlue}, {{58, 58}, kGrey}}},
      {"an offscreen painter with its origin moved and a clip",
       [&] {
         ImagePainter p(100, 100);
         p.FillSolidRect(Rect(0, 0, 100, 100), kWhite);
         // The clip is set after the move, so it covers x 20 to 80 and y 10 to 70 of the image.
         // Red starts at (20, 10), and (85, 30) stays white.
         cairo_translate(p.cr(), 20, 10);
         p.IntersectClipRect(Rect(0, 0, 60, 60));
         drawThroughSurface(p.cr());
         image = p.GetImage();
         return [&](Point q) { return image->GetPixel(q.x, q.y); };
       },
       {{{25, 15}, kRed}, {{45, 55}, kGreen}, {{50, 30}, kBlue}, {{5, 5}, kWhite}, {{85, 30}, kWhite}}},
      {"a printed page scaled to the printer",
       [&] {
         ScriptedDialogs& script = ui.Dialogs();
         // The scripted dialog needs an answer, or the job is cancelled and at(0) below throws for
         // want of a page.
         script.QueuePrint(PrintSettings{});
         PrintJob job;
         job.pageCount = 1;
         job.drawPage = [](cairo_t* cr, int, const PrintSettings&) {
           // Doubled, red covers 0 to 20 and green x 40 to 60, y 80 to 100. (15, 15) would be blue
           // if the scale were lost.
           cairo_scale(cr, 2, 2);
           drawThroughSurface(cr);
           return true;
         };
         PrintDocument(job);
         image = script.printedPages.at(0).image;
         return [&](Point q) { return image->GetPixel(q.x, q.y); };
       },
       {{{5, 5}, kRed}, {{15, 15}, kRed}, {{45, 85}, kGreen}, {{100, 100}, kBlue}}},
      {"a vector page (as a PDF or a GTK print page), translated, scaled and clipped",
       [&] {
         cairo_rectangle_t extents{0, 0, 200, 200};
         // A recording surface keeps drawing commands instead of pixels; they are replayed into
         // the white image below, where they can be probed.
         cairo_surface_t* page = cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, &extents);
         cairo_t* cr = cairo_create(page);
         cairo_translate(cr, 50, 50);
         // Halved after the move to (50, 50): green at (20, 40) lands at (60, 70), 5 wide, and the
         // 200-unit clip ends at 150, so (160, 160) stays white.
         cairo_scale(cr, 0.5, 0.5);
         cairo_rectangle(cr, 0, 0, 200, 200);
         cairo_clip(cr);
         drawThroughSurface(cr);
         cairo_destroy(cr);
         image = Image::Create(200, 200, 0xFFFFFFFF);
         cairo_t* out = cairo_create(image->Surface());
         cairo_set_source_surface(out, page, 0, 0);
         cairo_paint(out);
         cairo_destroy(out);
         cairo_surface_destroy(page);
         cairo_surface_mark_dirty(image->Surface());
         return [&](Point q) { return image->GetPixel(q.x, q.y); };
       },
       {{{52, 52}, kRed}, {{62, 72}, kGreen}, {{100, 100}, kBlue}, {{40, 40}, kWhite}, {{160, 160}, kWhite}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::function<Argb(Point)> pixel = c.draw();
    for (const Probe& p : c.probes) EXPECT_EQ(pixel(p.at), Px(p.expected)) << p.at.x << "," << p.at.y;
  }
  ui.SaveSnapshot(top, "cairo-surface.png");
}

TEST(MeasuringSurface, MeasuresTextLikeAWindowAndIsTheThreadsOwn) {
  cairo_t* cr = cairo_create(GetMeasuringSurface());
  cairo_select_font_face(cr, "Liberation Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, 20);
  cairo_text_extents_t e;
  cairo_text_extents(cr, "Glucose", &e);
  cairo_destroy(cr);
  // A loose lower bound, since the exact width depends on the font found; it mainly rules out an
  // empty measurement.
  EXPECT_GT(e.width, 40);
  EXPECT_EQ(GetMeasuringSurface(), GetMeasuringSurface());
  cairo_surface_t* other = nullptr;
  // Joined before the comparison. The pointer is only compared, not used, as a surface kept per
  // thread may end with its thread.
  std::thread([&] { other = GetMeasuringSurface(); }).join();
  EXPECT_NE(other, GetMeasuringSurface());
}

}  // namespace
}  // namespace uitest
