/*
 * Draws the daily statistics report page by page with cairo. Generate collects the data of a date
 * range and works out how many pages a day takes, SelectPage turns a page number into a day and a
 * page within it, and DrawPage paints that selection for screen, print or PDF. They have to run in
 * this order, because each reads members the one before has set. During drawing, x, y, width and
 * height act as a shared cursor that the day graph and the statistics blocks move down the page
 * before drawLegend reads it. A nonzero legacyMeterFlag switches to two days per page and a
 * shorter legend.
 */
#include "reports/daily_statistics_model.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>

#include "shell/app_config.h"
#include "shell/app_log.h"
#include "reports/logbook_table.h"
#include "reports/report_drawing.h"
#include "reports/report_pictures.h"

namespace {

// The names ending in Grey replace their coloured partners when the page colour is 0; kMarkerGrey
// stands in for the insulin fill and the carbohydrate frame.
constexpr REPORT_RGB kLegendGrey {0.4196078431372549, 0.42745098039215684, 0.45098039215686275};
constexpr REPORT_RGB kTargetSquare {0.51, 0.7, 0.87};
constexpr REPORT_RGB kTargetSquareGrey {108 / 255.0, 108 / 255.0, 108 / 255.0};
constexpr REPORT_RGB kMarkerGrey {74 / 255.0, 77 / 255.0, 74 / 255.0};
constexpr REPORT_RGB kNoteFlag {166 / 255.0, 12 / 255.0, 103 / 255.0};
constexpr REPORT_RGB kNoteFlagGrey {33 / 255.0, 24 / 255.0, 33 / 255.0};

// Ids passed to GetLocalizedString through text(), so the words on the page follow the localized
// strings.
constexpr int kTextLegendHeading = 1152, kTextTargetRange = 1283, kTextGlucose = 1362;
constexpr int kTextAboveRange = 1036, kTextAboveRangeMmol = 1557, kTextInsulin = 1363;
constexpr int kTextCarbohydrates = 1364, kTextGrams = 1001, kTextServings = 1622, kTextServingUnit = 1618;
constexpr int kTextNotes = 1200, kTextKetone = 2053, kTextMmol = 1537, kTextDays = 1847;

constexpr size_t kTitleBytes = 99;        // the title's 100-byte field
constexpr size_t kLegendBytes = 259;      // the 260-byte legend and subtitle fields
// Right limit of a legend line in user units, before any cairo scaling; an entry that would reach
// it moves to the next line.
constexpr double kLegendWrapX = 900;

std::string text(int id) { return GetLocalizedString(id); }

// Measures with the font face and size currently set on cr, so select the font first. x_advance,
// unlike the ink width, also counts leading and trailing spaces, which some legend texts have.
double Advance(cairo_t* cr, const std::string& s) {
  cairo_text_extents_t e;
  cairo_text_extents(cr, s.c_str(), &e);
  return e.x_advance;
}

}  // namespace

// Sets defaults that hold until the first page; DrawPage overwrites the colour and targets from
// the model each time.
DailyStatisticsReportModel::DailyStatisticsReportModel() {
  graphParams.colour = 1;
  graphParams.targetHigh = graphParams.targetLow = 0;
  statsTable.colour = 1;
  statsTable.pdfOrPrint = 0;
  statsTable.bottom = 0;
}

void DailyStatisticsReportModel::Generate(std::shared_ptr<const ReportSource> source, DATE_RECORD start,
                                          DATE_RECORD end) {
  // From here on only source_ holds the data, as the parameter has been moved from; data_ and both
  // drawing helpers are given source_.
  source_ = std::move(source);
  data_ = std::make_unique<CDailyStatisticsData>(source_, start, end);
  pagesPerDay_ = DailyStatisticsPagesPerDay(*data_);
  if (legacyMeterFlag != 0) {
    start = MakeDateRecord(start);
    end = MakeDateRecord(end);
    // Both ends count, hence the + 1: a range from the 1st to the 14th of a month gives 13 + 1 =
    // 14 days.
    const int days = GetDayOrdinal(end.month, end.day, end.year) - GetDayOrdinal(start.month, start.day, start.year) + 1;
    rangeCaption = FormatShortDate(start.month, start.day, start.year) + " - " +
                   FormatShortDate(end.month, end.day, end.year) + " (" + std::to_string(days) + " " +
                   text(kTextDays) + ")";
  }
}

