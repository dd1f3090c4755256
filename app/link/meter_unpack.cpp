/*
 * Copies the records of one meter read into the fields of a DeviceObject, translating the meter's
 * numbering and byte layout on the way. unpackMeterCollection drives a whole record set and calls
 * the other unpackers in a fixed order; a set without a second record ends after the reminders and
 * tags. Counts and indexes taken from the records are bounded before they address an array. When a
 * read holds more results than the columns do, ResultSelection first works out which ones stay,
 * and processMeterResults then fills the columns without gaps. Nothing is reset beforehand, so a
 * field that no record sets keeps its earlier value.
 */
#include "app/link/meter_unpack.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "server/common/qel_common.h"

namespace {

// Copies a record text (at most the source field, up to its first NUL) into
// a DeviceObject text field, cut to fit and always terminated.
template <size_t N, size_t M>
void copyText(char (&to)[N], const char (&from)[M]) {
  // The N - 1 leaves a byte for the terminator: a 20-character text going into a 16-byte field
  // keeps 15 characters and one NUL.
  const size_t n = std::min(recordText(from).size(), N - 1);
  std::memcpy(to, from, n);
  // Clears the whole rest of the field, not just one byte, so nothing of a longer earlier text
  // stays behind the new one.
  std::memset(to + n, 0, N - n);
}

// A text field (of a record or of the DeviceObject) as a string for the log.
template <size_t N>
std::string fieldText(const char (&field)[N]) {
  return std::string(recordText(field));
}

// Reads a record byte as two's complement: 0xFE becomes -2, where a plain widening would give 254.
int32_t signedByte(uint8_t v) { return static_cast<int8_t>(v); }

}  // namespace

void reverseMeterPicturePalette(uint8_t* picture, size_t size) {
  constexpr size_t kPalette = 54, kEntries = 16, kEntrySize = 4, kColoursUsed = 46;
  // The palette takes bytes 54 to 117, so a picture shorter than 118 bytes has no entry moved at
  // all.
  if (size >= kPalette + kEntries * kEntrySize) {
    // Runs over half the entries because each step swaps a pair: entry 0 with 15 (bytes 54-57 with
    // 114-117), up to 7 with 8. Going on to 16 would swap every pair back. A second call restores
    // the first order, which is why one function serves both directions.
    for (size_t j = 0; j < kEntries / 2; ++j)
      std::swap_ranges(picture + kPalette + j * kEntrySize, picture + kPalette + (j + 1) * kEntrySize,
                       picture + kPalette + (kEntries - 1 - j) * kEntrySize);
  }
  if (size >= kColoursUsed + 4) {
    // The number 16 as a little-endian 32-bit value, the byte order of a bitmap header.
    const uint8_t sixteen[4] = {16, 0, 0, 0};
    std::memcpy(picture + kColoursUsed, sixteen, 4);
  }
}

void unpackMeterTop(DeviceObject& d, const MeterTop& top) {
  d.hour = top.hour;
  d.minute = top.minute;
  d.month = top.month;
  d.day = top.day;
  d.year = top.year;
  d.clockFlag = top.dateSource;
  d.clktyp = top.clockType;
  copyText(d.serial, top.serial);
  copyText(d.softwareVersion, top.swVersion);
  d.setupDone = 1;
  d.firmwareBuild = top.swVersionExtra;
  qelLog(0, "Device:  Date (%d %d %d)  Time (%d %d)  Serial [%s]  Family %d ClkTyp %d\n", d.month, d.day, d.year,
         d.hour, d.minute, fieldText(d.serial).c_str(), top.family, d.clktyp);
}

