/*
 * Sorts a meter's readings into days and writes each day with data as a block of numeric rows,
 * then counts the pages those days fill. The constructor does the whole build: buildDays finds the
 * dates in the table, classifyDay gathers one date's values into the shared lists_, and writeBlock
 * copies those lists into rows. dayCount is the index of the day being built and rises once its
 * block is written, so notes, block and day entry share one index. The free functions at the end
 * work on the finished data.
 */
#include "reports/logbook_data.h"

#include <algorithm>
#include <cstdio>
#include <new>

#include "shell/app_log.h"
#include "shell/glucose_units.h"
#include "reports/array_functions.h"

namespace {

// A reading of exactly 600 still counts; one above it is dropped together with its notes.
constexpr float kGlucoseLimit = 600;
constexpr int kLegacyPageLines = 25;
constexpr int kWeekLines = 4;
constexpr int kKetoneHourEntries = 24;

}  // namespace

// The day list and the hour list fill independently. An hour of -1 means the time is unusable, so
// the value counts for the day alone. A value that finds its hour list full is counted in leftOut
// but stays in the day list, so the day figure can exceed the sum of its hours.
void CLogBookData::SourceLists::Add(float value, int hour, int& leftOut) {
  if (static_cast<int>(day.size()) < kReportEntries) day.push_back(value);
  if (hour < 0) return;
  if (static_cast<int>(hours[hour].size()) < kHourListCapacity) hours[hour].push_back(value);
  else ++leftOut;
}

float CLogBookData::SourceLists::DaySum() const {
  return static_cast<float>(SumValues(day.data(), static_cast<int>(day.size())));
}

CLogBookData::CLogBookData(const ReportSource& source, DATE_RECORD start, DATE_RECORD end) {
  buildDays(source.table(), start, end);
}

void CLogBookData::resetDay() {
  for (SourceLists& list : lists_) {
    list.day.clear();
    for (auto& hour : list.hours) hour.clear();
  }
}

// Walks the table once to find dates and hands each one in range to classifyDay, which scans the
// table again for its values. The entries of a date have to lie together: just the previous date
// is remembered, so a date that returns after another is classified again.
void CLogBookData::buildDays(const ReportReadingTable& table, DATE_RECORD start, DATE_RECORD end) {
  startDate = MakeDateRecord(start);
  endDate = MakeDateRecord(end);
  lastWeekIndex = -1;
  rows.assign(kLogBookRows, {});
  // Each date is classified at its first entry. The first table entry only
  // holds a reading when the table is full: it is then the oldest kept
  // reading, its day possibly incomplete, so it only seeds the remembered
  // date (that date is classified only if it comes back after another one).
  DATE_RECORD remembered;
  for (size_t j = 0; j < table.entries.size(); ++j) {
    const ReportReading& e = table.entries[j];
    if (!PassesEntryFilter(e)) continue;
    const DATE_RECORD date = EntryDate(e);
    if (j == 0 || CompareDateRecords(date, remembered) == 0) {
      remembered = date;
      continue;
    }
    remembered = date;
    if (DateInRange(date, startDate, endDate)) classifyDay(table, MakeDateRecord(date));
  }
  rows[0][0] = 1;
  rows[0][1] = 24;
  rows[0][2] = 1;
  if (hourValuesLeftOut > 0) {
    char text[200];
    std::snprintf(text, sizeof text, "Logbook: %d values beyond %d in one hour are left out", hourValuesLeftOut,
                  kHourListCapacity);
    LogMessage(text, 2);
  }
}

// Bit b of noteBits selects text b, so a value of 5 takes texts 0 and 2. The list grows at the
// first text that is not empty, so dayNotes may be shorter than dayCount and has to be checked
// before indexing.
void CLogBookData::takeNotes(const ReportReadingTable& table, int row, int minute) {
  unsigned bits = static_cast<unsigned>(TruncToInt(table.entries[row].noteBits));
  for (int b = 0; b < kNoteTableTexts; ++b, bits >>= 1) {
    if (!(bits & 1)) continue;
    std::string text = table.NoteText(row, b);
    if (text.empty()) continue;
    if (static_cast<int>(dayNotes.size()) <= dayCount) dayNotes.resize(static_cast<size_t>(dayCount) + 1);
    auto& notes = dayNotes[static_cast<size_t>(dayCount)];
    if (!notes) notes = std::make_unique<DayNoteList>();
    if (!notes->Add(minute, std::move(text))) return;
  }
}

