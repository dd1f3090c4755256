/*
 * Computes report figures from a frozen meter record and writes them out as named values grouped
 * in sections. Each public function builds the report data it needs for the period, opens a
 * section on the writer and then adds that section's figures, so the order of calls is the order
 * of the output. The glucose limits arrive in mg/dL and, for the statistics and the modal day, are
 * converted to the meter's unit before the data is built. Figures are mostly picked by fixed row
 * and column numbers, so the name lists here must follow the layout of the report data. Nothing is
 * kept between calls.
 */
#include "tools/qelreport/report_figures.h"

#include <string>
#include <vector>

#include "shell/glucose_units.h"
#include "shell/report_settings.h"
#include "shell/text_convert.h"
#include "reports/daily_statistics_data.h"
#include "reports/logbook_data.h"
#include "reports/meal_window_data.h"
#include "reports/meter_settings_data.h"
#include "reports/meter_settings_model.h"
#include "reports/modal_day_figures.h"
#include "reports/period_statistics.h"
#include "reports/transformer_data.h"

namespace {

// Pads with zeros to a fixed width, so year 2025, month 6, day 3 gives "2025-06-03" and the dates
// sort as text.
std::string isoDate(const DATE_RECORD& d) {
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", d.year, d.month, d.day);
  return text;
}

// A glucose value given in mg/dL in the meter's display unit.
float display(const ReportSource& source, int mgdl) {
  // Limits must be in the same unit as the readings they are compared with. A limit of 180 stays
  // 180 on a mg/dL meter and becomes about 10 on a mmol/L one.
  return source.record().glucoseUnit != 0 ? static_cast<float>(mgdl) : ConvertMgdlToMmol(static_cast<float>(mgdl));
}

// Pairs names[k] with row[k] by position and leaves the columns after the last name unwritten. The
// index is not checked, so a list may hold at most 20 names.
void addAll(FigureWriter& out, const std::string& prefix, const std::vector<const char*>& names,
            const std::array<double, 20>& row) {
  for (size_t k = 0; k < names.size(); ++k) out.Add(prefix + names[k], row[k]);
}

// The order is the column order of the 30-day and 90-day rows: the mean sits in column 0 and the
// count in column 4. A name inserted in the middle would relabel the figures after it.
const std::vector<const char*> kWindowFigures = {"mean", "max", "min", "sd", "count", "readings_per_day",
                                                 "days_without_glucose", "hypo_count"};
const std::vector<const char*> kSpreadFigures = {"mean", "max", "min", "sd", "readings_per_day"};
// The fifth band gets a name of its own because the names become parts of keys; a second "night"
// would give two figures the same key.
const char* const kBandRowNames[5] = {"night", "morning", "midday", "evening", "night_again"};

void writePeriod(const ReportSource& source, const FigureOptions& o, FigureWriter& out) {
  const float meal[4] = {display(source, o.meal[0]), display(source, o.meal[1]), display(source, o.meal[2]),
                         display(source, o.meal[3])};
  // All seven limits go in already converted. The input section below writes them back from the
  // statistics object, not from the options, so the output shows the limits in the unit the
  // figures were computed with.
  const CPeriodStatistics s(source, display(source, o.targetLow), display(source, o.targetHigh),
                            display(source, o.hypo), meal[0], meal[1], meal[2], meal[3], o.start, o.end, o.today);
  out.Section("input");
  out.AddText("serial", FieldText(source.record().serial));
  out.AddText("unit", source.table().glucoseUnitFlag != 0 ? "mg/dL" : "mmol/L");
  out.AddText("start", isoDate(o.start));
  out.AddText("end", isoDate(o.end));
  out.AddText("today", isoDate(o.today));
  out.Add("target_low", s.targetLow);
  out.Add("target_high", s.targetHigh);
  out.Add("hypo_threshold", s.hypoThreshold);
  out.Add("before_meal_low", s.beforeMealLow);
  out.Add("before_meal_high", s.beforeMealHigh);
  out.Add("after_meal_low", s.afterMealLow);
  out.Add("after_meal_high", s.afterMealHigh);
  out.Add("carb_unit", source.table().carbUnitFlag);
  out.Add("insulin_mode", source.table().insulinMode);

  out.Section("period");
  // Fifteen names for columns 0 to 14 of row 0. The mean and the deviation each stand in two
  // columns, and the "_again" names keep both visible under separate keys, so a difference between
  // the two would show.
  addAll(out, "", {"above_percent", "within_percent", "below_percent", "half_mean", "sd", "mean", "mean_again",
                   "max", "min", "sd_again", "count", "readings_per_day", "days_without_glucose", "hypo_count",
                   "ketone_count"},
         s.rows[0]);
  out.Add("above_count", s.aboveCount);
  out.Add("below_count", s.belowCount);
  out.Add("in_range_count", s.inRangeCount);
  out.Add("period_days", s.periodDays);
  out.Add("glucose_days", s.glucoseDays);
  out.Add("before_meal_count", s.beforeMealCount);
  out.Add("before_meal_in_range", s.beforeMealInRange);
  out.Add("after_meal_count", s.afterMealCount);
  out.Add("after_meal_in_range", s.afterMealInRange);

  out.Section("insulin");
  // Takes columns 0 to 7 of row 6: five daily amounts first, then three percentages.
  addAll(out, "", {"average_daily_total", "meal_insulin_per_day", "correction_per_day", "manual1_per_day",
                   "carbohydrate_per_day", "other_percent", "manual1_percent", "correction_percent"},
         s.rows[6]);
  out.Add("therapy_days", s.therapyDays);
  out.Add("no_therapy_days", s.noTherapyDays);
  out.Add("meal_part_days", s.mealPartDays);
  out.Add("correction_part_days", s.correctionPartDays);
  out.Add("manual1_days", s.manual1Days);
  out.Add("carbohydrate_days", s.carbDays);
  out.Add("adjust_count", s.adjustCount);

  out.Section("ninety_days");
  // Row 3 holds one mean per window in columns 0 to 5, while rows 4 and 5 hold the full set of
  // figures for the last 30 and the last 90 days.
  for (int k = 0; k < 6; ++k) out.Add("window_" + std::to_string(k) + "_mean", s.rows[3][k]);
  addAll(out, "last30_", kWindowFigures, s.rows[4]);
  addAll(out, "last90_", kWindowFigures, s.rows[5]);
  out.Add("glucose_days_30", s.glucoseDays30);
  out.Add("glucose_days_90", s.glucoseDays90);

  out.Section("axes");
  for (int r = 1; r <= 2; ++r)
    for (int k = 0; k < 3; ++k) out.Add("row" + std::to_string(r) + "_" + std::to_string(k), s.rows[r][k]);
}

void writeTimeOfDay(const ReportSource& source, const FigureOptions& o, FigureWriter& out) {
  // Built separately from the period statistics, with the same converted limits and the same
  // dates, so both sets of figures describe one period.
  CTransformerData d(source, display(source, o.targetLow), display(source, o.targetHigh), display(source, o.hypo),
                     o.start, o.end);
  out.Section("time_of_day");
  addAll(out, "all_", kSpreadFigures, d.rows[2]);
  out.Add("all_count", static_cast<double>(d.allValues.size()));
  out.Add("glucose_days", d.glucoseDays);
  for (int s = 0; s < kSlotCount; ++s) {
    const std::string slot = "slot" + std::to_string(s) + "_";
    // The layout turns here: row 2 has the five spread figures side by side, but for the slots
    // each figure has its own row and the slot is the column. The maximum of slot 2 is thus
    // rows[4][2], as f is 1 and s is 2.
    for (int f = 0; f < 5; ++f) out.Add(slot + kSpreadFigures[f], d.rows[3 + f][s]);
    out.Add(slot + "count", static_cast<double>(d.slotValues[s].size()));
  }
  out.Add("carbohydrate_per_day", d.rows[8][0]);
  out.Add("manual1_per_day", d.rows[9][0]);
  out.Add("meal_insulin_per_day", d.rows[9][1]);
  out.Add("correction_per_day", d.rows[9][2]);
  out.Add("total_per_day", d.rows[9][3]);
  out.Add("manual1_percent", d.rows[10][0]);
  out.Add("other_percent", d.rows[10][1]);
  out.Add("correction_percent", d.rows[10][2]);
  const char* const perBand[] = {"manual1", "meal_insulin", "correction", "total"};
  const char* const settings[] = {"ratio", "target", "target_high", "correction_factor"};
  // Carbohydrate has its per-day figure in column 0 of row 8, which moves the bands to columns 1
  // to 5. The rows from 11 on start with the first band in column 0, so the morning (k = 1) is
  // rows[8][2] but rows[11][1].
  for (int k = 0; k < 5; ++k) {
    const std::string band = std::string(kBandRowNames[k]) + "_";
    out.Add(band + "carbohydrate_per_entry", d.rows[8][k + 1]);
    // Rows 11 to 14 follow the order of perBand, and rows 15 to 18 that of settings.
    for (int r = 0; r < 4; ++r) out.Add(band + perBand[r] + "_per_entry", d.rows[11 + r][k]);
    for (int r = 0; r < 4; ++r) out.Add(band + settings[r], d.rows[15 + r][k]);
  }
  // The three calls append to one list, so their order decides the number each line gets. How many
  // lines there are depends on the data, and a key such as "line4" names a position, not a
  // particular rule.
  std::vector<std::string> lines;
  d.AppendGlucosePointLines(lines);
  d.AppendRuleLines(lines);
  d.AppendRule6Notes(lines);
  out.Section("observations");
  for (size_t i = 0; i < lines.size(); ++i) out.AddText("line" + std::to_string(i), lines[i]);
}

}  // namespace

