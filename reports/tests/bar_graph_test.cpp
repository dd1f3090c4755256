#include "reports/bar_graph.h"

#include <gtest/gtest.h>

#include <cmath>

#include "reports/tests/drawing_test_support.h"

namespace {

constexpr REPORT_RGB kRed {1, 0, 0}, kGreen {0, 1, 0}, kBlue {0, 0, 1};

bool isColour(const Rgb& p, const REPORT_RGB& c) {
  return p.r == std::lround(c.red * 255) && p.g == std::lround(c.green * 255) && p.b == std::lround(c.blue * 255);
}

// A bar at (50, 20), 30 x 70, of the given segments.
BAR_CHART_SETTINGS bar(BAR_SEGMENT* segments, int count) {
  BAR_CHART_SETTINGS s;
  InitBarChartSettings(s);
  s.x = 50;
  s.segmentCount = count;
  s.segments = segments;
  return s;
}

// The dark rows of a short horizontal probe (the leader's last part).
bool leaderAt(const Canvas& c, int y) { return c.At(87, y).darkness() > 200 || c.At(87, y - 1).darkness() > 200; }

}  // namespace

TEST(StackedBar, RoundHalfDown) {
  const std::pair<double, double> cases[] = {{10.5, 10}, {10.51, 11}, {23.45, 23}, {2.0, 2}, {0.5, 0}, {-0.5, -1},
                                             {-0.4, 0}};
  for (auto [v, expected] : cases) EXPECT_EQ(RoundHalfDown(v), expected) << v;
}

TEST(StackedBar, SegmentHeightsRoundDownAndTheLastTakesTheRest) {
  BAR_SEGMENT segments[3];
  const double percents[] = {33.5, 33.5, 33};
  const REPORT_RGB colours[] = {kRed, kGreen, kBlue};
  for (int i = 0; i < 3; ++i) {
    segments[i].percent = percents[i];
    segments[i].colour = colours[i];
  }
  Canvas c(200, 120);
  BAR_CHART_SETTINGS s = bar(segments, 3);
  EXPECT_EQ(DrawStackedBar(c.cr(), s), 1);
  EXPECT_EQ(s.segments, segments + 3);  // walked past the last segment
  for (int y = 20; y < 90; ++y) EXPECT_TRUE(isColour(c.At(65, y), y < 43 ? kRed : y < 66 ? kGreen : kBlue)) << y;
  EXPECT_TRUE(c.At(65, 90).white());
  EXPECT_TRUE(c.Ink({81, 0, 200, 120}, 1).IsEmpty());  // no labels asked for
}

TEST(StackedBar, SeparatorsBetweenSegmentsOnly) {
  BAR_SEGMENT segments[2];
  segments[0].percent = 50;
  segments[1].percent = 50;
  segments[0].colour = segments[1].colour = kBlue;
  Canvas c(200, 120);
  BAR_CHART_SETTINGS s = bar(segments, 2);
  s.noSeparators = 0;
  s.separatorColour = kRed;
  DrawStackedBar(c.cr(), s);
  // Width 2 on y = 55; the next segment's fill covers its lower half.
  EXPECT_TRUE(isColour(c.At(65, 54), kRed));
  EXPECT_TRUE(isColour(c.At(65, 55), kBlue));
  EXPECT_TRUE(isColour(c.At(65, 53), kBlue));
  EXPECT_TRUE(isColour(c.At(65, 88), kBlue));
  EXPECT_TRUE(isColour(c.At(65, 21), kBlue));
}

