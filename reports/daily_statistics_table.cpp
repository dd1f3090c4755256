/*
 * Draws the lower part of a daily-statistics page on a cairo context. DrawStatisticsBlock works on
 * one block per call: it collects the day's readings from source, has DrawTimeAxis draw the ruler
 * where one is due, and places the rest from the running position *y, which the ruler has moved
 * down by then. A current meter gets a table put together from several CReportTable pieces laid
 * side by side; a legacy meter gets CTimedReadingList columns instead. The date, block number,
 * mode flags and the x and y pointers have to be set before the call, and the results are left in
 * bottom and more. Text is measured with the font selected in the context, so font selection has
 * to come before measuring.
 */
#include "reports/daily_statistics_table.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "shell/app_config.h"
#include "reports/daily_statistics_data.h"
#include "reports/logbook_table.h"

namespace {

constexpr REPORT_RGB kHourLabel {0.4196078431372549, 0.42745098039215684, 0.5686274509803921};
// The hour labels' grey form on black-and-white pages (the blue is left out).
constexpr REPORT_RGB kHourLabelGrey {0.4196078431372549, 0.42745098039215684, 0.4196078431372549};
constexpr REPORT_RGB kTick {0.3, 0.3, 0.3};
constexpr REPORT_RGB kBandText {0.35, 0.55, 0.72};
constexpr REPORT_RGB kHeaderFill {0.5411764705882353, 0.7529411764705882, 0.9019607843137255};
constexpr REPORT_RGB kHeaderGrey {0.4196078431372549, 0.42745098039215684, 0.4196078431372549};
constexpr REPORT_RGB kHeaderText {1.0, 0.9921568627450981, 0.9686274509803922};
constexpr REPORT_RGB kSubtitleGrey {102 / 256.0, 102 / 256.0, 102 / 256.0};
constexpr REPORT_RGB kTimeGrey {51 / 256.0, 51 / 256.0, 51 / 256.0};
constexpr REPORT_RGB kSeparatorGrey {178 / 256.0, 178 / 256.0, 178 / 256.0};

constexpr int kTextAm = 1455, kTextPm = 1456, kTextAverage = 2024;
constexpr int kTextGlucose = 2018, kTextKetone = 2010, kTextMmol = 1537;
constexpr int kTextTime = 1359, kTextNotesHeading = 1072;
constexpr int kTextCarbohydrates = 1047, kTextGrams = 1001, kTextServings = 1570, kTextServingUnit = 1618;
constexpr int kTextInsulin = 1522, kTextUnits = 1315, kTextNotes = 1515;
constexpr int kTextPart1 = 1167, kTextPart2 = 1058, kTextPart3 = 1613, kTextPart4 = 1617;
// The first and last band share a text because they are one band cut at midnight: the last ruler
// column starts at 10p and the first three run from 12a.
constexpr int kBandTexts[5] = {1193, 1186, 1183, 1100, 1193};
constexpr const char* kHourTexts[12] = {"  12a", "  2a", "  4a", "  6a", "  8a", "  10a",
                                        "  12p", "  2p", "  4p", "  6p", "  8p", "  10p"};
// Small shifts added to the thirteen tick positions in DrawTimeAxis, which picks the row as 2 for
// a legacy meter plus 1 for the screen. There is one more tick than there are labels, since the
// last one closes the twelfth column.
constexpr double kTickOffsets[4][13] = {
    {0, 0.5, 0.5, 0.2, 1, 0.5, 1.3, 1, 0.5, 1, 0, 1, 1},           // current meter, PDF or print
    {0, 1, 1, 0.75, 0.5, 1.5, 0, 1, 1, 0.9, 0.5, 1.5, 1.8},        // current meter, screen
    {0, 0.95, 0.75, 0.65, 0.4, 1.2, 0, 0, 0.6, 0.6, 0.75, 0.8, 1.8},  // legacy, PDF or print
    {0.5, 2, 2, 1.5, 2, 2, 2, 2, 2, 2, 2, 2, 3},                  // legacy, screen
};

constexpr size_t kCaptionBytes = 49;
constexpr size_t kListTextBytes = 99;
// Ten readings fill a block that has no totals; a block that also carries the summary columns
// takes at most eight, the 8 used in DrawStatisticsBlock.
constexpr int kBlockReadings = 10;
constexpr int kTimedPoints = 150;  // the point table keeps times for these

std::string text(int id) { return GetLocalizedString(id); }

cairo_text_extents_t Extents(cairo_t* cr, const std::string& s) {
  cairo_text_extents_t e;
  cairo_text_extents(cr, s.c_str(), &e);
  return e;
}

// "%0.0f" or "%0.1f" of the value.
std::string Format(int decimals, double v) {
  char s[64];
  if (decimals == 0)
    std::snprintf(s, sizeof s, "%0.0f", v);
  else
    std::snprintf(s, sizeof s, "%0.1f", v);
  return s;
}

// Line width, colour and dash come from the context. cairo_stroke clears the path, so consecutive
// calls do not join up.
void Line(cairo_t* cr, double x1, double y1, double x2, double y2) {
  cairo_move_to(cr, x1, y1);
  cairo_line_to(cr, x2, y2);
  cairo_stroke(cr);
}

}  // namespace

