/*
 * Paints one panel: a pie of insulin shares with the per-day figures beside it. Draw computes the
 * period statistics once, fills the background and titles, then turns the shares into slices held
 * in the panel's own store. Each wedge starts where the one before it ended, and its label is
 * placed from the wedge's middle angle. The figure rows come last because they move the caller's
 * y, from which the pie is positioned. All steps share one cairo context, so a font, colour or
 * line width set in one stays in force for the next.
 */
#include "reports/pie_chart.h"

#include <cmath>
#include <exception>

#include "shell/app_config.h"
#include "shell/app_log.h"
#include "reports/period_statistics.h"

namespace {

// Slightly more than two pi (6.2857 against 6.2832). The sweeps, the slice limit and the label
// quarters all use this same fraction, so changing one alone would shift wedges against their
// label sides.
constexpr double kFullCircle = 44.0 / 7;
constexpr double kQuarter = 11.0 / 7, kHalf = 22.0 / 7, kThreeQuarters = 33.0 / 7;
// Middle angle of the first wedge, just past three quarters (4.714), which points up because y
// grows downward. Its label therefore goes to the upper right whatever its share.
constexpr double kFirstSliceCentre = 4.725;

// String ids, looked up through GetLocalizedString.
constexpr int kTextInsulin = 1141;
constexpr int kTextCalculator = 1144;
constexpr int kTextSummary = 1066;
constexpr int kTextCorrectionShare = 1058;
constexpr int kTextRemainingShare = 1167;
constexpr int kTextManual1Share = 1613;
constexpr int kTextRowsHeading = 1020;
constexpr int kTextDailyTotal = 1309;
constexpr int kTextTotalUnit = 1315;
constexpr int kTextMealPart = 1169;
constexpr int kTextUnits = 1614;
constexpr int kTextCorrectionPart = 1060;
constexpr int kTextManual1 = 1158;
constexpr int kTextCarbGrams = 1046;
constexpr int kTextCarbServings = 1570;
constexpr int kTextGrams = 1109;
constexpr int kTextServings = 1836;

void addStop(cairo_pattern_t* p, const PIE_COLOUR_STOP& s) {
  cairo_pattern_add_color_stop_rgba(p, s.offset, s.red, s.green, s.blue, s.alpha);
}

// Measures with the font face and size selected at the moment of the call. The advance, unlike the
// inked width, also counts trailing blanks.
double advance(cairo_t* cr, const std::string& s) {
  cairo_text_extents_t e;
  cairo_text_extents(cr, s.c_str(), &e);
  return e.x_advance;
}

// A figure of the rows: "-" for exactly 0, else rounded half away from zero
// on floats to one decimal (or a whole number for "%.0f").
std::string figureText(double value, bool whole) {
  // Tested before rounding, so 0.04 appears as "0.0" and not as "-".
  if (value == 0) return "-";
  return whole ? FormatNumber("%.0f", Round0(value)) : FormatNumber("%.1f", Round1(value));
}

}  // namespace

// The share is rounded here, so "Correction" with 33.6 gives "Correction 34% ". DrawPieSliceLabel
// later splits the text after the percent sign.
std::string PieSliceLabel(const std::string& caption, double share) {
  // A blank keeps the caption's last word off the share ("Correction 1%").
  return BoundedText(caption + " " + FormatNumber("%0.0f", share) + "% ", kTitleTextBytes);
}

// Wedge ends keep growing past a full circle, so the middle is brought back into one turn. A wedge
// wholly in the second turn has a turn taken off both ends. One that straddles the limit is
// averaged first: 6.0 to 7.0 gives 6.5, then 0.2, while a middle of 6.29 falls in the gap between
// 44/7 and 6.3 and becomes 0.
double PieLabelAngle(double start, double end) {
  const double T = kFullCircle;
  if (end <= T) return (start + end) / 2;
  if (start >= T) return ((start - T) + (end - T)) / 2;
  double m = (start + end) / 2;
  if (m > 6.3) m -= 6.3;
  if (m >= T && m <= 6.3) m = 0;
  return m;
}

// Expects an angle already reduced by PieLabelAngle. The quarters run clockwise from the right, so
// the first one is the lower right. Exactly a half counts as upper left, as does whatever the
// other tests leave over.
PieLabelSide PieLabelSideOf(double m) {
  if (m >= kThreeQuarters && m <= kFullCircle) return kPieUpperRight;
  if (m >= 0 && m <= kQuarter) return kPieLowerRight;
  if (m > kQuarter && m < kHalf) return kPieLowerLeft;
  return kPieUpperLeft;
}

