// Painting: order, composition (a child without background shows its
// parent), clipping to rectangles and regions, invalidation, direct drawing,
// snapshots, and the painter's GDI pixel rules. Pixels are checked with
// colour-coded fills and probes.

#include <cairo.h>

#include <fstream>

#include "platform/ui/tests/test_support.h"

namespace uitest {
namespace {

constexpr COLORREF kRed = RGB(220, 20, 20);
constexpr COLORREF kGreen = RGB(20, 200, 40);
constexpr COLORREF kBlue = RGB(30, 60, 210);
constexpr COLORREF kGrey = RGB(128, 128, 128);

class Painting : public UiTest {
 protected:
  TestWindow top{"top", &log};
  void SetUp() override {
    top.logged.insert(WM_PAINT);
    top.fill = kGrey;
    top.CreateTop(Rect(100, 100, 500, 400));
  }
};

TEST_F(Painting, ParentFirstThenChildrenFromTheBottomUp) {
  TestWindow a("a", &log), b("b", &log), inner("inner", &log);
  for (TestWindow* w : {&a, &b, &inner}) w->logged.insert(WM_PAINT);
  a.CreateChild(&top, Rect(0, 0, 100, 100));
  b.CreateChild(&top, Rect(50, 50, 150, 150));  // below a
  inner.CreateChild(&a, Rect(10, 10, 20, 20));
  log.Clear();
  top.Invalidate();
  ui.Pump();
  EXPECT_EQ(log.Matching("WM_PAINT"),
            (std::vector<std::string>{"top:WM_PAINT", "b:WM_PAINT", "a:WM_PAINT", "inner:WM_PAINT"}));
}

TEST_F(Painting, AChildThatPaintsNoBackgroundShowsItsParent) {
  TestWindow clear("clear"), filled("filled");
  clear.CreateChild(&top, Rect(10, 10, 60, 60));
  filled.fill = kGreen;
  filled.CreateChild(&top, Rect(100, 10, 150, 60));
  RegisterClass(WindowClass{"BlueBackground", 0, Cursor::Arrow, kBlue});
  TestWindow erased("erased");
  erased.CreateChild(&top, Rect(200, 10, 250, 60), 0, WS_CHILD | WS_VISIBLE, "BlueBackground");
  EXPECT_EQ(ui.ProbePixel(clear, Point(25, 25)), Px(kGrey));
  EXPECT_EQ(ui.ProbePixel(filled, Point(25, 25)), Px(kGreen));
  EXPECT_EQ(ui.ProbePixel(erased, Point(25, 25)), Px(kBlue));  // WM_ERASEBKGND's default fill
  EXPECT_EQ(ui.ProbePixel(top, Point(5, 5)), Px(kGrey));
}

TEST_F(Painting, SiblingsOverlapInZOrderAndChildrenStayInsideTheirParent) {
  TestWindow a("a"), b("b"), big("big");
  a.fill = kRed;
  b.fill = kGreen;
  a.CreateChild(&top, Rect(10, 10, 60, 60));
  b.CreateChild(&top, Rect(40, 40, 90, 90));
  EXPECT_EQ(ui.ProbePixel(top, Point(50, 50)), Px(kRed));  // a was created first: it is on top
  b.BringWindowToTop();
  EXPECT_EQ(ui.ProbePixel(top, Point(50, 50)), Px(kGreen));
  big.fill = kBlue;
  big.CreateChild(&a, Rect(20, 20, 300, 300));  // reaches beyond a
  EXPECT_EQ(ui.ProbePixel(top, Point(35, 35)), Px(kBlue));
  EXPECT_EQ(ui.ProbePixel(top, Point(35, 65)), Px(kGrey));  // outside a: not painted by big
}

TEST_F(Painting, PaintingIsClippedToTheWindowEvenWhenItDrawsBeyond) {
  TestWindow wild("wild");
  wild.hook = [&](UINT m, WPARAM wp, LPARAM, LRESULT*) {
    if (m != WM_PAINT) return false;
    reinterpret_cast<Painter*>(wp)->FillSolidRect(Rect(-50, -50, 500, 500), kRed);
    return true;
  };
  wild.CreateChild(&top, Rect(100, 100, 150, 150));
  EXPECT_EQ(ui.ProbePixel(top, Point(125, 125)), Px(kRed));
  EXPECT_EQ(ui.ProbePixel(top, Point(99, 125)), Px(kGrey));
  EXPECT_EQ(ui.ProbePixel(top, Point(150, 125)), Px(kGrey));
}

TEST_F(Painting, RegionsClipAWindowAndItsChildren) {
  TestWindow card("card"), corner("corner"), tri("tri");
  card.fill = kRed;
  card.CreateChild(&top, Rect(10, 10, 110, 110));
  card.SetWindowRgn(Region::FromRoundRect(Rect(0, 0, 100, 100), 40, 40));
  corner.fill = kGreen;
  corner.CreateChild(&card, Rect(0, 0, 30, 30));
  EXPECT_EQ(ui.ProbePixel(card, Point(1, 1)), Px(kGrey));     // outside the rounded corner: the parent shows
  EXPECT_EQ(ui.ProbePixel(card, Point(25, 25)), Px(kGreen));  // the child, inside the region
  EXPECT_EQ(ui.ProbePixel(card, Point(50, 98)), Px(kRed));
  EXPECT_EQ(ui.ProbePixel(card, Point(99, 99)), Px(kGrey));
  // The probes agree with hit testing.
  EXPECT_EQ(WindowFromPoint(card.ClientToScreen(Point(1, 1))), &top);
  EXPECT_EQ(WindowFromPoint(card.ClientToScreen(Point(25, 25))), &corner);

  tri.fill = kBlue;
  tri.CreateChild(&top, Rect(200, 10, 300, 110));
  tri.SetWindowRgn(Region::FromPolygon({Point(0, 0), Point(100, 0), Point(0, 100)}));
  EXPECT_EQ(ui.ProbePixel(tri, Point(10, 10)), Px(kBlue));
  EXPECT_EQ(ui.ProbePixel(tri, Point(90, 90)), Px(kGrey));
  for (int i = 0; i < 100; i += 7)
    for (int j = 0; j < 100; j += 7) {
      bool painted = ui.ProbePixel(tri, Point(i, j)) == Px(kBlue);
      bool hit = WindowFromPoint(tri.ClientToScreen(Point(i, j))) == &tri;
      EXPECT_EQ(painted, hit) << i << "," << j;
    }
}

TEST(Regions, CombiningTakesTheUnionIntersectionOrDifference) {
  const Region left = Region::FromRect(Rect(0, 0, 60, 40));
  const Region right = Region::FromRoundRect(Rect(40, 0, 100, 40), 20, 20);
  struct Case {
    int mode;
    Rect bounds;
    bool at10, at50, at90, atRightCorner;  // (10,20) (50,20) (90,20) (99,0)
  };
  for (const Case& c : {Case{RGN_OR, Rect(0, 0, 100, 40), true, true, true, false},
                        Case{RGN_AND, Rect(40, 0, 60, 40), false, true, false, false},
                        Case{RGN_DIFF, Rect(0, 0, 60, 40), true, false, false, false}}) {
    SCOPED_TRACE(c.mode);
    Region r = Region::Combine(left, right, c.mode);
    EXPECT_EQ(r.GetBounds(), c.bounds);
    EXPECT_EQ(r.Contains(Point(10, 20)), c.at10);
    EXPECT_EQ(r.Contains(Point(50, 20)), c.at50);
    EXPECT_EQ(r.Contains(Point(90, 20)), c.at90);
    EXPECT_EQ(r.Contains(Point(99, 0)), c.atRightCorner);
    // Moved, it keeps its shape; its pixels as a native shape agree.
    r.Offset(5, 7);
    EXPECT_EQ(r.Contains(Point(55, 27)), c.at50);
    cairo_region_t* native = r.ToCairoRegion();
    for (Point p : {Point(15, 27), Point(55, 27), Point(95, 27), Point(104, 7)})
      EXPECT_EQ(cairo_region_contains_point(native, p.x, p.y) != 0, r.Contains(p)) << p.x << "," << p.y;
    cairo_region_destroy(native);
    EXPECT_EQ(r, r);
    EXPECT_FALSE(r == Region::Combine(left, right, c.mode == RGN_OR ? RGN_AND : RGN_OR));
  }
}

// A speech bubble (a rounded box united with a triangle on top) paints
// exactly where it takes the mouse.
TEST_F(Painting, ACombinedRegionPaintsWhereItIsHit) {
  TestWindow bubble("bubble");
  bubble.fill = kBlue;
  bubble.CreateChild(&top, Rect(20, 20, 140, 120));
  bubble.SetWindowRgn(Region::Combine(Region::FromRoundRect(Rect(0, 22, 120, 100), 20, 20),
                                      Region::FromPolygon({Point(31, 22), Point(60, 0), Point(89, 22)}, WINDING),
                                      RGN_OR));
  EXPECT_EQ(ui.ProbePixel(bubble, Point(60, 4)), Px(kBlue));
  EXPECT_EQ(ui.ProbePixel(bubble, Point(1, 23)), Px(kGrey));
  for (int i = 0; i < 120; i += 5)
    for (int j = 0; j < 100; j += 5) {
      bool painted = ui.ProbePixel(bubble, Point(i, j)) == Px(kBlue);
      bool hit = WindowFromPoint(bubble.ClientToScreen(Point(i, j))) == &bubble;
      EXPECT_EQ(painted, hit) << i << "," << j;
    }
}

TEST_F(Painting, InvalidationRepaintsOnlyTheMarkedArea) {
  TestWindow a("a", &log), b("b", &log);
  a.logged.insert(WM_PAINT);
  b.logged.insert(WM_PAINT);
  a.fill = kRed;
  b.fill = kGreen;
  a.CreateChild(&top, Rect(10, 10, 60, 60));
  b.CreateChild(&top, Rect(200, 10, 250, 60));
  ui.Pump();
  {
    ClientPainter dc(&top);  // a mark outside b that only a full repaint would cover
    dc.FillSolidRect(Rect(300, 200, 310, 210), kBlue);
  }
  EXPECT_EQ(ui.ProbePixel(top, Point(305, 205)), Px(kBlue));
  log.Clear();
  b.Invalidate();
  ui.Pump();
  EXPECT_EQ(log.Matching("WM_PAINT"), (std::vector<std::string>{"top:WM_PAINT", "b:WM_PAINT"}));
  EXPECT_EQ(ui.ProbePixel(top, Point(305, 205)), Px(kBlue));
  top.Invalidate();
  EXPECT_EQ(ui.ProbePixel(top, Point(305, 205)), Px(kGrey));
}

TEST_F(Painting, HidingMovingAndDestroyingRepaintWhatWasUnder) {
  TestWindow a("a");
  a.fill = kRed;
  a.CreateChild(&top, Rect(10, 10, 60, 60));
  EXPECT_EQ(ui.ProbePixel(top, Point(20, 20)), Px(kRed));
  a.ShowWindow(SW_HIDE);
  EXPECT_EQ(ui.ProbePixel(top, Point(20, 20)), Px(kGrey));
  a.ShowWindow(SW_SHOW);
  a.MoveWindow(100, 100, 50, 50);
  EXPECT_EQ(ui.ProbePixel(top, Point(20, 20)), Px(kGrey));
  EXPECT_EQ(ui.ProbePixel(top, Point(120, 120)), Px(kRed));
  a.DestroyWindow();
  EXPECT_EQ(ui.ProbePixel(top, Point(120, 120)), Px(kGrey));
}

TEST_F(Painting, WindowsThatMarkThemselvesWhilePaintingDoNotHang) {
  TestWindow self("self"), child("child");
  self.CreateChild(&top, Rect(0, 0, 50, 50));
  child.CreateChild(&self, Rect(10, 10, 20, 20));
  int paints = 0;
  self.hook = [&](UINT m, WPARAM, LPARAM, LRESULT*) {
    if (m == WM_PAINT) {
      ++paints;
      child.Invalidate();  // a child yet to be painted in this pass: nothing more
      self.SetWindowRgn(Region::FromRoundRect(Rect(0, 0, 50, 50), 10, 10));  // the same region each time
    }
    return false;
  };
  self.Invalidate();
  ui.Pump();
  EXPECT_LE(paints, 2);
  int before = paints;
  ui.Pump();
  EXPECT_EQ(paints, before);
  // One that marks itself every time is stopped.
  self.hook = [&](UINT m, WPARAM, LPARAM, LRESULT*) {
    if (m == WM_PAINT) self.Invalidate();
    return false;
  };
  self.Invalidate();
  ui.Pump();
  SUCCEED();
}

// A program that marks a window and pumps, again and again (a 50-ms pump
// loop), gets every paint: only repaints that painting itself causes count
// against the guard.
TEST_F(Painting, InvalidateAndPumpInALoopPaintsEveryTime) {
  TestWindow a("a", &log);
  a.logged.insert(WM_PAINT);
  a.CreateChild(&top, Rect(10, 10, 60, 60));
  ui.Pump();
  log.Clear();
  for (int i = 0; i < 60; ++i) {
    a.Invalidate();
    PumpMessages();
  }
  EXPECT_EQ(log.Matching("a:WM_PAINT").size(), 60u);
}

// With WS_CLIPCHILDREN an ancestor paints only what its children leave
// uncovered: a child's repaint runs no ancestor's paint; without it the
// ancestors paint under the child as before.
TEST_F(Painting, ClipChildrenKeepsAChildsRepaintFromRepaintingItsAncestors) {
  struct Case {
    DWORD ancestorStyle;
    size_t ancestorPaints;  // per child repaint, of each ancestor
  };
  for (const Case& c : {Case{WS_CLIPCHILDREN, 0}, Case{0, 1}}) {
    SCOPED_TRACE(c.ancestorStyle);
    TestWindow host("host", &log), panel("panel", &log);
    host.CreateTop(Rect(0, 0, 300, 200), WS_POPUP | WS_VISIBLE | c.ancestorStyle);
    panel.CreateChild(&host, Rect(10, 10, 290, 190), 0, WS_CHILD | WS_VISIBLE | c.ancestorStyle);
    std::vector<std::unique_ptr<TestWindow>> kids;
    for (int i = 0; i < 5; ++i) {
      kids.push_back(std::make_unique<TestWindow>("kid", &log));
      kids.back()->fill = kGreen;
      kids.back()->CreateChild(&panel, Rect::FromXYWH(10 + 50 * i, 10, 40, 40));
    }
    for (TestWindow* w : {&host, &panel}) w->logged = {WM_PAINT, WM_ERASEBKGND};
    kids[0]->logged.insert(WM_PAINT);
    ui.Pump();
    log.Clear();
    for (auto& k : kids) {
      k->Invalidate();
      ui.Pump();
    }
    EXPECT_EQ(log.Matching("kid:WM_PAINT").size(), 1u);
    EXPECT_EQ(log.Matching("host:WM_PAINT").size(), 5 * c.ancestorPaints);
    EXPECT_EQ(log.Matching("panel:WM_ERASEBKGND").size(), 5 * c.ancestorPaints);
    // The ancestors' own area still paints, and the children stay on top.
    panel.fill = kBlue;
    panel.Invalidate();
    ui.Pump();
    EXPECT_EQ(ui.ProbePixel(panel, Point(5, 5)), Px(kBlue));
    EXPECT_EQ(ui.ProbePixel(*kids[2], Point(5, 5)), Px(kGreen));
    // A child with a region shows its parent's paint around its shape.
    TestWindow round("round");
    round.fill = kRed;
    round.CreateChild(&panel, Rect(200, 100, 240, 140));
    round.SetWindowRgn(Region::FromRoundRect(Rect(0, 0, 40, 40), 20, 20));
    panel.Invalidate();
    ui.Pump();
    EXPECT_EQ(ui.ProbePixel(round, Point(0, 0)), Px(kBlue));
    EXPECT_EQ(ui.ProbePixel(round, Point(20, 20)), Px(kRed));
  }
}

// A window's paint stays inside the marked part of its client area whatever
// shape that part has: here a clip-children window with a row of children
// (its area in many boxes) and a marked area that only touches its lower
// left corner. Nothing it draws may land on its parent below it.
TEST_F(Painting, AClipChildrenWindowPaintsOnlyTheMarkedPartOfItsClient) {
  TestWindow host("host"), view("view");
  host.fill = kGrey;
  host.CreateTop(Rect(0, 0, 1024, 700));
  view.hook = [&](UINT m, WPARAM wp, LPARAM, LRESULT*) {
    if (m != WM_PAINT) return false;
    reinterpret_cast<Painter*>(wp)->FillSolidRect(Rect(-500, -500, 2000, 2000), kRed);
    return true;
  };
  view.CreateChild(&host, Rect::FromXYWH(184, 197, 802, 431), 0, WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN);
  std::vector<std::unique_ptr<TestWindow>> kids;
  for (const auto& [left, right] : {std::pair {40, 291}, {305, 405}, {427, 451}, {461, 485}, {526, 548}}) {
    kids.push_back(std::make_unique<TestWindow>("kid"));
    kids.back()->fill = kGreen;
    kids.back()->CreateChild(&view, Rect(left, 30, right, 60));
  }
  ui.Pump();
  ASSERT_EQ(ui.ProbePixel(host, Point(400, 650)), Px(kGrey));
  // The marked area: over the view, and the strip beside it reaching below.
  for (const Rect& r : {Rect(0, 81, 1024, 211), Rect(0, 211, 1003, 628), Rect(0, 628, 184, 674)})
    host.InvalidateRect(&r);
  ui.Pump();
  EXPECT_EQ(ui.ProbePixel(host, Point(400, 300)), Px(kRed));
  EXPECT_EQ(ui.ProbePixel(*kids[0], Point(5, 5)), Px(kGreen));
  for (const Point& p : {Point(184, 628), Point(400, 650), Point(985, 673), Point(183, 650)})
    EXPECT_EQ(ui.ProbePixel(host, p), Px(kGrey)) << p.x << "," << p.y;
}

TEST_F(Painting, SendingWmPaintPaintsAtOnce) {
  TestWindow a("a", &log);
  a.logged.insert(WM_PAINT);
  a.fill = kRed;
  a.CreateChild(&top, Rect(10, 10, 60, 60));
  ui.Pump();
  a.fill = kGreen;
  a.Invalidate();
  log.Clear();
  a.SendMessage(WM_PAINT);
  EXPECT_EQ(log.Matching("a:WM_PAINT").size(), 1u);
  a.UpdateWindow();  // nothing left to paint
  EXPECT_EQ(log.Matching("a:WM_PAINT").size(), 1u);
}

TEST_F(Painting, ClientPainterDrawsAtOnceWithinTheWindow) {
  TestWindow a("a");
  a.CreateChild(&top, Rect(10, 10, 60, 60));
  ui.Pump();
  {
    ClientPainter dc(&a);
    dc.FillSolidRect(Rect(-10, -10, 100, 100), kBlue);
    EXPECT_EQ(dc.GetFont(), Font::System());
  }
  EXPECT_EQ(ui.ProbePixel(a, Point(0, 0)), Px(kBlue));
  EXPECT_EQ(ui.ProbePixel(top, Point(9, 9)), Px(kGrey));
  EXPECT_EQ(ui.ProbePixel(top, Point(60, 60)), Px(kGrey));
  a.ShowWindow(SW_HIDE);
  {
    ClientPainter dc(&a);  // a hidden window: measures, draws nowhere
    EXPECT_GT(dc.GetTextExtent("Hello").cx, 0);
    dc.FillSolidRect(Rect(0, 0, 100, 100), kRed);
  }
  EXPECT_EQ(ui.ProbePixel(top, Point(20, 20)), Px(kGrey));
}

TEST_F(Painting, SnapshotsAndScreenshotsShowWhatIsOnScreen) {
  TempDir dir;
  TestWindow a("a");
  a.fill = kRed;
  a.CreateChild(&top, Rect(10, 10, 60, 60));
  std::string err;
  ASSERT_TRUE(ui.SaveSnapshot(a, dir.file("a.png"), &err)) << err;
  Image img = Image::Load(dir.file("a.png"));
  ASSERT_TRUE(img) << img.ErrorText();
  EXPECT_EQ(img.GetSize(), Size(50, 50));
  EXPECT_EQ(img.GetPixel(25, 25), Px(kRed));
  Image screen = ui.Screenshot();
  EXPECT_EQ(screen.GetSize(), Size(1024, 768));
  EXPECT_EQ(screen.GetPixel(100 + 20, 100 + 20), Px(kRed));
  EXPECT_EQ(screen.GetPixel(100 + 5, 100 + 5), Px(kGrey));
  EXPECT_EQ(screen.GetPixel(5, 5), Px(RGB(58, 110, 165)));  // the desktop
  // A shaped top-level window shows its region only.
  TestWindow shaped("shaped");
  shaped.fill = kRed;
  shaped.CreateTop(Rect(600, 100, 700, 200));
  shaped.SetWindowRgn(Region::FromRoundRect(Rect(0, 0, 100, 100), 40, 40));
  screen = ui.Screenshot();
  EXPECT_EQ(screen.GetPixel(601, 101), Px(RGB(58, 110, 165)));
  EXPECT_EQ(screen.GetPixel(650, 150), Px(kRed));
  ASSERT_TRUE(ui.SaveScreenshot(dir.file("screen.png"), &err)) << err;
  EXPECT_TRUE(std::ifstream(dir.file("screen.png")).good());
}

// --- The painter's pixel rules, on an image of its own

TEST(PainterRules, RectanglesFramesAndLinesFollowGdi) {
  ImagePainter p(40, 40);
  p.FillSolidRect(Rect(0, 0, 40, 40), RGB(255, 255, 255));
  p.FillSolidRect(Rect(2, 2, 5, 5), kRed);  // right and bottom exclusive
  p.FrameRect(Rect(10, 10, 20, 20), kBlue);
  p.SelectPen(Pen(PS_SOLID, 1, kGreen));
  p.MoveTo(Point(0, 30));
  p.LineTo(Point(10, 30));  // the end point is left out
  p.SelectBrush(Brush(kRed));
  p.Rectangle(Rect(25, 25, 35, 35));
  Image img = p.GetImage();
  EXPECT_EQ(img.GetPixel(4, 4), Px(kRed));
  EXPECT_EQ(img.GetPixel(5, 5), Px(RGB(255, 255, 255)));
  EXPECT_EQ(img.GetPixel(10, 15), Px(kBlue));
  EXPECT_EQ(img.GetPixel(19, 19), Px(kBlue));
  EXPECT_EQ(img.GetPixel(15, 15), Px(RGB(255, 255, 255)));
  EXPECT_EQ(img.GetPixel(20, 20), Px(RGB(255, 255, 255)));
  EXPECT_EQ(img.GetPixel(0, 30), Px(kGreen));
  EXPECT_EQ(img.GetPixel(9, 30), Px(kGreen));
  EXPECT_EQ(img.GetPixel(10, 30), Px(RGB(255, 255, 255)));
  EXPECT_EQ(img.GetPixel(25, 30), Px(kGreen));  // the pen's outline
  EXPECT_EQ(img.GetPixel(34, 30), Px(kGreen));
  EXPECT_EQ(img.GetPixel(30, 30), Px(kRed));  // the brush inside
  EXPECT_EQ(img.GetPixel(35, 30), Px(RGB(255, 255, 255)));
}

TEST(PainterRules, ThickLinesGradientsRoundRectsAndPolygons) {
  ImagePainter p(100, 100);
  p.FillSolidRect(Rect(0, 0, 100, 100), RGB(255, 255, 255));
  p.Line(Point(0, 10), Point(50, 10), Pen(PS_SOLID, 3, kBlue));
  p.FillGradientV(Rect(60, 0, 100, 100), RGB(0, 0, 0), RGB(255, 255, 255));
  p.FillRoundRect(Rect(0, 40, 40, 80), Size(20, 20), kRed);
  p.SelectPen(Pen::Null());
  p.SelectBrush(Brush(kGreen));
  p.Polygon({Point(0, 85), Point(30, 85), Point(0, 99)});
  Image img = p.GetImage();
  EXPECT_EQ(img.GetPixel(20, 9), Px(kBlue));
  EXPECT_EQ(img.GetPixel(20, 11), Px(kBlue));
  EXPECT_EQ(img.GetPixel(20, 12), Px(RGB(255, 255, 255)));
  EXPECT_TRUE(Near(img.GetPixel(80, 0), Px(RGB(0, 0, 0)), 3));
  EXPECT_TRUE(Near(img.GetPixel(80, 50), Px(RGB(128, 128, 128)), 3));
  EXPECT_TRUE(Near(img.GetPixel(80, 99), Px(RGB(255, 255, 255)), 3));
  EXPECT_EQ(img.GetPixel(20, 60), Px(kRed));
  EXPECT_EQ(img.GetPixel(0, 40), Px(RGB(255, 255, 255)));  // the rounded corner
  EXPECT_EQ(img.GetPixel(3, 88), Px(kGreen));
  EXPECT_EQ(img.GetPixel(28, 97), Px(RGB(255, 255, 255)));
}

TEST(PainterRules, SaveAndRestoreTheState) {
  ImagePainter p(10, 10);
  int saved = p.SaveDC();
  p.SetTextColor(kRed);
  p.SetBkMode(TRANSPARENT);
  p.SelectFont(Font("Arial", 20, FW_BOLD));
  p.IntersectClipRect(Rect(0, 0, 5, 5));
  EXPECT_EQ(p.GetClipBox(), Rect(0, 0, 5, 5));
  EXPECT_TRUE(p.RestoreDC(saved));
  EXPECT_EQ(p.GetTextColor(), RGB(0, 0, 0));
  EXPECT_EQ(p.GetBkMode(), OPAQUE);
  EXPECT_EQ(p.GetFont(), Font::System());
  EXPECT_EQ(p.GetClipBox(), Rect(0, 0, 10, 10));
  EXPECT_FALSE(p.RestoreDC(-1));
}

}  // namespace
}  // namespace uitest