TEST(StackedBar, LabelsAndTheirLeaders) {
  struct Case {
    double first, second;
    int firstLeaderY, secondLeaderY;  // 0: no label
  };
  const Case cases[] = {
      {0, 100, 0, 10},    // a segment of 0 % has no label; the second starts at the top
      {12, 88, 2, 33},    // 12 % exactly: the leader starts at top + 2; the next t = 38 is 30 below y 8
      {50, 50, 10, 45},   // the second's t = 65 lies 49 below the first's final y 16
      {40, 60, 10, 41},   // t = 58 lies 42 below: 25 below that y instead
  };
  for (const Case& k : cases) {
    BAR_SEGMENT segments[2];
    segments[0].percent = k.first;
    segments[1].percent = k.second;
    for (BAR_SEGMENT& seg : segments) {
      seg.showLabel = 1;
      seg.percentText = "0";
      seg.colour = kBlue;
    }
    Canvas c(200, 140);
    BAR_CHART_SETTINGS s = bar(segments, 2);
    DrawStackedBar(c.cr(), s);
    if (k.firstLeaderY) { EXPECT_TRUE(leaderAt(c, k.firstLeaderY)) << k.first; }
    EXPECT_TRUE(leaderAt(c, k.secondLeaderY)) << k.first;
    int leaders = 0;
    for (int y = 1; y < 140; ++y) leaders += leaderAt(c, y) && !leaderAt(c, y - 1);
    EXPECT_EQ(leaders, k.firstLeaderY ? 2 : 1) << k.first;
  }
}

TEST(StackedBar, PercentSignIsDrawnWithoutChangingTheSegment) {
  BAR_SEGMENT segment;
  segment.percent = 100;
  segment.showLabel = 1;
  segment.percentText = "42";
  Canvas twice(200, 140), once(200, 140);
  for (int i = 0; i < 2; ++i) {
    BAR_CHART_SETTINGS s = bar(&segment, 1);
    DrawStackedBar(i == 0 ? once.cr() : twice.cr(), s);
  }
  EXPECT_EQ(segment.percentText, "42");
  EXPECT_TRUE(once.SameAs(twice));
}

TEST(StackedBar, BoxShadowBandsAndCorners) {
  struct Case {
    int sides;
    bool left, top, right, bottom;
  };
  const Case cases[] = {{1111, true, true, true, true}, {1001, true, false, false, true}, {110, false, true, true, false},
                        {0, false, false, false, false}};
  for (const Case& k : cases) {
    Canvas c(150, 150);
    EXPECT_EQ(DrawBoxShadow(c.cr(), k.sides, 50, 50, 40, 30, 10), 0);
    EXPECT_EQ(!c.At(45, 65).white(), k.left) << k.sides;
    EXPECT_EQ(!c.At(70, 45).white(), k.top) << k.sides;
    EXPECT_EQ(!c.At(95, 65).white(), k.right) << k.sides;
    EXPECT_EQ(!c.At(70, 85).white(), k.bottom) << k.sides;
    EXPECT_TRUE(c.At(70, 65).white());
    // A grey disc where two drawn bands meet.
    EXPECT_EQ(c.At(47, 47).r == 189, k.left && k.top) << k.sides;
    EXPECT_EQ(c.At(92, 47).r == 189, k.top && k.right) << k.sides;
    EXPECT_EQ(c.At(92, 82).r == 189, k.right && k.bottom) << k.sides;
    EXPECT_EQ(c.At(47, 82).r == 189, k.bottom && k.left) << k.sides;
  }
}

class LineGraph : public ::testing::Test {
 protected:
  void SetUp() override {
    graph.x = 100;
    graph.y = 20;
    graph.width = 60;
    graph.height = 200;
    graph.scaleMin = 0;
    graph.scaleMax = 22;
    graph.targetLow = 4;
    graph.targetHigh = 10;
    graph.timeMin = 0;
    graph.timeMax = 24;
    graph.glucoseUnitFlag = 0;
    graph.chartKind = kGraphTimeGrid;
    graph.segmentCount = 3;
    graph.lineWidth = 1;
    graph.lineColour = kRed;
    graph.pointInnerColour = {1, 1, 1};
    const REPORT_RGB colours[] = {{1, 1, 0.8}, {0.8, 1, 0.8}, {1, 0.8, 0.8}};
    for (int i = 0; i < 3; ++i) segments[i].colour = colours[i];
    graph.segments = segments;
  }
  CLineGraph graph;
  BAR_SEGMENT segments[3];
};

