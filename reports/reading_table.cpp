#include "reports/reading_table.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "shell/glucose_units.h"
#include "shell/text_convert.h"

namespace {

void swapEntries(ReportReadingTable& t, int a, int b) {
  std::swap(t.entries[a], t.entries[b]);
  std::swap(t.sortKey[a], t.sortKey[b]);
}

// The time key, computed in float from the float columns as the table's
// order has always been decided (above about 2031 the key's float product
// is no longer exact; the order stays the one this arithmetic gives).
int32_t timeKey(const ReportReading& e) {
  const float key = (((e.year * 12.0f + e.month) * 31.0f + e.day) * 24.0f + e.hour) * 60.0f + e.minute;
  return TruncToInt(key);
}

}  // namespace

int TruncToInt(float value) {
  if (!(value > static_cast<float>(INT_MIN))) return value != value ? 0 : INT_MIN;  // NaN gives 0
  if (!(value < static_cast<float>(INT_MAX))) return INT_MAX;
  return static_cast<int>(value);
}

bool PassesEntryFilter(const ReportReading& e) {
  if (e.kind > 3) return false;
  return !(e.kind <= 2 && e.day == 0);
}

DATE_RECORD EntryDate(const ReportReading& e) {
  DATE_RECORD d;
  const int year = TruncToInt(e.year);
  d.year = year > 0 ? year + 2000 : year;
  d.month = TruncToInt(e.month);
  d.day = TruncToInt(e.day);
  return d;
}

int EntryMinuteOfDay(const ReportReading& e) { return TruncToInt(e.hour) * 60 + TruncToInt(e.minute); }

std::string ReportReadingTable::NoteText(int i, int bit) const {
  if (i < 0 || i >= kReportEntries || bit < 0 || bit >= kNoteTableTexts) return {};
  const float table = entries[i].noteTable;
  if (!(table >= 0 && table < kNoteTableCount)) return {};
  return FieldText(noteTexts[static_cast<int>(table)][bit]);
}

void LoadReportReadingTable(const DeviceObject& record, ReportReadingTable& t) {
  // 1. The three words.
  t.glucoseUnitFlag = record.glucoseUnit;
  t.carbUnitFlag = record.foodUnits;
  t.insulinMode = record.insulinCalcActive;
  const bool insulinFeature = record.insulinLock2 != 0;

  for (int k = 0; k < kReportEntries; ++k)
    t.glucoseMmol[k] = ConvertMgdlToMmol(static_cast<float>(record.resultColumns[kColGlucose][k]));

  // 2 to 8. Entry i from result 1013 - i.
  for (int i = 0; i < kReportEntries; ++i) {
    const int s = kReportEntries - 1 - i;
    auto col = [&record, s](int c) { return static_cast<float>(record.resultColumns[c][s]); };
    auto insulinCol = [&](int c) { return insulinFeature ? col(c) : 0.0f; };
    ReportReading& e = t.entries[i];
    e.kind = col(0);
    e.testType = col(8);
    e.manualType = col(25);
    e.day = col(3);
    e.month = col(2);
    e.year = col(4);
    e.hour = col(5);
    e.minute = col(6);
    const bool excluded = record.resultColumns[12][s] != 0;
    e.glucose = excluded ? 0.0f : (t.glucoseUnitFlag != 0 ? col(13) : t.glucoseMmol[s]);
    e.ketone = excluded ? 0.0f : col(14);
    e.carbohydrate = 0;
    if (record.insulinCalcActive == 2 && insulinFeature) {
      if (t.carbUnitFlag == 0) e.carbohydrate = col(24);
      else if (t.carbUnitFlag == 1) e.carbohydrate = record.resultColumns[17][s] == 1 ? col(18) : 0.0f;
    }
    e.dosePartA = col(22);
    const int32_t partB = record.resultColumns[19][s];
    e.dosePartB = insulinFeature && partB >= -100 && partB <= 100 ? static_cast<float>(partB) : 0.0f;
    e.manualAmount1 = col(26);
    e.dosePartAAdjust = insulinCol(20);
    e.mealMarker = col(11);
    e.dosePartBOffset = insulinCol(23);
    e.noteBits = col(15);
    e.noteTable = col(16);
    e.manualAmount0 = col(27);
    e.kind3Amount = col(33);
    e.doseTotal = col(21);
  }
  std::memcpy(t.noteTexts, record.noteTableTexts, sizeof t.noteTexts);

  // 9. Time keys; empty entries get 0 and sort first.
  for (int i = 0; i < kReportEntries; ++i) t.sortKey[i] = timeKey(t.entries[i]);

  // 10. Exchange sort, ascending by key (the order of equal keys is the one
  // this procedure leaves, and step 11 depends on it).
  for (int i = 0; i < kReportEntries - 1; ++i)
    for (int j = i + 1; j < kReportEntries; ++j)
      if (t.sortKey[i] > t.sortKey[j]) swapEntries(t, i, j);

  // 11. Reverse each run of equal nonzero keys. The last pair is never
  // compared, so a run that reaches entry 1012 or 1013 stays as it is.
  bool open = false;
  int start = 0;
  for (int i = 0; i < kReportEntries - 2; ++i) {
    if (t.sortKey[i] == t.sortKey[i + 1]) {
      if (!open && t.sortKey[i] != 0) {
        open = true;
        start = i;
      }
    } else if (open) {
      for (int a = start, b = i; a < b; ++a, --b) swapEntries(t, a, b);
      open = false;
    }
  }
}

std::shared_ptr<const ReportSource> ReportSource::Freeze(const DeviceObject& hostRecord) {
  std::shared_ptr<ReportSource> source(new ReportSource);
  source->record_ = std::make_unique<DeviceObject>();
  CopyDeviceObject(*source->record_, hostRecord);
  source->table_ = std::make_unique<ReportReadingTable>();
  LoadReportReadingTable(*source->record_, *source->table_);
  return source;
}

bool DateInRange(const DATE_RECORD& date, const DATE_RECORD& start, const DATE_RECORD& end) {
  return CompareDateRecords(date, start) >= 0 && CompareDateRecords(date, end) <= 0;
}
