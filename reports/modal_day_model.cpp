/*
 * Draws one modal-day page with cairo from top to bottom: title, graph, table and legend, for the
 * screen, a PDF or a printer. SetTargets must come before SetDateRange, which computes the
 * statistics with the stored targets. DrawPage then takes the page inputs from shared variables,
 * builds the texts and hands the views one MODAL_DAY_PAGE, whose y is the pen that a view moves
 * down for the next one. The graph, the table and the legend catch and log their own exceptions,
 * so the parts after a failed one are still drawn.
 */
#include "reports/modal_day_model.h"

#include <cmath>
#include <exception>

#include "shell/app_config.h"
#include "shell/app_log.h"
#include "reports/bar_graph.h"
#include "reports/page_margin.h"
#include "reports/report_drawing.h"
#include "reports/report_output_state.h"
#include "reports/report_page_ending.h"
#include "reports/report_table.h"

namespace {

// The label column, the slot columns and the overall column are separate tables that line up only
// because they share this height; the offsets 18, 36, 72, 90, 108 and 144 further down are
// multiples of it.
constexpr double kRowHeight = 18;
constexpr REPORT_RGB kGridGrey {0.49019607843137253, 0.49019607843137253, 0.49019607843137253};  // 125 / 255
constexpr REPORT_RGB kCaptionGrey {0.42, 0.42, 0.42};
constexpr REPORT_RGB kHeadingFill {0.92, 0.92, 0.92};
constexpr REPORT_RGB kBandNameBlue {0.269, 0.449, 0.698};
constexpr REPORT_RGB kWhite {1, 1, 1};
constexpr REPORT_RGB kBlack {0, 0, 0};

// Above, inside and below the target: the table's cells, the graph's ranges
// and the legend's swatches, in colour and in grey.
constexpr REPORT_RGB kAboveColour {0.8549019607843137, 0.9098039215686274, 0.6980392156862745};
constexpr REPORT_RGB kAboveGraphColour {0.8509803921568627, 0.9098039215686274, 0.6980392156862745};
constexpr REPORT_RGB kAboveGrey {0.816, 0.816, 0.816};
constexpr REPORT_RGB kInsideColour {0.5254901960784314, 0.7450980392156863, 0.8980392156862745};
constexpr REPORT_RGB kInsideColour2 {0.00392156862745098, 0.5254901960784314, 0.796078431372549};
constexpr REPORT_RGB kInsideSwatch {0.38823529411764707, 0.7137254901960784, 0.8705882352941177};
constexpr REPORT_RGB kInsideGrey {0.424, 0.424, 0.424};
constexpr REPORT_RGB kBelowColour {0.6980392156862745, 0.6980392156862745, 0.6980392156862745};
constexpr REPORT_RGB kBelowGrey {0.529, 0.529, 0.529};

constexpr REPORT_RGB kLegendGrey {0.4117647058823529, 0.4117647058823529, 0.4117647058823529};
constexpr REPORT_RGB kLegendReadingText {0.4196078431372549, 0.42745098039215684, 0.45098039215686275};
constexpr REPORT_RGB kLegendDot {0.2, 0.2, 0.2};
constexpr REPORT_RGB kLegendMarkedDot {0.2980392156862745, 0.3058823529411765, 0.2980392156862745};
// Slightly more than two pi (about 6.2832), so an arc begun at angle 0 closes with a tiny overlap.
constexpr double kRingSweep = 6.285714285714286;
// Half the side of an equilateral triangle 5.25 high: 5.25 divided by the square root of 3 is
// 3.031.
constexpr double kTriangleHalfWidth = 3.031088913245535;

constexpr int kTextReadingLabel = 1362;
constexpr size_t kLegendTextBytes = 99;

// Columns of the hour and statistic rows whose left side is dashed: the
// solid ones mark the band edges.
constexpr bool kDashedSlot[kSlotCount] = {false, true, true, false, true, false,
                                          true,  true, false, true, true, false};

// Cuts toward zero, so 148.8 becomes 148; table positions pass through here and land on whole
// units.
int toInt(double v) { return static_cast<int>(v); }

double fontSize(ReportOutputMode mode) { return mode == kOutputPdf ? 10 : 11; }

// A table of the page: line width 1, the grid grey, the font size applied,
// texts from cellString.
struct Table {
  CReportTable t;
  Table(int rows, int columns, double x, double y, double width, double height, double size) {
    t.rows = rows;
    t.columns = columns;
    // The origin is cut to whole units while the cell sizes keep their fractions, so a table's
    // right edge can still fall between units.
    t.originX = toInt(x);
    t.originY = toInt(y);
    t.defaultWidth = width;
    t.defaultHeight = height;
    t.lineWidth = 1.0;
    t.borderColour = kGridGrey;
    t.fontSize = size;
    t.applyFontSize = 1;
    t.useCellStrings = 1;
  }
  // Overwrites the border of every cell in the table, so a border for a single cell has to be set
  // after this call.
  void Border(int code) {
    for (int r = 0; r < t.rows; ++r)
      for (int c = 0; c < t.columns; ++c) t.cellBorder[r][c] = code;
  }
  void TextColour(const REPORT_RGB& colour) {
    for (int r = 0; r < t.rows; ++r)
      for (int c = 0; c < t.columns; ++c) t.cellTextColour[r][c] = colour;
  }
  void Draw(cairo_t* cr) { t.Draw(cr); }
};

// The twelve slot cells of the hour and statistic rows.
void slotBorders(Table& table) {
  for (int c = 0; c < kSlotCount; ++c) {
    // A cell draws just its left side and the last one its right side too, so a line between two
    // neighbours is not drawn twice.
    table.t.cellBorder[0][c] = c == kSlotCount - 1 ? kBorderLeftRight : kBorderLeft;
    table.t.cellDashedSide[0][c] = kDashedSlot[c] ? kSideLeft : 0;
  }
}

REPORT_RGB fillOf(ModalDayFill fill, bool colour) {
  switch (fill) {
    case ModalDayFill::kAbove: return colour ? kAboveColour : kAboveGrey;
    case ModalDayFill::kBelow: return colour ? kBelowColour : kBelowGrey;
    case ModalDayFill::kNone: break;
  }
  // Cells without a fill are painted white in both colour and grey output.
  return kWhite;
}

// A label block of the label column: left-aligned texts through the markup
// rules, the first cell with a top side.
void drawLabels(cairo_t* cr, const std::vector<std::string>& labels, double x, double y, double width, double size,
                const MODAL_DAY_SETUP& setup, int firstBorder) {
  // One row for each label, so a block of n labels is 18 * n high and stays level with the data
  // rows that start at the same y. The list must not be empty, as the first cell gets the border.
  Table table(static_cast<int>(labels.size()), 1, x, y, width, kRowHeight, size);
  table.t.unitCaptionMode = 1;
  table.t.insulinMode = setup.insulinMode;
  table.t.carbUnitFlag = setup.carbDecimals;
  table.t.cellBorder[0][0] = firstBorder;
  // Marker words that callers append, such as MakeBold, stay in the string for the table to
  // interpret.
  for (size_t r = 0; r < labels.size(); ++r) table.t.cellString[r][0] = labels[r];
  table.Draw(cr);
}

// A line along the top of an empty cell.
void drawRule(cairo_t* cr, double x, double y, double width, double size) {
  Table line(1, 1, x, y, width, kRowHeight, size);
  line.t.cellBorder[0][0] = kBorderTop;
  line.Draw(cr);
}

}  // namespace

