/*
 * Checks the sample generator through its public functions, mostly by building a meter from chosen
 * options and looking at its records. Where whole meters are compared, both are encoded to bytes
 * first, so a difference in any encoded field shows. The seeds are fixed, which makes the
 * statistical limits repeatable, but a change in how the generator draws its random numbers can
 * move the counts and makes the bundled file stale. The last test also sends a meter through a
 * file on disk and back.
 */
#include "tools/qelsample/sample_meter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <type_traits>

#include "server/common/qel_file.h"
#include "server/common/tests/test_support.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Uses EXPECT_NE because gtest's ASSERT macros return without a value and so do not compile in a
// function that returns one.
Bytes encoded(const SampleOptions& o) {
  MeterCollectionPtr set = makeSampleMeter(o);
  EXPECT_NE(set, nullptr);
  return encodeMeterCollection(set.get());
}

// Minutes since 2000 of a result, for ordering.
int64_t when(const MeterResult& r) {
  // Counting 31 days to each month leaves gaps but keeps the order: within a year, January 31
  // gives 31 + 31 = 62 and February 1 gives 62 + 1 = 63. Differences between two results are
  // therefore not real minutes.
  return ((((int64_t {r.year} * 12 + r.month) * 31 + r.day) * 24 + r.hour) * 60) + r.minute;
}

TEST(SampleMeter, SameSeedSameBytesOtherSeedOtherBytes) {
  SampleOptions o;
  o.seed = 99;
  Bytes a = encoded(o);
  EXPECT_EQ(encoded(o), a);
  o.seed = 100;
  EXPECT_NE(encoded(o), a);
}

