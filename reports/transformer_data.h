#pragma once
// Time-of-day statistics of a date range: glucose readings in twelve
// two-hour slots and four day bands, insulin, carbohydrate and manual entries
// in the same bands, the meter's per-band dose settings, a result matrix for
// the modal-day report, and the observation lines built from the bands.

#include <array>
#include <string>
#include <vector>

#include "shell/dates.h"
#include "reports/reading_table.h"

inline constexpr int kSlotCount = 12;
inline constexpr int kBandCount = 4;
inline constexpr int kTransformerRows = 1100;
inline constexpr int kTransformerFirstValueRow = 19;

// Day bands in the order of the glucose band arrays and the meter settings.
enum DayBand : int { kBandMorning = 0, kBandMidday = 1, kBandEvening = 2, kBandNight = 3 };

// A list of values with one list per day band.
struct BandedValues {
  std::vector<float> all;
  std::array<std::vector<float>, kBandCount> bands;  // morning, midday, evening, night
  void Add(float value, int band);                   // band -1: in no band
};

class CTransformerData {
 public:
  // Targets and threshold in the display unit; start .. end inclusive.
  CTransformerData(const ReportSource& source, float targetLow, float targetHigh, float hypoThreshold,
                   DATE_RECORD start, DATE_RECORD end);

  // Observation lines for the snapshot (each appends to the caller's lines
  // and logs its own failure): readings below the hypo threshold per band;
  // bands with more than half of their readings above the target (while the
  // lines are fewer than 6); bands whose spread is large against their mean
  // (likewise).
  void AppendGlucosePointLines(std::vector<std::string>& lines);
  void AppendRuleLines(std::vector<std::string>& lines);
  void AppendRule6Notes(std::vector<std::string>& lines);

  float targetLow, targetHigh, hypoThreshold;
  // The result matrix (elements not filled stay 0):
  //  0: 0, 350, 50 (mmol/L 0, 19.4, 2.8)   1: 0, 24, 2
  //  2: all glucose: mean, max, min, SD, readings per day
  //  3..7: per slot: mean, max, min, SD, readings per day
  //  8: 0 carbohydrate per day, 1..5 carbohydrate per entry by band
  //  9: 0 manual-1 per day, 1 meal insulin per day, 2 correction per day, 3 total per day
  //  10: % manual-1, % other, % correction of the total
  //  11..14: per band: manual-1, meal insulin, correction, total per entry
  //  15..18: per band: ratio, target, target high, correction factor
  //  19 + i: glucose value i, its hour, its minute
  // Band rows run night, morning, midday, evening, night.
  std::vector<std::array<double, 20>> rows;

  int targetRangeMode = 0;
  std::array<float, kBandCount> bandRatio {}, bandTarget {}, bandTargetHigh {}, bandCorrection {};

  std::array<std::vector<float>, kSlotCount> slotValues, slotHours, slotMinutes;
  std::array<std::vector<float>, kBandCount> bandValues;  // glucose by band
  std::vector<float> allValues;
  std::vector<int> allHours, allMinutes;
  BandedValues mealPartValues, doseValues, manual1Values, manual0Values, kind3Values, carbValues, correctionValues;

  std::array<int, kSlotCount> slotBelowHypo {}, slotAboveHigh {};
  std::array<int, kBandCount> bandBelowHypo {};
  std::array<float, kBandCount> bandAbovePercent {};
  int carbDays = 0, manual1Days = 0, correctionDays = 0, glucoseDays = 0;
  int mealDays = 0, insulinDays = 0;  // days with a meal part, subtype-0 or kind-3 entry; with any insulin

 private:
  void readSettings(const DeviceObject& record, int glucoseUnitFlag, int insulinMode, int carbUnitFlag);
  void scan(const ReportReadingTable& table, const DATE_RECORD& start, const DATE_RECORD& end);
  void fillRows(const ReportReadingTable& table);
  int glucoseUnitFlag_ = 1;
};

// The slot (0..11) of a time, or -1 for an hour outside 0..23 or a minute
// outside 0..59.
int SlotOfTime(int hour, int minute);
// The band of a glucose slot.
DayBand BandOfSlot(int slot);
// The band of a time, or -1 for an hour outside 0..23 or a minute outside 0..59.
int BandOfTime(int hour, int minute);