int CTitleNDateView::Draw(MODAL_DAY_PAGE& p) {
  cairo_t* cr = p.cr;
  CurrentReportName.clear();
  try {
    cairo_set_font_size(cr, 22);
    // Text is placed by its baseline, so the pen moves down by the font size before the title is
    // shown.
    p.y += 22;
    if (p.colour != 0)
      cairo_set_source_rgb(cr, kTitleRed, kTitleGreen, kTitleBlue);
    else
      cairo_set_source_rgb(cr, 0, 0, 0);
    SelectArial(cr, true);
    cairo_set_font_size(cr, 22);
    ShowTextAt(cr, p.x, p.y, BoundedText(title, kTitleTextBytes));
  } catch (const std::exception&) {
    LogMessage("Title not displayed", 2);
  }
  p.y += 22;
  if (p.colour != 0)
    cairo_set_source_rgb(cr, 0, 0, 0);
  else
    cairo_set_source_rgb(cr, 0.235, 0.235, 0.235);
  SelectArial(cr, false);
  cairo_set_font_size(cr, 14);
  ShowTextAt(cr, p.x, p.y, BoundedText(dateRange, kTitleTextBytes));
  p.y += 8;
  return 0;
}

int CModalDayGraphView::Draw(MODAL_DAY_PAGE& p) {
  // The gap is added before the data check, so the pen moves down even when there is no graph to
  // draw.
  p.y += 15;
  const double top = p.y;
  // Held while the graph draws: the stacked bar under it draws its
  // separators thin; never left set after the draw, whatever happens.
  struct Drawing {
    // Tied to the object's lifetime, so the early return below and an exception both clear the
    // flag.
    Drawing() { ModalDayGraphDrawing = 1; }
    ~Drawing() { ModalDayGraphDrawing = 0; }
  } drawing;
  if (!p.data || !p.setup) return 0;
  // Declared outside the try block so that the patterns can be released after a failed draw as
  // well.
  BAR_SEGMENT segments[3];
  try {
    const CTransformerData& d = *p.data;
    const MODAL_DAY_SETUP& s = *p.setup;
    // The graph gets bare pointers into these vectors and arrays, so the points must live until
    // graph.Draw has returned.
    const MODAL_DAY_POINTS points = CollectModalDayPoints(d);

    CLineGraph graph;
    graph.chartKind = kGraphTimeGrid;
    graph.drawBox = 1;
    graph.shadowSides = 1111;
    graph.segmentCount = 3;
    graph.boxMargin = 1.0;  // the grid lines reach this far below the plot
    // A span of 5 or more in the display unit gets the band: 70 to 180 does, and so does 3.9 to
    // 10.0 with 6.1, but 4.0 to 8.0 does not.
    graph.targetBand = s.targetHigh - s.targetLow >= 5 ? 2.0 : 0;
    // The left fifth stays free for the labels and the overall column, so the plot begins at the
    // same x as the slot columns of the table.
    graph.x = p.x + 0.2 * p.width;
    graph.y = top;
    graph.width = 0.8 * p.width;
    graph.height = 0.32 * p.height + top;
    graph.markerTimes = points.x.data();
    graph.markerValues = points.y.data();
    graph.markerCount = static_cast<int>(points.x.size());
    graph.markerRadius = 4.5;
    graph.slotCentres = points.centres.data();
    graph.slotMeans = points.means.data();
    graph.slotCount = kSlotCount;
    // Row 0 holds the limits of the value axis and row 1 those of the time axis.
    graph.scaleMin = d.rows[0][0];
    graph.scaleMax = d.rows[0][1];
    graph.timeMin = d.rows[1][0];
    graph.timeMax = d.rows[1][1];
    graph.targetLow = s.targetLow;
    graph.targetHigh = s.targetHigh;
    graph.pointRadius = 4.5;
    graph.gridColour = graph.boxStrokeColour = graph.separatorColour = kGridGrey;
    graph.gridLineWidth = 0.5;
    graph.glucoseUnitFlag = s.mgdl ? 1 : 0;
    const bool colour = p.colour != 0;
    // The segments run from top to bottom: above, inside and below the target.
    segments[0].colour = segments[0].colour2 = colour ? kAboveGraphColour : kAboveGrey;
    segments[1].colour = colour ? kInsideColour : kInsideGrey;
    segments[1].colour2 = colour ? kInsideColour2 : kInsideGrey;
    segments[2].colour = segments[2].colour2 = colour ? kBelowColour : kBelowGrey;
    for (BAR_SEGMENT& segment : segments) segment.usePattern = 1;
    graph.segments = segments;
    graph.Draw(p.cr);
    // The top is also part of graph.height, so moving the graph down by 10 moves the table down by
    // 20.
    p.y = top + graph.height + 2;
  } catch (const std::exception&) {
    LogMessage(kModalDayGraphFailedMessage, 2);
    // Without a graph the table starts where the graph would have.
    p.y = top;
  }
  // Patterns set in the segments during the draw are owned here and released once, after success
  // or failure.
  for (BAR_SEGMENT& segment : segments)
    if (segment.pattern) cairo_pattern_destroy(segment.pattern);
  return 0;
}

