/*
 * Finds the days of a date range that have data in a frozen reading table, and gathers one day at
 * a time into a time-ordered point table with notes and totals. A collection sorts the day's rows
 * by kind into timed value lists plus one list of times, then walks the sorted times with a cursor
 * per list to form the points. The lists and the point table are reused by each collection, so a
 * day's results must be read before the next day is collected. The page functions turn point
 * counts into page counts.
 */
#include "reports/daily_statistics_data.h"

#include <algorithm>
#include <exception>

#include "shell/app_log.h"
#include "shell/glucose_units.h"
#include "reports/array_functions.h"

namespace {

constexpr float kGlucoseLimit = 600;
constexpr int kPointsWithTime = 150;  // row 3 holds the times of the first 150 points
constexpr int kFirstPagePoints = 8;   // points of a day whose totals fit on its first page
constexpr int kPointsPerLaterPage = 30;

void logDropped(int dropped, const DATE_RECORD& day) {
  if (dropped == 0) return;
  char text[160];
  std::snprintf(text, sizeof text, "Daily statistics of %02d/%02d/%04d: %d values or points did not fit and are left out",
                day.month, day.day, day.year, dropped);
  LogMessage(text, 2);
}

}  // namespace

bool DayNoteList::Add(int minute, std::string note) {
  if (count >= kDayNoteCapacity) return false;
  minuteOfDay[count] = minute;
  text[count] = std::move(note);
  ++count;
  return true;
}

// Both vectors grow together, so values[i] and minutes[i] belong to the same entry; merge relies
// on that.
bool TimedValues::Add(float value, int minute) {
  if (count() >= kDayListCapacity) return false;
  values.push_back(value);
  minutes.push_back(minute);
  return true;
}

float TimedValues::Sum() const {
  float sum = 0;
  for (float v : values) sum += v;
  return sum;
}

CDailyStatisticsData::CDailyStatisticsData(std::shared_ptr<const ReportSource> source, DATE_RECORD start,
                                           DATE_RECORD end)
    : dayPoints(kDayPointRows), source_(std::move(source)) {
  BuildDayList(MakeDateRecord(start), MakeDateRecord(end));
}

void CDailyStatisticsData::ResetDayLists() {
  for (TimedValues* list : {&glucose, &carbohydrate, &partA, &manual0, &kind3, &partB, &manual1, &adjust, &ketone})
    *list = {};
  allTimes.clear();
}

// The ketone flags are cleared here but not by CollectDay, so afterwards they cover all the days
// collected in the range.
void CDailyStatisticsData::BuildDayList(DATE_RECORD start, DATE_RECORD end) {
  moderateKetoneSeen = highKetoneSeen = false;
  days.clear();
  dayCount = 0;
  DATE_RECORD previous;
  const auto& entries = source_->table().entries;
  for (size_t i = 0; i < entries.size(); ++i) {
    const ReportReading& e = entries[i];
    if (!PassesEntryFilter(e)) continue;
    const DATE_RECORD d = EntryDate(e);
    if (i == 0) {
      // Only a full table has a reading in its first row: the meter's oldest
      // kept reading, whose day may have lost earlier readings. That row only
      // seeds the previous date, so its day is not listed; later rows of the
      // same date count as that day too.
      previous = d;
    } else if (CompareDateRecords(d, previous) != 0 && DateInRange(d, start, end)) {
      // Set before the day is collected, so a date that yields no value is not tried again on its
      // next row. This needs the rows of a date to stand together.
      previous = d;
      if (CollectDay(MakeDateRecord(d)) && static_cast<int>(days.size()) < kDayListCapacity) {
        days.push_back({d.month, d.day, d.year});
        ++dayCount;
      }
    }
    // Relies on date order: the first row past the range ends the scan.
    if (CompareDateRecords(d, end) > 0 || e.day <= 0) break;
  }
}

