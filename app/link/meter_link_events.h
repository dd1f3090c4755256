#pragma once
// What the meter link tells the main window. The link's callbacks run on the
// QEL connection thread and its timer on a timer-pool thread, so the window
// side only posts: the main frame handles WM_ALERT_REQUEST (the title text id
// times 100,000 plus the message text id in lParam) and WM_ALERT_CLOSE on its
// own thread.

#include <cstdint>

// lParam values of WM_ALERT_REQUEST that the link posts.
inline constexpr int32_t kAlertSecondMeter = 205602055;    // title text 2056, message text 2055
inline constexpr int32_t kAlertMeterTimingOut = 205602054; // title text 2056, message text 2054

class MeterLinkEvents {
 public:
  virtual ~MeterLinkEvents() = default;
  // Posts WM_ALERT_REQUEST with this lParam to the main window.
  virtual void PostAlertRequest(int32_t lParam) = 0;
  // Posts WM_ALERT_CLOSE to the main window.
  virtual void PostAlertClose() = 0;
  // A read of the followed meter ended with its whole record set in the
  // global record. The window side posts WM_METER_RECORDS to the main
  // window, whose view then takes the meter in at once instead of at its
  // next timer tick.
  virtual void PostRecordSetComplete() {}
  // The link stored a new exchange word (`state`) into the global record.
  // The GUI polls the record and need not act on it; a trace can.
  virtual void ExchangeStateStored(int32_t /*state*/) {}
};