int CModalDayTableView::Draw(MODAL_DAY_PAGE& p) {
  // Returning with the pen unmoved lets the legend follow directly below the title or header when
  // there are no statistics.
  if (!p.data || !p.texts || !p.setup) return 0;
  cairo_t* cr = p.cr;
  const MODAL_DAY_TEXTS& t = *p.texts;
  const MODAL_DAY_SETUP& s = *p.setup;
  const double w = p.width, X = p.x, Y = p.y;
  const double g = fontSize(p.mode);
  const int x0 = toInt(X + 0.2 * w);
  // The X terms cancel, leaving 0.8 * w shared by twelve slots: a width of 600 gives 40 for each
  // slot, starting 120 right of X.
  const double cw = ((w + X) - (0.2 * w + X)) / 12;
  // The widths add up to twelve slots and put the band edges at slots 0, 3, 5, 8 and 11, the same
  // ones that kDashedSlot leaves solid. Change both together.
  const double bandWidths[kModalDayBands] = {3 * cw, 2 * cw, 3 * cw, 3 * cw, cw};
  // The top of the label column, two rows below the table's top. The labels, the overall column
  // and the rows by band are placed from it, so the first statistic row must stay at L + 18.
  const int L = toInt(Y + 36);
  // The labels take 0.12 and the overall column 0.08 of the width, together the fifth left of the
  // slots.
  const double labelWidth = 0.12 * w;
  const bool colour = p.colour != 0;
  int y0 = toInt(Y);

  // The band rows and the grey heading row.
  auto bandTable = [&](int y, const std::array<std::string, kModalDayBands>& cells) {
    Table table(1, kModalDayBands, x0, y, cw, kRowHeight, g);
    table.t.useCellWidths = 1;
    for (int b = 0; b < kModalDayBands; ++b) {
      table.t.cellWidth[0][b] = bandWidths[b];
      table.t.cellString[0][b] = cells[b];
    }
    table.Border(kBorderLeftRight);
    table.t.centreText = 1;
    table.Draw(cr);
  };
  auto headingTable = [&](double x, int y, double width, const std::string& text, int border, double size) {
    Table table(1, 1, x, y, width, kRowHeight, size);
    table.t.cellFilled[0][0] = 1;
    table.t.cellFillColour[0][0] = kHeadingFill;
    table.t.cellBorder[0][0] = border;
    table.t.cellTextColour[0][0] = kCaptionGrey;
    table.t.cellString[0][0] = text;
    table.t.centreText = 1;
    table.Draw(cr);
  };

  try {
    // The hour row.
    SelectArial(cr, false);
    {
      Table hours(1, kSlotCount, x0, y0, cw, kRowHeight, g);
      slotBorders(hours);
      hours.TextColour(kCaptionGrey);
      hours.t.textHigher = 1;
      for (int c = 0; c < kSlotCount; ++c) hours.t.cellString[0][c] = t.hours[c];
      hours.Draw(cr);
    }
    y0 = toInt(y0 + kRowHeight);
    // The band names.
    SelectArial(cr, true);
    {
      Table bands(1, kModalDayBands, x0, y0, cw, kRowHeight, g + 1);
      bands.t.useCellWidths = 1;
      for (int b = 0; b < kModalDayBands; ++b) {
        bands.t.cellWidth[0][b] = bandWidths[b];
        bands.t.cellString[0][b] = t.bandNames[b];
      }
      bands.Border(kBorderAll);
      bands.TextColour(colour ? kBandNameBlue : kBlack);
      bands.t.centreText = 1;
      bands.Draw(cr);
    }
    // One unit more than a row, so the filled heading starts below the bottom line of the band
    // names; taking 1 off afterwards puts the statistics back on the 18-unit steps. With Y at 100
    // the tops are 100, 118, 137 and then 154, which is L + 18.
    y0 = toInt(y0 + 19);
    SelectArial(cr, false);
    headingTable(x0, y0, 0.8 * w, t.heading, kBorderLeftRight, g);
    y0 = y0 - 1;
    // The statistic rows, coloured against the target.
    SelectArial(cr, true);
    for (int k = 0; k < kModalDayStatistics; ++k) {
      y0 = toInt(y0 + kRowHeight);
      Table row(1, kSlotCount, x0, y0, cw, kRowHeight, g);
      slotBorders(row);
      row.t.centreText = 1;
      for (int c = 0; c < kSlotCount; ++c) {
        row.t.cellString[0][c] = t.statistics[k][c];
        row.t.cellFilled[0][c] = 1;
        // Fills exist for the first three statistics only, so the k < 3 test also keeps the index
        // in range.
        row.t.cellFillColour[0][c] = k < 3 ? fillOf(t.fills[k][c], colour) : kWhite;
      }
      row.Draw(cr);
    }
  } catch (const std::exception&) {
    LogMessage("Glucose readings not properly drawn", 2);
  }

  // A second try block, so a failure among the glucose rows does not take the labels and the rows
  // by band with it.
  try {
    const int m = s.calculatorOn ? s.insulinMode : 0;
    // Set from L and not carried over, so the rows below keep their place even if the block above
    // stopped early.
    y0 = L + 90;  // the top of the last statistic row
    // The rows by band.
    if (!s.legacyMeter) {
      SelectArial(cr, false);
      if (t.carbRow) {
        // The carbohydrate heading and row take L + 108 and L + 126, which moves the insulin
        // heading from L + 108 to L + 144. The label block and the overall column below repeat
        // this shift.
        y0 = toInt(y0 + kRowHeight);
        headingTable(x0, y0, 0.8 * w, t.heading, kBorderTopRight, g);
        SelectArial(cr, true);
        y0 = toInt(y0 + kRowHeight);
        bandTable(y0, t.carbohydrate);
      }
      SelectArial(cr, false);
      y0 = toInt(y0 + kRowHeight);
      headingTable(x0, y0, 0.8 * w, t.heading, kBorderTopRight, g);
      SelectArial(cr, true);
      for (const auto& row : t.insulin) {
        y0 = toInt(y0 + kRowHeight);
        bandTable(y0, row);
      }
      if (s.calculatorOn) {
        y0 = toInt(y0 + kRowHeight);
        headingTable(x0, y0, 0.8 * w, "", kBorderTopRight, g);
        for (const auto& row : t.settings) {
          y0 = toInt(y0 + kRowHeight);
          bandTable(y0, row);
        }
      }
    }

    // The labels of the statistic rows.
    SelectArial(cr, false);
    // A copy, because the marker word is added for drawing and the texts belong to the caller.
    std::vector<std::string> labels(t.statisticLabels.begin(), t.statisticLabels.end());
    labels[0] += " MakeBold";
    drawLabels(cr, labels, toInt(X), L, labelWidth, g, s, kBorderTop);
    if (!s.legacyMeter) {
      // The top of the insulin labels, level with the insulin heading; the carbohydrate rows push
      // it down by 36.
      int b = L + 108;
      if (t.carbRow) {
        // The carbohydrate row is labelled like the mean row.
        drawLabels(cr, {t.carbLabel, t.statisticLabels[1]}, toInt(X), L + 108, labelWidth, g, s, kBorderTop);
        b = L + 144;
      }
      std::vector<std::string> insulin {t.insulinHeading + "MakeBoldSeperateUnits"};
      insulin.insert(insulin.end(), t.insulinLabels.begin(), t.insulinLabels.end());
      // Only the text size shrinks for this language; the row height stays 18, so the labels
      // remain level with their rows.
      drawLabels(cr, insulin, toInt(X), b, labelWidth, IsLayoutLanguage("PL_PL") ? g - 1 : g, s, kBorderTop);
      // Holds without the calculator, when a heading and three insulin rows take 4 * 18 = 72. With
      // the calculator on it is replaced below.
      int end = b + 72;
      if (s.calculatorOn) {
        std::vector<std::string> settings {t.settingsHeading + "MakeBold"};
        settings.insert(settings.end(), t.settingsLabels.begin(), t.settingsLabels.end());
        // The heading and four insulin rows take 5 * 18 = 90, which puts this block level with the
        // settings heading. It spans 0.2 * w because the settings have no figures in the overall
        // column.
        drawLabels(cr, settings, toInt(X), b + 90, 0.2 * w, g, s, kBorderTopRight);
        // The bottom of the last settings label, level with the last
        // settings row.
        end = b + 90 + static_cast<int>(kRowHeight) * static_cast<int>(settings.size());
      }
      drawRule(cr, toInt(X), end, w, g);
    } else {
      drawRule(cr, toInt(X), L + 108, w, g);
    }

    // The short line over the overall column and the overall figures.
    SelectArial(cr, true);
    drawRule(cr, toInt(X + 0.12 * w), L, 0.08 * w, g);
    const double overallX = toInt(X + 0.12 * w - 9);
    {
      // Starts level with the mean row. The figures go into the second of two narrow columns, and
      // the first stays empty.
      Table overall(kModalDayStatistics, 2, overallX, L + 18, 0.04 * w, kRowHeight, g);
      overall.t.rightAlign = 1;
      overall.t.rightInset = 7;
      for (int r = 0; r < kModalDayStatistics; ++r) overall.t.cellString[r][1] = t.overall[r];
      overall.Draw(cr);
    }
    if (s.legacyMeter) {
      // The bottom of the last statistic row, L + 108, since a legacy page has no rows by band.
      p.y = L + 18 + 5 * kRowHeight;
      return 0;
    }

    // The overall column of the rows by band.
    const int o = L + 18;
    const double headingX = toInt(X + 0.12 * w - 10);
    // The heading starts 10 units left of the overall column and is 10 wider, so its right edge
    // meets the slot columns; a PDF page adds one more unit of overlap.
    const double headingWidth = 0.08 * w + (p.mode == kOutputPdf ? 11 : 10);
    const double headingSize = IsLayoutLanguage("EN_US") ? g : g - 3;
    SelectArial(cr, false);
    // The top of the last statistic row, L + 90. The heading 18 below it and the totals 36 below
    // it then match the insulin heading and the first insulin row on the right.
    int next = o + 72;
    // Must hold in the same cases as t.carbRow, which placed the carbohydrate row on the right;
    // otherwise the two sides would drift apart by 36.
    if (m == 2) {
      headingTable(headingX, o + 90, headingWidth, t.totalsHeading, kBorderTopRight, headingSize);
      SelectArial(cr, true);
      Table carb(1, 2, overallX, o + 108, 0.04 * w, kRowHeight, g);
      carb.t.centreText = 1;
      carb.t.cellString[0][1] = t.carbTotal;
      carb.Draw(cr);
      // The top of the carbohydrate total, so the insulin totals follow two rows below it at L +
      // 162.
      next = o + 108;
    }
    SelectArial(cr, false);
    headingTable(headingX, next + 18, headingWidth, t.totalsHeading, kBorderTopRight, headingSize);
    SelectArial(cr, true);
    const int totalsTop = next + 36;
    Table totals(static_cast<int>(t.insulinTotals.size()), 2, overallX, totalsTop, 0.04 * w, kRowHeight, g);
    totals.t.centreText = 1;
    for (size_t r = 0; r < t.insulinTotals.size(); ++r) {
      totals.t.cellString[r][0] = t.insulinTotals[r][0];
      totals.t.cellString[r][1] = t.insulinTotals[r][1];
    }
    totals.Draw(cr);
    // Leaves room for eight rows: four of insulin, the settings heading and three settings, as in
    // mode 2. With fewer rows the legend keeps this distance, and a gap remains above it.
    p.y = totalsTop + 8 * kRowHeight;
  } catch (const std::exception&) {
    LogMessage("Transformer data for modal day attributes are not set", 2);
  }
  return 0;
}