void unpackMeterSecond(DeviceObject& d, const MeterSecond& s, const MeterTag* tags, size_t tagCount) {
  copyText(d.ptname1, s.patientName1);
  copyText(d.ptname2, s.patientName2);
  copyText(d.ptname3, s.patientName3);
  copyText(d.ptid, s.patientId);
  d.lang = s.language;
  qelLog(0, "  PTID [%s]  Name [%s]  [%s]  [%s]\n", fieldText(d.ptid).c_str(), fieldText(d.ptname1).c_str(),
         fieldText(d.ptname2).c_str(), fieldText(d.ptname3).c_str());

  // Offered languages with a nonzero value, packed from the front.
  const size_t offered = std::min<size_t>(s.languageCount, std::size(s.languageCodes));
  // Counts the slots filled, apart from the record's index i. With values 1, 0, 1 the languages of
  // entries 0 and 2 land in slots 0 and 1 and the count is 2. Slots past languageCount are not
  // cleared, so readers must stop at the count.
  int kept = 0;
  for (size_t i = 0; i < offered; ++i) {
    if (s.languageValues[i] == 0) continue;
    // Tested only after the zero check, so the log line appears only when an offered language is
    // really dropped.
    if (kept == kLanguageCapacity) {
      qelLog(0, "  more than %d languages offered; the rest are not kept\n", kLanguageCapacity);
      break;
    }
    d.languageCodes[kept] = s.languageCodes[i];
    d.languageFlags[kept] = s.languageValues[i];
    ++kept;
  }
  d.languageCount = kept;

  // The picture: as much as the record holds, and never more than the
  // DeviceObject's field.
  d.theme = s.theme;
  const std::span<const uint8_t> picture = s.customThemeBytes();
  const size_t pictureSize = std::min<size_t>(picture.size(), kCustomPictureCapacity);
  std::memcpy(d.customPicture, picture.data(), pictureSize);
  d.customPictureSize = static_cast<int32_t>(pictureSize);
  // Works on the DeviceObject's copy, so the record keeps the meter's palette order. It comes
  // before the picture check, which therefore sees the palette and the colours-used word in their
  // final form.
  reverseMeterPicturePalette(d.customPicture, pictureSize);
  // Only the meter's 16-level bitmap is kept: anything else (from a meter or
  // a meter file) is never handed to a picture decoder.
  if (const std::string why = RefuseForeignCustomPicture(d); !why.empty())
    qelLog(1, "  custom picture refused: %s\n", why.c_str());
  qelLog(0, "Theme %d  cust size %d\n", d.theme, d.customPictureSize);

  d.setupDone = s.firstStart;
  d.noteLanguage = s.tagLanguage;
  d.noteTable = s.tagTableNumber;
  if (s.tagLanguage == 15 && s.tagOrderCount == 0) d.notesNeedDefaults = 1;

  // Notes: tag numbers 1 to 11 name the tag records 0 to 10.
  const int orderCount = std::min<int>(s.tagOrderCount, kNoteOrderCapacity);
  if (s.tagOrderCount > kNoteOrderCapacity)
    qelLog(0, "  tag order of %d entries cut to %d\n", s.tagOrderCount, kNoteOrderCapacity);
  d.noteOrderCount = orderCount;
  qelLog(0, "Tag Lang %d  STTable %d  countTagOrder %d\n", d.noteLanguage, d.noteTable, orderCount);
  for (int i = 0; i < orderCount; ++i) {
    // The meter counts tags from 1, noteOrder from 0: tag number 3 becomes index 2 and takes its
    // text from tags[2]. A number of 0 is kept as -1, a place that names no note.
    const int k = s.tagOrder[i] - 1;
    d.noteOrder[i] = k;
    if (k < 0) continue;
    // One bound protects noteTexts, the other the tag array that was passed in. The index is
    // already stored in noteOrder at this point, so code that follows noteOrder has to check its
    // range, as writeNotes does.
    if (k >= kNoteOrderCapacity || static_cast<size_t>(k) >= tagCount) {
      qelLog(0, "  tag number %d has no tag record\n", k + 1);
      continue;
    }
    copyText(d.noteTexts[k], tags[k].text);
    // Grows from the value already in the DeviceObject; a shorter order does not lower it.
    d.highestNoteSlot = std::max(d.highestNoteSlot, k);
    qelLog(0, "tagIdx %d  [%s]\n", k, fieldText(d.noteTexts[k]).c_str());
  }
  d.notesEnabled = s.tagsEnabled;

  const int reminderOrder = std::min<int>(s.reminderOrderCount, kReminderCapacity);
  if (s.reminderOrderCount > kReminderCapacity)
    qelLog(0, "  reminder order of %d entries cut to %d\n", s.reminderOrderCount, kReminderCapacity);
  d.reminderOrderCount = reminderOrder;
  std::string orderLine;
  for (int i = 0; i < reminderOrder; ++i) {
    d.reminderOrder[i] = s.reminderOrder[i];
    orderLine += " " + std::to_string(d.reminderOrder[i]);
  }
  qelLog(0, "Number Reminder order: %d\n%s\n", reminderOrder, orderLine.c_str());

  // Counts the texts that are not empty, not the highest slot in use: texts in slots 0, 9, 10 and
  // 11 give 4. writeReminders takes 3 off this number to learn how many custom texts there are,
  // here 1.
  int texts = 0;
  for (int i = 0; i < kReminderCapacity; ++i) {
    copyText(d.reminderTexts[i], s.reminderTexts[i]);
    d.reminderTextLanguage[i] = s.reminderTextLanguage[i];
    // The copy above has already run, so an empty text still clears what the slot held; it is
    // merely left out of the count.
    if (d.reminderTexts[i][0] == '\0') continue;
    ++texts;
    qelLog(0, "Reminder Str %d:  [%s]  Lang %d\n", i, fieldText(d.reminderTexts[i]).c_str(),
           d.reminderTextLanguage[i]);
  }
  d.reminderTextCount = texts;

  d.noteSound = s.noteSound;
  d.buttonSound = s.buttonSound;
  d.targetOn = s.weeklyTrendOn;
  d.targetLow = s.weeklyTrendLow;
  d.targetHigh = s.weeklyTrendHigh;
  // The six places are month, day, year, hour, minute, second; the order is fixed by position
  // alone.
  d.targetSetTime[0] = s.weeklyTrendMonth;
  d.targetSetTime[1] = s.weeklyTrendDay;
  d.targetSetTime[2] = s.weeklyTrendYear;
  d.targetSetTime[3] = s.weeklyTrendHour;
  d.targetSetTime[4] = s.weeklyTrendMinute;
  d.targetSetTime[5] = s.weeklyTrendSecond;
  d.foodUnits = s.foodUnits;
  d.carbRatioPerPeriod = s.carbRatioSetting;
  d.servingsRatioPerPeriod = s.servingsRatioSetting;
  for (int i = 0; i < kPeriodValues; ++i) {
    d.carbRatio[i] = s.carbRatios[i];
    d.servingsRatio[i] = s.servingsRatios[i];
    d.bgDrop[i] = s.bgDrops[i];
    d.bgTarget[i] = s.bgTargets[i];
    d.bgTargetRangeLow[i] = s.bgTargetRangeLow[i];
    d.bgTargetRangeHigh[i] = s.bgTargetRangeHigh[i];
  }
  d.correctionSetup = s.correctionSetup;
  d.servingsDefault = s.servingsDefinition;
  for (int i = 0; i < 3; ++i) {
    // The meal numbers are always 1, 2 and 3 and do not come from the record.
    d.mealNumbers[i] = i + 1;
    d.mealSettings[i] = s.mealCalculator[i];
  }
  d.doseIncrement = s.insulinDoseIncrement;
  // insulinLock1 holds the lock and insulinLock2 the on switch. restoreMeter writes them back in
  // the same pairing, so a change here needs the matching change there.
  d.insulinLock1 = s.insulinCalcLock;
  d.insulinLock2 = s.insulinCalcOn;
  d.insulinCalcSetup1 = s.insulinCalcSetup1;
  d.insulinCalcSetup2 = s.insulinCalcSetup2;
  // While the calculator is off, the active value reads 0 whatever the record says: on 0 with
  // active 2 gives 0.
  d.insulinCalcActive = s.insulinCalcOn ? s.activeInsulinCalc : 0;
  d.iobStatus1 = s.iobStatus;
  d.iobStatus2 = s.insulinDuration;
  d.correctionType = s.correctionTargetType;
  d.glucoseUnit = s.glucoseUnits;
  d.bgDropPerPeriod = s.bgDropSetting;
  d.bgTargetPerPeriod = s.bgTargetSetting;
  d.bgTargetRangePerPeriod = s.bgTargetRangeSetting;
  d.insulinLogOn = s.insulinLogOn;
  d.insulinLogLong = s.insulinLogLong;
  qelLog(0, "Inslog: On/Off %d  Long %d\n", d.insulinLogOn, d.insulinLogLong);
  qelLog(0, "Lang %d  NoteSound %d  BTSound %d\n", d.lang, d.noteSound, d.buttonSound);
}