void WriteStatisticsFigures(const ReportSource& source, const FigureOptions& options, FigureWriter& out) {
  writePeriod(source, options, out);
  writeTimeOfDay(source, options, out);
}

void WriteModalDayFigures(const ReportSource& source, const FigureOptions& o, FigureWriter& out) {
  const float low = display(source, o.targetLow), high = display(source, o.targetHigh);
  const CTransformerData d(source, low, high, display(source, o.hypo), o.start, o.end);
  // Setup, texts and points build on each other: the setup takes the converted limits, and the
  // texts need both the data and the setup.
  const MODAL_DAY_SETUP setup = ModalDaySetup(source, o.legacy, low, high);
  const MODAL_DAY_TEXTS t = BuildModalDayTexts(d, setup);
  const MODAL_DAY_POINTS points = CollectModalDayPoints(d);

  out.Section("input");
  out.AddText("serial", FieldText(source.record().serial));
  out.AddText("unit", setup.unitCaption);
  out.AddText("start", isoDate(o.start));
  out.AddText("end", isoDate(o.end));
  out.Add("target_low", setup.targetLow);
  out.Add("target_high", setup.targetHigh);
  out.Add("calculator_on", setup.calculatorOn ? 1 : 0);
  out.Add("insulin_mode", setup.insulinMode);
  out.Add("carb_decimals", setup.carbDecimals);
  out.Add("legacy_meter", setup.legacyMeter ? 1 : 0);

  out.Section("graph");
  out.Add("points", static_cast<double>(points.x.size()));
  out.Add("scale_max", d.rows[0][1]);
  // The band counts as drawn only when it is at least 5 wide in the display unit: a width of 110
  // gives 1, a width of 4.1 gives 0.
  out.Add("target_band", setup.targetHigh - setup.targetLow >= 5 ? 1 : 0);
  for (int s = 0; s < kSlotCount; ++s) out.Add("slot" + std::to_string(s) + "_mean", points.means[s]);

  out.Section("table");
  for (int s = 0; s < kSlotCount; ++s) out.AddText("hour" + std::to_string(s), t.hours[s]);
  for (int b = 0; b < kModalDayBands; ++b) out.AddText("band" + std::to_string(b), t.bandNames[b]);
  out.AddText("heading", t.heading);
  const char* const statistics[kModalDayStatistics] = {"mean", "max", "min", "sd", "readings_per_day"};
  // Indexed by the numeric value of ModalDayFill, so the order must match the enum. The empty
  // first entry is a placeholder, since kNone is filtered out before the lookup.
  const char* const fills[] = {"", "above", "below"};
  out.AddText("label_glucose", t.statisticLabels[0]);
  for (int k = 0; k < kModalDayStatistics; ++k) {
    // Label 0 is the glucose caption written above, so the label of statistic k is found at k + 1.
    out.AddText(std::string("label_") + statistics[k], t.statisticLabels[k + 1]);
    out.AddText(std::string("overall_") + statistics[k], t.overall[k]);
    for (int s = 0; s < kSlotCount; ++s) {
      const std::string key = std::string(statistics[k]) + "_slot" + std::to_string(s);
      out.AddText(key, t.statistics[k][s]);
      // Testing k < 3 first means that fills is indexed for the mean, maximum and minimum alone. A
      // cell without a fill gets no "_fill" key at all, not an empty one.
      if (k < 3 && t.fills[k][s] != ModalDayFill::kNone) out.AddText(key + "_fill", fills[static_cast<int>(t.fills[k][s])]);
    }
  }

  out.Section("bands");
  // Writes one cell per band with the band's name at the end of the key, for example
  // "carbohydrate_midday".
  auto bandRow = [&out](const std::string& name, const std::array<std::string, kModalDayBands>& cells) {
    for (int b = 0; b < kModalDayBands; ++b) out.AddText(name + "_" + kBandRowNames[b], cells[b]);
  };
  // Rows the page does not have are left out of the output, so a reader of the figures must expect
  // these keys to be absent.
  if (t.carbRow) {
    out.AddText("carbohydrate_label", t.carbLabel);
    bandRow("carbohydrate", t.carbohydrate);
    out.AddText("carbohydrate_total", t.carbTotal);
  }
  if (!setup.legacyMeter) out.AddText("insulin_heading", t.insulinHeading);
  // The number of rows depends on the meter's setup. The labels and totals are read with the same
  // index and must therefore have an entry for each row.
  for (size_t r = 0; r < t.insulin.size(); ++r) {
    const std::string row = "insulin" + std::to_string(r);
    out.AddText(row + "_label", t.insulinLabels[r]);
    bandRow(row, t.insulin[r]);
    out.AddText(row + "_per_day", t.insulinTotals[r][0]);
    out.AddText(row + "_percent", t.insulinTotals[r][1]);
  }
  if (!t.settingsHeading.empty()) out.AddText("settings_heading", t.settingsHeading);
  for (size_t r = 0; r < t.settings.size(); ++r) {
    const std::string row = "setting" + std::to_string(r);
    out.AddText(row + "_label", t.settingsLabels[r]);
    bandRow(row, t.settings[r]);
  }

  out.Section("legend");
  out.AddText("target", t.legendTarget);
}