int CLegendView::Draw(MODAL_DAY_PAGE& p) {
  // The texts at indexes 0 to 5 are read below; an empty first one means there is no legend to
  // draw.
  if (!p.labels || p.labels[0].text.empty()) return 0;
  cairo_t* cr = p.cr;
  try {
    const bool colour = p.colour != 0;
    const bool pdf = p.mode == kOutputPdf;
    auto label = [&p](int i) { return BoundedText(p.labels[i].text, kLegendTextBytes); };
    auto advance = [cr](const std::string& text) {
      // Measured with the font selected at the time of the call, so the face and size must be set
      // before a text is shown and measured.
      cairo_text_extents_t e;
      cairo_text_extents(cr, text.c_str(), &e);
      return e.x_advance;
    };
    auto swatch = [&](double x, double y, const REPORT_RGB& fill) {
      SetSourceRgb(cr, fill);
      // The 14-unit square reaches a little below the text's baseline: 4 units in a PDF and 3
      // elsewhere.
      cairo_rectangle(cr, x, y - (pdf ? 10 : 11), 14, 14);
      cairo_fill(cr);
    };
    // Shows the text in the legend grey and returns its advance.
    auto show = [&](double x, double y, const std::string& text, const REPORT_RGB& tint) {
      SetSourceRgb(cr, tint);
      ShowTextAt(cr, x, y, text);
      return advance(text);
    };

    // Works on a copy of the pen and leaves p.y as it was, so anything added after the legend
    // would have to move the pen itself.
    double y = p.y + 20, x = p.x;
    cairo_set_source_rgb(cr, 0, 0, 0);
    SelectArial(cr, true);
    cairo_set_font_size(cr, 11);
    const std::string first = label(0);
    ShowTextAt(cr, x, y, first);
    const double firstAdvance = advance(first);
    SelectArial(cr, false);
    x += firstAdvance + 30;
    // Remembers where the first swatch starts, so the second row lines up under it whatever the
    // length of the bold caption.
    const int secondRow = toInt(x);

    swatch(x, y, colour ? kInsideSwatch : kInsideGrey);
    x += 20;
    cairo_set_font_size(cr, pdf ? 10 : 11);
    // With a setup the line is built from the current targets, and the label at index 1 serves
    // only as the fallback.
    const std::string target = p.setup ? BoundedText(ModalDayLegendTarget(*p.setup), kLegendTextBytes) : label(1);
    x += show(x, y, target, kLegendGrey) + 30;
    swatch(x, y, colour ? kAboveColour : kAboveGrey);
    x += 20;
    x += show(x, y, label(2), kLegendGrey) + 30;
    swatch(x, y, colour ? kBelowColour : kBelowGrey);
    x += 20;
    show(x, y, label(3), kLegendGrey);

    // The second row: the mean ring, a reading and a reading above the scale.
    y += 20;
    x = secondRow;
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_set_line_width(cr, 3);
    // Showing text leaves a current point behind, and cairo_arc would join it to the ring with a
    // straight line.
    cairo_new_path(cr);
    cairo_arc(cr, x + 7, y - 5, 6, 0, kRingSweep);
    cairo_stroke(cr);
    x += 20;
    x += show(x, y, label(4), kLegendGrey) + 30;

    SetSourceRgb(cr, kLegendDot);
    cairo_new_path(cr);
    cairo_arc(cr, x + 8, y - 5, 4.5, 0, kRingSweep);
    cairo_fill(cr);
    x += 20;
    const std::string unit = p.setup ? p.setup->unitCaption : "";
    const std::string reading =
        BoundedText(GetLocalizedString(kTextReadingLabel) + " (" + unit + ")", kLegendTextBytes);
    x += show(x, y, reading, kLegendReadingText) + 30;

    const double cx = x + 8, cy = y - 5;
    SetSourceRgb(cr, kLegendMarkedDot);
    cairo_new_path(cr);
    cairo_arc(cr, cx, cy, 4.5, 0, kRingSweep);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 1, 1, 1);
    // A white triangle inside the dot. With y at 100 the path starts at 91.5, has its base at 97
    // and ends at 91.75; cairo_fill closes the short gap between the last point and the first.
    cairo_move_to(cr, cx, cy - 3.5);
    cairo_line_to(cr, cx - kTriangleHalfWidth, y - 3);
    cairo_line_to(cr, cx + kTriangleHalfWidth, y - 3);
    cairo_line_to(cr, cx, y - 3 - 5.25);
    cairo_fill(cr);
    show(x + 20, y, label(5), kLegendGrey);
  } catch (const std::exception&) {
    LogMessage("Glucose range is not displayed ", 2);
  }
  return 0;
}