void processMeterReminders(DeviceObject& d, const MeterReminder* reminders, size_t count) {
  const int n = static_cast<int>(std::min<size_t>(count, kReminderCapacity));
  for (int i = 0; i < n; ++i) {
    const MeterReminder& r = reminders[i];
    d.reminderType[i] = r.type;
    // Kept as the meter counts it, from 1: writeReminders uses textIndex - 1 as the slot in
    // reminderTexts.
    d.reminderTextIndex[i] = r.textIndex;
    d.reminderState[i] = r.status;
    d.reminderHour[i] = r.hour;
    d.reminderMinute[i] = r.minute;
    qelLog(0, "processMeterReminders  Idx %d  Type %d  StrIdx %d St %d  HH %d MM %d\n", i, d.reminderType[i],
           d.reminderTextIndex[i], d.reminderState[i], d.reminderHour[i], d.reminderMinute[i]);
    // The reminder's own text goes to the log only; reminderTexts is filled from the second
    // record.
    qelLog(0, " ----[%s]\n", fieldText(r.text).c_str());
  }
  d.reminderCount = n;
  qelLog(0, "%d Reminders processed\n", n);
}

namespace {

// The row of a table number in the note-table texts; -1 when the number
// has none (0, or above the table count).
int tableRow(uint32_t tableNumber) {
  // The range is tested while the number is still unsigned, so a huge value gives -1 instead of
  // wrapping to some other row.
  return tableNumber >= 1 && tableNumber <= static_cast<uint32_t>(kNoteTableCount) ? static_cast<int>(tableNumber) - 1
                                                                                    : -1;
}

}  // namespace