TEST_F(LineGraph, FewerThanThreeSegmentsOrAnEmptyScaleDrawNothing) {
  Canvas c(300, 260);
  graph.segmentCount = 2;
  EXPECT_EQ(graph.Draw(c.cr()), 3);
  graph.segmentCount = 3;
  for (double top : {0.0, -5.0}) {
    graph.scaleMax = top;
    EXPECT_EQ(graph.Draw(c.cr()), 0);
  }
  EXPECT_TRUE(c.Ink(1).IsEmpty());
}

TEST_F(LineGraph, SegmentsFollowTheTargetBand) {
  Canvas c(300, 260);
  EXPECT_EQ(graph.Draw(c.cr()), 0);
  EXPECT_DOUBLE_EQ(segments[0].percent, 12.0 / 22 * 100);
  EXPECT_DOUBLE_EQ(segments[1].percent, 6.0 / 22 * 100);
  EXPECT_DOUBLE_EQ(segments[2].percent, 4.0 / 22 * 100);
  EXPECT_EQ(graph.segments, segments + 3);
  // Above the band: RoundHalfDown(200 x 12/22 = 109.09) = 109 rows.
  EXPECT_TRUE(isColour(c.At(101, 128), segments[0].colour));
  EXPECT_TRUE(isColour(c.At(101, 129), segments[1].colour));
}

TEST_F(LineGraph, GradientsPerKindAreLeftToTheUser) {
  for (int kind : {kGraphValueAxis, kGraphBarOnly}) {
    for (BAR_SEGMENT& seg : segments) {
      seg.usePattern = 1;
      seg.colour2 = kBlue;
    }
    graph.chartKind = kind;
    graph.segments = segments;
    Canvas c(300, 260);
    graph.Draw(c.cr());
    int stops[3] = {};
    for (int i = 0; i < 3; ++i) {
      ASSERT_NE(segments[i].pattern, nullptr);
      cairo_pattern_get_color_stop_count(segments[i].pattern, &stops[i]);
    }
    EXPECT_EQ(cairo_pattern_get_type(segments[0].pattern), CAIRO_PATTERN_TYPE_RADIAL);
    EXPECT_EQ(cairo_pattern_get_type(segments[2].pattern), CAIRO_PATTERN_TYPE_RADIAL);
    EXPECT_EQ(stops[0], kind == kGraphBarOnly ? 1 : 2);
    EXPECT_EQ(stops[1], 2);
    EXPECT_EQ(stops[2], kind == kGraphBarOnly ? 1 : 2);
    // The band: from y1 = 20 + RoundHalfDown(12 x 199 / 22 = 108.55) + 1 =
    // 130 over h1 = RoundHalfDown(6 x 199 / 22 = 54.27) = 54.
    double x0, y0, x1, y1;
    cairo_pattern_get_linear_points(segments[1].pattern, &x0, &y0, &x1, &y1);
    EXPECT_EQ(y0, 130);
    EXPECT_EQ(y1, 130 + 54);
    for (BAR_SEGMENT& seg : segments) {
      cairo_pattern_destroy(seg.pattern);
      seg.pattern = nullptr;
    }
  }
}