void WriteMealFigures(const ReportSource& source, const FigureOptions& o, FigureWriter& out) {
  const char* const windows[kMealWindowCount] = {"breakfast", "lunch", "dinner"};
  // Eleven names in the column order of a day row: the reading before the meal, the amounts, then
  // three pairs of offset and glucose after it. The loop below takes its length from this list.
  const char* const dayFigures[] = {"pre_offset", "pre_glucose", "carbohydrate", "meal_insulin", "balance_insulin",
                                    "offset1",    "glucose1",    "offset2",      "glucose2",     "offset3",
                                    "glucose3"};
  const char* const summary[] = {"mean_pre_glucose", "mean_carbohydrate", "mean_meal_insulin", "mean_balance_insulin",
                                 "mean_after_glucose"};
  out.Section("input");
  out.AddText("serial", FieldText(source.record().serial));
  out.AddText("unit", source.table().glucoseUnitFlag != 0 ? "mg/dL" : "mmol/L");
  out.AddText("start", isoDate(o.start));
  out.AddText("end", isoDate(o.end));
  out.Add("insulin_mode", source.table().insulinMode);
  out.Add("carb_unit", source.table().carbUnitFlag);
  out.Add("legacy", o.legacy ? 1 : 0);
  int pages = 1;
  for (int w = 0; w < kMealWindowCount; ++w) {
    const CMealWindowData d(source, kMealWindowStart[w], kMealWindowEnd[w], o.start, o.end);
    // One window is enough for the page count, because the day list holds every date with a
    // result, whichever window is asked for.
    if (w == 0) pages = MealEventPageCount(d.dayCount);
    out.Section(windows[w]);
    out.Add("day_count", d.dayCount);
    out.Add("skipped_entries", d.skippedEntries);
    for (int i = 0; i < d.dayCount; ++i) {
      const std::string key = "day" + std::to_string(i) + "_";
      out.AddText(key + "date", isoDate(d.days[static_cast<size_t>(i)]));
      for (size_t c = 0; c < std::size(dayFigures); ++c) out.Add(key + dayFigures[c], d.Day(i)[c]);
    }
    for (size_t c = 0; c < std::size(summary); ++c) out.Add(summary[c], d.Summary()[c]);
    // Only this one column of the average curve is written.
    out.Add("curve_mean_after_offset", d.AverageCurve()[2]);
  }
  out.Section("pages");
  out.Add("table_pages", pages);
  // A meter of mode 3 or 4 gets no meal-event report.
  out.Add("pages", o.legacy ? 0 : pages);
}