// Depends on pagesPerDay_, so the count is meaningful only after Generate.
int DailyStatisticsReportModel::PageCount() const {
  return DailyStatisticsPageCount(pagesPerDay_, legacyMeterFlag != 0);
}

void DailyStatisticsReportModel::SelectPage(int q, int pageColour, ReportOutputMode mode, cairo_surface_t* pdf) {
  // The day list and its page counts are as long as the data: any day index
  // the range gives is found.
  const int dayCount = data_ ? data_->dayCount : 0;
  // An index outside the list yields a default DayEntry instead of reading past the end, which
  // also covers a model without data.
  auto dayAt = [&](int d) { return d >= 0 && d < dayCount ? data_->days[static_cast<size_t>(d)] : DayEntry {}; };
  int d = 0;
  if (legacyMeterFlag != 0) {
    // Two days share a legacy page: q = 0 shows days 0 and 1, q = 1 shows days 2 and 3. With an
    // odd number of days the last page has no second day.
    d = 2 * q;
    pageInDay = q + 1;
    const DayEntry second = dayAt(d + 1);
    secondDay = second.day;
    secondMonth = second.month;
    secondYear = second.year;
    if (d + 1 < dayCount && secondDay > 0)
      UpdateSecondDayFlag();
    else
      hasSecondDay = false;
  } else {
    int before = 0;
    d = dayCount;  // past the list: the empty day
    // Walks the days, adding up their pages until the running total passes q. With page counts 1,
    // 3, 2 and q = 2, day 0 ends at 1, day 1 ends at 4, so d = 1 and pageInDay = 2 - 1 + 1 = 2.
    for (int i = 0; i < static_cast<int>(pagesPerDay_.size()); ++i) {
      const int pages = pagesPerDay_[static_cast<size_t>(i)];
      if (before + pages > q) {
        d = i;
        break;
      }
      before += pages;
    }
    pageInDay = q - before + 1;
    if (d >= dayCount) pageInDay = 1;
  }
  const DayEntry entry = dayAt(d);
  day = entry.day;
  month = entry.month;
  year = entry.year;
  colour = pageColour;
  pdfOutput = mode == kOutputPdf ? 1 : 0;
  printOutput = mode == kOutputPrint ? 1 : 0;
  pdfSurface = mode == kOutputPdf ? pdf : nullptr;
  frame = DailyStatisticsFrame(mode);
}

