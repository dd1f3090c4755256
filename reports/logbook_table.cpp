/*
 * Draws the day tables of a logbook page from the rows of CLogBookData. The table view's Draw
 * makes one DayPainter per page, which draws the hour header and then each day: a caption bar or
 * rule, the hour cells section by section, the label and total columns beside them, and the notes
 * strip. The painter reads at the view's firstDataRow and moves it along the 176 rows of a day
 * block, so reading and drawing must keep in step. Sections hand their position on through blockX
 * and blockY, and days through y_. At the end the cursor and the legend's top are left for the
 * legend.
 */
#include "reports/logbook_table.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <memory>
#include <stdexcept>

#include "shell/app_config.h"
#include "shell/app_log.h"
#include "shell/dates.h"
#include "shell/glucose_units.h"
#include "shell/text_convert.h"
#include "reports/report_grid.h"

// The pen position shared by the views of a page. The title leaves it where the tables begin, and
// the tables leave LogBookCursorY at the bottom of the last day.
double LogBookCursorX = 0;
double LogBookCursorY = 0;
double LogBookLegendTop = 0;

namespace {

constexpr REPORT_RGB kWhite {1, 1, 1};
constexpr REPORT_RGB kShadeGrey {0.9, 0.9, 0.9};
constexpr REPORT_RGB kWeekendBar {0.569, 0.569, 0.569};
constexpr REPORT_RGB kHourLabelGrey {0.42, 0.42, 0.42};
constexpr double kRuleGrey = 0.5;
constexpr double kNoteRowHeight = 17;
// This also limits the carbohydrate and dose sections. The legacy layout takes up to 24 glucose
// values of an hour instead, to average them.
constexpr int kStandardGlucoseRows = 5;

constexpr int kTextWeek = 2009;
constexpr int kTextGlucose = 2018;
constexpr int kTextUnitMgdl = 1180;
constexpr int kTextUnitMmol = 1537;
constexpr int kTextNotes = 1515;
constexpr int kTextGlucoseMgdl = 1514;
constexpr int kTextGlucoseMmol = 1692;
constexpr int kTextTotal = 1519;
constexpr int kTextCarbohydrate = 1047;
constexpr int kTextGrams = 1001;
constexpr int kTextServings = 1570;
constexpr int kTextServingUnit = 1618;
constexpr int kTextInsulin = 1522;
constexpr int kTextUnits = 1315;
constexpr int kTextPartA = 1167;
constexpr int kTextPartB = 1058;
constexpr int kTextManual1Left = 1613;
constexpr int kTextManual1Right = 1385;
constexpr int kTextAdjust = 1617;
constexpr int kTextKetone = 2010;

constexpr int kCells = kSourceStride * kSourceStride;

std::string text(int id) { return GetLocalizedString(id); }
std::string blanks2(int id) { return "  " + text(id); }

// v with the decimals ("%.0f", "%.1f").
std::string fixed(double v, int decimals) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.*f", decimals, v);
  return buffer;
}
std::string count(int n) { return " (" + std::to_string(n) + ")"; }

// Leaves the source colour black for whatever is drawn next.
void rule(cairo_t* cr, double x0, double y, double x1) {
  cairo_set_source_rgb(cr, kRuleGrey, kRuleGrey, kRuleGrey);
  cairo_set_line_width(cr, 1);
  cairo_move_to(cr, x0, y);
  cairo_line_to(cr, x1, y);
  cairo_stroke(cr);
  cairo_set_source_rgb(cr, 0, 0, 0);
}

bool sevenLanguages() {
  for (const char* code : {"DE_DE", "EN_GB", "FR_FR", "FR_CA", "ES_ES", "ES_US", "NL_NL"})
    if (IsLayoutLanguage(code)) return true;
  return false;
}

// 1 Sunday .. 7 Saturday of a day ordinal (1 is a Friday).
int weekdayOf(int32_t ordinal) {
  // Ordinal 1 gives 0 + 6 = 6, a Friday; ordinal 3 gives 2 + 6 = 8, which wraps to 1, a Sunday.
  const int k = static_cast<int>((ordinal - 1) % 7) + 6;
  return k > 7 ? k - 7 : k;
}

// "%A, %B %d" of a day ordinal, and ", %Y" after it when withYear is set.
std::string longDayText(int32_t ordinal, bool withYear) {
  int month = 0, day = 0, year = 0;
  DayOrdinalToDate(ordinal, month, day, year);
  char dayText[16];
  std::snprintf(dayText, sizeof dayText, "%02d", day);
  // The weekday names are expected as seven consecutive text ids, Sunday first.
  std::string s = text(kTextWeekdayFirst + weekdayOf(ordinal) - 1) + ", " + GetMonthName(month) + " " + dayText;
  if (withYear) s += ", " + std::to_string(year);
  return s;
}

int32_t ordinalOf(const DATE_RECORD& d) { return GetDayOrdinal(d.month, d.day, d.year); }

// The date of a day block's date row; false when it is undated.
bool blockDate(const CLogBookData& data, int row, DATE_RECORD* date) {
  // A row past the end of the table counts as undated, so callers may ask for the day after the
  // last one.
  if (row < 0 || row >= static_cast<int>(data.rows.size())) return false;
  const auto& r = data.rows[row];
  date->month = static_cast<int>(r[0]);
  date->day = static_cast<int>(r[1]);
  date->year = static_cast<int>(r[2]);
  return date->month != 0 && date->day != 0 && date->year != 0;
}

