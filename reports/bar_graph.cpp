/*
 * Draws a stacked bar with cairo and, on top of it, the range graph. CLineGraph::Draw turns the
 * scale and targets into three segment percentages, makes their gradients, and passes itself to
 * DrawStackedBar as the settings; the axis or grid, the means and the line of points follow, each
 * covering what was drawn before. The segments pointer is shared state that the bar moves forward
 * as it draws. Standard exceptions end in the log, not with the caller.
 */
#include "reports/bar_graph.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "shell/app_config.h"
#include "shell/app_log.h"
#include "shell/glucose_units.h"
#include "reports/reading_table.h"

uint8_t ModalDayGraphDrawing = 0;

namespace {

// 44/7 is about 6.2857 and kDotSweep is 6.3, both just over two pi (6.2832), so the circles close
// with a slight overlap.
constexpr double kFullCircle = 44.0 / 7;  // the shadow corners' sweep
constexpr double kDotSweep = 6.3;         // the dots' sweep
constexpr double kCornerGrey = 0.74;
// Half the side of an equilateral triangle whose corners lie at distance 1 from its centre; shapes
// the triangle in markers above the scale.
constexpr double kHalfSqrt3 = 0.8660254037844386;
constexpr REPORT_RGB kAxisGrey {0.38823529411764707, 0.396078431372549, 0.38823529411764707};  // (99, 101, 99)

void fillRect(cairo_t* cr, double x, double y, double w, double h) {
  cairo_rectangle(cr, x, y, w, h);
  cairo_fill(cr);
}

void fillDot(cairo_t* cr, double x, double y, double radius) {
  // Without a fresh path, cairo_arc would first draw a line from the current point to the start of
  // the arc.
  cairo_new_path(cr);
  cairo_arc(cr, x, y, radius, 0, kDotSweep);
  cairo_fill(cr);
}

void strokeLine(cairo_t* cr, double x1, double y1, double x2, double y2) {
  cairo_move_to(cr, x1, y1);
  cairo_line_to(cr, x2, y2);
  cairo_stroke(cr);
}

void addStop(cairo_pattern_t* p, double offset, const REPORT_RGB& c, double alpha) {
  cairo_pattern_add_color_stop_rgba(p, offset, c.red, c.green, c.blue, alpha);
}

// One shadow band: a gradient from the rectangle's edge (ex, ey) outwards to
// (ox, oy) over the band's rectangle.
void shadowBand(cairo_t* cr, double bx, double by, double bw, double bh, double ex, double ey, double ox, double oy) {
  cairo_pattern_t* p = cairo_pattern_create_linear(ex, ey, ox, oy);
  cairo_pattern_add_color_stop_rgba(p, 0, 0, 0, 0, 0.4);
  // The last fifth of the band keeps this stop's colour, since cairo gradients extend their end
  // colours by default.
  cairo_pattern_add_color_stop_rgba(p, 0.8, 0.8, 0.8, 0.8, 0.3);
  cairo_set_source(cr, p);
  fillRect(cr, bx, by, bw, bh);
  // The context holds its own reference to its source, so only this function's reference is given
  // up.
  cairo_pattern_destroy(p);
}

}  // namespace

// Leaves drawBox, shadowSides, boxMargin, segmentGap and segments untouched, so on settings
// already in use those values survive.
void InitBarChartSettings(BAR_CHART_SETTINGS& s) {
  s.drawShadow = 1;
  s.noSeparators = 1;
  s.segmentCount = 0;
  s.boxStrokeColour = s.boxFillColour = s.separatorColour = {1, 1, 1};
  s.x = 400;
  s.y = 20;
  s.width = 30;
  s.height = 70;
}

double RoundHalfDown(double v) {
  // For 2.5 the fraction is exactly 0.5 and the result 2; 2.6 gives 3, and -2.5 gives -3 because
  // floor is -3.
  const double f = std::floor(v);
  return v - f > 0.5 ? std::ceil(v) : f;
}