void DailyStatisticsReportModel::DrawPage(cairo_surface_t* surface) {
  const bool legacy = legacyMeterFlag != 0;
  const bool pdfOrPrint = pdfOutput != 0 || printOutput != 0;
  // The texts.
  const std::string banner =
      GetAppConfigPath("imagePath") + (colour != 0 ? "Report_Banner_Logo_Color.png" : "Report_Banner_Logo_BW.png");
  const std::string title = BoundedText(text(kTextTitleDailyStatistics), kTitleBytes);
  std::string subtitle;
  if (legacy)
    subtitle = BoundedText(rangeCaption, kLegendBytes);
  else if (month != 0 && day != 0 && year != 0)
    subtitle = BoundedText(FormatShortDate(month, day, year), kLegendBytes);
  const CAPTION_TEXTS captions {title, subtitle, ""};

  captionRect = frame;
  x = frame.left;
  y = frame.top;
  width = frame.right - frame.left;
  height = frame.bottom - frame.top;
  // Kept apart because height is overwritten after the first day graph, while the second legacy
  // graph still needs the full page height.
  const double pageHeight = height;

  // cr and logo are declared outside the try block so that both are released on the normal path
  // and after an exception.
  cairo_t* cr = cairo_create(pdfOutput != 0 && pdfSurface ? pdfSurface : surface);
  cairo_surface_t* logo = nullptr;
  try {
    if (pdfOutput != 0) {
      // All later coordinates are in scaled units: the left margin x = 30 lands at 24 on the PDF
      // surface.
      cairo_scale(cr, 0.8, 0.8);
    } else if (printOutput != 0) {
      // Starts from the options already on cr and changes only the antialiasing.
      // cairo_set_font_options copies them, so they can be destroyed at once.
      cairo_font_options_t* options = cairo_font_options_create();
      cairo_get_font_options(cr, options);
      cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_SUBPIXEL);
      cairo_set_font_options(cr, options);
      cairo_font_options_destroy(options);
      cairo_scale(cr, frameworks.printScaleX, frameworks.printScaleY);
    }
    PrintPageFlag = printOutput != 0 ? 1 : 0;

    if (frameworks.drawMarginBlock) {
      if (printOutput != 0) frameworks.drawMarginBlock(*this, surface, kOutputPrint, 30, 109, 700);
      if (pdfOutput != 0) frameworks.drawMarginBlock(*this, pdfSurface ? pdfSurface : surface, kOutputPdf, 30, 70, 715);
    }

    if (pdfOrPrint) {
      x = 30;
      // On paper the title is drawn last, at a fixed place, so y starts at a fixed height here
      // instead of following a caption.
      y = legacy || pageInDay != 1 ? 99.8 : 70;
    } else {
      const ui::Rect page {captionRect.left, captionRect.top, captionRect.right - captionRect.left,
                           captionRect.bottom - captionRect.top};
      DrawTwoLineCaption(cr, page, y, captions, x, 0, 28, 16);
      if (!legacy) x = 4;
      y += 15;
    }

    // The day graph.
    double y2 = y;
    // Only the first page of a day carries the graph; its further pages hold statistics blocks
    // alone. Legacy pages have a graph on every page.
    if (pageInDay == 1 || legacy) {
      graphParams.day = day;
      graphParams.month = month;
      graphParams.year = year;
      graphParams.x = x;
      graphParams.y = y;
      graphParams.width = width;
      graphParams.height = height * 0.6;
      graphParams.pdf = static_cast<uint8_t>(pdfOutput);
      graphParams.print = static_cast<uint8_t>(printOutput);
      graphParams.page = {frame.left, frame.top, frame.right,
                          legacy ? static_cast<int>(frame.top + height * 0.5) : frame.bottom};
      graphParams.colour = colour;
      graphParams.legacy = legacy ? 1 : 0;
      graphParams.targetHigh = targetHigh;
      graphParams.targetLow = targetLow;
      graphParams.source = source_;
      graphParams.serialNotExcluded = serialNotExcluded;
      DrawDayGraph(cr, graphParams);
      // DrawDayGraph has advanced y by the height of its charts, so the statistics start below
      // them.
      y = graphParams.y;
      width = graphParams.width;
      height = graphParams.height;
      if (legacy && hasSecondDay) {
        // Starts the second day 50 units under the first graph, cut to a whole number. On paper
        // the first legacy graph runs from 99.8 to 339.8, so t2 = 389.
        const int t2 = static_cast<int>(y + 50);
        graphParams.y = t2;
        graphParams.page = {frame.left, t2, frame.right, static_cast<int>(t2 + pageHeight * 0.5)};
        graphParams.day = secondDay;
        graphParams.month = secondMonth;
        graphParams.year = secondYear;
        DrawDayGraph(cr, graphParams);
        y2 = graphParams.y;
      }
    }

    // The statistics blocks.
    cairo_set_font_size(cr, 11);
    const int p = pageInDay;
    // First block of the page: pages 1, 2, 3 and 4 of a day start at blocks 1, 2, 5 and 8. From
    // page 2 on, three blocks per page therefore continue without gap or overlap.
    const int b0 = p < 3 ? p : 3 * p - 4;
    if (legacy) width = 500;
    statsTable.source = source_;
    statsTable.serialNotExcluded = serialNotExcluded;
    for (int k = 0; k < 3; ++k) {
      if (legacy && pdfOrPrint) x -= 25;
      statsTable.legacy = legacy ? 1 : 0;
      statsTable.colour = colour;
      // x and y are handed over as pointers, so the table works on the model's own cursor rather
      // than on a copy.
      statsTable.x = &x;
      statsTable.pdfOrPrint = pdfOrPrint ? 1 : 0;
      statsTable.width = width;
      statsTable.y = &y;
      statsTable.height = height;
      statsTable.day = day;
      statsTable.month = month;
      statsTable.year = year;
      // Cleared before each block; the loop goes on only if drawing the block sets it again, and
      // stops after three blocks at the latest.
      statsTable.more = 0;
      statsTable.block = b0 + k;
      statsTable.DrawStatisticsBlock(cr);
      width = statsTable.width;
      height = statsTable.height;
      if (legacy && hasSecondDay) {
        // The second day has its own position, y2, which is a local variable. statsTable.y must
        // therefore be pointed at a live value again before any later draw, as the assignment
        // above does.
        statsTable.y = &y2;
        statsTable.day = secondDay;
        statsTable.month = secondMonth;
        statsTable.year = secondYear;
        statsTable.DrawStatisticsBlock(cr);
        y = statsTable.bottom + 20;
        break;
      }
      // Goes on 20 units below the block just drawn, or a flat 180 units down when the table has
      // reported no bottom.
      y = statsTable.bottom > 0 ? statsTable.bottom + 20 : y + 180;
      if (statsTable.more == 0) break;
    }

    // Strokes whatever path is still open and thereby clears it, so that it does not join the
    // legend's shapes.
    cairo_stroke(cr);
    drawLegend(cr);

    if (pdfOrPrint) {
      DrawReportTitle(cr, title, subtitle, colour, 60, pdfOutput != 0 ? 40 : 60);
      logo = LoadReportPicture(banner);
      // Limits the logo to the top right area. The clip is not lifted again, so anything drawn on
      // this cr afterwards would be cut to it; the logo has to stay last.
      cairo_rectangle(cr, 661.2, 0, 560, 120);
      cairo_clip(cr);
      cairo_new_path(cr);
      if (pdfOutput != 0)
        cairo_set_source_surface(cr, logo, 771.2, -15);
      else
        cairo_set_source_surface(cr, logo, frameworks.printLetterPaper ? 779.2 : 838.2, 1);
      cairo_paint(cr);
      cairo_stroke(cr);
      // Ends the PDF page, so the next page drawn on the same surface starts blank.
      if (pdfOutput != 0) cairo_show_page(cr);
    }
  } catch (const std::exception&) {
    // Whatever was drawn before the exception stays on the surface; the caller gets no error, only
    // the log entry.
    LogMessage("Values to fill the graph are not retrieved properly", 2);
  }
  cairo_destroy(cr);
  if (logo) cairo_surface_destroy(logo);
}

