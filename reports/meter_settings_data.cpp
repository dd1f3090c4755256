/*
 * Turns a meter record and the report settings into the text rows of the settings report, and
 * works out which page each section falls on. BuildSettingsReportData opens the sections in order
 * through a RowBuilder, which appends every value to one flat list, counts rows per section and
 * leaves flags for the optional rows. BuildSettingsLabels then replays the same order from those
 * flags alone, so the two functions must change together: one row more in either shifts every
 * later label against its value. The page functions work only on section heights, nominal or
 * measured, and always lay the sections out from the first one.
 */
#include "reports/meter_settings_data.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "shell/app_config.h"
#include "shell/checked_format.h"
#include "shell/dates.h"
#include "shell/device_object.h"
#include "shell/glucose_units.h"
#include "shell/report_settings.h"
#include "shell/text_convert.h"
#include "shell/text_date_utils.h"

namespace {

constexpr int kTextOn = 1203, kTextOff = 1201;
constexpr int kTextUnitMgdl = 1180, kTextUnitMmol = 1537;
constexpr int kTextAm = 1452, kTextPm = 1453;
constexpr int kTextUnits = 1576, kTextNotSet = 1641, kTextHours = 1785;
constexpr int kTextCorrectionMgdl = 1633, kTextCorrectionMmol = 1693;
constexpr int kTextGramRatio = 1640, kTextServingRatio = 1637;
// One label per band, in the order of the slots 1 to 4 that the banded rows read.
constexpr int kBandLabels[4] = {1186, 1183, 1100, 1193};
constexpr size_t kUnitCaptionChars = 40;

std::string text(int id) { return GetLocalizedString(id); }
std::string onOff(bool on) { return text(on ? kTextOn : kTextOff); }
// A meter switch that holds 0 (off) or 1 (on); any other byte names no
// setting and shows nothing.
std::string switchText(int32_t value) { return value == 0 || value == 1 ? onOff(value == 1) : std::string(); }

// A number with one decimal.
std::string oneDecimal(double a) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.1f", a);
  return buf;
}

// The value rows, section by section, with the flags the labels need.
class RowBuilder {
 public:
  // Holds references only, so the record and the data must outlive the builder. The unit caption
  // is read when a row is made and must be set before the first glucose row.
  RowBuilder(const DeviceObject& record, SETTINGS_REPORT_DATA& data)
      : r_(record), d_(data), mgdl_(record.glucoseUnit != 0) {}

  // Sections are numbered in the order they are opened, with no fixed number for a topic: on a
  // meter without the calculator the insulin logbook is section 1, otherwise 2. Rows added before
  // the next call count for this section.
  void beginSection() { section_ = next_++; }
  // The list and the count grow together here. Pushing to the values directly would make
  // FirstValueOfSection point at the wrong row.
  void add(std::string value) {
    d_.values.push_back(std::move(value));
    ++d_.rowCounts[static_cast<size_t>(section_)];
  }
  // A section that would end without a row gets one empty value.
  void endSection() {
    if (d_.rowCounts[static_cast<size_t>(section_)] == 0) add({});
  }

  // Glucose values of the record (whole mg/dL) in the display unit.
  std::string glucose(int32_t v) const {
    // The unit has to stand last: the table view cuts a value at its unit text, draws the unit
    // apart in a smaller size and draws nothing that follows it.
    if (mgdl_) return std::to_string(v) + " " + d_.unitCaption;
    return oneDecimal(ConvertMgdlToMmol(static_cast<float>(v))) + " " + d_.unitCaption;
  }
  std::string range(int32_t low, int32_t high) const {
    if (mgdl_) return std::to_string(low) + " - " + std::to_string(high) + " " + d_.unitCaption;
    return oneDecimal(ConvertMgdlToMmol(static_cast<float>(low))) + " - " +
           oneDecimal(ConvertMgdlToMmol(static_cast<float>(high))) + " " + d_.unitCaption;
  }
  // Report-settings values (doubles in mg/dL), truncated to whole mg/dL.
  std::string settingsRange(double low, double high) const {
    // The fraction is dropped, not rounded, before the unit conversion: 179.9 becomes 179.
    const auto whole = [](double v) { return static_cast<int32_t>(std::trunc(v)); };
    return range(whole(low), whole(high));
  }
  std::string correction(int32_t v) const {
    // The limits apply to the stored whole mg/dL value, before conversion, so the same record
    // counts as set or not set in both display units.
    if (v < 1 || v > 99) return text(kTextNotSet);
    if (mgdl_) return FormatLanguageText(kTextCorrectionMgdl, "1 unit lowers by %d mg/dL", {v});
    return FormatLanguageText(kTextCorrectionMmol, "1 unit lowers by %.1f mmol/L",
                              {static_cast<double>(ConvertMgdlToMmol(static_cast<float>(v)))});
  }
  static std::string halfUnits(int32_t a) {
    // The record counts in half units: 7 gives 3.5 and the upper limit 100 gives 50.0. A value out
    // of range still yields an empty string, so its row exists and the labels stay aligned.
    if (a < 0 || a > 100) return {};
    return oneDecimal(a * 0.5) + " " + text(kTextUnits);
  }
  static std::string activeTime(int32_t t) {
    // The time is stored in quarter hours, and 12 to 32 means 3:00 to 8:00. For example 17 is 255
    // minutes, shown as 4:15.
    if (t < 12 || t > 32) return {};
    const int minutes = 15 * t;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%d:%02d ", minutes / 60, minutes % 60);
    return buf + text(kTextHours);
  }