// Works on a 12-hour clock split at minute 720. Minute 5 gives hour 0, shown as 12:05 with the
// morning text; 750 gives 12:30 and 810 gives 13 - 12, so 1:30, both with the afternoon text.
std::string FormatMinuteOfDay(double minutes) {
  int hour = static_cast<int>(minutes / 60);
  const int minute = static_cast<int>(std::fmod(minutes, 60));
  const bool morning = minutes < 720;
  if (morning && hour == 0) hour = 12;
  if (!morning && hour > 12) hour -= 12;
  char s[32];
  std::snprintf(s, sizeof s, "%d:%.2d ", hour, minute);
  return s + BoundedText(text(morning ? kTextAm : kTextPm), kListTextBytes);
}

// Rounds before formatting because "%0.1f" alone may bring an exact half down: 5.25 becomes 52.5,
// then 53, and prints as 5.3, and -5.25 prints as -5.3. The cast to int also turns the negative
// zero that ceil yields for an input of 0 into a plain 0, so no "-0.0" appears.
std::string FormatTenths(double value) {
  float f = static_cast<float>(value) * 10.0f;
  f = f > 0 ? std::floor(f + 0.5f) : std::ceil(f - 0.5f);
  return Format(1, static_cast<int>(f) / 10.0);
}

// Shortens by one visible character per pass. "Breakfast" first loses four characters and gains
// the dots, giving "Break..."; the next pass drops the "k" with the old dots, giving "Brea...".
// Text that fits comes back unchanged, and an empty string is never measured.
std::string FitTextToWidth(cairo_t* cr, std::string s, double width) {
  const double limit = 0.9 * width;
  while (!s.empty() && Extents(cr, s).x_advance >= limit) {
    // Without this stop a width too small even for the dots would loop forever, since "..." is
    // replaced by itself.
    if (s == "...") break;
    // Characters, not bytes: drop whole UTF-8 sequences.
    std::vector<size_t> starts;
    // Bytes of the form 10xxxxxx continue a UTF-8 character, so the positions collected are those
    // where a character begins and the cut cannot split one.
    for (size_t i = 0; i < s.size(); ++i)
      if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) starts.push_back(i);
    s = starts.size() <= 4 ? "..." : s.substr(0, starts[starts.size() - 4]) + "...";
  }
  return s;
}