int CModalDayReportModel::SetTitles(const std::string& title, const std::string& dateRange) {
  titleView.title = title;
  titleView.dateRange = dateRange;
  return 0;
}

void CModalDayReportModel::SetTargets(double low, double high, float hypo) {
  // Existing statistics are not recomputed. Setup reads the stored targets at once, so without a
  // later SetDateRange the fills and the legend would follow the new targets and the statistics
  // the old ones.
  targetLow_ = low;
  targetHigh_ = high;
  hypoThreshold = hypo;
}

void CModalDayReportModel::SetDateRange(std::shared_ptr<const ReportSource> source, DATE_RECORD start,
                                        DATE_RECORD end) {
  // Dropped first, so with a null source the model holds no statistics from the earlier period.
  data_.reset();
  // Kept as well as the statistics, because Setup reads the record and its reading table again for
  // each page.
  source_ = std::move(source);
  if (!source_) return;
  data_ = std::make_unique<CTransformerData>(*source_, static_cast<float>(targetLow_),
                                             static_cast<float>(targetHigh_), hypoThreshold, MakeDateRecord(start),
                                             MakeDateRecord(end));
}

MODAL_DAY_SETUP CModalDayReportModel::Setup() const {
  if (!source_) {
    // Without a source the defaults apply, mg/dL with an empty unit text; the targets are still
    // filled in for the legend.
    MODAL_DAY_SETUP s;
    s.targetLow = targetLow_;
    s.targetHigh = targetHigh_;
    return s;
  }
  return ModalDaySetup(*source_, legacyMeterFlag != 0, targetLow_, targetHigh_);
}

