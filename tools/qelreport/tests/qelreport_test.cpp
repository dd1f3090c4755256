// The meter-file loader, and the report statistics of whole sample meters
// against a recomputation that goes straight from the meter records (plain
// calendar arithmetic, no report code).

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <map>
#include <set>

#include "reports/daily_statistics_data.h"
#include "reports/logbook_data.h"
#include "reports/meal_window_data.h"
#include "reports/period_statistics.h"
#include "tools/qelreport/meter_file.h"
#include "tools/qelsample/sample_meter.h"

namespace {

using std::chrono::day;
using std::chrono::month;
using std::chrono::sys_days;
using std::chrono::year;
using std::chrono::year_month_day;

// Dates are compared as day numbers, which makes ranges and differences plain arithmetic across
// month and year ends.
sys_days daysOf(int y, int m, int d) {
  return sys_days(year_month_day(year(y), month(static_cast<unsigned>(m)), day(static_cast<unsigned>(d))));
}

// The way back, needed because the report classes take DATE_RECORD. MakeDateRecord completes the
// record from the three fields.
DATE_RECORD record(sys_days d) {
  const year_month_day ymd(d);
  DATE_RECORD r;
  r.year = static_cast<int>(ymd.year());
  r.month = static_cast<int>(static_cast<unsigned>(ymd.month()));
  r.day = static_cast<int>(static_cast<unsigned>(ymd.day()));
  return MakeDateRecord(r);
}

// What the period and the last 90 days hold, counted from the records.
// The record keeps the newest results of a longer read (the meter lists
// them oldest first).
uint32_t keptResultsStart(const MeterCollection& set) {
  const uint32_t n = meterResultCount(&set);
  // With 5 results more than the capacity, counting starts at index 5. The comparison comes first
  // because the unsigned subtraction would wrap for a shorter read.
  return n > kResultCapacity ? n - kResultCapacity : 0;
}

// The counts and sums cover glucose readings, except ketones, which counts ketone tests; days is
// the number of dates with at least one glucose reading in the period.
struct Expected {
  int count = 0, above = 0, below = 0, count90 = 0, count30 = 0, days = 0, ketones = 0;
  double sum = 0, sum90 = 0;
};

Expected recount(const MeterCollection& set, bool mmol, sys_days start, sys_days end, sys_days today, double low,
                 double high) {
  Expected x;
  std::set<sys_days> days;
  for (uint32_t i = keptResultsStart(set); i < meterResultCount(&set); ++i) {
    const MeterResult& r = set.results[i];
    if (r.kind != 0 || r.controlFlag() != 0) continue;
    const sys_days when = daysOf(2000 + r.year, r.month, r.day);
    // Ketone tests leave the loop before the value is looked at, so one with a stored 0 still
    // counts and none of them enters the glucose mean.
    if (r.ketoneFlag() != 0) {
      x.ketones += when >= start && when <= end;
      continue;
    }
    double v = r.value();
    // Converts to mmol/L with one decimal: 123 gives 1239 / 18 = 68.8, cut to 68, so 6.8. A mean
    // taken from unrounded values would drift from the report's.
    if (mmol) v = std::floor((v * 10 + 9) / 18) / 10;
    if (v <= 0 || v > 600) continue;
    if (when >= start && when <= end) {
      ++x.count;
      x.sum += v;
      // The limits come from floats, and 3.9f is slightly more than the double 3.9. Without the
      // margin, a reading of exactly 3.9 would count as below the target.
      x.above += v > high + 1e-6;
      x.below += v < low - 1e-6;
      days.insert(when);
    }
    // Today counts and the day 90 days back does not, which makes exactly 90 dates. For 30 June
    // the first one is 2 April.
    if (when <= today && when > today - std::chrono::days(90)) {
      ++x.count90;
      x.sum90 += v;
      x.count30 += when > today - std::chrono::days(30);
    }
  }
  x.days = static_cast<int>(days.size());
  return x;
}

struct MeterCase {
  const char* name;
  SampleOptions options;
  sys_days today;
};

// Built once and shared by the tests. The cases cover both units and a read limited to 600
// results, each with a fixed today so that the outcome does not depend on the clock.
const std::vector<MeterCase>& sampleMeters() {
  static const std::vector<MeterCase> meters = [] {
    SampleOptions mmol;
    mmol.mmol = true;
    mmol.seed = 7;
    mmol.end = {2025, 11, 30};
    SampleOptions small;
    small.seed = 11;
    small.maxResults = 600;
    small.end = {2026, 2, 28};
    return std::vector<MeterCase> {
        {"bundled", bundledSampleOptions(), daysOf(2025, 6, 30)},
        {"mmol", mmol, daysOf(2025, 11, 30)},
        {"mgdl", small, daysOf(2026, 2, 28)},
    };
  }();
  return meters;
}

// The dates of the period with something the day lists collect.
std::set<sys_days> daysWithValues(const MeterCollection& set, sys_days start, sys_days end) {
  std::set<sys_days> days;
  for (uint32_t i = keptResultsStart(set); i < meterResultCount(&set); ++i) {
    const MeterResult& r = set.results[i];
    const sys_days when = daysOf(2000 + r.year, r.month, r.day);
    if (when < start || when > end) continue;
    // A wider rule than in recount: a day also counts for a ketone test, or for a dose above zero
    // in a result of kind 1 or 2. A control test alone does not make a day.
    const bool glucose = r.kind == 0 && r.controlFlag() == 0 && r.ketoneFlag() == 0 && r.value() > 0 && r.value() <= 600;
    const bool ketone = r.kind == 0 && r.controlFlag() == 0 && r.ketoneFlag() != 0;
    const bool insulin = r.kind == 1 && r.byteAt(23) > 0;
    const bool manual = r.kind == 2 && r.byteAt(20) > 0;
    if (glucose || ketone || insulin || manual) days.insert(when);
  }
  return days;
}

}  // namespace