void CDailyStatisticsData::collectRow(const ReportReading& e, DayNoteList*& notes, bool& added) {
  const int kind = TruncToInt(e.kind), type = TruncToInt(e.testType), manualType = TruncToInt(e.manualType);
  const int minute = EntryMinuteOfDay(e);
  // A value with its time; the row's first value also puts its time into
  // the all-times list.
  auto take = [&](TimedValues& list, float value) {
    if (!list.Add(value, minute)) {
      ++dropped_;
      return;
    }
    // Later values of the same row add no time of their own, so carbohydrate, part A and part B of
    // one row meet in one point.
    if (added) return;
    if (static_cast<int>(allTimes.size()) < kDayListCapacity) allTimes.push_back(minute);
    else ++dropped_;
    added = true;
  };

  if (kind == 0 && type == 0 && e.glucose > 0 && e.glucose <= kGlucoseLimit) {
    take(glucose, e.glucose);
    // The notes, on every day however many are listed: each note after a
    // reading's first is a point of its own, and the day's pages are
    // counted by its points.
    const ReportReadingTable& t = source_->table();
    // The row number comes from the address, so e must refer to an element of the table itself,
    // not to a copy.
    const int row = static_cast<int>(&e - t.entries.data());
    unsigned bits = static_cast<unsigned>(TruncToInt(e.noteBits));
    bool first = true;
    for (int b = 0; b < kNoteTableTexts; ++b, bits >>= 1) {
      if (!(bits & 1)) continue;
      std::string text = t.NoteText(row, b);
      if (text.empty()) continue;
      // The list is replaced only when a day has a note, so dayNotes may still hold an earlier
      // day's notes. CollectDay therefore hands merge this local pointer instead.
      if (!notes) {
        dayNotes = std::make_unique<DayNoteList>();
        notes = dayNotes.get();
      }
      if (!notes->Add(minute, std::move(text))) break;
      // A reading at 8:15 with three notes puts 495 into the times three times: once for the value
      // and twice here. The first point gets the glucose and the first note, the other two a note
      // alone.
      if (!first) {
        if (static_cast<int>(allTimes.size()) < kDayListCapacity) allTimes.push_back(minute);
        else ++dropped_;
      }
      first = false;
    }
  } else if (kind == 0 && type == 1 && (e.ketone > 0 || e.ketone == kReportMissingValue)) {
    const float v = e.ketone;
    const float k = ConvertMgdlToMmol(v);
    take(ketone, k);
    if (k >= 0.6f && k <= 1.5f) moderateKetoneSeen = true;
    if (v != kReportMissingValue && k > 1.5f) highKetoneSeen = true;
  } else if (kind == 1 && e.doseTotal > 0) {
    const float a = e.dosePartA, b = e.dosePartB, c = e.dosePartBOffset;
    const ReportReadingTable& t = source_->table();
    if (a > 0) {
      // When the offset c exceeds b, the excess is taken off part A. With a = 10, b = 2, c = 6, h
      // is -4 and part A is (10 - 4) x 0.5 = 3.0, with no part B. With b = 6, c = 2, part A is 5.0
      // and part B 2.0.
      const float h = b - c;
      take(partA, h < 0 ? (h + a) * 0.5f : a * 0.5f);
    }
    // A nonzero insulinMode stores a carbohydrate of zero too, which is enough to make the row
    // count as data.
    if (e.carbohydrate > 0 || t.insulinMode != 0)
      take(carbohydrate, t.carbUnitFlag == 1 ? e.carbohydrate * 0.5f : e.carbohydrate);
    if (b != 0) {
      const int d = TruncToInt(b - c);
      if (d > 0) take(partB, static_cast<float>(d) * 0.5f);
    }
    if (e.dosePartAAdjust != 0) take(adjust, e.dosePartAAdjust * 0.5f);
  } else if (kind == 2) {
    if (manualType == 1 && e.manualAmount1 > 0) take(manual1, e.manualAmount1 * 0.5f);
    else if (manualType == 0 && e.manualAmount0 > 0) take(manual0, e.manualAmount0 * 0.5f);
  } else if (kind == 3 && e.kind3Amount > 0) {
    take(kind3, e.kind3Amount * 0.5f);
  }
}

// An exception is logged and ends the collection; the result then tells only whether a value had
// been added before it.
bool CDailyStatisticsData::CollectDay(DATE_RECORD day) {
  bool result = false;
  dropped_ = 0;
  try {
    ResetDayLists();
    for (auto& row : dayPoints) row.fill(0);
    DayNoteList* notes = nullptr;  // this day's list, once it has a note
    for (const ReportReading& e : source_->table().entries) {
      if (!PassesEntryFilter(e) || CompareDateRecords(EntryDate(e), day) != 0) continue;
      bool added = false;
      collectRow(e, notes, added);
      result = result || added;
    }
    merge(notes);
  } catch (const std::exception&) {
    LogMessage("Values for daily statistics are not retrieved properly", 2);
  }
  logDropped(dropped_, day);
  return result;
}