void WriteDayFigures(const std::shared_ptr<const ReportSource>& source, const FigureOptions& o, FigureWriter& out) {
  // Not const, because CollectDay changes it for each day in the loop below. The page counts per
  // day are taken first and later read by the same day index.
  CDailyStatisticsData data(source, o.start, o.end);
  const std::vector<int> pages = DailyStatisticsPagesPerDay(data);
  out.Section("daily_statistics");
  out.AddText("start", isoDate(o.start));
  out.AddText("end", isoDate(o.end));
  out.Add("day_count", data.dayCount);
  out.Add("pages", DailyStatisticsPageCount(pages, o.legacy));
  for (int d = 0; d < data.dayCount; ++d) {
    const DayEntry& e = data.days[d];
    DATE_RECORD day;
    day.month = e.month;
    day.day = e.day;
    day.year = e.year;
    // Loads this day's points into the shared data object. PointCount and dayPoints describe the
    // day collected last, so they must be read after this call and before the next one.
    data.CollectDay(MakeDateRecord(day));
    const std::string key = "day" + std::to_string(d) + "_";
    out.AddText(key + "date", isoDate(day));
    out.Add(key + "points", data.PointCount());
    out.Add(key + "pages", pages[d]);
    // The day's totals follow directly after its points. With 5 points, these take the rows
    // kDayPointFirstRow to kDayPointFirstRow + 4, and the mean is in the row at + 5.
    out.Add(key + "glucose_mean", data.dayPoints[kDayPointFirstRow + data.PointCount()][0]);
  }
  out.Add("moderate_ketone_seen", data.moderateKetoneSeen);
  out.Add("high_ketone_seen", data.highKetoneSeen);

  const CLogBookData logbook(*source, o.start, o.end);
  out.Section("logbook");
  out.Add("day_count", logbook.dayCount);
  int weeks = 0;
  // newWeek is 1 on the entry that opens a week and 0 otherwise, so the sum is the number of
  // weeks.
  for (const LogBookDayEntry& e : logbook.dayEntries) weeks += e.newWeek;
  out.Add("weeks", weeks);
  out.Add("pages", LogBookPageCount(logbook, o.legacy));
  // Counted for every meter, whatever o.legacy says, so both page layouts can be compared on the
  // same data.
  const auto legacyPages = CountLegacyLogBookPages(logbook.dayEntries);
  out.Add("legacy_pages", static_cast<double>(legacyPages.size()));
  for (size_t p = 0; p < legacyPages.size(); ++p) out.Add("legacy_page" + std::to_string(p) + "_days", legacyPages[p].days);
  out.Add("hour_values_left_out", logbook.hourValuesLeftOut);
  for (size_t d = 0; d < logbook.dayEntries.size(); ++d) {
    const LogBookDayEntry& e = logbook.dayEntries[d];
    const std::string key = "day" + std::to_string(d) + "_";
    out.AddText(key + "date", isoDate(e.date));
    out.Add(key + "lines", e.lineCount);
    out.Add(key + "new_week", e.newWeek);
    // The total row is looked up by day and section, since days take different numbers of lines.
    out.Add(key + "glucose_mean", logbook.rows[LogBookTotalRow(static_cast<int>(d), kSectionGlucose)][0]);
  }
}