void processMeterTags(DeviceObject& d, const MeterTag* tags, size_t count) {
  const size_t n = std::min<size_t>(count, kNoteTableTexts);
  for (size_t i = 0; i < n; ++i) {
    // Looked up for each tag, since every tag record carries its own table number. The third tag
    // with table number 2 goes to noteTableTexts[1][2].
    const int row = tableRow(tags[i].tagTable);
    if (row < 0) {
      qelLog(0, "processMeterTags table %d out of range\n", tags[i].tagTable);
      continue;
    }
    copyText(d.noteTableTexts[row][i], tags[i].text);
    qelLog(0, "processMeterTags table %d  %d: [%s]\n", tags[i].tagTable, static_cast<int>(i),
           fieldText(d.noteTableTexts[row][i]).c_str());
  }
  qelLog(0, "%d Tags processed\n", static_cast<int>(n));
}

void processMeterTagTables(DeviceObject& d, const MeterTagTable* tables, size_t count) {
  qelLog(0, "TVQELClient::processMeterTagTables %d tables\n", static_cast<int>(count));
  for (size_t t = 0; t < count; ++t) {
    const MeterTagTable& table = tables[t];
    const int row = tableRow(table.tableNumber);
    if (row < 0) {
      qelLog(0, "processMeterTagTables Table: %d out of range\n", table.tableNumber);
      continue;
    }
    for (int j = 0; j < kNoteTableTexts; ++j) {
      // A text whose state is not 1 is skipped, which leaves the earlier text in that place.
      if (table.tagStates[j] != 1) continue;
      copyText(d.noteTableTexts[row][j], table.texts[j]);
      qelLog(0, "processMeterTagTables Table: %d: Tag: %d [%s]\n", table.tableNumber, j,
             fieldText(d.noteTableTexts[row][j]).c_str());
    }
  }
}