void DrawPieSliceLabel(const PIE_CHART_SETTINGS& pie, cairo_t* cr, const std::string& label, double start, double end) {
  // Exceptions are caught for each label, so a label that fails does not stop DrawPieSlices from
  // drawing the remaining wedges.
  try {
    const double m = PieLabelAngle(start, end);
    const PieLabelSide side = PieLabelSideOf(m);
    // Turns the outer end of the leader towards the horizontal axis in each quarter, so that the
    // line bends to the side on which the text stands.
    const double d = side == kPieUpperRight || side == kPieLowerLeft ? 0.1 : -0.1;
    const double cx = pie.centreX, cy = pie.centreY, r = pie.radius;
    // The leader starts inside the wedge at 0.9 of the radius and leaves the rim to reach 1.15.
    const double px = cx + 0.9 * r * std::cos(m), py = cy + 0.9 * r * std::sin(m);
    const double qx = cx + 1.15 * r * std::cos(m + d), qy = cy + 1.15 * r * std::sin(m + d);
    const double rimX = cx + r * std::cos(m);
    // Measured in the font the caller left selected, before the sizes set below; the lower-left
    // case uses it. Moving this line would move those labels.
    const double entryAdvance = advance(cr, label);

    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_set_line_width(cr, 0.7);
    cairo_move_to(cr, px, py);
    cairo_line_to(cr, qx, qy);
    double tx = 0;
    switch (side) {
      case kPieUpperRight:
        cairo_line_to(cr, rimX + 50, qy);
        tx = std::trunc(rimX + 50);
        break;
      case kPieLowerRight: {
        const double leader = IsAppLanguage("ES_US") ? 20 : 50;
        cairo_line_to(cr, rimX + leader, qy);
        tx = rimX + leader;
        break;
      }
      case kPieLowerLeft:
        cairo_line_to(cr, rimX - 10, qy);
        tx = std::trunc(rimX - 15 - entryAdvance);
        break;
      case kPieUpperLeft: break;
    }
    cairo_stroke(cr);
    cairo_set_font_size(cr, 11);
    // Without a horizontal leg, the text ends at the leader's outer point. Its width is taken only
    // now because it must be measured at size 11.
    if (side == kPieUpperLeft) tx = qx - advance(cr, label);

    // Caption and share up to the percent sign are bold, the remainder is regular and smaller. A
    // label without a percent sign is bold throughout.
    const size_t percent = label.find('%');
    const std::string bold = percent == std::string::npos ? label : label.substr(0, percent + 1);
    const std::string rest = percent == std::string::npos ? "" : label.substr(percent + 1);
    SelectArial(cr, true);
    cairo_set_font_size(cr, 11);
    ShowTextAt(cr, tx, qy + 5, BoundedText(bold, kHeadingIdTextBytes));
    SelectArial(cr, false);
    cairo_set_font_size(cr, 10);
    ShowText(cr, BoundedText(rest, kHeadingIdTextBytes));
    cairo_set_line_width(cr, 0.5);
    cairo_stroke(cr);
  } catch (const std::exception&) {
    LogMessage("Pie percentage calculation is not correct", 2);
  }
}

void DrawPieSlices(cairo_t* cr, const PIE_CHART_SETTINGS& pie, int style) {
  if (!pie.slices) return;
  try {
    // Drops the current point, which earlier text may have left behind. Otherwise the arc of a
    // lone slice would be joined to it by a line.
    cairo_new_sub_path(cr);
    double end = 0;
    for (int i = 0; i < pie.sliceCount; ++i) {
      const PIE_SLICE& slice = pie.slices[i];
      // For example, 25 percent gives 25 * 44 / 7 / 100 = 1.571, a quarter of the circle.
      const double sweep = slice.percent * 2 * 22 / 7 / 100;
      if (sweep < 0 || sweep > kFullCircle) break;
      cairo_set_line_width(cr, 2);
      // The gradient ends at nine tenths of the radius; cairo carries the last stop's colour on to
      // the rim.
      cairo_pattern_t* p = cairo_pattern_create_radial(pie.centreX, pie.centreY, 0, pie.centreX, pie.centreY,
                                                       pie.radius - pie.radius / 10);
      addStop(p, slice.stop1);
      if (slice.twoStops) addStop(p, slice.stop2);
      cairo_set_source(cr, p);
      // The first wedge is centred on its fixed angle and the others follow clockwise. Shares of
      // 60, 25 and 15 give 2.839 to 6.611, 6.611 to 8.182 and 8.182 to 9.125; the label middles of
      // the last two reduce to 1.111 (lower right) and 2.368 (lower left).
      end = i == 0 ? kFirstSliceCentre + sweep * 0.5 : end + sweep;
      const double start = end - sweep;
      // Only a pie of several slices gets edges to the centre; a lone slice would otherwise show a
      // radius line.
      if (pie.sliceCount > 1) cairo_move_to(cr, pie.centreX, pie.centreY);
      cairo_arc(cr, pie.centreX, pie.centreY, pie.radius, start, end);
      // The path is kept so that the outline below can stroke the same wedge.
      cairo_fill_preserve(cr);
      cairo_set_source_rgb(cr, pie.outlineRed, pie.outlineGreen, pie.outlineBlue);
      if (pie.sliceCount > 1) cairo_line_to(cr, pie.centreX, pie.centreY);
      cairo_stroke(cr);
      // Releases this function's reference; the context held its own for as long as the pattern
      // was its source.
      cairo_pattern_destroy(p);
      if (style == 1) {
        cairo_set_source_rgb(cr, 0.8784313725490196, 0.8784313725490196, 0.8784313725490196);
        cairo_set_line_width(cr, 3);
        cairo_arc(cr, pie.centreX, pie.centreY, pie.radius, start, end);
        cairo_stroke(cr);
      }
      if (!slice.label.empty() && cr) DrawPieSliceLabel(pie, cr, slice.label, start, end);
    }
  } catch (const std::exception&) {
    LogMessage("Pie chart is not drawn properly", 2);
  }
}

