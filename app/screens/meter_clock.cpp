/*
 * Converts between time values and the clock fields of the meter record, whose years count from
 * 2000, and writes local time as text for the clock screens. The conversions from a time value
 * start in LocalTime, and its failure ends differently by caller: empty text, a second of 0, or an
 * alert with the record untouched. Setting the meter clock fills the host's record and its change
 * codes first and then saves, since the save works from that record.
 */
#include "app/screens/meter_clock.h"

#include <cctype>
#include <ctime>

#include "app/dialogs/alert_box.h"
#include "app/host/ui_renderer.h"
#include "shell/app_config.h"
#include "shell/app_log.h"
#include "shell/device_object.h"
#include "shell/text_date_utils.h"

namespace {

constexpr int kTextAm = 1452;
constexpr int kTextPm = 1453;
constexpr int kTextClockTitle = 1353;
// The clock's two change codes: the date and the time.
constexpr int kChangeDate = 2;
constexpr int kChangeTime = 4;
constexpr int kAlertOneButton = 3;

// localtime_r fills the caller's own struct, so no static buffer is shared between calls. It
// returns null when t has no calendar form, and out must not be read then.
bool LocalTime(int64_t t, std::tm& out) {
  const std::time_t tt = static_cast<std::time_t>(t);
  return localtime_r(&tt, &out) != nullptr;
}

// "%H:%M", or with twelveHour "%I:%M".
std::string HourMinute(const std::tm& tm, bool twelveHour) {
  char buffer[16];
  const size_t n = twelveHour ? std::strftime(buffer, sizeof buffer, "%I:%M", &tm)
                              : std::strftime(buffer, sizeof buffer, "%H:%M", &tm);
  return std::string(buffer, n);
}

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

std::string FormatClockTime(int64_t t, int twelveHour) {
  std::tm tm {};
  if (!LocalTime(t, tm)) {
    LogMessage("Problem in getting current time", 2);
    return "";
  }
  if (!twelveHour) return HourMinute(tm, false);
  return HourMinute(tm, true) + " " + Lower(GetLocalizedString(tm.tm_hour < 12 ? kTextAm : kTextPm));
}

bool MeterClockToTime(const DeviceObject& record, int64_t& t) {
  if (record.month < 1 || record.month > 12 || record.day < 1 || record.day > 31 || record.hour < 0 ||
      record.hour > 23 || record.minute < 0 || record.minute > 59)
    return false;
  std::tm now {};
  // t is input as well as output: its second completes the record's hour and minute, so a record
  // at 10:15 with t at 10:15:42 gives 10:15:42.
  const int second = LocalTime(t, now) ? now.tm_sec : 0;
  std::tm tm {};
  tm.tm_year = record.year + 2000 - 1900;
  tm.tm_mon = record.month - 1;
  tm.tm_mday = record.day;
  tm.tm_hour = record.hour;
  tm.tm_min = record.minute;
  tm.tm_sec = second;
  // A negative value lets mktime work out whether daylight saving applies on that date; a fixed 0
  // would put summer times an hour off.
  tm.tm_isdst = -1;
  const std::time_t made = std::mktime(&tm);
  if (made == static_cast<std::time_t>(-1)) return false;
  t = made;
  return true;
}

bool SetMeterClockToPCTime(CUIRenderer& host, int64_t t) {
  std::tm tm {};
  if (!LocalTime(t, tm)) {
    // Without the computer's local time there is nothing right to write:
    // the meter keeps its clock and the user learns why.
    LogMessage("Meter clock not set: the computer's local time is not available", 2);
    TellLocalTimeUnreadable(&host);
    return false;
  }
  DeviceObject& record = host.meterData;
  // tm_year counts from 1900 and the record from 2000, so 125 is stored as 25; MeterClockToTime
  // does the reverse.
  record.year = tm.tm_year + 1900 - 2000;
  record.month = tm.tm_mon + 1;
  record.day = tm.tm_mday;
  record.hour = tm.tm_hour;
  record.minute = tm.tm_min;
  // The count must match the number of codes filled in below.
  record.changeCount = 2;
  record.changeCodes[0] = kChangeDate;
  record.changeCodes[1] = kChangeTime;
  record.changeResults[0] = record.changeResults[1] = 0;
  SaveRecordToMeter(&record, &host);
  return true;
}

void TellLocalTimeUnreadable(ui::Window* parent) {
  CTxAlertBox box(GetLocalizedString(kTextClockTitle), GetLocalizedString(kTextClockUnreadable), kAlertOneButton,
                  parent);
  box.DoModal();
}

std::string FormatClockWithDate(const DeviceObject& record, int64_t t) {
  std::tm tm {};
  std::string text;
  const bool local = LocalTime(t, tm);
  if (record.clktyp == 0) {
    text = local ? HourMinute(tm, false) : "";
  } else {
    text = (local ? HourMinute(tm, true) : "") + " " +
           GetLocalizedString(local && tm.tm_hour >= 12 ? kTextPm : kTextAm);
  }
  std::string date;
  FormatTimeWithNames("%A %B %d, %Y", date, t);
  return text + " " + date;
}
