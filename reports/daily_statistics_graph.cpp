/*
 * Draws one day with cairo as a glucose line chart over a target band and, below it, a box of
 * event rows with carbohydrate, insulin and note markers, or ketone diamonds for a legacy meter.
 * DrawDayGraph collects the day, copies its points into local column vectors and lends pointers to
 * them to two chart objects, so those vectors must live until the last marker is drawn. Each box
 * is painted first, with its bands, captions and grid, and the markers go on top. The caller's p.y
 * is advanced by the heights of both boxes.
 */
#include "reports/daily_statistics_graph.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <vector>

#include "shell/app_config.h"
#include "shell/app_log.h"
#include "shell/checked_format.h"
#include "reports/logbook_table.h"

namespace {

constexpr REPORT_RGB kBandGrey {0.8980392156862745, 0.8980392156862745, 0.8980392156862745};
constexpr REPORT_RGB kTargetBandLight {0.5254901960784314, 0.7450980392156863, 0.8980392156862745};
constexpr REPORT_RGB kTargetBandDark {0.00392156862745098, 0.5254901960784314, 0.796078431372549};
constexpr REPORT_RGB kTargetBandGrey {0.4235294117647059, 0.4235294117647059, 0.4235294117647059};
constexpr REPORT_RGB kCaptionGrey {0.4196078431372549, 0.42745098039215684, 0.45098039215686275};
constexpr REPORT_RGB kGridGrey {0.6980392156862745, 0.6980392156862745, 0.6980392156862745};
constexpr REPORT_RGB kCarbStop0 {254 / 255.0, 221 / 255.0, 53 / 255.0};
constexpr REPORT_RGB kCarbStop1 {224 / 255.0, 183 / 255.0, 2 / 255.0};
constexpr REPORT_RGB kCarbBorder {232 / 255.0, 120 / 255.0, 67 / 255.0};
constexpr REPORT_RGB kMarkerGrey {74 / 255.0, 77 / 255.0, 74 / 255.0};
constexpr REPORT_RGB kInsulinStop0 {0.6588235294117647, 0.8, 0.3843137254901961};
constexpr REPORT_RGB kInsulinStop1 {120 / 255.0, 173 / 255.0, 6 / 255.0};
constexpr REPORT_RGB kNoteFlag {166 / 255.0, 12 / 255.0, 103 / 255.0};
constexpr REPORT_RGB kNoteFlagGrey {33 / 255.0, 24 / 255.0, 33 / 255.0};

constexpr int kTextGlucose = 2018;
constexpr int kTextKetone = 2010;
constexpr int kTextMmol = 1537;
constexpr int kTextCarbs = 2019;
constexpr int kTextGrams = 1001;
constexpr int kTextServings = 1570;
constexpr int kTextServingUnit = 1618;
constexpr int kTextInsulin = 1522;
constexpr int kTextUnits = 1315;
constexpr int kTextNotes = 1515;

constexpr double kDisc = 6.3;  // the dots' arc: a little over 2 pi
constexpr size_t kCaptionBytes = 99;

std::string text(int id) { return BoundedText(GetLocalizedString(id), kCaptionBytes); }

// Measured with the font and size set on cr at the moment, so both must be selected before any
// text is aligned.
double TextAdvance(cairo_t* cr, const std::string& s) {
  cairo_text_extents_t e;
  cairo_text_extents(cr, s.c_str(), &e);
  return e.x_advance;
}

void RightAligned(cairo_t* cr, double right, double y, const std::string& s) {
  ShowTextAt(cr, right - TextAdvance(cr, s), y, s);
}

// The stroke also clears the path, so nothing carries over into the next shape.
void Line(cairo_t* cr, double x1, double y1, double x2, double y2) {
  cairo_move_to(cr, x1, y1);
  cairo_line_to(cr, x2, y2);
  cairo_stroke(cr);
}

void AddGradientStops(cairo_pattern_t* p, const REPORT_RGB& a, const REPORT_RGB& b) {
  cairo_pattern_add_color_stop_rgba(p, 0, a.red, a.green, a.blue, 1);
  cairo_pattern_add_color_stop_rgba(p, 1, b.red, b.green, b.blue, 1);
}

}  // namespace

