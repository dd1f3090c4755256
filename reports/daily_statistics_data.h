#pragma once
// Per-day material of the daily-statistics report: the days of a range that
// have data, and for one day its readings and entries merged into one
// time-ordered point table with the day's notes and totals.

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "shell/dates.h"
#include "reports/reading_table.h"

inline constexpr int kDayNoteCapacity = 48;
inline constexpr int kDayListCapacity = kReportEntries;
inline constexpr int kDayPointRows = kReportEntries;
inline constexpr int kDayPointColumns = 150;
inline constexpr int kDayPointFirstRow = 4;        // point j is row 4 + j; the totals follow the points
inline constexpr int kMaxDayPoints = kDayPointRows - kDayPointFirstRow - 1;  // 1,009

// The notes of one day, in the order they were found.
struct DayNoteList {
  int count = 0;
  std::array<int, kDayNoteCapacity> minuteOfDay {};  // hour x 60 + minute
  std::array<std::string, kDayNoteCapacity> text;    // UTF-8
  // Appends a note; false when the list is full.
  bool Add(int minute, std::string note);
};

// Values with the minute of day of each, at most kDayListCapacity.
struct TimedValues {
  std::vector<float> values;
  std::vector<int> minutes;
  // Appends unless the list is full; false when it was full.
  bool Add(float value, int minute);
  int count() const { return static_cast<int>(values.size()); }
  float Sum() const;  // accumulated as a float in list order
};

// A day of the day list.
struct DayEntry {
  int month = 0, day = 0, year = 0;  // four-digit year
};

class CDailyStatisticsData {
 public:
  // Builds the day list of start .. end (each day collected on the way; the
  // last one stays in the point table).
  CDailyStatisticsData(std::shared_ptr<const ReportSource> source, DATE_RECORD start, DATE_RECORD end);

  // Rebuilds the day list: each date of the range that has at least one
  // collected value, once, in table order. Clears the ketone flags first.
  void BuildDayList(DATE_RECORD start, DATE_RECORD end);

  // Collects one date (month, day and year are compared, not the day
  // number) into the lists, the point table, `pointNotes` and, when the day
  // has notes, `dayNotes`. True when a row of that date added a value.
  bool CollectDay(DATE_RECORD day);

  // Empties the value lists.
  void ResetDayLists();

  // The point table of the day collected last:
  //  row 0: 0, 24, 2; row 1: 0, 350, 70 (mmol/L 0, 19.4, 3.9); row 2: the point count n;
  //  row 3: the minute of day of points 0..149;
  //  row 4 + j: point j: 0 glucose, 1 carbohydrate, 2 part A + manual 0 + kind 3,
  //             3 part B, 4 manual 1, 5 adjustment, 6 ketone;
  //  row 4 + n: totals: 0 glucose mean, 1..5 the sums of columns 1..5, 6 note count, 7 ketone mean.
  std::vector<std::array<double, kDayPointColumns>> dayPoints;
  int PointCount() const { return static_cast<int>(dayPoints[2][0]); }

  std::vector<DayEntry> days;  // the listed days; dayCount of them
  int dayCount = 0;
  std::unique_ptr<DayNoteList> dayNotes;  // of the latest collection that found notes
  std::vector<std::string> pointNotes;    // one per point, appended by every collection

  TimedValues glucose, carbohydrate, partA, manual0, kind3, partB, manual1, adjust, ketone;
  std::vector<int> allTimes;  // one time per row that added a value, and per further note

  bool moderateKetoneSeen = false;  // a ketone of 0.6 to 1.5 mmol/L was collected
  bool highKetoneSeen = false;      // a ketone above 1.5 mmol/L was collected

 private:
  void collectRow(const ReportReading& e, DayNoteList*& notes, bool& added);
  void merge(const DayNoteList* notes);
  std::shared_ptr<const ReportSource> source_;
  int dropped_ = 0;  // values, times or points of this collection that found no room
};

// Pages of a day in the daily-statistics report from its point count: one
// for 8 points or fewer, else 1 + ceil((n - 8) / 30).
int DailyStatisticsPagesOfDay(int pointCount);

// Collects each listed day and gives its pages (in day-list order).
std::vector<int> DailyStatisticsPagesPerDay(CDailyStatisticsData& data);

// The report's page count: the sum of the days' pages (two days a page for a
// meter of mode 3 or 4), and 1 when no day is listed.
int DailyStatisticsPageCount(const std::vector<int>& pagesPerDay, bool legacyMeter);