// Lays out rows 20 apart, with times at the left edge and values flush with the right edge.
// Entries come out in order of time because the multimap is sorted by minute.
void CTimedReadingList::Draw(cairo_t* cr, int decimals, int left, int top, int right) const {
  SelectArial(cr, true);
  cairo_set_font_size(cr, 12);
  cairo_set_source_rgb(cr, 0, 0, 0);
  const std::string head = BoundedText(title, kListTextBytes);
  const cairo_text_extents_t te = Extents(cr, head);
  ShowTextAt(cr, left, top + te.height, head);
  SelectArial(cr, false);
  cairo_set_font_size(cr, 11);
  SetSourceRgb(cr, kSubtitleGrey);
  ShowTextAt(cr, left + te.x_advance, top + te.height, BoundedText(subtitle, kListTextBytes));

  double y = top + te.height + 27;
  const int n = static_cast<int>(entries.size());
  const bool average = n >= 1 && showAverage;
  auto valueText = [&](double v) { return decimals == 1 ? FormatTenths(v) : Format(0, v); };
  // Right-aligns the value and lowers its baseline by half the text height, which centres it on
  // the row position. The height is returned because the separator is placed below the value.
  auto drawValue = [&](const std::string& s, double baseline) {
    SelectArial(cr, true);
    cairo_set_font_size(cr, 13);
    cairo_set_source_rgb(cr, 0, 0, 0);
    const cairo_text_extents_t e = Extents(cr, s);
    ShowTextAt(cr, right - e.x_advance, baseline + e.height * 0.5, s);
    return e.height;
  };
  double sum = 0;
  int i = 0;
  for (const auto& [minute, value] : entries) {
    ++i;
    sum += value;
    // Entries past the eleventh are not drawn but have already gone into the sum, so the average
    // below covers the whole list and its count may exceed the rows shown.
    if (i > 11) continue;
    SelectArial(cr, false);
    cairo_set_font_size(cr, 12);
    SetSourceRgb(cr, kTimeGrey);
    const std::string time = FormatMinuteOfDay(minute);
    ShowTextAt(cr, left, y + Extents(cr, time).height * 0.5, time);
    const double h = drawValue(valueText(value), y);
    // A separator stands between two rows, so the last entry gets one only if the average row
    // follows it.
    if (average || i < n) {
      cairo_set_line_width(cr, 1.0);
      SetSourceRgb(cr, kSeparatorGrey);
      Line(cr, left, y + h + 1, right, y + h + 1);
    }
    y += 20;
  }
  if (average) {
    SelectArial(cr, false);
    cairo_set_font_size(cr, 10);
    cairo_set_source_rgb(cr, 0, 0, 0);
    const std::string label = BoundedText(text(kTextAverage), kListTextBytes) + "(" + std::to_string(n) + ")";
    ShowTextAt(cr, left, y + Extents(cr, label).height * 0.5, label);
    // n is at least 1 here because average requires it, so an empty list cannot divide by zero.
    drawValue(valueText(sum / n), y);
  }
}

namespace {

// A time header text after up to five blanks: as many as leave the text
// whole inside a column of width w in the context's current face (a
// two-digit hour with its suffix needs most of a narrow column).
std::string indentedToFit(cairo_t* cr, const std::string& time, double w) {
  constexpr int kIndent = 5;
  constexpr double kInset = 2;
  std::string text = std::string(kIndent, ' ') + time;
  // Begins with five blanks and removes one at a time until the text and its inset fit. If it does
  // not fit even without blanks, the bare time is returned too wide rather than cut.
  for (int blanks = kIndent; blanks > 0; --blanks, text.erase(0, 1)) {
    cairo_text_extents_t e;
    cairo_text_extents(cr, text.c_str(), &e);
    if (e.x_advance + kInset <= w) break;
  }
  return text;
}

}  // namespace