int DrawBoxShadow(cairo_t* cr, int sides, double x, double y, double w, double h, double s) {
  // Removes one decimal place from the side code and tells whether it was there. The calls must
  // run from 1000 down, as each works on the remainder of the one before: 1011 yields left, no
  // top, right, and leaves 1 for bottom.
  auto take = [&sides](int part) {
    bool any = false;
    while (sides >= part) {
      sides -= part;
      any = true;
    }
    return any;
  };
  const bool left = take(1000), top = take(100), right = take(10), bottom = sides >= 1;
  if (left) shadowBand(cr, x - s, y, s, h, x, y, x - s, y);
  if (top) shadowBand(cr, x, y - s, w, s, x, y, x, y - s);
  if (right) shadowBand(cr, x + w, y, s, h, x + w, y, x + w + s, y);
  if (bottom) shadowBand(cr, x, y + h, w, s, x, y + h, x, y + h + s);
  const struct {
    bool drawn;
    double cx, cy;
  } corners[] = {{left && top, x, y}, {top && right, x + w, y}, {right && bottom, x + w, y + h},
                 {bottom && left, x, y + h}};
  cairo_set_source_rgb(cr, kCornerGrey, kCornerGrey, kCornerGrey);
  for (const auto& c : corners) {
    if (!c.drawn) continue;
    cairo_new_path(cr);
    // The disc is centred on the rectangle's corner with diameter s, so it reaches half a band
    // width outwards.
    cairo_arc(cr, c.cx, c.cy, s / 2, 0, kFullCircle);
    cairo_fill(cr);
  }
  return 0;
}

int DrawStackedBar(cairo_t* cr, BAR_CHART_SETTINGS& s) {
  try {
    const double x = s.x, y = s.y, w = s.width, h = s.height;
    if (s.drawBox) {
      const double m = s.boxMargin;
      // Shadow, box fill and box outline come before the segments, so the bar lies on top of them.
      if (s.drawShadow) DrawBoxShadow(cr, s.shadowSides, x - m, y - m, w + 2 * m, h + 2 * m, 5);
      cairo_rectangle(cr, x - m, y - m, w + 2 * m, h + 2 * m);
      SetSourceRgb(cr, s.boxFillColour);
      // Keeps the rectangle as the current path so that the stroke below can outline it.
      cairo_fill_preserve(cr);
      SetSourceRgb(cr, s.boxStrokeColour);
      cairo_stroke(cr);
    }
    const int n = s.segmentCount;
    const bool english = IsLayoutLanguage("EN_US") || IsLayoutLanguage("EN_GB");
    double top = y, labelY = 0;
    for (int i = 0; i < n; ++i, ++s.segments) {
      const BAR_SEGMENT& seg = *s.segments;
      const bool last = i == n - 1;
      // The gaps are taken off before the percentages apply, and the last segment takes whatever
      // is left, so rounding never leaves the bar short. With height 70, no gaps and three
      // segments of 33.3 percent, the heights are 23, 23 and 24.
      const double height = last ? (y + h) - top : RoundHalfDown((h - (n - 1) * s.segmentGap) * seg.percent / 100);
      if (seg.usePattern)
        cairo_set_source(cr, seg.pattern);
      else
        SetSourceRgb(cr, seg.colour);
      fillRect(cr, x, top, w, height);

      if (seg.showLabel == 1 && seg.percent > 0) {
        // The leader line starts 10 below the segment's top, or only 2 below when the segment is
        // 12 percent or less.
        const double t = top + (seg.percent > 12 ? 10 : 2);
        // Zero means no label has been placed yet. A label normally sits 20 above its leader's
        // start, but when that start is less than 45 below the last labelY it goes 25 below that
        // instead. After labelY 100, a start at 150 gives 130 and one at 130 gives 125, so
        // successive positions stay at least 25 apart.
        labelY = labelY == 0 || t - labelY >= 45 ? t - 20 : labelY + 25;
        cairo_set_line_width(cr, 1);
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_move_to(cr, x + 0.8 * w, t);
        cairo_line_to(cr, x + 1.1 * w, labelY);
        cairo_line_to(cr, x + 1.1 * w + 7, labelY);
        cairo_stroke(cr);
        SelectArial(cr, true);
        cairo_set_font_size(cr, 12);
        ShowTextAt(cr, x + 1.1 * w + 12, labelY + 3, BoundedText(seg.percentText, kTitleTextBytes) + "%");
        SelectArial(cr, false);
        const std::string caption = BoundedText(seg.captionText, kTitleTextBytes);
        if (english)
          DrawWrappedText(cr, caption, static_cast<int>(x + 1.1 * w + 12), static_cast<int>(labelY + 8),
                          static_cast<int>(w), static_cast<int>(h), 10);
        else
          DrawWrappedText(cr, caption, static_cast<int>(x + 1.1 * w), static_cast<int>(labelY + 5),
                          static_cast<int>(w), static_cast<int>(h), 9);
        // When the caption leaves a current point, its height replaces labelY, so the spacing of
        // the next label counts from there.
        if (cairo_has_current_point(cr)) {
          double cx = 0;
          cairo_get_current_point(cr, &cx, &labelY);
        }
      }
      if (!last && s.noSeparators == 0) {
        const bool thin = ModalDayGraphDrawing != 0;
        const double ly = top + height + (thin ? 1 : 0);
        SetSourceRgb(cr, s.separatorColour);
        cairo_set_line_width(cr, thin ? 1.5 : 2);
        strokeLine(cr, x, ly, x + w, ly);
      }
      top += height + s.segmentGap;
    }
  } catch (const std::exception&) {
    // After a failure s.segments stays at the segment being drawn instead of moving past the last
    // one.
    LogMessage("Values to fill the graph are not retrieved properly", 2);
  }
  return 1;
}