namespace {

// A result's date and time as one number that grows with time.
int64_t resultTime(const MeterResult& m) {
  // The factors are just large enough to keep the order across a border: December 2020 gives 24252
  // and January 2021 gives 24253 before the day is added. Differences between two such numbers are
  // not real durations. The 64-bit start matters for odd input, as a year of 60000 yields about 32
  // billion.
  return ((((int64_t {m.year} * 12 + m.month) * 31 + m.day) * 24 + m.hour) * 60) + m.minute;
}

void logResultTime(const char* what, const MeterResult& m) {
  qelLog(0, "  %s %d/%d/%d %d:%02d\n", what, m.month, m.day, m.year, m.hour, m.minute);
}

// Which results of a read longer than the columns are kept: the newest
// kResultCapacity by date and time, whatever order the meter sends them in.
// The `excess` oldest are left out; among results of the same minute the one
// the read gives as older (first in an oldest-first read, last in a
// newest-first one) goes first. Found without allocating: the time of the
// newest left-out result by bisection, then how many of that minute go.
class ResultSelection {
 public:
  ResultSelection(const MeterResult* results, size_t count) : results_(results), count_(count) {
    // Leaves leftOut_ at 0, by which keeps() accepts everything. It also covers an empty read, for
    // which results[0] below would not exist.
    if (count <= static_cast<size_t>(kResultCapacity)) return;
    const size_t excess = count - kResultCapacity;
    // Judged from the two ends of the read only; equal times count as oldest first. The answer
    // decides ties within the cut minute and the wording of the log.
    newestFirst_ = resultTime(results[0]) > resultTime(results[count - 1]);
    int64_t low = resultTime(results[0]), high = low;
    for (size_t r = 0; r < count; ++r) {
      low = std::min(low, resultTime(results[r]));
      high = std::max(high, resultTime(results[r]));
    }
    // The smallest time t with at least `excess` results at or before t.
    while (low < high) {
      // Keeps the answer between low and high. For times 10, 20, 20, 30 with 2 to leave out, one
      // result lies at or before 10 and three at or before 20, so the search ends at 20.
      const int64_t mid = low + (high - low) / 2;
      if (countAtOrBefore(mid) >= excess) high = mid;
      else low = mid + 1;
    }
    cutTime_ = low;
    // What is still to go after everything earlier than the cut has gone. In the example above one
    // result is earlier than 20, so 2 - 1 = 1 of the two at 20 is left out.
    sameMinuteLeftOut_ = excess - countAtOrBefore(low - 1);  // times are never negative
    leftOut_ = excess;
  }

  bool keeps(size_t r) const {
    if (leftOut_ == 0) return true;
    const int64_t t = resultTime(results_[r]);
    if (t != cutTime_) return t > cutTime_;
    // Results of the cut minute before this one, in the read's age order.
    size_t older = 0;
    if (newestFirst_) {
      // Each comparison adds 0 or 1. In a newest-first read the older results of a minute stand
      // after this one, hence the forward scan.
      for (size_t k = r + 1; k < count_; ++k) older += resultTime(results_[k]) == cutTime_;
    } else {
      for (size_t k = 0; k < r; ++k) older += resultTime(results_[k]) == cutTime_;
    }
    // With one to leave out of two in the same minute, the older has 0 before it and goes, the
    // younger has 1 and stays.
    return older >= sameMinuteLeftOut_;
  }

  size_t leftOut() const { return leftOut_; }

  // The oldest and the newest result left out.
  void logLeftOut() const {
    // count_ stands for "none found yet". The caller runs this only when something was left out;
    // otherwise both would still be count_ and the lines at the end would read past the results.
    size_t oldest = count_, newest = count_;
    for (size_t r = 0; r < count_; ++r) {
      if (keeps(r)) continue;
      if (oldest == count_ || resultTime(results_[r]) < resultTime(results_[oldest])) oldest = r;
      if (newest == count_ || resultTime(results_[r]) >= resultTime(results_[newest])) newest = r;
    }
    qelLog(0, "%d results read (%s); the %d oldest are not kept:\n", static_cast<int>(count_),
           newestFirst_ ? "newest first" : "oldest first", static_cast<int>(leftOut_));
    logResultTime("from", results_[oldest]);
    logResultTime("to", results_[newest]);
  }

 private:
  size_t countAtOrBefore(int64_t t) const {
    size_t n = 0;
    for (size_t r = 0; r < count_; ++r) n += resultTime(results_[r]) <= t;
    return n;
  }