// Draws twelve columns of width c, two hours to a column, with a tick on both sides of each. The
// move of *y is what places everything drawn afterwards, so a caller that needs the old position
// must read it before the call.
void CDailyStatisticsTable::DrawTimeAxis(cairo_t* cr, int x0, int y0, double c) {
  CReportTable labels;
  labels.rows = 1;
  labels.columns = 12;
  labels.originX = x0;
  labels.originY = y0;
  labels.defaultWidth = c;
  labels.defaultHeight = 20;
  for (int i = 0; i < 12; ++i) {
    labels.cellTextRef[0][i] = kHourTexts[i];
    labels.cellTextColour[0][i] = colour != 0 ? kHourLabel : kHourLabelGrey;
  }
  labels.Draw(cr);

  const double* d = kTickOffsets[(legacy ? 2 : 0) + (pdfOrPrint ? 0 : 1)];
  double X[13];
  for (int i = 0; i <= 12; ++i) X[i] = x0 + i * c + d[i];
  cairo_set_line_width(cr, 0.5);
  SetSourceRgb(cr, kTick);
  const double dash[] = {2, 2};
  for (int i = 0; i <= 12; ++i) {
    // For a current meter the solid ticks are the band borders 0, 3, 5, 8, 11 and 12, and they run
    // down through the band row, hence the length of 40. A legacy meter has no band row, so only
    // its two outer ticks are solid and they stay at 20.
    const bool solid = legacy ? (i == 0 || i == 12) : (i == 0 || i == 3 || i == 5 || i == 8 || i == 11 || i == 12);
    const double length = !legacy && solid ? 40 : 20;
    cairo_set_dash(cr, solid ? nullptr : dash, solid ? 0 : 2, 0);
    const double start = pdfOrPrint && (i == 0 || i == 12) ? y0 - 1 : y0;
    Line(cr, X[i], start, X[i], y0 + length);
  }
  // The dash pattern stays in the context, so it is cleared here; otherwise the lines that follow
  // would be dashed.
  cairo_set_dash(cr, nullptr, 0, 0);

  if (!legacy) {
    CReportTable bands;
    bands.rows = 1;
    bands.columns = 5;
    bands.originX = x0;
    bands.originY = pdfOrPrint ? y0 + 22 : static_cast<int>(y0 + 20);
    bands.useCellWidths = 1;
    bands.defaultHeight = 18;
    // The widths add up to the twelve ruler columns, and their running sums 3, 5, 8, 11 and 12 are
    // the indices of the solid ticks, so the two lists have to change together.
    const double widths[5] = {3 * c, 2 * c, 3 * c, 3 * c, c};
    // The table cells hold pointers into these strings, which therefore have to live until
    // bands.Draw has run.
    std::string texts[5];
    for (int i = 0; i < 5; ++i) {
      texts[i] = BoundedText(text(kBandTexts[i]), kCaptionBytes);
      bands.cellWidth[0][i] = widths[i];
      bands.cellTextRef[0][i] = texts[i].c_str();
      bands.cellTextColour[0][i] = colour != 0 ? kBandText : REPORT_RGB {0, 0, 0};
    }
    bands.centreText = 1;
    bands.fontSize = 11;
    bands.applyFontSize = 1;
    bands.Draw(cr);
    *y += 40;
  }
  *y += 20;
  cairo_set_line_width(cr, 0.5);
  SetSourceRgb(cr, kTick);
  Line(cr, X[0], y0 + 20, X[12], y0 + 20);
  if (!legacy) {
    // The inner band borders are drawn again after the band table, so they lie on top of whatever
    // it painted.
    Line(cr, X[11], y0, X[11], y0 + 40);
    Line(cr, X[0], y0 + 40, X[12], y0 + 40);
    for (int i : {3, 5, 8}) Line(cr, X[i], y0, X[i], y0 + 40);
  }
}