  const DeviceObject& r_;
  SETTINGS_REPORT_DATA& d_;
  const bool mgdl_;

 private:
  int section_ = 0;
  int next_ = 0;
};

bool validClock(int32_t h, int32_t m) { return h >= 0 && h <= 23 && m >= 0 && m <= 59; }

std::string twoDigits(int32_t h, int32_t m) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d:%02d", h, m);
  return buf;
}

// "12:05 AM", "01:07 PM"; empty for a time outside the day.
std::string twelveHour(int32_t h, int32_t m) {
  if (!validClock(h, m)) return {};
  // Midnight and noon both show as 12 and only the suffix tells them apart: hour 0 gives 12 AM, 12
  // gives 12 PM, 13 gives 01 PM.
  const int shown = h == 0 ? 12 : h > 12 ? h - 12 : h;
  return twoDigits(shown, m) + " " + text(h < 12 ? kTextAm : kTextPm);
}

std::string clockText(const DeviceObject& r, int32_t h, int32_t m) {
  // Only the value 1 selects the 12-hour clock; any other value is shown in 24-hour form. An
  // impossible time gives an empty string in both.
  if (r.clktyp == 1) return twelveHour(h, m);
  return validClock(h, m) ? twoDigits(h, m) : std::string();
}

void calculatorRows(RowBuilder& b) {
  const DeviceObject& r = b.r_;
  SETTINGS_REPORT_DATA& d = b.d_;
  const int32_t mode = r.insulinCalcActive;
  b.add(onOff(mode > 0));
  // A mode above 2 still shows the switch as on but adds no further rows. The mode flag then stays
  // 0, which makes the label list stop after the switch as well.
  if (mode <= 0 || mode > 2) return;
  d.calculatorModeShown = mode;
  if (mode == 1) {
    b.add(text(1643));
    for (int i = 0; i < 3; ++i) b.add(RowBuilder::halfUnits(r.mealSettings[i]));
    // This mode has no bands, so it reads slot 0 of the arrays, the same slot that serves the
    // whole day in the other mode.
    b.add(b.range(r.bgTargetRangeLow[0], r.bgTargetRangeHigh[0]));
    b.add(r.correctionSetup == 1 ? b.correction(r.bgDrop[0]) : text(kTextNotSet));
    b.add(RowBuilder::activeTime(r.iobStatus2));
    return;
  }
  b.add(text(1644));
  // Any other food unit gives an empty value here and no ratio rows below; carbUnitShown stays 0,
  // so their labels are left out too.
  b.add(r.foodUnits == 0 ? text(1777) : r.foodUnits == 1 ? text(1570) : std::string());
  // A row for the whole day, or an empty row and one row per band.
  const auto banded = [&b](int32_t perPeriod, int& flag, const auto& value) {
    // Flag 1 means one row from slot 0; flag 2 means five rows, an empty one beside the topic's
    // label and then slots 1 to 4. The label list adds the four band labels only for 2.
    flag = perPeriod == 0 ? 1 : 2;
    if (perPeriod == 0) {
      b.add(value(0));
      return;
    }
    b.add({});
    for (int p = 1; p <= 4; ++p) b.add(value(p));
  };
  if (r.foodUnits == 0) {
    d.carbUnitShown = 1;
    banded(r.carbRatioPerPeriod, d.gramRatioBanded, [&r](int p) {
      return FormatLanguageText(kTextGramRatio, "1 unit per %d g", {r.carbRatio[p]});
    });
  } else if (r.foodUnits == 1) {
    d.carbUnitShown = 2;
    b.add(FormatAmountChoice(r.servingsDefault));
    banded(r.servingsRatioPerPeriod, d.portionRatioBanded, [&r](int p) {
      // Serving ratios are stored in half units: 3 is shown as 1.5.
      return FormatLanguageText(kTextServingRatio, "%.1f units per serving", {r.servingsRatio[p] / 2.0});
    });
  }
  // Type 0 has a single target value, any other type a low and a high one. Both share targetBanded
  // and the same label, since only one of the branches runs.
  b.add(text(r.correctionType == 0 ? 1636 : 1283));
  if (r.correctionType == 0)
    banded(r.bgTargetPerPeriod, d.targetBanded, [&b, &r](int p) { return b.glucose(r.bgTarget[p]); });
  else
    banded(r.bgTargetRangePerPeriod, d.targetBanded,
           [&b, &r](int p) { return b.range(r.bgTargetRangeLow[p], r.bgTargetRangeHigh[p]); });
  banded(r.bgDropPerPeriod, d.correctionBanded, [&b, &r](int p) { return b.correction(r.bgDrop[p]); });
  b.add(RowBuilder::activeTime(r.iobStatus2));
  b.add(text(r.iobStatus1 == 1 ? 1575 : 1567));
}

