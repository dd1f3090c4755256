#pragma once
// What the report screens' tests share for their clock and their pop-ups: a
// local noon for the report clock, the holder a lent pop-up stands in, and
// running a step inside a pop-up's modal loop once the pop-up is open.

#include <ctime>
#include <functional>

#include "app/screens/dlg_holder.h"
#include "platform/ui/core/message_loop.h"

namespace wizardtest {

// Noon local time of a date.
inline std::time_t LocalNoon(int year, int month, int day) {
  std::tm t {};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = 12;
  t.tm_isdst = -1;
  return std::mktime(&t);
}

// The holder showing the pop-up, or null while it is not shown.
inline CDlgHolder* HolderOf(CTxGuidedDlg* popup) {
  return popup ? dynamic_cast<CDlgHolder*>(popup->GetParent()) : nullptr;
}

// Runs fn inside the modal loop of the pop-up popup() names, once it is open
// (or after `tries` turns of the loop without it).
inline void WhenOpen(std::function<CTxGuidedDlg*()> popup, std::function<void()> fn, int tries = 50) {
  ui::PostTask([popup, fn, tries] {
    if (HolderOf(popup()) || tries == 0)
      fn();
    else
      WhenOpen(popup, fn, tries - 1);
  });
}

}  // namespace wizardtest