// The shared bar settings are filled in first, because the assignments after them replace some of
// those defaults.
CDayChart::CDayChart() {
  InitBarChartSettings(*this);
  pointRadius = 4.5;
  linePointCount = 0;
  pdf = 0;
  chartColour = {0.2, 0.2, 0.2};
  floorValue = 26;
}

// Paints either chart, chosen by mode. The order matters: bands lie under the grid, and the grid
// under the glucose line and dots. An exception is logged and leaves the drawing partly done; the
// result is 1 in that case too.
int CDayChart::Draw(cairo_t* cr) {
  try {
    const double X = x, Y = y, W = width, H = height;
    const double ymin = scaleMin, ymax = scaleMax, lo = targetLow, hi = targetHigh;
    const int n = segmentCount;
    BAR_SEGMENT* first = segments;
    const bool pdfOrPrint = pdf != 0 || print != 0;
    // a is the share of the carbohydrate row, which exists only in rowMode 2, and b the share of
    // one row. With three rows both are a third of the box; with two rows a is 0 and b is 50.
    const double a = rowMode == 2 && n > 0 ? 100.0 / n : 0;
    const double b = n > 0 ? 100.0 / n : 0;

    // Band shares: the glucose chart's above, inside and below the target;
    // the event chart's rows.
    if (mode == kDayChartGlucose && n >= 3) {
      // With a scale of 0 to 350 and a target of 70 to 180, the band above takes 170 / 350 = 48.6
      // % and the target band 110 / 350 = 31.4 %. The third share is not set here.
      first[0].percent = (ymax - hi) / (ymax - ymin) * 100;
      first[1].percent = (hi - lo) / (ymax - ymin) * 100;
    } else if (mode == kDayChartEvents && n >= 2) {
      // Outside rowMode 2 the second segment takes the full height, so the box gets a single
      // background and the rules drawn later separate its rows.
      for (int i = 0; i < n; ++i) first[i].percent = rowMode == 2 ? b : 0;
      if (rowMode != 2) first[1].percent = 100;
    } else if (n == 1) {
      first[0].percent = 100;
    }
    cairo_pattern_t* band = nullptr;
    for (int i = 0; i < n; ++i) {
      if (!first[i].usePattern) continue;
      // The gradient must span the target band itself, since its coordinates are those of the page
      // and not of the segment. For a height of 212, a scale to 350 and a target of 70 to 180, it
      // starts about 103 below Y and is about 66 long.
      const double y1 = RoundHalfDown((ymax - hi) * (H - 1) / ymax) + Y + 1;
      const double h1 = RoundHalfDown((hi - lo) * (H - 1) / ymax);
      band = cairo_pattern_create_linear(0.1, y1, 0, y1 + h1);
      cairo_pattern_add_color_stop_rgba(band, 0, first[i].colour.red, first[i].colour.green, first[i].colour.blue,
                                        1.0);
      cairo_pattern_add_color_stop_rgba(band, 0.9, first[i].colour2.red, first[i].colour2.green,
                                        first[i].colour2.blue, 1.0);
      first[i].pattern = band;
    }
    cairo_set_line_width(cr, 1);
    DrawStackedBar(cr, *this);
    segments = first;
    if (band) {
      // The segments belong to the caller and outlive this call, so their pointers to the pattern
      // are cleared before it is destroyed. One variable holds the pattern, so at most one segment
      // may ask for one.
      for (int i = 0; i < n; ++i)
        if (first[i].pattern == band) first[i].pattern = nullptr;
      cairo_pattern_destroy(band);
    }
    SelectArial(cr, true);

    // The rule above the captions.
    cairo_set_source_rgb(cr, 0, 0, 0);
    if (pdfOrPrint) {
      cairo_set_line_width(cr, 0.5);
      Line(cr, X - 1, Y - 1, X - 70, Y - 1);
    } else {
      cairo_set_line_width(cr, 1);
      const double ry = mode == kDayChartGlucose ? Y : Y - 0.5;
      Line(cr, X - 75.5, ry, X, ry);
    }

    // Captions at the left of the box.
    cairo_set_font_size(cr, 11);
    const double right = X - 15;
    auto caption = [&](const std::string& s, double baseline, bool grey) {
      if (grey)
        SetSourceRgb(cr, kCaptionGrey);
      else
        cairo_set_source_rgb(cr, 0, 0, 0);
      RightAligned(cr, right, baseline, BoundedText(s, kCaptionBytes));
    };
    // Tops of the insulin and note rows. At a height of 180, three rows put them about 60 and 120
    // below Y; with two rows the insulin row starts at Y and the notes at Y + 90.
    const int r2 = static_cast<int>(H * a / 100 + Y);
    const int r3 = static_cast<int>(H * (a + b) / 100 + Y);
    if (mode == kDayChartGlucose) {
      caption(text(kTextGlucose), Y + 10, false);
      caption("(" + unitLabel + ")", Y + 20, true);
    } else if (legacy) {
      caption(text(kTextKetone), Y + 10, false);
      caption("(" + text(kTextMmol) + ")", Y + 20, true);
    } else {
      if (rowMode == 2 && carbUnitFlag == 0) {
        caption(text(kTextCarbs), Y + 10, false);
        const std::string grams = text(kTextGrams);
        SetSourceRgb(cr, kCaptionGrey);
        ShowTextAt(cr, right - 5.0 * static_cast<double>(grams.size()), Y + 20, grams);
      } else if (rowMode == 2 && carbUnitFlag == 1) {
        caption(text(kTextServings), Y + 10, false);
        caption("(" + text(kTextServingUnit) + ")", Y + 23, true);
      }
      caption(text(kTextInsulin), r2 + 10, false);
      caption("(" + text(kTextUnits) + ")", r2 + 20, true);
      caption(text(kTextNotes), r3 + 10, false);
    }

    if (mode == kDayChartGlucose) {
      // The target limits: ticks and labels.
      cairo_set_line_width(cr, 0.5);
      cairo_set_source_rgb(cr, 0, 0, 0);
      // Truncated to a whole coordinate and then moved by half a unit, so that the thin tick does
      // not straddle two pixel rows. The height is measured from zero, here and in valueY below,
      // which is right only for a scaleMin of 0, as DrawDayGraph sets it.
      const double yh = static_cast<int>(Y + H - hi * H / (ymax - ymin)) + (pdf ? -0.5 : 0.5);
      Line(cr, X - 1, yh, X - 7, yh);
      const double ylRaw = Y + H - lo * H / (ymax - ymin);
      const double yl = pdf ? ylRaw - 0.5 : ylRaw;
      Line(cr, X - 1, yl, X - 7, yl);
      SetSourceRgb(cr, kCaptionGrey);
      // Unit flag 0 prints one decimal, as in 3.9; otherwise the fraction is cut off, as in 70.
      auto label = [&](double v) {
        char s[32];
        if (glucoseUnitFlag == 0)
          std::snprintf(s, sizeof s, "%0.1f", v);
        else
          std::snprintf(s, sizeof s, "%d", static_cast<int>(v));
        return std::string(s);
      };
      RightAligned(cr, X - 10, Y + H - hi * H / (ymax - ymin), label(hi));
      RightAligned(cr, X - 10, ylRaw, label(lo));
    } else if (!legacy) {
      // The row rules.
      cairo_set_source_rgb(cr, 0, 0, 0);
      cairo_set_line_width(cr, 0.5);
      if (rowMode == 2) {
        if (pdfOrPrint)
          Line(cr, X - 1, r2, X - 70, r2);
        else
          Line(cr, X - 75.5, r2 + 0.5, X, r2 + 0.5);
      }
      cairo_set_line_width(cr, pdfOrPrint ? 1.0 : 0.5);
      const int r4 = static_cast<int>(H * b / 100 + r3);
      for (int r : {r3, r4}) Line(cr, X - 75.5, r + 0.5, X, r + 0.5);
    }

    // The two-hour grid: solid at 6:00, 10:00, 16:00 and 22:00.
    cairo_set_line_width(cr, 0.5);
    SetSourceRgb(cr, kGridGrey);
    const double dash[] = {4, 2, 3, 2};
    int counter = 1;
    for (int i = 1; i <= 11; ++i, ++counter) {
      const double gx = X + W / 12 * i;
      // The counter restarts after each solid line. It reaches 3 at i = 3 (6:00); i = 5 (10:00) is
      // forced and restarts it, so the next ones fall on i = 8 (16:00) and i = 11 (22:00). A
      // legacy chart has dashed lines only.
      if (!legacy && (counter == 3 || i == 5)) {
        cairo_set_dash(cr, nullptr, 0, 0);
        counter = 0;
      } else {
        cairo_set_dash(cr, dash, 4, 1);
      }
      Line(cr, gx, Y, gx, Y + H);
    }
    // Dashes stay set on the context, so they are switched off before the glucose line is stroked.
    cairo_set_dash(cr, nullptr, 0, 0);

    if (mode == kDayChartGlucose) {
      // The cap and floor follow the record's unit, while the labels and the scale set by
      // DrawDayGraph follow the table's unit flag. The two must agree for the points to fit the
      // scale.
      const bool mmol = recordGlucoseUnit == 0;
      const double cap = mmol ? 19.4 : 350;
      // The floor is given in mg/dL and cut to one decimal in mmol/L: 37 becomes trunc(379 / 18) /
      // 10 = 2.1, and 26 becomes 1.4.
      const double f = mmol ? std::trunc((floorValue * 10 + 9) / 18) / 10 : floorValue;
      const double top = Y + H - ymax * H / (ymax - ymin);
      // Values above the cap sit on the top edge, and values below the floor are lifted to it so
      // that their dots stay clear of the bottom edge.
      auto valueY = [&](double v) { return v > cap ? top : Y + H - std::max(v, f) * H / (ymax - ymin); };
      const int count = std::min(linePointCount, kDayGraphPoints);
      cairo_set_line_width(cr, lineWidth);
      SetSourceRgb(cr, lineColour);
      // Leaves no current point, so the first line_to only sets the start. Points without glucose
      // are skipped, and the line runs straight on between their neighbours.
      cairo_new_sub_path(cr);
      for (int i = 0; i < count; ++i)
        if (lineValues[i] > 0) cairo_line_to(cr, TimeX(lineTimes[i]), valueY(lineValues[i]));
      cairo_stroke(cr);
      // The arc runs slightly past a full turn; the winding rule fills the overlap instead of
      // cutting it out.
      cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
      for (int i = 0; i < count; ++i) {
        const double v = lineValues[i];
        if (v <= 0) continue;
        const double px = TimeX(lineTimes[i]);
        if (v <= cap) {
          SetSourceRgb(cr, pointColour);
          cairo_arc(cr, px, valueY(v), pointRadius, 0, kDisc);
          cairo_fill(cr);
        } else {
          // A value over the cap is shown as a larger black disc with a white triangle pointing
          // up, because its true height lies off the scale.
          cairo_set_source_rgb(cr, 0, 0, 0);
          cairo_arc(cr, px, top, 5, 0, kDisc);
          cairo_fill(cr);
          cairo_set_source_rgb(cr, 1, 1, 1);
          cairo_move_to(cr, px, top - 3.5);
          cairo_line_to(cr, px - 3.031088913245535, top + 1.75);
          cairo_line_to(cr, px + 3.031088913245535, top + 1.75);
          cairo_close_path(cr);
          cairo_fill(cr);
        }
      }
    }
  } catch (const std::exception&) {
    LogMessage("Problem in drawing line graph", 2);
  }
  return 1;
}

