/*
 * Splits a single clock reading into local calendar fields, so seconds and milliseconds belong
 * together; tm counts years from 1900 and months from 0.
 */
#include "platform/local_time.h"

#include <ctime>

namespace platform {

LocalTime localNow() {
  timespec ts {};
  clock_gettime(CLOCK_REALTIME, &ts);
  tm t {};
  time_t secs = ts.tv_sec;
  localtime_r(&secs, &t);
  LocalTime r;
  r.year = t.tm_year + 1900;
  r.month = t.tm_mon + 1;
  r.day = t.tm_mday;
  r.hour = t.tm_hour;
  r.minute = t.tm_min;
  r.second = t.tm_sec;
  r.millisecond = static_cast<int>(ts.tv_nsec / 1000000);
  r.dayOfWeek = t.tm_wday;
  return r;
}

}  // namespace platform