int CModalDayReportModel::DrawPage(cairo_surface_t* surface, ReportOutputMode mode) {
  // Works on a copy, so the whole page uses one frame.
  PAGE_FRAME frame = ModalDayPageFrame;
  // Written as a negated comparison so that a NaN size is refused along with zero and negative
  // ones.
  if (!(frame.width > 0) || !(frame.height > 0) || !surface) return 0;
  cairo_t* cr = cairo_create(surface);
  try {
    double sx = 1, sy = 1;
    if (mode == kOutputPdf) sx = sy = 0.8;
    BeginReportPage(cr, mode);
    if (mode == kOutputPdf) {
      // The body is drawn a little larger than the title block.
      sx += 0.01;
      sy += 0.000125;
      cairo_scale(cr, sx, sy);
    }

    const MODAL_DAY_SETUP setup = Setup();
    // Without statistics the texts stay empty; the graph and the table then return early while the
    // title and the legend are still drawn.
    const MODAL_DAY_TEXTS texts = data_ ? BuildModalDayTexts(*data_, setup) : MODAL_DAY_TEXTS {};
    MODAL_DAY_PAGE page;
    page.cr = cr;
    page.mode = mode;
    page.colour = ModalDayColour;
    page.x = frame.x;
    page.y = frame.y;
    page.data = data_.get();
    // The page holds plain pointers to these locals, which is enough because the views use them
    // only during this call.
    page.setup = &setup;
    page.texts = &texts;
    page.labels = ModalDayLabels;
    if (mode == kOutputScreen) {
      // Clears the full frame before the 10-unit margin is taken off the width and height.
      cairo_set_source_rgb(cr, 1, 1, 1);
      cairo_rectangle(cr, frame.x, frame.y, frame.width, frame.height);
      cairo_fill(cr);
    }
    page.width = frame.width - 10;
    page.height = frame.height - 10;

    if (mode == kOutputPdf) {
      // Receives the surface and not cr, so the scale set on cr above does not apply to it. The
      // pen set afterwards replaces the frame's origin.
      DrawPageHeaderFooter(*this, surface, kOutputPdf, 30, 70, 715);
      page.x = 58;
      page.y = 67;
    } else if (mode == kOutputPrint) {
      DrawPageHeaderFooter(*this, surface, kOutputPrint, 30, 130, 679);
      page.x = 68;
      page.y = 98.8;
    } else {
      // Only the screen page draws its title in the flow, moving the pen by 52; the other modes
      // use fixed pen positions and add the title at the end.
      titleView.Draw(page);
    }
    // The order matters: the table starts at the pen the graph leaves, and the legend at the one
    // the table leaves.
    graphView.Draw(page);
    tableView.Draw(page);
    CLegendView legend;
    legend.Draw(page);

    if (mode == kOutputPdf || mode == kOutputPrint) {
      if (mode == kOutputPdf) {
        // Scales multiply in cairo, so 0.81 * (0.8 / 0.81) brings the title block back to an even
        // 0.8 in both directions.
        cairo_scale(cr, 0.8 / sx, 0.8 / sy);
        DrawReportTitle(cr, titleView.title, titleView.dateRange, ModalDayColour, 60, 40);
      } else {
        cairo_scale(cr, 1 / sx, 1 / sy);
        DrawReportTitle(cr, titleView.title, titleView.dateRange, ModalDayColour, 60, 60);
      }
      EndReportPageWithBanner(cr, mode, ModalDayColour != 0);
    }
  } catch (const std::exception&) {
    LogMessage(kModalDayPageFailedMessage, 2);
  }
  // Outside the try block, so the context is released after a failure too.
  cairo_destroy(cr);
  return 0;
}
