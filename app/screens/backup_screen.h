#pragma once
// The backup screen ("MeterBackup", meter screen 13, menu item 1534): a
// title, an introduction and two form panels side by side, one that saves
// the connected meter's settings to a backup file the user names, one that
// restores a backup onto the meter. Both run the program's backup flows
// over the screen host's record (app/backup); a restore that reached the
// meter moves on to the firmware-updated screen, which shows the restore's
// outcome. A cancelled file chooser only leaves a log line.

#include <memory>

#include "app/screens/screen_view.h"
#include "controls/tx_gradient_button.h"
#include "controls/tx_guided_dlg.h"
#include "controls/tx_static.h"

class CUIRenderer;
class HostServices;

// The buttons' control ids.
inline constexpr ui::UINT kBackupSaveButton = 5202;
inline constexpr ui::UINT kBackupRestoreButton = 6;

class CMeterBackupView : public CScreenView {
 public:
  CMeterBackupView();
  ~CMeterBackupView() override;

  // Where each part goes for the view's client size: 1 title, 2
  // introduction, 3 save panel, 4 restore panel (kinds 3 and 4 after 2).
  ui::Rect LayoutArea(int kind);

  CTxStaticWnd& title() { return title_; }
  CTxGuidedDlg* savePanel() const { return savePanel_; }
  CTxGuidedDlg* restorePanel() const { return restorePanel_; }
  CTxStaticWnd& saveHeading() { return saveHeading_; }
  CTxStaticWnd& saveText() { return saveText_; }
  CTxStaticWnd& restoreHeading() { return restoreHeading_; }
  CTxStaticWnd& restoreText() { return restoreText_; }
  CTxStaticWnd& restoreNote() { return restoreNote_; }
  CTxGradiantButton& saveButton() { return save_; }
  CTxGradiantButton& restoreButton() { return restore_; }

  ui::LRESULT WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) override;

 protected:
  int OnCreate(const ui::CREATESTRUCT& cs) override;
  void OnDraw(ui::Painter& p) override;

 private:
  void BuildPanels();
  void SaveBackupClicked();
  void RestoreBackupClicked();

  CTxStaticWnd title_;
  CTxStaticWnd intro_;
  CTxStaticWnd saveHeading_;
  CTxStaticWnd saveText_;
  CTxStaticWnd restoreHeading_;
  CTxStaticWnd restoreText_;
  CTxStaticWnd restoreNote_;
  CTxGradiantButton save_;
  CTxGradiantButton restore_;
  CTxGuidedDlg* savePanel_ = nullptr;
  CTxGuidedDlg* restorePanel_ = nullptr;
  int introBottom_ = 0;
  int savePanelRight_ = 0;
};

class CMeterBackupModel : public CScreenModel {
 public:
  using CScreenModel::CScreenModel;
  // The view at the form's place; null when it could not be made.
  CMeterBackupView* CreateView();
};