TEST_F(LineGraph, MmolAxisTicksEveryTwoDownToTwo) {
  Canvas c(300, 260);
  graph.Draw(c.cr());
  for (int k = 0; k <= 11; ++k) {
    const double yk = 20 + k * 2 * 200 / 22.0;  // k = 11 is the closing tick at the bottom
    EXPECT_FALSE(c.Ink({93, static_cast<int>(yk) - 1, 97, static_cast<int>(yk) + 2}, 20).IsEmpty()) << k;
    if (k < 11) { EXPECT_TRUE(c.Ink({93, static_cast<int>(yk) + 5, 97, static_cast<int>(yk) + 13}, 20).IsEmpty()) << k; }
  }
  // Eleven labels (22 down to 2), each ending 10 left of the axis.
  int labels = 0;
  for (int y = 1; y < 260; ++y)
    labels += !c.Ink({20, y, 92, y + 1}, 100).IsEmpty() && c.Ink({20, y - 1, 92, y}, 100).IsEmpty();
  EXPECT_EQ(labels, 11);
  EXPECT_NEAR(c.Ink({20, 0, 92, 260}, 100).right, 90, 2);
}

TEST_F(LineGraph, ValueAxisLabelsKeepTwelveApart) {
  graph.chartKind = kGraphValueAxis;
  graph.glucoseUnitFlag = 1;
  graph.height = 140;
  graph.scaleMax = 350;
  graph.targetHigh = 340;
  graph.targetLow = 330;
  Canvas c(300, 260);
  EXPECT_EQ(graph.Draw(c.cr()), 0);
  // Ticks at 20, 25 and 30 would put the labels' baselines at 25, 30 and 35;
  // they are drawn at 25, 37 and 49, each three characters from x - 26.
  const ui::Rect labels = c.Ink({60, 0, 92, 260}, 150);
  EXPECT_NEAR(labels.left, 100 - 26, 2);
  int bands = 0, last = -100;
  for (int y = 0; y < 260; ++y) {
    if (c.Ink({60, y, 92, y + 1}, 150).IsEmpty()) continue;
    if (y > last + 1) ++bands;
    last = y;
  }
  EXPECT_EQ(bands, 3);
  EXPECT_EQ(last + 1, 49);
}

TEST_F(LineGraph, AMarkerAboveTheScaleSitsAtItsTopWithItsValueBesideIt) {
  const double times[] = {6, 12};
  const double values[] = {25, 15};
  graph.markerTimes = times;
  graph.markerValues = values;
  graph.markerCount = 2;
  Canvas c(300, 260);
  graph.Draw(c.cr());
  // The over-scale marker at (115, 20): a white triangle in a dark dot, its
  // value just above; nothing lands at the page's origin.
  EXPECT_GT(c.At(115, 20).r, 200);
  EXPECT_LT(c.At(113, 22).r, 120);
  EXPECT_FALSE(c.Ink({105, 0, 125, 16}, 100).IsEmpty());
  EXPECT_TRUE(c.Ink({0, 0, 20, 20}, 1).IsEmpty());
  // The other one is a plain dot at (130, 220 - 200 x 15/22).
  EXPECT_LT(c.At(130, static_cast<int>(220 - 200 * 15 / 22.0)).r, 120);
}

TEST_F(LineGraph, ThePointLineSkipsValuesOfZeroOrLess) {
  graph.chartKind = kGraphBarOnly;
  graph.pointInnerColour = kBlue;
  const double times[] = {2, 12, 22};
  const double values[] = {5, 0, 8};
  graph.lineTimes = times;
  graph.lineValues = values;
  graph.linePointCount = 3;
  Canvas c(300, 260);
  graph.Draw(c.cr());
  // Points at (105, 174.5) and (155, 147.3): blue inner dots in red rings.
  EXPECT_TRUE(isColour(c.At(105, 174), kBlue));
  EXPECT_TRUE(isColour(c.At(155, 147), kBlue));
  auto blue = [](const Rgb& p) { return isColour(p, kBlue); };
  EXPECT_EQ(c.Count({120, 205, 141, 221}, blue), 0);  // none for the value 0 at (130, 220)
  // The line runs straight from the first point to the third.
  auto reddish = [](const Rgb& p) { return p.r > 200 && p.g < 100; };
  EXPECT_GT(c.Count({129, 157, 132, 165}, reddish), 0);
  EXPECT_EQ(c.Count({120, 195, 141, 221}, reddish), 0);
}