// One random draw more or less in the generator shifts the values drawn after it, so even a small
// change there needs a new bundled file.
TEST(SampleMeter, BundledFileIsWhatTheGeneratorMakes) {
  std::ifstream f(QEL_SAMPLE_FILE, std::ios::binary);
  ASSERT_TRUE(f) << QEL_SAMPLE_FILE;
  Bytes file {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
  EXPECT_TRUE(file == encoded(bundledSampleOptions()))
      << "regenerate it: qelsample -o assets/sample/sample-meter.qel";
}

// The run command's meter is the bundled sample ending on the day it runs:
// another end date moves every date of the same meter by whole days and
// changes nothing else (moved back, its records are the bundled file's, byte
// for byte).
TEST(SampleMeter, AnotherEndDateMovesTheSameMeterByWholeDays) {
  using namespace std::chrono;
  SampleOptions o = bundledSampleOptions();
  o.end = {2027, 3, 1};
  // 609 days. Going through sys_days takes the real month lengths into account.
  const days moved = sys_days(year(2027) / 3 / 1) - sys_days(year(2025) / 6 / 30);
  MeterCollectionPtr set = makeSampleMeter(o);
  ASSERT_NE(set, nullptr);
  // A date moved back; yearBase is what the field counts its year from.
  auto back = [&](auto& y, uint8_t& m, uint8_t& d, int yearBase) {
    const year_month_day was(year(y + yearBase) / month(m) / day(d));
    // A failed ASSERT leaves only this lambda, not the test; the date then stays unmoved and the
    // byte comparison at the end fails too.
    ASSERT_TRUE(was.ok());
    const year_month_day now(sys_days(was) - moved);
    y = static_cast<std::remove_reference_t<decltype(y)>>(static_cast<int>(now.year()) - yearBase);
    m = static_cast<uint8_t>(static_cast<unsigned>(now.month()));
    d = static_cast<uint8_t>(static_cast<unsigned>(now.day()));
  };
  const uint32_t results = meterResultCount(set.get());
  ASSERT_GT(results, 0u);
  const MeterResult* newest = &set->results[0];
  // Searches by time instead of taking the last record, so this test does not rely on the storage
  // order.
  for (uint32_t i = 0; i < results; ++i)
    if (when(set->results[i]) > when(*newest)) newest = &set->results[i];
  EXPECT_EQ(std::vector<int>({newest->year + 2000, newest->month, newest->day}), std::vector<int>({2027, 3, 1}));
  // Rewrites the records in place, so the check of the newest date has to come first.
  for (uint32_t i = 0; i < results; ++i) back(set->results[i].year, set->results[i].month, set->results[i].day, 2000);
  MeterTop& top = *set->top;
  // The clock's year counts from 2000 (27 for 2027), while the two dates below hold all four
  // digits and need a base of 0.
  back(top.year, top.month, top.day, 2000);
  back(top.pcDateTime.year, top.pcDateTime.month, top.pcDateTime.day, 0);
  MeterSecond& second = *set->second;
  back(second.weeklyTrendYear, second.weeklyTrendMonth, second.weeklyTrendDay, 0);
  EXPECT_TRUE(encodeMeterCollection(set.get()) == encoded(bundledSampleOptions()));
}

TEST(SampleMeter, FullMeterLooksLikeAPersonsReadings) {
  SampleOptions o;
  o.seed = 7;
  MeterCollectionPtr set = makeSampleMeter(o);
  ASSERT_NE(set, nullptr);
  const MeterTop& top = *set->top;
  ASSERT_NE(set->second, nullptr);
  // The default options set no day limit, so days are added until 1024 results are reached and the
  // oldest surplus is dropped.
  EXPECT_EQ(top.resultCount, 1024u);
  EXPECT_EQ(set->resultCapacity, 1024u);
  EXPECT_EQ(top.meterType, 1);
  // "QN" and eight zero-padded digits.
  EXPECT_EQ(recordText(top.serial).size(), 10u);
  EXPECT_EQ(top.year, 25);
  EXPECT_EQ(top.month, 6);
  EXPECT_EQ(top.day, 30);
  EXPECT_EQ(top.pcDateTime.year, 2025);

  int hypo = 0, hyper = 0, control = 0, ketone = 0, before = 0, after = 0, insulin = 0, longActing = 0, tagged = 0;
  std::map<uint16_t, uint16_t> masksByTable;  // tag table number: the notes results use
  std::set<int> days;
  for (uint32_t i = 0; i < top.resultCount; ++i) {
    const MeterResult& r = set->results[i];
    ASSERT_EQ(r.header.type, 3);
    if (i > 0) {
      // Two readings may share a minute, but record numbers must rise by exactly one. The first is
      // at most 4000, so the last is at most 5023 and 16 bits do not wrap.
      ASSERT_LE(when(set->results[i - 1]), when(r)) << i;
      ASSERT_EQ(r.recordNumber, set->results[i - 1].recordNumber + 1);
    }
    ASSERT_LE(when(r), when(set->results[top.resultCount - 1]));
    ASSERT_GE(r.month, 1);
    ASSERT_LE(r.month, 12);
    ASSERT_LE(r.hour, 23);
    ASSERT_LE(r.minute, 59);
    // One key per date: month * 32 + day runs from 33 to 415, a span below 400, so neighbouring
    // years cannot collide.
    days.insert(r.year * 400 + r.month * 32 + r.day);
    switch (r.kind) {
      case kResultKindTest:
        // Control and ketone tests share the kind of a glucose test and must be sorted out first,
        // or their values would distort the hypo and hyper counts.
        if (r.controlFlag()) {
          ++control;
        } else if (r.ketoneFlag()) {
          ++ketone;
          // In tenths of mmol/L; the generator draws 32 at most.
          EXPECT_LE(r.value(), 40);
        } else {
          EXPECT_GE(r.value(), 19);
          EXPECT_LE(r.value(), 501);
          hypo += r.value() < 70;
          hyper += r.value() > 250;
          before += r.mealMarker() == 1;
          after += r.mealMarker() == 2;
        }
        if (r.tagMask()) {
          ++tagged;
          // Results store the table number minus one.
          masksByTable[static_cast<uint16_t>(r.tagTable() + 1)] |= r.tagMask();
          // Every note names a tag of a table the set holds.
          bool found = false;
          for (uint32_t t = 0; t < top.tagTableCount; ++t) {
            const MeterTagTable& table = set->tagTables[t];
            if (table.tableNumber != r.tagTable() + 1) continue;
            found = true;
            // Equal only if the table's mask contains every bit of the result's mask.
            EXPECT_EQ(table.tagMask & r.tagMask(), r.tagMask());
            for (int bit = 0; bit < 11; ++bit) {
              if (r.tagMask() & (1 << bit)) {
                EXPECT_EQ(table.tagStates[bit], 1);
              }
            }
          }
          EXPECT_TRUE(found);
        }
        break;
      case kResultKindInsulin:
        ++insulin;
        EXPECT_GT(r.byteAt(26), 0);  // carbohydrate grams
        // The generator stays far below: 100 g give 17 half units, a glucose of 390 adds 12 and
        // the adjustment at most 2, 31 in all.
        EXPECT_LE(r.byteAt(23), 80);  // total dose, half units
        break;
      case kResultKindManual:
        longActing += r.byteAt(19) == 1;
        break;
      default:
        ADD_FAILURE() << "kind " << int {r.kind};
    }
  }
  // Each tag table's mask is what the results use of it.
  ASSERT_EQ(masksByTable.size(), top.tagTableCount);
  for (uint32_t t = 0; t < top.tagTableCount; ++t)
    EXPECT_EQ(set->tagTables[t].tagMask, masksByTable[set->tagTables[t].tableNumber]);

  // Months of readings with a daily rhythm.
  EXPECT_GT(days.size(), 90u);
  EXPECT_GT(hypo, 5);
  EXPECT_GT(hyper, 5);
  // More than 90 days of readings include those 5, 26, 47, 68 and 89 days back, each with a
  // control test.
  EXPECT_GT(control, 2);
  EXPECT_GT(ketone, 2);
  EXPECT_GT(before, 200);
  EXPECT_GT(after, 50);
  EXPECT_GT(insulin, 200);
  EXPECT_GT(longActing, 80);
  EXPECT_GT(tagged, 10);

  // Notes, reminders and settings.
  EXPECT_EQ(top.tagCount, 9);
  // Index 3 is tag number 4, the one that bit 3 of a result's mask refers to.
  EXPECT_STREQ(getTagName(&set->tags[3]), "Exercise");
  EXPECT_EQ(set->tags[3].tagTable, set->second->tagTableNumber);
  EXPECT_EQ(top.tagTableCount, 2);
  EXPECT_EQ(top.reminderCount, 4);
  EXPECT_EQ(recordText(set->reminders[1].text), recordText(set->second->reminderTexts[1]));
  EXPECT_EQ(set->second->reminderOrderCount, 4);
  EXPECT_EQ(set->second->glucoseUnits, 1);
  EXPECT_LT(set->second->weeklyTrendLow, set->second->weeklyTrendHigh);
  EXPECT_FALSE(recordText(set->second->patientName1).empty());
  EXPECT_EQ(set->second->firstStart, 1);
  auto picture = set->second->customThemeBytes();
  // The file header, info header and palette take 14 + 40 + 64 = 118 bytes, so anything above that
  // is pixel data.
  ASSERT_GT(picture.size(), 118u);
  EXPECT_EQ(picture[0], 'B');
  EXPECT_EQ(picture[1], 'M');
  EXPECT_EQ(set->second->theme, 0);
}

TEST(SampleMeter, OptionsShapeTheRead) {
  SampleOptions o;
  o.seed = 3;
  o.mmol = true;
  o.days = 14;
  o.end = {2024, 2, 29};
  o.serial = "QNTEST01";
  MeterCollectionPtr set = makeSampleMeter(o);
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->second->glucoseUnits, 0);
  EXPECT_EQ(recordText(set->top->serial), "QNTEST01");
  EXPECT_GT(set->top->resultCount, 40u);
  EXPECT_LT(set->top->resultCount, 200u);
  const MeterResult& first = set->results[0];
  const MeterResult& last = set->results[set->top->resultCount - 1];
  EXPECT_EQ(first.year, 24);
  EXPECT_EQ(first.month, 2);
  // Fourteen days ending on February 29 begin on February 16.
  EXPECT_GE(first.day, 16);
  EXPECT_EQ(last.month, 2);
  EXPECT_EQ(last.day, 29);
  EXPECT_EQ(set->top->tagTableCount, 1);  // the older table is not used so recently

  o.days = 0;
  o.maxResults = 100;
  // Replaces the first meter; the references first and last pointed into it and must not be used
  // from here on.
  set = makeSampleMeter(o);
  EXPECT_EQ(set->top->resultCount, 100u);
  o.maxResults = 0;
  set = makeSampleMeter(o);
  EXPECT_EQ(set->top->resultCount, 0u);
  // An empty meter is still a valid set, with a null results pointer instead of an empty array.
  EXPECT_EQ(set->results, nullptr);
}