// Week n (1-based) of the data's range, or -1 for a day outside it.
int weekOf(const CLogBookData& data, const DATE_RECORD& date) {
  // Weeks are counted from the range's start date, not from a calendar weekday: with a start at
  // ordinal 100, day 106 is in week 1 and day 107 in week 2.
  const int32_t d = ordinalOf(date), ds = ordinalOf(data.startDate), de = ordinalOf(data.endDate);
  return ds <= d && d <= de ? (d - ds) / 7 + 1 : -1;
}

// The per-day scratch cells of one section, 25 to a row.
struct SectionCells {
  std::string texts[kCells];
  int borders[kCells] {};
  int filled[kCells] {};
  REPORT_RGB fills[kCells] {};

  void Reset(int border) {
    for (int i = 0; i < kCells; ++i) {
      texts[i].clear();
      borders[i] = border;
      filled[i] = 0;
      fills[i] = {};
    }
  }
  void FillAll(const REPORT_RGB& colour) {
    for (int i = 0; i < kCells; ++i) {
      filled[i] = 1;
      fills[i] = colour;
    }
  }
  std::string& Text(int row, int hour) { return texts[row * kSourceStride + hour]; }
};

// The label, right-label and total texts and the height of one row of the
// day's label columns.
struct LabelRow {
  // The total text may end up on another row than the one it was set for; see the end of DrawDays.
  std::string left, right, total;
  double height = 0;
  // When false, the row gives no entry to the totals column. An empty total with this flag still
  // true holds its place as a blank.
  bool hasTotal = true;
};

// Paints the days of one page. One object serves one Draw call, because the shading, the day
// within the week and y_ carry over from day to day. The grids are reused too, so a setting meant
// for one table has to be put back afterwards.
class DayPainter {
 public:
  DayPainter(CLogBookTableView& view, cairo_t* cr, ReportOutputMode mode)
      : view_(view), cr_(cr), mode_(mode) {
    // The width splits into a label column, 24 hour columns and a right column as wide as the left
    // one. For a width of 960, M_ is 816, L_ is 144 and an hour is (816 - 144) / 24 = 28, and 144
    // + 672 + 144 = 960.
    W_ = LogBookPageFrame.width;
    x_ = LogBookCursorX;
    M_ = 0.85 * W_;
    L_ = W_ - M_;
    c_ = (M_ - L_) / 24;
    r_ = mode == kOutputScreen ? 20 : 18;
    legacy_ = view.legacyMeterFlag != 0;
    for (CReportGrid* t : {&bar_, &labels_, &notes_, &section_, &hourLabels_}) t->useCellStrings = 1;
    labels_.indentedLabelMode = 1;
    section_.centreText = 1;
    hourLabels_.centreText = 1;
  }

  void DrawHourHeader();
  void DrawDays();

 private:
  struct Section {
    int rows = 0;
    SectionCells cells;
    double total = 0;
  };

  // Needs the view to have data, so DrawHourHeader, which also runs without it, must not call
  // this.
  const CLogBookData& data() const { return *view_.data; }
  const std::array<double, kLogBookColumns>& row(int i) const {
    // The exception ends the page's tables: CLogBookTableView::Draw catches it and logs it, and
    // what was drawn before stays.
    if (i < 0 || i >= static_cast<int>(data().rows.size())) throw std::out_of_range("logbook row");
    return data().rows[i];
  }
  int border() const { return mode_ == kOutputPdf ? kBorderLeftRight : kBorderRight; }
  const REPORT_RGB& shade() const { return s_ ? kShadeGrey : kWhite; }
  const REPORT_RGB& weekShade() const { return q_ % 2 == 0 ? kWhite : kShadeGrey; }

  void drawHourLabels(double x, double y);
  void drawBar(const REPORT_RGB& fill, const std::string& caption, const std::string& heading);
  void drawSection(int rowsShown, SectionCells& cells, bool weekBackground);
  void readGlucose(Section& s, int* readingCount);
  void readCarbohydrate(Section& s);
  int leadingRows(int firstRow, bool (*take)(double)) const;
  void readSums(Section& s, bool (*take)(double), bool (*show)(double), bool onlyFirstRow);
  void readKetone(Section& s, int* tests);
  void drawLabels(const std::vector<LabelRow>& rows, double y);
  void drawNotesStrip(bool drawn);
  bool dayRow(int row, DATE_RECORD* date) const { return blockDate(data(), row, date); }

  CLogBookTableView& view_;
  cairo_t* cr_;
  ReportOutputMode mode_;
  double W_, x_, M_, L_, c_, r_;
  bool legacy_;
  // The bottom of what has been drawn so far, where the next bar, rule or day begins.
  double y_ = 0;
  int hx_ = 0;
  int s_ = 0;  // shading of the next shaded row, carried from day to day
  int q_ = 0;  // day within its week
  CReportGrid bar_, labels_, notes_, section_, hourLabels_;
};

}  // namespace

REPORT_RGB LogBookNoteColour() { return LogBookColour != 0 ? kLogBookNoteColour : kLogBookNoteGrey; }

// Both limits belong to the target range: with 70 to 180, a value of 180 gets no colour and 181
// gets the upper one. When the result is false, *colour is left untouched.
bool GetLogBookCellColour(float value, REPORT_RGB* colour) {
  const double v = value;
  const bool inColour = LogBookColour != 0;
  if (v > LogBookTargetHigh) {
    *colour = inColour ? kLogBookAboveColour : kLogBookAboveGrey;
    return true;
  }
  if (v < LogBookTargetLow) {
    *colour = inColour ? kLogBookBelowColour : kLogBookBelowGrey;
    return true;
  }
  return false;
}

