/*
 * Turns a backup record into the flat list of label and value rows that the restore dialog shows.
 * BuildRestoreSettingsRows appends the sections in display order through Rows, which looks up the
 * language texts and formats glucose in the backup's own unit. The calculator section is governed
 * by the connected meter's record instead, and that record may be changed on the way. Counts,
 * indexes and several values from the backup are clamped or range-checked, so an odd value gives a
 * substitute text, a blank or a neighbouring entry instead of a read outside an array.
 */
#include "app/backup/restore_settings_list.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <optional>

#include "shell/app_config.h"
#include "shell/checked_format.h"
#include "shell/dates.h"
#include "shell/glucose_units.h"
#include "shell/text_convert.h"
#include "shell/text_date_utils.h"

namespace {

constexpr int kTextOn = 1203;
constexpr int kTextOff = 1201;
constexpr int kTextCalculatorNotRestored = 2763;
constexpr int kTextCalculatorSwitchedOff = 2840;
// Indexed by period minus one: the setting arrays keep periods 1 to 4 in entries 1 to 4, and entry
// 0 holds the value used when there is no split.
constexpr int kPeriodLabels[4] = {1186, 1183, 1100, 1193};

std::string text(int id) { return GetLocalizedString(id); }
std::string onOff(bool on) { return text(on ? kTextOn : kTextOff); }

// A language text used as a format (English when a translation does not fit).
std::string formatText(int id, const char* english, const std::vector<FormatArg>& args) {
  return FormatLanguageText(id, english, args);
}

std::string oneDecimal(double value) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.1f", value);
  return buf;
}

float mmol(int32_t mgdl) { return ConvertMgdlToMmol(static_cast<float>(mgdl)); }

// Appends rows to the caller's vector and formats values by the backup's unit. It holds only
// references, so it must not outlive either.
class Rows {
 public:
  Rows(const DeviceObject& backup, std::vector<RestoreSettingsRow>& out) : b_(backup), out_(out) {}

  // A label of 0 leaves the label cell empty; the second and later notes and reminders use this to
  // continue the row above.
  void row(int label, std::string value) { out_.push_back({label ? text(label) : std::string(), std::move(value)}); }
  void heading(int label, std::string value = {}) { out_.push_back({text(label), std::move(value), true}); }

  // Entry 0 in the label's row, or the four periods below an empty one.
  template <class Format>
  void periods(int label, int32_t perPeriod, Format format) {
    // Adds one row without a split and five with one. The format callback gets the array index, so
    // the arrays behind it need entries 0 to 4.
    if (perPeriod == 0) {
      row(label, format(0));
      return;
    }
    row(label, {});
    for (int p = 1; p <= 4; ++p) row(kPeriodLabels[p - 1], format(p));
  }

  std::string unit() const { return text(mgdl() ? 1180 : 1537); }
  // A unit value other than 1 is shown as mmol/L.
  bool mgdl() const { return b_.glucoseUnit == 1; }
  // The record stores mg/dL in either case. A stored 180 prints as 180, or as 10.0 after the
  // conversion.
  std::string glucose(int32_t v) const {
    return mgdl() ? std::to_string(v) + " " + unit() : oneDecimal(mmol(v)) + " " + unit();
  }
  std::string range(int32_t low, int32_t high) const {
    if (mgdl()) return std::to_string(low) + " - " + std::to_string(high) + " " + unit();
    return oneDecimal(mmol(low)) + " - " + oneDecimal(mmol(high)) + " " + unit();
  }

 private:
  const DeviceObject& b_;
  std::vector<RestoreSettingsRow>& out_;
};

