/*
 * Chooses up to six observations about a report period and draws them as a ruled text column. For
 * a snapshot with data, DrawReportTextPanel computes the period, its comparison period and the
 * banded figures, and BuildObservationLines turns them into sentences stored in the request. Other
 * requests get blank rows through the same drawing loop. The order of the appends is a priority
 * order, because later observations are dropped once the list is full. Drawing moves the caller's
 * y along, so whatever follows starts below the panel.
 */
#include "reports/text_panel.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>

#include "shell/app_config.h"
#include "shell/app_log.h"
#include "shell/checked_format.h"
#include "shell/report_settings.h"
#include "reports/array_functions.h"
#include "reports/daily_statistics_data.h"
#include "reports/period_statistics.h"
#include "reports/report_drawing.h"
#include "reports/transformer_data.h"

namespace {

constexpr int kTextHeading = 1200;
constexpr int kTextBeforeMeal = 1419;
constexpr int kTextAfterMeal = 1420;
constexpr int kTextMeanMgdl = 1421;
constexpr int kTextFewReadings = 1422;
constexpr int kTextNoInsulinDays = 1425;
constexpr int kTextCorrectionShare = 1427;
constexpr int kTextClosing = 1429;
constexpr int kTextFrequency = 1430;
// The dose-adjustment observation has a text of its own: its original id is
// also the "Meter connected" title of the meter screens.
constexpr int kTextDoseAdjustments = 2600;
constexpr int kTextMeanMmol = 1558;
constexpr int kTextIncreased = 1792;
constexpr int kTextDecreased = 1793;
constexpr int kTextModerateKetone = 2058;
constexpr int kTextHighKetone = 2059;
// Blank rows go through the same loop as text: an empty string still yields one empty piece and
// one rule.
constexpr int kNotesRows = 8;

bool room(const std::vector<std::string>& lines) { return lines.size() < kMaxPanelLines; }

// Appends the language text formatted with the arguments; a text whose
// conversions do not take them is logged and left out.
void appendFormatted(std::vector<std::string>& lines, int textId, const std::vector<FormatArg>& args) {
  const std::optional<std::string> line = FormatChecked(GetLocalizedString(textId), args);
  if (line)
    lines.push_back(*line);
  else
    LogMessage("Observation text " + std::to_string(textId) + " does not take its figures", 2);
}

// ceil(x - 0.5): the nearest whole number, an exact half going down.
int nearestHalfDown(double x) { return static_cast<int>(std::ceil(x - 0.5)); }

// The meal targets of the first meal-event item, each a whole mg/dL value in
// the display unit; the configuration's when the settings have no such item.
void mealTargets(const CReportSettings* settings, const DeviceObject& record, float (&out)[4]) {
  // Both the settings and the item may be absent; either case leads to the configuration values
  // below.
  const REPORT_ITEM* item = settings ? FindReportItem6114(settings->items) : nullptr;
  if (item) {
    const double values[4] = {item->beforeMealLow, item->beforeMealHigh, item->afterMealLow, item->afterMealHigh};
    for (int i = 0; i < 4; ++i) out[i] = DisplayGlucose(record, values[i]);
    return;
  }
  // The order has to match the item's values above, since the caller passes the four results on by
  // position.
  const char* keys[4] = {"beforeMealTargetMin", "beforeMealTargetMax", "afterMealTargetMin", "afterMealTargetMax"};
  for (int i = 0; i < 4; ++i) {
    const std::string text = GetAppConfigValue(keys[i]);
    // A missing entry counts as 0, and so does text that does not start with a number, because
    // atoi returns 0 for it.
    out[i] = DisplayGlucose(record, text.empty() ? 0 : std::atoi(text.c_str()));
  }
}

DATE_RECORD shiftedDate(const DATE_RECORD& date, int days) {
  DATE_RECORD d;
  // Going through the day ordinal carries the shift over month and year ends: one day before 1
  // June is 31 May.
  DayOrdinalToDate(GetDayOrdinal(date.month, date.day, date.year) + days, d.month, d.day, d.year);
  return MakeDateRecord(d);
}

void drawLine(cairo_t* cr, double x, double& y, const std::string& text) {
  cairo_move_to(cr, x, y);
  // The colour is set for each piece because DrawTextPanelRule leaves its grey on the context.
  cairo_set_source_rgb(cr, 0, 0, 0);
  ShowText(cr, BoundedText(text, kTitleTextBytes));
  cairo_stroke(cr);
  y += 17;
}

}  // namespace

void ComparisonPeriod(const DATE_RECORD& start, const DATE_RECORD& end, DATE_RECORD& previousStart,
                      DATE_RECORD& previousEnd) {
  // This is the distance between the two dates, one less than the number of days covered. For 1 to
  // 30 June it is 29; the previous end is 31 May and the previous start 2 May, so both periods
  // cover 30 days.
  const int days = GetDayOrdinal(end.month, end.day, end.year) - GetDayOrdinal(start.month, start.day, start.year);
  previousEnd = shiftedDate(start, -1);
  previousStart = shiftedDate(previousEnd, -days);
}

