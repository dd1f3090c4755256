#pragma once
// Helpers of report set generation that need no window: the day count and
// range text of a set's dates, the automatic PDF file name, and the
// automatic save of a built set.

#include <ctime>
#include <optional>
#include <string>

#include "shell/dates.h"
#include "reports/report_output.h"
#include "reports/report_set.h"

// Days from first to second counting both, taken between the two local
// midnights in whole hours, so that a daylight-saving hour in the span adds
// no day (GetDayCount). None for a date the calendar cannot hold here: a
// year before 1900, a month outside 1..12 or a day outside 1..31.
std::optional<int> DaysInRangeInclusive(const DATE_RECORD& first, const DATE_RECORD& second);

// "Mar 01, 2025 - Mar 28, 2025 (28 days)": both dates by FormatShortDate and
// the day count with language text 1847. None, after the level-2 log line
// kInvalidReportRangeMessage, when DaysInRangeInclusive refuses the dates.
std::optional<std::string> BuildReportRangeText(const DATE_RECORD& start, const DATE_RECORD& end);
inline constexpr const char* kInvalidReportRangeMessage = "Invalid date range...Failed to create the reports";

// The texts an automatic file name is made from: the report profile's
// strings 0..3 and the meter's serial number.
struct REPORT_NAME_SOURCE {
  std::string strings[4];
  std::string serialNumber;
};

// The automatic PDF file name: by style 1 string 2, "_", string 0, "_",
// string 1 (the serial number when that is just "__"); 2 string 3 (the
// serial number when empty); 3 string 3, "_", string 2 (the serial number
// when that is just "_"); 4 the serial number; other styles nothing. Then
// "_", the local date of `now` as "%m%d%y" and ".pdf". Characters that
// cannot stand in a file name become '_', so profile texts never leave the
// chosen folder.
std::string BuildReportPdfName(int style, const REPORT_NAME_SOURCE& source, std::time_t now);

// Saves a built set into the auto-save folder (created when missing) under
// the name. Nothing is written when the file is in use (the check shows its
// own message) or when the path is longer than kReportPathMaxChars (logged
// "Invalid File Name...Failed to save the pdf file"). kSaved when written;
// kNotWritten when the file could not be written or no folder is given
// (nothing is then written anywhere).
ReportAutoSave AutoSaveReportSet(const std::string& folder, const std::string& name, int pageCount,
                                 const ReportPageDrawer& drawPage);