// The mode and the details come from the backup, while onNow comes from the connected meter and
// affects the heading alone.
void insulinCalculatorRows(const DeviceObject& b, bool onNow, Rows& r) {
  const int32_t mode = b.insulinCalcActive;
  // A restore switches the calculator off, whatever the backup held: the
  // heading says so (switched off where the meter has it on now) rather
  // than the backup's state.
  r.heading(1645, text(onNow ? kTextCalculatorSwitchedOff : kTextCalculatorNotRestored));
  // A backup without an active calculator shows the heading and no details.
  if (mode <= 0) return;
  r.row(1642, text(mode == 1 ? 1643 : 1644));
  if (mode == 1) {
    const int labels[3] = {1559, 1566, 1561};
    for (int i = 0; i < 3; ++i) {
      const int32_t v = b.mealSettings[i];
      // Stored in half units: 15 prints as 7.5. A value outside 0 to 100 keeps its label but
      // leaves the value blank.
      r.row(labels[i], v >= 0 && v <= 100 ? oneDecimal(v / 2.0) + " " + text(1576) : std::string());
    }
  } else {
    r.row(1095, text(b.foodUnits == 0 ? 1777 : 1570));
  }
  // Tested again outside the mode branch, so the ratio rows follow foodUnits in mode 1 too, where
  // no row names that choice.
  if (b.foodUnits == 0) {
    r.periods(1560, b.carbRatioPerPeriod,
              [&](int p) { return formatText(1640, "1 unit per %d g", {b.carbRatio[p]}); });
  } else {
    r.row(1639, FormatAmountChoice(b.servingsDefault));
    r.periods(1638, b.servingsRatioPerPeriod, [&](int p) {
      // Also kept in halves, so a stored 3 gives 1.5 units.
      return formatText(1637, "%.1f units per serving", {b.servingsRatio[p] / 2.0});
    });
  }
  r.row(1635, text(b.correctionType == 0 ? 1636 : 1283));
  if (b.correctionType == 0)
    r.periods(1634, b.bgTargetPerPeriod, [&](int p) { return r.glucose(b.bgTarget[p]); });
  else
    r.periods(1634, b.bgTargetRangePerPeriod,
              [&](int p) { return r.range(b.bgTargetRangeLow[p], b.bgTargetRangeHigh[p]); });
  r.periods(1059, b.bgDropPerPeriod, [&](int p) {
    const int32_t v = b.bgDrop[p];
    // The range is checked on the stored mg/dL number, before a conversion to mmol/L. Outside 1 to
    // 99 a fixed text takes the place of the amount.
    if (v < 1 || v > 99) return text(1641);
    return r.mgdl() ? formatText(1633, "1 unit lowers by %d mg/dL", {v})
                    : formatText(1693, "1 unit lowers by %.1f mmol/L", {static_cast<double>(mmol(v))});
  });
  if (mode == 2) {
    const int32_t q = b.iobStatus2;
    std::string active;
    // Counted in quarter hours, so 12 to 32 means 3:00 to 8:00. For example, 14 gives 210 minutes
    // and prints as 3:30; a value outside the range leaves the cell blank.
    if (q >= 12 && q <= 32) {
      char buf[32];
      std::snprintf(buf, sizeof buf, "%d:%02d ", q * 15 / 60, q * 15 % 60);
      active = buf + text(1785);
    }
    r.row(1577, active);
    r.row(1632, text(b.iobStatus1 == 1 ? 1575 : 1567));
  }
}

}  // namespace

