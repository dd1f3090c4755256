#pragma once
// The meter's clock as the clock screens show and set it: the meter's date
// and time in the host's record (years since 2000, month, day, hour,
// minute) turned into a time value and back, and the clock texts in the
// meter's 12- or 24-hour form.

#include <cstdint>
#include <string>

struct DeviceObject;
class CUIRenderer;
namespace ui {
class Window;
}

// The hour and minute of t's local time, "%H:%M", or with twelveHour
// "%I:%M", a blank and the lower-cased text 1452 (before noon) or 1453.
// Empty (logged) when t has no local time.
std::string FormatClockTime(int64_t t, int twelveHour);

// The meter clock of the record at the second of t's local time (0 when t
// has none): false, t unchanged, when the record's clock is not a valid date
// and time (month 1..12, day 1..31, hour 0..23, minute 0..59) or has no
// local time.
bool MeterClockToTime(const DeviceObject& record, int64_t& t);

// Writes the local date and time of t into the host's record and saves the
// clock to the meter at once (change codes 2 and 4) behind the saving
// dialog. When t has no local time nothing is written: the user is told and
// false returned. True once the request ran (whatever the meter answered).
bool SetMeterClockToPCTime(CUIRenderer& host, int64_t t);
// Tells the user that the computer's local time could not be read, so the
// meter clock is left as it is (an alert with one button over parent).
void TellLocalTimeUnreadable(ui::Window* parent);

// The clock and date line of the out-of-sync screen: the time ("%H:%M", or
// "%I:%M", a blank and text 1452 or 1453 as the language gives them when the
// record's clock type is nonzero), a blank and "%A %B %d, %Y" with the
// language's names.
std::string FormatClockWithDate(const DeviceObject& record, int64_t t);

// Text ids shared by the clock screens.
inline constexpr int kTextClockUnreadable = 2091;
inline constexpr int kTextClockNotSet = 2093;