// Draws a labelled box per point with carbohydrate, at its time. Successive boxes are staggered
// over three heights so that neighbours in time overlap less; points without carbohydrate do not
// use up a height.
void carbsRender(CDayEventChart& c, cairo_t* cr) {
  const double S = c.y + c.height;
  // Servings need the wider box, because their label carries a decimal and a localized unit.
  const double w = c.markerCarbUnit == 1 ? 56 : 32;
  double y = S - 156;
  for (int i = 0; i < std::min(c.linePointCount, kDayGraphPoints); ++i) {
    const double v = c.carbs[i];
    if (!(v > 0)) continue;
    const double px = c.TimeX(c.lineTimes[i]);
    cairo_rectangle(cr, px, y, w, 12);
    if (c.colourFlag != 0) {
      cairo_pattern_t* p = cairo_pattern_create_linear(px + w, y + 12, px, y);
      AddGradientStops(p, kCarbStop0, kCarbStop1);
      cairo_set_source(cr, p);
      cairo_fill(cr);
      // The context holds its own reference to the source pattern, so ours can be released right
      // after the fill.
      cairo_pattern_destroy(p);
    } else {
      cairo_set_source_rgb(cr, 1, 1, 1);
      cairo_fill(cr);
    }
    cairo_set_line_width(cr, 0.5);
    SetSourceRgb(cr, c.colourFlag != 0 ? kCarbBorder : kMarkerGrey);
    cairo_rectangle(cr, px - 1, y - 1, w + 2, 14);
    cairo_stroke(cr);
    cairo_set_font_size(cr, 11);
    cairo_set_source_rgb(cr, 0, 0, 0);
    char s[64];
    if (c.markerCarbUnit == 1)
      std::snprintf(s, sizeof s, "%.1f %s", v, BoundedText(text(kTextServingUnit), 40).c_str());
    else
      std::snprintf(s, sizeof s, "%d g", static_cast<int>(v));
    ShowTextAt(cr, px + (w + 2) / 2 - TextAdvance(cr, s) / 2 - 1, y + 9, s);
    cairo_set_font_size(cr, 12);
    cairo_set_source_rgb(cr, 112 / 255.0, 109 / 255.0, 98 / 255.0);
    y += 20;
    // Keeps the boxes inside the top third of a 180-high chart. The tops run S - 156, S - 136,
    // then S - 176, S - 156, S - 136 and so on.
    if (y + 14 > S - 120) y = S - 176;
  }
}