// Only the times are sorted here. Each value list must already be in ascending minute order,
// because a cursor moves on only when its minute equals the current time.
void CDailyStatisticsData::merge(const DayNoteList* notes) {
  std::sort(allTimes.begin(), allTimes.end());
  // The lists in the order of their point columns; part A, manual 0 and
  // kind 3 share column 2.
  struct Source {
    const TimedValues* list;
    int column;
    size_t cursor = 0;
  };
  Source sources[] = {{&glucose, 0}, {&carbohydrate, 1}, {&partA, 2}, {&manual0, 2}, {&kind3, 2},
                      {&partB, 3},   {&manual1, 4},      {&adjust, 5}, {&ketone, 6}};
  int noteCursor = 0;
  int n = 0;
  for (int t : allTimes) {
    std::array<double, 7> point {};
    bool matched = false, doseMatched = false;
    float doseSum = 0;
    const std::string* note = nullptr;
    if (notes && noteCursor < notes->count && notes->minuteOfDay[noteCursor] == t) {
      note = &notes->text[noteCursor++];
      matched = true;
    }
    // Each list gives at most one value per pass. If a glucose row and a dose row are both at 480,
    // the first 480 takes both and the second finds nothing; two glucose rows at 480 give two
    // points.
    for (Source& s : sources) {
      if (s.cursor >= s.list->values.size() || s.list->minutes[s.cursor] != t) continue;
      const float v = s.list->values[s.cursor++];
      matched = true;
      if (s.column == 2) {
        doseSum += v;
        doseMatched = true;
      } else {
        point[s.column] = v;
      }
    }
    if (doseMatched) point[2] = doseSum;
    if (!matched) continue;  // the values of a repeated time were taken already
    // The cap keeps row 4 + n free for the totals.
    if (n >= kMaxDayPoints) {
      ++dropped_;
      continue;
    }
    pointNotes.push_back(note ? *note : std::string());
    if (n < kPointsWithTime) dayPoints[3][n] = t;
    std::copy(point.begin(), point.end(), dayPoints[kDayPointFirstRow + n].begin());
    ++n;
  }

  dayPoints[0][1] = 24;
  dayPoints[0][2] = 2;
  const bool mgdl = source_->table().glucoseUnitFlag != 0;
  dayPoints[1][1] = mgdl ? 350 : ConvertMgdlToMmol(350);
  dayPoints[1][2] = mgdl ? 70 : ConvertMgdlToMmol(70);
  dayPoints[2][0] = n;
  auto& totals = dayPoints[kDayPointFirstRow + n];
  // The totals come from the lists, not from the points, so values whose points found no room
  // still count.
  totals[0] = MeanOfValues(glucose.values.data(), glucose.count());
  totals[1] = carbohydrate.Sum();
  totals[2] = manual0.Sum() + partA.Sum() + kind3.Sum();
  totals[3] = partB.Sum();
  totals[4] = manual1.Sum();
  totals[5] = adjust.Sum();
  totals[6] = notes ? notes->count : 0;
  totals[7] = MeanOfValues(ketone.values.data(), ketone.count());
}

int DailyStatisticsPagesOfDay(int pointCount) {
  // 8 points give 1 page, 9 to 38 give 2, and 39 give 1 + (31 + 29) / 30 = 3.
  if (pointCount <= kFirstPagePoints) return 1;
  return 1 + (pointCount - kFirstPagePoints + kPointsPerLaterPage - 1) / kPointsPerLaterPage;
}

std::vector<int> DailyStatisticsPagesPerDay(CDailyStatisticsData& data) {
  std::vector<int> pages;
  for (int d = 0; d < data.dayCount; ++d) {
    const DayEntry& e = data.days[d];
    DATE_RECORD day;
    day.month = e.month;
    day.day = e.day;
    day.year = e.year;
    // Overwrites the day held by data and adds to its pointNotes; the last listed day remains in
    // the point table.
    data.CollectDay(MakeDateRecord(day));
    pages.push_back(DailyStatisticsPagesOfDay(data.PointCount()));
  }
  return pages;
}

int DailyStatisticsPageCount(const std::vector<int>& pagesPerDay, bool legacyMeter) {
  if (pagesPerDay.empty()) return 1;
  // Rounded up: 5 days take 3 pages, whatever their point counts.
  if (legacyMeter) return static_cast<int>((pagesPerDay.size() + 1) / 2);
  int total = 0;
  for (int p : pagesPerDay) total += p;
  return total;
}
