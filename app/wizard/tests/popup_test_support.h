#pragma once
// What the report screens' tests share for their clock, their pop-ups and
// the user's input: a local noon for the report clock, the holder a lent
// pop-up stands in, running a step inside a pop-up's modal loop once the
// pop-up is open, a form's error line, and typing and tile clicks as a user
// makes them.

#include <gtest/gtest.h>

#include <ctime>
#include <functional>
#include <string>

#include "app/screens/dlg_holder.h"
#include "controls/tx_edit.h"
#include "controls/tx_guided_dlg.h"
#include "controls/tx_static.h"
#include "controls/tx_tiles.h"
#include "platform/ui/backends/headless_backend.h"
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

// The text of the form's error line while it shows ("" when hidden).
inline std::string ShownError(CTxGuidedDlg* form) {
  CTxErrorCtrl* error = form ? form->GetErrorCtrl() : nullptr;
  return error && error->IsWindowVisible() ? error->GetText() : "";
}

// Types into an edit as the user does: focus, everything selected and
// erased, the characters, then one key's release.
inline void TypeAsUser(ui::HeadlessBackend& ui, CTxEdit* edit, const std::string& text) {
  ASSERT_NE(edit, nullptr);
  edit->SetFocus();
  edit->SetSel(0, -1);
  ui.PressKey(ui::VK_BACK);
  ui.TypeText(text);
  ui.PressKey(ui::VK_END);  // a key's release, as after each typed key
  ui.Pump();
}

// A click on a tile's picture, and what it posts run.
inline void ClickTile(ui::HeadlessBackend& ui, CTxPersonalizationImage* tile) {
  ASSERT_NE(tile, nullptr);
  ui.Click(*tile, ui::Point(40, 40));
  ui.Pump();
}

}  // namespace wizardtest