// The page must have set data, panelRect and both dates before this call. x is left unchanged.
int CPieChartPanel::Draw(double& x, double& y, cairo_t* cr, int bw, const CReportSettings* settings) {
  const double W = panelRect.Width(), H = panelRect.Height();
  const ReportSource& source = *data->source;
  const SNAPSHOT_TARGETS t = GetSnapshotTargets(settings, source.record());
  const CPeriodStatistics stats(source, t.low, t.high, t.hypo, 0, 0, 0, 0, MakeDateRecord(startDate),
                                MakeDateRecord(endDate), data->today);
  // Columns 0 to 4 feed the figure rows; 5, 6 and 7 are the remaining, manual-1 and correction
  // shares.
  const auto& row6 = stats.rows[6];
  banner.panelRect = panelRect;
  const bool insulinFeature = source.record().insulinLock2 != 0;

  if (bw) {
    FillFlatRect(cr, x, y, 0.68 * W, 0.03 * H, 0.533, 0.537, 0.545);
  } else {
    FillFlatRect(cr, x, y, 0.68 * W, 0.004 * H, 0.129, 0.471, 0.761);
    FillFlatRect(cr, x, y + 0.004 * H, 0.68 * W, 0.028 * H, 0.486, 0.702, 0.875);
  }
  // Painted after the header because the blue strips reach down to 0.032 of the height and this
  // area covers them from 0.03.
  FillFlatRect(cr, x, y + 0.03 * H, 0.68 * W, 0.2 * H, 0.898, 0.898, 0.898);

  cairo_set_font_size(cr, 18);
  cairo_set_source_rgb(cr, 1, 1, 1);
  ShowTextAt(cr, x + 0.01 * W, y + 0.025 * H - 1,
             BoundedText(GetLocalizedString(insulinFeature ? kTextCalculator : kTextInsulin), kHeadingIdTextBytes));
  SelectArial(cr, true);
  cairo_set_font_size(cr, 16);
  if (bw)
    cairo_set_source_rgb(cr, 0, 0, 0);
  else
    cairo_set_source_rgb(cr, 0.141, 0.353, 0.541);
  ShowTextAt(cr, x + 0.01 * W, y + 0.048 * H,
             BoundedText(UpperCaseText(GetLocalizedString(kTextSummary)), kHeadingIdTextBytes));
  SelectArial(cr, false);
  cairo_new_sub_path(cr);

  try {
    pie.centreX = x + 0.17 * W;
    pie.centreY = y + 0.14 * H;
    pie.radius = 0.052 * W;
    pie.outlineRed = pie.outlineGreen = pie.outlineBlue = 1;
    // Stays 0 until the slices are complete, so an exception while they are built does not leave
    // an old count behind.
    pie.sliceCount = 0;
    const struct {
      double value;
      int caption;
      PIE_COLOUR_STOP grey, colour1, colour2;
    } kinds[3] = {
        {row6[7],
         kTextCorrectionShare,
         {0, 142 / 255.0, 142 / 255.0, 142 / 255.0, 0.5},
         {0, 1.0, 0.7, 0.05, 0.5},
         {1, 0.97, 0.58, 0.031, 1}},
        {row6[5],
         kTextRemainingShare,
         {0, 187 / 255.0, 189 / 255.0, 191 / 255.0, 0.8},
         {0, 0.8, 0.08, 0.5, 0.5},
         {1, 0.667, 0.067, 0.419, 1}},
        {row6[6], kTextManual1Share, {0, 0.4, 0.4, 0.4, 0.5}, {0, 0.5, 0.8, 0.05, 0.5}, {1, 0.478, 0.686, 0.039, 1}},
    };
    int n = 0;
    for (const auto& k : kinds) {
      // Shares below 1 get neither wedge nor label, and the slices kept stay contiguous. With 0.8,
      // 60.4 and 39.6 the correction is dropped, the remaining share becomes slice 0 with 60, and
      // manual-1 gets a wedge of 39 labelled 40%.
      if (static_cast<int>(k.value) <= 0) continue;
      PIE_SLICE& s = sliceStore[n++];
      s.percent = static_cast<int>(k.value);
      s.label = PieSliceLabel(GetLocalizedString(k.caption), k.value);
      // With a single stop the gradient is one flat grey; stop2 is filled in anyway but not read.
      s.twoStops = bw ? 0 : 1;
      s.stop1 = bw ? k.grey : k.colour1;
      s.stop2 = k.colour2;
    }
    pie.sliceCount = n;
    // Points into this panel's own array, so a copied panel refers to the original's slices until
    // its own Draw runs.
    pie.slices = sliceStore.data();
    DrawPieSlices(cr, pie, bw ? 1 : 2);
  } catch (const std::exception&) {
    LogMessage("Pie chart is not drawn properly", 2);
  }

  // Caught separately from the pie, so the figures still appear when the pie fails.
  try {
    drawFigureRows(cr, x, y, bw, row6);
  } catch (const std::exception&) {
    LogMessage("Pie chart attributes are not set properly", 2);
  }
  return 1;
}