void WriteSettingsFigures(const ReportSource& source, const FigureOptions& o, FigureWriter& out) {
  // The settings a report set of the options would be built with: the
  // custom target range and one meal-event item with the meal targets.
  CReportSettings settings;
  // These targets stay in mg/dL as the options give them; display() is not applied here, unlike in
  // the statistics.
  settings.targets.useCustomTarget = 1;
  settings.targets.customTargetMin = o.targetLow;
  settings.targets.customTargetMax = o.targetHigh;
  settings.items[0] = REPORT_ITEM {kReportMealEvent, static_cast<double>(o.meal[0]), static_cast<double>(o.meal[1]),
                                   static_cast<double>(o.meal[2]), static_cast<double>(o.meal[3])};
  const auto data = BuildSettingsReportData(source.record(), &settings, nullptr);
  const std::vector<std::string> labels = BuildSettingsLabels(*data, source.record());
  out.Section("input");
  out.AddText("serial", FieldText(source.record().serial));
  out.AddText("unit", data->unitCaption);
  out.Add("legacy", o.legacy ? 1 : 0);
  out.Add("sections", data->SectionCount());
  out.Add("rows", static_cast<double>(data->values.size()));
  out.Add("labels", static_cast<double>(labels.size()));

  out.Section("rows");
  // Labels and values are two flat lists walked side by side. A heading uses up a label but no
  // value, so the two positions drift apart by one per section: with sections of 2 and 3 rows, the
  // second heading is label 3, while its first row takes value 2.
  size_t label = 0, value = 0;
  // Gives an empty text past the end, so a list shorter than the row counts shows up as blank
  // cells and not as a read out of bounds.
  const auto labelAt = [&labels](size_t i) { return i < labels.size() ? labels[i] : std::string(); };
  for (int k = 0; k < data->SectionCount(); ++k) {
    const std::string section = "section" + std::to_string(k);
    out.AddText(section + "_heading", labelAt(label++));
    for (int r = 0; r < data->rowCounts[static_cast<size_t>(k)]; ++r) {
      const std::string row = section + "_row" + std::to_string(r);
      out.AddText(row + "_label", labelAt(label++));
      out.AddText(row + "_value", value < data->values.size() ? data->values[value] : std::string());
      ++value;
    }
  }

  // The heights as the report measures them, wrapped values included.
  const SETTINGS_SECTION_HEIGHTS heights = MeasureSettingsSections(*data, source.record());
  out.Section("heights");
  for (int k = 0; k < data->SectionCount(); ++k) {
    out.Add("section" + std::to_string(k), heights[static_cast<size_t>(k)]);
    // The page depends on the heights of the sections as a whole, so all are measured before the
    // first page is asked for.
    out.Add("section" + std::to_string(k) + "_page", SettingsPageOfSection(heights, k));
  }

  out.Section("pages");
  const int pages = CountSettingsPages(heights);
  out.Add("table_pages", pages);
  // A meter of mode 3 or 4 gets no meter-settings report.
  out.Add("pages", o.legacy ? 0 : pages);
}