CLineGraph::CLineGraph() { InitBarChartSettings(*this); }

// One decimal for mmol/L, a whole number for mg/dL; drawValueAxis places its labels by the length
// of this text.
std::string CLineGraph::valueText(double value) const {
  char text[48];
  if (glucoseUnitFlag == 0)
    std::snprintf(text, sizeof text, "%0.1f", value);
  else
    std::snprintf(text, sizeof text, "%d", TruncToInt(static_cast<float>(value)));
  return text;
}

// With a width of 240 and a time range of 0 to 24, time 6 lands 60 to the right of x.
double CLineGraph::timeX(double time) const { return x + time * width / (timeMax - timeMin); }

double CLineGraph::valueY(double value) const {
  // With height 200 and a scale of 0 to 400, value 100 lies 50 above the bottom edge; 450 is held
  // at 400 and lies on the top edge.
  return (y + height) - height * std::min(value, scaleMax) / (scaleMax - scaleMin);
}

// Fills in the patterns that DrawStackedBar reads, so it must run before the bar is drawn. y1 and
// h1 are the top and height of the target band; segments without usePattern keep their plain
// colour.
void CLineGraph::makeGradients(double y1, double h1) {
  const double cx = RoundHalfDown(x + width / 2);
  const bool barOnly = chartKind == kGraphBarOnly;
  BAR_SEGMENT& above = segments[0];
  BAR_SEGMENT& band = segments[1];
  BAR_SEGMENT& below = segments[2];
  if (above.usePattern) {
    // The ramp is nine bar heights long, so a point one bar height from the centre is only a ninth
    // of the way to the second colour.
    above.pattern = cairo_pattern_create_radial(cx, y, 0, cx, y, 9 * height);
    if (barOnly) {
      // A single stop gives the same colour throughout.
      addStop(above.pattern, 0, above.colour2, 1);
    } else {
      addStop(above.pattern, 0, above.colour, 1);
      addStop(above.pattern, 1, above.colour2, 1);
    }
  }
  if (band.usePattern) {
    band.pattern = cairo_pattern_create_linear(0, y1, 0, y1 + h1);
    addStop(band.pattern, 0, band.colour, 1);
    addStop(band.pattern, 0.9, band.colour2, 1);
  }
  if (below.usePattern) {
    const double y2 = y1 + h1 + 1;
    below.pattern = cairo_pattern_create_radial(cx, y2, 0, cx, y2, 9 * height);
    if (barOnly) {
      addStop(below.pattern, 0, below.colour2, 1);
    } else {
      // cairo orders stops by offset, so adding the outer one first makes no difference; colour2
      // lies next to the band.
      addStop(below.pattern, 1, below.colour, 0.9);
      addStop(below.pattern, 0, below.colour2, 0.7);
    }
  }
}