TEST(SampleMeter, DatesAreCheckedWhenParsed) {
  SampleDate d;
  EXPECT_TRUE(parseSampleDate("2024-02-29", &d));
  EXPECT_EQ(d.year, 2024);
  EXPECT_EQ(d.month, 2);
  EXPECT_EQ(d.day, 29);
  // The parser converts the date to a day number and back; this one returns as March 1, and the
  // changed day gives it away.
  EXPECT_FALSE(parseSampleDate("2023-02-29", &d));
  EXPECT_FALSE(parseSampleDate("1999-12-31", &d));
  EXPECT_FALSE(parseSampleDate("2024-13-01", &d));
  // The trailing x fills a fourth sscanf field, where exactly three are required.
  EXPECT_FALSE(parseSampleDate("2024-01-01x", &d));
  EXPECT_FALSE(parseSampleDate("", &d));
}

TEST_F(TempDir, SampleWrittenAsQelFileReadsBack) {
  LogCapture cap;
  MeterCollectionPtr set = makeSampleMeter(bundledSampleOptions());
  std::string path;
  ASSERT_TRUE(writeQelFile(set.get(), recordText(set->top->serial).data(), dir_.c_str(), &path));
  MeterParseStatus st;
  MeterCollectionPtr back(readQelBinaryFile(path.c_str(), &st));
  ASSERT_NE(back, nullptr) << st.message;
  EXPECT_EQ(st.countMismatches + st.headerMismatches, 0u);
  // Compares encodings, so settings, tags and reminders are covered as well as the results.
  EXPECT_EQ(encodeMeterCollection(back.get()), encodeMeterCollection(set.get()));
}

}  // namespace