// Returns false and uses up no index if the date yields no value. The lists are cleared on entry
// and on both ways out, as they are shared between days.
bool CLogBookData::classifyDay(const ReportReadingTable& table, const DATE_RECORD& date) {
  resetDay();
  int leftOut = 0;
  for (int j = 0; j < kReportEntries; ++j) {
    const ReportReading& e = table.entries[j];
    if (!PassesEntryFilter(e) || CompareDateRecords(EntryDate(e), date) != 0) continue;
    const int kind = TruncToInt(e.kind), type = TruncToInt(e.testType), manualType = TruncToInt(e.manualType);
    const int h = TruncToInt(e.hour), m = TruncToInt(e.minute);
    // An hour or minute out of range gives -1, which keeps the value in the day figures and out of
    // the hour rows.
    const int hour = h >= 0 && h < 24 && m >= 0 && m < 60 ? h : -1;
    auto add = [&](Source source, float value) { lists_[source].Add(value, hour, leftOut); };

    if (kind == 0 && type == 0 && e.glucose > 0 && e.glucose <= kGlucoseLimit) {
      try {
        takeNotes(table, j, h * 60 + m);
      } catch (const std::bad_alloc&) {
        LogMessage("Date values are not stored properly", 2);
        // Skips the glucose value as well, since add comes after the notes.
        continue;
      }
      add(kGlucose, e.glucose);
    } else if (kind == 0 && type == 1 && (e.ketone > 0 || e.ketone == kReportMissingValue)) {
      add(kKetone, ConvertMgdlToMmol(e.ketone));
    } else if (kind == 1 && e.doseTotal > 0) {
      if (e.carbohydrate > 0) add(kCarbohydrate, table.carbUnitFlag == 1 ? e.carbohydrate * 0.5f : e.carbohydrate);
      // A negative difference is taken off part A, and part B then gets nothing. With part A 10,
      // part B 4 and offset 6, d is -2, so part A stores (10 - 2) * 0.5 = 4; with offset 0 they
      // store 5 and 2.
      const float d = e.dosePartB - e.dosePartBOffset;
      if (e.dosePartA > 0) add(kPartA, d < 0 ? (e.dosePartA + d) * 0.5f : e.dosePartA * 0.5f);
      if (d * 0.5f > 0) add(kPartB, d * 0.5f);
      if (e.dosePartAAdjust != 0) add(kAdjust, e.dosePartAAdjust * 0.5f);
    } else if (kind == 2) {
      if (manualType == 1 && e.manualAmount1 > 0) add(kManual1, e.manualAmount1 * 0.5f);
      else if (manualType == 0 && e.manualAmount0 > 0) add(kManual0, e.manualAmount0 * 0.5f);
    } else if (kind == 3 && e.kind3Amount > 0) {
      add(kKind3, e.kind3Amount * 0.5f);
    }
  }

  const bool empty = std::all_of(lists_.begin(), lists_.end(), [](const SourceLists& l) { return l.day.empty(); });
  if (empty) {
    // The next day with data reuses this index, so notes already taken for the empty day must not
    // stay in the slot.
    if (dayCount < static_cast<int>(dayNotes.size())) dayNotes[static_cast<size_t>(dayCount)].reset();
    resetDay();
    return false;
  }
  hourValuesLeftOut += leftOut;
  // Has to run before dayCount rises and before the lists are cleared, as it reads both.
  writeBlock(date);

  LogBookDayEntry entry;
  entry.date = MakeDateRecord(date);
  entry.lineCount = lists_[kKetone].day.empty() ? 1 : 2;
  // Weeks run in sevens from the start date, not from a fixed weekday. With a start on the 1st,
  // the 3rd gives 2 / 7 = 0 and opens a week, the 9th gives 1 and opens the next, and the 12th
  // gives 1 again and does not.
  const int week = (GetDayOrdinal(date.month, date.day, date.year) -
                    GetDayOrdinal(startDate.month, startDate.day, startDate.year)) / 7;
  entry.newWeek = week > lastWeekIndex;
  if (entry.newWeek) lastWeekIndex = week;
  dayEntries.push_back(entry);
  ++dayCount;
  resetDay();
  return true;
}

