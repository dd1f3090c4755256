#pragma once
// The report reading table: the meter's stored results as rows of float
// columns, ordered by date and time, from which every report reads.
//
// Reports never read the screen host's DeviceObject while they work. A
// ReportSource is taken once from the host's copy (the caller holds the
// host's lock while it is taken); the table is loaded from that frozen copy
// and nothing is ever written back into the host's record. The load is a
// pure function of the record, so every statistics object built over one
// source sees the same table that a fresh load would give.

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "shell/dates.h"
#include "shell/device_object.h"

inline constexpr int kReportEntries = kResultCapacity;  // 1014

// The missing-value mark as the table holds it.
inline constexpr float kReportMissingValue = static_cast<float>(kMissingValue);

// One entry: one stored result. Every value is a float holding a whole
// number, except `glucose` on an mmol/L meter (one decimal). An entry no
// result fills is 0 throughout.
struct ReportReading {
  float kind;             // 0 test, 1 insulin, 2 manual, 3..6 other kinds
  float testType;         // tests: 0 glucose, 1 ketone
  float manualType;       // manual results: subtype 1 or 0
  float day;
  float month;
  float year;             // two digits; readers add 2000 when above 0
  float hour;
  float minute;
  float glucose;          // display unit; 0 for an excluded test
  float ketone;           // the mark for a stored 0; 0 for an excluded test
  float carbohydrate;     // grams, or halves of the second unit
  float dosePartA;        // half units
  float dosePartB;        // signed half units
  float manualAmount1;    // halves
  float dosePartAAdjust;  // signed half units
  float mealMarker;       // 1 before, 2 after a meal
  float dosePartBOffset;  // half units
  float noteBits;         // bit n: note n of the note table
  float noteTable;        // index of the note table (bounded by its readers)
  float manualAmount0;    // halves
  float kind3Amount;      // halves
  float doseTotal;        // half units
};
static_assert(sizeof(ReportReading) == 22 * sizeof(float));

struct ReportReadingTable {
  std::array<ReportReading, kReportEntries> entries {};
  std::array<int32_t, kReportEntries> sortKey {};
  // The mmol/L value of each glucose value, in the record's own order.
  std::array<float, kReportEntries> glucoseMmol {};
  char noteTexts[kNoteTableCount][kNoteTableTexts][kNoteTextSize] {};

  int glucoseUnitFlag = 0;  // nonzero mg/dL, 0 mmol/L
  int carbUnitFlag = 0;     // 0 grams, 1 the second carbohydrate unit
  int insulinMode = 0;      // the record's calculator mode when the load began

  // Text `bit` (0..10) of the note table of entry i, UTF-8; empty when the
  // entry's table index lies outside the 1,024 tables (the index comes from
  // the meter) or the text is empty.
  std::string NoteText(int i, int bit) const;
};

// Fills the table from the record: the three words, the columns copied in
// reverse order (entry i from result 1013 - i), the time keys, the exchange
// sort by key and the reversal of equal-key runs. For an mmol/L meter the
// glucose column takes the record's glucose values through the mmol/L
// conversion. The record is only read.
void LoadReportReadingTable(const DeviceObject& record, ReportReadingTable& table);

// A frozen copy of the host's record and the table loaded from it.
class ReportSource {
 public:
  // Copies the record and loads the table from the copy. Call it with the
  // host's lock held.
  static std::shared_ptr<const ReportSource> Freeze(const DeviceObject& hostRecord);

  const DeviceObject& record() const { return *record_; }
  const ReportReadingTable& table() const { return *table_; }

 private:
  ReportSource() = default;
  std::unique_ptr<DeviceObject> record_;
  std::unique_ptr<ReportReadingTable> table_;
};

// Helpers of the readers of the table.

// A float of the table as an int, truncated toward zero; values outside the
// int range are held at its ends (meter data is never trusted to fit).
int TruncToInt(float value);

// Whether an entry takes part in the statistics and the day lists: not when
// its kind is above 3, nor when it is a kind 0..2 entry without a day.
bool PassesEntryFilter(const ReportReading& entry);

// The entry's date with a four-digit year (the stored year + 2000 when above
// 0); its day number is not filled (entries are compared by year, month and
// day).
DATE_RECORD EntryDate(const ReportReading& entry);

// Minutes after midnight of the entry (hour x 60 + minute, truncated).
int EntryMinuteOfDay(const ReportReading& entry);

// Counts distinct dates, each against the date it counted last (at first the
// empty date 0/0/0).
class DayCounter {
 public:
  void Count(const DATE_RECORD& date) {
    if (CompareDateRecords(date, last_) == 0) return;
    last_ = date;
    ++count_;
  }
  int count() const { return count_; }

 private:
  DATE_RECORD last_;
  int count_ = 0;
};

// Whether the date lies in start .. end, both included, by year, month, day.
bool DateInRange(const DATE_RECORD& date, const DATE_RECORD& start, const DATE_RECORD& end);