void CLineGraph::drawValueAxis(cairo_t* cr, double y1, double h1) const {
  const double m = boxMargin, w = width, h = height;
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_set_font_size(cr, 12);
  cairo_set_font_size(cr, 8);
  const double lowTick = y1 + h1 + 1;
  strokeLine(cr, x - m, y, x - m - 6, y);
  // The box-edge tick above marks the scale's top; these start at the bar itself and mark the
  // band's top, the low target and the bar's bottom.
  for (double tick : {y1, lowTick, y + h}) strokeLine(cr, x - 1, tick, x - 7, tick);

  const bool mgdl = glucoseUnitFlag != 0;
  const double values[] = {scaleMax, targetHigh, targetLow};
  const double ticks[] = {y, y1, lowTick};
  double previous = 0;
  for (int i = 0; i < 3; ++i) {
    const std::string text = valueText(values[i]);
    const double unmoved = ticks[i] + 5;
    double baseline = unmoved;
    // Keeps labels of close targets readable by holding baselines 12 apart: after one at 100, a
    // label due at 105 moves to 112. The first label has none above it and is never pushed.
    if (i > 0 && baseline - previous < 12) baseline = previous + 12;
    const size_t len = text.size();
    if (len >= 2 && len <= 5) {
      // Each character fewer starts the text 5 further right, so right ends roughly line up: five
      // characters start at x - 36, three at x - 26.
      ShowTextAt(cr, x - (36 - 5.0 * (5 - len)), baseline, text);
    } else if (i == 0) {
      baseline = y;
      ShowTextAt(cr, x - m - 6, baseline, text);
    } else {
      double startX = x - 30;
      if (mgdl && values[i] > 10 && values[i] <= 100) startX = x - 23;
      if (mgdl && values[i] <= 10) startX = x - 7;
      // Text of any other length gives up the push and stays level with its tick.
      baseline = unmoved;
      ShowTextAt(cr, startX, baseline, text);
    }
    previous = baseline;
  }

  SetSourceRgb(cr, thirdsColour);
  cairo_set_line_width(cr, gridLineWidth);
  for (double part : {w / 3, 2 * w / 3}) strokeLine(cr, x + part, y, x + part, y + h);
  const double dashes[] = {5, 3, 3, 2};
  // This dash stays set on cr after the method returns; drawPointLine clears it before stroking.
  cairo_set_dash(cr, dashes, 4, 1);
  for (double part : {w / 6, w / 2, 5 * w / 6}) strokeLine(cr, x + part, y, x + part, y + h);
}

void CLineGraph::drawTimeGrid(cairo_t* cr) const {
  const double m = boxMargin, w = width, h = height;
  SetSourceRgb(cr, gridColour);
  cairo_set_line_width(cr, gridLineWidth);
  const double dashes[] = {4, 2, 3, 2};
  for (int i = 1; i <= 11; ++i) {
    if (i == 3 || i == 5 || i == 8 || i == 11)
      cairo_set_dash(cr, nullptr, 0, 0);
    else
      cairo_set_dash(cr, dashes, 4, 1);
    // The lines cut the width into twelfths and run past the bar's bottom by the box margin.
    strokeLine(cr, x + i * w / 12, y, x + i * w / 12, y + h + m);
  }

  // The value axis: a tick and a label every step from the top down.
  cairo_set_dash(cr, nullptr, 0, 0);
  cairo_set_line_width(cr, 0.75);
  SetSourceRgb(cr, kAxisGrey);
  const bool compact = axisStyle == 2;
  cairo_set_font_size(cr, compact ? 10 : 11);
  const int step = glucoseUnitFlag != 0 ? 50 : static_cast<int>(ConvertMgdlToMmol(50));
  const double tickEnd = x - m - (compact ? 6 : 8);
  // In mg/dL a scale up to 400 has 8 steps, labelled 400 down to 50; the tick after the loop marks
  // the bottom without a label.
  const int steps = TruncToInt(static_cast<float>(scaleMax)) / step;
  for (int k = 0; k < steps; ++k) {
    const double yk = y + k * step * h / scaleMax;
    strokeLine(cr, x - m - 2, yk, tickEnd, yk);
    const std::string label = valueText(scaleMax - k * step);
    // Taking off the measured advance makes labels of any length end 10 to the left of the box.
    ShowTextAt(cr, x - m - SharedMeasureContext().Advance(cr, label) - 10, yk + 4, label);
  }
  strokeLine(cr, x - m - 2, y + h, tickEnd, y + h);

  // Markers; one above the scale sits at the scale's top with a white
  // upward triangle and its value written just above it.
  for (int i = 0; i < markerCount; ++i) {
    // valueY holds the height at the scale's top, so the test below must use the raw value to find
    // markers above it.
    const double xm = timeX(markerTimes[i]), ym = valueY(markerValues[i]);
    SetSourceRgb(cr, markerColour);
    fillDot(cr, xm, ym, markerRadius);
    if (markerValues[i] <= scaleMax) continue;
    // The triangle is one smaller than the dot so that a rim of marker colour remains: radius 4
    // gives a tip 3 above the centre and a base 1.5 below it.
    const double r = markerRadius - 1;
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_move_to(cr, xm, ym - r);
    cairo_line_to(cr, xm + r * kHalfSqrt3, ym + r / 2);
    cairo_line_to(cr, xm - r * kHalfSqrt3, ym + r / 2);
    cairo_close_path(cr);
    cairo_fill(cr);
    char value[48];
    // Cuts the fraction before formatting, since %.0f alone would round: 412.7 prints as 412.
    std::snprintf(value, sizeof value, "%.0f", std::trunc(markerValues[i]));
    cairo_set_font_size(cr, 5);
    cairo_text_extents_t e;
    cairo_text_extents(cr, value, &e);
    SetSourceRgb(cr, markerColour);
    ShowTextAt(cr, xm - e.x_advance / 2, ym - markerRadius - 1, value);
  }
}