// Returns without touching more or bottom if the source or a position pointer is not set. The day
// is collected anew on each call, so a block depends on no earlier block's data, just on *y.
void CDailyStatisticsTable::DrawStatisticsBlock(cairo_t* cr) {
  if (!source || !x || !y) return;
  const ReportReadingTable& table = source->table();
  DATE_RECORD date;
  date.month = month;
  date.day = day;
  date.year = year;
  date = MakeDateRecord(date);
  CDailyStatisticsData data(source, date, date);
  data.CollectDay(date);
  const auto& dp = data.dayPoints;
  const int n = data.PointCount();

  // A current meter leaves the first fifth of the width free and divides the rest into twelve
  // columns: with *x = 0 and width 970, M is 194, c is 776 / 12, about 64.7, and X0 is 135. A
  // legacy meter takes M from a fixed 970 and divides its full width by twelve.
  const double M = legacy ? *x + 0.2 * 970 : *x + 0.2 * width;
  const double c = legacy ? width / 12 : (*x + width - M) / 12;
  const int X0 = static_cast<int>(0.7 * M);
  const int A = static_cast<int>(width + *x + 0.7 * M);
  // Taken before the ruler is drawn, because DrawTimeAxis moves *y and the legacy lists have to
  // stand beside the graph above it.
  const int B = static_cast<int>(*y - 225);

  // The ruler.
  if (legacy || block == 1) {
    cairo_set_font_size(cr, 10);
    const int x0 = legacy ? X0 - 1 : X0;
    int y0 = static_cast<int>(*y + 4);
    if (legacy && !serialNotExcluded) y0 -= 30;
    if (block == 1) y0 -= pdfOrPrint ? 1 : 2;
    if (legacy && pdfOrPrint && y0 > 600) y0 -= 1;
    DrawTimeAxis(cr, x0, y0, c);
  }

  SelectArial(cr, true);
  cairo_set_font_size(cr, 11);
  // Read after the ruler has moved *y. With *y at 500 the header row starts at 492 and the reading
  // rows at 512.
  const int yH = static_cast<int>(*y * 0.985);
  const int yR = static_cast<int>(yH + 20);

  // The readings of this block.
  int first = 0, taken = 0;
  if (block <= 1) {
    taken = std::min(n, kBlockReadings);
  } else {
    // Block 2 starts at reading 10. With 18 readings it takes the last 8 and has room for the
    // totals; with 19 it takes 9, leaves the totals out and sets more, and block 3 then takes none
    // and shows the totals alone. more is only raised here and never cleared, so it has to be 0
    // before the call.
    first = kBlockReadings * (block - 1);
    if (n <= first + 8) {
      taken = std::max(n - first, 0);
    } else {
      more = 1;
      taken = std::min(n, kBlockReadings * block) - first;
    }
  }
  const bool totals = taken <= 8;

  // The caption rows: caption, value column of the point table (-1 none,
  // -2 the note), total text.
  const int unitFlag = table.glucoseUnitFlag != 0 ? 1 : 0;
  const bool mode2 = table.insulinMode == 2;
  const bool insulinFeature = source->record().insulinLock2 != 0;
  const std::string unit = LogBookUnitLabel(unitFlag);
  struct Row {
    std::string caption;
    int column;
  };
  // The order of the rows fixes their order in the captions, readings and totals, which all walk
  // this list by index. There are five rows at least and eight at most: mode 2 adds one and
  // insulinLock2 adds two.
  std::vector<Row> rows;
  rows.push_back({"  " + text(kTextGlucose) + " (" + unit + ")", 0});
  if (mode2) {
    std::string carbs;
    if (table.carbUnitFlag == 0) carbs = "  " + text(kTextCarbohydrates) + " " + text(kTextGrams);
    else if (table.carbUnitFlag == 1) carbs = "  " + text(kTextServings) + " (" + text(kTextServingUnit) + ")";
    rows.push_back({carbs, 1});
  }
  rows.push_back({"  " + text(kTextInsulin) + " (" + text(kTextUnits) + ")", -1});
  rows.push_back({"  " + text(kTextPart1), 2});
  if (insulinFeature) rows.push_back({"  " + text(kTextPart2), 3});
  rows.push_back({"  " + text(kTextPart3), 4});
  if (insulinFeature) rows.push_back({"  " + text(kTextPart4), 5});
  rows.push_back({"  " + text(kTextNotes), -2});
  for (Row& r : rows) r.caption = BoundedText(r.caption, kCaptionBytes);
  const int rowCount = static_cast<int>(rows.size());

  // Zero gives an empty cell, which is how an absent value is left blank. Whole numbers are used
  // for glucose with unit flag 1 and for carbohydrates with unit flag 0, and one decimal for the
  // rest.
  auto valueText = [&](int column, double v) -> std::string {
    if (v == 0) return {};
    if (column == 0) return unitFlag == 1 ? Format(0, v) : FormatTenths(v);
    if (column == 1) return table.carbUnitFlag == 0 ? Format(0, v) : FormatTenths(v);
    return FormatTenths(v);
  };

  if (!legacy) {
    labelRowsNormal = 1;
    smallNarrowText = pdfOrPrint && (IsLayoutLanguage("DE_DE") || IsLayoutLanguage("ES_ES") ||
                                     IsLayoutLanguage("EN_GB"));

    // The header.
    CReportTable header;
    header.rows = 1;
    // There are at least two columns: with no reading taken, totals is true and adds its own. The
    // first and last cell, which get the outer borders, are therefore never the same one.
    header.columns = taken + (totals ? 2 : 1);
    header.originX = X0;
    header.originY = yH;
    header.useCellWidths = header.useCellHeights = 1;
    header.useCellStrings = 1;
    for (int k = 0; k < header.columns; ++k) {
      header.cellWidth[0][k] = c;
      header.cellHeight[0][k] = 20;
      header.cellFilled[0][k] = 1;
      header.cellFillColour[0][k] = colour != 0 ? kHeaderFill : kHeaderGrey;
      header.cellTextColour[0][k] = kHeaderText;
    }
    header.cellWidth[0][0] = 2.1 * c;
    header.cellString[0][0] = "  " + BoundedText(text(kTextTime), kCaptionBytes);
    for (int k = 0; k < taken; ++k) {
      const int point = first + k;
      if (point >= kTimedPoints) continue;  // the point table keeps no time for it
      // Row 3 of the point table holds the minute of day of each reading. The conversion is that
      // of FormatMinuteOfDay, but without the blank before the suffix, as the columns are narrow.
      const double t = dp[3][static_cast<size_t>(point)];
      int h = static_cast<int>(t / 60);
      const int m = static_cast<int>(std::fmod(t, 60));
      const bool morning = t < 720;
      if (morning && h == 0) h = 12;
      if (!morning && h > 12) h -= 12;
      char s[32];
      std::snprintf(s, sizeof s, "%d:%.2d", h, m);
      header.cellString[0][k + 1] =
          indentedToFit(cr, s + BoundedText(text(morning ? kTextAm : kTextPm), kCaptionBytes), c);
    }
    if (totals) {
      // Spans the two pieces below it, the summary captions of 2.16 columns and the totals of one.
      header.cellWidth[0][taken + 1] = 3.16 * c - (pdfOrPrint ? 1 : 2);
      header.cellString[0][taken + 1] = "  " + BoundedText(text(kTextNotesHeading), kCaptionBytes);
    }
    header.cellBorder[0][0] = kBorderLeft;
    header.cellBorder[0][header.columns - 1] = kBorderRight;
    header.Draw(cr);

    // The captions.
    auto captionTable = [&](CReportTable& t, int ox, double w, const std::vector<std::string>& texts) {
      t.rows = rowCount;
      t.columns = 1;
      t.originX = ox;
      t.originY = yR;
      t.defaultWidth = w;
      t.defaultHeight = 20;
      t.shadeOddRows = 1;
      t.labelRowsNormal = 1;
      t.smallNarrowText = smallNarrowText;
      t.insulinMode = table.insulinMode;
      t.carbUnitFlag = table.carbUnitFlag;
      for (int r = 0; r < rowCount; ++r) {
        t.cellBorder[r][0] = kBorderLeft;
        t.cellTextRef[r][0] = texts[static_cast<size_t>(r)].c_str();
      }
      t.Draw(cr);
    };
    std::vector<std::string> captions;
    for (const Row& r : rows) captions.push_back(r.caption);
    {
      CReportTable t;
      captionTable(t, X0, 2.1 * c, captions);
    }

    // The readings.
    const int readingsX = static_cast<int>(X0 + 2.1 * c);
    if (taken > 0) {
      CReportTable t;
      t.rows = rowCount;
      t.columns = taken;
      t.originX = readingsX;
      t.originY = yR;
      t.defaultWidth = c;
      t.defaultHeight = 20;
      t.useCellStrings = 1;
      t.centreText = 1;
      t.shadeOddRows = 1;
      // The last n notes belong to the n readings: with 12 notes and 10 readings, reading 0 uses
      // note 2. With fewer notes than readings the base is 0, and the check on at leaves the cells
      // past the end empty.
      const size_t noteBase = data.pointNotes.size() >= static_cast<size_t>(n)
                                  ? data.pointNotes.size() - static_cast<size_t>(n)
                                  : 0;
      for (int r = 0; r < rowCount; ++r)
        for (int k = 0; k < taken; ++k) {
          const int point = first + k;
          t.cellBorder[r][k] = k == taken - 1 ? kBorderLeftRight : kBorderLeft;
          const Row& row = rows[static_cast<size_t>(r)];
          const auto& values = dp[static_cast<size_t>(kDayPointFirstRow + point)];
          if (row.column >= 0) {
            t.cellString[r][k] = valueText(row.column, values[static_cast<size_t>(row.column)]);
          } else if (row.column == -2) {
            const size_t at = noteBase + static_cast<size_t>(point);
            if (at < data.pointNotes.size())
              t.cellString[r][k] = FitTextToWidth(cr, BoundedText(data.pointNotes[at], kCellTextBytes), c);
          }
        }
      t.Draw(cr);
    }

    if (totals) {
      // The summary captions and the day's totals.
      const int summaryX = static_cast<int>(readingsX + taken * c);
      int glucoseCount = 0;
      // Counts over the whole day rather than this block, because the average beside it is the
      // day's.
      for (int j = 0; j < n; ++j)
        if (dp[static_cast<size_t>(kDayPointFirstRow + j)][0] > 0) ++glucoseCount;
      std::vector<std::string> summary = captions;
      summary[0] = BoundedText("  " + text(kTextAverage) + " (" + std::to_string(glucoseCount) + ")", kCaptionBytes);
      {
        CReportTable t;
        captionTable(t, summaryX, 2.16 * c, summary);
      }
      // The row after the last reading holds the day's totals; the clamp keeps the index within
      // the point rows and the one that follows them.
      const auto& total = dp[static_cast<size_t>(kDayPointFirstRow + std::clamp(n, 0, kMaxDayPoints))];
      CReportTable t;
      t.rows = rowCount;
      t.columns = 1;
      t.originX = static_cast<int>(summaryX + 2.16 * c);
      t.originY = yR;
      t.defaultWidth = c;
      t.defaultHeight = 20;
      t.useCellStrings = 1;
      t.textAtFortyPercent = 1;
      t.shadeOddRows = 1;
      for (int r = 0; r < rowCount; ++r) {
        const Row& row = rows[static_cast<size_t>(r)];
        t.cellBorder[r][0] = kBorderRight;
        std::string s;
        if (row.column >= 0) {
          s = valueText(row.column, total[static_cast<size_t>(row.column)]);
          // In mode 2 a zero total in this row is printed as 0.0, where valueText would leave the
          // cell blank.
          if (row.column == 2 && s.empty() && mode2) s = "0.0";
        } else if (row.column == -2 && total[6] != 0) {
          s = std::to_string(static_cast<int>(total[6]));
        }
        t.cellString[r][0] = s;
      }
      t.Draw(cr);
    }

    // The closing rule.
    CReportTable rule;
    rule.rows = rule.columns = 1;
    rule.originX = X0;
    rule.originY = yR + 20 * rowCount;
    // In units of c this is the 2.1 of the caption column, one per reading and about 3.14 for the
    // summary, so 13.24 with eight readings.
    rule.defaultWidth = std::trunc((taken + (totals ? 5.24 : 2.1)) * c);
    rule.defaultHeight = 1;
    rule.cellBorder[0][0] = kBorderTop;
    rule.Draw(cr);
  } else {
    // The legacy meter's lists beside the day graph.
    CTimedReadingList glucose;
    // Readings of zero or less are left out, so they count neither in the list nor in its average.
    for (int i = 0; i < data.glucose.count(); ++i)
      if (data.glucose.values[static_cast<size_t>(i)] > 0)
        glucose.entries.emplace(data.glucose.minutes[static_cast<size_t>(i)], data.glucose.values[static_cast<size_t>(i)]);
    glucose.title = text(kTextGlucose);
    glucose.subtitle = " (" + unit + ")";
    glucose.showAverage = true;
    glucose.Draw(cr, unitFlag == 0 ? 1 : 0, A, B, A + 115);
    if (serialNotExcluded) {
      CTimedReadingList ketone;
      for (int i = 0; i < data.ketone.count(); ++i) {
        const float v = data.ketone.values[static_cast<size_t>(i)];
        // A missing-value mark is kept as an entry of 0.0, so the test still shows with its time.
        if (v > 0 || v == kReportMissingValue)
          ketone.entries.emplace(data.ketone.minutes[static_cast<size_t>(i)], v > 0 ? v : 0.0);
      }
      ketone.title = text(kTextKetone);
      ketone.subtitle = " (" + text(kTextMmol) + ")";
      ketone.Draw(cr, 1, A + 145, B, A + 260);
    }
  }
  // Applies to a legacy meter too: it draws no table, but the space is still reckoned from the row
  // list. With yR at 512 and seven rows it is 653.
  bottom = yR + 20 * rowCount + 1;
}