// One reminder line, or none for a reminder of another type.
bool reminderLine(const DeviceObject& r, int i, std::string& line) {
  const int32_t type = r.reminderType[i];
  // The caller adds no row and does not count the reminder when this returns false, so
  // reminderRows matches the lines really listed.
  if (type < 1 || type > 3) return false;
  const int typeText = type == 1 ? 1204 : type == 2 ? 1233 : 1061;
  const int32_t h = r.reminderHour[i], m = r.reminderMinute[i];
  // Type 3 keeps the 24-hour form even when the meter runs on a 12-hour clock; the other types
  // follow the clock setting.
  const std::string time =
      type == 3 ? (validClock(h, m) ? twoDigits(h, m) + " Hrs" : std::string()) : clockText(r, h, m);
  // Indexes 10 to 12 name the meter's standard texts; 1 to 9 its own texts
  // in slots 0 to 8. Any other index names no text.
  const int32_t index = r.reminderTextIndex[i];
  std::string reminderText;
  if (index >= 10 && index <= 12)
    reminderText = text(1582 + index - 10);
  else if (index >= 1 && index <= kReminderCapacity)
    reminderText = FieldText(r.reminderTexts[index - 1]);
  line = onOff(r.reminderState[i] != 0) + " - " + time + " - " + text(typeText) + " - " + reminderText;
  return true;
}

// The meal ranges of the first meal-event item of the settings in use,
// else of the saved settings, else the configured ones.
std::array<double, 4> mealRanges(const CReportSettings* settings, const CReportSettings* saved) {
  for (const CReportSettings* s : {settings, saved})
    if (s)
      if (const REPORT_ITEM* item = FindReportItem6114(s->items)) return MealTargetsOf(item);
  return MealTargetsOf(nullptr);
}

}  // namespace

int SETTINGS_REPORT_DATA::SectionCount() const {
  // Stopping at the first empty count is enough because sections fill the array from the start
  // without holes and each one opened ends with at least one row.
  int n = 0;
  while (n < kSettingsSectionCapacity && rowCounts[static_cast<size_t>(n)] > 0) ++n;
  return n;
}

int SETTINGS_REPORT_DATA::FirstValueOfSection(int section) const {
  // With row counts 2, 1 and 4, section 2 starts at value 3. Its heading label is at 3 + 2 = 5,
  // because each earlier section also has one heading; the table view finds its labels this way.
  int sum = 0;
  for (int k = 0; k < section && k < kSettingsSectionCapacity; ++k) sum += rowCounts[static_cast<size_t>(k)];
  return sum;
}