// Lays the entries out from left to right with the local cursor lx, ly. Each entry draws its
// marker, moves lx past it and then adds its text; entries that may not fit call wrapTest before
// drawing the marker, since it can move both coordinates.
void DailyStatisticsReportModel::drawLegend(cairo_t* cr) {
  const bool legacy = legacyMeterFlag != 0;
  const bool pdfOrPrint = pdfOutput != 0 || printOutput != 0;
  const ReportReadingTable* table = source_ ? &source_->table() : nullptr;
  // Without a source the unit falls back to flag 0, and the targets are then printed with a
  // decimal.
  const int unitFlag = table && table->glucoseUnitFlag != 0 ? 1 : 0;
  const std::string unit = LogBookUnitLabel(unitFlag);
  const double L = pdfOutput != 0 ? 10 : 11;
  double ly = y;
  // On paper the legend sits at a fixed height whatever the blocks took up; on screen it follows
  // the last block.
  if (pdfOrPrint) ly = legacy ? 696 + 20 : (pageInDay == 1 ? 716 : 696);
  double lx = x + 50;

  // Selects its own font and colour, because the markers leave theirs behind, and ends 15 units
  // past the text, ready for the next entry.
  auto legendText = [&](const std::string& s) {
    SelectArial(cr, false);
    cairo_set_font_size(cr, L);
    SetSourceRgb(cr, kLegendGrey);
    ShowTextAt(cr, lx, ly, s);
    lx += Advance(cr, s) + 15;
  };
  // Heading.
  SelectArial(cr, true);
  cairo_set_font_size(cr, L);
  cairo_set_source_rgb(cr, 0, 0, 0);
  const std::string heading = BoundedText(text(kTextLegendHeading), kLegendBytes);
  ShowTextAt(cr, lx, ly, heading);
  lx += Advance(cr, heading) + 15;
  // Wrapped lines start here, so they line up behind the heading and not under it.
  const double w0 = std::trunc(lx);
  // testX is where the text would begin, marker included. At lx = 800 an insulin label 60 wide
  // gives 842 + 60 = 902, which reaches 900 and wraps; at lx = 790 it gives 892 and stays. The
  // width is measured in the font set at the time of the call.
  auto wrapTest = [&](double testX, const std::string& s) {
    if (testX + Advance(cr, s) >= kLegendWrapX) {
      lx = w0;
      ly += 20;
    }
  };

  // The target range.
  char range[64];
  // Flag 0 prints one decimal, as in 3.9-10.0; otherwise the targets are cut to whole numbers, as
  // in 70-180. Both are printed as stored, with no unit conversion.
  if (unitFlag == 0)
    std::snprintf(range, sizeof range, ": %0.1f-%0.1f ", targetLow, targetHigh);
  else
    std::snprintf(range, sizeof range, ":%d-%d", static_cast<int>(targetLow), static_cast<int>(targetHigh));
  SetSourceRgb(cr, colour != 0 ? kTargetSquare : kTargetSquareGrey);
  cairo_rectangle(cr, lx, ly - 10, 10, 10);
  cairo_fill(cr);
  lx += 20;
  legendText(BoundedText(text(kTextTargetRange) + range + " " + unit, kLegendBytes));

  // The glucose dot and the reading above the chart.
  auto disc = [&](double r, double g, double b) {
    cairo_set_source_rgb(cr, r, g, b);
    cairo_new_path(cr);  // the disc starts apart from the text before it
    // 44/7 is slightly more than two pi, so the circle closes completely.
    cairo_arc(cr, lx, ly - 5, 4.5, 0, 44.0 / 7);
    cairo_fill(cr);
  };
  disc(0.2, 0.2, 0.2);
  lx += 10;
  legendText(BoundedText(text(kTextGlucose) + " (" + unit + ")", kLegendBytes));
  disc(76 / 255.0, 78 / 255.0, 76 / 255.0);
  // White triangle on the dark disc. Its lower corners lie about 3.6 units from the disc's centre,
  // inside the radius of 4.5, so a dark rim remains.
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_move_to(cr, lx, ly - 8.5);
  cairo_line_to(cr, lx - 3.031088913245535, ly - 3);
  cairo_line_to(cr, lx + 3.031088913245535, ly - 3);
  cairo_line_to(cr, lx, ly - 8.25);
  cairo_fill(cr);
  lx += 10;
  legendText(BoundedText(text(unitFlag == 1 ? kTextAboveRange : kTextAboveRangeMmol), kLegendBytes));

  // The legacy legend ends here: it has no insulin, carbohydrate or note entries, and the ketone
  // entry appears only if serialNotExcluded is set.
  if (legacy) {
    if (serialNotExcluded) {
      const std::string s = BoundedText(" " + text(kTextKetone) + " (" + text(kTextMmol) + ")", kLegendBytes);
      wrapTest(lx + 17, s);
      cairo_set_source_rgb(cr, 0, 0, 0);
      cairo_move_to(cr, lx - 3.5, ly - 5);
      cairo_line_to(cr, lx, ly - 10);
      cairo_line_to(cr, lx + 3.5, ly - 5);
      cairo_line_to(cr, lx, ly);
      cairo_close_path(cr);
      cairo_fill(cr);
      lx += 6.5;
      SelectArial(cr, false);
      cairo_set_font_size(cr, L);
      cairo_set_source_rgb(cr, 105 / 255.0, 105 / 255.0, 105 / 255.0);
      ShowTextAt(cr, lx, ly, s);
      lx += Advance(cr, s) + 15;
    }
    return;
  }

  // The insulin box.
  const std::string insulin = BoundedText(text(kTextInsulin), kLegendBytes);
  // 42 is the box width of 32 plus a gap of 10, the same distance lx moves before the label is
  // written.
  wrapTest(lx + 42, insulin);
  cairo_rectangle(cr, lx, ly - 9, 32, 16);
  cairo_set_line_width(cr, 0.5);
  if (colour != 0) {
    // The gradient runs from the box's corner to a fixed point on the page, so the shade seen in
    // the box depends on where the legend lies.
    cairo_pattern_t* pattern = cairo_pattern_create_linear(lx, ly, 698, 600);
    cairo_pattern_add_color_stop_rgb(pattern, 0, 0.65, 0.8, 0.384);
    cairo_pattern_add_color_stop_rgb(pattern, 1, 120 / 255.0, 173 / 255.0, 6 / 255.0);
    cairo_set_source(cr, pattern);
    cairo_fill(cr);
    // cr holds its own reference to the pattern, so this one can be dropped right after use.
    cairo_pattern_destroy(pattern);
  } else {
    SetSourceRgb(cr, kMarkerGrey);
    cairo_fill(cr);
  }
  SelectArial(cr, true);
  cairo_set_font_size(cr, 11);
  cairo_set_source_rgb(cr, 1, 1, 1);
  ShowTextAt(cr, lx + 12, ly + 2, "u");
  lx += 42;
  legendText(insulin);

  // The carbohydrate box.
  if (source_ && source_->record().insulinLock2 != 0 && table->insulinMode == 2) {
    const std::string carbs = BoundedText(text(kTextCarbohydrates), kLegendBytes);
    wrapTest(lx + 47, carbs);
    SelectArial(cr, true);
    cairo_set_font_size(cr, L);
    const std::string servingUnit = BoundedText(text(kTextServingUnit), kLegendBytes);
    const bool grams = table->carbUnitFlag == 0;
    // The servings box fits its word with 5 units on either side, so the bold font must be set
    // before measuring; the grams box has a fixed width.
    const double w = grams ? 32 : Advance(cr, servingUnit) + 10;
    cairo_rectangle(cr, lx, ly - 10, w, 16);
    cairo_set_line_width(cr, 2);
    if (colour != 0) {
      cairo_pattern_t* pattern = cairo_pattern_create_linear(lx + w, ly + 6, lx, ly - 10);
      cairo_pattern_add_color_stop_rgb(pattern, 0, 254 / 255.0, 221 / 255.0, 53 / 255.0);
      cairo_pattern_add_color_stop_rgb(pattern, 1, 224 / 255.0, 183 / 255.0, 2 / 255.0);
      cairo_set_source(cr, pattern);
      cairo_fill(cr);
      cairo_pattern_destroy(pattern);
    } else {
      cairo_set_source_rgb(cr, 1, 1, 1);
      cairo_fill(cr);
    }
    // The frame's path runs 1 unit outside the box. With the line width of 2 set above, the stroke
    // covers the 2 units next to the fill and leaves the fill itself uncovered.
    cairo_rectangle(cr, lx - 1, ly - 11, w + 2, 18);
    if (colour != 0)
      cairo_set_source_rgb(cr, 232 / 255.0, 120 / 255.0, 67 / 255.0);
    else
      SetSourceRgb(cr, kMarkerGrey);
    cairo_stroke(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    if (grams) {
      cairo_set_font_size(cr, 11);
      ShowTextAt(cr, lx + 13, ly, "g");
    } else {
      ShowTextAt(cr, lx + 5, ly + 2, servingUnit);
    }
    lx += w + 10;
    legendText(grams ? BoundedText(text(kTextCarbohydrates) + text(kTextGrams), kLegendBytes)
                     : BoundedText(text(kTextServings) + " (" + servingUnit + ")", kLegendBytes));
  }

  // The note flag.
  const std::string notes = BoundedText(text(kTextNotes), kLegendBytes);
  wrapTest(lx + 17, notes);
  SetSourceRgb(cr, colour != 0 ? kNoteFlag : kNoteFlagGrey);
  // A small triangle pointing right, 5 units wide and 6 high, standing on the text's baseline.
  cairo_move_to(cr, lx + 2, ly);
  cairo_line_to(cr, lx + 2, ly - 6);
  cairo_line_to(cr, lx + 7, ly - 3);
  cairo_close_path(cr);
  cairo_fill(cr);
  lx += 10;
  legendText(notes);
}
