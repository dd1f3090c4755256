#pragma once
// CRestoreMeterSettingsDlg: the modal dialog that shows what a backup holds
// before its settings go to the meter. White throughout: a large heading, a
// sub-heading and a note, the settings list (CRestoreSettingsListView, id
// 258) with the chosen file's name and time in its first rows, and two
// buttons: Cancel (id 256, grey) and Restore (id 257). Cancel and Escape end
// it with IDCANCEL, Restore with IDOK.

#include <string>

#include "app/backup/host_services.h"
#include "app/backup/restore_settings_list_view.h"
#include "shell/device_object.h"
#include "controls/tx_gradient_button.h"
#include "controls/tx_static.h"
#include "platform/ui/ui.h"

inline constexpr ui::UINT kRestoreCancelButtonId = 256;
inline constexpr ui::UINT kRestoreOkButtonId = 257;

class CRestoreMeterSettingsDlg : public ui::Dialog {
 public:
  // Shows the backup (not owned) read from the file of paths (not owned).
  // The screen host's record says whether the connected meter uses the
  // insulin calculator; without it the host's `insulinCalcActive` becomes 0
  // when the list is filled.
  CRestoreMeterSettingsDlg(const DeviceObject& backup, const BACKUP_PATHS& paths, DeviceObject& hostRecord,
                           ui::Window* parent = nullptr);

  // The dialog's template: 458 x 326 dialog units of the 8-point dialog font.
  static ui::DialogTemplate Template();

  CTxStatic& Heading() { return heading_; }
  CTxStatic& SubHeading() { return subHeading_; }
  CTxStatic& Note() { return note_; }
  CRestoreSettingsListView& List() { return list_; }
  CTxGradiantButton& CancelButton() { return cancel_; }
  CTxGradiantButton& RestoreButton() { return restore_; }

  ui::LRESULT WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) override;

 protected:
  bool OnInitDialog() override;
  bool OnEraseBkgnd(ui::Painter& p) override;

 private:
  void fillSettingsList();

  const DeviceObject& backup_;
  const BACKUP_PATHS& paths_;
  DeviceObject& host_;
  ui::Brush white_ {ui::RGB(0xFF, 0xFF, 0xFF)};
  CTxStatic heading_;
  CTxStatic subHeading_;
  CTxStatic note_;
  CRestoreSettingsListView list_;
  CTxGradiantButton cancel_;
  CTxGradiantButton restore_;
};
