#pragma once
// The logbook table: for each day of a range that has something to show, a
// block of 176 rows (the date, then seven sections of 24 hour rows and a
// day-total row: glucose, carbohydrate, four dose sections, ketone), the
// notes of the day's glucose readings, and a day entry with its week.

#include <array>
#include <deque>
#include <memory>
#include <vector>

#include "shell/dates.h"
#include "reports/daily_statistics_data.h"
#include "reports/reading_table.h"

// The table starts with room for 127 day blocks and grows by a block for
// each further day, so every day of a range is shown.
inline constexpr int kLogBookRows = 22500;
inline constexpr int kLogBookColumns = 60;
inline constexpr int kLogBookDayRows = 176;
inline constexpr int kLogBookSectionRows = 25;  // 24 hour rows and the day-total row
inline constexpr int kHourListCapacity = kLogBookColumns;  // 60 values of one hour
inline constexpr int kLogBookDaysPerPage = 3;

// Sections of a day block.
enum LogBookSection : int {
  kSectionGlucose = 1,
  kSectionCarbohydrate = 2,
  kSectionDosePartA = 3,  // with manual subtype-0 and kind-3 amounts
  kSectionDosePartB = 4,
  kSectionManual1 = 5,
  kSectionAdjust = 6,
  kSectionKetone = 7,
};

// Row of the day in position k: its date row, an hour row and a day-total row.
constexpr int LogBookDayRow(int k) { return 1 + kLogBookDayRows * k; }
constexpr int LogBookHourRow(int k, int section, int hour) {
  return LogBookDayRow(k) + kLogBookSectionRows * (section - 1) + 1 + hour;
}
constexpr int LogBookTotalRow(int k, int section) { return LogBookDayRow(k) + kLogBookSectionRows * section; }

struct LogBookDayEntry {
  DATE_RECORD date;
  int lineCount = 1;     // 2 when the day has a ketone value
  bool newWeek = false;  // the day opens a new week of the range
};

class CLogBookData {
 public:
  // Builds the day blocks of start .. end from the source's reading table.
  CLogBookData(const ReportSource& source, DATE_RECORD start, DATE_RECORD end);

  std::vector<std::array<double, kLogBookColumns>> rows;  // row 0: 1, 24, 1
  // The notes of the day in position k (none when the day has no note
  // text); every listed day keeps its notes.
  std::vector<std::unique_ptr<DayNoteList>> dayNotes;
  std::deque<LogBookDayEntry> dayEntries;
  int lastWeekIndex = -1;
  int rowCount = 0;  // the last row written
  int dayCount = 0;  // day blocks written
  DATE_RECORD startDate, endDate;

  // Values of the build that did not fit an hour's list (said in the log).
  int hourValuesLeftOut = 0;

 private:
  // One source: a list for the day and one for each hour.
  struct SourceLists {
    std::vector<float> day;
    std::array<std::vector<float>, 24> hours;
    void Add(float value, int hour, int& leftOut);
    float DaySum() const;
  };
  enum Source { kGlucose, kCarbohydrate, kPartA, kPartB, kManual1, kManual0, kKind3, kAdjust, kKetone, kSourceCount };

  void buildDays(const ReportReadingTable& table, DATE_RECORD start, DATE_RECORD end);
  bool classifyDay(const ReportReadingTable& table, const DATE_RECORD& date);
  void takeNotes(const ReportReadingTable& table, int row, int minute);
  void writeBlock(const DATE_RECORD& date);
  void resetDay();

  std::array<SourceLists, kSourceCount> lists_;
};

// What one ketone hour row of the logbook holds: entries are taken from the
// first while they are above 0 or the missing-value mark (at most 24). A mark
// is a test without a value: it counts as a test, not in the mean.
struct KetoneHour {
  int tests = 0;   // entries taken, marks included
  int values = 0;  // entries with a value
  float mean = 0;  // mean of the values, rounded half away from zero to one decimal; 0 without values
};
KetoneHour LogBookKetoneHour(const std::array<double, kLogBookColumns>& hourRow);

// Pages of a logbook of a meter of mode 3 or 4: days fill pages of at most
// 25 lines, each day its line count and 4 more when it opens a week.
struct LEGACY_LOGBOOK_PAGE {
  int lines = 0;
  int days = 0;
};
std::vector<LEGACY_LOGBOOK_PAGE> CountLegacyLogBookPages(const std::deque<LogBookDayEntry>& entries);

// The logbook's page count: days / 3 rounded up, or the legacy pages; never
// less than 1.
int LogBookPageCount(const CLogBookData& data, bool legacyMeter);