std::unique_ptr<SETTINGS_REPORT_DATA> BuildSettingsReportData(const DeviceObject& r, const CReportSettings* settings,
                                                              const CReportSettings* saved) {
  auto data = std::make_unique<SETTINGS_REPORT_DATA>();
  SETTINGS_REPORT_DATA& d = *data;
  // Set before any row is built, since the glucose rows append this caption.
  d.unitCaption = Utf8Prefix(text(r.glucoseUnit != 0 ? kTextUnitMgdl : kTextUnitMmol), kUnitCaptionChars);
  RowBuilder b(r, d);

  b.beginSection();  // profile
  // First, middle and last name (the record holds the middle initial in
  // its third field), the empty ones left out.
  std::string name;
  for (const std::string& part : {FieldText(r.ptname1), FieldText(r.ptname3), FieldText(r.ptname2)})
    if (!part.empty()) name += (name.empty() ? "" : " ") + part;
  // Added even when all name parts are empty, because the label for it is always written.
  b.add(name);
  b.add(FieldText(r.ptid));

  // The calculator section only for a meter with the calculator; without
  // it the calculator counts as off (the record itself is not changed).
  d.calculatorSection = r.insulinLock2 != 0;
  if (d.calculatorSection) {
    b.beginSection();
    calculatorRows(b);
  }

  b.beginSection();  // insulin logbook
  const bool logOn = r.insulinLogOn == 1;
  d.insulinLogShown = logOn ? 1 : 2;
  b.add(onOff(logOn));
  if (logOn) {
    b.add(text(1222));
    if (r.insulinLogLong == 1) {
      d.longActingShown = 1;
      b.add(text(1158));
    }
  }

  b.beginSection();  // notes
  const bool notesOn = r.notesEnabled == 1;
  b.add(onOff(notesOn));
  if (notesOn) {
    d.notesShown = 1;
    // The count comes from the meter; the record holds at most this many.
    const int count = std::clamp(r.noteOrderCount, 0, kNoteSlotCount);
    std::vector<std::string> notes;
    // Blank slots are skipped, so fewer notes than the meter's count may be listed.
    for (int i = 0; i < count; ++i)
      if (r.noteTexts[i][0] != '\0') notes.push_back(Utf8Prefix(FieldText(r.noteTexts[i]), kSettingsNoteChars));
    // Taken before the placeholder is added, so it is 0 when the placeholder is the only row. The
    // labels still match, because they add empty ones only from the second note on.
    d.noteRows = static_cast<int>(notes.size());
    if (notes.empty()) notes.push_back(text(1198));
    for (std::string& note : notes) b.add(std::move(note));
  }

  b.beginSection();  // reminders
  const int reminders = std::clamp(r.reminderCount, 0, kReminderCapacity);
  for (int i = 0; i < reminders; ++i) {
    std::string line;
    if (reminderLine(r, i, line)) {
      b.add(std::move(line));
      ++d.reminderRows;
    }
  }
  // With no reminder listed the section still needs one value: its row label is always written,
  // and a count of 0 would end SectionCount early.
  b.endSection();

  b.beginSection();  // the meter's target range (weekly pattern)
  b.add(switchText(r.targetOn));
  if (r.targetOn == 1) {
    d.meterTargetShown = 1;
    b.add(b.range(r.targetLow, r.targetHigh));
  }

  b.beginSection();  // dose increment
  b.add(r.doseIncrement == 0 ? text(1441) : r.doseIncrement == 1 ? text(1440) : std::string());

  b.beginSection();  // meter
  std::string when;
  // The record keeps a two-digit year, so 24 becomes 2024. A date outside these limits is left out
  // and the row shows the time alone.
  if (r.month >= 1 && r.month <= 12 && r.day >= 1 && r.day <= 31 && r.year >= 0 && r.year <= 99) {
    DATE_RECORD date;
    date.month = r.month;
    date.day = r.day;
    date.year = 2000 + r.year;
    when = MakeDateRecord(date).FormatDate(1, true);
  }
  const std::string time = clockText(r, r.hour, r.minute);
  b.add(when.empty() || time.empty() ? when + time : when + " " + time);
  b.add(text(r.clktyp == 1 ? 1006 : 1007));
  // The language number itself is the configuration key under which the name is looked up; a
  // number out of range gives an empty row.
  b.add(r.lang >= 0 && r.lang < kLanguageCapacity ? GetAppConfigValue(std::to_string(r.lang)) : std::string());
  b.add(switchText(r.noteSound));
  b.add(switchText(r.buttonSound));

  b.beginSection();  // targets
  // The meter's own range is used only when the settings ask for no custom target and the meter's
  // target is not 0. With settings present, every other case shows the custom limits; without
  // settings the row is empty.
  if (settings && settings->targets.useCustomTarget == 0 && r.targetOn != 0)
    b.add(b.range(r.targetLow, r.targetHigh));
  else if (settings)
    b.add(b.settingsRange(settings->targets.customTargetMin, settings->targets.customTargetMax));
  else
    b.add({});
  // Two low and high pairs: elements 0 and 1 fill the first row, 2 and 3 the second.
  const std::array<double, 4> meal = mealRanges(settings, saved);
  b.add(b.settingsRange(meal[0], meal[1]));
  b.add(b.settingsRange(meal[2], meal[3]));
  return data;
}