// Keeps the stretches of a line that are taken. It returns 0 when the new span met none, and
// otherwise the end of the one it met, without storing the new span. With 100 to 180 stored at y
// 20, a span from 150 at y 20 returns 180, while the same span at y 37 is stored.
double CCellSpanList::AddSpan(double start, double end, double value) {
  for (int i = 0; i < count_; ++i) {
    const bool meets = (starts_[i] <= start && start <= ends_[i]) || (end <= ends_[i] && start <= end);
    // The values are compared exactly, so callers must work out the y of a line the same way each
    // time.
    if (meets && value == values_[i]) {
      matchedValue_ = values_[i];
      return ends_[i];
    }
  }
  // Once the list is full a new span is no longer kept, yet the result is still 0.
  if (count_ < kCapacity) {
    starts_[count_] = start;
    ends_[count_] = end;
    values_[count_] = value;
    ++count_;
  }
  return 0;
}

double CCellSpanList::LastEnd() const { return count_ > 0 ? ends_[count_ - 1] : -1.0; }
double CCellSpanList::LastValue() const { return count_ > 0 ? values_[count_ - 1] : -1.0; }

std::string LogBookNoteLine(int minuteOfDay, const std::string& note) {
  const int hour = minuteOfDay / 60, minute = minuteOfDay % 60;
  // Minute 5 becomes 12:05a, minute 725 becomes 12:05p and minute 810 becomes 1:30p.
  const int h12 = hour > 12 ? hour - 12 : (hour == 0 ? 12 : hour);
  char time[32];
  std::snprintf(time, sizeof time, minuteOfDay < 720 ? "%d:%02da " : "%d:%02dp ", h12, minute);
  // The limit covers the time and the note together.
  return Utf8Prefix(time + note, kLogBookNoteLineCharacters);
}

std::string FormatWeekCaption(const CLogBookData& data, int week) {
  const int32_t ds = ordinalOf(data.startDate), de = ordinalOf(data.endDate);
  // Week 2 of a range starting at ordinal 100 runs from 107 to 113. The caption names the full
  // seven days even when the range ends sooner, and is empty when the week would start after the
  // range.
  const int32_t w0 = ds + 7 * (week - 1);
  if (w0 > de || w0 < 1) return {};
  std::string word = text(kTextWeek);
  // Only the first byte keeps its case. The cast is needed because std::tolower is undefined for
  // negative char values, which bytes above 127 can be.
  for (size_t i = 1; i < word.size(); ++i)
    word[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(word[i])));
  return word + " " + std::to_string(week) + ": " + longDayText(w0, false) + " - " + longDayText(w0 + 6, true);
}

std::string LogBookUnitLabel(int glucoseUnitFlag) {
  return text(glucoseUnitFlag != 0 ? kTextUnitMgdl : kTextUnitMmol);
}

void DrawLogBookTableCaption(cairo_t* cr, double x, double y, int glucoseUnitFlag) {
  cairo_set_font_size(cr, 12);
  cairo_set_source_rgb(cr, 0, 0, 0);
  SelectArial(cr, true);
  ShowTextAt(cr, x, y, BoundedText(text(kTextGlucose), kHeadingIdTextBytes));
  // The unit follows where the caption, drawn at its own size, ended.
  SelectArial(cr, false);
  cairo_set_font_size(cr, 11);
  cairo_set_source_rgb(cr, 0.3984375, 0.3984375, 0.3984375);
  ShowText(cr, BoundedText(" (" + LogBookUnitLabel(glucoseUnitFlag) + ")", kHeadingIdTextBytes));
  cairo_set_source_rgb(cr, 0, 0, 0);
}

// Needs a live LogBookPageSetup; without day styles nothing is drawn and the legend's top stays as
// it was. When drawing fails part of the way, the legend is placed 40 below the cursor found on
// entry, since the painter sets the legend's top only at its very end.
int CLogBookTableView::Draw(cairo_t* cr, ReportOutputMode mode) {
  dayCaptions.clear();
  if (!LogBookDayStyles) return 0;
  const double cursorBefore = LogBookCursorY;
  try {
    DayPainter painter(*this, cr, mode);
    painter.DrawHourHeader();
    // Without data the page shows the hour header alone.
    if (data) painter.DrawDays();
  } catch (const std::exception&) {
    LogMessage("Datas are not set properly", 2);
    LogBookLegendTop = cursorBefore + 40;
  }
  return 0;
}

void DayPainter::drawHourLabels(double x, double y) {
  // The table holds 24 columns: the 25th label, which closes the day, is a
  // second one-cell table after them.
  static const char* const kLabels[25] = {"12a", "1a", "2a", "3a",  "4a",  "5a",  "6a",  "7a",  "8a",
                                          "9a",  "10a", "11a", "12p", "1p", "2p", "3p", "4p", "5p",
                                          "6p",  "7p",  "8p",  "9p",  "10p", "11p", "12a"};
  cairo_set_font_size(cr_, 11);
  for (int part = 0; part < 2; ++part) {
    hourLabels_.rows = 1;
    hourLabels_.columns = part == 0 ? 24 : 1;
    hourLabels_.originX = static_cast<int>(x + (part == 0 ? 0 : 24 * c_));
    hourLabels_.originY = static_cast<int>(y);
    hourLabels_.defaultWidth = c_;
    hourLabels_.defaultHeight = r_;
    for (int h = 0; h < hourLabels_.columns; ++h) {
      hourLabels_.cellString[0][h] = kLabels[part == 0 ? h : 24];
      hourLabels_.cellTextColour[0][h] = kHourLabelGrey;
      hourLabels_.cellBorder[0][h] = kBorderNone;
    }
    hourLabels_.Draw(cr_);
  }
}