void CPieChartPanel::drawFigureRows(cairo_t* cr, double x, double& y, int bw, const std::array<double, 20>& row6) {
  const double W = panelRect.Width(), H = panelRect.Height();
  const ReportReadingTable& table = data->source->table();
  const bool insulinFeature = data->source->record().insulinLock2 != 0;
  // When columns 0 to 6 are all zero, the units are left blank and the figures show as "-".
  bool noData = true;
  for (int k = 0; k <= 6; ++k)
    if (row6[k] != 0) noData = false;
  cairo_set_font_size(cr, 9);
  cairo_set_source_rgb(cr, 0, 0, 0);

  const bool servings = table.carbUnitFlag == 1;
  const bool carbRow = table.insulinMode == 2;
  auto unit = [noData](int id) { return noData ? std::string() : GetLocalizedString(id); };
  struct Row {
    CAPTION_TEXTS texts;
    int noRule;
    double before;
    bool shown;
  };
  // A row that is not shown takes no height, so the rows below it move up. The carbohydrate row
  // instead stays in place with empty texts when the mode is not 2, and y still advances. Grams
  // are whole numbers, servings have one decimal.
  const Row rows[6] = {
      {{GetLocalizedString(kTextRowsHeading), "", ""}, 1, 0, true},
      {{GetLocalizedString(kTextDailyTotal), figureText(row6[0], false), unit(kTextTotalUnit)}, 0, 0.005 * W, true},
      {{GetLocalizedString(kTextMealPart), figureText(row6[1], false), unit(kTextUnits)}, 0, 0, true},
      {{GetLocalizedString(kTextCorrectionPart), figureText(row6[2], false), unit(kTextUnits)}, 0, 0, insulinFeature},
      {{GetLocalizedString(kTextManual1), figureText(row6[3], false), unit(kTextUnits)}, 1, 0, true},
      {carbRow ? CAPTION_TEXTS {GetLocalizedString(servings ? kTextCarbServings : kTextCarbGrams),
                                figureText(row6[4], !servings), unit(servings ? kTextServings : kTextGrams)}
               : CAPTION_TEXTS {},
       carbRow ? 0 : 1, 0.009 * W, true},
  };
  const bool english = IsAppLanguage("EN_US") || IsAppLanguage("EN_GB");
  banner.secondRightEdge = static_cast<int>(x + (english ? 0.6 : 0.55) * W);
  banner.thirdRightEdge = static_cast<int>(x + 0.65 * W);
  banner.secondAlignRight = 6;
  banner.boldSecond = true;
  banner.boldThird = false;
  banner.wideLayout = true;
  banner.fitHeading = true;
  for (int i = 0; i < 6; ++i) {
    const Row& row = rows[i];
    if (!row.shown) continue;
    y += row.before;
    // Assigned on every pass because the banner is a member and would keep the heading's value for
    // later rows.
    banner.extraHeadingShift = i == 0;
    const int colour = i == 0 && !bw ? 1 : 0;
    banner.DrawPanelCaptions(cr, row.texts, row.noRule, colour, x + 0.365 * W, y + 0.06 * H, i == 0 ? 11 : 10, 130,
                             153);
    // The row step is cut to a whole number: a height of 842 gives 21.05, so y moves by 21. The
    // extra gaps added above are not cut.
    y += static_cast<int>(0.025 * H);
  }
}