std::vector<std::string> BuildSettingsLabels(const SETTINGS_REPORT_DATA& d, const DeviceObject&) {
  std::vector<std::string> labels;
  const auto add = [&labels](std::initializer_list<int> ids) {
    // Id 0 stands for an empty label, for a row that continues the one above.
    for (int id : ids) labels.push_back(id ? text(id) : std::string());
  };
  const auto bands = [&add](bool on) {
    if (on) add({kBandLabels[0], kBandLabels[1], kBandLabels[2], kBandLabels[3]});
  };
  // The first id of a section is its heading and has no value; the others pair with the section's
  // rows, here two.
  add({1219, 1375, 1210});
  if (d.calculatorSection) {
    add({1645, 1646});
    if (d.calculatorModeShown == 1) {
      add({1642, 1559, 1566, 1561, 1634, 1059, 1577});
    } else if (d.calculatorModeShown == 2) {
      add({1642, 1095});
      if (d.carbUnitShown == 1) {
        add({1560});
        bands(d.gramRatioBanded == 2);
      } else if (d.carbUnitShown == 2) {
        add({1639, 1638});
        bands(d.portionRatioBanded == 2);
      }
      add({1635, 1634});
      bands(d.targetBanded == 2);
      add({1059});
      bands(d.correctionBanded == 2);
      add({1577, 1632});
    }
  }
  add({1682, 1631});
  if (d.insulinLogShown == 1) {
    add({1683});
    if (d.longActingShown == 1) add({0});
  }
  add({1684, 1629});
  if (d.notesShown == 1) {
    add({1685});
    // Starts at 1 because the first note has the label just added: three notes get that label and
    // two empty ones.
    for (int i = 1; i < d.noteRows; ++i) add({0});
  }
  add({1230, 1686});
  for (int i = 1; i < d.reminderRows; ++i) add({0});
  add({1687, 1626});
  if (d.meterTargetShown == 1) add({1625});
  add({1688, 1630});
  add({1628, 1376, 1051, 1148, 1229, 1041});
  add({1627, 1357, 1544, 1545});
  return labels;
}

SETTINGS_SECTION_HEIGHTS NominalSettingsSectionHeights(const SETTINGS_REPORT_DATA& d) {
  SETTINGS_SECTION_HEIGHTS heights {};
  for (int k = 0; k < kSettingsSectionCapacity; ++k) {
    // Two rows make the first section 120 + 60 = 180 high; three rows make a later one 38 + 90 =
    // 128.
    const int rows = d.rowCounts[static_cast<size_t>(k)];
    if (rows > 0)
      heights[static_cast<size_t>(k)] =
          (k == 0 ? kSettingsFirstSectionExtra : kSettingsSectionExtra) + kSettingsRowHeight * rows;
  }
  return heights;
}

int SettingsPageOfSection(const SETTINGS_SECTION_HEIGHTS& heights, int section, double pageHeight) {
  int pages = 1;
  double p = kSettingsFirstRowPosition;
  for (int k = 0; k <= section && k < kSettingsSectionCapacity; ++k) {
    const double h = heights[static_cast<size_t>(k)];
    // An empty section takes no space, not even the gap, and so shares the page of the section
    // before it.
    if (!(h > 0)) continue;
    p = std::trunc(p + h + kSettingsSectionGap);
    // The gap counts in the fit test, and landing exactly on the page height already moves the
    // section on. With heights 180, 500 and 450 the position goes 82, 267, 772, then 1227, past
    // 1200, so the third section opens page 2 and the position becomes 532.
    if (p >= pageHeight) {
      ++pages;
      p = std::trunc(h + kSettingsFirstRowPosition);
    }
  }
  return pages;
}

int CountSettingsPages(const SETTINGS_SECTION_HEIGHTS& heights, double pageHeight) {
  // Empty slots at the end add nothing, so the last slot's page is the page of the last section
  // with rows.
  return SettingsPageOfSection(heights, kSettingsSectionCapacity - 1, pageHeight);
}

SETTINGS_PAGE_SECTIONS FindSettingsPageSections(const SETTINGS_SECTION_HEIGHTS& heights, int page,
                                                double pageHeight) {
  SETTINGS_PAGE_SECTIONS s;
  for (int k = 0; k < kSettingsSectionCapacity; ++k) {
    const int p = SettingsPageOfSection(heights, k, pageHeight);
    if (s.first < 0 && p == page) s.first = k;
    // Page numbers never fall from one section to the next, so the first section beyond the page
    // ends the search.
    if (p > page) {
      s.last = k - 1;
      return s;
    }
  }
  // Reached for the last page, where the empty slots at the end are included, and for a page past
  // the end, where first is still -1. Callers must test first before using last.
  s.last = kSettingsSectionCapacity - 1;
  return s;
}