void DayPainter::DrawHourHeader() {
  hx_ = static_cast<int>(x_ + L_ - 20) + 20;
  const int hy = mode_ == kOutputScreen ? 110 : (mode_ == kOutputPdf ? 108 : 123);
  section_.rows = 1;
  section_.columns = 24;
  section_.originX = hx_;
  section_.originY = hy;
  section_.defaultWidth = c_;
  section_.defaultHeight = 5;
  for (int h = 0; h < 24; ++h) {
    section_.cellString[0][h].clear();
    section_.cellFilled[0][h] = 0;
    // Each hour draws its left line and the last one also closes the strip on the right.
    section_.cellBorder[0][h] = h < 23 ? kBorderLeft : kBorderLeftRight;
  }
  section_.Draw(cr_);
  // The standard layout names the unit in the glucose row's label instead, so it needs no caption
  // here.
  if (legacy_) DrawLogBookTableCaption(cr_, x_, hy, view_.glucoseUnitFlag);
  SelectArial(cr_, false);
  // The labels are centred in cells as wide as an hour, so moving them left by 13 puts them close
  // to the hour lines: with hours of 28, the centre falls at -13 + 14 = 1 past the line.
  drawHourLabels(hx_ - 13, static_cast<int>(hy - r_));
}

// Draws two cells side by side, the caption over the label and hour columns and the heading over
// the right column, and moves y_ below them.
void DayPainter::drawBar(const REPORT_RGB& fill, const std::string& caption, const std::string& heading) {
  auto cell = [&](double x, double width, const std::string& s) {
    bar_.rows = 1;
    bar_.columns = 1;
    bar_.originX = static_cast<int>(x);
    bar_.originY = static_cast<int>(y_);
    bar_.defaultWidth = width;
    bar_.defaultHeight = r_ + 5;
    bar_.cellBorder[0][0] = kBorderNone;
    bar_.cellFilled[0][0] = 1;
    bar_.cellFillColour[0][0] = fill;
    bar_.cellTextColour[0][0] = kWhite;
    bar_.cellString[0][0] = s;
    bar_.Draw(cr_);
  };
  SelectArial(cr_, true);
  cell(static_cast<int>(x_ - 1), M_ + 1, BoundedText(caption, kTitleTextBytes));
  SelectArial(cr_, false);
  cell(static_cast<int>(static_cast<int>(x_ - 1) + M_), L_ + 3, BoundedText(heading, kHeadingIdTextBytes));
  y_ = static_cast<int>(y_ + r_ + 5);
}

// Draws one section's cells at blockX and blockY and sets both for the section after it. The next
// section starts at the originY the grid holds after drawing, so sections have to be drawn from
// top to bottom.
void DayPainter::drawSection(int rowsShown, SectionCells& cells, bool weekBackground) {
  section_.rows = rowsShown;
  section_.columns = 24;
  section_.originX = view_.blockX;
  section_.originY = view_.blockY;
  section_.defaultWidth = c_;
  section_.defaultHeight = r_;
  section_.fillBackground = weekBackground ? 1 : 0;
  section_.backgroundColour = weekShade();
  section_.SetCellStrings(cells.texts);
  section_.SetCellFlags(cells.borders);
  section_.SetCellFillColors(cells.filled, cells.fills);
  section_.Draw(cr_);
  // The same grid draws the other sections, which must not inherit the background.
  section_.fillBackground = 0;
  view_.blockX = view_.hourColumnsX;
  view_.blockY = section_.originY;
}

// Reads the day's glucose at firstDataRow. The count takes in all values above 0, while the rows
// are limited to m: an hour with 7 readings adds 7 to the count but shows 5 in the standard
// layout. The second pass goes by column, so an hour's values have to be packed from column 0.
void DayPainter::readGlucose(Section& s, int* readingCount) {
  const int first = view_.firstDataRow;
  const int m = legacy_ ? 24 : kStandardGlucoseRows;
  *readingCount = 0;
  s.rows = 0;
  for (int h = 0; h < 24; ++h) {
    const auto& values = row(first + h);
    int shown = 0;
    for (int k = 0; k < kLogBookColumns; ++k) {
      if (values[k] > 0) {
        ++*readingCount;
        if (k < m) ++shown;
      }
    }
    s.rows = std::max(s.rows, shown);
  }
  const int decimals = view_.glucoseUnitFlag == 1 ? 0 : 1;
  float sums[24] = {};
  int counts[24] = {};
  for (int k = 0; k < s.rows; ++k) {
    for (int h = 0; h < 24; ++h) {
      const float v = static_cast<float>(row(first + h)[k]);
      if (!(v > 0)) continue;
      sums[h] += v;
      ++counts[h];
      const int i = k * kSourceStride + h;
      s.cells.filled[i] = GetLogBookCellColour(v, &s.cells.fills[i]) ? 1 : 0;
      s.cells.Text(k, h) = fixed(v, decimals);
    }
    // After any glucose row, the next shaded section starts grey.
    s_ = 1;
  }
  if (legacy_) {
    for (int h = 0; h < 24; ++h) {
      if (counts[h] <= 0) continue;
      // The legacy row shows the hour's mean in place of the first value: 100, 105 and 120 give
      // 325 / 3 = 108.33, shown as 108 in mg/dL. The cell colour is then chosen again for the
      // rounded mean.
      const float a = RoundToDecimals(view_.glucoseUnitFlag != 1 ? 1 : 0, sums[h] / static_cast<float>(counts[h]));
      s.cells.Text(0, h) = fixed(a, decimals);
      s.cells.filled[h] = a > 0 && GetLogBookCellColour(a, &s.cells.fills[h]) ? 1 : 0;
    }
    // A legacy day keeps its one row even without readings, so its date label is still shown.
    s.rows = std::max(s.rows, 1);
  }
  // The 25th row of a section holds the day total in its first column.
  s.total = row(first + 24)[0];
}