void CLineGraph::drawPointLine(cairo_t* cr) const {
  cairo_set_dash(cr, nullptr, 0, 0);
  cairo_set_line_width(cr, lineWidth);
  SetSourceRgb(cr, lineColour);
  cairo_new_path(cr);
  // The first cairo_line_to on an empty path only sets the start point. Values of 0 or less are
  // skipped, so the line runs straight between their neighbours.
  for (int i = 0; i < linePointCount; ++i)
    if (lineValues[i] > 0) cairo_line_to(cr, timeX(lineTimes[i]), valueY(lineValues[i]));
  cairo_stroke(cr);
  // Dots go on after the whole line is stroked, so they cover it where it passes through them.
  for (int i = 0; i < linePointCount; ++i) {
    if (lineValues[i] <= 0) continue;
    const double px = timeX(lineTimes[i]), py = valueY(lineValues[i]);
    SetSourceRgb(cr, lineColour);
    fillDot(cr, px, py, pointRadius);
    SetSourceRgb(cr, pointInnerColour);
    fillDot(cr, px, py, pointRadius - 1);
  }
}

void CLineGraph::drawMeans(cairo_t* cr) const {
  if (slotCount <= 0 || !slotCentres || !slotMeans) return;
  cairo_set_dash(cr, nullptr, 0, 0);
  SetSourceRgb(cr, meanColour);
  cairo_set_line_width(cr, meanLineWidth);
  cairo_new_path(cr);
  for (int i = 0; i < slotCount; ++i)
    if (slotMeans[i] > 0) cairo_line_to(cr, timeX(slotCentres[i]), valueY(slotMeans[i]));
  cairo_stroke(cr);
  cairo_set_line_width(cr, meanRingWidth);
  for (int i = 0; i < slotCount; ++i) {
    // Written as a negation so that NaN means are skipped too.
    if (!(slotMeans[i] > 0)) continue;
    cairo_new_path(cr);
    cairo_arc(cr, timeX(slotCentres[i]), valueY(slotMeans[i]), meanRadius, 0, kFullCircle);
    cairo_stroke(cr);
  }
}

int CLineGraph::Draw(cairo_t* cr) {
  // Three segments are written below, so a smaller count is refused before anything is touched.
  if (segmentCount < 3) return 3;
  try {
    // Guards the divisions by the range, and also refuses NaN limits; the throw is caught at the
    // end of this method.
    if (!(scaleMax > scaleMin)) throw std::domain_error("empty scale");
    const double range = scaleMax - scaleMin;
    // Without a band its top drops to the low target, which gives the middle segment 0 percent.
    const double bandHigh = targetBand != 0 ? targetHigh : targetLow;
    BAR_SEGMENT* first = segments;
    // On a scale of 0 to 400 with targets 70 and 180 the shares are 55, 27.5 and 17.5 percent.
    first[0].percent = (scaleMax - bandHigh) / range * 100;
    first[1].percent = (bandHigh - targetLow) / range * 100;
    first[2].percent = (targetLow - scaleMin) / range * 100;
    // The band's edges in drawing units: for the same scale and targets and a height of 201, y1 is
    // y + 111 and h1 is 55.
    const double y1 = y + RoundHalfDown((scaleMax - bandHigh) * (height - 1) / scaleMax) + 1;
    const double h1 = RoundHalfDown((bandHigh - targetLow) * (height - 1) / scaleMax);
    makeGradients(y1, h1);

    segments = first;
    // Moves segments past the last entry, so code after this call must not index it.
    DrawStackedBar(cr, *this);
    cairo_set_line_width(cr, 1);
    if (chartKind == kGraphValueAxis) drawValueAxis(cr, y1, h1);
    if (chartKind == kGraphTimeGrid) {
      drawTimeGrid(cr);
      // The means come after the grid and its markers; the line of points, drawn last, lies over
      // both.
      drawMeans(cr);
    }
    drawPointLine(cr);
    return 0;
  } catch (const std::exception&) {
    LogMessage("Line graph is not properly drawn", 2);
    // A failure gives the same result as success, so the log entry is its only sign.
    return 0;
  }
}