void CLogBookData::writeBlock(const DATE_RECORD& date) {
  const int k = dayCount;
  const size_t needed = static_cast<size_t>(LogBookDayRow(k) + kLogBookDayRows);
  if (rows.size() < needed) rows.resize(needed);
  rows[LogBookDayRow(k)][0] = date.month;
  rows[LogBookDayRow(k)][1] = date.day;
  rows[LogBookDayRow(k)][2] = date.year;

  // Sections whose hour rows list their values, and those that hold sums.
  auto listValues = [&](int section, Source source) {
    for (int h = 0; h < 24; ++h) {
      const auto& values = lists_[source].hours[h];
      // std::copy checks no bounds, so kHourListCapacity must not exceed the width of a row.
      // Unused columns stay 0, which ends the list for LogBookKetoneHour.
      std::copy(values.begin(), values.end(), rows[LogBookHourRow(k, section, h)].begin());
    }
  };
  auto sumHours = [&](int section, std::initializer_list<Source> sources) {
    for (int h = 0; h < 24; ++h) {
      float sum = 0;
      for (Source s : sources)
        for (float v : lists_[s].hours[h]) sum += v;
      rows[LogBookHourRow(k, section, h)][0] = sum;
    }
  };
  const auto& glucose = lists_[kGlucose].day;
  listValues(kSectionGlucose, kGlucose);
  // Glucose stores the day's mean here, whereas the other sections store a sum.
  rows[LogBookTotalRow(k, kSectionGlucose)][0] = MeanOfValues(glucose.data(), static_cast<int>(glucose.size()));
  sumHours(kSectionCarbohydrate, {kCarbohydrate});
  rows[LogBookTotalRow(k, kSectionCarbohydrate)][0] = lists_[kCarbohydrate].DaySum();
  sumHours(kSectionDosePartA, {kPartA, kManual0, kKind3});
  rows[LogBookTotalRow(k, kSectionDosePartA)][0] =
      lists_[kPartA].DaySum() + lists_[kManual0].DaySum() + lists_[kKind3].DaySum();
  sumHours(kSectionDosePartB, {kPartB});
  rows[LogBookTotalRow(k, kSectionDosePartB)][0] = lists_[kPartB].DaySum();
  sumHours(kSectionManual1, {kManual1});
  rows[LogBookTotalRow(k, kSectionManual1)][0] = lists_[kManual1].DaySum();
  sumHours(kSectionAdjust, {kAdjust});
  rows[LogBookTotalRow(k, kSectionAdjust)][0] = lists_[kAdjust].DaySum();
  listValues(kSectionKetone, kKetone);
  rows[LogBookTotalRow(k, kSectionKetone)][0] = lists_[kKetone].DaySum();
  // This is the index of the block's last row, not a number of rows.
  rowCount = LogBookDayRow(k) + kLogBookDayRows - 1;
}

KetoneHour LogBookKetoneHour(const std::array<double, kLogBookColumns>& hourRow) {
  KetoneHour hour;
  float sum = 0;
  for (int i = 0; i < kKetoneHourEntries; ++i) {
    const double v = hourRow[i];
    const bool mark = v == kReportMissingValue;
    // Stops at the first unused column. The negated comparison also stops at a NaN. Marks count as
    // tests but not as values: 0.4, a mark and 0.8 give three tests, two values and a mean of 0.6.
    if (!(v > 0) && !mark) break;
    ++hour.tests;
    if (mark) continue;
    ++hour.values;
    sum += static_cast<float>(v);
  }
  if (hour.values > 0) hour.mean = RoundToDecimals(1, sum / static_cast<float>(hour.values));
  return hour;
}

// Fills pages in order and never splits a day. Two full weeks of one-line days take 2 * (4 + 7) =
// 22 lines; the day that opens a third week needs 5 more, which passes 25, so it starts a new
// page.
std::vector<LEGACY_LOGBOOK_PAGE> CountLegacyLogBookPages(const std::deque<LogBookDayEntry>& entries) {
  std::vector<LEGACY_LOGBOOK_PAGE> pages;
  LEGACY_LOGBOOK_PAGE current;
  for (const LogBookDayEntry& e : entries) {
    const int need = e.lineCount + (e.newWeek ? kWeekLines : 0);
    if (current.lines + need > kLegacyPageLines) {
      pages.push_back(current);
      current = {need, 1};
    } else {
      current.lines += need;
      ++current.days;
    }
  }
  if (current.lines != 0) pages.push_back(current);
  return pages;
}

// A partly filled page counts as a whole one, and a log book without days still has one page.
int LogBookPageCount(const CLogBookData& data, bool legacyMeter) {
  const int pages = legacyMeter ? static_cast<int>(CountLegacyLogBookPages(data.dayEntries).size())
                                : (data.dayCount + kLogBookDaysPerPage - 1) / kLogBookDaysPerPage;
  return std::max(pages, 1);
}