TEST(MeterFile, ResultsLandInTheColumnsOfTheirKind) {
  MeterCollectionPtr set(allocMeterCollection(true, 4, 0, 0, 1, 1));
  ASSERT_TRUE(set);
  // The counts are set by hand to match the records filled in below.
  set->top->resultCount = 4;
  set->top->tagCount = 1;
  set->top->tagTableCount = 1;
  MeterResult* r = set->results;
  r[0].kind = 0;
  r[0].setByteAt(19, 1);  // a ketone test with a stored 0
  r[1].kind = 0;
  r[1].setU16At(24, 123);
  r[1].setU16At(26, 0x5);
  r[1].setU16At(28, 6);
  r[2].kind = 1;
  // Stored as the byte 250; the expected -6 shows that the unpacking reads this byte as signed.
  r[2].setByteAt(21, static_cast<uint8_t>(-6));
  r[2].setByteAt(23, 14);
  r[3].kind = 2;
  r[3].setByteAt(19, 1);
  r[3].setByteAt(20, 40);
  // Table number 7 lands at index 6, as the numbers start at 1. The first text comes from the tag
  // itself and the text at index 2 from the tag table, where its state is set.
  set->tags[0].tagTable = 7;
  setRecordText(set->tags[0].text, "Sport");
  set->tagTables[0].tableNumber = 7;
  set->tagTables[0].tagStates[2] = 1;
  setRecordText(set->tagTables[0].texts[2], "Ill");
  set->second->glucoseUnits = 0;

  auto d = std::make_unique<DeviceObject>();
  FillReportRecord(*set, *d);
  EXPECT_EQ(d->resultColumns[14][0], kMissingValue);
  EXPECT_EQ(d->resultColumns[13][1], 123);
  EXPECT_EQ(d->resultColumns[15][1], 5);
  EXPECT_EQ(d->resultColumns[16][1], 6);
  EXPECT_EQ(d->resultColumns[19][2], -6);
  EXPECT_EQ(d->resultColumns[21][2], 14);
  EXPECT_EQ(d->resultColumns[26][3], 40);
  EXPECT_EQ(d->resultCount, 4);
  EXPECT_STREQ(d->noteTableTexts[6][0], "Sport");
  EXPECT_STREQ(d->noteTableTexts[6][2], "Ill");
  EXPECT_EQ(d->glucoseUnit, 0);
}