// There is no check for room here. The builder calls this after at most four glucose point lines,
// one per band, so the two meal lines still fit into six; an append placed before it would break
// that.
void AppendMealTargetLines(const CPeriodStatistics& s, std::vector<std::string>& lines) {
  const struct {
    int count, inRange, textId;
  } meals[] = {{s.beforeMealCount, s.beforeMealInRange, kTextBeforeMeal},
               {s.afterMealCount, s.afterMealInRange, kTextAfterMeal}};
  for (const auto& m : meals) {
    if (m.count == 0) continue;
    // An exact half goes down, so 1 of 200 gives 0.5, is rounded to 0 and produces no line, just
    // as 0 of 200 does.
    const int p = nearestHalfDown(m.inRange * 100.0 / m.count);
    if (p != 0) appendFormatted(lines, m.textId, {p, "%", m.inRange, m.count});
  }
}

void AppendCorrectionShareLine(const CPeriodStatistics& s, std::vector<std::string>& lines) {
  const bool hadRoom = room(lines);
  const double sum = SumValues(s.correctionValues.data(), static_cast<int>(s.correctionValues.size()));
  // The average is taken over the days that had a correction, not over the whole period; without
  // such days it is 0 and no line follows.
  const float a = s.correctionPartDays != 0 ? static_cast<float>(static_cast<float>(sum) / s.correctionPartDays) : 0;
  const float t = s.averageDailyTotal * 20 / 100;
  // The share must exceed a fifth of the daily total. With a total of 40 the limit is 8, so an
  // average of 10 is reported as 25 %. The test for zero keeps the division below defined.
  if (t < a && hadRoom && s.averageDailyTotal != 0) {
    const int p = static_cast<int>(std::floor(a / s.averageDailyTotal * 100 + 0.5));
    appendFormatted(lines, kTextCorrectionShare, {p, "%"});
  }
}

void AppendDoseAdjustmentLine(const CPeriodStatistics& s, std::vector<std::string>& lines) {
  if (s.adjustCount > 0 && room(lines)) appendFormatted(lines, kTextDoseAdjustments, {s.adjustCount});
}

void BuildObservationLines(std::vector<std::string>& lines, const CPeriodStatistics& period,
                           CTransformerData& transformer, bool insulin, float previousReadingsPerDay,
                           const CDailyStatisticsData& daily, const ReportReadingTable& table, bool legacyMeter) {
  lines.clear();
  const auto& r0 = period.rows[0];
  if (static_cast<int>(r0[13]) >= 2) transformer.AppendGlucosePointLines(lines);
  AppendMealTargetLines(period, lines);

  bool meanLine = false, fewLine = false;
  if (room(lines)) {
    const float m = static_cast<float>(r0[5]);
    const bool mgdl = table.glucoseUnitFlag == 1;
    // The limits follow the display unit of the table, as the mean does. The margin of 0.01
    // absorbs float noise at the limits, and a mean of 0, as in a period without readings, does
    // not count as low.
    const float low = mgdl ? 110 : 6.1f, high = mgdl ? 180 : 10.0f;
    if ((low - m > 0.01f && m > 0) || m - high > 0.01f) {
      lines.push_back(GetLocalizedString(mgdl ? kTextMeanMgdl : kTextMeanMmol));
      meanLine = true;
    }
  }
  // This line and the mean line exclude each other. It also suppresses the Rule 6 notes further
  // down, which the mean line does not.
  if (room(lines) && !meanLine && r0[10] > 0 && r0[10] < 5) {
    lines.push_back(GetLocalizedString(kTextFewReadings));
    fewLine = true;
  }
  if (room(lines) && !fewLine) transformer.AppendRule6Notes(lines);
  if (room(lines)) transformer.AppendRuleLines(lines);
  if (room(lines) && insulin && period.noTherapyDays != 0)
    appendFormatted(lines, kTextNoInsulinDays, {period.noTherapyDays});
  if (room(lines) && insulin) AppendCorrectionShareLine(period, lines);
  if (room(lines) && insulin) AppendDoseAdjustmentLine(period, lines);

  // The previous figure is the base of the comparison, and a change counts only beyond 10 % of it.
  // From 4 to 5 readings the margin is 0.4 and the line reports 25 %; from 4 to 4.3 there is none.
  // A base of 0 is skipped, as it would be the divisor.
  const float v = previousReadingsPerDay;
  if (room(lines) && v != 0) {
    const float t = v * 10 / 100;
    const float c = static_cast<float>(r0[11]);
    int p = 0, word = 0;
    if (c > v + t) {
      p = nearestHalfDown(100 * (c - v) / v);
      word = kTextIncreased;
    } else if (c < v - t) {
      p = nearestHalfDown(100 * (v - c) / v);
      word = kTextDecreased;
    }
    if (word != 0) {
      const std::string wordText = GetLocalizedString(word);
      // The German and Dutch texts take the number before the word. The arguments have to follow
      // the conversions of the text, or FormatChecked refuses the line.
      if (IsAppLanguage("DE_DE") || IsAppLanguage("NL_NL"))
        appendFormatted(lines, kTextFrequency, {p, "%", wordText});
      else
        appendFormatted(lines, kTextFrequency, {wordText, p, "%"});
    }
  }
  if (room(lines) && legacyMeter && daily.moderateKetoneSeen) lines.push_back(GetLocalizedString(kTextModerateKetone));
  if (room(lines) && legacyMeter && daily.highKetoneSeen) lines.push_back(GetLocalizedString(kTextHighKetone));
  // The closing sentence needs at least one observation before it and gives way when six lines are
  // already there.
  if (!lines.empty() && room(lines)) lines.push_back(GetLocalizedString(kTextClosing));
}

