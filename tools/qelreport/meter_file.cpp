#include "tools/qelreport/meter_file.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "server/common/qel_file.h"

namespace {

template <size_t N, size_t M>
void copyText(char (&to)[N], const char (&from)[M]) {
  const std::string_view text = recordText(from);
  const size_t n = std::min(text.size(), N - 1);
  std::memcpy(to, text.data(), n);
  to[n] = '\0';
}

void putNote(DeviceObject& record, int tableNumber, int position, const char (&text)[kNoteTextSize]) {
  if (tableNumber < 1 || tableNumber > kNoteTableCount - 1 || position < 0 || position >= kNoteTableTexts) return;
  copyText(record.noteTableTexts[tableNumber - 1][position], text);
}

void fillSettings(const MeterSecond& s, DeviceObject& r) {
  r.glucoseUnit = s.glucoseUnits;
  r.foodUnits = s.foodUnits;
  r.carbRatioPerPeriod = s.carbRatioSetting;
  r.servingsRatioPerPeriod = s.servingsRatioSetting;
  r.bgDropPerPeriod = s.bgDropSetting;
  r.bgTargetPerPeriod = s.bgTargetSetting;
  r.bgTargetRangePerPeriod = s.bgTargetRangeSetting;
  for (int i = 0; i < kPeriodValues; ++i) {
    r.carbRatio[i] = s.carbRatios[i];
    r.servingsRatio[i] = s.servingsRatios[i];
    r.bgDrop[i] = s.bgDrops[i];
    r.bgTarget[i] = s.bgTargets[i];
    r.bgTargetRangeLow[i] = s.bgTargetRangeLow[i];
    r.bgTargetRangeHigh[i] = s.bgTargetRangeHigh[i];
  }
  r.correctionSetup = s.correctionSetup;
  r.insulinLock1 = s.insulinCalcLock;
  r.insulinLock2 = s.insulinCalcOn;
  r.insulinCalcActive = s.insulinCalcOn ? s.activeInsulinCalc : 0;
  r.correctionType = s.correctionTargetType;
  r.targetOn = s.weeklyTrendOn;
  r.targetLow = s.weeklyTrendLow;
  r.targetHigh = s.weeklyTrendHigh;
  r.setupDone = s.firstStart;
}

// One result into entry i of the result columns (the meter's own layout).
void fillResult(const MeterResult& m, int i, DeviceObject& r) {
  auto put = [&r, i](int column, int32_t value) { r.resultColumns[column][i] = value; };
  auto byteAt = [&m](size_t offset) { return static_cast<int32_t>(m.byteAt(offset)); };
  auto signedAt = [&m](size_t offset) { return static_cast<int32_t>(static_cast<int8_t>(m.byteAt(offset))); };
  put(0, m.kind);
  put(1, m.recordNumber);
  put(2, m.month);
  put(3, m.day);
  put(4, m.year);
  put(5, m.hour);
  put(6, m.minute);
  if (m.kind <= 2) put(7, byteAt(18));
  switch (m.kind) {
    case 0:
      for (int c = 8; c <= 12; ++c) put(c, byteAt(11 + c));
      if (m.ketoneFlag() == 0) put(13, m.value());
      else put(14, m.value() == 0 ? kMissingValue : m.value());
      put(15, m.tagMask());
      put(16, m.tagTable());
      break;
    case 1:
      put(17, byteAt(19));
      put(18, byteAt(20));
      put(19, signedAt(21));
      put(20, signedAt(22));
      for (int c = 21; c <= 24; ++c) put(c, byteAt(2 + c));
      break;
    case 2:
      put(25, byteAt(19));
      put(byteAt(19) == 1 ? 26 : 27, byteAt(20));
      break;
    case 3:
      for (int c = 28; c <= 33; ++c) put(c, byteAt(c - 9));
      break;
    default:  // kinds 4 to 6 are not read by the reports
      break;
  }
}

}  // namespace

void FillReportRecord(const MeterCollection& set, DeviceObject& record) {
  ResetDeviceObject(record);
  if (set.top) {
    const MeterTop& top = *set.top;
    copyText(record.serial, top.serial);
    record.hour = top.hour;
    record.minute = top.minute;
    record.month = top.month;
    record.day = top.day;
    record.year = top.year;
  }
  if (set.second) fillSettings(*set.second, record);

  const int results = static_cast<int>(std::min<uint32_t>(meterResultCount(&set), kResultCapacity));
  for (int i = 0; i < results; ++i) fillResult(set.results[i], i, record);
  record.resultCount = results;

  const uint32_t tags = std::min<uint32_t>(meterTagCount(&set), kNoteTableTexts);
  for (uint32_t i = 0; i < tags; ++i) putNote(record, set.tags[i].tagTable, static_cast<int>(i), set.tags[i].text);
  for (uint32_t k = 0; k < meterTagTableCount(&set); ++k) {
    const MeterTagTable& table = set.tagTables[k];
    for (int j = 0; j < kNoteTableTexts; ++j)
      if (table.tagStates[j] == 1) putNote(record, table.tableNumber, j, table.texts[j]);
  }
}

bool LoadMeterFile(const std::string& path, DeviceObject& record, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *error = "cannot open " + path;
    return false;
  }
  std::vector<uint8_t> bytes;
  char chunk[65536];
  while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
    bytes.insert(bytes.end(), chunk, chunk + in.gcount());
    if (bytes.size() > kQelFileMaxBytes) {
      *error = path + " is larger than a meter read can be";
      return false;
    }
  }
  MeterParseStatus status;
  MeterCollectionPtr set(parseMeterRecords(bytes.data(), bytes.size(), kParseQuiet, &status));
  if (!set || !set->top) {
    *error = path + ": " + (status.message.empty() ? "no MeterTop" : status.message);
    return false;
  }
  FillReportRecord(*set, record);
  return true;
}