TEST(MeterFile, ADamagedFileIsRefused) {
  auto d = std::make_unique<DeviceObject>();
  std::string error;
  EXPECT_FALSE(LoadMeterFile("/nonexistent/meter.qel", *d, &error));
  EXPECT_FALSE(error.empty());
  // Loads into the same record after a failure, which shows that a refused file does not spoil the
  // next load.
  EXPECT_TRUE(LoadMeterFile(QEL_SAMPLE_FILE, *d, &error)) << error;
  EXPECT_GT(d->resultCount, 1000);
}

// A FIFO or a device under a meter file's name is refused at once, not read
// (a FIFO without a writer would block the tool for ever). In a forked child
// so that a stalled read ends the test by time, not the test program.
TEST(MeterFile, OnlyRegularFilesAreRead) {
  // The process id keeps test programs running at the same time from meeting at one name, where
  // mkfifo would fail.
  const std::string fifo = ::testing::TempDir() + "qelreport_fifo_" + std::to_string(getpid()) + ".qel";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // Three kinds of path that open without error but are not regular files: a FIFO with no writer,
  // a device that never ends and a directory.
  for (const std::string& path : {fifo, std::string("/dev/zero"), ::testing::TempDir()}) {
    SCOPED_TRACE(path);
    const pid_t child = fork();
    if (child == 0) {
      // If the load stalls, SIGALRM ends the child after 5 seconds; WIFEXITED is then false and
      // the parent's check fails.
      alarm(5);
      auto d = std::make_unique<DeviceObject>();
      std::string error;
      // The message is checked too, so a path that merely failed to open does not pass. _exit
      // leaves out the exit handlers and buffered output inherited from the parent.
      _exit(!LoadMeterFile(path, *d, &error) && error.find("not a regular file") != std::string::npos ? 0 : 1);
    }
    int status = -1;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  }
  unlink(fifo.c_str());
}

TEST(ReportFigures, SampleMetersAgreeWithARecountFromTheirRecords) {
  for (const MeterCase& c : sampleMeters()) {
    MeterCollectionPtr set = makeSampleMeter(c.options);
    ASSERT_TRUE(set);
    auto d = std::make_unique<DeviceObject>();
    FillReportRecord(*set, *d);
    const auto source = ReportSource::Freeze(*d);
    const bool isMmol = c.options.mmol;
    const float low = isMmol ? 3.9f : 70, high = isMmol ? 10.0f : 180, hypo = isMmol ? 3.9f : 70;
    // Both ends count, so going back 27 days gives the 28 days that the days-without-glucose check
    // below relies on.
    const sys_days start = c.today - std::chrono::days(27);
    const CPeriodStatistics s(*source, low, high, hypo, 0, 0, 0, 0, record(start), record(c.today), record(c.today));
    const Expected x = recount(*set, isMmol, start, c.today, c.today, low, high);

    ASSERT_GT(x.count, 50) << c.name;
    EXPECT_EQ(s.rows[0][10], x.count) << c.name;
    // The mean may differ by 0.1 percent because the two sides add up in different precision; the
    // counts must match exactly.
    EXPECT_NEAR(s.rows[0][5], x.sum / x.count, 1e-3 * x.sum / x.count) << c.name;
    // Percentages are whole numbers with halves rounded up: 25 of 200 is 12.5 and becomes 13.
    EXPECT_EQ(s.rows[0][0], std::floor(x.above * 100.0 / x.count + 0.5)) << c.name;
    EXPECT_EQ(s.rows[0][2], std::floor(x.below * 100.0 / x.count + 0.5)) << c.name;
    EXPECT_EQ(s.glucoseDays, x.days) << c.name;
    EXPECT_EQ(s.rows[0][12], 28 - x.days) << c.name;
    EXPECT_EQ(s.rows[0][14], x.ketones) << c.name;
    EXPECT_EQ(s.rows[5][4], x.count90) << c.name;
    EXPECT_EQ(s.rows[4][4], x.count30) << c.name;
    EXPECT_NEAR(s.rows[5][0], x.sum90 / x.count90, 1e-3 * x.sum90 / x.count90) << c.name;
  }
}

