#pragma once
// The report preferences (CReportSettings) and their file "ReportSetting.zrv"
// in the shared data folder.
//
// File: UTF-16LE text without a byte-order mark, six lines each ended by
// CR LF, every field followed by a tab (the last of a line too); integers
// "%d", real numbers "%.0f":
//   0  the four profile texts, the profile value
//   1  the time-frame code
//   2  per report item: kind, before-meal low and high, after-meal low and
//      high, then the field "~" (an empty list gives an empty line)
//   3  useCustomTarget, customTargetMin, customTargetMax, meterTargetLow,
//      meterTargetHigh, hypoThreshold
//   4  auto-save enabled, naming choice, folder
//   5  printColor, quickPrint
// The writer never leaves a half-written file: it writes a new file beside
// the old one and puts it in the old one's place; the file is left
// read-only (mode 0444).

#include <array>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

#include "shell/dates.h"

inline constexpr const char* kReportSettingsFileName = "ReportSetting.zrv";
inline constexpr int kReportItemCapacity = 6;
// A settings file is a few hundred bytes; a larger one is not read whole.
inline constexpr size_t kReportSettingsMaxFileBytes = 64 * 1024;

// Report kinds.
inline constexpr int32_t kReportSnapshot = 6110;
inline constexpr int32_t kReportModalDay = 6111;
inline constexpr int32_t kReportLogBook = 6112;
inline constexpr int32_t kReportDailyStatistics = 6113;
inline constexpr int32_t kReportMealEvent = 6114;
inline constexpr int32_t kReportMeterSettings = 6115;

struct REPORT_DATE_RANGE {
  int32_t timeFrame = 1;
  DATE_RECORD start, end, date3, date4;
  // Copies with the day number computed again.
  DATE_RECORD GetStart() const { return MakeDateRecord(start); }
  DATE_RECORD GetEnd() const { return MakeDateRecord(end); }
  DATE_RECORD GetDate3() const { return MakeDateRecord(date3); }
  DATE_RECORD GetDate4() const { return MakeDateRecord(date4); }
  bool operator==(const REPORT_DATE_RANGE&) const = default;
};

// One chosen report: its kind and the meal-event report's ranges. Items are
// held by value; the report framework keeps its own per-build data (models,
// filled date ranges) beside them.
struct REPORT_ITEM {
  int32_t kind = 0;
  double beforeMealLow = 0;
  double beforeMealHigh = 0;
  double afterMealLow = 0;
  double afterMealHigh = 0;
  // The daily-statistics report's own range (first and second records; the
  // third and fourth repeat them), set by the create-reports page; none
  // means the set's range. Kept in memory only: the settings file holds no
  // per-item range.
  std::optional<REPORT_DATE_RANGE> range = std::nullopt;
  bool operator==(const REPORT_ITEM&) const = default;
};

// The profile texts printed on the reports (in order the record's ptname1,
// ptname3, ptname2 and ptid) and a number the reports read.
class CReportProfile {
 public:
  std::string GetString0() const { return texts_[0]; }
  std::string GetString1() const { return texts_[1]; }
  std::string GetString2() const { return texts_[2]; }
  std::string GetString3() const { return texts_[3]; }
  void SetString0(std::string text) { texts_[0] = std::move(text); }
  void SetString1(std::string text) { texts_[1] = std::move(text); }
  void SetString2(std::string text) { texts_[2] = std::move(text); }
  void SetString3(std::string text) { texts_[3] = std::move(text); }
  const std::string& text(int i) const { return texts_[static_cast<size_t>(i)]; }
  void setText(int i, std::string text) { texts_[static_cast<size_t>(i)] = std::move(text); }

  int32_t value = 0;

 private:
  std::array<std::string, 4> texts_;
};

struct REPORT_AUTO_SAVE {
  int32_t enabled = 0;
  int32_t namingChoice = 0;
  std::string folder;
};

// timeFrame 0, 1, 2, 3: 7, 14, 21, 28 days ending today. Only timeFrame is
// stored in the file.

struct REPORT_TARGETS {
  double customTargetMin = 0;
  double customTargetMax = 0;
  double meterTargetLow = 0;
  double meterTargetHigh = 0;
  double hypoThreshold = 0;
  int32_t useCustomTarget = 0;
};

class CReportSettings {
 public:
  int32_t isNew = 0;  // not stored in the file
  CReportProfile profile;
  REPORT_AUTO_SAVE autoSave;
  REPORT_DATE_RANGE dateRange;
  REPORT_TARGETS targets;
  // The chosen reports in order; the list ends at the first empty slot.
  std::array<std::optional<REPORT_ITEM>, kReportItemCapacity> items;
  int32_t printColor = 0;
  int32_t quickPrint = 0;

  // The defaults: empty profile and auto-save, default targets and date
  // range, one snapshot item, both print choices 0; isNew is kept.
  void Reset();
  // Copies everything but isNew, date3 and date4 into target (the start and
  // end dates with their day numbers computed again). True.
  bool CopyTo(CReportSettings& target) const;
  // Reads the file at path into this record and copies it into target.
  // Nothing happens for an empty path or a file that cannot be read.
  void Load(CReportSettings& target, const std::string& path);
};

// useCustomTarget 1; the custom range and the low threshold from the
// configuration ("customGlucoseTargetMin", "customGlucoseTargetMax",
// "hypoThreshold", whole numbers, 0 when missing); the meter's range from
// the screen host's record in the display unit.
void SetDefaultReportTargets(REPORT_TARGETS& targets);
// timeFrame 1: the 14 days ending on the local date of now.
void SetDefaultReportDateRange(REPORT_DATE_RANGE& range, std::time_t now = std::time(nullptr));

// The first meal-event item of the list, or none.
const REPORT_ITEM* FindReportItem6114(const std::array<std::optional<REPORT_ITEM>, kReportItemCapacity>& items);
// The meal targets a report uses, in mg/dL: before-meal low and high,
// after-meal low and high. A target the item leaves at 0 was never set and
// takes the configured one ("beforeMealTargetMin", "beforeMealTargetMax",
// "afterMealTargetMin", "afterMealTargetMax"; 0 when missing), as does every
// target without an item.
std::array<double, 4> MealTargetsOf(const REPORT_ITEM* item);

// The file's text (UTF-8; the file holds it as UTF-16LE). A tab or line
// break inside a text would split its field or line, so each becomes a
// blank.
std::string BuildReportSettingsText(const CReportSettings& settings);
// Applies a file's text to the record; a line with fewer fields changes
// only the fields it has. False when a line could not be taken.
bool ParseReportSettings(std::string_view text, CReportSettings& record);

// Writes the text as UTF-16LE into a new file beside path and puts it in
// path's place, read-only. 1 when written; 0 otherwise, and then the file
// at path is as it was.
int WriteReportSettingsFile(std::string_view text, const std::string& path);
// BuildReportSettingsText and WriteReportSettingsFile; true when written.
bool SaveReportSettings(const std::string& path, const CReportSettings& settings);

// The shared data folder followed by "ReportSetting.zrv".
std::string GetReportSettingsPath();

// Whether the report tab still opens on the screen that offers the report
// wizard: until the user has finished the wizard, saved from it or turned
// it down there once. Kept in the user's settings ("ReportWizardDone"), not
// in the report-settings file, which is written long before a user comes
// to the report tab (the set-up's save, profile saves, restores, closing).
bool ReportWizardStillOffered();
// Records that the wizard was finished, saved from or turned down; false
// when it could not be recorded (the wizard is then offered again).
bool MarkReportWizardDone();
