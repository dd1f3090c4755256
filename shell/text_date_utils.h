#pragma once
// Small helpers that the meter screens, the shell's windows and the reports
// share: dates written with the language file's month and weekday names, the
// file name of a saved report, the meter model's picture and name, the
// glucose target range of a report, the amount-choice text, and the bounded
// copies between the program's texts and the meter record's 8-bit fields.
// They run on the caller's thread and keep no state of their own.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "shell/dates.h"

class CReportProfile;
class CReportSettings;
struct DeviceObject;

// Writes the date by the pattern into out. Directives: "%%", "%A" weekday
// name (of the day number), "%b" month abbreviation, "%B" month name, "%d"
// day, "%D" two-digit day, "%m" month, "%M" two-digit month, "%y" two-digit
// year, "%Y" year. Any other directive ("%a" included), a lone '%' at the
// end, or a name asked for a month outside 1..12 gives an empty out and
// false. Names come from the current language texts.
bool GetMonthAndDayNames(std::string_view pattern, const DATE_RECORD& date, std::string& out);

// GetMonthAndDayNames of the local date of t (seconds since the epoch); a
// time that has no local date gives month, day and year 0.
bool FormatTimeWithNames(std::string_view pattern, std::string& out, int64_t t);

// The file name of a saved report: a base, "_", today's local date as
// MMDDYY and ".pdf". The base by style, from the report profile's texts 0..3
// (the meter's first name, middle initial, last name and patient id) and the
// meter's serial number; the texts of a style that are not empty are joined
// by "_" (an empty one leaves no part behind), and the serial stands in
// when all are empty:
//   1: text 2, text 0, text 1 ("Silva_Alex_B", or "Silva_Alex" without
//      the initial)
//   2: text 3
//   3: text 3, text 2
//   4: the serial
//   other styles: empty.
// Characters that cannot stand in a file name become '_' (MakeFileNameSafe),
// so profile texts never leave the chosen folder.
std::string BuildReportPdfName(int style, const CReportProfile& profile, std::string_view serial);
// The same for a given date (the date part is "%02d%02d%02d" of month, day
// and year mod 100).
std::string BuildReportPdfName(int style, const CReportProfile& profile, std::string_view serial, int month,
                               int day, int year);
// The same from the four profile texts themselves.
std::string BuildReportPdfName(int style, const std::string (&texts)[4], std::string_view serial, int month, int day,
                               int year);

// The meter picture of a model code (the family byte of a connected legacy
// meter; 0 when none is attached or the meter is of the current family):
// codes 1..5 have pictures of their own, any other code the default meter.
// large picks the meter pane's picture, else the status bar's small one. The
// file name only; the image folder goes before it.
std::string MeterPictureFileName(bool large, int modelCode);
// Text 2060 for model codes 1..5, else text 1106.
std::string MeterModelName(int modelCode);

// The glucose target range of a report, in mg/dL as stored: the report
// settings' custom range when it is on; else the record's weekly-pattern
// range when that is on (record may be null); else the configuration's
// "customGlucoseTargetMin" and "customGlucoseTargetMax" (0 when missing).
void GetGlucoseTargetRange(const CReportSettings& settings, const DeviceObject* record, double& low, double& high);

// Text 1563 (a "%d" pattern) with 10, 12 or 15 for choices 0, 1, 2; with its
// "%d" made "%.1f" and 12.5 for choice 3; empty for any other choice.
std::string FormatAmountChoice(int choice);

// Copies the UTF-8 text as Windows-1252 into a fixed 8-bit field of size
// bytes: the text is cut to size - 1 bytes, followed by zeros up to the end
// of the field. Nothing is written when size is 0.
void CopyToNarrowBuffer(std::string_view utf8, char* dst, size_t size);
template <size_t N>
void CopyToNarrowBuffer(std::string_view utf8, char (&dst)[N]) {
  CopyToNarrowBuffer(utf8, dst, N);
}

// The decimal value at the start of the text as atoi reads it (leading
// blanks, a sign, digits; 0 when there are none), held within the range of
// int instead of overflowing.
int StringToInt(std::string_view text);
