/*
 * Builds the day count, range text and file name for a report set, and saves the set into a
 * folder. Dates are checked before they are converted or formatted, and a refusal travels up as an
 * empty optional. The save runs its refusals first and touches the folder only after them.
 */
#include "reports/report_generation.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "shell/app_config.h"
#include "shell/app_log.h"
#include "shell/app_paths.h"
#include "shell/text_convert.h"
#include "shell/text_date_utils.h"

namespace {

constexpr int kTextDays = 1847;

bool validDate(const DATE_RECORD& date) {
  return date.year >= 1900 && date.month >= 1 && date.month <= 12 && date.day >= 1 && date.day <= 31;
}

// std::tm counts years from 1900 and months from 0, so March 2025 becomes 125 and 2. mktime
// carries a day beyond the month's end into the next month: 31 April becomes 1 May.
std::time_t localMidnight(const DATE_RECORD& date) {
  std::tm t {};
  t.tm_year = date.year - 1900;
  t.tm_mon = date.month - 1;
  t.tm_mday = date.day;
  t.tm_isdst = -1;  // daylight saving as the system has it on that day
  return std::mktime(&t);
}

}  // namespace

std::optional<int> DaysInRangeInclusive(const DATE_RECORD& first, const DATE_RECORD& second) {
  if (!validDate(first) || !validDate(second)) return std::nullopt;
  return GetDayCount(localMidnight(first), localMidnight(second));
}

std::optional<std::string> BuildReportRangeText(const DATE_RECORD& start, const DATE_RECORD& end) {
  const std::optional<int> days = DaysInRangeInclusive(start, end);
  if (!days) {
    LogMessage(kInvalidReportRangeMessage, 2);
    return std::nullopt;
  }
  return FormatShortDate(start.month, start.day, start.year) + " - " + FormatShortDate(end.month, end.day, end.year) +
         " (" + std::to_string(*days) + " " + GetLocalizedString(kTextDays) + ")";
}

std::string BuildReportPdfName(int style, const REPORT_NAME_SOURCE& source, std::time_t now) {
  std::tm local {};
  // Without a local time there is no name: the caller gets an empty string.
  if (!localtime_r(&now, &local)) return {};
  return BuildReportPdfName(style, source.strings, source.serialNumber, local.tm_mon + 1, local.tm_mday,
                            local.tm_year + 1900);
}

ReportAutoSave AutoSaveReportSet(const std::string& folder, const std::string& name, int pageCount,
                                 const ReportPageDrawer& drawPage) {
  // No folder chosen: the name alone would land in the file system's root.
  if (folder.empty()) {
    LogMessage("No auto-save folder: the pdf file is not saved", 2);
    return ReportAutoSave::kNotWritten;
  }
  const std::string path = folder + "/" + name;
  // This check and the length check come before the folder is created, so a refused save leaves no
  // new folder behind.
  if (IsFileInUse(path)) return ReportAutoSave::kInUse;
  if (Utf8Length(path) > kReportPathMaxChars) {
    LogMessage("Invalid File Name...Failed to save the pdf file", 2);
    return ReportAutoSave::kPathTooLong;
  }
  std::error_code error;
  // The error code overload does not throw for a folder it cannot create, and the code is not
  // examined; the result rests on SaveAsPdf alone.
  std::filesystem::create_directories(folder, error);
  return SaveAsPdf(path, pageCount, drawPage) ? ReportAutoSave::kSaved : ReportAutoSave::kNotWritten;
}