void DayPainter::readCarbohydrate(Section& s) {
  const int first = view_.firstDataRow;
  s.rows = 0;
  for (int h = 0; h < 24; ++h) {
    int shown = 0;
    for (int k = 0; k < kStandardGlucoseRows; ++k)
      if (row(first + h)[k] > 0) ++shown;
    s.rows = std::max(s.rows, shown);
  }
  // Carbohydrate with unit flag 0 is shown in whole numbers, and other units with one decimal.
  const bool whole = view_.carbUnitFlag == 0 && (view_.glucoseUnitFlag == 0 || view_.glucoseUnitFlag == 1);
  for (int k = 0; k < s.rows; ++k)
    for (int h = 0; h < 24; ++h) {
      const double v = row(first + h)[k];
      if (v > 0) s.cells.Text(k, h) = fixed(v, whole ? 0 : 1);
    }
  s.total = row(first + 24)[0];
}

// The largest run, over the hours, of leading entries (among the first five)
// that the rule takes.
int DayPainter::leadingRows(int first, bool (*take)(double)) const {
  // The run ends at the first entry the rule refuses, so 2, 3, 0, 5 counts as 2 rows.
  int most = 0;
  for (int h = 0; h < 24; ++h) {
    int run = 0;
    while (run < kStandardGlucoseRows && take(row(first + h)[run])) ++run;
    most = std::max(most, run);
  }
  return most;
}

// The take rule decides how many rows the section has, and the show rule which of their cells get
// a text. They can differ, as when rows come from amounts above 0 but any amount other than 0 is
// printed.
void DayPainter::readSums(Section& s, bool (*take)(double), bool (*show)(double), bool onlyFirstRow) {
  const int first = view_.firstDataRow;
  s.rows = leadingRows(first, take);
  // s.rows keeps the full number even when one row is filled in; the caller then draws a single
  // row itself.
  const int shownRows = onlyFirstRow ? std::min(s.rows, 1) : s.rows;
  for (int k = 0; k < shownRows; ++k)
    for (int h = 0; h < 24; ++h) {
      const double v = row(first + h)[k];
      if (show(v)) s.cells.Text(k, h) = fixed(v, 1);
    }
  s.total = row(first + 24)[0];
}

void DayPainter::readKetone(Section& s, int* tests) {
  const int first = view_.firstDataRow;
  *tests = 0;
  s.rows = 0;
  for (int h = 0; h < 24; ++h) {
    const KetoneHour hour = LogBookKetoneHour(row(first + h));
    *tests += hour.tests;
    // Only an hour whose scan ended at an entry it did not take counts.
    if (hour.tests < 24) s.rows = std::max(s.rows, hour.tests);
    // The mean goes into the first row only, so s.rows merely tells whether there is a ketone row
    // to draw. An hour holding nothing but marks shows 0.0.
    if (hour.tests > 0) s.cells.Text(0, h) = fixed(hour.mean, 1);
  }
}

void DayPainter::drawLabels(const std::vector<LabelRow>& labelRows, double top) {
  const int n = static_cast<int>(labelRows.size());
  // blockY then stays at the bottom of the last section, which is where the notes strip goes.
  if (n == 0) return;
  const bool seven = sevenLanguages();
  const int leftX = static_cast<int>(x_);
  // This is the right end of the 24 hour columns.
  const int rightX = static_cast<int>(view_.hourColumnsX + M_ - L_);
  // In the seven layouts the right labels get 20 more and the totals 10 less. The totals column
  // ends at the same edge either way, as -30 + 31 and -40 + 41 both give 1.
  const int totalsX = static_cast<int>(rightX + L_ - (seven ? 30 : 40));
  auto table = [&](int x, double width, int code, auto textOf) {
    labels_.rows = std::min(n, kTableCells);
    labels_.columns = 1;
    labels_.originX = x;
    labels_.originY = static_cast<int>(top);
    labels_.defaultWidth = width;
    labels_.useCellHeights = 1;
    labels_.applyFontSize = 1;
    labels_.fontSize = 10;
    // Standard labels alternate by row, while legacy ones take the shade of the whole day, like
    // the hour cells beside them.
    labels_.shadeOddRows = legacy_ ? 0 : 1;
    labels_.fillBackground = legacy_ ? 1 : 0;
    labels_.backgroundColour = weekShade();
    for (int i = 0; i < labels_.rows; ++i) {
      labels_.cellString[i][0] = BoundedText(textOf(labelRows[i]), kCellTextBytes);
      labels_.cellHeight[i][0] = labelRows[i].height;
      labels_.cellBorder[i][0] = code;
      labels_.cellFilled[i][0] = 0;
    }
    labels_.Draw(cr_);
  };
  table(leftX, L_, kBorderLeftRight, [](const LabelRow& l) { return l.left; });
  table(rightX, L_ - (seven ? 20 : 40), kBorderLeft, [](const LabelRow& l) { return l.right; });
  table(totalsX, seven ? 31 : 41, kBorderRight, [](const LabelRow& l) { return l.total; });
  // Takes the notes strip's top from the label table, which is why the row heights have to add up
  // to those of the sections.
  view_.blockX = totalsX;
  view_.blockY = labels_.originY;
  labels_.useCellHeights = 0;
  labels_.fillBackground = 0;
}

