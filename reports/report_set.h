#pragma once
// A built report set and what each of its reports is built from. Kept apart
// from the report settings' header, which names the report kinds as the
// report model's header does, so that the per-kind builders (which know the
// models) and the set's users can both include it.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "shell/dates.h"
#include "reports/reading_table.h"

class CModel;
class CReportSettings;
struct REPORT_ITEM;

// What every item's build reads.
struct REPORT_BUILD_INPUTS {
  DATE_RECORD start, end;  // the settings' date range, day numbers recomputed
  std::string rangeText;   // BuildReportRangeText of the range
  double targetLow = 0, targetHigh = 0;  // in display units
  double hypoThreshold = 0;
  bool legacyMeter = false;     // a meter of mode 3 or 4 is attached
  bool ketoneMeter = false;     // ... whose serial number is not excluded from the ketone rows
  int32_t useWorkingCopy = 0;   // as passed to the generation
  int32_t firstPage = 0;        // pages of the set before this item
  // The frozen copy of the screen host's meter record the reports read, the
  // settings in use and the local date of the generation ("today" of the
  // 90-day figures).
  std::shared_ptr<const ReportSource> source;
  const CReportSettings* settings = nullptr;
  // The saved settings (none: the settings in use are the saved ones).
  const CReportSettings* savedSettings = nullptr;
  DATE_RECORD today;
};

// One item's report: its model, its title and its pages.
struct BUILT_REPORT {
  std::shared_ptr<CModel> model;  // none when the item built nothing
  std::string title;
  int32_t pages = 0;
  int32_t kind = 0;  // the item's report kind (set by the generation)
};
using ReportItemBuilder =
    std::function<BUILT_REPORT(int index, const REPORT_ITEM& item, const REPORT_BUILD_INPUTS& inputs)>;

// What became of the automatic save of a built set.
enum class ReportAutoSave {
  kOff,          // not asked for
  kSaved,
  kInUse,        // the file is in use (the check showed its own message)
  kPathTooLong,  // longer than kReportPathMaxChars: not written
  kNotWritten,   // the file could not be written (no folder, no room...)
};

struct REPORT_SET {
  std::vector<BUILT_REPORT> reports;  // one per walked item, in item order
  std::vector<std::string> titles;    // of the items that built a report
  int32_t totalPages = 0;
  std::string rangeText;
  // The unit of the meter's readings the set was built from (its reading
  // table's flag: nonzero mg/dL, 0 mmol/L).
  int32_t glucoseUnitFlag = 1;
  ReportAutoSave autoSave = ReportAutoSave::kOff;
  std::string autoSavePath;  // where the automatic save went (or was to go)
  // The file name the viewer's Save proposes: the auto-save naming style's
  // (the names' style while none is chosen).
  std::string proposedPdfName;
};