TEST(ReportFigures, SampleMeterDaysAndWeeksAgreeWithTheirRecords) {
  for (const MeterCase& c : sampleMeters()) {
    MeterCollectionPtr set = makeSampleMeter(c.options);
    ASSERT_TRUE(set);
    auto d = std::make_unique<DeviceObject>();
    FillReportRecord(*set, *d);
    const auto source = ReportSource::Freeze(*d);
    const sys_days start = c.today - std::chrono::days(27);
    const std::set<sys_days> days = daysWithValues(*set, start, c.today);
    std::set<long> weeks;
    // A week is a block of seven days from the start of the period, not a calendar week: offsets 0
    // to 6 are week 0, and offset 7 opens week 1.
    for (sys_days day : days) weeks.insert((day - start).count() / 7);

    CDailyStatisticsData data(source, record(start), record(c.today));
    ASSERT_EQ(data.dayCount, static_cast<int>(days.size())) << c.name;
    // The set runs in ascending order, so this also requires the report to list its days oldest
    // first and without repeats.
    auto day = days.begin();
    for (int i = 0; i < data.dayCount; ++i, ++day)
      EXPECT_EQ(daysOf(data.days[i].year, data.days[i].month, data.days[i].day), *day) << c.name << " " << i;

    const CLogBookData logbook(*source, record(start), record(c.today));
    EXPECT_EQ(logbook.dayCount, static_cast<int>(days.size())) << c.name;
    int newWeeks = 0;
    for (const LogBookDayEntry& e : logbook.dayEntries) newWeeks += e.newWeek;
    EXPECT_EQ(newWeeks, static_cast<int>(weeks.size())) << c.name;
    // Three days to a page, rounded up: 28 days give 30 / 3 = 10 pages.
    EXPECT_EQ(LogBookPageCount(logbook, false), (static_cast<int>(days.size()) + 2) / 3) << c.name;
  }
}

// The meal windows gather every date of the period that holds a result
// (readings, calculator entries, logged and further doses alike), and the
// meal-event report pages them 14, then 24 a page: the sample meters and a
// generated 60-day meter.
TEST(ReportFigures, MealWindowsGatherEveryDateWithAResult) {
  // A copy, so the added meter does not reach the list the other tests share.
  std::vector<MeterCase> meters = sampleMeters();
  SampleOptions sixty;
  sixty.seed = 60;
  sixty.days = 60;
  sixty.end = {2025, 9, 30};
  meters.push_back({"sixty days", sixty, daysOf(2025, 9, 30)});
  for (const MeterCase& c : meters) {
    SCOPED_TRACE(c.name);
    MeterCollectionPtr set = makeSampleMeter(c.options);
    ASSERT_TRUE(set);
    auto d = std::make_unique<DeviceObject>();
    FillReportRecord(*set, *d);
    const auto source = ReportSource::Freeze(*d);
    const int span = c.options.days == 60 ? 59 : 27;
    const sys_days start = c.today - std::chrono::days(span);
    std::set<sys_days> days;
    for (uint32_t i = keptResultsStart(*set); i < meterResultCount(set.get()); ++i) {
      const MeterResult& r = set->results[i];
      const sys_days when = daysOf(2000 + r.year, r.month, r.day);
      // Neither value nor flags are tested here, so a date with nothing but a control test counts
      // as well, unlike in daysWithValues.
      if (r.kind <= 3 && when >= start && when <= c.today) days.insert(when);
    }
    for (int w = 0; w < kMealWindowCount; ++w) {
      const CMealWindowData meals(*source, kMealWindowStart[w], kMealWindowEnd[w], record(start), record(c.today));
      ASSERT_EQ(meals.dayCount, static_cast<int>(days.size())) << w;
      auto day = days.begin();
      for (int i = 0; i < meals.dayCount; ++i, ++day)
        EXPECT_EQ(daysOf(meals.days[i].year, meals.days[i].month, meals.days[i].day), *day) << w << " " << i;
      EXPECT_EQ(meals.skippedEntries, 0);
    }
    const int n = static_cast<int>(days.size());
    // Adding 23 rounds the division up: 38 days still fit on 2 pages, 39 need 3. For 60 days, 46
    // are left after the first page, and 69 / 24 gives 2 more.
    EXPECT_EQ(MealEventPageCount(n), n <= 14 ? 1 : 1 + (n - 14 + 23) / 24);
    if (c.options.days == 60) {
      EXPECT_EQ(n, 60);
      EXPECT_EQ(MealEventPageCount(n), 3);
    }
  }
}