// Draws one box per point, labelled with the sum of its insulin values, staggered in the same way
// as the carbohydrate boxes.
void insulinRender(CDayEventChart& c, cairo_t* cr) {
  try {
    const double S = c.y + c.height;
    const bool carbRow = c.markerCarbUnit == 0 || c.markerCarbUnit == 1;
    // The layout depends on whether a carbohydrate row lies above. With one, the tops run S - 95,
    // S - 77, S - 113 and repeat; without one they run S - 149, S - 129, S - 109, S - 169 and
    // repeat in the taller row.
    const double step = carbRow ? 18 : 20, limit = carbRow ? S - 68 : S - 94, restart = carbRow ? S - 113 : S - 169;
    double y = carbRow ? S - 95 : S - 149;
    for (int i = 0; i < std::min(c.linePointCount, kDayGraphPoints); ++i) {
      // An adjustment can be negative. On its own it draws no box, but it lowers the sum beside
      // other values: a dose of 4.0, part B of 2.0 and an adjustment of -0.5 read 5.5u.
      if (!(c.dose[i] > 0 || c.partB[i] > 0 || c.manual1[i] > 0 || c.adjust[i] > 0)) continue;
      const double px = c.TimeX(c.lineTimes[i]);
      if (c.colourFlag != 0) {
        cairo_rectangle(cr, px - 1, y - 1, 32, 16);
        cairo_pattern_t* p = cairo_pattern_create_linear(px, y, 698, 600);
        AddGradientStops(p, kInsulinStop0, kInsulinStop1);
        cairo_set_source(cr, p);
        cairo_fill(cr);
        cairo_pattern_destroy(p);
      } else {
        cairo_rectangle(cr, px, y, 30, 14);
        SetSourceRgb(cr, kMarkerGrey);
        cairo_fill(cr);
      }
      SelectArial(cr, true);
      cairo_set_font_size(cr, 11);
      cairo_set_line_width(cr, 0.5);
      cairo_set_source_rgb(cr, 1, 1, 1);
      cairo_rectangle(cr, px - 0.5, y - 0.5, 31, 15);
      cairo_stroke(cr);
      char s[48];
      std::snprintf(s, sizeof s, "%.1fu", c.partB[i] + c.dose[i] + c.manual1[i] + c.adjust[i]);
      ShowTextAt(cr, px + 16 - TextAdvance(cr, s) / 2 - 1, y + 10, s);
      y += step;
      if (y > limit) y = restart;
    }
  } catch (const std::exception&) {
    LogMessage("Datas of insulin are not set properly", 2);
  }
}