  // Borrowed, not copied: the caller's results must outlive the selection.
  const MeterResult* results_;
  size_t count_;
  bool newestFirst_ = false;
  int64_t cutTime_ = 0;
  // How many results at exactly cutTime_ go; at least 1 whenever leftOut_ is not 0.
  size_t sameMinuteLeftOut_ = 0;
  size_t leftOut_ = 0;
};

}  // namespace

int processMeterResults(DeviceObject& d, const MeterResult* results, size_t count) {
  const ResultSelection selection(results, count);
  if (selection.leftOut() > 0) selection.logLeftOut();
  auto& c = d.resultColumns;
  int i = 0;
  // r walks the read and i the columns, so skipped results leave no gap. The test on i bounds the
  // columns independently of the selection.
  for (size_t r = 0; r < count && i < kResultCapacity; ++r) {
    if (!selection.keeps(r)) continue;
    const MeterResult& m = results[r];
    c[kColKind][i] = m.kind;
    c[kColRecordNumber][i] = m.recordNumber;
    c[kColMonth][i] = m.month;
    c[kColDay][i] = m.day;
    c[kColYear][i] = m.year;
    c[kColHour][i] = m.hour;
    c[kColMinute][i] = m.minute;
    // Spreads n consecutive bytes over n consecutive columns: fill(kColTestFirst, 19, 5) puts
    // bytes 19 to 23 into five columns of row i. Columns that a kind does not use are not written.
    auto fill = [&](int column, size_t fromOffset, int n) {
      for (int k = 0; k < n; ++k) c[column + k][i] = m.byteAt(fromOffset + static_cast<size_t>(k));
    };
    switch (m.kind) {
      case 0:
        c[kColByte18][i] = m.byteAt(18);
        fill(kColTestFirst, 19, 5);
        // Byte 19 decides which column takes the 16-bit value at 24. A 0 there stays 0 in the
        // glucose column but becomes kMissingValue in the other one.
        if (m.byteAt(19) == 0)
          c[kColGlucose][i] = m.u16At(24);
        else
          c[kColOtherTest][i] = m.u16At(24) == 0 ? kMissingValue : m.u16At(24);
        c[kColNoteBits][i] = m.u16At(26);
        c[kColNoteTable][i] = m.u16At(28);
        break;
      case 1:
        c[kColByte18][i] = m.byteAt(18);
        fill(17, 19, 2);
        c[19][i] = signedByte(m.byteAt(21));
        c[20][i] = signedByte(m.byteAt(22));
        fill(21, 23, 4);
        break;
      case 2:
        c[kColByte18][i] = m.byteAt(18);
        c[kColManualType][i] = m.byteAt(19);
        c[m.byteAt(19) == 1 ? kColManualType1 : kColManualOther][i] = m.byteAt(20);
        break;
      case 3:
        fill(kColKind3First, 19, 6);
        break;
      case 4:
        c[kColKind4First][i] = m.byteAt(19);
        c[35][i] = m.u16At(20);
        fill(36, 22, 5);
        break;
      case 5:
        fill(kColKind5First, 19, 3);
        c[44][i] = m.u16At(22);
        break;
      case 6:
        fill(kColKind6First, 19, 5);
        break;
      // A kind without a case still takes a row with its kind, record number and time, and is
      // counted.
      default:
        break;
    }
    ++i;
  }
  d.resultCount = i;
  qelLog(0, "%d Results processed\n", i);
  return i;
}

void unpackMeterCollection(DeviceObject& d, const MeterCollection& set) {
  if (set.top) unpackMeterTop(d, *set.top);
  processMeterReminders(d, set.reminders, meterReminderCount(&set));
  processMeterTags(d, set.tags, meterTagCount(&set));
  if (!set.second) return;  // legacy meters have no settings and no results
  unpackMeterSecond(d, *set.second, set.tags, meterTagCount(&set));
  processMeterResults(d, set.results, meterResultCount(&set));
  // Runs after processMeterTags, so where both give a text for the same table and place, the one
  // from the tag table stands.
  processMeterTagTables(d, set.tagTables, meterTagTableCount(&set));
}