std::vector<RestoreSettingsRow> BuildRestoreSettingsRows(const DeviceObject& b, const BACKUP_PATHS& paths,
                                                         DeviceObject& host) {
  std::vector<RestoreSettingsRow> out;
  // Room for every row the list can have: one allocation.
  out.reserve(64 + kNoteOrderCapacity + kReminderCapacity);
  Rows r(b, out);
  r.row(1532, paths.fileName);
  r.row(1533, FormatBackupFileTime(paths));
  r.heading(1188);
  r.row(1105, FieldText(b.ptname1));
  r.row(1182, FieldText(b.ptname3));
  r.row(1150, FieldText(b.ptname2));
  r.row(1210, FieldText(b.ptid));
  r.heading(1272);
  r.row(1051, text(b.clktyp == 0 ? 1007 : 1006));
  r.row(1229, onOff(b.noteSound != 0));
  r.row(1041, onOff(b.buttonSound != 0));
  r.heading(1141, onOff(b.insulinLogOn != 0));
  r.row(1222, text(kTextOn));
  r.row(1158, onOff(b.insulinLogLong != 0));

  // The host's insulinCalcActive is turned into a bool for the heading before the call; only the
  // other branch writes to it.
  if (host.insulinLock2 != 0)
    insulinCalculatorRows(b, host.insulinCalcActive > 0, r);
  else
    host.insulinCalcActive = 0;

  r.heading(1200, onOff(b.notesEnabled != 0));
  // The count comes from the backup, so it is limited to the array's capacity before it drives the
  // loop. The slot numbers are clamped as well: one that is too high shows the last slot's text.
  const int notes = std::clamp(b.noteOrderCount, 0, kNoteOrderCapacity);
  for (int i = 0; i < notes; ++i)
    r.row(i == 0 ? 1534 : 0, FieldText(b.noteTexts[std::clamp(b.noteOrder[i], 0, kNoteSlotCount - 1)]));
  r.heading(1230);
  const int reminders = std::clamp(b.reminderCount, 0, kReminderCapacity);
  for (int i = 0; i < reminders; ++i) r.row(i == 0 ? 1535 : 0, FormatReminderRow(b, i));
  r.heading(1325, onOff(b.targetOn == 1));
  r.row(1380, r.glucose(b.targetLow));
  r.row(1379, r.glucose(b.targetHigh));
  return out;
}

// The index is not checked here, so it must lie within the reminder arrays; the row builder keeps
// to that by clamping its count.
std::string FormatReminderRow(const DeviceObject& d, int i) {
  const int32_t hour = d.reminderHour[i], minute = d.reminderMinute[i], type = d.reminderType[i];
  char clock[16] = "--:--";
  std::string time;
  const bool valid = hour >= 0 && hour <= 23 && minute >= 0 && minute <= 59;
  // Type 3 takes the 24-hour form even on a 12-hour meter, because it shows a duration and not a
  // time of day.
  if (d.clktyp == 0 || type == 3) {
    if (valid) std::snprintf(clock, sizeof clock, "%02d:%02d", hour, minute);
    time = clock;
    if (type == 3) time += " " + text(1848);
  } else {
    // Hours 0 and 12 both show as 12, and 15 shows as 03. The text after the clock then tells the
    // halves of the day apart.
    if (valid) std::snprintf(clock, sizeof clock, "%02d:%02d", hour % 12 == 0 ? 12 : hour % 12, minute);
    time = std::string(clock) + " " + text(hour < 12 ? 1452 : 1453);
  }
  const std::string kind = type == 1 ? text(1204) : type == 2 ? text(1233) : type == 3 ? text(1061) : "";
  const int32_t t = d.reminderTextIndex[i];
  // Text numbers start at 1, so entry t is at t - 1; 0 or a number past the capacity gives no
  // custom text.
  const std::string custom = t >= 1 && t <= kReminderCapacity ? FieldText(d.reminderTexts[t - 1]) : "";
  return onOff(d.reminderState[i] != 0) + " " + time + " " + kind + " " + custom;
}

std::string FormatBackupFileTime(const BACKUP_PATHS& paths) {
  struct stat st {};
  if (::stat(paths.fullPath.c_str(), &st) != 0) return {};
  std::tm local {};
  if (!::localtime_r(&st.st_mtime, &local)) return {};
  char clock[32];
  std::strftime(clock, sizeof clock, "%I:%M:%S %p", &local);
  // The C library counts months from 0 and years from 1900, so tm_mon 0 and tm_year 124 stand for
  // January 2024.
  return FormatLocaleDate(local.tm_mon + 1, local.tm_mday, local.tm_year + 1900) + " " + clock;
}