// Draws a small flag per note at its minute, stepping down from t and returning there once past b.
// At most m flags are drawn for one hour; the geometry differs between screen, PDF and print.
void notesRender(CDayEventChart& c, cairo_t* cr) {
  if (!c.notes) return;
  try {
    const double S = c.y + c.height;
    const bool carbRow = c.markerCarbUnit == 0 || c.markerCarbUnit == 1;
    // On screen with a carbohydrate row the flags stand at S - 48, S - 36, S - 24 and S - 12, and
    // the fifth starts again at S - 48.
    double b = S - 12, t = carbRow ? S - 48 : S - 78, step = 12;
    int m = 4;
    if (c.rowMode == 1) {
      if (c.pdf) {
        t -= 15;
        m = 5;
      } else {
        m = 6;
        t -= c.print ? 20 : 25;
      }
    }
    if (c.pdf) {
      b += 10;
      t += 20;
    } else if (c.print) {
      step = 10;
      b += 20;
      t += 25;
    }
    SetSourceRgb(cr, c.colourFlag != 0 ? kNoteFlag : kNoteFlagGrey);
    double y = t;
    // No real hour equals -1, so the first note opens a new count even when it falls just after
    // midnight.
    int hour = -1, inHour = 0;
    for (int i = 0; i < std::min(c.notes->count, kDayNoteCapacity); ++i) {
      const int minute = c.notes->minuteOfDay[static_cast<size_t>(i)];
      const int h = minute / 60;
      // The count restarts when the hour changes, so it relies on the notes of an hour following
      // one another.
      inHour = h == hour ? inHour + 1 : 1;
      hour = h;
      // A skipped note does not move y. With m = 4, the fifth note between 8:00 and 8:59 is left
      // out and the next hour goes on from the height reached.
      if (inHour > m) continue;
      const double fx = minute * c.width / 1440 + c.x;
      cairo_move_to(cr, fx, y);
      cairo_line_to(cr, fx, y + 6);
      cairo_line_to(cr, fx + 5, y + 3);
      cairo_close_path(cr);
      cairo_fill(cr);
      y += step;
      if (y > b) y = t;
    }
  } catch (const std::exception&) {
    LogMessage("Datas of insulin are not set properly", 2);
  }
}