// Draws the notes of the day at firstDay below its sections and sets y_ for the next day. When it
// is not wanted, y_ just moves to the bottom of the sections.
void DayPainter::drawNotesStrip(bool drawn) {
  const double yN = view_.blockY;
  if (!drawn) {
    y_ = yN;
    return;
  }
  const auto& dayNotes = data().dayNotes;
  // The list is null for a day without note text; such a day still gets a strip, with empty rows.
  const DayNoteList* list = view_.firstDay >= 0 && view_.firstDay < static_cast<int>(dayNotes.size())
                                ? dayNotes[static_cast<size_t>(view_.firstDay)].get()
                                : nullptr;
  const int n = list ? list->count : 0;
  // The strip has 2 to 4 rows: no notes give 2, three give 3 and nine give 4.
  const int k = std::min(n > 2 ? n : 2, 4);
  const int xi = static_cast<int>(x_);

  auto notesTable = [&](int x, double width, int code, const std::string& first) {
    notes_.rows = k;
    notes_.columns = 1;
    notes_.originX = x;
    notes_.originY = static_cast<int>(yN);
    notes_.defaultHeight = kNoteRowHeight;
    notes_.defaultWidth = width;
    notes_.applyFontSize = 1;
    notes_.fontSize = 10;
    for (int i = 0; i < k; ++i) {
      notes_.cellBorder[i][0] = code;
      notes_.cellString[i][0] = i == 0 ? first : std::string();
    }
    notes_.Draw(cr_);
  };

  std::string label = blanks2(kTextNotes);
  if (n > 0) label += count(n);
  rule(cr_, xi, yN, x_ + W_);
  SelectArial(cr_, true);
  notesTable(xi, W_ - L_ - (mode_ == kOutputScreen ? 1 : 0), kBorderLeft, BoundedText(label, kCellTextBytes));

  if (n > 0) {
    const REPORT_RGB noteColour = LogBookNoteColour();
    SelectArial(cr_, false);
    cairo_set_font_size(cr_, 9);
    double y1 = yN + kNoteRowHeight / 3;
    const double bottom = yN + kNoteRowHeight * k;
    // placed counts the notes set since y1 was last at the top, and lastHour is the hour of the
    // note before.
    int placed = 0, sameHourCount = 0, lastHour = -1;
    auto spans = std::make_unique<CCellSpanList>();
    auto asterisk = [&](double x, double y) {
      SetSourceRgb(cr_, noteColour);
      ShowTextAt(cr_, x, y, "*");
    };
    // Each note stands at the x of its hour, and each one placed moves the next down a row, so
    // that neighbouring hours do not overlap. A note that finds no room is replaced by an asterisk
    // behind a note already there. Notes of one hour are recognised only when they follow each
    // other in the list.
    for (int j = 0; j < n; ++j) {
      const int t = list->minuteOfDay[j];
      const int hour = t / 60;
      const bool sameHour = hour == lastHour;
      sameHourCount = sameHour ? sameHourCount + 1 : 1;
      // The hour already has as many notes as the strip has rows, or the rows are used up within
      // it, so the asterisk goes behind the last note placed.
      if (sameHourCount > k || (placed >= 4 && sameHour)) {
        asterisk(spans->LastEnd() + 1, spans->LastValue() + 6);
        continue;
      }
      lastHour = hour;
      const double xn = xi + L_ + hour * c_;
      cairo_move_to(cr_, xn, y1);
      const std::string line = LogBookNoteLine(t, list->text[j]);
      // The 8 added to the width below is the room for the marker before the text.
      const double w = SharedMeasureContext().Advance(cr_, line);
      double r = spans->AddSpan(xn, xn + w + 8, y1);
      // The span has just been stored on a line below the strip. This happens when the fourth note
      // shared its hour with the one before and y1 still moved down. The note is tried again on
      // the top row.
      if (r == 0 && spans->LastValue() > bottom) {
        placed = 0;
        y1 = static_cast<int>(yN) + kNoteRowHeight / 3;
        cairo_move_to(cr_, xn, y1);
        r = spans->AddSpan(xn, xn + w + 8, y1);
      }
      // The line would run into a note on the same row, so only an asterisk is put after that
      // note, and neither y1 nor placed changes.
      if (r > 0) {
        asterisk(r + 1, spans->matchedValue() + 6);
        continue;
      }
      SetSourceRgb(cr_, noteColour);
      cairo_move_to(cr_, xn, y1);
      cairo_line_to(cr_, xn, y1 + 6);
      cairo_line_to(cr_, xn + 5, y1 + 3);
      cairo_close_path(cr_);
      cairo_fill(cr_);
      cairo_set_source_rgb(cr_, 0, 0, 0);
      ShowTextAt(cr_, xn + 8, y1 + 6, line);
      ++placed;
      // After four rows the next note starts at the top again. Within one hour y1 moves on
      // instead, as the top row at this x is already taken.
      if (placed >= 4 && !sameHour) {
        placed = 0;
        y1 = static_cast<int>(yN) + kNoteRowHeight / 3;
      } else {
        y1 += kNoteRowHeight;
      }
    }
    cairo_set_source_rgb(cr_, 0, 0, 0);
  }

  SelectArial(cr_, true);
  cairo_set_font_size(cr_, 10);
  const int xr = static_cast<int>(xi + M_);
  notesTable(static_cast<int>(xr + 0.75 * (L_ + 1)), 0.25 * (L_ + 1) + 1, kBorderRight,
             n > 0 ? std::to_string(n) : std::string());
  y_ = static_cast<int>(yN + kNoteRowHeight * k - 1);
}