std::vector<std::string> SplitPanelLine(const std::string& line) {
  std::vector<std::string> pieces;
  size_t p = 0, r = line.size();
  // p is the start of the rest and r its length, and together they stay equal to the line's size.
  // A line of 50 characters with its last early blank at index 30 gives pieces of 30 and 20.
  while (r > kPanelLineChars) {
    // The last blank of the window past its first character; a window
    // without one is cut at its end, so that every piece moves on.
    const size_t blank = line.substr(p, kPanelLineChars).rfind(' ');
    const size_t b = blank != std::string::npos && blank > 0 ? blank : kPanelLineChars;
    pieces.push_back(line.substr(p, b));
    p += b;
    r -= b;
  }
  // The rest holds at most 38 characters. An empty line also ends here and returns one empty
  // piece, which keeps its row in the panel.
  pieces.push_back(line.substr(p));
  return pieces;
}

// Since y is passed by value, moving on to the next row is left to the caller.
void DrawTextPanelRule(cairo_t* cr, const TEXT_PANEL_REQUEST& request, double x, double y) {
  const double w = request.kind == kReportSnapshot ? 225 : request.kind == kReportMeterSettings ? 245 : 295;
  cairo_move_to(cr, x, y + 4);
  cairo_set_source_rgb(cr, 0.611764705882353, 0.6039215686274509, 0.611764705882353);
  cairo_line_to(cr, x + w, y + 4);
  cairo_set_line_width(cr, 0.3);
  cairo_stroke(cr);
}

void DrawReportTextPanel(TEXT_PANEL_REQUEST& request, cairo_t* cr, const CReportSettings* settings,
                         const SNAPSHOT_DATA* data) {
  std::vector<std::string> blank(kNotesRows);
  const std::vector<std::string>* lines = &blank;
  if (request.kind == kReportSnapshot && data && data->source) {
    const ReportSource& source = *data->source;
    const DeviceObject& record = source.record();
    const SNAPSHOT_TARGETS t = GetSnapshotTargets(settings, record);
    float meal[4];
    mealTargets(settings, record, meal);
    const DATE_RECORD start = MakeDateRecord(request.startDate), end = MakeDateRecord(request.endDate);
    DATE_RECORD previousStart, previousEnd;
    ComparisonPeriod(start, end, previousStart, previousEnd);
    {
      // The figures are needed just for building the sentences and are released at the end of this
      // block; the strings stay in the request.
      const CPeriodStatistics period(source, t.low, t.high, t.hypo, meal[0], meal[1], meal[2], meal[3], start, end,
                                     data->today);
      CTransformerData transformer(source, t.low, t.high, t.hypo, start, end);
      // Only the readings-per-day figure of this object is used, so its meal targets can be 0.
      const CPeriodStatistics previous(source, t.low, t.high, t.hypo, 0, 0, 0, 0, previousStart, previousEnd,
                                       data->today);
      const CDailyStatisticsData daily(data->source, start, end);
      BuildObservationLines(request.lines, period, transformer, source.table().insulinMode != 0,
                            static_cast<float>(previous.rows[0][11]), daily, source.table(), data->legacyMeter);
    }
    lines = &request.lines;
  }

  const double x = *request.x;
  // A reference to the caller's position, so each step below is visible to the caller. Both
  // pointers must be set, in the notes area too.
  double& y = *request.y;
  cairo_set_font_size(cr, 20.5);
  if (request.monochrome)
    cairo_set_source_rgb(cr, 0, 0, 0);
  else
    cairo_set_source_rgb(cr, 0, 0.42745098039215684, 0.6470588235294118);
  ShowTextAt(cr, x, y, BoundedText(GetLocalizedString(kTextHeading), kTitleTextBytes));
  cairo_stroke(cr);
  y += 24;

  cairo_set_font_size(cr, 12);
  // A negative first line counts as 0, and one past the end draws no text, leaving just the rules
  // below.
  for (size_t i = static_cast<size_t>(std::max(request.firstLine, 0)); i < lines->size(); ++i) {
    for (const std::string& piece : SplitPanelLine((*lines)[i])) drawLine(cr, x, y, piece);
    // A line in one piece moves y by 17 - 10 + 23 = 30, the same step as the blank rules below.
    // Each further piece adds 17.
    y -= 10;
    DrawTextPanelRule(cr, request, x, y);
    y += 23;
  }
  // At least one rule is drawn, even when the text has already filled the column.
  do {
    DrawTextPanelRule(cr, request, x, y);
    y += 30;
  } while (request.height - request.top > y);
}