// Marks the times of ketone readings with diamonds on the middle line of the box; the height says
// nothing about the value. The chart's lineTimes must hold the ketone times by then, not the point
// times of the day.
void ketonesRender(CDayEventChart& c, cairo_t* cr) {
  if (c.legacy != 1) {
    LogMessage("Illegal call to ketonesRender for non-legacy meter ignored.", 2);
    return;
  }
  const double cy = c.y + c.height * 0.5;
  cairo_set_source_rgb(cr, 0, 0, 0);
  for (int i = 0; i < std::min(c.ketoneCount, c.linePointCount); ++i) {
    const double v = c.ketoneValues[i];
    if (!(v > 0 || v == kReportMissingValue)) continue;
    const double px = c.TimeX(c.lineTimes[i]);
    cairo_move_to(cr, px - 3.5, cy);
    cairo_line_to(cr, px, cy - 5);
    cairo_line_to(cr, px + 3.5, cy);
    cairo_line_to(cr, px, cy + 5);
    cairo_close_path(cr);
    cairo_fill(cr);
  }
}

// Without a source nothing is drawn and p.y stays as it was. Colour, PDF and print settings are
// passed on to both charts.
void DrawDayGraph(cairo_t* cr, DAY_GRAPH_PARAMS& p) {
  try {
    if (!p.source) return;
    const ReportReadingTable& table = p.source->table();
    DATE_RECORD date;
    date.month = p.month;
    date.day = p.day;
    date.year = p.year;
    date = MakeDateRecord(date);
    CDailyStatisticsData data(p.source, date, date);
    // The constructor's day list uses the table's first row only to seed the previous date, so a
    // day found in that row alone would not be collected. Collecting it directly covers that case.
    data.CollectDay(date);
    const auto& dp = data.dayPoints;
    const int n = std::clamp(data.PointCount(), 0, kDayGraphPoints);

    // The per-point columns, sized from the day (at most 150 points drawn).
    std::vector<double> times(static_cast<size_t>(n)), glucose(times), columns[6];
    // One element more than the points, so that data() refers to real storage even on a day
    // without any.
    for (auto& col : columns) col.assign(static_cast<size_t>(n) + 1, 0.0);
    for (int i = 0; i < n; ++i) {
      // Minutes become hours to match the 0 to 24 axis taken from row 0 of the point table: 495
      // gives 8.25.
      times[static_cast<size_t>(i)] = dp[3][static_cast<size_t>(i)] / 60;
      glucose[static_cast<size_t>(i)] = dp[static_cast<size_t>(kDayPointFirstRow + i)][0];
      for (int k = 1; k <= 5; ++k)
        columns[k][static_cast<size_t>(i)] = dp[static_cast<size_t>(kDayPointFirstRow + i)][static_cast<size_t>(k)];
    }

    // For x = 0 and a width of 700, M is 140, the box starts at 98 and is 560 wide; the space to
    // its left holds the captions.
    const double M = p.x + 0.2 * p.width;
    const double boxX = 0.7 * M;
    const double boxW = p.legacy ? 500 : std::trunc(p.width - M + p.x);
    const bool pdfOrPrint = p.pdf != 0 || p.print != 0;
    const int unitFlag = table.glucoseUnitFlag != 0 ? 1 : 0;
    const std::string unitLabel = LogBookUnitLabel(unitFlag);

    BAR_SEGMENT bands[3];
    CDayChart g;
    g.drawShadow = 0;
    g.drawBox = 1;
    g.x = boxX;
    g.y = p.y + 10;
    g.width = boxW;
    g.height = p.legacy ? 200 : 212;
    g.boxMargin = 0.5;
    g.segmentGap = 1.0;
    g.segmentCount = 3;
    g.boxStrokeColour = g.boxFillColour = {0, 0, 0};
    g.scaleMin = 0;
    g.scaleMax = unitFlag == 1 ? 350 : 19.4;
    g.timeMin = dp[0][0];
    g.timeMax = dp[0][1];
    g.targetLow = p.targetLow;
    g.targetHigh = p.targetHigh;
    g.lineTimes = times.data();
    g.lineValues = glucose.data();
    g.linePointCount = n;
    g.lineColour = {0, 0, 0};
    g.lineWidth = 2.0;
    g.pointColour = {0, 0, 0};
    g.pointRadius = 3.0;
    // On a scale to 350 and a height of 212, this lifts the lowest dots to about 22 above the
    // bottom edge on paper and about 16 on screen.
    g.floorValue = pdfOrPrint ? 37 : 26;
    g.chartColour = {0, 0, 0};
    g.mode = kDayChartGlucose;
    g.pdf = p.pdf;
    g.print = p.print;
    g.legacy = p.legacy != 0 ? 1 : 0;
    g.glucoseUnitFlag = unitFlag;
    g.recordGlucoseUnit = p.source->record().glucoseUnit;
    g.unitLabel = unitLabel;
    bands[0].colour = bands[2].colour = kBandGrey;
    if (p.colour != 0) {
      bands[1].usePattern = 1;
      bands[1].colour = kTargetBandLight;
      bands[1].colour2 = kTargetBandDark;
    } else {
      bands[1].colour = kTargetBandGrey;
    }
    g.segments = bands;

    // A date with a zero part gets no title.
    if (p.legacy && p.day != 0 && p.month != 0 && p.year != 0) {
      SelectArial(cr, true);
      cairo_set_font_size(cr, 13);
      cairo_set_source_rgb(cr, 0, 0, 0);
      ShowTextAt(cr, boxX, p.y, BoundedText(date.FormatDate(1, false), kTitleTextBytes));
    }
    g.Draw(cr);
    p.y += g.height;

    BAR_SEGMENT rows[3];
    for (auto& r : rows) r.colour = kBandGrey;
    CDayEventChart e;
    e.drawShadow = 0;
    e.drawBox = 1;
    e.x = boxX;
    e.y = p.y;
    e.width = boxW;
    e.height = p.legacy ? 40 : 180;
    e.boxMargin = 1.0;
    e.segmentGap = p.pdf ? 2 : 1;
    e.boxStrokeColour = e.boxFillColour = {0, 0, 0};
    e.rowMode = table.insulinMode;
    e.carbUnitFlag = table.carbUnitFlag;
    // Rows for carbohydrate, insulin and notes in rowMode 2, otherwise insulin and notes. A legacy
    // meter has a single ketone row, or none when serialNotExcluded is 0.
    e.segmentCount = p.legacy ? (p.serialNotExcluded ? 1 : 0) : (e.rowMode == 2 ? 3 : 2);
    e.segments = rows;
    e.timeMin = g.timeMin;
    e.timeMax = g.timeMax;
    e.lineTimes = times.data();
    e.linePointCount = n;
    e.carbs = columns[1].data();
    e.dose = columns[2].data();
    e.partB = columns[3].data();
    e.manual1 = columns[4].data();
    e.adjust = columns[5].data();
    e.colourFlag = p.colour;
    // -1 stands for no carbohydrate row: carbsRender is then not called, and the insulin and note
    // markers use their taller layout.
    e.markerCarbUnit = e.rowMode == 2 && (e.carbUnitFlag == 0 || e.carbUnitFlag == 1) ? e.carbUnitFlag : -1;
    e.floorValue = g.floorValue;
    e.pdf = p.pdf;
    e.print = p.print;
    e.legacy = g.legacy;
    e.mode = kDayChartEvents;
    e.glucoseUnitFlag = unitFlag;
    e.unitLabel = unitLabel;
    if (!(p.legacy && !p.serialNotExcluded)) e.Draw(cr);

    std::vector<double> ketoneTimes, ketoneValues;
    if (p.legacy) {
      if (p.serialNotExcluded) {
        // Ketones come straight from the collected list with their own minutes, not from the day's
        // points.
        const int k = std::min(data.ketone.count(), kDayGraphPoints);
        for (int i = 0; i < k; ++i) {
          ketoneTimes.push_back(data.ketone.minutes[static_cast<size_t>(i)] / 60.0);
          ketoneValues.push_back(data.ketone.values[static_cast<size_t>(i)]);
        }
        // The chart was drawn with the point times; these arrays replace them together with the
        // count, so that index i means the same ketone in both.
        e.lineTimes = ketoneTimes.data();
        e.linePointCount = k;
        e.ketoneValues = ketoneValues.data();
        e.ketoneCount = k;
        ketonesRender(e, cr);
      }
    } else {
      if (e.markerCarbUnit >= 0) carbsRender(e, cr);
      insulinRender(e, cr);
      // This data object has collected only the one date, so the notes cannot be another day's. It
      // keeps ownership, and the chart merely borrows the pointer.
      if (data.dayNotes) {
        e.notes = data.dayNotes.get();
        notesRender(e, cr);
      }
    }
    // Added even when the event box was not drawn, so the layout below stays the same: 392 in all
    // for a normal meter, 240 for a legacy one.
    p.y += e.height;
  } catch (const std::exception&) {
    LogMessage("Graph readings are not drawn ", 2);
  }
}