// Draws one day for each day style. An iteration moves firstDataRow past the date row and seven
// sections of 25 rows, 1 + 7 * 25 = 176, and so arrives at the next day's date row. Sections that
// are not drawn have to be stepped over all the same.
void DayPainter::DrawDays() {
  y_ = static_cast<int>(LogBookCursorY + (mode_ == kOutputScreen ? 2 * r_ : r_));
  SelectArial(cr_, true);
  int p = 0;
  // Indexed by LogBookSection, with element 0 for the heading row above the dose sections. The
  // cells are reused from day to day and reset for each.
  auto section = std::make_unique<Section[]>(8);
  for (int i = 0; i < LogBookDayStyleCount; ++i) {
    const LOGBOOK_DAY_STYLE& style = LogBookDayStyles[i];
    cairo_set_font_size(cr_, 11);
    REPORT_RGB fill {style.red, style.green, style.blue};

    DATE_RECORD date;
    const bool dated = dayRow(view_.firstDataRow, &date);
    const int n = dated ? weekOf(data(), date) : -1;
    std::string caption;
    if (dated) {
      caption = legacy_ ? FormatWeekCaption(data(), n) : "  " + MakeDateRecord(date).FormatDate(1, false);
      const int weekday = weekdayOf(ordinalOf(date));
      // Sundays and Saturdays get the grey bar in the standard layout, whatever colour the style
      // holds.
      if (!legacy_ && (weekday == 1 || weekday == 7)) fill = kWeekendBar;
    }
    view_.dayCaptions.push_back(BoundedText(caption, kTitleTextBytes));
    ++view_.firstDataRow;

    // p starts at 0, which no week number equals, so the first day of a page opens a week even
    // when that week began on the page before.
    const bool newWeek = n != p;
    if (legacy_ && newWeek) {
      q_ = 0;
      // A week further down the page gets its own hour labels and caption; the first one uses the
      // header at the top.
      if (p != 0) {
        rule(cr_, x_, y_ + 1, x_ + W_);
        y_ += 18;
        SelectArial(cr_, false);
        drawHourLabels(hx_ - 13, y_);
        DrawLogBookTableCaption(cr_, static_cast<int>(x_ - 1), static_cast<int>(y_ + r_) - 5, view_.glucoseUnitFlag);
        y_ = static_cast<int>(y_ + r_);
      }
    }
    p = n;
    bool lastOfWeek = true;
    if (legacy_ && i + 1 < LogBookDayStyleCount) {
      DATE_RECORD next;
      // firstDataRow is already one past the date row, so 175 more is the next day's date row. The
      // last day of the page also counts as the last of its week, and so gets the notes strip.
      lastOfWeek = !dayRow(view_.firstDataRow + 175, &next) || weekOf(data(), next) != n;
    }
    if (legacy_ && !newWeek)
      rule(cr_, x_, y_ + 1, x_ + W_);
    else
      drawBar(fill, caption, style.heading);

    cairo_set_font_size(cr_, 10);
    SelectArial(cr_, true);
    cairo_set_source_rgb(cr_, 0, 0, 0);
    // An undated block ends the page's days, with its bar already drawn.
    if (!dated) break;

    const double top = y_;
    for (int s = 1; s <= 7; ++s) section[s].cells.Reset(border());

    // Glucose.
    int readings = 0;
    Section& glucose = section[kSectionGlucose];
    readGlucose(glucose, &readings);
    view_.hourColumnsX = static_cast<int>(static_cast<int>(x_) + L_);
    view_.blockX = view_.hourColumnsX;
    view_.blockY = static_cast<int>(y_);
    drawSection(legacy_ ? 1 : glucose.rows, glucose.cells, legacy_);
    view_.firstDataRow += kLogBookSectionRows;

    // Carbohydrate, only with the insulin calculator's carbohydrate rows.
    Section& carbs = section[kSectionCarbohydrate];
    if (view_.insulinMode == 2) {
      carbs.cells.FillAll(shade());
      readCarbohydrate(carbs);
      // The shade changes only after a section that has rows, so the bands alternate among the
      // visible ones.
      if (carbs.rows > 0) s_ = s_ ? 0 : 1;
      drawSection(carbs.rows, carbs.cells, false);
    }
    view_.firstDataRow += kLogBookSectionRows;

    // Sections 3 to 7 are read before any of them is drawn.
    auto above0 = [](double v) { return v > 0; };
    auto nonZero = [](double v) { return v != 0; };
    readSums(section[kSectionDosePartA], above0, above0, false);
    view_.firstDataRow += kLogBookSectionRows;
    readSums(section[kSectionDosePartB], above0, nonZero, false);
    view_.firstDataRow += kLogBookSectionRows;
    readSums(section[kSectionManual1], above0, above0, false);
    view_.firstDataRow += kLogBookSectionRows;
    // Adjustments may be negative, so any amount other than 0 counts here.
    readSums(section[kSectionAdjust], nonZero, nonZero, true);
    view_.firstDataRow += kLogBookSectionRows;
    int ketoneTests = 0;
    readKetone(section[kSectionKetone], &ketoneTests);
    view_.firstDataRow += kLogBookSectionRows;
    // The heading row comes before the dose sections but is drawn only when one of them has rows,
    // which is why they are read ahead.
    const bool any = section[3].rows > 0 || section[4].rows > 0 || section[5].rows > 0 || section[6].rows > 0;

    SectionCells& heading = section[0].cells;  // the section heading row
    heading.Reset(border());
    heading.FillAll(shade());
    s_ = s_ ? 0 : 1;
    if (any) drawSection(1, heading, false);
    bool lastFillGrey = false;  // the shade the last dose section was filled with
    for (int s : {kSectionDosePartA, kSectionDosePartB, kSectionManual1}) {
      lastFillGrey = s_ != 0;
      section[s].cells.FillAll(shade());
      if (section[s].rows > 0) s_ = s_ ? 0 : 1;
      drawSection(section[s].rows, section[s].cells, false);
    }
    if (section[kSectionAdjust].rows > 0) {
      lastFillGrey = s_ != 0;
      section[kSectionAdjust].cells.FillAll(shade());
      s_ = s_ ? 0 : 1;
      drawSection(1, section[kSectionAdjust].cells, false);
    }
    const bool ketoneShown = legacy_ && section[kSectionKetone].rows > 0;
    if (ketoneShown) {
      // The shade goes on from the last dose section, since the ketone row uses the day's own
      // shade.
      s_ = lastFillGrey ? 0 : 1;
      section[kSectionKetone].cells.FillAll(weekShade());
      drawSection(1, section[kSectionKetone].cells, false);
    }

    // The label and total columns, one row per section drawn.
    std::vector<LabelRow> labelRows;
    const bool mgdl = view_.glucoseUnitFlag == 1;
    // The label rows have to follow the order and heights of the sections drawn above, because
    // they form separate tables that start at the same top.
    if (glucose.rows > 0) {
      LabelRow l;
      l.left = legacy_ ? "  " + longDayText(ordinalOf(date), false) : blanks2(mgdl ? kTextGlucoseMgdl : kTextGlucoseMmol);
      l.right = (legacy_ ? std::string() : blanks2(kTextTotal)) + count(readings);
      l.total = mgdl ? fixed(RoundToDecimals(0, static_cast<float>(glucose.total)), 0)
                     : fixed(RoundToDecimals(1, static_cast<float>(glucose.total)), 1);
      l.height = legacy_ ? r_ : r_ * glucose.rows;
      labelRows.push_back(l);
    }
    const bool carbRow = carbs.rows > 0 && view_.insulinMode == 2;
    if (carbRow) {
      LabelRow l;
      if (view_.carbUnitFlag == 0) {
        l.left = blanks2(kTextCarbohydrate) + " " + text(kTextGrams);
        l.right = blanks2(kTextCarbohydrate) + "  " + text(kTextGrams);
      } else {
        l.left = blanks2(kTextServings) + " (" + text(kTextServingUnit) + ")";
        l.right = blanks2(kTextServings) + (IsLayoutLanguage("EN_GB") ? "(" : " (") + text(kTextServingUnit) + ")";
      }
      if (view_.carbUnitFlag == 0) l.total = fixed(carbs.total, 0);
      else if (view_.carbUnitFlag == 1) l.total = fixed(carbs.total, 1);
      else l.hasTotal = false;
      l.height = r_ * carbs.rows;
      labelRows.push_back(l);
    }
    // This row has an empty total, which holds a blank place in the totals column.
    if (any) {
      LabelRow l;
      l.left = blanks2(kTextInsulin) + " (" + text(kTextUnits) + ")";
      l.right = IsLayoutLanguage("ES_US") && !carbRow ? " " + text(kTextInsulin) + "(" + text(kTextUnits) + ")" : l.left;
      l.height = r_;
      labelRows.push_back(l);
    }
    // Both arrays are indexed by section number, so the first three entries are only fillers.
    const int leftIds[] = {0, 0, 0, kTextPartA, kTextPartB, kTextManual1Left, kTextAdjust};
    const int rightIds[] = {0, 0, 0, kTextPartA, kTextPartB, kTextManual1Right, kTextAdjust};
    for (int s = kSectionDosePartA; s <= kSectionAdjust; ++s) {
      if (section[s].rows <= 0) continue;
      LabelRow l;
      l.left = blanks2(leftIds[s]);
      l.right = blanks2(rightIds[s]);
      l.total = fixed(section[s].total, 1);
      l.height = s == kSectionAdjust ? r_ : r_ * section[s].rows;
      labelRows.push_back(l);
    }
    if (ketoneShown) {
      LabelRow l;
      l.left = "         " + text(kTextKetone) + " (" + text(kTextUnitMmol) + ")";
      if (ketoneTests > 0) l.right = "  " + count(ketoneTests);
      l.height = r_;
      labelRows.push_back(l);
    }
    // Totals of rows after one without a total move up one row.
    std::vector<std::string> totals;
    // With glucose 120, a carbohydrate row without a total, the heading and a dose row of 12.0,
    // the column reads 120, blank, 12.0, blank.
    for (const LabelRow& l : labelRows)
      if (l.hasTotal) totals.push_back(l.total);
    for (size_t j = 0; j < labelRows.size(); ++j) labelRows[j].total = j < totals.size() ? totals[j] : std::string();
    drawLabels(labelRows, top);

    // A legacy week has one notes strip, below its last day on the page.
    drawNotesStrip(!legacy_ || lastOfWeek);
    ++view_.firstDay;
    ++q_;
  }
  rule(cr_, x_, y_ + 1, x_ + W_);
  LogBookCursorY = y_;
  // The 40 is the gap down to the legend on screen; PDF and print legends have a fixed y.
  LogBookLegendTop = y_ + 40;
}
